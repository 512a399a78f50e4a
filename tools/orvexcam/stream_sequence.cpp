// `orvexcam stream --photo sequence=ev:A,B,C`: a variable photo sequence as an application takes one. The photo
// mode is set to a variable sequence, the per-frame settings record (one EV item per frame, in sixths of a stop) is
// handed to the transform, the preview (with `preview=off` the record stream) and still streams start, and the
// sequence start trigger goes to the transform. The controller's scheduler sends each step's sensor settings to the
// driver, the still road takes the frames the steps were applied on, and each photo comes out as a JPEG. The summary
// prints each photo's EV, the exposure, mean and grey (median) of its sensor frame (from the driver's frame log), and
// the grey ratios of the photos to the one nearest EV 0: "photo sequence: grey ratios A : 1 : B". The grey is the
// frame's middle level, which follows the exposure where the mean falls behind it as the highlights clip.
#include "streamhost.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace orvexhost;

namespace
{
constexpr UINT32 kStillWidth = 4096;
constexpr UINT32 kStillHeight = 3072;
constexpr UINT32 kFrameMs = 33;
constexpr ULONG kSequenceStart = 0x100;
constexpr ULONG kSequenceStop = 0x200;
constexpr ULONG kPerFrameSequenceId = 1;
constexpr UINT32 kSequenceHeader = 40;
constexpr UINT32 kSequenceFrame = 40;
constexpr UINT32 kEvItem = 3;
constexpr int kPreviewFramesBefore = 8;
// The longest the still road may take over a frame, on the slowest machine the runs meet.
constexpr int kRoadWaitMs = 60000;

struct Photo
{
    std::vector<BYTE> jpeg;
    UINT32 frame = 0;
    bool numbered = false;
    UINT64 exposure100ns = 0;
};

// "ev:-2,0,2" -> stops; false on anything else.
bool ParseSequence(const std::string &text, std::vector<int> *stops)
{
    if (text.rfind("ev:", 0) != 0)
        return false;
    std::string rest = text.substr(3);
    while (!rest.empty())
    {
        const size_t comma = rest.find(',');
        const std::string part = rest.substr(0, comma);
        char *end = nullptr;
        const long value = std::strtol(part.c_str(), &end, 10);
        if (part.empty() || *end != '\0' || value < -100 || value > 100)
            return false;
        stops->push_back(static_cast<int>(value));
        rest = comma == std::string::npos ? std::string() : rest.substr(comma + 1);
    }
    return !stops->empty();
}

// The per-frame settings record: the header, then one frame per step with one EV item in sixths of a stop.
std::vector<BYTE> SequenceRecord(const std::vector<int> &stops)
{
    std::vector<BYTE> record(kSequenceHeader + stops.size() * kSequenceFrame, 0);
    const UINT32 header[2] = {static_cast<UINT32>(record.size()), static_cast<UINT32>(stops.size())};
    std::memcpy(record.data(), header, sizeof(header));
    for (size_t k = 0; k < stops.size(); ++k)
    {
        BYTE *frame = record.data() + kSequenceHeader + k * kSequenceFrame;
        const UINT32 frameHeader[4] = {kSequenceFrame, 0, 1, 0};
        std::memcpy(frame, frameHeader, sizeof(frameHeader));
        const UINT32 item[2] = {24, kEvItem};
        std::memcpy(frame + 16, item, sizeof(item));
        const INT64 sixths = static_cast<INT64>(stops[k]) * 6;
        std::memcpy(frame + 32, &sixths, sizeof(sixths));
    }
    return record;
}

} // namespace

