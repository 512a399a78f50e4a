// The streaming group 185 as the program-control encoders see it: one kernel per program index 0 to 24, the data
// terminals its stream devices move and the spatial parameter terminals its control-device devices read.
#pragma once

#include "psys/psys_manifest_builder.h"

namespace orvex::sim
{

// Empty (program_group_id 0) for any other id.
ka_qmz_manifest_description PsysStreamGroupDescription(uint32_t program_group_id);

} // namespace orvex::sim
