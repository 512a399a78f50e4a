// The image table: every fixed payload image by kernel and form, and per kernel of the registry its default and
// disabled-state images with the way its compute reaches them. The setters and the set-all walks write from it.
#pragma once

#include "pal/fixed/ka_pal_image.h"

#include <cstdint>
#include <string_view>

// How a kernel's setters are reached besides the set-all walks (the marks of the member list).
enum ka_pal_setter_mark : uint8_t
{
    ka_pal_mark_none, // the set-all walks only
    ka_pal_mark_e,    // the disabled-state setter writes nothing
    ka_pal_mark_c,    // the compute calls the default setter
    ka_pal_mark_cd,   // the compute calls both setters
    ka_pal_mark_d,    // the compute calls the disabled-state setter only
    ka_pal_mark_e_c,  // an empty disabled-state setter, and a compute that calls the default setter
};

struct ka_pal_kernel_images
{
    uint32_t payload_size;
    ka_pal_setter_mark mark;
    const ka_pal_image *defaults; // never null: the build fails for a kernel without one
    const ka_pal_image *disabled; // never null; the empty image for an empty setter
};

inline constexpr bool ka_pal_disabled_setter_is_empty(ka_pal_setter_mark mark)
{
    return mark == ka_pal_mark_e || mark == ka_pal_mark_e_c;
}

// The rows in table order.
const ka_pal_payload_image *ka_pal_get_payload_images(uint32_t *count);
// The row of a kernel's form, or null.
const ka_pal_payload_image *ka_pal_find_payload_image(std::string_view kernel, std::string_view form);
// The images of a kernel by its registry row; null outside the registry.
const ka_pal_kernel_images *ka_pal_get_kernel_images(uint32_t kernel);
