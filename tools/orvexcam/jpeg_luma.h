// A JPEG the pipeline wrote, decoded by libjpeg, for the host's measurement of its photo: its luma plane, or the
// picture as NV12 in the JPEG's own coding (full-range BT.601).
#pragma once

#include <cstdint>
#include <vector>

// Width x height samples, rows packed; false, with nothing kept, for bytes libjpeg does not decode (it reports the
// fault and the decode stops there) or a picture of more than 16384 samples a side.
bool JpegLuma(const std::vector<uint8_t> &jpeg, std::vector<uint8_t> *luma, uint32_t *width, uint32_t *height);
// The picture as packed NV12 (width x height luma samples, then the interleaved Cb and Cr of each 2 x 2 block, the
// mean of its sites), the codes the JPEG holds; false as for JpegLuma, and for a side of odd length.
bool JpegNv12(const std::vector<uint8_t> &jpeg, std::vector<uint8_t> *nv12, uint32_t *width, uint32_t *height);
