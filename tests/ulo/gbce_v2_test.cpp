// Second-generation tone curves: the curve and table routines, the state and its tuning, frame runs on small
// grids, the holds, the exposure feedback and the test-scene detectors.
#include "gbce_frames.h"
#include "tuning_test_util.h"

#include "imath/ka_ulo_history.h"
#include "sim/uloloop/sim_ulo_loop.h"
#include "ulo/core/ka_ulo.h"
#include "ulo/gbce/ka_ulo_gbce_v2.h"
#include "ulo/stats/ka_ulo_stats.h"
#include "ulo/tuning/ka_ulo_tuning.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace
{
using StorePtr = std::unique_ptr<ka_ulo_stats_store, FreeWith<ka_ulo_stats_store_deinit>>;
using ArenaPtr = std::unique_ptr<ka_arena, FreeWith<ka_arena_destroy>>;

constexpr uint32_t kN = ka_ulo_gbce_lut_size;

// The tone curve's share of a library: default tuning (made the second generation, with every stage on), a
// store, an arena and a maker note.
struct GbceV2
{
    TuningPtr tuning{ka_ulo_tuning_init(nullptr, nullptr, nullptr, nullptr)};
    MknPtr mkn{ka_mkn_create(0, 1 << 18, 0)};
    StorePtr store;
    ArenaPtr arena{ka_arena_create(ka_ulo_gbce_v2_state_size() + 4096)};
    ka_ulo_gbce_v2_state *state = nullptr;

    explicit GbceV2(uint16_t w = 16, uint16_t h = 12)
        : store(ka_ulo_stats_store_init(nullptr, tuning.get(), w, h, 2, nullptr, nullptr))
    {
        tuning->records->gbce_v2.flags = 0x40 | 0x10;
    }
    ka_ulo_gbce_v2_tuning &Tuning()
    {
        return tuning->records->gbce_v2;
    }
    ka_ulo_gbce_v2_state *Create()
    {
        state = ka_ulo_gbce_v2_init(arena.get(), tuning.get(), store.get(), mkn.get(), nullptr);
        return state;
    }
    ~GbceV2()
    {
        ka_ulo_gbce_v2_deinit(state);
    }
    uint32_t RecordSize(uint8_t format, uint16_t id)
    {
        ka_binary_data view = ka_mkn_serialize(mkn.get(), 0);
        ka_mkn_record_header query{0, format, 0, id};
        return ka_mkn_get_record(&view, nullptr, &query, nullptr) == 0 ? query.size : 0;
    }
};

void ExpectSoundMap(const ka_ulo_gbce_output &out)
{
    ASSERT_EQ(out.tone_map_lut_size, kN);
    ASSERT_NE(out.tone_map_lut, nullptr);
    for (uint32_t i = 0; i < kN; ++i)
        ASSERT_TRUE(std::isfinite(out.tone_map_lut[i]) && out.tone_map_lut[i] >= 0.0f) << i;
    // The curve the map makes (level x gain) rises from 0 to 1 and stays inside [0, 1].
    float last = 0.0f;
    for (uint32_t i = 1; i < kN; ++i)
    {
        const float y = static_cast<float>(i) / (kN - 1) * out.tone_map_lut[i];
        ASSERT_GE(y, last - 1e-4f) << i;
        ASSERT_LE(y, 1.0f + 1e-4f) << i;
        last = y;
    }
    EXPECT_NEAR(last, 1.0f, 1e-3f);
}

// The mean over a frame's cells of (curve(level))^0.45, the brightness the curve is asked to reach.
float MeanAfterCurve(const GbceFrame &f, const ka_ulo_gbce_output &out)
{
    double sum = 0.0;
    const uint32_t n = static_cast<uint32_t>(f.grid.width) * f.grid.height;
    for (uint32_t i = 0; i < n; ++i)
    {
        const float u = f.cells[5 * i] / 255.0f;
        const uint32_t j = std::min<uint32_t>(static_cast<uint32_t>(u * (kN - 1) + 0.5f), kN - 1);
        sum += std::pow(std::min(u * out.tone_map_lut[j], 1.0f), 0.45f);
    }
    return static_cast<float>(sum / n);
}
} // namespace

