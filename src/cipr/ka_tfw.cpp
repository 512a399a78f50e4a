#include "cipr/ka_tfw.h"

#include <algorithm>
#include <mutex>
#include <new>

#include <platform/crt.h>
#include <platform/sysinfo.h>

#include "cipr/ka_cipr_memory.h"
#include "cipr/ka_err.h"
#include "cipr/ka_log.h"

namespace TFW
{
namespace
{
DefaultAllocator *g_default_allocator = nullptr;
std::mutex g_default_allocator_lock;
} // namespace

void *DefaultAllocator::Alloc(size_t size)
{
    void *pointer = ka_cipr_os_malloc(size);
    if (pointer == nullptr)
        throw std::bad_alloc();
    InterlockedIncrement(&m_count);
    return pointer;
}

void DefaultAllocator::Free(void *pointer)
{
    if (pointer == nullptr)
        return;
    InterlockedDecrement(&m_count);
    ka_cipr_os_free(pointer);
}

uint32_t DefaultAllocator::LiveCount() const
{
    return __atomic_load_n(&m_count, __ATOMIC_SEQ_CST);
}

DefaultAllocator::~DefaultAllocator()
{
    if (LiveCount() != 0)
        EELog("error", __FILE__, "TFW::DefaultAllocator::~DefaultAllocator", __LINE__, "memory leak");
}

bool CreateDefaultAllocator()
{
    std::lock_guard<std::mutex> guard(g_default_allocator_lock);
    if (g_default_allocator == nullptr)
        g_default_allocator = new (std::nothrow) DefaultAllocator();
    return g_default_allocator != nullptr;
}

void DestroyDefaultAllocator()
{
    std::lock_guard<std::mutex> guard(g_default_allocator_lock);
    // Blocks still out (a device whose records outlived its last user) keep the allocator they will be given back
    // to: their maps hold it and would otherwise reach a freed object on their next insert or release.
    if (g_default_allocator != nullptr && g_default_allocator->LiveCount() != 0)
    {
        EELog("error", __FILE__, "TFW::DestroyDefaultAllocator", __LINE__, "blocks still in use, allocator kept");
        return;
    }
    delete g_default_allocator;
    g_default_allocator = nullptr;
}

IMemoryAllocator *GetDefaultAllocator()
{
    std::lock_guard<std::mutex> guard(g_default_allocator_lock);
    return g_default_allocator;
}

DefaultSynchronization::DefaultSynchronization() : m_mutex(CreateMutexW(nullptr, FALSE, nullptr))
{
}

bool DefaultSynchronization::try_lock()
{
    return m_mutex != nullptr && WaitForSingleObject(m_mutex, 0) == WAIT_OBJECT_0;
}

void DefaultSynchronization::lock()
{
    if (m_mutex != nullptr)
        WaitForSingleObject(m_mutex, INFINITE);
}

void DefaultSynchronization::unlock()
{
    if (m_mutex != nullptr)
        ReleaseMutex(m_mutex);
}

DefaultSynchronization::~DefaultSynchronization()
{
    if (m_mutex != nullptr)
        CloseHandle(m_mutex);
}

ISynchronization *ConsoleSynchronization()
{
    static DefaultSynchronization console;
    return &console;
}

namespace
{
int32_t height(const Map::Node *node)
{
    return node != nullptr ? node->height : -1;
}

void update(Map::Node *node)
{
    node->height = 1 + std::max(height(node->left), height(node->right));
}

Map::Node *rotate_right(Map::Node *node)
{
    Map::Node *pivot = node->left;
    node->left = pivot->right;
    pivot->right = node;
    update(node);
    update(pivot);
    return pivot;
}

Map::Node *rotate_left(Map::Node *node)
{
    Map::Node *pivot = node->right;
    node->right = pivot->left;
    pivot->left = node;
    update(node);
    update(pivot);
    return pivot;
}

Map::Node *rebalance(Map::Node *node)
{
    update(node);
    int32_t balance = height(node->left) - height(node->right);
    if (balance >= 2)
    {
        if (height(node->left->right) > height(node->left->left))
            node->left = rotate_left(node->left);
        return rotate_right(node);
    }
    if (balance <= -2)
    {
        if (height(node->right->left) > height(node->right->right))
            node->right = rotate_right(node->right);
        return rotate_left(node);
    }
    return node;
}
} // namespace

Map::Map(IMemoryAllocator *allocator, void *context) : base_with_allocator(allocator, context)
{
}

Map::~Map()
{
    // Every node goes to the free list first, then the whole list back to the allocator.
    Node *stack = m_root;
    m_root = nullptr;
    while (stack != nullptr)
    {
        Node *node = stack;
        if (node->left != nullptr)
        {
            stack = node->left;
            node->left = nullptr;
            Node *tail = stack;
            while (tail->right != nullptr)
                tail = tail->right;
            tail->right = node;
            continue;
        }
        stack = node->right;
        node->right = m_free;
        m_free = node;
    }
    while (m_free != nullptr)
    {
        Node *next = m_free->right;
        GetAllocator()->Free(m_free);
        m_free = next;
    }
    m_count = 0;
}

bool Map::Insert(uint64_t key, uint64_t value)
{
    // Walk down recording the path so the heights can be fixed on the way back without recursion limits.
    Node **path[64];
    int depth = 0;
    Node **slot = &m_root;
    while (*slot != nullptr)
    {
        if (key == (*slot)->key)
            return false;
        path[depth++] = slot;
        slot = key < (*slot)->key ? &(*slot)->left : &(*slot)->right;
    }
    Node *node = m_free;
    if (node != nullptr)
        m_free = node->right;
    else
    {
        if (GetAllocator() == nullptr)
            return false;
        try
        {
            node = static_cast<Node *>(GetAllocator()->Alloc(sizeof(Node)));
        }
        catch (const std::bad_alloc &)
        {
            return false;
        }
    }
    *node = Node{key, value, 0, nullptr, nullptr};
    *slot = node;
    while (depth > 0)
    {
        Node **up = path[--depth];
        *up = rebalance(*up);
    }
    ++m_count;
    return true;
}

bool Map::Find(uint64_t key, uint64_t *value) const
{
    const Node *node = m_root;
    while (node != nullptr && node->key != key)
        node = key < node->key ? node->left : node->right;
    if (node == nullptr)
        return false;
    if (value != nullptr)
        *value = node->value;
    return true;
}

bool Map::Remove(uint64_t key)
{
    Node **path[64];
    int depth = 0;
    Node **slot = &m_root;
    while (*slot != nullptr && (*slot)->key != key)
    {
        path[depth++] = slot;
        slot = key < (*slot)->key ? &(*slot)->left : &(*slot)->right;
    }
    if (*slot == nullptr)
        return false;
    Node *target = *slot;
    if (target->left != nullptr && target->right != nullptr)
    {
        // Take over the smallest key of the right subtree and remove that node instead.
        path[depth++] = slot;
        Node **successor = &target->right;
        while ((*successor)->left != nullptr)
        {
            path[depth++] = successor;
            successor = &(*successor)->left;
        }
        target->key = (*successor)->key;
        target->value = (*successor)->value;
        slot = successor;
    }
    Node *removed = *slot;
    *slot = removed->left != nullptr ? removed->left : removed->right;
    removed->left = nullptr;
    removed->right = m_free;
    m_free = removed;
    while (depth > 0)
    {
        Node **up = path[--depth];
        *up = rebalance(*up);
    }
    --m_count;
    return true;
}
} // namespace TFW

