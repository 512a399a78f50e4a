// The record-configured device: a device module configured per fragment from a 14-word configuration record and
// terminal 0's frame, driving two register-bank devices. Its plane-control group and bank-device sections are
// shared with group 189's program-0 device.
#pragma once

#include "pgc/program_control_init_dma.h"
#include "pgc/program_control_init_lookups.h"
#include "pgc/program_control_init_planes.h"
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

// The whole section list: plane formats, plane control, identifiers and the two bank devices.
void ka_qmz_program_control_init_emit_process_sections(ka_qmz_program_control_init_section_sink &sink,
                                                       uint32_t first_device, uint32_t first_index,
                                                       uint16_t first_count, uint32_t second_device,
                                                       uint32_t second_index, uint16_t second_count,
                                                       const uint32_t *identifiers, uint32_t identifier_count);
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
void ka_qmz_program_control_init_emit_device_controls(ka_qmz_program_control_init_control_sink &sink,
                                                      uint8_t first_device, uint8_t first_index, uint32_t first_count,
                                                      uint8_t terminal_id, const uint32_t *identifiers,
                                                      uint32_t identifier_count);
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

// Encoding. Mode 0 is the record-configured device itself, mode 1 group 189's program-0 device; the register block
// of a mode holds the device's control registers (register k at block + 4k).
uint32_t ka_qmz_program_control_init_recdev_register_block(uint32_t mode);
// The local plane layout every caller gives the device: memory kind 7, two slots of three planes.
void ka_qmz_program_control_init_recdev_local_layout(ka_qmz_program_control_init_plane_layout *out);
// Plane m of a layout: plane 0, the plane-1 and plane-2 views halved both ways, all zero past plane 2.
ka_qmz_program_control_init_plane_entry ka_qmz_program_control_init_get_plane_entry(
    const ka_qmz_program_control_init_plane_layout &layout, uint32_t m);

// Writes all four groups of one fragment: 0, or -1 when a section is missing or a bank entry is refused.
int32_t ka_qmz_program_control_init_encode_device_config(
    const ka_qmz_program_control_init_cursor &cursor, uint8_t *fragment_block,
    const ka_qmz_program_control_init_frame_desc &frame, const uint32_t record[14],
    const ka_qmz_program_control_init_plane_layout &frame_layout, const uint32_t plane_addresses[3], uint32_t a,
    uint32_t b, uint32_t first_device, const ka_qmz_program_control_init_transfer_mode &first_mode,
    uint16_t first_count, uint32_t second_device, const ka_qmz_program_control_init_transfer_mode &second_mode,
    uint16_t second_count, const uint32_t *identifiers, uint32_t identifier_count);

// words: {f0, f1, f2, f3, f4, f5, f8, f9}; frame size: width, height in the high half. -1 without seven sections.
int32_t ka_qmz_program_control_init_encode_plane_format(const uint32_t words[8], uint32_t block_selector,
                                                        uint64_t frame_size, const uint32_t plane_addresses[3],
                                                        const ka_qmz_program_control_init_plane_layout &local_layout,
                                                        const ka_qmz_program_control_init_plane_layout &frame_layout,
                                                        uint32_t a, uint32_t b, uint8_t *fragment_block,
                                                        const ka_qmz_program_control_init_cursor &sub,
                                                        uint16_t device_id);
// words: f2 to f13. -1 without five sections.
int32_t ka_qmz_program_control_init_encode_plane_control(
    const uint32_t words[12], uint32_t mode, const ka_qmz_program_control_init_plane_layout &local_layout,
    uint64_t frame_size, uint16_t device_id, uint8_t *fragment_block, const ka_qmz_program_control_init_cursor &sub,
    uint32_t first_device, uint32_t first_index, uint32_t second_device, uint32_t second_index, uint32_t block_address,
    uint8_t flag);
// 12 x identifier count, or -1 without three sections per identifier.
int32_t ka_qmz_program_control_init_encode_identifier_words(const ka_qmz_program_control_init_frame_desc &frame,
                                                            uint8_t *fragment_block,
                                                            const ka_qmz_program_control_init_cursor &sub,
                                                            const uint32_t *identifiers, uint32_t identifier_count);
// Both bank devices and their part-8 records from a sub-cursor of ten sections. Without a frame the descriptor
// sets stay cleared. 0, or -1 when a section is missing or a bank writer refuses an entry.
int32_t ka_qmz_program_control_init_encode_bank_devices(
    const ka_qmz_program_control_init_cursor &sub, uint8_t *fragment_block, uint32_t mode,
    const ka_qmz_program_control_init_frame_desc *frame, const ka_qmz_program_control_init_terminal_desc *terminal,
    const ka_qmz_program_control_init_plane_layout &local_layout, uint32_t first_device,
    const ka_qmz_program_control_init_transfer_mode &first_mode, uint16_t first_count, uint32_t second_device,
    const ka_qmz_program_control_init_transfer_mode &second_mode, uint16_t second_count);
void ka_qmz_program_control_init_build_first_bank_sets(ka_qmz_program_control_init_dma_set *sets, uint32_t n,
                                                       uint32_t first_device, const uint32_t factors[3],
                                                       const ka_qmz_program_control_init_transfer_mode &mode_record,
                                                       const ka_qmz_program_control_init_frame_desc &frame,
                                                       const ka_qmz_program_control_init_terminal_desc *terminal,
                                                       const ka_qmz_program_control_init_plane_layout &local_layout,
                                                       uint32_t mode);
void ka_qmz_program_control_init_build_second_bank_sets(ka_qmz_program_control_init_dma_set *sets, uint32_t n,
                                                        uint32_t second_device, uint32_t mode,
                                                        const ka_qmz_program_control_init_plane_layout &local_layout);

// The device as groups 196 and 10005 run it: bank device 1 from entry 0 (8 entries), bank device 3 from entry 0
// (3 entries), identifiers {8, 9, 10}, terminal id 0. The section and control rules of their rows, and the encode
// that takes the device's 31 sections from the front of a cursor.
void ka_qmz_program_control_init_recdev_sections_rule(const ka_qmz_program_control_init_section_row &row,
                                                      const ka_qmz_program_control_init_walk &walk,
                                                      ka_qmz_program_control_init_section_sink &sink);
void ka_qmz_program_control_init_recdev_controls_rule(const ka_qmz_program_control_init_control_row &row,
                                                      const ka_qmz_program_control_init_walk &walk,
                                                      ka_qmz_program_control_init_control_sink &sink);
int32_t ka_qmz_program_control_init_recdev_encode_from_entry0(
    ka_qmz_program_control_init_cursor &cursor, uint8_t *fragment_block,
    const ka_qmz_program_control_init_frame_desc &frame, const uint32_t record[14],
    const ka_qmz_program_control_init_plane_layout &frame_layout, const uint32_t plane_addresses[3], uint32_t a,
    uint32_t b);
