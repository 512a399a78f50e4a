// The legacy DPC record: curves from the tuning, the fix curve, the defaults and the constant tables.
#include "graph/gqmz_rundesc.h"
#include "pal/ka_pal_dispatch.h"
#include "pal/ka_pal_dpc_legacy.h"
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_kernels.h"
#include "pal/ka_pal_record.h"
#include "pal_context_fixture.h"
#include "pal_log_capture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{

// Runs the legacy DPC computation on a small hand-built run and checks the resulting record word
// by word at fixed byte offsets. The first fixture gives each test tuning defaults, a 1920 x 1080
// history and a payload pre-filled with 0xEE, so a word expected to be 0 passes only if the
// computation wrote it. Its tests cover full strength, the defect tables, the fix curve, the
// scaling helper and the fallback for null arguments. The second fixture lays the records out in a
// context buffer and reaches the same computation through the dispatch.
class PalDpcLegacy : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ka_pal_set_input_defaults(6323, &input_);
        history_.output_width = 1920;
        history_.output_height = 1080;
        run_.kernel_uuid = 23342;
        run_.resolution_history = &history_;
        payload_.assign(ka_pal_dpc_legacy_payload_size, 0xEE);
    }
    // Offsets are in bytes, not words, and nothing checks them against the payload size. Copying
    // with memcpy reads an int32_t out of the byte buffer without alignment or aliasing trouble.
    int32_t Word(uint32_t offset) const
    {
        int32_t v;
        std::memcpy(&v, payload_.data() + offset, 4);
        return v;
    }
    std::vector<int32_t> Words(uint32_t offset, uint32_t count) const
    {
        std::vector<int32_t> v(count);
        std::memcpy(v.data(), payload_.data() + offset, 4 * count);
        return v;
    }
    ka_pal_vyr_dpc_input input_;
    ka_isp_vyr_resolution_info history_{};
    ka_isp_vyr_run_kernels run_{};
    std::vector<uint8_t> payload_;
};

TEST_F(PalDpcLegacy, FullStrengthGivesTheMaximumAndFlatSlopes)
{
    input_.hot_correction_strength = 0; // level 100
    ASSERT_EQ(ka_pal_compute_vyr_dpc(&run_, &input_, payload_.data()), 0);
    // The block at 560 holds seven slopes (28 bytes), eight knots (32 bytes) and seven values (28
    // bytes), so it ends at 648, where the next block begins. Seven equal values leave no rise
    // between knots, hence the zero slopes.
    EXPECT_EQ(Words(560 + 60, 7), std::vector<int32_t>(7, 2047));
    EXPECT_EQ(Words(560, 7), std::vector<int32_t>(7, 0));
    EXPECT_EQ(Words(560 + 28, 8), (std::vector<int32_t>{0, 18, 36, 54, 72, 90, 108, 127}));
    EXPECT_EQ(Word(11532), 1920);
    EXPECT_EQ(Word(11536), 1080);
    EXPECT_EQ(Word(11512), 4);
    EXPECT_EQ(Word(11524), 1);
    EXPECT_EQ(Word(11528), 114);
    EXPECT_EQ(Word(11540), 0);
    EXPECT_EQ(Word(11572), 0);
    EXPECT_EQ(Word(9208), 0);
    EXPECT_EQ(Word(9780), 0);
    EXPECT_EQ(Words(9784, 8), (std::vector<int32_t>{0, 2, 4, 10, 14, 20, 22, 24}));
    // Last word of the last row: 48 rows of 8 words put it at 9784 + 1504 + 28 = 11316, directly
    // before the table at 11320.
    EXPECT_EQ(Word(9784 + 47 * 32 + 28), 24);
    EXPECT_EQ(Word(11320 + 96 + 92), 19);
    EXPECT_EQ(Words(0, 4), (std::vector<int32_t>{30, 10, 15999, 0}));
    EXPECT_EQ(Word(124), 999);
    EXPECT_EQ(Word(128), 256);
    EXPECT_EQ(Word(252), 256);
    // These knots differ from the tuned ones at 588: they match i x 127 / 7 rounded, so i = 4
    // gives 72.57 and thus 73, where the tuned row has 72.
    EXPECT_EQ(Words(648 + 28, 8), (std::vector<int32_t>{0, 18, 36, 54, 73, 91, 109, 127}));
    EXPECT_EQ(Word(736 + 84), 4092);
    EXPECT_EQ(Word(9016), 2);
    EXPECT_EQ(Word(9144 + 60), 5);
}

