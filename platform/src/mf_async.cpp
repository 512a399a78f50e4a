// Asynchronous results, work queues (platform, private multithreaded, serial), waiting and scheduled
// work items, and the real-time work-queue deadline records.
#include "mf_async_impl.h"
#include "mf_attributes_impl.h"

#include <platform/sync.h>

#include <algorithm>
#include <vector>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <stdexcept>
#include <thread>

#include <pthread.h>

using namespace orvex::mf;

namespace
{

// Private identity through which the work queues reach the callback of our own results.
struct IOrvexAsyncResultCallback : public IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE GetCallback(IMFAsyncCallback **ppCallback) = 0;
};
DEFINE_GUID(IID_IOrvexAsyncResultCallback, 0x6f1d52a0, 0x3c1b, 0x4e8e, 0x9a, 0x51, 0x0b, 0x7e, 0x21, 0xd4, 0x5c, 0x33);

class CAsyncResult final : public IMFAsyncResult, public IOrvexAsyncResultCallback
{
  public:
    CAsyncResult(IUnknown *object, IMFAsyncCallback *callback, IUnknown *state)
        : m_object(object), m_callback(callback), m_state(state)
    {
    }

    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override
    {
        if (ppv == nullptr)
            return E_POINTER;
        *ppv = nullptr;
        if (riid == IID_IUnknown || riid == IID_IMFAsyncResult)
            *ppv = static_cast<IMFAsyncResult *>(this);
        else if (riid == IID_IOrvexAsyncResultCallback)
            *ppv = static_cast<IOrvexAsyncResultCallback *>(this);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override
    {
        return ++m_refCount;
    }
    STDMETHODIMP_(ULONG) Release() override
    {
        ULONG count = --m_refCount;
        if (count == 0)
            delete this;
        return count;
    }

    STDMETHODIMP GetState(IUnknown **ppunkState) override
    {
        if (ppunkState == nullptr)
            return E_POINTER;
        *ppunkState = nullptr;
        if (!m_state)
            return E_POINTER;
        return m_state.CopyTo(ppunkState);
    }
    STDMETHODIMP GetStatus() override
    {
        return m_status.load();
    }
    STDMETHODIMP SetStatus(HRESULT hrStatus) override
    {
        m_status = hrStatus;
        return S_OK;
    }
    STDMETHODIMP GetObject(IUnknown **ppObject) override
    {
        if (ppObject == nullptr)
            return E_POINTER;
        *ppObject = nullptr;
        if (!m_object)
            return E_POINTER;
        return m_object.CopyTo(ppObject);
    }
    STDMETHODIMP_(IUnknown *) GetStateNoAddRef() override
    {
        return m_state.Get();
    }
    STDMETHODIMP GetCallback(IMFAsyncCallback **ppCallback) override
    {
        if (!m_callback)
            return E_INVALIDARG;
        return m_callback.CopyTo(ppCallback);
    }

  private:
    ~CAsyncResult() = default;

    std::atomic<ULONG> m_refCount{1};
    std::atomic<HRESULT> m_status{S_OK};
    ComPtr<IUnknown> m_object;
    ComPtr<IMFAsyncCallback> m_callback;
    ComPtr<IUnknown> m_state;
};

class SerialQueue;

// A queued piece of work: a callback's Invoke with its result, or a serial queue's turn on its parent queue. Either
// is two references kept in the job itself, so that a post makes no allocation of its own (a function object holding
// them made one each time, several a frame).
class Job
{
  public:
    Job() = default;
    Job(ComPtr<IMFAsyncResult> result, ComPtr<IMFAsyncCallback> callback)
        : m_result(std::move(result)), m_callback(std::move(callback))
    {
    }
    explicit Job(std::shared_ptr<SerialQueue> serial) : m_serial(std::move(serial))
    {
    }
    void operator()();
    // Drops the references the job holds.
    Job &operator=(std::nullptr_t)
    {
        m_result = nullptr;
        m_callback = nullptr;
        m_serial.reset();
        return *this;
    }

  private:
    ComPtr<IMFAsyncResult> m_result;
    ComPtr<IMFAsyncCallback> m_callback;
    std::shared_ptr<SerialQueue> m_serial;
};

class Queue
{
  public:
    virtual ~Queue() = default;
    virtual HRESULT Post(Job job) = 0;
    virtual HRESULT Drain() = 0;
    // Stops accepting work; what is queued still runs.
    virtual void Shutdown() = 0;
};

thread_local const Queue *t_currentPool = nullptr;

class PoolQueue final : public Queue, public std::enable_shared_from_this<PoolQueue>
{
  public:
    explicit PoolQueue(unsigned threads) : m_threadCount(threads)
    {
    }
    ~PoolQueue() override
    {
        Shutdown();
    }

