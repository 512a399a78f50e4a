// The wide-field view chain of GDC5 and GDC7, and GDC7's record.
#include "graph/gqmz_rundesc.h"
#include "pal/ka_pal_gdc5_ldc.h"
#include "pal/ka_pal_gdc5_params.h"
#include "pal/ka_pal_gdc7_params.h"
#include "pal/ka_pal_gdc_view.h"
#include "pal/ka_pal_inputs.h"
#include "pal_log_capture.h"
#include "ulo/cmc/ka_cmc_records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

namespace
{

// Captures the debug and information levels too.
class AllLevels : public LogCapture
{
  public:
    // Replaces the log environment set so far. The three callbacks are the same function, so
    // messages of different levels land in g_lines in the order they were logged.
    AllLevels()
    {
        const ka_log_env env = {CaptureLine, CaptureLine, CaptureLine, nullptr};
        ka_log_set_env(&env);
    }
};

// A plain view from which each test departs: projection type 0, unit scale factors, a full HD
// window and a focal scale of 1000. Angles and offsets stay zero unless a test sets them.
class PalGdcView : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        v_.enable = 1;
        v_.projection_type = 0;
        v_.derived_projection_type = 0;
        v_.zoom = 1.0f;
        v_.vertical_stretch = 1.0f;
        v_.window_width = 1920;
        v_.window_height = 1080;
        v_.gdc_out_width = 1920;
        v_.gdc_out_height = 1080;
        v_.sensor_sf = v_.gdc_in_sf = v_.gdc_out_sf = v_.pipe_output_sf = 1.0f;
        v_.focal_scale = 1000.0f;
        ka_pal_set_input_defaults(13205, &limits_);
    }
    ka_pal_wfov_view v_{};
    // Has no initializer of its own; SetUp fills it with the defaults, which the clamping test
    // then reads back as its expected limits.
    ka_pal_gdc5_view_input limits_;
};

TEST_F(PalGdcView, RollIsForcedToZeroAndTheViewClamped)
{
    // Roll, pitch and zoom all start outside what the type 0 view allows, so one call shows each
    // correction.
    v_.view_roll = 33.0f;
    v_.view_pitch = 120.0f;
    v_.zoom = 20.0f;
    ASSERT_EQ(gdc5_compute_view(&v_, nullptr, &limits_), 0);
    EXPECT_EQ(v_.view_roll, 0.0f);
    EXPECT_EQ(v_.zoom, 16.0f);
    float pitch_limit;
    // The limit is read as word 8 x 2 + 1 = 17, byte 68, of the limits record. Taking it from the
    // record keeps the test right if the default limit changes, but not if the record's layout
    // does.
    std::memcpy(&pitch_limit, reinterpret_cast<const uint8_t *>(&limits_) + 4 * (8 * 2 + 1), 4);
    EXPECT_EQ(v_.view_pitch, pitch_limit);
    // All three low bits are set once the whole chain has run.
    EXPECT_EQ(v_.valid, 7u);
    // A cone of 10 degrees has no limit group: nothing is clamped.
    v_.projection_type = v_.derived_projection_type = 1;
    v_.cone_angle = 10.0f;
    // The first call wrote the corrected roll of 0 back into the view, so it has to be set again
    // to show that this time it survives.
    v_.view_roll = 33.0f;
    ASSERT_EQ(gdc5_compute_view(&v_, nullptr, &limits_), 0);
    EXPECT_EQ(v_.view_roll, 33.0f);
}

TEST_F(PalGdcView, ResultsForMissingDisabledAndUnsupportedViews)
{
    LogCapture log;
    EXPECT_EQ(gdc5_compute_view(nullptr, nullptr, &limits_), 32);
    v_.enable = 0;
    // A disabled view has its own result, 2, apart from the 32 given for a null view and for an
    // unsupported projection.
    EXPECT_EQ(gdc5_compute_view(&v_, nullptr, &limits_), 2);
    v_.enable = 1;
    v_.projection_type = v_.derived_projection_type = 3;
    EXPECT_EQ(gdc5_compute_view(&v_, nullptr, &limits_), 32);
    EXPECT_EQ(g_lines.front(), "REZIR: ERROR: PAL: Projection type not supported by GDC WFOV");
    // A zero pipe scale factor: message, focal length 1.0.
    v_.projection_type = 0;
    v_.sensor_sf = 0.0f;
    EXPECT_EQ(view_calc_focal_length(v_), 1.0f);
}

