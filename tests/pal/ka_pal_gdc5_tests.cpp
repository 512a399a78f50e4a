// GDC5: the lens-distortion table and its cache, defaults, transforms, block sizes, fill values and the mesh path.
#include "graph/gqmz_rundesc.h"
#include "pal/ka_pal_gdc5_layout.h"
#include "pal/ka_pal_gdc5_ldc.h"
#include "pal/ka_pal_gdc5_params.h"
#include "pal/ka_pal_gdc_mesh.h"
#include "pal/ka_pal_gdc_mesh_kernel.h"
#include "pal/ka_pal_gdc_view.h"
#include "pal/ka_pal_inputs.h"
#include "pal_log_capture.h"
#include "ulo/cmc/ka_cmc_records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{

// Drives the gdc5 helper functions one at a time on a shared payload, instead of going through the
// kernel entry. Distortion data, its cache, resolutions and transforms are members that tests
// adjust before a call. The structs hold raw pointers to points_, table_ and optical_, so those
// must stay in place: resizing points_ after SetUp could leave curve_ dangling.
class PalGdc5 : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        payload_.assign(gdc5_at::payload_size, 0xEE);
        // The helpers write only parts of the payload, so the defaults go in first and give the
        // remaining words known values.
        gdc5_set_output_defaults(payload_.data());
        ldc_ = std::make_unique<ka_pal_gdc5_ldc_input>();
        ka_pal_set_input_defaults(50057, ldc_.get());
        cache_ = std::make_unique<ka_pal_gdc_lut_input>();
        ka_pal_set_input_defaults(60400, cache_.get());
        ka_pal_set_input_defaults(44420, &mode_);
        ka_pal_set_input_defaults(40386, &filter_);
        ka_pal_set_input_defaults(10384, &bpp_);
        points_.resize(64);
        for (size_t i = 0; i < points_.size(); ++i)
        {
            points_[i] = 100.0f * static_cast<float>(i);
        }
        curve_ = {1.0f, 90.0f, 1, static_cast<int32_t>(points_.size()), points_.data()};
        // A ramp makes each copied entry identify its source index. The last three places are then
        // replaced: 257 and 258 hold the module's centre, 1000 and 600, which the module table
        // test finds again after cropping.
        for (uint32_t i = 0; i < 260; ++i)
        {
            table_[i] = 60000 + i;
        }
        table_[257] = 1000;
        table_[258] = 600;
        table_[259] = 65536;
        // Both sources of distortion are present, a module table and a sampled curve; the first
        // member, gdc_mode, chooses between them. The 120 is a full field of view in degrees, so
        // sampling reaches 60 degrees from the axis.
        distortion_ = {2, table_, 120.0f, &curve_, optical_};
        // Cropping 100 pixels at left and right and 60 at top and bottom takes 2000 x 1200 to 1800
        // x 1080, which is also the size in res_. The scale between the two is therefore 1, and
        // the crop shows up in the centre alone.
        history_ = {2000, 1200, {100, 60, 100, 60}, 1800, 1080, {0, 0, 0, 0}};
        res_ = {1800, 1080, {0, 0, 0, 0}, 1800, 1080, {0, 0, 0, 0}};
        run_.kernel_uuid = 41165;
        run_.enable = 1;
        run_.resolution_info = &res_;
        run_.resolution_history = &history_;
    }
    int32_t Word(uint32_t offset) const
    {
        return gdc5_word(payload_.data(), offset);
    }
    std::vector<uint8_t> payload_;
    std::unique_ptr<ka_pal_gdc5_ldc_input> ldc_;
    std::unique_ptr<ka_pal_gdc_lut_input> cache_;
    ka_pal_gdc5_mode_input mode_;
    ka_pal_gdc5_filter_input filter_;
    ka_pal_gdc5_bpp_input bpp_;
    std::vector<float> points_;
    direct_cmc_distortion_curve curve_{};
    uint32_t table_[260] = {};
    // The ratio 1.0 to 1.5 is what appears later as the aspect 98304, which is 1.5 x 65536.
    float optical_[6] = {0, 0, 1.0f, 1.5f, 0, 0};
    direct_cmc_parsed_geometric_distortion2 distortion_{};
    ka_isp_vyr_resolution_info history_{}, res_{};
    ka_isp_vyr_run_kernels run_{};
};

