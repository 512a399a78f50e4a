// The use-case manager below the transform, on the simulated camera: the simulated graph files and their
// graph-configuration manager, the simulated PSYS device with its completion pump, the simulated driver's
// stream-settings methods, raw-capture pins that play the input system, and a host that does for the manager
// what the transform does. Shared by the tests and the host's usecase command.
#pragma once

#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "hal/GraphConfigManager.h"
#include "hal/UCManager.h"
#include "sim/camera/sim_camera_stream_settings.h"
#include "tests/hal/hal_device_road.h"

namespace hal_usecase
{

// A raw-capture pin as the use-case manager sees it: observers in a list under a lock; each frame goes to every
// observer, then the pipeline of each that took it is triggered.
class RawPin final : public IMFTSubject
{
  public:
    void Attach(IMFTObserver *observer) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_observers.push_back(observer);
    }
    void Detach(IMFTObserver *observer) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        std::erase(m_observers, observer);
    }
    void Notify(IMFSample *) override
    {
    }
    void Start() override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_captureStates.push_back(2);
    }
    void Stop() override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_captureStates.push_back(0);
    }
    // Offers one raw frame; answers how many observers took it.
    uint32_t Deliver(IsysFrameRecord record)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        record.accepted = 0;
        std::vector<IMFTObserver *> taken;
        for (IMFTObserver *observer : m_observers)
            if (observer->OnNewInput(&record))
                taken.push_back(observer);
        for (IMFTObserver *observer : taken)
            observer->TriggerPipeline();
        return static_cast<uint32_t>(taken.size());
    }
    size_t ObserverCount()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_observers.size();
    }
    std::vector<uint32_t> CaptureStates()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_captureStates;
    }

  private:
    std::mutex m_lock;
    std::vector<IMFTObserver *> m_observers;
    std::vector<uint32_t> m_captureStates;
};

// A raw frame of this sequence number as the input system hands it over (pin's still kind and input index).
inline IsysFrameRecord RawFrame(uint32_t sequence, uint32_t stillKind = 5, uint32_t input = 0)
{
    IsysFrameRecord record = hal_device::DeviceRoad::Frame(sequence).slots[0];
    record.captureMode = stillKind;
    record.inputSlot = input;
    return record;
}

// What the transform does for the manager, recorded.
class Host final : public IUCManagerHost
{
  public:
    bool PsysIoctl(void *argument, UINT32 code) override
    {
        return fd != 0 && ka_cipr_ioctl(fd, code, argument) == 0;
    }
    bool Apply3AControl(StreamRequest *) override
    {
        ++controlsApplied;
        return true;
    }
    UINT32 GetDeviceSetting(UINT32 id, UINT32 defaultValue) override
    {
        for (const auto &[setting, value] : settings)
            if (setting == id)
                return value;
        return defaultValue;
    }
    HRESULT SendStreamSettings(UINT32 id, DriverStreamSettings *block) override
    {
        KSMETHOD method{};
        method.Set = kDriverStreamSettingsMethodSet;
        method.Id = id;
        method.Flags = kDriverStreamSettingsMethodFlags;
        ULONG returned = 0;
        HRESULT hr = E_FAIL;
        driver.Method(&method, sizeof(method), block, sizeof(*block), &returned, &hr);
        return hr;
    }
    IStreamConfigProvider *WaitForConfigProvider(UINT32) override
    {
        return provider;
    }
    CAdvCIExtControl *GetExtControl() override
    {
        return extControl;
    }
    bool WantsAuxiliaryStream() override
    {
        return wantsAuxiliary;
    }
    bool IsSequenceMode() override
    {
        return sequenceMode;
    }
    void SetAuxiliaryStreamState(UINT32 state) override
    {
        auxiliaryStates.push_back(state);
    }
    bool StartOutputPin(UINT32 index, COutPin *) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        outputEvents.push_back("start " + std::to_string(index));
        return true;
    }
    void StopOutputPin(UINT32 index, COutPin *) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        outputEvents.push_back("stop " + std::to_string(index));
    }
    bool SetRawPinMediaType(IMFTSubject *, UINT32 width, UINT32 height, UINT32 *stride) override
    {
        rawPinSize = {width, height};
        *stride = width * 2;
        return true;
    }
    bool ApplyStreamSettings(const DriverStreamSettings *block, const GUID *, UINT32, IMFMediaType *, UINT32,
                             UINT32) override
    {
        applied = *block;
        return true;
    }

    uint64_t fd = 0;
    IStreamConfigProvider *provider = nullptr;
    CAdvCIExtControl *extControl = nullptr;
    bool wantsAuxiliary = false;
    bool sequenceMode = false;
    std::vector<UINT32> auxiliaryStates;
    orvex::simcamera::SimStreamSettingsDriver driver;
    std::vector<std::pair<UINT32, UINT32>> settings;
    uint32_t controlsApplied = 0;
    std::mutex mutex;
    std::vector<std::string> outputEvents;
    DssSize rawPinSize{};
    DriverStreamSettings applied{};
};

