#include "features/AdvCI3AEISP.h"

#include "common/Tracing.h"
#include "common/mfhelpers.h"

#include <platform/ks.h>

#include <cmath>
#include <cstring>

namespace
{
DEFINE_GUID(kSetProcAmp, 0xC6E13360, 0x30AC, 0x11D0, 0xA1, 0x8C, 0x00, 0xA0, 0xC9, 0x11, 0x89, 0x56);
DEFINE_GUID(kSetCameraControl, 0xC6E13370, 0x30AC, 0x11D0, 0xA1, 0x8C, 0x00, 0xA0, 0xC9, 0x11, 0x89, 0x56);
DEFINE_GUID(kSetExtended, 0x1CB79112, 0xC0D2, 0x4213, 0x9C, 0xA6, 0xCD, 0x4F, 0xDB, 0x92, 0x79, 0x72);
DEFINE_GUID(kSetPassThrough, 0x9EBC8696, 0xEE08, 0x47B6, 0xAF, 0xFC, 0xAE, 0xD0, 0xF4, 0xD6, 0x48, 0x59);
constexpr ULONG kPassThroughMethod = 2;
constexpr UINT32 kGet = 1, kSet = 2;
constexpr UINT64 kAuto = 1, kManual = 2, kLock = 4;
constexpr UINT32 kKelvinMinimum = 2500, kKelvinNarrow = 7500, kKelvinWide = 12500;
constexpr UINT32 kLastScene = 13;
constexpr DWORD kErrorNotSupported = 50;

template <typename T> T At(const BYTE *record, UINT32 offset)
{
    T value;
    std::memcpy(&value, record + offset, sizeof(value));
    return value;
}
template <typename T> void Put(BYTE *record, UINT32 offset, T value)
{
    std::memcpy(record + offset, &value, sizeof(value));
}

HRESULT NotSupported()
{
    SetLastError(kErrorNotSupported);
    return kEispNotSupported;
}

// What a scene sets: its AWB mode, power-line mode and AE mode word.
struct SceneSettings
{
    UINT32 awb, powerLine, aeWord;
};
constexpr SceneSettings kScenes[kLastScene + 1] = {
    {0, 3, 0}, {0, 3, 2}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0},  {0, 0, 2},
    {0, 3, 2}, {8, 0, 0}, {6, 0, 0}, {0, 3, 0}, {0, 3, 2}, {13, 0, 0}, {12, 0, 0},
};

// Camera modules whose white balance reaches 12500 K: sensor and hardware id.
struct WideModule
{
    const char *sensor;
    const char *const *ids;
};
constexpr const char *kOv5693Ids[] = {"QHWX0170", "QHWX0190", "QHWX0200", "QHWX0210", "QHWX0220",
                                      "QHWX0260", "QHWX0340", "QHWX0430", nullptr};
constexpr const char *kOv8865Ids[] = {"QHWX0191", "QHWX0201", "QHWX0211", "QHWX0221",
                                      "QHWX0261", "QHWX0341", "QHWX0431", nullptr};
constexpr WideModule kWideModules[] = {{"OV5693", kOv5693Ids}, {"OV8865", kOv8865Ids}, {"OV13858", kOv8865Ids}};

template <size_t N> bool FieldIs(const char (&field)[N], const char *text)
{
    const size_t length = std::strlen(text);
    return length < N && std::memcmp(field, text, length + 1) == 0;
}
} // namespace

CAdvCI3AEISP::CAdvCI3AEISP(void *owner, const CAdvCISensorInfo *sensorInfo, IClassCallback *const *callbacks)
    : CAdvCI3A(owner, sensorInfo, nullptr, callbacks)
{
}

CAdvCI3AEISP::~CAdvCI3AEISP()
{
    // The driver was never referenced here: the base must not release it.
    m_ksControl = nullptr;
}

HRESULT CAdvCI3AEISP::Initialize(IKsControl *control)
{
    CTraceScope scope("CAdvCI3AEISP::Initialize");
    if (control == nullptr)
        return E_POINTER;
    m_ksControl = control;
    ReloadSettings();
    return S_OK;
}

void CAdvCI3AEISP::FinalRelease()
{
    m_ksControl = nullptr;
}

