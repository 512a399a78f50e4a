// First-generation tone curves: the resampler, the state and its tuning, and frame runs on small grids.
#include "gbce_frames.h"
#include "tuning_test_util.h"

#include "imath/ka_ulo_history.h"
#include "sim/ulostats/sim_ulo_stats.h"
#include "ulo/core/ka_ulo.h"
#include "ulo/gbce/ka_ulo_gbce.h"
#include "ulo/stats/ka_ulo_stats.h"
#include "ulo/tuning/ka_ulo_tuning.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
using StorePtr = std::unique_ptr<ka_ulo_stats_store, FreeWith<ka_ulo_stats_store_deinit>>;
using ArenaPtr = std::unique_ptr<ka_arena, FreeWith<ka_arena_destroy>>;

constexpr uint16_t kW = 8, kH = 6;

// A library's share of what the tone curve needs: tuning defaults, a store, an arena and a maker note.
struct Gbce
{
    // Members are built in this order and destroyed in reverse: the store takes the tuning at
    // construction, so the tuning must come first and go last.
    TuningPtr tuning{ka_ulo_tuning_init(nullptr, nullptr, nullptr, nullptr)};
    MknPtr mkn{ka_mkn_create(0, 1 << 18, 0)};
    StorePtr store{ka_ulo_stats_store_init(nullptr, tuning.get(), kW, kH, 1, nullptr, nullptr)};
    ArenaPtr arena{ka_arena_create(ka_ulo_gbce_v1_state_size() + 4096)};
    ka_ulo_gbce_v1_state *state = nullptr;

    // Separate from the constructor so that a test can edit the tuning or the key table before
    // they are read. Call it once per fixture: a second call would overwrite the pointer, and the
    // destructor releases just the state it holds.
    ka_ulo_gbce_v1_state *Create()
    {
        state = ka_ulo_gbce_v1_init(arena.get(), tuning.get(), store.get(), mkn.get(), nullptr);
        return state;
    }
    ~Gbce()
    {
        // Runs before the members are destroyed, so the state goes while its arena and store still
        // exist. A failed Create leaves null here, which deinit accepts.
        ka_ulo_gbce_v1_deinit(state);
    }
    // Elements of a record, empty when absent.
    std::vector<int32_t> Record(uint8_t format, uint16_t id)
    {
        ka_binary_data view = ka_mkn_serialize(mkn.get(), 0);
        ka_mkn_record_header query{0, format, 0, id};
        // The first call passes no buffer and learns the size in bytes; the second copies into a
        // vector of that size. Elements are four bytes wide, so unsigned records are read through
        // here too.
        if (ka_mkn_get_record(&view, nullptr, &query, nullptr) != 0)
            return {};
        std::vector<int32_t> out(query.size / 4);
        ka_mkn_get_record(&view, nullptr, &query, out.data());
        return out;
    }
};

void ExpectSoundCurve(const ka_ulo_gbce_output &out)
{
    // An ASSERT leaves this helper but not the calling test, which carries on with its next
    // statement.
    ASSERT_NE(out.gamma_lut_0, nullptr);
    // Pointers are compared, not contents: the three channels must share one table, so checking
    // the first covers them all.
    EXPECT_EQ(out.gamma_lut_0, out.gamma_lut_1);
    EXPECT_EQ(out.gamma_lut_0, out.gamma_lut_2);
    EXPECT_EQ(out.gamma_lut_0[0], 0.0f);
    EXPECT_NEAR(out.gamma_lut_0[2047], 1.0f, 1e-6f);
    for (uint32_t i = 1; i < ka_ulo_gbce_lut_size; ++i)
    {
        ASSERT_GE(out.gamma_lut_0[i], out.gamma_lut_0[i - 1]) << i;
        ASSERT_LE(out.gamma_lut_0[i], 1.0f) << i;
    }
    EXPECT_TRUE(out.tone_map_lut_size == 2048 || out.tone_map_lut_size == 0);
    if (out.tone_map_lut_size == 2048)
    {
        for (uint32_t i = 0; i < 2048; ++i)
            ASSERT_TRUE(std::isfinite(out.tone_map_lut[i]) && out.tone_map_lut[i] > 0.0f) << i;
    }
}
} // namespace

