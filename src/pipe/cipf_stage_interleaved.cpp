/*
 * Rearranges 16-bit Bayer samples from rows into blocks on the CPU, one frame per execution.
 * Creation gives both terminals the same format callback; setting the input's format derives the
 * output's, and a direct set on the output is refused through a per-thread marker. Execution
 * collects both buffers and the input format, checks the sample depth and runs the conversion,
 * which first works out the exact extents and compares them with the buffer sizes. A format must
 * therefore be set on the input, and a buffer attached to each terminal, before execution.
 */
#include "pipe/cipf_stage_interleaved.h"

#include <cstring>

#include "cipf/cipf_buffer.h"
#include "cipf/terminal_base.h"
#include "cipr/ka_err.h"
#include "cipr/ka_log.h"

namespace
{
constexpr const char *kTag = "INTERLEAVED[XOS]";
// 128 output samples: 64 columns from each of two rows.
constexpr uint32_t kBlockSamples = 2 * INTERLEAVED_CODE_BLOCK_COLUMNS;
// 32 samples, a quarter of a block: the even or the odd columns of one row.
constexpr uint32_t kHalfColumns = INTERLEAVED_CODE_BLOCK_COLUMNS / 2;

// The output terminal whose format this thread is propagating from the input: that set is the stage's own,
// every other set on the output is refused.
thread_local const ka_cipf_terminal *t_propagating_output = nullptr;

void entry(const char *function)
{
    ka_qmz_log(ka_qmz_log_entry, kTag, "E:%s", function);
}

// Rounds up to whole blocks: a width of 100 gives (100 + 63) / 64 = 2, and 0 gives 0. The sum is
// made in 64 bits so that a width near the 32-bit limit cannot wrap.
uint64_t block_count(uint32_t width)
{
    return (static_cast<uint64_t>(width) + INTERLEAVED_CODE_BLOCK_COLUMNS - 1) / INTERLEAVED_CODE_BLOCK_COLUMNS;
}

// A 10-bit 1023 is shifted left by 5 to 32736, a 15-bit sample stays as it is, and a 16-bit 65535
// is shifted right by 1 to 32767.
uint16_t scale(uint16_t sample, uint8_t bits)
{
    if (bits > 15)
        return static_cast<uint16_t>(sample >> (bits - 15));
    return static_cast<uint16_t>(sample << (15 - bits));
}

// Used for both buffers. Success with a null pointer counts as failure too, so callers can use the
// pointer without another test.
int32_t access(ka_cipf_buffer *buffer, ka_cipf_payload_section *section)
{
    if (ka_cipf_buffer_access_payload(buffer, section) != 0 || section->pointer == nullptr)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: failed to retrieve access to input pixel data", "_fetch_buffer_data");
        return -ka_err_not_found;
    }
    return 0;
}
} // namespace

// Counts the last row or pair only as far as it is used. For width 100, height 4 and 256 bytes per
// line, a line is 128 samples and the two blocks take 256: the input needs 2 * (3 * 128 + 100) =
// 968 bytes, the output 2 * (2 * 128 + 256) = 1024. The fit test bounds the input as well: the 64
// columns of each block must fit in one line, and the width never exceeds its blocks.
bool _vectorize_sizes(uint32_t width, uint32_t height, uint32_t bytes_per_line, uint64_t *input_bytes,
                      uint64_t *output_bytes)
{
    // Rows are consumed in pairs, and a line has to hold whole 16-bit samples.
    if (height % 2 != 0 || bytes_per_line % 2 != 0)
        return false;
    const uint64_t line = bytes_per_line / 2;
    const uint64_t blocks = block_count(width);
    // The output of a row pair starts where its input does; its blocks must fit in the pair's two lines, or
    // the next pair would overwrite them.
    if (blocks * kBlockSamples > 2 * line)
        return false;
    // Handled apart because the formulas below subtract 1 and 2 from the height, which would wrap
    // at 0.
    if (width == 0 || height == 0)
    {
        *input_bytes = 0;
        *output_bytes = 0;
        return true;
    }
    *input_bytes = 2 * ((height - 1) * line + width);
    *output_bytes = 2 * ((height - 2) * line + blocks * kBlockSamples);
    return true;
}

