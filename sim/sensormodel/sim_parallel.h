// Rows of a frame split over a few threads, for the simulated hardware's per-pixel loops.
#pragma once

#include "sim/sensormodel/sim_cpu.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sched.h>
#endif

namespace sim
{
// The processors the process may run on (its affinity), at least 1; every processor where that is not known.
inline uint32_t UsableProcessors()
{
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return static_cast<uint32_t>(std::max(1, CPU_COUNT(&set)));
#endif
    return std::max(1u, std::thread::hardware_concurrency());
}

// The simulated device's parallelism: a frame's rows go in at most this many parts at once, whatever the host's
// processor count. Every part's thread keeps the working rows of the part it ran, so a session's memory is the
// device's own and not the machine's; and a part beyond what runs at once only adds the rows recomputed at its edges.
constexpr uint32_t kRowParts = 8;

// The parts a frame is split into at most: the device's, or fewer where the process may run on fewer processors
// (read once: the affinity a process starts with).
inline uint32_t RowParts()
{
    static const uint32_t parts = std::min(kRowParts, UsableProcessors());
    return parts;
}

// The row threads: made once, on the first split frame, and kept for the process's life (a thread made and ended
// for each part of each frame cost the process more than many of the parts themselves). Any thread may hand a
// split to it, several at once; a caller waiting for its parts takes its own unclaimed ones meanwhile, so a split
// made inside a part never waits on a thread that waits on it.
class RowThreads
{
  public:
    // A part to run, by reference: the callable outlives the split it is handed to, so a split copies nothing
    // and allocates nothing (a std::function made of a lambda with a few captures would take the heap for each).
    class Part
    {
      public:
        template <class F>
        Part(const F &f) // NOLINT: made from any callable, as a std::function would be
            : m_callable(&f), m_call([](const void *c, uint32_t p) { (*static_cast<const F *>(c))(p); })
        {
        }
        void operator()(uint32_t p) const { m_call(m_callable, p); }

      private:
        const void *m_callable;
        void (*m_call)(const void *, uint32_t);
    };

    static RowThreads &Get()
    {
        // Never destroyed: the threads wait for work until the process ends.
        static RowThreads *threads = new RowThreads(std::max(1u, kRowParts - 1));
        return *threads;
    }

    // Calls part(0) on the calling thread and part(1) .. part(parts - 1) on the row threads or the caller, and
    // returns once every part returned. The parts but the first count as the camera's CPU time.
    void Run(uint32_t parts, Part part)
    {
        Split split{&part, 1, parts, parts - 1, {}};
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_queue.push_back(&split);
        }
        // One thread woken per part: a thread woken for nothing costs its wake-up all the same.
        for (uint32_t p = 1; p < parts; ++p)
            m_work.notify_one();
        part(0);
        std::unique_lock<std::mutex> lock(m_lock);
        while (split.next < split.end)
            RunOne(split, lock);
        split.finished.wait(lock, [&] { return split.pending == 0; });
    }

  private:
    struct Split
    {
        const Part *part;
        uint32_t next;
        uint32_t end;
        uint32_t pending;
        std::condition_variable finished;
    };

    explicit RowThreads(uint32_t count)
    {
        for (uint32_t i = 0; i < count; ++i)
            std::thread([this] { Serve(); }).detach();
    }

    // Claims the split's next part and runs it with the lock released; called and returning with it held.
    void RunOne(Split &split, std::unique_lock<std::mutex> &lock)
    {
        const uint32_t p = split.next++;
        if (split.next == split.end)
            m_queue.erase(std::find(m_queue.begin(), m_queue.end(), &split));
        lock.unlock();
        {
            CameraCpuScope camera;
            (*split.part)(p);
        }
        lock.lock();
        if (--split.pending == 0)
            split.finished.notify_all();
    }

    // Each wait and the part it ends in count as the camera's: a wake-up is the camera's work too. The wait's
    // account closes before the part runs, and the part's before the split hears it returned, so a caller that
    // returns from a split finds every part's time counted.
    void Serve()
    {
        for (;;)
        {
            std::unique_lock<std::mutex> lock(m_lock);
            {
                CameraCpuScope wake;
                m_work.wait(lock, [&] { return !m_queue.empty(); });
            }
            RunOne(*m_queue.front(), lock);
        }
    }

    std::mutex m_lock;
    std::condition_variable m_work;
    std::deque<Split *> m_queue;
};

// Calls rows(first, end) over [0, h) in up to max_parts parts, the first on the calling thread and the others on
// the row threads, when the frame is large enough (w x h at least half a million samples) to gain by it. The
// helpers' CPU time is the camera's.
template <class F> void ForRows(uint32_t w, uint32_t h, uint32_t max_parts, F &&rows)
{
    const uint32_t cores = std::max(1u, std::min(max_parts, RowParts()));
    const uint32_t parts = static_cast<uint64_t>(w) * h >= (1u << 19) ? std::min(cores, h) : 1;
    if (parts <= 1)
    {
        rows(0u, h);
        return;
    }
    RowThreads::Get().Run(parts, [&](uint32_t p) { rows(h * p / parts, h * (p + 1) / parts); });
}
} // namespace sim
