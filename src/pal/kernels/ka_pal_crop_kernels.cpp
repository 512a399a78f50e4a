// The crop-window kernels: every row hands its descriptor and payload to the shared crop computation.
#include "pal/ka_pal_format_internals.h"
#include "pal/ka_pal_kernels.h"

// Defines one entry point for each crop kernel in the list, all with the same body. The list macro
// takes another macro as its argument and applies it to every name; the entry macro turns a name
// into a function that passes its two arguments to the shared crop computation and returns that
// result unchanged. The kernel's name is not passed on, so the shared routine can tell the kernels
// apart only by what the descriptor and payload hold. Nothing is checked here and no state is
// kept.
#define KA_PAL_CROP_KERNELS(X)                                                                                         \
    X(crop_sis)                                                                                                        \
    X(pix_crop_ir_md)                                                                                                  \
    X(pxl_crop_bayer_a)                                                                                                \
    X(pxl_crop_psa)                                                                                                    \
    X(pxl_crop_sis_a)                                                                                                  \
    X(pxl_crop_sis_b)                                                                                                  \
    X(pxl_crop_yuv_a)                                                                                                  \
    X(pxl_crop_yuv_b)                                                                                                  \
    X(pxl_crop_yuv_c)                                                                                                  \
    X(strm_crop_psa)                                                                                                   \
    X(strm_crop_psa_c)                                                                                                 \
    X(strm_crop_psa_d)                                                                                                 \
    X(strm_crop_psa_e)                                                                                                 \
    X(strm_crop_psa_f)                                                                                                 \
    X(strm_crop_psa_g)                                                                                                 \
    X(strm_crop_psa_h)                                                                                                 \
    X(strm_crop_sis_a)                                                                                                 \
    X(strm_crop_sis_b)

// The name is pasted onto the ka_pal_compute_ prefix, so the row crop_sis becomes
// ka_pal_compute_crop_sis. A new row in the list is enough to define its function.
#define KA_PAL_CROP_ENTRY(name)                                                                                        \
    int32_t ka_pal_compute_##name(const ka_isp_vyr_run_kernels *run_kernel, void *output)                              \
    {                                                                                                                  \
        return ka_pal_compute_crop(run_kernel, output);                                                                \
    }
// This line expands to all the function definitions. The entry macro has to exist until here and
// is dropped right after.
KA_PAL_CROP_KERNELS(KA_PAL_CROP_ENTRY)
#undef KA_PAL_CROP_ENTRY