// Makes its checks before the first write, then converts one row pair at a time. The two buffers
// must not overlap: the second output sample comes from column 2, so writing over the input would
// destroy column 1 before the odd quarter reads it.
int32_t _vectorize_to_b_format(uint32_t width, uint32_t height, uint32_t bytes_per_line, uint8_t bits_per_sample,
                               const uint16_t *input, uint64_t input_size, uint16_t *output, uint64_t output_size)
{
    entry(__func__);
    // An empty frame succeeds before its layout or buffers are looked at, so null buffers are
    // accepted for it.
    if (width == 0 || height == 0)
        return 0;
    uint64_t needed_input = 0;
    uint64_t needed_output = 0;
    if (!_vectorize_sizes(width, height, bytes_per_line, &needed_input, &needed_output))
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: %ux%u with %u bytes per line cannot be vectorized", __func__, width,
                   height, bytes_per_line);
        return -ka_err_data;
    }
    if (input == nullptr || output == nullptr || bits_per_sample == 0 || bits_per_sample > 16)
        return -ka_err_argument;
    if (input_size < needed_input || output_size < needed_output)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: buffers of %llu and %llu bytes, %llu and %llu needed", __func__,
                   static_cast<unsigned long long>(input_size), static_cast<unsigned long long>(output_size),
                   static_cast<unsigned long long>(needed_input), static_cast<unsigned long long>(needed_output));
        return -ka_err_data;
    }
    const uint64_t line = bytes_per_line / 2;
    const uint64_t blocks = block_count(width);
    // The height is even by now, so row r + 1 exists for each r.
    for (uint64_t r = 0; r < height; r += 2)
    {
        const uint16_t *rows[2] = {input + r * line, input + (r + 1) * line};
        // Output pairs keep the input's stride: with 128 samples per line, the second pair starts
        // at sample 256 in both. Samples between a pair's last block and the next pair are left
        // untouched.
        uint16_t *out = output + r * line;
        for (uint64_t b = 0; b < blocks; ++b)
        {
            const uint64_t base = b * INTERLEAVED_CODE_BLOCK_COLUMNS;
            // Half of the quarter number picks the row, its lowest bit the column parity. In block
            // 1, quarter 3 with i = 5 reads column 64 + 10 + 1 = 75 of the second row and fills
            // sample 128 + 96 + 5 = 229 of the pair's output.
            for (uint32_t quarter = 0; quarter < 4; ++quarter)
            {
                const uint16_t *row = rows[quarter / 2];
                const uint32_t parity = quarter % 2;
                for (uint32_t i = 0; i < kHalfColumns; ++i)
                {
                    // The column is compared before the row is read: at width 100 the last block
                    // runs to column 127, and columns 100 to 127 become 0 without touching the
                    // input.
                    const uint64_t column = base + 2 * i + parity;
                    *out++ = column < width ? scale(row[column], bits_per_sample) : 0;
                }
            }
        }
    }
    return 0;
}

// Serves both terminals. The output gets the input's size and stride with the vectored FourCC and
// 16 bits; the stride has to stay the same because the conversion places each output pair at its
// input's offset.
int32_t _interleaved_code_set_format(ka_cipf_terminal *terminal, const ka_cipf_frame_format *format)
{
    entry(__func__);
    if (terminal == nullptr || format == nullptr)
        return -ka_err_argument;
    if (ka_cipf_terminal_get_uid(terminal) != INTERLEAVED_CODE_INPUT_UID)
    {
        if (terminal == t_propagating_output)
            return 0;
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: auto-propagated terminal format cannot be overwritten", __func__);
        return -ka_err_argument;
    }
    ka_cipf_stage *stage = ka_cipf_terminal_get_stage(terminal);
    ka_cipf_terminal *output = ka_cipf_stage_get_terminal_by_uid(stage, INTERLEAVED_CODE_OUTPUT_UID);
    if (stage == nullptr || output == nullptr)
        return -ka_err_not_found;
    const ka_cipf_frame_format vectored{format->width, format->height, INTERLEAVED_CODE_FOURCC_VECTORED,
                                        format->bytes_per_line, 16};
    // The former marker is put back whatever the status, so a failed set does not leave the output
    // open to later ones, and a propagation nested in another returns the outer one's marker.
    const ka_cipf_terminal *outer = t_propagating_output;
    t_propagating_output = output;
    const int32_t status = ka_cipf_terminal_set_format(output, &vectored);
    t_propagating_output = outer;
    return status;
}

int32_t _interleaved_code_get_buffer_requirement(ka_cipf_terminal *, ka_cipf_buffer *)
{
    entry(__func__);
    return 0;
}

