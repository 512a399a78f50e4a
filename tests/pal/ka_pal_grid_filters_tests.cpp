/*
 * Checks the payload words written by the exy and fr_grid_1_0 kernels, reading them by index from
 * one raw word array. The fixture points both resolution fields of the run kernel at a single
 * record, so Frame changes the size the kernel sees. The array is filled with a stale pattern,
 * which lets tests tell words a kernel wrote from words it must leave alone. Some tests run a
 * kernel several times without refilling, so the order of their calls matters.
 */
#include "pal_context_fixture.h"
#include "pal_log_capture.h"

#include "graph/gqmz_rundesc.h"
#include "pal/ka_pal_kernels.h"

#include <cstring>
#include <string>

namespace
{

constexpr uint32_t kStale = 0xA5A5A5A5u;

class GridFiltersTest : public PalContextTest
{
  protected:
    void SetUp() override
    {
        PalContextTest::SetUp();
        rk_.enable = 1;
        rk_.kernel_uuid = 26958;
        rk_.resolution_history = &res_;
        rk_.resolution_info = &res_;
        Frame(1920, 1080);
        std::memset(words_, 0xA5, sizeof(words_));
    }
    void Frame(int32_t w, int32_t h)
    {
        // Sets the same size in both halves of the record, with the four values after each size at
        // zero.
        res_ = {w, h, {0, 0, 0, 0}, w, h, {0, 0, 0, 0}};
    }
    int32_t RunExy(const ka_isp_vyr_run_kernels *rk, bool tuning = true)
    {
        return ka_pal_compute_exy(rk, tuning ? &context_->exy : nullptr, words_);
    }
    int32_t RunFrGrid(const ka_isp_vyr_run_kernels *rk)
    {
        return ka_pal_compute_fr_grid_1_0(rk, &context_->af_y_blending, words_);
    }

    ka_isp_vyr_run_kernels rk_{};
    ka_isp_vyr_resolution_info res_{};
    uint32_t words_[80];
};

} // namespace

// The weights agree with a three-tap Gaussian of deviation sigma / 100. At 100 the neighbours
// weigh exp(-0.5) = 0.6065, the sum is 2.213 and the centre is 32767 / 2.213 = 14806. One
// neighbour rounds to 8980 and the side word holds two of them, 17960. Near 0 the whole weight
// falls on the centre, and 255 gives the same result as 100.
TEST_F(GridFiltersTest, ExyWeightsBySigma)
{
    struct Case
    {
        int32_t sigma;
        uint32_t centre, side;
    } cases[] = {{100, 14806, 17960}, {50, 25787, 6980}, {0, 32767, 0}, {1, 32767, 0}, {255, 14806, 17960}};
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.sigma);
        context_->exy.sigma = c.sigma;
        ASSERT_EQ(RunExy(&rk_), 0);
        EXPECT_EQ(words_[0], 0u);
        EXPECT_EQ(words_[1], c.centre);
        EXPECT_EQ(words_[2], c.side);
        EXPECT_EQ(words_[3], 3u);
    }
}

// The first word is 1 when either the tuning asks for bypass or the run kernel is disabled. A null
// run kernel counts as enabled, so there the tuning alone decides.
TEST_F(GridFiltersTest, ExyBypassWord)
{
    ka_isp_vyr_run_kernels disabled = rk_;
    disabled.enable = 0;
    struct Case
    {
        const char *name;
        const ka_isp_vyr_run_kernels *rk;
        int32_t bypass;
        uint32_t word;
    } cases[] = {{"enabled", &rk_, 0, 0},
                 {"bypassed", &rk_, 1, 1},
                 {"disabled", &disabled, 0, 1},
                 {"compute-all", nullptr, 0, 0},
                 {"compute-all bypassed", nullptr, 1, 1}};
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        context_->exy.bypass = c.bypass;
        ASSERT_EQ(RunExy(c.rk), 0);
        EXPECT_EQ(words_[0], c.word);
    }
    std::memset(words_, 0xA5, sizeof(words_));
    ASSERT_EQ(RunExy(&rk_, false), 0);
    // Without tuning the kernel bypasses and leaves the weights unwritten; the refill above is
    // needed to see that.
    EXPECT_EQ(words_[0], 1u);
    EXPECT_EQ(words_[1], kStale);
    EXPECT_EQ(ka_pal_compute_exy(&rk_, &context_->exy, nullptr), -1);
}

