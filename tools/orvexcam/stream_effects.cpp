// `orvexcam stream faces=N --control effects=gaze,blur,beauty,framing`: the video-conferencing effects an application
// switches on a running preview of the faces scene, run by the effects library installed beside the transform
// (`orvexcam prepare fx=1`). The preview runs a third of its frames plain, then the effects go on through the
// transform's camera controls (eye-gaze correction and background segmentation as extended controls, face
// beautification as the effect-level set, face framing as the digital window's automatic mode) and off again for
// the last third. For each effect the host prints what the library returned on the delivered frames, judged against
// the scene's truth: the foreground mask's coverage of the faces and bodies, how far the eyes moved up, the skin's
// noise, the framing crop around the faces. The last frame with the effects on is written as effects.png, the
// library's mask as mask.png.
#include "pngwriter.h"
#include "streamhost.h"

#include "sim/camera/sim_camera_3a.h"
#include "sim/sensormodel/sim_faces.h"
#include "sim/yoqa/yoqa_sim.h"

#include <platform/module.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace orvexhost;

namespace
{
constexpr UINT32 kW = 1280, kH = 720;
constexpr const char kEffectsLibrary[] = "yoqa.so";
constexpr UINT32 kFilterPin = 0xFFFFFFFF;
constexpr ULONG kEyeGazeControl = 40, kSegmentationControl = 41, kDigitalWindowControl = 43;
DEFINE_GUID(kEffectLevelSet, 0xa37c3db4, 0x1178, 0x4e2c, 0x8b, 0xfb, 0xb4, 0x2f, 0x13, 0x1f, 0x91, 0xbd);
// The strongest beautification: skin smoothing at full strength.
constexpr UINT32 kBeautyLevel = 3;
// Eye pixels are darker than this (the scene's eyes are near black, its skin light).
constexpr int kEyeLuma = 70;

struct Effects
{
    bool gaze = false, blur = false, beauty = false, framing = false;
};

// A camera control with the extended header: version 1, the filter pin, flags at 16.
HRESULT ExtendedSet(StreamHost &host, const GUID &set, ULONG id, UINT64 flags, ULONG size, UINT32 word32 = 0,
                    INT32 word40 = 0)
{
    BYTE data[64] = {};
    const UINT32 head[2] = {1, kFilterPin};
    std::memcpy(data, head, sizeof(head));
    std::memcpy(data + 16, &flags, sizeof(flags));
    std::memcpy(data + 32, &word32, sizeof(word32));
    std::memcpy(data + 40, &word40, sizeof(word40));
    return host.ControlSet(set, id, data, size);
}

// The controls of the chosen effects, on or off; each one's result in order gaze, blur, beauty, framing.
std::vector<HRESULT> SetEffects(StreamHost &host, const Effects &e, bool on)
{
    std::vector<HRESULT> results;
    const UINT64 flag = on ? 1 : 0;
    if (e.gaze)
        results.push_back(ExtendedSet(host, KSPROPERTYSETID_ExtendedCameraControl, kEyeGazeControl, flag, 40));
    if (e.blur)
        results.push_back(ExtendedSet(host, KSPROPERTYSETID_ExtendedCameraControl, kSegmentationControl, flag, 40));
    if (e.beauty)
        results.push_back(ExtendedSet(host, kEffectLevelSet, 0, flag, 64, kBeautyLevel));
    // Off: a manual window of the whole picture (size 1.0 in Q24) ends automatic framing.
    if (e.framing)
        results.push_back(ExtendedSet(host, KSPROPERTYSETID_ExtendedCameraControl, kDigitalWindowControl, flag, 48, 0,
                                      on ? 0 : 1 << 24));
    return results;
}

// Where the delivered frame's pixel (x, y) lies in the scene, in fractions of the frame: through the framing crop.
struct Mapping
{
    yoqasim::SimBox crop{0, 0, static_cast<int32_t>(kW), static_cast<int32_t>(kH)};
    void Scene(UINT32 x, UINT32 y, double *u, double *v) const
    {
        *u = (crop.left + (x + 0.5) * (crop.right - crop.left) / kW) / kW;
        *v = (crop.top + (y + 0.5) * (crop.bottom - crop.top) / kH) / kH;
    }
};

bool InEllipse(double u, double v, double cx, double cy, double rx, double ry)
{
    const double du = (u - cx) / rx, dv = (v - cy) / ry;
    return du * du + dv * dv <= 1.0;
}

// Mean absolute horizontal luma step over the scene's background: the background's detail.
double BackgroundDetail(const BYTE *luma, const std::vector<sim::SceneFace> &faces, const Mapping &m)
{
    double sum = 0;
    UINT64 n = 0;
    for (UINT32 y = 0; y < kH; y += 2)
        for (UINT32 x = 0; x + 1 < kW; x += 2)
        {
            double u = 0, v = 0;
            m.Scene(x, y, &u, &v);
            if (sim::InForeground(faces, u, v))
                continue;
            sum += std::abs(luma[y * kW + x + 1] - luma[y * kW + x]);
            ++n;
        }
    return n != 0 ? sum / n : 0.0;
}

// The skin's noise on each face (its inner oval, away from the eyes), averaged over the faces. It is judged on the
// steps between neighbouring pixels: the spread about the face's mean would count its smooth shading, and where
// that lies near a half code its rounding to two codes reads as noise whatever the smoothing did.
double SkinNoise(const BYTE *luma, const std::vector<sim::SceneFace> &faces, const Mapping &m)
{
    double total = 0;
    int counted = 0;
    std::vector<uint8_t> in(static_cast<size_t>(kW) * kH);
    for (const sim::SceneFace &f : faces)
    {
        for (UINT32 y = 0; y < kH; ++y)
            for (UINT32 x = 0; x < kW; ++x)
            {
                double u = 0, v = 0;
                m.Scene(x, y, &u, &v);
                in[static_cast<size_t>(y) * kW + x] = sim::OnInnerSkin(f, u, v) ? 1 : 0;
            }
        uint64_t steps = 0;
        const double noise = sim::StepNoise(luma, kW, kH, in.data(), &steps);
        if (steps > 10)
        {
            total += noise;
            ++counted;
        }
    }
    return counted != 0 ? total / counted : 0.0;
}

// How far below the scene's eye centres the dark eye pixels lie, in scene pixels (negative: above), averaged over
// the eyes found; false when none is.
bool EyeOffset(const BYTE *luma, const std::vector<sim::SceneFace> &faces, const Mapping &m, double *offset)
{
    double total = 0;
    int eyes = 0;
    for (const sim::SceneFace &f : faces)
        for (const double side : {-1.0, 1.0})
        {
            const double ex = f.cx + side * f.eye_dx, ey = f.cy + f.eye_dy;
            double sy = 0, n = 0;
            for (UINT32 y = 0; y < kH; ++y)
                for (UINT32 x = 0; x < kW; ++x)
                {
                    double u = 0, v = 0;
                    m.Scene(x, y, &u, &v);
                    if (std::abs(u - ex) > 2 * f.eye_rx || std::abs(v - ey) > 4 * f.eye_ry ||
                        !InEllipse(u, v, f.cx, f.cy, f.rx, f.ry) || luma[y * kW + x] >= kEyeLuma)
                        continue;
                    sy += (v - ey) * kH, n += 1;
                }
            if (n > 4)
            {
                total += sy / n;
                ++eyes;
            }
        }
    if (eyes == 0)
        return false;
    *offset = total / eyes;
    return true;
}

struct MaskScore
{
    double covered = 0, spill = 0;
};

// The library's mask against the scene's foreground, on the mask's chroma grid.
MaskScore ScoreMask(const std::vector<uint8_t> &mask, const std::vector<sim::SceneFace> &faces)
{
    const UINT32 cw = kW / 2, ch = kH / 2;
    UINT64 truth = 0, hit = 0, marked = 0, outside = 0;
    for (UINT32 y = 0; y < ch; ++y)
        for (UINT32 x = 0; x < cw; ++x)
        {
            const bool fg = sim::InForeground(faces, (2 * x + 1.0) / kW, (2 * y + 1.0) / kH);
            const bool m = mask[y * cw + x] != 0;
            truth += fg ? 1 : 0;
            hit += fg && m ? 1 : 0;
            marked += m ? 1 : 0;
            outside += m && !fg ? 1 : 0;
        }
    return {truth != 0 ? static_cast<double>(hit) / truth : 0.0,
            marked != 0 ? static_cast<double>(outside) / marked : 0.0};
}

bool Contains(const yoqasim::SimBox &outer, const sim::FaceBox &b)
{
    return b.left >= outer.left && b.top >= outer.top && b.right <= outer.right && b.bottom <= outer.bottom;
}

std::string Names(const Effects &e)
{
    std::string s;
    for (const auto &[on, name] : {std::pair{e.gaze, "gaze"}, std::pair{e.blur, "blur"}, std::pair{e.beauty, "beauty"},
                                   std::pair{e.framing, "framing"}})
        if (on)
            s += (s.empty() ? "" : ",") + std::string(name);
    return s;
}

// Sums over the delivered frames of one kind.
struct Tally
{
    UINT32 frames = 0;
    double detail = 0, noise = 0, eye = 0;
    UINT32 detailFrames = 0, noiseFrames = 0, eyeFrames = 0;
    double covered = 0, spill = 0;
    UINT32 masks = 0, framed = 0, framedAll = 0, narrower = 0;
    yoqasim::SimBox lastCrop{};
    std::vector<sim::FaceBox> lastBoxes;
    UINT32 shift = 0, strength = 0;
};

void Measure(const BYTE *luma, const std::vector<sim::SceneFace> &faces, const Mapping &m, bool zoomed, Tally *t)
{
    // The zoom of framing scales detail and noise: those two are judged on frames at the scene's own scale.
    if (!zoomed)
    {
        t->detail += BackgroundDetail(luma, faces, m);
        ++t->detailFrames;
        t->noise += SkinNoise(luma, faces, m);
        ++t->noiseFrames;
    }
    double offset = 0;
    if (EyeOffset(luma, faces, m, &offset))
    {
        t->eye += offset;
        ++t->eyeFrames;
    }
}

double Mean(double sum, UINT32 n)
{
    return n != 0 ? sum / n : 0.0;
}
} // namespace

