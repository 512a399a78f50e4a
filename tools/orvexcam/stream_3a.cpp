// `orvexcam stream --3a scene=NAME brightness=B step=F@N [ev=S[@M]]`: the preview streams the scene with the
// transform's own 3A loop running on the statistics the PSYS device produces. With a step the scene becomes F times
// brighter from sensor frame N on; with ev=S an application sets the EV-compensation control to S sixth steps, before
// the stream starts or, with @M, before sensor frame M. Each frame prints the exposure its settings carry, the
// exposure the sensor used and the mean level the sensor delivered (8-bit levels above black). The summary lines
// count the statistics the transform handed to the 3A step, the ISP updates the controller answered the pipeline's
// parameter requests with (on the RGB-IR module the main controller's: the IR companion's are counted on its own
// line), the frames from which auto exposure called itself converged after the start, the step
// and the EV change, the steady mean level from there on and how many of the exposures the sensor logged took effect
// two frames after the latest frame the PSYS device had measured when they were sent, and on how many frames the
// exposure the 3A step took a frame's statistics as exposed with was the one the sensor used for that frame (or for
// the frame after or before it). All frames are counted as the sensor numbers them. The statistics, updates and
// convergence are read from the transform's software trace, as a trace tool would see them. Each frame also shows
// the white point of the input-system ISP update the controller answered for it and the one the PSYS device read of
// the white-balance section of the payload it made the frame with, and a summary line counts the frames from the
// first update on that carried their own update, none, or the frame before's. The host queues the driver's
// stream-start update once the transform streams, as the camera's driver does when its stream starts. With `--measure`
// the delivered preview is measured against the scene's reference as well (stream_measure.h): white balance and chart
// colour on a chart, shading on a flat field. With `--af` the scene stands at a distance before the lens (--distance
// MM, 500 by default) and the run is measured as a focus run too (stream_focus.h). With `--rgbir` the camera is the
// RGB-IR variant of the module (sim/data/modules/SIMMOD01_rgbir.txt, the integrator's RGB-IR verification switch on):
// the transform's infrared pin streams beside the preview, fed from the driver's infrared stream, and "rgbir: ..."
// counts each pin's delivered frames, the infrared ones the PSYS device made and those that show their own raw
// frame. The "ir: ..." lines pair the statistics the IR companion took with the exposure the sensor used for their
// frame (the infrared image is the raw frame's), count the companion's runs, the statistics the device measured on
// the infrared images and those the transform handed to the companion, and end "ir: converged at frame F mean M target
// T" (F: from that frame on the companion's AE stayed converged; M: the mean level of the last infrared statistics'
// first AE histogram; T: the luma level the same AE settles a plain colour stream of the scene at, measured first) or
// "ir: not converged mean M target T".
#include "colour_target.h"
#include "stream_focus.h"
#include "stream_measure.h"
#include "streamhost.h"

#include "sim/lightmodel/sim_lightmodel.h"
#include "sim/module/sim_module.h"
#include "sim/psys/sim_frame_exchange.h"
#include "sim/psys/sim_psys_params.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace orvexhost;

