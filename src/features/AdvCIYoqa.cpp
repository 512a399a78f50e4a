/*
 * Runs the frames of one working pin through a library context and hands the detected faces back.
 * LoadYoqaLibrary binds the entries and SetWorkQueue prepares the work item; both must come before
 * UpdateMediaType, which stores the format and posts that item. OnYoqaAsyncRunCb then replaces the
 * context and InitStatus replays the stored feature states into it, so a feature set earlier is
 * not lost. ProcessFrame works in place and gives up quickly when the context is busy.
 * m_contextLock guards the context, and the face readers use m_faceResultLock instead.
 */
#include "features/AdvCIYoqa.h"

#include "common/RegistrySettings.h"
#include "common/Tracing.h"
#include "features/AdvCIFace.h"
#include "features/DisplayRotation.h"
#include "features/FeatureFrameLock.h"

#include <platform/display.h>
#include <platform/memstatus.h>
#include <platform/sysinfo.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

namespace
{
constexpr DWORD kSettingEnableSyncProcessing = 39;
constexpr DWORD kSettingFdDisabled = 68;
constexpr DWORD kSettingYoqaEccEnabled = 91;
constexpr DWORD kSettingYoqaEnableTurbo = 92;
constexpr DWORD kSettingYoqaPowerSave = 93;
constexpr DWORD kSettingYoqaDebugVerbose = 94;
constexpr DWORD kSettingDisableNewFd = 96;
// Without the setting, the newer face detection stays off (as the face detector reads it).
constexpr DWORD kDisableNewFdDefault = 1;

constexpr char kBackgroundFolder[] = "c:/windows/system32/%s";
constexpr char kBackgroundFile[] = "yoqa_br.bin";
// Longest path in characters, without the terminator; the buffer is written with one more.
constexpr size_t kBackgroundPathMax = 258;
// The power status is read again every this many processed frames.
constexpr UINT32 kPowerPollFrames = 150;
// How long ProcessFrame and the two face readers wait for a lock before they give up on this
// frame.
constexpr DWORD kFrameLockMs = 2;
constexpr INT32 kDefaultFdImplType = 9;

// Beautification strength by level.
constexpr UINT32 kBeautifyStrength[4] = {0, 10, 40, 100};

// False means the setting could not be read, and the value must then be ignored. inRange picks the
// store's range-checked lookup.
bool ReadSetting(DWORD id, DWORD *value, bool inRange = false)
{
    RegistrySettings *settings = RegistrySettings::Instance();
    if (settings == nullptr)
        return false;
    return (inRange ? settings->GetValueInRange(id, value) : settings->GetValue(id, value)) != 0;
}

// The fallback covers only an unreadable setting; a stored 0 is returned as 0.
DWORD SettingOr(DWORD id, DWORD fallback)
{
    DWORD value = 0;
    return ReadSetting(id, &value) ? value : fallback;
}

// The binding rows write each address through a void pointer slot, which works because function
// and data pointers have the same size on Windows.
template <typename T> void **Slot(T *entry)
{
    return reinterpret_cast<void **>(entry);
}

// Waits without limit and releases on each return path. Code that must not wait calls TryLockFor
// and unlocks by hand.
class TimedGuard
{
  public:
    explicit TimedGuard(CYoqaTimedLock &lock) : m_lock(lock)
    {
        m_lock.Lock();
    }
    ~TimedGuard()
    {
        m_lock.Unlock();
    }
    TimedGuard(const TimedGuard &) = delete;
    TimedGuard &operator=(const TimedGuard &) = delete;

  private:
    CYoqaTimedLock &m_lock;
};

// Rounds toward zero: 301 at factor 0.5 is 150.5 and gives 150, and -3 gives -1. The clamp comes
// before the cast because converting a double outside the INT32 range is undefined.
INT32 Scaled(INT32 value, double factor)
{
    const double scaled = std::trunc(static_cast<double>(value) * factor);
    return static_cast<INT32>(std::clamp(scaled, -2147483648.0, 2147483647.0));
}
} // namespace

// Not recursive: a thread that locks twice waits forever. A method that takes the lock itself,
// such as UpdateFaceDetection or ResetFDController, must therefore not be called with it held.
void CYoqaTimedLock::Lock()
{
    std::unique_lock<std::mutex> guard(m_mutex);
    // The condition is tested again after each wake-up, so a spurious one does not let two holders
    // in.
    m_released.wait(guard, [this] { return !m_locked; });
    m_locked = true;
}

// After false the lock is not held, and the caller must not call Unlock.
bool CYoqaTimedLock::TryLockFor(DWORD milliseconds)
{
    std::unique_lock<std::mutex> guard(m_mutex);
    if (!m_released.wait_for(guard, std::chrono::milliseconds(milliseconds), [this] { return !m_locked; }))
        return false;
    m_locked = true;
    return true;
}

void CYoqaTimedLock::Unlock()
{
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_locked = false;
    }
    // Notified after the mutex is free, so the woken thread does not block on it at once. One
    // waiter is enough, since only one can take the lock.
    m_released.notify_one();
}

