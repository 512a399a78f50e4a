/*
 * Drives the grid resamplers with small grids whose results can be computed by hand: bilinear,
 * bicubic, area, block and nearest. Constants and ramps do most of the work, since a correct
 * interpolation must reproduce them, while steps and large values force the integer outputs into
 * their limits. Several outputs are fixed point, so a factor such as 1024 turns a real value into
 * the stored one. Refused calls return an argument error, and marks left in the output show that
 * nothing was written.
 */
#include "imath/ka_ulo_grid.h"

#include <gtest/gtest.h>

#include <vector>

TEST(BilinearResize, CornersAndCentreOfATwoByTwoGrid)
{
    // The corners of both grids coincide, so output 1 of 3 lies at input 0.5. The mean of 0 and
    // 255 is 127.5, which rounds up to 128; the centre averages all four inputs to the same value.
    const uint8_t in[4] = {0, 255, 255, 0};
    uint8_t out[9];
    ASSERT_EQ(ka_err_none, ka_ulo_resize_grid_u8(in, 2, 2, out, 3, 3));
    EXPECT_EQ(0, out[0]);
    EXPECT_EQ(255, out[2]);
    EXPECT_EQ(255, out[6]);
    EXPECT_EQ(0, out[8]);
    EXPECT_EQ(128, out[4]);
    EXPECT_EQ(128, out[1]);

    const float fin[4] = {0, 1, 2, 3};
    float fout[9];
    ASSERT_EQ(ka_err_none, ka_ulo_resize_grid_float(fin, 2, 2, fout, 3, 3));
    EXPECT_FLOAT_EQ(1.5f, fout[4]);
    EXPECT_FLOAT_EQ(3.0f, fout[8]);
}

TEST(BilinearResize, SameSizeIsExactInEveryFixedPointMember)
{
    // With equal sizes each output falls on an input sample, so neither weights nor rounding may
    // change a value. The ramps reach both signs in q12 and pass 32767 in u16.
    const int w = 4, h = 3;
    std::vector<uint8_t> u8(w * h), o8(w * h);
    std::vector<uint16_t> u16(w * h), o16(w * h), s16(w * h);
    std::vector<int32_t> q12(w * h), oq(w * h);
    std::vector<uint32_t> u32(w * h), o32(w * h);
    for (int i = 0; i < w * h; ++i)
    {
        u8[i] = static_cast<uint8_t>(i * 21 + 3);
        u16[i] = static_cast<uint16_t>(i * 5000 + 7);
        q12[i] = (i - 6) * 100000;
        u32[i] = static_cast<uint32_t>(i * 20);
    }
    ASSERT_EQ(ka_err_none, ka_ulo_resize_grid_u8(u8.data(), w, h, o8.data(), w, h));
    ASSERT_EQ(ka_err_none, ka_ulo_resize_grid_u16_plain(u16.data(), w, h, o16.data(), w, h));
    ASSERT_EQ(ka_err_none, ka_ulo_resize_grid_u16(u16.data(), w, h, s16.data(), w, h, 1));
    ASSERT_EQ(ka_err_none, ka_ulo_resize_grid_q12(q12.data(), w, h, oq.data(), w, h));
    ASSERT_EQ(ka_err_none, ka_ulo_resize_grid_u32_q12(u32.data(), w, h, o32.data(), w, h));
    EXPECT_EQ(u8, o8);
    EXPECT_EQ(u16, o16);
    EXPECT_EQ(u16, s16);
    EXPECT_EQ(q12, oq);
    EXPECT_EQ(u32, o32);

    // At fractional positions a constant negative grid shows that the weights sum to one and that
    // rounding holds below zero.
    const std::vector<int32_t> negative(6, -4096);
    std::vector<int32_t> nout(12);
    ASSERT_EQ(ka_err_none, ka_ulo_resize_grid_q12(negative.data(), 3, 2, nout.data(), 4, 3));
    for (int32_t v : nout)
        EXPECT_EQ(-4096, v);
}

