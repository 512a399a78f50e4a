/*
 * Computes each pixel of a test scene from its position, the frame size and the frame number
 * alone, so equal arguments give equal pictures and nothing is kept between calls. ScenePixel
 * tests its layers front to back (bar, gradient strip, chart, background), and the three renderers
 * call it and pack the result into their format.
 */
#include "sim/camera/simcamera_scene.h"

#include <cstring>

namespace orvex::simcamera
{

namespace
{

// Chart patches as Y, U, V (BT.601 limited range), in rows of six.
constexpr Yuv kChart[24] = {
    {82, 111, 152},  {150, 108, 160}, {114, 148, 109}, {95, 103, 114},  {130, 154, 123}, {167, 145, 87},
    {124, 79, 182},  {92, 163, 111},  {111, 104, 184}, {61, 147, 149},  {172, 73, 130},  {160, 69, 171},
    {64, 170, 111},  {122, 99, 90},   {77, 107, 201},  {190, 47, 151},  {117, 123, 196}, {104, 155, 71},
    {225, 128, 128}, {186, 128, 128}, {150, 128, 128}, {116, 128, 128}, {82, 128, 128},  {49, 128, 128},
};

} // namespace

Yuv ScenePixel(UINT32 x, UINT32 y, UINT32 width, UINT32 height, UINT32 frame)
{
    // The moving bar crosses the frame in 64 frames.
    const UINT32 barWidth = width / 32 + 1;
    // At width 640, frame 70 counts as 6, so the bar starts at column 60 and covers 21 columns, 60
    // to 80.
    const UINT32 barX = static_cast<UINT32>((static_cast<UINT64>(frame % 64) * width) / 64);
    if (x >= barX && x < barX + barWidth)
        return {235, 128, 128};
    // Gradient strip along the bottom eighth.
    if (y >= height - height / 8)
        return {static_cast<BYTE>(16 + (static_cast<UINT64>(x) * 219) / (width > 1 ? width - 1 : 1)), 128, 128};
    // The chart fills the middle of the frame.
    const UINT32 left = width / 8, top = height / 8;
    const UINT32 chartW = width - 2 * left, chartH = height - height / 8 - 2 * top;
    if (x >= left && x < left + chartW && y >= top && y < top + chartH)
    {
        // The test above keeps both indexes in range and both divisors above zero. In a 640 x 480
        // frame the chart starts at (80, 60) and measures 480 x 300, so pixel (320, 200) falls in
        // column 3, row 1: patch 9.
        const UINT32 col = (x - left) * 6 / chartW, row = (y - top) * 4 / chartH;
        return kChart[row * 6 + col];
    }
    return {126, 128, 128};
}

void RenderNv12(BYTE *scan0, LONG pitch, UINT32 chromaRow, UINT32 width, UINT32 height, UINT32 frame)
{
    for (UINT32 y = 0; y < height; ++y)
    {
        BYTE *row = scan0 + static_cast<INT64>(y) * pitch;
        for (UINT32 x = 0; x < width; ++x)
            row[x] = ScenePixel(x, y, width, height, frame).y;
    }
    // Rounding up gives an odd last row its chroma: height 5 takes 3 chroma rows.
    for (UINT32 y = 0; y < (height + 1) / 2; ++y)
    {
        BYTE *row = scan0 + static_cast<INT64>(chromaRow + y) * pitch;
        for (UINT32 x = 0; x + 1 < width; x += 2)
        {
            // Chroma is that of the top-left pixel of each 2 x 2 block, not an average.
            const Yuv p = ScenePixel(x, y * 2, width, height, frame);
            row[x] = p.u;
            row[x + 1] = p.v;
        }
    }
}

void RenderYuy2(BYTE *scan0, LONG pitch, UINT32 width, UINT32 height, UINT32 frame)
{
    for (UINT32 y = 0; y < height; ++y)
    {
        BYTE *row = scan0 + static_cast<INT64>(y) * pitch;
        for (UINT32 x = 0; x < width; x += 2)
        {
            const Yuv a = ScenePixel(x, y, width, height, frame);
            // An odd last column is paired with itself, so a row of width 5 writes 12 bytes and
            // the pitch must have room for them.
            const Yuv b = x + 1 < width ? ScenePixel(x + 1, y, width, height, frame) : a;
            row[x * 2] = a.y;
            row[x * 2 + 1] = a.u;
            row[x * 2 + 2] = b.y;
            row[x * 2 + 3] = a.v;
        }
    }
}

void RenderRaw10(BYTE *scan0, LONG pitch, UINT32 width, UINT32 height, UINT32 frame)
{
    for (UINT32 y = 0; y < height; ++y)
    {
        BYTE *row = scan0 + static_cast<INT64>(y) * pitch;
        for (UINT32 x = 0; x < width; ++x)
        {
            const Yuv p = ScenePixel(x, y, width, height, frame);
            // Maps luma 0 to 255 onto 64 to 1023: 235 gives 64 + 883 = 947, the fraction dropped.
            const UINT16 value = static_cast<UINT16>(64 + (static_cast<UINT32>(p.y) * (1023 - 64)) / 255);
            std::memcpy(row + x * 2, &value, 2);
        }
    }
}

} // namespace orvex::simcamera
