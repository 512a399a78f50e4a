/*
 * Runs format negotiation between two joined terminals, A and B, and checks who is asked, in which
 * state, and what both sides hold afterwards. SetFormat notes its terminal's state in g_trace and
 * then answers as g_sides tells it, so a test steers the backends through one and reads the order
 * of calls from the other. In a connected pair the terminal the client sets is asked in state 1
 * and its peer in state 2; agreement leaves 4 on both, a refusal 0. An unconnected terminal
 * settles alone, so Connect has to come before the set.
 */
#include <map>
#include <string>
#include <vector>

#include "cipf/terminal_base.h"
#include "cipf_test_support.h"
#include "cipr/ka_err.h"

namespace
{
enum class Backend
{
    accept,
    reject,
    nested_own,  // the backend sets its own terminal's format again
    nested_peer, // the backend sets its peer's format
};

struct Side
{
    std::string name;
    Backend backend = Backend::accept;
};

std::map<ka_cipf_terminal *, Side> g_sides;
std::vector<std::string> g_trace;
// Keeps the inner call's own status. The outer set reports a failing backend as -ka_err_argument,
// so the inner -ka_err_data would not be visible to the client.
int32_t g_nested_status = 0;

// Records before it answers, so a refusing backend leaves an entry too, for example "B:2". The
// terminal must have a format record, since its state is read directly.
int32_t SetFormat(ka_cipf_terminal *terminal, const ka_cipf_frame_format *format)
{
    // A nested set may enter this function again; a std::map reference stays valid even if entries
    // are inserted meanwhile. An unlisted terminal gets an unnamed, accepting entry.
    const Side &side = g_sides[terminal];
    g_trace.push_back(side.name + ":" + std::to_string(terminal_base_get_format(terminal)->state));
    switch (side.backend)
    {
    case Backend::accept:
        return 0;
    case Backend::reject:
        return -ka_err_argument;
    case Backend::nested_own:
        g_nested_status = ka_cipf_terminal_set_format(terminal, format);
        return g_nested_status;
    case Backend::nested_peer:
        // The peer is still propagating its own format at this point. The expected trace stays
        // "A:1", "B:2", so the refusal comes without asking A's backend again.
        g_nested_status = ka_cipf_terminal_set_format(ka_cipf_terminal_get_remote(terminal), format);
        return g_nested_status;
    }
    return 0;
}

// A frame producer A and a frame consumer B on two stages, joined by hand.
class FormatFixture : public testing::Test
{
  protected:
    // Table tests also call this by hand for each row, so it has to restore the whole starting
    // state, globals included.
    void SetUp() override
    {
        // Entries are keyed by address. A new terminal may get the address of a destroyed one and
        // would then inherit its backend.
        g_sides.clear();
        g_trace.clear();
        g_nested_status = 0;
        producer_stage.reset(ka_cipf_stage_create());
        consumer_stage.reset(ka_cipf_stage_create());
        a = terminal_base_create(producer_stage.get(), FourCC("OUTA"), KA_CIPF_TERMINAL_TYPE_FRAME_OUT);
        b = terminal_base_create(consumer_stage.get(), FourCC("INPB"), KA_CIPF_TERMINAL_TYPE_FRAME_IN);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        terminal_base_set_format_operations(a, SetFormat, nullptr);
        terminal_base_set_format_operations(b, SetFormat, nullptr);
        g_sides[a].name = "A";
        g_sides[b].name = "B";
    }
    // The connection has to go while its stages still exist: SetUp replaces the stages but does
    // not touch the connection.
    void TearDown() override
    {
        connection.reset();
    }
    void Connect(uint32_t host_flag)
    {
        connection.reset(ka_cipf_connection_create_init(a, b, 0, host_flag));
    }
    uint32_t State(ka_cipf_terminal *terminal)
    {
        return terminal_base_get_format(terminal)->state;
    }

    StagePtr producer_stage, consumer_stage;
    // Members are destroyed in reverse order, so declaring this after the stages makes it go
    // before them.
    ConnectionPtr connection;
    ka_cipf_terminal *a = nullptr;
    ka_cipf_terminal *b = nullptr;
    const ka_cipf_frame_format full_hd{1920, 1080, FourCC("NV12"), 1920, 12};
    const ka_cipf_frame_format vga{640, 480, FourCC("NV12"), 640, 12};
};
} // namespace

