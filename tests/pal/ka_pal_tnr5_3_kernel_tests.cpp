/*
 * Runs the two TNR5.3 compute entries against a test context and checks the payload words, the
 * return status and the frame counter they leave behind. The fixture prepares a 1920 x 1080 crop
 * and a vignetting grid, and Run hands these, the context's inputs and an output buffer to the
 * chosen entry. Tests change the inputs in place, call Run and read words back by offset. The
 * frame counter lives on between runs, so a test that depends on its value sets it first.
 */
#include "graph/gqmz_rundesc.h"
#include "pal/fixed/ka_pal_output_setters.h"
#include "pal/ka_pal_context.h"
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_kernels.h"
#include "pal_context_fixture.h"
#include "pal_log_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{

constexpr size_t kWords = 5328 / 4;

// Payload words by byte offset.
enum : size_t
{
    // Byte offsets divided by 4 give indices into out_. The radial table spans bytes 2048 to 2560,
    // which is 128 words, and kMvY at index 1331 is the last of the 1332 words.
    kRadialLut = 2048 / 4,
    kShift = 2560 / 4,
    kXCentre = 2564 / 4,
    kYCentre = 2568 / 4,
    kContentShift = 2576 / 4,
    kSadShift = 2580 / 4,
    kDistWeights = 3612 / 4,
    kSpnrCfg = 5304 / 4,
    kPreMax = 5312 / 4,
    kMvX = 5320 / 4,
    kMvY = 5324 / 4,
};

class Tnr53KernelTest : public PalContextTest
{
  protected:
    void SetUp() override
    {
        PalContextTest::SetUp();
        // The crop leaves 1920 x 1080 of 1936 x 1096. rk_ keeps a pointer to history_, so a test
        // that assigns history_ later changes what the next Run sees.
        history_ = {1936, 1096, {8, 8, 8, 8}, 1920, 1080, {}};
        rk_.enable = 1;
        rk_.resolution_history = &history_;
        // A vignetting grid: gains rising towards the corners.
        ka_pal_shading_table_input &grid = context_->shading_table;
        grid.width = 32;
        grid.height = 24;
        for (int32_t j = 0; j < 24; ++j)
        {
            for (int32_t i = 0; i < 32; ++i)
            {
                const float dx = (i - 16) / 32.0f, dy = (j - 12) / 24.0f;
                // The centre cell (16, 12) has gain 1. At cell (0, 0) both offsets are -0.5, so g
                // is 1 + 2 * (0.25 + 0.25) = 2.
                const float g = 1.0f + 2.0f * (dx * dx + dy * dy);
                const int32_t k = j * 32 + i;
                grid.channel_gr[k] = grid.channel_r[k] = grid.channel_b[k] = grid.channel_gb[k] = g;
            }
        }
    }

    int32_t Run(int32_t (*entry)(const ka_isp_vyr_run_kernels *, const ka_pal_tnr5_3_input *,
                                 const ka_pal_shading_table_input *, const ka_pal_tnr5_3_framecounter_input *,
                                 void *) = &ka_pal_compute_tnr5_3)
    {
        return entry(&rk_, Input(), &context_->shading_table, Counter(), out_.data());
    }

    ka_pal_tnr5_3_input *Input() const
    {
        return static_cast<ka_pal_tnr5_3_input *>(context_->input_ptr[ka_pal_input_slot(48290)]);
    }
    // Looks the pointer up at call time, so once ka_pal_set_input has replaced the slot, Run and
    // the checks work on the caller's structure.
    ka_pal_tnr5_3_framecounter_input *Counter() const
    {
        return static_cast<ka_pal_tnr5_3_framecounter_input *>(context_->input_ptr[ka_pal_input_slot(38222)]);
    }
    int32_t Word(size_t w) const
    {
        return static_cast<int32_t>(out_[w]);
    }

    ka_isp_vyr_resolution_info history_{};
    ka_isp_vyr_run_kernels rk_{};
    std::vector<uint32_t> out_ = std::vector<uint32_t>(kWords, 0xA5A5A5A5u);
};

} // namespace

