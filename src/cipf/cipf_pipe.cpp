/*
 * Owns a processing graph: lists of connections, stages and pipe-level properties, and the log
 * context they share. Stages enter through the connections that name their terminals, and a
 * stage's index is its position in the list, which later serves to tell whether a stage belongs to
 * this pipe. Property calls are routed by the property's association to the pipe itself, a stage
 * or a terminal; buffer calls go to the stage found through the buffer. Destruction starts with
 * the connections and ends with the log context, because the objects freed earlier still refer to
 * those freed later.
 */
#include "cipf/cipf_pipe.h"

#include "cipf/cipf_buffer.h"
#include "cipf/cipf_connection.h"
#include "cipf/cipf_container.h"
#include "cipf/cipf_log.h"
#include "cipf/cipf_property.h"
#include "cipf/cipf_stage.h"
#include "cipf/cipf_terminal.h"
#include "cipf/terminal_base.h"
#include "cipr/ka_cipr_memory.h"
#include "cipr/ka_err.h"
#include "cipr/ka_tfw.h"

namespace
{
const char kTag[] = "CIPF_PIPE[XOS]";

void entry(const ka_cipf_pipe *pipe, const char *function)
{
    cipf_log_entry(kTag, pipe != nullptr ? pipe->log_context : nullptr, function);
}

ka_cipf_property *find_property(const ka_cipf_pipe *pipe, uint32_t uid)
{
    for (ka_list *element = pipe->properties; element != nullptr; element = element->next)
    {
        auto *property = static_cast<ka_cipf_property *>(element->data);
        if (property != nullptr && property->uid == uid)
            return property;
    }
    return nullptr;
}

// Same search as find_property, but a miss leaves a progress line; route_property uses the quiet
// one because it logs its own error.
ka_cipf_property *lookup_property(const ka_cipf_pipe *pipe, uint32_t uid)
{
    ka_cipf_property *property = find_property(pipe, uid);
    if (property == nullptr)
        ka_qmz_log(ka_qmz_log_progress, kTag, "%s: requested property not found", __func__);
    return property;
}

bool is_producer(const ka_cipf_terminal *terminal)
{
    return terminal->type == KA_CIPF_TERMINAL_TYPE_FRAME_OUT || terminal->type == KA_CIPF_TERMINAL_TYPE_PARAM_OUT;
}

bool is_consumer(const ka_cipf_terminal *terminal)
{
    return terminal->type == KA_CIPF_TERMINAL_TYPE_FRAME_IN || terminal->type == KA_CIPF_TERMINAL_TYPE_PARAM_IN;
}

// Joining twice is harmless: a stage that takes part in several connections is listed once and
// keeps its first index.
int32_t add_stage(ka_cipf_pipe *pipe, ka_cipf_stage *stage)
{
    if (ka_list_contains(pipe->stages, stage))
        return 0;
    // Taken before the append, so it equals the position the stage is about to get: with two
    // stages listed, the third gets 2. stage_at_own_index depends on the two staying equal.
    stage->index = ka_list_count(pipe->stages);
    return ka_list_append(&pipe->stages, stage) == 0 ? 0 : -ka_err_nomemory;
}

// The context is lent, not copied: it stays the pipe's and is destroyed after the stages, so these
// pointers hold while the pipe lives.
void share_log_context(ka_log_context *context, ka_cipf_stage *stage, ka_cipf_terminal *terminal)
{
    stage->log_context = context;
    terminal->log_context = context;
    if (terminal->properties != nullptr)
        terminal->properties->log_context = context;
}

// A stage is the pipe's only when it sits at its own index, so a stage of another pipe with the same index
// is not taken for it.
bool stage_at_own_index(const ka_cipf_pipe *pipe, const ka_cipf_stage *stage)
{
    return stage != nullptr && ka_list_get(pipe->stages, stage->index) == stage;
}

// Numbers terminals across the whole pipe by walking the stages in list order. With stages that
// have 1 and 2 inputs, n = 2 fails 2 < 1, becomes 1, passes 1 < 2 and yields input 1 of the second
// stage.
ka_cipf_terminal *nth_terminal(const ka_cipf_pipe *pipe, uint32_t n, bool input, const char *function)
{
    const uint32_t requested = n;
    for (ka_list *element = pipe->stages; element != nullptr; element = element->next)
    {
        auto *stage = static_cast<ka_cipf_stage *>(element->data);
        uint32_t count =
            input ? ka_cipf_stage_get_input_terminal_count(stage) : ka_cipf_stage_get_output_terminal_count(stage);
        if (n < count)
            return input ? ka_cipf_stage_get_input_terminal(stage, n) : ka_cipf_stage_get_output_terminal(stage, n);
        // n is at least count here, so the unsigned subtraction cannot wrap.
        n -= count;
    }
    ka_qmz_log(ka_qmz_log_error, kTag, "%s: No terminal with index %d", function, static_cast<int>(requested));
    return nullptr;
}

// Shared by the get and set calls. The property's association picks the target, and set picks the
// direction: into the stored property when true, into the caller's when false.
int32_t route_property(ka_cipf_pipe *pipe, ka_cipf_property *property, bool set, const char *function)
{
    switch (property->association_type)
    {
    case KA_CIPF_ASSOCIATION_PIPE: {
        // A property carrying another pipe's address is refused before the uid search, which could
        // otherwise hit an unrelated property with the same uid.
        if (property->association.object != pipe)
        {
            ka_qmz_log(ka_qmz_log_error, kTag, "%s: property not associated to this pipe!", function);
            return -ka_err_argument;
        }
        ka_cipf_property *stored = find_property(pipe, property->uid);
        if (stored == nullptr)
        {
            ka_qmz_log(ka_qmz_log_error, kTag, "%s: property not found!", function);
            return -ka_err_argument;
        }
        return set ? ka_cipf_property_assign(stored, property) : ka_cipf_property_assign(property, stored);
    }
    case KA_CIPF_ASSOCIATION_STAGE: {
        auto *stage = static_cast<ka_cipf_stage *>(property->association.object);
        // The check reads the stage's index, so the association must hold null or a stage that
        // still exists.
        if (!stage_at_own_index(pipe, stage))
        {
            ka_qmz_log(ka_qmz_log_error, kTag, "Stage for property not in this pipeline");
            return -ka_err_argument;
        }
        return set ? ka_cipf_stage_set_property(stage, property) : ka_cipf_stage_get_property(stage, property);
    }
    // Both kinds hold a terminal in association.object, and it counts as the pipe's when its stage
    // does.
    case KA_CIPF_ASSOCIATION_TERMINAL:
    case KA_CIPF_ASSOCIATION_BUFFER_DESCRIPTOR: {
        auto *terminal = static_cast<ka_cipf_terminal *>(property->association.object);
        if (terminal == nullptr || !stage_at_own_index(pipe, terminal->stage))
        {
            ka_qmz_log(ka_qmz_log_error, kTag, "Stage for property not in this pipeline");
            return -ka_err_argument;
        }
        return set ? ka_cipf_terminal_set_property(terminal, property)
                   : ka_cipf_terminal_get_property(terminal, property);
    }
    case KA_CIPF_ASSOCIATION_UIDS: {
        uint32_t stage_uid = property->association.uids.stage_uid;
        // Stage uid 0 stands for the pipe itself, where the property is named by
        // association_property_uid, not by its own uid.
        if (stage_uid == 0)
        {
            uint32_t uid = property->association_property_uid;
            return set ? ka_cipf_pipe_set_property_by_uid(pipe, uid, property)
                       : ka_cipf_pipe_get_property_by_uid(pipe, uid, property);
        }
        ka_cipf_stage *stage = ka_cipf_pipe_get_stage_by_uid(pipe, stage_uid);
        if (stage == nullptr)
        {
            ka_qmz_log(ka_qmz_log_error, kTag, "%s: property not from this pipe!", function);
            return -ka_err_argument;
        }
        return set ? ka_cipf_stage_set_property(stage, property) : ka_cipf_stage_get_property(stage, property);
    }
    default:
        // KA_CIPF_ASSOCIATION_NONE has no case of its own, so an unassociated property ends here
        // too.
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: Property association not supported!", function);
        return -ka_err_argument;
    }
}
} // namespace

