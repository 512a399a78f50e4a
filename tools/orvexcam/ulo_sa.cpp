/*
 * Creates the shading step from the loop and its white balance step, then measures a flat field
 * through the step's current result.
 */
#include "ulo_sa.h"

#include <cstdio>

std::unique_ptr<sim::UloSaStep> UloSaAttach(sim::UloLoop &loop, const sim::UloAwbStep &awb)
{
    return std::make_unique<sim::UloSaStep>(loop, awb);
}

bool UloSaSummary(const sim::UloSaStep &sa, const sim::UloLoop &loop)
{
    double kelvin = 0, rg = 0, bg = 0;
    sim::ChannelShading module;
    sim::FlatFieldShading after;
    // Each test prepares the next: the null check guards the later dereference, and the scene's
    // kelvin selects the module shading; rg and bg go unused afterwards.
    if (sa.Result() == nullptr || !sim::UloSceneTruth(loop.Applied(), &kelvin, &rg, &bg) ||
        !sim::ModuleChannelShading(loop.Cmc(), kelvin, &module) ||
        !sim::FlatFieldAfterSa(*sa.Result(), loop.Applied(), module, &after))
    {
        std::printf("sa: no shading tables\n");
        return false;
    }
    std::printf("sa: colour shading %.2f %% over the flat field (corner to centre %.3f, attenuation %.3f)\n",
                after.colour_shading, after.corner_to_centre, after.expected_corner);
    return true;
}
