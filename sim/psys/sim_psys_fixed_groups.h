// Fixed-function groups 182 and 183 as the program-control encoders, the host, the benchmarks and the simulated
// device see them: one kernel per program, the input terminal 3, the output terminal 4 and the spatial parameter
// terminals 5 to 8 their device modules read, and each program's section capacity and control count; the
// parameter library's further kernels belong to program 0, and the section terminals 0 to 2 carry the library's
// sections of every kernel but the three whose cached output 183 feeds back into the next frame (terminals 9 to 11
// read it back, 12 to 14 write it).
#pragma once

#include "psys/psys_manifest_builder.h"

namespace orvex::sim
{

// Empty (program_group_id 0) for any other id.
ka_qmz_manifest_description PsysFixedGroupDescription(uint32_t program_group_id);

} // namespace orvex::sim
