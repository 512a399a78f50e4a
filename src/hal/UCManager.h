// The use-case manager the transform owns: it keeps the registered raw-capture and output pins and the use cases
// that observe the raw pins. This one runs a single use case that takes every raw frame and gives it back once
// its pipeline has run.
#pragma once

#include "hal/IsysFrame.h"

#include <platform/types.h>

#include <atomic>
#include <mutex>
#include <vector>

class COutPin;

// What the manager needs of the transform that owns it.
struct IUCManagerHost
{
    // Pipeline request 18: a use case is done with a raw frame (its sample reference and buffer holder).
    virtual bool OnIsysBufferDone(IsysFrameRecord *pRecord) = 0;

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
};
