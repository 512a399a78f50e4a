/*
 * Runs the two aestatistics_2 kernels through one fixture and checks the grid geometry, the
 * per-cell weights, the channel tables and the logged errors. A test edits the frame size, colour
 * filter or enable flag held by the fixture, then calls a helper that picks the kernel and fills
 * the shared output record. The record keeps its content between runs, so a test refills it with
 * 0xA5 where it must tell fresh words from old ones. Captured log lines also pile up and are
 * cleared before the next exact comparison.
 */
#include "pal_context_fixture.h"
#include "pal_log_capture.h"

#include "graph/gqmz_rundesc.h"
#include "pal/ka_pal_kernels.h"
#include "pal/ka_pal_payload_images.h"
#include "pal/ka_pal_run_info.h"
#include "pal/kernels/ka_pal_aestatistics_2.h"
#include "ulo/cmc/ka_cmc_records.h"

#include <cstring>
#include <vector>

namespace
{

// Builds its inputs from plain members and needs no shared context. rk_ points at history_, so a
// test changes the frame just by editing history_. out_ has no initialiser and gets its first
// content from Reset().
class AeStatisticsTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        history_.output_width = 1920;
        history_.output_height = 1080;
        rk_.enable = 1;
        rk_.resolution_history = &history_;
        cfa_.color_order = 0;
        std::memset(cfa_.pattern, 1, sizeof(cfa_.pattern));
        Reset();
    }
    void Reset()
    {
        // A word the kernel leaves alone reads back as 0xA5A5A5A5, which the weight and error
        // tests look for.
        std::memset(&out_, 0xA5, sizeof(out_));
    }
    // One flag selects both the uuid and the entry point, so the two cannot disagree. A null grid
    // means no weights, and with_cfa = false passes a null colour filter.
    int32_t Run(bool class_kernel, ka_pal_ae_weight_grid *grid = nullptr, bool with_cfa = true)
    {
        rk_.kernel_uuid = class_kernel ? 55073 : 26055;
        auto entry = class_kernel ? &ka_pal_compute_aestatistics_2_1 : &ka_pal_compute_aestatistics_2_0;
        return entry(&rk_, grid, with_cfa ? &cfa_ : nullptr, &out_);
    }
    // Draws the named image over a copy of out_ and compares the two. Bytes the image does not
    // write are equal by construction, so a match speaks only for the bytes it does write. An
    // unknown form counts as a mismatch.
    bool SameAs(const char *form) const
    {
        const ka_pal_payload_image *image = ka_pal_find_payload_image("aestatistics_2_1", form);
        if (image == nullptr)
        {
            return false;
        }
        ka_pal_aestatistics_2_params rendered;
        std::memcpy(&rendered, &out_, sizeof(rendered)); // the bytes an image leaves alone stay
        ka_pal_write_image(image->image, &rendered);
        return image->image->size == sizeof(out_) && std::memcmp(&rendered, &out_, sizeof(out_)) == 0;
    }

    ka_isp_vyr_resolution_info history_{};
    ka_isp_vyr_run_kernels rk_{};
    ka_cmc_color_filter_record cfa_{};
    ka_pal_aestatistics_2_params out_;
};

TEST_F(AeStatisticsTest, GridAtFullHd)
{
    for (bool class_kernel : {false, true})
    {
        SCOPED_TRACE(class_kernel);
        Reset();
        ASSERT_EQ(Run(class_kernel), 0);
        // Block sizes are powers of two: 30 cells of 2^4 columns cover 0 to 479, and 16 cells of
        // 2^6 rows cover 1024 of 1080 rows. The 56 rows left over are split evenly, which gives 28
        // to 1051.
        EXPECT_EQ(out_.grid_width, 30u);
        EXPECT_EQ(out_.grid_height, 16u);
        EXPECT_EQ(out_.block_width, 4u);
        EXPECT_EQ(out_.block_height, 6u);
        EXPECT_EQ(out_.x_start, 0u);
        EXPECT_EQ(out_.x_end, 479u);
        EXPECT_EQ(out_.y_start, 28u);
        EXPECT_EQ(out_.y_end, 1051u);
        EXPECT_EQ(out_.sensor_mode, 1u);
        EXPECT_EQ(out_.enable, 1u);
        EXPECT_EQ(out_.enable_copy, 1u);
        EXPECT_EQ(out_.channel_map[4], 1u);
        EXPECT_EQ(out_.channel_values[7], 7u);
        // This is cell 7 + 95 * 8 = 767, so the default weights run past the 480 cells of the
        // grid.
        EXPECT_EQ(out_.weights[7][95], 1u); // no weight grid: weights of 1
    }
}

TEST_F(AeStatisticsTest, MissingInputsAndDisabledKernels)
{
    LogCapture log;
    // Without a colour filter aestatistics_2_0 fails and logs, while aestatistics_2_1 below
    // returns 0 with its default image.
    EXPECT_EQ(Run(false, nullptr, false), -1);
    EXPECT_EQ(out_.enable, 0u);
    EXPECT_EQ(g_lines, std::vector<std::string>{
                           "REZIR: ERROR: ka_pal_compute_aestatistics_2_0: ERROR, Inputs are not available!"});
    g_lines.clear();
    EXPECT_EQ(ka_pal_compute_aestatistics_2_0(&rk_, nullptr, &cfa_, nullptr), -1);
    EXPECT_EQ(g_lines, std::vector<std::string>{
                           "REZIR: ERROR: ka_pal_compute_aestatistics_2_0: ERROR, output ptr is not valid!"});

    EXPECT_EQ(Run(true, nullptr, false), 0);
    EXPECT_TRUE(SameAs("default"));
    EXPECT_EQ(out_.x_end, 127u);
    rk_.enable = 0;
    EXPECT_EQ(Run(true), 0);
    EXPECT_TRUE(SameAs("disabled"));
    rk_.enable = 1;
    rk_.resolution_history = nullptr;
    EXPECT_EQ(Run(true), 0);
    EXPECT_TRUE(SameAs("disabled"));
    rk_.resolution_history = &history_;

    // aestatistics_2_0 computes a disabled kernel's record anyway.
    rk_.enable = 0;
    Reset();
    EXPECT_EQ(Run(false), 0);
    EXPECT_EQ(out_.enable, 0u);
    // The refill above proves that this full HD value comes from the disabled run itself.
    EXPECT_EQ(out_.x_end, 479u);
}