TEST(GbceResample, InterpolatesBlendsAndRefuses)
{
    // Three points spread over five outputs put the middle point at out[2]: 51 / 255 = 0.2.
    const uint16_t a[3] = {0, 51, 255}, b[3] = {255, 255, 255};
    float out[5];
    ASSERT_EQ(ka_ulo_gbce_resample_curve(a, 3, nullptr, 0, out, 5), ka_err_none);
    EXPECT_FLOAT_EQ(out[0], 0.0f);
    EXPECT_NEAR(out[2], 51.0f / 255.0f, 1e-6f);
    EXPECT_FLOAT_EQ(out[4], 1.0f);
    ASSERT_EQ(ka_ulo_gbce_resample_curve(a, 3, b, 4096, out, 5), ka_err_none); // weight clamps to 1024
    for (float v : out)
        EXPECT_FLOAT_EQ(v, 1.0f);
    // A weight of 1024 is all of the second curve, so 512 is half: out[0] = 0.5 x 0 + 0.5 x 1 =
    // 0.5.
    ASSERT_EQ(ka_ulo_gbce_resample_curve(a, 3, b, 512, out, 5), ka_err_none);
    EXPECT_NEAR(out[0], 0.5f, 1e-6f);
    // Interpolation needs an interval, so fewer than two points on either side is refused.
    EXPECT_EQ(ka_ulo_gbce_resample_curve(a, 1, nullptr, 0, out, 5), ka_err_argument);
    EXPECT_EQ(ka_ulo_gbce_resample_curve(a, 3, nullptr, 0, out, 1), ka_err_argument);
    EXPECT_EQ(ka_ulo_gbce_resample_curve(nullptr, 3, nullptr, 0, out, 5), ka_err_argument);
}

TEST(GbceV1State, InitFromBuiltInTuning)
{
    Gbce g;
    ASSERT_NE(g.Create(), nullptr);
    EXPECT_EQ(g.state->level_count, 256u);
    EXPECT_EQ(g.state->level_shift, 8u);
    EXPECT_EQ(g.state->row_count, 1u);
    EXPECT_EQ(g.state->target_length, 2048);
    EXPECT_EQ(g.state->target_resampled, 1);
    const ka_ulo_gbce_tuning &t = g.tuning->records->gbce;
    // The target is stored as a fraction of 255, and resampling keeps the end point: the last of
    // 2048 entries is the last byte of the tuning curve.
    EXPECT_FLOAT_EQ(g.state->target[2047], t.gbce_gain_curve.back() / 255.0f);
    EXPECT_FLOAT_EQ(g.state->params.toe_level, 0.0157f);
    EXPECT_FLOAT_EQ(g.state->params.keys[4], 0.999f);
    // Init registers its percentile keys in row 0 of the store's table, so creating a state
    // changes the store as well.
    EXPECT_GE(ka_ulo_stats_store_key_table(g.store.get())->rows[0].count, 9u);
    EXPECT_EQ(ka_ulo_gbce_v1_state_size(), sizeof(ka_ulo_gbce_v1_state));
    ka_ulo_gbce_v1_deinit(nullptr);
}

TEST(GbceV1State, TuningEdgeCases)
{
    {
        // A target of 1537 entries is used as it stands; the resampled table is left alone.
        Gbce g;
        ka_ulo_gbce_tuning &t = g.tuning->records->gbce;
        // The length word and the vector are separate fields and have to be changed together.
        t.words[12] = 1537;
        t.gbce_gain_curve.assign(1537, 200);
        ASSERT_NE(g.Create(), nullptr);
        EXPECT_EQ(g.state->target_length, 1537);
        EXPECT_EQ(g.state->target_resampled, 0);
        EXPECT_EQ(g.state->target[100], 0.0f);
    }
    {
        // Twelve rows keep the first ten.
        Gbce g;
        ka_ulo_gbce_tuning &t = g.tuning->records->gbce;
        t.words[13] = 12;
        t.gbce_curves.assign(12, t.gbce_curves[0]);
        ASSERT_NE(g.Create(), nullptr);
        EXPECT_EQ(g.state->row_count, 10u);
    }
    {
        // A time constant just under a second: depth 30, but no whole seconds of window.
        Gbce g;
        // The field counts in 1/256 s: 230 / 256 is about 0.9 s, which truncates to 0 whole
        // seconds.
        g.tuning->records->ae.ae_params.convergence_time = 230;
        ASSERT_NE(g.Create(), nullptr);
        EXPECT_EQ(g.state->params.time_constant_us, 0u);
        EXPECT_EQ(ka_ulo_history_get_depth(g.state->histories[0]), 30u);
    }
    {
        Gbce g;
        // Even with no time constant a history keeps a depth of one, so it can hold the newest
        // value.
        g.tuning->records->ae.ae_params.convergence_time = 0;
        ASSERT_NE(g.Create(), nullptr);
        EXPECT_EQ(ka_ulo_history_get_depth(g.state->histories[5]), 1u);
    }
    {
        // A full key row refuses the percentile keys.
        Gbce g;
        // The row is filled before Create, because init is what adds the keys and fails when there
        // is no room.
        ka_ulo_stats_key_row &row = ka_ulo_stats_store_key_table(g.store.get())->rows[0];
        row.count = ka_ulo_stats_max_keys;
        for (uint32_t i = 0; i < ka_ulo_stats_max_keys; ++i)
            row.keys[i] = 0.2f + 0.01f * i;
        EXPECT_EQ(g.Create(), nullptr);
        Gbce h;
        ASSERT_NE(h.Create(), nullptr);
        // The state of h meets the full store of g: the refusal also applies when an existing
        // state is tuned again, not just at init.
        EXPECT_EQ(ka_ulo_gbce_v1_set_tuning(h.state, g.store.get(), h.tuning.get()), ka_err_not_found);
        EXPECT_EQ(ka_ulo_gbce_v1_set_tuning(h.state, h.store.get(), nullptr), ka_err_argument);
    }
}

