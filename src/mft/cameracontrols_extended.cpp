// The extended camera controls the transform answers: photo modes, 3A modes, zoom, region of interest, the
// digital window and face authentication. Most translate the request into a 3A call, keep a copy of the value
// and signal the one-shot event of the control so that the pipeline's asynchronous request completes.
#include "mft/cameracontrols.h"
#include "mft/cameracontrols_bytes.h"

#include "common/RegistrySettings.h"
#include "common/Tracing.h"
#include "ctrl3a/AdvCI3A.h"
#include "features/AdvCIExtControl.h"
#include "features/AdvCIYoqa.h"
#include "mft/dmftglobals.h"
#include "mft/multipinmft.h"
#include "pins/imageoutpin.h"

#include <platform/crt.h>

#include <algorithm>
#include <cstring>

using namespace cameracontrols;

namespace
{
constexpr HRESULT kNotRunning = static_cast<HRESULT>(0xC0350058);
constexpr UINT32 kFilterPin = 0xFFFFFFFF;
constexpr UINT32 kQ24One = 0x1000000;
constexpr UINT32 kMinimumWindow = 1677721;
constexpr UINT64 kManualIso = 1ull << 55;
constexpr UINT64 kRegionCancel = 0x8000000000000000ull;

// GET answers: Version 1, Size, Result 0.
void Answer(BYTE *p, UINT32 size, UINT64 flags, UINT64 capability)
{
    Put<UINT32>(p, 0, 1);
    Put<UINT32>(p, 8, size);
    Put<UINT32>(p, 12, 0);
    Put<UINT64>(p, 16, flags);
    Put<UINT64>(p, 24, capability);
}

// The fixed payload size of a handled id; 0 for the ids whose size the handler works out.
UINT32 PayloadSize(ULONG id)
{
    switch (id)
    {
    case 11:
    case 12:
    case 13:
    case 19:
    case 20:
    case 24:
    case 26:
        return 64;
    case 16:
        return 56;
    case 21:
        return 80;
    case 43:
        return 48;
    case 1:
    case 2:
    case 3:
    case 4:
    case 6:
    case 7:
    case 9:
    case 10:
    case 23:
    case 28:
    case 30:
    case 33:
    case 35:
    case 36:
    case 40:
    case 41:
        return 40;
    default:
        return 0;
    }
}

bool IsHandledId(ULONG id)
{
    return id == 0 || id == 22 || id == 42 || PayloadSize(id) != 0;
}

bool WindowValid(INT32 x, INT32 y, INT32 size)
{
    const INT64 one = kQ24One;
    return x <= one && y <= one && size >= static_cast<INT64>(kMinimumWindow) && size <= one &&
           static_cast<INT64>(x) + size <= one && static_cast<INT64>(y) + size <= one;
}

} // namespace

void CCameraControls::Signal(ULONG id)
{
    if (id < 64)
        ++m_signals[id];
    m_pOwner->m_eventHandler.SignalOneShotEvent(id);
}

HRESULT CCameraControls::Driver(PKSPROPERTY pProperty, ULONG ulPropertyLength, LPVOID pData, ULONG ulDataLength,
                                ULONG *pBytesReturned)
{
    return m_pOwner->DriverKsProperty(pProperty, ulPropertyLength, pData, ulDataLength, pBytesReturned);
}

HRESULT CCameraControls::DriverSet(REFGUID set, ULONG id, const void *pValue, ULONG size)
{
    KSPROPERTY property{};
    property.Set = set;
    property.Id = id;
    property.Flags = KSPROPERTY_TYPE_SET;
    BYTE copy[16] = {};
    std::memcpy(copy, pValue, std::min<ULONG>(size, sizeof(copy)));
    ULONG returned = 0;
    return Driver(&property, sizeof(property), copy, size, &returned);
}

bool CCameraControls::Dispatch(PKSPROPERTY pProperty, ULONG ulPropertyLength, LPVOID pData, ULONG ulDataLength,
                               ULONG *pBytesReturned, HRESULT *pResult)
{
    BYTE *data = static_cast<BYTE *>(pData);
    if (m_pOwner->m_pCi3AObj != nullptr)
        m_pOwner->m_pCi3AObj->PrepareControls();
    if (pProperty->Set == KSPROPERTYSETID_ExtendedCameraControl)
    {
        if (!IsHandledId(pProperty->Id))
            return false;
        bool toDriver = false;
        *pResult = Extended(pProperty, ulPropertyLength, data, ulDataLength, pBytesReturned, &toDriver);
        if (toDriver)
            *pResult = Driver(pProperty, ulPropertyLength, pData, ulDataLength, pBytesReturned);
        return true;
    }
    bool handled = false;
    *pResult = Private(pProperty, ulPropertyLength, data, ulDataLength, pBytesReturned, &handled);
    return handled;
}

