#include "pins/yuvdownscaling.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

namespace
{
inline UINT32 Avg2(UINT32 a, UINT32 b, UINT32 c, UINT32 d)
{
    return (a + b + c + d + 2) >> 2;
}

// Rounding 6, not 4: thumbnails keep the brightness the existing photos were made with.
inline UINT32 Avg8(const UINT32 v[8])
{
    return (v[0] + v[1] + v[2] + v[3] + v[4] + v[5] + v[6] + v[7] + 6) >> 3;
}

struct Plane
{
    const BYTE *base;
    UINT32 pitch;
    // Byte distance between the samples averaged together (1 luma, 2 interleaved chroma, 4 packed YUY2).
    UINT32 step;

    UINT32 At(UINT32 row, UINT32 x, UINT32 k) const
    {
        return base[static_cast<size_t>(row) * pitch + x + k * step];
    }
};

UINT32 Block2(const Plane &p, UINT32 row, UINT32 x)
{
    return Avg2(p.At(row, x, 0), p.At(row, x, 1), p.At(row + 1, x, 0), p.At(row + 1, x, 1));
}

UINT32 Block4(const Plane &p, UINT32 row, UINT32 x)
{
    UINT32 r[4];
    for (UINT32 i = 0; i < 4; ++i)
        r[i] = Avg2(p.At(row + i, x, 0), p.At(row + i, x, 1), p.At(row + i, x, 2), p.At(row + i, x, 3));
    return Avg2(r[0], r[1], r[2], r[3]);
}

UINT32 Block8(const Plane &p, UINT32 row, UINT32 x)
{
    UINT32 r[8];
    for (UINT32 i = 0; i < 8; ++i)
    {
        UINT32 v[8];
        for (UINT32 k = 0; k < 8; ++k)
            v[k] = p.At(row + i, x, k);
        r[i] = Avg8(v);
    }
    return Avg8(r);
}

UINT32 Block16(const Plane &p, UINT32 row, UINT32 x)
{
    const UINT32 half = 8 * p.step;
    return Avg2(Block8(p, row, x), Block8(p, row, x + half), Block8(p, row + 8, x), Block8(p, row + 8, x + half));
}

UINT32 Block(const Plane &p, UINT32 factor, UINT32 row, UINT32 x)
{
    switch (factor)
    {
    case 1:
        return Block2(p, row, x);
    case 2:
        return Block4(p, row, x);
    case 4:
        return Block8(p, row, x);
    default:
        return Block16(p, row, x);
    }
}

struct Output
{
    BYTE *base;
    UINT32 stride;
    UINT32 size;