TEST_F(PalGdc5, Defaults)
{
    EXPECT_EQ(Word(0), 4);
    EXPECT_EQ(Word(4), 1);
    EXPECT_EQ(Word(6176), 6);
    EXPECT_EQ(Word(6188), 4);
    EXPECT_EQ(Word(gdc5_at::in_bpp), 12);
    EXPECT_EQ(Word(gdc5_at::transform_2x2), 1 << 20);
    // Each 2x2 matrix takes four words, 16 bytes, so this is the last diagonal element of the
    // sixteenth transform: the identity is written to all slots, not just to the one in the
    // default count.
    EXPECT_EQ(Word(gdc5_at::transform_2x2 + 16 * 15 + 12), 1 << 20);
    EXPECT_EQ(Word(gdc5_at::transform_p02 + 8), 65536);
    EXPECT_EQ(Word(gdc5_at::transform_count), 1);
    EXPECT_EQ(Word(gdc5_at::ldc_table + 4 * 255), 65536);
    EXPECT_EQ(Word(gdc5_at::ldc_radius), 16777216);
    EXPECT_EQ(Word(gdc5_at::rotation + 32), 1 << 20);
    EXPECT_EQ(Word(gdc5_at::rotation + 4), 0);
    EXPECT_EQ(Word(gdc5_at::projection4), 8388608);
    EXPECT_EQ(Word(gdc5_at::view_matrix + 12), -32768);
    EXPECT_EQ(Word(gdc5_at::fill_values + 4), 128);
    EXPECT_EQ(Word(gdc5_at::ldc_scale), 1);
    EXPECT_EQ(Word(gdc5_at::projection01 + 4), 1 << 20);
    EXPECT_EQ(Word(gdc5_at::projection23), 256);
    EXPECT_EQ(Word(6192), 0); // the tetragon lists are cleared
    EXPECT_EQ(Word(514224), 0);
    EXPECT_EQ(Word(12), 0); // and the filter table
}

TEST_F(PalGdc5, NoDistortionDataIsNeutralAndFalseModeOneNeutralAndTrue)
{
    // Plants 5 in the first table entry, so reading 65536 afterwards proves that the neutral table
    // was written again.
    gdc5_put(payload_.data(), gdc5_at::ldc_table, 5);
    EXPECT_FALSE(gdc5_set_ldc(&run_, nullptr, ldc_.get(), nullptr, payload_.data()));
    EXPECT_EQ(Word(gdc5_at::ldc_table), 65536);
    gdc5_put(payload_.data(), gdc5_at::operating_mode, 1);
    gdc5_put(payload_.data(), gdc5_at::ldc_table, 5);
    EXPECT_TRUE(gdc5_set_ldc(&run_, &distortion_, ldc_.get(), nullptr, payload_.data()));
    EXPECT_EQ(Word(gdc5_at::ldc_table), 65536);
    // A mode that is none of the handled ones still returns true but must leave the cache invalid,
    // or a later call could reuse a table that was never sampled.
    gdc5_put(payload_.data(), gdc5_at::operating_mode, 7);
    EXPECT_TRUE(gdc5_set_ldc(&run_, &distortion_, ldc_.get(), nullptr, payload_.data()));
    EXPECT_EQ(ldc_->valid, 0);
}

