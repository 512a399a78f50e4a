// orvexcam ulo: auto exposure and white balance in the closed loop on the simulated scene, one line per frame and
// a summary line for each; orvexcam ulo --gbce: the 3A library's tone curve over the simulated camera's statistics,
// one line per scene level and a summary line.
#include "cipr/ka_log.h"
#include "imath/ka_ulo_history.h"
#include "sim/sensormodel/sim_scenes.h"
#include "sim/uloloop/sim_ulo_loop.h"
#include "sim/ulostats/sim_ulo_stats.h"
#include "ulo/ae/ka_ulo_ae_state.h"
#include "ulo/core/ka_ulo.h"
#include "ulo/core/ka_ulo_core.h"
#include "ulo/gbce/ka_ulo_gbce.h"
#include "ulo/tuning/ka_ulo_tuning.h"
#include "ulo_arguments.h"
#include "ulo_awb.h"
#include "ulo_pa.h"
#include "ulo_sa.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace
{
struct HandleDeleter
{
    void operator()(ka_ulo_handle *h) const
    {
        ka_ulo_deinit(h);
    }
};

bool Monotone(const ka_ulo_gbce_output &out)
{
    if (out.gamma_lut_0 == nullptr || out.gamma_lut_0[0] != 0.0f || std::fabs(out.gamma_lut_0[2047] - 1.0f) > 1e-5f)
        return false;
    for (uint32_t i = 1; i < ka_ulo_gbce_lut_size; ++i)
        if (out.gamma_lut_0[i] < out.gamma_lut_0[i - 1] || out.gamma_lut_0[i] > 1.0f)
            return false;
    return true;
}

#if defined(ORVEXCAM_SIM_TUNING)
const char kTuning[] = ORVEXCAM_SIM_TUNING;
#else
const char kTuning[] = ORVEX_BINARY_DIR "/sim/data/cmc/SIMMOD01_cmc.ulob";
#endif
// The simulated scene at brightness 1 is lit with 100 lux.
constexpr double kLuxPerBrightness = 100.0;

// The library's trace lines would interleave with the frame lines: only its errors are shown while the loop runs.
void ErrorLine(const char *format, va_list args)
{
    std::vfprintf(stderr, format, args);
    std::fputc('\n', stderr);
}

class QuietTrace
{
  public:
    QuietTrace()
    {
        const ka_log_env env{nullptr, ErrorLine, nullptr, nullptr};
        ka_log_set_env(&env);
    }
    ~QuietTrace()
    {
        ka_log_clear_env();
    }
    QuietTrace(const QuietTrace &) = delete;
    QuietTrace &operator=(const QuietTrace &) = delete;
};

} // namespace

int UloRefuse(const char *loop, const orvexcam::Argument &argument)
{
    std::fprintf(stderr, "ulo: %s%s%s does not go with %s\n", argument.key.empty() ? "" : argument.key.c_str(),
                 argument.key.empty() ? "" : "=", argument.value.c_str(), loop);
    return 2;
}

