#include "ae_loop_util.h"
#include "sim/uloloop/sim_ulo_loop.h"
#include "sim/uloloop/sim_ulo_loop_sa.h"
#include "tuning_test_util.h"
#include "ulo/core/ka_ulo.h"
#include "ulo/core/ka_ulo_bytes.h"
#include "ulo/core/ka_ulo_core.h"
#include "ulo/sa/ka_ulo_sa.h"
#include "ulo/stats/ka_ulo_stats.h"
#include "ulo/tuning/ka_cmc.h"
#include "ulo/tuning/ka_ulo_tuning.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <numeric>
#include <string>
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

namespace
{
// Twelve frames of a grey field on a 32 x 24 statistics grid under the light (a named one, or "blackbody" at
// kelvin), shaded as the module's lens shades that light, at the library's built-in exposure level; the light's
// white point in rg and bg. Null, with a failure, when the loop cannot run.
std::unique_ptr<sim::UloLoop> FlatFieldLoop(const char *illuminant, double kelvin_in, double *rg, double *bg)
{
    const sim::UloLoopOptions probe_options = BuiltInTargetLoopOptions();
    sim::UloLoop probe(probe_options);
    EXPECT_TRUE(probe.Ok()) << probe.Error();
    sim::UloLoopOptions o = probe_options;
    o.scene.scene = sim::SceneKind::Flat;
    o.scene.illuminant = illuminant;
    o.scene.kelvin = kelvin_in;
    o.stats.grid_width = 32;
    o.stats.grid_height = 24;
    double kelvin = 0;
    if (!probe.Ok() || !sim::UloSceneTruth(o.scene, &kelvin, rg, bg) ||
        !sim::ModuleChannelShading(probe.Cmc(), kelvin, &o.scene.channel_shading))
    {
        ADD_FAILURE() << "no scene under " << illuminant;
        return nullptr;
    }
    auto loop = std::make_unique<sim::UloLoop>(o);
    EXPECT_TRUE(loop->Ok()) << loop->Error();
    sim::UloLoopFrame frame;
    for (int f = 0; f < 12 && loop->Ok(); ++f)
        if (!loop->Next(&frame))
        {
            ADD_FAILURE() << "frame " << f;
            return nullptr;
        }
    return loop->Ok() ? std::move(loop) : nullptr;
}
} // namespace

TEST(SaRefinement, MixedLightFlatFieldPicksTheLightWhoseShadingItShows)
{
    // The field is exposed at the library's built-in level, which its weights were laid out on.
    // A grey field whose white point lies halfway between the F2 and A lights, lit by one of them.
    struct Case
    {
        const char *light;
        uint32_t truth; // index among the module's lights D65, D50, F2, A
    } cases[] = {{"F2", 2}, {"A", 3}};
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.light);
        double rg = 0, bg = 0;
        const std::unique_ptr<sim::UloLoop> loop = FlatFieldLoop(c.light, 0, &rg, &bg);
        ASSERT_NE(loop, nullptr);
        ka_ulo_handle *h = loop->Handle();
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

namespace
{
// Per window record and light, the locus terms a refinement left: the distance from the locus point at the
// window's projection (array 5) and the temperature factor (array 6), with the window's smaller spread (array 3,
// never 0 in a scored window).
struct LocusTerms
{
    std::vector<float> distance, temperature, spread;
};

LocusTerms RefineAndRead(ka_ulo_handle *h, const ka_ulo_color_locus *locus)
{
    uint16_t chroma[ka_ulo_sa_max_lights] = {0, 0, 128, 128};
    const uint16_t none[ka_ulo_sa_max_lights] = {};
    const ka_ulo_sa_window window{0, 0, h->tuning->cmc->lens_shading->width, h->tuning->cmc->lens_shading->height};
    LocusTerms t;
    if (ka_ulo_sa_refine_weights(h->statistics, chroma, none, none, h->tuning->cmc, locus, &window, 3500,
                                 h->sa->temperature) == nullptr)
        return t;
    const ka_ulo_sa_refinement *r = ka_ulo_stats_store_refinement(ka_ulo_stats_get_store(h->statistics));
    for (uint32_t w = 0; w < ka_ulo_sa_window_records; ++w)
        for (uint32_t i = 0; i < r->light_count; ++i)
        {
            t.distance.push_back(r->windows[w]->scores[5][i]);
            t.temperature.push_back(r->windows[w]->scores[6][i]);
            t.spread.push_back(r->windows[w]->scores[3][i]);
        }
    return t;
}
} // namespace

