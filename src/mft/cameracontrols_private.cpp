// The transform's private property sets and the per-frame settings set, and the feature-conflict check that
// gates the camera features which cannot run together.
#include "mft/cameracontrols.h"
#include "mft/cameracontrols_bytes.h"

#include "common/RegistrySettings.h"
#include "common/Tracing.h"
#include "ctrl3a/AdvCI3A.h"
#include "ctrl3a/SensorSettingsScheduler.h"
#include "features/AdvCIExtControl.h"
#include "features/AdvCIHDR.h"
#include "features/AdvCIULL.h"
#include "features/AdvCIYoqa.h"
#include "mft/dmftglobals.h"
#include "mft/multipinmft.h"
#include "pins/imageoutpin.h"
#include "pins/outpin.h"

#include <algorithm>
#include <cstring>

using namespace cameracontrols;

namespace
{
DEFINE_GUID(kFrameRateSet, 0xd5efd827, 0x3eda, 0x4464, 0xb6, 0xbe, 0xea, 0x64, 0x5d, 0x8e, 0xce, 0x52);
DEFINE_GUID(kLockSet, 0x5f2dcb33, 0xd51b, 0x43ec, 0xbd, 0xa3, 0xb7, 0x7d, 0xca, 0x68, 0x7f, 0x86);
DEFINE_GUID(kLowLightSet, 0xbc2851d0, 0xd901, 0x4fe2, 0xa5, 0x7e, 0xbf, 0x93, 0x79, 0x44, 0xfc, 0x78);
DEFINE_GUID(kHdrSet, 0xde06d635, 0x05a3, 0x4787, 0x8c, 0xeb, 0x05, 0x85, 0xc3, 0xb9, 0x1c, 0x0d);
DEFINE_GUID(kExposureFeatureSet, 0x71811f15, 0x9c38, 0x4781, 0x98, 0x2a, 0x79, 0xff, 0x68, 0x6e, 0x1c, 0x84);
DEFINE_GUID(kTrackingSet, 0x9325f1ba, 0x39df, 0x4146, 0xb2, 0x77, 0xc6, 0xd0, 0x81, 0x8a, 0xdc, 0x44);
DEFINE_GUID(kEffectLevelSet, 0xa37c3db4, 0x1178, 0x4e2c, 0x8b, 0xfb, 0xb4, 0x2f, 0x13, 0x1f, 0x91, 0xbd);
DEFINE_GUID(kFrameCallbackSet, 0x4fc1f2c6, 0xaa97, 0x49c7, 0x8c, 0x66, 0x9f, 0xe0, 0x40, 0xe7, 0x67, 0x7a);
DEFINE_GUID(kEffectSwitchA, 0x12108404, 0xb148, 0x4c2a, 0xbc, 0xa8, 0x53, 0x54, 0x5f, 0x8d, 0xe4, 0x63);
DEFINE_GUID(kEffectSwitchB, 0x2af06d0e, 0x9026, 0x4420, 0xa3, 0x76, 0x0f, 0xd1, 0x32, 0x3d, 0xc6, 0xde);
DEFINE_GUID(kVideoHdrSet, 0x370d51e4, 0xaf89, 0x4e3f, 0xa3, 0xba, 0x5c, 0xbe, 0xa7, 0x33, 0xbf, 0x5d);
DEFINE_GUID(kCapturePurposeSet, 0x29e74054, 0xeac7, 0x4fef, 0xbc, 0xe7, 0xfa, 0xa4, 0x0a, 0x34, 0xab, 0xf2);
DEFINE_GUID(kRotationSet, 0x729b4acc, 0x22f9, 0x4653, 0x9e, 0x86, 0x2f, 0x47, 0xe5, 0x6e, 0x13, 0x4a);
DEFINE_GUID(kIspModeSet, 0x7ddc061d, 0xc83e, 0x463b, 0xbd, 0xd8, 0x35, 0xfe, 0xb9, 0x21, 0xa2, 0x5a);

// The module information record's module-type byte.
constexpr size_t kModuleTypeByte = 161;
constexpr UINT32 kMaxSequenceItems = 18;
constexpr UINT32 kSequenceHeader = 40;

// Length 0 gives the size and 0x800700EA, a shorter length 0x800700EA; S_OK when the length is enough.
HRESULT CheckLength(ULONG length, ULONG size, ULONG *pBytesReturned)
{
    if (length == 0)
    {
        *pBytesReturned = size;
        return kMoreData;
    }
    return length < size ? kMoreData : S_OK;
}

// Per-frame capability record: five items (exposure time, compensation, ISO, then focus or confirmation).
void FillPerFrameCapability(BYTE *p, UINT32 size, bool focus, UINT32 isoMinimum, UINT32 isoMaximum, UINT32 focusMinimum,
                            UINT32 focusMaximum)
{
    std::memset(p, 0, size);
    Put<UINT32>(p, 0, size);
    Put<UINT32>(p, 4, 5);
    Put<UINT32>(p, 16, 40);
    Put<UINT32>(p, 20, 1);
    Put<UINT64>(p, 24, 0x300000000ull);
    Put<UINT64>(p, 32, 5000);
    Put<UINT64>(p, 40, 5000);
    Put<UINT64>(p, 48, 5000000);
    Put<UINT32>(p, 56, 32);
    Put<UINT32>(p, 60, 3);
    Put<UINT64>(p, 64, 0x100000002ull);
    Put<INT32>(p, 80, -2);
    Put<INT32>(p, 84, 2);
    Put<UINT32>(p, 88, 32);
    Put<UINT32>(p, 92, 4);
    Put<UINT64>(p, 96, 0x80000000000001ull);
    Put<UINT32>(p, 104, 100);
    Put<UINT32>(p, 112, isoMinimum);
    Put<UINT32>(p, 116, isoMaximum);
    if (focus)
    {
        Put<UINT32>(p, 120, 32);
        Put<UINT32>(p, 124, 5);
        Put<UINT64>(p, 128, 0x200000000ull);
        Put<UINT32>(p, 136, 1);
        Put<UINT32>(p, 144, focusMinimum);
        Put<UINT32>(p, 148, focusMaximum);
        Put<UINT32>(p, 152, 16);
        Put<UINT32>(p, 156, 6);
    }
    else
    {
        Put<UINT32>(p, 120, 16);
        Put<UINT32>(p, 124, 6);
    }
}
} // namespace

