// Power status of the platform stand-in: the AC line read from the host's power supplies.
#pragma once

#include <platform/types.h>

#define AC_LINE_OFFLINE 0x00
#define AC_LINE_ONLINE 0x01
#define AC_LINE_UNKNOWN 0xFF

typedef struct _SYSTEM_POWER_STATUS
{
    BYTE ACLineStatus;
    BYTE BatteryFlag;
    BYTE BatteryLifePercent;
    BYTE SystemStatusFlag;
    DWORD BatteryLifeTime;
    DWORD BatteryFullLifeTime;
} SYSTEM_POWER_STATUS, *LPSYSTEM_POWER_STATUS;
static_assert(sizeof(SYSTEM_POWER_STATUS) == 12, "SYSTEM_POWER_STATUS is 12 bytes");

// The AC line from the host's mains supply (online when one reports online, offline when every one reports
// offline, unknown without any); the battery as unknown. FALSE with ERROR_INVALID_PARAMETER for a null record.
extern "C" ORVEX_PLATFORM_API BOOL GetSystemPowerStatus(LPSYSTEM_POWER_STATUS status);

// Test hook: the AC line status every later call reports (AC_LINE_OFFLINE, AC_LINE_ONLINE, AC_LINE_UNKNOWN), or
// the host's own again for any other value above 0xFF.
extern "C" ORVEX_PLATFORM_API void OrvexSetAcLineStatus(DWORD status);
