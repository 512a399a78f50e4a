// The 3A controller as the transform drives it at initialisation. This one records what it is told; the
// controller proper replaces it.
#pragma once

#include "ctrl3a/AdvCI3ABase.h"

#include <platform/mf_media.h>
#include <platform/sync.h>
#include <platform/types.h>

#include <atomic>

class CAdvCI3A : public CAdvCI3ABase
{
  public:
    CAdvCI3A();
    ~CAdvCI3A() override;

    void SetPsysDumpControls(const UINT32 words[4]);
    void SetDriverNodeFlag(UINT32 flag)
    {
        m_driverNodeFlag = flag;
    }
    void SetDeviceOrientation(UINT32 degrees) override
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
    bool IsSpecialCameraKind() const override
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

    // Tells the controller, under its lock, of a media-type change on a stream of the given category.
    static HRESULT CallLocked(CAdvCI3A *pController, const GUID *pCategory, IMFMediaType *pType, UINT32 state,
                              BYTE flag);
    struct MediaTypeChange
    {
        GUID category = GUID_NULL;
        UINT32 width = 0;
        UINT32 height = 0;
        GUID subtype = GUID_NULL;
        UINT32 state = 0;
        BYTE flag = 0;
    };
    UINT32 GetMediaTypeChangeCount() const
    {
        return m_mediaTypeChanges;
    }
    MediaTypeChange GetLastMediaTypeChange() const;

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

  protected:
    virtual HRESULT OnMediaTypeChange(const GUID *pCategory, IMFMediaType *pType, UINT32 state, BYTE flag);

  private:
    MediaTypeChange m_lastChange;
    UINT32 m_mediaTypeChanges = 0;
    UINT32 m_dumpControls[4] = {};
    UINT32 m_driverNodeFlag = 0;
    UINT32 m_orientation = 0;
    UINT64 m_psysDevice = 0;
    std::atomic<UINT32> m_calls{0};
};