HRESULT CMultipinMft::ResolveFeatureConflicts(UINT32 feature)
{
    return m_cameraControls.ResolveFeatureConflicts(feature);
}

bool CMultipinMft::IsEffectPropertySupported(const KSPROPERTY *pProperty)
{
    return m_cameraControls.IsEffectPropertySupported(pProperty);
}

bool CCameraControls::IsEffectPropertySupported(const KSPROPERTY *pProperty)
{
    CAdvCI3A *ci3a = m_pOwner->m_pCi3AObj;
    if (ci3a != nullptr && ci3a->IsOV5693Module())
        return false;
    if (TextIn(m_pOwner->GetSensorName(), {"OV7251", "VD55G0"}) &&
        TextIn(m_pOwner->GetModuleHardwareId(), {"QHWX0072", "QHWX0074", "QHWX0192", "QHWX0202", "QHWX0212", "QHWX0176",
                                                 "QHWX0222", "QHWX0342", "QHWX0432"}))
        return false;
    DWORD disable = 2;
    RegistrySettings::Instance()->GetValue(127, &disable);
    if (disable == 0)
        return false;
    // The effects themselves (the effect-level set, video HDR, eye-gaze correction, background segmentation and
    // the digital window) are off on a module whose driver record says its type is 5.
    const bool effect = pProperty != nullptr &&
                        (pProperty->Set == kEffectLevelSet ||
                         (pProperty->Set == KSPROPERTYSETID_ExtendedCameraControl &&
                          (pProperty->Id == 30 || pProperty->Id == 40 || pProperty->Id == 41 || pProperty->Id == 43)));
    return !effect || m_pOwner->m_moduleInfo[kModuleTypeByte] != 5;
}

