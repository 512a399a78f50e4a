// Curve fitting: bounded piecewise-linear fits in fixed point, the 16-point to 8-knot reduction, a polynomial
// least-squares fit through the origin, a normalised Gaussian table and checked insertions into knot arrays.
#include "cipr/ka_log.h"
#include "pal/ka_pal_block_utils.h"
#include "pal/ka_pal_convert.h"
#include "pal/kernels/ka_pal_matrix4_inverse.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>

namespace ka_pal_block_utils
{
namespace
{

// The line comes from the caller, so the message points to the place that asked for the insertion,
// not to the shared helper.
void log_failure(int line, const char *reason)
{
    ka_log_write(0, "REZIR: ERROR: Error in %s at line %d: %s", __FILE_NAME__, line, reason);
}

// Half away from zero, as the knot values are rounded; a value past the word's range saturates.
int32_t round_away(double v)
{
    return ka_pal_clamp_to_field<int32_t>(std::trunc(v >= 0 ? v + 0.5 : v - 0.5), INT32_MIN, INT32_MAX);
}

// Shifts the elements begin to end, both included, one place up and writes value at begin.
// Inserting 9 with begin 1 and end 2 into {1, 2, 3, x} gives {1, 9, 2, 3}; whatever stood at end +
// 1 is lost. On a failed check the array is unchanged.
template <typename T> bool insert_checked(T *array, uint64_t capacity, uint64_t begin, uint64_t end, T value, int line)
{
    if (begin >= capacity)
    {
        log_failure(line, "begin exceeds valid range");
        return false;
    }
    if (end + 1 >= capacity)
    {
        log_failure(line, "end exceeds valid range");
        return false;
    }
    if (begin > end)
    {
        log_failure(line, "begin exceeds end");
        return false;
    }
    // Runs from the top down; going upwards would copy the first element over all the others.
    for (uint64_t i = end + 1; i > begin; --i)
    {
        array[i] = array[i - 1];
    }
    array[begin] = value;
    return true;
}

// Moves just the one element at index, so the old element at index + 1 is overwritten. This suits
// an insertion right before the last used element.
template <typename T> bool insert_at_checked(T *array, uint64_t capacity, uint64_t index, T value, int line)
{
    if (index + 1 >= capacity)
    {
        log_failure(line, "index exceeds valid range");
        return false;
    }
    return insert_checked(array, capacity, index, index, value, line);
}

// Slope and intercept of the segment from knot s to knot s + 1.
void segment_line(const uint32_t *x, const double *y, int32_t s, double *a, double *b)
{
    *a = (y[s + 1] - y[s]) / (static_cast<double>(x[s + 1]) - static_cast<double>(x[s]));
    *b = y[s + 1] - static_cast<double>(x[s + 1]) * *a;
}

} // namespace

bool array_insert_f64(double *array, uint64_t capacity, uint64_t begin, uint64_t end, double value)
{
    return insert_checked(array, capacity, begin, end, value, __LINE__);
}

bool array_insert_u32(uint32_t *array, uint64_t capacity, uint64_t begin, uint64_t end, uint32_t value)
{
    return insert_checked(array, capacity, begin, end, value, __LINE__);
}

bool array_insert_u32_i(uint32_t *array, int32_t capacity, int32_t begin, int32_t end, uint32_t value)
{
    // Negative arguments have to be refused before the casts below, because -1 would turn into the
    // largest 64-bit value.
    if (capacity <= 0 || begin < 0)
    {
        log_failure(__LINE__, "begin exceeds valid range");
        return false;
    }
    if (end < 0)
    {
        log_failure(__LINE__, end + 1 >= capacity ? "end exceeds valid range" : "begin exceeds end");
        return false;
    }
    return insert_checked(array, static_cast<uint64_t>(capacity), static_cast<uint64_t>(begin),
                          static_cast<uint64_t>(end), value, __LINE__);
}

bool array_insert_at_f64(double *array, uint64_t capacity, uint64_t index, double value)
{
    return insert_at_checked(array, capacity, index, value, __LINE__);
}

bool array_insert_at_u32(uint32_t *array, uint64_t capacity, uint64_t index, uint32_t value)
{
    return insert_at_checked(array, capacity, index, value, __LINE__);
}

// Chooses where the next knot goes: at the sample farthest from the current polyline or, if no
// error reaches the threshold, in the middle of the longest segment. insert_position is the index
// the new knot takes. Both outputs are -1 when every segment is empty.
void pwl_find_max_error(const pwl_fit_params &params, const double *data, const uint32_t *knots_x,
                        const double *knots_y, int32_t segments, int32_t *point, int32_t *insert_position)
{
    double max_error = 0.0;
    int32_t error_point = -1, error_segment = -1;
    for (int32_t s = 0; s < segments; ++s)
    {
        // Empty segments are skipped, as their slope would divide by zero.
        if (knots_x[s + 1] <= knots_x[s])
        {
            continue;
        }
        double a, b;
        segment_line(knots_x, knots_y, s, &a, &b);
        // Dividing by this turns the vertical distance into the distance at right angles to the
        // line. At a slope of 0.75 the norm is 1.25, so a vertical error of 5 counts as 4.
        const double norm = params.vertical_error != 0 ? 1.0 : std::sqrt(1.0 + a * a);
        // The right-hand knot is left out, as it belongs to the next segment.
        for (uint32_t j = knots_x[s]; j < knots_x[s + 1]; ++j)
        {
            const double error = std::fabs(a * j + b - data[j]) / norm;
            if (error > max_error)
            {
                max_error = error;
                error_point = static_cast<int32_t>(j);
                error_segment = s;
            }
        }
    }
    // error_point stays -1 when the fit is exact, so a threshold of zero still leads to the
    // fallback below.
    if (error_point >= 0 && max_error >= params.max_error_threshold)
    {
        *point = error_point;
        *insert_position = error_segment + 1;
        return;
    }
    uint32_t longest = 0;
    *point = -1;
    *insert_position = -1;
    for (int32_t s = 0; s < segments; ++s)
    {
        const uint32_t length = knots_x[s + 1] > knots_x[s] ? knots_x[s + 1] - knots_x[s] : 0;
        if (length > longest)
        {
            // The midpoint rounds down, so 10 and 15 give 12. For a segment of length 1 it is the
            // left knot itself, and inserting it creates an empty segment, which the loops here
            // pass over.
            longest = length;
            *point = static_cast<int32_t>((knots_x[s] + knots_x[s + 1]) >> 1);
            *insert_position = s + 1;
        }
    }
}

// Shifts the free inner knots to bring the polyline nearer to the data. All segment shifts are
// computed from the old knots first, and only then are knots moved. The two end knots and those
// marked in fixed stay where they are.
void pwl_refine_knots(const double *data, uint32_t *knots_x, double *knots_y, const uint32_t *fixed, int32_t count)
{
    if (count < 3 || count > pwl_max_knots)
    {
        return;
    }
    double dx[pwl_max_knots] = {}, dy[pwl_max_knots] = {};
    for (int32_t s = 0; s + 1 < count; ++s)
    {
        if (knots_x[s + 1] <= knots_x[s])
        {
            continue; // an empty segment does not move its knots
        }
        double a, b;
        segment_line(knots_x, knots_y, s, &a, &b);
        const double norm = std::sqrt(1.0 + a * a);
        double sum = 0.0;
        for (uint32_t j = knots_x[s]; j < knots_x[s + 1]; ++j)
        {
            sum += (a * j + b - data[j]) / norm;
        }
        // Mean signed distance of the segment from the data, positive when the line lies above it;
        // the divisor is the segment length plus one.
        const double d = sum / (static_cast<double>(knots_x[s + 1] - knots_x[s]) + 1.0);
        // The shift follows the segment's normal, (a, -1) / norm, so a flat line above the data
        // moves straight down.
        dx[s] = d * a / norm;
        dy[s] = -d / norm;
    }
    for (int32_t i = 1; i + 1 < count; ++i)
    {
        if (fixed[i] != 0)
        {
            continue;
        }
        // A knot takes the average of the shifts of the two segments that meet in it.
        const int64_t moved = int64_t{knots_x[i]} + round_away((dx[i - 1] + dx[i]) / 2);
        // A move that would reach or pass a neighbour is dropped for both coordinates, which keeps
        // the positions increasing. The left neighbour has already been moved at this point, so
        // its new position counts.
        if (int64_t{knots_x[i - 1]} < moved && moved < int64_t{knots_x[i + 1]})
        {
            knots_x[i] = static_cast<uint32_t>(moved);
            knots_y[i] += (dy[i - 1] + dy[i]) / 2;
        }
    }
}

// Turns the knot values into integer slopes with slope_shift fractional bits. It works from left
// to right: each segment starts at the value the previous one ended on, so quantisation errors do
// not pile up. values is changed in place, except for its first entry.
void pwl_quantize_slopes(uint8_t slope_shift, const uint32_t *knots_x, int32_t *values, int32_t *slopes,
                         const double *exact_values, int32_t count, const int32_t slope_bounds[2])
{
    const double unit = std::ldexp(1.0, slope_shift);
    for (int32_t k = 0; k + 1 < count; ++k)
    {
        const double dx = static_cast<double>(knots_x[k + 1]) - static_cast<double>(knots_x[k]);
        // Repeated positions, with which pwl_fit_model pads its arrays, get slope 0 instead of a
        // division by zero.
        const double s = dx != 0 ? (static_cast<double>(values[k + 1]) - values[k]) / dx : 0.0;
        // Both neighbouring integer slopes are tried, and the one whose end lies closer to the
        // exact value is kept, the lower one on a tie. With 4 fractional bits, a length of 10 and
        // a rise from 0 to 7, the candidates 12 and 11 end at 8 and 7, so 11 is chosen.
        const double c = std::ceil(unit * s), f = std::floor(unit * s);
        const double end_c = std::ceil(c * dx / unit) + values[k];
        const double end_f = std::ceil(f * dx / unit) + values[k];
        const bool take_c = std::fabs(end_c - exact_values[k + 1]) < std::fabs(end_f - exact_values[k + 1]);
        values[k + 1] = static_cast<int32_t>(take_c ? end_c : end_f);
        const double slope = take_c ? c : f;
        const double error = values[k + 1] - exact_values[k + 1];
        if (slope < 0 && std::fabs(error) > 0.5)
        {
            --values[k + 1];
        }
        else if (slope > 0 && std::fabs(error) < 0.5)
        {
            ++values[k + 1];
        }
        // slope_bounds holds the upper bound first and the lower one second, and they must not be
        // reversed. The clamp touches the stored slope only; the end value computed above stays.
        slopes[k] = static_cast<int32_t>(
            std::clamp(slope, static_cast<double>(slope_bounds[1]), static_cast<double>(slope_bounds[0])));
    }
}

// Fits m knots to n samples in stages: knots at bends, then splits at the worst error, optional
// refinement, and quantisation. Returns 0, or -1 for sizes out of range, with the outputs
// untouched.
int32_t pwl_fit_model(const pwl_slope_settings &settings, const pwl_fit_params &params, const int32_t slope_bounds[2],
                      const double *data, int32_t n, uint32_t *knots_x, int32_t *knots_y, int32_t *slopes, int32_t m)
{
    // Every size is checked before returning, so one call logs all the problems at once.
    bool valid = true;
    // settings.max_samples can raise the sample limit but not lower it below pwl_max_samples.
    if (n < 4 || n > std::max(settings.max_samples, pwl_max_samples))
    {
        log_failure(__LINE__, "Array size for input data should be between 4 and 512");
        valid = false;
    }
    if (m >= n)
    {
        log_failure(__LINE__, "Model size must be less than input data size");
        valid = false;
    }
    if (m < 4 || m > pwl_max_knots)
    {
        log_failure(__LINE__, "Array size for model data must be between 4 and 16");
        valid = false;
    }
    if (!valid)
    {
        return -1;
    }

    // The model starts as one segment from the first sample to the last. k counts the knots in
    // use, and the last of them stays at n - 1 while others are inserted before it.
    uint32_t x[pwl_max_knots] = {0, static_cast<uint32_t>(n - 1)};
    double y[pwl_max_knots] = {data[0], data[n - 1]};
    uint32_t fixed[pwl_max_knots] = {1, 1};
    int32_t k = 2;

    // After a bend has been used, the next sample is passed over, so that one corner does not take
    // two adjacent knots.
    bool first_moved = false, previous_taken = false;
    for (int32_t i = 2; i <= n - 2 && k < m; ++i)
    {
        if (previous_taken)
        {
            previous_taken = false;
            continue;
        }
        const double d1 = data[i] - 2 * data[i - 1] + data[i - 2];
        const double d2 = data[i + 1] - 2 * data[i] + data[i - 1];
        // Compares the second differences around samples i - 1 and i. Only a change between below
        // and above the threshold marks a bend; a stretch that stays curved or stays straight adds
        // nothing.
        if ((std::fabs(d1) > params.curvature_threshold) == (std::fabs(d2) > params.curvature_threshold))
        {
            continue;
        }
        previous_taken = true;
        // A flat start needs no knot of its own, so the first knot moves to its end, at most once.
        // For 0, 0, 0, 10, 20 and a threshold of 1, the bend at sample 2 sets x[0] to 2.
        if (!first_moved && data[i] == y[0])
        {
            x[0] = static_cast<uint32_t>(i);
            first_moved = true;
            continue;
        }
        // Places the knot before the last one. The three arrays must be changed together, since
        // they share one index; k below m guarantees the room. Bend knots are marked as fixed, so
        // the refinement leaves them alone.
        insert_checked(x, pwl_max_knots, k - 1, k - 1, static_cast<uint32_t>(i), __LINE__);
        insert_checked(y, pwl_max_knots, k - 1, k - 1, data[i], __LINE__);
        insert_checked(fixed, pwl_max_knots, k - 1, k - 1, 1u, __LINE__);
        ++k;
    }

    while (k < m)
    {
        int32_t point = -1, position = -1;
        pwl_find_max_error(params, data, x, y, k - 1, &point, &position);
        if (point < 0 || position < 1 || position >= k)
        {
            break; // every segment is empty: nowhere left to split
        }
        insert_checked(x, pwl_max_knots, position, k - 1, static_cast<uint32_t>(point), __LINE__);
        insert_checked(y, pwl_max_knots, position, k - 1, data[point], __LINE__);
        // Knots from the error search are free, so pwl_refine_knots may move them.
        insert_checked(fixed, pwl_max_knots, position, k - 1, 0u, __LINE__);
        ++k;
    }
    // Unused knots repeat the last one. Their segments have no length and are skipped or given
    // slope 0 by the later steps.
    for (int32_t j = k; j < m; ++j)
    {
        x[j] = x[k - 1];
        y[j] = y[k - 1];
    }
    k = m;

    if (params.refine == 1)
    {
        pwl_refine_knots(data, x, y, fixed, k);
    }
    int32_t values[pwl_max_knots];
    for (int32_t j = 0; j < k; ++j)
    {
        values[j] = round_away(y[j]);
    }
    int32_t quantised[pwl_max_knots] = {};
    pwl_quantize_slopes(static_cast<uint8_t>(settings.slope_shift), x, values, quantised, y, k, slope_bounds);
    // All m positions are returned, but only m - 1 values and slopes: each segment is described by
    // its start value and its slope, so the value of the last knot is not passed on.
    std::copy(x, x + m, knots_x);
    std::copy(values, values + m - 1, knots_y);
    std::copy(quantised, quantised + m - 1, slopes);
    return 0;
}

// Keeps eight of the sixteen points as knots and gives each segment its start value and a slope
// with shift fractional bits. The arithmetic is unsigned, so x and y must not decrease between the
// chosen points.
void curve16_to_pwl8(const uint32_t x[16], const uint32_t y[16], uint32_t shift, uint32_t knots_x[8],
                     uint32_t knots_y[7], uint32_t slopes[7])
{
    static constexpr int points[8] = {0, 1, 4, 6, 8, 10, 13, 15};
    for (int j = 0; j < 8; ++j)
    {
        knots_x[j] = x[points[j]];
    }
    for (int j = 0; j < 7; ++j)
    {
        const int p = points[j], q = points[j + 1];
        knots_y[j] = y[p];
        // One extra bit is computed and then rounded off. A rise of 5 over 3 with shift 4 gives
        // 160 / 3 = 53, then 54 >> 1 = 27, for an exact 26.67. Equal positions divide by 1 instead
        // of 0. The shifted rise must fit 32 bits.
        slopes[j] = ((((y[q] - y[p]) << (shift + 1)) / std::max(x[q] - x[p], 1u)) + 1) >> 1;
    }
}

// Least squares for y = c1 x + c2 x^2 + c3 x^3 + c4 x^4 through the normal equations. There is no
// constant term, so coefficients[0] is not written and stays with the caller.
void fit_polynomial(double coefficients[5], const double *x, const float *y, int32_t n)
{
    // The moments stay in registers and each power is the running product of the last one, so the sums are those
    // of the plain loop; the loop-carried work is only the twelve additions.
    double s1 = 0, s2 = 0, s3 = 0, s4 = 0, s5 = 0, s6 = 0, s7 = 0, s8 = 0;
    double t1 = 0, t2 = 0, t3 = 0, t4 = 0;
    for (int32_t k = 0; k < n; ++k)
    {
        const double yk = y[k];
        const double x1 = x[k];
        const double x2 = x1 * x1, x3 = x2 * x1, x4 = x3 * x1, x5 = x4 * x1, x6 = x5 * x1, x7 = x6 * x1, x8 = x7 * x1;
        s1 += x1;
        s2 += x2;
        s3 += x3;
        s4 += x4;
        s5 += x5;
        s6 += x6;
        s7 += x7;
        s8 += x8;
        t1 += yk * x1;
        t2 += yk * x2;
        t3 += yk * x3;
        t4 += yk * x4;
    }
    const double s[9] = {0, s1, s2, s3, s4, s5, s6, s7, s8};
    const double t[5] = {0, t1, t2, t3, t4};
    double a[16], inverse[16];
    for (int i = 0; i < 4; ++i)
    {
        for (int j = 0; j < 4; ++j)
        {
            // Entry (i, j) is the sum of x^(i+1) x^(j+1), so the power is i + j + 2 and runs from
            // 2 to 8.
            a[i * 4 + j] = s[i + j + 2];
        }
    }
    // Without samples, or with too few distinct positions, the undivided adjugate would stand in for the
    // inverse and give a meaningless curve: such a table is taken as flat instead.
    if (n <= 0 || ka_pal_matrix4_inverse(inverse, a) == 0.0)
    {
        std::fill(coefficients + 1, coefficients + 5, 0.0);
        return;
    }
    for (int i = 0; i < 4; ++i)
    {
        double sum = 0.0;
        for (int j = 0; j < 4; ++j)
        {
            sum += inverse[i * 4 + j] * t[j + 1];
        }
        coefficients[i + 1] = sum;
    }
}

// Fills a row-major table that sums to 1. Sizes of zero or above 16 leave it untouched; the limit
// comes from the eight-entry half profiles below.
void make_gaussian_table(uint32_t width, uint32_t height, float sigma, float *table)
{
    if (table == nullptr || width == 0 || height == 0 || width > 16 || height > 16)
    {
        return;
    }
    // A sigma of 0 would make the exponent at the centre 0 times infinity, which is not a number.
    // With this floor, an odd-sized table becomes a single 1 in the middle.
    const float s = std::max(sigma, 1e-12f);
    const float q = -1.0f / (2.0f * s * s);
    // The centre lies between samples for even sizes: 1.5 for a width of 4, 2 for a width of 5.
    const float cx = static_cast<float>(width) / 2.0f - 0.5f;
    const float cy = static_cast<float>(height) / 2.0f - 0.5f;
    const uint32_t half_w = (width + 1) / 2, half_h = (height + 1) / 2;
    float gx[8], gy[8];
    for (uint32_t j = 0; j < half_h; ++j)
    {
        gy[j] = std::exp((j - cy) * (j - cy) * q);
    }
    for (uint32_t i = 0; i < half_w; ++i)
    {
        gx[i] = std::exp((i - cx) * (i - cx) * q);
    }
    // The Gaussian is a product of a row and a column factor and symmetric in both directions, so
    // one quarter is computed and mirrored. With odd sizes the middle row or column maps onto
    // itself.
    for (uint32_t j = 0; j < half_h; ++j)
    {
        for (uint32_t i = 0; i < half_w; ++i)
        {
            const float v = gy[j] * gx[i];
            const uint32_t jm = height - 1 - j, im = width - 1 - i;
            table[j * width + i] = v;
            table[j * width + im] = v;
            table[jm * width + i] = v;
            table[jm * width + im] = v;
        }
    }
    double sum = 0.0;
    for (uint32_t c = 0; c < width * height; ++c)
    {
        sum += table[c];
    }
    // With an even size and a tiny sigma every entry underflows to zero; the table then stays all
    // zero instead of being divided by zero.
    if (sum == 0.0)
    {
        return;
    }
    const double scale = 1.0 / sum;
    for (uint32_t c = 0; c < width * height; ++c)
    {
        table[c] = static_cast<float>(table[c] * scale);
    }
}

void interpolate_profile_pair(uint32_t first[10], uint32_t second[10], const int32_t a[4], const int32_t b[4])
{
    // Five points at 1, 3, 5, 7 and 9 tenths of the way from a[0] to a[1], then four at odd
    // eighths from a[2] to a[3], the last one repeated. For a = {0, 100, 0, 80} this gives 10, 30,
    // 50, 70, 90, 10, 30, 50, 70, 70.
    const int32_t f[10] = {(9 * a[0] + a[1]) / 10,     (7 * a[0] + 3 * a[1]) / 10, 5 * (a[0] + a[1]) / 10,
                           (3 * a[0] + 7 * a[1]) / 10, (a[0] + 9 * a[1]) / 10,     (7 * a[2] + a[3]) >> 3,
                           (5 * a[2] + 3 * a[3]) >> 3, (3 * a[2] + 5 * a[3]) >> 3, (a[2] + 7 * a[3]) >> 3,
                           (a[2] + 7 * a[3]) >> 3};
    // These points start on the end value itself: fifths from b[0] that stop short of b[1], then
    // quarters from b[2] up to and including b[3].
    const int32_t g[10] = {
        b[0], (4 * b[0] + b[1]) / 5,  (3 * b[0] + 2 * b[1]) / 5,  (2 * b[0] + 3 * b[1]) / 5, (b[0] + 4 * b[1]) / 5,
        b[2], (3 * b[2] + b[3]) >> 2, (2 * b[2] + 2 * b[3]) >> 2, (b[2] + 3 * b[3]) >> 2,    b[3]};
    for (int i = 0; i < 10; ++i)
    {
        first[i] = static_cast<uint32_t>(f[i]);
        second[i] = static_cast<uint32_t>(g[i]);
    }
}

// Result is 1 plus the amount by which the largest entry exceeds a base value, in units of the
// threshold. Returns false, with excess untouched, if the model or its entry list is null.
bool ir_model_excess(const void *ir_model, size_t threshold_offset, double *excess)
{
    // Copying bytes allows reads at any offset without alignment or aliasing trouble. The value
    // passed as v only selects the type to read.
    const auto read = [](const void *base, size_t offset, auto v) {
        std::memcpy(&v, static_cast<const uint8_t *>(base) + offset, sizeof v);
        return v;
    };
    if (ir_model == nullptr)
    {
        return false;
    }
    const void *entries = read(ir_model, 24, static_cast<const void *>(nullptr));
    if (entries == nullptr)
    {
        return false;
    }
    const double threshold = read(ir_model, threshold_offset, 0.0f);
    double a = 1.0;
    if (read(ir_model, 64, 0.0f) > threshold)
    {
        // The entries are 16 bytes: width, height (u32), then sigma, offset, max, base (u16). Only the entries
        // the structure counts are there to read; a missing one counts as 0.
        const uint32_t count = std::min(read(ir_model, 16, uint32_t{0}), 3u);
        double m = 0.0;
        for (uint32_t k = 0; k < count; ++k)
        {
            m = std::max(m, static_cast<double>(read(entries, 16 * k + 10, uint16_t{0})));
        }
        // With a largest entry of 300, a base of 100 and a threshold of 50 the result is 200 / 50
        // + 1 = 5. A threshold below 1 divides by 1.
        a = std::max(m - read(ir_model, 32, 0.0f), 0.0) / std::max(1.0, threshold) + 1.0;
    }
    *excess = a;
    return true;
}

} // namespace ka_pal_block_utils