TEST(BilinearResize, StridedOutputAndCrop)
{
    const uint16_t in[4] = {10, 20, 30, 40};
    std::vector<uint16_t> out(12, 0xBEEF);
    // The stride of 3 applies between samples, and a row is two samples, so they land on 0, 3, 6
    // and 9. The filler in between must survive, as it would belong to other channels of an
    // interleaved buffer.
    ASSERT_EQ(ka_err_none, ka_ulo_resize_grid_u16(in, 2, 2, out.data(), 2, 2, 3));
    EXPECT_EQ(10, out[0]);
    EXPECT_EQ(20, out[3]);
    EXPECT_EQ(30, out[6]);
    EXPECT_EQ(40, out[9]);
    EXPECT_EQ(0xBEEF, out[1]);
    EXPECT_EQ(0xBEEF, out[2]);
    EXPECT_EQ(0xBEEF, out[10]);

    uint16_t grid[16];
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            grid[y * 4 + x] = static_cast<uint16_t>(x + 10 * y);
    // The crop values are margins: one cell off each side of a 4 x 4 grid leaves the 2 x 2 middle,
    // which starts at (1, 1) with 11. Margins of 3 and 2 leave fewer than the two cells a side
    // needs.
    const uint32_t crop[4] = {1, 1, 1, 1};
    uint16_t cropped[4];
    ASSERT_EQ(ka_err_none, ka_ulo_resize_grid_crop_u16(grid, 4, 4, crop, cropped, 2, 2));
    EXPECT_EQ(11, cropped[0]);
    EXPECT_EQ(12, cropped[1]);
    EXPECT_EQ(21, cropped[2]);
    EXPECT_EQ(22, cropped[3]);
    const uint32_t too_wide[4] = {3, 0, 2, 0};
    EXPECT_EQ(ka_err_argument, ka_ulo_resize_grid_crop_u16(grid, 4, 4, too_wide, cropped, 2, 2));
}

TEST(BilinearResize, InvalidArgumentsWriteNothing)
{
    const uint8_t in[4] = {1, 2, 3, 4};
    uint8_t out[4] = {9, 9, 9, 9};
    // Interpolation needs two samples a side, so a size of 1 is refused on input and output. The 9
    // must outlive all five calls.
    EXPECT_EQ(ka_err_argument, ka_ulo_resize_grid_u8(in, 1, 2, out, 2, 2));
    EXPECT_EQ(ka_err_argument, ka_ulo_resize_grid_u8(in, 2, 2, out, 2, 1));
    EXPECT_EQ(ka_err_argument, ka_ulo_resize_grid_u8(nullptr, 2, 2, out, 2, 2));
    EXPECT_EQ(ka_err_argument, ka_ulo_resize_grid_u8_strided(in, 2, 2, out, 2, 2, 0));
    EXPECT_EQ(ka_err_argument, ka_ulo_resize_grid_u8_strided(in, 2, 2, nullptr, 2, 2, 1));
    EXPECT_EQ(9, out[0]);
}

TEST(Bicubic, PatchInterpolationOfAPlane)
{
    // The row fraction is passed before the column fraction; swapped, the result would be 14 *
    // 1024 = 14336.
    float patch[16];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            patch[r * 4 + c] = static_cast<float>(c + 10 * r);
    // Sample 1 of each axis is the origin: (1.25 + 10 * 1.5) * 1024.
    EXPECT_EQ(16640, ka_ulo_bicubic_interpolate(patch, 0.5f, 0.25f));
}

TEST(Bicubic, BorderExtensionIsLinear)
{
    const float grid[4] = {0, 1, 2, 3}; // x + 2y
    // A cubic needs one sample before its cell and two after, so two cells grow to five: one
    // border in front, two behind. The outer corners become -3 and 9.
    float ext[25];
    ka_ulo_grid_extend_float(grid, ext, 2, 2);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_FLOAT_EQ(static_cast<float>((x - 1) + 2 * (y - 1)), ext[y * 5 + x]) << x << "," << y;
}

