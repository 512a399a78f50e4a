// The streaming groups 185 and 187 as the program-control encoders see them: one kernel per program index (0 to
// 24, 0 to 43), the data terminals their stream and output devices move and the spatial parameter terminals their
// other devices read. Group 187 as the simulated device serves it is the parameter library's shape instead
// (PsysGroupDescription); this one is its program-control form.
#pragma once

#include "psys/psys_manifest_builder.h"

#include <cstdint>
#include <vector>

namespace orvex::sim
{

// Empty (program_group_id 0) for any other id.
ka_qmz_manifest_description PsysStreamGroupDescription(uint32_t program_group_id);

// One user-parameter record (section 0, the same in every fragment): its words, written into its first `size`
// bytes, and its size.
struct PsysUserRecord
{
    uint32_t key;
    std::vector<uint32_t> fields;
    uint32_t size;
};
// The records the groups' devices read: the control devices' fragment sizes (640 x 480) and the bank devices'
// records, the record that carries the control-device stream device's mode at byte 48 (key 4 in 185, 44 in 187),
// and in 187 device C's band pair (key 99), the flag of key 16 and the fragment records of keys 8 and 34 to 36.
// Empty for any other id.
std::vector<PsysUserRecord> PsysStreamGroupRecords(uint32_t program_group_id, uint32_t mode = 0);

} // namespace orvex::sim
