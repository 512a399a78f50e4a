// The machine's memory load as the system reports it.
#pragma once

#include <platform/types.h>

typedef struct _MEMORYSTATUSEX
{
    DWORD dwLength;
    DWORD dwMemoryLoad;
    ULONGLONG ullTotalPhys;
    ULONGLONG ullAvailPhys;
    ULONGLONG ullTotalPageFile;
    ULONGLONG ullAvailPageFile;
    ULONGLONG ullTotalVirtual;
    ULONGLONG ullAvailVirtual;
    ULONGLONG ullAvailExtendedVirtual;
} MEMORYSTATUSEX, *LPMEMORYSTATUSEX;

// dwLength must be sizeof(MEMORYSTATUSEX) (ERROR_INVALID_PARAMETER otherwise).
extern "C" ORVEX_PLATFORM_API BOOL GlobalMemoryStatusEx(LPMEMORYSTATUSEX buffer);