namespace ka_pal_block_utils
{

// Expands the segments into one position per entry, each segment running up to the start of the
// next and the last up to scheme.entries. With base level 100, start 8 and step 2, entry 10 lies
// at 100 + (2 << 2) = 108.
void segmented_positions(const segmented_scheme &scheme, int32_t *positions)
{
    for (uint32_t s = 0; s < scheme.segments; ++s)
    {
        const uint32_t end = s + 1 < scheme.segments ? scheme.start_bin[s + 1] : scheme.entries;
        for (uint32_t j = scheme.start_bin[s]; j < end; ++j)
        {
            positions[j] = static_cast<int32_t>(scheme.base_level[s] + ((j - scheme.start_bin[s]) << scheme.step[s]));
        }
    }
}

void segmented_words(const segmented_scheme &scheme, uint32_t base_level[8], uint32_t step[8], uint32_t start_bin[8])
{
    for (uint32_t s = 0; s < 8; ++s)
    {
        // Unused words repeat the last segment. There must be at least one segment, as segments -
        // 1 would wrap around for zero.
        const uint32_t from = s < scheme.segments ? s : scheme.segments - 1;
        base_level[s] = scheme.base_level[from];
        step[s] = scheme.step[from];
        start_bin[s] = scheme.start_bin[from];
    }
}

} // namespace ka_pal_block_utils

