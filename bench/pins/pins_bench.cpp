// Locking a 1920x1080 NV12 frame held in a GPU texture for CPU access, by the compute runtime's pooled copy and by
// a mapped staging copy, each beside a memcpy of the same bytes measured in the same run.
#include "bench/bench_report.h"
#include "pins/bufferlock.h"

#include <platform/cfgmgr.h>
#include <platform/files.h>
#include <platform/registry.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

// Times how long a lock of a GPU-held NV12 frame takes on two paths, and sets each against a plain
// memcpy of as many bytes. One shared setup builds a private system root, a device, a texture and
// a media buffer on first use, and both benchmarks lock that same buffer. Each run checks that the
// lock took the path it asked for, so a fallback to another path ends in an error, not a
// misleading figure.
constexpr UINT kWidth = 1920, kHeight = 1080;
// Full-size luma plus half as much chroma: 1920 * 1080 * 3 / 2 = 3110400 bytes.
constexpr size_t kFrameBytes = size_t(kWidth) * kHeight * 3 / 2;
constexpr WCHAR kDisplayId[] = L"PCI\\VEN_7E3D&DEV_0001\\0";
constexpr WCHAR kStoreFolder[] = L"C:\\Windows\\System32\\DriverStore\\FileRepository\\orvexbench.inf_7e3d";

// A system root with the display adapter's node and the runtime in its store folder, set up once.
struct Setup
{
    // Prepares the registry and the store folder before the device and the cache are created. An
    // early return leaves ok false and cache null, and LockLoop then skips the benchmark.
    Setup()
    {
        root = std::filesystem::temp_directory_path() / "orvex_pins_bench";
        // Clears what an interrupted earlier run may have left, so each run starts from an empty
        // root.
        std::filesystem::remove_all(root);
        OrvexSetSysRoot(root.c_str());
        OrvexRegSetAutoLoad(false);
        OrvexRegReset();
        OrvexDeviceAdd(kDisplayId, ORVEX_GUID_DEVCLASS_DISPLAY);
        DEVINST node = 0;
        CM_Locate_DevNodeW(&node, const_cast<WCHAR *>(kDisplayId), CM_LOCATE_DEVNODE_NORMAL);
        HKEY key = nullptr;
        CM_Open_DevNode_Key(node, KEY_ALL_ACCESS, 0, RegDisposition_OpenAlways, &key, CM_REGISTRY_SOFTWARE);
        // The size of a REG_SZ value is in bytes and counts the terminator, hence the + 1 and the
        // multiplication.
        RegSetValueExW(key, L"DriverStorePathForWBF", 0, REG_SZ, reinterpret_cast<const BYTE *>(kStoreFolder),
                       static_cast<DWORD>((wcslen(kStoreFolder) + 1) * sizeof(WCHAR)));
        RegCloseKey(key);
        // The Windows-style store path is mapped to a host directory, where the runtime library is
        // then placed.
        const std::filesystem::path dir = OrvexMapPathW(kStoreFolder);
        std::filesystem::create_directories(dir);
        std::filesystem::copy_file(ORVEX_QVD_RUNTIME, dir / "ogfx11qvdrt64.so",
                                   std::filesystem::copy_options::overwrite_existing);
        if (FAILED(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION,
                                     device.ReleaseAndGetAddressOf(), nullptr, nullptr)) ||
            !device)
            return;
        // Copies finish at once: the figure is the CPU work of each path.
        OrvexD3D11SetCopyLatency(device.Get(), 0);
        cache = new CMediaBufferCache(device.Get());
        D3D11_TEXTURE2D_DESC d{};
        d.Width = kWidth;
        d.Height = kHeight;
        d.MipLevels = 1;
        d.ArraySize = 1;
        d.Format = DXGI_FORMAT_NV12;
        d.SampleDesc.Count = 1;
        d.BindFlags = D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE;
        ok = SUCCEEDED(device->CreateTexture2D(&d, nullptr, texture.ReleaseAndGetAddressOf())) &&
             SUCCEEDED(MFCreateDXGISurfaceBuffer(IID_ID3D11Texture2D, texture.Get(), 0, FALSE,
                                                 buffer.ReleaseAndGetAddressOf()));
        // Filling both vectors also touches their pages, so first-use page faults stay out of the
        // memcpy figure.
        source.assign(kFrameBytes, 0x5A);
        target.assign(kFrameBytes, 0);
    }
    // Deletes the cache while the device is still held, then drops the buffer, the texture and the
    // device. The registry and the root go last.
    ~Setup()
    {
        delete cache;
        buffer = nullptr;
        texture = nullptr;
        device = nullptr;
        OrvexRegReset();
        OrvexSetSysRoot(nullptr);
        std::filesystem::remove_all(root);
    }
    std::filesystem::path root;
    ComPtr<ID3D11Device> device;
    ComPtr<ID3D11Texture2D> texture;
    ComPtr<IMFMediaBuffer> buffer;
    CMediaBufferCache *cache = nullptr;
    std::vector<BYTE> source, target;
    // The device, the frame's texture and its buffer were made.
    bool ok = false;
};