// Follows one sampling from curve to payload. The same table goes into ldc_, together with the
// mode and scale it was made for, which is what later calls compare before reusing it.
TEST_F(PalGdc5, CurveSamplesCapTheFieldAndFillTheCache)
{
    ASSERT_TRUE(gdc5_set_ldc(&run_, &distortion_, ldc_.get(), nullptr, payload_.data()));
    EXPECT_EQ(ldc_->valid, 1);
    EXPECT_EQ(ldc_->ldc_mode, 0);
    EXPECT_EQ(ldc_->pregdc_scaling_factor, 100); // 1080 active lines over 1080
    EXPECT_EQ(Word(gdc5_at::ldc_scale), 256);
    EXPECT_EQ(Word(gdc5_at::ldc_table_mode), 0);
    // tan(60 degrees) x 32 = 55.4
    EXPECT_EQ(Word(gdc5_at::ldc_max_radius), 55);
    // The sensor centre is 2000 / 2 - 1 = 999; taking off the left crop of 100 gives 899.
    // Vertically it is 1200 / 2 - 1 - 60 = 539.
    EXPECT_EQ(Word(gdc5_at::ldc_centre_x), 999 - 100);
    EXPECT_EQ(Word(gdc5_at::ldc_centre_y), 599 - 60);
    EXPECT_EQ(Word(gdc5_at::ldc_aspect), 98304);
    // The radius is the half diagonal of the full, uncropped image with eight fractional bits.
    EXPECT_EQ(Word(gdc5_at::ldc_radius), static_cast<int32_t>(256.0 * std::sqrt(999.5 * 999.5 + 599.5 * 599.5)));
    // Entry 0 divides by 1: the first point, 0.
    EXPECT_EQ(Word(gdc5_at::ldc_table), 0);

    // A field of view of 175 degrees samples as 170, the same as 171.
    const auto sampled = [&](float fov) {
        // The field of view is not part of the cache comparison, so without this reset the second
        // call would return the first call's table and the equality below would hold for the wrong
        // reason.
        ka_pal_set_input_defaults(50057, ldc_.get());
        distortion_.fov = fov;
        gdc5_set_output_defaults(payload_.data());
        gdc5_set_ldc(&run_, &distortion_, ldc_.get(), nullptr, payload_.data());
        return std::vector<int32_t>(ldc_->ldc_lut, ldc_->ldc_lut + 256);
    };
    const std::vector<int32_t> at170 = sampled(170.0f), at175 = sampled(175.0f), at169 = sampled(169.0f);
    EXPECT_EQ(at175, at170);
    // Shows that the table does depend on the angle below the cap; a constant table would also
    // satisfy the equality above.
    EXPECT_NE(at169, at170);
}

TEST_F(PalGdc5, ValidCacheWithTheSameModeAndScaleIsReused)
{
    // Marks the cache valid with the mode and scale this setup produces, and fills it with a value
    // the curve would not give. Finding 4242 in the payload means the curve was not sampled.
    ldc_->valid = 1;
    ldc_->ldc_mode = 0;
    ldc_->pregdc_scaling_factor = 100;
    std::fill(ldc_->ldc_lut, ldc_->ldc_lut + 256, 4242);
    ASSERT_TRUE(gdc5_set_ldc(&run_, &distortion_, ldc_.get(), nullptr, payload_.data()));
    EXPECT_EQ(Word(gdc5_at::ldc_table + 4 * 17), 4242);
    // Another scale: regenerated.
    ldc_->pregdc_scaling_factor = 50;
    ASSERT_TRUE(gdc5_set_ldc(&run_, &distortion_, ldc_.get(), nullptr, payload_.data()));
    EXPECT_NE(Word(gdc5_at::ldc_table + 4 * 17), 4242);
    EXPECT_EQ(ldc_->pregdc_scaling_factor, 100);
}

TEST_F(PalGdc5, ModuleTableIsMovedIntoTheCroppedImage)
{
    // Mode 1 takes the module table. Its first value is skipped: payload entry 0 comes from index
    // 1 and entry 255 from index 256.
    distortion_.gdc_mode = 1;
    ASSERT_TRUE(gdc5_set_ldc(&run_, &distortion_, ldc_.get(), nullptr, payload_.data()));
    EXPECT_EQ(Word(gdc5_at::ldc_table), 60001);
    EXPECT_EQ(Word(gdc5_at::ldc_table + 4 * 255), 60256);
    // Active 1800 x 1080 over the history's output of the same size: scale 1.
    EXPECT_EQ(Word(gdc5_at::ldc_centre_x), 900);
    EXPECT_EQ(Word(gdc5_at::ldc_centre_y), 540);
    EXPECT_EQ(Word(gdc5_at::ldc_radius), static_cast<int32_t>(std::sqrt(1000.0 * 1000 + 600.0 * 600) * 256));
    EXPECT_EQ(ldc_->valid, 0); // a module table does not touch the cache
    run_.resolution_history = nullptr;
    ASSERT_TRUE(gdc5_set_ldc(&run_, &distortion_, ldc_.get(), nullptr, payload_.data()));
    // Without a history there is no geometry to derive the radius from; the call still succeeds
    // and writes 0.
    EXPECT_EQ(Word(gdc5_at::ldc_radius), 0);
}

