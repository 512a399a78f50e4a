// The twin stream devices: one plane of a data terminal streams through a window of device-local memory, with a
// stream-window section, a stream channel on block 1, one descriptor set in register-bank device 2 and a request
// channel on block 2. The second twin moves whole elements (factors 1) and adds a word section of device 2.
#pragma once

#include "pgc/program_control_init_blocks.h"
#include "pgc/program_control_init_dualbank.h"
#include "pgc/program_control_init_planes.h"
#include "pgc/program_control_init_walker.h"

#include <cstdint>

struct ka_qmz_program_control_init_twin_args
{
    uint8_t terminal_id;
    uint32_t window_device;
    ka_qmz_program_control_init_channel_block channels[2];
    uint32_t first_entry; // of register-bank device 2
    uint32_t window_mode; // 0, 1 or 2
    int32_t region_id;
    uint32_t port_mode_factor; // the access-mode factor of the descriptor set
    ka_qmz_program_control_init_plane_layout layout;
    ka_qmz_program_control_init_layout_fn make_layout = nullptr;
};

// What the two twins differ in.
struct ka_qmz_program_control_init_twin_constants
{
    uint32_t a, b; // element and line factors of the stream channel
    ka_qmz_program_control_init_scaling scaling;
    uint32_t request_factor;
    bool word_section;
};
extern const ka_qmz_program_control_init_twin_constants ka_qmz_program_control_init_twin_first;
extern const ka_qmz_program_control_init_twin_constants ka_qmz_program_control_init_twin_second;
extern const ka_qmz_program_control_init_module ka_qmz_program_control_init_twin_module;
extern const ka_qmz_program_control_init_module ka_qmz_program_control_init_twin2_module;

// -1 without a descriptor, 1 when the list has no room, else 0.
int32_t ka_qmz_program_control_init_twin_add_sections(ka_qmz_program_control_init_process_desc *desc,
                                                      const ka_qmz_program_control_init_twin_args &args);
int32_t ka_qmz_program_control_init_twin2_add_sections(ka_qmz_program_control_init_process_desc *desc,
                                                       const ka_qmz_program_control_init_twin_args &args);
uint32_t ka_qmz_program_control_init_twin_payload_size(const ka_qmz_program_control_init_channel_block blocks[2]);
uint32_t ka_qmz_program_control_init_twin2_payload_size(const ka_qmz_program_control_init_channel_block blocks[2]);
int32_t ka_qmz_program_control_init_twin_control_entries(ka_qmz_program_control_init_process_desc *desc,
                                                         const ka_qmz_program_control_init_twin_args &args);
int32_t ka_qmz_program_control_init_twin2_control_entries(ka_qmz_program_control_init_process_desc *desc,
                                                          const ka_qmz_program_control_init_twin_args &args);
void ka_qmz_program_control_init_twin_set_info(ka_qmz_program_control_init_process_desc *desc,
                                               const ka_qmz_program_control_init_channel_block blocks[2]);
void ka_qmz_program_control_init_twin2_set_info(ka_qmz_program_control_init_process_desc *desc,
                                                const ka_qmz_program_control_init_channel_block blocks[2]);
// 0; the frame fill's status; 1 for a window mode other than 0 to 2 (nothing written); -1 when a channel, set or
// bank write is refused, the sections before it written.
int32_t ka_qmz_program_control_init_twin_encode(ka_qmz_process_group *group,
                                                const ka_qmz_program_control_init_cursor &cursor,
                                                uint8_t *fragment_block,
                                                const ka_qmz_program_control_init_plane_layout &layout,
                                                const ka_qmz_program_control_init_twin_args &args, uint16_t fragment,
                                                const ka_qmz_program_control_init_twin_constants &constants);
int32_t ka_qmz_program_control_init_twin2_encode(ka_qmz_process_group *group,
                                                 const ka_qmz_program_control_init_cursor &cursor,
                                                 uint8_t *fragment_block,
                                                 const ka_qmz_program_control_init_plane_layout &layout,
                                                 const ka_qmz_program_control_init_twin_args &args, uint16_t fragment);
// The stream channel of block 1: the channel's bytes, or -1 with nothing written when a factor, the unit width or
// the plane's lines per factor is 0 (the length or the value word would silently be 0).
int32_t ka_qmz_program_control_init_twin_channel(uint32_t packed_size,
                                                 const ka_qmz_program_control_init_plane_layout &layout, uint32_t tail0,
                                                 uint32_t register_id,
                                                 const ka_qmz_program_control_init_channel_block &block,
                                                 uint32_t port_mask, int32_t region_id, uint32_t port_mode,
                                                 uint8_t *output, uint32_t a, uint32_t b);
int32_t ka_qmz_program_control_init_twin2_channel(uint32_t packed_size,
                                                  const ka_qmz_program_control_init_plane_layout &layout,
                                                  uint32_t tail0, uint32_t register_id,
                                                  const ka_qmz_program_control_init_channel_block &block,
                                                  uint32_t port_mask, int32_t region_id, uint32_t port_mode,
                                                  uint8_t *output, uint32_t a, uint32_t b);
