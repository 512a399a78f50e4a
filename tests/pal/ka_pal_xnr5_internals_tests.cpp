/*
 * Checks the building blocks of the XNR5 computation one at a time, with small tables whose
 * results can be worked out by hand. The noise-model tests turn 32 linear samples into
 * normalisation factors and a piecewise-linear curve of logarithmic levels, where 128 levels stand
 * for one halving. Further tests cover the multi-exposure inputs of that model, from exposure
 * times to ratios to knots. The curve tests then follow white balance and lens shading into the
 * same kind of levels. The helpers at the top build flat inputs, so that a test changes just the
 * sample it is about.
 */
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_xnr5_internals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace
{

// Flat noise table on 32 positions from 0 to 33 x 31 = 1023. A test overwrites single entries to
// set the maximum or to place a dip at a known position.
struct Table
{
    int32_t positions[32];
    int32_t noise[32];
    explicit Table(int32_t value)
    {
        for (int32_t i = 0; i < 32; ++i)
        {
            positions[i] = 33 * i;
            noise[i] = value;
        }
    }
};

struct Result
{
    ka_pal_xnr5_basefunc f{};
    // No valid shift is negative, so -1 shows that the model did not store one.
    int32_t shift = -1;
};

// Runs the model without multi-exposure parameters or channel state, which selects knot mode. Null
// knots stand for the built-in set, whose second knot is 64.
Result KnotModel(const Table &t, int32_t band, bool shift_mode, const int32_t *knots = nullptr)
{
    Result r;
    ka_pal_xnr5_compute_noise_model(t.positions, t.noise, knots, nullptr, nullptr, &r.f, &r.shift, band, shift_mode);
    return r;
}

// With the E and F factors at 1, the product of the three factors is the D factor alone, so a test
// can steer it with one number.
ka_pal_xnr5_channel_state FlatState(float factor)
{
    ka_pal_xnr5_channel_state s{};
    std::fill(std::begin(s.factor_d), std::end(s.factor_d), factor);
    std::fill(std::begin(s.factor_e), std::end(s.factor_e), 1.0f);
    std::fill(std::begin(s.factor_f), std::end(s.factor_f), 1.0f);
    return s;
}

} // namespace

TEST(PalXnr5NoiseModel, AllZeroTableIsTheQuietestCurve)
{
    const Table zero(0);
    const Result plain = KnotModel(zero, ka_pal_xnr5_band_mf, false);
    EXPECT_EQ(plain.shift, 0);
    // A maximum of 0 would mean a division by 0. The factors take the largest 16-bit value
    // instead, and the levels go to the quietest, 1023.
    EXPECT_EQ(plain.f.normfactor_y, 65535);
    EXPECT_EQ(plain.f.normfactor_uv, 65535);
    for (int32_t j = 0; j < 4; ++j)
    {
        EXPECT_EQ(plain.f.y[j], 1023);
        EXPECT_EQ(plain.f.slope[j], 0);
    }
    EXPECT_EQ(plain.f.x[0], 0);
    EXPECT_EQ(plain.f.x[4], 1023);

    const Result shifted = KnotModel(zero, ka_pal_xnr5_band_mf, true);
    // 65535 needs four halvings to fit into 12 bits: after three it is still 8191, after four it
    // is 4095.
    EXPECT_EQ(shifted.shift, 4);
    EXPECT_EQ(shifted.f.normfactor_y, 4095);
    EXPECT_EQ(shifted.f.normfactor_uv, 4095);
}

TEST(PalXnr5NoiseModel, ShiftBringsTheFactorToTwelveBits)
{
    // normfactor_y = round(4096 * 65535 / (128 M)): M 512 gives 4096 (one past 12 bits), M 513 gives 4088.
    struct Case
    {
        int32_t max;
        int32_t factor_before;
        int32_t shift;
    } cases[] = {{512, 4096, 1}, {513, 4088, 0}, {233, 9001, 2}};
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.max);
        Table t(1);
        // One raised entry sets the maximum of the table, and the factor depends on that maximum
        // alone. For 233 the factor is 9001; one halving leaves 4500, still above 4095, so the
        // shift is 2.
        t.noise[7] = c.max;
        EXPECT_EQ(KnotModel(t, ka_pal_xnr5_band_lf, false).f.normfactor_y, c.factor_before);
        const Result r = KnotModel(t, ka_pal_xnr5_band_lf, true);
        EXPECT_EQ(r.shift, c.shift);
        EXPECT_EQ(r.f.normfactor_y, c.factor_before >> c.shift);
        // Outside the HF band the chroma factor takes the shift found for the luma factor, even
        // where it would already fit by itself.
        EXPECT_EQ(r.f.normfactor_uv, KnotModel(t, ka_pal_xnr5_band_lf, false).f.normfactor_uv >> c.shift);
    }
}