int RunPhotoSequence(const std::string &sequence, int frames, const std::string &out, bool withPreview)
{
    std::vector<int> stops;
    // "fixed:N": a fixed-rate sequence of N photos, the still pin taking the frames from the trigger on.
    char *end = nullptr;
    const long fixedCount = sequence.rfind("fixed:", 0) == 0 ? std::strtol(sequence.c_str() + 6, &end, 10) : 0;
    const bool fixed = fixedCount >= 1 && fixedCount <= 18 && *end == '\0';
    if (!fixed && !ParseSequence(sequence, &stops))
    {
        fprintf(stderr, "orvexcam: --photo sequence takes ev:S,S,... (stops) or fixed:N (1 to 18)\n");
        return 2;
    }
    const size_t wanted = fixed ? static_cast<size_t>(fixedCount) : stops.size();
    std::error_code ec;
    fs::create_directories(out, ec);
    bool ok = false;
    std::vector<Photo> photos;
    std::vector<Sim3AFrameInfo> infos;
    ULONG schedulerRecords = 0, stillsPsys = 0, stillsDefault = 0;
    int fed = 0;
    size_t late = 0;
    bool closed = false;
    // The sequence's stills run on the still use case in sequence mode, on the device's own still pipeline setting.
    {
        StreamHost host;
        std::mutex lock;
        host.onSample = [&](DWORD stream, IMFSample *sample) {
            if (stream != kStillStream)
                return;
            Photo photo;
            SampleBytes(sample, &photo.jpeg);
            photo.numbered = SampleSensorFrame(sample, &photo.frame);
            ComPtr<IMFAttributes> metadata;
            if (SUCCEEDED(sample->GetUnknown(MFSampleExtension_CaptureMetadata, IID_PPV_ARGS(metadata.GetAddressOf()))))
                metadata->GetUINT64(MF_CAPTURE_METADATA_EXPOSURE_TIME, &photo.exposure100ns);
            std::lock_guard<std::mutex> guard(lock);
            if (closed)
                ++late;
            else
                photos.push_back(std::move(photo));
        };
        ok = host.Open();
        // The photo mode: a sequence (flags 1) whose frames the per-frame record sets (sub-mode bit 0), no history.
        const HRESULT modeHr = ok ? SetSequencePhotoMode(host, fixed ? 0 : 1) : E_FAIL;
        std::vector<BYTE> record = SequenceRecord(stops);
        const HRESULT recordHr = fixed ? S_OK
                                 : ok  ? host.ControlSet(KSPROPERTYSETID_PerFrameSettingControl, kPerFrameSequenceId,
                                                         record.data(), static_cast<ULONG>(record.size()))
                                       : E_FAIL;
        printf("photo sequence: %zu frames%s, photo mode 0x%08x, per-frame record 0x%08x\n", wanted,
               fixed ? " at the frame rate" : "", static_cast<unsigned>(modeHr), static_cast<unsigned>(recordHr));
        if (ok && FAILED(recordHr))
        {
            // The refused record: nothing to take.
            host.Shutdown();
            return 1;
        }
        ok = ok && SUCCEEDED(modeHr);
        // Without the preview the record stream runs beside the still stream.
        const Role role = withPreview ? Role{"preview+still", {0, kStillStream}, kStillWidth, kStillHeight}
                                      : Role{"record+still", {1, kStillStream}, kStillWidth, kStillHeight};
        std::vector<ComPtr<IMFMediaType>> types;
        const bool started = ok && StartRole(host, role, types);
        ok = started && SUCCEEDED(host.Message(MFT_MESSAGE_NOTIFY_BEGIN_STREAMING));
        if (!ok)
            printf("photo sequence: the streams did not start (%s)\n", started ? "begin streaming" : "stream types");
        // Before the trigger the preview (or the record stream) runs alone.
        const std::vector<DWORD> preview = FrameStreams(role);
        for (; ok && fed < kPreviewFramesBefore; ++fed)
        {
            ok = host.Feed(preview, true);
            Sleep(kFrameMs);
        }
        ok = ok && SUCCEEDED(VideoControlMode(host, kSequenceStart));
        for (; ok && fed < frames; ++fed)
        {
            {
                std::lock_guard<std::mutex> guard(lock);
                if (photos.size() >= wanted)
                    break;
            }
            // The sensor runs at the pace the still road keeps up with: a frame comes once the road gave back the
            // raw frames before it and, beside the preview (where every still the driver hands out is a step's
            // photo), once the still pin took the stills before it; so a step takes as many frames on a loaded
            // machine as on a quiet one.
            ok = WaitRawFramesBack(host, kRoadWaitMs) &&
                 (!withPreview ||
                  host.WaitDelivered(kStillStream, static_cast<UINT32>(StillsHandedOut(host)), kRoadWaitMs)) &&
                 host.Feed(role.streams, true);
            Sleep(kFrameMs);
        }
        host.WaitDelivered(kStillStream, static_cast<UINT32>(wanted), 20000);
        host.Drain(3000);
        ok = SUCCEEDED(VideoControlMode(host, kSequenceStop)) && ok;
        schedulerRecords = host.Knob(ORVEX_SIM3A_SCHEDULER_COUNT, ORVEX_SIMCAMERA_3A_PROPSET);
        stillsPsys = host.Knob(ORVEX_SIMCAMERA_STILLS_PSYS);
        stillsDefault = host.Knob(ORVEX_SIMCAMERA_STILLS_DEFAULT);
        {
            std::lock_guard<std::mutex> guard(lock);
            // A fixed-rate sequence's stills go on until the streams stop: those after the sensor log was read are
            // counted, not kept, so that every photo has its frame's entry.
            closed = true;
            for (const Photo &photo : photos)
            {
                Sim3AFrameInfo info{};
                // The driver's log answers for frames it has rendered whole.
                if (!photo.numbered || !host.FrameInfo(photo.frame, &info) || info.frame != photo.frame)
                    info = {};
                infos.push_back(info);
            }
        }
        const bool stopped = StopRole(host, role, types);
        ok = SUCCEEDED(host.Message(MFT_MESSAGE_NOTIFY_END_STREAMING)) && stopped && ok;
        ok = SUCCEEDED(host.Shutdown()) && ok;
    }
    printf("photo sequence: frames fed %d, photos %zu of %zu, scheduler records %lu\n", fed, photos.size(), wanted,
           static_cast<unsigned long>(schedulerRecords));
    if (late != 0)
        printf("photo sequence: %zu more stills came while the streams stopped (not kept)\n", late);
    // The still frames the driver handed the still pin: made by the still road on the device, or its default rendering.
    printf("driver stills: %lu from psys, %lu default\n", static_cast<unsigned long>(stillsPsys),
           static_cast<unsigned long>(stillsDefault));
    size_t middle = 0;
    for (size_t k = 0; k < stops.size(); ++k)
        if (std::abs(stops[k]) < std::abs(stops[middle]))
            middle = k;
    bool written = true;
    for (size_t k = 0; k < photos.size(); ++k)
    {
        const std::string path = out + "/photo-" + std::to_string(k + 1) + ".jpg";
        const bool wrote = WriteBytes(path, photos[k].jpeg);
        written = written && wrote;
        printf("photo %zu: ev %+d, sensor frame %u, exposure %.0f us (metadata %.0f us), mean %.2f, grey %.2f, %zu "
               "bytes to %s%s\n",
               k + 1, k < stops.size() ? stops[k] : 0, photos[k].frame, infos[k].exposureUs,
               static_cast<double>(photos[k].exposure100ns) / 10.0, infos[k].mean, infos[k].median,
               photos[k].jpeg.size(), path.c_str(), wrote ? "" : " (not written)");
    }
    // A fixed-rate sequence gives a photo a frame until the application stops it; a variable one a photo a step.
    if (!ok || !written || (fixed ? photos.size() < wanted : photos.size() != wanted))
    {
        printf("photo sequence: failed\n");
        return 1;
    }
    if (fixed)
        return 0;
    const double reference = infos[middle].median;
    std::string ratios;
    for (size_t k = 0; k < infos.size(); ++k)
    {
        char text[32];
        snprintf(text, sizeof(text), k == middle ? "1" : "%.3f", reference > 0 ? infos[k].median / reference : 0.0);
        ratios += (k == 0 ? "" : " : ") + std::string(text);
    }
    printf("photo sequence: grey ratios %s\n", ratios.c_str());
    return 0;
}
