/*
 * Checks the gamma and tone map tables that ka_pal_compute_gammatm_v3 writes into a flat buffer of
 * 32-bit words. The fixture supplies a linear gamma ramp and a flat tone map; tests alter the
 * transfer curve selection, effect, table sizes or brightness record, call Run, and read words
 * back by byte offset through At. Inputs persist between runs in one test, so later steps build on
 * earlier changes. Error paths are checked through captured log lines as well as return values.
 */
#include "graph/gqmz_rundesc.h"
#include "pal/fixed/ka_pal_output_setters.h"
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_kernels.h"
#include "pal/ka_pal_tone_internals.h"
#include "pal_log_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace
{

class GammaTmV3Test : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        gamma_ = std::make_unique<ka_pal_gamma_tone_map_input>();
        media_ = std::make_unique<ka_pal_media_format_input>();
        *media_ = {};
        // With a linear ramp and a gain of 1.0 throughout, a deviation in the output comes from
        // the kernel's own curve or from the entry a test changes.
        for (int32_t i = 0; i < 2048; ++i)
        {
            gamma_->gamma[i] = static_cast<float>(i) / 2047.0f;
            gamma_->tone_map[i] = 1.0f;
        }
        gamma_->gamma_lut_size = 1024;
        gamma_->tone_map_lut_size = 2048;
        rk_.enable = 1;
    }

    // Passes the brightness record untyped, as the kernel takes it; null leaves the tone map
    // without attenuation.
    int32_t Run(void *brightness = nullptr)
    {
        return ka_pal_compute_gammatm_v3(&rk_, gamma_.get(), &order_, media_.get(), &effect_, brightness, nullptr,
                                         out_.data());
    }

    // Offsets are in bytes but the buffer holds words, so offset 20 reads word 5. The index then
    // counts words from there.
    uint32_t At(uint32_t byte_offset, uint32_t index = 0) const
    {
        return out_[byte_offset / 4 + index];
    }

    ka_isp_vyr_run_kernels rk_{};
    std::unique_ptr<ka_pal_gamma_tone_map_input> gamma_;
    std::unique_ptr<ka_pal_media_format_input> media_;
    ka_pal_gammatm_v3_input order_{1};
    ka_pal_color_effect_input effect_{};
    std::vector<uint32_t> out_ = std::vector<uint32_t>(14520 / 4, 0xA5A5A5A5u);
};

} // namespace

TEST_F(GammaTmV3Test, BuiltInTransferCurves)
{
    // Selections 0 and 48 share one curve. Counts differ by curve, yet the first six entries are
    // enough to tell the other curves apart, even 80 from 96, which part at the third entry.
    struct Case
    {
        uint32_t oetf;
        uint32_t count;
        uint32_t first[6];
    } cases[] = {
        {0, 1537, {0, 26, 52, 78, 103, 129}},      {48, 1537, {0, 26, 52, 78, 103, 129}},
        {32, 1537, {0, 18, 36, 54, 72, 90}},       {64, 1537, {0, 314, 443, 543, 627, 701}},
        {80, 1537, {0, 290, 397, 478, 545, 603}},  {96, 1437, {0, 290, 398, 478, 545, 604}},
        {112, 1403, {0, 431, 575, 680, 767, 842}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.oetf);
        media_->oetf = c.oetf;
        ASSERT_EQ(Run(), 0);
        EXPECT_EQ(At(ka_pal_gammatm_v3_gamma_size), c.count);
        for (uint32_t j = 0; j < 6; ++j)
        {
            EXPECT_EQ(At(ka_pal_gammatm_v3_gamma_lut, j), c.first[j]) << j;
        }
        EXPECT_EQ(At(ka_pal_gammatm_v3_gamma_lut, c.count - 1), 32767u);
        // Curves shorter than 1537 entries are padded with full scale: selection 112 ends at entry
        // 1402, and entry 1536 must still read 32767.
        EXPECT_EQ(At(ka_pal_gammatm_v3_gamma_lut, 1536), 32767u);
        EXPECT_EQ(At(20), 1u);   // gtm_enable
        EXPECT_EQ(At(6272), 1u); // tm_mode
        EXPECT_EQ(At(4), 1u);    // gammaBeforeTM
    }
    media_->oetf = 0;
    Run();
    EXPECT_EQ(At(ka_pal_gammatm_v3_gamma_x_starts, 6), 32640u);
    EXPECT_EQ(At(ka_pal_gammatm_v3_gamma_lut_starts, 5), 1466u);
    EXPECT_EQ(At(ka_pal_gammatm_v3_gamma_step_exponents, 6), 7u);
}

