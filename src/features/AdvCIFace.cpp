#include "features/AdvCIFace.h"

#include "common/RegistrySettings.h"
#include "common/Tracing.h"
#include "common/mfhelpers.h"
#include "ctrl3a/AdvCI3A.h"
#include "features/AdvCI3AIR.h"
#include "features/AdvCIYoqa.h"
#include "features/DisplayRotation.h"
#include "features/FaceOverlay.h"
#include "features/FeatureFrameLock.h"
#include "features/SensorOrientationService.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>

namespace
{
constexpr DWORD kSettingEnableSyncProcessing = 39;
constexpr DWORD kSettingFdDisabled = 68;
constexpr DWORD kSettingFdDropFramesNoFace = 69;
constexpr DWORD kSettingFdFaceLostLatency = 70;
constexpr DWORD kSettingFdDropFramesDef = 76;
constexpr DWORD kSettingFdMinRatio = 77;
constexpr DWORD kSettingFdMaxFaceDef = 78;
constexpr DWORD kSettingFullFdDropRate = 79;
constexpr DWORD kSettingDisableNewFd = 96;
constexpr DWORD kSettingDisableStc = 138;
constexpr DWORD kSettingEnableSensorOrient = 98;
// Without the setting, the newer cadence stays off.
constexpr DWORD kDisableNewFdDefault = 1;

bool ReadSetting(DWORD id, DWORD *value)
{
    RegistrySettings *settings = RegistrySettings::Instance();
    return settings != nullptr && settings->GetValue(id, value) != 0;
}

DWORD SettingOr(DWORD id, DWORD fallback)
{
    DWORD value = 0;
    return ReadSetting(id, &value) ? value : fallback;
}

constexpr size_t kPlatformIntervalWordOffset = 8;
std::atomic<const BYTE *> g_platformRecord{nullptr};

// The driver's platform word of the face cadence: 1 examines every frame while faces are present.
bool PlatformExaminesEveryFrame()
{
    const BYTE *record = g_platformRecord.load();
    UINT32 word = 0;
    if (record != nullptr)
        std::memcpy(&word, record + kPlatformIntervalWordOffset, sizeof(word));
    return word == 1;
}
} // namespace

void CAdvCIFace::BindPlatformRecord(const BYTE *record)
{
    g_platformRecord = record;
}

CAdvCIFace::CAdvCIFace(HRESULT *result, IKsControl *control, CAdvCI3A *controller, CAdvCIYoqa *effects)
    : m_controller(controller), m_effects(effects), m_control(control)
{
    InitializeCriticalSection(&m_lock);
    DWORD value = 0;
    if (ReadSetting(kSettingDisableStc, &value))
        m_disableStc = value != 0 ? 1 : 0;
    if (ReadSetting(kSettingFdDisabled, &value))
        m_fdDisabled = value;
    m_results.faces = new (std::nothrow) RvkFaceEntry[kRvkMaxResults]();
    m_results.eyes = new (std::nothrow) RvkEyeEntry[kRvkMaxResults]();
    m_results.smiles = new (std::nothrow) RvkSmileEntry[kRvkMaxResults]();
    m_results.blinks = new (std::nothrow) RvkBlinkEntry[kRvkMaxResults]();
    m_results.skinTones = new (std::nothrow) RvkSkinToneEntry[kRvkMaxResults]();
    m_report.id = kFaceDetectionControlSet;
    m_report.version = 2;
    m_report.word40 = 31;
    if (PlatformExaminesEveryFrame())
        m_currentInterval = 1;
    HRESULT hr = S_OK;
    if (m_results.faces == nullptr || m_results.eyes == nullptr || m_results.smiles == nullptr ||
        m_results.blinks == nullptr || m_results.skinTones == nullptr)
        hr = E_FAIL;
    if (SUCCEEDED(hr) && SettingOr(kSettingEnableSensorOrient, 0) != 0)
    {
        m_orientation = new (std::nothrow) CSensorOrientationService();
        if (m_orientation == nullptr)
            hr = E_OUTOFMEMORY;
    }
    if (result != nullptr)
        *result = hr;
}

