// Camera properties, methods and events: the transform's own property sets, the photo trigger and photo
// sequences, rotation, the PSYS pass-through, and the still pin's view of the photo state.
#include "mft/multipinmft.h"

#include "cipr/ka_cipr_command_table.h"
#include "cipr/ka_cipr_device.h"
#include "cipr/ka_cipr_psys.h"
#include "common/Tracing.h"
#include "common/mfhelpers.h"
#include "ctrl3a/AdvCI3A.h"
#include "ctrl3a/SensorSettingsScheduler.h"
#include "features/AdvCIExtControl.h"
#include "mft/dmftglobals.h"
#include "pins/captureoutpin.h"
#include "pins/imageoutpin.h"

#include <platform/registry.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <random>

namespace
{
DEFINE_GUID(kFrameRateQuerySet, 0xd5efd827, 0x3eda, 0x4464, 0xb6, 0xbe, 0xea, 0x64, 0x5d, 0x8e, 0xce, 0x52);
DEFINE_GUID(kRefusedSet, 0xeb7f39d8, 0x878c, 0x43b9, 0x87, 0x01, 0xb1, 0x99, 0x43, 0xb6, 0xda, 0x4d);
DEFINE_GUID(kDriverPrivateSet, 0x8d696b3e, 0xbd2a, 0x4604, 0xaa, 0x4e, 0x20, 0x71, 0x27, 0xaa, 0x55, 0x1a);
DEFINE_GUID(kEncoderSelectionSet, 0x654244bb, 0xd4e7, 0x4547, 0x86, 0x6a, 0xfd, 0xf2, 0xe9, 0x65, 0x44, 0x03);
DEFINE_GUID(kPsysPassThroughSet, 0x2cf8a6d2, 0x2688, 0x4859, 0xb8, 0x30, 0x80, 0x7b, 0x08, 0x2f, 0xa4, 0xd7);
DEFINE_GUID(kPhotoConfirmationSource, 0x0ea5c1e8, 0x9845, 0x41e0, 0xa2, 0x43, 0x72, 0x32, 0x07, 0xfc, 0x78, 0x1f);
DEFINE_GUID(kPhotoConfirmationTime, 0x6523775a, 0xba2d, 0x405f, 0xb2, 0xc5, 0x01, 0xff, 0x88, 0xe2, 0xe8, 0xf6);

constexpr ULONG kVideoControlMode = 3;
constexpr ULONG kCameraControlRoll = 2;
constexpr ULONG kCameraControlPrivacy = 8;
constexpr HRESULT kMoreData = static_cast<HRESULT>(0x800700EA);
constexpr HRESULT kNotSupported = static_cast<HRESULT>(0x80070032);
constexpr HRESULT kInvalidParameter = static_cast<HRESULT>(0xC000000D);
constexpr UINT32 kPassThroughPrefix = 48;
// Request 6 queues a command (the device's command-queue request).
constexpr ULONG kPassThroughQueue = 6;

// The pass-through drives the PSYS device directly: only an administrator's HKLM value turns it on.
constexpr WCHAR kPassThroughKey[] = L"SOFTWARE\\Orvex\\Camera";
constexpr WCHAR kPassThroughValue[] = L"EnablePsysPassThrough";

bool IsPassThroughEnabled()
{
    DWORD value = 0, size = sizeof(value);
    return RegGetValueW(HKEY_LOCAL_MACHINE, kPassThroughKey, kPassThroughValue, RRF_RT_REG_DWORD, nullptr, &value,
                        &size) == ERROR_SUCCESS &&
           value != 0;
}

// Payload bytes of the requests the pass-through forwards: the driver's own argument sizes.
UINT32 PassThroughPayloadSize(ULONG id)
{
    return ka_cipr_ioctl_argument_size(0x90002C04 + 4 * (id - 1));
}

bool IsAnsweredExtendedEvent(ULONG id)
{
    switch (id)
    {
    case 0:
    case 1:
    case 2:
    case 3:
    case 5:
    case 6:
    case 7:
    case 11:
    case 12:
    case 13:
    case 16:
    case 22:
    case 26:
        return true;
    default:
        return false;
    }
}
} // namespace

// --- IKsControl ---

