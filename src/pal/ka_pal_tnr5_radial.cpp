/*
 * Fits a r + b r^2 to how far the lens-shading gain rises above its value at the centre. Both
 * paths average the four planes, subtract the centre gain, scale the excess to a peak of 1, pair
 * each cell with its distance from the frame centre and solve the same 2 x 2 system. The 5.2 path
 * returns the coefficients and the peak; the 5.3 path keeps its planes in a context, which must be
 * initialised first, and turns the fit into a 128-entry table that falls as shading grows.
 */
#include "graph/gqmz_rundesc.h"
#include "pal/ka_pal_convert.h"
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_tnr5_internals.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

// The shading planes in input order.
const float *plane(const ka_pal_shading_table_input &grid, int32_t p)
{
    const float *planes[4] = {grid.channel_gr, grid.channel_r, grid.channel_b, grid.channel_gb};
    return planes[p];
}

// Sides that the planes can hold; both grid sides come from the caller's shading input.
bool grid_fits(int32_t gw, int32_t gh, int32_t max_side)
{
    // With a side limit of 16384 the product is the real bound: 200 x 100 passes both side tests,
    // but its 20000 cells are refused.
    return gw > 0 && gh > 0 && gw <= max_side && gh <= max_side &&
           static_cast<int64_t>(gw) * gh <= ka_pal_tnr5_grid_cells;
}

// a and b of value = a r + b r^2 from the moment sums; 0 and 0 when the radii cannot separate the terms.
void solve_two_terms(double s2, double s3, double s4, double t1, double t2, double *a, double *b)
{
    const double moments[4] = {0.0, s2, s3, s4};
    double matrix[4];
    double inverse[4];
    ka_pal_tnr5_2x_copy_rows(matrix, moments);
    if (!ka_pal_tnr5_2x_invert_2x2(inverse, matrix))
    {
        *a = 0.0;
        *b = 0.0;
        return;
    }
    *a = inverse[0] * t1 + inverse[1] * t2;
    *b = inverse[2] * t1 + inverse[3] * t2;
}

} // namespace

bool ka_pal_tnr5_2x_invert_2x2(double inverse[4], const double matrix[4])
{
    // Radii that are all 0 make the moments, and so the determinant, 0; the test must come before
    // the divisions.
    const double det = matrix[0] * matrix[3] - matrix[1] * matrix[2];
    if (det == 0.0)
    {
        return false;
    }
    inverse[0] = matrix[3] / det;
    inverse[1] = -matrix[1] / det;
    inverse[2] = -matrix[2] / det;
    inverse[3] = matrix[0] / det;
    return true;
}

void ka_pal_tnr5_2x_copy_rows(double out[4], const double *moments)
{
    out[0] = moments[1];
    out[1] = moments[2];
    out[2] = moments[2];
    out[3] = moments[3];
}

// Adds to what the caller passes in, so both arrays must start at zero for a fresh fit. The sums
// take powers 2 to 4 whatever the degree, while only the first entries of weighted, as many as the
// degree, are written back: degree 2 changes weighted[0] and weighted[1].
void ka_pal_tnr5_2x_accumulate_moments(double sums[3], double weighted[4], int32_t degree, const double *x,
                                       const float *w, int32_t n)
{
    // The running sums stay in registers, each added to in the order of the samples as before.
    const int32_t terms = std::clamp(degree, 0, 4);
    double s2 = sums[0], s3 = sums[1], s4 = sums[2];
    double w1 = weighted[0], w2 = weighted[1], w3 = weighted[2], w4 = weighted[3];
    for (int32_t i = 0; i < n; ++i)
    {
        const double x1 = x[i];
        const double x2 = x1 * x1;
        const double x3 = x2 * x1;
        const double x4 = x2 * x2;
        const double wi = w[i];
        w1 += terms > 0 ? wi * x1 : 0.0;
        w2 += terms > 1 ? wi * x2 : 0.0;
        w3 += terms > 2 ? wi * x3 : 0.0;
        w4 += terms > 3 ? wi * x4 : 0.0;
        s2 += x2;
        s3 += x3;
        s4 += x4;
    }
    sums[0] = s2;
    sums[1] = s3;
    sums[2] = s4;
    const double totals[4] = {w1, w2, w3, w4};
    std::copy(totals, totals + terms, weighted);
}

void ka_pal_tnr5_2x_fit_radial(double coefficients[2], const double *radii, const float *values, int32_t n)
{
    double sums[3] = {};
    double weighted[4] = {};
    ka_pal_tnr5_2x_accumulate_moments(sums, weighted, 2, radii, values, n);
    solve_two_terms(sums[0], sums[1], sums[2], weighted[0], weighted[1], &coefficients[0], &coefficients[1]);
}

