// `orvexcam stream --3a scene=NAME brightness=B step=F@N [ev=S]`: the preview streams the scene with the transform's
// own 3A loop running on the statistics the PSYS device produces. With a step the scene becomes F times brighter
// from sensor frame N on; with ev=S an application sets the EV-compensation control to S sixth steps before the
// stream starts. Each frame prints the exposure its settings carry (what the controller's 3A step sent for it), the
// exposure the sensor used and the mean level the sensor delivered (8-bit levels above black). The summary lines
// count the statistics the transform handed to the 3A step, the ISP updates the controller answered the pipeline's
// parameter requests with, the frames from which the exposure sent stayed settled before and after the step, the
// steady mean level over the settled frames and how many of the exposures the sensor logged took effect two frames
// after they were sent. The statistics and updates are counted from the transform's software trace, as a trace tool
// would see them. With `--measure` the delivered preview is measured against the scene's reference as well
// (stream_measure.h): white balance and chart colour on a chart, shading on a flat field.
#include "stream_measure.h"
#include "streamhost.h"

#include "sim/psys/sim_psys_params.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <vector>

using namespace orvexhost;

namespace
{
// The frame from which every exposure in [first, last] stays within `tolerance` of the one at the last frame that
// has one; 0 when there is none.
int SettledFrom(const std::map<int, double> &sent, int first, int last, double tolerance)
{
    auto it = sent.upper_bound(last);
    if (it == sent.begin() || std::prev(it)->first < first || std::prev(it)->second <= 0)
        return 0;
    const double end = std::prev(it)->second;
    int settled = std::prev(it)->first;
    while (it != sent.begin())
    {
        --it;
        if (it->first < first || std::abs(it->second / end - 1.0) > tolerance)
            break;
        settled = it->first;
    }
    return settled;
}

bool StartsWith(const char *text, size_t length, const char *head)
{
    const size_t n = std::strlen(head);
    return length >= n && std::strncmp(text, head, n) == 0;
}

// The mean of the levels of the frames delivered in the order span [first, last] (orders count from 1); 0 when
// none.
double MeanOver(const std::vector<UINT32> &delivered, const std::map<UINT32, Sim3AFrameInfo> &used, int first, int last)
{
    double sum = 0;
    int count = 0;
    for (int order = std::max(first, 1); order <= std::min(last, static_cast<int>(delivered.size())); ++order)
        if (const auto it = used.find(delivered[static_cast<size_t>(order) - 1]); it != used.end())
            sum += it->second.mean, ++count;
    return count != 0 ? sum / count : 0.0;
}

// The red and blue white-balance gains over green of a sample; 0 when its capture metadata has none. The transform
// reports there the white point it balanced for (red and blue over green, green 1), whose inverse the gains are.
void SampleGains(IMFSample *sample, double *r_gain, double *b_gain)
{
    *r_gain = *b_gain = 0;
    ComPtr<IMFAttributes> metadata;
    float white[3] = {};
    UINT32 size = 0;
    if (FAILED(sample->GetUnknown(MFSampleExtension_CaptureMetadata, IID_PPV_ARGS(metadata.GetAddressOf()))) ||
        FAILED(metadata->GetBlob(MF_CAPTURE_METADATA_WHITEBALANCE_GAINS, reinterpret_cast<UINT8 *>(white),
                                 sizeof(white), &size)) ||
        size != sizeof(white) || !(white[0] > 0) || !(white[1] > 0) || !(white[2] > 0))
        return;
    *r_gain = white[1] / white[0];
    *b_gain = white[1] / white[2];
}
} // namespace

