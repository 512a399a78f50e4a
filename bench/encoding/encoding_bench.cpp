// The photo path on a 4096x3072 NV12 frame (the still pin's thumbnail reduced from the frame and coded, EXIF block,
// copy into the encoder's surface, media-runtime encode, insertion of the block behind the start-of-image marker)
// beside libjpeg-turbo alone coding the same frame at the same quality in the same run (its NV12 chroma split into
// planes, as it needs): the CPU time of each (the median of a few runs on the measuring thread's clock) and the peak
// memory each adds, measured in a child process of its own that starts from the same state (the frame and the opened
// encoder already there). Then a 1920x1080 NV12 frame turned by 90 degrees through the rotation VPP, on the pin's own
// textures and on plain 2-D buffers, as shares of the frame budget, with a plain memcpy of the frame beside them.
#include "bench/bench_report.h"
#include "encoding/jpegexif.h"
#include "encoding/mjpegencoder.h"
#include "encoding/vpp.h"
#include "encoding/wicjpegencoder.h"
#include "pins/imageoutpin.h"

#include <platform/files.h>
#include <platform/registry.h>

#include <turbojpeg.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{

constexpr UINT32 kWidth = 4096, kHeight = 3072, kQuality = 98;
constexpr int kRuns = 7;
constexpr char kStore[] = "C:\\Windows\\System32\\DriverStore\\FileRepository\\orvexbench.inf_amd64_7e3d0001";

std::vector<BYTE> Frame()
{
    std::vector<BYTE> f(size_t(kWidth) * kHeight * 3 / 2);
    UINT32 seed = 1;
    for (UINT32 y = 0; y < kHeight; ++y)
        for (UINT32 x = 0; x < kWidth; ++x)
        {
            seed = seed * 1664525u + 1013904223u;
            f[size_t(y) * kWidth + x] = BYTE(60 + (x * 120) / kWidth + ((x / 128 + y / 128) & 1) * 40 + (seed >> 29));
        }
    for (size_t i = size_t(kWidth) * kHeight; i < f.size(); i += 2)
    {
        f[i] = BYTE(110 + (i / kWidth) % 30);
        f[i + 1] = BYTE(140 - (i % kWidth) / 64);
    }
    return f;
}

// Median CPU milliseconds of kRuns runs on this thread; -1 when a run fails.
template <class F> double MedianMs(F &&run)
{
    std::vector<double> ms;
    for (int i = 0; i < kRuns; ++i)
    {
        const double t0 = orvex_bench::ThreadSeconds();
        if (!run())
            return -1;
        ms.push_back((orvex_bench::ThreadSeconds() - t0) * 1e3);
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

// A kB figure of /proc/self/status ("VmRSS", "VmHWM"); -1 when absent.
long StatusKb(const char *key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(key) + ":";
    while (std::getline(status, line))
        if (line.compare(0, prefix.size(), prefix) == 0)
            return std::stol(line.substr(prefix.size()));
    return -1;
}

// How far one run raises the resident peak, in kB, run once in a child process: the child sets its peak back to
// what it holds, runs, and reports the peak's rise. -1 when the run fails or the figures cannot be read.
// With warm, that runs first in the child and is not measured: what later runs add once the first has touched
// the memory an opened encoder keeps.
template <class F, class W> long PeakRiseKb(F &&run, W &&warm)
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid == 0)
    {
        close(fds[0]);
        long rise = -1;
        if (!warm())
            _exit(1);
        std::ofstream("/proc/self/clear_refs") << "5";
        const long before = StatusKb("VmRSS");
        if (run())
        {
            const long peak = StatusKb("VmHWM");
            if (before >= 0 && peak >= before)
                rise = peak - before;
        }
        if (write(fds[1], &rise, sizeof(rise)) != sizeof(rise))
            _exit(1);
        _exit(0);
    }
    close(fds[1]);
    long rise = -1;
    if (pid < 0 || read(fds[0], &rise, sizeof(rise)) != sizeof(rise))
        rise = -1;
    close(fds[0]);
    if (pid > 0)
        waitpid(pid, nullptr, 0);
    return rise;
}

