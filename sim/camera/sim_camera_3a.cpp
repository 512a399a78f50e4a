/*
 * Simulates the driver side of a camera's 3A loop: it takes exposure, lens and light settings,
 * assigns them to coming frames and renders statistics from those frames. Property, Method and
 * Event take m_mutex, check driver requests against a planted failure and log them, while Knob
 * lets a test arrange and inspect the state behind them. Sensor settings get their frame from
 * PendingFrame or PendingLensFrame and wait in m_latch, which StartFrameLocked advances once a
 * frame. Private helpers without a lock of their own count on the caller holding m_mutex.
 */
#include "sim/camera/sim_camera_3a.h"

#include "sim/camera/simcamera.h"
#include "sim/camera/simcamera_controls.h"
#include "sim/lightmodel/sim_lightmodel.h"
#include "sim/sensormodel/sim_faces.h"
#include "sim/sensormodel/sim_scenes.h"
#include "sim/sensormodel/sim_sensor_model.h"
#include "sim/statsgen/sim_pdaf.h"
#include "sim/statsgen/sim_statsgen.h"

#include <platform/crt.h>
#include <platform/registry.h>
#include <platform/sync.h>
#include <platform/sysinfo.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace orvex::simcamera
{
namespace
{
DEFINE_GUID(SIM3A_PRIVATE_SET, 0xFEB9695C, 0xC7DF, 0x4D40, 0x80, 0x19, 0x00, 0xFA, 0x04, 0x72, 0x88, 0xFF);
DEFINE_GUID(SIM3A_FLASH_SET, 0x0C2AF61E, 0xCF2A, 0x481C, 0xA7, 0xA3, 0xAA, 0x61, 0xEA, 0xD1, 0xDA, 0xB2);
DEFINE_GUID(SIM3A_SENSOR_WORD_SET, 0xEB7F39D8, 0x878C, 0x43B9, 0x87, 0x01, 0xB1, 0x99, 0x43, 0xB6, 0xDA, 0x4D);
DEFINE_GUID(SIM3A_PRIVACY_SET, 0x60D74783, 0x25FC, 0x4EA5, 0xBD, 0x65, 0x81, 0xC1, 0xF4, 0x92, 0x50, 0x2C);
DEFINE_GUID(SIM3A_SETTINGS_SET, 0x87967981, 0xE3E9, 0x4DF8, 0x94, 0xF3, 0x57, 0x95, 0x0F, 0x86, 0xF2, 0xC7);
// The driver's sensor information and its control word.
DEFINE_GUID(SIM3A_SENSOR_INFO_SET, 0x7D921AFF, 0x5B77, 0x42C7, 0x81, 0x2C, 0xD5, 0xFC, 0x64, 0x99, 0x31, 0x01);
DEFINE_GUID(SIM3A_CONTROL_WORD_SET, 0xE3359A43, 0xA250, 0x4506, 0xA4, 0xD1, 0x7A, 0x05, 0x51, 0xE5, 0xB4, 0x3B);
DEFINE_GUID(SIM3A_SENSOR_SETTINGS_SET, 0x1985AD93, 0x3E75, 0x4AAB, 0x94, 0x9B, 0x14, 0xAD, 0xC9, 0x2E, 0x75, 0x79);
DEFINE_GUID(SIM3A_EVENT_ISP_UPDATE, 0x8C2EB3F8, 0x582D, 0x4829, 0xA2, 0x01, 0x30, 0x8C, 0x83, 0x97, 0x0C, 0xD3);
DEFINE_GUID(SIM3A_EVENT_CONTROL, 0x3FA74BEF, 0x72C9, 0x4607, 0x97, 0x57, 0xD3, 0x5A, 0x65, 0xD3, 0xDF, 0x9E);
DEFINE_GUID(SIM3A_EVENT_FRAME, 0x6C7A5D1A, 0x3885, 0x4BD7, 0x92, 0xFA, 0x94, 0xD7, 0xFA, 0x42, 0xF8, 0x88);

// The installed NVM image of the module, where the host's preparation step puts it.
constexpr char kNvmPath[] = "c:/windows/system32/drivers/nvm_SIMS4K_QHWX9001.bin";
// Bounds both the installed file and an image handed in through the knob: one byte over 1 MiB and
// the file is ignored or the knob refused.
constexpr ULONG kNvmMaxImage = 1u << 20;
// Echoes are kept as a sliding window: the 65th pushes out the first, so an index refers to what
// is still kept.
constexpr ULONG kEchoesKept = 64;
// Counts for the update and the control queue separately. A full queue refuses the new entry; it
// does not drop an old one, since the reader has not seen it yet.
constexpr ULONG kQueueDepth = 32;

// The sensor block of id 20: the sensor's line length, frame length, pixel clock, mode count, PDAF kind and
// phase-detection rows.
const UINT32 kSensorBlock[7] = {kSim3ALineLength, kSim3AFrameLength, kSim3APixelClock, 3, 0, 0, 0};

// The sensor's own ids on the driver's sensor set.
constexpr ULONG kIdExposure = 0;
constexpr ULONG kIdLens = 3;
constexpr ULONG kIdPersistentData = 16;
constexpr ULONG kIdTwoExposures = 21;
constexpr ULONG kPersistentRequestSize = 48;
constexpr ULONG kPersistentReplySize = 16;
// A persistent-data buffer is a few kilobytes; larger requests are refused.
constexpr UINT32 kPersistentMaxSize = 1u << 20;
constexpr UINT32 kMaxDelay = 8;
// Bounds the frame log and the scheduler records alike; beyond it the oldest entry goes.
constexpr UINT32 kFramesKept = 4096;
// Before the first exposure record: 10 ms at unit gains.
constexpr float kDefaultExposureUs = 10000.0f;

// The module's colour filter as its characterisation describes it: G R / B G with one set of channels.
sim::SensorLayout ModuleLayout()
{
    return sim::GrbgLayout();
}

// What the last release handed back: kept for the next camera opened in this process, as the driver keeps it
// across uses of the camera.
std::mutex g_persistentMutex;
// Shared by the driver objects of the process, so it has a mutex of its own; a driver's m_mutex
// would not protect it from another driver.
std::vector<BYTE> g_persistent;

// Copied with memcpy because a field's offset in a record says nothing about its alignment in
// memory.
UINT16 U16At(const BYTE *p)
{
    UINT16 v = 0;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

UINT32 U32At(const BYTE *p)
{
    UINT32 v = 0;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

// The module's gain models: analog gain 256 / (256 - code) up to code 240, digital gain code / 256 from 256.
void RecordToExposure(const BYTE *record, Sim3AFrameInfo *info)
{
    // The time at offset 16 counts 100 ns steps and wins over the line counts when it is not zero:
    // 100000 gives 10000 us.
    const UINT32 time100ns = U32At(record + 16);
    const UINT16 coarse = U16At(record + 2), fine = U16At(record + 0);
    // A line length of 0 means the sensor's own line length, so the line arithmetic below works
    // for a record that leaves it out.
    const UINT16 lineLength = U16At(record + 8) != 0 ? U16At(record + 8) : static_cast<UINT16>(kSensorBlock[0]);
    // Pixels per microsecond turns the pixel count of the exposure into time. With a clock of 400
    // MHz, 1000 coarse lines of 4000 pixels and no fine part are 4000000 / 400 = 10000 us.
    const double pixelsPerUs = kSensorBlock[2] / 1e6;
    // An all-zero record means that none has been written yet and selects the default exposure.
    // Both gains then come out as 1: 256 / 256 for analog, and a digital code below 256.
    bool none = true;
    for (UINT32 i = 0; i < kSim3AExposureRecordSize; ++i)
        none = none && record[i] == 0;
    info->exposureUs = none ? kDefaultExposureUs
                       : time100ns != 0
                           ? time100ns / 10.0f
                           : static_cast<float>((static_cast<double>(coarse) * lineLength + fine) / pixelsPerUs);
    // The clamp keeps the divisor at 16 or more, so the gain ends at 16 and a code of 256 cannot
    // divide by zero. Code 128 gives a gain of 2.
    const UINT16 analog = std::min<UINT16>(U16At(record + 4), 240);
    const UINT16 digital = U16At(record + 6);
    info->analogGain = 256.0f / static_cast<float>(256 - analog);
    // Code 384 gives 1.5; codes below 256 count as 1, so the digital gain does not darken a frame.
    info->digitalGain = digital >= 256 ? digital / 256.0f : 1.0f;
}

DEFINE_GUID(SIM3A_UPDATE_STREAM_START, 0x0A75C21A, 0x9EA6, 0x4CF8, 0x85, 0x31, 0x25, 0x29, 0x4C, 0x19, 0x56, 0x72);
DEFINE_GUID(SIM3A_UPDATE_STREAM_STOP, 0xBC84FE62, 0x8D3C, 0x4CC8, 0x9C, 0x7D, 0x10, 0xFB, 0xC6, 0x40, 0x6D, 0x6D);
DEFINE_GUID(SIM3A_UPDATE_DRIVER_STATE, 0x5C743816, 0xE249, 0x451D, 0x8B, 0x51, 0x7C, 0x2E, 0x7B, 0xCB, 0x9B, 0x87);
constexpr ULONG kIdSensorMode = 7;
constexpr ULONG kIdSensorHold = 14;
constexpr ULONG kIdTuningList = 17;
constexpr ULONG kIdTuningList13 = 13;
constexpr ULONG kIdDriverConfig = 11;
// The sensor node the controller's id-18 read addresses, and its word.
constexpr ULONG kIdNodeWord = 18;
constexpr ULONG kSensorNode = 49;
constexpr UINT32 kSensorNodeWord = 1;
constexpr ULONG kSensorHoldSize = 84;
// The payload of an update event starts right behind the 16-byte GUID that names the update.
constexpr ULONG kUpdatePayload = 16;

// Returns an empty vector for whatever goes wrong: no file, an empty or oversized one, a seek or
// read that fails. The driver then runs without an image and answers the request for it with
// ERROR_NOT_SUPPORTED.
std::vector<BYTE> LoadInstalledNvm()
{
    std::vector<BYTE> image;
    FILE *file = nullptr;
    if (fopen_s(&file, kNvmPath, "rb") != 0 || file == nullptr)
        return image;
    if (_fseeki64(file, 0, SEEK_END) == 0)
    {
        const INT64 length = _ftelli64(file);
        if (length > 0 && length <= kNvmMaxImage && _fseeki64(file, 0, SEEK_SET) == 0)
        {
            image.resize(static_cast<size_t>(length));
            // A partly read image is thrown away, as its size would be taken for the real one.
            if (fread(image.data(), 1, image.size(), file) != image.size())
                image.clear();
        }
    }
    fclose(file);
    return image;
}

// The reply step shared by the gets. *returned is set to the full size before the buffer is
// checked, so a caller can ask without data, learn the size from the ERROR_MORE_DATA answer and
// ask again. Nothing is copied in part.
HRESULT Put(LPVOID data, ULONG dataLength, ULONG *returned, const void *value, ULONG size)
{
    *returned = size;
    if (data == nullptr || dataLength < size)
        return HRESULT_FROM_WIN32(ERROR_MORE_DATA);
    std::memcpy(data, value, size);
    return S_OK;
}

// How the module is mounted, as its device settings tell the system to turn its frames: the quarter turns of the
// camera device's RotationAngle when its EnableRotation is on, else 0 (no device node, no settings: upright).
UINT32 InstalledMountQuarters()
{
    // The type filter makes a value of another type fail like an absent one, so the mount then
    // counts as upright.
    const auto dword = [](const WCHAR *key, const WCHAR *name, DWORD *value) {
        DWORD size = sizeof(*value);
        return RegGetValueW(HKEY_LOCAL_MACHINE, key, name, RRF_RT_REG_DWORD, nullptr, value, &size) == ERROR_SUCCESS;
    };
    WCHAR driver[128] = {};
    DWORD size = sizeof(driver);
    if (RegGetValueW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Enum\\ACPI\\QRX3480\\0", L"Driver", RRF_RT_REG_SZ,
                     nullptr, driver, &size) != ERROR_SUCCESS)
        return 0;
    driver[sizeof(driver) / sizeof(driver[0]) - 1] = L'\0';
    // The device node's Driver value names the subkey of its class that holds the device's
    // settings, which is why two lookups are needed.
    const std::wstring key = std::wstring(L"SYSTEM\\CurrentControlSet\\Control\\Class\\") + driver;
    DWORD enabled = 0, angle = 0;
    if (!dword(key.c_str(), L"EnableRotation", &enabled) || enabled == 0 ||
        !dword(key.c_str(), L"RotationAngle", &angle))
        return 0;
    // Values of 4 and more wrap round: 5 counts as 1.
    return angle % 4;
}
} // namespace

// The image and the mount are read once, here; a file or registry value changed later is noticed
// by the next driver object, not by this one.
Sim3ADriver::Sim3ADriver() : m_nvm(LoadInstalledNvm()), m_mountQuarters(InstalledMountQuarters())
{
    // The sensor's lens is the one the module's calibration measured: its frames show the shading the installed
    // image describes, whatever image a test hands the controller later.
    if (!sim::ReadNvmShading(m_nvm.data(), m_nvm.size(), &m_lensShading))
        m_lensShading = {};
    // The logs take their whole size at once rather than growing into it over a long run.
    m_log.reserve(kSim3ARequestLogKept);
    // These logs drop their oldest entry when they reach this size, so the reserved space is all
    // they take.
    m_sensorLog.reserve(kSim3ASensorLogKept);
    m_frames.reserve(kFramesKept);
    m_schedulerRecords.reserve(kFramesKept);
}

// Tells whether a failure was planted for this request and which result it gives. It is not used
// up: it stays in force until the next ORVEX_SIM3A_FAIL, and one with GUID_NULL as its set
// switches it off.
bool Sim3ADriver::Failing(const GUID &set, ULONG id, HRESULT *hr) const
{
    if (m_failure.set == GUID_NULL || m_failure.set != set || m_failure.id != id)
        return false;
    *hr = m_failure.hr;
    return true;
}

// Appends until the log is full and then overwrites in a ring. m_logOldest is both the next slot
// to overwrite and the oldest entry, so the entry with index i in time order is at (m_logOldest +
// i) % size, before the log is full too, as m_logOldest is then 0.
void Sim3ADriver::Log(const GUID &set, ULONG id, ULONG flags, ULONG kind, ULONG dataLength, HRESULT hr)
{
    const Sim3ARequest request{set, id, flags, kind, dataLength, hr};
    if (m_log.size() < kSim3ARequestLogKept)
        m_log.push_back(request);
    else
    {
        m_log[m_logOldest] = request;
        m_logOldest = (m_logOldest + 1) % m_log.size();
    }
}

// Slot 0 is the update event, 1 the control event and 2 the frame event. With nobody registered
// the signal is lost, but a queued record stays and can still be fetched.
void Sim3ADriver::Signal(ULONG event)
{
    if (m_events[event] != nullptr)
        SetEvent(m_events[event]);
}

// Returns false when the request is not one of this driver's, which leaves it to the caller;
// otherwise true, with the result in *hr. Knob requests are answered first and are neither logged
// nor open to planted failures, so a test's own calls do not show up in what it counts.
bool Sim3ADriver::Property(PKSPROPERTY property, ULONG length, LPVOID data, ULONG dataLength, ULONG *returned,
                           HRESULT *hr)
{
    if (property == nullptr || length < sizeof(KSPROPERTY) || returned == nullptr)
        return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (property->Set == ORVEX_SIMCAMERA_3A_PROPSET)
    {
        *hr = Knob(property, length, data, dataLength, returned);
        return true;
    }
    bool handled = false;
    HRESULT failure = S_OK;
    // A dry run: the result is dropped and only the known flag counts. Each SET branch in Answer
    // must therefore leave the state alone when data is null; one that did not would take effect
    // here and once more in the real call, even with a planted failure.
    const bool ours = [&] {
        ULONG unused = 0;
        bool known = false;
        // Ask without data: only whether the request is one of ours.
        Answer(property, length, nullptr, 0, &unused, &known);
        return known;
    }();
    if (!ours)
        return false;
    // The planted result takes the place of the answer, so the request changes nothing, but it is
    // logged with that result like any other.
    if (Failing(property->Set, property->Id, &failure))
    {
        *returned = 0;
        *hr = failure;
        handled = true;
    }
    else
        *hr = Answer(property, length, data, dataLength, returned, &handled);
    Log(property->Set, property->Id, property->Flags, SIM3A_PROPERTY, dataLength, *hr);
    return true;
}

// *handled starts true and is cleared at the two exits for requests not known here; a break out of
// the switch leads to the first of them. So a branch that returns claims its request, whether it
// succeeds or fails, and one that breaks gives it up.
HRESULT Sim3ADriver::Answer(PKSPROPERTY property, ULONG length, LPVOID data, ULONG dataLength, ULONG *returned,
                            bool *handled)
{
    (void)length;
    *handled = true;
    *returned = 0;
    const bool get = (property->Flags & KSPROPERTY_TYPE_GET) != 0;
    const bool set = (property->Flags & KSPROPERTY_TYPE_SET) != 0;
    if (property->Set == ORVEX_SIMCAMERA_DRIVER_PROPSET)
    {
        switch (property->Id)
        {
        case 6:
            if (set)
            {
                // The calibration table the controller hands back.
                if (data != nullptr)
                    m_calibration.assign(static_cast<BYTE *>(data), static_cast<BYTE *>(data) + dataLength);
                return S_OK;
            }
            {
                if (m_nvm.empty())
                    return HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);
                // The reply is the image size in 4 bytes and then the image. Without enough room
                // only the size is returned, with ERROR_MORE_DATA, so the caller can allocate and
                // ask again; the size counts the image alone, not the 4 bytes before it. A
                // non-zero m_nvmSize replaces the size and keeps each get on this short path.
                const ULONG size = m_nvmSize != 0 ? m_nvmSize : static_cast<ULONG>(m_nvm.size());
                if (data == nullptr || dataLength < 4 + m_nvm.size() || m_nvmSize != 0)
                {
                    if (data != nullptr && dataLength >= 4)
                        std::memcpy(data, &size, 4);
                    *returned = 4;
                    return HRESULT_FROM_WIN32(ERROR_MORE_DATA);
                }
                BYTE *out = static_cast<BYTE *>(data);
                const UINT32 imageSize = static_cast<UINT32>(m_nvm.size());
                std::memcpy(out, &imageSize, 4);
                std::memcpy(out + 4, m_nvm.data(), m_nvm.size());
                *returned = static_cast<ULONG>(4 + m_nvm.size());
                return S_OK;
            }
        case kIdLens:
            // A get answers where the lens is now.
            if (get)
            {
                const INT32 lens = m_latch.Current().lens_position;
                return Put(data, dataLength, returned, &lens, sizeof(lens));
            }
            // A set of the lens goes on to the branch for exposures, as SensorSet takes both and
            // tells them apart by the id.
            [[fallthrough]];
        case kIdExposure:
            if (!set)
                break;
            // Without data this is only the question whether the request is ours.
            return data == nullptr ? E_INVALIDARG : SensorSet(property->Id, data, dataLength);
        case kIdTwoExposures:
            if (!set)
                break;
            if (data == nullptr || dataLength != kSim3ATwoExposureRecordSize)
                return E_INVALIDARG;
            // Kept for the knob ORVEX_SIM3A_LAST_TWO_EXPOSURES to read back; the record is not
            // passed to the sensor and changes no frame.
            std::memcpy(m_lastTwoExposures, data, kSim3ATwoExposureRecordSize);
            return S_OK;
        case kIdPersistentData:
            if (!get)
                break;
            return data == nullptr ? E_INVALIDARG : PersistentData(property, length, data, dataLength, returned);
        case 8: {
            const UINT32 depth = 3u << 16;
            return get ? Put(data, dataLength, returned, &depth, 4) : HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);
        }
        case kIdSensorMode: {
            if (!get)
                break;
            // A record planted with ORVEX_SIM3A_MODE_RECORD wins over the one made at stream
            // start; planting an empty one brings the stream's own back.
            const std::vector<BYTE> &record = m_modeOverride.empty() ? m_modeRecord : m_modeOverride;
            return Put(data, dataLength, returned, record.data(), static_cast<ULONG>(record.size()));
        }
        case kIdSensorHold:
            if (!set)
                break;
            // Only the form of the record is checked; its content has no effect on the sensor.
            return data != nullptr && dataLength == kSensorHoldSize ? S_OK : E_INVALIDARG;
        case kIdTuningList:
            if (!set)
                break;
            if (data == nullptr)
                return E_INVALIDARG;
            // Just the length is kept, for the knob of the same list to report; the content is
            // dropped.
            m_tuningList = dataLength;
            return S_OK;
        case kIdTuningList13:
            if (!set)
                break;
            if (data == nullptr)
                return E_INVALIDARG;
            m_tuningList13 = dataLength;
            return S_OK;
        case kIdDriverConfig:
            if (!set)
                break;
            if (data == nullptr || dataLength != kSim3ADriverConfigSize)
                return E_INVALIDARG;
            std::memcpy(m_driverConfig, data, kSim3ADriverConfigSize);
            return S_OK;
        case kIdNodeWord:
            // The transform's own node (59) is answered by the driver record handler.
            if (!get || length < sizeof(KSP_NODE) ||
                reinterpret_cast<const KSP_NODE *>(property)->NodeId != kSensorNode)
                break;
            return Put(data, dataLength, returned, &kSensorNodeWord, sizeof(kSensorNodeWord));
        case 20:
            if (!get)
                return HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);
            // An override answers in place of the built-in block until an empty one is set.
            if (!m_sensorBlockOverride.empty())
                return Put(data, dataLength, returned, m_sensorBlockOverride.data(),
                           static_cast<ULONG>(m_sensorBlockOverride.size()));
            return Put(data, dataLength, returned, kSensorBlock, sizeof(kSensorBlock));
        case 24:
            // 0xFFFFFFFF means that no answer is set: the request then counts as unknown to this
            // driver, as it would without the knob. For other values the low byte is the answer.
            if (m_dualModule == 0xFFFFFFFF || !get)
                break;
            {
                const BYTE dual = static_cast<BYTE>(m_dualModule);
                return Put(data, dataLength, returned, &dual, 1);
            }
        default:
            break;
        }
        *handled = false;
        return S_OK;
    }
    if (property->Set == SIM3A_PRIVATE_SET && property->Id == 14 && get)
    {
        const BYTE capability = 1;
        return Put(data, dataLength, returned, &capability, 1);
    }
    // The high-resolution clock the frame time stamps count in: 100 ns ticks.
    if (property->Set == SIM3A_PRIVATE_SET && property->Id == kSim3AClockFrequencyId && get)
        return Put(data, dataLength, returned, &kSim3AClockFrequency, sizeof(kSim3AClockFrequency));
    if (property->Set == PROPSETID_VIDCAP_CAMERACONTROL && property->Id == KSPROPERTY_CAMERACONTROL_FOCUS && set)
    {
        // Without data this is only the question whether the request is ours.
        if (data == nullptr || dataLength < sizeof(KSPROPERTY_CAMERACONTROL_S))
            return E_INVALIDARG;
        // AUTO just records the mode and leaves the lens where it is. MANUAL also writes the
        // position, with the delay of any lens write. Later lens records are not held back by
        // manual focus, because SensorSet does not look at m_focusManual.
        KSPROPERTY_CAMERACONTROL_S focus = {};
        std::memcpy(&focus, data, sizeof(focus));
        if (focus.Flags == KSPROPERTY_CAMERACONTROL_FLAGS_AUTO)
        {
            m_focusManual = false;
            return S_OK;
        }
        if (focus.Flags != KSPROPERTY_CAMERACONTROL_FLAGS_MANUAL || focus.Value < 0 || focus.Value > kSim3ALensTop)
            return E_INVALIDARG;
        m_focusManual = true;
        m_latch.WriteLens(focus.Value, PendingLensFrame());
        return S_OK;
    }
    if (property->Set == PROPSETID_VIDCAP_CAMERACONTROL && property->Id == KSPROPERTY_CAMERACONTROL_FOCUS && get)
    {
        // Reports the position the current frame has, so a manual focus just set shows up only
        // when its frame has started.
        KSPROPERTY_CAMERACONTROL_S focus = {};
        focus.Property = *property;
        focus.Value = m_latch.Current().lens_position;
        focus.Flags = m_focusManual ? KSPROPERTY_CAMERACONTROL_FLAGS_MANUAL : KSPROPERTY_CAMERACONTROL_FLAGS_AUTO;
        focus.Capabilities = KSPROPERTY_CAMERACONTROL_FLAGS_AUTO | KSPROPERTY_CAMERACONTROL_FLAGS_MANUAL;
        return Put(data, dataLength, returned, &focus, sizeof(focus));
    }
    if (property->Set == SIM3A_FLASH_SET && property->Id == 0 && get)
        return Put(data, dataLength, returned, &m_flash, sizeof(m_flash));
    if (property->Set == SIM3A_FLASH_SET)
    {
        // The get of id 0 was answered above; what FlashSet does not know leaves the flag false
        // and goes on to the checks below.
        bool flash = false;
        const HRESULT hr = FlashSet(property, data, dataLength, returned, &flash);
        if (flash)
            return hr;
    }
    if (property->Set == SIM3A_SENSOR_WORD_SET && property->Id == 0 && get)
    {
        UINT32 words[8] = {1};
        return Put(data, dataLength, returned, words, sizeof(words));
    }
    // Accepted for get and set alike, with nothing stored and nothing returned.
    if (property->Set == SIM3A_PRIVACY_SET && property->Id == 0)
        return S_OK;
    if (property->Set == SIM3A_SETTINGS_SET && property->Id == 0 && get)
        return Put(data, dataLength, returned, m_settings, sizeof(m_settings));
    if (HRESULT hr = S_OK; SensorInformation(property, data, dataLength, returned, &hr))
        return hr;
    if (property->Set == SIM3A_SENSOR_SETTINGS_SET && property->Id == 0 && set)
        return data == nullptr ? E_INVALIDARG : SchedulerRecord(data, dataLength);
    *handled = false;
    return S_OK;
}

