// Program group 10005: one process, program 0, running the record-configured device configured from terminal 0's
// frame and a three-plane DMA device that moves terminal 1's frame through a local buffer on bank device 2.
#pragma once

#include "pgc/program_control_init_lookups.h"
#include "pgc/program_control_init_planes.h"
#include "pgc/program_control_init_sections.h"
#include "pgc/program_control_init_walker.h"
#include "psys/psys_program_control_init.h"

#include <cstdint>

// The key-42 record (section 1, fragment 0) the parameter side writes for this group: two marker words.
inline constexpr uint32_t KA_QMZ_PROGRAM_CONTROL_INIT_PG10005_MARKER_KEY = 42;
inline constexpr uint32_t KA_QMZ_PROGRAM_CONTROL_INIT_PG10005_MARKER0 = 0x00010005;
inline constexpr uint32_t KA_QMZ_PROGRAM_CONTROL_INIT_PG10005_MARKER1 = 0x4d4b5230;

uint32_t ka_qmz_program_control_init_pg10005_init_sections(ka_qmz_process_group *group, ka_qmz_terminal *terminal,
                                                           uint32_t *total);
uint32_t ka_qmz_program_control_init_pg10005_get_size(ka_qmz_process_group *group, uint32_t *size);
uint32_t ka_qmz_program_control_init_pg10005_encode_fragment(ka_qmz_process_group *group, const void *user_params,
                                                             void *fragment_block, uint16_t fragment);

// The three-plane device's sections after the record-configured device's: 996 bytes (0 without a descriptor or
// room).
uint32_t ka_qmz_program_control_init_pg10005_p0_add_sections(ka_qmz_program_control_init_process_desc *desc);
uint32_t ka_qmz_program_control_init_pg10005_p0_bank_section_size(uint32_t bank_device, uint16_t count, uint32_t part);
// 0, or -1 when a section is missing or a template refuses.
int32_t ka_qmz_program_control_init_pg10005_p0_encode(ka_qmz_program_control_init_frame_desc &frame,
                                                      const ka_qmz_program_control_init_cursor &cursor,
                                                      const ka_qmz_program_control_init_plane_layout &layout,
                                                      uint8_t *fragment_block);
// The configuration record the device is given: widths 8, modes 2, blocks of 128 x 32 covering the fragment.
void ka_qmz_program_control_init_pg10005_make_config(uint32_t out[14],
                                                     const ka_qmz_program_control_init_frame_desc &frame);

extern const ka_qmz_program_control_init_module ka_qmz_program_control_init_pg10005_p0_module;
extern const ka_qmz_program_control_init_group ka_qmz_program_control_init_pg10005_group;
