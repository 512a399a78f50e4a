// Colour-matrix utilities: gamut conversion, 3x3 products and inverse, noise through a matrix, RGB-to-YUV
// coefficients, white-balance gains in fixed point and small integer helpers.
#include "pal/ka_pal_block_utils.h"

#include "cipr/ka_log.h"
#include "imath/ka_ulo_numeric.h"
#include "pal/ka_pal_convert.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace ka_pal_block_utils
{
namespace
{

// D65 conversions of the colour spaces the media formats name.
constexpr double xyz_to_bt601[9] = {3.063388645,   -1.393402708,  -0.475828018,  -0.9692242522, 1.875929984,
                                    0.04155422634, 0.06787259346, -0.2288381976, 1.069271513};
constexpr double xyz_to_bt709[9] = {3.241003233,   -1.537398969,  -0.498615882,  -0.9692242522, 1.875929984,
                                    0.04155422634, 0.05563941985, -0.2040112061, 1.057148977};
constexpr double xyz_to_bt2020[9] = {1.716663428,  -0.3556733197, -0.2533680879,  -0.6666738362, 1.61645574,
                                     0.0157682971, 0.01764248178, -0.04277697638, 0.942243281};
constexpr double xyz_to_adobe[9] = {2.041591269,   -0.5650079056, -0.344731919,  -0.9692242522, 1.875929984,
                                    0.04155422634, 0.01344643389, -0.1183813494, 1.015337587};
constexpr double xyz_to_lms[9] = {0.3592939804,  0.6975903042,   -0.03588350273, -0.1920709333, 1.100457287,
                                  0.07539019447, 0.007083236521, 0.07483195216,  0.8434526815};
constexpr double bt601_to_xyz[9] = {0.4305499406,  0.3415566344,  0.1783219704, 0.2220023131, 0.7066688987,
                                    0.07132878817, 0.02018202846, 0.1295559648, 0.9391623776};
constexpr double bt709_to_xyz[9] = {0.4123865633,  0.3575914909,  0.1804504912, 0.2126368217, 0.7151829818,
                                    0.07218019648, 0.01933062015, 0.1191971636, 0.950372587};
constexpr double bt2020_to_xyz[9] = {
    0.6369535068, 0.1446191847, 0.1688558539, 0.262698339, 0.6780087658, 0.05929289527, 0, 0.02807313585, 1.060827235};
constexpr double p3_to_xyz[9] = {0.4865685657,  0.2656727395, 0.1981872403, 0.2289734427, 0.6917516612, 0.0792748961, 0,
                                 0.04511423878, 1.043786132};
constexpr double adobe_to_xyz[9] = {0.5766680924, 0.185561949,   0.188198504,   0.2973444851, 0.6273761133,
                                    0.0752794016, 0.02703131683, 0.07069026628, 0.9911787877};

// Adjugate over determinant, without the singularity check (the tables are well conditioned).
void invert(const double m[9], double inv[9])
{
    // The three cofactors serve twice: they give the determinant and, scaled, the first column of
    // the inverse. m and inv must be separate arrays, because inv[0] is written before m[0] is
    // read again for inv[4]; an in-place call would mix old and new entries.
    const double c0 = m[4] * m[8] - m[7] * m[5], c1 = m[6] * m[5] - m[3] * m[8], c2 = m[7] * m[3] - m[4] * m[6];
    const double r = 1.0 / (m[0] * c0 + m[1] * c1 + m[2] * c2);
    inv[0] = c0 * r;
    inv[1] = (m[2] * m[7] - m[1] * m[8]) * r;
    inv[2] = (m[1] * m[5] - m[2] * m[4]) * r;
    inv[3] = c1 * r;
    inv[4] = (m[0] * m[8] - m[2] * m[6]) * r;
    inv[5] = (m[2] * m[3] - m[0] * m[5]) * r;
    inv[6] = c2 * r;
    inv[7] = (m[1] * m[6] - m[0] * m[7]) * r;
    inv[8] = (m[0] * m[4] - m[1] * m[3]) * r;
}

// XYZ to the target space. P3 has no forward table of its own: its inverse serves. A custom matrix names no
// primaries, so it is treated as BT.709 like any code outside the list.
void target_factor(uint32_t code, double out[9])
{
    const double *table = xyz_to_bt709;
    switch (code)
    {
    case media_format_bt601:
        table = xyz_to_bt601;
        break;
    case media_format_bt2020:
    case media_format_bt2020_alt:
        table = xyz_to_bt2020;
        break;
    // The chain ends at LMS for this code: neither a transfer curve nor the final ICtCp mix is
    // applied here.
    case media_format_bt2100_ictcp:
        table = xyz_to_lms;
        break;
    case media_format_adobe_rgb:
        table = xyz_to_adobe;
        break;
    case media_format_p3:
        invert(p3_to_xyz, out);
        return;
    default:
        break;
    }
    std::copy(table, table + 9, out);
}

// The source space to XYZ; LMS goes back through the inverse of its forward table.
void source_factor(int32_t code, double out[9])
{
    // A code outside the list is read as BT.709, the same default as in target_factor, so two
    // unlisted codes give a conversion that is the identity to within the digits of the tables.
    const double *table = bt709_to_xyz;
    switch (code)
    {
    case static_cast<int32_t>(media_format_bt601):
        table = bt601_to_xyz;
        break;
    case static_cast<int32_t>(media_format_bt2020):
    case static_cast<int32_t>(media_format_bt2020_alt):
        table = bt2020_to_xyz;
        break;
    case static_cast<int32_t>(media_format_p3):
        table = p3_to_xyz;
        break;
    case static_cast<int32_t>(media_format_adobe_rgb):
        table = adobe_to_xyz;
        break;
    case static_cast<int32_t>(media_format_bt2100_ictcp):
        invert(xyz_to_lms, out);
        return;
    default:
        break;
    }
    std::copy(table, table + 9, out);
}

// Row-major 3x3 product out = a x b. Acc sets the precision of the products and the sum, Out that
// of the stored result, so double accumulation can end in a float matrix with one final rounding
// per entry.
template <typename Acc, typename A, typename B, typename Out> void multiply(const A *a, const B *b, Out *out)
{
    // The product is collected here first, so out may be the same array as a or b;
    // convert_matrices_gamut relies on this when it updates its matrices in place.
    Out result[9];
    for (int r = 0; r < 3; ++r)
    {
        for (int c = 0; c < 3; ++c)
        {
            Acc sum = 0;
            for (int k = 0; k < 3; ++k)
            {
                sum += static_cast<Acc>(a[r * 3 + k]) * static_cast<Acc>(b[k * 3 + c]);
            }
            result[r * 3 + c] = static_cast<Out>(sum);
        }
    }
    std::copy(result, result + 9, out);
}

} // namespace

// Each matrix M becomes target x source x M: its output is taken to XYZ and from there to the
// target space. Equal source and target codes are not short-cut, so the matrices may still change
// in their last digits.
void convert_matrices_gamut(float (*matrices)[9], int32_t count, uint32_t target_code, int32_t source_code)
{
    if (count < 1)
    {
        return;
    }
    double target[9], source[9], conversion[9];
    target_factor(target_code, target);
    source_factor(source_code, source);
    // The combined factor is the same for the whole batch, so it is formed once, in double; only
    // the products with the individual matrices are rounded to float.
    matrix3_multiply_f64(target, source, conversion);
    for (int32_t i = 0; i < count; ++i)
    {
        matrix3_multiply_f64_f32(conversion, matrices[i], matrices[i]);
    }
}

void set_matrices_identity(float (*matrices)[9], int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
    {
        std::fill(matrices[i], matrices[i] + 9, 0.0f);
        matrices[i][0] = matrices[i][4] = matrices[i][8] = 1.0f;
    }
}

void matrix3_multiply_f32(const float a[9], const float b[9], float out[9])
{
    multiply<float>(a, b, out);
}
// The integers are converted to float before they are multiplied, which is exact up to a magnitude
// of 2^24. The result keeps the fixed-point scale of a.
void matrix3_int_times_float(const int32_t a[9], const float b[9], float out[9])
{
    multiply<float>(a, b, out);
}
void matrix3_multiply_f64(const double a[9], const double b[9], double out[9])
{
    multiply<double>(a, b, out);
}
void matrix3_multiply_f64_f32(const double a[9], const float b[9], float out[9])
{
    multiply<double>(a, b, out);
}
void matrix3_multiply_f32_f64(const float a[9], const double b[9], float out[9])
{
    multiply<double>(a, b, out);
}
void matrix3_multiply_f32_to_f64(const float a[9], const float b[9], double out[9])
{
    multiply<double>(a, b, out);
}

// Returns 0 on success and 8 for a determinant near zero, in which case inv is left untouched. in
// and inv must not overlap, as invert needs its input intact.
int32_t inverse3x3(const double in[9], double inv[9])
{
    const double det = in[0] * (in[4] * in[8] - in[7] * in[5]) + in[1] * (in[6] * in[5] - in[3] * in[8]) +
                       in[2] * (in[7] * in[3] - in[4] * in[6]);
    // The bound is absolute, not relative to the size of the entries: a diagonal matrix of 0.002
    // has the determinant 8e-9 and is refused, although its shape is perfectly regular.
    if (det > -1e-8 && det < 1e-8)
    {
        ka_log_write(0, "REZIR: ERROR: %s: ERROR: determinant is zero", "ka_pal_block_utils::inverse3x3");
        return 8;
    }
    invert(in, inv);
    return 0;
}

// Computes (matrix with squared entries) x diag(noise) x inverse(matrix). Squaring is per entry,
// not a matrix product, as variances add with the squares of the weights.
void transform_noise_by_matrix(const float noise[4], const float matrix[9], float result[9])
{
    // Four channel values become three: entry 1, the mean of entries 0 and 3, and entry 2.
    // calc_linear_rgb2yuv_coefs reads its four gains in the same order.
    const float n[9] = {noise[1], 0, 0, 0, (noise[0] + noise[3]) / 2, 0, 0, 0, noise[2]};
    float squared[9], inverse[9], scaled[9];
    for (int i = 0; i < 9; ++i)
    {
        squared[i] = matrix[i] * matrix[i];
    }
    ka_ulo_matrix3_inverse(matrix, inverse);
    matrix3_multiply_f32(squared, n, scaled);
    matrix3_multiply_f32(scaled, inverse, result);
}

// Row vector times matrix: out[c] is the weight that input channel c carries once the matrix has
// been applied before the weighting. The weights keep their integer scale, with no division by
// 32768 and no normalisation.
void luma_weights_through_ccm(const int32_t weights[3], const float ccm[9], float out[3])
{
    const float w[3] = {static_cast<float>(weights[0]), static_cast<float>(weights[1]), static_cast<float>(weights[2])};
    for (int c = 0; c < 3; ++c)
    {
        out[c] = w[0] * ccm[c] + w[1] * ccm[3 + c] + w[2] * ccm[6 + c];
    }
}

// Builds a full RGB-to-YUV matrix from three luma weights in units of 1/32768. Mode 0 carries the
// weights through the colour matrix, mode 1 divides them by the white-balance gains, and mode 2
// takes them as they are.
void calc_linear_rgb2yuv_coefs(uint32_t mode, const int32_t luma_coefs[3], const float wb_gains[4], const float ccm[9],
                               float coefs[9])
{
    float w[3] = {luma_coefs[0] / 32768.0f, luma_coefs[1] / 32768.0f, luma_coefs[2] / 32768.0f};
    float div_r = 1.0f, div_g = 1.0f, div_b = 1.0f;
    // The matrix is checked before the mode: a singular matrix takes the raw weights whatever the mode says.
    bool singular = false;
    // Mode 2 does not use the matrix, so it is not examined there. For the other modes a
    // determinant within 1e-6 of zero counts as singular.
    if (mode != 2)
    {
        const float det = ccm[0] * (ccm[4] * ccm[8] - ccm[7] * ccm[5]) + ccm[1] * (ccm[6] * ccm[5] - ccm[3] * ccm[8]) +
                          ccm[2] * (ccm[7] * ccm[3] - ccm[4] * ccm[6]);
        singular = std::fabs(det) <= 1e-6f;
    }
    if (!singular && mode > 2)
    {
        // Only the luma row is cleared on a bad mode; the six chroma coefficients keep what the
        // caller had in them.
        coefs[0] = coefs[1] = coefs[2] = 0.0f;
        ka_log_write(0, "REZIR: ERROR: ka_pal_block_utils::calc_linear_rgb2yuv_coefs ERROR: wrong "
                        "'linear_rgb2luma->mode' value, valid range is be between 0-2!");
        return;
    }
    if (!singular && mode == 0)
    {
        const float r = w[0] * ccm[0] + w[1] * ccm[3] + w[2] * ccm[6];
        const float g = w[0] * ccm[1] + w[1] * ccm[4] + w[2] * ccm[7];
        const float b = w[0] * ccm[2] + w[1] * ccm[5] + w[2] * ccm[8];
        w[0] = r;
        w[1] = g;
        w[2] = b;
    }
    else if (!singular && mode == 1)
    {
        div_r = wb_gains[1];
        div_b = wb_gains[2];
        // The two green gains, entries 0 and 3, are averaged because a single green weight has to
        // stand for both.
        div_g = (wb_gains[3] + wb_gains[0]) * 0.5f;
    }
    // Negative weights, which a colour matrix with negative entries can produce in mode 0, are cut
    // to zero before the normalisation, so that the luma row holds no negative share.
    float yr = std::max(0.0f, w[0]) / div_r, yg = std::max(0.0f, w[1]) / div_g, yb = std::max(0.0f, w[2]) / div_b;
    const float s = yr + yg + yb;
    // If all weights were cut to zero the factor stays 1, which avoids a division by zero and
    // leaves a luma row of zeros.
    const float norm = s == 0.0f ? 1.0f : 1.0f / s;
    yr *= norm;
    yg *= norm;
    yb *= norm;
    // Rows are Y, then (B - Y) / 2, then (R - Y) / 2. With weights that sum to 1 both chroma rows
    // sum to 0, so grey gives no chroma. For 0.299, 0.587, 0.114 the second row is -0.1495,
    // -0.2935, 0.443.
    const float out[9] = {yr, yg, yb, -yr / 2, -yg / 2, (1 - yb) / 2, (1 - yr) / 2, -yg / 2, -yb / 2};
    std::copy(out, out + 9, coefs);
}

// Gains become fixed point with 12 fractional bits, where 4096 is a gain of 1.0.
void wb_gains_to_fixed(const float gains[4], uint32_t block[8])
{
    const auto fx = [](float g) -> uint32_t {
        const int64_t v = ka_pal_trunc_to<int64_t>(g * 4096.0f, INT64_MIN, INT64_MAX);
        // Gains below 1.0 are raised to 1.0 and large ones stop at 65535, just under 16. So 1.5
        // gives 6144, 0.5 gives 4096 and 20 gives 65535.
        return v <= 4096 ? 4096u : v >= 65535 ? 65535u : static_cast<uint32_t>(v);
    };
    // The block does not follow the order of the input: gains 0 and 3 come first, then a zero
    // word, then gains 2 and 1. The remaining words are cleared.
    const uint32_t out[8] = {fx(gains[0]), fx(gains[3]), 0, fx(gains[2]), fx(gains[1]), 0, 0, 0};
    std::copy(out, out + 8, block);
}

void wb_default_config(uint32_t config[16])
{
    static constexpr uint32_t defaults[16] = {0, 4, 0, 4, 3, 1, 3, 1, 0, 4, 0, 4, 3, 1, 3, 1};
    std::copy(defaults, defaults + 16, config);
}

// Splits total into integer parts that add up to it exactly. The weights are expected to sum to
// about 1, and count must be at least 1, since one part receives the remainder.
void distribute_total_by_weights(const float *weights, int32_t count, uint32_t total, int32_t *parts)
{
    int64_t sum = 0;
    int32_t largest = 0, best = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        parts[i] = ka_pal_round_to<int32_t>(static_cast<float>(total) * weights[i], INT32_MIN, INT32_MAX);
        sum += parts[i];
        // The strict comparison lets the first of several equal parts win.
        if (parts[i] > best)
        {
            best = parts[i];
            largest = i;
        }
    }
    // The rounding remainder goes to the largest part, where it matters least in proportion. A
    // total of 10 over three weights of 1/3 rounds to 3, 3, 3, and the missing 1 makes it 4, 3, 3.
    parts[largest] = static_cast<int32_t>(parts[largest] + (static_cast<int64_t>(total) - sum));
}