TEST_F(GammaTmV3Test, CustomBypassAndUnknownCurves)
{
    media_->oetf = 240;
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(At(ka_pal_gammatm_v3_gamma_size), 1345u); // 1024 entries resampled
    // A single entry cannot form a curve, so loading fails and logs first; the bypass message is
    // the second line.
    gamma_->gamma_lut_size = 1;
    {
        LogCapture log;
        ASSERT_EQ(Run(), 0);
        ASSERT_EQ(g_lines.size(), 2u);
        EXPECT_EQ(g_lines[1], "REZIR: ERROR: gammatm_v3: failed to load custom oetf, defaulting to bypass.");
    }
    // The bypass curve has 1026 entries, which makes this count the sign of a fallback in the
    // checks below.
    EXPECT_EQ(At(ka_pal_gammatm_v3_gamma_size), 1026u);
    media_->oetf = 7;
    {
        LogCapture log;
        ASSERT_EQ(Run(), 0);
        EXPECT_EQ(g_lines.at(0), "REZIR: ERROR: gammatm_v3: unknown oetf selection, defaulting to bypass.");
    }
    EXPECT_EQ(At(ka_pal_gammatm_v3_gamma_lut, 1), 16u);
    // Selection 224 gives a table of the same size as the bypass used by the two failures above.
    media_->oetf = 224;
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(At(ka_pal_gammatm_v3_gamma_size), 1026u);
}

TEST_F(GammaTmV3Test, EffectStepAndToneMapGamma)
{
    effect_.effect = 64;
    effect_.brightness_level = 0.5f;
    ASSERT_EQ(Run(), 0);
    // A brightness level of 0.5 turns the curve into a threshold: entry 512 is still zero and
    // entry 513 is already full scale, halfway along the 1026 entries.
    EXPECT_EQ(At(ka_pal_gammatm_v3_gamma_lut, 512), 0u);
    EXPECT_EQ(At(ka_pal_gammatm_v3_gamma_lut, 513), 32767u);

    effect_.effect = 0;
    // Mode 1 folds the tone map into the gamma table, so tm_mode drops to 0 and the table is
    // computed from the fixture's tone map.
    rk_.metadata[0] = 1;
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(At(6272), 0u); // tm_mode 0 in mode 1
    EXPECT_EQ(At(ka_pal_gammatm_v3_gamma_size), 1537u);
    EXPECT_EQ(At(ka_pal_gammatm_v3_gamma_lut, 0), 0u);
    // A flat tone map of 1.0: entry j is (position / 32768)^0.45 at the knots of the 256 steps.
    const float x = 2048.0f / 32768.0f;
    // The position 2048 / 32768 is 0.0625, and 0.0625^0.45 is about 0.287, so the entry is close
    // to 9410. One unit of tolerance covers rounding.
    EXPECT_NEAR(static_cast<double>(At(ka_pal_gammatm_v3_gamma_lut, 384)), std::pow(x, 0.45f) * 32767.0f, 1.0);
    EXPECT_EQ(At(ka_pal_gammatm_v3_gamma_lut, 1536), At(ka_pal_gammatm_v3_gamma_lut, 1343));
    // A short tone map (N below 256) reads its last value where an index reaches N.
    gamma_->tone_map_lut_size = 100;
    ASSERT_EQ(Run(), 0);
    EXPECT_LE(At(ka_pal_gammatm_v3_gamma_lut, 1343), 32767u);
}