int RunScene3AStreaming(int frames, const sim::SceneChoice &choice, int evSixths, bool measure)
{
    std::atomic<UINT32> statistics{0}, updates{0}, skipped{0}, twice{0};
    // Frames whose AF (101), AWB (102), AE (103) and PDAF (105) blocks the 3A step decoded.
    std::atomic<UINT32> blocks[4] = {0, 0, 0, 0};
    std::mutex lock;
    // By the sensor frame each delivered preview frame was made from (its time stamp's frame).
    std::map<UINT32, double> sentUs;
    std::vector<UINT32> delivered;
    UINT32 withoutSettings = 0;
    std::map<UINT32, Sim3AFrameInfo> used;
    std::vector<Sim3ASensorLogEntry> sensorLog;
    StreamMeasure measured(choice.scene);
    UINT32 previewWidth = 0, previewHeight = 0;
    bool ok = false;
    {
        TransformTrace trace([&](const char *text, size_t length) {
            if (StartsWith(text, length, "CMultipinMft: frame ") && std::strstr(text, " to the 3A step") != nullptr)
                ++statistics;
            else if (StartsWith(text, length, "CMultipinMft::HandleIspConfigRequest frame "))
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
            else if (StartsWith(text, length, "CAdvCI3ABase::ReceiveKernelStatistics: frame ") &&
                     std::strstr(text, " already received") != nullptr)
                ++twice;
        });
        StreamHost host;
        host.onSample = [&](DWORD stream, IMFSample *sample) {
            if (stream != 0)
                return;
            const UINT32 frame = SampleSensorFrame(sample);
            ComPtr<IMFAttributes> metadata;
            UINT64 exposure = 0;
            const bool carried = SUCCEEDED(sample->GetUnknown(MFSampleExtension_CaptureMetadata,
                                                              IID_PPV_ARGS(metadata.GetAddressOf()))) &&
                                 SUCCEEDED(metadata->GetUINT64(MF_CAPTURE_METADATA_EXPOSURE_TIME, &exposure)) &&
                                 exposure != 0;
            std::lock_guard<std::mutex> guard(lock);
            delivered.push_back(frame);
            if (!carried)
                ++withoutSettings;
            else
                sentUs[frame] = static_cast<double>(exposure) / 10.0;
            std::vector<BYTE> picture;
            if (measure && previewWidth != 0 && SampleBytes(sample, &picture))
            {
                double r = 0, b = 0;
                SampleGains(sample, &r, &b);
                measured.Frame(static_cast<uint32_t>(delivered.size()), picture, previewWidth, previewHeight, r, b);
            }
        };
        const Role preview = {"preview", {0}};
        std::vector<ComPtr<IMFMediaType>> types;
        ok = host.Open();
        // The step is the scene's light on the sensor frame itself, not the exposure: the 3A loop has to follow it.
        ok = ok && SUCCEEDED(ApplySceneChoice(host.Driver(), choice));
        // A measured run has the PSYS device apply every stage the transform's ISP records configure, so that what
        // the 3A loop decides shows in the pixels.
        if (ok && measure)
        {
            ULONG stages = orvex::sim::kPsysStagesAll;
            ok = SUCCEEDED(
                host.DriverSet(ORVEX_SIMCAMERA_PROPSET, ORVEX_SIMCAMERA_PSYS_ISP_STAGES, &stages, sizeof(stages)));
            if (!ok)
                printf("measure: the PSYS device takes no ISP stages\n");
        }
        if (ok && evSixths != 0)
        {
            const HRESULT hr = host.SetEvCompensation(evSixths);
            if (FAILED(hr))
                printf("3a: the EV control failed 0x%08x\n", static_cast<unsigned>(hr));
            ok = SUCCEEDED(hr);
        }
        ok = ok && StartRole(host, preview, types);
        UINT64 size = 0;
        if (ok && !types.empty() && SUCCEEDED(types[0]->GetUINT64(MF_MT_FRAME_SIZE, &size)))
        {
            std::lock_guard<std::mutex> guard(lock);
            previewWidth = static_cast<UINT32>(size >> 32);
            previewHeight = static_cast<UINT32>(size);
        }
        ok = ok && SUCCEEDED(host.Message(MFT_MESSAGE_NOTIFY_BEGIN_STREAMING));
        for (int frame = 1; ok && frame <= frames; ++frame)
            ok = host.Feed(FrameStreams(preview), true);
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
        ok = SUCCEEDED(host.Shutdown()) && ok;
        host.Close();
    }
    if (!ok)
    {
        printf("stream: failed\n");
        return 1;
    }
    std::lock_guard<std::mutex> guard(lock);
    // Each line names the order the preview delivered the frame in and the sensor frame it was made from. The 3A
    // step runs once per delivered frame, so the settling is counted in delivered frames; the step lights the
    // first one made from a sensor frame at or past the step's.
    std::map<int, double> sentByOrder;
    const int count = static_cast<int>(delivered.size());
    int step = count + 1;
    for (int order = 1; order <= count; ++order)
    {
        const UINT32 frame = delivered[static_cast<size_t>(order) - 1];
        if (choice.step_frame != 0 && frame >= choice.step_frame && step > count)
            step = order;
        const auto it = sentUs.find(frame);
        const Sim3AFrameInfo &info = used[frame];
        if (it != sentUs.end())
        {
            sentByOrder[order] = it->second;
            printf("frame %d (sensor frame %u) exposure sent %.0f us, used %.0f us, statistics mean %.2f\n", order,
                   frame, it->second, info.exposureUs, info.mean);
        }
        else
            printf("frame %d (sensor frame %u) exposure sent none, used %.0f us, statistics mean %.2f\n", order, frame,
                   info.exposureUs, info.mean);
    }
    const int first = SettledFrom(sentByOrder, 1, step - 1, 0.02);
    const int again = step <= count ? SettledFrom(sentByOrder, step, count, 0.02) : 0;
    // The frame a settled exposure is first sent for shows it; the levels are taken from the next one on.
    const double before = first != 0 ? MeanOver(delivered, used, first + 1, step - 1) : 0.0;
    const double after = again != 0 ? MeanOver(delivered, used, again + 1, count) : 0.0;
    const auto sensorFrame = [&](int order) {
        return order >= 1 && order <= count ? delivered[static_cast<size_t>(order) - 1] : 0u;
    };
    size_t applied = 0, twoLater = 0;
    for (const Sim3ASensorLogEntry &entry : sensorLog)
        if (entry.appliedOn != 0)
            ++applied, twoLater += entry.appliedOn == entry.sentAfter + 2 ? 1 : 0;
    printf("3a: frames delivered %d, without settings %u, statistics skipped %u, received twice %u\n", count,
           withoutSettings, skipped.load(), twice.load());
    printf("3a: blocks decoded 101 %u, 102 %u, 103 %u, 105 %u\n", blocks[0].load(), blocks[1].load(), blocks[2].load(),
           blocks[3].load());
    printf("3a: sensor log %zu exposures sent, %zu applied, %zu of them two frames after they were sent\n",
           sensorLog.size(), applied, twoLater);
    if (evSixths != 0)
        printf("3a: EV control %+d sixths\n", evSixths);
    if (step <= count)
    {
        printf("3a: the step lights frame %d (sensor frame %u); converged at sensor frame %u, again at %u\n", step,
               sensorFrame(step), sensorFrame(first), sensorFrame(again));
        printf("ae steady mean before the step: %.2f (frames %d-%d), after the step: %.2f (frames %d-%d)\n", before,
               first + 1, step - 1, after, again + 1, count);
    }
    else
    {
        printf("3a: converged at sensor frame %u\n", sensorFrame(first));
        printf("ae steady mean: %.2f (frames %d-%d)\n", before, first + 1, count);
    }
    printf("3a: statistics %u/%d from psys, isp updates %u, ae converged at frame %d, again at frame %d\n",
           statistics.load(), frames, updates.load(), first, again);
    if (measure)
    {
        std::vector<int32_t> lens;
        for (const UINT32 frame : delivered)
            lens.push_back(used[frame].lensPosition);
        measured.SetLensRun(std::move(lens));
        const std::vector<std::string> lines = measured.Lines();
        for (const std::string &line : lines)
            printf("%s\n", line.c_str());
        if (lines.empty())
            printf("measure: no frame measured\n");
    }
    return 0;
}
