// What every benchmark program shares: the 30 fps frame budget, the CPU clock of the measuring thread (the
// machine may be busy with other work; wall time would measure that too), tracing silenced so that only figures
// are printed, and one summary line per figure at the end of the run:
//   bench: <stage> <1080p|4K|any> ratio=<x.xxx> target=<y.yy>
// `make bench` builds its table from these lines (scripts/bench-table.sh).
#pragma once

#include <platform/trace.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <map>
#include <string>
#include <utility>

namespace orvex_bench
{
constexpr double kFrameBudgetSeconds = 1.0 / 30.0;

// CPU seconds of the calling thread.
inline double ThreadSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Accumulates the thread's CPU time between Start and Stop, for the part of an iteration the clock should see.
class CpuClock
{
  public:
    void Start()
    {
        started_ = ThreadSeconds();
    }
    void Stop()
    {
        spent_ += ThreadSeconds() - started_;
    }
    double Seconds() const
    {
        return spent_;
    }

  private:
    double started_ = 0.0;
    double spent_ = 0.0;
};

struct Figure
{
    double ratio;
    double target;
};

// Keyed by (stage, size); a later run of the same figure (Google Benchmark repeats a benchmark while it sizes its
// iteration count) replaces the earlier one, so the figure printed is the longest run's.
inline std::map<std::pair<std::string, std::string>, Figure> &Figures()
{
    static std::map<std::pair<std::string, std::string>, Figure> figures;
    return figures;
}

// size is "1080p", "4K" or "any".
inline void Report(const std::string &stage, const std::string &size, double ratio, double target)
{
    Figures()[{stage, size}] = {ratio, target};
}

inline void PrintFigures()
{
    for (const auto &[key, f] : Figures())
        std::printf("bench: %s %s ratio=%.3f target=%.2f\n", key.first.c_str(), key.second.c_str(), f.ratio, f.target);
    std::fflush(stdout);
}

inline void DropTrace(const ORVEX_TRACE_RECORD *, void *)
{
}

// Trace records go nowhere, whatever ORVEX_TRACE_LEVEL says.
inline void SilenceTracing()
{
    OrvexTraceSetSink(DropTrace, nullptr);
}

inline int Main(int argc, char **argv)
{
    SilenceTracing();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintFigures();
    return 0;
}
} // namespace orvex_bench

#define ORVEX_BENCH_MAIN()                                                                                             \
    int main(int argc, char **argv)                                                                                    \
    {                                                                                                                  \
        return orvex_bench::Main(argc, argv);                                                                          \
    }
