// The output pin core: per-input sample queues, stream state, media-type changes, output sample pools and the
// ready list the pipeline's ProcessOutput draws from.
#pragma once

#include "common/pinstate.h"
#include "common/samplequeue.h"
#include "pins/basepin.h"

#include <array>
#include <atomic>
#include <list>
#include <vector>

class CInPin;
class CMediaBufferCache;
class CAdvCITnr7us;
class CBaseVpp;
struct Tnr7Config;

// Sample attributes naming the input and output pin a sample came through; they never leave the process.
DEFINE_GUID(DMFT_SAMPLE_INPUT_PIN_TAG, 0xfe26a9df, 0x32df, 0x4b66, 0x8f, 0x4a, 0xc8, 0x8a, 0xad, 0x0f, 0xa2, 0xc8);
DEFINE_GUID(DMFT_SAMPLE_OUTPUT_PIN_TAG, 0x01bc0de9, 0x2a6f, 0x4755, 0xaf, 0x69, 0xf2, 0x1c, 0xa6, 0x3c, 0x59, 0x7c);
// Extended type of the event an output pin queues after a media-type change.
DEFINE_GUID(DMFT_OUTPUT_TYPE_CHANGED_EVENT, 0x0252a1cf, 0x3540, 0x43b4, 0x91, 0x64, 0xd7, 0x2e, 0xb4, 0x05, 0xfa, 0x40);
// The driver's private property set the surface layout is read from (id 13).
DEFINE_GUID(DMFT_DRIVER_PRIVATE_PROPERTY_SET, 0xfeb9695c, 0xc7df, 0x4d40, 0x80, 0x19, 0x00, 0xfa, 0x04, 0x72, 0x88,
            0xff);
constexpr ULONG DMFT_DRIVER_PROPERTY_SURFACE_LAYOUT = 13;

class COutPin : public CBasePin
{
  public:
    static constexpr UINT32 kPostProcModes = 7;
    static constexpr size_t kMaxPoolSamples = 15;
    static constexpr UINT32 kAllPools = 0xFFFFFFFFu;

    COutPin(UINT32 streamId, IPinOwner *pOwner, IKsControl *pControl, CAdvCIExtControl *pExtension,
            UINT32 ownQueue = 0);
    ~COutPin() override;

    // Pin slots.
    UINT32 GetState() override;
    UINT32 SetState(UINT32 state) override;
    virtual HRESULT AddSample(IMFSample *pSample, CInPin *pInputPin);
    virtual HRESULT ProcessOutput(DWORD flags, MFT_OUTPUT_DATA_BUFFER *pOutputBuffer, DWORD *pStatus);
    virtual HRESULT ChoosePostProcessing();
    virtual HRESULT StopPostProcessing();
    virtual void ResetFrameNumber();
    virtual HRESULT QueueOutputWork();
    virtual void SetFrameFormat(const FrameFormatInfo *pInfo);
    virtual HRESULT StartEncoder();
    virtual HRESULT StopEncoder();

    // Called by the input pins.
    HRESULT Enqueue(IMFSample *pSample, CInPin *pInputPin);
    BOOL IsDecimating() const
    {
        return m_decimate;
    }
    void SetDecimating(BOOL decimate)
    {
        m_decimate = decimate;
    }

    // Called by the transform.
    HRESULT AddInputQueue(UINT32 inputStreamId);
    void ClearFrameFormat();
    void GetFrameRateInfo(FrameFormatInfo *pInfo) const;
    HRESULT ChangeMediaTypeEx(IMFMediaType *pMediaType, UINT32 requestedState);
    HRESULT Flush();
    bool StartStreaming();
    void StopStreaming();
    // The type the pipeline produces for the one the application asked for, with a reference added.
    IMFMediaType *GetInternalMediaType(IMFMediaType *pMediaType);
    void SetFirstSample(UINT32 flag)
    {
        InterlockedExchange(&m_firstSample, flag);
    }
    void SetPostProcMode(UINT32 mode)
    {
        m_postProcMode = mode;
    }
    UINT32 GetPostProcMode() const
    {
        return m_postProcMode;
    }
    // The rotation step's chain flag, set by the transform's rotation control.
    void SetRotationChain(UINT32 flag)
    {
        m_chainFlags[0] = flag;
    }
    void ReleaseSamplePools(UINT32 mode);
    UINT32 QuerySurfaceLayout(UINT32 streamId);
    void RefreshSurfaceLayout();
    // The 3A controller keeps each stream's surface-layout value (its format mode).
    void HandSurfaceLayoutTo3A(UINT32 layout);
    bool IsNonLinearSurface();
    void SetSurfaceLayoutOverride(UINT32 flag)
    {
        m_surfaceLayoutOverride = flag;
    }

