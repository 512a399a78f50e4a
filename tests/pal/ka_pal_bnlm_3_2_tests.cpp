/*
 * Checks ka_pal_compute_bnlm_3_2, above all the two optional byte records, side and tone, that can
 * alter sigmas, alphas and radial gains. Bnlm32 keeps those records as raw bytes and fills them by
 * offset, and Run passes null for either one unless a test supplies it. Inputs and output are
 * fixture members, so successive Runs in a test build on the settings made before them.
 */
#include "bnlm_3_fixture.h"

#include <cstring>
#include <memory>

namespace
{

struct Bnlm32 : BnlmInputs
{
    // A pointer is stored at offset 24 of this record, hence the 8-byte alignment.
    alignas(8) uint8_t w18[72] = {};
    uint8_t side_block[48] = {};
    uint8_t w20[48] = {};

    int32_t Run(void *side = nullptr, void *tone = nullptr)
    {
        return ka_pal_compute_bnlm_3_2(&rk, &bnlm, &plc, &wb, w6, shading.get(), &luma, &ccm, &nr, &sve, &exposure, w12,
                                       &dol, side, tone, &out);
    }
    void Float(uint8_t *base, size_t offset, float v)
    {
        std::memcpy(base + offset, &v, sizeof v);
    }
};

TEST_F(Bnlm32, LevelStrengthMovesAlphasTowardsTheirEnds)
{
    struct Case
    {
        int32_t strength, alpha, expected;
    };
    // A positive strength shrinks alpha by strength / 128: 32 becomes 16, and 3 becomes 1.5,
    // rounded to 2. A negative one closes the gap to 32 instead: 0 goes halfway to 16, and 16 + 16
    // x 127 / 128 = 31.9 rounds to 32.
    const Case cases[] = {{64, 32, 16}, {64, 3, 2}, {-64, 0, 16}, {-127, 16, 32}};
    nr.level = 1;
    for (const Case &c : cases)
    {
        nr.strength = c.strength;
        bnlm.alpha_flat = c.alpha;
        ASSERT_EQ(Run(), 0);
        EXPECT_EQ(out.words[15], c.expected) << c.strength << " " << c.alpha;
    }
    // The strength is still -127 from the last case, so an unchanged 20 shows that level 0
    // switches the scaling off. Word 1 stays 0 here, whereas bnlm_3_0 raises it at level 0.
    nr.level = 0;
    bnlm.alpha_flat = 20;
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(out.words[15], 20);
    EXPECT_EQ(out.words[1], 0);
}

TEST_F(Bnlm32, ToneAdaptationFollowsTheFrameGamma)
{
    plc.plc_adaptation_enable = 1;
    // This is 0.5 in millionths. A frame gamma of 0.4 falls short by 0.1, and the sigma slope of
    // 20000 counts as 2, so sigma grows by 0.2 to 1200. At 0.6 there is no shortfall and both
    // values pass through.
    plc.low_gamma = 500000;
    plc.sigma_slope = 20000;
    plc.alpha_slope = 10000;
    bnlm.sigma_flat = 1000;
    bnlm.alpha_flat = 22;
    Float(w20, 44, 0.4f);
    ASSERT_EQ(Run(nullptr, w20), 0);
    EXPECT_EQ(out.words[7], 1200);
    EXPECT_EQ(out.words[15], 20);
    Float(w20, 44, 0.6f);
    ASSERT_EQ(Run(nullptr, w20), 0);
    EXPECT_EQ(out.words[7], 1000);
    EXPECT_EQ(out.words[15], 22);
}

TEST_F(Bnlm32, SideRecordRaisesSigmasAndRadialPower)
{
    const void *block = side_block;
    // The record holds the address of side_block, not its contents, so side_block has to stay
    // alive through each Run and may be filled afterwards.
    std::memcpy(w18 + 24, &block, sizeof block);
    Float(w18, 32, 100.0f);
    Float(w18, 36, 50.0f);
    Float(w18, 60, 1.0f);
    Float(w18, 64, 60.0f);
    const uint16_t u = 200;
    std::memcpy(side_block + 26, &u, sizeof u);
    exposure.analog_gain[0] = 4.0f;
    exposure.digital_gain[0] = 1.0f;
    bnlm.sigma_flat = 1000;
    wb.r = wb.b = 2.0f;
    // The side record's model holds its entry count at 16: only the entries it holds are read, so a model of one
    // entry leaves the second entry's offset alone.
    uint32_t entries = 1;
    std::memcpy(w18 + 16, &entries, sizeof entries);
    ASSERT_EQ(Run(w18), 0);
    EXPECT_EQ(out.words[7], 1000);
    entries = 2;
    std::memcpy(w18 + 16, &entries, sizeof entries);
    ASSERT_EQ(Run(w18), 0);
    EXPECT_EQ(out.words[7], 4000);
    const int32_t boosted = out.words[113 + 6];
    // Going from 60 to 40, below the 50 stored at offset 36, takes sigma back to 1000 and leaves
    // just the white-balance part of the radial word.
    Float(w18, 64, 40.0f);
    ASSERT_EQ(Run(w18), 0);
    EXPECT_EQ(out.words[7], 1000);
    EXPECT_EQ(out.words[113 + 6], 27); // r gain 2 alone: 64 x (sqrt 2 - 1)
    EXPECT_GE(boosted, 27);
}

TEST_F(Bnlm32, DisabledDefaultAndSelector)
{
    rk.enable = 0;
    bnlm.bayer_fmt = 2;
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(out.words[0], 2);
    EXPECT_EQ(out.words[1], 1);
    // A disabled kernel clears the rest of the record, unlike bnlm_3_3, which leaves it as it was.
    for (int w = 2; w < ka_pal_bnlm_3_words; ++w)
    {
        ASSERT_EQ(out.words[w], 0) << w;
    }
    rk.enable = 1;
    ASSERT_EQ(ka_pal_compute_bnlm_3_2(&rk, nullptr, &plc, &wb, w6, shading.get(), &luma, &ccm, &nr, &sve, &exposure,
                                      w12, &dol, nullptr, nullptr, &out),
              0);
    EXPECT_EQ(std::memcmp(&out, &ka_pal_bnlm_3_1_default_record, sizeof out), 0);
    EXPECT_EQ(ka_pal_compute_bnlm_3_2(&rk, &bnlm, &plc, &wb, w6, shading.get(), &luma, &ccm, &nr, &sve, &exposure, w12,
                                      &dol, nullptr, nullptr, nullptr),
              -1);

    // metadata 2 selects Y: the white-balance gains are left out of the radial blocks.
    wb.r = wb.b = 2.0f;
    rk.metadata[0] = 2;
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(out.words[2], 1);
    EXPECT_EQ(out.words[113 + 6], 0);
}

} // namespace
