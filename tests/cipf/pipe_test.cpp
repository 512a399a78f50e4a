/*
 * Checks how a pipe is built from connections between stages, in which order it loads them, and
 * how it routes properties and buffers to the stage or terminal they name. The tests connect
 * stages first, because a stage joins the pipe through its first connection and from then on is
 * the pipe's to destroy. Load order is read from the shared journal, refusals from the returned
 * status and the captured log. One test stands outside the fixture and makes single allocations
 * fail while two stages are being connected. Refused connections are checked for what they leave
 * behind as well as for their status.
 */
#include <cstring>
#include <string>
#include <vector>

#include <platform/fault_injection.h>

#include "cipf/cipf_common_backend.h"
#include "cipf/cipf_container.h"
#include "cipf/terminal_base.h"
#include "cipr/ka_tfw.h"
#include "pipe_test_backend.h"

namespace
{
// The letter fills the top byte, so 'B' (0x42) gives 0x42000000 and the lower bits stay free for
// numbering the terminals of a stage, as in Uid('B') + 2.
constexpr uint32_t Uid(char letter)
{
    return static_cast<uint32_t>(letter) << 24;
}

// A pipe that owns the stages it has not yet taken: whatever a test leaves unconnected is destroyed with it.
class PipeTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        Journal().clear();
        m_pipe.reset(ka_cipf_pipe_create());
        ASSERT_NE(m_pipe, nullptr);
    }
    // Runs while m_pipe still exists, so the pipe can be asked which stages it holds. Those are
    // left to it: destroying them here as well would free them twice.
    void TearDown() override
    {
        for (ka_cipf_stage *stage : m_stages)
            if (!ka_cipf_pipe_contains_stage(m_pipe.get(), stage))
                ka_cipf_stage_destroy(stage);
    }
    // Each stage is recorded, also one that the pipe takes later; who destroys it is decided in
    // TearDown. The check is an EXPECT because an ASSERT cannot be used in a function that returns
    // a value.
    ka_cipf_stage *Stage(char letter, uint32_t inputs, uint32_t outputs, bool working = true)
    {
        ka_cipf_stage *stage = MakeTestStage(Uid(letter), inputs, outputs, working);
        EXPECT_NE(stage, nullptr);
        m_stages.push_back(stage);
        return stage;
    }
    ka_cipf_pipe *Pipe()
    {
        return m_pipe.get();
    }

  private:
    PipePtr m_pipe;
    // Plain pointers to all stages made, in the pipe or not.
    std::vector<ka_cipf_stage *> m_stages;
};

// The list entry is used without a check, so n has to be below the number of connections.
uint32_t Branch(ka_cipf_pipe *pipe, uint32_t n)
{
    return static_cast<ka_cipf_connection *>(ka_list_get(pipe->connections, n))->branch_index;
}

// The first connection of the pipe carries 0xFFFFFFFF instead of 0. The second has the same source
// and gets 0. The third and fourth each come from another source than the connection just before
// them and get 0 too, so A's third output does not count on from its second.
TEST_F(PipeTest, BranchIndicesFollowTheLastConnection)
{
    ka_cipf_stage *a = Stage('A', 0, 3);
    ka_cipf_stage *b = Stage('B', 1, 0);
    ka_cipf_stage *c = Stage('C', 1, 0);
    ka_cipf_stage *d = Stage('D', 0, 1);
    ka_cipf_stage *e = Stage('E', 1, 0);
    ka_cipf_stage *f = Stage('F', 1, 0);
    ASSERT_EQ(Connect(Pipe(), a, 0, b, 0), 0);
    ASSERT_EQ(Connect(Pipe(), a, 1, c, 0), 0);
    ASSERT_EQ(Connect(Pipe(), d, 0, e, 0), 0);
    ASSERT_EQ(Connect(Pipe(), a, 2, f, 0), 0);
    EXPECT_EQ(Branch(Pipe(), 0), 0xFFFFFFFFu);
    EXPECT_EQ(Branch(Pipe(), 1), 0u);
    EXPECT_EQ(Branch(Pipe(), 2), 0u);
    EXPECT_EQ(Branch(Pipe(), 3), 0u);

    // Stages join in the order of their first connection, and their index is their place.
    const std::vector<ka_cipf_stage *> order = {a, b, c, d, e, f};
    ASSERT_EQ(ka_cipf_pipe_get_num_stages(Pipe()), order.size());
    for (uint32_t n = 0; n < order.size(); ++n)
    {
        EXPECT_EQ(ka_cipf_pipe_enumerate_stages(Pipe(), n), order[n]);
        EXPECT_EQ(order[n]->index, n);
    }
    // Six stages fill the places 0 to 5.
    EXPECT_EQ(ka_cipf_pipe_enumerate_stages(Pipe(), 6), nullptr);
    // Connections 1 and 3 both leave A with branch index 0; the search returns the earlier one. B
    // is never a source, so it has no branch to find.
    EXPECT_EQ(ka_cipf_pipe_get_connection_branch(Pipe(), a, 0),
              static_cast<ka_cipf_connection *>(ka_list_get(Pipe()->connections, 1)));
    EXPECT_EQ(ka_cipf_pipe_get_connection_branch(Pipe(), b, 0), nullptr);
}

