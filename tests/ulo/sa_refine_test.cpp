#include "ulo/sa/ka_ulo_sa.h"
#include "ulo/stats/ka_ulo_stats.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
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
