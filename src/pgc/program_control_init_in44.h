// Program 0's input device for raw format 44 (four colour phases in four consecutive quarters of one plane):
// the single-plane input device widened to four phases, one bank entry, request channel and size channel each.
#pragma once

#include "pgc/program_control_init_sections.h"
#include "pgc/program_control_init_walker.h"

#include <cstdint>

int32_t ka_qmz_program_control_init_in44_add_sections(ka_qmz_program_control_init_process_desc *desc);
uint32_t ka_qmz_program_control_init_in44_payload_size();
int32_t ka_qmz_program_control_init_in44_control_entries(ka_qmz_program_control_init_process_desc *desc, uint32_t count,
                                                         uint8_t terminal_id);
uint32_t ka_qmz_program_control_init_in44_section_size(int32_t device_index, uint16_t count, uint32_t part);
// 1 when the terminal has no frame record for the fragment; -1, nothing written, for a fragment narrower than 32
// or a template that refuses; else 0. The phase values are the access-mode factors of the four phases.
int32_t ka_qmz_program_control_init_in44_encode(ka_qmz_process_group *group,
                                                const ka_qmz_program_control_init_cursor &cursor,
                                                uint8_t *fragment_block, uint32_t terminal_id, uint16_t fragment,
                                                uint32_t phase0, uint32_t phase1, uint32_t phase2, uint32_t phase3);
void ka_qmz_program_control_init_in44_set_info(ka_qmz_program_control_init_process_desc *desc);

struct ka_qmz_program_control_init_in44_args
{
    uint8_t terminal_id;
    uint32_t phases[4];
};
extern const ka_qmz_program_control_init_module ka_qmz_program_control_init_in44_module;
