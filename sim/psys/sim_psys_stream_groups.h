// The streaming groups 185 and 187 as the program-control encoders see them: one kernel per program index (0 to
// 24, 0 to 43), the data terminals their stream and output devices move and the spatial parameter terminals their
// other devices read. Group 187 as the simulated device serves it is the parameter library's shape instead
// (PsysGroupDescription); this one is its program-control form.
#pragma once

#include "psys/psys_manifest_builder.h"

namespace orvex::sim
{

// Empty (program_group_id 0) for any other id.
ka_qmz_manifest_description PsysStreamGroupDescription(uint32_t program_group_id);

} // namespace orvex::sim
