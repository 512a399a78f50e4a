// The image enhancement filter records sc_iefd and sc_iefd_v2, the fixed-point curve fit both use, and the
// basic computation of sc_iefd that the second generation runs with its own boost and radial routine.
#pragma once

#include <cstdint>

struct ka_isp_vyr_run_kernels;
struct ka_pal_sc_iefd_input;
struct ka_pal_shading_table_input;

struct ka_pal_sc_iefd_params
{
    int32_t bypass; // enable (1 = active) in the second generation's record
    int32_t fixed_w1, fixed_w2;
    int32_t dir_far_sharp_weight_0;
    int32_t fixed_w4;
    int32_t denoise_power;
    int32_t shrpn_posi_lmt_dir, shrpn_nega_lmt_dir, shrpn_posi_lmt_txt, shrpn_nega_lmt_txt;
    int32_t fixed_w10, fixed_w11;
    int32_t sharpening_power_0, sharpening_power_0_half;
    int32_t fixed_w14, fixed_w15, fixed_w16, fixed_w17;
    int32_t radial_enable;
    int32_t radial_x_offset, radial_y_offset;
    int32_t radial_x_offset_sq, radial_y_offset_sq;
    int32_t radial_norm_shift, radial_norm_factor;
    int32_t dir_far_sharp_weight_1;
    int32_t sharpening_power_1, sharpening_power_1_half;
    int32_t var_metric_th_1_a, var_metric_th_1_b;
    int32_t fixed_w30;
    int32_t radial_denoise_power;
    int32_t fixed_w32;
    int32_t vssnlm[6];
    int32_t unsharp_filter[15];
    int32_t denoise_filter[6];
    int32_t dir_metric_x[2];
    int32_t dir_metric_slope;
    int32_t ed2_nr_x[2];
    int32_t ed2_nr_slope;
    int32_t var_nr_x[2];
    int32_t var_nr_y0;
    int32_t var_nr_slope;
    int32_t sharp_pwl_x[4], sharp_pwl_y[3], sharp_pwl_slope[3];
    int32_t ed2_metric_x[2];
    int32_t ed2_metric_slope;
    int32_t united_pwl_x[6], united_pwl_y[5], united_pwl_slope[5];
    int32_t unsharp_pwl_x[4], unsharp_pwl_y[3], unsharp_pwl_slope[3];
    int32_t radial_pwl_x[6], radial_pwl_y[5], radial_pwl_slope[5];
    int32_t dir_metric_x2[2];
    int32_t dir_metric_slope2;
};
static_assert(sizeof(ka_pal_sc_iefd_params) == 512);

struct ka_pal_sc_iefd_v2_params
{
    ka_pal_sc_iefd_params base;
    int32_t usm_pow_x[6], usm_pow_y[5], usm_pow_slope[5];
    int32_t gradient_enable;
    int32_t gradient_threshold;
};
static_assert(sizeof(ka_pal_sc_iefd_v2_params) == 584);

// Integer knots x and targets y (n of each, at most 16) to n - 1 fixed-point slopes with f fraction bits and
// the n - 1 fitted values, each held to its bounds. Equal knots give slope 0 and repeat the value. When slopes
// and values are one array, it takes the slopes and then the values.
void sc_iefd_fit_pwl(uint32_t f, int32_t *slopes, int32_t *values, const int32_t *x, const int32_t *y,
                     int32_t slope_min, int32_t slope_max, int32_t value_min, int32_t value_max, int32_t n);

// The radial offsets with their squares, the norm shift and factor.
void sc_iefd_radial_words(ka_pal_sc_iefd_params *p, int32_t x_offset, int32_t y_offset, int32_t shift, int32_t factor);

// The radial words 19-24 of a record with the mean sensor-to-output scale, false (nothing written) without a
// run kernel, its resolution history or a usable shading grid (planes of at most 128 x 128 entries).
bool sc_iefd_radial_usable(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_shading_table_input *grid);
void sc_iefd_radial(const ka_isp_vyr_run_kernels &run_kernel, ka_pal_sc_iefd_params *p);
void sc_iefd_v2_radial(const ka_isp_vyr_run_kernels &run_kernel, ka_pal_sc_iefd_params *p);

// What the two generations' basic computations differ in.
struct sc_iefd_basic_options
{
    float power_boost;    // sharpening powers 0 and 1
    int32_t power_offset; // added to them after rounding
    float detail_boost;   // the detail and edge powers of the sharpening curves
    bool radial;          // the radial words are computed
    bool second_generation;
};

// Every word but word 0 from the register-level tuning.
void sc_iefd_basic(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_sc_iefd_input &in,
                   const sc_iefd_basic_options &options, ka_pal_sc_iefd_params *p);
