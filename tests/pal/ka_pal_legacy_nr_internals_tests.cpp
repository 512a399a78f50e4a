#include "graph/gqmz_rundesc.h"
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_legacy_nr_internals.h"
#include "pal_log_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{

template <typename T> T Word(const std::vector<uint8_t> &payload, uint32_t word)
{
    T v;
    std::memcpy(&v, payload.data() + 4u * word, sizeof(v));
    return v;
}

ka_pal_vyr_xnr4_m_input Xnr4()
{
    ka_pal_vyr_xnr4_m_input in{};
    in.rad_enable = 1;
    in.spatial_sigma_mf_y = 1024;
    in.spatial_sigma_mf_c = 2048;
    in.rad_noise_compensation_mf_chroma = 16384;
    in.rad_noise_compensation_mf_luma = 32768;
    return in;
}

ka_pal_shading_poly_xnr4_input Poly()
{
    ka_pal_shading_poly_xnr4_input p{};
    p._polynomCoefficients[1] = 0.001f;
    p._polynomCoefficients[2] = 0.0001f;
    p._maxRadius = 1000.0f;
    p._maxGain = 2.0f;
    return p;
}

} // namespace

TEST(PalShiftAddTables, GeneratedByTheRule)
{
    int32_t n2 = 0, n3 = 0;
    const ka_pal_shift_add_2term *t2 = ka_pal_shift_add_2term_table(&n2);
    const ka_pal_shift_add_3term *t3 = ka_pal_shift_add_3term_table(&n3);
    ASSERT_EQ(n2, 93);
    ASSERT_EQ(n3, 1197);
    const ka_pal_shift_add_2term first2[4] = {{1.0, 1, 1, 0},
                                              {1 - std::ldexp(1.0, -10), 0, 10, 1},
                                              {1 - std::ldexp(1.0, -9), 0, 9, 1},
                                              {1 - std::ldexp(1.0, -8), 0, 8, 1}};
    for (int32_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(t2[i].value, first2[i].value) << i;
        EXPECT_EQ(t2[i].a, first2[i].a) << i;
        EXPECT_EQ(t2[i].b, first2[i].b) << i;
        EXPECT_EQ(t2[i].sign, first2[i].sign) << i;
    }
    EXPECT_EQ(t2[92].value, 0.0);
    EXPECT_EQ(t2[92].a, 14u);
    EXPECT_EQ(t2[92].sign, 1u);
    EXPECT_EQ(t3[0].a, 0u);
    EXPECT_EQ(t3[0].sign_b, 1u);
    EXPECT_EQ(t3[0].value, 1.0);
    EXPECT_EQ(t3[1].b, 13u);
    EXPECT_EQ(t3[1].c, 14u);
    EXPECT_EQ(t3[2].b, 12u);
    EXPECT_EQ(t3[2].c, 13u);
    EXPECT_EQ(t3[1196].value, 0.0);
    EXPECT_EQ(t3[1196].c, 14u);
    // Every entry is what its exponents say (three-term values to ten digits) and the order strictly descends.
    for (int32_t i = 0; i + 1 < n2; ++i)
    {
        const double v = std::ldexp(1.0, -int(t2[i].a)) + (t2[i].sign ? -1 : 1) * std::ldexp(1.0, -int(t2[i].b));
        EXPECT_EQ(t2[i].value, v) << i;
        EXPECT_GT(t2[i].value, t2[i + 1].value) << i;
    }
    for (int32_t i = 0; i + 1 < n3; ++i)
    {
        const double v = std::ldexp(1.0, -int(t3[i].a)) + (t3[i].sign_b ? -1 : 1) * std::ldexp(1.0, -int(t3[i].b)) +
                         (t3[i].sign_c ? -1 : 1) * std::ldexp(1.0, -int(t3[i].c));
        EXPECT_NEAR(t3[i].value, v, std::fabs(v) * 1e-9) << i;
        EXPECT_GT(t3[i].value, t3[i + 1].value) << i;
    }
}

