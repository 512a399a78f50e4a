// The simulated driver's own property sets: the module, sensor-mode and platform records and the small driver
// values the transform reads at initialisation.
#pragma once

#include <platform/ks.h>

namespace orvex::simcamera
{

// Answers a GET of the driver's private set or of the platform answer of the driver-private set; `handled` is
// false for any other set, so the caller can try its own. `refusedId` names a driver id answered with a failure;
// `gpuStillDenoise` is the sensor-mode record's GPU still denoise word.
HRESULT HandleDriverRecord(PKSPROPERTY property, ULONG length, LPVOID data, ULONG dataLength, ULONG *returned,
                           ULONG refusedId, ULONG gpuStillDenoise, bool *handled);

} // namespace orvex::simcamera
