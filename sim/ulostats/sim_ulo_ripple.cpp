// Mains ripple seen through the rolling shutter: every sensor line integrates the light over its own exposure
// window, so a light rippling at 100 or 120 Hz bands the frame's rows.
#include "sim/ulostats/sim_ulo_stats.h"

#include <algorithm>
#include <cmath>

namespace sim
{
double RippleFactor(double hz, double depth, double end_us, double exposure_us)
{
    if (hz <= 0.0 || depth == 0.0)
        return 1.0;
    const double w = 2.0 * M_PI * hz * 1e-6;
    if (exposure_us <= 0.0)
        return 1.0 + depth * std::cos(w * end_us);
    const double start_us = end_us - exposure_us;
    return 1.0 + depth * (std::sin(w * end_us) - std::sin(w * start_us)) / (w * exposure_us);
}

void ApplyRipple(const UloSceneSettings &scene, const UloStatsOptions &options, double frame_start_us, RawFrame *raw)
{
    if (raw == nullptr || scene.ripple_hz <= 0.0 || scene.ripple_depth == 0.0 || raw->height == 0)
        return;
    const double black = raw->black, white = raw->white;
    for (uint32_t y = 0; y < raw->height; ++y)
    {
        // Pixel row y stands for sensor line y x lines / height of the statistics' span.
        const double line = static_cast<double>(y) * options.stats_lines / raw->height;
        const double g = RippleFactor(scene.ripple_hz, scene.ripple_depth, frame_start_us + line * options.line_time_us,
                                      scene.exposure_us);
        uint16_t *row = raw->pixels.data() + static_cast<size_t>(y) * raw->width;
        for (uint32_t x = 0; x < raw->width; ++x)
        {
            const double v = black + (row[x] - black) * g;
            row[x] = static_cast<uint16_t>(std::clamp(std::lround(v), 0L, static_cast<long>(white)));
        }
    }
}
} // namespace sim