ka_cipf_pipe *ka_cipf_pipe_create()
{
    entry(nullptr, __func__);
    auto *pipe = static_cast<ka_cipf_pipe *>(ka_cipr_calloc(1, sizeof(ka_cipf_pipe), __func__, __FILE__, __LINE__));
    if (pipe == nullptr)
        return nullptr;
    // A pipe without a log context is still returned: its entry lines then lack the name prefix
    // and ka_cipf_pipe_connect shares nothing.
    pipe->log_context = ka_log_create_context(reinterpret_cast<uintptr_t>(pipe));
    if (pipe->log_context != nullptr && pipe->log_context->name != nullptr)
        ka_qmz_log(ka_qmz_log_notice, kTag, "P[%s] Created logging context%s", pipe->log_context->name, "");
    else
        ka_qmz_log(ka_qmz_log_notice, kTag, "Created logging context%s", "");
    return pipe;
}

void ka_cipf_pipe_destroy(ka_cipf_pipe *pipe)
{
    entry(pipe, __func__);
    if (pipe == nullptr)
        return;
    // Connections go first because destroying one reaches into both terminals to clear their
    // records, so the stages must still stand.
    for (ka_list *element = pipe->connections; element != nullptr; element = element->next)
        ka_cipf_connection_destroy(static_cast<ka_cipf_connection *>(element->data));
    ka_list_free(&pipe->connections);
    for (ka_list *element = pipe->stages; element != nullptr; element = element->next)
        ka_cipf_stage_destroy(static_cast<ka_cipf_stage *>(element->data));
    ka_list_free(&pipe->stages);
    for (ka_list *element = pipe->properties; element != nullptr; element = element->next)
        ka_cipf_property_destroy(static_cast<ka_cipf_property *>(element->data));
    ka_list_free(&pipe->properties);
    // Stages, terminals and containers borrow this context for their log lines, so it goes after
    // them.
    ka_log_destroy_context(pipe->log_context);
    ka_cipr_free(pipe, __func__);
}

