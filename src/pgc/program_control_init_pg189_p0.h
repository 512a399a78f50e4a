// Group 189's program-0 device: up to two frames (terminals 4 and 6) with their spatial parameter terminals (5
// and 7), three register-bank devices, a plane-control group, a 316-byte control block and identifier words.
#pragma once

#include "pgc/program_control_init_dma.h"
#include "pgc/program_control_init_lookups.h"
#include "pgc/program_control_init_planes.h"
#include "pgc/program_control_init_sections.h"
#include "pgc/program_control_init_walker.h"
#include "psys/psys_program_control_init.h"

#include <cstdint>

// Triples {device index, entry count, first entry index} of the first, middle and last bank devices.
inline constexpr uint32_t KA_QMZ_PROGRAM_CONTROL_INIT_PG189_P0_BANK_WORDS = 9;
inline constexpr uint32_t KA_QMZ_PROGRAM_CONTROL_INIT_CONTROL_BLOCK_SIZE = 316;

void ka_qmz_program_control_init_pg189_p0_emit_sections(ka_qmz_program_control_init_section_sink &sink,
                                                        const uint32_t bank[9], const uint32_t *list_a,
                                                        const uint32_t *list_b, uint32_t n);
// 0. Appends nothing without a descriptor, bank record or lists, and no section past the descriptor's slots: the
// caller sizes the descriptor and checks what it holds.
int32_t ka_qmz_program_control_init_pg189_p0_add_sections(ka_qmz_program_control_init_process_desc *desc,
                                                          const uint32_t bank[9], const uint32_t *list_a,
                                                          const uint32_t *list_b, uint32_t n);
uint32_t ka_qmz_program_control_init_get_process_size(const uint32_t bank[9], uint32_t n);
// -1 when an out pointer is missing.
int32_t ka_qmz_program_control_init_get_sizes(uint32_t *sections, uint32_t *control_index, const uint32_t bank[9],
                                              uint32_t n);
void ka_qmz_program_control_init_pg189_p0_emit_controls(ka_qmz_program_control_init_control_sink &sink,
                                                        const uint32_t bank[9], uint32_t control_index,
                                                        bool has_terminal4, bool has_terminal6, uint8_t terminal4,
                                                        uint8_t terminal5, uint8_t terminal6, uint8_t terminal7,
                                                        const uint32_t *list_a, const uint32_t *list_b, uint32_t n);
// 0. Writes nothing without a descriptor, bank record or lists, and no entry past the descriptor's list: the caller
// checks the list has room for the control index and the entry it writes there.
int32_t ka_qmz_program_control_init_pg189_p0_control_entries(ka_qmz_program_control_init_process_desc *desc,
                                                             const uint32_t bank[9], uint32_t control_index,
                                                             bool has_terminal4, bool has_terminal6, uint8_t terminal4,
                                                             uint8_t terminal5, uint8_t terminal6, uint8_t terminal7,
                                                             const uint32_t *list_a, const uint32_t *list_b,
                                                             uint32_t n);

uint32_t ka_qmz_program_control_init_get_fixed_size_316();
uint32_t ka_qmz_program_control_init_control_block_part_size(uint32_t part);
uint32_t ka_qmz_program_control_init_get_fixed_size_1();
// The device id of the module's process.
uint32_t ka_qmz_program_control_init_get_fixed_size_1280();

// Encoding. Absent inputs (null) leave the pieces that need them cleared.

// {origin, height x line bytes, line bytes} of a plane entry.
void ka_qmz_program_control_init_plane_record(uint32_t out[3], const ka_qmz_program_control_init_plane_entry &plane);
int32_t ka_qmz_program_control_init_encode_control_block(
    uint8_t *fragment_block, const ka_qmz_program_control_init_cursor &sub,
    const ka_qmz_program_control_init_plane_layout &l9, uint32_t a1, const ka_qmz_program_control_init_plane_layout &l8,
    uint32_t a2, const ka_qmz_program_control_init_plane_layout &x, const ka_qmz_program_control_init_plane_layout &y,
    uint32_t middle_device, uint32_t middle_index, uint32_t frame_word, uint32_t device_word);
// Regions A (Y's three planes) and B (F6's two planes, T7's grid) of the three sets (nothing without F6 and T7).
void ka_qmz_program_control_init_build_middle_regions(const ka_qmz_program_control_init_frame_desc *f6,
                                                      const ka_qmz_program_control_init_terminal_desc *t7,
                                                      ka_qmz_program_control_init_dma_set *sets,
                                                      const ka_qmz_program_control_init_plane_entry planes[3],
                                                      uint32_t slot_count);
// Fills count sets from F6, T7 and the local layout Y (nothing without both inputs).
void ka_qmz_program_control_init_build_middle_bank_sets(const ka_qmz_program_control_init_frame_desc *f6,
                                                        const ka_qmz_program_control_init_terminal_desc *t7,
                                                        const ka_qmz_program_control_init_plane_layout &y,
                                                        ka_qmz_program_control_init_dma_set *sets, uint32_t address,
                                                        uint16_t count);
// The first and second identifier's three words (flag 1 for the first frame's list, 0 for the second's).
void ka_qmz_program_control_init_pack_identifier_word_a(const ka_qmz_program_control_init_frame_desc &frame,
                                                        uint8_t flag, uint32_t out[3]);
void ka_qmz_program_control_init_pack_identifier_word_b(const ka_qmz_program_control_init_frame_desc &frame,
                                                        uint8_t flag, uint32_t out[3]);
void ka_qmz_program_control_init_write_frame_identifier_words(const ka_qmz_program_control_init_frame_desc &frame,
                                                              uint8_t flag, uint32_t out[6]);
// 12 x n, or -1 without 3n sections.
int32_t ka_qmz_program_control_init_encode_frame_identifiers(const ka_qmz_program_control_init_frame_desc &frame,
                                                             uint8_t flag, uint8_t *fragment_block,
                                                             const ka_qmz_program_control_init_cursor &sub, uint32_t n);
// Writes the 33 sections; 0, or -1 when a section is missing or a bank writer refuses an entry.
int32_t ka_qmz_program_control_init_encode_pg_devices(
    const ka_qmz_program_control_init_cursor &sub, uint8_t *fragment_block,
    const ka_qmz_program_control_init_plane_layout &l9, const ka_qmz_program_control_init_plane_layout &l8,
    const ka_qmz_program_control_init_frame_desc *f4, const ka_qmz_program_control_init_frame_desc *f6,
    const ka_qmz_program_control_init_terminal_desc *t5, const ka_qmz_program_control_init_terminal_desc *t7,
    uint32_t a1, uint32_t a2, const uint32_t bank[9], const ka_qmz_program_control_init_transfer_mode &first_mode,
    const ka_qmz_program_control_init_transfer_mode &last_mode, uint32_t n);
