// The one marshalling call behind every kernel entry: the registry row of the kernel says which input
// pointers, run-information words and system-API payload go between the run-kernel pointer and the output.
#pragma once

#include "pal/ka_pal_context.h"

#include <utility>

namespace ka_pal_dispatch_detail
{

// An argument converts to whatever pointer type the entry declares for it.
struct argument
{
    void *pointer;
    template <typename T> operator T *() const
    {
        return static_cast<T *>(pointer);
    }
};

inline argument value_of(const ka_pal_arg &arg, ka_pal_context *context, void *system_api)
{
    switch (arg.kind)
    {
    case ka_pal_arg_input:
        return {context->input_ptr[arg.slot]};
    case ka_pal_arg_run_info:
        return {reinterpret_cast<void *>(context->run_info[arg.slot])};
    case ka_pal_arg_system_api:
        break;
    }
    return {system_api};
}

template <size_t Kernel, auto Entry, size_t... I>
int32_t call_with(const ka_isp_vyr_run_kernels *run_kernel, [[maybe_unused]] ka_pal_context *context,
                  [[maybe_unused]] void *system_api, void *output, std::index_sequence<I...>)
{
    constexpr const ka_pal_kernel_row &row = ka_pal_kernel_rows[Kernel];
    return Entry(run_kernel, value_of(row.args[I], context, system_api)..., output);
}

} // namespace ka_pal_dispatch_detail

// Calls Entry, the entry of kernel row Kernel, for one record.
template <size_t Kernel, auto Entry>
int32_t ka_pal_call_kernel(const ka_isp_vyr_run_kernels *run_kernel, ka_pal_context *context, void *system_api,
                           void *output)
{
    return ka_pal_dispatch_detail::call_with<Kernel, Entry>(
        run_kernel, context, system_api, output, std::make_index_sequence<ka_pal_kernel_rows[Kernel].arg_count>{});
}
