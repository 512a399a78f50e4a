// The NV12 frame reader and writer: constant words, or zeros for a disabled instance. Both steps of a run write
// the same values, so the payload is written twice with the same content.
#include "pal/fixed/ka_pal_output_setters.h"
#include "pal/ka_pal_class_kernel.h"

#include <cstddef>

struct ka_pal_nv12reader_params
{
    uint32_t enable;
    uint32_t param_1;
    uint32_t param_2;
    uint32_t param_3;
    uint32_t param_4;
    uint32_t reserved; // never written
};
static_assert(sizeof(ka_pal_nv12reader_params) ==
              ka_pal_kernel_rows[ka_pal_kernel_of("nv12reader")].record_size - ka_pal_record_header_size);
static_assert(offsetof(ka_pal_nv12reader_params, param_4) == 16);

struct ka_pal_nv12writer_params
{
    uint32_t param_1;
    uint32_t param_2;
};
static_assert(sizeof(ka_pal_nv12writer_params) ==
              ka_pal_kernel_rows[ka_pal_kernel_of("nv12writer")].record_size - ka_pal_record_header_size);

namespace pal
{
class ka_pal_nv12reader_output : public PalOutput<ka_pal_nv12reader_params>
{
};
class ka_pal_nv12writer_output : public PalOutput<ka_pal_nv12writer_params>
{
};
} // namespace pal

namespace
{

// One step of either kernel: the constant words (also without a descriptor), zeros when switched off.
template <typename Kernel>
int32_t nv12_step(const ka_isp_vyr_run_kernels *run_kernel, pal::PalOutputObject *output, void (*defaults)(void *),
                  void (*disabled)(void *))
{
    void *payload = Kernel::payloadOf(output);
    if (payload == nullptr)
    {
        return -1;
    }
    if (run_kernel != nullptr && run_kernel->enable == 0)
    {
        disabled(payload);
    }
    else
    {
        defaults(payload);
    }
    return 0;
}

} // namespace

#define KA_PAL_NV12_KERNEL(name)                                                                                       \
    class PalKernel_##name                                                                                             \
        : public pal::PalClassKernel<PalKernel_##name, pal::ka_pal_##name##_output, ka_pal_kernel_of(#name)>           \
    {                                                                                                                  \
      public:                                                                                                          \
        static Table pacs()                                                                                            \
        {                                                                                                              \
            return Table{PacEntry{&PalKernel_##name::compute, nullptr},                                                \
                         PacEntry{&PalKernel_##name::compute, &PalKernel_##name::alwaysChanged}};                      \
        }                                                                                                              \
        int32_t compute(const ka_isp_vyr_run_kernels *run_kernel, pal::PalOutputObject *output)                        \
        {                                                                                                              \
            return nv12_step<PalKernel_##name>(run_kernel, output, ka_pal_set_output_defaults_##name,                  \
                                               ka_pal_set_output_disabled_##name);                                     \
        }                                                                                                              \
    };                                                                                                                 \
    KA_PAL_CLASS_KERNEL(name, PalKernel_##name, pal::ka_pal_##name##_output)

KA_PAL_NV12_KERNEL(nv12reader)
KA_PAL_NV12_KERNEL(nv12writer)
#undef KA_PAL_NV12_KERNEL
