/*
 * Computes the spatial, radial and noise words of the xnr4 record and the parameter block, curves
 * and quantised weights for bnlm. The quantisers replace a wanted weight by the nearest sum of
 * signed powers of two, found in tables that are built on first use and then shared read-only by
 * all callers. The xnr4 path writes its record in stages: kernels first, then the radial model,
 * then the noise matrix. An early return therefore leaves the later words as the payload held
 * them. The bnlm strength step works on the block that the conversion step has filled, so it must
 * come second.
 */
#include "pal/ka_pal_legacy_nr_internals.h"
#include "cipr/ka_log.h"
#include "graph/gqmz_rundesc.h"
#include "pal/ka_pal_block_utils.h"
#include "pal/ka_pal_convert.h"
#include "pal/ka_pal_inputs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <vector>

namespace
{

// These bounds fix the size and resolution of the tables: the smallest single step is 2^-10 with
// two terms and 2^-14 with three.
constexpr uint32_t two_term_max_exponent = 10;
constexpr uint32_t three_term_max_exponent = 14;
constexpr uint32_t zero_exponent = 14;

// Returns 2^-a plus or minus 2^-b; a nonzero minus_b subtracts, so (1, 3, 1) gives 0.5 - 0.125 =
// 0.375.
double power_sum(uint32_t a, uint32_t b, uint32_t minus_b)
{
    return std::ldexp(1.0, -static_cast<int>(a)) + (minus_b ? -1.0 : 1.0) * std::ldexp(1.0, -static_cast<int>(b));
}

// Rounds to ten significant digits by printing and parsing: 0.50006103515625 becomes 0.5000610352.
double ten_digits(double v)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%.10g", v);
    return std::strtod(text, nullptr);
}

// Every value in (0, 1] once, its first combination in exponent order kept, largest first; 0.0 closes the table.
std::vector<ka_pal_shift_add_2term> make_2term_table()
{
    // Sums of such small powers of two are exact in a double, so equal values meet as equal keys.
    // The descending order is what the scan in nearest relies on.
    std::map<double, ka_pal_shift_add_2term, std::greater<>> entries;
    for (uint32_t a = 0; a <= two_term_max_exponent; ++a)
    {
        for (uint32_t b = 0; b <= two_term_max_exponent; ++b)
        {
            for (uint32_t sign = 0; sign <= 1; ++sign)
            {
                const double v = power_sum(a, b, sign);
                if (v > 0.0 && v <= 1.0)
                {
                    // try_emplace leaves an existing entry alone, so the loop order picks the
                    // combination. For 0.5 that is 1 - 0.5, met at a = 0 before 0.25 + 0.25.
                    entries.try_emplace(v, ka_pal_shift_add_2term{v, a, b, sign});
                }
            }
        }
    }
    std::vector<ka_pal_shift_add_2term> table;
    for (const auto &entry : entries)
    {
        table.push_back(entry.second);
    }
    table.push_back({0.0, zero_exponent, zero_exponent, 1});
    return table;
}

std::vector<ka_pal_shift_add_3term> make_3term_table()
{
    std::map<double, ka_pal_shift_add_3term, std::greater<>> entries;
    for (uint32_t a = 0; a <= three_term_max_exponent; ++a)
    {
        for (uint32_t b = 0; b <= three_term_max_exponent; ++b)
        {
            for (uint32_t c = 0; c <= three_term_max_exponent; ++c)
            {
                // The sign order is part of the result, since the first combination wins: 1.0 is
                // kept as 1 - 1 + 1, where trying plus first would keep 1 + 1 - 1.
                for (uint32_t sign_b : {1u, 0u})
                {
                    for (uint32_t sign_c : {0u, 1u})
                    {
                        const double v =
                            power_sum(a, b, sign_b) + (sign_c ? -1.0 : 1.0) * std::ldexp(1.0, -static_cast<int>(c));
                        if (v > 0.0 && v <= 1.0)
                        {
                            // The key stays exact while the stored value is rounded, so duplicates
                            // are found before rounding.
                            entries.try_emplace(v, ka_pal_shift_add_3term{ten_digits(v), a, b, c, sign_b, sign_c});
                        }
                    }
                }
            }
        }
    }
    std::vector<ka_pal_shift_add_3term> table;
    for (const auto &entry : entries)
    {
        table.push_back(entry.second);
    }
    table.push_back({0.0, zero_exponent, zero_exponent, zero_exponent, 1, 0});
    return table;
}