STDMETHODIMP CMultipinMft::KsProperty(PKSPROPERTY pProperty, ULONG ulPropertyLength, LPVOID pPropertyData,
                                      ULONG ulDataLength, ULONG *pBytesReturned)
{
    if (pProperty == nullptr || pBytesReturned == nullptr || ulPropertyLength < sizeof(KSPROPERTY))
        return E_INVALIDARG;
    DmftTrace(DMFT_TRACE_VERBOSE, "CMultipinMft::KsProperty + id %lu flags 0x%lx",
              static_cast<unsigned long>(pProperty->Id), static_cast<unsigned long>(pProperty->Flags));
    EtwWriteFlowEvent("CMultipinMft::KsProperty +", pProperty->Id, pProperty->Flags, 0);
    const HRESULT hr = DispatchKsProperty(pProperty, ulPropertyLength, pPropertyData, ulDataLength, pBytesReturned);
    if (FAILED(hr) && hr != kMoreData && hr != kNotSupported)
        DmftTrace(DMFT_TRACE_ERROR, "CMultipinMft::KsProperty id %lu flags 0x%lx 0x%08x",
                  static_cast<unsigned long>(pProperty->Id), static_cast<unsigned long>(pProperty->Flags),
                  static_cast<unsigned>(hr));
    DmftTrace(DMFT_TRACE_VERBOSE, "CMultipinMft::KsProperty -");
    EtwWriteFlowEvent("CMultipinMft::KsProperty -", pProperty->Id, pProperty->Flags, static_cast<UINT32>(hr));
    return hr;
}

HRESULT CMultipinMft::DriverKsProperty(PKSPROPERTY pProperty, ULONG ulPropertyLength, LPVOID pPropertyData,
                                       ULONG ulDataLength, ULONG *pBytesReturned)
{
    if (!m_ikscontrol)
        return MF_E_NOT_INITIALIZED;
    const HRESULT hr =
        m_ikscontrol->KsProperty(pProperty, ulPropertyLength, pPropertyData, ulDataLength, pBytesReturned);
    if (SUCCEEDED(hr) && pBytesReturned != nullptr && *pBytesReturned > ulDataLength)
    {
        DmftTrace(DMFT_TRACE_WARNING, "CMultipinMft::DriverKsProperty id %lu: driver returned %lu bytes for %lu",
                  static_cast<unsigned long>(pProperty->Id), static_cast<unsigned long>(*pBytesReturned),
                  static_cast<unsigned long>(ulDataLength));
        *pBytesReturned = ulDataLength;
    }
    return hr;
}

