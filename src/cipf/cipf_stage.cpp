#include "cipf/cipf_stage.h"

#include "cipf/cipf_buffer.h"
#include "cipf/cipf_log.h"
#include "cipf/cipf_terminal.h"
#include "cipf/terminal_base.h"
#include "cipr/ka_cipr_memory.h"
#include "cipr/ka_err.h"
#include "cipr/ka_tfw.h"

namespace
{
const char kTag[] = "CIPF_STAGE[XOS]";

void entry(const ka_cipf_stage *stage, const char *function)
{
    cipf_log_entry(kTag, stage != nullptr ? stage->log_context : nullptr, function);
}

ka_cipf_property *first_property(const ka_cipf_stage *stage)
{
    return stage->properties != nullptr ? static_cast<ka_cipf_property *>(stage->properties->data) : nullptr;
}

bool is_private(const ka_cipf_property *property)
{
    return property != nullptr && property->payload_uid == KA_CIPF_PAYLOAD_PRIVATE;
}

ka_cipf_property *stored_property(const ka_cipf_stage *stage, uint32_t uid)
{
    for (const ka_list *element = stage->properties; element != nullptr; element = element->next)
    {
        auto *property = static_cast<ka_cipf_property *>(element->data);
        if (property != nullptr && property->uid == uid)
            return property;
    }
    return nullptr;
}

// The backend's operation is cleared for the length of its own call, so that it can reach the stage-base
// default on the same stage without calling itself again.
int32_t call_get_operation(ka_cipf_stage *stage, uint32_t uid, ka_cipf_property *property)
{
    ka_cipf_stage_property_operation operation = stage->get_property;
    stage->get_property = nullptr;
    int32_t status = operation(stage, uid, property);
    stage->get_property = operation;
    return status;
}

int32_t call_set_operation(ka_cipf_stage *stage, uint32_t uid, ka_cipf_property *property)
{
    ka_cipf_stage_property_operation operation = stage->set_property;
    stage->set_property = nullptr;
    int32_t status = operation(stage, uid, property);
    stage->set_property = operation;
    return status;
}

// The stage's terminal at the associated terminal's index must be that same terminal.
ka_cipf_terminal *associated_terminal(const ka_cipf_stage *stage, const ka_cipf_property *property)
{
    auto *terminal = static_cast<ka_cipf_terminal *>(property->association.object);
    if (terminal == nullptr)
        return nullptr;
    ka_cipf_terminal *at_index = ka_cipf_stage_enumerate_terminals(stage, terminal->index);
    return at_index == terminal ? terminal : nullptr;
}

// The terminal a buffer belongs to in this stage, or null.
ka_cipf_terminal *buffer_terminal(ka_cipf_stage *stage, ka_cipf_buffer *buffer)
{
    void *reference = nullptr;
    int32_t status = ka_cipf_buffer_query_reference(buffer, KA_CIPF_REFERENCE_TERMINAL, &reference);
    if (status == 0 && reference != nullptr)
    {
        auto *terminal = static_cast<ka_cipf_terminal *>(reference);
        return ka_list_contains(stage->terminals, terminal) ? terminal : nullptr;
    }
    if (status != 0 && status != -ka_err_unsupported)
        return nullptr;
    ka_cipf_association association{};
    if (ka_cipf_buffer_get_association(buffer, &association) != 0 || association.stage_uid != stage->uid)
        return nullptr;
    ka_cipf_terminal *terminal = ka_cipf_stage_get_terminal_by_uid(stage, association.terminal_uid);
    if (terminal == nullptr || ka_cipf_buffer_add_reference(buffer, KA_CIPF_REFERENCE_TERMINAL, terminal) != 0)
        return nullptr;
    return terminal;
}

uint32_t connected_count(const ka_list *terminals)
{
    uint32_t count = 0;
    for (; terminals != nullptr; terminals = terminals->next)
        if (terminal_base_get_connection(static_cast<ka_cipf_terminal *>(terminals->data)) != nullptr)
            ++count;
    return count;
}
} // namespace

