// The motion-search merge kernel mrc_1_0: search ranges, bias tables, the motion ramp, the radial table on the
// crop centre and the scene-change attenuation.
#include "graph/gqmz_rundesc.h"
#include "pal/fixed/ka_pal_output_setters.h"
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_kernels.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

// Word indices of the record.
constexpr int out_bpp_word = 1, search_word = 2, bias_word = 10, motion_word = 82, rad_shift_word = 85,
              center_y_word = 86, center_x_word = 87, radial_word = 88, confidence_word = 549, input_bpp_word = 554;

class Mrc : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ka_pal_set_input_defaults(4714, &tuning_);
        ka_pal_set_input_defaults(14564, &scd_);
        run_.kernel_uuid = 57534;
        run_.enable = 1;
        res_.input_width = 1920;
        res_.input_height = 1080;
        res_.output_width = 1920;
        res_.output_height = 1080;
        run_.resolution_history = &res_;
        w_.assign(556, 0x5A5A5A5A);
    }
    int32_t run(const void *scene = nullptr)
    {
        return ka_pal_compute_mrc_1_0(&run_, nullptr, &tuning_, nullptr, &scd_, const_cast<void *>(scene), w_.data());
    }
    std::vector<int32_t> words(int from, int n) const
    {
        return {w_.begin() + from, w_.begin() + from + n};
    }
    ka_pal_mrc_1_0_input tuning_{};
    ka_pal_mrc_scd_input scd_{};
    ka_isp_vyr_run_kernels run_{};
    ka_isp_vyr_resolution_info res_{};
    std::vector<int32_t> w_;
};

TEST_F(Mrc, NullOutputAndMissingTuning)
{
    EXPECT_EQ(ka_pal_compute_mrc_1_0(&run_, nullptr, &tuning_, nullptr, &scd_, nullptr, nullptr), -1);
    std::vector<int32_t> expected(556, 0);
    ka_pal_set_output_defaults_mrc_1_0(expected.data());
    ASSERT_EQ(ka_pal_compute_mrc_1_0(&run_, nullptr, nullptr, nullptr, &scd_, nullptr, w_.data()), 0);
    EXPECT_EQ(w_, expected);
}

TEST_F(Mrc, SearchRanges)
{
    struct Case
    {
        int32_t y, x;
        std::vector<int32_t> words; // y half, x half, y even, x even
    };
    const Case cases[] = {
        {10, 16, {5, 8, 1, 1}}, {11, 17, {5, 8, 0, 0}}, {0, 0, {0, 0, 1, 1}},
        {12, 18, {5, 8, 1, 1}}, {-2, -1, {0, 0, 1, 0}},
    };
    for (const Case &c : cases)
    {
        tuning_.search_range_y = c.y;
        tuning_.search_range_x = c.x;
        ASSERT_EQ(run(), 0);
        EXPECT_EQ(words(search_word, 4), c.words) << c.y << " " << c.x;
    }
}

TEST_F(Mrc, BiasTables)
{
    struct Case
    {
        int32_t bias;
        std::vector<int32_t> table;
    };
    const std::vector<int32_t> zeros(18, 0);
    const Case cases[] = {
        {0, zeros},
        {-1, zeros}, // no square root of a negative bias
        {64, {128, 128, 128, 128, 128, 126, 114, 94, 69, 58, 58, 58, 58, 47, 28, 16, 8, 0}},
        {255, {255, 255, 255, 255, 255, 252, 228, 187, 138, 115, 115, 115, 115, 93, 56, 31, 15, 0}},
        {1, {16, 16, 16, 16, 16, 16, 14, 12, 9, 7, 7, 7, 7, 6, 4, 2, 1, 0}},
    };
    for (const Case &c : cases)
    {
        tuning_.center_motion_bias = c.bias;
        tuning_.full_res_neighbor_bias = c.bias;
        ASSERT_EQ(run(), 0);
        EXPECT_EQ(words(bias_word, 18), c.table) << c.bias;
        EXPECT_EQ(words(bias_word + 54, 18), c.table) << c.bias;
    }
}

