// PSYS device services: a context (an fd on the PSYS device with a memory device for platform buffers), the
// capability and manifest queries, PSYS commands (one per program-group run) with their queueing, cancelling
// and destruction, completion events and their waits, and the trustlet fill of a program-control-init payload.
// Every argument block travels to the driver by ka_cipr_ioctl; all offsets and sizes are fixed.
#pragma once

#include <cstddef>
#include <cstdint>

#include <platform/types.h>

#include "cipr/ka_cipr_buffer.h"

struct IKsControl;

enum : uint32_t
{
    KA_CIPR_PSYS_CAPABILITIES_SIZE = 60,
    KA_CIPR_PSYS_CAPABILITIES_MODEL_OFFSET = 24,
    KA_CIPR_PSYS_CAPABILITIES_MODEL_SIZE = 32,
    KA_CIPR_PSYS_CAPABILITIES_COUNT_OFFSET = 56,
    KA_CIPR_PSYS_MANIFEST_REQUEST_SIZE = 40,
    KA_CIPR_PSYS_BUFFER_BLOCK_SIZE = 120,
    KA_CIPR_PSYS_COMMAND_SIZE = 4936,
    KA_CIPR_PSYS_MAX_BUFFERS = 32,
    KA_CIPR_PSYS_TERMINAL_MAP_SIZE = 160,
    KA_CIPR_PSYS_EVENT_MAX_COUNT = 64,
    // The device id of buffers the PSYS device allocated.
    KA_CIPR_PSYS_DEVICE_ID = 254,
    // Command words of the persistent process group's start and stop.
    KA_CIPR_PSYS_COMMAND_START = 32,
    KA_CIPR_PSYS_COMMAND_STOP = 33,
};

// Offsets inside a PSYS command.
enum : uint32_t
{
    KA_CIPR_PSYS_CMD_WORD = 0,
    KA_CIPR_PSYS_CMD_HEADER = 4,
    KA_CIPR_PSYS_CMD_ISSUE_ID = 8,
    KA_CIPR_PSYS_CMD_CONTEXT_WORD = 16,
    KA_CIPR_PSYS_CMD_TERMINAL_MAP_WORD = 20,
    KA_CIPR_PSYS_CMD_BUFFER_COUNT = 24,
    KA_CIPR_PSYS_CMD_BUFFERS = 32,
    KA_CIPR_PSYS_CMD_FRAME_DESCRIPTORS = 3872,
    KA_CIPR_PSYS_CMD_FRAME_DESCRIPTOR_SIZE = 20,
    KA_CIPR_PSYS_CMD_POINTER_TABLE = 4512,
    KA_CIPR_PSYS_CMD_MANIFEST_HOST = 4520,
    KA_CIPR_PSYS_CMD_MANIFEST_KERNEL = 4528,
    KA_CIPR_PSYS_CMD_PG_KERNEL = 4536,
    KA_CIPR_PSYS_CMD_PG_SIZE = 4544,
    KA_CIPR_PSYS_CMD_MANIFEST_SIZE = 4548,
    KA_CIPR_PSYS_CMD_TERMINAL_INDICES = 4552,
    KA_CIPR_PSYS_CMD_TERMINAL_BUFFERS = 4680,
    KA_CIPR_PSYS_CMD_ISSUE_ID_COPY = 4824,
    KA_CIPR_PSYS_CMD_PG_BUFFER_HOST = 4832,
    KA_CIPR_PSYS_CMD_EXTENSION_HOST = 4840,
    KA_CIPR_PSYS_CMD_CONTEXT_COPY = 4848,
    KA_CIPR_PSYS_CMD_FRAGMENT_COUNT = 4896,
    KA_CIPR_PSYS_CMD_FIRST_FRAGMENT = 4898,
    KA_CIPR_PSYS_CMD_BUFFER_INDEX_MODE = 4900,
    KA_CIPR_PSYS_CMD_FIRST_BUFFER_ID = 4904,
    KA_CIPR_PSYS_CMD_KERNEL_BITMAP = 4908,
    KA_CIPR_PSYS_CMD_TAIL_WORD = 4928,
};

// Offsets inside a PSYS buffer block (and each buffer descriptor of a command).
enum : uint32_t
{
    KA_CIPR_PSYS_BUF_KERNEL = 0,
    KA_CIPR_PSYS_BUF_USER = 8,
    KA_CIPR_PSYS_BUF_DEVICE = 16,
    KA_CIPR_PSYS_BUF_SIZE = 32,
    KA_CIPR_PSYS_BUF_FLAGS = 36,
    KA_CIPR_PSYS_BUF_DEVICE_ID = 40,
    KA_CIPR_PSYS_BUF_FD = 48,
    KA_CIPR_PSYS_BUF_WORD_56 = 56,
    KA_CIPR_PSYS_BUF_ID = 64,
    KA_CIPR_PSYS_BUF_WORD_72 = 72,
    KA_CIPR_PSYS_BUF_WORD_80 = 80,
    KA_CIPR_PSYS_BUF_FLAG_88 = 88,
    KA_CIPR_PSYS_BUF_FLAG_89 = 89,
    KA_CIPR_PSYS_BUF_WORD_108 = 108,
};

struct ka_cipr_psys_context
{
    uint64_t fd;
    ka_cipr_memory_device memory_device;
};
static_assert(sizeof(ka_cipr_psys_context) == 48, "the command carries a 48-byte copy of its context");

