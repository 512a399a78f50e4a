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

// The control event a real driver raises for an accepted request the 3A side acts on: the 816-byte control record
// of the HDR set {DE06D635-...} id 0 (its 16 bytes at 604), of the low-light set {BC2851D0-...} id 0 (its 16 bytes
// at 620) and of the photo trigger (KSPROPERTY_VIDEOCONTROL_MODE, its 32 bytes at 0: stream at 24, mode at 28).
// The source queues the record on the control queue and signals the control event after the SET succeeded. False,
// and nothing written, for any other request.
constexpr ULONG kSimControlRecordSize = 816;
bool SimControlEventRecord(const KSPROPERTY &property, const void *data, ULONG dataLength,
                           BYTE record[kSimControlRecordSize]);