// `text` is the list after "effects="; false with a message when a name is not one of the effects.
bool ParseEffects(const std::string &text, Effects *e)
{
    for (size_t at = 0; at <= text.size();)
    {
        const size_t comma = std::min(text.find(',', at), text.size());
        const std::string name = text.substr(at, comma - at);
        if (name == "gaze")
            e->gaze = true;
        else if (name == "blur")
            e->blur = true;
        else if (name == "beauty")
            e->beauty = true;
        else if (name == "framing")
            e->framing = true;
        else
        {
            fprintf(stderr, "orvexcam: --control effects= takes gaze, blur, beauty and framing\n");
            return false;
        }
        at = comma + 1;
    }
    return true;
}

int RunEffectsStreaming(int frames, UINT32 faces, const std::string &effectsText, const std::string &out)
{
    Effects chosen;
    if (!ParseEffects(effectsText, &chosen))
        return 2;
    if (frames < 30)
    {
        fprintf(stderr, "orvexcam: --control effects= needs at least 30 frames\n");
        return 2;
    }
    const fs::path drivers = OrvexMapPathA(kDriversFolder);
    std::error_code ec;
    const bool present = fs::exists(drivers / kEffectsLibrary, ec);
    fs::create_directories(out, ec);
    // The host reads what the library did from the same loaded module as the transform.
    HMODULE library = present ? LoadLibraryA((drivers / kEffectsLibrary).c_str()) : nullptr;
    const auto frameResult =
        library != nullptr
            ? reinterpret_cast<yoqasim::SimFrameResultFn>(GetProcAddress(library, "yoqa_sim_frame_result"))
            : nullptr;
    const auto processed =
        library != nullptr
            ? reinterpret_cast<yoqasim::SimFramesProcessedFn>(GetProcAddress(library, "yoqa_sim_frames_processed"))
            : nullptr;
    if (present && (frameResult == nullptr || processed == nullptr))
    {
        fprintf(stderr, "orvexcam: the effects library in %s cannot be read\n", drivers.c_str());
        if (library != nullptr)
            FreeLibrary(library);
        return 1;
    }
    printf("effects: %s, %s\n", Names(chosen).c_str(),
           present ? "library beside the transform" : "no effects library beside the transform");
    std::mutex lock;
    Tally before, with, after;
    UINT32 unknownFrame = 0;
    std::atomic<int> phase{0};
    std::vector<BYTE> shown, bytes;
    std::vector<uint8_t> mask(static_cast<size_t>(kW / 2) * (kH / 2)), shownMask;
    bool ok = false;
    std::vector<HRESULT> onResults, offResults;
    UINT32 processedAtOff = 0, processedAtEnd = 0, processedAtOn = 0;
    StreamStats stats{};
    {
        StreamHost host;
        host.onSample = [&](DWORD stream, IMFSample *sample) {
            if (stream != 0)
                return;
            std::lock_guard<std::mutex> guard(lock);
            UINT32 frame = 0;
            LONGLONG time = 0;
            if (!SampleSensorFrame(sample, &frame) || FAILED(sample->GetSampleTime(&time)) ||
                !SampleBytes(sample, &bytes) || bytes.size() < static_cast<size_t>(kW) * kH * 3 / 2)
            {
                ++unknownFrame;
                return;
            }
            const std::vector<sim::SceneFace> truth = sim::SceneFaces(faces, frame);
            yoqasim::SimFrameResult result{};
            const bool done = frameResult != nullptr &&
                              frameResult(time, &result, mask.data(), static_cast<uint32_t>(mask.size())) == 0 &&
                              result.applied != 0;
            // The transform turns the frame upright after the effects: what the library saw turned is turned back.
            if (done && result.upside_down != 0)
            {
                std::reverse(mask.begin(), mask.end());
                const yoqasim::SimBox c = result.crop;
                result.crop = {static_cast<int32_t>(kW) - c.right, static_cast<int32_t>(kH) - c.bottom,
                               static_cast<int32_t>(kW) - c.left, static_cast<int32_t>(kH) - c.top};
            }
            Tally &t = done ? with : (phase.load() == 0 ? before : after);
            ++t.frames;
            Mapping m;
            if (done && (result.applied & yoqasim::kAppliedFraming) != 0)
                m.crop = result.crop;
            Measure(bytes.data(), truth, m, m.crop.right - m.crop.left != static_cast<int32_t>(kW), &t);
            if (!done)
                return;
            t.shift = result.gaze_shift;
            t.strength = result.smooth_strength;
            if ((result.applied & (yoqasim::kAppliedBlur | yoqasim::kAppliedBackdrop)) != 0)
            {
                const MaskScore score = ScoreMask(mask, truth);
                t.covered += score.covered, t.spill += score.spill, ++t.masks;
                shownMask = mask;
            }
            if ((result.applied & yoqasim::kAppliedFraming) != 0)
            {
                const std::vector<sim::FaceBox> boxes = sim::SceneFaceBoxes(faces, frame, kW, kH);
                ++t.framed;
                t.framedAll += std::all_of(boxes.begin(), boxes.end(),
                                           [&](const sim::FaceBox &b) { return Contains(result.crop, b); })
                                   ? 1
                                   : 0;
                t.narrower += result.crop.right - result.crop.left < static_cast<int32_t>(kW) ? 1 : 0;
                t.lastCrop = result.crop;
                t.lastBoxes = boxes;
            }
            shown = bytes;
        };
        ok = host.Open() &&
             SUCCEEDED(host.DriverSet(ORVEX_SIMCAMERA_3A_PROPSET, ORVEX_SIM3A_SCENE_FACES, &faces, sizeof(faces)));
        // As for face detection: the faces are lighter than the scene's mean, so the exposure goes a stop down.
        ok = ok && SUCCEEDED(host.SetEvCompensation(-6));
        const Role preview = {"preview", {0}};
        std::vector<ComPtr<IMFMediaType>> types;
        ok = ok && StartRole(host, preview, types) && SUCCEEDED(host.Message(MFT_MESSAGE_NOTIFY_BEGIN_STREAMING));
        const int onAt = frames / 3, offAt = 2 * frames / 3;
        for (int i = 0; ok && i < frames; ++i)
        {
            if (i == onAt || i == offAt)
            {
                host.Drain(3000);
                const UINT32 count = processed != nullptr ? processed() : 0;
                (i == onAt ? processedAtOn : processedAtOff) = count;
                (i == onAt ? onResults : offResults) = SetEffects(host, chosen, i == onAt);
                phase = i == onAt ? 1 : 2;
            }
            ok = host.Feed(preview.streams, true);
        }
        host.Drain(3000);
        processedAtEnd = processed != nullptr ? processed() : 0;
        const bool stopped = StopRole(host, preview, types);
        ok = SUCCEEDED(host.Message(MFT_MESSAGE_NOTIFY_END_STREAMING)) && stopped && ok;
        stats = host.Stats(0);
        ok = SUCCEEDED(host.Shutdown()) && ok;
        host.Close();
    }
    printf("stream 0: frames delivered %u of %u\n", stats.delivered, stats.fed);
    ok = ok && static_cast<int>(stats.delivered) == frames && unknownFrame == 0;
    auto results = [](const std::vector<HRESULT> &r) {
        std::string s;
        for (HRESULT hr : r)
        {
            char text[16];
            snprintf(text, sizeof(text), "%s0x%08x", s.empty() ? "" : " ", static_cast<unsigned>(hr));
            s += text;
        }
        return s;
    };
    printf("effects: controls on before frame %d (%s), off before frame %d (%s)\n", frames / 3,
           results(onResults).c_str(), 2 * frames / 3, results(offResults).c_str());
    for (HRESULT hr : onResults)
        ok = ok && hr == S_OK;
    for (HRESULT hr : offResults)
        ok = ok && SUCCEEDED(hr);
    printf("effects: frames processed by the library %u before the controls, %u while on, %u after them; delivered "
           "with effects %u, plain %u before and %u after\n",
           processedAtOn, processedAtOff - processedAtOn, processedAtEnd - processedAtOff, with.frames, before.frames,
           after.frames);
    if (!present)
    {
        // The transform takes its path without the library: every frame passes as the camera made it.
        ok = ok && with.frames == 0;
        printf("stream: %s\n", ok ? "ok" : "failed");
        return ok ? 0 : 1;
    }
    // The effects run only while on; the frames after the controls go off are the camera's.
    ok = ok && processedAtOn == 0 && processedAtEnd == processedAtOff && with.frames != 0 &&
         with.frames + 2 >= processedAtOff - processedAtOn;
    const double detailBefore = Mean(before.detail, before.detailFrames),
                 detailWith = Mean(with.detail, with.detailFrames);
    if (chosen.blur)
    {
        const double covered = Mean(with.covered, with.masks), spill = Mean(with.spill, with.masks);
        printf("effects: blur: mask coverage of the faces and bodies %.3f, mask outside them %.3f (%u frames); "
               "background detail %.2f before, %.2f with the blur\n",
               covered, spill, with.masks, detailBefore, detailWith);
        ok = ok && with.masks != 0 && covered >= 0.9 && spill <= 0.1 &&
             (with.detailFrames == 0 || detailWith < 0.6 * detailBefore);
    }
    const double eyeBefore = Mean(before.eye, before.eyeFrames), eyeWith = Mean(with.eye, with.eyeFrames);
    if (chosen.gaze)
    {
        printf("effects: gaze: eyes %.1f px from the scene's (%.1f before, shift %u px, %u frames)\n", eyeWith,
               eyeBefore, with.shift, with.eyeFrames);
        ok = ok && with.eyeFrames != 0 && eyeWith <= eyeBefore - with.shift / 2.0;
    }
    const double noiseBefore = Mean(before.noise, before.noiseFrames), noiseWith = Mean(with.noise, with.noiseFrames);
    if (chosen.beauty)
    {
        printf("effects: beauty: skin noise %.2f before, %.2f with strength %u (%u frames)\n", noiseBefore, noiseWith,
               with.strength, with.noiseFrames);
        ok = ok && with.strength != 0 && (with.noiseFrames == 0 || noiseWith < 0.7 * noiseBefore);
    }
    if (chosen.framing)
    {
        const yoqasim::SimBox &c = with.lastCrop;
        printf("effects: framing: crop %d,%d-%d,%d (%dx%d of %ux%u), every face inside it in %u of %u frames, "
               "narrower than the frame in %u\n",
               c.left, c.top, c.right, c.bottom, c.right - c.left, c.bottom - c.top, kW, kH, with.framedAll,
               with.framed, with.narrower);
        // Faces far apart may need the whole frame; the crop closes in on them when they are nearer.
        ok = ok && with.framed != 0 && with.framedAll * 10 >= with.framed * 9 && with.narrower != 0;
    }
    if (!shown.empty())
    {
        const std::string path = out + "/effects.png";
        const bool written = WritePngRgb(path, kW, kH, Nv12ToRgb(shown.data(), kW, kH, kW));
        printf("wrote %s\n", path.c_str());
        ok = ok && written;
    }
    if (!shownMask.empty())
    {
        std::vector<uint8_t> rgb(static_cast<size_t>(kW / 2) * (kH / 2) * 3);
        for (size_t i = 0; i < shownMask.size(); ++i)
            std::memset(&rgb[i * 3], shownMask[i] != 0 ? 255 : 0, 3);
        const std::string path = out + "/mask.png";
        const bool written = WritePngRgb(path, kW / 2, kH / 2, rgb);
        printf("wrote %s\n", path.c_str());
        ok = ok && written;
    }
    if (library != nullptr)
        FreeLibrary(library);
    printf("stream: %s\n", ok ? "ok" : "failed");
    return ok ? 0 : 1;
}