TEST(GbceV2Curves, PowerAndToeCurvesAndGainTables)
{
    std::vector<float> g(kN), h(kN);
    // Exponent 1 over [0.1, 0.9]: both curves are the linear stretch.
    ka_ulo_gbce_power_curve(1.0f, 0.1f, 0.8f, kN, g.data());
    ka_ulo_gbce_toe_curve(1.0f, 0.05f, 8.0f, 0.1f, 0.8f, 0.25f, 100.0f, kN, h.data());
    for (uint32_t i = 300; i < 1800; i += 97)
    {
        const float u = static_cast<float>(i) / (kN - 1);
        EXPECT_NEAR(g[i] * u, (u - 0.1f) / 0.8f, 1e-4f) << i;
        EXPECT_NEAR(h[i] * u, (u - 0.1f) / 0.8f, 1e-4f) << i;
    }
    EXPECT_EQ(g[0], g[1]);
    EXPECT_EQ(g[100], 0.0f);                            // below the dark level
    EXPECT_NEAR(g[2000] * 2000 / 2047.0f, 1.0f, 1e-5f); // above the bright level the output is full
    // Level 0 takes the first gain whatever the strength; the last entry the table's last one.
    std::vector<float> lut(16, 2.0f);
    lut[0] = 3.0f;
    std::vector<float> t(kN, 1.0f);
    ka_ulo_gbce_apply_lut(t.data(), lut.data(), 0.0f, kN, 16);
    EXPECT_EQ(t[0], 3.0f);
    EXPECT_EQ(t[1000], 1.0f);
    ka_ulo_gbce_apply_lut(t.data(), lut.data(), 1.0f, kN, 16);
    EXPECT_EQ(t[kN - 1], 2.0f);
    EXPECT_EQ(t[1000], 2.0f);
    std::vector<float> a(16, 1.0f), b(16, 3.0f), u(kN, 1.0f);
    ka_ulo_gbce_apply_lut_blend(u.data(), a.data(), b.data(), 1.0f, 0.25f, kN, 16);
    EXPECT_FLOAT_EQ(u[kN - 1], 2.5f);
    // The shoulder starts at (x0, y0) and reaches 1 at the bright level.
    EXPECT_NEAR(ka_ulo_gbce_shoulder(0.6, 0.05, 0.5, 0.6, 0.7, 0.95), 0.7, 1e-9);
    EXPECT_NEAR(ka_ulo_gbce_shoulder(0.95, 0.05, 0.5, 0.6, 0.7, 0.95), 1.0, 1e-9);
}

TEST(GbceV2Curves, HistogramMeasures)
{
    std::vector<uint32_t> h(256, 0);
    h[0] = 500;
    EXPECT_EQ(ka_ulo_gbce_power_mean_ratio(h.data(), 256, 0.45f, 1.0f), 0.0f); // only bin 0
    EXPECT_EQ(ka_ulo_gbce_dark_bins_mean(0, h.data(), 256), 1.0f);
    EXPECT_FLOAT_EQ(ka_ulo_gbce_dark_bins_mean(18, h.data(), 256), 1.0f / 256.0f);
    // With 256 bins and 0.3, the darkest 18 bins count.
    std::vector<uint32_t> d(256, 0);
    d[17] = 10;
    d[18] = 1000;
    EXPECT_FLOAT_EQ(ka_ulo_gbce_dark_fraction_mean(0.3f, d.data(), 256), 18.0f / 256.0f);
    d[17] = 0;
    EXPECT_EQ(ka_ulo_gbce_dark_fraction_mean(0.3f, d.data(), 256), 0.0f);
    // A gap of empty bins between two clusters; a gap holding no pixel writes neither side.
    std::vector<uint32_t> g(256, 0);
    for (int i = 10; i < 20; ++i)
        g[i] = 1000;
    for (int i = 200; i < 205; ++i)
        g[i] = 1000;
    ka_ulo_gbce_gap gap{};
    gap.below = gap.above = 77;
    ka_ulo_gbce_histogram_gap(g.data(), 256, 15000, 20, 0.03f, &gap);
    EXPECT_EQ(gap.count, 0u);
    EXPECT_EQ(gap.below, 77u);
    g[120] = 1;
    ka_ulo_gbce_histogram_gap(g.data(), 256, 15001, 20, 0.03f, &gap);
    EXPECT_EQ(gap.count, 1u);
    EXPECT_EQ(gap.start, 20u);
    EXPECT_EQ(gap.end, 199u);
    EXPECT_EQ(gap.below, 10000u);
    EXPECT_EQ(gap.above, 5000u);
    // The busiest cluster of a region histogram wins.
    std::vector<uint32_t> r(256, 0);
    for (int i = 50; i < 55; ++i)
        r[i] = 40;
    for (int i = 150; i < 160; ++i)
        r[i] = 80;
    float mean = 0.0f;
    ASSERT_EQ(ka_ulo_gbce_histogram_cluster(r.data(), 1000, 5, &mean), ka_err_none);
    EXPECT_NEAR(mean, 154.5f, 1.0f);
    std::vector<uint32_t> empty(256, 0);
    ASSERT_EQ(ka_ulo_gbce_histogram_cluster(empty.data(), 0, 5, &mean), ka_err_none);
    EXPECT_EQ(mean, 0.0f);
}