TEST_F(Tnr53KernelTest, RadialTableAndDerivedWords)
{
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(Word(kXCentre), 60);
    EXPECT_EQ(Word(kYCentre), 34);
    EXPECT_EQ(Word(kShift), 6);
    EXPECT_EQ(Word(kRadialLut), 255); // 256 at the centre, held to 8 bits
    EXPECT_LT(Word(kRadialLut + 127), Word(kRadialLut + 64));
    EXPECT_EQ(Word(kSpnrCfg), 6);
    EXPECT_EQ(Word(kSadShift), 0); // default nm_max_luma_diff 10: ceil(log2(240 / 255)) = 0
    // Default content gain 4 and luma difference 10: 20 - 2 + 0.
    EXPECT_EQ(Word(kContentShift), 18);

    Input()->radial_gain = 0;
    Input()->nm_max_luma_diff = 100;
    ASSERT_EQ(Run(&ka_pal_compute_tnr5_3_1), 0);
    EXPECT_TRUE(
        std::all_of(out_.begin() + kRadialLut, out_.begin() + kRadialLut + 128, [](uint32_t v) { return v == 255u; }));
    // The formula noted above for 10 now gives 2400 / 255 = 9.41, whose log2 is 3.23, rounded up
    // to 4.
    EXPECT_EQ(Word(kSadShift), 4);
    EXPECT_EQ(Word(kSpnrCfg), 4);

    // The centre distance weight takes the centre gain only with the global motion vector.
    Input()->use_global_mv = 0;
    Input()->g_mv_x = 33;
    Input()->fm_dist_spatial_weights[96] = 200;
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(Word(kMvX), 0);
    const int32_t plain_centre = Word(kDistWeights + 96);
    Input()->use_global_mv = 1;
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(Word(kMvX), 33);
    EXPECT_GT(Word(kDistWeights + 96), plain_centre);
}

TEST_F(Tnr53KernelTest, FrameCounterCarriesAcrossRunsInTheContextsCopy)
{
    // A count of 0 is raised to 1 at the start of the run and stepped after the computation, so
    // pre_max[k] belongs to count k + 1. The sixteenth run is the exception: the count is held at
    // 15.
    Counter()->framecounter = 0;
    std::vector<int32_t> pre_max;
    for (int32_t run = 0; run < 16; ++run)
    {
        ASSERT_EQ(Run(), 0);
        pre_max.push_back(Word(kPreMax));
    }
    EXPECT_EQ(context_->tnr5_3_framecounter.framecounter, 15);
    EXPECT_EQ(pre_max[0], 0); // first frame after the reset
    EXPECT_GT(pre_max[3], pre_max[1]);
    // pb_ss_framenumber 8 (default): from the eighth frame on the steady weight.
    EXPECT_EQ(pre_max[7], std::min(Input()->pb_weight_pre_max_ss, 255));
    EXPECT_EQ(pre_max[15], pre_max[7]);

    // Metadata command 1 restarts, 2 jumps to the steady state.
    rk_.metadata[0] = 1;
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(Word(kPreMax), 0);
    // The command sets the count to 1 for this run, which gives weight 0, and the step after the
    // run leaves 2.
    EXPECT_EQ(Counter()->framecounter, 2);
    rk_.metadata[0] = 2;
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(Word(kPreMax), std::min(Input()->pb_weight_pre_max_ss, 255));
    EXPECT_EQ(Counter()->framecounter, 15);

    // A caller's own counter structure is the one written; the context's copy keeps its count.
    struct
    {
        ka_pal_tnr5_3_framecounter_input counter;
        int32_t unused;
    } callers{{3}, 0};
    ASSERT_EQ(ka_pal_set_input(context_.get(), 38222, 8, &callers), 0u);
    // Command 2 is still set and would force the count to 15, so it is cleared to let the 3
    // advance normally.
    rk_.metadata[0] = 0;
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(callers.counter.framecounter, 4);
    EXPECT_EQ(context_->tnr5_3_framecounter.framecounter, 15);
}

TEST_F(Tnr53KernelTest, DisabledBypassedAndMissing)
{
    std::vector<uint32_t> disabled(kWords, 0xA5A5A5A5u);
    // The disabled setter goes on top of the defaults, which is the image a disabled run must
    // leave. Both buffers begin with the same fill, so words that neither path writes also compare
    // equal.
    ka_pal_set_output_defaults_tnr5_3(disabled.data());
    ka_pal_set_output_disabled_tnr5_3(disabled.data());
    Counter()->framecounter = 5;
    rk_.enable = 0;
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(out_, disabled);
    EXPECT_EQ(Word(kContentShift), 10);
    EXPECT_EQ(Counter()->framecounter, 5);
    rk_.enable = 1;
    Input()->bypass = 5; // clamped to 1 before the test
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(out_, disabled);
    EXPECT_EQ(Input()->bypass, 1);
    EXPECT_EQ(Counter()->framecounter, 5);

    std::vector<uint32_t> defaults(kWords, 0xA5A5A5A5u);
    ka_pal_set_output_defaults_tnr5_3(defaults.data());
    Input()->bypass = 0;
    // Without a shading table or a run descriptor the entry still returns 0 and leaves the plain
    // defaults; a missing output pointer is reported as -1.
    EXPECT_EQ(ka_pal_compute_tnr5_3(&rk_, Input(), nullptr, Counter(), out_.data()), 0);
    EXPECT_EQ(out_, defaults);
    EXPECT_EQ(ka_pal_compute_tnr5_3(nullptr, Input(), &context_->shading_table, Counter(), out_.data()), 0);
    EXPECT_EQ(out_, defaults);
    {
        LogCapture log;
        EXPECT_EQ(ka_pal_compute_tnr5_3_1(&rk_, Input(), &context_->shading_table, Counter(), nullptr), -1);
        EXPECT_EQ(g_lines.at(0), "REZIR: ERROR: TNR5_3_1: no valid output pointer.");
    }
    // A crop too small for a shift: -1 after the counter update, the radial defaults kept.
    history_ = {174, 174, {}, 174, 174, {}}; // centre (5, 5): q = 50
    Counter()->framecounter = 4;
    EXPECT_EQ(Run(), -1);
    // A successful run would leave 5. The failing one ends without the step, so the count stays
    // where it was.
    EXPECT_EQ(Counter()->framecounter, 4);
    EXPECT_EQ(Word(kShift), 6);
}

