#include "cipr/ka_cipr_buffer.h"

#include <cstring>

#include "cipr/ka_cipr_memory.h"
#include "cipr/ka_err.h"
#include "cipr/ka_log.h"
#include "cipr/ka_tfw.h"

namespace
{
constexpr const char *kTag = "MEMORY_COMMON[XOS]";

void entry(const char *function)
{
    ka_qmz_log(ka_qmz_log_entry, kTag, "E:%s", function);
}

bool is_set(uint32_t flags, uint32_t bit)
{
    return (flags & bit) != 0;
}

ka_cipr_buffer *new_record(const char *caller)
{
    return static_cast<ka_cipr_buffer *>(ka_cipr_calloc(1, sizeof(ka_cipr_buffer), caller, __FILE__, __LINE__));
}

// Takes the user memory into a new buffer; false after logging why it is refused.
bool take_user_memory(ka_cipr_buffer *buffer, uint32_t flags, const ka_cipr_memory *memory)
{
    const char *function = "ka_cipr_buffer_create";
    if (memory->size > buffer->size)
        ka_qmz_log(ka_qmz_log_warning, kTag,
                   "%s: requested bytes to allocate less than provided user memory in argument, truncating", function);
    else if (memory->size < buffer->size)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: requested bytes to allocate more than provided user memory in argument",
                   function);
        return false;
    }
    if (memory->parent != nullptr)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: inheriting object from another not supported!", function);
        return false;
    }
    if (is_set(memory->flags, KA_CIPR_MEMORY_CPU_PTR))
    {
        if (memory->cpu_ptr == nullptr)
        {
            ka_qmz_log(ka_qmz_log_error, kTag, "%s: user did not provide pointer with KA_CIPR_MEMORY_CPU_PTR",
                       function);
            return false;
        }
        if (is_set(memory->flags, KA_CIPR_MEMORY_HANDLE))
        {
            ka_qmz_log(ka_qmz_log_error, kTag, "%s: KA_CIPR_MEMORY_CPU_PTR conflict with KA_CIPR_MEMORY_HANDLE",
                       function);
            return false;
        }
        if (is_set(flags, KA_CIPR_MEMORY_ALLOCATE_CPU_PTR) && !is_set(flags, KA_CIPR_MEMORY_COPY_FROM_USER))
        {
            ka_qmz_log(ka_qmz_log_error, kTag,
                       "%s: KA_CIPR_MEMORY_CPU_PTR conflict with KA_CIPR_MEMORY_ALLOCATE_CPU_PTR", function);
            return false;
        }
        buffer->cpu_ptr = memory->cpu_ptr;
        buffer->flags = KA_CIPR_MEMORY_USER_PROVIDED | KA_CIPR_MEMORY_CPU_PTR;
        return true;
    }
    if (is_set(memory->flags, KA_CIPR_MEMORY_HANDLE))
    {
        if (memory->handle == 0)
        {
            ka_qmz_log(ka_qmz_log_error, kTag, "%s: user did not provide handle with KA_CIPR_MEMORY_HANDLE", function);
            return false;
        }
        if (is_set(flags, KA_CIPR_MEMORY_COPY_FROM_USER))
        {
            ka_qmz_log(ka_qmz_log_error, kTag,
                       "%s: KA_CIPR_MEMORY_COPY_FROM_USER conflict!  Copy from user handle not implemented.", function);
            return false;
        }
        if (is_set(flags, KA_CIPR_MEMORY_ALLOCATE_CPU_PTR))
        {
            ka_qmz_log(ka_qmz_log_error, kTag,
                       "%s: KA_CIPR_MEMORY_HANDLE conflict with KA_CIPR_MEMORY_ALLOCATE_CPU_PTR", function);
            return false;
        }
        buffer->handle = memory->handle;
        buffer->flags = KA_CIPR_MEMORY_USER_PROVIDED | KA_CIPR_MEMORY_HANDLE;
        return true;
    }
    ka_qmz_log(ka_qmz_log_error, kTag, "%s: Invalid user memory given as argument!", function);
    return false;
}
} // namespace