int32_t ka_cipf_pipe_add_property(ka_cipf_pipe *pipe, uint32_t uid, ka_cipf_property *property)
{
    entry(pipe, __func__);
    if (pipe == nullptr || property == nullptr)
        return -ka_err_argument;
    if (property->association_type != KA_CIPF_ASSOCIATION_NONE)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: property already associated", __func__);
        return -ka_err_argument;
    }
    // Counted before the append, hence without the - 1 used in ka_cipf_container_add_property.
    property->index = ka_list_count(pipe->properties);
    property->uid = uid;
    property->association_type = KA_CIPF_ASSOCIATION_PIPE;
    property->association.object = pipe;
    if (ka_list_append(&pipe->properties, property) != 0)
    {
        // Undone so that the caller gets back an unassociated property that can be added again;
        // the check above would refuse it otherwise.
        property->index = 0;
        property->uid = 0;
        property->association_type = KA_CIPF_ASSOCIATION_NONE;
        property->association.object = nullptr;
        return -ka_err_nomemory;
    }
    return 0;
}

// Takes a ready-made connection into the pipe's ownership and lets the stages at its ends join. An
// end without a terminal or stage is passed over.
int32_t ka_cipf_pipe_add_connection(ka_cipf_pipe *pipe, ka_cipf_connection *connection)
{
    entry(pipe, __func__);
    if (pipe == nullptr || connection == nullptr)
        return -ka_err_argument;
    // Listed twice, it would be destroyed twice with the pipe.
    if (ka_list_contains(pipe->connections, connection))
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: connection already in the pipe", __func__);
        return -ka_err_argument;
    }
    if (ka_list_append(&pipe->connections, connection) != 0)
        return -ka_err_nomemory;
    // add_stage returns 0 or -ka_err_nomemory, so or-ing the results keeps that code intact while
    // both ends are tried.
    int32_t status = 0;
    if (connection->source != nullptr && connection->source->stage != nullptr)
        status |= add_stage(pipe, connection->source->stage);
    if (connection->sink != nullptr && connection->sink->stage != nullptr)
        status |= add_stage(pipe, connection->sink->stage);
    return status;
}

