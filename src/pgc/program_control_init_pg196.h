// Program group 196: three stream instances (programs 0 to 2) and, as program 3, the record-configured device
// configured from user-parameter key 0 and terminal 0's frame, followed by four DMA channels of its own.
#pragma once

#include "pgc/program_control_init_sections.h"
#include "pgc/program_control_init_walker.h"
#include "psys/psys_program_control_init.h"

#include <cstdint>

uint32_t ka_qmz_program_control_init_pg196_init_sections(ka_qmz_process_group *group, ka_qmz_terminal *terminal,
                                                         uint32_t *total);
uint32_t ka_qmz_program_control_init_pg196_get_size(ka_qmz_process_group *group, uint32_t *size);
uint32_t ka_qmz_program_control_init_pg196_encode_fragment(ka_qmz_process_group *group, const void *user_params,
                                                           void *fragment_block, uint16_t fragment);

// The four channel blocks after the record-configured device's sections: 688 bytes.
uint32_t ka_qmz_program_control_init_pg196_p3_channels_size();
// Writes the four channel blocks from the cursor; -1 when a section is missing or a channel is refused.
int32_t ka_qmz_program_control_init_pg196_p3_encode(const ka_qmz_program_control_init_cursor &cursor,
                                                    uint8_t *fragment_block, uint8_t has_terminal1,
                                                    uint8_t has_terminal2, uint8_t has_terminal3);

extern const ka_qmz_program_control_init_module ka_qmz_program_control_init_pg196_p3_module;
extern const ka_qmz_program_control_init_group ka_qmz_program_control_init_pg196_group;
