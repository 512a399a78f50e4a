/*
 * Keeps event tracing inside the process: provider registrations and the sessions that enable them
 * meet in one shared table, matched by GUID. A written event is looked up by handle, filtered by
 * its session's level and keywords, rendered as a line of text and handed to a sink. The sink is a
 * function set by the program or, without one, a file or stderr. Classic providers get a separate
 * logger handle while enabled, and their messages follow the same path to the sink. The table has
 * a single lock, and enable callbacks and sinks run after it is released, since they may call back
 * into these functions.
 */
#include <platform/sysinfo.h>
#include <platform/trace.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace
{
// What a session asks for. Zero in level or any means no limit from that field; SessionTakes
// applies the three together.
struct Session
{
    UCHAR level = 0;
    ULONGLONG any = 0;
    ULONGLONG all = 0;
};

// A registration made by EventRegister. It holds its own copy of the session, so a write needs a
// single lookup; the copy counts only while enabled is true.
struct Provider
{
    GUID guid{};
    PENABLECALLBACK callback = nullptr;
    PVOID context = nullptr;
    // Raw bytes from EventSetInformation. WriteEvent compares the first data item of an event with
    // them, to leave it out of the fields.
    std::vector<BYTE> traits;
    bool enabled = false;
    Session session;
};

// A registration made by RegisterTraceGuidsW. Its key in the map is the registration handle, which
// is not the logger handle that messages are written with.
struct Classic
{
    GUID guid{};
    WMIDPREQUEST callback = nullptr;
    PVOID context = nullptr;
    TRACEHANDLE logger = 0; // 0 while no session enables it
};

// What a logger handle stands for while a classic provider is enabled: the level and flags it may
// query, and the control GUID that names its messages.
struct Logger
{
    UCHAR level = 0;
    ULONG flags = 0;
    GUID guid{};
};

// The shared state. The first lock guards the maps, next, sink and sinkContext; outputLock guards
// output and outputOpened; level is atomic and needs neither.
struct Tracing
{
    std::mutex lock;
    // Keyed by provider GUID and kept whether or not such a provider is registered, so one that
    // registers later starts enabled.
    std::map<GUID, Session> sessions;
    std::map<REGHANDLE, Provider> providers;
    std::map<TRACEHANDLE, Classic> classics;
    std::map<TRACEHANDLE, Logger> loggers;
    // One counter for provider, classic and logger handles: 0x100, 0x104, 0x108 and so on. It does
    // not start at 0, which means "no logger" in Classic, and OrvexTraceReset leaves it alone so
    // that an old handle does not come to name a new registration.
    ULONGLONG next = 0x100;
    OrvexTraceSinkFn sink = nullptr;
    void *sinkContext = nullptr;
    // -1 until the level is set or first needed; SinkLevel then reads it from the environment.
    std::atomic<int> level{-1};
    // Separate from lock, so that a slow write to the file does not hold up registrations and
    // enabled checks.
    std::mutex outputLock;
    FILE *output = nullptr;
    bool outputOpened = false;
};

// Never destroyed, so code that still traces while static objects are torn down finds the state
// intact.
Tracing &S()
{
    static Tracing *t = new Tracing;
    return *t;
}

// The sink level from the environment. An unset, empty, overlong, non-numeric or out-of-range
// value gives the error level.
UCHAR EnvLevel()
{
    char buf[32];
    DWORD n = GetEnvironmentVariableA("ORVEX_TRACE_LEVEL", buf, sizeof(buf));
    if (n == 0 || n >= sizeof(buf))
        return TRACE_LEVEL_ERROR;
    char *end = nullptr;
    long v = strtol(buf, &end, 10);
    // end == buf means no digits were read. Text after the digits is ignored: "4x" gives 4, while
    // "300" falls back to the error level.
    if (end == buf || v < 0 || v > 255)
        return TRACE_LEVEL_ERROR;
    return static_cast<UCHAR>(v);
}

UCHAR SinkLevel()
{
    int l = S().level.load();
    if (l < 0)
    {
        l = EnvLevel();
        S().level.store(l);
    }
    return static_cast<UCHAR>(l);
}

std::string GuidText(const GUID &g)
{
    // A GUID in braces takes 38 characters and a terminator, so 40 is enough.
    WCHAR w[40];
    StringFromGUID2(g, w, 40);
    return OrvexWideToUtf8(w);
}

// Holds outputLock from the opening to the flush, so lines from several threads do not mix.
void DefaultSink(const ORVEX_TRACE_RECORD *r)
{
    Tracing &t = S();
    std::lock_guard<std::mutex> g(t.outputLock);
    if (!t.outputOpened)
    {
        // Set before the attempt, so a file that cannot be opened is tried once and the lines go
        // to stderr from then on.
        t.outputOpened = true;
        char path[4096];
        DWORD n = GetEnvironmentVariableA("ORVEX_TRACE_FILE", path, sizeof(path));
        if (n > 0 && n < sizeof(path))
            t.output = fopen(path, "a");
    }
    FILE *out = t.output ? t.output : stderr;
    fprintf(out, "[trace L%u] %s\n", static_cast<unsigned>(r->level), r->text);
    // Flushed line by line, so the last lines before a crash are not lost in the buffer.
    fflush(out);
}

// The last step for events, messages and plain text. A higher number is more detailed: with sink
// level 2, a record of level 4 is dropped and one of level 2 passes. Level 0 passes at any
// setting. The filter also applies to a sink set by the program.
void Deliver(ORVEX_TRACE_RECORD &r)
{
    if (r.level != 0 && r.level > SinkLevel())
        return;
    OrvexTraceSinkFn sink;
    void *ctx;
    {
        // Copies the function and its context together, so they match, and calls the sink without
        // the lock: a sink that registers or queries a provider would otherwise deadlock.
        std::lock_guard<std::mutex> g(S().lock);
        sink = S().sink;
        ctx = S().sinkContext;
    }
    if (sink)
        sink(&r, ctx);
    else
        DefaultSink(&r);
}

// Bytes from 0x80 up are accepted, so UTF-8 text counts as printable. An empty range does too,
// which makes a lone zero byte render as an empty string.
bool Printable(const BYTE *p, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        if (p[i] < 0x20 && p[i] != '\t' && p[i] != '\n' && p[i] != '\r')
            return false;
    return true;
}

// One field as text: terminated 8-bit text as a string, small items as numbers, the rest as bytes.
std::string RenderField(const BYTE *p, size_t n)
{
    if (p == nullptr)
        return "null";
    // Tested before the number sizes, so the four bytes 41 42 43 00 give "ABC". A 32-bit 5 is 05
    // 00 00 00, fails Printable and goes on to be shown as a number.
    if (n >= 1 && p[n - 1] == 0 && Printable(p, n - 1))
        return "\"" + std::string(reinterpret_cast<const char *>(p), n - 1) + "\"";
    char buf[32];
    if (n == 1 || n == 2 || n == 4 || n == 8)
    {
        ULONGLONG v = 0;
        // Copied rather than cast, as the field may be unaligned. The bytes fill the low end of v
        // on a little-endian machine: 2c 01 gives 300. Signed values appear as unsigned.
        std::memcpy(&v, p, n);
        snprintf(buf, sizeof(buf), "%llu", static_cast<unsigned long long>(v));
        return buf;
    }
    std::string out = "0x";
    // At most 64 bytes are written out, and "..." marks a longer field. A field of no bytes with a
    // non-null pointer gives just "0x".
    size_t shown = n < 64 ? n : 64;
    for (size_t i = 0; i < shown; ++i)
    {
        snprintf(buf, sizeof(buf), "%02x", p[i]);
        out += buf;
    }
    if (shown < n)
        out += "...";
    return out;
}

// Level 0 on either side passes the level test, and keyword 0 passes both masks. Otherwise the
// keyword needs at least one bit of any and all the bits of all. With any 0x6 and all 0x2, keyword
// 0x3 passes, but 0x4 fails for lack of bit 0x2.
bool SessionTakes(const Session &s, UCHAR level, ULONGLONG keyword)
{
    if (level != 0 && s.level != 0 && level > s.level)
        return false;
    if (keyword == 0)
        return true;
    if (s.any != 0 && (keyword & s.any) == 0)
        return false;
    return (keyword & s.all) == s.all;
}

// A callback to make once the lock is released, with its arguments copied out of the tables.
// Either callback (manifest provider) or control (classic provider) is set.
struct PendingCall
{
    PENABLECALLBACK callback = nullptr;
    WMIDPREQUEST control = nullptr;
    GUID guid{};
    PVOID context = nullptr;
    bool enable = false;
    Session session;
    TRACEHANDLE logger = 0;
};

// Must be called without the state lock: a callback commonly asks for its logger handle or level,
// and those functions take the same non-recursive mutex.
void Run(const std::vector<PendingCall> &calls)
{
    for (const auto &c : calls)
    {
        // A disable passes zero for the level and both masks, whatever the session held before.
        if (c.callback)
            c.callback(&c.guid, c.enable ? EVENT_CONTROL_CODE_ENABLE_PROVIDER : EVENT_CONTROL_CODE_DISABLE_PROVIDER,
                       c.enable ? c.session.level : 0, c.enable ? c.session.any : 0, c.enable ? c.session.all : 0,
                       nullptr, c.context);
        if (c.control)
        {
            WNODE_HEADER node{};
            node.BufferSize = sizeof(node);
            // This field carries the logger handle to the control callback, which gets it back by
            // passing the node to GetTraceLoggerHandle.
            node.u1.HistoricalContext = c.logger;
            node.Guid = c.guid;
            ULONG size = sizeof(node);
            c.control(c.enable ? WMI_ENABLE_EVENTS : WMI_DISABLE_EVENTS, c.context, &size, &node);
        }
    }
}

// Under the lock: enables a classic registration for a session and returns its callback.
PendingCall EnableClassic(Classic &c, const Session &s)
{
    Tracing &t = S();
    // A provider that is already enabled keeps its handle, so a changed session updates the level
    // and flags behind the handle it already uses.
    if (c.logger == 0)
    {
        c.logger = t.next;
        t.next += 4;
    }
    // Classic flags have 32 bits, so only the low half of the any mask is kept: 0x100000005
    // becomes 5.
    t.loggers[c.logger] = Logger{s.level, static_cast<ULONG>(s.any), c.guid};
    PendingCall call;
    call.control = c.callback;
    call.guid = c.guid;
    call.context = c.context;
    call.enable = true;
    call.logger = c.logger;
    return call;
}

// Common path of the EventWrite functions. It checks the session under the lock, then renders and
// delivers from copies without it.
ULONG WriteEvent(REGHANDLE regHandle, PCEVENT_DESCRIPTOR d, ULONG count, PEVENT_DATA_DESCRIPTOR data)
{
    if (d == nullptr || (count > 0 && data == nullptr))
        return ERROR_INVALID_PARAMETER;
    GUID guid;
    std::vector<BYTE> traits;
    {
        std::lock_guard<std::mutex> g(S().lock);
        auto it = S().providers.find(regHandle);
        if (it == S().providers.end())
            return ERROR_INVALID_HANDLE;
        // A disabled provider or a filtered event is reported as success, so the writer cannot
        // tell that nothing was delivered.
        if (!it->second.enabled || !SessionTakes(it->second.session, d->Level, d->Keyword))
            return ERROR_SUCCESS;
        guid = it->second.guid;
        traits = it->second.traits;
    }
    // Metadata items (the provider traits first of all) are not fields of the event.
    ULONG first = 0;
    // Skips leading metadata only; the first ordinary item ends the search. With the traits, one
    // metadata item and two fields, first ends at 2 and the record has two fields.
    while (first < count)
    {
        const auto &item = data[first];
        bool typed = item.u.s.Type == EVENT_DATA_DESCRIPTOR_TYPE_PROVIDER_METADATA ||
                     item.u.s.Type == EVENT_DATA_DESCRIPTOR_TYPE_EVENT_METADATA;
        // Traits may also come without a type mark, so a first item with exactly the same bytes as
        // the registered traits is taken as metadata.
        bool sameAsTraits = first == 0 && !traits.empty() && item.Ptr != 0 && item.Size == traits.size() &&
                            std::memcmp(reinterpret_cast<const void *>(static_cast<uintptr_t>(item.Ptr)), traits.data(),
                                        traits.size()) == 0;
        if (!typed && !sameAsTraits)
            break;
        ++first;
    }
    // The widest values make a head of 116 characters, so it is not cut off.
    char head[160];
    snprintf(head, sizeof(head), "%s event %u v%u channel %u level %u task %u keyword 0x%llx:", GuidText(guid).c_str(),
             d->Id, d->Version, d->Channel, d->Level, d->Task, static_cast<unsigned long long>(d->Keyword));
    std::string text = head;
    for (ULONG i = first; i < count; ++i)
    {
        text += i == first ? " " : ", ";
        text += RenderField(reinterpret_cast<const BYTE *>(static_cast<uintptr_t>(data[i].Ptr)), data[i].Size);
    }
    // The record points at the caller's descriptor and data and at the local text, so a sink must
    // copy what it wants to keep after it returns.
    ORVEX_TRACE_RECORD r{};
    r.kind = OrvexTraceEvent;
    r.provider = guid;
    r.descriptor = d;
    r.level = d->Level;
    r.fieldCount = count - first;
    r.fields = count > first ? data + first : nullptr;
    r.text = text.c_str();
    Deliver(r);
    return ERROR_SUCCESS;
}
} // namespace

