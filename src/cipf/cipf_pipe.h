// Pipes: the top object of the pipe framework, a directed graph of stages whose terminals are joined by
// connections. A pipe loads its stages, routes property reads and writes to their owners and routes buffer
// negotiation and registration to the stage that owns a buffer's terminal.
#pragma once

#include <cstdint>

struct ka_cipf_buffer;
struct ka_cipf_connection;
struct ka_cipf_property;
struct ka_cipf_stage;
struct ka_cipf_terminal;
struct ka_list;
struct ka_log_context;

// The HAL attaches its context under this uid as a reference property.
enum : uint32_t
{
    KA_CIPF_PIPE_PROPERTY_CLIENT_CONTEXT = 0x43534343,
};

struct ka_cipf_pipe
{
    ka_list *stages;      // in joining order; a stage's index is its position
    ka_list *connections; // in the order made
    ka_list *properties;  // pipe-associated, in order of addition
    ka_log_context *log_context;
};

ka_cipf_pipe *ka_cipf_pipe_create();
void ka_cipf_pipe_destroy(ka_cipf_pipe *pipe);
int32_t ka_cipf_pipe_add_property(ka_cipf_pipe *pipe, uint32_t uid, ka_cipf_property *property);
int32_t ka_cipf_pipe_connect(ka_cipf_pipe *pipe, ka_cipf_stage *source_stage, ka_cipf_terminal *source_terminal,
                             ka_cipf_stage *sink_stage, ka_cipf_terminal *sink_terminal, uint32_t host_flag);
int32_t ka_cipf_pipe_add_connection(ka_cipf_pipe *pipe, ka_cipf_connection *connection);
int32_t ka_cipf_pipe_load(ka_cipf_pipe *pipe);

ka_cipf_stage *ka_cipf_pipe_get_stage_by_uid(const ka_cipf_pipe *pipe, uint32_t uid);
ka_cipf_stage *ka_cipf_pipe_enumerate_stages(const ka_cipf_pipe *pipe, uint32_t n);
uint32_t ka_cipf_pipe_get_num_stages(const ka_cipf_pipe *pipe);
ka_cipf_terminal *ka_cipf_pipe_get_terminal_by_uid(const ka_cipf_pipe *pipe, uint32_t uid);
ka_cipf_terminal *ka_cipf_pipe_get_input_terminal(const ka_cipf_pipe *pipe, uint32_t n);
ka_cipf_terminal *ka_cipf_pipe_get_output_terminal(const ka_cipf_pipe *pipe, uint32_t n);
ka_cipf_connection *ka_cipf_pipe_get_connection_branch(const ka_cipf_pipe *pipe, const ka_cipf_stage *stage,
                                                       uint32_t branch);
// True when the stage has joined this pipe.
bool ka_cipf_pipe_contains_stage(const ka_cipf_pipe *pipe, const ka_cipf_stage *stage);

int32_t ka_cipf_pipe_get_property(ka_cipf_pipe *pipe, ka_cipf_property *property);
int32_t ka_cipf_pipe_set_property(ka_cipf_pipe *pipe, ka_cipf_property *property);
int32_t ka_cipf_pipe_get_property_by_uid(ka_cipf_pipe *pipe, uint32_t uid, ka_cipf_property *property);
int32_t ka_cipf_pipe_set_property_by_uid(ka_cipf_pipe *pipe, uint32_t uid, ka_cipf_property *property);
ka_cipf_property *ka_cipf_pipe_get_property_ref(const ka_cipf_pipe *pipe, uint32_t uid);
// The caller owns the property handed out (null when the pipe has no unidentified property left).
int32_t ka_cipf_pipe_next_unidentified_property(ka_cipf_pipe *pipe, ka_cipf_property **property);

// The caller destroys each requirement buffer; null with status 0 when no terminal asks for one.
int32_t ka_cipf_pipe_next_buffer_requirement(ka_cipf_pipe *pipe, ka_cipf_buffer **buffer);
int32_t ka_cipf_pipe_register_buffer(ka_cipf_pipe *pipe, ka_cipf_buffer *buffer);
int32_t ka_cipf_pipe_unregister_buffer(ka_cipf_pipe *pipe, ka_cipf_buffer *buffer);