HRESULT CMultipinMft::DispatchKsProperty(PKSPROPERTY pProperty, ULONG ulPropertyLength, LPVOID pPropertyData,
                                         ULONG ulDataLength, ULONG *pBytesReturned)
{
    auto driver = [&]() -> HRESULT {
        return DriverKsProperty(pProperty, ulPropertyLength, pPropertyData, ulDataLength, pBytesReturned);
    };
    const GUID &set = pProperty->Set;
    const ULONG id = pProperty->Id;
    const ULONG flags = pProperty->Flags;
    if (set == kRefusedSet)
        return E_NOINTERFACE;
    if (set == kDriverPrivateSet)
        return id >= 10
                   ? HandleLiveTuneProperty(pProperty, ulPropertyLength, pPropertyData, ulDataLength, pBytesReturned)
                   : driver();
    if (set == kEncoderSelectionSet && m_streamToEncoderMode != 15)
    {
        if ((flags & (KSPROPERTY_TYPE_GET | KSPROPERTY_TYPE_SET)) == 0)
            return E_INVALIDARG;
        if (pPropertyData == nullptr || ulDataLength < sizeof(UINT32))
        {
            *pBytesReturned = sizeof(UINT32);
            return kMoreData;
        }
        UINT32 value = 0;
        if ((flags & KSPROPERTY_TYPE_SET) != 0)
        {
            std::memcpy(&value, pPropertyData, sizeof(value));
            SetEncoderSelection(value);
            *pBytesReturned = 0;
            return S_OK;
        }
        value = GetEncoderSelection();
        std::memcpy(pPropertyData, &value, sizeof(value));
        *pBytesReturned = sizeof(value);
        return S_OK;
    }
    if (set == PROPSETID_VIDCAP_VIDEOCONTROL && id == kVideoControlMode && ulDataLength == 32 &&
        pPropertyData != nullptr)
    {
        bool handled = false;
        const HRESULT hr =
            HandleVideoControlMode(pProperty, ulPropertyLength, pPropertyData, ulDataLength, pBytesReturned, &handled);
        if (handled)
            return hr;
        return driver();
    }
    if (set == PROPSETID_VIDCAP_CAMERACONTROL && id == kCameraControlPrivacy)
    {
        if ((flags & KSPROPERTY_TYPE_GET) == 0)
            return kNotSupported;
        // The driver reads a whole camera-control record either way; a shorter caller buffer is refused here.
        if (ulPropertyLength < 40 || pPropertyData == nullptr || ulDataLength < 40)
        {
            *pBytesReturned = 40;
            return kMoreData;
        }
        return DriverKsProperty(pProperty, 40, pPropertyData, 40, pBytesReturned);
    }
    if (set == PROPSETID_VIDCAP_CAMERACONTROL && id == kCameraControlRoll)
        return HandleRoll(pProperty, pPropertyData, ulDataLength, pBytesReturned);
    if (set == kPsysPassThroughSet && id >= 1 && id <= 13 && id != 11)
        return HandlePsysPassThrough(pProperty, pPropertyData, ulDataLength, pBytesReturned);
    if (set == KSPROPSETID_Pin)
    {
        if (ulPropertyLength != 32)
        {
            *pBytesReturned = 0;
            return S_OK;
        }
        // The driver counts its pins after the transform's own seven.
        BYTE *request = reinterpret_cast<BYTE *>(pProperty);
        UINT32 pin = 0;
        std::memcpy(&pin, request + 24, sizeof(pin));
        const UINT32 shifted = pin + 7;
        std::memcpy(request + 24, &shifted, sizeof(shifted));
        const HRESULT hr = driver();
        std::memcpy(request + 24, &pin, sizeof(pin));
        return hr;
    }
    if (set == KSPROPSETID_Orvex3AControlTable)
        return Answer3AControlTableProperty(m_pAdvCiControl.Get(), pProperty, pPropertyData, ulDataLength,
                                            pBytesReturned);
    // The extended camera controls and the private sets the transform answers itself; the rest is the driver's.
    if (HRESULT hrControl = S_OK;
        m_cameraControls.Dispatch(pProperty, ulPropertyLength, pPropertyData, ulDataLength, pBytesReturned, &hrControl))
        return hrControl;
    (void)kFrameRateQuerySet;
    return driver();
}

HRESULT CMultipinMft::HandleVideoControlMode(PKSPROPERTY pProperty, ULONG, LPVOID pPropertyData, ULONG ulDataLength,
                                             ULONG *pBytesReturned, bool *pHandled)
{
    *pHandled = false;
    UINT32 mode = 0;
    std::memcpy(&mode, static_cast<BYTE *>(pPropertyData) + 28, sizeof(mode));
    CImageOutPin *still = GetImagePin();
    if (COutPin *pin = GetStillPin())
        pin->ResetFrameNumber();
    const UINT32 confirm = m_spPhotoConfirmationCallback && m_confirmationMode == 1 ? 1 : 0;
    if (mode == 0x100)
    {
        ScopedCriticalSection lock(m_confirmedFrames.Lock());
        DmftTrace(DMFT_TRACE_INFO, "CMultipinMft::KsProperty start photo sequence");
        {
            ScopedCriticalSection first(m_sequenceStillFrames.Lock());
            m_sequenceStillFrames.Frames().clear();
        }
        m_confirmedFrames.Frames().clear();
        m_sequenceCounters[0] = m_sequenceCounters[1] = 0;
        std::memset(m_sequenceStatistics, 0, sizeof(m_sequenceStatistics));
        m_photoSequenceFlag = 1;
        if (still != nullptr)
            still->StartPhotoSequence();
        // The controller starts its scheduler on a stored per-frame sequence; the sequence's first frame stores
        // the capture time again.
        if (m_pCi3AObj != nullptr)
            m_pCi3AObj->EnterPhotoSequence();
        if (CAdvCIExtControl *extension = GetExtControl())
            extension->Dispose();
        // The sequence's photos are pending until it stops: a fixed-rate sequence schedules its frames from the
        // trigger on instead of keeping them as history.
        m_photoPending = 1;
        m_photoConfirmationPending = confirm;
    }
    else if (mode == 0x200)
    {
        ScopedCriticalSection lock(m_confirmedFrames.Lock());
        DmftTrace(DMFT_TRACE_INFO, "CMultipinMft::KsProperty stop photo sequence");
        m_photoSequenceFlag = 0;
        m_confirmedFrames.Frames().clear();
        if (still != nullptr)
            still->StopPhotoSequence();
        if (m_pCi3AObj != nullptr)
            m_pCi3AObj->LeavePhotoSequence();
        m_photoPending = 0;
        m_photoConfirmationPending = 0;
    }
    else
    {
        m_photoSequenceFlag = 1;
        // With the PnP prints on the trigger goes out as a print event too.
        if ((g_EnableETW & ETW_SWITCH_PNP) != 0)
            EtwPrintf(ETW_PRINTF_VERBOSE, "[DMFT]<PNP>%s Take Single Photo Trigger", "CMultipinMft::KsProperty");
        else
            DmftTrace(DMFT_TRACE_INFO, "[DMFT]<PNP>%s Take Single Photo Trigger", "CMultipinMft::KsProperty");
        if (CAdvCIExtControl *extension = GetExtControl())
            extension->Dispose();
        if (m_pCi3AObj != nullptr)
        {
            // A controller busy with a photo takes no other: the trigger is answered here and goes no further.
            if (m_pCi3AObj->GetPhotoBusy() != 0)
            {
                DmftTrace(DMFT_TRACE_INFO, "CMultipinMft::KsProperty single photo while the controller is busy");
                *pHandled = true;
                return S_OK;
            }
            const HRESULT hr = m_pCi3AObj->SetPhotoConfirmation(pPropertyData, ulDataLength);
            if (FAILED(hr))
                DmftTrace(DMFT_TRACE_WARNING, "CMultipinMft::KsProperty photo settings 0x%08x",
                          static_cast<unsigned>(hr));
        }
        // The still pin takes the next frame it sees while this is set.
        m_photoPending = 1;
        m_photoConfirmationPending = confirm;
    }
    (void)pProperty;
    (void)pBytesReturned;
    return S_OK;
}