HRESULT CCameraControls::Extended(PKSPROPERTY pProperty, ULONG ulPropertyLength, BYTE *pData, ULONG ulDataLength,
                                  ULONG *pBytesReturned, bool *pToDriver)
{
    *pBytesReturned = 0;
    const ULONG id = pProperty->Id;
    const bool get = (pProperty->Flags & KSPROPERTY_TYPE_GET) != 0;
    const bool set = (pProperty->Flags & KSPROPERTY_TYPE_SET) != 0;
    if (id == 0)
        return PhotoMode(pProperty, ulPropertyLength, pData, ulDataLength, pBytesReturned);
    if (id == 22)
        return RegionControl(get, pData, ulDataLength, pBytesReturned);
    if (id == 10 && m_pOwner->m_settings.enableOptimizationHint == 0)
    {
        *pToDriver = true;
        return S_OK;
    }
    if (id == 4 && m_pOwner->m_stillStreamPresent != 0)
    {
        // The driver answers warm start while there is a still stream; the transform keeps the still pin's flag.
        if (set && pData != nullptr && ulDataLength >= 40 && U32(pData, 4) == 2)
            m_stillWarmStart = static_cast<UINT32>(U64(pData, 16) & 1);
        *pToDriver = true;
        return S_OK;
    }
    if (id == 33 && get)
    {
        *pToDriver = true;
        return S_OK;
    }
    if ((id == 23 || id == 4) && pData == nullptr && ulDataLength != 0)
        return S_OK;
    UINT32 size = PayloadSize(id);
    if (id == 42)
        size = (std::min<UINT32>(m_pOwner->m_previewFrameSizeCount, 15) + 1) * 40;
    if (ulDataLength == 0)
    {
        *pBytesReturned = size;
        return kMoreData;
    }
    if (ulDataLength < size)
        return kMoreData;
    if (pData == nullptr)
        return E_INVALIDARG;
    if (!get && !set)
        return S_OK;
    return ExtendedCommon(id, get, set, pData, size, pBytesReturned, pToDriver, pProperty, ulPropertyLength);
}

