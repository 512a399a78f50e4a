// The shading adaptor: attenuation tables, the frame window, and the lens-shading grids following the white point
// between the simulated module's lights while staying put under a constant light.
#include "sim/uloloop/sim_ulo_loop.h"
#include "sim/uloloop/sim_ulo_loop_pa.h"
#include "sim/uloloop/sim_ulo_loop_sa.h"
#include "ulo/core/ka_ulo.h"
#include "ulo/sa/ka_ulo_sa.h"
#include "ulo/stats/ka_ulo_stats.h"
#include "ulo/tuning/ka_cmc.h"
#include "ulo/tuning/ka_ulo_tuning.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
sim::UloLoopOptions Options()
{
    sim::UloLoopOptions o;
    o.tuning_path = std::string(ORVEX_BINARY_DIR) + "/sim/data/cmc/SIMMOD01_cmc.ulob";
    return o;
}
} // namespace

TEST(SaAttenuation, RadialTablesAndBrightnessBrackets)
{
    const uint16_t pairs[3][2] = {{0, 100}, {500, 0}, {5000, 80}};
    const uint16_t w = 9, h = 7;
    std::vector<float> t(3 * w * h);
    ka_ulo_sa_build_attenuation_tables(pairs, 3, w, h, 5.0f, t.data());
    for (int i = 0; i < w * h; ++i)
        EXPECT_FLOAT_EQ(t[i], 1.0f); // 100 %: none
    const float *full = t.data() + w * h, *some = t.data() + 2 * w * h;
    EXPECT_FLOAT_EQ(full[3 * w + 4], 1.0f); // centre cell kept
    EXPECT_LT(full[0], 0.5f);
    EXPECT_GT(some[0], full[0]);
    EXPECT_LT(some[0], 1.0f);
    uint16_t lo = 9, hi = 9;
    struct Case
    {
        uint32_t b;
        uint16_t lo, hi;
    } cases[] = {{0, 0, 0}, {200, 0, 1}, {500, 1, 1}, {9000, 2, 2}};
    for (const Case &c : cases)
    {
        ASSERT_EQ(ka_ulo_sa_bracket_indices(pairs, 3, c.b, &lo, &hi), ka_err_none);
        EXPECT_EQ(lo, c.lo) << c.b;
        EXPECT_EQ(hi, c.hi) << c.b;
    }
    EXPECT_EQ(ka_ulo_sa_bracket_indices(nullptr, 3, 0, &lo, &hi), ka_err_argument);
}

TEST(SaAttenuation, InterpolationBetweenTheTablesAroundTheBrightness)
{
    const uint16_t pairs[4][2] = {{100, 90}, {500, 50}, {500, 40}, {1000, 10}};
    const struct
    {
        uint32_t b;
        uint16_t lower, upper;
        float percentage, upper_weight;
    } cases[] = {
        {0, 0, 0, 90.0f, 0.0f},   // below every table: the smallest brightness on both sides
        {100, 0, 0, 90.0f, 0.0f}, // on a table's brightness
        {300, 0, 2, 65.0f, 0.5f}, // half way to the later of the two tables at 500
        {499, 0, 2, 40.125f, 0.9975f}, {500, 2, 2, 40.0f, 0.0f},  // equal brightnesses: the later one wins
        {750, 2, 3, 25.0f, 0.5f},      {5000, 3, 3, 10.0f, 0.0f}, // above every table
    };
    for (const auto &c : cases)
    {
        const ka_ulo_sa_attenuation a = ka_ulo_sa_interpolate_attenuation(pairs, 4, c.b);
        EXPECT_EQ(a.lower, c.lower) << c.b;
        EXPECT_EQ(a.upper, c.upper) << c.b;
        EXPECT_NEAR(a.percentage, c.percentage, 1e-3f) << c.b;
        EXPECT_NEAR(a.upper_weight, c.upper_weight, 1e-5f) << c.b;
        EXPECT_NEAR(a.lower_weight, 1.0f - c.upper_weight, 1e-5f) << c.b;
    }
    const ka_ulo_sa_attenuation none = ka_ulo_sa_interpolate_attenuation(pairs, 0, 300);
    EXPECT_EQ(none.percentage, 0.0f);
    EXPECT_EQ(none.lower_weight, 0.0f);
}