TEST_F(PalGdcView, ZeroStretchMapsEveryRowOntoOneLine)
{
    // The terms b and d multiply the row coordinate, so a stretch of zero removes it from both
    // results. The column term stays: with the 30 degree rotation a is cos 30 = 0.866.
    v_.vertical_stretch = 0.0f;
    v_.window_rotation = 30.0f;
    gdc_view_affine(&v_, 0, 0, 0, 0, 1, 0, 0);
    EXPECT_EQ(v_.view_b, 0.0f);
    EXPECT_EQ(v_.view_d, 0.0f);
    EXPECT_NEAR(v_.view_a, std::cos(3.1415927 / 6), 1e-6);
}

TEST_F(PalGdcView, DownscaleBitsBySurface)
{
    const double p[4] = {1, 1, 1, 0};
    // Ratio exactly 2: GDC5 gives 2 bits, GDC7 (strict bounds) none.
    EXPECT_EQ(gdc_downscale_bits(2048, 0, p, gdc_generation::gdc5), 2);
    EXPECT_EQ(gdc_downscale_bits(2048, 0, p, gdc_generation::gdc7), 0);
    // One less than 2048 lifts the ratio just above 2, which is enough for the strict bound.
    EXPECT_EQ(gdc_downscale_bits(2047, 0, p, gdc_generation::gdc7), 2);
    // Small coordinates: the sphere allows 14 bits, the others 4.
    EXPECT_EQ(gdc_downscale_bits(0.001, 2, p, gdc_generation::gdc5), 7);
    // The second argument caps the result, and 7 is the most that GDC5 gives here: the same huge
    // value yields 7 under a cap of 14 and 4 under a cap of 4.
    EXPECT_EQ(gdc_downscale_bits_positive(1e9, 14, gdc_generation::gdc5), 7);
    EXPECT_EQ(gdc_downscale_bits_positive(100, 14, gdc_generation::gdc7), 7);
    EXPECT_EQ(gdc_downscale_bits_positive(1e9, 4, gdc_generation::gdc5), 4);
    // GDC7 does not stay at its maximum as values grow: 100 gives 7 bits, yet 3000 gives none.
    EXPECT_EQ(gdc_downscale_bits_positive(3000, 14, gdc_generation::gdc7), 0);
    // Large coordinates shift down.
    EXPECT_EQ(gdc_downscale_bits(20000, 0, p, gdc_generation::gdc5), -1);
    // Twice the coordinate of the line before needs one more halving.
    EXPECT_EQ(gdc_downscale_bits(40000, 0, p, gdc_generation::gdc5), -2);
    EXPECT_EQ(gdc_downscale_bits(40000, 0, p, gdc_generation::gdc7), -3); // against half the room
    EXPECT_EQ(gdc_downscale_bits(4096, 5, p, gdc_generation::gdc5), 0);
    // Opened only now, so the single line counted below comes from the call that follows.
    AllLevels log;
    EXPECT_EQ(gdc_downscale_bits_negative(1e6, gdc_generation::gdc5), 0);
    ASSERT_EQ(g_lines.size(), 1u);
    EXPECT_EQ(g_lines[0], "Unexpected execution. Setting downscale bits to 0");
}

TEST_F(PalGdcView, RotationChainAndPrincipalPoint)
{
    float r[9];
    gdc_rotation_from_angles(0, 90, 0, r);
    // The matrix is stored row by row. A quarter turn by the second angle puts its sine, 1, in the
    // last column of the first row and -1 in the first column of the last row.
    EXPECT_NEAR(r[2], 1.0f, 1e-6);
    EXPECT_NEAR(r[6], -1.0f, 1e-6);
    v_.camera_yaw = 30.0f;
    v_.view_yaw = 30.0f;
    gdc_view_rotation(&v_, nullptr);
    EXPECT_NEAR(v_.rotation[0], 1.0f, 1e-6); // the camera's turn undoes the view's
    EXPECT_NEAR(v_.rotation[2], 0.0f, 1e-6);
    v_.principal_x = 1000;
    v_.sensor_crop_origin_x = 100;
    v_.sensor_sf = 2.0f;
    v_.gdc_in_sf = 0.5f;
    gdc_view_principal_point(&v_, v_.sensor_sf, v_.gdc_in_sf, v_.sensor_crop_origin_x, 0, 10, 0);
    // The crop origin is scaled by the sensor factor, 100 x 2 = 200, and the offset 10 is added.
    // The rest is divided by the product of both factors, 2 x 0.5 = 1, giving 790.
    EXPECT_DOUBLE_EQ(v_.derived_principal_x, (1000 - (200 + 10)) / 1.0);
}