HRESULT CCameraControls::ResolveFeatureConflicts(UINT32 feature)
{
    CMultipinMft *owner = m_pOwner;
    CAdvCI3A *ci3a = owner->m_pCi3AObj;
    // HDR runs while the extension object's HDR object captures, low light while its low-light object is
    // configured; without those objects the features run while their last switch turned them on.
    CAdvCIExtControl *extension = owner->GetExtControl();
    const CAdvCIHDR *hdrObject = extension != nullptr ? extension->GetHdrControl() : nullptr;
    const CAdvCIULL *ullObject = extension != nullptr ? extension->GetUllControl() : nullptr;
    const bool hdr =
        hdrObject != nullptr ? hdrObject->IsCapturing() : m_hdrOn != 0 || (ci3a != nullptr && ci3a->GetHdrBusy() != 0);
    const bool exposureFeature = ci3a != nullptr && ci3a->GetControlState().exposureFeatureMode != 0;
    const bool lowLight = ullObject != nullptr
                              ? ullObject->IsActive()
                              : m_lowLightActive != 0 || (ci3a != nullptr && ci3a->GetUllCaptureWord() != 0);
    const bool sequence = owner->m_photoSequenceMode != 0 || owner->m_variableSequenceMode != 0;
    // The warm-start flag the last warm-start SET stored: the still pin's while the driver answers it.
    const bool warmStart = (owner->m_stillStreamPresent != 0 ? m_stillWarmStart : m_warmStart) != 0;
    bool refused = false;
    bool offHdr = false, offExposure = false, offLowLight = false;
    const char *reason = nullptr;
    switch (feature)
    {
    case 0:
        refused = m_advancedPhotoActive != 0;
        reason = "advanced photo runs";
        offHdr = hdr;
        offExposure = exposureFeature;
        offLowLight = lowLight;
        break;
    case 3:
        refused = sequence || warmStart || exposureFeature;
        reason = "photo sequence, warm start or the exposure feature";
        offLowLight = lowLight;
        break;
    case 5:
        refused = sequence || warmStart || hdr || exposureFeature;
        reason = "photo sequence, warm start, HDR or the exposure feature";
        break;
    case 7:
        refused = m_advancedPhotoActive != 0 || hdr;
        reason = "advanced photo or HDR runs";
        offLowLight = lowLight;
        break;
    case 11:
        refused = extension != nullptr && extension->IsObjectTrackingOn();
        reason = "object tracking runs";
        break;
    case 12:
        refused = ci3a != nullptr && ci3a->GetControlState().trackingConflict != 0;
        reason = "the 3A tracking conflict";
        break;
    case 13:
        refused = sequence || warmStart || exposureFeature;
        reason = "photo sequence, warm start or the exposure feature";
        break;
    default:
        return S_OK;
    }
    if (refused)
    {
        DmftTrace(DMFT_TRACE_WARNING, "CMultipinMft::ResolveFeatureConflicts feature %u refused: %s", feature, reason);
        return E_FAIL;
    }
    HRESULT hr = S_OK;
    const BYTE zero[16] = {};
    if (offHdr)
    {
        hr = DriverSet(kHdrSet, 0, zero, 16);
        if (SUCCEEDED(hr))
            m_hdrOn = 0;
    }
    if (offExposure)
    {
        hr = DriverSet(kExposureFeatureSet, 0, zero, 8);
        if (SUCCEEDED(hr) && ci3a != nullptr)
            ci3a->SetExposureFeatureMode(0);
    }
    if (offLowLight)
    {
        hr = DriverSet(kLowLightSet, 0, zero, 16);
        if (SUCCEEDED(hr))
            m_lowLightActive = 0;
    }
    return hr;
}