TEST_F(Tnr53KernelTest, CropsUnderSixteenPixelsGiveAFlatTable)
{
    struct Row
    {
        // Half sizes are divided by 16 and rounded: 15 gives 7 / 16, so 0, and 16 gives 8 / 16, so
        // 1. A centre of (0, 0) is accepted with a flat table, while (1, 1) and (0, 1) are
        // distances above zero but too small for a shift, hence -1.
        int32_t width, height, status;
    } rows[] = {{15, 15, 0}, {8, 2, 0}, {16, 16, -1}, {15, 16, -1}};
    for (const Row &row : rows)
    {
        std::fill(out_.begin(), out_.end(), 0xA5A5A5A5u);
        history_ = {row.width, row.height, {}, row.width, row.height, {}};
        Counter()->framecounter = 4;
        EXPECT_EQ(Run(), row.status) << row.width << " x " << row.height;
        if (row.status == 0)
        {
            EXPECT_EQ(Word(kShift), 0);
            EXPECT_EQ(Word(kXCentre), 0);
            EXPECT_EQ(Word(kYCentre), 0);
            EXPECT_TRUE(std::all_of(out_.begin() + kRadialLut, out_.begin() + kRadialLut + 128,
                                    [](uint32_t v) { return v == 255u; }));
            EXPECT_EQ(Counter()->framecounter, 5);
        }
    }
}

TEST_F(Tnr53KernelTest, ZeroWeightsTakeTheLowestShift)
{
    constexpr size_t kChromaShift = 5168 / 4, kCentreShift = 5172 / 4;
    ASSERT_EQ(Run(), 0);
    const int32_t chroma = Word(kChromaShift), centre = Word(kCentreShift);
    // The baselines must lie above -8, otherwise the rows could not tell a zero weight from an
    // ordinary result.
    EXPECT_GT(chroma, -8);
    EXPECT_GT(centre, -8);
    struct Row
    {
        // The chroma shift depends on the weight and the ratio together, so a zero in either gives
        // -8; the centre shift keeps its baseline when the ratio is 0.
        int32_t chroma_weight, centre_weight, ratio, chroma_shift, centre_shift;
    } rows[] = {{0, 64, 256, -8, centre}, {64, 0, 256, chroma, -8}, {64, 64, 0, -8, centre}};
    for (const Row &row : rows)
    {
        Input()->mvd_chroma_weight = row.chroma_weight;
        Input()->mvd_center_weight = row.centre_weight;
        Input()->nm_luma_chroma_ratio = row.ratio;
        ASSERT_EQ(Run(), 0);
        EXPECT_EQ(Word(kChromaShift), row.chroma_shift) << row.chroma_weight << "/" << row.ratio;
        EXPECT_EQ(Word(kCentreShift), row.centre_shift) << row.centre_weight;
        // Puts back the values the baselines rest on, so the next row differs from them in one
        // input.
        Input()->mvd_chroma_weight = 64;
        Input()->mvd_center_weight = 64;
        Input()->nm_luma_chroma_ratio = 256;
    }
}

TEST_F(Tnr53KernelTest, BothKernelsInOneRunAdvanceTheCounterTwice)
{
    Counter()->framecounter = 1;
    // Both entries step the same counter: 1 to 2 here, then 2 to 3.
    ASSERT_EQ(Run(), 0);
    ASSERT_EQ(Run(&ka_pal_compute_tnr5_3_1), 0);
    EXPECT_EQ(Counter()->framecounter, 3);
    for (int32_t run = 0; run < 20; ++run)
    {
        ASSERT_EQ(Run(run % 2 == 0 ? &ka_pal_compute_tnr5_3 : &ka_pal_compute_tnr5_3_1), 0);
    }
    EXPECT_EQ(Counter()->framecounter, 15);
}