    HRESULT Post(Job job) override
    {
        try
        {
            std::lock_guard<std::mutex> guard(m_lock);
            if (m_stopping)
                return MF_E_SHUTDOWN;
            m_jobs.push_back(std::move(job));
            // Each thread keeps the queue alive: an item may unlock (and so retire) the queue it runs on.
            // Named by their maker: a thread starts with the name of the thread that made it. A thread counts
            // as idle from its making, in the order made, so which one a job goes to never depends on how soon
            // the threads got going.
            while (m_threads.size() < m_threadCount)
            {
                m_workers.push_back(std::make_unique<Worker>());
                Worker *worker = m_workers.back().get();
                m_idleWorkers.push_back(worker);
                m_threads.emplace_back([self = shared_from_this(), worker] { self->Run(*worker); });
                pthread_setname_np(m_threads.back().native_handle(), "mf-queue");
            }
            // The thread that went idle last takes the job: its stack and its allocator arena are warm, and the
            // threads a light load does not need stay cold instead of each touching memory of its own in turn.
            // With every thread busy the job waits for the first to finish.
            if (!m_idleWorkers.empty())
            {
                Worker *worker = m_idleWorkers.back();
                m_idleWorkers.pop_back();
                worker->signalled = true;
                worker->wake.notify_one();
            }
        }
        catch (const std::exception &)
        {
            return E_OUTOFMEMORY;
        }
        return S_OK;
    }

    HRESULT Drain() override
    {
        if (t_currentPool == this)
            return MF_E_INVALIDREQUEST; // would wait for itself
        std::unique_lock<std::mutex> guard(m_lock);
        m_idle.wait(guard, [this] { return m_jobs.empty() && m_active == 0; });
        return S_OK;
    }

    void Shutdown() override
    {
        std::vector<std::thread> threads;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_stopping = true;
            threads.swap(m_threads);
            for (const auto &worker : m_workers)
                worker->wake.notify_one();
        }
        for (auto &thread : threads)
        {
            if (thread.get_id() == std::this_thread::get_id())
                thread.detach();
            else
                thread.join();
        }
    }

  private:
    // A thread waiting for work, on its own condition so that the one to wake can be chosen.
    struct Worker
    {
        std::condition_variable wake;
        bool signalled = false;
    };

    void Run(Worker &self)
    {
        t_currentPool = this;
        std::unique_lock<std::mutex> guard(m_lock);
        for (;;)
        {
            self.wake.wait(guard, [&] { return self.signalled || m_stopping; });
            self.signalled = false;
            // Work queued while every thread was busy is taken before the thread goes idle again.
            while (!m_jobs.empty())
            {
                Job job = std::move(m_jobs.front());
                m_jobs.pop_front();
                m_active++;
                guard.unlock();
                job();
                job = nullptr; // references the job holds go before the queue counts as idle
                guard.lock();
                m_active--;
                if (m_jobs.empty() && m_active == 0)
                    m_idle.notify_all();
            }
            if (m_stopping)
                break;
            m_idleWorkers.push_back(&self);
        }
    }

    const unsigned m_threadCount;
    std::mutex m_lock;
    std::condition_variable m_idle;
    std::deque<Job> m_jobs;
    std::vector<std::thread> m_threads;
    std::vector<std::unique_ptr<Worker>> m_workers; // one per thread
    std::vector<Worker *> m_idleWorkers;            // the one idle longest first
    unsigned m_active = 0;
    bool m_stopping = false;
};

// FIFO over a parent queue: at most one of its items is on the parent at any time.
class SerialQueue final : public Queue, public std::enable_shared_from_this<SerialQueue>
{
  public:
    explicit SerialQueue(std::shared_ptr<Queue> parent) : m_parent(std::move(parent))
    {
    }

    HRESULT Post(Job job) override
    {
        bool schedule = false;
        try
        {
            std::lock_guard<std::mutex> guard(m_lock);
            if (m_stopping)
                return MF_E_SHUTDOWN;
            m_jobs.push_back(std::move(job));
            schedule = !m_scheduled;
            m_scheduled = true;
        }
        catch (const std::exception &)
        {
            return E_OUTOFMEMORY;
        }
        return schedule ? Schedule() : S_OK;
    }

    HRESULT Drain() override
    {
        if (m_runningThread == std::this_thread::get_id())
            return MF_E_INVALIDREQUEST;
        std::unique_lock<std::mutex> guard(m_lock);
        m_idle.wait(guard, [this] { return !m_scheduled && m_jobs.empty(); });
        return S_OK;
    }

