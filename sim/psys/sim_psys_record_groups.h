// Groups 196, 10005 and 189, built around the record-configured device, as the program-control encoders, the host
// and the benchmarks see them: one kernel per program, the data terminal each program's device moves and each
// program's section capacity and control count. The simulated device serves 189 and 196 in the parameter
// library's shape instead (PsysGroupDescription); these are their program-control form.
#pragma once

#include "psys/psys_manifest_builder.h"

namespace orvex::sim
{

// Empty (program_group_id 0) for any other id.
ka_qmz_manifest_description PsysRecordGroupDescription(uint32_t program_group_id);

} // namespace orvex::sim