CAdvCIFace::~CAdvCIFace()
{
    // The sensor's events stop before the detector that reads its rotation goes.
    if (m_orientation != nullptr)
    {
        m_orientation->Stop();
        delete m_orientation;
        m_orientation = nullptr;
    }
    EnterCriticalSection(&m_lock);
    if (m_module != nullptr)
    {
        DestroyDetectors();
        m_module = nullptr;
    }
    delete[] m_results.faces;
    delete[] m_results.eyes;
    delete[] m_results.smiles;
    delete[] m_results.blinks;
    delete[] m_results.skinTones;
    m_results = {};
    m_control = nullptr;
    if (m_functions.skinDestroy != nullptr && m_skin != nullptr)
        m_functions.skinDestroy(m_skin);
    m_skin = nullptr;
    LeaveCriticalSection(&m_lock);
    DeleteCriticalSection(&m_lock);
}

void CAdvCIFace::DestroyDetectors()
{
    const std::pair<RvkHandleFn, RvkHandle *> detectors[] = {{m_functions.faceDestroy, &m_face},
                                                             {m_functions.eyeDestroy, &m_eye},
                                                             {m_functions.smileDestroy, &m_smile},
                                                             {m_functions.blinkDestroy, &m_blink}};
    for (const auto &detector : detectors)
    {
        if (detector.first != nullptr && *detector.second != nullptr)
            detector.first(*detector.second);
        *detector.second = nullptr;
    }
}

HRESULT CAdvCIFace::LoadRvkLibrary(HMODULE module)
{
    if (module == nullptr)
        return E_FAIL;
    LibraryBindingRow rows[kRvkFaceFunctionCount];
    RvkFaceRows(&m_functions, rows);
    if (FAILED(BindModuleRows(module, rows, kRvkFaceFunctionCount)))
    {
        DmftTrace(DMFT_TRACE_ERROR, "face detection: the vision library lacks a required function");
        return E_FAIL;
    }
    m_module = module;
    if (m_functions.logDisable != nullptr)
        m_functions.logDisable();
    // A predictor that cannot be created leaves only the prediction entry forgotten; its run entry stays and is
    // still tried per face.
    if (m_functions.skinCreate != nullptr && m_functions.skinCreate(nullptr, &m_skin) != 0)
        m_functions.skinPredict = nullptr;
    RvkConfig config = {};
    m_functions.getDefaultConfig(&config);
    std::memset(config.bytes + kRvkConfigClearedOffset, 0, 8);
    // A detector whose create fails keeps a null handle and is skipped by every later call.
    m_functions.faceCreate(&config, &m_face);
    m_functions.eyeCreate(&config, &m_eye);
    m_functions.smileCreate(&config, &m_smile);
    m_functions.blinkCreate(&config, &m_blink);
    return S_OK;
}

HRESULT CAdvCIFace::ResetDetectors()
{
    const std::pair<RvkHandleFn, RvkHandle> detectors[] = {{m_functions.faceReset, m_face},
                                                           {m_functions.eyeReset, m_eye},
                                                           {m_functions.smileReset, m_smile},
                                                           {m_functions.blinkReset, m_blink}};
    for (const auto &detector : detectors)
    {
        if (detector.first == nullptr || detector.second == nullptr)
            continue;
        const RvkStatus status = detector.first(detector.second);
        if (status != 0)
            return ConvertRvkError(status);
    }
    return S_OK;
}

