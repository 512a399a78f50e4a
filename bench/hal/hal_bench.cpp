// One frame of the HAL pipeline with a device that completes at once: the command claim, the posts to both
// stages' serial queues and the dummy stage, the parameter, statistics and frame-done requests, and the completion
// hand-over between stages. Reports the time from StartRunning to the frame-done notice ("per_frame_us") and its
// share of a 30 fps frame budget of 33.3 ms ("vs_frame_budget").
#include "bench/bench_report.h"
#include <chrono>
#include <condition_variable>
#include <mutex>

#include <benchmark/benchmark.h>

#include "tests/hal/hal_standin.h"

namespace
{
constexpr double kFrameBudgetSeconds = 1.0 / 30.0;

// Wakes the benchmark at each frame-done notice.
struct DoneOwner
{
    static uint64_t Callback(void *context, CallbackParams *params)
    {
        auto *owner = static_cast<DoneOwner *>(context);
        owner->recorder.Take(params);
        if (params->type == HAL_REQUEST_FRAME_DONE)
        {
            std::lock_guard<std::mutex> lock(owner->mutex);
            ++owner->done;
            owner->wake.notify_all();
        }
        return 1;
    }
    RecordingOwner recorder;
    std::mutex mutex;
    std::condition_variable wake;
    uint64_t done = 0;
};

void BM_HalFrame(benchmark::State &state)
{
    MFStartup(MF_VERSION);
    DWORD parent = 0;
    MFAllocateWorkQueue(&parent);
    ka_cipf_backend_entries entries{};
    entries.program_group_populate = FakePopulate;
    ka_cipf_set_backend_entries(&entries);
    FakeDevice::Get().Start();
    ComPtr<orvex::sim::PsysDevice> device = orvex::sim::PsysDevice::Create();
    DoneOwner owner;
    StreamRequest request = VideoRoadRequest(device.Get(), &parent, UCFLAG_VIDEO0);
    {
        zeb6_HalPipelineAsyncExecute pipeline(nullptr, new FakeController(), new FakeController());
        AddVideoRoad(pipeline);
        pipeline.RegisterCallback(&owner, DoneOwner::Callback);
        if (!pipeline.Build(&request) || !pipeline.Create(&request) || !pipeline.SetState(HAL_STATE_RUNNING))
            state.SkipWithError("the pipeline was not created");
        uint32_t frame = 0;
        double seconds = 0;
        for (auto _ : state)
        {
            if (state.error_occurred())
                break;
            const HalFrameInput input = FrameInput(frame);
            const auto start = std::chrono::steady_clock::now();
            if (!pipeline.StartRunning(&input))
            {
                state.SkipWithError("a frame was refused");
                break;
            }
            std::unique_lock<std::mutex> lock(owner.mutex);
            if (!owner.wake.wait_for(lock, std::chrono::seconds(30), [&] { return owner.done > frame; }))
            {
                state.SkipWithError("a frame never finished");
                break;
            }
            seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            ++frame;
        }
        pipeline.Destroy();
        if (frame != 0)
        {
            const double perFrame = seconds / frame;
            state.counters["per_frame_us"] = perFrame * 1e6;
            state.counters["vs_frame_budget"] = perFrame / kFrameBudgetSeconds;
        }
    }
    FakeDevice::Get().Stop();
    ka_cipf_set_backend_entries(nullptr);
    MFUnlockWorkQueue(parent);
    MFShutdown();
}
BENCHMARK(BM_HalFrame)->Unit(benchmark::kMicrosecond);
} // namespace

ORVEX_BENCH_MAIN()
