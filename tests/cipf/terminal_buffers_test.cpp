#include <cstring>
#include <string>
#include <vector>

#include "cipf/terminal_base.h"
#include "cipf_test_support.h"
#include "cipr/ka_err.h"

namespace
{
std::vector<ka_cipf_terminal *> g_asked;
int32_t g_requirement_status = 0;

// A backend that states the requirement itself by naming its terminal.
int32_t StateRequirement(ka_cipf_terminal *terminal, ka_cipf_buffer *buffer)
{
    g_asked.push_back(terminal);
    if (g_requirement_status != 0)
        return g_requirement_status;
    return ka_cipf_buffer_add_reference(buffer, KA_CIPF_REFERENCE_TERMINAL, terminal);
}

int32_t NameOther(ka_cipf_terminal *terminal, ka_cipf_buffer *buffer)
{
    return ka_cipf_buffer_add_reference(buffer, KA_CIPF_REFERENCE_TERMINAL, ka_cipf_terminal_get_remote(terminal));
}

std::vector<std::string> g_pushes;
int32_t g_push_status = 0;
int32_t RecordPush(ka_cipf_terminal *terminal, ka_cipf_buffer *)
{
    g_pushes.push_back(std::string(1, static_cast<char>(ka_cipf_terminal_get_uid(terminal) & 0xFF)));
    return g_push_status;
}

ka_cipf_buffer *g_pulled = nullptr;
int32_t Pull(ka_cipf_terminal *, ka_cipf_buffer **buffer)
{
    *buffer = g_pulled;
    return 0;
}

void SetOps(ka_cipf_terminal *terminal, terminal_base_buffer_operation requirement)
{
    terminal_base_set_buffer_operations(terminal, nullptr, RecordPush, requirement, nullptr, nullptr);
}

class BuffersFixture : public testing::Test
{
  protected:
    void Build(uint32_t source_type, uint32_t host_flag)
    {
        g_asked.clear();
        g_pushes.clear();
        g_requirement_status = 0;
        g_push_status = 0;
        connection.reset();
        producer.reset(ka_cipf_stage_create());
        consumer.reset(ka_cipf_stage_create());
        a = terminal_base_create(producer.get(), FourCC("OUTA"), source_type);
        b = terminal_base_create(consumer.get(), FourCC("INPB"), source_type - 1);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        SetOps(a, nullptr);
        SetOps(b, nullptr);
        connection.reset(ka_cipf_connection_create_init(a, b, 0, host_flag));
    }
    void TearDown() override
    {
        connection.reset();
    }
    BufferPtr Frame()
    {
        BufferPtr buffer(ka_cipf_buffer_create());
        buffer->payload_tag = KA_CIPF_BUFFER_TAG_FRAME;
        return buffer;
    }

    StagePtr producer, consumer;
    ConnectionPtr connection;
    ka_cipf_terminal *a = nullptr;
    ka_cipf_terminal *b = nullptr;
    const ka_cipf_frame_format format{1280, 720, FourCC("NV12"), 1280, 12};
};
} // namespace

