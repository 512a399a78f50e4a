#include <chrono>
#include <cstdio>
#include <cstring>

#include "cipf/terminal_base.h"
#include "cipr/ka_cipr_memory.h"
#include "cipr/ka_err.h"
#include "cipr/ka_log.h"
#include "pipe/ka_dump.h"
#include "pipe/pg_dump.h"
#include "pipe/zeb_stage.h"
#include "psys/psys_manifest.h"
#include "psys/psys_process_group.h"
#include "psys/psys_terminal.h"

namespace
{
const char kTag[] = "ZEB_STAGE[XOS]";

void entry(const char *function)
{
    ka_qmz_log(ka_qmz_log_entry, kTag, "E:%s", function);
}

constexpr uint32_t kExtensionFlags = 0x80000004;
constexpr uint32_t kFrameNumberOffset = 8;

uint16_t runs_of(const psys_stage_private *priv)
{
    return priv->run_count;
}

uint64_t issue_id_of(const psys_stage_private *priv, const ka_cipr_psys_command *command)
{
    return priv->issue_id != 0 ? priv->issue_id : reinterpret_cast<uintptr_t>(command);
}

uint8_t *extension_memory(ka_cipr_buffer *extension)
{
    ka_cipr_memory memory{};
    if (extension == nullptr || ka_cipr_buffer_get_memory(extension, &memory) != 0 || memory.cpu_ptr == nullptr ||
        memory.size < ZEB_STAGE_EXTENSION_SIZE)
        return nullptr;
    return static_cast<uint8_t *>(memory.cpu_ptr);
}

int32_t _create_cmd_extension(psys_stage_private *priv, ka_cipr_buffer **out)
{
    ka_cipr_memory device_memory{};
    int32_t status = 0;
    ka_cipr_buffer *buffer = ka_cipr_psys_create_device_buffer(priv->context, ZEB_STAGE_EXTENSION_SIZE, kExtensionFlags,
                                                               &device_memory, &status);
    if (buffer == nullptr)
    {
        if (status == -ka_err_not_found)
            ka_qmz_log(ka_qmz_log_error, kTag, "%s: unable to access psys memory device", __func__);
        return status;
    }
    auto *memory = static_cast<uint8_t *>(device_memory.cpu_ptr);
    uint32_t u32 = 24;
    std::memcpy(memory, &u32, 4);
    uint64_t u64 = 64;
    std::memcpy(memory + 8, &u64, 8);
    u32 = 2;
    std::memcpy(memory + 16, &u32, 4);
    std::memcpy(memory + 48, &priv->dynamic_kernels, sizeof(priv->dynamic_kernels));
    char text[KA_QMZ_KERNEL_BITMAP_STRING_SIZE];
    ka_qmz_log(ka_qmz_log_progress, kTag, "%s: Dynamic keb %s", "_create_cmd_extension",
               ka_qmz_kernel_bitmap_to_string(text, priv->dynamic_kernels));
    *out = buffer;
    return 0;
}

ka_cipr_psys_command *_create_cmd_object(psys_stage_private *priv, uint32_t word, uint32_t capacity)
{
    ka_cipr_psys_command_config config{};
    config.buffer_count = capacity;
    ka_cipr_psys_command *command = ka_cipr_psys_create_command(&config);
    if (command == nullptr)
        return nullptr;
    ka_cipr_psys_get_command_config(command, &config);
    ka_cipr_buffer *extension = nullptr;
    if (_create_cmd_extension(priv, &extension) != 0)
    {
        ka_cipr_psys_destroy_command(command);
        return nullptr;
    }
    config.command_word = word;
    config.context_word = priv->priority;
    config.manifest = priv->program_group.manifest_buffer;
    config.extension = extension;
    config.buffer_count = 0;
    if (ka_cipr_psys_set_command_config(command, &config) != 0)
    {
        ka_cipr_buffer_destroy(extension);
        ka_cipr_psys_destroy_command(command);
        return nullptr;
    }
    return command;
}

void destroy_command_and_extension(ka_cipr_psys_command *command, bool with_group)
{
    if (command == nullptr)
        return;
    ka_cipr_psys_command_config config{};
    if (ka_cipr_psys_get_command_config(command, &config) != 0)
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: Failed to get the command config for teardown", "_destroy_cmd_status");
    else
    {
        if (config.extension != nullptr)
            ka_cipr_buffer_destroy(config.extension);
        if (with_group && config.process_group != nullptr)
            ka_cipr_buffer_destroy(config.process_group);
    }
    ka_cipr_psys_destroy_command(command);
}

int32_t _initialize_ppg_state_transition_cmds(psys_stage_private *priv)
{
    for (uint32_t r = 0; r < runs_of(priv); ++r)
    {
        psys_ppg_run &run = priv->runs[r];
        if (run.pair != nullptr)
            continue;
        run.created = 1;
        run.pair = static_cast<ka_cipr_psys_command **>(KA_CIPR_CALLOC(2, sizeof(ka_cipr_psys_command *)));
        if (run.pair == nullptr)
            return -ka_err_nomemory;
        run.pair[0] = _create_cmd_object(priv, KA_CIPR_PSYS_COMMAND_START, priv->mapped_terminal_count);
        run.pair[1] = _create_cmd_object(priv, KA_CIPR_PSYS_COMMAND_STOP, 0);
        if (run.pair[0] == nullptr || run.pair[1] == nullptr)
            return -ka_err_not_found;
    }
    return 0;
}

int32_t _create_process_group(psys_stage_private *priv, ka_cipr_psys_command_config *config, uint16_t first,
                              uint16_t count, ka_qmz_program_group_param *block)
{
    if (priv == nullptr || config == nullptr || block == nullptr)
        return -ka_err_argument;
    const uint32_t size = ka_qmz_process_group_compute_size(priv->program_group.manifest, block);
    if (size == 0)
        return -ka_err_not_found;
    ka_cipr_buffer *buffer = config->process_group;
    ka_cipr_memory memory{};
    int32_t status = 0;
    if (buffer == nullptr)
    {
        buffer =
            ka_cipr_psys_create_device_buffer(priv->context, size, KA_CIPR_MEMORY_ALLOCATE_CPU_PTR, &memory, &status);
        if (buffer == nullptr)
        {
            ka_qmz_log(ka_qmz_log_error, kTag,
                       status == -ka_err_not_found ? "%s: unable to access psys memory device"
                                                   : "%s: failed to migrate CIPR buffer object with PSYS device",
                       __func__);
            return status;
        }
    }
    else if ((status = ka_cipr_buffer_get_memory(buffer, &memory)) != 0 || memory.cpu_ptr == nullptr)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: failed to get cpu access to process group data", __func__);
        return status != 0 ? status : -ka_err_not_found;
    }
    if (size > memory.size)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: process group size increased during stream!", __func__);
        if (buffer != config->process_group)
            ka_cipr_buffer_destroy(buffer);
        return -ka_err_not_found;
    }
    config->process_group = buffer;
    ka_qmz_program_group_param_set_protocol_version(block, 1);
    auto *group = ka_qmz_process_group_create(memory.cpu_ptr, priv->program_group.manifest, block);
    if (group != memory.cpu_ptr)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: failed to create process group", __func__);
        return -ka_err_not_found;
    }
    if (ka_qmz_process_group_set_fragment_start(group, first) != 0 ||
        ka_qmz_process_group_set_fragment_limit(group, static_cast<uint16_t>(first + count)) != 0)
        return -ka_err_not_found;
    if (priv->runs[first].token != 0)
    {
        ka_qmz_log(ka_qmz_log_progress, kTag, "Using persistent token %llu",
                   static_cast<unsigned long long>(priv->runs[first].token));
        if (ka_qmz_process_group_set_token(group, priv->runs[first].token) != 0)
        {
            ka_qmz_log(ka_qmz_log_error, kTag, "Failed to set persistent PG token");
            return -ka_err_not_found;
        }
    }
    if (ka_qmz_process_group_set_slot_base(group, 1) != 0)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "Failed to set number of queues to the PG");
        return -ka_err_not_found;
    }
    ka_qmz_process_group_set_routing_bitmap(group, priv->routing);
    if (priv->public_pg == nullptr)
        return -ka_err_not_found;
    for (uint32_t i = 0; i < ka_qmz_process_group_get_terminal_count(group); ++i)
    {
        ka_qmz_terminal *own = ka_qmz_process_group_get_terminal(group, i);
        ka_qmz_terminal *pub = ka_qmz_process_group_get_terminal(priv->public_pg, i);
        if (own == nullptr || pub == nullptr)
            return -ka_err_not_found;
        const ka_qmz_terminal_manifest *manifest = ka_qmz_manifest_get_terminal_manifest(
            priv->program_group.manifest, ka_qmz_terminal_get_manifest_index(own));
        uint32_t own_size = ka_qmz_terminal_compute_size(manifest, block);
        const ka_qmz_terminal_manifest *pub_manifest = ka_qmz_manifest_get_terminal_manifest(
            priv->program_group.manifest, ka_qmz_terminal_get_manifest_index(pub));
        uint32_t pub_size = ka_qmz_terminal_compute_size(pub_manifest, block);
        if (own_size == 0 || pub_size == 0)
            return -ka_err_not_found;
        if (own_size != pub_size)
        {
            ka_qmz_log(ka_qmz_log_error, kTag, "Public and private PG terminal size mismatch!");
            return -ka_err_not_found;
        }
        // The terminal keeps its place in the new group: only the bytes after its parent link are copied.
        int16_t parent = 0;
        std::memcpy(&parent, reinterpret_cast<uint8_t *>(own) + 8, sizeof(parent));
        std::memcpy(own, pub, own_size);
        std::memcpy(reinterpret_cast<uint8_t *>(own) + 8, &parent, sizeof(parent));
    }
    return 0;
}

