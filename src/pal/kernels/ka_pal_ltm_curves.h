// The records of the two local-tone-mapping curve kernels and the tone-map curve they both derive every frame
// from the global gamma tone map.
#pragma once

#include <cstddef>
#include <cstdint>

struct ka_pal_gamma_tone_map_input;

// A curve of 15 knots, with a value and a slope per segment.
struct ka_pal_ltm_curve
{
    uint32_t x[15];
    uint32_t y[14];
    uint32_t slopes[14];
};

struct ka_pal_ltm_tm_curve
{
    uint32_t x[15];
    int32_t y[14];
    int32_t slopes[14];
};

struct ka_pal_ltm_cd_1_0_params
{
    uint32_t enable;
    uint32_t LTM_Power_8;
    uint32_t LTM_Power_16;
    ka_pal_ltm_curve cu_thr8;
    ka_pal_ltm_curve cu_thr16;
    ka_pal_ltm_curve cu_fixed;
    ka_pal_ltm_tm_curve cu_tm;
    uint32_t gs_enable;
    uint32_t output_width;
    uint32_t output_height;
    uint32_t luma_correction_on;
    uint32_t unused;
};
static_assert(offsetof(ka_pal_ltm_cd_1_0_params, cu_fixed) == 356);
static_assert(offsetof(ka_pal_ltm_cd_1_0_params, cu_tm) == 528);
static_assert(offsetof(ka_pal_ltm_cd_1_0_params, gs_enable) == 700);
static_assert(sizeof(ka_pal_ltm_cd_1_0_params) == 720);

struct ka_pal_ltm_fd_1_0_params
{
    uint32_t enable;
    uint32_t LTM_Power_4;
    uint32_t LTM_Power_2;
    uint32_t LTM_Power_1;
    ka_pal_ltm_curve cu_thr1;
    ka_pal_ltm_curve cu_thr2;
    ka_pal_ltm_curve cu_thr4;
    ka_pal_ltm_curve cu_fixed;
    ka_pal_ltm_tm_curve cu_tm;
    uint32_t gs_enable;
    uint32_t luma_correction_on;
    ka_pal_ltm_curve cu_norm;
    uint32_t output_height;
    uint32_t output_width;
};
static_assert(offsetof(ka_pal_ltm_fd_1_0_params, cu_fixed) == 532);
static_assert(offsetof(ka_pal_ltm_fd_1_0_params, cu_tm) == 704);
static_assert(offsetof(ka_pal_ltm_fd_1_0_params, cu_norm) == 884);
static_assert(sizeof(ka_pal_ltm_fd_1_0_params) == 1064);

// The fixed base curve and the tone-map curve's knots.
extern const ka_pal_ltm_curve ka_pal_ltm_fixed_curve;
extern const uint32_t ka_pal_ltm_tm_knots[15];

// The tone-map curve of a frame, normalised by a tuning curve (values 1 ... 255, slopes in 1/256 within +-4095).
void ka_pal_ltm_tone_curve(const ka_pal_gamma_tone_map_input *gamma, const int32_t norm_x[15], const int32_t norm_y[14],
                           const int32_t norm_slopes[14], ka_pal_ltm_tm_curve *curve);
