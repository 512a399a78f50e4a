#include <string>
#include <vector>

#include "cipf/cipf_container.h"
#include "cipf/terminal_base.h"
#include "cipf_test_support.h"
#include "cipr/ka_err.h"
#include "cipr/ka_tfw.h"

namespace
{
std::vector<std::string> g_calls;

// Answers 'FAKE' itself and hands everything else to the default on the same terminal.
int32_t BackendSetProperty(ka_cipf_terminal *terminal, uint32_t uid, ka_cipf_property *property)
{
    g_calls.push_back("set " + std::to_string(uid == FourCC("FAKE")));
    if (uid == FourCC("FAKE"))
        return 0;
    return terminal_base_assign_property(terminal, uid, property);
}

int32_t BackendGetProperty(ka_cipf_terminal *terminal, uint32_t uid, ka_cipf_property *property)
{
    g_calls.push_back("get");
    return terminal_base_get_property_by_uid(terminal, uid, property);
}

int32_t RecordPush(ka_cipf_terminal *terminal, ka_cipf_buffer *buffer)
{
    g_calls.push_back("push " + std::to_string(ka_cipf_terminal_get_uid(terminal) & 0xFF) + " " +
                      std::to_string(buffer != nullptr));
    return 0;
}

BufferPtr FrameBuffer()
{
    BufferPtr buffer(ka_cipf_buffer_create());
    buffer->payload_tag = KA_CIPF_BUFFER_TAG_FRAME;
    return buffer;
}

PropertyPtr Boolean(bool value)
{
    PropertyPtr property(ka_cipf_property_create_with_native_payload(KA_CIPF_PAYLOAD_BOOLEAN));
    ka_cipf_property_set_boolean_value(property.get(), value);
    return property;
}

bool Tunneling(ka_cipf_terminal *terminal)
{
    bool value = false;
    ka_cipf_property_get_boolean_value(terminal_base_get_property_ref(terminal, KA_CIPF_PROPERTY_TUNNELING), &value);
    return value;
}
} // namespace

TEST(CipfTerminalBase, CreationGivesEachTypeItsProperties)
{
    StagePtr stage(ka_cipf_stage_create());
    EXPECT_EQ(terminal_base_create(nullptr, 1, KA_CIPF_TERMINAL_TYPE_FRAME_IN), nullptr);
    struct Case
    {
        uint32_t type;
        uint32_t properties;
        bool format;
    } cases[] = {
        {KA_CIPF_TERMINAL_TYPE_FRAME_IN, 3, true},
        {KA_CIPF_TERMINAL_TYPE_FRAME_OUT, 3, true},
        {KA_CIPF_TERMINAL_TYPE_PARAM_IN, 1, false},
        {KA_CIPF_TERMINAL_TYPE_PARAM_OUT, 1, false},
    };
    uint32_t uid = FourCC("TRM0");
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.type);
        ka_cipf_terminal *terminal = terminal_base_create(stage.get(), ++uid, c.type);
        ASSERT_NE(terminal, nullptr);
        EXPECT_EQ(ka_cipf_terminal_get_uid(terminal), uid);
        EXPECT_EQ(terminal_base_get_type(terminal), c.type);
        EXPECT_EQ(terminal_base_get_num_properties(terminal), c.properties);
        EXPECT_NE(terminal_base_get_private(terminal), nullptr);
        EXPECT_EQ(terminal_base_get_format(terminal) != nullptr, c.format);
        EXPECT_EQ(terminal_base_get_property_ref(terminal, KA_CIPF_PROPERTY_TUNNELING) != nullptr, c.format);
        EXPECT_FALSE(c.format && Tunneling(terminal));
        EXPECT_EQ(terminal_base_get_connection(terminal), nullptr);
        EXPECT_EQ(terminal_base_get_remote(terminal), nullptr);
    }
    EXPECT_EQ(ka_cipf_stage_get_terminal_count(stage.get()), 4u);

    // A terminal that is not connectable has no peer even on a connection.
    ka_cipf_terminal *odd = terminal_base_create(stage.get(), FourCC("ODD0"), 7);
    ka_cipf_terminal *in = ka_cipf_stage_enumerate_terminals(stage.get(), 0);
    ConnectionPtr connection(ka_cipf_connection_create_init(odd, in, 0, 0));
    LogCapture log;
    EXPECT_EQ(terminal_base_get_remote(odd), nullptr);
    EXPECT_TRUE(log.Contains("terminal type is not connectable"));
    connection.reset();

    // A terminal made without the base has no private record.
    ka_cipf_terminal *bare = ka_cipf_stage_add_terminal(stage.get(), KA_CIPF_TERMINAL_TYPE_FRAME_IN);
    EXPECT_EQ(terminal_base_set_property_operations(bare, nullptr, nullptr), -ka_err_argument);
    EXPECT_EQ(terminal_base_set_buffer_operations(bare, nullptr, nullptr, nullptr, nullptr, nullptr), -ka_err_argument);
    EXPECT_EQ(terminal_base_set_connection(bare, nullptr), -ka_err_not_found);
    EXPECT_TRUE(log.Contains("unable to get private property ref!"));
}

