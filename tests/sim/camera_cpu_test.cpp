// The simulated camera's account of its own CPU time: a scope counts its thread's time once however deeply it
// nests, and the parts of a split frame but the caller's first count theirs. The row threads serve several splits
// at once.
#include "sim/sensormodel/sim_cpu.h"
#include "sim/sensormodel/sim_parallel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <ctime>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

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
    std::atomic<uint32_t> parts{0};
    std::atomic<uint64_t> first{0};
    sim::ForRows(kW, kH, kParts, [&](uint32_t y0, uint32_t) {
        parts.fetch_add(1);
        const uint64_t t0 = sim::ThreadCpuNanoseconds();
        Spin(kWorkNs);
        if (y0 == 0)
            first = sim::ThreadCpuNanoseconds() - t0;
    });
    const uint64_t process = ProcessCpuNanoseconds() - process0;
    const uint64_t counted = sim::CameraCpuNanoseconds().load() - counted0;
    ASSERT_GE(parts.load(), 2u);
    // Every part but the first counts, on whichever thread ran it (a busy machine can leave some to the caller,
    // which then counts them too); the first, on the caller in no scope, counts none of its time.
    EXPECT_GE(counted, (parts.load() - 1) * kWorkNs);
    // A row thread's scope opened while it waited before the split counts its wake-up from then on: a little over.
    EXPECT_LE(counted, process - first.load() + kWorkNs / 10);
}

// A thread whose time its own clock counts (the PSYS device's worker) adds none of it through the scopes it enters:
// not its nested scopes, not the parts of a split it runs itself; the row threads' parts still count.
TEST(CameraCpu, AThreadCountedByItsClockAddsNothingOfItsOwn)
{
    const uint64_t counted0 = sim::CameraCpuNanoseconds().load();
    {
        sim::CameraCpuScope clocked{sim::CameraCpuScope::CountedByItsClock{}};
        Spin(kWorkNs);
        sim::CameraCpuScope inner;
        Spin(kWorkNs);
    }
    EXPECT_EQ(counted0, sim::CameraCpuNanoseconds().load()) << "the thread's time was counted beside its clock";
    // Once the scope is gone, a scope counts again.
    {
        sim::CameraCpuScope scope;
        Spin(kWorkNs);
    }
    EXPECT_GE(sim::CameraCpuNanoseconds().load() - counted0, kWorkNs);

    if (std::thread::hardware_concurrency() < 2)
        GTEST_SKIP() << "one core: the rows are not split";
    constexpr uint32_t kW = 1024, kH = 512, kParts = 4;
    std::atomic<uint64_t> onRowThreads{0};
    std::atomic<uint32_t> parts{0};
    const std::thread::id caller = std::this_thread::get_id();
    const uint64_t split0 = sim::CameraCpuNanoseconds().load();
    {
        sim::CameraCpuScope clocked{sim::CameraCpuScope::CountedByItsClock{}};
        sim::ForRows(kW, kH, kParts, [&](uint32_t, uint32_t) {
            parts.fetch_add(1);
            const uint64_t t0 = sim::ThreadCpuNanoseconds();
            Spin(kWorkNs);
            if (std::this_thread::get_id() != caller)
                onRowThreads += sim::ThreadCpuNanoseconds() - t0;
        });
    }
    const uint64_t counted = sim::CameraCpuNanoseconds().load() - split0;
    ASSERT_EQ(parts.load(), kParts);
    // What the row threads ran counts; what the caller ran itself (the first part, and any it took while it waited)
    // does not: the count stays below the row threads' parts and their wake-ups.
    EXPECT_GE(counted, onRowThreads.load());
    EXPECT_LE(counted, onRowThreads.load() + kWorkNs / 2) << "the caller's own parts were counted";
}

// Splits handed over by several threads at once, and splits made inside a part of another, each cover their rows
// exactly once and return: a caller waiting for its parts never waits on a thread that waits on it.
TEST(CameraCpu, ConcurrentAndNestedSplitsCoverEveryRowOnce)
{
    constexpr uint32_t kW = 1024, kH = 512, kParts = 4, kCallers = 3;
    std::vector<std::atomic<uint32_t>> rows(kCallers * kH * kParts);
    std::vector<std::thread> callers;
    for (uint32_t c = 0; c < kCallers; ++c)
        callers.emplace_back([&, c] {
            sim::ForRows(kW, kH, kParts, [&](uint32_t y0, uint32_t y1) {
                for (uint32_t y = y0; y < y1; ++y)
                    // Every 128th row of the outer split makes a split of its own, counted over four slots.
                    if (y % 128 == 0)
                        sim::ForRows(kW, kH, kParts, [&, y](uint32_t i0, uint32_t i1) {
                            for (uint32_t i = i0; i < i1; ++i)
                                rows[(c * kH + y) * kParts + i % kParts].fetch_add(1);
                        });
                    else
                        rows[(c * kH + y) * kParts].fetch_add(kH / kParts);
            });
        });
    for (std::thread &t : callers)
        t.join();
    for (uint32_t c = 0; c < kCallers; ++c)
        for (uint32_t y = 0; y < kH; ++y)
        {
            uint32_t sum = 0;
            for (uint32_t p = 0; p < kParts; ++p)
                sum += rows[(c * kH + y) * kParts + p].load();
            ASSERT_EQ(sum, kH / kParts * (y % 128 == 0 ? kParts : 1)) << "caller " << c << " row " << y;
        }
}
} // namespace

// A frame goes in no more parts than the device runs at once, whatever the machine's processor count, each row in
// one part; the parts run on no more threads than that (the caller's and the row threads'), so a session's
// working rows do not grow with the processors.
TEST(RowParts, AFrameGoesInNoMorePartsThanTheDeviceRunsAtOnce)
{
    ASSERT_GE(sim::RowParts(), 1u);
    EXPECT_LE(sim::RowParts(), sim::kRowParts);
    EXPECT_LE(sim::RowParts(), sim::UsableProcessors());
    constexpr uint32_t kW = 1024, kH = 512;
    for (const uint32_t most : {sim::kRowParts - 1, sim::kRowParts, sim::kRowParts + 1, 64u})
    {
        std::mutex lock;
        std::vector<std::pair<uint32_t, uint32_t>> parts;
        sim::ForRows(kW, kH, most, [&](uint32_t y0, uint32_t y1) {
            std::lock_guard<std::mutex> hold(lock);
            parts.emplace_back(y0, y1);
        });
        std::sort(parts.begin(), parts.end());
        EXPECT_EQ(std::min(most, sim::RowParts()), parts.size()) << "at most " << most;
        uint32_t next = 0;
        for (const auto &[y0, y1] : parts)
        {
            EXPECT_EQ(next, y0) << "at most " << most;
            EXPECT_LT(y0, y1);
            next = y1;
        }
        EXPECT_EQ(kH, next) << "at most " << most;
    }
    // Many splits of as many parts as a frame takes and one more: every part on the caller or a row thread.
    std::mutex lock;
    std::set<std::thread::id> threads;
    for (int round = 0; round < 200; ++round)
        sim::RowThreads::Get().Run(sim::kRowParts + 1, [&](uint32_t) {
            Spin(20000);
            std::lock_guard<std::mutex> hold(lock);
            threads.insert(std::this_thread::get_id());
        });
    EXPECT_LE(threads.size(), sim::kRowParts);
}