TEST(GbceV1Run, WithoutStatisticsTheFirstRowSpansTheRange)
{
    Gbce g;
    ASSERT_NE(g.Create(), nullptr);
    const ka_ulo_gbce_input in{2, 0, 0, 0.0f, 0};
    ASSERT_EQ(ka_ulo_gbce_v1_run(nullptr, &in, g.state), ka_err_none);
    ExpectSoundCurve(g.state->output);
    EXPECT_EQ(g.state->output.tone_map_lut_size, 0u);
    EXPECT_EQ(g.state->output.gamma_lut_size, 2048u);
    // The first element is the curve's start and the second its end, here the whole range of 2048.
    EXPECT_EQ(g.Record(ka_mkn_format_i32, ka_ulo_mkn_gbce_final), (std::vector<int32_t>{0, 2048, 0}));
    EXPECT_EQ(g.Record(ka_mkn_format_i32, ka_ulo_mkn_gbce_blend_weight), std::vector<int32_t>{0});
    EXPECT_EQ(g.Record(ka_mkn_format_i32, ka_ulo_mkn_gbce_row), std::vector<int32_t>{0});
    // Without statistics nothing is measured, so the raw and ring records are absent rather than
    // zero.
    EXPECT_TRUE(g.Record(ka_mkn_format_i32, ka_ulo_mkn_gbce_raw).empty());
    EXPECT_TRUE(g.Record(ka_mkn_format_i32, ka_ulo_mkn_gbce_ring).empty());
    EXPECT_EQ(ka_ulo_gbce_v1_run(nullptr, nullptr, g.state), ka_err_argument);
    EXPECT_EQ(ka_ulo_gbce_v1_run(nullptr, &in, nullptr), ka_err_argument);
}

// The curve's value at a scene's middle level, after enough frames to settle the histories.
float MidAfterFrames(Gbce &g, uint8_t lo, uint8_t hi, int32_t curve_mode, int32_t tone_map_mode, int frames = 12)
{
    GbceFrame scene = Graded(lo, hi, kW, kH);
    const ka_ulo_gbce_input in{curve_mode, tone_map_mode, 0, 0.0f, 0};
    for (int f = 1; f <= frames; ++f)
    {
        ka_ulo_statistics *set = scene.Take(g.store.get(), static_cast<uint64_t>(f));
        // EXPECT rather than ASSERT: a fatal assertion returns without a value, which does not
        // compile in a function returning float.
        EXPECT_NE(set, nullptr);
        EXPECT_EQ(ka_ulo_gbce_v1_run(set, &in, g.state), ka_err_none);
        ExpectSoundCurve(g.state->output);
    }
    // Scales the middle 8-bit level to a table index: for 2 and 40 it is 21 x 2047 / 255 = 168.
    // Multiplying before dividing keeps the precision.
    const uint32_t mid = (static_cast<uint32_t>(lo) + hi) / 2 * 2047 / 255;
    return g.state->curve[mid];
}