TEST(Bicubic, RampUpsamplesExactly)
{
    // Each side of n cells becomes 2n - 1, a step of half a cell, so 100 per column turns into 50.
    // The ramp holds at the edges too because the border is continued linearly.
    const int w = 4, h = 3, ow = 7, oh = 5;
    std::vector<uint16_t> ramp16(w * h);
    std::vector<uint8_t> ramp8(w * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            ramp16[y * w + x] = static_cast<uint16_t>(100 * x + 1000 * y);
            ramp8[y * w + x] = static_cast<uint8_t>(10 * x + 50 * y);
        }
    std::vector<float> o16(ow * oh), o8(ow * oh);
    const uint16_t *in16[1] = {ramp16.data()};
    const uint8_t *in8[1] = {ramp8.data()};
    float *out16[1] = {o16.data()};
    float *out8[1] = {o8.data()};
    ASSERT_EQ(ka_err_none, ka_ulo_upsample_grids_u16(in16, out16, w, h, ow, oh, 1));
    ASSERT_EQ(ka_err_none, ka_ulo_upsample_grids_u8(in8, out8, w, h, ow, oh, 1));
    for (int r = 0; r < oh; ++r)
        for (int c = 0; c < ow; ++c)
        {
            EXPECT_NEAR(50.0f * c + 500.0f * r, o16[r * ow + c], 1e-2f) << c << "," << r;
            EXPECT_NEAR(5.0f * c + 25.0f * r, o8[r * ow + c], 1e-3f) << c << "," << r;
        }

    std::vector<float> ramp_f(w * h);
    // The division by 8 keeps the peak, 130 / 8 * 1024 = 16640, inside 16 bits. The call below
    // takes height before width, the two above the reverse.
    for (int i = 0; i < w * h; ++i)
        ramp_f[i] = static_cast<float>(ramp8[i]) / 8.0f;
    std::vector<uint16_t> q10(ow * oh);
    ASSERT_EQ(ka_err_none, ka_ulo_upsample_bicubic_float(ramp_f.data(), h, w, q10.data(), oh, ow));
    for (int r = 0; r < oh; ++r)
        for (int c = 0; c < ow; ++c)
            EXPECT_NEAR((5.0f * c + 25.0f * r) / 8.0f * 1024.0f, q10[r * ow + c], 1.0f);
}

TEST(Bicubic, ConstantStaysConstantAndSizesOnlyGrow)
{
    const std::vector<uint16_t> flat(12, 777);
    std::vector<float> out(35);
    const uint16_t *in[1] = {flat.data()};
    float *outs[1] = {out.data()};
    ASSERT_EQ(ka_err_none, ka_ulo_upsample_grids_u16(in, outs, 4, 3, 7, 5, 1));
    for (float v : out)
        EXPECT_FLOAT_EQ(777.0f, v);
    EXPECT_EQ(ka_err_argument, ka_ulo_upsample_grids_u16(in, outs, 4, 3, 3, 3, 1));
    EXPECT_EQ(ka_err_argument, ka_ulo_upsample_grids_u16(in, outs, 1, 3, 7, 5, 1));
    uint16_t q[4];
    EXPECT_EQ(ka_err_argument, ka_ulo_upsample_bicubic_u16(flat.data(), 3, 4, 0, q, 1, 4));
}

TEST(Bicubic, U16StoresClampOvershoot)
{
    // Catmull-Rom overshoots next to a step: 68 and -4 halfway through the flat cell, times 1024.
    const uint16_t rising[8] = {0, 64, 64, 64, 0, 64, 64, 64};
    const uint16_t falling[8] = {64, 0, 0, 0, 64, 0, 0, 0};
    uint16_t out[14];
    // Outputs stand half a cell apart, so out[3] lies midway between samples 1 and 2, with weights
    // -1/16, 9/16, 9/16 and -1/16: 64 * 17/16 = 68. The store must clamp, as a plain cast to 16
    // bits would wrap.
    ASSERT_EQ(ka_err_none, ka_ulo_upsample_bicubic_u16(rising, 2, 4, 0, out, 2, 7));
    EXPECT_EQ(65535, out[3]);
    EXPECT_EQ(65535, out[2]); // exactly 64 * 1024 = 65536
    EXPECT_EQ(0, out[0]);
    ASSERT_EQ(ka_err_none, ka_ulo_upsample_bicubic_u16(falling, 2, 4, 0, out, 2, 7));
    EXPECT_EQ(0, out[3]);
}

