// Program-control device C: a three-plane output like the three-plane output device, but every fragment is split
// into a top band of p lines, the body and a bottom band of q lines, each band with three descriptor sets of its
// own (nine bank entries), with a stream sub-device, plane words and four channel blocks.
#pragma once

#include "pgc/program_control_init_blocks.h"
#include "pgc/program_control_init_channels.h"
#include "pgc/program_control_init_dma.h"
#include "pgc/program_control_init_planes.h"
#include "pgc/program_control_init_sections.h"
#include "pgc/program_control_init_walker.h"

#include <cstdint>

// {terminal id, bank device index, entries a, b, c, entry count}.
struct ka_qmz_program_control_init_bank_triple
{
    uint32_t terminal_id;
    uint32_t device_index;
    uint32_t entries[3];
    uint32_t count;
};

// The lines of the top and bottom band, from a fragment's user record.
struct ka_qmz_program_control_init_param_pair
{
    uint32_t p;
    uint32_t q;
};

inline constexpr uint32_t KA_QMZ_PROGRAM_CONTROL_INIT_DEV_C_CONTROLS = 21;
inline constexpr uint32_t KA_QMZ_PROGRAM_CONTROL_INIT_DEV_C_BANK_SETS = 9;

// Appends the sections; 1 without a descriptor, a triple, blocks or port values, or when it has no room.
int32_t ka_qmz_program_control_init_dev_c_add_sections(ka_qmz_program_control_init_process_desc *desc,
                                                       const ka_qmz_program_control_init_bank_triple *first,
                                                       const ka_qmz_program_control_init_channel_block *blocks,
                                                       const uint32_t *port_values, uint32_t n);
int32_t ka_qmz_program_control_init_dev_c_get_size(const ka_qmz_program_control_init_bank_triple *first,
                                                   const ka_qmz_program_control_init_channel_block *blocks, uint32_t n);
uint32_t ka_qmz_program_control_init_dev_c_section_size(int32_t device_index, uint16_t count, uint32_t part);
int32_t ka_qmz_program_control_init_dev_c_add_bank_section(ka_qmz_program_control_init_process_desc *desc,
                                                           uint32_t device_index, uint8_t index, uint16_t count,
                                                           uint32_t part);
// The 6 + 4n + 3 entries from control entry 0 of the descriptor; 1 without the list or when it is too short.
int32_t ka_qmz_program_control_init_dev_c_control_entries(ka_qmz_program_control_init_process_desc *desc,
                                                          const ka_qmz_program_control_init_bank_triple *first,
                                                          const ka_qmz_program_control_init_bank_triple *second,
                                                          const ka_qmz_program_control_init_bank_triple *third,
                                                          const ka_qmz_program_control_init_param_pair &pair,
                                                          const uint32_t *port_values, uint32_t n);
// The 16-bit value of the body's first bank entry control.
uint16_t ka_qmz_program_control_init_dev_c_band_value(const ka_qmz_program_control_init_param_pair &pair);
void ka_qmz_program_control_init_dev_c_set_info(ka_qmz_program_control_init_process_desc *desc,
                                                const ka_qmz_program_control_init_channel_block *blocks, uint8_t mode);
// 1, nothing written, for p or q odd or outside 2 to 62; -1, nothing written, for a frame record that is not
// filled, a body bank record of more than nine entries or a port value count other than 3; the stream
// sub-device's status; -1 when a template refuses.
int32_t ka_qmz_program_control_init_dev_c_encode(
    ka_qmz_process_group *group, const ka_qmz_program_control_init_cursor &cursor, uint8_t *fragment_block,
    const ka_qmz_program_control_init_plane_layout &layout, const ka_qmz_program_control_init_param_pair &pair,
    const ka_qmz_program_control_init_channel_block blocks[4], const ka_qmz_program_control_init_bank_block banks[3],
    uint32_t terminal_id, uint16_t fragment, const uint32_t *port_values, uint32_t n);
// The set of a band of `lines` lines across the whole fragment width (two sets when the mode's count is not 1).
// -1, nothing written, for a divisor c or d of 0 or a band of no width or lines.
int32_t ka_qmz_program_control_init_dma_band_set(const ka_qmz_program_control_init_frame_desc &frame,
                                                 const ka_qmz_program_control_init_transfer_mode &mode,
                                                 ka_qmz_program_control_init_dma_set *sets, uint32_t access_factor,
                                                 uint32_t device_address, uint32_t device_value, uint32_t lines,
                                                 const ka_qmz_program_control_init_scaling &scaling);
// Three channels of one request each, channel k naming set first + k x sets per channel. The last channel's
// bytes, or -1 (the channels before it written) when a set is past its bank's limit.
int32_t ka_qmz_program_control_init_dma_single_request_channels(
    const ka_qmz_program_control_init_bank_block &bank, uint32_t tail0, uint32_t tail1, uint32_t sets_per_channel,
    const ka_qmz_program_control_init_channel_block &block, ka_qmz_program_control_init_channel channels[3],
    uint32_t port_mode, const uint32_t mask[3], uint8_t selector0, uint32_t request_index, uint32_t request_mode);

// The group's constant tables and where the fragment's parameter pair is read.
struct ka_qmz_program_control_init_dev_c_args
{
    uint8_t terminal_id;
    uint32_t pair_key;
    const ka_qmz_program_control_init_bank_triple *triples;  // first, second, third
    const ka_qmz_program_control_init_channel_block *blocks; // four
    const ka_qmz_program_control_init_bank_block *banks;     // three
    const ka_qmz_program_control_init_plane_layout *layout;
    uint32_t port_values[3];
    uint32_t n;
};
// Writes its control entries while encoding, on every fragment; the attribute is 6 when the terminal's packing
// flag is 1, else 3.
extern const ka_qmz_program_control_init_module ka_qmz_program_control_init_dev_c_module;
