// The output pin of every stream but the still one: each enqueued frame is finished on the pin's own serial work
// queue (metadata, sample time) and put on the ready list the pipeline's ProcessOutput draws from.
#pragma once

#include "pins/outpin.h"

#include "encoding/streamencoder.h"

#include <atomic>
#include <list>

class CAdvCI3A;
class CIspSettingsQueue;
struct IspFrameKey;
struct IspSettingsEntry;

// The transform's shared list of scaled copies a producer pin hands a consumer pin, matched by frame number.
class CScaledSampleExchange
{
  public:
    static constexpr size_t kMaxRecords = 5;
    static constexpr UINT32 kPopWaits = 71;
    static constexpr UINT32 kOverflowLimit = 10;

    CScaledSampleExchange();
    ~CScaledSampleExchange();
    CScaledSampleExchange(const CScaledSampleExchange &) = delete;
    CScaledSampleExchange &operator=(const CScaledSampleExchange &) = delete;

    // The list takes its own reference; E_FAIL when it holds kMaxRecords already.
    HRESULT Push(UINT32 frameNumber, IMFSample *pSample);
    // The copy of the frame (the caller's reference), waiting up to kPopWaits ms for it; copies of older frames
    // are released on the way. E_FAIL when none came.
    HRESULT Pop(UINT32 frameNumber, IMFSample **ppSample);
    void Drain();
    size_t GetCount();
    UINT32 GetDropped() const
    {
        return m_dropped;
    }

  private:
    struct Record
    {
        UINT32 frameNumber;
        IMFSample *sample;
    };
    CRITICAL_SECTION m_lock;
    std::list<Record> m_records;
    UINT32 m_overflows = 0;
    std::atomic<UINT32> m_dropped{0};
};

class CCaptureOutPin : public COutPin
{
  public:
    CCaptureOutPin(UINT32 streamId, IPinOwner *pOwner, IKsControl *pControl, CAdvCIExtControl *pExtension,
                   UINT32 reserved, BOOL decimate);
    ~CCaptureOutPin() override;

    HRESULT Init(UINT32 parentQueue) override;
    HRESULT QueueOutputWork() override;
    HRESULT ChoosePostProcessing() override;
    HRESULT StopPostProcessing() override;

    HRESULT OnCaptureAsyncCb(IMFAsyncResult *pResult);

    // Per-frame values handed in by the transform for the effects objects.
    bool AddPendingRequest(UINT32 frameNumber, UINT64 value);
    UINT64 TakePendingRequest(UINT32 frameNumber);

    // 1 push, 2 pop on the transform's shared list; any other operation does nothing.
    HRESULT ExchangeScaledSample(IMFSample **ppSample, UINT32 operation);
    void SetScaledExchange(CScaledSampleExchange *pExchange)
    {
        m_pExchange = pExchange;
    }

    static HRESULT MakeUncompressedType(IMFMediaType *pTemplate, UINT32 formatId, UINT32 width, UINT32 height,
                                        IMFMediaType **ppType);

    UINT32 GetStreamToGenMode() const
    {
        return m_streamToGenMode;
    }

