/*
 * Sends trace output down two separate paths. Software trace text goes to the session that enabled
 * the control GUID, or to the OrvexTrace sink when no session has; typed events go through a
 * registered ETW provider. The two registry switches and the class bits computed in the enable
 * callback decide which typed events are built, so a disabled event costs a few comparisons. State
 * is kept in file-level atomics because the control callbacks change it while other threads trace.
 * SoftwareTraceRegister and EtwStartup open the two paths independently, and
 * SoftwareTraceUnregister and EtwShutdown close them.
 */
#include "common/Tracing.h"

#include "common/EtwProvider.h"
#include "common/RegistrySettings.h"

#include "cipr/ka_log.h"

#include <platform/trace.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>

// Declared ahead of the unnamed namespace because LibraryLineEnabled calls it before its
// definition.
bool SoftwareTraceWanted(UCHAR level);

// Both words stay 0 until EtwReadSwitches runs, so the typed event writers return early before
// that.
DWORD g_EnableETW = 0;
DWORD g_EnableExtraETWTraceLog = 0;

namespace
{
constexpr WCHAR kSwitchKey[] = L"SYSTEM\\ControlSet001\\Services\\camera\\Parameters";
// 9 is 0x8 + 0x1, so of the named switch bits only ETW_SWITCH_PROBE is on by default; the
// convergence, result, 3A probe and PnP output need a registry value.
constexpr DWORD kDefaultSwitchWord = 9;

// Provider state shared with the enable callback, which runs on the platform's thread.
struct EtwProviderContext
{
    // 0 means not registered; EventData::Write drops the event in that case.
    std::atomic<REGHANDLE> handle{0};
    // Bit n stands for event class n. Writers test this word and not the level or keywords.
    std::atomic<ULONG> enableBits{0};
    std::atomic<UCHAR> level{0};
    std::atomic<ULONGLONG> matchAny{0};
    std::atomic<ULONGLONG> matchAll{0};
};
// Its address is the callback context given to EventRegister, so it must outlive the registration;
// static storage ensures that.
EtwProviderContext s_provider;

// Provider traits: total size, then the provider name; passed as the first data item of every event. Constant, so
// it is ready when the module entry registers the provider.
struct ProviderTraits
{
    // Two size bytes plus the name with its terminating null, which sizeof of the literal already
    // counts.
    BYTE bytes[2 + sizeof(ORVEX_DMFT_PROVIDER_NAME)];
    constexpr ProviderTraits() : bytes{}
    {
        // The size is stored low byte first and includes its own two bytes: a 10-character name
        // gives 2 + 11 = 13, stored as 0x0D 0x00.
        bytes[0] = static_cast<BYTE>(sizeof(bytes) & 0xFF);
        bytes[1] = static_cast<BYTE>(sizeof(bytes) >> 8);
        for (size_t i = 0; i < sizeof(ORVEX_DMFT_PROVIDER_NAME); ++i)
        {
            bytes[2 + i] = static_cast<BYTE>(ORVEX_DMFT_PROVIDER_NAME[i]);
        }
    }
};
constexpr ProviderTraits s_traits;

// Software trace control block: the session that enabled the control GUID.
std::atomic<TRACEHANDLE> s_swRegistration{0};
// Non-zero while a session has the control GUID enabled; this value alone decides between the
// session and the sink.
std::atomic<TRACEHANDLE> s_swLogger{0};
std::atomic<UCHAR> s_swLevel{0};
std::atomic<ULONG> s_swFlags{0};

// Level and keyword matching is done once here and folded into enableBits, so a writer has one bit
// to test per event.
VOID NTAPI EtwEnableCallback(LPCGUID, ULONG isEnabled, UCHAR level, ULONGLONG matchAnyKeyword,
                             ULONGLONG matchAllKeyword, PEVENT_FILTER_DESCRIPTOR, PVOID context)
{
    EtwProviderContext *provider = static_cast<EtwProviderContext *>(context);
    if (provider == nullptr)
    {
        return;
    }
    switch (isEnabled)
    {
    case EVENT_CONTROL_CODE_ENABLE_PROVIDER:
        provider->level = level;
        provider->matchAny = matchAnyKeyword;
        provider->matchAll = matchAllKeyword;
        provider->enableBits = EtwComputeEnableBits(level, matchAnyKeyword, matchAllKeyword);
        break;
    case EVENT_CONTROL_CODE_DISABLE_PROVIDER:
        provider->level = 0;
        provider->matchAny = 0;
        provider->matchAll = 0;
        provider->enableBits = 0;
        break;
    // Other control codes, such as a capture-state request, leave the enable state as it was.
    default:
        break;
    }
}

ULONG WINAPI SoftwareTraceControl(WMIDPREQUESTCODE requestCode, PVOID, ULONG *, PVOID buffer)
{
    switch (requestCode)
    {
    case WMI_ENABLE_EVENTS: {
        const TRACEHANDLE logger = GetTraceLoggerHandle(buffer);
        // Level and flags are stored before the logger handle. Readers look at the handle first,
        // so one that sees the new session also sees its level and flags.
        s_swLevel = GetTraceEnableLevel(logger);
        s_swFlags = GetTraceEnableFlags(logger);
        s_swLogger = logger;
        return ERROR_SUCCESS;
    }
    case WMI_DISABLE_EVENTS:
        // The handle goes first, so new messages turn to the sink before the session's level and
        // flags are cleared.
        s_swLogger = 0;
        s_swLevel = 0;
        s_swFlags = 0;
        return ERROR_SUCCESS;
    default:
        return ERROR_INVALID_PARAMETER;
    }
}

bool ClassOn(ULONG enableClass)
{
    // Class 5 (PROBE) tests 0x20 and class 6 (O3A) tests 0x40. Relaxed order is enough because the
    // bit guards no other data.
    return (s_provider.enableBits.load(std::memory_order_relaxed) & (1u << enableClass)) != 0;
}

const char *Text(const char *s)
{
    return s != nullptr ? s : "NULL";
}

// Builds the data items of one event after the traits item.
class EventData
{
  public:
    // Item 0 is marked as provider metadata, so it is not taken for payload. m_count starts at 1,
    // and the first added value lands in item 1.
    EventData()
    {
        EventDataDescCreate(&m_items[0], s_traits.bytes, sizeof(s_traits.bytes));
        m_items[0].u.s.Type = EVENT_DATA_DESCRIPTOR_TYPE_PROVIDER_METADATA;
    }
    EventData &String(const char *s)
    {
        const char *t = Text(s);
        // The terminating null is part of the item, since it marks where the string ends in the
        // payload.
        return Add(t, static_cast<ULONG>(std::strlen(t) + 1));
    }
    // The descriptor keeps the address of the value, not a copy, so the value must live until
    // Write. The size comes from T: changing a writer's parameter from UINT32 to UINT64 changes
    // the event layout from 4 to 8 bytes.
    template <typename T> EventData &Value(const T &v)
    {
        return Add(&v, sizeof(T));
    }
    void Write(const EVENT_DESCRIPTOR &descriptor)
    {
        // Loaded once, so the handle tested is the one used even if EtwShutdown clears it in
        // between.
        const REGHANDLE handle = s_provider.handle.load();
        if (handle != 0)
        {
            EventWriteTransfer(handle, &descriptor, nullptr, nullptr, m_count, m_items);
        }
    }

