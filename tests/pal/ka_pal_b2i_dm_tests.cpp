/*
 * Checks the b2i_dm_1_0 record as a list of 17 words: thresholds, the slopes derived from them,
 * switches and limits. The fixture runs the kernel on the shared context and returns the words, so
 * a test can compare a whole record or pick words by index. A missing input or a disabled kernel
 * gives one fixed record, and a null output is an error.
 */
#include "pal_context_fixture.h"
#include "pal_log_capture.h"

#include "graph/gqmz_rundesc.h"
#include "pal/ka_pal_kernels.h"
#include "pal/kernels/ka_pal_b2i_dm_1_0.h"

#include <cstring>
#include <vector>

namespace
{

class DemosaicTest : public PalContextTest
{
  protected:
    void SetUp() override
    {
        PalContextTest::SetUp();
        rk_.kernel_uuid = 64138;
        rk_.enable = 1;
        std::memset(&out_, kPattern, sizeof(out_));
    }
    // Copies the words out as signed numbers, so negative slopes compare directly. It returns a
    // value, which rules out ASSERT_EQ and leaves EXPECT_EQ for the status.
    std::vector<int32_t> Run(const ka_isp_vyr_run_kernels *rk, bool with_input = true)
    {
        EXPECT_EQ(ka_pal_compute_b2i_dm_1_0(rk, with_input ? &context_->b2i_dm : nullptr, &out_), 0);
        int32_t words[17];
        std::memcpy(words, &out_, sizeof(words));
        return std::vector<int32_t>(words, words + 17);
    }
    ka_isp_vyr_run_kernels rk_{};
    ka_pal_b2i_dm_1_0_params out_;
};

// These words are constants, not results of the slope formula: thresholds 400 and 1000 stand with
// -1748 here, while the computed record below has -1745.
const std::vector<int32_t> kDefault = {0,     0,    1,   200,  1000,  1311, 0,   300, 400,
                                       -9165, 1023, 400, 1000, -1748, 1023, 128, 0};

TEST_F(DemosaicTest, RecordOfTheDefaultInputs)
{
    EXPECT_EQ(Run(&rk_), (std::vector<int32_t>{1, 1, 1, 400, 1000, 1746, 0, 370, 410, -23628, 1023, 400, 1000, -1745,
                                               1023, 100, 0}));
    uint32_t pattern;
    std::memset(&pattern, kPattern, sizeof(pattern));
    // The word behind the 17 compared ones is left unwritten.
    EXPECT_EQ(out_.reserved, pattern);
}

TEST_F(DemosaicTest, EqualAndReversedThresholds)
{
    auto &dm = context_->b2i_dm;
    dm.g_int_th1 = dm.g_int_th2 = 500;
    dm.cas_th1 = dm.cas_th2 = 300;
    dm.lmed_int_th1 = dm.lmed_int_th2 = 700;
    dm.local_median_enable = dm.cas_enable = 1;
    std::vector<int32_t> words = Run(&rk_);
    // With both enables at 1 these two words are 0, whereas the default inputs give 1.
    EXPECT_EQ(words[1], 0);
    EXPECT_EQ(words[2], 0);
    // Equal thresholds are divided by 1 instead of 0, so the slope is the full 1023 * 1024 =
    // 1047552.
    EXPECT_EQ(words[5], 1047552);
    EXPECT_EQ(words[9], -945152); // (102400 - 1047552) / 1
    EXPECT_EQ(words[13], -1047552);

    dm.g_int_th1 = 1000;
    dm.g_int_th2 = 400;
    words = Run(&rk_);
    // Reversed thresholds are not swapped: 1047552 / (400 - 1000) = -1745.92 becomes -1745, and
    // both are written in the order given.
    EXPECT_EQ(words[5], -1745);
    EXPECT_EQ(words[3], 1000);
    EXPECT_EQ(words[4], 400);

    // Raw values outside the ranges: thresholds clamped, slopes from the raw values within 21 bits.
    dm.g_int_th1 = -5;
    dm.g_int_th2 = -4;
    dm.sharp_power = 99;
    words = Run(&rk_);
    EXPECT_EQ(words[3], 0);
    EXPECT_EQ(words[5], 1047552);
    EXPECT_EQ(words[16], 15);
}

TEST_F(DemosaicTest, FixedRecordWithoutInputsOrWhenDisabled)
{
    EXPECT_EQ(Run(nullptr), kDefault);
    EXPECT_EQ(Run(&rk_, false), kDefault);
    rk_.enable = 0;
    EXPECT_EQ(Run(&rk_), kDefault);

    LogCapture capture;
    EXPECT_EQ(ka_pal_compute_b2i_dm_1_0(&rk_, &context_->b2i_dm, nullptr), -1);
    ASSERT_FALSE(g_lines.empty());
    EXPECT_EQ(g_lines[0], "REZIR: ERROR: b2i_dm_1_0: no valid output pointer.");
}

} // namespace
