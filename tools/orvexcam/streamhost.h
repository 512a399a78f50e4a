// The pipeline side of a streaming host: one transform on the simulated camera with the pipeline's event thread
// and output thread, and the roles (sets of output streams) a host starts, feeds and stops.
#pragma once

#include "common/EtwProvider.h"
#include "mft/mftclsid.h"
#include "pins/basepin.h"
#include "pins/gfxpelox.h"
#include "sim/camera/sim_camera_3a.h"
#include "sim/camera/simcamera.h"
#include "sim/camera/simcamera_photo.h"

#include <platform/com.h>
#include <platform/files.h>
#include <platform/mf.h>
#include <platform/mf_testhooks.h>
#include <platform/module.h>
#include <platform/registry.h>
#include <platform/sync.h>
#include <platform/sysinfo.h>
#include <platform/trace.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace orvexhost
{
namespace fs = std::filesystem;

typedef HRESULT (*PFN_GetClassObject)(REFCLSID, REFIID, LPVOID *);

constexpr const char kDriversFolder[] = "c:/windows/system32/drivers/";
constexpr const char kLibraryName[] = "OrvexDeviceMFT.so";
constexpr UINT32 kMaxInFlight = 3;
constexpr DWORD kStillStream = 2;
// The driver's raw stream, which the transform's use cases take their frames from.
constexpr DWORD kRawStream = 3;
// On an RGB-IR camera the transform's infrared pin: its pipeline stream id (the transform swaps it with the raw
// stream's), the size and rate its infrared pictures are taken at.
constexpr DWORD kInfraredOutputStream = 3;
constexpr UINT32 kInfraredWidth = 1280, kInfraredHeight = 720, kInfraredFps = 30;

inline double NowMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct StreamStats
{
    UINT32 fed = 0;
    UINT32 delivered = 0;
    // Frames the transform dropped and traced as dropped (a consumer's frame whose partner's copy missed its wait).
    UINT32 dropped = 0;
    double totalMs = 0;
    double maxMs = 0;
};

// Where a delivered sample came from: the PSYS device's output for a raw frame, or the driver's default rendering.
inline bool SampleOrigin(IMFSample *sample, SimFrameOrigin *origin)
{
    UINT32 size = 0;
    return SUCCEEDED(sample->GetBlob(ORVEX_SIMCAMERA_FRAME_ORIGIN, reinterpret_cast<UINT8 *>(origin), sizeof(*origin),
                                     &size)) &&
           size == sizeof(*origin);
}

// A sample's bytes, its buffers joined; false when they cannot be read.
inline bool SampleBytes(IMFSample *sample, std::vector<BYTE> *bytes)
{
    ComPtr<IMFMediaBuffer> buffer;
    BYTE *data = nullptr;
    DWORD length = 0;
    if (FAILED(sample->ConvertToContiguousBuffer(buffer.GetAddressOf())) ||
        FAILED(buffer->Lock(&data, nullptr, &length)))
        return false;
    bytes->assign(data, data + length);
    buffer->Unlock();
    return true;
}

// A SET of one driver property (before the transform has the driver, as through StreamHost::DriverSet after).
inline HRESULT SetDriverProperty(IKsControl *driver, const GUID &set, ULONG id, const void *data, ULONG size)
{
    KSPROPERTY property{};
    property.Set = set;
    property.Id = id;
    property.Flags = KSPROPERTY_TYPE_SET;
    ULONG returned = 0;
    return driver != nullptr
               ? driver->KsProperty(&property, sizeof(property), const_cast<void *>(data), size, &returned)
               : E_UNEXPECTED;
}

// Writes the bytes to a file; false for none or when the file cannot be written whole.
inline bool WriteBytes(const std::string &path, const std::vector<BYTE> &bytes)
{
    FILE *file = bytes.empty() ? nullptr : fopen(path.c_str(), "wb");
    bool written = file != nullptr && fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    if (file != nullptr)
        written = fclose(file) == 0 && written;
    return written;
}

// The sample's frame lives in a texture (of the pipeline's graphics device), not in CPU memory.
inline bool InTexture(IMFSample *sample)
{
    ComPtr<IMFMediaBuffer> buffer;
    ComPtr<IMFDXGIBuffer> dxgi;
    return SUCCEEDED(sample->GetBufferByIndex(0, buffer.GetAddressOf())) &&
           SUCCEEDED(buffer->QueryInterface(IID_PPV_ARGS(dxgi.GetAddressOf())));
}

// The sensor frame a delivered sample was made from: the frame number of the driver's per-frame record, which the
// transform hands on with the sample's capture metadata (the time stamp is the exposure time on the system clock and
// tells no frame). False when the sample carries no record.
inline bool SampleSensorFrame(IMFSample *sample, UINT32 *frame)
{
    ComPtr<IMFAttributes> metadata;
    ComPtr<IMFMediaBuffer> buffer;
    BYTE *data = nullptr;
    DWORD length = 0;
    if (sample == nullptr ||
        FAILED(sample->GetUnknown(MFSampleExtension_CaptureMetadata, IID_PPV_ARGS(metadata.GetAddressOf()))) ||
        FAILED(metadata->GetUnknown(MF_CAPTURE_METADATA_FRAME_RAWSTREAM, IID_PPV_ARGS(buffer.GetAddressOf()))) ||
        FAILED(buffer->Lock(&data, nullptr, &length)))
        return false;
    FrameMetadataRecord record{};
    const HRESULT hr = ParseFrameMetadata(data, length, &record);
    buffer->Unlock();
    if (FAILED(hr))
        return false;
    *frame = record.frameNumber;
    return true;
}

// The red and blue white-balance gains over green of a sample; 0 when its capture metadata has none. The transform
// reports there the white point it balanced for (red and blue over green, green 1), whose inverse the gains are.
inline void SampleGains(IMFSample *sample, double *r_gain, double *b_gain)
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

// How the white balance of a run's delivered frames settled: the largest change of the red and of the blue gain from
// one frame to the next from frame `from` (counted from 1) on, and the red gain's range there. Frames without gains
// are left out.
struct GainsSettling
{
    uint32_t frames = 0, from = 0;
    double red_change = 0, blue_change = 0, red_least = 0, red_most = 0;
    std::string Line() const
    {
        char text[200];
        snprintf(text, sizeof text,
                 "white balance over %u frames from frame %u, red gain %.3f to %.3f, frame-to-frame change at most "
                 "red %.1f %%, blue %.1f %%",
                 frames, from, red_least, red_most, 100 * red_change, 100 * blue_change);
        return text;
    }
};
inline GainsSettling GainsSettle(const std::vector<std::pair<double, double>> &gains, uint32_t from)
{
    GainsSettling s;
    s.from = from;
    for (size_t i = std::max<size_t>(from, 1); i < gains.size(); ++i)
    {
        const auto [r0, b0] = gains[i - 1];
        const auto [r1, b1] = gains[i];
        if (!(r0 > 0 && b0 > 0 && r1 > 0 && b1 > 0))
            continue;
        s.red_change = std::max(s.red_change, std::abs(r1 / r0 - 1));
        s.blue_change = std::max(s.blue_change, std::abs(b1 / b0 - 1));
        s.red_least = s.frames == 0 ? r1 : std::min(s.red_least, r1);
        s.red_most = std::max(s.red_most, r1);
        ++s.frames;
    }
    return s;
}

// A trace session on the transform's software-trace provider for the time of a run, at verbose level (or the level
// given), as a trace tool would open one: each line of the transform goes to the handler (on the tracing thread),
// and the errors are written to stderr as the default sink would; everything else the session takes is dropped.
class TransformTrace
{
  public:
    using LineHandler = std::function<void(const char *text, size_t length)>;
    explicit TransformTrace(LineHandler handler, UCHAR level = TRACE_LEVEL_VERBOSE)
        : m_handler(std::move(handler)), m_level(OrvexTraceGetLevel())
    {
        OrvexTraceSetSink(&TransformTrace::Sink, this);
        // The session's level picks the transform's lines; the sink takes them as information records.
        OrvexTraceSetLevel(std::max({level, m_level, static_cast<UCHAR>(TRACE_LEVEL_INFORMATION)}));
        // The camera libraries' lines come through the session by their kind's flag: ask for the kinds the terminal
        // shows, so that the session takes nothing from what a trace level asked for.
        OrvexTraceEnableProvider(ORVEX_DMFT_SOFTWARE_TRACE_GUID, std::max(level, m_level), LibraryFlags(m_level));
    }
    ~TransformTrace()
    {
        OrvexTraceDisableProvider(ORVEX_DMFT_SOFTWARE_TRACE_GUID);
        OrvexTraceSetLevel(m_level);
        OrvexTraceSetSink(nullptr, nullptr);
    }
    TransformTrace(const TransformTrace &) = delete;
    TransformTrace &operator=(const TransformTrace &) = delete;

  private:
    static void Sink(const ORVEX_TRACE_RECORD *record, void *context)
    {
        auto *self = static_cast<TransformTrace *>(context);
        const bool transform = record->kind == OrvexTraceMessageKind &&
                               IsEqualGUID(record->provider, ORVEX_DMFT_SOFTWARE_TRACE_GUID) &&
                               record->fieldCount >= 1 && record->fields != nullptr;
        if (!transform)
        {
            if (record->level != 0 && record->level <= self->m_level)
                fprintf(stderr, "[trace L%u] %s\n", static_cast<unsigned>(record->level), record->text);
            return;
        }
        // The transform's message number is its trace level; its one field is the line.
        const char *text = reinterpret_cast<const char *>(static_cast<uintptr_t>(record->fields[0].Ptr));
        if (text == nullptr)
            return;
        const size_t length = strnlen(text, record->fields[0].Size);
        // On the terminal as the trace shows the provider's lines without a session.
        if (record->messageNumber != 0 && record->messageNumber <= self->m_level)
        {
            WCHAR guid[40] = {};
            StringFromGUID2(record->provider, guid, 40);
            fprintf(stderr, "[trace L%u] %s %.*s\n", static_cast<unsigned>(record->messageNumber),
                    OrvexWideToUtf8(guid).c_str(), static_cast<int>(length), text);
        }
        self->m_handler(text, record->fields[0].Size);
    }

    // The software trace flags of the camera libraries' line kinds a trace level shows: error 0x20, warning 0x10,
    // information 0x01, verbose 0x02 and 0x04.
    static ULONGLONG LibraryFlags(UCHAR level)
    {
        return (level >= TRACE_LEVEL_ERROR ? 0x20u : 0u) | (level >= TRACE_LEVEL_WARNING ? 0x10u : 0u) |
               (level >= TRACE_LEVEL_INFORMATION ? 0x01u : 0u) | (level >= TRACE_LEVEL_VERBOSE ? 0x06u : 0u);
    }

    LineHandler m_handler;
    const UCHAR m_level;
};

// The last preview frame (stream 0, NV12) any transform of the process delivered, kept while a command wants it
// (a stream command writes it as its folder's preview.png, whatever it ran).
struct DeliveredPreview
{
    std::mutex lock;
    bool keep = false;
    std::vector<BYTE> nv12;
    UINT32 width = 0, height = 0;
};
inline DeliveredPreview &LastDeliveredPreview()
{
    static DeliveredPreview preview;
    return preview;
}

// The allocation-failure loop's sample: with a count, a counting run and then that many allocation indices (the
// first, the last and others drawn with the seed) instead of every one.
struct AllocationSample
{
    ULONG count = 0;
    UINT64 seed = 0;
};

// One transform on the simulated camera, with the pipeline's event thread and output thread.
class StreamHost
{
  public:
    ~StreamHost()
    {
        Close();
    }

    bool Open()
    {
        std::error_code ec;
        const fs::path drivers = OrvexMapPathA(kDriversFolder);
        // Installed once per process: the file may still be mapped from an earlier transform.
        static bool installed = false;
        fs::create_directories(drivers, ec);
        // Another host on the same system root may have the installed file mapped: the new copy replaces the name,
        // never the bytes under it.
        if (!installed)
        {
            const fs::path staged = drivers / (std::string(kLibraryName) + "." + std::to_string(GetCurrentProcessId()));
            fs::copy_file(ORVEXCAM_LIBRARY, staged, fs::copy_options::overwrite_existing, ec);
            if (!ec)
                fs::rename(staged, drivers / kLibraryName, ec);
        }
        installed = !ec;
        if (ec)
        {
            fprintf(stderr, "orvexcam: cannot install the transform: %s\n", ec.message().c_str());
            return false;
        }
        m_camera = LoadLibraryA(ORVEXCAM_SIM_CAMERA);
        m_library = LoadLibraryA((drivers / kLibraryName).c_str());
        auto createFilter = m_camera != nullptr ? reinterpret_cast<PFN_OrvexSimCameraCreateFilter>(
                                                      GetProcAddress(m_camera, "OrvexSimCameraCreateFilter"))
                                                : nullptr;
        auto createModuleFilter = m_camera != nullptr
                                      ? reinterpret_cast<PFN_OrvexSimCameraCreateModuleFilter>(
                                            GetProcAddress(m_camera, "OrvexSimCameraCreateModuleFilter"))
                                      : nullptr;
        auto getClassObject = m_library != nullptr
                                  ? reinterpret_cast<PFN_GetClassObject>(GetProcAddress(m_library, "DllGetClassObject"))
                                  : nullptr;
        if (createFilter == nullptr || createModuleFilter == nullptr || getClassObject == nullptr)
        {
            fprintf(stderr, "orvexcam: cannot load the transform or the simulated driver\n");
            return false;
        }
        ComPtr<IClassFactory> factory;
        ComPtr<IMFAttributes> attributes;
        HRESULT hr =
            getClassObject(CLSID_OrvexDeviceMFT, IID_IClassFactory, reinterpret_cast<void **>(factory.GetAddressOf()));
        if (SUCCEEDED(hr))
            hr = factory->CreateInstance(nullptr, IID_IMFDeviceTransform,
                                         reinterpret_cast<void **>(m_transform.GetAddressOf()));
        if (SUCCEEDED(hr))
            hr = moduleDescription.empty() ? createFilter(m_filter.GetAddressOf())
                                           : createModuleFilter(moduleDescription.c_str(), m_filter.GetAddressOf());
        if (SUCCEEDED(hr))
            hr = m_filter->QueryInterface(IID_PPV_ARGS(m_source.GetAddressOf()));
        if (SUCCEEDED(hr))
            hr = m_filter->QueryInterface(IID_PPV_ARGS(m_driver.GetAddressOf()));
        if (SUCCEEDED(hr))
            hr = MFCreateAttributes(attributes.GetAddressOf(), 1);
        if (SUCCEEDED(hr))
            hr = attributes->SetUnknown(MF_DEVICEMFT_CONNECTED_FILTER_KSCONTROL, m_filter.Get());
        if (SUCCEEDED(hr))
            hr = m_transform->QueryInterface(IID_PPV_ARGS(m_events.GetAddressOf()));
        // What the driver is set to before the transform reads it (its flash, for one).
        if (SUCCEEDED(hr) && beforeInitialise)
            hr = beforeInitialise(m_driver.Get());
        if (SUCCEEDED(hr))
        {
            m_eventThread = std::thread([this] { EventLoop(); });
            hr = m_transform->InitializeTransform(attributes.Get());
        }
        // Every client asks for the real-time face; only some hand a queue over through it.
        if (SUCCEEDED(hr))
            hr = m_transform->QueryInterface(IID_PPV_ARGS(m_realTime.GetAddressOf()));
        if (SUCCEEDED(hr) && workQueueAtOpen)
            hr = GiveWorkQueue();
        if (FAILED(hr))
        {
            fprintf(stderr, "orvexcam: transform not ready 0x%08x\n", static_cast<unsigned>(hr));
            return false;
        }
        m_outputThread = std::thread([this] { OutputLoop(); });
        return true;
    }

    IMFDeviceTransform *Transform() const
    {
        return m_transform.Get();
    }

    // The camera pipeline hands the transform a multithreaded queue: the pins' serial queues run side by side on it
    // (on a one-thread queue a pin waiting for its partner's copy would hold the partner's work back).
    HRESULT GiveWorkQueue()
    {
        if (m_realTime == nullptr)
            return E_POINTER;
        HRESULT hr = m_workQueue != 0 ? S_OK : MFAllocateWorkQueueEx(MF_MULTITHREADED_WORKQUEUE, &m_workQueue);
        if (SUCCEEDED(hr))
            hr = m_realTime->SetWorkQueueEx(m_workQueue, 0);
        return hr;
    }

    HRESULT Shutdown()
    {
        if (m_transform == nullptr)
            return E_POINTER;
        ComPtr<IMFShutdown> shutdown;
        HRESULT hr = m_transform->QueryInterface(IID_PPV_ARGS(shutdown.GetAddressOf()));
        if (SUCCEEDED(hr))
            hr = shutdown->Shutdown();
        m_shutDown = true;
        return hr;
    }

    void Close()
    {
        if (m_transform != nullptr && !m_shutDown)
            Shutdown();
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stopOutput = true;
        }
        m_cv.notify_all();
        if (m_outputThread.joinable())
            m_outputThread.join();
        if (m_eventThread.joinable())
            m_eventThread.join();
        m_events.Reset();
        m_realTime.Reset();
        m_transform.Reset();
        m_source.Reset();
        m_driver.Reset();
        m_filter.Reset();
        if (m_workQueue != 0)
            MFUnlockWorkQueue(m_workQueue);
        m_workQueue = 0;
        if (m_library != nullptr)
            FreeLibrary(m_library);
        if (m_camera != nullptr)
            FreeLibrary(m_camera);
        m_library = m_camera = nullptr;
    }

    bool FindType(DWORD stream, UINT32 width, UINT32 height, UINT32 fps, IMFMediaType **ppType,
                  const GUID &wanted = MFVideoFormat_NV12)
    {
        for (DWORD index = 0;; ++index)
        {
            ComPtr<IMFMediaType> type;
            if (m_transform->GetOutputAvailableType(stream, index, type.GetAddressOf()) != S_OK)
                return false;
            GUID subtype = GUID_NULL;
            UINT64 size = 0, rate = 0;
            type->GetGUID(MF_MT_SUBTYPE, &subtype);
            type->GetUINT64(MF_MT_FRAME_SIZE, &size);
            type->GetUINT64(MF_MT_FRAME_RATE, &rate);
            const UINT32 denominator = static_cast<UINT32>(rate) != 0 ? static_cast<UINT32>(rate) : 1;
            if (subtype == wanted && size == ((static_cast<UINT64>(width) << 32) | height) &&
                static_cast<UINT32>(rate >> 32) / denominator == fps)
            {
                *ppType = type.Detach();
                return true;
            }
        }
    }

    // A coded type of the stream: the one the stream offers (HEVC, with the encoder switch on), else the one an
    // application describes from the offered NV12 type of the same size and rate (the stream's own coded types
    // are not all listed).
    bool FindCodedType(DWORD stream, UINT32 width, UINT32 height, UINT32 fps, const GUID &coded, IMFMediaType **ppType)
    {
        if (FindType(stream, width, height, fps, ppType, coded))
            return true;
        ComPtr<IMFMediaType> nv12, type;
        if (!FindType(stream, width, height, fps, nv12.GetAddressOf()) || FAILED(MFCreateMediaType(&type)) ||
            FAILED(nv12->CopyAllItems(type.Get())) || FAILED(type->SetGUID(MF_MT_SUBTYPE, coded)) ||
            FAILED(type->SetUINT32(MF_MT_DEFAULT_STRIDE, 0)))
            return false;
        *ppType = type.Detach();
        return true;
    }

    bool FindJpegType(DWORD stream, UINT32 width, UINT32 height, IMFMediaType **ppType)
    {
        for (DWORD index = 0;; ++index)
        {
            ComPtr<IMFMediaType> type;
            if (m_transform->GetOutputAvailableType(stream, index, type.GetAddressOf()) != S_OK)
                return false;
            GUID subtype = GUID_NULL;
            UINT64 size = 0;
            type->GetGUID(MF_MT_SUBTYPE, &subtype);
            type->GetUINT64(MF_MT_FRAME_SIZE, &size);
            if (subtype == MFImageFormat_JPEG && size == ((static_cast<UINT64>(width) << 32) | height))
            {
                *ppType = type.Detach();
                return true;
            }
        }
    }

    // The application's single-photo trigger: KSPROPERTY_VIDEOCONTROL_MODE with the trigger mode.
    HRESULT TriggerPhoto()
    {
        ComPtr<IKsControl> control;
        HRESULT hr = m_transform->QueryInterface(IID_PPV_ARGS(control.GetAddressOf()));
        if (FAILED(hr))
            return hr;
        KSPROPERTY property{};
        property.Set = PROPSETID_VIDCAP_VIDEOCONTROL;
        property.Id = 3;
        property.Flags = KSPROPERTY_TYPE_SET;
        BYTE data[32] = {};
        const ULONG trigger = 0x8; // KS_VideoControlFlag_Trigger (0x4 is the external-trigger enable)
        std::memcpy(data + 28, &trigger, sizeof(trigger));
        ULONG returned = 0;
        return control->KsProperty(&property, sizeof(property), data, sizeof(data), &returned);
    }

    // A SET of a camera control on the transform, as an application makes it.
    // The application's EV compensation in sixth steps: version 1, the filter's pin, the sixth-step flag, the value
    // at 44.
    HRESULT SetEvCompensation(INT32 sixths)
    {
        BYTE ev[56] = {};
        const UINT32 version = 1, pin = 0xFFFFFFFF;
        const UINT64 sixthStep = 1;
        std::memcpy(ev, &version, sizeof(version));
        std::memcpy(ev + 4, &pin, sizeof(pin));
        std::memcpy(ev + 16, &sixthStep, sizeof(sixthStep));
        std::memcpy(ev + 44, &sixths, sizeof(sixths));
        return ControlSet(KSPROPERTYSETID_ExtendedCameraControl, 16, ev, sizeof(ev));
    }

    HRESULT ControlSet(const GUID &set, ULONG id, void *data, ULONG size)
    {
        ComPtr<IKsControl> control;
        HRESULT hr = m_transform->QueryInterface(IID_PPV_ARGS(control.GetAddressOf()));
        if (FAILED(hr))
            return hr;
        KSPROPERTY property{};
        property.Set = set;
        property.Id = id;
        property.Flags = KSPROPERTY_TYPE_SET;
        ULONG returned = 0;
        return control->KsProperty(&property, sizeof(property), data, size, &returned);
    }

    // Waits until the stream delivered this many samples (or the time is up).
    bool WaitDelivered(DWORD stream, UINT32 count, int ms)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_stats[stream].delivered >= count; });
    }

    HRESULT SetOutputState(DWORD stream, IMFMediaType *pType, DeviceStreamState state)
    {
        return m_transform->SetOutputStreamState(stream, pType, state, 0);
    }

    HRESULT Message(MFT_MESSAGE_TYPE message)
    {
        return m_transform->ProcessMessage(message, 0);
    }

    // The pipeline's graphics device manager, handed to the device source (whose frames then live in textures of
    // its device) and to the transform, as the pipeline does before it starts streams.
    HRESULT SetDeviceManager(IUnknown *pManager)
    {
        if (m_source == nullptr || m_transform == nullptr)
            return E_POINTER;
        HRESULT hr = m_source->ProcessMessage(MFT_MESSAGE_SET_D3D_MANAGER, reinterpret_cast<ULONG_PTR>(pManager));
        if (SUCCEEDED(hr))
            hr = m_transform->ProcessMessage(MFT_MESSAGE_SET_D3D_MANAGER, reinterpret_cast<ULONG_PTR>(pManager));
        return hr;
    }

    // Renders one frame on each stream and hands it to the transform; false when the driver gives none. ahead: the
    // next frame's raw frame is taken with this frame's pictures, in one pull, so that the sensor exposes it while
    // the device still works on this frame (the pictures come frame by frame all the same); the last frame of a run
    // takes none ahead.
    bool Feed(const std::vector<DWORD> &streams, bool pace, bool ahead = false)
    {
        // A client that hands its queue over only once the frames flow.
        if (workQueueAtFeed != 0 && ++m_feeds == workQueueAtFeed)
            m_lateWorkQueue = GiveWorkQueue();
        if (pace)
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_cv.wait_for(lock, std::chrono::seconds(2), [this] { return InFlightLocked() < kMaxInFlight; });
        }
        std::vector<DWORD> driver;
        for (DWORD stream : streams)
        {
            const auto mapped = driverStreams.find(stream);
            driver.push_back(mapped != driverStreams.end() ? mapped->second : stream);
        }
        // While the transform runs its raw stream, each frame's raw frame goes first and on its own (unless it went
        // ahead with the frame before): the PSYS device makes the other streams' frames from it, and the driver
        // renders them once it did.
        DeviceStreamState rawState = DeviceStreamState_Stop;
        const bool rawAhead = std::exchange(m_rawAhead, false);
        if (SUCCEEDED(m_transform->GetInputStreamState(kRawStream, &rawState)) && rawState == DeviceStreamState_Run &&
            std::find(driver.begin(), driver.end(), kRawStream) == driver.end())
        {
            if (!rawAhead && !FeedOnce({kRawStream}, {kRawStream}))
                return false;
            if (ahead)
            {
                // The raw frame first: the driver exposes it before it waits for this frame's pictures.
                std::vector<DWORD> withRaw{kRawStream}, counted{kRawStream};
                withRaw.insert(withRaw.end(), driver.begin(), driver.end());
                counted.insert(counted.end(), streams.begin(), streams.end());
                const UINT32 rawBefore = m_rawFed;
                if (!FeedOnce(withRaw, counted))
                    return false;
                // A frame the driver dropped went to nobody: the next frame's raw frame is taken on its own.
                m_rawAhead = m_rawFed != rawBefore;
                return true;
            }
        }
        return FeedOnce(driver, streams);
    }

    static bool MadeByDevice(IMFSample *sample)
    {
        SimFrameOrigin origin = {};
        return SampleOrigin(sample, &origin) && std::strncmp(origin.origin, "psys", sizeof(origin.origin)) == 0;
    }

    // One frame of each of the driver's streams, handed to the transform in order and counted under the output
    // streams that deliver them.
    bool FeedOnce(const std::vector<DWORD> &driver, const std::vector<DWORD> &counted)
    {
        std::vector<MFT_OUTPUT_DATA_BUFFER> buffers(driver.size());
        for (size_t i = 0; i < driver.size(); ++i)
            buffers[i].dwStreamID = driver[i];
        DWORD status = 0;
        HRESULT hr = m_source->ProcessOutput(0, static_cast<DWORD>(buffers.size()), buffers.data(), &status);
        if (FAILED(hr))
            return false;
        for (size_t i = 0; i < buffers.size(); ++i)
        {
            MFT_OUTPUT_DATA_BUFFER &buffer = buffers[i];
            if (buffer.pSample == nullptr)
                continue;
            if (buffer.dwStreamID == kStillStream && stillsFromDeviceOnly && !MadeByDevice(buffer.pSample))
            {
                // The camera hands out a still only where the device made one of a raw frame.
                buffer.pSample->Release();
                continue;
            }
            LONGLONG time = 0;
            buffer.pSample->GetSampleTime(&time);
            if (buffer.dwStreamID == kRawStream)
                ++m_rawFed;
            else
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_inputTimes[{counted[i], time}] = NowMs();
                ++m_stats[counted[i]].fed;
            }
            // The transform takes the sample's reference over.
            m_transform->ProcessInput(buffer.dwStreamID, buffer.pSample, 0);
        }
        return true;
    }

    // Waits until every fed frame of the streams came out, for as long as they keep coming: the wait ends once `ms`
    // pass without a frame delivered or dropped (a frame the transform let go without a word never comes), however
    // slowly a loaded machine makes them.
    void Drain(int ms)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;)
        {
            const UINT64 before = m_outputs;
            if (!m_cv.wait_for(lock, std::chrono::milliseconds(ms),
                               [&] { return InFlightLocked() == 0 || m_outputs != before; }) ||
                InFlightLocked() == 0)
                return;
        }
    }

    // A stream the transform thins out delivers one frame of every `n` fed (a preview above 30 frames per second
    // one in two): pacing and draining wait only for those.
    void ExpectOneIn(DWORD stream, UINT32 n)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_oneIn[stream] = n != 0 ? n : 1;
        m_cv.notify_all();
    }

    // A frame of the stream the transform dropped: it is no longer in flight.
    void CountDropped(DWORD stream)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_stats[stream].dropped;
        ++m_outputs;
        m_cv.notify_all();
    }

    StreamStats Stats(DWORD stream)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_stats[stream];
    }
    void ResetStats()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stats.clear();
        m_inputTimes.clear();
    }

    ULONG Knob(ULONG id, const GUID &set = ORVEX_SIMCAMERA_PROPSET)
    {
        KSPROPERTY property{};
        property.Set = set;
        property.Id = id;
        property.Flags = KSPROPERTY_TYPE_GET;
        ULONG value = 0, returned = 0;
        if (m_driver != nullptr)
            m_driver->KsProperty(&property, sizeof(property), &value, sizeof(value), &returned);
        return value;
    }

    // The simulated driver's own knobs (nullptr before Open).
    IKsControl *Driver() const
    {
        return m_driver.Get();
    }

    HRESULT DriverSet(const GUID &set, ULONG id, const void *data, ULONG size)
    {
        return SetDriverProperty(m_driver.Get(), set, id, data, size);
    }

    HRESULT DriverGet(const GUID &set, ULONG id, void *data, ULONG size)
    {
        KSPROPERTY property{};
        property.Set = set;
        property.Id = id;
        property.Flags = KSPROPERTY_TYPE_GET;
        ULONG returned = 0;
        return m_driver != nullptr ? m_driver->KsProperty(&property, sizeof(property), data, size, &returned)
                                   : E_UNEXPECTED;
    }

    // What the sensor exposed frame n with, and its raw mean.
    bool FrameInfo(ULONG frame, Sim3AFrameInfo *info)
    {
        KSP_NODE node{};
        node.Property.Set = ORVEX_SIMCAMERA_3A_PROPSET;
        node.Property.Id = ORVEX_SIM3A_FRAME_INFO;
        node.Property.Flags = KSPROPERTY_TYPE_GET;
        node.NodeId = frame;
        ULONG returned = 0;
        return m_driver != nullptr &&
               SUCCEEDED(m_driver->KsProperty(&node.Property, sizeof(node), info, sizeof(*info), &returned));
    }

    // The status of every MEError event the transform sent, in order.
    std::vector<HRESULT> Errors()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_errors;
    }

    // Raw frames handed to the transform.
    UINT32 RawFed() const
    {
        return m_rawFed;
    }

    // Called with every delivered sample before it is released.
    std::function<void(DWORD, IMFSample *)> onSample;
    std::function<HRESULT(IKsControl *)> beforeInitialise;
    // Still frames the driver renders itself (no still pipe ran on their raw frame) are not handed on.
    bool stillsFromDeviceOnly = false;
    // The work queue goes to the transform when it is opened, as the camera pipeline hands it over; without, the
    // host is a client that never calls SetWorkQueueEx (or calls it later, through GiveWorkQueue).
    bool workQueueAtOpen = true;
    // Non-zero: the work queue is handed over before the frame fed with this number (from 1, all sessions).
    UINT32 workQueueAtFeed = 0;
    // What the late hand-over returned (S_FALSE until it was made).
    HRESULT LateWorkQueueResult() const
    {
        return m_lateWorkQueue;
    }
    // The module the simulated camera is, as its description text (sim/data/modules); empty: the camera's own.
    std::string moduleDescription;
    // Output streams whose frames the driver delivers on a stream of another id (an RGB-IR camera's infrared pin,
    // whose pipeline id is not its driver stream's): fed from that stream, counted under the output stream.
    std::map<DWORD, DWORD> driverStreams;

  private:
    void KeepPreview(IMFSample *sample)
    {
        DeliveredPreview &last = LastDeliveredPreview();
        std::lock_guard<std::mutex> lock(last.lock);
        ComPtr<IMFMediaType> type;
        GUID subtype{};
        UINT64 size = 0;
        if (!last.keep || FAILED(m_transform->GetOutputCurrentType(0, type.GetAddressOf())) ||
            FAILED(type->GetGUID(MF_MT_SUBTYPE, &subtype)) || !IsEqualGUID(subtype, MFVideoFormat_NV12) ||
            FAILED(type->GetUINT64(MF_MT_FRAME_SIZE, &size)))
            return;
        const UINT32 width = static_cast<UINT32>(size >> 32), height = static_cast<UINT32>(size);
        std::vector<BYTE> bytes;
        if (width == 0 || height == 0 || !SampleBytes(sample, &bytes) || bytes.size() < size_t(width) * height * 3 / 2)
            return;
        last.nv12 = std::move(bytes);
        last.width = width;
        last.height = height;
    }

    UINT32 InFlightLocked()
    {
        UINT32 inFlight = 0;
        // Still frames the still pin does not pick are released, not delivered: they are not in flight.
        for (auto &entry : m_stats)
            if (entry.first != kStillStream)
            {
                const auto oneIn = m_oneIn.find(entry.first);
                const UINT32 expected = entry.second.fed / (oneIn != m_oneIn.end() ? oneIn->second : 1);
                const UINT32 out = entry.second.delivered + entry.second.dropped;
                inFlight += expected - std::min(expected, out);
            }
        return inFlight;
    }

    void EventLoop()
    {
        for (;;)
        {
            ComPtr<IMFMediaEvent> event;
            if (FAILED(m_events->GetEvent(0, event.GetAddressOf())))
                return;
            MediaEventType type = MEUnknown;
            event->GetType(&type);
            UINT32 stream = 0;
            event->GetUINT32(MF_EVENT_MFT_INPUT_STREAM_ID, &stream);
            if (type == METransformInputStreamStateChanged)
            {
                DeviceStreamState state = DeviceStreamState_Stop;
                ComPtr<IMFMediaType> preferred;
                if (SUCCEEDED(m_transform->GetInputStreamPreferredState(stream, &state, preferred.GetAddressOf())))
                {
                    // The device source runs the stream the transform wants, then the transform is told.
                    m_source->SetOutputType(stream, state == DeviceStreamState_Stop ? nullptr : preferred.Get(), 0);
                    m_transform->SetInputStreamState(stream, preferred.Get(), state, 0);
                }
            }
            else if (type == METransformHaveOutput)
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                ++m_haveOutput[stream];
                m_cv.notify_all();
            }
            else if (type == MEError)
            {
                HRESULT status = S_OK;
                event->GetStatus(&status);
                std::lock_guard<std::mutex> lock(m_mutex);
                m_errors.push_back(status);
                m_cv.notify_all();
            }
        }
    }

    void OutputLoop()
    {
        for (;;)
        {
            DWORD stream = 0;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_cv.wait(lock, [this] {
                    if (m_stopOutput)
                        return true;
                    for (auto &entry : m_haveOutput)
                        if (entry.second > 0)
                            return true;
                    return false;
                });
                if (m_stopOutput)
                    return;
                for (auto &entry : m_haveOutput)
                    if (entry.second > 0)
                    {
                        stream = entry.first;
                        --entry.second;
                        break;
                    }
            }
            MFT_OUTPUT_DATA_BUFFER buffer{};
            buffer.dwStreamID = stream;
            DWORD status = 0;
            const HRESULT hr = m_transform->ProcessOutput(0, 1, &buffer, &status);
            if (FAILED(hr) || buffer.pSample == nullptr)
                continue;
            LONGLONG time = 0;
            buffer.pSample->GetSampleTime(&time);
            if (onSample)
                onSample(stream, buffer.pSample);
            if (stream == 0)
                KeepPreview(buffer.pSample);
            buffer.pSample->Release();
            std::lock_guard<std::mutex> lock(m_mutex);
            StreamStats &stats = m_stats[stream];
            ++stats.delivered;
            ++m_outputs;
            auto it = m_inputTimes.find({stream, time});
            if (it != m_inputTimes.end())
            {
                const double ms = NowMs() - it->second;
                stats.totalMs += ms;
                stats.maxMs = std::max(stats.maxMs, ms);
                m_inputTimes.erase(it);
            }
            m_cv.notify_all();
        }
    }

    HMODULE m_camera = nullptr;
    HMODULE m_library = nullptr;
    ComPtr<IMFDeviceTransform> m_transform;
    ComPtr<IMFMediaEventGenerator> m_events;
    ComPtr<IMFRealTimeClientEx> m_realTime;
    ComPtr<IMFAttributes> m_filter;
    ComPtr<IMFTransform> m_source;
    ComPtr<IKsControl> m_driver;
    DWORD m_workQueue = 0;
    bool m_shutDown = false;
    std::thread m_eventThread;
    std::thread m_outputThread;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_stopOutput = false;
    std::map<DWORD, UINT32> m_haveOutput;
    std::map<DWORD, StreamStats> m_stats;
    std::map<DWORD, UINT32> m_oneIn;
    std::map<std::pair<DWORD, LONGLONG>, double> m_inputTimes;
    std::vector<HRESULT> m_errors;
    std::atomic<UINT32> m_rawFed{0};
    UINT32 m_feeds = 0;
    // A raw frame went to the transform ahead of its frame's pictures (Feed with ahead).
    bool m_rawAhead = false;
    // Frames delivered or dropped on every stream: a drain waits while this grows.
    UINT64 m_outputs = 0;
    HRESULT m_lateWorkQueue = S_FALSE;
};