TEST(GbceV2Curves, HistogramExponentMeetsTheTarget)
{
    std::vector<uint32_t> h(256, 0);
    for (int i = 20; i < 60; ++i)
        h[i] = 100; // a dark scene
    float e = 1.0f, knee = 0, lin = 0, pw = 0;
    ka_ulo_gbce_v2_histogram_exponent(h.data(), 256, 0.0f, 1.0f, 0.45f, 8, 0.125f, 0.0f, 0.1f, 0.45f, 0.001f, 32768.0f,
                                      &e, &knee, &lin, &pw, 1.0f);
    EXPECT_LT(e, 1.0f); // a dark scene is lifted
    double s = 0, t = 0;
    for (int j = 20; j < 60; ++j)
    {
        s += 100 * std::pow(j / 255.0, 0.45 * e);
        t += 100;
    }
    EXPECT_NEAR(s / t, 0.45, 0.01);
    // A target the start exponent meets leaves it unchanged.
    float e2 = 1.0f;
    const float met = static_cast<float>([&] {
        double a = 0, n = 0;
        for (int j = 20; j < 60; ++j)
            a += 100 * std::pow(std::max(j / 255.0, 0.5 / 32768), 0.45), n += 100;
        return a / n;
    }());
    ka_ulo_gbce_v2_histogram_exponent(h.data(), 256, 0.0f, 1.0f, met, 8, 0.125f, 0.0f, 0.1f, 0.45f, 0.001f, 32768.0f,
                                      &e2, &knee, &lin, &pw, 1.0f);
    EXPECT_EQ(e2, 1.0f);
}

TEST(GbceV2LocalContrast, NeighbourhoodRepeatsTheEdgeCells)
{
    // A 3 x 2 grid: cell k holds k.
    const float cells[6] = {0, 1, 2, 3, 4, 5};
    const struct
    {
        uint32_t index;
        float window[9];
    } cases[] = {
        {0, {0, 0, 1, 0, 0, 1, 3, 3, 4}}, // top-left corner
        {2, {1, 2, 2, 1, 2, 2, 4, 5, 5}}, // top-right corner: the last column repeats
        {4, {0, 1, 2, 3, 4, 5, 3, 4, 5}}, // bottom row: the last row repeats
    };
    for (const auto &c : cases)
    {
        float window[9];
        ka_ulo_gbce_neighbourhood(cells, 3, 2, c.index, window);
        for (int k = 0; k < 9; ++k)
            EXPECT_EQ(window[k], c.window[k]) << c.index << " " << k;
    }
}

TEST(GbceV2LocalContrast, FlatGridLeavesTheMapAndHalfLevelKeepsGainOne)
{
    GbceV2 g;
    g.Tuning().flags |= 0x2;
    ASSERT_NE(g.Create(), nullptr);
    // Before any table the local-contrast gains are unity.
    for (uint32_t i = 0; i < kN; ++i)
        ASSERT_EQ(g.state->lc_lut[i], 1.0f);
    std::vector<float> flat(16 * 12, 0.3f), lut(kN, 0.0f);
    ka_ulo_gbce_v2_local_contrast_lut(flat.data(), 16, 12, lut.data(), kN, g.state);
    // A flat grid gathers every cell at one level with no contrast: that level is lifted (it lies below 0.5).
    EXPECT_GT(lut[614], 1.0f);
    EXPECT_NEAR(lut[1023], 1.0f, 1e-3f);
    // Cells spread one to a level, further apart than the box filter reaches: every density falls below the
    // mean and the table is all ones.
    std::vector<float> spread(16 * 12);
    for (uint32_t i = 0; i < spread.size(); ++i)
        spread[i] = static_cast<float>(i) / spread.size();
    ka_ulo_gbce_v2_local_contrast_lut(spread.data(), 16, 12, lut.data(), kN, g.state);
    for (uint32_t i = 0; i < kN; ++i)
        ASSERT_EQ(lut[i], 1.0f) << i;
    std::vector<float> two(16 * 12);
    for (uint32_t i = 0; i < two.size(); ++i)
        two[i] = (i / 16) < 6 ? 0.2f : 0.8f;
    ka_ulo_gbce_v2_local_contrast_lut(two.data(), 16, 12, lut.data(), kN, g.state);
    EXPECT_EQ(lut[0], 1.0f);
    EXPECT_EQ(lut[kN - 1], 1.0f);
    EXPECT_NEAR(lut[1023], 1.0f, 1e-3f);
    EXPECT_GE(lut[410], 1.0f);  // dark levels lifted
    EXPECT_LE(lut[1638], 1.0f); // bright levels lowered
    EXPECT_GT(lut[410] - lut[1638], 0.0f);
}

