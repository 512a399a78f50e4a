// The kernel entries ka_pal_compute_<k>, one per kernel of the registry. Each takes the run-kernel descriptor
// (null when the whole buffer is computed), the kernel's arguments as the registry lists them (inputs as their
// structures, run-information words and the system-API payload as pointers) and the output payload; it
// returns 0 for a usable record and any other value (-1 for a null output) for a failure.
#pragma once

#include "graph/gqmz_rundesc.h"
#include "pal/ka_pal_registry_table.h"

#include <cstdint>

#define KA_PAL_FORWARD_INPUT(slot, id, name, required, size) struct ka_pal_##name##_input;
KA_PAL_INPUT_TABLE(KA_PAL_FORWARD_INPUT)
#undef KA_PAL_FORWARD_INPUT

// Parameter types of an argument list; the parameters are unnamed, so a kernel's own definition names them.
#define KA_PAL_IN(id, name) const ka_pal_##name##_input *
#define KA_PAL_W(n) void *
#define KA_PAL_S void *
#define KA_PAL_ENTRY_PARAMETERS_OF(...) const ka_isp_vyr_run_kernels *, __VA_ARGS__ __VA_OPT__(, ) void *
#define KA_PAL_APPLY(macro, arg_list) macro arg_list
#define KA_PAL_ENTRY_PARAMETERS(arg_list) KA_PAL_APPLY(KA_PAL_ENTRY_PARAMETERS_OF, arg_list)

#define KA_PAL_ENTRY_DECLARATION(name, kind, pac, record_size, sa_size, sa_uuid, uuid_list, arg_list)                  \
    int32_t ka_pal_compute_##name(KA_PAL_ENTRY_PARAMETERS(arg_list));
KA_PAL_KERNEL_TABLE(KA_PAL_ENTRY_DECLARATION)
#undef KA_PAL_ENTRY_DECLARATION

