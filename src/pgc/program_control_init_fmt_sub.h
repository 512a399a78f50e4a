// The three-section format sub-device: a 220-byte block that tells a local-memory line buffer how the input
// terminal's frame is split into buffer regions and how the regions are routed. The input devices put it in front
// of their DMA channels.
#pragma once

#include "pgc/program_control_init_devices.h"
#include "pgc/program_control_init_lookups.h"
#include "pgc/program_control_init_planes.h"
#include "pgc/program_control_init_sections.h"
#include "pgc/program_control_init_walker.h"

#include <cstdint>

inline constexpr uint32_t KA_QMZ_PROGRAM_CONTROL_INIT_FMT_SUB_SIZE = 220;
inline constexpr uint32_t KA_QMZ_PROGRAM_CONTROL_INIT_FMT_SUB_RECORD_SIZE = 172;

// The working record the block is packed from; it starts as a copy of the plane layout's first 172 bytes.
struct ka_qmz_program_control_init_fmt_sub_region
{
    uint32_t enable, start, end, first_burst, second_burst, stride;
};
struct ka_qmz_program_control_init_fmt_sub_record
{
    uint32_t mode;
    uint8_t enable;
    uint8_t selector;
    uint16_t width;
    uint16_t height;
    uint8_t unused10[2];
    uint16_t unit_count;
    uint8_t unit_flag;
    uint8_t unused15;
    uint32_t offset_field;
    uint8_t byte20, byte21, byte22, unused23;
    uint32_t device_address;
    ka_qmz_program_control_init_fmt_sub_region regions[6];
};
static_assert(sizeof(ka_qmz_program_control_init_fmt_sub_record) == KA_QMZ_PROGRAM_CONTROL_INIT_FMT_SUB_RECORD_SIZE);

void ka_qmz_program_control_init_emit_fmt_sub(ka_qmz_program_control_init_section_sink &sink, uint8_t device);
// Row {9, device}: the sub-device's three sections.
inline constexpr ka_qmz_program_control_init_section_rule ka_qmz_program_control_init_fmt_sub_rule =
    &ka_qmz_program_control_init_device_row_rule<ka_qmz_program_control_init_emit_fmt_sub>;

int32_t ka_qmz_program_control_init_fmt_sub_add_sections(int16_t device, ka_qmz_program_control_init_process_desc *desc,
                                                         uint32_t ignored = 0);
uint32_t ka_qmz_program_control_init_fmt_sub_section_count();
uint32_t ka_qmz_program_control_init_fmt_sub_payload_size();
uint32_t ka_qmz_program_control_init_fmt_sub_section_size(uint32_t part);
// Memory address of a plane: 0 in memory kind 4, else its offset past the kind's base.
uint32_t ka_qmz_program_control_init_fmt_sub_plane_base(const ka_qmz_program_control_init_plane_entry &plane);

// 1, nothing written, for an instance other than 0 or a frame format other than 3, 43, 44 and 47; else the block
// at the cursor's first section and 0.
int32_t ka_qmz_program_control_init_fmt_sub_encode(uint32_t instance, uint32_t device_address,
                                                   const ka_qmz_program_control_init_frame_desc &frame,
                                                   const ka_qmz_program_control_init_plane_layout &layout,
                                                   uint8_t *fragment_block,
                                                   const ka_qmz_program_control_init_cursor &cursor);
void ka_qmz_program_control_init_fmt_sub_fill_3(const ka_qmz_program_control_init_plane_layout &layout,
                                                uint32_t packed_size, uint32_t device_address, uint8_t *out);
void ka_qmz_program_control_init_fmt_sub_fill_43(const ka_qmz_program_control_init_plane_layout &layout,
                                                 uint32_t packed_size, uint32_t device_address, uint8_t *out);
void ka_qmz_program_control_init_fmt_sub_fill_44(const ka_qmz_program_control_init_plane_layout &layout,
                                                 uint32_t packed_size, uint32_t device_address, uint8_t *out);
void ka_qmz_program_control_init_fmt_sub_fill_47(const ka_qmz_program_control_init_plane_layout &layout,
                                                 uint32_t packed_size, uint32_t device_address, uint8_t *out);
void ka_qmz_program_control_init_fmt_sub_finish(uint32_t ignored,
                                                const ka_qmz_program_control_init_fmt_sub_record &record, uint8_t *out);
// Writes bytes 0-21 and 24-195 of the block; returns 220.
uint32_t ka_qmz_program_control_init_fmt_sub_pack(uint32_t ignored,
                                                  const ka_qmz_program_control_init_fmt_sub_record &record,
                                                  uint8_t *out);

// The sub-device as a module of its own, over a plane layout the caller keeps.
struct ka_qmz_program_control_init_fmt_sub_args
{
    uint8_t terminal_id;
    uint8_t device;
    uint8_t instance;
    uint32_t device_address;
    const ka_qmz_program_control_init_plane_layout *layout;
};
extern const ka_qmz_program_control_init_module ka_qmz_program_control_init_fmt_sub_module;
