// The index-15 stream device: a line buffer in device-local memory that holds the frame in format 47 whatever the
// group's data terminals carry, sized from a packed fragment size: a line-buffer stream sub-device, a scaled
// slot-size channel on block 1, the format sub-device, a slot-size channel on block 2 and a frame-format flag.
#pragma once

#include "pgc/program_control_init_blocks.h"
#include "pgc/program_control_init_planes.h"
#include "pgc/program_control_init_walker.h"

#include <cstdint>

struct ka_qmz_program_control_init_fmtstream_args
{
    uint32_t stream_device;
    uint32_t flag_device;
    ka_qmz_program_control_init_channel_block channels[2];
    uint32_t record_key; // of the user record (section 0) whose first and third u16 are the fragment's size
    int32_t region_id;   // of the first channel's size word
    ka_qmz_program_control_init_plane_layout layout;
};
extern const ka_qmz_program_control_init_module ka_qmz_program_control_init_fmtstream_module;
// The module's row and step, for a program that puts more behind it.
void ka_qmz_program_control_init_fmtstream_rule(const ka_qmz_program_control_init_section_row &row,
                                                const ka_qmz_program_control_init_walk &walk,
                                                ka_qmz_program_control_init_section_sink &sink);
int32_t ka_qmz_program_control_init_fmtstream_step(ka_qmz_program_control_init_walk &walk,
                                                   const ka_qmz_program_control_init_cursor &sub);

// -1 without a descriptor; else the first refusal of the sub-devices' and channels' add-sections, or 0.
int32_t ka_qmz_program_control_init_fmtstream_add_sections(ka_qmz_program_control_init_process_desc *desc,
                                                           uint32_t stream_device, uint32_t flag_device,
                                                           const ka_qmz_program_control_init_channel_block blocks[2]);
uint32_t ka_qmz_program_control_init_fmtstream_section_count(const ka_qmz_program_control_init_channel_block blocks[2]);
uint32_t ka_qmz_program_control_init_fmtstream_payload_size(const ka_qmz_program_control_init_channel_block blocks[2]);
// 0; the stream sub-device's or format sub-device's status (1 for a fragment narrower than 32, nothing written);
// -1 when the cursor runs out or a channel set is refused. Only each block's first channel is written.
int32_t ka_qmz_program_control_init_fmtstream_encode(const uint32_t *packed_size,
                                                     const ka_qmz_program_control_init_cursor &cursor,
                                                     uint8_t *fragment_block,
                                                     const ka_qmz_program_control_init_plane_layout &layout,
                                                     uint32_t stream_device, int32_t region_id,
                                                     const ka_qmz_program_control_init_channel_block blocks[2]);
// Device id: block 1's channel id; attribute 2.
void ka_qmz_program_control_init_fmtstream_set_info(ka_qmz_program_control_init_process_desc *desc,
                                                    const ka_qmz_program_control_init_channel_block blocks[2]);
