/*
 * Checks the ltm_de_gamma_1_0 kernel, which fills three curves of one output struct: the output
 * curve (oetf), the tone table and the de-gamma curve. Output curve and tone table are stored in
 * segments, each with a start level, a start index and a power-of-two step, so the tests rebuild
 * an entry's input level from those fields before they compare values. The fixture supplies a
 * linear gamma ramp, which makes expected entries easy to compute. Bad selections are logged and
 * replaced by an identity curve while the status stays 0; only a null output is an error status.
 */
#include "pal_context_fixture.h"
#include "pal_log_capture.h"

#include "graph/gqmz_rundesc.h"
#include "pal/ka_pal_block_utils.h"
#include "pal/ka_pal_kernels.h"
#include "pal/kernels/ka_pal_ltm_de_gamma_1_0.h"

#include <cmath>
#include <cstring>
#include <memory>

namespace
{

constexpr uint32_t kStale = 0xA5A5A5A5u;

class LtmDeGammaTest : public PalContextTest
{
  protected:
    void SetUp() override
    {
        PalContextTest::SetUp();
        rk_.enable = 1;
        out_ = std::make_unique<ka_pal_ltm_de_gamma_1_0_params>();
        std::memset(out_.get(), 0xA5, sizeof(*out_));
        // With gamma[i] = i / 2047, a custom output curve used point by point must hold 32768 i /
        // 2047, rounded.
        for (int i = 0; i < 2048; ++i)
        {
            context_->gamma_tone_map.gamma[i] = static_cast<float>(i) / 2047.0f;
        }
    }
    // The object is the optional de-gamma characterisation; null selects the built-in curve. The
    // cast only fits the kernel's void pointer parameter.
    int32_t Run(const ka_isp_vyr_run_kernels *rk, const void *object = nullptr)
    {
        return ka_pal_compute_ltm_de_gamma_1_0(rk, &context_->gamma_tone_map, &context_->media_format,
                                               &context_->color_effect, &context_->ltm_de_gamma_1_0,
                                               const_cast<void *>(object), out_.get());
    }
    // The input level of OETF entry k under the record's segments.
    uint32_t Level(uint32_t k) const
    {
        uint32_t s = 0;
        // Moves on while the next segment starts at or before k. A next start that is not larger
        // marks the end of the used segments, and s < 7 keeps the index s + 1 at 7 or below.
        while (s < 7 && out_->oetf_index_start[s + 1] > out_->oetf_index_start[s] && k >= out_->oetf_index_start[s + 1])
        {
            ++s;
        }
        // With a step_log2 of 4, for example, entry 1 of the first segment lies 1 << 4 = 16 above
        // that segment's start level.
        return out_->oetf_x_start[s] + ((k - out_->oetf_index_start[s]) << out_->oetf_step_log2[s]);
    }
    void ExpectIdentity() const
    {
        EXPECT_EQ(out_->oetf_x_start[1], 106u);
        EXPECT_EQ(out_->oetf_count, 1537u);
        // In an identity curve each value equals its input level. The last of the 1537 entries is
        // checked apart, since it is stored as 32766.
        for (uint32_t k = 0; k + 1 < ka_pal_ltm_oetf_entries; ++k)
        {
            ASSERT_EQ(out_->oetf_table[k], Level(k)) << k;
        }
        EXPECT_EQ(out_->oetf_table[1536], 32766u);
    }

    ka_isp_vyr_run_kernels rk_{};
    std::unique_ptr<ka_pal_ltm_de_gamma_1_0_params> out_;
};

} // namespace

