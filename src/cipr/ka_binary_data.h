// A binary handed between the camera libraries and their callers: tuning binaries, NVM data, record containers,
// parameter buffers.
#pragma once

#include <cstdint>

struct ka_binary_data
{
    void *data;
    uint32_t size;
};
