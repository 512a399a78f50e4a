#include <cstring>
#include <string>
#include <vector>

#include "cipf/terminal_base.h"
#include "cipf_test_support.h"
#include "cipr/ka_err.h"

namespace
{
// A small stage backend: one frame input, one frame output, a gain property it clamps on write and a
// virtual property it answers itself; every operation is counted in its private record.
constexpr uint32_t kGain = FourCC("GAIN");
constexpr uint32_t kVirtual = FourCC("VIRT");

struct TestPrivate
{
    uint32_t loads;
    uint32_t executes;
    uint32_t waits;
    uint32_t get_calls;
    uint32_t set_calls;
    int32_t wait_status;
    uint32_t magic;
};

std::vector<std::string> g_events;

TestPrivate *Private(ka_cipf_stage *stage)
{
    return static_cast<TestPrivate *>(ka_cipf_stage_get_private(stage));
}

int32_t TestLoad(ka_cipf_stage *stage)
{
    ++Private(stage)->loads;
    return 0;
}

int32_t TestExecute(ka_cipf_stage *stage)
{
    ++Private(stage)->executes;
    g_events.push_back("execute");
    return 0;
}

int32_t TestWait(ka_cipf_stage *stage)
{
    ++Private(stage)->waits;
    g_events.push_back("wait");
    return Private(stage)->wait_status;
}

void TestDestroy(ka_cipf_stage *stage)
{
    // The backend still sees what it made.
    TestPrivate *data = Private(stage);
    g_events.push_back(std::string("destroy ") + (data != nullptr && data->magic == 0xC0FFEE ? "private" : "none") +
                       " terminals " + std::to_string(ka_cipf_stage_get_terminal_count(stage)));
}

int32_t TestGetProperty(ka_cipf_stage *stage, uint32_t uid, ka_cipf_property *property)
{
    ++Private(stage)->get_calls;
    if (uid == kVirtual)
    {
        ka_cipf_property_set_payload_uid(property, KA_CIPF_PAYLOAD_UINT32);
        return ka_cipf_property_set_uint32_value(property, 77);
    }
    return ka_cipf_stage_get_property_by_uid(stage, uid, property);
}

int32_t TestSetProperty(ka_cipf_stage *stage, uint32_t uid, ka_cipf_property *property)
{
    ++Private(stage)->set_calls;
    uint32_t value = 0;
    if (uid == kGain && ka_cipf_property_get_uint32_value(property, &value) == 0 && value > 16)
        ka_cipf_property_set_uint32_value(property, 16);
    return ka_cipf_stage_set_property_by_uid(stage, uid, property);
}

ka_cipf_stage *CreateTestStage(uint32_t uid)
{
    ka_cipf_stage *stage = ka_cipf_stage_create();
    if (stage == nullptr)
        return nullptr;
    stage->uid = uid;
    auto *data = static_cast<TestPrivate *>(ka_cipf_stage_add_private(stage, sizeof(TestPrivate)));
    ka_cipf_property *gain = ka_cipf_property_create_with_native_payload(KA_CIPF_PAYLOAD_UINT32);
    if (data == nullptr || gain == nullptr || ka_cipf_stage_add_property(stage, kGain, gain) != 0 ||
        terminal_base_create(stage, uid + 1, KA_CIPF_TERMINAL_TYPE_FRAME_IN) == nullptr ||
        terminal_base_create(stage, uid + 2, KA_CIPF_TERMINAL_TYPE_FRAME_OUT) == nullptr)
    {
        ka_cipf_property_destroy(gain);
        ka_cipf_stage_destroy(stage);
        return nullptr;
    }
    data->magic = 0xC0FFEE;
    ka_cipf_stage_set_operations(stage, TestLoad, TestExecute, TestWait, TestDestroy, TestGetProperty, TestSetProperty);
    return stage;
}

struct Completion
{
    const char *name;
    int32_t status;
};

int32_t RecordCompletion(ka_cipf_stage *, void *context, ka_cipf_completion_operation *record)
{
    auto *completion = static_cast<Completion *>(context);
    g_events.push_back(std::string("completion ") + completion->name +
                       (record != nullptr && record->context == context ? "" : " without its record"));
    return completion->status;
}

class StageFixture : public testing::Test
{
  protected:
    void SetUp() override
    {
        g_events.clear();
        stage.reset(CreateTestStage(FourCC("TS00")));
        ASSERT_NE(stage, nullptr);
    }
    StagePtr stage;
};
} // namespace