ka_cipf_stage *ka_cipf_stage_create()
{
    cipf_log_entry(kTag, nullptr, __func__);
    auto *stage = static_cast<ka_cipf_stage *>(ka_cipr_calloc(1, sizeof(ka_cipf_stage), __func__, __FILE__, __LINE__));
    if (stage != nullptr)
        stage->iteration_index = -1;
    return stage;
}

void ka_cipf_stage_destroy(ka_cipf_stage *stage)
{
    entry(stage, __func__);
    if (stage == nullptr)
        return;
    // The backend goes first, while its private data, terminals and properties still exist.
    if (stage->destroy != nullptr)
        stage->destroy(stage);
    ka_list_free(&stage->input_terminals);
    ka_list_free(&stage->output_terminals);
    for (ka_list *element = stage->completion_operations; element != nullptr; element = element->next)
        ka_cipr_free(element->data, __func__);
    ka_list_free(&stage->completion_operations);
    for (ka_list *element = stage->terminals; element != nullptr; element = element->next)
        ka_cipf_terminal_destroy(static_cast<ka_cipf_terminal *>(element->data));
    ka_list_free(&stage->terminals);
    ka_cipf_property *private_one = is_private(first_property(stage)) ? first_property(stage) : nullptr;
    for (ka_list *element = stage->properties; element != nullptr; element = element->next)
        if (element->data != private_one)
            ka_cipf_property_destroy(static_cast<ka_cipf_property *>(element->data));
    ka_cipf_property_destroy(private_one);
    ka_list_free(&stage->properties);
    ka_cipr_free(stage, __func__);
}

int32_t ka_cipf_stage_set_operations(ka_cipf_stage *stage, ka_cipf_stage_operation load,
                                     ka_cipf_stage_operation execute, ka_cipf_stage_operation wait,
                                     ka_cipf_stage_destroy_operation destroy,
                                     ka_cipf_stage_property_operation get_property,
                                     ka_cipf_stage_property_operation set_property)
{
    entry(stage, __func__);
    if (stage == nullptr)
        return -ka_err_argument;
    stage->load = load;
    stage->execute = execute;
    stage->wait = wait;
    stage->destroy = destroy;
    stage->get_property = get_property;
    stage->set_property = set_property;
    return 0;
}

void *ka_cipf_stage_add_private(ka_cipf_stage *stage, uint32_t size)
{
    entry(stage, __func__);
    if (stage == nullptr || ka_cipf_stage_get_private(stage) != nullptr)
        return nullptr;
    ka_cipf_property *property = ka_cipf_property_create();
    if (property == nullptr)
        return nullptr;
    if (ka_cipf_property_set_payload_uid(property, KA_CIPF_PAYLOAD_PRIVATE) != 0 ||
        ka_cipf_property_allocate_payload(property, size) != 0 || ka_list_prepend(&stage->properties, property) != 0)
    {
        ka_cipf_property_destroy(property);
        return nullptr;
    }
    return property->payload.pointer;
}

void *ka_cipf_stage_get_private(const ka_cipf_stage *stage)
{
    if (stage == nullptr)
        return nullptr;
    ka_cipf_property *first = first_property(stage);
    return is_private(first) ? first->payload.pointer : nullptr;
}

int32_t ka_cipf_stage_add_completion_operation(ka_cipf_stage *stage, ka_cipf_completion_function operation,
                                               void *context)
{
    entry(stage, __func__);
    if (stage == nullptr || operation == nullptr)
        return -ka_err_argument;
    auto *record = static_cast<ka_cipf_completion_operation *>(
        ka_cipr_calloc(1, sizeof(ka_cipf_completion_operation), __func__, __FILE__, __LINE__));
    if (record == nullptr)
        return -ka_err_nomemory;
    *record = {operation, context};
    if (ka_list_append(&stage->completion_operations, record) != 0)
    {
        ka_cipr_free(record, __func__);
        return -ka_err_nomemory;
    }
    return 0;
}

