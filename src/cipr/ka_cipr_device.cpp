/*
 * Opens fds on devices and carries requests to the driver, with two maps under one lock tying
 * device pointers and fds to shared, counted records. An open finds or creates the record, asks
 * the driver for an fd and files it; a close undoes this, and the record goes with its last fd.
 * Ordinary requests take their own device reference under the lock, then call the driver outside
 * it. Separately, event maps hold completion tokens in arrival order, each map under its own lock.
 */
#include "cipr/ka_cipr_device.h"

#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <utility>

#include <platform/com.h>
#include <platform/ks.h>
#include <platform/sync.h>

#include "cipr/ka_cipr_memory.h"
#include "cipr/ka_err.h"
#include "cipr/ka_log.h"
#include "cipr/ka_tfw.h"

// {3C16FB56-E90B-4C4E-842A-983607E2D375}
const GUID KA_CIPR_PSYS_METHOD_SET = {0x3C16FB56, 0xE90B, 0x4C4E, {0x84, 0x2A, 0x98, 0x36, 0x07, 0xE2, 0xD3, 0x75}};
// {ED236FB5-DFAF-4431-8CED-E8284EEF7500}
const GUID KA_CIPR_PG_CONTROL_INIT_METHOD_SET = {
    0xED236FB5, 0xDFAF, 0x4431, {0x8C, 0xED, 0xE8, 0x28, 0x4E, 0xEF, 0x75, 0x00}};

