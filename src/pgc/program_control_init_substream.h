// The stream sub-device (devices 5 to 8): per fragment, where each buffer of the owner's plane layout begins and
// ends in memory words, how it is stepped, and how large the fragment's transfer is.
#pragma once

#include "pgc/program_control_init_devices.h"
#include "pgc/program_control_init_lookups.h"
#include "pgc/program_control_init_planes.h"
#include "pgc/program_control_init_sections.h"
#include "pgc/program_control_init_walker.h"

#include <cstdint>

inline constexpr uint32_t KA_QMZ_PROGRAM_CONTROL_INIT_STREAM_RECORD_WORDS = 57;
inline constexpr uint32_t KA_QMZ_PROGRAM_CONTROL_INIT_STREAM_FILLER = 0xcafebabe;

void ka_qmz_program_control_init_emit_substream(ka_qmz_program_control_init_section_sink &sink, uint8_t device);
// Row {8, device}: the record and the address pair.
inline constexpr ka_qmz_program_control_init_section_rule ka_qmz_program_control_init_substream_rule =
    &ka_qmz_program_control_init_device_row_rule<ka_qmz_program_control_init_emit_substream>;

int32_t ka_qmz_program_control_init_substream_add_sections(uint8_t device,
                                                           ka_qmz_program_control_init_process_desc *desc);
uint32_t ka_qmz_program_control_init_substream_section_count();
uint32_t ka_qmz_program_control_init_substream_payload_size();
uint32_t ka_qmz_program_control_init_substream_section_size(uint32_t n);
// Memory-word address of a plane: 0 in kind 4; UINT32_MAX for a kind outside the base table (0 to 13).
uint32_t ka_qmz_program_control_init_substream_word_address(const ka_qmz_program_control_init_plane_entry &plane);

// 0 when written, and 0 with nothing written for a device outside 5-8 or a format the device does not take;
// 1, nothing written, for format 47 with a size word of 0; -1, nothing written, when a plane it reads has a memory
// kind outside 0-13.
int32_t ka_qmz_program_control_init_substream_encode(uint32_t device, uint32_t device_address,
                                                     const ka_qmz_program_control_init_frame_desc &frame,
                                                     ka_qmz_program_control_init_plane_layout layout,
                                                     uint8_t *fragment_block, ka_qmz_program_control_init_cursor sub);

struct ka_qmz_program_control_init_substream_args
{
    uint8_t terminal_id;
    uint8_t device;
    uint32_t device_address;
    const ka_qmz_program_control_init_plane_layout *layout;
};
extern const ka_qmz_program_control_init_module ka_qmz_program_control_init_substream_module;
