#include "sim/uloloop/sim_ulo_loop.h"
#include "sim/uloloop/sim_ulo_loop_sa.h"
#include "ulo/core/ka_ulo.h"
#include "ulo/core/ka_ulo_core.h"
#include "ulo/sa/ka_ulo_sa.h"
#include "ulo/tuning/ka_cmc.h"
#include "ulo/tuning/ka_ulo_tuning.h"
#include "ulo/stats/ka_ulo_stats.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <numeric>
#include <vector>

TEST(SaRefinement, CandidatesFromWeightsLinkedLightsAndTheLightsBelowTheScene)
{
    // Lights: D65 (id 1), D50 (id 12), F11 (id 6), A (id 3), D75 (id 20). The scene at 4000 K.
    const uint16_t cct[5] = {6500, 5000, 4000, 2856, 7500};
    const uint8_t ids[5] = {1, 12, 6, 3, 20};
    const uint16_t zero[5] = {};
    uint16_t scores[5];

    // Chromaticity weights above the third largest count; D50 links to D65 and D75.
    const uint16_t w[5] = {10, 150, 80, 16, 0};
    EXPECT_EQ(ka_ulo_sa_select_candidates(w, zero, zero, 4000, cct, ids, 5, scores), 5u);
    EXPECT_EQ(scores[0], 134); // D65 shares D50's 150 - 16
    EXPECT_EQ(scores[1], 134);
    EXPECT_EQ(scores[4], 134); // D75 too
    EXPECT_EQ(scores[2], 64);  // F11: 80 - 16, and at the scene's temperature
    EXPECT_EQ(scores[3], 1);   // A: the highest light below the scene takes part

    // An applied weight counts (less 20) only within 70 mireds of the scene.
    const uint16_t applied[5] = {0, 0, 100, 100, 0};
    const uint16_t flat[5] = {};
    EXPECT_EQ(ka_ulo_sa_select_candidates(flat, applied, zero, 4000, cct, nullptr, 5, scores), 2u);
    EXPECT_EQ(scores[2], 80); // 4000 K: 0 mireds
    EXPECT_EQ(scores[3], 1);  // 2856 K is 100 mireds away: only the below-the-scene pick
    EXPECT_EQ(scores[1], 0);  // 5000 K is 50 mireds away but had no applied weight

    // A single scoring light is no refinement.
    const uint16_t range[5] = {0, 0, 0, 0, 0};
    EXPECT_EQ(ka_ulo_sa_select_candidates(flat, zero, range, 2000, cct, nullptr, 5, scores), 0u);
    EXPECT_EQ(std::accumulate(scores, scores + 5, 0), 0);
    EXPECT_EQ(ka_ulo_sa_select_candidates(nullptr, zero, range, 4000, cct, nullptr, 5, scores), 0u);
}

TEST(SaRefinement, WeightsScaleToTwoHundredFiftySix)
{
    uint16_t weights[3] = {1, 1, 2};
    ASSERT_EQ(ka_ulo_sa_normalize_weights(weights, 3), ka_err_none);
    EXPECT_EQ(weights[0], 64);
    EXPECT_EQ(weights[1], 64);
    EXPECT_EQ(weights[2], 128);
    uint16_t none[2] = {};
    EXPECT_EQ(ka_ulo_sa_normalize_weights(none, 2), ka_err_corrupted);
    EXPECT_EQ(ka_ulo_sa_normalize_weights(nullptr, 2), ka_err_argument);
}

TEST(SaRefinement, BestAndSecondScoresOfAWindow)
{
    const float scores[5] = {301.0f, 12.0f, 250.0f, 40.0f, 300.5f};
    int32_t best = 0, second = 0;
    ka_ulo_sa_min_and_second(scores, 5, &best, &second);
    EXPECT_EQ(best, 1);
    EXPECT_EQ(second, 2);
    const float unscored[2] = {301.0f, 301.0f};
    ka_ulo_sa_min_and_second(unscored, 2, &best, &second);
    EXPECT_EQ(best, 0);
    EXPECT_EQ(second, -1);

}

TEST(SaRefinement, LightsOutsideTheUsableTemperaturesByBrightnessAreNoCandidates)
{
    // Dark scenes (brightness 10) allow 2000 to 5000 K, bright ones (1000) 4500 to 8000 K.
    uint32_t points[2] = {10, 1000};
    uint16_t lower[2] = {2000, 4500}, upper[2] = {5000, 8000};
    ka_ulo_sa_refinement r{};
    r.brightness_count = 2;
    r.brightness_points = points;
    r.lower_temperatures = lower;
    r.upper_temperatures = upper;
    const uint16_t cct[4] = {6500, 4000, 2856, 0};
    struct Case
    {
        uint32_t brightness;
        uint16_t kept[4];
    } cases[] = {{0, {0, 5, 5, 5}}, {2000, {5, 0, 0, 5}}, {505, {5, 5, 0, 5}}};
    for (const Case &c : cases)
    {
        uint16_t scores[4] = {5, 5, 5, 5};
        ka_ulo_sa_drop_unusable_lights(&r, c.brightness, cct, 4, scores);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(scores[i], c.kept[i]) << c.brightness << " light " << i;
    }
    uint16_t scores[4] = {5, 5, 5, 5};
    r.brightness_count = 0; // without tables every light stays
    ka_ulo_sa_drop_unusable_lights(&r, 0, cct, 4, scores);
    EXPECT_EQ(scores[0], 5);
}

