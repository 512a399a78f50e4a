/*
 * Checks which trace output leaves the module, and in what form, for given registry switches,
 * session levels and keyword masks. One sink catches plain text, software trace messages and
 * manifest events alike, and the fixture keeps copies that the tests sort by kind. A typical test
 * sets switches, restarts the provider, enables it, writes, and then reads the copies; the enable
 * comes after the restart because the enable bits are 0 then. Switch globals, registrations and
 * the sink are process-wide, so the fixture resets them on both sides of a test.
 */
#include "common/EtwProvider.h"
#include "common/RegistrySettings.h"
#include "common/Tracing.h"

#include "cipr/ka_log.h"

#include <platform/registry.h>
#include <platform/trace.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
constexpr WCHAR kSwitchKey[] = L"SYSTEM\\ControlSet001\\Services\\camera\\Parameters";
// With every keyword bit set no event class is held back by the any-mask; clearing a single bit
// then closes just the class that carries it.
constexpr ULONGLONG kAllKeywords = ~0ull;

// An owning copy of a sink record, so that the tests can read it after the callback has returned.
// The id, version and decoded event stay zero or empty for records without an event descriptor.
struct Captured
{
    OrvexTraceKind kind;
    GUID provider;
    USHORT eventId;
    UCHAR eventVersion;
    UCHAR level;
    USHORT messageNumber; // a software trace message's number: the transform's trace level
    ULONG fieldCount;
    std::string text;  // the sink's line
    std::string event; // the event decoded through the manifest tables
};

class TracingTest : public ::testing::Test
{
  protected:
    // Both providers are shut down before the trace and registry state is reset, so a test starts
    // with nothing registered, whatever ran before it. The sink level is set to verbose so that
    // plain text is not filtered unless a test lowers it.
    void SetUp() override
    {
        EtwShutdown();
        SoftwareTraceUnregister();
        OrvexTraceReset();
        OrvexRegSetAutoLoad(false);
        OrvexRegReset();
        OrvexTraceSetLevel(TRACE_LEVEL_VERBOSE);
        // The lambda captures nothing, so that it can be passed as a plain function pointer; the
        // fixture travels through the context argument instead. The sink must therefore not be
        // called once the fixture is gone.
        OrvexTraceSetSink(
            [](const ORVEX_TRACE_RECORD *record, void *context) {
                Captured c = {};
                c.kind = record->kind;
                c.provider = record->provider;
                c.level = record->level;
                c.messageNumber = record->messageNumber;
                c.fieldCount = record->fieldCount;
                c.text = record->text;
                // Decoding happens inside the callback because the record carries the fields only
                // by pointer.
                if (record->descriptor != nullptr)
                {
                    c.eventId = record->descriptor->Id;
                    c.eventVersion = record->descriptor->Version;
                    c.event = EtwFormatEvent(*record->descriptor, record->fieldCount, record->fields);
                }
                static_cast<TracingTest *>(context)->m_records.push_back(c);
            },
            this);
    }
    // Some tests assign the two switch globals directly, so these are cleared here along with the
    // registry and do not leak into the next test.
    void TearDown() override
    {
        EtwShutdown();
        SoftwareTraceUnregister();
        OrvexTraceReset();
        OrvexRegReset();
        g_EnableETW = 0;
        g_EnableExtraETWTraceLog = 0;
    }

    // Changes only the registry; the globals follow at the next EtwStartup, so a Restart has to
    // come after it. A failed ASSERT leaves this helper but not the calling test.
    void SetSwitch(LPCWSTR name, DWORD value)
    {
        RegistrySettings::CreateMachineKey(kSwitchKey);
        ASSERT_EQ(RegistrySettings::WriteMachineDword(kSwitchKey, name, value), ERROR_SUCCESS);
    }

    // Restarts the provider as a module load does.
    void Restart()
    {
        EtwShutdown();
        EtwStartup();
        // Cleared last, so that nothing written during the shutdown or the start counts as output
        // of the test.
        m_records.clear();
    }