// A refused connection must change nothing: the pipe keeps one connection and two stages, and C's
// input has no remote. C has not joined, so the fixture destroys it.
TEST_F(PipeTest, ConnectingASourceTerminalTwiceIsRefused)
{
    ka_cipf_stage *a = Stage('A', 0, 1);
    ka_cipf_stage *b = Stage('B', 1, 0);
    ka_cipf_stage *c = Stage('C', 1, 0);
    ASSERT_EQ(Connect(Pipe(), a, 0, b, 0), 0);
    EXPECT_EQ(Connect(Pipe(), a, 0, c, 0), -ka_err_argument);
    EXPECT_EQ(ka_list_count(Pipe()->connections), 1u);
    EXPECT_EQ(ka_cipf_pipe_get_num_stages(Pipe()), 2u);
    EXPECT_EQ(ka_cipf_terminal_get_remote(ka_cipf_stage_get_input_terminal(c, 0)), nullptr);

    // A missing terminal and a missing pipe are refused with the same status as a terminal already
    // in use.
    EXPECT_EQ(ka_cipf_pipe_connect(Pipe(), a, nullptr, c, ka_cipf_stage_get_input_terminal(c, 0), 0), -ka_err_argument);
    EXPECT_EQ(ka_cipf_pipe_connect(nullptr, a, ka_cipf_stage_get_output_terminal(a, 0), c,
                                   ka_cipf_stage_get_input_terminal(c, 0), 0),
              -ka_err_argument);
}

TEST_F(PipeTest, ConnectingASinkTerminalTwiceIsRefused)
{
    ka_cipf_stage *a = Stage('A', 0, 1);
    ka_cipf_stage *b = Stage('B', 0, 1);
    ka_cipf_stage *s = Stage('S', 1, 0);
    ka_cipf_terminal *a_out = ka_cipf_stage_get_output_terminal(a, 0);
    ka_cipf_terminal *b_out = ka_cipf_stage_get_output_terminal(b, 0);
    ka_cipf_terminal *s_in = ka_cipf_stage_get_input_terminal(s, 0);
    ASSERT_EQ(Connect(Pipe(), a, 0, s, 0), 0);
    LogCapture log;
    // The input records one connection: a second one would leave A's connection pointing at a terminal that
    // no longer knows it.
    EXPECT_EQ(Connect(Pipe(), b, 0, s, 0), -ka_err_argument);
    EXPECT_TRUE(log.Contains("terminal already connected"));
    EXPECT_EQ(ka_list_count(Pipe()->connections), 1u);
    EXPECT_EQ(ka_cipf_pipe_get_num_stages(Pipe()), 2u);
    // The first connection survives the refusal, and B's output is not left half linked.
    EXPECT_EQ(ka_cipf_terminal_get_remote(s_in), a_out);
    EXPECT_EQ(ka_cipf_terminal_get_remote(b_out), nullptr);
}

