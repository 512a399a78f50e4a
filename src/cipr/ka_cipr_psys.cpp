/*
 * Turns buffers and commands into the fixed byte blocks that the device's control requests take,
 * and copies the answers back. A context holds the open device and the memory callbacks through
 * which a buffer is allocated, mapped and released. A command is created with a capacity, filled
 * with a config, queued and destroyed. An event owns a semaphore whose handle value is the key
 * under which its completions wait in the shared event map. Buffers and queued commands are
 * released through their context's device, so they must be gone before the context is destroyed.
 */
#include "cipr/ka_cipr_psys.h"

#include <cstring>

#include <platform/sync.h>

#include "cipr/ka_cipr_command_table.h"
#include "cipr/ka_cipr_device.h"
#include "cipr/ka_cipr_memory.h"
#include "cipr/ka_err.h"
#include "cipr/ka_log.h"
#include "cipr/ka_tfw.h"

namespace
{
// The firmware's process-group and manifest records as this layer reads them. They live in device-visible
// memory, so every read is bounded by the size the buffer holding them states.
constexpr uint32_t kManifestIdOffset = 16;
constexpr uint32_t kManifestTerminalCountOffset = 33;
// Smallest manifest that is read at all; it covers both fields used here, the further one being
// the count byte at 33.
constexpr uint32_t kManifestHeaderSize = 40;
constexpr uint32_t kGroupIdOffset = 84;
constexpr uint32_t kGroupFragmentCountOffset = 100;
constexpr uint32_t kGroupFragmentStartOffset = 102;
// Holds the offset of a table of 16-bit terminal offsets; the table's place and its entries both
// count from the start of the group.
constexpr uint32_t kGroupTerminalTableOffset = 108;
constexpr uint32_t kGroupTerminalCountOffset = 111;
constexpr uint32_t kGroupProtocolVersionOffset = 113;
// Once a group is known to be this long, its header fields can be read without further checks; the
// furthest one used is the byte at 113.
constexpr uint32_t kGroupHeaderSize = 120;
constexpr uint32_t kTerminalSizeOffset = 10;
constexpr uint32_t kTerminalHeaderSize = 16;
// A terminal must state at least this size before its frame fields are read; the last of them, one
// byte at 84, then lies inside it.
constexpr uint32_t kDataTerminalSize = 144;
// Frame descriptor fields inside a data terminal.
constexpr uint32_t kFrameFormatTypeOffset = 16;
constexpr uint32_t kFrameStrideOffset = 48;
constexpr uint32_t kFrameWidthOffset = 76;
constexpr uint32_t kFrameHeightOffset = 78;
constexpr uint32_t kFrameAttributeOffset = 84;

// The bitmap runs from 48 to 64, so an extension buffer shorter than 64 bytes is passed over, as
// is one whose word at 16 is not 2.
constexpr uint32_t kExtensionMarkerOffset = 16;
constexpr uint32_t kExtensionBitmapMarker = 2;
constexpr uint32_t kExtensionBitmapOffset = 48;
constexpr uint32_t kExtensionBitmapSize = 16;
// One 32-bit terminal index for each buffer starts here: the index of buffer 3 is at 32 + 4 * 3 =
// 44.
constexpr uint32_t kTerminalMapIndicesOffset = 32;

// These three are places in the request block of KA_CIPR_IOC_MANIFEST, not in the manifest itself.
constexpr uint32_t kManifestSizeOffset = 24;
constexpr uint32_t kManifestIndexOffset = 28;
constexpr uint32_t kManifestAddressOffset = 32;

// Copies bytes instead of casting the pointer, because a field in these records need not be
// aligned for T. Nothing is checked here: the caller must know that offset + sizeof(T) lies inside
// the record.
template <class T> T load(const void *base, size_t offset)
{
    T value;
    std::memcpy(&value, static_cast<const uint8_t *>(base) + offset, sizeof(T));
    return value;
}

// T decides how many bytes are written, so calls name it outright: store<uint32_t>(block, offset,
// 0) writes four bytes whatever the type of the argument. The caller answers for the bounds.
template <class T> void store(void *base, size_t offset, T value)
{
    std::memcpy(static_cast<uint8_t *>(base) + offset, &value, sizeof(T));
}

uint64_t address_of(const void *pointer)
{
    return reinterpret_cast<uintptr_t>(pointer);
}

// The handle points to our device record only while both flags are set. Before allocation it may
// be a value the caller supplied, which must not be dereferenced, so the answer is then null.
ka_cipr_psys_buffer_info *info_of(const ka_cipr_buffer *buffer)
{
    if ((buffer->flags & KA_CIPR_MEMORY_ALLOCATED) == 0 || (buffer->flags & KA_CIPR_MEMORY_HANDLE) == 0)
        return nullptr;
    return reinterpret_cast<ka_cipr_psys_buffer_info *>(static_cast<uintptr_t>(buffer->handle));
}

ka_cipr_psys_context *context_of(const ka_cipr_buffer *buffer)
{
    return static_cast<ka_cipr_psys_context *>(buffer->device_context);
}

// The block of allocate, free, map and unmap, from the buffer and its device record.
void fill_block(uint8_t *block, const ka_cipr_buffer *buffer, const ka_cipr_psys_buffer_info *info)
{
    // Cleared first because callers pass uninitialised arrays; fields not set below would
    // otherwise carry stack bytes into the request.
    std::memset(block, 0, KA_CIPR_PSYS_BUFFER_BLOCK_SIZE);
    if (info != nullptr)
    {
        store<uint64_t>(block, KA_CIPR_PSYS_BUF_KERNEL, info->kernel_address);
        store<uint64_t>(block, KA_CIPR_PSYS_BUF_USER, info->user_address);
        store<uint64_t>(block, KA_CIPR_PSYS_BUF_DEVICE, info->device_address);
        store<uint64_t>(block, KA_CIPR_PSYS_BUF_WORD_56, info->word_56);
    }
    store<uint32_t>(block, KA_CIPR_PSYS_BUF_SIZE, buffer->size);
    store<uint32_t>(block, KA_CIPR_PSYS_BUF_FLAGS, buffer->flags);
    store<uint8_t>(block, KA_CIPR_PSYS_BUF_DEVICE_ID, buffer->device_id);
    store<uint64_t>(block, KA_CIPR_PSYS_BUF_FD, buffer->buffer_fd);
}

// A bounded view of a process group held in a buffer.
struct group_view
{
    const uint8_t *base = nullptr;
    uint32_t size = 0;