TEST_F(BuffersFixture, FrameRequirementNeedsTheAgreedFormat)
{
    Build(KA_CIPF_TERMINAL_TYPE_FRAME_OUT, KA_CIPF_CONNECTION_SINK_HOSTS);
    BufferPtr requirement(ka_cipf_buffer_create());
    EXPECT_EQ(terminal_base_get_buffer_requirement(a, requirement.get()), -ka_err_not_found);
    ASSERT_EQ(ka_cipf_terminal_set_format(a, &format), 0);
    ASSERT_EQ(terminal_base_get_buffer_requirement(a, requirement.get()), 0);
    EXPECT_EQ(requirement->payload_tag, KA_CIPF_BUFFER_TAG_FRAME);
    EXPECT_EQ(std::memcmp(&requirement->payload_tag, "MARF", 4), 0);
    ASSERT_EQ(requirement->payload_size, sizeof(ka_cipf_frame));
    const uint8_t zero[sizeof(ka_cipf_frame)] = {};
    EXPECT_EQ(std::memcmp(requirement->payload, zero, sizeof(zero)), 0);
    EXPECT_EQ(ka_cipf_buffer_get_terminal(requirement.get()), b); // the host, as neither backend states one
    ka_cipf_frame_format read{};
    EXPECT_EQ(ka_cipf_buffer_get_frame_format(requirement.get(), &read), 0);
    EXPECT_EQ(read.height, 720u);

    // The stage asks the peer on its terminal's behalf; a held buffer ends its questions.
    BufferPtr through_stage(ka_cipf_buffer_create());
    EXPECT_EQ(ka_cipf_stage_next_buffer_requirement(producer.get(), through_stage.get()), 0);
    EXPECT_EQ(ka_cipf_buffer_get_terminal(through_stage.get()), b);
    BufferPtr frame = Frame();
    b->current_buffer = frame.get();
    BufferPtr none(ka_cipf_buffer_create());
    EXPECT_EQ(ka_cipf_stage_next_buffer_requirement(producer.get(), none.get()), -ka_err_end);
    b->current_buffer = nullptr;

    // A disabled origin without its own requirement asks for nothing.
    terminal_base_set_enabled(b, 0);
    BufferPtr disabled(ka_cipf_buffer_create());
    EXPECT_EQ(terminal_base_get_buffer_requirement(a, disabled.get()), -ka_err_end);
    EXPECT_EQ(ka_cipf_stage_next_buffer_requirement(producer.get(), disabled.get()), -ka_err_end);
}

TEST_F(BuffersFixture, RequirementOriginTable)
{
    struct Case
    {
        const char *name;
        bool consumer_op, producer_op;
        uint32_t host_flag;
        bool origin_is_producer;
    } cases[] = {
        {"only the asked terminal", true, false, KA_CIPF_CONNECTION_SOURCE_HOSTS, false},
        {"only the peer", false, true, KA_CIPF_CONNECTION_SINK_HOSTS, true},
        {"both, the asked terminal hosts", true, true, KA_CIPF_CONNECTION_SINK_HOSTS, false},
        {"both, the peer hosts", true, true, KA_CIPF_CONNECTION_SOURCE_HOSTS, true},
        {"neither, the peer hosts", false, false, KA_CIPF_CONNECTION_SOURCE_HOSTS, true},
        {"neither, the asked terminal hosts", false, false, KA_CIPF_CONNECTION_SINK_HOSTS, false},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        Build(KA_CIPF_TERMINAL_TYPE_FRAME_OUT, c.host_flag);
        SetOps(b, c.consumer_op ? StateRequirement : nullptr);
        SetOps(a, c.producer_op ? StateRequirement : nullptr);
        ASSERT_EQ(ka_cipf_terminal_set_format(a, &format), 0);
        BufferPtr requirement(ka_cipf_buffer_create());
        EXPECT_EQ(terminal_base_get_buffer_requirement(b, requirement.get()), 0);
        ka_cipf_terminal *origin = c.origin_is_producer ? a : b;
        EXPECT_EQ(ka_cipf_buffer_get_terminal(requirement.get()), origin);
        if (c.consumer_op || c.producer_op)
        {
            EXPECT_EQ(g_asked, std::vector<ka_cipf_terminal *>{origin});
            EXPECT_EQ(requirement->payload, nullptr); // the backend stated it, the base added nothing
        }
        TearDown();
    }

    Build(KA_CIPF_TERMINAL_TYPE_FRAME_OUT, KA_CIPF_CONNECTION_SINK_HOSTS);
    SetOps(a, StateRequirement);
    g_requirement_status = -ka_err_end;
    BufferPtr none(ka_cipf_buffer_create());
    EXPECT_EQ(terminal_base_get_buffer_requirement(a, none.get()), -ka_err_end);
    SetOps(a, NameOther);
    EXPECT_EQ(terminal_base_get_buffer_requirement(a, none.get()), -ka_err_not_found);
}

