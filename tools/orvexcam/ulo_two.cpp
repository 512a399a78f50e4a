// orvexcam ulo --two-exposure: auto exposure of a sensor mode with two exposures per frame, on the module variant
// whose characterisation lets the long exposure take more gain and whose tuning switches the two-exposure mode on.
// One line per frame with both exposures and their ratio, and a summary line.
#include "cipr/ka_log.h"
#include "sim/sensormodel/sim_scenes.h"
#include "sim/uloloop/sim_ulo_loop_two.h"
#include "ulo/ae/ka_ulo_ae_state.h"
#include "ulo/core/ka_ulo_core.h"
#include "ulo_arguments.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
#if defined(ORVEXCAM_SIM_TWO_EXPOSURE_TUNING)
const char kTwoExposureTuning[] = ORVEXCAM_SIM_TWO_EXPOSURE_TUNING;
#else
const char kTwoExposureTuning[] = ORVEX_BINARY_DIR "/sim/data/cmc/SIMMOD01_twoexp_cmc.ulob";
#endif

// The ratio counts as converged once it moves by less than this share over the settling window.
constexpr double kRatioSettled = 0.02;
constexpr int kSettlingFrames = 5;
// The simulated scene at brightness 1 is lit with 100 lux.
constexpr double kLuxPerBrightness = 100.0;
// A dim room with a bright window: the long exposure has shadows to open.
constexpr double kDefaultLux = 400.0;

void ErrorLine(const char *format, va_list args)
{
    std::vfprintf(stderr, format, args);
    std::fputc('\n', stderr);
}

double Ratio(const ka_ulo_ae_exposure_params &s, const ka_ulo_ae_exposure_params &l)
{
    return s.total_target_exposure != 0 ? static_cast<double>(l.total_target_exposure) / s.total_target_exposure : 0.0;
}
} // namespace

int RunUloTwoExposureCommand(const UloArguments &arguments)
{
    std::string tuning = kTwoExposureTuning;
    sim::UloSceneSettings scene;
    scene.scene = sim::SceneKind::Window;
    scene.exposure_us = 20000;
    int frames = 160; // the ratio creeps until about frame 140 on the simulated module
    double lux = kDefaultLux;
    for (const orvexcam::Argument &a : arguments)
    {
        if (a.key == "two-exposure")
            continue;
        if (a.key == "frames")
            frames = std::atoi(a.value.c_str());
        else if (a.key == "lux")
            lux = std::atof(a.value.c_str());
        else if (a.key == "tuning")
            tuning = a.value;
        else if (a.key == "scene" && (a.value == "window" || a.value == "backlight" || a.value == "chart"))
            sim::SceneFromName(a.value, &scene.scene);
        else
            return UloRefuse("--two-exposure", a);
    }
    if (frames < kSettlingFrames + 1 || frames > 10000 || !(lux > 0.0) || lux > 1e6)
    {
        std::fprintf(stderr, "ulo: --two-exposure takes %d to 10000 frames, lux above 0 up to 1000000\n",
                     kSettlingFrames + 1);
        return 2;
    }
    const ka_log_env env{nullptr, ErrorLine, nullptr, nullptr};
    ka_log_set_env(&env);
    struct ClearLog
    {
        ~ClearLog()
        {
            ka_log_clear_env();
        }
    } clear_log;
    scene.scene_brightness = lux / kLuxPerBrightness;
    // Both exposures start equal: the mode has to open the long one itself.
    sim::UloTwoExposureLoop loop(tuning, scene, 1.0);
    if (!loop.Ok())
    {
        std::fprintf(stderr, "ulo: %s\n", loop.Error().c_str());
        return 1;
    }
    const ka_ulo_ae_state *ae = loop.Handle()->ae;
    std::printf("ae two-exposure: mode %s, statistics of %s\n", ae->two_exposure_mode ? "on" : "off",
                ae->two_exposure_stats ? "both exposures" : "the short exposure");
    std::vector<double> ratios;
    sim::UloTwoExposureFrame f;
    for (int i = 0; i < frames; ++i)
    {
        if (!loop.Next(&f))
        {
            std::fprintf(stderr, "ulo: frame %d failed (status %d)\n", i, static_cast<int>(f.ae_status));
            return 1;
        }
        const ka_ulo_ae_exposure_params &s = f.ae->exposures[0].exposure[0];
        const ka_ulo_ae_exposure_params &l = f.ae->exposures[1].exposure[0];
        ratios.push_back(Ratio(s, l));
        std::printf("frame %3d: short %u us x %.3f x %.3f, long %u us x %.3f x %.3f, ratio %.2f (time %.2f, "
                    "analog %.2f), clipped short %.3f long %.3f\n",
                    i, s.exposure_time, s.analog_gain, s.digital_gain, l.exposure_time, l.analog_gain, l.digital_gain,
                    ratios.back(), s.exposure_time != 0 ? static_cast<double>(l.exposure_time) / s.exposure_time : 0.0,
                    s.analog_gain > 0.0f ? l.analog_gain / s.analog_gain : 0.0f, f.clipped[0], f.clipped[1]);
    }
    if (!ae->two_exposure_mode)
    {
        std::printf("ae two-exposure: the tuning leaves the mode off\n");
        return 1;
    }
    const auto window = ratios.end() - kSettlingFrames;
    const auto [low, high] = std::minmax_element(window, ratios.end());
    int settled_at = static_cast<int>(ratios.size()) - kSettlingFrames;
    while (settled_at > 0 && std::fabs(ratios[settled_at - 1] - ratios.back()) <= kRatioSettled * ratios.back())
        --settled_at;
    if (*high - *low > kRatioSettled * ratios.back() || ratios.back() <= 1.0)
    {
        std::printf("ae two-exposure: ratio not settled, %.2f to %.2f over the last %d frames\n", *low, *high,
                    kSettlingFrames);
        return 1;
    }
    std::printf("ae two-exposure: ratio converged to %.2f at frame %d, long %u us, short %u us\n", ratios.back(),
                settled_at, f.ae->exposures[1].exposure[0].exposure_time, f.ae->exposures[0].exposure[0].exposure_time);
    return 0;
}