// For the time of a run, the frames a consumer of its partner's scaled copies drops, counted under its stream: the
// transform traces each frame whose copy did not come within the consumer's wait, and the frame is gone. With an
// encoder stream, also the frames its stream encoder lets go when too many wait for the encoder (a loaded machine's).
// The session takes warnings and worse only, so that the transform formats nothing more for it.
class PartnerDrops
{
  public:
    explicit PartnerDrops(StreamHost &host, DWORD encoderStream = kNoEncoderStream)
        : m_trace(
              [&host, encoderStream](const char *text, size_t length) {
                  unsigned stream = 0, frame = 0;
                  static constexpr char kEncoderDrop[] = "CStreamToGenEncoder: ";
                  if (std::sscanf(text, "CCaptureOutPin stream %u: no scaled copy of frame %u", &stream, &frame) == 2)
                      host.CountDropped(stream);
                  else if (encoderStream != kNoEncoderStream && length >= sizeof(kEncoderDrop) - 1 &&
                           std::strncmp(text, kEncoderDrop, sizeof(kEncoderDrop) - 1) == 0 &&
                           std::strstr(text, "the oldest is dropped") != nullptr)
                      host.CountDropped(encoderStream);
              },
              TRACE_LEVEL_WARNING)
    {
    }
    static constexpr DWORD kNoEncoderStream = 0xFFFFFFFF;