// The entry before the first whose distance grows; equal distances keep scanning.
template <typename Entry> const Entry &nearest(const std::vector<Entry> &table, double wanted)
{
    // Larger than the distance to any entry for a wanted value in 0 ... 1, so the first entry
    // never ends the scan there. A wanted 0.3 passes 0.375, then 0.3125 at distance 0.0125, and
    // stops at 0.28125, returning 0.3125, which is 2^-2 + 2^-4.
    double previous = 2.0;
    for (size_t i = 0; i < table.size(); ++i)
    {
        const double distance = std::fabs(table[i].value - wanted);
        if (distance > previous)
        {
            return table[i == 0 ? 0 : i - 1];
        }
        previous = distance;
    }
    // Reached when the distance never grows, as for 0; a wanted value that is not a number also
    // ends here, because its comparisons are all false.
    return table.back();
}

const std::vector<ka_pal_shift_add_2term> &table_2term()
{
    // A function-local static is initialised once, even with concurrent first calls, so the
    // references and pointers handed out stay valid while the program runs.
    static const std::vector<ka_pal_shift_add_2term> table = make_2term_table();
    return table;
}

const std::vector<ka_pal_shift_add_3term> &table_3term()
{
    static const std::vector<ka_pal_shift_add_3term> table = make_3term_table();
    return table;
}

void put_u32(void *payload, uint32_t word, uint32_t value)
{
    std::memcpy(static_cast<uint8_t *>(payload) + 4u * word, &value, sizeof(value));
}

void put_f32(void *payload, uint32_t word, float value)
{
    std::memcpy(static_cast<uint8_t *>(payload) + 4u * word, &value, sizeof(value));
}

// Takes up this word and the next. The copy by bytes allows a double to start at any word, even
// one that is not 8-byte aligned.
void put_f64(void *payload, uint32_t word, double value)
{
    std::memcpy(static_cast<uint8_t *>(payload) + 4u * word, &value, sizeof(value));
}

} // namespace

// A 7 x 7 Gaussian in 128ths; the centre takes up what rounding lost, as far as its 7 bits allow.
void ka_pal_xnr4_spatial_kernel(int32_t sigma, void *payload, uint32_t first_word)
{
    float table[49];
    ka_pal_block_utils::make_gaussian_table(7, 7, static_cast<float>(sigma) / 1024.0f, table);
    uint32_t weights[49];
    int64_t sum = 0;
    for (int32_t k = 0; k < 49; ++k)
    {
        weights[k] = ka_pal_round_to<uint32_t>(table[k] * 128.0f, 0u, UINT32_MAX);
        sum += weights[k];
    }
    // Index 24 is row 3, column 3. If the rounded weights add up to 126 with a centre of 20, the
    // centre becomes 22 and the total 128. The signed 64-bit sum lets the difference go negative
    // before the clamp; when the clamp acts, the total is no longer 128.
    weights[24] = static_cast<uint32_t>(std::clamp<int64_t>(weights[24] - sum + 128, 0, 127));
    for (uint32_t k = 0; k < 49; ++k)
    {
        put_u32(payload, first_word + k, weights[k]);
    }
}

// The count must not be null. The table belongs to this module and must not be freed.
const ka_pal_shift_add_2term *ka_pal_shift_add_2term_table(int32_t *count)
{
    *count = static_cast<int32_t>(table_2term().size());
    return table_2term().data();
}

const ka_pal_shift_add_3term *ka_pal_shift_add_3term_table(int32_t *count)
{
    *count = static_cast<int32_t>(table_3term().size());
    return table_3term().data();
}