// A scene colder than the locus' coldest point: its windows lie beyond the locus' end. Without the end's
// extension they are measured against the end point and its temperature; with the extension that the
// characterisation's curve gives, against the point across from them on the extension, nearer to them, and at
// the colder temperature there.
TEST(SaRefinement, WindowsBeyondTheLocusEndAreMeasuredOnItsExtension)
{
    double rg = 0, bg = 0;
    const std::unique_ptr<sim::UloLoop> loop = FlatFieldLoop("blackbody", 1800, &rg, &bg);
    ASSERT_NE(loop, nullptr);
    ka_ulo_handle *h = loop->Handle();
    ASSERT_NE(h->sa, nullptr);
    const ka_ulo_color_locus *plain = h->tuning->color_locus;
    ASSERT_NE(plain, nullptr);
    ASSERT_TRUE(plain->high_extension.empty()); // the module's characterisation carries no curve
    const std::vector<ka_ulo_locus_point> &pts = plain->segment_tables[0];
    const ka_ulo_point white{static_cast<float>(rg), static_cast<float>(bg), 0};
    ASSERT_EQ(ka_ulo_point_right_of_segment(&pts.front().across, &white), 1u) << "the scene lies beyond the end";

    // The curve B/G = a + d / R/G fitted to the module's locus by least squares.
    double s1 = 0, su = 0, suu = 0, sy = 0, suy = 0;
    for (const ka_ulo_locus_point &p : pts)
    {
        const double u = 1.0 / p.x;
        s1 += 1, su += u, suu += u * u, sy += p.y, suy += u * p.y;
    }
    const double d = (s1 * suy - su * sy) / (s1 * suu - su * su), a = (sy - d * su) / s1;
    std::vector<uint8_t> record_8 = LocusCurveRecord({static_cast<float>(a), 0.0f, -1.0f, static_cast<float>(d)});
    ka_cmc with_curve = *h->tuning->cmc;
    with_curve.record_8 = record_8.data();
    std::unique_ptr<ka_ulo_color_locus, decltype(&ka_ulo_color_locus_free)> extended(
        ka_ulo_color_locus_build(&with_curve, h->tuning->records, nullptr, nullptr), ka_ulo_color_locus_free);
    ASSERT_NE(extended, nullptr);
    ASSERT_EQ(extended->high_extension.size(), 7u);

    const LocusTerms before = RefineAndRead(h, plain);
    const LocusTerms after = RefineAndRead(h, extended.get());
    ASSERT_FALSE(before.distance.empty());
    ASSERT_EQ(before.distance.size(), after.distance.size());
    uint32_t scored = 0, nearer = 0, colder = 0;
    for (size_t k = 0; k < before.distance.size(); ++k)
    {
        if (!(before.distance[k] < 300) || !(after.distance[k] < 300) || !(before.spread[k] > 0))
            continue;
        ++scored;
        EXPECT_LE(after.distance[k], before.distance[k] + 1e-4f) << k;
        EXPECT_GE(after.temperature[k], before.temperature[k] - 1e-6f) << k;
        nearer += after.distance[k] < before.distance[k] - 1e-3f;
        colder += after.temperature[k] > before.temperature[k] + 1e-6f;
    }
    std::printf("scored %u, nearer %u, colder %u\n", scored, nearer, colder);
    EXPECT_GT(scored, 0u);
    EXPECT_EQ(nearer, scored);
    EXPECT_EQ(colder, scored);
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

namespace
{
// A refinement object of three lights over a few windows, each window's first scores given.
struct VoteFixture
{
    static constexpr uint32_t kLights = 3;
    std::vector<std::vector<float>> arrays;
    std::vector<ka_ulo_sa_window_record> records;
    int32_t votes[kLights] = {};
    ka_ulo_sa_refinement r{};

    explicit VoteFixture(const std::vector<std::vector<float>> &first)
    {
        records.resize(first.size());
        arrays.reserve(first.size() * ka_ulo_sa_score_arrays);
        for (size_t w = 0; w < first.size(); ++w)
        {
            for (uint32_t a = 0; a < ka_ulo_sa_score_arrays; ++a)
            {
                arrays.push_back(a == 0 ? first[w] : std::vector<float>(kLights, a == 4 ? 1.0f : 0.0f));
                records[w].scores[a] = arrays.back().data();
            }
            records[w].fill = 1.0f;
            records[w].slot = static_cast<uint16_t>(w);
            r.windows[w] = &records[w];
        }
        r.light_count = kLights;
        r.votes = votes;
    }
};
} // namespace

TEST(SaRefinement, TheVoteMovesTheWeightsToTheLightThatFitsTheWindows)
{
    const uint8_t all[3] = {1, 1, 1};
    const int32_t order[4] = {0, 1, 2, 3};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char *name;
        std::vector<float> scores; // the same in every window
        uint32_t m;
        ka_err status;
        uint16_t weights[3]; // from {128, 0, 128}
    } cases[] = {
        // Light 1 leads by far in every window, the others trail beyond the tolerance: full confidence.
        {"clear", {0.01f, 0.002f, 0.02f}, 3, ka_err_none, {0, 256, 0}},
        // No window carries a score: nothing changes.
        {"unscored", {301.0f, 301.0f, 301.0f}, 3, ka_err_not_found, {128, 0, 128}},
        // A single candidate is no choice.
        {"one candidate", {0.01f, 0.002f, 0.02f}, 1, ka_err_not_found, {128, 0, 128}},
        // A score that is not a number is an inconsistent likelihood.
        {"not a number", {nan, 0.002f, 0.004f}, 3, ka_err_corrupted, {128, 0, 128}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        VoteFixture f({c.scores, c.scores, c.scores, c.scores});
        uint16_t weights[3] = {128, 0, 128};
        EXPECT_EQ(ka_ulo_sa_vote(&f.r, weights, order, 4, c.m, 0.0008f, nullptr, all, 0), c.status);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(weights[i], c.weights[i]) << "light " << i;
    }

    // The best light gains, a light within the tolerance of it keeps its vote, the one that trails far loses;
    // from a single window the confidence stays partial, so the old weights still show.
    VoteFixture f({{0.0020f, 0.0022f, 0.02f}});
    uint16_t weights[3] = {0, 0, 256};
    ASSERT_EQ(ka_ulo_sa_vote(&f.r, weights, order, 1, 3, 0.0008f, nullptr, all, 0), ka_err_none);
    EXPECT_GT(f.votes[0], 0);
    EXPECT_EQ(f.votes[1], 0);
    EXPECT_LT(f.votes[2], 0);
    EXPECT_GT(f.r.confidence, 0.0f);
    EXPECT_LT(f.r.confidence, 1.0f);
    EXPECT_GT(weights[0], 0);
    EXPECT_EQ(weights[1], 0);
    EXPECT_GT(weights[2], 0);
    EXPECT_EQ(weights[0] + weights[1] + weights[2], 256);
    const int32_t outside[1] = {96};
    EXPECT_EQ(ka_ulo_sa_vote(&f.r, weights, outside, 1, 3, 0.0008f, nullptr, all, 0), ka_err_argument);
}

TEST(SaRefinement, ScoresTakeTheLocusTermsOfScoredCandidatesOnly)
{
    VoteFixture f({{0.001f, 301.0f, 0.001f}});
    f.arrays[4] = {2.0f, 2.0f, 2.0f};    // reference-distance factor
    f.arrays[5] = {0.01f, 0.01f, 0.01f}; // locus distance
    f.arrays[6] = {0.5f, 0.5f, 0.5f};    // temperature factor
    const uint8_t candidate[3] = {1, 1, 0};
    ka_ulo_sa_adjust_scores(&f.r, 1, candidate, 0.001f);
    EXPECT_FLOAT_EQ(f.arrays[0][0], 0.001f * 2 + 0.001f * 0.01f * 0.5f);
    EXPECT_FLOAT_EQ(f.arrays[0][1], 301.0f); // unscored
    EXPECT_FLOAT_EQ(f.arrays[0][2], 0.001f); // no candidate
}

TEST(SaRefinement, EachCellComesFromTheLastUnclippedInputAtItsRelativeExposure)
{
    // Input 0 (2 ms) shows a flat field lit by F2, input 1 (8 ms) the same field lit by A. Cells come from the
    // last input unless it clips there; the first input's cells count four times.
    sim::UloLoopOptions probe_options = BuiltInTargetLoopOptions();
    probe_options.max_inputs = 2;
    sim::UloLoop probe(probe_options);
    ASSERT_TRUE(probe.Ok()) << probe.Error();
    auto field = [&](const char *light, std::vector<uint8_t> *cells, std::unique_ptr<sim::UloLoop> *keep) {
        sim::UloLoopOptions o = probe_options;
        o.scene.scene = sim::SceneKind::Flat;
        o.scene.illuminant = light;
        o.stats.grid_width = 32;
        o.stats.grid_height = 24;
        double kelvin = 0, rg = 0, bg = 0;
        ASSERT_TRUE(sim::UloSceneTruth(o.scene, &kelvin, &rg, &bg));
        ASSERT_TRUE(sim::ModuleChannelShading(probe.Cmc(), kelvin, &o.scene.channel_shading));
        *keep = std::make_unique<sim::UloLoop>(o);
        ASSERT_TRUE((*keep)->Ok()) << (*keep)->Error();
        sim::UloLoopFrame frame;
        for (int f = 0; f < 12; ++f)
            ASSERT_TRUE((*keep)->Next(&frame));
        const ka_ulo_rgbs_grid *g = (*keep)->Handle()->statistics->inputs[0].rgbs_grid_uncorrected;
        ASSERT_NE(g, nullptr);
        cells->assign(g->cells, g->cells + 5u * g->width * g->height);
    };
    std::unique_ptr<sim::UloLoop> loop, other;
    std::vector<uint8_t> f2, a;
    ASSERT_NO_FATAL_FAILURE(field("F2", &f2, &loop));
    ASSERT_NO_FATAL_FAILURE(field("A", &a, &other));
    ka_ulo_handle *h = loop->Handle();

    struct Case
    {
        const char *name;
        bool clip_long; // the long input clips everywhere
        uint32_t truth;
    } cases[] = {{"long input", false, 3}, {"long input clipped", true, 2}};
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> long_cells = a;
        if (c.clip_long)
            for (size_t k = 0; k < long_cells.size(); k += 5)
                long_cells[k + 4] = 3; // saturated pixels in every cell
        ka_ulo_rgbs_grid grids[2] = {{f2.data(), 32, 24, 0, 0}, {long_cells.data(), 32, 24, 0, 0}};
        ka_ulo_rgbs_grid *grid_list[2] = {&grids[0], &grids[1]};
        ka_ulo_ae_exposure_params params[2] = {};
        ka_ulo_ae_exposure_result results[2] = {};
        for (int j = 0; j < 2; ++j)
        {
            params[j].exposure_time = j == 0 ? 2000 : 8000;
            params[j].analog_gain = params[j].digital_gain = 1.0f;
            params[j].aperture = -1.0f;
            params[j].stages[0] = {0, 1.0f};
            params[j].stages[1] = {1, 1.0f};
            params[j].num_stages = 2;
            results[j].exposure_index = static_cast<uint32_t>(j);
            results[j].exposure = &params[j];
        }
        ka_ulo_ae_results ae{};
        ae.exposures = results;
        ae.num_exposures = 2;
        ka_ulo_statistics_input in{};
        in.frame_id = 100;
        in.frame_ae_results = &ae;
        in.rgbs_grids = grid_list;
        in.num_rgbs_grids = 2;
        ASSERT_EQ(ka_ulo_statistics_set(h, &in), ka_err_none);
        ASSERT_EQ(h->statistics->num_inputs, 2u);
        uint16_t chroma[ka_ulo_sa_max_lights] = {0, 0, 128, 128};
        const uint16_t none[ka_ulo_sa_max_lights] = {};
        const ka_ulo_sa_window window{0, 0, h->tuning->cmc->lens_shading->width, h->tuning->cmc->lens_shading->height};
        ASSERT_NE(ka_ulo_sa_refine_weights(h->statistics, chroma, none, none, h->tuning->cmc, h->tuning->color_locus,
                                           &window, 3500, h->sa->temperature),
                  nullptr);
        const ka_ulo_sa_refinement *r = ka_ulo_stats_store_refinement(ka_ulo_stats_get_store(h->statistics));
        EXPECT_FLOAT_EQ(r->input_exposure[0], 4.0f);
        EXPECT_FLOAT_EQ(r->input_exposure[1], 1.0f);
        EXPECT_FLOAT_EQ(r->input_saturation[0], 216.75f);
        EXPECT_GE(chroma[c.truth], 192) << chroma[2] << " " << chroma[3];
    }
}

