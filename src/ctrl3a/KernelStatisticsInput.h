// The statistics hand-over record the 3A step reads for one frame: block sizes and pointers in the order AF,
// AWB (RGBS grid), AE (histograms), PDAF. The pointers point into the statistics ring's buffers.
#pragma once

#include <platform/types.h>

struct KernelStatisticsInput
{
    UINT32 value; // exposure count of the statistics (1 to 3)
    UINT32 frameNumber;
    UINT32 reserved;
    UINT64 timestamp;
    BYTE flag;
    UINT32 sizes[4];
    void *data[4];
};

enum : UINT32
{
    KERNEL_STATS_AF = 0,
    KERNEL_STATS_AWB = 1,
    KERNEL_STATS_AE = 2,
    KERNEL_STATS_PDAF = 3,
};
static_assert(sizeof(void *) != 8 || sizeof(KernelStatisticsInput) == 80);
