// The record of the five-band XNR5 noise reduction (xnr_5_1 and xnr_5_2) and the computation both kernels share.
//
// Words 0-1324 are the same in both records: the band switches, the top section (vertical IIR and band up-sampling),
// then the HF, MF, LF, VLF and VHF band sections. Every band below VHF carries one 40-word noise-model block per
// channel (y, u, v) and the same radial, colour and gray-level modulation blocks, so those repeat as one layout.
#pragma once

#include <cstddef>
#include <cstdint>

// One piecewise-linear basis function: five knots, values at the first four, slopes between them (x 1024).
struct ka_pal_xnr5_basis
{
    int32_t x[5];
    int32_t y[4];
    int32_t slope[4];
};
static_assert(sizeof(ka_pal_xnr5_basis) == 13 * 4);

// The noise model of one band and channel: basis functions a, b and c and the white-balance-gain term.
struct ka_pal_xnr5_noise_block
{
    ka_pal_xnr5_basis a;
    ka_pal_xnr5_basis b;
    ka_pal_xnr5_basis c;
    int32_t wbg;
};
static_assert(sizeof(ka_pal_xnr5_noise_block) == 40 * 4);

// The VHF band models luma alone, with one basis function.
struct ka_pal_xnr5_vhf_noise_block
{
    ka_pal_xnr5_basis a;
    int32_t wbg;
};
static_assert(sizeof(ka_pal_xnr5_vhf_noise_block) == 14 * 4);

struct ka_pal_xnr5_radial
{
    int32_t x0_square;
    int32_t x0;
    int32_t y0_square;
    int32_t y0;
    int32_t rshift_norm_square_distance;
    int32_t gain_x[4];
    int32_t gain_y[3];
    int32_t gain_slope[3];
};
static_assert(sizeof(ka_pal_xnr5_radial) == 15 * 4);

struct ka_pal_xnr5_gain_curve
{
    int32_t gain_x[6];
    int32_t gain_y[5];
    int32_t gain_slope[5];
};
static_assert(sizeof(ka_pal_xnr5_gain_curve) == 16 * 4);

struct ka_pal_xnr5_colordependent
{
    int32_t a[32];
    int32_t b[32];
    int32_t c[32];
    int32_t norm_offset;
    ka_pal_xnr5_gain_curve gain;
};
static_assert(sizeof(ka_pal_xnr5_colordependent) == 113 * 4);

// One saturation-dependent map: slope, x offset, maximum, minimum.
struct ka_pal_xnr5_snrm
{
    int32_t slope;
    int32_t xoffset;
    int32_t maxval;
    int32_t minval;
};

// DC-difference guard of a 2-D pre-filter: its bypass and one unsigned threshold per channel.
struct ka_pal_xnr5_dcdc
{
    int32_t bypass;
    uint32_t thresh[3];
};

struct ka_pal_xnr5_top
{
    int32_t viir_coefs_b[3];
    int32_t viir_coefs_a[2];
    int32_t viir_offset;
    int32_t viir_alpha;
    int32_t hus_vlf_image_coefs[9];
    int32_t hus_vlf_delta_coefs[9];
    int32_t hus_lf_image_coefs[5];
    int32_t hus_lf_delta_coefs[5];
    int32_t hus_mf_image_coefs[5];
    int32_t hus_mf_delta_coefs[5];
};
static_assert(sizeof(ka_pal_xnr5_top) == 45 * 4);

struct ka_pal_xnr5_hf_band
{
    int32_t blf_2dfir_filter_length;
    ka_pal_xnr5_dcdc dcdc_y;
    ka_pal_xnr5_dcdc dcdc_uv;
    int32_t blf_colorspace;
    ka_pal_xnr5_noise_block channel[3];
    int32_t weight_uv[3];
    int32_t radialdependent_bypass;
    int32_t colordependent_bypass;
    int32_t graydependent_bypass;
    ka_pal_xnr5_radial radial;
    ka_pal_xnr5_colordependent color;
    int32_t graylevel_thresh;
    int32_t graylevel_slope;
    ka_pal_xnr5_gain_curve gray;
    int32_t normfactor_uv[3];
    int32_t snrm_bypass;
    ka_pal_xnr5_snrm snrm_uv;
    int32_t afc_bypass;
    int32_t afc_weight_snr;
    int32_t afc_weight_chroma;
    int32_t min_distance_clamp;
};
static_assert(sizeof(ka_pal_xnr5_hf_band) == 294 * 4);

