/*
 * Checks a pipe stage that rearranges 16-bit raw samples into blocks of 64 columns by two rows,
 * placing each row's even columns before its odd ones and scaling samples to 15 bits. A format set
 * on the input terminal is propagated to the output terminal, whose buffer requirement then
 * follows from it. Execution needs that format first and then a current buffer on both terminals;
 * Converter performs these steps so that a test only has to execute and compare. Refusals are
 * checked by status code, and for frames that do not fit also by an output that keeps its 0xBEEF
 * fill.
 */
#include <cstring>
#include <vector>

#include "cipf/cipf_connection.h"
#include "cipf/terminal_base.h"
#include "pipe/cipf_stage_interleaved.h"
#include "pipe_test_support.h"

namespace
{
// A frame buffer whose one plane is the given samples.
BufferPtr Frame(std::vector<uint16_t> &samples)
{
    BufferPtr buffer(ka_cipf_buffer_create());
    EXPECT_EQ(ka_cipf_buffer_allocate_payload(buffer.get(), sizeof(ka_cipf_frame)), 0);
    buffer->payload_tag = KA_CIPF_BUFFER_TAG_FRAME;
    auto *frame = static_cast<ka_cipf_frame *>(buffer->payload);
    std::memset(frame, 0, sizeof(*frame));
    frame->plane_count = 1;
    // The plane borrows the vector's storage: its size is in bytes, two per sample, and nothing is
    // copied. The vector must therefore outlive the buffer and must not be resized while the
    // buffer is in use.
    frame->planes[0] = {0, static_cast<uint32_t>(samples.size() * 2), samples.data()};
    return buffer;
}

ka_cipf_terminal *Input(ka_cipf_stage *stage)
{
    return ka_cipf_stage_get_terminal_by_uid(stage, INTERLEAVED_CODE_INPUT_UID);
}

ka_cipf_terminal *Output(ka_cipf_stage *stage)
{
    return ka_cipf_stage_get_terminal_by_uid(stage, INTERLEAVED_CODE_OUTPUT_UID);
}

// The stage with its input format set and the two buffers in place.
struct Converter
{
    StagePtr stage{psys_interleaved_code_stage_create()};
    // The vectors are declared ahead of the buffers that point into them. Members are destroyed in
    // reverse order, so the buffers go first and never hold a plane whose storage is gone.
    std::vector<uint16_t> input;
    std::vector<uint16_t> output;
    BufferPtr in;
    BufferPtr out;

    Converter(ka_cipf_frame_format format, size_t input_samples, size_t output_samples)
        : input(input_samples), output(output_samples, 0xBEEF)
    {
        EXPECT_NE(stage, nullptr);
        EXPECT_EQ(ka_cipf_terminal_set_format(Input(stage.get()), &format), 0);
        // Sample (row, column) holds row * 100 + column while it fits, so each output names its source.
        const uint32_t line = format.bytes_per_line / 2;
        // With 128 bytes per line a line is 64 samples, so i = 65 is row 1, column 1 and holds
        // 101. The row step is the line length, not the frame width, so any samples between the
        // two are numbered as well.
        for (size_t i = 0; i < input.size(); ++i)
            input[i] = static_cast<uint16_t>((i / line) * 100 + i % line);
        in = Frame(input);
        // Every output sample starts as 0xBEEF, which lets a test tell a sample the stage wrote,
        // even a zero of padding, from one it left alone.
        out = Frame(output);
        EXPECT_EQ(terminal_base_set_current_buffer(Input(stage.get()), in.get()), 0);
        EXPECT_EQ(terminal_base_set_current_buffer(Output(stage.get()), out.get()), 0);
    }

    uint16_t At(uint32_t row, uint32_t column, uint32_t bytes_per_line) const
    {
        // Reads the unscaled input sample; callers apply the factor for the bit depth themselves.
        // The pitch is given in bytes and halved to step in samples.
        return input[row * (bytes_per_line / 2) + column];
    }
};
} // namespace

