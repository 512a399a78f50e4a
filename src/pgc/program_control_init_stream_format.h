// Format arithmetic of the stream device: how a frame format lays its planes out, the size of one local block per
// plane, where each of a plane's two copies lies in the device-local buffer, and the line stride of each plane.
// Pure integer operations on their arguments; none fails.
#pragma once

#include <cstdint>

// Both outputs are cleared first; a format id the device does not know decodes as kind 0, unpacked.
void ka_qmz_program_control_init_decode_format_kind(uint32_t frame_format, uint32_t *format_kind,
                                                    uint32_t *packed_flag);
// Plane 0 keeps the frame's lines and elements; a nonzero plane is plane 1 (plane 2 uses plane 1's values).
uint32_t ka_qmz_program_control_init_plane_lines(uint32_t lines, uint32_t format_kind, uint32_t plane);
uint32_t ka_qmz_program_control_init_plane_elements(uint32_t elements, uint32_t format_kind, uint32_t plane);
uint32_t ka_qmz_program_control_init_block_lines(uint32_t format_kind, uint32_t plane);
uint32_t ka_qmz_program_control_init_block_elements(uint32_t format_kind, uint32_t plane);
uint32_t ka_qmz_program_control_init_block_bytes(uint32_t format_kind, uint32_t bit_depth, uint32_t plane);
// Two copies per plane, back to back; 0 for a plane above 2.
uint32_t ka_qmz_program_control_init_copy_offset(uint32_t format_kind, uint32_t bit_depth, uint32_t plane,
                                                 uint32_t copy);
// half: 0 for plane 0, 1 for planes 1 and 2.
uint32_t ka_qmz_program_control_init_calc_line_stride(uint32_t format_kind, uint32_t packed_flag, uint32_t bit_depth,
                                                      uint32_t half, uint32_t instance);
// The stream device's device id of instance i is make_port_id(i).
uint16_t ka_qmz_program_control_init_make_port_id(uint8_t value);
// The spacing of the stream instances' local buffers.
uint32_t ka_qmz_program_control_init_get_fixed_size_24576();