namespace
{
// One per device pointer, shared by all its fds. The maps store it as a plain integer, so its
// lifetime is managed by hand: created in ka_cipr_open, deleted in release_record.
struct DeviceRecord
{
    ComPtr<IKsControl> device;
    // Counts the driver's fds filed for this device; the device's own key in the fd map is not
    // counted.
    volatile ULONG open_count;
};

// Between calls both maps exist or neither does: an open creates them, and destroy_empty_maps
// deletes them once the last device is gone.
struct FdTables
{
    TFW::Map *devices = nullptr; // device pointer -> record
    TFW::Map *fds = nullptr;     // fd (and the device pointer itself) -> record
};

FdTables g_tables;

TFW::ISynchronization &fd_lock()
{
    static TFW::DefaultSynchronization lock;
    return lock;
}

// Opens and closes hold this across their driver calls too, so no other thread can see or change a
// half-registered device.
class FdLockGuard
{
  public:
    FdLockGuard()
    {
        fd_lock().lock();
    }
    ~FdLockGuard()
    {
        fd_lock().unlock();
    }
    FdLockGuard(const FdLockGuard &) = delete;
    FdLockGuard &operator=(const FdLockGuard &) = delete;
};

// Has to equal the table size of the open and close codes, because send_request copies that many
// bytes out of the argument and back into it.
constexpr uint32_t kOpenArgumentSize = 48;

uint64_t key_of(IKsControl *device)
{
    return reinterpret_cast<uintptr_t>(device);
}

// Under the fd-table lock.
DeviceRecord *find_record(uint64_t fd)
{
    // Finds a device key as readily as a driver fd, since both live in this map; ka_cipr_close has
    // to tell them apart.
    uint64_t value = 0;
    if (g_tables.fds == nullptr || !g_tables.fds->Find(fd, &value))
        return nullptr;
    return reinterpret_cast<DeviceRecord *>(static_cast<uintptr_t>(value));
}

// The device behind an fd, with a reference of its own so that a close on another thread cannot pull the
// object away while a request is on its way.
ComPtr<IKsControl> device_of(uint64_t fd)
{
    FdLockGuard guard;
    DeviceRecord *record = find_record(fd);
    return record != nullptr ? record->device : ComPtr<IKsControl>();
}

// Written just after a KsMethod call, so a request that fails earlier, on a bad fd or lack of
// memory, leaves the previous status in place.
thread_local HRESULT t_last_driver_result = S_OK;

// Copies the argument into a block of its own and, on success, copies the same number of bytes
// back, so replies overwrite the caller's input. After a failure the argument is unchanged. The
// caller must supply at least the table's size for the code; a code outside the table is still
// sent, with no argument bytes copied either way.
int32_t send_request(IKsControl *device, uint64_t fd, uint32_t code, void *argument)
{
    uint32_t size = ka_cipr_ioctl_argument_size(code);
    // Zeroed so that the reserved bytes never carry stale stack contents to the driver.
    auto *block = static_cast<uint8_t *>(ka_cipr_os_calloc(1, KA_CIPR_REQUEST_BLOCK_SIZE));
    if (block == nullptr)
        return -ka_err_nomemory;
    std::memcpy(block, &fd, sizeof(fd));
    if (size != 0)
        std::memcpy(block + KA_CIPR_REQUEST_ARGUMENT_OFFSET, argument, size);
    KSMETHOD method{};
    method.Set = KA_CIPR_PSYS_METHOD_SET;
    method.Id = ka_cipr_ioctl_request_number(code);
    method.Flags = KSMETHOD_TYPE_SEND;
    ULONG returned = 0;
    HRESULT hr = device->KsMethod(&method, sizeof(method), block, KA_CIPR_REQUEST_BLOCK_SIZE, &returned);
    t_last_driver_result = hr;
    if (FAILED(hr))
    {
        ka_cipr_psys_log(ka_psys_log_error, "[PSYS]  CIPR IOCTL failed!: %x", static_cast<uint32_t>(hr));
        ka_cipr_os_free(block);
        return -2;
    }
    if (size != 0)
        std::memcpy(argument, block + KA_CIPR_REQUEST_ARGUMENT_OFFSET, size);
    ka_cipr_os_free(block);
    return 0;
}

void log_bad_fd(uint64_t fd)
{
    ka_cipr_psys_log(ka_psys_log_error, "[PSYS]  bad fd=%llx", static_cast<unsigned long long>(fd));
}

// Under the fd-table lock: drop a device nobody holds an fd on, and the maps once they are empty.
void release_record(DeviceRecord *record)
{
    // The key comes from the record's device, so it is read before the delete. Any driver fds of
    // the device must already be out of the map, or they would point to freed memory.
    uint64_t key = key_of(record->device.Get());
    g_tables.devices->Remove(key);
    g_tables.fds->Remove(key);
    delete record;
}

void destroy_empty_maps()
{
    if (g_tables.devices != nullptr && g_tables.devices->Count() == 0)
    {
        delete g_tables.devices;
        g_tables.devices = nullptr;
    }
    if (g_tables.fds != nullptr && g_tables.fds->Count() == 0)
    {
        delete g_tables.fds;
        g_tables.fds = nullptr;
    }
}

// Keeps maps that already exist. If just one can be created, the result is false and the caller's
// destroy_empty_maps frees the empty one.
bool create_maps()
{
    if (!TFW::CreateDefaultAllocator())
        return false;
    TFW::IMemoryAllocator *allocator = TFW::GetDefaultAllocator();
    if (g_tables.devices == nullptr)
        g_tables.devices = new (std::nothrow) TFW::Map(allocator);
    if (g_tables.fds == nullptr)
        g_tables.fds = new (std::nothrow) TFW::Map(allocator);
    return g_tables.devices != nullptr && g_tables.fds != nullptr;
}

// Under the fd-table lock: the one opened device when the caller names none.
DeviceRecord *only_record()
{
    if (g_tables.devices == nullptr || g_tables.devices->Count() == 0)
        return nullptr;
    if (g_tables.devices->Count() > 1)
    {
        ka_cipr_psys_log(ka_psys_log_error, "[PSYS]  open without device is ambiguous: %u devices are open",
                         g_tables.devices->Count());
        return nullptr;
    }
    // With a single entry, the root is that entry.
    return reinterpret_cast<DeviceRecord *>(static_cast<uintptr_t>(g_tables.devices->Root()->value));
}
} // namespace

uint32_t ka_cipr_ioctl_request_number(uint32_t code)
{
    // For 0x90002C04 the shift and mask give 0xB01, so the number is 1; for KA_CIPR_IOC_OPEN they
    // give 0xB0C, so it is 12. A field below 0xB00 wraps to a huge unsigned value.
    return ((code >> 2) & 0xFFF) - 0xB00;
}

