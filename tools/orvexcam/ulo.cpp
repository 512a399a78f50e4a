// orvexcam ulo --gbce: the 3A library's tone curve over the simulated camera's statistics, one line per scene
// level and a summary line.
#include "imath/ka_ulo_history.h"
#include "sim/ulostats/sim_ulo_stats.h"
#include "ulo/core/ka_ulo.h"
#include "ulo/gbce/ka_ulo_gbce.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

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
} // namespace

bool UloSceneRequested(int argc, char **argv);
int RunUloSceneCommand(int argc, char **argv);

int RunUloCommand(int argc, char **argv)
{
    if (UloSceneRequested(argc, argv))
        return RunUloSceneCommand(argc, argv);
    bool gbce = false;
    int frames = 60;
    for (int i = 0; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--gbce") == 0)
            gbce = true;
        else if (std::strncmp(argv[i], "frames=", 7) == 0)
            frames = std::atoi(argv[i] + 7);
        else
        {
            std::fprintf(stderr, "ulo: unknown argument %s\n", argv[i]);
            return 2;
        }
    }
    if (!gbce || frames < 1)
    {
        std::fprintf(stderr, "usage: orvexcam ulo --gbce [frames=N]\n");
        return 2;
    }
    // An underexposed frame of a lit scene, the normal exposure, and a bright scene.
    const struct
    {
        double level;
        uint32_t exposure_us;
    } scenes[] = {{1.0, 1500}, {1.0, 10000}, {6.0, 10000}};
    bool all_monotone = true;
    float exponent = 1.0f;
    int variant = 1;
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
        std::printf("scene %.2f at %u us: curve at 1/8 %.4f, middle %.4f, tone map %u, %s\n", level, scene.exposure_us,
                    out->gamma_lut_0[256], out->gamma_lut_0[1024], out->tone_map_lut_size,
                    monotone ? "monotone" : "NOT monotone");
        all_monotone = all_monotone && monotone;
    }
    // The first generation feeds nothing back to auto exposure: its scale stays 1.
    std::printf("gbce: variant %d, exponent %.3f, curve %s, scale %.3f\n", variant, exponent,
                all_monotone ? "monotone" : "not monotone", 1.0);
    return all_monotone ? 0 : 1;
}