TEST(GbceV2State, InitTuningAndKeys)
{
    {
        GbceV2 g;
        g.tuning->records->ae.ae_params.convergence_time = 128; // 0.5 s
        g.Tuning().enable_f = 1;                                // no highlight key
        ASSERT_NE(g.Create(), nullptr);
        EXPECT_EQ(ka_ulo_history_get_depth(g.state->target_history), 17u);
        EXPECT_EQ(ka_ulo_history_get_depth(g.state->highlight_history), 34u);
        EXPECT_EQ(ka_ulo_history_get_depth(g.state->region_level_history), 30u);
        EXPECT_EQ(g.state->time_constant_us, 500000u);
        EXPECT_EQ(ka_ulo_stats_store_key_table(g.store.get())->rows[0].count, 2u);
        EXPECT_EQ(g.state->output.tone_map_lut, nullptr);
    }
    {
        GbceV2 g;
        g.Tuning().enable_f = 0;
        g.Tuning().params_f[0] = 0.97f;
        ASSERT_NE(g.Create(), nullptr);
        EXPECT_EQ(ka_ulo_stats_store_key_table(g.store.get())->rows[0].count, 3u);
    }
    {
        // Tables shorter than the lengths the record names are refused.
        GbceV2 g;
        g.Tuning().table_length = static_cast<uint16_t>(g.Tuning().table_4.size() + 1);
        EXPECT_EQ(g.Create(), nullptr);
    }
    EXPECT_GE(ka_ulo_gbce_v2_state_size(), 130000u);
}

TEST(GbceV2Run, WarmUpNoStatisticsAndDisabled)
{
    GbceV2 g;
    ASSERT_NE(g.Create(), nullptr);
    // Without statistics the map is unity, even during the warm-up.
    ASSERT_EQ(ka_ulo_gbce_v2_run(nullptr, g.state), ka_err_none);
    ASSERT_EQ(g.state->output.tone_map_lut_size, kN);
    EXPECT_EQ(g.state->output.tone_map_lut[700], 1.0f);
    GbceFrame f = Graded(10, 120);
    for (uint64_t i = 1; i <= 11; ++i)
    {
        ASSERT_EQ(ka_ulo_gbce_v2_run(f.Take(g.store.get(), i), g.state), ka_err_none);
        if (i <= 10)
        {
            EXPECT_EQ(g.state->output.tone_map_lut, nullptr) << i;
        }
    }
    ExpectSoundMap(g.state->output);
    EXPECT_EQ(g.RecordSize(ka_mkn_format_f32, ka_ulo_mkn_gbce_v2_report), 36u * 4);
    EXPECT_EQ(g.RecordSize(ka_mkn_format_f32, ka_ulo_mkn_gbce_v2_tone_map), 32u * 4);
    EXPECT_EQ(ka_ulo_gbce_v2_run(nullptr, nullptr), ka_err_argument);

    GbceV2 off;
    off.Tuning().flags |= 0x1;
    ASSERT_NE(off.Create(), nullptr);
    for (uint64_t i = 1; i <= 15; ++i)
        ASSERT_EQ(ka_ulo_gbce_v2_run(f.Take(off.store.get(), i), off.state), ka_err_none);
    EXPECT_EQ(off.state->output.tone_map_lut, nullptr);
    EXPECT_EQ(off.state->output.tone_map_lut_size, 0u);
}

TEST(GbceV2Run, DarkAndHighKeyScenesMeetTheTarget)
{
    struct Case
    {
        const char *name;
        uint8_t lo, hi;
    };
    const Case cases[] = {{"dark", 4, 60}, {"high key", 150, 250}, {"full", 0, 255}};
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        GbceV2 g;
        g.Tuning().params_a[19] = 4u << 16;    // room for the high-key exponent
        g.Tuning().params_a[11] = 0xffff0000u; // no bright-scene limit on the dark level
        ASSERT_NE(g.Create(), nullptr);
        GbceFrame f = Graded(c.lo, c.hi);
        ka_ulo_gbce_v2_levels levels{};
        float last_e = 0.0f;
        for (uint64_t i = 1; i <= 60; ++i)
        {
            ka_ulo_statistics *s = f.Take(g.store.get(), i);
            if (i == 60)
            {
                ASSERT_EQ(ka_ulo_gbce_v2_scene_levels(s, g.state, &levels), ka_err_none);
            }
            ASSERT_EQ(ka_ulo_gbce_v2_run(s, g.state), ka_err_none);
            if (i > 10)
                ExpectSoundMap(g.state->output);
            if (i > 40)
            {
                const float e = g.state->held_exponent;
                EXPECT_NEAR(e, last_e, 0.01f * last_e) << i; // static scene: under 1 % per frame
            }
            last_e = g.state->held_exponent;
        }
        const float target = levels.target;
        const float exponent_min = g.state->p.exponent_min, exponent_max = g.state->p.exponent_max;
        // Unless a limit of the exponent holds, the mean after the curve meets the target within 2 %.
        if (last_e > exponent_min + 0.01f && last_e < exponent_max - 0.01f)
        {
            EXPECT_NEAR(MeanAfterCurve(f, g.state->output), target, 0.02f) << "exponent " << last_e;
        }
    }
}

