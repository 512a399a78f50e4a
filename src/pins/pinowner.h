// What the pins need of the transform that owns them. The transform implements it; the pins hold a reference.
#pragma once

#include <platform/d3d11.h>
#include <platform/ks.h>
#include <platform/mf.h>
#include <platform/sync.h>

class COutPin;
class CGfxPelox;
class GraphConfigManager;
struct DriverStreamSettings;

struct IPinOwner : public IUnknown
{
    // Media-type filters of the high-rate types: the transform's copies of its settings and its camera profile.
    virtual BOOL STDMETHODCALLTYPE Is4K60Allowed() = 0;
    virtual BOOL STDMETHODCALLTYPE Is1080pHighFpsAllowed() = 0;
    virtual BOOL STDMETHODCALLTYPE IsLegacyCameraProfile() = 0;
    // True when the preview encoder runs (its mode is not 15) with the HEVC switch on: stream 1 then offers the
    // HEVC list.
    virtual BOOL STDMETHODCALLTYPE IsHevcStreamOffered() = 0;
    // Queues an event with status S_OK and MF_EVENT_MFT_INPUT_STREAM_ID set to the stream id.
    virtual HRESULT STDMETHODCALLTYPE QueueStreamStateEvent(MediaEventType type, REFGUID extendedType,
                                                            UINT32 streamId) = 0;
    // The states of the other output pins bound to the input stream (the one changing skipped).
    virtual HRESULT STDMETHODCALLTYPE GetSiblingOutputStates(UINT32 inputStreamId, UINT32 skipOutputStreamId,
                                                             BOOL *anyPaused, BOOL *anyRunning, BOOL *anyActive) = 0;
    // True when the transform was initialised with the attribute that sends every input change through the
    // pipeline.
    virtual BOOL STDMETHODCALLTYPE IsPipelineInputChangeForced() = 0;
    // The platform run mode the driver reported (0 normal; 1 and 2 lengthen the input state wait).
    virtual UINT32 STDMETHODCALLTYPE GetPlatformRunMode() = 0;
    // Start-of-frame alignment: the lock, the switch, and the list the next raw frame releases.
    virtual CRITICAL_SECTION *STDMETHODCALLTYPE GetSofLock() = 0;
    virtual BOOL STDMETHODCALLTYPE IsSofAlignEnabled() = 0;
    virtual HRESULT STDMETHODCALLTYPE PushDeferredOutputWork(COutPin *pPin) = 0;
    // The output side of a media-type change: reconfigures the bound input pin.
    virtual HRESULT STDMETHODCALLTYPE ChangeMediaTypeEx(UINT32 outputStreamId, IMFMediaType *pType,
                                                        DeviceStreamState state) = 0;
    // The transform's Direct3D 11 device (no reference added); null without one.
    virtual ID3D11Device *STDMETHODCALLTYPE GetD3D11Device() = 0;
    // The driver's control object (no reference added); null without one.
    virtual IKsControl *STDMETHODCALLTYPE GetDriverControl() = 0;
    // Tells the driver, when a stream starts, whether a JPEG still of a width other than 3264 is captured (stream 2)
    // and whether the video stream is NV12, H.264 or HEVC (stream 1).
    virtual void STDMETHODCALLTYPE SetDriverStreamValue(UINT32 value) = 0;
    virtual void STDMETHODCALLTYPE SetDriverVideoFlag(UINT32 value) = 0;
    // The transform's copy of a setting by id, or the fallback when it keeps none.
    virtual UINT32 STDMETHODCALLTYPE GetSettingCopy(UINT32 id, UINT32 fallback) = 0;
    // The preview's photo confirmation: whether the frame with this number confirms a photo, and its hand-over
    // (the frame recorded as confirmed, the stream's type and the sample to the application's callback).
    virtual BOOL STDMETHODCALLTYPE IsPhotoConfirmationDue(UINT32 frameNumber)
    {
        (void)frameNumber;
        return FALSE;
    }
    virtual HRESULT STDMETHODCALLTYPE ConfirmPhoto(UINT32 frameNumber, IMFAttributes *pType, IMFSample *pSample)
    {
        (void)frameNumber;
        (void)pType;
        (void)pSample;
        return E_NOTIMPL;
    }
    // The newest input timestamp the transform has seen (100 ns), the base of the output work deadlines.
    virtual UINT64 STDMETHODCALLTYPE GetLatestInputTime() = 0;
    // The process's GPU video-enhancement engine when this transform owns it; null otherwise.
    virtual CGfxPelox *STDMETHODCALLTYPE GetGfxPelox()
    {
        return nullptr;
    }
    // The graphics adapter the transform chose (no reference added); null before one was chosen.
    virtual IDXGIAdapter *STDMETHODCALLTYPE GetGfxAdapter()
    {
        return nullptr;
    }
    virtual GraphConfigManager *STDMETHODCALLTYPE GetGraphConfigManagerForPins()
    {
        return nullptr;
    }
    // A copy of the current use case's driver stream-settings block; false before a stream was configured.
    virtual bool STDMETHODCALLTYPE GetUseCaseData(DriverStreamSettings *)
    {
        return false;
    }
    // Whether GPU TNR7 applies to the stream at this width and height (the pin then runs it as its mode-2 step).
    virtual BOOL STDMETHODCALLTYPE IsPinGpuTnr7Enabled(UINT32, UINT32, UINT32)
    {
        return FALSE;
    }
    // The 3A controller's pipeline kind (0 without a controller): kinds 13 and 14 run every chosen step of the
    // capture pins' frames, the others the first one only.
    virtual UINT32 STDMETHODCALLTYPE GetPipelineKind()
    {
        return 0;
    }
    // The secure-mode pin mask of the extended camera control: while it is non-zero no frame reaches the effects.
    virtual UINT32 STDMETHODCALLTYPE GetSecurePinMask()
    {
        return 0;
    }
    // Whether the still pin took GPU TNR7 over for its still path (the video pins then skip their own TNR7).
    virtual BOOL STDMETHODCALLTYPE IsStillOnTnrPath()
    {
        return FALSE;
    }
    // A pin's GPU work failed with a status that says the graphics device is gone (IsGraphicsDeviceLost): the
    // transform tells the pipeline, which cannot tell frames that stop for good from a stall.
    virtual void STDMETHODCALLTYPE OnGraphicsDeviceLost(HRESULT status)
    {
        (void)status;
    }
};