int32_t _send_start_ppg_cmd(psys_stage_private *priv, uint16_t run)
{
    if (priv == nullptr)
        return -ka_err_argument;
    ka_cipr_psys_command *start = priv->runs[run].pair[0];
    ka_cipr_psys_command_config config{};
    int32_t status = ka_cipr_psys_get_command_config(start, &config);
    if (status != 0)
        return status;
    ka_cipr_buffer *table[KA_CIPR_PSYS_MAX_BUFFERS] = {};
    config.buffers = table;
    if (config.process_group == nullptr)
    {
        uint16_t count = priv->run_count == 1 ? priv->fragment_count : 1;
        if ((status = _create_process_group(priv, &config, run, count, priv->parameters)) != 0)
        {
            // The group's buffer is the start command's only once the command holds it.
            if (config.process_group != nullptr)
                ka_cipr_buffer_destroy(config.process_group);
            return status;
        }
    }
    ka_cipr_memory memory{};
    if ((status = ka_cipr_buffer_get_memory(config.process_group, &memory)) != 0)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: could not get PG", __func__);
        return status;
    }
    priv->current_pg_buffer = config.process_group;
    config.issue_id = issue_id_of(priv, start);
    config.context_word = priv->priority;
    config.manifest = priv->program_group.manifest_buffer;
    if ((status = ka_cipr_psys_set_command_config(start, &config)) != 0)
        return status;
    if (uint8_t *extension = extension_memory(config.extension))
    {
        uint32_t marker = 0;
        std::memcpy(&marker, extension + 16, 4);
        if (marker == 2)
            std::memcpy(extension + 48, &priv->dynamic_kernels, sizeof(priv->dynamic_kernels));
    }
    else
        return -ka_err_argument;
    ka_qmz_log(ka_qmz_log_progress, kTag, "Start pPG Command: %lld, Program Group ID: ??, BufferCount %d",
               static_cast<long long>(config.issue_id), static_cast<int>(config.buffer_count));
    if ((status = ka_cipr_psys_queue_command(priv->context, start)) != 0)
        return status;
    priv->runs[run].token = ka_qmz_process_group_get_token(static_cast<ka_qmz_process_group *>(memory.cpu_ptr));
    ka_cipr_psys_command *stop = priv->runs[run].pair[1];
    ka_cipr_psys_command_config stop_config{};
    if ((status = ka_cipr_psys_get_command_config(stop, &stop_config)) != 0)
        return status;
    stop_config.process_group = config.process_group;
    stop_config.issue_id = config.issue_id;
    stop_config.buffers = nullptr;
    stop_config.buffer_count = 0;
    stop_config.manifest = priv->program_group.manifest_buffer;
    return ka_cipr_psys_set_command_config(stop, &stop_config);
}

