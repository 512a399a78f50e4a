// Per-input sample queue of an output pin.
#include "common/samplequeue.h"

#include "common/Tracing.h"
#include "common/mfhelpers.h"

#include <new>

CSampleQueue::CSampleQueue(UINT32 inputStreamId) : m_inputStreamId(inputStreamId)
{
    InitializeScopedCriticalSection(&m_lock);
}

// ReleaseAll enters m_lock, so the section may be deleted only after the queue has been emptied.
CSampleQueue::~CSampleQueue()
{
    ReleaseAll();
    DeleteScopedCriticalSection(&m_lock);
}

HRESULT CSampleQueue::Enqueue(IMFSample *pSample)
{
    if (pSample == nullptr)
        return E_POINTER;
    // The reference is taken before the sample becomes visible in the queue, since another thread
    // may dequeue and release it as soon as the lock is left.
    ULONG count = pSample->AddRef();
    HRESULT hr = S_OK;
    {
        ScopedCriticalSection guard(&m_lock);
        // push_back can throw when the deque grows; the exception becomes a result here so that
        // the reference taken above can be given back.
        try
        {
            m_samples.push_back(pSample);
        }
        catch (const std::bad_alloc &)
        {
            hr = E_OUTOFMEMORY;
        }
        catch (...)
        {
            hr = E_FAIL;
        }
    }
    if (FAILED(hr))
    {
        pSample->Release();
        DmftTrace(DMFT_TRACE_ERROR, "CSampleQueue::Enqueue stream %u sample %p not queued, hr 0x%08X", m_inputStreamId,
                  static_cast<void *>(pSample), static_cast<unsigned>(hr));
        return hr;
    }
    DmftTrace(DMFT_TRACE_VERBOSE, "CSampleQueue::Enqueue stream %u sample %p refs %u", m_inputStreamId,
              static_cast<void *>(pSample), count);
    return S_OK;
}

UINT32 CSampleQueue::Dequeue(IMFSample **ppSample)
{
    if (ppSample == nullptr)
        return 0;
    *ppSample = nullptr;
    ScopedCriticalSection guard(&m_lock);
    if (m_samples.empty() || m_samples.front() == nullptr)
        return 0;
    IMFSample *sample = m_samples.front();
    m_samples.pop_front();
    sample->Release();
    *ppSample = sample;
    return 1;
}

void CSampleQueue::ReleaseAll()
{
    // Each pass unlinks one sample under the lock and releases it after leaving, so the work a
    // final Release sets off does not run inside the queue's lock. Samples added meanwhile are
    // drained too, because the loop ends only on an empty queue.
    for (;;)
    {
        IMFSample *sample = nullptr;
        {
            ScopedCriticalSection guard(&m_lock);
            if (m_samples.empty())
                return;
            sample = m_samples.front();
            m_samples.pop_front();
        }
        if (sample != nullptr)
            sample->Release();
    }
}

// With times 10, 20 and 30 and a limit of 25 the result is 2 and the last time is 30, since
// samples at or past the limit still update it. An empty queue gives 0 for both.
UINT32 CSampleQueue::CountOlderThan(LONGLONG timeLimit, LONGLONG *pLastTime)
{
    UINT32 count = 0;
    LONGLONG lastTime = 0;
    ScopedCriticalSection guard(&m_lock);
    for (IMFSample *sample : m_samples)
    {
        LONGLONG time = 0;
        HRESULT hr = sample != nullptr ? sample->GetSampleTime(&time) : E_POINTER;
        if (FAILED(hr))
        {
            DmftTrace(DMFT_TRACE_ERROR, "CSampleQueue::CountOlderThan stream %u sample without time, hr 0x%08X",
                      m_inputStreamId, static_cast<unsigned>(hr));
            break;
        }
        lastTime = time;
        if (time < timeLimit)
            count++;
    }
    if (pLastTime != nullptr)
        *pLastTime = lastTime;
    return count;
}

size_t CSampleQueue::GetCount()
{
    ScopedCriticalSection guard(&m_lock);
    return m_samples.size();
}
