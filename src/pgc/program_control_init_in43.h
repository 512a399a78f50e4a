// Program 0's input device for raw format 43 (four colour phases interleaved in one plane): the layout of the
// single-plane input device with a two-by-two scaled descriptor set and a single-channel set of its own.
#pragma once

#include "pgc/program_control_init_planes.h"
#include "pgc/program_control_init_sections.h"
#include "pgc/program_control_init_walker.h"

#include <cstdint>

int32_t ka_qmz_program_control_init_in43_add_sections(ka_qmz_program_control_init_process_desc *desc);
uint32_t ka_qmz_program_control_init_in43_payload_size();
int32_t ka_qmz_program_control_init_in43_control_entries(ka_qmz_program_control_init_process_desc *desc, uint32_t count,
                                                         uint8_t terminal_id);
uint32_t ka_qmz_program_control_init_in43_section_size(int32_t device_index, uint16_t count, uint32_t part);
// 1 when the terminal has no frame record for the fragment; -1, nothing written, for a fragment narrower than 32
// (the channel set's units would be 0) or a template that refuses; else 0.
int32_t ka_qmz_program_control_init_in43_encode(ka_qmz_process_group *group,
                                                const ka_qmz_program_control_init_cursor &cursor,
                                                uint8_t *fragment_block, uint32_t terminal_id, uint16_t fragment,
                                                uint32_t access_factor);
void ka_qmz_program_control_init_in43_set_info(ka_qmz_program_control_init_process_desc *desc);

// The two-slot buffer of memory kind 11 both raw-format input devices move the fragment into.
ka_qmz_program_control_init_plane_layout ka_qmz_program_control_init_raw_input_layout();

struct ka_qmz_program_control_init_in43_args
{
    uint8_t terminal_id;
    uint32_t access_factor;
};
extern const ka_qmz_program_control_init_module ka_qmz_program_control_init_in43_module;
