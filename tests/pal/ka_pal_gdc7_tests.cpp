// The gdc7 kernel: argument checks and bypass, pipe geometry, the ideal-lens table, views, projection and fill.
#include "graph/gqmz_rundesc.h"
#include "pal/ka_pal_gdc5_params.h"
#include "pal/ka_pal_gdc7_params.h"
#include "pal/ka_pal_gdc_view.h"
#include "pal/ka_pal_kernels.h"
#include "pal/kernels/ka_pal_gdc7.h"
#include "pal_log_capture.h"
#include "ulo/cmc/ka_cmc_records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace
{

// Matches a captured line in full, so an expected message must carry the exact text, including any
// trailing space or line break.
bool Logged(const std::string &line)
{
    return std::find(g_lines.begin(), g_lines.end(), line) != g_lines.end();
}

// Gives every test an enabled kernel whose inputs and sizes all agree at 1920 x 1080. A test then
// changes the one setting it is about, and the results are read back from params_ and, for the
// focal length, from view_.
class PalGdc7Kernel : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        res_ = {1920, 1080, {0, 0, 0, 0}, 1920, 1080, {0, 0, 0, 0}};
        history_ = res_;
        run_.kernel_uuid = 21644;
        run_.enable = 1;
        // The descriptor points at the fixture's own structures, so a test that assigns to res_ or
        // history_ changes what the kernel sees without touching run_ again.
        run_.resolution_info = &res_;
        run_.resolution_history = &history_;
        view_.enable = 1;
        view_.projection_type = 0;
        view_.zoom = 1.0f;
        view_.vertical_stretch = 1.0f;
        // Pipe geometry: a 1920 x 1080 sensor straight through.
        const gdc7_geometry g = {1920, 1080, 0, 0, 1.0f, 1920, 1080, 0, 0, 1.0f, 1920, 1080, 0, 0, 1.0f};
        // The geometry is placed by byte offset, not through a named field, so the 112 has to
        // follow if the layout of the view structure before it changes.
        std::memcpy(reinterpret_cast<uint8_t *>(&view_) + 112, &g, sizeof g);
        // A non-zero fill makes an untouched 32-bit word read 0xEEEEEEEE, which tells "never
        // written" apart from "written as zero".
        std::memset(&params_, 0xEE, sizeof params_);
    }
    // Passes the fixture's size record, view and output each time; only the distortion data, the
    // transform list and the system-API structure can be left out. Tests that need one of the
    // other pointers null call the kernel directly.
    int32_t Run(void *distortion = nullptr, void *list = nullptr, bool with_system_api = true)
    {
        return ka_pal_compute_gdc7(&run_, &size_, distortion, list, &view_, with_system_api ? &sa_ : nullptr, &params_);
    }
    ka_isp_vyr_resolution_info res_{}, history_{};
    ka_isp_vyr_run_kernels run_{};
    ka_pal_wfov_view view_{};
    ka_cmc_module_size_record size_{{0, 0, 0, 0}, 1920, 1080};
    ka_pal_system_api_gdc7_t sa_{0, 1};
    ka_pal_gdc7_params params_{};
};

