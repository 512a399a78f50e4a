// vyr_linearization: the legacy linearisation record, four channel tables stretched to cancel the black level and
// the identity table everywhere else.
#include "pal/ka_pal_kernels.h"
#include "pal/kernels/ka_pal_linearization.h"
#include "ulo/cmc/ka_cmc_records.h"

#include <algorithm>
#include <cmath>

int32_t ka_pal_compute_vyr_linearization(const ka_isp_vyr_run_kernels *run_kernel,
                                         const ka_pal_black_level_input *black_level,
                                         const ka_pal_vyr_linearization_input *control, void *color_filter,
                                         void *output)
{
    if (output == nullptr)
    {
        return -1;
    }
    auto *params = static_cast<ka_pal_vyr_linearization_params *>(output);
    int32_t identity[65];
    ka_pal_lin_identity65(identity);
    for (uint32_t t : {2u, 3u, 6u, 7u, 8u, 9u, 10u, 11u, 12u, 13u, 14u, 15u})
    {
        std::copy(identity, identity + 65, params->luts[t]);
    }
    int32_t index_ramp[65];
    for (int32_t i = 0; i < 65; ++i)
    {
        index_ramp[i] = i;
    }
    ka_pal_lin_quad_table quad[4] = {{identity, 1.0f}, {identity, 1.0f}, {identity, 1.0f}, {identity, 1.0f}};
    if (control == nullptr || control->bypass == 0)
    {
        const int32_t b =
            ka_pal_lin_bit_depth(run_kernel, static_cast<const ka_cmc_color_filter_record *>(color_filter), 0, false);
        const float scale = std::ldexp(1.0f, 15 - b);
        const float levels[4] = {black_level ? black_level->cc1 : 0.0f, black_level ? black_level->cc2 : 0.0f,
                                 black_level ? black_level->cc3 : 0.0f, black_level ? black_level->cc4 : 0.0f};
        for (uint32_t c = 0; c < 4; ++c)
        {
            // A black level at or above full scale leaves nothing to stretch: that channel keeps the identity.
            const float scaled = scale * levels[c];
            if (scaled < 32767.0f)
            {
                quad[c] = {index_ramp, 512.0f / (1.0f - scaled / 32767.0f)};
            }
        }
    }
    ka_pal_lin_place_quad(params, quad, ka_pal_lin_rounding::truncate, -32767, 32767, false);
    params->enable = 1;
    params->bypass = run_kernel != nullptr && run_kernel->enable == 0 ? 1u
                     : control != nullptr                             ? static_cast<uint32_t>(control->bypass)
                                                                      : 0u;
    return 0;
}
