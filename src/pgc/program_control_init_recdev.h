// The record-configured device: a device module configured per fragment from a 14-word configuration record and
// terminal 0's frame, driving two register-bank devices. Its plane-control group and bank-device sections are
// shared with group 189's program-0 device.
#pragma once

#include "pgc/program_control_init_sections.h"
#include "pgc/program_control_init_walker.h"
#include "psys/psys_program_control_init.h"

#include <cstdint>

inline constexpr uint32_t KA_QMZ_PROGRAM_CONTROL_INIT_RECDEV_CONFIG_WORDS = 14;
inline constexpr uint32_t KA_QMZ_PROGRAM_CONTROL_INIT_RECDEV_CONFIG_SIZE = 4 * 14;
inline constexpr uint32_t KA_QMZ_PROGRAM_CONTROL_INIT_RECDEV_PLANE_FORMAT_SIZE = 344;
inline constexpr uint32_t KA_QMZ_PROGRAM_CONTROL_INIT_RECDEV_PLANE_CONTROL_SIZE = 624;
inline constexpr uint32_t KA_QMZ_PROGRAM_CONTROL_INIT_RECDEV_PAIRS = 9;

// Pair k as a + 256 b: bank entry (first index + a), region A (b = 0) or B (b = 1); 0 past the table.
uint16_t ka_qmz_program_control_init_get_entry_pair(uint32_t k);

// 0 when the record passes every field check, else -1 (also for a record shorter than 14 words).
int32_t ka_qmz_program_control_init_validate_config(const void *record, uint32_t size);

// The five plane-control sections of device d from part p: 624 bytes.
void ka_qmz_program_control_init_emit_plane_control_sections(ka_qmz_program_control_init_section_sink &sink,
                                                             uint8_t device, uint8_t first_part);
int32_t ka_qmz_program_control_init_add_plane_control_sections(ka_qmz_program_control_init_process_desc *desc,
                                                               uint8_t device, uint8_t first_part);
// Both devices' four bank sections, each followed by its 12-byte part-8 record (target indexes 2 and 0 in mode 0,
// 3 and 1 in mode 1, 0 and 0 otherwise).
void ka_qmz_program_control_init_emit_bank_device_sections(ka_qmz_program_control_init_section_sink &sink,
                                                           uint32_t mode, uint32_t first_device, uint32_t first_index,
                                                           uint16_t first_count, uint32_t second_device,
                                                           uint32_t second_index, uint16_t second_count);
int32_t ka_qmz_program_control_init_add_bank_device_sections(ka_qmz_program_control_init_process_desc *desc,
                                                             uint32_t mode, uint32_t first_device, uint32_t first_index,
                                                             uint16_t first_count, uint32_t second_device,
                                                             uint32_t second_index, uint16_t second_count);
// Bytes of one bank device of `count` entries with its part-8 record.
uint32_t ka_qmz_program_control_init_bank_device_size(uint32_t device, uint16_t count);

// 1 without a descriptor or when it has too few section slots (nothing usable appended), else 0.
int32_t ka_qmz_program_control_init_init_process_sections(ka_qmz_program_control_init_process_desc *desc,
                                                          uint32_t first_device, uint32_t first_index,
                                                          uint16_t first_count, uint32_t second_device,
                                                          uint32_t second_index, uint16_t second_count,
                                                          const uint32_t *identifiers, uint32_t identifier_count);
uint32_t ka_qmz_program_control_init_get_payload_part_size(uint32_t first_device, uint16_t first_count,
                                                           uint32_t second_device, uint16_t second_count,
                                                           uint32_t identifier_count);
// -1 when an out pointer is missing.
int32_t ka_qmz_program_control_init_device_entry_counts(uint32_t *sections, uint32_t *control_entries,
                                                        uint32_t first_device, uint16_t first_count,
                                                        uint32_t second_device, uint32_t identifier_count);
// The record-configured device's control entries, written from entry 0; 1 without a descriptor or when its list is too
// short.
int32_t ka_qmz_program_control_init_device_control_entries(ka_qmz_program_control_init_process_desc *desc,
                                                           uint8_t first_device, uint8_t first_index,
                                                           uint32_t first_count, uint8_t terminal_id,
                                                           const uint32_t *identifiers, uint32_t identifier_count);

uint32_t ka_qmz_program_control_init_get_fixed_size_7();
uint32_t ka_qmz_program_control_init_get_fixed_size_5();
uint32_t ka_qmz_program_control_init_get_fixed_size_10(uint32_t, uint32_t);
uint32_t ka_qmz_program_control_init_get_fixed_size_768();