ka_pal_tnr5_2x_radial_model *ka_pal_compute_tnr5_2x(ka_pal_tnr5_2x_radial_model *result, int32_t width, int32_t height,
                                                    const ka_pal_shading_table_input *tables,
                                                    ka_pal_tnr5_2x_workspace *workspace)
{
    if (result == nullptr)
    {
        return nullptr;
    }
    // Cleared before the input checks, so a refused input cannot leave an earlier model behind.
    std::memset(result, 0, sizeof(*result));
    if (tables == nullptr || workspace == nullptr || width <= 0 || height <= 0 ||
        !grid_fits(tables->width, tables->height, static_cast<int32_t>(ka_pal_tnr5_2x_max_side)))
    {
        return result;
    }
    const int32_t gw = tables->width;
    const int32_t gh = tables->height;
    const int32_t n = gw * gh;
    // Cell sizes round up to whole pixels: a width of 1000 over 64 cells gives 15.625, so 16.
    const auto sx = static_cast<int64_t>(std::ceil(static_cast<float>(width) / static_cast<float>(gw)));
    const auto sy = static_cast<int64_t>(std::ceil(static_cast<float>(height) / static_cast<float>(gh)));
    float *g = workspace->excess;
    const float *p0 = plane(*tables, 0), *p1 = plane(*tables, 1), *p2 = plane(*tables, 2), *p3 = plane(*tables, 3);
    for (int32_t k = 0; k < n; ++k)
    {
        g[k] = (p0[k] + p1[k] + p2[k] + p3[k]) * 0.25f;
    }
    // Halving both sides picks the centre cell: a 64 x 48 grid reads index 24 * 64 + 32 = 1568.
    // The value is saved before the loop below overwrites the plane.
    const float centre = g[(gh >> 1) * gw + (gw >> 1)];
    float largest = 0.0f;
    for (int32_t k = 0; k < n; ++k)
    {
        g[k] = std::max(g[k] - centre, 0.0f);
        largest = std::max(largest, g[k]);
    }
    result->largest_excess = largest;
    const auto cx = static_cast<int32_t>(std::floor(width * 0.5));
    const auto cy = static_cast<int32_t>(std::floor(height * 0.5));
    result->center_x = static_cast<uint32_t>(cx);
    result->center_y = static_cast<uint32_t>(cy);
    for (int32_t j = 0; j < gh; ++j)
    {
        for (int32_t i = 0; i < gw; ++i)
        {
            // Distances run from the frame centre to each cell's top left corner, in pixels, and
            // are stored row by row so that they pair with the excess at the same index.
            const int64_t dx = i * sx - cx;
            const int64_t dy = j * sy - cy;
            const double squared = static_cast<double>(dx) * dx + static_cast<double>(dy) * dy;
            workspace->radius[j * gw + i] = std::sqrt(static_cast<float>(squared));
        }
    }
    result->largest_radius = ka_pal_round(std::hypot(static_cast<double>(cx), static_cast<double>(cy)));
    // A flat grid has a peak of 0; skipping the division keeps its excess at 0 instead of dividing
    // 0 by 0.
    if (largest > 0.0f)
    {
        for (int32_t k = 0; k < n; ++k)
        {
            g[k] /= largest;
        }
    }
    double ab[2];
    ka_pal_tnr5_2x_fit_radial(ab, workspace->radius, g, n);
    // The coefficient index is the power of r; 0, 3 and 4 stay zero. The fit describes excess
    // scaled to a peak of 1, so largest_excess is needed to get gains back.
    result->coefficients[1] = ab[0];
    result->coefficients[2] = ab[1];
    return result;
}

// The sums add onto the fields, so a second call on the same fit would count its samples twice;
// the init function clears them and already makes the one call needed.
void ka_pal_tnr5_3_fit_radial(ka_pal_tnr5_3_fit *fit)
{
    for (int32_t k = 0; k < fit->count; ++k)
    {
        const double r = fit->x[k];
        const double s = fit->y[k];
        fit->s2 += r * r;
        fit->s3 += r * r * r;
        fit->s4 += r * r * r * r;
        fit->t1 += r * s;
        fit->t2 += r * r * s;
    }
    solve_two_terms(fit->s2, fit->s3, fit->s4, fit->t1, fit->t2, &fit->a, &fit->b);
}

void ka_pal_tnr5_3_fit_init(ka_pal_tnr5_3_fit *fit, const float *x, const float *y, int32_t count)
{
    *fit = {};
    fit->x = x;
    fit->y = y;
    fit->count = count;
    ka_pal_tnr5_3_fit_radial(fit);
}

void ka_pal_tnr5_3_tables_init(ka_pal_tnr5_3_tables *context, const ka_pal_shading_table_input *grid,
                               const ka_isp_vyr_resolution_info *resolution)
{
    // Clearing the context also zeroes the table, which holds no computed entries until a compute
    // fills it. Grid and resolution are borrowed and must still exist at each compute.
    std::memset(context, 0, sizeof(*context));
    context->grid = grid;
    context->resolution = resolution;
}