  private:
    EventData &Add(const void *p, ULONG size)
    {
        // Items beyond the array are dropped silently.
        if (m_count < kMaxItems)
        {
            EventDataDescCreate(&m_items[m_count++], p, size);
        }
        return *this;
    }
    // The stream event fills this exactly: the traits item plus ten values. A longer event needs a
    // larger limit.
    static constexpr ULONG kMaxItems = 11;
    EVENT_DATA_DESCRIPTOR m_items[kMaxItems];
    ULONG m_count = 1;
};

void WriteSoftwareTrace(UCHAR level, const char *text)
{
    const TRACEHANDLE logger = s_swLogger.load();
    if (logger != 0)
    {
        // A session owns the control GUID: it gets the message when its level takes it, as on Windows.
        const UCHAR sessionLevel = s_swLevel.load();
        // Session level 0 means no limit. With level 3, messages of levels 1 to 3 pass and level 4
        // is refused.
        if (sessionLevel == 0 || level <= sessionLevel)
        {
            // The trace level travels as the message number. The variable arguments are pointer
            // and size pairs, ended by the null pointer.
            TraceMessage(logger, TRACE_MESSAGE_SEQUENCE | TRACE_MESSAGE_GUID | TRACE_MESSAGE_TIMESTAMP,
                         &ORVEX_DMFT_SOFTWARE_TRACE_GUID, level, text, std::strlen(text) + 1, nullptr);
        }
        // Also reached when the session refused the level: the sink gets nothing while a session
        // is active.
        return;
    }
    OrvexTraceWriteText(&ORVEX_DMFT_SOFTWARE_TRACE_GUID, level, text);
}

UCHAR LibraryLineLevel(uint32_t flag);

// The camera libraries' PSYS log hands its traced copy to this provider, at the trace level of the line's kind: a
// session takes it when its flags take that kind (as a software trace flag would); without a session it goes out
// as the transform's own lines do, by the sink's level.
bool LibraryLineEnabled(uint32_t flag)
{
    if (s_swLogger.load() != 0)
    {
        // This checks the kind alone. WriteSoftwareTrace still applies the session level, so an
        // error line (0x20, level 2) is dropped by a session at level 1 even when its flags
        // include 0x20.
        return (s_swFlags.load() & flag) != 0;
    }
    return ::SoftwareTraceWanted(LibraryLineLevel(flag));
}

UCHAR LibraryLineLevel(uint32_t flag)
{
    // Whole values are compared, not bits: a combination such as 0x30 falls to verbose.
    switch (flag)
    {
    case 0x20:
        return DMFT_TRACE_ERROR;
    case 0x10:
        return DMFT_TRACE_WARNING;
    case 0x01:
        return DMFT_TRACE_INFO;
    default:
        return DMFT_TRACE_VERBOSE;
    }
}

void LibraryLine(uint32_t flag, const char *line)
{
    if (line != nullptr)
    {
        WriteSoftwareTrace(LibraryLineLevel(flag), line);
    }
}

// Shared by the AE, AF and AWB convergence writers, which differ only in the descriptor. The extra
// switch, switch bit 0x4 and the O3A class must all be on.
void WriteConvergeEvent(const EVENT_DESCRIPTOR &descriptor, const char *func, const char *msg, UINT32 val)
{
    if (g_EnableExtraETWTraceLog == 0 || (g_EnableETW & ETW_SWITCH_3A_CONVERGE) == 0 || !ClassOn(ETW_CLASS_O3A))
    {
        return;
    }
    EventData().String(func).String(msg).Value(val).Write(descriptor);
}
} // namespace