void ka_pal_vyr_bnlm_convert_params(const ka_pal_vyr_bnlm_input &in, float block[42])
{
    // Fixed-point readers: 65536 is 1.0 with 16 fraction bits and 4194304 is 1.0 with 22. In each
    // coefficient triple only the first uses 22 bits.
    const auto q16 = [](int32_t v) { return static_cast<float>(v) / 65536.0f; };
    const auto q22 = [](int32_t v) { return static_cast<float>(v) * 0x1p-22f; };
    block[0] = static_cast<float>(in.detailix_x_range[0]);
    block[1] = static_cast<float>(in.detailix_x_range[1]);
    block[2] = q16(in.detailix_radgain);
    block[3] = q22(in.detailix_coeffs[0]);
    block[4] = q16(in.detailix_coeffs[1]);
    block[5] = q16(in.detailix_coeffs[2]);
    for (int32_t i = 0; i < 4; ++i)
    {
        block[6 + i] = static_cast<float>(in.sad_spatialrad[i]) / 31.0f;
    }
    block[10] = static_cast<float>(in.sad_mu_x_range[0]);
    block[11] = static_cast<float>(in.sad_mu_x_range[1]);
    block[12] = q16(in.sad_radgain);
    block[13] = q22(in.sad_mu_coeffs[0]);
    block[14] = q16(in.sad_mu_coeffs[1]);
    block[15] = q16(in.sad_mu_coeffs[2]);
    for (int32_t i = 0; i < 3; ++i)
    {
        block[16 + i] = static_cast<float>(in.detailth[i]);
    }
    // Fills five groups of four side by side. Slot 35 lies between the last two groups and is
    // written after the loop.
    for (int32_t i = 0; i < 4; ++i)
    {
        block[19 + i] = static_cast<float>(in.numcandforavg[i]);
        block[23 + i] = q16(in.blend_power[i]);
        block[27 + i] = static_cast<float>(in.blend_th[i]);
        block[31 + i] = q16(in.blend_texturegain[i]);
        block[36 + i] = static_cast<float>(in.matchqualitycands[i]) / 256.0f;
    }
    block[35] = q16(in.blend_radgain);
    block[40] = static_cast<float>(in.wsumminth);
    block[41] = static_cast<float>(in.wmaxminth);
}

// Shifts the four blend powers in slots 23 to 26 by strength / 128: 64 adds 0.5, so 0.7 ends at
// 1.0, and -128 takes any power in 0 ... 1 to 0. Strength 0 still applies the clamp.
void ka_pal_vyr_bnlm_apply_strength(int8_t strength, float block[42])
{
    for (int32_t i = 23; i <= 26; ++i)
    {
        block[i] = std::clamp(block[i] + static_cast<float>(strength) / 128.0f, 0.0f, 1.0f);
    }
}

// The curve rises towards 1 for positive p and q below 1. With p = 3 and q = 0 it starts at 1 / 4
// = 0.25 and reaches 1 / 2.5 = 0.4 at index 512. p must be above -1: the denominator is 1 + p * (1
// - i / 1024), which is 0 at index 0 for p = -1.
void ka_pal_vyr_bnlm_build_weight_curve(uint32_t index[1024], double value[1024], const double parameters[2])
{
    const double p = parameters[0];
    const double q = parameters[1];
    for (uint32_t i = 0; i < 1024; ++i)
    {
        index[i] = i;
        value[i] = (1.0 - q) / ((p + 1.0) - i * p / 1024.0) + q;
    }
}

// Samples two separate segments, five points on 0-1 and five on 2-3; nothing is sampled between
// points 1 and 2. The a values are taken at the middles of equal parts, the b values at their
// starts.
void ka_pal_vyr_bnlm_interp_5(int32_t a[10], int32_t b[10], const int32_t x[4], const int32_t y[4])
{
    // Wide sums: the values are the caller's.
    const auto narrow = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    const int64_t x0 = x[0], x1 = x[1], x2 = x[2], x3 = x[3];
    const int64_t y0 = y[0], y1 = y[1], y2 = y[2], y3 = y[3];
    for (int64_t k = 0; k < 5; ++k)
    {
        // With x0 = 0 and x1 = 100 this gives 10, 30, 50, 70, 90. The division truncates towards
        // zero, while the shifts below round down, which matters for negative values.
        a[k] = narrow(((9 - 2 * k) * x0 + (1 + 2 * k) * x1) / 10);
    }
    for (int64_t k = 0; k < 4; ++k)
    {
        a[5 + k] = narrow(((7 - 2 * k) * x2 + (1 + 2 * k) * x3) >> 3);
    }
    // The second segment has only four middles, so the last one is repeated to fill the tenth
    // slot.
    a[9] = a[8];
    b[0] = y[0];
    for (int64_t k = 1; k < 5; ++k)
    {
        // With y0 = 0 and y1 = 100 the values are 0, 20, 40, 60, 80; y1 itself is not reached,
        // whereas the second segment ends exactly on y3.
        b[k] = narrow(((5 - k) * y0 + k * y1) / 5);
    }
    b[5] = y[2];
    for (int64_t k = 1; k < 4; ++k)
    {
        b[5 + k] = narrow(((4 - k) * y2 + k * y3) >> 2);
    }
    b[9] = y[3];
}