    // Used by the pin's own frame work.
    HRESULT AllocateOutputSample(IMFSample *pInSample, IMFSample **ppSample, UINT32 mode, ID3D11Device *pDevice,
                                 BOOL useScaledSize);
    HRESULT EnsureGpuSample(IMFSample **ppSample);
    HRESULT CopyToGpuSample(IMFSample *pInSample, IMFSample **ppSample);
    // The status of a failed GPU step as the pipeline needs it: DXGI_ERROR_DEVICE_REMOVED when the graphics device
    // the step ran on is gone (whatever the library that ran it made of the failure), else the step's own.
    HRESULT GpuStepStatus(HRESULT hr);
    HRESULT CopySampleInfo(IMFSample *pInSample, IMFSample *pOutSample);
    HRESULT CopyNv12Frame(IMFSample *pInSample, IMFSample *pOutSample);
    UINT32 FindQueueIndex(CInPin *pInputPin);
    // Appends a finished sample to the ready list (the list takes its own reference).
    HRESULT AddReadySample(IMFSample *pSample);
    // The oldest sample of the input queue at the index, with the reference that travelled with it; null if none.
    IMFSample *DequeueInput(UINT32 queueIndex);
    bool HasInputQueue(UINT32 queueIndex);
    // The end of a work item: its use count and its reference go; the last one of a pin the transform let go of
    // releases the pin.
    void EndWorkItem();

    UINT32 GetOutputLength(UINT32 mode) const
    {
        return mode < kPostProcModes ? m_outputLength[mode] : 0;
    }
    size_t GetPoolCount(UINT32 mode);
    size_t GetReadyCount();
    size_t GetQueuedCount(UINT32 queueIndex);
    void SetScaledSize(UINT32 width, UINT32 height)
    {
        m_scaledWidth = width;
        m_scaledHeight = height;
    }
    UINT32 GetSurfaceLayout() const
    {
        return m_surfaceLayout;
    }
    UINT32 TakeTnrReset()
    {
        return InterlockedExchange(&m_tnrReset, 0u);
    }
    // The next TNR frame starts afresh.
    void RequestTnrReset()
    {
        InterlockedExchange(&m_tnrReset, 1u);
    }

    // Post-processing of a frame into a new sample by mode (0 rotation, 2 GPU TNR7, 3 GPU engine, 4 scaled copy,
    // 5 crop); outpin_postproc.cpp.
    HRESULT ProcessSampleToOutput(IMFSample **ppOutSample, IMFSample *pInSample, UINT32 mode);
    HRESULT PostProcess(IMFSample *pInSample, IMFSample *pOutSample, UINT32 mode);
    HRESULT ProcessPeloxStill(IMFSample **ppOutSample, IMFSample *pInSample);
    HRESULT CropCopy(IMFMediaBuffer *pInput, IMFMediaBuffer *pOutput, UINT32 inWidth, UINT32 inHeight, UINT32 outWidth,
                     UINT32 outHeight);
    HRESULT DoTnr7BySluvo(IMFMediaBuffer *pInput, IMFMediaBuffer *pOutput);
    static void FillSluvoTnr7Params(const Tnr7Config &config, bool firstFrame, double params[85]);
    // The transform's switches of the GPU engine's features for this pin.
    void MarkPeloxUse(UINT32 kind);
    void RefreshPeloxFlags();
    void EnablePeloxTnr();
    void DisablePeloxTnr();
    void ApplyExternalTnrMode();
    void ResetExternalTnrMode();
    void ReleaseGpuResources();
    void SetGpuDigitalWindow(float x, float y, float size);
    void ResetGpuDigitalWindow();
    void SetGpuZoomFactor(float factor);
    void ResetGpuZoomFactor();
    void SetGpuFlip(UINT32 mode);
    void ResetGpuFlip();
    void SetDualStreamRole(UINT32 role)
    {
        m_dualStreamRole = role;
    }
    UINT32 GetDualStreamRole() const
    {
        return m_dualStreamRole;
    }
    void SetScaledOutputSize(UINT32 width, UINT32 height)
    {
        SetScaledSize(width, height);
    }
    UINT32 GetScaledWidth() const
    {
        return m_scaledWidth;
    }
    UINT32 GetScaledHeight() const
    {
        return m_scaledHeight;
    }
    UINT32 GetChainFlag(UINT32 mode) const
    {
        return mode < kPostProcModes ? m_chainFlags[mode] : 0;
    }
    void SetChainFlag(UINT32 mode, UINT32 value)
    {
        if (mode < kPostProcModes)
            m_chainFlags[mode] = value;
    }
    UINT32 GetPeloxRequest() const
    {
        return m_peloxRequest;
    }
    UINT32 GetPeloxTnr() const
    {
        return m_peloxTnr;
    }
    UINT32 GetExternalTnrFlag() const
    {
        return m_externalTnr;
    }
    void SetExternalTnrFlag(UINT32 value)
    {
        m_externalTnr = value;
    }
    void SetCropSourceSize(UINT32 width, UINT32 height)
    {
        m_cropWidth = width;
        m_cropHeight = height;
    }
    // The TNR instance the transform made on the extension object's TNR object; null without one.
    void SetTnr7Instance(CAdvCITnr7us *pTnr)
    {
        m_pTnr7 = pTnr;
    }
    CAdvCITnr7us *GetTnr7Instance() const
    {
        return m_pTnr7;
    }
    UINT32 GetTnr7FrameCount() const
    {
        return m_tnr7FrameCounter;
    }
    // Closes the rotation and scaling VPPs (their next frame sets them up again).
    void CloseVpps();
    void DestroyVpps();