int32_t _validate_buffer_bitfield(const char *caller, uint32_t flags, const void *cpu_ptr, uint64_t handle)
{
    int32_t result = 0;
    if (is_set(flags, KA_CIPR_MEMORY_CPU_PTR) != (cpu_ptr != nullptr))
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: KA_CIPR_MEMORY_CPU_PTR (%s) ptr = %p", caller,
                   is_set(flags, KA_CIPR_MEMORY_CPU_PTR) ? "set" : "not set", cpu_ptr);
        result = -2;
    }
    if (is_set(flags, KA_CIPR_MEMORY_HANDLE) != (handle != 0))
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: KA_CIPR_MEMORY_HANDLE (%s) handle = %llu", caller,
                   is_set(flags, KA_CIPR_MEMORY_HANDLE) ? "set" : "not set", static_cast<unsigned long long>(handle));
        result = -2;
    }
    if (is_set(flags, KA_CIPR_MEMORY_CPU_ONLY) && is_set(flags, KA_CIPR_MEMORY_HW_ONLY))
    {
        ka_qmz_log(ka_qmz_log_error, kTag,
                   "%s: Both KA_CIPR_MEMORY_CPU_ONLY and KA_CIPR_MEMORY_HW_ONLY are set at same time, which is the "
                   "invalid case.",
                   caller);
        result = -2;
    }
    bool present = is_set(flags, KA_CIPR_MEMORY_ALLOCATED) || is_set(flags, KA_CIPR_MEMORY_USER_PROVIDED);
    // User memory waiting to be copied into memory of our own still carries both request flags until the
    // first access does the copy.
    bool copy_pending = is_set(flags, KA_CIPR_MEMORY_USER_PROVIDED) && !is_set(flags, KA_CIPR_MEMORY_ALLOCATED) &&
                        is_set(flags, KA_CIPR_MEMORY_ALLOCATE_CPU_PTR) && is_set(flags, KA_CIPR_MEMORY_COPY_FROM_USER);
    if (present)
    {
        if (is_set(flags, KA_CIPR_MEMORY_ALLOCATE_CPU_PTR) && !copy_pending)
        {
            ka_qmz_log(ka_qmz_log_error, kTag,
                       "%s: KA_CIPR_MEMORY_ALLOCATE_CPU_PTR needs to be unset to acknowledge allocation done!", caller);
            result = -2;
        }
        if (is_set(flags, KA_CIPR_MEMORY_COPY_FROM_USER) && !copy_pending)
        {
            ka_qmz_log(ka_qmz_log_error, kTag,
                       "%s: KA_CIPR_MEMORY_COPY_FROM_USER needs to be unset to acknowledge copy done!", caller);
            result = -2;
        }
        if (cpu_ptr == nullptr && handle == 0 && !is_set(flags, KA_CIPR_MEMORY_HW_ONLY))
        {
            ka_qmz_log(ka_qmz_log_error, kTag, "%s: missing memory accessor or HW_ONLY flag for allocated memory",
                       caller);
            result = -2;
        }
    }
    else if (is_set(flags, KA_CIPR_MEMORY_CPU_PTR) || is_set(flags, KA_CIPR_MEMORY_HANDLE))
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: memory accessor set before allocation", caller);
        result = -2;
    }
    return result;
}

void _cipr_memory_common_destroy(ka_cipr_buffer *buffer)
{
    if (buffer == nullptr)
        return;
    if (is_set(buffer->flags, KA_CIPR_MEMORY_ALLOCATED) && is_set(buffer->flags, KA_CIPR_MEMORY_CPU_PTR))
    {
        ka_cipr_free(buffer->cpu_ptr, __func__);
        buffer->cpu_ptr = nullptr;
        buffer->flags &= ~(KA_CIPR_MEMORY_ALLOCATED | KA_CIPR_MEMORY_CPU_PTR);
    }
}

int32_t _cipr_memory_common_allocate(ka_cipr_buffer *buffer)
{
    entry(__func__);
    if (buffer == nullptr)
        return -ka_err_argument;
    if ((buffer->flags & KA_CIPR_MEMORY_DEVICE_FLAGS) != 0 && buffer->device_id == 0)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: device memory flags specified, migrate first!", __func__);
        return -ka_err_argument;
    }
    bool copy = is_set(buffer->flags, KA_CIPR_MEMORY_COPY_FROM_USER);
    if (buffer->cpu_ptr != nullptr && !copy)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: already allocated", __func__);
        return -ka_err_argument;
    }
    void *memory = ka_cipr_malloc(buffer->size, __func__, __FILE__, __LINE__);
    if (memory == nullptr)
        return -ka_err_nomemory;
    if (copy)
    {
        if (buffer->cpu_ptr == nullptr)
        {
            if (buffer->handle != 0)
                ka_qmz_log(ka_qmz_log_error, kTag, "%s: copy from handle to host only memory notimplemented", __func__);
            else
                ka_qmz_log(ka_qmz_log_error, kTag, "%s: copy from user requested without user memory", __func__);
            ka_cipr_free(memory, __func__);
            return -2;
        }
        std::memcpy(memory, buffer->cpu_ptr, buffer->size);
        buffer->flags &= ~KA_CIPR_MEMORY_COPY_FROM_USER;
    }
    buffer->cpu_ptr = memory;
    buffer->flags &= ~KA_CIPR_MEMORY_ALLOCATE_CPU_PTR;
    buffer->flags |= KA_CIPR_MEMORY_ALLOCATED | KA_CIPR_MEMORY_CPU_PTR;
    buffer->destroy = _cipr_memory_common_destroy;
    return 0;
}

