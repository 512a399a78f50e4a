// The output path's scalers: outputscaler_2_0, upscaler_1_0 and their shared filter-table generator, sc_ylpf,
// spa_sis_a and the SIS rows.
#include "graph/gqmz_rundesc.h"
#include "pal/ka_pal_block_utils.h"
#include "pal/ka_pal_format_internals.h"
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_kernels.h"
#include "pal/kernels/ka_pal_outputscaler_2_0.h"
#include "pal/kernels/ka_pal_upscaler_1_0.h"
#include "pal_log_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace
{

bool Logged(const std::string &line)
{
    return std::find(g_lines.begin(), g_lines.end(), line) != g_lines.end();
}

struct Sizes
{
    int32_t in_w, in_h, out_w, out_h;
};

class PalOutputScaler20 : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ka_pal_set_input_defaults(40813, &input_);
        run_.enable = 1;
        run_.resolution_info = &res_;
    }
    int32_t Run(Sizes s, uint32_t uuid = 51856)
    {
        res_ = {s.in_w, s.in_h, {0, 0, 0, 0}, s.out_w, s.out_h, {0, 0, 0, 0}};
        run_.kernel_uuid = uuid;
        std::memset(&p_, 0xEE, sizeof p_);
        return ka_pal_compute_outputscaler_2_0(&run_, &input_, &p_);
    }
    ka_pal_outputscaler_2_0_input input_{};
    ka_isp_vyr_resolution_info res_{};
    ka_isp_vyr_run_kernels run_{};
    ka_pal_outputscaler_2_0_params p_{};
};

TEST_F(PalOutputScaler20, HalvingUhdWithTheDefaultTent)
{
    for (const uint32_t uuid : {51856u, 6800u})
    {
        ASSERT_EQ(Run({3840, 2160, 1920, 1080}, uuid), 0);
        EXPECT_EQ(p_.enable, 1u);
        EXPECT_EQ(p_.scale_factor, 131072u);
        EXPECT_EQ(p_.luma_phase_h, 32768u);
        EXPECT_EQ(p_.luma_phase_v, 32768u);
        EXPECT_EQ(p_.chroma_phase_h, 32768);
        EXPECT_EQ(p_.chroma_phase_v, 32768);
        EXPECT_EQ(p_.output_width, 1920u);
        EXPECT_EQ(p_.output_height, 1080u);
        for (int i = 0; i < 128; ++i)
        {
            ASSERT_EQ(p_.filter_coeffs[i], 512 - 4 * i) << i;
            ASSERT_EQ(p_.filter_coeffs_half[i], 1024 - 8 * i) << i;
        }
        EXPECT_EQ(p_.filter_coeffs[128], 0);
        EXPECT_EQ(p_.filter_coeffs_half[128], 0);
    }
}

TEST_F(PalOutputScaler20, EqualSizesBypassUnlessChromaMoves)
{
    ASSERT_EQ(Run({1920, 1080, 1920, 1080}), 0);
    EXPECT_EQ(p_.enable, 0u);
    EXPECT_EQ(p_.scale_factor, 65536u); // written before the test
    EXPECT_EQ(p_.chroma_phase_h, 0);
    input_.yuv_format_chroma_pos = 1;
    ASSERT_EQ(Run({1920, 1080, 1920, 1080}), 0);
    EXPECT_EQ(p_.enable, 1u);
    EXPECT_EQ(p_.chroma_phase_h, -16384);
    EXPECT_EQ(p_.chroma_phase_v, 0);
    EXPECT_EQ(p_.scale_factor, 65536u);
}

TEST_F(PalOutputScaler20, ScaleLimits)
{
    struct Case
    {
        Sizes s;
        uint32_t scale;
    };
    // An up-scale is no scale; 16 times is the most (1048576), one pixel more stays there.
    for (const Case &c : {Case{{960, 540, 1920, 1080}, 65536}, Case{{1920, 1080, 1919, 1079}, 65570},
                          Case{{1920, 1080, 120, 67}, 1048576}, Case{{1920, 1088, 120, 68}, 1048576},
                          Case{{1921, 1089, 120, 68}, 1048576}, Case{{1920, 1080, 100, 50}, 1048576},
                          Case{{40000, 30000, 2500, 1875}, 1048576}})
    {
        ASSERT_EQ(Run(c.s), 0) << c.s.in_w;
        EXPECT_EQ(p_.scale_factor, c.scale) << c.s.in_w << "->" << c.s.out_w;
    }
    // N = 16: the tent is 35 limited to 16 taps over 16: 128 entries from 64.
    ASSERT_EQ(Run({1920, 1080, 100, 50}), 0);
    EXPECT_EQ(p_.filter_coeffs[0], 64);
    EXPECT_EQ(p_.filter_coeffs[127], 1); // 64 - 127 x 0.5, rounded
}