// The test's access to the driver: it plants failures and overrides, fills the queues, renders
// frames and reads the logs back. It runs with m_mutex held by Property. Reads that go through Put
// report their size when asked without data, and indexed reads take the index from the NodeId of a
// KSP_NODE, which is why they check length first.
HRESULT Sim3ADriver::Knob(PKSPROPERTY property, ULONG length, LPVOID data, ULONG dataLength, ULONG *returned)
{
    *returned = 0;
    const bool set = (property->Flags & KSPROPERTY_TYPE_SET) != 0;
    ULONG word = 0;
    // Stays 0 when the data is absent or too short. Some setters check the length themselves; for
    // others this means 0, so ORVEX_SIM3A_NVM_SIZE without data ends its override.
    if (set && data != nullptr && dataLength >= sizeof(ULONG))
        std::memcpy(&word, data, sizeof(word));
    switch (property->Id)
    {
    case ORVEX_SIM3A_FAIL:
        if (!set || data == nullptr || dataLength < sizeof(Sim3AFailure))
            return E_INVALIDARG;
        std::memcpy(&m_failure, data, sizeof(m_failure));
        return S_OK;
    case ORVEX_SIM3A_LOG_COUNT: {
        const ULONG count = static_cast<ULONG>(m_log.size());
        return Put(data, dataLength, returned, &count, sizeof(count));
    }
    case ORVEX_SIM3A_LOG_ENTRY: {
        if (length < sizeof(KSP_NODE))
            return E_INVALIDARG;
        const ULONG index = reinterpret_cast<const KSP_NODE *>(property)->NodeId;
        if (index >= m_log.size())
            return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
        // Index 0 is the oldest request still kept. The check above also rules out an empty log,
        // for which the modulus would divide by zero.
        return Put(data, dataLength, returned, &m_log[(m_logOldest + index) % m_log.size()], sizeof(Sim3ARequest));
    }
    case ORVEX_SIM3A_QUEUE_UPDATE:
    case ORVEX_SIM3A_QUEUE_CONTROL: {
        const bool update = property->Id == ORVEX_SIM3A_QUEUE_UPDATE;
        const ULONG size = update ? ORVEX_SIM3A_UPDATE_EVENT_SIZE : ORVEX_SIM3A_CONTROL_RECORD_SIZE;
        if (!set || data == nullptr || dataLength != size)
            return E_INVALIDARG;
        auto &queue = update ? m_updates : m_controls;
        if (queue.size() >= kQueueDepth)
            return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
        // Stored before the event is set, so the reader that wakes up finds the record with method
        // 0 or 1.
        queue.emplace_back(static_cast<BYTE *>(data), static_cast<BYTE *>(data) + size);
        Signal(update ? 0 : 1);
        return S_OK;
    }
    case ORVEX_SIM3A_CONTROLS_PENDING: {
        // A control that was fetched still counts until the reader comes back and finds the queue
        // empty. Two queued controls read as 2, then 2 after the first fetch, 1 after the second,
        // and 0 only after the fetch that finds nothing.
        const ULONG pending = static_cast<ULONG>(m_controls.size()) + (m_controlInFlight ? 1 : 0);
        return set ? E_INVALIDARG : Put(data, dataLength, returned, &pending, sizeof(pending));
    }
    case ORVEX_SIM3A_SIGNAL_FRAME:
        Signal(2);
        return S_OK;
    case ORVEX_SIM3A_NVM_IMAGE:
        if (!set || dataLength > kNvmMaxImage || (dataLength != 0 && data == nullptr))
            return E_INVALIDARG;
        // Changes what the id 6 get answers, and an empty image makes it ERROR_NOT_SUPPORTED.
        m_nvm.assign(static_cast<BYTE *>(data), static_cast<BYTE *>(data) + dataLength);
        return S_OK;
    case ORVEX_SIM3A_NVM_SIZE:
        if (!set)
            return E_INVALIDARG;
        m_nvmSize = word;
        return S_OK;
    case ORVEX_SIM3A_DUAL_MODULE:
        if (!set)
            return E_INVALIDARG;
        m_dualModule = word;
        return S_OK;
    case ORVEX_SIM3A_EVENTS: {
        // Bit 0 is the update event, bit 1 the control event, bit 2 the frame event: 5 means that
        // update and frame are registered.
        ULONG mask = 0;
        for (ULONG i = 0; i < 3; ++i)
            if (m_events[i] != nullptr)
                mask |= 1u << i;
        return Put(data, dataLength, returned, &mask, sizeof(mask));
    }
    case ORVEX_SIM3A_ECHOES: {
        const ULONG count = static_cast<ULONG>(m_echoes.size());
        return Put(data, dataLength, returned, &count, sizeof(count));
    }
    case ORVEX_SIM3A_FLASH:
        if (!set || data == nullptr || dataLength < sizeof(UINT64))
            return E_INVALIDARG;
        std::memcpy(&m_flash, data, sizeof(m_flash));
        return S_OK;
    case ORVEX_SIM3A_RESET_LOG:
        // The oldest index has to go back to 0 together with the entries, since Log appends again
        // and readers count from it.
        m_log.clear();
        m_logOldest = 0;
        return S_OK;
    case ORVEX_SIM3A_RENDER:
        if (set)
            return E_INVALIDARG;
        // This read has an effect: with a large enough buffer each call starts a new frame, so
        // pending settings move one frame closer.
        return Render(data, dataLength, returned);
    case ORVEX_SIM3A_RENDER_IR:
        if (set)
            return E_INVALIDARG;
        return RenderIr(data, dataLength, returned);
    case ORVEX_SIM3A_RGBIR_MODE:
    case ORVEX_SIM3A_IR_FRAME_INFO:
    case ORVEX_SIM3A_IR_EXPOSURES:
        return m_rgbIr.Knob(property, length, data, dataLength, returned);
    case ORVEX_SIM3A_ECHO_ENTRY: {
        if (length < sizeof(KSP_NODE) || set)
            return E_INVALIDARG;
        const ULONG index = reinterpret_cast<const KSP_NODE *>(property)->NodeId;
        if (index >= m_echoes.size())
            return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
        return Put(data, dataLength, returned, m_echoes[index].data(), static_cast<ULONG>(m_echoes[index].size()));
    }
    case ORVEX_SIM3A_SETTINGS:
        if (!set || data == nullptr || dataLength != sizeof(m_settings))
            return E_INVALIDARG;
        std::memcpy(m_settings, data, sizeof(m_settings));
        return S_OK;
    case ORVEX_SIM3A_FRAME_INFO: {
        if (length < sizeof(KSP_NODE))
            return E_INVALIDARG;
        const ULONG frame = reinterpret_cast<const KSP_NODE *>(property)->NodeId;
        // Searched by frame number and not by position, because old frames leave the list; a frame
        // no longer kept answers ERROR_NOT_FOUND.
        for (const Sim3AFrameInfo &info : m_frames)
            if (info.frame == frame)
                return Put(data, dataLength, returned, &info, sizeof(info));
        return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
    }
    case ORVEX_SIM3A_EXPOSURE_DELAY:
        // A delay of 0 is refused, which also catches a set without data, as word is 0 then.
        if (!set || word < 1 || word > kMaxDelay)
            return E_INVALIDARG;
        m_delay = word;
        return S_OK;
    case ORVEX_SIM3A_LENS_DELAY:
        // Here 0 is a valid value and makes the lens follow the exposure's timing, so the length
        // is checked by itself to tell it from a set without data.
        if (!set || dataLength < sizeof(ULONG) || word > kMaxDelay)
            return E_INVALIDARG;
        m_lensDelay = word;
        return S_OK;
    case ORVEX_SIM3A_SCENE_FACES:
        if (!set || data == nullptr || dataLength < sizeof(ULONG) || word > sim::kMaxSceneFaces)
            return E_INVALIDARG;
        m_faces = word;
        return S_OK;
    case ORVEX_SIM3A_REPORT_COUNTS:
        if (set)
            return E_INVALIDARG;
        return Put(data, dataLength, returned, &m_reportCounts, sizeof(m_reportCounts));
    case ORVEX_SIM3A_FACE_REPORT:
    case ORVEX_SIM3A_OBJECT_REPORT: {
        if (length < sizeof(KSP_NODE) || set)
            return E_INVALIDARG;
        const auto &kept = property->Id == ORVEX_SIM3A_FACE_REPORT ? m_faceReports : m_objectReports;
        const ULONG index = reinterpret_cast<const KSP_NODE *>(property)->NodeId;
        if (index >= kept.size())
            return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
        return Put(data, dataLength, returned, kept[index].data(), static_cast<ULONG>(kept[index].size()));
    }
    case ORVEX_SIM3A_MOTION_RECORDS:
        if (!set || data == nullptr || dataLength < sizeof(ULONG))
            return E_INVALIDARG;
        m_motionRecords = word != 0;
        // Dropped so that the first motion record after the switch is made without a previous
        // frame instead of against one from before.
        m_previousPixels.clear();
        return S_OK;
    case ORVEX_SIM3A_PDAF_RECORDS:
        if (!set || data == nullptr || dataLength < sizeof(ULONG))
            return E_INVALIDARG;
        m_pdafRecords = word != 0;
        return S_OK;
    case ORVEX_SIM3A_SCENE: {
        float brightness = 0.0f;
        if (!set || data == nullptr || dataLength < sizeof(brightness))
            return E_INVALIDARG;
        std::memcpy(&brightness, data, sizeof(brightness));
        // The negated form refuses NaN along with zero, negative and very large values.
        if (!(brightness > 0.0f && brightness < 1e6f))
            return E_INVALIDARG;
        m_brightness = brightness;
        return S_OK;
    }
    case ORVEX_SIM3A_BRIGHTNESS_STEP: {
        Sim3ABrightnessStep step = {};
        if (!set || data == nullptr || dataLength != sizeof(step))
            return E_INVALIDARG;
        std::memcpy(&step, data, sizeof(step));
        // Frame 0 switches the step off, and the factor is then not looked at. With factor 2 from
        // frame 10, frame 9 still has the plain brightness and frames 10, 11 and so on have twice
        // that.
        if (step.frame != 0 && !(step.factor > 0.0f && step.factor <= 64.0f))
            return E_INVALIDARG;
        m_step = step.frame != 0 ? step : Sim3ABrightnessStep{1.0f, 0};
        return S_OK;
    }
    case ORVEX_SIM3A_FRAME_CLOCK:
        if (!set || data == nullptr || dataLength != sizeof(ULONG) ||
            (word != 0 && (word < kSim3AFrameClockMin || word > kSim3AFrameClockMax)))
            return E_INVALIDARG;
        m_frameClock = word;
        // Makes the next frame take its stamp from the real clock, and the frames after it count
        // on from there in steps of the new value. A word of 0 keeps the real clock for each
        // frame.
        m_frameClockRunning = false;
        return S_OK;
    // A running total that also counts entries pushed out since, so it can be larger than the
    // range of indexes ORVEX_SIM3A_SENSOR_LOG_ENTRY accepts; that index counts from the oldest
    // entry kept.
    case ORVEX_SIM3A_SENSOR_LOG_COUNT:
        return set ? E_INVALIDARG : Put(data, dataLength, returned, &m_sensorLogCount, sizeof(m_sensorLogCount));
    case ORVEX_SIM3A_SENSOR_LOG_ENTRY: {
        if (length < sizeof(KSP_NODE) || set)
            return E_INVALIDARG;
        const ULONG index = reinterpret_cast<const KSP_NODE *>(property)->NodeId;
        if (index >= m_sensorLog.size())
            return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
        return Put(data, dataLength, returned, &m_sensorLog[index], sizeof(Sim3ASensorLogEntry));
    }
    case ORVEX_SIM3A_SCENE_NAME:
    case ORVEX_SIM3A_ILLUMINANT: {
        if (!set || data == nullptr || dataLength == 0 || dataLength > 64)
            return E_INVALIDARG;
        const char *text = static_cast<const char *>(data);
        // strnlen stops at the end of the data, so the name may come with or without a terminator.
        const std::string name(text, strnlen(text, dataLength));
        if (property->Id == ORVEX_SIM3A_SCENE_NAME)
            return sim::SceneFromName(name, &m_scene) ? S_OK : E_INVALIDARG;
        return sim::IlluminantFromName(name, &m_illuminant, &m_kelvin) ? S_OK : E_INVALIDARG;
    }
    case ORVEX_SIM3A_ULOD_STORED: {
        // Taken while m_mutex is held, the same order as in PersistentData. Taking m_mutex inside
        // this lock elsewhere could deadlock.
        std::lock_guard<std::mutex> persistent(g_persistentMutex);
        if (set)
        {
            g_persistent.clear();
            return S_OK;
        }
        const ULONG size = static_cast<ULONG>(g_persistent.size());
        return Put(data, dataLength, returned, &size, sizeof(size));
    }
    case ORVEX_SIM3A_LAST_EXPOSURE:
        return Put(data, dataLength, returned, m_lastReceived, sizeof(m_lastReceived));
    case ORVEX_SIM3A_LAST_TWO_EXPOSURES:
        return Put(data, dataLength, returned, m_lastTwoExposures, sizeof(m_lastTwoExposures));
    case ORVEX_SIM3A_ULOD_ANSWER_SIZE:
        if (!set)
            return E_INVALIDARG;
        m_ulodAnswerSize = word;
        return S_OK;
    case ORVEX_SIM3A_START_STREAM: {
        if (!set || data == nullptr || dataLength != 2 * sizeof(UINT32))
            return E_INVALIDARG;
        UINT32 words[2] = {};
        std::memcpy(words, data, sizeof(words));
        m_modeRecord = Sim3AModeRecord(words[1], words[0]);
        // Lets PendingFrame and PendingLensFrame see that no frame has started since: until one
        // does, new settings go to the very first frame of the stream.
        m_streamStartFrame = m_latch.LastFrame();
        const std::vector<BYTE> config = Sim3AStreamConfiguration(words[0]);
        return QueueUpdate(SIM3A_UPDATE_STREAM_START, config.data(), static_cast<ULONG>(config.size()));
    }
    case ORVEX_SIM3A_STOP_STREAM:
        return set ? QueueUpdate(SIM3A_UPDATE_STREAM_STOP, nullptr, 0) : E_INVALIDARG;
    case ORVEX_SIM3A_STATE_WORD:
        return set ? QueueUpdate(SIM3A_UPDATE_DRIVER_STATE, reinterpret_cast<const BYTE *>(&word), sizeof(word))
                   : E_INVALIDARG;
    case ORVEX_SIM3A_MODE_RECORD:
        if (!set || (dataLength != 0 && (data == nullptr || dataLength != kSim3AModeRecordSize)))
            return E_INVALIDARG;
        m_modeOverride.assign(static_cast<BYTE *>(data), static_cast<BYTE *>(data) + dataLength);
        return S_OK;
    case ORVEX_SIM3A_TUNING_LIST:
        return Put(data, dataLength, returned, &m_tuningList, sizeof(m_tuningList));
    case ORVEX_SIM3A_FLASH_STATE:
        return Put(data, dataLength, returned, &m_flashState, sizeof(m_flashState));
    case ORVEX_SIM3A_FLASH_LOG_COUNT:
        return Put(data, dataLength, returned, &m_flashLogCount, sizeof(m_flashLogCount));
    case ORVEX_SIM3A_FLASH_LOG_ENTRY: {
        if (length < sizeof(KSP_NODE) || set)
            return E_INVALIDARG;
        const ULONG index = reinterpret_cast<const KSP_NODE *>(property)->NodeId;
        if (index >= m_flashLog.size())
            return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
        return Put(data, dataLength, returned, &m_flashLog[index], sizeof(Sim3AFlashLogEntry));
    }
    case ORVEX_SIM3A_LENS_SLEW:
        if (!set || dataLength < sizeof(ULONG))
            return E_INVALIDARG;
        m_latch.SetLensSlew(word);
        return S_OK;
    case ORVEX_SIM3A_FOCUS_PEAK:
        if (!set)
            return Put(data, dataLength, returned, &m_focusPeak, sizeof(m_focusPeak));
        if (dataLength < sizeof(ULONG) || word > 4095)
            return E_INVALIDARG;
        m_focusPeak = static_cast<INT32>(word);
        return S_OK;
    case ORVEX_SIM3A_DRIVER_CONFIG:
        return Put(data, dataLength, returned, m_driverConfig, sizeof(m_driverConfig));
    case ORVEX_SIM3A_TUNING_LIST13:
        return Put(data, dataLength, returned, &m_tuningList13, sizeof(m_tuningList13));
    case ORVEX_SIM3A_SENSOR_BLOCK:
        if (!set || (dataLength != 0 && (data == nullptr || dataLength != sizeof(kSensorBlock))))
            return E_INVALIDARG;
        m_sensorBlockOverride.assign(static_cast<const BYTE *>(data), static_cast<const BYTE *>(data) + dataLength);
        return S_OK;
    case ORVEX_SIM3A_SENSOR_INFO:
        if (!set || (dataLength != 0 && (data == nullptr || dataLength != kSim3ASensorInfoSize)))
            return E_INVALIDARG;
        m_sensorInfo.assign(static_cast<const BYTE *>(data), static_cast<const BYTE *>(data) + dataLength);
        return S_OK;
    case ORVEX_SIM3A_CONTROL_WORD:
        return set ? E_INVALIDARG : Put(data, dataLength, returned, &m_controlWord, sizeof(m_controlWord));
    case ORVEX_SIM3A_SCHEDULER_COUNT: {
        const ULONG count = static_cast<ULONG>(m_schedulerRecords.size());
        return Put(data, dataLength, returned, &count, sizeof(count));
    }
    case ORVEX_SIM3A_SCHEDULER_ENTRY: {
        if (length < sizeof(KSP_NODE) || set)
            return E_INVALIDARG;
        const ULONG index = reinterpret_cast<const KSP_NODE *>(property)->NodeId;
        if (index >= m_schedulerRecords.size())
            return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
        return Put(data, dataLength, returned, &m_schedulerRecords[index], sizeof(Sim3ASchedulerRecord));
    }
    case ORVEX_SIM3A_ULOD_BUFFERS: {
        const ULONG count = static_cast<ULONG>(m_ulodBuffers.size());
        return Put(data, dataLength, returned, &count, sizeof(count));
    }
    default:
        return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
    }
}