TEST(PalXnr5NoiseModel, HfShiftFollowsTheChromaFactorAndVhfLiftsItsLevels)
{
    // M 2048: normfactor_y 1024 (no halving), normfactor_uv 256. HF takes its shift from the chroma factor.
    Table t(2048);
    t.noise[0] = 1024; // half the maximum: level 128 at knot 0
    const Result hf = KnotModel(t, ka_pal_xnr5_band_hf, true);
    // 2048 gives a luma factor that already fits, so this row holds the case in which no shift is
    // due.
    EXPECT_EQ(hf.shift, 0);
    // A quieter table pushes both factors past 4095: VHF levels move up by 128 per halving.
    Table q(100);
    q.noise[0] = 50;
    const Result plain = KnotModel(q, ka_pal_xnr5_band_vhf, false);
    const Result vhf = KnotModel(q, ka_pal_xnr5_band_vhf, true);
    const Result mf = KnotModel(q, ka_pal_xnr5_band_mf, true);
    ASSERT_GT(vhf.shift, 0);
    EXPECT_EQ(plain.f.y[0], 128);
    // Entry 0 is half the maximum and has level 128; three halvings add 384, giving 512, with 1023
    // as the upper limit. MF keeps 128 because its own curve does not carry the shift.
    EXPECT_EQ(vhf.f.y[0], std::min(128 + 128 * vhf.shift, 1023));
    EXPECT_EQ(mf.f.y[0], 128);
}

TEST(PalXnr5NoiseModel, KnotsReadTheTableExactlyOrBetweenEntries)
{
    Table t(1000);
    t.noise[2] = 250;  // position 66
    t.noise[31] = 125; // position 1023
    // The knots 66, 99 and 1023 lie on table positions 2, 3 and 31, so no interpolation is
    // involved. The last, 2000, lies beyond the table.
    const int32_t knots[5] = {0, 66, 99, 1023, 2000};
    const Result r = KnotModel(t, ka_pal_xnr5_band_mf, false, knots);
    EXPECT_EQ(r.f.y[0], 0);
    EXPECT_EQ(r.f.y[1], 256); // 250 / 1000 is two halvings
    EXPECT_EQ(r.f.y[2], 0);
    EXPECT_EQ(r.f.y[3], 384); // 125 / 1000: three halvings
    // The knot past the last position takes entry 31: the last segment is flat.
    EXPECT_EQ(r.f.slope[3], 0);
    // Slopes are stored as level per position times 1024 and rounded: 256 / 66 x 1024 gives 3972.
    EXPECT_EQ(r.f.slope[0], std::lround(256.0 / 66 * 1024));
    EXPECT_EQ(r.f.x[4], 2000);

    // Halfway between positions 33 (1000) and 66 (250): 625.
    const int32_t mid[5] = {0, 49, 128, 256, 1023};
    Table u(1000);
    u.noise[2] = 250;
    const Result m = KnotModel(u, ka_pal_xnr5_band_mf, false, mid);
    // Knot 49 lies 16/33 of the way from position 33 to 66, so the interpolated value is about
    // 636.4 and its level 83. Interpolation takes place on the linear values, before the
    // logarithm.
    const float value = 1000.0f * (1 - 16.0f / 33) + 250.0f * (16.0f / 33);
    EXPECT_EQ(m.f.y[1], static_cast<int32_t>(std::round(-std::log2(value / 1000.0f) * 128)));
}