// The windows the vote takes, by their best scores: with N windows taking stops before a window whose best score is
// not below 0 once trunc(0.16 N) are clear or trunc(0.25 N) are taken, provided trunc(0.3 x trunc(0.16 N)) are clear.
TEST(SaRefinement, WindowsTakenByTheStopRule)
{
    struct Case
    {
        const char *name;
        std::vector<float> best, second;
        uint32_t taken;
        std::vector<int32_t> first; // the leading part of the order
    };
    const auto flat = [](uint32_t n, float best, float second) {
        return std::pair<std::vector<float>, std::vector<float>>(std::vector<float>(n, best),
                                                                 std::vector<float>(n, second));
    };
    std::vector<Case> cases;
    {
        auto [b, s] = flat(6, 2.0f, 2.1f);
        cases.push_back({"six windows: no clear goal, none taken", b, s, 0, {}});
    }
    {
        auto [b, s] = flat(7, 2.0f, 2.1f);
        cases.push_back({"seven windows: one taken", b, s, 1, {0}});
    }
    {
        auto [b, s] = flat(20, 2.0f, 2.1f);
        cases.push_back({"twenty, none clear: a quarter taken", b, s, 5, {0, 1, 2, 3, 4}});
    }
    {
        auto [b, s] = flat(20, 2.0f, 2.1f);
        for (int i : {0, 1, 2})
            s[i] = 2.7f; // 2.7 > 1.3 x 2.0
        cases.push_back({"twenty, three clear: stops at three", b, s, 3, {0, 1, 2}});
    }
    {
        auto [b, s] = flat(20, 2.0f, 2.1f);
        for (int i : {0, 1})
            s[i] = 2.6f; // exactly 1.3 x 2.0 is not clear
        cases.push_back({"twenty, second at 1.3 times the best is not clear", b, s, 5, {0, 1, 2, 3, 4}});
    }
    {
        auto [b, s] = flat(40, 2.0f, 2.1f);
        cases.push_back({"forty, none clear: the clear floor of one keeps taking", b, s, 40, {0}});
    }
    {
        auto [b, s] = flat(40, 2.0f, 2.1f);
        s[3] = 3.0f;
        cases.push_back({"forty, one clear: a quarter taken", b, s, 10, {0}});
    }
    {
        auto [b, s] = flat(6, -1.0f, -0.5f);
        b[5] = 4.0f;
        cases.push_back({"negative best scores never stop the taking", b, s, 5, {0, 1, 2, 3, 4}});
    }
    {
        auto [b, s] = flat(40, 301.0f, 301.0f);
        for (int i = 0; i < 4; ++i)
            b[i] = 5.0f - static_cast<float>(i); // four scored windows, all clear against the unscored 301
        cases.push_back({"unscored windows are ordered last and taken by the same rule", b, s, 10, {3, 2, 1, 0, 4}});
    }
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<int32_t> order(c.best.size(), -1);
        EXPECT_EQ(
            ka_ulo_sa_sort_windows(c.best.data(), c.second.data(), static_cast<uint32_t>(c.best.size()), order.data()),
            c.taken);
        for (size_t i = 0; i < c.first.size(); ++i)
            EXPECT_EQ(order[i], c.first[i]) << i;
    }
}

