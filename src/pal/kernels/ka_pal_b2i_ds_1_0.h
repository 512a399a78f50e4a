// The record of the two downscalers: one Q16 scale for both directions, the start phases from the crop, the
// output size and a 129-tap filter profile (tap 0 at the centre) shared by both directions.
#pragma once

#include <cstddef>
#include <cstdint>

struct ka_isp_vyr_run_kernels;

inline constexpr int ka_pal_b2i_ds_taps = 129;

struct ka_pal_b2i_ds_1_0_params
{
    uint32_t enable;
    uint32_t scale;   // input pixels per output pixel, Q16
    uint32_t phase_x; // Q16
    uint32_t phase_y; // Q16
    uint32_t output_height;
    uint32_t output_width;
    int32_t horizontal_profile[ka_pal_b2i_ds_taps];
    int32_t vertical_profile[ka_pal_b2i_ds_taps];
    uint32_t input_height;
    uint32_t reserved;
};
static_assert(sizeof(ka_pal_b2i_ds_1_0_params) == 1064);
static_assert(offsetof(ka_pal_b2i_ds_1_0_params, horizontal_profile) == 24);
static_assert(offsetof(ka_pal_b2i_ds_1_0_params, vertical_profile) == 540);
static_assert(offsetof(ka_pal_b2i_ds_1_0_params, input_height) == 1056);

// The step both downscalers share, on a payload that is there; has_input is false when the kernel's input is
// missing. Always 0.
int32_t ka_pal_b2i_ds_1_0_compute(const ka_isp_vyr_run_kernels *run_kernel, bool has_input, int32_t kernel_width,
                                  int32_t kernel_type, ka_pal_b2i_ds_1_0_params *params);
