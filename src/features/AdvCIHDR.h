// The HDR still capture: three stills taken at the exposures of the 3A controller's bracket are merged into one
// NV12 photo by the computational-photography library. While a capture runs the transform asks before each frame
// whether it goes to the still path, and the answer drives the bracket sends. Without the library a capture never
// starts and the stills go out unmerged.
#pragma once

#include "features/CpCapture.h"

#include <platform/sync.h>

class CAdvCI3A;

class CAdvCIHDR
{
  public:
    CAdvCIHDR(IKsControl *control, CAdvCICP *cp, CAdvCI3A *controller);
    virtual ~CAdvCIHDR();
    CAdvCIHDR(const CAdvCIHDR &) = delete;
    CAdvCIHDR &operator=(const CAdvCIHDR &) = delete;

    HRESULT SetMediaType(REFGUID category, IMFMediaType *type);
    // The driver's 16 configuration bytes; word 0 becomes the state word (bit 0: enabled, bit 3: dumps).
    HRESULT SetConfig(const UINT32 config[4]);
    void SetState(UINT32 state);
    bool IsConfigured() const;
    bool IsEnabled() const;
    bool IsCapturing() const;
    // Always S_OK; a session that cannot start leaves the capture idle (traced).
    HRESULT SetCaptureMode(UINT32 on, const void *tuning);
    // E_FAIL while HDR is not enabled, else S_OK (a capture runs only when its session started).
    HRESULT StartCapture();
    HRESULT StopCapture();
    // take = 1: the frame is not for the still path; 0: deliver it as a still.
    void GetFrameRequest(UINT32 *take);
    // MF_E_TRANSFORM_NEED_MORE_INPUT for the first two frames; the merged sample with the third. toneCurve: the 3A
    // library's tone-curve result (its first 112 bytes are used), or null for no merge. bufferCache: the still
    // path's FeatureBufferCache, through which GPU frames are read, or null.
    HRESULT AddFrame(IMFSample *in, IMFSample **out, void *bufferCache, const void *toneCurve);

    UINT32 GetMode() const;
    // Bracket exposures asked of the controller since construction.
    UINT32 GetBracketSends() const
    {
        return m_bracketSends;
    }
    UINT32 GetCollected() const
    {
        return m_collected;
    }
    const CpFrameSet &GetSourceSet() const
    {
        return m_frames.Sources();
    }
    const CpImageDescriptor &GetTemplate() const
    {
        return m_frames.Template();
    }
    // The source a slot holds (frames land in slots 0, 2, 1).
    IMFSample *GetSlot(UINT32 slot) const
    {
        return m_frames.GetSource(slot);
    }
    // The result of the last merge (S_FALSE when no merge ran).
    HRESULT GetLastMergeResult() const
    {
        return m_lastMerge;
    }

  private:
    HRESULT Arm();
    HRESULT MergeFrames(const void *toneCurve);
    HRESULT ReleaseCapture();
    void Dump(UINT32 counter, UINT32 index, const CpImageDescriptor &image);

    mutable CRITICAL_SECTION m_lock;
    CRITICAL_SECTION m_requestLock;
    IKsControl *m_control;
    CAdvCI3A *m_controller;
    CAdvCICP *m_cp;
    UINT32 m_config[4] = {};
    UINT32 m_state = 0;
    UINT32 m_requests = 0;
    UINT32 m_bracketSends = 0;
    UINT32 m_running = 0;
    const void *m_tuning = nullptr;
    UINT32 m_collected = 0;
    HRESULT m_lastMerge = S_FALSE;
    CCpCaptureFrames m_frames;
};

// The process-wide counter of frame dumps.
UINT32 &FrameDumpCounter();