// With a bright-scene threshold the caps weigh in fully (weight 1) unless a scene below the threshold is weighed
// along ordered breakpoints; breakpoints out of order leave the full caps.
TEST(GbceV2Run, SceneLevelsCapByTheBreakpointWeightOrInFull)
{
    GbceV2 g;
    ASSERT_NE(g.Create(), nullptr);
    GbceFrame f = Graded(40, 160);
    ka_ulo_statistics *s = f.Take(g.store.get(), 1);
    ka_ulo_gbce_v2_params &p = g.state->p;
    p.fixed_levels = 0;
    p.bright_threshold = 1.0e9f; // no scene is bright
    p.dark_ceiling = 0.01f;
    p.bright_floor = 0.99f;
    const auto levels_with = [&](float a, float b, float c, float w0) {
        p.cap_breaks[0] = a, p.cap_breaks[1] = b, p.cap_breaks[2] = c;
        p.cap_weights[0] = w0, p.cap_weights[1] = w0;
        ka_ulo_gbce_v2_levels levels{};
        EXPECT_EQ(ka_ulo_gbce_v2_scene_levels(s, g.state, &levels), ka_err_none);
        EXPECT_EQ(levels.bright_scene, p.bright_threshold > 0.0f ? 0 : 1);
        return levels;
    };
    // Ordered, the scene below the first breakpoint: the first weight, 0 leaves the levels as found.
    const ka_ulo_gbce_v2_levels raw = levels_with(1.0e9f, 1.0e9f, 1.0e9f, 0.0f);
    ASSERT_GT(raw.dark, 0.05f);
    ASSERT_LT(raw.bright, 0.9f);
    const ka_ulo_gbce_v2_levels half = levels_with(1.0e9f, 1.0e9f, 1.0e9f, 0.5f);
    EXPECT_FLOAT_EQ(half.dark, 0.5f * 0.01f + 0.5f * raw.dark);
    EXPECT_FLOAT_EQ(half.bright, 0.5f * 0.99f + 0.5f * raw.bright);
    const struct
    {
        const char *what;
        float a, b, c;
    } full[] = {
        {"first breakpoint above the second", 2.0e8f, 1.0e8f, 1.0e9f},
        {"second breakpoint above the third", 1.0f, 5.0e8f, 1.0e8f},
        {"third breakpoint above the threshold", 1.0f, 2.0f, 1.5e9f},
    };
    for (const auto &c : full)
    {
        const ka_ulo_gbce_v2_levels capped = levels_with(c.a, c.b, c.c, 0.0f);
        EXPECT_FLOAT_EQ(capped.dark, 0.01f) << c.what;
        EXPECT_FLOAT_EQ(capped.bright, 0.99f) << c.what;
    }
    // Without a threshold every scene counts as bright and takes the full caps.
    p.bright_threshold = 0.0f;
    const ka_ulo_gbce_v2_levels bright = levels_with(2.0e8f, 1.0e8f, 1.0e9f, 0.0f);
    EXPECT_FLOAT_EQ(bright.dark, 0.01f);
}

TEST(GbceV2Run, BrightnessJumpHoldsAndEvShiftStraightens)
{
    GbceV2 g;
    g.Tuning().enable_f = 1; // highlight key off: the hold counts down
    ASSERT_NE(g.Create(), nullptr);
    GbceFrame dim = Graded(10, 100, 16, 12);
    for (uint64_t i = 1; i <= 20; ++i)
        ASSERT_EQ(ka_ulo_gbce_v2_run(dim.Take(g.store.get(), i), g.state), ka_err_none);
    GbceFrame bright = Graded(10, 100, 16, 12);
    bright.exposure.exposure_time = 2500; // the same levels from a scene four times brighter
    ka_ulo_statistics *s = bright.Take(g.store.get(), 21);
    s->brightness_check = 1;
    ASSERT_EQ(ka_ulo_gbce_v2_run(s, g.state), ka_err_none);
    EXPECT_EQ(g.state->hold_countdown, 7u); // set to 8, one frame used
    for (uint64_t i = 22; i <= 28; ++i)
        ASSERT_EQ(ka_ulo_gbce_v2_run(bright.Take(g.store.get(), i), g.state), ka_err_none);
    EXPECT_EQ(g.state->hold_countdown, 0u);
    EXPECT_EQ(ka_ulo_history_get_count(g.state->final_exponent_history),
              ka_ulo_history_get_depth(g.state->final_exponent_history));
    // Two EV of exposure compensation make the curve linear.
    g.state->ev_shift = 2.0f;
    ASSERT_EQ(ka_ulo_gbce_v2_run(bright.Take(g.store.get(), 29), g.state), ka_err_none);
    EXPECT_NEAR(g.state->held_exponent, 1.0f, 1e-6f);
}