    void Shutdown() override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_stopping = true;
    }

  private:
    friend class Job;

    HRESULT Schedule()
    {
        std::shared_ptr<SerialQueue> self = shared_from_this();
        HRESULT hr = m_parent->Post(Job(std::move(self)));
        if (FAILED(hr))
        {
            std::deque<Job> dropped;
            std::lock_guard<std::mutex> guard(m_lock);
            dropped.swap(m_jobs);
            m_scheduled = false;
            m_idle.notify_all();
        }
        return hr;
    }

    void Pump()
    {
        Job job;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        m_runningThread = std::this_thread::get_id();
        job();
        job = nullptr;
        m_runningThread = std::thread::id();
        bool more = false;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            more = !m_jobs.empty();
            if (!more)
            {
                m_scheduled = false;
                m_idle.notify_all();
            }
        }
        if (more)
            Schedule();
    }

    std::shared_ptr<Queue> m_parent;
    std::mutex m_lock;
    std::condition_variable m_idle;
    std::deque<Job> m_jobs;
    std::atomic<std::thread::id> m_runningThread{};
    bool m_scheduled = false;
    bool m_stopping = false;
};

void Job::operator()()
{
    if (m_serial)
        m_serial->Pump();
    else if (m_callback)
        m_callback->Invoke(m_result.Get());
}

// The fake clock: its switch and the fake time, as steady-clock nanoseconds.
std::atomic<bool> g_fakeClockOn{false};
std::atomic<std::chrono::steady_clock::rep> g_fakeClockNs{0};

std::chrono::steady_clock::time_point ClockNow()
{
    if (g_fakeClockOn.load())
        return std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(g_fakeClockNs.load()));
    return std::chrono::steady_clock::now();
}

struct ScheduledItem
{
    std::chrono::steady_clock::time_point due;
    ComPtr<IMFAsyncResult> result;
};

// Waiting items are waited for the way a platform thread pool waits: a wait thread waits for the (duplicated) events of
// up to kWaitsPerThread items at once and for a wake event of its own, which comes first in the wait, so that a put
// or a cancel is seen before any item's signal is taken; a cancelled item's event is left alone, and so a cancel never
// consumes the caller's signal. A thread is made only when every one is full, and is kept: a stream puts several
// waiting items a frame with a few waiting at any time, and a thread for each wait made the process's threads (and
// the allocator's arenas, one per thread) grow whenever more items waited at once than ever before. The callbacks run
// on their own queues, never on a wait thread, so a slow one holds up no other item's wait.
constexpr size_t kWaitsPerThread = MAXIMUM_WAIT_OBJECTS - 1;

struct WaitingItem
{
    MFWORKITEM_KEY key = 0;
    HANDLE event = nullptr;
    ComPtr<IMFAsyncResult> result;
    bool cancelled = false;
};

struct WaitThread
{
    WaitThread() = default;
    WaitThread(const WaitThread &) = delete;
    WaitThread &operator=(const WaitThread &) = delete;
    ~WaitThread()
    {
        for (WaitingItem &item : items)
            CloseHandle(item.event);
        if (wake != nullptr)
            CloseHandle(wake);
    }
    HANDLE wake = nullptr;          // auto-reset
    std::vector<WaitingItem> items; // in the order put; a cancelled one until the thread drops it
    size_t live = 0;                // items not cancelled
    std::thread thread;
};

HRESULT InvokeOnCallbackQueue(ComPtr<IMFAsyncResult> result);

class WorkQueues
{
  public:
    static WorkQueues &Get()
    {
        static WorkQueues instance;
        return instance;
    }