TEST_F(PalOutputScaler20, OddOutputHeightWarns)
{
    LogCapture log;
    const ka_log_env with_information = {nullptr, CaptureLine, CaptureLine, nullptr};
    ka_log_set_env(&with_information);
    ASSERT_EQ(Run({3840, 2162, 1920, 1081}), 0);
    EXPECT_TRUE(Logged("REZIR: WARNING: outputscaler_2_0: output vertical resolution not even"));
    EXPECT_EQ(p_.enable, 1u);
}

TEST_F(PalOutputScaler20, InvalidOrMissingGiveBypass)
{
    LogCapture log;
    for (const Sizes s : {Sizes{1920, 1080, 0, 1080}, Sizes{0, 1080, 1920, 1080}, Sizes{1920, 0, 1920, 1080},
                          Sizes{1920, 1080, 1920, -1}})
    {
        g_lines.clear();
        ASSERT_EQ(Run(s), 0);
        EXPECT_EQ(p_.enable, 0u);
        EXPECT_EQ(p_.scale_factor, 0xEEEEEEEEu);
        EXPECT_TRUE(Logged("REZIR: ERROR: outputscaler_2_0: input resolution invalid. Block disabled. "
                           "outputscaler_2_0 set to bypass."));
    }
    run_.enable = 0;
    g_lines.clear();
    ASSERT_EQ(Run({3840, 2160, 1920, 1080}), 0);
    EXPECT_EQ(p_.enable, 0u);
    EXPECT_TRUE(g_lines.empty());
    run_.enable = 1;
    run_.resolution_info = nullptr;
    std::memset(&p_, 0xEE, sizeof p_);
    EXPECT_EQ(ka_pal_compute_outputscaler_2_0(&run_, &input_, &p_), 0);
    EXPECT_EQ(p_.enable, 0u);
    EXPECT_EQ(ka_pal_compute_outputscaler_2_0(&run_, nullptr, &p_), 0);
    EXPECT_EQ(ka_pal_compute_outputscaler_2_0(&run_, &input_, nullptr), -1);
    EXPECT_TRUE(Logged("REZIR: ERROR: outputscaler_2_0: no valid output pointer."));
}

TEST_F(PalOutputScaler20, CubicTables)
{
    input_.kernel_type = 1;
    input_.kernel_width = 50;
    ASSERT_EQ(Run({3840, 2160, 1920, 1080}), 0);
    // N = 2: 128 entries over x = 0 .. 2; H = 1: the half table the same over 128.
    const int32_t expected[9][2] = {{0, 1024}, {16, 840}, {32, 448}, {48, 88}, {64, 0},
                                    {80, 72},  {96, 64},  {112, 24}, {127, 0}};
    for (const auto &e : expected)
    {
        EXPECT_EQ(p_.filter_coeffs[e[0]], e[1]) << e[0];
        EXPECT_EQ(p_.filter_coeffs_half[e[0]], e[1]) << e[0];
    }
    EXPECT_EQ(p_.filter_coeffs[128], 0);
}

class PalUpscaler10 : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ka_pal_set_input_defaults(56011, &input_);
        run_.kernel_uuid = 25569;
        run_.enable = 1;
        run_.resolution_info = &res_;
    }
    int32_t Run(ka_isp_vyr_resolution_info r)
    {
        res_ = r;
        std::memset(&p_, 0xEE, sizeof p_);
        return ka_pal_compute_upscaler_1_0(&run_, &input_, &p_);
    }
    void ExpectDefaultFilter()
    {
        EXPECT_EQ(p_.phase_lut_1[0], 881);
        EXPECT_EQ(p_.phase_lut_1[71], -6);
        EXPECT_EQ(p_.phase_lut_2[88], -74);
        EXPECT_EQ(p_.phase_lut_2[128], 0);
    }
    ka_pal_upscaler_1_0_input input_{};
    ka_isp_vyr_resolution_info res_{};
    ka_isp_vyr_run_kernels run_{};
    ka_pal_upscaler_1_0_params p_{};
};

