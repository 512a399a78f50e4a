// The tnr5_22 kernel: the TNR5.2 computation with gain tables in place of the alpha words, capped log estimates,
// a truncated centre and a first frame that blends nothing.
#include "graph/gqmz_rundesc.h"
#include "pal/fixed/ka_pal_output_setters.h"
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_kernels.h"
#include "pal/kernels/ka_pal_tnr5_2x.h"

#include <algorithm>

namespace
{

using P = ka_pal_tnr5_22_params;
constexpr ka_pal_tnr5_2x_field tuned_fields[] = {
    KA_PAL_TNR5_2X_SHARED_FIELDS(P),
    KA_PAL_TNR5_2X_SUPPRESSION_FIELDS(P),
};

// Each entry of the fixed gain table, as the defaults leave it, scaled by an alpha in Q11.
void scale_alpha_table(int32_t table[64], int32_t alpha, int32_t shift)
{
    for (int32_t k = 0; k < 64; ++k)
    {
        table[k] = static_cast<int32_t>(std::clamp<int64_t>((int64_t{alpha} * table[k]) >> shift, -32768, 32767));
    }
}

} // namespace

// The payload is the kernel's record and is not tested; every path returns 0.
int32_t ka_pal_compute_tnr5_22(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_wb_gains_ccm_input *,
                               const ka_pal_shading_table_input *grid, const ka_pal_tnr5_22_input *tuning,
                               void *payload)
{
    ka_pal_set_output_defaults_tnr5_22(payload);
    auto *p = static_cast<P *>(payload);
    ka_pal_tnr5_2x_result r{};
    ka_pal_tnr5_2x_variant variant;
    variant.alpha_tables = true;
    variant.truncated_centre = true;
    variant.first_frame_zeroes = true;
    const ka_isp_vyr_resolution_info *h = run_kernel != nullptr ? run_kernel->resolution_history : nullptr;
    if (h != nullptr)
    {
        ka_pal_tnr5_2x_radial(grid, h->input_width, h->input_height, tuning != nullptr ? tuning->Radial_Gain : 0,
                              variant, &r);
    }
    ka_pal_tnr5_2x_place(ka_pal_tnr5_2x_radial_fields, r, payload);
    if (run_kernel == nullptr || tuning == nullptr)
    {
        return 0;
    }
    ka_pal_tnr5_2x_tuned(ka_pal_tnr5_2x_tuning_of(*tuning), static_cast<uint32_t>(run_kernel->enable),
                         static_cast<uint32_t>(run_kernel->metadata[0]), variant, &r);
    ka_pal_tnr5_2x_place(tuned_fields, r, payload);
    scale_alpha_table(p->nm_y_alpha_lut, r.y_alpha, p->nm_alpha_shift);
    scale_alpha_table(p->nm_c_alpha_lut, r.c_alpha_unclamped, p->nm_alpha_shift);
    if (r.first_frame)
    {
        p->blend_cfg_b = 0;
    }
    if (r.young_frame)
    {
        p->reserved_1 = 0;
    }
    return 0;
}