template <class F> long PeakRiseKb(F &&run)
{
    return PeakRiseKb(run, [] { return true; });
}

bool SetUpSystemRoot(const std::filesystem::path &root)
{
    std::filesystem::remove_all(root);
    OrvexSetSysRoot(root.c_str());
    OrvexRegSetAutoLoad(false);
    OrvexRegReset();
    const std::string reg =
        "Windows Registry Editor Version 5.00\r\n"
        "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Enum\\PCI\\VEN_7E3D&DEV_0001\\0]\r\n"
        "\"ClassGUID\"=\"{4d36e968-e325-11ce-bfc1-08002be10318}\"\r\n"
        "\"Driver\"=\"{4d36e968-e325-11ce-bfc1-08002be10318}\\\\0000\"\r\n"
        "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Class\\{4d36e968-e325-11ce-bfc1-08002be10318}\\0000]"
        "\r\n\"DriverStorePathForVaxokit\"=\"C:\\\\Windows\\\\System32\\\\DriverStore\\\\FileRepository\\\\"
        "orvexbench.inf_amd64_7e3d0001\"\r\n";
    std::string message;
    if (OrvexRegLoadText(reg, "bench.reg", &message) != ERROR_SUCCESS)
    {
        fprintf(stderr, "encoding_bench: registry: %s\n", message.c_str());
        return false;
    }
    const std::filesystem::path dir = OrvexMapPathA(kStore);
    std::filesystem::create_directories(dir);
    std::filesystem::copy_file(ORVEX_NUQ_RUNTIME, dir / "libnuqhw64.so",
                               std::filesystem::copy_options::overwrite_existing);
    return true;
}

constexpr UINT32 kRotWidth = 1920, kRotHeight = 1080;

ComPtr<IMFMediaBuffer> RotationTexture(ID3D11Device *device, const std::vector<BYTE> &image)
{
    D3D11_TEXTURE2D_DESC desc = {};
    desc.Width = kRotWidth;
    desc.Height = kRotHeight;
    desc.MipLevels = desc.ArraySize = 1;
    desc.Format = DXGI_FORMAT_NV12;
    desc.SampleDesc.Count = 1;
    desc.BindFlags = D3D11_BIND_RENDER_TARGET;
    D3D11_SUBRESOURCE_DATA init = {image.data(), kRotWidth, 0};
    ComPtr<ID3D11Texture2D> texture;
    ComPtr<IMFMediaBuffer> buffer;
    if (FAILED(device->CreateTexture2D(&desc, &init, &texture)) ||
        FAILED(MFCreateDXGISurfaceBuffer(IID_ID3D11Texture2D, texture.Get(), 0, FALSE, &buffer)))
        buffer.Reset();
    return buffer;
}

ComPtr<IMFMediaBuffer> RotationMemory(const std::vector<BYTE> &image)
{
    ComPtr<IMFMediaBuffer> buffer;
    if (FAILED(MFCreate2DMediaBuffer(kRotWidth, kRotHeight, MAKEFOURCC('N', 'V', '1', '2'), FALSE, &buffer)))
        return buffer;
    ComPtr<IMF2DBuffer> twoD;
    if (FAILED(buffer.As(&twoD)) || FAILED(twoD->ContiguousCopyFrom(image.data(), DWORD(image.size()))))
        buffer.Reset();
    return buffer;
}