TEST_F(PalGdcView, ModuleDataIntoTheView)
{
    // Odd sizes show that the centre is a whole number: 4001 / 2 gives 2000 and 3001 / 2 gives
    // 1500.
    const ka_cmc_module_size_record size = {{0, 0, 0, 0}, 4001, 3001};
    const float optical[6] = {5, 7, 1, 2, 3, 4};
    const float points[2] = {1234, 2000};
    const direct_cmc_distortion_curve curve = {1, 90, 0, 2, points};
    const direct_cmc_parsed_geometric_distortion2 d = {2, nullptr, 120, &curve, optical};
    gdc5_view_from_cmc(&v_, &size, &d);
    // The optical offsets move the centre in opposite senses: x is 2000 + 5 = 2005, while y is
    // 1500 - 7 = 1493.
    EXPECT_DOUBLE_EQ(v_.principal_x, 2005);
    EXPECT_DOUBLE_EQ(v_.principal_y, 1493);
    // The module's matrix values 1, 2, 3, 4 are reordered, not copied: the 3 lands in element 1,
    // and the 2 lands negated in element 3.
    EXPECT_EQ(v_.sensor_matrix[1], 3.0f);
    EXPECT_EQ(v_.sensor_matrix[3], -2.0f);
    // The focal scale is the first point of the distortion curve.
    EXPECT_EQ(v_.focal_scale, 1234.0f);
    // Without the size record the distortion data is not used either, so the focal scale drops
    // from 1234 to 1.
    gdc5_view_from_cmc(&v_, nullptr, &d);
    EXPECT_EQ(v_.sensor_matrix[0], 1.0f);
    EXPECT_EQ(v_.focal_scale, 1.0f);
    // GDC7 without distortion data still takes the centre from the size, with no optical offset
    // added.
    gdc7_view_from_cmc(&v_, &size, nullptr);
    EXPECT_EQ(v_.sensor_matrix[3], -1.0f);
    EXPECT_DOUBLE_EQ(v_.principal_x, 2000);
}

TEST(PalGdcSquare, PerimeterParamRunsAlongTheSquare)
{
    // At 60 degrees the point is past the corner at 45 degrees. One full side counts 1, and the
    // part along the next side is 1 - cot 60 = 0.423, so the parameter is about 1.423.
    EXPECT_NEAR(gdc_square_perimeter_param(60.0), 1.0 + (1.0 - std::cos(3.1415927 / 3) / std::sin(3.1415927 / 3)),
                1e-6);
}

// GDC7 through its output object: every value goes to the hook and to the payload.
class PalGdc7 : public ::testing::Test
{
  protected:
    // Static, so that it can be passed as a plain function pointer; the object argument carries
    // the map. The key is a byte offset, so a hooked value can be compared with the payload word
    // at the same place.
    static void Hook(void *object, uint32_t offset, uint32_t element, uint32_t value)
    {
        (*static_cast<std::map<uint32_t, uint32_t> *>(object))[offset + 4 * element] = value;
    }
    void SetUp() override
    {
        payload_.assign(gdc7_at::payload_size, 0);
        // Holds raw pointers to the payload and the map, so payload_ must not be resized once this
        // is set.
        out_ = {payload_.data(), &hooked_, &PalGdc7::Hook};
        v_.view_a = 1, v_.view_d = -1, v_.view_tx = 10, v_.view_ty = 20;
    }
    int32_t Word(uint32_t offset) const
    {
        int32_t v;
        std::memcpy(&v, payload_.data() + offset, 4);
        return v;
    }
    std::vector<uint8_t> payload_;
    std::map<uint32_t, uint32_t> hooked_;
    gdc7_output out_{};
    ka_pal_wfov_view v_{};
};