void CAdvCI3AEISP::ApplySettings(const BYTE *block)
{
    DmftTrace(DMFT_TRACE_INFO, "CAdvCI3AEISP::ApplySettings: capability record %s",
              block != nullptr ? "read" : "missing");
}

void CAdvCI3AEISP::ReloadSettings()
{
    BYTE block[kDriverSettingsSize] = {};
    if (SUCCEEDED(ReadDriverSettings(block)))
        ApplySettings(block);
}

HRESULT CAdvCI3AEISP::Request(BYTE (&record)[kEispRequestSize], REFGUID set, UINT32 id, UINT32 flags)
{
    if (m_ksControl == nullptr)
        return E_UNEXPECTED;
    std::memcpy(record + EISP_AT_SET, &set, sizeof(GUID));
    Put<UINT32>(record, EISP_AT_ID, id);
    Put<UINT32>(record, EISP_AT_FLAGS, flags);
    KSMETHOD method = {};
    method.Set = kSetPassThrough;
    method.Id = kPassThroughMethod;
    method.Flags = KSMETHOD_TYPE_SEND;
    ULONG returned = 0;
    const HRESULT hr = m_ksControl->KsMethod(&method, sizeof(method), record, kEispRequestSize, &returned);
    if (FAILED(hr))
        DmftTrace(DMFT_TRACE_WARNING, "CAdvCI3AEISP: request {%08X} %u flags %u: 0x%08x",
                  static_cast<unsigned>(set.Data1), id, flags, static_cast<unsigned>(hr));
    return hr;
}

HRESULT CAdvCI3AEISP::GetControl(BYTE (&record)[kEispRequestSize], REFGUID set, UINT32 id)
{
    std::memset(record, 0, kEispRequestSize);
    return Request(record, set, id, kGet);
}

HRESULT CAdvCI3AEISP::SetControl(BYTE (&record)[kEispRequestSize], REFGUID set, UINT32 id)
{
    return Request(record, set, id, kSet);
}

// ---- Scene mode and presets ----

HRESULT CAdvCI3AEISP::GetSceneModeCode(UINT32 *pMode)
{
    if (pMode == nullptr)
        return E_POINTER;
    ScopedCriticalSection lock(&m_mainLock);
    BYTE r[kEispRequestSize];
    if (SUCCEEDED(GetControl(r, kSetExtended, EISP_EXT_SCENE)))
    {
        UINT64 scene = 0;
        if (SUCCEEDED(ConvertSceneMode(At<UINT64>(r, EISP_AT_MODE_FLAGS), &scene, 1)))
            *pMode = static_cast<UINT32>(scene);
    }
    return S_OK;
}

HRESULT CAdvCI3AEISP::SetSceneModeCode(UINT32 mode)
{
    ScopedCriticalSection lock(&m_mainLock);
    const HRESULT hr = ApplySceneMode(mode, 1);
    if (FAILED(hr))
        return hr;
    UINT64 flags = 0;
    if (SUCCEEDED(ConvertSceneMode(mode, &flags, 0)))
    {
        BYTE r[kEispRequestSize] = {};
        Put<UINT64>(r, EISP_AT_MODE_FLAGS, flags);
        (void)SetControl(r, kSetExtended, EISP_EXT_SCENE);
    }
    return hr;
}

HRESULT CAdvCI3AEISP::GetControlPreset(UINT32 *)
{
    return NotSupported();
}

HRESULT CAdvCI3AEISP::SetControlPreset(UINT32)
{
    return NotSupported();
}

HRESULT CAdvCI3AEISP::ApplySceneMode(UINT32 mode, UINT32 apply)
{
    if (mode > kLastScene)
        return E_INVALIDARG;
    if (mode == 5)
        return E_NOTIMPL;
    ScopedCriticalSection lock(&m_mainLock);
    const SceneSettings &scene = kScenes[mode];
    if (apply != 0)
    {
        SetAwbMode(scene.awb);
        SetPowerLineFrequency(scene.powerLine);
        SetAeMode(0);
        // Refused by this class (the driver has no metering word); kept for the order of the requests.
        SetAeMeteringMode(scene.aeWord);
    }
    return S_OK;
}

// ---- Exposure ----