    // Columns past the packed row and bytes past the buffer are the repeated edge blocks' only: dropped.
    void Put(UINT32 row, UINT32 column, UINT32 value) const
    {
        if (column >= stride)
            return;
        const size_t offset = static_cast<size_t>(row) * stride + column;
        if (offset < size)
            base[offset] = static_cast<BYTE>(value);
    }
};

// Extent of the larger factors: whole blocks, one more when their count is odd.
UINT32 Extent(UINT32 length, UINT32 block)
{
    UINT32 q = length / block;
    if (q % 2 == 1)
        ++q;
    return q * block;
}

// The block start for an output position: a block that would pass the end is read from the last full position.
UINT32 Clamp(UINT32 start, UINT32 span, UINT32 end)
{
    return start + span > end ? end - span : start;
}

// --- Rows a word at a time (NV12 at factors 4 and 8) ---
//
// Factors 4 and 8 average rows of eight samples first (the eight-value rounding), then eight of those row averages.
// The row averages of a whole source row come from 64-bit words: the bytes are summed in pairs in 16-bit lanes and
// the four lanes added by one product. Each block that lies on the eight-sample grid is then made of the same
// averages in the same order as Block8 and Block16 make it; a block moved back from the edge is worked alone.
static_assert(std::endian::native == std::endian::little, "even bytes are the low halves of the 16-bit lanes");

constexpr uint64_t kLowBytes = 0x00FF00FF00FF00FFull;
constexpr uint64_t kAddLanes = 0x0001000100010001ull;

inline uint64_t Word(const BYTE *p)
{
    uint64_t w;
    std::memcpy(&w, p, sizeof(w));
    return w;
}

inline UINT32 LaneSum(uint64_t lanes)
{
    return static_cast<UINT32>((lanes * kAddLanes) >> 48);
}

// acc[c] += the eight-value average of cell c of a row: luma cell c is bytes 8c..8c+7; interleaved chroma cells
// 2q and 2q + 1 are the even and the odd bytes of 16q..16q+15.
void AddRowAverages(const BYTE *row, UINT32 step, UINT32 cells, UINT32 *acc)
{
    if (step == 1)
    {
        for (UINT32 c = 0; c < cells; ++c)
        {
            const uint64_t w = Word(row + 8 * static_cast<size_t>(c));
            acc[c] += (LaneSum((w & kLowBytes) + ((w >> 8) & kLowBytes)) + 6) >> 3;
        }
        return;
    }
    for (UINT32 q = 0; 2 * q + 1 < cells; ++q)
    {
        const uint64_t w0 = Word(row + 16 * static_cast<size_t>(q));
        const uint64_t w1 = Word(row + 16 * static_cast<size_t>(q) + 8);
        acc[2 * q] += (LaneSum((w0 & kLowBytes) + (w1 & kLowBytes)) + 6) >> 3;
        acc[2 * q + 1] += (LaneSum(((w0 >> 8) & kLowBytes) + ((w1 >> 8) & kLowBytes)) + 6) >> 3;
    }
}

// The eight-row averages of cells [0, cells) over rows row..row+7 into out.
void EightRowAverages(const Plane &p, UINT32 row, UINT32 cells, UINT32 *out)
{
    std::memset(out, 0, cells * sizeof(UINT32));
    for (UINT32 i = 0; i < 8; ++i)
        AddRowAverages(p.base + static_cast<size_t>(row + i) * p.pitch, p.step, cells, out);
    for (UINT32 c = 0; c < cells; ++c)
        out[c] = (out[c] + 6) >> 3;
}

// One plane of NV12 at factor 4 or 8: block rows [0, rows) of B source rows each, block columns of B luma bytes
// (2 B chroma bytes, a pair of values) up to extent; outRow is the output row of block row 0.
bool ScaleRowsByWords(const Plane &p, UINT32 f, UINT32 planeRows, UINT32 rowBytes, UINT32 extentRows,
                      UINT32 extentBytes, UINT32 outRow, const Output &out)
{
    const UINT32 B = 2 * f;
    const UINT32 span = p.step * B; // bytes of one block column
    const UINT32 cells = p.step == 1 ? rowBytes / 8 : (rowBytes / 16) * 2;
    std::vector<UINT32> top, bottom;
    try
    {
        top.resize(cells + 2);
        bottom.resize(f == 8 ? cells + 2 : 0);
    }
    catch (...)
    {
        return false;
    }
    for (UINT32 b = 0; b < extentRows; b += B)
    {
        const UINT32 row = Clamp(b, B, planeRows);
        EightRowAverages(p, row, cells, top.data());
        if (f == 8)
            EightRowAverages(p, row + 8, cells, bottom.data());
        const UINT32 r = outRow + b / B;
        for (UINT32 x = 0; x < extentBytes; x += span)
        {
            const UINT32 column = Clamp(x, span, rowBytes);
            for (UINT32 k = 0; k < p.step; ++k)
            {
                UINT32 v;
                if (column != x)
                    v = Block(p, f, row, column + k);
                else if (f == 4)
                    v = top[(x / span) * p.step + k];
                else
                {
                    // Block16: the four Block8 of its quadrants; the right ones start eight samples on.
                    const UINT32 c = (x / span) * 2 * p.step + k;
                    v = Avg2(top[c], top[c + p.step], bottom[c], bottom[c + p.step]);
                }
                out.Put(r, x / B + k, v);
            }
        }
    }
    return true;
}
} // namespace

