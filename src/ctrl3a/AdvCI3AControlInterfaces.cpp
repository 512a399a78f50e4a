// The 3A controller's camera-control interfaces: exposure, white balance, focus, flash and torch; the scene and
// effect modes; the controller's mode codes and their kernel-streaming counterparts; and the support operations
// that turn a mode into the 3A library's inputs. Every change the driver should see is echoed as a control record.
#include "ctrl3a/AdvCI3A.h"

#include "common/Tracing.h"
#include "common/mfhelpers.h"
#include "ctrl3a/SensorNvm.h"

#include <platform/crt.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

namespace
{
// {C6E13360-...} video-processing amplifier, {C6E13370-...} camera control, {1CB79112-...} extended camera control.
DEFINE_GUID(kSetVideoProcAmp, 0xC6E13360, 0x30AC, 0x11D0, 0xA1, 0x8C, 0x00, 0xA0, 0xC9, 0x11, 0x89, 0x56);
DEFINE_GUID(kSetCameraControl, 0xC6E13370, 0x30AC, 0x11D0, 0xA1, 0x8C, 0x00, 0xA0, 0xC9, 0x11, 0x89, 0x56);
DEFINE_GUID(kSetExtendedControl, 0x1CB79112, 0xC0D2, 0x4213, 0x9C, 0xA6, 0xCD, 0x4F, 0xDB, 0x92, 0x79, 0x72);
// The driver's private white-balance and exposure-priority sets.
DEFINE_GUID(kSetWhiteBalance, 0x0266B350, 0xA255, 0x4F5B, 0x82, 0x4E, 0x3E, 0x4A, 0x41, 0x54, 0x75, 0x27);
DEFINE_GUID(kSetExposurePriority, 0xADA62E29, 0x1982, 0x43B2, 0x88, 0xA5, 0xBC, 0x12, 0x96, 0xEA, 0x87, 0xDC);
// The low-light capture release.
DEFINE_GUID(kSetLowLightRelease, 0xBC2851D0, 0xD901, 0x4FE2, 0xA5, 0x7E, 0xBF, 0x93, 0x79, 0x44, 0xFC, 0x78);
// {63458266-...}: a module whose manual focus position sits near the top of its range.
DEFINE_GUID(kModuleHighFocus, 0x63458266, 0x2ED6, 0x49DB, 0x81, 0x2F, 0xCE, 0xE7, 0xB2, 0xF7, 0xFC, 0x49);

constexpr ULONG kQueueEcho = 2;
constexpr UINT32 kRecordSize = 816;
// These limits are the last indexes of kAeModes, kAfModes, kUloAwbModes and kScenes, which are
// indexed after no other check; a table and its limit must change together.
constexpr UINT32 kMaxAeMode = 7;
constexpr UINT32 kMaxAfMode = 8;
constexpr UINT32 kMaxWhiteBalanceMode = 13;
constexpr UINT32 kMaxSceneMode = 13;
constexpr UINT32 kColourTemperatureMinimum = 2500;

// A control record as a property request: set, id and flags 2 (set) in its first 24 bytes.
struct ControlRecord
{
    // Zeroed, so a field that a caller does not set reaches the driver as 0.
    BYTE bytes[kRecordSize] = {};
    ControlRecord(REFGUID set, ULONG id)
    {
        std::memcpy(bytes, &set, sizeof(GUID));
        U32(16, id);
        U32(20, 2);
    }
    // Nothing checks the offset: offset + 4 must stay within the 816 bytes, or offset + 8 for U64.
    // The highest offset used here is 696.
    void U32(UINT32 offset, UINT32 value)
    {
        std::memcpy(bytes + offset, &value, sizeof(value));
    }
    void U64(UINT32 offset, UINT64 value)
    {
        std::memcpy(bytes + offset, &value, sizeof(value));
    }
};

// Lookup in a table of {from, to} pairs, either way.
struct CodePair
{
    UINT64 controller;
    UINT64 ks;
};
// The first matching row wins, and an unknown value writes 0 and fails, so callers that ignore the
// result carry on with 0. In kSceneModes, value 8 with direction 1 gives 13, and value 13 with
// direction 0 gives 8.
HRESULT ConvertByTable(const CodePair *table, size_t n, UINT64 value, UINT64 *out, UINT32 direction)
{
    if (out == nullptr)
        return E_INVALIDARG;
    for (size_t i = 0; i < n; ++i)
    {
        const UINT64 from = direction == 1 ? table[i].ks : table[i].controller;
        if (from == value)
        {
            *out = direction == 1 ? table[i].controller : table[i].ks;
            return S_OK;
        }
    }
    *out = 0;
    return E_INVALIDARG;
}

// Controller modes 5 and 11 have no row, so converting them yields 0 and an error.
constexpr CodePair kSceneModes[] = {{0, 0},   {7, 1},  {1, 2},   {2, 4},   {13, 8},  {4, 16},
                                    {12, 32}, {8, 64}, {9, 128}, {3, 256}, {6, 512}, {10, 1024}};
constexpr CodePair kIsoPresets[] = {{100, 8}, {200, 16}, {400, 32}, {800, 64}, {1600, 128}, {3200, 256}};
// Indexed by effect code, which makes the order part of the interface: code 4 gives flag 1 and
// code 1 gives flag 32.
constexpr UINT32 kEffectFlags[] = {0, 32, 128, 1024, 1, 2, 4, 8, 16, 64, 2048};
// Indexed by the controller's white-balance mode, with the library's mode as the value: 3 becomes
// 4 and 5 becomes 8.
constexpr UINT32 kUloAwbModes[] = {0, 5, 1, 4, 2, 8, 11, 12, 6, 3, 7, 10, 13, 14};

// The AE modes: operation mode, manual exposure time, manual ISO.
struct AeModeRow
{
    UINT32 operation;
    bool manualTime;
    bool manualIso;
};
// Rows 0 to 3 cover the combinations of automatic and manual time and ISO: 0 none manual, 1 both,
// 2 time, 3 ISO. Rows 4 to 7 leave both automatic and select operation modes 1 to 4.
constexpr AeModeRow kAeModes[] = {{0, false, false}, {0, true, true},   {0, true, false},  {0, false, true},
                                  {1, false, false}, {2, false, false}, {3, false, false}, {4, false, false}};

// The AF modes: the AF input's mode and range (-1: unchanged) and the manual-focus word.
struct AfModeRow
{
    UINT32 mode;
    INT32 range;
    UINT32 manual;
};
// Mode 4, the region focus, keeps the range of the mode before it. Modes 7 and 8 both give library
// mode 3 with manual word 2 and differ in the lens position that ApplyAfMode picks for 8.
constexpr AfModeRow kAfModes[] = {{0, 2, 0}, {0, 2, 0}, {1, 2, 0}, {0, 1, 0}, {0, -1, 0},
                                  {0, 0, 0}, {2, 2, 0}, {3, 2, 2}, {3, 2, 2}};

// The scene modes: AF, AWB, flicker, metering and flash control mode.
struct SceneRow
{
    UINT32 af, awb, flicker, metering, flash;
};
// Indexed by scene mode. Row 5 just keeps the numbering, as ApplySceneMode refuses mode 5 before
// it reads the table. Row 8, for example, asks for AF 2, AWB 8, flicker 0, metering 0 and flash 1.
constexpr SceneRow kScenes[] = {{0, 0, 3, 0, 0}, {5, 0, 3, 2, 0}, {5, 0, 0, 0, 1},  {2, 0, 0, 0, 1}, {6, 0, 0, 0, 1},
                                {0, 0, 0, 0, 0}, {5, 0, 0, 2, 2}, {3, 0, 3, 2, 0},  {2, 8, 0, 0, 1}, {0, 6, 0, 0, 1},
                                {0, 0, 3, 0, 2}, {5, 0, 3, 2, 0}, {2, 13, 0, 0, 0}, {2, 12, 0, 0, 0}};

bool StringIn(const char *s, std::initializer_list<const char *> list)
{
    return std::any_of(list.begin(), list.end(), [&](const char *x) { return _stricmp(s, x) == 0; });
}

template <typename T> HRESULT Answer(T *out, T value)
{
    if (out == nullptr)
        return E_POINTER;
    *out = value;
    return S_OK;
}
} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Exposure units.

