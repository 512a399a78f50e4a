// The simulated driver's faults, counted in the platform's fault registry.
#include "sim/camera/sim_faults.h"

#include "sim/camera/simcamera.h"

#include <chrono>
#include <thread>

bool SimKsFault(ORVEX_FAULT_KIND kind, const KSIDENTIFIER *request, ULONG length, HRESULT *hr)
{
    if (request == nullptr || length < sizeof(KSIDENTIFIER) || request->Set == ORVEX_SIMCAMERA_PROPSET)
        return false;
    // The camera goes away at its n-th frame (or, armed with the detail "request", at its n-th request); from then
    // on its requests fail as well.
    if (OrvexFaultActive(ORVEX_FAULT_DEVICE_REMOVED) || OrvexFaultHitNamed(ORVEX_FAULT_DEVICE_REMOVED, "request"))
    {
        *hr = kSimDeviceRemoved;
        return true;
    }
    if (!OrvexFaultHitKs(kind, request->Set, request->Id))
        return false;
    *hr = HRESULT_FROM_WIN32(ERROR_GEN_FAILURE);
    return true;
}

SimFrameFaults::Action SimFrameFaults::Next(UINT32 frame)
{
    m_stamp = frame;
    if (OrvexFaultActive(ORVEX_FAULT_DEVICE_REMOVED) || OrvexFaultHit(ORVEX_FAULT_DEVICE_REMOVED, "frame"))
        return Removed;
    if (OrvexFaultHit(ORVEX_FAULT_FRAME_DROP, nullptr))
        return Drop;
    if (OrvexFaultHit(ORVEX_FAULT_FRAME_LATE, nullptr))
        std::this_thread::sleep_for(std::chrono::milliseconds(ORVEX_FAULT_LATE_MS));
    if (m_swapped)
    {
        m_swapped = false;
        m_stamp = frame - 1;
    }
    else if (OrvexFaultHit(ORVEX_FAULT_FRAME_REORDER, nullptr))
    {
        m_swapped = true;
        m_stamp = frame + 1;
    }
    else if (OrvexFaultHit(ORVEX_FAULT_FRAME_REPEAT, nullptr) && frame != 0)
        m_stamp = frame - 1;
    return Deliver;
}

bool SimFrameFaults::Skip(UINT32 frame, DWORD count, MFT_OUTPUT_DATA_BUFFER *buffers, HRESULT *hr)
{
    const Action action = Next(frame);
    if (action == Deliver)
        return false;
    for (DWORD i = 0; i < count; ++i)
    {
        buffers[i].pSample = nullptr;
        buffers[i].dwStatus = MFT_OUTPUT_DATA_BUFFER_NO_SAMPLE;
    }
    // A dropped frame is a sensor frame that never came: the next request simply gets the next one.
    *hr = action == Drop ? S_OK : kSimDeviceRemoved;
    return true;
}
