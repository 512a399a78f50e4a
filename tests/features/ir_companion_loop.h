// The closed RGB-IR loop on the simulated camera in its RGB-IR verification mode: each pumped frame renders the
// colour statistics for the main controller (as ctrl3a_loop does), then the IR image's statistics, which go,
// flagged IR, to the companion's statistics ring and run its frame step on the calling thread. Used by the tests
// and the host's `3a rgbir=1` command.
#pragma once

#include "common/RegistrySettings.h"
#include "features/AdvCI3AIR.h"
#include "tests/ctrl3a/ctrl3a_loop.h"

#include <platform/registry.h>

#include <cwchar>
#include <string>
#include <vector>

namespace ir_loop
{
constexpr WCHAR kParametersKey[] = L"SYSTEM\\CurrentControlSet\\Services\\OrvexCamera\\Parameters";
constexpr WCHAR kCameraKey[] = L"SOFTWARE\\Orvex\\Camera";

// A registry of this process only with the verification switch on and the AE solution given (settings above 128
// live in the camera key).
inline void WriteRgbIrSettings(DWORD solution)
{
    OrvexRegSetAutoLoad(false);
    OrvexRegReset();
    RegistrySettings::DestroyInstance();
    RegistrySettings::ResetTable();
    wcscpy_s(g_RegistrySettingsKeyPath, MAX_PATH, kParametersKey);
    RegistrySettings::CreateMachineKey(kParametersKey);
    RegistrySettings::WriteMachineDword(kParametersKey, L"VerifyRGBIRWithNonRealSensor", 1);
    RegistrySettings::CreateMachineKey(kCameraKey);
    RegistrySettings::WriteMachineDword(kCameraKey, L"RGBIRAESolution", solution);
    RegistrySettings::DestroyInstance();
    RegistrySettings::ResetTable();
    RegistrySettings::Instance()->LoadAll();
}

// The simulated module as the substitute sensor of the verification mode (camera kind 10).
inline CAdvCISensorInfo SubstituteSensorRecord(const std::string &tuningFolder)
{
    CAdvCISensorInfo info = ctrl3a_loop::SimModuleRecord(tuningFolder);
    info.cameraKind = 10;
    return info;
}

// What the IR image of one pumped frame was exposed with and its mean.
struct IrFrame
{
    Sim3AFrameInfo sim = {};
    bool rendered = false;
};

// The mean luma level of a rendered frame's statistics: the luma the 3A library's AE works on is the mean of a
// Bayer cell's four colours, so it is the mean over the four channel histograms of record 103 (set A). -1 when
// the buffer holds no whole histogram record.
inline double StatisticsLumaMean(const std::vector<BYTE> &statistics)
{
    constexpr UINT32 kHistogramTag = 103, kHeader = 8, kBins = 256, kChannels = 4;
    for (size_t at = 0; at + kHeader <= statistics.size();)
    {
        UINT32 tag = 0;
        INT32 size = 0;
        memcpy(&tag, statistics.data() + at, sizeof(tag));
        memcpy(&size, statistics.data() + at + 4, sizeof(size));
        if (size < static_cast<INT32>(kHeader) || static_cast<size_t>(size) > statistics.size() - at)
            return -1.0;
        if (tag == kHistogramTag && static_cast<size_t>(size) >= kHeader + kChannels * kBins * sizeof(UINT32))
        {
            double sum = 0.0, count = 0.0;
            for (UINT32 t = 0; t < kChannels; ++t)
                for (UINT32 i = 0; i < kBins; ++i)
                {
                    UINT32 n = 0;
                    memcpy(&n, statistics.data() + at + kHeader + 4 * (t * kBins + i), sizeof(n));
                    sum += static_cast<double>(n) * i;
                    count += n;
                }
            return count > 0.0 ? sum / count : -1.0;
        }
        at += static_cast<size_t>(size);
    }
    return -1.0;
}

// Turns the camera's RGB-IR verification mode on or off.
inline HRESULT SetRgbIrMode(ctrl3a_loop::SimCameraLoop &loop, bool on)
{
    ULONG word = on ? 1 : 0;
    return loop.Knob(ORVEX_SIM3A_RGBIR_MODE, &word, sizeof(word));
}

// Initialises the controller on the loop's driver and starts a 30 fps stream of the RGB-IR use case 10, with
// which the companion streams beside the controller.
constexpr UINT32 kRgbIrUseCase = 10;
inline HRESULT StartRgbIrStream(ctrl3a_loop::SimCameraLoop &loop, CAdvCI3A *controller)
{
    const HRESULT hr = controller->Initialize(loop.Driver());
    loop.Attach(controller);
    if (FAILED(hr))
        return hr;
    std::vector<BYTE> config = orvex::simcamera::Sim3ACameraConfiguration(1);
    memcpy(config.data(), &kRgbIrUseCase, sizeof(kRgbIrUseCase));
    controller->SetPendingCameraConfig(config.data());
    UINT32 words[2] = {30, 1};
    const HRESULT started = loop.Knob(ORVEX_SIM3A_START_STREAM, words, sizeof(words));
    controller->OnISPUpdate();
    return started;
}

// After a colour frame (ctrl3a_loop::SimCameraLoop::Step): the IR image of that frame into the companion, its
// frame steps run, and what the IR image was exposed with read back.
inline bool StepIr(ctrl3a_loop::SimCameraLoop &loop, CAdvCI3AIR &companion, std::vector<BYTE> *buffer, IrFrame *out)
{
    buffer->resize(kSim3AStatisticsSize);
    ULONG returned = 0;
    *out = IrFrame{};
    if (FAILED(loop.Knob(ORVEX_SIM3A_RENDER_IR, buffer->data(), static_cast<ULONG>(buffer->size()), KSPROPERTY_TYPE_GET,
                         &returned)))
        return false;
    const UINT32 frame = loop.Frame();
    // The IR image is the colour frame's: stamped on the loop's clock at that frame's time. The IR flag marks the
    // statistics the AE can use on the companion.
    companion.ReceiveKernelStatistics(buffer->data(), returned, frame, loop.FrameStamp100ns(), 1, 1);
    for (UINT32 n = companion.TakePendingFrameCount(); n > 0; --n)
    {
        companion.PrepareFrame();
        companion.OnNewFrameReady();
    }
    KSP_NODE node = {};
    node.Property.Set = ORVEX_SIMCAMERA_3A_PROPSET;
    node.Property.Id = ORVEX_SIM3A_IR_FRAME_INFO;
    node.Property.Flags = KSPROPERTY_TYPE_GET;
    node.NodeId = frame;
    ULONG size = 0;
    out->rendered =
        SUCCEEDED(loop.Driver()->KsProperty(&node.Property, sizeof(node), &out->sim, sizeof(out->sim), &size));
    return out->rendered;
}
} // namespace ir_loop