void ka_pal_tnr5_3_reduce_shading(ka_pal_tnr5_3_tables *context)
{
    const ka_pal_shading_table_input &grid = *context->grid;
    const int32_t gw = grid.width;
    const int32_t gh = grid.height;
    context->count = gw * gh;
    float *s = context->shading;
    const float *p0 = plane(grid, 0), *p1 = plane(grid, 1), *p2 = plane(grid, 2), *p3 = plane(grid, 3);
    for (int32_t k = 0; k < context->count; ++k)
    {
        s[k] = (p0[k] + p1[k] + p2[k] + p3[k]) * 0.25f;
    }
    const float centre = s[(gw >> 1) + (gh >> 1) * gw];
    float largest = 0.0f;
    for (int32_t k = 0; k < context->count; ++k)
    {
        s[k] = std::max(s[k] - centre, 0.0f);
        largest = std::max(largest, s[k]);
    }
    context->shading_max = largest;
    if (largest > 0.0f)
    {
        const float inverse = 1.0f / largest;
        for (int32_t k = 0; k < context->count; ++k)
        {
            s[k] *= inverse;
        }
    }
}

float ka_pal_tnr5_3_compute_radius_table(ka_pal_tnr5_3_tables *context)
{
    const ka_isp_vyr_resolution_info &res = *context->resolution;
    // Sizes and crops are the caller's: the cropped size is formed without overflow and kept to 31 bits.
    const auto cropped = [](int64_t size, int64_t a, int64_t b) {
        return static_cast<int32_t>(std::clamp<int64_t>(size - a - b, INT32_MIN, INT32_MAX));
    };
    const int32_t w = cropped(res.input_width, res.input_crop.left, res.input_crop.right);
    const int32_t h = cropped(res.input_height, res.input_crop.top, res.input_crop.bottom);
    const int32_t gw = context->grid->width;
    const int32_t gh = context->grid->height;
    context->half_width = w >> 1;
    context->half_height = h >> 1;
    const float dx = static_cast<float>(w) / static_cast<float>(gw);
    const float dy = static_cast<float>(h) / static_cast<float>(gh);
    for (int32_t j = 0; j < gh; ++j)
    {
        const float y = static_cast<float>(-context->half_height) + static_cast<float>(j) * dy;
        for (int32_t i = 0; i < gw; ++i)
        {
            const float x = static_cast<float>(-context->half_width) + static_cast<float>(i) * dx;
            // In single precision throughout; the distances stay far from overflow, so no scaling is needed.
            context->radius[j * gw + i] = std::sqrt(x * x + y * y);
        }
    }
    // The first cell lies at (-half_width, -half_height), so its radius is the half diagonal of
    // the cropped frame.
    context->corner_radius = context->radius[0];
    return context->corner_radius;
}

int32_t ka_pal_tnr5_3_tables_compute(ka_pal_tnr5_3_tables *context, int32_t strength)
{
    const auto neutral = [context] {
        std::fill(context->table, context->table + 128, 256);
        return -1;
    };
    if (context->grid == nullptr || context->resolution == nullptr ||
        !grid_fits(context->grid->width, context->grid->height, ka_pal_tnr5_grid_cells))
    {
        return neutral();
    }
    // Order matters: the first call sets the count and the excess, the second the radii and half
    // sizes, and the fit and the centre below read them.
    ka_pal_tnr5_3_reduce_shading(context);
    ka_pal_tnr5_3_compute_radius_table(context);
    ka_pal_tnr5_3_fit fit;
    ka_pal_tnr5_3_fit_init(&fit, context->radius, context->shading, context->count);

    // The centre is kept in units of 16 pixels: a 1920 x 1080 frame has halves 960 and 540, giving
    // 60 and 33.75 rounded to 34, so r2 = 3600 + 1156 = 4756.
    context->center_x = static_cast<int32_t>(ka_pal_round(static_cast<float>(context->half_width) * 0.0625f));
    context->center_y = static_cast<int32_t>(ka_pal_round(static_cast<float>(context->half_height) * 0.0625f));
    const auto r2 = static_cast<float>(static_cast<int64_t>(context->center_x) * context->center_x +
                                       static_cast<int64_t>(context->center_y) * context->center_y);
    if (!(r2 > 0.0f))
    {
        // No distance from the centre at all: nothing to shade, and no logarithm to take.
        return neutral();
    }
    // For r2 = 4756 the base 2 logarithm is about 12.2, rounded up to 13, so the shift is 6. An r2
    // of 50 gives 6 - 7 = -1 and returns without touching the table.
    context->shift = static_cast<int32_t>(std::ceil(std::log(r2) / std::log(2.0f))) - 7;
    if (context->shift < 0)
    {
        return -1;
    }
    for (int32_t i = 0; i < 128; ++i)
    {
        // Entry i stands for squared radius i * r2 / 128, so the spacing is even in the square.
        // The factor 16 brings r back to pixels, the unit the fit was made in.
        const double r = 16.0 * std::sqrt(static_cast<float>(i) * (r2 * 0.0078125f));
        const auto v = static_cast<float>(std::max(fit.b * r * r + fit.a * r, 0.0));
        // Shading of 0 gives the neutral 256, as at entry 0. With strength 255, shading_max 1 and
        // v = 1 the divisor is 2 and the entry 128.
        const float entry = 256.0f / (v * static_cast<float>(strength) * context->shading_max / 255.0f + 1.0f);
        context->table[i] = ka_pal_round_to<int32_t>(entry, INT32_MIN, INT32_MAX);
    }
    return 0;
}
