// The simulated module's local tone-mapping tuning records (ids 711-721), written with the library's defaults.
#pragma once

#include "sim/ulob/sim_ulob_writer.h"

#include <cstdint>

namespace sim
{
// Records 711 (at version 101), 712 (106), 716, 717, 718, 719 (104) and 721 (103) for the given algorithm type,
// every other field at its default.
void AddLtmRecords(UlobWriter *writer, uint32_t algo_type = 10, uint32_t grid_mode = 1);
} // namespace sim
