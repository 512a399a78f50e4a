// The video-stabilisation statistics grid of vyr_dvsstatistics and dvsstatistics_2.
#include "graph/gqmz_rundesc.h"
#include "pal/ka_pal_kernels.h"
#include "pal/kernels/ka_pal_vyr_dvsstatistics.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{

// Upper limits on grid_w x grid_h for levels 0, 1 and 2 of vyr_dvsstatistics; kCells2 holds those
// of dvsstatistics_2. The limit is on the product, not on either side.
constexpr uint32_t kCells1[3] = {84, 66, 45};
constexpr uint32_t kCells2[3] = {154, 120, 85};

using Compute = int32_t (*)(const ka_isp_vyr_run_kernels *, const ka_pal_dvsstatistics_input *, void *);

// Both kernels share this fixture, since they fill the same record type and have the same
// signature. run_ points at history_, so a size set by Run is what the kernel reads.
class PalDvsGrid : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        std::memset(&params_, 0xAB, sizeof params_);
        history_ = {1920, 1080, {0, 0, 0, 0}, 1920, 1080, {0, 0, 0, 0}};
        run_.kernel_uuid = 10794;
        run_.enable = 1;
        run_.resolution_history = &history_;
    }
    // Passes a null input, so the grid follows from the resolution alone. params_ is not cleared
    // between runs; a test that compares two runs must copy the first result.
    int32_t Run(Compute compute, int32_t width, int32_t height)
    {
        history_.output_width = width;
        history_.output_height = height;
        return compute(&run_, nullptr, &params_);
    }
    ka_isp_vyr_resolution_info history_{};
    ka_isp_vyr_run_kernels run_{};
    ka_pal_vyr_dvsstatistics_params params_{};
};

TEST_F(PalDvsGrid, FullHdWorksOnHalfSizeAtLevelZero)
{
    ASSERT_EQ(Run(&ka_pal_compute_vyr_dvsstatistics, 1920, 1080), 0);
    EXPECT_EQ(params_.const_0, 6u);
    EXPECT_EQ(params_.downscaled, 0u);
    // Level 0 on 960 x 540: 10 x 7 blocks of 94 x 76 (95 is odd and lowered), windows 42 x 34 centred.
    const ka_pal_vyr_dvsstatistics_level &g = params_.level[0];
    // 10 x 7 = 70 blocks, below the level's limit of 84. The spans checked below come to 943 x 535
    // and so fit inside 960 x 540.
    EXPECT_EQ(g.grid_w, 10u);
    EXPECT_EQ(g.grid_h, 7u);
    EXPECT_EQ(g.block_w, 94u);
    EXPECT_EQ(g.block_h, 76u);
    EXPECT_EQ(g.const_a, 4u);
    EXPECT_EQ(g.const_b, 4u);
    EXPECT_EQ(g.enable, 1u);
    EXPECT_EQ(g.span_w, 10u * 94 + 3);
    EXPECT_EQ(g.span_h, 7u * 76 + 3);
    const ka_pal_vyr_dvsstatistics_window &w = params_.window[0];
    // Centring gives (94 - 42) / 2 = 26, and the end is the last count inside the window: 26 + 42
    // - 1 = 67. Down the block, half of 42 is 21, moved to 20, which ends at 20 + 34 - 1 = 53.
    EXPECT_EQ(w.win_x_start, 26u);
    EXPECT_EQ(w.win_y_start, 20u); // 76 - 34 = 42 has bit 1 set: one line earlier
    EXPECT_EQ(w.win_x_end, 67u);
    EXPECT_EQ(w.win_y_end, 53u);
    // Still the 0xAB fill from SetUp: a successful run leaves this word alone.
    EXPECT_EQ(params_.reserved_1, 0xABABABABu);
    for (int L = 0; L < ka_pal_dvs_levels; ++L)
    {
        EXPECT_LE(params_.level[L].grid_w * params_.level[L].grid_h, kCells1[L]) << L;
    }
}