    ~WorkQueues()
    {
        StopTimers();
        std::map<DWORD, std::shared_ptr<Queue>> queues;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            queues.swap(m_queues);
        }
        for (auto &entry : queues)
            entry.second->Shutdown();
    }

    std::shared_ptr<Queue> Find(DWORD id)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        auto it = m_queues.find(id);
        return it != m_queues.end() ? it->second : nullptr;
    }

    HRESULT Post(DWORD id, Job job)
    {
        std::shared_ptr<Queue> queue = Find(id);
        if (!queue)
            return E_INVALIDARG;
        return queue->Post(std::move(job));
    }

    HRESULT Allocate(std::shared_ptr<Queue> queue, DWORD *pId)
    {
        try
        {
            std::lock_guard<std::mutex> guard(m_lock);
            DWORD id = 0;
            do
            {
                m_nextPrivate = (m_nextPrivate + 1) & 0xFFFF;
                id = m_nextPrivate << 16;
            } while (id == 0 || m_queues.count(id) != 0);
            m_queues[id] = std::move(queue);
            m_lockCounts[id] = 1;
            *pId = id;
        }
        catch (const std::exception &)
        {
            return E_OUTOFMEMORY;
        }
        return S_OK;
    }

    HRESULT Lock(DWORD id, int delta)
    {
        std::shared_ptr<Queue> retired;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            DWORD key = id;
            if (m_queues.count(key) == 0)
                return E_INVALIDARG;
            auto count = m_lockCounts.find(key);
            if (count == m_lockCounts.end())
                return S_OK; // platform queues live as long as the process
            count->second += delta;
            if (count->second > 0)
                return S_OK;
            retired = m_queues[key];
            m_queues.erase(key);
            m_lockCounts.erase(count);
        }
        retired->Shutdown();
        return S_OK;
    }

    HRESULT Schedule(IMFAsyncResult *result, INT64 timeoutMs, MFWORKITEM_KEY *pKey)
    {
        try
        {
            std::lock_guard<std::mutex> guard(m_timerLock);
            MFWORKITEM_KEY key = ++m_nextKey;
            INT64 ms = timeoutMs < 0 ? -timeoutMs : timeoutMs;
            m_scheduled[key] = ScheduledItem{ClockNow() + std::chrono::milliseconds(ms), result};
            if (!m_timerThread.joinable())
            {
                m_timerThread = std::thread([this] { RunTimer(); });
                pthread_setname_np(m_timerThread.native_handle(), "mf-timer");
            }
            if (pKey != nullptr)
                *pKey = key;
        }
        catch (const std::exception &)
        {
            return E_OUTOFMEMORY;
        }
        m_timerWake.notify_all();
        return S_OK;
    }

    HRESULT PutWaiting(HANDLE event, IMFAsyncResult *result, MFWORKITEM_KEY *pKey)
    {
        HANDLE duplicate = nullptr;
        if (!DuplicateHandle(GetCurrentProcess(), event, GetCurrentProcess(), &duplicate, 0, FALSE,
                             DUPLICATE_SAME_ACCESS))
            return HRESULT_FROM_WIN32(GetLastError());
        std::lock_guard<std::mutex> guard(m_timerLock);
        try
        {
            if (m_timersStopping)
                throw std::runtime_error("stopping");
            auto has = std::find_if(m_waitThreads.begin(), m_waitThreads.end(),
                                    [](const std::unique_ptr<WaitThread> &t) { return t->live < kWaitsPerThread; });
            WaitThread &thread = has != m_waitThreads.end() ? **has : StartWaitThread();
            const MFWORKITEM_KEY key = ++m_nextKey;
            thread.items.push_back(WaitingItem{key, duplicate, ComPtr<IMFAsyncResult>(result), false});
            thread.live++;
            SetEvent(thread.wake);
            if (pKey != nullptr)
                *pKey = key;
        }
        catch (const std::exception &)
        {
            CloseHandle(duplicate);
            return E_OUTOFMEMORY;
        }
        return S_OK;
    }

    HRESULT Cancel(MFWORKITEM_KEY key)
    {
        ComPtr<IMFAsyncResult> released;
        std::lock_guard<std::mutex> guard(m_timerLock);
        auto scheduled = m_scheduled.find(key);
        if (scheduled != m_scheduled.end())
        {
            released = scheduled->second.result;
            m_scheduled.erase(scheduled);
            return S_OK;
        }
        for (auto &thread : m_waitThreads)
        {
            for (WaitingItem &item : thread->items)
            {
                if (item.key == key && !item.cancelled)
                {
                    // The result goes on the caller's thread, not later on the wait thread.
                    released.Swap(item.result);
                    item.cancelled = true;
                    thread->live--;
                    SetEvent(thread->wake);
                    return S_OK;
                }
            }
        }
        return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
    }

    size_t WaitThreads()
    {
        std::lock_guard<std::mutex> guard(m_timerLock);
        return m_waitThreads.size();
    }

  private:
    WorkQueues()
    {
        // The handle table must outlive this object, whose destructor closes handles: making it exist
        // first makes it go last.
        CloseHandle(CreateEventW(nullptr, FALSE, FALSE, nullptr));
        auto standard = std::make_shared<PoolQueue>(1);
        unsigned threads = std::max(4u, std::thread::hardware_concurrency());
        auto multithreaded = std::make_shared<PoolQueue>(threads);
        m_queues[MFASYNC_CALLBACK_QUEUE_STANDARD] = standard;
        m_queues[MFASYNC_CALLBACK_QUEUE_RT] = multithreaded;
        m_queues[MFASYNC_CALLBACK_QUEUE_IO] = multithreaded;
        m_queues[MFASYNC_CALLBACK_QUEUE_TIMER] = multithreaded;
        m_queues[MFASYNC_CALLBACK_QUEUE_MULTITHREADED] = multithreaded;
        m_queues[MFASYNC_CALLBACK_QUEUE_LONG_FUNCTION] = multithreaded;
    }

    void StopTimers()
    {
        std::vector<std::unique_ptr<WaitThread>> waitThreads;
        {
            std::lock_guard<std::mutex> guard(m_timerLock);
            m_timersStopping = true;
            for (auto &thread : m_waitThreads)
                SetEvent(thread->wake);
            waitThreads.swap(m_waitThreads);
        }
        m_timerWake.notify_all();
        if (m_timerThread.joinable())
            m_timerThread.join();
        // The wait threads end without firing what still waits; its results and handles go with the threads.
        for (auto &thread : waitThreads)
            thread->thread.join();
        waitThreads.clear();
        std::lock_guard<std::mutex> guard(m_timerLock);
        m_scheduled.clear();
    }

    // With m_timerLock held.
    WaitThread &StartWaitThread()
    {
        auto thread = std::make_unique<WaitThread>();
        thread->items.reserve(kWaitsPerThread);
        thread->wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        if (thread->wake == nullptr)
            throw std::bad_alloc();
        m_waitThreads.reserve(m_waitThreads.size() + 1); // the thread, once started, is kept
        WaitThread &made = *thread;
        thread->thread = std::thread([this, &made] { ServeWaits(made); });
        pthread_setname_np(thread->thread.native_handle(), "mf-wait"); // named before the put returns
        m_waitThreads.push_back(std::move(thread));
        return made;
    }

    // A wait thread: drops its cancelled items, waits for its wake event and the other items' events, fires the item
    // whose event came, and waits again.
    void ServeWaits(WaitThread &self)
    {
        HANDLE handles[MAXIMUM_WAIT_OBJECTS];
        MFWORKITEM_KEY keys[MAXIMUM_WAIT_OBJECTS];
        std::unique_lock<std::mutex> guard(m_timerLock);
        while (!m_timersStopping)
        {
            DWORD count = 1;
            handles[0] = self.wake;
            for (auto it = self.items.begin(); it != self.items.end();)
            {
                if (it->cancelled)
                {
                    CloseHandle(it->event); // nothing waits on it now
                    it = self.items.erase(it);
                    continue;
                }
                handles[count] = it->event;
                keys[count] = it->key;
                ++count, ++it;
            }
            guard.unlock();
            const DWORD wait = WaitForMultipleObjects(count, handles, FALSE, INFINITE);
            guard.lock();
            DWORD at = 0;
            if (wait > WAIT_OBJECT_0 && wait < WAIT_OBJECT_0 + count)
                at = wait - WAIT_OBJECT_0;
            else if (wait > WAIT_ABANDONED_0 && wait < WAIT_ABANDONED_0 + count)
                at = wait - WAIT_ABANDONED_0; // a mutex whose owner ended is signalled all the same
            else if (wait == WAIT_FAILED)
            {
                // Cannot come with handles of our own; rather than spin, the items here are dropped unfired.
                for (WaitingItem &item : self.items)
                    item.cancelled = true;
                self.live = 0;
            }
            if (at == 0)
                continue;
            // Only this thread takes items out, so the one whose event came is still here.
            auto item = std::find_if(self.items.begin(), self.items.end(),
                                     [&](const WaitingItem &i) { return i.key == keys[at]; });
            ComPtr<IMFAsyncResult> fired;
            if (!item->cancelled)
            {
                fired.Swap(item->result);
                self.live--;
            }
            CloseHandle(item->event);
            self.items.erase(item);
            if (!fired)
                continue;
            guard.unlock();
            // The posted job takes over every reference, so none is dropped here after the callback may have run.
            InvokeOnCallbackQueue(std::move(fired));
            guard.lock();
        }
    }

  public:
    void EnableFakeClock(bool enable)
    {
        {
            std::lock_guard<std::mutex> guard(m_timerLock);
            if (enable && !g_fakeClockOn.load())
                g_fakeClockNs = std::chrono::steady_clock::now().time_since_epoch().count();
            g_fakeClockOn = enable;
        }
        m_timerWake.notify_all();
    }

    void AdvanceFakeClock(DWORD ms)
    {
        std::vector<ComPtr<IMFAsyncResult>> due;
        {
            std::lock_guard<std::mutex> guard(m_timerLock);
            if (!g_fakeClockOn.load())
                return;
            g_fakeClockNs += std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                 std::chrono::milliseconds(ms))
                                 .count();
            const auto now = ClockNow();
            // Due items go in the order they fall due, then in the order they were scheduled.
            std::vector<std::pair<std::chrono::steady_clock::time_point, MFWORKITEM_KEY>> order;
            for (auto &entry : m_scheduled)
                if (entry.second.due <= now)
                    order.emplace_back(entry.second.due, entry.first);
            std::sort(order.begin(), order.end());
            for (auto &o : order)
            {
                due.push_back(m_scheduled[o.second].result);
                m_scheduled.erase(o.second);
            }
        }
        for (auto &result : due)
            InvokeOnCallbackQueue(std::move(result));
    }

  private:
    void RunTimer()
    {
        std::unique_lock<std::mutex> guard(m_timerLock);
        while (!m_timersStopping)
        {
            if (g_fakeClockOn.load())
            {
                // Fake time moves only by AdvanceFakeClock, which posts what falls due itself.
                m_timerWake.wait(guard);
                continue;
            }
            auto now = std::chrono::steady_clock::now();
            auto next = std::chrono::steady_clock::time_point::max();
            std::vector<ComPtr<IMFAsyncResult>> due;
            for (auto it = m_scheduled.begin(); it != m_scheduled.end();)
            {
                if (it->second.due <= now)
                {
                    due.push_back(it->second.result);
                    it = m_scheduled.erase(it);
                }
                else
                {
                    next = std::min(next, it->second.due);
                    ++it;
                }
            }
            if (!due.empty())
            {
                guard.unlock();
                for (auto &result : due)
                    InvokeOnCallbackQueue(std::move(result));
                due.clear();
                guard.lock();
                continue;
            }
            if (next == std::chrono::steady_clock::time_point::max())
                m_timerWake.wait(guard);
            else
                m_timerWake.wait_until(guard, next);
        }
    }

    std::mutex m_lock;
    std::map<DWORD, std::shared_ptr<Queue>> m_queues;
    std::map<DWORD, int> m_lockCounts;
    DWORD m_nextPrivate = 0;

    std::mutex m_timerLock;
    std::condition_variable m_timerWake;
    std::map<MFWORKITEM_KEY, ScheduledItem> m_scheduled;
    std::vector<std::unique_ptr<WaitThread>> m_waitThreads; // made when all are full, kept
    MFWORKITEM_KEY m_nextKey = 0;
    bool m_timersStopping = false;
    std::thread m_timerThread;
};

