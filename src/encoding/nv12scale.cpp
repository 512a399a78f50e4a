#include "encoding/nv12scale.h"

namespace
{
// Averages the block [x0, x1) x [y0, y1) of one channel (step bytes apart).
BYTE Average(const BYTE *plane, UINT32 pitch, UINT32 x0, UINT32 x1, UINT32 y0, UINT32 y1, UINT32 step, UINT32 offset)
{
    UINT64 sum = 0, n = 0;
    for (UINT32 y = y0; y < y1; ++y)
        for (UINT32 x = x0; x < x1; ++x, ++n)
            sum += plane[size_t(y) * pitch + size_t(x) * step + offset];
    return n == 0 ? 0 : BYTE(sum / n);
}
} // namespace

std::vector<BYTE> ScaleNv12(const BYTE *src, size_t srcSize, UINT32 sw, UINT32 sh, UINT32 pitch, UINT32 dw, UINT32 dh)
{
    std::vector<BYTE> out;
    const UINT32 scw = (sw + 1) / 2, sch = (sh + 1) / 2;
    if (src == nullptr || sw == 0 || sh == 0 || dw < 2 || dh < 2 || (dw & 1) || (dh & 1) || pitch < 2 * scw ||
        srcSize < size_t(pitch) * (sh + sch))
        return out;
    out.resize(size_t(dw) * dh * 3 / 2);
    for (UINT32 y = 0; y < dh; ++y)
        for (UINT32 x = 0; x < dw; ++x)
        {
            const UINT32 x0 = UINT32(UINT64(x) * sw / dw), x1 = UINT32(UINT64(x + 1) * sw / dw);
            const UINT32 y0 = UINT32(UINT64(y) * sh / dh), y1 = UINT32(UINT64(y + 1) * sh / dh);
            out[size_t(y) * dw + x] = Average(src, pitch, x0, x1 > x0 ? x1 : x0 + 1, y0, y1 > y0 ? y1 : y0 + 1, 1, 0);
        }
    const BYTE *chroma = src + size_t(pitch) * sh;
    BYTE *dst = out.data() + size_t(dw) * dh;
    const UINT32 dcw = dw / 2, dch = dh / 2;
    for (UINT32 y = 0; y < dch; ++y)
        for (UINT32 x = 0; x < dcw; ++x)
        {
            const UINT32 x0 = UINT32(UINT64(x) * scw / dcw), x1 = UINT32(UINT64(x + 1) * scw / dcw);
            const UINT32 y0 = UINT32(UINT64(y) * sch / dch), y1 = UINT32(UINT64(y + 1) * sch / dch);
            for (UINT32 c = 0; c < 2; ++c)
                dst[size_t(y) * dw + 2 * x + c] =
                    Average(chroma, pitch, x0, x1 > x0 ? x1 : x0 + 1, y0, y1 > y0 ? y1 : y0 + 1, 2, c);
        }
    return out;
}
