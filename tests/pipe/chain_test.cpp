// One frame through the two CPU stages joined by hand: an external frame source, the interleaved-code stage
// and the file sink, with formats negotiated across the connections and buffers handed over by the terminals.
#include <cstring>
#include <vector>

#include "cipf/cipf_connection.h"
#include "cipf/terminal_base.h"
#include "pipe/cipf_stage_file_sink.h"
#include "pipe/cipf_stage_interleaved.h"
#include "pipe_test_support.h"

namespace
{
BufferPtr Frame(void *data, uint32_t size)
{
    BufferPtr buffer(ka_cipf_buffer_create());
    EXPECT_EQ(ka_cipf_buffer_allocate_payload(buffer.get(), sizeof(ka_cipf_frame)), 0);
    buffer->payload_tag = KA_CIPF_BUFFER_TAG_FRAME;
    auto *frame = static_cast<ka_cipf_frame *>(buffer->payload);
    std::memset(frame, 0, sizeof(*frame));
    frame->plane_count = 1;
    frame->planes[0] = {0, size, data};
    return buffer;
}
} // namespace

TEST(PipeChain, SourceThroughInterleavedCodeIntoTheFileSink)
{
    TempSysRoot root;
    StagePtr source(ka_cipf_stage_create());
    StagePtr interleaved(psys_interleaved_code_stage_create());
    StagePtr sink(filesink_stage_create());
    ASSERT_NE(interleaved, nullptr);
    ASSERT_NE(sink, nullptr);
    ka_cipf_terminal *produced = terminal_base_create(source.get(), 0x40535201, KA_CIPF_TERMINAL_TYPE_FRAME_OUT);
    ka_cipf_terminal *in = ka_cipf_stage_get_terminal_by_uid(interleaved.get(), INTERLEAVED_CODE_INPUT_UID);
    ka_cipf_terminal *out = ka_cipf_stage_get_terminal_by_uid(interleaved.get(), INTERLEAVED_CODE_OUTPUT_UID);
    ka_cipf_terminal *consumed = ka_cipf_stage_get_input_terminal(sink.get(), 0);
    ConnectionPtr first(ka_cipf_connection_create_init(produced, in, 0, KA_CIPF_CONNECTION_SOURCE_HOSTS));
    ConnectionPtr second(ka_cipf_connection_create_init(out, consumed, 0, KA_CIPF_CONNECTION_SINK_HOSTS));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);

    const ka_cipf_frame_format raw{64, 2, FourCC("BA10"), 128, 10};
    ASSERT_EQ(ka_cipf_terminal_set_format(produced, &raw), 0);
    ka_cipf_frame_format seen{};
    ASSERT_EQ(ka_cipf_terminal_get_format(consumed, &seen), 0);
    EXPECT_EQ(seen.fourcc, INTERLEAVED_CODE_FOURCC_VECTORED);

    PropertyPtr prefix(ka_cipf_property_create_with_native_payload(KA_CIPF_PAYLOAD_STRING_REFERENCE));
    char text[] = "ilc";
    ka_cipf_property_set_payload_size(prefix.get(), sizeof(text));
    ka_cipf_property_set_string_reference(prefix.get(), text);
    ASSERT_EQ(ka_cipf_stage_set_property_by_uid(sink.get(), FILESINK_PROPERTY_PREFIX, prefix.get()), 0);

    // Input sample (r, c) is r * 64 + c; the vectored frame is what the stage must make of it.
    std::vector<uint16_t> samples(128);
    for (uint16_t i = 0; i < samples.size(); ++i)
        samples[i] = i;
    std::vector<uint16_t> vectored(128, 0);
    std::vector<uint16_t> expected;
    for (uint32_t row = 0; row < 2; ++row)
        for (uint32_t parity = 0; parity < 2; ++parity)
            for (uint32_t column = parity; column < 64; column += 2)
                expected.push_back(static_cast<uint16_t>((row * 64 + column) << 5));

    BufferPtr input = Frame(samples.data(), 256);
    BufferPtr output = Frame(vectored.data(), 256);
    ASSERT_EQ(terminal_base_set_current_buffer(produced, input.get()), 0);
    ASSERT_EQ(terminal_base_set_current_buffer(out, output.get()), 0);
    ASSERT_EQ(ka_cipf_stage_execute(interleaved.get()), 0);
    ASSERT_EQ(ka_cipf_stage_wait(interleaved.get()), 0);
    EXPECT_EQ(vectored, expected);

    ASSERT_EQ(terminal_base_set_buffer(out, output.get()), 0);
    ASSERT_EQ(ka_cipf_stage_execute(sink.get()), 0);
    ASSERT_EQ(root.CacheFiles(), std::vector<std::string>{"ilc_0_64x2s128_bV0K.raw"});
    const std::string bytes = ReadFile(root.Cache() / "ilc_0_64x2s128_bV0K.raw");
    ASSERT_EQ(bytes.size(), 256u);
    EXPECT_EQ(std::memcmp(bytes.data(), expected.data(), 256), 0);
}
