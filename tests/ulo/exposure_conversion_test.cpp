/*
 * Checks the arithmetic between exposure settings and sensor units: microseconds to whole lines
 * plus leftover pixels, gain to codes for three kinds of gain table, and ISO to a chain of gain
 * stages. Small builders make the descriptors and raw byte blocks, and tables of cases run through
 * the ka_exc_ functions, with several results converted back. A return of 0 means success and 32 a
 * refused input. Each stage fixture owns the table its stage points into, so it must outlive any
 * copy of that stage.
 */
#include "ulo/sensor/ka_ulo_sensor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
// The clock is in pixels per microsecond (MHz) and the line length in pixels, so line_length /
// clock is the line time in microseconds. Fields without a parameter stay zero.
ka_ulo_ae_sensor_descriptor Sensor(float clock, uint16_t line_length, uint16_t fine_min = 0, uint16_t fine_margin = 0,
                                   uint16_t coarse_min = 1)
{
    ka_ulo_ae_sensor_descriptor d{};
    d.pixel_clock = clock;
    d.line_length = line_length;
    d.fine_integration_min = fine_min;
    d.fine_integration_margin = fine_margin;
    d.coarse_integration_min = coarse_min;
    return d;
}

std::vector<uint8_t> Limits(uint32_t coarse_max, uint32_t line_length_max)
{
    // The block is addressed by byte offset, hence memcpy rather than a cast, which could be
    // misaligned. Both offsets plus four bytes must fit in the 24.
    std::vector<uint8_t> r(24, 0);
    memcpy(&r[ka_cmc_limits_coarse_max_offset], &coarse_max, 4);
    memcpy(&r[ka_cmc_limits_line_length_max_offset], &line_length_max, 4);
    return r;
}

std::vector<uint8_t> Sensitivity(uint16_t base)
{
    std::vector<uint8_t> r(16, 0);
    memcpy(&r[ka_cmc_sensitivity_base_offset], &base, 2);
    return r;
}

// The stage points at this object's own array: a copied PairStage would still refer to the pairs
// of the original.
struct PairStage
{
    ka_cmc_gain_pair pairs[3] = {{1.0f, 10}, {2.0f, 20}, {4.0f, 40}};
    ka_cmc_gain_stage stage{ka_cmc_stage_analog, ka_cmc_gain_table_pairs, 0, 3, nullptr, pairs, nullptr};
};

// Codes 16 to 255 in steps of 2 with 4 fraction bits: gain is code / 16, so code 24 is 1.5.
struct FixedStage
{
    ka_cmc_gain_fixed_point fixed{16, 255, 2, 4};
    ka_cmc_gain_stage stage{ka_cmc_stage_digital, ka_cmc_gain_table_fixed_point, 0, 0, nullptr, nullptr, &fixed};
};

// Two segments: codes 0..100 give gain 1 + code / 100 (m0 1, c0 100, c1 100), codes 128..228 gain 2.5 + ...
struct SegmentStage
{
    // The second segment also follows (code + c0) / c1: code 128 gives (128 + 122) / 100 = 2.5.
    // Codes move in steps of 4, and 101 to 127 belong to neither segment.
    ka_cmc_gain_segment segments[2] = {{1.0f, 2.0f, 0, 100, 4, 1, 100, 0, 100, 0},
                                       {2.5f, 4.0f, 128, 228, 4, 1, 122, 0, 100, 0}};
    ka_cmc_gain_stage stage{ka_cmc_stage_analog, ka_cmc_gain_table_segments, 2, 0, segments, nullptr, nullptr};
};
} // namespace