HRESULT CMultipinMft::HandleRoll(PKSPROPERTY pProperty, LPVOID pPropertyData, ULONG ulDataLength, ULONG *pBytesReturned)
{
    if (m_settings.enableRotation == 0)
    {
        DmftTrace(DMFT_TRACE_INFO, "CMultipinMft::KsProperty roll while rotation is off");
        return S_FALSE;
    }
    if (pProperty == nullptr)
        return E_POINTER;
    const ULONG flags = pProperty->Flags;
    if ((flags & KSPROPERTY_TYPE_BASICSUPPORT) != 0)
    {
        *pBytesReturned = 72;
        if (ulDataLength < 72 || pPropertyData == nullptr)
            return kMoreData;
        BYTE *out = static_cast<BYTE *>(pPropertyData);
        std::memset(out, 0, 72);
        const UINT32 words[] = {3, 72};
        std::memcpy(out, words, sizeof(words));
        std::memcpy(out + 8, &PROPSETID_VIDCAP_CAMERACONTROL, sizeof(GUID));
        const UINT32 idFlags[] = {kCameraControlRoll, 3, 1};
        std::memcpy(out + 24, idFlags, sizeof(idFlags));
        const UINT32 members[] = {2, 16, 1, 2, 90};
        std::memcpy(out + 40, members, sizeof(members));
        const INT32 bounds[] = {-180, 180};
        std::memcpy(out + 64, bounds, sizeof(bounds));
        return S_OK;
    }
    *pBytesReturned = 40;
    if (ulDataLength < 40)
        return kMoreData;
    if (pPropertyData == nullptr)
        return S_OK;
    BYTE *data = static_cast<BYTE *>(pPropertyData);
    if ((flags & KSPROPERTY_TYPE_SET) != 0)
    {
        INT32 value = 0;
        std::memcpy(&value, data + 24, sizeof(value));
        if (value < -180 || value > 180)
            return kInvalidParameter;
        SetRotation(value);
        return S_OK;
    }
    if ((flags & KSPROPERTY_TYPE_GET) != 0)
    {
        std::memcpy(data + 24, &m_rotation, sizeof(m_rotation));
        return S_OK;
    }
    if ((flags & KSPROPERTY_TYPE_DEFAULTVALUES) != 0)
    {
        const INT32 zero = 0;
        std::memcpy(data + 24, &zero, sizeof(zero));
        return S_OK;
    }
    return E_INVALIDARG;
}