// No size may exceed 4936: with the 48 bytes ahead of the argument that fills the 4984-byte block
// exactly, and send_request copies without a further check.
uint32_t ka_cipr_ioctl_argument_size(uint32_t code)
{
    switch (code)
    {
    case 0x90002C04:
        return 60;
    case 0x90002C08:
    case 0x90002C0C:
    case 0x90002C10:
    case 0x90002C14:
        return 120;
    case 0x90002C18:
    case 0x90002C1C:
    case 0x90002C20:
        return 4936;
    case 0x90002C24:
        return 576;
    case 0x90002C28:
        return 40;
    case 0x90002C30:
    case 0x90002C34:
        return 48;
    case 0x90002C38:
        return 24;
    case 0x90002C50:
        return 56;
    case 0x90002C54:
    case 0x90002C58:
    case 0x90002C5C:
        return 4;
    case 0x90002C64:
        return 40;
    case 0x90002C68:
        return 16;
    case 0x90002C6C:
        return 4;
    case 0x90002C70:
        return 1;
    case 0x90002C74:
        return 36;
    default:
        return 0;
    }
}

uint64_t ka_cipr_open(IKsControl *device)
{
    KaciAutoTracer tracer("ka_cipr_open");
    FdLockGuard guard;
    if (!create_maps())
    {
        destroy_empty_maps();
        return 0;
    }
    DeviceRecord *record = nullptr;
    if (device != nullptr)
    {
        uint64_t value = 0;
        if (g_tables.devices->Find(key_of(device), &value))
            record = reinterpret_cast<DeviceRecord *>(static_cast<uintptr_t>(value));
        else
        {
            record = new (std::nothrow) DeviceRecord{ComPtr<IKsControl>(device), 0};
            if (record == nullptr || !g_tables.devices->Insert(key_of(device), reinterpret_cast<uintptr_t>(record)))
            {
                // The record is in no map yet, so it is deleted directly, which also gives back
                // its device reference.
                delete record;
                destroy_empty_maps();
                return 0;
            }
        }
    }
    else
        record = only_record();
    if (record == nullptr)
    {
        destroy_empty_maps();
        return 0;
    }

    uint64_t device_key = key_of(record->device.Get());
    uint64_t fd = 0;
    // The first open files the device's own key in the fd map; later opens find it there. That key
    // stands in the request's fd field, as the driver has not issued an fd yet, and its presence
    // lets the check below catch a reply that equals it.
    if (find_record(device_key) != nullptr || g_tables.fds->Insert(device_key, reinterpret_cast<uintptr_t>(record)))
    {
        uint8_t argument[kOpenArgumentSize] = {};
        if (send_request(record->device.Get(), device_key, KA_CIPR_IOC_OPEN, argument) == 0)
        {
            uint64_t reply = 0;
            std::memcpy(&reply, argument, sizeof(reply));
            // The fd comes from the driver: 0 or one already in the table (another fd, or a device key) would
            // make two owners share one entry.
            if (reply == 0 || find_record(reply) != nullptr)
                ka_cipr_psys_log(ka_psys_log_error, "[PSYS]  driver returned unusable fd=%llx",
                                 static_cast<unsigned long long>(reply));
            else if (g_tables.fds->Insert(reply, reinterpret_cast<uintptr_t>(record)))
            {
                // Counted after the insert succeeds, so the count matches the fds that can still
                // be closed.
                InterlockedIncrement(&record->open_count);
                fd = reply;
            }
            else
            {
                // The driver has issued this fd but the table cannot hold it, so it is handed
                // straight back; otherwise no later close could reach it.
                uint8_t close_argument[kOpenArgumentSize] = {};
                std::memcpy(close_argument, &reply, sizeof(reply));
                send_request(record->device.Get(), reply, KA_CIPR_IOC_CLOSE, close_argument);
            }
        }
    }
    // A device that never got an fd is not kept: nothing would ever close it, and its interface would
    // outlive the caller's interest in it.
    if (fd == 0 && record->open_count == 0)
        release_record(record);
    // Comes after release_record, which still uses both maps.
    destroy_empty_maps();
    return fd;
}