ULONG SoftwareTraceRegister()
{
    // A repeated call succeeds without registering a second time.
    if (s_swRegistration.load() != 0)
    {
        return ERROR_SUCCESS;
    }
    TRACE_GUID_REGISTRATION registration = {&ORVEX_DMFT_SOFTWARE_TRACE_GUID, nullptr};
    TRACEHANDLE handle = 0;
    const ULONG status = RegisterTraceGuidsW(SoftwareTraceControl, nullptr, &ORVEX_DMFT_SOFTWARE_TRACE_GUID, 1,
                                             &registration, nullptr, nullptr, &handle);
    // After a failure the handle stays 0 and the library sink is not installed, so a later call
    // can try again.
    if (status == ERROR_SUCCESS)
    {
        s_swRegistration = handle;
        const ka_cipr_trace_sink libraries = {&LibraryLineEnabled, &LibraryLine};
        ka_cipr_set_trace_sink(&libraries);
    }
    return status;
}

void SoftwareTraceUnregister()
{
    // The exchange lets one caller see the handle, so it is unregistered once. The library sink is
    // removed first, before the registration it writes through goes away.
    const TRACEHANDLE handle = s_swRegistration.exchange(0);
    if (handle != 0)
    {
        ka_cipr_set_trace_sink(nullptr);
        UnregisterTraceGuids(handle);
    }
    s_swLogger = 0;
    s_swLevel = 0;
    s_swFlags = 0;
}

