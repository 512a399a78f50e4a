// The tnr5_21 kernel: the TNR5.2 computation in its first record layout.
#include "graph/gqmz_rundesc.h"
#include "pal/fixed/ka_pal_output_setters.h"
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_kernels.h"
#include "pal/kernels/ka_pal_tnr5_2x.h"

namespace
{

using P = ka_pal_tnr5_21_params;
// Pairs record members with members of the shared result, so that the kernel can run the common
// computation and then copy its values out by table. Defaults go in first, then the radial words,
// then these tuned words, each overwriting the last.
constexpr ka_pal_tnr5_2x_field tuned_fields[] = {
    KA_PAL_TNR5_2X_SHARED_FIELDS(P),
    KA_PAL_TNR5_2X_SUPPRESSION_FIELDS(P),
    KA_PAL_TNR5_2X_FIELD(P, nm_y_alpha, y_alpha),
    KA_PAL_TNR5_2X_FIELD(P, nm_c_alpha, c_alpha),
    KA_PAL_TNR5_2X_FIELD(P, bypass_ns, bypass_ns),
};

} // namespace

// The payload is the kernel's record and is not tested; every path returns 0.
int32_t ka_pal_compute_tnr5_21(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_wb_gains_ccm_input *,
                               const ka_pal_shading_table_input *grid, const ka_pal_tnr5_21_input *tuning,
                               void *payload)
{
    ka_pal_set_output_defaults_tnr5_21(payload);
    ka_pal_tnr5_2x_result r{};
    const ka_pal_tnr5_2x_variant variant{};
    const ka_isp_vyr_resolution_info *h = run_kernel != nullptr ? run_kernel->resolution_history : nullptr;
    if (h != nullptr)
    {
        // Without a tuning the gain is 0, which makes the radial table all zero while the centre
        // and shift still follow the frame size.
        ka_pal_tnr5_2x_radial(grid, h->input_width, h->input_height, tuning != nullptr ? tuning->Radial_Gain : 0,
                              variant, &r);
    }
    ka_pal_tnr5_2x_place(ka_pal_tnr5_2x_radial_fields, r, payload);
    // At this point the record holds the defaults and radial words, a complete result when there
    // is nothing to tune from.
    if (run_kernel == nullptr || tuning == nullptr)
    {
        return 0;
    }
    ka_pal_tnr5_2x_tuned(ka_pal_tnr5_2x_tuning_of(*tuning), static_cast<uint32_t>(run_kernel->enable),
                         static_cast<uint32_t>(run_kernel->metadata[0]), variant, &r);
    ka_pal_tnr5_2x_place(tuned_fields, r, payload);
    return 0;
}