HRESULT YuvDownScaling(const YuvScalingDescriptor *d)
{
    if (d == nullptr)
        return E_POINTER;
    const UINT32 f = d->factor;
    if (d->source == nullptr || d->destination == nullptr || (f != 1 && f != 2 && f != 4 && f != 8) ||
        (d->bytesPerSample != 1 && d->bytesPerSample != 2))
        return E_INVALIDARG;
    const UINT32 B = 2 * f;
    const UINT32 rowBytes = d->width * d->bytesPerSample;
    const bool nv12 = d->bytesPerSample == 1;
    // One block of each plane must fit: NV12 chroma has half the rows and twice the block width in bytes.
    const UINT32 blockBytes = nv12 ? 2 * B : 4 * B;
    if (d->pitch < rowBytes || rowBytes < blockBytes || d->height < (nv12 ? 2 * B : B))
        return E_INVALIDARG;
    const Output out{d->destination, nv12 ? d->width / B : 2 * d->width / B, d->destinationSize};
    const UINT32 chromaRows = d->height / 2;

    if (f == 1)
    {
        const UINT32 R = d->height & ~3u, C = rowBytes & ~3u;
        if (nv12)
        {
            const Plane luma{d->source, d->pitch, 1};
            for (UINT32 r = 0; r < R; r += 2)
                for (UINT32 x = 0; x < C; x += 2)
                    out.Put(r / 2, x / 2, Block2(luma, r, x));
            const Plane chroma{d->source + static_cast<size_t>(d->height) * d->pitch, d->pitch, 2};
            for (UINT32 k = 0; k < R / 2; k += 2)
                for (UINT32 x = 0; x < C; x += 4)
                {
                    out.Put((k + R) / 2, x / 2, Block2(chroma, k, x));
                    out.Put((k + R) / 2, x / 2 + 1, Block2(chroma, k, x + 1));
                }
        }
        else
        {
            const Plane packed{d->source, d->pitch, 4};
            for (UINT32 r = 0; r < R; r += 2)
                for (UINT32 x = 0; x < C; x += 8)
                    for (UINT32 j = 0; j < 4; ++j)
                        out.Put(r / 2, x / 2 + j, Block2(packed, r, x + j));
        }
        return S_OK;
    }

    const UINT32 Rp = Extent(d->height, B), Cp = Extent(rowBytes, B);
    if (nv12 && f >= 4)
    {
        const Plane luma{d->source, d->pitch, 1};
        const Plane chroma{d->source + static_cast<size_t>(d->height) * d->pitch, d->pitch, 2};
        if (ScaleRowsByWords(luma, f, d->height, rowBytes, Rp, Cp, 0, out) &&
            ScaleRowsByWords(chroma, f, chromaRows, rowBytes, Rp / 2, Cp, Rp / B, out))
            return S_OK;
    }
    if (nv12)
    {
        const Plane luma{d->source, d->pitch, 1};
        for (UINT32 b = 0; b < Rp; b += B)
            for (UINT32 x = 0; x < Cp; x += B)
                out.Put(b / B, x / B, Block(luma, f, Clamp(b, B, d->height), Clamp(x, B, rowBytes)));
        const Plane chroma{d->source + static_cast<size_t>(d->height) * d->pitch, d->pitch, 2};
        for (UINT32 k = 0; k < Rp / 2; k += B)
            for (UINT32 x = 0; x < Cp; x += 2 * B)
            {
                const UINT32 row = Clamp(k, B, chromaRows), column = Clamp(x, 2 * B, rowBytes);
                out.Put((k + Rp) / B, x / B, Block(chroma, f, row, column));
                out.Put((k + Rp) / B, x / B + 1, Block(chroma, f, row, column + 1));
            }
    }
    else
    {
        const Plane packed{d->source, d->pitch, 4};
        for (UINT32 b = 0; b < Rp; b += B)
            for (UINT32 x = 0; x < Cp; x += 4 * B)
                for (UINT32 j = 0; j < 4; ++j)
                    out.Put(b / B, x / B + j, Block(packed, f, Clamp(b, B, d->height), Clamp(x, 4 * B, rowBytes) + j));
    }
    return S_OK;
}
