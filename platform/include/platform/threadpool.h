// Thread-pool timers of the platform stand-in: a callback run once (or every period) after a due time, with the
// Windows semantics the system relies on. Setting a timer again replaces its due time; setting it to null stops it,
// callbacks already running go on; WaitForThreadpoolTimerCallbacks waits for them (and with its cancel flag drops
// one that fell due but has not started). A callback may set its own timer again. Each timer has a thread of its
// own, so a callback never waits behind another timer's.
#pragma once

#include <platform/types.h>

typedef struct _TP_TIMER TP_TIMER, *PTP_TIMER;
typedef struct _TP_CALLBACK_INSTANCE TP_CALLBACK_INSTANCE, *PTP_CALLBACK_INSTANCE;
typedef struct _TP_CALLBACK_ENVIRON_V3 TP_CALLBACK_ENVIRON, *PTP_CALLBACK_ENVIRON;
typedef VOID(CALLBACK *PTP_TIMER_CALLBACK)(PTP_CALLBACK_INSTANCE instance, PVOID context, PTP_TIMER timer);

// The environment is accepted and ignored (the default pool). Null when the callback is null.
extern "C" ORVEX_PLATFORM_API PTP_TIMER CreateThreadpoolTimer(PTP_TIMER_CALLBACK callback, PVOID context,
                                                              PTP_CALLBACK_ENVIRON environment);
// `dueTime` as a FILETIME read as a signed 64-bit count of 100 ns: negative is relative to now, positive an absolute
// system time (GetSystemTimeAsFileTime), zero at once; null stops the timer. `period` in ms, 0 for one shot.
// `windowLength` is accepted and ignored.
extern "C" ORVEX_PLATFORM_API VOID SetThreadpoolTimer(PTP_TIMER timer, PFILETIME dueTime, DWORD period,
                                                      DWORD windowLength);
// TRUE while a due time is set (a one-shot timer is no longer set once its callback has started).
extern "C" ORVEX_PLATFORM_API BOOL IsThreadpoolTimerSet(PTP_TIMER timer);
extern "C" ORVEX_PLATFORM_API VOID WaitForThreadpoolTimerCallbacks(PTP_TIMER timer, BOOL cancelPendingCallbacks);
// Stops the timer and frees it once no callback runs; called from its own callback it is freed when that returns.
extern "C" ORVEX_PLATFORM_API VOID CloseThreadpoolTimer(PTP_TIMER timer);

// Stand-in helper: timers created and not yet freed (tests check that nothing leaks).
ORVEX_PLATFORM_API size_t OrvexLiveThreadpoolTimers();
// Threads started to run timers: a closed timer's thread serves the next timer, so this is the most timers that
// lived at the same time.
ORVEX_PLATFORM_API size_t OrvexThreadpoolTimerThreads();
