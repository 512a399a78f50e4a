// The frame-format record through which the transform describes a stream to the use-case layer.
#pragma once

#include <platform/types.h>

struct FrameFormatInfo
{
    UINT32 width;
    UINT32 height;
    char formatTag[4]; // four characters in text order, no terminator
    UINT32 stride;     // line stride in bytes
    UINT32 bitsPerPixel;
    UINT32 frameRate; // frames per second
};
static_assert(sizeof(FrameFormatInfo) == 24);
