// linearization2_0 and its _b / _c instances: the black-level segment builder, the decompanding and
// linearization-curve tables, the pattern selection, and the missing-input and disabled paths.
#include "pal_log_capture.h"

#include "graph/gqmz_rundesc.h"
#include "pal/fixed/ka_pal_output_setters.h"
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_kernels.h"
#include "pal/kernels/ka_pal_linearization.h"
#include "ulo/cmc/ka_cmc_records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{

using params_t = ka_pal_linearization2_0_params;
// Marks words that no run has written, which shows whether a path filled the record or touched
// just the enable word.
constexpr uint32_t fill_word = 0x5A5A5A5A;

struct Lin2Fixture : ::testing::Test
{
    ka_isp_vyr_run_kernels rk{};
    ka_pal_sve_input hdr_merge{};
    ka_pal_rgb_ir_2_0_input rgb_ir{};
    ka_pal_exposure_input exposure{};
    ka_pal_x2i_md_1_0_input sve{};
    ka_cmc_color_filter_record cfa{};
    ka_pal_black_level_input black{};
    ka_pal_wb_gains_input wb{};
    ka_pal_dol_input dol{};
    // One word longer than the record, so the last element is a guard that must keep fill_word.
    std::vector<uint32_t> words = std::vector<uint32_t>(sizeof(params_t) / 4 + 1, fill_word);

    // cfa and black get no default setter and start from their zero initialisers, so the black
    // level is the 64 set below unless a test replaces it.
    void SetUp() override
    {
        ka_pal_set_input_defaults_sve(&hdr_merge);
        ka_pal_set_input_defaults_rgb_ir_2_0(&rgb_ir);
        ka_pal_set_input_defaults_exposure(&exposure);
        ka_pal_set_input_defaults_x2i_md_1_0(&sve);
        ka_pal_set_input_defaults_wb_gains(&wb);
        ka_pal_set_input_defaults_dol(&dol);
        rk.enable = 1;
        rk.kernel_uuid = 10326;
        rk.metadata[0] = 10;
        // At 10 bits the level is scaled by 2^(15 - 10) = 32, so 64 becomes 2048. All four levels
        // are equal, which is why the eight tables come out alike.
        black.cc1 = black.cc2 = black.cc3 = black.cc4 = 64.0f; // 2048 in 15-bit scale
    }

    // A view into words, not a copy: a reference taken earlier shows the results of any later run.
    // Refilling words keeps it valid, resizing would not.
    params_t &out()
    {
        return *reinterpret_cast<params_t *>(words.data());
    }

    // Does not refill words, so a test that looks for untouched words has to fill them before the
    // call. The three curve records are optional, and without them the table is built from the
    // black level.
    int32_t run(void *decompand = nullptr, void *compression = nullptr, void *linearization = nullptr)
    {
        return ka_pal_compute_linearization2_0(&rk, &hdr_merge, &rgb_ir, &exposure, &sve, &cfa, &black, &wb, &dol,
                                               decompand, compression, linearization, words.data());
    }
};

TEST_F(Lin2Fixture, BlackLevel2048BuildsTheFiveSegments)
{
    ASSERT_EQ(run(), 0);
    const params_t &p = out();
    EXPECT_EQ(p.lin_enable, 1u);
    // Each segment ends where the next begins: start + entries x step. -32767 + 59 x 512 = -2559,
    // then 64 x 512 leads to 30209, 4 x 512 to 32257 and 31 x 16 to 32753, from where the step is
    // 1. A change to one start, step or first index has to keep these sums intact.
    for (uint32_t t = 0; t < 8; ++t)
    {
        EXPECT_EQ(std::vector<int32_t>(p.segment_x_start[t], p.segment_x_start[t] + 5),
                  (std::vector<int32_t>{-32767, -2559, 30209, 32257, 32753}));
        EXPECT_EQ(std::vector<uint32_t>(p.segment_step_log2[t], p.segment_step_log2[t] + 5),
                  (std::vector<uint32_t>{9, 9, 9, 4, 0}));
        EXPECT_EQ(std::vector<uint32_t>(p.segment_index_start[t], p.segment_index_start[t] + 5),
                  (std::vector<uint32_t>{0, 59, 123, 127, 158}));
        EXPECT_EQ(p.lut_count[t], 174u);
    }
    // G = 32767 / 30719; the offset R(G x 2048) = 2185 bounds the low end.
    EXPECT_EQ(p.lut[0][0], -2185);
    // The input -2559 would scale to about -2730 and is held at the offset, so the first 60
    // entries share one value.
    EXPECT_EQ(p.lut[0][59], -2185);
    EXPECT_EQ(p.lut[0][60], -2183);  // (-2559 + 512) G = -2183.47
    EXPECT_EQ(p.lut[0][123], 32223); // 30209 G
    EXPECT_EQ(p.lut[0][172], 32767); // 32767 clamps
    // Entries beyond the 174 counted ones are filled up with the ceiling, so the tail of the table
    // is defined as well.
    EXPECT_EQ(p.lut[7][511], 32767);
    EXPECT_EQ(std::memcmp(p.lut[0], p.lut[5], sizeof(p.lut[0])), 0);
    EXPECT_EQ(words.back(), fill_word);
}

