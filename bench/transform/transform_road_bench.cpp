// The transform's road per frame at 1080p30: a preview stream on the simulated camera through the transform as the
// host loads it (its pins, the use case, the 3A loop, the HAL pipeline, the pipe controller and the payload
// encoders). What the process spends on CPU while the frames go through, less what the simulated camera spent on
// its own work (painting the frames, its PSYS device's commands, the driver's answers) and less what the stand-in
// graphics hardware spent (the media runtime's video processor resampling the frames, the texture copies and
// updates): the PSYS device stands in for the ISP, the stand-in graphics for the GPU, and neither is the
// transform's. What is left is a share of the frame budget (target under 0.1); the graphics stand-in's own time is
// printed beside it as a share of the same budget. The host's own few lines of bookkeeping per frame are left in.
// The libraries' log lines on standard output go nowhere while the stream runs, so that the program prints its
// figures only.
// The figure is a single core's, as the road would run on one: the process stays on the processor it started on,
// every thread with it. Spread over a busy machine, the stream's threads are woken on whatever processor is free
// and each frame moves between processors' caches (the simulated camera paints it on row threads of its own), and
// how much of that lands outside the camera's and the graphics stand-in's measured work, and so on the road,
// changes with the machine's load.
#include "bench/bench_report.h"
#include "tools/orvexcam/streamhost.h"

#include <benchmark/benchmark.h>
#include <platform/d3d11.h>

#include <sched.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <system_error>

namespace
{
using orvexhost::StreamHost;

constexpr DWORD kPreview = 0;
// Frames before the measured ones: the 3A loop settles and the pools fill.
constexpr int kWarmFrames = 30;
constexpr int kMeasuredFrames = 150;

// A system root of its own for the run, prepared by the host as `make run` does; removed at the end.
class SystemRoot
{
  public:
    bool Prepare()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "orvex-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            return false;
        m_path = pattern;
        setenv("ORVEX_SYSROOT", m_path.c_str(), 1);
        const std::string command = std::string("'") + ORVEX_BENCH_HOST + "' prepare >/dev/null";
        return std::system(command.c_str()) == 0;
    }
    ~SystemRoot()
    {
        std::error_code ec;
        if (!m_path.empty())
            std::filesystem::remove_all(m_path, ec);
    }

  private:
    std::string m_path;
};

bool g_prepared = false;

// Keeps the process, and every thread it starts from now on, on the processor the caller runs on.
bool StayOnThisProcessor()
{
    const int cpu = sched_getcpu();
    if (cpu < 0)
        return false;
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    return sched_setaffinity(0, sizeof(set), &set) == 0;
}

// Standard output goes nowhere for the scope's life.
class QuietOutput
{
  public:
    QuietOutput()
    {
        std::fflush(stdout);
        m_saved = dup(STDOUT_FILENO);
        const int null = open("/dev/null", O_WRONLY);
        if (m_saved >= 0 && null >= 0)
            dup2(null, STDOUT_FILENO);
        if (null >= 0)
            close(null);
    }
    ~QuietOutput()
    {
        std::fflush(stdout);
        if (m_saved >= 0)
        {
            dup2(m_saved, STDOUT_FILENO);
            close(m_saved);
        }
    }
    QuietOutput(const QuietOutput &) = delete;
    QuietOutput &operator=(const QuietOutput &) = delete;

  private:
    int m_saved = -1;
};

void BM_TransformRoadCpu_1080p(benchmark::State &state)
{
    if (!g_prepared)
    {
        state.SkipWithError("the system root was not prepared");
        return;
    }
    QuietOutput quiet;
    StreamHost host;
    ComPtr<IMFMediaType> type;
    if (!host.Open() || !host.FindType(kPreview, 1920, 1080, 30, type.GetAddressOf()) ||
        FAILED(host.SetOutputState(kPreview, type.Get(), DeviceStreamState_Run)) ||
        FAILED(host.Message(MFT_MESSAGE_NOTIFY_BEGIN_STREAMING)))
    {
        state.SkipWithError("the preview did not start");
        return;
    }
    const std::vector<DWORD> streams = {kPreview};
    bool ok = true;
    for (int i = 0; i < kWarmFrames && ok; ++i)
        ok = host.Feed(streams, true);
    host.Drain(10000);
    const UINT32 delivered0 = host.Stats(kPreview).delivered;
    const ULONG camera0 = host.Knob(ORVEX_SIMCAMERA_CAMERA_CPU_US);
    const UINT64 graphics0 = OrvexD3D11GetEngineCpuNanoseconds();
    const double cpu0 = orvex_bench::ProcessSeconds();
    for (auto _ : state)
        if (ok && !(ok = host.Feed(streams, true)))
            state.SkipWithError("the driver gave no frame");
    host.Drain(10000);
    const double cpu = orvex_bench::ProcessSeconds() - cpu0;
    const double camera = static_cast<ULONG>(host.Knob(ORVEX_SIMCAMERA_CAMERA_CPU_US) - camera0) * 1e-6;
    const double graphics = static_cast<double>(OrvexD3D11GetEngineCpuNanoseconds() - graphics0) * 1e-9;
    const UINT32 delivered = host.Stats(kPreview).delivered - delivered0;
    host.SetOutputState(kPreview, type.Get(), DeviceStreamState_Stop);
    host.Message(MFT_MESSAGE_NOTIFY_END_STREAMING);
    host.Shutdown();
    host.Close();
    if (!ok)
    {
        // A warm-up frame the driver did not give fails the run as a measured one does.
        if (!state.error_occurred())
            state.SkipWithError("the driver gave no frame");
        return;
    }
    if (delivered != state.iterations())
    {
        state.SkipWithError("a fed frame was not delivered");
        return;
    }
    const double transform = (cpu - camera - graphics) / delivered;
    const double gpu = graphics / delivered;
    state.counters["per_frame_us"] = transform * 1e6;
    state.counters["camera_us"] = camera / delivered * 1e6;
    state.counters["gpu_standin_us"] = gpu * 1e6;
    state.counters["budget_share"] = transform / orvex_bench::kFrameBudgetSeconds;
    orvex_bench::Report("transform-road-cpu-1080p", "1080p", transform / orvex_bench::kFrameBudgetSeconds, 0.10);
    // Not the transform's: a figure to read beside it, against the whole budget.
    orvex_bench::Report("transform-road-gpu-standin-1080p", "1080p", gpu / orvex_bench::kFrameBudgetSeconds, 1.00);
}
// One stream of a fixed number of frames: a stream's start costs far more than its frames.
BENCHMARK(BM_TransformRoadCpu_1080p)->Iterations(kMeasuredFrames)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char **argv)
{
    const bool one_core = StayOnThisProcessor();
    std::printf("transform-road-cpu-1080p: the process's CPU per frame less the simulated camera's (driver, PSYS "
                "device, row threads) and less the stand-in graphics hardware's, over the 33.3 ms budget, every "
                "thread on one processor%s\n"
                "transform-road-gpu-standin-1080p: the stand-in graphics hardware's CPU per frame (the video "
                "processor's resampling, texture copies and updates) over the same budget; the GPU's work on the "
                "system\n",
                one_core ? "" : " (not held there: spread over the machine)");
    SystemRoot root;
    g_prepared = root.Prepare();
    return orvex_bench::Main(argc, argv);
}