TEST_F(PalGdc7, TransformsCountsAndTags)
{
    auto list = std::make_unique<ka_pal_gdc_transform_list>();
    for (uint32_t k = 0; k < 16; ++k)
    {
        list->entries[k] = {k + 1, {1, 0, 0, 0, 1, 0, 0, 0, 1}};
    }
    // Pairs of the requested count and the count expected in the record. The result stays within 1
    // to 16: entry 0 is the view's own transform and is there even for an empty list.
    const int32_t counts[][2] = {{0, 1}, {1, 1}, {-3, 1}, {2, 2}, {16, 16}, {20, 16}};
    for (const auto &c : counts)
    {
        // The cast turns -3 into a huge unsigned number. The expected count of 1, not 16, shows
        // that it is treated as negative.
        list->count = static_cast<uint32_t>(c[0]);
        gdc7_set_transforms(v_, list.get(), out_);
        EXPECT_EQ(Word(gdc7_at::transform_count), c[1]) << c[0];
        // Byte 60 is tag word 15. It is written even when the count is smaller.
        EXPECT_EQ(Word(gdc7_at::transform_tags + 60), 16); // all 16 tags
        // A transform takes four words, 16 bytes, and 1.0 is stored as 2^18. This looks at the
        // last counted entry, and the check below finds the next one still zero.
        EXPECT_EQ(Word(gdc7_at::transform_2x2 + 16 * (c[1] - 1)), 1 << 18);
        if (c[1] < 16)
        {
            EXPECT_EQ(Word(gdc7_at::transform_2x2 + 16 * c[1]), 0);
        }
    }
    // Entry 0 is the view transform: translation (10, 20) in Q13, P11 = -1.
    EXPECT_EQ(Word(gdc7_at::transform_p02), 10 * 8192);
    EXPECT_EQ(Word(gdc7_at::transform_p02 + 4), 20 * 8192);
    EXPECT_EQ(Word(gdc7_at::transform_2x2 + 12), -(1 << 18));
    EXPECT_EQ(hooked_[gdc7_at::transform_p02 + 4], 20u * 8192);
    gdc7_set_transforms(v_, nullptr, out_);
    // The earlier list had written a 1 here, so a null list resets the tags, while the view's
    // transform keeps the count at 1.
    EXPECT_EQ(Word(gdc7_at::transform_tags), 0);
    EXPECT_EQ(Word(gdc7_at::transform_count), 1);
}

TEST_F(PalGdc7, WritersAndTheirDefaults)
{
    v_.derived_projection_type = 5;
    v_.derived_fill[0] = 0;
    v_.derived_fill[1] = 128;
    v_.derived_fill[2] = 300;
    gdc7_write_projection(v_, out_);
    EXPECT_EQ(Word(gdc7_at::type3_fraction), 214748);
    gdc7_write_rotation(v_, out_);
    EXPECT_EQ(Word(gdc7_at::rotation), 1 << 20); // identity without a valid rotation
    EXPECT_EQ(Word(gdc7_at::rotation + 4), 0);
    gdc7_write_sensor_affine(v_, out_);
    EXPECT_EQ(Word(gdc7_at::sensor_matrix + 12), -32768);
    gdc7_write_fill_values(v_, out_);
    // Fill values are scaled by 16 and held to 12 bits: 128 x 16 = 2048, while 300 x 16 = 4800 is
    // cut to 4095.
    EXPECT_EQ(Word(gdc7_at::fill_values + 4), 2048);
    EXPECT_EQ(Word(gdc7_at::fill_values + 8), 4095);
    v_.derived_projection_type = 3;
    v_.derived_type3[0] = 300000000.0;
    v_.derived_type3[1] = 0.5;
    gdc7_write_projection(v_, out_);
    // The integer part is limited to 2^28 - 1, well below the 300,000,000 requested; the 0.5 is
    // stored separately as 2^30, a fraction with 31 bits.
    EXPECT_EQ(Word(gdc7_at::type3_integer), 268435455);
    EXPECT_EQ(Word(gdc7_at::type3_fraction), 1 << 30);
    v_.derived_projection_type = 4;
    gdc7_write_projection(v_, out_);
    // The record uses its own numbering for projections: type 4 of the view is written as 1.
    EXPECT_EQ(Word(gdc7_at::projection_type), 1);
}

