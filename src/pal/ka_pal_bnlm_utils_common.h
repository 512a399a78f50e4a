// Numeric utilities shared by the Bayer non-local-means denoise kernels: exposure ratios, table interpolation,
// ramp curves, fixed-point piecewise-linear fits, radial shading polynomials and the square-root-domain noise
// table. Free functions without state; results go to caller-owned arrays.
#pragma once

#include <cstdint>

namespace ka_pal_bnlm_utils_common
{

struct exposure_list
{
    int32_t count;
    uint32_t values[4];
};

// Four gain tables (one per channel, row-major, 1.0 = no gain), then the grid size; at most 16384 cells.
inline constexpr uint32_t lsc_max_cells = 16384;
struct lsc_tables
{
    float gains[4][lsc_max_cells];
    uint32_t grid_width;
    uint32_t grid_height;
};

// Ratios of each larger exposure to the smallest, then 1.0; count 0 and the single ratio 1.0 outside 2 ... 4.
void calc_ratios_to_min(int32_t *count, float *ratios, const exposure_list *list);
// Linear through the table, extended linearly past both ends; 0 (logged) for fewer than two points.
float interpolate(const float *xs, const float *ys, int32_t num, float x);
double lerp_table_at(double x, uint32_t n, const double *table);
void set_ramp_curve(uint32_t start, int32_t width, uint32_t knots[4], uint32_t values[3], uint32_t slopes[3]);
// Clamps the samples to 2^bits - 1 and fits max_knots knots, relaxing the tolerance when the curve needs more;
// the fitted curve continues flat up to max_knots.
void fit_pwl_curve(double *samples, int32_t n, uint32_t scale, int32_t max_knots, uint32_t *knots_x, uint32_t *knots_y,
                   uint32_t *slopes, uint32_t shift, uint32_t bits);
// The fit of samples already clamped, searched afresh (fit_pwl_curve answers a curve its thread fitted lately
// from what it kept).
void fit_pwl_search(const double *samples, int32_t n, uint32_t scale, int32_t max_knots, uint32_t *knots_x,
                    uint32_t *knots_y, uint32_t *slopes, uint32_t shift);
// The number of knots, or -1 (nothing written) when the tolerance needs max_knots or more.
int32_t fit_pwl_with_tolerance(const double *samples, int32_t n, uint32_t scale, double tolerance, int32_t max_knots,
                               uint32_t *knots_x, uint32_t *knots_y, uint32_t *slopes, uint8_t shift);
// Writes c1 ... c4 of each channel's g(r) - 1; a grid that is empty or too large gives flat polynomials.
void fit_lsc_radial_polynomials(int32_t frame_width, int32_t frame_height, const lsc_tables *tables,
                                double polynomials[4][5]);
double eval_lsc_radial_gain(const double polynomial[5], int32_t r_squared, uint8_t fourth_root);
// coefficients: (a, b, c) of each of four segments; pairs: two u32 per segment, the second its last level.
double calc_sqrt_domain_noise_table(const double coefficients[12], const uint32_t *segment_pairs, int32_t scale,
                                    double gain, double table[1024]);

} // namespace ka_pal_bnlm_utils_common