HRESULT CCameraControls::ExtendedCommon(ULONG id, bool get, bool set, BYTE *pData, ULONG size, ULONG *pBytesReturned,
                                        bool *pToDriver, PKSPROPERTY pProperty, ULONG ulPropertyLength)
{
    CMultipinMft *owner = m_pOwner;
    CAdvCI3A *ci3a = owner->m_pCi3AObj;
    CImageOutPin *still = owner->GetImagePin();
    const UINT32 version = U32(pData, 0);
    const UINT32 pinId = U32(pData, 4);
    const UINT64 flags = U64(pData, 16);
    HRESULT hr = S_OK;
    if (get)
    {
        // The answer's header is written before the handler fills its values; a refused GET leaves it.
        *pBytesReturned = size;
    }
    switch (id)
    {
    case 1:
        if (set)
            return E_INVALIDARG;
        if (version != 1 || pinId != 2)
            return E_INVALIDARG;
        if (still == nullptr)
            return E_UNEXPECTED;
        {
            UINT32 rate[2] = {};
            still->GetFrameIntervalStats(rate);
            Answer(pData, size, 0, 0);
            Put<UINT32>(pData, 32, rate[0]);
            Put<UINT32>(pData, 36, rate[1]);
        }
        return S_OK;
    case 2:
        if (still == nullptr)
            return E_UNEXPECTED;
        if (get)
        {
            Answer(pData, size, 0, 0x8000000000000000ull);
            Put<UINT32>(pData, 32, 1);
            Put<UINT32>(pData, 36, still->GetPhotoFrameRate());
            return S_OK;
        }
        {
            const UINT32 denominator = U32(pData, 32);
            const UINT32 rate = denominator != 0 ? U32(pData, 36) / denominator : 0;
            still->SetPhotoFrameRate(static_cast<INT32>(std::min<UINT32>(rate, 0x7FFFFFFF)));
            *pBytesReturned = 40;
            Signal(2);
        }
        *pToDriver = true;
        return S_OK;
    case 3:
        if (still == nullptr)
            return E_UNEXPECTED;
        if (get)
        {
            BOOL isSet = FALSE;
            UINT64 time = 0;
            still->GetPhotoTriggerTime(&isSet, &time);
            Answer(pData, size, isSet ? 1 : 0, 0);
            Put<UINT64>(pData, 32, isSet ? time : 0);
            return S_OK;
        }
        still->SetPhotoTriggerTime(flags == 1, flags == 1 ? U64(pData, 32) : 0);
        *pBytesReturned = 16;
        return S_OK;
    case 4:
        if (get)
        {
            Answer(pData, 40, m_warmStart, 0x8000000000000001ull);
            *pBytesReturned = 40;
            return S_OK;
        }
        m_warmStart = static_cast<UINT32>(flags & 1);
        *pBytesReturned = 16;
        Signal(4);
        return S_OK;
    case 6:
        if (get)
        {
            UINT32 thumbnail = 0;
            owner->GetPhotoThumbnailSetting(&thumbnail);
            Answer(pData, size, thumbnail, 0x800000000000000Full);
            return S_OK;
        }
        owner->SetPhotoThumbnailSetting(static_cast<UINT32>(flags));
        *pBytesReturned = size;
        Signal(6);
        return S_OK;
    case 7: {
        if (ci3a == nullptr)
            return kNotSupported;
        ExtendedControlBlock &scene = ci3a->ControlBlock(EXT_CONTROL_SCENE_MODE);
        if (get)
        {
            Answer(pData, size, ci3a->GetControlState().sceneOverride != 0 ? 0x80000000000000ull : scene.flags,
                   scene.capability);
            return S_OK;
        }
        if (flags != 0 && (flags & scene.capability) == 0)
            return E_INVALIDARG;
        hr = ci3a->SetSceneMode(static_cast<UINT32>(flags));
        *pBytesReturned = size;
        Signal(7);
        return hr;
    }
    case 9: {
        if (ci3a == nullptr || (ci3a->GetFlashCapabilityWord() & 3) == 0)
            return kNotSupported;
        ExtendedControlBlock &flash = ci3a->ControlBlock(EXT_CONTROL_FLASH);
        if (get)
        {
            Answer(pData, size, flash.flags, flash.capability);
            return S_OK;
        }
        if (flags != 0)
        {
            hr = owner->ResolveFeatureConflicts(7);
            if (FAILED(hr))
                return hr;
            if ((flags & flash.capability) == 0)
                return E_INVALIDARG;
        }
        ci3a->SetFlashMode(flags);
        *pBytesReturned = size;
        return S_OK;
    }
    case 10:
        if (!m_syncProcessingRead)
        {
            m_syncProcessing = owner->m_settings.enableSyncProcessing[0];
            m_syncProcessingRead = true;
        }
        if (get)
        {
            Answer(pData, size, m_optimizationHint, 31);
            return S_OK;
        }
        if (version != 1)
            return E_INVALIDARG;
        {
            const UINT32 hint = static_cast<UINT32>(flags);
            if (hint != m_optimizationHint)
            {
                if (hint == 0)
                {
                    m_syncProcessing = owner->m_settings.enableSyncProcessing[0];
                    m_optimizationHint = 1;
                }
                else
                {
                    m_optimizationHint = hint;
                    if ((hint & 0x10) != 0)
                    {
                        m_syncProcessing = 1;
                        DmftGlobals().syncProcessing = 1;
                    }
                    if ((hint & 0x8) != 0)
                        m_syncProcessing = 0;
                }
            }
        }
        *pBytesReturned = size;
        return S_OK;
    case 11:
        return WhiteBalance(get, pData);
    case 12:
        return Exposure(get, pData);
    case 13:
        return Focus(get, pData);
    case 16: {
        if (ci3a == nullptr)
            return kNotSupported;
        ExtendedControlBlock &ev = ci3a->ControlBlock(EXT_CONTROL_EV_COMPENSATION);
        if (get)
        {
            ci3a->SetExposureLimits();
            UINT32 minimum = 0, maximum = 0;
            INT32 evMinimum = 0, evMaximum = 0;
            ci3a->GetExposureRange(&minimum, &maximum, &evMinimum, &evMaximum);
            Answer(pData, size, ev.flags, ev.capability);
            Put<UINT32>(pData, 32, 0);
            Put<INT32>(pData, 36, evMinimum);
            Put<INT32>(pData, 40, evMaximum);
            Put<INT32>(pData, 44, ci3a->GetControlState().evValue);
            return S_OK;
        }
        if ((flags & ev.capability) == 0)
            return E_INVALIDARG;
        hr = ci3a->SetEVCompensation(flags, I32(pData, 44));
        *pBytesReturned = size;
        Signal(16);
        return hr;
    }
    case 19:
        if (version != 1 || pinId != kFilterPin)
            return E_INVALIDARG;
        if (get)
        {
            Answer(pData, size, ci3a != nullptr && ci3a->SupportsFocus() ? m_focusPriority : 0x80070032ull, 0);
            return S_OK;
        }
        if (ci3a == nullptr || !ci3a->SupportsFocus())
            return kNotSupported;
        if (flags > 1)
            return E_INVALIDARG;
        m_focusPriority = flags;
        {
            BYTE record[32] = {};
            Put<UINT64>(record, 16, m_focusPriority);
            ci3a->SetFocusPriority(record);
        }
        *pBytesReturned = size;
        return S_OK;
    case 20:
        if (set)
            return E_INVALIDARG;
        // The controller's AF state is the control's focus state (2 searching, 3 focused, 4 failed or idle).
        Answer(pData, size, ci3a != nullptr && ci3a->SupportsFocus() ? ci3a->CurrentAfState() : 0x80070032ull, 0);
        *pBytesReturned = 64;
        return S_OK;
    case 21: {
        if (set)
            return E_INVALIDARG;
        std::memset(pData + 32, 0, 48);
        Answer(pData, 80, 0, 0);
        UINT32 count = 0;
        if (ci3a != nullptr)
        {
            Put<UINT32>(pData, 48, 12);
            Put<UINT32>(pData, 52, 1);
            Put<UINT64>(pData, 56, ci3a->ControlBlock(EXT_CONTROL_EXPOSURE).capability);
            count = 1;
            const UINT64 focus = ci3a->ControlBlock(EXT_CONTROL_FOCUS).capability;
            if (focus != 0)
            {
                Put<UINT32>(pData, 64, 13);
                Put<UINT32>(pData, 68, 1);
                Put<UINT64>(pData, 72, focus);
                count = 2;
            }
        }
        Put<UINT32>(pData, 32, (count + 1) * 16);
        Put<UINT32>(pData, 36, count);
        *pBytesReturned = 80;
        return S_OK;
    }
    case 23:
        if (version != 1 || pinId != kFilterPin)
            return E_INVALIDARG;
        if (get)
            Answer(pData, size, owner->m_confirmationMode, 0);
        else
            owner->m_confirmationMode = static_cast<UINT32>(flags);
        *pToDriver = true;
        return S_OK;
    case 24: {
        if (version != 1 || pinId != kFilterPin)
            return E_INVALIDARG;
        DWORD maximum = 61;
        // A device-node value outside 1..61 would overflow the Q16 bounds: only an in-range value is taken.
        if (!RegistrySettings::Instance()->GetValueInRange(126, &maximum) || maximum < 1 || maximum > 61)
            maximum = 61;
        if (get)
        {
            const Ci3AControlState *state = ci3a != nullptr ? &ci3a->GetControlState() : nullptr;
            Answer(pData, size, state != nullptr ? state->zoomFlags : 0, 3);
            Put<UINT32>(pData, 32, 0);
            Put<UINT32>(pData, 36, 0x10000);
            Put<UINT32>(pData, 40, maximum << 16);
            Put<UINT32>(pData, 44, 0x10000);
            Put<UINT64>(pData, 48, static_cast<UINT64>(state != nullptr ? state->zoomFactor : 1) << 16);
            return S_OK;
        }
        const UINT32 zoom = U32(pData, 48);
        if (flags >= 3 || zoom < 0x10000 || zoom > (maximum << 16))
            return E_INVALIDARG;
        const UINT32 factor = std::min<UINT32>(zoom >> 16, maximum);
        if (ci3a != nullptr)
            ci3a->SetZoomMode(flags, factor);
        *pBytesReturned = size;
        return S_OK;
    }
    case 26: {
        if (pinId != 2)
            return E_INVALIDARG;
        if (get)
        {
            const ExtendedControlBlock *iso = ci3a != nullptr ? &ci3a->ControlBlock(EXT_CONTROL_ISO) : nullptr;
            Answer(pData, size, iso != nullptr ? iso->flags : 0, iso != nullptr ? iso->capability : 0);
            Put<UINT32>(pData, 32, 0);
            Put<UINT32>(pData, 36, owner->m_isoMinimum);
            Put<UINT32>(pData, 40, owner->m_isoMaximum);
            Put<UINT32>(pData, 44, 100);
            Put<UINT64>(pData, 48, ci3a != nullptr ? ci3a->GetControlState().isoValue : 0);
            return S_OK;
        }
        if (ci3a != nullptr && (flags & ci3a->ControlBlock(EXT_CONTROL_ISO).capability) == 0)
            return E_INVALIDARG;
        UINT32 value = U32(pData, 48);
        if ((flags & kManualIso) != 0)
        {
            if (value < owner->m_isoMinimum || value > owner->m_isoMaximum || (value - owner->m_isoMinimum) % 100 != 0)
            {
                Signal(26);
                return E_INVALIDARG;
            }
        }
        else
            value = 0;
        if (ci3a != nullptr)
        {
            ci3a->SetIsoControl(flags, value);
            Signal(26);
        }
        *pBytesReturned = size;
        return S_OK;
    }
    case 28:
        if (version != 1 || pinId != 1)
            return E_INVALIDARG;
        if (get)
        {
            Answer(pData, size, m_variableFrameRate, 0);
            return S_OK;
        }
        if (flags > 1)
            return E_INVALIDARG;
        if (ci3a != nullptr)
        {
            m_variableFrameRate = static_cast<UINT32>(flags);
            ci3a->ToggleAeLock(flags);
        }
        *pBytesReturned = size;
        return S_OK;
    case 30:
        if (ci3a == nullptr)
            return kNotSupported;
        if (version != 1 || pinId != 1)
            return E_INVALIDARG;
        if (get)
        {
            Answer(pData, size, ci3a->GetDvsEnabled(), 0);
            if (!IsEffectPropertySupported(pProperty))
                return kNotSupported;
            Put<UINT64>(pData, 24, 1);
            return S_OK;
        }
        {
            DWORD poorLight = 0;
            RegistrySettings::Instance()->GetValue(95, &poorLight);
            ci3a->SetDvsEnabled(static_cast<UINT32>(flags) & poorLight);
        }
        *pBytesReturned = size;
        return S_OK;
    case 33: {
        if (flags != 0)
        {
            hr = owner->ResolveFeatureConflicts(13);
            if (FAILED(hr))
                return hr;
        }
        hr = Driver(pProperty, ulPropertyLength, pData, size, pBytesReturned);
        if (FAILED(hr))
            return hr;
        m_advancedPhotoActive = flags != 0 ? 1 : 0;
        UINT32 word = (flags & 8) != 0 ? 2 : ((flags & 2) != 0 ? 1 : 0);
        if ((flags & 1) != 0)
            word += 3;
        if (ci3a != nullptr)
            ci3a->SetAdvancedPhotoWord(word);
        *pBytesReturned = 40;
        return hr;
    }
    case 35: {
        const bool applies = ci3a != nullptr && ((ci3a->IsSpecialCameraKind() && pinId == 0) ||
                                                 (ci3a->IsDravoMode() && pinId == owner->MapInternalStreamId(4)));
        if (get)
        {
            if (!applies)
                return kNotSupported;
            Answer(pData, size, m_faceAuthMode, 3);
            return S_OK;
        }
        if (version != 1 || !applies)
            return E_INVALIDARG;
        if ((flags & 1) != 0)
        {
            m_faceAuthMode = static_cast<UINT32>(flags);
            m_alternativeIllumination = 0;
            owner->ApplyDriverFraming();
        }
        else if ((flags & 2) != 0)
        {
            m_faceAuthMode = static_cast<UINT32>(flags);
            m_alternativeIllumination = 1;
        }
        else
            return E_INVALIDARG;
        ci3a->QueryExtendedControl(m_faceAuthMode);
        *pBytesReturned = size;
        return S_OK;
    }
    case 36: {
        if (version != 1 || pinId >= 6)
            return E_INVALIDARG;
        if (ci3a == nullptr)
            return kNotSupported;
        UINT32 driverPin = 0;
        if (ci3a->IsSpecialCameraKind() && pinId == owner->MapInternalStreamId(0))
            driverPin = 7;
        else if (ci3a->IsDravoMode() && pinId == owner->MapInternalStreamId(4))
            driverPin = 11;
        else
            return kNotSupported;
        Put<UINT32>(pData, 4, driverPin);
        hr = Driver(pProperty, ulPropertyLength, pData, size, pBytesReturned);
        Put<UINT32>(pData, 4, pinId);
        if (SUCCEEDED(hr))
        {
            if ((flags & 2) != 0)
                m_securePinMask |= 1u << pinId;
            else if ((flags & 1) != 0)
                m_securePinMask &= ~(1u << pinId);
        }
        return hr;
    }
    case 40:
    case 41: {
        // Eye-gaze correction and background segmentation belong to the video-conferencing effects object; each
        // gives way while an effect it cannot run beside is on.
        CAdvCIExtControl *extension = owner->GetExtControl();
        CAdvCIYoqa *effects = extension != nullptr ? extension->GetYoqaControl() : nullptr;
        if (effects == nullptr)
        {
            *pBytesReturned = 0;
            return E_INVALIDARG;
        }
        const bool segmentation = effects->GetConcealment() != 0 || effects->GetReplacement() != 0;
        if (get)
        {
            const UINT64 state = id == 40 ? (effects->GetEyeContact() != 0 ? 1 : 0)
                                          : (!segmentation ? 0 : (effects->GetReplacement() != 0 ? 2 : 1));
            Answer(pData, size, state, 0);
            if (!IsEffectPropertySupported(pProperty) || DmftGlobals().platform.PlatformKind() == 16)
                return kNotSupported;
            Put<UINT64>(pData, 24, 1);
            return S_OK;
        }
        if (version != 1)
            return E_INVALIDARG;
        if (id == 40)
        {
            if (segmentation || effects->GetBeautify() != 0)
                return S_FALSE;
            hr = effects->UpdateEyegazeCorrection(static_cast<UINT32>(flags));
        }
        else
        {
            if (effects->GetEyeContact() != 0 || effects->GetFraming() != 0)
                return S_FALSE;
            effects->UpdateBackgroundSegmentation(static_cast<UINT32>(flags));
        }
        *pBytesReturned = size;
        return hr;
    }
    case 42: {
        if (set)
            return E_INVALIDARG;
        const UINT32 count = std::min<UINT32>(owner->m_previewFrameSizeCount, 15);
        std::memset(pData, 0, size);
        Answer(pData, size, 0, 0);
        Put<UINT32>(pData, 32, count * 40 + 8);
        Put<UINT32>(pData, 36, count);
        for (UINT32 i = 0; i < count; ++i)
        {
            BYTE *record = pData + 40 + i * 40;
            const INT32 words[9] = {static_cast<INT32>(owner->m_previewFrameSizes[i].width),
                                    static_cast<INT32>(owner->m_previewFrameSizes[i].height),
                                    0,
                                    0,
                                    static_cast<INT32>(kQ24One),
                                    static_cast<INT32>(kQ24One),
                                    static_cast<INT32>(kQ24One),
                                    static_cast<INT32>(kMinimumWindow),
                                    static_cast<INT32>(kQ24One)};
            std::memcpy(record, words, sizeof(words));
        }
        *pBytesReturned = size;
        return S_OK;
    }
    case 43:
        if (version != 1 || pinId != kFilterPin)
            return E_INVALIDARG;
        return DigitalWindow(get, pData);
    default:
        return S_OK;
    }
}

