// The use-case manager the transform owns: it keeps the registered raw-capture and output pins and the use cases
// that observe the raw pins. This one runs a single use case that takes every raw frame and gives it back once
// its pipeline has run, and records the stream states with the configuration each change carries.
#pragma once

#include "common/FrameFormatInfo.h"
#include "hal/IsysFrame.h"
#include "hal/StreamRequest.h"

#include <platform/mf.h>
#include <platform/types.h>

#include <atomic>
#include <mutex>
#include <vector>

class COutPin;
class GraphConfigManager;

// The I/O-control code of a PSYS request id.
constexpr UINT32 PsysRequestCode(UINT32 id)
{
    return 0x90002C04u + 4u * (id - 1u);
}
static_assert(PsysRequestCode(1) == 0x90002C04u && PsysRequestCode(29) == 0x90002C74u);

// Values of PSYS request 21.
enum : UINT32
{
    PSYS_STREAMING_OFF = 0,
    PSYS_START_OF_STREAM = 1,
    PSYS_END_OF_STREAM = 2,
};

// The record a stream-state change hands the manager: what the transform knows of the stream and the 3A side,
// then the driver stream-settings body the manager completes and the transform keeps a copy of.
struct StreamUseCaseConfig
{
    UINT32 useCaseKind;
    UINT32 streamState; // bit per stream not stopped; the manager keeps it current
    DWORD *pWorkQueueId;
    LONG *pWorkQueuePriority;
    void *pStatisticsCallback;
    void *pStatisticsContext;
    void *pPsysHal;
    GraphConfigManager *pGraphConfigManager;
    const void *pFirstMetadataValue;
    UINT32 modeIsOne;
    UINT32 testFixture;
    UINT32 controllerValue[2];
    UINT32 sensorPairing;
    UINT32 dmaPacking;
    UINT32 cileTest;
    UINT32 streamingToGenMode;
    UINT32 stillPinFlag;
    UINT32 constant110;
    UINT32 constant1;
    BYTE dualStillGrant;
    BYTE afterGrant[2];
    BYTE dualStillCapable;
    BYTE gpuStillTnr;
    DriverStreamSettings body;
};

// What the manager needs of the transform that owns it.
struct IUCManagerHost
{
    // Pipeline request 18: a use case is done with a raw frame (its sample reference and buffer holder).
    virtual bool OnIsysBufferDone(IsysFrameRecord *pRecord) = 0;
    // A PSYS request on the transform's device: 0 or the OS layer's negative code.
    virtual INT32 PsysIoctl(UINT32 code, void *pArgument) = 0;
    // Effects work pending from before a stream runs is flushed (state 2).
    virtual void FlushEffectsOnRun(UINT32 state) = 0;
    // The configuration the manager completed, applied by the transform before the use case is rebuilt.
    virtual bool ApplyStreamConfig(const StreamUseCaseConfig *pConfig, UINT32 streamId, UINT32 state, UINT32 flag) = 0;

  protected:
    ~IUCManagerHost() = default;
};

class IUCManager
{
  public:
    virtual ~IUCManager() = default;
    virtual void RegisterInputPin(UINT32 index, IMFTSubject *pPin) = 0;
    virtual void RegisterOutputPin(UINT32 index, COutPin *pPin) = 0;
    // Detaches the use cases and forgets every registered pin (a failed initialisation releases them).
    virtual void UnregisterPins() = 0;
    // True when the stream is in the state afterwards; false when its use case cannot be built.
    virtual bool SetStreamState(UINT32 streamId, UINT32 state, const FrameFormatInfo *pRequested,
                                StreamUseCaseConfig *pConfig, const GUID *pCategory, IMFMediaType *pType) = 0;
    virtual void SetInputStreamConfig(UINT32 index, const FrameFormatInfo *pInfo) = 0;
    // The number of still frames to capture, handed to every use case.
    virtual HRESULT SetModeFlagAll(UINT32 count) = 0;
};

class zeb6_UCManager : public IUCManager
{
  public:
    static constexpr UINT32 kRawPins = 7;
    static constexpr UINT32 kOutputPins = 5;

    explicit zeb6_UCManager(IUCManagerHost *pHost);
    ~zeb6_UCManager() override;
    zeb6_UCManager(const zeb6_UCManager &) = delete;
    zeb6_UCManager &operator=(const zeb6_UCManager &) = delete;

    void RegisterInputPin(UINT32 index, IMFTSubject *pPin) override;
    void RegisterOutputPin(UINT32 index, COutPin *pPin) override;
    void UnregisterPins() override;
    bool SetStreamState(UINT32 streamId, UINT32 state, const FrameFormatInfo *pRequested, StreamUseCaseConfig *pConfig,
                        const GUID *pCategory, IMFMediaType *pType) override;
    void SetInputStreamConfig(UINT32 index, const FrameFormatInfo *pInfo) override;
    HRESULT SetModeFlagAll(UINT32 count) override;

    UINT32 GetStreamState(UINT32 streamId) const
    {
        return streamId < kOutputPins ? m_streamStates[streamId] : 0;
    }
    UINT32 GetStillFrameCount() const
    {
        return m_stillFrames;
    }

    IMFTSubject *GetInputPin(UINT32 index) const
    {
        return index < kRawPins ? m_inputPins[index] : nullptr;
    }
    COutPin *GetOutputPin(UINT32 index) const
    {
        return index < kOutputPins ? m_outputPins[index] : nullptr;
    }
    // Frames the use case took, and those it gave back.
    UINT32 FramesTaken() const
    {
        return m_observer.taken;
    }
    UINT32 FramesReleased() const
    {
        return m_observer.released;
    }

  private:
    // The manager's one use case: it holds each frame offered until its pipeline runs, then releases it.
    class RawObserver final : public IMFTObserver
    {
      public:
        explicit RawObserver(IUCManagerHost *pHost) : m_pHost(pHost)
        {
        }
        bool OnNewInput(IsysFrameRecord *pRecord) override;
        bool TriggerPipeline() override;
        void ReleaseHeld();
        std::atomic<UINT32> taken{0};
        std::atomic<UINT32> released{0};

      private:
        IUCManagerHost *m_pHost;
        std::mutex m_lock;
        std::vector<IsysFrameRecord> m_held;
    };

    IMFTSubject *m_inputPins[kRawPins] = {};
    COutPin *m_outputPins[kOutputPins] = {};
    RawObserver m_observer;
    IUCManagerHost *m_pHost;
    UINT32 m_streamStates[kOutputPins] = {};
    FrameFormatInfo m_streamFormats[kOutputPins] = {};
    FrameFormatInfo m_inputFormat = {};
    UINT32 m_stillFrames = 0;
    DriverStreamSettings m_body = {};
};