// The job owns the references it needs; the pool drops them before it reports the queue idle.
Job MakeInvokeJob(ComPtr<IMFAsyncResult> result, ComPtr<IMFAsyncCallback> callback)
{
    return Job(std::move(result), std::move(callback));
}

HRESULT PostResult(DWORD queue, IMFAsyncResult *result)
{
    if (result == nullptr)
        return E_INVALIDARG;
    ComPtr<IMFAsyncCallback> callback;
    HRESULT hr = GetResultCallback(result, callback.GetAddressOf());
    if (FAILED(hr))
        return hr;
    return WorkQueues::Get().Post(queue, MakeInvokeJob(ComPtr<IMFAsyncResult>(result), std::move(callback)));
}

HRESULT InvokeOnCallbackQueue(ComPtr<IMFAsyncResult> result)
{
    if (!result)
        return E_INVALIDARG;
    ComPtr<IMFAsyncCallback> callback;
    HRESULT hr = GetResultCallback(result.Get(), callback.GetAddressOf());
    if (FAILED(hr))
        return hr;
    DWORD flags = 0;
    DWORD queue = MFASYNC_CALLBACK_QUEUE_STANDARD;
    if (FAILED(callback->GetParameters(&flags, &queue)) || queue == MFASYNC_CALLBACK_QUEUE_UNDEFINED)
        queue = MFASYNC_CALLBACK_QUEUE_STANDARD;
    return WorkQueues::Get().Post(queue, MakeInvokeJob(std::move(result), std::move(callback)));
}