HRESULT CCameraControls::PhotoMode(PKSPROPERTY pProperty, ULONG ulPropertyLength, BYTE *pData, ULONG ulDataLength,
                                   ULONG *pBytesReturned)
{
    const bool get = (pProperty->Flags & KSPROPERTY_TYPE_GET) != 0;
    const bool set = (pProperty->Flags & KSPROPERTY_TYPE_SET) != 0;
    if (ulDataLength < 48)
    {
        *pBytesReturned = 48;
        return kMoreData;
    }
    if (pData == nullptr)
        return E_INVALIDARG;
    CImageOutPin *still = m_pOwner->GetImagePin();
    if (get)
    {
        if (U32(pData, 0) != 1 || U32(pData, 4) != 2)
            return kNotSupported;
        if (still == nullptr)
            return E_UNEXPECTED;
        UINT32 mode = 0, subMode = 0, history = 0;
        still->GetPhotoMode(&mode, &subMode, &history);
        Answer(pData, 48, mode, 0x8000000000000001ull);
        Put<UINT32>(pData, 32, history);
        Put<UINT32>(pData, 36, CImageOutPin::GetMaxHistoryFrames());
        Put<UINT32>(pData, 40, subMode);
        *pBytesReturned = 48;
        return S_OK;
    }
    if (!set)
        return S_OK;
    const UINT64 flags = U64(pData, 16);
    HRESULT hr = S_OK;
    if (flags == 1)
    {
        hr = m_pOwner->ResolveFeatureConflicts(0);
        if (FAILED(hr))
            return hr;
    }
    hr = Driver(pProperty, ulPropertyLength, pData, 48, pBytesReturned);
    if (FAILED(hr))
        return hr;
    if (still == nullptr)
        return E_UNEXPECTED;
    const UINT32 history = U32(pData, 32);
    const UINT32 subMode = U32(pData, 40);
    if (history > CImageOutPin::GetMaxHistoryFrames())
        return E_NOTIMPL;
    const UINT32 sequence = flags == 1 ? 1 : 0;
    const UINT32 variable = flags == 1 && (subMode & 1) != 0 ? 1 : 0;
    m_pOwner->SetPhotoSequenceModes(sequence, variable);
    still->SetPhotoMode(static_cast<UINT32>(flags), subMode, history);
    *pBytesReturned = 48;
    if (sequence != 0 && variable == 0)
        m_pOwner->m_sequenceFrameCounter = 0;
    Signal(0);
    return S_OK;
}