  private:
    TransformTrace m_trace;
};

struct Role
{
    const char *name;
    std::vector<DWORD> streams;
    // With the still stream: the JPEG photo size, and a photo is taken in the middle of each session.
    UINT32 stillWidth = 1920;
    UINT32 stillHeight = 1080;
    // The preview's frame rate.
    UINT32 previewFps = 30;
    // The record stream's size (30 fps).
    UINT32 recordWidth = 1920;
    UINT32 recordHeight = 1080;
    // The record stream's subtype: NV12, or H.264/HEVC coded by the stream's encoder.
    GUID recordSubtype = MFVideoFormat_NV12;
    // The stills are a burst: a variable photo sequence is set up before the streams start.
    bool burst = false;
    // The burst stills run without the normal still beside them (the integrator's dual still pipeline off).
    bool singleStill = false;
    // The GPU path is on (its engine and zoom): of preview and record the larger stream does the GPU work and hands
    // its partner the frame scaled to the partner's size.
    bool partner = false;
    // The photo is a fixed-rate photo sequence: the photo mode is a sequence, the photo's trigger its start and, a
    // few frames later, its stop; it gives a photo a frame in between.
    bool fixedSequence = false;
    // The camera is an RGB-IR camera: stream kInfraredOutputStream is its infrared pin.
    bool infrared = false;
};