// The quarter turn on textures, on plain memory, and the memcpy baseline; false when a run fails.
bool RotationFigures(double *textureMs, double *memoryMs, double *memcpyMs)
{
    std::vector<BYTE> image(size_t(kRotWidth) * kRotHeight * 3 / 2);
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = BYTE((i * 7) ^ (i >> 11));
    std::vector<BYTE> copy(image.size());
    *memcpyMs = MedianMs([&] {
        std::memcpy(copy.data(), image.data(), image.size());
        return copy[image.size() / 2] == image[image.size() / 2];
    });
    const VppConfig config = {kRotWidth, kRotHeight, NUQ_FOURCC_NV12, 90, kRotWidth, kRotHeight, NUQ_FOURCC_NV12};
    ComPtr<ID3D11Device> device;
    if (FAILED(Nuq::CreateVideoDevice(nullptr, &device)))
        return false;
    ComPtr<IMFMediaBuffer> inTexture = RotationTexture(device.Get(), image),
                           outTexture = RotationTexture(device.Get(), image);
    CRotationVpp onTextures;
    if (!inTexture || !outTexture || FAILED(onTextures.Setup(device.Get(), config)))
        return false;
    *textureMs = MedianMs([&] { return SUCCEEDED(onTextures.Process(inTexture.Get(), outTexture.Get())); });
    ComPtr<IMFMediaBuffer> inMemory = RotationMemory(image), outMemory = RotationMemory(image);
    CRotationVpp onMemory;
    if (!inMemory || !outMemory || FAILED(onMemory.Setup(nullptr, config)))
        return false;
    *memoryMs = MedianMs([&] { return SUCCEEDED(onMemory.Process(inMemory.Get(), outMemory.Get())); });
    return *textureMs > 0 && *memoryMs > 0 && *memcpyMs > 0;
}

} // namespace