TEST(PalXnr5NoiseModel, HdrModeRaisesASmallFactorProductToTheFloor)
{
    Table t(65535);
    // Two equal ratios of 4 count as a single one, so the curve has its knee at 0.5 x 1023, cut to
    // 511, and the second level field goes unused.
    ka_pal_xnr5_hdr_params hdr{1, 4.0f, 4.0f, 0.5f, 0.25f};
    struct Case
    {
        float factor;
        int32_t normfactor_y;
        int32_t normfactor_uv;
        bool scaled;
    } cases[] = {
        {0.001f, 4095, 1026, true},   // g below the floor: raised to 0.0078
        {0.0078f, 4095, 1026, false}, // on the floor: left
        {0.5f, 64, 16, false},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.factor);
        // The state is built anew for each case because the model writes the curve scale back into
        // it.
        ka_pal_xnr5_channel_state state = FlatState(c.factor);
        Result r;
        ka_pal_xnr5_compute_noise_model(t.positions, t.noise, nullptr, &hdr, &state, &r.f, &r.shift,
                                        ka_pal_xnr5_band_vhf, false);
        // At the floor the luma factor would be 32 / 0.0078 = 4102.6 and is held at 4095, although
        // shift mode is off. The chroma factor, 8 / 0.0078 = 1025.6, stays below the limit and
        // rounds to 1026.
        EXPECT_EQ(r.f.normfactor_y, c.normfactor_y);
        EXPECT_EQ(r.f.normfactor_uv, c.normfactor_uv);
        EXPECT_FLOAT_EQ(state.curve[0], 1.0f);
        // One ratio: knots {0, Ts, 1023, ...}, level 0 from mean / 4^(1/2) = one halving, plus the curve scale.
        EXPECT_EQ(r.f.x[1], 511);
        EXPECT_EQ(r.f.x[2], 1023);
        // What raising the product takes out of the factors returns as levels: 0.001 to 0.0078 is
        // a ratio of 7.8, worth 379 levels. Nothing is added when the product already stands on
        // the floor.
        const int32_t scale_levels = c.scaled ? static_cast<int32_t>(std::lround(-128 * std::log2(0.001 / 0.0078))) : 0;
        EXPECT_NEAR(r.f.y[0], 128 + scale_levels, 1);
        EXPECT_NEAR(r.f.y[1], scale_levels, 1);
        // Both ends of the first segment belong to the same exposure, so the curve steps at the
        // knee and does not slope towards it.
        EXPECT_EQ(r.f.slope[0], 0);
    }
    // Without valid parameters the same call is knot mode and leaves the state alone.
    hdr.valid = 0;
    ka_pal_xnr5_channel_state state = FlatState(0.5f);
    Result r;
    ka_pal_xnr5_compute_noise_model(t.positions, t.noise, nullptr, &hdr, &state, &r.f, &r.shift, ka_pal_xnr5_band_vhf,
                                    false);
    EXPECT_EQ(state.curve[0], 0.0f);
    EXPECT_EQ(r.f.x[1], 64);
}

TEST(PalXnr5NoiseModel, HdrLevelsOfOneAndTwoRatios)
{
    int32_t values[32];
    std::fill(values, values + 32, 65535);
    float levels[5];
    double slopes[4];
    ka_pal_xnr5_basefunc f{};
    // b1 1.0 is not above 1: one ratio.
    ka_pal_xnr5_compute_hdr_levels(values, {1, 16.0f, 1.0f, 1.0f, 0.5f}, 1.0f, &f, levels, slopes);
    EXPECT_EQ(f.x[1], 1023);
    EXPECT_EQ(f.x[2], 1023);
    EXPECT_EQ(levels[0], 256.0f); // 16^(1/2) = 4: two halvings
    EXPECT_EQ(levels[1], 0.0f);
    // Two ratios: knots {0, Tm, Ts, 1023, 1023}.
    ka_pal_xnr5_compute_hdr_levels(values, {1, 16.0f, 4.0f, 1.0f, 0.5f}, 1.0f, &f, levels, slopes);
    EXPECT_EQ(f.x[1], 511);
    EXPECT_EQ(f.x[2], 1023);
    EXPECT_EQ(levels[0], 256.0f);
    EXPECT_EQ(levels[1], 128.0f);
    EXPECT_EQ(levels[2], 0.0f);
    // Equal ratios count as one.
    ka_pal_xnr5_compute_hdr_levels(values, {1, 4.0f, 4.0f, 0.25f, 0.5f}, 1.0f, &f, levels, slopes);
    EXPECT_EQ(f.x[1], 255);
    EXPECT_EQ(levels[1], 0.0f);
}