// A history with its arrays, as the state holds it.
struct SaHistory
{
    uint16_t target[4] = {}, previous[4] = {}, applied[4] = {}, rebuilt[4] = {};
    uint8_t frame[16] = {};
    ka_ulo_sa_history h{target, previous, applied, rebuilt, 1, 1, -1.0f, 0, frame, 0, 0, 0, 0, {}, 0, 0};
};

TEST(SaDecision, FlagsOfTheRunsInputs)
{
    const ka_ulo_sa_attenuation att{80.0f, 0, 0, 1.0f, 0.0f};
    {
        SaHistory s;
        EXPECT_EQ(
            ka_ulo_sa_decide_update(&s.h, 5000, 5000, -1.0f, 0, 6553, nullptr, 4, 1000000, 300000, 0, &att, nullptr),
            0u);
    }
    {
        // The first run: no target yet (recompute) and an attenuation not yet applied (rebuild).
        SaHistory s;
        EXPECT_EQ(
            ka_ulo_sa_decide_update(&s.h, 5000, 4000, -1.0f, 2, 6553, nullptr, 4, 1000000, 300000, 0, &att, nullptr),
            3u);
        EXPECT_EQ(s.h.last_a, 5000u);
        EXPECT_EQ(s.h.last_b, 4000u);
        EXPECT_EQ(s.h.force, 1);
    }
    // Once rebuilt at 80 %, a change of the attenuation rebuilds from 5 % of the new percentage on.
    const struct
    {
        float percentage;
        uint32_t flags;
    } changes[] = {{80.0f, 0u}, {76.3f, 0u}, {76.0f, 1u}, {84.3f, 1u}};
    for (const auto &c : changes)
    {
        SaHistory s;
        s.target[0] = 256;
        s.h.rebuilt_attenuation = att;
        const ka_ulo_sa_attenuation now{c.percentage, 0, 0, 1.0f, 0.0f};
        EXPECT_EQ(ka_ulo_sa_decide_update(&s.h, 1, 1, -1.0f, 2, 6553, nullptr, 4, 1000000, 300000, 0, &now, nullptr),
                  c.flags)
            << c.percentage;
    }
    {
        // New frame parameters rebuild; the same ones again do not.
        SaHistory s;
        s.target[0] = 256;
        s.h.rebuilt_attenuation = att;
        const uint8_t frame[16] = {1};
        EXPECT_EQ(ka_ulo_sa_decide_update(&s.h, 1, 1, -1.0f, 2, 6553, frame, 4, 1000000, 300000, 0, &att, nullptr), 1u);
        EXPECT_EQ(ka_ulo_sa_decide_update(&s.h, 1, 1, -1.0f, 2, 6553, frame, 4, 1000000, 300000, 0, &att, nullptr), 0u);
    }
}

TEST(SaDecision, AnotherStatisticsGridRecomputesWithSmoothing)
{
    const ka_ulo_sa_attenuation att{80.0f, 0, 0, 1.0f, 0.0f};
    SaHistory s;
    s.target[0] = 256;
    s.h.rebuilt_attenuation = att;
    ka_ulo_rgbs_grid grid{};
    grid.width = 64;
    grid.height = 48;
    ka_ulo_stats_input_entry input{};
    input.rgbs_grid = &grid;
    ka_ulo_statistics statistics{};
    statistics.inputs = &input;
    statistics.num_inputs = 1;
    // The first grid is news; with a target already there the weights are recomputed and smoothed towards.
    EXPECT_EQ(ka_ulo_sa_decide_update(&s.h, 1, 1, -1.0f, 2, 6553, nullptr, 4, 1000000, 300000, 0, &att, &statistics),
              2u | 4u);
    EXPECT_EQ(s.h.smoothing, 1);
    EXPECT_EQ(s.h.force, 1);
    EXPECT_EQ(s.h.stats_width, 64);
    EXPECT_EQ(ka_ulo_sa_decide_update(&s.h, 1, 1, -1.0f, 2, 6553, nullptr, 4, 1000000, 300000, 0, &att, &statistics),
              4u);
    EXPECT_EQ(s.h.force, 0);
    // One row more is another grid.
    grid.height = 49;
    EXPECT_EQ(ka_ulo_sa_decide_update(&s.h, 1, 1, -1.0f, 2, 6553, nullptr, 4, 1000000, 300000, 0, &att, &statistics),
              2u | 4u);
    EXPECT_EQ(s.h.stats_height, 49);
    // Without a grid for the first input nothing is reported.
    input.rgbs_grid = nullptr;
    s.h.smoothing = 0;
    EXPECT_EQ(ka_ulo_sa_decide_update(&s.h, 1, 1, -1.0f, 2, 6553, nullptr, 4, 1000000, 300000, 0, &att, &statistics),
              0u);
}