// Owner of the use cases' pipelines: the device road's answers, and message 21 answered as told.
class Owner final : public hal_device::DeviceOwner
{
  public:
    using DeviceOwner::DeviceOwner;
    static uint64_t Callback(void *context, CallbackParams *params)
    {
        auto *owner = static_cast<Owner *>(context);
        const uint64_t answer = owner->Take(params);
        if (params->type == HAL_REQUEST_STILL_DECISION)
            return owner->takeStills ? 1 : 0;
        return answer;
    }
    std::atomic<bool> takeStills{true};
};

// The road's parameter block, laid over the stream's size, with the Bayer input feeder's crop off: the raw frames
// are the sensor mode's and the infrared pipe's input the stream's, and the feeder then passes each group's frame on
// whole, as the graph's entries without the feeder's geometry have it.
inline std::vector<uint8_t> RoadParameterBlock(uint32_t width, uint32_t height)
{
    constexpr uint32_t kFeederCrop = 34076;
    std::vector<uint8_t> block = hal_device::ParameterBlock(width, height);
    for (size_t at = 0; at + KA_P2P_RECORD_HEADER_SIZE <= block.size();)
    {
        uint32_t uuid = 0, size = 0;
        std::memcpy(&uuid, block.data() + at, 4);
        std::memcpy(&size, block.data() + at + 4, 4);
        if (size < KA_P2P_RECORD_HEADER_SIZE)
            break;
        if (uuid == kFeederCrop && size >= KA_P2P_RECORD_HEADER_SIZE + 4)
            std::memset(block.data() + at + KA_P2P_RECORD_HEADER_SIZE, 0, 4);
        at += size;
    }
    return block;
}

// The whole road, opened and closed in order.
class Road
{
  public:
    // The raw input is the output of the sensor mode the simulated settings choose for the video size: the whole
    // array at 30 fps, the 16:9 band beside the 3840x2160 video.
    Road(uint32_t width = 1920, uint32_t height = 1080)
        : m_owner(RoadParameterBlock(width, height), width > 2048 ? 4096 * 2 * 2304 : 4096 * 2 * 3072)
    {
    }
    ~Road()
    {
        Close();
    }
    Road(const Road &) = delete;
    Road &operator=(const Road &) = delete;

    using ManagerFactory = std::function<std::unique_ptr<zeb6_UCManager>(IUCManagerHost *)>;
    bool Open(const std::string &graphFolder, const ManagerFactory &make = nullptr)
    {
        if (const char *failed = m_session.Open())
            return Fail(failed);
        GraphConfigManager::AddCustomKeys();
        m_files =
            GraphConfigManager::ParseGraphFiles((graphFolder + "/graph_descriptor.xml").c_str(),
                                                (graphFolder + "/graph_settings_SIMS4K_QHWX9001_DEFAULT.xml").c_str());
        if (m_files == nullptr)
            return Fail("parse the graph files");
        m_graph = std::make_unique<GraphConfigManager>(0, 0, m_files);
        host.fd = m_session.Fd();
        host.provider = m_graph.get();
        manager = make != nullptr ? make(&host) : std::make_unique<zeb6_UCManager>(&host);
        for (uint32_t id : {0u, 1u, 3u})
            manager->RegisterInputPin(id, &pins[id]);
        for (uint32_t j = 0; j < 4; ++j)
            manager->RegisterOutputPin(j, reinterpret_cast<COutPin *>(&m_outputPinTokens[j]));
        return true;
    }

