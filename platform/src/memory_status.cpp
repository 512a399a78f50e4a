/*
 * Answers GlobalMemoryStatusEx from the host: sysinfo gives total RAM and swap, and a helper reads
 * the available figure from /proc/meminfo. The caller must set dwLength to the structure's size
 * first, or the call fails with the buffer untouched.
 */
#include <platform/memory_status.h>

#include <platform/types.h>

#include <sys/sysinfo.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace
{
// MemAvailable counts the page cache the system can give back, as the available figure does on Windows.
bool ReadMemAvailable(ULONGLONG *bytes)
{
    FILE *file = std::fopen("/proc/meminfo", "r");
    if (file == nullptr)
        return false;
    char line[256];
    bool found = false;
    while (!found && std::fgets(line, sizeof(line), file) != nullptr)
    {
        unsigned long long kib = 0;
        if (std::sscanf(line, "MemAvailable: %llu kB", &kib) == 1)
        {
            *bytes = static_cast<ULONGLONG>(kib) * 1024;
            found = true;
        }
    }
    std::fclose(file);
    return found;
}
} // namespace

extern "C" BOOL GlobalMemoryStatusEx(LPMEMORYSTATUSEX buffer)
{
    if (buffer == nullptr || buffer->dwLength != sizeof(MEMORYSTATUSEX))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    struct sysinfo info = {};
    if (sysinfo(&info) != 0)
    {
        SetLastError(ERROR_GEN_FAILURE);
        return FALSE;
    }
    // sysinfo counts memory in blocks of mem_unit bytes; a zero there is taken as single bytes.
    const ULONGLONG unit = info.mem_unit != 0 ? info.mem_unit : 1;
    // Clears everything behind the leading dwLength, which keeps the caller's value.
    std::memset(reinterpret_cast<BYTE *>(buffer) + sizeof(DWORD), 0, sizeof(MEMORYSTATUSEX) - sizeof(DWORD));
    buffer->ullTotalPhys = info.totalram * unit;
    ULONGLONG available = 0;
    // Without a MemAvailable figure, free plus buffer memory stands in, which leaves out the page
    // cache.
    buffer->ullAvailPhys = ReadMemAvailable(&available) ? available : (info.freeram + info.bufferram) * unit;
    buffer->ullTotalPageFile = (info.totalram + info.totalswap) * unit;
    buffer->ullAvailPageFile = buffer->ullAvailPhys + info.freeswap * unit;
    buffer->ullTotalVirtual = 1ull << 47;
    buffer->ullAvailVirtual = buffer->ullTotalVirtual;
    // The quotient is capped at 100 so that the unsigned subtraction cannot wrap; 4 GiB available
    // of 16 gives 25, so a load of 75.
    if (buffer->ullTotalPhys != 0)
        buffer->dwMemoryLoad = static_cast<DWORD>(100 - (buffer->ullAvailPhys * 100 / buffer->ullTotalPhys > 100
                                                             ? 100
                                                             : buffer->ullAvailPhys * 100 / buffer->ullTotalPhys));
    return TRUE;
}