TEST_F(PalGdc5, WideFieldSquareCurveAndScaledCurve)
{
    // Operating mode 2 takes its scale from the view instead of the resolutions: a sensor factor
    // of 2 against an input factor of 1 gives 50 percent.
    gdc5_put(payload_.data(), gdc5_at::operating_mode, 2);
    ka_pal_wfov_view view{};
    view.sensor_sf = 2.0f;
    view.gdc_in_sf = 1.0f;
    curve_.lut_mode = 0;
    ASSERT_TRUE(gdc5_set_ldc(&run_, &distortion_, ldc_.get(), &view, payload_.data()));
    EXPECT_EQ(Word(gdc5_at::ldc_table_mode), 1);
    EXPECT_EQ(ldc_->pregdc_scaling_factor, 50);
    // q of 60 degrees: the boundary position 1.42
    EXPECT_EQ(Word(gdc5_at::ldc_max_radius),
              static_cast<int32_t>(std::floor(gdc_square_perimeter_param(60.0f) * 65536.0 + 0.5)));
    curve_.lut_mode = 1;
    curve_.scale = 2.4f;
    // Resets the cache so that the scaled curve's result cannot come from the first call.
    ka_pal_set_input_defaults(50057, ldc_.get());
    ASSERT_TRUE(gdc5_set_ldc(&run_, &distortion_, ldc_.get(), &view, payload_.data()));
    // The fraction of 2.4 is dropped before the shift, so the word is 512 and not 614.
    EXPECT_EQ(Word(gdc5_at::ldc_scale), 2 << 8);
    EXPECT_EQ(Word(gdc5_at::ldc_table_mode), 2);
}

TEST(PalGdc5Helpers, SquarePerimeterAndBitsForRatio)
{
    // The position runs from the middle of the right edge (0 degrees) counter-clockwise, one unit per half edge.
    const float angles[][2] = {{-45, -1}, {0, 0}, {45, 1}, {90, 2}, {135, 3}, {180, 4}};
    for (const auto &a : angles)
    {
        EXPECT_NEAR(gdc_square_perimeter_param(a[0]), a[1], 1e-5) << a[0];
        EXPECT_NEAR(gdc_square_perimeter_param(static_cast<double>(a[0])), a[1], 1e-6) << a[0];
    }
    // The result is the base-2 logarithm rounded up and held between 0 and 7: 2 needs one bit,
    // 2.01 two. Ratios up to 1 need none, and 129, which would need eight, stays at 7.
    const double ratios[][2] = {{0, 0}, {0.5, 0}, {1, 0}, {1.01, 1}, {2, 1}, {2.01, 2}, {128, 7}, {129, 7}};
    for (const auto &r : ratios)
    {
        EXPECT_EQ(gdc_bits_for_ratio(r[0]), r[1]) << r[0];
    }
    const float pts[3] = {0, 10, 20};
    // Three points spread over 90 degrees lie 45 degrees apart, so pi / 4 radians hits the middle
    // one. 3.0 radians is far beyond 90 degrees and must return the last point instead of reading
    // on.
    const direct_cmc_distortion_curve c = {1, 90, 0, 3, pts};
    EXPECT_FLOAT_EQ(gdc_curve_lookup(c, 3.1415927f / 4), 10.0f);
    EXPECT_FLOAT_EQ(gdc_curve_lookup(c, 3.0f), 20.0f);
}

TEST_F(PalGdc5, TransformCountsAndTheOffsets)
{
    // Without a list and without offsets nothing is reported.
    EXPECT_FALSE(gdc5_set_transforms(0, 0, nullptr, payload_.data()));
    EXPECT_TRUE(gdc5_set_transforms(0, -8, nullptr, payload_.data()));
    // The offset is written with its sign reversed and 16 fractional bits: -8 becomes 8 x 65536.
    EXPECT_EQ(Word(gdc5_at::transform_p02 + 4), 8 * 65536);
    struct Case
    {
        int32_t count, expected;
    };
    // The reported count is held between 1 and 16, the number of slots in the payload. Minus one
    // arrives as a huge unsigned value and must still come out as 1, not 16.
    const Case cases[] = {{0, 1}, {-1, 1}, {1, 1}, {16, 16}, {17, 16}, {20, 16}};
    auto list = std::make_unique<ka_pal_gdc_transform_list>();
    for (auto &e : list->entries)
    {
        e = {7, {1, 0, 0, 0, 1, 0, 0, 0, 1}};
    }
    // Puts perspective into the first transform alone, which gives the transform_p2 check below a
    // value other than 0.
    list->entries[0].m[6] = 0.5f;
    for (const Case &c : cases)
    {
        list->count = static_cast<uint32_t>(c.count);
        EXPECT_TRUE(gdc5_set_transforms(0, 4, list.get(), payload_.data()));
        EXPECT_EQ(Word(gdc5_at::transform_count), c.expected) << c.count;
    }
    EXPECT_EQ(Word(gdc5_at::transform_tags), 7);
    EXPECT_EQ(Word(gdc5_at::transform_p2), 1 << 30);         // 0.5 x 2^31
    EXPECT_EQ(Word(gdc5_at::transform_p02 + 4), -4 * 65536); // P12 = -Y
    EXPECT_EQ(Word(gdc5_at::transform_p02 + 8), 65536);      // P22 = 1: m21 is 0, so the offset leaves it
    // Starting from 99 shows which outputs are written. With a run kernel both are set, the top
    // crop of 12 as -12 and the horizontal one as 0; with a null one the values stay untouched, so
    // callers have to initialise them.
    int32_t v = 99, h = 99;
    res_.output_crop.top = 12;
    gdc5_output_offsets(&run_, &v, &h);
    EXPECT_EQ(v, -12);
    EXPECT_EQ(h, 0);
    v = h = 99;
    gdc5_output_offsets(nullptr, &v, &h);
    EXPECT_EQ(v, 99);
}

