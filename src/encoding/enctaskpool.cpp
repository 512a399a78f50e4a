#include "encoding/enctaskpool.h"

#include <cstring>
#include <new>

namespace
{
constexpr UINT32 kSyncWaitMs = 250000;
}

nuqStatus AllocBitstream(nuqBitstream *bs, UINT32 size)
{
    if (bs == nullptr)
        return NUQ_ERR_NULL_PTR;
    if (size == 0)
        return NUQ_ERR_NOT_INITIALIZED;
    delete[] bs->Data;
    bs->Data = new (std::nothrow) BYTE[size];
    if (bs->Data == nullptr)
        return NUQ_ERR_MEMORY_ALLOC;
    bs->MaxLength = size;
    return NUQ_ERR_NONE;
}

nuqStatus ExtendBitstream(nuqBitstream *bs, UINT32 size)
{
    if (bs == nullptr)
        return NUQ_ERR_NULL_PTR;
    if (size <= bs->MaxLength)
        return NUQ_ERR_UNSUPPORTED;
    // The offset and length come back from the runtime: copy only what lies inside the old buffer.
    if (bs->DataOffset > bs->MaxLength || bs->DataLength > bs->MaxLength - bs->DataOffset ||
        (bs->Data == nullptr && bs->DataLength != 0))
        return NUQ_ERR_UNSUPPORTED;
    BYTE *data = new (std::nothrow) BYTE[size];
    if (data == nullptr)
        return NUQ_ERR_MEMORY_ALLOC;
    if (bs->DataLength != 0)
        std::memmove(data, bs->Data + bs->DataOffset, bs->DataLength);
    delete[] bs->Data;
    bs->Data = data;
    bs->DataOffset = 0;
    bs->MaxLength = size;
    return NUQ_ERR_NONE;
}

void ReleaseBitstream(nuqBitstream *bs)
{
    if (bs == nullptr)
        return;
    delete[] bs->Data;
    bs->Data = nullptr;
}

CEncTaskPool::~CEncTaskPool()
{
    Close();
}

nuqStatus CEncTaskPool::Init(NuqVideoSession *session, UINT32 count, UINT32 bufferSize)
{
    if (session == nullptr)
        return NUQ_ERR_NULL_PTR;
    if (count == 0 || bufferSize == 0)
        return NUQ_ERR_NOT_FOUND;
    // A pool still holding tasks would lose their buffers.
    Close();
    try
    {
        for (UINT32 i = 0; i < count; ++i)
            m_pTasks.push_back(std::make_unique<EncodeTask>());
    }
    catch (const std::bad_alloc &)
    {
        m_pTasks.clear();
        return NUQ_ERR_MEMORY_ALLOC;
    }
    m_pmfxSession = session;
    m_nPoolSize = count;
    m_nBufferSize = bufferSize;
    for (auto &task : m_pTasks)
        if (AllocBitstream(&task->mfxBS, bufferSize) != NUQ_ERR_NONE)
            return NUQ_ERR_NOT_INITIALIZED;
    return NUQ_ERR_NONE;
}

UINT32 CEncTaskPool::GetFreeTaskIndex()
{
    for (UINT32 i = 0; i < m_nPoolSize; ++i)
        if (m_pTasks[i]->EncSyncP == nullptr)
            return i;
    return m_nPoolSize;
}

nuqStatus CEncTaskPool::GetFreeTask(EncodeTask **task)
{
    if (task == nullptr)
        return NUQ_ERR_NULL_PTR;
    if (m_pTasks.empty())
        return NUQ_ERR_NOT_INITIALIZED;
    const UINT32 index = GetFreeTaskIndex();
    if (index < m_nPoolSize)
    {
        *task = m_pTasks[index].get();
        return NUQ_ERR_NONE;
    }
    std::unique_ptr<EncodeTask> grown(new (std::nothrow) EncodeTask);
    if (!grown || AllocBitstream(&grown->mfxBS, m_nBufferSize) != NUQ_ERR_NONE)
    {
        if (grown)
            ReleaseBitstream(&grown->mfxBS);
        return NUQ_ERR_NOT_INITIALIZED;
    }
    try
    {
        m_pTasks.push_back(std::move(grown));
    }
    catch (const std::bad_alloc &)
    {
        return NUQ_ERR_NOT_INITIALIZED;
    }
    ++m_nPoolSize;
    *task = m_pTasks.back().get();
    return NUQ_ERR_NONE;
}

nuqStatus CEncTaskPool::SyncFirstTask(EncodeTask **task)
{
    if (m_pmfxSession == nullptr || m_pTasks.empty() || task == nullptr)
        return NUQ_ERR_NOT_INITIALIZED;
    *task = nullptr;
    EncodeTask &current = *m_pTasks[m_nTaskBufferStart];
    if (current.EncSyncP == nullptr)
        return NUQ_ERR_NOT_FOUND;
    nuqStatus status = m_pmfxSession->SyncOperation(current.EncSyncP, kSyncWaitMs);
    if (status == NUQ_ERR_NONE)
    {
        current.bUsed = true;
        *task = &current;
        return NUQ_ERR_NONE;
    }
    if (status != NUQ_ERR_ABORTED)
        return status;
    // The encode was aborted: settle the operations that fed it.
    while (!current.DependentVppTasks.empty())
    {
        nuqStatus dependent = m_pmfxSession->SyncOperation(current.DependentVppTasks.front(), 0);
        if (dependent != NUQ_ERR_NONE)
            return dependent;
        current.DependentVppTasks.erase(current.DependentVppTasks.begin());
    }
    return NUQ_ERR_ABORTED;
}

nuqStatus CEncTaskPool::ReleaseTask()
{
    if (m_pmfxSession == nullptr || m_pTasks.empty())
        return NUQ_ERR_NOT_INITIALIZED;
    EncodeTask &current = *m_pTasks[m_nTaskBufferStart];
    if (!current.bUsed)
        return NUQ_ERR_UNKNOWN;
    current.EncSyncP = nullptr;
    current.mfxBS.DataOffset = 0;
    current.mfxBS.DataLength = 0;
    current.DependentVppTasks.clear();
    for (UINT32 step = 0; step < m_nPoolSize; ++step)
    {
        m_nTaskBufferStart = (m_nTaskBufferStart + 1) % m_nPoolSize;
        if (m_pTasks[m_nTaskBufferStart]->EncSyncP != nullptr)
            break;
    }
    m_pTasks[m_nTaskBufferStart]->bUsed = false;
    return NUQ_ERR_NONE;
}

void CEncTaskPool::Close()
{
    for (auto &task : m_pTasks)
        ReleaseBitstream(&task->mfxBS);
    m_pTasks.clear();
    m_pmfxSession = nullptr;
    m_nTaskBufferStart = 0;
    m_nPoolSize = 0;
}
