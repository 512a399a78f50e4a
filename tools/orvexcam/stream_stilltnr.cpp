// `orvexcam stream --photo=tnr`: a photo in a low-light preview+still session whose module has the GPU still
// denoise (the sensor-mode record's word the transform reads at initialisation), so that the controller chooses the
// still TNR for the photo: the still pin takes the burst the controller's trigger count asks for and runs the still
// TNR7 road's GPU temporal denoise over it through the GPU TNR library beside the host (`prepare tnr=1`). The same
// scene's photo on a module without the GPU still denoise is the undenoised still the figures are judged against:
// the noise of a flat grey patch of the background in each delivered JPEG, decoded by libjpeg. Without the library
// the photo goes out undenoised.
#include "bar_band.h"
#include "jpeg_luma.h"
#include "streamhost.h"

#include <platform/module.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

using namespace orvexhost;

namespace
{
// A dark scene: the exposure runs out and the gain climbs far past the still TNR's threshold.
constexpr float kLowLightScene = 0.01f;
constexpr int kFramesBefore = 16;
// The still TNR's burst is at most fifteen still frames; the rest is margin for the encoder.
constexpr int kMaxStillFrames = 48;
constexpr char kGpuTnrLibrary[] = "orvexic.so";
// Columns of trail the denoised photo may have beyond the plain one's (noise can lift a column past the threshold).
constexpr uint32_t kTrailSlack = 4;

struct TnrSession
{
    bool ok = false;
    std::vector<BYTE> jpeg;
    UINT32 previewFed = 0, previewDelivered = 0, previewDropped = 0, photos = 0;
    int stillFrames = 0;
    // The frames the GPU TNR library filtered during the session, and the executes it was given.
    UINT32 filtered = 0, executes = 0;
};

using ProcessFrames = INT32 (*)(UINT32 *, UINT32 *);

TnrSession TakePhoto(bool gpuStillDenoise, float brightness, ProcessFrames frames)
{
    TnrSession result;
    UINT32 executes0 = 0, filtered0 = 0;
    if (frames != nullptr)
        (void)frames(&executes0, &filtered0);
    std::mutex lock;
    StreamHost host;
    host.stillsFromDeviceOnly = true;
    host.beforeInitialise = [brightness, gpuStillDenoise](IKsControl *driver) {
        const ULONG word = gpuStillDenoise ? 1 : 0;
        HRESULT hr =
            SetDriverProperty(driver, ORVEX_SIMCAMERA_PROPSET, ORVEX_SIMCAMERA_GPU_STILL_DENOISE, &word, sizeof(word));
        const float scene = brightness;
        if (SUCCEEDED(hr))
            hr = SetDriverProperty(driver, ORVEX_SIMCAMERA_3A_PROPSET, ORVEX_SIM3A_SCENE, &scene, sizeof(scene));
        return hr;
    };
    host.onSample = [&](DWORD stream, IMFSample *sample) {
        std::lock_guard<std::mutex> guard(lock);
        if (stream == kStillStream)
            SampleBytes(sample, &result.jpeg);
    };
    const Role role = {"photo", {0, kStillStream}};
    std::vector<ComPtr<IMFMediaType>> types;
    bool ok =
        host.Open() && StartRole(host, role, types) && SUCCEEDED(host.Message(MFT_MESSAGE_NOTIFY_BEGIN_STREAMING));
    const std::vector<DWORD> preview = FrameStreams(role);
    for (int i = 0; ok && i < kFramesBefore; ++i)
        ok = host.Feed(preview, true);
    ok = ok && SUCCEEDED(host.TriggerPhoto());
    // The still frames come beside the preview until the photo is out: the whole burst of a still TNR.
    for (; ok && result.stillFrames < kMaxStillFrames && host.Stats(kStillStream).delivered == 0; ++result.stillFrames)
        ok = host.Feed(role.streams, true);
    ok = ok && host.WaitDelivered(kStillStream, 1, 20000);
    host.Drain(3000);
    const StreamStats previewStats = host.Stats(0);
    result.previewFed = previewStats.fed;
    result.previewDelivered = previewStats.delivered;
    result.previewDropped = previewStats.dropped;
    result.photos = host.Stats(kStillStream).delivered;
    const bool stopped = StopRole(host, role, types);
    ok = SUCCEEDED(host.Message(MFT_MESSAGE_NOTIFY_END_STREAMING)) && stopped && ok;
    ok = SUCCEEDED(host.Shutdown()) && ok;
    host.Close();
    UINT32 executes1 = 0, filtered1 = 0;
    if (frames != nullptr && frames(&executes1, &filtered1) == 0)
    {
        result.executes = executes1 - executes0;
        result.filtered = filtered1 - filtered0;
    }
    result.ok = ok;
    return result;
}

// The spread of the luma over the flat grey background left of the chart, less the background's slow gradient:
// each sample against the mean of the two beside it, scaled so that white noise reads as its own deviation.
// Negative for a picture too small for the patch. *mean: the patch's mean luma.
double FlatPatchNoise(const std::vector<uint8_t> &luma, uint32_t width, uint32_t height, double *mean)
{
    const uint32_t left = width * 2 / 100, right = width * 8 / 100;
    const uint32_t top = height * 10 / 100, bottom = height * 45 / 100;
    if (left < 1 || right + 1 >= width || bottom <= top)
        return -1.0;
    double ss = 0, sum = 0, n = 0;
    for (uint32_t y = top; y < bottom; ++y)
        for (uint32_t x = left; x < right; ++x)
        {
            const uint8_t *row = luma.data() + static_cast<size_t>(y) * width;
            const double v = row[x] - 0.5 * (row[x - 1] + row[x + 1]);
            ss += v * v, sum += row[x], n += 1;
        }
    *mean = n > 0 ? sum / n : 0.0;
    // The residual of a sample against two independent neighbours' mean has 1.5 times the samples' variance.
    return n > 0 ? std::sqrt(ss / n / 1.5) : -1.0;
}

// The moving bar of a photo and what trails it: the columns of its band (more than half its contrast off the
// band's level), and the columns away from it, beyond a margin for the edges' blur, still off the level by more
// than a quarter of the contrast: the copies of the bar a temporal denoise leaves where it was.
struct BarTrail
{
    uint32_t bar = 0, trail = 0;
};

BarTrail MeasureBarTrail(const std::vector<uint8_t> &luma, uint32_t width, uint32_t height)
{
    constexpr uint32_t kEdgeMargin = 8;
    BarTrail t;
    if (luma.size() < static_cast<size_t>(width) * height || width == 0)
        return t;
    const std::vector<double> profile = BarBand(luma.data(), width, height);
    const std::vector<bool> bar = BarColumns(profile), off = BarColumns(profile, 0.25);
    std::vector<bool> nearBar(width, false);
    for (uint32_t x = 0; x < width; ++x)
        if (bar[x])
        {
            ++t.bar;
            for (uint32_t k = x > kEdgeMargin ? x - kEdgeMargin : 0; k <= std::min(width - 1, x + kEdgeMargin); ++k)
                nearBar[k] = true;
        }
    for (uint32_t x = 0; x < width; ++x)
        t.trail += off[x] && !nearBar[x] ? 1 : 0;
    return t;
}

bool Report(const char *name, const TnrSession &s, const std::string &path, double *noise, double *mean, BarTrail *bar)
{
    std::vector<uint8_t> luma;
    uint32_t width = 0, height = 0;
    const bool written = s.ok && !s.jpeg.empty() && WriteBytes(path, s.jpeg);
    const bool decoded = written && JpegLuma(s.jpeg, &luma, &width, &height);
    *noise = decoded ? FlatPatchNoise(luma, width, height, mean) : -1.0;
    *bar = decoded ? MeasureBarTrail(luma, width, height) : BarTrail{};
    printf("%s: preview fed %u, delivered %u, dropped %u; still frames fed %d, photos %u; %ux%u JPEG %s\n", name,
           s.previewFed, s.previewDelivered, s.previewDropped, s.stillFrames, s.photos, width, height,
           written ? path.c_str() : "not written");
    return decoded && *noise >= 0 && s.photos == 1 && s.previewDelivered + s.previewDropped == s.previewFed;
}
} // namespace