TEST_F(PalGdc5, FillValuesAtTheOutputDepth)
{
    // Without a view the neutral levels are used: 0 for the first component and 128 x 4 = 512 for
    // the others at 10 bits.
    gdc5_write_fill_values(nullptr, 10, payload_.data());
    EXPECT_EQ(Word(gdc5_at::fill_values), 0);
    EXPECT_EQ(Word(gdc5_at::fill_values + 4), 512);
    EXPECT_EQ(Word(gdc5_at::fill_values + 12), 512);
    ka_pal_wfov_view view{};
    // At 12 bits 255 becomes 255 x 16 = 4080, while 256 x 16 = 4096 is one more than the depth can
    // hold and is cut to 4095.
    view.derived_fill[0] = 255;
    view.derived_fill[1] = 256; // past 8 bits: held at the maximum
    gdc5_write_fill_values(&view, 12, payload_.data());
    EXPECT_EQ(Word(gdc5_at::fill_values), 4080);
    EXPECT_EQ(Word(gdc5_at::fill_values + 4), 4095);
}

// Words 6176 to 6188 hold luma width, luma height, chroma width and chroma height as powers of
// two. A zero in metadata[3] means the mode input decides; otherwise its four bytes, from the
// highest down, give the powers in that order.
TEST_F(PalGdc5, BlockSizes)
{
    LogCapture log;
    gdc5_set_block_sizes(&run_, &mode_, payload_.data()); // 7, 5, 6, 4 from the input
    EXPECT_EQ(Word(6176), 7);
    EXPECT_TRUE(g_lines.empty());
    run_.metadata[3] = (6 << 24) | (5 << 16) | (7 << 8) | 5; // packed: luma 6 x 5, chroma 7 x 5
    gdc5_set_block_sizes(&run_, &mode_, payload_.data());
    EXPECT_EQ(Word(6176), 6);
    EXPECT_EQ(Word(6184), 7);
    EXPECT_EQ(Word(6188), 5);
    run_.metadata[3] = (6 << 24) | (4 << 16) | (7 << 8) | 5; // luma height 4 is illegal
    // One illegal power discards the whole set: the chroma width goes back to 6 although the
    // packed 7 was accepted a moment ago. The rejection logs one line.
    gdc5_set_block_sizes(&run_, &mode_, payload_.data());
    EXPECT_EQ(Word(6180), 5);
    EXPECT_EQ(Word(6184), 6);
    EXPECT_EQ(g_lines.size(), 1u);
    run_.metadata[3] = 0;
    // A missing mode input also logs. The capture is not cleared in between, so the count rises to
    // two.
    gdc5_set_block_sizes(&run_, nullptr, payload_.data());
    EXPECT_EQ(g_lines.size(), 2u);
}

