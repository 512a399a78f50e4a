/*
 * Converts and rotates 8-bit YUV frames on the CPU between NV12, YUY2 and I420, and turns YUV
 * 4:2:0 and YUY2 into packed BGR. Arguments are checked first, and false is returned before a byte
 * is written. Pitches are in bytes, and the plane functions take chroma to start right after pitch
 * * height bytes of luma; the size of the buffers is the caller's duty. The BGR converters take a
 * descriptor instead and share one colour formula. No state is kept, and source and destination
 * must not overlap.
 */
#include "pins/planecopy.h"

#include <algorithm>
#include <cstring>

namespace
{

// The row arguments are the bytes a row really uses, which differ by format: for a width of 640 an
// NV12 row needs 640 and a YUY2 row 1280. A pitch below that would make rows run into each other.
bool Usable(const void *dst, UINT32 dstPitch, UINT32 dstRow, const void *src, UINT32 srcPitch, UINT32 srcRow,
            UINT32 width, UINT32 height)
{
    return dst != nullptr && src != nullptr && width != 0 && height != 0 && dstPitch >= dstRow && srcPitch >= srcRow;
}

bool Even(UINT32 v)
{
    return (v & 1u) == 0;
}

// Drops the fraction, then limits to a byte: 254.9 gives 254, -1.02 gives 0 and 276 gives 255.
BYTE Clamp(double v)
{
    const int i = static_cast<int>(v); // toward zero, as the conversion is specified
    return static_cast<BYTE>(std::clamp(i, 0, 255));
}

// BT.601 conversion from limited-range YUV, written in the order blue, green, red. For y 81, cb
// 90, cr 240 the luma term is 75.66; blue comes to -1.02 and green to -0.54, both stored as 0, and
// red to 254.41, stored as 254. The inputs are ints so that the differences can go negative.
void PutBgr(BYTE *out, int y, int cb, int cr)
{
    const double luma = 1.164 * (y - 16);
    out[0] = Clamp(luma + 2.018 * (cb - 128));
    out[1] = Clamp(luma - 0.813 * (cr - 128) - 0.391 * (cb - 128));
    out[2] = Clamp(luma + 1.596 * (cr - 128));
}

} // namespace

// Turns YUY2 into NV12. Luma is each second byte of a source row; chroma is taken from the even
// rows and that of the odd rows is dropped, not averaged.
bool DownsampleCopyEvery2ndByte(BYTE *dst, UINT32 dstPitch, const BYTE *src, UINT32 srcPitch, UINT32 width,
                                UINT32 height)
{
    // An odd width has its last luma sample without a chroma pair: the pairs stop at width / 2.
    if (!Usable(dst, dstPitch, width, src, srcPitch, 2 * width, width, height))
        return false;
    for (UINT32 row = 0; row < height; ++row)
    {
        const BYTE *s = src + static_cast<size_t>(row) * srcPitch;
        BYTE *d = dst + static_cast<size_t>(row) * dstPitch;
        for (UINT32 x = 0; x < width; ++x)
            d[x] = s[2 * x];
    }
    BYTE *chroma = dst + static_cast<size_t>(dstPitch) * height;
    // An odd height rounds the chroma rows up: height 5 reads rows 0, 2 and 4 and writes three, so
    // the destination needs room for (height + 1) / 2 of them.
    for (UINT32 row = 0, out = 0; row < height; row += 2, ++out)
    {
        const BYTE *s = src + static_cast<size_t>(row) * srcPitch;
        BYTE *d = chroma + static_cast<size_t>(out) * dstPitch;
        for (UINT32 k = 0; k < width / 2; ++k)
        {
            // Four source bytes hold two pixels as Y Cb Y Cr. For k = 1 the pair comes from bytes
            // 5 and 7 and goes to 2 and 3.
            d[2 * k] = s[4 * k + 1];
            d[2 * k + 1] = s[4 * k + 3];
        }
    }
    return true;
}

