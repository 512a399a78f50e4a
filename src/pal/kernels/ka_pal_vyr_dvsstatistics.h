// The three-level block grid of the video-stabilisation statistics: per level a grid of blocks over the output
// image (halved per level), the block size and a centred measurement window in every block. vyr_dvsstatistics and
// dvsstatistics_2 run the same grid routine with their own limits and then clamp the record to their own ranges.
#pragma once

#include <cstdint>

struct ka_isp_vyr_run_kernels;

inline constexpr int ka_pal_dvs_levels = 3;

struct ka_pal_vyr_dvsstatistics_level
{
    uint32_t grid_w;
    uint32_t grid_h;
    uint32_t block_w;
    uint32_t block_h;
    uint32_t const_a;
    uint32_t const_b;
    uint32_t enable;
    uint32_t span_w;
    uint32_t span_h;
};

struct ka_pal_vyr_dvsstatistics_window
{
    uint32_t win_x_start;
    uint32_t win_y_start;
    uint32_t win_x_end;
    uint32_t win_y_end;
};

struct ka_pal_vyr_dvsstatistics_params
{
    uint32_t const_0;
    uint32_t reserved_1;
    uint32_t downscaled;
    ka_pal_vyr_dvsstatistics_level level[ka_pal_dvs_levels];
    ka_pal_vyr_dvsstatistics_window window[ka_pal_dvs_levels];
};
static_assert(sizeof(ka_pal_vyr_dvsstatistics_params) == 168);

// Per-level limits of the grid routine, each an array over the three levels.
struct ka_pal_dvs_grid_limits
{
    uint32_t min_w[ka_pal_dvs_levels];     // D
    uint32_t min_h[ka_pal_dvs_levels];     // E
    uint32_t max_w[ka_pal_dvs_levels];     // B
    uint32_t max_h[ka_pal_dvs_levels];     // C
    uint32_t max_cells[ka_pal_dvs_levels]; // A
    uint32_t max_count[ka_pal_dvs_levels]; // F
};

// Inclusive ranges the record is clamped to after the grid routine, per level.
struct ka_pal_dvs_range
{
    int32_t low, high;
};
struct ka_pal_dvs_clamps
{
    ka_pal_dvs_range grid_w[ka_pal_dvs_levels];
    ka_pal_dvs_range grid_h[ka_pal_dvs_levels];
    ka_pal_dvs_range block[ka_pal_dvs_levels]; // block_w and block_h
    ka_pal_dvs_range counters;                 // const_a, const_b, span_w, span_h
    ka_pal_dvs_range window_start;
    ka_pal_dvs_range window_end;
};

// 0, or -1 (nothing written) without a run kernel, its resolution history, an output size or a payload.
int32_t ka_pal_vyr_dvs_grid(const ka_isp_vyr_run_kernels *run_kernel, void *payload, const uint32_t D[3],
                            const uint32_t E[3], const uint32_t B[3], const uint32_t C[3], const uint32_t A[3],
                            const uint32_t F[3]);
int32_t ka_pal_vyr_dvs_grid(const ka_isp_vyr_run_kernels *run_kernel, void *payload,
                            const ka_pal_dvs_grid_limits &limits);
// Clamps what the record holds, whatever the grid routine left in it.
void ka_pal_dvs_clamp(void *payload, const ka_pal_dvs_clamps &clamps);