int32_t _send_stop_ppg_cmd(psys_stage_private *priv, uint16_t run)
{
    if (priv->persistent_state == 0)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "Not started!");
        return -ka_err_not_found;
    }
    ka_cipr_psys_command *stop = priv->runs[run].pair[1];
    ka_cipr_psys_command_config config{};
    int32_t status = ka_cipr_psys_get_command_config(stop, &config);
    if (status != 0)
        return status;
    config.manifest = priv->program_group.manifest_buffer;
    if ((status = ka_cipr_psys_set_command_config(stop, &config)) != 0)
        return status;
    ka_qmz_log(ka_qmz_log_progress, kTag, "Stop pPG Command: %lld, BufferCount %d",
               static_cast<long long>(config.issue_id), static_cast<int>(config.buffer_count));
    if ((status = ka_cipr_psys_queue_command(priv->context, stop)) != 0)
        ka_qmz_log(ka_qmz_log_error, kTag, "Queue command failed @ ppg stop");
    return status;
}

// One completion of the stage's event: its command word and error word.
int32_t wait_once(psys_stage_private *priv, uint64_t *token, uint32_t *error)
{
    int32_t status = ka_cipr_psys_wait_for_event(priv->context, priv->event);
    if (status != 0)
        return status;
    ka_cipr_psys_event_config config{};
    if ((status = ka_cipr_psys_get_event_config(priv->event, &config)) != 0)
        return status;
    *token = config.token;
    *error = config.error_word;
    if (config.error_word != 0)
        ka_qmz_log(ka_qmz_log_progress, kTag, "Error in PSYS command queue, cmd: %lld",
                   static_cast<long long>(config.issue_id));
    return 0;
}

int32_t _wait_stop_ppg_cmd(psys_stage_private *priv)
{
    uint64_t token = 0;
    uint32_t error = 0;
    int32_t status = wait_once(priv, &token, &error);
    if (status != 0)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: wait for stop completion failed with error %d ", __func__,
                   static_cast<int>(status));
        return status;
    }
    if (error != 0)
        return -ka_err_not_found;
    if (token != KA_CIPR_PSYS_COMMAND_STOP)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "Stop sequence received spurious event (token %lld)",
                   static_cast<long long>(token));
        return -ka_err_not_found;
    }
    ka_qmz_log(ka_qmz_log_progress, kTag, "PSYS Stop Command %lld completed (token:%lld,type:%d)",
               static_cast<long long>(priv->issue_id), static_cast<long long>(token), 0);
    ka_qmz_log(ka_qmz_log_progress, kTag, "Persistent PG stopped");
    return 0;
}

int32_t _wait_start_ppg_event(psys_stage_private *priv)
{
    uint64_t token = 0;
    uint32_t error = 0;
    int32_t status = wait_once(priv, &token, &error);
    if (status != 0)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: wait_for_event Start/Stop failed with error %d ", __func__,
                   static_cast<int>(status));
        return status;
    }
    if (token != KA_CIPR_PSYS_COMMAND_START)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "Start/Stop sequence received spurious event (token %lld)",
                   static_cast<long long>(token));
        return -2;
    }
    ka_qmz_log(ka_qmz_log_progress, kTag, "PSYS Start/Stop Command %lld completed (token:%lld,type:%d)",
               static_cast<long long>(priv->issue_id), static_cast<long long>(token), 0);
    return 0;
}

