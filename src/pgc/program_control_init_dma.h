// DMA descriptor sets: the transfer, span, region and unit descriptors with which a DMA engine moves one plane
// of one fragment, unit by unit, between the frame buffer and the device's local buffer.
#pragma once

#include "pgc/program_control_init_lookups.h"

#include <cstdint>

// Six descriptors back to back (50 words); each ends in its encoding-mode word, which the register-bank block
// sets for the bank device it writes to.
struct ka_qmz_program_control_init_dma_set
{
    uint32_t transfer[12]; // bank 0
    uint32_t span_a[8];    // bank 2, first entry
    uint32_t span_b[8];    // bank 2, second entry
    uint32_t region_a[9];  // bank 1, first entry: the device-local buffer side
    uint32_t region_b[9];  // bank 1, second entry: the frame buffer side
    uint32_t unit[4];      // bank 3
};
static_assert(sizeof(ka_qmz_program_control_init_dma_set) == 50 * 4);

// A plane's place in the device-local memory.
struct ka_qmz_program_control_init_plane_entry
{
    uint32_t buffer_id;
    uint32_t offset;
    uint32_t memory_kind; // 4 to 13
    uint32_t words_per_slot;
    uint32_t width_words;
    uint32_t height_lines;
    uint32_t width_copy;
    uint32_t slot_copy;
};

struct ka_qmz_program_control_init_transfer_mode
{
    uint32_t device_index; // of the register-bank block that writes the set
    uint32_t first_entry;
    uint16_t unused;
    uint16_t entry_count; // 1: one set; otherwise a second set for the remainder unit
};

struct ka_qmz_program_control_init_scaling
{
    uint8_t eight_bit;
    uint32_t element_factor; // a
    uint32_t lines_per_row;  // b
    uint32_t h_divisor;      // c
    uint32_t v_divisor;      // d
};

inline constexpr uint32_t KA_QMZ_PROGRAM_CONTROL_INIT_MEMORY_KINDS = 14;

// Elements of a bit depth one 64-byte memory word holds: 42 at 12 bits, 51 at 10, 64 at 8, else 32.
uint32_t ka_qmz_program_control_init_elements_per_word(uint32_t bits);

// Element size in bits of a memory kind (16 for 5-12, 32 for 4, 8 for 13, else 0) and its base address.
uint32_t ka_qmz_program_control_init_memory_element_bits(uint32_t memory_kind);
uint32_t ka_qmz_program_control_init_memory_base(uint32_t memory_kind);

// Fills one set, or two (the caller gives room for both) when the mode's entry count is not 1. 0, or -1 with
// nothing written when the memory kind is outside 4 to 13, a divisor is 0, or the width, lines, unit width, unit
// lines or slots come to 0 (their count-minus-one fields would wrap).
int32_t ka_qmz_program_control_init_dma_set_geometry(const ka_qmz_program_control_init_frame_desc &frame,
                                                     const ka_qmz_program_control_init_plane_entry &plane,
                                                     const ka_qmz_program_control_init_transfer_mode &mode,
                                                     ka_qmz_program_control_init_dma_set *sets, uint32_t slots,
                                                     uint32_t access_factor, uint32_t device_address,
                                                     uint32_t device_value, uint32_t ignored,
                                                     const ka_qmz_program_control_init_scaling &scaling);