// Pairs each exported name with the function pointer it fills. The table and kYoqaFunctionCount
// must change together: with too few rows, LoadYoqaLibrary would read through a destination that
// was not set.
void YoqaRows(YoqaFunctions *f, LibraryBindingRow (&rows)[kYoqaFunctionCount])
{
    const LibraryBindingRow table[kYoqaFunctionCount] = {
        {"yoqa_create_context", false, Slot(&f->createContext)},
        {"yoqa_destroy_context", false, Slot(&f->destroyContext)},
        {"yoqa_toggle_ecc", false, Slot(&f->toggleEcc)},
        {"yoqa_toggle_refinerynet", false, Slot(&f->toggleRefinerynet)},
        {"yoqa_toggle_background_concealment", false, Slot(&f->toggleBackgroundConcealment)},
        {"yoqa_toggle_background_replacement", false, Slot(&f->toggleBackgroundReplacement)},
        {"yoqa_toggle_privacy_mode", false, Slot(&f->togglePrivacyMode)},
        {"yoqa_toggle_face_beautify", false, Slot(&f->toggleFaceBeautify)},
        {"yoqa_toggle_face_centering", false, Slot(&f->toggleFaceCentering)},
        {"yoqa_toggle_face_detection", false, Slot(&f->toggleFaceDetection)},
        {"yoqa_set_fc_crop_preset", false, Slot(&f->setFcCropPreset)},
        {"yoqa_set_fb_skin_smooth", false, Slot(&f->setFbSkinSmooth)},
        {"yoqa_set_fb_circles_removal", false, Slot(&f->setFbCirclesRemoval)},
        {"yoqa_set_fb_eye_bags_removal", false, Slot(&f->setFbEyeBagsRemoval)},
        {"yoqa_set_fb_eye_wrinkles_removal", false, Slot(&f->setFbEyeWrinklesRemoval)},
        {"yoqa_set_background_url", false, Slot(&f->setBackgroundUrl)},
        {"yoqa_set_verbose", false, Slot(&f->setVerbose)},
        {"yoqa_process_frame_v2", false, Slot(&f->processFrameV2)},
        {"yoqa_process_frame", false, Slot(&f->processFrame)},
        {"yoqa_fd_reset_controller", false, Slot(&f->fdResetController)},
        {"yoqa_get_raw_face_results", false, Slot(&f->getRawFaceResults)},
        {"yoqa_get_parameter", false, Slot(&f->getParameter)},
        {"yoqa_get_face_number", false, Slot(&f->getFaceNumber)},
        {"yoqa_get_face_result", false, Slot(&f->getFaceResult)},
        {"yoqa_set_manual_weight", false, Slot(&f->setManualWeight)},
        {"yoqa_set_wbf_turbo", false, Slot(&f->setWbfTurbo)},
        {"yoqa_set_power_saving_mode", false, Slot(&f->setPowerSavingMode)},
        {"yoqa_set_ng_net", false, Slot(&f->setNgNet)},
        {"yoqa_get_weights", false, Slot(&f->getWeights)},
    };
    for (size_t i = 0; i < kYoqaFunctionCount; ++i)
        rows[i] = table[i];
}

// Reads the settings and allocates the face buffer and the callback; the library and the queue
// come later. A failed allocation is reported only through result, so later methods test both
// pointers again.
CAdvCIYoqa::CAdvCIYoqa(HRESULT *result, IKsControl *control) : m_control(control)
{
    HRESULT hr = S_OK;
    m_functions = {};
    m_backgroundPath[0] = '\0';
    LoadRegistryConfig();
    m_faceResults = new (std::nothrow) YoqaRawFaceRecord[kYoqaMaxFaces]();
    m_callback = new (std::nothrow)
        MediaFoundationSamples::DetachableAsyncCallback<CAdvCIYoqa>(this, &CAdvCIYoqa::OnYoqaAsyncRunCb);
    if (m_faceResults == nullptr || m_callback == nullptr)
        hr = E_OUTOFMEMORY;
    m_displaySettingsAvailable = DisplaySettingsPresent() ? 1 : 0;
    m_params.syncProcessing = SettingOr(kSettingEnableSyncProcessing, 0) != 0 ? 1 : 0;
    DWORD value = 0;
    // An unreadable setting leaves the member's initial value in place.
    if (ReadSetting(kSettingFdDisabled, &value))
        m_fdDisabled = value;
    if (result != nullptr)
        *result = hr;
}

CAdvCIYoqa::~CAdvCIYoqa()
{
    // First: a work item running now is waited for, and one still queued will find nobody.
    if (m_callback != nullptr)
    {
        m_callback->Detach();
        m_callback->Release();
        m_callback = nullptr;
    }
    // Taken only after Detach: the work item needs this lock to finish, so waiting for it with the
    // lock held would never end.
    m_contextLock.Lock();
    if (m_queue != 0xFFFFFFFF)
        MFUnlockWorkQueue(m_queue);
    m_queue = 0xFFFFFFFF;
    if (m_asyncResult != nullptr)
        m_asyncResult->Release();
    m_asyncResult = nullptr;
    if (m_context != nullptr && m_functions.destroyContext != nullptr)
        m_functions.destroyContext(m_context);
    m_context = nullptr;
    m_width = 0;
    m_height = 0;
    m_memoryKind = kYoqaSystemMemory;
    delete[] m_faceResults;
    m_faceResults = nullptr;
    m_workingPin = kYoqaPinNone;
    m_frameFormat = 0;
    m_lastPreviewType = nullptr;
    m_lastRecordType = nullptr;
    m_contextLock.Unlock();
}

// Fills the feature word and the per-feature states from one setting. No library call is made
// here; InitStatus sends the states once a context exists.
void CAdvCIYoqa::LoadRegistryConfig()
{
    TimedGuard guard(m_contextLock);
    DWORD value = 0;
    if (ReadSetting(kSettingYoqaEccEnabled, &value, true))
    {
        m_featureWord = value;
        // The library's own face detection is asked for only with the newer face detection on.
        if (SettingOr(kSettingDisableNewFd, kDisableNewFdDefault) != 0)
            m_featureWord &= ~kYoqaFaceDetection;
        // Tests the value as read, not the word with the face detection bit removed.
        if (value != 0)
        {
            m_concealment = value & kYoqaConcealment;
            m_replacement = value & kYoqaReplacement;
            m_eyeContact = value & kYoqaEyeContact;
            m_beautify = value & kYoqaBeautify;
            // Level 2 means strength 40 in the table until UpdateFaceBeautify sets another.
            if (m_beautify != 0)
                m_beautifyLevel = 2;
            m_framing = value & kYoqaFraming;
            if (m_framing != 0)
                m_cropPreset = 0;
            m_privacy = value & kYoqaPrivacy;
            m_bit3 = value & kYoqaBit3;
        }
    }
    if (ReadSetting(kSettingYoqaEnableTurbo, &value, true))
        m_turbo = value;
    if (ReadSetting(kSettingYoqaPowerSave, &value, true))
        m_powerSave = value;
    if (ReadSetting(kSettingYoqaDebugVerbose, &value))
        m_verbosity = value;
}

