// Execution environment of the camera libraries: allocator and synchronisation interfaces with their
// defaults, an allocator-backed ordered map, condition-variable events with multi-event waits, atomics,
// timing, the PSYS-layer function tracer and a singly linked list.
#pragma once

#include <cstddef>
#include <cstdint>

#include <platform/sync.h>

namespace TFW
{
class IMemoryAllocator
{
  public:
    virtual void *Alloc(size_t size) = 0;
    virtual void Free(void *pointer) = 0;
    virtual ~IMemoryAllocator() = default;
};

// Counts live allocations so that the process-wide instance can report a leak when it goes away.
class DefaultAllocator : public IMemoryAllocator
{
  public:
    DefaultAllocator() = default;
    DefaultAllocator(const DefaultAllocator &) = delete;
    DefaultAllocator &operator=(const DefaultAllocator &) = delete;
    // Out of memory raises std::bad_alloc, as operator new does.
    void *Alloc(size_t size) override;
    void Free(void *pointer) override;
    ~DefaultAllocator() override;
    uint32_t LiveCount() const;

  private:
    volatile ULONG m_count = 0;
};

bool CreateDefaultAllocator();
void DestroyDefaultAllocator();
IMemoryAllocator *GetDefaultAllocator();

class ISynchronization
{
  public:
    virtual bool try_lock() = 0;
    virtual void lock() = 0;
    virtual void unlock() = 0;
    virtual ~ISynchronization() = default;
};

class DefaultSynchronization : public ISynchronization
{
  public:
    DefaultSynchronization();
    DefaultSynchronization(const DefaultSynchronization &) = delete;
    DefaultSynchronization &operator=(const DefaultSynchronization &) = delete;
    bool try_lock() override;
    void lock() override;
    void unlock() override;
    ~DefaultSynchronization() override;

  private:
    HANDLE m_mutex = nullptr;
};

// The console mutex of the PSYS log; created on first use, destroyed at process exit.
ISynchronization *ConsoleSynchronization();

class base_with_allocator
{
  public:
    base_with_allocator(IMemoryAllocator *allocator, void *context) : m_allocator(allocator), m_context(context)
    {
    }
    base_with_allocator(const base_with_allocator &other) = default;
    base_with_allocator &operator=(const base_with_allocator &other) = default;
    virtual ~base_with_allocator() = default;
    IMemoryAllocator *GetAllocator() const
    {
        return m_allocator;
    }
    void *GetContext() const
    {
        return m_context;
    }

  private:
    IMemoryAllocator *m_allocator;
    void *m_context;
};

// Height-balanced ordered map from u64 to u64 with unique keys. Removed nodes are kept for reuse until the
// map is destroyed, so the allocator sees at most as many allocations as the map's largest size.
class Map : public base_with_allocator
{
  public:
    struct Node
    {
        uint64_t key;
        uint64_t value;
        int32_t height;
        Node *left;
        Node *right;
    };

    explicit Map(IMemoryAllocator *allocator, void *context = nullptr);
    Map(const Map &) = delete;
    Map &operator=(const Map &) = delete;
    ~Map() override;

    // False when the key is present (the first value stays) or no node can be had.
    bool Insert(uint64_t key, uint64_t value);
    bool Find(uint64_t key, uint64_t *value) const;
    bool Remove(uint64_t key);
    uint32_t Count() const
    {
        return m_count;
    }
    const Node *Root() const
    {
        return m_root;
    }

  private:
    Node *m_root = nullptr;
    uint32_t m_count = 0;
    Node *m_free = nullptr;
};
} // namespace TFW

struct EEEvent
{
    CONDITION_VARIABLE condition;
    CRITICAL_SECTION lock;
    uint8_t valid;
    uint8_t signalled;
    uint8_t manual_reset;
};

enum : uint32_t
{
    EE_WAIT_SIGNALLED = 0,
    EE_WAIT_TIMEOUT = 1,
    EE_WAIT_FAILED = 2,
};

void EEEventInit(EEEvent *event, bool manual_reset);
void EEEventSet(EEEvent *event);
void EEEventReset(EEEvent *event);
uint32_t EEEventWait(EEEvent *event);
uint32_t EEEventTimedWait(EEEvent *event, uint32_t milliseconds);
// At most 8 events; INFINITE or the forms without time-out wait without one.
uint32_t EEWaitForMultipleEventsAll(uint32_t count, EEEvent **events, uint32_t milliseconds);
uint32_t EEWaitForMultipleEventsAll(uint32_t count, EEEvent **events);
uint32_t EEWaitForMultipleEventsAny(uint32_t count, EEEvent **events, uint32_t *index, uint32_t milliseconds);
uint32_t EEWaitForMultipleEventsAny(uint32_t count, EEEvent **events, uint32_t *index);
uint32_t EEWaitForObject(HANDLE object, uint32_t milliseconds);
uint32_t EEAtomicCompareExchange32(volatile uint32_t *target, uint32_t value, uint32_t expected);
uint64_t EEAtomicCompareExchange64(volatile uint64_t *target, uint64_t value, uint64_t expected);
uint32_t EEAtomicDecrement(volatile uint32_t *target);
uint32_t EEAtomicIncrement(volatile uint32_t *target);
uint64_t EEGetTimestamp();
uint64_t EEGetTimestampFrequency();
bool EESignalObject(void *context, HANDLE event);

// Entry and exit lines of a PSYS-layer function at PSYS log level 2.
class KaciAutoTracer
{
  public:
    explicit KaciAutoTracer(const char *function, bool timed = false);
    KaciAutoTracer(const char *function, uint32_t *status);
    KaciAutoTracer(const char *function, bool *status);
    KaciAutoTracer(const KaciAutoTracer &) = delete;
    KaciAutoTracer &operator=(const KaciAutoTracer &) = delete;
    virtual ~KaciAutoTracer();

  private:
    const char *m_function;
    uint32_t *m_status = nullptr;
    bool *m_bool_status = nullptr;
    uint64_t m_start = 0;
    uint8_t m_timed = 0;
};

// A list is a pointer to its first element; elements do not own their data.
struct ka_list
{
    void *data;
    ka_list *next;
};

int32_t ka_list_append(ka_list **list, void *data);
int32_t ka_list_prepend(ka_list **list, void *data);
bool ka_list_remove(ka_list **list, void *data);
bool ka_list_contains(const ka_list *first, const void *data);
void *ka_list_get(const ka_list *first, uint32_t index);
uint32_t ka_list_count(const ka_list *first);
ka_list *ka_list_create();
void ka_list_destroy(ka_list *element);
// Frees every element of a list (not the data) and clears it.
void ka_list_free(ka_list **list);
