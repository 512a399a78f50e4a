/*
 * Creates the parameter adaptor step from the loop and its white balance step, then scores the
 * last frame's result on the colour chart.
 */
#include "ulo_pa.h"

#include <cstdio>

std::unique_ptr<sim::UloPaStep> UloPaAttach(sim::UloLoop &loop, const sim::UloAwbStep &awb)
{
    return std::make_unique<sim::UloPaStep>(loop, awb);
}

bool UloPaSummary(const sim::UloPaStep &pa, const sim::UloLoop &loop)
{
    std::array<std::array<double, 3>, 24> means{};
    sim::ChartColourError e;
    // Order matters: the empty test guards back(), and the patch means are filled before the error
    // calculation reads them.
    if (pa.Frames().empty() || !sim::ChartPatchMeans(loop.Applied(), &means) ||
        !sim::ChartColourErrors(pa.Frames().back().result, means, loop.Applied(), &e))
    {
        std::printf("pa: no colour parameters\n");
        return false;
    }
    std::printf("pa: mean delta-E %.2f over 24 patches (largest %.2f, grey a*b* within %.2f)\n", e.mean_delta_e,
                e.max_delta_e, e.grey_ab);
    return true;
}