// --- manifest providers ---

extern "C" ULONG EventRegister(LPCGUID providerId, PENABLECALLBACK enableCallback, PVOID callbackContext,
                               PREGHANDLE regHandle)
{
    if (providerId == nullptr || regHandle == nullptr)
        return ERROR_INVALID_PARAMETER;
    std::vector<PendingCall> calls;
    {
        Tracing &t = S();
        std::lock_guard<std::mutex> g(t.lock);
        REGHANDLE h = t.next;
        t.next += 4;
        Provider p;
        p.guid = *providerId;
        p.callback = enableCallback;
        p.context = callbackContext;
        auto s = t.sessions.find(*providerId);
        // The session may be older than the registration. The provider then starts enabled and its
        // callback runs before EventRegister returns.
        if (s != t.sessions.end())
        {
            p.enabled = true;
            p.session = s->second;
            if (enableCallback)
                calls.push_back(PendingCall{enableCallback, nullptr, *providerId, callbackContext, true, s->second, 0});
        }
        t.providers[h] = p;
        *regHandle = h;
    }
    // Runs after the handle has been stored through regHandle, so the callback can already use it.
    Run(calls);
    return ERROR_SUCCESS;
}

// Drops the registration without calling its enable callback. The session stays, so registering
// the same GUID again starts enabled.
extern "C" ULONG EventUnregister(REGHANDLE regHandle)
{
    std::lock_guard<std::mutex> g(S().lock);
    return S().providers.erase(regHandle) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

extern "C" ULONG EventSetInformation(REGHANDLE regHandle, EVENT_INFO_CLASS informationClass, PVOID information,
                                     ULONG informationLength)
{
    std::lock_guard<std::mutex> g(S().lock);
    auto it = S().providers.find(regHandle);
    // The handle is checked before the class, so an unknown handle gives the handle error even for
    // an unsupported class.
    if (it == S().providers.end())
        return ERROR_INVALID_HANDLE;
    if (informationClass != EventProviderSetTraits)
        return ERROR_NOT_SUPPORTED;
    if (information == nullptr && informationLength > 0)
        return ERROR_INVALID_PARAMETER;
    auto *p = static_cast<const BYTE *>(information);
    // Replaces earlier traits with a copy, so the caller may free its buffer. A length of 0 clears
    // them.
    it->second.traits.assign(p, p + informationLength);
    return ERROR_SUCCESS;
}

extern "C" ULONG EventWrite(REGHANDLE regHandle, PCEVENT_DESCRIPTOR descriptor, ULONG userDataCount,
                            PEVENT_DATA_DESCRIPTOR userData)
{
    return WriteEvent(regHandle, descriptor, userDataCount, userData);
}

// The two unnamed GUIDs are ignored, so the record is the same as one from EventWrite.
extern "C" ULONG EventWriteTransfer(REGHANDLE regHandle, PCEVENT_DESCRIPTOR descriptor, LPCGUID, LPCGUID,
                                    ULONG userDataCount, PEVENT_DATA_DESCRIPTOR userData)
{
    return WriteEvent(regHandle, descriptor, userDataCount, userData);
}

extern "C" ULONG EventWriteString(REGHANDLE regHandle, UCHAR level, ULONGLONG keyword, PCWSTR text)
{
    EVENT_DESCRIPTOR d{};
    d.Level = level;
    d.Keyword = keyword;
    std::string narrow = OrvexWideToUtf8(text);
    EVENT_DATA_DESCRIPTOR item;
    // The size includes the terminator, by which RenderField knows the field as text: "hi" is sent
    // as 3 bytes and shown in quotes. narrow must outlive the write, as the item only points at
    // it.
    EventDataDescCreate(&item, narrow.c_str(), static_cast<ULONG>(narrow.size() + 1));
    return WriteEvent(regHandle, &d, 1, &item);
}

extern "C" BOOLEAN EventEnabled(REGHANDLE regHandle, PCEVENT_DESCRIPTOR descriptor)
{
    if (descriptor == nullptr)
        return FALSE;
    return EventProviderEnabled(regHandle, descriptor->Level, descriptor->Keyword);
}

// Answers from the session alone. The sink's level is not asked, so an event reported as enabled
// may still be dropped in Deliver.
extern "C" BOOLEAN EventProviderEnabled(REGHANDLE regHandle, UCHAR level, ULONGLONG keyword)
{
    std::lock_guard<std::mutex> g(S().lock);
    auto it = S().providers.find(regHandle);
    if (it == S().providers.end() || !it->second.enabled)
        return FALSE;
    return SessionTakes(it->second.session, level, keyword) ? TRUE : FALSE;
}

// --- classic providers ---

extern "C" ULONG RegisterTraceGuidsW(WMIDPREQUEST requestAddress, PVOID requestContext, LPCGUID controlGuid,
                                     ULONG guidCount, PTRACE_GUID_REGISTRATION traceGuidReg, LPCWSTR, LPCWSTR,
                                     PTRACEHANDLE registrationHandle)
{
    // The callback is required here, unlike in EventRegister, as a classic provider learns its
    // logger handle through it.
    if (requestAddress == nullptr || controlGuid == nullptr || registrationHandle == nullptr ||
        (guidCount > 0 && traceGuidReg == nullptr))
        return ERROR_INVALID_PARAMETER;
    std::vector<PendingCall> calls;
    {
        Tracing &t = S();
        std::lock_guard<std::mutex> g(t.lock);
        TRACEHANDLE h = t.next;
        t.next += 4;
        Classic c;
        c.guid = *controlGuid;
        c.callback = requestAddress;
        c.context = requestContext;
        for (ULONG i = 0; i < guidCount; ++i)
            traceGuidReg[i].RegHandle = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(h + 1 + i));
        auto s = t.sessions.find(*controlGuid);
        if (s != t.sessions.end())
            calls.push_back(EnableClassic(c, s->second));
        // Stored after EnableClassic has filled in the logger handle; a copy made earlier would
        // look disabled.
        t.classics[h] = c;
        *registrationHandle = h;
    }
    Run(calls);
    return ERROR_SUCCESS;
}