// Each allocation of a connection failing in turn: a connection that could not be made whole (its stages in the
// pipe) is taken back out, so no terminal is left with a connection or a remote, and the stage that did not join is
// its owner's to destroy (as the HAL's build does) without the pipe pointing into it.
TEST(PipeConnectAllocation, AFailedConnectLeavesNoConnectionBehind)
{
    // k selects the allocation that fails, counted from 1. The loop ends at the first round in
    // which no fault fires, so k then stands one above the number of allocations a connection
    // needs.
    uint32_t k = 1;
    for (; k < 64; ++k)
    {
        // Pipe and stages are new in each round, so that every k is tried from the same starting
        // state.
        PipePtr pipe(ka_cipf_pipe_create());
        ASSERT_NE(pipe, nullptr);
        ka_cipf_stage *a = MakeTestStage(Uid('A'), 0, 1);
        ka_cipf_stage *b = MakeTestStage(Uid('B'), 1, 0);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        ka_cipf_terminal *out = ka_cipf_stage_get_output_terminal(a, 0);
        ka_cipf_terminal *in = ka_cipf_stage_get_input_terminal(b, 0);
        // Armed only now, so that the allocations made for the pipe and the stages are not the
        // ones to fail.
        OrvexFaultArm(ORVEX_FAULT_ALLOC, k, 1, "_aligned_malloc");
        const int32_t status = Connect(pipe.get(), a, 0, b, 0);
        // The fault is cleared before the checks and the clean-up run, so that these allocate
        // normally.
        const ULONG fired = OrvexFaultFired(ORVEX_FAULT_ALLOC);
        OrvexFaultClear();
        // The connection was made with fewer than k allocations, so this is the good pass. Both
        // stages are in the pipe, which destroys them when the round is left.
        if (fired == 0)
        {
            EXPECT_EQ(status, 0);
            EXPECT_EQ(ka_cipf_terminal_get_remote(in), out);
            EXPECT_EQ(ka_list_count(pipe->connections), 1u);
            break;
        }
        EXPECT_NE(status, 0) << "allocation " << k;
        EXPECT_EQ(ka_list_count(pipe->connections), 0u) << "allocation " << k;
        EXPECT_EQ(terminal_base_get_connection(out), nullptr) << "allocation " << k;
        EXPECT_EQ(terminal_base_get_connection(in), nullptr) << "allocation " << k;
        EXPECT_EQ(ka_cipf_terminal_get_remote(out), nullptr) << "allocation " << k;
        EXPECT_EQ(ka_cipf_terminal_get_remote(in), nullptr) << "allocation " << k;
        // The fault can strike before or after a stage has joined, so each of the two is asked for
        // separately. The pipe destroys what it holds at the end of the round.
        for (ka_cipf_stage *stage : {a, b})
            if (!ka_cipf_pipe_contains_stage(pipe.get(), stage))
                ka_cipf_stage_destroy(stage);
    }
    // The connection itself, its place in the list and the two stages' places: at least four allocations failed.
    EXPECT_GT(k, 4u);
    // A k of 64 would mean that a fault fired in every round and the good pass was never reached.
    EXPECT_LT(k, 64u);
}

// Tries input to input, output to output and a host flag the pipe does not know. The pipe stays
// empty after all three: a stage must not join through a connection that is refused. The same two
// stages then connect normally.
TEST_F(PipeTest, ConnectionsRunFromProducerToConsumerWithAKnownHost)
{
    ka_cipf_stage *a = Stage('A', 1, 1);
    ka_cipf_stage *b = Stage('B', 1, 1);
    ka_cipf_terminal *a_in = ka_cipf_stage_get_input_terminal(a, 0);
    ka_cipf_terminal *a_out = ka_cipf_stage_get_output_terminal(a, 0);
    ka_cipf_terminal *b_in = ka_cipf_stage_get_input_terminal(b, 0);
    ka_cipf_terminal *b_out = ka_cipf_stage_get_output_terminal(b, 0);
    LogCapture log;
    EXPECT_EQ(ka_cipf_pipe_connect(Pipe(), a, a_in, b, b_in, 0), -ka_err_argument);
    EXPECT_EQ(ka_cipf_pipe_connect(Pipe(), a, a_out, b, b_out, 0), -ka_err_argument);
    EXPECT_TRUE(log.Contains("from a producer terminal to a consumer terminal"));
    EXPECT_EQ(ka_cipf_pipe_connect(Pipe(), a, a_out, b, b_in, 2), -ka_err_argument);
    EXPECT_TRUE(log.Contains("unknown host flag 2"));
    EXPECT_EQ(ka_list_count(Pipe()->connections), 0u);
    EXPECT_EQ(ka_cipf_pipe_get_num_stages(Pipe()), 0u);

    ASSERT_EQ(ka_cipf_pipe_connect(Pipe(), a, a_out, b, b_in, KA_CIPF_CONNECTION_SOURCE_HOSTS), 0);
    // With a single connection made, the head of the list is that connection.
    auto *made = static_cast<ka_cipf_connection *>(Pipe()->connections->data);
    EXPECT_EQ(made->host_flag, KA_CIPF_CONNECTION_SOURCE_HOSTS);
    EXPECT_EQ(ka_cipf_terminal_get_remote(b_in), a_out);
    // Listed once only, so that the pipe destroys it once.
    EXPECT_EQ(ka_cipf_pipe_add_connection(Pipe(), made), -ka_err_argument);
    EXPECT_EQ(ka_list_count(Pipe()->connections), 1u);
}

