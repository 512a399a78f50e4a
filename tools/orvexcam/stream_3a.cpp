// `orvexcam stream --3a scene=NAME brightness=B step=F@N`: the preview streams the scene with the transform's own 3A
// loop running on the statistics the PSYS device produces. With a step the scene becomes F times brighter from frame
// N on. Each frame prints the exposure its settings carry (what the controller's 3A step sent for it), the exposure
// the sensor used and the mean level the sensor delivered; the summary line counts the statistics the transform
// handed to the 3A step, the ISP updates the controller answered the pipeline's parameter requests with, and the
// frames from which the exposure sent stayed settled before and after the step. The statistics and updates are
// counted from the transform's software trace, as a trace tool would see them.
#include "streamhost.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

using namespace orvexhost;

namespace
{
// The frame from which every exposure in [first, last] stays within `tolerance` of the last one; 0 when there is
// no exposure at `last`.
int SettledFrom(const std::map<int, double> &sent, int first, int last, double tolerance)
{
    const auto end = sent.find(last);
    if (end == sent.end() || end->second <= 0)
        return 0;
    int settled = last;
    for (int f = last; f >= first; --f)
    {
        const auto it = sent.find(f);
        if (it == sent.end() || std::abs(it->second / end->second - 1.0) > tolerance)
            break;
        settled = f;
    }
    return settled;
}

bool StartsWith(const char *text, size_t length, const char *head)
{
    const size_t n = std::strlen(head);
    return length >= n && std::strncmp(text, head, n) == 0;
}
} // namespace

int RunScene3AStreaming(int frames, const std::string &scene, const std::string &illuminant, float brightness,
                        double stepFactor, int stepFrame)
{
    std::atomic<UINT32> statistics{0}, updates{0}, skipped{0}, twice{0};
    std::mutex lock;
    // By the sensor frame each delivered preview frame was made from (its time stamp's frame).
    std::map<UINT32, double> sentUs;
    std::vector<UINT32> delivered;
    UINT32 withoutSettings = 0;
    std::map<UINT32, Sim3AFrameInfo> used;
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
        };
        const Role preview = {"preview", {0}};
        std::vector<ComPtr<IMFMediaType>> types;
        ok = host.Open();
        ok = ok && SUCCEEDED(host.DriverSet(ORVEX_SIMCAMERA_3A_PROPSET, ORVEX_SIM3A_SCENE_NAME, scene.data(),
                                            static_cast<ULONG>(scene.size())));
        ok = ok && SUCCEEDED(host.DriverSet(ORVEX_SIMCAMERA_3A_PROPSET, ORVEX_SIM3A_ILLUMINANT, illuminant.data(),
                                            static_cast<ULONG>(illuminant.size())));
        ok = ok &&
             SUCCEEDED(host.DriverSet(ORVEX_SIMCAMERA_3A_PROPSET, ORVEX_SIM3A_SCENE, &brightness, sizeof(brightness)));
        ok = ok && StartRole(host, preview, types) && SUCCEEDED(host.Message(MFT_MESSAGE_NOTIFY_BEGIN_STREAMING));
        for (int frame = 1; ok && frame <= frames; ++frame)
        {
            // The scene's light, not the exposure: the 3A loop has to follow it.
            if (frame == stepFrame)
            {
                const float stepped = static_cast<float>(brightness * stepFactor);
                ok =
                    SUCCEEDED(host.DriverSet(ORVEX_SIMCAMERA_3A_PROPSET, ORVEX_SIM3A_SCENE, &stepped, sizeof(stepped)));
            }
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
        ok = SUCCEEDED(host.Shutdown()) && ok;
        host.Close();
    }
    if (!ok)
    {
        printf("stream: failed\n");
        return 1;
    }
    std::lock_guard<std::mutex> guard(lock);
    // Frames are counted in the order the preview delivered them; each line names its sensor frame.
    std::map<int, double> sentByOrder;
    for (size_t i = 0; i < delivered.size(); ++i)
    {
        const int order = static_cast<int>(i) + 1;
        const auto it = sentUs.find(delivered[i]);
        const Sim3AFrameInfo &info = used[delivered[i]];
        if (it != sentUs.end())
        {
            sentByOrder[order] = it->second;
            printf("frame %d (sensor frame %u) exposure sent %.0f us, used %.0f us, statistics mean %.2f\n", order,
                   delivered[i], it->second, info.exposureUs, info.mean);
        }
        else
            printf("frame %d (sensor frame %u) exposure sent none, used %.0f us, statistics mean %.2f\n", order,
                   delivered[i], info.exposureUs, info.mean);
    }
    const int count = static_cast<int>(delivered.size());
    const int step = stepFrame > 0 && stepFrame <= count ? stepFrame : count + 1;
    const int first = SettledFrom(sentByOrder, 1, step - 1, 0.02);
    const int again = step <= count ? SettledFrom(sentByOrder, step, count, 0.02) : 0;
    printf("3a: frames delivered %d, without settings %u, statistics skipped %u, received twice %u\n", count,
           withoutSettings, skipped.load(), twice.load());
    printf("3a: statistics %u/%d from psys, isp updates %u, ae converged at frame %d, again at frame %d\n",
           statistics.load(), frames, updates.load(), first, again);
    return 0;
}
