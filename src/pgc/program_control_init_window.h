// The word section (kind 17: one 32-bit value of a device) and the stream-window section (kind 13: the window of
// device-local memory a streaming device reads or writes for one fragment), which the stream devices of the
// streaming groups append to their processes.
#pragma once

#include "pgc/program_control_init_planes.h"
#include "pgc/program_control_init_sections.h"
#include "pgc/program_control_init_walker.h"

#include <cstdint>

inline constexpr uint8_t KA_QMZ_PROGRAM_CONTROL_INIT_WORD_KIND = 17;
inline constexpr uint8_t KA_QMZ_PROGRAM_CONTROL_INIT_WINDOW_KIND = 13;
inline constexpr uint32_t KA_QMZ_PROGRAM_CONTROL_INIT_WORD_SIZE = 4;
inline constexpr uint32_t KA_QMZ_PROGRAM_CONTROL_INIT_WINDOW_SIZE = 40;
// The word write that leaves the word as it was.
inline constexpr int32_t KA_QMZ_PROGRAM_CONTROL_INIT_WORD_KEEP = 5;

int32_t ka_qmz_program_control_init_word_section_add(uint8_t device, ka_qmz_program_control_init_process_desc *desc);
int32_t ka_qmz_program_control_init_word_section_write(uint32_t value, int32_t mode, uint32_t *out);
// The same into a section's bytes in a fragment block.
int32_t ka_qmz_program_control_init_word_section_write_at(uint32_t value, int32_t mode, uint8_t *at);
uint32_t ka_qmz_program_control_init_word_section_count();
uint32_t ka_qmz_program_control_init_word_section_payload_size();
// 4 for part 0. A part the section does not have answers all bits set, so a caller that sizes a section from it
// is refused rather than handed a 64-KB section.
uint32_t ka_qmz_program_control_init_word_section_size(int32_t part);

// The device's word or window section, appended or counted; the device modules' rows name them by these.
void ka_qmz_program_control_init_emit_word_section(ka_qmz_program_control_init_section_sink &sink, uint8_t device);
void ka_qmz_program_control_init_emit_window_section(ka_qmz_program_control_init_section_sink &sink, uint8_t device);

int32_t ka_qmz_program_control_init_window_section_add(uint8_t device, ka_qmz_program_control_init_process_desc *desc);
uint32_t ka_qmz_program_control_init_window_section_count();
uint32_t ka_qmz_program_control_init_window_payload_size();
uint32_t ka_qmz_program_control_init_window_section_size(int32_t part);

// 1 with nothing written when the window mode is not 0, 1 or 2; else writes the 40-byte record and returns 0.
int32_t ka_qmz_program_control_init_window_encode(uint32_t window_mode, ka_qmz_program_control_init_plane_layout layout,
                                                  uint32_t packed_fragment, uint32_t channel_address, uint8_t *out);
// Computes the record from plane 0 of the layout and copies it out; 40.
uint32_t ka_qmz_program_control_init_window_record_build(const ka_qmz_program_control_init_plane_layout &layout,
                                                         uint32_t packed_fragment, uint32_t window_mode, uint32_t word7,
                                                         uint32_t channel_address, uint8_t *out);
uint32_t ka_qmz_program_control_init_window_record_copy(uint32_t ignored, const uint32_t record[10], uint8_t *out);
