// Arbitrary bytes as an input structure, the first byte choosing which of the 193: after the validator every
// described field that is not a NaN lies in its range, a second run returns true and changes nothing, and no byte
// past the structure is touched.
#include "pal/ka_pal_validators.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{

double Element(const uint8_t *at, ka_pal_field_type type)
{
    if (type == ka_pal_field_float)
    {
        float v;
        std::memcpy(&v, at, 4);
        return v;
    }
    if (type == ka_pal_field_uint32)
    {
        uint32_t v;
        std::memcpy(&v, at, 4);
        return v;
    }
    int32_t v;
    std::memcpy(&v, at, 4);
    return v;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
    {
        return 0;
    }
    const ka_pal_input_row &row = ka_pal_input_rows[data[0] % ka_pal_input_count];
    // The structure, then a guard; missing bytes are zero. Aligned storage, as a kernel's structure is.
    std::vector<uint32_t> storage(row.structure_size / 4 + 1, 0);
    uint8_t *s = reinterpret_cast<uint8_t *>(storage.data());
    std::memcpy(s, data + 1, std::min<size_t>(size - 1, row.structure_size));
    const uint32_t guard = 0xA5A5A5A5u;
    std::memcpy(s + row.structure_size, &guard, 4);

    ka_pal_validate_input(row.id, s);
    uint32_t count = 0;
    const ka_pal_field_info *fields = ka_pal_get_input_fields(row.id, &count);
    for (uint32_t f = 0; f < count; ++f)
    {
        for (uint32_t e = 0; e < fields[f].count; ++e)
        {
            const double v = Element(s + fields[f].offset + 4 * e, fields[f].type);
            if (!std::isnan(v) && (v < fields[f].lo || v > fields[f].hi))
            {
                std::abort();
            }
        }
    }
    const std::vector<uint32_t> once = storage;
    if (!ka_pal_validate_input(row.id, s) || storage != once || std::memcmp(s + row.structure_size, &guard, 4) != 0)
    {
        std::abort();
    }
    return 0;
}
