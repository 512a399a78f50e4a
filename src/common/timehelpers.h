// Wall-clock helpers shared by the encoders and the 3A side.
#pragma once

#include <platform/types.h>

// Seconds since an arbitrary start, from the performance counter (the tick count when there is none).
double GetTimeSeconds();

struct TimeSecondsMicros
{
    UINT32 seconds;
    UINT32 microseconds;
};
// The same split into whole seconds and microseconds; returns the microseconds.
UINT32 GetTimeSecondsMicros(TimeSecondsMicros *pTime);