struct ka_pal_xnr5_mf_band
{
    int32_t blf_2dfir_filter_length;
    int32_t blf_2dfir_luma_coefs[10];
    int32_t blf_2dfir_luma_denom_bits;
    ka_pal_xnr5_dcdc dcdc_y;
    ka_pal_xnr5_dcdc dcdc_uv;
    int32_t blf_2dfir_bypass_snr_y;
    int32_t blf_colorspace;
    ka_pal_xnr5_noise_block channel[3];
    int32_t weight_y[3];
    int32_t weight_uv[3];
    int32_t radialdependent_bypass;
    int32_t colordependent_bypass;
    int32_t graydependent_bypass;
    ka_pal_xnr5_radial radial;
    ka_pal_xnr5_colordependent color;
    int32_t graylevel_thresh;
    int32_t graylevel_slope;
    ka_pal_xnr5_gain_curve gray;
    int32_t normfactor_y[3];
    int32_t normfactor_uv[3];
    int32_t snrm_bypass;
    int32_t snrm_bypass_y;
    ka_pal_xnr5_snrm snrm_y;
    ka_pal_xnr5_snrm snrm_uv;
    int32_t afc_bypass;
    int32_t afc_weight_snr;
    int32_t afc_weight_chroma;
    int32_t min_distance_clamp;
};
static_assert(sizeof(ka_pal_xnr5_mf_band) == 317 * 4);

struct ka_pal_xnr5_lf_band
{
    int32_t blf_fir_filter_length;
    int32_t blf_fir_luma_coefs[6];
    int32_t blf_fir_luma_denom_bits;
    int32_t blf_fir_bypass_snr_y;
    int32_t blf_colorspace;
    ka_pal_xnr5_noise_block channel[3];
    int32_t weight_y[3];
    int32_t weight_uv[3];
    int32_t radialdependent_bypass;
    int32_t colordependent_bypass;
    int32_t graydependent_bypass;
    ka_pal_xnr5_radial radial;
    ka_pal_xnr5_colordependent color;
    int32_t graylevel_thresh;
    int32_t graylevel_slope;
    ka_pal_xnr5_gain_curve gray;
    int32_t normfactor_y[3];
    int32_t normfactor_uv[3];
    int32_t snrm_bypass;
    int32_t snrm_bypass_y;
    ka_pal_xnr5_snrm snrm_y;
    ka_pal_xnr5_snrm snrm_uv;
    int32_t blf_iir_alpha_y;
    int32_t blf_iir_alpha_uv;
    int32_t cs_bypass;
    int32_t cs_coef;
    int32_t min_distance_clamp;
};
static_assert(sizeof(ka_pal_xnr5_lf_band) == 306 * 4);

// The VLF band has no gray-level switch, threshold or slope, and no snrm maps of its own.
struct ka_pal_xnr5_vlf_band
{
    int32_t blf_fir_filter_length;
    int32_t blf_fir_luma_coefs[6];
    int32_t blf_fir_luma_denom_bits;
    int32_t blf_fir_bypass_snr_y;
    int32_t blf_colorspace;
    ka_pal_xnr5_noise_block channel[3];
    int32_t weight_y[3];
    int32_t weight_uv[3];
    int32_t radialdependent_bypass;
    int32_t colordependent_bypass;
    ka_pal_xnr5_radial radial;
    ka_pal_xnr5_colordependent color;
    ka_pal_xnr5_gain_curve gray;
    int32_t normfactor_y[3];
    int32_t normfactor_uv[3];
    int32_t blf_iir_alpha_y;
    int32_t blf_iir_alpha_uv;
    int32_t cs_bypass;
    int32_t cs_coef;
    int32_t min_distance_clamp;
};
static_assert(sizeof(ka_pal_xnr5_vlf_band) == 293 * 4);

struct ka_pal_xnr5_vhf_band
{
    ka_pal_xnr5_vhf_noise_block channel_y;
    int32_t weight_y_y;
    int32_t radialdependent_bypass;
    ka_pal_xnr5_radial radial;
    int32_t normfactor_y_y;
    int32_t blf_bypass;
    int32_t min_distance_clamp;
};
static_assert(sizeof(ka_pal_xnr5_vhf_band) == 34 * 4);

