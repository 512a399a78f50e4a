// The simulated driver's side of the 3A extension object and the external-ISP controller: the pass-through
// method (set {9EBC8696-...}, method 2, 816 bytes) with embedded requests of the processing-amplifier, camera-control
// and extended camera-control sets, whose values (value, auto/manual flags, mode flags with lock, white-balance
// kind and preset) the driver keeps and answers; the boolean control {43964BD3-...}, the device switch
// {60D74783-...} and the work-queue word {8D696B3E-...} id 3. Every SET is logged.
#pragma once

#include <platform/ks.h>

// The knobs and the log, on a set of their own.
DEFINE_GUID(ORVEX_SIMCAMERA_EXT_PROPSET, 0x5e3a7c10, 0x2b1d, 0x4f6e, 0x9a, 0x41, 0x7e, 0x3d, 0x00, 0x0e, 0xca, 0x3e);
enum : ULONG
{
    // GET: {u32 count, then count x SimExtLogEntry} as far as the buffer holds. SET: clears the log only.
    ORVEX_SIMEXT_LOG = 0,
    // SET: forgets every kept value and the log.
    ORVEX_SIMEXT_RESET = 1,
    // SET u32: non-zero makes the device switch's GET answer 0x800700AA (with the value it holds).
    ORVEX_SIMEXT_SWITCH_BUSY = 2,
    // GET: SimExtWords, the last boolean control, device switch and work-queue word the driver took.
    ORVEX_SIMEXT_WORDS = 3,
    // GET: {u32 sends, then the last 124-byte media-type payload SET on {0ACC4AF0-...} id 0}.
    ORVEX_SIMEXT_MEDIA_PAYLOAD = 4,
};
constexpr ULONG kSimExtMediaPayloadSize = 124;

// One logged SET: the set's first word, the id, and the request's value words.
struct SimExtLogEntry
{
    UINT32 set;
    UINT32 id;
    INT32 value;     // standard controls: the value at 24; extended: the value at 40
    UINT32 flags;    // standard controls: the flags at 28; extended: the low word of the mode flags at 32
    UINT32 wbKind;   // at 44
    UINT32 wbPreset; // at 48
};
static_assert(sizeof(SimExtLogEntry) == 24);

struct SimExtWords
{
    UINT64 boolControl;
    UINT32 deviceSwitch;
    UINT32 workQueueWord;
    UINT32 modeWord; // the mode of the last pass-through to {EA3CC10E-...}
    UINT32 modeSends;
};

// True when the request is one of these; *hr is then its answer.
bool SimExtProperty(PKSPROPERTY property, ULONG length, LPVOID data, ULONG dataLength, ULONG *returned, HRESULT *hr);
// True for a pass-through GET of a kept control (answered in the buffer). A pass-through SET is kept and logged
// and then goes on to the driver's queue set as before (false).
bool SimExtMethod(PKSMETHOD method, ULONG length, LPVOID data, ULONG dataLength, ULONG *returned, HRESULT *hr);
