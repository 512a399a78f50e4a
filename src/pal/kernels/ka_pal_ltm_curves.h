// The records of the two local-tone-mapping curve kernels and the tone-map curve they both derive every frame
// from the global gamma tone map.
#pragma once

#include "graph/gqmz_rundesc.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>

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

// The output size of the resolution history, when there is one.
template <typename Params> void ka_pal_ltm_resolution(const ka_isp_vyr_run_kernels &run_kernel, Params *p)
{
    if (const ka_isp_vyr_resolution_info *h = run_kernel.resolution_history; h != nullptr)
    {
        p->output_width = static_cast<uint32_t>(h->output_width);
        p->output_height = static_cast<uint32_t>(h->output_height);
    }
}

// The per-stream words of both curve kernels: the tuning's enables, the fixed base curve, the tone-map knots and
// the output size.
template <typename Params, typename Tuning>
void ka_pal_ltm_stream_words(const ka_isp_vyr_run_kernels &run_kernel, const Tuning &tuning, Params *p)
{
    p->enable = static_cast<uint32_t>(tuning.enable);
    p->gs_enable = static_cast<uint32_t>(tuning.gs_enable);
    p->luma_correction_on = static_cast<uint32_t>(tuning.luma_correction_on);
    p->cu_fixed = ka_pal_ltm_fixed_curve;
    std::copy(std::begin(ka_pal_ltm_tm_knots), std::end(ka_pal_ltm_tm_knots), p->cu_tm.x);
    ka_pal_ltm_resolution(run_kernel, p);
}
