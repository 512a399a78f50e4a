// Input-record blobs of any bytes: the walk ends with a status, never reads past the blob, and every input slot
// then points either at its embedded structure or at a record payload of exactly the slot's size inside the blob.
#include "pal/ka_pal_context.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const std::unique_ptr<ka_pal_context> context = [] {
        std::unique_ptr<ka_pal_context> c(new ka_pal_context);
        std::memset(c.get(), 0, sizeof(ka_pal_context));
        ka_pal_set_all_input_defaults(c.get());
        return c;
    }();
    if (size > UINT32_MAX)
    {
        return 0;
    }
    // Records are 8-aligned in a caller's blob; keep that so the payload addresses are what a kernel would read.
    std::vector<uint64_t> storage(size / 8 + 1);
    uint8_t *blob = reinterpret_cast<uint8_t *>(storage.data());
    if (size != 0)
    {
        std::memcpy(blob, data, size);
    }
    ka_pal_init_input_table(context.get());
    const uint32_t status = ka_pal_set_input_records(context.get(), blob, static_cast<uint32_t>(size));
    if (status != 0 && status != 8)
    {
        std::abort();
    }
    const uint8_t *base = reinterpret_cast<const uint8_t *>(context.get());
    for (uint32_t slot = 0; slot < ka_pal_input_count; ++slot)
    {
        const uint8_t *p = static_cast<const uint8_t *>(context->input_ptr[slot]);
        if (p == base + ka_pal_input_offsets[slot])
        {
            continue;
        }
        uint32_t id = 0;
        if (p < blob + 8 || p + ka_pal_input_rows[slot].required_size > blob + size)
        {
            std::abort();
        }
        std::memcpy(&id, p - 8, sizeof(id));
        if (id != ka_pal_input_rows[slot].id)
        {
            std::abort();
        }
    }
    return 0;
}