// A missing entry is logged and its pointer stays null, but the load still succeeds; this is why
// callers test each entry before using it.
HRESULT CAdvCIYoqa::LoadYoqaLibrary(HMODULE module)
{
    if (module == nullptr)
        return E_POINTER;
    m_module = module;
    LibraryBindingRow rows[kYoqaFunctionCount];
    YoqaRows(&m_functions, rows);
    BindModuleRows(module, rows, kYoqaFunctionCount);
    for (const LibraryBindingRow &row : rows)
        if (*row.destination == nullptr)
            DmftTrace(DMFT_TRACE_ERROR, "CAdvCIYoqa::LoadYoqaLibrary: %s not found", row.name);
    return S_OK;
}

// Allocates a serial queue on top of parentQueue, so context rebuilds run one after another. The
// new queue is made before the old one is touched, and a failed allocation leaves the old one
// working.
HRESULT CAdvCIYoqa::SetWorkQueue(DWORD parentQueue)
{
    if (m_callback == nullptr)
        return E_OUTOFMEMORY;
    DWORD queue = 0;
    HRESULT hr = MFAllocateSerialWorkQueue(parentQueue, &queue);
    if (FAILED(hr))
        return hr;
    TimedGuard guard(m_contextLock);
    // A second queue replaces the first: the earlier queue and its result are given up. A work item still queued
    // there carries the old result and is turned away.
    if (m_queue != 0xFFFFFFFF)
        MFUnlockWorkQueue(m_queue);
    if (m_asyncResult != nullptr)
        m_asyncResult->Release();
    m_asyncResult = nullptr;
    m_queue = queue;
    m_callback->SetQueue(queue);
    // This one result is posted for each rebuild, and OnYoqaAsyncRunCb accepts no other. If it
    // cannot be made, UpdateMediaType finds null and reports E_FAIL.
    hr = MFCreateAsyncResult(nullptr, m_callback, nullptr, &m_asyncResult);
    return hr;
}

// A context belongs to the device it was made with, so another device destroys it. None is made
// here: the next UpdateMediaType that is acted on sees the missing context as a change and posts a
// rebuild.
HRESULT CAdvCIYoqa::SetDeviceHandle(ID3D11Device *device)
{
    TimedGuard guard(m_contextLock);
    // A context without a device is the system-memory one; it too must go when a first device
    // arrives. Setting the same device again changes nothing.
    if ((m_device != nullptr || m_context != nullptr) && device != m_device)
    {
        if (m_context != nullptr && m_functions.destroyContext != nullptr)
            m_functions.destroyContext(m_context);
        m_context = nullptr;
    }
    m_device = device;
    return S_OK;
}

// Kinds 1 and 6 work on the preview, kinds 2, 5, 7 and 8 on the record stream, and other kinds on
// neither. A type that is not passed in falls back to the last one UpdateMediaType accepted for
// that pin.
HRESULT CAdvCIYoqa::SetYOQAWorkingPin(UINT32 streamKind, IMFMediaType *previewType, IMFMediaType *recordType)
{
    UINT32 pin = kYoqaPinNone;
    IMFMediaType *type = nullptr;
    switch (streamKind)
    {
    case 1:
    case 6:
        pin = kYoqaPinPreview;
        type = previewType != nullptr ? previewType : m_lastPreviewType;
        break;
    case 2:
    case 5:
    case 7:
    case 8:
        pin = kYoqaPinRecord;
        type = recordType != nullptr ? recordType : m_lastRecordType;
        break;
    default:
        break;
    }
    // Kept besides the pin because kind 5 makes YoqaFDResult2Driver scale the faces to the preview
    // size.
    m_streamKind = streamKind;
    const UINT32 old = m_workingPin;
    // Stored first: the preview's type is taken only while the preview is the working pin.
    m_workingPin = pin;
    // Only a switch between two real pins needs a new format. When the pin was none or becomes
    // none, just the pin is stored.
    if (old != kYoqaPinNone && pin != kYoqaPinNone && old != pin && type != nullptr)
        UpdateMediaType(pin == kYoqaPinPreview ? PINNAME_VIDEO_PREVIEW : PINNAME_VIDEO_CAPTURE, type);
    return S_OK;
}

// MF_MT_FRAME_SIZE packs the width in the upper 32 bits and the height in the lower:
// 0x00000500000002D0 is 1280 x 720. A type without the attribute keeps the earlier size.
void CAdvCIYoqa::RememberPreviewSize(IMFMediaType *type)
{
    UINT64 packed = 0;
    if (type != nullptr && SUCCEEDED(type->GetUINT64(MF_MT_FRAME_SIZE, &packed)))
    {
        m_previewWidth = static_cast<UINT32>(packed >> 32);
        m_previewHeight = static_cast<UINT32>(packed);
    }
}

