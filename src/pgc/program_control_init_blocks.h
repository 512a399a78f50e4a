// Runs of DMA channels (channel blocks) and runs of descriptor sets written into the four banks of a DMA engine
// (register-bank blocks): the two configurations nearly every device module repeats, each served once here.
#pragma once

#include "pgc/program_control_init_dma.h"
#include "pgc/program_control_init_sections.h"
#include "pgc/program_control_init_walker.h"

#include <cstdint>

// {tag 4, channel-block kind 0-5, channel count, first channel}.
struct ka_qmz_program_control_init_channel_block
{
    uint32_t tag;
    int32_t kind;
    uint32_t count;
    uint32_t first;
};

// {tag 0, device index 0-4, first entry index, entry count}.
struct ka_qmz_program_control_init_bank_block
{
    uint32_t tag;
    uint32_t device_index;
    uint32_t first_entry;
    uint32_t count;
};

// Descriptor indexes of bank entry i: transfer (all ones at or past bank 0's limit), unit, regions A and B, spans
// A and B. Every bank kind gives unit i, regions 2i and 2i + 1 and spans 2i and 2i + 1.
struct ka_qmz_program_control_init_bank_indexes
{
    uint32_t transfer, unit, region_a, region_b, span_a, span_b;
};
ka_qmz_program_control_init_bank_indexes ka_qmz_program_control_init_bank_entry_indexes(uint32_t bank_kind,
                                                                                        uint32_t entry);

// The DMA kind and port offset a channel-block kind addresses; kinds outside 0-5 address no ports.
uint32_t ka_qmz_program_control_init_channel_block_dma_kind(int32_t kind);
uint32_t ka_qmz_program_control_init_channel_block_port(int32_t kind, uint32_t channel);

// Appends (or, without a descriptor, counts) {7, kind, channel, 0, preamble} and {7, kind, channel, 1, 32} per
// channel: the one walk behind the block's size and its add-sections.
void ka_qmz_program_control_init_emit_channel_block(ka_qmz_program_control_init_section_sink &sink,
                                                    const ka_qmz_program_control_init_channel_block &block,
                                                    uint16_t mask_word);
uint32_t ka_qmz_program_control_init_channel_block_size(const ka_qmz_program_control_init_channel_block &block);
// The block's total, or -1 when the descriptor has no room for its sections.
int32_t ka_qmz_program_control_init_channel_block_add_sections(ka_qmz_program_control_init_process_desc *desc,
                                                               const ka_qmz_program_control_init_channel_block &block,
                                                               uint16_t mask_word);

// The four bank sections of a register-bank device: {6, device, first entry, bank (+ 4 in full form), size}.
void ka_qmz_program_control_init_emit_bank_sections(ka_qmz_program_control_init_section_sink &sink,
                                                    uint32_t device_index, uint32_t first_entry, uint32_t count);
// The section part of bank b (0 to 3) of a register-bank device: b in compact form, b + 4 in full form.
uint32_t ka_qmz_program_control_init_bank_part(uint32_t device_index, uint32_t bank);
// Bytes of a bank section of `count` items by its part: compact parts 0-3, full parts 4-7, 12 for the part-8
// record, 0 for any other part.
uint32_t ka_qmz_program_control_init_bank_section_size(uint32_t device_index, uint32_t count, uint32_t part);
// Appends one bank section {6, device, first entry, part, its size} and returns the size.
uint32_t ka_qmz_program_control_init_bank_section_add(ka_qmz_program_control_init_process_desc *desc,
                                                      uint32_t device_index, uint8_t first_entry, uint16_t count,
                                                      uint32_t part);

// Writes set i as entry first + i of the device's four banks, at the offsets of the sub-cursor's four sections,
// after setting every set's encoding-mode words for the device's form. The bytes written, or -1 with nothing
// written when an entry index is past the bank kind's limit, the device index is unknown, or the entries would
// not fit their sections.
int32_t ka_qmz_program_control_init_bank_block_encode(int32_t device_index, uint16_t first_entry, uint16_t count,
                                                      ka_qmz_program_control_init_dma_set *sets,
                                                      const ka_qmz_program_control_init_cursor &sub,
                                                      uint8_t *fragment_block);