TEST(CipfTerminalBase, PropertiesWithAndWithoutABackend)
{
    StagePtr stage(ka_cipf_stage_create());
    stage->uid = FourCC("STG0");
    ka_cipf_terminal *terminal = terminal_base_create(stage.get(), FourCC("TRM0"), KA_CIPF_TERMINAL_TYPE_PARAM_IN);
    ka_cipf_property *gain = ka_cipf_property_create_with_native_payload(KA_CIPF_PAYLOAD_UINT32);
    ASSERT_EQ(ka_cipf_terminal_add_property(terminal, FourCC("GAIN"), gain), 0);

    PropertyPtr value(ka_cipf_property_create_with_native_payload(KA_CIPF_PAYLOAD_UINT32));
    ka_cipf_property_set_uint32_value(value.get(), 12);
    EXPECT_EQ(ka_cipf_terminal_set_property_by_uid(terminal, FourCC("GAIN"), value.get()), 0);
    LogCapture log;
    EXPECT_EQ(ka_cipf_terminal_set_property_by_uid(terminal, FourCC("MISS"), value.get()), -ka_err_argument);
    EXPECT_TRUE(log.Contains("property not found"));

    PropertyPtr read(ka_cipf_property_create());
    ASSERT_EQ(ka_cipf_terminal_get_property_by_uid(terminal, FourCC("GAIN"), read.get()), 0);
    uint32_t number = 0;
    EXPECT_EQ(ka_cipf_property_get_uint32_value(read.get(), &number), 0);
    EXPECT_EQ(number, 12u);
    // The copy names the terminal by uids and writes back through it.
    ka_cipf_property_set_uint32_value(read.get(), 13);
    EXPECT_EQ(ka_cipf_terminal_set_property(terminal, read.get()), 0);
    ka_cipf_property_get_uint32_value(gain, &number);
    EXPECT_EQ(number, 13u);
    EXPECT_EQ(ka_cipf_terminal_set_property(terminal, gain), 0);

    PropertyPtr mismatched(ka_cipf_property_create());
    mismatched->association_type = KA_CIPF_ASSOCIATION_STAGE;
    EXPECT_EQ(ka_cipf_terminal_get_property_by_uid(terminal, FourCC("GAIN"), mismatched.get()), -ka_err_argument);
    EXPECT_TRUE(log.Contains("property association mismatch"));
    EXPECT_EQ(ka_cipf_terminal_get_property(terminal, mismatched.get()), -ka_err_argument);
    EXPECT_TRUE(log.Contains("property association is not supported"));

    ka_cipf_terminal *other = terminal_base_create(stage.get(), FourCC("TRM1"), KA_CIPF_TERMINAL_TYPE_PARAM_IN);
    EXPECT_EQ(ka_cipf_terminal_set_property(other, gain), -ka_err_argument);
    EXPECT_TRUE(log.Contains("property not associated to this container"));
    EXPECT_EQ(ka_cipf_terminal_get_property(other, gain), -ka_err_argument);
    EXPECT_EQ(ka_cipf_terminal_set_property(other, read.get()), -ka_err_argument);
    EXPECT_TRUE(log.Contains("property not associated to this terminal"));

    // With backend operations: each is cleared while it runs, so the default is reached once.
    ASSERT_EQ(terminal_base_set_property_operations(terminal, BackendSetProperty, BackendGetProperty), 0);
    g_calls.clear();
    EXPECT_EQ(ka_cipf_terminal_set_property_by_uid(terminal, FourCC("FAKE"), value.get()), 0);
    EXPECT_EQ(ka_cipf_terminal_set_property_by_uid(terminal, FourCC("GAIN"), value.get()), 0);
    PropertyPtr again(ka_cipf_property_create());
    EXPECT_EQ(ka_cipf_terminal_get_property_by_uid(terminal, FourCC("GAIN"), again.get()), 0);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"set 1", "set 0", "get"}));
    ka_cipf_property_get_uint32_value(again.get(), &number);
    EXPECT_EQ(number, 12u);
    EXPECT_EQ(terminal_base_get_private(terminal)->set_property, BackendSetProperty);

    EXPECT_EQ(terminal_base_remove_property(terminal, gain), 0);
    EXPECT_EQ(ka_cipf_terminal_get_property_ref(terminal, FourCC("GAIN")), nullptr);
}