TEST(PalXnr5NoiseModel, ExposureRatiosAndTheirLimits)
{
    auto exposure = std::make_unique<ka_pal_exposure_input>();
    // The times are deliberately out of order. The function uses the first n, sorts them and
    // divides by the shortest: for n = 4 that is 1600, 400, 200 and 100, hence 16, 4, 2 and 1.
    const int32_t times[5] = {100, 1600, 400, 200, 50};
    std::copy(times, times + 5, exposure->exposure_times);
    struct Case
    {
        int32_t n;
        int32_t count;
        float ratios[4];
    } cases[] = {
        {0, 0, {1.0f}}, {1, 0, {1.0f}}, {2, 1, {16.0f, 1.0f}}, {4, 3, {16.0f, 4.0f, 2.0f, 1.0f}}, {5, 0, {1.0f}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.n);
        exposure->num_of_exposures = c.n;
        int32_t count = -1;
        float ratios[4] = {};
        ka_pal_xnr5_compute_exposure_ratios(&count, ratios, exposure.get());
        EXPECT_EQ(count, c.count);
        // The loop runs up to and including count, because a closing 1.0 for the shortest exposure
        // follows the counted ratios.
        for (int32_t i = 0; i <= c.count; ++i)
        {
            EXPECT_EQ(ratios[i], c.ratios[i]) << i;
        }
    }
    // A shortest exposure of 0 gives no ratio to divide by.
    exposure->num_of_exposures = 2;
    exposure->exposure_times[0] = 0;
    int32_t count = 0;
    float ratios[4] = {};
    ka_pal_xnr5_compute_exposure_ratios(&count, ratios, exposure.get());
    EXPECT_EQ(ratios[0], 1.0f);
    const int32_t a = 3, b = 5;
    // The comparison puts the larger value first, so -1 means that the first argument stays in
    // front.
    EXPECT_EQ(ka_pal_xnr5_compare_descending(&b, &a), -1);
    EXPECT_EQ(ka_pal_xnr5_compare_descending(&a, &b), 1);
    EXPECT_EQ(ka_pal_xnr5_compare_descending(&a, &a), 0);
}

TEST(PalXnr5NoiseModel, HdrParametersFromTheExposureState)
{
    auto exposure = std::make_unique<ka_pal_exposure_input>();
    *exposure = {};
    exposure->num_of_exposures = 2;
    exposure->exposure_times[0] = 1600;
    exposure->exposure_times[1] = 100;
    for (int32_t i = 0; i < 10; ++i)
    {
        exposure->analog_gain[i] = 1.0f;
        exposure->digital_gain[i] = 1.0f;
    }
    auto dol = std::make_unique<ka_pal_dol_input>();
    *dol = {};
    dol->long_maps_burnt_threshold = 1023;
    dol->med_maps_burnt_threshold = 512;
    ka_pal_xnr5_hdr_params out{};
    // Neither the stream nor the mode record is needed here: both may be null, and the result is
    // still marked valid.
    ka_pal_xnr5_compute_lut(1023.0f, 1023.0f, nullptr, exposure.get(), dol.get(), nullptr, &out);
    EXPECT_EQ(out.valid, 1);
    EXPECT_EQ(out.ratio0, 16.0f);
    EXPECT_EQ(out.ratio1, 1.0f);
    // No stream record: 15 bits. medium = sqrt((2^15 / 16 * (1023 * 1023 / 1048575) - 1) / 32767).
    const double medium = std::sqrt((32768.0 / 16 * (1023.0 * 1023 / 1048575) - 1) / 32767);
    EXPECT_NEAR(out.medium_level, medium, 1e-6);
    EXPECT_NEAR(out.short_level, medium, 1e-6);
    // Mode 1: the headroom is log2(ratio) plus the stream's bits; above 15 bits it moves to 20.
    ka_pal_xnr5_stream_record stream{};
    ka_pal_xnr5_exposure_mode_record mode{};
    mode.words[33] = 1;
    stream.fields[8] = 12; // 12 + log2(16) = 16 > 15
    ka_pal_xnr5_compute_lut(1023.0f, 1023.0f, &stream, exposure.get(), dol.get(), &mode, &out);
    const double medium20 = std::sqrt((1048576.0 / 16 * (1023.0 * 1023 / 1048575) - 1) / 1048575);
    // The 15-bit and 20-bit ranges give about 0.24970 and 0.24975, so the tolerance has to be this
    // tight to tell them apart.
    EXPECT_NEAR(out.medium_level, medium20, 1e-6);
    stream.fields[8] = 11; // exactly 15: stays
    ka_pal_xnr5_compute_lut(1023.0f, 1023.0f, &stream, exposure.get(), dol.get(), &mode, &out);
    EXPECT_NEAR(out.medium_level, medium, 1e-6);
    // Mode 1 with two ratios takes the medium burnt threshold for the short level.
    exposure->num_of_exposures = 3;
    exposure->exposure_times[2] = 25;
    ka_pal_xnr5_compute_lut(1023.0f, 1023.0f, &stream, exposure.get(), dol.get(), &mode, &out);
    EXPECT_EQ(out.ratio0, 64.0f);
    EXPECT_EQ(out.ratio1, 4.0f);
    // The times 1600, 100 and 25 give the ratios 64 and 4. The range is 20 bits, as 11 + log2(64)
    // = 17 exceeds 15, and the short level divides by the second ratio.
    EXPECT_NEAR(out.short_level, std::sqrt((1023.0 * 512 / 1048575 * (1048576.0 / 4) - 1) / 1048575), 1e-6);
    // Any other mode counts 15 bits on top of the ratio: 20 whatever the stream says.
    exposure->num_of_exposures = 2;
    stream.fields[8] = 0;
    ka_pal_xnr5_compute_lut(1023.0f, 1023.0f, &stream, exposure.get(), dol.get(), nullptr, &out);
    // The total is 15 + log2(16) = 19, above 15, although the stream states 0 bits.
    EXPECT_NEAR(out.medium_level, medium20, 1e-6);
    // No exposure record: neutral levels and the ratio 1.0 instead of a division by an empty list.
    ka_pal_xnr5_compute_lut(1023.0f, 1023.0f, nullptr, nullptr, dol.get(), nullptr, &out);
    EXPECT_EQ(out.valid, 1);
    EXPECT_EQ(out.ratio0, 1.0f);
    EXPECT_EQ(out.short_level, 0.0f);
    EXPECT_EQ(out.medium_level, 0.0f);
}