namespace
{
// The frames of one light, from the first frame auto exposure called converged to the last: their mean raw level.
struct Steady
{
    int first = -1, last = -1;
    double mean_sum = 0;
    uint32_t exposure_us = 0;
    float gain = 1.0f;
};

void PrintSteady(const char *what, const Steady &s)
{
    if (s.first < 0)
        return;
    std::printf("ae steady mean%s: %.2f (frames %d-%d), exposure %u us x %.3f\n", what,
                s.mean_sum / (s.last - s.first + 1), s.first, s.last, s.exposure_us, s.gain);
}

// Auto exposure in the closed loop: the scene at the given light, stepped by the given EV halfway through, or the
// host's scene choice (the scene, its light and brightness, a brightness step F@N: F times brighter from frame N,
// frames counted from 1 as the simulated sensor counts them).
int RunAe(const UloArguments &arguments)
{
    sim::UloLoopOptions options;
    options.tuning_path = kTuning;
    double lux = 0.0, step = 0.0;
    bool lux_given = false;
    int frames = 90;
    int mains = 0; // flicker: lights on 50 or 60 Hz mains, detected automatically
    sim::SceneChoice choice;
    bool chosen = false;
    for (const orvexcam::Argument &a : arguments)
    {
        std::string why;
        // A step with a frame (F@N) is the scene's brightness step; a bare number an EV step halfway through.
        const bool sceneStep = a.key == "step" && a.value.find('@') != std::string::npos;
        if ((a.key == "scene" || a.key == "illuminant" || a.key == "brightness" || sceneStep) &&
            sim::TakeSceneChoice(a.key, a.value, &choice, &why))
        {
            chosen = true;
            if (a.key == "illuminant")
                options.scene.illuminant = choice.illuminant;
            if (a.key == "brightness")
                lux = choice.brightness * kLuxPerBrightness, lux_given = true;
        }
        else if (!why.empty())
        {
            std::fprintf(stderr, "ulo: %s\n", why.c_str());
            return 2;
        }
        else if (a.key == "frames")
            frames = std::atoi(a.value.c_str());
        else if (a.key == "lux")
            lux = std::atof(a.value.c_str()), lux_given = true;
        else if (a.key == "step")
            step = std::atof(a.value.c_str());
        else if (a.key == "flicker")
            mains = std::atoi(a.value.c_str());
        else
            return UloRefuse("auto exposure", a);
    }
    // Mains-lit scenes default to a dimmer room, where exposures are long enough to see the banding.
    if (!lux_given)
        lux = mains != 0 ? kLuxPerBrightness / 2 : kLuxPerBrightness;
    const std::string &il = options.scene.illuminant;
    if (frames < 1 || !(lux > 0.0) || std::fabs(step) > 10.0 || (mains != 0 && mains != 50 && mains != 60) ||
        (il != "D65" && il != "A" && il != "F2" && il != "D50") || (step != 0.0 && choice.step_frame != 0))
    {
        std::fprintf(stderr, "ulo: frames are 1 or more, lux above 0, an EV step within 10 and not beside a scene "
                             "step, flicker 50 or 60\n");
        return 2;
    }
    options.scene.scene_brightness = lux / kLuxPerBrightness;
    options.scene.scene = choice.scene;
    choice.brightness = options.scene.scene_brightness;
    if (mains != 0)
    {
        // The light ripples at twice the mains frequency; auto exposure is asked to find it.
        options.scene.ripple_hz = 2.0 * mains;
        options.scene.ripple_depth = 0.3;
        options.flicker_mode = ka_ulo_ae_flicker_unsettled;
    }
    const QuietTrace quiet;
    sim::UloLoop loop(options);
    if (!loop.Ok())
    {
        std::fprintf(stderr, "ulo: %s\n", loop.Error().c_str());
        return 1;
    }
    const std::unique_ptr<sim::UloAwbStep> awb = UloAwbAttach(loop);
    const std::unique_ptr<sim::UloPaStep> pa = UloPaAttach(loop, *awb);
    const std::unique_ptr<sim::UloSaStep> sa = UloSaAttach(loop, *awb);
    // Only the detector decides: the module's tuned default mode is left out.
    if (mains != 0 && loop.Handle()->ae != nullptr)
        loop.Handle()->ae->default_flicker_mode = 0;
    int flicker_at = -1;
    const float tolerance = loop.Handle()->tuning->records->ae.ae_params.convergence_tolerance / 1000.0f;
    // The frame whose light differs from the one before it: halfway for an EV step, N - 1 for a step F@N.
    const int step_frame = step != 0.0              ? frames / 2
                           : choice.step_frame != 0 ? static_cast<int>(choice.step_frame) - 1
                                                    : 0;
    int converged_at = -1;
    Steady steady[2];
    sim::UloLoopFrame f;
    for (int i = 0; i < frames; ++i)
    {
        if ((step != 0.0 || choice.step_frame != 0) && i == step_frame)
        {
            loop.SetSceneBrightness(step != 0.0 ? options.scene.scene_brightness * std::exp2(step)
                                                : sim::SceneChoiceBrightness(choice, static_cast<uint32_t>(i) + 1));
            converged_at = -1;
        }
        if (!loop.Next(&f))
        {
            std::fprintf(stderr, "ulo: frame %d failed (status %d)\n", i, static_cast<int>(f.ae_status));
            return 1;
        }
        const bool converged = f.converged && std::fabs(f.distance) <= tolerance;
        if (converged && converged_at < 0)
            converged_at = i;
        Steady &light = steady[step_frame != 0 && i >= step_frame ? 1 : 0];
        if (converged_at >= 0)
        {
            light.first = light.first < 0 ? i : light.first;
            light.last = i;
            light.mean_sum += f.raw_mean;
            light.exposure_us = f.exposure_us;
            light.gain = f.analog_gain * f.digital_gain;
        }
        const uint32_t applied = loop.Handle()->ae != nullptr ? loop.Handle()->ae->flicker.flicker_mode[0] : 0;
        if (mains != 0 && flicker_at < 0 && (applied == ka_ulo_ae_flicker_50hz || applied == ka_ulo_ae_flicker_60hz))
        {
            flicker_at = i;
            std::printf("ae flicker: %d Hz at frame %d\n", applied == ka_ulo_ae_flicker_50hz ? 50 : 60, i);
        }
        std::printf("frame %3d: scene %.0f lux, exposure %u us x %.3f x %.3f, mean %.2f, next total %u, distance %+.3f "
                    "EV%s\n",
                    i, f.scene_brightness * kLuxPerBrightness, f.exposure_us, f.analog_gain, f.digital_gain, f.raw_mean,
                    f.total, f.distance, f.converged ? ", converged" : "");
    }
    const bool awb_settled = UloAwbSummary(*awb);
    UloPaSummary(*pa, loop);
    UloSaSummary(*sa, loop);
    if (mains != 0 && flicker_at < 0)
        std::printf("ae flicker: not decided in %d frames\n", frames);
    if (converged_at < 0)
    {
        std::printf("ae converged: never, distance %.3f EV\n", f.distance);
        return 1;
    }
    if (mains != 0 && flicker_at < 0)
        return 1;
    std::printf("ae converged: frame %d, distance %.3f EV\n", converged_at, f.distance);
    if (chosen || step_frame != 0)
    {
        PrintSteady(step_frame != 0 ? " before the step" : "", steady[0]);
        PrintSteady(" after the step", steady[1]);
    }
    return awb_settled ? 0 : 1;
}
} // namespace