// Compares pointers, not names: the source stage, the sink's terminal and that terminal's
// properties all share the one log context of the pipe.
TEST_F(PipeTest, ConnectedObjectsCarryThePipeName)
{
    ka_cipf_stage *a = Stage('A', 0, 1);
    ka_cipf_stage *b = Stage('B', 1, 0);
    ASSERT_EQ(Connect(Pipe(), a, 0, b, 0), 0);
    ka_cipf_terminal *terminal = ka_cipf_stage_get_input_terminal(b, 0);
    EXPECT_EQ(a->log_context, Pipe()->log_context);
    EXPECT_EQ(terminal->log_context, Pipe()->log_context);
    EXPECT_EQ(terminal->properties->log_context, Pipe()->log_context);
    ASSERT_NE(Pipe()->log_context, nullptr);
    EXPECT_EQ(std::strlen(Pipe()->log_context->name), 4u);
}

// Each case: connections as (source, output, sink, input) and the expected load journal.
struct LoadCase
{
    // Becomes the last part of the test's name, so it has to be unique in the suite and made of
    // letters, digits and underscores.
    const char *name;
    std::vector<std::string> connections; // "A0B0": A's output 0 to B's input 0
    // Stage letters in the expected order; the test puts "load " before each one.
    std::vector<std::string> loads;
};

// PipeTest already derives from testing::Test, so only the parameter interface is added.
class PipeLoadTest : public PipeTest, public testing::WithParamInterface<LoadCase>
{
};

TEST_P(PipeLoadTest, EachStageLoadsOnceInConnectionOrder)
{
    // Every stage has two inputs and two outputs, except the pure sinks named from S on.
    std::vector<ka_cipf_stage *> stages(26, nullptr);
    // A stage is made when its letter first appears and reused afterwards, which lets one case
    // name the same stage in several connections. The letters must be capitals from A to Z to stay
    // within the 26 slots.
    auto stage = [&](char letter) {
        ka_cipf_stage *&slot = stages[letter - 'A'];
        if (slot == nullptr)
            slot = letter >= 'S' ? Stage(letter, 2, 0) : Stage(letter, 2, 2);
        return slot;
    };
    // "A1U0" connects output 1 of A to input 0 of U. Each terminal is a single digit, 0 or 1, as
    // no stage here has more than two on a side.
    for (const std::string &text : GetParam().connections)
        ASSERT_EQ(Connect(Pipe(), stage(text[0]), text[1] - '0', stage(text[2]), text[3] - '0'), 0) << text;
    EXPECT_EQ(ka_cipf_pipe_load(Pipe()), 0);
    std::vector<std::string> expected;
    for (const std::string &letter : GetParam().loads)
        expected.push_back("load " + letter);
    EXPECT_EQ(Journal(), expected);
}

// A connection loads its source, unless already loaded, and then its sink if that has no outputs.
// In "chain", A0B0 loads only A, since B has outputs; B0S0 then loads B as the source and S as the
// sink.
INSTANTIATE_TEST_SUITE_P(
    Pipes, PipeLoadTest,
    testing::Values(LoadCase{"chain", {"A0B0", "B0S0"}, {"A", "B", "S"}},
                    LoadCase{"fan_out", {"A0S0", "A1T0"}, {"A", "S", "T"}},
                    // A leaves again after C's connection: loaded at its first turn only.
                    LoadCase{"non_consecutive_source", {"A0S0", "C0T0", "A1U0"}, {"A", "S", "C", "T", "U"}},
                    // A pure sink reached twice.
                    LoadCase{"shared_sink", {"A0S0", "B0S1"}, {"A", "S", "B"}},
                    // B has outputs and is never a source: the sink rule leaves it alone.
                    LoadCase{"sink_with_outputs", {"A0B0"}, {"A"}}),
    [](const testing::TestParamInfo<LoadCase> &info) { return std::string(info.param.name); });

