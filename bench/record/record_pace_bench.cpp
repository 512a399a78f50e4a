// The 4K record stream on one processor: `orvexcam stream --roles record record-size=3840x2160` as a child process
// kept, with every thread it starts, on the processor this program runs on, so that the simulated camera's work
// (the sensor's frames, the PSYS device's ISP and statistics, the driver) and the transform's share one core. The
// figure is the CPU time a frame costs over the frame budget: the kernel's accounting of a long session less that of
// a short one, over the frames between them, so that start-up, the 3A loop's settling and the end of the session
// drop out and a busy machine (which the session's CPU clock does not count) moves it little. At or under 1.0 the
// stream keeps real time on one core. A session that fails, or a system root that cannot be prepared, fails the
// program with no figure.
#include "bench/bench_report.h"
#include "bench/child_process.h"

#include <sched.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
constexpr int kShortFrames = 30;
constexpr int kLongFrames = 330;

std::vector<std::string> RecordSession(int frames)
{
    return {"stream", "--frames", std::to_string(frames), "--roles", "record", "record-size=3840x2160"};
}

} // namespace

int main()
{
    orvex_bench::SilenceTracing();
    std::string root;
    bool ok = orvex_bench::PrepareSystemRoot(ORVEX_BENCH_HOST, &root);
    if (!ok)
        std::fprintf(stderr, "record bench: the system root could not be prepared\n");
    const int processor = sched_getcpu();
    if (ok && processor < 0)
    {
        std::fprintf(stderr, "record bench: the processor this program runs on is unknown\n");
        ok = false;
    }
    orvex_bench::ChildUsage shortRun, longRun;
    if (ok && !orvex_bench::RunChild(ORVEX_BENCH_HOST, RecordSession(kShortFrames), &shortRun, processor))
    {
        std::fprintf(stderr, "record bench: the %d-frame 4K record session failed\n", kShortFrames);
        ok = false;
    }
    if (ok && !orvex_bench::RunChild(ORVEX_BENCH_HOST, RecordSession(kLongFrames), &longRun, processor))
    {
        std::fprintf(stderr, "record bench: the %d-frame 4K record session failed\n", kLongFrames);
        ok = false;
    }
    std::error_code ec;
    if (!root.empty())
        std::filesystem::remove_all(root, ec);
    if (!ok)
    {
        orvex_bench::Fail("record-4K-one-core", "4K", "a record session failed");
        orvex_bench::PrintFigures();
        return 1;
    }
    const double perFrame = (longRun.cpuSeconds - shortRun.cpuSeconds) / (kLongFrames - kShortFrames);
    std::printf("record-4K-one-core: a 3840x2160 record session on processor %d, %d frames %.2f s of CPU, %d frames "
                "%.2f s: %.2f ms a frame against the %.1f ms frame budget\n",
                processor, kShortFrames, shortRun.cpuSeconds, kLongFrames, longRun.cpuSeconds, perFrame * 1e3,
                orvex_bench::kFrameBudgetSeconds * 1e3);
    orvex_bench::Report("record-4K-one-core", "4K", perFrame / orvex_bench::kFrameBudgetSeconds, 1.0);
    return orvex_bench::PrintFigures();
}
