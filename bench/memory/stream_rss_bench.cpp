// Peak resident memory of a whole stream session: `orvexcam stream --frames 300` at each size, as a child process
// whose peak resident set the kernel reports when it ends (the figure /usr/bin/time prints), over the session's
// memory budget. A session that fails, or a system root that cannot be prepared, fails the program with no figure.
#include "bench/bench_report.h"
#include "bench/child_process.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
constexpr int kFrames = 300;

struct Session
{
    const char *size; // the summary line's size
    const char *what; // the line printed before the figure
    double budgetMiB; // the session's memory budget
    std::vector<std::string> arguments;
};

} // namespace

int main()
{
    orvex_bench::SilenceTracing();
    const std::string frames = std::to_string(kFrames);
    const Session sessions[] = {
        {"1080p", "a 1920x1080 record session", 100.0, {"stream", "--frames", frames, "--roles", "record"}},
        {"4K",
         "a 3840x2160 record session",
         160.0,
         {"stream", "--frames", frames, "--roles", "record", "record-size=3840x2160"}},
    };
    std::string root;
    const bool prepared = orvex_bench::PrepareSystemRoot(ORVEX_BENCH_HOST, &root);
    bool ok = prepared;
    if (!prepared)
        std::fprintf(stderr, "memory bench: the system root could not be prepared\n");
    for (const Session &s : sessions)
    {
        if (!ok)
            break;
        orvex_bench::ChildUsage usage;
        if (!orvex_bench::RunChild(ORVEX_BENCH_HOST, s.arguments, &usage))
        {
            std::fprintf(stderr, "memory bench: %s failed\n", s.what);
            ok = false;
            break;
        }
        const double mib = static_cast<double>(usage.peakKib) / 1024.0;
        std::printf("stream-peak-rss %s: %d frames, peak RSS %.1f MiB, budget %.0f MiB\n", s.what, kFrames, mib,
                    s.budgetMiB);
        orvex_bench::Report("stream-peak-rss", s.size, mib / s.budgetMiB, 1.0);
    }
    std::error_code ec;
    if (!root.empty())
        std::filesystem::remove_all(root, ec);
    if (!ok)
        return 1;
    orvex_bench::PrintFigures();
    return 0;
}