void CMultipinMft::SetRotation(INT32 degrees)
{
    m_rotation = degrees / 90 * 90;
    const UINT32 normalised = static_cast<UINT32>((m_rotation + 360) % 360);
    if (m_pCi3AObj != nullptr)
        m_pCi3AObj->SetDeviceOrientation(normalised);
    for (UINT32 streamId : {0u, 1u, 2u, 4u})
        if (COutPin *pin = FindOutPin(streamId))
            pin->SetRotationChain(normalised != 0 ? 1 : 0);
}

HRESULT CMultipinMft::HandlePsysPassThrough(PKSPROPERTY pProperty, LPVOID pPropertyData, ULONG ulDataLength,
                                            ULONG *pBytesReturned)
{
    *pBytesReturned = 0;
    if (!IsPassThroughEnabled())
    {
        DmftTrace(DMFT_TRACE_WARNING, "CMultipinMft::KsProperty PSYS pass-through refused: not enabled");
        return E_ACCESSDENIED;
    }
    const ULONG id = pProperty->Id;
    BYTE *data = static_cast<BYTE *>(pPropertyData);
    // The handle, the prefix and the request's own payload must all be in the caller's buffer.
    UINT32 needed = kPassThroughPrefix;
    if (id <= 8 || id == 10)
        needed += PassThroughPayloadSize(id);
    else if (id == 9)
        needed = 104;
    else if (id == 12)
        needed = kPassThroughPrefix + 8;
    else if (id == 13)
        needed = 8;
    if (data == nullptr || ulDataLength < needed)
    {
        *pBytesReturned = needed;
        return kMoreData;
    }
    UINT64 handle = 0;
    std::memcpy(&handle, data, sizeof(handle));
    if (id == 12)
    {
        // The caller gets a device of its own; the transform's handle stays the transform's.
        UINT64 opened = 0;
        const HRESULT hr = OpenPassThroughDevice(&opened);
        if (SUCCEEDED(hr))
            std::memcpy(data + kPassThroughPrefix, &opened, sizeof(opened));
        return hr;
    }
    const std::shared_ptr<PassThroughDevice> device = FindPassThroughDevice(handle);
    if (!device)
    {
        // Only a device the set opened for a caller is driven through it: the transform's own buffers and
        // completions are not the caller's to free, unmap or take.
        DmftTrace(DMFT_TRACE_WARNING, "CMultipinMft::KsProperty PSYS pass-through %lu refused: handle 0x%llx",
                  static_cast<unsigned long>(id), static_cast<unsigned long long>(handle));
        return E_ACCESSDENIED;
    }
    ka_cipr_event_map *map = device->map;
    if (id == kPassThroughQueue)
    {
        // The caller's completion comes round the device's one completion ring with the transform's: filed
        // beforehand under the caller's map, it reaches the caller and never a stage of the transform.
        const BYTE *command = data + kPassThroughPrefix;
        ka_cipr_queued_command queued{};
        std::memcpy(&queued.semaphore, command + KA_CIPR_PSYS_CMD_ISSUE_ID, sizeof(queued.semaphore));
        queued.owner = map;
        UINT32 word = 0;
        std::memcpy(&word, command + KA_CIPR_PSYS_CMD_WORD, sizeof(word));
        if (!ka_cipr_command_table_add(word, &queued))
        {
            DmftTrace(DMFT_TRACE_WARNING, "CMultipinMft::KsProperty PSYS pass-through command 0x%x refused: queued",
                      word);
            return E_INVALIDARG;
        }
        const INT32 status = ka_cipr_ioctl(device->fd, 0x90002C04 + 4 * (id - 1), data + kPassThroughPrefix);
        if (status != 0)
            ka_cipr_command_table_remove(word, queued.semaphore);
        return status == 0 ? S_OK : HRESULT_FROM_WIN32(ERROR_GEN_FAILURE);
    }
    if (id <= 8 || id == 10)
    {
        const INT32 status = ka_cipr_ioctl(device->fd, 0x90002C04 + 4 * (id - 1), data + kPassThroughPrefix);
        *pBytesReturned = id == 1 ? 60 : (id == 10 ? 40 : 0);
        return status == 0 ? S_OK : HRESULT_FROM_WIN32(ERROR_GEN_FAILURE);
    }
    if (id == 9)
    {
        UINT64 key = 0;
        std::memcpy(&key, data + 96, sizeof(key));
        const UINT64 value = key != 0 ? ka_cipr_event_map_take(map, key) : KA_CIPR_EVENT_MAP_EMPTY;
        if (value != KA_CIPR_EVENT_MAP_EMPTY)
            std::memcpy(data + 64, &value, sizeof(value));
        else
            DmftTrace(DMFT_TRACE_INFO, "CMultipinMft::KsProperty PSYS event 0x%llx not found",
                      static_cast<unsigned long long>(key));
        return S_OK;
    }
    if (id == 13)
    {
        // The handle goes at once; the device closes when the last request that holds it ends (this one at the
        // latest).
        std::shared_ptr<PassThroughDevice> closed;
        {
            std::lock_guard<std::mutex> lock(m_passThroughLock);
            const auto found = m_passThroughDevices.find(handle);
            if (found != m_passThroughDevices.end())
            {
                closed = std::move(found->second);
                m_passThroughDevices.erase(found);
            }
        }
        return S_OK;
    }
    return S_OK;
}

