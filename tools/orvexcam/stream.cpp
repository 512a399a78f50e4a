// `orvexcam stream`: plays the camera pipeline's streaming against the simulated camera. Initialises the transform,
// hands it a work queue, starts output streams with SetOutputStreamState, answers the transform's input state
// changes, feeds the driver's frames through ProcessInput and fetches them with ProcessOutput on its own thread,
// then stops, runs a second short session and shuts the transform down. `--matrix` runs the start/stop compliance
// matrix instead, one fresh transform per cell. `scene=NAME illuminant=D65|A|F2|D50 brightness=X step=F@N` points
// the simulated sensor at a scene instead and, with a step, multiplies its exposure by F before frame N is taken;
// each frame's raw mean is printed and a summary line gives the mean ratio after the step to before it, the first
// frame that changed, and how the driver's preview frames were made (by the PSYS device or its default rendering).
// `--3a` with a scene runs the transform's own 3A loop on it instead, the step brightening the scene (stream_3a.cpp).
#include "coded_record.h"
#include "forms.h"
#include "hal/PSysUseCase.h"
#include "jpeg_frame.h"
#include "jpeg_luma.h"
#include "pngwriter.h"
#include "sim/measure/sim_measure.h"
#include "sim/mediaruntime/simencodermft.h"
#include "sim/sensormodel/sim_faces.h"
#include "sim/sensormodel/sim_scenes.h"
#include "stream_measure.h"
#include "stream_shading.h"
#include "streamhost.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <platform/com.h>
#include <platform/files.h>
#include <platform/mf.h>
#include <platform/mf_testhooks.h>
#include <platform/module.h>
#include <platform/registry.h>
#include <platform/sysinfo.h>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace orvexhost;

