/*
 * Checks the plane copy, rotation and colour conversion routines against small pictures whose
 * bytes can be worked out by hand. Synthetic NV12 images give nearly each position its own value,
 * and pitches wider than the rows expose mix-ups between width and pitch or between source and
 * destination. The layout conversions are chained, so a picture that goes through I420 or YUY2 has
 * to come back equal. The last test feeds unsuitable sizes and null destinations and requires both
 * a false result and an untouched destination.
 */
#include "pins/planecopy.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace
{

// An NV12 image whose luma byte is 10 * row + column and whose chroma pair at (row, k) is {100 + 10 * row + k,
// 200 + 10 * row + k}, at the given pitch.
std::vector<BYTE> MakeNv12(UINT32 width, UINT32 height, UINT32 pitch)
{
    // The luma rows are followed by half as many chroma rows, so 4 rows at pitch 7 take 42 bytes.
    // Bytes past the width keep 0xEE, which makes the padding visible in whole-buffer comparisons.
    std::vector<BYTE> image(static_cast<size_t>(pitch) * height * 3 / 2, 0xEE);
    for (UINT32 y = 0; y < height; ++y)
        for (UINT32 x = 0; x < width; ++x)
            image[y * pitch + x] = static_cast<BYTE>(10 * y + x);
    // For the sizes used here luma stays below 100, Cb lies from 100 to 132 and Cr from 200 to
    // 232. A swapped plane or component therefore cannot match by chance.
    for (UINT32 y = 0; y < height / 2; ++y)
        for (UINT32 k = 0; k < width / 2; ++k)
        {
            image[(height + y) * pitch + 2 * k] = static_cast<BYTE>(100 + 10 * y + k);
            image[(height + y) * pitch + 2 * k + 1] = static_cast<BYTE>(200 + 10 * y + k);
        }
    return image;
}

} // namespace

TEST(PlaneCopyTest, DownsampleCopyEvery2ndByteTakesEvenBytesAndEvenRowsChroma)
{
    // Two rows of 8 bytes: the even bytes are luma and the odd ones chroma. Row 0 supplies the
    // chroma 20, 30, 40, 50, and the odd bytes of row 1 (60 to 90) are dropped.
    const BYTE src[16] = {10, 20, 11, 30, 12, 40, 13, 50, 14, 60, 15, 70, 16, 80, 17, 90};
    std::array<BYTE, 12> dst{};
    ASSERT_TRUE(DownsampleCopyEvery2ndByte(dst.data(), 4, src, 8, 4, 2));
    EXPECT_EQ((std::array<BYTE, 12>{10, 11, 12, 13, 14, 15, 16, 17, 20, 30, 40, 50}), dst);

    // An odd width of 3 and height of 3: three luma bytes per row, one chroma pair per kept row (rows 0 and 2).
    const BYTE odd[18] = {1, 2, 3, 4, 5, 0, 6, 7, 8, 9, 10, 0, 11, 12, 13, 14, 15, 0};
    // Three luma rows and (3 + 1) / 2 = 2 chroma rows at pitch 3 make 15 bytes.
    std::array<BYTE, 15> out{};
    ASSERT_TRUE(DownsampleCopyEvery2ndByte(out.data(), 3, odd, 6, 3, 3));
    EXPECT_EQ((std::array<BYTE, 15>{1, 3, 5, 6, 8, 10, 11, 13, 15, 2, 4, 0, 12, 14, 0}), out);
}

// A quarter turn clockwise: output (x, y) = source (height - 1 - x, y); chroma pairs follow their blocks.
TEST(PlaneCopyTest, RotateNv12By90ChecksEveryPixelOnPaddedRows)
{
    // Both pitches exceed their rows (6 and 8 bytes) and differ from each other. The output is 8
    // wide and 6 high, so its buffer needs 6 * 3 / 2 = 9 rows of 11 bytes.
    const UINT32 w = 6, h = 8, srcPitch = 9, dstPitch = 11;
    const std::vector<BYTE> src = MakeNv12(w, h, srcPitch);
    std::vector<BYTE> dst(static_cast<size_t>(dstPitch) * w * 3 / 2, 0);
    ASSERT_TRUE(RotateNv12By90(dst.data(), dstPitch, src.data(), srcPitch, w, h));
    // The loop bounds are swapped because the output is h wide and w high. Output (0, 0) must hold
    // the bottom-left source byte, row 7 column 0, which is 70.
    for (UINT32 y = 0; y < w; ++y)
        for (UINT32 x = 0; x < h; ++x)
            ASSERT_EQ(src[(h - 1 - x) * srcPitch + y], dst[y * dstPitch + x]) << x << "," << y;
    for (UINT32 y = 0; y < w / 2; ++y)
        for (UINT32 k = 0; k < h / 2; ++k)
        {
            // Output pair k of row y comes from chroma row h / 2 - 1 - k, pair y. For y = 0 and k
            // = 0 that is byte (8 + 3) * 9 = 99, whose Cb is 130.
            const size_t from = (h + (h / 2 - 1 - k)) * srcPitch + 2 * y;
            EXPECT_EQ(src[from], dst[(w + y) * dstPitch + 2 * k]);
            EXPECT_EQ(src[from + 1], dst[(w + y) * dstPitch + 2 * k + 1]);
        }
}

TEST(PlaneCopyTest, RotateYuy2By90AveragesTheTwoRowsChroma)
{
    // 2 x 2 YUY2: rows {Y 1, Cb 10, Y 2, Cr 20} and {Y 3, Cb 13, Y 4, Cr 25}.
    const BYTE src[8] = {1, 10, 2, 20, 3, 13, 4, 25};
    std::array<BYTE, 8> dst{};
    // The inputs have odd sums, so the rounding term matters: truncation would give 11 and 22 in
    // place of 12 and 23.
    ASSERT_TRUE(RotateYuy2By90(dst.data(), 4, src, 4, 2, 2));
    // Output row 0 = source column 0 bottom-up: Y 3, Y 1; chroma (13 + 10 + 1) >> 1, (25 + 20 + 1) >> 1.
    EXPECT_EQ((std::array<BYTE, 8>{3, 12, 1, 23, 4, 12, 2, 23}), dst);
}

