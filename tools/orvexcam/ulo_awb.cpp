/*
 * Creates the white balance step for a loop and, after the run, reduces its recorded frames to one
 * printed line and a pass or fail result.
 */
#include "ulo_awb.h"

#include <cstdio>

namespace
{
// How near the grey background's ratios the white point must stay to count as settled.
constexpr double kSettledWithin = 0.03;
} // namespace

std::unique_ptr<sim::UloAwbStep> UloAwbAttach(sim::UloLoop &loop)
{
    return std::make_unique<sim::UloAwbStep>(loop, ka_ulo_awb_input{0, ka_ulo_awb_mode_auto, nullptr, nullptr, -1.0f});
}

bool UloAwbSummary(const sim::UloAwbStep &awb)
{
    if (awb.Frames().empty())
    {
        std::printf("awb settled: never, no frame ran\n");
        return false;
    }
    const sim::UloAwbFrame &last = awb.Frames().back();
    const int settled = awb.SettledFrom(awb.Frames().front().frame, kSettledWithin);
    // Signed, so a positive error means the estimate is above the scene: 5200 K against 5000 K
    // gives 200.
    const double error = static_cast<double>(last.result.cct) - last.truth_kelvin;
    std::printf("awb settled: frame %d, cct %u K, scene %.0f K, error %.0f K\n", settled, last.result.cct,
                last.truth_kelvin, error);
    return settled >= 0;
}