psys_cmd_slot *_get_free_cmd(psys_stage_private *priv, uint32_t *index)
{
    for (uint32_t s = 0; s < ZEB_STAGE_COMMAND_SLOTS; ++s)
        // A wait on another thread hands a slot back with a release of its busy word, after its buffers.
        if (priv->slots[s].commands != nullptr && __atomic_load_n(&priv->slots[s].busy, __ATOMIC_ACQUIRE) == 0)
        {
            __atomic_store_n(&priv->slots[s].busy, 1, __ATOMIC_RELAXED);
            *index = s;
            return &priv->slots[s];
        }
    for (uint32_t s = 0; s < ZEB_STAGE_COMMAND_SLOTS; ++s)
    {
        psys_cmd_slot &slot = priv->slots[s];
        if (slot.commands != nullptr)
            continue;
        __atomic_store_n(&slot.busy, 1, __ATOMIC_RELAXED);
        const uint16_t fragments = priv->fragment_count != 0 ? priv->fragment_count : 1;
        slot.commands = static_cast<ka_cipr_psys_command **>(KA_CIPR_CALLOC(fragments, sizeof(ka_cipr_psys_command *)));
        slot.buffer_capacity = priv->mapped_terminal_count;
        slot.buffers = static_cast<ka_cipf_buffer **>(
            KA_CIPR_CALLOC(slot.buffer_capacity != 0 ? slot.buffer_capacity : 1, sizeof(ka_cipf_buffer *)));
        if (slot.commands == nullptr || slot.buffers == nullptr)
            break;
        bool made = true;
        for (uint32_t r = 0; r < fragments && made; ++r)
            made = (slot.commands[r] = _create_cmd_object(priv, s, priv->mapped_terminal_count)) != nullptr;
        if (!made)
            break;
        *index = s;
        return &slot;
    }
    ka_qmz_log(ka_qmz_log_error, kTag, "Maximum number of commands queued!");
    return nullptr;
}

// The buffers of a slot go back to their terminals' rings; the slot is free again.
int32_t release_slot(ka_cipf_stage *stage, psys_stage_private *priv, psys_cmd_slot *slot)
{
    __atomic_store_n(&slot->overdue_at_ms, 0, __ATOMIC_RELEASE);
    const uint32_t count = ka_cipf_stage_get_terminal_count(stage);
    for (uint32_t i = 0; i < count && i < ZEB_STAGE_MAX_TERMINALS; ++i)
    {
        const psys_terminal_map_entry &e = priv->mapping[i];
        if (e.terminal == nullptr || e.pg_index == ZEB_STAGE_NO_INDEX || e.pg_index >= slot->buffer_capacity)
            continue;
        ka_cipf_buffer *buffer = slot->buffers[e.pg_index];
        slot->buffers[e.pg_index] = nullptr;
        if (buffer == nullptr || terminal_base_get_property_ref(e.terminal, ZEB_PROPERTY_DATA_BARRIER) != nullptr)
            continue;
        int32_t status = _terminal_buffer_ring_push(e.terminal, buffer);
        if (status != 0)
            return status;
    }
    slot->answered = 0;
    slot->error_word = 0;
    __atomic_store_n(&slot->busy, 0, __ATOMIC_RELEASE);
    return 0;
}

// A slot given up by execute before anything was queued for it: its buffers stay with their terminals.
void abandon_slot(psys_cmd_slot *slot)
{
    __atomic_store_n(&slot->overdue_at_ms, 0, __ATOMIC_RELEASE);
    for (uint32_t i = 0; i < slot->buffer_capacity; ++i)
        slot->buffers[i] = nullptr;
    __atomic_store_n(&slot->busy, 0, __ATOMIC_RELEASE);
}

int32_t _add_terminal_buffer_to_command(ka_cipr_psys_command_config *config, ka_cipf_buffer *buffer, uint32_t index)
{
    void *value = nullptr;
    if (ka_cipf_buffer_query_reference(buffer, KA_CIPF_REFERENCE_PLATFORM, &value) != 0 || value == nullptr)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "Unregistered buffer!");
        return -2;
    }
    auto *os_buffer = static_cast<ka_cipr_buffer *>(value);
    if (os_buffer->device_id == 0)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: stale buffer, should not happen!", __func__);
        return -ka_err_argument;
    }
    if (os_buffer->device_id != KA_CIPR_PSYS_DEVICE_ID)
        return -ka_err_not_found;
    config->buffers[index] = os_buffer;
    return 0;
}

int32_t _fill_cmd_buffers(ka_cipr_psys_command_config *config, psys_cmd_slot *slot, uint16_t run, uint32_t count,
                          psys_stage_private *priv)
{
    ka_cipf_frame *input = nullptr;
    for (uint32_t i = 0; i < count && i < ZEB_STAGE_MAX_TERMINALS; ++i)
    {
        const psys_terminal_map_entry &e = priv->mapping[i];
        if (e.terminal == nullptr)
        {
            if (run == 0)
                ka_qmz_log(ka_qmz_log_progress, kTag, "%s: terminal %d skipped in fragment loop", __func__,
                           static_cast<int>(i));
            continue;
        }
        if (e.pg_index >= slot->buffer_capacity || e.pg_index >= config->buffer_count)
            return -ka_err_argument;
        ka_cipf_buffer *buffer = nullptr;
        if (run == 0)
        {
            uint32_t type = 0;
            ka_cipf_terminal_get_type(e.terminal, &type);
            int32_t status = terminal_base_get_buffer(e.terminal, &buffer);
            if (status == -ka_err_not_ready)
            {
                ka_qmz_log(ka_qmz_log_progress, kTag, "%s: qmz_err_again, request another iteration", __func__);
                return status;
            }
            if (status != 0 || buffer == nullptr)
            {
                ka_qmz_log(ka_qmz_log_error, kTag, "%s: no buffer in terminal %d", __func__,
                           static_cast<int>(ka_cipf_terminal_get_index(e.terminal)));
                // A command without one of its terminals' buffers is never queued.
                return status != 0 ? status : -ka_err_not_found;
            }
            if (i == 0 && type == KA_CIPF_TERMINAL_TYPE_FRAME_IN)
            {
                input = ka_cipf_buffer_get_frame_ref(buffer);
                if (input == nullptr)
                {
                    ka_qmz_log(ka_qmz_log_error, kTag, "%s: unable to get input frame descriptor reference", __func__);
                    return -ka_err_not_found;
                }
            }
            else if (input != nullptr && type == KA_CIPF_TERMINAL_TYPE_FRAME_OUT)
            {
                ka_cipf_frame *output = ka_cipf_buffer_get_frame_ref(buffer);
                if (output == nullptr)
                {
                    ka_qmz_log(ka_qmz_log_error, kTag, "%s: unable to get output frame descriptor reference", __func__);
                    return -ka_err_not_found;
                }
                std::memcpy(output->description + kFrameNumberOffset, input->description + kFrameNumberOffset, 4);
                std::memcpy(output->description + 16, input->description + 16, 16);
            }
        }
        else
            buffer = slot->buffers[e.pg_index];
        int32_t status = _add_terminal_buffer_to_command(config, buffer, e.pg_index);
        if (status != 0)
            return status;
        slot->buffers[e.pg_index] = buffer;
        if (terminal_base_get_property_ref(e.terminal, ZEB_PROPERTY_DATA_BARRIER) != nullptr &&
            (status = _terminal_buffer_ring_push(e.terminal, buffer)) != 0)
            return status;
    }
    if (input != nullptr)
    {
        uint8_t *extension = extension_memory(config->extension);
        if (extension == nullptr)
            return -ka_err_not_found;
        extension[24] = input->description[kFrameNumberOffset];
    }
    return 0;
}

