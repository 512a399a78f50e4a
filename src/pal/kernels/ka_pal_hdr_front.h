// What the HDR and LDR front-end kernels read of the colour-filter record.
#pragma once

#include <cstdint>
#include <cstring>

// The linear sensor data's bit depth, u16 at byte 12; 0 without a record.
inline uint32_t ka_pal_front_record_depth(const void *color_filter)
{
    uint16_t depth = 0;
    if (color_filter != nullptr)
    {
        std::memcpy(&depth, static_cast<const uint8_t *>(color_filter) + 12, 2);
    }
    return depth;
}

// The HDR pipe's view of it: 20 bits without a record (or with a depth of 0).
inline int32_t ka_pal_hdr_sensor_depth(const void *color_filter)
{
    const uint32_t depth = ka_pal_front_record_depth(color_filter);
    return depth != 0 ? static_cast<int32_t>(depth) : 20;
}
