// Auto exposure in the closed loop on the simulated scene at 30 fps: convergence after scene steps, totals that
// scale with the scene, the immediate mode, the persistent total and the paced plans.
#include "ae_loop_util.h"
#include "sim/uloloop/sim_ulo_loop.h"
#include "ulo/ae/ka_ulo_ae_state.h"
#include "ulo/tuning/ka_ulo_tuning.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr float kTolerance = 0.032f; // the module's tuned tolerance, EV

sim::UloLoopOptions Options(float convergence_time = -1.0f, double brightness = 1.0, bool built_in_targets = false)
{
    sim::UloLoopOptions o = built_in_targets ? BuiltInTargetLoopOptions() : ModuleLoopOptions();
    o.convergence_time = convergence_time;
    o.scene.scene_brightness = brightness;
    return o;
}

struct LoopRun
{
    std::vector<sim::UloLoopFrame> frames;
    // First frame (counted from the start of the run) that is converged within the tolerance; -1 for none.
    int Converged() const
    {
        for (size_t i = 0; i < frames.size(); ++i)
            if (frames[i].converged && std::fabs(frames[i].distance) <= kTolerance)
                return static_cast<int>(i);
        return -1;
    }
    uint32_t Last() const
    {
        return frames.back().total;
    }
};

LoopRun Frames(sim::UloLoop &loop, int n)
{
    LoopRun r;
    for (int i = 0; i < n; ++i)
    {
        sim::UloLoopFrame f;
        EXPECT_TRUE(loop.Next(&f)) << "frame " << i;
        r.frames.push_back(f);
    }
    return r;
}

double Ev(double a, double b)
{
    return std::log2(a / b);
}
} // namespace

TEST(AeLoop, ConvergesAfterSceneSteps)
{
    sim::UloLoop loop(Options());
    ASSERT_TRUE(loop.Ok()) << loop.Error();
    ASSERT_GE(Frames(loop, 90).Converged(), 0);
    // Steps of 1, 2 and 3 EV up and down, each from the converged state at the base brightness. Three stops up, the
    // first frames after the step are clipped whole and their highlight-limited target undershoots: the totals may
    // pass the end they settle at, by at most the given EV, before they turn.
    const struct
    {
        int ev;
        double overshoot;
    } steps[] = {{1, 0}, {-1, 0}, {2, 0}, {-2, 0}, {3, 0.3}, {-3, 0}};
    for (const auto &s : steps)
    {
        const int ev = s.ev;
        const double level = std::exp2(ev);
        loop.SetSceneBrightness(level);
        const LoopRun step = Frames(loop, 60);
        const int converged = step.Converged();
        if (std::getenv("AE_TRACE") != nullptr)
            for (const auto &f : step.frames)
                std::printf("  %3u t %6u g %.3f total %7u dist %+.3f conv %d\n", f.frame, f.exposure_us,
                            f.analog_gain * f.digital_gain, f.total, f.distance, f.converged);
        std::printf("scene step of %+d EV: converged after %d frames, total %u, distance %+.3f EV\n", ev, converged,
                    step.Last(), step.frames.back().distance);
        ASSERT_GE(converged, 0) << "step of " << ev << " EV";
        // Until the exposure has converged, the totals move one way only (or, past the end, back towards it).
        for (int i = 1; i <= converged; ++i)
        {
            const uint32_t a = step.frames[i - 1].total, b = step.frames[i].total;
            const bool onward = ev > 0 ? b <= a : b >= a;
            const bool back = s.overshoot > 0 && (ev > 0 ? a < step.Last() && b <= step.Last() && b >= a
                                                         : a > step.Last() && b >= step.Last() && b <= a);
            EXPECT_TRUE(onward || back) << "step of " << ev << " EV, frame " << i << ": " << a << " -> " << b;
            if (s.overshoot > 0)
            {
                EXPECT_LE(std::fabs(std::min(0.0, (ev > 0 ? 1 : -1) * Ev(b, step.Last()))), s.overshoot)
                    << "step of " << ev << " EV, frame " << i << ": " << b << " past " << step.Last();
            }
        }
        // A constant scene keeps the total within the tolerance.
        const LoopRun steady = Frames(loop, 30);
        EXPECT_LT(std::fabs(Ev(steady.Last(), step.Last())), kTolerance) << "step of " << ev << " EV";
        // Back to the base brightness for the next step.
        loop.SetSceneBrightness(1.0);
        ASSERT_GE(Frames(loop, 90).Converged(), 0) << "after the step of " << ev << " EV";
    }
}

