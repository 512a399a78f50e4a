#include "mft/isysbuffers.h"

#include "common/Tracing.h"
#include "common/mfhelpers.h"

#include <new>

INT32 IsysBufferRefMap::AddRef(UINT64 key)
{
    try
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return ++m_counts[key];
    }
    catch (...)
    {
        DmftTrace(DMFT_TRACE_ERROR, "IsysBufferRefMap::AddRef failed 0x%08x",
                  static_cast<unsigned>(HResultFromCurrentException()));
        return 0;
    }
}

INT32 IsysBufferRefMap::Release(UINT64 key)
{
    try
    {
        std::lock_guard<std::mutex> lock(m_lock);
        auto it = m_counts.find(key);
        if (it == m_counts.end())
            return 0;
        if (--it->second > 0)
            return it->second;
        m_counts.erase(it);
        return 0;
    }
    catch (...)
    {
        DmftTrace(DMFT_TRACE_ERROR, "IsysBufferRefMap::Release failed 0x%08x",
                  static_cast<unsigned>(HResultFromCurrentException()));
        return -1;
    }
}

size_t IsysBufferRefMap::Size()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_counts.size();
}

CISysBufferManager::CISysBufferManager()
{
    InitializeCriticalSection(&m_lock);
}

CISysBufferManager::~CISysBufferManager()
{
    Clear();
    DeleteCriticalSection(&m_lock);
}

bool CISysBufferManager::Allocate(INT32 count)
{
    EnterCriticalSection(&m_lock);
    delete[] m_entries;
    m_entries = nullptr;
    m_slotWord = 0;
    m_count = 0;
    if (count > 0)
    {
        m_entries = new (std::nothrow) Entry[static_cast<size_t>(count)]();
        if (m_entries != nullptr)
            m_count = static_cast<UINT32>(count);
    }
    const bool allocated = m_entries != nullptr;
    LeaveCriticalSection(&m_lock);
    return allocated;
}

void CISysBufferManager::Clear()
{
    EnterCriticalSection(&m_lock);
    m_slotWord = 0;
    delete[] m_entries;
    m_entries = nullptr;
    m_count = 0;
    LeaveCriticalSection(&m_lock);
}

UINT32 CISysBufferManager::GetSlotWord()
{
    EnterCriticalSection(&m_lock);
    const UINT32 slot = m_slotWord;
    LeaveCriticalSection(&m_lock);
    return slot;
}

UINT32 CISysBufferManager::GetCount()
{
    EnterCriticalSection(&m_lock);
    const UINT32 count = m_count;
    LeaveCriticalSection(&m_lock);
    return count;
}

CStatusManager &CStatusManager::Instance()
{
    static CStatusManager manager;
    return manager;
}

bool CStatusManager::IsOtherInstanceActive(CMultipinMft *pMft)
{
    std::lock_guard<std::mutex> lock(m_lock);
    for (const auto &entry : m_states)
    {
        if (entry.second != 1)
            continue;
        return entry.first != pMft;
    }
    return false;
}

void CStatusManager::SetActive(CMultipinMft *pMft)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_states[pMft] = 1;
}

void CStatusManager::Remove(CMultipinMft *pMft)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_states.erase(pMft);
}