HRESULT CCameraControls::SetWhiteBalanceRecord(CAdvCI3A *ci3a, const Ci3AControlRequest &request, UINT32 *pPending)
{
    CameraControlBlock block = {};
    block.flags = request.flags;
    block.value = request.temperature;
    block.mode = request.mode;
    block.preset = request.preset;
    return ci3a->SetWhiteBalanceControl(&block, pPending);
}

HRESULT CCameraControls::WhiteBalance(bool get, BYTE *pData)
{
    CAdvCI3A *ci3a = m_pOwner->m_pCi3AObj;
    if (ci3a == nullptr)
        return kNotSupported;
    ExtendedControlBlock &block = ci3a->ControlBlock(EXT_CONTROL_WHITE_BALANCE);
    if (get)
    {
        const char *sensor = m_pOwner->GetSensorName();
        const bool wide = ci3a->IsOV5693Module() ||
                          (TextIn(sensor, {"OV8865", "OV13858"}) &&
                           TextIn(m_pOwner->GetModuleHardwareId(), {"QHWX0191", "QHWX0201", "QHWX0211", "QHWX0221",
                                                                    "QHWX0261", "QHWX0341", "QHWX0431"}));
        const UINT32 maximum = wide ? 12500 : 7500;
        const UINT32 temperature = std::clamp<UINT32>(block.value[0] / 10 * 10, 2500, maximum);
        block.value[0] = temperature;
        const UINT32 mode = block.value[1];
        Answer(pData, 64, block.flags, block.capability);
        Put<UINT32>(pData, 32, mode);
        Put<INT32>(pData, 36, 2500);
        Put<INT32>(pData, 40, static_cast<INT32>(maximum));
        Put<INT32>(pData, 44, 10);
        Put<UINT64>(pData, 48, (block.flags & 2) != 0 && mode != 1 ? block.value[2] : temperature);
        return S_OK;
    }
    const UINT64 flags = U64(pData, 16);
    if ((flags & 2) != 0 && (flags & 5) != 0)
        return E_INVALIDARG;
    Ci3AControlRequest request{};
    request.flags = flags;
    request.mode = U32(pData, 32);
    if (request.mode == 1)
        request.temperature = U32(pData, 48);
    if (request.mode == 2)
        request.preset = U32(pData, 48);
    std::memcpy(m_pOwner->m_saved3AControls[2], &request, sizeof(request));
    UINT32 pending = 1;
    const HRESULT hr = SetWhiteBalanceRecord(ci3a, request, &pending);
    if (SUCCEEDED(hr) && pending == 0)
        return S_OK;
    Signal(11);
    return hr;
}