bool SoftwareTraceWanted(UCHAR level)
{
    if (s_swLogger.load() != 0)
    {
        const UCHAR sessionLevel = s_swLevel.load();
        return sessionLevel == 0 || level <= sessionLevel;
    }
    // Without a session the sink's level is the threshold, and level 0 passes whatever it is.
    return level == 0 || level <= OrvexTraceGetLevel();
}

void DmftTrace(UCHAR level, const char *format, ...)
{
    // Hot paths trace at verbose level; nothing is formatted that nobody takes.
    if (!SoftwareTraceWanted(level))
    {
        return;
    }
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    WriteSoftwareTrace(level, text);
}

void EtwReadSwitches()
{
    DWORD value = 0;
    if (!RegistrySettings::ReadMachineDword(kSwitchKey, L"EnableETW", &value))
    {
        DmftTrace(DMFT_TRACE_VERBOSE, "EnableETW not read, using %u", kDefaultSwitchWord);
        value = 0;
    }
    // A stored 0 counts as missing and becomes 9, while a stored 4 stays 4 and turns on the
    // convergence events without the probe events.
    g_EnableETW = value != 0 ? value : kDefaultSwitchWord;

    value = 0;
    if (!RegistrySettings::ReadMachineDword(kSwitchKey, L"EnableExtraETWTraceLog", &value))
    {
        DmftTrace(DMFT_TRACE_VERBOSE, "EnableExtraETWTraceLog not read, using 0");
        value = 0;
    }
    // Here 0 is a real setting (off), so no default replaces it.
    g_EnableExtraETWTraceLog = value;
    DmftTrace(DMFT_TRACE_INFO, "EnableETW 0x%08X EnableExtraETWTraceLog %u", g_EnableETW, g_EnableExtraETWTraceLog);
}

void EtwStartup()
{
    // Read before the registration test, so calling this again refreshes both switches without
    // registering twice.
    EtwReadSwitches();
    if (g_EnableETW == 0 || s_provider.handle.load() != 0)
    {
        return;
    }
    REGHANDLE handle = 0;
    // The enable callback can run before this call returns. It works on the context alone and does
    // not need the stored handle.
    const ULONG status = EventRegister(&ORVEX_DMFT_PROVIDER_GUID, EtwEnableCallback, &s_provider, &handle);
    if (status != ERROR_SUCCESS)
    {
        DmftTrace(DMFT_TRACE_ERROR, "EventRegister failed (%lu)", static_cast<unsigned long>(status));
        return;
    }
    s_provider.handle = handle;
    // Registers the same traits bytes that each event carries as item 0. The cast is there because
    // the API takes a non-const pointer.
    EventSetInformation(handle, EventProviderSetTraits, const_cast<BYTE *>(s_traits.bytes), sizeof(s_traits.bytes));
}

void EtwShutdown()
{
    // A provider registered while the switches were on is unregistered even when a later read turned them off:
    // a registration left behind would call into the module after it is unloaded.
    if (g_EnableETW == 0 && s_provider.handle.load() == 0)
    {
        return;
    }
    // Zeroed before unregistering, so writers that load the handle from now on drop their events,
    // and a second shutdown finds nothing to unregister.
    const REGHANDLE handle = s_provider.handle.exchange(0);
    if (handle != 0)
    {
        EventUnregister(handle);
    }
    // Cleared after unregistering, so an enable notification that came in just before cannot leave
    // class bits set.
    s_provider.enableBits = 0;
}