void _pg_dump_disable_timeout(psys_stage_private *priv)
{
    ka_cipr_psys_event_config config{};
    if (ka_cipr_psys_get_event_config(priv->event, &config) != 0)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: unable to get event config", __func__);
        return;
    }
    config.timeout = ZEB_STAGE_DUMP_TIMEOUT_MS;
    ka_cipr_psys_set_event_config(priv->event, &config);
}

void _pg_dump_from_command(ka_cipf_stage *stage, ka_cipr_psys_command *command, uint16_t run)
{
    psys_stage_private *priv = zeb_stage_private(stage);
    if (priv == nullptr)
    {
        ka_qmz_log(ka_qmz_log_warning, kTag, "%s: unable to get stage_priv", __func__);
        return;
    }
    uint32_t frame_number = 0;
    ka_cipf_terminal *input = ka_cipf_stage_get_input_terminal(stage, 0);
    ka_cipf_buffer *buffer = nullptr;
    if (input == nullptr)
        ka_qmz_log(ka_qmz_log_warning, kTag, "%s: unable to get input terminal", __func__);
    else if (terminal_base_get_buffer(input, &buffer) != 0 || buffer == nullptr)
        ka_qmz_log(ka_qmz_log_warning, kTag, "%s: unable to get terminal buffer", __func__);
    else if (ka_cipf_frame *frame = ka_cipf_buffer_get_frame_ref(buffer))
        std::memcpy(&frame_number, frame->description + kFrameNumberOffset, 4);
    else
        ka_qmz_log(ka_qmz_log_warning, kTag, "%s: unable to get frame ref", __func__);
    ka_cipr_psys_command_config config{};
    if (ka_cipr_psys_get_command_config(command, &config) != 0)
        return;
    char name[1025];
    // The stage and the command name the dump; no address of the process's memory goes into a file name.
    std::snprintf(name, sizeof(name), "%s/pg_dump_%x_%llx_fg[%d]_f[%d]", ka_cipr_get_cache_path(),
                  static_cast<unsigned>(stage->uid), static_cast<unsigned long long>(config.issue_id),
                  static_cast<int>(run), static_cast<int>(frame_number));
    ka_cipr_memory memory{};
    if (config.process_group == nullptr || ka_cipr_buffer_get_memory(config.process_group, &memory) != 0 ||
        memory.cpu_ptr == nullptr)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: could not get PG", __func__);
        return;
    }
    auto *group = static_cast<ka_qmz_process_group *>(memory.cpu_ptr);
    const uint32_t id = ka_qmz_process_group_get_id(group);
    ka_qmz_log(ka_qmz_log_notice, kTag, "Dumping process group %p with PG ID %d from command %llx", memory.cpu_ptr,
               static_cast<int>(id), static_cast<unsigned long long>(config.issue_id));
    const uint8_t terminals = ka_qmz_process_group_get_terminal_count(group);
    ka_pgd_buffer_entry entries[KA_CIPR_PSYS_MAX_BUFFERS] = {};
    for (uint32_t i = 0; i < terminals && i < KA_CIPR_PSYS_MAX_BUFFERS; ++i)
    {
        ka_qmz_terminal *terminal = ka_qmz_process_group_get_terminal(group, i);
        ka_cipr_memory payload{};
        ka_cipr_buffer *os_buffer = i < config.buffer_count && config.buffers != nullptr ? config.buffers[i] : nullptr;
        int32_t status = os_buffer != nullptr ? ka_cipr_buffer_get_memory(os_buffer, &payload) : -ka_err_not_found;
        if (status != 0)
        {
            ka_qmz_log(ka_qmz_log_error, kTag, "%s: could not get terminal paylod buffer from command, ret:%d",
                       __func__, static_cast<int>(status));
            ka_qmz_terminal_set_buffer(terminal, 0);
        }
        else
        {
            entries[i].host_address = reinterpret_cast<uintptr_t>(payload.cpu_ptr);
            entries[i].size = payload.size;
        }
        uint32_t type = ka_qmz_terminal_get_type(terminal);
        uint16_t manifest_index = ka_qmz_terminal_get_manifest_index(terminal);
        if (type <= 1 && !(id == 1008 && manifest_index >= 7 && manifest_index <= 10))
            ka_qmz_terminal_set_buffer(terminal, 0);
        entries[i].device_address = ka_qmz_terminal_get_buffer(terminal);
    }
    ka_pgd_process_group_desc desc{reinterpret_cast<uintptr_t>(memory.cpu_ptr), 0xDEADBEEF, entries,
                                   static_cast<uint16_t>(terminals < KA_CIPR_PSYS_MAX_BUFFERS ? terminals : 32)};
    ka_pgd_dump_process_group(name, &desc, id);
}

