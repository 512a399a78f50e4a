/*
 * Runs the RGBS grid, RGBS statistics and white balance compute functions directly and compares
 * the parameter words they write with hand-worked values. Two fixtures fill a valid run-kernel
 * record and its inputs in SetUp, and their Run helpers pass these on, so that a test changes a
 * field or two, runs again and reads the output member. Outputs are mostly filled with 0xA5
 * beforehand, which tells words a kernel leaves alone from words it writes. Log messages are read
 * from the shared g_lines, so a LogCapture has to exist before the call whose message is checked.
 */
#include "pal_context_fixture.h"
#include "pal_log_capture.h"

#include "graph/gqmz_rundesc.h"
#include "pal/fixed/ka_pal_output_setters.h"
#include "pal/ka_pal_dispatch.h"
#include "pal/ka_pal_kernels.h"
#include "pal/ka_pal_registry.h"
#include "pal/kernels/ka_pal_awbstatistics_2_0.h"
#include "ulo/cmc/ka_cmc_records.h"

#include <cstring>
#include <vector>

namespace
{

// Copies raw memory into a vector so that EXPECT_EQ can compare a whole structure with an expected
// image, padding and reserved words included.
std::vector<uint8_t> Bytes(const void *p, size_t n)
{
    const auto *b = static_cast<const uint8_t *>(p);
    return {b, b + n};
}

// Holds one complete set of grid inputs. rk_ keeps a pointer to history_, so a test that edits the
// frame size or crop there affects the next Run without any further set-up.
class RgbsGridTest : public PalContextTest
{
  protected:
    void SetUp() override
    {
        PalContextTest::SetUp();
        history_.output_width = 1920;
        history_.output_height = 1080;
        rk_.kernel_uuid = 18844;
        rk_.enable = 1;
        rk_.resolution_history = &history_;
        // All pixels carry the same mark, which gives sensor_mode 1. Clearing some of them makes
        // the pattern mixed, as the test of the 4x4 pattern does.
        std::memset(cfa_.pattern, 1, sizeof(cfa_.pattern));
        std::memset(&out_, 0xA5, sizeof(out_));
    }
    // Each flag set to false replaces that one input with null. The run kernel and the output are
    // passed in every case.
    int32_t Run(bool with_cfa = true, bool with_grid = true, bool with_api = true)
    {
        return ka_pal_compute_rgbs_grid_1_0(&rk_, with_cfa ? &cfa_ : nullptr, with_grid ? &context_->awb_grid : nullptr,
                                            with_api ? &api_ : nullptr, &out_);
    }
    std::vector<uint32_t> Ids() const
    {
        return {out_.grid.color_ids, out_.grid.color_ids + 16};
    }