TEST_F(GammaTmV3Test, ToneMapSizesAndBrightness)
{
    gamma_->tone_map[2047] = 3.0f;
    ASSERT_EQ(Run(), 0);
    // The shift is the largest that keeps the maximum within 15 bits: 3.0 x 2^13 is 24576, while
    // 2^14 would give 49152.
    EXPECT_EQ(At(ka_pal_gammatm_v3_tonemap_shift), 13u);
    // The full map gets one entry beyond its 2048 values, a copy of the last.
    EXPECT_EQ(At(ka_pal_gammatm_v3_tonemap_lut, 2048), At(ka_pal_gammatm_v3_tonemap_lut, 2047));
    EXPECT_EQ(At(ka_pal_gammatm_v3_tonemap_lut, 2047), 24576u);
    gamma_->tone_map_lut_size = 0;
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(At(ka_pal_gammatm_v3_tonemap_size), 2049u);
    // With no entries the map is flat at 1.0, stored as 8192, which is 1.0 x 2^13.
    EXPECT_EQ(At(ka_pal_gammatm_v3_tonemap_lut, 7), 8192u);
    // An unvalidated count past the 2048 values reads no further than the table.
    gamma_->tone_map_lut_size = 2049;
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(At(ka_pal_gammatm_v3_tonemap_size), 2048u);

    // Brightness above both levels attenuates the whole map, the darkest 100 entries more.
    gamma_->tone_map_lut_size = 2048;
    gamma_->tone_map[2047] = 1.0f;
    std::vector<uint16_t> stats(24, 0);
    stats[13] = 300;
    // Mirrors by position the record the kernel reads through a void pointer, so the compiler
    // cannot catch a mismatch. With 8-byte pointers, stats lies at byte 24, offset at 32 and
    // levels at 52; moving or resizing a field shifts what the kernel reads.
    struct
    {
        uint8_t head[16];
        uint32_t entries;
        uint8_t pad[4];
        const uint16_t *stats;
        float offset;
        uint8_t gap[16];
        float levels[4];
    } record{};
    record.stats = stats.data();
    record.entries = 3;
    // The one non-zero statistic, 300, less this offset gives the m = 200 used below.
    record.offset = 100.0f;
    record.levels[0] = 100.0f;
    record.levels[1] = 50.0f;
    record.levels[2] = 0.0f;
    record.levels[3] = 1000.0f;
    ASSERT_EQ(Run(&record), 0);
    // m = 200: A = 200 / 100 + 1 = 3, B = 200 / 50 + 1 = 5; entry 1000: 1 / 3; entry 0: 1 / (6 x 3).
    const uint32_t shift = At(ka_pal_gammatm_v3_tonemap_shift);
    EXPECT_EQ(shift, 15u);
    EXPECT_EQ(At(ka_pal_gammatm_v3_tonemap_lut, 1000), static_cast<uint32_t>(std::lround(32768.0 / 3)));
    EXPECT_EQ(At(ka_pal_gammatm_v3_tonemap_lut, 0), static_cast<uint32_t>(std::lround(32768.0 / 18)));

    // A record with fewer entries than the three read gives the plain map: nothing past its statistics is read.
    ASSERT_EQ(Run(), 0);
    const uint32_t plain = At(ka_pal_gammatm_v3_tonemap_lut, 1000);
    const std::vector<uint16_t> two(16, 300);
    record.stats = two.data();
    record.entries = 2;
    ASSERT_EQ(Run(&record), 0);
    EXPECT_EQ(At(ka_pal_gammatm_v3_tonemap_lut, 1000), plain);
    // Confirms that the unattenuated value differs from the attenuated one; otherwise the
    // comparison above would pass even if the short record had been used.
    EXPECT_NE(plain, static_cast<uint32_t>(std::lround(32768.0 / 3)));
}

TEST_F(GammaTmV3Test, DefaultsAndDisabled)
{
    // Starts from the same fill as out_, so words the setters leave alone also match and the whole
    // buffers can be compared.
    std::vector<uint32_t> expected(out_.size(), 0xA5A5A5A5u);
    ka_pal_set_output_defaults_gammatm_v3(expected.data());
    // A missing effect input yields exactly the defaults, with a return of 0.
    ASSERT_EQ(
        ka_pal_compute_gammatm_v3(&rk_, gamma_.get(), &order_, media_.get(), nullptr, nullptr, nullptr, out_.data()),
        0);
    EXPECT_EQ(out_, expected);
    rk_.enable = 0;
    ka_pal_set_output_disabled_gammatm_v3(expected.data());
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(out_, expected);
    LogCapture log;
    EXPECT_EQ(ka_pal_compute_gammatm_v3(&rk_, gamma_.get(), &order_, media_.get(), &effect_, nullptr, nullptr, nullptr),
              -1);
    EXPECT_EQ(g_lines.at(0), "REZIR: ERROR: gammatm_v3: no valid output pointer.");
}

TEST_F(GammaTmV3Test, ToneMapMaximumKeepsItsShiftInRange)
{
    // Entry 100 carries the maximum while the rest stay at 1.0. For 1.01, 2^15 would give about
    // 33096, past 32767, so the shift drops to 14. 32768 and above cannot go below shift 0, and
    // the stored entry must still be held to 32767. A NaN leaves the shift at 15, as a maximum of
    // 1.0 does.
    struct Case
    {
        float maximum;
        uint32_t shift;
    } cases[] = {{NAN, 15}, {32768.0f, 0}, {40000.0f, 0}, {INFINITY, 0}, {1.0f, 15}, {1.01f, 14}};
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.maximum);
        gamma_->tone_map[100] = c.maximum;
        ASSERT_EQ(Run(), 0);
        EXPECT_EQ(At(ka_pal_gammatm_v3_tonemap_shift), c.shift);
        EXPECT_LE(At(ka_pal_gammatm_v3_tonemap_lut, 100), 32767u);
    }
    // A count past the map's 2048 values is limited to them.
    gamma_->tone_map_lut_size = 4096;
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(At(ka_pal_gammatm_v3_tonemap_size), 2048u);
    // Entry 100 still holds 1.01 from the last case, hence 14.
    EXPECT_EQ(At(ka_pal_gammatm_v3_tonemap_shift), 14u);
}