TEST(AeLoop, TotalsScaleWithTheScene)
{
    std::vector<double> totals;
    for (const double level : {1.0, 4.0, 16.0})
    {
        sim::UloLoop loop(Options(-1.0f, level));
        ASSERT_TRUE(loop.Ok()) << loop.Error();
        const LoopRun r = Frames(loop, 120);
        ASSERT_GE(r.Converged(), 0) << level;
        totals.push_back(r.Last());
    }
    EXPECT_NEAR(Ev(totals[0], totals[1]), 2.0, 0.1);
    EXPECT_NEAR(Ev(totals[0], totals[2]), 4.0, 0.1);
}

// On the built-in targets, where the bound was measured: on the module's own the step to a quarter takes nine.
TEST(AeLoop, ImmediateModeConvergesWithinEightFrames)
{
    sim::UloLoop loop(Options(0.0f, 1.0, true));
    ASSERT_TRUE(loop.Ok()) << loop.Error();
    Frames(loop, 30);
    for (const double level : {2.0, 0.25, 1.0})
    {
        loop.SetSceneBrightness(level);
        const LoopRun r = Frames(loop, 12);
        const int converged = r.Converged();
        std::printf("immediate step to %.2fx: converged after %d frames\n", level, converged);
        EXPECT_GE(converged, 0) << level;
        EXPECT_LE(converged, 8) << level;
    }
}

TEST(AeLoop, SecondHandleStartsFromThePersistedTotal)
{
    // A scene bright enough that its settled total lies well away from the tuned default.
    constexpr double kBright = 2.0;
    std::vector<uint8_t> persistent;
    uint32_t last = 0;
    {
        sim::UloLoop first(Options(-1.0f, kBright));
        ASSERT_TRUE(first.Ok()) << first.Error();
        const LoopRun r = Frames(first, 90);
        ASSERT_GE(r.Converged(), 0);
        last = r.Last();
        persistent = first.PersistentData();
        ASSERT_FALSE(persistent.empty());
    }
    sim::UloLoopOptions o = Options(-1.0f, kBright);
    o.persistent = persistent;
    sim::UloLoop second(o);
    ASSERT_TRUE(second.Ok()) << second.Error();
    const LoopRun r = Frames(second, 1);
    const sim::UloLoopFrame &f = r.frames[0];
    const double start = f.exposure_us * static_cast<double>(f.analog_gain) * f.digital_gain;
    EXPECT_LT(std::fabs(Ev(start, last)), 0.1) << start << " vs " << last;
    // Without the persistent data the loop starts from the tuned default instead.
    sim::UloLoop fresh(Options(-1.0f, kBright));
    const sim::UloLoopFrame g = Frames(fresh, 1).frames[0];
    EXPECT_GT(std::fabs(Ev(g.exposure_us * static_cast<double>(g.analog_gain) * g.digital_gain, last)), 0.5);
}