TEST(Lin2Segments, EveryInputValueLiesOnItsSegment)
{
    // Across black levels the segment description reproduces the input value of every entry.
    for (float black : {1.0f, 2.0f, 511.0f, 512.0f, 2048.0f, 5000.0f, 32736.0f, 32766.0f})
    {
        ka_pal_lin_segments seg{};
        int32_t x[512];
        ka_pal_lin_black_segments(black, &seg, x);
        // Checked before the loops, because count - 1 is used to index the 512 entries of x.
        ASSERT_LE(seg.count, 512u) << black;
        for (uint32_t s = 0; s < 5; ++s)
        {
            // The last entry is left out of the step rule and checked on its own. For 2048, entry
            // 172 already reads 32753 + 14 = 32767, and entry 173 holds 32767 again instead of
            // going one further.
            const uint32_t end = s < 4 ? seg.first[s + 1] : seg.count - 1;
            for (uint32_t j = seg.first[s]; j < end; ++j)
            {
                ASSERT_EQ(x[j], seg.start[s] + static_cast<int32_t>((j - seg.first[s]) << seg.step_log2[s]))
                    << black << " entry " << j;
            }
        }
        EXPECT_EQ(x[seg.count - 1], 32767) << black;
        EXPECT_EQ(x[511], 32767) << black;
    }
}

// The level is in units of the input bit count and goes to all four components. The builder works
// with B = level x 2^(15 - bits), so 1023 at 10 bits is 32736.
struct BlackCase
{
    int32_t bits;
    float level;
    int32_t apply_dg;
    float gain;
    uint32_t lin_enable; // after the run; 1 = the table was built
};

TEST_F(Lin2Fixture, BlackLevelLimits)
{
    // At B = 32767 the scale 32767 / (32767 - B) would divide by zero, so full scale has to switch
    // the block off. The last row uses the same level as the 16-bit row, which shows that the bit
    // count alone turned that one off.
    static const BlackCase cases[] = {
        {15, 1.0f, 0, 1.0f, 1},        // B = 1: the smallest table
        {15, 0.99f, 0, 1.0f, 0},       // below 1 without gain: off
        {15, 0.0f, 1, 2.0f, 0},        // no black level but a gain: no segment over the black level, off
        {10, 1023.0f, 0, 1.0f, 1},     // B = 32736
        {10, 1023.96875f, 0, 1.0f, 0}, // B = 32767: full scale
        {16, 64.0f, 0, 1.0f, 0},       // more than 15 bits
        {15, 64.0f, 0, 1.0f, 1},
    };
    for (const BlackCase &c : cases)
    {
        rk.metadata[0] = c.bits;
        black.cc1 = black.cc2 = black.cc3 = black.cc4 = c.level;
        exposure.apply_dg_in_zeb = c.apply_dg;
        exposure.num_of_exposures = 1;
        exposure.digital_gain[0] = c.gain;
        std::fill(words.begin(), words.end(), fill_word);
        ASSERT_EQ(run(), 0);
        EXPECT_EQ(out().lin_enable, c.lin_enable) << c.bits << " " << c.level;
        if (c.lin_enable == 0)
        {
            // The off path writes the enable and leaves the tables as they were, so lut_count
            // still holds the fill from before the run.
            EXPECT_EQ(out().lut_count[0], fill_word) << c.bits << " " << c.level;
        }
    }
}