// NV12 has one chroma row for two luma rows, so each is written into both output rows. Odd sizes
// are refused, as they would leave a pixel or row without its chroma.
bool CopyNv12ToYuy2(BYTE *dst, UINT32 dstPitch, const BYTE *src, UINT32 srcPitch, UINT32 width, UINT32 height)
{
    if (!Usable(dst, dstPitch, 2 * width, src, srcPitch, width, width, height) || !Even(width) || !Even(height))
        return false;
    const BYTE *chroma = src + static_cast<size_t>(srcPitch) * height;
    for (UINT32 r = 0; r < height / 2; ++r)
    {
        const BYTE *c = chroma + static_cast<size_t>(r) * srcPitch;
        for (UINT32 half = 0; half < 2; ++half)
        {
            const BYTE *y = src + static_cast<size_t>(2 * r + half) * srcPitch;
            BYTE *d = dst + static_cast<size_t>(2 * r + half) * dstPitch;
            for (UINT32 x = 0; x < width; x += 2)
            {
                // For x = 2, bytes 4 to 7 become y[2], c[2], y[3], c[3]; the interleaved chroma
                // pair already has the order YUY2 needs.
                d[2 * x] = y[x];
                d[2 * x + 1] = c[x];
                d[2 * x + 2] = y[x + 1];
                d[2 * x + 3] = c[x + 1];
            }
        }
    }
    return true;
}

// Turns the frame clockwise: output row oy is source column oy read from the bottom up, so the
// bottom-left pixel lands at the top left. The destination pitch must cover height, not width, and
// a height that is not a multiple of 8 is refused.
bool RotateNv12By90(BYTE *dst, UINT32 dstPitch, const BYTE *src, UINT32 srcPitch, UINT32 width, UINT32 height)
{
    // The output is `height` pixels wide and `width` rows high.
    if (!Usable(dst, dstPitch, height, src, srcPitch, width, width, height) || !Even(width) || height % 8 != 0)
        return false;
    for (UINT32 oy = 0; oy < width; ++oy)
    {
        BYTE *d = dst + static_cast<size_t>(oy) * dstPitch;
        for (UINT32 ox = 0; ox < height; ++ox)
            d[ox] = src[static_cast<size_t>(height - 1 - ox) * srcPitch + oy];
    }
    const BYTE *sc = src + static_cast<size_t>(srcPitch) * height;
    // The turned luma has width rows, so the output's chroma starts after that many.
    BYTE *dc = dst + static_cast<size_t>(dstPitch) * width;
    for (UINT32 oy = 0; oy < width / 2; ++oy)
    {
        BYTE *d = dc + static_cast<size_t>(oy) * dstPitch;
        for (UINT32 ox = 0; ox < height / 2; ++ox)
        {
            // Chroma turns in whole pairs, which keeps Cb and Cr in order. With width 4 and height
            // 8, output row 1 starts with the pair at byte 2 of chroma row 3.
            const BYTE *s = sc + static_cast<size_t>(height / 2 - 1 - ox) * srcPitch + 2 * oy;
            d[2 * ox] = s[0];
            d[2 * ox + 1] = s[1];
        }
    }
    return true;
}

// Turns YUY2 clockwise. Two neighbouring output pixels come from two source rows, yet share one
// chroma pair, so the chroma of both rows is averaged.
bool RotateYuy2By90(BYTE *dst, UINT32 dstPitch, const BYTE *src, UINT32 srcPitch, UINT32 width, UINT32 height)
{
    if (!Usable(dst, dstPitch, 2 * height, src, srcPitch, 2 * width, width, height) || !Even(width) || !Even(height))
        return false;
    for (UINT32 oy = 0; oy < width; ++oy)
    {
        BYTE *d = dst + static_cast<size_t>(oy) * dstPitch;
        // Source columns 2 and 3 share the group at byte 4, so output rows 2 and 3 get the same
        // chroma.
        const size_t chromaAt = 4 * (oy / 2);
        for (UINT32 ox = 0; ox < height; ox += 2)
        {
            const BYTE *a = src + static_cast<size_t>(height - 1 - ox) * srcPitch;
            // The height is even, so the last step has ox = height - 2 and reads row 0; an odd
            // height would wrap below zero.
            const BYTE *b = src + static_cast<size_t>(height - 2 - ox) * srcPitch;
            d[2 * ox] = a[2 * oy];
            // The added 1 rounds halves up: 100 and 101 give 101.
            d[2 * ox + 1] = static_cast<BYTE>((a[chromaAt + 1] + b[chromaAt + 1] + 1) >> 1);
            d[2 * ox + 2] = b[2 * oy];
            d[2 * ox + 3] = static_cast<BYTE>((a[chromaAt + 3] + b[chromaAt + 3] + 1) >> 1);
        }
    }
    return true;
}