STDMETHODIMP CAdvCI3AEISP::GetExposureValue(UINT32 kind, UINT32 *pValue)
{
    if (pValue == nullptr)
        return E_POINTER;
    ScopedCriticalSection lock(&m_mainLock);
    BYTE r[kEispRequestSize];
    if (kind == 0)
    {
        const HRESULT hr = GetControl(r, kSetCameraControl, EISP_CAMERA_EXPOSURE);
        if (SUCCEEDED(hr))
            *pValue = At<UINT32>(r, EISP_AT_VALUE);
        return hr;
    }
    if (kind == 1)
    {
        HRESULT hr = GetControl(r, kSetExtended, EISP_EXT_ISO);
        if (FAILED(hr))
            return hr;
        UINT64 iso = 0;
        hr = ConvertIsoPreset(At<UINT64>(r, EISP_AT_MODE_FLAGS), &iso, 1);
        if (SUCCEEDED(hr))
            *pValue = static_cast<UINT32>(iso);
        return hr;
    }
    return E_INVALIDARG;
}

STDMETHODIMP CAdvCI3AEISP::SetExposureValue(UINT32 kind, INT32 value)
{
    ScopedCriticalSection lock(&m_mainLock);
    UINT32 locked = 0;
    GetAeLock(&locked);
    if (locked != 0)
        return E_FAIL;
    UINT32 mode = 0;
    GetAeMode(&mode);
    BYTE r[kEispRequestSize] = {};
    if (kind == 1 && value >= 100 && value <= 3200)
    {
        // ISO is automatic in AE modes 0 and 2.
        if (mode == 0 || mode == 2)
            return S_OK;
        UINT64 flags = 0;
        if (SUCCEEDED(ConvertIsoPreset(static_cast<UINT64>(value), &flags, 0)))
        {
            Put<UINT64>(r, EISP_AT_MODE_FLAGS, flags);
            (void)SetControl(r, kSetExtended, EISP_EXT_ISO);
        }
        return S_OK;
    }
    if (kind == 0 && value >= -11 && value <= -1)
    {
        if (mode != 1 && mode != 2)
            return S_OK;
        Put<UINT64>(r, EISP_AT_MODE_FLAGS, kManual);
        Put<INT32>(r, EISP_AT_EXT_VALUE, static_cast<INT32>(ConvertKsExposureTo100ns(value)));
        (void)SetControl(r, kSetExtended, EISP_EXT_EXPOSURE);
        BYTE c[kEispRequestSize] = {};
        Put<INT32>(c, EISP_AT_VALUE, value);
        Put<UINT32>(c, EISP_AT_VALUE_FLAGS, static_cast<UINT32>(kManual));
        (void)SetControl(c, kSetCameraControl, EISP_CAMERA_EXPOSURE);
        return S_OK;
    }
    return E_INVALIDARG;
}

STDMETHODIMP CAdvCI3AEISP::GetAeMode(UINT32 *pMode)
{
    if (pMode == nullptr)
        return E_POINTER;
    ScopedCriticalSection lock(&m_mainLock);
    BYTE r[kEispRequestSize];
    GetControl(r, kSetExtended, EISP_EXT_ISO);
    const bool isoAuto = (At<UINT64>(r, EISP_AT_MODE_FLAGS) & kAuto) != 0;
    GetControl(r, kSetExtended, EISP_EXT_EXPOSURE);
    const UINT64 exposure = At<UINT64>(r, EISP_AT_MODE_FLAGS);
    if ((exposure & kAuto) != 0)
        *pMode = isoAuto ? 0 : 3;
    else if ((exposure & kManual) != 0)
        *pMode = isoAuto ? 2 : 1;
    else
        *pMode = 0;
    return S_OK;
}