    // Must hold before the other methods are called: they read the header bytes without looking at
    // base or size.
    bool valid() const
    {
        return base != nullptr && size >= kGroupHeaderSize;
    }
    uint8_t terminal_count() const
    {
        return base[kGroupTerminalCountOffset];
    }
    // Null when the terminal would leave the group.
    const uint8_t *terminal(uint32_t index) const
    {
        if (index >= terminal_count())
            return nullptr;
        // Three limits are checked in turn: the table slot, the terminal's fixed header and the
        // size the terminal states. With a table at 120, index 3 has its slot at 126, so the group
        // must have at least 128 bytes; an offset of 200 found there then needs 216 for the
        // header.
        uint32_t slot = load<uint16_t>(base, kGroupTerminalTableOffset) + 2u * index;
        if (slot < kGroupHeaderSize || slot + 2 > size)
            return nullptr;
        uint32_t offset = load<uint16_t>(base, slot);
        if (offset < kGroupHeaderSize || offset + kTerminalHeaderSize > size)
            return nullptr;
        // The stated size has no lower limit here, so a caller that reads beyond the 16-byte
        // header must compare that size itself, as ka_cipr_psys_set_command_config does with
        // kDataTerminalSize.
        if (offset + load<uint16_t>(base, offset + kTerminalSizeOffset) > size)
            return nullptr;
        return base + offset;
    }
};

void log_buffers(const char *function, const ka_cipr_psys_command *command)
{
    uint32_t count = load<uint32_t>(command->bytes, KA_CIPR_PSYS_CMD_BUFFER_COUNT);
    ka_cipr_psys_log(ka_psys_log_detail, "[PSYS]%s: cmd issue_id=%u buffers:", function,
                     static_cast<uint32_t>(load<uint64_t>(command->bytes, KA_CIPR_PSYS_CMD_ISSUE_ID)));
    // The count comes out of the command's bytes, so the loop is held to KA_CIPR_PSYS_MAX_BUFFERS
    // as well.
    for (uint32_t i = 0; i < count && i < KA_CIPR_PSYS_MAX_BUFFERS; ++i)
    {
        const uint8_t *d = command->bytes + KA_CIPR_PSYS_CMD_BUFFERS + i * KA_CIPR_PSYS_BUFFER_BLOCK_SIZE;
        ka_cipr_psys_log(ka_psys_log_detail, "[PSYS]    %d. kern=%llx, user=%llx, dev=%llx, bufId=%lu",
                         static_cast<int>(i), static_cast<unsigned long long>(load<uint64_t>(d, 0)),
                         static_cast<unsigned long long>(load<uint64_t>(d, 8)),
                         static_cast<unsigned long long>(load<uint64_t>(d, 16)),
                         static_cast<unsigned long>(load<uint64_t>(d, 64)));
    }
}
} // namespace

ka_cipr_psys_context *ka_cipr_psys_create_context(IKsControl *device)
{
    KaciAutoTracer tracer("ka_cipr_psys_create_context");
    auto *context = static_cast<ka_cipr_psys_context *>(KA_CIPR_CALLOC(1, sizeof(ka_cipr_psys_context)));
    if (context == nullptr)
        return nullptr;
    context->fd = ka_cipr_open(device);
    // An fd of 0 means the device did not open; the context is freed again, so a caller never gets
    // one without a device.
    if (context->fd == 0)
    {
        KA_CIPR_FREE(context);
        return nullptr;
    }
    // The callbacks receive only a buffer and find the fd through its device_context, which is why
    // the context is stored beside them.
    context->memory_device = {_psys_allocate_buffer, _psys_migrate_buffer, _psys_get_memory, _psys_destroy_buffer,
                              context};
    return context;
}

void ka_cipr_psys_destroy_context(ka_cipr_psys_context *context)
{
    KaciAutoTracer tracer("ka_cipr_psys_destroy_context");
    if (context == nullptr)
        return;
    ka_cipr_close(context->fd);
    KA_CIPR_FREE(context);
}

// The result points into the context and ends with it.
ka_cipr_memory_device *ka_cipr_psys_get_memory_device(ka_cipr_psys_context *context)
{
    return context != nullptr ? &context->memory_device : nullptr;
}

// The request carries no length, so capabilities must have room for the whole answer to
// KA_CIPR_IOC_CAPABILITIES.
int32_t ka_cipr_psys_get_capabilities(ka_cipr_psys_context *context, uint8_t *capabilities)
{
    KaciAutoTracer tracer("ka_cipr_psys_get_capabilities");
    if (context == nullptr || capabilities == nullptr)
        return -ka_err_argument;
    return ka_cipr_ioctl(context->fd, KA_CIPR_IOC_CAPABILITIES, capabilities);
}

// Sends the index and the caller's address in one block and reads the size from the same block
// afterwards. A null manifest is let through as address 0. Every failure, a null context and a
// stated size of 0 among them, gives -ka_err_unsupported, and size is written only once the
// request has succeeded.
int32_t ka_cipr_psys_get_manifest(ka_cipr_psys_context *context, uint32_t index, uint32_t *size, void *manifest)
{
    KaciAutoTracer tracer("ka_cipr_psys_get_manifest");
    if (context == nullptr || size == nullptr)
        return -ka_err_unsupported;
    uint8_t block[KA_CIPR_PSYS_MANIFEST_REQUEST_SIZE] = {};
    store<uint32_t>(block, kManifestIndexOffset, index);
    store<uint64_t>(block, kManifestAddressOffset, address_of(manifest));
    if (ka_cipr_ioctl(context->fd, KA_CIPR_IOC_MANIFEST, block) != 0)
        return -ka_err_unsupported;
    *size = load<uint32_t>(block, kManifestSizeOffset);
    return *size != 0 ? 0 : -ka_err_unsupported;
}

// Creates a buffer, has it migrated to the device and looks up its memory in one call; on success
// the caller owns the buffer. Both status and memory must be valid pointers, since they are used
// unchecked. On failure the result is null and status holds the first error.
ka_cipr_buffer *ka_cipr_psys_create_device_buffer(ka_cipr_psys_context *context, uint32_t size, uint32_t flags,
                                                  ka_cipr_memory *memory, int32_t *status)
{
    *status = 0;
    ka_cipr_memory_device *device = ka_cipr_psys_get_memory_device(context);
    if (device == nullptr)
    {
        *status = -ka_err_not_found;
        return nullptr;
    }
    ka_cipr_buffer *buffer = ka_cipr_buffer_create(size, flags, nullptr);
    if (buffer == nullptr)
    {
        *status = -ka_err_nomemory;
        return nullptr;
    }
    *status = ka_cipr_memory_device_migrate_buffer(device, buffer);
    if (*status == 0)
        *status = ka_cipr_buffer_get_memory(buffer, memory);
    // A lookup that succeeds without a CPU address counts as a failure too, so callers can use
    // memory->cpu_ptr without testing it.
    if (*status == 0 && memory->cpu_ptr == nullptr)
        *status = -ka_err_nomemory;
    if (*status != 0)
    {
        ka_cipr_buffer_destroy(buffer);
        return nullptr;
    }
    return buffer;
}

