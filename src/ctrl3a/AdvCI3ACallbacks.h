// The 3A controller's work on the transform's work queue: one waiting item per driver event (ISP update,
// frame, control request) and three one-shot timers. The IR companion controller uses the same classes.
#pragma once

#include <platform/mf_async.h>
#include <platform/sync.h>
#include <platform/types.h>

#include <atomic>

class CAdvCI3ABase;

// Values the transform keeps for the whole process and the 3A side shares.
struct Ctrl3AProcessValues
{
    // Device setting EnableDeadlineDriven; bit 0 renews the work queue's deadline on every 3A event.
    std::atomic<UINT32> deadlineDrivenMask{0};
    // The largest input-sample time the transform has seen (100-ns units).
    std::atomic<INT64> latestInputSampleTime{0};
    // The deadline the 3A work queue was last given.
    std::atomic<INT64> deadline3A{0};
};
Ctrl3AProcessValues &Ctrl3AGlobals();

// How far after the latest input sample the 3A queue's deadline lies (94.2 ms in 100-ns units).
constexpr INT64 k3ADeadlineOffset = 942000;

class CPluginAsyncCallback : public IMFAsyncCallback
{
  public:
    CPluginAsyncCallback();
    CPluginAsyncCallback(const CPluginAsyncCallback &) = delete;
    CPluginAsyncCallback &operator=(const CPluginAsyncCallback &) = delete;

    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    virtual HRESULT Start(CAdvCI3ABase *target) = 0;
    virtual HRESULT Stop() = 0;

    CAdvCI3ABase *GetTarget() const;

  protected:
    virtual ~CPluginAsyncCallback();

    std::atomic<LONG> m_refCount{1};
    mutable CRITICAL_SECTION m_lock;
    CAdvCI3ABase *m_target = nullptr;
};

class C3AWorkQueueAsyncCallback final : public CPluginAsyncCallback
{
  public:
    C3AWorkQueueAsyncCallback(DWORD queue, DWORD priority);

    STDMETHODIMP GetParameters(DWORD *pdwFlags, DWORD *pdwQueue) override;
    STDMETHODIMP Invoke(IMFAsyncResult *pResult) override;
    HRESULT Start(CAdvCI3ABase *target) override;
    HRESULT Stop() override;

    enum : UINT32
    {
        kIspUpdate = 0,
        kFrame = 1,
        kControl = 2,
    };
    MFWORKITEM_KEY GetKey(UINT32 item) const;
    bool IsLongRunning() const;
    bool IsDeadlineSet() const;

  private:
    ~C3AWorkQueueAsyncCallback() override;
    HRESULT Arm(UINT32 item);
    void ReleaseItems();
    void RenewQueueDeadline();

    IMFAsyncResult *m_results[3] = {};
    MFWORKITEM_KEY m_keys[3] = {};
    HANDLE m_events[3] = {};
    DWORD m_queue;
    HANDLE m_deadlineRequest = nullptr;
    DWORD m_priority;
    UINT32 m_longRunning = 0;
    UINT32 m_deadlineSet = 0;
};

class CTimerAsyncCallback final : public CPluginAsyncCallback
{
  public:
    CTimerAsyncCallback() = default;

    STDMETHODIMP GetParameters(DWORD *pdwFlags, DWORD *pdwQueue) override;
    STDMETHODIMP Invoke(IMFAsyncResult *pResult) override;
    HRESULT Start(CAdvCI3ABase *target) override;
    HRESULT Stop() override;

    // A timer armed again before it fired is cancelled first, so only the newest arming fires.
    HRESULT ArmTimer0(UINT32 ms)
    {
        return ArmTimer(0, ms);
    }
    HRESULT ArmTimer1(UINT32 ms)
    {
        return ArmTimer(1, ms);
    }
    HRESULT ArmTimer2(UINT32 ms)
    {
        return ArmTimer(2, ms);
    }
    HRESULT CancelTimer0()
    {
        return CancelTimer(0);
    }
    HRESULT CancelTimer1()
    {
        return CancelTimer(1);
    }
    HRESULT CancelTimer2()
    {
        return CancelTimer(2);
    }
    MFWORKITEM_KEY GetKey(UINT32 timer) const;

  private:
    ~CTimerAsyncCallback() override;
    HRESULT ArmTimer(UINT32 timer, UINT32 ms);
    HRESULT CancelTimer(UINT32 timer);
    void ReleaseResults();

    IMFAsyncResult *m_results[3] = {};
    MFWORKITEM_KEY m_keys[3] = {};
    std::atomic<UINT32> m_handlersRunning{0};
};