DWORD EtwGetEnableBits()
{
    return s_provider.enableBits.load();
}

BOOL EtwIsRegistered()
{
    return s_provider.handle.load() != 0;
}

// The name pointer is kept, not copied, and is read again in the destructor, so the string must
// outlive the scope.
CTraceScope::CTraceScope(const char *name, UCHAR level) : m_name(name), m_level(level)
{
    DmftTrace(m_level, "%s enter", Text(m_name));
}

CTraceScope::~CTraceScope()
{
    DmftTrace(m_level, "%s leave", Text(m_name));
}

CPnpTraceScope::CPnpTraceScope(const char *name) : m_name(name)
{
    if ((g_EnableETW & ETW_SWITCH_PNP) != 0)
    {
        EtwPrintf(ETW_PRINTF_VERBOSE, "[DMFT]<PNP>%s+", Text(m_name));
    }
}

CPnpTraceScope::~CPnpTraceScope()
{
    if ((g_EnableETW & ETW_SWITCH_PNP) != 0)
    {
        EtwPrintf(ETW_PRINTF_VERBOSE, "[DMFT]<PNP>%s-", Text(m_name));
    }
}

void EtwPrintf(DWORD level, const char *format, ...)
{
    char text[256] = {};
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, 256, format, args);
    va_end(args);

    // Goes out at information level whatever the level argument is, and before the switch below,
    // so even an unknown level yields a software trace message.
    WriteSoftwareTrace(DMFT_TRACE_INFO, text);

    const EVENT_DESCRIPTOR *descriptor = nullptr;
    switch (level)
    {
    case ETW_PRINTF_VERBOSE:
        descriptor = &DMFT_EVENT_VERBOSE;
        break;
    case ETW_PRINTF_INFO:
        descriptor = &DMFT_EVENT_INFO;
        break;
    case ETW_PRINTF_WARNING:
        descriptor = &DMFT_EVENT_WARNING;
        break;
    case ETW_PRINTF_ERROR:
        descriptor = &DMFT_EVENT_ERROR;
        break;
    case ETW_PRINTF_CRITICAL:
        descriptor = &DMFT_EVENT_CRITICAL;
        break;
    // Levels are single values, not a mask: 3 matches no case and writes no event.
    default:
        return;
    }
    // The level values are the class bits of events 1 to 5.
    if ((s_provider.enableBits.load(std::memory_order_relaxed) & level) == 0)
    {
        return;
    }
    EventData().String(text).Write(*descriptor);
}

void EtwWrite3AFlowEvent(const char *flow, UINT64 bufid)
{
    if (g_EnableExtraETWTraceLog == 0 || (g_EnableETW & ETW_SWITCH_PROBE) == 0 || !ClassOn(ETW_CLASS_PROBE))
    {
        return;
    }
    EventData().String(flow).Value(bufid).Write(DMFT_EVENT_PROBE_3A);
}

void EtwWriteStreamEvent(const char *func, const char *msg, UINT64 streamId, UINT64 bufId, UINT32 snrId, INT64 hr,
                         UINT32 streamState, UINT32 width, UINT32 height, UINT32 fps)
{
    // Unlike the other probe writers this does not need the extra switch, so with the default word
    // 9 it is written once a session enables the PROBE class.
    if ((g_EnableETW & ETW_SWITCH_PROBE) == 0 || !ClassOn(ETW_CLASS_PROBE))
    {
        return;
    }
    EventData()
        .String(func)
        .String(msg)
        .Value(streamId)
        .Value(bufId)
        .Value(snrId)
        .Value(hr)
        .Value(streamState)
        .Value(width)
        .Value(height)
        .Value(fps)
        .Write(DMFT_EVENT_PROBE_STREAM);
}

