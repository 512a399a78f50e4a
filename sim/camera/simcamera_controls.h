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
