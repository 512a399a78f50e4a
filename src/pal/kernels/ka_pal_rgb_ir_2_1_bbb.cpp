// The rgb_ir_2_1_bbb kernel entry: the computation of rgb_ir_2_1 over the record with 3x3 tap tables and the
// 2x2 RGB-IR pattern class.
#include "pal/ka_pal_kernels.h"
#include "pal/kernels/ka_pal_rgb_ir.h"

int32_t ka_pal_compute_rgb_ir_2_1_bbb(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_rgb_ir_2_1_input *input,
                                      void *color_filter, const ka_pal_black_level_input * /*black_level*/,
                                      void *output)
{
    return ka_pal_rgb_ir::compute_2_1<ka_pal_rgb_ir::params_3x3>(run_kernel, input, color_filter, output);
}
