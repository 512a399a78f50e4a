// Program 0's input device for three-plane frame format 3: the single-plane device's shape for three planes, one
// register-bank entry and two DMA channels per plane.
#pragma once

#include "pgc/program_control_init_sections.h"
#include "pgc/program_control_init_walker.h"

#include <cstdint>

int32_t ka_qmz_program_control_init_in3p_add_sections(ka_qmz_program_control_init_process_desc *desc);
uint32_t ka_qmz_program_control_init_in3p_payload_size();
int32_t ka_qmz_program_control_init_in3p_control_entries(ka_qmz_program_control_init_process_desc *desc, uint32_t count,
                                                         uint8_t terminal_id);
uint32_t ka_qmz_program_control_init_in3p_section_size(int32_t device_index, uint16_t count, uint32_t part);
// As the single-plane device; plane p's DMA sets take port value p as access-mode factor. count is not read.
int32_t ka_qmz_program_control_init_in3p_encode(ka_qmz_process_group *group,
                                                const ka_qmz_program_control_init_cursor &cursor,
                                                uint8_t *fragment_block, uint32_t terminal_id, uint16_t fragment,
                                                const uint32_t port_values[3], uint32_t count);
void ka_qmz_program_control_init_in3p_set_info(ka_qmz_program_control_init_process_desc *desc);

struct ka_qmz_program_control_init_in3p_args
{
    uint8_t terminal_id;
    uint32_t port_values[3];
};
extern const ka_qmz_program_control_init_module ka_qmz_program_control_init_in3p_module;
