// DMA request channels: a channel whose preamble writes up to three requests into a DMA engine's request
// registers, each naming the descriptor sets a register-bank block wrote; the multi-plane request channels; and
// the single channels (a register write, a bank-2 request, a direct request).
#pragma once

#include "pgc/program_control_init_blocks.h"
#include "pgc/program_control_init_channels.h"
#include "pgc/program_control_init_planes.h"

#include <cstdint>

struct ka_qmz_program_control_init_request
{
    uint32_t bank_kind;
    uint32_t transfer;
    uint32_t unit;
    uint32_t region_a;
    uint32_t region_b;
    uint32_t span_a;
    uint32_t span_b;
    uint32_t request_index;
    uint32_t request_count;
    uint32_t length; // requests 2 and 3 are written only with a nonzero length
};

struct ka_qmz_program_control_init_request_source
{
    ka_qmz_program_control_init_request requests[3];
};

struct ka_qmz_program_control_init_request_options
{
    uint32_t flag;
    uint32_t values[3]; // word-2 byte 1, nibble and byte 3 when the flag is set
};

// The request registers of a bank kind (3 and kinds past 4 use kind 0's): the region id that maps them to
// themselves and the block, request r at block + 64 r.
int32_t ka_qmz_program_control_init_request_region(uint32_t bank_kind);
uint32_t ka_qmz_program_control_init_request_block(uint32_t bank_kind);
// The three request words for a request mode.
void ka_qmz_program_control_init_request_words(const ka_qmz_program_control_init_request &request, uint32_t mode,
                                               uint32_t words[3]);

// Fills the cleared channel record (its output set) from the source and encodes it: the encoder's bytes, or -1
// with nothing written when a written request's transfer index is past its bank's entry limit.
int32_t ka_qmz_program_control_init_dma_request_channel(const ka_qmz_program_control_init_channel_context &context,
                                                        ka_qmz_program_control_init_channel &channel, uint32_t port,
                                                        uint32_t word3, uint32_t port_mode, uint8_t flag,
                                                        uint32_t value_byte,
                                                        const ka_qmz_program_control_init_request_source &source,
                                                        const ka_qmz_program_control_init_request_options &options,
                                                        uint32_t request_mode, uint8_t selector0);

// One request channel per plane, plane p starting at set first + p x sets per plane. 0, or -1 with no channel
// written when an entry index is past the bank limit or plane 0 is zero words wide.
int32_t ka_qmz_program_control_init_dma_three_request_channels(
    const ka_qmz_program_control_init_frame_desc &frame, const ka_qmz_program_control_init_plane_layout &layout,
    const ka_qmz_program_control_init_bank_block &bank, uint32_t tail0, uint32_t tail1, uint32_t sets_per_plane,
    uint32_t mode_flag, const ka_qmz_program_control_init_channel_block &block,
    ka_qmz_program_control_init_channel channels[3], uint32_t port_mode, uint8_t flag, uint32_t shared_mask,
    uint32_t request_index);
// The four-phase form: request mode 9, every phase's word 3 naming the block's first port, option flag 0.
int32_t ka_qmz_program_control_init_quadbank_request_channels(const ka_qmz_program_control_init_frame_desc &frame,
                                                              const ka_qmz_program_control_init_plane_layout &layout,
                                                              const ka_qmz_program_control_init_bank_block &bank,
                                                              uint32_t tail0, uint32_t tail1, uint32_t sets_per_phase,
                                                              const ka_qmz_program_control_init_channel_block &block,
                                                              ka_qmz_program_control_init_channel channels[4],
                                                              uint32_t port_mode, uint8_t flag, uint32_t request_index);
int32_t ka_qmz_program_control_init_dma_two_request_channels(
    const ka_qmz_program_control_init_frame_desc &frame, const ka_qmz_program_control_init_plane_layout &layout,
    const ka_qmz_program_control_init_bank_block &bank, uint32_t tail0, uint32_t tail1, uint32_t sets_per_plane,
    uint32_t mode_flag, const ka_qmz_program_control_init_channel_block &block,
    ka_qmz_program_control_init_channel channels[2], uint32_t port_mode, uint8_t flag, uint32_t request_index);

// A channel whose preamble writes value to address.
int32_t ka_qmz_program_control_init_register_write_channel(const ka_qmz_program_control_init_channel_block &block,
                                                           uint32_t word3, uint32_t address, uint32_t value,
                                                           uint8_t selector0, uint8_t selector1, uint8_t *output);
// Requests to bank kind 2. -1, nothing written, for an entry past the limit or a unit of zero width.
int32_t ka_qmz_program_control_init_dma_bank2_request_channel(const ka_qmz_program_control_init_frame_desc &frame,
                                                              const ka_qmz_program_control_init_plane_layout &layout,
                                                              const ka_qmz_program_control_init_bank_block &bank,
                                                              const ka_qmz_program_control_init_channel_block &block,
                                                              uint32_t word3, uint8_t flag, uint8_t selector0,
                                                              uint32_t request_index, uint8_t *output, uint32_t factor);
// Requests to the bank block's own kind, with option fields. -1, nothing written, for a factor of 0, an entry
// past the limit or a unit of zero width.
int32_t ka_qmz_program_control_init_dma_direct_request_channel(
    const ka_qmz_program_control_init_frame_desc &frame, const ka_qmz_program_control_init_plane_layout &layout,
    const ka_qmz_program_control_init_bank_block &bank, uint32_t tail0, uint32_t tail1,
    const ka_qmz_program_control_init_channel_block &block, uint32_t port_mode, uint32_t word3, uint8_t flag,
    uint32_t option_flag, uint8_t word2_nibble, uint8_t word2_byte1, uint8_t *output, uint32_t factor,
    uint32_t request_index);
// The three-plane form over four phases.
int32_t ka_qmz_program_control_init_dma_four_request_channels(
    const ka_qmz_program_control_init_frame_desc &frame, const ka_qmz_program_control_init_plane_layout &layout,
    const ka_qmz_program_control_init_bank_block &bank, uint32_t tail0, uint32_t tail1, uint32_t sets_per_plane,
    uint32_t mode_flag, const ka_qmz_program_control_init_channel_block &block,
    ka_qmz_program_control_init_channel channels[4], uint32_t port_mode, uint8_t flag, uint32_t shared_mask,
    uint32_t request_index);
