// Program group 188: three stream instances (programs 0 to 2) and, as program 3, a three-plane DMA device that
// moves data terminal 0's frame through a three-plane local buffer.
#pragma once

#include "pgc/program_control_init_sections.h"
#include "pgc/program_control_init_walker.h"
#include "psys/psys_program_control_init.h"

#include <cstdint>

inline constexpr uint16_t KA_QMZ_PROGRAM_CONTROL_INIT_PG188_P3_DEVICE_ID = 0x700;

uint32_t ka_qmz_program_control_init_pg188_init_sections(ka_qmz_process_group *group, ka_qmz_terminal *terminal,
                                                         uint32_t *total);
uint32_t ka_qmz_program_control_init_pg188_get_size(ka_qmz_process_group *group, uint32_t *size);
uint32_t ka_qmz_program_control_init_pg188_encode_fragment(ka_qmz_process_group *group, const void *user_params,
                                                           void *fragment_block, uint16_t fragment);

// Program 3's device: 940 bytes in 20 sections, 4 control entries.
uint32_t ka_qmz_program_control_init_pg188_p3_add_sections(ka_qmz_program_control_init_process_desc *desc);
uint32_t ka_qmz_program_control_init_pg188_p3_bank_section_size(uint32_t bank_device, uint16_t count, uint32_t part);
int32_t ka_qmz_program_control_init_pg188_p3_encode(ka_qmz_process_group *group,
                                                    const ka_qmz_program_control_init_cursor &cursor,
                                                    uint8_t *fragment_block, uint8_t has_terminal1,
                                                    uint8_t has_terminal2, uint8_t has_terminal3, uint16_t fragment);

extern const ka_qmz_program_control_init_module ka_qmz_program_control_init_pg188_p3_module;
extern const ka_qmz_program_control_init_group ka_qmz_program_control_init_pg188_group;
