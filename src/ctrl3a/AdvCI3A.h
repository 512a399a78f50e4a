// The 3A controller as the transform drives it at initialisation. This one records what it is told; the
// controller proper replaces it.
#pragma once

#include "ctrl3a/AdvCI3ABase.h"
#include "ctrl3a/ClassCallback.h"
#include "ctrl3a/IspSettingsQueue.h"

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

    // The transform's eight callbacks, kept in order; FireClassCallback calls entry k as the 3A side does.
    void SetClassCallbacks(IClassCallback *const *ppCallbacks);
    HRESULT FireClassCallback(UINT32 index, void *pArg);

    // The frame-settings queue (60 entries once initialised with the driver's control) and the stream record it
    // reads the frame rate from. Until statistics drive the 3A step, each frame gets an entry of fixed values.
    HRESULT InitIspSettingsQueue(void *pControl);
    CIspSettingsQueue *GetIspSettingsQueue()
    {
        return &m_ispSettingsQueue;
    }
    HRESULT PublishFixedFrameSettings(UINT32 frameNumber, UINT64 timestamp);

    // What the stream-state changes and callbacks set and read.
    void SetDvsEnabled(UINT32 value)
    {
        m_dvsEnabled = value & 1;
    }
    UINT32 GetDvsEnabled() const
    {
        return m_dvsEnabled;
    }
    void SetDigitalWindow(UINT32 mode, const float window[3]);
    UINT32 GetWindowRequestState() const
    {
        return m_windowRequestState;
    }
    const float *GetDigitalWindow() const
    {
        return m_window;
    }
    void SetStreamFrameRate(UINT32 rate)
    {
        m_streamRecord.frameRate = rate;
    }
    UINT32 GetCurrentFrameRate() const
    {
        return m_streamRecord.frameRate;
    }
    void SetStreamSize(UINT32 width, UINT32 height)
    {
        m_streamRecord.width = width;
        m_streamRecord.height = height;
    }
    void SetCurrentMediaType(IMFMediaType *pType)
    {
        m_pCurrentMediaType = pType;
    }
    IMFMediaType *GetCurrentMediaType() const
    {
        return m_pCurrentMediaType;
    }
    void SetMayUseGpu(BYTE value)
    {
        m_mayUseGpu = value;
    }
    BYTE GetMayUseGpu() const
    {
        return m_mayUseGpu;
    }
    // The dual still pipeline grant, its capability, the GPU still-TNR flag and whether any stream is on.
    void SetStillPipelineFlags(BYTE grant, BYTE capable, BYTE gpuStillTnr, BYTE streaming)
    {
        m_stillFlags[0] = grant;
        m_stillFlags[1] = capable;
        m_stillFlags[2] = gpuStillTnr;
        m_stillFlags[3] = streaming;
    }
    const BYTE *GetStillPipelineFlags() const
    {
        return m_stillFlags;
    }
    void QueueCaptureSettings(const void *pBody, UINT32 size, UINT32 streamId, UINT32 state);
    UINT32 GetCaptureSettingsCount() const
    {
        return m_captureSettings;
    }
    UINT32 GetAvailableMemoryMB() const;
    float GetZoomValue() const
    {
        return m_zoomValue;
    }
    void SetZoomValue(float value)
    {
        m_zoomValue = value;
    }
    UINT32 GetStillDenoiseMode() const
    {
        return 0;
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
    IspStreamRecord m_streamRecord = {30, 0, 0, 0};
    UINT32 m_dvsEnabled = 0;
    UINT32 m_windowMode = 0;
    UINT32 m_windowRequestState = 0;
    float m_window[3] = {0.0f, 0.0f, 1.0f};
    IMFMediaType *m_pCurrentMediaType = nullptr;
    BYTE m_mayUseGpu = 1;
    BYTE m_stillFlags[4] = {};
    UINT32 m_captureSettings = 0;
    float m_zoomValue = 1.0f;
};
