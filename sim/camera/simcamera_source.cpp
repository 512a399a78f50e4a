// The simulated camera's driver source: streams, their types and controls, and the frames it renders.
#include "sim/camera/sim_camera_3a.h"
#include "sim/camera/sim_camera_ext.h"
#include "sim/camera/sim_camera_stream_settings.h"
#include "sim/camera/sim_embedded_ring.h"
#include "sim/camera/sim_faults.h"
#include "sim/camera/sim_isp_accel.h"
#include "sim/camera/sim_raw_capture.h"
#include "sim/camera/sim_shared_buffers.h"
#include "sim/camera/simcamera.h"
#include "sim/camera/simcamera_controls.h"
#include "sim/camera/simcamera_driver.h"
#include "sim/camera/simcamera_photo.h"
#include "sim/module/sim_module.h"
#include "sim/psys/sim_frame_exchange.h"
#include "sim/psys/sim_isp_model.h"
#include "sim/psys/sim_psys_device.h"
#include "sim/sensormodel/sim_cpu.h"
#include "sim/sensormodel/sim_frame_pool.h"
#include "sim/sensormodel/sim_rgbir_scene.h"
#include "sim/sensormodel/sim_sensor_model.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

using namespace orvex::simcamera;

namespace
{

// The driver's private property the transform reads for a stream's surface layout; 1 is a linear surface.
DEFINE_GUID(SIM_DRIVER_PRIVATE_PROPERTY_SET, 0xfeb9695c, 0xc7df, 0x4d40, 0x80, 0x19, 0x00, 0xfa, 0x04, 0x72, 0x88,
            0xff);
constexpr ULONG kSurfaceLayoutId = 13;
// The raw stream is a raw-capture stream of the input system.
DEFINE_GUID(SIM_PIN_CATEGORY_RAW_CAPTURE, 0x60e13842, 0x8ecc, 0x4b71, 0xb6, 0x8c, 0xa3, 0xc7, 0xf2, 0x72, 0x46, 0xa2);
DEFINE_GUID(SIM_PSYS_METHOD_SET, 0x3c16fb56, 0xe90b, 0x4c4e, 0x84, 0x2a, 0x98, 0x36, 0x07, 0xe2, 0xd3, 0x75);
constexpr ULONG kPsysBlockSize = 4984;
constexpr ULONG kPsysArgumentOffset = 48;
constexpr UINT32 kDescriptorSize = 64;
constexpr UINT32 kCustomItemId = 0x80000000u;
constexpr UINT32 kTimestampItemId = 1;
constexpr DWORD kStillStream = 2;
constexpr DWORD kRawStream = 3;

// One frame of the sensor: what it was exposed with, its samples, and whether the raw stream handed it out.
struct SensorFrame
{
    UINT32 sequence = 0;
    sim::SensorState state;
    UINT32 width = 0, height = 0;
    // The samples, rows `width` apart, behind a raw descriptor's room in a block of the driver's: the sensor exposes
    // the frame where the raw stream hands it out, as a camera's frame lands in the buffer its driver queued.
    std::shared_ptr<sim::FrameBufferPool::Block> memory;
    UINT16 *pixels = nullptr;
    // The raw stream handed the frame's own buffer out: another raw sample of the frame takes a copy, so that its
    // descriptor does not overwrite the first one's.
    bool memoryHandedOut = false;
    UINT64 fingerprint = 0;
    // The frame number the pictures made of this frame carry (their time stamp follows it): the frame faults' stamp
    // of the call that exposed it.
    UINT32 stamp = 0;
    // When the sensor exposed it, on the system's performance clock in 100-ns units (a camera's time stamps run on
    // that clock: the transform compares them with its own readings of it).
    LONGLONG exposedAt = 0;
    bool handedOut = false;
    std::chrono::steady_clock::time_point handedOutAt;
};

using TypeSpec = sim::StreamType;

const GUID &CategoryGuid(sim::StreamCategory category)
{
    switch (category)
    {
    case sim::StreamCategory::Preview:
        return PIN_CATEGORY_PREVIEW;
    case sim::StreamCategory::Record:
        return PIN_CATEGORY_CAPTURE;
    case sim::StreamCategory::Still:
        return PINNAME_IMAGE;
    case sim::StreamCategory::Raw:
        break;
    }
    return SIM_PIN_CATEGORY_RAW_CAPTURE;
}

HRESULT MakeType(const TypeSpec &streamType, IMFMediaType **ppType)
{
    ComPtr<IMFMediaType> type;
    HRESULT hr = MFCreateMediaType(type.ReleaseAndGetAddressOf());
    if (SUCCEEDED(hr))
        hr = type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
    if (SUCCEEDED(hr))
        hr = type->SetGUID(MF_MT_SUBTYPE, OrvexSubtypeFromFourcc(streamType.fourcc));
    if (SUCCEEDED(hr))
        hr = type->SetUINT64(MF_MT_FRAME_SIZE, (static_cast<UINT64>(streamType.width) << 32) | streamType.height);
    if (SUCCEEDED(hr))
        hr = type->SetUINT64(MF_MT_FRAME_RATE, (static_cast<UINT64>(streamType.fps) << 32) | 1);
    if (SUCCEEDED(hr))
        hr = type->SetUINT32(MF_MT_DEFAULT_STRIDE,
                             streamType.width * (streamType.fourcc == MAKEFOURCC('N', 'V', '1', '2') ? 1 : 2));
    if (SUCCEEDED(hr))
        hr = type->SetUINT32(MF_MT_ALL_SAMPLES_INDEPENDENT, TRUE);
    if (SUCCEEDED(hr))
        *ppType = type.Detach();
    return hr;
}

// Knob values shared by the source and its streams.
struct Knobs
{
    std::atomic<ULONG> bufferKind{ORVEX_SIMCAMERA_MEMORY};
    std::atomic<ULONG> frameNumber{1};
    std::atomic<ULONG> bottomUp{0};
    std::atomic<ULONG> refuseId{0};
    std::atomic<ULONG> rawPool{8};
    std::atomic<ULONG> rawOutstanding{0};
    std::atomic<ULONG> rawReturned{0};
    // The exposure registers as last written; the sensor latches them per frame.
    std::atomic<ULONG> coarse{1000};
    std::atomic<ULONG> fine{0};
    std::atomic<ULONG> analogCode{0};
    std::atomic<ULONG> digitalCode{256};
    std::atomic<ULONG> psysBegin{0};
    std::atomic<ULONG> psysEnd{0};
    std::atomic<ULONG> bracketOpen{0};
    std::atomic<ULONG> bracketClose{0};
    std::atomic<ULONG> streamingValue{0};
    std::atomic<ULONG> stillValue{0};
    std::atomic<ULONG> refuseBracket{0};
    std::atomic<ULONG> dvs{0};
    std::atomic<ULONG> restricted{0};
    std::atomic<ULONG> restrictionAnswer{0};
    std::atomic<ULONG> streamValue{0};
    std::atomic<ULONG> unitKind{1};
    // The camera kind the module record reports (the module description's).
    UINT8 cameraKind = 0;
    std::atomic<ULONG> deliveredPsys{0};
    std::atomic<ULONG> psysNoRing{0};
    std::atomic<ULONG> gpuStillDenoise{0};
    std::atomic<ULONG> deliveredDefault{0};
    std::atomic<ULONG> failedPsys{0};
    std::atomic<ULONG> stillsPsys{0};
    std::atomic<ULONG> stillsDefault{0};
    std::atomic<ULONG> stillsNotMade{0};
    std::atomic<ULONG> stillRawFrame{0};
    std::atomic<ULONG> psysBeginRefused{0};
    std::atomic<ULONG> psysEndRefused{0};
    std::atomic<ULONG> bracketOpenRefused{0};
    std::atomic<ULONG> bracketCloseRefused{0};
    // The sensor side the exposure registers are written to.
    Sim3ADriver *sensor = nullptr;
    // The PSYS device behind the driver, whose frame-command counts and ISP stages the knobs read.
    orvex::sim::PsysDevice *psys = nullptr;
    // The driver's frame buffers, whose kept blocks a knob reads.
    sim::FrameBufferPool *framePool = nullptr;
};

DEFINE_GUID(SIM_EFFECTS_SET, 0x7d921aff, 0x5b77, 0x42c7, 0x81, 0x2c, 0xd5, 0xfc, 0x64, 0x99, 0x31, 0x01);
DEFINE_GUID(SIM_RESTRICTION_SET, 0xbfc4f790, 0x0a6f, 0x4a66, 0xaf, 0x1e, 0x36, 0x11, 0x79, 0xb9, 0x46, 0x44);
DEFINE_GUID(SIM_RESTRICTION_CONTROL, 0x91fe7b57, 0x8fcc, 0x4b48, 0xb9, 0xd4, 0x55, 0x50, 0x03, 0xfb, 0x7d, 0x96);
DEFINE_GUID(SIM_STREAM_VALUE_SET, 0x8d696b3e, 0xbd2a, 0x4604, 0xaa, 0x4e, 0x20, 0x71, 0x27, 0xaa, 0x55, 0x1a);
constexpr ULONG kEffectsBlockSize = 52;

// The platform answer ({FEB9695C-...} id 12) carries the unit kind the knob gives at byte 28, the module record
// (driver set id 4) the module's camera kind at byte 160.
HRESULT ApplyKinds(const Knobs &knobs, PKSPROPERTY property, LPVOID data, ULONG returned)
{
    constexpr ULONG kCameraKindOffset = 160;
    if (IsEqualGUID(property->Set, ORVEX_SIMCAMERA_DRIVER_PROPSET) && property->Id == 4 && data != nullptr &&
        returned > kCameraKindOffset)
        static_cast<BYTE *>(data)[kCameraKindOffset] = knobs.cameraKind;
    static const GUID kPlatformSet = {0xfeb9695c, 0xc7df, 0x4d40, {0x80, 0x19, 0x00, 0xfa, 0x04, 0x72, 0x88, 0xff}};
    constexpr ULONG kUnitKindOffset = 28;
    if (IsEqualGUID(property->Set, kPlatformSet) && property->Id == 12 && data != nullptr &&
        returned >= kUnitKindOffset + sizeof(ULONG))
    {
        const ULONG kind = knobs.unitKind.load();
        std::memcpy(static_cast<BYTE *>(data) + kUnitKindOffset, &kind, sizeof(kind));
    }
    return S_OK;
}

// The driver's stream controls: the effects block and restriction flag it reports, the values it is told.
bool HandleStreamControl(Knobs &knobs, PKSPROPERTY property, bool get, LPVOID data, ULONG dataLength, ULONG *returned,
                         HRESULT *pResult)
{
    const bool effects = property->Set == SIM_EFFECTS_SET && property->Id == 0;
    const bool restriction = property->Set == SIM_RESTRICTION_SET && property->Id == 0;
    const bool answer = property->Set == SIM_RESTRICTION_CONTROL && property->Id == 0;
    const bool stream = property->Set == SIM_STREAM_VALUE_SET && (property->Id == 5 || property->Id == 6);
    if (!effects && !restriction && !answer && !stream)
        return false;
    const ULONG size = effects ? kEffectsBlockSize : sizeof(ULONG);
    *returned = size;
    if ((effects || restriction) != get)
        *pResult = HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);
    else if (data == nullptr || dataLength < size)
        *pResult = HRESULT_FROM_WIN32(ERROR_MORE_DATA);
    else
    {
        *pResult = S_OK;
        if (effects)
        {
            std::memset(data, 0, size);
            const ULONG dvs = knobs.dvs.load();
            std::memcpy(static_cast<BYTE *>(data) + 20, &dvs, sizeof(dvs));
        }
        else if (restriction)
        {
            const ULONG flag = knobs.restricted.load();
            std::memcpy(data, &flag, sizeof(flag));
        }
        else
        {
            ULONG value = 0;
            std::memcpy(&value, data, sizeof(value));
            if (answer)
                knobs.restrictionAnswer = value;
            else if (property->Id == 5)
                knobs.streamValue = value;
        }
    }
    return true;
}

