// The parameter-layer object: turns one frame's input records and the program group's run-kernel list into the
// parameter record buffer, reusing records by age, computing deferred kernels after the list, and running the
// stateful kernels through their objects.
#pragma once

#include "graph/gqmz_rundesc.h"
#include "pal/ka_pal_record_index.h"

#include <cstdint>

struct ka_pal_context;
struct ka_pal_lca_1_0_input;

// One kernel that failed in a run: its uuid and the code its compute returned.
struct ka_pal_kernel_error
{
    uint32_t uuid;
    int32_t code;
};

// The record reuse table (input 7495): how long each listed kernel's record may stay, in call-info units.
struct ka_pal_reuse_table
{
    uint32_t uuid[20]; // ends at the first 0
    uint32_t max_age[20];
};
static_assert(sizeof(ka_pal_reuse_table) == 160);

inline constexpr uint32_t ka_pal_direct_input_count = 22;
inline constexpr int32_t ka_pal_call_info_uuid = 28030;

// What a run asks of the kernel layer. The product uses ka_pal_kernel_operations(); a test hands
// ka_pal_create_with its own table to run the object over kernels of its making.
struct ka_pal_operations
{
    uint32_t (*get_record_size)(int32_t uuid); // header included; 0 for a uuid without a record
    uint32_t (*get_full_buffer_size)();
    void (*layout_record)(ka_pal_context *context, uint8_t **cursor, int32_t uuid);
    void (*layout_all_records)(ka_pal_context *context, uint8_t **cursor);
    int32_t (*compute_run_kernel)(ka_pal_context *context, const ka_isp_vyr_run_kernels *run_kernel);
    // Every record after layout_all_records; on a failure the failing uuid is stored and its code returned.
    int32_t (*compute_all)(ka_pal_context *context, uint32_t *failed_uuid);
    // The lca_1_0 compute: (run kernel, lca tuning, LCA characterisation, payload).
    int32_t (*compute_lca)(const ka_isp_vyr_run_kernels *, const ka_pal_lca_1_0_input *, void *, void *);
};

const ka_pal_operations &ka_pal_kernel_operations();

struct ka_pal_handle;

// Null when an allocation failed.
ka_pal_handle *ka_pal_create();
ka_pal_handle *ka_pal_create_with(const ka_pal_operations &operations);
// Null accepted; 0.
uint32_t ka_pal_destroy(ka_pal_handle *handle);
// Bytes a run with this list fills: the call-info record and every listed kernel's record; the complete
// buffer without a list.
uint32_t ka_pal_get_output_size(const ka_isp_vyr_kernel_list *list);

// One run. The buffer descriptor names the caller's buffer (a null pointer selects the object's own) and on
// success receives the start and the bytes filled. Kernel failures go to errors[0 .. *error_count) and leave
// the result 0. Result: 32 for a missing handle, buffer descriptor, error array or count; 8 for a buffer too
// small for the records (nothing written) or a malformed input record (the records before it applied, the
// run completed); else 0. errors must have room for one entry per list entry, and for at least one.
uint32_t ka_pal_run(ka_pal_handle *handle, const ka_binary_data *input_blob, ka_binary_data *buffer,
                    ka_isp_vyr_kernel_list *list, void *const *direct_inputs, ka_pal_kernel_error *errors,
                    uint32_t *error_count);

// The object's context, for callers that inspect the inputs a run used.
ka_pal_context *ka_pal_get_context(ka_pal_handle *handle);
