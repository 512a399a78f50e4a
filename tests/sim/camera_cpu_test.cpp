// The simulated camera's account of its own CPU time: a scope counts its thread's time once however deeply it
// nests, and the row threads of a split frame count theirs.
#include "sim/sensormodel/sim_cpu.h"
#include "sim/sensormodel/sim_parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <ctime>
#include <thread>

namespace
{
uint64_t ProcessCpuNanoseconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}

// Keeps the thread busy for about this much of its CPU time.
void Spin(uint64_t ns)
{
    const uint64_t until = sim::ThreadCpuNanoseconds() + ns;
    std::atomic<uint64_t> sink{0};
    while (sim::ThreadCpuNanoseconds() < until)
        sink.fetch_add(1, std::memory_order_relaxed);
}

constexpr uint64_t kWorkNs = 20000000;

TEST(CameraCpu, NestedScopesCountTheirThreadOnce)
{
    const uint64_t counted0 = sim::CameraCpuNanoseconds().load();
    const uint64_t thread0 = sim::ThreadCpuNanoseconds();
    {
        sim::CameraCpuScope outer;
        Spin(kWorkNs);
        {
            sim::CameraCpuScope inner;
            Spin(kWorkNs);
            sim::CameraCpuScope innermost;
            Spin(kWorkNs);
        }
        Spin(kWorkNs);
    }
    const uint64_t thread = sim::ThreadCpuNanoseconds() - thread0;
    const uint64_t counted = sim::CameraCpuNanoseconds().load() - counted0;
    EXPECT_GE(counted, 4 * kWorkNs);
    EXPECT_LE(counted, thread) << "the inner scopes' time was counted again";
    // Outside every scope nothing is counted.
    Spin(kWorkNs);
    EXPECT_EQ(counted0 + counted, sim::CameraCpuNanoseconds().load());
}

TEST(CameraCpu, TheRowThreadsOfASplitFrameCountTheirs)
{
    if (std::thread::hardware_concurrency() < 2)
        GTEST_SKIP() << "one core: the rows are not split";
    // Large enough to be split (half a million samples); each part spins.
    constexpr uint32_t kW = 1024, kH = 512, kParts = 4;
    const uint64_t counted0 = sim::CameraCpuNanoseconds().load();
    const uint64_t process0 = ProcessCpuNanoseconds();
    const uint64_t caller0 = sim::ThreadCpuNanoseconds();
    std::atomic<uint32_t> parts{0};
    sim::ForRows(kW, kH, kParts, [&](uint32_t, uint32_t) {
        parts.fetch_add(1);
        Spin(kWorkNs);
    });
    const uint64_t caller = sim::ThreadCpuNanoseconds() - caller0;
    const uint64_t process = ProcessCpuNanoseconds() - process0;
    const uint64_t counted = sim::CameraCpuNanoseconds().load() - counted0;
    ASSERT_GE(parts.load(), 2u);
    // The helpers count theirs; the caller, in no scope, counts none of its own.
    EXPECT_GE(counted, (parts.load() - 1) * kWorkNs);
    EXPECT_LE(counted, process - caller);
}
} // namespace