TEST(ExposureConversion, TimeToLines)
{
    struct Case
    {
        const char *what;
        ka_ulo_ae_sensor_descriptor sensor;
        uint32_t time;
        bool limits;
        uint16_t coarse, fine;
    };
    // The fine time must lie between its minimum and line_length minus its margin. For 1000 us at
    // 100 MHz the 100,000 pixels make 100 lines and 0 left over, below the minimum of 10, so one
    // line is given up and the fine part becomes 1000 - 100 = 900. Between 2^24 and 2^25 floats
    // are 2 apart, so 199 x 100001 = 19,900,199 is held as 19,900,200: 4975 lines and 200 pixels.
    const Case cases[] = {
        {"plain", Sensor(100, 1000, 10, 100, 1), 1234, false, 123, 400},
        {"remainder above the longest fine time", Sensor(100, 1000, 10, 100, 1), 1000, false, 99, 900},
        {"coarse raised to its minimum", Sensor(100, 1000, 10, 100, 2), 5, false, 2, 10},
        {"shorter than the shortest fine time", Sensor(100, 1000, 50, 100, 2), 0, false, 2, 50},
        {"no fine range", Sensor(100, 1000, 10, 990, 1), 1234, false, 123, 10},
        {"capped at 65535 without limits", Sensor(100, 10, 0, 0, 1), 100000, false, 65535, 0},
        {"capped by the limits", Sensor(100, 1000, 10, 100, 1), 1000000, true, 3000, 900},
        // 100 ms at 200 MHz is 20,000,000 pixels, which single precision holds exactly.
        {"above 2^24 pixels", Sensor(200, 4000, 0, 0, 1), 100000, false, 5000, 0},
        {"above 2^24 pixels, remainder", Sensor(200, 3999, 0, 0, 1), 100000, false, 5001, 1001},
        // The pixel count is the single-precision product: where it differs from the exact one, the single-precision
        // count is the one the sensor gets (the exact count is in the comment).
        {"odd count above 2^24", Sensor(199, 4000, 0, 0, 1), 100001, false, 4975, 200},     // 19,900,199: 4975, 199
        {"199.2 MHz, short", Sensor(199.2f, 1000, 0, 0, 0), 5, false, 0, 996},              // 995: 0, 995
        {"199.2 MHz, remainder", Sensor(199.2f, 4000, 0, 0, 1), 66666, false, 3319, 3867},  // 3319, 3866
        {"199.2 MHz, a whole line", Sensor(199.2f, 4000, 0, 0, 1), 100000, false, 4980, 0}, // 4979, 3999
        {"96.1 MHz", Sensor(96.1f, 4000, 0, 0, 1), 100000, false, 2402, 2000},              // 2402, 1999
        {"19.2 MHz", Sensor(19.2f, 4000, 0, 0, 1), 109229, false, 524, 1197},               // 524, 1196
        {"19.2 MHz, both agree", Sensor(19.2f, 4000, 0, 0, 1), 100000, false, 480, 0},
    };
    const std::vector<uint8_t> limits = Limits(3000, 900);
    for (const Case &c : cases)
    {
        uint16_t coarse = 0, fine = 0;
        ASSERT_EQ(ka_exc_exposure_to_lines(c.limits ? limits.data() : nullptr, &c.sensor, c.time, &coarse, &fine), 0)
            << c.what;
        EXPECT_EQ(coarse, c.coarse) << c.what;
        EXPECT_EQ(fine, c.fine) << c.what;
    }
    uint16_t coarse, fine;
    // The pixel count is divided by the line length, so a length of zero has no answer and must be
    // refused.
    const ka_ulo_ae_sensor_descriptor no_line = Sensor(100, 0);
    EXPECT_EQ(ka_exc_exposure_to_lines(nullptr, &no_line, 100, &coarse, &fine), 32);
    EXPECT_EQ(ka_exc_exposure_to_lines(nullptr, nullptr, 100, &coarse, &fine), 32);
}