HRESULT CAdvCIFace::ConfigureFaceDetection(UINT32 maxFaces, UINT32 resetDetectors, UINT32 videoConference,
                                           UINT32 tell3A)
{
    EnterCriticalSection(&m_lock);
    HRESULT hr = S_OK;
    if (resetDetectors != 0)
    {
        hr = ResetDetectors();
        if (FAILED(hr))
        {
            LeaveCriticalSection(&m_lock);
            return hr;
        }
    }
    m_syncProcessing = SettingOr(kSettingEnableSyncProcessing, 0) != 0 ? 1 : 0;
    m_noFaceMode = 0;
    m_framesWithFaces = 0;
    m_framesWithoutFaces = 0;
    m_currentInterval = 2;
    m_dropRate = 1;
    m_savedDropRate = 0;
    m_videoConference = videoConference;
    if (videoConference != 0)
    {
        m_noFaceInterval = 10;
        m_faceLostLatency = 15;
        m_defaultInterval = 2;
        m_minFaceRatio = 10;
        m_dropRate = 5;
        maxFaces = 2;
    }
    if (SettingOr(kSettingDisableNewFd, kDisableNewFdDefault) == 0)
    {
        m_currentInterval = 1;
        m_defaultInterval = 1;
    }
    if (tell3A != 0 && m_controller != nullptr)
    {
        m_controller->SetVideoConferenceFaceMode(static_cast<INT32>(videoConference));
        if (CAdvCI3AIR *companion = m_controller->GetIrCompanion())
            companion->SetVideoConferenceFaceMode(static_cast<INT32>(videoConference));
    }
    DWORD value = 0;
    if (ReadSetting(kSettingFdDropFramesNoFace, &value))
        m_noFaceInterval = value == 0 ? 30 : value;
    if (ReadSetting(kSettingFdFaceLostLatency, &value))
        m_faceLostLatency = value;
    if (ReadSetting(kSettingFdDropFramesDef, &value))
    {
        m_defaultInterval = value == 0 ? 2 : value;
        m_currentInterval = m_defaultInterval;
    }
    if (ReadSetting(kSettingFullFdDropRate, &value))
        m_dropRate = value == 0 ? 1 : value;
    if (ReadSetting(kSettingFdMinRatio, &value))
        m_minFaceRatio = std::clamp<DWORD>(value, 1, 99);
    if (ReadSetting(kSettingFdMaxFaceDef, &value))
    {
        m_configuredMaxFaces = std::clamp<DWORD>(value, 1, kRvkMaxResults);
        maxFaces = m_configuredMaxFaces;
        m_featureFlags = kFaceFlag3A | kFaceFlagReport;
    }
    if (m_functions.getParameters != nullptr && m_functions.defaultParameters != nullptr && m_face != nullptr)
    {
        RvkFaceParameters parameters = {};
        hr = ConvertRvkError(m_functions.getParameters(m_face, &parameters));
        if (SUCCEEDED(hr))
            hr = ConvertRvkError(m_functions.defaultParameters(m_syncProcessing != 0 ? 1 : 0, &parameters));
        if (SUCCEEDED(hr))
        {
            if (m_syncProcessing != 0)
                parameters.maxFaces = kRvkMaxResults;
            else
                parameters.minFaceRatio = static_cast<float>(m_minFaceRatio) / 100.0f;
            parameters.trackBetweenDetections = m_dropRate > 1 ? 1 : 0;
            m_maxFaces = std::min({parameters.maxFaces, maxFaces, kRvkMaxResults});
            parameters.maxFaces = m_maxFaces;
            if (videoConference != 0)
                parameters.profileWord = 5;
            const RvkStatus status = m_functions.setParameters(m_face, &parameters);
            if (status != 0)
            {
                LeaveCriticalSection(&m_lock);
                return ConvertRvkError(status);
            }
        }
    }
    m_frameCounter = 0;
    m_results.count = 0;
    if (m_results.faces != nullptr)
    {
        std::memset(m_results.faces, 0, sizeof(RvkFaceEntry) * kRvkMaxResults);
        std::memset(m_results.eyes, 0, sizeof(RvkEyeEntry) * kRvkMaxResults);
        std::memset(m_results.smiles, 0, sizeof(RvkSmileEntry) * kRvkMaxResults);
        std::memset(m_results.blinks, 0, sizeof(RvkBlinkEntry) * kRvkMaxResults);
        std::memset(m_results.skinTones, 0, sizeof(RvkSkinToneEntry) * kRvkMaxResults);
    }
    LeaveCriticalSection(&m_lock);
    return hr;
}

void CAdvCIFace::SetFaceFlags(const FaceDetectionControl &control, UINT32 mode)
{
    if (mode != 0)
    {
        m_pinFlags = control.flags;
        m_featureFlags = control.flags != 0 ? (kFaceFlag3A | kFaceFlagReport) : 0;
    }
    else
    {
        m_featureFlags = control.flags;
        m_pinFlags = 0;
    }
    m_report.flags = m_featureFlags;
}

HRESULT CAdvCIFace::ChangeFaceControl(const FaceDetectionControl *control, UINT32 mode)
{
    if (control == nullptr)
        return E_POINTER;
    EnterCriticalSection(&m_lock);
    m_enabled = (control->maxFaces != 0 && control->flags != 0) ? 1 : 0;
    if (control->maxFaces == 0)
    {
        m_featureFlags = 0;
        m_pinFlags = 0;
        LeaveCriticalSection(&m_lock);
        return S_OK;
    }
    if (m_results.faces == nullptr && control->flags == 0)
    {
        LeaveCriticalSection(&m_lock);
        return S_OK;
    }
    SetFaceFlags(*control, mode);
    // The lock is re-entered by the configuration.
    const HRESULT hr = ConfigureFaceDetection(control->maxFaces, 1, 0, 0);
    if (SUCCEEDED(hr) && m_controller != nullptr)
    {
        // The sensor's mount, as the controller's camera information holds it (read under its main lock).
        ScopedCriticalSection controllerLock(m_controller->GetMainLock());
        m_sensorMount = static_cast<INT8>(m_controller->GetSensorInfo().orientationVariant);
    }
    LeaveCriticalSection(&m_lock);
    return hr;
}

