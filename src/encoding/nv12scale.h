// Reduction of an NV12 image to thumbnail size by averaging the source pixels each output pixel covers.
#pragma once

#include <platform/types.h>

#include <vector>

// Returns the dw x dh NV12 image (pitch dw, even sizes), empty for a zero size or a source too small for its
// own rows.
std::vector<BYTE> ScaleNv12(const BYTE *src, size_t srcSize, UINT32 sw, UINT32 sh, UINT32 pitch, UINT32 dw, UINT32 dh);
