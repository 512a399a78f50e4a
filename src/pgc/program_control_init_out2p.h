// Program 15's output device for two-plane frames (formats 5, 50, 52 and 64): a luma plane and an interleaved
// chroma plane through a stream sub-device, two runs of two DMA channels, a register-bank device and a value
// sub-device.
#pragma once

#include "pgc/program_control_init_planes.h"
#include "pgc/program_control_init_sections.h"
#include "pgc/program_control_init_walker.h"

#include <cstdint>

int32_t ka_qmz_program_control_init_out2p_add_sections(ka_qmz_program_control_init_process_desc *desc);
uint32_t ka_qmz_program_control_init_out2p_payload_size();
int32_t ka_qmz_program_control_init_out2p_control_entries(ka_qmz_program_control_init_process_desc *desc,
                                                          uint32_t count, uint8_t terminal_id);
uint32_t ka_qmz_program_control_init_out2p_section_size(int32_t device_index, uint16_t count, uint32_t part);
// The device's own buffer layout.
ka_qmz_program_control_init_plane_layout ka_qmz_program_control_init_out2p_layout();
// -1 when the terminal has no frame record for the fragment, the stream sub-device's status when not 0, -1 when a
// template refuses; else 0. The frame format decides the 8-bit flag of the planes' scaling (set for format 5).
int32_t ka_qmz_program_control_init_out2p_encode(ka_qmz_process_group *group,
                                                 const ka_qmz_program_control_init_cursor &cursor,
                                                 uint8_t *fragment_block, uint32_t terminal_id, uint32_t frame_format,
                                                 uint16_t fragment, uint32_t port_value);
void ka_qmz_program_control_init_out2p_set_info(ka_qmz_program_control_init_process_desc *desc);

// The frame format is the terminal's own.
struct ka_qmz_program_control_init_out2p_args
{
    uint8_t terminal_id;
    uint32_t port_value;
};
extern const ka_qmz_program_control_init_module ka_qmz_program_control_init_out2p_module;