TEST(GbceV2Feedback, KindTwoScaleMovesSlowlyAndLocks)
{
    GbceV2 g;
    g.Tuning().enable_g = 0; // feedback kind 2
    g.Tuning().params_g[6] = 0.5f;
    ASSERT_NE(g.Create(), nullptr);
    GbceFrame f = Graded(20, 200);
    ka_ulo_statistics *s = nullptr;
    for (uint64_t i = 1; i <= 11; ++i)
        ASSERT_EQ(ka_ulo_gbce_v2_run(s = f.Take(g.store.get(), i), g.state), ka_err_none);
    ka_ulo_stats_exchange *x = ka_ulo_stats_get_exchange(s);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->gbce_feedback_kind, 2u);
    EXPECT_FLOAT_EQ(x->gbce_exposure_scale, 1.0f); // no saturation: grows towards 1, never above
    x->gbce_exposure_scale = 0.6f;
    ASSERT_EQ(ka_ulo_gbce_v2_run(f.Take(g.store.get(), 12), g.state), ka_err_none);
    EXPECT_NEAR(x->gbce_exposure_scale, 0.6f * 1.010101f, 1e-5f);
    x->ae_feedback_lock = 1;
    ASSERT_EQ(ka_ulo_gbce_v2_run(f.Take(g.store.get(), 13), g.state), ka_err_none);
    EXPECT_EQ(x->gbce_exposure_scale, 1.0f);
    // With an exposure compensation no feedback is computed.
    x->ae_feedback_lock = 0;
    x->gbce_exposure_scale = 0.7f;
    g.state->ev_shift = 0.5f;
    ASSERT_EQ(ka_ulo_gbce_v2_run(f.Take(g.store.get(), 14), g.state), ka_err_none);
    EXPECT_EQ(x->gbce_exposure_scale, 0.7f);
    EXPECT_NEAR(x->gbce_exponent_floor, g.state->p.exposure_bias + g.state->p.exponent_min, 1e-6f);
}

TEST(GbceV2Faults, OversizedGridKeepsTheLastMap)
{
    // A grid of more than 10000 cells cannot be measured: the last published map stays.
    GbceV2 g(128, 100);
    g.Tuning().flags &= static_cast<uint16_t>(~0x10); // cell road
    ASSERT_NE(g.Create(), nullptr);
    GbceFrame small = Graded(10, 200, 64, 48);
    for (uint64_t i = 1; i <= 12; ++i)
        ASSERT_EQ(ka_ulo_gbce_v2_run(small.Take(g.store.get(), i), g.state), ka_err_none);
    ExpectSoundMap(g.state->output);
    const std::vector<float> before(g.state->tone_map, g.state->tone_map + kN);
    GbceFrame big = Graded(10, 60, 128, 100);
    ASSERT_EQ(ka_ulo_gbce_v2_run(big.Take(g.store.get(), 13), g.state), ka_err_none);
    EXPECT_EQ(std::vector<float>(g.state->tone_map, g.state->tone_map + kN), before);
    // The cell fills refuse it too.
    std::vector<float> cells(ka_ulo_gbce_v2_max_cells);
    EXPECT_FALSE(ka_ulo_gbce_v2_cells_single(&big.grid, 0.0f, 1.0f, 8, cells.data()));
}

TEST(GbceV2Detect, Checkerboard)
{
    EXPECT_EQ(ka_ulo_gbce_checkerboard_weight(nullptr), 0.0f);
    GbceFrame tiny = Graded(0, 255, 2, 2);
    EXPECT_EQ(ka_ulo_gbce_checkerboard_weight(&tiny.grid), 0.0f);
    GbceFrame board(32, 24, [](uint32_t x, uint32_t y) { return static_cast<uint8_t>((x + y) % 2 ? 220 : 30); });
    EXPECT_EQ(ka_ulo_gbce_checkerboard_weight(&board.grid), 1.0f);
    GbceFrame plain = Graded(100, 110, 32, 24);
    EXPECT_EQ(ka_ulo_gbce_checkerboard_weight(&plain.grid), 0.0f);
    // A coloured checkerboard is no test chart of grey.
    GbceFrame coloured(32, 24, [](uint32_t x, uint32_t y) { return static_cast<uint8_t>((x + y) % 2 ? 150 : 30); });
    for (size_t i = 0; i < coloured.cells.size(); i += 5)
        coloured.cells[i + ((i / 5) % 3 == 0 ? 1 : 2)] = static_cast<uint8_t>(coloured.cells[i] / 3);
    EXPECT_EQ(ka_ulo_gbce_checkerboard_weight(&coloured.grid), 0.0f);
}