TEST(AeLoop, LongPacingPeriodKeepsThePlanInsideItsEntries)
{
    sim::UloLoop loop(Options());
    ASSERT_TRUE(loop.Ok()) << loop.Error();
    // A period of 7 frames: holds reach phases past the four plan entries.
    loop.Handle()->tuning->records->ae.ae_params.pacing = 6;
    const LoopRun r = Frames(loop, 120);
    ASSERT_GE(r.Converged(), 0);
    for (const sim::UloLoopFrame &f : r.frames)
    {
        ASSERT_NE(f.ae, nullptr);
        const ka_ulo_ae_exposure_result &e = f.ae->exposures[0];
        ASSERT_LE(e.num_plan_entries, ka_ulo_ae_plan_entries);
    }
    const ka_ulo_ae_exposure_result &e = r.frames.back().ae->exposures[0];
    for (uint32_t j = 0; j < e.num_plan_entries; ++j)
        EXPECT_LT(std::fabs(Ev(e.exposure[j].total_target_exposure, r.Last())), 0.1) << "entry " << j;
}

int RunUloCommand(int argc, char **argv);

TEST(AeLoop, HostCommandPrintsFramesAndItsSummary)
{
    char step[] = "--step", ev[] = "-1", frames[] = "--frames", count[] = "80", illuminant[] = "--illuminant",
         a[] = "A";
    char *args[] = {step, ev, frames, count, illuminant, a};
    testing::internal::CaptureStdout();
    const int rc = RunUloCommand(6, args);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(rc, 0) << out;
    EXPECT_NE(out.find("frame  79: scene 50 lux, exposure "), std::string::npos) << out;
    EXPECT_NE(out.find("ae converged: frame "), std::string::npos) << out;
    char bad[] = "D99";
    char *bad_args[] = {illuminant, bad};
    EXPECT_EQ(RunUloCommand(2, bad_args), 2);
    char *no_value[] = {frames};
    EXPECT_EQ(RunUloCommand(1, no_value), 2);
}

// The host's scene choice: the chart at a quarter of the light, four times brighter from frame 40; auto
// exposure settles on both lights and the steady means it reports agree within 0.1 EV. A refused choice, or an
// EV step beside a brightness step, is a usage error.
TEST(AeLoop, HostCommandTakesTheSceneChoiceAndPrintsItsSteadyMeans)
{
    char scene[] = "scene=chart", brightness[] = "brightness=0.25", step[] = "step=4@40", frames[] = "frames=80";
    char *args[] = {scene, brightness, step, frames};
    testing::internal::CaptureStdout();
    const int rc = RunUloCommand(4, args);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(rc, 0) << out;
    EXPECT_NE(out.find("frame  38: scene 25 lux"), std::string::npos) << out;
    EXPECT_NE(out.find("frame  39: scene 100 lux"), std::string::npos) << out;
    double means[2] = {};
    const char *labels[2] = {"ae steady mean before the step: ", "ae steady mean after the step: "};
    for (int k = 0; k < 2; ++k)
    {
        const size_t at = out.find(labels[k]);
        ASSERT_NE(at, std::string::npos) << out;
        means[k] = std::atof(out.c_str() + at + std::strlen(labels[k]));
        EXPECT_GT(means[k], 1.0) << out;
    }
    EXPECT_LT(std::fabs(std::log2(means[1] / means[0])), 0.1) << out;

    char zero[] = "brightness=0", both[] = "--step", ev[] = "1";
    char *refused[] = {zero};
    EXPECT_EQ(RunUloCommand(1, refused), 2);
    char *twoSteps[] = {step, both, ev};
    EXPECT_EQ(RunUloCommand(3, twoSteps), 2);
}

TEST(AeLoop, ExposureScaleRequestLowersTheTotal)
{
    struct Case
    {
        const char *what;
        uint32_t kind;
        uint32_t flicker;
        double ev; // expected change of the total
    };
    const Case cases[] = {
        {"scaled target", 2, 0, -1.0},
        {"no scale under anti-flicker", 2, 1, 0.0},
    };
    for (const Case &c : cases)
    {
        sim::UloLoopOptions o = Options();
        o.flicker_mode = c.flicker;
        sim::UloLoop loop(o);
        ASSERT_TRUE(loop.Ok()) << loop.Error();
        const LoopRun before = Frames(loop, 90);
        ASSERT_GE(before.Converged(), 0) << c.what;
        ka_ulo_stats_exchange *request = ka_ulo_stats_get_exchange(loop.Handle()->statistics);
        ASSERT_NE(request, nullptr);
        request->gbce_feedback_kind = c.kind;
        request->gbce_exposure_scale = 0.5f;
        const LoopRun after = Frames(loop, 90);
        EXPECT_NEAR(Ev(after.Last(), before.Last()), c.ev, 0.25) << c.what;
        EXPECT_EQ(request->flicker_flag, c.flicker != 0 ? 1 : 0) << c.what;
    }
}