// Only checks its arguments and logs: mapping is the work of _psys_migrate_buffer, so
// ka_cipr_psys_unregister_buffer has nothing to undo.
int32_t ka_cipr_psys_register_buffer(ka_cipr_psys_context *context, ka_cipr_buffer *buffer)
{
    KaciAutoTracer tracer("ka_cipr_psys_register_buffer");
    if (context == nullptr || buffer == nullptr)
        return -ka_err_argument;
    ka_cipr_psys_log(ka_psys_log_detail, "[PSYS]%s: registered %p -> fd %d", "ka_cipr_psys_register_buffer",
                     buffer->cpu_ptr, static_cast<int>(buffer->buffer_fd));
    return 0;
}

int32_t ka_cipr_psys_unregister_buffer(ka_cipr_psys_context *context, ka_cipr_buffer *buffer)
{
    KaciAutoTracer tracer("ka_cipr_psys_unregister_buffer");
    if (context == nullptr || buffer == nullptr)
        return -ka_err_argument;
    return 0;
}

// Has the device provide or take over the buffer's memory and keeps the answer in a record reached
// through buffer->handle. The block goes out with the caller's address, size and flags and comes
// back with the device's addresses and ids. Mapping is a separate step, done by
// _psys_migrate_buffer.
int32_t _psys_allocate_buffer(ka_cipr_buffer *buffer)
{
    KaciAutoTracer tracer("_psys_allocate_buffer");
    if (buffer == nullptr)
        return -ka_err_argument;
    ka_cipr_psys_context *context = context_of(buffer);
    if (context == nullptr)
        return -ka_err_not_found;
    uint8_t block[KA_CIPR_PSYS_BUFFER_BLOCK_SIZE] = {};
    store<uint64_t>(block, KA_CIPR_PSYS_BUF_USER, address_of(buffer->cpu_ptr));
    store<uint32_t>(block, KA_CIPR_PSYS_BUF_SIZE, buffer->size);
    store<uint32_t>(block, KA_CIPR_PSYS_BUF_FLAGS, buffer->flags);
    store<uint8_t>(block, KA_CIPR_PSYS_BUF_DEVICE_ID, buffer->device_id);
    store<uint64_t>(block, KA_CIPR_PSYS_BUF_FD, buffer->buffer_fd);
    store<uint64_t>(block, KA_CIPR_PSYS_BUF_WORD_56, 255);
    const uint32_t user_handle = KA_CIPR_MEMORY_HANDLE | KA_CIPR_MEMORY_USER_PROVIDED;
    // Both bits must be set and the buffer not yet allocated; once it is, the handle is our own
    // record and must not be sent as the caller's.
    bool handle_memory =
        (buffer->flags & user_handle) == user_handle && (buffer->flags & KA_CIPR_MEMORY_ALLOCATED) == 0;
    if (handle_memory)
    {
        // A caller's handle names memory the device knows by that value; it is handed over whole and never
        // read as a record of ours.
        store<uint64_t>(block, KA_CIPR_PSYS_BUF_USER, buffer->handle);
        buffer->flags &= ~KA_CIPR_MEMORY_HANDLE;
        buffer->handle = 0;
    }
    int32_t status = ka_cipr_ioctl(context->fd, KA_CIPR_IOC_BUFFER_ALLOCATE, block);
    if (status != 0)
        return status;
    // A request can succeed and still give no memory; an fd of 0 is how that shows.
    uint64_t buffer_fd = load<uint64_t>(block, KA_CIPR_PSYS_BUF_FD);
    if (buffer_fd == 0)
        return -ka_err_nomemory;
    // A buffer that was already allocated keeps its record and has it refilled; a new one gets a
    // zeroed record, which _psys_destroy_buffer frees.
    ka_cipr_psys_buffer_info *info = info_of(buffer);
    if (info == nullptr)
    {
        info = static_cast<ka_cipr_psys_buffer_info *>(KA_CIPR_CALLOC(1, sizeof(ka_cipr_psys_buffer_info)));
        if (info == nullptr)
            return -ka_err_nomemory;
    }
    info->user_address = load<uint64_t>(block, KA_CIPR_PSYS_BUF_USER);
    info->kernel_address = load<uint64_t>(block, KA_CIPR_PSYS_BUF_KERNEL);
    info->device_address = load<uint64_t>(block, KA_CIPR_PSYS_BUF_DEVICE);
    info->word_56 = load<uint64_t>(block, KA_CIPR_PSYS_BUF_WORD_56);
    info->buffer_id = load<uint64_t>(block, KA_CIPR_PSYS_BUF_ID);
    info->word_72 = load<uint64_t>(block, KA_CIPR_PSYS_BUF_WORD_72);
    info->word_80 = load<uint64_t>(block, KA_CIPR_PSYS_BUF_WORD_80);
    info->flag_88 = block[KA_CIPR_PSYS_BUF_FLAG_88] != 0 ? 1 : 0;
    info->flag_89 = block[KA_CIPR_PSYS_BUF_FLAG_89] != 0 ? 1 : 0;
    info->word_108 = load<uint32_t>(block, KA_CIPR_PSYS_BUF_WORD_108);
    buffer->handle = address_of(info);
    // The user address from the device replaces whatever cpu_ptr held; when it is 0 the CPU_PTR
    // flag is dropped with it.
    buffer->cpu_ptr = reinterpret_cast<void *>(static_cast<uintptr_t>(info->user_address));
    if (buffer->cpu_ptr == nullptr)
        buffer->flags &= ~KA_CIPR_MEMORY_CPU_PTR;
    buffer->device_id = block[KA_CIPR_PSYS_BUF_DEVICE_ID];
    buffer->buffer_fd = buffer_fd;
    buffer->flags &= ~KA_CIPR_MEMORY_ALLOCATE_CPU_PTR;
    // Set together and last: from here on info_of reads the handle as our record, so the handle
    // must already point to it.
    buffer->flags |= KA_CIPR_MEMORY_ALLOCATED | KA_CIPR_MEMORY_HANDLE;
    return 0;
}