ka_cipf_terminal *ka_cipf_stage_add_terminal(ka_cipf_stage *stage, uint32_t type)
{
    entry(stage, __func__);
    if (stage == nullptr)
        return nullptr;
    ka_cipf_terminal *terminal = ka_cipf_terminal_create();
    if (terminal == nullptr)
        return nullptr;
    terminal->stage = stage;
    terminal->index = ka_list_count(stage->terminals);
    terminal->type = type;
    terminal->enabled = 1;
    terminal->log_context = stage->log_context;
    bool failed = ka_list_append(&stage->terminals, terminal) != 0;
    if (!failed && type == KA_CIPF_TERMINAL_TYPE_FRAME_IN)
        failed = ka_list_append(&stage->input_terminals, terminal) != 0;
    else if (!failed && type == KA_CIPF_TERMINAL_TYPE_FRAME_OUT)
        failed = ka_list_append(&stage->output_terminals, terminal) != 0;
    if (failed)
    {
        ka_list_remove(&stage->terminals, terminal);
        ka_list_remove(&stage->input_terminals, terminal);
        ka_list_remove(&stage->output_terminals, terminal);
        ka_cipf_terminal_destroy(terminal);
        return nullptr;
    }
    return terminal;
}

int32_t ka_cipf_stage_remove_terminal(ka_cipf_stage *stage, ka_cipf_terminal *terminal)
{
    entry(stage, __func__);
    if (stage == nullptr || terminal == nullptr)
        return -ka_err_argument;
    if (!ka_list_contains(stage->terminals, terminal))
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "@%s terminal doesn't belong to stage!", __func__);
        return -ka_err_argument;
    }
    ka_list_remove(&stage->terminals, terminal);
    ka_list_remove(&stage->input_terminals, terminal);
    ka_list_remove(&stage->output_terminals, terminal);
    ka_cipf_terminal_destroy(terminal);
    return 0;
}

int32_t ka_cipf_stage_load(ka_cipf_stage *stage)
{
    entry(stage, __func__);
    if (stage == nullptr)
        return -ka_err_argument;
    return stage->load != nullptr ? stage->load(stage) : 0;
}

int32_t ka_cipf_stage_execute(ka_cipf_stage *stage)
{
    entry(stage, __func__);
    if (stage == nullptr)
        return -ka_err_argument;
    return stage->execute != nullptr ? stage->execute(stage) : 0;
}

int32_t ka_cipf_stage_wait(ka_cipf_stage *stage)
{
    entry(stage, __func__);
    if (stage == nullptr)
        return -ka_err_argument;
    int32_t status = stage->wait != nullptr ? stage->wait(stage) : 0;
    if (status != 0)
        return status;
    for (ka_list *element = stage->completion_operations; element != nullptr; element = element->next)
    {
        auto *record = static_cast<ka_cipf_completion_operation *>(element->data);
        status = record->operation(stage, record->context, record);
        if (status != 0)
        {
            ka_qmz_log(ka_qmz_log_error, kTag, "%s: completion operation returned failure!", __func__);
            return status;
        }
    }
    return 0;
}

uint32_t ka_cipf_stage_get_iteration_index(const ka_cipf_stage *stage)
{
    entry(stage, __func__);
    if (stage == nullptr)
        return 0;
    if (stage->iteration_index < 0)
    {
        ka_qmz_log(ka_qmz_log_notice, kTag, "%s: iteration index has not been set, using 0", __func__);
        return 0;
    }
    return static_cast<uint32_t>(stage->iteration_index);
}

int32_t ka_cipf_stage_set_iteration_index(ka_cipf_stage *stage, uint32_t index)
{
    entry(stage, __func__);
    if (stage == nullptr || index > INT32_MAX)
        return -ka_err_argument;
    if (stage->iteration_index >= 0)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: already set!", __func__);
        return -ka_err_data;
    }
    stage->iteration_index = static_cast<int32_t>(index);
    return 0;
}

uint8_t ka_cipf_stage_get_skip_processing(const ka_cipf_stage *stage)
{
    return stage != nullptr ? stage->skip_processing : 0;
}

uint32_t ka_cipf_stage_get_uid(const ka_cipf_stage *stage)
{
    return stage != nullptr ? stage->uid : 0;
}

int32_t ka_cipf_stage_get_association(const ka_cipf_stage *stage, ka_cipf_association *association)
{
    if (stage == nullptr || association == nullptr)
        return -ka_err_argument;
    association->stage_uid = stage->uid;
    return 0;
}

