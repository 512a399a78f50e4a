// Dispatch by kernel instance: every record is computed by its kernel's entry with the arguments the registry
// lists for it, taken from the context (input pointers, run-information words) and, for the system-API kernels,
// the payload of the run-kernel descriptor's system-API blob.
#pragma once

#include "graph/gqmz_rundesc.h"
#include "pal/ka_pal_registry.h"

#include <cstdint>

struct ka_pal_context;

// Computes all 381 records of a complete buffer in catalogue order, without run-kernel descriptors, after
// ka_pal_layout_all_records. Stops at the first entry that fails, with one "REZIR: ERROR: ka_pal_compute_<k>
// returned an error: 1" line, and returns 1; 0 when every entry returned 0.
// Kernels that need a descriptor fail without one: aestatistics_2_0, the second record, returns -1, so a
// complete-buffer run computes acm_1_1 only and every later record keeps what the buffer held. A caller that
// needs current records computes them from a kernel list with ka_pal_compute_run_kernel.
int32_t ka_pal_compute_all(ka_pal_context *context);

// Computes the record of the descriptor's uuid, laid out in this run, and returns its entry's status; -1 for a
// null context or descriptor or a uuid outside the catalogue, with nothing called. A system-API blob reaches the
// kernel (past its 4-byte header) only with the kernel's exact blob size, a data pointer and the kernel's
// system-API uuid in its first u16; otherwise the kernel runs without it, and a wrong uuid is logged.
int32_t ka_pal_compute_run_kernel(ka_pal_context *context, const ka_isp_vyr_run_kernels *run_kernel);

// One call of a compute walk: the kernel's name for the message, its marshalling call and the record it writes.
using ka_pal_kernel_call = int32_t (*)(const ka_isp_vyr_run_kernels *run_kernel, ka_pal_context *context,
                                       void *system_api, void *output);
struct ka_pal_compute_step
{
    const char *kernel;
    ka_pal_kernel_call call;
    uint16_t record_slot;
};

// The walk of ka_pal_compute_all over any steps, for a caller with its own order.
int32_t ka_pal_compute_steps(ka_pal_context *context, const ka_pal_compute_step *steps, uint32_t count);

// The marshalling call of a kernel row.
ka_pal_kernel_call ka_pal_get_kernel_call(uint32_t kernel);

// The system-API payload that a descriptor hands to a kernel under the rules of ka_pal_compute_run_kernel, or null.
void *ka_pal_system_api_payload(const ka_pal_kernel_row &kernel, const ka_isp_vyr_run_kernels &run_kernel);
