// Local tone mapping of the transform: tone-mapping jobs queued per frame and run on the LTM work queue.
#pragma once

#include <platform/mf.h>
#include <platform/sync.h>

#include <list>

class CMultipinMft;

// One queued tone-mapping request; the statistics buffers belong to the caller.
struct LtmJob
{
    UINT32 frameId = 0;
    const void *stats[2] = {nullptr, nullptr};
    UINT32 statsSize[2] = {0, 0};
    UINT32 multiFrame = 0;
};

class CAdvCILTM
{
  public:
    explicit CAdvCILTM(CMultipinMft *pOwner);
    ~CAdvCILTM();
    CAdvCILTM(const CAdvCILTM &) = delete;
    CAdvCILTM &operator=(const CAdvCILTM &) = delete;

    // Run by the owner's destructor before its members go: gives the work queue back and drops queued work.
    void Shutdown();

    CMultipinMft *GetOwner() const
    {
        return m_pOwner;
    }

  private:
    // Calls back on the multithreaded queue until a work queue of its own is set.
    DWORD m_dwCallbackQueue = MFASYNC_CALLBACK_QUEUE_MULTITHREADED;
    DWORD m_dwWorkQueue = 0;
    BOOL m_bWorkQueueLocked = FALSE;

    CRITICAL_SECTION m_critSec;
    std::list<LtmJob *> m_jobs;
    IMFAsyncResult *m_pPendingResult = nullptr;
    CMultipinMft *m_pOwner;
};
