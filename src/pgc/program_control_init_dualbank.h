// The dual-bank stream device: the fragment of one data terminal moves from the frame buffer into device-local
// memory through one register-bank device and on into a second buffer through bank device 4, with each of its two
// channel blocks programmed twice (under masks 3 and 4) and span, line, mode and item records of kinds 10, 11, 12
// and 16. The short form leaves out the mode record and the item records.
//
// Also here: what the other stream devices of the family share with it (bank and channel sizes, the span power of
// two, the stream channel of the second block, the device id of a channel block).
#pragma once

#include "pgc/program_control_init_blocks.h"
#include "pgc/program_control_init_channels.h"
#include "pgc/program_control_init_planes.h"
#include "pgc/program_control_init_walker.h"

#include <cstdint>

// Derives the plane layout of a stream device for the walk's fragment (some groups size the local buffer from the
// fragment); 0, or nonzero to refuse the fragment.
typedef int32_t (*ka_qmz_program_control_init_layout_fn)(ka_qmz_program_control_init_plane_layout *out,
                                                         const ka_qmz_program_control_init_walk &walk);

// The layout a stream device's arguments name: from the function when there is one, else the fixed record.
int32_t ka_qmz_program_control_init_stream_layout(ka_qmz_program_control_init_plane_layout *out,
                                                  const ka_qmz_program_control_init_plane_layout &fixed,
                                                  ka_qmz_program_control_init_layout_fn make,
                                                  const ka_qmz_program_control_init_walk &walk);

inline constexpr uint32_t KA_QMZ_PROGRAM_CONTROL_INIT_DUALBANK_MAX_ITEMS = 8;

struct ka_qmz_program_control_init_dualbank_args
{
    uint8_t terminal_id;
    uint32_t bank_device; // the first bank's device; the second is always device 4
    ka_qmz_program_control_init_bank_block banks[2];
    ka_qmz_program_control_init_channel_block channels[2];
    uint32_t span_device; // 0 or 1
    uint32_t line_devices[2];
    uint32_t mode_device;
    uint32_t short_form;
    // One id per item: the low byte is the target index of its sections; item 0's id is also the access-mode
    // factor of the first descriptor set.
    const uint32_t *item_ids;
    uint32_t item_count;
    ka_qmz_program_control_init_plane_layout layout;
    ka_qmz_program_control_init_layout_fn make_layout = nullptr;
};
extern const ka_qmz_program_control_init_module ka_qmz_program_control_init_dualbank_module;

// 1 without a descriptor or arguments, or when the list has no room; else 0.
int32_t ka_qmz_program_control_init_dualbank_add_sections(ka_qmz_program_control_init_process_desc *desc,
                                                          const ka_qmz_program_control_init_dualbank_args &args);
// Counts one channel per channel block and one entry per bank, as the groups' records have.
uint32_t ka_qmz_program_control_init_dualbank_payload_size(const ka_qmz_program_control_init_channel_block blocks[2],
                                                           uint32_t bank_device, int32_t short_form,
                                                           uint32_t item_count);
int32_t ka_qmz_program_control_init_dualbank_control_entries(ka_qmz_program_control_init_process_desc *desc,
                                                             const ka_qmz_program_control_init_dualbank_args &args);
// 0; the frame fill's status; 1 for a line device whose mode is not 0 or 1 or an unknown span device; -1 when a
// descriptor set, bank write or channel is refused (the sections before it are written).
int32_t ka_qmz_program_control_init_dualbank_encode(ka_qmz_process_group *group,
                                                    const ka_qmz_program_control_init_cursor &cursor,
                                                    uint8_t *fragment_block,
                                                    const ka_qmz_program_control_init_plane_layout &layout,
                                                    const ka_qmz_program_control_init_dualbank_args &args,
                                                    uint16_t fragment);
// Device id: the channel id of the block's first channel; attribute 1.
void ka_qmz_program_control_init_dualbank_set_info(ka_qmz_program_control_init_process_desc *desc,
                                                   const ka_qmz_program_control_init_channel_block &block);
uint16_t ka_qmz_program_control_init_channel_block_id(const ka_qmz_program_control_init_channel_block &block);
// The device info of a stream device named by a block: its channel id and the attribute.
void ka_qmz_program_control_init_channel_block_set_info(ka_qmz_program_control_init_process_desc *desc,
                                                        const ka_qmz_program_control_init_channel_block &block,
                                                        uint8_t attribute);
// The register id of a block's first port, as the stream devices name it in channel tails.
uint32_t ka_qmz_program_control_init_channel_block_register_id(const ka_qmz_program_control_init_channel_block &block);

// Sizes shared by the family.
int32_t ka_qmz_program_control_init_dualbank_add_bank_sections(ka_qmz_program_control_init_process_desc *desc,
                                                               uint32_t device, uint32_t first_entry, uint32_t count);
uint32_t ka_qmz_program_control_init_bank_set_size(uint32_t device, uint32_t count);
// One channel's preamble (by its port) + 32.
uint32_t ka_qmz_program_control_init_channel_size(int32_t block_kind, uint32_t channel);
// Bit (port mod 32) for each port of the block.
uint32_t ka_qmz_program_control_init_channel_block_port_mask(const ka_qmz_program_control_init_channel_block &block);

// The smallest power of two above the bytes one line of the fragment spans (1 for formats without a span).
uint32_t ka_qmz_program_control_init_stream_span_pow2(const ka_qmz_program_control_init_frame_desc &frame);

// The local-to-second-buffer descriptor set of the second bank. span_origin and unit_width are the span-table
// entry of the span device; cycles is 1 or 2.
void ka_qmz_program_control_init_dualbank_local_dma_set(const ka_qmz_program_control_init_frame_desc &frame,
                                                        const ka_qmz_program_control_init_plane_entry &plane,
                                                        uint32_t span, uint32_t slots, uint32_t device_address,
                                                        uint32_t factor, uint32_t cycles, uint32_t span_origin,
                                                        uint32_t unit_width, ka_qmz_program_control_init_dma_set *out);
// The request channel block 1 carries under mask 4.
int32_t ka_qmz_program_control_init_dualbank_request_channel(const ka_qmz_program_control_init_frame_desc &frame,
                                                             const ka_qmz_program_control_init_plane_layout &layout,
                                                             uint32_t tail0, uint32_t register_id,
                                                             const ka_qmz_program_control_init_channel_block &block,
                                                             uint32_t word3, int32_t region_id, uint8_t flag,
                                                             uint8_t *output);
// The stream channel of the second block (flag 0 under mask 3, 1 under mask 4): the channel's bytes, or -1.
int32_t ka_qmz_program_control_init_dualbank_stream_channel(const ka_qmz_program_control_init_frame_desc &frame,
                                                            const ka_qmz_program_control_init_plane_layout &layout,
                                                            const ka_qmz_program_control_init_channel_block &block,
                                                            const ka_qmz_program_control_init_bank_block &bank,
                                                            uint8_t flag, uint8_t *output, uint32_t ignored,
                                                            uint32_t factor);