// Builds one update event of the full size: the GUID, the payload right behind it and zeros to the
// end, so the reader finds no leftovers after a short payload. A null payload is fine with size 0.
// The size limit is what fits behind the GUID.
HRESULT Sim3ADriver::QueueUpdate(const GUID &id, const BYTE *payload, ULONG size)
{
    if (m_updates.size() >= kQueueDepth || size > ORVEX_SIM3A_UPDATE_EVENT_SIZE - kUpdatePayload)
        return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
    std::vector<BYTE> event(ORVEX_SIM3A_UPDATE_EVENT_SIZE, 0);
    std::memcpy(event.data(), &id, sizeof(id));
    if (size != 0)
        std::memcpy(event.data() + kUpdatePayload, payload, size);
    m_updates.push_back(std::move(event));
    Signal(0);
    return S_OK;
}

// Picks the frame an exposure sent now takes effect on, counted from the newest measured frame.
// With m_delay 2, frame 10 started and frame 9 measured, it is 11. Had frame 10 been measured too
// it would be 12, and with frame 5 the newest measured, the lower bound of last + 1 still gives
// 11.
UINT32 Sim3ADriver::PendingFrame() const
{
    // A sensor programmed while no frame of the stream has been read out yet starts the stream with it.
    const UINT32 last = m_latch.LastFrame();
    if (last == m_streamStartFrame)
        return last + 1;
    // A frame already started keeps what it was started with.
    return std::max(LatestMeasuredFrame() + m_delay, last + 1);
}

