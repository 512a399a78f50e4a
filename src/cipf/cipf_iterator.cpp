/*
 * Turns a pipe's connections into a chain of iterations sorted by index, and runs or feeds one
 * iteration at a time. Creation visits the source and sink stage of each connection and adds one
 * parcel per terminal to the iteration the stage belongs to. Callers then bind buffers to
 * terminals, execute, wait for the last stage and fetch the resulting buffers. Buffers are matched
 * to a terminal by a stored reference or, failing that, by stage and terminal uid. Parcels point
 * at the pipe's stages and terminals without owning them, so the pipe must outlive the iterator.
 */
#include "cipf/cipf_iterator.h"

#include "cipf/cipf_buffer.h"
#include "cipf/cipf_connection.h"
#include "cipf/cipf_log.h"
#include "cipf/cipf_pipe.h"
#include "cipf/cipf_stage.h"
#include "cipf/cipf_terminal.h"
#include "cipf/terminal_base.h"
#include "cipr/ka_cipr_memory.h"
#include "cipr/ka_err.h"
#include "cipr/ka_tfw.h"

namespace
{
const char kTag[] = "CIPF_ITERATOR[XOS]";

void entry(const ka_cipf_iteration *iteration, const char *function)
{
    const ka_cipf_pipe *pipe = iteration != nullptr ? iteration->pipe : nullptr;
    cipf_log_entry(kTag, pipe != nullptr ? pipe->log_context : nullptr, function);
}

ka_cipf_iteration *create_iteration(ka_cipf_pipe *pipe, uint32_t index)
{
    auto *iteration =
        static_cast<ka_cipf_iteration *>(ka_cipr_calloc(1, sizeof(ka_cipf_iteration), __func__, __FILE__, __LINE__));
    if (iteration != nullptr)
    {
        iteration->index = index;
        iteration->pipe = pipe;
    }
    return iteration;
}

void destroy_iteration(ka_cipf_iteration *iteration)
{
    for (ka_list *element = iteration->parcels; element != nullptr; element = element->next)
        ka_cipr_free(element->data, __func__);
    ka_list_free(&iteration->parcels);
    ka_cipr_free(iteration, __func__);
}

void destroy_chain(ka_cipf_iteration *iteration)
{
    while (iteration != nullptr)
    {
        ka_cipf_iteration *next = iteration->next;
        destroy_iteration(iteration);
        iteration = next;
    }
}

bool has_stage(const ka_cipf_iteration *iteration, const ka_cipf_stage *stage)
{
    for (ka_list *element = iteration->parcels; element != nullptr; element = element->next)
        if (static_cast<ka_cipf_parcel *>(element->data)->stage == stage)
            return true;
    return false;
}

// The iteration of that index, inserted in its ascending place when new (the chain starts at 0, so every index
// has one).
int32_t find_or_insert(ka_cipf_iteration *first, ka_cipf_pipe *pipe, uint32_t index, ka_cipf_iteration **found)
{
    // With a chain 0, 2, 5 and index 3 the walk stops at 2, since 5 is higher; 2 is not 3, so a
    // new iteration goes between 2 and 5. Starting at index 0 guarantees that previous does not
    // lie above the wanted index.
    ka_cipf_iteration *previous = first;
    while (previous->next != nullptr && previous->next->index <= index)
        previous = previous->next;
    if (previous->index == index)
    {
        *found = previous;
        return 0;
    }
    ka_cipf_iteration *iteration = create_iteration(pipe, index);
    if (iteration == nullptr)
        return -ka_err_nomemory;
    iteration->next = previous->next;
    previous->next = iteration;
    *found = iteration;
    return 0;
}

int32_t add_stage(ka_cipf_iteration *first, ka_cipf_pipe *pipe, ka_cipf_stage *stage)
{
    // A stage with neither an execute nor a wait callback has nothing to run, so it gets no
    // parcels and its buffers cannot be bound through an iteration.
    if (stage == nullptr || (stage->execute == nullptr && stage->wait == nullptr))
        return 0;
    ka_cipf_iteration *iteration = nullptr;
    int32_t status = find_or_insert(first, pipe, ka_cipf_stage_get_iteration_index(stage), &iteration);
    if (status != 0)
        return status;
    // A stage shows up once for each connection it takes part in; without this check its terminals
    // would be listed again and the stage could run twice.
    if (has_stage(iteration, stage))
        return 0;
    uint32_t count = ka_cipf_stage_get_terminal_count(stage);
    for (uint32_t n = 0; n < count; ++n)
    {
        auto *parcel =
            static_cast<ka_cipf_parcel *>(ka_cipr_calloc(1, sizeof(ka_cipf_parcel), __func__, __FILE__, __LINE__));
        // Parcels appended so far stay with the iteration; ka_cipf_iterator_create frees them with
        // the whole chain when this fails.
        if (parcel == nullptr)
            return -ka_err_nomemory;
        parcel->stage = stage;
        parcel->terminal = ka_cipf_stage_enumerate_terminals(stage, n);
        if (ka_list_append(&iteration->parcels, parcel) != 0)
        {
            ka_cipr_free(parcel, __func__);
            return -ka_err_nomemory;
        }
    }
    return 0;
}

// The terminal of a buffer within the iteration; through_association tells whether its reference was missing.
int32_t find_terminal(const ka_cipf_iteration *iteration, const ka_cipf_buffer *buffer, ka_cipf_terminal **terminal,
                      bool *through_association, const char *function)
{
    *terminal = nullptr;
    *through_association = false;
    void *reference = nullptr;
    int32_t status = ka_cipf_buffer_query_reference(buffer, KA_CIPF_REFERENCE_TERMINAL, &reference);
    // No reference table at all is as absent as a table without the reference.
    if (status != 0 && status != -ka_err_unsupported && status != -ka_err_not_found)
        return status;
    // A reference decides alone: when it names a terminal outside this iteration the buffer is
    // refused, without trying the association. The pointer is compared with the parcels before it
    // is used as a terminal.
    if (status == 0 && reference != nullptr)
    {
        for (ka_list *element = iteration->parcels; element != nullptr; element = element->next)
            if (static_cast<ka_cipf_parcel *>(element->data)->terminal == reference)
            {
                *terminal = static_cast<ka_cipf_terminal *>(reference);
                return 0;
            }
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: buffer not from this iterator!", function);
        return -ka_err_argument;
    }
    ka_cipf_association association{};
    if (ka_cipf_buffer_get_association(buffer, &association) != 0)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: not associated!", function);
        return -ka_err_argument;
    }
    // Both uids must match, so a terminal uid that is repeated in another stage does not mislead
    // the search.
    for (ka_list *element = iteration->parcels; element != nullptr; element = element->next)
    {
        auto *parcel = static_cast<ka_cipf_parcel *>(element->data);
        if (parcel->terminal != nullptr && parcel->stage != nullptr &&
            parcel->terminal->uid == association.terminal_uid && parcel->stage->uid == association.stage_uid)
        {
            *terminal = parcel->terminal;
            *through_association = true;
            return 0;
        }
    }
    ka_qmz_log(ka_qmz_log_error, kTag, "%s: buffer not from this iterator!", function);
    return -ka_err_argument;
}
} // namespace