UINT32 ConvertKsExposureTo100ns(INT32 value, UINT32 minimum100ns, UINT32 maximum100ns)
{
    // An unknown or reversed range is replaced by the defaults. This also guarantees lo <= hi
    // below, which std::clamp requires.
    if (minimum100ns == 0 || maximum100ns < minimum100ns)
    {
        minimum100ns = kDefaultExposureMinimum100ns;
        maximum100ns = kDefaultExposureMaximum100ns;
    }
    // 2^v of a value from outside the camera's range would overflow the 100-ns word.
    const INT32 lo = Convert100nsToKsExposure(minimum100ns), hi = Convert100nsToKsExposure(maximum100ns);
    const INT32 v = std::clamp(value, lo, hi);
    // 2^v seconds in 100-ns units, rounded to the nearest 5000. For v = -6 that is 156250 + 2500 =
    // 158750, which the next line cuts to 155000; for v = -5 it is 315000.
    const UINT32 t = static_cast<UINT32>(std::ldexp(1.0, v) * 10000000.0 + 2500.0);
    return t / 5000 * 5000;
}

INT32 Convert100nsToKsExposure(UINT32 time100ns)
{
    // Zero is raised to 1 because its logarithm does not exist.
    const double t = std::max<UINT32>(time100ns, 1);
    // Gives the nearest power of two for times below a second: subtracting 0.5 makes the
    // truncation toward zero round. 100000 units are 0.01 s with a logarithm of -6.64, so -7.14 is
    // cut to -7; 155000 units give back -6.
    return static_cast<INT32>(std::log10(t / 1000000.0 / 10.0) / std::log10(2.0) - 0.5);
}

// ---------------------------------------------------------------------------------------------------------------
// Identity: the interfaces answer for the controller's owner.

void CAdvCI3A::SetOwnerUnknown(IUnknown *owner)
{
    m_ownerUnknown = owner;
    m_owner = owner;
}

