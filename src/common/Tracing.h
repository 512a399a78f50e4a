// Tracing of the transform and the 3A side: software trace messages, scoped function tracers, the two registry
// switches and the manifest-based event provider with its printf-style and typed event writers.
#pragma once

#include <platform/types.h>

// Event switch word "EnableETW" (9 when missing or 0) and the extra-event switch "EnableExtraETWTraceLog" (0 when
// missing), read once at module load from HKLM\SYSTEM\ControlSet001\Services\camera\Parameters.
extern DWORD g_EnableETW;
extern DWORD g_EnableExtraETWTraceLog;

// Bits of the event switch word.
enum : DWORD
{
    ETW_SWITCH_PROBE = 0x1,            // probe events 101 to 104
    ETW_SWITCH_3A_PROBE = 0x2,         // 3A event 204
    ETW_SWITCH_3A_CONVERGE = 0x4,      // 3A convergence events 205 to 207
    ETW_SWITCH_3A_RESULT = 0x04000000, // 3A result events 201 to 203
    ETW_SWITCH_PNP = 0x80000000,       // PnP prints
};

// Levels of EtwPrintf: each selects one of the events 1 to 5 and its enable class.
enum : DWORD
{
    ETW_PRINTF_VERBOSE = 1,
    ETW_PRINTF_INFO = 2,
    ETW_PRINTF_WARNING = 4,
    ETW_PRINTF_ERROR = 8,
    ETW_PRINTF_CRITICAL = 16,
};

// Software trace levels (the platform's trace levels: 1 critical, 2 error, 3 warning, 4 information, 5 verbose).
enum : UCHAR
{
    DMFT_TRACE_CRITICAL = 1,
    DMFT_TRACE_ERROR = 2,
    DMFT_TRACE_WARNING = 3,
    DMFT_TRACE_INFO = 4,
    DMFT_TRACE_VERBOSE = 5,
};

// Software trace control: registered by the module entry on process attach, unregistered on detach.
ULONG SoftwareTraceRegister();
void SoftwareTraceUnregister();
// Writes one software trace message (formatted, cut at 511 bytes).
void DmftTrace(UCHAR level, const char *format, ...) __attribute__((format(printf, 2, 3)));

// Module load: reads both switches, then registers the event provider when the switch word is non-zero.
void EtwStartup();
// Module unload: unregisters the provider when the switch word is non-zero.
void EtwShutdown();
// Reads the two switches into g_EnableETW and g_EnableExtraETWTraceLog.
void EtwReadSwitches();
// Enable bits of the eight event classes (classes 0 to 4: events 1 to 5; 5: PROBE; 6: O3A; 7: EVENT).
DWORD EtwGetEnableBits();
// 1 while the provider is registered.
BOOL EtwIsRegistered();

// Writes "<name> enter" on construction and "<name> leave" on destruction as software trace messages at the level
// given (information by default).
class CTraceScope
{
  public:
    explicit CTraceScope(const char *name, UCHAR level = DMFT_TRACE_INFO);
    ~CTraceScope();
    CTraceScope(const CTraceScope &) = delete;
    CTraceScope &operator=(const CTraceScope &) = delete;

  private:
    const char *m_name;
    UCHAR m_level;
};

// While the PnP bit of the switch word is set: "[DMFT]<PNP><name>+" on construction and "[DMFT]<PNP><name>-" on
// destruction through EtwPrintf at level 1.
class CPnpTraceScope
{
  public:
    explicit CPnpTraceScope(const char *name);
    ~CPnpTraceScope();
    CPnpTraceScope(const CPnpTraceScope &) = delete;
    CPnpTraceScope &operator=(const CPnpTraceScope &) = delete;

  private:
    const char *m_name;
};

// Formats at most 255 bytes, writes them as a software trace message, then as event 1 to 5 chosen by level
// (1, 2, 4, 8, 16) while that event's class is enabled.
void EtwPrintf(DWORD level, const char *format, ...) __attribute__((format(printf, 2, 3)));

void EtwWrite3AFlowEvent(const char *flow, UINT64 bufid);
void EtwWriteStreamEvent(const char *func, const char *msg, UINT64 streamId, UINT64 bufId, UINT32 snrId, INT64 hr,
                         UINT32 streamState, UINT32 width, UINT32 height, UINT32 fps);
void EtwWriteJpegEvent(const char *msg, UINT32 width, UINT32 height, UINT32 size);
// a and b go out as width and height, c as the 64-bit stream id.
void EtwWriteFlowEvent(const char *msg, UINT32 a, UINT32 b, UINT64 c);
void EtwWriteAeResultEvent(const char *funcName, float etMs, float ag, float dg, UINT32 iso, float aperture,
                           UINT32 totalExp);
void EtwWriteAfResultEvent(const char *funcName, UINT64 timestamp, UINT32 action, UINT32 status, UINT32 distance,
                           UINT32 nextVcm, UINT32 ifUseAst, UINT32 ifLfr);
void EtwWriteAwbResultEvent(const char *funcName, float accurateR, float accurateB, float finalR, float finalB,
                            UINT32 cctEst, float distCvg);
void EtwWrite3AProbeEvent(const char *func, const char *msg, UINT32 bufid);
void EtwWriteAeConvergeEvent(const char *func, const char *msg, UINT32 val);
void EtwWriteAfConvergeEvent(const char *func, const char *msg, UINT32 val);
void EtwWriteAwbConvergeEvent(const char *func, const char *msg, UINT32 val);
