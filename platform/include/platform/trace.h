// Event tracing of the platform stand-in: manifest-style providers (EventRegister/EventWrite), classic
// software-trace providers (RegisterTraceGuids/TraceMessage), and the sink that receives what they write.
//
// A provider writes only while a trace session has enabled it, as on Windows: the stand-in's session is
// OrvexTraceEnableProvider / OrvexTraceDisableProvider, which call the registered enable or control
// callbacks (also for a provider registered later). Everything written reaches the sink when its level
// passes the sink's level (ORVEX_TRACE_LEVEL, default 2 = critical and errors; level 0 always passes).
// The default sink writes one line per record to stderr, or appends to the file ORVEX_TRACE_FILE.
#pragma once

#include <platform/types.h>

#include <cstdarg>

typedef ULONGLONG REGHANDLE;
typedef REGHANDLE *PREGHANDLE;
typedef ULONG64 TRACEHANDLE;
typedef TRACEHANDLE *PTRACEHANDLE;

#define TRACE_LEVEL_NONE 0
#define TRACE_LEVEL_CRITICAL 1
#define TRACE_LEVEL_FATAL 1
#define TRACE_LEVEL_ERROR 2
#define TRACE_LEVEL_WARNING 3
#define TRACE_LEVEL_INFORMATION 4
#define TRACE_LEVEL_VERBOSE 5
#define WINEVENT_LEVEL_LOG_ALWAYS 0
#define WINEVENT_LEVEL_CRITICAL 1
#define WINEVENT_LEVEL_ERROR 2
#define WINEVENT_LEVEL_WARNING 3
#define WINEVENT_LEVEL_INFO 4
#define WINEVENT_LEVEL_VERBOSE 5

typedef struct _EVENT_DESCRIPTOR
{
    USHORT Id;
    UCHAR Version;
    UCHAR Channel;
    UCHAR Level;
    UCHAR Opcode;
    USHORT Task;
    ULONGLONG Keyword;
} EVENT_DESCRIPTOR, *PEVENT_DESCRIPTOR;
typedef const EVENT_DESCRIPTOR *PCEVENT_DESCRIPTOR;

#define EVENT_DATA_DESCRIPTOR_TYPE_NONE 0
#define EVENT_DATA_DESCRIPTOR_TYPE_EVENT_METADATA 1
#define EVENT_DATA_DESCRIPTOR_TYPE_PROVIDER_METADATA 2
#define EVENT_DATA_DESCRIPTOR_TYPE_TIMESTAMP_OVERRIDE 3

typedef struct _EVENT_DATA_DESCRIPTOR
{
    ULONGLONG Ptr;
    ULONG Size;
    union {
        ULONG Reserved;
        struct
        {
            UCHAR Type;
            UCHAR Reserved1;
            USHORT Reserved2;
        } s;
    } u;
} EVENT_DATA_DESCRIPTOR, *PEVENT_DATA_DESCRIPTOR;

inline void EventDataDescCreate(PEVENT_DATA_DESCRIPTOR descriptor, const VOID *data, const ULONG size)
{
    descriptor->Ptr = static_cast<ULONGLONG>(reinterpret_cast<ULONG_PTR>(data));
    descriptor->Size = size;
    descriptor->u.Reserved = 0;
}

inline void EventDescCreate(PEVENT_DESCRIPTOR descriptor, USHORT id, UCHAR version, UCHAR channel, UCHAR level,
                            USHORT task, UCHAR opcode, ULONGLONG keyword)
{
    descriptor->Id = id;
    descriptor->Version = version;
    descriptor->Channel = channel;
    descriptor->Level = level;
    descriptor->Task = task;
    descriptor->Opcode = opcode;
    descriptor->Keyword = keyword;
}

typedef struct _EVENT_FILTER_DESCRIPTOR
{
    ULONGLONG Ptr;
    ULONG Size;
    ULONG Type;
} EVENT_FILTER_DESCRIPTOR, *PEVENT_FILTER_DESCRIPTOR;

#define EVENT_CONTROL_CODE_DISABLE_PROVIDER 0
#define EVENT_CONTROL_CODE_ENABLE_PROVIDER 1
#define EVENT_CONTROL_CODE_CAPTURE_STATE 2

typedef VOID(NTAPI *PENABLECALLBACK)(LPCGUID sourceId, ULONG isEnabled, UCHAR level, ULONGLONG matchAnyKeyword,
                                     ULONGLONG matchAllKeyword, PEVENT_FILTER_DESCRIPTOR filterData,
                                     PVOID callbackContext);