// Makes the connection, records it in both terminals and brings their stages into the pipe. The
// checks run before anything is allocated, and a later failure removes the connection again.
int32_t ka_cipf_pipe_connect(ka_cipf_pipe *pipe, ka_cipf_stage *source_stage, ka_cipf_terminal *source_terminal,
                             ka_cipf_stage *sink_stage, ka_cipf_terminal *sink_terminal, uint32_t host_flag)
{
    entry(pipe, __func__);
    if (pipe == nullptr || source_stage == nullptr || source_terminal == nullptr || sink_stage == nullptr ||
        sink_terminal == nullptr)
        return -ka_err_argument;
    // The stages that join the pipe are the terminals' own.
    if (source_terminal->stage == nullptr || sink_terminal->stage == nullptr)
        return -ka_err_argument;
    if (!is_producer(source_terminal) || !is_consumer(sink_terminal))
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: a connection runs from a producer terminal to a consumer terminal",
                   __func__);
        return -ka_err_argument;
    }
    // Buffer hand-over reads the flag as 0 or 1 in different places; any other value would split them.
    if (host_flag != KA_CIPF_CONNECTION_SINK_HOSTS && host_flag != KA_CIPF_CONNECTION_SOURCE_HOSTS)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: unknown host flag %u", __func__, host_flag);
        return -ka_err_argument;
    }
    // A terminal records one connection; a second would leave the first pointing at a terminal that no longer
    // knows it.
    if (terminal_base_get_connection(sink_terminal) != nullptr)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: sink terminal already connected", __func__);
        return -ka_err_argument;
    }
    if (pipe->log_context != nullptr)
    {
        share_log_context(pipe->log_context, source_stage, source_terminal);
        share_log_context(pipe->log_context, sink_stage, sink_terminal);
    }

    uint32_t branch = 0xFFFFFFFFu;
    for (ka_list *element = pipe->connections; element != nullptr; element = element->next)
    {
        auto *existing = static_cast<ka_cipf_connection *>(element->data);
        branch = existing->branch_index;
        if (existing->source != nullptr && existing->source->stage == source_stage)
        {
            // The source's side of the one-connection rule: within a stage the index identifies
            // the terminal, so an equal index means it already feeds a connection.
            if (existing->source->index == source_terminal->index)
            {
                ka_qmz_log(ka_qmz_log_error, kTag, "%s: source terminal already connected", __func__);
                return -ka_err_argument;
            }
            ++branch;
        }
    }

    ka_cipf_connection *connection = ka_cipf_connection_create_init(source_terminal, sink_terminal, branch, host_flag);
    if (connection == nullptr)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "couldn't create connection");
        return -ka_err_not_found;
    }
    // ka_cipf_pipe_add_connection is not called: its entry line is written here, while its work is
    // done below with a rollback on failure.
    entry(pipe, "ka_cipf_pipe_add_connection");
    if (ka_list_append(&pipe->connections, connection) != 0)
    {
        // Destroying it also clears both terminals' records, so the same terminals can be
        // connected again.
        ka_cipf_connection_destroy(connection);
        return -ka_err_nomemory;
    }
    // A single | runs both calls, where || would skip the second after an error and turn the code
    // into a bool.
    const int32_t status = add_stage(pipe, source_terminal->stage) | add_stage(pipe, sink_terminal->stage);
    if (status != 0)
    {
        // A stage that could not join is not the pipe's and goes with its owner: a connection left here would point
        // into it once destroyed.
        ka_list_remove(&pipe->connections, connection);
        ka_cipf_connection_destroy(connection);
    }
    return status;
}