TEST(GbceV1Run, DarkSceneLiftsAndHighKeySceneCompressesTheMiddle)
{
    // Each run gets its own fixture, since the histories in a state carry over from one scene to
    // the next.
    Gbce fixed;
    ASSERT_NE(fixed.Create(), nullptr);
    Gbce dark;
    ASSERT_NE(dark.Create(), nullptr);
    const float dark_fixed = MidAfterFrames(fixed, 2, 40, 0, 0);
    const float dark_adaptive = MidAfterFrames(dark, 2, 40, 2, 0);
    EXPECT_GT(dark_adaptive, dark_fixed + 0.02f);

    Gbce fixed_bright, bright;
    ASSERT_NE(fixed_bright.Create(), nullptr);
    ASSERT_NE(bright.Create(), nullptr);
    // A bright scene with some shade: the start moves up and the curve holds the middle down.
    const float bright_fixed = MidAfterFrames(fixed_bright, 40, 250, 0, 0);
    const float bright_adaptive = MidAfterFrames(bright, 40, 250, 2, 0);
    EXPECT_GT(bright.Record(ka_mkn_format_i32, ka_ulo_mkn_gbce_final)[0], 0);
    EXPECT_LT(bright_adaptive, bright_fixed - 0.005f);
}

TEST(GbceV1Run, RingRecordsWrapAfterThirtyRuns)
{
    Gbce g;
    ASSERT_NE(g.Create(), nullptr);
    // Eleven runs fill slots 0 to 10, so the last slot written is 10. The ring record has its full
    // 90 elements even though the ring is not yet full.
    MidAfterFrames(g, 20, 200, 2, 0, 11);
    EXPECT_EQ(g.Record(ka_mkn_format_u32, ka_ulo_mkn_gbce_ring_slot), std::vector<int32_t>{10});
    EXPECT_EQ(g.Record(ka_mkn_format_i32, ka_ulo_mkn_gbce_raw).size(), 15u);
    EXPECT_EQ(g.Record(ka_mkn_format_i32, ka_ulo_mkn_gbce_ring).size(), 90u);
    Gbce h;
    ASSERT_NE(h.Create(), nullptr);
    MidAfterFrames(h, 20, 200, 2, 0, 31);
    // Run 31 wraps: (31 - 1) % 30 = 0, while the count stays at 30.
    EXPECT_EQ(h.Record(ka_mkn_format_u32, ka_ulo_mkn_gbce_ring_slot), std::vector<int32_t>{0});
    EXPECT_EQ(h.Record(ka_mkn_format_u32, ka_ulo_mkn_gbce_ring_count), std::vector<int32_t>{30});
}

TEST(GbceV1Run, ToneMapModes)
{
    for (int32_t mode : {0, 1, 2, 3})
    {
        SCOPED_TRACE(mode);
        Gbce g;
        ASSERT_NE(g.Create(), nullptr);
        MidAfterFrames(g, 5, 120, 2, mode, 6);
        EXPECT_EQ(g.state->output.tone_map_lut_size, mode < 1 ? 0u : 2048u);
        EXPECT_EQ(g.state->output.tone_map_lut != nullptr, mode >= 1);
    }
    // A target of 1537 entries: the table is handed out but not recomputed (it starts at gain 1).
    Gbce g;
    g.tuning->records->gbce.words[12] = 1537;
    g.tuning->records->gbce.gbce_gain_curve.assign(1537, 128);
    ASSERT_NE(g.Create(), nullptr);
    MidAfterFrames(g, 5, 120, 2, 1, 2);
    EXPECT_EQ(g.state->output.tone_map_lut_size, 2048u);
    // The reported size follows the target's length, yet ExpectSoundCurve has already checked all
    // 2048 entries of the curve on each frame.
    EXPECT_EQ(g.state->output.gamma_lut_size, 1537u);
    EXPECT_FLOAT_EQ(g.state->tone_map[700], 1.0f);
}

TEST(GbceV1Run, CurveParametersScaleAndSelectRows)
{
    Gbce g;
    ASSERT_NE(g.Create(), nullptr);
    // Three rows so a negative blend picks the third.
    ka_ulo_gbce_tuning &t = g.tuning->records->gbce;
    t.words[13] = 3;
    t.gbce_curves.assign(3, t.gbce_curves[0]);
    // Tunes a live state again without a new init; the row count is read from the changed record.
    ASSERT_EQ(ka_ulo_gbce_v1_set_tuning(g.state, g.store.get(), g.tuning.get()), ka_err_none);
    EXPECT_EQ(g.state->row_count, 3u);
    // Bright scene with a dim brightness sends the blend down.
    const uint32_t p[7] = {10, 12, 60, 120, 200, 180, 190}, r[4] = {12288, 6144, 1706, 261};
    ka_ulo_gbce_v1_curve_set v{};
    ka_ulo_gbce_v1_curve_params(g.state, p, r, 0, 0.0f, &v);
    // These are bounds, not exact values. The blend uses the same scale as the resampler's weight,
    // 1024 being full, with the sign choosing the row.
    EXPECT_GE(v.end, g.state->params.min_end);
    EXPECT_LE(v.end, 256);
    EXPECT_GE(v.start, 0);
    EXPECT_LE(v.start, g.state->params.max_start);
    EXPECT_GE(v.blend, -1024);
    EXPECT_LE(v.blend, 1024);
}

