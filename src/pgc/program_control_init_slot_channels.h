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

// The single-channel set of the format-43 input device: one record for the block's first channel, sizes m x r
// and, for a remainder, r x its units. The encoder's bytes, or -1 with nothing written for a fragment narrower
// than 32 or a plane 0 of no width.
int32_t ka_qmz_program_control_init_single_channel_set(uint32_t fragment_size,
                                                       const ka_qmz_program_control_init_plane_layout &layout,
                                                       const ka_qmz_program_control_init_channel_block &block,
                                                       uint32_t word3, uint8_t flag, uint32_t tail0, uint32_t tail1,
                                                       uint8_t *output);
// The four-channel set of the format-44 input device: the first record writes the main and remainder sizes, the
// others only carry the line counts. 0, or -1 with nothing written as for the single-channel set.
int32_t ka_qmz_program_control_init_channel_set_four(uint32_t fragment_size,
                                                     const ka_qmz_program_control_init_plane_layout &layout,
                                                     const ka_qmz_program_control_init_channel_block &block,
                                                     const uint32_t mask[4], uint8_t flag, uint32_t tail0,
                                                     uint32_t tail1, const uint8_t *ignored,
                                                     ka_qmz_program_control_init_channel *channels, uint32_t count);
// Selector 0: one channel (mask bit b), 1: three (bits b to b + 2), 2: four (bits b to b + 3, the four-channel
// set); records k at sections 2k of the sub-cursor. 0 for any other selector (nothing done), else the set's status.
int32_t ka_qmz_program_control_init_channel_set_select(
    uint32_t selector, uint32_t fragment_size, const ka_qmz_program_control_init_plane_layout &layout, uint32_t tail0,
    uint32_t tail1, const ka_qmz_program_control_init_channel_block &block, uint32_t first_bit,
    ka_qmz_program_control_init_channel *channels, const ka_qmz_program_control_init_cursor &sub,
    uint8_t *fragment_block, uint8_t flag);