TEST_F(AeStatisticsTest, WeightGrids)
{
    // Every weight of the tall grid is 9, so the expected result does not depend on which input
    // cells the resize samples.
    std::vector<uint8_t> tall(8 * 40, 9), square(16 * 16);
    for (size_t i = 0; i < square.size(); ++i)
    {
        square[i] = static_cast<uint8_t>(i % 2 == 0 ? 3 : 20);
    }
    ka_pal_ae_weight_grid g_tall{8, 40, tall.data()}, g_square{16, 16, square.data()};

    // 8 x 40: aestatistics_2_0 resizes it, aestatistics_2_1 keeps weights of 1.
    ASSERT_EQ(Run(false, &g_tall), 0);
    EXPECT_EQ(out_.weights[0][0], 9u);
    // Cell i is stored at weights[i % 8][i / 8], so this is cell 7 + 59 * 8 = 479, the last of 30
    // x 16.
    EXPECT_EQ(out_.weights[7][59], 9u);
    EXPECT_EQ(out_.weights[0][60], 0xA5A5A5A5u); // beyond the 480 cells
    Reset();
    ASSERT_EQ(Run(true, &g_tall), 0);
    EXPECT_EQ(out_.weights[0][0], 1u);

    // 16 x 16 resized onto 30 x 16 by both; weights above 15 are written as 15.
    for (bool class_kernel : {false, true})
    {
        Reset();
        ASSERT_EQ(Run(class_kernel, &g_square), 0);
        EXPECT_EQ(out_.weights[0][0], 3u);
        EXPECT_EQ(out_.weights[7][59], 15u); // the last cell samples the last input weight, 20
        for (uint32_t i = 0; i < 480; ++i)
        {
            ASSERT_LE(out_.weights[i % 8][i / 8], 15u) << i;
        }
    }
    // The grid the kernel chose is already the input's size: the weights are taken as they are.
    std::vector<uint8_t> exact(30 * 16, 12);
    // Cell 9 lands at weights[1][1] and is limited to 15. Its neighbour, cell 10, lands at
    // weights[2][1] and keeps 12.
    exact[9] = 99;
    ka_pal_ae_weight_grid g_exact{30, 16, exact.data()};
    Reset();
    ASSERT_EQ(Run(true, &g_exact), 0);
    EXPECT_EQ(out_.weights[1][1], 15u);
    EXPECT_EQ(out_.weights[2][1], 12u);
}

TEST_F(AeStatisticsTest, GridThatDoesNotFitTheFrame)
{
    // The smallest grid seen here, 16 cells of 2^3 columns, spans 128 columns and cannot fit a
    // halved width of 32.
    history_.output_width = 64;
    history_.output_height = 64;
    LogCapture log;
    EXPECT_EQ(Run(false), -1);
    ASSERT_EQ(g_lines.size(), 4u);
    // -1515870811 is 0xA5A5A5A5 read as a signed number: the horizontal check fails before the
    // vertical range is written, so the message prints the fill.
    EXPECT_EQ(g_lines[2], "REZIR: ERROR: ka_pal_compute_aestatistics_2_0: ERROR in x_start=0, x_end=127, "
                          "y_start=-1515870811, y_end=-1515870811 parameters");
    EXPECT_EQ(g_lines[3], "REZIR: ERROR: ka_pal_compute_aestatistics_2_0: ERROR (sensor_mode=1, "
                          "input_frame_width=32, width_halved=1, grid_width=16, block_width=3, grid_height=16, "
                          "block_height=3)");
    g_lines.clear();
    Reset();
    EXPECT_EQ(Run(true), -1);
    // The horizontal range stays in the record although the call failed.
    EXPECT_EQ(out_.x_end, 127u);
    EXPECT_EQ(out_.x_start, 0u);
    ASSERT_EQ(g_lines.size(), 4u);
    EXPECT_EQ(g_lines[3], "REZIR: ERROR: pal::PalKernel_aestatistics_2_1::ka_pac_compute_aestatistics_2_1_stream_"
                          "constant: ERROR (sensor_mode=1, input_frame_width=32, width_halved=1)");
}

TEST_F(AeStatisticsTest, QuadPatternChannels)
{
    // The colour order and one pattern entry change together. sensor_mode goes from 1 to 2 and the
    // channel tables take another layout.
    cfa_.color_order = 129;
    cfa_.pattern[0] = 0;
    ASSERT_EQ(Run(true), 0);
    EXPECT_EQ(out_.sensor_mode, 2u);
    EXPECT_EQ(out_.channel_values[3], 7u);
    EXPECT_EQ(out_.channel_values[4], 0u);
    EXPECT_EQ(out_.channel_map[8], 4u);
}

} // namespace