// Maps the buffer, allocating it first when needed. If only the mapping fails, the allocation and
// its record stay, and _psys_destroy_buffer can release them.
int32_t _psys_migrate_buffer(ka_cipr_buffer *buffer)
{
    KaciAutoTracer tracer("_psys_migrate_buffer");
    if (buffer == nullptr || context_of(buffer) == nullptr)
        return -ka_err_argument;
    if ((buffer->flags & KA_CIPR_MEMORY_ALLOCATED) == 0)
    {
        int32_t status = _psys_allocate_buffer(buffer);
        if (status != 0)
            return status;
    }
    ka_cipr_psys_buffer_info *info = info_of(buffer);
    // Reached when a buffer is marked allocated but lacks the handle flag; an allocation made
    // above sets both.
    if (info == nullptr)
        return -ka_err_not_found;
    uint8_t block[KA_CIPR_PSYS_BUFFER_BLOCK_SIZE];
    fill_block(block, buffer, info);
    int32_t status = ka_cipr_ioctl(context_of(buffer)->fd, KA_CIPR_IOC_BUFFER_MAP, block);
    if (status != 0)
        return status;
    // The mapped addresses come back in the same block, so the record and cpu_ptr are refreshed;
    // the ids learned at allocation are kept.
    info->user_address = load<uint64_t>(block, KA_CIPR_PSYS_BUF_USER);
    info->kernel_address = load<uint64_t>(block, KA_CIPR_PSYS_BUF_KERNEL);
    info->device_address = load<uint64_t>(block, KA_CIPR_PSYS_BUF_DEVICE);
    info->word_56 = load<uint64_t>(block, KA_CIPR_PSYS_BUF_WORD_56);
    buffer->cpu_ptr = reinterpret_cast<void *>(static_cast<uintptr_t>(info->user_address));
    if (buffer->cpu_ptr != nullptr)
        buffer->flags |= KA_CIPR_MEMORY_CPU_PTR;
    ka_cipr_psys_log(ka_psys_log_detail, "[PSYS]%s: registered %p -> fd %d", "ka_cipr_psys_register_buffer",
                     buffer->cpu_ptr, static_cast<int>(buffer->buffer_fd));
    return 0;
}

int32_t _psys_get_memory(ka_cipr_buffer *buffer, ka_cipr_memory *memory)
{
    return _cipr_memory_common_get_memory(buffer, memory);
}

// Undoes the mapping, then the allocation, and frees the device record; the ka_cipr_buffer itself
// is not freed here. Afterwards both flags are clear and the handle is 0, so a second call finds
// no record and returns.
void _psys_destroy_buffer(ka_cipr_buffer *buffer)
{
    KaciAutoTracer tracer("_psys_destroy_buffer");
    if (buffer == nullptr || context_of(buffer) == nullptr)
        return;
    ka_cipr_psys_buffer_info *info = info_of(buffer);
    if (info == nullptr)
    {
        ka_cipr_psys_log(ka_psys_log_detail, "[PSYS]%s: mem_info is null", __func__);
        return;
    }
    uint64_t fd = context_of(buffer)->fd;
    uint8_t block[KA_CIPR_PSYS_BUFFER_BLOCK_SIZE];
    // Unmapping comes before the free, and only for a buffer with a CPU mapping. The answer goes
    // into the record so that the block built next carries the addresses as they stand after
    // unmapping. A failed unmap does not stop the free.
    if ((buffer->flags & KA_CIPR_MEMORY_CPU_PTR) != 0)
    {
        fill_block(block, buffer, info);
        if (ka_cipr_ioctl(fd, KA_CIPR_IOC_BUFFER_UNMAP, block) == 0)
        {
            info->user_address = load<uint64_t>(block, KA_CIPR_PSYS_BUF_USER);
            info->kernel_address = load<uint64_t>(block, KA_CIPR_PSYS_BUF_KERNEL);
            info->device_address = load<uint64_t>(block, KA_CIPR_PSYS_BUF_DEVICE);
            buffer->cpu_ptr = reinterpret_cast<void *>(static_cast<uintptr_t>(info->user_address));
            buffer->flags &= ~KA_CIPR_MEMORY_CPU_PTR;
        }
    }
    fill_block(block, buffer, info);
    ka_cipr_ioctl(fd, KA_CIPR_IOC_BUFFER_FREE, block);
    buffer->cpu_ptr = reinterpret_cast<void *>(static_cast<uintptr_t>(load<uint64_t>(block, KA_CIPR_PSYS_BUF_USER)));
    buffer->device_id = block[KA_CIPR_PSYS_BUF_DEVICE_ID];
    buffer->buffer_fd = load<uint64_t>(block, KA_CIPR_PSYS_BUF_FD);
    buffer->flags &= ~(KA_CIPR_MEMORY_ALLOCATED | KA_CIPR_MEMORY_HANDLE);
    KA_CIPR_FREE(info);
    buffer->handle = 0;
}

// Makes an empty command whose capacity is the config's buffer count; nothing else of the config
// is read. ka_cipr_psys_set_command_config must fill it before it is queued, and may then use
// fewer buffers than the capacity but not more.
ka_cipr_psys_command *ka_cipr_psys_create_command(const ka_cipr_psys_command_config *config)
{
    KaciAutoTracer tracer("ka_cipr_psys_create_command");
    if (config == nullptr)
        return nullptr;
    if (config->buffer_count > KA_CIPR_PSYS_MAX_BUFFERS)
    {
        ka_cipr_psys_log(ka_psys_log_error, "[PSYS]%s: capacity %u above %u", __func__, config->buffer_count,
                         static_cast<uint32_t>(KA_CIPR_PSYS_MAX_BUFFERS));
        return nullptr;
    }
    auto *command = static_cast<ka_cipr_psys_command *>(KA_CIPR_CALLOC(1, sizeof(ka_cipr_psys_command)));
    if (command == nullptr)
        return nullptr;
    command->capacity = config->buffer_count;
    store<uint32_t>(command->bytes, KA_CIPR_PSYS_CMD_BUFFER_COUNT, config->buffer_count);
    // The pointer table has KA_CIPR_PSYS_MAX_BUFFERS entries whatever the count. A command created
    // for no buffers gets no table, and its capacity of 0 then refuses a config that has buffers.
    if (config->buffer_count > 0)
    {
        command->buffers =
            static_cast<ka_cipr_buffer **>(KA_CIPR_CALLOC(KA_CIPR_PSYS_MAX_BUFFERS, sizeof(ka_cipr_buffer *)));
        if (command->buffers == nullptr)
        {
            KA_CIPR_FREE(command);
            return nullptr;
        }
        store<uint64_t>(command->bytes, KA_CIPR_PSYS_CMD_POINTER_TABLE, address_of(command->buffers));
    }
    return command;
}