TEST_F(Lin2Fixture, DigitalGainScalesTheTable)
{
    // The gain multiplies G before rounding: 2 x 1.0667 x 2048 = 4369.07, hence the low bound
    // -4369. It needs both this flag and at least one exposure, as the second run shows by falling
    // back to -2185 with the flag still set.
    exposure.apply_dg_in_zeb = 1;
    exposure.num_of_exposures = 1;
    exposure.digital_gain[0] = 2.0f;
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(out().lut[0][123], 32767); // 30209 x 2G clamps
    EXPECT_EQ(out().lut[0][0], -4369);   // -R(2G x 2048)
    exposure.num_of_exposures = 0;       // no exposure: the gain is not applied
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(out().lut[0][0], -2185);
}

TEST_F(Lin2Fixture, SensorCurveWithoutBitCountsTakesBlackZeroAtFifteenBits)
{
    // Enabled, but with zero bit counts and no knots, so it yields no decompanding table of its
    // own. The 174 entries at the end are those of the black-level builder, which shows that such
    // a record does not block it.
    direct_cmc_parsed_sensor_decompand d{};
    d.enabled = 1;
    rk.metadata[1] = 1;
    // Black level 0 at 15 bits and no gain: off.
    ASSERT_EQ(run(&d), 0);
    EXPECT_EQ(out().lin_enable, 0u);
    rk.metadata[1] = 0; // the black level input counts again
    ASSERT_EQ(run(&d), 0);
    EXPECT_EQ(out().lin_enable, 1u);
    EXPECT_EQ(out().lut_count[0], 174u);
}

TEST_F(Lin2Fixture, LutSelectFollowsMergeAndRgbIr)
{
    for (uint32_t i = 0; i < 16; ++i)
    {
        // An alternating pattern 0, 1, 0, 1, so a selection that depends on the colour filter
        // differs between neighbours.
        cfa.pattern[i] = static_cast<uint8_t>(i % 2);
    }
    struct Case
    {
        int32_t merge, exposures, ir_bypass, sve_bypass;
        std::vector<uint32_t> select;
    };
    // Without merging the selection repeats 0 to 3, whatever the bypass flags in these rows. Three
    // merged exposures with sve bypassed run through 0 to 7. In the first row the positions with
    // pattern value 1 move up by 4, which turns 0, 1, 2, 3 into 0, 5, 2, 7. Each number stays
    // below 8, the number of tables.
    const Case cases[] = {
        {1, 2, 0, 0, {0, 5, 2, 7, 0, 5, 2, 7, 0, 5, 2, 7, 0, 5, 2, 7}},
        {1, 3, 0, 1, {0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7}},
        {0, 2, 1, 1, {0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3}},
        {0, 2, 0, 0, {0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3}},
    };
    for (const Case &c : cases)
    {
        hdr_merge.enable = c.merge;
        exposure.num_of_exposures = c.exposures;
        rgb_ir.bypass = c.ir_bypass;
        sve.bypass = c.sve_bypass;
        ASSERT_EQ(run(), 0);
        EXPECT_EQ(std::vector<uint32_t>(out().lut_select, out().lut_select + 16), c.select) << c.merge << c.exposures;
    }
}

TEST_F(Lin2Fixture, MissingInputOrDisabledWritesOnlyTheEnable)
{
    void *none = nullptr;
    // Rounds 0 to 8 pass one of the nine inputs as null, and round 9 passes all of them with the
    // enable cleared. The three curve records are null throughout, as they are optional.
    for (int missing = 0; missing <= 9; ++missing)
    {
        std::fill(words.begin(), words.end(), fill_word);
        rk.enable = missing == 9 ? 0 : 1;
        // Returns a null pointer of the argument's own type in the round that drops it, and the
        // pointer itself otherwise.
        const auto pick = [&](int index, auto *p) { return missing == index ? nullptr : p; };
        ASSERT_EQ(ka_pal_compute_linearization2_0(pick(0, &rk), pick(1, &hdr_merge), pick(2, &rgb_ir),
                                                  pick(3, &exposure), pick(4, &sve), pick(5, &cfa), pick(6, &black),
                                                  pick(7, &wb), pick(8, &dol), none, none, none, words.data()),
                  0)
            << missing;
        EXPECT_EQ(out().lin_enable, 0u) << missing;
        // Starts at word 1, so the enable is the single word that may change; the guard word is
        // covered too.
        EXPECT_TRUE(std::all_of(words.begin() + 1, words.end(), [](uint32_t w) { return w == fill_word; })) << missing;
    }
}