// Returns the value really represented, not the wanted one, so later arithmetic can match the
// exponents. A count of 0 is raised to 1.
void ka_pal_vyr_bnlm_quantise_2term(uint32_t counts_out[10], uint32_t a[10], uint32_t b[10], uint32_t sign[10],
                                    double value[10], const uint32_t counts_in[10], const double wanted[10])
{
    for (int32_t i = 0; i < 10; ++i)
    {
        counts_out[i] = std::max(counts_in[i], 1u);
        const ka_pal_shift_add_2term &e = nearest(table_2term(), wanted[i]);
        a[i] = e.a;
        b[i] = e.b;
        sign[i] = e.sign;
        value[i] = e.value;
    }
}

// Works like the two-term form with a finer table; value carries the ten-digit rounding of the
// table entry.
void ka_pal_vyr_bnlm_quantise_3term(uint32_t counts_out[12], uint32_t a[12], uint32_t b[12], uint32_t c[12],
                                    uint32_t sign_b[12], uint32_t sign_c[12], double value[12],
                                    const uint32_t counts_in[12], const double wanted[12])
{
    for (int32_t i = 0; i < 12; ++i)
    {
        counts_out[i] = std::max(counts_in[i], 1u);
        const ka_pal_shift_add_3term &e = nearest(table_3term(), wanted[i]);
        a[i] = e.a;
        b[i] = e.b;
        c[i] = e.c;
        sign_b[i] = e.sign_b;
        sign_c[i] = e.sign_c;
        value[i] = e.value;
    }
}

