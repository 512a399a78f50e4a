// The simulated driver's answers under an armed fault: failing properties and methods, a removed camera, and
// frames dropped, late, repeated or out of order.
#pragma once

#include <platform/fault_injection.h>
#include <platform/ks.h>
#include <platform/mf.h>

#include <atomic>

// What a removed camera answers every request and frame with.
constexpr HRESULT kSimDeviceRemoved = HRESULT_FROM_WIN32(ERROR_DEVICE_NOT_CONNECTED);

// TRUE, with the answer in *hr, when a property (kind ORVEX_FAULT_KS_PROPERTY) or method (ORVEX_FAULT_KS_METHOD) of
// the driver is to fail, or the camera is removed. The simulated camera's own knob set is the tests' and never fails.
bool SimKsFault(ORVEX_FAULT_KIND kind, const KSIDENTIFIER *request, ULONG length, HRESULT *hr);

// The frame faults of one source, consulted once per sensor frame.
class SimFrameFaults
{
  public:
    enum Action
    {
        Deliver,
        Drop,
        Removed
    };
    // Counts sensor frame `frame` against the armed frame faults: a late frame waits here; Drop skips it; Removed
    // fails it.
    Action Next(UINT32 frame);
    // The frame number whose time stamp the frame's pictures carry: the previous frame's for a repeat, and for a
    // reordering the next frame's, after which the next frame carries this one's.
    // TRUE, with the answer in *hr and no sample on any stream, when frame `frame` is dropped or the camera is gone.
    bool Skip(UINT32 frame, DWORD count, MFT_OUTPUT_DATA_BUFFER *buffers, HRESULT *hr);
    UINT32 Stamp() const
    {
        return m_stamp;
    }

  private:
    UINT32 m_stamp = 0;
    bool m_swapped = false;
};