    // An event class needs at least one bit of matchAny and all bits of matchAll. The default of 0
    // for matchAll demands nothing further.
    void EnableProvider(UCHAR level, ULONGLONG matchAny, ULONGLONG matchAll = 0)
    {
        OrvexTraceEnableProvider(ORVEX_DMFT_PROVIDER_GUID, level, matchAny, matchAll);
    }

    // Copies the manifest events in the order in which they were written and leaves m_records
    // untouched.
    std::vector<Captured> Events() const
    {
        std::vector<Captured> events;
        for (const Captured &c : m_records)
        {
            if (c.kind == OrvexTraceEvent)
            {
                events.push_back(c);
            }
        }
        return events;
    }

    // Takes every record that is not a manifest event, so software trace messages are included
    // along with plain text.
    std::vector<std::string> TextLines() const
    {
        std::vector<std::string> lines;
        for (const Captured &c : m_records)
        {
            if (c.kind != OrvexTraceEvent)
            {
                lines.push_back(c.text);
            }
        }
        return lines;
    }

    bool HasLine(const std::string &text) const
    {
        for (const std::string &line : TextLines())
        {
            if (line.find(text) != std::string::npos)
            {
                return true;
            }
        }
        return false;
    }

    std::vector<Captured> m_records;
};
} // namespace

// An absent EnableETW and one stored as 0 both load as 9, so a stored 0 does not switch tracing
// off. Nonzero words load unchanged, and EnableExtraETWTraceLog falls back to 0. The provider is
// registered in all four cases.
TEST_F(TracingTest, SwitchesReadAtLoad)
{
    struct Case
    {
        const char *label;
        bool setEtw;
        DWORD etw;
        bool setExtra;
        DWORD extra;
        DWORD expectedEtw;
        DWORD expectedExtra;
    } cases[] = {
        {"both absent", false, 0, false, 0, 9, 0},
        {"switch word 0", true, 0, true, 0, 9, 0},
        {"PnP and probes", true, 0x80000001, true, 1, 0x80000001, 1},
        {"3A bits", true, 0x04000006, true, 3, 0x04000006, 3},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.label);
        // Emptying the registry for each case keeps a value of the previous case from standing in
        // for an absent one.
        OrvexRegReset();
        if (c.setEtw)
        {
            SetSwitch(L"EnableETW", c.etw);
        }
        if (c.setExtra)
        {
            SetSwitch(L"EnableExtraETWTraceLog", c.extra);
        }
        Restart();
        EXPECT_EQ(g_EnableETW, c.expectedEtw);
        EXPECT_EQ(g_EnableExtraETWTraceLog, c.expectedExtra);
        EXPECT_TRUE(EtwIsRegistered());
    }
    EtwShutdown();
    EXPECT_FALSE(EtwIsRegistered());
}

