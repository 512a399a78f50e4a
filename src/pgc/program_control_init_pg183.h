// Process group 183: the modules of group 182 under other program indexes, the raw-format input devices of
// program 0, program-control device C as program 17 and the two-plane output for four formats.
#pragma once

#include "pgc/program_control_init_walker.h"

#include <cstdint>

extern const ka_qmz_program_control_init_group ka_qmz_program_control_init_pg183_group;

uint32_t ka_qmz_program_control_init_pg183_init_sections(ka_qmz_process_group *group, ka_qmz_terminal *terminal,
                                                         uint32_t *total);
uint32_t ka_qmz_program_control_init_pg183_get_size(ka_qmz_process_group *group, uint32_t *size);
uint32_t ka_qmz_program_control_init_pg183_encode_fragment(ka_qmz_process_group *group, const void *user_params,
                                                           void *fragment_block, uint16_t fragment);
