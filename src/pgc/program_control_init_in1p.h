// Program 0's input device for single-plane frame format 47: the fragment of the input terminal moves into a
// two-slot buffer of device-local memory kind 11 through a format sub-device, one register-bank descriptor set
// and two DMA channels.
#pragma once

#include "pgc/program_control_init_planes.h"
#include "pgc/program_control_init_sections.h"
#include "pgc/program_control_init_walker.h"

#include <cstdint>

inline constexpr uint16_t KA_QMZ_PROGRAM_CONTROL_INIT_INPUT_DEVICE_ID = 0x783;

int32_t ka_qmz_program_control_init_in1p_add_sections(ka_qmz_program_control_init_process_desc *desc);
uint32_t ka_qmz_program_control_init_in1p_payload_size();
int32_t ka_qmz_program_control_init_in1p_control_entries(ka_qmz_program_control_init_process_desc *desc, uint32_t count,
                                                         uint8_t terminal_id);
// Bank sections of `count` entries: parts 0-3 compact, 4-7 full, 8 the 12-byte tail.
uint32_t ka_qmz_program_control_init_in1p_section_size(int32_t device_index, uint16_t count, uint32_t part);
// 1 when the terminal has no frame record for the fragment; -1, nothing written, when the fragment spans no unit
// of the buffer (narrower than 32, or a buffer of no width) or a template refuses; else 0. The cursor covers the
// device's sections.
int32_t ka_qmz_program_control_init_in1p_encode(ka_qmz_process_group *group,
                                                const ka_qmz_program_control_init_cursor &cursor,
                                                uint8_t *fragment_block, uint32_t terminal_id, uint16_t fragment,
                                                uint32_t access_factor);
void ka_qmz_program_control_init_in1p_set_info(ka_qmz_program_control_init_process_desc *desc);

// What the single-plane input devices share up to their size channel: the frame record, the format sub-device,
// the bank set scaled as given and the request channel. 0 with the frame and the cursor past those sections, or
// the status encode returns.
int32_t ka_qmz_program_control_init_in1p_encode_front(
    ka_qmz_process_group *group, const ka_qmz_program_control_init_cursor &cursor, uint8_t *fragment_block,
    uint32_t terminal_id, uint16_t fragment, uint32_t access_factor,
    const ka_qmz_program_control_init_plane_layout &layout, const ka_qmz_program_control_init_scaling &scaling,
    ka_qmz_program_control_init_frame_desc *frame, ka_qmz_program_control_init_cursor *rest);
// Their rows: format sub-device, one bank entry, the request and the size channel.
extern const ka_qmz_program_control_init_section_row ka_qmz_program_control_init_in1p_sections[4];
extern const ka_qmz_program_control_init_control_row ka_qmz_program_control_init_in1p_controls[1];

struct ka_qmz_program_control_init_in1p_args
{
    uint8_t terminal_id;
    uint32_t access_factor;
};
extern const ka_qmz_program_control_init_module ka_qmz_program_control_init_in1p_module;