namespace
{
void PrintMetadata(IMFSample *sample)
{
    ComPtr<IMFAttributes> metadata;
    if (FAILED(sample->GetUnknown(MFSampleExtension_CaptureMetadata, IID_PPV_ARGS(metadata.GetAddressOf()))))
    {
        printf("metadata: none\n");
        return;
    }
    UINT32 focus = 0, iso = 0, lens = 0, wb = 0, id = 0;
    UINT64 exposure = 0, illumination = 0;
    float gains[3] = {}, iso_gains[2] = {};
    UINT32 size = 0;
    metadata->GetUINT32(MF_CAPTURE_METADATA_REQUESTED_FRAME_SETTING_ID, &id);
    metadata->GetUINT32(MF_CAPTURE_METADATA_FOCUSSTATE, &focus);
    metadata->GetUINT64(MF_CAPTURE_METADATA_EXPOSURE_TIME, &exposure);
    metadata->GetUINT32(MF_CAPTURE_METADATA_ISO_SPEED, &iso);
    metadata->GetUINT32(MF_CAPTURE_METADATA_LENS_POSITION, &lens);
    metadata->GetUINT32(MF_CAPTURE_METADATA_WHITEBALANCE, &wb);
    metadata->GetUINT64(MF_CAPTURE_METADATA_FRAME_ILLUMINATION, &illumination);
    metadata->GetBlob(MF_CAPTURE_METADATA_WHITEBALANCE_GAINS, reinterpret_cast<UINT8 *>(gains), sizeof(gains), &size);
    metadata->GetBlob(MF_CAPTURE_METADATA_ISO_GAINS, reinterpret_cast<UINT8 *>(iso_gains), sizeof(iso_gains), &size);
    printf("metadata: frame setting %u, exposure %llu (100 ns), ISO %u, gains %.2f/%.2f, lens %u, focus state %u, "
           "white balance %u K, gains R %.2f G %.2f B %.2f, illumination %llu\n",
           id, static_cast<unsigned long long>(exposure), iso, iso_gains[0], iso_gains[1], lens, focus, wb, gains[0],
           gains[1], gains[2], static_cast<unsigned long long>(illumination));
}

// One cell of the matrix on a fresh transform: the cycle's calls, then the balance of everything it touched.
bool RunCell(const Role &role, const char *cycle)
{
    LONG samples0 = 0, buffers0 = 0;
    OrvexMFGetLiveObjects(&samples0, &buffers0);
    bool ok = true;
    ULONG begins = 0, ends = 0, opens = 0, closes = 0, outstanding = 0, stillsPsys = 0, stillsDefault = 0;
    UINT32 fed = 0, delivered = 0, dropped = 0, photos = 0;
    ULONG triggers = 0, triggers0 = 0;
    // Of partner streams, the smaller one (the preview) is the consumer: each frame it delivers is its partner's
    // scaled copy, and a frame whose copy does not come in time is dropped (the transform traces each).
    UINT32 consumerFed = 0, consumerDropped = 0;
    // A reconfigured 60 fps preview is thinned to one frame of every two it is fed, alone and beside the 30 fps
    // record stream: the sensor runs at 60 either way.
    const bool thinned = std::find(role.streams.begin(), role.streams.end(), DWORD{0}) != role.streams.end();
    UINT32 fastFed = 0, fastDelivered = 0;
    const CodedRecord coded(role.recordSubtype, true);
    // The burst cells' one-frame sequence runs with the dual still pipeline (the default) and once without it, as an
    // integrator may set it; the other photo sequences run on the device's own setting.
    const ScopedSetting singleStill(L"EnableDualStillPipeline", 0, role.burst && role.singleStill);
    const ScopedSetting gpu(L"EnableGfxVpp", 1, role.partner), gpuZoom(L"EnableExtZoom", 1, role.partner);
    {
        StreamHost host;
        std::optional<PartnerDrops> drops;
        if (role.partner)
            drops.emplace(host);
        ok = coded.Ok() && singleStill.Ok() && gpu.Ok() && gpuZoom.Ok() && host.Open() && coded.EnableOffered(host) &&
             (!role.fixedSequence || SUCCEEDED(SetSequencePhotoMode(host, 0)));
        triggers0 = host.Knob(ORVEX_SIMCAMERA_PHOTO_TRIGGERS);
        std::vector<ComPtr<IMFMediaType>> types;
        const std::string c = cycle;
        const int frames = 8;
        if (ok && c == "start-stop")
            ok = Session(host, role, frames, types, true);
        else if (ok && c == "start-stop-start")
        {
            ok = Session(host, role, frames, types, false) && StopRole(host, role, types) &&
                 Session(host, role, frames, types, true);
        }
        else if (ok && c == "stop-without-start")
            ok = StopRole(host, role, types) && SUCCEEDED(host.Message(MFT_MESSAGE_NOTIFY_END_STREAMING));
        else if (ok && c == "double-stop")
            ok = Session(host, role, frames, types, true) && StopRole(host, role, types);
        else if (ok && c == "stop-in-flight")
        {
            ok = StartRole(host, role, types) && SUCCEEDED(host.Message(MFT_MESSAGE_NOTIFY_BEGIN_STREAMING));
            for (int i = 0; ok && i < frames; ++i)
                ok = (!HasStill(role) || i != frames / 2 || TakePhoto(host, role, false)) &&
                     host.Feed(FrameStreams(role), false);
            ok = StopRole(host, role, types) && SUCCEEDED(host.Message(MFT_MESSAGE_NOTIFY_END_STREAMING)) && ok;
        }
        else if (ok && c == "second-session")
            ok = Session(host, role, frames, types, true) && Session(host, role, frames, types, true);
        else if (ok && c == "shutdown-running")
            ok = Session(host, role, frames, types, false);
        else if (ok && c == "reconfigure-60fps")
        {
            Role fast = role;
            fast.previewFps = 60;
            ok = Session(host, role, frames, types, true);
            const StreamStats before = host.Stats(0);
            host.ExpectOneIn(0, thinned ? 2 : 1);
            ok = ok && Session(host, fast, frames * 2, types, true);
            const StreamStats after = host.Stats(0);
            fastFed = after.fed - before.fed;
            fastDelivered = after.delivered - before.delivered;
        }
        if (ok)
            ok = SUCCEEDED(host.Shutdown());
        // Every frame fed came out, was dropped or was released by the transform; the counts below show which.
        for (DWORD stream : FrameStreams(role))
        {
            const StreamStats stats = host.Stats(stream);
            fed += stats.fed;
            delivered += stats.delivered;
            dropped += stats.dropped;
        }
        if (role.partner)
        {
            const StreamStats consumer = host.Stats(0);
            consumerFed = consumer.fed;
            consumerDropped = consumer.dropped;
        }
        photos = host.Stats(kStillStream).delivered;
        triggers = host.Knob(ORVEX_SIMCAMERA_PHOTO_TRIGGERS) - triggers0;
        begins = host.Knob(ORVEX_SIMCAMERA_PSYS_BEGIN);
        ends = host.Knob(ORVEX_SIMCAMERA_PSYS_END);
        opens = host.Knob(ORVEX_SIMCAMERA_PSYS_BRACKET_OPEN);
        closes = host.Knob(ORVEX_SIMCAMERA_PSYS_BRACKET_CLOSE);
        outstanding = host.Knob(ORVEX_SIMCAMERA_RAW_OUTSTANDING);
        stillsPsys = host.Knob(ORVEX_SIMCAMERA_STILLS_PSYS);
        stillsDefault = host.Knob(ORVEX_SIMCAMERA_STILLS_DEFAULT);
        host.Close();
    }
    LONG samples = 0, buffers = 0;
    for (int i = 0; i < 100; ++i)
    {
        OrvexMFGetLiveObjects(&samples, &buffers);
        if (samples == samples0 && buffers == buffers0)
            break;
        Sleep(10);
    }
    const bool balanced = begins == ends && opens == closes && outstanding == 0 && samples == samples0 &&
                          buffers == buffers0 && delivered + dropped <= fed;
    const bool expectFrames = std::string(cycle) != "stop-without-start" && std::string(cycle) != "stop-in-flight";
    // Every trigger that reached the driver gave one photo, unless the stop came while it was in flight; a sequence
    // (a start and a stop) gives one for each of its frames.
    const bool photosOk = !HasStill(role) || (role.fixedSequence ? !expectFrames || (photos > 0 && photos == triggers)
                                              : expectFrames     ? photos == triggers && photos > 0
                                                                 : photos <= triggers);
    const bool thinnedOk = fastFed == 0 || fastDelivered == (thinned ? (fastFed + 1) / 2 : fastFed);
    const UINT32 expected = fed - fastFed + fastDelivered;
    // A loaded machine may make the odd consumer frame miss its copy; copies that mostly do not come are a fault,
    // and so is a frame both delivered and traced as dropped (the sum below then passes what was fed). Only the
    // consumer drops.
    const bool copiesOk =
        dropped == consumerDropped && (!expectFrames || !role.partner || consumerDropped * 2 < consumerFed);
    const bool framesOk =
        (!expectFrames || (fed > 0 && delivered + dropped == expected)) && photosOk && thinnedOk && copiesOk;
    ok = ok && balanced && framesOk;
    printf("cell %s %s: fed %u, delivered %u, dropped %u, released %d, at 60 fps %u of %u, photos %u of %lu, psys "
           "16/17 %lu/%lu, 28 %lu/%lu, stills %lu from psys, %lu default, live samples %ld, buffers %ld: %s\n",
           role.name, cycle, fed, delivered, dropped, static_cast<int>(fed) - static_cast<int>(delivered + dropped),
           fastDelivered, fastFed, photos, static_cast<unsigned long>(triggers), static_cast<unsigned long>(begins),
           static_cast<unsigned long>(ends), static_cast<unsigned long>(opens), static_cast<unsigned long>(closes),
           static_cast<unsigned long>(stillsPsys), static_cast<unsigned long>(stillsDefault),
           static_cast<long>(samples - samples0), static_cast<long>(buffers - buffers0), ok ? "ok" : "failed");
    return ok;
}

// `only` names one role: the matrix then runs that role's cells alone.
int RunMatrix(const std::string &only)
{
    // A line per cell as it ends, whatever happens to the next one.
    setvbuf(stdout, nullptr, _IOLBF, 0);
    Role burst = {"record+burst", {1, 2}, 4096, 3072};
    burst.burst = true;
    Role burstAlone = burst;
    burstAlone.name = "record+burst-alone";
    burstAlone.singleStill = true;
    Role partner = {"preview+record-partner", {0, 1}};
    partner.partner = true;
    Role sequence = {"preview+photo-sequence", {0, 2}, 4096, 3072};
    sequence.fixedSequence = true;
    Role h264 = {"preview+h264", {0, 1}};
    h264.recordSubtype = MFVideoFormat_H264;
    const Role roles[] = {{"preview", {0}}, {"record", {1}}, {"preview+record", {0, 1}}, {"preview+still", {0, 2}}};
    const char *cycles[] = {"start-stop",     "start-stop-start", "stop-without-start", "double-stop",
                            "stop-in-flight", "second-session",   "shutdown-running"};
    int failed = 0, cells = 0;
    auto run = [&](const Role &role, const char *cycle) {
        if (!only.empty() && only != role.name)
            return;
        ++cells;
        if (!RunCell(role, cycle))
            ++failed;
    };
    for (const Role &role : roles)
        for (const char *cycle : cycles)
            run(role, cycle);
    // A session at 30 fps, then the same streams with the preview at 60 fps.
    run(roles[0], "reconfigure-60fps");
    run(roles[2], "reconfigure-60fps");
    // A one-frame variable sequence beside a 1920x1080 record stream (with the dual still pipeline, and once with
    // one still pipeline), and a record stream coded to H.264.
    for (const char *cycle : {"start-stop", "second-session"})
    {
        run(burst, cycle);
        run(h264, cycle);
    }
    run(burstAlone, "start-stop");
    // The partner streams: both run, start again, and stop while frames are in flight.
    for (const char *cycle : {"start-stop", "second-session", "stop-in-flight"})
        run(partner, cycle);
    // A fixed-rate photo sequence during the preview, once and in two sessions.
    for (const char *cycle : {"start-stop", "second-session"})
        run(sequence, cycle);
    printf("matrix: %d cells, %d failed\n", cells, failed);
    return failed == 0 ? 0 : 1;
}

// The record stream's size from "WxH" (each 2 to 16384, even); false for anything else.
bool ParseRecordSize(const std::string &text, UINT32 *width, UINT32 *height)
{
    const size_t x = text.find('x');
    if (x == std::string::npos || x == 0 || x + 1 >= text.size())
        return false;
    auto number = [](const std::string &digits, UINT32 *out) {
        if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos)
            return false;
        const unsigned long v = std::stoul(digits);
        if (v < 2 || v > 16384 || (v & 1) != 0)
            return false;
        *out = static_cast<UINT32>(v);
        return true;
    };
    UINT32 w = 0, h = 0;
    if (!number(text.substr(0, x), &w) || !number(text.substr(x + 1), &h))
        return false;
    *width = w;
    *height = h;
    return true;
}