TEST_F(LtmDeGammaTest, BuiltInOutputCurves)
{
    struct Case
    {
        uint32_t oetf;
        ka_pal_block_utils::transfer_curve curve;
        // Expected start level of the second segment. Only the bt709 curve moves it, to 696.
        uint32_t second_start;
    } cases[] = {{0, ka_pal_block_utils::transfer_curve::srgb, 106},
                 {48, ka_pal_block_utils::transfer_curve::srgb, 106},
                 {32, ka_pal_block_utils::transfer_curve::bt709, 696},
                 {64, ka_pal_block_utils::transfer_curve::hlg, 106},
                 {80, ka_pal_block_utils::transfer_curve::power_256_563, 106},
                 {96, ka_pal_block_utils::transfer_curve::power_1_2_2, 106},
                 {112, ka_pal_block_utils::transfer_curve::power_1_2_4, 106}};
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.oetf);
        context_->media_format.oetf = c.oetf;
        LogCapture log;
        ASSERT_EQ(Run(&rk_), 0);
        EXPECT_TRUE(g_lines.empty());
        EXPECT_EQ(out_->oetf_lut_enable, 1u);
        EXPECT_EQ(out_->oetf_count, 1537u);
        EXPECT_EQ(out_->oetf_x_start[1], c.second_start);
        for (uint32_t k : {0u, 1u, 105u, 106u, 500u, 1200u, 1535u, 1536u})
        {
            const double v = 32768.0 * ka_pal_block_utils::transfer_value(c.curve, Level(k) / 32768.0);
            // Rounds half up and then caps at 32767, because a curve value of 1.0 scales to 32768.
            EXPECT_EQ(out_->oetf_table[k], static_cast<uint32_t>(std::min(std::floor(v + 0.5), 32767.0))) << k;
        }
    }
}

TEST_F(LtmDeGammaTest, IdentityAndUnknownSelections)
{
    {
        // 224 selects the identity on purpose, so nothing is logged. The block ends this capture
        // before the loop below opens its own.
        context_->media_format.oetf = 224;
        LogCapture log;
        ASSERT_EQ(Run(&rk_), 0);
        EXPECT_TRUE(g_lines.empty());
        ExpectIdentity();
    }
    // Codes that no curve uses: 16 lies between two built-in ones and 241 just after the custom
    // code 240. They give the same identity curve, but with an error line.
    for (uint32_t code : {16u, 241u})
    {
        SCOPED_TRACE(code);
        context_->media_format.oetf = code;
        LogCapture log;
        ASSERT_EQ(Run(&rk_), 0);
        ASSERT_EQ(g_lines.size(), 1u);
        EXPECT_EQ(g_lines[0], "REZIR: ERROR: ltm_de_gamma_1_0: unknown oetf selection, defaulting to bypass.");
        ExpectIdentity();
    }
}

TEST_F(LtmDeGammaTest, TwoLevelEffect)
{
    context_->color_effect.effect = 64;
    struct Case
    {
        float level;
        uint32_t zeros;
    } cases[] = {{0.0f, 0}, {0.5f, 513}, {1.0f, 1026}};
    // The level sets the share of the 1026 entries that are 0: 0.5 * 1026 = 513. At 1.0 all
    // counted entries are 0, and only the padding behind them is 32767.
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.level);
        context_->color_effect.brightness_level = c.level;
        ASSERT_EQ(Run(&rk_), 0);
        EXPECT_EQ(out_->oetf_count, 1026u);
        EXPECT_EQ(out_->oetf_index_start[1], 2u);
        EXPECT_EQ(out_->oetf_step_log2[0], 4u);
        for (uint32_t k = 0; k < ka_pal_ltm_oetf_entries; ++k)
        {
            ASSERT_EQ(out_->oetf_table[k], k < c.zeros ? 0u : 32767u) << k;
        }
    }
}

