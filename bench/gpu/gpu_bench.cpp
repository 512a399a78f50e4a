// The GPU engine's blit of a 1920 x 1080 NV12 frame with zoom 2, as a ratio to a plain copy of the frame measured in
// the same run.
#include "bench/bench_report.h"
#include "pins/gfxpelox.h"

#include <platform/d3d11.h>
#include <platform/mf.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

namespace
{

// Each pass of the loop runs one zoomed blit through the engine, then one memcpy of as many bytes,
// and adds their times to separate sums. The device, the engine and both media buffers are set up
// once before the loop, so their cost stays outside the figures. A frame is 1920 * 1080 * 3 / 2 =
// 3,110,400 bytes.
constexpr UINT32 kWidth = 1920, kHeight = 1080, kFrameBytes = kWidth * kHeight * 3 / 2;

ComPtr<IMFMediaBuffer> FrameBuffer()
{
    ComPtr<IMFMediaBuffer> buffer;
    MFCreateMemoryBuffer(kFrameBytes, buffer.GetAddressOf());
    BYTE *data = nullptr;
    buffer->Lock(&data, nullptr, nullptr);
    for (UINT32 i = 0; i < kFrameBytes; ++i)
        data[i] = static_cast<BYTE>(i * 7);
    buffer->Unlock();
    // A new memory buffer reports a current length of zero, whatever was written through the lock,
    // so the length is set by hand.
    buffer->SetCurrentLength(kFrameBytes);
    return buffer;
}

void BM_ZoomBlit(benchmark::State &state)
{
    ComPtr<ID3D11Device> device;
    if (FAILED(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION,
                                 device.GetAddressOf(), nullptr, nullptr)) ||
        !device)
    {
        state.SkipWithError("no graphics device");
        return;
    }
    OrvexD3D11SetCopyLatency(device.Get(), 0);
    CGfxPelox engine(device.Get(), nullptr, nullptr);
    engine.Configure(kWidth, kHeight);
    engine.SetZoomFactor(0.5f);
    ComPtr<IMFMediaBuffer> in = FrameBuffer(), out = FrameBuffer();
    std::vector<BYTE> a(kFrameBytes, 1), b(kFrameBytes, 2);
    using Clock = std::chrono::steady_clock;
    Clock::duration blits{}, copies{};
    for (auto _ : state)
    {
        const auto t0 = Clock::now();
        if (FAILED(engine.ProcessFrame(in.Get(), out.Get(), nullptr, kWidth, kHeight, FALSE)))
            state.SkipWithError("blit failed");
        // One reading ends the blit and starts the copy, so no time falls between the two sums.
        const auto t1 = Clock::now();
        std::memcpy(b.data(), a.data(), kFrameBytes);
        // Without these two barriers the compiler could drop the memcpy, as nothing reads b.
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
        copies += Clock::now() - t1;
        blits += t1 - t0;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["blit_us"] = std::chrono::duration<double, std::micro>(blits).count() / n;
    state.counters["copy_us"] = std::chrono::duration<double, std::micro>(copies).count() / n;
    // The iteration count cancels out here; the floor keeps a zero copy time from dividing.
    state.counters["vs_copy"] =
        std::chrono::duration<double>(blits).count() / std::max(1e-12, std::chrono::duration<double>(copies).count());
}
BENCHMARK(BM_ZoomBlit)->Unit(benchmark::kMillisecond);

} // namespace

ORVEX_BENCH_MAIN()