// The sensor's exposure registers for one frame.
// The raw stream's driver buffers: each frame takes a free one; the transform hands it back with the key and value
// it was given (PSYS request 14). With none free, the stream stalls.
class RawPool
{
  public:
    static constexpr UINT32 kMaxSlots = 12;
    static constexpr UINT64 kKeyBase = 0x5157000000001000ull;

    bool Take(UINT32 size, UINT32 frame, UINT64 *key, UINT64 *value)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        for (UINT32 i = 0; i < size && i < kMaxSlots; ++i)
            if (!m_busy[i])
            {
                m_busy[i] = true;
                m_values[i] = (static_cast<UINT64>(frame) << 8) | i;
                *key = kKeyBase + i;
                *value = m_values[i];
                return true;
            }
        return false;
    }
    // Whether a frame would find a free buffer among the first `size`.
    bool HasFree(UINT32 size)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        for (UINT32 i = 0; i < size && i < kMaxSlots; ++i)
            if (!m_busy[i])
                return true;
        return false;
    }
    // Whether the buffer handed out for this frame is still out (the transform has not given it back).
    bool Holds(UINT32 frame)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        for (UINT32 i = 0; i < kMaxSlots; ++i)
            if (m_busy[i] && (m_values[i] >> 8) == frame)
                return true;
        return false;
    }
    bool Give(UINT64 key, UINT64 value)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        const UINT64 slot = key - kKeyBase;
        if (key < kKeyBase || slot >= kMaxSlots || !m_busy[slot] || m_values[slot] != value)
            return false;
        m_busy[slot] = false;
        return true;
    }

  private:
    std::mutex m_lock;
    bool m_busy[kMaxSlots] = {};
    UINT64 m_values[kMaxSlots] = {};
};

HRESULT HandleProperty(Knobs &knobs, PKSPROPERTY property, ULONG length, LPVOID data, ULONG dataLength, ULONG *returned)
{
    if (property == nullptr || length < sizeof(KSPROPERTY) || returned == nullptr)
        return E_INVALIDARG;
    *returned = 0;
    const bool get = (property->Flags & KSPROPERTY_TYPE_GET) != 0;
    const bool set = (property->Flags & KSPROPERTY_TYPE_SET) != 0;
    if (get == set)
        return E_INVALIDARG;
    if (HRESULT hrPhoto = S_OK; SimPhotoProperty(property, length, data, dataLength, returned, &hrPhoto))
        return hrPhoto;
    if (HRESULT hrControl = S_OK; SimControlProperty(property, length, data, dataLength, returned, &hrControl))
        return hrControl;
    bool handled = false;
    const HRESULT hrRecord = HandleDriverRecord(property, length, data, dataLength, returned, knobs.refuseId,
                                                knobs.gpuStillDenoise, &handled);
    if (handled)
        return SUCCEEDED(hrRecord) ? ApplyKinds(knobs, property, data, *returned) : hrRecord;
    HRESULT hrControl = S_OK;
    if (HandleStreamControl(knobs, property, get, data, dataLength, returned, &hrControl))
        return hrControl;
    if (property->Set == SIM_DRIVER_PRIVATE_PROPERTY_SET && property->Id == kSurfaceLayoutId && get)
    {
        if (dataLength < sizeof(ULONG) || data == nullptr)
        {
            *returned = sizeof(ULONG);
            return HRESULT_FROM_WIN32(ERROR_MORE_DATA);
        }
        const ULONG linear = 1;
        std::memcpy(data, &linear, sizeof(linear));
        *returned = sizeof(ULONG);
        return S_OK;
    }
    if (property->Set != ORVEX_SIMCAMERA_PROPSET)
        return HRESULT_FROM_WIN32(ERROR_SET_NOT_FOUND);
    if ((property->Id >= ORVEX_SIMCAMERA_PSYS_COMMANDS_187 && property->Id <= ORVEX_SIMCAMERA_PSYS_COMMANDS_196) ||
        property->Id == ORVEX_SIMCAMERA_PSYS_CANCELLED || property->Id == ORVEX_SIMCAMERA_PSYS_SCALER_PROGRAMS ||
        property->Id == ORVEX_SIMCAMERA_PSYS_SCALER_REFUSED || property->Id == ORVEX_SIMCAMERA_PSYS_SCALER_FRAGMENTS ||
        property->Id == ORVEX_SIMCAMERA_PSYS_IR_STATISTICS || property->Id == ORVEX_SIMCAMERA_PSYS_IR_MEAN ||
        (property->Id >= ORVEX_SIMCAMERA_PSYS_TNR_COMMANDS && property->Id <= ORVEX_SIMCAMERA_PSYS_TNR_SIMILARITY))
    {
        static constexpr uint32_t kGroups[] = {187, 189, 198, 196};
        if (!get)
            return HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);
        if (dataLength < sizeof(ULONG) || data == nullptr)
        {
            *returned = sizeof(ULONG);
            return HRESULT_FROM_WIN32(ERROR_MORE_DATA);
        }
        uint64_t count = 0;
        if (knobs.psys == nullptr)
            count = 0;
        else if (property->Id == ORVEX_SIMCAMERA_PSYS_CANCELLED)
            count = knobs.psys->CancelledCommands();
        else if (property->Id == ORVEX_SIMCAMERA_PSYS_SCALER_PROGRAMS)
            count = knobs.psys->ScalerPrograms().followed;
        else if (property->Id == ORVEX_SIMCAMERA_PSYS_SCALER_REFUSED)
            count = knobs.psys->ScalerPrograms().refused;
        else if (property->Id == ORVEX_SIMCAMERA_PSYS_SCALER_FRAGMENTS)
            count = knobs.psys->ScalerPrograms().fragments;
        else if (property->Id == ORVEX_SIMCAMERA_PSYS_IR_STATISTICS)
            count = knobs.psys->IrImages().statistics;
        else if (property->Id == ORVEX_SIMCAMERA_PSYS_IR_MEAN)
            count = static_cast<uint64_t>(std::lround(knobs.psys->IrImages().last_statistics_mean * 100.0f));
        else if (property->Id == ORVEX_SIMCAMERA_PSYS_TNR_COMMANDS)
            count = knobs.psys->TnrPairs().commands;
        else if (property->Id == ORVEX_SIMCAMERA_PSYS_TNR_REFERENCE)
            count = knobs.psys->TnrPairs().reference;
        else if (property->Id == ORVEX_SIMCAMERA_PSYS_TNR_SIMILARITY)
            count = knobs.psys->TnrPairs().similarity;
        else
            count = knobs.psys->FrameCommands(kGroups[property->Id - ORVEX_SIMCAMERA_PSYS_COMMANDS_187]);
        const ULONG value = static_cast<ULONG>(std::min<uint64_t>(count, 0xFFFFFFFFu));
        std::memcpy(data, &value, sizeof(value));
        *returned = sizeof(ULONG);
        return S_OK;
    }
    if (property->Id == ORVEX_SIMCAMERA_FRAME_BLOCKS_KEPT)
    {
        if (!get)
            return HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);
        if (dataLength < sizeof(ULONG) || data == nullptr)
        {
            *returned = sizeof(ULONG);
            return HRESULT_FROM_WIN32(ERROR_MORE_DATA);
        }
        const ULONG value = knobs.framePool != nullptr ? static_cast<ULONG>(knobs.framePool->FreeBlocks()) : 0;
        std::memcpy(data, &value, sizeof(value));
        *returned = sizeof(ULONG);
        return S_OK;
    }
    if (property->Id == ORVEX_SIMCAMERA_CAMERA_CPU_US)
    {
        if (!get)
            return HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);
        if (dataLength < sizeof(ULONG) || data == nullptr)
        {
            *returned = sizeof(ULONG);
            return HRESULT_FROM_WIN32(ERROR_MORE_DATA);
        }
        const uint64_t worker = knobs.psys != nullptr ? knobs.psys->WorkerCpuNanoseconds() : 0;
        const ULONG value = static_cast<ULONG>((sim::CameraCpuNanoseconds().load() + worker) / 1000);
        std::memcpy(data, &value, sizeof(value));
        *returned = sizeof(ULONG);
        return S_OK;
    }
    if (property->Id == ORVEX_SIMCAMERA_PSYS_FRAGMENT_WIDTH)
    {
        if (get)
            return HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);
        if (knobs.psys == nullptr)
            return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
        if (dataLength != sizeof(ULONG) || data == nullptr)
            return E_INVALIDARG;
        ULONG value = 0;
        std::memcpy(&value, data, sizeof(value));
        return knobs.psys->SetWidestFragment(value) ? S_OK : E_INVALIDARG;
    }
    if (property->Id == ORVEX_SIMCAMERA_PSYS_ISP_STAGES)
    {
        if (knobs.psys == nullptr)
            return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
        if (dataLength < sizeof(ULONG) || data == nullptr)
        {
            *returned = sizeof(ULONG);
            return HRESULT_FROM_WIN32(ERROR_MORE_DATA);
        }
        ULONG value = 0;
        if (get)
        {
            value = knobs.psys->IspStagesRead();
            std::memcpy(data, &value, sizeof(value));
            *returned = sizeof(ULONG);
            return S_OK;
        }
        std::memcpy(&value, data, sizeof(value));
        if (value > orvex::sim::kPsysStagesAll)
            return E_INVALIDARG;
        knobs.psys->SetIspStagesRead(value);
        return S_OK;
    }
    std::atomic<ULONG> *knob = property->Id == ORVEX_SIMCAMERA_BUFFER_KIND                  ? &knobs.bufferKind
                               : property->Id == ORVEX_SIMCAMERA_FRAME_NUMBER               ? &knobs.frameNumber
                               : property->Id == ORVEX_SIMCAMERA_BOTTOM_UP                  ? &knobs.bottomUp
                               : property->Id == ORVEX_SIMCAMERA_REFUSE_ID                  ? &knobs.refuseId
                               : property->Id == ORVEX_SIMCAMERA_RAW_POOL                   ? &knobs.rawPool
                               : property->Id == ORVEX_SIMCAMERA_RAW_OUTSTANDING            ? &knobs.rawOutstanding
                               : property->Id == ORVEX_SIMCAMERA_RAW_RETURNED               ? &knobs.rawReturned
                               : property->Id == ORVEX_SIMCAMERA_COARSE                     ? &knobs.coarse
                               : property->Id == ORVEX_SIMCAMERA_FINE                       ? &knobs.fine
                               : property->Id == ORVEX_SIMCAMERA_ANALOG_CODE                ? &knobs.analogCode
                               : property->Id == ORVEX_SIMCAMERA_DIGITAL_CODE               ? &knobs.digitalCode
                               : property->Id == ORVEX_SIMCAMERA_PSYS_BEGIN                 ? &knobs.psysBegin
                               : property->Id == ORVEX_SIMCAMERA_PSYS_END                   ? &knobs.psysEnd
                               : property->Id == ORVEX_SIMCAMERA_PSYS_BRACKET_OPEN          ? &knobs.bracketOpen
                               : property->Id == ORVEX_SIMCAMERA_PSYS_BRACKET_CLOSE         ? &knobs.bracketClose
                               : property->Id == ORVEX_SIMCAMERA_PSYS_STREAMING             ? &knobs.streamingValue
                               : property->Id == ORVEX_SIMCAMERA_PSYS_STILL                 ? &knobs.stillValue
                               : property->Id == ORVEX_SIMCAMERA_PSYS_REFUSE_BRACKET        ? &knobs.refuseBracket
                               : property->Id == ORVEX_SIMCAMERA_DVS                        ? &knobs.dvs
                               : property->Id == ORVEX_SIMCAMERA_RESTRICTED                 ? &knobs.restricted
                               : property->Id == ORVEX_SIMCAMERA_RESTRICTION_ANSWER         ? &knobs.restrictionAnswer
                               : property->Id == ORVEX_SIMCAMERA_STREAM_VALUE               ? &knobs.streamValue
                               : property->Id == ORVEX_SIMCAMERA_UNIT_KIND                  ? &knobs.unitKind
                               : property->Id == ORVEX_SIMCAMERA_PSYS_NO_RING               ? &knobs.psysNoRing
                               : property->Id == ORVEX_SIMCAMERA_GPU_STILL_DENOISE          ? &knobs.gpuStillDenoise
                               : property->Id == ORVEX_SIMCAMERA_DELIVERED_PSYS             ? &knobs.deliveredPsys
                               : property->Id == ORVEX_SIMCAMERA_DELIVERED_DEFAULT          ? &knobs.deliveredDefault
                               : property->Id == ORVEX_SIMCAMERA_SKIPPED_PSYS               ? &knobs.failedPsys
                               : property->Id == ORVEX_SIMCAMERA_STILLS_PSYS                ? &knobs.stillsPsys
                               : property->Id == ORVEX_SIMCAMERA_STILLS_DEFAULT             ? &knobs.stillsDefault
                               : property->Id == ORVEX_SIMCAMERA_STILLS_NOT_MADE            ? &knobs.stillsNotMade
                               : property->Id == ORVEX_SIMCAMERA_STILL_RAW_FRAME            ? &knobs.stillRawFrame
                               : property->Id == ORVEX_SIMCAMERA_PSYS_BEGIN_REFUSED         ? &knobs.psysBeginRefused
                               : property->Id == ORVEX_SIMCAMERA_PSYS_END_REFUSED           ? &knobs.psysEndRefused
                               : property->Id == ORVEX_SIMCAMERA_PSYS_BRACKET_OPEN_REFUSED  ? &knobs.bracketOpenRefused
                               : property->Id == ORVEX_SIMCAMERA_PSYS_BRACKET_CLOSE_REFUSED ? &knobs.bracketCloseRefused
                                                                                            : nullptr;
    if (knob == nullptr)
        return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
    if (dataLength < sizeof(ULONG) || data == nullptr)
    {
        *returned = sizeof(ULONG);
        return HRESULT_FROM_WIN32(ERROR_MORE_DATA);
    }
    ULONG value = 0;
    if (get)
    {
        value = knob->load();
        std::memcpy(data, &value, sizeof(value));
    }
    else
    {
        std::memcpy(&value, data, sizeof(value));
        if (property->Id == ORVEX_SIMCAMERA_BUFFER_KIND && value > ORVEX_SIMCAMERA_TEXTURE)
            return E_INVALIDARG;
        if (property->Id == ORVEX_SIMCAMERA_RAW_POOL && (value == 0 || value > RawPool::kMaxSlots))
            return E_INVALIDARG;
        if (property->Id == ORVEX_SIMCAMERA_RAW_OUTSTANDING || property->Id == ORVEX_SIMCAMERA_RAW_RETURNED ||
            property->Id == ORVEX_SIMCAMERA_DELIVERED_PSYS || property->Id == ORVEX_SIMCAMERA_DELIVERED_DEFAULT ||
            property->Id == ORVEX_SIMCAMERA_SKIPPED_PSYS || property->Id == ORVEX_SIMCAMERA_STILL_RAW_FRAME ||
            (property->Id >= ORVEX_SIMCAMERA_PSYS_BEGIN_REFUSED &&
             property->Id <= ORVEX_SIMCAMERA_PSYS_BRACKET_CLOSE_REFUSED))
            return HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);
        const bool exposure = property->Id >= ORVEX_SIMCAMERA_COARSE && property->Id <= ORVEX_SIMCAMERA_DIGITAL_CODE;
        if (exposure && value > 0xFFFF)
            return E_INVALIDARG;
        knob->store(value);
        if (exposure && knobs.sensor != nullptr)
        {
            sim::SensorRegisters registers;
            registers.coarse = static_cast<UINT16>(knobs.coarse.load());
            registers.fine = static_cast<UINT16>(knobs.fine.load());
            registers.analog_code = static_cast<UINT16>(knobs.analogCode.load());
            registers.digital_code = static_cast<UINT16>(knobs.digitalCode.load());
            knobs.sensor->WriteRegisters(registers);
        }
    }
    *returned = sizeof(ULONG);
    return S_OK;
}