int32_t _cipr_memory_common_get_memory(ka_cipr_buffer *buffer, ka_cipr_memory *memory)
{
    entry(__func__);
    if (buffer == nullptr || memory == nullptr)
        return -ka_err_argument;
    if (is_set(buffer->flags, KA_CIPR_MEMORY_ALLOCATE_CPU_PTR))
    {
        if (buffer->cpu_ptr != nullptr && !is_set(buffer->flags, KA_CIPR_MEMORY_COPY_FROM_USER))
        {
            ka_qmz_log(ka_qmz_log_error, kTag, "%s: ALLOCATE_CPU_PTR not handled but pointer exists!", __func__);
            return -ka_err_not_found;
        }
        if (buffer->allocate == nullptr)
            return -ka_err_not_found;
        int32_t status = buffer->allocate(buffer);
        if (status != 0)
        {
            ka_qmz_log(ka_qmz_log_error, kTag, "%s: allocation failed", __func__);
            return status;
        }
        status = _validate_buffer_bitfield(__func__, buffer->flags, buffer->cpu_ptr, buffer->handle);
        if (status != 0)
        {
            ka_qmz_log(ka_qmz_log_error, kTag, "%s: bitfield validation after allocate failed", __func__);
            return status;
        }
    }
    memory->size = buffer->size;
    memory->cpu_ptr = buffer->cpu_ptr;
    memory->handle = buffer->handle;
    memory->flags = buffer->flags;
    memory->parent = buffer->parent;
    return 0;
}

ka_cipr_buffer *ka_cipr_buffer_create(uint32_t size, uint32_t flags, const ka_cipr_memory *user_memory)
{
    entry(__func__);
    if (size == 0)
        return nullptr;
    ka_cipr_buffer *buffer = new_record(__func__);
    if (buffer == nullptr)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "could not allocate buf");
        return nullptr;
    }
    buffer->parent = buffer;
    buffer->size = size;
    if (user_memory != nullptr && !take_user_memory(buffer, flags, user_memory))
    {
        ka_cipr_free(buffer, __func__);
        return nullptr;
    }
    buffer->flags |= flags;
    buffer->allocate = _cipr_memory_common_allocate;
    buffer->get_memory = _cipr_memory_common_get_memory;
    if (_validate_buffer_bitfield(__func__, buffer->flags, buffer->cpu_ptr, buffer->handle) != 0)
    {
        ka_cipr_free(buffer, __func__);
        return nullptr;
    }
    return buffer;
}

ka_cipr_buffer *ka_cipr_buffer_create_region(ka_cipr_buffer *parent, uint32_t offset, uint32_t size)
{
    entry(__func__);
    if (parent == nullptr || size == 0)
        return nullptr;
    if (static_cast<uint64_t>(parent->size) < static_cast<uint64_t>(offset) + size)
    {
        ka_qmz_log(ka_qmz_log_error, kTag,
                   "%s: parent buffer size %d not enough for region requested (offset %d, size %d)", __func__,
                   static_cast<int>(parent->size), static_cast<int>(offset), static_cast<int>(size));
        return nullptr;
    }
    if (parent->parent != parent)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: nested regions are illecal", __func__);
        return nullptr;
    }
    ka_cipr_buffer *region = new_record(__func__);
    if (region == nullptr)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: failed to allocate buffer", __func__);
        return nullptr;
    }
    region->size = size;
    region->region_offset = offset;
    region->parent = parent;
    region->flags = parent->flags;
    if (ka_list_append(&parent->regions, region) != 0)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: failed to append to parent buffer regions", __func__);
        ka_cipr_free(region, __func__);
        return nullptr;
    }
    return region;
}