HRESULT CCameraControls::EffectLevel(PKSPROPERTY pProperty, BYTE *pData, ULONG ulDataLength, ULONG *pBytesReturned)
{
    constexpr ULONG kSize = 64;
    if (pProperty == nullptr)
        return E_POINTER;
    *pBytesReturned = 0;
    HRESULT hr = CheckLength(ulDataLength, kSize, pBytesReturned);
    if (FAILED(hr))
        return hr;
    if (pData == nullptr)
        return E_INVALIDARG;
    *pBytesReturned = kSize;
    CAdvCIExtControl *extension = m_pOwner->GetExtControl();
    CAdvCIYoqa *effects = extension != nullptr ? extension->GetYoqaControl() : nullptr;
    if (effects == nullptr)
        return E_INVALIDARG;
    const bool kind16 = DmftGlobals().platform.PlatformKind() == 16;
    if ((pProperty->Flags & KSPROPERTY_TYPE_GET) != 0)
    {
        Put<UINT32>(pData, 8, kSize);
        Put<UINT64>(pData, 16, effects->GetBeautify() != 0 && !kind16 ? 1 : 0);
        Put<UINT64>(pData, 24, 0);
        Put<UINT32>(pData, 32, effects->GetBeautifyLevel());
        Put<UINT32>(pData, 36, 0);
        Put<UINT32>(pData, 44, 0);
        if (!IsEffectPropertySupported(pProperty) || kind16)
            return kNotSupported;
        Put<UINT64>(pData, 24, 1);
        return S_OK;
    }
    if ((pProperty->Flags & KSPROPERTY_TYPE_SET) == 0)
        return S_OK;
    const UINT32 level = U32(pData, 32);
    if (U32(pData, 0) != 1 || level < 1 || level > 3)
        return E_INVALIDARG;
    if (effects->GetEyeContact() != 0)
        return S_FALSE;
    return effects->UpdateFaceBeautify(static_cast<UINT32>(U64(pData, 16)), level);
}