TEST(PalXnr5NoiseModel, StaticTableAndGammaWeights)
{
    int32_t table[13];
    ka_pal_xnr5_init_static_table(table, 2);
    // Layout of the 13 words: five knots, then four levels, then four slopes. The slopes are 0
    // because all levels are equal.
    const int32_t expected[13] = {0, 64, 128, 256, 1023, 256, 256, 256, 256, 0, 0, 0, 0};
    EXPECT_TRUE(std::equal(table, table + 13, expected));

    int32_t base[32], mult[32], out[32];
    for (int32_t i = 0; i < 32; ++i)
    {
        base[i] = 33 * i;
        mult[i] = 1000;
    }
    // e = 1: cap 2, g = -1/6. Position 0 counts as 1: 2^(10/6) = 3.17 is capped at 2.
    const float g = 1.0f / (-5.0f - 1.0f);
    ka_pal_xnr5_compute_weights(2, base, mult, g, 10, out);
    EXPECT_EQ(out[0], 2000);
    // With g negative the weight falls as the position rises. Position 33 gives about 1773, and
    // 1023 gives 1000, as it nearly equals 2^10, where the factor is 1.
    EXPECT_EQ(out[31], static_cast<int32_t>(std::lround(1000 * std::pow(1023.0, g) * std::exp2(-10.0 * g))));
    EXPECT_LT(out[31], out[1]);
}

TEST(PalXnr5Curves, PiecewiseLinearEvaluationAndSum)
{
    const int32_t x[5] = {0, 100, 100, 200, 300};
    const int32_t y[5] = {0, 1000, 50, 2000, 3000};
    // The knot 100 appears twice and forms a step. An input of 50 uses the segment before it, and
    // 150 the one that starts from the second level: (50 + 2000) / 2 = 1025.
    EXPECT_FLOAT_EQ(ka_pal_xnr5_pwl_eval(x, y, 5, 50), 500.0f);
    EXPECT_FLOAT_EQ(ka_pal_xnr5_pwl_eval(x, y, 5, 150), 1025.0f);
    // The last knot counts as outside, since a segment includes its start but not its end. The
    // first segment is then extended, and with slope 10 it gives 3000 at 300.
    EXPECT_FLOAT_EQ(ka_pal_xnr5_pwl_eval(x, y, 5, 300), 3000.0f - 3000.0f + 300 * 10.0f); // outside: first segment
    EXPECT_FLOAT_EQ(ka_pal_xnr5_pwl_eval(x, y, 5, -10), -100.0f);
    const int32_t flat_x[5] = {7, 7, 7, 7, 7};
    // Equal knots have no width to divide by, so the first level is returned for any input.
    EXPECT_FLOAT_EQ(ka_pal_xnr5_pwl_eval(flat_x, y, 5, 1000), 0.0f);

    ka_pal_xnr5_pwl3 curves{};
    for (int32_t k = 0; k < 5; ++k)
    {
        curves.x_d[k] = curves.x_e[k] = curves.x_f[k] = 1000 * k;
    }
    struct Case
    {
        int32_t level;
        int32_t sum;
    } cases[] = {{1365, 4095}, {1364, 4092}, {-5, 0}, {1, 3}};
    for (const Case &c : cases)
    {
        std::fill(curves.y_d, curves.y_d + 5, c.level);
        std::copy(curves.y_d, curves.y_d + 5, curves.y_e);
        std::copy(curves.y_d, curves.y_d + 5, curves.y_f);
        // Three equal curves are added: 3 x 1365 = 4095, the 12-bit top. A negative sum of -15 is
        // held at 0.
        EXPECT_EQ(ka_pal_xnr5_pwl_sum(curves, 10, 10, 10), c.sum) << c.level;
    }
}