// An empty pipe loads with success, while a null pipe is an error.
TEST_F(PipeTest, LoadStopsAtTheFirstFailure)
{
    EXPECT_EQ(ka_cipf_pipe_load(Pipe()), 0);
    EXPECT_EQ(ka_cipf_pipe_load(nullptr), -ka_err_argument);
    ka_cipf_stage *a = Stage('A', 0, 1);
    ka_cipf_stage *s = Stage('S', 1, 0);
    ASSERT_EQ(Connect(Pipe(), a, 0, s, 0), 0);
    // Loading S by itself first makes the pipe's own attempt the second one, which S refuses. The
    // journal is then cleared, so that it lists only what the pipe tried; the refused attempt is
    // recorded too.
    ASSERT_EQ(ka_cipf_stage_load(s), 0);
    Journal().clear();
    // S refuses its second load; A stays loaded.
    EXPECT_EQ(ka_cipf_pipe_load(Pipe()), -ka_err_data);
    EXPECT_EQ(Journal(), (std::vector<std::string>{"load A", "load S"}));
}

// Terminal indices run on through the stages in pipe order. A has input 0, so B's two inputs are 1
// and 2; A has outputs 0 and 1, so B's is 2. Uid('B') + 2 names B's second input. Each side has
// three terminals, which makes 3 the first index out of range.
TEST_F(PipeTest, TerminalQueries)
{
    ka_cipf_stage *a = Stage('A', 1, 2);
    ka_cipf_stage *b = Stage('B', 2, 1);
    ASSERT_EQ(Connect(Pipe(), a, 0, b, 0), 0);
    EXPECT_EQ(ka_cipf_pipe_get_input_terminal(Pipe(), 0), ka_cipf_stage_get_input_terminal(a, 0));
    EXPECT_EQ(ka_cipf_pipe_get_input_terminal(Pipe(), 2), ka_cipf_stage_get_input_terminal(b, 1));
    EXPECT_EQ(ka_cipf_pipe_get_output_terminal(Pipe(), 2), ka_cipf_stage_get_output_terminal(b, 0));
    EXPECT_EQ(ka_cipf_pipe_get_terminal_by_uid(Pipe(), Uid('B') + 2), ka_cipf_stage_get_input_terminal(b, 1));
    EXPECT_EQ(ka_cipf_pipe_get_stage_by_uid(Pipe(), Uid('B')), b);
    EXPECT_EQ(ka_cipf_pipe_get_stage_by_uid(Pipe(), Uid('Z')), nullptr);
    LogCapture log;
    EXPECT_EQ(ka_cipf_pipe_get_input_terminal(Pipe(), 3), nullptr);
    EXPECT_TRUE(log.Contains("No terminal with index 3"));
    EXPECT_EQ(ka_cipf_pipe_get_output_terminal(Pipe(), 3), nullptr);
}

// Adds two connected stages and two stored values: 5 on the pipe itself and 9 on B. Both are
// reached through the pipe.
class PipePropertyTest : public PipeTest
{
  protected:
    static constexpr uint32_t kPipeUid = 0x50505250;  // 'PPRP'
    static constexpr uint32_t kStageUid = 0x53505250; // 'SPRP'

    void SetUp() override
    {
        // Has to come first: it creates the pipe that the connection and the properties below
        // need.
        PipeTest::SetUp();
        m_a = Stage('A', 0, 1, false);
        m_b = Stage('B', 1, 0, false);
        ASSERT_EQ(Connect(Pipe(), m_a, 0, m_b, 0), 0);
        // The property is handed to the pipe as a plain pointer and is not destroyed here; the one
        // for B goes to its stage in the same way.
        ka_cipf_property *stored = ka_cipf_property_create_with_native_payload(KA_CIPF_PAYLOAD_UINT32);
        ASSERT_EQ(ka_cipf_property_set_uint32_value(stored, 5), 0);
        ASSERT_EQ(ka_cipf_pipe_add_property(Pipe(), kPipeUid, stored), 0);
        ka_cipf_property *staged = ka_cipf_property_create_with_native_payload(KA_CIPF_PAYLOAD_UINT32);
        ASSERT_EQ(ka_cipf_property_set_uint32_value(staged, 9), 0);
        ASSERT_EQ(ka_cipf_stage_add_property(m_b, kStageUid, staged), 0);
    }
    static uint32_t Value(const ka_cipf_property *property)
    {
        uint32_t value = 0;
        EXPECT_EQ(ka_cipf_property_get_uint32_value(property, &value), 0);
        return value;
    }
    // Associated with an object, as the pipe, a stage or a terminal files its own properties.
    static PropertyPtr WithObject(uint32_t type, void *object, uint32_t uid)
    {
        PropertyPtr property(ka_cipf_property_create_with_native_payload(KA_CIPF_PAYLOAD_UINT32));
        // The fields are written directly instead of through a setter, so a test can also build an
        // association that does not fit, such as type pipe with a stage as the object.
        property->uid = uid;
        property->association_type = type;
        property->association.object = object;
        return property;
    }
    // Names the property by numbers only, leaving the pipe to find the stage. The middle field,
    // the terminal uid, is 0.
    static PropertyPtr ByUids(uint32_t stage_uid, uint32_t property_uid)
    {
        PropertyPtr property(ka_cipf_property_create_with_native_payload(KA_CIPF_PAYLOAD_UINT32));
        EXPECT_EQ(ka_cipf_property_set_association(property.get(), {stage_uid, 0, property_uid}), 0);
        return property;
    }