uint32_t ka_cipf_stage_get_terminal_count(const ka_cipf_stage *stage)
{
    return stage != nullptr ? ka_list_count(stage->terminals) : 0;
}

ka_cipf_terminal *ka_cipf_stage_enumerate_terminals(const ka_cipf_stage *stage, uint32_t n)
{
    return stage != nullptr ? static_cast<ka_cipf_terminal *>(ka_list_get(stage->terminals, n)) : nullptr;
}

ka_cipf_terminal *ka_cipf_stage_get_terminal_by_uid(const ka_cipf_stage *stage, uint32_t uid)
{
    if (stage == nullptr)
        return nullptr;
    for (const ka_list *element = stage->terminals; element != nullptr; element = element->next)
    {
        auto *terminal = static_cast<ka_cipf_terminal *>(element->data);
        if (terminal != nullptr && terminal->uid == uid)
            return terminal;
    }
    return nullptr;
}

ka_cipf_terminal *ka_cipf_stage_get_input_terminal(const ka_cipf_stage *stage, uint32_t n)
{
    return stage != nullptr ? static_cast<ka_cipf_terminal *>(ka_list_get(stage->input_terminals, n)) : nullptr;
}

ka_cipf_terminal *ka_cipf_stage_get_output_terminal(const ka_cipf_stage *stage, uint32_t n)
{
    return stage != nullptr ? static_cast<ka_cipf_terminal *>(ka_list_get(stage->output_terminals, n)) : nullptr;
}

uint32_t ka_cipf_stage_get_input_terminal_count(const ka_cipf_stage *stage)
{
    return stage != nullptr ? ka_list_count(stage->input_terminals) : 0;
}

uint32_t ka_cipf_stage_get_output_terminal_count(const ka_cipf_stage *stage)
{
    return stage != nullptr ? ka_list_count(stage->output_terminals) : 0;
}

uint32_t ka_cipf_stage_get_upstream_connections_count(const ka_cipf_stage *stage)
{
    return stage != nullptr ? connected_count(stage->input_terminals) : 0;
}

uint32_t ka_cipf_stage_get_downstream_connections_count(const ka_cipf_stage *stage)
{
    return stage != nullptr ? connected_count(stage->output_terminals) : 0;
}

ka_cipf_property *ka_cipf_stage_enumerate_property(const ka_cipf_stage *stage, uint32_t n)
{
    if (stage == nullptr)
        return nullptr;
    for (const ka_list *element = stage->terminals; element != nullptr; element = element->next)
    {
        auto *terminal = static_cast<ka_cipf_terminal *>(element->data);
        uint32_t count = terminal_base_get_num_properties(terminal);
        if (n < count)
            return terminal_base_get_property_ref_by_index(terminal, n);
        n -= count;
    }
    return nullptr;
}

int32_t ka_cipf_stage_add_property(ka_cipf_stage *stage, uint32_t uid, ka_cipf_property *property)
{
    entry(stage, __func__);
    if (stage == nullptr || property == nullptr)
        return -ka_err_argument;
    if (property->association_type != KA_CIPF_ASSOCIATION_NONE)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: property already associated", __func__);
        return -ka_err_argument;
    }
    uint32_t index = ka_list_count(stage->properties);
    int32_t status = ka_list_append(&stage->properties, property);
    if (status != 0)
        return status;
    property->index = index;
    property->uid = uid;
    property->association_type = KA_CIPF_ASSOCIATION_STAGE;
    property->association.object = stage;
    return 0;
}

