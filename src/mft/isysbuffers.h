// Raw frame buffers shared by several use cases: who still holds each driver buffer, the per-raw-stream buffer
// managers, and the process's registry of transform instances.
#pragma once

#include <platform/sync.h>
#include <platform/types.h>

#include <map>
#include <mutex>

class CMultipinMft;

// Holders per driver buffer key; a key is present only while it is held.
class IsysBufferRefMap
{
  public:
    // The new count, or 0 when the map failed.
    INT32 AddRef(UINT64 key);
    // The remaining count (0 when the key is gone or was absent), or -1 when the map failed.
    INT32 Release(UINT64 key);
    size_t Size();

  private:
    std::mutex m_lock;
    std::map<UINT64, INT32> m_counts;
};

class CISysBufferManager
{
  public:
    CISysBufferManager();
    virtual ~CISysBufferManager();
    CISysBufferManager(const CISysBufferManager &) = delete;
    CISysBufferManager &operator=(const CISysBufferManager &) = delete;

    bool Allocate(INT32 count);
    void Clear();
    UINT32 GetSlotWord();
    UINT32 GetCount();

  private:
    struct Entry
    {
        UINT64 key;
        UINT64 value;
    };
    CRITICAL_SECTION m_lock;
    Entry *m_entries = nullptr;
    UINT32 m_slotWord = 0;
    UINT32 m_count = 0;
};

// One transform at a time owns the resources that exist once per process.
class CStatusManager
{
  public:
    static CStatusManager &Instance();
    virtual ~CStatusManager() = default;

    bool IsOtherInstanceActive(CMultipinMft *pMft);
    void SetActive(CMultipinMft *pMft);
    void Remove(CMultipinMft *pMft);

  private:
    std::mutex m_lock;
    std::map<CMultipinMft *, UINT16> m_states;
};
