// Fixed payload images: records that kernels write whole in place of a computation (a default, a disabled or a
// bypass form), kept as constants of the kernel's payload structure and listed here by kernel and form.
#pragma once

#include <cstdint>
#include <string_view>

struct ka_pal_payload_image
{
    const char *kernel; // k of ka_pal_compute_<k>
    const char *form;   // "default", "disabled", ...
    const void *payload;
    uint32_t size; // bytes of the payload structure
};

// The images in kernel order.
const ka_pal_payload_image *ka_pal_get_payload_images(uint32_t *count);
// The image of a kernel's form, or null.
const ka_pal_payload_image *ka_pal_find_payload_image(std::string_view kernel, std::string_view form);