HRESULT CCameraControls::Exposure(bool get, BYTE *pData)
{
    CAdvCI3A *ci3a = m_pOwner->m_pCi3AObj;
    if (ci3a == nullptr)
        return kNotSupported;
    ExtendedControlBlock &block = ci3a->ControlBlock(EXT_CONTROL_EXPOSURE);
    if (get)
    {
        ci3a->SetExposureLimits();
        UINT32 minimum = 0, maximum = 0;
        INT32 evMinimum = 0, evMaximum = 0;
        ci3a->GetExposureRange(&minimum, &maximum, &evMinimum, &evMaximum);
        Answer(pData, 64, block.flags, block.capability);
        Put<UINT32>(pData, 32, 0);
        Put<UINT32>(pData, 36, minimum);
        Put<UINT32>(pData, 40, maximum);
        Put<UINT32>(pData, 44, 5000);
        Put<UINT64>(pData, 48, block.value[0]);
        return S_OK;
    }
    const UINT64 flags = U64(pData, 16);
    if ((flags & 2) != 0 && (flags & 5) != 0)
        return E_INVALIDARG;
    Ci3AControlRequest saved{};
    saved.flags = flags;
    saved.temperature = U32(pData, 48);
    std::memcpy(m_pOwner->m_saved3AControls[0], &saved, sizeof(saved));
    UINT32 pending = 1;
    const HRESULT hr = ci3a->SetExposureTime(flags, U32(pData, 48), &pending);
    if (SUCCEEDED(hr) && pending == 0)
        return S_OK;
    Signal(12);
    return hr;
}

