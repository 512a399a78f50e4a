/*
 * Fills a MEMORYSTATUSEX from /proc/meminfo alone and lets a process-wide override replace the
 * available physical memory. The override is held in two atomics, which a setter writes and a
 * query reads once the measured figures are in place.
 */
#include <platform/memstatus.h>

#include <atomic>
#include <cstdio>
#include <cstring>

namespace
{
std::atomic<bool> g_overridden{false};
std::atomic<ULONGLONG> g_available{0};
} // namespace

extern "C" BOOL GlobalMemoryStatusEx(LPMEMORYSTATUSEX buffer)
{
    if (buffer == nullptr || buffer->dwLength != sizeof(MEMORYSTATUSEX))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The memset wipes the whole structure, so the caller's size is saved and put back.
    const DWORD length = buffer->dwLength;
    std::memset(buffer, 0, sizeof(*buffer));
    buffer->dwLength = length;
    FILE *file = std::fopen("/proc/meminfo", "r");
    if (file == nullptr)
    {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    char line[256];
    // In KiB; a field the file lacks stays 0.
    unsigned long long total = 0, available = 0, swapTotal = 0, swapFree = 0;
    while (std::fgets(line, sizeof(line), file) != nullptr)
    {
        unsigned long long kb = 0;
        if (std::sscanf(line, "MemTotal: %llu kB", &kb) == 1)
            total = kb;
        else if (std::sscanf(line, "MemAvailable: %llu kB", &kb) == 1)
            available = kb;
        else if (std::sscanf(line, "SwapTotal: %llu kB", &kb) == 1)
            swapTotal = kb;
        else if (std::sscanf(line, "SwapFree: %llu kB", &kb) == 1)
            swapFree = kb;
    }
    std::fclose(file);
    buffer->ullTotalPhys = total * 1024;
    buffer->ullAvailPhys = available * 1024;
    buffer->ullTotalPageFile = (total + swapTotal) * 1024;
    buffer->ullAvailPageFile = (available + swapFree) * 1024;
    buffer->ullTotalVirtual = 1ull << 47;
    buffer->ullAvailVirtual = buffer->ullTotalVirtual;
    if (g_overridden.load())
    {
        buffer->ullAvailPhys = g_available.load();
        // The total rises to meet a larger override, which keeps the load quotient within 100: 16
        // GiB set on an 8 GiB host gives a total of 16 GiB and a load of 0.
        if (buffer->ullTotalPhys < buffer->ullAvailPhys)
            buffer->ullTotalPhys = buffer->ullAvailPhys;
        total = buffer->ullTotalPhys / 1024;
        available = buffer->ullAvailPhys / 1024;
    }
    buffer->dwMemoryLoad = total != 0 ? static_cast<DWORD>(100 - available * 100 / total) : 0;
    return TRUE;
}

extern "C" void OrvexSetAvailablePhysicalMemory(BOOL enable, ULONGLONG bytes)
{
    // The value goes in before the switch, so a query that sees the override first turned on does
    // not read the initial 0.
    g_available.store(bytes);
    g_overridden.store(enable != FALSE);
}