TEST_F(PalUpscaler10, Ratios)
{
    struct Case
    {
        ka_isp_vyr_resolution_info r;
        int32_t scale;
    };
    for (const Case &c :
         {Case{{1000, 600, {20, 30, 20, 30}, 1920, 1080, {}}, 32768},
          Case{{1920, 1080, {0, 0, 0, 0}, 1920, 1080, {}}, 65536},
          Case{{3840, 2160, {0, 0, 0, 0}, 1920, 1080, {}}, 65536}, Case{{192, 108, {0, 0, 0, 0}, 1920, 1080, {}}, 8192},
          Case{{100, 100, {0, 0, 0, 0}, 1920, 1080, {}}, 8192}})
    {
        ASSERT_EQ(Run(c.r), 0);
        EXPECT_EQ(p_.scale_factor, c.scale) << c.r.input_width;
        EXPECT_EQ(p_.config_valid, 1);
    }
    ASSERT_EQ(Run({1000, 600, {20, 30, 20, 30}, 1920, 1080, {}}), 0);
    EXPECT_EQ(p_.cropped_width, 960);
    EXPECT_EQ(p_.cropped_height, 540);
    EXPECT_EQ(p_.src_width, 960);
    EXPECT_EQ(p_.src_height, 540);
    EXPECT_EQ(p_.crop_left, 20);
    EXPECT_EQ(p_.crop_top, 30);
    EXPECT_EQ(p_.input_width, 1000);
    EXPECT_EQ(p_.output_height, 1080);
}

TEST_F(PalUpscaler10, LinearAndCubicTables)
{
    const ka_isp_vyr_resolution_info r = {960, 540, {0, 0, 0, 0}, 1920, 1080, {}};
    input_.kernel_width = 1;
    ASSERT_EQ(Run(r), 0);
    for (int k = 0; k < 64; ++k)
    {
        ASSERT_EQ(p_.phase_lut_1[k], 1024 - 16 * k) << k;
    }
    for (int k = 64; k < 129; ++k)
    {
        ASSERT_EQ(p_.phase_lut_1[k], 0) << k;
    }
    for (int k = 0; k < 128; ++k)
    {
        ASSERT_EQ(p_.phase_lut_2[k], 1024 - 8 * k) << k;
    }
    EXPECT_EQ(p_.phase_lut_2[128], 0);
    input_.kernel_width = 2;
    ASSERT_EQ(Run(r), 0);
    for (int k = 0; k < 128; ++k)
    {
        ASSERT_EQ(p_.phase_lut_1[k], 512 - 4 * k) << k;
    }
    input_.kernel_type = 1;
    input_.kernel_width = 50;
    ASSERT_EQ(Run(r), 0);
    const int32_t expected[9][2] = {{0, 1024}, {16, 840}, {32, 448}, {48, 88}, {64, 0},
                                    {80, 72},  {96, 64},  {112, 24}, {127, 0}};
    for (const auto &e : expected)
    {
        EXPECT_EQ(p_.phase_lut_1[e[0]], e[1]) << e[0];
        EXPECT_EQ(p_.phase_lut_2[e[0]], e[1]) << e[0];
    }
}

TEST_F(PalUpscaler10, DefaultsDisabledAndRefusedSizes)
{
    run_.enable = 0;
    ASSERT_EQ(Run({960, 540, {0, 0, 0, 0}, 1920, 1080, {}}), 0);
    EXPECT_EQ(p_.config_valid, 1);
    EXPECT_EQ(p_.scale_factor, 32768);
    ExpectDefaultFilter();
    run_.enable = 1;
    // Sizes whose ratio cannot be taken: defaults, config_valid 0, the size words untouched.
    for (const ka_isp_vyr_resolution_info r : {ka_isp_vyr_resolution_info{960, 540, {0, 0, 0, 0}, 0, 1080, {}},
                                               ka_isp_vyr_resolution_info{960, 540, {0, 0, 0, 0}, 1920, 0, {}},
                                               ka_isp_vyr_resolution_info{32768, 540, {0, 0, 0, 0}, 1920, 1080, {}},
                                               ka_isp_vyr_resolution_info{960, 32768, {0, 0, 0, 0}, 1920, 1080, {}},
                                               ka_isp_vyr_resolution_info{960, 540, {500, 0, 500, 0}, 1920, 1080, {}}})
    {
        ASSERT_EQ(Run(r), 0);
        EXPECT_EQ(p_.config_valid, 0) << r.input_width << "x" << r.input_height << "->" << r.output_width;
        EXPECT_EQ(p_.scale_factor, 65536);
        EXPECT_EQ(p_.output_width, static_cast<int32_t>(0xEEEEEEEE));
        ExpectDefaultFilter();
    }
    // 32,767 is still taken.
    ASSERT_EQ(Run({32767, 540, {0, 0, 0, 0}, 32767, 1080, {}}), 0);
    EXPECT_EQ(p_.config_valid, 1);
    run_.resolution_info = nullptr;
    std::memset(&p_, 0xEE, sizeof p_);
    EXPECT_EQ(ka_pal_compute_upscaler_1_0(&run_, &input_, &p_), 0);
    EXPECT_EQ(p_.config_valid, 0);
    EXPECT_EQ(ka_pal_compute_upscaler_1_0(nullptr, &input_, &p_), 0);
    EXPECT_EQ(ka_pal_compute_upscaler_1_0(&run_, &input_, nullptr), -1);
}

