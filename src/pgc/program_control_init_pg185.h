// Process group 185: the streaming group. Its programs stream data terminals through the stream-device family and
// switch plain fixed-function devices on through control devices sized by user-parameter records.
#pragma once

#include "pgc/program_control_init_walker.h"

#include <cstdint>

extern const ka_qmz_program_control_init_group ka_qmz_program_control_init_pg185_group;

uint32_t ka_qmz_program_control_init_pg185_init_sections(ka_qmz_process_group *group, ka_qmz_terminal *terminal,
                                                         uint32_t *total);
uint32_t ka_qmz_program_control_init_pg185_get_size(ka_qmz_process_group *group, uint32_t *size);
uint32_t ka_qmz_program_control_init_pg185_encode_fragment(ka_qmz_process_group *group, const void *user_params,
                                                           void *fragment_block, uint16_t fragment);