HRESULT CMultipinMft::OpenPassThroughDevice(UINT64 *handle)
{
    *handle = 0;
    const UINT64 fd = m_ikscontrol ? ka_cipr_open(m_ikscontrol.Get()) : 0;
    if (fd == 0)
        return E_FAIL;
    ka_cipr_event_map *map = ka_cipr_event_map_create();
    if (map == nullptr)
    {
        ka_cipr_close(fd);
        return E_OUTOFMEMORY;
    }
    PassThroughDevice *made = new (std::nothrow) PassThroughDevice{fd, map};
    if (made == nullptr)
    {
        ka_cipr_close(fd);
        DestroyPassThroughMap(map);
        return E_OUTOFMEMORY;
    }
    try
    {
        // From here on the device closes with its last holder, a failure below among them.
        const std::shared_ptr<PassThroughDevice> device(made, [this](PassThroughDevice *d) {
            ka_cipr_close(d->fd);
            DestroyPassThroughMap(d->map);
            delete d;
        });
        std::random_device random;
        std::lock_guard<std::mutex> lock(m_passThroughLock);
        UINT64 drawn = 0;
        while (drawn == 0 || drawn == m_psysDeviceHandle || m_passThroughDevices.count(drawn) != 0)
            drawn = static_cast<UINT64>(random()) << 32 | random();
        m_passThroughDevices.emplace(drawn, device);
        *handle = drawn;
        return S_OK;
    }
    catch (const std::exception &)
    {
        return E_OUTOFMEMORY;
    }
}

std::shared_ptr<CMultipinMft::PassThroughDevice> CMultipinMft::FindPassThroughDevice(UINT64 handle)
{
    std::lock_guard<std::mutex> lock(m_passThroughLock);
    const auto found = m_passThroughDevices.find(handle);
    return found != m_passThroughDevices.end() ? found->second : nullptr;
}

void CMultipinMft::ClosePassThroughDevices()
{
    std::map<UINT64, std::shared_ptr<PassThroughDevice>> devices;
    {
        std::lock_guard<std::mutex> lock(m_passThroughLock);
        devices.swap(m_passThroughDevices);
    }
    // Each device closes as the last request that holds it ends.
    devices.clear();
}

void CMultipinMft::DestroyPassThroughMap(ka_cipr_event_map *map)
{
    // Not while a completion walk may be filing into it: the walk holds this lock from taking a command to
    // filing its token.
    std::lock_guard<std::mutex> walk(m_psysEventWalkLock);
    ka_cipr_command_table_remove_owner(map);
    ka_cipr_event_map_destroy(map);
}

STDMETHODIMP CMultipinMft::KsMethod(PKSMETHOD pMethod, ULONG ulMethodLength, LPVOID pMethodData, ULONG ulDataLength,
                                    ULONG *pBytesReturned)
{
    if (!m_ikscontrol)
        return MF_E_NOT_INITIALIZED;
    return m_ikscontrol->KsMethod(pMethod, ulMethodLength, pMethodData, ulDataLength, pBytesReturned);
}