UINT32 CAdvCIFace::GetDisplayRotation(UINT32 flag) const
{
    return DisplayRotationDegrees(DisplaySettingsPresent(), flag != 0, static_cast<INT8>(m_sensorMount));
}

HRESULT CAdvCIFace::ChangeFaceControlValue(UINT32 value)
{
    EnterCriticalSection(&m_lock);
    m_controlValue = value;
    LeaveCriticalSection(&m_lock);
    return S_OK;
}

HRESULT CAdvCIFace::Synchronize()
{
    EnterCriticalSection(&m_lock);
    LeaveCriticalSection(&m_lock);
    return S_OK;
}

void CAdvCIFace::SetExternalFaceDetector(UINT32 enable, ExternalFaceDetector callback)
{
    m_externalEnable = enable;
    // Disabling keeps the registered callback for the next enable.
    if (enable != 0)
        m_externalCallback = callback;
}

HRESULT CAdvCIFace::SetVisionStreamState(UINT32 state)
{
    EnterCriticalSection(&m_lock);
    m_visionStreamState = state;
    LeaveCriticalSection(&m_lock);
    return S_OK;
}

HRESULT CAdvCIFace::SetWorkQueue(DWORD queue)
{
    if (m_orientation == nullptr)
        return S_OK;
    const HRESULT hr = m_orientation->SetWorkQueue(queue);
    if (SUCCEEDED(hr))
        m_orientation->CreateOrientationSensor();
    return hr;
}

HRESULT CAdvCIFace::SetVideoConferenceUC()
{
    EnterCriticalSection(&m_lock);
    const HRESULT hr = ConfigureFaceDetection(m_maxFaces, 0, 1, 1);
    LeaveCriticalSection(&m_lock);
    return hr;
}

INT32 CAdvCIFace::CopyFaces(RvkFaceEntry *faces, INT32 max)
{
    if (faces == nullptr || max <= 0)
        return 0;
    EnterCriticalSection(&m_lock);
    const INT32 count =
        m_results.faces != nullptr ? std::clamp<INT32>(m_results.count, 0, std::min<INT32>(max, kRvkMaxResults)) : 0;
    std::copy_n(m_results.faces, count, faces);
    LeaveCriticalSection(&m_lock);
    return count;
}

void CAdvCIFace::SetBufferCache(const FeatureBufferCache &cache)
{
    EnterCriticalSection(&m_lock);
    m_bufferCache = cache;
    LeaveCriticalSection(&m_lock);
}

void CAdvCIFace::SetVisionFrameSize(UINT32 width, UINT32 height)
{
    m_vision.width = width;
    m_vision.height = height;
    m_vision.frameFormat = 4;
    m_vision.libraryFormat = kRvkFormatNv12;
    m_vision.pitch = width;
    m_vision.defaultStride = width;
    m_vision.size = static_cast<UINT32>((static_cast<UINT64>(width) * height * 12) / 8);
}

void CAdvCIFace::SortFacesByArea()
{
    if (m_results.faces == nullptr)
        return;
    const INT32 count = std::clamp<INT32>(m_results.count, 0, static_cast<INT32>(kRvkMaxResults));
    const auto area = [](const RvkFaceEntry &face) {
        // Wrapping as the signed 32-bit product the detector has always used; the sides are taken modulo 2^32 too,
        // so that boxes from outside with far edges cannot overflow.
        const UINT32 width = static_cast<UINT32>(face.right) - static_cast<UINT32>(face.left);
        const UINT32 height = static_cast<UINT32>(face.bottom) - static_cast<UINT32>(face.top);
        return static_cast<INT32>(width * height);
    };
    for (INT32 pass = 0; pass + 1 < count; ++pass)
        for (INT32 i = 0; i + 1 < count - pass; ++i)
            if (area(m_results.faces[i]) < area(m_results.faces[i + 1]))
            {
                std::swap(m_results.faces[i], m_results.faces[i + 1]);
                std::swap(m_results.eyes[i], m_results.eyes[i + 1]);
                std::swap(m_results.smiles[i], m_results.smiles[i + 1]);
                std::swap(m_results.blinks[i], m_results.blinks[i + 1]);
                std::swap(m_results.skinTones[i], m_results.skinTones[i + 1]);
            }
}

