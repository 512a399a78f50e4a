// The legacy Bayer non-local-means kernel: every table is a dense 1,024-point curve (noise models, radial gains
// from the lens-shading analysis, a Gaussian weight curve, blending curves) reduced to 12 or 10 knots evenly
// spaced along its arc length and encoded as sums of powers of two for the shift-and-add hardware.
#include "cipr/ka_log.h"
#include "graph/gqmz_rundesc.h"
#include "pal/ka_pal_block_utils.h"
#include "pal/ka_pal_convert.h"
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_kernels.h"
#include "pal/ka_pal_legacy_nr_internals.h"
#include "pal/kernels/ka_pal_drc.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>

namespace
{

// Turns tuning values into hardware tables through one shared pattern: a curve is written to the
// thread's scratch x and y arrays, select_knots picks a few points from it, and an encoder stores
// them in the record. Each new curve overwrites the last, so a table must be encoded before the
// next curve is built. The entry function first converts the tuning into a working block and
// applies the strength to it, since the radial, noise and blend tables read that block.
constexpr int32_t points = 1024;

// Twelve knots stored as parallel arrays: x holds the positions, while a, b, c, s1 and s2 hold the
// three-term encoding of each value. The order of the arrays is part of the record layout, 288
// bytes in all.
struct lut12
{
    uint32_t s1[12], s2[12], a[12], b[12], c[12], x[12];
};
// The ten-knot form has two terms, and the encoder clears its zero_a and zero_b arrays on each
// call. It takes 240 bytes.
struct lut10
{
    uint32_t s[10], zero_a[10], a[10], b[10], zero_b[10], x[10];
};

// Byte image of the whole record. Fields with a number in their name carry their byte offset, so
// zero_284 starts at 284 and word_3544 at 3544. The weight table is spelled out as separate arrays
// because weight_values sits between its s2 and a parts, where a lut12 has no gap.
struct ka_pal_vyr_bnlm_params
{
    int32_t fixed_table_a[15];
    uint32_t fixed_table_b[16];
    int32_t fixed_table_c[15];
    uint32_t bypass;
    uint32_t fixed_flags_a[24];
    uint32_t zero_284[2];
    uint32_t fixed_flags_b[12];
    lut12 detail_rad_lut;
    uint32_t weight_s1[12], weight_s2[12];
    uint32_t weight_values[12];
    uint32_t weight_a[12], weight_b[12], weight_c[12], weight_x[12];
    uint32_t image_width;
    uint32_t threes[4];
    lut12 detail_noise_lut;
    lut10 blend_lut[4];
    uint32_t detail_th[3];
    lut12 blend_rad_lut;
    int32_t center[4];
    lut12 sad_noise_lut;
    lut10 detail_lut;
    lut12 sad_rad_lut;
    uint32_t words_3364[9];
    uint32_t word_3400;
    uint32_t words_3404[16];
    uint32_t num_cand[4];
    uint32_t fixed_table_d[15];
    uint32_t word_3544;
    uint32_t wmax_min_th;
    uint32_t wsum_min_th;
    uint32_t radial_enable;
};
// These offsets pin the layout at points spread through the record, so a field of the wrong size
// is caught near where it was added.
static_assert(offsetof(ka_pal_vyr_bnlm_params, detail_rad_lut) == 340);
static_assert(offsetof(ka_pal_vyr_bnlm_params, weight_values) == 724);
static_assert(offsetof(ka_pal_vyr_bnlm_params, image_width) == 964);
static_assert(offsetof(ka_pal_vyr_bnlm_params, blend_lut) == 1272);
static_assert(offsetof(ka_pal_vyr_bnlm_params, center) == 2532);
static_assert(offsetof(ka_pal_vyr_bnlm_params, sad_rad_lut) == 3076);
static_assert(offsetof(ka_pal_vyr_bnlm_params, num_cand) == 3468);
static_assert(sizeof(ka_pal_vyr_bnlm_params) == 3560);

// Working values of the tuning (the conversion routine's block).
enum : int32_t
{
    // Each index is the start of a run: the x ranges are read as two values, the coefficients as
    // three and the blend powers as four, while the gains are single values.
    w_detailix_x_range = 0,
    w_detailix_radgain = 2,
    w_detailix_coeffs = 3,
    w_sad_mu_x_range = 10,
    w_sad_radgain = 12,
    w_sad_mu_coeffs = 13,
    w_blend_power = 23,
    w_blend_radgain = 35,
};

constexpr int32_t fixed_table_a[15] = {-970, -870, -777, -692, -614, -543, -479, -420,
                                       -367, -319, -276, -276, -276, -276, -276};
constexpr uint32_t fixed_table_b[16] = {0,     3635,  7582,  11876, 16559, 21680, 27296, 33471,
                                        40283, 47823, 56198, 65535, 65535, 65535, 65535, 65535};
constexpr int32_t fixed_table_c[15] = {1023, 969, 917, 866, 817, 769, 722, 677, 633, 591, 551, 551, 551, 551, 551};
constexpr uint32_t fixed_flags_a[24] = {1, 1, 1, 1, 2, 2, 2, 2, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 1, 1, 1, 1};
constexpr uint32_t fixed_flags_b[12] = {1, 1, 1, 1, 2, 2, 2, 2, 1, 1, 1, 1};
constexpr uint32_t words_3364[9] = {0, 0, 1, 1, 0, 0, 1, 1, 0};
constexpr uint32_t fixed_table_d[15] = {500,  871,  1242, 1613, 1984, 2355,  2726, 3468,
                                        4210, 4952, 5694, 7548, 9032, 10516, 12000};
constexpr uint32_t default_rad_x[12] = {1, 6, 28, 68, 128, 209, 312, 437, 587, 760, 959, 1184};
constexpr uint32_t default_rad_s2[12] = {0, 1, 0, 1, 1, 0, 1, 0, 1, 1, 0, 0};

// The curve and arc-length scratch of one thread; the power table is made once per thread, on its first use.
struct scratch
{
    // length[j] is the running arc length up to the end of segment j, hence one entry fewer than
    // there are points. power[v] holds v^0.45 for whole numbers from 0 to 16383.
    std::array<int32_t, points> x;
    std::array<double, points> y;
    std::array<float, points - 1> length;
    std::array<float, 16384> power;
};

float fast_pow2(float y)
{
    // Builds the bits of a float directly: the bracket approximates the exponent plus its bias of
    // 127, and 8388608 (2^23) moves it into the exponent field. For y = 0 the bracket is 127 and
    // the result 1; for y = -1 it is about 126 and the result 0.5. Inputs below -126 are held
    // there, which keeps the bracket from going negative.
    const float c = std::max(y, -126.0f);
    const float z = c - std::trunc(c) + (y < 0.0f ? 1.0f : 0.0f);
    const float v =
        (c + 133.86465f - 0.6732473f * z + (103.70119f * z - 327.6632f) / ((z - 12.558889f) * z + 47.73192f)) *
        8388608.0f;
    return std::bit_cast<float>(ka_pal_trunc_to<int32_t>(v, 0, INT32_MAX));
}

float fast_log2(float v)
{
    // The raw bits divided by 2^23 give the biased exponent plus a linear guess at the fraction,
    // and the terms in m, the mantissa moved into 0.5 to 1, correct that guess. For v = 1 the
    // parts cancel to about 0. For v = 0 the result is about -127 rather than minus infinity, so
    // the power table's first entry is tiny but finite.
    const auto bits = std::bit_cast<uint32_t>(v);
    const float m = std::bit_cast<float>((bits & 0x007FFFFFu) | 0x3F000000u);
    return static_cast<float>(bits) * 1.1920929e-7f - 125.0205f - (0.15479058f * m + 0.95370495f) * m -
           1.0752572f / (0.23449208f + m);
}

scratch &thread_scratch()
{
    // Each thread builds its own table before its first use: no thread reads another's scratch.
    thread_local const auto block = [] {
        auto s = std::make_unique<scratch>();
        for (uint32_t v = 0; v < s->power.size(); ++v)
        {
            s->power[v] = fast_pow2(0.45f * fast_log2(static_cast<float>(v)));
        }
        return s;
    }();
    // The block lives until its thread ends, so the reference must not be handed to another thread
    // that could outlive it.
    return *block;
}

// Knots evenly spaced along the curve's arc length; positions are stretched by x^e.
template <size_t N>
void ka_pal_vyr_bnlm_select_knots(scratch &s, float e, double blend, bool normalise, std::array<int32_t, N> &kx,
                                  std::array<double, N> &ky)
{
    // Both axes are scaled by their largest value before lengths are measured, x by its stretched
    // end and y by its peak; otherwise positions in the thousands would swamp values near 1. An
    // axis whose scale is zero adds no length instead of dividing by zero.
    const double ex = std::pow(static_cast<double>(s.x[points - 1]), static_cast<double>(e));
    double ym = s.y[0];
    for (double v : s.y)
    {
        ym = std::max(ym, v);
    }
    const double norm = normalise && ym != 0.0 ? ym : 1.0;
    // The power table is made for 0.45 only, so e must be 0.45 whenever it is not 1. The callers
    // here pass just those two values; another exponent would need its own table.
    const bool linear = std::trunc(e) == 1.0f;
    const auto stretched = [&](int32_t x) {
        return linear ? static_cast<double>(x)
                      : static_cast<double>(s.power[static_cast<size_t>(std::clamp(x, 0, 16383))]);
    };
    float total = 0.0f;
    for (int32_t j = 0; j + 1 < points; ++j)
    {
        const double dx = ex != 0.0 ? (stretched(s.x[j + 1]) - stretched(s.x[j])) / ex : 0.0;
        const double dy = ym != 0.0 ? (s.y[j + 1] - s.y[j]) / ym : 0.0;
        total += std::sqrt(static_cast<float>(dx * dx + dy * dy));
        s.length[static_cast<size_t>(j)] = total;
    }
    kx[0] = s.x[0];
    ky[0] = s.y[0] / norm;
    // N knots span N - 1 equal steps: a curve of length 1.1 with 12 knots gets one about every
    // 0.1. Steep parts therefore receive more knots than flat ones.
    const float step = s.length[points - 2] / static_cast<float>(N - 1);
    float target = 0.0f;
    int32_t j = 0;
    for (size_t k = 1; k < N; ++k)
    {
        target += step;
        const int32_t before = j;
        // The search carries on from the previous knot because the targets never decrease. It
        // stops at the first segment that ends beyond the target; a curve of zero length runs to
        // the end and puts the remaining knots on the last point.
        while (j < points - 1 && target >= s.length[static_cast<size_t>(j)])
        {
            ++j;
        }
        // The knot takes the upper end of the segment found. The cap matters for the last knot,
        // whose target can reach the full length and leave j on the final point.
        const int32_t idx = std::min(j + 1, points - 1);
        kx[k] = s.x[static_cast<size_t>(idx)];
        // A blend of 0.5 averages the value where this search began with the value at the knot; a
        // blend of 0 takes the knot's own value.
        ky[k] = (blend * s.y[static_cast<size_t>(before)] + (1.0 - blend) * s.y[static_cast<size_t>(idx)]) / norm;
    }
}

void ka_pal_vyr_bnlm_encode_lut12(const std::array<int32_t, 12> &kx, const std::array<double, 12> &ky, uint32_t s1[12],
                                  uint32_t s2[12], uint32_t a[12], uint32_t b[12], uint32_t c[12], uint32_t x[12],
                                  double quantised[12])
{
    uint32_t counts[12];
    for (int k = 0; k < 12; ++k)
    {
        // Positions are raised to at least 1 before quantising, so a curve that starts at 0 is
        // encoded from 1.
        counts[k] = static_cast<uint32_t>(std::max(kx[static_cast<size_t>(k)], 1));
    }
    double local[12];
    // Callers that do not need the values as encoded pass null, and the results go to a local
    // array instead.
    ka_pal_vyr_bnlm_quantise_3term(x, a, b, c, s1, s2, quantised != nullptr ? quantised : local, counts, ky.data());
}

void ka_pal_vyr_bnlm_encode_lut12(const std::array<int32_t, 12> &kx, const std::array<double, 12> &ky, lut12 *t)
{
    ka_pal_vyr_bnlm_encode_lut12(kx, ky, t->s1, t->s2, t->a, t->b, t->c, t->x, nullptr);
}

void ka_pal_vyr_bnlm_encode_lut10(const int32_t kx[10], const double ky[10], lut10 *t)
{
    uint32_t counts[10];
    for (int k = 0; k < 10; ++k)
    {
        counts[k] = static_cast<uint32_t>(std::max(kx[k], 1));
    }
    double quantised[10];
    ka_pal_vyr_bnlm_quantise_2term(t->x, t->a, t->b, t->s, quantised, counts, ky);
    std::fill(std::begin(t->zero_a), std::end(t->zero_a), 0u);
    std::fill(std::begin(t->zero_b), std::end(t->zero_b), 0u);
}

void default_radial(lut12 *t, const uint32_t a[12], const uint32_t b[12], const uint32_t c[12])
{
    // The three default tables share s1, s2 and the positions; they differ in the terms passed in.
    std::fill(std::begin(t->s1), std::end(t->s1), 1u);
    std::copy(default_rad_s2, default_rad_s2 + 12, t->s2);
    std::copy(a, a + 12, t->a);
    std::copy(b, b + 12, t->b);
    std::copy(c, c + 12, t->c);
    std::copy(default_rad_x, default_rad_x + 12, t->x);
}

void default_radial_tables(ka_pal_vyr_bnlm_params *p)
{
    constexpr uint32_t zeros[12] = {};
    constexpr uint32_t ones[12] = {0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    constexpr uint32_t b_detail[12] = {0, 11, 8, 7, 6, 5, 5, 4, 4, 4, 3, 3};
    constexpr uint32_t c_detail[12] = {0, 13, 10, 12, 12, 8, 7, 7, 7, 6, 5, 7};
    constexpr uint32_t c_sad[12] = {0, 13, 10, 13, 14, 8, 7, 7, 8, 6, 5, 7};
    constexpr uint32_t b_blend[12] = {0, 12, 9, 8, 7, 6, 6, 5, 5, 5, 4, 4};
    constexpr uint32_t c_blend[12] = {1, 14, 11, 14, 14, 9, 8, 8, 9, 7, 6, 8};
    default_radial(&p->detail_rad_lut, zeros, b_detail, c_detail);
    default_radial(&p->sad_rad_lut, zeros, b_detail, c_sad);
    default_radial(&p->blend_rad_lut, ones, b_blend, c_blend);
}

// 1 / sqrt(max(0, P(r) gain) + 1) over 0 ... R.
void radial_table(scratch &s, const float poly[5], float scale, float gain, float max_radius, uint32_t limit,
                  double halve, lut12 *t)
{
    // The curve is sampled at 1,024 radii from 0 to the whole-number part of the maximum. r stays
    // a float while it accumulates, and just the stored position is truncated.
    const float radius = std::trunc(max_radius);
    const float step = radius / 1023.0f;
    float r = 0.0f;
    for (int32_t i = 0; i < points; ++i)
    {
        float p = 0.0f, power = 1.0f;
        for (int k = 0; k < 5; ++k)
        {
            // Evaluates the polynomial from the constant term up, with power holding r^k.
            p += scale * poly[k] * power;
            power *= r;
        }
        s.x[static_cast<size_t>(i)] = ka_pal_trunc_to<int32_t>(r, 0, INT32_MAX);
        // The added 1 and the floor at 0 keep the root's argument at 1 or more, so values lie
        // between 0 and 1. A scaled gain of 0 gives 1 and a gain of 3 gives 0.5.
        s.y[static_cast<size_t>(i)] = 1.0f / std::sqrt(std::max(0.0f, p * gain) + 1.0f);
        r += step;
    }
    std::array<int32_t, 12> kx;
    std::array<double, 12> ky;
    ka_pal_vyr_bnlm_select_knots(s, 0.45f, 0.5, true, kx, ky);
    for (size_t k = 0; k < 12; ++k)
    {
        // Positions are capped after the knots are chosen, so the cap does not change their
        // spacing. Values were divided by the curve's peak, and halve then sets the new peak: 1
        // for detail and SAD, 0.5 for blending.
        kx[k] = std::min(kx[k], static_cast<int32_t>(limit));
        ky[k] *= halve;
    }
    ka_pal_vyr_bnlm_encode_lut12(kx, ky, t);
}

// 1 / sqrt(A p^2 + B p + C) over the range, lowered by the exposure ratio's offset above the tuning's threshold.
void ka_pal_vyr_bnlm_noise_curve(scratch &s, const float coeffs[3], float e, const float range[2],
                                 const ka_pal_exposure_input *exposure, const ka_pal_vyr_bnlm_input &tuning)
{
    const float a = coeffs[0] * e, b = coeffs[1] * e, c = coeffs[2] * e;
    const float step = (range[1] - range[0]) / 1023.0f;
    for (int32_t i = 0; i < points; ++i)
    {
        const float p = std::rint(range[0] + static_cast<float>(i) * step);
        s.x[static_cast<size_t>(i)] = ka_pal_clamp_to_field<int32_t>(p, INT32_MIN, INT32_MAX);
        s.y[static_cast<size_t>(i)] = 1.0f / std::sqrt(a * p * p + b * p + c);
    }
    // Without exposure data the ratio is 1 and the curve is left as computed.
    const float ratio = exposure != nullptr ? exposure->exposure_ratios[0] : 1.0f;
    if (ratio > 1.0f)
    {
        // The offset grows with the root of the ratio and stops at 1. A ratio of 4 with nm_offset
        // 3277 gives about 0.2, so a value of 0.5 beyond nm_th drops to 0.3, while positions up to
        // and including nm_th keep theirs.
        const float o = std::min(std::sqrt(ratio) * static_cast<float>(tuning.nm_offset) / 32767.0f, 1.0f);
        for (int32_t i = 0; i < points; ++i)
        {
            if (s.x[static_cast<size_t>(i)] > tuning.nm_th)
            {
                s.y[static_cast<size_t>(i)] = std::clamp(s.y[static_cast<size_t>(i)] - o, 0.0, 1.0);
            }
        }
    }
}

void noise_table(scratch &s, const float coeffs[3], float e, const float range[2], const ka_pal_vyr_bnlm_input &tuning,
                 const ka_pal_exposure_input *exposure, lut12 *t)
{
    ka_pal_vyr_bnlm_noise_curve(s, coeffs, e, range, exposure, tuning);
    std::array<int32_t, 12> kx;
    std::array<double, 12> ky;
    ka_pal_vyr_bnlm_select_knots(s, 0.45f, 0.0, false, kx, ky);
    ka_pal_vyr_bnlm_encode_lut12(kx, ky, t);
}

// exp(-(x / d)^2) over 0 ... 2.5 d.
void ka_pal_vyr_bnlm_gauss_curve(scratch &s, float d)
{
    // The sampled range ends at 2.5 d or 16383, whichever is smaller, which keeps positions within
    // 14 bits.
    const float step = std::min(2.5f * d, 16383.0f) / 1023.0f;
    for (int32_t i = 0; i < points; ++i)
    {
        const float x = static_cast<float>(i) * step;
        s.x[static_cast<size_t>(i)] = ka_pal_clamp_to_field<int32_t>(std::rint(x), INT32_MIN, INT32_MAX);
        const float q = d != 0.0f ? x / d : 0.0f;
        // 1.442695 is 1 / ln 2, which turns the base-2 power into exp(-q^2). With d = 0 the
        // positions are all 0 and the values about 1.
        s.y[static_cast<size_t>(i)] = fast_pow2(-(q * q) * 1.442695f);
    }
}

void weight_table(scratch &s, float d, ka_pal_vyr_bnlm_params *p)
{
    ka_pal_vyr_bnlm_gauss_curve(s, d);
    std::array<int32_t, 12> kx;
    std::array<double, 12> ky;
    ka_pal_vyr_bnlm_select_knots(s, 1.0f, 0.0, false, kx, ky);
    double quantised[12];
    ka_pal_vyr_bnlm_encode_lut12(kx, ky, p->weight_s1, p->weight_s2, p->weight_a, p->weight_b, p->weight_c, p->weight_x,
                                 quantised);
    for (int k = 0; k < 12; ++k)
    {
        // Uses the values as quantised, not the ideal curve, so these 10-bit weights agree with
        // the shift terms stored beside them.
        p->weight_values[k] = ka_pal_trunc_to<uint32_t>(quantised[k] * 1023.0, 0u, 1023u);
    }
}

void blend_tables(scratch &s, const ka_pal_vyr_bnlm_input &tuning, const float powers[4], ka_pal_vyr_bnlm_params *p)
{
    for (int g = 0; g < 4; ++g)
    {
        const double parameters[2] = {static_cast<double>(tuning.numcandforavg[g]), static_cast<double>(powers[g])};
        uint32_t index[points];
        // Fills both the positions in index and the values in the scratch y array, so the
        // rescaling below has to come after it.
        ka_pal_vyr_bnlm_build_weight_curve(index, s.y.data(), parameters);
        const double t = tuning.blend_th[g] / 1023.0;
        const double y0 = s.y[0];
        for (int32_t i = 0; i < points; ++i)
        {
            s.x[static_cast<size_t>(i)] = static_cast<int32_t>(index[i]);
            // Scales the rise above the first value and leaves the start where it was. With y0 =
            // 0.2 and t = 0.5, a value of 1.0 becomes 0.6; a blend_th of 1023 changes nothing
            // except values above 1, which are cut.
            s.y[static_cast<size_t>(i)] = std::min(1.0, (s.y[static_cast<size_t>(i)] - y0) * t + y0);
        }
        std::array<int32_t, 10> kx;
        std::array<double, 10> ky;
        ka_pal_vyr_bnlm_select_knots(s, 1.0f, 0.0, false, kx, ky);
        ka_pal_vyr_bnlm_encode_lut10(kx.data(), ky.data(), &p->blend_lut[g]);
    }
}

void detail_table(const ka_pal_vyr_bnlm_input &tuning, ka_pal_vyr_bnlm_params *p)
{
    int32_t positions[10], values[10];
    ka_pal_vyr_bnlm_interp_5(positions, values, tuning.sad_detailixlutx, tuning.sad_detailixluty);
    double weights[10];
    const double first = tuning.sad_detailixluty[0];
    for (int k = 0; k < 10; ++k)
    {
        // Values are measured against the first one: equal to it gives 0.5, half of it or less
        // gives 1, and one and a half times it or more gives 0. A first value of zero gives a
        // weight of 0 throughout.
        const double w = first != 0.0 ? 1.5 - values[k] / first : 0.0;
        weights[k] = std::clamp(w, 0.0, 1.0);
    }
    ka_pal_vyr_bnlm_encode_lut10(positions, weights, &p->detail_lut);
}

void fixed_words(const ka_pal_vyr_bnlm_input &tuning, ka_pal_vyr_bnlm_params *p)
{
    std::copy(std::begin(fixed_table_a), std::end(fixed_table_a), p->fixed_table_a);
    std::copy(std::begin(fixed_table_b), std::end(fixed_table_b), p->fixed_table_b);
    std::copy(std::begin(fixed_table_c), std::end(fixed_table_c), p->fixed_table_c);
    std::copy(std::begin(fixed_flags_a), std::end(fixed_flags_a), p->fixed_flags_a);
    p->zero_284[0] = p->zero_284[1] = 0;
    std::copy(std::begin(fixed_flags_b), std::end(fixed_flags_b), p->fixed_flags_b);
    std::fill(std::begin(p->threes), std::end(p->threes), 3u);
    std::copy(std::begin(words_3364), std::end(words_3364), p->words_3364);
    p->word_3400 = 2;
    for (int i = 0; i < 16; ++i)
    {
        p->words_3404[i] = i < 8 ? 0 : 2;
    }
    for (int i = 0; i < 4; ++i)
    {
        p->num_cand[i] = static_cast<uint32_t>(tuning.numcandforavg[i]);
    }
    std::copy(std::begin(fixed_table_d), std::end(fixed_table_d), p->fixed_table_d);
    p->word_3544 = 1;
    p->wmax_min_th = static_cast<uint32_t>(tuning.wmaxminth);
    p->wsum_min_th = static_cast<uint32_t>(tuning.wsumminth);
}

} // namespace

int32_t ka_pal_compute_vyr_bnlm(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_wb_gains_input *wb,
                                const ka_pal_vyr_bnlm_input *tuning, const ka_pal_shading_poly_bnlm_input *shading,
                                const ka_pal_luma_coefs_input *luma, const ka_pal_ccm_gains_input *ccm,
                                const ka_pal_nr_setting_input *level, const ka_pal_exposure_input *exposure, void *drc,
                                void *output)
{
    if (output == nullptr)
    {
        ka_log_write(0, "REZIR: ERROR: vyr_bnlm: no valid output pointer.");
        return -1;
    }
    // Missing inputs are not treated as an error: the call returns 0 and leaves the record as it
    // was.
    if (tuning == nullptr || wb == nullptr || luma == nullptr || ccm == nullptr)
    {
        return 0;
    }
    auto *p = static_cast<ka_pal_vyr_bnlm_params *>(output);
    // Stays at 1 unless the first metadata word is 0. Further down, exactly 1 means that the noise
    // scale is to be derived from the white-balance gains.
    float g = 1.0f;
    if (run_kernel != nullptr && run_kernel->metadata[0] == 0)
    {
        float noise[9];
        g = ka_pal_yuv_noise_matrix(*luma, *wb, ccm->ccm_gains, noise);
    }
    p->bypass = static_cast<uint32_t>(tuning->bypass);
    if ((run_kernel != nullptr && run_kernel->enable == 0) || (level != nullptr && level->level == 0))
    {
        // The tables are still computed for a bypassed kernel.
        p->bypass = 1;
    }
    float block[ka_pal_vyr_bnlm_block_words];
    ka_pal_vyr_bnlm_convert_params(*tuning, block);
    if (level != nullptr && level->level >= 1)
    {
        // Only the low byte of the strength is used, read as signed: 246 becomes -10. The block is
        // changed in place, so this must precede the tables that read it.
        ka_pal_vyr_bnlm_apply_strength(static_cast<int8_t>(level->strength & 0xFF), block);
    }
    scratch &s = thread_scratch();

    const ka_isp_vyr_resolution_info *h = run_kernel != nullptr ? run_kernel->resolution_history : nullptr;
    float width = 4208.0f;
    int32_t x0 = -960, y0 = -540;
    if (h != nullptr && tuning->rad_enable != 0)
    {
        if (shading == nullptr)
        {
            ka_log_write(0, "REZIR: ERROR: BNLM: lens shading analysis results not found!");
            return 0;
        }
        float scale[3];
        ka_pal_block_utils::calc_scale_factors(run_kernel, scale);
        width = static_cast<float>(h->input_width) * scale[2];
        // Offsets whose squares still fit their words.
        x0 = ka_pal_round_to<int32_t>(static_cast<float>(h->input_crop.left - (h->input_width >> 1)) * scale[2], -46340,
                                      46340);
        y0 = ka_pal_round_to<int32_t>(static_cast<float>(h->input_crop.top - (h->input_height >> 1)) * scale[2], -46340,
                                      46340);
        p->radial_enable = 1;
        const float sum = wb->gr + wb->r + wb->b + wb->gb;
        // Gains that sum to zero give a weight of 0, which makes the two grey polynomials vanish
        // and their curves flat.
        const float w = sum != 0.0f ? 1.0f / sum : 0.0f;
        radial_table(s, shading->_polynomCoefficientsGreen, 0.5f, block[w_detailix_radgain], shading->_maxRadius, 65535,
                     1.0, &p->detail_rad_lut);
        radial_table(s, shading->_polynomCoefficientsGray, w, block[w_sad_radgain], shading->_maxRadius, INT32_MAX, 1.0,
                     &p->sad_rad_lut);
        radial_table(s, shading->_polynomCoefficientsGray, w, block[w_blend_radgain], shading->_maxRadius, INT32_MAX,
                     0.5, &p->blend_rad_lut);
    }
    else
    {
        p->radial_enable = 0;
        default_radial_tables(p);
    }
    p->center[0] = x0;
    p->center[1] = x0 * x0;
    p->center[2] = y0;
    p->center[3] = y0 * y0;
    // The output width is preferred. If it is zero the scaled input width or the fallback above
    // stands in.
    p->image_width = h != nullptr && h->output_width != 0 ? static_cast<uint32_t>(h->output_width)
                                                          : ka_pal_trunc_to<uint32_t>(width, 0u, UINT32_MAX);

    const uint32_t tone = drc != nullptr ? static_cast<const ka_drc_data_record *>(drc)->defog.ltm_strength : 0;
    float powers[4];
    for (int i = 0; i < 4; ++i)
    {
        // The tone strength raises the powers by up to half: 300 multiplies them by 1.3, while 500
        // and above multiply them by 1.5.
        powers[i] = block[w_blend_power + i] * (1.0f + std::min(static_cast<float>(tone) / 1000.0f, 0.5f));
    }

    const float pair = wb->gr + wb->gb;
    // Divides by the mean of the two green gains. With both greens at 1, red at 2 and blue at 1.5,
    // e_detail is 1 and e_sad is (1 + 1 + 4 + 2.25) / 4, about 2.06.
    const auto normalised = [pair](float gain) { return pair != 0.0f ? gain * 2.0f / pair : 0.0f; };
    const float ngr = normalised(wb->gr), ngb = normalised(wb->gb), nr = normalised(wb->r), nb = normalised(wb->b);
    const float e_detail = g == 1.0f ? (ngr * ngr + ngb * ngb) / 2.0f : g;
    const float e_sad = g == 1.0f ? (ngr * ngr + ngb * ngb + nr * nr + nb * nb) / 4.0f : g;
    noise_table(s, block + w_detailix_coeffs, e_detail, block + w_detailix_x_range, *tuning, exposure,
                &p->detail_noise_lut);
    for (int i = 0; i < 3; ++i)
    {
        // The thresholds are stored in reverse order, so word 0 takes the tuning's third one.
        p->detail_th[i] = static_cast<uint32_t>(tuning->detailth[2 - i]);
    }
    noise_table(s, block + w_sad_mu_coeffs, e_sad, block + w_sad_mu_x_range, *tuning, exposure, &p->sad_noise_lut);
    detail_table(*tuning, p);
    weight_table(s, static_cast<float>(tuning->sad_detailixluty[0]), p);
    blend_tables(s, *tuning, powers, p);
    fixed_words(*tuning, p);
    return 0;
}