// Finds the newest started frame whose fingerprint the frame exchange reports as measured. When
// none qualifies, the last started frame is used, as though the measuring side had kept up.
UINT32 Sim3ADriver::LatestMeasuredFrame() const
{
    const UINT32 last = m_latch.LastFrame();
    UINT32 measured = 0;
    // A slot counts only if its frame is recent enough to belong to this round of the ring. With 8
    // slots and the last frame 20, frames 13 to 20 qualify; 12 does not, since 12 + 8 is not above
    // 20.
    for (const auto &[frame, fingerprint] : m_fingerprints)
        if (frame > measured && frame <= last && frame + m_fingerprints.size() > last &&
            ::sim::FrameExchange::Instance().Measured(fingerprint))
            measured = frame;
    return measured != 0 ? measured : last;
}

void Sim3ADriver::NoteFrameFingerprint(UINT32 frame, uint64_t fingerprint)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The frame number is stored with the fingerprint because slots are reused; without it an old
    // fingerprint could pass for a new frame's.
    m_fingerprints[frame % m_fingerprints.size()] = {frame, fingerprint};
}

// The same question for the lens. With a lens delay of 0, or before the first frame of the stream,
// it shares the exposure's answer. Otherwise it counts from the last started frame, not the last
// measured one: frame 10 and a delay of 2 give 12.
UINT32 Sim3ADriver::PendingLensFrame() const
{
    const UINT32 last = m_latch.LastFrame();
    return m_lensDelay == 0 || last == m_streamStartFrame ? PendingFrame() : last + m_lensDelay;
}