// Tests the mask computation alone, without a provider, so it needs no fixture.
TEST(EtwGate, EnableBitsFollowLevelAndKeywords)
{
    const ULONGLONG analytic = ETW_KEYWORD_DEVICEMFT | ETW_KEYWORD_CHANNEL_ANALYTIC;
    const ULONGLONG debug = ETW_KEYWORD_DEVICEMFT | ETW_KEYWORD_CHANNEL_DEBUG;
    struct Case
    {
        UCHAR level;
        ULONGLONG any;
        ULONGLONG all;
        // Bit 0 is the verbose event and bits 1 to 4 are the other DeviceMFT levels, with critical
        // at bit 4: INFORMATION turns 0x1F into 0x1E and CRITICAL leaves 0x10. PROBE gives 0x20
        // even at CRITICAL, so the level does not hold that class back. As a match-all mask, the
        // debug channel keeps only bit 0 and the analytic channel bits 1 to 4. PROBE and O3A
        // together give 0, since no class carries both, and so does an empty any-mask.
        ULONG bits;
    } cases[] = {
        {0, kAllKeywords, 0, 0xFF},
        {TRACE_LEVEL_VERBOSE, ETW_KEYWORD_DEVICEMFT, 0, 0x1F},
        {TRACE_LEVEL_INFORMATION, ETW_KEYWORD_DEVICEMFT, 0, 0x1E},
        {TRACE_LEVEL_CRITICAL, ETW_KEYWORD_DEVICEMFT, 0, 0x10},
        {TRACE_LEVEL_CRITICAL, ETW_KEYWORD_PROBE, 0, 0x20},
        {TRACE_LEVEL_VERBOSE, ETW_KEYWORD_O3A | ETW_KEYWORD_EVENT, 0, 0xC0},
        {TRACE_LEVEL_VERBOSE, ETW_KEYWORD_CHANNEL_DEBUG, 0, 0x01},
        {TRACE_LEVEL_VERBOSE, kAllKeywords, debug, 0x01},
        {TRACE_LEVEL_VERBOSE, kAllKeywords, analytic, 0x1E},
        {TRACE_LEVEL_VERBOSE, kAllKeywords, ETW_KEYWORD_PROBE | ETW_KEYWORD_O3A, 0},
        {TRACE_LEVEL_VERBOSE, 0, 0, 0},
        {TRACE_LEVEL_VERBOSE, ETW_KEYWORD_MFT0 | ETW_KEYWORD_VXK, 0, 0},
    };
    for (const Case &c : cases)
    {
        // The cast makes the level print as a number, as a UCHAR would go out as a character.
        EXPECT_EQ(EtwComputeEnableBits(c.level, c.any, c.all), c.bits)
            << "level " << int(c.level) << " any 0x" << std::hex << c.any << " all 0x" << c.all;
    }
}

// A second enable replaces the first instead of adding to it: the bits go from 0x1E to 0x20 and
// not to 0x3E.
TEST_F(TracingTest, EnableCallbackRecomputesAndDisableClears)
{
    Restart();
    EXPECT_EQ(EtwGetEnableBits(), 0u);
    EnableProvider(TRACE_LEVEL_INFORMATION, ETW_KEYWORD_DEVICEMFT);
    EXPECT_EQ(EtwGetEnableBits(), 0x1Eu);
    EnableProvider(TRACE_LEVEL_VERBOSE, ETW_KEYWORD_PROBE);
    EXPECT_EQ(EtwGetEnableBits(), 0x20u);
    OrvexTraceDisableProvider(ORVEX_DMFT_PROVIDER_GUID);
    EXPECT_EQ(EtwGetEnableBits(), 0u);
}

// The level must equal one of the five constants. For 3, 0 and 32 no event is written although all
// classes are enabled, but the text line still goes out.
TEST_F(TracingTest, EtwPrintfSelectsTheEventByLevel)
{
    Restart();
    EnableProvider(0, kAllKeywords);
    struct Case
    {
        DWORD level;
        USHORT eventId; // 0: no event
        // The prefix belongs to the event's own message and is not uniform: the information event
        // has no blank after its colon.
        const char *event;
    } cases[] = {
        {ETW_PRINTF_VERBOSE, 1, "DMFT:VERBOSE: hello 7"},
        {ETW_PRINTF_INFO, 2, "DMFT:INFO:hello 7"},
        {ETW_PRINTF_WARNING, 3, "DMFT:WARNING: hello 7"},
        {ETW_PRINTF_ERROR, 4, "DMFT:ERROR: hello 7"},
        {ETW_PRINTF_CRITICAL, 5, "DMFT:CRITICAL: hello 7"},
        {3, 0, nullptr},
        {0, 0, nullptr},
        {32, 0, nullptr},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE("level " + std::to_string(c.level));
        m_records.clear();
        EtwPrintf(c.level, "hello %d", 7);
        ASSERT_EQ(TextLines().size(), 1u);
        EXPECT_NE(TextLines()[0].find("hello 7"), std::string::npos);
        std::vector<Captured> events = Events();
        if (c.eventId == 0)
        {
            EXPECT_TRUE(events.empty());
            continue;
        }
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].eventId, c.eventId);
        // The text is formatted before the event is written, so the event has one string field and
        // not a format with its arguments.
        EXPECT_EQ(events[0].fieldCount, 1u);
        EXPECT_EQ(events[0].event, c.event);
        EXPECT_TRUE(IsEqualGUID(events[0].provider, ORVEX_DMFT_PROVIDER_GUID));
    }
}

