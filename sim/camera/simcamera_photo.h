// The simulated driver's photo controls: the still-trigger mode of the video-control set and the driver method
// {E0891CA3-...} id 0 the transform forwards for the use cases.
#pragma once

#include <platform/ks.h>

// Photo triggers the driver took (KSPROPERTY_VIDEOCONTROL_MODE SET), on the driver's knob set (read only).
constexpr ULONG ORVEX_SIMCAMERA_PHOTO_TRIGGERS = 23;
// Calls of the driver method {E0891CA3-...} id 0 (read only).
constexpr ULONG ORVEX_SIMCAMERA_PHOTO_METHODS = 24;

// True when the request is one of the photo controls; *hr is then its answer.
bool SimPhotoProperty(PKSPROPERTY property, ULONG length, LPVOID data, ULONG dataLength, ULONG *returned, HRESULT *hr);
bool SimPhotoMethod(PKSMETHOD method, ULONG length, LPVOID data, ULONG dataLength, ULONG *returned, HRESULT *hr);
