// Opening a container from any bytes, merging it into a two-section container and serialising both: what
// comes out of the filled container is always a binary the validity test and the listing accept.
#include "ulo/core/ka_ulo_core.h"

#include <cstdint>
#include <vector>

namespace
{
// A container this library filled serialises into a binary its own readers accept.
void CheckSerialised(ka_mkn *mkn, uint32_t mode)
{
    ka_binary_data out = ka_mkn_serialize(mkn, mode);
    int32_t count = 0;
    if (!ka_mkn_check_binary(&out, ka_mkn_magic) || ka_mkn_list_records(&out, &count, nullptr) != 0)
        __builtin_trap();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<uint8_t> binary(data, data + size);
    ka_binary_data view{binary.data(), static_cast<uint32_t>(binary.size())};
    ka_mkn *opened = ka_mkn_open(&view);
    if (opened == nullptr)
        return 0;
    ka_mkn *destination = ka_mkn_create(1, 2048, 1024);
    const uint32_t v = 0x12345678;
    ka_mkn_add_record(destination, ka_mkn_format_u32, 1 | ka_mkn_section2_bit, &v, 1, nullptr);
    ka_mkn_merge(destination, opened);
    ka_mkn_merge(destination, destination);
    CheckSerialised(destination, ka_mkn_mode_both_sections);
    ka_binary_data copy = ka_mkn_serialize(opened, 0);
    int32_t count = 0;
    ka_mkn_list_records(&copy, &count, nullptr);
    ka_mkn_destroy(destination);
    ka_mkn_destroy(opened);
    return 0;
}
