// The focus loop's phase-detection path: the simulated PDAF sensor's record 105 for the lens's state, decoded by
// the imaging unit's statistics decoder into the PDAF grid the AF reads.
#pragma once

#include "ispctl/ka_isp_vyr_context.h"
#include "sim/statsgen/sim_pdaf.h"
#include "sim/uloloop/sim_af_loop.h"

namespace sim
{
// A far chart (at infinity) of low contrast: in focus, its cells' focus values lie in the AF's second
// focus-value range, where the AF trusts a far scene to teach it the lens's infinity position.
void PlaceInfinityChart(SimLens &lens);

struct AfLoop::PdafPath
{
    PdafPath();
    ~PdafPath();
    PdafPath(const PdafPath &) = delete;
    PdafPath &operator=(const PdafPath &) = delete;

    PdafSensor sensor;
    ka_isp_vyr_context *context = nullptr;
    ka_ulo_af_pdaf_grid grid{};
    uint32_t frame = 0;
};
} // namespace sim