int32_t ka_cipf_stage_get_property(ka_cipf_stage *stage, ka_cipf_property *property)
{
    entry(stage, __func__);
    if (stage == nullptr || property == nullptr)
        return -ka_err_argument;
    switch (property->association_type)
    {
    case KA_CIPF_ASSOCIATION_STAGE:
        if (property->association.object != stage)
        {
            ka_qmz_log(ka_qmz_log_error, kTag, "%s: property not associated to this stage!", __func__);
            return -ka_err_argument;
        }
        return stage->get_property != nullptr ? call_get_operation(stage, property->uid, property)
                                              : stage_base_get_property(stage, property);
    case KA_CIPF_ASSOCIATION_TERMINAL:
    case KA_CIPF_ASSOCIATION_BUFFER_DESCRIPTOR: {
        ka_cipf_terminal *terminal = associated_terminal(stage, property);
        if (terminal == nullptr)
        {
            ka_qmz_log(ka_qmz_log_error, kTag, "Property not in this stage");
            return -ka_err_argument;
        }
        return ka_cipf_terminal_get_property(terminal, property);
    }
    case KA_CIPF_ASSOCIATION_UIDS:
        if (property->association.uids.terminal_uid != 0)
        {
            ka_cipf_terminal *terminal =
                ka_cipf_stage_get_terminal_by_uid(stage, property->association.uids.terminal_uid);
            if (terminal == nullptr)
            {
                ka_qmz_log(ka_qmz_log_error, kTag, "%s: property not associated to this stage!", __func__);
                return -ka_err_argument;
            }
            return ka_cipf_terminal_get_property(terminal, property);
        }
        if (property->association.uids.stage_uid != stage->uid)
        {
            ka_qmz_log(ka_qmz_log_error, kTag, "%s: property not associated to this stage!", __func__);
            return -ka_err_argument;
        }
        property->uid = property->association_property_uid;
        return ka_cipf_stage_get_property_by_uid(stage, property->association_property_uid, property);
    default:
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: Property association not supported!", __func__);
        return -ka_err_argument;
    }
}

int32_t ka_cipf_stage_set_property(ka_cipf_stage *stage, ka_cipf_property *property)
{
    entry(stage, __func__);
    if (stage == nullptr || property == nullptr)
        return -ka_err_argument;
    switch (property->association_type)
    {
    case KA_CIPF_ASSOCIATION_STAGE:
        if (property->association.object != stage)
        {
            ka_qmz_log(ka_qmz_log_error, kTag, "Property not in this stage");
            return -ka_err_argument;
        }
        return stage->set_property != nullptr ? call_set_operation(stage, property->uid, property)
                                              : stage_base_assign_property(stage, property->uid, property);
    case KA_CIPF_ASSOCIATION_BUFFER_DESCRIPTOR: {
        ka_cipf_terminal *terminal = associated_terminal(stage, property);
        if (terminal == nullptr)
        {
            ka_qmz_log(ka_qmz_log_error, kTag, "Property not in this stage");
            return -ka_err_argument;
        }
        return ka_cipf_terminal_set_property(terminal, property);
    }
    case KA_CIPF_ASSOCIATION_UIDS: {
        if (property->association.uids.terminal_uid != 0)
        {
            ka_cipf_terminal *terminal =
                ka_cipf_stage_get_terminal_by_uid(stage, property->association.uids.terminal_uid);
            if (terminal == nullptr)
            {
                ka_qmz_log(ka_qmz_log_error, kTag, "Property not in this stage");
                return -ka_err_argument;
            }
            return ka_cipf_terminal_set_property(terminal, property);
        }
        if (property->association.uids.stage_uid != stage->uid)
        {
            ka_qmz_log(ka_qmz_log_error, kTag, "Property not in this stage");
            return -ka_err_argument;
        }
        uint32_t uid = property->association_property_uid;
        return stage->set_property != nullptr ? call_set_operation(stage, uid, property)
                                              : stage_base_assign_property(stage, uid, property);
    }
    default:
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: Property association not supported!", __func__);
        return -ka_err_argument;
    }
}

int32_t ka_cipf_stage_get_property_by_uid(ka_cipf_stage *stage, uint32_t uid, ka_cipf_property *property)
{
    entry(stage, __func__);
    if (stage == nullptr || property == nullptr)
        return -ka_err_argument;
    if (stage->get_property == nullptr)
    {
        property->uid = uid;
        return stage_base_get_property(stage, property);
    }
    property->association_type = KA_CIPF_ASSOCIATION_UIDS;
    property->association.uids.stage_uid = stage->uid;
    property->association.uids.terminal_uid = 0;
    property->association_property_uid = uid;
    property->uid = uid;
    return call_get_operation(stage, uid, property);
}

