// The stream device: one DMA engine per data terminal of the fixed-function stream groups, three instances. Each
// instance has a configuration block, two DMA channels, six descriptor sets in the four banks of register-bank
// device 2, that device's part-8 record and, with the terminal's format flag, two frame records.
#pragma once

#include "pgc/program_control_init_blocks.h"
#include "pgc/program_control_init_channels.h"
#include "pgc/program_control_init_lookups.h"
#include "pgc/program_control_init_sections.h"
#include "pgc/program_control_init_walker.h"

#include <cstdint>

inline constexpr uint32_t KA_QMZ_PROGRAM_CONTROL_INIT_STREAM_INSTANCES = 3;
inline constexpr uint32_t KA_QMZ_PROGRAM_CONTROL_INIT_STREAM_BANK_DEVICE = 2;
inline constexpr uint16_t KA_QMZ_PROGRAM_CONTROL_INIT_STREAM_SETS = 6;

// The per-instance constants, the same in every group.
const ka_qmz_program_control_init_channel_block &ka_qmz_program_control_init_stream_block_a(uint32_t instance);
const ka_qmz_program_control_init_channel_block &ka_qmz_program_control_init_stream_block_b(uint32_t instance);
// The block every instance's channel A masks in: port 35.
inline constexpr ka_qmz_program_control_init_channel_block KA_QMZ_PROGRAM_CONTROL_INIT_STREAM_BLOCK_C{4, 0, 1, 3};
const uint32_t *ka_qmz_program_control_init_stream_ids(uint32_t instance);
uint32_t ka_qmz_program_control_init_stream_part8_target(uint32_t instance);

uint32_t ka_qmz_program_control_init_stream_add_sections(ka_qmz_program_control_init_process_desc *desc, uint8_t flag,
                                                         uint32_t instance, uint32_t bank_device, uint16_t first_entry,
                                                         uint16_t count,
                                                         const ka_qmz_program_control_init_channel_block &block_a,
                                                         const ka_qmz_program_control_init_channel_block &block_b,
                                                         const uint32_t ids[3]);
uint32_t ka_qmz_program_control_init_stream_payload_size(uint32_t instance, uint8_t flag, uint32_t bank_device,
                                                         uint16_t count,
                                                         const ka_qmz_program_control_init_channel_block &block_a,
                                                         const ka_qmz_program_control_init_channel_block &block_b);
// Writes the instance's entries from entry 0; 1 when the list holds fewer.
int32_t ka_qmz_program_control_init_stream_control_entries(uint32_t instance,
                                                           ka_qmz_program_control_init_process_desc *desc,
                                                           uint8_t terminal_id, uint32_t frame_format,
                                                           const ka_qmz_program_control_init_channel_block &block_b,
                                                           uint16_t control_count, uint32_t plane_count, uint8_t flag,
                                                           const uint32_t ids[3]);
// Compact parts 0-3, full parts 4-7, 12 for the part-8 record, else 0.
uint32_t ka_qmz_program_control_init_stream_bank_section_size(uint32_t bank_device, uint16_t count, uint32_t part);
uint32_t ka_qmz_program_control_init_stream_add_bank_section(ka_qmz_program_control_init_process_desc *desc,
                                                             uint32_t bank_device, uint8_t first_entry, uint16_t count,
                                                             uint32_t part);
uint32_t ka_qmz_program_control_init_stream_add_frame_sections(ka_qmz_program_control_init_process_desc *desc,
                                                               uint8_t flag, const uint32_t ids[3]);
uint32_t ka_qmz_program_control_init_stream_frame_entries(ka_qmz_program_control_init_control_entry entries[8],
                                                          uint8_t terminal_id, uint32_t plane_count,
                                                          const uint32_t ids[3], uint32_t frame_format, uint8_t flag);
uint32_t ka_qmz_program_control_init_stream_frame_size(uint8_t flag);
uint32_t ka_qmz_program_control_init_stream_frame_count(uint8_t flag);
uint32_t ka_qmz_program_control_init_stream_is_last(uint32_t instance);
uint32_t ka_qmz_program_control_init_stream_trailing_count();

// A group's row for one instance: the instance's terminal is instance + 1.
struct ka_qmz_program_control_init_stream_args
{
    uint8_t terminal_id;
    uint32_t instance;
    uint16_t first_entry;
    // Whether the attribute set after encoding is the encoder's (else 1).
    bool encoder_attribute;
};
extern const ka_qmz_program_control_init_module ka_qmz_program_control_init_stream_module;

// A one-group channel: selectors 1 and 1, groups B and C in the same region, word-4 bytes {byte0, 1, 0}.
void ka_qmz_program_control_init_stream_channel(ka_qmz_program_control_init_channel &c, uint32_t port,
                                                int32_t region_id, uint32_t offset, uint32_t word0, uint8_t word4_byte0,
                                                uint32_t word3);

// Buffer id, byte offset and memory kind of an instance's local buffer.
struct ka_qmz_program_control_init_local_buffer
{
    uint32_t buffer_id;
    uint32_t offset;
    uint32_t memory_kind;
};
ka_qmz_program_control_init_local_buffer ka_qmz_program_control_init_stream_local_buffer(uint32_t instance);
// Where the local buffer starts in device memory; memory kind 4 addresses from 0.
uint32_t ka_qmz_program_control_init_stream_local_base(const ka_qmz_program_control_init_local_buffer &buffer);
// Elements per 64-byte word and the frame origin of the fragment.
uint32_t ka_qmz_program_control_init_stream_elements_per_word(uint32_t bit_depth);
uint32_t ka_qmz_program_control_init_stream_frame_origin(const ka_qmz_program_control_init_frame_desc &frame);