void CAdvCIFace::ScaleFaceResults(double factor)
{
    if (m_results.faces == nullptr)
        return;
    const INT32 count = std::clamp<INT32>(m_results.count, 0, static_cast<INT32>(kRvkMaxResults));
    const auto scale = [factor](INT32 &value) {
        const double scaled = std::trunc(static_cast<double>(value) * factor);
        value = static_cast<INT32>(std::clamp(scaled, -2147483648.0, 2147483647.0));
    };
    for (INT32 i = 0; i < count; ++i)
    {
        RvkFaceEntry &face = m_results.faces[i];
        scale(face.left);
        scale(face.top);
        scale(face.right);
        scale(face.bottom);
        RvkEyeEntry &eye = m_results.eyes[i];
        scale(eye.left.x);
        scale(eye.left.y);
        scale(eye.right.x);
        scale(eye.right.y);
    }
}

HRESULT CAdvCIFace::UpdateMediaType(REFGUID category, IMFMediaType *type, UINT32 secondPreview)
{
    if (type == nullptr)
        return E_POINTER;
    EnterCriticalSection(&m_lock);
    FaceFrameDescriptor *frame = nullptr;
    if (IsEqualGUID(category, PINNAME_VIDEO_PREVIEW))
        frame = secondPreview != 0 ? &m_preview2 : &m_preview;
    else if (IsEqualGUID(category, PINNAME_VIDEO_CAPTURE))
        frame = &m_record;
    else if (IsEqualGUID(category, PINNAME_IMAGE))
        frame = &m_image;
    HRESULT hr = S_OK;
    if (frame != nullptr)
        hr = ReadFeatureFrameGeometry(type, frame);
    if (frame == &m_image)
    {
        LeaveCriticalSection(&m_lock);
        return hr;
    }
    const HRESULT configured = ConfigureFaceDetection(m_maxFaces, frame == nullptr ? 1 : 0, 0, 1);
    LeaveCriticalSection(&m_lock);
    return FAILED(hr) ? hr : configured;
}

void CAdvCIFace::ScaleResultsToFrame(const FaceFrameDescriptor &frame)
{
    if (m_vision.width != 0)
        ScaleFaceResults(static_cast<double>(frame.width) / m_vision.width);
}

void CAdvCIFace::ScaleResultsToVisionFrame(const FaceFrameDescriptor &frame)
{
    if (frame.width != 0)
        ScaleFaceResults(static_cast<double>(m_vision.width) / frame.width);
}

HRESULT CAdvCIFace::SendFaceResults()
{
    const UINT32 count =
        m_results.faces != nullptr ? static_cast<UINT32>(std::clamp<INT32>(m_results.count, 0, kRvkMaxResults)) : 0;
    m_report.maxFaces = m_maxFaces;
    m_report.count = count;
    std::memset(m_report.faces, 0, sizeof(m_report.faces));
    for (UINT32 i = 0; i < count; ++i)
    {
        const RvkFaceEntry &face = m_results.faces[i];
        const RvkEyeEntry &eye = m_results.eyes[i];
        FaceReportEntry &entry = m_report.faces[i];
        entry.left = face.left;
        entry.top = face.top;
        entry.right = face.right;
        entry.bottom = face.bottom;
        entry.smile = m_results.smiles[i].score;
        entry.leftEyeX = eye.left.x;
        entry.leftEyeY = eye.left.y;
        entry.blinkLeft = m_results.blinks[i].left;
        entry.rightEyeX = eye.right.x;
        entry.rightEyeY = eye.right.y;
        entry.blinkRight = m_results.blinks[i].right;
    }
    if (m_control == nullptr)
        return S_OK;
    KSMETHOD method = {};
    method.Set = kFaceReportMethodSet;
    method.Id = kFaceReportMethodId;
    method.Flags = KSMETHOD_TYPE_SEND;
    ULONG returned = 0;
    m_control->KsMethod(&method, sizeof(method), &m_report, sizeof(m_report), &returned);
    return S_OK;
}