// Builds the command's bytes in a fixed order: manifest and extension, header words, buffer
// blocks, process group, then the terminal tables derived from these. The buffers are borrowed, so
// they must outlive the command's use of them. An error part-way leaves some fields new and some
// old, so the command needs a successful call before it is queued.
int32_t ka_cipr_psys_set_command_config(ka_cipr_psys_command *command, const ka_cipr_psys_command_config *config)
{
    KaciAutoTracer tracer("ka_cipr_psys_set_command_config");
    if (command == nullptr || config == nullptr)
    {
        ka_cipr_psys_log(ka_psys_log_detail, "[PSYS]Invalid argument!");
        return -ka_err_argument;
    }
    const uint32_t count = config->buffer_count;
    // Keeping the count within the capacity also keeps the loops below inside the pointer table. A
    // count of 0 needs no arrays at all.
    if (count > command->capacity || (count != 0 && (config->buffers == nullptr || command->buffers == nullptr)))
        return -ka_err_argument;
    uint8_t *c = command->bytes;

    // The address of the buffer object, not of its memory: ka_cipr_psys_get_command_config turns
    // it back into a ka_cipr_buffer pointer.
    store<uint64_t>(c, KA_CIPR_PSYS_CMD_EXTENSION_HOST, address_of(config->extension));
    const uint8_t *manifest = nullptr;
    uint32_t manifest_size = 0;
    if (config->manifest != nullptr)
    {
        ka_cipr_memory memory{};
        int32_t status = ka_cipr_buffer_get_memory(config->manifest, &memory);
        if (status != 0)
            return status;
        manifest = static_cast<const uint8_t *>(memory.cpu_ptr);
        manifest_size = memory.size;
        ka_cipr_psys_buffer_info *info = info_of(config->manifest);
        store<uint64_t>(c, KA_CIPR_PSYS_CMD_MANIFEST_HOST, address_of(manifest));
        store<uint32_t>(c, KA_CIPR_PSYS_CMD_MANIFEST_SIZE, manifest_size);
        store<uint64_t>(c, KA_CIPR_PSYS_CMD_MANIFEST_KERNEL, info != nullptr ? info->kernel_address : 0);
        // A manifest with no CPU address or under 40 bytes is still recorded in the command but
        // not read here; its group id and terminal count then count as 0.
        if (manifest == nullptr || manifest_size < kManifestHeaderSize)
            manifest = nullptr;
    }
    // An extension that cannot be read, is too short or bears another marker is skipped without an
    // error.
    if (config->extension != nullptr)
    {
        ka_cipr_memory memory{};
        if (ka_cipr_buffer_get_memory(config->extension, &memory) == 0 && memory.cpu_ptr != nullptr &&
            memory.size >= kExtensionBitmapOffset + kExtensionBitmapSize &&
            load<uint32_t>(memory.cpu_ptr, kExtensionMarkerOffset) == kExtensionBitmapMarker)
            std::memcpy(c + KA_CIPR_PSYS_CMD_KERNEL_BITMAP,
                        static_cast<uint8_t *>(memory.cpu_ptr) + kExtensionBitmapOffset, kExtensionBitmapSize);
    }

    uint32_t group_id = manifest != nullptr ? load<uint32_t>(manifest, kManifestIdOffset) : 0;
    // Only the low 16 bits of the id survive the shift: id 0x12345 gives 0x23450000, and the word
    // becomes 0x23454730.
    store<uint32_t>(c, KA_CIPR_PSYS_CMD_HEADER, (group_id << 16) | 0x4730u);
    store<uint32_t>(c, KA_CIPR_PSYS_CMD_WORD, config->command_word);
    store<uint64_t>(c, KA_CIPR_PSYS_CMD_ISSUE_ID, config->issue_id);
    store<uint64_t>(c, KA_CIPR_PSYS_CMD_ISSUE_ID_COPY, config->issue_id);
    store<uint32_t>(c, KA_CIPR_PSYS_CMD_CONTEXT_WORD, config->context_word);
    store<uint32_t>(c, KA_CIPR_PSYS_CMD_BUFFER_COUNT, count);
    store<uint64_t>(c, KA_CIPR_PSYS_CMD_TAIL_WORD, config->tail_word);
    store<uint32_t>(c, KA_CIPR_PSYS_CMD_TERMINAL_MAP_WORD, 0);

    uint64_t first_buffer_id = 0;
    bool any_buffer = false;
    const uint8_t *terminal_map = nullptr;
    for (uint32_t i = 0; i < count; ++i)
    {
        ka_cipr_buffer *buffer = config->buffers[i];
        command->buffers[i] = buffer;
        uint8_t *d = c + KA_CIPR_PSYS_CMD_BUFFERS + i * KA_CIPR_PSYS_BUFFER_BLOCK_SIZE;
        std::memset(d, 0, KA_CIPR_PSYS_BUFFER_BLOCK_SIZE);
        // An empty place keeps its zeroed block, so the buffers after it stay at their own index.
        if (buffer == nullptr)
            continue;
        any_buffer = true;
        const ka_cipr_psys_buffer_info *info = info_of(buffer);
        // Stands for a buffer without a device record; with one, the record's user address
        // overwrites it below.
        store<uint64_t>(d, KA_CIPR_PSYS_BUF_USER, address_of(buffer->cpu_ptr));
        if (info != nullptr)
        {
            store<uint64_t>(d, KA_CIPR_PSYS_BUF_KERNEL, info->kernel_address);
            store<uint64_t>(d, KA_CIPR_PSYS_BUF_USER, info->user_address);
            store<uint64_t>(d, KA_CIPR_PSYS_BUF_DEVICE, info->device_address);
            store<uint64_t>(d, KA_CIPR_PSYS_BUF_WORD_56, info->word_56);
            store<uint64_t>(d, KA_CIPR_PSYS_BUF_ID, info->buffer_id);
            store<uint64_t>(d, KA_CIPR_PSYS_BUF_WORD_72, info->word_72);
            store<uint64_t>(d, KA_CIPR_PSYS_BUF_WORD_80, info->word_80);
            d[KA_CIPR_PSYS_BUF_FLAG_88] = info->flag_88;
            store<uint32_t>(d, KA_CIPR_PSYS_BUF_WORD_108, info->word_108);
            // The first id that is not 0 wins; buffers without a record or with an id of 0 are
            // passed over.
            if (first_buffer_id == 0)
                first_buffer_id = info->buffer_id;
        }
        store<uint32_t>(d, KA_CIPR_PSYS_BUF_SIZE, buffer->size);
        store<uint32_t>(d, KA_CIPR_PSYS_BUF_FLAGS, buffer->flags);
        d[KA_CIPR_PSYS_BUF_DEVICE_ID] = buffer->device_id;
        store<uint64_t>(d, KA_CIPR_PSYS_BUF_FD, buffer->buffer_fd);
        // The last place and the exact size are the only marks of a terminal map. If its memory
        // cannot be read, the command is built as if there were no map.
        if (i + 1 == count && buffer->size == KA_CIPR_PSYS_TERMINAL_MAP_SIZE)
        {
            ka_cipr_memory memory{};
            if (ka_cipr_buffer_get_memory(buffer, &memory) == 0 && memory.cpu_ptr != nullptr &&
                memory.size >= KA_CIPR_PSYS_TERMINAL_MAP_SIZE)
            {
                terminal_map = static_cast<const uint8_t *>(memory.cpu_ptr);
                store<uint32_t>(c, KA_CIPR_PSYS_CMD_TERMINAL_MAP_WORD, load<uint32_t>(terminal_map, 0));
            }
        }
    }
    // Only the low byte of the 64-bit id is kept: 0x1A2 is stored as 0xA2.
    c[KA_CIPR_PSYS_CMD_FIRST_BUFFER_ID] = static_cast<uint8_t>(first_buffer_id);
    store<uint32_t>(c, KA_CIPR_PSYS_CMD_BUFFER_INDEX_MODE, 0);

    group_view group;
    if (config->process_group != nullptr)
    {
        ka_cipr_memory memory{};
        int32_t status = ka_cipr_buffer_get_memory(config->process_group, &memory);
        if (status != 0)
            return status;
        const ka_cipr_psys_buffer_info *info = info_of(config->process_group);
        store<uint64_t>(c, KA_CIPR_PSYS_CMD_PG_KERNEL, info != nullptr ? info->kernel_address : 0);
        store<uint64_t>(c, KA_CIPR_PSYS_CMD_PG_BUFFER_HOST, address_of(config->process_group));
        store<uint32_t>(c, KA_CIPR_PSYS_CMD_PG_SIZE, memory.size);
        group.base = static_cast<const uint8_t *>(memory.cpu_ptr);
        group.size = memory.size;
        // A null process group is accepted, but one that is given must hold a whole header,
        // because the reads that follow rely on it.
        if (!group.valid())
            return -ka_err_argument;
        store<uint16_t>(c, KA_CIPR_PSYS_CMD_FRAGMENT_COUNT, load<uint16_t>(group.base, kGroupFragmentCountOffset));
        store<uint16_t>(c, KA_CIPR_PSYS_CMD_FIRST_FRAGMENT, load<uint16_t>(group.base, kGroupFragmentStartOffset));
        // Only a version byte of 1 moves the mode from 0: to 1 for a count of 0, to 3 when at
        // least one place holds a buffer, and to 2 when all places are null.
        if (group.base[kGroupProtocolVersionOffset] == 1)
            store<uint32_t>(c, KA_CIPR_PSYS_CMD_BUFFER_INDEX_MODE, count == 0 ? 1u : any_buffer ? 3u : 2u);
    }
    // With neither a map nor a group there is nothing to derive terminal data from, and the tables
    // below are left alone.
    if (terminal_map == nullptr && !group.valid())
        return 0;

    const uint32_t manifest_terminals = manifest != nullptr ? manifest[kManifestTerminalCountOffset] : 0;
    // Cleared so that entries the loop skips, and those left by an earlier config, read as zero.
    for (uint32_t i = 0; i < KA_CIPR_PSYS_MAX_BUFFERS; ++i)
        store<uint32_t>(c, KA_CIPR_PSYS_CMD_TERMINAL_INDICES + 4 * i, 0);
    std::memset(c + KA_CIPR_PSYS_CMD_FRAME_DESCRIPTORS, 0,
                uint32_t{KA_CIPR_PSYS_MAX_BUFFERS} * KA_CIPR_PSYS_CMD_FRAME_DESCRIPTOR_SIZE);
    for (uint32_t i = 0; i < count; ++i)
    {
        // Without a map the buffers stand at their process-group terminal index.
        uint32_t terminal_index =
            terminal_map != nullptr ? load<uint32_t>(terminal_map, kTerminalMapIndicesOffset + 4 * i) : i;
        store<uint32_t>(c, KA_CIPR_PSYS_CMD_TERMINAL_INDICES + 4 * i, terminal_index);
        if (!group.valid())
            continue;
        bool is_map = terminal_map != nullptr && i + 1 == count;
        // The map itself may have no terminal in the group. With 5 buffers, the last a map, and a
        // group of 4 terminals, i = 4 is skipped here; with 5 terminals it is checked like the
        // others.
        if (is_map && group.terminal_count() == count - 1)
            continue;
        const uint8_t *terminal = group.terminal(i);
        if (terminal == nullptr)
        {
            ka_cipr_psys_log(ka_psys_log_error, "[PSYS]The terminal %d in pg %p is null!", static_cast<int>(i),
                             group.base);
            return -ka_err_argument;
        }
        // Only terminals whose first word is 0 or 1 get a frame descriptor; the others keep their
        // zeroed entry, and that is no error.
        if (load<uint32_t>(terminal, 0) > 1)
            continue;
        if (load<uint16_t>(terminal, kTerminalSizeOffset) < kDataTerminalSize)
        {
            ka_cipr_psys_log(ka_psys_log_error, "[PSYS]The frame_desc of terminal %d in pg %p is null!",
                             static_cast<int>(i), group.base);
            return -ka_err_argument;
        }
        // Five 32-bit words are written. Width and height are 16-bit fields in the terminal and
        // the last word comes from a single byte, so these three are widened.
        uint8_t *f = c + KA_CIPR_PSYS_CMD_FRAME_DESCRIPTORS + i * KA_CIPR_PSYS_CMD_FRAME_DESCRIPTOR_SIZE;
        store<uint32_t>(f, 0, load<uint16_t>(terminal, kFrameWidthOffset));
        store<uint32_t>(f, 4, load<uint16_t>(terminal, kFrameHeightOffset));
        store<uint32_t>(f, 8, load<uint32_t>(terminal, kFrameFormatTypeOffset));
        store<uint32_t>(f, 12, load<uint32_t>(terminal, kFrameStrideOffset));
        store<uint32_t>(f, 16, terminal[kFrameAttributeOffset]);
    }
    // All bits set, 0xFFFFFFFF, marks a terminal with no buffer; 0 could not, since it is a valid
    // buffer index.
    std::memset(c + KA_CIPR_PSYS_CMD_TERMINAL_BUFFERS, 0xFF, KA_CIPR_PSYS_MAX_BUFFERS * 4);
    for (uint32_t i = 0; i < count; ++i)
    {
        // Turns the table round, from terminal by buffer to buffer by terminal. If buffer 0 has
        // terminal index 3 and the manifest counts 4 terminals, entry 3 becomes 0. Where two
        // buffers name one terminal the later one stays. Without a readable manifest the count is
        // 0 and no entry is set.
        uint32_t terminal_index = load<uint32_t>(c, KA_CIPR_PSYS_CMD_TERMINAL_INDICES + 4 * i);
        // The table has 32 entries whatever the manifest claims.
        if (terminal_index < manifest_terminals && terminal_index < KA_CIPR_PSYS_MAX_BUFFERS)
            store<uint32_t>(c, KA_CIPR_PSYS_CMD_TERMINAL_BUFFERS + 4 * terminal_index, i);
    }
    return 0;
}