// Three calls give three text lines but a single event. The first call comes before any enable;
// for the second, the match-all mask admits only the debug channel, where the verbose event lives,
// so the information event is held back.
TEST_F(TracingTest, EtwPrintfWritesOnlyTheTextWhileItsClassIsOff)
{
    Restart();
    EtwPrintf(ETW_PRINTF_INFO, "not enabled");
    EnableProvider(TRACE_LEVEL_VERBOSE, ETW_KEYWORD_DEVICEMFT, ETW_KEYWORD_CHANNEL_DEBUG);
    EtwPrintf(ETW_PRINTF_INFO, "debug channel only");
    EtwPrintf(ETW_PRINTF_VERBOSE, "verbose");
    ASSERT_EQ(Events().size(), 1u);
    EXPECT_EQ(Events()[0].event, "DMFT:VERBOSE: verbose");
    EXPECT_EQ(TextLines().size(), 3u);
}

// The limit applies to the formatted text and not to the event's prefix: of 300 characters 255
// remain after "DMFT:ERROR: ". The text line is cut at the same place, since it holds a run of 255
// but none of 256.
TEST_F(TracingTest, EtwPrintfCutsLongTextAt255Bytes)
{
    Restart();
    EnableProvider(0, kAllKeywords);
    const std::string longText(300, 'x');
    EtwPrintf(ETW_PRINTF_ERROR, "%s", longText.c_str());
    ASSERT_EQ(Events().size(), 1u);
    EXPECT_EQ(Events()[0].event, "DMFT:ERROR: " + std::string(255, 'x'));
    ASSERT_EQ(TextLines().size(), 1u);
    EXPECT_NE(TextLines()[0].find(std::string(255, 'x')), std::string::npos);
    EXPECT_EQ(TextLines()[0].find(std::string(256, 'x')), std::string::npos);
}

TEST_F(TracingTest, PnpScopeWritesThroughTheVerboseEventWhenItsBitIsSet)
{
    SetSwitch(L"EnableETW", 0x80000001);
    Restart();
    // Demanding the debug channel leaves only the verbose event enabled, so the two events below
    // can have come through no other one.
    EnableProvider(TRACE_LEVEL_VERBOSE, ETW_KEYWORD_DEVICEMFT | ETW_KEYWORD_CHANNEL_DEBUG, ETW_KEYWORD_CHANNEL_DEBUG);
    {
        // The scope writes the line ending in "+" when it is constructed and the one ending in "-"
        // when it is destroyed, so the block has to close before the events are read.
        CPnpTraceScope scope("CMultipinMft::InitializeTransform");
    }
    std::vector<Captured> events = Events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].event, "DMFT:VERBOSE: [DMFT]<PNP>CMultipinMft::InitializeTransform+");
    EXPECT_EQ(events[1].event, "DMFT:VERBOSE: [DMFT]<PNP>CMultipinMft::InitializeTransform-");

    // 9 lacks the top bit that 0x80000001 has. With all event classes enabled, the switch alone
    // keeps the scope quiet.
    SetSwitch(L"EnableETW", 9);
    Restart();
    EnableProvider(0, kAllKeywords);
    {
        CPnpTraceScope scope("CMultipinMft::InitializeTransform");
    }
    // Checks all records and not just the events, so a stray text line would fail here too.
    EXPECT_TRUE(m_records.empty());
}