// The memory handle of a ka_cipr_buffer once the PSYS allocated it.
struct ka_cipr_psys_buffer_info
{
    uint64_t user_address;
    uint64_t kernel_address;
    uint64_t device_address;
    uint64_t word_56;
    uint64_t buffer_id;
    uint64_t word_72;
    uint64_t word_80;
    uint8_t flag_88;
    uint8_t flag_89;
    uint8_t reserved[2];
    uint32_t word_108;
};
static_assert(sizeof(ka_cipr_psys_buffer_info) == 64);

// The bytes travel to the driver as they stand; the capacity stays on the host.
struct ka_cipr_psys_command
{
    uint8_t bytes[KA_CIPR_PSYS_COMMAND_SIZE];
    uint32_t capacity;
    ka_cipr_buffer **buffers; // the 32-entry pointer table
};

struct ka_cipr_psys_command_config
{
    uint64_t kind;
    uint32_t command_word;
    uint64_t issue_id;
    uint32_t context_word;
    uint32_t frequency;
    uint32_t buffer_count;
    ka_cipr_buffer **buffers;
    ka_cipr_buffer *extension;
    void *reserved;
    ka_cipr_buffer *manifest;
    ka_cipr_buffer *process_group;
    uint64_t tail_word;
};

// The first word is the device's error word of the completion taken last.
struct ka_cipr_psys_event_config
{
    uint32_t error_word;
    uint64_t word_1;
    uint64_t token;
    uint64_t issue_id;
    uint64_t word_2;
    uint32_t word_3;
    uint32_t timeout;
};

struct ka_cipr_psys_event
{
    ka_cipr_psys_event_config config;
    HANDLE semaphore;
};

// The u64 completion token the device files: the command word in its low half, its error word in the high half.
constexpr uint64_t ka_cipr_psys_make_token(uint32_t command_word, uint32_t error_word)
{
    return (static_cast<uint64_t>(error_word) << 32) | command_word;
}

ka_cipr_psys_context *ka_cipr_psys_create_context(IKsControl *device);
void ka_cipr_psys_destroy_context(ka_cipr_psys_context *context);
ka_cipr_memory_device *ka_cipr_psys_get_memory_device(ka_cipr_psys_context *context);
int32_t ka_cipr_psys_get_capabilities(ka_cipr_psys_context *context, uint8_t *capabilities);
// Without a buffer, asks the manifest's size; with one, the driver also copies the manifest into it, so the buffer
// must hold the size asked first. *size is the size the driver reports (its value on entry is not read).
int32_t ka_cipr_psys_get_manifest(ka_cipr_psys_context *context, uint32_t index, uint32_t *size, void *manifest);
// A buffer of the size in memory the device allocated and mapped, with its host memory in *memory; null with
// *status set (-4 allocation, -16 no memory device, or the device's refusal).
ka_cipr_buffer *ka_cipr_psys_create_device_buffer(ka_cipr_psys_context *context, uint32_t size, uint32_t flags,
                                                  ka_cipr_memory *memory, int32_t *status);
int32_t ka_cipr_psys_register_buffer(ka_cipr_psys_context *context, ka_cipr_buffer *buffer);
int32_t ka_cipr_psys_unregister_buffer(ka_cipr_psys_context *context, ka_cipr_buffer *buffer);

// Null for a capacity above 32: the command's tables have 32 entries.
ka_cipr_psys_command *ka_cipr_psys_create_command(const ka_cipr_psys_command_config *config);
int32_t ka_cipr_psys_set_command_config(ka_cipr_psys_command *command, const ka_cipr_psys_command_config *config);
int32_t ka_cipr_psys_get_command_config(const ka_cipr_psys_command *command, ka_cipr_psys_command_config *config);
int32_t ka_cipr_psys_queue_command(ka_cipr_psys_context *context, ka_cipr_psys_command *command);
int32_t ka_cipr_psys_cancel_command(ka_cipr_psys_context *context, ka_cipr_psys_command *command);
void ka_cipr_psys_destroy_command(ka_cipr_psys_command *command);

ka_cipr_psys_event *ka_cipr_psys_create_event(const ka_cipr_psys_event_config *config);
void ka_cipr_psys_destroy_event(ka_cipr_psys_event *event);
int32_t ka_cipr_psys_get_event_config(const ka_cipr_psys_event *event, ka_cipr_psys_event_config *config);
int32_t ka_cipr_psys_set_event_config(ka_cipr_psys_event *event, const ka_cipr_psys_event_config *config);
// 0 with the next completion's command word in the event's token and its error word in the event's first word;
// -2 when none arrived within the event's time-out.
int32_t ka_cipr_psys_wait_for_event(ka_cipr_psys_context *context, ka_cipr_psys_event *event);
// True while the device's completion of the command whose word is `word` is filed for the event and no wait has
// taken it yet: the device has answered, only the host has still to look.
bool ka_cipr_psys_event_has_completion(const ka_cipr_psys_event *event, uint32_t word);

int32_t ka_cipr_pg_control_init(ka_cipr_buffer *payload, void *process_group, uint64_t process_group_size,
                                void *parameters, uint32_t parameter_size);

// The memory device operations.
int32_t _psys_allocate_buffer(ka_cipr_buffer *buffer);
int32_t _psys_migrate_buffer(ka_cipr_buffer *buffer);
int32_t _psys_get_memory(ka_cipr_buffer *buffer, ka_cipr_memory *memory);
void _psys_destroy_buffer(ka_cipr_buffer *buffer);
