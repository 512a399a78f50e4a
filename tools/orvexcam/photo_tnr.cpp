// `orvexcam photo tnr=1`: the still made by the GPU TNR session from a burst of stills, as the output pin feeds it on
// each frame of the still TNR path: the session opened on the imaging-core library beside the host (`prepare
// tnr=1`), the GPU TNR7 instance made on the device, and per still the TNR7us parameter record and the input and
// output textures of the stand-in Direct3D device. The stills are the chart scene through the sensor and the ISP
// model, at a high gain (the light a denoised still is for), the moving bar moving between them. The figures: the
// noise on a flat grey patch of the background in the last still as it came and as the session filtered it, and
// what the bar leaves where it was a still before. Without the library the photo is the last still unfiltered.
#include "bar_band.h"
#include "features/AdvCITnr7us.h"
#include "nv12_texture.h"

#include "sim/psys/sim_isp_model.h"
#include "sim/sensormodel/sim_sensor_model.h"

#include <platform/d3d11.h>
#include <platform/module.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

namespace
{
constexpr int kStills = 8;
// The burst takes every fourth sensor frame, as the still captures do: the bar moves a good way between stills.
constexpr uint32_t kFrameStep = 4;
constexpr uint32_t kMaxRawWidth = 2048, kMaxRawHeight = 1536;
// The TNR7us parameter record and the offset of its first-frame flag.
constexpr size_t kRecordBytes = 680, kFirstFrameAt = 568;

struct Still
{
    std::vector<BYTE> nv12;
};

bool RenderStill(uint32_t frame, UINT32 width, UINT32 height, std::vector<BYTE> *nv12, bool noise = true)
{
    sim::SensorSettings s;
    s.shot_noise = noise;
    // Sixteen times the gain at a sixteenth of the exposure: the same picture, with the read noise of a sensor at
    // that gain (in 10-bit steps).
    s.analog_gain = 16.0;
    s.exposure_us = 625;
    s.read_noise = noise ? 12.0 : 0.0;
    const uint32_t rawWidth = std::min<uint32_t>(width, kMaxRawWidth) & ~1u;
    const uint32_t rawHeight = std::min<uint32_t>(height, kMaxRawHeight) & ~1u;
    sim::RawFrame raw;
    if (!sim::RenderRawFrame(sim::GrbgLayout(), s, rawWidth, rawHeight, frame, &raw))
        return false;
    nv12->assign(static_cast<size_t>(width) * height * 3 / 2, 0);
    const sim::IspRawFrame in{raw.pixels.data(), rawWidth, rawHeight, static_cast<size_t>(rawWidth) * 2};
    const sim::IspNv12Frame out{nv12->data(), width, nv12->data() + static_cast<size_t>(width) * height,
                                width,        width, height};
    return sim::RunIsp(in, sim::DefaultIspParams(rawWidth, rawHeight), out, 4) == sim::IspStatus::Ok;
}

// The texture's NV12 frame written from, or read into, a packed frame.
bool CopyTexture(ID3D11Texture2D *texture, std::vector<BYTE> *frame, UINT32 width, UINT32 height, bool write)
{
    BYTE *data = nullptr;
    UINT pitch = 0, size = 0;
    if (FAILED(OrvexD3D11GetTextureMemory(texture, &data, &pitch, &size)) || pitch < width ||
        static_cast<size_t>(size) < static_cast<size_t>(pitch) * (height + height / 2) ||
        frame->size() < static_cast<size_t>(width) * height * 3 / 2)
        return false;
    for (UINT32 y = 0; y < height + height / 2; ++y)
    {
        BYTE *row = data + static_cast<size_t>(y) * pitch, *packed = frame->data() + static_cast<size_t>(y) * width;
        std::memcpy(write ? row : packed, write ? packed : row, width);
    }
    return true;
}

// The spread of the luma about the noiseless rendering over the background's flat grey left of the chart.
double FlatPatchNoise(const std::vector<BYTE> &nv12, const std::vector<BYTE> &clean, UINT32 width, UINT32 height)
{
    double s = 0, ss = 0, n = 0;
    for (UINT32 y = height * 10 / 100; y < height * 45 / 100; ++y)
        for (UINT32 x = width * 2 / 100; x < width * 8 / 100; ++x)
        {
            const size_t i = static_cast<size_t>(y) * width + x;
            const double v = static_cast<double>(nv12[i]) - clean[i];
            s += v, ss += v * v, n += 1;
        }
    return n > 0 ? std::sqrt(std::max(0.0, ss / n - (s / n) * (s / n))) : 0.0;
}

} // namespace