    ka_isp_vyr_resolution_info history_{};
    ka_isp_vyr_run_kernels rk_{};
    ka_cmc_color_filter_record cfa_{};
    ka_pal_system_api_rgbs_grid_1_0_t api_{1};
    // Has no initialiser because SetUp fills it with 0xA5; a word still reading 0xA5A5A5A5 after a
    // run was not written.
    ka_pal_rgbs_grid_1_0_params out_;
};

TEST_F(RgbsGridTest, GridLimitsAndLargeFrame)
{
    // The limits are clamped to 16 .. 96 and 16 .. 72; 17 stays 17.
    history_.output_width = 24576;
    // 24576 x 18432 is 96 x 72 cells of 256 pixels, so even the finest grid reaches cell exponent
    // 8. A width of 16 cells would allow 1536 pixels a cell, yet the exponent stays at 8.
    history_.output_height = 18432;
    struct
    {
        int32_t max_w, max_h;
        uint32_t grid_w, grid_h;
    } const cases[] = {{96, 72, 96, 72}, {200, 10, 96, 16}, {17, 73, 17, 72}, {16, 16, 16, 16}, {15, 71, 16, 71}};
    for (const auto &c : cases)
    {
        context_->awb_grid.max_grid_width = c.max_w;
        context_->awb_grid.max_grid_height = c.max_h;
        ASSERT_EQ(Run(), 0) << c.max_w;
        EXPECT_EQ(out_.grid.grid_width, c.grid_w) << c.max_w;
        EXPECT_EQ(out_.grid.grid_height, c.grid_h) << c.max_w;
        EXPECT_EQ(out_.grid.block_width, 8u);
        EXPECT_EQ(out_.grid.block_height, 8u);
    }
    // 96 x 72 cells of 256: the ends pass the frame checks unclamped and are written as 14-bit values.
    context_->awb_grid.max_grid_width = 96;
    context_->awb_grid.max_grid_height = 72;
    ASSERT_EQ(Run(), 0);
    // The last pixels are 96 x 256 - 1 = 24575 and 72 x 256 - 1 = 18431. Both are held to 16383;
    // keeping just their low 14 bits would give 8191 and 2047.
    EXPECT_EQ(out_.grid.x_end, 16383u);
    EXPECT_EQ(out_.grid.y_end, 16383u);
    EXPECT_EQ(out_.grid.x_start, 0u);
    EXPECT_EQ(out_.grid.enable, 1u);       // grid_config_valid
    EXPECT_EQ(out_.grid.always_one, 1u);   // stats_enable
    EXPECT_EQ(out_.grid.global_shift, 8u); // 16 - 8
    EXPECT_EQ(out_.grid.channel_shifts[0], 13u);
    EXPECT_EQ(out_.grid.channel_thresholds[3], 32000u);
    EXPECT_EQ(out_.grid.grid_height_per_slice, 2u); // width factor of 96 cells
    EXPECT_EQ(out_.pattern_class, 0u);
    EXPECT_EQ(out_.grid.awb_pattern_flag, 0u);
}

TEST_F(RgbsGridTest, FullHdStartsAtTheCorner)
{
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(out_.grid.x_start, 0u);
    EXPECT_EQ(out_.grid.y_start, 0u);
    // The end is inclusive and block_width is an exponent, so end + 1 equals cells << exponent.
    // This form of the check relies on x_start being 0.
    EXPECT_EQ(out_.grid.x_end + 1, out_.grid.grid_width << out_.grid.block_width);
    EXPECT_LE(out_.grid.x_end, 1919u);
    EXPECT_LE(out_.grid.y_end, 1079u);
    EXPECT_EQ(out_.grid.sensor_mode, 1u);
}

TEST_F(RgbsGridTest, NarrowFrameFailsOnItsEnd)
{
    LogCapture log;
    // 16 cells is the smallest grid and the exponent here is 3, so the grid needs 16 x 8 = 128
    // pixels and ends at 127, past a frame of 100.
    history_.output_width = 100;
    EXPECT_EQ(Run(), -1);
    // A failed run still writes the grid it worked out, but with enable 0, so the geometry can be
    // read back next to the error.
    EXPECT_EQ(out_.grid.enable, 0u);
    EXPECT_EQ(out_.grid.grid_width, 16u);
    EXPECT_EQ(out_.grid.block_width, 3u);
    EXPECT_EQ(out_.grid.x_end, 127u);
    // Compared before the further runs below, so that their messages cannot join the list.
    EXPECT_EQ(g_lines, std::vector<std::string>{"REZIR: ERROR: pal::awb_statistics_calc_grid_parameters: AWB "
                                                "ERROR: x_end > input_frame_width! 127 > 100"});
    // A grid that ends exactly at the frame's width passes.
    history_.output_width = 127;
    EXPECT_EQ(Run(), 0);
    history_.output_width = 126;
    EXPECT_EQ(Run(), -1);
}

// Goes through the eight orders 4 to 11 and looks at the top left 2x2 cell of the 4-wide id table,
// which is entries 0, 1, 4 and 5. Id 4 is the infrared pixel: it has to occur once, and id 3 must
// not occur.
TEST_F(RgbsGridTest, InfraredOrdersMarkTheirIrPixel)
{
    bool pat_01 = false;
    for (uint16_t code = 4; code <= 11; ++code)
    {
        LogCapture log;
        cfa_.color_order = code;
        ASSERT_EQ(Run(), 0) << code;
        const uint32_t cell[4] = {out_.grid.color_ids[0], out_.grid.color_ids[1], out_.grid.color_ids[4],
                                  out_.grid.color_ids[5]};
        EXPECT_EQ(std::count(cell, cell + 4, 4u), 1) << code;
        EXPECT_EQ(std::count(cell, cell + 4, 3u), 0) << code;
        const bool all_set = std::count(cell, cell + 4, 0u) == 0;
        // The class depends on what the infrared pixel displaced: 7 if no id 0 is left in the
        // cell, 4096 if one is.
        EXPECT_EQ(out_.pattern_class, all_set ? 7u : 4096u) << code;
        // An infrared pixel in row 0, column 1 logs an error, but the run still returns 0 and
        // writes its class.
        if (cell[1] == 4)
        {
            pat_01 = true;
            EXPECT_EQ(g_lines, std::vector<std::string>{
                                   "REZIR: ERROR: rgbs_grid_1_0: 2x2 IR found from pat_01, this should not happen."});
        }
    }
    // Guards the branch above: if no order put the infrared pixel there, the message check would
    // be skipped unnoticed.
    EXPECT_TRUE(pat_01);
    // A Bayer order has no IR pixel: no class.
    cfa_.color_order = 3;
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(out_.pattern_class, 0u);
}

TEST_F(RgbsGridTest, QuadOrdersActAsBayerWithoutCropPhase)
{
    // A crop of one pixel on both axes would move a 2x2 pattern by one row and one column. Codes
    // 128 to 131 must ignore it, so id 0 stays first.
    history_.input_crop.left = 1;
    history_.input_crop.top = 1;
    for (uint16_t code = 128; code <= 131; ++code)
    {
        cfa_.color_order = code;
        ASSERT_EQ(Run(), 0) << code;
        EXPECT_EQ(out_.grid.sensor_mode, 1u);
        EXPECT_EQ(out_.grid.awb_pattern_flag, 0u);
        EXPECT_EQ(out_.grid.color_ids[0], 0u) << code; // order 0, not shifted by the crop
    }
}

TEST_F(RgbsGridTest, FourByFourPatternWithATripleColourFails)
{
    // A mixed pattern puts the pixels marked 0 in a second set: three of them make a colour that occurs three
    // times, which has no power-of-two shift.
    cfa_.pattern[0] = cfa_.pattern[2] = cfa_.pattern[8] = 0;
    EXPECT_EQ(Run(), -1);
    // Positions 0, 2 and 8 share an even row and an even column, so they have one colour in a 2x2
    // order, while position 10 stays in the first set. The mode is already 2 when the run fails,
    // and enable is 0.
    EXPECT_EQ(out_.grid.sensor_mode, 2u);
    EXPECT_EQ(out_.grid.enable, 0u);
}

// In these cases the factor brings the width to a multiple of 64: 48 x 4 = 192, 80 x 4 = 320, 96 x
// 2 = 192. It is 0 where none is needed (64), where neither 2 nor 4 helps (17) and where the
// feature is off.
TEST_F(RgbsGridTest, WidthFactor)
{
    struct
    {
        uint8_t enable;
        int32_t max_w;
        uint32_t factor;
    } const cases[] = {{0, 48, 0}, {1, 48, 4}, {1, 16, 4}, {1, 32, 2}, {1, 64, 0}, {1, 80, 4}, {1, 96, 2}, {1, 17, 0}};
    // With the largest frame the grid takes max_grid_width unchanged, so the factor is tested for
    // exactly the width in the table.
    history_.output_width = 24576;
    history_.output_height = 18432;
    for (const auto &c : cases)
    {
        api_.width_factor_enable = c.enable;
        context_->awb_grid.max_grid_width = c.max_w;
        ASSERT_EQ(Run(), 0);
        EXPECT_EQ(out_.grid.grid_height_per_slice, c.factor) << int(c.enable) << " " << c.max_w;
    }
}

TEST_F(RgbsGridTest, DisabledAndMissingInputsWriteTheirImages)
{
    // Starts from the same 0xA5 fill as out_, so the comparison also proves that the kernel leaves
    // alone the bytes the setter leaves alone.
    std::vector<uint8_t> expected(sizeof(out_), 0xA5);
    ka_pal_set_output_disabled_rgbs_grid_1_0(expected.data());
    rk_.enable = 0;
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(Bytes(&out_, sizeof(out_)), expected);
    EXPECT_EQ(out_.grid.grid_width, 16u);
    EXPECT_EQ(out_.grid.x_end, 127u);

    // A missing input takes precedence over the disabled kernel.
    std::fill(expected.begin(), expected.end(), 0xA5);
    ka_pal_set_output_defaults_rgbs_grid_1_0(expected.data());
    // The index picks the null input: 0 the colour filter, 1 the grid limits, 2 the system API.
    // rk_.enable is still 0, so finding the defaults image instead of the disabled one shows which
    // check wins.
    for (int missing = 0; missing < 3; ++missing)
    {
        std::memset(&out_, 0xA5, sizeof(out_));
        ASSERT_EQ(Run(missing != 0, missing != 1, missing != 2), 0);
        EXPECT_EQ(Bytes(&out_, sizeof(out_)), expected) << missing;
    }
    EXPECT_EQ(out_.grid.grid_width, 96u);
    EXPECT_EQ(out_.grid.awb_pattern_flag, 1u);
    EXPECT_EQ(out_.reserved, 0xA5A5A5A5u);

    LogCapture log;
    // A null output fails even though the kernel is disabled, so this check does not depend on
    // enable.
    EXPECT_EQ(ka_pal_compute_rgbs_grid_1_0(&rk_, &cfa_, &context_->awb_grid, &api_, nullptr), -1);
    EXPECT_EQ(g_lines, std::vector<std::string>{"REZIR: ERROR: rgbs_grid_1_0: no valid output pointer."});
}

TEST_F(RgbsGridTest, SystemApiBlob)
{
    LogCapture log;
    const ka_pal_kernel_row &row = ka_pal_kernel_rows[ka_pal_kernel_of("rgbs_grid_1_0")];
    // A blob is a little-endian 32-bit UUID followed by the payload: 0x59 + 0x8B x 256 = 35673,
    // then one payload byte.
    uint8_t blob[5] = {0x59, 0x8B, 0, 0, 1}; // 35673
    rk_.system_api = {blob, 5};
    // The result points into the caller's blob, just behind the UUID, so the blob has to outlive
    // its use.
    EXPECT_EQ(ka_pal_system_api_payload(row, rk_), blob + 4);
    rk_.system_api.size = 4;
    EXPECT_EQ(ka_pal_system_api_payload(row, rk_), nullptr);
    rk_.system_api.size = 6;
    EXPECT_EQ(ka_pal_system_api_payload(row, rk_), nullptr);
    // A size other than 5 is turned down without a message; the UUID mismatch below is what gets
    // logged.
    EXPECT_TRUE(g_lines.empty());
    rk_.system_api.size = 5;
    blob[0] = 0x5A;
    EXPECT_EQ(ka_pal_system_api_payload(row, rk_), nullptr);
    EXPECT_EQ(g_lines, std::vector<std::string>{"rgbs_grid_1_0 (uuid:18844): run_kernel system_api UUID (35674) is "
                                                "different than that kernel system_api UUID (35673)\n"});
}

TEST(RgbsStatistics, WritesItsFixedSetUp)
{
    // 200 bytes are 50 words, one more than the kernel writes. Word 49 must keep its fill, which
    // catches a write past the end.
    std::vector<uint8_t> out(200, 0xA5), expected(200, 0xA5);
    ka_pal_set_output_defaults_rgbs_statistics_1_0(expected.data());
    EXPECT_EQ(ka_pal_compute_rgbs_statistics_1_0(nullptr, out.data()), 0);
    EXPECT_EQ(out, expected);
    const auto word = [&](size_t i) {
        uint32_t w;
        std::memcpy(&w, out.data() + 4 * i, 4);
        return w;
    };
    EXPECT_EQ(word(4), 1u);  // grid_width_factor
    EXPECT_EQ(word(47), 0u); // reserved
    EXPECT_EQ(word(48), 0u);
    EXPECT_EQ(word(49), 0xA5A5A5A5u);
}

// Lays out the words that the white balance kernels write through an untyped pointer, so the field
// order and sizes must match theirs. With 32-bit members throughout there is no padding, and
// memcmp on two of these is exact.
struct WbPayload
{
    uint32_t bypass;
    uint32_t gains[8];
    uint32_t control_flag;
    uint32_t wb_config[16];
};

class Wb11Test : public PalContextTest
{
  protected:
    void SetUp() override
    {
        PalContextTest::SetUp();
        rk_.kernel_uuid = 5144;
        rk_.enable = 1;
        // A copy, so that tests can change gains without touching the context.
        gains_ = context_->wb_gains;
        std::memset(&out_, 0xA5, sizeof(out_));
    }
    int32_t Run(void *field14 = nullptr)
    {
        return ka_pal_compute_wb_1_1(&rk_, &gains_, field14, &out_);
    }
    std::vector<uint32_t> Gains() const
    {
        return {out_.gains, out_.gains + 8};
    }
    ka_isp_vyr_run_kernels rk_{};
    ka_pal_wb_gains_input gains_;
    WbPayload out_;
};

TEST_F(Wb11Test, Q12Gains)
{
    gains_.gr = 1.0f;
    gains_.r = 1.5f;
    gains_.b = 2.25f;
    gains_.gb = 1.0f;
    ASSERT_EQ(Run(), 0);
    // Gains carry 12 fraction bits: 1.5 x 4096 = 6144 and 2.25 x 4096 = 9216. The slots are gr,
    // gb, an empty one, b, r, which is not the order of the input fields.
    EXPECT_EQ(Gains(), (std::vector<uint32_t>{4096, 4096, 0, 9216, 6144, 0, 0, 0}));
    EXPECT_EQ(out_.bypass, 0u);
    EXPECT_EQ(out_.control_flag, 1u);
    // The entries are slot numbers in gains: one row alternates gr (0) and r (4), the next b (3)
    // and gb (1), so the two tables must change together.
    EXPECT_EQ(std::vector<uint32_t>(out_.wb_config, out_.wb_config + 16),
              (std::vector<uint32_t>{0, 4, 0, 4, 3, 1, 3, 1, 0, 4, 0, 4, 3, 1, 3, 1}));
    // Below one and past the 16-bit range; the limits themselves.
    gains_.r = 0.5f;
    // 20 x 4096 = 81920 is held to 65535, while the 0.5 above would be 2048 and is raised to 4096,
    // a gain of one.
    gains_.b = 20.0f;
    gains_.gr = 1.00001f;
    gains_.gb = 65535.0f / 4096.0f;
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(Gains(), (std::vector<uint32_t>{4096, 65535, 0, 65535, 4096, 0, 0, 0}));
    // One step inside each limit: 65534 and 4097 must pass unchanged, so the limits do not swallow
    // their neighbours.
    gains_.gb = 65534.0f / 4096.0f;
    gains_.gr = 4097.0f / 4096.0f;
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(out_.gains[0], 4097u);
    EXPECT_EQ(out_.gains[1], 65534u);
}

TEST_F(Wb11Test, DisabledOrMissingChangesOnlyBypass)
{
    ASSERT_EQ(Run(), 0);
    WbPayload before = out_;
    rk_.enable = 0;
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(out_.bypass, 1u);
    // Puts back the one word that may differ, after which the two payloads must be identical byte
    // for byte.
    out_.bypass = before.bypass;
    EXPECT_EQ(std::memcmp(&out_, &before, sizeof(out_)), 0);

    rk_.enable = 1;
    std::memset(&out_, 0xA5, sizeof(out_));
    // Missing gains count as a bypass and not as an error: the call returns 0 and the other words
    // keep their fill.
    ASSERT_EQ(ka_pal_compute_wb_1_1(&rk_, nullptr, nullptr, &out_), 0);
    EXPECT_EQ(out_.bypass, 1u);
    EXPECT_EQ(out_.control_flag, 0xA5A5A5A5u);

    LogCapture log;
    EXPECT_EQ(ka_pal_compute_wb_1_1(&rk_, &gains_, nullptr, nullptr), -1);
    EXPECT_EQ(g_lines, std::vector<std::string>{"REZIR: ERROR: wb_1_1: no valid output pointer."});
}

TEST_F(Wb11Test, EntryRunsEveryStepWhateverTheCompressionFlag)
{
    // The flag only tells the pipeline the gains step is unchanged; the entry itself walks both steps.
    uint8_t record[16] = {};
    for (const uint8_t flag : {0, 1, 2})
    {
        record[8] = flag;
        // Filled again for each flag, so gains written for the previous flag cannot satisfy the
        // checks.
        std::memset(&out_, 0xA5, sizeof(out_));
        ASSERT_EQ(Run(record), 0);
        EXPECT_EQ(out_.bypass, 0u) << int(flag);
        EXPECT_EQ(out_.gains[0], 4096u) << int(flag);
    }
}

TEST(WbSis, ComputeAllWithoutRunKernel)
{
    ka_pal_wb_gains_ccm_input gains{};
    gains.gr = gains.r = gains.b = gains.gb = 1.0f;
    WbPayload out;
    std::memset(&out, 0, sizeof(out));
    // A value the kernel would not write, so reading 0 proves that the word was set and not just
    // left over from the zero fill.
    out.bypass = 7;
    ASSERT_EQ(ka_pal_compute_wb_sis(nullptr, &gains, &out), 0);
    EXPECT_EQ(out.bypass, 0u);
    EXPECT_EQ(out.gains[0], 4096u);
    EXPECT_EQ(out.control_flag, 1u);
    // Differs from wb_1_1, which answers missing gains with a bypass and returns 0.
    EXPECT_EQ(ka_pal_compute_wb_sis(nullptr, nullptr, &out), -1);
}

} // namespace
