// Class kernels whose every step writes one fixed record: the kernel's default record, or its disabled record
// when the run kernel switches the block off. A run writes the same content once per step.
#pragma once

#include "pal/fixed/ka_pal_output_setters.h"
#include "pal/ka_pal_class_kernel.h"

namespace pal
{

// One step: the default record (also without a descriptor), the disabled record for enable 0 when the kernel
// has one; null disabled means the record does not depend on the run kernel.
template <typename Kernel>
int32_t ka_pal_fixed_record_step(const ka_isp_vyr_run_kernels *run_kernel, PalOutputObject *output,
                                 void (*defaults)(void *), void (*disabled)(void *))
{
    void *payload = Kernel::payloadOf(output);
    if (payload == nullptr)
    {
        return -1;
    }
    if (disabled != nullptr && run_kernel != nullptr && run_kernel->enable == 0)
    {
        disabled(payload);
    }
    else
    {
        defaults(payload);
    }
    return 0;
}

} // namespace pal

// The output class pal::<Output> over the payload layout Payload, which must fill the record.
#define KA_PAL_PAYLOAD_OUTPUT(name, Output, Payload)                                                                   \
    static_assert(sizeof(Payload) == ka_pal_payload_size_of(#name));                                                   \
    namespace pal                                                                                                      \
    {                                                                                                                  \
    class Output : public PalOutput<Payload>                                                                           \
    {                                                                                                                  \
    };                                                                                                                 \
    }

// The head of the kernel class Kernel of kernel name at global scope over its output class pal::<Output>.
#define KA_PAL_GLOBAL_CLASS_KERNEL_HEAD(name, Kernel, Output)                                                          \
    KA_PAL_CLASS_NAMES_HOLD(name, Kernel, Output)                                                                      \
    class Kernel : public pal::PalClassKernel<Kernel, pal::Output, ka_pal_kernel_of(#name)>

// The two-step kernel class Kernel at global scope over the payload layout Payload, its output class
// pal::<Output> and its entry. Both steps, stream_constant and per_frame, are the fixed-record step; the second
// carries a change test that always answers true.
#define KA_PAL_FIXED_CLASS_KERNEL(name, Kernel, Output, Payload, disabled, stream_constant, per_frame)                 \
    KA_PAL_PAYLOAD_OUTPUT(name, Output, Payload)                                                                       \
    KA_PAL_GLOBAL_CLASS_KERNEL_HEAD(name, Kernel, Output){public : static Table pacs(){                                \
        return Table{{{&Kernel::stream_constant, nullptr}, {&Kernel::per_frame, &Kernel::alwaysChanged}}};             \
    }                                                                                                                  \
    int32_t stream_constant(const ka_isp_vyr_run_kernels *run_kernel, pal::PalOutputObject *output)                    \
    {                                                                                                                  \
        return pal::ka_pal_fixed_record_step<Kernel>(run_kernel, output, ka_pal_set_output_defaults_##name, disabled); \
    }                                                                                                                  \
    int32_t per_frame(const ka_isp_vyr_run_kernels *run_kernel, pal::PalOutputObject *output)                          \
    {                                                                                                                  \
        return stream_constant(run_kernel, output);                                                                    \
    }                                                                                                                  \
    }                                                                                                                  \
    ;                                                                                                                  \
    KA_PAL_CLASS_KERNEL(name, Kernel, pal::Output)