// Takes a record that can carry an exposure, a lens position or both. The word at 52 says whether
// the exposure at 12 is to be used, the word at 56 whether the lens position at 32 is. With both
// words 0 the record is logged and changes nothing.
HRESULT Sim3ADriver::SchedulerRecord(LPVOID data, ULONG dataLength)
{
    if (dataLength != kSim3ASchedulerRecordSize)
        return E_INVALIDARG;
    const BYTE *record = static_cast<const BYTE *>(data);
    Sim3ASchedulerRecord logged = {};
    logged.receivedAfter = m_latch.LastFrame();
    std::memcpy(logged.record, record, kSim3ASchedulerRecordSize);
    if (U32At(record + 52) != 0)
    {
        logged.appliesFrom = PendingFrame();
        WriteExposureRecord(record + 12, logged.appliesFrom);
    }
    if (U32At(record + 56) != 0)
    {
        INT32 lens = 0;
        std::memcpy(&lens, record + 32, sizeof(lens));
        // The lens part goes by PendingFrame like the exposure part, so the lens delay of the knob
        // does not apply to it.
        logged.appliesFrom = PendingFrame();
        m_latch.WriteLens(lens, logged.appliesFrom);
    }
    if (m_schedulerRecords.size() >= kFramesKept)
        m_schedulerRecords.erase(m_schedulerRecords.begin());
    m_schedulerRecords.push_back(logged);
    return S_OK;
}

// Converts the record once, hands it to the latch for applyFrame and logs it. The raw bytes go
// along with the converted values, so the frame's info can later show exactly what it was exposed
// with. StartFrameLocked completes the log entry when a frame takes the exposure.
void Sim3ADriver::WriteExposureRecord(const BYTE *record, UINT32 applyFrame)
{
    Sim3AFrameInfo exposure = {};
    RecordToExposure(record, &exposure);
    std::memcpy(m_lastReceived, record, kSim3AExposureRecordSize);
    m_latch.WriteExposure(exposure.exposureUs, exposure.analogGain, exposure.digitalGain, applyFrame, record,
                          kSim3AExposureRecordSize);
    if (m_sensorLog.size() >= kSim3ASensorLogKept)
    {
        m_sensorLog.erase(m_sensorLog.begin());
        // Erasing the front moves each entry down by one, so the index of the first entry without
        // a frame has to move too. At 0 it stays, because the entry dropped was itself that first
        // one.
        m_sensorLogUnapplied -= m_sensorLogUnapplied != 0 ? 1 : 0;
    }
    m_sensorLog.push_back({m_latch.LastFrame(), applyFrame, 0, exposure.exposureUs, exposure.analogGain,
                           exposure.digitalGain, LatestMeasuredFrame()});
    ++m_sensorLogCount;
}

// Answer sends just exposure and lens requests here, so an id other than the exposure's is a lens
// position. Both need their exact size. A lens write goes to the shared latch even while an IR
// image takes the exposures.
HRESULT Sim3ADriver::SensorSet(ULONG id, LPVOID data, ULONG dataLength)
{
    if (id == kIdExposure)
    {
        if (dataLength != kSim3AExposureRecordSize)
            return E_INVALIDARG;
        if (m_rgbIr.TakesExposure())
        {
            // Sent while the IR image is being read out: the IR image's register bank.
            Sim3AFrameInfo exposure = {};
            RecordToExposure(static_cast<const BYTE *>(data), &exposure);
            m_rgbIr.WriteExposure(exposure, static_cast<const BYTE *>(data), m_delay);
            return S_OK;
        }
        WriteExposureRecord(static_cast<const BYTE *>(data), PendingFrame());
        return S_OK;
    }
    if (dataLength != sizeof(INT32))
        return E_INVALIDARG;
    INT32 lens = 0;
    std::memcpy(&lens, data, sizeof(lens));
    m_latch.WriteLens(lens, PendingLensFrame());
    return S_OK;
}

void Sim3ADriver::WriteRegisters(const sim::SensorRegisters &registers)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Written before the next frame starts: that frame and the one after it are already under way.
    const UINT32 last = m_latch.LastFrame();
    // With frame 10 the last one started, the registers apply from frame 11 + kSensorDelay. Before
    // the first frame nothing is under way, so they apply from frame 1.
    m_latch.WriteRegisters(registers, last == 0 ? 1 : last + 1 + sim::kSensorDelay);
}

void Sim3ADriver::NoteFrameMean(UINT32 frame, float mean, float median)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Searched from the newest end, where a frame measured just now is found at once. A frame that
    // has already left the log is ignored.
    for (auto it = m_frames.rbegin(); it != m_frames.rend(); ++it)
        if (it->frame == frame)
        {
            it->mean = mean;
            it->median = median;
            return;
        }
}

void Sim3ADriver::NoteParameterDecode(UINT32 frame, const ::sim::FrameDecode &decode)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto it = m_frames.rbegin(); it != m_frames.rend(); ++it)
        if (it->frame == frame)
        {
            it->payloadGroup = decode.group;
            it->payloadWhiteBalance = decode.whiteBalance ? 1 : 0;
            // Gains of 0 mean that the payload had no white balance, and a middle grey of 0 that
            // it had no curve; the flags beside them say which it is, so the zeros are not read as
            // measured values.
            for (int c = 0; c < 3; ++c)
                it->payloadGains[c] = decode.whiteBalance ? decode.gains[c] : 0.0f;
            it->payloadCurve = decode.curve ? 1 : 0;
            it->payloadCurveMonotone = decode.curve && decode.curveMonotone ? 1 : 0;
            it->payloadMidGrey = decode.curve ? decode.curveMidGrey : 0.0f;
            return;
        }
}

namespace
{
// The performance counter in 100 ns units, or 0 when it cannot be read.
LONGLONG Sim3AClock100ns()
{
    LARGE_INTEGER counter = {}, frequency = {};
    if (!QueryPerformanceCounter(&counter) || !QueryPerformanceFrequency(&frequency) || frequency.QuadPart <= 0)
        return 0;
    // Multiplied in 128 bits, since the product outgrows 64: with a counter of 10 MHz that would
    // happen after about 9.2e11 counts, some 25 hours. Dividing first would lose the fraction of a
    // second.
    return static_cast<LONGLONG>(static_cast<__int128>(counter.QuadPart) * 10000000 / frequency.QuadPart);
}
} // namespace

// The way in for callers that do not hold m_mutex. The time stamp is copied under the same lock,
// so it belongs to the frame just started and not to one another thread starts next.
sim::SensorSettings Sim3ADriver::StartFrame(sim::SensorState *state, LONGLONG *exposedAt, UINT32 width, UINT32 height)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    sim::SensorSettings settings = StartFrameLocked(state, width, height);
    if (exposedAt != nullptr)
        *exposedAt = m_lastExposedAt;
    return settings;
}