TEST(AeLoop, MakerNoteCarriesTheDecision)
{
    struct MknDeleter
    {
        void operator()(ka_mkn *m) const
        {
            ka_mkn_destroy(m);
        }
    };
    std::unique_ptr<ka_mkn, MknDeleter> mkn(ka_mkn_create(0, 1 << 20, 0));
    sim::UloLoopOptions o = Options();
    o.maker_note = mkn.get();
    sim::UloLoop loop(o);
    ASSERT_TRUE(loop.Ok()) << loop.Error();
    const LoopRun r = Frames(loop, 4);
    const ka_binary_data view = ka_mkn_serialize(mkn.get(), 0);
    const auto record = [&](uint8_t format, uint16_t id, void *out) {
        ka_mkn_record_header q{0, format, 0, id};
        if (ka_mkn_get_record(&view, nullptr, &q, nullptr) != ka_err_none)
            return -1;
        return ka_mkn_get_record(&view, nullptr, &q, out) == ka_err_none ? static_cast<int>(q.size) : -1;
    };
    uint32_t total = 0, time = 0;
    ASSERT_GT(record(ka_mkn_format_u32, 57, &total), 0);
    ASSERT_GT(record(ka_mkn_format_u32, 58, &time), 0);
    const ka_ulo_ae_exposure_params &p = r.frames.back().ae->exposures[0].exposure[0];
    EXPECT_EQ(total, p.total_target_exposure);
    EXPECT_EQ(time, p.exposure_time);
    float distance = 0, targets[5] = {};
    ASSERT_GT(record(ka_mkn_format_f32, 222, &distance), 0);
    EXPECT_FLOAT_EQ(distance, r.frames.back().distance);
    // The analysis' five-slot arrays: the final targets of the frames analysed so far.
    ASSERT_GT(record(ka_mkn_format_f32, 73, targets), 0);
    EXPECT_GT(targets[0], 0.0f);
    uint8_t flicker[2] = {};
    ASSERT_EQ(record(ka_mkn_format_bytes, 127, flicker), 2);
    EXPECT_EQ(flicker[1], r.frames.back().ae->flicker_mode);
}

TEST(AeLoop, StepsRunAroundTheExposureInTheirOrder)
{
    sim::UloLoop loop(Options());
    ASSERT_TRUE(loop.Ok()) << loop.Error();
    std::vector<std::string> order;
    const auto record = [&order](const char *name, bool result) {
        return [&order, name, result](sim::UloLoop &l, sim::UloLoopFrame &f) {
            // Every step sees the frame's statistics; the steps after the exposure also see its decision.
            EXPECT_NE(f.statistics, nullptr);
            EXPECT_EQ(l.Handle()->statistics != nullptr, true);
            order.push_back(std::string(name) + (f.ae != nullptr ? "+ae" : ""));
            return result;
        };
    };
    loop.AddStep("awb", record("awb", true));
    loop.AddStep("scd", record("scd", true), sim::UloLoop::Stage::before_exposure);
    loop.AddStep("gbce", record("gbce", true));
    sim::UloLoopFrame f;
    ASSERT_TRUE(loop.Next(&f));
    EXPECT_EQ(order, (std::vector<std::string>{"scd", "awb+ae", "gbce+ae"}));
    loop.AddStep("failing", record("failing", false));
    EXPECT_FALSE(loop.Next(&f));
}