TEST_F(BuffersFixture, ParameterRequirementSumsTheSections)
{
    Build(KA_CIPF_TERMINAL_TYPE_PARAM_OUT, KA_CIPF_CONNECTION_SINK_HOSTS);
    LogCapture log;
    // A terminal that describes no bytes is refused: a 0-byte buffer would be handed out as its payload.
    BufferPtr empty(ka_cipf_buffer_create());
    EXPECT_EQ(terminal_base_get_buffer_requirement(a, empty.get()), -ka_err_data);
    EXPECT_TRUE(log.Contains("describes no bytes"));
    EXPECT_EQ(empty->payload_tag, 0u);
    EXPECT_EQ(empty->payload_size, 0u);
    EXPECT_EQ(ka_cipf_buffer_get_terminal(empty.get()), nullptr);
    EXPECT_EQ(ka_cipf_stage_next_buffer_requirement(producer.get(), empty.get()), -ka_err_data);

    ASSERT_EQ(terminal_base_add_buffer_section(b, FourCC("SEC0"), 0, 100), 0);
    ASSERT_EQ(terminal_base_add_buffer_section(b, FourCC("SEC1"), 100, 28), 0);
    ka_cipf_property *plain = ka_cipf_property_create_with_native_payload(KA_CIPF_PAYLOAD_UINT32);
    ASSERT_EQ(terminal_base_add_property(b, FourCC("PLN0"), plain), 0); // not a section: not counted
    BufferPtr requirement(ka_cipf_buffer_create());
    ASSERT_EQ(terminal_base_get_buffer_requirement(a, requirement.get()), 0);
    EXPECT_EQ(requirement->payload_tag, FourCC("INPB"));
    EXPECT_EQ(requirement->payload_size, 128u);
    EXPECT_EQ(requirement->payload, nullptr);
    EXPECT_EQ(ka_cipf_buffer_get_terminal(requirement.get()), b);

    ASSERT_EQ(terminal_base_add_unidentified_property(b, FourCC("UNID")), 0);
    BufferPtr unsized(ka_cipf_buffer_create());
    EXPECT_EQ(terminal_base_get_buffer_requirement(a, unsized.get()), -ka_err_data);
    EXPECT_TRUE(log.Contains("Size of property 554e4944 not specified"));
}

TEST_F(BuffersFixture, ParameterSectionsBeyond32BitsAreRefused)
{
    Build(KA_CIPF_TERMINAL_TYPE_PARAM_OUT, KA_CIPF_CONNECTION_SINK_HOSTS);
    ASSERT_EQ(terminal_base_add_buffer_section(b, FourCC("SEC0"), 0, 0xC0000000u), 0);
    ASSERT_EQ(terminal_base_add_buffer_section(b, FourCC("SEC1"), 0, 0xC0000000u), 0);
    BufferPtr requirement(ka_cipf_buffer_create());
    LogCapture log;
    EXPECT_EQ(terminal_base_get_buffer_requirement(a, requirement.get()), -ka_err_argument);
    EXPECT_TRUE(log.Contains("exceed 32 bits"));
    EXPECT_EQ(requirement->payload_size, 0u);
}

