// orvexcam ulo: white balance beside auto exposure in the closed loop on the simulated scene.
#pragma once

#include "sim/uloloop/sim_ulo_loop_awb.h"

#include <memory>

// Joins white balance (automatic mode) to the loop's frames.
std::unique_ptr<sim::UloAwbStep> UloAwbAttach(sim::UloLoop &loop);
// Prints "awb settled: frame N, cct C K, scene T K, error E K" (frame -1 when it never settled within 0.03 of the
// scene's grey); false when it did not settle.
bool UloAwbSummary(const sim::UloAwbStep &awb);