ka_cipf_iterator *ka_cipf_iterator_create(ka_cipf_pipe *pipe)
{
    cipf_log_entry(kTag, pipe != nullptr ? pipe->log_context : nullptr, __func__);
    if (pipe == nullptr)
        return nullptr;
    // Iteration 0 exists even when no stage uses it, which gives find_or_insert a fixed start and
    // ka_cipf_iterator_get_first a non-null result for a pipe without connections.
    ka_cipf_iteration *first = create_iteration(pipe, 0);
    if (first == nullptr)
        return nullptr;
    int32_t status = 0;
    for (ka_list *element = pipe->connections; element != nullptr && status == 0; element = element->next)
    {
        auto *connection = static_cast<ka_cipf_connection *>(element->data);
        if (connection == nullptr)
            continue;
        // Source before sink, so within an iteration the producing stage is listed, and later
        // executed, ahead of the consuming one unless the consumer was already listed.
        if (connection->source != nullptr)
            status = add_stage(first, pipe, connection->source->stage);
        if (status == 0 && connection->sink != nullptr)
            status = add_stage(first, pipe, connection->sink->stage);
    }
    auto *iterator =
        status == 0
            ? static_cast<ka_cipf_iterator *>(ka_cipr_calloc(1, sizeof(ka_cipf_iterator), __func__, __FILE__, __LINE__))
            : nullptr;
    if (iterator == nullptr)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: failed!", __func__);
        destroy_chain(first);
        return nullptr;
    }
    iterator->first = first;
    return iterator;
}

void ka_cipf_iterator_destroy(ka_cipf_iterator *iterator)
{
    cipf_log_entry(kTag, nullptr, __func__);
    if (iterator == nullptr)
        return;
    destroy_chain(iterator->first);
    ka_cipr_free(iterator, __func__);
}

ka_cipf_iteration *ka_cipf_iterator_get_first(const ka_cipf_iterator *iterator)
{
    return iterator != nullptr ? iterator->first : nullptr;
}

ka_cipf_iteration *ka_cipf_iteration_next(const ka_cipf_iteration *iteration)
{
    entry(iteration, __func__);
    return iteration != nullptr ? iteration->next : nullptr;
}

// n counts stages, not parcels: for parcels A, A, B and n = 1, the second A is skipped as a repeat
// and B is the match. This works because add_stage appends the parcels of a stage in one go, so
// they are adjacent. 0 means there is no such stage.
uint32_t ka_cipf_iteration_enumerate_stages(const ka_cipf_iteration *iteration, uint32_t n)
{
    entry(iteration, __func__);
    if (iteration == nullptr)
        return 0;
    const ka_cipf_stage *previous = nullptr;
    uint32_t seen = 0;
    for (ka_list *element = iteration->parcels; element != nullptr; element = element->next)
    {
        const ka_cipf_stage *stage = static_cast<ka_cipf_parcel *>(element->data)->stage;
        if (stage == previous)
            continue;
        previous = stage;
        if (seen++ == n)
            return ka_cipf_stage_get_uid(stage);
    }
    return 0;
}

