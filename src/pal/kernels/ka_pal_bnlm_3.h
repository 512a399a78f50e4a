// The record of the Bayer non-local-means denoise kernels bnlm_3_0 to bnlm_3_2: 360 signed words, laid out alike
// for the three kernels.
#pragma once

#include <cstdint>

inline constexpr int ka_pal_bnlm_3_words = 360;

struct ka_pal_bnlm_3_params
{
    int32_t words[ka_pal_bnlm_3_words];
};
static_assert(sizeof(ka_pal_bnlm_3_params) == 1440);

using ka_pal_bnlm_3_0_params = ka_pal_bnlm_3_params;
using ka_pal_bnlm_3_1_params = ka_pal_bnlm_3_params;
using ka_pal_bnlm_3_2_params = ka_pal_bnlm_3_params;

// The system-API kernel's own record: 424 words, its radial tables from word 296 (gr, gb, r, b, 32 words each).
inline constexpr int ka_pal_bnlm_3_3_words = 424;
struct ka_pal_bnlm_3_3_params
{
    int32_t words[ka_pal_bnlm_3_3_words];
};
static_assert(sizeof(ka_pal_bnlm_3_3_params) == 1696);

struct ka_pal_system_api_bnlm_3_3_t
{
    uint8_t run_on_y;
};
static_assert(sizeof(ka_pal_system_api_bnlm_3_3_t) == 1);

// First words of the three transfer curves (positions[16], values[15], slopes[15] each).
inline constexpr int ka_pal_bnlm_3_transfer_curve_words[3] = {221, 267, 313};

// The record the three kernels start from (their default image).
extern const ka_pal_bnlm_3_params ka_pal_bnlm_3_1_default_record;

struct ka_isp_vyr_run_kernels;
struct ka_pal_bnlm_input;
struct ka_pal_wb_gains_input;
struct ka_pal_shading_table_input;
struct ka_pal_nr_setting_input;
struct ka_pal_sve_input;
struct ka_pal_exposure_input;
struct ka_pal_dol_input;
struct ka_pal_bnlm_plc_input;

// What the computing kernels pass to the shared computation; bnlm_3_0 leaves the adaptations off.
struct ka_pal_bnlm_3_args
{
    const ka_isp_vyr_run_kernels *run_kernel;
    const ka_pal_bnlm_input *bnlm;
    const ka_pal_wb_gains_input *wb_gains;
    const void *w6;
    const ka_pal_shading_table_input *shading;
    const ka_pal_nr_setting_input *nr;
    const ka_pal_sve_input *noise_model;
    const ka_pal_exposure_input *exposure;
    const void *w12;
    const ka_pal_dol_input *dol;
    // bnlm_3_2 only: its level, tone and side-record adaptations and its own exposure and selector rules.
    bool adaptive = false;
    const ka_pal_bnlm_plc_input *plc = nullptr;
    const void *w18 = nullptr;
    const void *w20 = nullptr;
};

// The whole computation into p, ending with the clamp of every word to its range; 0, or -1 when a companding
// mode comes without the DOL input in bnlm_3_0 (only words 0 and 1 then written).
int32_t ka_pal_bnlm_3_compute(const ka_pal_bnlm_3_args &args, ka_pal_bnlm_3_params *p);
void ka_pal_bnlm_3_clamp(ka_pal_bnlm_3_params *p);

// Pieces that bnlm_3_3 shares with the computation above, on its own record layout.
void ka_pal_bnlm_3_put_ramp(int32_t *block, int32_t threshold, int32_t width);
struct ka_pal_bnlm_3_geometry
{
    int32_t x_start;
    int32_t y_start;
    int32_t s_r;
};
ka_pal_bnlm_3_geometry ka_pal_bnlm_3_frame_geometry(const ka_isp_vyr_run_kernels *run_kernel);
// The three consecutive transfer curves (46 words each) from the sensor, exposure, noise-model and DOL inputs of a.
void ka_pal_bnlm_3_put_transfer_curves(const ka_pal_bnlm_3_args &a, int32_t *curves);