// Starts one frame: advances the latch, stamps the time, marks the exposures now in force, adds
// the frame to the log and puts together what the renderer needs. Call it once a frame with
// m_mutex held; an extra call would use up a frame number and a step of each pending setting.
sim::SensorSettings Sim3ADriver::StartFrameLocked(sim::SensorState *state, UINT32 width, UINT32 height)
{
    *state = m_latch.Advance();
    // With a frame clock, only the first frame reads the real time and each later one is exactly
    // one step on: from 1000000 with a step of 333333 the next stamps are 1333333 and 1666666,
    // however long rendering takes.
    if (m_frameClock != 0 && m_frameClockRunning)
        m_lastExposedAt += m_frameClock;
    else
        m_lastExposedAt = Sim3AClock100ns();
    m_frameClockRunning = m_frameClock != 0;
    // Exposures that have come due are the ones this frame is exposed with (a later one of the same frame wins).
    for (; m_sensorLogUnapplied < m_sensorLog.size() && m_sensorLog[m_sensorLogUnapplied].appliesFrom <= state->frame;
         ++m_sensorLogUnapplied)
        m_sensorLog[m_sensorLogUnapplied].appliedOn = state->frame;
    Sim3AFrameInfo info = {};
    info.frame = state->frame;
    std::memcpy(info.record, state->exposure_record.data(), sizeof(info.record));
    info.exposureUs = static_cast<float>(state->exposure_us);
    info.analogGain = static_cast<float>(state->analog_gain);
    info.digitalGain = static_cast<float>(state->digital_gain);
    info.lensPosition = state->lens_position;
    if (m_frames.size() >= kFramesKept)
        m_frames.erase(m_frames.begin());
    m_frames.push_back(info);

    sim::SensorSettings settings;
    settings.scene = m_scene;
    settings.faces = m_faces;
    settings.illuminant = m_illuminant;
    settings.kelvin = m_kelvin;
    // The shading under a light depends on its name and its colour temperature, so it is worked
    // out again only when one of them changes. If it cannot be worked out it stays empty, and that
    // result is kept as well.
    if (m_shadingLight != m_illuminant || m_shadingKelvin != m_kelvin)
    {
        m_shadingLight = m_illuminant;
        m_shadingKelvin = m_kelvin;
        double x = 0, y = 0;
        if (!sim::SceneChromaticity(settings, &x, &y) ||
            !sim::NvmShadingUnder(m_lensShading, x, y, &m_shadingUnderLight))
            m_shadingUnderLight = {};
    }
    // A copy is placed on the frame and the cached one stays as it is, so the next frame can have
    // another size.
    settings.channel_shading = m_shadingUnderLight;
    PlaceShading(&settings.channel_shading, width, height);
    PlaceScene(&settings, width, height);
    // Has to come after the time stamp, which it puts in the flash log, and before the next line,
    // which reads the word it stores for this frame.
    CountLitFrame(*state);
    m_frames.back().flashWord = m_flashWords[state->frame % m_flashWords.size()].second;
    const float step = m_step.frame != 0 && state->frame >= m_step.frame ? m_step.factor : 1.0f;
    // The step scales the scene's own light only; torch and flash are added to it unscaled, as
    // light of their own.
    settings.scene_brightness = m_brightness * step + state->torch_level + state->flash_level;
    settings.focus_position = m_focusPeak;
    settings.exposure_us = state->exposure_us;
    settings.analog_gain = state->analog_gain;
    settings.digital_gain = state->digital_gain;
    settings.lens_position = state->lens_position;
    settings.seed = m_seed;
    settings.mount_quarters = m_mountQuarters;
    return settings;
}

// Id 16: the request's mode words (release at 40, existing data at 44) choose map, allocate or release; the reply
// is {u32 size, 4 unused bytes, u64 address}.
HRESULT Sim3ADriver::PersistentData(PKSPROPERTY property, ULONG length, LPVOID data, ULONG dataLength, ULONG *returned)
{
    // The mode words lie behind the plain KSPROPERTY header, so the length has to cover all 48
    // bytes before they are read.
    if (length < kPersistentRequestSize || dataLength < kPersistentReplySize)
        return E_INVALIDARG;
    const BYTE *request = reinterpret_cast<const BYTE *>(property);
    const UINT32 requested = U32At(request + 24);
    UINT64 address = 0;
    std::memcpy(&address, request + 32, sizeof(address));
    const UINT32 release = U32At(request + 40);
    const UINT32 existing = U32At(request + 44);
    BYTE reply[kPersistentReplySize] = {};
    std::lock_guard<std::mutex> persistent(g_persistentMutex);
    if (release == 1)
    {
        // The address handed out earlier identifies the buffer; one that was not handed out, or
        // was already released, is refused.
        const auto it = std::find_if(m_ulodBuffers.begin(), m_ulodBuffers.end(), [&](const std::vector<BYTE> &b) {
            return reinterpret_cast<UINT64>(b.data()) == address;
        });
        if (it == m_ulodBuffers.end())
            return E_INVALIDARG;
        // The released content becomes the stored copy and replaces what was there, for the next
        // request that asks for existing data.
        g_persistent = std::move(*it);
        m_ulodBuffers.erase(it);
        return S_OK;
    }
    std::vector<BYTE> buffer;
    // Hands out a copy, so the stored data stays as it is until the next release or a reset by the
    // knob. If nothing is stored the buffer is empty and the reply keeps its zeros: size 0,
    // address 0, still with S_OK.
    if (existing == 1)
        buffer = g_persistent;
    else if (requested == 0 || requested > kPersistentMaxSize)
        return E_INVALIDARG;
    else
    {
        // A test can have the driver answer a buffer of another size than asked for.
        const UINT32 answer = m_ulodAnswerSize != 0xFFFFFFFF ? m_ulodAnswerSize : requested;
        m_ulodAnswerSize = 0xFFFFFFFF;
        buffer.assign(std::min(answer, kPersistentMaxSize), 0);
    }
    if (!buffer.empty())
    {
        const UINT32 size = static_cast<UINT32>(buffer.size());
        // Taken before the vector is moved into the list and still valid afterwards, because a
        // move hands over the same heap block. The same holds when m_ulodBuffers grows or closes a
        // gap.
        const UINT64 at = reinterpret_cast<UINT64>(buffer.data());
        std::memcpy(reply, &size, sizeof(size));
        std::memcpy(reply + 8, &at, sizeof(at));
        m_ulodBuffers.push_back(std::move(buffer));
    }
    std::memcpy(data, reply, sizeof(reply));
    *returned = kPersistentReplySize;
    return S_OK;
}

// Id 0 sets the light's mode (0 off, 1 pre-flash, 2 torch), id 1 its power in percent and id 3
// reads the time stamp of the main flash. *handled turns false for the rest, so Answer goes on
// looking.
HRESULT Sim3ADriver::FlashSet(PKSPROPERTY property, LPVOID data, ULONG dataLength, ULONG *returned, bool *handled)
{
    const bool set = (property->Flags & KSPROPERTY_TYPE_SET) != 0;
    const bool get = (property->Flags & KSPROPERTY_TYPE_GET) != 0;
    *handled = true;
    if (property->Id == 0 && set)
    {
        if (data == nullptr || dataLength < 2 * sizeof(UINT32))
            return E_INVALIDARG;
        UINT32 mode = 0;
        std::memcpy(&mode, static_cast<const BYTE *>(data) + 4, sizeof(mode));
        if (mode > 2)
            return E_INVALIDARG;
        // Worked out before the mode is overwritten: only going from pre-flash to off fires the
        // main flash. Torch to off, or off to off, just switches the light off.
        const bool fire = mode == 0 && m_flashState.mode == 1;
        m_flashState.mode = mode;
        // Runs before the main flash is written, since it sets level 0 for the same next frame.
        LatchLights();
        if (fire)
        {
            // The pre-flash ends in the main flash: one frame at the flash's level, stamped when it starts.
            const UINT32 next = m_latch.LastFrame() + 1;
            // With frame 20 the last one started and a power of 50, frame 21 gets half of
            // kSim3AMainFlashBrightness and frame 22 gets 0. Remembering 21 in m_mainFlashFrame
            // lets CountLitFrame tell it from a pre-flash frame.
            m_latch.WriteFlash(kSim3AMainFlashBrightness * static_cast<float>(m_flashState.power) / 100.0f, next);
            m_latch.WriteFlash(0.0, next + 1);
            m_mainFlashFrame = next;
        }
        ++m_flashState.modeSets;
        return S_OK;
    }
    if (property->Id == 1 && set)
    {
        if (data == nullptr || dataLength < sizeof(UINT32))
            return E_INVALIDARG;
        UINT32 power = 0;
        std::memcpy(&power, data, sizeof(power));
        // A power above 100 is cut, not refused. The lights are latched again so that a pre-flash
        // already burning changes with the next frame.
        m_flashState.power = std::min<UINT32>(power, 100);
        LatchLights();
        return S_OK;
    }
    if (property->Id == 3 && get)
    {
        // On the clock the frames are stamped with.
        const UINT64 stamp = static_cast<UINT64>(m_firstMainExposedAt);
        return Put(data, dataLength, returned, &stamp, sizeof(stamp));
    }
    *handled = false;
    return S_OK;
}

// Writes both lights each time, the one not in use at 0, so a change from torch to pre-flash also
// puts the torch out.
void Sim3ADriver::LatchLights()
{
    // A light switched on lights the next frame the sensor starts.
    const UINT32 next = m_latch.LastFrame() + 1;
    m_latch.WriteTorch(m_flashState.mode == 2 ? kSim3ATorchBrightness : 0.0, next);
    m_latch.WriteFlash(
        m_flashState.mode == 1 ? kSim3AMainFlashBrightness * static_cast<float>(m_flashState.power) / 100.0f : 0.0,
        next);
}

void Sim3ADriver::PlaceScene(::sim::SensorSettings *settings, UINT32 width, UINT32 height)
{
    // The scene is laid out on the 16:9 band of the array the video modes read (mode 1's crop): a mode that reads
    // more of the array sees it in the band's rows of its frame, and the scene beyond them.
    UINT32 mode = 0;
    if (!Sim3AModeOfFrame(width, height, &mode))
        return;
    const Sim3AModeGeometry g = Sim3AModeGeometryOf(mode), band = Sim3AModeGeometryOf(1);
    // top is how far below the mode's first row the band starts, in binned rows. If the band
    // leaves out 400 rows above and below an array of 3000, a mode that reads from row 0 with
    // binning 2 has top 200 and rows (3000 - 400 - 400) / 2 = 1100.
    const UINT32 top = (band.top - g.top) / g.binning, rows = (kSim3AArrayHeight - band.top - band.bottom) / g.binning;
    // Tested before the settings are touched: top has no meaning when the band starts above the
    // mode's crop, and rows equal to the height mean that the mode reads just the band, for which
    // the default layout fits. In each case the settings stay as they were.
    if (band.top < g.top || top + rows > height || rows == height)
        return;
    settings->scene_top = top;
    settings->scene_rows = rows;
}