// IMFAttributes forwarded whole to a store member named m_store.
#define SIM_FORWARD(sig, call)                                                                                         \
    STDMETHODIMP sig override                                                                                          \
    {                                                                                                                  \
        return m_store->call;                                                                                          \
    }
#define SIM_FORWARD_ATTRIBUTES                                                                                         \
    SIM_FORWARD(GetItem(REFGUID k, PROPVARIANT *v), GetItem(k, v))                                                     \
    SIM_FORWARD(GetItemType(REFGUID k, MF_ATTRIBUTE_TYPE *t), GetItemType(k, t))                                       \
    SIM_FORWARD(CompareItem(REFGUID k, REFPROPVARIANT v, BOOL *r), CompareItem(k, v, r))                               \
    SIM_FORWARD(Compare(IMFAttributes *t, MF_ATTRIBUTES_MATCH_TYPE m, BOOL *r), Compare(t, m, r))                      \
    SIM_FORWARD(GetUINT32(REFGUID k, UINT32 *v), GetUINT32(k, v))                                                      \
    SIM_FORWARD(GetUINT64(REFGUID k, UINT64 *v), GetUINT64(k, v))                                                      \
    SIM_FORWARD(GetDouble(REFGUID k, double *v), GetDouble(k, v))                                                      \
    SIM_FORWARD(GetGUID(REFGUID k, GUID *v), GetGUID(k, v))                                                            \
    SIM_FORWARD(GetStringLength(REFGUID k, UINT32 *l), GetStringLength(k, l))                                          \
    SIM_FORWARD(GetString(REFGUID k, LPWSTR v, UINT32 n, UINT32 *l), GetString(k, v, n, l))                            \
    SIM_FORWARD(GetAllocatedString(REFGUID k, LPWSTR *v, UINT32 *l), GetAllocatedString(k, v, l))                      \
    SIM_FORWARD(GetBlobSize(REFGUID k, UINT32 *s), GetBlobSize(k, s))                                                  \
    SIM_FORWARD(GetBlob(REFGUID k, UINT8 *b, UINT32 n, UINT32 *s), GetBlob(k, b, n, s))                                \
    SIM_FORWARD(GetAllocatedBlob(REFGUID k, UINT8 **b, UINT32 *s), GetAllocatedBlob(k, b, s))                          \
    SIM_FORWARD(GetUnknown(REFGUID k, REFIID riid, LPVOID *ppv), GetUnknown(k, riid, ppv))                             \
    SIM_FORWARD(SetItem(REFGUID k, REFPROPVARIANT v), SetItem(k, v))                                                   \
    SIM_FORWARD(DeleteItem(REFGUID k), DeleteItem(k))                                                                  \
    SIM_FORWARD(DeleteAllItems(), DeleteAllItems())                                                                    \
    SIM_FORWARD(SetUINT32(REFGUID k, UINT32 v), SetUINT32(k, v))                                                       \
    SIM_FORWARD(SetUINT64(REFGUID k, UINT64 v), SetUINT64(k, v))                                                       \
    SIM_FORWARD(SetDouble(REFGUID k, double v), SetDouble(k, v))                                                       \
    SIM_FORWARD(SetGUID(REFGUID k, REFGUID v), SetGUID(k, v))                                                          \
    SIM_FORWARD(SetString(REFGUID k, LPCWSTR v), SetString(k, v))                                                      \
    SIM_FORWARD(SetBlob(REFGUID k, const UINT8 *b, UINT32 n), SetBlob(k, b, n))                                        \
    SIM_FORWARD(SetUnknown(REFGUID k, IUnknown *u), SetUnknown(k, u))                                                  \
    SIM_FORWARD(LockStore(), LockStore())                                                                              \
    SIM_FORWARD(UnlockStore(), UnlockStore())                                                                          \
    SIM_FORWARD(GetCount(UINT32 *n), GetCount(n))                                                                      \
    SIM_FORWARD(GetItemByIndex(UINT32 i, GUID *k, PROPVARIANT *v), GetItemByIndex(i, k, v))                            \
    SIM_FORWARD(CopyAllItems(IMFAttributes *d), CopyAllItems(d))