// Makes one client set per row. In "validating side refuses", A accepts in state 1, B refuses in
// state 2, and A's earlier consent is undone: both end at 0 and the client gets -ka_err_argument.
TEST_F(FormatFixture, TransitionTable)
{
    struct Case
    {
        const char *name;
        bool connected;
        bool client_sets_b; // else the client sets A
        Backend a_backend, b_backend;
        int32_t status;
        uint32_t a_state, b_state;
        std::vector<std::string> trace; // terminal:state as each backend saw its own terminal
        const char *message;
    } cases[] = {
        {"unconnected accepts", false, false, Backend::accept, Backend::accept, 0, 4, 0, {"A:0"}, nullptr},
        {"unconnected rejects",
         false,
         false,
         Backend::reject,
         Backend::accept,
         -ka_err_argument,
         0,
         0,
         {"A:0"},
         "format rejected!"},
        {"producer hosts, both accept",
         true,
         false,
         Backend::accept,
         Backend::accept,
         0,
         4,
         4,
         {"A:1", "B:2"},
         nullptr},
        {"consumer hosts, both accept", true, true, Backend::accept, Backend::accept, 0, 4, 4, {"B:1", "A:2"}, nullptr},
        {"host side refuses",
         true,
         false,
         Backend::reject,
         Backend::accept,
         -ka_err_argument,
         0,
         0,
         {"A:1"},
         "format rejected!"},
        {"validating side refuses",
         true,
         false,
         Backend::accept,
         Backend::reject,
         -ka_err_argument,
         0,
         0,
         {"A:1", "B:2"},
         "format rejected!"},
        {"validating side refuses, consumer hosts",
         true,
         true,
         Backend::reject,
         Backend::accept,
         -ka_err_argument,
         0,
         0,
         {"B:1", "A:2"},
         "format rejected!"},
        {"nested set on the validating terminal",
         true,
         false,
         Backend::accept,
         Backend::nested_own,
         -ka_err_argument,
         0,
         0,
         {"A:1", "B:2"},
         "recursive set format rejected!"},
        {"nested set on the propagating peer",
         true,
         false,
         Backend::accept,
         Backend::nested_peer,
         -ka_err_argument,
         0,
         0,
         {"A:1", "B:2"},
         "recursive set format rejected!"},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        SetUp();
        if (c.connected)
            Connect(KA_CIPF_CONNECTION_SINK_HOSTS);
        g_sides[a].backend = c.a_backend;
        g_sides[b].backend = c.b_backend;
        LogCapture log;
        EXPECT_EQ(ka_cipf_terminal_set_format(c.client_sets_b ? b : a, &full_hd), c.status);
        EXPECT_EQ(State(a), c.a_state);
        EXPECT_EQ(State(b), c.b_state);
        EXPECT_EQ(g_trace, c.trace);
        if (c.message != nullptr)
        {
            EXPECT_TRUE(log.Contains(c.message));
        }
        if (c.b_backend == Backend::nested_own || c.b_backend == Backend::nested_peer)
        {
            EXPECT_EQ(g_nested_status, -ka_err_data);
        }
        if (c.status == 0)
        {
            EXPECT_EQ(terminal_base_get_format(a)->format.width, 1920u);
            if (c.connected)
            {
                EXPECT_EQ(terminal_base_get_format(b)->format.width, 1920u);
            }
        }
        TearDown();
    }
}

// A hosting backend may settle on a corrected format by setting it itself: that format is the one both sides
// agree on, not the one the client first asked for.
int32_t AlignLines(ka_cipf_terminal *terminal, const ka_cipf_frame_format *format)
{
    // This ends the correction: an aligned format is a multiple of 64 and is accepted without
    // another nested set.
    if (format->bytes_per_line % 64 == 0)
        return 0;
    ka_cipf_frame_format aligned = *format;
    // Rounds up to a multiple of 64: 1000 + 63 is 1063, 1063 / 64 gives 16, and 16 * 64 is 1024.
    aligned.bytes_per_line = (format->bytes_per_line + 63) / 64 * 64;
    return ka_cipf_terminal_set_format(terminal, &aligned);
}

