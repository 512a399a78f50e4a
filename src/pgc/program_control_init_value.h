// The value sub-device (devices 0 to 2): one word telling a device whether the frame it moves is two-plane
// format 5.
#pragma once

#include "pgc/program_control_init_devices.h"
#include "pgc/program_control_init_lookups.h"
#include "pgc/program_control_init_sections.h"
#include "pgc/program_control_init_walker.h"

#include <cstdint>

void ka_qmz_program_control_init_emit_value(ka_qmz_program_control_init_section_sink &sink, uint8_t device);
// Row {15, device}: the one section.
inline constexpr ka_qmz_program_control_init_section_rule ka_qmz_program_control_init_value_rule =
    &ka_qmz_program_control_init_device_row_rule<ka_qmz_program_control_init_emit_value>;

int32_t ka_qmz_program_control_init_value_add_sections(uint8_t device, ka_qmz_program_control_init_process_desc *desc);
uint32_t ka_qmz_program_control_init_value_section_count();
uint32_t ka_qmz_program_control_init_value_payload_size();
uint32_t ka_qmz_program_control_init_value_section_size(uint32_t n);
// 1 for format 5, else 0, at out; 0.
int32_t ka_qmz_program_control_init_value_encode(const ka_qmz_program_control_init_frame_desc &frame, uint8_t *out);
// Writes 1 when word is 0, else 0; returns 4.
uint32_t ka_qmz_program_control_init_value_write_not(uint32_t word, uint8_t *out);

struct ka_qmz_program_control_init_value_args
{
    uint8_t terminal_id;
    uint8_t device;
};
extern const ka_qmz_program_control_init_module ka_qmz_program_control_init_value_module;
