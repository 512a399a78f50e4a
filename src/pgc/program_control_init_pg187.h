// Process group 187: the largest streaming group: the stream-device family, the index-15 stream device, device C, the
// output and spatial-parameter devices of groups 182 and 183, and control devices sized by user records.
#pragma once

#include "pgc/program_control_init_walker.h"

#include <cstdint>

extern const ka_qmz_program_control_init_group ka_qmz_program_control_init_pg187_group;

uint32_t ka_qmz_program_control_init_pg187_init_sections(ka_qmz_process_group *group, ka_qmz_terminal *terminal,
                                                         uint32_t *total);
uint32_t ka_qmz_program_control_init_pg187_get_size(ka_qmz_process_group *group, uint32_t *size);
uint32_t ka_qmz_program_control_init_pg187_encode_fragment(ka_qmz_process_group *group, const void *user_params,
                                                           void *fragment_block, uint16_t fragment);