// The size words and switches of the band sections, words 0-35.
struct ka_pal_xnr5_band_switches
{
    int32_t low_band_disable;
    int32_t low_band_only;
    int32_t nr_bypass;
    int32_t se_bypass;
    int32_t se_bypass_val;
};

struct ka_pal_xnr5_record
{
    int32_t top_width;
    int32_t top_height;
    int32_t top_xnr_bypass;
    int32_t vhf_width;
    int32_t vhf_height;
    int32_t vhf_low_band_disable;
    int32_t vhf_low_band_only;
    int32_t hf_width;
    int32_t hf_height;
    ka_pal_xnr5_band_switches hf_switches;
    int32_t mf_width;
    int32_t mf_height;
    ka_pal_xnr5_band_switches mf_switches;
    int32_t lf_width;
    int32_t lf_height;
    ka_pal_xnr5_band_switches lf_switches;
    int32_t vlf_width;
    int32_t vlf_height;
    ka_pal_xnr5_band_switches vlf_switches;
    int32_t top_aux_bypass;
    ka_pal_xnr5_top top;
    ka_pal_xnr5_hf_band hf;
    ka_pal_xnr5_mf_band mf;
    ka_pal_xnr5_lf_band lf;
    ka_pal_xnr5_vlf_band vlf;
    ka_pal_xnr5_vhf_band vhf;
};
inline constexpr int ka_pal_xnr5_record_words = 1325;
static_assert(sizeof(ka_pal_xnr5_record) == ka_pal_xnr5_record_words * 4);
static_assert(offsetof(ka_pal_xnr5_record, top_aux_bypass) == 140);
static_assert(offsetof(ka_pal_xnr5_record, top) == 144);
static_assert(offsetof(ka_pal_xnr5_record, hf) == 324);
static_assert(offsetof(ka_pal_xnr5_record, hf.channel) == 364);
static_assert(offsetof(ka_pal_xnr5_record, hf.weight_uv) == 844);
static_assert(offsetof(ka_pal_xnr5_record, hf.radial) == 868);
static_assert(offsetof(ka_pal_xnr5_record, hf.color) == 928);
static_assert(offsetof(ka_pal_xnr5_record, hf.graylevel_thresh) == 1380);
static_assert(offsetof(ka_pal_xnr5_record, hf.normfactor_uv) == 1452);
static_assert(offsetof(ka_pal_xnr5_record, hf.min_distance_clamp) == 1496);
static_assert(offsetof(ka_pal_xnr5_record, mf) == 1500);
static_assert(offsetof(ka_pal_xnr5_record, mf.channel) == 1588);
static_assert(offsetof(ka_pal_xnr5_record, mf.radial) == 2104);
static_assert(offsetof(ka_pal_xnr5_record, mf.normfactor_y) == 2688);
static_assert(offsetof(ka_pal_xnr5_record, mf.snrm_uv) == 2736);
static_assert(offsetof(ka_pal_xnr5_record, mf.min_distance_clamp) == 2764);
static_assert(offsetof(ka_pal_xnr5_record, lf) == 2768);
static_assert(offsetof(ka_pal_xnr5_record, lf.channel) == 2808);
static_assert(offsetof(ka_pal_xnr5_record, lf.radial) == 3324);
static_assert(offsetof(ka_pal_xnr5_record, lf.blf_iir_alpha_y) == 3972);
static_assert(offsetof(ka_pal_xnr5_record, lf.min_distance_clamp) == 3988);
static_assert(offsetof(ka_pal_xnr5_record, vlf) == 3992);
static_assert(offsetof(ka_pal_xnr5_record, vlf.channel) == 4032);
static_assert(offsetof(ka_pal_xnr5_record, vlf.radial) == 4544);
static_assert(offsetof(ka_pal_xnr5_record, vlf.gray) == 5056);
static_assert(offsetof(ka_pal_xnr5_record, vlf.blf_iir_alpha_y) == 5144);
static_assert(offsetof(ka_pal_xnr5_record, vlf.min_distance_clamp) == 5160);
static_assert(offsetof(ka_pal_xnr5_record, vhf) == 5164);
static_assert(offsetof(ka_pal_xnr5_record, vhf.weight_y_y) == 5220);
static_assert(offsetof(ka_pal_xnr5_record, vhf.radial) == 5228);
static_assert(offsetof(ka_pal_xnr5_record, vhf.normfactor_y_y) == 5288);
static_assert(offsetof(ka_pal_xnr5_record, vhf.min_distance_clamp) == 5296);