namespace
{
// The output level of every input level (level x gain) rises from 0 to 1 and stays in [0, 1].
bool ToneMapMonotone(const ka_ulo_gbce_output &out)
{
    if (out.tone_map_lut == nullptr || out.tone_map_lut_size != ka_ulo_gbce_lut_size)
        return false;
    float last = 0.0f;
    for (uint32_t i = 1; i < ka_ulo_gbce_lut_size; ++i)
    {
        const float y = static_cast<float>(i) / (ka_ulo_gbce_lut_size - 1) * out.tone_map_lut[i];
        if (!std::isfinite(y) || y < last - 1e-4f || y > 1.0f + 1e-4f)
            return false;
        last = y;
    }
    return std::fabs(last - 1.0f) < 1e-3f;
}

// The second-generation tone curve with auto exposure in the closed loop on the simulated scene: the curve's
// exponent and the exposure scale it feeds back, at three scene brightnesses.
int RunGbceVariant2(int frames)
{
    QuietTrace quiet;
    bool all_monotone = true;
    float exponent = 0.0f, scale = NAN;
    for (double brightness : {0.25, 1.0, 4.0})
    {
        sim::UloLoopOptions o;
        o.tuning_path = kTuning;
        o.scene.scene_brightness = brightness;
        o.tuning_patches.push_back(sim::UloToneCurveFlags(sim::kUloSecondToneCurve));
        sim::UloLoop loop(o);
        if (!loop.Ok() || loop.Handle()->gbce_v2 == nullptr)
        {
            std::fprintf(stderr, "ulo: %s\n",
                         loop.Ok() ? "the tuning selects no second tone curve" : loop.Error().c_str());
            return 1;
        }
        ka_ulo_gbce_output *out = nullptr;
        bool monotone = true;
        loop.AddStep("gbce", [&](sim::UloLoop &l, sim::UloLoopFrame &f) {
            const ka_ulo_gbce_input in{1, -1, 0, 0.0f, 0};
            if (ka_ulo_gbce_run(l.Handle(), &in, &out) != ka_err_none || out == nullptr)
                return false;
            // The first ten frames hand out no tone map.
            if (f.frame >= 10)
                monotone = monotone && ToneMapMonotone(*out);
            return true;
        });
        for (int f = 0; f < frames; ++f)
        {
            sim::UloLoopFrame frame;
            if (!loop.Next(&frame))
            {
                std::fprintf(stderr, "ulo: frame %d at brightness %.2f failed\n", f, brightness);
                return 1;
            }
        }
        const ka_ulo_stats_exchange *x = ka_ulo_stats_get_exchange(loop.Handle()->statistics);
        exponent = x != nullptr ? x->gbce_exponent : 0.0f;
        scale = x != nullptr ? x->gbce_exposure_scale : NAN;
        std::printf("scene %.2f: exponent %.3f, exposure scale %.3f, tone map %u, %s\n", brightness, exponent, scale,
                    out != nullptr ? out->tone_map_lut_size : 0u, monotone ? "monotone" : "NOT monotone");
        all_monotone = all_monotone && monotone;
    }
    std::printf("gbce: variant 2, exponent %.3f, curve %s, scale %.3f\n", exponent,
                all_monotone ? "monotone" : "not monotone", scale);
    return all_monotone ? 0 : 1;
}
} // namespace