TEST_F(PalGdc5, MeshPathFallsBackToTheDefaultMorph)
{
    // A 106-point-wide mesh of 140 rows is past the lists: the identity warp is written instead.
    std::vector<float> x(106 * 140), y(106 * 140);
    for (uint32_t j = 0; j < 140; ++j)
    {
        for (uint32_t i = 0; i < 106; ++i)
        {
            x[j * 106 + i] = i * 8.0f;
            y[j * 106 + i] = j * 3.0f;
        }
    }
    gdc_morph_table mesh{106, 140, 106, 140, {}, x.data(), y.data(), 0};
    // In strict mode the replaced mesh is reported as -2, although a complete identity warp has
    // been written. With the flag at 0 below, the same replacement returns 0.
    run_.metadata[0] = 1;
    LogCapture log;
    EXPECT_EQ(gdc5_mesh_path(&run_, &filter_, &bpp_, &mode_, cache_.get(), ldc_.get(), &mesh, nullptr, nullptr,
                             payload_.data()),
              -2);
    EXPECT_EQ(Word(gdc5_at::operating_mode), 1);
    EXPECT_EQ(Word(gdc5_at::mode), 0);
    EXPECT_EQ(Word(6160), 15); // the identity grid covers 1,920 columns in blocks of 128
    EXPECT_EQ(Word(6156), 2);
    run_.metadata[0] = 0;
    EXPECT_EQ(gdc5_mesh_path(&run_, &filter_, &bpp_, &mode_, cache_.get(), ldc_.get(), &mesh, nullptr, nullptr,
                             payload_.data()),
              0);
    // The chroma lists are the luma corners halved.
    const uint32_t luma = 6192 + 4 * 10584 * 6, chroma = 514224 + 4 * 10584 * 6;
    EXPECT_EQ(Word(chroma + 4), Word(luma + 4) >> 1);

    // A mesh inside the limits is converted: 9 x 5 points, luma grid twice as fine.
    std::vector<float> sx(5 * 3), sy(5 * 3);
    for (uint32_t j = 0; j < 3; ++j)
    {
        for (uint32_t i = 0; i < 5; ++i)
        {
            sx[j * 5 + i] = i * 100.0f;
            sy[j * 5 + i] = j * 100.0f;
        }
    }
    // The first pair of sizes is the luma grid, 9 x 5 points, and the second the stored points, 5
    // x 3, which matches the vectors. Points exceed blocks by one, hence 8 luma blocks and 4
    // chroma blocks across.
    gdc_morph_table small{9, 5, 5, 3, {}, sx.data(), sy.data(), 0};
    mode_.luma_block_width_power = 6;
    mode_.chroma_block_width_power = 6;
    EXPECT_EQ(gdc5_mesh_path(&run_, &filter_, &bpp_, &mode_, cache_.get(), ldc_.get(), &small, &distortion_, nullptr,
                             payload_.data()),
              0);
    EXPECT_EQ(Word(6160), 8);
    EXPECT_EQ(Word(6168), 4);
    EXPECT_EQ(Word(gdc5_at::mode), 1); // the LDC table is in use
    // Calls the routine beneath the path directly, to show that an illegal luma height power ends
    // it with -1 even when the mesh itself is acceptable.
    mode_.luma_block_height_power = 6;
    EXPECT_EQ(gdc5_compute_mesh(&run_, &filter_, cache_.get(), &small, &mode_, &bpp_, payload_.data()), -1);
}

TEST_F(PalGdc5, BitDepthsFromTheRunKernel)
{
    bpp_.in_bpp = 10;
    bpp_.out_bpp = 10;
    // Depths are packed one per byte, input lowest. Each byte is judged by itself: the 8 replaces
    // the configured 10, while the rejected 13 leaves the output at 10.
    run_.metadata[2] = 8 | (13 << 8); // input byte 8 taken, output byte 13 ignored
    gdc5_set_filter_and_bit_depths(&run_, &filter_, &bpp_, cache_.get(), payload_.data());
    EXPECT_EQ(Word(gdc5_at::in_bpp), 8);
    EXPECT_EQ(Word(gdc5_at::out_bpp), 10);
    // bpp_info outranks the packed depths, since metadata[2] still asks for 8 and the result is
    // 14.
    run_.bpp_info = {14, 0};
    gdc5_set_filter_and_bit_depths(&run_, &filter_, &bpp_, cache_.get(), payload_.data());
    EXPECT_EQ(Word(gdc5_at::in_bpp), 14);
    run_.enable = 0;
    gdc5_set_filter_and_bit_depths(&run_, &filter_, &bpp_, cache_.get(), payload_.data());
    // Disabling the kernel adds bit 28 to the 2 that the enabled path leaves in this word.
    EXPECT_EQ(Word(6156), 0x10000002);
}

} // namespace
