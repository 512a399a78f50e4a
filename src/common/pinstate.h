// Pin-state objects: whether an output pin in a given state accepts work.
#pragma once

#include <platform/types.h>

class COutPin;

// Answer of a pin that is not running.
constexpr HRESULT DMFT_E_PIN_NOT_RUNNING = static_cast<HRESULT>(0x8070000B);

class CPinState
{
  public:
    explicit CPinState(UINT32 stateId) : m_stateId(stateId)
    {
    }
    virtual HRESULT Check() = 0;
    virtual ~CPinState() = default;
    CPinState(const CPinState &) = delete;
    CPinState &operator=(const CPinState &) = delete;

    UINT32 GetStateId() const
    {
        return m_stateId;
    }

  protected:
    UINT32 m_stateId;
};

// State 2: running, accepts work.
class CPinOpenState final : public CPinState
{
  public:
    explicit CPinOpenState(COutPin *pPin) : CPinState(2), m_pPin(pPin)
    {
    }
    HRESULT Check() override
    {
        return S_OK;
    }
    COutPin *GetPin() const
    {
        return m_pPin;
    }

  private:
    COutPin *m_pPin;
};

// States 0, 1 and 3: refuses work.
class CPinClosedState final : public CPinState
{
  public:
    CPinClosedState() : CPinState(0)
    {
    }
    HRESULT Check() override
    {
        return DMFT_E_PIN_NOT_RUNNING;
    }
};
