// Test hooks of the platform stand-in's clocks (no Windows counterpart).
#pragma once

#include <platform/types.h>

// Holds the performance counter at `count` 100-ns ticks for every thread of the process, until it is held
// elsewhere or released; FALSE (and nothing changes) for a negative count. A test that pumps camera frames by hand
// holds it at each frame's time, so that what stamps the frame and what the frame's processing times (a lens
// move, a step's duration) read one clock that moves a frame time per frame however fast the frames are pumped.
// Only the counter is held: the tick counts, the system time and the waits' time-outs keep running, so a waiter
// that spins on the counter itself until it moves spins until the counter is released.
extern "C" ORVEX_PLATFORM_API BOOL OrvexHoldPerformanceCounter(LONGLONG count);
// The performance counter runs again with the monotonic clock (the default).
extern "C" ORVEX_PLATFORM_API void OrvexReleasePerformanceCounter();