STDMETHODIMP CAdvCI3AEISP::SetAeMode(UINT32 mode)
{
    if (mode > 7)
        return E_INVALIDARG;
    ScopedCriticalSection lock(&m_mainLock);
    UINT32 locked = 0;
    GetAeLock(&locked);
    if (locked != 0)
        return E_FAIL;
    UINT32 current = 0;
    GetAeMode(&current);
    if (current == mode)
        return S_OK;
    UINT32 exposureValue = 0;
    GetExposureValue(0, &exposureValue);
    const INT32 value = static_cast<INT32>(exposureValue);
    const INT32 time = static_cast<INT32>(ConvertKsExposureTo100ns(value));
    BYTE r[kEispRequestSize];
    GetControl(r, kSetExtended, EISP_EXT_ISO);
    const UINT64 currentIso = At<UINT64>(r, EISP_AT_MODE_FLAGS);

    UINT64 exposureFlags = kAuto, isoFlags = kAuto;
    UINT32 cameraFlags = static_cast<UINT32>(kAuto);
    bool withTime = false;
    switch (mode)
    {
    case 0:
        break;
    case 1:
        exposureFlags = kManual, isoFlags = currentIso, cameraFlags = static_cast<UINT32>(kManual), withTime = true;
        break;
    case 2:
        exposureFlags = kManual, cameraFlags = static_cast<UINT32>(kManual), withTime = true;
        break;
    case 3:
        isoFlags = currentIso;
        break;
    default:
        cameraFlags = static_cast<UINT32>(kManual);
        break;
    }
    BYTE e[kEispRequestSize] = {};
    Put<UINT64>(e, EISP_AT_MODE_FLAGS, exposureFlags);
    if (withTime)
        Put<INT32>(e, EISP_AT_EXT_VALUE, time);
    (void)SetControl(e, kSetExtended, EISP_EXT_EXPOSURE);
    BYTE c[kEispRequestSize] = {};
    Put<INT32>(c, EISP_AT_VALUE, value);
    Put<UINT32>(c, EISP_AT_VALUE_FLAGS, cameraFlags);
    (void)SetControl(c, kSetCameraControl, EISP_CAMERA_EXPOSURE);
    BYTE i[kEispRequestSize] = {};
    Put<UINT64>(i, EISP_AT_MODE_FLAGS, isoFlags);
    (void)SetControl(i, kSetExtended, EISP_EXT_ISO);
    return S_OK;
}

STDMETHODIMP CAdvCI3AEISP::GetExposureCompensation(float *pEv)
{
    if (pEv == nullptr)
        return E_POINTER;
    ScopedCriticalSection lock(&m_mainLock);
    BYTE r[kEispRequestSize];
    GetControl(r, kSetExtended, EISP_EXT_EV);
    *pEv = static_cast<float>(At<INT32>(r, EISP_AT_EXT_VALUE) / 6.0);
    return S_OK;
}

STDMETHODIMP CAdvCI3AEISP::SetExposureCompensation(float ev)
{
    if (!(ev >= -2.0f && ev <= 2.0f))
        return E_INVALIDARG;
    ScopedCriticalSection lock(&m_mainLock);
    float current = 0.0f;
    GetExposureCompensation(&current);
    if (std::fabs(current - ev) > 0.001f)
    {
        BYTE r[kEispRequestSize] = {};
        Put<INT32>(r, EISP_AT_EXT_VALUE, static_cast<INT32>(ev * 6.0f));
        (void)SetControl(r, kSetExtended, EISP_EXT_EV);
    }
    return S_OK;
}

STDMETHODIMP CAdvCI3AEISP::GetAeMeteringMode(UINT32 *)
{
    return kEispNotSupported;
}

STDMETHODIMP CAdvCI3AEISP::SetAeMeteringMode(UINT32)
{
    return kEispNotSupported;
}

STDMETHODIMP CAdvCI3AEISP::GetPowerLineFrequency(UINT32 *pMode)
{
    if (pMode == nullptr)
        return E_POINTER;
    ScopedCriticalSection lock(&m_mainLock);
    BYTE r[kEispRequestSize];
    if (SUCCEEDED(GetControl(r, kSetProcAmp, EISP_PROCAMP_POWERLINE)))
        *pMode = (At<UINT32>(r, EISP_AT_VALUE_FLAGS) & kAuto) != 0 ? 3 : At<UINT32>(r, EISP_AT_VALUE);
    return S_OK;
}

