// The record of the lateral chromatic aberration correction: a radial model per colour (displacement over the
// squared distance from the optical centre, a 16-knot piecewise-linear curve) and, per colour and axis, an 18 x 18
// grid of what the radial model leaves.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr int ka_pal_lca_grid_side = 18;
inline constexpr int ka_pal_lca_knots = 16;

struct ka_pal_lca_1_0_params
{
    int32_t radial_enable;
    int32_t grid_enable;
    int32_t lca_bypass;
    int32_t cfg_a, cfg_b, cfg_c, cfg_d;
    int32_t origin_x;
    int32_t origin_y;
    int32_t center_x;
    int32_t center_y;
    int32_t grid_cell_log2_x;
    int32_t grid_cell_log2_y;
    int32_t grid_blue_x[ka_pal_lca_grid_side][ka_pal_lca_grid_side];
    int32_t grid_blue_y[ka_pal_lca_grid_side][ka_pal_lca_grid_side];
    int32_t grid_red_x[ka_pal_lca_grid_side][ka_pal_lca_grid_side];
    int32_t grid_red_y[ka_pal_lca_grid_side][ka_pal_lca_grid_side];
    int32_t radial_blue_knot[ka_pal_lca_knots];
    int32_t radial_blue_value[ka_pal_lca_knots - 1];
    int32_t radial_blue_slope[ka_pal_lca_knots - 1];
    int32_t radial_red_knot[ka_pal_lca_knots];
    int32_t radial_red_value[ka_pal_lca_knots - 1];
    int32_t radial_red_slope[ka_pal_lca_knots - 1];
    int32_t resample_type;
    int32_t radius_shift;
    int32_t grid_shift;
    int32_t radial_shift;
    int32_t correction_power;
    int32_t downscale_log2_x;
    int32_t downscale_log2_y;
};
static_assert(sizeof(ka_pal_lca_1_0_params) == 5632);
static_assert(offsetof(ka_pal_lca_1_0_params, grid_blue_x) == 52);
static_assert(offsetof(ka_pal_lca_1_0_params, radial_blue_knot) == 5236);
static_assert(offsetof(ka_pal_lca_1_0_params, radial_red_slope) == 5544);
static_assert(offsetof(ka_pal_lca_1_0_params, resample_type) == 5604);

// The radial curve as the record holds it (knots x 16, values + 4096, slopes with 4 fraction bits per knot unit)
// at x, in 0..8191. Below the first knot it is the first value; at the last knot and beyond it is where segment 14
// ends, as the record has no segment past it.
float ka_pal_lca_curve_at(const int32_t knots[ka_pal_lca_knots], const int32_t values[ka_pal_lca_knots - 1],
                          const int32_t slopes[ka_pal_lca_knots - 1], double x);
