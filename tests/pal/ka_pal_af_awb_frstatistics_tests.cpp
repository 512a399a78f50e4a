/*
 * Checks the af_awb_frstatistics_2_0 kernel: its centred grid, the blending weight, the frame
 * width classes, the fixed configuration words and the error paths. The fixture supplies a full HD
 * frame and an enabled kernel, and tests change these members between runs. The output record is
 * filled with 0xA5 once per test, not once per run, so later runs write over earlier results.
 */
#include "pal_context_fixture.h"
#include "pal_log_capture.h"

#include "graph/gqmz_rundesc.h"
#include "pal/ka_pal_kernels.h"
#include "pal/ka_pal_payload_images.h"
#include "pal/kernels/ka_pal_af_awb_frstatistics_2_0.h"

#include <cstring>
#include <vector>

namespace
{

class AfAwbFrTest : public PalContextTest
{
  protected:
    void SetUp() override
    {
        PalContextTest::SetUp();
        history_.output_width = 1920;
        history_.output_height = 1080;
        rk_.kernel_uuid = 13395;
        rk_.enable = 1;
        rk_.resolution_history = &history_;
        std::memset(&out_, 0xA5, sizeof(out_));
    }
    // Only the blending input varies by argument. The frame size and the enable flag are taken
    // from history_ and rk_, so set them before the call.
    int32_t Run(const ka_pal_af_y_blending_input *blending)
    {
        return ka_pal_compute_af_awb_frstatistics_2_0(&rk_, blending, &out_);
    }

    ka_isp_vyr_resolution_info history_{};
    ka_isp_vyr_run_kernels rk_{};
    ka_pal_af_awb_frstatistics_2_0_params out_;
};

TEST_F(AfAwbFrTest, GridAndFixedConfigurationAtFullHd)
{
    context_->af_y_blending.af_y_blending_weight = 128;
    ASSERT_EQ(Run(&context_->af_y_blending), 0);
    // 27 cells of 2^6 columns span 1728, and half of the remaining 192 gives 96 to 1823. 16 cells
    // of 2^6 rows span 1024, and half of the remaining 56 gives 28 to 1051.
    EXPECT_EQ(out_.grid_width, 27u);
    EXPECT_EQ(out_.grid_height, 16u);
    EXPECT_EQ(out_.block_width, 6u);
    EXPECT_EQ(out_.block_height, 6u);
    EXPECT_EQ(out_.grid_height_per_slice, 1u);
    EXPECT_EQ(out_.x_start, 96u);
    EXPECT_EQ(out_.x_end, 1823u);
    EXPECT_EQ(out_.y_start, 28u);
    EXPECT_EQ(out_.y_end, 1051u);
    EXPECT_EQ(out_.frame_width_class, 0u);
    EXPECT_EQ(out_.sensor_mode, 1u);
    EXPECT_EQ(std::vector<uint32_t>(out_.shifts, out_.shifts + 7), (std::vector<uint32_t>{7, 7, 4, 4, 7, 7, 7}));
    // The single input weight is repeated in all four words.
    EXPECT_EQ(std::vector<uint32_t>(out_.y_blending, out_.y_blending + 4), std::vector<uint32_t>(4, 128));
    EXPECT_EQ(out_.unused, 0xA5A5A5A5u);

    // The fixed words match the image.
    const ka_pal_payload_image *image = ka_pal_find_payload_image("af_awb_frstatistics_2_0", "fixed");
    ASSERT_NE(image, nullptr);
    ka_pal_af_awb_frstatistics_2_0_params fixed;
    ka_pal_write_image(image->image, &fixed);
    // Compares 348 bytes from values_8 onwards, so the computed fields ahead of it stay out. fixed
    // is not filled beforehand, so the image has to write every byte compared here.
    EXPECT_EQ(std::memcmp(out_.values_8, fixed.values_8, 420 - 72), 0);
    EXPECT_EQ(out_.defaults[0], 33u);
    EXPECT_EQ(out_.fives_b[3], 5u);
    EXPECT_EQ(out_.color_masks[2], 20560u);
    EXPECT_EQ(out_.filters[3].threshold, 510u);
    EXPECT_EQ(out_.filters[6].coefficients[5], 254u);
    EXPECT_EQ(out_.normalisation[6], 9u);
}

TEST_F(AfAwbFrTest, BlendingWeightsWidthClassesAndEnable)
{
    context_->af_y_blending.af_y_blending_weight = 0;
    ASSERT_EQ(Run(&context_->af_y_blending), 0);
    EXPECT_EQ(out_.y_blending[0], 0u);
    // A null blending input is accepted and acts as weight 0.
    ASSERT_EQ(Run(nullptr), 0);
    EXPECT_EQ(out_.y_blending[3], 0u);
    // 3264 still belongs to class 0 and one more column moves to class 1. Only the first element
    // names std::pair, because the list takes its type from it.
    for (auto [width, expected] : {std::pair{3264, 0u}, {3265, 1u}, {4617, 2u}})
    {
        history_.output_width = width;
        ASSERT_EQ(Run(nullptr), 0);
        EXPECT_EQ(out_.frame_width_class, expected) << width;
    }
    // A disabled kernel is no error: the call returns 0 with both enable words cleared, and the
    // record still holds its filter settings.
    rk_.enable = 0;
    ASSERT_EQ(Run(nullptr), 0);
    EXPECT_EQ(out_.enable, 0u);
    EXPECT_EQ(out_.enable_copy, 0u);
    EXPECT_EQ(out_.filters[0].threshold, 1023u);
}

TEST_F(AfAwbFrTest, Failures)
{
    LogCapture log;
    history_.output_width = 320;
    history_.output_height = 240;
    EXPECT_EQ(Run(nullptr), -1);
    EXPECT_EQ(out_.grid_width, 16u);
    // Column 351 lies beyond 319, the last column of this frame, which makes the call fail. The
    // grid and range already computed stay in the record.
    EXPECT_EQ(out_.x_end, 351u);
    ASSERT_EQ(g_lines.size(), 3u);
    EXPECT_EQ(g_lines[2], "REZIR: ERROR: ka_pal_compute_af_awb_frstatistics_2_0: ERROR in either "
                          "grid_height_per_slice, x_start, x_end, y_start or y_end parameters");
    g_lines.clear();
    // Unlike the bad grid above, a missing resolution history clears enable and logs a single
    // line.
    rk_.resolution_history = nullptr;
    EXPECT_EQ(Run(nullptr), -1);
    EXPECT_EQ(out_.enable, 0u);
    EXPECT_EQ(g_lines, std::vector<std::string>{
                           "REZIR: ERROR: ka_pal_compute_af_awb_frstatistics_2_0: ERROR, kernels are not available!"});
    g_lines.clear();
    EXPECT_EQ(ka_pal_compute_af_awb_frstatistics_2_0(&rk_, nullptr, nullptr), -1);
    EXPECT_EQ(g_lines, std::vector<std::string>{
                           "REZIR: ERROR: ka_pal_compute_af_awb_frstatistics_2_0: ERROR, output ptr is not valid!"});
}

} // namespace