TEST_F(Lin2Fixture, NullPayloadIsReported)
{
    LogCapture capture;
    EXPECT_EQ(ka_pal_compute_linearization2_0(&rk, &hdr_merge, &rgb_ir, &exposure, &sve, &cfa, &black, &wb, &dol,
                                              nullptr, nullptr, nullptr, nullptr),
              -1);
    // Instance b logs the same text as the plain one, without its suffix, while instance c has a
    // message of its own. A log line alone therefore does not tell the first two apart.
    EXPECT_EQ(
        ka_pal_compute_linearization2_0_b(&rk, &hdr_merge, &rgb_ir, &exposure, &sve, &cfa, &black, &wb, &dol, nullptr),
        -1);
    EXPECT_EQ(
        ka_pal_compute_linearization2_0_c(&rk, &hdr_merge, &rgb_ir, &exposure, &sve, &cfa, &black, &wb, &dol, nullptr),
        -1);
    ASSERT_EQ(g_lines.size(), 3u);
    EXPECT_EQ(g_lines[0], "REZIR: ERROR: linearization2_0: no valid output pointer.");
    EXPECT_EQ(g_lines[1], "REZIR: ERROR: linearization2_0: no valid output pointer.");
    EXPECT_EQ(g_lines[2], "REZIR: ERROR: PAL-linearization_2_0_c ERROR: output not provided!");
}

// A two-knot sensor curve: u16 input knots, u32 output knots.
struct SensorCurve
{
    uint16_t x[2] = {0, 4095};
    uint32_t y[2] = {0, 4095};
    direct_cmc_parsed_sensor_decompand record{};
    SensorCurve(uint8_t in_bits, uint8_t out_bits, uint16_t pedestal = 0)
    {
        record.enabled = 1;
        record.input_bits = in_bits;
        record.output_bits = out_bits;
        record.pedestal = pedestal;
        record.knot_count = 2;
        record.input_knots = x;
        record.output_knots = y;
    }
};

TEST_F(Lin2Fixture, PlainDecompandingTable)
{
    // Entry j stands for the input j x 4095 / 256, a spacing of 15.996, minus the pedestal: entry
    // 128 is 2047.5, rounded to 2048, less 64. The first segment covers 255 steps of 16 up to
    // 4080, and the other four all start there.
    SensorCurve curve(12, 12, 64);
    ASSERT_EQ(run(&curve.record), 0);
    const params_t &p = out();
    EXPECT_EQ(p.lin_enable, 1u);
    EXPECT_EQ(std::vector<int32_t>(p.segment_x_start[3], p.segment_x_start[3] + 5),
              (std::vector<int32_t>{0, 4080, 4080, 4080, 4080}));
    EXPECT_EQ(p.segment_step_log2[0][4], 4u);
    EXPECT_EQ(p.segment_index_start[0][1], 255u);
    EXPECT_EQ(p.lut_count[0], 257u); // entries 1 and 2 did not run
    EXPECT_EQ(p.lut[0][0], -64);     // no lower bound
    EXPECT_EQ(p.lut[0][128], 2048 - 64);
    EXPECT_EQ(p.lut[0][256], 4095 - 64);
    // Behind the counted entries this table is filled with 0, not with the 32767 of the
    // black-level table.
    EXPECT_EQ(p.lut[0][257], 0);
    SensorCurve capped(12, 10);
    ASSERT_EQ(run(&capped.record), 0);
    // Twelve input bits with ten output bits: the curve itself still reaches 4095, so the output
    // has to be capped from entry 64 on.
    EXPECT_EQ(out().lut[0][256], 1023); // 2^10 - 1
    EXPECT_EQ(out().lut[0][63], 1008);  // R(63 x 15.996), below the cap
    EXPECT_EQ(out().lut[0][64], 1023);  // R(64 x 15.996) = 1024, one past it
}