// Takes the logger handle away as well, so later messages written with it fail. The control
// callback is not called.
extern "C" ULONG UnregisterTraceGuids(TRACEHANDLE registrationHandle)
{
    std::lock_guard<std::mutex> g(S().lock);
    auto it = S().classics.find(registrationHandle);
    if (it == S().classics.end())
        return ERROR_INVALID_PARAMETER;
    if (it->second.logger)
        S().loggers.erase(it->second.logger);
    S().classics.erase(it);
    return ERROR_SUCCESS;
}

// Meant for the buffer that a control callback receives. It also works during a disable, because
// the logger is erased only after the callbacks have run.
extern "C" TRACEHANDLE GetTraceLoggerHandle(PVOID buffer)
{
    if (buffer == nullptr)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return static_cast<TRACEHANDLE>(-1);
    }
    TRACEHANDLE h = static_cast<PWNODE_HEADER>(buffer)->u1.HistoricalContext;
    std::lock_guard<std::mutex> g(S().lock);
    if (S().loggers.count(h) == 0)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return static_cast<TRACEHANDLE>(-1);
    }
    return h;
}

extern "C" UCHAR GetTraceEnableLevel(TRACEHANDLE loggerHandle)
{
    std::lock_guard<std::mutex> g(S().lock);
    auto it = S().loggers.find(loggerHandle);
    // A session may itself have level 0, so the last error is what marks a failure; it is not
    // cleared on success.
    if (it == S().loggers.end())
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return it->second.level;
}