HRESULT CCameraControls::Focus(bool get, BYTE *pData)
{
    CAdvCI3A *ci3a = m_pOwner->m_pCi3AObj;
    if (ci3a == nullptr || !ci3a->SupportsFocus())
        return kNotSupported;
    ExtendedControlBlock &block = ci3a->ControlBlock(EXT_CONTROL_FOCUS);
    UINT32 minimum = 0, maximum = 0;
    ci3a->GetFocusRange(&minimum, &maximum);
    if (get)
    {
        Answer(pData, 64, block.flags & ~0x400ull, block.capability);
        Put<UINT32>(pData, 32, 0);
        Put<UINT32>(pData, 36, minimum);
        Put<UINT32>(pData, 40, maximum);
        Put<UINT32>(pData, 44, 1);
        Put<UINT64>(pData, 48, std::clamp<UINT32>(block.value[0], minimum, maximum));
        return S_OK;
    }
    const UINT64 flags = U64(pData, 16);
    const bool refused =
        ((flags & 2) != 0 && (flags & 0x1F0105) != 0) ||
        ((flags & 4) != 0 && (flags & 1) == 0 && (flags & 0x1F0100) != 0) ||
        ((flags & 0x1F0000) != 0 && (flags & 0x101) == 0) || ((flags & 0x200) != 0 && (block.flags & 0x100) == 0) ||
        ((flags & 0x800) != 0 && (flags & 0x101) == 0) || ((flags & 0x7000000) != 0 && (flags & 2) == 0);
    if (refused)
        return E_INVALIDARG;
    UINT32 pending = 1;
    const HRESULT hr = ci3a->SetFocusControl(flags, U32(pData, 48), &pending);
    if (SUCCEEDED(hr) && pending == 0)
        return S_OK;
    Signal(13);
    return hr;
}