STDMETHODIMP CMultipinMft::KsEvent(PKSEVENT pEvent, ULONG ulEventLength, LPVOID pEventData, ULONG ulDataLength,
                                   ULONG *pBytesReturned)
{
    auto driver = [&]() -> HRESULT {
        if (!m_ikscontrol)
            return MF_E_NOT_INITIALIZED;
        return m_ikscontrol->KsEvent(pEvent, ulEventLength, pEventData, ulDataLength, pBytesReturned);
    };
    if (pEvent == nullptr || ulEventLength < sizeof(KSEVENT))
        return driver();
    if (pEvent->Set == KSEVENTSETID_ExtendedCameraControl && IsAnsweredExtendedEvent(pEvent->Id))
    {
        // The driver raises these itself only when the 3A side says so; until then the transform answers them.
        if (m_pCi3AObj != nullptr && m_pCi3AObj->GetDriverEventControl() != 0)
            return HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);
        m_eventHandler.KsEvent(pEvent, ulEventLength, pEventData, ulDataLength, pBytesReturned);
        return S_OK;
    }
    if (pEvent->Set == KSEVENTSETID_ExtendedCameraControl && pEvent->Id == 4 && m_stillStreamPresent == 0)
    {
        m_eventHandler.KsEvent(pEvent, ulEventLength, pEventData, ulDataLength, pBytesReturned);
        return S_OK;
    }
    if (pEvent->Set == KSEVENTSETID_CameraAsyncControl && pEvent->Id == 0)
    {
        m_eventHandler.KsEvent(pEvent, ulEventLength, pEventData, ulDataLength, pBytesReturned);
        return S_OK;
    }
    return driver();
}

// --- the still pin, the event map and photo confirmation ---

COutPin *CMultipinMft::GetStillPin() const
{
    const size_t count = std::min<size_t>(m_outPins.size(), 5);
    for (size_t i = 0; i < count; ++i)
    {
        GUID category = GUID_NULL;
        COutPin *pin = m_outPins[i];
        if (pin != nullptr && SUCCEEDED(pin->GetGUID(MF_DEVICESTREAM_STREAM_CATEGORY, &category)) &&
            category == PINNAME_IMAGE)
            return pin;
    }
    return nullptr;
}

CImageOutPin *CMultipinMft::GetImagePin() const
{
    return dynamic_cast<CImageOutPin *>(GetStillPin());
}

HRESULT CMultipinMft::DeliverPhotoConfirmation(IMFAttributes *pSource, IMFSample *pSample)
{
    if (pSource == nullptr || pSample == nullptr)
        return E_POINTER;
    ComPtr<IMFMediaType> type;
    HRESULT hr = MFCreateMediaType(type.GetAddressOf());
    if (SUCCEEDED(hr))
        hr = pSource->CopyAllItems(type.Get());
    if (SUCCEEDED(hr))
        hr = pSample->SetUnknown(kPhotoConfirmationSource, type.Get());
    LONGLONG time = 0;
    if (SUCCEEDED(hr))
        hr = pSample->GetSampleTime(&time);
    if (SUCCEEDED(hr))
        hr = pSample->SetUINT64(kPhotoConfirmationTime, static_cast<UINT64>(time));
    if (SUCCEEDED(hr) && m_spPhotoConfirmationCallback)
    {
        ComPtr<IMFAsyncResult> result;
        hr = MFCreateAsyncResult(pSample, m_spPhotoConfirmationCallback.Get(), nullptr, result.GetAddressOf());
        if (SUCCEEDED(hr))
            hr = MFInvokeCallback(result.Get());
    }
    if (FAILED(hr) && hr != kMoreData && hr != kNotSupported)
        DmftTrace(DMFT_TRACE_ERROR, "CMultipinMft::DeliverPhotoConfirmation 0x%08x", static_cast<unsigned>(hr));
    return hr;
}

// --- the preview's photo confirmation (the pins' face) ---

BOOL CMultipinMftPinOwnerFace::IsPhotoConfirmationDue(UINT32 frameNumber)
{
    CMultipinMft *owner = m_pOwner;
    if (owner->m_variableSequenceMode != 0)
    {
        // A variable sequence confirms the frames its scheduler still owes a confirmation, up to this one.
        if (owner->m_pCi3AObj == nullptr)
            return TRUE;
        CSensorSettingsScheduler *scheduler = owner->m_pCi3AObj->GetSensorSettingsScheduler();
        return scheduler != nullptr && scheduler->GetState() != 0 && scheduler->PopPendingUpTo(frameNumber) != 0;
    }
    if (!owner->m_spPhotoConfirmationCallback || owner->m_confirmationMode != 1)
        return FALSE;
    if (owner->m_photoSequenceMode != 0)
        return owner->TakeSequenceStillFrame(frameNumber) == 1;
    return owner->m_photoConfirmationPending != 0;
}

