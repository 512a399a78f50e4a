// What every benchmark program shares: the 30 fps frame budget, the CPU clock of the measuring thread (the
// machine may be busy with other work; wall time would measure that too), tracing silenced so that only figures
// are printed, and one summary line per figure at the end of the run:
//   bench: <stage> <1080p|4K|any> ratio=<x.xxx> target=<y.yy>
// or, when the figure's work failed (its benchmark stopped with an error, or nothing was measured):
//   bench: <stage> <1080p|4K|any> failed (<why>)
// and then the program exits non-zero.
// `make bench` builds its table from these lines (scripts/bench-table.sh).
#pragma once

#include <platform/trace.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>
#include <string>
#include <utility>
#include <vector>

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

// CPU seconds of the whole process, every thread's, those gone too.
inline double ProcessSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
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

using FigureKey = std::pair<std::string, std::string>;

// Keyed by (stage, size); a later run of the same figure (Google Benchmark repeats a benchmark while it sizes its
// iteration count) replaces the earlier one, so the figure printed is the longest run's.
inline std::map<FigureKey, Figure> &Figures()
{
    static std::map<FigureKey, Figure> figures;
    return figures;
}

// Figures reported while a benchmark runs: they stand only once its run has ended without an error.
inline std::map<FigureKey, Figure> &PendingFigures()
{
    static std::map<FigureKey, Figure> pending;
    return pending;
}

// The figures whose work failed (stage, size) and why: each is printed as failed, never with a ratio, and the
// program exits non-zero.
inline std::map<FigureKey, std::string> &Failures()
{
    static std::map<FigureKey, std::string> failures;
    return failures;
}

// size is "1080p", "4K" or "any".
inline void Fail(const std::string &stage, const std::string &size, const std::string &why)
{
    Failures().emplace(FigureKey{stage, size}, why);
    PendingFigures().erase({stage, size});
    Figures().erase({stage, size});
}

// A ratio that is no measurement (nothing timed, or no baseline) fails its figure instead of meeting any target.
inline void Report(const std::string &stage, const std::string &size, double ratio, double target)
{
    if (!std::isfinite(ratio) || ratio <= 0.0)
        Fail(stage, size, "nothing was measured");
    else if (Failures().count({stage, size}) == 0)
        PendingFigures()[{stage, size}] = {ratio, target};
}

// The figures of a benchmark run that ended: kept when it succeeded, failed with its error otherwise.
inline void EndRun(bool failed, const std::string &why)
{
    for (const auto &[key, f] : PendingFigures())
    {
        if (failed)
            Failures().emplace(key, why);
        else
            Figures()[key] = f;
    }
    PendingFigures().clear();
}

// Prints every figure and every failure; the program's exit status: 1 when any work failed.
inline int PrintFigures()
{
    EndRun(false, std::string());
    // A line of its own: the console reporter may leave a colour reset at the start of the next line.
    std::printf("\n");
    for (const auto &[key, f] : Figures())
        std::printf("bench: %s %s ratio=%.3f target=%.2f\n", key.first.c_str(), key.second.c_str(), f.ratio, f.target);
    for (const auto &[key, why] : Failures())
        std::printf("bench: %s %s failed (%s)\n", key.first.c_str(), key.second.c_str(), why.c_str());
    std::fflush(stdout);
    return Failures().empty() ? 0 : 1;
}

// Figures a benchmark leaves in its counters under these names become summary lines of their own: the run's name
// (lower case, words joined by '-'), with the baseline's name for a ratio to one, is the stage; the size is the
// one the name carries ("1080p", "4K") or "any". Figures a program reports itself go through Report().
struct CounterFigure
{
    const char *counter;
    const char *suffix;
    double target;
};
// A per-frame stage the budget does not name gets a tenth of it; a reader at most 1.2 times the bare parser, a
// copy-like step at most four times memcpy.
constexpr CounterFigure kCounterFigures[] = {{"vs_frame_budget", "", 0.10},
                                             {"vs_expat", "-vs-expat", 1.2},
                                             {"vs_copy", "-vs-memcpy", 4.0},
                                             {"vs_memcpy", "-vs-memcpy", 4.0}};

inline std::string StageName(const std::string &run)
{
    std::string stage;
    const std::string name = run.compare(0, 3, "BM_") == 0 ? run.substr(3) : run;
    char previous = 0;
    for (char c : name)
    {
        const bool lower = c >= 'a' && c <= 'z', upper = c >= 'A' && c <= 'Z', digit = c >= '0' && c <= '9';
        if (upper && previous >= 'a' && previous <= 'z')
            stage += '-';
        if (upper)
            stage += static_cast<char>(c - 'A' + 'a');
        else if (lower || digit)
            stage += c;
        else if (!stage.empty() && stage.back() != '-')
            stage += '-';
        previous = c;
    }
    while (!stage.empty() && stage.back() == '-')
        stage.pop_back();
    return stage;
}

class SummaryReporter : public benchmark::ConsoleReporter
{
  public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        benchmark::ConsoleReporter::ReportRuns(runs);
        std::string failure;
        for (const Run &run : runs)
        {
            const std::string name = run.benchmark_name();
            const char *size = name.find("4K") != std::string::npos      ? "4K"
                               : name.find("1080p") != std::string::npos ? "1080p"
                                                                         : "any";
            if (run.error_occurred)
            {
                // The run's own row fails, and so does every figure it reported.
                failure = run.error_message.empty() ? std::string("its work failed") : run.error_message;
                Fail(StageName(name), size, failure);
                continue;
            }
            if (run.run_type != Run::RT_Iteration)
                continue;
            for (const CounterFigure &f : kCounterFigures)
            {
                const auto it = run.counters.find(f.counter);
                if (it != run.counters.end())
                    Report(StageName(name) + f.suffix, size, it->second.value, f.target);
            }
        }
        EndRun(!failure.empty(), failure);
    }
};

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
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return PrintFigures();
}
} // namespace orvex_bench

#define ORVEX_BENCH_MAIN()                                                                                             \
    int main(int argc, char **argv)                                                                                    \
    {                                                                                                                  \
        return orvex_bench::Main(argc, argv);                                                                          \
    }