    ka_cipf_stage *m_a = nullptr;
    ka_cipf_stage *m_b = nullptr;
};

// The stored value goes from 5 to 7, 6 and 8, once for each way of naming the property: by the
// association that came with the copy, by the pipe as object, and by uids.
TEST_F(PipePropertyTest, PipePropertiesByUidAndByAssociation)
{
    PropertyPtr copy(ka_cipf_property_create());
    ASSERT_EQ(ka_cipf_pipe_get_property_by_uid(Pipe(), kPipeUid, copy.get()), 0);
    EXPECT_EQ(Value(copy.get()), 5u);
    // The copy comes back associated, so ka_cipf_pipe_set_property can later route it without
    // being given a uid.
    EXPECT_NE(copy->association_type, KA_CIPF_ASSOCIATION_NONE);
    ASSERT_EQ(ka_cipf_property_set_uint32_value(copy.get(), 7), 0);
    ASSERT_EQ(ka_cipf_pipe_set_property(Pipe(), copy.get()), 0);
    EXPECT_EQ(Value(ka_cipf_pipe_get_property_ref(Pipe(), kPipeUid)), 7u);

    PropertyPtr direct = WithObject(KA_CIPF_ASSOCIATION_PIPE, Pipe(), kPipeUid);
    ASSERT_EQ(ka_cipf_property_set_uint32_value(direct.get(), 6), 0);
    ASSERT_EQ(ka_cipf_pipe_set_property(Pipe(), direct.get()), 0);
    EXPECT_EQ(Value(ka_cipf_pipe_get_property_ref(Pipe(), kPipeUid)), 6u);
    // The type says pipe, but the object is stage A. The object has to be this very pipe, even
    // though the uid exists there.
    PropertyPtr elsewhere = WithObject(KA_CIPF_ASSOCIATION_PIPE, m_a, kPipeUid);
    EXPECT_EQ(ka_cipf_pipe_get_property(Pipe(), elsewhere.get()), -ka_err_argument);

    // By uids with stage uid 0: the pipe's own property.
    PropertyPtr by_uids = ByUids(0, kPipeUid);
    ASSERT_EQ(ka_cipf_pipe_get_property(Pipe(), by_uids.get()), 0);
    EXPECT_EQ(Value(by_uids.get()), 6u);
    PropertyPtr writer = ByUids(0, kPipeUid);
    ASSERT_EQ(ka_cipf_property_set_uint32_value(writer.get(), 8), 0);
    ASSERT_EQ(ka_cipf_pipe_set_property(Pipe(), writer.get()), 0);
    EXPECT_EQ(Value(ka_cipf_pipe_get_property_ref(Pipe(), kPipeUid)), 8u);

    // A property already associated cannot join the pipe.
    EXPECT_EQ(ka_cipf_pipe_add_property(Pipe(), 0x1234, copy.get()), -ka_err_argument);
}

