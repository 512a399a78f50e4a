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

// The output class pal::ka_pal_<name>_output over the payload layout Payload, which must fill the record.
#define KA_PAL_PAYLOAD_OUTPUT(name, Payload)                                                                           \
    static_assert(sizeof(Payload) ==                                                                                   \
                  ka_pal_kernel_rows[ka_pal_kernel_of(#name)].record_size - ka_pal_record_header_size);                \
    namespace pal                                                                                                      \
    {                                                                                                                  \
    class ka_pal_##name##_output : public PalOutput<Payload>                                                           \
    {                                                                                                                  \
    };                                                                                                                 \
    }

// The head of a kernel class PalKernel_<name> at global scope over its output class.
#define KA_PAL_GLOBAL_CLASS_KERNEL_HEAD(name)                                                                          \
    class PalKernel_##name                                                                                             \
        : public pal::PalClassKernel<PalKernel_##name, pal::ka_pal_##name##_output, ka_pal_kernel_of(#name)>

// The kernel class PalKernel_<name> at global scope over the payload layout Payload, its output class
// pal::ka_pal_<name>_output and its entry. Every step of the catalogue's table is the fixed-record step; all
// but the first carry a change test that always answers true.
#define KA_PAL_FIXED_CLASS_KERNEL(name, Payload, disabled)                                                             \
    KA_PAL_PAYLOAD_OUTPUT(name, Payload)                                                                               \
    KA_PAL_GLOBAL_CLASS_KERNEL_HEAD(name){public : static Table pacs(){Table table{};                                  \
    for (size_t i = 0; i < table.size(); ++i)                                                                          \
    {                                                                                                                  \
        table[i] = PacEntry{&PalKernel_##name::compute, i == 0 ? nullptr : &PalKernel_##name::alwaysChanged};          \
    }                                                                                                                  \
    return table;                                                                                                      \
    }                                                                                                                  \
    int32_t compute(const ka_isp_vyr_run_kernels *run_kernel, pal::PalOutputObject *output)                            \
    {                                                                                                                  \
        return pal::ka_pal_fixed_record_step<PalKernel_##name>(run_kernel, output, ka_pal_set_output_defaults_##name,  \
                                                               disabled);                                              \
    }                                                                                                                  \
    }                                                                                                                  \
    ;                                                                                                                  \
    KA_PAL_CLASS_KERNEL(name, PalKernel_##name, pal::ka_pal_##name##_output)