TEST_F(FormatFixture, AHostingBackendCanSettleOnItsOwnCorrection)
{
    Connect(KA_CIPF_CONNECTION_SINK_HOSTS);
    // Takes the place of SetFormat on A, so A writes nothing to the trace and only B's calls
    // appear.
    terminal_base_set_format_operations(a, AlignLines, nullptr);
    const ka_cipf_frame_format odd{1000, 8, FourCC("NV12"), 1000, 12};
    ASSERT_EQ(ka_cipf_terminal_set_format(a, &odd), 0);
    EXPECT_EQ(State(a), 4u);
    EXPECT_EQ(State(b), 4u);
    EXPECT_EQ(terminal_base_get_format(a)->format.bytes_per_line, 1024u);
    EXPECT_EQ(terminal_base_get_format(b)->format.bytes_per_line, 1024u);
    // A single entry means B was asked once, and not again when the outer set continued after the
    // nested one.
    EXPECT_EQ(g_trace, (std::vector<std::string>{"B:2"}));
}

// A hosting backend whose own corrected format was refused by the peer, and which reports success anyway.
int32_t AlignLinesIgnoringTheOutcome(ka_cipf_terminal *terminal, const ka_cipf_frame_format *format)
{
    AlignLines(terminal, format);
    return 0;
}

TEST_F(FormatFixture, AHostingBackendWhoseCorrectionFailedIsNotAskedAgainAndAgain)
{
    Connect(KA_CIPF_CONNECTION_SINK_HOSTS);
    terminal_base_set_format_operations(a, AlignLinesIgnoringTheOutcome, nullptr);
    g_sides[b].backend = Backend::reject;
    const ka_cipf_frame_format odd{1000, 8, FourCC("NV12"), 1000, 12};
    LogCapture log;
    // A's backend returned 0, yet the set fails: its success does not hide that the peer refused
    // the nested set. B is asked only once.
    EXPECT_EQ(ka_cipf_terminal_set_format(a, &odd), -ka_err_argument);
    EXPECT_EQ(State(a), 0u);
    EXPECT_EQ(State(b), 0u);
    EXPECT_EQ(g_trace, (std::vector<std::string>{"B:2"}));
}

// Both terminals are in state 4 when the second set begins, yet the backends see 1 and 2 just as
// on a first negotiation. The side that starts may change too.
TEST_F(FormatFixture, RenegotiationFromSetStartsAgain)
{
    Connect(KA_CIPF_CONNECTION_SINK_HOSTS);
    ASSERT_EQ(ka_cipf_terminal_set_format(a, &full_hd), 0);
    g_trace.clear();
    ASSERT_EQ(ka_cipf_terminal_set_format(b, &vga), 0);
    EXPECT_EQ(g_trace, (std::vector<std::string>{"B:1", "A:2"}));
    EXPECT_EQ(terminal_base_get_format(a)->format.width, 640u);
    EXPECT_EQ(terminal_base_get_format(b)->format.width, 640u);

    // After a refusal the next attempt starts from unset.
    g_sides[a].backend = Backend::reject;
    EXPECT_EQ(ka_cipf_terminal_set_format(b, &full_hd), -ka_err_argument);
    // The earlier vga agreement is not kept as a fallback: a refused renegotiation takes both
    // terminals from 4 down to 0.
    EXPECT_EQ(State(a), 0u);
    EXPECT_EQ(State(b), 0u);
    g_sides[a].backend = Backend::accept;
    g_trace.clear();
    EXPECT_EQ(ka_cipf_terminal_set_format(b, &full_hd), 0);
    EXPECT_EQ(g_trace, (std::vector<std::string>{"B:1", "A:2"}));
}

TEST_F(FormatFixture, TheHostHoldsTheFormatBothSidesRead)
{
    struct Case
    {
        uint32_t host_flag;
        bool producer_hosts;
    } cases[] = {{KA_CIPF_CONNECTION_SINK_HOSTS, false}, {KA_CIPF_CONNECTION_SOURCE_HOSTS, true}};
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.host_flag);
        SetUp();
        Connect(c.host_flag);
        ASSERT_EQ(ka_cipf_terminal_set_format(a, &vga), 0);
        ka_cipf_terminal *host = c.producer_hosts ? a : b;
        ka_cipf_terminal *reader = c.producer_hosts ? b : a;
        // Only the host's record changes afterwards: the reader must see it, not its own copy.
        terminal_base_get_format(host)->format.width = 320;
        // Equal pointers: the reader is given the host's record itself, so later changes to it
        // show through a reference taken earlier.
        EXPECT_EQ(ka_cipf_terminal_get_format_ref(reader), terminal_base_get_format(host));
        ka_cipf_frame_format read{};
        // The copying getter goes to the host as well: 320 is read, although 640 was negotiated.
        EXPECT_EQ(ka_cipf_terminal_get_format(reader, &read), 0);
        EXPECT_EQ(read.width, 320u);
        TearDown();
    }
}