std::mutex g_startupLock;
ULONG g_startupCount = 0;

std::mutex g_rtwqLock;
std::vector<OrvexRtwqDeadline> g_deadlines;
std::map<DWORD, BOOL> g_longRunning;
uintptr_t g_nextDeadline = 0;

} // namespace

namespace orvex::mf
{
HRESULT InvokeCallbackTakingResult(ComPtr<IMFAsyncResult> result)
{
    return InvokeOnCallbackQueue(std::move(result));
}

HRESULT GetResultCallback(IMFAsyncResult *pResult, IMFAsyncCallback **ppCallback)
{
    if (pResult == nullptr || ppCallback == nullptr)
        return E_INVALIDARG;
    *ppCallback = nullptr;
    ComPtr<IOrvexAsyncResultCallback> inner;
    if (FAILED(pResult->QueryInterface(IID_IOrvexAsyncResultCallback, reinterpret_cast<void **>(inner.GetAddressOf()))))
        return E_INVALIDARG;
    return inner->GetCallback(ppCallback);
}
} // namespace orvex::mf

extern "C" HRESULT MFStartup(ULONG Version, DWORD /*dwFlags*/)
{
    if ((Version >> 16) != MF_SDK_VERSION)
        return MF_E_BAD_STARTUP_VERSION;
    std::lock_guard<std::mutex> guard(g_startupLock);
    g_startupCount++;
    WorkQueues::Get();
    return S_OK;
}

extern "C" HRESULT MFShutdown()
{
    std::lock_guard<std::mutex> guard(g_startupLock);
    if (g_startupCount == 0)
        return MF_E_PLATFORM_NOT_INITIALIZED;
    g_startupCount--;
    return S_OK;
}

extern "C" HRESULT MFCreateAsyncResult(IUnknown *punkObject, IMFAsyncCallback *pCallback, IUnknown *punkState,
                                       IMFAsyncResult **ppAsyncResult)
{
    if (ppAsyncResult == nullptr)
        return E_POINTER;
    *ppAsyncResult = new (std::nothrow) CAsyncResult(punkObject, pCallback, punkState);
    return *ppAsyncResult != nullptr ? S_OK : E_OUTOFMEMORY;
}

