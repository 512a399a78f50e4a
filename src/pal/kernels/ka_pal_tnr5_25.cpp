// The tnr5_25 kernel: the TNR5.2 computation without spatial and noise-suppression outputs, its strengths eased
// by the frame's local tone mapping.
#include "graph/gqmz_rundesc.h"
#include "pal/fixed/ka_pal_output_setters.h"
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_kernels.h"
#include "pal/kernels/ka_pal_tnr5_2x.h"

#include <algorithm>
#include <cstring>

namespace
{

using P = ka_pal_tnr5_25_params;
constexpr ka_pal_tnr5_2x_field tuned_fields[] = {
    KA_PAL_TNR5_2X_SHARED_FIELDS(P),
    KA_PAL_TNR5_2X_FIELD(P, nm_y_alpha, y_alpha),
    KA_PAL_TNR5_2X_FIELD(P, nm_c_alpha, c_alpha),
};

} // namespace

// The payload is the kernel's record and is not tested. Without its run kernel or tuning the previous record stays.
int32_t ka_pal_compute_tnr5_25(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_wb_gains_ccm_input *,
                               const ka_pal_shading_table_input *grid, const ka_pal_tnr5_25_input *tuning,
                               void *local_tone_map, void *payload)
{
    if (run_kernel == nullptr || tuning == nullptr)
    {
        return 0;
    }
    ka_pal_set_output_defaults_tnr5_25(payload);
    auto *p = static_cast<P *>(payload);
    p->radial = ka_pal_tnr5_2x_radial_words{6, 0, 0, {}};
    p->frame_count = 0;
    p->g_mv_x = p->g_mv_y = 0;

    // The tone mapping publishes its factor in thousandths; from a half on both strengths are halved.
    int32_t thousandths = 0;
    if (local_tone_map != nullptr)
    {
        std::memcpy(&thousandths, local_tone_map, sizeof(thousandths));
    }
    const float v = local_tone_map != nullptr ? static_cast<float>(thousandths) / 1000.0f : 0.0f;
    ka_pal_tnr5_2x_variant variant;
    variant.single_precision_radius = true;
    variant.strength_scale = 1.0f - std::min(v, 0.5f);

    ka_pal_tnr5_2x_result r{};
    if (const ka_isp_vyr_resolution_info *h = run_kernel->resolution_history; h != nullptr)
    {
        ka_pal_tnr5_2x_radial(grid, h->input_width, h->input_height, tuning->Radial_Gain, variant, &r);
    }
    ka_pal_tnr5_2x_place(ka_pal_tnr5_2x_radial_fields, r, payload);
    ka_pal_tnr5_2x_tuned(ka_pal_tnr5_2x_tuning_of(*tuning), static_cast<uint32_t>(run_kernel->enable),
                         static_cast<uint32_t>(run_kernel->metadata[0]), variant, &r);
    ka_pal_tnr5_2x_place(tuned_fields, r, payload);
    return 0;
}