TEST_F(StageFixture, OperationsLoadExecuteWaitAndComplete)
{
    Completion first{"first", 0}, second{"second", 0};
    ASSERT_EQ(ka_cipf_stage_add_completion_operation(stage.get(), RecordCompletion, &first), 0);
    ASSERT_EQ(ka_cipf_stage_add_completion_operation(stage.get(), RecordCompletion, &second), 0);
    EXPECT_EQ(ka_cipf_stage_add_completion_operation(stage.get(), nullptr, &first), -ka_err_argument);

    EXPECT_EQ(ka_cipf_stage_load(stage.get()), 0);
    for (int frame = 0; frame < 2; ++frame)
    {
        EXPECT_EQ(ka_cipf_stage_execute(stage.get()), 0);
        EXPECT_EQ(ka_cipf_stage_wait(stage.get()), 0);
    }
    EXPECT_EQ(Private(stage.get())->loads, 1u);
    EXPECT_EQ(Private(stage.get())->executes, 2u);
    EXPECT_EQ(Private(stage.get())->waits, 2u);
    const std::vector<std::string> frame = {"execute", "wait", "completion first", "completion second"};
    std::vector<std::string> two_frames = frame;
    two_frames.insert(two_frames.end(), frame.begin(), frame.end());
    EXPECT_EQ(g_events, two_frames);

    // A failing completion stops the later ones; a failing wait runs none.
    g_events.clear();
    first.status = -ka_err_not_found;
    LogCapture log;
    EXPECT_EQ(ka_cipf_stage_wait(stage.get()), -ka_err_not_found);
    EXPECT_TRUE(log.Contains("completion operation returned failure!"));
    EXPECT_EQ(g_events, (std::vector<std::string>{"wait", "completion first"}));
    g_events.clear();
    Private(stage.get())->wait_status = -ka_err_not_ready;
    EXPECT_EQ(ka_cipf_stage_wait(stage.get()), -ka_err_not_ready);
    EXPECT_EQ(g_events, (std::vector<std::string>{"wait"}));

    g_events.clear();
    stage.reset();
    EXPECT_EQ(g_events, (std::vector<std::string>{"destroy private terminals 2"}));
}