extern "C" HRESULT MFInvokeCallback(IMFAsyncResult *pAsyncResult)
{
    return InvokeOnCallbackQueue(ComPtr<IMFAsyncResult>(pAsyncResult));
}

extern "C" HRESULT MFPutWorkItem(DWORD dwQueue, IMFAsyncCallback *pCallback, IUnknown *pState)
{
    return MFPutWorkItem2(dwQueue, 0, pCallback, pState);
}

extern "C" HRESULT MFPutWorkItem2(DWORD dwQueue, LONG /*Priority*/, IMFAsyncCallback *pCallback, IUnknown *pState)
{
    if (pCallback == nullptr)
        return E_INVALIDARG;
    ComPtr<IMFAsyncResult> result;
    HRESULT hr = MFCreateAsyncResult(nullptr, pCallback, pState, result.GetAddressOf());
    if (FAILED(hr))
        return hr;
    return PostResult(dwQueue, result.Get());
}

extern "C" HRESULT MFPutWorkItemEx(DWORD dwQueue, IMFAsyncResult *pResult)
{
    return PostResult(dwQueue, pResult);
}

extern "C" HRESULT MFPutWorkItemEx2(DWORD dwQueue, LONG /*Priority*/, IMFAsyncResult *pResult)
{
    return PostResult(dwQueue, pResult);
}

extern "C" HRESULT MFPutWaitingWorkItem(HANDLE hEvent, LONG /*Priority*/, IMFAsyncResult *pResult, MFWORKITEM_KEY *pKey)
{
    if (hEvent == nullptr || pResult == nullptr)
        return E_INVALIDARG;
    ComPtr<IMFAsyncCallback> callback;
    HRESULT hr = GetResultCallback(pResult, callback.GetAddressOf());
    if (FAILED(hr))
        return hr;
    return WorkQueues::Get().PutWaiting(hEvent, pResult, pKey);
}

extern "C" HRESULT MFScheduleWorkItem(IMFAsyncCallback *pCallback, IUnknown *pState, INT64 Timeout,
                                      MFWORKITEM_KEY *pKey)
{
    if (pCallback == nullptr)
        return E_INVALIDARG;
    ComPtr<IMFAsyncResult> result;
    HRESULT hr = MFCreateAsyncResult(nullptr, pCallback, pState, result.GetAddressOf());
    if (FAILED(hr))
        return hr;
    return MFScheduleWorkItemEx(result.Get(), Timeout, pKey);
}

extern "C" HRESULT MFScheduleWorkItemEx(IMFAsyncResult *pResult, INT64 Timeout, MFWORKITEM_KEY *pKey)
{
    if (pResult == nullptr)
        return E_INVALIDARG;
    ComPtr<IMFAsyncCallback> callback;
    HRESULT hr = GetResultCallback(pResult, callback.GetAddressOf());
    if (FAILED(hr))
        return hr;
    return WorkQueues::Get().Schedule(pResult, Timeout, pKey);
}

extern "C" HRESULT MFCancelWorkItem(MFWORKITEM_KEY Key)
{
    return WorkQueues::Get().Cancel(Key);
}

extern "C" SIZE_T OrvexWaitingWorkItemThreads()
{
    return WorkQueues::Get().WaitThreads();
}

extern "C" HRESULT MFAllocateWorkQueue(DWORD *pdwWorkQueue)
{
    return MFAllocateWorkQueueEx(MF_STANDARD_WORKQUEUE, pdwWorkQueue);
}

extern "C" HRESULT MFAllocateWorkQueueEx(MFASYNC_WORKQUEUE_TYPE WorkQueueType, DWORD *pdwWorkQueue)
{
    if (pdwWorkQueue == nullptr)
        return E_POINTER;
    std::shared_ptr<Queue> queue;
    try
    {
        unsigned threads =
            WorkQueueType == MF_MULTITHREADED_WORKQUEUE ? std::max(4u, std::thread::hardware_concurrency()) : 1;
        queue = std::make_shared<PoolQueue>(threads);
    }
    catch (const std::exception &)
    {
        return E_OUTOFMEMORY;
    }
    return WorkQueues::Get().Allocate(std::move(queue), pdwWorkQueue);
}

extern "C" HRESULT MFAllocateSerialWorkQueue(DWORD dwWorkQueue, DWORD *pdwWorkQueue)
{
    if (pdwWorkQueue == nullptr)
        return E_POINTER;
    std::shared_ptr<Queue> parent = WorkQueues::Get().Find(dwWorkQueue);
    if (!parent)
        return E_INVALIDARG;
    std::shared_ptr<Queue> queue;
    try
    {
        queue = std::make_shared<SerialQueue>(parent);
    }
    catch (const std::exception &)
    {
        return E_OUTOFMEMORY;
    }
    return WorkQueues::Get().Allocate(std::move(queue), pdwWorkQueue);
}