// The stage is found once by its uid and once by its pointer. The new value is read back from B
// itself, which shows that the write reached the stage's own property and not a copy.
TEST_F(PipePropertyTest, StagePropertiesAreRoutedToTheirStage)
{
    PropertyPtr by_uids = ByUids(Uid('B'), kStageUid);
    ASSERT_EQ(ka_cipf_pipe_get_property(Pipe(), by_uids.get()), 0);
    EXPECT_EQ(Value(by_uids.get()), 9u);

    PropertyPtr by_stage = WithObject(KA_CIPF_ASSOCIATION_STAGE, m_b, kStageUid);
    ASSERT_EQ(ka_cipf_property_set_uint32_value(by_stage.get(), 11), 0);
    ASSERT_EQ(ka_cipf_pipe_set_property(Pipe(), by_stage.get()), 0);
    EXPECT_EQ(Value(ka_cipf_stage_get_property_ref(m_b, kStageUid)), 11u);
}

TEST_F(PipePropertyTest, RefusedRoutes)
{
    LogCapture log;
    PropertyPtr unknown(ka_cipf_property_create());
    // An unknown uid gives a different status when read than when written.
    EXPECT_EQ(ka_cipf_pipe_get_property_by_uid(Pipe(), 0x1234, unknown.get()), -ka_err_unsupported);
    EXPECT_EQ(ka_cipf_pipe_set_property_by_uid(Pipe(), 0x1234, unknown.get()), -ka_err_argument);
    EXPECT_EQ(ka_cipf_pipe_get_property_ref(Pipe(), 0x1234), nullptr);

    PropertyPtr foreign_stage = ByUids(Uid('Z'), kStageUid);
    EXPECT_EQ(ka_cipf_pipe_get_property(Pipe(), foreign_stage.get()), -ka_err_argument);
    EXPECT_TRUE(log.Contains("property not from this pipe!"));

    // A stage of another pipe sitting at the same index as one of ours.
    StagePtr other(MakeTestStage(Uid('O'), 0, 0, false));
    ka_cipf_property *other_property = ka_cipf_property_create_with_native_payload(KA_CIPF_PAYLOAD_UINT32);
    ASSERT_EQ(ka_cipf_stage_add_property(other.get(), kStageUid, other_property), 0);
    // B sits at index 1 as well, so a check of the index alone would accept this stage; the pipe
    // has to compare the stage itself.
    other->index = 1;
    PropertyPtr of_other = WithObject(KA_CIPF_ASSOCIATION_STAGE, other.get(), kStageUid);
    EXPECT_EQ(ka_cipf_pipe_set_property(Pipe(), of_other.get()), -ka_err_argument);
    EXPECT_TRUE(log.Contains("Stage for property not in this pipeline"));

    // Has a payload but no association of any kind, so there is no route to choose.
    PropertyPtr loose(ka_cipf_property_create_with_native_payload(KA_CIPF_PAYLOAD_UINT32));
    EXPECT_EQ(ka_cipf_pipe_get_property(Pipe(), loose.get()), -ka_err_argument);
    EXPECT_TRUE(log.Contains("Property association not supported!"));
    EXPECT_EQ(ka_cipf_pipe_get_property(Pipe(), nullptr), -ka_err_argument);
    EXPECT_EQ(ka_cipf_pipe_set_property(nullptr, loose.get()), -ka_err_argument);
}

// Finding nothing is a success with a null result, so a caller has to look at the pointer and not
// only at the status.
TEST_F(PipeTest, UnidentifiedPropertiesAreHandedOutAsCopies)
{
    ka_cipf_stage *a = Stage('A', 0, 1, false);
    ka_cipf_stage *b = Stage('B', 1, 0, false);
    ASSERT_EQ(Connect(Pipe(), a, 0, b, 0), 0);
    ka_cipf_property *found = nullptr;
    ASSERT_EQ(ka_cipf_pipe_next_unidentified_property(Pipe(), &found), 0);
    EXPECT_EQ(found, nullptr);

    constexpr uint32_t kDescriptor = 0x44455343;
    ASSERT_EQ(terminal_base_add_unidentified_property(ka_cipf_stage_get_input_terminal(b, 0), kDescriptor), 0);
    ASSERT_EQ(ka_cipf_pipe_next_unidentified_property(Pipe(), &found), 0);
    // The copy belongs to the caller and is put under an owner before the checks, so that a failed
    // ASSERT does not leak it.
    PropertyPtr owned(found);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->payload_uid, KA_CIPF_PAYLOAD_UNIDENTIFIED);
    EXPECT_EQ(found->uid, kDescriptor);
    // The terminal keeps its own property; destroying the copy must not touch that one.
    EXPECT_NE(found, terminal_base_get_property_ref(ka_cipf_stage_get_input_terminal(b, 0), kDescriptor));
}

