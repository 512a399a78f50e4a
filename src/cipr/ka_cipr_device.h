// The PSYS device as a small file API over the driver's control interface: open an fd on a device, send
// I/O controls on it, close it; and the process-wide map through which finished commands reach their waiters.
#pragma once

#include <cstdint>

#include <platform/types.h>

struct IKsControl;

// Every request travels to the driver in one block of this size: fd at 0, the code's argument bytes at 48.
constexpr uint32_t KA_CIPR_REQUEST_BLOCK_SIZE = 4984;
constexpr uint32_t KA_CIPR_REQUEST_ARGUMENT_OFFSET = 48;
constexpr uint32_t KA_CIPR_REQUEST_ARGUMENT_MAX = 4936;

// {3C16FB56-E90B-4C4E-842A-983607E2D375}: the driver's PSYS method set.
extern const GUID KA_CIPR_PSYS_METHOD_SET;
// {ED236FB5-DFAF-4431-8CED-E8284EEF7500}: the program-control request method set.
extern const GUID KA_CIPR_PG_CONTROL_INIT_METHOD_SET;

enum : uint32_t
{
    KA_CIPR_IOC_CAPABILITIES = 0x90002C04,
    KA_CIPR_IOC_BUFFER_ALLOCATE = 0x90002C08,
    KA_CIPR_IOC_BUFFER_FREE = 0x90002C0C,
    KA_CIPR_IOC_BUFFER_MAP = 0x90002C10,
    KA_CIPR_IOC_BUFFER_UNMAP = 0x90002C14,
    KA_CIPR_IOC_COMMAND_QUEUE = 0x90002C18,
    KA_CIPR_IOC_COMMAND_CANCEL = 0x90002C1C,
    KA_CIPR_IOC_COMMAND_DESTROY = 0x90002C20,
    KA_CIPR_IOC_MANIFEST = 0x90002C28,
    KA_CIPR_IOC_OPEN = 0x90002C30,
    KA_CIPR_IOC_CLOSE = 0x90002C34,
};

// ((code >> 2) & 0xFFF) - 0xB00.
uint32_t ka_cipr_ioctl_request_number(uint32_t code);
// Argument bytes of a code; 0 for codes outside the table.
uint32_t ka_cipr_ioctl_argument_size(uint32_t code);

// Opens an fd on the device; without a device, on the one device already opened in the process (0 when there
// is none, or more than one so that the choice would be a guess). 0 on every failure.
uint64_t ka_cipr_open(IKsControl *device);
void ka_cipr_close(uint64_t fd);
// 0; -2 when the driver refuses; -32 without argument block or for an unknown fd.
int32_t ka_cipr_ioctl(uint64_t fd, uint32_t code, void *argument);
int32_t ka_cipr_pg_control_init_ioctl(uint64_t fd, uint32_t method_id, void *block, uint32_t block_size);
// The driver's answer to the calling thread's last request that reached it (the status behind a -2; S_OK after a
// request it took), so that a caller can tell a removed device from a refused request.
HRESULT ka_cipr_last_driver_result();
int32_t ka_cipr_poll(uint64_t fd);
int32_t ka_cipr_psysevent_listener(HANDLE object, uint32_t milliseconds);
int32_t get_psys_listener_event();
int32_t send_psys_listener_event();

// Stand-in helper for tests: open fds and opened devices of the process.
uint32_t ka_cipr_open_fd_count();
uint32_t ka_cipr_open_device_count();

// Completion tokens filed by the side that learns of a finished command, keyed by the waiter's wait object,
// taken oldest first.
struct ka_cipr_event_map;

constexpr uint64_t KA_CIPR_EVENT_MAP_EMPTY = 0xFFFFFFFFFFFFFFFFull;

ka_cipr_event_map *ka_cipr_event_map_create();
void ka_cipr_event_map_destroy(ka_cipr_event_map *map);
// The process-wide map, created on first use by whichever side needs it first.
ka_cipr_event_map *ka_cipr_get_event_map();
void ka_cipr_event_map_init(ka_cipr_event_map *map);
// False when the entry cannot be stored.
bool ka_cipr_event_map_add(ka_cipr_event_map *map, uint64_t key, uint64_t value);
uint64_t ka_cipr_event_map_take(ka_cipr_event_map *map, uint64_t key);
// True while an entry for the key whose command word (the token's low 32 bits) is `word` waits to be taken.
bool ka_cipr_event_map_holds(ka_cipr_event_map *map, uint64_t key, uint32_t word);
