// The closed 3A loop on the simulated camera, pumped by hand: the simulated sensor renders a frame's statistics
// at the exposure in effect, the controller takes them as the pipeline hands them over, stamped on the performance
// counter in 100-ns units, and the frame work item's steps run on the calling thread. Used by the tests, the host's
// `3a` command and the benchmark.
//
// While the camera is open the loop holds the process's performance counter and moves it one frame time per frame
// from 0: a frame starts and is stamped at its time, and its statistics are taken on when it has been read out, as
// the next frame starts. So the statistics stamps and what the controller times on the counter (the lens moves the
// focus search waits out) read one clock that runs at the camera's frame rate however fast or slowly the frames are
// pumped.
#pragma once

#include "ctrl3a/AdvCI3A.h"
#include "sim/camera/sim_camera_3a.h"
#include "sim/camera/simcamera.h"

#include <platform/com.h>
#include <platform/crt.h>
#include <platform/module.h>
#include <platform/sysinfo.h>
#include <platform/sysinfo_testhooks.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace ctrl3a_loop
{
// The simulated module's sensor record, its tuning files in the given folder.
inline CAdvCISensorInfo SimModuleRecord(const std::string &tuningFolder)
{
    CAdvCISensorInfo info = {};
    memcpy(info.sensorName, "SIMS4K", 7);
    memcpy(info.moduleString, "QHWX9001", 9);
    memcpy(info.tuningVariant, "DEFAULT", 8);
    info.repeatExposureSource = 1; // the module's frames take an exposure each
    info.tuningFolderSwitch = 1;
    for (size_t i = 0; i < tuningFolder.size() && i + 1 < 260; ++i)
        info.tuningPath2[i] = static_cast<WCHAR>(tuningFolder[i]);
    return info;
}

// What one pumped frame shows: what the sensor used and the entry the pins would read for the frame.
struct LoopFrame
{
    Sim3AFrameInfo sim = {};
    bool published = false;
    UINT32 entryExposureUs = 0;
    float entryAnalogGain = 0.0f;
    float entryDigitalGain = 0.0f;
};

class SimCameraLoop
{
  public:
    SimCameraLoop() = default;
    ~SimCameraLoop()
    {
        Close();
        if (m_module != nullptr)
            FreeLibrary(m_module);
    }
    SimCameraLoop(const SimCameraLoop &) = delete;
    SimCameraLoop &operator=(const SimCameraLoop &) = delete;

    // Loads the simulated camera and opens its driver; the NVM image (may be empty) is what the driver serves.
    bool Open(const char *cameraModule, const std::vector<BYTE> &nvm, std::string *why)
    {
        // The driver module stays loaded from the first open: what the driver keeps between uses of the camera
        // lives there.
        HoldClock(m_frame);
        if (m_module == nullptr)
            m_module = LoadLibraryA(cameraModule);
        auto create = m_module != nullptr ? reinterpret_cast<PFN_OrvexSimCameraCreateSource>(
                                                GetProcAddress(m_module, "OrvexSimCameraCreateSource"))
                                          : nullptr;
        if (create == nullptr || FAILED(create(m_source.ReleaseAndGetAddressOf())) || FAILED(m_source.As(&m_driver)))
        {
            *why = "the simulated camera cannot be opened";
            return false;
        }
        ULONG dual = 0;
        if (FAILED(Knob(ORVEX_SIM3A_NVM_IMAGE, const_cast<BYTE *>(nvm.data()), static_cast<ULONG>(nvm.size()))) ||
            FAILED(Knob(ORVEX_SIM3A_DUAL_MODULE, &dual, sizeof(dual))))
        {
            *why = "the simulated camera refuses its settings";
            return false;
        }
        return true;
    }

    // Starts the controller on the driver and the stream; `controller` outlives the loop's use of it.
    HRESULT Start(CAdvCI3A *controller)
    {
        m_controller = controller;
        const HRESULT hr = controller->Initialize(m_driver.Get());
        if (SUCCEEDED(hr))
            StartStream(30, 1);
        return hr;
    }

    // A controller the caller initialised itself: the loop steps and releases it.
    void Attach(CAdvCI3A *controller)
    {
        m_controller = controller;
    }

    // The transform's camera configuration for the mode, then the driver's stream-start update of a preview at
    // the rate, drained as the ISP-update work item does.
    void StartStream(UINT32 frameRate, UINT32 mode)
    {
        const std::vector<BYTE> config = orvex::simcamera::Sim3ACameraConfiguration(mode);
        m_controller->SetPendingCameraConfig(config.data());
        UINT32 words[2] = {frameRate, mode};
        Knob(ORVEX_SIM3A_START_STREAM, words, sizeof(words));
        m_controller->OnISPUpdate();
    }

    // One frame: render, hand over, run the frame work item's steps, read back what the sensor and the entry
    // hold. False when the camera could not render.
    bool Step(LoopFrame *out)
    {
        // The frame starts a frame time after the one before: the sensor renders it and the pipeline stamps its
        // statistics at that time.
        m_statistics.resize(kSim3AStatisticsSize + kSim3AMotionRecordSize + kSim3APdafRecordSize);
        ULONG returned = 0;
        ++m_frame;
        HoldClock(m_frame);
        if (FAILED(Knob(ORVEX_SIM3A_RENDER, m_statistics.data(), static_cast<ULONG>(m_statistics.size()),
                        KSPROPERTY_TYPE_GET, &returned)))
        {
            // The clock stays where the last frame's steps left it, at this frame's start.
            --m_frame;
            return false;
        }
        m_statistics.resize(returned);
        m_controller->ReceiveKernelStatistics(m_statistics.data(), returned, m_frame, Now100ns(), frameMark, 1);
        // They reach the controller when the frame has been read out, as the next frame starts: its steps, and the
        // lens moves they send, are timed then.
        HoldClock(m_frame + 1);
        for (UINT32 n = m_controller->TakePendingFrameCount(); n > 0; --n)
        {
            m_controller->PrepareFrame();
            m_controller->OnNewFrameReady();
        }
        *out = LoopFrame{};
        out->sim = FrameInfo(m_frame);
        IspFrameKey key = {};
        key.frameNumber = m_frame;
        IspSettingsEntry *entry = nullptr;
        bool fellBack = false;
        CIspSettingsQueue &queue = m_controller->GetFrameSettingsQueue();
        const UINT32 index = queue.GetEntryForFrame(&key, &entry, &fellBack);
        if (index != kIspNoEntry && entry != nullptr)
        {
            out->published = !fellBack && entry->frameKey.frameNumber == m_frame;
            out->entryExposureUs = entry->exposureTime;
            out->entryAnalogGain = entry->analogGain;
            out->entryDigitalGain = entry->digitalGain;
            queue.ReleaseEntry(index, &entry);
        }
        return true;
    }

    Sim3AFrameInfo FrameInfo(UINT32 frame)
    {
        KSP_NODE node = {};
        node.Property.Set = ORVEX_SIMCAMERA_3A_PROPSET;
        node.Property.Id = ORVEX_SIM3A_FRAME_INFO;
        node.Property.Flags = KSPROPERTY_TYPE_GET;
        node.NodeId = frame;
        Sim3AFrameInfo info = {};
        ULONG returned = 0;
        m_driver->KsProperty(&node.Property, sizeof(node), &info, sizeof(info), &returned);
        return info;
    }

    // The driver's stream-stop update, drained as the ISP-update work item does.
    void StopStream()
    {
        Knob(ORVEX_SIM3A_STOP_STREAM, nullptr, 0);
        m_controller->OnISPUpdate();
    }

    // The controller goes away before the loop: the loop no longer releases it.
    void Detach(const CAdvCI3A *controller)
    {
        if (m_controller == controller)
            m_controller = nullptr;
    }

    // Releases the controller's hold on the driver, then closes the camera.
    void Close()
    {
        if (m_controller != nullptr)
            m_controller->FinalRelease();
        m_controller = nullptr;
        m_driver = nullptr;
        m_source = nullptr;
        m_frame = 0;
        OrvexReleasePerformanceCounter();
    }

    // The stamp of the frame pumped last, on the performance counter in 100-ns units.
    UINT64 FrameStamp100ns() const
    {
        return static_cast<UINT64>(m_frame) * kSim3AFrameTime100ns;
    }

    HRESULT Knob(ULONG id, void *data, ULONG size, ULONG flags = KSPROPERTY_TYPE_SET, ULONG *returned = nullptr)
    {
        KSPROPERTY property = {};
        property.Set = ORVEX_SIMCAMERA_3A_PROPSET;
        property.Id = id;
        property.Flags = flags;
        ULONG count = 0;
        return m_driver->KsProperty(&property, sizeof(property), data, size, returned != nullptr ? returned : &count);
    }
    HRESULT SetScene(float brightness)
    {
        return Knob(ORVEX_SIM3A_SCENE, &brightness, sizeof(brightness));
    }
    HRESULT SetDelay(ULONG frames)
    {
        return Knob(ORVEX_SIM3A_EXPOSURE_DELAY, &frames, sizeof(frames));
    }
    ULONG Word(ULONG id)
    {
        ULONG value = 0;
        Knob(id, &value, sizeof(value), KSPROPERTY_TYPE_GET);
        return value;
    }
    IKsControl *Driver() const
    {
        return m_driver.Get();
    }
    const std::vector<BYTE> &LastStatistics() const
    {
        return m_statistics;
    }
    UINT32 Frame() const
    {
        return m_frame;
    }

    // The frame-kind byte the pipeline hands over with each frame's statistics (IR or colour frame).
    BYTE frameMark = 0;

  private:
    // The performance counter in 100-ns units.
    static UINT64 Now100ns()
    {
        LARGE_INTEGER now = {};
        QueryPerformanceCounter(&now);
        return static_cast<UINT64>(now.QuadPart);
    }
    // Holds the performance counter at the start of the given frame (0: the stream's start).
    static void HoldClock(UINT32 frame)
    {
        OrvexHoldPerformanceCounter(static_cast<LONGLONG>(frame) * static_cast<LONGLONG>(kSim3AFrameTime100ns));
    }

    HMODULE m_module = nullptr;
    ComPtr<IMFTransform> m_source;
    ComPtr<IKsControl> m_driver;
    CAdvCI3A *m_controller = nullptr;
    std::vector<BYTE> m_statistics;
    UINT32 m_frame = 0;
};

inline std::vector<BYTE> ReadFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<BYTE>(std::istreambuf_iterator<char>(in), {});
}
} // namespace ctrl3a_loop