// Calibration tables that cannot be cut to the frame window end the refinement with its light table as it was: the
// weights handed in are neither refined nor written into the table.
TEST(SaRefinement, ATableThatCannotBeCutLeavesTheLightTable)
{
    sim::UloLoopOptions o;
    o.tuning_path = std::string(ORVEX_BINARY_DIR) + "/sim/data/cmc/SIMMOD01_cmc.ulob";
    o.scene.scene = sim::SceneKind::Flat;
    o.scene.illuminant = "F2";
    o.stats.grid_width = 32;
    o.stats.grid_height = 24;
    sim::UloLoop probe(o);
    ASSERT_TRUE(probe.Ok()) << probe.Error();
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
    const ka_cmc_lens_shading *ls = h->tuning->cmc->lens_shading;
    ka_ulo_sa_refinement *r = ka_ulo_stats_store_refinement(ka_ulo_stats_get_store(h->statistics));
    ASSERT_NE(r, nullptr);
    struct Row
    {
        const char *name;
        ka_ulo_sa_window window;
    } rows[] = {{"one column too wide", {0, 0, static_cast<uint16_t>(ls->width + 1), ls->height}},
                {"one row too high", {0, 0, ls->width, static_cast<uint16_t>(ls->height + 1)}},
                {"shifted past the right edge", {1, 0, ls->width, ls->height}}};
    for (const Row &row : rows)
    {
        SCOPED_TRACE(row.name);
        for (uint32_t i = 0; i < ka_ulo_sa_max_lights; ++i)
            r->light_table[i].weight = 0.125f;
        uint16_t chroma[ka_ulo_sa_max_lights] = {0, 0, 128, 128};
        const uint16_t none[ka_ulo_sa_max_lights] = {};
        const ka_ulo_sa_light_weight *table =
            ka_ulo_sa_refine_weights(h->statistics, chroma, none, none, h->tuning->cmc, h->tuning->color_locus,
                                     &row.window, 3500, h->sa->temperature);
        ASSERT_EQ(table, r->light_table);
        for (uint32_t i = 0; i < 4; ++i)
            EXPECT_EQ(table[i].weight, 0.125f) << i;
        EXPECT_EQ(chroma[2], 128);
        EXPECT_EQ(chroma[3], 128);
    }
}
