#include "cipf/cipf_terminal.h"

#include "cipf/cipf_buffer_ring.h"
#include "cipf/cipf_container.h"
#include "cipf/cipf_log.h"
#include "cipf/cipf_stage.h"
#include "cipf/terminal_base.h"
#include "cipr/ka_cipr_memory.h"
#include "cipr/ka_err.h"

namespace
{
const char kTag[] = "CIPF_TERMINAL[XOS]";

void entry(const ka_cipf_terminal *terminal, const char *function)
{
    cipf_log_entry(kTag, terminal != nullptr ? terminal->log_context : nullptr, function);
}

typedef int32_t (*format_handler)(ka_cipf_terminal *terminal, const ka_cipf_frame_format *format);

const format_handler kHandlers[] = {
    _format_state_transition_host_or_validate, // unset
    _format_state_transition_propagate,        // hosting
    _format_state_transition_error,            // validating
    _format_state_transition_error,            // propagating
    _format_state_transition_host_or_validate, // set
};

format_handler handler_for(uint32_t state)
{
    if (state >= sizeof(kHandlers) / sizeof(kHandlers[0]))
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: no entry for state %d", "_format_state_transition",
                   static_cast<int32_t>(state));
        return nullptr;
    }
    return kHandlers[state];
}

uint32_t stage_index(const ka_cipf_terminal *terminal)
{
    return terminal->stage != nullptr ? terminal->stage->index : 0;
}

// Runs a terminal's handlers, at least once (a set format is negotiated afresh), until its state is set; any
// failure leaves the terminal unset.
int32_t run_to_set(ka_cipf_terminal *terminal, ka_cipf_format_record *record, const ka_cipf_frame_format *format)
{
    do
    {
        format_handler handler = handler_for(record->state);
        int32_t status = handler != nullptr ? handler(terminal, format) : -ka_err_not_found;
        if (status != 0)
        {
            record->state = KA_CIPF_FORMAT_STATE_UNSET;
            return status;
        }
    } while (record->state != KA_CIPF_FORMAT_STATE_SET);
    return 0;
}
} // namespace

ka_cipf_terminal *ka_cipf_terminal_create()
{
    cipf_log_entry(kTag, nullptr, __func__);
    return static_cast<ka_cipf_terminal *>(ka_cipr_calloc(1, sizeof(ka_cipf_terminal), __func__, __FILE__, __LINE__));
}

void ka_cipf_terminal_destroy(ka_cipf_terminal *terminal)
{
    entry(terminal, __func__);
    if (terminal == nullptr)
        return;
    ka_cipf_buffer_ring_destroy(terminal->delay_ring);
    terminal->delay_ring = nullptr;
    if (terminal->destroy_hook != nullptr)
        terminal->destroy_hook(terminal);
    ka_cipf_container_destroy(terminal->properties);
    ka_cipr_free(terminal, __func__);
}

int32_t ka_cipf_terminal_get_type(const ka_cipf_terminal *terminal, uint32_t *type)
{
    entry(terminal, __func__);
    if (terminal == nullptr || type == nullptr)
        return -ka_err_argument;
    *type = terminal->type;
    return 0;
}

uint32_t ka_cipf_terminal_get_uid(const ka_cipf_terminal *terminal)
{
    return terminal != nullptr ? terminal->uid : 0;
}

uint32_t ka_cipf_terminal_get_index(const ka_cipf_terminal *terminal)
{
    return terminal != nullptr ? terminal->index : 0xFFFFFFFF;
}

uint8_t ka_cipf_terminal_is_enabled(const ka_cipf_terminal *terminal)
{
    return terminal != nullptr ? terminal->enabled : 0;
}

ka_cipf_stage *ka_cipf_terminal_get_stage(const ka_cipf_terminal *terminal)
{
    return terminal != nullptr ? terminal->stage : nullptr;
}

ka_cipf_terminal *ka_cipf_terminal_get_remote(const ka_cipf_terminal *terminal)
{
    entry(terminal, __func__);
    return terminal_base_get_remote(terminal);
}

