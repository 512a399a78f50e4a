// How the graph-configuration manager describes one requested stream to settings selection and to the query
// object of the chosen graph.
#pragma once

#include <cstdint>

// Stream kinds.
enum : uint32_t
{
    STREAM_KIND_VIDEO = 1,
    STREAM_KIND_VIDEO2 = 2,
    STREAM_KIND_STILL = 3,
    // Companion of a still, size 0.
    STREAM_KIND_STILL_COMPANION = 4,
    STREAM_KIND_RAW = 5,
    STREAM_KIND_INFRARED = 8,
    STREAM_KIND_AUXILIARY_VIDEO = 9,
};

struct StreamDescriptor
{
    uint32_t width;
    uint32_t height;
    // FourCC, first character in the most significant byte ("NV12" is 0x4E563132).
    uint32_t format;
    uint32_t kind;
    uint64_t reserved;
};

static_assert(sizeof(StreamDescriptor) == 24, "stream descriptor layout");