// Gives back what the command's bytes and pointer table hold. The pointers lead to the command's
// own table and to the caller's buffers, so they are good only as long as those live. The manifest
// and the tail word are not read back and stay at their defaults.
int32_t ka_cipr_psys_get_command_config(const ka_cipr_psys_command *command, ka_cipr_psys_command_config *config)
{
    KaciAutoTracer tracer("ka_cipr_psys_get_command_config");
    if (command == nullptr || config == nullptr)
        return -ka_err_argument;
    *config = {};
    const uint8_t *c = command->bytes;
    config->command_word = load<uint32_t>(c, KA_CIPR_PSYS_CMD_WORD);
    config->issue_id = load<uint64_t>(c, KA_CIPR_PSYS_CMD_ISSUE_ID);
    config->context_word = load<uint32_t>(c, KA_CIPR_PSYS_CMD_CONTEXT_WORD);
    config->buffer_count = load<uint32_t>(c, KA_CIPR_PSYS_CMD_BUFFER_COUNT);
    config->buffers = command->buffers;
    config->extension =
        reinterpret_cast<ka_cipr_buffer *>(static_cast<uintptr_t>(load<uint64_t>(c, KA_CIPR_PSYS_CMD_EXTENSION_HOST)));
    config->process_group =
        reinterpret_cast<ka_cipr_buffer *>(static_cast<uintptr_t>(load<uint64_t>(c, KA_CIPR_PSYS_CMD_PG_BUFFER_HOST)));
    return 0;
}