void EtwWriteJpegEvent(const char *msg, UINT32 width, UINT32 height, UINT32 size)
{
    if (g_EnableExtraETWTraceLog == 0 || (g_EnableETW & ETW_SWITCH_PROBE) == 0 || !ClassOn(ETW_CLASS_PROBE))
    {
        return;
    }
    // Consumers decode the payload by position and size, so the order and types of the chained
    // values must match the event's declared layout. This holds for each typed writer here.
    EventData().String(msg).Value(width).Value(height).Value(size).Write(DMFT_EVENT_PROBE_S2S);
}

void EtwWriteFlowEvent(const char *msg, UINT32 a, UINT32 b, UINT64 c)
{
    if (g_EnableExtraETWTraceLog == 0 || (g_EnableETW & ETW_SWITCH_PROBE) == 0 || !ClassOn(ETW_CLASS_PROBE))
    {
        return;
    }
    EventData().String(msg).Value(a).Value(b).Value(c).Write(DMFT_EVENT_PROBE_L2P);
}

void EtwWriteAeResultEvent(const char *funcName, float etMs, float ag, float dg, UINT32 iso, float aperture,
                           UINT32 totalExp)
{
    // Result events need switch bit 0x04000000, which the default 9 lacks, besides the extra
    // switch and the O3A class.
    if (g_EnableExtraETWTraceLog == 0 || (g_EnableETW & ETW_SWITCH_3A_RESULT) == 0 || !ClassOn(ETW_CLASS_O3A))
    {
        return;
    }
    EventData().String(funcName).Value(etMs).Value(ag).Value(dg).Value(iso).Value(aperture).Value(totalExp).Write(
        DMFT_EVENT_AE_RES);
}

void EtwWriteAfResultEvent(const char *funcName, UINT64 timestamp, UINT32 action, UINT32 status, UINT32 distance,
                           UINT32 nextVcm, UINT32 ifUseAst, UINT32 ifLfr)
{
    if (g_EnableExtraETWTraceLog == 0 || (g_EnableETW & ETW_SWITCH_3A_RESULT) == 0 || !ClassOn(ETW_CLASS_O3A))
    {
        return;
    }
    EventData()
        .String(funcName)
        .Value(timestamp)
        .Value(action)
        .Value(status)
        .Value(distance)
        .Value(nextVcm)
        .Value(ifUseAst)
        .Value(ifLfr)
        .Write(DMFT_EVENT_AF_RES);
}

void EtwWriteAwbResultEvent(const char *funcName, float accurateR, float accurateB, float finalR, float finalB,
                            UINT32 cctEst, float distCvg)
{
    if (g_EnableExtraETWTraceLog == 0 || (g_EnableETW & ETW_SWITCH_3A_RESULT) == 0 || !ClassOn(ETW_CLASS_O3A))
    {
        return;
    }
    EventData()
        .String(funcName)
        .Value(accurateR)
        .Value(accurateB)
        .Value(finalR)
        .Value(finalB)
        .Value(cctEst)
        .Value(distCvg)
        .Write(DMFT_EVENT_AWB_RES);
}

void EtwWrite3AProbeEvent(const char *func, const char *msg, UINT32 bufid)
{
    // Gated by the EVENT class (bit 0x80), not the O3A class used by the result and convergence
    // events.
    if (g_EnableExtraETWTraceLog == 0 || (g_EnableETW & ETW_SWITCH_3A_PROBE) == 0 || !ClassOn(ETW_CLASS_EVENT))
    {
        return;
    }
    EventData().String(func).String(msg).Value(bufid).Write(DMFT_EVENT_3A);
}

void EtwWriteAeConvergeEvent(const char *func, const char *msg, UINT32 val)
{
    WriteConvergeEvent(DMFT_EVENT_AE_CONVERGE, func, msg, val);
}

void EtwWriteAfConvergeEvent(const char *func, const char *msg, UINT32 val)
{
    WriteConvergeEvent(DMFT_EVENT_AF_CONVERGE, func, msg, val);
}

void EtwWriteAwbConvergeEvent(const char *func, const char *msg, UINT32 val)
{
    WriteConvergeEvent(DMFT_EVENT_AWB_CONVERGE, func, msg, val);
}
