// The GDC5 lens-distortion table: a 256-entry radial scale table with its centre, radius, aspect ratio and the
// terms that map a radius into the table, from the module's own table or sampled from its distortion curve. The
// LDC input doubles as the cache of the last sampled table.
#pragma once

#include <cstdint>

struct ka_isp_vyr_run_kernels;
struct ka_pal_gdc5_ldc_input;
struct ka_pal_wfov_view;
struct direct_cmc_parsed_geometric_distortion2;
struct direct_cmc_distortion_curve;

// True when distortion data was given (the neutral table is written without it).
bool gdc5_set_ldc(const ka_isp_vyr_run_kernels *run_kernel, const direct_cmc_parsed_geometric_distortion2 *distortion,
                  ka_pal_gdc5_ldc_input *ldc, const ka_pal_wfov_view *view, void *payload);
// Table 65536 everywhere, radius 16777216, centre 0, aspect 65536, modes and terms 0, scale 1.
void gdc5_reset_ldc(void *payload);
// The curve sampled at 256 radii up to the half field of view (capped at 85 degrees), scaled by s.
void gdc5_ldc_from_curve(float fov, const direct_cmc_distortion_curve &curve, ka_pal_gdc5_ldc_input *ldc, float s,
                         void *payload);
// The curve sampled along the boundary of the unit square up to the half field of view.
void gdc5_ldc_from_square_curve(float fov, const direct_cmc_distortion_curve &curve, ka_pal_gdc5_ldc_input *ldc,
                                float s, void *payload);
// The module's own 260-word table, its centre and radius moved into the cropped image.
void gdc5_ldc_from_table(const uint32_t *table, const ka_isp_vyr_run_kernels *run_kernel, void *payload);
// The curve's value at an angle (radians), linear between points, the last point at or past the end.
float gdc_curve_lookup(const direct_cmc_distortion_curve &curve, float angle);
// The same at a position counted in curve steps; below 0 (or NaN) the first point.
template <typename T> T gdc_curve_at(const float *points, int32_t count, T position)
{
    if (points == nullptr || count < 1)
    {
        return T(0);
    }
    if (count == 1 || !(position >= T(0)))
    {
        return points[0];
    }
    if (position >= static_cast<T>(count - 1))
    {
        return points[count - 1];
    }
    const int32_t j = static_cast<int32_t>(position);
    return points[j] + (static_cast<T>(points[j + 1]) - points[j]) * (position - static_cast<T>(j));
}
// 7 above 128, else the smallest b in 0..7 with 2^(b-1) < v <= 2^b (2^-1 taken as 0); 0 when none.
int32_t gdc_bits_for_ratio(double v);
// Position along the boundary of [-1, 1]^2 seen under an angle in degrees: 0 at -45 .. 4 at 225.
float gdc_square_perimeter_param(float degrees);
double gdc_square_perimeter_param(double degrees);
