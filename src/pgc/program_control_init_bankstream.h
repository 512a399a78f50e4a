// The bank stream devices: the frame of a data terminal streams through a line-buffer stream sub-device into a
// device, through a block of slot-size channels, descriptor sets in register-bank device 2 and a block of request
// channels, with an optional word section. One entry serves format 43 (singlebank), four phases format 44
// (quadbank) and three planes format 3 (tribank, which also carries a frame-format flag section).
#pragma once

#include "pgc/program_control_init_blocks.h"
#include "pgc/program_control_init_channels.h"
#include "pgc/program_control_init_dualbank.h"
#include "pgc/program_control_init_planes.h"
#include "pgc/program_control_init_walker.h"

#include <cstdint>

// The word device that stands for no word section.
inline constexpr uint32_t KA_QMZ_PROGRAM_CONTROL_INIT_NO_WORD_DEVICE = 5;

struct ka_qmz_program_control_init_bankstream_args
{
    uint8_t terminal_id;
    uint32_t stream_device; // of the stream sub-device, 5 to 8
    ka_qmz_program_control_init_channel_block channels[2];
    uint32_t first_entry; // of register-bank device 2
    uint32_t word_device;
    uint32_t port_values[4]; // access-mode factors, one per entry
    ka_qmz_program_control_init_plane_layout layout;
    ka_qmz_program_control_init_layout_fn make_layout = nullptr;
    // The three-plane device only.
    uint32_t flag_device = 0;
    int32_t region_id = 0;
    uint32_t request_index = 0;
};
extern const ka_qmz_program_control_init_module ka_qmz_program_control_init_singlebank_module;
extern const ka_qmz_program_control_init_module ka_qmz_program_control_init_quadbank_module;
extern const ka_qmz_program_control_init_module ka_qmz_program_control_init_tribank_module;

// -1 without a descriptor (1 for the three-plane device), 1 when the list has no room, else 0.
int32_t ka_qmz_program_control_init_singlebank_add_sections(ka_qmz_program_control_init_process_desc *desc,
                                                            const ka_qmz_program_control_init_bankstream_args &args);
int32_t ka_qmz_program_control_init_quadbank_add_sections(ka_qmz_program_control_init_process_desc *desc,
                                                          const ka_qmz_program_control_init_bankstream_args &args);
int32_t ka_qmz_program_control_init_tribank_add_sections(ka_qmz_program_control_init_process_desc *desc,
                                                         const ka_qmz_program_control_init_bankstream_args &args);
uint32_t ka_qmz_program_control_init_singlebank_payload_size(const ka_qmz_program_control_init_channel_block blocks[2],
                                                             uint16_t count, int32_t word_device);
uint32_t ka_qmz_program_control_init_quadbank_payload_size(const ka_qmz_program_control_init_channel_block blocks[2],
                                                           uint16_t count, int32_t word_device);
uint32_t ka_qmz_program_control_init_tribank_payload_size(const ka_qmz_program_control_init_channel_block blocks[2],
                                                          int32_t word_device);
// One entry {6, 2, e + i, 1, value i, 7, terminal} per bank entry.
int32_t ka_qmz_program_control_init_singlebank_control_entries(ka_qmz_program_control_init_process_desc *desc,
                                                               const ka_qmz_program_control_init_bankstream_args &args);
int32_t ka_qmz_program_control_init_quadbank_control_entries(ka_qmz_program_control_init_process_desc *desc,
                                                             const ka_qmz_program_control_init_bankstream_args &args);
int32_t ka_qmz_program_control_init_tribank_control_entries(ka_qmz_program_control_init_process_desc *desc,
                                                            const ka_qmz_program_control_init_bankstream_args &args);
// Device id: block 1's channel id; attribute 1 (single) or block 1's channel count.
void ka_qmz_program_control_init_singlebank_set_info(ka_qmz_program_control_init_process_desc *desc,
                                                     const ka_qmz_program_control_init_channel_block &block);
void ka_qmz_program_control_init_quadbank_set_info(ka_qmz_program_control_init_process_desc *desc,
                                                   const ka_qmz_program_control_init_channel_block &block);
void ka_qmz_program_control_init_tribank_set_info(ka_qmz_program_control_init_process_desc *desc,
                                                  const ka_qmz_program_control_init_channel_block &block);
// 0; the frame fill's or a sub-device's status; -1 when a template refuses (the sections before it are written).
int32_t ka_qmz_program_control_init_singlebank_encode(ka_qmz_process_group *group,
                                                      const ka_qmz_program_control_init_cursor &cursor,
                                                      uint8_t *fragment_block,
                                                      const ka_qmz_program_control_init_plane_layout &layout,
                                                      const ka_qmz_program_control_init_bankstream_args &args,
                                                      uint16_t fragment);
int32_t ka_qmz_program_control_init_quadbank_encode(ka_qmz_process_group *group,
                                                    const ka_qmz_program_control_init_cursor &cursor,
                                                    uint8_t *fragment_block,
                                                    const ka_qmz_program_control_init_plane_layout &layout,
                                                    const ka_qmz_program_control_init_bankstream_args &args,
                                                    uint16_t fragment);
int32_t ka_qmz_program_control_init_tribank_encode(ka_qmz_process_group *group,
                                                   const ka_qmz_program_control_init_cursor &cursor,
                                                   uint8_t *fragment_block,
                                                   const ka_qmz_program_control_init_plane_layout &layout,
                                                   const ka_qmz_program_control_init_bankstream_args &args,
                                                   uint16_t fragment);

// What the bank stream devices share: their sections (stream sub-device, block 1, `entries` entries of bank
// device 2, block 2, the flag section when asked, the word section unless the word device is 5); steps 1 and 2 of
// their encode (the frame, then the stream sub-device: its status, or the fill's); and the last steps (the flag
// section, then the word).
void ka_qmz_program_control_init_emit_bankstream(ka_qmz_program_control_init_section_sink &sink,
                                                 const ka_qmz_program_control_init_bankstream_args &args,
                                                 uint32_t entries, bool flag_section);
int32_t ka_qmz_program_control_init_bankstream_begin(ka_qmz_program_control_init_frame_desc &frame,
                                                     ka_qmz_process_group *group,
                                                     ka_qmz_program_control_init_cursor &rest, uint8_t *fragment_block,
                                                     const ka_qmz_program_control_init_plane_layout &layout,
                                                     const ka_qmz_program_control_init_bankstream_args &args,
                                                     uint16_t fragment);
int32_t ka_qmz_program_control_init_bankstream_finish(const ka_qmz_program_control_init_frame_desc &frame,
                                                      ka_qmz_program_control_init_cursor &rest, uint8_t *fragment_block,
                                                      const ka_qmz_program_control_init_bankstream_args &args,
                                                      bool flag_section);

// Channel j of a block that carries no transfer: its preamble writes 1 at region 31.
int32_t ka_qmz_program_control_init_plain_channel(const ka_qmz_program_control_init_channel_block &block, uint32_t j,
                                                  uint8_t *output);