STDMETHODIMP CAdvCI3AEISP::SetPowerLineFrequency(UINT32 mode)
{
    if (mode > 3)
        return E_INVALIDARG;
    ScopedCriticalSection lock(&m_mainLock);
    BYTE r[kEispRequestSize] = {};
    if (mode == 3)
        Put<UINT32>(r, EISP_AT_VALUE_FLAGS, static_cast<UINT32>(kAuto));
    else
    {
        Put<UINT32>(r, EISP_AT_VALUE_FLAGS, static_cast<UINT32>(kManual));
        Put<UINT32>(r, EISP_AT_VALUE, mode);
    }
    (void)SetControl(r, kSetProcAmp, EISP_PROCAMP_POWERLINE);
    return S_OK;
}

STDMETHODIMP CAdvCI3AEISP::GetBacklightCompensation(UINT32 *pOn)
{
    if (pOn == nullptr)
        return E_POINTER;
    ScopedCriticalSection lock(&m_mainLock);
    BYTE r[kEispRequestSize];
    if (SUCCEEDED(GetControl(r, kSetProcAmp, EISP_PROCAMP_BACKLIGHT)))
        *pOn = At<INT32>(r, EISP_AT_VALUE) == 1 ? 1 : 0;
    return S_OK;
}

STDMETHODIMP CAdvCI3AEISP::SetBacklightCompensation(UINT32 on)
{
    ScopedCriticalSection lock(&m_mainLock);
    BYTE r[kEispRequestSize] = {};
    Put<INT32>(r, EISP_AT_VALUE, on != 0 ? 1 : 0);
    Put<UINT32>(r, EISP_AT_VALUE_FLAGS, static_cast<UINT32>(kManual));
    (void)SetControl(r, kSetProcAmp, EISP_PROCAMP_BACKLIGHT);
    return S_OK;
}

STDMETHODIMP CAdvCI3AEISP::SetAeLock(UINT32 lock)
{
    ScopedCriticalSection guard(&m_mainLock);
    BYTE r[kEispRequestSize];
    HRESULT hr = GetControl(r, kSetExtended, EISP_EXT_EXPOSURE);
    if (FAILED(hr))
        return hr;
    UINT64 flags = At<UINT64>(r, EISP_AT_MODE_FLAGS);
    if (((flags & kLock) != 0) != (lock != 0))
    {
        flags = lock != 0 ? (flags | kLock) : (flags & ~kLock);
        Put<UINT64>(r, EISP_AT_MODE_FLAGS, flags);
        hr = SetControl(r, kSetExtended, EISP_EXT_EXPOSURE);
    }
    return hr;
}

STDMETHODIMP CAdvCI3AEISP::GetAeLock(UINT32 *pLock)
{
    if (pLock == nullptr)
        return E_POINTER;
    ScopedCriticalSection lock(&m_mainLock);
    BYTE r[kEispRequestSize];
    const HRESULT hr = GetControl(r, kSetExtended, EISP_EXT_EXPOSURE);
    if (SUCCEEDED(hr))
        *pLock = static_cast<UINT32>(At<UINT64>(r, EISP_AT_MODE_FLAGS) & kLock);
    return hr;
}

STDMETHODIMP CAdvCI3AEISP::SetAeRegionArray(const Ci3ARegionArray *)
{
    return S_OK;
}

STDMETHODIMP CAdvCI3AEISP::GetAeRegionArray(Ci3ARegionArray *)
{
    return S_OK;
}

STDMETHODIMP CAdvCI3AEISP::ReservedAe1()
{
    return E_INVALIDARG;
}

STDMETHODIMP CAdvCI3AEISP::ReservedAe2(void *p1, void *p2, void *p3)
{
    if (p1 == nullptr || p2 == nullptr || p3 == nullptr)
        return E_POINTER;
    return E_NOTIMPL;
}

// ---- White balance ----

