// The photo path on a 4096x3072 NV12 frame (EXIF block, copy into the encoder's surface, media-runtime encode,
// insertion of the block behind the start-of-image marker) beside libjpeg-turbo alone coding the same frame at
// the same quality in the same run (its NV12 chroma split into planes, as it needs). Prints photo_ms,
// libjpeg_ms and their ratio (target: 1.2 or less). Then a 1920x1080 NV12 frame turned by 90 degrees through the
// rotation VPP, on the pin's own textures and on plain 2-D buffers, beside a plain memcpy of the frame: prints
// rotation_texture_ms, rotation_memory_ms, memcpy_ms and the ratios to the memcpy.
#include "encoding/jpegexif.h"
#include "encoding/mjpegencoder.h"
#include "encoding/vpp.h"

#include <platform/files.h>
#include <platform/registry.h>

#include <turbojpeg.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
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

template <class F> double MedianMs(F &&run)
{
    std::vector<double> ms;
    for (int i = 0; i < kRuns; ++i)
    {
        const auto t0 = std::chrono::steady_clock::now();
        if (!run())
            return -1;
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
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
    const std::filesystem::path root = std::filesystem::temp_directory_path() / "orvex_encoding_bench";
    if (!SetUpSystemRoot(root))
        return 1;
    const std::vector<BYTE> frame = Frame();

    // libjpeg-turbo alone.
    tjhandle tj = tjInitCompress();
    std::vector<BYTE> u(size_t(kWidth / 2) * (kHeight / 2)), v(u.size());
    unsigned long libjpegBytes = 0;
    const double libjpegMs = MedianMs([&] {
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
        return ok;
    });
    tjDestroy(tj);

    // The photo path, frames and tasks made once as the still pin does at codec set-up.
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
    std::vector<BYTE> thumb(6000, 0x55);
    UINT32 photoBytes = 0;
    const double photoMs = MedianMs([&] {
        JpegExif exif;
        JpegHeaderBlock *block = exif.BuildExifBlock(&capture, exif.FillExif(&capture, kWidth, kHeight, 0),
                                                     thumb.data(), UINT32(thumb.size()), false);
        JpegSourceFrame source = {frame.data(), UINT32(frame.size()), kWidth};
        BYTE *data = nullptr;
        if (CMJpegEncoder::EncodeFrameAsyncExt(&encoder, &source, block) != NUQ_ERR_NONE ||
            encoder.LockBs(&data, &photoBytes) != NUQ_ERR_NONE)
            return false;
        return encoder.UnlockBs() == NUQ_ERR_NONE;
    });
    encoder.Close();
    double rotationTextureMs = -1, rotationMemoryMs = -1, memcpyMs = -1;
    const bool rotated = RotationFigures(&rotationTextureMs, &rotationMemoryMs, &memcpyMs);
    OrvexRegReset();
    OrvexSetSysRoot(nullptr);
    std::filesystem::remove_all(root);
    if (photoMs < 0 || libjpegMs <= 0)
    {
        fprintf(stderr, "encoding_bench: a run failed\n");
        return 1;
    }
    printf("frame: %ux%u NV12, quality %u, median of %d runs\n", kWidth, kHeight, kQuality, kRuns);
    printf("photo_bytes: %u\n", photoBytes);
    printf("libjpeg_bytes: %lu\n", libjpegBytes);
    printf("photo_ms: %.2f\n", photoMs);
    printf("libjpeg_ms: %.2f\n", libjpegMs);
    printf("ratio: %.3f\n", photoMs / libjpegMs);
    if (!rotated)
    {
        fprintf(stderr, "encoding_bench: the rotation VPP run failed\n");
        return 1;
    }
    printf("rotation: %ux%u NV12 by 90 degrees, median of %d runs\n", kRotWidth, kRotHeight, kRuns);
    printf("rotation_texture_ms: %.3f\n", rotationTextureMs);
    printf("rotation_memory_ms: %.3f\n", rotationMemoryMs);
    printf("memcpy_ms: %.3f\n", memcpyMs);
    printf("rotation_texture_ratio: %.2f\n", rotationTextureMs / memcpyMs);
    printf("rotation_memory_ratio: %.2f\n", rotationMemoryMs / memcpyMs);
    return 0;
}
