// The coded-output side of the media-runtime JPEG encoder: a ring of encode tasks, each with its own coded
// buffer and the sync point of the runtime operation filling it.
#pragma once

#include "encoding/nuqvideo.h"

#include <memory>
#include <vector>

struct EncodeTask
{
    nuqBitstream mfxBS = {};
    nuqSyncPoint EncSyncP = nullptr;
    std::vector<nuqSyncPoint> DependentVppTasks;
    bool bUsed = false;
};

nuqStatus AllocBitstream(nuqBitstream *bs, UINT32 size);
nuqStatus ExtendBitstream(nuqBitstream *bs, UINT32 size);
void ReleaseBitstream(nuqBitstream *bs);

class CEncTaskPool
{
  public:
    CEncTaskPool() = default;
    CEncTaskPool(const CEncTaskPool &) = delete;
    CEncTaskPool &operator=(const CEncTaskPool &) = delete;
    virtual ~CEncTaskPool();

    virtual nuqStatus Init(NuqVideoSession *session, UINT32 count, UINT32 bufferSize);
    virtual nuqStatus GetFreeTask(EncodeTask **task);
    virtual nuqStatus SyncFirstTask(EncodeTask **task);
    virtual nuqStatus ReleaseTask();
    virtual void Close();
    virtual UINT32 GetFreeTaskIndex();

    UINT32 GetTaskCount() const
    {
        return m_nPoolSize;
    }
    UINT32 GetCurrentIndex() const
    {
        return m_nTaskBufferStart;
    }

  private:
    // Tasks stay where they are when the pool grows: the runtime writes into a pending task's bitstream.
    std::vector<std::unique_ptr<EncodeTask>> m_pTasks;
    UINT32 m_nPoolSize = 0;
    UINT32 m_nBufferSize = 0;
    UINT32 m_nTaskBufferStart = 0;
    NuqVideoSession *m_pmfxSession = nullptr;
};
