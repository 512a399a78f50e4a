#include <platform/sysinfo.h>
#include <platform/threadpool.h>

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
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
    // Set when the thread that served the timer has left it, so that the closer may free it.
    bool finished = false;
    std::thread::id runner;

    void Loop();
    // After the loop: frees a timer closed while its callback ran, else tells the closer it may free it.
    void End();
};

namespace
{
// The threads that run the timers. A closed timer's thread is kept and serves the next timer made, as the system's
// pool keeps its threads: a component that makes a timer for each stream starts no thread for each stream (and the
// allocator sees no new thread, with its own memory, every time). There are as many threads as timers ever lived
// at the same time; they live as long as the process.
class TimerThreads
{
  public:
    static TimerThreads &Get()
    {
        // Never destroyed: its threads wait on it until the process ends.
        static TimerThreads *threads = new TimerThreads;
        return *threads;
    }

    void Serve(_TP_TIMER *timer)
    {
        std::lock_guard<std::mutex> held(m_lock);
        m_pending.push_back(timer);
        if (m_idle >= m_pending.size())
        {
            m_wake.notify_one();
            return;
        }
        std::thread thread([this] { Run(); });
        pthread_setname_np(thread.native_handle(), "tp-timer"); // else it starts with its maker's name
        thread.detach();
        ++m_made;
    }

    size_t Made()
    {
        std::lock_guard<std::mutex> held(m_lock);
        return m_made;
    }

  private:
    void Run()
    {
        std::unique_lock<std::mutex> held(m_lock);
        ++m_idle;
        for (;;)
        {
            m_wake.wait(held, [this] { return !m_pending.empty(); });
            --m_idle;
            _TP_TIMER *timer = m_pending.front();
            m_pending.pop_front();
            held.unlock();
            timer->Loop();
            // Idle before the timer's end is told, so that a timer made once its closer has returned finds this
            // thread rather than a new one.
            held.lock();
            ++m_idle;
            held.unlock();
            timer->End();
            held.lock();
        }
    }

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<_TP_TIMER *> m_pending;
    size_t m_idle = 0;
    size_t m_made = 0;
};
} // namespace

void _TP_TIMER::Loop()
{
    std::unique_lock<std::mutex> held(lock);
    runner = std::this_thread::get_id();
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
}

void _TP_TIMER::End()
{
    std::unique_lock<std::mutex> held(lock);
    if (freeOnExit)
    {
        held.unlock();
        delete this;
        --g_live;
        return;
    }
    // The closer frees the timer once it sees this, under the lock this thread still holds.
    finished = true;
    changed.notify_all();
}

extern "C" PTP_TIMER CreateThreadpoolTimer(PTP_TIMER_CALLBACK callback, PVOID context, PTP_CALLBACK_ENVIRON)
{
    if (callback == nullptr)
        return nullptr;
    auto *timer = new _TP_TIMER;
    timer->callback = callback;
    timer->context = context;
    ++g_live;
    try
    {
        TimerThreads::Get().Serve(timer);
    }
    catch (const std::exception &)
    {
        delete timer;
        --g_live;
        return nullptr;
    }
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
    if (std::this_thread::get_id() == timer->runner)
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
    if (timer->running || std::this_thread::get_id() == timer->runner)
    {
        timer->freeOnExit = true;
        return;
    }
    timer->changed.wait(held, [timer] { return timer->finished; });
    held.unlock();
    delete timer;
    --g_live;
}

size_t OrvexLiveThreadpoolTimers()
{
    return g_live.load();
}

size_t OrvexThreadpoolTimerThreads()
{
    return TimerThreads::Get().Made();
}