// Compares the new format with the stored one and posts a context rebuild when something differs.
// The record type is taken whatever the working pin is; a preview type is taken only while the pin
// is preview or none, and otherwise just leaves its size behind for face scaling.
HRESULT CAdvCIYoqa::UpdateMediaType(REFGUID category, IMFMediaType *type)
{
    // A type that arrives while a suspend bit is set is dropped, although the call succeeds; it is
    // not applied when the bit clears.
    const UINT32 suspend = __atomic_load_n(&m_suspend, __ATOMIC_RELAXED);
    if (suspend != 0)
    {
        DmftTrace(DMFT_TRACE_INFO, "CAdvCIYoqa::UpdateMediaType: suspended (0x%x)", suspend);
        return S_OK;
    }
    const bool record = IsEqualGUID(category, PINNAME_VIDEO_CAPTURE);
    const bool preview = IsEqualGUID(category, PINNAME_VIDEO_PREVIEW);
    if (!record && !(preview && (m_workingPin == kYoqaPinPreview || m_workingPin == kYoqaPinNone)))
    {
        if (preview)
            RememberPreviewSize(type);
        return S_OK;
    }
    if (type == nullptr)
        return E_POINTER;

    // A type without a usable frame size makes no context: it counts as a change to no format, so the work item
    // gives up any old context and makes none.
    FaceFrameDescriptor frame = {};
    const HRESULT geometry = ReadFeatureFrameGeometry(type, &frame);
    if (FAILED(geometry))
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCIYoqa::UpdateMediaType: no usable frame size, no context");
    const UINT32 format = SUCCEEDED(geometry) ? frame.frameFormat : 0;
    HRESULT hr = S_OK;
    bool reset = false;
    {
        TimedGuard guard(m_contextLock);
        // Having a device or not decides the memory kind, so SetDeviceHandle alone can turn an
        // unchanged format into a change.
        const UINT32 memoryKind = m_device != nullptr ? kYoqaD3D11Memory : kYoqaSystemMemory;
        const bool changed = format != m_frameFormat || frame.width != m_width || frame.height != m_height ||
                             memoryKind != m_memoryKind || m_context == nullptr;
        if (changed)
        {
            // Zeroing the old size makes the comparison below store the new one even where only
            // the format or the memory kind changed.
            if (m_context != nullptr)
            {
                m_width = 0;
                m_height = 0;
                m_memoryKind = kYoqaSystemMemory;
            }
            // Only NV12 gets a context. The error goes to the caller, but the work item is still
            // posted so that it removes the old context.
            hr = format != kFeatureFrameNv12 ? E_INVALIDARG : S_OK;
            if (frame.width != m_width || frame.height != m_height)
            {
                // The width is rounded up to a multiple of 64: 1000 + 63 is 1063, which masks to
                // 1024, while 1920 stays 1920. The height is kept as it is.
                m_width = static_cast<UINT32>((static_cast<UINT64>(frame.width) + 63) & ~static_cast<UINT64>(63));
                m_height = frame.height;
            }
            m_memoryKind = memoryKind;
        }
        m_frameFormat = format;
        if (changed && m_functions.createContext != nullptr && m_functions.destroyContext != nullptr)
        {
            if (m_asyncResult != nullptr && m_queue != 0xFFFFFFFF)
            {
                // Posted with the context lock held: the work item cannot start its work before this returns.
                MFPutWorkItemEx(m_queue, m_asyncResult);
            }
            else
            {
                DmftTrace(DMFT_TRACE_ERROR, "CAdvCIYoqa::UpdateMediaType: no work queue for the context");
                hr = E_FAIL;
            }
        }
        else
            reset = true;
    }
    // Called after the guard is gone, because ResetFaceDetection can reach ResetFDController,
    // which takes m_contextLock itself.
    if (reset)
        ResetFaceDetection(0, 0);
    // Returned only after the rebuild was posted, and before the type is remembered, so a later
    // pin switch cannot fall back to an unusable type.
    if (FAILED(geometry))
        return geometry;
    if (record)
        m_lastRecordType = type;
    else
    {
        m_lastPreviewType = type;
        RememberPreviewSize(type);
    }
    return hr;
}

// Runs on the serial queue and replaces the context from the size and format UpdateMediaType
// stored. When several items were queued, each works from the latest stored values.
HRESULT CAdvCIYoqa::OnYoqaAsyncRunCb(IMFAsyncResult *result)
{
    TimedGuard context(m_contextLock);
    // A result from a queue that SetWorkQueue has since replaced is refused here.
    if (result == nullptr || result != m_asyncResult)
        return E_FAIL;
    // The face readers use m_context under this lock alone, so both locks are held while the
    // context is replaced. The order is the context lock first, then this one.
    TimedGuard faces(m_faceResultLock);
    // The old context goes before the memory test, so what it held can count as free. If a later
    // step fails, there is no context and ProcessFrame passes frames on unprocessed.
    if (m_context != nullptr && m_functions.destroyContext != nullptr)
        m_functions.destroyContext(m_context);
    m_context = nullptr;
    MEMORYSTATUSEX memory = {};
    memory.dwLength = sizeof(memory);
    // The shift by 20 turns bytes into MiB: 3221225472 bytes are 3072.
    if (!GlobalMemoryStatusEx(&memory) || (memory.ullAvailPhys >> 20) < kYoqaMinFreeMiB)
    {
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCIYoqa::OnYoqaAsyncRunCb: %llu MiB free, no context",
                  static_cast<unsigned long long>(memory.ullAvailPhys >> 20));
        return E_ABORT;
    }
    // Not an error here, since UpdateMediaType has already reported the format to its caller.
    if (m_frameFormat != kFeatureFrameNv12)
        return S_OK;
    // The device is read now and not when the item was posted, so the context fits the latest
    // SetDeviceHandle.
    m_context = m_functions.createContext != nullptr
                    ? m_functions.createContext(m_width, m_height, m_device,
                                                m_device != nullptr ? kYoqaD3D11Memory : kYoqaSystemMemory)
                    : nullptr;
    if (m_context == nullptr)
    {
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCIYoqa::OnYoqaAsyncRunCb: context of %u x %u not made", m_width, m_height);
        return E_POINTER;
    }
    InitStatus();
    return S_OK;
}

