#include <cstring>

#include "cipf/cipf_buffer.h"
#include "cipf/cipf_buffer_ring.h"
#include "cipf/cipf_connection.h"
#include "cipf/cipf_container.h"
#include "cipf/cipf_log.h"
#include "cipf/cipf_property.h"
#include "cipf/terminal_base.h"
#include "cipf/terminal_base_internal.h"
#include "cipr/ka_err.h"

namespace
{
void entry(const ka_cipf_terminal *terminal, const char *function)
{
    cipf_log_entry(kTerminalBaseTag, terminal != nullptr ? terminal->log_context : nullptr, function);
}

bool is_frame_terminal(const ka_cipf_terminal *terminal)
{
    return terminal->type == KA_CIPF_TERMINAL_TYPE_FRAME_IN || terminal->type == KA_CIPF_TERMINAL_TYPE_FRAME_OUT;
}

bool is_producer(const ka_cipf_terminal *terminal)
{
    return terminal->type == KA_CIPF_TERMINAL_TYPE_FRAME_OUT || terminal->type == KA_CIPF_TERMINAL_TYPE_PARAM_OUT;
}

bool is_consumer(const ka_cipf_terminal *terminal)
{
    return terminal->type == KA_CIPF_TERMINAL_TYPE_FRAME_IN || terminal->type == KA_CIPF_TERMINAL_TYPE_PARAM_IN;
}

int32_t check_frame(const ka_cipf_terminal *terminal, const ka_cipf_buffer *buffer, const char *function)
{
    if (is_frame_terminal(terminal) && buffer->payload_tag != KA_CIPF_BUFFER_TAG_FRAME)
    {
        ka_qmz_log(ka_qmz_log_error, kTerminalBaseTag, "%s: not a frame", function);
        return -ka_err_argument;
    }
    return 0;
}

// The terminal whose backend states the requirement of T's connection.
int32_t select_origin(ka_cipf_terminal *terminal, ka_cipf_terminal **origin)
{
    const terminal_base_private *base = terminal_base_get_private(terminal);
    if (base == nullptr)
        return -ka_err_not_found;
    ka_cipf_terminal *peer = terminal_base_get_remote(terminal);
    if (peer == nullptr)
    {
        *origin = terminal;
        return 0;
    }
    const terminal_base_private *peer_base = terminal_base_get_private(peer);
    if (peer_base == nullptr)
        return -ka_err_not_found;
    bool own = base->get_buffer_requirement != nullptr;
    bool peers = peer_base->get_buffer_requirement != nullptr;
    if (own && !peers)
        *origin = terminal;
    else if (peers && !own)
        *origin = peer;
    else
        *origin = terminal_base_get_remote_if_host(terminal) == peer ? peer : terminal;
    return 0;
}

int32_t ask_origin(ka_cipf_terminal *origin, ka_cipf_buffer *buffer)
{
    const terminal_base_private *base = terminal_base_get_private(origin);
    if (base == nullptr)
        return -ka_err_not_found;
    if (base->get_buffer_requirement != nullptr)
    {
        ka_qmz_log(ka_qmz_log_progress, kTerminalBaseTag, "%s: stage %u, terminal %u:", __func__,
                   terminal_stage_index(origin), origin->index);
        return base->get_buffer_requirement(origin, buffer);
    }
    ka_qmz_log(ka_qmz_log_progress, kTerminalBaseTag, "%s: base implementation stage %u, terminal %u:", __func__,
               terminal_stage_index(origin), origin->index);
    if (origin->enabled == 0)
    {
        ka_qmz_log(ka_qmz_log_progress, kTerminalBaseTag, "%s: terminal is disabled", __func__);
        return -ka_err_end;
    }
    return 0;
}

int32_t frame_requirement(ka_cipf_terminal *terminal, ka_cipf_buffer *buffer)
{
    if (terminal->stage == nullptr)
        return -ka_err_argument;
    ka_qmz_log(ka_qmz_log_progress, kTerminalBaseTag, "%s: stage %u, terminal %u", __func__,
               terminal_stage_index(terminal), terminal->index);
    ka_cipf_terminal *origin = nullptr;
    if (select_origin(terminal, &origin) != 0 || origin == nullptr)
        return -ka_err_not_found;
    int32_t status = ask_origin(origin, buffer);
    if (status != 0)
        return status;
    void *reference = nullptr;
    if (ka_cipf_buffer_query_reference(buffer, KA_CIPF_REFERENCE_TERMINAL, &reference) == 0 && reference != nullptr)
        return reference == origin ? 0 : -ka_err_not_found;
    const ka_cipf_format_record *record = terminal_base_get_format(origin);
    if (record == nullptr || record->state != KA_CIPF_FORMAT_STATE_SET)
        return -ka_err_not_found;
    status = ka_cipf_buffer_allocate_payload(buffer, sizeof(ka_cipf_frame));
    if (status != 0)
        return status;
    std::memset(buffer->payload, 0, sizeof(ka_cipf_frame));
    buffer->payload_tag = KA_CIPF_BUFFER_TAG_FRAME;
    return ka_cipf_buffer_add_reference(buffer, KA_CIPF_REFERENCE_TERMINAL, origin);
}

int32_t parameter_requirement(ka_cipf_terminal *terminal, ka_cipf_buffer *buffer)
{
    ka_cipf_terminal *origin = nullptr;
    if (select_origin(terminal, &origin) != 0 || origin == nullptr)
        return -ka_err_not_found;
    int32_t status = ask_origin(origin, buffer);
    if (status != 0)
        return status;
    uint64_t total = 0;
    uint32_t count = terminal_base_get_num_properties(origin);
    for (uint32_t i = 0; i < count; ++i)
    {
        const ka_cipf_property *property = terminal_base_get_property_ref_by_index(origin, i);
        if (property == nullptr || property->association_type != KA_CIPF_ASSOCIATION_BUFFER_DESCRIPTOR)
            continue;
        if (property->payload_size == 0)
        {
            ka_qmz_log(ka_qmz_log_error, kTerminalBaseTag, "Size of property %x not specified", property->uid);
            return -ka_err_data;
        }
        total += property->payload_size;
    }
    // A buffer of no bytes would be handed out and registered as if it carried the terminal's sections.
    if (total == 0)
    {
        ka_qmz_log(ka_qmz_log_error, kTerminalBaseTag, "%s: terminal %x describes no bytes", __func__, origin->uid);
        return -ka_err_data;
    }
    if (total > UINT32_MAX)
    {
        ka_qmz_log(ka_qmz_log_error, kTerminalBaseTag, "%s: sections of terminal %x exceed 32 bits", __func__,
                   origin->uid);
        return -ka_err_argument;
    }
    buffer->payload_tag = origin->uid;
    buffer->payload_size = static_cast<uint32_t>(total);
    buffer->payload = nullptr;
    return ka_cipf_buffer_add_reference(buffer, KA_CIPF_REFERENCE_TERMINAL, origin);
}

int32_t call_push(ka_cipf_terminal *terminal)
{
    const terminal_base_private *base = terminal_base_get_private(terminal);
    if (base == nullptr)
        return -ka_err_not_found;
    if (base->push == nullptr)
        return 0;
    ka_qmz_log(ka_qmz_log_progress, kTerminalBaseTag, "%s: PUSH stage %u, terminal %u:", "_call_ops_terminal_push",
               terminal_stage_index(terminal), terminal->index);
    return base->push(terminal, terminal->current_buffer);
}

ka_cipf_terminal *host_of(const ka_cipf_connection *connection)
{
    return connection->host_flag == KA_CIPF_CONNECTION_SOURCE_HOSTS ? connection->source : connection->sink;
}

int32_t register_with(ka_cipf_terminal *terminal, ka_cipf_buffer *buffer, bool unregister)
{
    if (terminal == nullptr)
        return -ka_err_argument;
    const terminal_base_private *base = terminal_base_get_private(terminal);
    if (base == nullptr)
        return -ka_err_argument;
    terminal_base_buffer_operation operation = unregister ? base->unregister_buffer : base->register_buffer;
    int32_t status = operation != nullptr ? operation(terminal, buffer) : 0;
    if (status != 0)
        return status;
    ka_cipf_terminal *peer = terminal_base_get_remote(terminal);
    if (peer == nullptr)
        return 0;
    const terminal_base_private *peer_base = terminal_base_get_private(peer);
    if (peer_base == nullptr)
        return -ka_err_argument;
    operation = unregister ? peer_base->unregister_buffer : peer_base->register_buffer;
    return operation != nullptr ? operation(peer, buffer) : 0;
}

// Pushes the source's buffer into its delay ring and hands out the oldest once the delay is filled.
int32_t through_delay_ring(ka_cipf_terminal *source, ka_cipf_buffer **buffer)
{
    int32_t status = ka_cipf_buffer_ring_push(source->delay_ring, source->current_buffer);
    if (status != 0)
        return status;
    source->current_buffer = nullptr;
    if (!ka_cipf_buffer_ring_full(source->delay_ring))
        return -ka_err_not_ready;
    return ka_cipf_buffer_ring_pop(source->delay_ring, buffer);
}

void destroy_implicit_feed_ring(ka_cipf_terminal *terminal)
{
    terminal_base_private *base = terminal_base_get_private(terminal);
    if (base == nullptr)
        return;
    ka_cipf_buffer_ring_destroy(base->implicit_feed_ring);
    base->implicit_feed_ring = nullptr;
}
} // namespace

