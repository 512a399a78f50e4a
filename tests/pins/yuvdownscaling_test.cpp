// Thumbnail reduction: block averages and their rounding, the processed extent, edge blocks and bad input.
#include "pins/yuvdownscaling.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace
{
struct Image
{
    UINT32 width, height, bytesPerSample;
    std::vector<BYTE> bytes;
    UINT32 Pitch() const
    {
        return width * bytesPerSample;
    }
    // NV12 carries half as many chroma rows again.
    static Image Make(UINT32 w, UINT32 h, UINT32 bps, const std::function<BYTE(UINT32 row, UINT32 x)> &value)
    {
        Image image{w, h, bps, {}};
        const UINT32 rows = bps == 1 ? h + h / 2 : h;
        image.bytes.resize(static_cast<size_t>(rows) * w * bps);
        for (UINT32 r = 0; r < rows; ++r)
            for (UINT32 x = 0; x < w * bps; ++x)
                image.bytes[static_cast<size_t>(r) * w * bps + x] = value(r, x);
        return image;
    }
};

HRESULT Scale(const Image &image, UINT32 factor, std::vector<BYTE> &out)
{
    YuvScalingDescriptor d{image.bytesPerSample, factor,       image.bytes.data(), out.data(),
                           image.width,          image.height, image.Pitch(),      static_cast<UINT32>(out.size())};
    return YuvDownScaling(&d);
}

TEST(YuvDownScaling, FourByFourNv12ByFactorOne)
{
    // Luma rows 1 2 / 3 4 in each 2 x 2 block; chroma Cb 10 / 20 and Cr 30 / 40 across its two rows.
    Image image = Image::Make(4, 4, 1, [](UINT32 r, UINT32 x) -> BYTE {
        if (r < 4)
            return static_cast<BYTE>(1 + (x % 2) + 2 * (r % 2));
        return static_cast<BYTE>(x % 2 == 0 ? (r == 4 ? 10 : 20) : (r == 4 ? 30 : 40));
    });
    std::vector<BYTE> out(6, 0xEE);
    ASSERT_EQ(S_OK, Scale(image, 1, out));
    EXPECT_EQ((std::vector<BYTE>{3, 3, 3, 3, 15, 35}), out);
}

TEST(YuvDownScaling, FactorEightAveragesItsFourQuadrants)
{
    // Quadrant values 0, 4 / 8, 12 in each 16 x 16 luma block: (0 + 4 + 8 + 12 + 2) >> 2 = 6.
    Image image = Image::Make(32, 32, 1, [](UINT32 r, UINT32 x) -> BYTE {
        return static_cast<BYTE>(((r % 16) / 8) * 8 + ((x % 16) / 8) * 4);
    });
    std::vector<BYTE> out(16, 0xEE);
    ASSERT_EQ(S_OK, Scale(image, 8, out));
    EXPECT_EQ(6, out[0]);
    EXPECT_EQ(6, out[1]);
}

TEST(YuvDownScaling, Yuy2AveragesEachGroupBytewiseWithTheNext)
{
    // Groups Y0 Cb Y1 Cr = 10 20 30 40 then 12 22 32 42, on both rows of the pair.
    Image image = Image::Make(
        8, 4, 2, [](UINT32, UINT32 x) -> BYTE { return static_cast<BYTE>(10 * (x % 4 + 1) + ((x / 4) % 2) * 2); });
    std::vector<BYTE> out(16, 0xEE);
    ASSERT_EQ(S_OK, Scale(image, 1, out));
    EXPECT_EQ((std::vector<BYTE>{11, 21, 31, 41}), std::vector<BYTE>(out.begin(), out.begin() + 4));
}

TEST(YuvDownScaling, ConstantImagesStayConstant)
{
    for (UINT32 bps : {1u, 2u})
        for (UINT32 factor : {1u, 2u, 4u, 8u})
        {
            Image image = Image::Make(64, 64, bps, [](UINT32, UINT32) -> BYTE { return 201; });
            const UINT32 b = 2 * factor;
            std::vector<BYTE> out(static_cast<size_t>(64 * bps / b) * (64 / b) * 2, 0);
            const size_t used = bps == 1 ? (64 / b) * (64 / b) * 3 / 2 : (64 * 2 / b) * (64 / b);
            ASSERT_EQ(S_OK, Scale(image, factor, out)) << bps << " " << factor;
            for (size_t i = 0; i < used; ++i)
                ASSERT_EQ(201, out[i]) << "bps " << bps << " factor " << factor << " byte " << i;
        }
}

TEST(YuvDownScaling, RoundingOfFourAndEightValueAverages)
{
    struct Case
    {
        UINT32 factor, period;
    };
    for (const Case c : {Case{2, 4}, Case{4, 8}})
    {
        // Every row repeats 0 ... 0 2: each row average is 1, and so is the block's.
        Image image =
            Image::Make(32, 32, 1, [&](UINT32, UINT32 x) -> BYTE { return x % c.period == c.period - 1 ? 2 : 0; });
        std::vector<BYTE> out(512, 0xEE);
        ASSERT_EQ(S_OK, Scale(image, c.factor, out));
        EXPECT_EQ(1, out[0]) << "factor " << c.factor;
    }
}

TEST(YuvDownScaling, OddBlockRowCountRepeatsTheEdgeBlock)
{
    // Height 1080 by factor 4: 135 block rows, made even, the last read from rows 1072 to 1079.
    Image image = Image::Make(16, 1080, 1, [](UINT32 r, UINT32) -> BYTE { return static_cast<BYTE>(r / 8); });
    const UINT32 stride = 2;
    std::vector<BYTE> out(stride * (136 + 68), 0xEE);
    ASSERT_EQ(S_OK, Scale(image, 4, out));
    EXPECT_EQ(out[134 * stride], out[135 * stride]);
    EXPECT_EQ(134, out[134 * stride]);
    EXPECT_EQ(133, out[133 * stride]);
}

TEST(YuvDownScaling, FactorOneRoundsRowsDownToAMultipleOfFour)
{
    // 1082 rows process 1080: chroma output begins at row 540, right after the last luma row written.
    Image image = Image::Make(4, 1082, 1, [](UINT32 r, UINT32) -> BYTE { return r < 1082 ? 50 : 90; });
    std::vector<BYTE> out(2 * (541 + 271), 0xEE);
    ASSERT_EQ(S_OK, Scale(image, 1, out));
    EXPECT_EQ(50, out[539 * 2]);
    EXPECT_EQ(90, out[540 * 2]);
}

// An odd block-column count repeats the edge block one column past the packed row; it is dropped, and nothing
// lands past the destination's size.
TEST(YuvDownScaling, RepeatedEdgeBlocksNeverWritePastTheDestination)
{
    for (UINT32 bps : {1u, 2u})
    {
        Image image = Image::Make(24, 24, bps, [](UINT32 r, UINT32 x) -> BYTE { return static_cast<BYTE>(r + x); });
        const UINT32 stride = 24 * bps / 8;
        const UINT32 size = bps == 1 ? stride * (3 + 1) : stride * 3; // the exact rows the image fills
        std::vector<BYTE> out(size + 16, 0xEE);
        YuvScalingDescriptor d{bps, 4, image.bytes.data(), out.data(), 24, 24, image.Pitch(), size};
        ASSERT_EQ(S_OK, YuvDownScaling(&d));
        for (UINT32 i = size; i < out.size(); ++i)
            EXPECT_EQ(0xEE, out[i]) << "bps " << bps << " byte " << i;
    }
}

TEST(YuvDownScaling, RefusesBadInputAndWritesNothing)
{
    Image image = Image::Make(64, 64, 1, [](UINT32, UINT32) -> BYTE { return 7; });
    std::vector<BYTE> out(4096, 0xEE);
    struct Case
    {
        const char *what;
        UINT32 bps, factor;
        bool nullDestination;
        HRESULT expected;
    };
    const Case cases[] = {
        {"factor 3", 1, 3, false, E_INVALIDARG},           {"factor 16", 1, 16, false, E_INVALIDARG},
        {"factor 0", 1, 0, false, E_INVALIDARG},           {"0 bytes per sample", 0, 2, false, E_INVALIDARG},
        {"3 bytes per sample", 3, 2, false, E_INVALIDARG}, {"null destination", 1, 2, true, E_INVALIDARG}};
    for (const Case &c : cases)
    {
        YuvScalingDescriptor d{c.bps, c.factor, image.bytes.data(), c.nullDestination ? nullptr : out.data(), 64, 64,
                               64,    4096};
        EXPECT_EQ(c.expected, YuvDownScaling(&d)) << c.what;
    }
    YuvScalingDescriptor tooSmall{1, 8, image.bytes.data(), out.data(), 16, 16, 16, 4096};
    EXPECT_EQ(E_INVALIDARG, YuvDownScaling(&tooSmall)) << "smaller than one block";
    EXPECT_EQ(E_POINTER, YuvDownScaling(nullptr));
    for (BYTE b : out)
        ASSERT_EQ(0xEE, b);
}
// Every factor and both formats to the bit on noisy images: sizes whose block counts are odd (repeated edge blocks),
// widths that are no multiple of a block (an odd count of 16-byte blocks at factor 8 among them), rows further
// apart than the width, and a destination short of the whole reduced image.
TEST(YuvDownScaling, ReducedImagesAreUnchangedToTheBit)
{
    struct Case
    {
        UINT32 width, height, bytesPerSample, extraPitch, shortBy;
        uint64_t digest;
    };
    const Case cases[] = {
        {4096, 3072, 1, 0, 0, 0x59b776df1423612eull},  {1920, 1080, 1, 0, 0, 0x2e813c66e567505full},
        {1280, 720, 1, 64, 0, 0x070ed5c212dbfd86ull},  {1000, 600, 1, 8, 0, 0x5ee6d5f9514df232ull},
        {1928, 1088, 1, 0, 0, 0xfcbfe758ee469cc1ull},  {264, 70, 1, 3, 0, 0xefdcb19f222b939cull},
        {640, 480, 2, 0, 0, 0xaa4fb1ebc1ed5831ull},    {1000, 200, 2, 16, 0, 0x6f82c2b40a7c71c1ull},
        {1920, 1080, 1, 0, 40, 0x532e6cb5a3a34e2full}, {336, 100, 2, 0, 7, 0x3c784f149d3c0148ull},
        {1040, 600, 1, 24, 0, 0x3cf9c1815881dfdcull},
    };
    for (const Case &c : cases)
    {
        const UINT32 rowBytes = c.width * c.bytesPerSample;
        const UINT32 pitch = rowBytes + c.extraPitch;
        const UINT32 rows = c.bytesPerSample == 1 ? c.height + c.height / 2 : c.height;
        std::vector<BYTE> source(size_t(pitch) * rows);
        UINT32 seed = c.width * 31u + c.height;
        for (BYTE &b : source)
        {
            seed = seed * 1664525u + 1013904223u;
            b = static_cast<BYTE>(seed >> 24);
        }
        uint64_t h = 1469598103934665603ull;
        for (UINT32 factor : {1u, 2u, 4u, 8u})
        {
            const UINT32 B = 2 * factor;
            const size_t full = size_t(rowBytes / B) * (c.height / B + 1) * 3 / 2 + 64;
            std::vector<BYTE> out(full - c.shortBy, 0xEE);
            YuvScalingDescriptor d{c.bytesPerSample, factor,   source.data(), out.data(),
                                   c.width,          c.height, pitch,         static_cast<UINT32>(out.size())};
            const HRESULT hr = YuvDownScaling(&d);
            for (const BYTE b : out)
                h = (h ^ b) * 1099511628211ull;
            h = (h ^ static_cast<uint32_t>(hr)) * 1099511628211ull;
        }
        EXPECT_EQ(h, c.digest) << c.width << "x" << c.height << " bps " << c.bytesPerSample;
    }
}
} // namespace