HRESULT CCameraControls::RegionControl(bool get, BYTE *pData, ULONG ulDataLength, ULONG *pBytesReturned)
{
    CAdvCI3A *ci3a = m_pOwner->m_pCi3AObj;
    if (get)
    {
        const UINT32 stored = m_regionRecord.size() >= 4 ? U32(m_regionRecord.data(), 0) : 16;
        const UINT32 size = stored + 32;
        if (ulDataLength < size)
        {
            *pBytesReturned = size;
            return kMoreData;
        }
        if (pData == nullptr)
            return E_INVALIDARG;
        Answer(pData, size, 0, 0xC000000000000000ull);
        if (m_regionRecord.empty())
        {
            std::memset(pData + 32, 0, 16);
            Put<UINT32>(pData, 32, 16);
        }
        else
            std::memcpy(pData + 32, m_regionRecord.data(), stored);
        *pBytesReturned = size;
        return S_OK;
    }
    if (ulDataLength < 48)
    {
        *pBytesReturned = 48;
        return kMoreData;
    }
    if (pData == nullptr)
        return E_INVALIDARG;
    const UINT32 recordSize = U32(pData, 32);
    if (recordSize < 16)
        return E_INVALIDARG;
    if (U64(pData, 16) == kRegionCancel)
        Put<UINT32>(pData, 36, 0);
    const UINT32 count = U32(pData, 36);
    // The record must lie in the caller's buffer and hold the controls it counts (16 bytes each after its
    // 16-byte header).
    if (recordSize > ulDataLength - 32 || static_cast<UINT64>(count) * 16 + 16 > recordSize)
        return E_INVALIDARG;
    try
    {
        m_regionRecord.assign(pData + 32, pData + 32 + recordSize);
    }
    catch (...)
    {
        return E_OUTOFMEMORY;
    }
    m_regionCount = count;
    if (count != 0)
    {
        const HRESULT hr = m_pOwner->ResolveFeatureConflicts(11);
        if (FAILED(hr))
            return hr;
    }
    if (ci3a == nullptr)
        return S_OK;
    UINT32 pending = 0;
    const HRESULT hr = ci3a->HandleExtendedControl(m_regionRecord.data(), recordSize, m_regionCount, &pending);
    if (pending != 0)
        Signal(22);
    return hr;
}

HRESULT CCameraControls::DigitalWindow(bool get, BYTE *pData)
{
    CMultipinMft *owner = m_pOwner;
    CAdvCI3A *ci3a = owner->m_pCi3AObj;
    CAdvCIExtControl *extension = owner->GetExtControl();
    CAdvCIYoqa *effects = extension != nullptr ? extension->GetYoqaControl() : nullptr;
    // The unit kind decides who keeps the window: kind 5 the transform, any other the 3A controller.
    const bool ownWindow = DmftGlobals().platform.UnitKind() == 5;
    constexpr float kScale = 16777216.0f;
    const float whole[3] = {0.0f, 0.0f, 1.0f};
    if (get)
    {
        const float *window =
            ownWindow ? owner->m_digitalWindow : (ci3a != nullptr ? ci3a->GetDigitalWindow() : nullptr);
        if (window == nullptr)
            window = whole;
        KSPROPERTY property{};
        property.Set = KSPROPERTYSETID_ExtendedCameraControl;
        property.Id = 43;
        Answer(pData, 48, ownWindow ? m_digitalWindowMode : (ci3a != nullptr ? ci3a->GetLastWindowMode() : 0),
               IsEffectPropertySupported(&property) ? 1 : 0);
        for (int i = 0; i < 3; ++i)
            Put<INT32>(pData, 32 + 4 * i, static_cast<INT32>(window[i] * kScale));
        Put<UINT32>(pData, 44, 0);
        return S_OK;
    }
    if (!ownWindow && owner->m_dwState.load() != 2)
        return kNotRunning;
    const UINT64 flags = U64(pData, 16);
    const INT32 x = I32(pData, 32), y = I32(pData, 36), size = I32(pData, 40);
    if (flags == 0)
    {
        // A manual window ends automatic face framing.
        if (!WindowValid(x, y, size))
            return E_INVALIDARG;
        const float window[3] = {static_cast<float>(x) / kScale, static_cast<float>(y) / kScale,
                                 static_cast<float>(size) / kScale};
        if (ownWindow)
            m_digitalWindowMode = 0;
        if (effects != nullptr && (ownWindow || effects->GetFraming() != 0))
            effects->UpdateFaceCentering(0, 0);
        if (ci3a == nullptr)
            return S_OK;
        if (ownWindow)
        {
            std::memcpy(owner->m_digitalWindow, window, sizeof(window));
            owner->OnDigitalWindowApply(nullptr);
        }
        else
            ci3a->SetDigitalWindow(0, window);
        return S_OK;
    }
    if (flags != 1)
        return E_INVALIDARG;
    // Automatic face framing: the effects object frames the face inside the whole picture.
    if (ownWindow)
    {
        if (effects == nullptr)
            return E_INVALIDARG;
        m_digitalWindowMode = 1;
        effects->UpdateFaceCentering(1, 0);
        std::memcpy(owner->m_digitalWindow, whole, sizeof(whole));
        owner->OnDigitalWindowApply(nullptr);
        return S_OK;
    }
    if (effects == nullptr || effects->GetConcealment() != 0 || effects->GetReplacement() != 0)
        return E_INVALIDARG;
    effects->UpdateFaceCentering(1, 0);
    if (ci3a != nullptr)
        ci3a->SetDigitalWindow(1, whole);
    return S_OK;
}
