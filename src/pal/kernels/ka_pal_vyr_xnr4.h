// The records of the two XNR4 kernels: the medium-frequency part both carry, and the high-frequency part of the
// combined kernel.
#pragma once

#include <cstddef>
#include <cstdint>

struct ka_isp_vyr_run_kernels;
struct ka_pal_wb_gains_input;
struct ka_pal_shading_poly_xnr4_input;
struct ka_pal_vyr_xnr4_m_input;
struct ka_pal_luma_coefs_input;
struct ka_pal_ccm_gains_input;
struct ka_pal_nr_setting_input;
struct ka_pal_vyr_xnr4_mh_input;

struct ka_pal_vyr_xnr4_mf_part
{
    uint32_t bypass_mf_y;
    uint32_t bypass_mf_c;
    uint32_t noise_white_mf[5];
    uint32_t rad_noise_white_mf[5];
    uint32_t noise_black_mf[4];
    uint32_t rad_noise_black_mf[4];
    uint32_t const_80;
    uint32_t const_84;
    uint32_t gauss_mf_y[49];
    uint32_t gauss_mf_c[49];
    int32_t const_480[6];
    uint32_t const_504;
    uint32_t mf_luma_power;
    uint32_t mf_chroma_power;
    int32_t rad_mf_luma_delta;
    int32_t rad_mf_chroma_delta;
    int32_t noise_matrix[5];
    int32_t rad_center_x;
    int32_t rad_center_y;
    uint32_t rad_shift;
    uint32_t rad_gain_lut[128];
    uint32_t inv_sqrt_lut[64];
    uint32_t const_1324;
    uint32_t const_1328;
    int32_t weight_curve_y[16];
    int32_t weight_curve_slope[16];
    int32_t weight_curve_x[16];
    uint32_t const_1524;
};
static_assert(offsetof(ka_pal_vyr_xnr4_mf_part, gauss_mf_y) == 88);
static_assert(offsetof(ka_pal_vyr_xnr4_mf_part, mf_luma_power) == 508);
static_assert(offsetof(ka_pal_vyr_xnr4_mf_part, rad_gain_lut) == 556);
static_assert(offsetof(ka_pal_vyr_xnr4_mf_part, weight_curve_y) == 1332);
static_assert(sizeof(ka_pal_vyr_xnr4_mf_part) == 1528);
// vyr_xnr4_m's record is the medium-frequency part alone.
using ka_pal_vyr_xnr4_m_params = ka_pal_vyr_xnr4_mf_part;

struct ka_pal_vyr_xnr4_mh_params
{
    ka_pal_vyr_xnr4_mf_part mf;
    uint32_t bypass_hf_c;
    uint32_t noise_white_hf[3];
    uint32_t rad_noise_white_hf[3];
    uint32_t noise_black_hf[3];
    uint32_t rad_noise_black_hf[3];
    uint32_t gauss_hf_c[49];
    uint32_t const_1776;
    uint32_t lcs_black;
    int32_t lcs_range;
    int32_t rad_lcs_black_delta;
    int32_t rad_lcs_range_delta;
    uint32_t xcu_lcs_exp;
    uint32_t xcu_lcs_slp_a_res;
    uint32_t xcu_lcs_offset[32];
    uint32_t xcu_lcs_slope[32];
    uint32_t xcu_lcs_x[33];
    uint32_t blend_shift;
    uint32_t blend_lut[64];
    uint32_t blend_start;
    uint32_t blend_end;
    uint32_t hf_luma_power;
    uint32_t rad_hf_luma_power;
    uint32_t hf_chroma_power;
};
static_assert(offsetof(ka_pal_vyr_xnr4_mh_params, gauss_hf_c) == 1580);
static_assert(offsetof(ka_pal_vyr_xnr4_mh_params, xcu_lcs_x) == 2060);
static_assert(offsetof(ka_pal_vyr_xnr4_mh_params, blend_lut) == 2196);
static_assert(sizeof(ka_pal_vyr_xnr4_mh_params) == 2472);

// What the medium-frequency part leaves for the high-frequency one.
struct ka_pal_vyr_xnr4_state
{
    bool forced = false;   // the kernel is off: every stage bypassed
    float strength = 0;    // t / 128
    float noise_max = 0;   // the largest noise-matrix entry
    float poly_at_max = 0; // the shading polynomial at the largest radius
    float rad_comp_chroma = 0;
};

// The strength-adjusted powers: round(clamp(w / 32768 + s, 0, 1) x 32767) of the tuning's power words, and the
// high-frequency chroma power unrounded, for the strength s = t / 128.
struct ka_pal_xnr4_powers
{
    uint32_t mf_luma = 0;
    uint32_t rad_mf_luma = 0;
    uint32_t mf_chroma = 0;
    uint32_t rad_mf_chroma = 0;
    uint32_t hf_luma = 0;   // the combined kernel's only
    float hf_chroma = 0.0f; // the combined kernel's only
};
void ka_pal_xnr4_strength_mf(float strength, const ka_pal_vyr_xnr4_m_input &mf, ka_pal_xnr4_powers *out);
void ka_pal_xnr4_strength_mh(float strength, const ka_pal_vyr_xnr4_m_input &mf, const ka_pal_vyr_xnr4_mh_input &hf,
                             ka_pal_xnr4_powers *out);

// The medium-frequency part of either record; `clamped` applies the narrower ranges of the medium-frequency
// kernel. Everything is computed from this call's inputs: nothing is kept between calls or instances.
ka_pal_vyr_xnr4_state ka_pal_vyr_xnr4_mf(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_wb_gains_input *wb,
                                         const ka_pal_shading_poly_xnr4_input *shading,
                                         const ka_pal_vyr_xnr4_m_input &tuning, const ka_pal_luma_coefs_input *luma,
                                         const ka_pal_ccm_gains_input *ccm, const ka_pal_nr_setting_input *strength,
                                         bool clamped, ka_pal_vyr_xnr4_mf_part *out);