TEST(SaSmoothing, StepsTowardsTheTargetWhenDue)
{
    SaHistory s;
    s.target[0] = 256;
    s.previous[1] = 256;
    // Without smoothing the target applies at once.
    ASSERT_TRUE(ka_ulo_sa_smooth_weights(&s.h, 2, 2, 300000, 0));
    EXPECT_EQ(s.applied[0], 256);
    EXPECT_EQ(s.applied[1], 0);
    EXPECT_FALSE(ka_ulo_sa_smooth_weights(&s.h, 0, 2, 300000, 0));
    // Step n is due half an adaptation time after step n - 1: at 150000 us, not a microsecond before.
    s.h.start_us = 0;
    s.h.steps = 1;
    EXPECT_FALSE(ka_ulo_sa_smooth_weights(&s.h, 4, 2, 300000, 149999));
    EXPECT_EQ(s.h.steps, 1);
    ASSERT_TRUE(ka_ulo_sa_smooth_weights(&s.h, 4, 2, 300000, 150000));
    EXPECT_EQ(s.h.steps, 2);
    // a = 682 of 1024: (256 x 682 + 512) / 1024 = 171 and (256 x 342 + 512) / 1024 = 86, scaled to a sum of 256.
    EXPECT_EQ(s.applied[0] + s.applied[1], 256);
    EXPECT_EQ(s.applied[0], 170);
    EXPECT_EQ(s.applied[1], 86);
}

TEST(SaWindow, FrameMapsToTheGridClippedAndShiftedInwards)
{
    ka_ulo_sa_window win{};
    const uint16_t whole[4] = {0, 0, 4096, 3072};
    ASSERT_EQ(ka_ulo_sa_map_frame_to_grid(whole, 4096, 3072, 9, 7, &win), ka_err_none);
    EXPECT_EQ(win.width, 9);
    EXPECT_EQ(win.height, 7);
    const uint16_t right[4] = {3000, 2000, 2048, 1536};
    ASSERT_EQ(ka_ulo_sa_map_frame_to_grid(right, 4096, 3072, 9, 7, &win), ka_err_none);
    EXPECT_EQ(win.width, 5);
    EXPECT_EQ(win.x0, 4); // shifted in from 7
    EXPECT_EQ(win.y0 + win.height, 7);
    EXPECT_EQ(ka_ulo_sa_map_frame_to_grid(whole, 0, 3072, 9, 7, &win), ka_err_argument);
}

