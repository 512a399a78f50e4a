// Which graphics adapters may carry the transform's GPU work: adapters of the vendor, and for three platform kinds
// only those whose device id is in the supported set.
#pragma once

#include <platform/d3d11.h>

constexpr UINT32 kGfxVendorId = 0x7E3D;
constexpr size_t kSupportedGfxDeviceIdCount = 106;

// Whether a Direct3D call's result says the graphics device is gone (removed, hung, reset or its driver failed):
// nothing on that device works again, and the work on it must be given up rather than retried frame by frame.
bool IsGraphicsDeviceLost(HRESULT hr);
// The removal reason of the first of the devices (either may be null) that was removed; S_OK when both work.
HRESULT RemovedReasonOf(ID3D11Device *first, ID3D11Device *second);

// Membership in the supported device-id set (built once at process start and only read afterwards).
bool IsSupportedGfxDeviceId(UINT32 deviceId);

class CGfxDevice
{
  public:
    // Qualification state values.
    enum : UINT32
    {
        kStateUnsupportedDevice = 0,
        kStateSupported = 1,
        kStateOtherVendor = 2,
    };

    // The process-wide platform record (92 bytes) whose word at 4 is the platform kind and at 88 the
    // qualification state; bound once by the transform's library before any transform runs.
    static void BindPlatformRecord(BYTE *record);
    static UINT32 GetPlatformKind();
    static UINT32 GetQualificationState();

    // 1 when an adapter was chosen (*ppAdapter with one reference, the factory kept in *ppFactory); 0 when none was,
    // the factory then released and *ppFactory null.
    static INT32 CreateDxgiFactory(IDXGIFactory **ppFactory, IDXGIAdapter **ppAdapter);
    // Qualifies the adapter of a device and records the outcome in the qualification state.
    static bool IsDeviceSupported(ID3D11Device *pDevice);

  private:
    static bool ChecksDeviceId();
    static void SetQualificationState(UINT32 state);
};