TEST_F(Mrc, MotionRamp)
{
    struct Case
    {
        int32_t low, hi, platau, slope;
    };
    const Case cases[] = {
        {40, 120, 85, 547}, {40, 40, 85, 0}, {0, 1, 0, 65535}, {0, 1, 1, 65280}, {100, 50, 85, 0},
    };
    for (const Case &c : cases)
    {
        tuning_.motion_magnitude_low = c.low;
        tuning_.motion_magnitude_hi = c.hi;
        tuning_.motion_magnitude_platau = c.platau;
        ASSERT_EQ(run(), 0);
        EXPECT_EQ(words(motion_word, 3), (std::vector<int32_t>{c.low, c.slope, c.platau})) << c.low << " " << c.hi;
    }
}

TEST_F(Mrc, RadialTable)
{
    tuning_.radial_gain = 32767;
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(w_[rad_shift_word], 5);
    EXPECT_EQ(w_[center_y_word], 540);
    EXPECT_EQ(w_[center_x_word], 960);
    EXPECT_EQ(words(radial_word, 4), (std::vector<int32_t>{0, 80, 161, 242}));

    // A crop moves the centre onto the output scale.
    res_.input_crop.left = 320;
    res_.input_width = 2240;
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(w_[center_x_word], 800);

    // A half-diagonal above 16 x sqrt(128 x 2049): the table uses shift 11, the record stores 10.
    res_ = {};
    res_.input_width = res_.input_height = res_.output_width = res_.output_height = 16384;
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(w_[rad_shift_word], 10);
    EXPECT_EQ(w_[center_x_word], 8191);
    EXPECT_EQ(words(radial_word, 4), (std::vector<int32_t>{0, 46, 93, 139}));

    // An empty crop: the centre takes the clamp ends, nothing undefined.
    res_.input_crop.right = 16384;
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(w_[center_x_word], 8191);

    run_.resolution_history = nullptr;
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(words(rad_shift_word, 3), (std::vector<int32_t>{6, 100, 100}));
    EXPECT_EQ(words(radial_word, 128), std::vector<int32_t>(128, 0));
}

TEST_F(Mrc, BitDepthCodes)
{
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(words(input_bpp_word, 2), (std::vector<int32_t>{2, 2}));
    run_.bpp_info.in = 10;
    run_.bpp_info.out = 8;
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(words(input_bpp_word, 2), (std::vector<int32_t>{1, 0}));
    EXPECT_EQ(w_[out_bpp_word], 0);
    ASSERT_EQ(ka_pal_compute_mrc_1_0(nullptr, nullptr, &tuning_, nullptr, &scd_, nullptr, w_.data()), 0);
    EXPECT_EQ(words(input_bpp_word, 2), (std::vector<int32_t>{2, 2}));
}

TEST_F(Mrc, SceneChangeAttenuation)
{
    struct Case
    {
        int32_t use, attenuation, threshold;
        float s0, s1;
        int32_t confidence;
    };
    const Case cases[] = {
        {0, 0, 100, 0.05f, 0.0f, 64},    // not used
        {1, 0, 100, 0.05f, 0.0f, 32},    // half the threshold, no floor
        {1, 1000, 100, 0.05f, 0.0f, 64}, // full floor
        {1, 500, 100, 0.0f, 0.0f, 32},   // the floor alone
        {1, 0, 100, 0.1f, 0.0f, 64},     // not below the threshold
        {1, 0, 100, 0.05f, 0.1f, 64},    // the second value not below it
        {1, 0, 0, 0.0f, -1.0f, 64},      // a zero threshold
        {1, 0, 1000, 1.5f, 0.0f, 64},    // outside 0..1
    };
    for (const Case &c : cases)
    {
        scd_.use_scd = c.use;
        scd_.scd_alignemnt_confidence_attenuation = c.attenuation;
        scd_.scd_alignment_confidence_threshold = c.threshold;
        const float scene[2] = {c.s0, c.s1};
        ASSERT_EQ(run(scene), 0);
        EXPECT_EQ(w_[confidence_word], c.confidence) << c.attenuation << " " << c.threshold << " " << c.s0;
    }
    scd_.use_scd = 1;
    ASSERT_EQ(run(nullptr), 0);
    EXPECT_EQ(w_[confidence_word], 64);
    tuning_.alignment_confidence_control = 300;
    scd_.use_scd = 0;
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(w_[confidence_word], 255);
}

} // namespace