TEST_F(PalGdc7Kernel, ComputedRecordWithTheIdealLensTable)
{
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(params_.gdc_enable, 1u);
    EXPECT_EQ(params_.gdc_active, 1u);
    EXPECT_EQ(params_.frame_config_valid, 1u);
    EXPECT_EQ(params_.out_row_start, 0u);
    // The end positions are inclusive: 1920 columns starting at 0 end at 1919.
    EXPECT_EQ(params_.out_col_end, 1919u);
    EXPECT_EQ(params_.out_row_end, 1079u);
    EXPECT_EQ(params_.input_width, 1920u);
    EXPECT_EQ(params_.GDC_SP_coord_conv_enable, 1u);
    EXPECT_EQ(params_.sysapi_flag, 1u);
    EXPECT_EQ(params_.reserved_zero, 0u);
    EXPECT_EQ(params_.view_count, 1u);
    EXPECT_EQ(params_.reserved_end, 0xEEEEEEEEu); // the last word is not the record's
    // The table starts at 0 and grows with the field angle.
    EXPECT_EQ(params_.ldc_lut[0], 0u);
    // Neighbouring entries may be equal after rounding, so the loop asks only that the table never
    // falls. The strict comparison after it rules out a table that is flat throughout.
    for (int i = 1; i < 256; ++i)
    {
        ASSERT_GE(params_.ldc_lut[i], params_.ldc_lut[i - 1]) << i;
    }
    EXPECT_GT(params_.ldc_lut[255], params_.ldc_lut[128]);
    // The matrix is in Q20, where 1048576 is 1.0, so these entries show an identity rotation for a
    // view without angles.
    EXPECT_EQ(params_.rotation[0], 1048576);
    EXPECT_EQ(params_.rotation[4], 1048576);
    EXPECT_EQ(params_.rotation[1], 0);
    // The fraction is scaled by 2^31: 0.0001 x 2147483648 = 214748.36, cut to 214748.
    EXPECT_EQ(params_.proj_param_frac, 214748u);
    EXPECT_EQ(params_.proj_param_int, 0u);
    // The ideal lens focal (half the diagonal over tan 50 degrees) became the view's LDC focal.
    EXPECT_NEAR(view_.focal_scale,
                0.5 * std::sqrt(1920.0 * 1920 + 1080.0 * 1080) / std::tan(50 * 3.14159265358979 / 180), 0.5);
}

// The count written stays within 1 to 16: an empty list still yields one view, and a list claiming
// 17 or 20 yields 16.
TEST_F(PalGdc7Kernel, ViewCountClampedToTheLists)
{
    struct Case
    {
        uint32_t listed, count;
    };
    for (const Case c : {Case{0, 1}, Case{1, 1}, Case{2, 2}, Case{16, 16}, Case{17, 16}, Case{20, 16}})
    {
        ka_pal_gdc_transform_list list{};
        list.count = c.listed;
        for (uint32_t k = 0; k < 16; ++k)
        {
            list.entries[k].tag = 100 + k;
            // Elements 0, 4 and 8 are the diagonal of a 3 x 3 matrix, so each entry is the
            // identity.
            list.entries[k].m[0] = list.entries[k].m[4] = list.entries[k].m[8] = 1.0f;
        }
        ASSERT_EQ(Run(nullptr, &list), 0);
        EXPECT_EQ(params_.view_count, c.count) << c.listed;
        EXPECT_EQ(params_.view_id[15], 115u); // every id is written
        // Views past the count are zero.
        if (c.count < 16)
        {
            // The index c.count is the first unused view. With 16 views there is none, and the
            // guard keeps the test from reading past the last one.
            EXPECT_EQ(params_.view_matrix[c.count][0], 0);
            EXPECT_EQ(params_.view_offset[c.count][2], 0);
        }
        EXPECT_EQ(params_.view_offset[c.count - 1][2], 8192) << c.listed; // m8 = 1 in Q13
    }
}

// Types 0, 1, 2 and 4 share the same default projection parameter; only type 3 takes its parameter
// from the view.
TEST_F(PalGdc7Kernel, ProjectionTypeFourIsWrittenAsOne)
{
    struct Case
    {
        uint32_t type, written;
    };
    for (const Case c : {Case{0, 0}, Case{1, 1}, Case{2, 2}, Case{4, 1}})
    {
        view_.projection_type = c.type;
        ASSERT_EQ(Run(), 0);
        EXPECT_EQ(params_.projection_type, c.written) << c.type;
        EXPECT_EQ(params_.proj_param_frac, 214748u) << c.type;
    }
    view_.projection_type = 3;
    view_.type3[0] = 5.75;
    view_.type3[1] = 0.5;
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(params_.projection_type, 3u);
    // The whole part comes from type3[0], with 5.75 cut to 5, and the fraction from type3[1]: 0.5
    // x 2^31 = 1073741824. The 0.75 left over from the first value does not reach the fraction.
    EXPECT_EQ(params_.proj_param_int, 5u);
    EXPECT_EQ(params_.proj_param_frac, 1073741824u);
}