STDMETHODIMP CAdvCI3AEISP::SetAwbMode(UINT32 mode)
{
    ScopedCriticalSection lock(&m_mainLock);
    UINT32 locked = 0;
    GetAwbLock(&locked);
    if (locked != 0)
        return S_OK;
    BYTE r[kEispRequestSize] = {};
    if (mode == 0 || mode == 10 || mode == 11)
        Put<UINT64>(r, EISP_AT_MODE_FLAGS, kAuto);
    else if (mode == 5)
    {
        UINT32 kelvin = 0;
        GetColourTemperature(&kelvin);
        std::memset(r, 0, sizeof(r));
        Put<UINT64>(r, EISP_AT_MODE_FLAGS, kManual);
        Put<UINT32>(r, EISP_AT_WB_KIND, 1);
        Put<INT32>(r, EISP_AT_EXT_VALUE, static_cast<INT32>(kelvin));
    }
    else
    {
        UINT64 preset = 0;
        // A mode without a preset still goes out, with no mode flags.
        if (SUCCEEDED(ConvertWhiteBalancePreset(mode, &preset, 0)))
        {
            Put<UINT64>(r, EISP_AT_MODE_FLAGS, kManual);
            Put<UINT32>(r, EISP_AT_WB_KIND, 2);
            Put<UINT32>(r, EISP_AT_WB_PRESET, static_cast<UINT32>(preset));
        }
    }
    (void)SetControl(r, kSetExtended, EISP_EXT_WHITE_BALANCE);
    return S_OK;
}

STDMETHODIMP CAdvCI3AEISP::GetAwbMode(UINT32 *pMode)
{
    if (pMode == nullptr)
        return E_POINTER;
    ScopedCriticalSection lock(&m_mainLock);
    BYTE r[kEispRequestSize];
    GetControl(r, kSetExtended, EISP_EXT_WHITE_BALANCE);
    const UINT64 flags = At<UINT64>(r, EISP_AT_MODE_FLAGS) & ~kLock;
    const UINT32 kind = At<UINT32>(r, EISP_AT_WB_KIND);
    if (flags == kAuto)
        *pMode = 0;
    else if (flags == kManual && kind == 1)
        *pMode = 5;
    else if (flags == kManual && kind == 2)
    {
        UINT64 mode = 0;
        if (SUCCEEDED(ConvertWhiteBalancePreset(At<UINT32>(r, EISP_AT_WB_PRESET), &mode, 1)))
            *pMode = static_cast<UINT32>(mode);
    }
    return S_OK;
}

STDMETHODIMP CAdvCI3AEISP::SetAwbParameter(UINT32)
{
    return E_NOTIMPL;
}

STDMETHODIMP CAdvCI3AEISP::GetAwbParameter(UINT32 *)
{
    return E_NOTIMPL;
}

STDMETHODIMP CAdvCI3AEISP::SetAwbLock(UINT32 lock)
{
    ScopedCriticalSection guard(&m_mainLock);
    BYTE r[kEispRequestSize];
    HRESULT hr = GetControl(r, kSetExtended, EISP_EXT_WHITE_BALANCE);
    if (FAILED(hr))
        return hr;
    UINT64 flags = At<UINT64>(r, EISP_AT_MODE_FLAGS);
    flags = lock != 0 ? (flags | kLock) : (flags & ~kLock);
    Put<UINT64>(r, EISP_AT_MODE_FLAGS, flags);
    return SetControl(r, kSetExtended, EISP_EXT_WHITE_BALANCE);
}

STDMETHODIMP CAdvCI3AEISP::GetAwbLock(UINT32 *pLock)
{
    if (pLock == nullptr)
        return E_POINTER;
    ScopedCriticalSection lock(&m_mainLock);
    BYTE r[kEispRequestSize];
    const HRESULT hr = GetControl(r, kSetExtended, EISP_EXT_WHITE_BALANCE);
    if (SUCCEEDED(hr))
        *pLock = static_cast<UINT32>(At<UINT64>(r, EISP_AT_MODE_FLAGS) & kLock);
    return hr;
}

UINT32 CAdvCI3AEISP::GetColourTemperatureLimit() const
{
    const CAdvCISensorInfo &info = GetSensorInfo();
    for (const WideModule &module : kWideModules)
    {
        if (!FieldIs(info.sensorName, module.sensor))
            continue;
        for (const char *const *id = module.ids; *id != nullptr; ++id)
            if (FieldIs(info.moduleString, *id))
                return kKelvinWide;
    }
    return kKelvinNarrow;
}