void CAdvCIYoqa::ReadPowerStatus()
{
    GetSystemPowerStatus(&m_powerStatus);
}

// Sends one strength to all four face effects: level 2 gives 40, and a level above 3 counts as 3.
// Level 0 sends nothing, so strengths set earlier stay in the library. The caller holds
// m_contextLock.
void CAdvCIYoqa::ApplyBeautifyStrength()
{
    const UINT32 strength = kBeautifyStrength[std::min<UINT32>(m_beautifyLevel, 3)];
    if (strength == 0)
        return;
    for (YoqaToggleFn call : {m_functions.setFbSkinSmooth, m_functions.setFbCirclesRemoval,
                              m_functions.setFbEyeBagsRemoval, m_functions.setFbEyeWrinklesRemoval})
        if (call != nullptr)
            call(m_context, strength);
}

// Replays the stored states into a context that was just made, with m_contextLock held by the
// caller. States at zero are not sent, so this relies on a new context starting with those
// features off.
void CAdvCIYoqa::InitStatus()
{
    const YoqaFunctions &f = m_functions;
    if (f.toggleBackgroundConcealment != nullptr && m_concealment != 0)
        f.toggleBackgroundConcealment(m_context, m_concealment);
    if (f.toggleBackgroundReplacement != nullptr && m_replacement != 0)
    {
        f.toggleBackgroundReplacement(m_context, m_replacement);
        if (f.setBackgroundUrl != nullptr)
            f.setBackgroundUrl(m_context, m_backgroundPath);
    }
    if (f.toggleFaceCentering != nullptr && m_framing != 0)
    {
        // The preset goes in before centering is switched on, in the same order as in
        // UpdateFaceCentering.
        if (f.setFcCropPreset != nullptr)
            f.setFcCropPreset(m_context, m_cropPreset);
        f.toggleFaceCentering(m_context, m_framing);
    }
    if (f.togglePrivacyMode != nullptr && m_privacy != 0)
        f.togglePrivacyMode(m_context, m_privacy);
    if (f.setVerbose != nullptr)
        f.setVerbose(m_context, m_verbosity);
    if (f.toggleEcc != nullptr && m_eyeContact != 0)
        f.toggleEcc(m_context, m_eyeContact);
    if (f.toggleFaceDetection != nullptr && m_faceDetection != 0)
        f.toggleFaceDetection(m_context, m_faceDetection);
    // Read here so that ProcessFrame has a status to compare with and toggles again only when the
    // line status differs.
    ReadPowerStatus();
    if (f.toggleRefinerynet != nullptr)
        f.toggleRefinerynet(m_context, m_powerStatus.ACLineStatus);
    if (m_beautify != 0)
    {
        if (f.toggleFaceBeautify != nullptr)
            f.toggleFaceBeautify(m_context, m_beautify);
        ApplyBeautifyStrength();
    }
}

// Returns 1 when the frame was meant for the library but passes unprocessed: lock busy, no
// context, missing entries or a library failure. Returns 0 when it was processed, and also when it
// was not due at all.
UINT32 CAdvCIYoqa::ProcessFrame(IMFSample *sample, UINT32 pin, const BYTE *vision)
{
    // Tested without the lock, so frames of the other pin or of a suspended session cost almost
    // nothing.
    if (__atomic_load_n(&m_suspend, __ATOMIC_RELAXED) != 0 || m_featureWord == 0 || pin != m_workingPin)
        return 0;
    const auto start = std::chrono::steady_clock::now();
    // A rebuild can hold this lock for long; after 2 ms the frame goes on unprocessed instead of
    // holding up the stream.
    const bool locked = m_contextLock.TryLockFor(kFrameLockMs);
    DmftTrace(
        DMFT_TRACE_VERBOSE, "CAdvCIYoqa::ProcessFrame: context lock %lld ms",
        static_cast<long long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count()));
    if (!locked)
        return 1;
    UINT32 passed = 1;
    // Keeps SetVisionStreamState from changing the state between the test below and the library
    // call. It is taken after the context lock and released before it.
    m_frameInputLock.Lock();
    if (m_functions.processFrame != nullptr && m_context != nullptr && m_functions.processFrameV2 != nullptr)
    {
        // The power status is read on frame 0, 150, 300 and so on, which is every five seconds at
        // 30 frames per second. Frames that find no context do not advance the counter.
        if (m_frameCounter == 0)
        {
            SYSTEM_POWER_STATUS status = {};
            GetSystemPowerStatus(&status);
            m_acStatusChanged = status.ACLineStatus != m_powerStatus.ACLineStatus ? 1 : 0;
            m_powerStatus = status;
            if (m_acStatusChanged != 0 && m_functions.toggleRefinerynet != nullptr)
                m_functions.toggleRefinerynet(m_context, status.ACLineStatus);
        }
        m_frameCounter = (m_frameCounter + 1) % kPowerPollFrames;
        // Cleared for each frame, so the pixel pointer of an earlier frame is not handed over
        // again.
        m_params.visionPixels = 0;
        if (vision != nullptr && m_visionStreamState == 0)
            m_params.visionPixels = reinterpret_cast<UINT64>(vision);
        const YoqaFrameParams parameters = m_params;
        // The same sample is input and output, so the result replaces the picture in place. This
        // call takes the address of m_context, unlike the others, and a negative result counts as
        // unprocessed.
        passed = m_functions.processFrameV2(&m_context, sample, sample, &parameters) < 0 ? 1 : 0;
    }
    m_frameInputLock.Unlock();
    m_contextLock.Unlock();
    return passed;
}