TEST(PipeInterleaved, StageLayoutAndOperations)
{
    StagePtr stage(psys_interleaved_code_stage_create());
    ASSERT_NE(stage, nullptr);
    ASSERT_EQ(ka_cipf_stage_get_terminal_count(stage.get()), 2u);
    EXPECT_EQ(ka_cipf_stage_get_input_terminal(stage.get(), 0), Input(stage.get()));
    EXPECT_EQ(ka_cipf_stage_get_output_terminal(stage.get(), 0), Output(stage.get()));
    EXPECT_EQ(stage->execute, _interleaved_code_execute);
    EXPECT_EQ(stage->load, nullptr);
    EXPECT_EQ(stage->wait, nullptr);
    EXPECT_EQ(stage->destroy, nullptr);
    EXPECT_EQ(stage->get_property, nullptr);
    EXPECT_EQ(stage->set_property, nullptr);
    EXPECT_EQ(ka_cipf_stage_get_private(stage.get()), nullptr);
    // The load and wait hooks are null, as checked above, yet both calls return 0: a hook the
    // stage does not provide counts as success.
    EXPECT_EQ(ka_cipf_stage_load(stage.get()), 0);
    EXPECT_EQ(ka_cipf_stage_wait(stage.get()), 0);

    const terminal_base_private *in = terminal_base_get_private(Input(stage.get()));
    const terminal_base_private *out = terminal_base_get_private(Output(stage.get()));
    ASSERT_NE(in, nullptr);
    ASSERT_NE(out, nullptr);
    // Only the output terminal answers a buffer requirement itself, because its format is derived
    // by the stage.
    EXPECT_EQ(in->get_buffer_requirement, nullptr);
    EXPECT_EQ(out->get_buffer_requirement, _interleaved_code_get_buffer_requirement);
    EXPECT_EQ(out->pull, nullptr);
    EXPECT_EQ(out->push, nullptr);
    EXPECT_EQ(out->register_buffer, nullptr);
    EXPECT_EQ(out->unregister_buffer, nullptr);
}

TEST(PipeInterleaved, InputFormatPropagatesAndOutputIsNotSettable)
{
    StagePtr stage(psys_interleaved_code_stage_create());
    ASSERT_NE(stage, nullptr);
    const ka_cipf_frame_format format{64, 2, FourCC("BA10"), 128, 10};
    ASSERT_EQ(ka_cipf_terminal_set_format(Input(stage.get()), &format), 0);
    ka_cipf_frame_format output{};
    ASSERT_EQ(ka_cipf_terminal_get_format(Output(stage.get()), &output), 0);
    EXPECT_EQ(output.width, 64u);
    EXPECT_EQ(output.height, 2u);
    // Size and bytes per line carry over from the input, while the fourcc and the sample size are
    // the stage's own: 10-bit input is still announced as 16 bits per pixel, as the output is
    // stored in 16-bit words.
    EXPECT_EQ(output.fourcc, 0x6256304Bu);
    EXPECT_EQ(output.bytes_per_line, 128u);
    EXPECT_EQ(output.bits_per_pixel, 16u);
    EXPECT_EQ(ka_cipf_terminal_get_format_ref(Output(stage.get()))->state, KA_CIPF_FORMAT_STATE_SET);

    // A later input format replaces it.
    const ka_cipf_frame_format wider{128, 4, FourCC("BA12"), 256, 12};
    ASSERT_EQ(ka_cipf_terminal_set_format(Input(stage.get()), &wider), 0);
    ASSERT_EQ(ka_cipf_terminal_get_format(Output(stage.get()), &output), 0);
    EXPECT_EQ(output.width, 128u);
    EXPECT_EQ(output.bytes_per_line, 256u);

    LogCapture log;
    EXPECT_EQ(ka_cipf_terminal_set_format(Output(stage.get()), &format), -32);
    EXPECT_TRUE(log.Contains("_interleaved_code_set_format: auto-propagated terminal format cannot be overwritten"));
    // Calling the handler directly gives the same -32, so the refusal is the stage's own and does
    // not depend on the terminal call that wraps it.
    EXPECT_EQ(_interleaved_code_set_format(Output(stage.get()), &format), -32);
}