TEST_F(FormatFixture, TerminalsWithoutAFormat)
{
    // It shares a stage with A; the parameter type is what leaves it without a format record.
    ka_cipf_terminal *parameters =
        terminal_base_create(producer_stage.get(), FourCC("PAR0"), KA_CIPF_TERMINAL_TYPE_PARAM_OUT);
    ASSERT_NE(parameters, nullptr);
    EXPECT_EQ(terminal_base_get_format(parameters), nullptr);
    EXPECT_EQ(terminal_base_get_property_ref(parameters, KA_CIPF_PROPERTY_TUNNELING), nullptr);
    EXPECT_EQ(ka_cipf_terminal_set_format(parameters, &vga), -ka_err_not_found);
    ka_cipf_frame_format read{};
    EXPECT_EQ(ka_cipf_terminal_get_format(parameters, &read), -ka_err_not_found);

    // Not made by terminal_base_create, so it gets the same answer as a null terminal. No stage
    // was given to it, and the test destroys it itself.
    ka_cipf_terminal *loose = ka_cipf_terminal_create();
    EXPECT_EQ(ka_cipf_terminal_set_format(loose, &vga), -ka_err_not_found);
    EXPECT_EQ(ka_cipf_terminal_set_format(nullptr, &vga), -ka_err_not_found);
    ka_cipf_terminal_destroy(loose);

    // A state outside the table is refused and reset.
    terminal_base_get_format(a)->state = static_cast<ka_cipf_format_state>(5);
    LogCapture log;
    EXPECT_EQ(ka_cipf_terminal_set_format(a, &vga), -ka_err_not_found);
    EXPECT_TRUE(log.Contains("no entry for state 5"));
    // Back at 0, the next set can start from unset; a state left at 5 would be refused again.
    EXPECT_EQ(State(a), 0u);
}

TEST_F(FormatFixture, TerminalIdentity)
{
    // Index 0 belongs to a real terminal, as A shows below, so null needs a value that stands
    // apart.
    EXPECT_EQ(ka_cipf_terminal_get_index(nullptr), 0xFFFFFFFFu);
    EXPECT_EQ(ka_cipf_terminal_get_uid(nullptr), 0u);
    EXPECT_EQ(ka_cipf_terminal_is_enabled(nullptr), 0);
    EXPECT_EQ(terminal_base_get_type(nullptr), KA_CIPF_TERMINAL_TYPE_NOT_CONNECTABLE);
    EXPECT_EQ(ka_cipf_terminal_get_uid(a), FourCC("OUTA"));
    EXPECT_EQ(ka_cipf_terminal_get_index(a), 0u);
    EXPECT_EQ(ka_cipf_terminal_is_enabled(a), 1);
    EXPECT_EQ(ka_cipf_terminal_get_stage(a), producer_stage.get());
    EXPECT_EQ(ka_cipf_terminal_get_remote(a), nullptr);
    Connect(KA_CIPF_CONNECTION_SINK_HOSTS);
    EXPECT_EQ(ka_cipf_terminal_get_remote(a), b);
    EXPECT_EQ(ka_cipf_terminal_get_remote(b), a);
    // Yields the remote only if that remote is the host. With SINK_HOSTS that is B, so A gets B,
    // while B gets null although it does have a remote.
    EXPECT_EQ(terminal_base_get_remote_if_host(a), b);
    EXPECT_EQ(terminal_base_get_remote_if_host(b), nullptr);
    EXPECT_EQ(ka_cipf_stage_get_downstream_connections_count(producer_stage.get()), 1u);
    EXPECT_EQ(ka_cipf_stage_get_upstream_connections_count(consumer_stage.get()), 1u);
    EXPECT_EQ(ka_cipf_stage_get_upstream_connections_count(producer_stage.get()), 0u);
    uint32_t type = 0;
    EXPECT_EQ(ka_cipf_terminal_get_type(b, &type), 0);
    EXPECT_EQ(type, KA_CIPF_TERMINAL_TYPE_FRAME_IN);
    // A destroyed connection is forgotten by both terminals.
    connection.reset();
    EXPECT_EQ(ka_cipf_terminal_get_remote(a), nullptr);
    EXPECT_EQ(terminal_base_get_connection(b), nullptr);
}