// Every delivered preview frame of a run, in the order they came: their bytes one after the other in previews.nv12,
// written as they come (a long run's frames are not held), and a line each in previews.txt telling the raw frame it
// shows and the digest of what the device made it of ("preview N: raw frame S, made of D, from psys"), so that a
// frame of one run can be set beside the frame of another run that was made of the same.
class PreviewWriter
{
  public:
    PreviewWriter(const std::string &out, bool on) : m_out(out)
    {
        if (on)
            m_frames = std::fopen((out + "/previews.nv12").c_str(), "wb");
        m_ok = !on || m_frames != nullptr;
    }
    ~PreviewWriter()
    {
        if (m_frames != nullptr)
            std::fclose(m_frames);
    }
    void Add(const std::vector<BYTE> &frame, const SimFrameOrigin &origin)
    {
        if (m_frames == nullptr)
            return;
        m_ok = m_ok && std::fwrite(frame.data(), 1, frame.size(), m_frames) == frame.size();
        m_bytes += frame.size();
        m_origins.push_back(origin);
    }
    // Ends the frames' file and writes the list; false when a frame was not written or not of frameSize bytes.
    bool Finish(size_t frameSize)
    {
        if (m_frames == nullptr)
            return m_ok;
        m_ok = std::fclose(m_frames) == 0 && m_ok;
        m_frames = nullptr;
        std::string lines;
        char line[128];
        for (size_t i = 0; i < m_origins.size(); ++i)
        {
            std::snprintf(line, sizeof(line), "preview %zu: raw frame %u, made of %016llx, from %.7s\n", i,
                          m_origins[i].sequence, static_cast<unsigned long long>(m_origins[i].made_of),
                          m_origins[i].origin);
            lines += line;
        }
        const bool sized = m_bytes == m_origins.size() * frameSize;
        m_ok = m_ok && sized && WriteBytes(m_out + "/previews.txt", std::vector<BYTE>(lines.begin(), lines.end()));
        printf("previews: %zu frames to %s/previews.nv12%s\n", m_origins.size(), m_out.c_str(),
               !sized ? ", not all of the preview's size"
               : m_ok ? ""
                      : " (not written)");
        return m_ok;
    }

  private:
    std::string m_out;
    std::FILE *m_frames = nullptr;
    bool m_ok = true;
    size_t m_bytes = 0;
    std::vector<SimFrameOrigin> m_origins;
};

// How the client hands the transform its work queue: when it opens it (as the camera pipeline does), never (it asks
// for the real-time face but never calls SetWorkQueueEx), or once the first stream's frames flow.
enum class WorkQueueForm
{
    AtOpen,
    Never,
    Late,
};
// The frame before which the late form hands its queue over: past the statistics ring's depth, so that a transform
// whose 3A side had no queue until then would already have dropped statistics.
constexpr UINT32 kLateWorkQueueFeed = 12;
// An encoder may let one frame in this many go on a loaded machine, no more.
constexpr UINT32 kMostEncoderDropsIn = 5;
// The preview frames kept before the photo comes, and after it: one of them is made of its raw frame.
constexpr size_t kPreviewsKeptForPhoto = 8;

