// Process group 182: program 0's input device by the input terminal's format, the control devices, the single
// and three-instance spatial-parameter devices and program 15's output device by the output terminal's format.
#pragma once

#include "pgc/program_control_init_walker.h"

#include <cstdint>

extern const ka_qmz_program_control_init_group ka_qmz_program_control_init_pg182_group;

uint32_t ka_qmz_program_control_init_pg182_init_sections(ka_qmz_process_group *group, ka_qmz_terminal *terminal,
                                                         uint32_t *total);
uint32_t ka_qmz_program_control_init_pg182_get_size(ka_qmz_process_group *group, uint32_t *size);
uint32_t ka_qmz_program_control_init_pg182_encode_fragment(ka_qmz_process_group *group, const void *user_params,
                                                           void *fragment_block, uint16_t fragment);
