// Local tone mapping of the transform: the transform hands over a frame's LTM input buffers; a copy of one becomes
// a job that runs at once on the caller's thread (mode 1) or later on the object's own serial work queue (mode 0),
// each work item taking the newest job still queued.
#pragma once

#include "features/AdvCILTMAlgo.h"

#include <platform/mf.h>
#include <platform/sync.h>

#include <list>

class CMultipinMft;

// Where the jobs go: the controller's tone-mapping object of a stream kind (null without a controller), and the
// transform's frame gate (true when the gate lets this frame's synchronous job run; the transform then counts
// again from 0). Null members: no gate, no objects.
struct LtmJobTarget
{
    void *context;
    CLTMAlgo *(*algoForKind)(void *context, UINT32 kind);
    bool (*passFrameGate)(void *context);
};

class CAdvCILTM
{
  public:
    explicit CAdvCILTM(CMultipinMft *pOwner);
    ~CAdvCILTM();
    CAdvCILTM(const CAdvCILTM &) = delete;
    CAdvCILTM &operator=(const CAdvCILTM &) = delete;

    void SetJobTarget(const LtmJobTarget &target);
    // A serial queue over the given one and the result the work items are posted with.
    HRESULT StartWorkQueue(DWORD queue);
    // One frame's input buffers: mode 1 copies data[0] and runs it now, mode 0 copies data[1] and queues it.
    void QueueJob(UINT32 bufferId, const void *const data[2], const UINT32 sizes[2], UINT32 mode);
    // One work item: the newest queued job runs (E_FAIL for another result, no job, or after Shutdown).
    HRESULT OnWorkItem(IMFAsyncResult *result);
    // Gives the work queue back and drops queued work; a work item that still comes finds nothing to run.
    void Shutdown();

    CMultipinMft *GetOwner() const
    {
        return m_pOwner;
    }
    DWORD GetWorkQueue() const
    {
        return m_dwWorkQueue;
    }
    IMFAsyncCallback *GetCallback()
    {
        return &m_callback;
    }
    size_t GetQueuedJobs();
    // The buffer ids of the last runs, newest last (at most eight).
    UINT32 GetRunHistory(UINT32 (&ids)[8]);

  private:
    class Callback final : public IMFAsyncCallback
    {
      public:
        explicit Callback(CAdvCILTM *parent) : m_parent(parent)
        {
        }
        STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override;
        STDMETHODIMP_(ULONG) AddRef() override;
        STDMETHODIMP_(ULONG) Release() override;
        STDMETHODIMP GetParameters(DWORD *pdwFlags, DWORD *pdwQueue) override;
        STDMETHODIMP Invoke(IMFAsyncResult *pAsyncResult) override;

      private:
        CAdvCILTM *m_parent;
    };
    void RunJob(ltm_job *job, CLTMAlgo *algo);
    static void FreeJob(ltm_job *job);

    Callback m_callback{this};
    LONG m_refCount = 1;
    DWORD m_dwCallbackQueue = MFASYNC_CALLBACK_QUEUE_MULTITHREADED;
    DWORD m_dwWorkQueue = 0xFFFFFFFFu;
    IMFAsyncResult *m_pAsyncResult = nullptr;
    CRITICAL_SECTION m_critSec;
    std::list<ltm_job *> m_jobs;
    CMultipinMft *m_pOwner;
    LtmJobTarget m_target = {};
    bool m_shutDown = false;
    UINT32 m_history[8] = {};
    UINT32 m_runs = 0;
};
