/*
 * Tests how a total exposure, a time multiplied by gains, becomes an exposure time, stage gains
 * and finally sensor lines and gain codes. Most cases start from a hand-made set of limits and a
 * parameter entry, which the library call changes in place and the checks then read back. Limits
 * are prepared first and quantized second, and a total is split before its gain is distributed and
 * converted. One test runs that whole chain on a generated sensor module read from the build
 * directory, and the last one works on the statistics of a simulated first frame, which it alters
 * and puts back.
 */
#include "ae_loop_util.h"
#include "sim/uloloop/sim_ulo_loop.h"
#include "ulo/ae/ka_ulo_ae.h"
#include "ulo/sensor/ka_ulo_sensor.h"
#include "ulo_test_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>

namespace
{
// Both frame-time bounds start equal to the longest exposure time, so a test that wants a separate
// frame limit has to overwrite them afterwards.
ka_ulo_ae_exposure_set Set(uint32_t k1, uint32_t k2, uint32_t tmin, uint32_t tmax, float g1, float g2, float gmax0,
                           float gmax1 = 1.0f)
{
    ka_ulo_ae_exposure_set s{};
    s.min_time_us = tmin;
    s.time_knee_1_us = k1;
    s.time_knee_2_us = k2;
    s.max_time_us = tmax;
    s.min_frame_time_us = tmax;
    s.max_frame_time_us = tmax;
    s.gain_knee_1 = g1;
    s.gain_knee_2 = g2;
    // Stages start pinned to a gain of 1.0 and only the first two get their own maximum. With the
    // default for gmax1 the second stage stays pinned, so the highest total gain is gmax0 alone.
    for (auto &l : s.gain_limits)
        l = {1.0f, 1.0f};
    s.gain_limits[0].max = gmax0;
    s.gain_limits[1].max = gmax1;
    return s;
}

// Time and total target stay zero here; the caller either fills them or lets ka_ulo_ae_split_total
// do it.
ka_ulo_ae_exposure_params Params(uint32_t stages)
{
    ka_ulo_ae_exposure_params p{};
    p.num_stages = stages;
    for (uint32_t k = 0; k < stages; ++k)
        p.stages[k] = {k, 1.0f};
    return p;
}

// Product over the stages in use, so a check can look at the overall gain without fixing how it is
// shared. 8.0 and 2.0 give 16.0.
float Gain(const ka_ulo_ae_exposure_params &p)
{
    float g = 1.0f;
    for (uint32_t k = 0; k < p.num_stages; ++k)
        g *= p.stages[k].gain;
    return g;
}

struct CmcDeleter
{
    void operator()(ka_cmc *c) const
    {
        ka_cmc_parser_deinit(c);
    }
};

// Owns the file bytes together with the object parsed from them. Members are destroyed in reverse
// order, so cmc goes before view and bytes; keep bytes declared first so that the buffer outlives
// the parsed object.
struct GeneratedModule
{
    std::vector<uint8_t> bytes;
    ka_binary_data view{};
    std::unique_ptr<ka_cmc, CmcDeleter> cmc;
    GeneratedModule()
    {
        // A file that can't be opened leaves bytes empty instead of throwing, so the user of this
        // struct has to check cmc before reading through it.
        std::ifstream in(std::string(ORVEX_BINARY_DIR) + "/sim/data/cmc/SIMMOD01_cmc.ulob", std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        view = View(bytes);
        cmc.reset(ka_cmc_parser_init(&view, nullptr));
    }
};

// The 30 fps mode of the simulated sensor the closed loop drives (40 us lines), here with the whole line for fine
// integration.
ka_ulo_ae_sensor_descriptor Mode()
{
    ka_ulo_ae_sensor_descriptor d = sim::UloLoopSensorMode();
    d.fine_integration_margin = 0;
    return d;
}
} // namespace

TEST(AeSplit, TotalsFollowTheKnees)
{
    // The knees make a staircase in which time and gain grow in turn: time to 1000 us, gain to 2.0
    // (total 2000), time to 10000 us (20000), gain to 4.0 (40000), time to 33000 us (132000), gain
    // to 8.0 (264000).
    const ka_ulo_ae_exposure_set s = Set(1000, 10000, 100, 33000, 2.0f, 4.0f, 8.0f);
    struct Case
    {
        uint32_t total, time;
        float gain;
    };
    // One total for each step of the staircase and one beyond its end. 15000 lies between 2000 and
    // 20000, so the gain is 2.0 and the time 15000 / 2 = 7500 us; 100000 lies between 40000 and
    // 132000, so the time is 100000 / 4 = 25000 us.
    const Case cases[] = {{500, 500, 1.0f},       {1500, 1000, 1.5f},    {15000, 7500, 2.0f},
                          {30000, 10000, 3.0f},   {100000, 25000, 4.0f}, {200000, 33000, 200000.0f / 33000.0f},
                          {10000000, 33000, 8.0f}};
    for (const Case &c : cases)
    {
        ka_ulo_ae_exposure_params p = Params(2);
        // A leftover gain in the second stage shows that the split resets it to 1.0 and puts the
        // whole gain into stage 0.
        p.stages[1].gain = 3.0f;
        ka_ulo_ae_split_total(&s, c.total, &p);
        EXPECT_EQ(p.exposure_time, c.time) << c.total;
        EXPECT_NEAR(p.stages[0].gain, c.gain, 1e-4) << c.total;
        EXPECT_EQ(p.stages[1].gain, 1.0f);
        // The target keeps the requested value even where the limits cut the result: 10000000 is
        // stored although 33000 us at 8.0 reaches only 264000.
        EXPECT_EQ(p.total_target_exposure, c.total);
    }
}

TEST(AeSplit, DistributionKeepsTheSetsLimits)
{
    // The second stage may go up to 2.0 here, so the highest total gain is 8 x 2 = 16.
    ka_ulo_ae_exposure_set s = Set(1000, 10000, 100, 33000, 2.0f, 4.0f, 8.0f, 2.0f);
    // Too short: the time rises to the minimum and the gain drops by as much.
    ka_ulo_ae_exposure_params p = Params(2);
    // 50 us at gain 4.0 is a total of 200, which the minimum time of 100 us reaches at gain 2.0.
    p.exposure_time = 50;
    p.stages[0].gain = 4.0f;
    ka_ulo_ae_distribute_gain(&s, &p, 0);
    EXPECT_EQ(p.exposure_time, 100u);
    EXPECT_NEAR(Gain(p), 2.0f, 1e-5);
    // Below the lowest gain: the gain stops there and the time stays at its minimum (the total grows).
    p.exposure_time = 50;
    p.stages[0].gain = 1.0f;
    p.stages[1].gain = 1.0f;
    ka_ulo_ae_distribute_gain(&s, &p, 0);
    EXPECT_EQ(p.exposure_time, 100u);
    EXPECT_FLOAT_EQ(Gain(p), 1.0f);
    // Stage 0 takes what it can, stage 1 the rest.
    p.exposure_time = 20000;
    p.stages[0].gain = 12.0f;
    p.stages[1].gain = 1.0f;
    ka_ulo_ae_distribute_gain(&s, &p, 0);
    EXPECT_EQ(p.exposure_time, 20000u);
    EXPECT_FLOAT_EQ(p.stages[0].gain, 8.0f);
    EXPECT_FLOAT_EQ(p.stages[1].gain, 1.5f);
    // Above the highest gain: the time grows unless it is held.
    p.stages[0].gain = 32.0f;
    p.stages[1].gain = 1.0f;
    // The last argument of 1 holds the time, so the gain beyond 16 is lost and the realised total
    // is halved: 20000 x 16 instead of 20000 x 32.
    ka_ulo_ae_distribute_gain(&s, &p, 1);
    EXPECT_EQ(p.exposure_time, 20000u);
    EXPECT_FLOAT_EQ(Gain(p), 16.0f);
    // The call rewrites the stage gains, so they are set anew. With the time free, 20000 us x 20 =
    // 400000 is kept as 25000 us x 16, still under the 33000 us limit.
    p.stages[0].gain = 20.0f;
    p.stages[1].gain = 1.0f;
    ka_ulo_ae_distribute_gain(&s, &p, 0);
    EXPECT_EQ(p.exposure_time, 25000u);
    EXPECT_FLOAT_EQ(Gain(p), 16.0f);
}

TEST(AeSplit, ScalingUnderTheFixationFlags)
{
    const ka_ulo_ae_exposure_set s = Set(1000, 10000, 100, 33000, 2.0f, 4.0f, 8.0f);
    ka_ulo_ae_exposure_params p = Params(1);
    // The starting point is 1000 us at gain 1.5. The calls below build on each other's result, so
    // their order matters.
    ka_ulo_ae_split_total(&s, 1500, &p);
    // With nothing held, the new total of 3000 is split again along the knees, giving 1500 us at
    // gain 2.0 rather than a doubled time or gain.
    ka_ulo_ae_scale_exposure(&s, 0, 0, 2.0f, &p);
    EXPECT_EQ(p.total_target_exposure, 3000u);
    EXPECT_EQ(p.exposure_time, 1500u);
    EXPECT_FLOAT_EQ(p.stages[0].gain, 2.0f);
    // The second flag holds the gain, so the factor goes into the time alone. The first flag, used
    // next, holds the time and sends the factor into the gain: 2.0 x 1.5 = 3.0. With both set the
    // entry keeps its time and gain.
    ka_ulo_ae_scale_exposure(&s, 0, 1, 2.0f, &p);
    EXPECT_EQ(p.exposure_time, 3000u);
    ka_ulo_ae_scale_exposure(&s, 1, 0, 1.5f, &p);
    EXPECT_EQ(p.exposure_time, 3000u);
    EXPECT_FLOAT_EQ(p.stages[0].gain, 3.0f);
    ka_ulo_ae_scale_exposure(&s, 1, 1, 4.0f, &p);
    EXPECT_EQ(p.exposure_time, 3000u);
    EXPECT_FLOAT_EQ(p.stages[0].gain, 3.0f);
}

TEST(AeSplit, AntiFlickerTime)
{
    const ka_ulo_ae_exposure_set s = Set(1000, 10000, 100, 33000, 2.0f, 4.0f, 8.0f);
    struct Case
    {
        const char *what;
        uint32_t mode, time;
        float gain;
        bool changed;
        uint32_t new_time;
        float new_gain;
    };
    // A period is 10000 us in mode 1 and about 8333 us in mode 2. The gain makes up for the
    // changed time so that the product stays: 23000 us x 1.0 becomes 20000 us x 1.15.
    const Case cases[] = {
        {"down to two periods", 1, 23000, 1.0f, true, 20000, 1.15f},
        {"up to three periods", 1, 29500, 2.0f, true, 30000, 2.0f * 29500 / 30000},
        {"60 Hz", 2, 20000, 1.0f, true, 16666, 20000.0f / 16666},
        {"no flicker mode", 3, 23000, 1.0f, false, 23000, 1.0f},
        {"shorter than a period", 1, 9000, 1.0f, false, 9000, 1.0f},
        {"needs a gain above the highest", 1, 15000, 7.9f, false, 15000, 7.9f},
    };
    for (const Case &c : cases)
    {
        ka_ulo_ae_exposure_params p = Params(1);
        p.exposure_time = c.time;
        p.stages[0].gain = c.gain;
        p.total_target_exposure = static_cast<uint32_t>(c.time * c.gain);
        // A fresh block for each case keeps the flicker state of one case from reaching the next.
        ka_ulo_ae_flicker_block block{};
        // Three periods would lie beyond the longest time for the last case.
        ka_ulo_ae_exposure_set set = s;
        // Only the 15000 us case meets this condition. Its way up to 20000 us is closed by the
        // 10100 us limit, and its way down to 10000 us would need a gain of 7.9 x 1.5 = 11.85,
        // above the highest 8.0, so the entry stays as it is.
        if (!c.changed && c.mode == 1 && c.time > 10000)
            set.max_time_us = set.max_frame_time_us = 10100;
        EXPECT_EQ(ka_ulo_ae_flicker_time_adjust(nullptr, c.mode, &p, &set, &block, 1, 0), c.changed) << c.what;
        EXPECT_EQ(p.exposure_time, c.new_time) << c.what;
        EXPECT_NEAR(p.stages[0].gain, c.new_gain, 1e-4) << c.what;
    }
    // Moving up is refused when three periods lie more than 200 us beyond the longest time.
    ka_ulo_ae_exposure_set tight = s;
    // 30000 us is 300 us past this limit. The time drops to two periods instead, where the gain of
    // 2.0 x 29500 / 20000 = 2.95 still fits.
    tight.max_time_us = 29700;
    ka_ulo_ae_exposure_params p = Params(1);
    p.exposure_time = 29500;
    p.stages[0].gain = 2.0f;
    p.total_target_exposure = 59000;
    ka_ulo_ae_flicker_block block{};
    EXPECT_TRUE(ka_ulo_ae_flicker_time_adjust(nullptr, 1, &p, &tight, &block, 1, 0));
    EXPECT_EQ(p.exposure_time, 20000u);
}

TEST(AeSplit, SmoothingDepth)
{
    EXPECT_EQ(ka_ulo_ae_smoothing_depth(0.0f), 1u);
    EXPECT_EQ(ka_ulo_ae_smoothing_depth(1.0f), 34u);
    // A straight line from 1 to 34 passes 33.67 at 0.99, so the expected 33 pins the result as cut
    // down, not rounded. The depth stays at least 1 for zero and negative input.
    EXPECT_EQ(ka_ulo_ae_smoothing_depth(0.99f), 33u);
    EXPECT_EQ(ka_ulo_ae_smoothing_depth(-1.0f), 1u);
}

TEST(AeLimits, ManualLimitsAndTimes)
{
    const ka_ulo_ae_sensor_descriptor mode = Mode();
    ka_ulo_ae_exposure_set sets[2] = {Set(1000, 30000, 100, 33000, 2.0f, 4.0f, 8.0f),
                                      Set(1000, 30000, 100, 33000, 2.0f, 4.0f, 8.0f)};
    // The second entry caps the exposure time and a zero entry sets no limit. The upper knee comes
    // down from 30000 to 20000 us with the cap, while the lower knee at 1000 us is already below
    // it.
    const int32_t limits[6] = {0, 20000, 0, 0, 0, 0};
    EXPECT_EQ(ka_ulo_ae_prepare_limits(nullptr, 0, nullptr, nullptr, limits, nullptr, nullptr, 2, sets), ka_err_none);
    for (const auto &s : sets)
    {
        EXPECT_EQ(s.max_time_us, 20000u);
        EXPECT_EQ(s.time_knee_2_us, 20000u);
        EXPECT_EQ(s.time_knee_1_us, 1000u);
    }
    // A manual time pins both time limits, then whole lines (40 us) and pixels.
    ka_ulo_ae_exposure_set one = Set(1000, 30000, 100, 33000, 2.0f, 4.0f, 8.0f);
    // Real frame bounds replace the ones from Set, because the preparation turns them into
    // exposure bounds that are checked below.
    one.min_frame_time_us = 33333;
    one.max_frame_time_us = 100000;
    const int32_t manual = 5010;
    const uint32_t step = 40;
    ka_ulo_ae_prepare_limits(nullptr, 1, &mode, &step, nullptr, &manual, nullptr, 1, &one);
    EXPECT_EQ(one.min_time_us, 5010u);
    EXPECT_EQ(one.max_time_us, 5010u);
    // The frame bounds become exposure bounds: 833 lines and 1300 pixels, less the 8-line margin.
    EXPECT_EQ(one.min_frame_time_us, ((833u - 8u) * 4000u + 1300u) / 100u + 1u);
    ka_ulo_ae_quantize_limits(nullptr, nullptr, nullptr, 1, &mode, &step, nullptr, 1, &one);
    // 5010 us is 125 lines and 1000 pixels; the way back to time adds 1 us here as well.
    EXPECT_EQ(one.max_time_us, 5011u);
    EXPECT_EQ(one.min_time_us, 5011u);
}

TEST(AeLimits, ExposureRatio)
{
    ka_cmc_exposure_ratios ratios{};
    ratios.lowest_ratio = 0.0f;
    ratios.highest_ratio = 16.0f;
    ka_ulo_ae_exposure_set sets[2] = {Set(100, 1000, 100, 100000, 2.0f, 4.0f, 8.0f),
                                      Set(100, 1000, 100, 100000, 2.0f, 4.0f, 8.0f)};
    // At a highest ratio of 16 a long exposure of 64000 us needs a short one of at least 4000 us.
    // The manual 1000 us is therefore reported as an argument error, yet the set is still filled
    // with the raised value of 4000.
    const int32_t manual[2] = {1000, 64000};
    EXPECT_EQ(ka_ulo_ae_prepare_limits(nullptr, 0, nullptr, nullptr, nullptr, manual, &ratios, 2, sets),
              ka_err_argument);
    EXPECT_EQ(sets[0].min_time_us, 4000u);
    EXPECT_EQ(sets[1].max_time_us, 64000u);
    // Exactly 16 to 1 is accepted, so the highest ratio is an inclusive limit.
    const int32_t fine[2] = {4000, 64000};
    EXPECT_EQ(ka_ulo_ae_prepare_limits(nullptr, 0, nullptr, nullptr, nullptr, fine, &ratios, 2, sets), ka_err_none);
    ratios.lowest_ratio = 4.0f;
    // 2000 us over 1000 us is a ratio of 2, below the lowest of 4. Either the long time rises to 4
    // x 1000 or the short one falls to 2000 / 4. With a short time of 0 there is no ratio to keep
    // and the long time is returned unchanged.
    EXPECT_EQ(ka_ulo_ae_ratio_fit_long(2000, 1000, &ratios), 4000);
    EXPECT_EQ(ka_ulo_ae_ratio_fit_short(2000, 1000, &ratios), 500);
    EXPECT_EQ(ka_ulo_ae_ratio_fit_long(2000, 0, &ratios), 2000);
}

TEST(AeLimits, ManualGains)
{
    ka_cmc_gain_stage stage_table[2]{};
    ka_cmc_gain_stages stages{};
    stages.num_stages = 2;
    stages.stages = stage_table;
    const ka_ulo_ae_sensor_descriptor mode = Mode();
    struct Case
    {
        const char *what;
        float gain;
        int16_t iso;
        uint8_t two_exposure;
        bool sensors;
        int32_t analog;
        float min0, max0, min1, max1;
    };
    // A gain of -1.0 means none was given, so the sensitivity counts: 400 over the base of 100 is
    // a gain of 4.0, but only when a sensor descriptor is passed. In the spill case 12.0 fills
    // stage 0 up to 8.0 and leaves 1.5 for stage 1. Where a setting isn't applied, the limits from
    // Set remain.
    const Case cases[] = {
        {"plain manual gain", 4.0f, 0, 0, false, 0, 4.0f, 4.0f, 1.0f, 1.0f},
        {"two-exposure spill", 12.0f, 0, 1, false, 0, 8.0f, 8.0f, 1.5f, 1.5f},
        {"sensitivity with descriptors", -1.0f, 400, 0, true, 0, 4.0f, 4.0f, 1.0f, 1.0f},
        {"sensitivity without descriptors", -1.0f, 400, 0, false, 0, 1.0f, 8.0f, 1.0f, 2.0f},
        {"no analog stage", 4.0f, 0, 0, false, -1, 1.0f, 8.0f, 1.0f, 2.0f},
    };
    for (const Case &c : cases)
    {
        ka_ulo_ae_exposure_set s = Set(1000, 10000, 100, 33000, 2.0f, 4.0f, 8.0f, 2.0f);
        ka_ulo_ae_manual_gain_limits(100, &stages, c.analog, nullptr, &c.iso, &c.gain, 1, c.two_exposure,
                                     c.sensors ? &mode : nullptr, &s);
        EXPECT_FLOAT_EQ(s.gain_limits[0].min, c.min0) << c.what;
        EXPECT_FLOAT_EQ(s.gain_limits[0].max, c.max0) << c.what;
        EXPECT_FLOAT_EQ(s.gain_limits[1].min, c.min1) << c.what;
        EXPECT_FLOAT_EQ(s.gain_limits[1].max, c.max1) << c.what;
    }
    // Sensitivity limits spread over the stages in table order.
    ka_ulo_ae_exposure_set s = Set(1000, 10000, 100, 33000, 2.0f, 4.0f, 8.0f, 2.0f);
    // The fifth entry is the lowest and the sixth the highest sensitivity. 1200 is a gain of 12.0,
    // spread as 8.0 x 1.5, and 400 is 4.0, spread as 4.0 x 1.0. Each bound is spread by itself,
    // even with the lower one above the upper, and both gain knees rise to the 8.0 of stage 0's
    // lower bound.
    const int32_t limits[6] = {0, 0, 0, 0, 1200, 400};
    ka_ulo_ae_manual_gain_limits(100, &stages, 0, limits, nullptr, nullptr, 1, 0, nullptr, &s);
    EXPECT_FLOAT_EQ(s.gain_limits[0].min, 8.0f);
    EXPECT_FLOAT_EQ(s.gain_limits[1].min, 1.5f);
    EXPECT_FLOAT_EQ(s.gain_limits[0].max, 4.0f);
    EXPECT_FLOAT_EQ(s.gain_limits[1].max, 1.0f);
    EXPECT_FLOAT_EQ(s.gain_knee_1, 8.0f);
    EXPECT_FLOAT_EQ(s.gain_knee_2, 8.0f);
}

TEST(AeSensor, TimeToLines)
{
    ka_ulo_ae_sensor_descriptor mode = Mode();
    mode.fine_integration_margin = mode.line_length; // whole lines only
    struct Case
    {
        const char *what;
        uint32_t time, step;
        uint16_t coarse;
        uint32_t realised;
    };
    // 40 us lines: at 20 lines a remainder above 0.5 x step + 0.5 rounds up, at 1 line above 0.95 x step + 0.5.
    const Case cases[] = {
        {"20 lines, remainder 20", 820, 40, 20, 800},
        {"20 lines, remainder 21", 821, 40, 21, 840},
        {"1 line, remainder 38", 78, 40, 1, 40},
        {"1 line, remainder 39", 79, 40, 2, 80},
        {"capped by the longest frame", 50000, 40, 826, 33040},
    };
    for (const Case &c : cases)
    {
        ka_ulo_ae_sensor_params sp{};
        uint32_t t = c.time;
        ka_ulo_ae_time_to_sensor(nullptr, &mode, c.step, 10000, 33040, 0, &t, &sp);
        EXPECT_EQ(sp.coarse_integration_time, c.coarse) << c.what;
        EXPECT_EQ(t, c.realised) << c.what;
        EXPECT_EQ(sp.line_length, 4000) << c.what;
    }
    ka_ulo_ae_sensor_params sp{};
    uint32_t t = 400;
    ka_ulo_ae_time_to_sensor(nullptr, &mode, 40, 10000, 33040, 0, &t, &sp);
    // The exposure needs only 10 lines, but the shortest frame bound of 10000 us asks for 250, and
    // the margin of 8 lines comes on top.
    EXPECT_EQ(sp.frame_length, 250 + 8); // the shortest frame
    // Longer than the lines allow: longer lines instead of a cut.
    std::vector<uint8_t> limits(24, 0);
    // 60000 us would take 1500 lines of 40 us, more than the 1000 allowed here, so a line has to
    // grow to about 6000 pixels or more. The tolerance of 80 us used below is one line at the
    // longest length of 8000 pixels.
    PutLe32(limits, ka_cmc_limits_coarse_max_offset, 1000);
    PutLe32(limits, ka_cmc_limits_line_length_max_offset, 8000);
    t = 60000;
    ka_ulo_ae_time_to_sensor(limits.data(), &mode, 40, 10000, 100000, 0, &t, &sp);
    EXPECT_GT(sp.line_length, 4000);
    EXPECT_LE(sp.line_length, 8000);
    EXPECT_NEAR(t, 60000.0, 80.0);
    // The time written back is the one the sensor integrates with the line length it is given, not the time of
    // those lines at the mode's own (shorter) line length.
    ka_ulo_ae_sensor_descriptor given = mode;
    given.line_length = sp.line_length;
    uint32_t integrated = 0, at_mode_length = 0;
    ka_exc_lines_to_time(&given, sp.coarse_integration_time, sp.fine_integration_time, &integrated);
    ka_exc_lines_to_time(&mode, sp.coarse_integration_time, sp.fine_integration_time, &at_mode_length);
    EXPECT_EQ(t, integrated);
    // At most 1000 lines of 40 us make about 40000 us, so a time computed with the mode's own line
    // length would fall well short of the 60000 us asked for.
    EXPECT_LT(at_mode_length, 50000u);
}

TEST(AeSensor, GeneratedModuleRealisesEveryPlan)
{
    GeneratedModule m;
    ASSERT_NE(m.cmc, nullptr);
    ASSERT_NE(m.cmc->gain_stages, nullptr);
    const ka_cmc_gain_stages *stages = m.cmc->gain_stages;
    const ka_ulo_ae_sensor_descriptor mode = Mode();
    ka_ulo_ae_exposure_set base = Set(2000, 20000, 40, 33000, 2.0f, 4.0f, 1.0f);
    float lo = 0, hi = 0;
    for (uint32_t k = 0; k < stages->num_stages; ++k)
    {
        ASSERT_EQ(ka_exc_gain_range(&stages->stages[k], &lo, &hi), ka_err_none);
        // The module's own range is narrowed to 16.0 for the first stage and 2.0 for the others,
        // which bounds the sweep of totals below.
        base.gain_limits[k] = {lo, k == 0 ? std::min(hi, 16.0f) : std::min(hi, 2.0f)};
    }
    base.min_frame_time_us = 33333;
    base.max_frame_time_us = 100000;
    const uint32_t step = 40;
    // Preparation has to come first: it turns the frame times into exposure bounds, and the
    // quantization then brings the limits onto values the sensor can realise.
    ka_ulo_ae_prepare_limits(m.cmc->integration_limits, 1, &mode, &step, nullptr, nullptr, m.cmc->exposure_ratios, 1,
                             &base);
    ka_ulo_ae_quantize_limits(nullptr, nullptr, m.cmc->integration_limits, 1, &mode, &step, stages, 1, &base);
    ASSERT_LE(base.max_time_us, base.max_frame_time_us);
    const double gmax = ka_ulo_ae_set_max_factor(&base);
    // The totals grow by about a quarter each time (100, 132, 172 and so on), which covers the
    // range from short times to the highest gain in few steps.
    for (uint32_t total = 100; total < 33000.0 * gmax; total = total * 5 / 4 + 7)
    {
        ka_ulo_ae_exposure_params p = Params(stages->num_stages);
        ka_ulo_ae_split_total(&base, total, &p);
        ka_ulo_ae_distribute_gain(&base, &p, 0);
        ka_ulo_ae_sensor_params sp{};
        ka_ulo_ae_convert_entry(m.cmc->integration_limits, &mode, stages, step, base.min_frame_time_us,
                                base.max_frame_time_us, 0, 0, &p, &sp);
        // Every code is one the sensor knows and gives back the gain the entry carries.
        double product = 1.0;
        double step_ratio = 1.0;
        for (uint32_t k = 0; k < stages->num_stages; ++k)
        {
            float g = 0;
            ASSERT_EQ(ka_exc_code_to_gain(&stages->stages[k], sp.stage_codes[k], &g), ka_err_none);
            EXPECT_FLOAT_EQ(g, p.stages[k].gain) << total;
            product *= g;
            // The distance to a neighbouring code relative to the gain is the error this stage may
            // add. The ratios are multiplied because each stage can be off by one code; a step of
            // 0 adds nothing.
            const float s = ka_ulo_ae_code_step(&stages->stages[k], g);
            if (s > 0)
                step_ratio *= 1.0 + s / g;
        }
        uint32_t t = 0;
        ASSERT_EQ(ka_exc_lines_to_time(&mode, sp.coarse_integration_time, sp.fine_integration_time, &t), ka_err_none);
        // The conversion writes the realised time back into the entry, so the entry and the sensor
        // registers have to describe the same exposure.
        EXPECT_EQ(t, p.exposure_time);
        EXPECT_GE(sp.frame_length, sp.coarse_integration_time + mode.coarse_integration_margin);
        const double realised = t * product;
        const double requested =
            std::clamp<double>(total, base.min_time_us * ka_ulo_ae_set_min_factor(&base), base.max_time_us * gmax);
        // Within one code step (or one line) of the request.
        const double line_ratio = 1.0 + 40.0 / std::max(t, 40u);
        // The logarithm treats a result that is too long and one that is too short alike. The
        // larger of the two ratios is the allowance, with a small extra for rounding.
        EXPECT_LE(std::fabs(std::log(realised / requested)), std::log(std::max(step_ratio, line_ratio)) + 1e-3)
            << total << " realised " << realised;
    }
}

// The total target of an entry is time x the product of its stage gains, rounded.
TEST(AeSplit, TotalTargetIsRounded)
{
    const struct
    {
        uint32_t time;
        float g0, g1;
        // 1000.4 goes down to 1000, 1000.6 goes up to 1001, and the exact half 3 x 1.5 = 4.5 goes
        // up to 5.
        uint32_t total;
    } cases[] = {{1000, 1.0f, 1.0f, 1000}, {1000, 1.0004f, 1.0f, 1000}, {1000, 1.0006f, 1.0f, 1001},
                 {2000, 1.5f, 2.0f, 6000}, {3, 1.5f, 1.0f, 5},          {0, 4.0f, 1.0f, 0}};
    for (const auto &c : cases)
    {
        ka_ulo_ae_exposure_params p{};
        p.exposure_time = c.time;
        p.num_stages = 2;
        p.stages[0] = {0, c.g0};
        p.stages[1] = {1, c.g1};
        EXPECT_EQ(ka_ulo_ae_total_target(&p), c.total) << c.time << " " << c.g0;
    }
}

// The two exposures of a frame lock onto whole periods once the partner shows the same flicker: one period below
// the first exposure's recorded time rounded to periods, held from then on.
using AeFlickerLock = FirstFrame;

TEST_F(AeFlickerLock, TwoExposuresLockOnePeriodBelowTheFirstOnesTime)
{
    ASSERT_NE(stats->inputs[0].exposure, nullptr);
    ASSERT_NE(ka_ulo_stats_get_rgbs_grid(stats, 0), nullptr);
    // The shared statistics are changed below and restored at the end. The assertions that can
    // leave the test early stand before the first change, and the loop uses only EXPECT checks, so
    // the restore is reached.
    const uint32_t kept_time = stats->inputs[0].exposure->exposure_time;
    const uint32_t kept_mode = stats->flicker_mode;
    stats->inputs[0].exposure->exposure_time = 29800; // rounds to three 50 Hz periods
    stats->flicker_mode = ka_ulo_ae_flicker_50hz;
    // The longest time of 40000 us leaves room for three and even four periods, so the expected
    // 20000 us comes from the lock and not from a limit.
    const ka_ulo_ae_exposure_set set = Set(1000, 40000, 100, 40000, 2.0f, 4.0f, 8.0f);
    const ka_ulo_ae_flicker_frame frame{0, 0, stats, ae->flicker_detector};
    const struct
    {
        const char *what;
        uint32_t partner_mode;
        uint32_t total;
        bool locked;
        uint32_t time;
    } cases[] = {
        {"partner at 50 Hz locks two periods", ka_ulo_ae_flicker_50hz, 25000, true, 20000},
        {"partner at 60 Hz does not lock", ka_ulo_ae_flicker_60hz, 25000, false, 20000},
        {"a total beyond two periods at the highest gain does not lock", ka_ulo_ae_flicker_50hz, 160001, false, 20000},
    };
    for (const auto &c : cases)
    {
        ka_ulo_ae_flicker_block block{};
        block.flicker_mode[0] = ka_ulo_ae_flicker_50hz;
        block.flicker_mode[1] = c.partner_mode;
        block.flicker_last_time_us[0] = 30000;
        ka_ulo_ae_exposure_params p = Params(1);
        p.exposure_time = 25000;
        p.stages[0].gain = static_cast<float>(c.total) / 25000.0f;
        p.total_target_exposure = c.total;
        ka_ulo_ae_flicker_time_adjust(&frame, ka_ulo_ae_flicker_50hz, &p, &set, &block, 2, 0);
        EXPECT_EQ(block.flicker_time_locked, c.locked ? 1 : 0) << c.what;
        if (c.locked)
        {
            EXPECT_EQ(p.exposure_time, c.time) << c.what;
            EXPECT_EQ(block.flicker_mode[1], ka_ulo_ae_flicker_unsettled) << c.what;
            // Locked: the next run keeps the last time of the exposure.
            block.flicker_last_time_us[0] = 20000;
            // 28000 us lies closer to three periods than to two, so getting 20000 us back shows
            // that the held time is used instead of a new rounding.
            p.exposure_time = 28000;
            p.stages[0].gain = 1.0f;
            p.total_target_exposure = 28000;
            EXPECT_TRUE(ka_ulo_ae_flicker_time_adjust(&frame, ka_ulo_ae_flicker_50hz, &p, &set, &block, 2, 0));
            EXPECT_EQ(p.exposure_time, 20000u) << c.what;
        }
    }
    stats->inputs[0].exposure->exposure_time = kept_time;
    stats->flicker_mode = kept_mode;
}