// The video control's mode (0x100 starts a photo sequence, 0x200 stops it), as an application sets it.
inline HRESULT VideoControlMode(StreamHost &host, ULONG mode)
{
    BYTE data[32] = {};
    std::memcpy(data + 28, &mode, sizeof(mode));
    return host.ControlSet(PROPSETID_VIDCAP_VIDEOCONTROL, 3, data, sizeof(data));
}

// The photo mode of a fixed-rate (variable 0) or per-frame (variable 1) photo sequence on the still stream.
inline HRESULT SetSequencePhotoMode(StreamHost &host, UINT32 variable, UINT64 flags = 1)
{
    BYTE mode[48] = {};
    const UINT32 version = 1, pin = kStillStream;
    std::memcpy(mode, &version, sizeof(version));
    std::memcpy(mode + 4, &pin, sizeof(pin));
    std::memcpy(mode + 16, &flags, sizeof(flags));
    std::memcpy(mode + 40, &variable, sizeof(variable));
    return host.ControlSet(KSPROPERTYSETID_ExtendedCameraControl, 0, mode, sizeof(mode));
}

// Frames fed with the still stream after a fixed-rate sequence's start, before its stop.
constexpr int kSequenceFeeds = 2;
// Still frames fed after a trigger at the most: the driver hands out a still only of the frame the still road ran,
// which the still decision takes some frames after the trigger when the 3A side readies the capture first.
constexpr int kStillFeedsMost = 30;

