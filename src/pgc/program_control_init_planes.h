// Plane layouts: the small per-plane buffers a multi-plane device keeps in its local memory, the per-plane views
// of them, and the three-plane and four-phase transfers that give one DMA descriptor set per plane.
#pragma once

#include "pgc/program_control_init_dma.h"

#include <cstdint>

inline constexpr uint32_t KA_QMZ_PROGRAM_CONTROL_INIT_BUFFER_ID = 53;

struct ka_qmz_program_control_init_plane_layout
{
    uint32_t reserved0[12];
    uint32_t slot_count;
    uint32_t reserved1[3];
    ka_qmz_program_control_init_plane_entry planes[5];
};

// ceil(a / b); 0 for a zero divisor.
uint32_t ka_qmz_program_control_init_ceil_div(uint32_t a, uint32_t b);
// Local width in elements of a plane: its memory words x 32, or x 1 for the word-per-element memories.
uint32_t ka_qmz_program_control_init_local_width(const ka_qmz_program_control_init_plane_entry &plane);

// Bytes per memory word of a kind: 64 for 5-12, 4 for 4, 1 for 13, else 0.
uint32_t ka_qmz_program_control_init_memory_word_unit(uint32_t memory_kind);

// The plane size triples are {words per slot, width in words, height in lines} of planes 0, 1 and 2.
ka_qmz_program_control_init_plane_layout *ka_qmz_program_control_init_plane_layout_init(
    ka_qmz_program_control_init_plane_layout *out, uint32_t memory_kind, uint32_t base_offset, uint32_t slot_count,
    uint32_t words0, uint32_t width0, uint32_t height0, uint32_t words1, uint32_t width1, uint32_t height1,
    uint32_t words2, uint32_t width2, uint32_t height2);
ka_qmz_program_control_init_plane_entry *ka_qmz_program_control_init_plane_layout_get_plane1(
    ka_qmz_program_control_init_plane_entry *out, const ka_qmz_program_control_init_plane_layout &layout,
    uint32_t h_shift, uint32_t v_shift);
ka_qmz_program_control_init_plane_entry *ka_qmz_program_control_init_plane_layout_get_plane2(
    ka_qmz_program_control_init_plane_entry *out, const ka_qmz_program_control_init_plane_layout &layout,
    uint32_t h_shift, uint32_t v_shift);

// Plane p's set (one or two, as its mode asks) into sets[p]. The frame base ends at the entry base + the frame's
// plane 2 offset. 0, or -1 with no set written and the frame untouched when any plane's geometry is refused.
int32_t ka_qmz_program_control_init_dma_three_plane_sets(ka_qmz_program_control_init_frame_desc &frame,
                                                         const ka_qmz_program_control_init_plane_layout &layout,
                                                         uint32_t ignored,
                                                         ka_qmz_program_control_init_dma_set *const sets[3],
                                                         const ka_qmz_program_control_init_transfer_mode modes[3],
                                                         const uint32_t addresses[3], const uint32_t factors[3],
                                                         uint32_t h_shift, uint32_t v_shift, uint8_t eight_bit);
// Phase k from plane 0 advanced by k quarters; the frame base ends at the entry base + 3 x h. 0, or -1 as above.
int32_t ka_qmz_program_control_init_dma_four_phase_sets(ka_qmz_program_control_init_frame_desc &frame,
                                                        ka_qmz_program_control_init_dma_set *const sets[4],
                                                        const ka_qmz_program_control_init_transfer_mode modes[4],
                                                        uint32_t ignored,
                                                        const ka_qmz_program_control_init_plane_layout &layout,
                                                        const uint32_t addresses[4], uint32_t device_value,
                                                        const uint32_t factors[4]);