TEST_F(Lin2Fixture, CompressedDecompandingTable)
{
    SensorCurve curve(16, 16);
    curve.x[1] = 65535;
    curve.y[1] = 65535;
    uint32_t knots[2] = {0, 16777216};
    uint16_t start[1] = {0};
    uint16_t slope[1] = {16384}; // 1.0
    direct_cmc_parsed_pwl_compression k{};
    k.enabled = 1;
    k.segment_count = 1;
    k.knots = knots;
    k.segment_start = start;
    k.slope = slope;
    ASSERT_EQ(run(&curve.record, &k), 0);
    const params_t &p = out();
    EXPECT_EQ(p.lin_enable, 1u);
    // With a step of 2^8 the first segment runs 255 x 256 = 65280 from -32767 to 32513. The 16-bit
    // input is read as signed, so the table starts with the upper half: entry 0 stands for 32768,
    // entry 128 for 0 and entry 256 for 32767.
    EXPECT_EQ(std::vector<int32_t>(p.segment_x_start[0], p.segment_x_start[0] + 5),
              (std::vector<int32_t>{-32767, 32513, 32513, 32513, 32513}));
    EXPECT_EQ(p.segment_step_log2[0][0], 8u);
    EXPECT_EQ(p.lut_count[0], 257u);
    // Unity compression: 16-bit input scaled by 256 to 24 bits.
    EXPECT_EQ(p.lut[0][0], 32768 * 256);
    EXPECT_EQ(p.lut[0][256], 32767 * 256);
    EXPECT_EQ(p.lut[0][127], 0); // x = 65535 reaches the limit 65535 - pedestal
    EXPECT_EQ(p.lut[0][128], 0);

    // An input bit count of 15 or less with the compression curve: off and nothing else.
    SensorCurve narrow(15, 16);
    std::fill(words.begin(), words.end(), fill_word);
    ASSERT_EQ(run(&narrow.record, &k), 0);
    EXPECT_EQ(out().lin_enable, 0u);
    EXPECT_EQ(out().lut_count[0], fill_word);
    // The same compression record works again with 16 input bits, so the bit count alone switched
    // the block off.
    SensorCurve wide(16, 16);
    ASSERT_EQ(run(&wide.record, &k), 0);
    EXPECT_EQ(out().lin_enable, 1u);
}

TEST_F(Lin2Fixture, CurveRecordsWithoutKnotsTurnTheBlockOff)
{
    SensorCurve curve(12, 12);
    // Each record in this test is enabled but empty. The block goes off instead of falling back to
    // the black level, although the fixture's level of 64 would give a table on its own.
    curve.record.knot_count = 0;
    std::fill(words.begin(), words.end(), fill_word);
    ASSERT_EQ(run(&curve.record), 0);
    EXPECT_EQ(out().lin_enable, 0u);
    EXPECT_EQ(out().lut_count[0], fill_word);

    // A usable sensor curve does not help here: the enabled compression record with zero segments
    // is enough to turn the block off.
    SensorCurve good(16, 16);
    uint32_t knots[1] = {0};
    direct_cmc_parsed_pwl_compression k{};
    k.enabled = 1;
    k.knots = knots; // zero segments
    ASSERT_EQ(run(&good.record, &k), 0);
    EXPECT_EQ(out().lin_enable, 0u);

    direct_cmc_parsed_linearization l{};
    l.enabled = 1;
    ASSERT_EQ(run(nullptr, nullptr, &l), 0);
    EXPECT_EQ(out().lin_enable, 0u);
}

TEST_F(Lin2Fixture, LinearizationCurveTable)
{
    int32_t x[2] = {0, 32767};
    uint32_t y[2] = {0, 32767};
    direct_cmc_parsed_linearization l{};
    l.enabled = 1;
    l.knot_count = 2;
    l.input_knots = x;
    l.output_knots = y;
    // The black level stretches the curve, so it has to be 0 for the identity curve to come
    // through unchanged.
    black.cc1 = black.cc2 = black.cc3 = black.cc4 = 0.0f;
    ASSERT_EQ(run(nullptr, nullptr, &l), 0);
    const params_t &p = out();
    EXPECT_EQ(p.lin_enable, 1u);
    EXPECT_EQ(p.segment_x_start[0][0], -2048);
    EXPECT_EQ(p.segment_x_start[0][1], 32640);
    // A step of 2^7 = 128 matches the first values: entry 1 reads 128, and 255 x 128 = 32640 is
    // where the next segment starts. The last entry holds 32767, one short of 256 x 128.
    EXPECT_EQ(p.segment_step_log2[0][2], 7u);
    EXPECT_EQ(p.lut_count[0], 257u);
    EXPECT_EQ(p.lut[0][1], 128);
    EXPECT_EQ(p.lut[0][256], 32767);
    // Black level 64 at 10 bits: stretched by 32767 / 30719.
    black.cc1 = black.cc2 = black.cc3 = black.cc4 = 64.0f;
    ASSERT_EQ(run(nullptr, nullptr, &l), 0);
    EXPECT_EQ(out().lut[0][1], 137); // R(128 x 1.0667)
    EXPECT_EQ(out().lut[0][256], 32767);
    // At full scale: off.
    black.cc1 = black.cc2 = black.cc3 = black.cc4 = 1023.96875f;
    // The stretch 32767 / (32767 - B) has no finite value at B = 32767, so a valid curve does not
    // keep the block on.
    ASSERT_EQ(run(nullptr, nullptr, &l), 0);
    EXPECT_EQ(out().lin_enable, 0u);
}