int main()
{
    orvex_bench::SilenceTracing();
    const std::filesystem::path root = std::filesystem::temp_directory_path() / "orvex_encoding_bench";
    if (!SetUpSystemRoot(root))
        return 1;
    const std::vector<BYTE> frame = Frame();

    // libjpeg-turbo alone.
    unsigned long libjpegBytes = 0;
    auto libjpeg = [&] {
        tjhandle tj = tjInitCompress();
        std::vector<BYTE> u(size_t(kWidth / 2) * (kHeight / 2)), v(u.size());
        const BYTE *uv = frame.data() + size_t(kWidth) * kHeight;
        for (size_t i = 0; i < u.size(); ++i)
        {
            u[i] = uv[2 * i];
            v[i] = uv[2 * i + 1];
        }
        const unsigned char *planes[3] = {frame.data(), u.data(), v.data()};
        const int strides[3] = {int(kWidth), int(kWidth / 2), int(kWidth / 2)};
        unsigned char *jpeg = nullptr;
        const bool ok = tjCompressFromYUVPlanes(tj, planes, kWidth, strides, kHeight, TJSAMP_420, &jpeg, &libjpegBytes,
                                                kQuality, TJFLAG_ACCURATEDCT) == 0;
        tjFree(jpeg);
        tjDestroy(tj);
        return ok;
    };

    // The photo path, the encoder opened once as the still pin does at codec set-up.
    CMJpegEncoder encoder;
    JpegParams params = {0, 0, kWidth, kHeight, kWidth, kHeight, kQuality, 1};
    if (encoder.Init(&params, nullptr) != NUQ_ERR_NONE)
    {
        fprintf(stderr, "encoding_bench: the media-runtime encoder does not open\n");
        return 1;
    }
    IspSettingsEntry capture = {};
    capture.exposureTime = 33333;
    capture.aeResultValue = 2.0f;
    capture.isoSpeed = 100;
    capture.manualIso = kIspManualIsoNone;
    capture.zoomFactor = 1.0f;
    std::snprintf(capture.moduleName, sizeof(capture.moduleName), "SIMMOD01");
    // The still pin's thumbnail, reduced from the full frame and coded by its own encoder, opened once at codec
    // set-up as the pin does.
    UINT32 shift = 4, thumbWidth = 0, thumbHeight = 0;
    CImageOutPin::ChooseThumbnailSize(kWidth, kHeight, &shift, &thumbWidth, &thumbHeight);
    const UINT32 thumbFactor = 1u << (shift - 1);
    CWICJpegEncoder thumbEncoder;
    thumbEncoder.SetSize(thumbWidth, thumbHeight);
    if (FAILED(thumbEncoder.Init()))
    {
        fprintf(stderr, "encoding_bench: the thumbnail encoder does not open\n");
        return 1;
    }
    UINT32 thumbBytes = 0;
    auto thumbnail = [&](BYTE **data) {
        return SUCCEEDED(CImageOutPin::EncodeThumbnailFrame(&thumbEncoder, frame.data(), kWidth, kHeight, kWidth,
                                                            thumbFactor, thumbWidth, thumbHeight)) &&
               SUCCEEDED(thumbEncoder.LockBs(data, &thumbBytes)) && thumbBytes != 0;
    };
    UINT32 photoBytes = 0;
    auto photo = [&] {
        BYTE *thumb = nullptr;
        if (!thumbnail(&thumb))
            return false;
        JpegExif exif;
        JpegHeaderBlock *block =
            exif.BuildExifBlock(&capture, exif.FillExif(&capture, kWidth, kHeight, 0), thumb, thumbBytes, false);
        JpegSourceFrame source = {frame.data(), UINT32(frame.size()), kWidth};
        BYTE *data = nullptr;
        if (CMJpegEncoder::EncodeFrameAsyncExt(&encoder, &source, block) != NUQ_ERR_NONE ||
            encoder.LockBs(&data, &photoBytes) != NUQ_ERR_NONE)
            return false;
        return encoder.UnlockBs() == NUQ_ERR_NONE;
    };
    // Memory first, from the state both paths start from; then the clock.
    const long libjpegKb = PeakRiseKb(libjpeg);
    const long photoKb = PeakRiseKb(photo);
    const long laterPhotoKb = PeakRiseKb(photo, photo);
    const double libjpegMs = MedianMs(libjpeg);
    const double photoMs = MedianMs(photo);
    const double thumbMs = MedianMs([&] {
        BYTE *thumb = nullptr;
        return thumbnail(&thumb);
    });
    encoder.Close();
    thumbEncoder.Close();
    double rotationTextureMs = -1, rotationMemoryMs = -1, memcpyMs = -1;
    const bool rotated = RotationFigures(&rotationTextureMs, &rotationMemoryMs, &memcpyMs);
    OrvexRegReset();
    OrvexSetSysRoot(nullptr);
    std::filesystem::remove_all(root);
    if (photoMs < 0 || libjpegMs <= 0 || photoKb <= 0 || libjpegKb <= 0)
    {
        fprintf(stderr, "encoding_bench: a run failed\n");
        return 1;
    }
    printf("frame: %ux%u NV12, quality %u, CPU median of %d runs\n", kWidth, kHeight, kQuality, kRuns);
    printf("photo_bytes: %u, libjpeg_bytes: %lu\n", photoBytes, libjpegBytes);
    printf("thumbnail: %ux%u from the full frame (factor %u), %u bytes, %.2f ms of the photo's CPU\n", thumbWidth,
           thumbHeight, thumbFactor, thumbBytes, thumbMs);
    printf("photo: %.2f ms, peak rise %ld kB; libjpeg: %.2f ms, peak rise %ld kB\n", photoMs, photoKb, libjpegMs,
           libjpegKb);
    // The encoder's frames, created at set-up and reused for every photo, are first touched by the first photo.
    printf("photo after a first photo: peak rise %ld kB\n", laterPhotoKb);
    // Peak memory of a process holding the frame and coding it: the frame itself counts on both sides.
    const double frameKb = double(frame.size()) / 1024.0;
    orvex_bench::Report("photo-cpu-vs-libjpeg", "any", photoMs / libjpegMs, 1.15);
    orvex_bench::Report("photo-memory-vs-libjpeg", "any", (double(photoKb) + frameKb) / (double(libjpegKb) + frameKb),
                        1.5);
    if (!rotated)
    {
        fprintf(stderr, "encoding_bench: the rotation VPP run failed\n");
        return 1;
    }
    printf("rotation: %ux%u NV12 by 90 degrees: textures %.3f ms, memory %.3f ms, memcpy %.3f ms\n", kRotWidth,
           kRotHeight, rotationTextureMs, rotationMemoryMs, memcpyMs);
    // A quarter turn of every preview frame fits beside the rest of the pipeline in a tenth of the budget.
    const double budgetMs = orvex_bench::kFrameBudgetSeconds * 1e3;
    orvex_bench::Report("rotation-vpp-textures", "1080p", rotationTextureMs / budgetMs, 0.10);
    orvex_bench::Report("rotation-vpp-memory", "1080p", rotationMemoryMs / budgetMs, 0.10);
    return orvex_bench::PrintFigures();
}