// A stream's attribute store that is also its kernel-streaming control.
class CStreamAttributes final : public IMFAttributes, public IKsControl
{
  public:
    CStreamAttributes(IMFAttributes *store, Knobs *knobs, IUnknown *owner)
        : m_store(store), m_knobs(knobs), m_owner(owner)
    {
    }
    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override
    {
        if (ppv == nullptr)
            return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IMFAttributes)
            *ppv = static_cast<IMFAttributes *>(this);
        else if (riid == IID_IKsControl)
            *ppv = static_cast<IKsControl *>(this);
        else
        {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    // The streams live as long as their source.
    STDMETHODIMP_(ULONG) AddRef() override
    {
        return m_owner->AddRef();
    }
    STDMETHODIMP_(ULONG) Release() override
    {
        return m_owner->Release();
    }
    STDMETHODIMP KsProperty(PKSPROPERTY p, ULONG l, LPVOID d, ULONG dl, ULONG *r) override
    {
        sim::CameraCpuScope camera;
        if (HRESULT hr = S_OK; SimKsFault(ORVEX_FAULT_KS_PROPERTY, p, l, &hr))
            return hr;
        return HandleProperty(*m_knobs, p, l, d, dl, r);
    }
    STDMETHODIMP KsMethod(PKSMETHOD, ULONG, LPVOID, ULONG, ULONG *) override
    {
        return HRESULT_FROM_WIN32(ERROR_SET_NOT_FOUND);
    }
    STDMETHODIMP KsEvent(PKSEVENT, ULONG, LPVOID, ULONG, ULONG *) override
    {
        return HRESULT_FROM_WIN32(ERROR_SET_NOT_FOUND);
    }
    SIM_FORWARD_ATTRIBUTES

  private:
    ComPtr<IMFAttributes> m_store;
    Knobs *m_knobs;
    IUnknown *m_owner;
};

class CSimSource final : public IMFTransform, public IKsControl
{
  public:
    static HRESULT Create(const sim::ModuleDescription &module, IMFTransform **ppSource)
    {
        if (module.streams.size() < sim::kModuleOwnStreams || module.streams.size() > sim::kModuleStreamsMax)
            return E_INVALIDARG;
        auto *source = new (std::nothrow) CSimSource(module);
        if (source == nullptr)
            return E_OUTOFMEMORY;
        HRESULT hr = source->Build();
        if (FAILED(hr))
        {
            source->Release();
            return hr;
        }
        *ppSource = source;
        return S_OK;
    }

    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override
    {
        if (ppv == nullptr)
            return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IMFTransform)
            *ppv = static_cast<IMFTransform *>(this);
        else if (riid == IID_IKsControl)
            *ppv = static_cast<IKsControl *>(this);
        else
        {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override
    {
        return ++m_refCount;
    }
    STDMETHODIMP_(ULONG) Release() override
    {
        const ULONG count = --m_refCount;
        if (count == 0)
            delete this;
        return count;
    }

    // IKsControl of the source: the driver's knobs.
    STDMETHODIMP KsProperty(PKSPROPERTY p, ULONG l, LPVOID d, ULONG dl, ULONG *r) override
    {
        sim::CameraCpuScope camera;
        HRESULT hr = S_OK;
        if (SimKsFault(ORVEX_FAULT_KS_PROPERTY, p, l, &hr))
            return hr;
        if (SimExtProperty(p, l, d, dl, r, &hr))
            return hr;
        if (m_rawCapture.Property(p, l, d, dl, r, &hr))
            return hr;
        if (m_streamSettings.Property(p, l, d, dl, r, &hr))
            return hr;
        if (m_ispAcceleration.Knob(p, l, d, dl, r, &hr))
            return hr;
        hr = m_3a.Property(p, l, d, dl, r, &hr) ? hr : HandleProperty(m_knobs, p, l, d, dl, r);
        m_ispAcceleration.AfterProperty(p, l, d, dl, r, hr);
        if (BYTE record[kSimControlRecordSize];
            SUCCEEDED(hr) && p != nullptr && l >= sizeof(KSPROPERTY) && SimControlEventRecord(*p, d, dl, record))
            QueueControlRecord(record);
        return hr;
    }
    // A removed camera refuses every request, the raw-buffer return (PSYS request 14) too, but the buffers it
    // handed out go with it: the one named is no longer outstanding (nor counted returned).
    void DropRemovedRawBuffer(PKSMETHOD method, ULONG length, LPVOID data, ULONG dataLength)
    {
        if (method == nullptr || length < sizeof(KSMETHOD) || method->Set != SIM_PSYS_METHOD_SET || method->Id != 14 ||
            data == nullptr || dataLength < kPsysBlockSize)
            return;
        const BYTE *argument = static_cast<const BYTE *>(data) + kPsysArgumentOffset;
        UINT64 key = 0, value = 0;
        std::memcpy(&key, argument, 8);
        std::memcpy(&value, argument + 8, 8);
        std::lock_guard<std::mutex> lock(m_psysMutex);
        if (m_rawPool.Give(key, value))
            --m_knobs.rawOutstanding;
    }
    // A PSYS streaming request (begin, end, the bracket's open and close) the removed camera refused: counted, so that
    // the transform's session can still be seen to balance.
    void CountRemovedStreamingRequest(PKSMETHOD method, ULONG length, LPVOID data, ULONG dataLength)
    {
        if (method == nullptr || length < sizeof(KSMETHOD) || method->Set != SIM_PSYS_METHOD_SET || data == nullptr ||
            dataLength < kPsysBlockSize)
            return;
        const BYTE *argument = static_cast<const BYTE *>(data) + kPsysArgumentOffset;
        if (method->Id == 16 || method->Id == 17)
            ++(method->Id == 16 ? m_knobs.psysBeginRefused : m_knobs.psysEndRefused);
        else if (method->Id == 28)
            ++(argument[0] != 0 ? m_knobs.bracketOpenRefused : m_knobs.bracketCloseRefused);
    }
    // The driver's PSYS requests that concern the camera itself: opening and closing an fd, the raw-buffer
    // return (14) and the request-22 value.
    STDMETHODIMP KsMethod(PKSMETHOD method, ULONG length, LPVOID data, ULONG dataLength, ULONG *returned) override
    {
        sim::CameraCpuScope camera;
        if (HRESULT hr = S_OK; SimKsFault(ORVEX_FAULT_KS_METHOD, method, length, &hr))
        {
            if (hr == kSimDeviceRemoved)
            {
                DropRemovedRawBuffer(method, length, data, dataLength);
                CountRemovedStreamingRequest(method, length, data, dataLength);
            }
            return hr;
        }
        if (HRESULT hr = S_OK; m_streamSettings.Method(method, length, data, dataLength, returned, &hr))
            return hr;
        if (HRESULT hr = S_OK; SimExtMethod(method, length, data, dataLength, returned, &hr))
            return hr;
        if (HRESULT hr = S_OK; m_3a.Method(method, length, data, dataLength, returned, &hr))
            return hr;
        if (HRESULT hr = S_OK; SimPhotoMethod(method, length, data, dataLength, returned, &hr))
            return hr;
        if (HRESULT hr = S_OK; m_sharedBuffers.Method(method, length, data, dataLength, returned, &hr))
            return hr;
        if (HRESULT hr = S_OK; m_embeddedRing.Method(method, length, data, dataLength, returned, &hr))
            return hr;
        if (HRESULT hr = S_OK; m_ispAcceleration.Method(method, length, data, dataLength, returned, &hr))
            return hr;
        if (method == nullptr || length < sizeof(KSMETHOD) || returned == nullptr)
            return E_INVALIDARG;
        *returned = 0;
        if (method->Set != SIM_PSYS_METHOD_SET)
            return HRESULT_FROM_WIN32(ERROR_SET_NOT_FOUND);
        if (data == nullptr || dataLength < kPsysBlockSize)
            return HRESULT_FROM_WIN32(ERROR_MORE_DATA);
        BYTE *block = static_cast<BYTE *>(data);
        BYTE *argument = block + kPsysArgumentOffset;
        UINT64 fd = 0;
        std::memcpy(&fd, block, sizeof(fd));
        std::lock_guard<std::mutex> lock(m_psysMutex);
        const bool known = std::find(m_fds.begin(), m_fds.end(), fd) != m_fds.end();
        switch (method->Id)
        {
        case 12: {
            // Every fd is the PSYS device's: the transform's own and those its pipelines open beside it.
            const UINT64 key = m_psys->DeviceKey();
            std::memcpy(block, &key, sizeof(key));
            const HRESULT hr = m_psys->KsMethod(method, length, data, kPsysBlockSize, returned);
            if (FAILED(hr))
                return hr;
            UINT64 opened = 0;
            std::memcpy(&opened, argument, sizeof(opened));
            m_fds.push_back(opened);
            return hr;
        }
        case 13: {
            if (!known)
                return E_HANDLE;
            UINT64 closed = 0;
            std::memcpy(&closed, argument, sizeof(closed));
            const HRESULT hr = m_psys->KsMethod(method, length, data, kPsysBlockSize, returned);
            if (SUCCEEDED(hr))
                m_fds.erase(std::remove(m_fds.begin(), m_fds.end(), closed), m_fds.end());
            return hr;
        }
        case 14: {
            UINT64 key = 0, value = 0;
            std::memcpy(&key, argument, 8);
            std::memcpy(&value, argument + 8, 8);
            if (!known || !m_rawPool.Give(key, value))
                return E_INVALIDARG;
            --m_knobs.rawOutstanding;
            ++m_knobs.rawReturned;
            break;
        }
        case 16:
        case 17:
            if (!known)
                return E_HANDLE;
            ++(method->Id == 16 ? m_knobs.psysBegin : m_knobs.psysEnd);
            if (method->Id == 17)
            {
                sim::FrameExchange::Instance().Clear();
                // What the sensor keeps of the session's frames (a defocused frame's planes are some 100 MB) is let
                // go with it; a frame being exposed right now lets go once it is done.
                if (m_frameMutex.try_lock())
                {
                    m_renderer.Release();
                    m_irRenderer.Release();
                    m_irExposure = {};
                    m_frameMutex.unlock();
                }
                else
                    m_releaseRenderer = true;
            }
            break;
        case 21:
        case 27: {
            if (!known)
                return E_HANDLE;
            UINT32 value = 0;
            std::memcpy(&value, argument, sizeof(value));
            (method->Id == 21 ? m_knobs.streamingValue : m_knobs.stillValue) = value;
            break;
        }
        case 28: {
            if (!known)
                return E_HANDLE;
            ULONG refuse = m_knobs.refuseBracket.load();
            if (refuse != 0)
            {
                m_knobs.refuseBracket = refuse - 1;
                return HRESULT_FROM_WIN32(ERROR_GEN_FAILURE);
            }
            ++(argument[0] != 0 ? m_knobs.bracketOpen : m_knobs.bracketClose);
            break;
        }
        case 26:
            if (!known)
                return E_HANDLE;
            if (m_knobs.psysNoRing.load() == 0)
                return m_psys->KsMethod(method, length, data, kPsysBlockSize, returned);
            std::memset(argument, 0, 16);
            break;
        case 22: {
            if (!known)
                return E_HANDLE;
            const UINT32 answer = 1;
            std::memcpy(argument, &answer, sizeof(answer));
            break;
        }
        default: {
            if (!known)
                return E_HANDLE;
            HRESULT hr = S_OK;
            if (SimPsysBufferRequest(method->Id, argument, &hr))
            {
                if (FAILED(hr))
                    return hr;
                break;
            }
            // Buffers, manifests, commands and the completion ring are the PSYS device's.
            return m_psys->KsMethod(method, length, data, kPsysBlockSize, returned);
        }
        }
        *returned = kPsysBlockSize;
        return S_OK;
    }
    STDMETHODIMP KsEvent(PKSEVENT e, ULONG l, LPVOID d, ULONG dl, ULONG *r) override
    {
        if (e != nullptr && l >= sizeof(KSEVENT) && e->Set == orvex::sim::kPsysCompletionEventSet)
            return m_psys->KsEvent(e, l, d, dl, r);
        if (HRESULT hr = S_OK; SimPhotoEvent(e, l, d, dl, &hr))
        {
            if (r != nullptr)
                *r = 0;
            return hr;
        }
        return m_3a.Event(e, l, d, dl, r);
    }

    STDMETHODIMP GetStreamLimits(DWORD *inMin, DWORD *inMax, DWORD *outMin, DWORD *outMax) override
    {
        if (inMin == nullptr || inMax == nullptr || outMin == nullptr || outMax == nullptr)
            return E_POINTER;
        *inMin = *inMax = 0;
        *outMin = *outMax = StreamCount();
        return S_OK;
    }
    STDMETHODIMP GetStreamCount(DWORD *inputs, DWORD *outputs) override
    {
        if (inputs == nullptr || outputs == nullptr)
            return E_POINTER;
        *inputs = 0;
        *outputs = StreamCount();
        return S_OK;
    }
    STDMETHODIMP GetStreamIDs(DWORD inputSize, DWORD *, DWORD outputSize, DWORD *outputIds) override
    {
        (void)inputSize;
        if (outputIds == nullptr)
            return E_POINTER;
        if (outputSize < StreamCount())
            return MF_E_BUFFERTOOSMALL;
        for (DWORD i = 0; i < StreamCount(); ++i)
            outputIds[i] = i;
        return S_OK;
    }
    STDMETHODIMP GetInputStreamInfo(DWORD, MFT_INPUT_STREAM_INFO *) override
    {
        return MF_E_INVALIDSTREAMNUMBER;
    }
    STDMETHODIMP GetOutputStreamInfo(DWORD stream, MFT_OUTPUT_STREAM_INFO *info) override
    {
        if (stream >= StreamCount())
            return MF_E_INVALIDSTREAMNUMBER;
        if (info == nullptr)
            return E_POINTER;
        *info = {};
        info->dwFlags = MFT_OUTPUT_STREAM_PROVIDES_SAMPLES | MFT_OUTPUT_STREAM_WHOLE_SAMPLES;
        return S_OK;
    }
    STDMETHODIMP GetAttributes(IMFAttributes **attributes) override
    {
        return m_attributes.CopyTo(attributes);
    }
    STDMETHODIMP GetInputStreamAttributes(DWORD, IMFAttributes **) override
    {
        return MF_E_INVALIDSTREAMNUMBER;
    }
    STDMETHODIMP GetOutputStreamAttributes(DWORD stream, IMFAttributes **attributes) override
    {
        if (stream >= StreamCount())
            return MF_E_INVALIDSTREAMNUMBER;
        if (attributes == nullptr)
            return E_POINTER;
        *attributes = m_streams[stream];
        (*attributes)->AddRef();
        return S_OK;
    }
    STDMETHODIMP DeleteInputStream(DWORD) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP AddInputStreams(DWORD, DWORD *) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP GetInputAvailableType(DWORD, DWORD, IMFMediaType **) override
    {
        return MF_E_INVALIDSTREAMNUMBER;
    }
    STDMETHODIMP GetOutputAvailableType(DWORD stream, DWORD index, IMFMediaType **type) override
    {
        if (stream >= StreamCount())
            return MF_E_INVALIDSTREAMNUMBER;
        if (type == nullptr)
            return E_POINTER;
        const auto &types = m_module.streams[stream].types;
        if (index >= types.size())
            return MF_E_NO_MORE_TYPES;
        return MakeType(types[index], type);
    }
    STDMETHODIMP SetInputType(DWORD, IMFMediaType *, DWORD) override
    {
        return MF_E_INVALIDSTREAMNUMBER;
    }
    STDMETHODIMP SetOutputType(DWORD stream, IMFMediaType *type, DWORD flags) override
    {
        if (stream >= StreamCount())
            return MF_E_INVALIDSTREAMNUMBER;
        const TypeSpec *streamType = nullptr;
        if (type != nullptr)
        {
            GUID subtype{};
            UINT64 size = 0, rate = 0;
            type->GetGUID(MF_MT_SUBTYPE, &subtype);
            type->GetUINT64(MF_MT_FRAME_SIZE, &size);
            type->GetUINT64(MF_MT_FRAME_RATE, &rate);
            for (const TypeSpec &s : m_module.streams[stream].types)
                if (subtype == OrvexSubtypeFromFourcc(s.fourcc) &&
                    size == ((static_cast<UINT64>(s.width) << 32) | s.height) && static_cast<UINT32>(rate) != 0 &&
                    (rate >> 32) / static_cast<UINT32>(rate) == s.fps)
                    streamType = &s;
            if (streamType == nullptr)
                return MF_E_INVALIDMEDIATYPE;
        }
        if ((flags & MFT_SET_TYPE_TEST_ONLY) != 0)
            return S_OK;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_current[stream] = streamType;
        // The driver's frames are kept while one of its streams runs and freed once they all stop.
        bool running = false;
        for (const TypeSpec *current : m_current)
            running = running || current != nullptr;
        if (m_bufferPool != nullptr)
            m_bufferPool->KeepFreeBlocks(running);
        return S_OK;
    }
    STDMETHODIMP GetInputCurrentType(DWORD, IMFMediaType **) override
    {
        return MF_E_INVALIDSTREAMNUMBER;
    }
    STDMETHODIMP GetOutputCurrentType(DWORD stream, IMFMediaType **type) override
    {
        if (stream >= StreamCount())
            return MF_E_INVALIDSTREAMNUMBER;
        if (type == nullptr)
            return E_POINTER;
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_current[stream] == nullptr)
            return MF_E_TRANSFORM_TYPE_NOT_SET;
        return MakeType(*m_current[stream], type);
    }
    STDMETHODIMP GetInputStatus(DWORD, DWORD *) override
    {
        return MF_E_INVALIDSTREAMNUMBER;
    }
    STDMETHODIMP GetOutputStatus(DWORD *flags) override
    {
        if (flags == nullptr)
            return E_POINTER;
        *flags = MFT_OUTPUT_STATUS_SAMPLE_READY;
        return S_OK;
    }
    STDMETHODIMP SetOutputBounds(LONGLONG, LONGLONG) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP ProcessEvent(DWORD, IMFMediaEvent *) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP ProcessMessage(MFT_MESSAGE_TYPE message, ULONG_PTR param) override
    {
        if (message != MFT_MESSAGE_SET_D3D_MANAGER)
            return S_OK;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_device = nullptr;
        if (param == 0)
            return S_OK;
        ComPtr<IMFDXGIDeviceManager> manager;
        HRESULT hr =
            reinterpret_cast<IUnknown *>(param)->QueryInterface(IID_PPV_ARGS(manager.ReleaseAndGetAddressOf()));
        HANDLE handle = nullptr;
        if (SUCCEEDED(hr))
            hr = manager->OpenDeviceHandle(&handle);
        if (SUCCEEDED(hr))
        {
            hr = manager->LockDevice(handle, IID_PPV_ARGS(m_device.ReleaseAndGetAddressOf()), TRUE);
            manager->UnlockDevice(handle, FALSE);
            manager->CloseDeviceHandle(handle);
        }
        return hr;
    }
    STDMETHODIMP ProcessInput(DWORD, IMFSample *, DWORD) override
    {
        return MF_E_INVALIDSTREAMNUMBER;
    }
    // Starts the sensor's next frame and delivers it, or what is made of it, on each requested stream that has a
    // type.
    STDMETHODIMP ProcessOutput(DWORD, DWORD count, MFT_OUTPUT_DATA_BUFFER *buffers, DWORD *status) override
    {
        sim::CameraCpuScope camera;
        if (buffers == nullptr || status == nullptr || count == 0)
            return E_POINTER;
        *status = 0;
        // One frame at a time: the sensor, the frame handed out and the default records are the source's own.
        std::lock_guard<std::mutex> frameLock(m_frameMutex);
        const TypeSpec *types[sim::kModuleStreamsMax] = {};
        const TypeSpec *rawType = nullptr;
        ComPtr<ID3D11Device> device;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            for (DWORD i = 0; i < count; ++i)
                if (buffers[i].dwStreamID < StreamCount())
                    types[buffers[i].dwStreamID] = m_current[buffers[i].dwStreamID];
            rawType = m_current[kRawStream];
            device = m_device;
        }
        // Pictures asked for on their own after the raw stream handed a frame out are made of that sensor frame:
        // the sensor starts no new one for them (else it would run two frames for every frame the host takes).
        // A frame that never came has no pictures either.
        const bool afterDropped = std::exchange(m_rawDropped, false);
        if (types[kRawStream] == nullptr && afterDropped)
        {
            for (DWORD i = 0; i < count; ++i)
            {
                buffers[i].pSample = nullptr;
                buffers[i].dwStatus = MFT_OUTPUT_DATA_BUFFER_NO_SAMPLE;
            }
            return S_OK;
        }
        // A pull that can deliver nothing starts no sensor frame, so the sequence numbers stay those of the frames
        // the streams were offered: none of the streams asked for has a type, or the raw stream is asked for alone
        // and every driver buffer of its pool is still out (the stream stalls until one comes back).
        bool typed = false;
        for (DWORD i = 0; i < count; ++i)
            typed = typed || (buffers[i].dwStreamID < StreamCount() && types[buffers[i].dwStreamID] != nullptr);
        const bool rawStalls =
            types[kRawStream] != nullptr && !AnyPicture(types) && !m_rawPool.HasFree(m_knobs.rawPool.load());
        if (!typed || rawStalls)
        {
            for (DWORD i = 0; i < count; ++i)
            {
                if (buffers[i].dwStreamID >= StreamCount())
                    return MF_E_INVALIDSTREAMNUMBER;
                buffers[i].pSample = nullptr;
                buffers[i].dwStatus = MFT_OUTPUT_DATA_BUFFER_NO_SAMPLE;
            }
            return rawStalls ? MF_E_TRANSFORM_NEED_MORE_INPUT : S_OK;
        }
        UINT32 frame = 0;
        std::shared_ptr<SensorFrame> raw;
        HRESULT hr = S_OK;
        // The next frame taken with the pictures of one handed out before: the sensor runs on while the device
        // works on that one, but starts the frame only once the device has measured that one (or made its picture,
        // or failed it), so that the 3A side still has a frame's time to set the frames after them from its
        // statistics.
        if (types[kRawStream] != nullptr && m_handedOut != nullptr && AnyPicture(types))
            AwaitMeasured(*m_handedOut, rawType);
        if (types[kRawStream] != nullptr || m_handedOut == nullptr)
        {
            frame = m_knobs.frameNumber.fetch_add(1);
            if (HRESULT skipped = S_OK; m_frameFaults.Skip(frame, count, buffers, &skipped))
            {
                m_rawDropped = skipped == S_OK && types[kRawStream] != nullptr && !AnyPicture(types);
                return skipped;
            }
            hr = ExposeFrame(frame, rawType, types, &raw);
            if (FAILED(hr))
                return hr;
            raw->stamp = m_frameFaults.Stamp();
        }
        // A frame the raw stream handed out earlier is shown once what the device made of it had time to come;
        // otherwise the frame just exposed is. Its pictures carry its own number and time stamp.
        std::shared_ptr<SensorFrame> shown = m_handedOut != nullptr ? m_handedOut : raw;
        bool stalled = false, rawOut = false;
        for (DWORD i = 0; i < count; ++i)
        {
            buffers[i].pSample = nullptr;
            buffers[i].dwStatus = MFT_OUTPUT_DATA_BUFFER_NO_SAMPLE;
            if (buffers[i].dwStreamID >= StreamCount())
                return MF_E_INVALIDSTREAMNUMBER;
            const TypeSpec *streamType = types[buffers[i].dwStreamID];
            if (streamType == nullptr)
                continue;
            const bool isRaw = streamType->fourcc == MAKEFOURCC('G', 'R', '1', '0');
            if (isRaw && raw == nullptr)
                continue;
            hr = RenderSample(*streamType, buffers[i].dwStreamID, isRaw ? frame : shown->stamp, isRaw ? *raw : *shown,
                              device.Get(), &buffers[i].pSample);
            if (hr == MF_E_TRANSFORM_NEED_MORE_INPUT)
                stalled = true;
            else if (hr == S_FALSE)
                continue;
            else if (FAILED(hr))
                return hr;
            else
            {
                buffers[i].dwStatus = 0;
                rawOut = rawOut || isRaw;
            }
        }
        if (rawOut && rawType != nullptr && rawType->fps != 0)
            m_rawCapture.Keep(frame, static_cast<UINT64>(frame) * (10000000ull / rawType->fps), raw->width, raw->height,
                              std::shared_ptr<const UINT16>(raw, raw->pixels));
        const bool pictures = AnyPicture(types);
        if (pictures && shown == m_handedOut)
            m_handedOut = nullptr;
        if (rawOut && (!pictures || shown != raw))
            m_handedOut = raw;
        return stalled ? MF_E_TRANSFORM_NEED_MORE_INPUT : S_OK;
    }