// Moves from a towards b, or from b towards a when from_a is 0, by weight / 2^shift. With a = 100,
// b = 200, weight 64 and shift 8 the rounded step is 25, giving 125 or 175.
uint32_t blend_fixed(uint32_t a, uint32_t b, uint32_t weight, int32_t shift, uint8_t from_a)
{
    // The difference wraps in unsigned arithmetic when b is below a, and the cast brings back its
    // sign. This holds while the true product fits a signed 32-bit value.
    const int32_t d = static_cast<int32_t>((b - a) * weight);
    const int32_t r = shift < 1 ? d : round_shift_right(d, shift);
    return from_a != 0 ? a + static_cast<uint32_t>(r) : b - static_cast<uint32_t>(r);
}

// Halves round towards positive infinity: with a shift of 1, 5 gives 3 and -5 gives -2. A shift
// below 1 returns the value as it is.
int32_t round_shift_right(int32_t value, int32_t shift)
{
    if (shift < 1)
    {
        return value;
    }
    // Shifts above 31 act as 31, and the rounding term is added in 64 bits, so values near
    // INT32_MAX do not overflow.
    const int32_t s = std::min(shift, 31);
    return static_cast<int32_t>((static_cast<int64_t>(value) + (int64_t{1} << (s - 1))) >> s);
}

// A weight of 65536 or more yields exactly to, and 0 yields from.
int32_t lerp_fixed(int32_t from, int32_t to, uint32_t weight_q16)
{
    const int64_t span = static_cast<int64_t>(to) - from;
    // The magnitude is rounded and the sign put back afterwards, so rising and falling spans
    // behave alike: half way from 10 to 13 is 12, and half way from 10 to 7 is 8.
    const int64_t step = ((span < 0 ? -span : span) * std::min<uint32_t>(weight_q16, 1u << 16) + (1 << 15)) >> 16;
    return static_cast<int32_t>(from + (span < 0 ? -step : step));
}

// Row-major lookup. A missing table reads as 0; row and column are not checked and must be below
// 4.
float table4x4_get(const float table[16], uint32_t row, uint32_t column)
{
    return table == nullptr ? 0.0f : table[column + 4 * row];
}

} // namespace ka_pal_block_utils
