// orvexcam ulo: the parameter adaptor after white balance in the closed loop, and the colour chart through it.
#pragma once

#include "sim/uloloop/sim_ulo_loop_pa.h"

#include <memory>

std::unique_ptr<sim::UloPaStep> UloPaAttach(sim::UloLoop &loop, const sim::UloAwbStep &awb);
// Prints "pa: mean delta-E X over 24 patches" for the last frame's colour parameters under the scene's light;
// false when no frame ran.
bool UloPaSummary(const sim::UloPaStep &pa, const sim::UloLoop &loop);