TEST(AreaDownscale, AveragesIntoQ10)
{
    std::vector<float> ones(64, 1.0f), ramp(64);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            ramp[y * 8 + x] = static_cast<float>(x);
    std::vector<uint16_t> o1(16), o2(9);
    const float *in1[1] = {ones.data()};
    uint16_t *out1[1] = {o1.data()};
    ASSERT_EQ(ka_err_none, ka_ulo_downscale_area_float(in1, out1, 8, 8, 4, 4, 1, nullptr));
    for (uint16_t v : o1)
        EXPECT_EQ(1024, v);
    // Cells of 8/3 pixels with fractional edge weights.
    const float *in2[1] = {ramp.data()};
    uint16_t *out2[1] = {o2.data()};
    // The first cell covers columns 0 and 1 and two thirds of column 2: (0 + 1 + 2 * 2/3) / (8/3)
    // = 0.875, times 1024 is 896.
    ASSERT_EQ(ka_err_none, ka_ulo_downscale_area_float(in2, out2, 8, 8, 3, 3, 1, nullptr));
    EXPECT_NEAR(896, o2[0], 1);
    EXPECT_NEAR(3584, o2[1], 1);
    EXPECT_NEAR(6272, o2[2], 1);
    EXPECT_NEAR(896, o2[6], 1);

    // A region of interest of 2.0 inside a grid of 1.0.
    std::vector<float> framed(64, 1.0f);
    for (int y = 4; y < 8; ++y)
        for (int x = 4; x < 8; ++x)
            framed[y * 8 + x] = 2.0f;
    const ka_ulo_grid_roi roi{4, 4, 4, 4};
    const float *in3[1] = {framed.data()};
    // A cell that took in a pixel from outside the region would fall below 2048. The region must
    // fit the grid: 5 + 4 = 9 passes the width of 8.
    ASSERT_EQ(ka_err_none, ka_ulo_downscale_area_float(in3, out2, 8, 8, 3, 3, 1, &roi));
    for (uint16_t v : o2)
        EXPECT_EQ(2048, v);
    const ka_ulo_grid_roi outside{5, 4, 4, 4};
    EXPECT_EQ(ka_err_argument, ka_ulo_downscale_area_float(in3, out2, 8, 8, 3, 3, 1, &outside));
    EXPECT_EQ(ka_err_argument, ka_ulo_downscale_area_float(in3, out2, 8, 8, 8, 3, 1, nullptr));
    EXPECT_EQ(ka_err_argument, ka_ulo_downscale_area_float(in3, out2, 8, 8, 2, 3, 1, nullptr));
}

TEST(AreaDownscale, U16OutputSaturates)
{
    std::vector<uint16_t> in(64, 60000), out(16);
    const uint16_t *ins[1] = {in.data()};
    uint16_t *outs[1] = {out.data()};
    // The 0 and 4 around the output size count the fraction bits of input and output. Here a value
    // grows by 2^4 to 960000 and is held at 65535; with them exchanged it shrinks to 60000 / 16 =
    // 3750.
    ASSERT_EQ(ka_err_none, ka_ulo_downscale_area_u16(ins, outs, 8, 8, 0, 4, 4, 4, 1, nullptr));
    for (uint16_t v : out)
        EXPECT_EQ(65535, v);
    ASSERT_EQ(ka_err_none, ka_ulo_downscale_area_u16(ins, outs, 8, 8, 4, 4, 4, 0, 1, nullptr));
    EXPECT_EQ(3750, out[0]);
}

TEST(BlockDownsample, MaximumAndLastElement)
{
    const int32_t grid[16] = {1, 2, -5, -6, 3, 4, -7, -8, 9, 10, 13, 14, 11, 12, 15, 16};
    uint32_t out[4];
    // The maximum starts from 0, so a block without positive values gives 0. With a last argument
    // of 0 the bottom right cell is copied instead, and -8 keeps its bits as a large unsigned
    // number.
    ASSERT_EQ(ka_err_none, ka_ulo_resample_grid_u32(grid, out, 4, 4, 2, 2, 1));
    EXPECT_EQ(4u, out[0]);
    EXPECT_EQ(0u, out[1]); // an all-negative block
    EXPECT_EQ(12u, out[2]);
    EXPECT_EQ(16u, out[3]);
    ASSERT_EQ(ka_err_none, ka_ulo_resample_grid_u32(grid, out, 4, 4, 2, 2, 0));
    EXPECT_EQ(4u, out[0]);                        // (1, 1)
    EXPECT_EQ(static_cast<uint32_t>(-8), out[1]); // (3, 1)
    EXPECT_EQ(12u, out[2]);                       // (1, 3)
    EXPECT_EQ(16u, out[3]);                       // (3, 3)
    EXPECT_EQ(ka_err_argument, ka_ulo_resample_grid_u32(grid, out, 4, 1, 2, 2, 1));
}