namespace
{
// Multi-event waits sleep on one process-wide condition; every set wakes it after its own event changed.
// Lock order: the wait lock, then an event's own lock.
struct MultiWait
{
    CRITICAL_SECTION lock;
    CONDITION_VARIABLE condition;
    MultiWait()
    {
        InitializeCriticalSection(&lock);
        InitializeConditionVariable(&condition);
    }
    ~MultiWait()
    {
        DeleteCriticalSection(&lock);
    }
};

MultiWait &multi_wait()
{
    static MultiWait instance;
    return instance;
}

constexpr uint32_t kMaxWaitEvents = 8;

// Milliseconds left until the deadline; INFINITE stays INFINITE.
DWORD remaining(uint32_t milliseconds, ULONGLONG start)
{
    if (milliseconds == INFINITE)
        return INFINITE;
    ULONGLONG elapsed = GetTickCount64() - start;
    return elapsed >= milliseconds ? 0 : static_cast<DWORD>(milliseconds - elapsed);
}

bool events_valid(uint32_t count, EEEvent **events)
{
    if (events == nullptr || count == 0)
        return false;
    for (uint32_t i = 0; i < count; ++i)
        if (events[i] == nullptr || !events[i]->valid)
            return false;
    return true;
}

uint32_t wait_multiple(uint32_t count, EEEvent **events, bool all, uint32_t *index, uint32_t milliseconds)
{
    if (count > kMaxWaitEvents)
    {
        EELog("fatal", __FILE__, all ? "EEWaitForMultipleEventsAll" : "EEWaitForMultipleEventsAny", __LINE__,
              "[EEWaitForMultipleEventsAll] supporting only 8 handels...");
        return EE_WAIT_FAILED;
    }
    if (!events_valid(count, events) || (!all && index == nullptr))
        return EE_WAIT_FAILED;
    MultiWait &waiter = multi_wait();
    ULONGLONG start = GetTickCount64();
    EnterCriticalSection(&waiter.lock);
    for (;;)
    {
        for (uint32_t i = 0; i < count; ++i)
            EnterCriticalSection(&events[i]->lock);
        bool done = false;
        if (all)
        {
            done = std::all_of(events, events + count, [](EEEvent *e) { return e->signalled != 0; });
            if (done)
                for (uint32_t i = 0; i < count; ++i)
                    if (!events[i]->manual_reset)
                        events[i]->signalled = 0;
        }
        else
        {
            for (uint32_t i = 0; i < count && !done; ++i)
                if (events[i]->signalled)
                {
                    if (!events[i]->manual_reset)
                        events[i]->signalled = 0;
                    *index = i;
                    done = true;
                }
        }
        for (uint32_t i = count; i > 0; --i)
            LeaveCriticalSection(&events[i - 1]->lock);
        if (done)
        {
            LeaveCriticalSection(&waiter.lock);
            return EE_WAIT_SIGNALLED;
        }
        DWORD left = remaining(milliseconds, start);
        if (left == 0)
        {
            LeaveCriticalSection(&waiter.lock);
            return EE_WAIT_TIMEOUT;
        }
        if (!SleepConditionVariableCS(&waiter.condition, &waiter.lock, left) && GetLastError() != ERROR_TIMEOUT)
        {
            LeaveCriticalSection(&waiter.lock);
            return EE_WAIT_FAILED;
        }
    }
}
} // namespace