// Neither provider is registered in this test, so the lines reach the sink as plain text. The
// leave line comes from the destructor, hence the inner block; all three lines carry the
// information level.
TEST_F(TracingTest, TraceScopeWritesEnterAndLeave)
{
    {
        CTraceScope scope("CMultipinMft::GetStreamCount");
        DmftTrace(DMFT_TRACE_INFO, "inside");
    }
    std::vector<std::string> lines = TextLines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find("CMultipinMft::GetStreamCount enter"), std::string::npos);
    EXPECT_NE(lines[1].find("inside"), std::string::npos);
    EXPECT_NE(lines[2].find("CMultipinMft::GetStreamCount leave"), std::string::npos);
    for (const Captured &c : m_records)
    {
        EXPECT_EQ(c.level, DMFT_TRACE_INFO);
    }
}

// Without a session the sink's level decides, and ERROR keeps an information line out. Once a
// session enables the provider its own level decides: the verbose line is dropped although the
// sink would take it. The line that passes arrives once, as a message, with no text copy beside
// it. After the disable, lines are plain text again.
TEST_F(TracingTest, SoftwareTraceFollowsTheLevelTheSessionAsksFor)
{
    OrvexTraceSetLevel(TRACE_LEVEL_ERROR);
    DmftTrace(DMFT_TRACE_INFO, "below the sink level");
    EXPECT_TRUE(m_records.empty());
    OrvexTraceSetLevel(TRACE_LEVEL_VERBOSE);

    ASSERT_EQ(SoftwareTraceRegister(), static_cast<ULONG>(ERROR_SUCCESS));
    OrvexTraceEnableProvider(ORVEX_DMFT_SOFTWARE_TRACE_GUID, TRACE_LEVEL_INFORMATION, 0xFFFF);
    DmftTrace(DMFT_TRACE_INFO, "to the session");
    DmftTrace(DMFT_TRACE_VERBOSE, "too detailed");
    ASSERT_EQ(m_records.size(), 1u);
    EXPECT_EQ(m_records[0].kind, OrvexTraceMessageKind);
    EXPECT_TRUE(IsEqualGUID(m_records[0].provider, ORVEX_DMFT_SOFTWARE_TRACE_GUID));

    OrvexTraceDisableProvider(ORVEX_DMFT_SOFTWARE_TRACE_GUID);
    m_records.clear();
    DmftTrace(DMFT_TRACE_VERBOSE, "plain again");
    ASSERT_EQ(m_records.size(), 1u);
    EXPECT_EQ(m_records[0].kind, OrvexTraceText);
    EXPECT_NE(m_records[0].text.find("plain again"), std::string::npos);
}

