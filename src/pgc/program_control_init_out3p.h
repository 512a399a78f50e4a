// Program 15's output device for three-plane frame format 3: the planes of a fragment move from a three-slot
// buffer of device-local memory kind 5 into the frame through a stream sub-device, nine plane words, a
// register-bank device and two runs of three DMA channels.
#pragma once

#include "pgc/program_control_init_lookups.h"
#include "pgc/program_control_init_planes.h"
#include "pgc/program_control_init_sections.h"
#include "pgc/program_control_init_walker.h"

#include <cstdint>

inline constexpr uint16_t KA_QMZ_PROGRAM_CONTROL_INIT_OUTPUT_DEVICE_ID = 0x78D;

// 1 after the plane-word sections when n is not 3.
int32_t ka_qmz_program_control_init_out3p_add_sections(ka_qmz_program_control_init_process_desc *desc,
                                                       const uint32_t *port_values, uint32_t n);
uint32_t ka_qmz_program_control_init_out3p_payload_size(uint32_t n);
int32_t ka_qmz_program_control_init_out3p_control_entries(ka_qmz_program_control_init_process_desc *desc,
                                                          uint32_t count, uint8_t terminal_id,
                                                          const uint32_t *port_values, uint32_t n);
uint32_t ka_qmz_program_control_init_out3p_section_size(int32_t device_index, uint16_t count, uint32_t part);
// -1 when the terminal has no frame record for the fragment, the stream sub-device's status when not 0, -1 when a
// template refuses; else 0.
int32_t ka_qmz_program_control_init_out3p_encode(ka_qmz_process_group *group,
                                                 const ka_qmz_program_control_init_cursor &cursor,
                                                 uint8_t *fragment_block, uint32_t terminal_id,
                                                 const ka_qmz_program_control_init_plane_layout &layout,
                                                 uint16_t fragment, const uint32_t *port_values, uint32_t n);
// Up to three 12-byte plane records (36 bytes at most); returns 12 x n.
uint32_t ka_qmz_program_control_init_out3p_plane_words(const ka_qmz_program_control_init_frame_desc &frame,
                                                       uint8_t *out, const uint32_t *port_values, uint32_t n);
// Device id 0x78D, attribute mode + 3.
void ka_qmz_program_control_init_out3p_set_info(ka_qmz_program_control_init_process_desc *desc, uint32_t mode);

// The layout is the caller's. After each fragment the mode is 3 when the terminal's packing flag is set, else 0.
struct ka_qmz_program_control_init_out3p_args
{
    uint8_t terminal_id;
    const ka_qmz_program_control_init_plane_layout *layout;
    uint32_t port_values[3];
    uint32_t n;
};
extern const ka_qmz_program_control_init_module ka_qmz_program_control_init_out3p_module;
