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

// The use cases' PSYS requests the driver answers itself: 25 (16 bytes answered at 16) and 29. True when the id is
// one of them; *hr is then its answer.
bool SimPsysBufferRequest(ULONG id, BYTE *argument, HRESULT *hr);

// Extended-control event 4 (the still taken), which the transform leaves to the driver while a still stream exists:
// an ENABLE registration is kept and set at each photo trigger; a disable naming its handle drops it. True when
// the request was this event's; *hr is then its answer.
bool SimPhotoEvent(PKSEVENT event, ULONG length, LPVOID data, ULONG dataLength, HRESULT *hr);