HRESULT CCameraControls::Private(PKSPROPERTY pProperty, ULONG ulPropertyLength, BYTE *pData, ULONG ulDataLength,
                                 ULONG *pBytesReturned, bool *pHandled)
{
    const GUID &set = pProperty->Set;
    const ULONG id = pProperty->Id;
    const bool get = (pProperty->Flags & KSPROPERTY_TYPE_GET) != 0;
    const bool setFlag = (pProperty->Flags & KSPROPERTY_TYPE_SET) != 0;
    CMultipinMft *owner = m_pOwner;
    CAdvCI3A *ci3a = owner->m_pCi3AObj;
    *pHandled = true;
    HRESULT hr = S_OK;
    if (set == kFrameRateSet)
    {
        *pBytesReturned = 0;
        if (FAILED(hr = CheckLength(ulDataLength, 4, pBytesReturned)))
            return hr;
        if (pData == nullptr)
            return S_OK;
        if (!get)
            return E_INVALIDARG;
        *pBytesReturned = 4;
        const UINT32 category = id == 0 ? 0 : id == 1 ? 1 : id == 2 ? 4 : 0xFFFFFFFF;
        if (category != 0xFFFFFFFF)
            Put<UINT32>(pData, 0, owner->GetMeasuredFrameRate(category));
        return S_OK;
    }
    if (set == KSPROPERTYSETID_PerFrameSettingControl && id <= 2)
        return PerFrame(pProperty, pData, ulDataLength, pBytesReturned);
    if (set == kLockSet && id >= 1 && id <= 3)
        return Lock(pProperty, pData, ulDataLength, pBytesReturned);
    if (set == kLowLightSet || set == kHdrSet)
        return LowLightOrHdr(pProperty, ulPropertyLength, pData, ulDataLength, pBytesReturned, set == kLowLightSet);
    if (set == kTrackingSet)
    {
        *pBytesReturned = 0;
        if (FAILED(hr = CheckLength(ulDataLength, 68, pBytesReturned)))
            return hr;
        if (pData == nullptr)
            return S_OK;
        if (!get && !setFlag)
            return E_INVALIDARG;
        if (setFlag && U32(pData, 8) != 0 && FAILED(hr = ResolveFeatureConflicts(12)))
            return hr;
        hr = Driver(pProperty, ulPropertyLength, pData, ulDataLength, pBytesReturned);
        if (SUCCEEDED(hr))
            *pBytesReturned = 68;
        return hr;
    }
    if (set == kEffectLevelSet)
        return EffectLevel(pProperty, pData, ulDataLength, pBytesReturned);
    if (set == kEffectSwitchA || set == kEffectSwitchB)
    {
        // Two switches of the video-conferencing effects object: A its feature bit 3, B its bit 6.
        const ULONG size = 40;
        *pBytesReturned = 0;
        if (FAILED(hr = CheckLength(ulDataLength, size, pBytesReturned)))
            return hr;
        CAdvCIExtControl *extension = owner->GetExtControl();
        CAdvCIYoqa *effects = extension != nullptr ? extension->GetYoqaControl() : nullptr;
        if (pData == nullptr || effects == nullptr)
            return E_INVALIDARG;
        *pBytesReturned = size;
        const bool switchA = set == kEffectSwitchA;
        if (get)
        {
            Put<UINT32>(pData, 8, size);
            Put<UINT64>(pData, 16, (switchA ? effects->GetBit3() : effects->GetPrivacy()) != 0 ? 1 : 0);
            Put<UINT64>(pData, 24, 0);
            return S_OK;
        }
        if (!setFlag)
            return S_OK;
        if (U32(pData, 0) != 1)
            return E_INVALIDARG;
        const UINT32 value = static_cast<UINT32>(U64(pData, 16));
        (void)(switchA ? effects->SetFeatureBit3(value) : effects->SetFeatureBit6(value));
        return S_OK;
    }
    if (set == kFrameCallbackSet)
    {
        *pBytesReturned = 0;
        if (FAILED(hr = CheckLength(ulDataLength, 112, pBytesReturned)))
            return hr;
        if (pData == nullptr)
            return E_INVALIDARG;
        *pBytesReturned = 112;
        if (!setFlag)
            return S_OK;
        if (U32(pData, 0) != 1 || id != 0 || U32(pData, 32) != 1)
            return E_INVALIDARG;
        // The registration and the face object's value are taken; the callback address in the property data is the
        // caller's and is never called: frame callbacks come through the in-process registration.
        m_frameCallbackRegistered = 1;
        owner->m_externalFrameCallbackRegistered = 1;
        if (const UINT64 value = U64(pData, 40); value != 0)
            owner->m_externalFrameCallback[0] = value;
        return S_OK;
    }
    if (set == kVideoHdrSet)
    {
        KSPROPERTY extended = *pProperty;
        extended.Set = KSPROPERTYSETID_ExtendedCameraControl;
        extended.Id = 30;
        bool toDriver = false;
        return Extended(&extended, ulPropertyLength, pData, ulDataLength, pBytesReturned, &toDriver);
    }
    if (set == kCapturePurposeSet)
    {
        *pBytesReturned = 0;
        if (FAILED(hr = CheckLength(ulDataLength, 40, pBytesReturned)))
            return hr;
        if (pData == nullptr)
            return E_INVALIDARG;
        *pBytesReturned = 40;
        if (get)
        {
            Put<UINT32>(pData, 0, 1);
            Put<UINT32>(pData, 8, 40);
            Put<UINT64>(pData, 16, owner->m_capturePurpose);
            Put<UINT64>(pData, 24, 3);
            return S_OK;
        }
        if (!setFlag)
            return S_OK;
        if (U32(pData, 0) != 1)
            return E_INVALIDARG;
        if (owner->m_capturePurpose == 0)
            return S_FALSE;
        const UINT64 requested = U64(pData, 16);
        if (requested == owner->m_capturePurpose)
            return S_OK;
        owner->m_capturePurpose = static_cast<UINT32>(requested);
        const UINT32 mode = requested == 1 ? 1 : 2;
        if (ci3a != nullptr && FAILED(hr = ci3a->SelectIspConfigTable(mode)))
            return hr;
        const BYTE value = static_cast<BYTE>(mode);
        return DriverSet(kIspModeSet, 24, &value, 1);
    }
    if (set == kRotationSet)
    {
        if (FAILED(hr = CheckLength(ulDataLength, 32, pBytesReturned)))
            return hr;
        if (pData == nullptr)
            return E_INVALIDARG;
        *pBytesReturned = 32;
        if (get)
        {
            Put<UINT32>(pData, 0, 1);
            Put<UINT32>(pData, 8, 32);
            Put<UINT64>(pData, 16, static_cast<UINT64>(((owner->m_rotation % 360) + 360) % 360 / 90));
            Put<UINT64>(pData, 24, 0);
            return S_OK;
        }
        if (!setFlag)
            return S_OK;
        if (U32(pData, 0) != 1)
            return E_INVALIDARG;
        if (owner->m_settings.enableRotation == 0)
            return S_FALSE;
        const UINT64 quarter = U64(pData, 16);
        owner->SetRotation(quarter <= 3 ? static_cast<INT32>(quarter) * 90 : 0);
        return S_OK;
    }
    *pHandled = false;
    return S_OK;
}