void push_pending(psys_stage_private *priv, uint32_t slot)
{
    AcquireSRWLockExclusive(&priv->pending_lock);
    priv->pending[(priv->pending_head + priv->pending_count) % ZEB_STAGE_COMMAND_SLOTS] = static_cast<uint8_t>(slot);
    ++priv->pending_count;
    ReleaseSRWLockExclusive(&priv->pending_lock);
}

void remove_pending_locked(psys_stage_private *priv, uint32_t slot)
{
    uint32_t kept = 0;
    for (uint32_t i = 0; i < priv->pending_count; ++i)
    {
        const uint8_t entry = priv->pending[(priv->pending_head + i) % ZEB_STAGE_COMMAND_SLOTS];
        if (entry != slot)
            priv->pending[(priv->pending_head + kept++) % ZEB_STAGE_COMMAND_SLOTS] = entry;
    }
    priv->pending_count = kept;
}

// Takes a slot out of the frames in flight, wherever it stands; the order of the others stays.
void remove_pending(psys_stage_private *priv, uint32_t slot)
{
    AcquireSRWLockExclusive(&priv->pending_lock);
    remove_pending_locked(priv, slot);
    ReleaseSRWLockExclusive(&priv->pending_lock);
}

bool any_pending(psys_stage_private *priv)
{
    AcquireSRWLockShared(&priv->pending_lock);
    const bool any = priv->pending_count != 0;
    ReleaseSRWLockShared(&priv->pending_lock);
    return any;
}

// The oldest frame in flight, taken out of the list; -1 when none is.
int32_t take_oldest_pending(psys_stage_private *priv)
{
    AcquireSRWLockExclusive(&priv->pending_lock);
    int32_t oldest = -1;
    if (priv->pending_count != 0)
    {
        oldest = priv->pending[priv->pending_head];
        remove_pending_locked(priv, static_cast<uint32_t>(oldest));
    }
    ReleaseSRWLockExclusive(&priv->pending_lock);
    return oldest;
}

// Waits for the frame command of one run. The first frame token of the wait names its slot (*target, -1 before):
// completions arrive in the order the device finishes, which need not be the order the frames were queued in.
// Completions of slots answered earlier (by a failed wait) hand those slots back on the way.
int32_t wait_frame_command(ka_cipf_stage *stage, psys_stage_private *priv, int32_t *target, uint16_t run)
{
    for (;;)
    {
        uint64_t token = 0;
        uint32_t error = 0;
        int32_t status = wait_once(priv, &token, &error);
        if (status != 0)
        {
            ka_qmz_log(
                ka_qmz_log_error, kTag,
                "%s: wait_for_event failed with error %d while waiting for command (%d/%d) in stage with PG ID %d",
                "_psys_stage_wait", static_cast<int>(status), static_cast<int>(run + 1),
                static_cast<int>(priv->run_count), static_cast<int>(stage->uid >> 16));
            return status;
        }
        if (token == KA_CIPR_PSYS_COMMAND_START)
        {
            ka_qmz_log(ka_qmz_log_progress, kTag, "PSYS Start Command %lld completed (token:%lld,type:%d)",
                       static_cast<long long>(priv->issue_id), static_cast<long long>(token), 0);
            continue;
        }
        if (token >= ZEB_STAGE_COMMAND_SLOTS)
        {
            ka_qmz_log(ka_qmz_log_error, kTag, "Higher ID than command max count!");
            return -ka_err_argument;
        }
        psys_cmd_slot &named = priv->slots[token];
        if (__atomic_load_n(&named.busy, __ATOMIC_ACQUIRE) == 0)
        {
            ka_qmz_log(ka_qmz_log_error, kTag, "Command with given id %lld is not active",
                       static_cast<long long>(token));
            return -ka_err_argument;
        }
        if (named.answered != 0)
        {
            ka_qmz_log(ka_qmz_log_progress, kTag, "PSYS Command %lld completed late, slot released",
                       static_cast<long long>(token));
            if ((status = release_slot(stage, priv, &named)) != 0)
                return status;
            continue;
        }
        if (*target < 0)
        {
            *target = static_cast<int32_t>(token);
            remove_pending(priv, static_cast<uint32_t>(token));
        }
        else if (token != static_cast<uint64_t>(*target))
        {
            ka_qmz_log(ka_qmz_log_error, kTag, "Command with another ID received!");
            return -ka_err_not_found;
        }
        if (error != 0)
            named.error_word = error;
        ka_qmz_log(ka_qmz_log_progress, kTag, "PSYS Command %lld completed (token:%lld,type:%d)",
                   static_cast<long long>(priv->issue_id), static_cast<long long>(token), 0);
        return 0;
    }
}
} // namespace