inline bool HasStill(const Role &role)
{
    return std::find(role.streams.begin(), role.streams.end(), kStillStream) != role.streams.end();
}

inline bool FindRoleType(StreamHost &host, const Role &role, DWORD stream, IMFMediaType **ppType)
{
    if (stream == kStillStream)
        return host.FindJpegType(stream, role.stillWidth, role.stillHeight, ppType);
    if (role.infrared && stream == kInfraredOutputStream)
        return host.FindType(stream, kInfraredWidth, kInfraredHeight, kInfraredFps, ppType);
    if (stream == 1 && role.recordSubtype != MFVideoFormat_NV12)
        return host.FindCodedType(stream, role.recordWidth, role.recordHeight, 30, role.recordSubtype, ppType);
    return stream == 0 ? host.FindType(0, 1280, 720, role.previewFps, ppType)
                       : host.FindType(stream, role.recordWidth, role.recordHeight, 30, ppType);
}

// An integrator's device setting for the time of one transform's life (the transform reads its settings when it
// initialises).
class ScopedSetting
{
  public:
    ScopedSetting(const WCHAR *name, DWORD value, bool apply) : m_name(apply ? name : nullptr)
    {
        if (m_name == nullptr)
            return;
        HKEY key = nullptr;
        m_ok = RegCreateKeyExW(HKEY_LOCAL_MACHINE, kSettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                               nullptr) == ERROR_SUCCESS &&
               RegSetValueExW(key, m_name, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&value), sizeof(value)) ==
                   ERROR_SUCCESS;
        if (key != nullptr)
            RegCloseKey(key);
    }
    ~ScopedSetting()
    {
        HKEY key = nullptr;
        if (m_name != nullptr &&
            RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSettingsKey, 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS)
        {
            RegDeleteValueW(key, m_name);
            RegCloseKey(key);
        }
    }
    ScopedSetting(const ScopedSetting &) = delete;
    ScopedSetting &operator=(const ScopedSetting &) = delete;
    bool Ok() const
    {
        return m_name == nullptr || m_ok;
    }

  private:
    static constexpr const WCHAR *kSettingsKey =
        L"SYSTEM\\CurrentControlSet\\Control\\Class\\{ca3e7ab9-b4c3-4ae6-8251-579ef933890f}\\0000";
    const WCHAR *m_name;
    bool m_ok = false;
};