int RunStreaming(int frames, const std::string &out, bool photo, const std::vector<DWORD> &roles, const GUID &record,
                 bool encoders, UINT32 recordWidth, UINT32 recordHeight, ULONG fragmentWidth,
                 WorkQueueForm workQueue = WorkQueueForm::AtOpen, bool allPreviews = false)
{
    std::error_code ec;
    fs::create_directories(out, ec);
    LONG samples0 = 0, buffers0 = 0;
    OrvexMFGetLiveObjects(&samples0, &buffers0);
    bool ok = false;
    const CodedRecord coded(record, encoders);
    std::vector<BYTE> bitstream;
    UINT32 codedSamples = 0;
    {
        const UINT64 offRoadBefore = zeb6_PSysUseCase::FramesTakenOffRoad();
        StreamHost host;
        // The record stream's encoder may let a frame go on a loaded machine: counted, so that every frame is
        // either delivered or told.
        const PartnerDrops drops(host, coded.Coded() ? 1 : PartnerDrops::kNoEncoderStream);
        std::vector<BYTE> first, last;
        PreviewWriter previews(out, allPreviews);
        std::mutex frameMutex;
        UINT32 seen = 0;
        std::vector<BYTE> jpeg;
        // The preview's frames about the photo, by their raw frame: the photo is measured beside the preview made of
        // the same raw frame. Those before the photo are kept to a bound, and a few after it.
        bool photoCame = false;
        size_t previewsAfterPhoto = 0;
        std::map<UINT32, std::vector<BYTE>> recentPreviews;
        // The length of the record stream's last NV12 frame.
        size_t recordBytes = 0;
        // Per stream: samples made by the PSYS device, and how often each raw frame came out.
        std::map<DWORD, UINT32> fromPsys;
        std::map<DWORD, std::map<UINT32, UINT32>> rawFrames;
        host.onSample = [&](DWORD stream, IMFSample *sample) {
            std::lock_guard<std::mutex> lock(frameMutex);
            if (stream == kStillStream)
            {
                SampleBytes(sample, &jpeg);
                photoCame = true;
                return;
            }
            SimFrameOrigin origin{};
            const bool hasOrigin = SampleOrigin(sample, &origin);
            if (hasOrigin && std::strcmp(origin.origin, "psys") == 0)
            {
                ++fromPsys[stream];
                ++rawFrames[stream][origin.sequence];
            }
            if (photo && stream == 0 && hasOrigin && previewsAfterPhoto < kPreviewsKeptForPhoto)
            {
                SampleBytes(sample, &recentPreviews[origin.sequence]);
                if (photoCame)
                    ++previewsAfterPhoto;
                else if (recentPreviews.size() > kPreviewsKeptForPhoto)
                    recentPreviews.erase(recentPreviews.begin());
            }
            DWORD length = 0;
            if (stream == 1 && !coded.Coded())
                recordBytes = SUCCEEDED(sample->GetTotalLength(&length)) ? length : 0;
            if (stream == 1 && coded.Coded())
            {
                // The coded samples follow one another as an Annex-B stream.
                std::vector<BYTE> bytes;
                if (SampleBytes(sample, &bytes))
                    bitstream.insert(bitstream.end(), bytes.begin(), bytes.end());
                ++codedSamples;
            }
            if (stream != 0)
                return;
            if (seen == 0)
                SampleBytes(sample, &first);
            if (static_cast<int>(seen) == frames / 2)
                PrintMetadata(sample);
            SampleBytes(sample, &last);
            ++seen;
            previews.Add(last, origin);
        };
        Role role = {"streams", roles, 4096, 3072};
        role.recordSubtype = record;
        role.recordWidth = recordWidth;
        role.recordHeight = recordHeight;
        if (photo)
            role.streams.push_back(kStillStream);
        const Role preview = {"preview", {0}};
        std::vector<ComPtr<IMFMediaType>> types;
        host.workQueueAtOpen = workQueue == WorkQueueForm::AtOpen;
        host.workQueueAtFeed = workQueue == WorkQueueForm::Late ? kLateWorkQueueFeed : 0;
        ok = coded.Ok() && host.Open();
        if (ok)
            printf("initialise: ok, %s\n", workQueue == WorkQueueForm::AtOpen  ? "work queue set"
                                           : workQueue == WorkQueueForm::Never ? "no work queue"
                                                                               : "work queue set once the frames flow");
        // A device of narrower line buffers: the host cuts the video road's second group's frames into fragments.
        if (ok && fragmentWidth != 0)
        {
            ok = SUCCEEDED(host.DriverSet(ORVEX_SIMCAMERA_PROPSET, ORVEX_SIMCAMERA_PSYS_FRAGMENT_WIDTH, &fragmentWidth,
                                          sizeof(fragmentWidth)));
            printf("psys fragments: group 189 takes fragments of up to %lu columns%s\n",
                   static_cast<unsigned long>(fragmentWidth), ok ? "" : " (refused)");
        }
        const auto started = std::chrono::steady_clock::now();
        int photoFeeds = 0;
        ok = ok && coded.EnableOffered(host) && Session(host, role, frames, types, true, &photoFeeds);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        // The first session's pace beside the camera's 30 frames a second: above 1 it keeps up with real time.
        if (ok && seconds > 0)
            printf("first session pace: %d frames in %.2f s, %.1f frames/s, %.2fx real time\n", frames, seconds,
                   frames / seconds, frames / (30.0 * seconds));
        if (workQueue == WorkQueueForm::Late)
        {
            const HRESULT late = host.LateWorkQueueResult();
            printf("work queue: set before frame %u, 0x%08x\n", kLateWorkQueueFeed, static_cast<unsigned>(late));
            ok = ok && late == S_OK;
        }
        // What the driver heard of the first session before anything else runs: a refused start begins nothing.
        printf("first session: %s, psys begin %lu, end %lu\n", ok ? "ok" : "refused",
               static_cast<unsigned long>(host.Knob(ORVEX_SIMCAMERA_PSYS_BEGIN)),
               static_cast<unsigned long>(host.Knob(ORVEX_SIMCAMERA_PSYS_END)));
        if (coded.Coded())
        {
            std::lock_guard<std::mutex> lock(frameMutex);
            const std::string path = out + "/record." + coded.Name();
            const bool written = WriteBytes(path, bitstream);
            printf("record: %ux%u %s, %u coded samples, %zu bytes to %s%s\n", recordWidth, recordHeight, coded.Name(),
                   codedSamples, bitstream.size(), path.c_str(), written ? "" : " (not written)");
            ok = ok && written && !bitstream.empty();
        }
        if (!coded.Coded() && std::find(roles.begin(), roles.end(), 1u) != roles.end())
        {
            std::lock_guard<std::mutex> lock(frameMutex);
            const size_t expected = size_t(recordWidth) * recordHeight * 3 / 2;
            printf("record: %ux%u nv12, last frame %zu bytes (%s)\n", recordWidth, recordHeight, recordBytes,
                   recordBytes == expected ? "the size's" : "not the size's");
            ok = ok && recordBytes == expected;
        }
        if (photo)
        {
            std::lock_guard<std::mutex> lock(frameMutex);
            const std::string path = out + "/photo.jpg";
            const bool written = WriteBytes(path, jpeg);
            uint32_t width = 0, height = 0;
            const bool sized = JpegFrameSize(jpeg, &width, &height);
            // The photo as its reader decodes it: how sharp the chart's patch edges are, and its greys.
            std::vector<uint8_t> decoded;
            uint32_t decodedWidth = 0, decodedHeight = 0;
            sim::EdgeRise rise;
            sim::Nv12View view;
            if (sized && JpegNv12(jpeg, &decoded, &decodedWidth, &decodedHeight))
            {
                view = sim::PackedNv12(decoded, decodedWidth, decodedHeight);
                view.coding = sim::IspCoding::Still601Full;
                // A 4:3 photo is the whole array: the chart's scene lies in its centred 16:9 band (whole chroma
                // rows).
                if (uint64_t{decodedWidth} * 3 == uint64_t{decodedHeight} * 4)
                {
                    const uint32_t band = decodedWidth * 9 / 16 & ~1u, top = (decodedHeight - band) / 2 & ~1u;
                    view.y += size_t{top} * view.y_stride;
                    view.uv += size_t{top / 2} * view.uv_stride;
                    view.height = band;
                }
            }
            char sharpness[96] = "";
            if (view.y != nullptr && sim::ChartEdgeRise(view, sim::SceneKind::Chart, &rise))
                std::snprintf(sharpness, sizeof(sharpness),
                              ", edge rise 10-90 %% %.2f px across rows, %.2f px across columns", rise.rows,
                              rise.columns);
            if (sized)
                printf("photo: %ux%u JPEG, %zu bytes to %s%s%s\n", width, height, jpeg.size(), path.c_str(),
                       written ? "" : " (not written)", sharpness);
            else
                printf("photo: %zu bytes to %s%s, no JPEG frame header in them\n", jpeg.size(), path.c_str(),
                       written ? "" : " (not written)");
            // Its greys measured as the preview's are, beside those of the preview made of the same raw frame.
            sim::ChartGreys greys;
            if (view.y != nullptr && sim::ChartGreyLevels(view, sim::SceneKind::Chart, &greys))
                printf("photo %s\n", sim::GreysLine(greys).c_str());
            const ULONG photoRaw = host.Knob(ORVEX_SIMCAMERA_STILL_RAW_FRAME);
            const auto beside = recentPreviews.find(photoRaw);
            sim::ChartGreys previewGreys;
            const sim::Nv12View previewView =
                beside != recentPreviews.end() ? sim::PackedNv12(beside->second, 1280, 720) : sim::Nv12View{};
            if (photoCame && beside != recentPreviews.end() &&
                sim::ChartGreyLevels(previewView, sim::SceneKind::Chart, &previewGreys))
            {
                printf("photo's raw frame %lu in the preview: %s\n", static_cast<unsigned long>(photoRaw),
                       sim::GreysLine(previewGreys).c_str());
                // The photo's shading against the preview's of the same raw frame.
                sim::RowRatios ratios;
                if (view.y != nullptr && sim::BackgroundRowRatios(view, previewView, &ratios))
                    printf("photo / preview %s\n", sim::RowRatiosLine(ratios).c_str());
            }
            else if (photoCame)
                printf("photo's raw frame %lu in the preview: not kept\n", static_cast<unsigned long>(photoRaw));
            ok = ok && written && sized;
        }
        UINT32 psysSamples = 0, doneOnce = 0;
        for (DWORD stream : roles)
        {
            const StreamStats stats = host.Stats(stream);
            // Dropped: frames the transform let go and told; every other frame fed must come out.
            const UINT32 dropped = stats.dropped;
            const UINT32 missing = stats.fed - std::min(stats.fed, stats.delivered + stats.dropped);
            std::lock_guard<std::mutex> lock(frameMutex);
            printf("stream %lu: frames delivered %u, from psys %u, dropped %u, per-frame time mean %.2f ms, max %.2f "
                   "ms%s\n",
                   static_cast<unsigned long>(stream), stats.delivered, fromPsys[stream], dropped,
                   stats.delivered != 0 ? stats.totalMs / stats.delivered : 0.0, stats.maxMs,
                   missing != 0 ? (", " + std::to_string(missing) + " never came").c_str() : "");
            // The frames fed with the still stream after the trigger come with frames of their own on the other
            // streams. Only an encoder lets frames go, a few at the most, when a loaded machine encodes slower than
            // the frames come.
            ok = ok && static_cast<int>(stats.fed) == frames + photoFeeds &&
                 stats.delivered + stats.dropped == stats.fed && dropped <= stats.fed / kMostEncoderDropsIn;
            psysSamples += fromPsys[stream];
            for (const auto &[sequence, count] : rawFrames[stream])
                doneOnce += count == 1 ? 1 : 0;
        }
        printf("samples: %u from psys, %u of them with their raw frame done once\n", psysSamples, doneOnce);
        // Every picture the driver handed out, the still frames under the photo's JPEG among them: made by the
        // PSYS device, or the driver's default rendering.
        printf("driver pictures: %lu from psys, %lu default\n",
               static_cast<unsigned long>(host.Knob(ORVEX_SIMCAMERA_DELIVERED_PSYS)),
               static_cast<unsigned long>(host.Knob(ORVEX_SIMCAMERA_DELIVERED_DEFAULT)));
        // The still frames alone: made by the still road on the device, or the driver's default rendering.
        if (photo)
            printf("driver stills: %lu from psys, %lu default\n",
                   static_cast<unsigned long>(host.Knob(ORVEX_SIMCAMERA_STILLS_PSYS)),
                   static_cast<unsigned long>(host.Knob(ORVEX_SIMCAMERA_STILLS_DEFAULT)));
        const size_t frameSize = 1280 * 720 * 3 / 2;
        const bool previewRole = std::find(roles.begin(), roles.end(), 0u) != roles.end();
        if (ok && !previewRole)
        {
            // Without a preview stream there is no picture to write.
        }
        else if (ok && first.size() >= frameSize && last.size() >= frameSize)
        {
            ok = WriteBytes(out + "/preview_first.nv12", first) && WriteBytes(out + "/preview_last.nv12", last) &&
                 WritePngRgb(out + "/preview.png", 1280, 720, Nv12ToRgb(last.data(), 1280, 720, 1280));
            printf("wrote %s/preview_first.nv12, %s/preview_last.nv12, %s/preview.png\n", out.c_str(), out.c_str(),
                   out.c_str());
            std::lock_guard<std::mutex> lock(frameMutex);
            ok = ok && previews.Finish(frameSize);
        }
        else
            ok = false;
        // A second, short session on the same transform.
        host.ResetStats();
        const bool second = ok && Session(host, preview, 10, types, true);
        const StreamStats again = host.Stats(0);
        printf("second session: frames delivered %u of %u\n", again.delivered, again.fed);
        ok = second && again.delivered == 10;
        const HRESULT hr = host.Shutdown();
        printf("shutdown: 0x%08x\n", static_cast<unsigned>(hr));
        const ULONG begins = host.Knob(ORVEX_SIMCAMERA_PSYS_BEGIN), ends = host.Knob(ORVEX_SIMCAMERA_PSYS_END);
        const ULONG opens = host.Knob(ORVEX_SIMCAMERA_PSYS_BRACKET_OPEN);
        const ULONG closes = host.Knob(ORVEX_SIMCAMERA_PSYS_BRACKET_CLOSE);
        printf("psys requests: begin %lu, end %lu, reconfiguration %lu/%lu, streaming value %lu\n",
               static_cast<unsigned long>(begins), static_cast<unsigned long>(ends), static_cast<unsigned long>(opens),
               static_cast<unsigned long>(closes),
               static_cast<unsigned long>(host.Knob(ORVEX_SIMCAMERA_PSYS_STREAMING)));
        printf("psys commands: 187 %lu, 189 %lu, 198 %lu, 196 %lu\n",
               static_cast<unsigned long>(host.Knob(ORVEX_SIMCAMERA_PSYS_COMMANDS_187)),
               static_cast<unsigned long>(host.Knob(ORVEX_SIMCAMERA_PSYS_COMMANDS_189)),
               static_cast<unsigned long>(host.Knob(ORVEX_SIMCAMERA_PSYS_COMMANDS_198)),
               static_cast<unsigned long>(host.Knob(ORVEX_SIMCAMERA_PSYS_COMMANDS_196)));
        printf("psys scaler: %lu outputs as their program said, %lu programs refused, the last in %lu fragments\n",
               static_cast<unsigned long>(host.Knob(ORVEX_SIMCAMERA_PSYS_SCALER_PROGRAMS)),
               static_cast<unsigned long>(host.Knob(ORVEX_SIMCAMERA_PSYS_SCALER_REFUSED)),
               static_cast<unsigned long>(host.Knob(ORVEX_SIMCAMERA_PSYS_SCALER_FRAGMENTS)));
        // 189's temporal noise reduction: the frames it read back the reference frame and similarity map it wrote
        // the frame before, and their sizes.
        printf("psys tnr: 189 ran %lu of %lu frames on its reference and similarity pairs, reference %lu bytes, "
               "similarity map %lu bytes\n",
               static_cast<unsigned long>(host.Knob(ORVEX_SIMCAMERA_PSYS_TNR_COMMANDS)),
               static_cast<unsigned long>(host.Knob(ORVEX_SIMCAMERA_PSYS_COMMANDS_189)),
               static_cast<unsigned long>(host.Knob(ORVEX_SIMCAMERA_PSYS_TNR_REFERENCE)),
               static_cast<unsigned long>(host.Knob(ORVEX_SIMCAMERA_PSYS_TNR_SIMILARITY)));
        // Raw frames a use case took but answered itself, without a HAL pipeline run (a pipeline that refused
        // them, or the raw use case's own hand-over): none on a session whose frames all ran on the device.
        printf("usecase: stand-in frames taken %llu\n",
               static_cast<unsigned long long>(zeb6_PSysUseCase::FramesTakenOffRoad() - offRoadBefore));
        const ULONG returned = host.Knob(ORVEX_SIMCAMERA_RAW_RETURNED);
        const ULONG outstanding = host.Knob(ORVEX_SIMCAMERA_RAW_OUTSTANDING);
        printf("raw buffers: fed %u, returned %lu, outstanding %lu\n", host.RawFed(),
               static_cast<unsigned long>(returned), static_cast<unsigned long>(outstanding));
        ok = ok && SUCCEEDED(hr) && begins == ends && opens == closes && outstanding == 0 && returned == host.RawFed();
        host.Close();
    }
    LONG samples = 0, buffers = 0;
    OrvexMFGetLiveObjects(&samples, &buffers);
    printf("live samples %ld, buffers %ld\n", static_cast<long>(samples - samples0),
           static_cast<long>(buffers - buffers0));
    ok = ok && samples == samples0 && buffers == buffers0;
    printf("stream: %s\n", ok ? "ok" : "failed");
    return ok ? 0 : 1;
}
// `--zoom`, `--flip`, `--roles`: the GPU path. A .reg under the system root turns the engine and its features on; the
// streams run together (the transform picks producer and consumer); the engine then applies the zoom and flip to
// each stream's last frame, which is written as a PNG.
struct GpuOptions
{
    float zoom = 1.0f;
    UINT32 flip = 3;
    std::vector<DWORD> streams;
};