TEST(PipeInterleaved, OutputRequirementFollowsTheOutputFormat)
{
    StagePtr stage(psys_interleaved_code_stage_create());
    ASSERT_NE(stage, nullptr);
    BufferPtr early(ka_cipf_buffer_create());
    // The requirement is derived from the output format, so asking before any input format has
    // been propagated gives -16 instead of an empty requirement.
    EXPECT_EQ(terminal_base_get_buffer_requirement(Output(stage.get()), early.get()), -16) << "format not set yet";

    const ka_cipf_frame_format format{64, 2, FourCC("BA10"), 128, 10};
    ASSERT_EQ(ka_cipf_terminal_set_format(Input(stage.get()), &format), 0);
    BufferPtr requirement(ka_cipf_buffer_create());
    ASSERT_EQ(terminal_base_get_buffer_requirement(Output(stage.get()), requirement.get()), 0);
    EXPECT_EQ(requirement->payload_tag, KA_CIPF_BUFFER_TAG_FRAME);
    EXPECT_EQ(ka_cipf_buffer_get_terminal(requirement.get()), Output(stage.get()));
}

TEST(PipeInterleaved, FullBlockFrame)
{
    const ka_cipf_frame_format format{64, 2, FourCC("BA10"), 128, 10};
    Converter c(format, 128, 128);
    ASSERT_EQ(ka_cipf_stage_execute(c.stage.get()), 0);
    struct sample_case
    {
        uint32_t index, row, column;
    };
    // For this single block the output index is row * 64 + column / 2, plus 32 for an odd column.
    // Row 1, column 63 gives 64 + 31 + 32 = 127. The cases sit on both sides of each change of
    // run, where an error in the order would show.
    const sample_case cases[] = {{0, 0, 0},   {1, 0, 2},  {31, 0, 62}, {32, 0, 1}, {33, 0, 3},
                                 {63, 0, 63}, {64, 1, 0}, {95, 1, 62}, {96, 1, 1}, {127, 1, 63}};
    // Ten-bit samples move up by 15 - 10 = 5 bits, hence the factor 32.
    for (const auto &s : cases)
        EXPECT_EQ(c.output[s.index], c.At(s.row, s.column, 128) * 32) << "output sample " << s.index;
}

TEST(PipeInterleaved, SampleSizesScaleToFifteenBits)
{
    struct bits_case
    {
        uint32_t bits;
        int32_t status;
        uint16_t input, output;
    };
    // Samples shorter than 15 bits are shifted up and 16-bit ones down by one: 0xFF at 8 bits
    // becomes 0xFF << 7 = 0x7F80, and 0xFFFF at 16 bits becomes 0x7FFF. Sizes 0 and 24 are refused
    // with -2.
    const bits_case cases[] = {{8, 0, 0xFF, 0x7F80},    {10, 0, 0x3FF, 0x7FE0}, {15, 0, 0x7FFF, 0x7FFF},
                               {16, 0, 0xFFFF, 0x7FFF}, {1, 0, 1, 0x4000},      {24, -2, 1, 0xBEEF},
                               {0, -2, 1, 0xBEEF}};
    for (const auto &b : cases)
    {
        SCOPED_TRACE(testing::Message() << b.bits << " bits");
        Converter c({64, 2, FourCC("BAYR"), 128, b.bits}, 128, 128);
        // Changing the vector after construction is enough, since the input buffer's plane points
        // at this storage. Sample 0 maps to output 0, so one value tests the scaling.
        c.input[0] = b.input;
        EXPECT_EQ(ka_cipf_stage_execute(c.stage.get()), b.status);
        EXPECT_EQ(c.output[0], b.output);
        if (b.status != 0)
        {
            EXPECT_EQ(c.output, std::vector<uint16_t>(128, 0xBEEF)) << "output untouched";
        }
    }
}

