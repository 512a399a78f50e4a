// The control-device stream device: control device 11 in front of a register-bank device whose one descriptor set
// the module derives from a three-entry mode table, moving a spatial parameter terminal's data, with piecewise
// request channels on block 1 and one stream channel on block 2.
#pragma once

#include "pgc/program_control_init_blocks.h"
#include "pgc/program_control_init_walker.h"

#include <cstdint>

inline constexpr uint8_t KA_QMZ_PROGRAM_CONTROL_INIT_CTRLSTREAM_CONTROL_DEVICE = 11;
inline constexpr uint32_t KA_QMZ_PROGRAM_CONTROL_INIT_CTRLSTREAM_MODES = 3;

struct ka_qmz_program_control_init_ctrlstream_args
{
    uint8_t terminal_id; // the spatial parameter terminal
    uint32_t record_key; // of the user-parameter record (section 0); its u32 at byte 48 is the mode
    uint32_t device_index;
    ka_qmz_program_control_init_channel_block channels[2];
    ka_qmz_program_control_init_bank_block bank;
    uint32_t info_block = 1; // the block whose channel id names the device
    int32_t mode_status = 1; // what a record mode of 3 or more answers
};
extern const ka_qmz_program_control_init_module ka_qmz_program_control_init_ctrlstream_module;

// -1 without a descriptor; 1 when the list has no room; else 0.
int32_t ka_qmz_program_control_init_ctrlstream_add_sections(ka_qmz_program_control_init_process_desc *desc,
                                                            const ka_qmz_program_control_init_ctrlstream_args &args);
uint32_t ka_qmz_program_control_init_ctrlstream_payload_size(uint32_t device_index,
                                                             const ka_qmz_program_control_init_channel_block blocks[2],
                                                             const ka_qmz_program_control_init_bank_block &bank);
int32_t ka_qmz_program_control_init_ctrlstream_control_entries(ka_qmz_program_control_init_process_desc *desc,
                                                               const ka_qmz_program_control_init_ctrlstream_args &args);
void ka_qmz_program_control_init_ctrlstream_set_info(ka_qmz_program_control_init_process_desc *desc,
                                                     const ka_qmz_program_control_init_channel_block &block);
// 0; the terminal fill's status; 1 for a mode other than 0, 1 or 2 (nothing written); otherwise the first failure
// of the control device, the bank write or a channel (the sections before it written). Mode 2 rewrites the
// record's first two values.
int32_t ka_qmz_program_control_init_ctrlstream_encode(uint16_t record[10], ka_qmz_process_group *group,
                                                      const ka_qmz_program_control_init_cursor &cursor,
                                                      uint8_t *fragment_block,
                                                      const ka_qmz_program_control_init_ctrlstream_args &args,
                                                      int32_t mode, uint16_t fragment);
int32_t ka_qmz_program_control_init_ctrlstream_request_channel(const uint16_t record[10],
                                                               const ka_qmz_program_control_init_channel_block &block,
                                                               uint32_t tail0, uint32_t register_id,
                                                               uint8_t *const *outputs);
int32_t ka_qmz_program_control_init_ctrlstream_stream_channel(const uint16_t record[10],
                                                              const ka_qmz_program_control_init_channel_block &block,
                                                              uint32_t tail0, uint32_t register_id,
                                                              const ka_qmz_program_control_init_bank_block &bank,
                                                              uint8_t *output);