namespace
{
// A face seen this long ago (100-ns units) makes a frame the interval skips worth examining.
constexpr UINT64 kReexamineAfter = 600000;

// Bytes a frame of the descriptor's geometry occupies at the given pitch.
UINT64 FrameBytes(const FaceFrameDescriptor &frame, UINT64 pitch)
{
    return frame.libraryFormat == kRvkFormatYuy2 ? pitch * frame.height : (pitch * frame.height * 12) / 8;
}

} // namespace

void CAdvCIFace::UpdatePresence(INT32 count, UINT64 sampleTime)
{
    if (count > 0)
    {
        ++m_framesWithFaces;
        m_framesWithoutFaces = 0;
        m_lastFaceTime = sampleTime;
        if (m_videoConference != 0 && m_savedDropRate != 0)
        {
            m_dropRate = m_savedDropRate;
            m_savedDropRate = 0;
        }
        if (m_noFaceMode != 0)
        {
            m_currentInterval = PlatformExaminesEveryFrame() ? 1 : m_defaultInterval;
            m_noFaceMode = 0;
        }
        return;
    }
    ++m_framesWithoutFaces;
    m_framesWithFaces = 0;
    m_lastFaceTime = 0;
    const UINT32 latency = m_faceLostLatency;
    if (m_framesWithoutFaces >= latency / 3 && m_framesWithoutFaces < latency && m_videoConference != 0 &&
        m_savedDropRate == 0)
    {
        m_savedDropRate = m_dropRate;
        m_dropRate = 1;
    }
    if (m_noFaceMode == 0 && m_framesWithoutFaces >= latency)
    {
        if (m_videoConference == 0)
            m_currentInterval = m_noFaceInterval;
        else if (m_savedDropRate != 0)
        {
            m_dropRate = m_savedDropRate;
            m_savedDropRate = 0;
        }
        m_noFaceMode = 1;
    }
}

void CAdvCIFace::RunPerFaceDetectors(const FaceFrameDescriptor &image, bool secondary, bool visionLibrary, bool fresh)
{
    const INT32 count = std::clamp<INT32>(m_results.count, 0, static_cast<INT32>(kRvkMaxResults));
    for (INT32 i = 0; i < count; ++i)
    {
        RvkFaceEntry &face = m_results.faces[i];
        RvkEyeEntry &eyes = m_results.eyes[i];
        if (visionLibrary)
        {
            if (m_functions.eyeRun == nullptr || m_eye == nullptr ||
                m_functions.eyeRun(m_eye, &image, &face, face.eyeWord, &eyes) != 0)
                continue;
        }
        if (m_functions.skinRun != nullptr && (m_featureFlags & kFaceFlag3A) != 0 && fresh &&
            m_functions.skinRun(m_skin, &image, eyes.left, eyes.right, &face.smileWord, &m_results.skinTones[i]) == 0 &&
            m_disableStc == 0)
            m_results.skinToneValid = 1;
        if (!secondary)
            continue;
        if ((m_featureFlags & kFaceFlagSmile) != 0 && m_functions.smileRun != nullptr && m_smile != nullptr)
            m_functions.smileRun(m_smile, &image, eyes.left, eyes.right, face.smileWord, &m_results.smiles[i]);
        if ((m_featureFlags & kFaceFlagBlink) != 0 && m_functions.blinkRun != nullptr && m_blink != nullptr)
            m_functions.blinkRun(m_blink, &image, eyes.left, eyes.right, &m_results.blinks[i]);
    }
}