namespace
{
bool ReadText(const std::string &path, std::string *text)
{
    std::ifstream in(path);
    std::stringstream all;
    all << in.rdbuf();
    *text = all.str();
    return in.good() || in.eof();
}

bool StartsWith(const char *text, size_t length, const char *head)
{
    const size_t n = std::strlen(head);
    return length >= n && std::strncmp(text, head, n) == 0;
}

// The mean of the levels of the sensor frames [first, last] that were delivered; 0 when none.
double MeanOver(const std::map<UINT32, Sim3AFrameInfo> &used, UINT32 first, UINT32 last)
{
    double sum = 0;
    int count = 0;
    for (auto it = used.lower_bound(first); it != used.end() && it->first <= last; ++it)
        sum += it->second.mean, ++count;
    return count != 0 ? sum / count : 0.0;
}

// A span of the stream between two changes (the start, the scene's step, the EV change): the first frame in it from
// which auto exposure called itself converged after it had not been (at the start: the first converged frame), and
// the steady mean level: over the span's last second (30 frames), from the frame after the convergence at the
// earliest.
struct Span
{
    const char *name;
    UINT32 from;
    UINT32 to;
    UINT32 converged = 0;
    UINT32 steadyFrom = 0;
    double mean = 0;
};
constexpr UINT32 kSteadyFrames = 30;

void Settle(Span *span, const std::set<UINT32> &converged, const std::map<UINT32, Sim3AFrameInfo> &used)
{
    bool away = span->from == 1;
    for (UINT32 frame = span->from; frame <= span->to && span->converged == 0; ++frame)
    {
        const bool on = converged.count(frame) != 0;
        if (on && away)
            span->converged = frame;
        away = away || !on;
    }
    if (span->converged == 0)
        return;
    span->steadyFrom = std::max(span->converged + 1, span->to >= kSteadyFrames ? span->to - kSteadyFrames + 1 : 1);
    span->mean = MeanOver(used, span->steadyFrom, span->to);
}
// The white point (red and blue over green) of the ISP update the controller answered a frame's input-system
// parameter request with, by the frame the request was for.
using WhitePoints = std::map<UINT32, std::pair<double, double>>;

// The white point the PSYS device read of the white-balance section of the payload it made the frame's picture with
// (green over red and green over blue of the section's gains); false when it read none.
bool PayloadWhite(const Sim3AFrameInfo &info, std::pair<double, double> *white)
{
    if (info.payloadGroup == 0 || info.payloadWhiteBalance == 0 || !(info.payloadGains[0] > 0) ||
        !(info.payloadGains[2] > 0))
        return false;
    *white = {info.payloadGains[1] / info.payloadGains[0], info.payloadGains[1] / info.payloadGains[2]};
    return true;
}

// The section holds each gain (at least 1) in steps of 1/4096, so a ratio of two of them is within two steps of the
// ratio that was encoded.
constexpr double kPayloadRatioTolerance = 2.0 / 4096.0;
bool SameWhite(const std::pair<double, double> &a, const std::pair<double, double> &b)
{
    return std::fabs(a.first / b.first - 1.0) <= kPayloadRatioTolerance &&
           std::fabs(a.second / b.second - 1.0) <= kPayloadRatioTolerance;
}

std::string PayloadText(UINT32 frame, const Sim3AFrameInfo &info, const WhitePoints &updates)
{
    char text[160];
    std::pair<double, double> payload;
    const bool read = PayloadWhite(info, &payload);
    const auto update = updates.find(frame);
    if (!read && update == updates.end())
        return {};
    int n = 0;
    if (update != updates.end())
        n = std::snprintf(text, sizeof(text), ", isp update white point %.5f %.5f", update->second.first,
                          update->second.second);
    else
        n = std::snprintf(text, sizeof(text), ", no isp update");
    if (read)
        std::snprintf(text + n, sizeof(text) - static_cast<size_t>(n), ", payload %.5f %.5f (group %u)", payload.first,
                      payload.second, info.payloadGroup);
    else
        std::snprintf(text + n, sizeof(text) - static_cast<size_t>(n), ", payload none");
    return text;
}
// The tone figures of each delivered frame's picture, in delivery order, as the device read its curve.
std::vector<StreamMeasure::ToneFrame> ToneRun(const std::vector<UINT32> &delivered,
                                              const std::map<UINT32, Sim3AFrameInfo> &used)
{
    std::vector<StreamMeasure::ToneFrame> tone;
    for (const UINT32 frame : delivered)
    {
        const auto it = used.find(frame);
        StreamMeasure::ToneFrame t;
        if (it != used.end() && it->second.payloadCurve != 0)
            t = {true, it->second.payloadCurveMonotone != 0, it->second.payloadMidGrey};
        tone.push_back(t);
    }
    return tone;
}

// The sensor's exposure delay on the transform's road, in frames.
constexpr double kIrTargetDelay = 2;

// What the tone curve the module is tuned to makes of mid-grey: the simulated module's output curve is sRGB.
double TunedMidGrey()
{
    return sim::SrgbEncode(::sim::kMidGrey);
}
} // namespace