TEST(ExposureConversion, LinesBackToTimeWithinOneLineForEverySensorMode)
{
    // The simulated sensor's modes: full 4096 x 3072 and 4096 x 2304 at 30 fps, binned 2048 x 1152 at 30 and 60.
    const ka_ulo_ae_sensor_descriptor modes[] = {Sensor(422.4f, 4400, 8, 64, 2), Sensor(422.4f, 4400, 8, 64, 2),
                                                 Sensor(211.2f, 2200, 8, 64, 2), Sensor(211.2f, 2200, 8, 64, 2)};
    for (const ka_ulo_ae_sensor_descriptor &mode : modes)
    {
        // Pixels over pixels per microsecond: 4400 / 422.4 and 2200 / 211.2 both give about 10.4
        // us.
        const double line_time = mode.line_length / mode.pixel_clock;
        for (uint32_t time : {100u, 1000u, 8333u, 10000u, 16666u, 33000u, 66000u})
        {
            uint16_t coarse = 0, fine = 0;
            ASSERT_EQ(ka_exc_exposure_to_lines(nullptr, &mode, time, &coarse, &fine), 0);
            uint32_t back = 0;
            ASSERT_EQ(ka_exc_lines_to_time(&mode, coarse, fine, &back), 0);
            // The fine limits make the round trip inexact. At 422.4 MHz, 33000 us is 3168 whole
            // lines; the fine part may not be 0, so 3167 lines and 4336 pixels result, 64 pixels
            // short.
            EXPECT_LE(std::abs(static_cast<double>(back) - time), line_time) << time;
        }
    }
    uint32_t t;
    // A clock this close to zero is refused although it is not exactly zero.
    const ka_ulo_ae_sensor_descriptor stopped = Sensor(0.0001f, 100);
    EXPECT_EQ(ka_exc_lines_to_time(&stopped, 1, 1, &t), 32);
    const ka_ulo_ae_sensor_descriptor one = Sensor(2.0f, 100);
    // Three lines of 100 pixels plus 50 make 350 pixels, which take 175 us at 2 pixels per
    // microsecond.
    ASSERT_EQ(ka_exc_lines_to_time(&one, 3, 50, &t), 0);
    EXPECT_EQ(t, 175u);
}