int32_t terminal_base_set_buffer_operations(ka_cipf_terminal *terminal, terminal_base_pull_operation pull,
                                            terminal_base_buffer_operation push,
                                            terminal_base_buffer_operation get_buffer_requirement,
                                            terminal_base_buffer_operation register_buffer,
                                            terminal_base_buffer_operation unregister_buffer)
{
    entry(terminal, __func__);
    if (terminal == nullptr)
        return -ka_err_argument;
    terminal_base_private *base = terminal_base_get_private(terminal);
    if (base == nullptr)
        return -ka_err_argument;
    base->pull = pull;
    base->push = push;
    base->get_buffer_requirement = get_buffer_requirement;
    base->register_buffer = register_buffer;
    base->unregister_buffer = unregister_buffer;
    return 0;
}

int32_t terminal_base_get_buffer_requirement(ka_cipf_terminal *terminal, ka_cipf_buffer *buffer)
{
    entry(terminal, __func__);
    if (terminal == nullptr || buffer == nullptr)
        return -ka_err_argument;
    return is_frame_terminal(terminal) ? frame_requirement(terminal, buffer) : parameter_requirement(terminal, buffer);
}

int32_t terminal_base_register_buffer(ka_cipf_terminal *terminal, ka_cipf_buffer *buffer)
{
    entry(terminal, __func__);
    return register_with(terminal, buffer, false);
}