TEST(CipfStage, WithoutOperationsEverythingSucceeds)
{
    StagePtr stage(ka_cipf_stage_create());
    EXPECT_EQ(ka_cipf_stage_load(stage.get()), 0);
    EXPECT_EQ(ka_cipf_stage_execute(stage.get()), 0);
    EXPECT_EQ(ka_cipf_stage_wait(stage.get()), 0);
    EXPECT_EQ(ka_cipf_stage_load(nullptr), -ka_err_argument);
    EXPECT_EQ(ka_cipf_stage_wait(nullptr), -ka_err_argument);
    EXPECT_EQ(ka_cipf_stage_set_operations(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              -ka_err_argument);

    EXPECT_EQ(ka_cipf_stage_get_iteration_index(stage.get()), 0u);
    EXPECT_EQ(ka_cipf_stage_set_iteration_index(stage.get(), 3), 0);
    LogCapture log;
    EXPECT_EQ(ka_cipf_stage_set_iteration_index(stage.get(), 5), -ka_err_data);
    EXPECT_TRUE(log.Contains("already set!"));
    EXPECT_EQ(ka_cipf_stage_get_iteration_index(stage.get()), 3u);

    void *data = ka_cipf_stage_add_private(stage.get(), 24);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(ka_cipf_stage_add_private(stage.get(), 24), nullptr);
    EXPECT_EQ(ka_cipf_stage_get_private(stage.get()), data);
    EXPECT_EQ(ka_cipf_stage_get_skip_processing(stage.get()), 0);
    stage->skip_processing = 1;
    EXPECT_EQ(ka_cipf_stage_get_skip_processing(stage.get()), 1);
}

TEST_F(StageFixture, TerminalsAndTheirLists)
{
    EXPECT_EQ(ka_cipf_stage_get_terminal_count(stage.get()), 2u);
    ka_cipf_terminal *parameters = terminal_base_create(stage.get(), FourCC("PRM0"), KA_CIPF_TERMINAL_TYPE_PARAM_IN);
    ASSERT_NE(parameters, nullptr);
    EXPECT_EQ(ka_cipf_terminal_get_index(parameters), 2u);
    EXPECT_EQ(ka_cipf_stage_get_input_terminal_count(stage.get()), 1u);
    EXPECT_EQ(ka_cipf_stage_get_output_terminal_count(stage.get()), 1u);
    EXPECT_EQ(ka_cipf_stage_get_input_terminal(stage.get(), 0), ka_cipf_stage_enumerate_terminals(stage.get(), 0));
    EXPECT_EQ(ka_cipf_stage_get_output_terminal(stage.get(), 0), ka_cipf_stage_enumerate_terminals(stage.get(), 1));
    EXPECT_EQ(ka_cipf_stage_get_output_terminal(stage.get(), 1), nullptr);
    EXPECT_EQ(ka_cipf_stage_get_terminal_by_uid(stage.get(), FourCC("PRM0")), parameters);
    EXPECT_EQ(ka_cipf_stage_enumerate_terminals(stage.get(), 3), nullptr);

    // Frame terminals carry the private record, the format and the tunneling switch; parameters the record.
    EXPECT_EQ(ka_cipf_stage_enumerate_property(stage.get(), 0)->uid, KA_CIPF_PROPERTY_TERMINAL_PRIVATE);
    EXPECT_EQ(ka_cipf_stage_enumerate_property(stage.get(), 4)->uid, KA_CIPF_PROPERTY_FORMAT);
    EXPECT_EQ(ka_cipf_stage_enumerate_property(stage.get(), 6)->uid, KA_CIPF_PROPERTY_TERMINAL_PRIVATE);
    EXPECT_EQ(ka_cipf_stage_enumerate_property(stage.get(), 7), nullptr);

    StagePtr other(ka_cipf_stage_create());
    ka_cipf_terminal *foreign = terminal_base_create(other.get(), FourCC("FRGN"), KA_CIPF_TERMINAL_TYPE_FRAME_IN);
    LogCapture log;
    EXPECT_EQ(ka_cipf_stage_remove_terminal(stage.get(), foreign), -ka_err_argument);
    EXPECT_TRUE(log.Contains("terminal doesn't belong to stage!"));
    EXPECT_EQ(ka_cipf_stage_remove_terminal(stage.get(), ka_cipf_stage_get_input_terminal(stage.get(), 0)), 0);
    EXPECT_EQ(ka_cipf_stage_get_input_terminal_count(stage.get()), 0u);
    EXPECT_EQ(ka_cipf_stage_get_terminal_count(stage.get()), 2u);
}

TEST_F(StageFixture, PropertyRoutingAndBackendReentry)
{
    // Write through the backend, which clamps and then reaches the default on its own stage.
    PropertyPtr gain(ka_cipf_property_create_with_native_payload(KA_CIPF_PAYLOAD_UINT32));
    ka_cipf_property_set_uint32_value(gain.get(), 40);
    EXPECT_EQ(ka_cipf_stage_set_property_by_uid(stage.get(), kGain, gain.get()), 0);
    EXPECT_EQ(Private(stage.get())->set_calls, 1u);
    uint32_t value = 0;
    ka_cipf_property_get_uint32_value(ka_cipf_stage_get_property_ref(stage.get(), kGain), &value);
    EXPECT_EQ(value, 16u);

    // Read through the backend: the default is reached once, without recursion.
    PropertyPtr read(ka_cipf_property_create());
    EXPECT_EQ(ka_cipf_stage_get_property_by_uid(stage.get(), kGain, read.get()), 0);
    EXPECT_EQ(Private(stage.get())->get_calls, 1u);
    EXPECT_EQ(ka_cipf_property_get_uint32_value(read.get(), &value), 0);
    EXPECT_EQ(value, 16u);
    ka_cipf_association association{};
    EXPECT_EQ(ka_cipf_property_get_association(read.get(), &association), 0);
    EXPECT_EQ(association.stage_uid, FourCC("TS00"));
    EXPECT_EQ(association.property_uid, kGain);

    // The returned copy routes back to the stage by its uids.
    ka_cipf_property_set_uint32_value(read.get(), 3);
    EXPECT_EQ(ka_cipf_stage_set_property(stage.get(), read.get()), 0);
    ka_cipf_property_get_uint32_value(ka_cipf_stage_get_property_ref(stage.get(), kGain), &value);
    EXPECT_EQ(value, 3u);

    PropertyPtr virtual_value(ka_cipf_property_create());
    virtual_value->association_type = KA_CIPF_ASSOCIATION_UIDS;
    virtual_value->association.uids.stage_uid = FourCC("TS00");
    virtual_value->association_property_uid = kVirtual;
    EXPECT_EQ(ka_cipf_stage_get_property(stage.get(), virtual_value.get()), 0);
    EXPECT_EQ(ka_cipf_property_get_uint32_value(virtual_value.get(), &value), 0);
    EXPECT_EQ(value, 77u);

    // The stored property itself, associated with the stage.
    ka_cipf_property *stored = ka_cipf_stage_get_property_ref(stage.get(), kGain);
    EXPECT_EQ(ka_cipf_stage_get_property(stage.get(), stored), 0);
    EXPECT_EQ(stored->association_type, KA_CIPF_ASSOCIATION_STAGE);
    EXPECT_EQ(stage_base_get_property_ref(stage.get(), FourCC("NONE")), nullptr);
}

TEST_F(StageFixture, PropertyRoutingRefusals)
{
    StagePtr other(CreateTestStage(FourCC("TS01")));
    ka_cipf_terminal *own_terminal = ka_cipf_stage_enumerate_terminals(stage.get(), 0);
    ka_cipf_property *terminal_property = ka_cipf_property_create_with_native_payload(KA_CIPF_PAYLOAD_UINT32);
    ASSERT_EQ(terminal_base_add_property(own_terminal, FourCC("TPRP"), terminal_property), 0);

    LogCapture log;
    EXPECT_EQ(ka_cipf_stage_set_property(stage.get(), terminal_property), -ka_err_argument);
    EXPECT_TRUE(log.Contains("Property association not supported!"));
    EXPECT_EQ(ka_cipf_stage_get_property(stage.get(), terminal_property), 0);
    PropertyPtr copy(ka_cipf_property_create());
    ASSERT_EQ(ka_cipf_terminal_get_property_by_uid(own_terminal, FourCC("TPRP"), copy.get()), 0);
    EXPECT_EQ(copy->association_type, KA_CIPF_ASSOCIATION_UIDS);
    // Routed by its uids to the terminal, which refuses a copy of another association type.
    EXPECT_EQ(ka_cipf_stage_get_property(stage.get(), copy.get()), -ka_err_argument);
    EXPECT_TRUE(log.Contains("property association mismatch"));
    EXPECT_EQ(ka_cipf_stage_get_property(other.get(), copy.get()), -ka_err_argument);
    EXPECT_EQ(ka_cipf_stage_get_property(other.get(), terminal_property), -ka_err_argument);
    EXPECT_TRUE(log.Contains("Property not in this stage"));

    ka_cipf_property *foreign = ka_cipf_stage_get_property_ref(other.get(), kGain);
    EXPECT_EQ(ka_cipf_stage_set_property(stage.get(), foreign), -ka_err_argument);
    EXPECT_EQ(ka_cipf_stage_get_property(stage.get(), foreign), -ka_err_argument);
    EXPECT_TRUE(log.Contains("property not associated to this stage!"));

    PropertyPtr by_uids(ka_cipf_property_create());
    ka_cipf_property_set_association(by_uids.get(), {FourCC("TS00"), FourCC("NOTM"), kGain});
    EXPECT_EQ(ka_cipf_stage_set_property(stage.get(), by_uids.get()), -ka_err_argument);
    EXPECT_EQ(ka_cipf_stage_get_property(stage.get(), by_uids.get()), -ka_err_argument);

    PropertyPtr loose(ka_cipf_property_create());
    EXPECT_EQ(ka_cipf_stage_get_property(stage.get(), loose.get()), -ka_err_argument);
    EXPECT_EQ(ka_cipf_stage_add_property(stage.get(), FourCC("AGAN"), terminal_property), -ka_err_argument);
    EXPECT_TRUE(log.Contains("property already associated"));
}

namespace
{
std::vector<std::string> g_registrations;
int32_t RecordRegister(ka_cipf_terminal *terminal, ka_cipf_buffer *)
{
    g_registrations.push_back(std::to_string(ka_cipf_terminal_get_uid(terminal) & 0xFF));
    return 0;
}
} // namespace

TEST(CipfStage, BufferRegistrationFindsTheTerminal)
{
    StagePtr producer(CreateTestStage(FourCC("PR00")));
    StagePtr consumer(CreateTestStage(FourCC("CN00")));
    ka_cipf_terminal *out = ka_cipf_stage_get_output_terminal(producer.get(), 0);
    ka_cipf_terminal *in = ka_cipf_stage_get_input_terminal(consumer.get(), 0);
    ConnectionPtr connection(ka_cipf_connection_create_init(out, in, 0, KA_CIPF_CONNECTION_SINK_HOSTS));
    terminal_base_set_buffer_operations(out, nullptr, nullptr, nullptr, RecordRegister, nullptr);
    terminal_base_set_buffer_operations(in, nullptr, nullptr, nullptr, RecordRegister, nullptr);

    BufferPtr buffer(ka_cipf_buffer_create());
    buffer->payload_tag = KA_CIPF_BUFFER_TAG_FRAME;
    ka_cipf_buffer_set_association(buffer.get(), {FourCC("CN00"), ka_cipf_terminal_get_uid(out), 0});
    EXPECT_EQ(ka_cipf_stage_register_buffer(producer.get(), buffer.get()), -ka_err_data);
    EXPECT_EQ(ka_cipf_stage_register_buffer(nullptr, buffer.get()), -ka_err_argument);

    BufferPtr good(ka_cipf_buffer_create());
    good->payload_tag = KA_CIPF_BUFFER_TAG_FRAME;
    ka_cipf_buffer_set_association(good.get(), {FourCC("PR00"), ka_cipf_terminal_get_uid(out), 0});
    g_registrations.clear();
    EXPECT_EQ(ka_cipf_stage_register_buffer(producer.get(), good.get()), 0);
    // Each side's operation runs twice: once from the terminal, once from its peer.
    const std::string o = std::to_string(ka_cipf_terminal_get_uid(out) & 0xFF);
    const std::string i = std::to_string(ka_cipf_terminal_get_uid(in) & 0xFF);
    EXPECT_EQ(g_registrations, (std::vector<std::string>{o, i, i, o}));
    EXPECT_EQ(ka_cipf_buffer_get_terminal(good.get()), out);
    EXPECT_EQ(ka_cipf_terminal_get_current_buffer(in), good.get()); // the sink hosts
    // A reference to a terminal outside the stage finds nothing.
    EXPECT_EQ(ka_cipf_stage_register_buffer(consumer.get(), good.get()), -ka_err_data);

    // Every terminal or its peer now holding a buffer leaves the stage nothing to ask.
    ka_cipf_terminal *producer_in = ka_cipf_stage_get_input_terminal(producer.get(), 0);
    producer_in->current_buffer = good.get();
    BufferPtr requirement(ka_cipf_buffer_create());
    EXPECT_EQ(ka_cipf_stage_next_buffer_requirement(producer.get(), requirement.get()), -ka_err_end);
    producer_in->current_buffer = nullptr;
    in->current_buffer = nullptr;
    connection.reset();
}