HRESULT CCameraControls::PerFrame(PKSPROPERTY pProperty, BYTE *pData, ULONG ulDataLength, ULONG *pBytesReturned)
{
    CMultipinMft *owner = m_pOwner;
    CAdvCI3A *ci3a = owner->m_pCi3AObj;
    const bool get = (pProperty->Flags & KSPROPERTY_TYPE_GET) != 0;
    const bool set = (pProperty->Flags & KSPROPERTY_TYPE_SET) != 0;
    CImageOutPin *still = owner->GetImagePin();
    if (pProperty->Id == 0)
    {
        if (!get)
            return S_OK;
        const bool focus = ci3a != nullptr && ci3a->SupportsFocus();
        const ULONG size = focus ? 168 : 152;
        HRESULT hr = CheckLength(ulDataLength, size, pBytesReturned);
        if (FAILED(hr))
            return hr;
        if (pData == nullptr)
            return E_INVALIDARG;
        *pBytesReturned = size;
        if (ci3a != nullptr && ci3a->IsSpecialCameraKind())
            return kNotSupported;
        UINT32 focusMinimum = 0, focusMaximum = 0;
        if (focus)
            ci3a->GetFocusRange(&focusMinimum, &focusMaximum);
        FillPerFrameCapability(pData, size, focus, owner->m_isoMinimum, owner->m_isoMaximum, focusMinimum,
                               focusMaximum);
        return S_OK;
    }
    if (pProperty->Id == 2)
    {
        if (still != nullptr)
            still->SetPhotoSequenceMode(0);
        if (ci3a != nullptr)
            ci3a->SetStillCaptureMode(0);
        return S_OK;
    }
    if (set)
    {
        if (ulDataLength < kSequenceHeader)
        {
            *pBytesReturned = kSequenceHeader;
            return kMoreData;
        }
        if (pData == nullptr)
            return E_INVALIDARG;
        const UINT32 size = U32(pData, 0);
        const UINT32 count = U32(pData, 4);
        // The record must fit in the data it came in, and hold no more items than a sequence takes.
        if (count < 1 || count > kMaxSequenceItems || size < kSequenceHeader || size > ulDataLength)
            return E_INVALIDARG;
        // The controller's scheduler runs the sequence; a record it refuses (frames that do not fit, an EV past the
        // sensor's range) leaves the previous sequence in place everywhere.
        if (CSensorSettingsScheduler *scheduler = ci3a != nullptr ? ci3a->GetSensorSettingsScheduler() : nullptr)
            if (HRESULT hr = scheduler->SetSequence(pData, size); FAILED(hr))
                return hr;
        m_sequence.assign(pData, pData + size);
        if (still != nullptr)
            still->SetPhotoSequenceMode(count);
        if (ci3a != nullptr)
            ci3a->SetStillCaptureMode(1);
        *pBytesReturned = ulDataLength;
        return S_OK;
    }
    if (!get)
        return S_OK;
    const ULONG needed = m_sequence.empty() ? kSequenceHeader : static_cast<ULONG>(m_sequence.size());
    if (ulDataLength < needed)
    {
        *pBytesReturned = needed;
        return kMoreData;
    }
    if (pData == nullptr)
        return S_OK;
    if (!m_sequence.empty())
        std::memcpy(pData, m_sequence.data(), m_sequence.size());
    else
    {
        std::memset(pData, 0, kSequenceHeader);
        Put<UINT32>(pData, 0, kSequenceHeader);
        Put<UINT32>(pData, 32, 1);
    }
    *pBytesReturned = needed;
    return S_OK;
}

