#include "pins/yuvdownscaling.h"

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