namespace
{
// One typed writer with the three parts of its gate (a bit of the switch word, in most rows the
// extra switch, and a keyword) and the event that it must produce.
struct WriterCase
{
    const char *label;
    std::function<void()> write;
    DWORD switchBit;
    bool needsExtra;
    ULONGLONG keyword;
    USHORT id;
    UCHAR version;
    ULONG fields;
    const char *event;
};

// The arguments differ within a row wherever possible, so that swapped fields show up in the text.
// The values also probe the field types: -5 must stay signed, 0x100000003 must come out as
// 4294967299 and so keep its upper half, and the fractions are exact in binary and print without
// rounding. Null texts are written as "NULL". Only the stream writer works without the extra
// switch.
const WriterCase kWriters[] = {
    {"3A flow", [] { EtwWrite3AFlowEvent("flow", 7); }, ETW_SWITCH_PROBE, true, ETW_KEYWORD_PROBE, 101, 1, 2,
     "PROBE_3A: flow=flow bufid=7"},
    {"stream", [] { EtwWriteStreamEvent("f", "m", 1, 2, 3, -5, 4, 640, 480, 30); }, ETW_SWITCH_PROBE, false,
     ETW_KEYWORD_PROBE, 102, 1, 10,
     "PROBE_STREAM: func=f msg=m stream_id=1 buf_id=2 snr_id=3 hr=-5 stream_state=4 width=640 height=480 fps=30"},
    {"stream, null texts", [] { EtwWriteStreamEvent(nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0, 0); }, ETW_SWITCH_PROBE,
     false, ETW_KEYWORD_PROBE, 102, 1, 10,
     "PROBE_STREAM: func=NULL msg=NULL stream_id=0 buf_id=0 snr_id=0 hr=0 stream_state=0 width=0 height=0 fps=0"},
    {"jpeg", [] { EtwWriteJpegEvent("j", 1920, 1080, 12345); }, ETW_SWITCH_PROBE, true, ETW_KEYWORD_PROBE, 103, 1, 4,
     "PROBE_S2S: msg=j width=1920 height=1080 linear_quality_size=12345"},
    {"flow", [] { EtwWriteFlowEvent("CMultipinMft::KsProperty+", 1, 2, 0x100000003ull); }, ETW_SWITCH_PROBE, true,
     ETW_KEYWORD_PROBE, 104, 1, 4, "PROBE_L2P: msg=CMultipinMft::KsProperty+ width=1 height=2 stream_id=4294967299"},
    {"AE result", [] { EtwWriteAeResultEvent("ae", 33.5f, 2.0f, 1.0f, 100, 2.5f, 1000); }, ETW_SWITCH_3A_RESULT, true,
     ETW_KEYWORD_O3A, 201, 1, 7, "AE RES func_name=ae ET_ms=33.5 AG=2 DG=1 ISO=100 aperture=2.5 total_EXP=1000"},
    {"AF result", [] { EtwWriteAfResultEvent("af", 99, 1, 2, 3, 4, 5, 6); }, ETW_SWITCH_3A_RESULT, true,
     ETW_KEYWORD_O3A, 202, 1, 8,
     "AF RES func_name=af timestamp=99 action=1 status=2 distance=3 next_vcm=4 if_use_ast=5 if_LFR=6"},
    {"AWB result", [] { EtwWriteAwbResultEvent("awb", 0.5f, 0.25f, 1.5f, 2.0f, 5000, 0.125f); }, ETW_SWITCH_3A_RESULT,
     true, ETW_KEYWORD_O3A, 203, 1, 7,
     "AWB RES func_name=awb accurate_r=0.5 accurate_b=0.25 final_r=1.5 final_b=2 CCT_est=5000 dist_CVG=0.125"},
    {"3A probe", [] { EtwWrite3AProbeEvent("f", "m", 9); }, ETW_SWITCH_3A_PROBE, true, ETW_KEYWORD_EVENT, 204, 1, 3,
     "EVENT_3A: func=f msg=m bufid=9"},
    {"AE converge", [] { EtwWriteAeConvergeEvent("f", "m", 1); }, ETW_SWITCH_3A_CONVERGE, true, ETW_KEYWORD_O3A, 205, 2,
     3, "AE converge func=f msg=m val=1"},
    {"AF converge", [] { EtwWriteAfConvergeEvent("f", "m", 2); }, ETW_SWITCH_3A_CONVERGE, true, ETW_KEYWORD_O3A, 206, 2,
     3, "AF converge func=f msg=m val=2"},
    {"AWB converge", [] { EtwWriteAwbConvergeEvent("f", "m", 3); }, ETW_SWITCH_3A_CONVERGE, true, ETW_KEYWORD_O3A, 207,
     2, 3, "AWB converge func=f msg=m val=3"},
};
constexpr DWORD kAllSwitchBits = ETW_SWITCH_PROBE | ETW_SWITCH_3A_PROBE | ETW_SWITCH_3A_CONVERGE | ETW_SWITCH_3A_RESULT;
} // namespace

TEST_F(TracingTest, TypedWritersWriteTheirEventWhileTheGateIsOpen)
{
    Restart();
    EnableProvider(0, kAllKeywords);
    for (const WriterCase &c : kWriters)
    {
        SCOPED_TRACE(c.label);
        // Assigned after Restart, because the start loads both globals from the registry and would
        // overwrite them.
        g_EnableETW = kAllSwitchBits;
        g_EnableExtraETWTraceLog = 1;
        m_records.clear();
        c.write();
        std::vector<Captured> events = Events();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].eventId, c.id);
        EXPECT_EQ(events[0].eventVersion, c.version);
        EXPECT_EQ(events[0].fieldCount, c.fields);
        EXPECT_EQ(events[0].event, c.event);
    }
}

