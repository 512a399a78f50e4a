/*
 * Fills output payloads with a kernel's default or disabled image, for one kernel or for every
 * slot of a context. The named setters turn their kernel's name into a registry row and call the
 * setters that go by row, which look up the images and write one. The whole-context functions hand
 * those same setters to one shared walk.
 */
#include "pal/fixed/ka_pal_output_setters.h"

#include "pal/ka_pal_context.h"
#include "pal/ka_pal_payload_images.h"

void ka_pal_set_output_defaults(uint32_t kernel, void *payload)
{
    const ka_pal_kernel_images *images = ka_pal_get_kernel_images(kernel);
    if (images != nullptr && payload != nullptr)
    {
        ka_pal_write_image(images->defaults, payload);
    }
}

void ka_pal_set_output_disabled(uint32_t kernel, void *payload)
{
    const ka_pal_kernel_images *images = ka_pal_get_kernel_images(kernel);
    if (images != nullptr && payload != nullptr)
    {
        ka_pal_write_image(images->disabled, payload, images->defaults);
    }
}

#define KA_PAL_SETTER_DEFINITION(name, compute, defaults, disabled, alloc)                                             \
    void defaults(void *payload)                                                                                       \
    {                                                                                                                  \
        ka_pal_set_output_defaults(ka_pal_kernel_of(#name), payload);                                                  \
    }                                                                                                                  \
    void disabled(void *payload)                                                                                       \
    {                                                                                                                  \
        ka_pal_set_output_disabled(ka_pal_kernel_of(#name), payload);                                                  \
    }
KA_PAL_KERNEL_NAMES(KA_PAL_SETTER_DEFINITION)
#undef KA_PAL_SETTER_DEFINITION

namespace
{

template <typename Setter> uint32_t walk(ka_pal_context *context, bool skip_empty_disabled, Setter setter)
{
    uint32_t passed_over = 0;
    if (context == nullptr)
    {
        // A null context reports every slot as passed over, 381 for slots 0 to 380, so it cannot
        // be mistaken for a complete walk, which returns 0.
        return ka_pal_record_count;
    }
    for (uint32_t slot = 0; slot < ka_pal_record_count; ++slot)
    {
        // The setter goes by kernel row, not by slot, so slots with the same kernel get the same
        // image.
        const uint16_t kernel = ka_pal_record_rows[slot].kernel;
        // Tested before the payload, so that a kernel with nothing to write stays out of the count
        // even when its slot is null.
        if (skip_empty_disabled && ka_pal_disabled_setter_is_empty(ka_pal_get_kernel_images(kernel)->mark))
        {
            continue;
        }
        void *payload = context->output_ptr[slot];
        if (payload == nullptr)
        {
            ++passed_over;
            continue;
        }
        setter(kernel, payload);
    }
    return passed_over;
}

} // namespace

uint32_t ka_pal_set_all_output_defaults(ka_pal_context *context)
{
    return walk(context, false, ka_pal_set_output_defaults);
}

uint32_t ka_pal_set_all_output_disabled(ka_pal_context *context)
{
    return walk(context, true, ka_pal_set_output_disabled);
}