extern "C" ULONG GetTraceEnableFlags(TRACEHANDLE loggerHandle)
{
    std::lock_guard<std::mutex> g(S().lock);
    auto it = S().loggers.find(loggerHandle);
    if (it == S().loggers.end())
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    // These are the low 32 bits of the session's any mask, as stored by EnableClassic.
    return it->second.flags;
}

// The arguments are pairs of a pointer and a size_t, ended by a null pointer. A size passed as a
// plain int would be misread where size_t is wider. The session's level is not checked here; the
// caller can ask for it with GetTraceEnableLevel.
extern "C" ULONG TraceMessageVa(TRACEHANDLE loggerHandle, ULONG, LPCGUID messageGuid, USHORT messageNumber,
                                va_list args)
{
    GUID provider;
    {
        std::lock_guard<std::mutex> g(S().lock);
        auto it = S().loggers.find(loggerHandle);
        if (it == S().loggers.end())
            return ERROR_INVALID_HANDLE;
        provider = it->second.guid;
    }
    std::vector<EVENT_DATA_DESCRIPTOR> items;
    size_t total = 0;
    for (;;)
    {
        void *p = va_arg(args, void *);
        if (p == nullptr)
            break;
        size_t n = va_arg(args, size_t);
        total += n;
        // Checked before the item is added: 64 items are accepted and a 65th fails the whole
        // message, with nothing delivered.
        if (total > TRACE_MESSAGE_MAXIMUM_SIZE || items.size() >= 64)
            return ERROR_INVALID_PARAMETER;
        EVENT_DATA_DESCRIPTOR d;
        EventDataDescCreate(&d, p, static_cast<ULONG>(n));
        items.push_back(d);
    }
    char head[96];
    // The text names the message GUID if there is one, else the control GUID; the record's
    // provider is the control GUID in both cases.
    snprintf(head, sizeof(head), "%s message %u:", GuidText(messageGuid ? *messageGuid : provider).c_str(),
             messageNumber);
    std::string text = head;
    for (size_t i = 0; i < items.size(); ++i)
    {
        text += i == 0 ? " " : ", ";
        text += RenderField(reinterpret_cast<const BYTE *>(static_cast<uintptr_t>(items[i].Ptr)), items[i].Size);
    }
    ORVEX_TRACE_RECORD r{};
    r.kind = OrvexTraceMessageKind;
    r.provider = provider;
    // Messages carry no level of their own, so they pass as information and are dropped while the
    // sink level is at its default of error.
    r.level = TRACE_LEVEL_INFORMATION;
    r.messageNumber = messageNumber;
    r.messageGuid = messageGuid;
    r.fieldCount = static_cast<ULONG>(items.size());
    r.fields = items.empty() ? nullptr : items.data();
    r.text = text.c_str();
    Deliver(r);
    return ERROR_SUCCESS;
}