int RunStillTnrPhoto(const std::string &out, double brightness)
{
    std::error_code ec;
    fs::create_directories(out, ec);
    const float scene = brightness > 0 ? static_cast<float>(brightness) : kLowLightScene;
    // The transform loads the library by its full path from the module's folder; held here too, its counts
    // outlive the transform's sessions.
    const fs::path library = fs::path(OrvexMapPathA(kDriversFolder)) / kGpuTnrLibrary;
    HMODULE tnr = fs::exists(library, ec) ? LoadLibraryA(library.c_str()) : nullptr;
    const auto frames =
        tnr != nullptr ? reinterpret_cast<ProcessFrames>(GetProcAddress(tnr, "kaic_sim_process_frames")) : nullptr;
    printf("library: GPU TNR %s\n", frames != nullptr ? "present" : "absent");

    const TnrSession road = TakePhoto(true, scene, frames);
    double roadNoise = -1.0, roadMean = 0.0;
    BarTrail roadBar, plainBar;
    const bool roadOk = Report("still tnr road", road, out + "/photo-stilltnr.jpg", &roadNoise, &roadMean, &roadBar);
    const TnrSession plain = TakePhoto(false, scene, frames);
    double plainNoise = -1.0, plainMean = 0.0;
    const bool plainOk =
        Report("no still tnr road", plain, out + "/photo-plain.jpg", &plainNoise, &plainMean, &plainBar);
    if (tnr != nullptr)
        FreeLibrary(tnr);

    // The road's photo came through the GPU TNR when the library filtered frames in its session and none in the
    // other's.
    const bool denoised = road.filtered > 0 && road.filtered == road.executes;
    if (denoised)
        printf("photo: from the still TNR road, the GPU TNR library filtered %u frames of the burst\n", road.filtered);
    else
        printf("photo: the still TNR road is not available (library %s), the still goes out undenoised\n",
               frames != nullptr ? "filtered nothing" : "absent");
    printf("photo: flat grey patch noise %.2f with the still TNR road, %.2f without (factor %.2f); patch mean %.1f "
           "and %.1f\n",
           roadNoise, plainNoise, plainNoise > 0 ? roadNoise / plainNoise : 0.0, roadMean, plainMean);
    printf("photo: moving bar %u columns, trail %u columns with the still TNR road; %u and %u without\n", roadBar.bar,
           roadBar.trail, plainBar.bar, plainBar.trail);
    // The bar moves through the burst: a denoise that ghosted would leave copies of it beside it.
    const bool noTrail = roadBar.bar > 0 && roadBar.trail <= plainBar.trail + kTrailSlack;
    const bool ok = roadOk && plainOk && plain.filtered == 0 && (frames == nullptr || denoised) && noTrail;
    printf("stream: %s\n", ok ? "ok" : "failed");
    return ok ? 0 : 1;
}