int32_t ka_cipf_terminal_get_association(const ka_cipf_terminal *terminal, ka_cipf_association *association)
{
    entry(terminal, __func__);
    if (terminal == nullptr || terminal->stage == nullptr || association == nullptr)
        return -ka_err_argument;
    association->terminal_uid = terminal->uid;
    return ka_cipf_stage_get_association(terminal->stage, association);
}

ka_cipf_buffer *ka_cipf_terminal_get_current_buffer(const ka_cipf_terminal *terminal)
{
    return terminal != nullptr ? terminal->current_buffer : nullptr;
}

ka_cipf_format_record *ka_cipf_terminal_get_format_ref(const ka_cipf_terminal *terminal)
{
    entry(terminal, __func__);
    if (terminal == nullptr)
        return nullptr;
    ka_cipf_terminal *host = terminal_base_get_remote_if_host(terminal);
    return terminal_base_get_format(host != nullptr ? host : terminal);
}

int32_t ka_cipf_terminal_get_format(const ka_cipf_terminal *terminal, ka_cipf_frame_format *format)
{
    entry(terminal, __func__);
    if (terminal == nullptr || format == nullptr)
        return -ka_err_argument;
    const ka_cipf_format_record *record = ka_cipf_terminal_get_format_ref(terminal);
    if (record == nullptr)
        return -ka_err_not_found;
    *format = record->format;
    return 0;
}

int32_t ka_cipf_terminal_set_format(ka_cipf_terminal *terminal, const ka_cipf_frame_format *format)
{
    entry(terminal, __func__);
    if (terminal == nullptr || terminal->stage == nullptr)
        return -ka_err_not_found;
    if (format == nullptr)
        return -ka_err_argument;
    ka_qmz_log(ka_qmz_log_progress, kTag, "%s : stage %u, terminal %u", __func__, stage_index(terminal),
               terminal->index);
    ka_cipf_format_record *record = terminal_base_get_format(terminal);
    if (record == nullptr)
        return -ka_err_not_found;
    // The client's format is copied: a handler may overwrite the record it came from.
    const ka_cipf_frame_format requested = *format;
    return run_to_set(terminal, record, &requested);
}

int32_t _format_state_transition(ka_cipf_terminal *terminal, const ka_cipf_frame_format *format)
{
    const ka_cipf_format_record *record = terminal_base_get_format(terminal);
    if (record == nullptr)
        return -ka_err_not_found;
    format_handler handler = handler_for(record->state);
    return handler != nullptr ? handler(terminal, format) : -ka_err_not_found;
}

int32_t _format_state_transition_host_or_validate(ka_cipf_terminal *terminal, const ka_cipf_frame_format *format)
{
    ka_cipf_format_record *record = terminal_base_get_format(terminal);
    if (record == nullptr)
        return -ka_err_not_found;
    ka_cipf_terminal *peer = terminal_base_get_remote(terminal);
    // Decided before the backend runs: a hosting backend may already have negotiated a corrected format of its
    // own, which must not be overwritten by the one it was offered.
    bool hosting = false;
    if (peer != nullptr)
    {
        const ka_cipf_format_record *peer_record = terminal_base_get_format(peer);
        if (peer_record == nullptr)
            return -ka_err_not_found;
        record->state = peer_record->state == KA_CIPF_FORMAT_STATE_PROPAGATING ? KA_CIPF_FORMAT_STATE_VALIDATING
                                                                               : KA_CIPF_FORMAT_STATE_HOSTING;
        hosting = record->state == KA_CIPF_FORMAT_STATE_HOSTING;
        ka_qmz_log(ka_qmz_log_notice, kTag, "%s : stage %u, terminal %u : %s set format", __func__,
                   stage_index(terminal), terminal->index,
                   record->state == KA_CIPF_FORMAT_STATE_VALIDATING ? "validating" : "hosting");
    }
    if (terminal_base_set_format(terminal, format) != 0)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "E:%s : format rejected! stage %u, terminal %u", __func__,
                   stage_index(terminal), terminal->index);
        return -ka_err_argument;
    }
    if (hosting)
    {
        // Left unset by the backend's own negotiation, which failed: offering the format again would only repeat it.
        if (record->state == KA_CIPF_FORMAT_STATE_UNSET)
        {
            ka_qmz_log(ka_qmz_log_error, kTag, "E:%s : format rejected! stage %u, terminal %u", __func__,
                       stage_index(terminal), terminal->index);
            return -ka_err_argument;
        }
        return 0;
    }
    return terminal_base_store_format(terminal, format, KA_CIPF_FORMAT_STATE_SET);
}