TEST(ExposureConversion, GainToCodeAndBack)
{
    PairStage pairs;
    FixedStage fixed;
    SegmentStage segments;
    struct Case
    {
        const char *what;
        const ka_cmc_gain_stage *stage;
        float gain;
        uint16_t code;
    };
    // Gains round down to a code the table can produce. In the second segment 3.0 asks for 300 -
    // 122 = 178, and steps of 4 from 128 give 176; a gain in the gap takes the last code of the
    // segment below it.
    const Case cases[] = {
        {"pairs: 3.9 floors to 2.0", &pairs.stage, 3.9f, 20},
        {"pairs: below the first", &pairs.stage, 0.5f, 10},
        {"pairs: above the last", &pairs.stage, 8.0f, 40},
        {"pairs: exact", &pairs.stage, 4.0f, 40},
        {"fixed: trunc(24.48)", &fixed.stage, 1.53f, 24},
        {"fixed: below the lowest code", &fixed.stage, 0.5f, 16},
        {"fixed: above the highest code", &fixed.stage, 100.0f, 255},
        {"segments: in the first", &segments.stage, 1.5f, 48},
        {"segments: in the gap", &segments.stage, 2.2f, 100},
        {"segments: below all", &segments.stage, 0.9f, 0},
        {"segments: at the top", &segments.stage, 4.0f, 228},
        {"segments: in the second", &segments.stage, 3.0f, 176},
    };
    for (const Case &c : cases)
    {
        uint16_t code = 0;
        ASSERT_EQ(ka_exc_gain_to_code(c.stage, c.gain, &code), 0) << c.what;
        EXPECT_EQ(code, c.code) << c.what;
    }
    // The stage refers to this record, so the change takes effect at once. Steps of 3 from 16 give
    // 16, 19, 22, 25, and the wanted 24 drops to 22.
    fixed.fixed.code_step = 3;
    uint16_t code = 0;
    ASSERT_EQ(ka_exc_gain_to_code(&fixed.stage, 1.53f, &code), 0);
    EXPECT_EQ(code, 22);
    fixed.fixed.code_step = 0;
    EXPECT_EQ(ka_exc_gain_to_code(&fixed.stage, 1.53f, &code), 32);

    float gain = 0;
    ASSERT_EQ(ka_exc_code_to_gain(&pairs.stage, 20, &gain), 0);
    EXPECT_FLOAT_EQ(gain, 2.0f);
    // A code the table does not hold is no error in this direction: the call succeeds with gain
    // 1.0.
    ASSERT_EQ(ka_exc_code_to_gain(&pairs.stage, 21, &gain), 0);
    EXPECT_FLOAT_EQ(gain, 1.0f);
    ASSERT_EQ(ka_exc_code_to_gain(&fixed.stage, 24, &gain), 0);
    EXPECT_FLOAT_EQ(gain, 1.5f);
    ASSERT_EQ(ka_exc_code_to_gain(&segments.stage, 48, &gain), 0);
    EXPECT_FLOAT_EQ(gain, 1.48f);
    ASSERT_EQ(ka_exc_code_to_gain(&segments.stage, 110, &gain), 0);
    EXPECT_FLOAT_EQ(gain, 1.0f); // between the segments

    ka_cmc_gain_stage unknown = pairs.stage;
    unknown.table_kind = 4;
    EXPECT_EQ(ka_exc_gain_to_code(&unknown, 1.0f, &code), 32);
    EXPECT_EQ(ka_exc_code_to_gain(&unknown, 1, &gain), 32);
    // With no pairs there is no code to return, so that direction fails, while the reverse falls
    // back to gain 1.0.
    ka_cmc_gain_stage empty = pairs.stage;
    empty.num_pairs = 0;
    EXPECT_EQ(ka_exc_gain_to_code(&empty, 1.0f, &code), 32);
    ASSERT_EQ(ka_exc_code_to_gain(&empty, 1, &gain), 0);
    EXPECT_FLOAT_EQ(gain, 1.0f);
    ka_cmc_gain_stage no_pointer = fixed.stage;
    no_pointer.fixed_point = nullptr;
    EXPECT_EQ(ka_exc_gain_to_code(&no_pointer, 1.0f, &code), 32);
}

TEST(ExposureConversion, StepsAndRanges)
{
    PairStage pairs;
    FixedStage fixed;
    SegmentStage segments;
    struct Case
    {
        const char *what;
        const ka_cmc_gain_stage *stage;
        uint16_t code;
        int32_t steps;
        uint16_t result;
    };
    // A step means something different per table: one entry for pairs, one code_step for fixed
    // point (16 + 3 x 2 = 22). For segments -5 and -1 both move down a single step of 4, and a
    // step off the end of a segment jumps the gap. An unlisted pair code comes back unchanged.
    const Case cases[] = {
        {"pairs up", &pairs.stage, 10, 1, 20},
        {"pairs clamped", &pairs.stage, 20, 5, 40},
        {"pairs down clamped", &pairs.stage, 20, -5, 10},
        {"pairs: unknown code", &pairs.stage, 15, 1, 15},
        {"segments: -5 is one step", &segments.stage, 48, -5, 44},
        {"segments: -1", &segments.stage, 48, -1, 44},
        {"segments: into the next", &segments.stage, 100, 1, 128},
        {"segments: into the previous", &segments.stage, 128, -1, 100},
        {"segments: below zero", &segments.stage, 0, -1, 0},
        {"fixed up", &fixed.stage, 16, 3, 22},
        {"fixed clamped low", &fixed.stage, 16, -3, 16},
        {"fixed clamped high", &fixed.stage, 250, 10, 255},
    };
    for (const Case &c : cases)
    {
        uint16_t out = 0;
        ASSERT_EQ(ka_exc_step_code(c.stage, c.code, c.steps, &out), 0) << c.what;
        EXPECT_EQ(out, c.result) << c.what;
    }
    uint16_t out;
    EXPECT_EQ(ka_exc_step_code(&pairs.stage, 10, 0, &out), 32);

    float low = 0, high = 0;
    ASSERT_EQ(ka_exc_gain_range(&pairs.stage, &low, &high), 0);
    EXPECT_FLOAT_EQ(low, 1.0f);
    EXPECT_FLOAT_EQ(high, 4.0f);
    ASSERT_EQ(ka_exc_gain_range(&segments.stage, &low, &high), 0);
    EXPECT_FLOAT_EQ(high, 4.0f);
    ASSERT_EQ(ka_exc_gain_range(&fixed.stage, &low, &high), 0);
    EXPECT_FLOAT_EQ(low, 1.0f);
    EXPECT_FLOAT_EQ(high, 255.0f / 16);
    ka_cmc_gain_stage empty = pairs.stage;
    empty.num_pairs = 0;
    // An empty table reports success with -1 for both ends, so the return value alone does not
    // show that the range is usable.
    ASSERT_EQ(ka_exc_gain_range(&empty, &low, &high), 0);
    EXPECT_FLOAT_EQ(low, -1.0f);
    EXPECT_FLOAT_EQ(high, -1.0f);
}