typedef enum _EVENT_INFO_CLASS
{
    EventProviderBinaryTrackInfo = 0,
    EventProviderSetReserved1 = 1,
    EventProviderSetTraits = 2,
    EventProviderUseDescriptorType = 3,
    MaxEventInfo = 4
} EVENT_INFO_CLASS;

// Results are Win32 codes: ERROR_INVALID_PARAMETER for null arguments, ERROR_INVALID_HANDLE for an unknown
// registration handle. EventWrite on a provider no session enables writes nothing and succeeds.
extern "C" ORVEX_PLATFORM_API ULONG EventRegister(LPCGUID providerId, PENABLECALLBACK enableCallback,
                                                  PVOID callbackContext, PREGHANDLE regHandle);
extern "C" ORVEX_PLATFORM_API ULONG EventUnregister(REGHANDLE regHandle);
extern "C" ORVEX_PLATFORM_API ULONG EventSetInformation(REGHANDLE regHandle, EVENT_INFO_CLASS informationClass,
                                                        PVOID information, ULONG informationLength);
extern "C" ORVEX_PLATFORM_API ULONG EventWrite(REGHANDLE regHandle, PCEVENT_DESCRIPTOR descriptor, ULONG userDataCount,
                                               PEVENT_DATA_DESCRIPTOR userData);
extern "C" ORVEX_PLATFORM_API ULONG EventWriteTransfer(REGHANDLE regHandle, PCEVENT_DESCRIPTOR descriptor,
                                                       LPCGUID activityId, LPCGUID relatedActivityId,
                                                       ULONG userDataCount, PEVENT_DATA_DESCRIPTOR userData);
extern "C" ORVEX_PLATFORM_API ULONG EventWriteString(REGHANDLE regHandle, UCHAR level, ULONGLONG keyword, PCWSTR text);
// True when a session takes the event: its level is 0 or not above the session's level (session level 0 takes
// every level), and its keyword is 0 or matches any of the session's match-any bits and all its match-all bits.
extern "C" ORVEX_PLATFORM_API BOOLEAN EventEnabled(REGHANDLE regHandle, PCEVENT_DESCRIPTOR descriptor);
extern "C" ORVEX_PLATFORM_API BOOLEAN EventProviderEnabled(REGHANDLE regHandle, UCHAR level, ULONGLONG keyword);

// --- Classic software-trace providers ---

typedef enum _WMIDPREQUESTCODE
{
    WMI_GET_ALL_DATA = 0,
    WMI_GET_SINGLE_INSTANCE = 1,
    WMI_SET_SINGLE_INSTANCE = 2,
    WMI_SET_SINGLE_ITEM = 3,
    WMI_ENABLE_EVENTS = 4,
    WMI_DISABLE_EVENTS = 5,
    WMI_ENABLE_COLLECTION = 6,
    WMI_DISABLE_COLLECTION = 7,
    WMI_REGINFO = 8,
    WMI_EXECUTE_METHOD = 9,
    WMI_CAPTURE_STATE = 10
} WMIDPREQUESTCODE;

// The control callback receives a WNODE_HEADER as its buffer; GetTraceLoggerHandle reads the session from it.
typedef ULONG(WINAPI *WMIDPREQUEST)(WMIDPREQUESTCODE requestCode, PVOID requestContext, ULONG *bufferSize,
                                    PVOID buffer);

typedef struct _WNODE_HEADER
{
    ULONG BufferSize;
    ULONG ProviderId;
    union {
        ULONG64 HistoricalContext;
        struct
        {
            ULONG Version;
            ULONG Linkage;
        } s;
    } u1;
    union {
        ULONG CountLost;
        HANDLE KernelHandle;
        LARGE_INTEGER TimeStamp;
    } u2;
    GUID Guid;
    ULONG ClientContext;
    ULONG Flags;
} WNODE_HEADER, *PWNODE_HEADER;

typedef struct _TRACE_GUID_REGISTRATION
{
    LPCGUID Guid;
    HANDLE RegHandle;
} TRACE_GUID_REGISTRATION, *PTRACE_GUID_REGISTRATION;

#define TRACE_MESSAGE_SEQUENCE 1u
#define TRACE_MESSAGE_GUID 2u
#define TRACE_MESSAGE_COMPONENTID 4u
#define TRACE_MESSAGE_TIMESTAMP 8u
#define TRACE_MESSAGE_PERFORMANCE_TIMESTAMP 16u
#define TRACE_MESSAGE_SYSTEMINFO 32u
#define TRACE_MESSAGE_MAXIMUM_SIZE (64 * 1024)

