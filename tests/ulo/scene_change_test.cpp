// Scene-change detection on generated sequences and on hand-made grids.
#include "imath/ka_ulo_history.h"
#include "sim/ulostats/sim_ulo_stats.h"
#include "ulo/core/ka_ulo.h"
#include "ulo/scd/ka_ulo_scd.h"
#include "ulo/tuning/ka_ulo_tuning.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
struct HandleFree
{
    void operator()(ka_ulo_handle *h) const
    {
        ka_ulo_deinit(h);
    }
};
using HandlePtr = std::unique_ptr<ka_ulo_handle, HandleFree>;

// A score above this marks a scene change for the callers that act on one.
constexpr float kThreshold = 0.5f;

// Enabled, with the similarity ramps tuned for the simulated module's grid, on which the moving bar alone costs
// some 0.08 of similarity.
HandlePtr EnabledHandle()
{
    HandlePtr h(ka_ulo_init(nullptr, nullptr, nullptr, 32, 24, 1, nullptr, nullptr));
    ka_ulo_scd_tuning &t = h->tuning->records->scd;
    t.mode_a = 1;
    for (int k = 2; k < 4; ++k)
        t.regions[k][0].value_1 = 0.8f, t.regions[k][0].value_2 = 0.9f;
    EXPECT_EQ(ka_ulo_scd_set_tuning(h->scd, h->tuning), ka_err_none);
    return h;
}

// Feeds one generated frame (identifiers from 1) and runs the detector.
ka_ulo_scd_result Step(ka_ulo_handle *h, sim::UloStatsGenerator &gen, ka_err *status = nullptr)
{
    ka_ulo_statistics_input in{};
    EXPECT_TRUE(gen.Next(&in));
    in.frame_id += 1;
    EXPECT_EQ(ka_ulo_statistics_set(h, &in), ka_err_none);
    ka_ulo_scd_result *r = nullptr;
    const ka_err e = ka_ulo_scd_run(h, &r);
    if (status != nullptr)
        *status = e;
    EXPECT_NE(r, nullptr);
    return r != nullptr ? *r : ka_ulo_scd_result{};
}
} // namespace

TEST(SceneChange, StaticSceneMovingBarAndCut)
{
    // A still chart (the bar parked) and the chart with its moving bar both stay below the threshold.
    for (const double speed : {0.0, 6.0})
    {
        sim::UloSceneSettings chart;
        chart.bar_speed = speed;
        HandlePtr h = EnabledHandle();
        sim::UloStatsGenerator gen({}, chart);
        const ka_ulo_scd_result first = Step(h.get(), gen);
        EXPECT_EQ(first.score, -1.0f);
        EXPECT_EQ(first.similarity, 1.0f);
        EXPECT_EQ(first.difference, 0.0f);
        EXPECT_EQ(first.filtered_score, -1.0f);
        for (int f = 0; f < 30; ++f)
        {
            const ka_ulo_scd_result r = Step(h.get(), gen);
            EXPECT_GE(r.score, 0.0f) << speed << " " << f;
            EXPECT_LT(r.score, kThreshold) << speed << " " << f;
            EXPECT_LT(r.filtered_score, kThreshold) << speed << " " << f;
        }
        // The cut, written now, reaches the second frame from here; the score rises above the threshold on it.
        sim::UloSceneSettings cut = chart;
        cut.scene = sim::SceneKind::Cut;
        cut.seed = 5;
        gen.Write(cut);
        EXPECT_LT(Step(h.get(), gen).score, kThreshold);
        EXPECT_LT(Step(h.get(), gen).score, kThreshold);
        EXPECT_GT(Step(h.get(), gen).score, kThreshold) << speed;
    }
}