    // The video stream's H.264/HEVC encoder: prepared when the transform connects the pin, which then offers an
    // H.264 and an HEVC type beside each NV12 type; started and stopped with an encoded stream.
    HRESULT AddEncodedTypes();
    // Keeps the mode when the encoder accepts it, else 0, and hands the kept mode to the encoder.
    HRESULT SetStreamToGenMode(UINT32 mode);
    HRESULT StartEncoder() override;
    HRESULT StopEncoder() override;
    // The encoder's output: onto the ready list like any frame.
    void OnEncodedSample(IMFSample *pSample);
    CStreamToGenEncoder *GetEncoder() const
    {
        return m_pEncoder;
    }
    bool HasEncodedTypes() const
    {
        return m_encodedTypes;
    }
    DWORD GetWorkQueue() const
    {
        return m_workQueue;
    }
    UINT32 GetFramesDelivered() const
    {
        return m_delivered;
    }
    UINT32 GetMetadataWritten() const
    {
        return m_metadataWritten;
    }
    // The dual-stream roles: the producer hands its partner the frame scaled to the partner's size; the consumer
    // delivers that copy in its own frame's place (into its own frame when its rotation step is on).
    void PushScaledCopy(IMFSample *pSample);
    // A copy that does not come in time leaves the frame as it came and fails (the work item then drops it).
    HRESULT TakePartnerCopy(ComPtr<IMFSample> &frame);
    // As a consumer: frames delivered as the partner's scaled copy, and frames whose copy did not come in time.
    UINT32 GetPartnerCopies() const
    {
        return m_partnerCopies;
    }
    UINT32 GetPartnerMisses() const
    {
        return m_partnerMisses;
    }
    // Frames released unprocessed while an HDR capture ran.
    UINT32 GetHdrHeld() const
    {
        return m_hdrHeld;
    }
    UINT32 GetMetadataFallbacks() const
    {
        return m_metadataFallbacks;
    }
    // Frames whose entry took scanline times.
    UINT32 GetScanlineTimesStored() const
    {
        return m_scanlineTimesStored;
    }
    // Frames that came in CPU memory and went into a texture for the GPU steps.
    UINT32 GetGpuUploads() const
    {
        return m_gpuUploads;
    }
    // Frames whose work failed (nothing of them delivered).
    UINT32 GetFailedFrames() const
    {
        return m_failedFrames;
    }

  protected:
    // One post-processing step of the frame by mode.
    virtual HRESULT RunPostProcessingStep(UINT32 mode, ComPtr<IMFSample> &frame);

  private:
    // One frame's steps; pEndItem says the work item ends after it (a failure, or a frame held for HDR).
    HRESULT FinishFrame(IMFSample *pSample, UINT32 pipelineKind, bool *pEndItem);
    // The chosen post-processing steps by pipeline kind, then the partner exchange. A failed step drops the frame.
    HRESULT RunPostProcessing(ComPtr<IMFSample> &frame, UINT32 pipelineKind);
    // The preview, record and IR frames go to the extension object's effects and face detection.
    void RunEffects(IMFSample *pSample, UINT32 illumination);
    // The pin carries the preview stream (its category says so).
    bool IsPreview();
    HRESULT DeliverReady(IMFSample *pSample);
    void WriteFrameMetadata(IMFSample *pSample, const FrameMetadataRecord &record);
    // The frame's first and last scanline times into its entry, from the current use case and the sensor mode.
    void StoreScanlineTimes(CIspSettingsQueue *queue, const IspFrameKey &key, const IspSettingsEntry &entry,
                            const FrameMetadataRecord &record, CAdvCI3A *controller);

    // The work item's callback lives on its own: the last work item may release the pin while the queue still
    // holds the callback.
    class CWorkCallback;
    CWorkCallback *m_pCallback = nullptr;
    DWORD m_workQueue = 0xFFFFFFFF;
    ComPtr<IMFAsyncResult> m_spWorkResult;
    UINT32 m_streamToGenMode = 15;
    HANDLE m_deadline = nullptr;
    CScaledSampleExchange *m_pExchange = nullptr;
    static void EncodedSampleCallback(void *context, IMFSample *pSample);
    bool IsEncodedStream() const;
    CStreamToGenEncoder *m_pEncoder = nullptr;
    bool m_encoderQueues = false;
    bool m_encoderConfigured = false;
    bool m_encodedTypes = false;
    std::atomic<UINT32> m_delivered{0};
    std::atomic<UINT32> m_metadataWritten{0};
    std::atomic<UINT32> m_partnerCopies{0};
    std::atomic<UINT32> m_partnerMisses{0};
    std::atomic<UINT32> m_metadataFallbacks{0};
    std::atomic<UINT32> m_hdrHeld{0};
    std::atomic<UINT32> m_scanlineTimesStored{0};
    std::atomic<UINT32> m_scanlineTimesRefused{0};
    std::atomic<UINT32> m_gpuUploads{0};
    std::atomic<UINT32> m_failedFrames{0};
};