TEST_F(PalDvsGrid, WidthHalvedOnlyPastTheReachOfLevelZero)
{
    // 2 x 255 counts x 12 blocks = 6120 pixels.
    struct Case
    {
        int32_t width;
        uint32_t downscaled;
    };
    for (const Case c : {Case{6120, 0}, Case{6121, 1}})
    {
        ASSERT_EQ(Run(&ka_pal_compute_vyr_dvsstatistics, c.width, 1080), 0);
        EXPECT_EQ(params_.downscaled, c.downscaled) << c.width;
    }
    ASSERT_EQ(Run(&ka_pal_compute_vyr_dvsstatistics, 6121, 1080), 0);
    // Halving applies to both sides and drops the odd pixel, so 6121 x 1080 must give the same
    // levels as 3060 x 540. The copy is needed because the next run overwrites params_.
    const ka_pal_vyr_dvsstatistics_params halved = params_;
    ASSERT_EQ(Run(&ka_pal_compute_vyr_dvsstatistics, 3060, 540), 0);
    EXPECT_EQ(std::memcmp(&halved.level, &params_.level, sizeof halved.level), 0);
}

TEST_F(PalDvsGrid, OddBlockWidthLoweredButNotBelowEighteen)
{
    // An odd width per block is lowered to the even one below, or raised to 18 from 17: never odd on any level.
    bool saw_eighteen = false;
    // The odd step alternates even and odd widths. The flag makes sure the sweep really meets a
    // block of 18, so the test cannot pass without reaching that limit.
    for (int32_t width = 64; width <= 4000; width += 7)
    {
        ASSERT_EQ(Run(&ka_pal_compute_vyr_dvsstatistics, width, 1080), 0);
        for (int L = 0; L < ka_pal_dvs_levels; ++L)
        {
            const uint32_t b = params_.level[L].block_w;
            EXPECT_TRUE(b % 2 == 0 || b == 5) << width << " level " << L << ": " << b; // 5 is the clamp's floor
            saw_eighteen = saw_eighteen || params_.level[L].block_w == 18;
        }
    }
    EXPECT_TRUE(saw_eighteen);
}

TEST_F(PalDvsGrid, DisabledStillComputesWithEnableZero)
{
    ASSERT_EQ(Run(&ka_pal_compute_vyr_dvsstatistics, 1920, 1080), 0);
    const ka_pal_vyr_dvsstatistics_params enabled = params_;
    // Disabling changes the enable words to 0 but not the geometry, so grid_w must match the copy
    // taken from the enabled run.
    run_.enable = 0;
    ASSERT_EQ(Run(&ka_pal_compute_vyr_dvsstatistics, 1920, 1080), 0);
    for (int L = 0; L < ka_pal_dvs_levels; ++L)
    {
        EXPECT_EQ(params_.level[L].enable, 0u);
        EXPECT_EQ(params_.level[L].grid_w, enabled.level[L].grid_w);
    }
}

TEST_F(PalDvsGrid, RefusesWithoutDescriptorHistoryOrSize)
{
    for (const Compute compute : {&ka_pal_compute_vyr_dvsstatistics, &ka_pal_compute_dvsstatistics_2})
    {
        EXPECT_EQ(compute(&run_, nullptr, nullptr), -1);
        EXPECT_EQ(Run(compute, 0, 1080), -1);
        EXPECT_EQ(Run(compute, 1920, 0), -1);
        run_.resolution_history = nullptr;
        EXPECT_EQ(compute(&run_, nullptr, &params_), -1);
        // Puts the history back, because the next pass of the loop calls Run for the other kernel
        // and needs it.
        run_.resolution_history = &history_;
    }
}

