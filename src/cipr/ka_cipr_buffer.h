// Platform memory objects of the camera libraries: a size, an optional CPU pointer and handle, and memory
// flags that say which are valid; a buffer can be cut into regions and migrated to a memory device.
#pragma once

#include <cstdint>

struct ka_list;

enum : uint32_t
{
    KA_CIPR_MEMORY_CPU_PTR = 0x0001,
    KA_CIPR_MEMORY_HANDLE = 0x0002,
    KA_CIPR_MEMORY_ALLOCATE_CPU_PTR = 0x0004,
    KA_CIPR_MEMORY_COPY_FROM_USER = 0x0008,
    KA_CIPR_MEMORY_HW_ONLY = 0x0010,
    KA_CIPR_MEMORY_CPU_ONLY = 0x0400,
    KA_CIPR_MEMORY_ALLOCATED = 0x2000,
    KA_CIPR_MEMORY_USER_PROVIDED = 0x4000,
    // Flags from here up need a memory device.
    KA_CIPR_MEMORY_DEVICE_FLAGS = 0xFFFF0000,
};

struct ka_cipr_buffer;

typedef int32_t (*ka_cipr_buffer_operation)(ka_cipr_buffer *buffer);
struct ka_cipr_memory;
typedef int32_t (*ka_cipr_buffer_get_memory_operation)(ka_cipr_buffer *buffer, ka_cipr_memory *memory);
typedef void (*ka_cipr_buffer_destroy_operation)(ka_cipr_buffer *buffer);

struct ka_cipr_memory
{
    uint32_t size;
    void *cpu_ptr;
    uint64_t handle;
    uint32_t flags;
    ka_cipr_buffer *parent;
};

struct ka_cipr_buffer
{
    uint32_t size;
    void *cpu_ptr;
    uint64_t handle;
    uint32_t flags;
    ka_cipr_buffer *parent;
    uint8_t device_id;
    uint64_t buffer_fd;
    ka_cipr_buffer_operation allocate;
    ka_cipr_buffer_operation migrate;
    ka_cipr_buffer_get_memory_operation get_memory;
    ka_cipr_buffer_destroy_operation destroy;
    void *device_context;
    uint32_t region_offset;
    ka_list *regions;
};

struct ka_cipr_memory_device
{
    ka_cipr_buffer_operation allocate;
    ka_cipr_buffer_operation migrate;
    ka_cipr_buffer_get_memory_operation get_memory;
    ka_cipr_buffer_destroy_operation destroy;
    void *context;
};

ka_cipr_buffer *ka_cipr_buffer_create(uint32_t size, uint32_t flags, const ka_cipr_memory *user_memory);
ka_cipr_buffer *ka_cipr_buffer_create_region(ka_cipr_buffer *parent, uint32_t offset, uint32_t size);
void ka_cipr_buffer_destroy(ka_cipr_buffer *buffer);
int32_t ka_cipr_buffer_allocate(ka_cipr_buffer *buffer);
int32_t ka_cipr_buffer_get_memory(ka_cipr_buffer *buffer, ka_cipr_memory *memory);
uint8_t ka_cipr_buffer_get_device_id(const ka_cipr_buffer *buffer);
ka_cipr_buffer *ka_cipr_buffer_get_parent(const ka_cipr_buffer *buffer);
bool ka_cipr_buffer_is_region(const ka_cipr_buffer *buffer);
int32_t ka_cipr_memory_device_migrate_buffer(const ka_cipr_memory_device *device, ka_cipr_buffer *buffer);

// The common operations a buffer starts with; a memory device may call them for the host side of its work.
int32_t _cipr_memory_common_allocate(ka_cipr_buffer *buffer);
int32_t _cipr_memory_common_get_memory(ka_cipr_buffer *buffer, ka_cipr_memory *memory);
void _cipr_memory_common_destroy(ka_cipr_buffer *buffer);
// 0 when the flag rules hold for the described memory, else -2 after logging every violation.
int32_t _validate_buffer_bitfield(const char *caller, uint32_t flags, const void *cpu_ptr, uint64_t handle);