extern "C" ORVEX_PLATFORM_API ULONG RegisterTraceGuidsW(WMIDPREQUEST requestAddress, PVOID requestContext,
                                                        LPCGUID controlGuid, ULONG guidCount,
                                                        PTRACE_GUID_REGISTRATION traceGuidReg, LPCWSTR mofImagePath,
                                                        LPCWSTR mofResourceName, PTRACEHANDLE registrationHandle);
extern "C" ORVEX_PLATFORM_API ULONG UnregisterTraceGuids(TRACEHANDLE registrationHandle);
// (TRACEHANDLE)INVALID_HANDLE_VALUE with ERROR_INVALID_HANDLE when the buffer carries no session.
extern "C" ORVEX_PLATFORM_API TRACEHANDLE GetTraceLoggerHandle(PVOID buffer);
extern "C" ORVEX_PLATFORM_API UCHAR GetTraceEnableLevel(TRACEHANDLE loggerHandle);
extern "C" ORVEX_PLATFORM_API ULONG GetTraceEnableFlags(TRACEHANDLE loggerHandle);
// The variable arguments are (pointer, size_t length) pairs ended by a null pointer. Messages carry no level of
// their own; they reach the sink at TRACE_LEVEL_INFORMATION. A session that was
// disabled meanwhile gives ERROR_INVALID_HANDLE. The message number (a USHORT) is taken in its promoted type: the
// variable arguments start after it, and a last named parameter that promotion widens leaves them undefined.
extern "C" ORVEX_PLATFORM_API ULONG TraceMessage(TRACEHANDLE loggerHandle, ULONG messageFlags, LPCGUID messageGuid,
                                                 ULONG messageNumber, ...);
extern "C" ORVEX_PLATFORM_API ULONG TraceMessageVa(TRACEHANDLE loggerHandle, ULONG messageFlags, LPCGUID messageGuid,
                                                   USHORT messageNumber, va_list args);

extern "C" ORVEX_PLATFORM_API void OutputDebugStringA(LPCSTR text);
extern "C" ORVEX_PLATFORM_API void OutputDebugStringW(LPCWSTR text);

// --- Stand-in controls ---

enum OrvexTraceKind
{
    OrvexTraceEvent = 0,   // EventWrite / EventWriteTransfer / EventWriteString
    OrvexTraceMessageKind, // TraceMessage
    OrvexTraceText,        // OrvexTraceWriteText / OutputDebugString
};

typedef struct _ORVEX_TRACE_RECORD
{
    OrvexTraceKind kind;
    GUID provider;                      // provider GUID (control GUID for messages, GUID_NULL for plain text)
    const EVENT_DESCRIPTOR *descriptor; // events only, else null
    UCHAR level;
    USHORT messageNumber; // messages only
    const GUID *messageGuid;
    ULONG fieldCount; // events: user data items (provider traits excluded); messages: arguments
    const EVENT_DATA_DESCRIPTOR *fields;
    const char *text; // the rendered line, never null
} ORVEX_TRACE_RECORD;

typedef void (*OrvexTraceSinkFn)(const ORVEX_TRACE_RECORD *record, void *context);

// Enables the provider for the session level and keywords, calling its enable callback (manifest providers)
// or its control callback with WMI_ENABLE_EVENTS (classic providers; the enable flags are the low 32 bits of
// matchAnyKeyword). The enabling stays for providers registered later.
ORVEX_PLATFORM_API void OrvexTraceEnableProvider(const GUID &provider, UCHAR level, ULONGLONG matchAnyKeyword,
                                                 ULONGLONG matchAllKeyword = 0);
ORVEX_PLATFORM_API void OrvexTraceDisableProvider(const GUID &provider);
// Null restores the default sink.
ORVEX_PLATFORM_API void OrvexTraceSetSink(OrvexTraceSinkFn sink, void *context);
ORVEX_PLATFORM_API void OrvexTraceSetLevel(UCHAR level);
ORVEX_PLATFORM_API UCHAR OrvexTraceGetLevel();
// A plain text record (provider may be null) for the system's software trace lines.
ORVEX_PLATFORM_API void OrvexTraceWriteText(const GUID *provider, UCHAR level, const char *text);
// Forgets every enabling and registration and restores the default sink, its level and output (tests).
ORVEX_PLATFORM_API void OrvexTraceReset();
