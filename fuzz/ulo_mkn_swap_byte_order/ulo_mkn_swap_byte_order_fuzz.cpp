// Byte-order conversion in place of any bytes: it never reads or writes outside the buffer, and on a binary
// whose records lead exactly to its total size two conversions give the binary back.
#include "ulo/core/ka_ulo_core.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<uint8_t> binary(data, data + size);
    ka_binary_data view{binary.data(), static_cast<uint32_t>(binary.size())};
    int32_t count = 0;
    const bool well_formed = ka_mkn_list_records(&view, &count, nullptr) == 0;
    if (ka_mkn_swap_byte_order(&view) != 0)
        return 0;
    if (ka_mkn_swap_byte_order(&view) == 0 && well_formed)
    {
        const std::vector<uint8_t> original(data, data + size);
        if (binary != original)
            __builtin_trap();
    }
    return 0;
}
