// The legacy chroma noise record.
#pragma once

#include <cstddef>
#include <cstdint>

struct ka_pal_vyr_vcud_params
{
    uint32_t bypass;
    uint32_t const_4;
    uint32_t const_8;
    uint32_t const_12;
    uint32_t lcs_th_for_black;
    uint32_t lcs_th_for_white;
    uint32_t cu_lcs_x_points[6];
    uint32_t cu_lcs_y_points[5];
    uint32_t cu_lcs_slopes[5];
    uint32_t cu_noise_x_points[7];
    uint32_t cu_noise_y_points[6];
    int32_t cu_noise_slopes[6];
    uint32_t rad_x_points[6];
    uint32_t rad_y_points[5];
    int32_t rad_slopes[5];
    int32_t curve_a[12];
    int32_t curve_b[11];
    int32_t curve_c[11];
    int32_t curve_d[12];
    int32_t curve_p[11];
    int32_t curve_n[11];
    int32_t noise_matrix[9];
    int32_t gauss_weights[6];
    uint32_t const_560;
    uint32_t noise_white[3];
    uint32_t const_576;
    uint32_t noise_black_y;
    uint32_t const_584;
    uint32_t const_588;
    uint32_t const_592;
    uint32_t rad_enable;
    int32_t rad_x0;
    int32_t rad_y0;
    uint32_t rad_x0_sq;
    uint32_t rad_y0_sq;
    uint32_t rad_shift;
    uint32_t rad_mult;
    uint32_t rad_noise_white[3];
    uint32_t const_636;
    uint32_t rad_noise_black_y;
    uint32_t padding;
};
static_assert(offsetof(ka_pal_vyr_vcud_params, rad_x_points) == 164);
static_assert(offsetof(ka_pal_vyr_vcud_params, curve_a) == 228);
static_assert(offsetof(ka_pal_vyr_vcud_params, noise_matrix) == 500);
static_assert(offsetof(ka_pal_vyr_vcud_params, const_560) == 560);
static_assert(offsetof(ka_pal_vyr_vcud_params, rad_enable) == 596);
static_assert(offsetof(ka_pal_vyr_vcud_params, rad_noise_black_y) == 640);
static_assert(sizeof(ka_pal_vyr_vcud_params) == 648);
