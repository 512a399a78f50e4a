// The CPU time the simulated camera spends on its own work (painting frames, its ISP, answering the driver's
// calls), kept apart so that a measurement of the transform's road can leave the camera out.
#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>

namespace sim
{
// CPU time of the calling thread.
inline uint64_t ThreadCpuNanoseconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}

// The camera's CPU time so far, over all its threads.
inline std::atomic<uint64_t> &CameraCpuNanoseconds()
{
    static std::atomic<uint64_t> spent{0};
    return spent;
}

// Counts the calling thread's CPU time from construction to destruction as the camera's. Scopes nest (a driver call
// that makes another): the outermost one counts, once.
class CameraCpuScope
{
  public:
    CameraCpuScope() : m_outer(Depth()++ == 0), m_start(m_outer ? ThreadCpuNanoseconds() : 0)
    {
    }
    // A thread whose whole CPU time is the camera's and counted by its own clock (the PSYS device's worker): the
    // scopes it enters in this one's life (the parts of a split it runs itself) count nothing more.
    struct CountedByItsClock
    {
    };
    explicit CameraCpuScope(CountedByItsClock) : m_outer(false), m_start(0)
    {
        ++Depth();
    }
    ~CameraCpuScope()
    {
        --Depth();
        if (m_outer)
            CameraCpuNanoseconds() += ThreadCpuNanoseconds() - m_start;
    }
    CameraCpuScope(const CameraCpuScope &) = delete;
    CameraCpuScope &operator=(const CameraCpuScope &) = delete;

  private:
    static int &Depth()
    {
        thread_local int depth = 0;
        return depth;
    }
    const bool m_outer;
    const uint64_t m_start;
};
} // namespace sim