bool WriteGpuSettings()
{
    const fs::path file = fs::path(OrvexSysRoot()) / "registry" / "gpupath.reg";
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    const std::string text = "Windows Registry Editor Version 5.00\r\n\r\n"
                             "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Class\\"
                             "{ca3e7ab9-b4c3-4ae6-8251-579ef933890f}\\0000]\r\n"
                             "\"EnableGfxVpp\"=dword:00000001\r\n"
                             "\"EnableExtZoom\"=dword:00000001\r\n"
                             "\"EnableExtFlip\"=dword:00000001\r\n";
    FILE *out = fopen(file.c_str(), "wb");
    const bool written = out != nullptr && fwrite(text.data(), 1, text.size(), out) == text.size();
    if (out != nullptr)
        fclose(out);
    std::string message;
    if (!written || OrvexRegLoadFile(file.c_str(), &message) != ERROR_SUCCESS)
    {
        fprintf(stderr, "orvexcam: cannot apply %s %s\n", file.c_str(), message.c_str());
        return false;
    }
    printf("settings: %s (EnableGfxVpp 1, EnableExtZoom 1, EnableExtFlip 1)\n", file.c_str());
    return true;
}

ComPtr<IMFMediaBuffer> Nv12Buffer(const std::vector<BYTE> &bytes)
{
    ComPtr<IMFMediaBuffer> buffer;
    if (FAILED(MFCreateMemoryBuffer(static_cast<DWORD>(bytes.size()), buffer.GetAddressOf())))
        return nullptr;
    BYTE *data = nullptr;
    buffer->Lock(&data, nullptr, nullptr);
    std::memcpy(data, bytes.data(), bytes.size());
    buffer->Unlock();
    buffer->SetCurrentLength(static_cast<DWORD>(bytes.size()));
    return buffer;
}

