// The simulated camera's driver source: the device source a camera pipeline wraps around the driver.
//
// Streams (ids 0 to 3): preview (NV12 and YUY2 at 1280x720 and 1920x1080, 30 and 60 fps), record (NV12 at
// 1920x1080 30/60 and 3840x2160 30), still (NV12 at 4096x3072, 4096x2304, 1920x1080) and raw (GRBG 10-bit at the
// sensor modes' sizes). ProcessOutput renders the scene into the current type of each requested stream, with
// capture metadata holding MF_CAPTURE_METADATA_FRAME_RAWSTREAM: a timestamp item and the custom item 0x80000000
// (frame number at 8, flags at 12, timestamp at 16).
#pragma once

#include <platform/ks.h>
#include <platform/mf.h>

// The driver's own knobs, on the source's (and every stream's) IKsControl. Values are ULONG.
DEFINE_GUID(ORVEX_SIMCAMERA_PROPSET, 0x5e3a7c10, 0x2b1d, 0x4f6e, 0x9a, 0x41, 0x7e, 0x3d, 0x00, 0x01, 0xca, 0x3e);
enum : ULONG
{
    ORVEX_SIMCAMERA_BUFFER_KIND = 1,  // 0 memory, 1 2-D, 2 texture (needs a device manager)
    ORVEX_SIMCAMERA_FRAME_NUMBER = 2, // number of the next frame
    ORVEX_SIMCAMERA_BOTTOM_UP = 3,    // 2-D buffers laid out bottom-up
};
enum : UINT32
{
    ORVEX_SIMCAMERA_MEMORY = 0,
    ORVEX_SIMCAMERA_2D = 1,
    ORVEX_SIMCAMERA_TEXTURE = 2,
};
constexpr DWORD ORVEX_SIMCAMERA_STREAMS = 4;

typedef HRESULT (*PFN_OrvexSimCameraCreateSource)(IMFTransform **source);
extern "C" __attribute__((visibility("default"))) HRESULT OrvexSimCameraCreateSource(IMFTransform **source);