int32_t _stop_all_ppg(psys_stage_private *priv)
{
    for (uint16_t r = 0; r < priv->run_count; ++r)
    {
        int32_t status = priv->runs[r].pair == nullptr ? -ka_err_not_found : _send_stop_ppg_cmd(priv, r);
        if (status == 0)
            status = _wait_stop_ppg_cmd(priv);
        if (status != 0)
        {
            ka_qmz_log(ka_qmz_log_error, kTag, "Failed to stop pPG!");
            return status;
        }
        priv->runs[r].token = 0;
    }
    priv->persistent_state = 0;
    return 0;
}

int32_t _psys_stage_execute(ka_cipf_stage *stage)
{
    entry(__func__);
    psys_stage_private *priv = zeb_stage_private(stage);
    if (priv == nullptr)
        return -ka_err_not_found;
    if (priv->run_count == 0 || priv->parameters == nullptr || priv->public_pg == nullptr)
        return -ka_err_not_found;
    int32_t status = 0;
    if (priv->runs[0].pair == nullptr && (status = _initialize_ppg_state_transition_cmds(priv)) != 0)
        return status;
    if (priv->run_count == 1 && priv->persistent_state == 0)
    {
        if ((status = _send_start_ppg_cmd(priv, 0)) != 0)
        {
            ka_qmz_log(ka_qmz_log_error, kTag, "Start of persistent PG failed!");
            return status;
        }
        priv->persistent_state = 1;
    }
    uint32_t index = 0;
    psys_cmd_slot *slot = _get_free_cmd(priv, &index);
    if (slot == nullptr)
        return -ka_err_full;
    const uint32_t terminals = ka_cipf_stage_get_terminal_count(stage);
    if (terminals == 0)
    {
        abandon_slot(slot);
        return -2;
    }
    // In flight, and watched, before the device sees anything: the frame may complete before execute returns.
    push_pending(priv, index);
    const uint64_t timeout = priv->event != nullptr ? priv->event->config.timeout : ZEB_STAGE_DEFAULT_TIMEOUT_MS;
    __atomic_store_n(&slot->overdue_at_ms, zeb_stage_clock_ms() + timeout, __ATOMIC_RELEASE);
    for (uint16_t r = 0; r < priv->run_count && status == 0; ++r)
    {
        if (priv->run_count > 1)
        {
            if ((status = _send_start_ppg_cmd(priv, r)) != 0)
                break;
            priv->persistent_state = 2;
        }
        ka_cipr_psys_command *command = slot->commands[r];
        ka_cipr_psys_command_config config{};
        if ((status = ka_cipr_psys_get_command_config(command, &config)) != 0)
            break;
        ka_cipr_buffer *table[KA_CIPR_PSYS_MAX_BUFFERS] = {};
        config.buffers = table;
        config.buffer_count = slot->buffer_capacity;
        if ((status = _fill_cmd_buffers(&config, slot, r, terminals, priv)) != 0)
            break;
        config.process_group = priv->current_pg_buffer;
        config.issue_id = issue_id_of(priv, command);
        config.context_word = priv->priority;
        config.manifest = priv->program_group.manifest_buffer;
        config.tail_word = reinterpret_cast<uintptr_t>(stage->client_context);
        if ((status = ka_cipr_psys_set_command_config(command, &config)) != 0)
            break;
        ka_qmz_log(ka_qmz_log_progress, kTag, "New PSYS Command: %lld, Program Group ID: %d, BufferCount %d",
                   static_cast<long long>(config.issue_id), static_cast<int>(stage->uid >> 16),
                   static_cast<int>(config.buffer_count));
        if ((status = ka_cipr_psys_queue_command(priv->context, command)) != 0)
            break;
        if ((ka_qmz_get_log_level() & ka_qmz_log_debug) != 0)
            _pg_dump_disable_timeout(priv);
        if (priv->run_count > 1)
            status = _send_stop_ppg_cmd(priv, r);
    }
    if (status != 0)
    {
        remove_pending(priv, index);
        abandon_slot(slot);
        return status;
    }
    return 0;
}

int32_t _psys_stage_wait(ka_cipf_stage *stage)
{
    entry(__func__);
    psys_stage_private *priv = zeb_stage_private(stage);
    if (priv == nullptr)
        return -ka_err_not_found;
    int32_t status = 0;
    if (priv->upstream != nullptr && (status = _psys_stage_wait(priv->upstream)) != 0)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "Db connection dlayed wait failed!");
        return status;
    }
    if (!any_pending(priv))
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: no command in flight", __func__);
        return -ka_err_not_found;
    }
    int32_t target = -1;
    for (uint16_t r = 0; r < priv->run_count; ++r)
    {
        if (priv->run_count > 1 && (status = _wait_start_ppg_event(priv)) != 0)
            break;
        if ((status = wait_frame_command(stage, priv, &target, r)) != 0)
            break;
        if ((ka_qmz_get_log_level() & ka_qmz_log_debug) != 0)
            _pg_dump_from_command(stage, priv->slots[target].commands[r], r);
        ka_qmz_log(ka_qmz_log_progress, kTag, "Assuming fragment %d done", static_cast<int>(r));
        if (priv->run_count > 1 && (status = _wait_stop_ppg_cmd(priv)) != 0)
            break;
    }
    // The wait answers for the frame its completion named, else (it failed first) for the oldest in flight.
    if (target < 0 && (target = take_oldest_pending(priv)) < 0)
        return status != 0 ? status : -ka_err_not_found;
    if (status != 0)
    {
        // The device may still use the frame's buffers: its slot stays busy until its completion arrives.
        priv->slots[target].answered = 1;
        return status;
    }
    psys_cmd_slot *slot = &priv->slots[target];
    const uint32_t error = slot->error_word;
    if ((status = release_slot(stage, priv, slot)) != 0)
        return status;
    if (error != 0)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: frame command %d failed on the device (error %u)", __func__, target,
                   error);
        return -ka_err_not_found;
    }
    return 0;
}