int RunGpuStreaming(int frames, const std::string &out, const GpuOptions &options)
{
    std::error_code ec;
    fs::create_directories(out, ec);
    if (!WriteGpuSettings())
        return 1;
    bool ok = false;
    std::map<DWORD, std::vector<BYTE>> last;
    std::mutex frameMutex;
    Role role{"gpu", options.streams};
    {
        StreamHost host;
        // A stream that takes its partner's scaled copy drops a frame whose copy does not come in time, and the
        // transform says so: every frame fed comes out or is such a drop, fewer than half of them drops.
        const PartnerDrops drops(host);
        host.onSample = [&](DWORD stream, IMFSample *sample) {
            std::lock_guard<std::mutex> lock(frameMutex);
            SampleBytes(sample, &last[stream]);
        };
        std::vector<ComPtr<IMFMediaType>> types;
        ok = host.Open() && Session(host, role, frames, types, true);
        for (DWORD stream : options.streams)
        {
            const StreamStats stats = host.Stats(stream);
            printf("stream %lu: frames delivered %u of %u, dropped %u\n", static_cast<unsigned long>(stream),
                   stats.delivered, stats.fed, stats.dropped);
            ok = ok && static_cast<int>(stats.fed) == frames && stats.delivered + stats.dropped == stats.fed &&
                 stats.dropped * 2 < stats.fed;
        }
        ok = SUCCEEDED(host.Shutdown()) && ok;
        host.Close();
    }
    // The engine keeps the given fraction of the frame: zoom 2 keeps the centre half.
    CGfxPelox engine(nullptr, nullptr, nullptr);
    ok = ok && SUCCEEDED(engine.Configure(1920, 1080));
    if (options.zoom > 1.0f)
        engine.SetZoomFactor(1.0f / options.zoom);
    if (options.flip != 3)
        engine.SetFlip(options.flip);
    for (DWORD stream : options.streams)
    {
        const UINT32 width = stream == 0 ? 1280 : 1920, height = stream == 0 ? 720 : 1080;
        const std::vector<BYTE> &frame = last[stream];
        if (!ok || frame.size() < width * height * 3 / 2)
        {
            ok = false;
            break;
        }
        ComPtr<IMFMediaBuffer> in = Nv12Buffer(frame), processed = Nv12Buffer(frame);
        // Zoom 1 without a flip leaves the engine nothing to do (it refuses such a frame): the frame is as delivered.
        const bool engineWork = options.zoom > 1.0f || options.flip != 3;
        const HRESULT hr =
            engineWork ? engine.ProcessFrame(in.Get(), processed.Get(), nullptr, width, height, FALSE) : S_OK;
        std::vector<BYTE> bytes(frame.size());
        BYTE *data = nullptr;
        processed->Lock(&data, nullptr, nullptr);
        std::memcpy(bytes.data(), data, bytes.size());
        processed->Unlock();
        const RECT rect = engine.GetSourceRect();
        const std::string name = out + (stream == 0 ? "/preview_gpu.png" : "/record_gpu.png");
        const bool written =
            SUCCEEDED(hr) && WritePngRgb(name, width, height, Nv12ToRgb(bytes.data(), width, height, width));
        ok = written;
        printf("stream %lu: engine 0x%08x, source rectangle %ld,%ld-%ld,%ld, flip value %u, %s %s\n",
               static_cast<unsigned long>(stream), static_cast<unsigned>(hr), static_cast<long>(rect.left),
               static_cast<long>(rect.top), static_cast<long>(rect.right), static_cast<long>(rect.bottom),
               engine.GetFlipValue(), written ? "wrote" : "did not write", name.c_str());
    }
    printf("stream: %s\n", ok ? "ok" : "failed");
    return ok ? 0 : 1;
}
// The scene the sensor looks at and the exposure step of a scene run (the choice's step multiplies the exposure
// here; the 3A run brightens the scene with it instead).
struct SceneOptions
{
    bool used = false;
    sim::SceneChoice choice;
};

int RunSceneStreaming(int frames, const SceneOptions &options)
{
    const double stepFactor = options.choice.step_factor;
    const int stepFrame = static_cast<int>(options.choice.step_frame);
    bool ok = false;
    std::vector<double> means;
    ULONG psys = 0, byDefault = 0;
    // The delivered preview (the preview role's 1280 x 720) against the scene's reference, as a user would judge
    // it: the plain road's picture.
    constexpr UINT32 kPreviewWidth = 1280, kPreviewHeight = 720;
    StreamMeasure measured(options.choice.scene);
    std::mutex measureLock;
    UINT32 measuredFrames = 0;
    std::vector<std::pair<double, double>> gains;
    {
        StreamHost host;
        const Role preview = {"preview", {0}};
        std::vector<ComPtr<IMFMediaType>> types;
        host.onSample = [&](DWORD stream, IMFSample *sample) {
            std::vector<BYTE> picture;
            if (stream != 0 || !SampleBytes(sample, &picture))
                return;
            double r = 0, b = 0;
            SampleGains(sample, &r, &b);
            std::lock_guard<std::mutex> lock(measureLock);
            measured.Frame(++measuredFrames, picture, kPreviewWidth, kPreviewHeight, r, b);
            gains.push_back({r, b});
        };
        ok = host.Open();
        sim::SceneChoice lit = options.choice;
        lit.step_factor = 1.0, lit.step_frame = 0; // the step here is the exposure's
        ok = ok && SUCCEEDED(ApplySceneChoice(host.Driver(), lit));
        ok = ok && StartRole(host, preview, types) && SUCCEEDED(host.Message(MFT_MESSAGE_NOTIFY_BEGIN_STREAMING));
        const ULONG coarse = host.Knob(ORVEX_SIMCAMERA_COARSE);
        for (int frame = 1; ok && frame <= frames; ++frame)
        {
            // Written before the frame is taken: the sensor exposes with it two frames later.
            if (frame == stepFrame)
            {
                const ULONG stepped = static_cast<ULONG>(std::clamp(std::lround(coarse * stepFactor), 1L, 65535L));
                ok = SUCCEEDED(
                    host.DriverSet(ORVEX_SIMCAMERA_PROPSET, ORVEX_SIMCAMERA_COARSE, &stepped, sizeof(stepped)));
            }
            ok = ok && host.Feed(FrameStreams(preview), true);
        }
        host.Drain(3000);
        ok = ok && StopRole(host, preview, types) && SUCCEEDED(host.Message(MFT_MESSAGE_NOTIFY_END_STREAMING));
        for (int frame = 1; ok && frame <= frames; ++frame)
        {
            Sim3AFrameInfo info{};
            ok = host.FrameInfo(static_cast<ULONG>(frame), &info);
            means.push_back(info.mean);
            if (ok)
                printf("frame %d raw mean %.2f exposure %.0f us\n", frame, info.mean, info.exposureUs);
        }
        psys = host.Knob(ORVEX_SIMCAMERA_DELIVERED_PSYS);
        byDefault = host.Knob(ORVEX_SIMCAMERA_DELIVERED_DEFAULT);
        ok = SUCCEEDED(host.Shutdown()) && ok;
        host.Close();
    }
    if (!ok || means.empty())
    {
        printf("stream: failed\n");
        return 1;
    }
    // Before the step: frames 2 to N - 1; after it, from N + 2 on (the sensor's delay) to the last but one.
    auto average = [&](int first, int last) {
        double sum = 0;
        int count = 0;
        for (int f = std::max(first, 1); f <= std::min(last, frames); ++f, ++count)
            sum += means[f - 1];
        return count != 0 ? sum / count : 0.0;
    };
    const int step = stepFrame != 0 ? stepFrame : frames;
    const double before = average(2, step - 1), after = average(step + 2, frames - 1);
    int changed = 0;
    for (int f = 2; f <= frames && changed == 0; ++f)
        if (std::abs(means[f - 1] / means[0] - 1) > 0.5 * std::abs(stepFactor - 1) && stepFactor != 1.0)
            changed = f;
    printf("sim: raw mean ratio %.3f, first changed frame %d, delivered psys %lu default %lu\n",
           before > 0 ? after / before : 0.0, changed, static_cast<unsigned long>(psys),
           static_cast<unsigned long>(byDefault));
    std::lock_guard<std::mutex> lock(measureLock);
    for (const std::string &line : measured.Lines())
        printf("measure: %s\n", line.c_str());
    // Frames 30 on, the frames the chart line measures.
    printf("measure: %s\n", GainsSettle(gains, 30).Line().c_str());
    return 0;
}
} // namespace

int RunFaultStreaming(int frames, const std::string &fault, const std::string &matrixPhase, uint32_t psysTimeoutMs,
                      const AllocationSample &sample);
int RunFaceStreaming(int frames, UINT32 faces, const std::string &out, bool gpu, const std::string &illuminant);
int RunScene3AStreaming(int frames, const sim::SceneChoice &choice, int evSixths, int evFrame, bool measure,
                        double focusDistanceMm, bool rgbir);
