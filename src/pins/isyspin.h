// Raw-capture pins: a raw stream of the driver's input system. Its frames go to the use cases observing the pin,
// not to output pins, and the driver's buffer goes back once the last holder of the frame is done.
#pragma once

#include "hal/IsysFrame.h"
#include "pins/inpin.h"

#include <list>

// What a raw pin needs of the transform's raw-buffer accounting.
struct IIsysBufferOwner
{
    // Gives a driver buffer back (raw index names the stream's buffer manager).
    virtual void ReturnIsysBuffer(UINT32 rawIndex, UINT64 key, UINT64 value) = 0;
    // One more, or one less, holder of a buffer: the new count (0 when the map failed, or -1 on a release).
    virtual INT32 AddIsysBufferRef(UINT64 key) = 0;
    virtual INT32 ReleaseIsysBufferRef(UINT64 key) = 0;
    // Runs the output work held back until this start of frame; the caller holds the SOF lock.
    virtual void RunSofAlignedItems() = 0;
    // The 3A controller's still-capture mode, 5 without a controller.
    virtual UINT32 GetStillCaptureMode() = 0;

  protected:
    ~IIsysBufferOwner() = default;
};

// The driver's descriptor at the start of a raw sample's first buffer.
constexpr DWORD kIsysDescriptorSize = 64;

class CISysPin : public CInPin
{
  public:
    using CInPin::CInPin;

    bool IsISysPin() override
    {
        return true;
    }
    // A raw stream changes state by asking the pipeline; returns the previous preferred state.
    UINT32 SetState(UINT32 state) override;
    HRESULT SetInputStreamState(IMFMediaType *pType, UINT32 state, UINT32 flags) override;
    HRESULT DeliverSample(UINT32 streamId, IMFSample *pSample, UINT32 flags, BOOL running) override;
    // Run and stop the raw stream through the pipeline (the use-case manager's calls).
    void Start()
    {
        SetState(2);
    }
    void Stop()
    {
        SetState(0);
    }
};

class zeb6_ISysPin final : public CISysPin, public IMFTSubject
{
  public:
    static constexpr size_t kMaxAccepting = 7;

    zeb6_ISysPin(REFGUID category, IMFAttributes *pStreamAttributes, UINT32 streamId, IPinOwner *pOwner,
                 CAdvCIExtControl *pExtension, IIsysBufferOwner *pBuffers);
    ~zeb6_ISysPin() override;

    void Attach(IMFTObserver *pObserver) override;
    void Detach(IMFTObserver *pObserver) override;
    void Notify(IMFSample *pSample) override;
    void Start() override
    {
        CISysPin::Start();
    }
    void Stop() override
    {
        CISysPin::Stop();
    }
    size_t GetObserverCount();

  private:
    IIsysBufferOwner *m_pBuffers;
    std::list<IMFTObserver *> m_observers;
    CRITICAL_SECTION m_subjectLock;
};