TEST_F(PalDpcLegacy, StaticDefectListIsOrderedAndInRange)
{
    ASSERT_EQ(ka_pal_compute_vyr_dpc(&run_, &input_, payload_.data()), 0);
    // Two tables of 1024 words lie back to back: 824 + 4096 = 4920. The first 114 entries are in
    // use, the same number the record carries at 11528.
    const std::vector<int32_t> first = Words(824, 1024), second = Words(4920, 1024);
    for (uint32_t i = 0; i < 114; ++i)
    {
        EXPECT_GE(first[i], 1);
        EXPECT_LE(first[i], 100);
        EXPECT_GE(second[i], 1);
        EXPECT_LE(second[i], 100);
        if (i > 0)
        {
            // Only the second table has to be non-decreasing, and equal neighbours are allowed;
            // the first is checked for range alone.
            EXPECT_GE(second[i], second[i - 1]);
        }
    }
    EXPECT_EQ(first[114], 0);
    EXPECT_EQ(second[1023], 0);
}

TEST_F(PalDpcLegacy, FixCurve)
{
    struct Case
    {
        int32_t x1, x2;
        int32_t result;
        std::vector<int32_t> slopes;
        std::vector<int32_t> knots;
    };
    const Case cases[] = {
        {10, 70, 0, {0, 32, 0}, {1, 10, 70, 127}}, // 256 / 60 = 4 first, then x 8
        {20, 52, 0, {0, 64, 0}, {1, 20, 52, 127}},    {63, 64, 0, {0, 2048, 0}, {1, 63, 64, 127}},
        {64, 64, -1, {0, 2048, 0}, {1, 63, 64, 127}}, // equal points are invalid
        {70, 10, -1, {0, 2048, 0}, {1, 63, 64, 127}},
    };
    // The ramp climbs 256 between the two points, and the integer division comes before the
    // scaling: 10 to 70 gives 256 / 60 = 4, then 32, whereas multiplying first would give 2048 /
    // 60 = 34.
    for (const Case &c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.x1 << " " << c.x2);
        // A new capture for each case keeps the counts apart: both failing cases expect exactly
        // one line.
        LogCapture log;
        input_.fix_x1 = c.x1;
        input_.fix_x2 = c.x2;
        input_.hot_correction_strength = 0;
        // The valid pair 63, 64 produces the same words as the fallback curve, so only the return
        // value and the log tell the two apart.
        EXPECT_EQ(ka_pal_compute_vyr_dpc(&run_, &input_, payload_.data()), c.result);
        EXPECT_EQ(Words(432, 3), c.slopes);
        EXPECT_EQ(Words(444, 4), c.knots);
        EXPECT_EQ(Words(460, 3), (std::vector<int32_t>{0, 0, 256}));
        // The tuned curves are computed either way.
        EXPECT_EQ(Word(560 + 60), 2047);
        EXPECT_EQ(g_lines.size(), c.result == 0 ? 0u : 1u);
    }
}

TEST_F(PalDpcLegacy, ScaleCurveClampsRoundsAndTruncates)
{
    const uint32_t knots[8] = {0, 18, 36, 54, 72, 90, 108, 127};
    int32_t curve[15] = {};
    curve[0] = 4095;
    uint32_t values[7];
    int32_t slopes[7];
    // 4095 x 50 x 1.25 / 100 = 2559.4: above the legacy maximum.
    ka_pal_dpc_scale_curve(1, 50, knots, curve, values, slopes);
    EXPECT_EQ(values[0], 2047u);
    EXPECT_EQ(values[1], 0u);
    // (0 - 2559.375) / 18 x 8 = -1137.5: truncated toward zero.
    EXPECT_EQ(slopes[0], -1137);
    // With 0 as the first argument the scale doubles as well as the maximum, which is why the same
    // input now reaches 5118.75 before clamping.
    ka_pal_dpc_scale_curve(0, 50, knots, curve, values, slopes);
    EXPECT_EQ(values[0], 4095u); // 5118.75 with the wide range's maximum 4095
    ka_pal_dpc_scale_curve(0, 100, knots, curve, values, slopes);
    EXPECT_EQ(values[6], 4095u);
    EXPECT_EQ(slopes[0], 0);

    // A falling curve's slope is truncated toward zero.
    int32_t falling[15] = {};
    falling[0] = 158;
    // Entry 2 of the curve feeds values[1], so the values are taken from every second entry. Level
    // 80 gives 80 x 1.25 / 100 = 1 and leaves them unscaled.
    falling[2] = 127; // 158 - 127 = 31 over 18 knots at level 80 (s = 1)
    ka_pal_dpc_scale_curve(1, 80, knots, falling, values, slopes);
    EXPECT_EQ(values[0], 158u);
    EXPECT_EQ(values[1], 127u);
    // Rounding down would give -14 here.
    EXPECT_EQ(slopes[0], -13); // -31 / 18 x 8 = -13.8
    // Level 99 stays below the full-strength branch.
    ka_pal_dpc_scale_curve(1, 99, knots, falling, values, slopes);
    // The last value comes from a zero entry, so 2047 could appear only through the full-strength
    // branch.
    EXPECT_NE(values[6], 2047u);
}