int32_t _format_state_transition_propagate(ka_cipf_terminal *terminal, const ka_cipf_frame_format *format)
{
    ka_cipf_format_record *record = terminal_base_get_format(terminal);
    if (record == nullptr)
        return -ka_err_not_found;
    int32_t status = terminal_base_store_format(terminal, format, KA_CIPF_FORMAT_STATE_PROPAGATING);
    if (status != 0)
        return status;
    ka_cipf_terminal *peer = terminal_base_get_remote(terminal);
    if (peer == nullptr)
        return -ka_err_not_found;
    entry(peer, "ka_cipf_terminal_set_format");
    ka_qmz_log(ka_qmz_log_progress, kTag, "%s : stage %u, terminal %u", "ka_cipf_terminal_set_format",
               stage_index(peer), peer->index);
    ka_cipf_format_record *peer_record = terminal_base_get_format(peer);
    if (peer->stage == nullptr || peer_record == nullptr)
        return -ka_err_not_found;
    status = run_to_set(peer, peer_record, &record->format);
    if (status != 0)
        return status;
    record->state = KA_CIPF_FORMAT_STATE_SET;
    return 0;
}

int32_t _format_state_transition_error(ka_cipf_terminal *terminal, const ka_cipf_frame_format *)
{
    if (terminal_base_get_format(terminal) == nullptr)
        return -ka_err_not_found;
    ka_qmz_log(ka_qmz_log_error, kTag, "%s: recursive set format rejected!", __func__);
    return -ka_err_data;
}

int32_t ka_cipf_terminal_add_property(ka_cipf_terminal *terminal, uint32_t uid, ka_cipf_property *property)
{
    entry(terminal, __func__);
    if (terminal == nullptr || property == nullptr)
        return -ka_err_argument;
    return terminal_base_add_property(terminal, uid, property);
}

int32_t ka_cipf_terminal_get_property(ka_cipf_terminal *terminal, ka_cipf_property *property)
{
    entry(terminal, __func__);
    if (terminal == nullptr || property == nullptr)
        return -ka_err_argument;
    return terminal_base_get_property(terminal, property);
}

int32_t ka_cipf_terminal_set_property(ka_cipf_terminal *terminal, ka_cipf_property *property)
{
    entry(terminal, __func__);
    if (terminal == nullptr || property == nullptr)
        return -ka_err_argument;
    return terminal_base_set_property(terminal, property);
}

int32_t ka_cipf_terminal_get_property_by_uid(ka_cipf_terminal *terminal, uint32_t uid, ka_cipf_property *property)
{
    entry(terminal, __func__);
    if (terminal == nullptr || property == nullptr)
        return -ka_err_argument;
    return terminal_base_get_property_by_uid(terminal, uid, property);
}

int32_t ka_cipf_terminal_set_property_by_uid(ka_cipf_terminal *terminal, uint32_t uid, ka_cipf_property *property)
{
    entry(terminal, __func__);
    if (terminal == nullptr || property == nullptr)
        return -ka_err_argument;
    return terminal_base_set_property_by_uid(terminal, uid, property);
}

ka_cipf_property *ka_cipf_terminal_get_property_ref(const ka_cipf_terminal *terminal, uint32_t uid)
{
    entry(terminal, __func__);
    return terminal_base_get_property_ref(terminal, uid);
}