TEST_F(TracingTest, TypedWritersStayQuietWhileAnyPartOfTheGateIsClosed)
{
    Restart();
    for (const WriterCase &c : kWriters)
    {
        SCOPED_TRACE(c.label);
        struct Gate
        {
            const char *label;
            DWORD switchWord;
            DWORD extra;
            ULONGLONG keywords;
            // Each gate closes one part and leaves the other two open. With the extra switch off,
            // the stream rows still expect one event and the other rows none; a missing switch bit
            // or keyword silences every writer.
            bool opens;
        } gates[] = {
            {"extra switch off", kAllSwitchBits, 0, kAllKeywords, !c.needsExtra},
            {"switch bit off", kAllSwitchBits & ~c.switchBit, 1, kAllKeywords, false},
            {"class off", kAllSwitchBits, 1, kAllKeywords & ~c.keyword, false},
        };
        for (const Gate &g : gates)
        {
            SCOPED_TRACE(g.label);
            g_EnableETW = g.switchWord;
            g_EnableExtraETWTraceLog = g.extra;
            // Enabling again replaces the previous masks, so the provider needs no restart between
            // gates.
            EnableProvider(0, g.keywords);
            m_records.clear();
            c.write();
            EXPECT_EQ(Events().size(), g.opens ? 1u : 0u);
        }
    }
}

// The switches read off while the provider is registered (a second transform read them after a change): the
// unload still unregisters it, and a later start registers afresh.
TEST_F(TracingTest, UnloadUnregistersAfterTheSwitchesTurnedOff)
{
    Restart();
    ASSERT_TRUE(EtwIsRegistered());
    g_EnableETW = 0;
    EtwShutdown();
    EXPECT_FALSE(EtwIsRegistered());
    // A second shutdown finds nothing registered and must leave it that way.
    EtwShutdown();
    EXPECT_FALSE(EtwIsRegistered());
}

TEST_F(TracingTest, NothingIsWrittenAfterUnload)
{
    Restart();
    EnableProvider(0, kAllKeywords);
    EtwShutdown();
    EXPECT_FALSE(EtwIsRegistered());
    g_EnableExtraETWTraceLog = 1;
    EtwWriteStreamEvent("f", "m", 0, 0, 0, 0, 0, 0, 0, 0);
    EtwPrintf(ETW_PRINTF_ERROR, "text only");
    // Only events are ruled out here; whether EtwPrintf still puts out its text line is left open.
    EXPECT_TRUE(Events().empty());
}

