// The scene the simulated sensor sees: a grey background, a 6 x 4 colour chart, a gradient strip and a bar that
// moves with the frame number.
#pragma once

#include <platform/types.h>

namespace orvex::simcamera
{

struct Yuv
{
    BYTE y, u, v;
};

Yuv ScenePixel(UINT32 x, UINT32 y, UINT32 width, UINT32 height, UINT32 frame);

// Renders into rows at the pitch (negative: bottom-up, scanline 0 given). NV12 chroma starts chromaRow rows after
// scanline 0.
void RenderNv12(BYTE *scan0, LONG pitch, UINT32 chromaRow, UINT32 width, UINT32 height, UINT32 frame);
void RenderYuy2(BYTE *scan0, LONG pitch, UINT32 width, UINT32 height, UINT32 frame);
// 10-bit GRBG samples in 16-bit words, black level 64.
void RenderRaw10(BYTE *scan0, LONG pitch, UINT32 width, UINT32 height, UINT32 frame);

} // namespace orvex::simcamera
