// Group 10005, built around the record-configured device, as the program-control encoder, the host and the
// benchmarks see it: one kernel per program, the data terminal each program's device moves and each program's
// section capacity and control count. The device does not serve it; its groups 189 and 196 carry their own
// program-control form (PsysGroupDescription).
#pragma once

#include "psys/psys_manifest_builder.h"

namespace orvex::sim
{

// Empty (program_group_id 0) for any other id.
ka_qmz_manifest_description PsysRecordGroupDescription(uint32_t program_group_id);

} // namespace orvex::sim