  private:
    explicit CSimSource(const sim::ModuleDescription &module) : m_module(module)
    {
        m_knobs.cameraKind = module.cameraKind;
    }
    DWORD StreamCount() const
    {
        return static_cast<DWORD>(m_module.streams.size());
    }
    // Whether a picture stream (any but the raw-capture ones) is asked for.
    bool AnyPicture(const TypeSpec *const types[]) const
    {
        for (DWORD i = 0; i < StreamCount(); ++i)
            if (types[i] != nullptr && m_module.streams[i].category != sim::StreamCategory::Raw)
                return true;
        return false;
    }
    ~CSimSource()
    {
        for (CStreamAttributes *stream : m_streams)
            delete stream;
    }

    HRESULT Build()
    {
        m_knobs.sensor = &m_3a;
        m_knobs.psys = m_psys.Get();
        m_knobs.framePool = m_bufferPool.get();
        HRESULT hr = MFCreateAttributes(m_attributes.ReleaseAndGetAddressOf(), 2);
        for (DWORD i = 0; i < StreamCount() && SUCCEEDED(hr); ++i)
        {
            ComPtr<IMFAttributes> store;
            hr = MFCreateAttributes(store.ReleaseAndGetAddressOf(), 3);
            if (SUCCEEDED(hr))
                hr = store->SetGUID(MF_DEVICESTREAM_STREAM_CATEGORY, CategoryGuid(m_module.streams[i].category));
            if (SUCCEEDED(hr))
                hr = store->SetUINT32(MF_DEVICESTREAM_STREAM_ID, i);
            if (SUCCEEDED(hr))
            {
                m_streams[i] =
                    new (std::nothrow) CStreamAttributes(store.Get(), &m_knobs, static_cast<IMFTransform *>(this));
                if (m_streams[i] == nullptr)
                    hr = E_OUTOFMEMORY;
            }
        }
        return hr;
    }

    // The bytes of a raw frame's buffer: the driver's descriptor, then the samples row by row.
    static DWORD RawBufferBytes(UINT32 width, UINT32 height)
    {
        return kDescriptorSize + width * 2 * height;
    }

