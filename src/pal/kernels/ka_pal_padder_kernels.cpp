// The four padders: the shared padding computation, then the kernel's own Bayer flag in word 4.
#include "pal/ka_pal_format_internals.h"
#include "pal/ka_pal_kernels.h"

namespace
{
// Each generated entry passes its flag to one helper, which runs the shared computation, adds the
// flag on success and returns the shared result unchanged.
int32_t padder(const ka_isp_vyr_run_kernels *run_kernel, void *output, uint32_t is_bayer)
{
    const int32_t result = ka_pal_compute_padder(run_kernel, output);
    if (result == 0)
    {
        // Written after the shared computation and only when it succeeded; on failure the output
        // is not touched here.
        static_cast<uint32_t *>(output)[4] = is_bayer;
    }
    return result;
}
} // namespace

// Defines one entry function per padder name, with the flag fixed at compile time.
#define KA_PAL_PADDER_ENTRY(name, is_bayer)                                                                            \
    int32_t ka_pal_compute_##name(const ka_isp_vyr_run_kernels *run_kernel, void *output)                              \
    {                                                                                                                  \
        return padder(run_kernel, output, is_bayer);                                                                   \
    }
KA_PAL_PADDER_ENTRY(padder_bayer_a, 1)
KA_PAL_PADDER_ENTRY(padder_yuv_a, 0)
KA_PAL_PADDER_ENTRY(padder_yuv_b, 0)
KA_PAL_PADDER_ENTRY(padder_yuv_c, 0)
#undef KA_PAL_PADDER_ENTRY