int RunUloAfCommand(const UloArguments &arguments);
int RunUloSceneCommand(const UloArguments &arguments);
int RunUloTwoExposureCommand(const UloArguments &arguments);

namespace
{
bool Given(const UloArguments &arguments, const char *key)
{
    return std::any_of(arguments.begin(), arguments.end(), [key](const orvexcam::Argument &a) {
        return a.key == key || (a.key.empty() && a.value == key);
    });
}
} // namespace

int RunUloCommand(int argc, char **argv)
{
    UloArguments arguments;
    if (!orvexcam::ReadArguments("ulo", argc, argv, &arguments))
        return 2;
    if (Given(arguments, "two-exposure"))
        return RunUloTwoExposureCommand(arguments);
    if (Given(arguments, "af"))
        return RunUloAfCommand(arguments);
    // A scene without a light of its own (brightness, a step, an illuminant) asks for scene detection on it.
    if (Given(arguments, "scene") && !Given(arguments, "brightness") && !Given(arguments, "step") &&
        !Given(arguments, "illuminant") && !Given(arguments, "lux") && !Given(arguments, "flicker"))
        return RunUloSceneCommand(arguments);
    if (!Given(arguments, "gbce"))
        return RunAe(arguments);
    int frames = 60;
    int variant = 1;
    for (const orvexcam::Argument &a : arguments)
    {
        if (a.key == "gbce")
            continue;
        if (a.key == "frames")
            frames = std::atoi(a.value.c_str());
        else if (a.key == "variant" && (a.value == "1" || a.value == "2"))
            variant = a.value[0] - '0';
        else
            return UloRefuse("--gbce", a);
    }
    if (frames < 1)
    {
        std::fprintf(stderr, "ulo: frames are 1 or more\n");
        return 2;
    }
    if (variant == 2)
        return RunGbceVariant2(frames);
    // An underexposed frame of a lit scene, the normal exposure, and a bright scene.
    const struct
    {
        double level;
        uint32_t exposure_us;
    } scenes[] = {{1.0, 1500}, {1.0, 10000}, {6.0, 10000}};
    bool all_monotone = true;
    float exponent = 1.0f, scale = NAN;
    for (const auto &scene : scenes)
    {
        const double level = scene.level;
        sim::UloSceneSettings settings;
        settings.scene_brightness = level;
        settings.exposure_us = scene.exposure_us;
        sim::UloStatsGenerator generator({}, settings);
        std::unique_ptr<ka_ulo_handle, HandleDeleter> h(
            ka_ulo_init(nullptr, nullptr, nullptr, 32, 24, 1, nullptr, nullptr));
        if (h == nullptr)
        {
            std::fprintf(stderr, "ulo: the 3A library did not start\n");
            return 1;
        }
        variant = h->gbce_v2 != nullptr ? 2 : 1;
        const ka_ulo_gbce_input in{2, 2, 0, 0.0f, 0};
        ka_ulo_gbce_output *out = nullptr;
        bool monotone = true;
        for (int f = 0; f < frames; ++f)
        {
            ka_ulo_statistics_input frame{};
            if (!generator.Next(&frame) || ka_ulo_statistics_set(h.get(), &frame) != 0 ||
                ka_ulo_gbce_run(h.get(), &in, &out) != 0 || out == nullptr)
            {
                std::fprintf(stderr, "ulo: frame %d of scene level %.2f failed\n", f, level);
                return 1;
            }
            monotone = monotone && Monotone(*out);
        }
        if (h->gbce != nullptr)
            ka_ulo_history_get_float(h->gbce->histories[3], &exponent);
        // What the library hands auto exposure, read as the loop would (the first generation leaves it at 1).
        const ka_ulo_stats_exchange *x = ka_ulo_stats_get_exchange(h->statistics);
        scale = x != nullptr ? x->gbce_exposure_scale : NAN;
        std::printf("scene %.2f at %u us: curve at 1/8 %.4f, middle %.4f, tone map %u, %s\n", level, scene.exposure_us,
                    out->gamma_lut_0[256], out->gamma_lut_0[1024], out->tone_map_lut_size,
                    monotone ? "monotone" : "NOT monotone");
        all_monotone = all_monotone && monotone;
    }
    std::printf("gbce: variant %d, exponent %.3f, curve %s, scale %.3f\n", variant, exponent,
                all_monotone ? "monotone" : "not monotone", scale);
    return all_monotone ? 0 : 1;
}