TEST(PipeInterleaved, WidthThatIsNotAMultipleOfTheBlock)
{
    // 100 columns in lines of 128 samples: two blocks per row pair, the second one 36 columns wide. The input
    // holds exactly the samples of the frame, so a read past column 99 of the last line is caught.
    const ka_cipf_frame_format format{100, 2, FourCC("BA10"), 256, 10};
    // The input needs one full line of 128 samples plus the 100 columns of the last row. The
    // output needs 2 blocks * 64 columns * 2 rows = 256 samples; the 8 extra ones catch writes
    // past the end.
    Converter c(format, 128 + 100, 256 + 8);
    ASSERT_EQ(ka_cipf_stage_execute(c.stage.get()), 0);
    struct sample_case
    {
        uint32_t index;
        int32_t row, column; // -1: padding
    };
    // The second block starts at output 128. Its even columns 64 to 98 fill 18 places, 128 to 145,
    // and zeros pad the run to 32, so the odd columns still start at 160. Row 1 starts at 192 in
    // the same way.
    const sample_case cases[] = {
        {0, 0, 0},         {127, 1, 63},      {128, 0, 64},       {128 + 17, 0, 98},
        {128 + 18, -1, 0}, {128 + 31, -1, 0}, {128 + 32, 0, 65},  {128 + 49, 0, 99},
        {128 + 50, -1, 0}, {128 + 64, 1, 64}, {128 + 113, 1, 99}, {255, -1, 0},
    };
    for (const auto &s : cases)
    {
        const uint16_t expected = s.row < 0 ? 0 : static_cast<uint16_t>(c.At(s.row, s.column, 256) * 32);
        EXPECT_EQ(c.output[s.index], expected) << "output sample " << s.index;
    }
    for (size_t i = 256; i < c.output.size(); ++i)
        EXPECT_EQ(c.output[i], 0xBEEF) << "nothing written past the frame, sample " << i;
}

TEST(PipeInterleaved, FramesThatDoNotFitAreRefused)
{
    struct refusal_case
    {
        const char *name;
        ka_cipf_frame_format format;
        size_t input_samples, output_samples;
    };
    // The first two cases miss the needed 228 input or 256 output samples by one. A line of 200
    // bytes holds the 100 columns but not the 128 that two whole blocks span. The next three cases
    // get ample buffers, so only their geometry can cause the refusal.
    const refusal_case cases[] = {
        {"input one sample short", {100, 2, FourCC("BA10"), 256, 10}, 227, 256},
        {"output one sample short", {100, 2, FourCC("BA10"), 256, 10}, 228, 255},
        {"lines too short for their blocks", {100, 2, FourCC("BA10"), 200, 10}, 4096, 4096},
        {"odd height", {64, 3, FourCC("BA10"), 128, 10}, 4096, 4096},
        {"odd bytes per line", {64, 2, FourCC("BA10"), 129, 10}, 4096, 4096},
        {"full blocks, short input", {64, 4, FourCC("BA10"), 128, 10}, 255, 256},
    };
    for (const auto &r : cases)
    {
        SCOPED_TRACE(r.name);
        Converter c(r.format, r.input_samples, r.output_samples);
        LogCapture log;
        EXPECT_EQ(ka_cipf_stage_execute(c.stage.get()), -2);
        // The whole output is compared, not just its start, so a refusal must come before the
        // first write and leave no partly converted frame.
        EXPECT_EQ(c.output, std::vector<uint16_t>(r.output_samples, 0xBEEF));
    }

    // An empty frame writes nothing and succeeds.
    std::vector<uint16_t> out(4, 0xBEEF);
    // With a width of 0 no sample is read, so a null input of size 0 is accepted. The output size
    // is in bytes: 8 for the four samples.
    EXPECT_EQ(_vectorize_to_b_format(0, 2, 128, 10, nullptr, 0, out.data(), 8), 0);
    EXPECT_EQ(out, std::vector<uint16_t>(4, 0xBEEF));
}