// The four low bits are separate reasons to suspend, and mask selects which of them value sets or
// clears. With value 1 and mask 3, bit 0 is set, bit 1 is cleared and bits 2 and 3 stay.
// Processing resumes only when no bit is left.
void CAdvCIYoqa::SetControlBits(UINT32 value, UINT32 mask)
{
    for (UINT32 bit = 0; bit < 4; ++bit)
    {
        const UINT32 flag = 1u << bit;
        if ((mask & flag) == 0)
            continue;
        // Each bit is changed atomically, so two callers working on different bits do not undo
        // each other's change.
        if ((value & flag) != 0)
            __atomic_or_fetch(&m_suspend, flag, __ATOMIC_RELAXED);
        else
            __atomic_and_fetch(&m_suspend, ~flag, __ATOMIC_RELAXED);
    }
}

// Any state other than 0 keeps the vision pixels from the library, starting with the next frame.
HRESULT CAdvCIYoqa::SetVisionStreamState(UINT32 state)
{
    TimedGuard guard(m_frameInputLock);
    m_visionStreamState = state;
    return S_OK;
}

HRESULT CAdvCIYoqa::SetVisionFrameSize(const UINT32 *width, UINT32 height)
{
    if (width == nullptr)
        return E_POINTER;
    // ProcessFrame copies m_params under this lock, so it does not see a new width with an old
    // height.
    TimedGuard guard(m_contextLock);
    m_params.visionWidth = *width;
    m_params.visionHeight = height;
    // The pitch equals the width, so rows must follow each other without padding, at one byte per
    // pixel.
    m_params.visionPitch = *width;
    m_params.word28 = 0;
    return S_OK;
}

// Stores the wish for face detection and passes it on if a context exists; otherwise InitStatus
// sends it with the next one. The lock must not be held by the caller, because the helpers called
// below take it.
HRESULT CAdvCIYoqa::ChangeFaceControl(const FaceDetectionControl *control)
{
    if (control == nullptr)
        return E_POINTER;
    const bool newFaceDetection = SettingOr(kSettingDisableNewFd, kDisableNewFdDefault) == 0;
    // The setting overrules everything, even the forced state. Otherwise the control must name
    // both a face count and flags: four faces with flags 0 leaves detection off unless it is
    // forced.
    const bool wanted =
        m_fdDisabled == 0 && ((control->maxFaces != 0 && control->flags != 0) || m_forcedFaceDetection != 0);
    if (wanted)
    {
        m_faceDetection = 1;
        m_params.maxFaces = control->maxFaces;
        // The feature bit follows only while the newer face detection is on; otherwise it stays as
        // LoadRegistryConfig left it.
        if (newFaceDetection)
            m_featureWord |= kYoqaFaceDetection;
    }
    else
    {
        m_faceDetection = 0;
        if (newFaceDetection)
            m_featureWord &= ~kYoqaFaceDetection;
    }
    if (m_context != nullptr)
        UpdateFaceDetection();
    // Also clears the video conference flag, so SetVideoConferenceUC must come after this call to
    // have effect.
    ResetFaceDetection(1, 0);
    return S_OK;
}

HRESULT CAdvCIYoqa::UpdateFaceDetection()
{
    TimedGuard guard(m_contextLock);
    if (m_functions.toggleFaceDetection != nullptr)
        m_functions.toggleFaceDetection(m_context, m_faceDetection);
    return S_OK;
}

HRESULT CAdvCIYoqa::ResetFDController()
{
    TimedGuard guard(m_contextLock);
    if (m_functions.fdResetController != nullptr)
        m_functions.fdResetController(m_context);
    return S_OK;
}

// Clears the raw results and sets the conference flag anew on each call, so useCase 0 ends a
// conference. With resetController set, the caller must not hold m_contextLock.
HRESULT CAdvCIYoqa::ResetFaceDetection(UINT32 resetController, UINT32 useCase)
{
    if (m_faceResults != nullptr)
        std::memset(m_faceResults, 0, sizeof(YoqaRawFaceRecord) * kYoqaMaxFaces);
    m_params.videoConference = useCase != 0 ? 1 : 0;
    if (m_context != nullptr && resetController != 0)
        ResetFDController();
    return S_OK;
}

// The flag travels in m_params with the following frames and lasts until ResetFaceDetection is
// called with use case 0, as UpdateMediaType does when it posts no rebuild for lack of a change.
HRESULT CAdvCIYoqa::SetVideoConferenceUC()
{
    return ResetFaceDetection(0, 1);
}

HRESULT CAdvCIYoqa::UpdateEyegazeCorrection(UINT32 on)
{
    TimedGuard guard(m_contextLock);
    // Only the lowest bit counts, so 2 means off.
    const UINT32 value = on & 1;
    if (m_eyeContact == value)
    {
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCIYoqa::UpdateEyegazeCorrection: already %u", value);
        return S_OK;
    }
    m_eyeContact = value;
    // The feature word must follow the state: ProcessFrame skips all frames while the word is 0.
    m_featureWord = value != 0 ? (m_featureWord | kYoqaEyeContact) : (m_featureWord & ~kYoqaEyeContact);
    if (m_functions.toggleEcc != nullptr)
        m_functions.toggleEcc(m_context, value);
    // The refinement network follows the power line status, which is read afresh because the
    // stored one can be many frames old.
    ReadPowerStatus();
    if (m_functions.toggleRefinerynet != nullptr)
        m_functions.toggleRefinerynet(m_context, m_powerStatus.ACLineStatus);
    return S_OK;
}

