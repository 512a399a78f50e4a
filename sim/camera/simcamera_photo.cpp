/*
 * Answers the photo requests the driver takes itself. A trigger SET stores the mode, raises a
 * counter and signals the registered still event, so the event must be registered through
 * SimPhotoEvent before the trigger it should report. The counters and the mode are atomics read
 * without a lock, while the event handle has a mutex shared by registration, removal and
 * signalling. Each handler returns false for a request that is not its own, which leaves the
 * caller free to try the next.
 */
#include "sim/camera/simcamera_photo.h"

#include "sim/camera/simcamera.h"

#include <platform/sync.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

namespace
{
DEFINE_GUID(kDriverMethodSet, 0xe0891ca3, 0x294b, 0x4d20, 0xaf, 0x3a, 0xd8, 0x52, 0xd3, 0xf8, 0x92, 0xcd);
constexpr ULONG kVideoControlMode = 3;
constexpr ULONG kModeDataSize = 32;
constexpr ULONG kMethodArgumentSize = 48;

std::atomic<ULONG> g_triggers{0};
std::atomic<ULONG> g_methods{0};
std::atomic<ULONG> g_mode{0};
constexpr ULONG kStillTakenEvent = 4;
std::mutex g_eventLock;
// Borrowed from the registering caller: it is neither duplicated nor closed here. There is room
// for one handle, so a new registration replaces the last.
HANDLE g_stillTaken = nullptr;

UINT64 Get64(const BYTE *p)
{
    UINT64 v = 0;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

void Put64(BYTE *p, UINT64 v)
{
    std::memcpy(p, &v, sizeof(v));
}

bool ReadCounter(PKSPROPERTY property, LPVOID data, ULONG dataLength, ULONG *returned, HRESULT *hr)
{
    std::atomic<ULONG> *counter = property->Id == ORVEX_SIMCAMERA_PHOTO_TRIGGERS  ? &g_triggers
                                  : property->Id == ORVEX_SIMCAMERA_PHOTO_METHODS ? &g_methods
                                                                                  : nullptr;
    if (counter == nullptr)
        return false;
    if ((property->Flags & KSPROPERTY_TYPE_GET) == 0)
        *hr = E_INVALIDARG;
    else if (data == nullptr || dataLength < sizeof(ULONG))
    {
        *returned = sizeof(ULONG);
        *hr = HRESULT_FROM_WIN32(ERROR_MORE_DATA);
    }
    else
    {
        const ULONG value = counter->load();
        std::memcpy(data, &value, sizeof(value));
        *returned = sizeof(ULONG);
        *hr = S_OK;
    }
    return true;
}
} // namespace

bool SimPhotoProperty(PKSPROPERTY property, ULONG length, LPVOID data, ULONG dataLength, ULONG *returned, HRESULT *hr)
{
    if (property == nullptr || length < sizeof(KSPROPERTY) || returned == nullptr)
        return false;
    if (property->Set == ORVEX_SIMCAMERA_PROPSET)
        return ReadCounter(property, data, dataLength, returned, hr);
    if (property->Set != PROPSETID_VIDCAP_VIDEOCONTROL || property->Id != kVideoControlMode)
        return false;
    *returned = kModeDataSize;
    if (data == nullptr || dataLength < kModeDataSize)
    {
        *hr = HRESULT_FROM_WIN32(ERROR_MORE_DATA);
        return true;
    }
    BYTE *bytes = static_cast<BYTE *>(data);
    ULONG mode = 0;
    if ((property->Flags & KSPROPERTY_TYPE_SET) != 0)
    {
        std::memcpy(&mode, bytes + 28, sizeof(mode));
        g_mode = mode;
        ++g_triggers;
        // Mode and count are stored first, so a waiter that wakes reads the new values. Holding
        // the lock across SetEvent means that once a disable has returned, no trigger signals its
        // handle any more.
        std::lock_guard<std::mutex> guard(g_eventLock);
        if (g_stillTaken != nullptr)
            SetEvent(g_stillTaken);
    }
    else
    {
        mode = g_mode.load();
        // Just these four bytes are written; the other 28 of the caller's record stay as passed
        // in.
        std::memcpy(bytes + 28, &mode, sizeof(mode));
    }
    *hr = S_OK;
    return true;
}

bool SimPhotoMethod(PKSMETHOD method, ULONG length, LPVOID data, ULONG dataLength, ULONG *returned, HRESULT *hr)
{
    if (method == nullptr || length < sizeof(KSMETHOD) || method->Set != kDriverMethodSet || method->Id != 0)
        return false;
    if (returned != nullptr)
        *returned = 0;
    *hr = data != nullptr && dataLength >= kMethodArgumentSize ? S_OK : E_INVALIDARG;
    // A short argument is still this method's request, but it is refused with E_INVALIDARG and not
    // counted.
    if (*hr == S_OK)
        ++g_methods;
    return true;
}

bool SimPsysBufferRequest(ULONG id, BYTE *argument, HRESULT *hr)
{
    *hr = S_OK;
    switch (id)
    {
    // The argument needs 32 bytes. Inputs 5 and 9 at offsets 0 and 8 are answered with 6 at 16 and
    // 10 at 24.
    case 25:
        // The two values taken and the device's two answered behind them.
        Put64(argument + 16, Get64(argument) + 1);
        Put64(argument + 24, Get64(argument + 8) + 1);
        return true;
    case 29:
        return true;
    default:
        return false;
    }
}

bool SimPhotoEvent(PKSEVENT event, ULONG length, LPVOID data, ULONG dataLength, HRESULT *hr)
{
    if (data == nullptr || dataLength < sizeof(KSEVENTDATA))
        return false;
    const KSEVENTDATA *record = static_cast<const KSEVENTDATA *>(data);
    std::lock_guard<std::mutex> guard(g_eventLock);
    if (event == nullptr)
    {
        // A disable comes without an event and is matched by handle alone; one naming another
        // handle is declined, so the caller can offer it elsewhere.
        if (g_stillTaken == nullptr || record->EventHandle.Event != g_stillTaken)
            return false;
        g_stillTaken = nullptr;
        *hr = S_OK;
        return true;
    }
    if (length < sizeof(KSEVENT) || event->Set != KSEVENTSETID_ExtendedCameraControl || event->Id != kStillTakenEvent)
        return false;
    if ((event->Flags & KSEVENT_TYPE_ENABLE) == 0 || record->NotificationType != KSEVENTF_EVENT_HANDLE)
    {
        *hr = E_INVALIDARG;
        return true;
    }
    g_stillTaken = record->EventHandle.Event;
    *hr = S_OK;
    return true;
}