TEST(ExposureConversion, SensitivitySplitAndCombine)
{
    PairStage analog;
    FixedStage digital;
    digital.fixed = {16, 64, 1, 4}; // 1.0 to 4.0 in sixteenths
    // The copied stages still point into analog and digital, which therefore have to stay alive as
    // long as the table is used.
    ka_cmc_gain_stage stages[2] = {analog.stage, digital.stage};
    const ka_cmc_gain_stages table{{0, 100, 0, 34}, 2, stages};
    const std::vector<uint8_t> sensitivity = Sensitivity(100);
    // There are four slots whatever the number of stages; slots without a stage are filled with
    // -1.
    float gains[4];
    int32_t codes[4];
    // At or below the base sensitivity the first stage is asked for gain 1.0.
    ASSERT_EQ(ka_exc_gain_split(&table, sensitivity.data(), 50, gains, codes), 0);
    EXPECT_EQ(codes[0], 10);
    EXPECT_FLOAT_EQ(gains[0], 1.0f);
    EXPECT_EQ(codes[1], 16);
    EXPECT_EQ(codes[2], -1);
    EXPECT_FLOAT_EQ(gains[3], -1.0f);
    // ISO 300: analog takes 2.0, digital the remaining 1.5.
    ASSERT_EQ(ka_exc_gain_split(&table, sensitivity.data(), 300, gains, codes), 0);
    // The request is 300 / 100 = 3.0. Analog rounds down to 2.0, leaving 3.0 / 2.0 = 1.5 for
    // digital, which is code 24 in sixteenths.
    EXPECT_EQ(codes[0], 20);
    EXPECT_EQ(codes[1], 24);
    uint32_t iso = 0;
    ASSERT_EQ(ka_exc_gain_combine(&table, sensitivity.data(), codes, &iso), 0);
    EXPECT_EQ(iso, 300u);
    // A negative code skips its stage, leaving analog 4.0 x 100 = 400.
    const int32_t skipped[4] = {40, -1, -1, -1};
    ASSERT_EQ(ka_exc_gain_combine(&table, sensitivity.data(), skipped, &iso), 0);
    EXPECT_EQ(iso, 400u);

    EXPECT_EQ(ka_exc_gain_split(&table, sensitivity.data(), 0, gains, codes), 32);
    // Five stages exceed the four output slots. The array behind the table holds two, so the count
    // has to be refused before the stages are read.
    const ka_cmc_gain_stages five{{0, 100, 0, 34}, 5, stages};
    EXPECT_EQ(ka_exc_gain_split(&five, sensitivity.data(), 100, gains, codes), 32);
    EXPECT_EQ(ka_exc_gain_combine(&table, nullptr, codes, &iso), 32);
}