// The denoised still replaces image; false when the run failed. Without the library: true, image the last still.
bool RunStillTnr(std::vector<BYTE> &image, UINT32 width, UINT32 height)
{
    std::vector<Still> stills(kStills);
    for (int i = 0; i < kStills; ++i)
        if (!RenderStill(kFrameStep * static_cast<uint32_t>(i), width, height, &stills[i].nv12))
        {
            fprintf(stderr, "orvexcam photo: the burst's stills could not be made\n");
            return false;
        }
    image = stills.back().nv12;
    ComPtr<ID3D11Device> device;
    if (FAILED(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION,
                                 device.GetAddressOf(), nullptr, nullptr)))
    {
        fprintf(stderr, "orvexcam photo: no graphics device\n");
        return false;
    }
    HRESULT built = S_OK;
    CAdvCITnr7us tnr(&built);
    (void)tnr.SetDeviceHandle(device.Get());
    const UINT32 open = SUCCEEDED(built) ? tnr.createTnr7usSessionbySlvo(&tnr) : 0;
    if (open == 0)
    {
        printf("tnr: not available, the still goes out undenoised\n");
        return true;
    }
    const UINT32 instance = tnr.createTnr7usQvdinstance(device.Get());
    const D3D11_TEXTURE2D_DESC desc = Nv12TextureDesc(width, height);
    ComPtr<ID3D11Texture2D> input, output;
    bool ok = SUCCEEDED(device->CreateTexture2D(&desc, nullptr, input.GetAddressOf())) &&
              SUCCEEDED(device->CreateTexture2D(&desc, nullptr, output.GetAddressOf()));
    std::vector<double> record(kRecordBytes / sizeof(double), 0.0);
    std::vector<BYTE> denoised(image.size());
    int filtered = 0;
    for (int i = 0; ok && i < kStills; ++i)
    {
        record[kFirstFrameAt / sizeof(double)] = i == 0 ? 1.0 : 0.0;
        ok = CopyTexture(input.Get(), &stills[i].nv12, width, height, true) && SUCCEEDED(tnr.SetPalData(record.data()));
        const HRESULT ran = ok ? tnr.SetSourceSurfaces(input.Get(), output.Get()) : E_FAIL;
        ok = ok && ran == S_OK && CopyTexture(output.Get(), &denoised, width, height, false);
        filtered += ok ? 1 : 0;
    }
    std::error_code ec;
    const std::filesystem::path host = std::filesystem::read_symlink("/proc/self/exe", ec);
    HMODULE library = ec ? nullptr : LoadLibraryA((host.parent_path() / "orvexic.so").c_str());
    const auto frames = library != nullptr ? reinterpret_cast<INT32 (*)(UINT32, UINT32 *, UINT32 *)>(
                                                 GetProcAddress(library, "kaic_sim_session_frames"))
                                           : nullptr;
    UINT32 executes = 0, done = 0;
    const bool counted = frames != nullptr && frames(tnr.GetSessionKey(), &executes, &done) == 0;
    if (library != nullptr)
        FreeLibrary(library);
    (void)tnr.destroytnr7(instance);
    (void)tnr.Closetnr7usbySluvo(1);
    printf("tnr: session 0x%08x, GPU TNR7 instance %s; %d stills through it, the library filtered %u of %u\n",
           tnr.GetSessionKey(), instance != 0 ? "made" : "not made", filtered, done, executes);
    if (!ok || !counted || done != static_cast<UINT32>(kStills))
        return false;
    // The noise is what the still holds beyond the scene: judged against the same still rendered without it.
    std::vector<BYTE> clean;
    if (!RenderStill(kFrameStep * (kStills - 1), width, height, &clean, false))
        return false;
    const double before = FlatPatchNoise(stills.back().nv12, clean, width, height);
    const double after = FlatPatchNoise(denoised, clean, width, height);
    printf("tnr: flat grey patch noise %.2f undenoised, %.2f denoised (factor %.2f)\n", before, after,
           before > 0 ? after / before : 0.0);
    // Where the bar was a still ago and is no more, the denoised still shows the background, as the last still
    // does: what is left of the bar there, as a share of its contrast.
    const std::vector<double> last = orvexhost::BarBand(stills.back().nv12.data(), width, height);
    const std::vector<double> previous = orvexhost::BarBand(stills[kStills - 2].nv12.data(), width, height);
    const std::vector<double> out = orvexhost::BarBand(denoised.data(), width, height);
    const std::vector<bool> now = orvexhost::BarColumns(last), was = orvexhost::BarColumns(previous);
    double left = 0, contrast = 0;
    int columns = 0;
    for (UINT32 x = 0; x < width; ++x)
        if (was[x] && !now[x])
        {
            left += std::fabs(out[x] - last[x]);
            contrast += std::fabs(previous[x] - last[x]);
            ++columns;
        }
    const double trail = contrast > 0 ? left / contrast : 1.0;
    printf("tnr: moving bar trail %.3f of its contrast over the %d columns it left\n", trail, columns);
    image = denoised;
    return columns > 0 && before > 0 && after < 0.6 * before && trail < 0.1;
}