TEST_F(PipeTest, BuffersRouteToStagesOfThisPipeOnly)
{
    ka_cipf_stage *a = Stage('A', 0, 1, false);
    ka_cipf_stage *b = Stage('B', 1, 0, false);
    ASSERT_EQ(Connect(Pipe(), a, 0, b, 0), 0);

    // Every terminal already holds a buffer: nothing to ask for.
    BufferPtr held(ka_cipf_buffer_create());
    ka_cipf_stage_get_output_terminal(a, 0)->current_buffer = held.get();
    ka_cipf_stage_get_input_terminal(b, 0)->current_buffer = held.get();
    // A value that is neither null nor a real buffer, never dereferenced: it shows that the call
    // itself writes the null.
    ka_cipf_buffer *requirement = reinterpret_cast<ka_cipf_buffer *>(1);
    EXPECT_EQ(ka_cipf_pipe_next_buffer_requirement(Pipe(), &requirement), 0);
    EXPECT_EQ(requirement, nullptr);
    // The held buffer is destroyed at the end of the test, before the fixture's pipe, so the
    // terminals must not keep pointing to it.
    ka_cipf_stage_get_output_terminal(a, 0)->current_buffer = nullptr;
    ka_cipf_stage_get_input_terminal(b, 0)->current_buffer = nullptr;

    PipePtr other_pipe(ka_cipf_pipe_create());
    // Made without the fixture's Stage, because other_pipe takes them. TearDown would not find
    // them in its own pipe and would destroy them a second time.
    ka_cipf_stage *c = MakeTestStage(Uid('C'), 0, 1, false);
    ka_cipf_stage *d = MakeTestStage(Uid('D'), 1, 0, false);
    ASSERT_EQ(Connect(other_pipe.get(), c, 0, d, 0), 0);
    // Declared after other_pipe and so destroyed before it, while the terminal it refers to still
    // exists.
    BufferPtr foreign(ka_cipf_buffer_create());
    ASSERT_EQ(
        ka_cipf_buffer_add_reference(foreign.get(), KA_CIPF_REFERENCE_TERMINAL, ka_cipf_stage_get_input_terminal(d, 0)),
        0);
    LogCapture log;
    EXPECT_EQ(ka_cipf_pipe_register_buffer(Pipe(), foreign.get()), -ka_err_argument);
    EXPECT_TRUE(log.Contains("given buffer not associated with this pipeline"));
    EXPECT_EQ(ka_cipf_pipe_unregister_buffer(Pipe(), foreign.get()), -ka_err_argument);

    // This buffer names its stage by uid, and no stage of the pipe has that uid. Registering and
    // unregistering refuse it with the same status but log different messages.
    BufferPtr unknown_stage(ka_cipf_buffer_create());
    ASSERT_EQ(ka_cipf_buffer_set_association(unknown_stage.get(), {Uid('Z'), Uid('Z') + 1, 0}), 0);
    EXPECT_EQ(ka_cipf_pipe_register_buffer(Pipe(), unknown_stage.get()), -ka_err_argument);
    EXPECT_TRUE(log.Contains("Stage associated to buffer cannot be found!"));
    EXPECT_EQ(ka_cipf_pipe_unregister_buffer(Pipe(), unknown_stage.get()), -ka_err_argument);
    EXPECT_TRUE(log.Contains("given buffer not associated with any stage"));
    EXPECT_EQ(ka_cipf_pipe_register_buffer(nullptr, unknown_stage.get()), -ka_err_argument);
}

// Queries on a null pipe answer with 0 or null, calls that return a status give the argument
// error, and destroying null is accepted.
TEST_F(PipeTest, NullPipeQueries)
{
    EXPECT_EQ(ka_cipf_pipe_get_num_stages(nullptr), 0u);
    EXPECT_EQ(ka_cipf_pipe_enumerate_stages(nullptr, 0), nullptr);
    EXPECT_EQ(ka_cipf_pipe_get_terminal_by_uid(nullptr, 1), nullptr);
    EXPECT_EQ(ka_cipf_pipe_add_property(nullptr, 1, nullptr), -ka_err_argument);
    ka_cipf_buffer *buffer = nullptr;
    EXPECT_EQ(ka_cipf_pipe_next_buffer_requirement(nullptr, &buffer), -ka_err_argument);
    ka_cipf_pipe_destroy(nullptr);
}
} // namespace