TEST_F(BuffersFixture, CurrentBuffersGoToTheHost)
{
    struct Case
    {
        uint32_t host_flag;
        bool producer_hosts;
    } cases[] = {{KA_CIPF_CONNECTION_SINK_HOSTS, false}, {KA_CIPF_CONNECTION_SOURCE_HOSTS, true}};
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.host_flag);
        Build(KA_CIPF_TERMINAL_TYPE_FRAME_OUT, c.host_flag);
        ka_cipf_terminal *host = c.producer_hosts ? a : b;
        BufferPtr frame = Frame();
        for (ka_cipf_terminal *terminal : {a, b})
        {
            g_pushes.clear();
            EXPECT_EQ(terminal_base_set_current_buffer(terminal, frame.get()), 0);
            EXPECT_EQ(host->current_buffer, frame.get());
            EXPECT_EQ(g_pushes, std::vector<std::string>{c.producer_hosts ? "A" : "B"});
            ka_cipf_buffer *taken = nullptr;
            EXPECT_EQ(terminal_base_get_current_buffer(terminal, &taken), 0);
            EXPECT_EQ(taken, frame.get());
            EXPECT_EQ(host->current_buffer, nullptr);
        }
        // A failing push leaves the host's slot empty.
        g_push_status = -ka_err_full;
        EXPECT_EQ(terminal_base_set_current_buffer(a, frame.get()), -ka_err_full);
        EXPECT_EQ(host->current_buffer, nullptr);
        g_push_status = 0;
        TearDown();
    }

    Build(KA_CIPF_TERMINAL_TYPE_FRAME_OUT, KA_CIPF_CONNECTION_SINK_HOSTS);
    BufferPtr parameters(ka_cipf_buffer_create());
    parameters->payload_tag = FourCC("PARM");
    LogCapture log;
    EXPECT_EQ(terminal_base_set_current_buffer(a, parameters.get()), -ka_err_argument);
    EXPECT_EQ(terminal_base_set_buffer(a, parameters.get()), -ka_err_argument);
    EXPECT_TRUE(log.Contains("not a frame"));
    EXPECT_EQ(terminal_base_set_current_buffer(a, nullptr), -ka_err_argument);
}