TEST(CipfTerminalBase, BufferSectionsAndUnidentifiedProperties)
{
    StagePtr stage(ka_cipf_stage_create());
    ka_cipf_terminal *terminal = terminal_base_create(stage.get(), FourCC("PRM0"), KA_CIPF_TERMINAL_TYPE_PARAM_OUT);
    EXPECT_EQ(terminal_base_add_buffer_section(terminal, FourCC("SEC0"), 0, 64), 0);
    EXPECT_EQ(terminal_base_add_buffer_section(terminal, FourCC("SEC1"), 64, 0), -ka_err_argument);
    LogCapture log;
    EXPECT_EQ(terminal_base_add_buffer_section(terminal, FourCC("SEC2"), 0xFFFFFFF0u, 0x20), -ka_err_argument);
    EXPECT_TRUE(log.Contains("leaves the payload"));
    EXPECT_EQ(terminal_base_add_unidentified_property(terminal, FourCC("UNID")), 0);
    EXPECT_EQ(terminal_base_add_unidentified_property(nullptr, FourCC("UNID")), -ka_err_not_found);
    EXPECT_EQ(terminal_base_get_num_properties(terminal), 3u);

    const ka_cipf_property *section = terminal_base_get_property_ref(terminal, FourCC("SEC0"));
    EXPECT_EQ(section->association_type, KA_CIPF_ASSOCIATION_BUFFER_DESCRIPTOR);
    EXPECT_EQ(section->payload_size, 64u);
    const ka_cipf_property *unknown = terminal_base_get_property_ref_by_index(terminal, 2);
    EXPECT_EQ(unknown->payload_uid, KA_CIPF_PAYLOAD_UNIDENTIFIED);
    EXPECT_EQ(ka_cipf_stage_enumerate_property(stage.get(), 2), unknown);
}

namespace
{
// A producer stage with output A and a consumer stage with input B, joined by hand with a chosen host.
class TunnelFixture : public testing::Test
{
  protected:
    void Build(uint32_t host_flag)
    {
        g_calls.clear();
        producer.reset(ka_cipf_stage_create());
        consumer.reset(ka_cipf_stage_create());
        a = terminal_base_create(producer.get(), FourCC("OUTA"), KA_CIPF_TERMINAL_TYPE_FRAME_OUT);
        b = terminal_base_create(consumer.get(), FourCC("INPB"), KA_CIPF_TERMINAL_TYPE_FRAME_IN);
        terminal_base_set_buffer_operations(a, nullptr, RecordPush, nullptr, nullptr, nullptr);
        terminal_base_set_buffer_operations(b, nullptr, RecordPush, nullptr, nullptr, nullptr);
        connection.reset(ka_cipf_connection_create_init(a, b, 0, host_flag));
    }
    void TearDown() override
    {
        connection.reset();
    }
    StagePtr producer, consumer;
    ConnectionPtr connection;
    ka_cipf_terminal *a = nullptr;
    ka_cipf_terminal *b = nullptr;
};
} // namespace

