/*
 * Runs the dehaze kernel on the context's embedded tuning structure and checks its 68 output words
 * range by range. The buffer is filled with a stale pattern before each run that has its words
 * checked, so the tests prove which words are left untouched as well as which are written. A full
 * run, a missing run kernel and a disabled one each leave a different set of words stale.
 */
#include "pal_context_fixture.h"
#include "pal_log_capture.h"

#include "graph/gqmz_rundesc.h"
#include "pal/ka_pal_kernels.h"

#include <cstring>
#include <vector>

namespace
{

// Four 0xA5 bytes, matching what the memset leaves in an unwritten word.
constexpr int32_t kStale = static_cast<int32_t>(0xA5A5A5A5u);
using V = std::vector<int32_t>;
const V kMatrix = {16384, 0, 32768, 16384, 0, -2478, 16384, 32768, 0};

class DehazeTest : public PalContextTest
{
  protected:
    void SetUp() override
    {
        PalContextTest::SetUp();
        rk_.enable = 1;
        rk_.resolution_history = &res_;
        res_ = {1920, 1080, {0, 0, 0, 0}, 1280, 720, {0, 0, 0, 0}};
        std::memset(words_, 0xA5, sizeof(words_));
    }
    int32_t Run(const ka_isp_vyr_run_kernels *rk)
    {
        return ka_pal_compute_dehaze_1_0(rk, &context_->dehaze, words_);
    }
    V Words(uint32_t from, uint32_t count) const
    {
        return V(words_ + from, words_ + from + count);
    }

    ka_isp_vyr_run_kernels rk_{};
    ka_isp_vyr_resolution_info res_{};
    int32_t words_[68];
};

} // namespace

TEST_F(DehazeTest, FullRecord)
{
    LogCapture log;
    ASSERT_EQ(Run(&rk_), 0);
    EXPECT_TRUE(g_lines.empty());
    int32_t tuning[47];
    std::memcpy(tuning, &context_->dehaze, sizeof(tuning));
    EXPECT_EQ(Words(0, 47), V(tuning, tuning + 47));
    EXPECT_EQ(words_[1], 180);
    EXPECT_EQ(words_[47], 10922);
    EXPECT_EQ(Words(48, 9), kMatrix);
    EXPECT_EQ(Words(57, 9), (V{4915, 0, 0, 0, 0, 0, 1, 100, 0}));
    // Height comes before width, taken from the second size in res_ (1280x720), not from
    // 1920x1080.
    EXPECT_EQ(Words(66, 2), (V{720, 1280}));
    std::memset(words_, 0xA5, sizeof(words_));
    rk_.resolution_history = nullptr;
    ASSERT_EQ(Run(&rk_), 0);
    // Word 47 keeps its value without a resolution history; only words 66 and 67 go unwritten.
    EXPECT_EQ(words_[47], 10922);
    EXPECT_EQ(Words(66, 2), (V{kStale, kStale}));
}

TEST_F(DehazeTest, BypassWords)
{
    {
        LogCapture log;
        ASSERT_EQ(Run(nullptr), 0);
        ASSERT_EQ(g_lines.size(), 2u);
        // rfind with position 0 is a prefix test, so the text after "run_kernels: " is not pinned.
        EXPECT_EQ(g_lines[0].rfind("REZIR: ERROR: Mandatory parameters missing. dehaze_1_0 uses defaults. Pal inputs: "
                                   "run_kernels: ",
                                   0),
                  0u);
        EXPECT_EQ(g_lines[0], g_lines[1]);
        EXPECT_EQ(words_[0], 0);
        EXPECT_EQ(Words(48, 9), kMatrix);
        EXPECT_EQ(words_[1], kStale);
        EXPECT_EQ(Words(66, 2), (V{kStale, kStale}));
    }
    std::memset(words_, 0xA5, sizeof(words_));
    // Unlike the missing run kernel, a disabled one logs nothing and still writes the resolution
    // words.
    rk_.enable = 0;
    LogCapture log;
    ASSERT_EQ(Run(&rk_), 0);
    EXPECT_TRUE(g_lines.empty());
    EXPECT_EQ(words_[0], 0);
    EXPECT_EQ(Words(48, 9), kMatrix);
    EXPECT_EQ(Words(66, 2), (V{720, 1280}));
    EXPECT_EQ(words_[1], kStale);
    EXPECT_EQ(words_[57], kStale);
    EXPECT_EQ(ka_pal_compute_dehaze_1_0(&rk_, &context_->dehaze, nullptr), -1);
    EXPECT_EQ(g_lines.back(), "REZIR: ERROR: dehaze_1_0: no valid output pointer.");
}
