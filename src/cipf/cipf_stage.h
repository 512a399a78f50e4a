// Stages: one processing step of a pipe, given its behaviour by a stage backend through six operations; the
// framework adds terminal bookkeeping, property routing with stage-base defaults, buffer registration and
// completion operations that run after the backend's wait.
#pragma once

#include <cstdint>

#include "cipf/cipf_property.h"

struct ka_cipf_buffer;
struct ka_cipf_terminal;
struct ka_list;
struct ka_log_context;
struct ka_cipf_stage;
struct ka_cipf_completion_operation;

typedef int32_t (*ka_cipf_stage_operation)(ka_cipf_stage *stage);
typedef void (*ka_cipf_stage_destroy_operation)(ka_cipf_stage *stage);
typedef int32_t (*ka_cipf_stage_property_operation)(ka_cipf_stage *stage, uint32_t uid, ka_cipf_property *property);
typedef int32_t (*ka_cipf_completion_function)(ka_cipf_stage *stage, void *context,
                                               ka_cipf_completion_operation *record);

struct ka_cipf_completion_operation
{
    ka_cipf_completion_function operation;
    void *context;
};

struct ka_cipf_stage
{
    uint32_t index;
    uint32_t uid;
    ka_list *input_terminals;
    ka_list *output_terminals;
    ka_list *terminals;
    ka_list *properties;
    ka_list *completion_operations;
    int32_t iteration_index;
    ka_cipf_stage_operation load;
    ka_cipf_stage_operation execute;
    ka_cipf_stage_operation wait;
    ka_cipf_stage_destroy_operation destroy;
    ka_cipf_stage_property_operation set_property;
    ka_cipf_stage_property_operation get_property;
    ka_log_context *log_context;
    uint8_t skip_processing;
    void *client_context;
};

ka_cipf_stage *ka_cipf_stage_create();
void ka_cipf_stage_destroy(ka_cipf_stage *stage);
int32_t ka_cipf_stage_set_operations(ka_cipf_stage *stage, ka_cipf_stage_operation load,
                                     ka_cipf_stage_operation execute, ka_cipf_stage_operation wait,
                                     ka_cipf_stage_destroy_operation destroy,
                                     ka_cipf_stage_property_operation get_property,
                                     ka_cipf_stage_property_operation set_property);
void *ka_cipf_stage_add_private(ka_cipf_stage *stage, uint32_t size);
void *ka_cipf_stage_get_private(const ka_cipf_stage *stage);
int32_t ka_cipf_stage_add_completion_operation(ka_cipf_stage *stage, ka_cipf_completion_function operation,
                                               void *context);
ka_cipf_terminal *ka_cipf_stage_add_terminal(ka_cipf_stage *stage, uint32_t type);
int32_t ka_cipf_stage_remove_terminal(ka_cipf_stage *stage, ka_cipf_terminal *terminal);

int32_t ka_cipf_stage_load(ka_cipf_stage *stage);
int32_t ka_cipf_stage_execute(ka_cipf_stage *stage);
int32_t ka_cipf_stage_wait(ka_cipf_stage *stage);
uint32_t ka_cipf_stage_get_iteration_index(const ka_cipf_stage *stage);
int32_t ka_cipf_stage_set_iteration_index(ka_cipf_stage *stage, uint32_t index);
uint8_t ka_cipf_stage_get_skip_processing(const ka_cipf_stage *stage);

uint32_t ka_cipf_stage_get_uid(const ka_cipf_stage *stage);
int32_t ka_cipf_stage_get_association(const ka_cipf_stage *stage, ka_cipf_association *association);
uint32_t ka_cipf_stage_get_terminal_count(const ka_cipf_stage *stage);
ka_cipf_terminal *ka_cipf_stage_enumerate_terminals(const ka_cipf_stage *stage, uint32_t n);
ka_cipf_terminal *ka_cipf_stage_get_terminal_by_uid(const ka_cipf_stage *stage, uint32_t uid);
ka_cipf_terminal *ka_cipf_stage_get_input_terminal(const ka_cipf_stage *stage, uint32_t n);
ka_cipf_terminal *ka_cipf_stage_get_output_terminal(const ka_cipf_stage *stage, uint32_t n);
uint32_t ka_cipf_stage_get_input_terminal_count(const ka_cipf_stage *stage);
uint32_t ka_cipf_stage_get_output_terminal_count(const ka_cipf_stage *stage);
uint32_t ka_cipf_stage_get_upstream_connections_count(const ka_cipf_stage *stage);
uint32_t ka_cipf_stage_get_downstream_connections_count(const ka_cipf_stage *stage);
ka_cipf_property *ka_cipf_stage_enumerate_property(const ka_cipf_stage *stage, uint32_t n);

int32_t ka_cipf_stage_add_property(ka_cipf_stage *stage, uint32_t uid, ka_cipf_property *property);
int32_t ka_cipf_stage_get_property(ka_cipf_stage *stage, ka_cipf_property *property);
int32_t ka_cipf_stage_set_property(ka_cipf_stage *stage, ka_cipf_property *property);
int32_t ka_cipf_stage_get_property_by_uid(ka_cipf_stage *stage, uint32_t uid, ka_cipf_property *property);
int32_t ka_cipf_stage_set_property_by_uid(ka_cipf_stage *stage, uint32_t uid, ka_cipf_property *property);
ka_cipf_property *ka_cipf_stage_get_property_ref(const ka_cipf_stage *stage, uint32_t uid);
int32_t stage_base_get_property(ka_cipf_stage *stage, ka_cipf_property *property);
int32_t stage_base_assign_property(ka_cipf_stage *stage, uint32_t uid, ka_cipf_property *property);
ka_cipf_property *stage_base_get_property_ref(const ka_cipf_stage *stage, uint32_t uid);

int32_t ka_cipf_stage_next_buffer_requirement(ka_cipf_stage *stage, ka_cipf_buffer *buffer);
int32_t ka_cipf_stage_register_buffer(ka_cipf_stage *stage, ka_cipf_buffer *buffer);
int32_t ka_cipf_stage_unregister_buffer(ka_cipf_stage *stage, ka_cipf_buffer *buffer);