int32_t ka_cipf_stage_set_property_by_uid(ka_cipf_stage *stage, uint32_t uid, ka_cipf_property *property)
{
    entry(stage, __func__);
    if (stage == nullptr || property == nullptr)
        return -ka_err_argument;
    if (stage->set_property != nullptr)
        return call_set_operation(stage, uid, property);
    ka_cipf_property *stored = stored_property(stage, uid);
    if (stored == nullptr)
        return -ka_err_argument;
    return ka_cipf_property_assign(stored, property);
}

ka_cipf_property *ka_cipf_stage_get_property_ref(const ka_cipf_stage *stage, uint32_t uid)
{
    entry(stage, __func__);
    return stage != nullptr ? stored_property(stage, uid) : nullptr;
}

int32_t stage_base_get_property(ka_cipf_stage *stage, ka_cipf_property *property)
{
    entry(stage, __func__);
    if (stage == nullptr || property == nullptr)
        return -ka_err_argument;
    ka_cipf_property *stored = stored_property(stage, property->uid);
    if (stored == nullptr)
        return -ka_err_argument;
    // Asked with the stored property itself: it already holds the value, and clearing it would unlink it.
    if (stored == property)
        return 0;
    return ka_cipf_property_read_stored(property, stored);
}

int32_t stage_base_assign_property(ka_cipf_stage *stage, uint32_t uid, ka_cipf_property *property)
{
    entry(stage, __func__);
    if (stage == nullptr || property == nullptr || uid == 0)
        return -ka_err_argument;
    ka_cipf_property *stored = stored_property(stage, uid);
    if (stored == nullptr)
        return -ka_err_argument;
    return ka_cipf_property_assign(stored, property);
}

ka_cipf_property *stage_base_get_property_ref(const ka_cipf_stage *stage, uint32_t uid)
{
    entry(stage, __func__);
    ka_cipf_property *stored = stage != nullptr ? stored_property(stage, uid) : nullptr;
    if (stored == nullptr)
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: property doesn't exist in the stage", __func__);
    return stored;
}

int32_t ka_cipf_stage_next_buffer_requirement(ka_cipf_stage *stage, ka_cipf_buffer *buffer)
{
    entry(stage, __func__);
    if (stage == nullptr || buffer == nullptr)
        return -ka_err_argument;
    for (ka_list *element = stage->terminals; element != nullptr; element = element->next)
    {
        auto *terminal = static_cast<ka_cipf_terminal *>(element->data);
        if (terminal == nullptr)
            break;
        if (terminal->current_buffer != nullptr)
            continue;
        ka_cipf_terminal *peer = ka_cipf_terminal_get_remote(terminal);
        if (peer != nullptr && peer->current_buffer != nullptr)
            continue;
        int32_t status = terminal_base_get_buffer_requirement(peer != nullptr ? peer : terminal, buffer);
        if (status != -ka_err_end)
            return status;
    }
    return -ka_err_end;
}

int32_t ka_cipf_stage_register_buffer(ka_cipf_stage *stage, ka_cipf_buffer *buffer)
{
    entry(stage, __func__);
    if (stage == nullptr || buffer == nullptr)
        return -ka_err_argument;
    ka_cipf_terminal *terminal = buffer_terminal(stage, buffer);
    if (terminal == nullptr)
        return -ka_err_data;
    int32_t status = terminal_base_register_buffer(terminal, buffer);
    if (status != 0)
        return status;
    ka_cipf_terminal *peer = terminal_base_get_remote(terminal);
    if (peer != nullptr)
    {
        status = terminal_base_register_buffer(peer, buffer);
        if (status != 0)
            return status;
    }
    return terminal_base_set_current_buffer(terminal, buffer);
}

int32_t ka_cipf_stage_unregister_buffer(ka_cipf_stage *stage, ka_cipf_buffer *buffer)
{
    entry(stage, __func__);
    if (stage == nullptr || buffer == nullptr)
        return -ka_err_argument;
    ka_cipf_terminal *terminal = buffer_terminal(stage, buffer);
    if (terminal == nullptr)
        return -ka_err_data;
    return terminal_base_unregister_buffer(terminal, buffer);
}
