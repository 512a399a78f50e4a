// Channel groups whose preambles write size words (size << 16 | 1) into a device register: piecewise channels
// (first, middle and last piece of a line) and the slot-size channel sets of a plane layout.
#pragma once

#include "pgc/program_control_init_blocks.h"
#include "pgc/program_control_init_channels.h"
#include "pgc/program_control_init_planes.h"

#include <cstdint>

uint32_t ka_qmz_program_control_init_size_word(uint32_t size);

// One channel per port, n = the context's count 1 (first port below 32) or count 2, m = its value word pieces.
// 0, or -1 with nothing written for fewer than two pieces (the middle count would wrap) or a refused channel.
int32_t ka_qmz_program_control_init_piecewise_channels(const ka_qmz_program_control_init_channel_context &context,
                                                       int32_t region_id, uint32_t format_value, const uint32_t *ports,
                                                       uint8_t flag, const uint16_t record[10],
                                                       uint8_t *const *outputs);
// Region 30, 1 to 3 records. 0, or -1 with nothing written for a count outside 1-3, a fragment narrower than 32
// or a plane 0 of no width (the unit split would divide by 0).
int32_t ka_qmz_program_control_init_slot_size_channels(uint32_t fragment_size,
                                                       const ka_qmz_program_control_init_plane_layout &layout,
                                                       const ka_qmz_program_control_init_channel_block &block,
                                                       const uint32_t *word3, uint8_t flag, uint32_t tail0,
                                                       uint32_t tail1, uint32_t ignored,
                                                       ka_qmz_program_control_init_channel *channels, uint32_t count);
// 1 to 4 records with the size scaled by numerator / denominator. 0, or -1 with nothing written for a count
// outside 1-4, a denominator of 0 or a plane 0 of no width.
int32_t ka_qmz_program_control_init_scaled_slot_size_channels(
    const ka_qmz_program_control_init_frame_desc &frame, const ka_qmz_program_control_init_plane_layout &layout,
    uint32_t numerator, uint32_t denominator, uint32_t tail0, uint32_t tail1,
    ka_qmz_program_control_init_channel *channels, const ka_qmz_program_control_init_channel_block &block,
    const uint32_t *word3, int32_t region_id, uint32_t count, uint8_t flag);