// Splits NV12's interleaved chroma into a Cb plane followed by a Cr plane. Both use half the luma
// pitch, which is why an odd destination pitch is refused.
bool CopyNv12ToI420(BYTE *dst, UINT32 dstPitch, const BYTE *src, UINT32 srcPitch, UINT32 width, UINT32 height)
{
    if (!Usable(dst, dstPitch, width, src, srcPitch, width, width, height) || !Even(width) || !Even(height) ||
        !Even(dstPitch))
        return false;
    // With equal pitches one copy moves the luma plane, padding included, so both buffers must
    // hold full pitch * height bytes.
    if (dstPitch == srcPitch)
        std::memcpy(dst, src, static_cast<size_t>(srcPitch) * height);
    else
        for (UINT32 row = 0; row < height; ++row)
            std::memcpy(dst + static_cast<size_t>(row) * dstPitch, src + static_cast<size_t>(row) * srcPitch, width);
    const UINT32 cPitch = dstPitch / 2;
    BYTE *cb = dst + static_cast<size_t>(dstPitch) * height;
    // For pitch 1920 and height 1080, Cb starts at 2073600 and Cr 960 * 540 bytes later, at
    // 2592000.
    BYTE *cr = cb + static_cast<size_t>(cPitch) * (height / 2);
    const BYTE *sc = src + static_cast<size_t>(srcPitch) * height;
    for (UINT32 row = 0; row < height / 2; ++row)
        for (UINT32 k = 0; k < width / 2; ++k)
        {
            cb[static_cast<size_t>(row) * cPitch + k] = sc[static_cast<size_t>(row) * srcPitch + 2 * k];
            cr[static_cast<size_t>(row) * cPitch + k] = sc[static_cast<size_t>(row) * srcPitch + 2 * k + 1];
        }
    return true;
}

// The reverse of CopyNv12ToI420: here the source pitch is halved for the chroma planes and must be
// even.
bool CopyI420ToNv12(BYTE *dst, UINT32 dstPitch, const BYTE *src, UINT32 srcPitch, UINT32 width, UINT32 height)
{
    if (!Usable(dst, dstPitch, width, src, srcPitch, width, width, height) || !Even(width) || !Even(height) ||
        !Even(srcPitch))
        return false;
    for (UINT32 row = 0; row < height; ++row)
        std::memcpy(dst + static_cast<size_t>(row) * dstPitch, src + static_cast<size_t>(row) * srcPitch, width);
    const UINT32 cPitch = srcPitch / 2;
    const BYTE *cb = src + static_cast<size_t>(srcPitch) * height;
    const BYTE *cr = cb + static_cast<size_t>(cPitch) * (height / 2);
    BYTE *dc = dst + static_cast<size_t>(dstPitch) * height;
    for (UINT32 row = 0; row < height / 2; ++row)
        for (UINT32 k = 0; k < width / 2; ++k)
        {
            dc[static_cast<size_t>(row) * dstPitch + 2 * k] = cb[static_cast<size_t>(row) * cPitch + k];
            dc[static_cast<size_t>(row) * dstPitch + 2 * k + 1] = cr[static_cast<size_t>(row) * cPitch + k];
        }
    return true;
}

bool CopyI420ToYuy2(BYTE *dst, UINT32 dstPitch, const BYTE *src, UINT32 srcPitch, UINT32 width, UINT32 height)
{
    if (!Usable(dst, dstPitch, 2 * width, src, srcPitch, width, width, height) || !Even(width) || !Even(height) ||
        !Even(srcPitch))
        return false;
    const UINT32 cPitch = srcPitch / 2;
    const BYTE *cb = src + static_cast<size_t>(srcPitch) * height;
    const BYTE *cr = cb + static_cast<size_t>(cPitch) * (height / 2);
    for (UINT32 row = 0; row < height; ++row)
    {
        const BYTE *y = src + static_cast<size_t>(row) * srcPitch;
        // row / 2 gives rows 0 and 1 the same chroma row, so the vertical resolution is filled by
        // repetition.
        const BYTE *b = cb + static_cast<size_t>(row / 2) * cPitch;
        const BYTE *r = cr + static_cast<size_t>(row / 2) * cPitch;
        BYTE *d = dst + static_cast<size_t>(row) * dstPitch;
        for (UINT32 k = 0; k < width / 2; ++k)
        {
            d[4 * k] = y[2 * k];
            d[4 * k + 1] = b[k];
            d[4 * k + 2] = y[2 * k + 1];
            d[4 * k + 3] = r[k];
        }
    }
    return true;
}

