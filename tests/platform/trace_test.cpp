/*
 * Checks tracing from the registration of a provider, through a session that enables or disables
 * it, to the records that reach a sink. The fixture passes itself as context to the sink and the
 * provider callbacks, which store what they receive in its members for the tests to compare. Trace
 * settings outlast a single call, so the fixture resets them before and after each test. The last
 * test replaces the capturing sink with the default one, which writes to a file chosen through
 * environment variables.
 */
#include <platform/trace.h>

#include <platform/sysinfo.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include <string>
#include <vector>

namespace
{
// The manifest test looks for this value in its braced text form, so the two have to change
// together.
DEFINE_GUID(kProvider, 0x11111111, 0x2222, 0x3333, 0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55);
DEFINE_GUID(kControl, 0xAAAAAAAA, 0xBBBB, 0xCCCC, 0xDD, 0xDD, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE);

// Owns a copy of the text, so the tests can read it after the sink call has returned.
struct Record
{
    OrvexTraceKind kind;
    UCHAR level;
    ULONG fields;
    std::string text;
};

struct EnableCall
{
    ULONG isEnabled;
    UCHAR level;
    ULONGLONG any;
};

class Tracing : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The reset comes first because it also drops the sink and the level, which would undo the
        // two calls below.
        OrvexTraceReset();
        OrvexTraceSetSink(&Tracing::Capture, this);
        OrvexTraceSetLevel(TRACE_LEVEL_VERBOSE);
    }
    void TearDown() override
    {
        // Drops the sink that points at this fixture before the object is destroyed.
        OrvexTraceReset();
    }
    static void Capture(const ORVEX_TRACE_RECORD *r, void *self)
    {
        static_cast<Tracing *>(self)->m_records.push_back(Record{r->kind, r->level, r->fieldCount, r->text});
    }
    static VOID NTAPI OnEnable(LPCGUID, ULONG isEnabled, UCHAR level, ULONGLONG any, ULONGLONG,
                               PEVENT_FILTER_DESCRIPTOR, PVOID context)
    {
        static_cast<Tracing *>(context)->m_enables.push_back(EnableCall{isEnabled, level, any});
    }
    // On enable, the buffer yields the logger handle, and the level and flags are then read
    // through that handle. On disable the stored handle is cleared, so a test that still needs it
    // must copy it first.
    static ULONG WINAPI OnControl(WMIDPREQUESTCODE code, PVOID context, ULONG *, PVOID buffer)
    {
        auto *self = static_cast<Tracing *>(context);
        if (code == WMI_ENABLE_EVENTS)
        {
            self->m_logger = GetTraceLoggerHandle(buffer);
            self->m_level = GetTraceEnableLevel(self->m_logger);
            self->m_flags = GetTraceEnableFlags(self->m_logger);
            return ERROR_SUCCESS;
        }
        if (code == WMI_DISABLE_EVENTS)
        {
            self->m_logger = 0;
            self->m_disabled = true;
            return ERROR_SUCCESS;
        }
        return ERROR_INVALID_PARAMETER;
    }

    std::vector<Record> m_records;
    std::vector<EnableCall> m_enables;
    TRACEHANDLE m_logger = 0;
    UCHAR m_level = 0;
    ULONG m_flags = 0;
    bool m_disabled = false;
};

