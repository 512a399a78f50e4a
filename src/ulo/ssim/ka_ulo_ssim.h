// Structural similarity of two 8-bit brightness grids of the same size (one byte per statistics cell): the mean
// over the grid of the per-cell similarity of gamma-mapped values, local variances reduced by the noise expected at
// the cell's brightness, and optionally the mean over each block of a coarse block grid.
#pragma once

#include <cstddef>
#include <cstdint>

// Line buffers hold one grid line, so grids are at most this many cells wide and high.
constexpr int32_t ka_ulo_ssim_max_side = 100;

// Each caller owns one. The planes hold one float per cell of the largest grid the owner passes; the local mean
// and variance of the grid analysed last stay in the current slots, which the next call reads as the previous
// grid's.
struct ka_ulo_ssim_workspace
{
    float *mean_product;
    float *ssim_map;
    float *scratch;
    float *mean_a;
    float *mean_b;
    float *var_a;
    float *var_b;
    float *covariance;
    uint8_t *gamma_table;
    float *noise_variance;
    int32_t selector; // -1 before the first call, then 0 or 1
};

// Bytes of storage a workspace for grids of up to width x height cells needs (eight planes, both tables).
size_t ka_ulo_ssim_storage_size(uint32_t width, uint32_t height);
// Points the workspace into storage (ka_ulo_ssim_storage_size bytes, 8-byte aligned) and fills its tables.
void ka_ulo_ssim_workspace_layout(ka_ulo_ssim_workspace *workspace, void *storage, uint32_t width, uint32_t height);

// -1.0 when a grid, the workspace or one of its planes is missing, a block count is not positive, or the grid is
// empty or larger than ka_ulo_ssim_max_side in either direction; the workspace is then left as it was. per_block
// 0.0 fills every block entry with the mean; skip 0 reuses the moments the last call computed for its current
// grid as this call's previous grid. Blocks that hold no cell are left out of the block output.
float ka_ulo_ssim_compute(const uint8_t *current, const uint8_t *previous, ka_ulo_ssim_workspace *workspace,
                          int32_t width, int32_t height, int32_t blocks_x, int32_t blocks_y, float per_block,
                          int32_t skip, float *block_output);

// n (at most 11) taps of a Gaussian with sigma, normalised to sum 1 (exp(0) for every tap with sigma 0).
void ka_ulo_ssim_gaussian_window(float *taps, int32_t n, float sigma);