TEST_F(PalDvsGrid, RefusedRunStillClampsWhatTheRecordHolds)
{
    // Zeros instead of the pattern: each clamped field left at 0 must rise to its lower limit,
    // which shows that the clamps run even when the null descriptor is refused.
    std::memset(&params_, 0, sizeof params_);
    params_.level[0].block_w = 300;
    params_.level[2].block_w = 100;
    params_.level[1].span_w = 5000;
    params_.window[0].win_x_end = 1000;
    EXPECT_EQ(ka_pal_compute_dvsstatistics_2(nullptr, nullptr, &params_), -1);
    EXPECT_EQ(params_.level[0].grid_w, 1u); // 0 -> 1
    EXPECT_EQ(params_.level[0].grid_h, 1u);
    EXPECT_EQ(params_.level[0].block_w, 254u);
    EXPECT_EQ(params_.level[1].block_w, 16u);
    EXPECT_EQ(params_.level[2].block_w, 64u);
    EXPECT_EQ(params_.level[1].span_w, 4095u);
    EXPECT_EQ(params_.window[0].win_x_start, 3u);
    EXPECT_EQ(params_.window[0].win_x_end, 255u);
    EXPECT_EQ(params_.window[1].win_y_end, 5u);
    // Not clamped.
    EXPECT_EQ(params_.const_0, 0u);
    EXPECT_EQ(params_.level[0].enable, 0u);

    std::memset(&params_, 0, sizeof params_);
    EXPECT_EQ(ka_pal_compute_vyr_dvsstatistics(nullptr, nullptr, &params_), -1);
    // The two kernels have different lower limits: from the same zeros this one gives a grid width
    // of 2 and a block width of 5, where dvsstatistics_2 gives 1 and 16.
    EXPECT_EQ(params_.level[0].grid_w, 2u);
    EXPECT_EQ(params_.level[0].block_w, 5u);
}

TEST_F(PalDvsGrid, ClampLimitsOnAndPastTheirEdges)
{
    struct Case
    {
        uint32_t value, expected;
    };
    // dvsstatistics_2 level 0 block width 16..254.
    for (const Case c : {Case{15, 16}, Case{16, 16}, Case{254, 254}, Case{255, 254}})
    {
        // A null descriptor keeps the grid computation out of the way, so the value placed in the
        // record meets the clamp alone.
        ka_pal_vyr_dvsstatistics_params p{};
        p.level[0].block_w = c.value;
        ka_pal_compute_dvsstatistics_2(nullptr, nullptr, &p);
        EXPECT_EQ(p.level[0].block_w, c.expected) << c.value;
    }
    // A negative word compares as signed: it clamps low.
    ka_pal_vyr_dvsstatistics_params p{};
    // Read as signed this is -1, so it must become the lower limit 1; an unsigned comparison would
    // send it to the upper limit.
    p.level[0].grid_w = 0xFFFFFFFFu;
    ka_pal_compute_dvsstatistics_2(nullptr, nullptr, &p);
    EXPECT_EQ(p.level[0].grid_w, 1u);
}

TEST_F(PalDvsGrid, SecondKernelHalvesPastItsOwnReach)
{
    // 2 x 254 x 22 = 11176 across; 2 x 254 x 16 = 8128 down.
    struct Case
    {
        int32_t width, height;
        uint32_t downscaled;
    };
    // 8128 across is well within 11176 and causes no halving, while 8129 down is one line past
    // 8128 and does. Height alone can therefore trigger it.
    for (const Case c : {Case{8128, 4000, 0}, Case{8000, 8129, 1}, Case{1920, 1080, 0}})
    {
        ASSERT_EQ(Run(&ka_pal_compute_dvsstatistics_2, c.width, c.height), 0);
        EXPECT_EQ(params_.downscaled, c.downscaled) << c.width << "x" << c.height;
        for (int L = 0; L < ka_pal_dvs_levels; ++L)
        {
            EXPECT_LE(params_.level[L].grid_w * params_.level[L].grid_h, kCells2[L]);
        }
    }
}

TEST_F(PalDvsGrid, TinyImageStaysWithinTheClamps)
{
    for (const Compute compute : {&ka_pal_compute_vyr_dvsstatistics, &ka_pal_compute_dvsstatistics_2})
    {
        // A 1 x 1 image is accepted, not refused like a size of 0, and the clamps keep block
        // widths and window starts in range.
        ASSERT_EQ(Run(compute, 1, 1), 0);
        for (int L = 0; L < ka_pal_dvs_levels; ++L)
        {
            EXPECT_LE(params_.level[L].block_w, 255u);
            EXPECT_GE(params_.window[L].win_x_start, 3u);
        }
    }
}

} // namespace