TEST(SaRefinement, SlidingWindowsAndTheirWeights)
{
    // A 32 x 24 grid: blocks of 4 x 6, windows of 5 x 6 cells stepped by half a window.
    ka_ulo_sa_window_layout layout{};
    ASSERT_EQ(ka_ulo_sa_layout_windows(32, 24, 0.5f, 0.5f, &layout), ka_err_none);
    EXPECT_EQ(layout.window_width, 5);
    EXPECT_EQ(layout.window_height, 6);
    EXPECT_EQ(layout.columns, 11); // trunc(32 / 2.5 - 1)
    EXPECT_EQ(layout.rows, 7);     // 24 / 3 - 1
    EXPECT_EQ(layout.block_rows, 4);
    ka_ulo_sa_window_layout tall{};
    ASSERT_EQ(ka_ulo_sa_layout_windows(24, 32, 1.0f, 1.0f, &tall), ka_err_none);
    EXPECT_EQ(tall.block_rows, 6);
    EXPECT_EQ(tall.block_columns, 4);
    EXPECT_EQ(ka_ulo_sa_layout_windows(32, 24, 0.0f, 0.5f, &layout), ka_err_argument);
    EXPECT_EQ(ka_ulo_sa_layout_windows(5, 3, 1.0f, 1.0f, &layout), ka_err_argument); // windows of no cells

    // The corner blocks weigh 4, the edges 2, the middle 1: windows there count 1/4, 1/2 and 1.
    const float factors[24] = {4, 2, 2, 2, 2, 4, 2, 1, 1, 1, 1, 2, 2, 1, 1, 1, 1, 2, 4, 2, 2, 2, 2, 4};
    ASSERT_EQ(ka_ulo_sa_layout_windows(32, 24, 0.5f, 0.5f, &layout), ka_err_none);
    std::vector<float> weights(static_cast<size_t>(layout.rows) * layout.columns);
    ka_ulo_sa_window_weights(&layout, 0.5f, 0.5f, factors, weights.data());
    EXPECT_FLOAT_EQ(weights[0], 0.25f);
    EXPECT_FLOAT_EQ(weights[1], 1.0f / 3.0f); // halfway between the corner's 4 and the edge's 2
    EXPECT_FLOAT_EQ(weights[2], 0.5f);
    EXPECT_FLOAT_EQ(weights[2 * layout.columns + 2], 1.0f);
}

TEST(SaRefinement, MixedLightFlatFieldPicksTheLightWhoseShadingItShows)
{
    const std::string tuning = std::string(ORVEX_BINARY_DIR) + "/sim/data/cmc/SIMMOD01_cmc.ulob";
    sim::UloLoopOptions probe_options;
    probe_options.tuning_path = tuning;
    sim::UloLoop probe(probe_options);
    ASSERT_TRUE(probe.Ok()) << probe.Error();
    // A grey field whose white point lies halfway between the F2 and A lights, lit by one of them.
    struct Case
    {
        const char *light;
        uint32_t truth; // index among the module's lights D65, D50, F2, A
    } cases[] = {{"F2", 2}, {"A", 3}};
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.light);
        sim::UloLoopOptions o = probe_options;
        o.scene.scene = sim::SceneKind::Flat;
        o.scene.illuminant = c.light;
        o.stats.grid_width = 32;
        o.stats.grid_height = 24;
        double kelvin = 0, rg = 0, bg = 0;
        ASSERT_TRUE(sim::UloSceneTruth(o.scene, &kelvin, &rg, &bg));
        ASSERT_TRUE(sim::ModuleChannelShading(probe.Cmc(), kelvin, &o.scene.channel_shading));
        sim::UloLoop loop(o);
        ASSERT_TRUE(loop.Ok()) << loop.Error();
        sim::UloLoopFrame frame;
        for (int f = 0; f < 12; ++f)
            ASSERT_TRUE(loop.Next(&frame));
        ka_ulo_handle *h = loop.Handle();
        ASSERT_NE(h->sa, nullptr);
        uint16_t chroma[ka_ulo_sa_max_lights] = {0, 0, 128, 128};
        const uint16_t applied[ka_ulo_sa_max_lights] = {}, range[ka_ulo_sa_max_lights] = {};
        const ka_ulo_sa_window window{0, 0, h->tuning->cmc->lens_shading->width, h->tuning->cmc->lens_shading->height};
        const ka_ulo_sa_light_weight *table =
            ka_ulo_sa_refine_weights(h->statistics, chroma, applied, range, h->tuning->cmc, h->tuning->color_locus,
                                     &window, 3500, h->sa->temperature);
        ASSERT_NE(table, nullptr);
        std::printf("%-4s weights %u %u %u %u, confidence %.2f\n", c.light, chroma[0], chroma[1], chroma[2], chroma[3],
                    ka_ulo_stats_store_refinement(ka_ulo_stats_get_store(h->statistics))->confidence);
        EXPECT_GE(chroma[c.truth], 192);
        EXPECT_FLOAT_EQ(table[c.truth].weight, chroma[c.truth] / 256.0f);
        EXPECT_EQ(chroma[0] + chroma[1] + chroma[2] + chroma[3], 256);
    }
}