TEST_F(PalDpcLegacy, MissingInputOrHistoryWritesTheDefaultRecord)
{
    LogCapture log;
    // The history is still present, so the default record keeps its 1920 width; without a run, the
    // next call falls back to 4208 x 3120.
    EXPECT_EQ(ka_pal_compute_vyr_dpc(&run_, nullptr, payload_.data()), -1);
    EXPECT_EQ(Word(11532), 1920);
    EXPECT_EQ(Words(560, 7), (std::vector<int32_t>{877, 172, -83, -2510, -4431, -153, -165}));
    EXPECT_EQ(Words(256 + 28, 8), (std::vector<int32_t>{5, 17, 26, 40, 73, 95, 111, 124}));
    EXPECT_EQ(Words(432, 3), (std::vector<int32_t>{0, 2048, 0}));
    EXPECT_EQ(Word(11528), 114);
    ASSERT_EQ(g_lines.size(), 1u);
    EXPECT_EQ(g_lines[0], "REZIR: ERROR: DPC ERROR: input parameters or resolution_history missing! Setting "
                          "default output.");

    EXPECT_EQ(ka_pal_compute_vyr_dpc(nullptr, &input_, payload_.data()), -1);
    EXPECT_EQ(Word(11532), 4208);
    EXPECT_EQ(Word(11536), 3120);

    // Refilling the payload makes sure the 3 read at the end was written by the last call. The
    // same word is 4 when the legacy entry point fills the record.
    payload_.assign(payload_.size(), 0xEE);
    EXPECT_EQ(ka_pal_compute_vyr_dpc(&run_, &input_, nullptr), -1);
    EXPECT_EQ(g_lines.back(), "REZIR: ERROR: DPC ERROR: output ptr is not valid!");
    EXPECT_EQ(ka_pal_dpc_compute(0, &run_, &input_, payload_.data()), 0);
    EXPECT_EQ(Word(11512), 3);
}

// Through the dispatch: the record of uuid 23342 is computed from the input the run points its slot at.
class PalDpcLegacyDispatch : public PalContextTest
{
  protected:
    void SetUp() override
    {
        // The base set-up has to come first because the layout call needs context_. The records
        // are placed inside buffer_, so it must not be resized afterwards.
        PalContextTest::SetUp();
        buffer_.assign(ka_pal_complete_buffer_size, 0);
        uint8_t *cursor = buffer_.data();
        ka_pal_layout_all_records(context_.get(), &cursor);
    }
    std::vector<uint8_t> buffer_;
};

TEST_F(PalDpcLegacyDispatch, TheRunsInputReachesTheRecord)
{
    LogCapture log;
    ka_isp_vyr_resolution_info history{};
    history.output_width = 640;
    history.output_height = 480;
    ka_isp_vyr_run_kernels run{};
    run.kernel_uuid = 23342;
    run.enable = 1;
    run.resolution_history = &history;
    const int32_t slot = ka_pal_record_slot(23342);
    ASSERT_GE(slot, 0);
    const auto *payload = static_cast<const uint8_t *>(context_->output_ptr[slot]);
    // No input has been set for the slot yet, and the run still succeeds. The width of 640 shows
    // that the run's own history was used, not the 4208 fallback.
    ASSERT_EQ(ka_pal_compute_run_kernel(context_.get(), &run), 0);
    int32_t word;
    std::memcpy(&word, payload + 11532, 4);
    EXPECT_EQ(word, 640);
    // The caller's structure with an invalid fix curve: the record keeps the default fix knots and the run fails.
    std::vector<uint8_t> tuning(272);
    ka_pal_set_input_defaults(6323, tuning.data());
    const int32_t equal = 64;
    // Only this one field departs from the defaults, which is enough to make the run fail.
    std::memcpy(tuning.data() + 260, &equal, 4);
    ASSERT_EQ(ka_pal_set_input(context_.get(), 6323, 272, tuning.data()), 0u);
    EXPECT_NE(ka_pal_compute_run_kernel(context_.get(), &run), 0);
    // Byte 448 is the second of the four fix knots, 63 in the default row 1, 63, 64, 127.
    std::memcpy(&word, payload + 444 + 4, 4);
    EXPECT_EQ(word, 63);
}

} // namespace
