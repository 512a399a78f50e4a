#include "features/AdvCILTM.h"

CAdvCILTM::CAdvCILTM(CMultipinMft *pOwner) : m_pOwner(pOwner)
{
    InitializeCriticalSection(&m_critSec);
}

CAdvCILTM::~CAdvCILTM()
{
    Shutdown();
    DeleteCriticalSection(&m_critSec);
}

void CAdvCILTM::Shutdown()
{
    EnterCriticalSection(&m_critSec);
    if (m_bWorkQueueLocked)
    {
        MFUnlockWorkQueue(m_dwWorkQueue);
        m_bWorkQueueLocked = FALSE;
        m_dwWorkQueue = 0;
    }
    if (m_pPendingResult != nullptr)
    {
        m_pPendingResult->Release();
        m_pPendingResult = nullptr;
    }
    for (LtmJob *job : m_jobs)
        delete job;
    m_jobs.clear();
    LeaveCriticalSection(&m_critSec);
}