TEST(PlaneCopyTest, Nv12ThroughI420AndYuy2KeepsThePicture)
{
    const UINT32 w = 6, h = 4, pitch = 7;
    const std::vector<BYTE> nv12 = MakeNv12(w, h, pitch);
    std::vector<BYTE> i420(8 * h * 3 / 2, 0), back(static_cast<size_t>(pitch) * h * 3 / 2, 0xEE);
    ASSERT_TRUE(CopyNv12ToI420(i420.data(), 8, nv12.data(), pitch, w, h));
    EXPECT_EQ(nv12[pitch * h], i420[8 * h]);             // first Cb
    // At a luma pitch of 8 the chroma planes have a pitch of 4, and the Cb plane takes h / 2 = 2
    // such rows.
    EXPECT_EQ(nv12[pitch * h + 1], i420[8 * h + 4 * 2]); // first Cr after the Cb plane
    ASSERT_TRUE(CopyI420ToNv12(back.data(), pitch, i420.data(), 8, w, h));
    // The buffers must match in their padding too: back was filled with the same 0xEE, so the copy
    // may not touch the seventh byte of a row.
    EXPECT_EQ(nv12, back);

    std::vector<BYTE> yuy2(2 * w * h, 0), fromI420(2 * w * h, 0);
    ASSERT_TRUE(CopyNv12ToYuy2(yuy2.data(), 2 * w, nv12.data(), pitch, w, h));
    ASSERT_TRUE(CopyI420ToYuy2(fromI420.data(), 2 * w, i420.data(), 8, w, h));
    EXPECT_EQ(yuy2, fromI420);
    // Zero-filled like i420, so the unused bytes at the end of each row compare equal as well.
    std::vector<BYTE> i420Again(8 * h * 3 / 2, 0);
    ASSERT_TRUE(CopyYuy2ToI420(i420Again.data(), 8, yuy2.data(), 2 * w, w, h));
    EXPECT_EQ(i420, i420Again);
}

TEST(PlaneCopyTest, BgrOfBlackAndWhite)
{
    struct Case
    {
        BYTE y;
        BYTE expected;
    };
    for (const Case c : {Case{16, 0}, Case{235, 254}})
    {
        // 0x55 is neither expected value, so a byte the first conversion leaves unwritten fails
        // the comparison. Chroma 128 is neutral, which is why one expected value serves all three
        // colour channels.
        std::vector<BYTE> luma(4, c.y), chroma(2, 128), bgr(12, 0x55);
        BgrConversionDescriptor d{luma.data(), chroma.data(), chroma.data() + 1, 2, 2, 2, 2, 2, bgr.data(), 1};
        ASSERT_TRUE(ConvertYuv420ToBgr24(&d, 0));
        EXPECT_EQ(std::vector<BYTE>(12, c.expected), bgr);
        const BYTE yuy2[8] = {c.y, 128, c.y, 128, c.y, 128, c.y, 128};
        // In the packed layout luma and chroma share the first pointer, so the two chroma pointers
        // are null and their pitches 0.
        BgrConversionDescriptor p{yuy2, nullptr, nullptr, 4, 0, 0, 2, 2, bgr.data(), 0};
        ASSERT_TRUE(ConvertYuy2ToBgr24(&p, 1));
        EXPECT_EQ(std::vector<BYTE>(12, c.expected), bgr);
    }
}

// Sizes the layouts cannot hold, short pitches and null buffers are refused without a write.
TEST(PlaneCopyTest, RefusesWhatTheLayoutsCannotHold)
{
    // The source is all ones and the destination all zeros, so even a single copied byte would
    // show.
    std::vector<BYTE> src(512, 1), dst(512, 0);
    struct Case
    {
        const char *name;
        bool (*routine)(BYTE *, UINT32, const BYTE *, UINT32, UINT32, UINT32);
        UINT32 dstPitch, srcPitch, width, height;
    };
    const Case cases[] = {
        {"nv12 rotate odd width", RotateNv12By90, 16, 16, 5, 8},
        {"nv12 rotate height not 8k", RotateNv12By90, 16, 16, 4, 6},
        {"yuy2 rotate odd height", RotateYuy2By90, 16, 16, 4, 3},
        {"nv12 to yuy2 odd width", CopyNv12ToYuy2, 16, 16, 3, 2},
        {"nv12 to i420 odd height", CopyNv12ToI420, 16, 16, 4, 3},
        {"i420 to nv12 odd pitch", CopyI420ToNv12, 16, 15, 4, 2},
        {"yuy2 to i420 short pitch", CopyYuy2ToI420, 16, 7, 4, 2},
        {"downsample short destination pitch", DownsampleCopyEvery2ndByte, 3, 16, 4, 2},
        {"zero width", CopyI420ToYuy2, 16, 16, 0, 2},
    };
    for (const Case &c : cases)
    {
        EXPECT_FALSE(c.routine(dst.data(), c.dstPitch, src.data(), c.srcPitch, c.width, c.height)) << c.name;
        // A size of 4 x 8 at pitch 16 breaks none of the rules named in the cases, so this refusal
        // is due to the null destination.
        EXPECT_FALSE(c.routine(nullptr, 16, src.data(), 16, 4, 8)) << c.name;
        EXPECT_EQ(std::vector<BYTE>(512, 0), dst) << c.name;
    }
}
