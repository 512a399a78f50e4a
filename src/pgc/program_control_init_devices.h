// What the small device modules share: the section rules that let a module's rows name a channel block or a
// register-bank device in one row, the control rule that ties an entry to the module's data terminal, and the
// device addresses of DMA ports by channel-block kind and channel.
#pragma once

#include "pgc/program_control_init_blocks.h"
#include "pgc/program_control_init_channels.h"
#include "pgc/program_control_init_lookups.h"
#include "pgc/program_control_init_planes.h"
#include "pgc/program_control_init_walker.h"

#include <cstdint>

// Appends or counts the sections of a sub-device numbered `device`.
typedef void (*ka_qmz_program_control_init_device_emitter)(ka_qmz_program_control_init_section_sink &sink,
                                                           uint8_t device);
// Row {kind, device}: an owner's row for a sub-device.
template <ka_qmz_program_control_init_device_emitter Emit>
void ka_qmz_program_control_init_device_row_rule(const ka_qmz_program_control_init_section_row &row,
                                                 const ka_qmz_program_control_init_walk &,
                                                 ka_qmz_program_control_init_section_sink &sink)
{
    Emit(sink, row.device);
}
// The row of a sub-device's own module: the device comes from its arguments.
template <ka_qmz_program_control_init_device_emitter Emit, typename Args>
void ka_qmz_program_control_init_device_args_rule(const ka_qmz_program_control_init_section_row &,
                                                  const ka_qmz_program_control_init_walk &walk,
                                                  ka_qmz_program_control_init_section_sink &sink)
{
    Emit(sink, static_cast<const Args *>(walk.args)->device);
}
// 1 without a descriptor, or when it has no room; else 0.
int32_t ka_qmz_program_control_init_emit_into(ka_qmz_program_control_init_process_desc *desc,
                                              ka_qmz_program_control_init_device_emitter emit, uint8_t device);
uint32_t ka_qmz_program_control_init_emitted_size(ka_qmz_program_control_init_device_emitter emit);
// The prepare of modules that only need their arguments: 1 without them.
int32_t ka_qmz_program_control_init_require_args(ka_qmz_program_control_init_walk &walk);

// Every device module's argument record starts with the data terminal it moves.
struct ka_qmz_program_control_init_device_args
{
    uint8_t terminal_id;
};

// Row {7, channel-block kind, first channel, channel count}: the block's two sections per channel.
void ka_qmz_program_control_init_channel_block_rule(const ka_qmz_program_control_init_section_row &row,
                                                    const ka_qmz_program_control_init_walk &walk,
                                                    ka_qmz_program_control_init_section_sink &sink);
// Row {6, device index, first entry, entry count}: the device's four bank sections.
void ka_qmz_program_control_init_bank_block_rule(const ka_qmz_program_control_init_section_row &row,
                                                 const ka_qmz_program_control_init_walk &walk,
                                                 ka_qmz_program_control_init_section_sink &sink);
// The row's entry with the terminal id of the module's arguments.
void ka_qmz_program_control_init_terminal_control_rule(const ka_qmz_program_control_init_control_row &row,
                                                       const ka_qmz_program_control_init_walk &walk,
                                                       ka_qmz_program_control_init_control_sink &sink);

// Register file 0 of the port that channel `channel` of a channel-block kind addresses.
uint32_t ka_qmz_program_control_init_channel_device_address(int32_t block_kind, uint32_t channel);

// A device register block: register k lies at the base plus entry k of the block's offset table.
struct ka_qmz_program_control_init_register_block
{
    uint32_t reserved;
    uint32_t base;
    uint64_t reserved2;
    const uint32_t *offsets;
    uint32_t offset_count;
};
// Register k of a block; 0 past its offset table.
uint32_t ka_qmz_program_control_init_block_register(const ka_qmz_program_control_init_register_block &block,
                                                    uint32_t k);
// Register k of the control block at 0x3300000, and its registers 1 to 5 (0x3300004 to 0x3300014).
uint32_t ka_qmz_program_control_init_get_device_address(uint32_t k);
uint32_t ka_qmz_program_control_init_get_device_address_a();
uint32_t ka_qmz_program_control_init_get_device_address_b();
uint32_t ka_qmz_program_control_init_get_device_address_c();
uint32_t ka_qmz_program_control_init_get_device_address_d();
uint32_t ka_qmz_program_control_init_get_device_address_e();
// Register k of the plane-control block at 0x3280000 (registers 4 bytes apart; 0 from register 24 on).
uint32_t ka_qmz_program_control_init_plane_control_register(uint32_t k);
// Where section n of a sub-cursor starts in the fragment block.
uint8_t *ka_qmz_program_control_init_section_at(uint8_t *fragment_block, const ka_qmz_program_control_init_cursor &sub,
                                                uint32_t n);
// Width low, height high.
uint32_t ka_qmz_program_control_init_packed_fragment(const ka_qmz_program_control_init_frame_desc &frame);
// The frame descriptor of the module's terminal for the walk's fragment (0 while laying out or sizing).
int32_t ka_qmz_program_control_init_walk_frame(ka_qmz_program_control_init_frame_desc *out,
                                               const ka_qmz_program_control_init_walk &walk, uint32_t terminal_id);

// The module's control entries for a terminal, written from entry 0 of the descriptor's list.
int32_t ka_qmz_program_control_init_device_control_entries(const ka_qmz_program_control_init_module &module,
                                                           ka_qmz_program_control_init_process_desc *desc,
                                                           const void *args);
// The module's payload size when its rows do not depend on arguments.
uint32_t ka_qmz_program_control_init_device_payload_size(const ka_qmz_program_control_init_module &module,
                                                         const void *args = nullptr);
// Appends the module's sections to a descriptor; 1 without one.
int32_t ka_qmz_program_control_init_device_add_sections(const ka_qmz_program_control_init_module &module,
                                                        ka_qmz_program_control_init_process_desc *desc,
                                                        const void *args = nullptr);
// Units of plane 0 a fragment spans, min(width in words, fragment width / 32): the divisor of the input devices'
// slot-size channels.
uint32_t ka_qmz_program_control_init_fragment_units(const ka_qmz_program_control_init_frame_desc &frame,
                                                    const ka_qmz_program_control_init_plane_layout &layout);
// Takes the next 2 x n sections (n channels of two sections each) and points channel p at section 2p; false when
// too few are left.
bool ka_qmz_program_control_init_take_channels(ka_qmz_program_control_init_channel *channels, uint32_t n,
                                               ka_qmz_program_control_init_cursor &cursor, uint8_t *fragment_block);
// One DMA set per plane for bank entries first + p of the bank block, addressed to channels first + p of the
// channel block, written through the next four (bank) sections. 0, or -1 when a template refuses.
int32_t ka_qmz_program_control_init_three_plane_banks(ka_qmz_program_control_init_frame_desc &frame,
                                                      const ka_qmz_program_control_init_plane_layout &layout,
                                                      const ka_qmz_program_control_init_bank_block &bank,
                                                      const ka_qmz_program_control_init_channel_block &addressed,
                                                      const uint32_t factors[3],
                                                      ka_qmz_program_control_init_cursor &cursor,
                                                      uint8_t *fragment_block, uint8_t eight_bit = 0);
// Takes the next n sections of cursor into sub and gives the address of its section 0 (null when too few are left).
uint8_t *ka_qmz_program_control_init_take_sections(ka_qmz_program_control_init_cursor &sub,
                                                   ka_qmz_program_control_init_cursor &cursor, uint32_t n,
                                                   uint8_t *fragment_block);