TEST(PalScalerFilterTable, TentWidthsCountsAndForms)
{
    namespace bu = ka_pal_block_utils;
    int32_t t[129];
    // Width 3 over 4: 96 entries; accumulated from 341.33, or from the whole 341 entry by entry.
    ASSERT_TRUE(bu::scaler_filter_table({0, 3, 3, 4, 0, 1024, false}, t, 129));
    EXPECT_EQ(t[0], 341);
    EXPECT_EQ(t[1], 338); // 341.33 - 3.56
    EXPECT_EQ(t[95], 4);
    EXPECT_EQ(t[96], 0);
    ASSERT_TRUE(bu::scaler_filter_table({0, 3, 3, 4, 0, 1023, true}, t, 129));
    EXPECT_EQ(t[1], 337); // 341 x (1 - 1 / 96)
    // The limit: one tap over two starts at 1024, held to 1023 where the table's limit is 1023.
    ASSERT_TRUE(bu::scaler_filter_table({0, 1, 1, 2, 0, 1024, false}, t, 129));
    EXPECT_EQ(t[0], 1024);
    ASSERT_TRUE(bu::scaler_filter_table({0, 1, 1, 2, 0, 1023, true}, t, 129));
    EXPECT_EQ(t[0], 1023);
    // No divisor: all zero; a cubic count past the table is cut to it.
    ASSERT_TRUE(bu::scaler_filter_table({0, 3, 3, 0, 0, 1024, false}, t, 129));
    EXPECT_EQ(t[0], 0);
    ASSERT_TRUE(bu::scaler_filter_table({1, 50, 0, 0, 500, 1024, false}, t, 129));
    EXPECT_EQ(t[0], 1024);
    EXPECT_EQ(t[128], 0);
    // A single tap; another kernel type leaves the table.
    ASSERT_TRUE(bu::scaler_filter_table({2, 0, 1, 2, 0, 1023, true}, t, 129));
    EXPECT_EQ(t[0], 1023);
    EXPECT_EQ(t[1], 0);
    t[0] = 77;
    EXPECT_FALSE(bu::scaler_filter_table({4, 0, 1, 2, 0, 1023, true}, t, 129));
    EXPECT_EQ(t[0], 77);
}

TEST(PalYuvFixedKernels, ScYlpfAndSpaSisA)
{
    uint32_t w[10];
    ka_isp_vyr_run_kernels run{};
    const uint32_t rest[9] = {0, 1, 1, 0, 0, 1, 1, 0, 2};
    EXPECT_EQ(ka_pal_compute_sc_ylpf(nullptr, w), 0);
    EXPECT_EQ(w[0], 0u);
    EXPECT_EQ(std::memcmp(w + 1, rest, sizeof rest), 0);
    run.enable = 0;
    EXPECT_EQ(ka_pal_compute_sc_ylpf(&run, w), 0);
    EXPECT_EQ(w[0], 1u);
    EXPECT_EQ(std::memcmp(w + 1, rest, sizeof rest), 0);
    run.enable = 1;
    EXPECT_EQ(ka_pal_compute_sc_ylpf(&run, w), 0);
    EXPECT_EQ(w[0], 0u);
    EXPECT_EQ(ka_pal_compute_sc_ylpf(&run, nullptr), -1);

    uint32_t s[8];
    std::fill(std::begin(s), std::end(s), 0xEEEEEEEEu);
    EXPECT_EQ(ka_pal_compute_spa_sis_a(nullptr, s), 0);
    const uint32_t words[7] = {16, 14, 14, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(s, words, sizeof words), 0);
    EXPECT_EQ(s[7], 0xEEEEEEEEu);
    EXPECT_EQ(ka_pal_compute_spa_sis_a(nullptr, nullptr), -1);
}

} // namespace
