// The legacy input-system down-scaler: a rational ratio N/M chosen from the run kernel's resolutions, the
// averaging normalisation for M, filter and pattern rows by ratio and aliasing mode, and the white-balance gains
// with the green gain folded into the filter. vyr_inputscaler and vyr_inputscalerv2 share the computation and
// differ in their limits.
#pragma once

#include <cstddef>
#include <cstdint>

struct ka_isp_vyr_run_kernels;
struct ka_pal_vyr_inputscaler_input;
struct ka_pal_wb_gains_input;

inline constexpr int32_t ka_pal_inputscaler_rows = 69;

extern const int32_t ka_pal_inputscaler_table_a[ka_pal_inputscaler_rows][16];
extern const int32_t ka_pal_inputscaler_table_b[ka_pal_inputscaler_rows][16];
extern const int32_t ka_pal_inputscaler_table_c[ka_pal_inputscaler_rows][16];
extern const int32_t ka_pal_inputscaler_table_d[ka_pal_inputscaler_rows][16];
extern const int32_t ka_pal_inputscaler_table_e[ka_pal_inputscaler_rows][16];
extern const int32_t ka_pal_inputscaler_filter[ka_pal_inputscaler_rows][6];
extern const int32_t ka_pal_inputscaler_group_f[ka_pal_inputscaler_rows][24];
extern const int32_t ka_pal_inputscaler_group_g[ka_pal_inputscaler_rows][24];

struct ka_pal_vyr_inputscaler_params
{
    uint32_t block_bypass;
    uint32_t demosaic_bypass;
    uint32_t scaler_bypass;
    uint32_t ratio_num[2];
    uint32_t ratio_den[2];
    uint32_t norm_mult;
    uint32_t norm_shift;
    uint32_t const_36;
    uint32_t colour_map[16];
    uint32_t input_width;
    uint32_t const_108;
    uint32_t output_height;
    uint32_t output_width;
    uint32_t norm_preshift;
    uint32_t const_124;
    uint32_t const_128;
    uint32_t const_132;
    int32_t table_a[16];
    int32_t table_b[16];
    int32_t table_c[16];
    int32_t table_d[16];
    int32_t table_e[16];
    int32_t filter_coef[6];
    int32_t filter_shift;
    int32_t curve_x[12];
    int32_t curve_p[11];
    int32_t curve_n[11];
    int32_t pattern_1[96];
    int32_t pattern_f[96];
    int32_t zero_block[192];
    int32_t pattern_2[96];
    int32_t pattern_g[96];
    uint32_t colour_map_2[16];
    uint32_t wb_gain_r;
    uint32_t wb_gain_g;
    uint32_t wb_gain_b;
};
static_assert(offsetof(ka_pal_vyr_inputscaler_params, input_width) == 104);
static_assert(offsetof(ka_pal_vyr_inputscaler_params, table_a) == 136);
static_assert(offsetof(ka_pal_vyr_inputscaler_params, filter_coef) == 456);
static_assert(offsetof(ka_pal_vyr_inputscaler_params, curve_x) == 484);
static_assert(offsetof(ka_pal_vyr_inputscaler_params, pattern_1) == 620);
static_assert(offsetof(ka_pal_vyr_inputscaler_params, pattern_f) == 1004);
static_assert(offsetof(ka_pal_vyr_inputscaler_params, pattern_2) == 2156);
static_assert(offsetof(ka_pal_vyr_inputscaler_params, pattern_g) == 2540);
static_assert(offsetof(ka_pal_vyr_inputscaler_params, wb_gain_r) == 2988);
static_assert(sizeof(ka_pal_vyr_inputscaler_params) == 3000);

// The shared body; a null payload gives -1, anything else 0 (every finding is logged and the record completed).
int32_t ka_pal_compute_inputscaler(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_vyr_inputscaler_input *config,
                                   const ka_pal_wb_gains_input *gains, ka_pal_vyr_inputscaler_params *payload);