TEST(PalXnr5Curves, WhiteBalanceFactorCurves)
{
    ka_pal_xnr5_channel_state s = FlatState(1.0f);
    for (int32_t i = 0; i < 16; ++i)
    {
        s.factor_d[i] = 1.0f / static_cast<float>(1 << (i / 4)); // 1, 1/2, 1/4, 1/8 by quarter
    }
    s.factor_e[0] = 0.0f;
    // Three pairs of start and end gain, for D, E and F in turn. Gains are scaled by 128, so 1.0
    // to 4.0 becomes 128 to 512.
    const float range[6] = {1.0f, 4.0f, 2.0f, 2.0f, 0.0f, 1.5f};
    std::copy(range, range + 6, s.wbg_range);
    ka_pal_xnr5_pwl3 p{};
    ka_pal_xnr5_compute_radial(s, &p);
    // The five knots stand for entries 0, 3, 7, 11 and 15 of the 16 factors, so they are not
    // evenly spaced: 128 + 384 x 3 / 15 = 204.8, stored as 205. The levels are read at those same
    // entries.
    const int32_t xd[5] = {128, 205, 307, 410, 512};
    const int32_t yd[5] = {0, 0, 128, 256, 384};
    EXPECT_TRUE(std::equal(xd, xd + 5, p.x_d));
    EXPECT_TRUE(std::equal(yd, yd + 5, p.y_d));
    // Start equal to end: five equal knots, every input evaluates to the first level.
    for (int32_t k = 0; k < 5; ++k)
    {
        EXPECT_EQ(p.x_e[k], 256);
    }
    EXPECT_EQ(p.y_e[0], 1023); // a zero factor is the quietest level
    EXPECT_FLOAT_EQ(ka_pal_xnr5_pwl_eval(p.x_e, p.y_e, 5, 9999), 1023.0f);
    EXPECT_EQ(p.x_f[4], 192);
}

TEST(PalXnr5Curves, SpatialLimits)
{
    struct Case
    {
        int32_t enable, threshold, strength;
        int32_t bypass, slope, threshold_out, strength_out;
    } cases[] = {
        {0, 500, 500, 1, 107, 0, 1023},        {1, 500, 3, 0, 0, 500, 3},        {1, 500, 4, 0, 1, 500, 4},
        {1, 2000, 20000, 0, 4095, 1023, 1023}, {1, -1, 12797, 0, 4095, 0, 1023}, {1, 1023, 12796, 0, 4094, 1023, 1023},
        {1, 1024, -50, 0, 0, 1023, 0},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.strength);
        // Starting from -1 shows that all five outputs are written, the constant 0 included.
        int32_t o[5] = {-1, -1, -1, -1, -1};
        ka_pal_xnr5_set_limits(c.enable, c.threshold, c.strength, &o[0], &o[1], &o[2], &o[3], &o[4]);
        EXPECT_EQ(o[0], c.bypass);
        EXPECT_EQ(o[1], c.slope);
        EXPECT_EQ(o[2], c.threshold_out);
        EXPECT_EQ(o[3], c.strength_out);
        EXPECT_EQ(o[4], 0);
    }
}

