// The control-device bank stream device: a fixed-function device switched on through the two-section control
// device and fed from a spatial parameter terminal, whose planes a register-bank device copies into the device's
// memory window, with request channels towards the device (block 1) and towards the bank device (block 2). The
// device number (42, 43 or 44) picks the memory window and whether one or two channels of each block are used.
#pragma once

#include "pgc/program_control_init_blocks.h"
#include "pgc/program_control_init_walker.h"

#include <cstdint>

// a: the largest unit width; b: the plane's offset in the memory window; c: its line stride there; s: a scale.
struct ka_qmz_program_control_init_ctrlbank_plane
{
    uint32_t a, b, c, s;
};

struct ka_qmz_program_control_init_ctrlbank_planes
{
    uint16_t divisor;
    uint16_t count;
    const ka_qmz_program_control_init_ctrlbank_plane *planes;
};

struct ka_qmz_program_control_init_ctrlbank_args
{
    uint8_t terminal_id;  // the spatial parameter terminal
    uint32_t record_key;  // of the fragment's user-parameter record (section 0)
    uint32_t entry_count; // records read from the terminal, one per plane at least
    uint32_t control_device;
    ka_qmz_program_control_init_bank_block bank;
    ka_qmz_program_control_init_channel_block channels[2];
    uint32_t device_number; // 42, 43 or 44
    ka_qmz_program_control_init_ctrlbank_planes planes;
    uint32_t span_count;
};
extern const ka_qmz_program_control_init_module ka_qmz_program_control_init_ctrlbank_module;

// Base of the device memory window of a device number; 0 for one without a window here.
uint32_t ka_qmz_program_control_init_ctrlbank_memory_base(uint32_t device_number);

// -1 without a descriptor; 1 when the list has no room or the arguments are unfit; else 0.
int32_t ka_qmz_program_control_init_ctrlbank_add_sections(ka_qmz_program_control_init_process_desc *desc,
                                                          const ka_qmz_program_control_init_ctrlbank_args &args);
uint32_t ka_qmz_program_control_init_ctrlbank_payload_size(const ka_qmz_program_control_init_bank_block &bank,
                                                           const ka_qmz_program_control_init_channel_block blocks[2]);
// Entries first and first + 1 of the bank device, values 0 and 1.
int32_t ka_qmz_program_control_init_ctrlbank_control_entries(ka_qmz_program_control_init_process_desc *desc,
                                                             const ka_qmz_program_control_init_bank_block &bank,
                                                             uint8_t terminal_id);
// Device id: block 1's channel id; attribute: its channel count.
// The bank-section append of the register-bank devices, under this module's name.
uint32_t ka_qmz_program_control_init_ctrlbank_bank_section_add(ka_qmz_program_control_init_process_desc *desc,
                                                               uint32_t device_index, uint8_t first_entry,
                                                               uint16_t count, uint32_t part);
void ka_qmz_program_control_init_ctrlbank_set_info(ka_qmz_program_control_init_process_desc *desc,
                                                   const ka_qmz_program_control_init_channel_block &block);
// 0; the terminal fill's or the control device's status; 1 for unfit arguments; -1 when a bank write or channel is
// refused (fewer than two pieces a line among them). The record is the copied fragment record.
int32_t ka_qmz_program_control_init_ctrlbank_encode(const uint16_t record[10], ka_qmz_process_group *group,
                                                    const ka_qmz_program_control_init_cursor &cursor,
                                                    uint8_t *fragment_block,
                                                    const ka_qmz_program_control_init_ctrlbank_args &args,
                                                    uint16_t fragment);
// min(f11, ceil((f1 - f3) / (f9 x f5))), signed; 0 for a zero divisor.
uint32_t ka_qmz_program_control_init_ctrlbank_request_count(const uint16_t record[10]);
