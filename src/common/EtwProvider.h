// The transform's manifest-based event provider: identity, channels, levels, keywords, tasks and event
// descriptors, with the manifest text and a decoder that renders a written event as a line.
#pragma once

#include <platform/trace.h>
#include <platform/types.h>

#include <string>

// {46A27E79-8E58-4B0D-B3DA-A7F27F79F2E4}
DEFINE_GUID(ORVEX_DMFT_PROVIDER_GUID, 0x46A27E79, 0x8E58, 0x4B0D, 0xB3, 0xDA, 0xA7, 0xF2, 0x7F, 0x79, 0xF2, 0xE4);
// Control GUID of the software trace messages. {F5D572EB-F640-4319-90D2-0746D2894E4D}
DEFINE_GUID(ORVEX_DMFT_SOFTWARE_TRACE_GUID, 0xF5D572EB, 0xF640, 0x4319, 0x90, 0xD2, 0x07, 0x46, 0xD2, 0x89, 0x4E, 0x4D);

#define ORVEX_DMFT_PROVIDER_NAME "Orvex-Camera-Orvex(R) AVStream Camera DeviceMFT"

enum : UCHAR
{
    ETW_CHANNEL_ANALYTIC = 16,
    ETW_CHANNEL_DEBUG = 17,
};

enum : ULONGLONG
{
    ETW_KEYWORD_DEVICEMFT = 0x1,
    ETW_KEYWORD_MFT0 = 0x2,
    ETW_KEYWORD_PSYSUSER = 0x4,
    ETW_KEYWORD_VXK = 0x8,
    ETW_KEYWORD_LIBKAQMZ = 0x10,
    ETW_KEYWORD_PROBE = 0x20,
    ETW_KEYWORD_O3A = 0x40,
    ETW_KEYWORD_EVENT = 0x80,
    // Channel keywords, one per channel in declaration order from the top bit down.
    ETW_KEYWORD_CHANNEL_ANALYTIC = 0x8000000000000000ull,
    ETW_KEYWORD_CHANNEL_DEBUG = 0x4000000000000000ull,
};

enum : USHORT
{
    ETW_TASK_NONE = 0,
    ETW_TASK_PROBE_3A = 1,
    ETW_TASK_PROBE_STREAM = 2,
    ETW_TASK_PROBE_S2S = 3,
    ETW_TASK_O3ARES_AE = 4,
    ETW_TASK_O3ARES_AF = 5,
    ETW_TASK_O3ARES_AWB = 6,
    ETW_TASK_EVENT_3A = 7,
    ETW_TASK_O3ACONV_AE = 8,
    ETW_TASK_O3ACONV_AF = 9,
    ETW_TASK_O3ACONV_AWB = 10,
    ETW_TASK_PROBE_L2P = 11,
};

// Enable classes: 0 to 4 are events 1 to 5, then one class per probe keyword.
enum : ULONG
{
    ETW_CLASS_VERBOSE = 0,
    ETW_CLASS_INFO = 1,
    ETW_CLASS_WARNING = 2,
    ETW_CLASS_ERROR = 3,
    ETW_CLASS_CRITICAL = 4,
    ETW_CLASS_PROBE = 5,
    ETW_CLASS_O3A = 6,
    ETW_CLASS_EVENT = 7,
    ETW_CLASS_COUNT = 8,
};

// Field types of the events.
enum class EtwFieldType
{
    AnsiString,
    UInt32,
    UInt64,
    Int64,
    Float,
};

struct EtwFieldInfo
{
    const char *name;
    EtwFieldType type;
};

struct EtwEventInfo
{
    EVENT_DESCRIPTOR descriptor;
    const char *message;
    ULONG fieldCount;
    const EtwFieldInfo *fields;
};

extern const EVENT_DESCRIPTOR DMFT_EVENT_VERBOSE;      // 1
extern const EVENT_DESCRIPTOR DMFT_EVENT_INFO;         // 2
extern const EVENT_DESCRIPTOR DMFT_EVENT_WARNING;      // 3
extern const EVENT_DESCRIPTOR DMFT_EVENT_ERROR;        // 4
extern const EVENT_DESCRIPTOR DMFT_EVENT_CRITICAL;     // 5
extern const EVENT_DESCRIPTOR DMFT_EVENT_PROBE_3A;     // 101
extern const EVENT_DESCRIPTOR DMFT_EVENT_PROBE_STREAM; // 102
extern const EVENT_DESCRIPTOR DMFT_EVENT_PROBE_S2S;    // 103
extern const EVENT_DESCRIPTOR DMFT_EVENT_PROBE_L2P;    // 104
extern const EVENT_DESCRIPTOR DMFT_EVENT_AE_RES;       // 201
extern const EVENT_DESCRIPTOR DMFT_EVENT_AF_RES;       // 202
extern const EVENT_DESCRIPTOR DMFT_EVENT_AWB_RES;      // 203
extern const EVENT_DESCRIPTOR DMFT_EVENT_3A;           // 204
extern const EVENT_DESCRIPTOR DMFT_EVENT_AE_CONVERGE;  // 205
extern const EVENT_DESCRIPTOR DMFT_EVENT_AF_CONVERGE;  // 206
extern const EVENT_DESCRIPTOR DMFT_EVENT_AWB_CONVERGE; // 207

// The event with this id, or null.
const EtwEventInfo *EtwFindEvent(USHORT id);
// Level and keyword that switch an enable class on.
UCHAR EtwClassLevel(ULONG enableClass);
ULONGLONG EtwClassKeyword(ULONG enableClass);
// Enable bits for a session's level and keyword masks.
ULONG EtwComputeEnableBits(UCHAR level, ULONGLONG matchAnyKeyword, ULONGLONG matchAllKeyword);

// Renders an event as "<message> name=value ..." from its user data (provider traits not included); fields that
// are missing or of the wrong size are shown as "?".
std::string EtwFormatEvent(const EVENT_DESCRIPTOR &descriptor, ULONG fieldCount, const EVENT_DATA_DESCRIPTOR *fields);

// The instrumentation manifest of the provider (XML), for tools that decode a trace.
std::string EtwManifestText();