// Mode 0 switches both effects off, 1 conceals the background and 2 replaces it, which keeps
// concealment on as well. Another mode changes nothing and still returns S_OK.
HRESULT CAdvCIYoqa::UpdateBackgroundSegmentation(UINT32 mode)
{
    TimedGuard guard(m_contextLock);
    switch (mode)
    {
    case 0:
        if (m_concealment == 0 && m_replacement == 0)
        {
            DmftTrace(DMFT_TRACE_ERROR, "CAdvCIYoqa::UpdateBackgroundSegmentation: already off");
            return S_OK;
        }
        m_concealment = 0;
        m_replacement = 0;
        m_backgroundPath[0] = '\0';
        m_featureWord &= ~(kYoqaConcealment | kYoqaReplacement);
        break;
    case 1:
        if (m_concealment == 1 && m_replacement == 0)
        {
            DmftTrace(DMFT_TRACE_ERROR, "CAdvCIYoqa::UpdateBackgroundSegmentation: already concealing");
            return S_OK;
        }
        m_concealment = 1;
        m_replacement = 0;
        m_backgroundPath[0] = '\0';
        m_featureWord |= kYoqaConcealment;
        break;
    case 2: {
        // Unlike the other modes, this one has no early return, so asking again builds and sends
        // the path again.
        m_concealment = 1;
        m_replacement = 1;
        m_featureWord |= kYoqaConcealment | kYoqaReplacement;
        const int written = std::snprintf(m_backgroundPath, kBackgroundPathMax + 1, kBackgroundFolder, kBackgroundFile);
        // snprintf returns the length without the terminator, so 258 still fits. A cut-off path is
        // emptied and not sent; the path built from the two constants has 31 characters.
        if (written < 0 || static_cast<size_t>(written) > kBackgroundPathMax)
        {
            m_backgroundPath[0] = '\0';
            DmftTrace(DMFT_TRACE_ERROR, "CAdvCIYoqa::UpdateBackgroundSegmentation: no background path");
        }
        else if (m_functions.setBackgroundUrl != nullptr)
            m_functions.setBackgroundUrl(m_context, m_backgroundPath);
        break;
    }
    default:
        return S_OK;
    }
    // Both states are sent whichever mode was chosen, so a change from replacing to concealing
    // also switches the replacement off.
    if (m_functions.toggleBackgroundConcealment != nullptr)
        m_functions.toggleBackgroundConcealment(m_context, m_concealment);
    if (m_functions.toggleBackgroundReplacement != nullptr)
        m_functions.toggleBackgroundReplacement(m_context, m_replacement);
    return S_OK;
}

// Returns early only when state and preset both match. Switching off ignores the preset passed in
// and keeps the stored one.
HRESULT CAdvCIYoqa::UpdateFaceCentering(UINT32 on, UINT32 preset)
{
    TimedGuard guard(m_contextLock);
    const UINT32 value = on & 1;
    if (m_framing == value && m_cropPreset == preset)
    {
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCIYoqa::UpdateFaceCentering: unchanged");
        return S_OK;
    }
    m_framing = value;
    if (value != 0)
    {
        m_cropPreset = preset;
        m_featureWord |= kYoqaFraming;
    }
    else
        m_featureWord &= ~kYoqaFraming;
    if (m_functions.setFcCropPreset != nullptr)
        m_functions.setFcCropPreset(m_context, m_cropPreset);
    if (m_functions.toggleFaceCentering != nullptr)
        m_functions.toggleFaceCentering(m_context, m_framing);
    return S_OK;
}

// Switching off keeps the stored level. A call counts as unchanged only when both the state and
// the level match.
HRESULT CAdvCIYoqa::UpdateFaceBeautify(UINT32 on, UINT32 level)
{
    // The level indexes the strength table.
    if (level > 3)
        return E_INVALIDARG;
    TimedGuard guard(m_contextLock);
    const UINT32 value = on & 1;
    if (m_beautify == value && m_beautifyLevel == level)
    {
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCIYoqa::UpdateFaceBeautify: unchanged");
        return S_OK;
    }
    m_beautify = value;
    if (value != 0)
    {
        m_beautifyLevel = level;
        m_featureWord |= kYoqaBeautify;
    }
    else
        m_featureWord &= ~kYoqaBeautify;
    if (m_functions.toggleFaceBeautify != nullptr)
        m_functions.toggleFaceBeautify(m_context, m_beautify);
    // Runs after the toggle and also when switching off, so the library then holds the strength of
    // the kept level.
    ApplyBeautifyStrength();
    return S_OK;
}

// Changes only the stored state and the feature word. Setting the bit is enough to make
// ProcessFrame run even with no other feature on.
HRESULT CAdvCIYoqa::SetFeatureBit3(UINT32 value)
{
    TimedGuard guard(m_contextLock);
    m_bit3 = value & 1;
    m_featureWord = m_bit3 != 0 ? (m_featureWord | kYoqaBit3) : (m_featureWord & ~kYoqaBit3);
    return S_OK;
}

// No library call is made here; the privacy state reaches the library when InitStatus sets up the
// next context.
HRESULT CAdvCIYoqa::SetFeatureBit6(UINT32 value)
{
    TimedGuard guard(m_contextLock);
    m_privacy = value & 1;
    m_featureWord = m_privacy != 0 ? (m_featureWord | kYoqaPrivacy) : (m_featureWord & ~kYoqaPrivacy);
    return S_OK;
}

// Returns the number of faces, where 0 means none were found. -1 means no answer: the lock was
// busy, the entry, context or buffer is missing, the library failed, or the conversion failed.
INT32 CAdvCIYoqa::GetYoqaFDResult(RvkFaceEntry *faces, RvkEyeEntry *eyes, UINT32 *fresh)
{
    if (!m_faceResultLock.TryLockFor(kFrameLockMs))
        return -1;
    INT32 count = -1;
    if (m_functions.getRawFaceResults != nullptr && m_context != nullptr && m_faceResults != nullptr)
    {
        // The library gets a place for its flag even when the caller passes null for it.
        UINT32 freshWord = 0;
        count = m_functions.getRawFaceResults(m_context, m_faceResults, fresh != nullptr ? fresh : &freshWord);
        if (count >= 0)
        {
            // The buffer and the arrays hold ten faces, whatever the library says it wrote.
            count = std::min<INT32>(count, static_cast<INT32>(kYoqaMaxFaces));
            if (FAILED(YoqaFDResult2Driver(count, faces, eyes)))
                count = -1;
        }
    }
    m_faceResultLock.Unlock();
    return count;
}

