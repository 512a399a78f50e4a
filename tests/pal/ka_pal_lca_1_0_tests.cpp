// The lca_1_0 kernel: argument checks and bypass, centre and cell sizes, the radial model and residual grids.
#include "graph/gqmz_rundesc.h"
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_kernels.h"
#include "pal/kernels/ka_pal_lca_1_0.h"
#include "pal_log_capture.h"
#include "ulo/cmc/ka_cmc_records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{

class PalLca : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        history_ = {4096, 3072, {0, 0, 0, 0}, 4096, 3072, {0, 0, 0, 0}};
        run_.kernel_uuid = 25352;
        run_.enable = 1;
        run_.resolution_history = &history_;
        ka_pal_set_input_defaults(6209, &tuning_);
        tuning_.rmax_measured = 2600 * 16;
        Grid(17, 13, 256, 256, 2048, 1536);
        std::memset(&p_, 0xEE, sizeof p_);
    }
    // A measurement grid; blue displaced outward by a fraction of the radius, red inward.
    void Grid(uint16_t gw, uint16_t gh, uint16_t sx, uint16_t sy, uint16_t cx, uint16_t cy, float blue = 0.0f,
              float red = 0.0f)
    {
        const size_t n = size_t{gw} * gh;
        for (auto *g : {&bx_, &by_, &rx_, &ry_})
        {
            g->assign(n, 0.0f);
        }
        for (uint16_t j = 0; j < gh; ++j)
        {
            for (uint16_t i = 0; i < gw; ++i)
            {
                const size_t k = size_t{j} * gw + i;
                const float px = float(sx) * i - cx, py = float(sy) * j - cy;
                bx_[k] = blue * px;
                by_[k] = blue * py;
                rx_[k] = red * px;
                ry_[k] = red * py;
            }
        }
        cmc_ = {};
        cmc_.center_x = cx;
        cmc_.center_y = cy;
        cmc_.grid_width = gw;
        cmc_.grid_height = gh;
        cmc_.spacing_x = sx;
        cmc_.spacing_y = sy;
        cmc_.blue_x = bx_.data();
        cmc_.blue_y = by_.data();
        cmc_.red_x = rx_.data();
        cmc_.red_y = ry_.data();
    }
    int32_t Run(bool with_cmc = true)
    {
        return ka_pal_compute_lca_1_0(&run_, &tuning_, with_cmc ? &cmc_ : nullptr, &p_);
    }
    void ExpectBypass()
    {
        EXPECT_EQ(p_.radial_enable, 0);
        EXPECT_EQ(p_.grid_enable, 0);
        EXPECT_EQ(p_.lca_bypass, 1);
        EXPECT_EQ(p_.center_x, 1);
        EXPECT_EQ(p_.center_y, 1);
        EXPECT_EQ(p_.grid_cell_log2_x, 1);
        EXPECT_EQ(p_.grid_cell_log2_y, 1);
    }
    ka_isp_vyr_resolution_info history_{};
    ka_isp_vyr_run_kernels run_{};
    ka_pal_lca_1_0_input tuning_{};
    ka_cmc_lca_record cmc_{};
    std::vector<float> bx_, by_, rx_, ry_;
    ka_pal_lca_1_0_params p_{};
};

TEST_F(PalLca, DisabledRecordIsTheBypassOutputOnly)
{
    run_.enable = 0;
    EXPECT_EQ(Run(), 0);
    ExpectBypass();
    EXPECT_EQ(p_.cfg_a, static_cast<int32_t>(0xEEEEEEEE)); // the stream constant writes nothing else
    EXPECT_EQ(p_.origin_x, static_cast<int32_t>(0xEEEEEEEE));
    EXPECT_EQ(p_.grid_blue_x[0][0], static_cast<int32_t>(0xEEEEEEEE));
}

