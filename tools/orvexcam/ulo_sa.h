// orvexcam ulo: the shading adaptor after the parameter adaptor in the closed loop, and a flat field shaded as the
// module's characterisation measures it, seen through its tables.
#pragma once

#include "sim/uloloop/sim_ulo_loop_sa.h"

#include <memory>

std::unique_ptr<sim::UloSaStep> UloSaAttach(sim::UloLoop &loop, const sim::UloAwbStep &awb);
// Prints "sa: colour shading Y %" of the flat field under the scene's light through the last frame's tables;
// false when no frame ran.
bool UloSaSummary(const sim::UloSaStep &sa, const sim::UloLoop &loop);
