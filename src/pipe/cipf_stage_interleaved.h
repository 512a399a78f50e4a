// Interleaved-code stage: converts a raw Bayer frame stored line by line (one 16-bit container per sample)
// into the vectored layout the PSYS reads, on the CPU inside execute. Each 64-column block of a row pair
// becomes 128 samples: row r at the even columns, row r at the odd columns, then the same for row r + 1,
// every sample scaled to 15 bits.
#pragma once

#include <cstdint>

#include "cipf/cipf_stage.h"
#include "cipf/cipf_terminal.h"

enum : uint32_t
{
    INTERLEAVED_CODE_STAGE_UID = 0x494C4353,  // 'ILCS'
    INTERLEAVED_CODE_INPUT_UID = 0x494C4354,  // 'ILCT'
    INTERLEAVED_CODE_OUTPUT_UID = 0x494C4355, // 'ILCU'
    INTERLEAVED_CODE_FOURCC_VECTORED = 0x6256304B,
};

inline constexpr uint32_t INTERLEAVED_CODE_BLOCK_COLUMNS = 64;

ka_cipf_stage *psys_interleaved_code_stage_create();
int32_t _interleaved_code_set_format(ka_cipf_terminal *terminal, const ka_cipf_frame_format *format);
int32_t _interleaved_code_get_buffer_requirement(ka_cipf_terminal *terminal, ka_cipf_buffer *buffer);
int32_t _interleaved_code_execute(ka_cipf_stage *stage);
// Steps 1-3 of execute: the input and output samples with their sizes in bytes, and the input format.
int32_t _fetch_buffer_data(ka_cipf_stage *stage, const uint16_t **input, uint32_t *input_size, uint16_t **output,
                           uint32_t *output_size, const ka_cipf_frame_format **format);
// Bytes the conversion reads from the input and writes to the output for a frame; false when the frame
// cannot be converted in place of its own line layout (odd height or bytes per line, or a line too short to
// hold its blocks).
bool _vectorize_sizes(uint32_t width, uint32_t height, uint32_t bytes_per_line, uint64_t *input_bytes,
                      uint64_t *output_bytes);
// 0, or -2 with nothing written when the frame's layout or either buffer's size does not allow it. Columns
// past the width in the last block are written as 0. 16-bit samples are scaled down to 15 bits.
int32_t _vectorize_to_b_format(uint32_t width, uint32_t height, uint32_t bytes_per_line, uint8_t bits_per_sample,
                               const uint16_t *input, uint64_t input_size, uint16_t *output, uint64_t output_size);