TEST(SaRun, GridsFollowTheWhitePointAndStayUnderAConstantLight)
{
    sim::UloLoop loop(Options());
    ASSERT_TRUE(loop.Ok()) << loop.Error();
    ka_ulo_handle *h = loop.Handle();
    ASSERT_NE(h->sa, nullptr);
    const ka_cmc_lens_shading *ls = h->tuning->cmc->lens_shading;
    ASSERT_NE(ls, nullptr);
    ASSERT_GE(ls->num_lights, 4);
    const int red = 1; // green-red first row: position 1 is red
    ASSERT_NE(ls->lights[0].grids[red], nullptr);
    auto awb_at = [&](int light, uint32_t cct) {
        return ka_ulo_awb_output{ls->lights[light].chromaticity[0],
                                 ls->lights[light].chromaticity[1],
                                 ls->lights[light].chromaticity[0],
                                 ls->lights[light].chromaticity[1],
                                 cct,
                                 0};
    };
    auto corner = [&](const ka_ulo_sa_output *o) { return o->grids[red][0]; };
    ka_ulo_sa_output *out = nullptr;
    // At the D65 light, then at A: the red corner gain follows the lights' own grids (D65's is the larger).
    const ka_ulo_awb_output d65 = awb_at(0, 6504), a = awb_at(3, 2856);
    ka_ulo_awb_output mid = d65;
    mid.r_per_g = mid.final_r_per_g = (d65.final_r_per_g + a.final_r_per_g) / 2;
    mid.b_per_g = mid.final_b_per_g = (d65.final_b_per_g + a.final_b_per_g) / 2;
    mid.cct = 4000;
    const ka_ulo_sa_input at_d65{nullptr, &d65, 0.0f}, at_a{nullptr, &a, 0.0f}, at_mid{nullptr, &mid, 0.0f};
    // Each run follows a frame of the loop, whose statistics carry the time.
    sim::UloLoopFrame frame;
    auto run = [&](const ka_ulo_sa_input &in, int frames) {
        for (int i = 0; i < frames; ++i)
        {
            ASSERT_TRUE(loop.Next(&frame));
            ASSERT_EQ(ka_ulo_sa_run_v2(h, &in, &out), ka_err_none);
            ASSERT_NE(out, nullptr);
        }
    };
    run(at_d65, 1);
    EXPECT_EQ(out->updated, 1);
    const uint16_t c65 = corner(out);
    EXPECT_NEAR(c65, ls->lights[0].grids[red][0], ls->lights[0].grids[red][0] * 0.03);
    for (int i = 0; i < 40; ++i)
    {
        run(at_d65, 1);
        EXPECT_EQ(out->updated, 0); // constant light: no rebuild
        EXPECT_EQ(corner(out), c65);
    }
    run(at_a, 5);
    const uint16_t ca = corner(out);
    EXPECT_LT(ca, c65);
    run(at_mid, 5);
    const uint16_t cm = corner(out);
    EXPECT_GT(cm, ca);
    EXPECT_LT(cm, c65);
    // Gains never drop below unity.
    for (int p = 0; p < 16; ++p)
    {
        if (out->grids[p] == nullptr)
            continue;
        for (uint32_t i = 0; i < static_cast<uint32_t>(out->width) * out->height; ++i)
            ASSERT_GE(out->grids[p][i], 1u << out->fraction_bits);
    }
}

TEST(SaLights, TemperaturesComeFromTheLocusProjectionOfEachLight)
{
    sim::UloLoop loop(Options());
    ASSERT_TRUE(loop.Ok()) << loop.Error();
    const ka_ulo_sa_state *s = loop.Handle()->sa;
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->lights, 4u);
    const uint32_t kelvin[4] = {6504, 5003, 4230, 2856};
    const ka_ulo_tuning *t = loop.Handle()->tuning;
    for (uint32_t i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(static_cast<double>(s->temperature[i]), kelvin[i], kelvin[i] * 0.06) << i;
        EXPECT_NEAR(static_cast<double>(ka_ulo_sa_light_cct(t->cmc->lens_shading, i, t->color_locus)), kelvin[i],
                    kelvin[i] * 0.06)
            << i;
        EXPECT_NEAR(static_cast<double>(ka_ulo_sa_light_cct(t->cmc->lens_shading, i, nullptr)), kelvin[i],
                    kelvin[i] * 0.06)
            << i;
    }
    EXPECT_EQ(ka_ulo_sa_light_cct(t->cmc->lens_shading, 4, t->color_locus), 0u);
    // Every light has its weighting switch in the module's per-light grids.
    EXPECT_TRUE(s->has_switches);
    // The weights at a light's own chromaticity favour it.
    uint16_t w[ka_ulo_sa_max_lights] = {};
    ASSERT_EQ(ka_ulo_sa_compute_weights(s, loop.Handle()->statistics, s->chromaticity[3], w, s->lights), ka_err_none);
    EXPECT_GT(w[3], 200);
    EXPECT_EQ(ka_ulo_sa_compute_weights(s, nullptr, nullptr, w, s->lights), ka_err_argument);
}