TEST_F(BuffersFixture, UnconnectedTerminalsKeepTheirOwnBuffer)
{
    StagePtr stage(ka_cipf_stage_create());
    ka_cipf_terminal *alone = terminal_base_create(stage.get(), FourCC("ALN0"), KA_CIPF_TERMINAL_TYPE_PARAM_IN);
    SetOps(alone, nullptr);
    BufferPtr buffer(ka_cipf_buffer_create());
    g_pushes.clear();
    EXPECT_EQ(terminal_base_set_current_buffer(alone, buffer.get()), 0);
    EXPECT_EQ(g_pushes, std::vector<std::string>{"0"});
    ka_cipf_buffer *got = nullptr;
    EXPECT_EQ(terminal_base_get_buffer(alone, &got), 0);
    EXPECT_EQ(got, buffer.get());
    EXPECT_EQ(terminal_base_get_current_buffer(alone, &got), 0);
    EXPECT_EQ(got, buffer.get());
    EXPECT_EQ(alone->current_buffer, nullptr);

    // With a pull operation the backend produces the buffer on demand.
    BufferPtr pulled(ka_cipf_buffer_create());
    g_pulled = pulled.get();
    terminal_base_set_buffer_operations(alone, Pull, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(terminal_base_get_current_buffer(alone, &got), 0);
    EXPECT_EQ(got, pulled.get());
    g_pulled = nullptr;
    EXPECT_EQ(terminal_base_set_buffer(alone, buffer.get()), 0);
    EXPECT_EQ(alone->current_buffer, buffer.get());
    alone->current_buffer = nullptr;
}

TEST_F(BuffersFixture, ProducersDrawAndConsumersReceive)
{
    Build(KA_CIPF_TERMINAL_TYPE_FRAME_OUT, KA_CIPF_CONNECTION_SOURCE_HOSTS);
    ka_cipf_buffer *got = nullptr;
    EXPECT_EQ(terminal_base_get_buffer(a, &got), -ka_err_unsupported); // nothing to draw from
    LogCapture log;
    EXPECT_EQ(terminal_base_get_buffer(b, &got), -ka_err_data);
    EXPECT_TRUE(log.Contains("no buffer or pull op!"));

    BufferPtr frame = Frame();
    g_pushes.clear();
    EXPECT_EQ(terminal_base_set_buffer(a, frame.get()), 0); // delivered to the consumer
    EXPECT_EQ(b->current_buffer, frame.get());
    EXPECT_EQ(g_pushes, std::vector<std::string>{"B"});
    EXPECT_EQ(terminal_base_get_buffer(a, &got), 0); // the producer takes the consumer's buffer back
    EXPECT_EQ(got, frame.get());
    EXPECT_EQ(a->current_buffer, frame.get());
    EXPECT_EQ(b->current_buffer, nullptr);
    EXPECT_EQ(terminal_base_get_buffer(b, &got), 0); // and the consumer reads the hosting producer's
    EXPECT_EQ(got, frame.get());
    EXPECT_EQ(a->current_buffer, frame.get());
    EXPECT_EQ(b->current_buffer, frame.get());
    a->current_buffer = nullptr;
    b->current_buffer = nullptr;
}

TEST_F(BuffersFixture, DelayModeHandsOutTheFrameOfTwoFramesAgo)
{
    Build(KA_CIPF_TERMINAL_TYPE_FRAME_OUT, KA_CIPF_CONNECTION_SOURCE_HOSTS);
    LogCapture log;
    EXPECT_EQ(terminal_base_set_delay_mode(b, 2), -ka_err_not_found);
    EXPECT_TRUE(log.Contains("not implemented for consumer"));
    EXPECT_EQ(terminal_base_set_delay_mode(a, 0), -ka_err_argument);
    EXPECT_EQ(terminal_base_set_delay_mode(a, 0xFFFFFFFFu), -ka_err_argument);
    ASSERT_EQ(terminal_base_set_delay_mode(a, 2), 0);
    EXPECT_EQ(ka_cipf_buffer_ring_depth(a->delay_ring), 3u);

    // Three buffers registered: the first two feed the producer's first frames, the third stays with it.
    BufferPtr frames[3] = {Frame(), Frame(), Frame()};
    for (BufferPtr &frame : frames)
        ASSERT_EQ(terminal_base_set_current_buffer(a, frame.get()), 0);
    EXPECT_EQ(a->current_buffer, frames[2].get());
    EXPECT_EQ(terminal_base_get_private(a)->implicit_feed_count, 0u);

    struct Frame
    {
        int produced;   // index of the buffer the producer works on
        int32_t status; // of the consumer's request
        int consumed;   // index of the buffer the consumer receives
    } expected[] = {
        {2, -ka_err_not_ready, -1}, {0, -ka_err_not_ready, -1}, {1, 0, 2}, {2, 0, 0}, {0, 0, 1}, {1, 0, 2},
    };
    int frame_number = 0;
    for (const Frame &f : expected)
    {
        SCOPED_TRACE(frame_number++);
        ka_cipf_buffer *produced = nullptr;
        ASSERT_EQ(terminal_base_get_buffer(a, &produced), 0);
        EXPECT_EQ(produced, frames[f.produced].get());
        ka_cipf_buffer *consumed = nullptr;
        EXPECT_EQ(terminal_base_get_buffer(b, &consumed), f.status);
        if (f.consumed >= 0)
        {
            EXPECT_EQ(consumed, frames[f.consumed].get());
        }
    }
    EXPECT_EQ(terminal_base_get_private(a)->implicit_feed_ring, nullptr); // drained and gone
    a->current_buffer = nullptr;
    b->current_buffer = nullptr;
}

TEST_F(BuffersFixture, DelayedBuffersReachTheClientThroughTheSource)
{
    Build(KA_CIPF_TERMINAL_TYPE_FRAME_OUT, KA_CIPF_CONNECTION_SOURCE_HOSTS);
    ASSERT_EQ(terminal_base_set_delay_mode(a, 1), 0);
    BufferPtr first = Frame(), second = Frame();
    ASSERT_EQ(terminal_base_set_current_buffer(a, first.get()), 0); // into the implicit feed
    ASSERT_EQ(terminal_base_set_current_buffer(a, second.get()), 0);
    ka_cipf_buffer *taken = nullptr;
    EXPECT_EQ(terminal_base_get_current_buffer(b, &taken), -ka_err_not_ready);
    ka_cipf_buffer *produced = nullptr;
    ASSERT_EQ(terminal_base_get_buffer(a, &produced), 0);
    EXPECT_EQ(produced, first.get());
    EXPECT_EQ(terminal_base_get_current_buffer(b, &taken), 0);
    EXPECT_EQ(taken, second.get());
    // Destroying the stages with rings still holding buffers frees the rings, not the buffers.
    a->current_buffer = nullptr;
}