extern "C" ULONG TraceMessage(TRACEHANDLE loggerHandle, ULONG messageFlags, LPCGUID messageGuid, ULONG messageNumber,
                              ...)
{
    va_list args;
    va_start(args, messageNumber);
    // The number is a ULONG in the signature because va_start needs a last parameter that default
    // promotion does not change. Only its low 16 bits are kept: 0x10001 becomes 1.
    ULONG r = TraceMessageVa(loggerHandle, messageFlags, messageGuid, static_cast<USHORT>(messageNumber), args);
    va_end(args);
    return r;
}

extern "C" void OutputDebugStringA(LPCSTR text)
{
    // Shown only if the sink level reaches verbose. Null text gives an empty line.
    OrvexTraceWriteText(nullptr, TRACE_LEVEL_VERBOSE, text ? text : "");
}

extern "C" void OutputDebugStringW(LPCWSTR text)
{
    OrvexTraceWriteText(nullptr, TRACE_LEVEL_VERBOSE, OrvexWideToUtf8(text).c_str());
}

// --- stand-in controls ---

void OrvexTraceEnableProvider(const GUID &provider, UCHAR level, ULONGLONG matchAnyKeyword, ULONGLONG matchAllKeyword)
{
    std::vector<PendingCall> calls;
    {
        Tracing &t = S();
        std::lock_guard<std::mutex> g(t.lock);
        Session s{level, matchAnyKeyword, matchAllKeyword};
        // Recorded even if nobody has registered this GUID yet, and replaces an earlier session.
        // Providers that are already enabled are called again with the new values.
        t.sessions[provider] = s;
        for (auto &[h, p] : t.providers)
            if (p.guid == provider)
            {
                p.enabled = true;
                p.session = s;
                if (p.callback)
                    calls.push_back(PendingCall{p.callback, nullptr, provider, p.context, true, s, 0});
            }
        for (auto &[h, c] : t.classics)
            if (c.guid == provider)
                calls.push_back(EnableClassic(c, s));
    }
    Run(calls);
}