TEST(GbceV2Detect, ChartMarkersTooCloseAreNeverAChart)
{
    GbceV2 g;
    GbceFrame f = Graded(60, 180);
    ka_ulo_statistics *s = f.Take(g.store.get(), 1);
    ka_ulo_gbce_chart_position at{8, 8, 8, 9}; // pitch below half a cell
    EXPECT_FALSE(ka_ulo_gbce_chart_verify(s, f.cells.data(), 1.0f, 1.0f, 16, 12, 1928, 1088, at, true));
    // Cells of input 0 are never read past their grid.
    EXPECT_FALSE(ka_ulo_gbce_chart_detect(s, &f.grid, 32, 24));
}

TEST(GbceV2Simulated, ClosedLoopWithAutoExposureSettles)
{
    for (double brightness : {0.25, 1.0, 4.0})
    {
        SCOPED_TRACE(brightness);
        sim::UloLoopOptions o;
        o.tuning_path = std::string(ORVEX_BINARY_DIR) + "/sim/data/cmc/SIMMOD01_cmc.ulob";
        o.tuning_patches.push_back(sim::UloToneCurveFlags(sim::kUloSecondToneCurve));
        o.scene.scene_brightness = brightness;
        sim::UloLoop loop(o);
        ASSERT_TRUE(loop.Ok()) << loop.Error();
        ASSERT_NE(loop.Handle()->gbce_v2, nullptr);
        ASSERT_EQ(loop.Handle()->gbce, nullptr);
        std::vector<float> exponents, scales;
        ka_ulo_gbce_output *out = nullptr;
        loop.AddStep("gbce", [&](sim::UloLoop &l, sim::UloLoopFrame &) {
            const ka_ulo_gbce_input in{1, -1, 0, 0.0f, 0};
            if (ka_ulo_gbce_run(l.Handle(), &in, &out) != ka_err_none || out == nullptr)
                return false;
            ka_ulo_stats_exchange *x = ka_ulo_stats_get_exchange(l.Handle()->statistics);
            exponents.push_back(x != nullptr ? x->gbce_exponent : 0.0f);
            scales.push_back(x != nullptr ? x->gbce_exposure_scale : 0.0f);
            return true;
        });
        for (int f = 0; f < 60; ++f)
        {
            sim::UloLoopFrame frame;
            ASSERT_TRUE(loop.Next(&frame)) << f;
            if (f >= 10)
                ExpectSoundMap(*out);
        }
        ASSERT_EQ(exponents.size(), 60u);
        EXPECT_GT(exponents.back(), 0.3f);
        EXPECT_GT(scales.back(), 0.0f);
        // From frame 30 on neither the exponent nor the exposure scale moves by 1 % a frame.
        for (size_t f = 31; f < exponents.size(); ++f)
        {
            EXPECT_NEAR(exponents[f], exponents[f - 1], 0.01f * exponents[f - 1]) << f;
            EXPECT_NEAR(scales[f], scales[f - 1], 0.01f * scales[f - 1]) << f;
            EXPECT_LE(scales[f], 1.0f);
        }
    }
}

int RunUloCommand(int argc, char **argv);

TEST(GbceV2Simulated, HostCommandPrintsItsSummary)
{
    char gbce[] = "--gbce", frames[] = "frames=40", variant[] = "variant=2";
    char *args[] = {gbce, frames, variant};
    testing::internal::CaptureStdout();
    const int rc = RunUloCommand(3, args);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(rc, 0) << out;
    EXPECT_NE(out.find("gbce: variant 2, exponent "), std::string::npos) << out;
    EXPECT_NE(out.find(", curve monotone, scale "), std::string::npos) << out;
    char bad[] = "variant=3";
    char *bad_args[] = {gbce, bad};
    EXPECT_EQ(RunUloCommand(2, bad_args), 2);
}