TEST(NearestResize, SourcePositions)
{
    const uint32_t row[4] = {10, 20, 30, 40};
    uint32_t out[2];
    // Column i reads floor(i * 4 / 2), thus 0 and 2, the left edge of each step. The u16 form
    // further down samples half a step later, at columns 1 and 3, so the two are not
    // interchangeable.
    ASSERT_EQ(ka_err_none, ka_ulo_resize_nearest_u32(row, 4, 1, out, 2, 1));
    EXPECT_EQ(10u, out[0]);
    EXPECT_EQ(30u, out[1]);

    // A large upscale never reads past the last column.
    const uint32_t pair[2] = {1, 2};
    std::vector<uint32_t> wide(1000);
    ASSERT_EQ(ka_err_none, ka_ulo_resize_nearest_u32(pair, 2, 1, wide.data(), 1000, 1));
    EXPECT_EQ(1u, wide[0]);
    EXPECT_EQ(2u, wide[999]);
    EXPECT_EQ(ka_err_argument, ka_ulo_resize_nearest_u32(pair, 0, 1, wide.data(), 2, 1));

    const uint32_t px[4] = {1, 2, 3, 4}; // two pixels of two channels
    uint32_t mc[8];
    ASSERT_EQ(ka_err_none, ka_ulo_resize_nearest_multichannel(px, 2, 1, 2, mc, 4, 1));
    const uint32_t expected[8] = {1, 2, 1, 2, 3, 4, 3, 4};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(expected[i], mc[i]);
    EXPECT_EQ(ka_err_argument, ka_ulo_resize_nearest_multichannel(px, 2, 0, 2, mc, 4, 1));

    const uint16_t g16[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    uint16_t o16[4];
    ASSERT_EQ(ka_err_none, ka_ulo_resize_nearest_u16(g16, o16, 4, 2, 2, 2));
    EXPECT_EQ(2, o16[0]); // columns 1 and 3
    EXPECT_EQ(4, o16[1]);
    EXPECT_EQ(6, o16[2]);
    EXPECT_EQ(8, o16[3]);
}

// The size limits of the resizes: 2 and 65536 are taken, 1 and 65537 refused before anything is written; the area
// downscalers need an output of at least 3 that is smaller than the input.
TEST(GridLimits, SizesOnTheLimitAndOnePast)
{
    struct Case
    {
        int32_t width, out_width;
        ka_err expected;
    } const bilinear[] = {{2, 2, ka_err_none},         {1, 2, ka_err_argument}, {65536, 2, ka_err_none},
                          {65537, 2, ka_err_argument}, {2, 65536, ka_err_none}, {2, 65537, ka_err_argument}};
    for (const Case &c : bilinear)
    {
        SCOPED_TRACE(testing::Message() << c.width << " -> " << c.out_width);
        // The height of 2 is valid throughout, so the width alone decides. The last byte tells the
        // outcome: 7 when the grid was filled to its end, 9 when the call was refused.
        std::vector<uint8_t> in(static_cast<size_t>(c.width) * 2, 7);
        std::vector<uint8_t> out(static_cast<size_t>(c.out_width) * 2, 9);
        EXPECT_EQ(c.expected, ka_ulo_resize_grid_u8(in.data(), c.width, 2, out.data(), c.out_width, 2));
        EXPECT_EQ(c.expected == ka_err_none ? 7 : 9, out.back());
    }
    struct AreaCase
    {
        int32_t width, out_width;
        ka_err expected;
    } const area[] = {{8, 3, ka_err_none}, {8, 2, ka_err_argument}, {8, 7, ka_err_none}, {8, 8, ka_err_argument}};
    for (const AreaCase &c : area)
    {
        SCOPED_TRACE(testing::Message() << "area " << c.width << " -> " << c.out_width);
        const std::vector<float> in(static_cast<size_t>(c.width) * 8, 1.0f);
        std::vector<uint16_t> out(static_cast<size_t>(c.out_width) * 4, 9);
        const float *inputs[1] = {in.data()};
        uint16_t *outputs[1] = {out.data()};
        EXPECT_EQ(c.expected, ka_ulo_downscale_area_float(inputs, outputs, c.width, 8, c.out_width, 4, 1, nullptr));
        EXPECT_EQ(c.expected == ka_err_none ? 1024 : 9, out.back());
    }
}