STDMETHODIMP CAdvCI3AEISP::SetColourTemperature(UINT32 kelvin)
{
    if (kelvin < kKelvinMinimum || kelvin > GetColourTemperatureLimit())
        return E_INVALIDARG;
    ScopedCriticalSection lock(&m_mainLock);
    UINT32 mode = 0;
    GetAwbMode(&mode);
    if (mode == 5)
    {
        BYTE r[kEispRequestSize] = {};
        Put<UINT64>(r, EISP_AT_MODE_FLAGS, kManual);
        Put<UINT32>(r, EISP_AT_WB_KIND, 1);
        Put<INT32>(r, EISP_AT_EXT_VALUE, static_cast<INT32>(kelvin));
        (void)SetControl(r, kSetExtended, EISP_EXT_WHITE_BALANCE);
    }
    return S_OK;
}

STDMETHODIMP CAdvCI3AEISP::GetColourTemperature(UINT32 *pKelvin)
{
    if (pKelvin == nullptr)
        return E_POINTER;
    ScopedCriticalSection lock(&m_mainLock);
    BYTE r[kEispRequestSize];
    GetControl(r, kSetExtended, EISP_EXT_WHITE_BALANCE);
    if ((At<UINT64>(r, EISP_AT_MODE_FLAGS) & ~kLock) == kManual && At<UINT32>(r, EISP_AT_WB_KIND) == 1)
        *pKelvin = At<UINT32>(r, EISP_AT_EXT_VALUE);
    if (*pKelvin < kKelvinMinimum)
        *pKelvin = kKelvinMinimum;
    return S_OK;
}

// ---- Focus, flash and tuning: the camera's own processor owns them ----

STDMETHODIMP CAdvCI3AEISP::SetAfMode(UINT32)
{
    return NotSupported();
}
STDMETHODIMP CAdvCI3AEISP::GetAfMode(UINT32 *)
{
    return NotSupported();
}
STDMETHODIMP CAdvCI3AEISP::SetAfLock(UINT32)
{
    return NotSupported();
}
STDMETHODIMP CAdvCI3AEISP::GetAfLock(UINT32 *)
{
    return NotSupported();
}
STDMETHODIMP CAdvCI3AEISP::SetAfRegionArray(const Ci3ARegionArray *)
{
    return E_NOTIMPL;
}
STDMETHODIMP CAdvCI3AEISP::ReservedAf3()
{
    return E_NOTIMPL;
}
STDMETHODIMP CAdvCI3AEISP::SetFlashControlMode(UINT32)
{
    return NotSupported();
}
STDMETHODIMP CAdvCI3AEISP::GetFlashControlMode(UINT32 *)
{
    return NotSupported();
}
STDMETHODIMP CAdvCI3AEISP::SetTorchMode(UINT32)
{
    return NotSupported();
}
STDMETHODIMP CAdvCI3AEISP::GetTorchMode(UINT32 *)
{
    return NotSupported();
}
STDMETHODIMP CAdvCI3AEISP::SetTorchPower(UINT32)
{
    return NotSupported();
}
STDMETHODIMP CAdvCI3AEISP::GetTorchPower(UINT32 *)
{
    return NotSupported();
}
STDMETHODIMP CAdvCI3AEISP::GetTuningValue(const GUID *, UINT32 *)
{
    return kEispNotSupported;
}
STDMETHODIMP CAdvCI3AEISP::SetTuningValue(const GUID *, UINT32)
{
    return kEispNotSupported;
}
STDMETHODIMP CAdvCI3AEISP::ReloadTuning(BSTR, const CAdvCISensorInfo *)
{
    return kEispNotSupported;
}
STDMETHODIMP CAdvCI3AEISP::GetDumpFileName(const GUID *, BSTR *)
{
    return kEispNotSupported;
}
STDMETHODIMP CAdvCI3AEISP::GetMakerNote(Ci3ABufferDescriptor *)
{
    return kEispNotSupported;
}
STDMETHODIMP CAdvCI3AEISP::SetExposureParameters(const UINT32 *)
{
    return kEispNotSupported;
}
STDMETHODIMP CAdvCI3AEISP::GetSensorExposure(UINT16 *)
{
    return kEispNotSupported;
}
STDMETHODIMP CAdvCI3AEISP::SetStatisticsWindow(const Ci3AStatisticsWindow *)
{
    return kEispNotSupported;
}
STDMETHODIMP CAdvCI3AEISP::GetRawHeader(Ci3ABufferDescriptor *, UINT32, UINT32)
{
    return kEispNotSupported;
}