// 0, or -1 when the record is refused: shorter than the five words read, word 0 or 1 above 1022, or (word 4 set)
// instance 0, or a length (word 2) past 4096 on instance 1 or 1920 on instance 2.
int32_t ka_qmz_program_control_init_stream_check_record(const void *record, uint32_t size, uint32_t instance);

// The configuration block's 58 words (section 1 of every instance), filled one word group after the other by the
// writers below; the words none of them names stay 0.
inline constexpr uint32_t KA_QMZ_PROGRAM_CONTROL_INIT_STREAM_CONFIG_WORDS = 58;
// Words 0, 1 and 6 to 8: the record's length in 32-byte units and its value, the local buffer's source (channel B's
// port, or the instance's table window when the record's word 4 is set), the instance field and 3.
void ka_qmz_program_control_init_stream_set_header(uint32_t config[KA_QMZ_PROGRAM_CONTROL_INIT_STREAM_CONFIG_WORDS],
                                                   uint32_t instance, const uint32_t record[5], uint32_t port_b);
// Words 2 to 5: the fragment's width and height and the record's words 1 and 0.
void ka_qmz_program_control_init_stream_set_geometry(uint32_t config[KA_QMZ_PROGRAM_CONTROL_INIT_STREAM_CONFIG_WORDS],
                                                     const ka_qmz_program_control_init_frame_desc &frame,
                                                     const uint32_t record[5]);
// Words 9 to 17: three windows {address, size, line} of the tables the instance reads.
void ka_qmz_program_control_init_stream_set_tables(uint32_t config[KA_QMZ_PROGRAM_CONTROL_INIT_STREAM_CONFIG_WORDS],
                                                   uint32_t instance, const uint32_t record[5]);
// Words 18 to 20: the part-8 target's register address, 1 and 2.
void ka_qmz_program_control_init_stream_set_target(uint32_t config[KA_QMZ_PROGRAM_CONTROL_INIT_STREAM_CONFIG_WORDS],
                                                   uint32_t instance);
// Words 21 to 33: each plane's first copy, block bytes and line stride in the local buffer, then the second buffer.
void ka_qmz_program_control_init_stream_set_buffers(uint32_t config[KA_QMZ_PROGRAM_CONTROL_INIT_STREAM_CONFIG_WORDS],
                                                    uint32_t instance, uint32_t local_base, uint32_t kind,
                                                    uint32_t packed, uint32_t bits);
// Words 37 and 38: the frame's stride and its plane-1 stride.
void ka_qmz_program_control_init_stream_set_strides(uint32_t config[KA_QMZ_PROGRAM_CONTROL_INIT_STREAM_CONFIG_WORDS],
                                                    const ka_qmz_program_control_init_frame_desc &frame, uint32_t kind);
// Words 39 to 53: the bank-kind-2 entries and addresses of the instance's first entry.
void ka_qmz_program_control_init_stream_set_bank_addresses(
    uint32_t config[KA_QMZ_PROGRAM_CONTROL_INIT_STREAM_CONFIG_WORDS], uint32_t first_entry, uint32_t kind);
// Words 54 and 55: the frame word and the instance's register id.
void ka_qmz_program_control_init_stream_set_index(uint32_t config[KA_QMZ_PROGRAM_CONTROL_INIT_STREAM_CONFIG_WORDS],
                                                  uint32_t instance);
// Words 56 and 57: the frame's link, for a connected frame only.
void ka_qmz_program_control_init_stream_set_link(uint32_t config[KA_QMZ_PROGRAM_CONTROL_INIT_STREAM_CONFIG_WORDS],
                                                 const ka_qmz_program_control_init_frame_desc &frame);

// Writes the configuration sections of an instance (the sub-cursor's 2 for instance 0, 4 otherwise) from its frame,
// its record's five words, its local buffer, the first entry of its bank device and its channel block B. The
// caller has checked the record and the section sizes.
void ka_qmz_program_control_init_stream_encode_config(uint32_t instance, uint8_t *fragment_block,
                                                      const ka_qmz_program_control_init_frame_desc &frame,
                                                      const uint32_t record[5],
                                                      const ka_qmz_program_control_init_local_buffer &local,
                                                      const ka_qmz_program_control_init_cursor &sub,
                                                      uint32_t bank_device, uint32_t first_entry, uint32_t count,
                                                      const ka_qmz_program_control_init_channel_block &block_b);
// Writes the instance's sections from the cursor, in layout order. 0; 1 when the record is refused (nothing
// written); -1 when the sections cannot hold what they must. *attribute: 1, or 3 with frame records.
int32_t ka_qmz_program_control_init_stream_encode(uint32_t instance,
                                                  const ka_qmz_program_control_init_frame_desc &frame,
                                                  const void *record, uint32_t record_size,
                                                  const ka_qmz_program_control_init_cursor &cursor,
                                                  uint8_t *fragment_block, uint16_t first_entry, uint8_t *attribute);
// The six descriptor sets by frame format (all zero for a format no builder knows).
void ka_qmz_program_control_init_stream_dma_sets(const ka_qmz_program_control_init_frame_desc &frame,
                                                 uint32_t local_base, ka_qmz_program_control_init_dma_set sets[6],
                                                 const uint32_t ids[3], uint32_t transfer_address,
                                                 uint32_t transfer_value, uint32_t instance);
// Writes the two frame records into the six sections (zero for formats without records); 24, or 0 without the
// flag.
uint32_t ka_qmz_program_control_init_stream_frame_records(const ka_qmz_program_control_init_frame_desc &frame,
                                                          const ka_qmz_program_control_init_cursor &sub,
                                                          uint8_t *fragment_block, const uint32_t ids[3],
                                                          uint32_t *attribute_bits);
