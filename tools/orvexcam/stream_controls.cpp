// `orvexcam stream --control zoom=Z --control flip=F`: the camera controls an application sets on a running
// preview, carried out by the transform itself. The GPU engine is switched on with its zoom and flip (device
// settings), the preview runs a while unchanged, then the zoom goes to the transform as the extended zoom control
// and the flip as the driver's orientation update (the 3A side turns it into the flip mode); the host touches no
// pixel. The last preview frame is compared with an unchanged one: its centre, mirrored back when flipped, against
// the unchanged frame's centre scaled by the zoom, "controls: zoom correlation C" (Pearson, luma).
#include "streamhost.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

using namespace orvexhost;

namespace
{
constexpr UINT32 kWidth = 1280;
constexpr UINT32 kHeight = 720;
// The driver's orientation update; below 180 degrees the 3A side makes it flip mode 0 (mirrored), 180 mode 1 (not).
DEFINE_GUID(kOrientationUpdate, 0x3E443E7A, 0x6696, 0xED58, 0x68, 0x28, 0xF8, 0xA0, 0xFE, 0x21, 0x8A, 0xDB);
constexpr ULONG kUpdatePayload = 16;

// Pearson correlation of the frame's centre (the middle half each way) with the reference the zoom and flip make of
// the unchanged frame: output (x, y) shows the unchanged frame at the centre plus (x - centre) / zoom, mirrored.
double ZoomCorrelation(const std::vector<BYTE> &unchanged, const std::vector<BYTE> &changed, double zoom, bool mirror)
{
    if (unchanged.size() < kWidth * kHeight || changed.size() < kWidth * kHeight)
        return 0.0;
    const double cx = (kWidth - 1) / 2.0, cy = (kHeight - 1) / 2.0;
    double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0, n = 0;
    for (UINT32 y = kHeight / 4; y < kHeight * 3 / 4; ++y)
        for (UINT32 x = kWidth / 4; x < kWidth * 3 / 4; ++x)
        {
            const double ox = mirror ? (kWidth - 1 - x) : x;
            const long sx = std::lround(cx + (ox - cx) / zoom), sy = std::lround(cy + (y - cy) / zoom);
            const double a = changed[y * kWidth + x];
            const double b = unchanged[static_cast<size_t>(sy) * kWidth + static_cast<size_t>(sx)];
            sa += a, sb += b, saa += a * a, sbb += b * b, sab += a * b, n += 1;
        }
    const double va = saa - sa * sa / n, vb = sbb - sb * sb / n;
    return va > 0 && vb > 0 ? (sab - sa * sb / n) / std::sqrt(va * vb) : 0.0;
}

} // namespace

// `controls` holds "zoom=Z" and "flip=F" texts as given; false with a message when one is not understood.
bool ParseStreamControls(const std::vector<std::string> &controls, double *zoom, int *flip, bool *partner)
{
    for (const std::string &text : controls)
    {
        const size_t eq = text.find('=');
        const std::string name = text.substr(0, eq), value = eq == std::string::npos ? "" : text.substr(eq + 1);
        char *end = nullptr;
        if (name == "zoom")
        {
            *zoom = std::strtod(value.c_str(), &end);
            if (value.empty() || *end != '\0' || !(*zoom >= 1.0 && *zoom <= 8.0))
            {
                fprintf(stderr, "orvexcam: --control zoom is 1 to 8\n");
                return false;
            }
        }
        else if (name == "flip" || name == "partner")
        {
            const long mode = std::strtol(value.c_str(), &end, 10);
            if (value.empty() || *end != '\0' || mode < 0 || mode > 1)
            {
                fprintf(stderr, "orvexcam: --control %s is 0 or 1\n", name.c_str());
                return false;
            }
            if (name == "flip")
                *flip = static_cast<int>(mode);
            else
                *partner = mode == 1;
        }
        else
        {
            fprintf(stderr, "orvexcam: --control takes zoom=Z, flip=0|1 or partner=0|1\n");
            return false;
        }
    }
    return true;
}