// Runs the stages strictly one after the other and returns at the first error. The last stage is
// started but not waited for; that is left to ka_cipf_iteration_wait.
int32_t ka_cipf_iteration_execute(ka_cipf_iteration *iteration)
{
    entry(iteration, __func__);
    if (iteration == nullptr)
        return -ka_err_argument;
    // Cleared first so that a run which fails before any stage starts cannot leave the stage of an
    // earlier run for ka_cipf_iteration_wait.
    iteration->last_executed = nullptr;
    for (ka_list *element = iteration->parcels; element != nullptr; element = element->next)
    {
        const ka_cipf_terminal *terminal = static_cast<ka_cipf_parcel *>(element->data)->terminal;
        if (terminal == nullptr)
            return -ka_err_not_found;
        ka_cipf_stage *stage = ka_cipf_terminal_get_stage(terminal);
        if (stage == iteration->last_executed)
            continue;
        // The previous stage must finish before the next one starts; one without a wait callback
        // is not waited for.
        if (iteration->last_executed != nullptr && iteration->last_executed->wait != nullptr)
        {
            int32_t status = ka_cipf_stage_wait(iteration->last_executed);
            if (status != 0)
                return status;
        }
        int32_t status = ka_cipf_stage_execute(stage);
        if (status != 0)
            return status;
        // Set after success, so a wait addresses the last stage that was really started.
        iteration->last_executed = stage;
    }
    return 0;
}

int32_t ka_cipf_iteration_wait(ka_cipf_iteration *iteration)
{
    entry(iteration, __func__);
    // Having nothing to wait for is an error here: an execute must have started at least one stage
    // before.
    if (iteration == nullptr || iteration->last_executed == nullptr)
        return -ka_err_argument;
    return ka_cipf_stage_wait(iteration->last_executed);
}

int32_t ka_cipf_iteration_set_buffer(ka_cipf_iteration *iteration, ka_cipf_buffer *buffer)
{
    entry(iteration, __func__);
    if (iteration == nullptr || buffer == nullptr)
        return -ka_err_argument;
    ka_cipf_terminal *terminal = nullptr;
    bool through_association = false;
    int32_t status = find_terminal(iteration, buffer, &terminal, &through_association, __func__);
    if (status != 0)
        return status;
    status = terminal_base_set_current_buffer(terminal, buffer);
    if (status != 0 || !through_association)
        return status;
    // Storing the reference lets the next lookup of this buffer take the direct route instead of
    // the uid search.
    return ka_cipf_buffer_add_reference(buffer, KA_CIPF_REFERENCE_TERMINAL, terminal);
}

// The buffer passed in serves as a key to find the terminal; it is replaced once a current buffer
// is known, and stays as it was on earlier errors.
int32_t ka_cipf_iteration_get_buffer(ka_cipf_iteration *iteration, ka_cipf_buffer **buffer)
{
    entry(iteration, __func__);
    if (iteration == nullptr || buffer == nullptr || *buffer == nullptr)
        return -ka_err_argument;
    ka_cipf_terminal *terminal = nullptr;
    bool through_association = false;
    int32_t status = find_terminal(iteration, *buffer, &terminal, &through_association, __func__);
    if (status != 0)
        return status;
    ka_cipf_buffer *current = nullptr;
    status = terminal_base_get_current_buffer(terminal, &current);
    if (status != 0)
        return status;
    if (current == nullptr)
        return -ka_err_argument;
    *buffer = current;
    // The reference goes on the buffer handed back, so that one can serve as the key next time. If
    // adding it fails, the caller's pointer has already been replaced.
    if (through_association && terminal->uid != 0)
        return ka_cipf_buffer_add_reference(current, KA_CIPF_REFERENCE_TERMINAL, terminal);
    return 0;
}

int32_t ka_cipf_iteration_get_buffer_by_association(ka_cipf_iteration *iteration,
                                                    const ka_cipf_association *association, ka_cipf_buffer **buffer)
{
    entry(iteration, __func__);
    if (iteration == nullptr || association == nullptr || buffer == nullptr)
        return -ka_err_argument;
    *buffer = nullptr;
    ka_cipf_terminal *terminal = nullptr;
    for (ka_list *element = iteration->parcels; element != nullptr && terminal == nullptr; element = element->next)
    {
        auto *parcel = static_cast<ka_cipf_parcel *>(element->data);
        if (parcel->terminal != nullptr && parcel->stage != nullptr &&
            parcel->terminal->uid == association->terminal_uid && parcel->stage->uid == association->stage_uid)
            terminal = parcel->terminal;
    }
    if (terminal == nullptr)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "Buffer with given association cannot be found!");
        return -ka_err_argument;
    }
    // Unlike in ka_cipf_iteration_get_buffer, a null current buffer is not an error here: it is
    // passed on with status 0.
    ka_cipf_buffer *current = nullptr;
    int32_t status = terminal_base_get_current_buffer(terminal, &current);
    if (status != 0)
        return status;
    *buffer = current;
    return 0;
}
