// Iterators: the working stages of a pipe grouped by their iteration index. An iteration lists the terminals of
// its stages, binds per-frame buffers to them, hands back the buffers the stages produced and can run its stages
// one after the other.
#pragma once

#include <cstdint>

#include "cipf/cipf_property.h"

struct ka_cipf_buffer;
struct ka_cipf_pipe;
struct ka_cipf_stage;
struct ka_cipf_terminal;
struct ka_list;

struct ka_cipf_parcel
{
    ka_cipf_stage *stage;
    ka_cipf_terminal *terminal;
};

struct ka_cipf_iteration
{
    uint32_t index;
    ka_list *parcels; // by stage in the order added, within a stage in terminal order
    ka_cipf_pipe *pipe;
    ka_cipf_iteration *next; // strictly higher index
    ka_cipf_stage *last_executed;
};

// The chain starts with iteration 0.
struct ka_cipf_iterator
{
    ka_cipf_iteration *first;
};

ka_cipf_iterator *ka_cipf_iterator_create(ka_cipf_pipe *pipe);
void ka_cipf_iterator_destroy(ka_cipf_iterator *iterator);
ka_cipf_iteration *ka_cipf_iterator_get_first(const ka_cipf_iterator *iterator);
ka_cipf_iteration *ka_cipf_iteration_next(const ka_cipf_iteration *iteration);
uint32_t ka_cipf_iteration_enumerate_stages(const ka_cipf_iteration *iteration, uint32_t n);
int32_t ka_cipf_iteration_execute(ka_cipf_iteration *iteration);
int32_t ka_cipf_iteration_wait(ka_cipf_iteration *iteration);
int32_t ka_cipf_iteration_set_buffer(ka_cipf_iteration *iteration, ka_cipf_buffer *buffer);
// Replaces the caller's buffer by the one its terminal now holds.
int32_t ka_cipf_iteration_get_buffer(ka_cipf_iteration *iteration, ka_cipf_buffer **buffer);
int32_t ka_cipf_iteration_get_buffer_by_association(ka_cipf_iteration *iteration,
                                                    const ka_cipf_association *association, ka_cipf_buffer **buffer);
