// Record listing of a serialised container: count first, then copy that many headers.
#include "ulo/core/ka_ulo_core.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<uint8_t> binary(data, data + size);
    ka_binary_data view{binary.data(), static_cast<uint32_t>(binary.size())};
    int32_t count = 0;
    if (ka_mkn_list_records(&view, &count, nullptr) != 0 || count <= 0)
        return 0;
    if (static_cast<size_t>(count) > size / 8)
        __builtin_trap(); // every record holds at least its header
    std::vector<ka_mkn_record_header> headers(count);
    ka_mkn_list_records(&view, &count, headers.data());
    return 0;
}
