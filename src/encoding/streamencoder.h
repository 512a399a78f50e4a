// The preview stream's H.264/HEVC encoder: NV12 frames go to the system's hardware encoder transform (asynchronous,
// found with MFTEnumEx), and every compressed sample it produces comes back through the owner's callback. Input
// and output work run on two serial work queues.
#pragma once

#include "common/asynccallback.h"

#include <platform/codecapi.h>
#include <platform/mf.h>
#include <platform/sync.h>

#include <atomic>
#include <deque>
#include <set>

typedef void (*StreamSampleCallback)(void *context, IMFSample *sample);

class CStreamToGenEncoder
{
  public:
    static constexpr UINT32 kTypeSlots = 20;
    // Frames waiting for the encoder to ask for input; beyond this the oldest is dropped.
    static constexpr size_t kMaxPendingSamples = 16;

    CStreamToGenEncoder(void *context, StreamSampleCallback callback);
    CStreamToGenEncoder(const CStreamToGenEncoder &) = delete;
    CStreamToGenEncoder &operator=(const CStreamToGenEncoder &) = delete;
    ~CStreamToGenEncoder();

    HRESULT CreateQueues(DWORD baseQueue);
    HRESULT Init();
    HRESULT SetOutputTypeFrom(IMFMediaType *pType);
    HRESULT SetInputTypeFrom(IMFMediaType *pType);
    HRESULT Start(IMFDXGIDeviceManager *pManager);
    HRESULT Stop();
    // Takes over the caller's reference.
    HRESULT EnqueueSample(IMFSample *pSample);
    bool IsModeSupported(UINT32 value) const;
    HRESULT SetMode(UINT32 value);

    static HRESULT FindEncoder(REFGUID inputSubtype, REFGUID outputSubtype, bool hardware, bool async,
                               IMFTransform **ppTransform);

    bool IsStarted() const
    {
        return m_started;
    }
    UINT32 Width() const
    {
        return m_width;
    }
    UINT32 Height() const
    {
        return m_height;
    }
    size_t PendingCount();
    // Totals since construction, for the owner's statistics.
    UINT32 NeedInputEvents() const
    {
        return m_needInputEvents;
    }
    UINT32 HaveOutputEvents() const
    {
        return m_haveOutputEvents;
    }
    UINT32 StreamChanges() const
    {
        return m_streamChanges;
    }
    UINT32 DroppedSamples() const
    {
        return m_droppedSamples;
    }

  private:
    HRESULT OnEvent(IMFAsyncResult *pResult);
    HRESULT OnInputWork(IMFAsyncResult *pResult);
    HRESULT OnOutputWork(IMFAsyncResult *pResult);

    void ReleaseTransform();
    HRESULT UnlockTransform();
    // Init for an encoder with the given coded output subtype.
    HRESULT InitFor(REFGUID codedSubtype);
    HRESULT SetOutputTypes();
    HRESULT SetInputTypes();
    HRESULT DrainInput();
    void ReleasePending();

    IMFTransform *m_pTransform = nullptr;
    ICodecAPI *m_pCodecApi = nullptr;
    IMFMediaEventGenerator *m_pEventGenerator = nullptr;

    MediaFoundationSamples::DetachableAsyncCallback<CStreamToGenEncoder> *m_pEventCallback;
    MediaFoundationSamples::DetachableAsyncCallback<CStreamToGenEncoder> *m_pInputCallback;
    IMFAsyncResult *m_pInputResult = nullptr;
    DWORD m_inputQueue = 0;
    CRITICAL_SECTION m_inputLock;
    MediaFoundationSamples::DetachableAsyncCallback<CStreamToGenEncoder> *m_pOutputCallback;
    IMFAsyncResult *m_pOutputResult = nullptr;
    DWORD m_outputQueue = 0;
    CRITICAL_SECTION m_outputLock;

    DWORD m_inputStreams = 0;
    DWORD m_outputStreams = 0;
    IMFMediaType *m_pInputTypes[kTypeSlots] = {};
    IMFMediaType *m_pOutputTypes[kTypeSlots] = {};
    IMFMediaType *m_pInputType = nullptr;
    IMFMediaType *m_pOutputType = nullptr;

    UINT32 m_width = 0;
    UINT32 m_height = 0;
    UINT32 m_rateNumerator = 0;
    UINT32 m_rateDenominator = 0;

    std::deque<IMFSample *> m_pendingSamples;
    std::deque<IMFSample *> m_otherSamples;
    std::atomic<bool> m_started{false};
    std::atomic<UINT32> m_needInput{0};
    std::atomic<UINT32> m_haveOutput{0};

    void *m_pContext;
    StreamSampleCallback m_pfnSample;
    std::set<UINT32> m_supportedModes;

    std::atomic<UINT32> m_needInputEvents{0};
    std::atomic<UINT32> m_haveOutputEvents{0};
    std::atomic<UINT32> m_streamChanges{0};
    std::atomic<UINT32> m_droppedSamples{0};
};