    HRESULT MakeBuffer(const TypeSpec &streamType, ID3D11Device *device, IMFMediaBuffer **ppBuffer, BYTE **scan0,
                       LONG *pitch, UINT32 *chromaRow, ComPtr<IMF2DBuffer> *twoD, ComPtr<ID3D11Texture2D> *texture)
    {
        const bool nv12 = streamType.fourcc == MAKEFOURCC('N', 'V', '1', '2');
        const UINT32 rowBytes = nv12 ? streamType.width : streamType.width * 2;
        const UINT32 rows = nv12 ? streamType.height + (streamType.height + 1) / 2 : streamType.height;
        *chromaRow = streamType.height;
        const bool raw = streamType.fourcc == MAKEFOURCC('G', 'R', '1', '0');
        const ULONG kind = raw ? ORVEX_SIMCAMERA_MEMORY : m_knobs.bufferKind.load();
        HRESULT hr = S_OK;
        if (kind == ORVEX_SIMCAMERA_TEXTURE)
        {
            if (device == nullptr)
                return MF_E_NOT_INITIALIZED;
            D3D11_TEXTURE2D_DESC desc{};
            desc.Width = streamType.width;
            desc.Height = streamType.height;
            desc.MipLevels = 1;
            desc.ArraySize = 1;
            desc.Format = nv12 ? DXGI_FORMAT_NV12 : DXGI_FORMAT_YUY2;
            desc.SampleDesc.Count = 1;
            desc.BindFlags = D3D11_BIND_SHADER_RESOURCE;
            hr = device->CreateTexture2D(&desc, nullptr, texture->ReleaseAndGetAddressOf());
            if (SUCCEEDED(hr))
                hr = MFCreateDXGISurfaceBuffer(IID_ID3D11Texture2D, texture->Get(), 0, FALSE, ppBuffer);
            UINT texturePitch = 0;
            if (SUCCEEDED(hr))
                hr = OrvexD3D11GetTextureMemory(texture->Get(), scan0, &texturePitch, nullptr);
            *pitch = static_cast<LONG>(texturePitch);
        }
        else if (kind == ORVEX_SIMCAMERA_2D)
        {
            // Bottom-up applies to the packed format; NV12 planes are always top-down.
            hr = MFCreate2DMediaBuffer(streamType.width, streamType.height, streamType.fourcc,
                                       !nv12 && m_knobs.bottomUp.load() != 0, ppBuffer);
            if (SUCCEEDED(hr))
                hr = (*ppBuffer)->QueryInterface(IID_PPV_ARGS(twoD->ReleaseAndGetAddressOf()));
            if (SUCCEEDED(hr))
                hr = (*twoD)->Lock2D(scan0, pitch);
        }
        else
        {
            const UINT32 prefix = raw ? kDescriptorSize : 0;
            // Frames in memory are made in the driver's own buffers, kept and handed out again.
            hr = m_bufferPool != nullptr ? m_bufferPool->CreateBuffer(prefix + rowBytes * rows, ppBuffer)
                                         : MFCreateMemoryBuffer(prefix + rowBytes * rows, ppBuffer);
            BYTE *data = nullptr;
            if (SUCCEEDED(hr))
                hr = (*ppBuffer)->Lock(&data, nullptr, nullptr);
            if (SUCCEEDED(hr) && raw)
                std::memset(data, 0, prefix);
            *scan0 = data != nullptr ? data + prefix : nullptr;
            *pitch = static_cast<LONG>(rowBytes);
        }
        if (SUCCEEDED(hr))
            hr = (*ppBuffer)->SetCurrentLength((raw ? kDescriptorSize : 0) + rowBytes * rows);
        return hr;
    }

    // The driver's descriptor at the start of a raw frame's buffer: the samples' address at 8 and their byte count at
    // 24 (they follow the descriptor), buffer key at 16, value at 40, sequence at 56.
    HRESULT WriteRawDescriptor(IMFSample *sample, UINT32 frame)
    {
        UINT64 key = 0, value = 0;
        if (!m_rawPool.Take(m_knobs.rawPool.load(), frame, &key, &value))
            return MF_E_TRANSFORM_NEED_MORE_INPUT;
        ComPtr<IMFMediaBuffer> buffer;
        BYTE *data = nullptr;
        DWORD length = 0;
        HRESULT hr = sample->GetBufferByIndex(0, buffer.GetAddressOf());
        if (SUCCEEDED(hr))
            hr = buffer->Lock(&data, nullptr, &length);
        if (SUCCEEDED(hr))
        {
            const UINT64 samples = length > kDescriptorSize ? reinterpret_cast<uintptr_t>(data + kDescriptorSize) : 0;
            const UINT32 bytes = length > kDescriptorSize ? length - kDescriptorSize : 0;
            std::memcpy(data + 8, &samples, 8);
            std::memcpy(data + 24, &bytes, 4);
            std::memcpy(data + 16, &key, 8);
            std::memcpy(data + 40, &value, 8);
            std::memcpy(data + 56, &frame, 4);
            buffer->Unlock();
            ++m_knobs.rawOutstanding;
        }
        else
            m_rawPool.Give(key, value);
        return hr;
    }

    // The sensor's mode for the streams: the raw stream's size when it has a type, else the smallest mode that
    // covers the largest stream asked for.
    static void SensorMode(const TypeSpec *rawType, const TypeSpec *const types[], UINT32 *width, UINT32 *height)
    {
        if (rawType != nullptr)
        {
            *width = rawType->width;
            *height = rawType->height;
            return;
        }
        UINT32 w = 0, h = 0;
        for (DWORD i = 0; i < sim::kModuleStreamsMax; ++i)
            if (types[i] != nullptr)
            {
                w = std::max(w, types[i]->width);
                h = std::max(h, types[i]->height);
            }
        // The modes run from the largest output to the smallest.
        UINT32 mode = kSim3AModeCount;
        while (mode > 1 && (kSim3AModes[mode - 1].width < w || kSim3AModes[mode - 1].height < h))
            --mode;
        *width = kSim3AModes[mode - 1].width;
        *height = kSim3AModes[mode - 1].height;
    }

    // The control event of an accepted request: the record goes on the control queue the 3A side drains.
    void QueueControlRecord(BYTE *record)
    {
        KSPROPERTY queue = {};
        queue.Set = ORVEX_SIMCAMERA_3A_PROPSET;
        queue.Id = ORVEX_SIM3A_QUEUE_CONTROL;
        queue.Flags = KSPROPERTY_TYPE_SET;
        ULONG returned = 0;
        HRESULT hr = S_OK;
        static_assert(kSimControlRecordSize == ORVEX_SIM3A_CONTROL_RECORD_SIZE);
        m_3a.Property(&queue, sizeof(queue), record, kSimControlRecordSize, &returned, &hr);
    }

    // Renders the sensor's next frame from the settings it latched, and notes its mean.
    HRESULT ExposeFrame(UINT32 frame, const TypeSpec *rawType, const TypeSpec *const types[],
                        std::shared_ptr<SensorFrame> *out)
    {
        std::shared_ptr<SensorFrame> raw = FreeFrame();
        // The frame is exposed in its sensor mode, which places its shading on the mode's crop of the array.
        SensorMode(rawType, types, &raw->width, &raw->height);
        sim::SensorSettings settings = m_3a.StartFrame(&raw->state, &raw->exposedAt, raw->width, raw->height);
        settings.seed = 1;
        raw->sequence = frame;
        {
            std::lock_guard<std::mutex> lock(m_exposureMutex);
            m_exposures[frame % m_exposures.size()] = {frame, raw->exposedAt};
        }
        raw->memory =
            m_bufferPool != nullptr ? m_bufferPool->TakeBlock(RawBufferBytes(raw->width, raw->height)) : nullptr;
        if (raw->memory == nullptr)
            return E_OUTOFMEMORY;
        std::memset(raw->memory->data, 0, kDescriptorSize);
        raw->pixels = reinterpret_cast<UINT16 *>(raw->memory->data + kDescriptorSize);
        if (!m_renderer.Render(sim::GrbgLayout(), settings, raw->width, raw->height, frame, raw->pixels, raw->width))
            return E_FAIL;
        raw->fingerprint = sim::RawFingerprint(raw->pixels, raw->width, raw->height, raw->width * 2);
        sim::FrameExchange::Instance().Forget(raw->fingerprint);
        sim::FrameExchange::Instance().NotePhase(raw->fingerprint, Sim3APhaseDefocus(settings));
        if (m_module.InfraredStream() >= 0 && !ExposeInfrared(settings, *raw))
            return E_FAIL;
        if (m_releaseRenderer.exchange(false))
        {
            m_renderer.Release();
            m_irRenderer.Release();
            m_irExposure = {};
        }
        m_3a.NoteFrameFingerprint(raw->state.frame, raw->fingerprint);
        // Every fourth row is enough for the mean the 3A side's log shows.
        const sim::RawLevels levels = sim::RawLevelsAboveBlack(raw->pixels, raw->width, raw->height, 4);
        m_3a.NoteFrameMean(raw->state.frame, static_cast<float>(levels.mean), static_cast<float>(levels.median));
        *out = std::move(raw);
        return S_OK;
    }

    // The RGB-IR module's infrared sites of the frame just exposed, one per quad of its colour sites: the scene's
    // infrared share under the illuminator, with the frame's exposure and gains, its shot and read noise, and clipped
    // at their own white level (a site fills on its own, however far the colour sites beside it are past theirs).
    // The device's RGB-IR unit builds the infrared image of the raw frame from them.
    bool ExposeInfrared(const sim::SensorSettings &colour, const SensorFrame &raw)
    {
        sim::SensorSettings settings = colour;
        settings.scene_brightness *= ::sim::kRgbIrSceneShare;
        // Noise of its own, not the colour sites'.
        settings.seed = colour.seed + 0x49520000u;
        const uint32_t w = raw.width, h = raw.height;
        m_irExposure.resize(static_cast<size_t>(w) * h);
        if (!m_irRenderer.Render(sim::GrbgLayout(), settings, w, h, raw.sequence, m_irExposure.data(), w))
            return false;
        sim::InfraredSites sites;
        sites.width = w / 2;
        sites.height = h / 2;
        sites.samples.resize(static_cast<size_t>(sites.width) * sites.height);
        for (uint32_t qy = 0; qy < sites.height; ++qy)
        {
            const UINT16 *top = m_irExposure.data() + static_cast<size_t>(2 * qy) * w, *bottom = top + w;
            UINT16 *out = sites.samples.data() + static_cast<size_t>(qy) * sites.width;
            for (uint32_t qx = 0; qx < sites.width; ++qx)
                out[qx] =
                    static_cast<UINT16>((top[2 * qx] + top[2 * qx + 1] + bottom[2 * qx] + bottom[2 * qx + 1] + 2) / 4);
        }
        sim::FrameExchange::Instance().NoteInfrared(raw.fingerprint, std::move(sites));
        return true;
    }

    // A frame to expose into: one of the kept frames nobody else holds any more (it starts afresh), else a new one,
    // kept while there is room.
    std::shared_ptr<SensorFrame> FreeFrame()
    {
        for (std::shared_ptr<SensorFrame> &kept : m_framePool)
            if (kept.use_count() == 1)
            {
                // What its last other holder did with it comes before what this frame does.
                std::atomic_thread_fence(std::memory_order_acquire);
                // Its block goes back to the pool (unless a sample still holds it), where the frame takes one again.
                *kept = SensorFrame{};
                return kept;
            }
        auto frame = std::make_shared<SensorFrame>();
        if (m_framePool.size() < kFramePool)
            m_framePool.push_back(frame);
        return frame;
    }

    // Whether the device may still make a picture of the raw frame on the road: while the transform holds the frame,
    // and on the infrared road while that road has not ended for it (it runs on the video road's infrared image of
    // the frame, which the transform may give back before).
    bool StillToCome(const SensorFrame &raw, sim::FrameRoad road)
    {
        return m_rawPool.Holds(raw.sequence) ||
               (road == sim::FrameRoad::Infrared && sim::FrameExchange::Instance().InfraredPending(raw.fingerprint));
    }

