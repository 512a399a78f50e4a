// The luma plane of a JPEG the pipeline wrote, decoded by libjpeg, for the host's measurement of its photo.
#pragma once

#include <cstdint>
#include <vector>

// Width x height samples, rows packed; false, with nothing kept, for bytes libjpeg does not decode (it reports the
// fault and the decode stops there) or a picture of more than 16384 samples a side.
bool JpegLuma(const std::vector<uint8_t> &jpeg, std::vector<uint8_t> *luma, uint32_t *width, uint32_t *height);