TEST_F(GridFiltersTest, FrGridOfA1080pFrame)
{
    context_->af_y_blending.af_y_blending_weight = 64;
    ASSERT_EQ(RunFrGrid(&rk_), 0);
    EXPECT_EQ(words_[4], 1u); // enable
    // The block sizes are log2 values, so the grid spans gw << bw pixels. The bound takes a margin
    // of 96 off both sides: 1920 - 192 = 1728.
    const uint32_t gw = words_[0], gh = words_[1], bw = words_[2], bh = words_[3];
    EXPECT_GE(gw, 16u);
    EXPECT_LE(gw, 32u);
    EXPECT_GE(gh, 16u);
    EXPECT_LE(gh, 24u);
    EXPECT_LE(gw << bw, 1920u - 192u);
    EXPECT_LE(gh << bh, 1080u);
    // Placement: centred, at least 96 pixels in, even.
    EXPECT_GE(words_[5], 96u);
    EXPECT_EQ(words_[5] % 2, 0u);
    // The end positions are inclusive, hence the - 1.
    EXPECT_EQ(words_[7], words_[5] + (gw << bw) - 1);
    EXPECT_EQ(words_[8], words_[6] + (gh << bh) - 1);
    // The shift is 8 if either block size exceeds 2^7 pixels and 7 otherwise; the second pair of
    // shifts is 3 lower.
    const uint32_t big = std::max(bw, bh) > 7 ? 8 : 7;
    const uint32_t shifts[4] = {big, big, big - 3, big - 3};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(words_[9 + i], shifts[i]) << i;
    }
    // The comment counts bytes: 52 / 4 = 13 is the first word of the gap and 115 falls in word 28,
    // the last.
    EXPECT_EQ(words_[13], kStale); // 52 ... 115 are not this kernel's
    EXPECT_EQ(words_[28], kStale);
    const uint32_t defaults[12] = {33, 33, 1, 0, 5, 5, 5, 5, 5, 5, 5, 5};
    for (int i = 0; i < 12; ++i)
    {
        EXPECT_EQ(words_[29 + i], defaults[i]) << i;
    }
    const uint32_t bank[14] = {12, 19, 26, 33, 37, 254, 1023, 6, 1, 15, 35, 51, 192, 510};
    for (int i = 0; i < 14; ++i)
    {
        // The same fourteen values are stored twice in a row, at words 41 to 54 and 55 to 68.
        EXPECT_EQ(words_[41 + i], bank[i]);
        EXPECT_EQ(words_[55 + i], bank[i]);
    }
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(words_[69 + i], 9u);
        EXPECT_EQ(words_[75 + i], 64u);
    }
    EXPECT_EQ(words_[73], 1u); // statistics_enable
    EXPECT_EQ(words_[74], 0u); // width class
    EXPECT_EQ(words_[79], kStale);
}

// The class limits are inclusive, so 3264 is still class 0 and 4616 still class 1; one pixel more
// moves to the next class.
TEST_F(GridFiltersTest, FrGridWidthClasses)
{
    for (const auto &[width, cls] :
         {std::pair{3264, 0u}, std::pair{3265, 1u}, std::pair{4616, 1u}, std::pair{4617, 2u}})
    {
        SCOPED_TRACE(width);
        Frame(width, 2160);
        ASSERT_EQ(RunFrGrid(&rk_), 0);
        EXPECT_EQ(words_[74], cls);
        const uint32_t big = std::max(words_[2], words_[3]) > 7 ? 8 : 7;
        EXPECT_EQ(words_[9], big);
        EXPECT_EQ(words_[11], big - 3);
    }
}

TEST_F(GridFiltersTest, FrGridStatuses)
{
    rk_.enable = 0;
    ASSERT_EQ(RunFrGrid(&rk_), 0);
    EXPECT_EQ(words_[4], 0u);
    // The disabled kernel writes the enable word but no grid. This holds because words_ is still
    // as SetUp filled it, so this case must come before any that computes a grid.
    EXPECT_EQ(words_[0], kStale);
    EXPECT_EQ(words_[75], kStale);
    rk_.enable = 1;
    rk_.resolution_history = nullptr;
    // A missing resolution record is not an error: the call returns 0 and the grid stays
    // unwritten.
    ASSERT_EQ(RunFrGrid(&rk_), 0);
    EXPECT_EQ(words_[0], kStale);
    ASSERT_EQ(RunFrGrid(nullptr), 0);
    EXPECT_EQ(words_[4], 0u);

    rk_.resolution_history = &res_;
    Frame(200, 1080); // 16 cells of 16 pixels do not fit 200 - 192 pixels
    LogCapture log;
    EXPECT_EQ(RunFrGrid(&rk_), -1);
    // The two enable words are already set when the placement fails, while the shifts are not
    // reached. Word 4 was 0 after the previous call, so this 1 comes from the failing run.
    EXPECT_EQ(words_[4], 1u);
    EXPECT_EQ(words_[73], 1u);
    EXPECT_EQ(words_[9], kStale);
    ASSERT_GE(g_lines.size(), 2u);
    EXPECT_NE(
        g_lines[g_lines.size() - 2].find("pal::PalKernel_fr_grid_1_0::ka_pac_compute_fr_grid_1_0_stream_constant: "
                                         "ERROR in a_x_start="),
        std::string::npos);
    EXPECT_NE(g_lines.back().find("ERROR (cfa_type=1, x_margin_divider=1, horizontal_margin=96, a_grid_width="),
              std::string::npos);
    // The capture is still active, so the lines of the failed placement have to go before the next
    // count.
    g_lines.clear();
    EXPECT_EQ(ka_pal_compute_fr_grid_1_0(&rk_, &context_->af_y_blending, nullptr), -1);
    ASSERT_EQ(g_lines.size(), 1u);
    EXPECT_EQ(g_lines[0], "REZIR: ERROR: fr_grid_1_0: no valid output pointer.");
}
