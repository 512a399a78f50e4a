// A kernel's resolution information as the driver stream-settings block carries it: crops written left, right,
// top, bottom; input and output sizes.
#pragma once

#include "graph/gqmz_rundesc.h"
#include "hal/StreamRequest.h"

class GcUtil;

inline DssCrop DssCropOf(const ka_isp_vyr_resolution_info &info)
{
    return {static_cast<uint32_t>(info.input_crop.left), static_cast<uint32_t>(info.input_crop.right),
            static_cast<uint32_t>(info.input_crop.top), static_cast<uint32_t>(info.input_crop.bottom)};
}
inline DssSize DssInOf(const ka_isp_vyr_resolution_info &info)
{
    return {static_cast<uint32_t>(info.input_width), static_cast<uint32_t>(info.input_height)};
}
inline DssSize DssOutOf(const ka_isp_vyr_resolution_info &info)
{
    return {static_cast<uint32_t>(info.output_width), static_cast<uint32_t>(info.output_height)};
}
// Crop and output of a kernel into a place of the block.
inline void DssWriteCropOut(const ka_isp_vyr_resolution_info &info, DssCrop *crop, DssSize *out)
{
    *crop = DssCropOf(info);
    *out = DssOutOf(info);
}

// Kernels 41165, 16427, 18275 and 16233 of the stream into one output-kernel set, and into the copy when given; a
// kernel the graph lacks keeps its fields (traced when asked).
void DssWriteOutputKernels(GcUtil *query, int32_t streamId, DssOutputKernels *set, DssOutputKernels *copy,
                           bool traceMissing);
