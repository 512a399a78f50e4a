/*
 * Turns the performance counter into seconds, as one double or split into whole seconds and
 * microseconds, and falls back to the millisecond tick count when the counter cannot be used.
 */
#include "common/timehelpers.h"

#include <platform/sysinfo.h>

double GetTimeSeconds()
{
    LARGE_INTEGER frequency = {};
    LARGE_INTEGER count = {};
    if (QueryPerformanceFrequency(&frequency) && frequency.QuadPart > 0 && QueryPerformanceCounter(&count))
        return static_cast<double>(count.QuadPart) / static_cast<double>(frequency.QuadPart);
    return static_cast<double>(static_cast<float>(GetTickCount64()) / 1000.0f);
}

UINT32 GetTimeSecondsMicros(TimeSecondsMicros *pTime)
{
    TimeSecondsMicros t = {};
    LARGE_INTEGER frequency = {};
    LARGE_INTEGER count = {};
    if (QueryPerformanceFrequency(&frequency) && frequency.QuadPart > 0 && QueryPerformanceCounter(&count))
    {
        const UINT64 f = static_cast<UINT64>(frequency.QuadPart), c = static_cast<UINT64>(count.QuadPart);
        // Taking the whole seconds off first keeps the product below within 64 bits: at 10000000
        // counts per second, 25000000 gives 2 seconds and 5000000 * 1000000 / 10000000 = 500000
        // microseconds.
        const UINT64 seconds = c / f;
        t.seconds = static_cast<UINT32>(seconds);
        t.microseconds = static_cast<UINT32>((c - seconds * f) * 1000000ull / f);
    }
    else
    {
        const float ticks = static_cast<float>(GetTickCount64());
        // The cast through UINT64 drops the fraction: 12345 ticks give 12 seconds and (12345 -
        // 12000) * 1000 = 345000 microseconds.
        const float seconds = static_cast<float>(static_cast<UINT64>(ticks / 1000.0f));
        t.seconds = static_cast<UINT32>(seconds);
        t.microseconds = static_cast<UINT32>((ticks - seconds * 1000.0f) * 1000.0f);
    }
    if (pTime != nullptr)
        *pTime = t;
    return t.microseconds;
}
