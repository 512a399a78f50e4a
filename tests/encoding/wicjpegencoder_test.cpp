/*
 * Runs a JPEG encoder over small NV12 images in the order it needs: SetSize, Init, SetInput,
 * EncodeFrame, then LockBs for the coded bytes, and Close at the end. The tests check the coded
 * stream and its size, then take steps out of that order or give bad input and expect a distinct
 * error for each. Each test has its own encoder, so no state passes between them.
 */
#include "encoding/wicjpegencoder.h"

#include "photo_tools.h"

#include <vector>

namespace
{

TEST(WicJpegEncoder, ThumbnailEncodesAndDecodes)
{
    const UINT32 w = 160, h = 120;
    std::vector<BYTE> image = phototest::MakeNv12(w, h, w);
    CWICJpegEncoder encoder;
    EXPECT_FLOAT_EQ(encoder.Quality(), 0.98f);
    encoder.SetSize(w, h);
    ASSERT_EQ(encoder.Init(), S_OK);
    EXPECT_EQ(encoder.Init(), S_OK);
    EXPECT_GE(encoder.OutputCapacity(), w * h * 3u) << "room for the worst case, not W x H";
    encoder.SetInput(image.data(), UINT32(image.size()), w);
    ASSERT_EQ(encoder.EncodeFrame(), S_OK);
    BYTE *data = nullptr;
    UINT32 length = 0;
    ASSERT_EQ(encoder.LockBs(&data, &length), S_OK);
    ASSERT_GT(length, 100u);
    // FF D8 is the start-of-image marker that opens a JPEG stream.
    EXPECT_EQ(data[0], 0xFF);
    EXPECT_EQ(data[1], 0xD8);
    EXPECT_EQ(encoder.LockBs(nullptr, &length), E_POINTER);
    if (phototest::HaveTool("djpeg"))
    {
        phototest::TempDir dir;
        UINT32 dw = 0, dh = 0;
        std::vector<BYTE> luma;
        ASSERT_TRUE(phototest::DecodeLuma(dir.File("t.jpg", data, length), &dw, &dh, &luma));
        EXPECT_EQ(dw, w);
        EXPECT_EQ(dh, h);
        EXPECT_GT(phototest::LumaPsnr(luma, image.data(), w, h, w), 35.0);
    }
    // A lower quality codes fewer bytes.
    encoder.SetQuality(0.3f);
    // No new SetSize, Init or SetInput is needed: the quality set after Init takes effect here, on
    // the input still set.
    ASSERT_EQ(encoder.EncodeFrame(), S_OK);
    UINT32 smaller = 0;
    ASSERT_EQ(encoder.LockBs(&data, &smaller), S_OK);
    EXPECT_LT(smaller, length);
    EXPECT_EQ(encoder.Close(), S_OK);
    EXPECT_EQ(encoder.Close(), E_POINTER);
    EXPECT_EQ(encoder.LockBs(&data, &length), E_POINTER);
}

// Noise at quality 0.98 codes to more than one byte per pixel: the output is sized for that.
TEST(WicJpegEncoder, DetailedImagesAtHighQualityFit)
{
    const UINT32 w = 256, h = 128;
    std::vector<BYTE> image(size_t(w) * h * 3 / 2);
    // The fixed seed gives the same noise on each run.
    UINT32 seed = 12345;
    for (BYTE &b : image)
        b = BYTE((seed = seed * 1103515245u + 12345u) >> 24);
    CWICJpegEncoder encoder;
    encoder.SetSize(w, h);
    ASSERT_EQ(encoder.Init(), S_OK);
    encoder.SetInput(image.data(), UINT32(image.size()), w);
    ASSERT_EQ(encoder.EncodeFrame(), S_OK);
    BYTE *data = nullptr;
    UINT32 length = 0;
    ASSERT_EQ(encoder.LockBs(&data, &length), S_OK);
    EXPECT_GT(length, w * h);
}

TEST(WicJpegEncoder, InputRules)
{
    std::vector<BYTE> image = phototest::MakeNv12(64, 32, 64);
    CWICJpegEncoder encoder;
    EXPECT_EQ(encoder.EncodeFrame(), E_ABORT) << "before Init";
    EXPECT_EQ(encoder.Init(), E_INVALIDARG) << "no size";
    EXPECT_EQ(encoder.Close(), E_POINTER);
    encoder.SetSize(64, 32);
    ASSERT_EQ(encoder.Init(), S_OK);
    EXPECT_EQ(encoder.EncodeFrame(), E_ABORT) << "no input";
    // A stride of 63 is one byte short of the 64-pixel row.
    encoder.SetInput(image.data(), UINT32(image.size()), 63);
    EXPECT_EQ(encoder.EncodeFrame(), E_INVALIDARG);
    // 64 x 32 NV12 takes 3,072 bytes; 3,071 is refused.
    encoder.SetInput(image.data(), 64 * 32 * 3 / 2 - 1, 64);
    EXPECT_EQ(encoder.EncodeFrame(), E_INVALIDARG);
    BYTE *data = nullptr;
    // Starts at 7 so that the zero below must have been written by LockBs.
    UINT32 length = 7;
    ASSERT_EQ(encoder.LockBs(&data, &length), S_OK);
    EXPECT_EQ(length, 0u) << "nothing written";
}

} // namespace