TEST_F(PalLca, MandatoryParametersMissing)
{
    LogCapture log;
    EXPECT_EQ(ka_pal_compute_lca_1_0(&run_, &tuning_, &cmc_, nullptr), -1);
    EXPECT_EQ(g_lines.at(0), "REZIR: ERROR: lca_1_0: no valid output pointer.");
    g_lines.clear();
    EXPECT_EQ(ka_pal_compute_lca_1_0(nullptr, &tuning_, &cmc_, &p_), -1);
    ExpectBypass();
    EXPECT_EQ(g_lines.at(0).rfind("REZIR: ERROR: Mandatory parameters missing. lca_1_0 set to bypass. Pal inputs: "
                                  "run_kernels: ",
                                  0),
              0u);
    g_lines.clear();
    EXPECT_EQ(ka_pal_compute_lca_1_0(&run_, nullptr, &cmc_, &p_), -1);
    EXPECT_NE(g_lines.at(0).find("run_kernels->resolution_history: "), std::string::npos);
    g_lines.clear();
    run_.resolution_history = nullptr;
    std::memset(&p_, 0xEE, sizeof p_);
    EXPECT_EQ(Run(), -1);
    ExpectBypass();
    EXPECT_FALSE(g_lines.empty());
}

TEST_F(PalLca, MissingModuleDataIsBypassWithoutError)
{
    LogCapture log;
    EXPECT_EQ(Run(false), 0);
    ExpectBypass();
    EXPECT_TRUE(g_lines.empty());
}

TEST_F(PalLca, UnusableInputsAreRefused)
{
    struct Case
    {
        const char *what;
        int32_t out_w, out_h;
        uint16_t gw, gh, sx, sy;
        bool grids;
    };
    for (const Case &c :
         {Case{"zero output width", 0, 3072, 17, 13, 256, 256, true},
          Case{"zero output height", 4096, 0, 17, 13, 256, 256, true},
          Case{"empty grid", 4096, 3072, 0, 13, 256, 256, true}, Case{"zero spacing", 4096, 3072, 17, 13, 0, 256, true},
          Case{"no grid arrays", 4096, 3072, 17, 13, 256, 256, false}})
    {
        history_.output_width = c.out_w;
        history_.output_height = c.out_h;
        Grid(17, 13, 256, 256, 2048, 1536);
        cmc_.grid_width = c.gw;
        cmc_.spacing_x = c.sx;
        if (!c.grids)
        {
            cmc_.red_y = nullptr;
        }
        std::memset(&p_, 0xEE, sizeof p_);
        LogCapture log;
        EXPECT_EQ(Run(), -1) << c.what;
        ExpectBypass();
        EXPECT_FALSE(g_lines.empty()) << c.what;
    }
    // The node limit on itself and one past it.
    history_.output_width = 4096;
    history_.output_height = 3072;
    Grid(256, 256, 16, 12, 2048, 1536);
    EXPECT_EQ(Run(), 0);
    Grid(256, 256, 16, 12, 2048, 1536);
    cmc_.grid_height = 257;
    EXPECT_EQ(Run(), -1);
}

TEST_F(PalLca, CentreLimitsAndCellSizes)
{
    struct Case
    {
        uint16_t cx;
        int32_t center;
    };
    for (const Case c : {Case{0, 1}, Case{1, 1}, Case{10000, 10000}, Case{10001, 10000}, Case{20000, 10000}})
    {
        Grid(17, 13, 256, 256, c.cx, 1536);
        ASSERT_EQ(Run(), 0) << c.cx;
        EXPECT_EQ(p_.center_x, c.center) << c.cx;
        EXPECT_EQ(p_.origin_x, -static_cast<int32_t>(c.cx));
    }
    // 4095 / 17 = 240.9: cells of 2^8; 3071 / 17 = 180.6: 2^8 too.
    EXPECT_EQ(p_.grid_cell_log2_x, 8);
    EXPECT_EQ(p_.grid_cell_log2_y, 8);
    EXPECT_EQ(p_.cfg_a, 0);
    EXPECT_EQ(p_.cfg_b, 2);
    EXPECT_EQ(p_.cfg_c, 3);
    EXPECT_EQ(p_.cfg_d, 1);
    EXPECT_EQ(p_.lca_bypass, 0);
    EXPECT_EQ(p_.radial_enable, 1);
    EXPECT_EQ(p_.correction_power, 64);
    EXPECT_EQ(p_.downscale_log2_x, 0);
    // 4096 x 3072 into 1024 x 768: four times down, two bits.
    history_.output_width = 1024;
    history_.output_height = 768;
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(p_.downscale_log2_x, 2);
    EXPECT_EQ(p_.downscale_log2_y, 2);
}

