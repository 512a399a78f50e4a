// The two-section control device: one 20-byte control record (flags, fragment size, enable, device id, register
// address) that switches a fixed-function device of a group on.
#pragma once

#include "pgc/program_control_init_devices.h"
#include "pgc/program_control_init_sections.h"
#include "pgc/program_control_init_walker.h"

#include <cstdint>

struct ka_qmz_program_control_init_ctrl_record
{
    uint32_t first_flag;
    uint32_t second_flag;
    uint32_t device_flag;
    uint32_t fourth_flag;
    uint32_t width;
    uint32_t height;
    uint32_t enable;
    uint32_t select;
    uint32_t address;
    uint32_t device_id;
};

inline constexpr uint32_t KA_QMZ_PROGRAM_CONTROL_INIT_CTRL_DEVICE_SIZE = 20;

// The two kind-1 sections of a device, appended or counted.
void ka_qmz_program_control_init_emit_ctrl_device(ka_qmz_program_control_init_section_sink &sink, uint8_t device);
// Row {1, device}: the device's two sections.
inline constexpr ka_qmz_program_control_init_section_rule ka_qmz_program_control_init_ctrl_device_rule =
    &ka_qmz_program_control_init_device_row_rule<ka_qmz_program_control_init_emit_ctrl_device>;

int32_t ka_qmz_program_control_init_ctrl_device_add_sections(uint8_t device,
                                                             ka_qmz_program_control_init_process_desc *desc);
uint32_t ka_qmz_program_control_init_ctrl_device_section_count();
uint32_t ka_qmz_program_control_init_ctrl_device_payload_size();
uint32_t ka_qmz_program_control_init_ctrl_device_section_size(uint32_t part);
uint32_t ka_qmz_program_control_init_get_fixed_size_20();
// Device id 0x100 + device, attribute 1.
void ka_qmz_program_control_init_ctrl_device_set_info(ka_qmz_program_control_init_process_desc *desc, uint8_t device);
// Writes all 20 bytes at the cursor's first section; 0. The group is not read.
int32_t ka_qmz_program_control_init_ctrl_device_encode(uint32_t device, ka_qmz_process_group *group,
                                                       const ka_qmz_program_control_init_cursor &cursor,
                                                       uint32_t address, uint32_t device_id, uint8_t *fragment_block,
                                                       uint32_t packed_size, uint32_t first_flag, uint32_t second_flag);
uint32_t ka_qmz_program_control_init_ctrl_device_pack(const ka_qmz_program_control_init_ctrl_record &record,
                                                      uint8_t out[20]);

// The device as a module of its own: the packed size is the fragment of the size terminal, 0 without one.
struct ka_qmz_program_control_init_ctrl_device_args
{
    uint8_t size_terminal;
    uint8_t device;
    uint8_t first_flag;
    uint8_t second_flag;
    uint32_t address;
    uint32_t device_id;
};
extern const ka_qmz_program_control_init_module ka_qmz_program_control_init_ctrl_device_module;
