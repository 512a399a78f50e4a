// The three DMA croppers: each passes its own flipping input to the shared cropper computation.
#include "pal/ka_pal_format_internals.h"
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_kernels.h"

// Defines the three entry points, each with its own input type pasted from the kernel name. Only
// the address of the flipping member goes on to the shared routine; a null input is passed as a
// null pointer, because taking a member's address through it would be undefined.
#define KA_PAL_DMA_CROPPER_ENTRY(name)                                                                                 \
    int32_t ka_pal_compute_##name(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_##name##_input *input,        \
                                  void *output)                                                                        \
    {                                                                                                                  \
        return ka_pal_compute_dma_cropper(run_kernel, input != nullptr ? &input->flipping : nullptr, output);          \
    }
KA_PAL_DMA_CROPPER_ENTRY(dma_cropper_dp)
KA_PAL_DMA_CROPPER_ENTRY(dma_cropper_mp)
KA_PAL_DMA_CROPPER_ENTRY(dma_cropper_ppp)
#undef KA_PAL_DMA_CROPPER_ENTRY
