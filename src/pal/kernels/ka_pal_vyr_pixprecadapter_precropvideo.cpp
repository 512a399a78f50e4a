// The vyr_pixprecadapter_precropvideo kernel: its fixed precision words.
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_kernels.h"
#include "pal/kernels/ka_pal_vyr_geometry.h"

int32_t ka_pal_compute_vyr_pixprecadapter_precropvideo(const ka_isp_vyr_run_kernels *run_kernel, void *output)
{
    return ka_pal_vyr_geometry_compute(ka_pal_vyr_geometry_kernel::pixprecadapter_precropvideo, run_kernel, nullptr, 0,
                                       output);
}