void EEEventInit(EEEvent *event, bool manual_reset)
{
    if (event == nullptr)
        return;
    InitializeCriticalSection(&event->lock);
    InitializeConditionVariable(&event->condition);
    event->signalled = 0;
    event->manual_reset = manual_reset ? 1 : 0;
    event->valid = 1;
}

void EEEventSet(EEEvent *event)
{
    if (event == nullptr || !event->valid)
        return;
    EnterCriticalSection(&event->lock);
    event->signalled = 1;
    WakeAllConditionVariable(&event->condition);
    LeaveCriticalSection(&event->lock);
    MultiWait &waiter = multi_wait();
    EnterCriticalSection(&waiter.lock);
    WakeAllConditionVariable(&waiter.condition);
    LeaveCriticalSection(&waiter.lock);
}

void EEEventReset(EEEvent *event)
{
    if (event == nullptr || !event->valid)
        return;
    EnterCriticalSection(&event->lock);
    event->signalled = 0;
    LeaveCriticalSection(&event->lock);
}

uint32_t EEEventTimedWait(EEEvent *event, uint32_t milliseconds)
{
    if (event == nullptr || !event->valid)
        return EE_WAIT_FAILED;
    ULONGLONG start = GetTickCount64();
    EnterCriticalSection(&event->lock);
    uint32_t result = EE_WAIT_SIGNALLED;
    while (!event->signalled)
    {
        DWORD left = remaining(milliseconds, start);
        if (left == 0)
        {
            result = EE_WAIT_TIMEOUT;
            break;
        }
        if (!SleepConditionVariableCS(&event->condition, &event->lock, left) && GetLastError() != ERROR_TIMEOUT)
        {
            result = EE_WAIT_FAILED;
            break;
        }
    }
    if (result == EE_WAIT_SIGNALLED && !event->manual_reset)
        event->signalled = 0;
    LeaveCriticalSection(&event->lock);
    return result;
}