int RunMultiFramePhoto(const std::string &kind, const std::string &out);
int RunPhotoSequence(const std::string &sequence, int frames, const std::string &out, bool preview);
bool ParseStreamControls(const std::vector<std::string> &controls, double *zoom, int *flip, bool *partner);
int RunControlStreaming(int frames, double zoom, int flip, bool partner);
int RunEffectsStreaming(int frames, UINT32 faces, const std::string &effects, const std::string &out);
int RunFlashPhoto(const std::string &out, double brightness);
int RunStillTnrPhoto(const std::string &out, double brightness);

// The distances a focus run places its scene at: the lens's near end focuses about 28 mm, and from 10 m on every
// scene is at infinity.
constexpr double kFocusDistanceLeast = 30, kFocusDistanceMost = 10000;

int RunStreamCommand(int argc, char **argv)
{
    int frames = 90;
    std::string out = "build/out";
    bool outGiven = false;
    UINT32 faces = 0;
    bool gpuFrames = false;
    bool matrix = false;
    std::string matrixRole;
    bool gpu = false;
    GpuOptions gpuOptions;
    bool photo = false;
    std::string photoKind;
    std::string photoSequence;
    // A photo sequence runs beside the preview unless `preview=off` takes the still stream alone.
    bool sequencePreview = true;
    GUID record = MFVideoFormat_NV12;
    UINT32 recordWidth = 1920, recordHeight = 1080;
    ULONG fragmentWidth = 0;
    bool allPreviews = false;
    bool encoders = true;
    SceneOptions scene;
    std::string fault, faultPhase;
    bool faultMatrix = false;
    bool loop3a = false, measure = false, autoFocus = false, rgbir = false;
    // The scene's distance before the lens in a focus run, in millimetres.
    double focusDistanceMm = 500;
    // With `shading=off` the 3A run streams with the video road's lens-shading kernel switched off.
    bool shadingOff = false;
    int evSixths = 0, evFrame = 0;
    uint32_t psysTimeoutMs = 0;
    std::vector<std::string> controls;
    WorkQueueForm workQueue = WorkQueueForm::AtOpen;
    AllocationSample allocSample;
    bool seedGiven = false;
    std::vector<orvexcam::Argument> arguments;
    if (!orvexcam::ReadArguments("stream", argc, argv, &arguments))
        return 2;
    for (const orvexcam::Argument &argument : arguments)
    {
        // A word (`--photo flash`) is read as a key without a value.
        const std::string arg = argument.key.empty() ? argument.value : argument.key;
        const std::string value = argument.key.empty() ? std::string() : argument.value;
        if (arg == "matrix")
        {
            matrix = true;
            matrixRole = value;
            continue;
        }
        if (arg == "3a")
        {
            loop3a = true;
            continue;
        }
        if (arg == "rgbir")
        {
            // The RGB-IR camera's run is a 3A run with the infrared pin beside the preview.
            rgbir = loop3a = true;
            continue;
        }
        if (arg == "no-work-queue" || arg == "late-work-queue")
        {
            workQueue = arg == "no-work-queue" ? WorkQueueForm::Never : WorkQueueForm::Late;
            continue;
        }
        if (arg == "measure")
        {
            measure = true;
            continue;
        }
        if (arg == "af")
        {
            autoFocus = true;
            continue;
        }
        if (arg == "ev")
        {
            // S sixths, or S@N: set before sensor frame N of the stream.
            char *end = nullptr;
            const long sixths = std::strtol(value.c_str(), &end, 10);
            const bool number = end != value.c_str();
            long at = 0;
            if (!value.empty() && *end == '@')
            {
                const char *frame = end + 1;
                at = std::strtol(frame, &end, 10);
                if (end == frame || at < 1 || at > 10000)
                    at = -1;
            }
            if (!number || *end != '\0' || sixths < -12 || sixths > 12 || at < 0)
            {
                fprintf(stderr, "orvexcam: ev is -12 to 12 sixths, optionally @FRAME (1 to 10000)\n");
                return 2;
            }
            evSixths = static_cast<int>(sixths);
            evFrame = static_cast<int>(at);
            continue;
        }
        if (arg == "photo")
        {
            photo = true;
            photoKind = value;
            continue;
        }
        // `--photo flash` as well as `--photo=flash`.
        if (arg == "flash" && photo && value.empty())
        {
            photoKind = arg;
            continue;
        }
        if (arg == "sequence" && !value.empty())
        {
            photoSequence = value;
            continue;
        }
        if (arg == "preview" && (value == "on" || value == "off"))
        {
            sequencePreview = value == "on";
            continue;
        }
        if (arg == "fault" || arg == "phase")
        {
            (arg == "fault" ? fault : faultPhase) = value;
            continue;
        }
        if (arg == "fault-matrix" || arg == "alloc-loop")
        {
            faultMatrix = arg == "fault-matrix";
            // The loop's detail limits the failing allocations as the alloc fault's detail does ("!name" too).
            fault = faultMatrix ? fault : value.empty() ? "alloc-loop" : "alloc-loop=" + value;
            continue;
        }
        if (arg == "shading")
        {
            if (value != "on" && value != "off")
            {
                fprintf(stderr, "orvexcam: shading is on or off\n");
                return 2;
            }
            shadingOff = value == "off";
            continue;
        }
        std::string why;
        if (sim::TakeSceneChoice(arg, value, &scene.choice, &why))
            scene.used = true;
        else if (!why.empty())
        {
            fprintf(stderr, "orvexcam: %s\n", why.c_str());
            return 2;
        }
        else if (arg == "frames")
            frames = std::atoi(value.c_str());
        else if (arg == "distance")
        {
            char *end = nullptr;
            const double mm = std::strtod(value.c_str(), &end);
            if (value.empty() || *end != '\0' || !(mm >= kFocusDistanceLeast) || !(mm <= kFocusDistanceMost))
            {
                fprintf(stderr, "orvexcam: distance is %.0f to %.0f mm\n", kFocusDistanceLeast, kFocusDistanceMost);
                return 2;
            }
            focusDistanceMm = mm;
        }
        else if (arg == "control")
            controls.push_back(value);
        else if (arg == "sample" || arg == "seed")
        {
            char *end = nullptr;
            const unsigned long long number = std::strtoull(value.c_str(), &end, 10);
            if (value.empty() || *end != '\0' || (arg == "sample" && (number < 2 || number > 100000)))
            {
                fprintf(stderr, "orvexcam: sample is 2 to 100000 allocations, seed a number\n");
                return 2;
            }
            if (arg == "sample")
                allocSample.count = static_cast<ULONG>(number);
            else
            {
                allocSample.seed = number;
                seedGiven = true;
            }
        }
        else if (arg == "psys-timeout")
        {
            char *end = nullptr;
            const unsigned long ms = std::strtoul(value.c_str(), &end, 10);
            if (value.empty() || *end != '\0' || ms < 1 || ms > 0x7FFFFFFFul)
            {
                fprintf(stderr, "orvexcam: psys-timeout is 1 to 2147483647 ms\n");
                return 2;
            }
            psysTimeoutMs = static_cast<uint32_t>(ms);
        }
        else if (arg == "faces")
        {
            char *end = nullptr;
            const long count = std::strtol(value.c_str(), &end, 10);
            if (value.empty() || *end != '\0' || count < 1 || count > static_cast<long>(sim::kMaxSceneFaces))
            {
                fprintf(stderr, "orvexcam: faces are 1 to %u\n", sim::kMaxSceneFaces);
                return 2;
            }
            faces = static_cast<UINT32>(count);
        }
        else if (arg == "gpu")
        {
            if (value != "0" && value != "1")
            {
                fprintf(stderr, "orvexcam: gpu is 0 or 1\n");
                return 2;
            }
            gpuFrames = value == "1";
        }
        else if (arg == "out")
            out = value, outGiven = true;
        else if (arg == "encoders")
            encoders = value != "0";
        else if (arg == "record-size")
        {
            if (!ParseRecordSize(value, &recordWidth, &recordHeight))
            {
                fprintf(stderr, "orvexcam: record-size is WIDTHxHEIGHT, each even, 2 to 16384\n");
                return 2;
            }
        }
        else if (arg == "previews")
        {
            if (value != "last" && value != "all")
            {
                fprintf(stderr, "orvexcam: previews is last or all\n");
                return 2;
            }
            allPreviews = value == "all";
        }
        else if (arg == "fragment-width")
        {
            char *end = nullptr;
            const unsigned long width = std::strtoul(value.c_str(), &end, 10);
            if (value.empty() || *end != '\0' || width < 64 || width > 4096)
            {
                fprintf(stderr, "orvexcam: fragment-width is 64 to 4096\n");
                return 2;
            }
            fragmentWidth = static_cast<ULONG>(width);
        }
        else if (arg == "record")
        {
            if (value != "nv12" && value != "h264" && value != "hevc")
            {
                fprintf(stderr, "orvexcam: record is nv12, h264 or hevc\n");
                return 2;
            }
            record = value == "h264" ? MFVideoFormat_H264 : value == "hevc" ? MFVideoFormat_HEVC : MFVideoFormat_NV12;
        }
        else if (arg == "zoom" || arg == "flip" || arg == "roles")
        {
            gpu = gpu || arg != "roles";
            if (arg == "zoom")
                gpuOptions.zoom = static_cast<float>(std::atof(value.c_str()));
            else if (arg == "flip")
                gpuOptions.flip = static_cast<UINT32>(std::atoi(value.c_str()));
            else
            {
                gpuOptions.streams.clear();
                for (size_t at = 0; at <= value.size();)
                {
                    const size_t comma = std::min(value.find(',', at), value.size());
                    const std::string name = value.substr(at, comma - at);
                    if (name == "preview")
                        gpuOptions.streams.push_back(0);
                    else if (name == "record")
                        gpuOptions.streams.push_back(1);
                    else
                    {
                        fprintf(stderr, "orvexcam: roles are preview and record\n");
                        return 2;
                    }
                    at = comma + 1;
                }
            }
        }
        else
        {
            // A form of the table this command does not take, or one taken only with another (flash after --photo,
            // sequence= with a value).
            fprintf(stderr, "orvexcam stream: bad argument '%s%s%s'\n", arg.c_str(), argument.hasValue ? "=" : "",
                    value.c_str());
            return 2;
        }
    }
    if (frames <= 0 || frames > 10000)
    {
        fprintf(stderr, "orvexcam: frames must be 1 to 10000\n");
        return 2;
    }
    if ((allocSample.count != 0 || seedGiven) && fault.rfind("alloc-loop", 0) != 0)
    {
        fprintf(stderr, "orvexcam: sample= and seed= go with --alloc-loop\n");
        return 2;
    }
    const bool plain = controls.empty() && fault.empty() && !faultMatrix && faces == 0 && !loop3a && !scene.used &&
                       !gpu && !matrix && photoSequence.empty() && photoKind.empty();
    if (allPreviews && !plain)
    {
        fprintf(stderr, "orvexcam: previews=all goes with the plain stream and --photo\n");
        return 2;
    }
    if (workQueue != WorkQueueForm::AtOpen && !plain)
    {
        fprintf(stderr, "orvexcam: --no-work-queue and --late-work-queue go with the plain stream and --photo\n");
        return 2;
    }
    // With a folder given, every run keeps the last preview frame it delivered; it goes there as preview.png (the
    // plain run writes its own, the first session's).
    bool ownPreview = false;
    {
        DeliveredPreview &last = LastDeliveredPreview();
        std::lock_guard<std::mutex> lock(last.lock);
        last.keep = outGiven;
        last.nv12.clear();
    }
    const auto run = [&]() -> int {
        // The effects controls run on the faces scene, alone.
        const auto effects = std::find_if(controls.begin(), controls.end(),
                                          [](const std::string &c) { return c.rfind("effects=", 0) == 0; });
        if (effects != controls.end())
        {
            if (controls.size() != 1)
            {
                fprintf(stderr, "orvexcam: --control effects= goes alone\n");
                return 2;
            }
            return RunEffectsStreaming(frames, faces != 0 ? faces : 2, effects->substr(8), out);
        }
        if (!controls.empty())
        {
            double zoom = 1.0;
            int flip = -1;
            bool partner = false;
            return ParseStreamControls(controls, &zoom, &flip, &partner)
                       ? RunControlStreaming(frames, zoom, flip, partner)
                       : 2;
        }
        if (!fault.empty() || faultMatrix)
            return RunFaultStreaming(frames, faultMatrix ? std::string() : fault, faultPhase, psysTimeoutMs,
                                     allocSample);
        if (faces != 0)
        {
            // The faces scene is its own: of a scene choice it takes only the light.
            const sim::SceneChoice plainChoice;
            if (scene.used && (scene.choice.scene_name != plainChoice.scene_name ||
                               scene.choice.brightness != plainChoice.brightness || scene.choice.step_frame != 0))
            {
                fprintf(stderr, "orvexcam: faces= takes illuminant= only of the scene settings\n");
                return 2;
            }
            return RunFaceStreaming(frames, faces, out, gpuFrames, scene.choice.illuminant);
        }
        if (shadingOff && !loop3a)
        {
            fprintf(stderr, "orvexcam: shading=off goes with --3a\n");
            return 2;
        }
        if (loop3a)
        {
            ShadingKernelOff off(OrvexMapPathA(kDriversFolder) + "graph_descriptor.xml");
            std::string why;
            if (shadingOff && !off.Apply(&why))
            {
                fprintf(stderr, "orvexcam: %s\n", why.c_str());
                return 1;
            }
            if (shadingOff)
                printf("3a: lens shading kernel %s off in the graph\n", ShadingKernelOff::kKernel);
            return RunScene3AStreaming(frames, scene.choice, evSixths, evFrame, measure,
                                       autoFocus ? focusDistanceMm : 0.0, rgbir);
        }
        // A flash photo takes the scene's brightness when one is given (the dark scene otherwise).
        if (photo && photoKind == "flash")
            return RunFlashPhoto(out, scene.used ? scene.choice.brightness : 0.0);
        // The still TNR photo takes a low-light scene unless a brightness is given.
        if (photo && photoKind == "tnr")
            return RunStillTnrPhoto(out, scene.used ? scene.choice.brightness : 0.0);
        if (scene.used)
            return RunSceneStreaming(frames, scene);
        if (gpu)
        {
            if (gpuOptions.streams.empty())
                gpuOptions.streams = {0, 1};
            if (gpuOptions.zoom < 1.0f || gpuOptions.zoom > 8.0f)
            {
                fprintf(stderr, "orvexcam: zoom must be 1 to 8\n");
                return 2;
            }
            return RunGpuStreaming(frames, out, gpuOptions);
        }
        if (photo && !photoSequence.empty())
            return RunPhotoSequence(photoSequence, frames, out, sequencePreview);
        if (photo && !photoKind.empty())
            return RunMultiFramePhoto(photoKind, out);
        if (gpuOptions.streams.empty())
            gpuOptions.streams = {0};
        if (matrix)
            return RunMatrix(matrixRole);
        ownPreview = true;
        return RunStreaming(frames, out, photo, gpuOptions.streams, record, encoders, recordWidth, recordHeight,
                            fragmentWidth, workQueue, allPreviews);
    };
    const int status = run();
    DeliveredPreview &last = LastDeliveredPreview();
    std::lock_guard<std::mutex> lock(last.lock);
    last.keep = false;
    if (status != 2 && !ownPreview && !last.nv12.empty())
    {
        std::error_code ec;
        fs::create_directories(out, ec);
        const std::string path = out + "/preview.png";
        const bool written = WritePngRgb(path, last.width, last.height,
                                         Nv12ToRgb(last.nv12.data(), last.width, last.height, last.width));
        printf("preview: the last delivered frame, %ux%u, %s %s\n", last.width, last.height,
               written ? "written to" : "not written to", path.c_str());
        if (!written)
            return status != 0 ? status : 1;
    }
    return status;
}
