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
// Group 187's infrared output: its RGB-IR unit (kernel 80) writes the infrared image on manifest terminal 12, a
// 16-bit Bayer-format frame terminal (the pipeline's terminal 0xBB473D).
constexpr uint32_t kPsysIrGroup = 187;
constexpr uint32_t kPsysIrTerminal = 12;
constexpr uint32_t kPsysIrKernel = 80;

// Program-group ids in the order the device reports them: the video road, the still road, then the
// fixed-function groups of the program-control encoders (188, then 182 and 183).
const std::vector<uint32_t> &PsysDescribedGroups();
// The description of one group; empty (program_group_id 0) for an id the device does not describe.
ka_qmz_manifest_description PsysGroupDescription(uint32_t program_group_id);
// Adds a program of one kernel that reads every terminal of the description, with its section capacity and
// control-entry count.
void PsysAddProgram(ka_qmz_manifest_description &description, uint32_t kernel, uint16_t sections, uint16_t controls);
// The statistics units of the groups that measure the frame (187 and 198): their manifest kernel indices.
struct PsysStatisticsKernels
{
    uint32_t group;
    uint32_t awb, ae, af;
    // The phase-detection statistics unit (its grid's kernel) and the kernel of its configuration.
    uint32_t pdaf, pdaf_config;
};
// Null for a group without them.
const PsysStatisticsKernels *PsysFindStatisticsKernels(uint32_t program_group_id);

// Where the parameter-to-payload library lays out a kernel's sections of one terminal type in a group: the
// terminal's index, the index of the kernel's first section among the sections of that terminal the library
// places, and how many the library places there in all (a fragment's count for program and cached-out
// terminals). The shape's placeholder sections of the cached terminals carry no kernel the library places;
// terminal -1 when the kernel has no section of the type.
struct PsysKernelSections
{
    int32_t terminal = -1;
    uint32_t first = 0;
    uint32_t placed = 0;
};
PsysKernelSections PsysFindKernelSections(uint32_t program_group_id, uint32_t type, uint32_t kernel);
// The spatial terminal of the given type that carries a kernel's grid; -1 for none.
int32_t PsysFindSpatialTerminal(uint32_t program_group_id, uint32_t type, uint32_t kernel);

// Adds to a section terminal (cached in, cached out or program) the sections the library fills for kernel
// `source_kernel` of group `source_group`, under kernel index `kernel` (a group that runs the same kernel at
// another index takes its sections so).
void PsysAddKernelSections(uint32_t source_group, uint32_t source_kernel, uint8_t kernel,
                           ka_qmz_manifest_builder_terminal &terminal);

// Adds the terminals of a group that feeds cached outputs back into the next frame: one program terminal per section
// (reading back what the frame before wrote), then one cached-out terminal per section (writing it), in the order
// given.
void PsysAddFedBackPairs(ka_qmz_manifest_description &description,
                         const std::vector<ka_qmz_manifest_builder_section> &outputs);

// Manifest bytes of every described group, in report order.
std::vector<std::vector<uint8_t>> PsysBuildManifests();
// Manifest bytes of one described group whose frame terminals take fragments at most `widest` columns wide (a
// device of narrower line buffers, whose frames the host cuts into fragments); empty for a group not described.
std::vector<uint8_t> PsysBuildManifest(uint32_t program_group_id, uint16_t widest);
} // namespace orvex::sim