// Loads stages in the order the connections give. For A to B and B to C, the first connection
// loads A and passes over B, which has an output; the second loads B as its source and then C,
// which has none. A stage with outputs is loaded only through a connection that leaves it.
int32_t ka_cipf_pipe_load(ka_cipf_pipe *pipe)
{
    entry(pipe, __func__);
    if (pipe == nullptr)
        return -ka_err_argument;
    if (pipe->connections == nullptr)
        return 0;
    if (pipe->connections->data == nullptr)
        return -ka_err_not_found;
    // Each stage is loaded once, at its first turn: a source at the first connection that leaves it, a pure sink
    // at the first connection that ends in it, however the connections of a stage are spread over the list.
    ka_list *loaded = nullptr;
    int32_t status = 0;
    for (ka_list *element = pipe->connections; element != nullptr && status == 0; element = element->next)
    {
        auto *connection = static_cast<ka_cipf_connection *>(element->data);
        if (connection == nullptr)
        {
            status = -ka_err_not_found;
            break;
        }
        ka_cipf_stage *source = connection->source != nullptr ? connection->source->stage : nullptr;
        if (source != nullptr && !ka_list_contains(loaded, source))
        {
            status = ka_cipf_stage_load(source);
            if (status != 0)
                break;
            if (ka_list_append(&loaded, source) != 0)
                status = -ka_err_nomemory;
        }
        ka_cipf_stage *sink = connection->sink != nullptr ? connection->sink->stage : nullptr;
        if (status == 0 && sink != nullptr && ka_cipf_stage_get_output_terminal_count(sink) == 0 &&
            !ka_list_contains(loaded, sink))
        {
            status = ka_cipf_stage_load(sink);
            if (status == 0 && ka_list_append(&loaded, sink) != 0)
                status = -ka_err_nomemory;
        }
    }
    // Frees the bookkeeping list, not the stages in it. After an error the stages loaded so far
    // are not unloaded here.
    ka_list_free(&loaded);
    return status;
}

ka_cipf_stage *ka_cipf_pipe_get_stage_by_uid(const ka_cipf_pipe *pipe, uint32_t uid)
{
    entry(pipe, __func__);
    if (pipe == nullptr)
        return nullptr;
    // If a uid occurs twice, the stage that joined earlier wins.
    for (ka_list *element = pipe->stages; element != nullptr; element = element->next)
    {
        auto *stage = static_cast<ka_cipf_stage *>(element->data);
        if (stage != nullptr && stage->uid == uid)
            return stage;
    }
    return nullptr;
}

ka_cipf_stage *ka_cipf_pipe_enumerate_stages(const ka_cipf_pipe *pipe, uint32_t n)
{
    entry(pipe, __func__);
    return pipe != nullptr ? static_cast<ka_cipf_stage *>(ka_list_get(pipe->stages, n)) : nullptr;
}

uint32_t ka_cipf_pipe_get_num_stages(const ka_cipf_pipe *pipe)
{
    entry(pipe, __func__);
    return pipe != nullptr ? ka_list_count(pipe->stages) : 0;
}

bool ka_cipf_pipe_contains_stage(const ka_cipf_pipe *pipe, const ka_cipf_stage *stage)
{
    return pipe != nullptr && stage != nullptr && ka_list_contains(pipe->stages, stage);
}

ka_cipf_terminal *ka_cipf_pipe_get_terminal_by_uid(const ka_cipf_pipe *pipe, uint32_t uid)
{
    entry(pipe, __func__);
    if (pipe == nullptr)
        return nullptr;
    // Stages are asked in the order they joined, so a terminal uid used by two stages resolves to
    // the earlier one.
    for (ka_list *element = pipe->stages; element != nullptr; element = element->next)
    {
        ka_cipf_terminal *terminal =
            ka_cipf_stage_get_terminal_by_uid(static_cast<ka_cipf_stage *>(element->data), uid);
        if (terminal != nullptr)
            return terminal;
    }
    return nullptr;
}

ka_cipf_terminal *ka_cipf_pipe_get_input_terminal(const ka_cipf_pipe *pipe, uint32_t n)
{
    entry(pipe, __func__);
    return pipe != nullptr ? nth_terminal(pipe, n, true, __func__) : nullptr;
}

ka_cipf_terminal *ka_cipf_pipe_get_output_terminal(const ka_cipf_pipe *pipe, uint32_t n)
{
    entry(pipe, __func__);
    return pipe != nullptr ? nth_terminal(pipe, n, false, __func__) : nullptr;
}

