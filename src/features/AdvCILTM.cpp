#include "features/AdvCILTM.h"

#include "common/Tracing.h"
#include "common/mfhelpers.h"

#include <cstdlib>
#include <cstring>

CAdvCILTM::CAdvCILTM(CMultipinMft *pOwner) : m_pOwner(pOwner)
{
    InitializeCriticalSection(&m_critSec);
}

CAdvCILTM::~CAdvCILTM()
{
    Shutdown();
    DeleteCriticalSection(&m_critSec);
}

void CAdvCILTM::SetJobTarget(const LtmJobTarget &target)
{
    ScopedCriticalSection lock(&m_critSec);
    m_target = target;
}

HRESULT CAdvCILTM::StartWorkQueue(DWORD queue)
{
    ScopedCriticalSection lock(&m_critSec);
    DWORD serial = 0;
    HRESULT hr = MFAllocateSerialWorkQueue(queue, &serial);
    if (FAILED(hr))
        return hr;
    // A queue handed over again replaces the previous one.
    if (m_dwWorkQueue != 0xFFFFFFFFu)
        MFUnlockWorkQueue(m_dwWorkQueue);
    if (m_pAsyncResult != nullptr)
        m_pAsyncResult->Release();
    m_pAsyncResult = nullptr;
    m_dwWorkQueue = serial;
    m_dwCallbackQueue = serial;
    m_shutDown = false;
    IMFAsyncCallback *callback = nullptr;
    hr = m_callback.QueryInterface(IID_IMFAsyncCallback, reinterpret_cast<void **>(&callback));
    if (FAILED(hr))
        return hr;
    hr = MFCreateAsyncResult(nullptr, callback, nullptr, &m_pAsyncResult);
    callback->Release();
    return hr;
}

void CAdvCILTM::FreeJob(ltm_job *job)
{
    if (job == nullptr)
        return;
    free(job->buffer.data);
    delete job;
}

void CAdvCILTM::RunJob(ltm_job *job, CLTMAlgo *algo)
{
    algo->SetJob(job);
    const HRESULT hr = algo->Run(job->bufferId, job->mode);
    algo->SetJob(nullptr);
    if (FAILED(hr))
        DmftTrace(DMFT_TRACE_WARNING, "CAdvCILTM: buffer %u mode %u run 0x%08x", job->bufferId, job->mode,
                  static_cast<unsigned>(hr));
    m_history[m_runs % 8] = job->bufferId;
    ++m_runs;
}

void CAdvCILTM::QueueJob(UINT32 bufferId, const void *const data[2], const UINT32 sizes[2], UINT32 mode)
{
    ScopedCriticalSection lock(&m_critSec);
    if ((mode != 0 && mode != 1) || data == nullptr || sizes == nullptr || m_shutDown)
        return;
    const UINT32 index = mode == 1 ? 0 : 1;
    if (data[index] == nullptr || sizes[index] == 0)
        return;
    auto *job = new (std::nothrow) ltm_job{};
    void *copy = job != nullptr ? malloc(sizes[index]) : nullptr;
    if (copy == nullptr)
    {
        delete job;
        return;
    }
    std::memcpy(copy, data[index], sizes[index]);
    *job = {{copy, sizes[index]}, 0, bufferId, index, static_cast<BYTE>(mode)};
    if (mode == 1)
    {
        CLTMAlgo *algo = m_target.algoForKind != nullptr ? m_target.algoForKind(m_target.context, 1) : nullptr;
        // The gate counts frames that could run: without an object it is not consulted.
        const bool gated =
            algo != nullptr && m_target.passFrameGate != nullptr && !m_target.passFrameGate(m_target.context);
        if (algo != nullptr && !gated)
            RunJob(job, algo);
        FreeJob(job);
        return;
    }
    if (m_dwWorkQueue == 0xFFFFFFFFu || m_pAsyncResult == nullptr)
    {
        FreeJob(job);
        return;
    }
    m_jobs.push_back(job);
    const HRESULT hr = MFPutWorkItemEx(m_dwWorkQueue, m_pAsyncResult);
    if (FAILED(hr))
    {
        m_jobs.pop_back();
        FreeJob(job);
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCILTM::QueueJob: work item not posted 0x%08x", static_cast<unsigned>(hr));
    }
}

HRESULT CAdvCILTM::OnWorkItem(IMFAsyncResult *result)
{
    ScopedCriticalSection lock(&m_critSec);
    if (m_shutDown || result == nullptr || result != m_pAsyncResult || m_jobs.empty())
        return E_FAIL;
    // Every work item runs the most recent job still queued.
    ltm_job *job = m_jobs.back();
    m_jobs.pop_back();
    HRESULT hr = S_OK;
    if (job->mode != 0 && job->mode != 1)
        hr = E_INVALIDARG;
    else
    {
        CLTMAlgo *algo = m_target.algoForKind != nullptr && job->buffer.data != nullptr
                             ? m_target.algoForKind(m_target.context, job->mode)
                             : nullptr;
        if (algo != nullptr)
            RunJob(job, algo);
        else
            hr = E_FAIL;
    }
    FreeJob(job);
    return hr;
}

void CAdvCILTM::Shutdown()
{
    ScopedCriticalSection lock(&m_critSec);
    if (m_dwWorkQueue != 0xFFFFFFFFu)
        MFUnlockWorkQueue(m_dwWorkQueue);
    m_dwWorkQueue = 0xFFFFFFFFu;
    m_dwCallbackQueue = MFASYNC_CALLBACK_QUEUE_MULTITHREADED;
    if (m_pAsyncResult != nullptr)
        m_pAsyncResult->Release();
    m_pAsyncResult = nullptr;
    for (ltm_job *job : m_jobs)
        FreeJob(job);
    m_jobs.clear();
    // The lock stays until the object goes: a work item already taken by the queue finds the object shut down.
    m_shutDown = true;
}

size_t CAdvCILTM::GetQueuedJobs()
{
    ScopedCriticalSection lock(&m_critSec);
    return m_jobs.size();
}

UINT32 CAdvCILTM::GetRunHistory(UINT32 (&ids)[8])
{
    ScopedCriticalSection lock(&m_critSec);
    const UINT32 n = m_runs < 8 ? m_runs : 8;
    for (UINT32 i = 0; i < n; ++i)
        ids[i] = m_history[(m_runs - n + i) % 8];
    return n;
}

STDMETHODIMP CAdvCILTM::Callback::QueryInterface(REFIID riid, void **ppv)
{
    if (ppv == nullptr)
        return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IMFAsyncCallback)
    {
        *ppv = static_cast<IMFAsyncCallback *>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

// The callback lives with its parent (a member of the transform): the count is kept for the queue's references.
STDMETHODIMP_(ULONG) CAdvCILTM::Callback::AddRef()
{
    return static_cast<ULONG>(InterlockedIncrement(&m_parent->m_refCount));
}

STDMETHODIMP_(ULONG) CAdvCILTM::Callback::Release()
{
    return static_cast<ULONG>(InterlockedDecrement(&m_parent->m_refCount));
}

STDMETHODIMP CAdvCILTM::Callback::GetParameters(DWORD *pdwFlags, DWORD *pdwQueue)
{
    if (pdwFlags == nullptr || pdwQueue == nullptr)
        return E_POINTER;
    *pdwFlags = 0;
    *pdwQueue = m_parent->m_dwCallbackQueue;
    return S_OK;
}

STDMETHODIMP CAdvCILTM::Callback::Invoke(IMFAsyncResult *pAsyncResult)
{
    return m_parent->OnWorkItem(pAsyncResult);
}
