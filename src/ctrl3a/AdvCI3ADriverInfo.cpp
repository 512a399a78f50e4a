// The driver's sensor information: a 52-byte record the driver reports on its sensor-information set when a
// control record of that set arrives. The controller hands it to the extension object's video-conferencing
// controls, takes its poor-light report into the tone-curve input, sends its control word back to the driver and
// takes its framing window as the digital window. Also the table through which the controller reaches the
// extension object that owns it.
#include "common/Tracing.h"
#include "common/mfhelpers.h"
#include "ctrl3a/AdvCI3A.h"
#include "ctrl3a/AdvCI3AInternal.h"
#include "ctrl3a/AdvCIFeatureTable.h"

#include <cmath>
#include <cstring>

namespace
{
DEFINE_GUID(kSetSensorInformation, 0x7D921AFF, 0x5B77, 0x42C7, 0x81, 0x2C, 0xD5, 0xFC, 0x64, 0x99, 0x31, 0x01);
DEFINE_GUID(kSetControlWord, 0xE3359A43, 0xA250, 0x4506, 0xA4, 0xD1, 0x7A, 0x05, 0x51, 0xE5, 0xB4, 0x3B);

constexpr ULONG kSensorInformationBytes = 52;
constexpr size_t kPoorLightAt = 20;
constexpr size_t kFramingAt = 32;
constexpr size_t kWindowAt = 36;
constexpr size_t kControlWordAt = 48;
// The transform's callbacks that take a framing window and then apply it.
constexpr UINT32 kDigitalWindowValueCallback = 5;
constexpr UINT32 kDigitalWindowApplyCallback = 6;
constexpr DWORD kSettingYoqaEccEnabled = 91;
constexpr DWORD kSettingEnablePoorLightCondition = 95;

const AdvCIExtControlOps *g_extControlOps = nullptr;

// A window the digital window can take: finite, a size in (0, 1] and an origin that keeps it inside the frame.
bool IsUsableWindow(const float w[3])
{
    constexpr float kSlack = 1e-4f;
    for (UINT32 i = 0; i < 3; ++i)
        if (!std::isfinite(w[i]))
            return false;
    return w[2] > 0.0f && w[2] <= 1.0f && w[0] >= 0.0f && w[1] >= 0.0f && w[0] + w[2] <= 1.0f + kSlack &&
           w[1] + w[2] <= 1.0f + kSlack;
}
} // namespace

void SetAdvCIExtControlOps(const AdvCIExtControlOps *ops)
{
    g_extControlOps = ops;
}

const AdvCIExtControlOps *GetAdvCIExtControlOps()
{
    return g_extControlOps;
}

void CAdvCI3ABase::SendKsPropertyE335(UINT32 value)
{
    if (m_ksControl == nullptr)
    {
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3ABase::SendKsPropertyE335: no driver for %u", value);
        return;
    }
    KSPROPERTY property = {};
    property.Set = kSetControlWord;
    property.Id = 0;
    property.Flags = KSPROPERTY_TYPE_SET;
    ULONG returned = 0;
    const HRESULT hr = m_ksControl->KsProperty(&property, sizeof(property), &value, sizeof(value), &returned);
    if (FAILED(hr))
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3ABase::SendKsPropertyE335: %u failed 0x%08x", value,
                  static_cast<unsigned>(hr));
}

void CAdvCI3ABase::SetPoorLightCondition(INT8 flag)
{
    const bool enabled = IsToneCurveInputEnabled();
    if (enabled)
        m_poorLightCondition = static_cast<UINT8>(flag & 1);
    DmftTrace(DMFT_TRACE_INFO, "CAdvCI3ABase::SetPoorLightCondition: %d, tone curve %s, flag %u", flag,
              enabled ? "on" : "off", m_poorLightCondition);
}

const AdvCIExtControlOps *CAdvCI3A::ExtControlOps() const
{
    return m_ownerUnknown != nullptr ? GetAdvCIExtControlOps() : nullptr;
}

bool CAdvCI3A::ApplyDriverSensorInformation()
{
    BYTE info[kSensorInformationBytes] = {};
    ULONG returned = 0;
    const HRESULT hr = GetDriverProperty(kSetSensorInformation, 0, info, sizeof(info), &returned);
    // A failed or short read changes nothing; the drain goes on.
    if (FAILED(hr) || returned < kSensorInformationBytes)
    {
        DmftTrace(DMFT_TRACE_WARNING, "CAdvCI3A::OnControlEvent: sensor information not read (0x%08x, %u bytes)",
                  static_cast<unsigned>(hr), static_cast<unsigned>(returned));
        return true;
    }
    const AdvCIExtControlOps *ops = ExtControlOps();
    if (ops == nullptr)
    {
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3A::OnControlEvent: sensor information without the extension object");
        return false;
    }
    // The extension object takes its own copy of the whole record.
    BYTE copy[kSensorInformationBytes];
    std::memcpy(copy, info, sizeof(copy));
    (void)ops->setYoqaControls(m_ownerUnknown, ctrl3a::ReadOr(kSettingYoqaEccEnabled, 0), copy);
    const UINT32 poorLight =
        ctrl3a::RecordU32(info, kPoorLightAt) & ctrl3a::ReadOr(kSettingEnablePoorLightCondition, 0);
    const UINT32 framing = ctrl3a::RecordU32(info, kFramingAt);
    float window[3] = {0.0f, 0.0f, 1.0f};
    if (framing != 0)
        std::memcpy(window, info + kWindowAt, sizeof(window));
    {
        ScopedCriticalSection lock(&m_mainLock);
        SetPoorLightCondition(static_cast<INT8>(poorLight));
    }
    SendKsPropertyE335(ctrl3a::RecordU32(info, kControlWordAt));

    const UINT32 platform = GetPlatformCode();
    if (platform == 13 || platform == 14)
    {
        // These platforms frame in the transform: its window callback takes the window, its apply callback then
        // applies it.
        DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::OnControlEvent: platform %u frames in the transform", platform);
        FireClassCallback(kDigitalWindowValueCallback, window);
        FireClassCallback(kDigitalWindowApplyCallback, nullptr);
        return true;
    }
    ScopedCriticalSection lock(&m_mainLock);
    if (m_regionUpdateMode == 2 || framing != 0)
        TakeFramingWindow(window);
    return true;
}

void CAdvCI3A::TakeFramingWindow(const float window[3])
{
    if (!IsUsableWindow(window))
    {
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3A::OnControlEvent: framing window {%f, %f, %f} refused", window[0],
                  window[1], window[2]);
        return;
    }
    SetDigitalWindow(0, window);
    DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::OnControlEvent: framing window {%f, %f, %f}", window[0], window[1],
              window[2]);
}