  protected:
    // Samples are handed out from a pool when only the pool and the caller would hold them.
    IMFSample *ReuseFromPool(std::vector<IMFSample *> &pool);
    // Whether the sample's first buffer is a texture's.
    static bool OnTexture(IMFSample *pSample);
    CMediaBufferCache *GetBufferCache() const;

    CRITICAL_SECTION m_outputLock;
    CRITICAL_SECTION m_pendingLock;
    CRITICAL_SECTION m_poolLock;
    FrameFormatInfo m_frameFormat{};
    std::array<CPinState *, 4> m_states{};
    // Set under the pin lock; read without it by the output paths (each under its own lock) and state queries.
    std::atomic<CPinState *> m_pCurrentState{nullptr};
    // Set by state changes and the still switch, taken by the output path: interlocked only.
    UINT32 m_firstSample = 0;
    UINT32 m_tnrReset = 1;
    std::vector<CSampleQueue *> m_inputQueues;
    std::vector<IMFSample *> m_stillList;
    IMFSample *m_pHeldStill = nullptr;
    struct PendingFrame
    {
        UINT64 value;
        INT32 frameNumber;
    };
    std::list<PendingFrame> m_pending;
    UINT32 m_ownQueue;
    UINT32 m_frameNumber = 0;
    std::list<IMFSample *> m_ready;
    std::array<std::vector<IMFSample *>, kPostProcModes> m_pools;
    std::array<UINT32, kPostProcModes> m_outputLength{};
    std::array<UINT32, kPostProcModes> m_vppUse{};
    std::vector<IMFSample *> m_gpuUploadPool;
    ID3D11Texture2D *m_pUploadStaging = nullptr;
    UINT32 m_mediaTypeSet = 0;
    BOOL m_decimate = FALSE;
    UINT32 m_postProcMode = 6;
    UINT32 m_stillBufferWidth = 0;
    UINT32 m_stillBufferHeight = 0;
    UINT32 m_surfaceLayoutOverride = 0;
    UINT32 m_surfaceLayout = 0;
    UINT32 m_externalTnr = 0;
    UINT32 m_rotationEnabled = 0;
    UINT32 m_scaledWidth = 0;
    UINT32 m_scaledHeight = 0;
    UINT32 m_chainFlags[kPostProcModes] = {};
    // Post-processing state.
    CBaseVpp *m_pVpp[3] = {};
    UINT32 m_peloxRequest = 0;
    UINT32 m_peloxTnr = 0;
    UINT32 m_dualStreamRole = 0;
    UINT32 m_cropWidth = 0;
    UINT32 m_cropHeight = 0;
    UINT32 m_tnr7FrameCounter = 0;
    CAdvCITnr7us *m_pTnr7 = nullptr;
};