TEST(SaRangeWeights, LightsBetweenAndNearestOnEachSide)
{
    const uint32_t cct[5] = {7500, 6500, 5000, 4000, 2850};
    uint16_t w[5] = {};
    struct Case
    {
        uint32_t a, b, prev_a, prev_b;
        uint16_t want[5];
    } cases[] = {
        // Between 5000 and 6500: both, and the nearest outside on each side.
        {5000, 6500, 5000, 6500, {64, 64, 64, 64, 0}},
        // Below every light but one: the nearest above and the one light below.
        {3000, 3000, 3000, 3000, {0, 0, 0, 128, 128}},
        // Above every light: only the nearest below (the second nearest only when the last temperature lay beyond
        // the nearest).
        {9000, 9000, 9000, 9000, {256, 0, 0, 0, 0}},
        {9000, 9000, 7000, 7000, {128, 128, 0, 0, 0}},
    };
    for (const Case &c : cases)
    {
        ASSERT_EQ(ka_ulo_sa_cct_range_weights(cct, 5, c.a, c.b, c.prev_a, c.prev_b, 6553, w), ka_err_none) << c.a;
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(w[i], c.want[i]) << c.a << " " << c.prev_a << " light " << i;
    }
    EXPECT_EQ(ka_ulo_sa_cct_range_weights(cct, 0, 5000, 5000, 1, 1, 6553, w), ka_err_not_found);
}

TEST(SaRadius, ImageCircleWidensTheRadialProfile)
{
    const float d = std::sqrt(4.0f * 4.0f + 3.0f * 3.0f); // 9 x 7 grid
    EXPECT_FLOAT_EQ(ka_ulo_sa_radius_factor(nullptr, nullptr, 9, 7), d);
    // From version 201: a radius in pixels on the full sensor.
    ka_cmc_color_filter_record cf{};
    cf.sensor_width = 4097;
    cf.sensor_height = 3073;
    std::vector<uint8_t> rec(16, 0);
    rec[0] = 16;
    rec[4] = 201;
    const uint32_t radius = 3000;
    std::memcpy(rec.data() + 8, &radius, 4);
    EXPECT_NEAR(ka_ulo_sa_radius_factor(rec.data(), &cf, 9, 7), 3000.0f / 2560.0f * d, 1e-3f);
    EXPECT_FLOAT_EQ(ka_ulo_sa_radius_factor(rec.data(), nullptr, 9, 7), d);
    // Below 201: a mask whose inside runs reach the corners of a 5 x 3 mask; a run list outside the record or a
    // mask with nothing further out than the grid's half-diagonal keeps it.
    struct Mask
    {
        uint32_t size;
        uint8_t format, key;
        uint16_t id;
        uint16_t w, h;
        uint32_t runs;
        const uint8_t *at;
        uint16_t run[4][2];
    } mask{};
    mask.size = sizeof(Mask);
    mask.format = 200;
    mask.w = 5;
    mask.h = 3;
    mask.runs = 2;
    mask.at = reinterpret_cast<const uint8_t *>(&mask.run);
    mask.run[0][0] = 1;
    mask.run[0][1] = 1; // cell 0, a corner
    mask.run[1][0] = 14;
    mask.run[1][1] = 0;
    const float d0 = std::sqrt(2.0f * 2.0f + 1.0f);
    EXPECT_NEAR(ka_ulo_sa_radius_factor(reinterpret_cast<const uint8_t *>(&mask), nullptr, 9, 7),
                std::max(d0, d) / d0 * d, 1e-3f);
    mask.runs = 1000;
    EXPECT_FLOAT_EQ(ka_ulo_sa_radius_factor(reinterpret_cast<const uint8_t *>(&mask), nullptr, 9, 7), d);
}