// Branch numbers can repeat between source stages, so the stage and the number are compared
// together; the sink plays no part.
ka_cipf_connection *ka_cipf_pipe_get_connection_branch(const ka_cipf_pipe *pipe, const ka_cipf_stage *stage,
                                                       uint32_t branch)
{
    entry(pipe, __func__);
    if (pipe == nullptr || stage == nullptr)
        return nullptr;
    for (ka_list *element = pipe->connections; element != nullptr; element = element->next)
    {
        auto *connection = static_cast<ka_cipf_connection *>(element->data);
        if (connection != nullptr && connection->source != nullptr && connection->source->stage == stage &&
            connection->branch_index == branch)
            return connection;
    }
    return nullptr;
}

// The property is both request and result: its association says where to look, and the value found
// is written into it.
int32_t ka_cipf_pipe_get_property(ka_cipf_pipe *pipe, ka_cipf_property *property)
{
    entry(pipe, __func__);
    if (pipe == nullptr || property == nullptr)
        return -ka_err_argument;
    return route_property(pipe, property, false, __func__);
}

int32_t ka_cipf_pipe_set_property(ka_cipf_pipe *pipe, ka_cipf_property *property)
{
    entry(pipe, __func__);
    if (pipe == nullptr || property == nullptr)
        return -ka_err_argument;
    return route_property(pipe, property, true, __func__);
}

// The uid argument selects the pipe property; the association of the property passed in is not
// looked at here.
int32_t ka_cipf_pipe_get_property_by_uid(ka_cipf_pipe *pipe, uint32_t uid, ka_cipf_property *property)
{
    entry(pipe, __func__);
    if (pipe == nullptr || property == nullptr)
        return -ka_err_argument;
    ka_cipf_property *stored = lookup_property(pipe, uid);
    // A missing property gives -ka_err_unsupported on reading but -ka_err_argument on writing, so
    // callers cannot test both calls for one code.
    if (stored == nullptr)
        return -ka_err_unsupported;
    return ka_cipf_property_read_stored(property, stored);
}

int32_t ka_cipf_pipe_set_property_by_uid(ka_cipf_pipe *pipe, uint32_t uid, ka_cipf_property *property)
{
    entry(pipe, __func__);
    if (pipe == nullptr || property == nullptr)
        return -ka_err_argument;
    ka_cipf_property *stored = lookup_property(pipe, uid);
    if (stored == nullptr)
        return -ka_err_argument;
    return ka_cipf_property_assign(stored, property);
}

ka_cipf_property *ka_cipf_pipe_get_property_ref(const ka_cipf_pipe *pipe, uint32_t uid)
{
    entry(pipe, __func__);
    // Hands out the pipe's own property, so changes act on the pipe directly and the pointer is
    // valid no longer than the pipe.
    return pipe != nullptr ? lookup_property(pipe, uid) : nullptr;
}

// Finds the first stage property whose payload is still unidentified and returns a copy of it. The
// search restarts from the first stage, so the same property comes back until its payload uid
// changes. Status 0 with a null property means none is left.
int32_t ka_cipf_pipe_next_unidentified_property(ka_cipf_pipe *pipe, ka_cipf_property **property)
{
    entry(pipe, __func__);
    if (pipe == nullptr || property == nullptr)
        return -ka_err_argument;
    *property = nullptr;
    const ka_cipf_property *found = nullptr;
    for (ka_list *element = pipe->stages; element != nullptr && found == nullptr; element = element->next)
    {
        auto *stage = static_cast<ka_cipf_stage *>(element->data);
        for (uint32_t n = 0;; ++n)
        {
            ka_cipf_property *candidate = ka_cipf_stage_enumerate_property(stage, n);
            if (candidate == nullptr)
                break;
            if (candidate->payload_uid == KA_CIPF_PAYLOAD_UNIDENTIFIED)
            {
                found = candidate;
                break;
            }
        }
    }
    if (found == nullptr)
        return 0;
    // The caller owns the copy and has to destroy it. The association is replicated too, so
    // ka_cipf_pipe_set_property can route a filled-in copy back to where the original sits.
    ka_cipf_property *copy = ka_cipf_property_create();
    if (copy == nullptr)
        return -ka_err_nomemory;
    int32_t status = ka_cipf_property_copy(copy, found);
    if (status == 0)
        status = ka_cipf_property_replicate_association(copy, found);
    if (status != 0)
    {
        ka_cipf_property_destroy(copy);
        return status;
    }
    *property = copy;
    return 0;
}