HRESULT CCameraControls::Lock(PKSPROPERTY pProperty, BYTE *pData, ULONG ulDataLength, ULONG *pBytesReturned)
{
    CMultipinMft *owner = m_pOwner;
    CAdvCI3A *ci3a = owner->m_pCi3AObj;
    const ULONG id = pProperty->Id;
    const bool get = (pProperty->Flags & KSPROPERTY_TYPE_GET) != 0;
    const bool set = (pProperty->Flags & KSPROPERTY_TYPE_SET) != 0;
    if (ci3a == nullptr || pData == nullptr)
        return E_INVALIDARG;
    if (ulDataLength < 4)
    {
        *pBytesReturned = 4;
        return kMoreData;
    }
    static const UINT32 kBlocks[4] = {0, EXT_CONTROL_EXPOSURE, EXT_CONTROL_FOCUS, EXT_CONTROL_WHITE_BALANCE};
    const UINT32 block = kBlocks[id];
    const UINT32 locked = static_cast<UINT32>((ci3a->ControlBlock(block).flags >> 2) & 1);
    HRESULT hr = S_OK;
    if (get)
        Put<UINT32>(pData, 0, locked);
    else if (set)
    {
        const UINT32 requested = U32(pData, 0);
        // A camera without focus has no focus to lock or unlock; its lock bit still answers a GET.
        if ((requested != 0 ? 1u : 0u) != locked && id == 2 && !ci3a->SupportsFocus())
            hr = kNotSupported;
        else if ((requested != 0 ? 1u : 0u) != locked)
        {
            BYTE *saved = owner->m_saved3AControls[id - 1];
            Ci3AControlRequest record{};
            if (requested != 0)
            {
                ci3a->GetControlRecord(block, &record);
                std::memcpy(saved, &record, sizeof(record));
                if (id == 1)
                    hr = ci3a->SetExposureTime(4, 300000);
                else if (id == 2)
                    hr = ci3a->SetFocusControl(4, 100);
                else
                {
                    Ci3AControlRequest lockRequest{};
                    lockRequest.flags = (record.flags & 1) != 0 ? 5 : 4;
                    hr = SetWhiteBalanceRecord(ci3a, lockRequest, nullptr);
                }
            }
            else
            {
                std::memcpy(&record, saved, sizeof(record));
                if (id == 1)
                    hr = ci3a->SetExposureTime(record.flags, record.temperature);
                else if (id == 2)
                    hr = ci3a->SetFocusControl(record.flags, record.temperature);
                else
                    hr = SetWhiteBalanceRecord(ci3a, record, nullptr);
            }
        }
    }
    *pBytesReturned = 4;
    return hr;
}

HRESULT CCameraControls::LowLightOrHdr(PKSPROPERTY pProperty, ULONG ulPropertyLength, BYTE *pData, ULONG ulDataLength,
                                       ULONG *pBytesReturned, bool lowLight)
{
    const bool get = (pProperty->Flags & KSPROPERTY_TYPE_GET) != 0;
    const bool set = (pProperty->Flags & KSPROPERTY_TYPE_SET) != 0;
    HRESULT hr = CheckLength(ulDataLength, 16, pBytesReturned);
    if (FAILED(hr))
        return hr;
    if (pData == nullptr)
        return S_OK;
    if (set)
    {
        // The still pin, found by its category, must be stopped for the capture mode to change.
        COutPin *still = m_pOwner->GetStillPin();
        if (still != nullptr && still->GetState() != 0)
            return E_FAIL;
        const UINT32 on = U32(pData, 0);
        if (on != 0 && !(lowLight && m_lowLightActive != 0) && FAILED(hr = ResolveFeatureConflicts(lowLight ? 5 : 3)))
            return hr;
        hr = Driver(pProperty, ulPropertyLength, pData, ulDataLength, pBytesReturned);
        if (SUCCEEDED(hr))
        {
            if (lowLight)
                m_lowLightActive = on != 0 ? 1 : 0;
            else
                m_hdrOn = on != 0 ? 1 : 0;
            *pBytesReturned = 16;
        }
        return hr;
    }
    if (get)
    {
        hr = Driver(pProperty, ulPropertyLength, pData, ulDataLength, pBytesReturned);
        if (SUCCEEDED(hr))
            *pBytesReturned = 16;
        return hr;
    }
    return E_INVALIDARG;
}
