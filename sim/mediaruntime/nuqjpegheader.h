// The frame a JPEG stream's header describes, as the simulated media runtime's decoder reads it.
#pragma once

#include <platform/nuqruntime.h>

namespace nuqsim
{
// The largest picture side the runtime's JPEG decoder takes.
inline constexpr UINT32 kJpegDecodeMaxSide = 16384;

// Reads the stream's header up to its first frame header (nothing is decoded): the picture's size, the decoded
// frame's size (16-aligned) and its format. NUQ_ERR_MORE_DATA when the bytes end before a complete header,
// NUQ_ERR_UNSUPPORTED for a stream this runtime does not decode (not three components of 4:2:0, a side above
// kJpegDecodeMaxSide, not a JPEG stream), else 0 with info filled.
nuqStatus ReadJpegHeader(const BYTE *data, UINT32 length, nuqFrameInfo &info);
} // namespace nuqsim