TEST(SaFlatField, ColourShadingOfTheModuleIsFlatAfterTheTables)
{
    sim::UloLoop loop(Options());
    ASSERT_TRUE(loop.Ok()) << loop.Error();
    sim::UloAwbStep awb(loop, {0, 0, nullptr, nullptr, -1.0f});
    sim::UloPaStep pa(loop, awb);
    sim::UloSaStep sa(loop, awb);
    sim::UloLoopFrame frame;
    std::printf("%-6s %12s %12s %14s %10s\n", "light", "before %", "after %", "corner/centre", "expected");
    for (const char *light : {"D65", "D50", "F2", "A"})
    {
        SCOPED_TRACE(light);
        loop.SetIlluminant(light);
        for (int f = 0; f < 30; ++f)
            ASSERT_TRUE(loop.Next(&frame));
        ASSERT_NE(sa.Result(), nullptr);
        double kelvin = 0, rg = 0, bg = 0;
        ASSERT_TRUE(sim::UloSceneTruth(loop.Applied(), &kelvin, &rg, &bg));
        sim::ChannelShading module;
        ASSERT_TRUE(sim::ModuleChannelShading(loop.Cmc(), kelvin, &module));
        sim::FlatFieldShading after, before;
        ASSERT_TRUE(sim::FlatFieldAfterSa(*sa.Result(), loop.Applied(), module, &after));
        // The same field through unity tables keeps the module's colour shading.
        ka_ulo_sa_output unity = *sa.Result();
        std::vector<uint16_t> one(static_cast<size_t>(unity.width) * unity.height, 1u << unity.fraction_bits);
        for (uint16_t *&g : unity.grids)
            if (g != nullptr)
                g = one.data();
        ASSERT_TRUE(sim::FlatFieldAfterSa(unity, loop.Applied(), module, &before));
        std::printf("%-6s %12.2f %12.2f %14.4f %10.4f\n", light, before.colour_shading, after.colour_shading,
                    after.corner_to_centre, after.expected_corner);
        EXPECT_GT(before.colour_shading, 4.0);
        EXPECT_LE(after.colour_shading, 2.0);
        EXPECT_NEAR(after.corner_to_centre, after.expected_corner, 0.03 * after.expected_corner);
    }
}

int RunUloCommand(int argc, char **argv);

TEST(SaFlatField, HostCommandPrintsTheColourShading)
{
    char illuminant[] = "--illuminant", a[] = "A", frames[] = "--frames", count[] = "30";
    char *args[] = {illuminant, a, frames, count};
    testing::internal::CaptureStdout();
    const int rc = RunUloCommand(4, args);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(rc, 0) << out;
    const size_t at = out.find("sa: colour shading ");
    ASSERT_NE(at, std::string::npos) << out;
    double shading = -1;
    ASSERT_EQ(std::sscanf(out.c_str() + at, "sa: colour shading %lf %%", &shading), 1) << out.substr(at);
    EXPECT_GE(shading, 0.0);
    EXPECT_LE(shading, 2.0);
    // After the white-balance and colour lines.
    EXPECT_LT(out.find("pa: mean delta-E "), at);
}