uint64_t zeb_stage_clock_ms()
{
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

namespace
{
psys_stage_private *psys_private_of(const ka_cipf_stage *stage)
{
    return stage != nullptr && stage->execute == _psys_stage_execute ? zeb_stage_private(stage) : nullptr;
}

bool overdue(const psys_cmd_slot &slot, uint64_t now_ms, uint64_t *at)
{
    *at = __atomic_load_n(&slot.overdue_at_ms, __ATOMIC_ACQUIRE);
    return *at != 0 && now_ms >= *at;
}
} // namespace

bool zeb_stage_has_overdue(const ka_cipf_stage *stage, uint64_t now_ms)
{
    psys_stage_private *priv = psys_private_of(stage);
    if (priv == nullptr)
        return false;
    uint64_t at = 0;
    for (const psys_cmd_slot &slot : priv->slots)
        if (overdue(slot, now_ms, &at))
            return true;
    return false;
}

uint64_t zeb_stage_next_overdue(const ka_cipf_stage *stage)
{
    psys_stage_private *priv = psys_private_of(stage);
    if (priv == nullptr)
        return 0;
    uint64_t next = 0;
    for (const psys_cmd_slot &slot : priv->slots)
    {
        const uint64_t at = __atomic_load_n(&slot.overdue_at_ms, __ATOMIC_ACQUIRE);
        if (at != 0 && (next == 0 || at < next))
            next = at;
    }
    return next;
}

uint32_t zeb_stage_cancel_overdue(ka_cipf_stage *stage, uint64_t now_ms)
{
    psys_stage_private *priv = psys_private_of(stage);
    if (priv == nullptr || priv->context == nullptr)
        return 0;
    const uint64_t timeout = priv->event != nullptr ? priv->event->config.timeout : ZEB_STAGE_DEFAULT_TIMEOUT_MS;
    const uint16_t fragments = priv->fragment_count != 0 ? priv->fragment_count : 1;
    uint32_t cancelled = 0;
    for (uint32_t s = 0; s < ZEB_STAGE_COMMAND_SLOTS; ++s)
    {
        psys_cmd_slot &slot = priv->slots[s];
        uint64_t at = 0;
        // Claimed by moving its time on: a wait that hands the slot back meanwhile (its completion came after all)
        // clears the time, and the claim fails.
        if (!overdue(slot, now_ms, &at))
            continue;
        // The device has answered (its completion waits for the stage's wait, which may stand behind other work on
        // its queue): nothing is left at the device to cancel, and nothing to cancel again.
        if (ka_cipr_psys_event_has_completion(priv->event, s))
        {
            __atomic_compare_exchange_n(&slot.overdue_at_ms, &at, 0, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE);
            continue;
        }
        if (!__atomic_compare_exchange_n(&slot.overdue_at_ms, &at, now_ms + timeout, false, __ATOMIC_ACQ_REL,
                                         __ATOMIC_ACQUIRE))
            continue;
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: command %u of stage with PG ID %d not completed in %u ms, cancelled",
                   __func__, s, static_cast<int>(stage->uid >> 16), static_cast<unsigned>(timeout));
        for (uint32_t r = 0; r < fragments && slot.commands != nullptr; ++r)
        {
            const int32_t status =
                slot.commands[r] != nullptr ? ka_cipr_psys_cancel_command(priv->context, slot.commands[r]) : 0;
            if (status != 0)
                ka_qmz_log(ka_qmz_log_error, kTag, "%s: cancel of command %u (%u) refused: %d", __func__, s, r,
                           static_cast<int>(status));
        }
        ++cancelled;
    }
    return cancelled;
}

void _psys_stage_destroy(ka_cipf_stage *stage)
{
    entry(__func__);
    psys_stage_private *priv = zeb_stage_private(stage);
    if (priv == nullptr)
        return;
    if (priv->persistent_state != 0)
        _stop_all_ppg(priv);
    ka_cipr_psys_destroy_event(priv->event);
    priv->event = nullptr;
    const uint16_t fragments = priv->fragment_count != 0 ? priv->fragment_count : 1;
    for (psys_cmd_slot &slot : priv->slots)
    {
        if (slot.commands == nullptr)
            break;
        KA_CIPR_FREE(slot.buffers);
        for (uint32_t r = 0; r < fragments; ++r)
            destroy_command_and_extension(slot.commands[r], false);
        KA_CIPR_FREE(slot.commands);
        slot.commands = nullptr;
    }
    for (psys_ppg_run &run : priv->runs)
    {
        if (run.pair == nullptr)
            break;
        destroy_command_and_extension(run.pair[0], true);
        destroy_command_and_extension(run.pair[1], false);
        KA_CIPR_FREE(run.pair);
        KA_CIPR_FREE(run.reserved);
        run.pair = nullptr;
    }
    if (priv->program_group.manifest_buffer != nullptr)
        ka_cipr_buffer_destroy(priv->program_group.manifest_buffer);
    if (priv->parameter_buffer != nullptr)
        ka_cipr_buffer_destroy(priv->parameter_buffer);
    priv->program_group.manifest_buffer = nullptr;
    priv->parameter_buffer = nullptr;
    priv->parameters = nullptr;
    _destroy_public_process_group(priv);
}
