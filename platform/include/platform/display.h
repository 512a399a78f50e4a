// Display settings of the platform stand-in. A Linux host has no display API: the API set that carries
// EnumDisplaySettingsW is absent, so callers that probe it first see no display (rotation 0). A test installs a
// display mode to stand in for one.
#pragma once

#include <platform/types.h>

#define ENUM_CURRENT_SETTINGS ((DWORD)-1)
#define ENUM_REGISTRY_SETTINGS ((DWORD)-2)

// Display orientations.
#define DMDO_DEFAULT 0
#define DMDO_90 1
#define DMDO_180 2
#define DMDO_270 3

#define DM_DISPLAYORIENTATION 0x00000080L
#define DM_PELSWIDTH 0x00080000L
#define DM_PELSHEIGHT 0x00100000L

typedef struct _POINTL
{
    LONG x;
    LONG y;
} POINTL;

// The display form of the record (220 bytes). Its texts are UTF-16 code units, as on Windows.
typedef struct _devicemodeW
{
    UINT16 dmDeviceName[32];
    WORD dmSpecVersion;
    WORD dmDriverVersion;
    WORD dmSize;
    WORD dmDriverExtra;
    DWORD dmFields;
    POINTL dmPosition;
    DWORD dmDisplayOrientation;
    DWORD dmDisplayFixedOutput;
    short dmColor;
    short dmDuplex;
    short dmYResolution;
    short dmTTOption;
    short dmCollate;
    UINT16 dmFormName[32];
    WORD dmLogPixels;
    DWORD dmBitsPerPel;
    DWORD dmPelsWidth;
    DWORD dmPelsHeight;
    DWORD dmDisplayFlags;
    DWORD dmDisplayFrequency;
    DWORD dmICMMethod;
    DWORD dmICMIntent;
    DWORD dmMediaType;
    DWORD dmDitherType;
    DWORD dmReserved1;
    DWORD dmReserved2;
    DWORD dmPanningWidth;
    DWORD dmPanningHeight;
} DEVMODEW, *LPDEVMODEW;
static_assert(sizeof(DEVMODEW) == 220, "DEVMODEW is 220 bytes");

// TRUE when the named API set has an implementation on this system. The stand-in implements none of the display
// API sets ("ext-ms-win-ntuser-sysparams-ext-l1-1-0" and the like) unless a test installed a display.
extern "C" ORVEX_PLATFORM_API BOOL IsApiSetImplemented(LPCSTR contract);

// The primary display (deviceName null) in its current mode (ENUM_CURRENT_SETTINGS): orientation and size.
// FALSE without a display, for another device or mode number, or for a record whose dmSize is too small.
extern "C" ORVEX_PLATFORM_API BOOL EnumDisplaySettingsW(LPCWSTR deviceName, DWORD modeNum, DEVMODEW *devMode);

// Test hook: the primary display's orientation and size; with its API set present. Null takes the display away.
extern "C" ORVEX_PLATFORM_API void OrvexSetDisplayMode(const DEVMODEW *mode);