// Instance b has no parameters for the three curve records. Its result must equal, word for word,
// that of the plain instance called with null for all three, guard word included.
TEST_F(Lin2Fixture, InstanceBNeverSeesTheCurves)
{
    std::vector<uint32_t> plain(words.size(), fill_word);
    ASSERT_EQ(ka_pal_compute_linearization2_0(&rk, &hdr_merge, &rgb_ir, &exposure, &sve, &cfa, &black, &wb, &dol,
                                              nullptr, nullptr, nullptr, plain.data()),
              0);
    ASSERT_EQ(ka_pal_compute_linearization2_0_b(&rk, &hdr_merge, &rgb_ir, &exposure, &sve, &cfa, &black, &wb, &dol,
                                                words.data()),
              0);
    EXPECT_EQ(words, plain);
}

TEST_F(Lin2Fixture, InstanceCDefaultDisabledAndComputed)
{
    // Built over fill_word, so words the default setter leaves alone agree in the whole-vector
    // comparisons below.
    std::vector<uint32_t> defaults(words.size(), fill_word);
    ka_pal_set_output_defaults_linearization2_0_c(defaults.data());
    const params_t &d = *reinterpret_cast<const params_t *>(defaults.data());
    EXPECT_EQ(d.lin_enable, 1u);
    EXPECT_EQ(std::vector<int32_t>(d.segment_x_start[2], d.segment_x_start[2] + 5),
              (std::vector<int32_t>{-32767, -2559, 30209, 32257, 32513}));
    EXPECT_EQ(std::vector<uint32_t>(d.segment_step_log2[2], d.segment_step_log2[2] + 5),
              (std::vector<uint32_t>{9, 9, 9, 8, 8}));
    // The default table is coarser at the top than a computed one: 59 + 64 + 4 entries lead to
    // 32257, and one step of 256 leads to 32513, which with the closing entry makes 129.
    EXPECT_EQ(d.lut_count[6], 129u);

    // A missing input (not the white balance, which the computation checks itself): the default record.
    ASSERT_EQ(ka_pal_compute_linearization2_0_c(&rk, &hdr_merge, &rgb_ir, &exposure, nullptr, &cfa, &black, &wb, &dol,
                                                words.data()),
              0);
    EXPECT_EQ(words, defaults);
    // Disabled: the default record with the enable off.
    rk.enable = 0;
    ASSERT_EQ(ka_pal_compute_linearization2_0_c(&rk, &hdr_merge, &rgb_ir, &exposure, &sve, &cfa, &black, &wb, &dol,
                                                words.data()),
              0);
    std::vector<uint32_t> off = defaults;
    off[0] = 0;
    EXPECT_EQ(words, off);
    // Enabled without white balance: the default tables, enable off.
    rk.enable = 1;
    ASSERT_EQ(ka_pal_compute_linearization2_0_c(&rk, &hdr_merge, &rgb_ir, &exposure, &sve, &cfa, &black, &wb, &dol,
                                                words.data()),
              0);
    // The full computation first puts 174-entry tables into words, so the comparison after the
    // next call proves that the default tables are written out again and not left over.
    EXPECT_EQ(out().lut_count[0], 174u);
    ASSERT_EQ(ka_pal_compute_linearization2_0_c(&rk, &hdr_merge, &rgb_ir, &exposure, &sve, &cfa, &black, nullptr, &dol,
                                                words.data()),
              0);
    EXPECT_EQ(words, off);
}

} // namespace
