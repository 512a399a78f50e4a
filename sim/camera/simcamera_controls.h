// The simulated driver's answers to the camera controls the transform passes on: extended camera controls it
// does not answer itself (SET values kept and answered by GET, unknown ids refused), the HDR, low-light,
// exposure-feature, tracking-region and ISP-mode sets, and the camera-control privacy GET. Every SET is logged.
#pragma once

#include <platform/ks.h>

// The control SET log, on the driver's knob set: GET answers {u32 count, then count x {u32 set GUID Data1,
// u32 id, u32 value}} as far as the buffer holds (value: the low word of Flags for extended controls, else the
// first u32 of the data); SET clears the log and the stored values.
constexpr ULONG ORVEX_SIMCAMERA_CONTROL_LOG = 71;

// True when the request is one of these controls; *hr is then its answer.
bool SimControlProperty(PKSPROPERTY property, ULONG length, LPVOID data, ULONG dataLength, ULONG *returned,
                        HRESULT *hr);

// An 816-byte control record the 3A controller echoes to the driver: camera-control, processing-amplifier and the
// extended controls 7, 13, 22 and 35 are taken as the driver's view of the control and logged like a SET (value:
// the record's word at 24 for the first two, the low word of its extended flags at 32 for the others). False for
// any other record.
bool SimControlTakeEcho(const BYTE *record, ULONG size);
