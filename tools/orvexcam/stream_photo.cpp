// `orvexcam stream --photo=hdr|ull`: one photo of a preview+still session taken with a multi-frame capture that is
// turned on as an application turns it on: the HDR (or low-light) control SET on the transform, which the driver
// hands to the 3A controller as its control event. The photo trigger arms the capture, and the still stream runs at
// the frame rate until the photo comes out. For HDR the capture's frame dumps (configuration bit 3) hold the three
// bracketed stills and the merged frame, which the summary line compares: "hdr: merged 3 frames mean M (dark D,
// bright B)"; the next line counts the copies of the chart's moving bar in the merged frame. Without the
// computational-photography library the capture never runs and the still goes out as it is. The low-light capture
// starts only with mode flags the controller never sets here: its photo goes out unmerged.
#include "streamhost.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

using namespace orvexhost;

namespace
{
DEFINE_GUID(kHdrControlSet, 0xde06d635, 0x05a3, 0x4787, 0x8c, 0xeb, 0x05, 0x85, 0xc3, 0xb9, 0x1c, 0x0d);
DEFINE_GUID(kLowLightControlSet, 0xbc2851d0, 0xd901, 0x4fe2, 0xa5, 0x7e, 0xbf, 0x93, 0x79, 0x44, 0xfc, 0x78);

constexpr UINT32 kStillWidth = 1920;
constexpr UINT32 kStillHeight = 1080;
constexpr UINT32 kFrameMs = 33;
// HDR on (bit 0) with the capture's frame dumps (bit 3); the low-light word 2 is the automatic default.
constexpr UINT32 kHdrConfiguration = 0x9;
constexpr UINT32 kLowLightConfiguration = 2;
// The HDR capture takes every fourth still frame three times; the rest is margin for the merge and the encoder.
constexpr int kMaxStillFrames = 24;

fs::path DumpFolder()
{
    char expanded[MAX_PATH] = {};
    const DWORD length = ExpandEnvironmentStringsA("%ProgramData%\\Orvex\\Camera\\MFT0", expanded, MAX_PATH);
    if (length == 0 || length > MAX_PATH)
        return {};
    return OrvexMapPathA(expanded);
}

std::vector<fs::path> HdrDumps(const fs::path &folder)
{
    std::vector<fs::path> dumps;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (it->path().filename().string().rfind("HDR_", 0) == 0)
            dumps.push_back(it->path());
    std::sort(dumps.begin(), dumps.end());
    return dumps;
}

// The mean of an NV12 dump's luma plane; negative when the file is not a whole frame.
double LumaMean(const fs::path &path)
{
    std::ifstream file(path, std::ios::binary);
    std::vector<char> luma(static_cast<size_t>(kStillWidth) * kStillHeight);
    if (!file.read(luma.data(), static_cast<std::streamsize>(luma.size())))
        return -1.0;
    UINT64 sum = 0;
    for (char c : luma)
        sum += static_cast<unsigned char>(c);
    return static_cast<double>(sum) / static_cast<double>(luma.size());
}

// The dump of index `index` of the capture (the sources carry one counter, the merged frame the next).
const fs::path *FindDump(const std::vector<fs::path> &dumps, UINT32 index)
{
    const std::string suffix = "_" + std::to_string(index) + ".nv12";
    for (const fs::path &path : dumps)
    {
        const std::string name = path.filename().string();
        if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
            return &path;
    }
    return nullptr;
}

// The mean luma of each column over the rows the chart's moving bar crosses, from an NV12 dump; empty when the
// file is not a whole frame. The dumps are the stills as the sensor sees the scene, turned half round (the module
// is mounted turned): the bar's band, 60 % to 92 % of the scene's height, lies at 8 % to 40 % of theirs; the middle
// of it is taken.
std::vector<double> BarBandProfile(const fs::path &path)
{
    std::ifstream file(path, std::ios::binary);
    std::vector<unsigned char> luma(static_cast<size_t>(kStillWidth) * kStillHeight);
    if (!file.read(reinterpret_cast<char *>(luma.data()), static_cast<std::streamsize>(luma.size())))
        return {};
    std::vector<double> profile(kStillWidth, 0.0);
    const UINT32 top = kStillHeight * 12 / 100, bottom = kStillHeight * 36 / 100;
    for (UINT32 y = top; y < bottom; ++y)
        for (UINT32 x = 0; x < kStillWidth; ++x)
            profile[x] += luma[static_cast<size_t>(y) * kStillWidth + x];
    for (double &v : profile)
        v /= bottom - top;
    return profile;
}

// The profile's level off the bar (its median) and the columns of the bar: those that stand out from that level
// by more than half the most any column does.
std::vector<bool> BarColumns(const std::vector<double> &profile, double *level, double *height)
{
    std::vector<double> sorted = profile;
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
    *level = sorted[sorted.size() / 2];
    double most = 0;
    for (double v : profile)
        most = std::max(most, std::fabs(v - *level));
    *height = most;
    std::vector<bool> bar(profile.size());
    for (size_t x = 0; x < profile.size(); ++x)
        bar[x] = most > 0 && std::fabs(profile[x] - *level) > 0.5 * most;
    return bar;
}

// How many times the moving bar shows in the merged frame: once for the reference source's bar, and once more for
// each other source whose bar lies (in part) where the reference's does not and shows there with at least a fifth
// of the bar's contrast. *moved: the most columns a source's bar lies off the reference's.
int BarCopies(const std::vector<double> sources[3], UINT32 reference, const std::vector<double> &merged, int *moved)
{
    double level = 0, height = 0, mergedLevel = 0, mergedHeight = 0;
    const std::vector<bool> ref = BarColumns(sources[reference], &level, &height);
    (void)BarColumns(merged, &mergedLevel, &mergedHeight);
    auto contrast = [&](const std::vector<bool> &columns) {
        double sum = 0;
        int n = 0;
        for (size_t x = 0; x < columns.size(); ++x)
            if (columns[x])
                sum += std::fabs(merged[x] - mergedLevel), ++n;
        return n != 0 ? sum / n : 0.0;
    };
    const double core = contrast(ref);
    int copies = core > 0 ? 1 : 0;
    *moved = 0;
    for (UINT32 i = 0; i < 3; ++i)
    {
        if (i == reference)
            continue;
        double l = 0, h = 0;
        const std::vector<bool> bar = BarColumns(sources[i], &l, &h);
        std::vector<bool> own(bar.size());
        int count = 0;
        for (size_t x = 0; x < bar.size(); ++x)
        {
            own[x] = bar[x] && !ref[x];
            count += own[x] ? 1 : 0;
        }
        *moved = std::max(*moved, count);
        // A handful of columns is the bar's edge, not a copy of it.
        if (count >= 8 && contrast(own) >= 0.2 * core)
            ++copies;
    }
    return copies;
}

} // namespace

