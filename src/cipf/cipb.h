// The pipe builder: owns a client's stage registry, creates stages by uid through it, and builds whole pipes
// from the DAG descriptors it knows as native graphs.
#pragma once

#include <cstdint>

#include "cipf/cipf_registry.h"

struct ka_cipf_dag_descriptor;
struct ka_cipf_pipe;
struct ka_cipf_stage;
struct ka_list;

enum : uint64_t
{
    KA_CIPB_STAGE_ATTRIBUTE_PROPERTY = 1,
    KA_CIPB_CONNECTION_HOST_FLAG = 256,
    KA_CIPB_CONNECTION_SOURCE_STAGE = 512,
    KA_CIPB_CONNECTION_SOURCE_TERMINAL = 1024,
    KA_CIPB_CONNECTION_SINK_STAGE = 2048,
    KA_CIPB_CONNECTION_SINK_TERMINAL = 4096,
    KA_CIPB_CONNECTION_REQUIRED = 0x1F00,
    // In a terminal attribute's uid field: the value is the terminal's index, not its uid.
    KA_CIPB_TERMINAL_BY_INDEX = 0x44412431,
};

struct ka_cipb
{
    ka_list *native_graphs; // ka_cipf_dag_descriptor, owned
    ka_cipf_registry *registry;
};

ka_cipb *ka_cipb_create();
int32_t ka_cipb_destroy(ka_cipb *builder);
ka_cipf_stage *ka_cipb_create_stage(ka_cipb *builder, ka_cipf_pipe *pipe, uint32_t uid);
int32_t ka_cipb_register_cipf_library(ka_cipb *builder, ka_cipf_populate_function register_function);
ka_cipf_dag_descriptor *ka_cipb_enumerate_native_graphs(const ka_cipb *builder, uint32_t n);
ka_cipf_dag_descriptor *ka_cipb_get_native_graph(const ka_cipb *builder, const char *name);
ka_cipf_pipe *ka_cipb_create_pipeline_with_context(ka_cipb *builder, const ka_cipf_dag_descriptor *descriptor,
                                                   void *context);
ka_cipf_pipe *ka_cipb_create_pipeline(ka_cipb *builder, const ka_cipf_dag_descriptor *descriptor);
