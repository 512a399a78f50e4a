// Fixed-function groups 182 and 183 as the program-control encoders, the host and the benchmarks see them: one
// kernel per program, the input terminal 3, the output terminal 4 and the spatial parameter terminals 5 to 8
// their device modules read, and each program's section capacity and control count. The simulated device does
// not serve them yet: their kernels are not the parameter library's.
#pragma once

#include "psys/psys_manifest_builder.h"

namespace orvex::sim
{

// Empty (program_group_id 0) for any other id.
ka_qmz_manifest_description PsysFixedGroupDescription(uint32_t program_group_id);

} // namespace orvex::sim