// Keeps the chroma of even rows. A frame made by CopyI420ToYuy2 gets its chroma back unchanged,
// since that function wrote the same values into both rows of a pair.
bool CopyYuy2ToI420(BYTE *dst, UINT32 dstPitch, const BYTE *src, UINT32 srcPitch, UINT32 width, UINT32 height)
{
    if (!Usable(dst, dstPitch, width, src, srcPitch, 2 * width, width, height) || !Even(width) || !Even(height) ||
        !Even(dstPitch))
        return false;
    const UINT32 cPitch = dstPitch / 2;
    BYTE *cb = dst + static_cast<size_t>(dstPitch) * height;
    BYTE *cr = cb + static_cast<size_t>(cPitch) * (height / 2);
    for (UINT32 row = 0; row < height; ++row)
    {
        const BYTE *s = src + static_cast<size_t>(row) * srcPitch;
        BYTE *y = dst + static_cast<size_t>(row) * dstPitch;
        for (UINT32 x = 0; x < width; ++x)
            y[x] = s[2 * x];
        if ((row & 1) == 0)
            for (UINT32 k = 0; k < width / 2; ++k)
            {
                cb[static_cast<size_t>(row / 2) * cPitch + k] = s[4 * k + 1];
                cr[static_cast<size_t>(row / 2) * cPitch + k] = s[4 * k + 3];
            }
    }
    return true;
}

// Handles interleaved and planar chroma with one loop. chroma1 is read as Cb and chroma2 as Cr, so
// for NV12 chroma2 points one byte after chroma1. Output rows are packed at width * 3 bytes
// without padding, and the chroma pitches are used as given.
bool ConvertYuv420ToBgr24(const BgrConversionDescriptor *d, UINT32 flip)
{
    if (d == nullptr || d->luma == nullptr || d->chroma1 == nullptr || d->chroma2 == nullptr || d->bgr == nullptr ||
        d->width == 0 || d->height == 0 || d->lumaPitch < d->width || !Even(d->width) || !Even(d->height))
        return false;
    const bool interleaved = d->chromaLayout == 1;
    for (UINT32 row = 0; row < d->height; ++row)
    {
        const BYTE *y = d->luma + static_cast<size_t>(row) * d->lumaPitch;
        const BYTE *c1 = d->chroma1 + static_cast<size_t>(row / 2) * d->chroma1Pitch;
        const BYTE *c2 = d->chroma2 + static_cast<size_t>(row / 2) * d->chroma2Pitch;
        // A flip of 1 stores the rows bottom up; any other value keeps the order.
        const UINT32 outRow = flip == 1 ? d->height - 1 - row : row;
        BYTE *out = d->bgr + static_cast<size_t>(outRow) * d->width * 3;
        for (UINT32 x = 0; x < d->width; ++x)
        {
            // For x = 5 the interleaved index is 4 and the planar one 2; both name the sample
            // shared by pixels 4 and 5.
            const UINT32 ci = interleaved ? (x & ~1u) : x / 2;
            PutBgr(out + 3 * x, y[x], c1[ci], c2[ci]);
        }
    }
    return true;
}

// Reads YUY2 through the luma pointer with rows packed at 2 * width bytes; lumaPitch is not used.
// An odd height is accepted, because each row carries its own chroma.
bool ConvertYuy2ToBgr24(const BgrConversionDescriptor *d, UINT32 flip)
{
    if (d == nullptr || d->luma == nullptr || d->bgr == nullptr || d->width == 0 || d->height == 0 || !Even(d->width))
        return false;
    for (UINT32 row = 0; row < d->height; ++row)
    {
        const BYTE *s = d->luma + static_cast<size_t>(row) * 2 * d->width;
        const UINT32 outRow = flip == 1 ? d->height - 1 - row : row;
        BYTE *out = d->bgr + static_cast<size_t>(outRow) * d->width * 3;
        for (UINT32 k = 0; k < d->width / 2; ++k)
        {
            // Both pixels of a group use the same chroma bytes and differ in luma alone.
            PutBgr(out + 6 * k, s[4 * k], s[4 * k + 1], s[4 * k + 3]);
            PutBgr(out + 6 * k + 3, s[4 * k + 2], s[4 * k + 1], s[4 * k + 3]);
        }
    }
    return true;
}