TEST_F(PalLca, ZeroGridsGiveZeroCurvesAndShifts)
{
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(p_.radial_shift, 0);
    EXPECT_EQ(p_.grid_shift, 0);
    for (int k = 0; k < ka_pal_lca_knots - 1; ++k)
    {
        EXPECT_EQ(p_.radial_blue_value[k], 4096) << k; // 0 + 4096
        EXPECT_EQ(p_.radial_red_value[k], 4096) << k;
        EXPECT_EQ(p_.radial_blue_slope[k], 0) << k;
    }
    for (int r = 0; r < ka_pal_lca_grid_side; ++r)
    {
        for (int c = 0; c < ka_pal_lca_grid_side; ++c)
        {
            ASSERT_EQ(p_.grid_blue_x[r][c], 0);
            ASSERT_EQ(p_.grid_red_y[r][c], 0);
        }
    }
    // e = ceil(log2(2048^2 + 1536^2)) = 23: the radius shift is 9.
    EXPECT_EQ(p_.radius_shift, 9);
}

TEST_F(PalLca, RadialDisplacementIsModelledNotLeftInTheGrids)
{
    // A purely radial aberration: the model takes it, the residual grids stay small against the displacement.
    Grid(17, 13, 256, 256, 2048, 1536, 0.002f, -0.001f);
    ASSERT_EQ(Run(), 0);
    EXPECT_GT(p_.radial_blue_value[7], 4096); // blue outward
    EXPECT_LT(p_.radial_red_value[7], 4096);  // red inward
    for (int k = 1; k < ka_pal_lca_knots; ++k)
    {
        EXPECT_GE(p_.radial_blue_knot[k], p_.radial_blue_knot[k - 1]) << k;
    }
    // Turning the radial model off leaves the whole displacement to the grids.
    const int32_t modelled = std::abs(p_.grid_blue_x[0][0]);
    tuning_.radial_shift_correction_enable = 0;
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(p_.radial_enable, 0);
    EXPECT_GT(std::abs(p_.grid_blue_x[0][0]), modelled);
    // And turning the grids off zeroes them.
    tuning_.grid_shift_correction_enable = 0;
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(p_.grid_enable, 0);
    EXPECT_EQ(p_.grid_blue_x[0][0], 0);
}

TEST_F(PalLca, NotANumberInTheModuleGridReadsAsNoDisplacement)
{
    ASSERT_EQ(Run(), 0);
    const ka_pal_lca_1_0_params clean = p_;
    bx_[5] = std::nanf("");
    ry_[7] = INFINITY;
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(std::memcmp(&clean, &p_, sizeof p_), 0);
}

TEST_F(PalLca, CurveAtAndPastTheLastKnot)
{
    int32_t knots[16], values[15], slopes[15];
    for (int k = 0; k < 16; ++k)
    {
        knots[k] = 1000 + 1000 * k;
    }
    for (int k = 0; k < 15; ++k)
    {
        values[k] = 100 * k + 100;
        slopes[k] = 256; // one per knot unit
    }
    struct Case
    {
        double x;
        float expected;
    };
    // Below knot 0: value 0; inside segment i: value i plus the distance; at knot 15 and beyond: the end of
    // segment 14 (1500 + 1000).
    for (const Case c : {Case{0, 100}, Case{999, 100}, Case{1000, 100}, Case{1500, 600}, Case{15999, 2499},
                         Case{16000, 2500}, Case{16001, 2500}, Case{1e9, 2500}})
    {
        EXPECT_FLOAT_EQ(ka_pal_lca_curve_at(knots, values, slopes, c.x), c.expected) << c.x;
    }
    // The result is limited to 0..8191.
    slopes[14] = 256 * 8;
    EXPECT_FLOAT_EQ(ka_pal_lca_curve_at(knots, values, slopes, 16000), 8191.0f);
    slopes[0] = -256 * 8;
    EXPECT_FLOAT_EQ(ka_pal_lca_curve_at(knots, values, slopes, 1900), 0.0f);
}

} // namespace