// The static is built on the first call and destroyed at program exit, so both benchmarks share
// one device and pay for the setup once.
Setup &Bench()
{
    static Setup setup;
    return setup;
}

// Seconds per memcpy of one frame, over as many rounds as the benchmark ran (at most 500).
double MemcpySeconds(int64_t iterations)
{
    Setup &s = Bench();
    // Keeps the count between 1 and 500: 20000 iterations give 500 rounds, and 0 gives 1, so the
    // division below never has a zero divisor.
    const int64_t rounds = std::max<int64_t>(1, std::min<int64_t>(iterations, 500));
    const auto start = std::chrono::steady_clock::now();
    for (int64_t i = 0; i < rounds; ++i)
    {
        std::memcpy(s.target.data(), s.source.data(), kFrameBytes);
        // This and the clobber below make the compiler treat the copied bytes as used, so it
        // cannot drop the repeated copies.
        benchmark::DoNotOptimize(s.target.data());
        benchmark::ClobberMemory();
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / rounds;
}

// Sums its own clock around each lock and unlock, then measures memcpy after the loop, outside the
// benchmark's timing. gpuCopy asks for a path, and expectedKind is the lock kind that proves it
// was taken.
void LockLoop(benchmark::State &state, BOOL gpuCopy, UINT32 expectedKind)
{
    Setup &s = Bench();
    if (!s.ok)
    {
        state.SkipWithError("no graphics device or frame texture");
        return;
    }
    using Clock = std::chrono::steady_clock;
    Clock::duration locking{};
    for (auto _ : state)
    {
        const auto start = Clock::now();
        // A new lock object per iteration puts its construction inside the summed time. Its
        // destructor runs after the sum is updated, so it counts only in the benchmark's own time.
        CIMFMediaBufferLock lock(s.cache, s.buffer.Get());
        BYTE *data = nullptr;
        LONG pitch = 0;
        if (FAILED(lock.LockBuffer(kWidth, kHeight, &data, &pitch, gpuCopy)) || lock.GetLockKind() != expectedKind)
        {
            state.SkipWithError("the lock did not take the expected path");
            break;
        }
        // Uses one byte of the locked frame, at offset 1555200.
        benchmark::DoNotOptimize(data[kFrameBytes / 2]);
        lock.UnlockBuffer(FALSE);
        locking += Clock::now() - start;
    }
    const double memcpy = MemcpySeconds(state.iterations());
    const double lock = std::chrono::duration<double>(locking).count() / static_cast<double>(state.iterations());
    state.counters["memcpy_us"] = memcpy * 1e6;
    // A ratio of the two times: a lock of 300 us beside a memcpy of 150 us gives 2.0.
    state.counters["vs_memcpy"] = lock / memcpy;
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kFrameBytes));
}

void BM_LockPooledCopy(benchmark::State &state)
{
    LockLoop(state, TRUE, BUFFER_LOCK_POOLED);
}
BENCHMARK(BM_LockPooledCopy)->Unit(benchmark::kMicrosecond);

void BM_LockStagingMap(benchmark::State &state)
{
    LockLoop(state, FALSE, BUFFER_LOCK_STAGING);
}
BENCHMARK(BM_LockStagingMap)->Unit(benchmark::kMicrosecond);

} // namespace

ORVEX_BENCH_MAIN()