namespace
{
struct SceneRun
{
    bool sound = true;
    float exponent = 0.0f;
    uint8_t checkerboard = 0;
    uint8_t chart = 0;
};

// 60 frames of one scene in the closed loop with auto exposure, the tone curve of one generation run each frame.
SceneRun RunScene(sim::SceneKind scene, int variant, bool detectors, bool fine_grid = false)
{
    sim::UloLoopOptions o;
    o.tuning_path = std::string(ORVEX_BINARY_DIR) + "/sim/data/cmc/SIMMOD01_cmc.ulob";
    o.scene.scene = scene;
    if (fine_grid)
    {
        // The chart's patches span 4 x 5 cells of a 64 x 48 grid; the verification wants a region of interest.
        o.stats.grid_width = 64;
        o.stats.grid_height = 48;
        o.scene.faces = {{500, 500, 1500, 1500}};
    }
    if (variant == 2)
        o.tuning_patches.push_back(sim::UloToneCurveFlags(sim::kUloSecondToneCurve));
    if (detectors)
        o.tuning_patches.push_back({272, 12, {2 | 1 | 8, 0, 0, 0}}); // checkerboard and chart detection on
    sim::UloLoop loop(o);
    SceneRun r;
    EXPECT_TRUE(loop.Ok()) << loop.Error();
    if (!loop.Ok())
        return r;
    EXPECT_EQ(loop.Handle()->gbce_v2 != nullptr, variant == 2);
    loop.AddStep("gbce", [&](sim::UloLoop &l, sim::UloLoopFrame &f) {
        const ka_ulo_gbce_input in{2, 2, 0, 0.0f, 0};
        ka_ulo_gbce_output *out = nullptr;
        if (ka_ulo_gbce_run(l.Handle(), &in, &out) != ka_err_none || out == nullptr)
            return false;
        if (variant == 1)
        {
            const float *c = out->gamma_lut_0;
            bool ok = c != nullptr && c[0] == 0.0f && std::fabs(c[kN - 1] - 1.0f) < 1e-5f;
            for (uint32_t i = 1; ok && i < kN; ++i)
                ok = c[i] >= c[i - 1] && c[i] <= 1.0f;
            r.sound = r.sound && ok && (out->tone_map_lut_size == kN || out->tone_map_lut_size == 0);
        }
        else if (f.frame >= 10)
        {
            const bool before = !testing::Test::HasFailure();
            ExpectSoundMap(*out);
            r.sound = r.sound && (!before || !testing::Test::HasFailure());
        }
        return true;
    });
    for (int f = 0; f < 60; ++f)
    {
        sim::UloLoopFrame frame;
        if (!loop.Next(&frame))
        {
            ADD_FAILURE() << "frame " << f;
            r.sound = false;
            return r;
        }
    }
    const ka_ulo_stats_exchange *x = ka_ulo_stats_get_exchange(loop.Handle()->statistics);
    if (variant == 2 && x != nullptr)
    {
        r.exponent = x->gbce_exponent;
        r.checkerboard = x->gbce_checkerboard;
        r.chart = loop.Handle()->gbce_v2->chart_detected;
    }
    return r;
}
} // namespace

TEST(GbceSimulated, EverySceneAndBothGenerationsGiveSoundCurves)
{
    for (sim::SceneKind scene :
         {sim::SceneKind::Chart, sim::SceneKind::Dim, sim::SceneKind::HighKey, sim::SceneKind::Window,
          sim::SceneKind::Checkerboard, sim::SceneKind::LowChart, sim::SceneKind::Backlit})
        for (int variant : {1, 2})
        {
            SCOPED_TRACE(std::string(sim::SceneName(scene)) + " variant " + std::to_string(variant));
            EXPECT_TRUE(RunScene(scene, variant, false).sound);
        }
}

TEST(GbceSimulated, CheckerboardAndChartMakeTheCurveLinear)
{
    const SceneRun board = RunScene(sim::SceneKind::Checkerboard, 2, true);
    EXPECT_EQ(board.checkerboard, 1);
    EXPECT_NEAR(board.exponent, 1.0f, 0.05f);
    const SceneRun chart = RunScene(sim::SceneKind::LowChart, 2, true, true);
    EXPECT_EQ(chart.chart, 1);
    EXPECT_NEAR(chart.exponent, 1.0f, 0.05f);
    // The same scenes without the detectors keep the exponent the levels ask for.
    EXPECT_EQ(RunScene(sim::SceneKind::Checkerboard, 2, false).checkerboard, 0);
}

TEST(GbceV2Simulated, TuningChangesTheBinaryCannotTakeStopTheLoop)
{
    // A record the module's binary lacks, and bytes running past the end of the tone-curve record.
    const sim::UloTuningPatch refused[] = {{9999, 8, {1}}, {268, 8, std::vector<uint8_t>(1 << 16, 0)}};
    for (const sim::UloTuningPatch &patch : refused)
    {
        sim::UloLoopOptions o;
        o.tuning_path = std::string(ORVEX_BINARY_DIR) + "/sim/data/cmc/SIMMOD01_cmc.ulob";
        o.tuning_patches.push_back(patch);
        sim::UloLoop loop(o);
        EXPECT_FALSE(loop.Ok());
        EXPECT_NE(loop.Error().find("cannot take a change of record " + std::to_string(patch.record_id)),
                  std::string::npos)
            << loop.Error();
    }
}
