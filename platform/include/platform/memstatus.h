// Physical and virtual memory status of the platform stand-in (from the host's memory accounting).
#pragma once

#include <platform/types.h>

typedef struct _MEMORYSTATUSEX
{
    DWORD dwLength; // must be sizeof(MEMORYSTATUSEX)
    DWORD dwMemoryLoad;
    ULONGLONG ullTotalPhys;
    ULONGLONG ullAvailPhys;
    ULONGLONG ullTotalPageFile;
    ULONGLONG ullAvailPageFile;
    ULONGLONG ullTotalVirtual;
    ULONGLONG ullAvailVirtual;
    ULONGLONG ullAvailExtendedVirtual;
} MEMORYSTATUSEX, *LPMEMORYSTATUSEX;

// FALSE with ERROR_INVALID_PARAMETER for a null record or a wrong dwLength.
extern "C" ORVEX_PLATFORM_API BOOL GlobalMemoryStatusEx(LPMEMORYSTATUSEX buffer);

// Test hook: every later call reports this many bytes of available physical memory (the total at least as much);
// enable FALSE goes back to the host's own figures.
extern "C" ORVEX_PLATFORM_API void OrvexSetAvailablePhysicalMemory(BOOL enable, ULONGLONG bytes);