// Asks the stages in turn for a buffer they still need. With status 0 a non-null buffer describes
// one and belongs to the caller; null means the stages have no more to ask for.
int32_t ka_cipf_pipe_next_buffer_requirement(ka_cipf_pipe *pipe, ka_cipf_buffer **buffer)
{
    entry(pipe, __func__);
    if (pipe == nullptr || buffer == nullptr)
        return -ka_err_argument;
    *buffer = nullptr;
    // One blank buffer is offered to stage after stage, so a stage that reports -ka_err_end must
    // leave it as it was.
    ka_cipf_buffer *requirement = ka_cipf_buffer_create();
    if (requirement == nullptr)
        return -ka_err_nomemory;
    for (ka_list *element = pipe->stages; element != nullptr; element = element->next)
    {
        int32_t status =
            ka_cipf_stage_next_buffer_requirement(static_cast<ka_cipf_stage *>(element->data), requirement);
        if (status == 0)
        {
            *buffer = requirement;
            return 0;
        }
        // -ka_err_end means this stage has no further requirement and the loop moves on; another
        // code stops the search.
        if (status != -ka_err_end)
        {
            ka_cipf_buffer_destroy(requirement);
            return status;
        }
    }
    ka_cipf_buffer_destroy(requirement);
    return 0;
}

// A buffer with a terminal reference is checked by its stage pointer; one without is resolved
// through its association uids. Either way the stage must be in this pipe before it gets the
// buffer.
int32_t ka_cipf_pipe_register_buffer(ka_cipf_pipe *pipe, ka_cipf_buffer *buffer)
{
    entry(pipe, __func__);
    if (pipe == nullptr || buffer == nullptr)
        return -ka_err_argument;
    ka_cipf_stage *stage = nullptr;
    if (ka_cipf_buffer_get_terminal(buffer) != nullptr)
    {
        stage = ka_cipf_buffer_get_stage(buffer);
        // Also catches a terminal without a stage, since ka_cipf_pipe_contains_stage is false for
        // null.
        if (!ka_cipf_pipe_contains_stage(pipe, stage))
        {
            ka_qmz_log(ka_qmz_log_error, kTag, "%s: given buffer not associated with this pipeline", __func__);
            return -ka_err_argument;
        }
    }
    else
    {
        ka_cipf_association association{};
        int32_t status = ka_cipf_buffer_get_association(buffer, &association);
        if (status != 0)
            return status;
        stage = ka_cipf_pipe_get_stage_by_uid(pipe, association.stage_uid);
        if (stage == nullptr)
        {
            ka_qmz_log(ka_qmz_log_error, kTag, "Stage associated to buffer cannot be found!");
            return -ka_err_argument;
        }
    }
    return ka_cipf_stage_register_buffer(stage, buffer);
}

// Unlike registering, this needs a terminal reference; the association uids are not tried.
int32_t ka_cipf_pipe_unregister_buffer(ka_cipf_pipe *pipe, ka_cipf_buffer *buffer)
{
    entry(pipe, __func__);
    if (pipe == nullptr || buffer == nullptr)
        return -ka_err_argument;
    if (ka_cipf_buffer_get_terminal(buffer) == nullptr)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: given buffer not associated with any stage", __func__);
        return -ka_err_argument;
    }
    ka_cipf_stage *stage = ka_cipf_buffer_get_stage(buffer);
    if (!ka_cipf_pipe_contains_stage(pipe, stage))
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: given buffer not associated with this pipeline", __func__);
        return -ka_err_argument;
    }
    return ka_cipf_stage_unregister_buffer(stage, buffer);
}