// The application's zoom, the extended zoom control on the filter with the factor in 16.16.
inline HRESULT SetZoom(StreamHost &host, double zoom)
{
    constexpr ULONG kZoomControl = 24;
    constexpr UINT32 kFilterPin = 0xFFFFFFFF;
    BYTE control[64] = {};
    const UINT32 head[2] = {1, kFilterPin};
    std::memcpy(control, head, sizeof(head));
    const UINT32 q16 = static_cast<UINT32>(std::lround(zoom * 65536.0));
    std::memcpy(control + 48, &q16, sizeof(q16));
    return host.ControlSet(KSPROPERTYSETID_ExtendedCameraControl, kZoomControl, control, sizeof(control));
}

// The application's variable photo sequence of one frame (per-frame settings, one frame without items). It runs in
// sequence mode on the normal still use case, as every photo sequence does; the burst use case takes the frames the
// 3A controller itself takes as a burst (still kinds 1 and 2).
inline bool SetBurst(StreamHost &host, bool on)
{
    if (FAILED(SetSequencePhotoMode(host, on ? 1 : 0, on ? 1 : 0)))
        return false;
    BYTE record[56] = {};
    const UINT32 header[2] = {sizeof(record), 1}, frame[4] = {16, 0, 0, 0};
    std::memcpy(record, header, sizeof(header));
    std::memcpy(record + 40, frame, sizeof(frame));
    return SUCCEEDED(host.ControlSet(KSPROPERTYSETID_PerFrameSettingControl, on ? 1 : 2, record, sizeof(record)));
}