int RunScene3AStreaming(int frames, const sim::SceneChoice &choice, int evSixths, int evFrame, bool measure,
                        double focusDistanceMm, bool rgbir)
{
    // An RGB-IR run streams the infrared pin beside the preview, on the RGB-IR variant of the module with the
    // integrator's verification switch on (the substitute sensor's camera kind).
    std::string description;
    int infraredDriverStream = -1;
    if (rgbir)
    {
        const std::string path = std::string(ORVEXCAM_SIM_DATA) + "/modules/SIMMOD01_rgbir.txt";
        std::string why;
        sim::ModuleDescription module;
        if (!ReadText(path, &description) || !sim::ParseModuleDescription(description, &module, &why) ||
            (infraredDriverStream = module.InfraredStream()) < 0)
        {
            fprintf(stderr, "orvexcam: the RGB-IR module %s does not read%s%s\n", path.c_str(), why.empty() ? "" : ": ",
                    why.c_str());
            return 1;
        }
    }
    // The level the IR companion's AE is measured against, measured first on the scene as a colour stream.
    float irTarget = 0.0f;
    if (rgbir && !MeasureColourTarget(&choice, choice.brightness, kIrTargetDelay, &irTarget))
    {
        fprintf(stderr, "orvexcam: the colour reference stream of the scene did not run\n");
        return 1;
    }
    const ScopedSetting verifyRgbIr(L"VerifyRGBIRWithNonRealSensor", 1, rgbir);
    // The infrared pin's frames: delivered, made by the PSYS device, showing the raw frame their record names.
    std::atomic<UINT32> irDelivered{0}, irFromPsys{0}, irOwnFrame{0};
    // The frames the IR companion's AE ran on, and those it found converged.
    std::set<UINT32> irRuns, irConverged;
    // A focus run is a measured run whose scene stands where the lens has to find it.
    int32_t sharpest = -1;
    if (focusDistanceMm > 0 && !FocusPeakOfDistance(focusDistanceMm, &sharpest))
        return 2;
    measure = measure || sharpest >= 0;
    // A measured run measures the picture the EV control given makes (none: the default EV's, where the chart's
    // greys but white keep below the clip).
    // The statistics and ISP updates of the main controller; the IR companion's statistics apart.
    std::atomic<UINT32> statistics{0}, updates{0}, skipped{0}, twice{0}, irHandedOver{0};
    // The highest frame whose 3A step published its settings, and the condition the feed waits on for it.
    UINT32 published = 0;
    std::condition_variable publishedChanged;
    // Set once the controller has handled the driver's stream-start update (its first 3A run included).
    bool streamStarted = false;
    // The frames whose 3A step found auto exposure converged.
    std::set<UINT32> aeConverged;
    // Frames whose AF (101), AWB (102), AE (103) and PDAF (105) blocks the 3A step decoded.
    std::atomic<UINT32> blocks[4] = {0, 0, 0, 0};
    std::mutex lock;
    // By the sensor frame each delivered preview frame was made from (the frame number of its driver record).
    std::map<UINT32, double> sentUs;
    // By sensor frame, the frame whose settings entry the frame's metadata was written from, where it was another's:
    // the pin waits a bounded time for the frame's own 3A step and then takes the latest published settings.
    std::map<UINT32, UINT32> settingsOf;
    std::vector<UINT32> delivered;
    UINT32 withoutSettings = 0;
    // Delivered frames that carried no driver record, so no sensor frame to score against.
    std::atomic<UINT32> unnumbered{0};
    std::map<UINT32, Sim3AFrameInfo> used;
    // By the frame whose statistics the 3A step read, the exposure time and gain it took them as exposed with.
    std::map<UINT32, std::pair<double, double>> taken, irTaken;
    WhitePoints updateWhite;
    std::vector<Sim3ASensorLogEntry> sensorLog;
    StreamMeasure measured(choice.scene);
    UINT32 previewWidth = 0, previewHeight = 0;
    StreamStats previewStats, irStats;
    // The frame commands of groups 187 and 189 the PSYS device completed (the video road's and the infrared road's).
    ULONG commands[2] = {};
    // The statistics the PSYS device measured on the infrared images, and the mean level of the last.
    ULONG irStatistics = 0;
    double irMean = 0;
    // A 3A step's "frame F taken with T us x G": the exposure time and gain it took frame F's statistics as
    // exposed with.
    const auto noteTaken = [&](const char *words, std::map<UINT32, std::pair<double, double>> *into) {
        unsigned frame = 0, us = 0;
        double gain = 0;
        if (std::sscanf(words, "frame %u taken with %u us x %lf", &frame, &us, &gain) == 3)
        {
            std::lock_guard<std::mutex> guard(lock);
            (*into)[frame] = {static_cast<double>(us), gain};
        }
    };
    bool ok = false;
    {
        TransformTrace trace([&](const char *text, size_t length) {
            if (StartsWith(text, length, "CMultipinMft: frame ") && std::strstr(text, " to the 3A step") != nullptr)
                ++statistics;
            else if (StartsWith(text, length, "CMultipinMft: frame ") &&
                     std::strstr(text, " to the IR companion") != nullptr)
                ++irHandedOver;
            else if (StartsWith(text, length, "CMultipinMft::HandleIspConfigRequest frame ") &&
                     std::strstr(text, " for the IR companion") == nullptr)
                ++updates;
            else if (StartsWith(text, length, "CMultipinMft: frame ") &&
                     std::strstr(text, " statistics skipped") != nullptr)
                ++skipped;
            else if (StartsWith(text, length, "CAdvCI3A::DecodeStatistics: frame ") &&
                     std::strstr(text, " decoded AF ") != nullptr)
            {
                unsigned frame = 0, af = 0, awb = 0, ae = 0, pdaf = 0;
                if (std::sscanf(text, "CAdvCI3A::DecodeStatistics: frame %u decoded AF %u AWB %u AE %u PDAF %u", &frame,
                                &af, &awb, &ae, &pdaf) == 5)
                    blocks[0] += af, blocks[1] += awb, blocks[2] += ae, blocks[3] += pdaf;
            }
            else if (StartsWith(text, length, "CAdvCI3AIR::SetStatistics: frame ") &&
                     std::strstr(text, " taken with ") != nullptr)
                noteTaken(text + std::strlen("CAdvCI3AIR::SetStatistics: "), &irTaken);
            else if (StartsWith(text, length, "CAdvCI3AIR::RunUlo: frame "))
            {
                unsigned frame = 0, converged = 0;
                if (std::sscanf(text, "CAdvCI3AIR::RunUlo: frame %u AE converged %u", &frame, &converged) == 2)
                {
                    std::lock_guard<std::mutex> guard(lock);
                    irRuns.insert(frame);
                    if (converged != 0)
                        irConverged.insert(frame);
                }
            }
            else if (StartsWith(text, length, "CAdvCI3A::RunUlo: frame ") &&
                     std::strstr(text, " AE converged") != nullptr)
            {
                unsigned frame = 0;
                if (std::sscanf(text, "CAdvCI3A::RunUlo: frame %u", &frame) == 1)
                {
                    std::lock_guard<std::mutex> guard(lock);
                    aeConverged.insert(frame);
                }
            }
            else if (StartsWith(text, length, "CAdvCI3A::SetUloStatistics: frame ") &&
                     std::strstr(text, " taken with ") != nullptr)
                noteTaken(text + std::strlen("CAdvCI3A::SetUloStatistics: "), &taken);
            else if (StartsWith(text, length, "CAdvCI3ABase::UpdateISPConfigIsl: frame ") &&
                     std::strstr(text, " white point ") != nullptr)
            {
                unsigned frame = 0;
                double r = 0, b = 0;
                if (std::sscanf(text, "CAdvCI3ABase::UpdateISPConfigIsl: frame %u white point r/g %lf b/g %lf", &frame,
                                &r, &b) == 3 &&
                    r > 0 && b > 0)
                {
                    std::lock_guard<std::mutex> guard(lock);
                    updateWhite[frame] = {r, b};
                }
            }
            else if (StartsWith(text, length, "CAdvCI3A::OnStreamStart: streaming"))
            {
                std::lock_guard<std::mutex> guard(lock);
                streamStarted = true;
                publishedChanged.notify_all();
            }
            else if (StartsWith(text, length, "CIspSettingsQueue::Publish index "))
            {
                unsigned index = 0, frame = 0;
                if (std::sscanf(text, "CIspSettingsQueue::Publish index %u frame %u", &index, &frame) == 2)
                {
                    std::lock_guard<std::mutex> guard(lock);
                    published = std::max<UINT32>(published, frame);
                    publishedChanged.notify_all();
                }
            }
            else if (StartsWith(text, length, "CAdvCI3ABase::ReceiveKernelStatistics: frame ") &&
                     std::strstr(text, " already received") != nullptr)
                ++twice;
        });
        StreamHost host;
        host.moduleDescription = description;
        if (rgbir)
            host.driverStreams[kInfraredOutputStream] = static_cast<DWORD>(infraredDriverStream);
        host.onSample = [&](DWORD stream, IMFSample *sample) {
            if (rgbir && stream == kInfraredOutputStream)
            {
                ++irDelivered;
                SimFrameOrigin origin{};
                UINT32 frame = 0;
                if (SampleOrigin(sample, &origin) && std::strncmp(origin.origin, "psys", sizeof(origin.origin)) == 0)
                    ++irFromPsys;
                if (SampleSensorFrame(sample, &frame) && frame == origin.sequence)
                    ++irOwnFrame;
                return;
            }
            if (stream != 0)
                return;
            UINT32 frame = 0;
            if (!SampleSensorFrame(sample, &frame))
            {
                ++unnumbered;
                return;
            }
            ComPtr<IMFAttributes> metadata;
            UINT64 exposure = 0;
            const bool carried = SUCCEEDED(sample->GetUnknown(MFSampleExtension_CaptureMetadata,
                                                              IID_PPV_ARGS(metadata.GetAddressOf()))) &&
                                 SUCCEEDED(metadata->GetUINT64(MF_CAPTURE_METADATA_EXPOSURE_TIME, &exposure)) &&
                                 exposure != 0;
            UINT32 settingsFrame = 0;
            const bool keyed = carried && SUCCEEDED(metadata->GetUINT32(MF_CAPTURE_METADATA_REQUESTED_FRAME_SETTING_ID,
                                                                        &settingsFrame));
            std::lock_guard<std::mutex> guard(lock);
            delivered.push_back(frame);
            if (!carried)
                ++withoutSettings;
            else
                sentUs[frame] = static_cast<double>(exposure) / 10.0;
            if (keyed && settingsFrame != frame)
                settingsOf[frame] = settingsFrame;
            std::vector<BYTE> picture;
            if (measure && previewWidth != 0 && SampleBytes(sample, &picture))
            {
                double r = 0, b = 0;
                SampleGains(sample, &r, &b);
                measured.Frame(static_cast<uint32_t>(delivered.size()), picture, previewWidth, previewHeight, r, b);
            }
        };
        Role preview = {"preview", {0}};
        if (rgbir)
        {
            preview = {"preview+infrared", {0, kInfraredOutputStream}};
            preview.infrared = true;
        }
        std::vector<ComPtr<IMFMediaType>> types;
        ok = host.Open();
        // The step is the scene's light on the sensor frame itself, not the exposure: the 3A loop has to follow it.
        ok = ok && SUCCEEDED(ApplySceneChoice(host.Driver(), choice));
        if (ok && sharpest >= 0)
        {
            // The scene's sharp lens position, and a voice coil that moves when it is commanded: the next frame the
            // sensor starts sees the lens where it was sent.
            const ULONG peak = static_cast<ULONG>(sharpest), lensDelay = 1;
            ok = SUCCEEDED(host.DriverSet(ORVEX_SIMCAMERA_3A_PROPSET, ORVEX_SIM3A_FOCUS_PEAK, &peak, sizeof(peak))) &&
                 SUCCEEDED(
                     host.DriverSet(ORVEX_SIMCAMERA_3A_PROPSET, ORVEX_SIM3A_LENS_DELAY, &lensDelay, sizeof(lensDelay)));
            if (!ok)
                printf("af: the sensor takes no focus position %d\n", sharpest);
            else
                printf("af: scene at %.0f mm, sharpest at lens position %d\n", focusDistanceMm, sharpest);
        }
        const auto setEv = [&] {
            const HRESULT hr = host.SetEvCompensation(evSixths);
            if (FAILED(hr))
                printf("3a: the EV control failed 0x%08x\n", static_cast<unsigned>(hr));
            return SUCCEEDED(hr);
        };
        if (ok && evSixths != 0 && evFrame == 0)
            ok = setEv();
        ok = ok && StartRole(host, preview, types);
        UINT64 size = 0;
        if (ok && !types.empty() && SUCCEEDED(types[0]->GetUINT64(MF_MT_FRAME_SIZE, &size)))
        {
            std::lock_guard<std::mutex> guard(lock);
            previewWidth = static_cast<UINT32>(size >> 32);
            previewHeight = static_cast<UINT32>(size);
        }
        // The sensor stamps its frames at the preview's frame rate, as a camera does, however slowly the host takes
        // them: the 3A library times its convergence by those stamps.
        // A focus run keeps the system clock, on which the controller stamps its lens commands: the AF library
        // waits for the lens to settle by comparing the two.
        UINT64 rate = 0;
        if (ok && !types.empty() && SUCCEEDED(types[0]->GetUINT64(MF_MT_FRAME_RATE, &rate)) && (rate >> 32) != 0 &&
            static_cast<UINT32>(rate) != 0 && sharpest < 0)
        {
            ULONG frameTime = static_cast<ULONG>(10000000ull * static_cast<UINT32>(rate) / (rate >> 32));
            ok = SUCCEEDED(
                host.DriverSet(ORVEX_SIMCAMERA_3A_PROPSET, ORVEX_SIM3A_FRAME_CLOCK, &frameTime, sizeof(frameTime)));
            if (!ok)
                printf("3a: the sensor takes no frame clock of %lu\n", static_cast<unsigned long>(frameTime));
        }
        ok = ok && SUCCEEDED(host.Message(MFT_MESSAGE_NOTIFY_BEGIN_STREAMING));
        // The driver's stream-start update, as a camera driver queues it when the stream starts, at the preview's
        // rate in the sensor mode the driver runs: the controller's first 3A run sends the sensor the exposure of
        // the stream's first frames before the first one is exposed.
        if (ok)
        {
            const UINT32 words[2] = {rate != 0 && static_cast<UINT32>(rate) != 0
                                         ? static_cast<UINT32>((rate >> 32) / static_cast<UINT32>(rate))
                                         : 30u,
                                     1};
            ok = SUCCEEDED(host.DriverSet(ORVEX_SIMCAMERA_3A_PROPSET, ORVEX_SIM3A_START_STREAM, words, sizeof(words)));
            std::unique_lock<std::mutex> guard(lock);
            ok = ok && publishedChanged.wait_for(guard, std::chrono::seconds(30), [&] { return streamStarted; });
            if (!ok)
                printf("3a: the controller did not start the stream\n");
        }
        for (int frame = 1; ok && frame <= frames; ++frame)
        {
            // The sensor's clock as the camera's: the 3A step of a frame runs while the next one is exposed, so the
            // sensor starts frame N only once the step of frame N - 2 is done. Fed faster, an exposure sent would
            // land a frame later than the one the controller counts it for whenever the step falls behind.
            {
                std::unique_lock<std::mutex> guard(lock);
                publishedChanged.wait_for(guard, std::chrono::seconds(2),
                                          [&] { return static_cast<int>(published) + 2 >= frame; });
            }
            // An application changing the control while the stream runs: the 3A step of this frame is the first
            // that can take it.
            if (evFrame == frame)
                ok = setEv();
            ok = ok && host.Feed(FrameStreams(preview), true);
        }
        host.Drain(3000);
        ok = ok && StopRole(host, preview, types) && SUCCEEDED(host.Message(MFT_MESSAGE_NOTIFY_END_STREAMING));
        std::vector<UINT32> frameList;
        {
            std::lock_guard<std::mutex> guard(lock);
            frameList = delivered;
        }
        for (size_t i = 0; ok && i < frameList.size(); ++i)
        {
            Sim3AFrameInfo info{};
            ok = host.FrameInfo(static_cast<ULONG>(frameList[i]), &info);
            used[frameList[i]] = info;
        }
        sensorLog = ReadSim3ASensorLog(host.Driver());
        previewStats = host.Stats(0);
        irStats = host.Stats(kInfraredOutputStream);
        commands[0] = host.Knob(ORVEX_SIMCAMERA_PSYS_COMMANDS_187);
        commands[1] = host.Knob(ORVEX_SIMCAMERA_PSYS_COMMANDS_189);
        irStatistics = host.Knob(ORVEX_SIMCAMERA_PSYS_IR_STATISTICS);
        irMean = host.Knob(ORVEX_SIMCAMERA_PSYS_IR_MEAN) / 100.0;
        ok = SUCCEEDED(host.Shutdown()) && ok;
        host.Close();
    }
    if (unnumbered != 0)
        printf("3a: %u delivered frames without the driver's frame record\n", unnumbered.load());
    if (!ok || unnumbered != 0)
    {
        printf("stream: failed\n");
        return 1;
    }
    std::lock_guard<std::mutex> guard(lock);
    // Each line names the order the preview delivered the frame in and the sensor frame it was made from.
    const int count = static_cast<int>(delivered.size());
    for (int order = 1; order <= count; ++order)
    {
        const UINT32 frame = delivered[static_cast<size_t>(order) - 1];
        const auto it = sentUs.find(frame);
        const Sim3AFrameInfo &info = used[frame];
        const auto other = settingsOf.find(frame);
        const std::string late =
            other != settingsOf.end() ? ", settings of frame " + std::to_string(other->second) : std::string();
        if (it != sentUs.end())
            printf("frame %d (sensor frame %u) exposure sent %.0f us, used %.0f us x %.3f, statistics mean %.2f%s%s\n",
                   order, frame, it->second, info.exposureUs, info.analogGain * info.digitalGain, info.mean,
                   PayloadText(frame, info, updateWhite).c_str(), late.c_str());
        else
            printf("frame %d (sensor frame %u) exposure sent none, used %.0f us x %.3f, statistics mean %.2f%s%s\n",
                   order, frame, info.exposureUs, info.analogGain * info.digitalGain, info.mean,
                   PayloadText(frame, info, updateWhite).c_str(), late.c_str());
    }
    // The spans between the changes, in sensor frames.
    const UINT32 last = delivered.empty() ? 0 : *std::max_element(delivered.begin(), delivered.end());
    std::vector<std::pair<UINT32, const char *>> changes = {{1, "start"}};
    if (choice.step_frame != 0 && choice.step_frame <= last)
        changes.emplace_back(choice.step_frame, "step");
    if (evSixths != 0 && evFrame > 1 && static_cast<UINT32>(evFrame) <= last)
        changes.emplace_back(static_cast<UINT32>(evFrame), "ev");
    std::sort(changes.begin(), changes.end());
    std::vector<Span> spans;
    for (size_t i = 0; i < changes.size(); ++i)
    {
        Span span{changes[i].second, changes[i].first, i + 1 < changes.size() ? changes[i + 1].first - 1 : last};
        Settle(&span, aeConverged, used);
        spans.push_back(span);
    }
    size_t applied = 0, twoLater = 0, fromFirst = 0;
    for (const Sim3ASensorLogEntry &entry : sensorLog)
        if (entry.appliedOn != 0)
        {
            ++applied;
            twoLater += entry.appliedOn == entry.measured + 2 ? 1 : 0;
            // Sent before the stream's first frame was exposed: the stream starts with it.
            fromFirst += entry.sentAfter == 0 && entry.appliedOn == 1 ? 1 : 0;
        }
    // Each frame from the first one the controller answered an input-system update for: the white point the device
    // read of the frame's payload against the update answered for that frame and the one for the frame before. A
    // frame whose update moved beyond the payload's resolution tells a late payload from its own.
    UINT32 payloadFrames = 0, own = 0, missing = 0, late = 0, moved = 0, movedAfterStep = 0;
    const UINT32 firstUpdate = updateWhite.empty() ? 0 : updateWhite.begin()->first;
    for (const UINT32 frame : delivered)
    {
        if (updateWhite.empty() || frame < firstUpdate)
            continue;
        ++payloadFrames;
        std::pair<double, double> payload;
        auto update = updateWhite.find(frame);
        // The update answered at the stream start (frame 0) is the first frame's: none is answered for it after.
        if (update == updateWhite.end() && frame == 1)
            update = updateWhite.find(0);
        if (update == updateWhite.end() || !PayloadWhite(used[frame], &payload))
        {
            ++missing;
            continue;
        }
        const auto before = updateWhite.find(frame - 1);
        const bool ownMatch = SameWhite(payload, update->second);
        const bool beforeMatch = before != updateWhite.end() && SameWhite(payload, before->second);
        own += ownMatch ? 1 : 0;
        late += !ownMatch && beforeMatch ? 1 : 0;
        if (before != updateWhite.end() &&
            (std::fabs(update->second.first / before->second.first - 1.0) > 2 * kPayloadRatioTolerance ||
             std::fabs(update->second.second / before->second.second - 1.0) > 2 * kPayloadRatioTolerance))
        {
            ++moved;
            movedAfterStep += choice.step_frame != 0 && frame >= choice.step_frame ? 1 : 0;
        }
    }
    printf("3a: frames delivered %d, without settings %u, statistics skipped %u, received twice %u\n", count,
           withoutSettings, skipped.load(), twice.load());
    printf("3a: frames whose metadata took another frame's settings, their own not published in time: %zu\n",
           settingsOf.size());
    printf("3a: blocks decoded 101 %u, 102 %u, 103 %u, 105 %u\n", blocks[0].load(), blocks[1].load(), blocks[2].load(),
           blocks[3].load());
    printf("3a: sensor log %zu exposures sent, %zu applied, %zu of them two frames after the frame measured when they "
           "were sent, %zu before the first frame from it\n",
           sensorLog.size(), applied, twoLater, fromFirst);
    // Each delivered frame's statistics against the exposure the sensor used: for the frame itself, for the frame
    // after it or the one before (the 3A's history a frame off the sensor's timing), or none of them.
    const auto sameExposure = [&](const std::pair<double, double> &took, UINT32 frame) {
        const auto it = used.find(frame);
        return it != used.end() && std::fabs(took.first - it->second.exposureUs) <= 1.0 &&
               std::fabs(took.second - it->second.analogGain * it->second.digitalGain) <= 0.002;
    };
    const auto pairedLine = [&](const char *who, const std::map<UINT32, std::pair<double, double>> &took) {
        UINT32 pairedFrames = 0, pairedOwn = 0, pairedLater = 0, pairedEarlier = 0;
        for (const UINT32 frame : delivered)
        {
            const auto it = took.find(frame);
            if (it == took.end() || used.count(frame) == 0)
                continue;
            ++pairedFrames;
            if (sameExposure(it->second, frame))
                ++pairedOwn;
            else if (sameExposure(it->second, frame + 1))
                ++pairedLater;
            else if (frame > 1 && sameExposure(it->second, frame - 1))
                ++pairedEarlier;
        }
        printf("%s: statistics taken with their own frame's exposure on %u of %u frames, the next frame's on %u, the "
               "frame before's on %u\n",
               who, pairedOwn, pairedFrames, pairedLater, pairedEarlier);
    };
    pairedLine("3a", taken);
    printf("3a: isp updates in the payload: %u frames from frame %u, %u carried their own update, %u missing, %u "
           "late, %u updates moved, %u of them from the step on\n",
           payloadFrames, firstUpdate, own, missing, late, moved, movedAfterStep);
    for (const Span &span : spans)
        printf("ae %s at frame %u: converged at frame %u, steady mean %.2f (frames %u-%u)\n", span.name, span.from,
               span.converged, span.mean, span.steadyFrom, span.to);
    const auto spanOf = [&](const char *name) -> const Span * {
        for (const Span &span : spans)
            if (std::strcmp(span.name, name) == 0)
                return &span;
        return nullptr;
    };
    if (const Span *ev = spanOf("ev"); ev != nullptr)
    {
        // The level the EV change moved the steady mean to, against the span before it.
        const Span &before = *(ev - 1);
        printf("3a: EV control %+d sixths at frame %u: steady mean %.2f -> %.2f (x%.3f)\n", evSixths, ev->from,
               before.mean, ev->mean, before.mean > 0 ? ev->mean / before.mean : 0.0);
    }
    else if (evSixths != 0 && evFrame <= 1)
        printf("3a: EV control %+d sixths before the stream\n", evSixths);
    else if (evSixths != 0)
        printf("3a: EV control %+d sixths at frame %d: not reached\n", evSixths, evFrame);
    const Span *stepSpan = spanOf("step");
    printf("3a: statistics %u/%d from psys, isp updates %u, ae converged at frame %u, again at frame %u\n",
           statistics.load(), frames, updates.load(), spans.front().converged,
           stepSpan != nullptr ? stepSpan->converged : 0u);
    if (rgbir)
    {
        printf("rgbir: preview delivered %u of %u, infrared delivered %u of %u: %u made by psys, %u of their own raw "
               "frame; psys commands 187 %lu, 189 %lu\n",
               previewStats.delivered, previewStats.fed, irDelivered.load(), irStats.fed, irFromPsys.load(),
               irOwnFrame.load(), static_cast<unsigned long>(commands[0]), static_cast<unsigned long>(commands[1]));
        // From the frame on which the companion's AE stays converged to the end.
        UINT32 irFrom = 0;
        for (UINT32 frame = 1; frame <= last; ++frame)
            if (irConverged.count(frame) == 0)
                irFrom = 0;
            else if (irFrom == 0)
                irFrom = frame;
        // The infrared image is the raw frame's: its exposure is the one the sensor used for that frame.
        pairedLine("ir", irTaken);
        printf("ir: %zu companion runs, %lu statistics of the infrared images from psys, %u handed to the companion\n",
               irRuns.size(), static_cast<unsigned long>(irStatistics), irHandedOver.load());
        if (irFrom != 0)
            printf("ir: converged at frame %u mean %.2f target %.2f\n", irFrom, irMean, irTarget);
        else
            printf("ir: not converged mean %.2f target %.2f\n", irMean, irTarget);
    }
    if (measure)
    {
        std::vector<int32_t> lens;
        for (const UINT32 frame : delivered)
            lens.push_back(used[frame].lensPosition);
        measured.SetLensRun(std::move(lens));
        if (sharpest >= 0 && !delivered.empty())
        {
            // What the preview's road reads: the preview alone runs on the binned 16:9 band.
            constexpr uint32_t kRawWidth = 2048, kRawHeight = 1152;
            const Sim3AFrameInfo &info = used[delivered.back()];
            const FocusFrame last{delivered.back(), info.exposureUs, info.analogGain, info.digitalGain};
            double reference = 0;
            if (FocusReferenceSharpness(choice, last, sharpest, kRawWidth, kRawHeight, previewWidth, previewHeight,
                                        &reference))
                measured.SetFocusReference(sharpest, reference);
            else
                printf("af: no in-focus reference\n");
        }
        measured.SetToneRun(ToneRun(delivered, used), TunedMidGrey());
        const std::vector<std::string> lines = measured.Lines();
        for (const std::string &line : lines)
            printf("%s\n", line.c_str());
        if (lines.empty())
            printf("measure: no frame measured\n");
    }
    return 0;
}