uint32_t EEEventWait(EEEvent *event)
{
    return EEEventTimedWait(event, INFINITE);
}

uint32_t EEWaitForMultipleEventsAll(uint32_t count, EEEvent **events, uint32_t milliseconds)
{
    return wait_multiple(count, events, true, nullptr, milliseconds);
}

uint32_t EEWaitForMultipleEventsAll(uint32_t count, EEEvent **events)
{
    return wait_multiple(count, events, true, nullptr, INFINITE);
}

uint32_t EEWaitForMultipleEventsAny(uint32_t count, EEEvent **events, uint32_t *index, uint32_t milliseconds)
{
    return wait_multiple(count, events, false, index, milliseconds);
}

uint32_t EEWaitForMultipleEventsAny(uint32_t count, EEEvent **events, uint32_t *index)
{
    return wait_multiple(count, events, false, index, INFINITE);
}

uint32_t EEWaitForObject(HANDLE object, uint32_t milliseconds)
{
    DWORD status = WaitForSingleObject(object, milliseconds);
    if (status == WAIT_OBJECT_0)
        return EE_WAIT_SIGNALLED;
    return status == WAIT_TIMEOUT ? EE_WAIT_TIMEOUT : EE_WAIT_FAILED;
}

uint32_t EEAtomicCompareExchange32(volatile uint32_t *target, uint32_t value, uint32_t expected)
{
    return InterlockedCompareExchange(reinterpret_cast<volatile ULONG *>(target), value, expected);
}

uint64_t EEAtomicCompareExchange64(volatile uint64_t *target, uint64_t value, uint64_t expected)
{
    return static_cast<uint64_t>(InterlockedCompareExchange64(
        reinterpret_cast<volatile LONGLONG *>(target), static_cast<LONGLONG>(value), static_cast<LONGLONG>(expected)));
}

uint32_t EEAtomicDecrement(volatile uint32_t *target)
{
    return InterlockedDecrement(reinterpret_cast<volatile ULONG *>(target));
}

uint32_t EEAtomicIncrement(volatile uint32_t *target)
{
    return InterlockedIncrement(reinterpret_cast<volatile ULONG *>(target));
}

uint64_t EEGetTimestamp()
{
    LARGE_INTEGER counter{};
    QueryPerformanceCounter(&counter);
    return static_cast<uint64_t>(counter.QuadPart);
}

uint64_t EEGetTimestampFrequency()
{
    LARGE_INTEGER frequency{};
    QueryPerformanceFrequency(&frequency);
    return static_cast<uint64_t>(frequency.QuadPart);
}

bool EESignalObject(void *, HANDLE event)
{
    SetEvent(event);
    return true;
}

KaciAutoTracer::KaciAutoTracer(const char *function, bool timed) : m_function(function), m_timed(timed ? 1 : 0)
{
    if (m_timed)
    {
        m_start = EEGetTimestamp();
        ka_cipr_psys_log(ka_psys_log_trace, "[PSYS]FUNC %s+ at(us) %" KA_I64D, m_function,
                         static_cast<int64_t>(m_start));
    }
    else
        ka_cipr_psys_log(ka_psys_log_trace, "[PSYS]FUNC %s+", m_function);
}