int RunControlStreaming(int frames, double zoom, int flip, bool partner)
{
    if (frames < 30)
    {
        fprintf(stderr, "orvexcam: --control needs at least 30 frames\n");
        return 2;
    }
    const ScopedSetting vpp(L"EnableGfxVpp", 1, true), extZoom(L"EnableExtZoom", 1, true),
        extFlip(L"EnableExtFlip", 1, true);
    bool ok = vpp.Ok() && extZoom.Ok() && extFlip.Ok();
    std::vector<BYTE> unchanged, changed;
    std::mutex frameMutex;
    UINT32 seen = 0, fromPsys = 0, onTextures = 0;
    bool lastOnTexture = false;
    const int setAt = frames / 3;
    HRESULT zoomHr = S_OK, flipHr = S_OK;
    {
        StreamHost host;
        // The preview beside the larger record stream delivers the record's scaled copies and drops a frame whose
        // copy does not come in time.
        std::optional<PartnerDrops> drops;
        if (partner)
            drops.emplace(host);
        host.onSample = [&](DWORD stream, IMFSample *sample) {
            if (stream != 0)
                return;
            std::lock_guard<std::mutex> lock(frameMutex);
            SimFrameOrigin origin{};
            UINT32 size = 0;
            if (SUCCEEDED(sample->GetBlob(ORVEX_SIMCAMERA_FRAME_ORIGIN, reinterpret_cast<UINT8 *>(&origin),
                                          sizeof(origin), &size)) &&
                size == sizeof(origin) && std::strcmp(origin.origin, "psys") == 0)
                ++fromPsys;
            // The frames the GPU engine works on go to it in textures; those frames come out in textures.
            lastOnTexture = InTexture(sample);
            onTextures += lastOnTexture ? 1 : 0;
            // The frame before the controls are set is the unchanged one; the last is the changed one.
            if (static_cast<int>(seen) == setAt - 2)
                SampleBytes(sample, &unchanged);
            SampleBytes(sample, &changed);
            ++seen;
        };
        // With the record stream beside it the larger stream does the GPU work and hands the preview its frame
        // scaled down (the partner stream's copy).
        const Role preview = partner ? Role{"preview+record", {0, 1}} : Role{"preview", {0}};
        std::vector<ComPtr<IMFMediaType>> types;
        // The frames compared lie a run apart: the scene holds still (the chart's moving bar crosses the compared
        // centre), so that what differs between them is what the controls did; its patches are coarse enough for
        // the partner's scaled copy to compare as the frame does.
        sim::SceneChoice still;
        still.scene = sim::SceneKind::Cut;
        still.scene_name = sim::SceneName(still.scene);
        ok = ok && host.Open() && SUCCEEDED(ApplySceneChoice(host.Driver(), still)) &&
             StartRole(host, preview, types) && SUCCEEDED(host.Message(MFT_MESSAGE_NOTIFY_BEGIN_STREAMING));
        for (int i = 0; ok && i < frames; ++i)
        {
            if (i == setAt)
            {
                host.Drain(3000);
                if (zoom != 1.0)
                    zoomHr = SetZoom(host, zoom);
                if (flip >= 0)
                {
                    BYTE update[ORVEX_SIM3A_UPDATE_EVENT_SIZE] = {};
                    std::memcpy(update, &kOrientationUpdate, sizeof(GUID));
                    const UINT32 degrees = flip == 1 ? 0 : 180;
                    std::memcpy(update + kUpdatePayload, &degrees, sizeof(degrees));
                    flipHr =
                        host.DriverSet(ORVEX_SIMCAMERA_3A_PROPSET, ORVEX_SIM3A_QUEUE_UPDATE, update, sizeof(update));
                }
                ok = SUCCEEDED(zoomHr) && SUCCEEDED(flipHr);
            }
            ok = ok && host.Feed(preview.streams, true);
        }
        host.Drain(3000);
        const bool stopped = StopRole(host, preview, types);
        ok = SUCCEEDED(host.Message(MFT_MESSAGE_NOTIFY_END_STREAMING)) && stopped && ok;
        const StreamStats stats = host.Stats(0);
        printf("stream 0: frames delivered %u of %u, from psys %u\n", stats.delivered, stats.fed, fromPsys);
        printf("stream 0: frames on textures %u, the last %s\n", onTextures, lastOnTexture ? "on a texture" : "not");
        ok = ok && fromPsys == stats.delivered;
        if (!partner)
            ok = ok && static_cast<int>(stats.delivered) == frames;
        else
        {
            // A frame is delivered as the partner's copy or dropped, never both (the transform traces each drop); a
            // loaded machine may make the odd one miss its wait, copies that mostly do not come are a fault.
            printf("stream 0: frames dropped %u (the partner's copy missed the wait)\n", stats.dropped);
            ok = ok && static_cast<int>(stats.delivered + stats.dropped) == frames &&
                 static_cast<int>(stats.dropped) * 2 < frames;
            const StreamStats record = host.Stats(1);
            printf("stream 1: frames delivered %u of %u\n", record.delivered, record.fed);
            ok = ok && static_cast<int>(record.delivered) == frames;
        }
        ok = SUCCEEDED(host.Shutdown()) && ok;
        host.Close();
    }
    printf("controls set before frame %d: zoom %.2f (0x%08x), flip %d (0x%08x)\n", setAt, zoom,
           static_cast<unsigned>(zoomHr), flip, static_cast<unsigned>(flipHr));
    const double mirrored = ZoomCorrelation(unchanged, changed, zoom, flip == 1);
    // Each control on its own, to show both reached the frames: the frame as it was, the zoom without the mirror.
    const double plain = ZoomCorrelation(unchanged, changed, 1.0, false);
    const double zoomOnly = ZoomCorrelation(unchanged, changed, zoom, false);
    printf("controls: zoom correlation %.3f (the frame as it was %.3f, zoomed and not mirrored %.3f)\n", mirrored,
           plain, zoomOnly);
    ok = ok && mirrored >= 0.95;
    printf("stream: %s\n", ok ? "ok" : "failed");
    return ok ? 0 : 1;
}