    // The stream request as the transform fills it for a state change.
    StreamRequest Request()
    {
        StreamRequest request{};
        request.ownerContext = &m_owner;
        request.ownerCallback = Owner::Callback;
        request.psysDevice = reinterpret_cast<uintptr_t>(m_session.Device());
        request.transformValue = 15;
        request.rawBitsPerSample = 10;
        request.auxiliaryPort = PORT_CLASS_NONE;
        request.parentWorkQueueId = m_session.ParentQueue();
        return request;
    }

    // One output-stream state change, bracketed by request 28 as the transform brackets it.
    bool SetState(uint32_t stream, uint32_t state, uint32_t width, uint32_t height, uint32_t fps = 30,
                  StreamRequest *pRequest = nullptr)
    {
        StreamRequest request = Request();
        if (pRequest != nullptr)
            request = *pRequest;
        FrameFormatInfo format{width, height, {'N', 'V', '1', '2'}, width, 12, fps};
        if (stream == 3)
            format = {width, height, {'G', 'R', '1', '0'}, width * 2, 10, fps};
        uint8_t open = 1;
        ka_cipr_ioctl(m_session.Fd(), PsysRequestCode(28), &open);
        const bool ok = manager->SetStreamState(stream, state, &format, &request, nullptr, nullptr);
        uint8_t close = 0;
        ka_cipr_ioctl(m_session.Fd(), PsysRequestCode(28), &close);
        // The stand-in payload encoders of the kernels the library has none for yet.
        for (uint32_t slot = 0; slot < UC_TYPE_COUNT; ++slot)
        {
            auto *useCase = dynamic_cast<zeb6_PSysUseCase *>(manager->GetUseCase(slot));
            auto *pipeline = useCase != nullptr ? dynamic_cast<zeb6_HalPipeline *>(useCase->Pipeline()) : nullptr;
            if (pipeline == nullptr)
                continue;
            for (const zeb6_HalStage *stage : pipeline->Stages())
                hal_device::GiveStandInEncoders(pipeline->ZebController(), stage->Uid());
        }
        if (pRequest != nullptr)
            *pRequest = request;
        return ok;
    }

    // The PSYS requests 16 to 29 the device took since the last call, as "number=argument" texts.
    std::vector<std::string> TakeStreamingRequests()
    {
        std::vector<std::string> trace;
        for (const orvex::sim::PsysRequestRecord &r : m_session.Device()->Requests())
        {
            if (r.request < 16 || r.request > 29)
                continue;
            std::string text = std::to_string(r.request);
            if (r.argument.size() >= 4)
            {
                uint32_t value = 0;
                std::memcpy(&value, r.argument.data(), 4);
                text += "=" + std::to_string(value);
            }
            else if (r.argument.size() == 1)
                text += "=" + std::to_string(r.argument[0]);
            trace.push_back(text);
        }
        m_session.Device()->ClearRequests();
        return trace;
    }

    void Close()
    {
        manager.reset();
        m_graph.reset();
        if (m_files != nullptr)
        {
            GraphConfigManager::ReleaseGraphFiles(m_files);
            delete m_files;
            m_files = nullptr;
        }
        m_session.Close();
    }

    IStreamConfigProvider *Provider() const
    {
        return m_graph.get();
    }
    Owner &FrameOwner()
    {
        return m_owner;
    }
    orvex::sim::PsysDevice *Device() const
    {
        return m_session.Device();
    }
    const std::string &Error() const
    {
        return m_error;
    }

    Host host;
    RawPin pins[zeb6_UCManager::kRawPins];
    std::unique_ptr<zeb6_UCManager> manager;

  private:
    bool Fail(const char *what)
    {
        m_error = what;
        return false;
    }

    Owner m_owner;
    hal_device::DeviceSession m_session;
    ParsedGraphFiles *m_files = nullptr;
    std::unique_ptr<GraphConfigManager> m_graph;
    int m_outputPinTokens[4] = {};
    std::string m_error;
};
} // namespace hal_usecase