extern "C" HRESULT MFLockWorkQueue(DWORD dwWorkQueue)
{
    return WorkQueues::Get().Lock(dwWorkQueue, +1);
}

extern "C" HRESULT MFUnlockWorkQueue(DWORD dwWorkQueue)
{
    return WorkQueues::Get().Lock(dwWorkQueue, -1);
}

extern "C" HRESULT MFLockSharedWorkQueue(PCWSTR wszClass, LONG /*BasePriority*/, DWORD *pdwTaskId, DWORD *pID)
{
    if (wszClass == nullptr || pID == nullptr)
        return E_POINTER;
    if (pdwTaskId != nullptr)
        *pdwTaskId = 0;
    *pID = MFASYNC_CALLBACK_QUEUE_MULTITHREADED;
    return S_OK;
}

extern "C" HRESULT MFGetWorkQueueMMCSSClass(DWORD dwWorkQueueId, LPWSTR pwszClass, DWORD *pcchClass)
{
    if (pcchClass == nullptr)
        return E_POINTER;
    if (!WorkQueues::Get().Find(dwWorkQueueId))
        return E_INVALIDARG;
    if (pwszClass != nullptr && *pcchClass > 0)
        pwszClass[0] = L'\0';
    *pcchClass = 1;
    return S_OK;
}

extern "C" void OrvexFakeClockEnable(BOOL enable)
{
    WorkQueues::Get().EnableFakeClock(enable != FALSE);
}

extern "C" void OrvexFakeClockAdvance(DWORD milliseconds)
{
    WorkQueues::Get().AdvanceFakeClock(milliseconds);
}

extern "C" BOOL OrvexFakeClockIsOn()
{
    return g_fakeClockOn.load() ? TRUE : FALSE;
}

extern "C" MFTIME MFGetSystemTime()
{
    auto now = ClockNow().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(now).count() / 100;
}

extern "C" HRESULT RtwqSetDeadline(DWORD workQueueId, LONGLONG deadlineInHNS, HANDLE *pRequest)
{
    return RtwqSetDeadline2(workQueueId, deadlineInHNS, deadlineInHNS, pRequest);
}

extern "C" HRESULT RtwqSetDeadline2(DWORD workQueueId, LONGLONG deadlineInHNS, LONGLONG preDeadlineInHNS,
                                    HANDLE *pRequest)
{
    if (pRequest == nullptr)
        return E_POINTER;
    try
    {
        std::lock_guard<std::mutex> guard(g_rtwqLock);
        // Request tokens are not kernel handles: only RtwqCancelDeadline takes them.
        HANDLE request = reinterpret_cast<HANDLE>((++g_nextDeadline << 4) | 0x5);
        g_deadlines.push_back(OrvexRtwqDeadline{workQueueId, deadlineInHNS, preDeadlineInHNS, request});
        *pRequest = request;
    }
    catch (const std::exception &)
    {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

extern "C" HRESULT RtwqCancelDeadline(HANDLE pRequest)
{
    std::lock_guard<std::mutex> guard(g_rtwqLock);
    for (auto it = g_deadlines.begin(); it != g_deadlines.end(); ++it)
    {
        if (it->request == pRequest)
        {
            g_deadlines.erase(it);
            return S_OK;
        }
    }
    return E_INVALIDARG;
}

extern "C" HRESULT RtwqSetLongRunning(DWORD workQueueId, BOOL enable)
{
    try
    {
        std::lock_guard<std::mutex> guard(g_rtwqLock);
        g_longRunning[workQueueId] = enable ? TRUE : FALSE;
    }
    catch (const std::exception &)
    {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

extern "C" HRESULT OrvexWorkQueueDrain(DWORD dwWorkQueue)
{
    std::shared_ptr<Queue> queue = WorkQueues::Get().Find(dwWorkQueue);
    if (!queue)
        return E_INVALIDARG;
    return queue->Drain();
}

extern "C" DWORD OrvexRtwqGetDeadlines(OrvexRtwqDeadline *pDeadlines, DWORD cMax)
{
    std::lock_guard<std::mutex> guard(g_rtwqLock);
    if (pDeadlines != nullptr)
    {
        for (DWORD i = 0; i < cMax && i < g_deadlines.size(); i++)
            pDeadlines[i] = g_deadlines[i];
    }
    return static_cast<DWORD>(g_deadlines.size());
}

extern "C" BOOL OrvexRtwqIsLongRunning(DWORD workQueueId)
{
    std::lock_guard<std::mutex> guard(g_rtwqLock);
    auto it = g_longRunning.find(workQueueId);
    return it != g_longRunning.end() ? it->second : FALSE;
}