TEST(SceneChange, ZeroSizeAndOversizeGridsAreRefused)
{
    HandlePtr h = EnabledHandle();
    sim::UloStatsGenerator gen;
    Step(h.get(), gen);
    Step(h.get(), gen);
    const uint32_t entries = ka_ulo_history_get_count(h->scd->history);
    const float filtered = h->scd->result.filtered_score;
    std::vector<uint8_t> grid(48 * 36, 50);
    EXPECT_EQ(ka_ulo_scd_analyse(9, h->scd->previous_grid, grid.data(), 0, 24, h->scd), ka_err_argument);
    EXPECT_EQ(h->scd->result.score, -1.0f);
    EXPECT_EQ(ka_ulo_scd_analyse(9, h->scd->previous_grid, grid.data(), 48, 36, h->scd), ka_err_argument);
    h->scd->params.blocks_x = 16;
    h->scd->params.blocks_y = 13;
    EXPECT_EQ(ka_ulo_scd_analyse(9, h->scd->previous_grid, grid.data(), 32, 24, h->scd), ka_err_argument);
    EXPECT_EQ(ka_ulo_history_get_count(h->scd->history), entries);
    EXPECT_EQ(h->scd->result.filtered_score, filtered);
    // The whole run: a missing grid leaves the history alone.
    ka_ulo_statistics_input in{};
    gen.Next(&in);
    in.num_rgbs_grids = 0;
    in.frame_id = 40;
    ka_ulo_statistics_set(h.get(), &in);
    ka_ulo_scd_result *r = nullptr;
    EXPECT_EQ(ka_ulo_scd_run(h.get(), &r), ka_err_argument);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->score, -1.0f);
    EXPECT_EQ(ka_ulo_history_get_count(h->scd->history), entries);
}

TEST(SceneChange, TheFirstFrameSeenAlignsWhateverItsIdentifier)
{
    HandlePtr h = EnabledHandle();
    std::vector<uint8_t> grid(32 * 24, 200);
    ASSERT_EQ(ka_ulo_scd_analyse(0, h->scd->previous_grid, grid.data(), 32, 24, h->scd), ka_err_none);
    EXPECT_EQ(h->scd->result.score, -1.0f);
    EXPECT_EQ(h->scd->previous_grid[5], 200);
    ASSERT_EQ(ka_ulo_scd_analyse(1, h->scd->previous_grid, grid.data(), 32, 24, h->scd), ka_err_none);
    EXPECT_EQ(h->scd->result.score, -1.0f);
    ASSERT_EQ(ka_ulo_scd_analyse(2, h->scd->previous_grid, grid.data(), 32, 24, h->scd), ka_err_none);
    EXPECT_EQ(h->scd->result.score, 0.0f);
}

TEST(SceneChange, SkipChoosesTheAnalysedFrames)
{
    struct Case
    {
        int32_t skip;
        std::vector<uint64_t> analysed; // of frames 2 to 10
    } cases[] = {{0, {2, 3, 4, 5, 6, 7, 8, 9, 10}}, {1, {2, 4, 6, 8, 10}}, {2, {2, 5, 8}}, {3, {2, 6, 10}}, {-1, {}}};
    for (const Case &c : cases)
    {
        HandlePtr h = EnabledHandle();
        h->scd->params.skip = c.skip;
        std::vector<uint8_t> previous(32 * 24), grid(32 * 24);
        std::vector<uint64_t> seen;
        for (uint64_t f = 1; f <= 10; ++f)
        {
            // Frame f differs from the frame before by f, so an analysed frame shows difference f.
            std::fill(grid.begin(), grid.end(), static_cast<uint8_t>(10 + f * (f + 1) / 2));
            ka_ulo_scd_analyse(f, previous.data(), grid.data(), 32, 24, h->scd);
            if (f > 1 && h->scd->result.difference == static_cast<float>(f))
            {
                seen.push_back(f);
            }
            else if (f > 2)
            {
                EXPECT_EQ(h->scd->result.score, h->scd->last_score);
            }
            // The previous grid advances on every frame.
            EXPECT_EQ(previous[0], grid[0]);
        }
        EXPECT_EQ(seen, c.analysed) << "skip " << c.skip;
    }
}