int32_t terminal_base_unregister_buffer(ka_cipf_terminal *terminal, ka_cipf_buffer *buffer)
{
    entry(terminal, __func__);
    return register_with(terminal, buffer, true);
}

int32_t terminal_base_set_current_buffer(ka_cipf_terminal *terminal, ka_cipf_buffer *buffer)
{
    entry(terminal, __func__);
    if (terminal == nullptr || terminal->stage == nullptr || buffer == nullptr)
        return -ka_err_argument;
    int32_t status = check_frame(terminal, buffer, __func__);
    if (status != 0)
        return status;
    const ka_cipf_connection *connection = terminal_base_get_connection(terminal);
    ka_cipf_terminal *peer = terminal_base_get_remote(terminal);
    if (peer == nullptr || connection == nullptr)
    {
        terminal->current_buffer = buffer;
        return call_push(terminal);
    }
    terminal_base_private *base = terminal_base_get_private(terminal);
    if (base == nullptr)
        return -ka_err_not_found;
    ka_cipf_terminal *host = host_of(connection);
    if (host == nullptr)
        return -ka_err_not_found;
    ka_qmz_log(ka_qmz_log_progress, kTerminalBaseTag, "%s: stage %u, terminal %u", __func__, terminal_stage_index(host),
               host->index);
    host->current_buffer = buffer;
    status = call_push(host);
    if (status != 0)
    {
        host->current_buffer = nullptr;
        return status;
    }
    if (base->implicit_feed_count > 0)
    {
        if (base->implicit_feed_ring != nullptr && host->current_buffer != nullptr)
        {
            status = ka_cipf_buffer_ring_push(base->implicit_feed_ring, host->current_buffer);
            if (status != 0)
                return status;
        }
        host->current_buffer = nullptr;
        --base->implicit_feed_count;
    }
    return 0;
}