TEST(SaRefinement, FewerThanTwoCandidatesLeaveTheWeights)
{
    sim::UloLoopOptions o;
    o.tuning_path = std::string(ORVEX_BINARY_DIR) + "/sim/data/cmc/SIMMOD01_cmc.ulob";
    o.scene.scene = sim::SceneKind::Flat;
    sim::UloLoop probe(o);
    ASSERT_TRUE(probe.Ok()) << probe.Error();
    ASSERT_TRUE(sim::ModuleChannelShading(probe.Cmc(), 6504, &o.scene.channel_shading));
    sim::UloLoop loop(o);
    ASSERT_TRUE(loop.Ok()) << loop.Error();
    sim::UloLoopFrame frame;
    ASSERT_TRUE(loop.Next(&frame));
    ka_ulo_handle *h = loop.Handle();
    // Only the hottest light weighted, the scene colder than every light: no light lies below it.
    uint16_t chroma[ka_ulo_sa_max_lights] = {256, 0, 0, 0};
    const uint16_t none[ka_ulo_sa_max_lights] = {};
    const ka_ulo_sa_window window{0, 0, h->tuning->cmc->lens_shading->width, h->tuning->cmc->lens_shading->height};
    ASSERT_NE(ka_ulo_sa_refine_weights(h->statistics, chroma, none, none, h->tuning->cmc, h->tuning->color_locus,
                                       &window, 2000, h->sa->temperature),
              nullptr);
    EXPECT_EQ(chroma[0], 256);
    EXPECT_FLOAT_EQ(ka_ulo_stats_store_refinement(ka_ulo_stats_get_store(h->statistics))->result_flag, 1.0f);
    EXPECT_EQ(ka_ulo_sa_refine_weights(h->statistics, chroma, none, none, h->tuning->cmc, h->tuning->color_locus,
                                       nullptr, 2000, h->sa->temperature),
              nullptr);
}

TEST(SaRefinement, TheAdaptorsTablesFollowTheRefinedLight)
{
    sim::UloLoopOptions o;
    o.tuning_path = std::string(ORVEX_BINARY_DIR) + "/sim/data/cmc/SIMMOD01_cmc.ulob";
    sim::UloLoop probe(o);
    ASSERT_TRUE(probe.Ok()) << probe.Error();
    o.scene.scene = sim::SceneKind::Flat;
    o.scene.illuminant = "F2";
    double kelvin = 0, rg = 0, bg = 0;
    ASSERT_TRUE(sim::UloSceneTruth(o.scene, &kelvin, &rg, &bg));
    ASSERT_TRUE(sim::ModuleChannelShading(probe.Cmc(), kelvin, &o.scene.channel_shading));
    sim::UloLoop loop(o);
    ASSERT_TRUE(loop.Ok()) << loop.Error();
    ka_ulo_handle *h = loop.Handle();
    const ka_cmc_lens_shading *ls = h->tuning->cmc->lens_shading;
    // A white point halfway between the F2 and A lights: by chromaticity alone both weigh the same.
    ka_ulo_awb_output wb{};
    wb.r_per_g = wb.final_r_per_g = (ls->lights[2].chromaticity[0] + ls->lights[3].chromaticity[0]) / 2;
    wb.b_per_g = wb.final_b_per_g = (ls->lights[2].chromaticity[1] + ls->lights[3].chromaticity[1]) / 2;
    wb.cct = 3500;
    const ka_ulo_sa_input in{nullptr, &wb, 0.0f};
    ka_ulo_sa_output *out = nullptr;
    sim::UloLoopFrame frame;
    for (int f = 0; f < 12; ++f)
    {
        ASSERT_TRUE(loop.Next(&frame));
        ASSERT_EQ(ka_ulo_sa_run_v2(h, &in, &out), ka_err_none);
    }
    ASSERT_NE(out, nullptr);
    std::printf("lights %.2f %.2f %.2f %.2f\n", out->lights[0].weight, out->lights[1].weight, out->lights[2].weight,
                out->lights[3].weight);
    EXPECT_GT(out->lights[2].weight, 0.7f);
    EXPECT_EQ(out->lights[2].value, ls->lights[2].light_id);
}
