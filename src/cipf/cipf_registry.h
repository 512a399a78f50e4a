// The stage registry: stage uids mapped to the create functions of the stage backends, so that a client can
// create any stage by uid.
#pragma once

#include <cstdint>

struct ka_cipf_pipe;
struct ka_cipf_property;
struct ka_cipf_stage;
struct ka_list;

typedef ka_cipf_stage *(*ka_cipf_stage_create_function)(ka_cipf_pipe *pipe, uint32_t uid,
                                                        ka_cipf_property *configuration);

// The configuration property is owned by the registry once published and handed to every create call.
struct ka_cipf_stage_item
{
    uint32_t factory_uid;
    ka_cipf_stage_create_function create;
    ka_cipf_property *configuration;
};

struct ka_cipf_terminal_item
{
    uint32_t uid;
    uint32_t value;
};

struct ka_cipf_registry
{
    ka_list *stage_items;
    ka_list *terminal_items;
};

// A backend's registration entry: publishes its stages into a registry.
typedef int32_t (*ka_cipf_populate_function)(ka_cipf_registry *registry);

ka_cipf_registry *ka_cipf_registry_create();
void ka_cipf_registry_destroy(ka_cipf_registry *registry);
// On failure the configuration stays the caller's.
int32_t ka_cipf_registry_publish_stage(ka_cipf_registry *registry, uint32_t uid, ka_cipf_stage_create_function create,
                                       ka_cipf_property *configuration);
int32_t ka_cipf_registry_publish_terminal(ka_cipf_registry *registry, uint32_t value, uint32_t uid);
ka_cipf_stage *ka_cipf_registry_create_stage(ka_cipf_registry *registry, ka_cipf_pipe *pipe, uint32_t uid);
// The factory uid under which a stage uid is published (the external families and the file sink belong to the
// common backend).
uint32_t ka_cipf_registry_factory_uid(uint32_t uid);