inline bool StartRole(StreamHost &host, const Role &role, std::vector<ComPtr<IMFMediaType>> &types)
{
    types.clear();
    if (role.burst && !SetBurst(host, true))
        return false;
    for (DWORD stream : role.streams)
    {
        ComPtr<IMFMediaType> type;
        const bool found = FindRoleType(host, role, stream, type.GetAddressOf());
        if (!found || FAILED(host.SetOutputState(stream, type.Get(), DeviceStreamState_Run)))
            return false;
        types.push_back(type);
    }
    return true;
}

inline bool StopRole(StreamHost &host, const Role &role, std::vector<ComPtr<IMFMediaType>> &types)
{
    bool ok = true;
    for (size_t i = 0; i < role.streams.size(); ++i)
    {
        ComPtr<IMFMediaType> type;
        if (i < types.size())
            type = types[i];
        else
            FindRoleType(host, role, role.streams[i], type.GetAddressOf());
        ok = SUCCEEDED(host.SetOutputState(role.streams[i], type.Get(), DeviceStreamState_Stop)) && ok;
    }
    return (!role.burst || SetBurst(host, false)) && ok;
}

// The streams fed every frame: all but the still stream, which the driver fills only after a trigger.
inline std::vector<DWORD> FrameStreams(const Role &role)
{
    std::vector<DWORD> streams;
    for (DWORD stream : role.streams)
        if (stream != kStillStream)
            streams.push_back(stream);
    return streams;
}

