// The banked stream device with trailer: a two-plane frame (formats 5, 50, 52, 64: luma, then chroma of half
// height) streams through a stream sub-device, two slot-size channels, one descriptor set per plane in
// register-bank device 2 and two request channels, followed by the frame-format flag and, unless the word device
// is 5, a word section.
#pragma once

#include "pgc/program_control_init_bankstream.h"

#include <cstdint>

struct ka_qmz_program_control_init_trailer_args
{
    ka_qmz_program_control_init_bankstream_args stream; // port values 0 and 1 are the planes'
    uint8_t control_entries[2];                         // the bank entries the two control entries name
};
extern const ka_qmz_program_control_init_module ka_qmz_program_control_init_trailer_module;

// 1 without a descriptor or when the list has no room, else 0.
int32_t ka_qmz_program_control_init_trailer_add_sections(ka_qmz_program_control_init_process_desc *desc,
                                                         const ka_qmz_program_control_init_trailer_args &args);
uint32_t ka_qmz_program_control_init_trailer_payload_size(const ka_qmz_program_control_init_channel_block blocks[2],
                                                          uint32_t word_device);
int32_t ka_qmz_program_control_init_trailer_control_entries(ka_qmz_program_control_init_process_desc *desc,
                                                            const ka_qmz_program_control_init_trailer_args &args);
void ka_qmz_program_control_init_trailer_set_info(ka_qmz_program_control_init_process_desc *desc,
                                                  const ka_qmz_program_control_init_channel_block blocks[2]);
// The two planes' descriptor sets; the frame base ends a luma plane (fragment height x stride) further on. 0, or
// -1 when a set's geometry is refused.
int32_t ka_qmz_program_control_init_trailer_sets(ka_qmz_program_control_init_frame_desc &frame,
                                                 const ka_qmz_program_control_init_plane_layout &layout,
                                                 const ka_qmz_program_control_init_bankstream_args &args,
                                                 ka_qmz_program_control_init_dma_set sets[2]);
// 0; the frame fill's, stream sub-device's or flag's status; -1 for the first refused channel, set or bank write.
int32_t ka_qmz_program_control_init_trailer_encode(ka_qmz_process_group *group,
                                                   const ka_qmz_program_control_init_cursor &cursor,
                                                   uint8_t *fragment_block,
                                                   const ka_qmz_program_control_init_plane_layout &layout,
                                                   const ka_qmz_program_control_init_bankstream_args &args,
                                                   uint16_t fragment);

// The fixed arguments of the streaming group's program 21 (stream device 8, blocks {4, 3, 2, 0} and {4, 2, 2, 1},
// flag device 1, entries 30 and 31, word device 1, region 20, its two-plane layout).
ka_qmz_program_control_init_trailer_args ka_qmz_program_control_init_trailer_pg185_args(uint8_t terminal_id,
                                                                                        uint32_t port_value0,
                                                                                        uint32_t port_value1);
int32_t ka_qmz_program_control_init_trailer_pg185_control_entries(ka_qmz_program_control_init_process_desc *desc,
                                                                  uint8_t terminal_id);
int32_t ka_qmz_program_control_init_trailer_pg185_add_sections(ka_qmz_program_control_init_process_desc *desc);
uint32_t ka_qmz_program_control_init_trailer_pg185_payload_size();
int32_t ka_qmz_program_control_init_trailer_pg185_encode(ka_qmz_process_group *group,
                                                         const ka_qmz_program_control_init_cursor &cursor,
                                                         uint8_t *fragment_block, uint8_t terminal_id,
                                                         uint16_t fragment, uint32_t port_value0, uint32_t port_value1);
void ka_qmz_program_control_init_trailer_pg185_set_info(ka_qmz_program_control_init_process_desc *desc);