void OrvexTraceDisableProvider(const GUID &provider)
{
    std::vector<PendingCall> calls;
    std::vector<TRACEHANDLE> ended;
    {
        Tracing &t = S();
        std::lock_guard<std::mutex> g(t.lock);
        t.sessions.erase(provider);
        // Only enabled providers are called, so a second disable in a row makes no callbacks.
        for (auto &[h, p] : t.providers)
            if (p.guid == provider && p.enabled)
            {
                p.enabled = false;
                p.session = Session{};
                if (p.callback)
                    calls.push_back(PendingCall{p.callback, nullptr, provider, p.context, false, {}, 0});
            }
        for (auto &[h, c] : t.classics)
            if (c.guid == provider && c.logger != 0)
            {
                // enable stays false, which makes Run send the disable request.
                PendingCall call;
                call.control = c.callback;
                call.guid = c.guid;
                call.context = c.context;
                call.logger = c.logger;
                calls.push_back(call);
                ended.push_back(c.logger);
                // Cleared under the lock, so an enable that comes in while the callbacks run gets
                // a new handle, and erasing the ended ones below does not touch it.
                c.logger = 0;
            }
    }
    // The control callback may still read the session's level and flags while it handles the disable.
    Run(calls);
    std::lock_guard<std::mutex> g(S().lock);
    for (TRACEHANDLE l : ended)
        S().loggers.erase(l);
}