TEST(PipeInterleaved, MissingBuffersAndTerminals)
{
    StagePtr stage(psys_interleaved_code_stage_create());
    ASSERT_NE(stage, nullptr);
    const ka_cipf_frame_format format{64, 2, FourCC("BA10"), 128, 10};
    // The format is set first, so that the buffers are all that is lacking in the failures below.
    ASSERT_EQ(ka_cipf_terminal_set_format(Input(stage.get()), &format), 0);
    {
        LogCapture log;
        EXPECT_EQ(ka_cipf_stage_execute(stage.get()), -16);
        EXPECT_TRUE(log.Contains("_fetch_buffer_data: failed to retrieve access to input pixel data"));
    }
    std::vector<uint16_t> samples(128);
    BufferPtr in = Frame(samples);
    ASSERT_EQ(terminal_base_set_current_buffer(Input(stage.get()), in.get()), 0);
    {
        LogCapture log;
        EXPECT_EQ(ka_cipf_stage_execute(stage.get()), -16) << "no output buffer";
    }
    // From here the stage has no output terminal at all. Execution reports the same -16 as for a
    // missing buffer, whereas setting the input format fails with -32 because propagation is part
    // of setting it.
    ASSERT_EQ(ka_cipf_stage_remove_terminal(stage.get(), Output(stage.get())), 0);
    EXPECT_EQ(ka_cipf_stage_execute(stage.get()), -16);
    LogCapture log;
    EXPECT_EQ(ka_cipf_terminal_set_format(Input(stage.get()), &format), -32) << "no output to propagate to";
}

TEST(PipeInterleaved, FormatsNegotiatedAcrossConnections)
{
    // source -> interleaved -> sink, each connection hosted by a different side.
    StagePtr source(ka_cipf_stage_create());
    StagePtr sink(ka_cipf_stage_create());
    StagePtr stage(psys_interleaved_code_stage_create());
    ka_cipf_terminal *produced = terminal_base_create(source.get(), 0x40535201, KA_CIPF_TERMINAL_TYPE_FRAME_OUT);
    ka_cipf_terminal *consumed = terminal_base_create(sink.get(), 0x40534E01, KA_CIPF_TERMINAL_TYPE_FRAME_IN);
    ASSERT_NE(produced, nullptr);
    ASSERT_NE(consumed, nullptr);
    // The connections are declared after the three stages and so are destroyed before them, while
    // the terminals they join still exist.
    std::unique_ptr<ka_cipf_connection, void (*)(ka_cipf_connection *)> in(
        ka_cipf_connection_create_init(produced, Input(stage.get()), 0, KA_CIPF_CONNECTION_SOURCE_HOSTS),
        ka_cipf_connection_destroy);
    std::unique_ptr<ka_cipf_connection, void (*)(ka_cipf_connection *)> out(
        ka_cipf_connection_create_init(Output(stage.get()), consumed, 0, KA_CIPF_CONNECTION_SINK_HOSTS),
        ka_cipf_connection_destroy);
    ASSERT_NE(in, nullptr);
    ASSERT_NE(out, nullptr);

    const ka_cipf_frame_format format{128, 4, FourCC("BA10"), 256, 10};
    // One call on the source's terminal must cross both connections and the stage between them.
    // The sink then sees the converted fourcc and 16 bits, not the 10-bit format that was set.
    ASSERT_EQ(ka_cipf_terminal_set_format(produced, &format), 0);
    ka_cipf_frame_format seen{};
    ASSERT_EQ(ka_cipf_terminal_get_format(consumed, &seen), 0);
    EXPECT_EQ(seen.fourcc, 0x6256304Bu);
    EXPECT_EQ(seen.width, 128u);
    EXPECT_EQ(seen.bits_per_pixel, 16u);

    // The sink hosts the output connection, but its format is still the stage's to give.
    LogCapture log;
    EXPECT_EQ(ka_cipf_terminal_set_format(consumed, &format), -32);
    // This is the text logged when the stage's output is set directly, which shows that the
    // request made at the sink reached the stage's own handler.
    EXPECT_TRUE(log.Contains("auto-propagated terminal format cannot be overwritten"));
}