void ka_cipr_close(uint64_t fd)
{
    KaciAutoTracer tracer("ka_cipr_close");
    FdLockGuard guard;
    DeviceRecord *record = find_record(fd);
    // The device's own key is no fd of the driver; closing it would drop the device under its open fds.
    if (record == nullptr || fd == key_of(record->device.Get()))
    {
        log_bad_fd(fd);
        return;
    }
    if (record->open_count != 0)
    {
        uint8_t argument[kOpenArgumentSize] = {};
        std::memcpy(argument, &fd, sizeof(fd));
        // The driver's answer is not examined: the fd leaves the table even when the close is
        // refused, and a second close of it is logged as a bad fd.
        send_request(record->device.Get(), fd, KA_CIPR_IOC_CLOSE, argument);
        g_tables.fds->Remove(fd);
        // With two fds open, the first close takes the count from 2 to 1 and keeps the device; the
        // second reaches 0 and releases it.
        if (InterlockedDecrement(&record->open_count) == 0)
            release_record(record);
    }
    destroy_empty_maps();
}

int32_t ka_cipr_ioctl(uint64_t fd, uint32_t code, void *argument)
{
    KaciAutoTracer tracer("ka_cipr_ioctl");
    ka_cipr_psys_log(ka_psys_log_detail, "[PSYS]  CIPR IOCTL: fd=%llx, request=%u, data=%p",
                     static_cast<unsigned long long>(fd), ka_cipr_ioctl_request_number(code), argument);
    if (argument == nullptr)
        return -ka_err_argument;
    // The lock is already free when the request goes out, so a slow request does not hold up
    // opens, closes or requests on other threads.
    ComPtr<IKsControl> device = device_of(fd);
    if (device == nullptr)
    {
        log_bad_fd(fd);
        return -ka_err_argument;
    }
    return send_request(device.Get(), fd, code, argument);
}

// Unlike ka_cipr_ioctl, this hands the caller's block to the driver directly, with no copy and no
// fd written into it; the fd just selects the device. The block therefore has to stay valid, at
// its full stated size, for the whole call.
int32_t ka_cipr_pg_control_init_ioctl(uint64_t fd, uint32_t method_id, void *block, uint32_t block_size)
{
    KaciAutoTracer tracer("ka_cipr_pg_control_init_ioctl");
    ComPtr<IKsControl> device = device_of(fd);
    if (device == nullptr)
    {
        log_bad_fd(fd);
        return -ka_err_argument;
    }
    KSMETHOD method{};
    method.Set = KA_CIPR_PG_CONTROL_INIT_METHOD_SET;
    method.Id = method_id;
    method.Flags = KSMETHOD_TYPE_SEND;
    ULONG returned = 0;
    HRESULT hr = device->KsMethod(&method, sizeof(method), block, block_size, &returned);
    t_last_driver_result = hr;
    if (FAILED(hr))
    {
        ka_cipr_psys_log(ka_psys_log_error, "[PSYS]  CIPR PG CTRL INIT IOCTL failed!: %x", static_cast<uint32_t>(hr));
        return -2;
    }
    return 0;
}

HRESULT ka_cipr_last_driver_result()
{
    return t_last_driver_result;
}

int32_t ka_cipr_poll(uint64_t fd)
{
    KaciAutoTracer tracer("ka_cipr_poll");
    if (device_of(fd) == nullptr)
    {
        log_bad_fd(fd);
        return -ka_err_argument;
    }
    return 0;
}

int32_t ka_cipr_psysevent_listener(HANDLE object, uint32_t milliseconds)
{
    KaciAutoTracer tracer("ka_cipr_psysevent_listener");
    DWORD status = WaitForSingleObject(object, milliseconds);
    ka_cipr_psys_log(ka_psys_log_detail, "[PSYS]ka_cipr_psysevent_listener got event: %x, status %x , timeout: %x",
                     static_cast<uint32_t>(reinterpret_cast<uintptr_t>(object)), status, milliseconds);
    // A timeout, an abandoned mutex and a failed wait all become -2; the logged status tells them
    // apart.
    return status == WAIT_OBJECT_0 ? 0 : -2;
}

