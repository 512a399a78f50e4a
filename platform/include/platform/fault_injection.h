// Fault injection of the platform stand-in and the simulated camera (no Windows counterpart). A test or the host
// arms a fault by kind, the event it hits (the n-th event of that kind, counted from 1) and how many events in a row
// it hits; the stand-ins count their events and fail the armed ones. Everything is deterministic: the same arming
// and the same run give the same failures. Disarmed (the default), a site costs one relaxed load.
#pragma once

#include <platform/types.h>

typedef enum ORVEX_FAULT_KIND
{
    ORVEX_FAULT_ALLOC = 0,      // COM task memory, media buffers and samples, the process heap and the aligned heap
                                // of the camera libraries (details "CoTaskMemAlloc", ..., "HeapAlloc",
                                // "HeapReAlloc", "_aligned_malloc")
    ORVEX_FAULT_KS_PROPERTY,    // a driver property (detail "{set}/id" or a prefix of it)
    ORVEX_FAULT_KS_METHOD,      // a driver method (same detail)
    ORVEX_FAULT_FRAME_DROP,     // the driver skips a sensor frame
    ORVEX_FAULT_FRAME_LATE,     // the driver delivers a frame late
    ORVEX_FAULT_FRAME_REPEAT,   // the driver delivers a frame's time stamp twice
    ORVEX_FAULT_FRAME_REORDER,  // the driver delivers a frame's time stamp before the previous one
    ORVEX_FAULT_PSYS_ERROR,     // a PSYS command completes with a device error word
    ORVEX_FAULT_PSYS_LATE,      // a PSYS command completes late
    ORVEX_FAULT_PSYS_NEVER,     // a PSYS command never completes
    ORVEX_FAULT_PSYS_REMOVED,   // the PSYS device is gone: its requests fail from this one on
    ORVEX_FAULT_DEVICE_REMOVED, // the camera is gone: its frames and requests fail from this one on
    ORVEX_FAULT_D3D_REMOVED,    // the Direct3D device is removed
    ORVEX_FAULT_JPEG_FAIL,      // the JPEG encoder fails a frame
    ORVEX_FAULT_HEVC_FAIL,      // the HEVC encoder fails a frame
    ORVEX_FAULT_FILE_MISSING,   // a file opened for reading is not found (detail: part of its name)
    ORVEX_FAULT_FILE_TRUNCATED, // a file read ends at half its length (same detail)
    ORVEX_FAULT_H264_FAIL,      // the H.264 encoder fails a frame
    ORVEX_FAULT_FILE_CHANGED,   // a file read shows changed bytes: from its middle on, at most
                                // ORVEX_FAULT_CHANGED_BYTES of them inverted, as if rewritten on disk (same detail)
    ORVEX_FAULT_KINDS
} ORVEX_FAULT_KIND;

// The delay of a late frame or a late PSYS completion, and the error word of a failed command.
#define ORVEX_FAULT_LATE_MS 200
#define ORVEX_FAULT_PSYS_ERROR_WORD 0x0000E001u
// The bytes a changed file shows inverted.
#define ORVEX_FAULT_CHANGED_BYTES 64

// Arms `kind` to fail `count` events in a row from the `at`-th (counted from 1 since the last arming of the kind);
// count 0 fails every event from then on. `detail` (may be null) limits the counted events to those whose own
// detail contains it; "!<name>[,<name>...]" to those whose detail contains none of the names (an allocation by any
// site but the named ones). Arming a kind resets its counts. E_INVALIDARG for an unknown kind or `at` 0.
extern "C" ORVEX_PLATFORM_API HRESULT OrvexFaultArm(ORVEX_FAULT_KIND kind, ULONG at, ULONG count, const char *detail);
// The same from text, "<kind>@<n>[x<count>][:<detail>]" (the host's fault=); the count is 1 when not given, but 0
// for the removal kinds (a removed device stays removed). S_OK, or E_INVALIDARG with nothing armed for text that
// does not parse.
extern "C" ORVEX_PLATFORM_API HRESULT OrvexFaultArmText(const char *text);
// Disarms every kind and resets the counts; a fault that clears lets the world work again.
extern "C" ORVEX_PLATFORM_API void OrvexFaultClear(void);
// The seed of the stand-ins' own choices under a fault (which frame a reordering swaps with, for instance) and of
// OrvexFaultRandom.
extern "C" ORVEX_PLATFORM_API void OrvexFaultSeed(UINT64 seed);
extern "C" ORVEX_PLATFORM_API UINT64 OrvexFaultRandom(void);
// Counts one event of `kind` (detail may be null) and answers TRUE when it is to fail, writing the trace line
// "fault: <kind> injected at event <n>[ (<detail>)]".
extern "C" ORVEX_PLATFORM_API BOOL OrvexFaultHit(ORVEX_FAULT_KIND kind, const char *detail);
// The same for an event that counts only when the arming names it (a detail that matches, "!..." forms excluded):
// a second kind of event for a kind armed by its first one by default (the camera's requests beside its frames).
extern "C" ORVEX_PLATFORM_API BOOL OrvexFaultHitNamed(ORVEX_FAULT_KIND kind, const char *detail);
// The same for a driver property or method: the detail is "{set}/id".
extern "C" ORVEX_PLATFORM_API BOOL OrvexFaultHitKs(ORVEX_FAULT_KIND kind, REFGUID set, ULONG id);
// TRUE once the kind failed an event and stays failing (count 0): a removed device stays removed until cleared.
extern "C" ORVEX_PLATFORM_API BOOL OrvexFaultActive(ORVEX_FAULT_KIND kind);
// Events counted and events failed since the kind was armed.
extern "C" ORVEX_PLATFORM_API ULONG OrvexFaultEvents(ORVEX_FAULT_KIND kind);
extern "C" ORVEX_PLATFORM_API ULONG OrvexFaultFired(ORVEX_FAULT_KIND kind);
// "alloc", "ks-property", ... "file-truncated", "h264-fail", "file-changed"; null for an unknown kind. FromName answers
// FALSE for an unknown name.
extern "C" ORVEX_PLATFORM_API const char *OrvexFaultName(ORVEX_FAULT_KIND kind);
extern "C" ORVEX_PLATFORM_API BOOL OrvexFaultKindFromName(const char *name, ORVEX_FAULT_KIND *kind);