TEST_F(TunnelFixture, SwitchLivesOnTheSinkAndOnlyTurnsOn)
{
    Build(KA_CIPF_CONNECTION_SOURCE_HOSTS);
    LogCapture log;
    EXPECT_EQ(ka_cipf_terminal_set_property_by_uid(a, KA_CIPF_PROPERTY_TUNNELING, Boolean(false).get()),
              -ka_err_argument);
    EXPECT_TRUE(log.Contains("tunneling can be only toggled on"));
    PropertyPtr not_boolean(ka_cipf_property_create());
    EXPECT_EQ(ka_cipf_terminal_set_property_by_uid(a, KA_CIPF_PROPERTY_TUNNELING, not_boolean.get()), -ka_err_argument);
    EXPECT_TRUE(log.Contains("Unable to read boolean value from given property"));

    EXPECT_EQ(ka_cipf_terminal_set_property_by_uid(a, KA_CIPF_PROPERTY_TUNNELING, Boolean(true).get()), 0);
    EXPECT_TRUE(Tunneling(b));
    EXPECT_FALSE(Tunneling(a));
    EXPECT_EQ(ka_cipf_terminal_set_property_by_uid(b, KA_CIPF_PROPERTY_TUNNELING, Boolean(true).get()),
              -ka_err_argument);
    EXPECT_TRUE(log.Contains("tunneling already active!"));

    // Reading the switch answers from the terminal's own property and returns.
    PropertyPtr read(ka_cipf_property_create());
    EXPECT_EQ(ka_cipf_terminal_get_property_by_uid(b, KA_CIPF_PROPERTY_TUNNELING, read.get()), 0);
    bool value = false;
    EXPECT_EQ(ka_cipf_property_get_boolean_value(read.get(), &value), 0);
    EXPECT_TRUE(value);

    StagePtr alone(ka_cipf_stage_create());
    ka_cipf_terminal *unconnected = terminal_base_create(alone.get(), 1, KA_CIPF_TERMINAL_TYPE_FRAME_OUT);
    EXPECT_EQ(ka_cipf_terminal_set_property_by_uid(unconnected, KA_CIPF_PROPERTY_TUNNELING, Boolean(true).get()),
              -ka_err_data);
}

TEST_F(TunnelFixture, EveryWaitHandsTheProducedBufferAcross)
{
    struct Case
    {
        uint32_t host_flag;
        bool consumer_waits; // the stage whose wait carries the buffer
        std::string push;    // the host's push that the wait causes
    } cases[] = {
        {KA_CIPF_CONNECTION_SOURCE_HOSTS, true, "push 65 1"}, // back to the producer, 'A'
        {KA_CIPF_CONNECTION_SINK_HOSTS, false, "push 66 1"},  // on to the consumer, 'B'
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.host_flag);
        Build(c.host_flag);
        ASSERT_EQ(ka_cipf_terminal_set_property_by_uid(b, KA_CIPF_PROPERTY_TUNNELING, Boolean(true).get()), 0);
        ka_cipf_stage *carrier = c.consumer_waits ? consumer.get() : producer.get();
        ka_cipf_stage *idle = c.consumer_waits ? producer.get() : consumer.get();
        EXPECT_EQ(ka_list_count(carrier->completion_operations), 1u);
        EXPECT_EQ(ka_list_count(idle->completion_operations), 0u);

        // Without a buffer on the producer the wait reports the failure.
        EXPECT_EQ(ka_cipf_stage_wait(carrier), -ka_err_argument);

        BufferPtr frame = FrameBuffer();
        a->current_buffer = frame.get();
        g_calls.clear();
        for (int round = 0; round < 3; ++round)
            EXPECT_EQ(ka_cipf_stage_wait(carrier), 0);
        EXPECT_EQ(g_calls, (std::vector<std::string>(3, c.push)));
        ka_cipf_terminal *host = c.host_flag == KA_CIPF_CONNECTION_SOURCE_HOSTS ? a : b;
        EXPECT_EQ(host->current_buffer, frame.get());
        EXPECT_EQ(ka_cipf_stage_wait(idle), 0);
        a->current_buffer = nullptr;
        b->current_buffer = nullptr;
        TearDown();
    }
}