TEST(PalShiftAddTables, QuantisationPicksTheNearestEntry)
{
    struct Case
    {
        double wanted;
        double value;
        uint32_t a, b, sign;
    } cases[] = {
        {0.7, 0.75, 0, 2, 1},     // 0.05 away against 0.075 for 0.625
        {0.625, 0.625, 1, 3, 0},  // exact
        {1.7, 1.0, 1, 1, 0},      // above 1.0: the first entry
        {-0.3, 0.0, 14, 14, 1},   // negative: the last
        {3.5, 1.0, 1, 1, 0},      // already growing at the first entry
        {0.6875, 0.625, 1, 3, 0}, // halfway between 0.75 and 0.625: the smaller
    };
    uint32_t counts_in[10] = {0, 1, 5, 0, 2, 3, 0, 0, 0, 7};
    double wanted[10];
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.wanted);
        std::fill(wanted, wanted + 10, c.wanted);
        uint32_t counts[10], a[10], b[10], sign[10];
        double value[10];
        ka_pal_vyr_bnlm_quantise_2term(counts, a, b, sign, value, counts_in, wanted);
        EXPECT_EQ(value[3], c.value);
        EXPECT_EQ(a[3], c.a);
        EXPECT_EQ(b[3], c.b);
        EXPECT_EQ(sign[3], c.sign);
        EXPECT_EQ(counts[0], 1u);
        EXPECT_EQ(counts[2], 5u);
    }
    uint32_t counts_in3[12] = {};
    double wanted3[12];
    std::fill(wanted3, wanted3 + 12, 0.7);
    uint32_t counts[12], a[12], b[12], c[12], sb[12], sc[12];
    double value[12];
    ka_pal_vyr_bnlm_quantise_3term(counts, a, b, c, sb, sc, value, counts_in3, wanted3);
    EXPECT_EQ(value[11], 0.6875); // 0.71875 is farther; 0.7 itself needs more terms
    EXPECT_EQ(counts[11], 1u);
    std::fill(wanted3, wanted3 + 12, 2.0);
    ka_pal_vyr_bnlm_quantise_3term(counts, a, b, c, sb, sc, value, counts_in3, wanted3);
    EXPECT_EQ(value[0], 1.0);
}

TEST(PalVyrBnlm, ParameterBlockAndStrength)
{
    ka_pal_vyr_bnlm_input in{};
    in.detailix_x_range[0] = 36;
    in.detailix_x_range[1] = 3519;
    in.detailix_radgain = 32768;
    in.detailix_coeffs[0] = 1 << 22;
    in.detailix_coeffs[1] = 65536;
    in.sad_spatialrad[3] = 62;
    in.sad_mu_coeffs[0] = 1 << 21;
    in.detailth[2] = 244;
    in.numcandforavg[0] = 16;
    for (int32_t i = 0; i < 4; ++i)
    {
        in.blend_power[i] = 32768;
        in.matchqualitycands[i] = 512;
    }
    in.blend_radgain = 16384;
    in.wmaxminth = 256;
    float block[42] = {};
    ka_pal_vyr_bnlm_convert_params(in, block);
    EXPECT_EQ(block[0], 36.0f);
    EXPECT_EQ(block[1], 3519.0f);
    EXPECT_EQ(block[2], 0.5f);
    EXPECT_EQ(block[3], 1.0f);
    EXPECT_EQ(block[4], 1.0f);
    EXPECT_EQ(block[9], 2.0f);
    EXPECT_EQ(block[13], 0.5f);
    EXPECT_EQ(block[18], 244.0f);
    EXPECT_EQ(block[19], 16.0f);
    EXPECT_EQ(block[23], 0.5f);
    EXPECT_EQ(block[35], 0.25f);
    EXPECT_EQ(block[36], 2.0f);
    EXPECT_EQ(block[41], 256.0f);

    struct Case
    {
        float power;
        int8_t strength;
        float result;
    } cases[] = {{0.5f, -128, 0.0f}, {1.0f, -128, 0.0f}, {0.0f, 127, 127.0f / 128}, {0.5f, 127, 1.0f}, {0.5f, 0, 0.5f}};
    for (const Case &c : cases)
    {
        std::fill(block + 23, block + 27, c.power);
        block[22] = block[27] = 9.0f;
        ka_pal_vyr_bnlm_apply_strength(c.strength, block);
        EXPECT_FLOAT_EQ(block[23], c.result) << int(c.strength);
        EXPECT_FLOAT_EQ(block[26], c.result);
        EXPECT_EQ(block[22], 9.0f);
        EXPECT_EQ(block[27], 9.0f);
    }
}