    static constexpr int kSettleFrames = 4;
    static constexpr std::chrono::seconds kSettleLeast{1};
    // A picture made by a group a later group of the road works on stands only once that group has run: while the
    // transform holds the raw frame (the later command may still be on the device) the driver waits, until `until`,
    // for the later picture, which takes its place, or for the device's failure of the frame, which leaves the frame
    // without a picture (*failed). A raw frame kept on past `until` (the still road's frames) keeps the early picture.
    // A later group that wrote the picture again unchanged says that the one taken (under *tag) stands.
    void Settle(const SensorFrame &raw, const TypeSpec &streamType, sim::FrameRoad road,
                std::chrono::steady_clock::time_point until, std::vector<BYTE> *nv12, bool *failed,
                sim::FrameDecode *decode, uint64_t tag)
    {
        std::vector<BYTE> later;
        sim::FrameDecode laterDecode;
        while (sim::LaterGroupFollows(decode->group))
        {
            const bool held = StillToCome(raw, road);
            const auto now = std::chrono::steady_clock::now();
            // A raw frame given back is done with at the device: one last look, nothing more comes after it.
            const auto look = held ? std::min(until, now + std::chrono::milliseconds(2)) : now;
            bool stands = false;
            if (sim::FrameExchange::Instance().Take(raw.fingerprint, streamType.width, streamType.height, look, &later,
                                                    failed, &laterDecode, road, &tag, &stands))
            {
                if (!stands)
                {
                    sim::FrameExchange::Instance().GiveBack(std::move(*nv12));
                    *nv12 = std::move(later);
                }
                *decode = laterDecode;
                continue;
            }
            if (*failed || !held || now >= until)
                return;
        }
    }

    static constexpr int kPictureWaitFrames = 30;
    static constexpr std::chrono::seconds kPictureWaitLeast{30};
    // Waits, as long as the picture of a frame is waited for, until the device has measured the frame handed out (or
    // posted or failed what it made of it), while the transform holds it.
    void AwaitMeasured(const SensorFrame &raw, const TypeSpec *rawType)
    {
        // With the device gone, nothing measures the frame.
        if (OrvexFaultActive(ORVEX_FAULT_PSYS_REMOVED))
            return;
        const UINT32 fps = rawType != nullptr ? std::max<UINT32>(rawType->fps, 1) : 30;
        const auto frameTime = std::chrono::microseconds(1000000 / fps);
        const auto last = raw.handedOutAt + std::max<std::chrono::steady_clock::duration>(
                                                kPictureWaitFrames * frameTime, kPictureWaitLeast);
        while (m_rawPool.Holds(raw.sequence))
        {
            const auto now = std::chrono::steady_clock::now();
            if (now >= last || sim::FrameExchange::Instance().WaitMeasured(
                                   raw.fingerprint, std::min(last, now + std::chrono::milliseconds(2))))
                return;
        }
    }
    // An NV12 picture of the frame at the stream's size: what the PSYS device made of it when it was handed out,
    // else the ISP model's default rendering. The driver waits one frame time for the device, and on while the
    // transform still holds the raw frame (its commands may still be on the device; a slow build's device on a busy
    // machine takes well over a frame time), at most kPictureWaitFrames frame times and never less than
    // kPictureWaitLeast; on the infrared road also while that road has not ended for the frame, at most a settling
    // time after the transform gave the frame back. A frame the device failed has no picture (*failed): the stream
    // skips it, as a pin whose buffer the device never filled.
    bool Picture(const SensorFrame &raw, const TypeSpec &streamType, sim::FrameRoad road, std::vector<BYTE> *nv12,
                 bool *failed, sim::FrameDecode *decode)
    {
        *failed = false;
        // With the device gone, nothing makes a picture of a raw frame the transform took.
        if (raw.handedOut && OrvexFaultActive(ORVEX_FAULT_PSYS_REMOVED))
        {
            *failed = true;
            return false;
        }
        if (raw.handedOut)
        {
            const auto frameTime = std::chrono::microseconds(1000000 / std::max<UINT32>(streamType.fps, 1));
            auto last = raw.handedOutAt + std::max<std::chrono::steady_clock::duration>(kPictureWaitFrames * frameTime,
                                                                                        kPictureWaitLeast);
            auto until = raw.handedOutAt + frameTime;
            bool givenBack = false;
            for (;;)
            {
                uint64_t tag = 0;
                if (sim::FrameExchange::Instance().Take(raw.fingerprint, streamType.width, streamType.height, until,
                                                        nv12, failed, decode, road, &tag))
                {
                    Settle(raw, streamType, road,
                           std::min(last, std::chrono::steady_clock::now() +
                                              std::max<std::chrono::steady_clock::duration>(kSettleFrames * frameTime,
                                                                                            kSettleLeast)),
                           nv12, failed, decode, tag);
                    return !*failed;
                }
                if (*failed)
                    return false;
                if (until >= last)
                    break;
                // A raw frame the transform gave back is done with: one last look for what the device made of it.
                // The infrared road runs on the image the video road wrote of the frame, so its picture may still
                // be on the way: the driver waits for it a settling time more.
                if (!StillToCome(raw, road))
                {
                    if (sim::FrameExchange::Instance().Take(raw.fingerprint, streamType.width, streamType.height,
                                                            std::chrono::steady_clock::now(), nv12, failed, decode,
                                                            road))
                        return true;
                    if (*failed)
                        return false;
                    break;
                }
                const auto now = std::chrono::steady_clock::now();
                if (!m_rawPool.Holds(raw.sequence))
                {
                    if (!givenBack)
                        last = std::min(last, now + std::max<std::chrono::steady_clock::duration>(
                                                        kSettleFrames * frameTime, kSettleLeast));
                    givenBack = true;
                }
                until = std::min(last, now + frameTime);
            }
        }
        const UINT32 w = streamType.width, h = streamType.height;
        *nv12 = sim::FrameExchange::Instance().TakeStorage(static_cast<size_t>(w) * h * 3 / 2);
        nv12->assign(static_cast<size_t>(w) * h * 3 / 2, 0);
        const sim::IspRawFrame in{raw.pixels, raw.width, raw.height, static_cast<size_t>(raw.width) * 2};
        const sim::IspNv12Frame picture{nv12->data(), w, nv12->data() + static_cast<size_t>(w) * h, w, w, h};
        if (m_defaults.shading.width == 0 || m_defaultsFor[0] != raw.width || m_defaultsFor[1] != raw.height)
        {
            m_defaults = sim::DefaultIspParams(raw.width, raw.height);
            m_defaultsFor[0] = raw.width;
            m_defaultsFor[1] = raw.height;
        }
        // The still road's pictures are coded for JPEG, as the device's are.
        m_defaults.coding = road == sim::FrameRoad::Still ? sim::IspCoding::Still601Full : sim::IspCoding::Video709;
        sim::RunIsp(in, m_defaults, picture, 4);
        return false;
    }

    HRESULT RenderSample(const TypeSpec &streamType, DWORD stream, UINT32 frame, SensorFrame &raw, ID3D11Device *device,
                         IMFSample **ppSample)
    {
        ComPtr<IMFSample> sample;
        ComPtr<IMFMediaBuffer> buffer;
        ComPtr<IMF2DBuffer> twoD;
        ComPtr<ID3D11Texture2D> texture;
        BYTE *scan0 = nullptr;
        LONG pitch = 0;
        UINT32 chromaRow = 0;
        const bool isRaw = streamType.fourcc == MAKEFOURCC('G', 'R', '1', '0');
        const bool nv12 = streamType.fourcc == MAKEFOURCC('N', 'V', '1', '2');
        std::vector<BYTE> picture;
        // The picture's storage goes back to the exchange however the sample ends, for the device's next picture.
        struct GiveBackPicture
        {
            std::vector<BYTE> &storage;
            ~GiveBackPicture()
            {
                sim::FrameExchange::Instance().GiveBack(std::move(storage));
            }
        } giveBack{picture};
        bool fromDevice = false, failed = false;
        sim::FrameDecode decode;
        if (!isRaw)
            fromDevice = Picture(raw, streamType, m_module.streams[stream].road, &picture, &failed, &decode);
        // The frame's record shows what the device read of the parameters it made the picture with: the colour
        // picture's, which an infrared picture of the same raw frame does not replace.
        if (fromDevice && m_module.streams[stream].road != sim::FrameRoad::Infrared)
            m_3a.NoteParameterDecode(raw.sequence, decode);
        if (failed)
        {
            ++m_knobs.failedPsys;
            *ppSample = nullptr;
            return S_FALSE;
        }
        // The still stream of a raw frame the transform took is the still road's picture of it: a frame the still
        // road did not run (the device made no picture of it at the still size) has no still, as a still pin whose
        // buffer the device never filled.
        if (stream == kStillStream && raw.handedOut && !fromDevice)
        {
            ++m_knobs.stillsNotMade;
            *ppSample = nullptr;
            return S_FALSE;
        }
        HRESULT hr = MFCreateSample(sample.ReleaseAndGetAddressOf());
        // A raw sample of the frame's own size is the buffer the frame was exposed in; the samples are not copied.
        const bool exposedIn = isRaw && !raw.memoryHandedOut && raw.memory != nullptr &&
                               streamType.width == raw.width && streamType.height == raw.height;
        if (SUCCEEDED(hr) && exposedIn)
        {
            hr = sim::FrameBufferPool::CreateBufferOver(raw.memory, buffer.ReleaseAndGetAddressOf());
            if (SUCCEEDED(hr))
                hr = buffer->SetCurrentLength(RawBufferBytes(raw.width, raw.height));
            if (SUCCEEDED(hr))
                raw.memoryHandedOut = true;
        }
        // An NV12 picture of the device's in memory is handed out in the storage the device wrote it to, as a capture
        // driver's buffer is the one the hardware wrote: the bytes are not copied again. The exchange keeps that
        // storage while the session runs; what the driver renders itself goes in its own blocks.
        const size_t packedBytes =
            static_cast<size_t>(streamType.width) * (streamType.height + (streamType.height + 1) / 2);
        const bool handedOver = SUCCEEDED(hr) && nv12 && fromDevice &&
                                m_knobs.bufferKind.load() == ORVEX_SIMCAMERA_MEMORY && picture.size() == packedBytes;
        if (handedOver)
            hr = sim::FrameExchange::Instance().CreateBufferOver(std::move(picture), static_cast<DWORD>(packedBytes),
                                                                 buffer.ReleaseAndGetAddressOf());
        else if (SUCCEEDED(hr) && !exposedIn)
            hr = MakeBuffer(streamType, device, buffer.ReleaseAndGetAddressOf(), &scan0, &pitch, &chromaRow, &twoD,
                            &texture);
        if (SUCCEEDED(hr) && scan0 != nullptr)
        {
            const UINT32 w = streamType.width, h = streamType.height;
            if (isRaw)
            {
                // A raw type of another size than the mode the frame was exposed in takes what overlaps.
                for (UINT32 y = 0; y < h; ++y)
                {
                    BYTE *row = scan0 + static_cast<INT64>(y) * pitch;
                    std::memset(row, 0, static_cast<size_t>(w) * 2);
                    if (y < raw.height)
                        std::memcpy(row, raw.pixels + static_cast<size_t>(y) * raw.width,
                                    static_cast<size_t>(std::min(w, raw.width)) * 2);
                }
            }
            else if (nv12)
            {
                for (UINT32 y = 0; y < h; ++y)
                    std::memcpy(scan0 + static_cast<INT64>(y) * pitch, picture.data() + static_cast<size_t>(y) * w, w);
                for (UINT32 y = 0; y < h / 2; ++y)
                    std::memcpy(scan0 + static_cast<INT64>(chromaRow + y) * pitch,
                                picture.data() + static_cast<size_t>(w) * h + static_cast<size_t>(y) * w, w);
            }
            else
            {
                // YUY2 from the NV12 picture: each chroma pair serves two rows.
                const BYTE *uvPlane = picture.data() + static_cast<size_t>(w) * h;
                for (UINT32 y = 0; y < h; ++y)
                {
                    BYTE *row = scan0 + static_cast<INT64>(y) * pitch;
                    const BYTE *luma = picture.data() + static_cast<size_t>(y) * w;
                    const BYTE *uv = uvPlane + static_cast<size_t>(y / 2) * w;
                    for (UINT32 x = 0; x + 1 < w; x += 2)
                    {
                        row[x * 2] = luma[x];
                        row[x * 2 + 1] = uv[x];
                        row[x * 2 + 2] = luma[x + 1];
                        row[x * 2 + 3] = uv[x + 1];
                    }
                }
            }
        }
        if (twoD != nullptr)
            twoD->Unlock2D();
        else if (texture == nullptr && buffer != nullptr && !exposedIn && !handedOver)
            buffer->Unlock();
        if (SUCCEEDED(hr))
            hr = sample->AddBuffer(buffer.Get());
        const LONGLONG duration = 10000000LL / streamType.fps;
        const UINT64 timestamp = static_cast<UINT64>(ExposureTime(frame, raw, duration));
        if (SUCCEEDED(hr))
            hr = sample->SetSampleTime(static_cast<LONGLONG>(timestamp));
        if (SUCCEEDED(hr))
            hr = sample->SetSampleDuration(duration);
        if (SUCCEEDED(hr))
            hr = sample->SetUINT64(MFSampleExtension_DeviceTimestamp, timestamp);
        if (SUCCEEDED(hr))
            hr = AttachMetadata(sample.Get(), frame, timestamp, m_3a.FlashStatisticsWord(raw.state.frame));
        if (SUCCEEDED(hr) && isRaw)
        {
            const std::vector<BYTE> lines = sim::EmbeddedLines(raw.state);
            hr = sample->SetBlob(ORVEX_SIMCAMERA_EMBEDDED_DATA, lines.data(), static_cast<UINT32>(lines.size()));
            m_embeddedRing.Publish(static_cast<UINT32>(frame), lines.data(), static_cast<UINT32>(lines.size()),
                                   ORVEX_SIMCAMERA_EMBEDDED_STRIDE);
        }
        if (SUCCEEDED(hr) && isRaw)
            hr = WriteRawDescriptor(sample.Get(), frame);
        if (SUCCEEDED(hr) && isRaw)
        {
            raw.handedOut = true;
            raw.handedOutAt = std::chrono::steady_clock::now();
        }
        if (SUCCEEDED(hr) && !isRaw)
        {
            SimFrameOrigin origin = {};
            std::snprintf(origin.origin, sizeof(origin.origin), "%s", fromDevice ? "psys" : "default");
            origin.sequence = raw.sequence;
            if (fromDevice)
                origin.made_of = MadeOf(decode.settings, raw.state);
            hr =
                sample->SetBlob(ORVEX_SIMCAMERA_FRAME_ORIGIN, reinterpret_cast<const UINT8 *>(&origin), sizeof(origin));
            ++(fromDevice ? m_knobs.deliveredPsys : m_knobs.deliveredDefault);
            if (stream == kStillStream)
            {
                ++(fromDevice ? m_knobs.stillsPsys : m_knobs.stillsDefault);
                m_knobs.stillRawFrame = raw.sequence;
            }
        }
        if (SUCCEEDED(hr))
            *ppSample = sample.Detach();
        return hr;
    }