int32_t terminal_base_get_current_buffer(ka_cipf_terminal *terminal, ka_cipf_buffer **buffer)
{
    entry(terminal, __func__);
    if (terminal == nullptr || terminal->stage == nullptr || buffer == nullptr)
        return -ka_err_argument;
    const terminal_base_private *base = terminal_base_get_private(terminal);
    if (base == nullptr)
        return -ka_err_not_found;
    const ka_cipf_connection *connection = terminal_base_get_connection(terminal);
    ka_cipf_terminal *peer = terminal_base_get_remote(terminal);
    if (peer == nullptr || connection == nullptr)
    {
        if (base->pull != nullptr)
            return base->pull(terminal, buffer);
        *buffer = terminal->current_buffer;
        terminal->current_buffer = nullptr;
        return 0;
    }
    if (connection->host_flag == KA_CIPF_CONNECTION_SINK_HOSTS)
    {
        ka_cipf_terminal *sink = connection->sink;
        if (sink->delay_ring != nullptr)
        {
            int32_t status = ka_cipf_buffer_ring_pop(sink->delay_ring, buffer);
            if (status != 0)
                return status;
        }
        else
        {
            *buffer = sink->current_buffer;
        }
        sink->current_buffer = nullptr;
        return 0;
    }
    ka_cipf_terminal *source = connection->source;
    const terminal_base_private *source_base = terminal_base_get_private(source);
    if (source_base == nullptr)
        return -ka_err_not_found;
    if (source_base->pull != nullptr)
        source_base->pull(source, &source->current_buffer);
    if (source->delay_ring == nullptr)
    {
        *buffer = source->current_buffer;
        source->current_buffer = nullptr;
        return 0;
    }
    return through_delay_ring(source, buffer);
}

int32_t terminal_base_get_buffer(ka_cipf_terminal *terminal, ka_cipf_buffer **buffer)
{
    entry(terminal, __func__);
    if (terminal == nullptr || buffer == nullptr)
        return -ka_err_argument;
    const ka_cipf_connection *connection = terminal_base_get_connection(terminal);
    ka_cipf_terminal *peer = terminal_base_get_remote(terminal);
    if (peer == nullptr || connection == nullptr)
    {
        *buffer = terminal->current_buffer;
        return 0;
    }
    if (is_producer(terminal))
    {
        if (terminal->current_buffer != nullptr)
        {
            *buffer = terminal->current_buffer;
            return 0;
        }
        if (peer->current_buffer != nullptr)
        {
            const terminal_base_private *peer_base = terminal_base_get_private(peer);
            if (peer_base != nullptr && peer_base->pull != nullptr)
                return peer_base->pull(terminal, buffer);
            terminal->current_buffer = peer->current_buffer;
            *buffer = peer->current_buffer;
            peer->current_buffer = nullptr;
            return 0;
        }
        terminal_base_private *base = terminal_base_get_private(terminal);
        if (base == nullptr || base->implicit_feed_ring == nullptr)
            return -ka_err_unsupported;
        if (ka_cipf_buffer_ring_pop(base->implicit_feed_ring, buffer) != 0)
            return -ka_err_unsupported;
        // Drained once: the producer draws from its consumer's returns from now on.
        if (ka_cipf_buffer_ring_empty(base->implicit_feed_ring))
        {
            ka_cipf_buffer_ring_destroy(base->implicit_feed_ring);
            base->implicit_feed_ring = nullptr;
        }
        terminal->current_buffer = *buffer;
        return 0;
    }
    if (!is_consumer(terminal))
        return -ka_err_argument;
    if (connection->host_flag == KA_CIPF_CONNECTION_SINK_HOSTS)
    {
        if (terminal->delay_ring == nullptr)
        {
            *buffer = terminal->current_buffer;
            return 0;
        }
        return ka_cipf_buffer_ring_pop(terminal->delay_ring, buffer);
    }
    ka_cipf_terminal *source = connection->source;
    const terminal_base_private *source_base = terminal_base_get_private(source);
    if (source_base == nullptr)
        return -ka_err_not_found;
    if (source_base->pull != nullptr)
    {
        int32_t status = source_base->pull(source, &source->current_buffer);
        if (status != 0)
            return status;
        if (source->current_buffer == nullptr)
            return 0;
    }
    else if (source->current_buffer == nullptr)
    {
        ka_qmz_log(ka_qmz_log_error, kTerminalBaseTag, "%s: no buffer or pull op!", __func__);
        return -ka_err_data;
    }
    if (source->delay_ring == nullptr)
    {
        terminal->current_buffer = source->current_buffer;
        *buffer = source->current_buffer;
        return 0;
    }
    ka_cipf_buffer *delayed = nullptr;
    int32_t status = through_delay_ring(source, &delayed);
    if (status != 0)
        return status;
    terminal->current_buffer = delayed;
    *buffer = delayed;
    return 0;
}