TEST_F(LtmDeGammaTest, CustomOutputCurveSizes)
{
    context_->media_format.oetf = 240;
    // These two sizes match a segment layout, so the gamma values are used one to one. Entry 1000
    // is 32768 * 1000 / 2047 = 16007.52, stored as 16008, and entries past the size are 32767.
    for (uint32_t n : {1345u, 1537u})
    {
        SCOPED_TRACE(n);
        context_->gamma_tone_map.gamma_lut_size = n;
        ASSERT_EQ(Run(&rk_), 0);
        EXPECT_EQ(out_->oetf_count, n);
        EXPECT_EQ(out_->oetf_x_start[5], 2048u);
        EXPECT_EQ(out_->oetf_table[1000], static_cast<uint32_t>(std::lround(32768.0f * 1000.0f / 2047.0f)));
        EXPECT_EQ(out_->oetf_table[n - 1], static_cast<uint32_t>(std::lround(32768.0f * (n - 1) / 2047.0f)));
        for (uint32_t k = n; k < ka_pal_ltm_oetf_entries; ++k)
        {
            ASSERT_EQ(out_->oetf_table[k], 32767u);
        }
    }
    // Any other accepted size is resampled to the 1345-entry layout. The last entry then takes the
    // last gamma value in use, number 1023.
    context_->gamma_tone_map.gamma_lut_size = 1024;
    ASSERT_EQ(Run(&rk_), 0);
    EXPECT_EQ(out_->oetf_count, 1345u);
    // Entry 384 lies at 2048 of 32768: point 1023 / 16 of the 1024 gamma values.
    EXPECT_NEAR(out_->oetf_table[384], 32768.0 * (1023.0 / 16) / 2047.0, 1.0);
    EXPECT_EQ(out_->oetf_table[1344], static_cast<uint32_t>(std::lround(32768.0 * 1023 / 2047.0)));
    EXPECT_EQ(out_->oetf_table[1345], 32767u);
    // One point is too few to interpolate, and 2049 is more than the gamma array holds; both fall
    // back to the identity.
    for (uint32_t n : {1u, 2049u})
    {
        SCOPED_TRACE(n);
        context_->gamma_tone_map.gamma_lut_size = n;
        LogCapture log;
        ASSERT_EQ(Run(&rk_), 0);
        ASSERT_EQ(g_lines.size(), 1u);
        EXPECT_EQ(g_lines[0], "REZIR: ERROR: ltm_de_gamma_1_0: failed to load custom oetf, defaulting to bypass.");
        ExpectIdentity();
    }
    // Two points are the smallest size accepted, again resampled to 1345 entries.
    context_->gamma_tone_map.gamma_lut_size = 2;
    ASSERT_EQ(Run(&rk_), 0);
    EXPECT_EQ(out_->oetf_count, 1345u);
}

TEST_F(LtmDeGammaTest, ToneTable)
{
    ASSERT_EQ(Run(&rk_), 0);
    EXPECT_EQ(out_->enable, 1u);
    EXPECT_EQ(out_->tone_lut_enable, 1u);
    EXPECT_EQ(out_->tone_count, 1419u);
    EXPECT_EQ(out_->tone_x_start[6], 16760832u);
    EXPECT_EQ(out_->tone_index_start[6], 2046u);
    EXPECT_EQ(out_->tone_step_log2[6], 14u);
    EXPECT_EQ(out_->tone_reserved, 0u);
    // Gains are stored with 1024 as 1.0, so the flat map gives 1024 in all counted entries.
    // Entries from index 1419 on are padding and hold 1023.
    EXPECT_EQ(out_->tone_table[0], 1024u);
    EXPECT_EQ(out_->tone_table[1418], 1024u);
    EXPECT_EQ(out_->tone_table[1419], 1023u);
    EXPECT_EQ(out_->tone_table[2048], 1023u);
    // A rising map i / 512: position 16774144 of 2^24 is near its end, 95232 at 11.62 of its 2047 steps.
    for (int i = 0; i < 2048; ++i)
    {
        context_->gamma_tone_map.tone_map[i] = static_cast<float>(i) / 512.0f;
    }
    ASSERT_EQ(Run(&rk_), 0);
    EXPECT_EQ(out_->tone_table[1418], static_cast<uint32_t>(std::lround(2047.0 / 512 * 1024)));
    // Position 95232 falls at 11.62 steps of the map, so the gain is 11.62 / 512 and the entry
    // 23.24, stored as 23. The end entry is 2047 / 512 * 1024 = 4094.
    EXPECT_EQ(out_->tone_table[400], static_cast<uint32_t>(std::lround(95232.0 * 2047 / 16777216 / 512 * 1024)));
    // A count past the map's 2048 gains is the whole map.
    const uint32_t full_end = out_->tone_table[1418];
    context_->gamma_tone_map.tone_map_lut_size = 4096;
    ASSERT_EQ(Run(&rk_), 0);
    EXPECT_EQ(out_->tone_table[1418], full_end);
    // A gain that is not a number must not make the call fail; the entry it leads to is not
    // checked.
    context_->gamma_tone_map.tone_map[5] = NAN;
    ASSERT_EQ(Run(&rk_), 0);
    // Without a map the table is a flat gain of 1.0 with its own count of 2048. The ramp and the
    // NaN set above must leave no trace in it.
    context_->gamma_tone_map.tone_map_lut_size = 0;
    ASSERT_EQ(Run(&rk_), 0);
    EXPECT_EQ(out_->tone_count, 2048u);
    for (uint32_t v : out_->tone_table)
    {
        ASSERT_EQ(v, 1024u);
    }
}