HRESULT CAdvCIFace::RunFaceDetection(IMFSample *sample, const FaceFrameInfo &info, const BYTE *vision)
{
    EnterCriticalSection(&m_lock);
    struct Unlock
    {
        CRITICAL_SECTION *lock;
        ~Unlock()
        {
            LeaveCriticalSection(lock);
        }
    } unlock{&m_lock};

    const bool direct = info.secondPreview != 0 || (m_controller != nullptr && m_controller->IsSpecialCameraKind());
    UINT8 fresh = 1;
    // The vision library's and the callback's faces are of type 2; the effects library names its own.
    UINT32 implementationType = 2;
    bool external = false;
    INT32 count = 0;
    if (m_externalEnable != 0 && m_externalCallback != nullptr)
    {
        count = m_externalCallback(m_results.faces, m_results.eyes, &fresh);
        if (SettingOr(kSettingDisableNewFd, kDisableNewFdDefault) != 0)
            fresh = 1;
        if (count < 0)
        {
            m_results.count = 0;
            return E_FAIL;
        }
        // Never more faces than the arrays hold, whatever the source says.
        count = std::min<INT32>(count, static_cast<INT32>(kRvkMaxResults));
        external = true;
    }
    else if (!direct && IsEffectsFaceSource())
    {
        if (!m_effects->HasContext())
            return S_OK;
        UINT32 effectsFresh = 1;
        count = m_effects->GetYoqaFDResult(m_results.faces, m_results.eyes, &effectsFresh);
        fresh = SettingOr(kSettingDisableNewFd, kDisableNewFdDefault) != 0 || effectsFresh != 0 ? 1 : 0;
        implementationType = static_cast<UINT32>(m_effects->GetFdImplType());
        if (count < 0)
        {
            m_results.count = 0;
            return E_FAIL;
        }
        count = std::min<INT32>(count, static_cast<INT32>(kRvkMaxResults));
        external = true;
    }

    // The device's orientation turns the library's picture.
    const CSensorOrientation *sensor = m_orientation != nullptr ? m_orientation->GetOrientationSensor() : nullptr;
    const INT32 rotation = sensor != nullptr ? static_cast<INT32>(sensor->GetRotation()) : 0;
    if (m_orientation != nullptr && m_effects != nullptr)
        m_effects->SetDeviceRotation(static_cast<UINT32>(rotation));

    const bool useVision = vision != nullptr && m_visionStreamState == 0;
    if (useVision)
        m_vision.pixels = reinterpret_cast<UINT64>(vision);
    FaceFrameDescriptor &pin = info.secondPreview != 0 ? m_preview2 : info.preview != 0 ? m_preview : m_record;
    const bool pinEnabled = (m_pinFlags & (info.preview != 0 ? 1u : 2u)) != 0;

    if (m_extraFlags != 0)
        m_featureFlags |= m_extraFlags;
    else if (m_featureFlags == 0 && !pinEnabled)
        return S_OK;
    if (sample == nullptr)
        return S_OK;

    bool detect = false;
    bool secondary = false;
    // The direct path's own cadence needs a controller that is not of kind 10; without one the usual cadence runs.
    if (direct && m_controller != nullptr && m_controller->GetCameraKind() != 10)
    {
        if (info.eligible == 0)
            return S_OK;
        detect = true;
        secondary = true;
    }
    else
    {
        ++m_frameCounter;
        const UINT32 interval = std::max<UINT32>(m_currentInterval, 1);
        if (m_frameCounter % interval == 0)
        {
            detect = true;
            secondary = m_frameCounter % std::max<UINT32>(m_secondaryInterval, 1) == 0;
        }
        else
        {
            if ((m_featureFlags & kFaceFlagDraw) == 0 && !pinEnabled)
                return S_OK;
            LONGLONG time = 0;
            if (m_lastFaceTime != 0 && SUCCEEDED(sample->GetSampleTime(&time)) &&
                static_cast<UINT64>(time) >= m_lastFaceTime + kReexamineAfter)
            {
                detect = true;
                secondary = true;
            }
        }
    }
    if (!detect)
    {
        // The last faces are drawn again on a frame that is not examined.
        DrawOverlay(sample, pin);
        return S_OK;
    }

    // A pin whose type gave no frame size is never examined.
    if (pin.width == 0 || pin.height == 0 || (useVision && (m_vision.width == 0 || m_vision.height == 0)))
        return S_OK;

    HRESULT hr = S_OK;
    std::unique_ptr<CFeatureFrameLock> lock;
    if (!useVision)
    {
        const UINT64 rowsTimes8 = static_cast<UINT64>(pin.height) * (pin.libraryFormat == kRvkFormatYuy2 ? 8 : 12);
        lock = std::make_unique<CFeatureFrameLock>(sample, &hr, m_bufferCache, static_cast<INT32>(pin.defaultStride),
                                                   pin.height, rowsTimes8, FALSE);
        if (FAILED(hr))
            return hr;
        const LONG pitch =
            lock->Pitch() != 0
                ? lock->Pitch()
                : static_cast<LONG>(pin.libraryFormat == kRvkFormatYuy2 ? pin.defaultStride * 2 : pin.defaultStride);
        // A buffer shorter than its frame is skipped rather than read past its end.
        if (lock->Data() == nullptr || pitch <= 0 || lock->Length() < FrameBytes(pin, static_cast<UINT64>(pitch)))
            return S_OK;
        pin.pixels = reinterpret_cast<UINT64>(lock->Data());
        pin.pitch = static_cast<UINT32>(pitch);
        pin.size = static_cast<UINT32>(FrameBytes(pin, static_cast<UINT64>(pitch)));
    }

    // The pin's picture turns with the device; the vision frame keeps its own orientation.
    if (m_orientation != nullptr)
        pin.rotation = rotation;

    ++m_fullDetectionCounter;
    const UINT8 trackOnly = m_fullDetectionCounter % std::max<UINT32>(m_dropRate, 1) != 0 ? 1 : 0;
    pin.trackOnly = trackOnly;
    m_vision.trackOnly = trackOnly;

    const FaceFrameDescriptor &image = useVision ? m_vision : pin;
    if (!external)
    {
        count = (m_functions.faceRun != nullptr && m_face != nullptr)
                    ? m_functions.faceRun(m_face, &image, m_results.faces, static_cast<INT32>(m_maxFaces))
                    : 0;
        count = std::min<INT32>(count, static_cast<INT32>(std::min(m_maxFaces, kRvkMaxResults)));
    }
    LONGLONG time = 0;
    sample->GetSampleTime(&time);
    UpdatePresence(count, static_cast<UINT64>(time));
    m_results.count = std::max<INT32>(count, 0);
    if (m_results.count > 1)
        SortFacesByArea();
    // Faces from the effects library or the callback are in the pin's frame: the per-face detectors on the vision
    // frame look at them there, and they go back to the pin's frame after.
    bool scaledToVision = false;
    if (m_results.count > 0 && (m_featureFlags & (kFaceFlag3A | kFaceFlagBlink | kFaceFlagSmile)) != 0)
    {
        if (useVision && external && (fresh != 0 || secondary))
        {
            ScaleResultsToVisionFrame(pin);
            scaledToVision = true;
        }
        RunPerFaceDetectors(image, secondary, !external || implementationType == 6, fresh != 0);
    }
    if ((useVision && !external) || scaledToVision)
        ScaleResultsToFrame(pin);

    if (m_controller != nullptr && ((m_featureFlags & kFaceFlag3A) != 0 || pinEnabled) && m_noFaceMode == 0)
    {
        const Ci3AFaceDetectionResult result = {m_results.count,
                                                reinterpret_cast<const Ci3AFaceBox *>(m_results.faces),
                                                reinterpret_cast<const Ci3AFaceLandmarks *>(m_results.eyes),
                                                reinterpret_cast<const Ci3AFacePair *>(m_results.smiles),
                                                reinterpret_cast<const Ci3AFaceQuad *>(m_results.blinks),
                                                reinterpret_cast<const Ci3AFaceScore *>(m_results.skinTones),
                                                m_results.skinToneValid};
        m_controller->SetFaceDetectionCadence(m_currentInterval, implementationType);
        m_controller->SetFaceState(&result, pin.width, pin.height, fresh, 0);
        if (CAdvCI3AIR *companion = m_controller->GetIrCompanion())
        {
            companion->SetFaceDetectionCadence(m_currentInterval, implementationType);
            companion->SetFaceState(&result, pin.width, pin.height, fresh, 0);
        }
    }
    if ((m_featureFlags & kFaceFlagReport) != 0 || pinEnabled)
    {
        if (!pinEnabled)
            m_report.flags = m_featureFlags;
        SendFaceResults();
    }
    lock.reset();
    DrawOverlay(sample, pin);
    return hr;
}

bool CAdvCIFace::IsEffectsFaceSource() const
{
    // Without its library the effects object finds no faces: the vision library stays the source then.
    return m_effects != nullptr && m_effects->IsFaceSource();
}

void CAdvCIFace::DrawOverlay(IMFSample *sample, FaceFrameDescriptor &pin)
{
    if ((m_featureFlags & kFaceFlagDraw) == 0 || m_controller == nullptr || m_controller->IsRoiControlActive() ||
        m_results.count <= 0 || pin.width == 0 || pin.height == 0)
        return;
    const HRESULT hr = DrawFaceRects(sample, &pin, &m_results, m_effects, m_bufferCache);
    if (FAILED(hr))
        DmftTrace(DMFT_TRACE_VERBOSE, "CAdvCIFace: overlay 0x%08x", static_cast<unsigned>(hr));
}