int32_t terminal_base_set_buffer(ka_cipf_terminal *terminal, ka_cipf_buffer *buffer)
{
    entry(terminal, __func__);
    if (terminal == nullptr || buffer == nullptr || terminal->stage == nullptr)
        return -ka_err_argument;
    int32_t status = check_frame(terminal, buffer, __func__);
    if (status != 0)
        return status;
    ka_cipf_terminal *peer = terminal_base_get_remote(terminal);
    if (peer == nullptr)
    {
        terminal->current_buffer = buffer;
        return 0;
    }
    if (peer->delay_ring != nullptr)
    {
        status = ka_cipf_buffer_ring_push(peer->delay_ring, buffer);
        if (status != 0)
            return status;
    }
    else
    {
        peer->current_buffer = buffer;
    }
    return call_push(peer);
}

int32_t terminal_base_set_delay_mode(ka_cipf_terminal *terminal, uint32_t delay)
{
    entry(terminal, __func__);
    if (terminal == nullptr || delay == 0)
        return -ka_err_argument;
    if (is_consumer(terminal))
    {
        ka_qmz_log(ka_qmz_log_error, kTerminalBaseTag, "%s: not implemented for consumer", __func__);
        return -ka_err_not_found;
    }
    terminal_base_private *base = terminal_base_get_private(terminal);
    if (base == nullptr)
        return -ka_err_argument;
    // Both rings hold delay + 1 buffers; the delay comes from the client and must leave room for that.
    if (delay >= KA_CIPF_BUFFER_RING_MAX_DEPTH)
    {
        ka_qmz_log(ka_qmz_log_error, kTerminalBaseTag, "%s: delay %u exceeds %u frames", __func__, delay,
                   static_cast<uint32_t>(KA_CIPF_BUFFER_RING_MAX_DEPTH - 1));
        return -ka_err_argument;
    }
    ka_cipf_buffer_ring_destroy(terminal->delay_ring);
    terminal->delay_ring = ka_cipf_buffer_ring_create(delay + 1, 0, 0);
    if (terminal->delay_ring == nullptr)
        return -ka_err_nomemory;
    base->implicit_feed_count = delay;
    terminal->destroy_hook = destroy_implicit_feed_ring;
    ka_cipf_buffer_ring_destroy(base->implicit_feed_ring);
    base->implicit_feed_ring = ka_cipf_buffer_ring_create(delay + 1, 0, 0);
    if (base->implicit_feed_ring == nullptr)
    {
        ka_cipf_buffer_ring_destroy(terminal->delay_ring);
        terminal->delay_ring = nullptr;
        return -ka_err_nomemory;
    }
    return 0;
}