void ka_cipr_buffer_destroy(ka_cipr_buffer *buffer)
{
    entry(__func__);
    if (buffer == nullptr)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: NULL pointer given!", __func__);
        return;
    }
    if (buffer->parent != buffer)
    {
        if (buffer->parent == nullptr)
            ka_qmz_log(ka_qmz_log_warning, kTag, "%s: parent already released", __func__);
        else if (!ka_list_remove(&buffer->parent->regions, buffer))
            ka_qmz_log(ka_qmz_log_error, kTag, "%s: region parent reference missing", __func__);
    }
    else if (buffer->regions != nullptr)
    {
        ka_qmz_log(ka_qmz_log_warning, kTag, "%s: parent buffer destroy leaves stale regions", __func__);
        for (ka_list *element = buffer->regions; element != nullptr; element = element->next)
            static_cast<ka_cipr_buffer *>(element->data)->parent = nullptr;
        ka_list_free(&buffer->regions);
    }
    if (buffer->destroy != nullptr)
        buffer->destroy(buffer);
    ka_cipr_free(buffer, __func__);
}

int32_t ka_cipr_buffer_allocate(ka_cipr_buffer *buffer)
{
    entry(__func__);
    if (buffer == nullptr)
        return -ka_err_argument;
    if (buffer->allocate == nullptr)
        return -ka_err_not_found;
    int32_t status = buffer->allocate(buffer);
    if (status != 0)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: allocation failed", __func__);
        return status;
    }
    status = _validate_buffer_bitfield(__func__, buffer->flags, buffer->cpu_ptr, buffer->handle);
    if (status != 0)
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: bitfield validation after allocate failed", __func__);
    return status;
}

int32_t ka_cipr_buffer_get_memory(ka_cipr_buffer *buffer, ka_cipr_memory *memory)
{
    entry(__func__);
    if (buffer == nullptr || memory == nullptr)
        return -ka_err_argument;
    ka_cipr_buffer *whole = buffer->parent;
    if (whole == nullptr || whole->get_memory == nullptr)
        return -ka_err_not_found;
    ka_cipr_memory result{};
    int32_t status = whole->get_memory(whole, &result);
    if (status != 0)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: operation failed", __func__);
        return status;
    }
    status = _validate_buffer_bitfield(__func__, result.flags, result.cpu_ptr, result.handle);
    if (status != 0)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: bitfield validation failed for memory returned", __func__);
        return status;
    }
    if (whole != buffer)
    {
        if (static_cast<uint64_t>(buffer->region_offset) + buffer->size > result.size)
        {
            ka_qmz_log(ka_qmz_log_error, kTag, "%s: memory region doesn't fit in parent store!", __func__);
            return -ka_err_not_found;
        }
        if (result.cpu_ptr != nullptr)
            result.cpu_ptr = static_cast<uint8_t *>(result.cpu_ptr) + buffer->region_offset;
        result.size = buffer->size;
        result.parent = buffer;
    }
    *memory = result;
    return 0;
}

uint8_t ka_cipr_buffer_get_device_id(const ka_cipr_buffer *buffer)
{
    return buffer != nullptr ? buffer->device_id : 0;
}

ka_cipr_buffer *ka_cipr_buffer_get_parent(const ka_cipr_buffer *buffer)
{
    if (buffer == nullptr)
        return nullptr;
    if (buffer->parent == buffer)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: not a child object", __func__);
        return nullptr;
    }
    return buffer->parent;
}

bool ka_cipr_buffer_is_region(const ka_cipr_buffer *buffer)
{
    return buffer != nullptr && buffer->parent != buffer;
}

int32_t ka_cipr_memory_device_migrate_buffer(const ka_cipr_memory_device *device, ka_cipr_buffer *buffer)
{
    entry(__func__);
    if (device == nullptr || buffer == nullptr)
        return -ka_err_argument;
    if (buffer->parent != buffer)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: buffer regions cannot be independently migrated", __func__);
        return -ka_err_argument;
    }
    if (device->allocate != nullptr)
        buffer->allocate = device->allocate;
    if (device->migrate != nullptr)
        buffer->migrate = device->migrate;
    if (device->get_memory != nullptr)
        buffer->get_memory = device->get_memory;
    if (device->destroy != nullptr)
        buffer->destroy = device->destroy;
    buffer->device_context = device->context;
    if (buffer->migrate == nullptr)
        return -ka_err_argument;
    return buffer->migrate(buffer);
}