namespace ka_pal_block_utils
{

// Maps linear light in 0 to 1 to the encoded value. Negative input is not handled: the pure power
// curves would return NaN.
double transfer_value(transfer_curve curve, double x)
{
    switch (curve)
    {
    case transfer_curve::srgb:
        return x <= 0.0031308 ? 12.92 * x : 1.055 * std::pow(x, 1.0 / 2.4) - 0.055;
    case transfer_curve::bt709:
        return x < 0.018 ? 4.5 * x : 1.099 * std::pow(x, 0.45) - 0.099;
    case transfer_curve::hlg:
        // The two branches meet at 1/12, where both give 0.5, and the logarithmic one reaches 1 at
        // x = 1.
        return x <= 1.0 / 12.0 ? std::sqrt(3.0 * x) : 0.17883277 * std::log(12.0 * x - 0.28466892) + 0.55991073;
    case transfer_curve::power_256_563:
        return std::pow(x, 256.0 / 563.0);
    case transfer_curve::power_1_2_2:
        return std::pow(x, 1.0 / 2.2);
    case transfer_curve::power_1_2_4:
        return std::pow(x, 1.0 / 2.4);
    case transfer_curve::linear:
        break;
    }
    return x;
}

namespace
{

// Counts the curves by the value of linear, so linear has to remain the last enumerator; a curve
// placed after it would have no table.
constexpr size_t curve_count = static_cast<size_t>(transfer_curve::linear) + 1;

} // namespace

// Returns a pointer into shared tables that the caller must neither change nor free. All curves
// are built on the first call.
const float *builtin_transfer_curve(transfer_curve curve, decimals rule)
{
    using table = std::array<float, transfer_curve_samples>;
    static const auto curves = [] {
        // Each curve owns two neighbouring tables with five decimals: truncated at 2c and rounded
        // at 2c + 1. A value of 0.123456 is stored as 0.12345 and 0.12346. The last sample is set
        // to 1 directly, so truncation cannot pull it below.
        auto all = std::make_unique<std::array<table, 2 * curve_count>>();
        for (size_t c = 0; c < curve_count; ++c)
        {
            for (uint32_t k = 0; k + 1 < transfer_curve_samples; ++k)
            {
                const double v = transfer_value(static_cast<transfer_curve>(c), k / 2047.0) * 1e5;
                (*all)[2 * c][k] = static_cast<float>(std::trunc(v) / 1e5);
                (*all)[2 * c + 1][k] = static_cast<float>(std::round(v) / 1e5);
            }
            (*all)[2 * c].back() = (*all)[2 * c + 1].back() = 1.0f;
        }
        return all;
    }();
    return (*curves)[2 * static_cast<size_t>(curve) + (rule == decimals::rounded ? 1 : 0)].data();
}

} // namespace ka_pal_block_utils
