// The samples one input stream has delivered to one output pin, oldest first.
#pragma once

#include <platform/mf.h>
#include <platform/sync.h>

#include <deque>

class CSampleQueue
{
  public:
    explicit CSampleQueue(UINT32 inputStreamId);
    // Samples still queued are released.
    ~CSampleQueue();
    CSampleQueue(const CSampleQueue &) = delete;
    CSampleQueue &operator=(const CSampleQueue &) = delete;

    // Takes a reference and appends the sample; E_OUTOFMEMORY (reference given back) when the queue cannot grow.
    HRESULT Enqueue(IMFSample *pSample);
    // Removes the oldest sample and drops the queue's reference: the caller's pointer lives on the reference
    // that travelled with the sample. 1 when a sample was taken; 0 (and null) otherwise.
    UINT32 Dequeue(IMFSample **ppSample);
    // Drops every sample, releasing each outside the lock.
    void ReleaseAll();
    // Counts the samples, in order, whose time is below the limit, stopping at the first sample without a
    // time; writes the last time read.
    UINT32 CountOlderThan(LONGLONG timeLimit, LONGLONG *pLastTime);

    UINT32 GetInputStreamId() const
    {
        return m_inputStreamId;
    }
    size_t GetCount();

  private:
    const UINT32 m_inputStreamId;
    CRITICAL_SECTION m_lock;
    std::deque<IMFSample *> m_samples;
};
