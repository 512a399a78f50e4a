// What the process group of a die holds, for tests that walk a die's terminals.
#pragma once

#include <cstdint>

#include "sim/psys/sim_psys_manifests.h"

// Group 187's terminals 9 to 19 but its infrared output are cached outputs of a kernel outside the group's
// programs: the process group has no place for them (as the stage has none), so encoding one is refused.
inline bool ProcessGroupLeavesOut(uint32_t group, uint32_t terminal)
{
    return group == 187 && terminal >= 9 && terminal <= 19 && terminal != orvex::sim::kPsysIrTerminal;
}