void Sim3ADriver::PlaceShading(::sim::ChannelShading *shading, UINT32 width, UINT32 height) const
{
    // The sensor renders a frame of a mode's size in that mode, whatever mode the stream started in.
    UINT32 mode = 0;
    // Frames of a size that no mode has use the planted mode record if there is one, else the
    // stream's. Either can be empty or short, so its size is checked before the fields are read.
    const std::vector<BYTE> &record = Sim3AModeOfFrame(width, height, &mode) ? Sim3AModeRecord(mode, 30)
                                      : m_modeOverride.empty()               ? m_modeRecord
                                                                             : m_modeOverride;
    if (!shading->Set() || record.size() < kSim3AModeRecordSize)
        return;
    // The fields are 16 bits, low byte first. The crop's edges are both included, hence the + 1:
    // columns 0 to 3839 are 3840 wide.
    auto u16 = [&record](size_t at) { return static_cast<double>(record[at] | (record[at + 1] << 8)); };
    // The record holds the crop's first and last column and row.
    const double crop[4] = {u16(16), u16(18), u16(20) - u16(16) + 1, u16(22) - u16(18) + 1};
    const ::sim::ShadingField &f = ::sim::kModuleShadingField;
    // The shading field is held as fractions of the whole array; scaling it by the array's size
    // puts it in the same pixels as the crop.
    const double field[4] = {f.left * kSim3AArrayWidth, f.top * kSim3AArrayHeight, f.width * kSim3AArrayWidth,
                             f.height * kSim3AArrayHeight};
    shading->PlaceFrame(crop, field);
}

// Decides what lit the frame and records it in the flash log, the counters and the word for the
// statistics. A flash hides the torch in the log entry and the word, but a frame with both still
// counts as a torch frame.
void Sim3ADriver::CountLitFrame(const sim::SensorState &state)
{
    // The log takes what lit the frame as the sensor latched it.
    const bool main = m_mainFlashFrame != 0 && state.frame == m_mainFlashFrame && state.flash_level > 0;
    UINT32 word = 0;
    if (state.flash_level > 0 || state.torch_level > 0)
    {
        Sim3AFlashLogEntry entry = {};
        entry.frame = state.frame;
        entry.light = main ? kSim3ALightMainFlash : state.flash_level > 0 ? kSim3ALightPreFlash : kSim3ALightTorch;
        entry.level = static_cast<float>(state.flash_level > 0 ? state.flash_level : state.torch_level);
        entry.exposedAt = m_lastExposedAt;
        if (m_flashLog.size() >= kSim3AFlashLogKept)
            m_flashLog.erase(m_flashLog.begin());
        m_flashLog.push_back(entry);
        ++m_flashLogCount;
    }
    if (state.torch_level > 0)
        ++m_flashState.torchFrames;
    if (main)
    {
        // This frame and its time stamp are overwritten by each main flash, so they describe the
        // latest one. Clearing m_mainFlashFrame afterwards means that no main flash is awaited.
        m_flashState.firstMainFrame = state.frame;
        m_firstMainExposedAt = m_lastExposedAt;
        m_mainFlashFrame = 0;
        ++m_flashState.mainFrames;
        word = kSim3AStatsMainFlash;
    }
    else if (state.flash_level > 0)
    {
        ++m_flashState.preFlashFrames;
        word = kSim3AStatsPreFlash;
    }
    // Written for unlit frames too, with 0, so the word of an older frame does not stay in the
    // slot.
    m_flashWords[state.frame % m_flashWords.size()] = {state.frame, word};
}

// The stored frame number has to match, since slots are reused: a frame too old to be kept, or one
// not started yet, gives 0, the same as an unlit one.
UINT32 Sim3ADriver::FlashStatisticsWord(UINT32 frame) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto &slot = m_flashWords[frame % m_flashWords.size()];
    return slot.first == frame ? slot.second : 0;
}

// Starts a colour frame and returns its statistics, followed by the motion and PDAF records that
// are switched on.
HRESULT Sim3ADriver::Render(LPVOID data, ULONG dataLength, ULONG *returned)
{
    const ULONG needed = kSim3AStatisticsSize + (m_motionRecords ? kSim3AMotionRecordSize : 0) +
                         (m_pdafRecords ? kSim3APdafRecordSize : 0);
    // Checked before the frame is started, so asking for the size costs no frame.
    if (data == nullptr || dataLength < needed)
    {
        *returned = needed;
        return HRESULT_FROM_WIN32(ERROR_MORE_DATA);
    }
    sim::SensorState state;
    sim::SensorSettings settings = StartFrameLocked(&state);
    const UINT32 frame = state.frame;
    // RenderIr shows the same scene a moment later, so it starts from these settings and changes
    // only light, exposure, gains and seed.
    m_lastColourSettings = settings;
    m_rgbIr.NoteColourReadout(frame);
    float mean = 0.0f;
    const HRESULT hr = RenderStatistics(settings, frame, false, data, dataLength, returned, &mean);
    // Written straight into the newest entry, which StartFrameLocked has just added. NoteFrameMean
    // would lock m_mutex, which is already held here.
    if (SUCCEEDED(hr))
        m_frames.back().mean = mean;
    return hr;
}

// Renders the IR image that goes with the last colour frame. Its exposure and frame number come
// from m_rgbIr, and m_latch is not advanced, so the colour stream's timing is left alone. It fails
// when the mode is off, and with ERROR_INVALID_STATE when StartImage has no image to start.
HRESULT Sim3ADriver::RenderIr(LPVOID data, ULONG dataLength, ULONG *returned)
{
    if (!m_rgbIr.On())
        return HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);
    if (data == nullptr || dataLength < kSim3AStatisticsSize)
    {
        *returned = kSim3AStatisticsSize;
        return HRESULT_FROM_WIN32(ERROR_MORE_DATA);
    }
    sim::SensorState state;
    if (!m_rgbIr.StartImage(&state))
        return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    // The colour frame's scene under the infrared illuminator, exposed with the IR image's own exposure.
    sim::SensorSettings settings = m_lastColourSettings;
    settings.scene_brightness *= ::sim::kRgbIrSceneShare;
    settings.exposure_us = state.exposure_us;
    settings.analog_gain = state.analog_gain;
    settings.digital_gain = state.digital_gain;
    // Colour frames are seeded with the bare frame number, so the offset gives the IR image of the
    // same number other noise.
    settings.seed = state.frame + 0x49520000u;
    float mean = 0.0f;
    const HRESULT hr = RenderStatistics(settings, state.frame, true, data, dataLength, returned, &mean);
    if (SUCCEEDED(hr))
        m_rgbIr.NoteImageMean(mean);
    return hr;
}

namespace
{
std::vector<sim::PdafCell> PdafCells(const sim::SensorSettings &settings)
{
    const std::vector<float> defocus = Sim3APhaseDefocus(settings);
    std::vector<sim::PdafCell> cells(sim::kPdafCells);
    for (uint32_t k = 0; k < sim::kPdafCells; ++k)
        cells[k].defocus = defocus[k];
    return cells;
}
} // namespace

std::vector<float> Sim3APhaseDefocus(const sim::SensorSettings &settings)
{
    // Each cell sees the scene through the lens where the frame was exposed: the background is sharp at the
    // scene's focus position, the nearer object's cells at its own.
    std::vector<float> defocus(sim::kPdafCells);
    for (uint32_t k = 0; k < sim::kPdafCells; ++k)
    {
        // The centre of the cell as a fraction of the frame: in a row of 16 cells the first is at
        // 0.5 / 16 = 0.03125, not at 0.
        const double u = (k % sim::kPdafWidth + 0.5) / sim::kPdafWidth,
                     v = (k / sim::kPdafWidth + 0.5) / sim::kPdafHeight;
        // A negative near_focus_position means that there is no near object. The area includes its
        // left and upper edge but not the right and lower one, so cells on a shared edge are not
        // counted twice.
        const bool near = settings.near_focus_position >= 0 && u >= settings.near_area[0] &&
                          u < settings.near_area[2] && v >= settings.near_area[1] && v < settings.near_area[3];
        // Signed: positive when the sharp position lies above the lens position, 0 when the cell
        // is in focus. With a peak at 500 and the lens at 420 it is 80.
        defocus[k] = static_cast<float>((near ? settings.near_focus_position : settings.focus_position) -
                                        settings.lens_position);
    }
    return defocus;
}

// Renders the raw frame, makes the statistics and lays them out as statistics, motion record, PDAF
// record. The settings come by value, as the seed and the falloff are changed here and the
// caller's copy is still needed. *mean is set before the PDAF step, so it is only to be used when
// the call succeeds.
HRESULT Sim3ADriver::RenderStatistics(sim::SensorSettings settings, UINT32 frame, bool mono, LPVOID data,
                                      ULONG dataLength, ULONG *returned, float *mean)
{
    // The statistics frames keep their noise apart frame by frame, as they always did.
    if (!mono)
        settings.seed = frame;
    // The imaging unit measures behind its lens-shading correction, which undoes the lens' shading: its grids count
    // as shading-corrected, as the 3A side reads them. Measured with the shading left in, the frame's edges would
    // read darker than the grid says, and the exposure would settle on another level than the device's units give.
    settings.falloff = false;
    sim::RawFrame raw;
    if (!sim::RenderRawFrame(ModuleLayout(), settings, kSim3AFrameWidth, kSim3AFrameHeight, frame, &raw))
        return E_FAIL;
    if (mono)
        for (uint32_t y = 0; y + 1 < raw.height; y += 2)
            for (uint32_t x = 0; x + 1 < raw.width; x += 2)
            {
                uint16_t *top = &raw.pixels[static_cast<size_t>(y) * raw.width + x];
                uint16_t *bottom = top + raw.width;
                // Gives the four pixels of each 2x2 cell their average, so the colour channels
                // read alike as in a monochrome picture. The + 2 rounds to nearest: 10, 10, 11 and
                // 11 give (42 + 2) / 4 = 11.
                const uint16_t cell = static_cast<uint16_t>((top[0] + top[1] + bottom[0] + bottom[1] + 2) / 4);
                top[0] = top[1] = bottom[0] = bottom[1] = cell;
            }
    sim::StatsOptions options;
    options.rgbs_width = options.af_width = kSim3AGridWidth;
    options.rgbs_height = options.af_height = kSim3AGridHeight;
    options.order = {101, 102, 103};
    // The module's imaging unit (its ISP tuning's version 1): 16-bit colour means and filter responses.
    options.rgbs_bits = 16;
    options.af_bits = 16;
    // The IR image carries no motion record: the stabilisation runs on the colour frames.
    const bool motion = m_motionRecords && !mono;
    sim::RawFrame previous;
    if (motion)
    {
        options.order.push_back(104);
        // Takes its dimensions from the current frame and its pixels, by the swap, from the last
        // one; the current pixels are then kept for the next call. The copy has to be made after
        // the swap, which leaves other pixels in m_previousPixels.
        previous = raw;
        previous.pixels.swap(m_previousPixels);
        m_previousPixels = raw.pixels;
    }
    const bool pdaf = m_pdafRecords && !mono;
    const ULONG needed = kSim3AStatisticsSize + (motion ? kSim3AMotionRecordSize : 0);
    const ULONG total = needed + (pdaf ? kSim3APdafRecordSize : 0);
    // The kept pixels are empty on the first frame after the knob was used, so the sizes differ
    // and the statistics are made without a previous frame.
    const bool withPrevious = motion && previous.pixels.size() == raw.pixels.size();
    const sim::GeneratedStats stats = sim::GenerateStats(raw, withPrevious ? &previous : nullptr, options);
    // The buffer has to have exactly the size that Render and RenderIr announce; another size
    // fails here, before anything is copied to the caller.
    if (stats.buffer.size() != needed || dataLength < total)
        return E_FAIL;
    // The mean of the first green's histogram (the first table the 3A side reads).
    double sum = 0.0, count = 0.0;
    for (UINT32 t = 0; t < 1; ++t)
        for (UINT32 i = 0; i < 256; ++i)
        {
            // Weights each bin by its index, so the mean runs from 0 to 255: with all pixels in
            // bin 64 it is 64. An empty histogram gives 0.
            sum += static_cast<double>(stats.histograms[t][i]) * i;
            count += stats.histograms[t][i];
        }
    *mean = count > 0.0 ? static_cast<float>(sum / count) : 0.0f;
    std::memcpy(data, stats.buffer.data(), stats.buffer.size());
    if (pdaf)
    {
        const sim::PdafRecord record = sim::GeneratePdafRecord(PdafCells(settings), kSim3APdafGain, frame);
        if (record.buffer.size() != kSim3APdafRecordSize)
            return E_FAIL;
        // Placed right behind what was just copied, so its offset depends on whether a motion
        // record is there.
        std::memcpy(static_cast<BYTE *>(data) + needed, record.buffer.data(), record.buffer.size());
    }
    *returned = total;
    return S_OK;
}