HRESULT CMultipinMftPinOwnerFace::ConfirmPhoto(UINT32 frameNumber, IMFAttributes *pType, IMFSample *pSample)
{
    CMultipinMft *owner = m_pOwner;
    owner->AddConfirmedFrame(frameNumber);
    const HRESULT hr = owner->DeliverPhotoConfirmation(pType, pSample);
    // A single photo is confirmed once; the sequences keep their own lists.
    if (SUCCEEDED(hr) && owner->m_variableSequenceMode == 0 && owner->m_photoSequenceMode == 0)
        owner->m_photoConfirmationPending = 0;
    return hr;
}

// --- the still pin's face ---

bool CMultipinMftStillOwnerFace::IsPhotoSequence()
{
    return m_pOwner->m_photoSequenceMode != 0;
}

bool CMultipinMftStillOwnerFace::IsVariableSequence()
{
    return m_pOwner->m_variableSequenceMode != 0;
}

bool CMultipinMftStillOwnerFace::IsPhotoPending()
{
    return m_pOwner->m_photoPending.load() != 0;
}

bool CMultipinMftStillOwnerFace::TakePhotoPending()
{
    // One frame per trigger: frames already queued behind the chosen one do not become photos too.
    return m_pOwner->m_photoPending.exchange(0) != 0;
}

bool CMultipinMftStillOwnerFace::TakeStillDecision(UINT32 frameNumber, bool *pTaken)
{
    std::lock_guard<std::mutex> lock(m_pOwner->m_stillDecisionsMutex);
    auto &decisions = m_pOwner->m_stillDecisions;
    for (auto it = decisions.begin(); it != decisions.end(); ++it)
    {
        if (it->first != frameNumber)
            continue;
        if (pTaken != nullptr)
            *pTaken = it->second;
        decisions.erase(it);
        return true;
    }
    return false;
}

void CMultipinMftStillOwnerFace::ClearPhotoPending()
{
    m_pOwner->m_photoPending = 0;
}

bool CMultipinMftStillOwnerFace::IsOutPinRunning(UINT32 streamId)
{
    return m_pOwner->IsOutPinRunning(streamId);
}

void CMultipinMftStillOwnerFace::AddSequenceStillFrame(UINT32 frameNumber)
{
    m_pOwner->AddSequenceStillFrame(frameNumber);
}

UINT32 CMultipinMftStillOwnerFace::TakeConfirmedFrame()
{
    return m_pOwner->TakeConfirmedFrame();
}

INT32 CMultipinMftStillOwnerFace::AddSequenceFrameCount(INT32 delta)
{
    return m_pOwner->m_sequenceFrameCounter.fetch_add(delta) + delta;
}

void CMultipinMftStillOwnerFace::ClearSequenceFrameCount()
{
    m_pOwner->m_sequenceFrameCounter = 0;
}

void CMultipinMftStillOwnerFace::ClearSequenceCounters()
{
    m_pOwner->m_sequenceCounters[0] = m_pOwner->m_sequenceCounters[1] = 0;
}

bool CMultipinMftStillOwnerFace::IsConfirmationHeld()
{
    return m_pOwner->m_spPhotoConfirmationCallback && m_pOwner->m_confirmationMode == 1;
}

void CMultipinMftStillOwnerFace::SignalPhotoScanned()
{
    m_pOwner->m_eventHandler.SignalEvents(0);
}

bool CMultipinMftStillOwnerFace::StillPsysIoctl(void *pArgument, UINT32 code)
{
    return m_pOwner->PsysIoctl(pArgument, code);
}

UINT32 CMultipinMftStillOwnerFace::GetPhotoThumbnailSetting()
{
    UINT32 value = 0;
    m_pOwner->GetPhotoThumbnailSetting(&value);
    return value;
}

UINT32 CMultipinMftStillOwnerFace::GetStillRateLimiter()
{
    return m_pOwner->m_stillRateLimiter;
}

bool CMultipinMftStillOwnerFace::UseSoftwareJpeg()
{
    return DmftGlobals().useSwJpegEncoder != 0;
}
