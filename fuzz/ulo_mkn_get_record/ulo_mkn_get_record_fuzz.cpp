// Record lookup in a serialised container or tuning binary: the first 8 bytes are the query (a record header,
// size 0 for a size query), the rest is the binary. Every answer stays inside the binary and the destination.
#include "ulo/core/ka_ulo_core.h"

#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 8)
        return 0;
    ka_mkn_record_header query;
    memcpy(&query, data, 8);
    query.size %= 4096;
    std::vector<uint8_t> binary(data + 8, data + size);
    ka_binary_data view{binary.data(), static_cast<uint32_t>(binary.size())};
    ka_mkn_record_header size_query{0, query.data_format, 0, query.record_id};
    if (ka_mkn_get_record(&view, nullptr, &size_query, nullptr) == 0 && size_query.size > binary.size())
        __builtin_trap();
    std::vector<uint8_t> destination(query.size);
    ka_mkn_get_record(&view, (query.key_id & 1) ? ka_mkn_record_key : nullptr, &query, destination.data());
    return 0;
}
