// The vyr_blc_b kernel entry: the vyr_blc computation from the tuning's levels alone (no decompanding record).
#include "pal/ka_pal_kernels.h"

int32_t ka_pal_compute_vyr_blc_b(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_black_level_input *levels,
                                 const ka_pal_black_level_table_input *table, const ka_pal_zeb_version_input *zeb,
                                 void *color_filter, const ka_pal_vyr_blc_correction_input *under, void *output)
{
    return ka_pal_compute_vyr_blc(run_kernel, levels, table, zeb, color_filter, under, nullptr, output);
}
