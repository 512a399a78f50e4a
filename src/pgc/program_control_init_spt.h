// The spatial-parameter device with three instances: each instance moves one spatial parameter terminal's
// records into a fixed-function device through a control device and, in its full form, a one-entry register-bank
// device and a request channel; both forms end in a stream channel and share a kind-14 record pair.
#pragma once

#include "pgc/program_control_init_dma.h"
#include "pgc/program_control_init_sections.h"
#include "pgc/program_control_init_walker.h"

#include <cstdint>

inline constexpr uint32_t KA_QMZ_PROGRAM_CONTROL_INIT_SPT_INSTANCES = 3;
inline constexpr uint32_t KA_QMZ_PROGRAM_CONTROL_INIT_SPT_CTRL_ADDRESS = 0x3218024;
// Words of a key-34 + i or key-8 record the spatial-parameter devices read.
inline constexpr uint32_t KA_QMZ_PROGRAM_CONTROL_INIT_SPT_RECORD_SIZE = 48;

// 1 for an instance above 2 or no descriptor, else 0.
int32_t ka_qmz_program_control_init_spt_add_sections(ka_qmz_program_control_init_process_desc *desc, uint32_t instance,
                                                     uint8_t full);
uint32_t ka_qmz_program_control_init_spt_payload_size(uint32_t instance, uint8_t full);
int32_t ka_qmz_program_control_init_spt_control_entries(uint32_t instance, uint8_t terminal_id, uint8_t ignored,
                                                        ka_qmz_program_control_init_process_desc *desc, uint32_t count);
uint32_t ka_qmz_program_control_init_spt_section_size(int32_t device_index, uint16_t count, uint32_t part);
// The kind-14 pair: 8 bytes for parts 0 to 3, else 0.
uint32_t ka_qmz_program_control_init_spt_kind14_section_size(uint32_t part);
// -1, nothing written, for an instance above 2, a record shorter than the words read, or a record or terminal
// whose counts would wrap (no columns, no lines); the terminal descriptor's or control device's status otherwise.
int32_t ka_qmz_program_control_init_spt_encode(uint32_t instance, uint32_t terminal_id, uint8_t full,
                                               const void *record, uint32_t record_size, uint8_t key16_first_byte,
                                               ka_qmz_process_group *group,
                                               const ka_qmz_program_control_init_cursor &cursor,
                                               uint8_t *fragment_block, uint16_t fragment);
void ka_qmz_program_control_init_spt_set_info(uint32_t instance, ka_qmz_program_control_init_process_desc *desc);
// Channel A of instance j: three size words over the record's line split. The encoder's status.
int32_t ka_qmz_program_control_init_spt_stream_words(uint32_t j, uint32_t n, uint32_t r5, uint8_t key16_flag,
                                                     uint32_t r3, uint32_t last_line, uint32_t port,
                                                     uint32_t packed_size, uint32_t tail0, uint32_t tail1,
                                                     uint8_t *output, int8_t one);
// ((((b & 15) | c << 4) << 4 | (a & 7)) << 8) | 1.
uint32_t ka_qmz_program_control_init_pack_port_id(const uint32_t abc[3]);

// The one-entry bank set both spatial-parameter devices write: a local window of `rows` lines and the
// terminal-side window of the record's columns.
struct ka_qmz_program_control_init_spt_geometry
{
    uint32_t max_width;
    uint32_t local_base; // memory base + local offset
    uint32_t line_stride;
    uint32_t element_factor;
    uint32_t rows;
    uint32_t device_address;
};
// -1 when the record's columns or lines, or the terminal's fragment lines, are 0.
int32_t ka_qmz_program_control_init_spt_bank_set(const ka_qmz_program_control_init_spt_geometry &g,
                                                 const uint32_t *record_words,
                                                 const ka_qmz_program_control_init_terminal_desc &terminal,
                                                 ka_qmz_program_control_init_dma_set *set);
// The first twelve words of a record of at least that size; false otherwise.
bool ka_qmz_program_control_init_spt_record_words(const void *record, uint32_t size, uint32_t words[12]);

// Arguments of the device as a group's module; the records are looked up in the walk's user parameters.
struct ka_qmz_program_control_init_spt_args
{
    uint8_t terminal_id; // 6 + instance
    uint8_t instance;
    uint8_t full;
};
extern const ka_qmz_program_control_init_module ka_qmz_program_control_init_spt_full_module;
extern const ka_qmz_program_control_init_module ka_qmz_program_control_init_spt_short_module;
