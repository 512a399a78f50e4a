// The gdc4_2 kernel: the mesh-based GDC engine over its own row, with its bit depths.
#include "pal/ka_pal_gdc_mesh_kernel.h"
#include "pal/ka_pal_kernels.h"

int32_t ka_pal_compute_gdc4_2(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_gdc4_2_input *filter,
                              const ka_pal_gdc_lut_input *cache, void *morph, const ka_pal_gdc_bpp_input *bpp,
                              void *output)
{
    // The filter-table input is the cache of the generated table: the kernel writes it back.
    const gdc_mesh_inputs inputs = {
        filter, const_cast<ka_pal_gdc_lut_input *>(cache), static_cast<const gdc_morph_table *>(morph), bpp, nullptr,
        nullptr};
    return gdc_compute_mesh_kernel(gdc_mesh_variant_of(55837), run_kernel, inputs, output);
}