// The results are assigned only after every lookup has succeeded, so a failure leaves the caller's
// variables untouched. They point into the buffers and the format property; nothing is copied.
int32_t _fetch_buffer_data(ka_cipf_stage *stage, const uint16_t **input, uint32_t *input_size, uint16_t **output,
                           uint32_t *output_size, const ka_cipf_frame_format **format)
{
    entry(__func__);
    if (input == nullptr || input_size == nullptr || output == nullptr || output_size == nullptr || format == nullptr)
        return -ka_err_argument;
    ka_cipf_terminal *in = ka_cipf_stage_get_terminal_by_uid(stage, INTERLEAVED_CODE_INPUT_UID);
    if (in == nullptr)
        return -ka_err_not_found;
    ka_cipf_buffer *in_buffer = nullptr;
    int32_t status = terminal_base_get_buffer(in, &in_buffer);
    if (status != 0)
        return status;
    ka_cipf_payload_section in_section{};
    status = access(in_buffer, &in_section);
    if (status != 0)
        return status;

    ka_cipf_property *record = terminal_base_get_property_ref(in, KA_CIPF_PROPERTY_FORMAT);
    if (record == nullptr)
        return -ka_err_not_found;
    void *reference = nullptr;
    status = ka_cipf_property_get_value_reference(record, &reference);
    if (status != 0)
        return status;
    // The payload is about to be read as a ka_cipf_frame_format, so a shorter one is refused
    // before any field is used.
    if (reference == nullptr || ka_cipf_property_get_payload_size(record) < sizeof(ka_cipf_frame_format))
        return -ka_err_not_found;

    ka_cipf_terminal *out = ka_cipf_stage_get_terminal_by_uid(stage, INTERLEAVED_CODE_OUTPUT_UID);
    if (out == nullptr)
        return -ka_err_not_found;
    ka_cipf_buffer *out_buffer = nullptr;
    status = terminal_base_get_buffer(out, &out_buffer);
    if (status != 0)
        return status;
    ka_cipf_payload_section out_section{};
    status = access(out_buffer, &out_section);
    if (status != 0)
        return status;

    *input = static_cast<const uint16_t *>(in_section.pointer);
    *input_size = in_section.size;
    *output = static_cast<uint16_t *>(out_section.pointer);
    *output_size = out_section.size;
    *format = static_cast<const ka_cipf_frame_format *>(reference);
    return 0;
}

int32_t _interleaved_code_execute(ka_cipf_stage *stage)
{
    entry(__func__);
    const uint16_t *input = nullptr;
    uint16_t *output = nullptr;
    uint32_t input_size = 0;
    uint32_t output_size = 0;
    const ka_cipf_frame_format *format = nullptr;
    int32_t status = _fetch_buffer_data(stage, &input, &input_size, &output, &output_size, &format);
    if (status != 0)
        return status;
    // Depths of 1 to 16 bits pass (10 gives 2 bytes), while 0 and 17 give 0 and 3 and are refused.
    // The cast to uint8_t below therefore loses nothing.
    const uint32_t bytes = (format->bits_per_pixel + 7) / 8;
    if (bytes != 1 && bytes != 2)
        return -ka_err_data;
    return _vectorize_to_b_format(format->width, format->height, format->bytes_per_line,
                                  static_cast<uint8_t>(format->bits_per_pixel), input, input_size, output, output_size);
}

ka_cipf_stage *psys_interleaved_code_stage_create()
{
    entry(__func__);
    ka_cipf_stage *stage = ka_cipf_stage_create();
    if (stage == nullptr)
        return nullptr;
    ka_cipf_terminal *input = nullptr;
    ka_cipf_terminal *output = nullptr;
    // Each step runs only if the one before it succeeded, so neither terminal is used while still
    // null; any failure destroys the stage.
    const bool made =
        ka_cipf_stage_set_operations(stage, nullptr, _interleaved_code_execute, nullptr, nullptr, nullptr, nullptr) ==
            0 &&
        (input = terminal_base_create(stage, INTERLEAVED_CODE_INPUT_UID, KA_CIPF_TERMINAL_TYPE_FRAME_IN)) != nullptr &&
        terminal_base_set_format_operations(input, _interleaved_code_set_format, nullptr) == 0 &&
        (output = terminal_base_create(stage, INTERLEAVED_CODE_OUTPUT_UID, KA_CIPF_TERMINAL_TYPE_FRAME_OUT)) !=
            nullptr &&
        terminal_base_set_format_operations(output, _interleaved_code_set_format, nullptr) == 0 &&
        terminal_base_set_buffer_operations(output, nullptr, nullptr, _interleaved_code_get_buffer_requirement, nullptr,
                                            nullptr) == 0;
    if (!made)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: failed to create the interleaved-code stage", __func__);
        ka_cipf_stage_destroy(stage);
        return nullptr;
    }
    return stage;
}