int32_t get_psys_listener_event()
{
    KaciAutoTracer tracer("get_psys_listener_event");
    return 0;
}

int32_t send_psys_listener_event()
{
    KaciAutoTracer tracer("send_psys_listener_event");
    return 0;
}

uint32_t ka_cipr_open_fd_count()
{
    FdLockGuard guard;
    uint32_t count = 0;
    // One device with two fds has three entries in the fd map and one in the device map, giving 2.
    // Testing one map is enough, as both exist together.
    if (g_tables.devices != nullptr)
    {
        // The fd map also holds one key per device.
        count = g_tables.fds->Count() - g_tables.devices->Count();
    }
    return count;
}

uint32_t ka_cipr_open_device_count()
{
    FdLockGuard guard;
    return g_tables.devices != nullptr ? g_tables.devices->Count() : 0;
}

// A key may occur several times, and its entries keep their order of arrival. Lookups scan from
// the front.
struct ka_cipr_event_map
{
    SRWLOCK lock = SRWLOCK_INIT;
    std::deque<std::pair<uint64_t, uint64_t>> entries;
};

ka_cipr_event_map *ka_cipr_event_map_create()
{
    return new (std::nothrow) ka_cipr_event_map();
}

// Takes no lock, so nobody may still be using the map, and commands queued with it as owner must
// have left the command table.
void ka_cipr_event_map_destroy(ka_cipr_event_map *map)
{
    delete map;
}

// The instance has static storage and must not be passed to ka_cipr_event_map_destroy, which would
// delete it.
ka_cipr_event_map *ka_cipr_get_event_map()
{
    static ka_cipr_event_map instance;
    return &instance;
}

void ka_cipr_event_map_init(ka_cipr_event_map *map)
{
    if (map == nullptr)
        return;
    AcquireSRWLockExclusive(&map->lock);
    map->entries.clear();
    ReleaseSRWLockExclusive(&map->lock);
}

bool ka_cipr_event_map_add(ka_cipr_event_map *map, uint64_t key, uint64_t value)
{
    if (map == nullptr)
        return false;
    bool added = true;
    AcquireSRWLockExclusive(&map->lock);
    // The lock is released by hand, so an exception leaving this function would keep it held and
    // block every later user of the map.
    try
    {
        map->entries.emplace_back(key, value);
    }
    catch (const std::bad_alloc &)
    {
        added = false;
    }
    ReleaseSRWLockExclusive(&map->lock);
    return added;
}

// After adding 100 and then 200 under key 5, successive takes return 100, 200 and
// KA_CIPR_EVENT_MAP_EMPTY. That last value should not be stored, as a reader could not tell it
// from a missing entry.
uint64_t ka_cipr_event_map_take(ka_cipr_event_map *map, uint64_t key)
{
    if (map == nullptr)
        return KA_CIPR_EVENT_MAP_EMPTY;
    uint64_t value = KA_CIPR_EVENT_MAP_EMPTY;
    AcquireSRWLockExclusive(&map->lock);
    for (auto it = map->entries.begin(); it != map->entries.end(); ++it)
    {
        if (it->first == key)
        {
            value = it->second;
            map->entries.erase(it);
            break;
        }
    }
    ReleaseSRWLockExclusive(&map->lock);
    return value;
}

// Compares the low half of each stored token: 0x0000000900000007 matches word 7. Nothing is
// removed, so another thread may take the entry as soon as the lock is released.
bool ka_cipr_event_map_holds(ka_cipr_event_map *map, uint64_t key, uint32_t word)
{
    if (map == nullptr)
        return false;
    bool held = false;
    AcquireSRWLockShared(&map->lock);
    for (const auto &entry : map->entries)
        if (entry.first == key && static_cast<uint32_t>(entry.second) == word)
        {
            held = true;
            break;
        }
    ReleaseSRWLockShared(&map->lock);
    return held;
}