    // What a picture of the device's was made of: its ISP record's digest and what the sensor exposed the frame with.
    static UINT64 MadeOf(uint64_t settings, const sim::SensorState &state)
    {
        const double exposure[5] = {state.exposure_us, state.analog_gain, state.digital_gain, state.torch_level,
                                    state.flash_level};
        uint64_t d = sim::DigestMore(settings, exposure, sizeof(exposure));
        return sim::DigestMore(d, &state.lens_position, sizeof(state.lens_position));
    }

    // The time stamp of a picture carrying frame number `number`: when that frame was exposed; a number not exposed
    // yet (a reordering fault) lies that many frame durations after the frame the picture is made of.
    LONGLONG ExposureTime(UINT32 number, const SensorFrame &raw, LONGLONG duration)
    {
        {
            std::lock_guard<std::mutex> lock(m_exposureMutex);
            const auto &entry = m_exposures[number % m_exposures.size()];
            if (entry.first == number && entry.second != 0)
                return entry.second;
        }
        const LONGLONG offset = (static_cast<LONGLONG>(number) - static_cast<LONGLONG>(raw.sequence)) * duration;
        return std::max<LONGLONG>(raw.exposedAt + offset, 0);
    }

    // The driver's metadata: a timestamp item, then the custom item the transform reads per frame (its word at 32
    // says whether the flash lit the frame, as the frame's statistics carry it).
    static HRESULT AttachMetadata(IMFSample *sample, UINT32 frame, UINT64 timestamp, UINT32 flashWord)
    {
        BYTE items[16 + 48] = {};
        const UINT32 header[2] = {kTimestampItemId, 16};
        std::memcpy(items, header, 8);
        std::memcpy(items + 8, &timestamp, 8);
        BYTE *custom = items + 16;
        const UINT32 customHeader[2] = {kCustomItemId, 48};
        std::memcpy(custom, customHeader, 8);
        std::memcpy(custom + 8, &frame, 4);
        const UINT32 flags = 0;
        std::memcpy(custom + 12, &flags, 4);
        std::memcpy(custom + 16, &timestamp, 8);
        // Bytes 24-31: when the sensor started the frame (the clock the flash's time stamp is on and the frame time the
        // still decision of a fixed-rate sequence paces its photos by).
        std::memcpy(custom + 24, &timestamp, 8);
        std::memcpy(custom + 32, &flashWord, 4);
        ComPtr<IMFMediaBuffer> raw;
        ComPtr<IMFAttributes> metadata;
        HRESULT hr = MFCreateMemoryBuffer(sizeof(items), raw.ReleaseAndGetAddressOf());
        BYTE *data = nullptr;
        if (SUCCEEDED(hr))
            hr = raw->Lock(&data, nullptr, nullptr);
        if (SUCCEEDED(hr))
        {
            std::memcpy(data, items, sizeof(items));
            raw->Unlock();
            hr = raw->SetCurrentLength(sizeof(items));
        }
        if (SUCCEEDED(hr))
            hr = MFCreateAttributes(metadata.ReleaseAndGetAddressOf(), 2);
        if (SUCCEEDED(hr))
            hr = metadata->SetUnknown(MF_CAPTURE_METADATA_FRAME_RAWSTREAM, raw.Get());
        if (SUCCEEDED(hr))
            hr = sample->SetUnknown(MFSampleExtension_CaptureMetadata, metadata.Get());
        return hr;
    }

    std::atomic<ULONG> m_refCount{1};
    Knobs m_knobs;
    Sim3ADriver m_3a;
    SimSharedBuffers m_sharedBuffers;
    SimEmbeddedRing m_embeddedRing;
    SimRawCapture m_rawCapture;
    SimIspAcceleration m_ispAcceleration;
    SimStreamSettingsDriver m_streamSettings;
    ComPtr<IMFAttributes> m_attributes;
    CStreamAttributes *m_streams[sim::kModuleStreamsMax] = {};
    std::mutex m_mutex;
    // The exposure times of the last frames by number, for the pictures that carry an earlier frame's number.
    std::mutex m_exposureMutex;
    std::array<std::pair<UINT32, LONGLONG>, 8> m_exposures{};
    const TypeSpec *m_current[sim::kModuleStreamsMax] = {};
    ComPtr<ID3D11Device> m_device;
    RawPool m_rawPool;
    std::shared_ptr<sim::FrameBufferPool> m_bufferPool = sim::FrameBufferPool::Create();
    std::mutex m_frameMutex;
    SimFrameFaults m_frameFaults;
    sim::SensorRenderer m_renderer;
    // The RGB-IR module's infrared sites are exposed beside the colour ones, through a renderer of their own (each
    // keeps its scene from frame to frame), into a frame's samples kept for the next.
    sim::SensorRenderer m_irRenderer;
    std::vector<UINT16> m_irExposure;
    std::atomic<bool> m_releaseRenderer{false}; // the PSYS session ended while a frame was exposed
    // The last raw frame the raw stream handed out and no other stream has shown yet.
    std::shared_ptr<SensorFrame> m_handedOut;
    // The raw stream's last frame was dropped on its own: the pictures asked for next are of that frame.
    bool m_rawDropped = false;
    // Frames whose samples' buffers serve later frames: the one exposed, the one handed out and those the raw
    // capture still keeps.
    static constexpr size_t kFramePool = 6;
    std::vector<std::shared_ptr<SensorFrame>> m_framePool;
    sim::IspParams m_defaults;
    UINT32 m_defaultsFor[2] = {};
    std::mutex m_psysMutex;
    // The PSYS device behind the driver, and the fds opened on it through the driver.
    ComPtr<orvex::sim::PsysDevice> m_psys = orvex::sim::PsysDevice::Create();
    std::vector<UINT64> m_fds;
    // The module whose streams the driver offers.
    const sim::ModuleDescription m_module;
};

// Camera profile attributes of the filter object, as the pipeline reads them.
DEFINE_GUID(SIM_PROFILE_ID_ATTRIBUTE, 0x03160b7e, 0x1c6f, 0x4db2, 0xad, 0x56, 0xa7, 0xc4, 0x30, 0xf8, 0x23, 0x92);
DEFINE_GUID(SIM_PROFILE_INDEX_ATTRIBUTE, 0x3ce88613, 0x2214, 0x46c3, 0xb4, 0x17, 0x82, 0xf8, 0xa3, 0x13, 0xc9, 0xc3);

// The filter object: an attribute store of its own that also answers for the device source it holds.
class CSimFilter final : public IMFAttributes
{
  public:
    static HRESULT Create(const sim::ModuleDescription &module, IMFAttributes **ppFilter)
    {
        auto *filter = new (std::nothrow) CSimFilter();
        if (filter == nullptr)
            return E_OUTOFMEMORY;
        HRESULT hr = MFCreateAttributes(filter->m_store.ReleaseAndGetAddressOf(), 2);
        if (SUCCEEDED(hr))
            hr = filter->m_store->SetGUID(SIM_PROFILE_ID_ATTRIBUTE, ORVEX_SIMCAMERA_PROFILE);
        if (SUCCEEDED(hr))
            hr = filter->m_store->SetUINT32(SIM_PROFILE_INDEX_ATTRIBUTE, ORVEX_SIMCAMERA_PROFILE_INDEX);
        if (SUCCEEDED(hr))
            hr = CSimSource::Create(module, filter->m_source.ReleaseAndGetAddressOf());
        if (FAILED(hr))
        {
            filter->Release();
            return hr;
        }
        *ppFilter = filter;
        return S_OK;
    }
    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override
    {
        if (ppv == nullptr)
            return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IMFAttributes)
        {
            *ppv = static_cast<IMFAttributes *>(this);
            AddRef();
            return S_OK;
        }
        if (riid == IID_IMFTransform || riid == IID_IKsControl)
            return m_source->QueryInterface(riid, ppv);
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override
    {
        return ++m_refCount;
    }
    STDMETHODIMP_(ULONG) Release() override
    {
        const ULONG count = --m_refCount;
        if (count == 0)
            delete this;
        return count;
    }
    SIM_FORWARD_ATTRIBUTES

  private:
    std::atomic<ULONG> m_refCount{1};
    ComPtr<IMFAttributes> m_store;
    ComPtr<IMFTransform> m_source;
};

} // namespace

extern "C" __attribute__((visibility("default"))) HRESULT OrvexSimCameraCreateFilter(IMFAttributes **filter)
{
    if (filter == nullptr)
        return E_POINTER;
    *filter = nullptr;
    return CSimFilter::Create(sim::DefaultModule(), filter);
}

extern "C" __attribute__((visibility("default"))) HRESULT OrvexSimCameraCreateModuleFilter(const char *description,
                                                                                           IMFAttributes **filter)
{
    if (filter == nullptr)
        return E_POINTER;
    *filter = nullptr;
    if (description == nullptr)
        return E_POINTER;
    sim::ModuleDescription module;
    std::string error;
    if (!sim::ParseModuleDescription(description, &module, &error))
    {
        fprintf(stderr, "simulated camera: module description: %s\n", error.c_str());
        return HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
    }
    return CSimFilter::Create(module, filter);
}

extern "C" __attribute__((visibility("default"))) HRESULT OrvexSimCameraCreateSource(IMFTransform **source)
{
    if (source == nullptr)
        return E_POINTER;
    *source = nullptr;
    return CSimSource::Create(sim::DefaultModule(), source);
}
