#include "pal_context_fixture.h"
#include "pal_log_capture.h"

#include "graph/gqmz_rundesc.h"
#include "pal/ka_pal_kernels.h"
#include "pal/kernels/ka_pal_awbstatistics_2_0.h"
#include "ulo/cmc/ka_cmc_records.h"

#include <cstring>
#include <vector>

namespace
{

class AwbStatisticsTest : public PalContextTest
{
  protected:
    void SetUp() override
    {
        PalContextTest::SetUp();
        history_.output_width = 1920;
        history_.output_height = 1080;
        rk_.kernel_uuid = 33260;
        rk_.enable = 1;
        rk_.resolution_history = &history_;
        std::memset(cfa_.pattern, 1, sizeof(cfa_.pattern));
        std::memset(&out_, 0xA5, sizeof(out_));
    }
    int32_t Run(const ka_pal_awb_grid_input *grid = nullptr, bool with_cfa = true)
    {
        return ka_pal_compute_awbstatistics_2_0(&rk_, with_cfa ? &cfa_ : nullptr, grid, &out_);
    }

    ka_isp_vyr_resolution_info history_{};
    ka_isp_vyr_run_kernels rk_{};
    ka_cmc_color_filter_record cfa_{};
    ka_pal_awbstatistics_2_0_params out_;
};

TEST_F(AwbStatisticsTest, GridAtFullHd)
{
    ASSERT_EQ(Run(&context_->awb_grid), 0);
    EXPECT_EQ(out_.grid_width, 60u);
    EXPECT_EQ(out_.block_width, 5u);
    EXPECT_EQ(out_.grid_height, 67u);
    EXPECT_EQ(out_.block_height, 4u);
    EXPECT_EQ(out_.x_start, 0u);
    EXPECT_EQ(out_.x_end, 1919u);
    EXPECT_EQ(out_.y_start, 4u);
    EXPECT_EQ(out_.y_end, 1075u);
    EXPECT_EQ(out_.enable, 1u);
    EXPECT_EQ(out_.always_one, 1u);
    EXPECT_EQ(out_.grid_height_per_slice, 1u);
    EXPECT_EQ(out_.sensor_mode, 1u);
    EXPECT_EQ(std::vector<uint32_t>(out_.channel_shifts, out_.channel_shifts + 8), std::vector<uint32_t>(8, 6));
    EXPECT_EQ(out_.global_shift, 1u);
    EXPECT_EQ(out_.channel_thresholds[7], 32000u);
    EXPECT_EQ(out_.awb_pattern_flag, 0u);
    EXPECT_EQ(out_.color_ids[0], out_.color_ids[2]); // the 2x2 order repeated
    // Without the grid-size input the limits are 96 x 72, the same here.
    ASSERT_EQ(Run(nullptr), 0);
    EXPECT_EQ(out_.grid_width, 60u);

    // Limits outside 16 .. 96 and 16 .. 72 are clamped: 200 x 10 acts as 96 x 16.
    context_->awb_grid.max_grid_width = 200;
    context_->awb_grid.max_grid_height = 10;
    ASSERT_EQ(Run(&context_->awb_grid), 0);
    EXPECT_EQ(out_.grid_width, 60u);
    EXPECT_EQ(out_.grid_height, 16u);
    EXPECT_EQ(out_.block_height, 6u);
}

TEST_F(AwbStatisticsTest, Failures)
{
    LogCapture log;
    history_.output_width = 128;
    history_.output_height = 96;
    EXPECT_EQ(Run(), -1);
    EXPECT_EQ(out_.enable, 0u);
    EXPECT_EQ(g_lines, std::vector<std::string>{"REZIR: ERROR: pal::awb_statistics_calc_grid_parameters: AWB ERROR: "
                                                "y_end > input_frame_height! 111 > 96"});
    history_.output_width = 1920;
    history_.output_height = 1080;
    g_lines.clear();
    rk_.enable = 0;
    EXPECT_EQ(Run(), -1);
    EXPECT_EQ(g_lines, std::vector<std::string>{"REZIR: ERROR: pal::awb_statistics_calc_grid_parameters: AWB ERROR: "
                                                "Error in arguments or AWB is disabled"});
    g_lines.clear();
    rk_.enable = 1;
    rk_.resolution_history = nullptr;
    EXPECT_EQ(Run(), -1);
    EXPECT_EQ(g_lines, std::vector<std::string>{
                           "REZIR: ERROR: ka_pal_compute_awbstatistics_2_0: ERROR, Inputs are not available!"});

    // A channel three times in the identifiers: the shifts fail without a message of their own.
    rk_.resolution_history = &history_;
    g_lines.clear();
    cfa_.pattern[0] = cfa_.pattern[2] = cfa_.pattern[8] = 0;
    EXPECT_EQ(Run(), -1);
    EXPECT_EQ(out_.sensor_mode, 2u);
    EXPECT_EQ(out_.enable, 0u);
    EXPECT_TRUE(g_lines.empty());
}

TEST_F(AwbStatisticsTest, ColourOrderResetTouchesOnlyTheKernelsCopy)
{
    ASSERT_EQ(Run(), 0);
    std::vector<uint32_t> plain(out_.color_ids, out_.color_ids + 16);

    cfa_.color_order = 129;
    cfa_.pattern[5] = 0;
    const ka_cmc_color_filter_record before = cfa_;
    history_.input_crop.left = 3;
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(std::vector<uint32_t>(out_.color_ids, out_.color_ids + 16), plain); // not rotated by the crop
    EXPECT_EQ(out_.sensor_mode, 1u);                                              // the reset copy is a plain 2x2 order
    EXPECT_EQ(out_.awb_pattern_flag, 0u);
    EXPECT_EQ(std::memcmp(&before, &cfa_, sizeof(cfa_)), 0);

    // A 4x4 order keeps its crop: the identifiers turn with it.
    cfa_.color_order = 0;
    std::memset(cfa_.pattern, 1, sizeof(cfa_.pattern));
    cfa_.pattern[0] = 0; // mixed: the order is not reset
    history_.input_crop.left = 1;
    ASSERT_EQ(Run(), -1); // one channel once and its twin three times
    cfa_.pattern[2] = cfa_.pattern[8] = cfa_.pattern[10] = 0;
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(out_.color_ids[0], plain[1]);
    EXPECT_EQ(out_.color_ids[3], plain[0] + 4); // pixel (0, 0) of the sensor, marked 0, now in column 3
}

} // namespace