int32_t ka_cipr_psys_queue_command(ka_cipr_psys_context *context, ka_cipr_psys_command *command)
{
    KaciAutoTracer tracer("ka_cipr_psys_queue_command");
    if (context == nullptr || command == nullptr)
        return -ka_err_argument;
    log_buffers(__func__, command);
    // Filed before the device sees the command: it may complete before the queue request returns.
    const uint32_t word = load<uint32_t>(command->bytes, KA_CIPR_PSYS_CMD_WORD);
    const ka_cipr_queued_command queued{load<uint64_t>(command->bytes, KA_CIPR_PSYS_CMD_ISSUE_ID),
                                        load<uint64_t>(command->bytes, KA_CIPR_PSYS_CMD_TAIL_WORD)};
    // A command that cannot be filed is not sent to the device at all.
    if (!ka_cipr_command_table_add(word, &queued))
        return -ka_err_nomemory;
    int32_t status = ka_cipr_ioctl(context->fd, KA_CIPR_IOC_COMMAND_QUEUE, command->bytes);
    // On success the context is copied into the command, so that ka_cipr_psys_destroy_command,
    // which is given no context, can find the fd. On failure the entry filed above is taken out
    // again, as the device did not accept the command.
    if (status == 0)
        std::memcpy(command->bytes + KA_CIPR_PSYS_CMD_CONTEXT_COPY, context, sizeof(*context));
    else
        ka_cipr_command_table_remove(word, queued.semaphore);
    return status;
}

// Only passes the request on; the entry made when the command was queued is not removed here.
int32_t ka_cipr_psys_cancel_command(ka_cipr_psys_context *context, ka_cipr_psys_command *command)
{
    KaciAutoTracer tracer("ka_cipr_psys_cancel_command");
    if (context == nullptr || command == nullptr)
        return -ka_err_argument;
    return ka_cipr_ioctl(context->fd, KA_CIPR_IOC_COMMAND_CANCEL, command->bytes);
}

// A command that was queued needs its context's device still open here. The pointer table is
// freed, but not the buffers it names.
void ka_cipr_psys_destroy_command(ka_cipr_psys_command *command)
{
    KaciAutoTracer tracer("ka_cipr_psys_destroy_command");
    if (command == nullptr)
        return;
    // An issue id of 0 is what a command has before its first config; such a command is simply
    // freed.
    if (load<uint64_t>(command->bytes, KA_CIPR_PSYS_CMD_ISSUE_ID) != 0)
    {
        log_buffers(__func__, command);
        // The first eight bytes of the copied context are read as the fd. They are 0 until a queue
        // request has succeeded, so the device is not asked to destroy a command it never took.
        uint64_t fd = load<uint64_t>(command->bytes, KA_CIPR_PSYS_CMD_CONTEXT_COPY);
        if (fd != 0)
            ka_cipr_ioctl(fd, KA_CIPR_IOC_COMMAND_DESTROY, command->bytes);
        // A command destroyed while still queued never completes.
        ka_cipr_command_table_remove(load<uint32_t>(command->bytes, KA_CIPR_PSYS_CMD_WORD),
                                     load<uint64_t>(command->bytes, KA_CIPR_PSYS_CMD_ISSUE_ID));
    }
    KA_CIPR_FREE(command->buffers);
    KA_CIPR_FREE(command);
}

ka_cipr_psys_event *ka_cipr_psys_create_event(const ka_cipr_psys_event_config *config)
{
    KaciAutoTracer tracer("ka_cipr_psys_create_event");
    if (config == nullptr)
        return nullptr;
    auto *event = static_cast<ka_cipr_psys_event *>(KA_CIPR_CALLOC(1, sizeof(ka_cipr_psys_event)));
    if (event == nullptr)
        return nullptr;
    event->config = *config;
    // The count starts at 0, so a wait on a new event blocks until the semaphore is signalled.
    event->semaphore = CreateSemaphoreW(nullptr, 0, KA_CIPR_PSYS_EVENT_MAX_COUNT, nullptr);
    if (event->semaphore == nullptr)
    {
        KA_CIPR_FREE(event);
        return nullptr;
    }
    // Replaces any id the given config held. The wait, the completion test and the destroy use
    // this same handle value as their key in the event map.
    event->config.issue_id = address_of(event->semaphore);
    ka_cipr_psys_log(ka_psys_log_detail, "[PSYS]ka_cipr_psys_create_event command_issue_id: %llx, event %llx ",
                     static_cast<unsigned long long>(event->config.issue_id),
                     static_cast<unsigned long long>(address_of(event->semaphore)));
    return event;
}