// A null sink brings back the default one. A delivery that has already copied the old pair may
// still call it after this returns, so the old context must outlive such calls.
void OrvexTraceSetSink(OrvexTraceSinkFn sink, void *context)
{
    std::lock_guard<std::mutex> g(S().lock);
    S().sink = sink;
    S().sinkContext = context;
}

// Overrides the environment until OrvexTraceReset.
void OrvexTraceSetLevel(UCHAR level)
{
    S().level.store(level);
}

UCHAR OrvexTraceGetLevel()
{
    return SinkLevel();
}

// Needs no registration or session: only the sink level decides whether the line appears. Without
// a provider the record carries GUID_NULL and the line has no GUID in front.
void OrvexTraceWriteText(const GUID *provider, UCHAR level, const char *text)
{
    std::string line;
    if (provider)
        line = GuidText(*provider) + " ";
    line += text ? text : "";
    ORVEX_TRACE_RECORD r{};
    r.kind = OrvexTraceText;
    r.provider = provider ? *provider : GUID_NULL;
    r.level = level;
    r.text = line.c_str();
    Deliver(r);
}

// Returns to the starting state without calling any provider. Handles still held by callers stop
// working, and the level is read from the environment again when next needed.
void OrvexTraceReset()
{
    std::lock_guard<std::mutex> g(S().lock);
    S().sessions.clear();
    S().providers.clear();
    S().classics.clear();
    S().loggers.clear();
    S().sink = nullptr;
    S().sinkContext = nullptr;
    S().level.store(-1);
    // The default sink looks at ORVEX_TRACE_FILE again on its next line.
    std::lock_guard<std::mutex> out(S().outputLock);
    // Closed under outputLock, so no thread is in the middle of writing a line to it. This
    // function takes outputLock while holding lock, so code that holds outputLock must not take
    // lock.
    if (S().output)
        fclose(S().output);
    S().output = nullptr;
    S().outputOpened = false;
}