// 255 x 16 = 4080 fits in twelve bits, while 300 x 16 = 4800 does not and is held at 4095.
TEST_F(PalGdc7Kernel, FillValuesSixteenTimesAndClamped)
{
    view_.fill[0] = 0;
    view_.fill[1] = 255;
    view_.fill[2] = 300;
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(params_.fill_value[0], 0u);
    EXPECT_EQ(params_.fill_value[1], 4080u);
    EXPECT_EQ(params_.fill_value[2], 4095u);
}

TEST_F(PalGdc7Kernel, DownscaleBitsStrictAtAPowerOfTwo)
{
    // Type 0: q = 4096 / m; 2048 gives exactly 2 (no bits), 1500 gives 2.73 (two bits).
    const double p[4] = {1, 1, 1, 0};
    EXPECT_EQ(gdc_downscale_bits(2048, 0, p, gdc_generation::gdc7), 0);
    EXPECT_EQ(gdc_downscale_bits(1500, 0, p, gdc_generation::gdc7), 2);
}

// Each case takes away a single precondition. Bypass counts as success, so the return value is 0,
// and the record still gets a full-frame window and input size.
TEST_F(PalGdc7Kernel, BypassValuesWhereTheBlockIsNotToRun)
{
    struct Case
    {
        const char *what;
        int32_t enable;
        bool system_api, view, view_enable, colour;
    };
    for (const Case &c :
         {Case{"disabled", 0, true, true, true, true}, Case{"no system api", 1, false, true, true, true},
          Case{"no view", 1, true, false, true, true}, Case{"view off", 1, true, true, false, true},
          Case{"no colour filter", 1, true, true, true, false}})
    {
        // Refilled for every case, otherwise words written by an earlier case could pass for words
        // written by this one.
        std::memset(&params_, 0xEE, sizeof params_);
        run_.enable = c.enable;
        view_.enable = c.view_enable ? 1 : 0;
        EXPECT_EQ(ka_pal_compute_gdc7(&run_, c.colour ? &size_ : nullptr, nullptr, nullptr, c.view ? &view_ : nullptr,
                                      c.system_api ? &sa_ : nullptr, &params_),
                  0)
            << c.what;
        EXPECT_EQ(params_.gdc_enable, 0u) << c.what;
        EXPECT_EQ(params_.gdc_active, 0u) << c.what;
        EXPECT_EQ(params_.out_col_end, 1919u) << c.what;
        EXPECT_EQ(params_.out_row_end, 1079u) << c.what;
        EXPECT_EQ(params_.input_height, 1080u) << c.what;
        // The flag follows the presence of the structure, not the bypass decision, so it stays 1
        // in the four cases that pass one.
        EXPECT_EQ(params_.sysapi_flag, c.system_api ? 1u : 0u) << c.what;
        EXPECT_EQ(params_.frame_config_valid, 0xEEEEEEEEu) << c.what; // nothing else written
        EXPECT_EQ(params_.ldc_lut[0], 0xEEEEEEEEu) << c.what;
    }
}

TEST_F(PalGdc7Kernel, FullBufferPassGivesBothInstancesTheBypassValues)
{
    // The full-buffer pass hands no system-API structure.
    for (const uint32_t uuid : {21644u, 59334u})
    {
        run_.kernel_uuid = uuid;
        std::memset(&params_, 0xEE, sizeof params_);
        EXPECT_EQ(Run(nullptr, nullptr, false), 0) << uuid;
        EXPECT_EQ(params_.gdc_enable, 0u);
        EXPECT_EQ(params_.sysapi_flag, 0u);
    }
}

