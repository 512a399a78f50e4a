// Direct3D 9 of the platform stand-in: the adapter identity only (count, identifier, LUID). Devices, modes and
// formats are not simulated. The entries live in "d3d9.dll", loadable by name; callers bind them at run time.
#pragma once

#include <platform/com.h>
#include <platform/dxgi.h>

#define D3D_SDK_VERSION 32
#define D3DADAPTER_DEFAULT 0
#define MAX_DEVICE_IDENTIFIER_STRING 512

#define D3DERR_INVALIDCALL _HRESULT_TYPEDEF_(0x8876086C)
#define D3DERR_NOTAVAILABLE _HRESULT_TYPEDEF_(0x8876086A)

typedef struct _D3DADAPTER_IDENTIFIER9
{
    char Driver[MAX_DEVICE_IDENTIFIER_STRING];
    char Description[MAX_DEVICE_IDENTIFIER_STRING];
    char DeviceName[32];
    LARGE_INTEGER DriverVersion;
    DWORD VendorId;
    DWORD DeviceId;
    DWORD SubSysId;
    DWORD Revision;
    GUID DeviceIdentifier;
    DWORD WHQLLevel;
} D3DADAPTER_IDENTIFIER9;

// The adapters are those DXGI reports (the display devices of the device tree, same order and LUIDs); the driver
// version is the "DriverVersion" text ("a.b.c.d") of the adapter's driver key, 0 without one.
struct IDirect3D9 : public IUnknown
{
    virtual UINT STDMETHODCALLTYPE GetAdapterCount() = 0;
    // D3DERR_INVALIDCALL for an adapter past the count or a null identifier.
    virtual HRESULT STDMETHODCALLTYPE GetAdapterIdentifier(UINT Adapter, DWORD Flags,
                                                           D3DADAPTER_IDENTIFIER9 *pIdentifier) = 0;
};
ORVEX_DECLARE_IID(IDirect3D9, 0xfe3a8e98, 0x680b, 0x4e23, 0xb1, 0x36, 0xde, 0x5e, 0xfc, 0x7e, 0x49, 0x3a);

struct IDirect3D9Ex : public IDirect3D9
{
    // D3DERR_INVALIDCALL for an adapter past the count or a null LUID.
    virtual HRESULT STDMETHODCALLTYPE GetAdapterLUID(UINT Adapter, LUID *pLUID) = 0;
};
ORVEX_DECLARE_IID(IDirect3D9Ex, 0x4c7fd0f9, 0xf0d8, 0x4da4, 0xb3, 0x7b, 0x63, 0xc1, 0x33, 0x64, 0x51, 0xdd);

// Null for an SDK version other than D3D_SDK_VERSION.
typedef IDirect3D9 *(WINAPI *PFN_DIRECT3D_CREATE9)(UINT SDKVersion);
extern "C" ORVEX_PLATFORM_API IDirect3D9 *WINAPI Direct3DCreate9(UINT SDKVersion);
// D3DERR_NOTAVAILABLE for another SDK version, D3DERR_INVALIDCALL without ppD3D.
typedef HRESULT(WINAPI *PFN_DIRECT3D_CREATE9EX)(UINT SDKVersion, IDirect3D9Ex **ppD3D);
extern "C" ORVEX_PLATFORM_API HRESULT WINAPI Direct3DCreate9Ex(UINT SDKVersion, IDirect3D9Ex **ppD3D);

// Test hook (no Windows counterpart): with hide set, every adapter identifier reports vendor and device ids 0 (as
// some drivers' Direct3D 9 identifiers do); the LUIDs stay.
extern "C" ORVEX_PLATFORM_API void OrvexD3D9HideAdapterIds(BOOL hide);