// Copies the raw records into the two driver arrays, which need room for count entries each. The
// words go over unchanged; only coordinates are scaled.
HRESULT CAdvCIYoqa::YoqaFDResult2Driver(INT32 count, RvkFaceEntry *faces, RvkEyeEntry *eyes)
{
    if (faces == nullptr || eyes == nullptr || m_faceResults == nullptr)
        return E_POINTER;
    double sx = 1.0, sy = 1.0;
    // For this kind the faces are found on the record frames but reported in preview pixels. With
    // a preview of 960 x 540 and a context of 1920 x 1080 both factors are 0.5, so a left edge at
    // 301 becomes 150.
    if (m_streamKind == 5)
    {
        if (m_previewWidth == 0 || m_width == 0 || m_height == 0)
            return E_FAIL;
        sx = static_cast<double>(m_previewWidth) / m_width;
        sy = static_cast<double>(m_previewHeight) / m_height;
    }
    // Comes after the size test, so with kind 5 and no known sizes even a count of 0 fails.
    if (count < 1)
        return S_OK;
    count = std::min<INT32>(count, static_cast<INT32>(kYoqaMaxFaces));
    for (INT32 i = 0; i < count; ++i)
    {
        const YoqaRawFaceRecord &record = m_faceResults[i];
        RvkFaceEntry &face = faces[i];
        face.left = Scaled(record.left, sx);
        face.top = Scaled(record.top, sy);
        face.right = Scaled(record.right, sx);
        face.bottom = Scaled(record.bottom, sy);
        face.word16 = static_cast<INT32>(record.faceWords[0]);
        face.eyeWord = static_cast<INT32>(record.faceWords[1]);
        face.word24 = static_cast<INT32>(record.faceWords[2]);
        face.smileWord = static_cast<INT32>(record.faceWords[3]);
        RvkEyeEntry &eye = eyes[i];
        eye.left.x = Scaled(record.leftEyeX, sx);
        eye.left.y = Scaled(record.leftEyeY, sy);
        eye.right.x = Scaled(record.rightEyeX, sx);
        eye.right.y = Scaled(record.rightEyeY, sy);
        eye.word16 = record.eyeWord;
    }
    return S_OK;
}

INT32 CAdvCIYoqa::GetFdImplType()
{
    if (m_functions.getParameter == nullptr)
        return kDefaultFdImplType;
    // Set beforehand, so the default is returned when the library writes nothing.
    INT32 value = kDefaultFdImplType;
    m_functions.getParameter(m_context, "FdImplType", &value);
    return value;
}

// Reads faces through the library's count and list entries instead of the raw records. Failures
// and a busy lock give 0, which the caller cannot tell from no faces. The edges stay in the
// context's own pixels, without the scaling of YoqaFDResult2Driver.
INT32 CAdvCIYoqa::RefreshFaceRects(RvkFaceEntry *faces, UINT32 capacity)
{
    if (faces == nullptr || !IsFaceDetectionRunning() || m_functions.getFaceNumber == nullptr ||
        m_functions.getFaceResult == nullptr)
        return 0;
    if (!m_faceResultLock.TryLockFor(kFrameLockMs))
        return 0;
    INT32 count = 0;
    if (m_context != nullptr)
    {
        // The library's count sizes the list: never more than the face arrays hold.
        count = std::clamp<INT32>(m_functions.getFaceNumber(m_context), 0,
                                  static_cast<INT32>(std::min<UINT32>(capacity, kYoqaMaxFaces)));
        // The records are zeroed for each call, so nothing from the previous list remains in
        // fields the library does not write.
        m_faceList.assign(static_cast<size_t>(count), YoqaFaceRecord{});
        if (count > 0 && m_functions.getFaceResult(m_context, m_faceList.data(), count) < 0)
            count = 0;
        for (INT32 i = 0; i < count; ++i)
        {
            const YoqaFaceRecord &record = m_faceList[static_cast<size_t>(i)];
            // Adds in 64 bits and limits the result, so 2147483600 + 100 gives 2147483647 instead
            // of overflowing. A face at x 100 with width 50 gets its right edge at 150.
            const auto sum = [](INT32 a, INT32 b) {
                return static_cast<INT32>(std::clamp<INT64>(static_cast<INT64>(a) + b, INT32_MIN, INT32_MAX));
            };
            faces[i].left = record.x;
            faces[i].top = record.y;
            faces[i].right = sum(record.x, record.width);
            faces[i].bottom = sum(record.y, record.height);
            // kYoqaFaceScoreAt counts from the start of the record, so the array's own offset is
            // taken off to get the index.
            faces[i].word16 = record.libraryOwned[kYoqaFaceScoreAt - offsetof(YoqaFaceRecord, libraryOwned)];
        }
    }
    m_faceResultLock.Unlock();
    return count;
}

// The mount byte is read as signed, so 0xFF reaches the calculation as -1 and not as 255.
UINT32 CAdvCIYoqa::CalcRotationDegree()
{
    // Byte 161 of the camera information is the panel's turn (4: counterclockwise), byte 162 the sensor's mount.
    return DisplayRotationDegrees(m_displaySettingsAvailable != 0, m_cameraInfo[161] == 4,
                                  static_cast<INT8>(m_cameraInfo[162]));
}
