// Property containers: the ordered set of a terminal's properties with an optional private block in front.
#pragma once

#include <cstdint>

struct ka_cipf_property;
struct ka_list;
struct ka_log_context;
struct ka_cipf_container;

// Runs inside ka_cipf_container_destroy, after the ordinary properties are gone and before the
// private block and the container are freed; the hook must not free the container itself.
typedef void (*ka_cipf_container_destroy_hook)(ka_cipf_container *container);

struct ka_cipf_container
{
    uint64_t reserved0;
    ka_list *properties;
    // Copied into association.object of the properties added, which is how a property leads back
    // to it.
    void *owner;
    uint64_t reserved1;
    uint64_t reserved2;
    ka_cipf_container_destroy_hook destroy_hook;
    // Borrowed: null until a pipe shares its context, and not freed with the container.
    ka_log_context *log_context;
};

ka_cipf_container *ka_cipf_container_create(void *owner);
void ka_cipf_container_destroy(ka_cipf_container *container);
int32_t ka_cipf_container_add_property(ka_cipf_container *container, uint32_t uid, ka_cipf_property *property,
                                       uint32_t association_type);
ka_cipf_property *ka_cipf_container_get_property_ref(const ka_cipf_container *container, uint32_t uid);
ka_cipf_property *ka_cipf_container_get_property_ref_by_index(const ka_cipf_container *container, uint32_t index);
uint32_t ka_cipf_container_get_num_properties(const ka_cipf_container *container);
int32_t ka_cipf_container_remove_property(ka_cipf_container *container, ka_cipf_property *property);
void *ka_cipf_container_add_private(ka_cipf_container *container, uint32_t size);
void *ka_cipf_container_get_private(const ka_cipf_container *container);
