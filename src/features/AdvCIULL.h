// The ultra-low-light still capture: three stills merged into one low-noise photo by the computational-photography
// library. Its mode flags decide whether a capture may start; this system always sets them to 0, so only the
// configuration word (automatic for the listed modules) reaches the other features.
#pragma once

#include "features/CpCapture.h"

#include <platform/sync.h>

class CAdvCI3A;

class CAdvCIULL
{
  public:
    CAdvCIULL(IKsControl *control, CAdvCICP *cp, CAdvCI3A *controller);
    virtual ~CAdvCIULL();
    CAdvCIULL(const CAdvCIULL &) = delete;
    CAdvCIULL &operator=(const CAdvCIULL &) = delete;

    HRESULT SetConfig(const UINT32 config[4], const void *tuning);
    HRESULT SetModeFlags(UINT32 flags, const void *tuning);
    HRESULT SetMediaType(REFGUID category, IMFMediaType *type);
    bool IsActive() const
    {
        return m_config[0] != 0;
    }
    bool CanStart() const
    {
        return m_modeFlags == 1;
    }
    // Arms a capture and opens the library session. A YUY2 photo stream is refused (the library merges NV12).
    HRESULT StartCapture(UINT32 on, const void *tuning);
    HRESULT ArmCapture();
    HRESULT EndCapture();
    // MF_E_TRANSFORM_NEED_MORE_INPUT for frames 1 and 2; exposure: the frame's 72-byte exposure record;
    // bufferCache: the still path's FeatureBufferCache, through which GPU frames are read, or null.
    HRESULT AddFrame(IMFSample *in, IMFSample **out, void *bufferCache, const BYTE *exposure);

    UINT32 GetCaptureWord() const
    {
        return m_armed;
    }
    UINT32 GetConfigWord() const
    {
        return m_config[0];
    }
    // The whole stored configuration (four words).
    const UINT32 *GetConfig() const
    {
        return m_config;
    }
    const CpImageDescriptor &GetTemplate() const
    {
        return m_frames.Template();
    }
    const CpFrameSet &GetSourceSet() const
    {
        return m_frames.Sources();
    }
    IMFSample *GetSlot(UINT32 slot) const
    {
        return m_frames.GetSource(slot);
    }

    // Whether the automatic rule names this sensor and module hardware id.
    static bool IsAutoUllModule(const char *sensorName, const char *hardwareId);

  private:
    HRESULT MergeFrames(const BYTE *exposure);
    void ReleaseCapture();

    CRITICAL_SECTION m_lock;
    CAdvCICP *m_cp;
    UINT32 m_config[4] = {};
    UINT32 m_modeFlags = 0;
    UINT32 m_armed = 0;
    UINT32 m_collected = 0;
    const void *m_tuning = nullptr;
    CCpCaptureFrames m_frames;
};
