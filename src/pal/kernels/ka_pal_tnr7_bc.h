// The steps both BC versions share; version 1_1 adds the reciprocal of the history frame's pixel count in word 19.
#pragma once

#include "graph/gqmz_rundesc.h"
#include "pal/kernels/ka_pal_tnr7.h"

#include <algorithm>
#include <cmath>

// The record without parameters; `with_inv_pixels` also clears word 19.
inline void ka_pal_tnr7_bc_write_defaults(ka_pal_tnr7_bc_params *p, bool with_inv_pixels)
{
    p->enable = p->is_first_frame = p->do_update = 0;
    std::fill_n(p->coeffs, 3, 0);
    std::fill_n(p->coeffs_b, 3, 0);
    p->gpu_mode = 0;
    p->tune_sensitivity = 39;
    p->global_protection = 0;
    p->global_protection_sensitivity_lut_values[0] = 128;
    p->global_protection_sensitivity_lut_values[1] = 192;
    p->global_protection_sensitivity_lut_values[2] = 220;
    p->global_protection_sensitivity_lut_slopes[0] = 512;
    p->global_protection_sensitivity_lut_slopes[1] = 1170;
    p->reserved17 = p->reserved18 = 0;
    if (with_inv_pixels)
    {
        p->global_protection_inv_num_pixels = 0;
    }
}

// 2^20 over the output pixel count, rounded; an empty (or negative) area gives 0 rather than a division by zero.
inline int32_t ka_pal_tnr7_bc_inv_num_pixels(const ka_isp_vyr_resolution_info &history)
{
    const int64_t n = int64_t{history.output_width} * history.output_height;
    if (n <= 0)
    {
        return 0;
    }
    return static_cast<int32_t>(std::round(1048576.0f / static_cast<float>(n)));
}

template <typename Own, typename Ims>
void ka_pal_tnr7_bc_write_a(ka_pal_tnr7_bc_params *p, const Own &own, const Ims &ims)
{
    p->is_first_frame = 1;
    p->do_update = ims.update_limit > 0 ? 1 : 0;
    p->enable = own.enable;
    p->gpu_mode = own.gpu_mode;
    std::copy_n(own.coeffs, 3, p->coeffs_b);
    p->global_protection = own.global_protection;
    std::copy_n(own.global_protection_sensitivity_lut_values, 3, p->global_protection_sensitivity_lut_values);
    std::copy_n(own.global_protection_sensitivity_lut_slopes, 2, p->global_protection_sensitivity_lut_slopes);
    p->reserved18 = 0;
}

template <typename Own> void ka_pal_tnr7_bc_write_b(ka_pal_tnr7_bc_params *p, const Own &own)
{
    p->tune_sensitivity = own.tune_sensitivity;
    std::copy_n(own.coeffs, 3, p->coeffs);
    p->reserved17 = 0;
}