TEST_F(LtmDeGammaTest, DeGammaCurveFromTheCharacterisation)
{
    // Twelve segments need 13 knots, since the last knot closes the last segment. The object only
    // points to these arrays, so they must live until the last call that uses it.
    uint16_t knots[13];
    uint32_t starts[12], slopes[12];
    for (int i = 0; i < 13; ++i)
    {
        knots[i] = static_cast<uint16_t>(1000 * i);
    }
    for (int i = 0; i < 12; ++i)
    {
        starts[i] = 10 * i;
        slopes[i] = 100 + i;
    }
    ka_pal_ltm_degamma_object cmc{};
    cmc.valid = 1;
    cmc.count = 12;
    cmc.param = 7;
    cmc.knots = knots;
    cmc.starts = starts;
    cmc.slopes = slopes;
    ASSERT_EQ(Run(&rk_, &cmc), 0);
    EXPECT_EQ(out_->cmc_curve_valid, 1u);
    EXPECT_EQ(out_->degamma_x[12], 12000u);
    EXPECT_EQ(out_->degamma_base[11], 110u);
    EXPECT_EQ(out_->degamma_slope[0], 100u);
    EXPECT_EQ(out_->degamma_param, 7u);
    EXPECT_EQ(out_->degamma_param_set, 1u);
    // Each pair breaks one condition: a wrong count with the valid flag set, then the right count
    // without it. Either way the built-in curve replaces the whole object and its param is
    // dropped.
    for (const auto &[valid, count] : {std::pair{1, 11}, std::pair{0, 12}})
    {
        cmc.valid = static_cast<uint8_t>(valid);
        cmc.count = static_cast<uint8_t>(count);
        ASSERT_EQ(Run(&rk_, &cmc), 0);
        EXPECT_EQ(out_->cmc_curve_valid, 0u);
        EXPECT_EQ(out_->degamma_x[1], 8192u);
        EXPECT_EQ(out_->degamma_slope[11], 262144u);
        EXPECT_EQ(out_->degamma_param_set, 0u);
    }
}

TEST_F(LtmDeGammaTest, DisabledOrMissingInputsChangeOnlyTheEnableWord)
{
    ASSERT_EQ(Run(&rk_), 0);
    // The last full result. In the steps below a call may change only the enable word, so the
    // curves of the previous frame stay in place.
    ka_pal_ltm_de_gamma_1_0_params last = *out_;
    rk_.enable = 0;
    ASSERT_EQ(Run(&rk_), 0);
    last.enable = 0;
    EXPECT_EQ(std::memcmp(out_.get(), &last, sizeof(last)), 0);
    rk_.enable = 1;
    // Set back to 1, so that the match with last proves that the call without a media format
    // cleared it again.
    out_->enable = 1;
    ASSERT_EQ(ka_pal_compute_ltm_de_gamma_1_0(&rk_, &context_->gamma_tone_map, nullptr, &context_->color_effect,
                                              &context_->ltm_de_gamma_1_0, nullptr, out_.get()),
              0);
    EXPECT_EQ(std::memcmp(out_.get(), &last, sizeof(last)), 0);
    std::memset(out_.get(), 0xA5, sizeof(*out_));
    ASSERT_EQ(Run(nullptr), 0);
    EXPECT_EQ(out_->enable, 0u);
    // With a null run kernel the tone count is not even initialised; only enable is written.
    EXPECT_EQ(out_->tone_count, kStale);
    LogCapture log;
    EXPECT_EQ(ka_pal_compute_ltm_de_gamma_1_0(&rk_, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), -1);
    ASSERT_EQ(g_lines.size(), 1u);
    EXPECT_EQ(g_lines[0], "REZIR: ERROR: ltm_de_gamma_1_0: no valid output pointer.");
}