struct ka_pal_xnr_5_1_params
{
    ka_pal_xnr5_record xnr;
    int32_t reserved;
};
static_assert(sizeof(ka_pal_xnr_5_1_params) == 5304);

struct ka_pal_xnr_5_2_params
{
    ka_pal_xnr5_record xnr;
    int32_t hf_lcs_cu_slope[5];
    int32_t hf_lcs_cu_x[6];
    int32_t hf_lcs_cu_y[5];
    int32_t hf_lcs_bypass;
    int32_t hf_lcs_thresh_high;
    int32_t hf_lcs_thresh_low;
    int32_t hf_lcs_fixed_value;
    int32_t hf_lcs_ylocal_size;
    int32_t hf_lcs_chm_size;
    int32_t vlf_power_uv;
    int32_t vlf_power_y;
    int32_t lf_power_uv;
    int32_t lf_power_y;
    int32_t mf_power_uv;
    int32_t mf_power_y;
    int32_t hf_power_uv;
    int32_t vhf_power_y;
    int32_t fixed_coefs[12];
    int32_t reserved;
};
static_assert(sizeof(ka_pal_xnr_5_2_params) == 5472);
static_assert(offsetof(ka_pal_xnr_5_2_params, hf_lcs_cu_slope) == 5300);
static_assert(offsetof(ka_pal_xnr_5_2_params, hf_lcs_bypass) == 5364);
static_assert(offsetof(ka_pal_xnr_5_2_params, vlf_power_uv) == 5388);
static_assert(offsetof(ka_pal_xnr_5_2_params, fixed_coefs) == 5420);
static_assert(offsetof(ka_pal_xnr_5_2_params, reserved) == 5468);

struct ka_isp_vyr_run_kernels;
struct ka_pal_xnr_5_1_input;
struct ka_pal_xnr_5_2_input;
struct ka_pal_xnr_5_2_plc_input;
struct ka_pal_shading_table_input;
struct ka_pal_exposure_input;
struct ka_pal_wb_gains_input;
struct ka_pal_dol_input;

// The run's inputs of the computation beyond the tuning; any of them may be null.
struct ka_pal_xnr5_sources
{
    const ka_pal_xnr_5_2_plc_input *plc = nullptr;
    const ka_pal_shading_table_input *shading = nullptr;
    const void *color_filter = nullptr; // run data field 6
    const ka_pal_exposure_input *exposure = nullptr;
    const ka_pal_wb_gains_input *wb_gains = nullptr;
    const ka_pal_dol_input *dol = nullptr;
    const void *exposure_mode = nullptr; // run data field 12
    const void *ir_model = nullptr;      // run data field 18
    const void *tone = nullptr;          // run data field 20
};

// The static configuration: bypass, filter levels and sizes, fixed tables.
void ka_pal_xnr5_set_static_config(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_xnr_5_1_input *tuning,
                                   ka_pal_xnr5_record *p);
void ka_pal_xnr5_set_static_config(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_xnr_5_2_input *tuning,
                                   ka_pal_xnr5_record *p);

// The per-frame computation: image size, controls, weights, radial model and noise model. -1 when the run kernel,
// the tuning or the payload is null (nothing written), else 0. The shift flag brings the normalisation factors
// to 12 bits (xnr_5_1).
int32_t ka_pal_xnr5_compute(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_xnr_5_1_input *tuning,
                            const ka_pal_xnr5_sources &sources, ka_pal_xnr5_record *p, bool shift_flag);
int32_t ka_pal_xnr5_compute(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_xnr_5_2_input *tuning,
                            const ka_pal_xnr5_sources &sources, ka_pal_xnr5_record *p, bool shift_flag);

// Whether the multi-exposure fusion tuning asks for the multi-exposure path.
bool ka_pal_xnr5_multi_exposure_on(const ka_pal_dol_input *dol);
