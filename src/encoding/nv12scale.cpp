#include "encoding/nv12scale.h"

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace
{
// A source row added into the column sums, sixteen columns a step where the machine adds vectors.
void AddRow(UINT32 *sums, const BYTE *row, UINT32 n)
{
    UINT32 i = 0;
#if defined(__x86_64__)
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16)
    {
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(row + i));
        const __m128i lo = _mm_unpacklo_epi8(b, zero), hi = _mm_unpackhi_epi8(b, zero);
        const __m128i words[4] = {_mm_unpacklo_epi16(lo, zero), _mm_unpackhi_epi16(lo, zero),
                                  _mm_unpacklo_epi16(hi, zero), _mm_unpackhi_epi16(hi, zero)};
        auto *s = reinterpret_cast<__m128i *>(sums + i);
        for (int k = 0; k < 4; ++k)
            _mm_storeu_si128(s + k, _mm_add_epi32(_mm_loadu_si128(s + k), words[k]));
    }
#endif
    for (; i < n; ++i)
        sums[i] += row[i];
}

// The block [x0, x1) x [y0, y1) of output pixel (x, y) on an axis of n source samples reduced to m; at least one
// sample wide where m exceeds n.
void Span(UINT32 i, UINT32 n, UINT32 m, UINT32 *from, UINT32 *to)
{
    *from = UINT32(UINT64(i) * n / m);
    const UINT32 end = UINT32(UINT64(i + 1) * n / m);
    *to = end > *from ? end : *from + 1;
}

// One plane (luma, or the interleaved chroma pairs: step 2, a channel at each offset) averaged block by block.
// The source rows of an output row are summed column by column first, a pass over whole rows, and each block then
// sums its columns: the same sums, so the same averages, as adding up each block's samples one by one.
void ReducePlane(const BYTE *plane, UINT32 pitch, UINT32 sw, UINT32 sh, UINT32 dw, UINT32 dh, UINT32 step, BYTE *dst,
                 UINT32 dstPitch, std::vector<UINT32> &columns)
{
    const UINT32 rowBytes = sw * step;
    columns.assign(rowBytes, 0);
    for (UINT32 y = 0; y < dh; ++y)
    {
        UINT32 y0 = 0, y1 = 0;
        Span(y, sh, dh, &y0, &y1);
        UINT32 *sums = columns.data();
        for (UINT32 i = 0; i < rowBytes; ++i)
            sums[i] = 0;
        for (UINT32 r = y0; r < y1; ++r)
            AddRow(sums, plane + size_t(r) * pitch, rowBytes);
        for (UINT32 x = 0; x < dw; ++x)
        {
            UINT32 x0 = 0, x1 = 0;
            Span(x, sw, dw, &x0, &x1);
            const UINT64 n = UINT64(x1 - x0) * (y1 - y0);
            for (UINT32 c = 0; c < step; ++c)
            {
                UINT64 sum = 0;
                for (UINT32 i = x0; i < x1; ++i)
                    sum += sums[size_t(i) * step + c];
                dst[size_t(y) * dstPitch + size_t(x) * step + c] = BYTE(sum / n);
            }
        }
    }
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
    std::vector<UINT32> columns;
    ReducePlane(src, pitch, sw, sh, dw, dh, 1, out.data(), dw, columns);
    ReducePlane(src + size_t(pitch) * sh, pitch, scw, sch, dw / 2, dh / 2, 2, out.data() + size_t(dw) * dh, dw,
                columns);
    return out;
}
