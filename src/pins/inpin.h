// Input pins: one stream of the driver's source, its media types and stream state, the input side of an output
// type change, and the delivery of driver samples to the connected output pins.
#pragma once

#include "pins/basepin.h"

#include <vector>

class COutPin;

// New input state for [old input state][new output state]: a disabled input stays disabled.
UINT32 InputStateAfterOutputChange(UINT32 oldInputState, UINT32 newOutputState);

class CInPin : public CBasePin
{
  public:
    CInPin(REFGUID category, IMFAttributes *pStreamAttributes, UINT32 streamId, IPinOwner *pOwner,
           CAdvCIExtControl *pExtension);
    ~CInPin() override;

    UINT32 GetState() override;
    UINT32 SetState(UINT32 state) override;
    virtual HRESULT SetInputStreamState(IMFMediaType *pType, UINT32 state, UINT32 flags);
    virtual HRESULT DeliverSample(UINT32 streamId, IMFSample *pSample, UINT32 flags, BOOL running);
    virtual bool IsISysPin() = 0;

    using CBasePin::Init;
    HRESULT Init(IMFTransform *pSource);
    HRESULT LoadSourceMediaTypes(UINT32 streamId);
    void ConnectOutputPin(COutPin *pPin);
    HRESULT GetPreferredState(UINT32 *pState, IMFMediaType **ppType);
    // The offered type of this frame size becomes the pin's current and preferred type (the first of that size);
    // MF_E_INVALIDMEDIATYPE for a size the pin does not offer, which leaves both as they were.
    HRESULT TakeTypeOfSize(UINT32 width, UINT32 height);
    // Consumes the caller's reference on *ppType (released and cleared whatever the outcome).
    HRESULT ChangeMediaType(IMFMediaType **ppType, INT32 newOutputState, UINT32 inputStreamId, UINT32 outputStreamId);

    // Written by the transform before each delivery, under the delivery lock.
    void SetDeliveryParameters(UINT32 frameRate, UINT32 exempt)
    {
        EnterCriticalSection(&m_deliveryLock);
        m_frameRate = frameRate;
        m_decimationExempt = exempt;
        LeaveCriticalSection(&m_deliveryLock);
    }
    UINT32 GetDeliveryFrameRate()
    {
        EnterCriticalSection(&m_deliveryLock);
        const UINT32 rate = m_frameRate;
        LeaveCriticalSection(&m_deliveryLock);
        return rate;
    }
    UINT32 GetDecimationExempt()
    {
        EnterCriticalSection(&m_deliveryLock);
        const UINT32 exempt = m_decimationExempt;
        LeaveCriticalSection(&m_deliveryLock);
        return exempt;
    }
    UINT32 GetFrameCounter() const
    {
        return m_frameCounter;
    }
    REFGUID GetStreamCategory() const
    {
        return m_category;
    }
    size_t GetConnectedCount() const
    {
        return m_connected.size();
    }

    // Waits for the pipeline to apply a state asked of it: E_FAIL when the wait did not end with the change.
    HRESULT WaitForStateChange();

  protected:
    // How long a change through the pipeline waits for it, by the platform run mode.
    virtual DWORD StateChangeTimeout();
    // The state asked of the pipeline; returns the previous one.
    UINT32 ExchangePreferredState(UINT32 state)
    {
        return static_cast<UINT32>(InterlockedExchange(&m_preferredState, static_cast<LONG>(state)));
    }
    void ArmStateChangeWait()
    {
        InterlockedExchange(&m_waiting, 1);
        if (m_stateChangeEvent != nullptr)
            ResetEvent(m_stateChangeEvent);
    }

  private:
    bool IsDecimated(COutPin *pPin) const;

    IMFTransform *m_pSource = nullptr;
    GUID m_category = GUID_NULL;
    LONG m_streamState = 0;
    LONG m_preferredState = 0;
    IMFMediaType *m_pPreferredType = nullptr;
    HANDLE m_stateChangeEvent = nullptr;
    LONG m_waiting = 0;
    UINT32 m_decimationExempt = 0;
    CRITICAL_SECTION m_deliveryLock;
    std::vector<COutPin *> m_connected;
    UINT32 m_frameRate = 30;
    UINT32 m_frameCounter = 0;
};

// The preview and record streams' pins.
class CCaptureInPin final : public CInPin
{
  public:
    using CInPin::CInPin;
    bool IsISysPin() override
    {
        return false;
    }
};

// The still stream's pin.
class CImageInPin final : public CInPin
{
  public:
    using CInPin::CInPin;
    bool IsISysPin() override
    {
        return false;
    }
};
