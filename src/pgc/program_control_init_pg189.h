// Program group 189: program 0 runs the group's program-0 device with two port channel blocks, programs 1 to 3
// the three stream instances and program 4 the record-configured device configured from user-parameter key 0.
#pragma once

#include "pgc/program_control_init_sections.h"
#include "pgc/program_control_init_walker.h"
#include "psys/psys_program_control_init.h"

#include <cstdint>

uint32_t ka_qmz_program_control_init_pg189_init_sections(ka_qmz_process_group *group, ka_qmz_terminal *terminal,
                                                         uint32_t *total);
uint32_t ka_qmz_program_control_init_pg189_get_size(ka_qmz_process_group *group, uint32_t *size);
uint32_t ka_qmz_program_control_init_pg189_encode_fragment(ka_qmz_process_group *group, const void *user_params,
                                                           void *fragment_block, uint16_t fragment);
// Program 0's device id 1280 and attribute variant + 1 (variant 2 when terminal 6's frame has its format flag).
void ka_qmz_program_control_init_set_process_id(ka_qmz_program_control_init_process_desc *desc, uint8_t variant);
// Program 0's two register-write channel blocks; -1 when a section is missing or a channel is refused.
int32_t ka_qmz_program_control_init_pg189_encode_port_channels(const ka_qmz_program_control_init_cursor &cursor,
                                                               uint8_t *fragment_block, bool has_terminal1,
                                                               bool has_terminal2, bool has_terminal3);

extern const ka_qmz_program_control_init_group ka_qmz_program_control_init_pg189_group;