// The counterpart of Property for the queue methods. The method set alone decides whether the
// request belongs here, so no dry run is needed, and an id that Queue does not know is answered
// and logged with ERROR_NOT_SUPPORTED.
bool Sim3ADriver::Method(PKSMETHOD method, ULONG length, LPVOID data, ULONG dataLength, ULONG *returned, HRESULT *hr)
{
    if (method == nullptr || length < sizeof(KSMETHOD) || returned == nullptr ||
        method->Set != ORVEX_SIMCAMERA_QUEUE_METHODSET)
        return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    HRESULT failure = S_OK;
    if (Failing(method->Set, method->Id, &failure))
    {
        *returned = 0;
        *hr = failure;
    }
    else
        *hr = Queue(method->Id, data, dataLength, returned);
    Log(method->Set, method->Id, method->Flags, SIM3A_METHOD, dataLength, *hr);
    return true;
}

// Sorts a returned record into the face or the object reports. False means that it is neither, and
// Queue then keeps it as an echo. The size is checked first because the words up to offset 43 are
// read.
bool Sim3ADriver::KeepReport(const BYTE *data, ULONG dataLength)
{
    // The face-detection and object-tracking sets name the transform's reports.
    static const GUID kFaceSet = {0x8F496EB9, 0x4610, 0x4A28, {0xB5, 0xDB, 0x16, 0x1D, 0xA1, 0xD2, 0xC3, 0x70}};
    static const GUID kObjectSet = {0x9325F1BA, 0x39DF, 0x4146, {0xB2, 0x77, 0xC6, 0xD0, 0x81, 0x8A, 0xDC, 0x44}};
    if (dataLength != ORVEX_SIM3A_CONTROL_RECORD_SIZE)
        return false;
    GUID set;
    std::memcpy(&set, data, sizeof(set));
    // The 3A side's own face-detection control record carries the same set, with its face limit 31 at 36; a
    // report has its maximum faces (at most 10) there and 31 at 40.
    UINT32 word36 = 0, word40 = 0;
    std::memcpy(&word36, data + 36, sizeof(word36));
    std::memcpy(&word40, data + 40, sizeof(word40));
    // A face control record has 31 at 36, fails the limit of 10 and so stays an echo. A record of
    // the object set needs no such test and goes by its GUID alone.
    const bool face = set == kFaceSet && word36 <= 10 && word40 == 31;
    if (!face && set != kObjectSet)
        return false;
    auto &kept = face ? m_faceReports : m_objectReports;
    if (kept.size() >= kSim3AReportsKept)
        kept.erase(kept.begin());
    kept.emplace_back(data, data + dataLength);
    // Counts each report received, also those pushed out of the kept list since.
    ++(face ? m_reportCounts.face : m_reportCounts.object);
    return true;
}

// Methods 0 and 1 fetch the oldest update or control, one a call, and method 2 takes a record
// back. A reader calls again until it gets S_OK with *returned 0.
HRESULT Sim3ADriver::Queue(ULONG id, LPVOID data, ULONG dataLength, ULONG *returned)
{
    *returned = 0;
    switch (id)
    {
    case 0:
    case 1: {
        auto &queue = id == 0 ? m_updates : m_controls;
        const ULONG size = id == 0 ? ORVEX_SIM3A_UPDATE_EVENT_SIZE : ORVEX_SIM3A_CONTROL_RECORD_SIZE;
        // An empty queue answers short: nothing returned.
        if (queue.empty())
        {
            // Coming back to an empty queue shows that the reader is done with the control it
            // fetched before.
            if (id == 1)
                m_controlInFlight = false;
            return S_OK;
        }
        // The record stays in the queue when the buffer is too small, so the caller can try again
        // with a larger one.
        if (data == nullptr || dataLength < size)
            return HRESULT_FROM_WIN32(ERROR_MORE_DATA);
        std::memcpy(data, queue.front().data(), size);
        queue.erase(queue.begin());
        if (id == 1)
            m_controlInFlight = true;
        *returned = size;
        return S_OK;
    }
    case 2:
        if (data == nullptr || dataLength == 0 || dataLength > ORVEX_SIM3A_CONTROL_RECORD_SIZE)
            return E_INVALIDARG;
        if (KeepReport(static_cast<const BYTE *>(data), dataLength))
        {
            *returned = dataLength;
            return S_OK;
        }
        if (m_echoes.size() >= kEchoesKept)
            m_echoes.erase(m_echoes.begin());
        m_echoes.emplace_back(static_cast<BYTE *>(data), static_cast<BYTE *>(data) + dataLength);
        // Reached only by records that are not reports, as those returned above.
        SimControlTakeEcho(static_cast<const BYTE *>(data), dataLength);
        *returned = dataLength;
        return S_OK;
    default:
        return HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);
    }
}

// Registers or removes the handles that Signal sets. A null event means disable. Each set has one
// slot, so a second enable replaces the first. The handle is stored as it came and not duplicated,
// so its owner has to disable it before closing it.
HRESULT Sim3ADriver::Event(PKSEVENT event, ULONG length, LPVOID data, ULONG dataLength, ULONG *returned)
{
    if (returned != nullptr)
        *returned = 0;
    // Events of other sets are not the 3A side's: answered as the driver always did.
    if (event != nullptr &&
        (length < sizeof(KSEVENT) || (event->Set != SIM3A_EVENT_ISP_UPDATE && event->Set != SIM3A_EVENT_CONTROL &&
                                      event->Set != SIM3A_EVENT_FRAME)))
        return HRESULT_FROM_WIN32(ERROR_SET_NOT_FOUND);
    std::lock_guard<std::mutex> lock(m_mutex);
    if (data == nullptr || dataLength < sizeof(KSEVENTDATA))
        return E_INVALIDARG;
    const KSEVENTDATA *record = static_cast<const KSEVENTDATA *>(data);
    HRESULT hr = S_OK;
    if (event == nullptr)
    {
        // Disable: the registration made with this record goes.
        bool found = false;
        // Goes through all the slots without stopping at a match, so a handle registered for two
        // sets is removed from both by one call.
        for (HANDLE &handle : m_events)
            if (handle != nullptr && handle == record->EventHandle.Event)
            {
                handle = nullptr;
                found = true;
            }
        hr = found ? S_OK : HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
        Log(GUID_NULL, 0, 0, SIM3A_EVENT, dataLength, hr);
        return hr;
    }
    if (length < sizeof(KSEVENT))
        return E_INVALIDARG;
    // The slot numbers have to agree with those passed to Signal and with the bits of the
    // ORVEX_SIM3A_EVENTS mask.
    INT32 index = event->Set == SIM3A_EVENT_ISP_UPDATE ? 0
                  : event->Set == SIM3A_EVENT_CONTROL  ? 1
                  : event->Set == SIM3A_EVENT_FRAME    ? 2
                                                       : -1;
    HRESULT failure = S_OK;
    if (index < 0)
        hr = HRESULT_FROM_WIN32(ERROR_SET_NOT_FOUND);
    else if (Failing(event->Set, event->Id, &failure))
        hr = failure;
    else if ((event->Flags & KSEVENT_TYPE_ENABLE) == 0 || event->Id != 0 ||
             record->NotificationType != KSEVENTF_EVENT_HANDLE || record->EventHandle.Event == nullptr)
        hr = E_INVALIDARG;
    else
        m_events[index] = record->EventHandle.Event;
    Log(event->Set, event->Id, event->Flags, SIM3A_EVENT, dataLength, hr);
    return hr;
}

// The driver's sensor information and control word: the sensor-information set answers the record a test set
// (without one the source's effects block answers), and the control-word set takes 4-byte SETs and counts them.
bool Sim3ADriver::SensorInformation(PKSPROPERTY property, LPVOID data, ULONG dataLength, ULONG *returned, HRESULT *hr)
{
    const bool get = (property->Flags & KSPROPERTY_TYPE_GET) != 0;
    const bool set = (property->Flags & KSPROPERTY_TYPE_SET) != 0;
    if (property->Set == SIM3A_SENSOR_INFO_SET && property->Id == 0 && get && !m_sensorInfo.empty())
    {
        *hr = Put(data, dataLength, returned, m_sensorInfo.data(), static_cast<ULONG>(m_sensorInfo.size()));
        return true;
    }
    if (property->Set == SIM3A_CONTROL_WORD_SET && property->Id == 0 && set)
    {
        // Without data this is only the question whether the request is ours.
        if (data == nullptr || dataLength != sizeof(ULONG))
            *hr = E_INVALIDARG;
        else
        {
            // The last value and the count are kept together, so a reader can tell a word set
            // twice to the same value from one set once.
            std::memcpy(&m_controlWord.last, data, sizeof(ULONG));
            ++m_controlWord.count;
            *hr = S_OK;
        }
        return true;
    }
    return false;
}

} // namespace orvex::simcamera
