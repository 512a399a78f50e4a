// The fixed-output setters of every kernel, ka_pal_set_output_defaults_<k> and ka_pal_set_output_disabled_<k>,
// and the two walks that apply one family to every output slot of a context.
#pragma once

#include "pal/ka_pal_registry_table.h"

#include <cstdint>

struct ka_pal_context;

// Both take the kernel's output payload, at least its payload size long; a null payload is left alone.
#define KA_PAL_SETTER_DECLARATION(name, kind, pac, record_size, sa_size, sa_uuid, uuid_list, arg_list)                 \
    void ka_pal_set_output_defaults_##name(void *payload);                                                             \
    void ka_pal_set_output_disabled_##name(void *payload);
KA_PAL_KERNEL_TABLE(KA_PAL_SETTER_DECLARATION)
#undef KA_PAL_SETTER_DECLARATION

// The setters by registry row of the kernel; a row outside the registry writes nothing.
void ka_pal_set_output_defaults(uint32_t kernel, void *payload);
void ka_pal_set_output_disabled(uint32_t kernel, void *payload);

// Slots 0 to 380 in order, each with its kernel's default setter; the record headers are not touched. A slot
// that holds no payload (the records not laid out) is passed over; the result counts those slots.
uint32_t ka_pal_set_all_output_defaults(ka_pal_context *context);
// The same walk with the disabled-state setters; the slots of kernels whose disabled-state setter writes nothing
// are passed over as well (and not counted).
uint32_t ka_pal_set_all_output_disabled(ka_pal_context *context);