// A second road's tables (the still's whole array beside the video's band): the video's weights and attenuation cut
// where that road reads the array, with the adaptor's own state left the video's: frame by frame, through a light
// change, the video's results are a lone adaptor's (running the adaptor itself on the still's frame moved its
// state, and the two roads' tables parted).
TEST(SaRun, AnotherFramesTablesAreTheVideosWeightsThereAndLeaveTheAdaptorAsItWas)
{
    sim::UloLoop with(Options()), without(Options());
    ASSERT_TRUE(with.Ok()) << with.Error();
    ASSERT_TRUE(without.Ok()) << without.Error();
    ka_ulo_handle *h = with.Handle(), *plain = without.Handle();
    const ka_cmc_lens_shading *ls = h->tuning->cmc->lens_shading;
    ASSERT_NE(ls, nullptr);
    ASSERT_GE(ls->num_lights, 4);
    const ka_cmc_color_filter_record *cf = h->tuning->cmc->color_filter;
    ASSERT_NE(cf, nullptr);
    const auto params = [](uint16_t x, uint16_t y, uint16_t w, uint16_t hgt) {
        std::array<uint8_t, 16> p{};
        const uint16_t f[4] = {x, y, w, hgt};
        std::memcpy(p.data(), f, sizeof(f));
        return p;
    };
    const uint16_t band_top = static_cast<uint16_t>(cf->sensor_height / 8);
    const auto band = params(0, band_top, cf->sensor_width, static_cast<uint16_t>(cf->sensor_height - 2 * band_top));
    const auto whole = params(0, 0, cf->sensor_width, cf->sensor_height);
    ka_ulo_sa_window band_window{};
    const uint16_t band_frame[4] = {0, band_top, cf->sensor_width,
                                    static_cast<uint16_t>(cf->sensor_height - 2 * band_top)};
    ASSERT_EQ(ka_ulo_sa_map_frame_to_grid(band_frame, cf->sensor_width, cf->sensor_height, ls->width, ls->height,
                                          &band_window),
              ka_err_none);
    ASSERT_LT(band_window.height, ls->height) << "the band is less than the whole grid";
    ka_ulo_sa_output still{};
    std::vector<uint16_t> storage;
    EXPECT_EQ(ka_ulo_sa_frame_tables(h, whole.data(), &still, &storage), ka_err_not_ready) << "before any tables";
    EXPECT_EQ(ka_ulo_sa_frame_tables(h, whole.data(), nullptr, &storage), ka_err_argument);
    EXPECT_EQ(ka_ulo_sa_frame_tables(h, whole.data(), &still, nullptr), ka_err_argument);
    auto awb_at = [&](int light, uint32_t cct) {
        return ka_ulo_awb_output{ls->lights[light].chromaticity[0],
                                 ls->lights[light].chromaticity[1],
                                 ls->lights[light].chromaticity[0],
                                 ls->lights[light].chromaticity[1],
                                 cct,
                                 0};
    };
    const ka_ulo_awb_output d65 = awb_at(0, 6504), a = awb_at(3, 2856);
    sim::UloLoopFrame frame;
    int rebuilds = 0;
    for (int i = 0; i < 30; ++i)
    {
        const ka_ulo_sa_input in{band.data(), i < 5 ? &d65 : &a, 0.3f};
        ASSERT_TRUE(with.Next(&frame));
        ASSERT_TRUE(without.Next(&frame));
        ka_ulo_sa_output *out = nullptr, *ref = nullptr;
        ASSERT_EQ(ka_ulo_sa_run_v2(h, &in, &out), ka_err_none);
        ASSERT_EQ(ka_ulo_sa_run_v2(plain, &in, &ref), ka_err_none);
        ASSERT_NE(out, nullptr);
        ASSERT_NE(ref, nullptr);
        // The video's result is the one a lone adaptor gives, frame by frame.
        ASSERT_EQ(out->updated, ref->updated) << i;
        ASSERT_EQ(out->width, band_window.width);
        ASSERT_EQ(out->height, band_window.height);
        const size_t cells = size_t{out->width} * out->height;
        for (int p = 0; p < 16; ++p)
        {
            if (out->grids[p] != nullptr)
            {
                ASSERT_TRUE(std::equal(out->grids[p], out->grids[p] + cells, ref->grids[p])) << i << " " << p;
            }
        }
        rebuilds += out->updated;
        // The still's tables: the whole grid, whose band rows are the video's.
        ASSERT_EQ(ka_ulo_sa_frame_tables(h, whole.data(), &still, &storage), ka_err_none) << i;
        ASSERT_EQ(still.width, ls->width);
        ASSERT_EQ(still.height, ls->height);
        EXPECT_EQ(still.fraction_bits, out->fraction_bits);
        for (int p = 0; p < 16; ++p)
        {
            ASSERT_EQ(still.grids[p] == nullptr, out->grids[p] == nullptr);
            if (out->grids[p] == nullptr)
                continue;
            for (uint32_t y = 0; y < band_window.height; ++y)
                ASSERT_TRUE(std::equal(out->grids[p] + size_t{y} * band_window.width,
                                       out->grids[p] + size_t{y + 1} * band_window.width,
                                       still.grids[p] + size_t{band_window.y0 + y} * still.width + band_window.x0))
                    << i << " " << p << " " << y;
        }
        // The band's own frame gives the video's tables themselves.
        ka_ulo_sa_output same{};
        std::vector<uint16_t> sameStorage;
        ASSERT_EQ(ka_ulo_sa_frame_tables(h, band.data(), &same, &sameStorage), ka_err_none);
        for (int p = 0; p < 16; ++p)
        {
            if (out->grids[p] != nullptr)
            {
                ASSERT_TRUE(std::equal(out->grids[p], out->grids[p] + cells, same.grids[p])) << i << " " << p;
            }
        }
    }
    // The first tables and the light change's: the still's tables forced none (the lone adaptor's count).
    EXPECT_GE(rebuilds, 2);
}
