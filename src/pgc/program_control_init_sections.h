// Section lists of the per-process descriptors of the program-control-init terminal, and the cursors with which
// the encoders find where each section's bytes lie in a fragment block.
#pragma once

#include "psys/psys_program_control_init.h"

#include <cstdint>

// A section entry as the encoders write it: the target the firmware loads and the payload bytes it takes.
struct ka_qmz_program_control_init_section_entry
{
    uint8_t kind;
    uint8_t device;
    uint8_t index;
    uint8_t part;
    uint16_t size;
    uint8_t mask;
    uint8_t terminal_id;
};
static_assert(sizeof(ka_qmz_program_control_init_section_entry) == sizeof(ka_qmz_program_control_init_entry));

// A control entry ties a target to a data terminal; the u16 holds a value the device module chooses.
struct ka_qmz_program_control_init_control_entry
{
    uint8_t kind;
    uint8_t device;
    uint8_t index;
    uint8_t part;
    uint16_t value;
    uint8_t mask;
    uint8_t terminal_id;
};
static_assert(sizeof(ka_qmz_program_control_init_control_entry) == sizeof(ka_qmz_program_control_init_section));

inline constexpr uint8_t KA_QMZ_PROGRAM_CONTROL_INIT_DEFAULT_MASK = 7;
// Control-entry slots a module leaves empty carry this kind and zero everywhere else.
inline constexpr uint8_t KA_QMZ_PROGRAM_CONTROL_INIT_EMPTY_KIND = 18;
// The sections-filled count is one byte wide.
inline constexpr uint32_t KA_QMZ_PROGRAM_CONTROL_INIT_MAX_SECTIONS = 255;
// Payload offsets inside a fragment block are 16 bits wide.
inline constexpr uint32_t KA_QMZ_PROGRAM_CONTROL_INIT_MAX_OFFSET = 0xFFFF;

// Passed and copied by value: the first section entry it covers, where that section's bytes start in a fragment
// block, and how many sections follow from there.
struct ka_qmz_program_control_init_cursor
{
    ka_qmz_program_control_init_entry *entry;
    uint16_t payload_offset;
    uint16_t sections_left;
};

ka_qmz_program_control_init_section_entry ka_qmz_program_control_init_read_section(
    const ka_qmz_program_control_init_entry *entry);
uint8_t ka_qmz_program_control_init_process_get_filled(const ka_qmz_program_control_init_process_desc *desc);

// Every entry within the capacity gets size 0, mask 7 and terminal id 0 (the target bytes stay); nothing is
// filled; the payload base offset becomes base_offset. A descriptor without capacity is left alone.
void ka_qmz_program_control_init_reset_sections(ka_qmz_program_control_init_process_desc *desc, uint16_t base_offset);
// Writes the next section entry. 1, and nothing written, when the descriptor has no free entry left: the entries
// after the capacity belong to the next program or to the control entries.
int32_t ka_qmz_program_control_init_add_section(ka_qmz_program_control_init_process_desc *desc, uint16_t size,
                                                uint8_t kind, uint8_t device, uint8_t index, uint8_t part);
// The same with the mask word (mask in its low byte, the terminal-id byte cleared).
int32_t ka_qmz_program_control_init_add_section_ex(ka_qmz_program_control_init_process_desc *desc, uint16_t size,
                                                   uint8_t kind, uint8_t device, uint8_t index, uint8_t part,
                                                   uint16_t mask_word);
// Sum of the sizes of every entry within the capacity.
uint32_t ka_qmz_program_control_init_process_sections_total(ka_qmz_program_control_init_process_desc *desc);

// A cursor over all capacity entries from the descriptor's payload base offset; all zero without a descriptor.
void ka_qmz_program_control_init_cursor_init(ka_qmz_program_control_init_cursor *out,
                                             ka_qmz_program_control_init_process_desc *desc);
// Hands out the next n sections as *sub and moves the cursor past them. 1, with *sub all zero and the cursor
// unchanged, when fewer than n sections are left or their bytes would end past the 16-bit payload offsets.
int32_t ka_qmz_program_control_init_cursor_take(ka_qmz_program_control_init_cursor *sub,
                                                ka_qmz_program_control_init_cursor *cursor, uint32_t n);
// Where section n of the cursor begins in the fragment block (n = 0: the cursor's own offset). n past the
// sections left gives the end of the last one.
uint32_t ka_qmz_program_control_init_sections_size(const ka_qmz_program_control_init_cursor *cursor, uint32_t n);
// Size of the cursor's section n; 0 past the sections left.
uint32_t ka_qmz_program_control_init_get_section_size(const ka_qmz_program_control_init_cursor *cursor, uint32_t n);

// Writes control entry i of the descriptor's list; 1 when i is not below the control-entry count.
int32_t ka_qmz_program_control_init_write_control_entry(ka_qmz_program_control_init_process_desc *desc, uint32_t i,
                                                        const ka_qmz_program_control_init_control_entry &entry);
ka_qmz_program_control_init_control_entry ka_qmz_program_control_init_read_control_entry(
    const ka_qmz_program_control_init_section *entry);