TEST_F(Tracing, ManifestProviderFollowsTheSession)
{
    REGHANDLE h = 0;
    ASSERT_EQ(EventRegister(&kProvider, &Tracing::OnEnable, this, &h), static_cast<ULONG>(ERROR_SUCCESS));
    EXPECT_NE(h, 0u);
    // Registering without a session does not call the enable callback.
    EXPECT_TRUE(m_enables.empty());

    EVENT_DESCRIPTOR info;
    // The arguments are id 2, version 0, channel 16, the level, task 0, opcode 0 and keyword 0x1.
    EventDescCreate(&info, 2, 0, 16, TRACE_LEVEL_INFORMATION, 0, 0, 0x1);
    const char text[] = "hello";
    EVENT_DATA_DESCRIPTOR data[2];
    // The size takes in the terminating zero. A descriptor holds the address of its data, not a
    // copy, so text and value must stay alive for the writes below.
    EventDataDescCreate(&data[0], text, sizeof(text));
    ULONG value = 42;
    EventDataDescCreate(&data[1], &value, sizeof(value));
    // A write that no session listens to still reports success and simply leaves no record.
    EXPECT_EQ(EventWrite(h, &info, 2, data), static_cast<ULONG>(ERROR_SUCCESS));
    EXPECT_TRUE(m_records.empty()); // no session yet
    EXPECT_FALSE(EventEnabled(h, &info));

    OrvexTraceEnableProvider(kProvider, TRACE_LEVEL_INFORMATION, 0x1);
    ASSERT_EQ(m_enables.size(), 1u);
    EXPECT_EQ(m_enables[0].isEnabled, static_cast<ULONG>(EVENT_CONTROL_CODE_ENABLE_PROVIDER));
    EXPECT_EQ(m_enables[0].level, TRACE_LEVEL_INFORMATION);
    EXPECT_EQ(m_enables[0].any, 0x1u);
    EXPECT_TRUE(EventEnabled(h, &info));
    // The level must not exceed the session's, and the keyword must share a bit with its mask.
    // Verbose is above information, and 0x2 & 0x1 is 0, so both are refused; keyword 0 passes
    // whatever the mask.
    EXPECT_FALSE(EventProviderEnabled(h, TRACE_LEVEL_VERBOSE, 0x1));
    EXPECT_FALSE(EventProviderEnabled(h, TRACE_LEVEL_ERROR, 0x2));
    EXPECT_TRUE(EventProviderEnabled(h, TRACE_LEVEL_ERROR, 0));

    EXPECT_EQ(EventWrite(h, &info, 2, data), static_cast<ULONG>(ERROR_SUCCESS));
    ASSERT_EQ(m_records.size(), 1u);
    EXPECT_EQ(m_records[0].kind, OrvexTraceEvent);
    EXPECT_EQ(m_records[0].fields, 2u);
    EXPECT_NE(m_records[0].text.find("{11111111-2222-3333-4444-555555555555} event 2"), std::string::npos);
    EXPECT_NE(m_records[0].text.find("\"hello\", 42"), std::string::npos) << m_records[0].text;

    // Provider traits passed as the first item are metadata, not a field.
    BYTE traits[] = {4, 0, 0, 0};
    ASSERT_EQ(EventSetInformation(h, EventProviderSetTraits, traits, sizeof(traits)),
              static_cast<ULONG>(ERROR_SUCCESS));
    EVENT_DATA_DESCRIPTOR withTraits[2];
    EventDataDescCreate(&withTraits[0], traits, sizeof(traits));
    // The type marks the item as metadata. Two items are passed to the write, and the record
    // counts one field.
    withTraits[0].u.s.Type = EVENT_DATA_DESCRIPTOR_TYPE_PROVIDER_METADATA;
    withTraits[1] = data[0];
    EventWriteTransfer(h, &info, nullptr, nullptr, 2, withTraits);
    ASSERT_EQ(m_records.size(), 2u);
    EXPECT_EQ(m_records[1].fields, 1u);

    OrvexTraceDisableProvider(kProvider);
    ASSERT_EQ(m_enables.size(), 2u);
    EXPECT_EQ(m_enables[1].isEnabled, static_cast<ULONG>(EVENT_CONTROL_CODE_DISABLE_PROVIDER));
    // The result is ignored here; the unchanged number of records shows that nothing was
    // delivered.
    EventWrite(h, &info, 2, data);
    EXPECT_EQ(m_records.size(), 2u);
    EXPECT_EQ(EventUnregister(h), static_cast<ULONG>(ERROR_SUCCESS));
    // The first call ends the handle, so a second unregister and a write both fail.
    EXPECT_EQ(EventUnregister(h), static_cast<ULONG>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(EventWrite(h, &info, 0, nullptr), static_cast<ULONG>(ERROR_INVALID_HANDLE));
}

TEST_F(Tracing, ProviderRegisteredAfterTheSessionIsEnabledAtOnce)
{
    // The setting is kept by GUID although no such provider is registered yet. EventRegister then
    // finds it and has called the callback by the time it returns.
    OrvexTraceEnableProvider(kProvider, 0, 0);
    REGHANDLE h = 0;
    ASSERT_EQ(EventRegister(&kProvider, &Tracing::OnEnable, this, &h), static_cast<ULONG>(ERROR_SUCCESS));
    ASSERT_EQ(m_enables.size(), 1u);
    EXPECT_EQ(m_enables[0].level, 0);
    // Level 0 and no keyword mask: the session takes everything.
    EXPECT_TRUE(EventProviderEnabled(h, TRACE_LEVEL_VERBOSE, 0x80));
    EventUnregister(h);
    EXPECT_EQ(EventRegister(nullptr, nullptr, nullptr, &h), static_cast<ULONG>(ERROR_INVALID_PARAMETER));
}

TEST_F(Tracing, ClassicProviderControlCallbackAndMessages)
{
    TRACE_GUID_REGISTRATION reg{&kControl, nullptr};
    TRACEHANDLE registration = 0;
    ASSERT_EQ(RegisterTraceGuidsW(&Tracing::OnControl, this, &kControl, 1, &reg, nullptr, nullptr, &registration),
              static_cast<ULONG>(ERROR_SUCCESS));
    // The control callback has not run yet, so there is no logger to write to.
    EXPECT_EQ(m_logger, 0u);

    OrvexTraceEnableProvider(kControl, TRACE_LEVEL_VERBOSE, 0x16);
    ASSERT_NE(m_logger, 0u);
    EXPECT_NE(m_logger, static_cast<TRACEHANDLE>(-1));
    EXPECT_EQ(m_level, TRACE_LEVEL_VERBOSE);
    EXPECT_EQ(m_flags, 0x16u);

    const char line[] = "psys line";
    // The data follows as pairs of address and size, closed by a null pointer; without that end
    // the call could not tell where the list stops.
    EXPECT_EQ(
        TraceMessage(m_logger, TRACE_MESSAGE_SEQUENCE | TRACE_MESSAGE_GUID, &kControl, 10, line, sizeof(line), nullptr),
        static_cast<ULONG>(ERROR_SUCCESS));
    ASSERT_EQ(m_records.size(), 1u);
    EXPECT_EQ(m_records[0].kind, OrvexTraceMessageKind);
    EXPECT_NE(m_records[0].text.find("message 10: \"psys line\""), std::string::npos) << m_records[0].text;

    // Copied because the disable callback clears m_logger. The old handle must then be refused for
    // messages and report level 0.
    TRACEHANDLE old = m_logger;
    OrvexTraceDisableProvider(kControl);
    EXPECT_TRUE(m_disabled);
    EXPECT_EQ(TraceMessage(old, 0, &kControl, 11, nullptr), static_cast<ULONG>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(GetTraceEnableLevel(old), 0);
    // A header that did not come from an enable request yields the invalid handle value, -1, not
    // 0.
    WNODE_HEADER bogus{};
    EXPECT_EQ(GetTraceLoggerHandle(&bogus), static_cast<TRACEHANDLE>(-1));
    EXPECT_EQ(UnregisterTraceGuids(registration), static_cast<ULONG>(ERROR_SUCCESS));
    // The error for a registration already ended is ERROR_INVALID_PARAMETER, where EventUnregister
    // gives ERROR_INVALID_HANDLE.
    EXPECT_EQ(UnregisterTraceGuids(registration), static_cast<ULONG>(ERROR_INVALID_PARAMETER));
}

TEST_F(Tracing, SinkLevelFilter)
{
    // Lower numbers are more severe, and a record passes if its level is not above the limit. With
    // the limit at 2, levels 0, 1 and 2 pass, while 3 and 5 are dropped.
    OrvexTraceSetLevel(TRACE_LEVEL_ERROR);
    const struct
    {
        UCHAR level;
        bool passes;
    } cases[] = {{TRACE_LEVEL_CRITICAL, true},
                 {TRACE_LEVEL_ERROR, true},
                 {TRACE_LEVEL_WARNING, false},
                 {TRACE_LEVEL_VERBOSE, false},
                 {TRACE_LEVEL_NONE, true}};
    for (const auto &c : cases)
    {
        m_records.clear();
        OrvexTraceWriteText(&kProvider, c.level, "text");
        EXPECT_EQ(m_records.size(), c.passes ? 1u : 0u) << static_cast<int>(c.level);
    }
    EXPECT_EQ(OrvexTraceGetLevel(), TRACE_LEVEL_ERROR);
    m_records.clear();
    OrvexTraceSetLevel(TRACE_LEVEL_VERBOSE);
    // Debug output reaches the same sink as a plain text record, with its text unchanged.
    OutputDebugStringA("debug");
    ASSERT_EQ(m_records.size(), 1u);
    EXPECT_EQ(m_records[0].text, "debug");
    EXPECT_EQ(m_records[0].kind, OrvexTraceText);
}
TEST_F(Tracing, DefaultSinkWritesToTheTraceFileAtTheEnvironmentsLevel)
{
    // A writable array, because mkstemp puts the chosen name in place of the X characters. It also
    // creates the file, and the descriptor is closed because the sink is given the name instead.
    char path[] = "/tmp/orvex-trace-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    SetEnvironmentVariableA("ORVEX_TRACE_FILE", path);
    SetEnvironmentVariableA("ORVEX_TRACE_LEVEL", "3");
    // The variables have to be set before this reset, which drops the capturing sink and brings in
    // the level from the environment: "3" becomes the warning level.
    OrvexTraceReset();
    EXPECT_EQ(OrvexTraceGetLevel(), TRACE_LEVEL_WARNING);
    OrvexTraceWriteText(nullptr, TRACE_LEVEL_WARNING, "kept line");
    OrvexTraceWriteText(nullptr, TRACE_LEVEL_INFORMATION, "dropped line");
    // Cleared before the second reset, so that later tests don't inherit the file or the level.
    // The last check shows the level back at its default, error.
    SetEnvironmentVariableA("ORVEX_TRACE_FILE", nullptr);
    SetEnvironmentVariableA("ORVEX_TRACE_LEVEL", nullptr);
    OrvexTraceReset();
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    // The sink adds the prefix with the level and the newline. The information line has level 4,
    // above the limit of 3, and is absent.
    EXPECT_EQ(text.str(), "[trace L3] kept line\n");
    remove(path);
    EXPECT_EQ(OrvexTraceGetLevel(), TRACE_LEVEL_ERROR);
}
} // namespace