// The camera libraries' PSYS log reaches a session on the software trace provider when the session's flags take
// the line's kind, at that kind's trace level; without a session it goes out by the sink's level, after unload not
// at all.
TEST_F(TracingTest, LibraryLinesReachTheSessionByTheirFlags)
{
    // Returns the trace level of the last record that contains the text, or -1 if there is none.
    // Software trace messages carry that level in messageNumber and plain text carries it in
    // level. The numbers at the end of the texts keep a search from finding a line of an earlier
    // step.
    const auto levelOf = [this](const std::string &text) -> int {
        int level = -1;
        for (const Captured &c : m_records)
            if (c.text.find(text) != std::string::npos)
                level = c.kind == OrvexTraceMessageKind ? c.messageNumber : c.level;
        return level;
    };
    // Registered but without a session, the library's lines come out as plain text, filtered by
    // the sink's level.
    ASSERT_EQ(SoftwareTraceRegister(), static_cast<ULONG>(ERROR_SUCCESS));
    ka_cipr_psys_log(ka_psys_log_error, "library error %d", 0);
    ka_cipr_psys_log(ka_psys_log_warning, "library warning %d", 0);
    EXPECT_EQ(levelOf("library error 0"), DMFT_TRACE_ERROR) << "no session: a text line at the line's level";
    EXPECT_EQ(levelOf("library warning 0"), DMFT_TRACE_WARNING);
    OrvexTraceSetLevel(TRACE_LEVEL_ERROR);
    ka_cipr_psys_log(ka_psys_log_error, "library error %d", 9);
    ka_cipr_psys_log(ka_psys_log_warning, "library warning %d", 9);
    EXPECT_EQ(levelOf("library error 9"), DMFT_TRACE_ERROR);
    EXPECT_EQ(levelOf("library warning 9"), -1) << "below the sink's level";
    OrvexTraceSetLevel(TRACE_LEVEL_VERBOSE);

    // Flags 0x20 (errors) and 0x01 (information); warnings (0x10) are not asked for.
    OrvexTraceEnableProvider(ORVEX_DMFT_SOFTWARE_TRACE_GUID, TRACE_LEVEL_VERBOSE, 0x21);
    struct Case
    {
        int32_t psysLevel;
        const char *text;
        int traced; // the message's level, -1 for none
    } cases[] = {
        {ka_psys_log_error, "library error 1", DMFT_TRACE_ERROR},
        {ka_psys_log_warning, "library warning 1", -1},
        {ka_psys_log_info, "library information 1", DMFT_TRACE_INFO},
        {ka_psys_log_trace, "library entry 1", -1}, // below the PSYS log's threshold
    };
    for (const Case &c : cases)
    {
        // The text goes through "%s", so it is not itself read as a format.
        ka_cipr_psys_log(c.psysLevel, "%s", c.text);
        EXPECT_EQ(levelOf(c.text), c.traced) << c.text;
    }
    // A session of a lower level keeps the information lines out.
    OrvexTraceEnableProvider(ORVEX_DMFT_SOFTWARE_TRACE_GUID, TRACE_LEVEL_WARNING, 0x21);
    // The flags still ask for information, but the session's level of WARNING is stricter; a line
    // has to pass both tests.
    ka_cipr_psys_log(ka_psys_log_info, "library information 2");
    ka_cipr_psys_log(ka_psys_log_error, "library error 2");
    EXPECT_EQ(levelOf("library information 2"), -1);
    EXPECT_EQ(levelOf("library error 2"), DMFT_TRACE_ERROR);

    // Once the provider is unregistered, even an error line does not fall back to plain text,
    // unlike DmftTrace, which needs no registration for that.
    SoftwareTraceUnregister();
    ka_cipr_psys_log(ka_psys_log_error, "library error 3");
    EXPECT_EQ(levelOf("library error 3"), -1) << "after unload";
}

// Searches for fragments, so their order and position in the manifest are free. The fragment for
// event 205 has to agree with the id and version in the AE converge row of the writer table.
TEST(EtwManifest, DescribesTheProvider)
{
    const std::string manifest = EtwManifestText();
    for (const char *text :
         {"name=\"Orvex-Camera-Orvex(R) AVStream Camera DeviceMFT\"",
          "name=\"Orvex-Camera-Orvex(R) AVStream Camera DeviceMFT/Analytic\"", "value=\"16\"",
          "name=\"Orvex-Camera-Orvex(R) AVStream Camera DeviceMFT/Debug\"", "value=\"17\"",
          "<keyword name=\"LibKAQMZ\" mask=\"0x10\"/>", "<task name=\"PROBE_L2P\" value=\"11\"/>",
          "<event value=\"1\" version=\"0\" template=\"T1\" channel=\"Debug\" level=\"win:Verbose\" "
          "keywords=\"DeviceMFT\"",
          "<event value=\"205\" version=\"2\" template=\"T205\" task=\"O3ACONV_AE\" keywords=\"O3A\"",
          "value=\"DMFT:WARNING: %1\"", "<data name=\"linear_quality_size\" inType=\"win:UInt32\"/>"})
    {
        EXPECT_NE(manifest.find(text), std::string::npos) << text;
    }
}