TEST(GbceShoulder, SolvesAndRefuses)
{
    double a = 0;
    // Finds a with (a + 0.1) ln((a + 0.1) / (a + 1.0)) = -0.5, which is near 0.36: 0.463 x
    // ln(0.463 / 1.363) is about -0.5.
    ASSERT_TRUE(ka_ulo_gbce_solve_shoulder(-0.5, 0.1, 0.001, 1.0, &a));
    EXPECT_NEAR((a + 0.1) * std::log((a + 0.1) / (a + 1.0)), -0.5, 1e-5);
    EXPECT_FALSE(ka_ulo_gbce_solve_shoulder(0.1, 0.5, -1.0, 1.0, &a));
    // A refusal still writes the output, so a caller has to test the return value before using it.
    EXPECT_EQ(a, 50.0);
}

// Sixty frames of the simulated camera through the library handle: an underexposed (dark) frame of a lit
// scene, the normal exposure, and a bright scene that also carries the dynamic tone map.
TEST(GbceV1Simulated, EveryCurveIsSoundDarkFramesLiftAndBrightScenesCompress)
{
    // Run 1 is the reference: run 0 shortens its exposure and run 2 raises its scene brightness,
    // and both are compared with it at the end.
    float mids[3] = {};
    const uint32_t exposures[3] = {1500, 10000, 10000};
    const double levels[3] = {1.0, 1.0, 6.0};
    for (int s = 0; s < 3; ++s)
    {
        SCOPED_TRACE(s);
        sim::UloSceneSettings settings;
        settings.scene_brightness = levels[s];
        settings.exposure_us = exposures[s];
        sim::UloStatsGenerator generator({}, settings);
        // Declared before the handle that is given it, so it is destroyed after the handle.
        MknPtr mkn(ka_mkn_create(0, 1 << 18, 0));
        std::unique_ptr<ka_ulo_handle, FreeWith<ka_ulo_deinit>> h(
            ka_ulo_init(nullptr, nullptr, nullptr, 32, 24, 1, nullptr, mkn.get()));
        ASSERT_NE(h, nullptr);
        const ka_ulo_gbce_input in{2, s == 2 ? 2 : 0, 0, 0.0f, 0};
        ka_ulo_gbce_output *out = nullptr;
        for (int f = 0; f < 60; ++f)
        {
            ka_ulo_statistics_input frame{};
            ASSERT_TRUE(generator.Next(&frame));
            // The statistics are set first, because the curve run takes no frame of its own and
            // works from what the handle holds.
            ASSERT_EQ(ka_ulo_statistics_set(h.get(), &frame), 0);
            ASSERT_EQ(ka_ulo_gbce_run(h.get(), &in, &out), 0);
            ASSERT_NE(out, nullptr);
            ExpectSoundCurve(*out);
        }
        // The output belongs to the handle, which is destroyed at the end of this pass, so the
        // value is copied out now. Entry 256 of 2047 is a dark level of about 0.125.
        mids[s] = out->gamma_lut_0[256];
    }
    EXPECT_GT(mids[0], mids[1] + 0.02f);
    EXPECT_LT(mids[2], mids[1] - 0.02f);
}

int RunUloCommand(int argc, char **argv);

TEST(GbceV1Simulated, HostCommandPrintsItsSummary)
{
    // Writable arrays, because the command takes char ** and a string literal does not convert to
    // char *.
    char gbce[] = "--gbce", frames[] = "frames=20";
    char *args[] = {gbce, frames};
    testing::internal::CaptureStdout();
    const int rc = RunUloCommand(2, args);
    // Ends the capture before the checks, so that their messages reach the real output.
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(rc, 0) << out;
    EXPECT_NE(out.find("gbce: variant 1, exponent "), std::string::npos) << out;
    EXPECT_NE(out.find(", curve monotone, scale 1.000"), std::string::npos) << out;
    char bad[] = "--nothing";
    char *bad_args[] = {bad};
    EXPECT_EQ(RunUloCommand(1, bad_args), 2);
}
