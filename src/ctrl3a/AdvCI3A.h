// The 3A controller as the transform drives it at initialisation. This one records what it is told; the
// controller proper replaces it.
#pragma once

#include <platform/types.h>

#include <atomic>

class CAdvCI3A
{
  public:
    CAdvCI3A() = default;
    virtual ~CAdvCI3A() = default;

    void SetPsysDumpControls(const UINT32 words[4]);
    void SetDriverNodeFlag(UINT32 flag)
    {
        m_driverNodeFlag = flag;
    }
    void SetDeviceOrientation(UINT32 degrees)
    {
        m_orientation = degrees;
    }
    void SetPsysDevice(UINT64 handle)
    {
        m_psysDevice = handle;
    }
    bool IsDravoMode() const
    {
        return false;
    }
    bool IsSpecialCameraKind() const
    {
        return false;
    }
    // The still-capture mode (0 single still).
    UINT32 GetStillCaptureMode() const
    {
        return 0;
    }
    // 2 when the sensor's second raw stream (id 5) carries phase-detection data the controller reads.
    UINT32 GetRawStream5Capability() const
    {
        return 0;
    }
    UINT32 GetIsoMaximum() const
    {
        return 3250;
    }
    UINT32 GetIsoMinimum() const
    {
        return 50;
    }

    const UINT32 *GetPsysDumpControls() const
    {
        return m_dumpControls;
    }
    UINT32 GetDriverNodeFlag() const
    {
        return m_driverNodeFlag;
    }
    UINT32 GetOrientation() const
    {
        return m_orientation;
    }
    UINT64 GetPsysDevice() const
    {
        return m_psysDevice;
    }
    UINT32 GetCallCount() const
    {
        return m_calls;
    }

  private:
    UINT32 m_dumpControls[4] = {};
    UINT32 m_driverNodeFlag = 0;
    UINT32 m_orientation = 0;
    UINT64 m_psysDevice = 0;
    std::atomic<UINT32> m_calls{0};
};