TEST(PalVyrBnlm, WeightCurveAndFiveStepInterpolation)
{
    std::vector<uint32_t> index(1024);
    std::vector<double> value(1024);
    const double params[2] = {3.0, 0.25};
    ka_pal_vyr_bnlm_build_weight_curve(index.data(), value.data(), params);
    EXPECT_EQ(index[1023], 1023u);
    EXPECT_DOUBLE_EQ(value[0], 0.75 / 4.0 + 0.25);
    EXPECT_DOUBLE_EQ(value[512], 0.75 / (4.0 - 1.5) + 0.25);

    const int32_t x[4] = {100, 0, 80, 0};
    const int32_t y[4] = {50, 0, 40, 0};
    int32_t a[10], b[10];
    ka_pal_vyr_bnlm_interp_5(a, b, x, y);
    const int32_t ea[10] = {90, 70, 50, 30, 10, 70, 50, 30, 10, 10};
    const int32_t eb[10] = {50, 40, 30, 20, 10, 40, 30, 20, 10, 0};
    EXPECT_TRUE(std::equal(ea, ea + 10, a));
    EXPECT_TRUE(std::equal(eb, eb + 10, b));
    // Negative values: the division rounds toward zero, the shift toward minus infinity.
    const int32_t nx[4] = {-7, 0, -7, 0};
    const int32_t ny[4] = {0, 0, -3, 0};
    ka_pal_vyr_bnlm_interp_5(a, b, nx, ny);
    EXPECT_EQ(a[4], 0);  // -7 / 10
    EXPECT_EQ(a[8], -1); // -7 >> 3
    EXPECT_EQ(b[8], -1); // -3 >> 2
}

