// The program groups the simulated PSYS device describes: one description per program-group id, shared by the
// device, the tests, the host and the benchmarks. The program-control encoders add their groups' terminals,
// section capacities and control counts to these same descriptions.
#pragma once

#include <cstdint>
#include <vector>

#include "psys/psys_manifest_builder.h"

namespace orvex::sim
{
// Frame format types of the simulated groups' data terminals.
constexpr uint32_t kPsysFormatRaw10Grbg = 20;
constexpr uint32_t kPsysFormatYuv420 = 5;
constexpr uint16_t kPsysMaxFragmentWidth = 4096;
constexpr uint16_t kPsysMaxFragmentHeight = 3072;

// Program-group ids in the order the device reports them: the video road, the still road, then the
// fixed-function group of the program-control encoders.
const std::vector<uint32_t> &PsysDescribedGroups();
// The description of one group; empty (program_group_id 0) for an id the device does not describe.
ka_qmz_manifest_description PsysGroupDescription(uint32_t program_group_id);
// Adds a program of one kernel that reads every terminal of the description, with its section capacity and
// control-entry count.
void PsysAddProgram(ka_qmz_manifest_description &description, uint32_t kernel, uint16_t sections, uint16_t controls);
// Manifest bytes of every described group, in report order.
std::vector<std::vector<uint8_t>> PsysBuildManifests();
} // namespace orvex::sim
