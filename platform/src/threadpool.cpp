#include <platform/sysinfo.h>
#include <platform/threadpool.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

using Clock = std::chrono::steady_clock;

namespace
{
std::atomic<size_t> g_live{0};
} // namespace

struct _TP_TIMER
{
    PTP_TIMER_CALLBACK callback = nullptr;
    PVOID context = nullptr;
    std::mutex lock;
    std::condition_variable changed;
    bool armed = false;
    Clock::time_point due{};
    DWORD period = 0;
    bool running = false;
    bool stop = false;
    // Set when the timer is closed while its callback runs: the thread frees the timer when the callback returns.
    bool freeOnExit = false;
    std::thread thread;

    void Loop();
};

void _TP_TIMER::Loop()
{
    std::unique_lock<std::mutex> held(lock);
    while (!stop)
    {
        if (!armed)
        {
            changed.wait(held);
            continue;
        }
        if (Clock::now() < due)
        {
            changed.wait_until(held, due);
            continue;
        }
        if (period != 0)
            due = std::max(due + std::chrono::milliseconds(period), Clock::now());
        else
            armed = false;
        running = true;
        held.unlock();
        callback(nullptr, context, this);
        held.lock();
        running = false;
        changed.notify_all();
    }
    const bool free = freeOnExit;
    held.unlock();
    if (free)
    {
        thread.detach();
        delete this;
        --g_live;
    }
}

extern "C" PTP_TIMER CreateThreadpoolTimer(PTP_TIMER_CALLBACK callback, PVOID context, PTP_CALLBACK_ENVIRON)
{
    if (callback == nullptr)
        return nullptr;
    auto *timer = new _TP_TIMER;
    timer->callback = callback;
    timer->context = context;
    ++g_live;
    timer->thread = std::thread([timer] { timer->Loop(); });
    return timer;
}

extern "C" VOID SetThreadpoolTimer(PTP_TIMER timer, PFILETIME dueTime, DWORD period, DWORD)
{
    if (timer == nullptr)
        return;
    std::lock_guard<std::mutex> held(timer->lock);
    if (dueTime == nullptr)
    {
        timer->armed = false;
        timer->changed.notify_all();
        return;
    }
    const auto value =
        static_cast<LONGLONG>((static_cast<ULONGLONG>(dueTime->dwHighDateTime) << 32) | dueTime->dwLowDateTime);
    LONGLONG relative = 0; // 100 ns
    if (value < 0)
        relative = value == INT64_MIN ? INT64_MAX : -value;
    else if (value > 0)
    {
        FILETIME now{};
        GetSystemTimeAsFileTime(&now);
        const auto nowValue =
            static_cast<LONGLONG>((static_cast<ULONGLONG>(now.dwHighDateTime) << 32) | now.dwLowDateTime);
        relative = value > nowValue ? value - nowValue : 0;
    }
    // Far beyond any run: kept from overflowing the clock.
    constexpr LONGLONG kLongest = 10'000'000LL * 3600 * 24 * 365 * 100;
    timer->due = Clock::now() + std::chrono::microseconds(std::min(relative, kLongest) / 10);
    timer->period = period;
    timer->armed = true;
    timer->changed.notify_all();
}

extern "C" BOOL IsThreadpoolTimerSet(PTP_TIMER timer)
{
    if (timer == nullptr)
        return FALSE;
    std::lock_guard<std::mutex> held(timer->lock);
    return timer->armed ? TRUE : FALSE;
}

extern "C" VOID WaitForThreadpoolTimerCallbacks(PTP_TIMER timer, BOOL cancelPendingCallbacks)
{
    if (timer == nullptr)
        return;
    std::unique_lock<std::mutex> held(timer->lock);
    if (cancelPendingCallbacks && timer->armed && Clock::now() >= timer->due)
    {
        // Fell due and not started yet: dropped (a periodic timer keeps its next period).
        if (timer->period != 0)
            timer->due += std::chrono::milliseconds(timer->period);
        else
            timer->armed = false;
        timer->changed.notify_all();
    }
    // From its own callback the wait would never end.
    if (std::this_thread::get_id() == timer->thread.get_id())
        return;
    timer->changed.wait(held, [timer] { return !timer->running; });
}

extern "C" VOID CloseThreadpoolTimer(PTP_TIMER timer)
{
    if (timer == nullptr)
        return;
    std::unique_lock<std::mutex> held(timer->lock);
    timer->armed = false;
    timer->stop = true;
    timer->changed.notify_all();
    if (timer->running || std::this_thread::get_id() == timer->thread.get_id())
    {
        timer->freeOnExit = true;
        return;
    }
    held.unlock();
    timer->thread.join();
    delete timer;
    --g_live;
}

size_t OrvexLiveThreadpoolTimers()
{
    return g_live.load();
}