TEST(SceneChange, FeaturesAndScore)
{
    ka_ulo_scd_params p;
    ka_ulo_scd_default_params(&p);
    std::vector<float> diffs(48), sims(48), weights(48);
    // Equal grids: difference 0 and similarity 1 give score 0; the bounds' ends give full memberships.
    std::fill(diffs.begin(), diffs.end(), 0.0f);
    std::fill(sims.begin(), sims.end(), 1.0f);
    EXPECT_EQ(ka_ulo_scd_score(&p, 32, 24, 0.0f, 1.0f, diffs.data(), sims.data(), weights.data()), 0.0f);
    std::fill(diffs.begin(), diffs.end(), 38.25f);
    std::fill(sims.begin(), sims.end(), 0.92f);
    EXPECT_FLOAT_EQ(ka_ulo_scd_score(&p, 32, 24, 38.25f, 0.92f, diffs.data(), sims.data(), weights.data()), 1.0f);
    std::fill(sims.begin(), sims.end(), 0.97f);
    EXPECT_FLOAT_EQ(ka_ulo_scd_score(&p, 32, 24, 38.25f, 0.97f, diffs.data(), sims.data(), weights.data()), 0.5f);
    // Block differences: 9 columns in blocks of 3 leave the fourth block without cells; 10 columns give it one
    // column, which holds its own cells' mean; without per-block every block holds the grid's mean.
    std::vector<uint8_t> x(10 * 4, 10), y(10 * 4, 10);
    for (int r = 0; r < 4; ++r)
        x[r * 9 + 8] = 30;
    std::vector<float> blocks(4, -1.0f);
    ka_ulo_scd_mean_abs_diff(x.data(), y.data(), 9, 4, 4, 1, true, blocks.data());
    EXPECT_FLOAT_EQ(blocks[2], 80.0f / 12);
    EXPECT_EQ(blocks[3], 0.0f);
    std::fill(x.begin(), x.end(), 10);
    for (int r = 0; r < 4; ++r)
        x[r * 10 + 9] = 30;
    ka_ulo_scd_mean_abs_diff(x.data(), y.data(), 10, 4, 4, 1, true, blocks.data());
    EXPECT_FLOAT_EQ(blocks[3], 20.0f);
    EXPECT_FLOAT_EQ(ka_ulo_scd_mean_abs_diff(x.data(), y.data(), 10, 4, 4, 1, false, blocks.data()), 2.0f);
    EXPECT_FLOAT_EQ(blocks[0], 2.0f);
}

TEST(SceneChange, TuningIsNormalisedOrRefused)
{
    HandlePtr h = EnabledHandle();
    ka_ulo_scd_tuning &t = h->tuning->records->scd;
    const float weights[4] = {1, 1, 2, 0};
    for (int k = 0; k < 4; ++k)
        t.regions[k][0].weight = weights[k];
    t.values[0] = 4;
    t.mode_b = 2;
    ASSERT_EQ(ka_ulo_scd_set_tuning(h->scd, h->tuning), ka_err_none);
    EXPECT_FLOAT_EQ(h->scd->params.features[2].weight, 0.5f);
    EXPECT_EQ(h->scd->params.blocks_x, 4u);
    EXPECT_EQ(h->scd->params.skip, 2);
    EXPECT_EQ(h->scd->params.features[2].rising, 0);
    // Weights adding up to nothing: refused, the previous tuning stays.
    const float zero[4] = {1, -1, 0, 0};
    for (int k = 0; k < 4; ++k)
        t.regions[k][0].weight = zero[k];
    t.values[0] = 9;
    EXPECT_EQ(ka_ulo_scd_set_tuning(h->scd, h->tuning), ka_err_argument);
    EXPECT_EQ(h->scd->params.blocks_x, 4u);
    EXPECT_FLOAT_EQ(h->scd->params.features[2].weight, 0.5f);
    EXPECT_EQ(ka_ulo_scd_set_tuning(nullptr, h->tuning), ka_err_argument);
    EXPECT_EQ(ka_ulo_scd_init(nullptr, 32, 24, nullptr), nullptr);
    // Disabled: the run refuses without touching the result.
    t.mode_a = 0;
    t.regions[1][0].weight = 1;
    ASSERT_EQ(ka_ulo_scd_set_tuning(h->scd, h->tuning), ka_err_none);
    EXPECT_EQ(ka_ulo_scd_process(h->statistics, h->scd), ka_err_argument);
}