TEST(PalXnr5Curves, RadialFitAndPowerCurve)
{
    auto grid = std::make_unique<ka_pal_shading_table_input>();
    std::fill(std::begin(grid->channel_gr), std::end(grid->channel_gr), 1.0f);
    grid->width = 16;
    grid->height = 12;
    ka_pal_xnr5_radial_fit fit{};
    ka_pal_xnr5_fit_gain_curve(1600, 1200, grid.get(), &fit);
    EXPECT_TRUE(std::all_of(fit.c + 1, fit.c + 5, [](double c) { return c == 0.0; }));

    // Gains rising with r^2: the fit takes it into c2.
    const float step = 100.0f;
    for (int32_t j = 0; j < 12; ++j)
    {
        for (int32_t i = 0; i < 16; ++i)
        {
            // Coordinates of the cell centre relative to the image centre: 16 x 12 cells over 1600
            // x 1200 are 100 wide, so the first lies at 50 - 800 = -750.
            const float x = step * 0.5f - 800 + i * step, y = step * 0.5f - 600 + j * step;
            grid->channel_gr[j * 16 + i] = 1.0f + 1e-6f * (x * x + y * y);
        }
    }
    ka_pal_xnr5_fit_gain_curve(1600, 1200, grid.get(), &fit);
    EXPECT_NEAR(fit.c[2], 1e-6, 1e-8);
    EXPECT_NEAR(fit.c[1], 0.0, 1e-6);

    // A grid of more cells than the planes hold, or none, is a flat fit.
    for (const auto &size : {std::pair{0, 12}, std::pair{129, 128}, std::pair{16, -1}})
    {
        grid->width = size.first;
        grid->height = size.second;
        ka_pal_xnr5_fit_gain_curve(1600, 1200, grid.get(), &fit);
        EXPECT_EQ(fit.c[2], 0.0) << size.first;
    }

    int32_t knots[4], levels[3], slopes[3];
    ka_pal_xnr5_radial_fit neutral{{1.0, 1e-8, -1e-8, 0.0, 1e-8}};
    // Coefficients up to 1e-8 in size count as no shading. The knots collapse to 0, 1, 2, 3 and
    // the levels to 384, which is -128 log2(1 / 8).
    ka_pal_xnr5_compute_power_curve(neutral, 1000.0, 128, knots, levels, slopes);
    EXPECT_EQ(knots[3], 3);
    EXPECT_EQ(levels[0], 384);
    EXPECT_EQ(levels[2], 384);
    EXPECT_EQ(slopes[1], 0);
    // One step past the neutral band: the curve is sampled, and the smallest excess already costs a level.
    ka_pal_xnr5_radial_fit tiny{{1.0, 1.1e-8, 0.0, 0.0, 0.0}};
    ka_pal_xnr5_compute_power_curve(tiny, 1000.0, 128, knots, levels, slopes);
    EXPECT_EQ(knots[3], 1023);
    EXPECT_EQ(levels[0], 384);
    // Levels are rounded down, so a value a hair above 1 already drops from 384 to 383.
    EXPECT_EQ(levels[1], 383);

    // c2 = 1e-6 over knot * s squared pixels, gain 128: v = 1e-6 z, L = floor(-128 log2((v + 1) / 8)).
    ka_pal_xnr5_radial_fit quadratic{{1.0, 0.0, 1e-6, 0.0, 0.0}};
    // s converts a knot into squared pixels, so that knot 1023 is the corner at 800, 600. Knot 341
    // is then a third of 1e6, v is 0.333 and the level 330; knot 682 gives 289.
    const double s = (800.0 * 800 + 600.0 * 600) / 1023;
    ka_pal_xnr5_compute_power_curve(quadratic, s, 128, knots, levels, slopes);
    int32_t l[4];
    for (int32_t k = 0; k < 4; ++k)
    {
        l[k] = static_cast<int32_t>(std::floor(-128 * std::log2((1e-6 * 341 * k * s + 1) / 8)));
    }
    EXPECT_EQ(levels[0], 384);
    EXPECT_EQ(levels[1], l[1]);
    EXPECT_EQ(levels[2], l[2]);
    EXPECT_EQ(slopes[2], static_cast<int32_t>(std::floor((l[3] - l[2]) / 341.0 * 1024)));
    // A negative gain that drives the logarithm's argument below 0 is the quietest level, not a crash.
    ka_pal_xnr5_compute_power_curve(quadratic, s, -256000, knots, levels, slopes);
    EXPECT_EQ(levels[2], 1023);
}