STDMETHODIMP CAdvCI3A::QueryInterface(REFIID riid, void **ppv)
{
    // With an owner set, the interfaces belong to the owner's identity, and the reference counts
    // below go to it as well.
    if (m_ownerUnknown != nullptr)
        return m_ownerUnknown->QueryInterface(riid, ppv);
    // A controller without an owner (tests, tools) answers for its own control interfaces, uncounted.
    if (ppv == nullptr)
        return E_POINTER;
    *ppv = nullptr;
    // Several bases derive from IUnknown, so one of them has to be picked, and the same one each
    // time, since COM compares this pointer to tell objects apart.
    if (riid == IID_IUnknown || riid == IID_IAdvCIAEControl)
        *ppv = static_cast<IAdvCIAEControl *>(this);
    else if (riid == IID_IAdvCIAWBControl)
        *ppv = static_cast<IAdvCIAWBControl *>(this);
    else if (riid == IID_IAdvCIAFControl)
        *ppv = static_cast<IAdvCIAFControl *>(this);
    else if (riid == IID_IAdvCIFlashControl)
        *ppv = static_cast<IAdvCIFlashControl *>(this);
    else if (riid == IID_IAdvCITuningControl)
        *ppv = static_cast<IAdvCITuningControl *>(this);
    return *ppv != nullptr ? S_OK : E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CAdvCI3A::AddRef()
{
    // Without an owner the count is a constant 1, and Release does not destroy the controller; its
    // lifetime is up to whoever created it.
    return m_ownerUnknown != nullptr ? m_ownerUnknown->AddRef() : 1;
}

STDMETHODIMP_(ULONG) CAdvCI3A::Release()
{
    return m_ownerUnknown != nullptr ? m_ownerUnknown->Release() : 1;
}

bool CAdvCI3A::GetFaceStatisticsGrid(UINT32 *ispWidth, UINT32 *ispHeight, UINT32 *blockWidth, UINT32 *blockHeight) const
{
    // The grid covers the ISP input: a block is the input's share of one cell (known once both are).
    const ka_isp_vyr_rgbs_grid &grid = m_ispRgbs[0];
    // A grid larger than the input would make a block of size 0, so it is refused like a missing
    // size. On false the outputs stay untouched. An input of 1920 over 64 cells gives blocks of
    // 30.
    if (m_ispInputWidth == 0 || m_ispInputHeight == 0 || grid.width == 0 || grid.height == 0 ||
        grid.width > m_ispInputWidth || grid.height > m_ispInputHeight)
        return false;
    *ispWidth = m_ispInputWidth;
    *ispHeight = m_ispInputHeight;
    *blockWidth = m_ispInputWidth / grid.width;
    *blockHeight = m_ispInputHeight / grid.height;
    return true;
}

// The record must be a full 816 bytes, because that length is passed to the driver whatever the
// caller filled in.
HRESULT CAdvCI3A::SendControlRecord(const BYTE *pRecord)
{
    if (pRecord == nullptr)
        return E_POINTER;
    // Without a driver (a controller not started on one) there is no view of the controls to keep in step.
    if (m_ksControl == nullptr)
        return S_FALSE;
    KSMETHOD method = {};
    method.Set = KSMETHODSETID_OrvexQueues;
    method.Id = kQueueEcho;
    method.Flags = KSMETHOD_TYPE_SEND;
    ULONG returned = 0;
    return m_ksControl->KsMethod(&method, sizeof(method), const_cast<BYTE *>(pRecord), kRecordSize, &returned);
}

// Sends one record and traces a failure; the caller decides what a failure means.
static HRESULT Echo(CAdvCI3A *self, const ControlRecord &record, const char *what)
{
    const HRESULT hr = self->SendControlRecord(record.bytes);
    if (FAILED(hr))
        DmftTrace(DMFT_TRACE_WARNING, "%s: control record not sent 0x%08x", what, static_cast<unsigned>(hr));
    // S_FALSE, the answer without a driver, becomes S_OK here, so a controller without one runs
    // through the setters without an error.
    return SUCCEEDED(hr) ? S_OK : hr;
}

// ---------------------------------------------------------------------------------------------------------------
// Control blocks the still path and the transform's getters read.

void CAdvCI3A::StoreExposureBlock(UINT64 flags, UINT64 time)
{
    ExtendedControlBlock &block = ControlBlock(EXT_CONTROL_EXPOSURE);
    block.flags = flags;
    // The time is kept only with the manual flag 2. Automatic (1) and locked (5) change the flags
    // and leave the last manual time readable.
    if (flags == 2)
        block.value[0] = static_cast<UINT32>(time);
}

void CAdvCI3A::SetManualExposureTime(UINT32 time100ns)
{
    // Replaces the time and leaves the block's flags as they are.
    ControlBlock(EXT_CONTROL_EXPOSURE).value[0] = time100ns;
}

void CAdvCI3A::StoreWhiteBalanceBlock(UINT64 flags, UINT32 mode, UINT32 value)
{
    ExtendedControlBlock &block = ControlBlock(EXT_CONTROL_WHITE_BALANCE);
    block.flags = flags;
    // The mode decides where the value goes: a temperature (mode 1) to value[0], a preset (mode 2)
    // to value[2]. The other slot keeps its old content, and mode 0 changes neither.
    block.value[1] = mode;
    if (mode == 1)
        block.value[0] = value;
    if (mode == 2)
        block.value[2] = value;
    DmftTrace(DMFT_TRACE_VERBOSE, "CAdvCI3A::StoreWhiteBalanceBlock: flags %llu mode %u value %u",
              static_cast<unsigned long long>(flags), mode, value);
}

void CAdvCI3A::StoreEvBlock(UINT64 flags, INT32 value)
{
    ExtendedControlBlock &block = ControlBlock(EXT_CONTROL_EV_COMPENSATION);
    block.flags = flags;
    block.value[0] = static_cast<UINT32>(value);
}

void CAdvCI3A::StoreIsoBlock(UINT64 flags, UINT32 value)
{
    ExtendedControlBlock &block = ControlBlock(EXT_CONTROL_ISO);
    block.flags = flags;
    // Bit 55 marks an explicit ISO number. For automatic ISO or a preset, the flags alone carry
    // the setting.
    if ((flags & (1ull << 55)) != 0)
        block.value[0] = value;
}

void CAdvCI3A::StoreSceneMode(UINT64 flags)
{
    ControlBlock(EXT_CONTROL_SCENE_MODE).flags = flags;
    DmftTrace(DMFT_TRACE_VERBOSE, "CAdvCI3A::StoreSceneMode: 0x%llx", static_cast<unsigned long long>(flags));
}

// ---------------------------------------------------------------------------------------------------------------
// Support operations (the caller holds the main lock).

HRESULT CAdvCI3A::ApplyAeMode(UINT32 mode)
{
    // Fills the AE input but does not record the mode; callers keep m_controlState.aeMode
    // themselves.
    if (mode > kMaxAeMode)
        return E_INVALIDARG;
    const AeModeRow &row = kAeModes[mode];
    m_aeInput.operation_mode = row.operation;
    // The input wants microseconds, so 155000 units of 100 ns become 15500. exposure100ns must
    // hold the wanted time before the call.
    if (row.manualTime)
        m_manualExposureTime = static_cast<INT32>(m_ifState.exposure100ns / 10);
    // A null pointer leaves the value to the library. Otherwise the input refers to the member
    // itself, so a later write to the member takes effect without another call here.
    m_aeInput.manual_exposure_time_us = row.manualTime ? &m_manualExposureTime : nullptr;
    m_aeInput.manual_iso = row.manualIso ? &m_manualIso : nullptr;
    return S_OK;
}

HRESULT CAdvCI3A::ApplyAfMode(UINT32 mode, UINT32 regionFlag)
{
    // Cleared ahead of the range check, so a refused mode also drops the manual-focus word.
    m_ifState.manualFocus = 0;
    if (mode > kMaxAfMode)
        return E_INVALIDARG;
    const AfModeRow &row = kAfModes[mode];
    m_afInput.af_mode = row.mode;
    if (row.range >= 0)
        m_afInput.focus_range = static_cast<UINT32>(row.range);
    m_ifState.manualFocus = row.manual;
    if (mode == 8)
    {
        // Mode 8 goes to a fixed lens position: the larger of the first two words of the module's
        // memory if both are non-zero, else a value for the particular module, else 700.
        const UINT16 *nvm = m_nvm != nullptr ? m_nvm->GetIdentification() : nullptr;
        if (nvm != nullptr && nvm[0] > 0 && nvm[1] >= 1)
            m_ifState.manualLensPosition = std::max(nvm[0], nvm[1]);
        else if (_stricmp(m_sensorInfo.moduleString, "RJ63GC610") == 0)
            m_ifState.manualLensPosition = 1500;
        else if (IsEqualGUID(m_sensorInfo.moduleId, kModuleHighFocus))
            m_ifState.manualLensPosition = 32233;
        else
            m_ifState.manualLensPosition = 700;
    }
    // With regionFlag 0 the flag keeps its state; with 1, mode 4 raises it and other modes clear
    // it.
    if (regionFlag != 0)
        m_ifState.afRegionFlag = mode == 4 ? 1 : 0;
    m_afMode = mode;
    m_focusMode = mode;
    // At a high frame rate library mode 0 is replaced by 7. This concerns controller modes 0, 1,
    // 3, 4 and 5, and m_afMode still shows the mode that was asked for.
    if (m_afInput.af_mode == 0 && m_highFrameRate != 0)
        m_afInput.af_mode = 7;
    return S_OK;
}

HRESULT CAdvCI3A::SetUloAwbMode(UINT32 mode)
{
    // Raised before the range check, so a refused mode marks a change too. whiteBalanceMode is
    // left to the callers.
    m_ifState.awbChanged = 1;
    if (mode > kMaxWhiteBalanceMode)
        return E_INVALIDARG;
    m_awbMode = kUloAwbModes[mode];
    return S_OK;
}

HRESULT CAdvCI3A::ApplyImageEffectFlags(ka_isp_vyr_input_params *input, UINT32 code)
{
    if (input == nullptr)
        return E_POINTER;
    if (code >= std::size(kEffectFlags))
        return E_INVALIDARG;
    input->effect = kEffectFlags[code];
    return S_OK;
}

HRESULT CAdvCI3A::SetIsoFromControl(const BYTE *control)
{
    if (control == nullptr)
        return E_POINTER;
    UINT64 flags = 0;
    INT32 value = 0;
    // The flags lie at byte 8 and the value at byte 16, so the control must have at least 20
    // bytes.
    std::memcpy(&flags, control + 8, sizeof(flags));
    std::memcpy(&value, control + 16, sizeof(value));
    const UINT32 aeMode = m_controlState.aeMode;
    HRESULT hr = S_OK;
    UINT32 mode = 0;
    // Only the ISO half of the mode changes. Automatic ISO turns 1 into 2 and 3 into 0; a manual
    // ISO turns 0 into 3 and 2 into 1, so the time stays manual or automatic as it was.
    if (flags == 1)
        mode = aeMode == 1 || aeMode == 2 ? 2 : 0;
    else
    {
        // An explicit value is held to 0..32767 because m_manualIso has 16 bits with a sign: 40000
        // becomes 32767.
        if ((flags & (1ull << 55)) != 0)
            m_manualIso = static_cast<INT16>(std::clamp(value, 0, 0x7FFF));
        else
        {
            UINT64 iso = 0;
            // A flag outside the preset table returns here, before the ISO or the mode has
            // changed.
            hr = ConvertIsoPreset(flags, &iso, 1);
            if (FAILED(hr))
                return hr;
            m_manualIso = static_cast<INT16>(iso);
        }
        mode = aeMode == 0 || aeMode == 3 ? 3 : 1;
    }
    m_controlState.aeMode = mode;
    ApplyAeMode(mode);
    return hr;
}

HRESULT CAdvCI3A::ValidateRegionArray(const Ci3ARegionArray *array)
{
    if (array == nullptr || array->data == nullptr)
        return E_POINTER;
    // Passing this check means one dimension of four 4-byte elements, which is what lets the
    // callers read data[0] to data[3].
    if (array->dimensions != 1 || array->elementSize != 4 || array->count != 4)
        return E_INVALIDARG;
    return S_OK;
}

// ---------------------------------------------------------------------------------------------------------------
// IAdvCIAEControl.

bool CAdvCI3A::HasLongExposureModule() const
{
    return (_stricmp(m_sensorInfo.sensorName, "OV7251") == 0 || _stricmp(m_sensorInfo.sensorName, "VD55G0") == 0) &&
           StringIn(m_sensorInfo.moduleString, {"QHWX0072", "QHWX0074", "QHWX0432"});
}

STDMETHODIMP CAdvCI3A::GetExposureValue(UINT32 kind, UINT32 *pValue)
{
    ScopedCriticalSection lock(&m_mainLock);
    if (kind == 0)
        return Answer(pValue, static_cast<UINT32>(m_ifState.exposureValue));
    if (kind == 1)
        return Answer(pValue, static_cast<UINT32>(m_manualIso));
    return E_INVALIDARG;
}

STDMETHODIMP CAdvCI3A::GetExposureRange(UINT32 kind, UINT32 variant, INT32 *pMinimum, INT32 *pMaximum)
{
    if (pMinimum == nullptr || pMaximum == nullptr)
        return E_POINTER;
    ScopedCriticalSection lock(&m_mainLock);
    if (variant > 1 || kind > 1)
        return E_INVALIDARG;
    if (kind == 1)
    {
        *pMinimum = static_cast<INT32>(GetIsoMinimum());
        *pMaximum = static_cast<INT32>(GetIsoMaximum());
        return S_OK;
    }
    // Values are powers of two of a second. By default variant 0 gives -11..-6 and variant 1 gives
    // -11..-1. The special kinds and kind 7 end variant 1 at -5, and a long-exposure module moves
    // the range to -13..-7 or -13..-5.
    INT32 minimum = -11, maximum = variant == 0 ? -6 : -1;
    if (IsSpecialCameraKind() || m_cameraKind == 7)
    {
        if (variant == 1)
            maximum = -5;
        if (HasLongExposureModule())
        {
            minimum = -13;
            if (variant == 0)
                maximum = -7;
        }
    }
    *pMinimum = minimum;
    *pMaximum = maximum;
    return S_OK;
}

STDMETHODIMP CAdvCI3A::SetExposureValue(UINT32 kind, INT32 value)
{
    ScopedCriticalSection lock(&m_mainLock);
    // Under the exposure lock the AE input holds the frozen time and ISO, so a new value is
    // refused instead of replacing them.
    if (m_ifState.aeLock != 0)
        return E_FAIL;
    const bool special = IsSpecialCameraKind();
    const INT32 minimum = special && HasLongExposureModule() ? -13 : -11;
    const INT32 maximum = special || m_cameraKind == 7 ? -5 : -1;
    const UINT32 aeMode = m_controlState.aeMode;
    if (kind == 1 && value >= static_cast<INT32>(GetIsoMinimum()) && value <= static_cast<INT32>(GetIsoMaximum()))
    {
        const bool changed = m_manualIso != static_cast<INT16>(value);
        m_manualIso = static_cast<INT16>(value);
        // In modes 0 and 2 ISO is automatic: the value is remembered for a later manual mode and
        // kept from the AE input.
        if (aeMode == 0 || aeMode == 2)
            return S_OK;
        m_aeInput.manual_iso = &m_manualIso;
        if (changed)
            StoreIsoBlock(m_ifState.isoFlags, static_cast<UINT32>(value));
        return S_OK;
    }
    if (kind == 0 && value >= minimum && value <= maximum)
    {
        // Compared before the value is stored. Setting the same value again still refreshes the AE
        // input but sends no record.
        const bool changed = m_ifState.exposureValue != value;
        m_ifState.exposureValue = value;
        const UINT32 t = ConvertKsExposureTo100ns(value);
        m_ifState.exposure100ns = t;
        // With automatic time the value and its converted time are just kept; ApplyAeMode picks up
        // exposure100ns when a manual mode follows.
        if (aeMode == 0 || aeMode == 3)
            return S_OK;
        m_manualExposureTime = static_cast<INT32>(t / 10);
        m_aeInput.manual_exposure_time_us = &m_manualExposureTime;
        if ((aeMode == 1 || aeMode == 2) && changed)
        {
            StoreExposureBlock(2, t);
            ControlRecord record(kSetCameraControl, 4);
            record.U32(24, static_cast<UINT32>(value));
            record.U32(28, 2);
            Echo(this, record, "CAdvCI3A::SetExposureValue");
        }
        DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::SetExposureValue: %d (%u)", value, t);
        return S_OK;
    }
    return E_INVALIDARG;
}

STDMETHODIMP CAdvCI3A::GetAeMode(UINT32 *pMode)
{
    ScopedCriticalSection lock(&m_mainLock);
    return Answer(pMode, m_controlState.aeMode);
}

STDMETHODIMP CAdvCI3A::SetAeMode(UINT32 mode)
{
    ScopedCriticalSection lock(&m_mainLock);
    if (m_ifState.aeLock != 0)
        return E_FAIL;
    // Runs even when the mode is unchanged, so the AE input is brought back in line with it; the
    // blocks and the record are left for a real change.
    const HRESULT hr = ApplyAeMode(mode);
    if (FAILED(hr))
        return hr;
    if (mode == m_controlState.aeMode)
        return S_OK;
    m_controlState.aeMode = mode;
    const bool manualTime = mode == 1 || mode == 2;
    const bool manualIso = mode == 1 || mode == 3;
    // A mode with automatic ISO forgets the preset or explicit flag, so a later manual mode does
    // not report an old one.
    if (!manualIso)
        m_ifState.isoFlags = 1;
    StoreExposureBlock(manualTime ? 2 : 1, m_ifState.exposure100ns);
    ControlRecord record(kSetCameraControl, 4);
    record.U32(24, static_cast<UINT32>(m_ifState.exposureValue));
    record.U32(28, mode == 0 || mode == 3 ? 1 : 2);
    Echo(this, record, "CAdvCI3A::SetAeMode");
    StoreIsoBlock(manualIso ? m_ifState.isoFlags : 1, static_cast<UINT32>(m_manualIso));
    DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::SetAeMode: %u", mode);
    return S_OK;
}

STDMETHODIMP CAdvCI3A::GetExposureCompensation(float *pEv)
{
    ScopedCriticalSection lock(&m_mainLock);
    return Answer(pEv, m_ifState.evCompensation);
}

STDMETHODIMP CAdvCI3A::SetExposureCompensation(float ev)
{
    ScopedCriticalSection lock(&m_mainLock);
    // Held to a million before the cast, since a float beyond the integer's range has no defined
    // conversion. 0.5 EV gives 3 steps.
    m_ifState.evSixthSteps = static_cast<INT32>(std::clamp(ev * 6.0f, -1e6f, 1e6f));
    m_ifState.evChanged = 1;
    // Written as a negated range so that a NaN, for which both comparisons are false, is refused
    // too.
    if (!(ev >= -2.0f && ev <= 2.0f))
        return E_INVALIDARG;
    // The block is rewritten only for a difference above 0.001, so float noise does not count as a
    // change.
    if (std::fabs(m_ifState.evCompensation - ev) > 0.001f)
        StoreEvBlock(0, m_ifState.evSixthSteps);
    m_ifState.evCompensation = ev;
    m_aeInput.ev_shift = ev;
    DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::SetExposureCompensation: %f", ev);
    return S_OK;
}

STDMETHODIMP CAdvCI3A::GetAeMeteringMode(UINT32 *pMode)
{
    ScopedCriticalSection lock(&m_mainLock);
    return Answer(pMode, m_ifState.meteringMode);
}

STDMETHODIMP CAdvCI3A::SetAeMeteringMode(UINT32 mode)
{
    ScopedCriticalSection lock(&m_mainLock);
    if (mode > 2)
        return E_INVALIDARG;
    // Mode 1 points the AE input at aeCoordinate, and the other modes take the pointer away. When
    // mode 1 is already active the pointer is not touched, so a point set by a region control
    // stays in place.
    if (mode != m_ifState.meteringMode)
    {
        m_aeInput.priority_mode = mode == 2 ? 1 : 0;
        m_aeInput.exposure_coordinate = mode == 1 ? m_ifState.aeCoordinate : nullptr;
        m_ifState.meteringMode = mode;
    }
    return S_OK;
}

STDMETHODIMP CAdvCI3A::GetPowerLineFrequency(UINT32 *pMode)
{
    ScopedCriticalSection lock(&m_mainLock);
    return Answer(pMode, m_aeInput.flicker_mode);
}

STDMETHODIMP CAdvCI3A::SetPowerLineFrequency(UINT32 mode)
{
    ScopedCriticalSection lock(&m_mainLock);
    if (mode > 3)
        return E_INVALIDARG;
    // Compared with the AE input before that is updated, so the record is sent once per change.
    // Its flags word is 1 for mode 3 and 2 for the fixed modes.
    if (mode != m_aeInput.flicker_mode)
    {
        ControlRecord record(kSetVideoProcAmp, 13);
        record.U32(24, mode);
        record.U32(28, mode == 3 ? 1 : 2);
        Echo(this, record, "CAdvCI3A::SetPowerLineFrequency");
    }
    m_aeInput.flicker_mode = mode;
    return S_OK;
}

STDMETHODIMP CAdvCI3A::GetBacklightCompensation(UINT32 *pOn)
{
    ScopedCriticalSection lock(&m_mainLock);
    return Answer(pOn, m_ifState.backlight == 2 ? 1u : 0u);
}

STDMETHODIMP CAdvCI3A::SetBacklightCompensation(UINT32 on)
{
    ScopedCriticalSection lock(&m_mainLock);
    // The state knows just 0 and 2, while the record carries 0 or 1.
    const UINT32 word = on != 0 ? 2 : 0;
    if ((word == 2) != (m_ifState.backlight == 2))
    {
        ControlRecord record(kSetVideoProcAmp, 8);
        record.U32(24, word == 2 ? 1 : 0);
        Echo(this, record, "CAdvCI3A::SetBacklightCompensation");
    }
    m_ifState.backlight = word;
    return S_OK;
}

STDMETHODIMP CAdvCI3A::SetAeLock(UINT32 lock)
{
    ScopedCriticalSection hold(&m_mainLock);
    // While the driver reports its own state, the exposure stays where it is.
    if (m_driverStateWord.load() != 0 && lock == 0)
    {
        DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::SetAeLock: driver state %u, locked", m_driverStateWord.load());
        lock = 1;
    }
    lock = lock != 0 ? 1 : 0;
    if (lock != m_ifState.aeLock)
    {
        // In a non-zero AE mode the block keeps the manual flag and the current time. In mode 0,
        // locking stores 5, the automatic flag 1 plus the lock flag 4, and unlocking stores 1.
        if (m_controlState.aeMode != 0)
            StoreExposureBlock(2, m_ifState.exposure100ns);
        else
            StoreExposureBlock(lock != 0 ? 5 : 1, 0);
        m_ifState.aeLock = lock;
        DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::SetAeLock: %u", lock);
    }
    // Reached for a repeated lock too, which then freezes at the newer applied result.
    if (lock != 0)
    {
        // The exposure freezes where the last applied result left it.
        m_aeInput.operation_mode = 0;
        m_manualExposureTime = static_cast<INT32>(m_lastAppliedTime);
        m_aeInput.manual_exposure_time_us = &m_manualExposureTime;
        // The applied ISO is limited to what the 16-bit member can hold; without that a large one
        // would turn negative.
        m_manualIso = static_cast<INT16>(std::min<UINT32>(m_lastAppliedIso, 0x7FFF));
        m_aeInput.manual_iso = &m_manualIso;
        return S_OK;
    }
    // Undoes the freeze: the stored mode puts back its operation mode and either its own manual
    // values or null pointers.
    return ApplyAeMode(m_controlState.aeMode);
}

STDMETHODIMP CAdvCI3A::GetAeLock(UINT32 *pLock)
{
    ScopedCriticalSection lock(&m_mainLock);
    return Answer(pLock, m_ifState.aeLock);
}

STDMETHODIMP CAdvCI3A::SetAeRegionArray(const Ci3ARegionArray *pArray)
{
    ScopedCriticalSection lock(&m_mainLock);
    HRESULT hr = ValidateRegionArray(pArray);
    if (FAILED(hr))
        return hr;
    // The region feeds the coordinate that is used in metering mode 1, so SetAeMeteringMode(1) has
    // to come first.
    if (m_ifState.meteringMode != 1)
        return E_FAIL;
    // The caller's order is left, right, top, bottom, while aeRegion is kept as left, top, right,
    // bottom. GetAeRegionArray swaps the middle two back.
    const UINT32 left = pArray->data[0], right = pArray->data[1], top = pArray->data[2], bottom = pArray->data[3];
    const UINT32 width = m_runFrameWidth, height = m_runFrameHeight;
    // A frame of no size has no place for the region.
    if (width == 0 || height == 0 || left > right || top > bottom || right > width || bottom > height)
        return E_INVALIDARG;
    m_ifState.aeRegion[0] = static_cast<INT32>(left);
    m_ifState.aeRegion[1] = static_cast<INT32>(top);
    m_ifState.aeRegion[2] = static_cast<INT32>(right);
    m_ifState.aeRegion[3] = static_cast<INT32>(bottom);
    // Half the extent is added to the start, so the sum of two large coordinates cannot overflow:
    // 100 and 300 give 200.
    const UINT32 centre[2] = {(right - left) / 2 + left, (bottom - top) / 2 + top};
    // Writes into the array whose address SetAeMeteringMode(1) gave to the AE input, so the region
    // needs no further call.
    MapPointToNormalized(centre, m_ifState.aeCoordinate);
    return S_OK;
}

STDMETHODIMP CAdvCI3A::GetAeRegionArray(Ci3ARegionArray *pArray)
{
    ScopedCriticalSection lock(&m_mainLock);
    const HRESULT hr = ValidateRegionArray(pArray);
    if (FAILED(hr))
        return hr;
    pArray->data[0] = static_cast<UINT32>(m_ifState.aeRegion[0]);
    pArray->data[1] = static_cast<UINT32>(m_ifState.aeRegion[2]);
    pArray->data[2] = static_cast<UINT32>(m_ifState.aeRegion[1]);
    pArray->data[3] = static_cast<UINT32>(m_ifState.aeRegion[3]);
    return S_OK;
}

STDMETHODIMP CAdvCI3A::ReservedAe1()
{
    return E_INVALIDARG;
}

STDMETHODIMP CAdvCI3A::ReservedAe2(void *p1, void *p2, void *p3)
{
    if (p1 == nullptr || p2 == nullptr)
        return E_POINTER;
    return p3 != nullptr ? E_NOTIMPL : E_POINTER;
}

// ---------------------------------------------------------------------------------------------------------------
// IAdvCIAWBControl.

STDMETHODIMP CAdvCI3A::SetAwbMode(UINT32 mode)
{
    ScopedCriticalSection lock(&m_mainLock);
    // While white balance is locked the request is dropped but reported as S_OK; callers cannot
    // tell it from a change.
    if (m_ifState.awbLock != 0)
        return S_OK;
    // Called before the comparison, so asking again for the stored mode still rewrites the library
    // mode, while the block and the record are skipped.
    const HRESULT hr = SetUloAwbMode(mode);
    if (FAILED(hr) || mode == m_ifState.whiteBalanceMode)
        return hr;
    UINT64 flags = 0;
    UINT32 blockMode = 0, value = 0, code = 0;
    // Chooses three things: the block's flags and mode, and the code for the driver. Modes 0, 10
    // and 11 count as automatic with code 1, mode 5 sends the temperature with code 0, and 8, 12
    // and 13 have codes of their own and leave the block's flags at 0.
    switch (mode)
    {
    case 0:
    case 10:
    case 11:
        flags = 1;
        code = 1;
        break;
    case 5:
        flags = 2;
        blockMode = 1;
        value = m_manualCct[0];
        code = 0;
        break;
    case 8:
        code = 10;
        break;
    case 12:
        code = 12;
        break;
    case 13:
        code = 11;
        break;
    default: {
        UINT64 preset = 0;
        // The modes that get here are 1, 2, 3, 4, 6, 7 and 9, and the table has a row for each.
        // Mode 1 gives preset 5 and so code 8.
        ConvertWhiteBalancePreset(mode, &preset, 0);
        flags = 2;
        blockMode = 2;
        value = static_cast<UINT32>(preset);
        code = value + 3;
        break;
    }
    }
    StoreWhiteBalanceBlock(flags, blockMode, value);
    ControlRecord record(kSetWhiteBalance, 0);
    record.U32(692, code);
    record.U32(696, m_manualCct[0]);
    Echo(this, record, "CAdvCI3A::SetAwbMode");
    m_ifState.whiteBalanceMode = mode;
    DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::SetAwbMode: %u (library %u)", mode, m_awbMode);
    return hr;
}

STDMETHODIMP CAdvCI3A::GetAwbMode(UINT32 *pMode)
{
    ScopedCriticalSection lock(&m_mainLock);
    return Answer(pMode, m_ifState.whiteBalanceMode);
}

STDMETHODIMP CAdvCI3A::SetAwbParameter(UINT32)
{
    return E_NOTIMPL;
}

STDMETHODIMP CAdvCI3A::GetAwbParameter(UINT32 *pValue)
{
    ScopedCriticalSection lock(&m_mainLock);
    return Answer(pValue, m_ifState.awbParameter);
}

STDMETHODIMP CAdvCI3A::SetAwbLock(UINT32 lock)
{
    ScopedCriticalSection hold(&m_mainLock);
    lock = lock != 0 ? 1 : 0;
    if (lock == m_ifState.awbLock)
        return S_OK;
    const UINT32 mode = m_ifState.whiteBalanceMode;
    // Mode 0 stores 5 for locked and 1 for running, as the exposure block does. Mode 5 stores 4 or
    // 0 with block mode 0.
    UINT64 flags = lock != 0 ? 4 : 0;
    UINT32 blockMode = 0, preset = 0;
    if (mode == 0)
        flags = lock != 0 ? 5 : 1;
    else if (mode != 5)
    {
        UINT64 p = 0;
        // Modes without a preset, 8 and 10 to 13, leave here with an error and the lock stays as
        // it was.
        const HRESULT hr = ConvertWhiteBalancePreset(mode, &p, 0);
        if (FAILED(hr))
            return hr;
        blockMode = 2;
        preset = static_cast<UINT32>(p);
    }
    StoreWhiteBalanceBlock(flags, blockMode, preset);
    m_ifState.awbLock = lock;
    DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::SetAwbLock: %u", lock);
    return S_OK;
}

STDMETHODIMP CAdvCI3A::GetAwbLock(UINT32 *pLock)
{
    ScopedCriticalSection lock(&m_mainLock);
    return Answer(pLock, m_ifState.awbLock);
}

STDMETHODIMP CAdvCI3A::SetColourTemperature(UINT32 kelvin)
{
    ScopedCriticalSection lock(&m_mainLock);
    const char *sensor = m_sensorInfo.sensorName;
    const char *module = m_sensorInfo.moduleString;
    // Both the sensor and the module have to match, ignoring case, for the limit to rise from 7500
    // to 12500.
    const bool wide =
        (_stricmp(sensor, "OV5693") == 0 && StringIn(module, {"QHWX0170", "QHWX0190", "QHWX0210", "QHWX0200",
                                                              "QHWX0220", "QHWX0260", "QHWX0340", "QHWX0430"})) ||
        ((_stricmp(sensor, "OV8865") == 0 || _stricmp(sensor, "OV13858") == 0) &&
         StringIn(module, {"QHWX0191", "QHWX0201", "QHWX0211", "QHWX0221", "QHWX0261", "QHWX0341", "QHWX0431"}));
    const UINT32 limit = wide ? 12500 : 7500;
    if (kelvin < kColourTemperatureMinimum || kelvin > limit)
        return E_INVALIDARG;
    // Compared before the pair is overwritten. Outside mode 5 the temperature is kept, and
    // SetAwbMode puts it in the block when mode 5 is selected.
    if (kelvin != m_manualCct[0] && m_ifState.whiteBalanceMode == 5)
        StoreWhiteBalanceBlock(2, 1, kelvin);
    m_manualCct[0] = m_manualCct[1] = kelvin;
    return S_OK;
}

STDMETHODIMP CAdvCI3A::GetColourTemperature(UINT32 *pKelvin)
{
    ScopedCriticalSection lock(&m_mainLock);
    // The pair can be 0, for instance after SetWhiteBalancePoint has cleared it; the caller then
    // sees 2500, the lowest value SetColourTemperature accepts.
    return Answer(pKelvin, std::max(m_manualCct[0], kColourTemperatureMinimum));
}

// ---------------------------------------------------------------------------------------------------------------
// IAdvCIAFControl.

STDMETHODIMP CAdvCI3A::SetAfMode(UINT32 mode)
{
    ScopedCriticalSection lock(&m_mainLock);
    // Mode 4 is refused because it belongs to the region controls, which enter it through
    // ApplyAfMode and remember the mode to return to.
    if (m_focusAvailable == 0 || mode == 4)
        return E_FAIL;
    // Saved first, as ApplyAfMode overwrites m_afMode and the comparison below would otherwise
    // find no change.
    const UINT32 stored = m_afMode;
    const HRESULT hr = ApplyAfMode(mode, 1);
    // The continuous and automatic modes focus at once, whether or not the mode took.
    if (mode == 0 || mode == 3 || mode == 5)
        StartPendingFocus(&m_sequencer);
    if (SUCCEEDED(hr) && mode != stored)
    {
        // While a region is requested, the new mode also becomes the one given back when the
        // region ends.
        if (m_regionRequest != 0)
            m_focusModeBeforeRegion = mode;
        UINT64 flags = 0;
        ConvertFocusMode(mode, &flags, 0);
        ControlRecord record(kSetExtendedControl, 13);
        record.U64(32, flags);
        Echo(this, record, "CAdvCI3A::SetAfMode");
    }
    DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::SetAfMode: %u 0x%08x", mode, static_cast<unsigned>(hr));
    return hr;
}

STDMETHODIMP CAdvCI3A::GetAfMode(UINT32 *pMode)
{
    if (pMode == nullptr)
        return E_POINTER;
    ScopedCriticalSection lock(&m_mainLock);
    if (m_focusAvailable == 0)
        return E_FAIL;
    *pMode = m_afMode;
    return S_OK;
}

STDMETHODIMP CAdvCI3A::ReservedAf1()
{
    return E_NOTIMPL;
}

STDMETHODIMP CAdvCI3A::ReservedAf2()
{
    return E_NOTIMPL;
}

STDMETHODIMP CAdvCI3A::SetAfLock(UINT32 lock)
{
    ScopedCriticalSection hold(&m_mainLock);
    lock = lock != 0 ? 1 : 0;
    if (lock == m_ifState.afLock)
        return S_OK;
    m_ifState.afLock = lock;
    UINT64 flags = 0;
    ConvertFocusMode(m_afMode, &flags, 0);
    // The lock flag is added just for modes without the manual bit 1: mode 0 sends 0x40001 | 4 =
    // 0x40005, while mode 7 sends 2 unchanged. Mode 4 has no conversion, so its lock sends a bare
    // 4.
    if (lock != 0 && (flags & 2) == 0)
        flags |= 4;
    ControlRecord record(kSetExtendedControl, 13);
    record.U64(32, flags);
    Echo(this, record, "CAdvCI3A::SetAfLock");
    DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::SetAfLock: %u", lock);
    return S_OK;
}

STDMETHODIMP CAdvCI3A::GetAfLock(UINT32 *pLock)
{
    ScopedCriticalSection lock(&m_mainLock);
    if (m_focusAvailable == 0)
        return E_FAIL;
    return Answer(pLock, m_ifState.afLock);
}

STDMETHODIMP CAdvCI3A::SetAfRegionArray(const Ci3ARegionArray *pArray)
{
    ScopedCriticalSection lock(&m_mainLock);
    if (m_focusAvailable == 0)
        return E_FAIL;
    const HRESULT hr = ValidateRegionArray(pArray);
    // The array is checked first, so a malformed one gets its own error; a well-formed one is
    // answered with E_NOTIMPL.
    return FAILED(hr) ? hr : E_NOTIMPL;
}

STDMETHODIMP CAdvCI3A::ReservedAf3()
{
    ScopedCriticalSection lock(&m_mainLock);
    return m_focusAvailable == 0 ? E_FAIL : E_NOTIMPL;
}

// ---------------------------------------------------------------------------------------------------------------
// IAdvCIFlashControl.

STDMETHODIMP CAdvCI3A::SetFlashControlMode(UINT32 mode)
{
    ScopedCriticalSection lock(&m_mainLock);
    if (m_flashCapabilityWord == 0)
        return E_FAIL;
    HRESULT pending = S_OK;
    // Modes 0 and 2 are held back while HDR is busy and release a low-light capture; mode 1 goes
    // straight on.
    if (mode == 0 || mode == 2)
    {
        if (GetHdrBusy() != 0)
            return E_FAIL;
        // A configured low-light capture is released before the flash takes over, armed or not.
        if (IsUllActive() && m_ksControl != nullptr)
        {
            KSPROPERTY property = {};
            property.Set = kSetLowLightRelease;
            property.Id = 0;
            property.Flags = KSPROPERTY_TYPE_SET;
            BYTE value[16] = {};
            ULONG returned = 0;
            // A failed release does not stop the call: the flash mode is still set for the
            // library, but the record is held back and this error is returned.
            pending = m_ksControl->KsProperty(&property, sizeof(property), value, sizeof(value), &returned);
        }
    }
    // Per requested mode, the library's flash mode and the driver's flag: 0 gives 0 and 4, 1 gives
    // 2 and 0, 2 gives 1 and 1.
    static constexpr UINT32 kInternal[] = {0, 2, 1};
    static constexpr UINT32 kRequest[] = {4, 0, 1};
    if (mode > 2)
    {
        m_aeInput.flash_mode = m_flashMode;
        return E_INVALIDARG;
    }
    m_flashMode = kInternal[mode];
    m_ifState.flashRequest = kRequest[mode];
    m_aeInput.flash_mode = m_flashMode;
    // m_flashState stays unchanged after a failed release, so asking for the same mode again still
    // sends the record.
    if (SUCCEEDED(pending) && mode != m_flashState)
    {
        m_flashState = mode;
        ControlRecord record(kSetExtendedControl, 9);
        record.U64(32, m_ifState.flashRequest);
        Echo(this, record, "CAdvCI3A::SetFlashControlMode");
    }
    return pending;
}

STDMETHODIMP CAdvCI3A::GetFlashControlMode(UINT32 *pMode)
{
    if (pMode == nullptr)
        return E_POINTER;
    ScopedCriticalSection lock(&m_mainLock);
    if (m_flashCapabilityWord == 0)
        return E_FAIL;
    // Swapping 1 and 2 is its own inverse, so this table has the same content as the one in
    // SetFlashControlMode.
    static constexpr UINT32 kBack[] = {0, 2, 1};
    if (m_flashMode > 2)
        return E_INVALIDARG;
    *pMode = kBack[m_flashMode];
    return S_OK;
}

STDMETHODIMP CAdvCI3A::SetTorchMode(UINT32 on)
{
    ScopedCriticalSection lock(&m_mainLock);
    if ((m_flashCapabilityWord & 2) == 0 || m_capturePending != 0)
        return E_FAIL;
    // The torch word uses 1 for on and 2 for off. While it is 0 no record is sent and it stays 0,
    // yet the AE input state still receives the request.
    const UINT32 requested = on != 0 ? 1 : 2;
    if (m_torchState != 0 && requested != m_torchState)
    {
        m_torchState = requested;
        ControlRecord record(kSetExtendedControl, 8);
        // The record has its own coding, 2 for on and 0 for off, followed by the power last
        // accepted by the driver.
        record.U64(32, requested == 1 ? 2 : 0);
        record.U32(40, m_torchPower[0]);
        Echo(this, record, "CAdvCI3A::SetTorchMode");
    }
    m_ifState.aeTorch = requested;
    DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::SetTorchMode: %u", requested);
    return S_OK;
}

STDMETHODIMP CAdvCI3A::GetTorchMode(UINT32 *pOn)
{
    ScopedCriticalSection lock(&m_mainLock);
    if ((m_flashCapabilityWord & 2) == 0)
        return E_FAIL;
    return Answer(pOn, m_torchState == 1 ? 1u : 0u);
}

STDMETHODIMP CAdvCI3A::SetTorchPower(UINT32 power)
{
    ScopedCriticalSection lock(&m_mainLock);
    if ((m_flashCapabilityWord & 2) == 0 || m_ksControl == nullptr)
        return E_FAIL;
    KSPROPERTY property = {};
    property.Set = KSPROPSETID_OrvexFlash;
    property.Id = 1;
    property.Flags = KSPROPERTY_TYPE_SET;
    // The request is the 24-byte property followed by one word of 2 and four zero bytes, so its
    // size is larger than KSPROPERTY itself.
    BYTE request[32] = {};
    std::memcpy(request, &property, sizeof(property));
    const UINT32 third = 2;
    std::memcpy(request + sizeof(KSPROPERTY), &third, sizeof(third));
    ULONG returned = 0;
    const HRESULT hr = m_ksControl->KsProperty(reinterpret_cast<PKSPROPERTY>(request), sizeof(request), &power,
                                               sizeof(power), &returned);
    // Stored only on success, so GetTorchPower and the record of SetTorchMode show a power the
    // driver accepted.
    if (SUCCEEDED(hr))
        m_torchPower[0] = power;
    return hr;
}

STDMETHODIMP CAdvCI3A::GetTorchPower(UINT32 *pPower)
{
    ScopedCriticalSection lock(&m_mainLock);
    if ((m_flashCapabilityWord & 2) == 0)
        return E_FAIL;
    return Answer(pPower, m_torchPower[0]);
}

// ---------------------------------------------------------------------------------------------------------------
// Scene and effect modes.

HRESULT CAdvCI3A::GetSceneModeCode(UINT32 *pMode)
{
    ScopedCriticalSection lock(&m_mainLock);
    return Answer(pMode, m_ifState.sceneMode);
}

HRESULT CAdvCI3A::GetControlPreset(UINT32 *pPreset)
{
    ScopedCriticalSection lock(&m_mainLock);
    return Answer(pPreset, m_controlPreset);
}

HRESULT CAdvCI3A::SetControlPreset(UINT32 preset)
{
    constexpr UINT32 kLastPreset = 10;
    if (preset > kLastPreset)
        return E_INVALIDARG;
    ScopedCriticalSection lock(&m_mainLock);
    m_controlPreset = preset;
    return S_OK;
}

HRESULT CAdvCI3A::ApplySceneMode(UINT32 mode, UINT32 apply)
{
    ScopedCriticalSection lock(&m_mainLock);
    // The backlight word and the manual picture adjustments are reset ahead of the checks, so a
    // refused mode clears them as well.
    m_ifState.backlight = 0;
    m_ispInput.manual_brightness = m_ispInput.manual_contrast = m_ispInput.manual_hue = 0;
    m_ispInput.manual_saturation = 0;
    if (mode > kMaxSceneMode)
        return E_INVALIDARG;
    if (mode == 5)
        return E_NOTIMPL;
    const SceneRow &row = kScenes[mode];
    const UINT32 night = mode == 4 || mode == 6 ? 1 : 0;
    HRESULT hr = S_OK;
    if (apply != 0)
    {
        // Applied directly instead of through SetAfMode, which would send a focus record and start
        // a focus run; the focus block is therefore filled in by hand below.
        ApplyAfMode(row.af, 1);
        UINT64 focusFlags = 0;
        ConvertFocusMode(row.af, &focusFlags, 0);
        ControlBlock(EXT_CONTROL_FOCUS).flags = focusFlags;
        SetAwbMode(row.awb);
        SetPowerLineFrequency(row.flicker);
        SetFlashControlMode(row.flash);
        // Scenes run with automatic exposure. This must come before the operation mode is set for
        // scene 2 below, because ApplyAeMode resets that field to 0.
        SetAeMode(0);
        SetAeMeteringMode(row.metering);
        SetEffectMode(0);
        if (mode == 10)
            m_ifState.backlight = 2;
        if (mode == 2)
            m_aeInput.operation_mode = 2;
        ControlRecord record(kSetExposurePriority, 0);
        record.U32(656, mode == 2 ? 5 : 1);
        hr = Echo(this, record, "CAdvCI3A::ApplySceneMode");
        // Leaves before the scene is stored, so after a failed record GetSceneModeCode still
        // reports the old one although the settings above were applied.
        if (FAILED(hr))
            return hr;
    }
    // The driver is told only when the scene changes, with 1 for modes 4 and 6 and 0 otherwise.
    // Its answer is traced and does not affect the result.
    if (mode != m_ifState.sceneMode && m_ksControl != nullptr)
    {
        KSPROPERTY property = {};
        property.Set = KSPROPSETID_OrvexDriverPrivate;
        property.Id = 8;
        property.Flags = KSPROPERTY_TYPE_SET;
        UINT32 value = night;
        ULONG returned = 0;
        const HRESULT nightResult =
            m_ksControl->KsProperty(&property, sizeof(property), &value, sizeof(value), &returned);
        DmftTrace(DMFT_TRACE_VERBOSE, "CAdvCI3A::ApplySceneMode: night %u 0x%08x", night,
                  static_cast<unsigned>(nightResult));
    }
    m_ifState.nightFlag = night;
    m_ifState.sceneMode = mode;
    return hr;
}

HRESULT CAdvCI3A::SetSceneModeCode(UINT32 mode)
{
    ScopedCriticalSection lock(&m_mainLock);
    // Read before ApplySceneMode replaces it, so that the record and the scene block are written
    // for an actual change only.
    const UINT32 stored = m_ifState.sceneMode;
    const HRESULT hr = ApplySceneMode(mode, 1);
    if (SUCCEEDED(hr) && mode != stored)
    {
        UINT64 flags = 0;
        ConvertSceneMode(mode, &flags, 0);
        ControlRecord record(kSetExtendedControl, 7);
        record.U64(32, flags);
        Echo(this, record, "CAdvCI3A::SetSceneModeCode");
        StoreSceneMode(flags);
    }
    DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::SetSceneModeCode: %u 0x%08x", mode, static_cast<unsigned>(hr));
    return hr;
}

HRESULT CAdvCI3A::GetEffectMode(UINT32 *pCode)
{
    ScopedCriticalSection lock(&m_mainLock);
    return Answer(pCode, m_ifState.effectMode);
}

HRESULT CAdvCI3A::SetEffectMode(UINT32 code)
{
    ScopedCriticalSection lock(&m_mainLock);
    // An unknown code fails before the ISP input is touched, so the former effect stays in force
    // and stays the reported one.
    const HRESULT hr = ApplyImageEffectFlags(&m_ispInput, code);
    if (FAILED(hr))
    {
        DmftTrace(DMFT_TRACE_WARNING, "CAdvCI3A::SetEffectMode: %u refused", code);
        return hr;
    }
    m_ifState.effectMode = code;
    return S_OK;
}

// ---------------------------------------------------------------------------------------------------------------
// Mode codes and their kernel-streaming counterparts (direction 1: from the kernel-streaming code).

HRESULT CAdvCI3A::ConvertSceneMode(UINT64 value, UINT64 *out, UINT32 direction)
{
    return ConvertByTable(kSceneModes, std::size(kSceneModes), value, out, direction);
}

HRESULT CAdvCI3A::ConvertIsoPreset(UINT64 value, UINT64 *out, UINT32 direction)
{
    const HRESULT hr = ConvertByTable(kIsoPresets, std::size(kIsoPresets), value, out, direction);
    if (FAILED(hr))
        DmftTrace(DMFT_TRACE_WARNING, "CAdvCI3A::ConvertIsoPreset: %llu not known",
                  static_cast<unsigned long long>(value));
    return hr;
}

HRESULT CAdvCI3A::ConvertWhiteBalancePreset(UINT64 value, UINT64 *out, UINT32 direction)
{
    if (out == nullptr)
        return E_INVALIDARG;
    if (direction == 1)
    {
        static constexpr CodePair kFrom[] = {{4, 1}, {2, 2}, {7, 3}, {3, 4}, {1, 5}, {6, 6}};
        return ConvertByTable(kFrom, std::size(kFrom), value, out, 1);
    }
    // Mode 8 has no preset and gets E_NOTIMPL, which sets it apart from codes the table does not
    // know.
    if (value == 8)
    {
        *out = 0;
        return E_NOTIMPL;
    }
    // Two tables are needed because the mapping is not one to one: modes 4 and 9 both become
    // preset 1, but preset 1 leads back to 4.
    static constexpr CodePair kTo[] = {{1, 5}, {2, 2}, {3, 4}, {4, 1}, {9, 1}, {6, 6}, {7, 3}};
    return ConvertByTable(kTo, std::size(kTo), value, out, 0);
}

HRESULT CAdvCI3A::ConvertFocusMode(UINT64 value, UINT64 *out, UINT32 direction)
{
    if (out == nullptr)
        return E_INVALIDARG;
    if (direction != 1)
    {
        // Mode 4 has no row: converting it writes 0 and fails, so callers that ignore the result
        // work with empty flags.
        static constexpr CodePair kTo[] = {{0, 0x40001}, {1, 0x40100},   {2, 0x1000002}, {3, 0x10001},
                                           {5, 0x20001}, {6, 0x2000002}, {7, 0x2},       {8, 0x4000002}};
        return ConvertByTable(kTo, std::size(kTo), value, out, 0);
    }
    // The order of the tests decides when several bits are set: 20, then 19, 0, 8 and 1, with
    // higher bits refining the last three. 0x10001 has bits 0 and 16 and gives 3, 0x1000002 has
    // bits 1 and 24 and gives 2, and a plain 2 gives 7.
    auto bit = [&](int b) { return (value & (1ull << b)) != 0; };
    if (bit(20))
        *out = 6;
    else if (bit(19))
        *out = 2;
    else if (bit(0))
        *out = bit(16) ? 3 : bit(17) ? 5 : 0;
    else if (bit(8))
        *out = bit(12) ? 4 : 1;
    else if (bit(1))
        *out = bit(24) ? 2 : bit(25) ? 6 : bit(26) ? 8 : 7;
    else
    {
        *out = 0;
        return E_INVALIDARG;
    }
    return S_OK;
}