// The kernels keep the shared computation as its record; the record reads the words the computation writes.
TEST(PalVyrXnr4, CommonRecordReadsTheWords)
{
    std::vector<uint8_t> payload(4 * ka_pal_xnr4_words, 0);
    const ka_isp_vyr_resolution_info history{1920, 1080, {}, 1920, 1080, {}};
    const ka_pal_vyr_xnr4_m_input xnr4 = Xnr4();
    const ka_pal_shading_poly_xnr4_input poly = Poly();
    const ka_pal_wb_gains_input wb{1.0f, 2.0f, 1.5f, 1.0f};
    ka_pal_luma_coefs_input luma{};
    luma.luma_coefs[0] = 6966;
    luma.luma_coefs[1] = 23436;
    luma.luma_coefs[2] = 2366;
    const float ccm[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    ka_pal_compute_vyr_xnr4(true, &history, &poly, xnr4, &luma, &wb, ccm, payload.data());
    ka_pal_xnr4_common common{};
    ka_pal_compute_vyr_xnr4(true, &history, &poly, xnr4, &luma, &wb, ccm, &common);
    EXPECT_EQ(common.r2, Word<float>(payload, ka_pal_xnr4_word_radius_squared));
    EXPECT_EQ(common.poly_at_max, Word<float>(payload, ka_pal_xnr4_word_poly_at_max));
    EXPECT_EQ(common.noise_max, Word<float>(payload, ka_pal_xnr4_word_noise_max));
    EXPECT_EQ(common.rad_comp_chroma, Word<float>(payload, ka_pal_xnr4_word_chroma_compensation));
    EXPECT_EQ(common.rad_comp_luma, Word<float>(payload, ka_pal_xnr4_word_luma_compensation));
    for (uint32_t k = 0; k < 5; ++k)
        EXPECT_EQ(common.poly_norm[k], Word<double>(payload, ka_pal_xnr4_word_coefficients + 2 * k)) << k;
    for (uint32_t k = 0; k < 9; ++k)
        EXPECT_EQ(common.noise_matrix[k], Word<int32_t>(payload, ka_pal_xnr4_word_noise_weights + k)) << k;
    for (uint32_t k = 0; k < 49; ++k)
    {
        EXPECT_EQ(common.gauss_mf_y[k], Word<uint32_t>(payload, ka_pal_xnr4_word_luma_kernel + k)) << k;
        EXPECT_EQ(common.gauss_mf_c[k], Word<uint32_t>(payload, ka_pal_xnr4_word_chroma_kernel + k)) << k;
    }
    for (uint32_t k = 0; k < 128; ++k)
        EXPECT_EQ(common.rad_gain_lut[k], Word<uint32_t>(payload, ka_pal_xnr4_word_radial_table + k)) << k;
    EXPECT_EQ(std::memcmp(&common, payload.data(), payload.size()), 0);
}

TEST(PalVyrXnr4, SpatialKernelsRadialModelAndColourNoise)
{
    std::vector<uint8_t> payload(4 * ka_pal_xnr4_words, 0xEE);
    const ka_isp_vyr_resolution_info history{1920, 1080, {}, 1920, 1080, {}};
    const ka_pal_vyr_xnr4_m_input xnr4 = Xnr4();
    const ka_pal_shading_poly_xnr4_input poly = Poly();
    ka_pal_luma_coefs_input luma{};
    luma.luma_coefs[0] = 6966;
    luma.luma_coefs[1] = 23436;
    luma.luma_coefs[2] = 2366;
    const ka_pal_wb_gains_input wb{1.0f, 2.0f, 1.5f, 1.0f};
    const float ccm[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    ka_pal_compute_vyr_xnr4(true, &history, &poly, xnr4, &luma, &wb, ccm, payload.data());

    for (uint32_t first : {uint32_t{ka_pal_xnr4_word_luma_kernel}, uint32_t{ka_pal_xnr4_word_chroma_kernel}})
    {
        uint32_t sum = 0;
        for (uint32_t k = 0; k < 49; ++k)
        {
            sum += Word<uint32_t>(payload, first + k);
        }
        EXPECT_EQ(sum, 128u) << first;
        EXPECT_EQ(Word<uint32_t>(payload, first + 3), Word<uint32_t>(payload, first + 45));
    }
    EXPECT_EQ(Word<float>(payload, 0), 1e6f);
    const double p = 0.002 * 1000 + 0.0002 * 1e6;
    EXPECT_FLOAT_EQ(Word<float>(payload, ka_pal_xnr4_word_poly_at_max), static_cast<float>(p));
    EXPECT_NEAR(Word<double>(payload, ka_pal_xnr4_word_coefficients + 2), 0.002 / p, 1e-9);
    EXPECT_EQ(Word<double>(payload, ka_pal_xnr4_word_coefficients), 0.0);
    EXPECT_EQ(Word<uint32_t>(payload, ka_pal_xnr4_word_radial_table), 0u);
    // e = ceil(log2(1e6 / 4096 / 127)) = 1, step 2^13 / r^2: entry i samples sqrt(i step) r, the largest radius
    // from entry 123 on.
    const double t = std::sqrt(64 * 8192.0 / 1e6) * 1000;
    const double g = (0.002 * t + 0.0002 * t * t) / p;
    EXPECT_EQ(Word<uint32_t>(payload, ka_pal_xnr4_word_radial_table + 64),
              static_cast<uint32_t>(std::lround(g * 32767)));
    EXPECT_LT(Word<uint32_t>(payload, ka_pal_xnr4_word_radial_table + 122), 32767u);
    EXPECT_EQ(Word<uint32_t>(payload, ka_pal_xnr4_word_radial_table + 123), 32767u);
    EXPECT_EQ(Word<uint32_t>(payload, ka_pal_xnr4_word_radial_table + 127), 32767u);
    EXPECT_FLOAT_EQ(Word<float>(payload, ka_pal_xnr4_word_chroma_compensation), static_cast<float>(p * p / 4));
    EXPECT_FLOAT_EQ(Word<float>(payload, ka_pal_xnr4_word_luma_compensation), static_cast<float>(p * p));
    int32_t largest = 0;
    for (uint32_t k = 0; k < 9; ++k)
    {
        largest = std::max(largest, Word<int32_t>(payload, ka_pal_xnr4_word_noise_weights + k));
    }
    EXPECT_EQ(largest, 2048);
    EXPECT_GT(Word<float>(payload, ka_pal_xnr4_word_noise_max), 0.0f);

    // rad_enable 0: r^2, P and the coefficients still, the table zero.
    ka_pal_vyr_xnr4_m_input off = xnr4;
    off.rad_enable = 0;
    ka_pal_compute_vyr_xnr4(true, &history, &poly, off, &luma, &wb, ccm, payload.data());
    EXPECT_EQ(Word<uint32_t>(payload, ka_pal_xnr4_word_radial_table + 127), 0u);
    EXPECT_FLOAT_EQ(Word<float>(payload, ka_pal_xnr4_word_poly_at_max), static_cast<float>(p));

    // Without the radial flag: r^2 1.0, P 0 and no compensation.
    ka_pal_compute_vyr_xnr4(false, nullptr, nullptr, xnr4, &luma, &wb, ccm, payload.data());
    EXPECT_EQ(Word<float>(payload, 0), 1.0f);
    EXPECT_EQ(Word<float>(payload, ka_pal_xnr4_word_poly_at_max), 0.0f);
    EXPECT_EQ(Word<float>(payload, ka_pal_xnr4_word_luma_compensation), 0.0f);
    EXPECT_EQ(Word<uint32_t>(payload, ka_pal_xnr4_word_radial_table + 127), 0u);
}

TEST(PalVyrXnr4, NarrowKernelAndTheStops)
{
    std::vector<uint8_t> payload(4 * ka_pal_xnr4_words, 0xEE);
    ka_pal_vyr_xnr4_m_input xnr4 = Xnr4();
    xnr4.spatial_sigma_mf_y = 1;
    const ka_pal_shading_poly_xnr4_input poly = Poly();
    const ka_isp_vyr_resolution_info empty{0, 1080, {}, 0, 1080, {}};
    {
        LogCapture log;
        ka_pal_compute_vyr_xnr4(true, &empty, &poly, xnr4, nullptr, nullptr, nullptr, payload.data());
        ASSERT_EQ(g_lines.size(), 1u);
        EXPECT_EQ(g_lines[0], "REZIR: ERROR: Invalid resolution history input for xnr4");
    }
    // All weight in the centre: 128 does not fit 7 bits and clamps to 127.
    EXPECT_EQ(Word<uint32_t>(payload, ka_pal_xnr4_word_luma_kernel + 24), 127u);
    EXPECT_EQ(Word<uint32_t>(payload, ka_pal_xnr4_word_luma_kernel + 23), 0u);
    EXPECT_EQ(Word<uint32_t>(payload, 0), 0xEEEEEEEEu); // stopped before the radial words
    const ka_isp_vyr_resolution_info history{1920, 1080, {}, 1920, 1080, {}};
    {
        LogCapture log;
        ka_pal_compute_vyr_xnr4(true, &history, nullptr, xnr4, nullptr, nullptr, nullptr, payload.data());
        ASSERT_EQ(g_lines.size(), 1u);
        EXPECT_EQ(g_lines[0], "REZIR: ERROR: XNR4MF: lens shading analysis results not found!");
    }
    // A polynomial that is 0 at the largest radius keeps the model flat instead of dividing by it.
    ka_pal_shading_poly_xnr4_input zero = poly;
    zero._polynomCoefficients[1] = zero._polynomCoefficients[2] = 0.0f;
    ka_pal_compute_vyr_xnr4(true, &history, &zero, xnr4, nullptr, nullptr, nullptr, payload.data());
    EXPECT_EQ(Word<double>(payload, ka_pal_xnr4_word_coefficients + 2), 0.0);
    EXPECT_EQ(Word<uint32_t>(payload, ka_pal_xnr4_word_radial_table + 100), 0u);
    EXPECT_EQ(Word<uint32_t>(payload, ka_pal_xnr4_word_noise_max), 0xEEEEEEEEu); // no colour inputs
}