KaciAutoTracer::KaciAutoTracer(const char *function, uint32_t *status) : m_function(function), m_status(status)
{
    ka_cipr_psys_log(ka_psys_log_trace, "[PSYS]FUNC %s+", m_function);
}

KaciAutoTracer::KaciAutoTracer(const char *function, bool *status) : m_function(function), m_bool_status(status)
{
    ka_cipr_psys_log(ka_psys_log_trace, "[PSYS]FUNC %s+", m_function);
}

KaciAutoTracer::~KaciAutoTracer()
{
    if (m_timed)
    {
        uint64_t now = EEGetTimestamp();
        ka_cipr_psys_log(ka_psys_log_trace, "[PSYS]FUNC %s- at(us) % " KA_I64D ", duration(us) :%" KA_I64D, m_function,
                         static_cast<int64_t>(now), (static_cast<int64_t>(now - m_start)) / 10);
    }
    else if (m_status != nullptr)
        ka_cipr_psys_log(ka_psys_log_trace, "[PSYS]FUNC %s- status %x", m_function, *m_status);
    else if (m_bool_status != nullptr)
        ka_cipr_psys_log(ka_psys_log_trace, "[PSYS]FUNC %s- status %s", m_function, *m_bool_status ? "true" : "false");
    else
        ka_cipr_psys_log(ka_psys_log_trace, "[PSYS]FUNC %s-", m_function);
}

namespace
{
ka_list *new_element(void *data)
{
    ka_list *element = static_cast<ka_list *>(ka_cipr_calloc(1, sizeof(ka_list), "ka_list_create", __FILE__, __LINE__));
    if (element == nullptr)
    {
        ka_qmz_log(ka_qmz_log_error, "KA_LIST[XOS]", "could not create new list element");
        return nullptr;
    }
    element->data = data;
    return element;
}
} // namespace

ka_list *ka_list_create()
{
    return new_element(nullptr);
}

void ka_list_destroy(ka_list *element)
{
    if (element != nullptr)
        ka_cipr_free(element, __func__);
}

int32_t ka_list_append(ka_list **list, void *data)
{
    if (list == nullptr)
        return -ka_err_argument;
    ka_list *element = new_element(data);
    if (element == nullptr)
        return -ka_err_nomemory;
    ka_list **tail = list;
    while (*tail != nullptr)
        tail = &(*tail)->next;
    *tail = element;
    return 0;
}

int32_t ka_list_prepend(ka_list **list, void *data)
{
    if (list == nullptr)
        return -ka_err_argument;
    ka_list *element = new_element(data);
    if (element == nullptr)
        return -ka_err_nomemory;
    element->next = *list;
    *list = element;
    return 0;
}

bool ka_list_remove(ka_list **list, void *data)
{
    if (list == nullptr)
        return false;
    for (ka_list **link = list; *link != nullptr; link = &(*link)->next)
    {
        if ((*link)->data == data)
        {
            ka_list *element = *link;
            *link = element->next;
            ka_list_destroy(element);
            return true;
        }
    }
    return false;
}

bool ka_list_contains(const ka_list *first, const void *data)
{
    for (; first != nullptr; first = first->next)
        if (first->data == data)
            return true;
    return false;
}

void *ka_list_get(const ka_list *first, uint32_t index)
{
    for (; first != nullptr; first = first->next, --index)
        if (index == 0)
            return first->data;
    return nullptr;
}

uint32_t ka_list_count(const ka_list *first)
{
    uint32_t count = 0;
    for (; first != nullptr; first = first->next)
        ++count;
    return count;
}

void ka_list_free(ka_list **list)
{
    if (list == nullptr)
        return;
    while (*list != nullptr)
    {
        ka_list *element = *list;
        *list = element->next;
        ka_list_destroy(element);
    }
}
