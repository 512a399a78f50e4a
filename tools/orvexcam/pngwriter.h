// A small PNG writer for the host's frame dumps: 8-bit RGB, deflate in stored blocks (no compression library).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Writes width x height RGB pixels (3 bytes each, rows top-down); false when the file cannot be written.
bool WritePngRgb(const std::string &path, uint32_t width, uint32_t height, const std::vector<uint8_t> &rgb);
// Converts an NV12 frame (luma rows then interleaved CbCr rows, both of the given stride) to RGB, decoded as the
// camera's video road codes its frames: BT.709, limited range.
std::vector<uint8_t> Nv12ToRgb(const uint8_t *nv12, uint32_t width, uint32_t height, uint32_t stride);
