// The single spatial-parameter device: the full form of the three-instance device for one terminal, with a
// piecewise request channel and a two-request stream channel.
#pragma once

#include "pgc/program_control_init_sections.h"
#include "pgc/program_control_init_walker.h"

#include <cstdint>

inline constexpr uint16_t KA_QMZ_PROGRAM_CONTROL_INIT_SP1_DEVICE_ID = 0x78A;

int32_t ka_qmz_program_control_init_sp1_add_sections(ka_qmz_program_control_init_process_desc *desc);
uint32_t ka_qmz_program_control_init_sp1_payload_size();
int32_t ka_qmz_program_control_init_sp1_control_entries(ka_qmz_program_control_init_process_desc *desc, uint32_t count,
                                                        uint8_t terminal_id);
uint32_t ka_qmz_program_control_init_sp1_section_size(int32_t device_index, uint16_t count, uint32_t part);
// -1, nothing written, for a record shorter than the words read or whose line count is below 3 (the channels'
// piece counts would wrap), or a terminal fragment of no lines; the terminal descriptor's status when it fails.
int32_t ka_qmz_program_control_init_sp1_encode(const void *record, uint32_t record_size, ka_qmz_process_group *group,
                                               uint32_t terminal_id, const ka_qmz_program_control_init_cursor &cursor,
                                               uint8_t *fragment_block, uint16_t fragment);
void ka_qmz_program_control_init_sp1_set_info(ka_qmz_program_control_init_process_desc *desc);

// The key-8 record is the one of fragment 0.
struct ka_qmz_program_control_init_sp1_args
{
    uint8_t terminal_id;
};
extern const ka_qmz_program_control_init_module ka_qmz_program_control_init_sp1_module;