// The still pictures the driver handed out so far, whoever made them.
inline ULONG StillsHandedOut(StreamHost &host)
{
    return host.Knob(ORVEX_SIMCAMERA_STILLS_PSYS) + host.Knob(ORVEX_SIMCAMERA_STILLS_DEFAULT);
}

// Waits (at most 10 s, or the time given) until the transform has given back every raw frame the driver handed out:
// the still road then runs no frame, so the next one finds a command free. In a fixed-rate sequence the still road
// takes every frame at the full still size, which the device on a slow build makes more slowly than the frame rate;
// a sensor at the pace the road keeps up with gives each of the sequence's frames its picture.
inline bool WaitRawFramesBack(StreamHost &host, int ms = 10000)
{
    for (int i = 0; i < ms / 10; ++i)
    {
        if (host.Knob(ORVEX_SIMCAMERA_RAW_OUTSTANDING) == 0)
            return true;
        Sleep(10);
    }
    return false;
}

// The trigger and the frames with the still stream that follow it, until the driver handed out a still; *fed (may
// be null) is how many were fed.
inline bool TakePhoto(StreamHost &host, const Role &role, bool pace, int *fed = nullptr)
{
    if (role.fixedSequence && !WaitRawFramesBack(host))
        return false;
    if (FAILED(role.fixedSequence ? VideoControlMode(host, 0x100) : host.TriggerPhoto()))
        return false;
    if (role.fixedSequence)
    {
        // A sequence's stills are the frames after its start: they come at the frame rate.
        for (int i = 0; i < kSequenceFeeds; ++i)
        {
            if ((i != 0 && !WaitRawFramesBack(host)) || !host.Feed(role.streams, pace))
                return false;
            Sleep(33);
        }
        if (fed != nullptr)
            *fed = kSequenceFeeds;
        return SUCCEEDED(VideoControlMode(host, 0x200));
    }
    const ULONG before = StillsHandedOut(host);
    int count = 0;
    for (; count < kStillFeedsMost && StillsHandedOut(host) == before; ++count)
        if (!host.Feed(role.streams, pace))
            return false;
    if (fed != nullptr)
        *fed = count;
    return true;
}

// *photoFeeds (may be null): the frames fed with the still stream after the photo's trigger beyond the session's
// frames (the still came late in the session).
inline bool Session(StreamHost &host, const Role &role, int frames, std::vector<ComPtr<IMFMediaType>> &types, bool stop,
                    int *photoFeeds = nullptr)
{
    if (!StartRole(host, role, types) || FAILED(host.Message(MFT_MESSAGE_NOTIFY_BEGIN_STREAMING)))
        return false;
    const std::vector<DWORD> streams = FrameStreams(role);
    const UINT32 photos = host.Stats(kStillStream).delivered;
    bool photoTaken = false;
    for (int i = 0; i < frames;)
    {
        if (HasStill(role) && !photoTaken && i == frames / 2)
        {
            // The frames fed with the still stream are frames of the session.
            int fed = 0;
            if (!TakePhoto(host, role, true, &fed))
                return false;
            photoTaken = true;
            i += fed;
            if (photoFeeds != nullptr)
                *photoFeeds = std::max(0, i - frames);
            continue;
        }
        // The sensor runs on: each frame's successor is exposed while the device works on it, but for the frame
        // before a photo, whose sequence's frames are exposed once it was asked for.
        const bool photoNext = HasStill(role) && !photoTaken && i + 1 == frames / 2;
        if (!host.Feed(streams, true, i + 1 < frames && !photoNext))
            return false;
        ++i;
    }
    host.Drain(3000);
    // The photo is encoded on the still pin's own queues; it comes out after the frames around it.
    if (HasStill(role) && !host.WaitDelivered(kStillStream, photos + 1, 20000))
        return false;
    if (!stop)
        return true;
    const bool stopped = StopRole(host, role, types);
    return SUCCEEDED(host.Message(MFT_MESSAGE_NOTIFY_END_STREAMING)) && stopped;
}
} // namespace orvexhost