// No thread may still be waiting on the event, because its semaphore is closed and its memory
// freed. The map is drained before the handle closes, while the handle value still belongs to this
// event alone.
void ka_cipr_psys_destroy_event(ka_cipr_psys_event *event)
{
    KaciAutoTracer tracer("ka_cipr_psys_destroy_event");
    if (event == nullptr)
        return;
    // Completions still filed for this event would reach the next event whose semaphore gets the same handle.
    ka_cipr_event_map *map = ka_cipr_get_event_map();
    while (ka_cipr_event_map_take(map, address_of(event->semaphore)) != KA_CIPR_EVENT_MAP_EMPTY)
    {
    }
    CloseHandle(event->semaphore);
    ka_cipr_psys_log(ka_psys_log_detail, "[PSYS]ka_cipr_psys_destroy_event command_issue_id: %llx, event %llx ",
                     static_cast<unsigned long long>(event->config.issue_id), 0ull);
    KA_CIPR_FREE(event);
}

int32_t ka_cipr_psys_get_event_config(const ka_cipr_psys_event *event, ka_cipr_psys_event_config *config)
{
    if (event == nullptr || config == nullptr)
        return -ka_err_argument;
    *config = event->config;
    return 0;
}

// The config is replaced whole, issue_id included, while the semaphore stays. Lookups in the event
// map take their key from the semaphore, so they are not affected.
int32_t ka_cipr_psys_set_event_config(ka_cipr_psys_event *event, const ka_cipr_psys_event_config *config)
{
    if (event == nullptr || config == nullptr)
        return -ka_err_argument;
    event->config = *config;
    return 0;
}

// Gives 0 with token and error_word filled in from a completion, or -2 when the listener answers
// anything but 0; in that case both fields keep their former values.
int32_t ka_cipr_psys_wait_for_event(ka_cipr_psys_context *context, ka_cipr_psys_event *event)
{
    KaciAutoTracer tracer("ka_cipr_psys_wait_for_event");
    if (context == nullptr || event == nullptr)
        return -ka_err_argument;
    ka_cipr_event_map *map = ka_cipr_get_event_map();
    const uint64_t key = address_of(event->semaphore);
    int32_t result = 0;
    for (;;)
    {
        // The map is asked before any wait, so a completion filed earlier is returned at once. A
        // wake-up alone proves nothing: the loop goes back to the map and waits again if it finds
        // nothing there.
        uint64_t token = ka_cipr_event_map_take(map, key);
        if (token != KA_CIPR_EVENT_MAP_EMPTY)
        {
            // The low half is the token and the high half the error word: 0x0000000500000012 gives
            // token 0x12 and error_word 5.
            event->config.token = token & 0xFFFFFFFFu;
            event->config.error_word = static_cast<uint32_t>(token >> 32);
            break;
        }
        if (ka_cipr_psysevent_listener(event->semaphore, event->config.timeout) != 0)
        {
            result = -2;
            break;
        }
    }
    ka_cipr_psys_log(ka_psys_log_detail, "[PSYS]%s: event triggered on context %llx. issue_id=%x, event %x, token 0x%x",
                     __func__, static_cast<unsigned long long>(context->fd),
                     static_cast<uint32_t>(event->config.issue_id), static_cast<uint32_t>(key),
                     static_cast<uint32_t>(event->config.token));
    ka_cipr_psys_log(ka_psys_log_detail, "[PSYS]%s exits %d", __func__, static_cast<int>(result));
    return result;
}

// Answers from the event map and leaves the semaphore alone, so it does not wait for a signal; a
// null event has no completion.
bool ka_cipr_psys_event_has_completion(const ka_cipr_psys_event *event, uint32_t word)
{
    return event != nullptr && ka_cipr_event_map_holds(ka_cipr_get_event_map(), address_of(event->semaphore), word);
}

// Sends a process group and its parameters to the device as one block. When both the request and
// the status inside the answer are good, process_group is overwritten with the group that comes
// back; on an error it is left as it was.
int32_t ka_cipr_pg_control_init(ka_cipr_buffer *payload, void *process_group, uint64_t process_group_size,
                                void *parameters, uint32_t parameter_size)
{
    KaciAutoTracer tracer("ka_cipr_pg_control_init");
    if (payload == nullptr || process_group == nullptr || parameters == nullptr)
        return -ka_err_argument;
    if (context_of(payload) == nullptr)
        return -ka_err_not_found;
    ka_cipr_memory memory{};
    int32_t status = ka_cipr_buffer_get_memory(payload, &memory);
    if (status != 0)
        return status;
    if (parameter_size < sizeof(uint64_t) || process_group_size < kGroupHeaderSize ||
        process_group_size > 0xFFFFFFFFull - parameter_size - 24)
        return -ka_err_argument;
    // The parameters begin with a host pointer, which is why at least eight bytes of them are
    // required.
    uint64_t pointed = load<uint64_t>(parameters, 0);
    if (pointed == 0)
        return -ka_err_not_found;
    // The 24 bytes are 8 for the group size, 4 for the parameter size, 8 for the device address
    // and 4 for the offset. A group of 200 and parameters of 64 give 288 bytes: group at 12,
    // parameters at 212, address at 276, offset at 284.
    const uint64_t size = process_group_size + parameter_size + 24;
    auto *block = static_cast<uint8_t *>(KA_CIPR_CALLOC(1, size));
    if (block == nullptr)
        return -ka_err_nomemory;
    store<uint64_t>(block, 0, process_group_size);
    store<uint32_t>(block, 8, parameter_size);
    std::memcpy(block + 12, process_group, process_group_size);
    std::memcpy(block + 12 + process_group_size, parameters, parameter_size);
    const ka_cipr_psys_buffer_info *info = info_of(payload);
    store<uint64_t>(block, 12 + process_group_size + parameter_size, info != nullptr ? info->device_address : 0);
    // The pointer is sent as its distance from the start of the parameters: 0x1040 with parameters
    // at 0x1000 gives 0x40.
    store<uint32_t>(block, 20 + process_group_size + parameter_size,
                    static_cast<uint32_t>(pointed) - static_cast<uint32_t>(address_of(parameters)));
    uint32_t method = load<uint32_t>(process_group, kGroupIdOffset);
    status = ka_cipr_pg_control_init_ioctl(context_of(payload)->fd, method, block, static_cast<uint32_t>(size));
    if (status == 0)
    {
        // The answer is laid out differently from the request: a 32-bit status at 0, then the
        // group at 4 and not at 12.
        if (load<uint32_t>(block, 0) != 0)
        {
            ka_cipr_psys_log(ka_psys_log_error, "[PSYS]pg_control_init_fill_payload in trustlet return error");
            status = -ka_err_not_found;
        }
        else
            std::memcpy(process_group, block + 4, process_group_size);
    }
    KA_CIPR_FREE(block);
    return status;
}
