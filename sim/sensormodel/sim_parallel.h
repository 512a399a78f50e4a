// Rows of a frame split over a few threads, for the simulated hardware's per-pixel loops.
#pragma once

#include "sim/sensormodel/sim_cpu.h"

#include <algorithm>
#include <cstdint>
#include <thread>
#include <vector>

namespace sim
{
// Calls rows(first, end) over [0, h) in up to max_parts parts, each on a thread of its own but the first, when the
// frame is large enough (w x h at least half a million samples) to gain by it. The helpers' CPU time is the camera's.
template <class F> void ForRows(uint32_t w, uint32_t h, uint32_t max_parts, F &&rows)
{
    const uint32_t cores = std::max(1u, std::min(max_parts, std::thread::hardware_concurrency()));
    const uint32_t parts = static_cast<uint64_t>(w) * h >= (1u << 19) ? std::min(cores, h) : 1;
    if (parts <= 1)
    {
        rows(0u, h);
        return;
    }
    std::vector<std::thread> threads;
    threads.reserve(parts - 1);
    for (uint32_t p = 1; p < parts; ++p)
        threads.emplace_back([&, p] {
            CameraCpuScope camera;
            rows(h * p / parts, h * (p + 1) / parts);
        });
    rows(0u, h / parts);
    for (std::thread &t : threads)
        t.join();
}
} // namespace sim