int RunMultiFramePhoto(const std::string &kind, const std::string &out)
{
    const bool hdr = kind == "hdr";
    if (!hdr && kind != "ull")
    {
        fprintf(stderr, "orvexcam: --photo takes hdr, ull or flash\n");
        return 2;
    }
    std::error_code ec;
    fs::create_directories(out, ec);
    const fs::path dumps = DumpFolder();
    for (const fs::path &old : HdrDumps(dumps))
        fs::remove(old, ec);

    bool ok = false;
    std::vector<BYTE> jpeg;
    {
        StreamHost host;
        std::mutex jpegMutex;
        host.onSample = [&](DWORD stream, IMFSample *sample) {
            std::lock_guard<std::mutex> lock(jpegMutex);
            if (stream == kStillStream)
                SampleBytes(sample, &jpeg);
        };
        ok = host.Open();
        UINT32 configuration[4] = {hdr ? kHdrConfiguration : kLowLightConfiguration, 0, 0, 0};
        const HRESULT controlHr =
            ok ? host.ControlSet(hdr ? kHdrControlSet : kLowLightControlSet, 0, configuration, sizeof(configuration))
               : E_UNEXPECTED;
        printf("control: %s configuration 0x%x, 0x%08x\n", hdr ? "HDR" : "low-light", configuration[0],
               static_cast<unsigned>(controlHr));
        ok = ok && SUCCEEDED(controlHr);

        const Role role = {"preview+still", {0, kStillStream}, kStillWidth, kStillHeight};
        std::vector<ComPtr<IMFMediaType>> types;
        ok = ok && StartRole(host, role, types) && SUCCEEDED(host.Message(MFT_MESSAGE_NOTIFY_BEGIN_STREAMING));
        const std::vector<DWORD> preview = FrameStreams(role);
        for (int i = 0; ok && i < 8; ++i)
        {
            ok = host.Feed(preview, true);
            Sleep(kFrameMs);
        }
        // The driver hands the trigger to the 3A controller behind the control: both are acted on before the
        // still frames come.
        ok = ok && SUCCEEDED(host.TriggerPhoto());
        for (int i = 0; ok && i < 200 && host.Knob(ORVEX_SIM3A_CONTROLS_PENDING, ORVEX_SIMCAMERA_3A_PROPSET) != 0; ++i)
            Sleep(10);
        int stills = 0;
        for (; ok && stills < kMaxStillFrames && host.Stats(kStillStream).delivered == 0; ++stills)
        {
            ok = host.Feed(role.streams, true);
            Sleep(kFrameMs);
        }
        ok = ok && host.WaitDelivered(kStillStream, 1, 20000);
        host.Drain(3000);
        // One trigger, one photo: the frames after the capture's are no photos of their own.
        const UINT32 photos = host.Stats(kStillStream).delivered;
        printf("still frames fed: %d, photos delivered %u\n", stills, photos);
        ok = ok && photos == 1;
        const bool stopped = StopRole(host, role, types);
        ok = SUCCEEDED(host.Message(MFT_MESSAGE_NOTIFY_END_STREAMING)) && stopped && ok;
        ok = SUCCEEDED(host.Shutdown()) && ok;
    }
    const std::string path = out + "/photo_" + kind + ".jpg";
    const bool written = ok && WriteBytes(path, jpeg);
    printf("photo: %ux%u JPEG, %zu bytes to %s%s\n", kStillWidth, kStillHeight, jpeg.size(), path.c_str(),
           written ? "" : " (not written)");
    if (!written)
        return 1;
    if (!hdr)
    {
        printf("ull: configuration word %u sent; no capture armed (mode flags 0), delivered unmerged\n",
               kLowLightConfiguration);
        return 0;
    }
    const std::vector<fs::path> found = HdrDumps(dumps);
    const fs::path *sources[3] = {FindDump(found, 0), FindDump(found, 1), FindDump(found, 2)};
    const fs::path *merged = FindDump(found, 4);
    if (sources[0] == nullptr && merged == nullptr)
    {
        printf("hdr: not available, delivered unmerged\n");
        return 0;
    }
    double means[3] = {};
    for (UINT32 i = 0; i < 3; ++i)
    {
        means[i] = sources[i] != nullptr ? LumaMean(*sources[i]) : -1.0;
        printf("hdr: source %u %s, mean %.1f\n", i, sources[i] != nullptr ? sources[i]->filename().c_str() : "missing",
               means[i]);
    }
    const double mean = merged != nullptr ? LumaMean(*merged) : -1.0;
    if (mean < 0.0 || means[0] < 0.0 || means[1] < 0.0 || means[2] < 0.0)
    {
        fprintf(stderr, "orvexcam: the HDR capture left no whole set of frames\n");
        return 1;
    }
    printf("hdr: merged 3 frames mean %.1f (dark %.1f, bright %.1f)\n", mean, *std::min_element(means, means + 3),
           *std::max_element(means, means + 3));
    // The merge's reference is the source whose mean lies between the others'.
    UINT32 order[3] = {0, 1, 2};
    std::sort(order, order + 3, [&](UINT32 a, UINT32 b) { return means[a] < means[b]; });
    const std::vector<double> profiles[3] = {BarBandProfile(*sources[0]), BarBandProfile(*sources[1]),
                                             BarBandProfile(*sources[2])};
    const std::vector<double> mergedProfile = BarBandProfile(*merged);
    if (profiles[0].empty() || profiles[1].empty() || profiles[2].empty() || mergedProfile.empty())
        return 1;
    int moved = 0;
    const int copies = BarCopies(profiles, order[1], mergedProfile, &moved);
    printf("hdr: copies of the moving bar in the merged frame %d (it moved up to %d columns between the sources)\n",
           copies, moved);
    return 0;
}