TEST_F(PalGdc7, LensDistortionRefusalsAndTheSquareCurve)
{
    AllLevels log;
    gdc7_geometry g{};
    g.sensor_sf = 1.0f;
    g.gdc_in_sf = 1.0f;
    // A marker pattern, checked after the refusals below to show that none of them wrote to the
    // table.
    std::memset(payload_.data() + gdc7_at::ldc_table, 0x5A, 1024);
    gdc7_fill_ldc_lut(nullptr, g, out_);
    EXPECT_EQ(g_lines.back(), "REZIR: WARNING: direct_cmc_parsed_geometric_distortion2 is null. ldc lut not filled");
    std::vector<float> points(50);
    for (size_t i = 0; i < points.size(); ++i)
    {
        points[i] = 50.0f * static_cast<float>(i);
    }
    // The 50 points cover half of the 180 degrees, so they lie 90 / 49 degrees apart. The lut_mode
    // of 1 is unsupported on purpose.
    direct_cmc_distortion_curve curve = {1, 180, 1, 50, points.data()};
    direct_cmc_parsed_geometric_distortion2 d = {1, nullptr, 120, &curve, nullptr};
    gdc7_fill_ldc_lut(&d, g, out_);
    // Both modes are wrong at this point, and only gdc_mode is reported, so it is checked first.
    // Each step below removes one cause of refusal and meets the next.
    EXPECT_EQ(g_lines.back(), "REZIR: ERROR: GDC7: unsupported gdc_mode=1 in gdc7");
    d.gdc_mode = 2;
    gdc7_fill_ldc_lut(&d, g, out_);
    EXPECT_EQ(g_lines.back(), "REZIR: ERROR: GDC7: unsupported lut_mode=1 in WFOV");
    d.curve = nullptr;
    gdc7_fill_ldc_lut(&d, g, out_);
    EXPECT_EQ(g_lines.back(), "REZIR: ERROR: GDC7: no LDC LUT in WFOV");
    EXPECT_EQ(Word(gdc7_at::ldc_table), 0x5A5A5A5A);
    d.curve = &curve;
    curve.lut_mode = 0;
    gdc7_fill_ldc_lut(&d, g, out_);
    EXPECT_EQ(Word(gdc7_at::ldc_table), 0); // the first point is 0
    // Entry 0 samples 0 degrees; the last samples the half field of view along the square.
    EXPECT_GT(Word(gdc7_at::ldc_table + 4 * 255), Word(gdc7_at::ldc_table + 4 * 128));
    // The last table entry reached the hook as well as the payload.
    EXPECT_EQ(hooked_.count(gdc7_at::ldc_table + 4 * 255), 1u);
    EXPECT_NEAR(gdc7_curve_lookup(curve, 90.0), points[49], 1e-3);
    // One and a half steps along the curve lies midway between the points 50 and 100, so the
    // lookup interpolates linearly to 75.
    EXPECT_NEAR(gdc7_curve_lookup(curve, 90.0 / 49 * 1.5), 75.0, 1e-3);
    // The focal length is half the diagonal over the tangent of the angle: 5 / 2 / tan 45 = 2.5.
    EXPECT_NEAR(gdc7_focal_from_fov(3, 4, 45), 2.5, 1e-6);
}

TEST_F(PalGdc7, ComputeViewUsesTheGeometryAndLeavesType5Unscaled)
{
    ka_pal_wfov_view view{};
    view.enable = 1;
    view.projection_type = 5;
    view.zoom = 1;
    view.vertical_stretch = 1;
    gdc7_geometry g{};
    g.sensor_sf = g.gdc_in_sf = g.gdc_out_sf = 1.0f;
    g.output_width = 1920;
    g.output_height = 1080;
    // A value the call must hand back as it is, since type 5 gets no downscale factor.
    view.projection[0] = 3.0;
    EXPECT_EQ(gdc7_compute_view(&view, g), 0);
    EXPECT_EQ(view.projection[0], 3.0);
    EXPECT_EQ(view.valid, 7u);
    view.projection_type = 3;
    view.focal_scale = 1000;
    view.type3[0] = 1;
    view.type3[1] = 0;
    EXPECT_EQ(gdc7_compute_view(&view, g), 0);
    EXPECT_EQ(view.derived_projection_type, 3u);
    // Type 3 takes the plane's parameters; the largest coordinate (the focal length 1000) leaves 3 bits.
    EXPECT_EQ(view.projection[0], 8.0);
    EXPECT_EQ(view.projection[2], 8000.0);
}

} // namespace