// Nothing is returned, so a caller learns of missing radial inputs only from the log. In that case
// the two spatial kernels are already written and the remaining words are not.
void ka_pal_compute_vyr_xnr4(bool radial, const ka_isp_vyr_resolution_info *history,
                             const ka_pal_shading_poly_xnr4_input *shading, const ka_pal_vyr_xnr4_m_input &xnr4,
                             const ka_pal_luma_coefs_input *luma, const ka_pal_wb_gains_input *wb_gains,
                             const float *ccm, void *payload)
{
    if (payload == nullptr)
    {
        return;
    }
    ka_pal_xnr4_spatial_kernel(xnr4.spatial_sigma_mf_y, payload, ka_pal_xnr4_word_luma_kernel);
    ka_pal_xnr4_spatial_kernel(xnr4.spatial_sigma_mf_c, payload, ka_pal_xnr4_word_chroma_kernel);

    double p = 0.0;
    if (radial)
    {
        // The history sizes are only checked here; the radius itself comes from the shading
        // analysis.
        if (history == nullptr || history->input_width < 1 || history->input_height < 1)
        {
            ka_log_write(0, "REZIR: ERROR: Invalid resolution history input for xnr4");
            return;
        }
        if (shading == nullptr)
        {
            ka_log_write(0, "REZIR: ERROR: XNR4MF: lens shading analysis results not found!");
            return;
        }
        const double r = shading->_maxRadius;
        put_f32(payload, ka_pal_xnr4_word_radius_squared, static_cast<float>(r * r));
        double c[5];
        for (int32_t k = 0; k < 5; ++k)
        {
            // The gain cancels in the normalised coefficients below, so it affects only the value
            // at the largest radius and the compensation words derived from it.
            c[k] = static_cast<double>(shading->_polynomCoefficients[k]) * shading->_maxGain;
        }
        // The constant term is left out, so p is the polynomial's rise from the centre to the
        // largest radius.
        p = c[1] * r + c[2] * r * r + c[3] * r * r * r + c[4] * r * r * r * r;
        put_f32(payload, ka_pal_xnr4_word_poly_at_max, static_cast<float>(p));
        // A polynomial that is 0 (or not a number) at the largest radius cannot normalise the model: it stays
        // flat, coefficients and table 0.
        const bool usable = std::isfinite(p) && p != 0.0 && r > 0.0;
        double n[5] = {};
        for (int32_t k = 0; k < 5 && usable; ++k)
        {
            n[k] = c[k] / p;
        }
        for (uint32_t k = 0; k < 5; ++k)
        {
            // Each coefficient is a double and takes two words, hence the stride of 2.
            put_f64(payload, ka_pal_xnr4_word_coefficients + 2 * k, n[k]);
        }
        // The table is indexed by squared radius in steps of a power of two, at least 4096, chosen
        // so that entry 127 reaches the largest radius. For r = 2000, r * r / 4096 / 127 is about
        // 7.7, so e is 3 and one step is 2^15; 127 steps cover 4161536, just above 4000000.
        const double e = std::ceil(std::log2(r * r / 4096.0 / 127.0));
        const double step = usable ? std::exp2(std::max(e, 0.0) + 12.0) / (r * r) : 0.0;
        for (uint32_t i = 0; i < 128; ++i)
        {
            uint32_t entry = 0;
            if (usable)
            {
                // Entries past the largest radius are held at it, where the normalised polynomial
                // is 1 and the entry 32767 before the enable factor. A rad_enable of 0 clears the
                // table.
                const double t = std::min(std::sqrt(i * step), 1.0) * r;
                const double g =
                    std::clamp(n[1] * t + n[2] * t * t + n[3] * t * t * t + n[4] * t * t * t * t, 0.0, 1.0);
                entry = ka_pal_round_to<uint32_t>(g * 32767.0, 0u, 32767u) * static_cast<uint32_t>(xnr4.rad_enable);
            }
            put_u32(payload, ka_pal_xnr4_word_radial_table + i, entry);
        }
    }
    else
    {
        // Without the radial model p stays 0, so both compensation words become 0; the coefficient
        // words are not written on this path.
        put_f32(payload, ka_pal_xnr4_word_radius_squared, 1.0f);
        for (uint32_t i = 0; i < 128; ++i)
        {
            put_u32(payload, ka_pal_xnr4_word_radial_table + i, 0);
        }
        put_f32(payload, ka_pal_xnr4_word_poly_at_max, 0.0f);
    }
    // The settings are fractions of 32768 and are stored squared: 16384 with p = 0.8 gives 0.4,
    // stored as 0.16.
    const double chroma = xnr4.rad_noise_compensation_mf_chroma / 32768.0 * p;
    const double luma_compensation = xnr4.rad_noise_compensation_mf_luma / 32768.0 * p;
    put_f32(payload, ka_pal_xnr4_word_chroma_compensation, static_cast<float>(chroma * chroma));
    put_f32(payload, ka_pal_xnr4_word_luma_compensation, static_cast<float>(luma_compensation * luma_compensation));

    // The noise words need all three inputs; without them the words keep their contents and
    // everything written above stands.
    if (luma == nullptr || wb_gains == nullptr || ccm == nullptr)
    {
        return;
    }
    float noise[9];
    const float largest = ka_pal_yuv_noise_matrix(*luma, *wb_gains, ccm, noise);
    put_f32(payload, ka_pal_xnr4_word_noise_max, largest);
    // Scales the matrix so that its largest entry becomes 2048: with a largest of 4.0 the factor
    // is 512 and an entry of 1.0 is stored as 512. An all-zero matrix uses factor 1 to avoid
    // dividing by zero.
    const float scale = largest == 0.0f ? 1.0f : 2048.0f / largest;
    for (uint32_t k = 0; k < 9; ++k)
    {
        put_u32(payload, ka_pal_xnr4_word_noise_weights + k,
                static_cast<uint32_t>(ka_pal_round_to<int32_t>(noise[k] * scale, INT32_MIN, INT32_MAX)));
    }
}

// Builds the colour matrix from the gains and ccm, then passes it on with the same gains to get
// the noise matrix. The returned maximum is unscaled, because the caller both stores it and
// normalises with it.
float ka_pal_yuv_noise_matrix(const ka_pal_luma_coefs_input &luma, const ka_pal_wb_gains_input &wb_gains,
                              const float ccm[9], float noise[9])
{
    const float gains[4] = {wb_gains.gr, wb_gains.r, wb_gains.b, wb_gains.gb};
    // An unknown luma mode gives only a zero luma row; the other rows start from zero too.
    float m[9] = {};
    ka_pal_block_utils::calc_linear_rgb2yuv_coefs(static_cast<uint32_t>(luma.mode), luma.luma_coefs, gains, ccm, m);
    ka_pal_block_utils::transform_noise_by_matrix(gains, m, noise);
    return *std::max_element(noise, noise + 9);
}
