#include "common/timehelpers.h"

#include <platform/sysinfo.h>

double GetTimeSeconds()
{
    LARGE_INTEGER frequency = {};
    LARGE_INTEGER count = {};
    if (QueryPerformanceFrequency(&frequency) && frequency.QuadPart > 0 && QueryPerformanceCounter(&count))
        return static_cast<double>(count.QuadPart) / static_cast<double>(frequency.QuadPart);
    return static_cast<double>(GetTickCount()) / 1000.0;
}