// Unlike bypass, a missing output or resolution is an error: -1 and a message. The number ending
// the message tells whether the descriptor itself was there (1) or null (0).
TEST_F(PalGdc7Kernel, MissingOutputOrResolution)
{
    LogCapture log;
    EXPECT_EQ(ka_pal_compute_gdc7(&run_, &size_, nullptr, nullptr, &view_, &sa_, nullptr), -1);
    EXPECT_TRUE(Logged("REZIR: ERROR: gdc7: no valid output pointer."));
    run_.resolution_info = nullptr;
    EXPECT_EQ(Run(), -1);
    EXPECT_TRUE(Logged("REZIR: ERROR: run_kernels missing or no resolution info. run_kernels=1."));
    EXPECT_EQ(ka_pal_compute_gdc7(nullptr, &size_, nullptr, nullptr, &view_, &sa_, &params_), -1);
    EXPECT_TRUE(Logged("REZIR: ERROR: run_kernels missing or no resolution info. run_kernels=0."));
}

// With conversion disabled the output window follows res_. The pipe geometry in view_ still says
// 1920 x 1080, so ends of 1279 and 719 can only come from the 1280 x 720 in the descriptor.
TEST_F(PalGdc7Kernel, DerivedGeometryWithoutCoordinateConversion)
{
    sa_.coord_conv_disable = 1;
    res_ = {1920, 1080, {0, 60, 0, 60}, 1280, 720, {0, 0, 0, 0}};
    history_ = {3840, 2160, {100, 40, 100, 40}, 1920, 1080, {0, 0, 0, 0}};
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(params_.GDC_SP_coord_conv_enable, 0u);
    EXPECT_EQ(params_.out_col_end, 1279u); // the descriptor's output size
    EXPECT_EQ(params_.out_row_end, 719u);
    EXPECT_EQ(params_.input_width, 1920u);
}

TEST_F(PalGdc7Kernel, ModuleTableReplacesTheIdealLens)
{
    float radii[64];
    for (int i = 0; i < 64; ++i)
    {
        radii[i] = 20.0f * static_cast<float>(i);
    }
    // The curve holds a pointer to radii and the module record a pointer to the curve, so both
    // must outlive the call.
    const direct_cmc_distortion_curve curve = {1200.0f, 120.0f, 0, 64, radii};
    direct_cmc_parsed_geometric_distortion2 cmc = {2, nullptr, 120.0f, &curve, nullptr};
    ASSERT_EQ(Run(&cmc), 0);
    EXPECT_FLOAT_EQ(view_.focal_scale, 1200.0f);
    const uint32_t with_module = params_.ldc_lut[200];
    // Running again without module data brings the ideal-lens table back, which must differ from
    // the module's at the same entry.
    ASSERT_EQ(Run(), 0);
    EXPECT_NE(params_.ldc_lut[200], with_module);

    // Unusable module data: the message, the table as the stream constant left it.
    struct Case
    {
        uint32_t gdc_mode, lut_mode;
        bool curve;
        const char *line;
    };
    for (const Case &c : {Case{1, 0, true, "REZIR: ERROR: GDC7: unsupported gdc_mode=1 in gdc7"},
                          Case{2, 0, false, "REZIR: ERROR: GDC7: no LDC LUT in WFOV"},
                          Case{2, 3, true, "REZIR: ERROR: GDC7: unsupported lut_mode=3 in WFOV"}})
    {
        // Works on a copy so the good curve stays intact from one case to the next.
        direct_cmc_distortion_curve bad = curve;
        bad.lut_mode = c.lut_mode;
        cmc = {c.gdc_mode, nullptr, 120.0f, c.curve ? &bad : nullptr, nullptr};
        std::memset(&params_.ldc_lut, 0xEE, sizeof params_.ldc_lut);
        LogCapture log;
        ASSERT_EQ(Run(&cmc), 0);
        EXPECT_TRUE(Logged(c.line)) << c.line;
        // Word 200 keeps the fill exactly when a curve was supplied but its mode was refused. When
        // the curve is missing, the table is written despite the message. In all three cases the
        // kernel still returns 0.
        EXPECT_EQ(params_.ldc_lut[200] == 0xEEEEEEEEu, c.curve) << c.line;
    }
}

} // namespace
