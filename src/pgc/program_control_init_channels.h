// DMA channels of the program-control-init payload: each is a preamble of up to three register groups and an
// 8-word channel descriptor, written back to back into the channel's two sections; and the map from the
// region-relative addresses the device modules use to the firmware's device address space.
#pragma once

#include <cstdint>

inline constexpr uint32_t KA_QMZ_PROGRAM_CONTROL_INIT_DMA_KINDS = 3;
inline constexpr uint32_t KA_QMZ_PROGRAM_CONTROL_INIT_CHANNEL_DESCRIPTOR_SIZE = 32;
// A register group's preamble slot: its device address and at most three words.
inline constexpr uint32_t KA_QMZ_PROGRAM_CONTROL_INIT_GROUP_SLOT_SIZE = 16;
inline constexpr uint32_t KA_QMZ_PROGRAM_CONTROL_INIT_GROUP_MAX_WORDS = 3;

struct ka_qmz_program_control_init_region_address
{
    int32_t region_id;
    uint32_t offset;
};

// One register group of a channel's preamble, by region-relative address.
struct ka_qmz_program_control_init_register_group
{
    int32_t region_id;
    uint32_t offset;
    uint32_t word_count; // 0 to 3
    uint32_t words[4];
};

// The channel descriptor's bit fields, unpacked.
struct ka_qmz_program_control_init_channel_fields
{
    uint8_t selector0;
    uint8_t selector1;
    uint8_t flag;
    uint8_t value_byte;
    uint32_t value_word;
    uint16_t group_a_length;
    uint16_t group_b_length;
    uint8_t group_c_length;
    uint8_t access_bits;
    uint8_t word2_byte1;
    uint8_t word2_nibble;
    uint8_t word2_byte3;
    uint8_t address_kind;
    uint8_t group_a_class;
    uint8_t group_b_class;
    uint8_t group_c_class;
    uint8_t word4_bytes[3];
    uint32_t word3;
};

// A working record a device module fills per channel. Groups B and C are present when their lengths are nonzero.
struct ka_qmz_program_control_init_channel
{
    uint32_t port;
    ka_qmz_program_control_init_register_group groups[3];
    uint32_t port_mode; // 1: a port below 32 carries the context's value word and the record's value byte
    uint8_t value_byte;
    ka_qmz_program_control_init_channel_fields fields;
    uint8_t *output; // the channel's part-0 section in the fragment block
};

struct ka_qmz_program_control_init_channel_context
{
    uint32_t dma_kind;
    uint32_t unused;
    uint32_t count1;
    uint32_t count2;
    uint32_t value_word;
    uint32_t tail[2];
};

// A preamble group as the packer takes it: already a device address.
struct ka_qmz_program_control_init_preamble_group
{
    bool present;
    uint32_t address;
    uint32_t word_count;
    uint32_t words[KA_QMZ_PROGRAM_CONTROL_INIT_GROUP_MAX_WORDS];
};

// Ports of DMA kinds 0 to 2 (9, 21, 16); a few more for higher kinds, which no device uses.
uint8_t ka_qmz_program_control_init_get_device_port_count(uint32_t dma_kind);
// 56 in ports 0 .. min(n, 32) - 1, 48 in ports 32 .. 32 + n - 1, else 0.
uint8_t ka_qmz_program_control_init_channel_preamble_size(uint32_t dma_kind, uint32_t port);
uint32_t ka_qmz_program_control_init_channel_descriptor_size();
// 12 with flag 0; otherwise 28 for a port in one of its kind's ranges, else 12.
uint32_t ka_qmz_program_control_init_channel_header_size(uint32_t dma_kind, uint32_t port, int8_t flag);
uint32_t ka_qmz_program_control_init_channel_base_offset(uint32_t dma_kind);
// ((28 | kind) << 6) | port.
uint16_t ka_qmz_program_control_init_channel_id(uint32_t dma_kind, uint32_t port);
// The register address of a port in register file f of its DMA kind; 0 for a kind or file without one.
uint32_t ka_qmz_program_control_init_port_register(uint32_t dma_kind, uint32_t port, uint32_t file);

uint32_t ka_qmz_program_control_init_map_region_address(uint32_t dma_kind,
                                                        ka_qmz_program_control_init_region_address address);
uint32_t ka_qmz_program_control_init_region_class(int32_t region_id);
uint32_t ka_qmz_program_control_init_address_kind(int32_t region_id);

// Writes the preamble (for a first-range port with the two tail words after the slots) and the 8-word descriptor;
// the bytes written (preamble + 32), or -1 with nothing written when a present group names more words than its
// slot holds.
int32_t ka_qmz_program_control_init_pack_channel(uint32_t dma_kind, uint32_t port,
                                                 const ka_qmz_program_control_init_channel_fields &fields,
                                                 const ka_qmz_program_control_init_preamble_group groups[3],
                                                 const uint32_t tail[2], uint8_t *output);
// Sets the value, address kind and classes, maps the groups and packs the channel at its output: the bytes
// written, or -1 (nothing written) for a group of more than three words or no output.
int32_t ka_qmz_program_control_init_encode_channel(const ka_qmz_program_control_init_channel_context &context,
                                                   ka_qmz_program_control_init_channel &channel);
// Channels 0 .. count1 + count2 - 1 of the array, each to its own output; the count, or -1 when any channel is
// refused (the channels before it are written).
int32_t ka_qmz_program_control_init_encode_channels(const ka_qmz_program_control_init_channel_context &context,
                                                    ka_qmz_program_control_init_channel *channels);
