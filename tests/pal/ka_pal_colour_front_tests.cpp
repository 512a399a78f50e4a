// The statistics colour rows (ccm_3a_2_0, vyr_3a_ccm), the YUV-to-RGB matrix (vyr_ccm) and the black levels and
// white-balance gains of the raw, HDR and LDR front ends.
#include "graph/gqmz_rundesc.h"
#include "pal/fixed/ka_pal_output_setters.h"
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_kernels.h"
#include "pal/ka_pal_level_gain.h"
#include "pal_log_capture.h"
#include "ulo/cmc/ka_cmc_records.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace
{

// Fill for output buffers. Several are one word longer than the output, so the last word shows
// whether a computation wrote past its end.
constexpr uint32_t kUnwritten = 0xEEEEEEEE;
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();

// Reads unsigned payload words as signed, so a negative coefficient compares as written:
// 0xFFFFFE01 becomes -511. The range must lie inside the payload, as nothing checks it.
std::vector<int32_t> Words(const std::vector<uint32_t> &payload, uint32_t first, uint32_t count)
{
    return std::vector<int32_t>(payload.begin() + first, payload.begin() + first + count);
}

class PalColour : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // Defaults go in first because the unit gains below replace some of them; the other way
        // round they would be lost.
        ka_pal_set_input_defaults(34710, &wb_ccm_);
        ka_pal_set_input_defaults(25130, &wb_);
        ka_pal_set_input_defaults(30009, &ccm_);
        ka_pal_set_input_defaults(45132, &luma_);
        ka_pal_set_input_defaults(62454, &ccm_bypass_);
        ka_pal_set_input_defaults(10437, &dol_);
        wb_ccm_.gr = wb_ccm_.r = wb_ccm_.b = wb_ccm_.gb = 1.0f;
        wb_.gr = wb_.r = wb_.b = wb_.gb = 1.0f;
        run_.enable = 1;
        run_.resolution_history = &history_;
    }
    // Writes the order code and the 16 pattern cells into the raw sensor record. Cells are zeroed
    // first so that a shorter pattern, or none, does not keep values from an earlier call. A
    // pattern may have at most 16 entries.
    void Filter(uint16_t code, std::initializer_list<uint8_t> pattern = {})
    {
        std::memcpy(cfa_.data() + ka_cmc_color_filter_order_at, &code, 2);
        std::fill(cfa_.begin() + ka_cmc_color_filter_cell_at, cfa_.begin() + ka_cmc_color_filter_cell_at + 16, 0);
        std::copy(pattern.begin(), pattern.end(), cfa_.begin() + ka_cmc_color_filter_cell_at);
    }
    int32_t Ccm3a20()
    {
        run_.kernel_uuid = 62344;
        // The output is 41 words; the 42nd is the guard. Refilling on each call keeps one run from
        // vouching for the next.
        payload_.assign(42, kUnwritten);
        return ka_pal_compute_ccm_3a_2_0(&run_, &wb_ccm_, &ccm_, cfa_.data(), payload_.data());
    }
    int32_t VyrCcm()
    {
        // Thirteen words of output and one guard word.
        payload_.assign(14, kUnwritten);
        return ka_pal_compute_vyr_ccm(&run_, &luma_, &ccm_, &ccm_bypass_, &wb_, &wb_ccm_, &dol_, payload_.data());
    }
    ka_pal_wb_gains_ccm_input wb_ccm_;
    ka_pal_wb_gains_input wb_;
    ka_pal_ccm_gains_input ccm_;
    ka_pal_luma_coefs_input luma_;
    ka_pal_vyr_ccm_input ccm_bypass_;
    ka_pal_dol_input dol_;
    std::array<uint8_t, 36> cfa_{};
    ka_isp_vyr_resolution_info history_{};
    ka_isp_vyr_run_kernels run_{};
    std::vector<uint32_t> payload_;
};

TEST(PalLevelGain, StatisticsGainsInQ8)
{
    struct Case
    {
        float gain;
        uint32_t q;
    };
    // Gains are cut to Q8 and kept within 256..1279: 4.996 x 256 = 1278.98 gives 1278, and 5.0
    // would be 1280. The odd rows agree with a 16-bit wrap before the limits: 256.5 x 256 = 65664
    // leaves 128, raised to 256, while -256 turns into 65280, cut to 1279.
    const Case cases[] = {{1.0f, 256}, {4.99f, 1277}, {4.996f, 1278}, {5.0f, 1279}, {6.0f, 1279},
                          {0.5f, 256}, {256.5f, 256}, {-1.0f, 1279},  {kNan, 256}};
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.gain);
        EXPECT_EQ(ka_pal_stats_gain_q8(c.gain), c.q);
    }
}

TEST(PalLevelGain, MantissaAndExponent)
{
    struct Case
    {
        double gain;
        int32_t mantissa, exponent;
    };
    // A gain equals mantissa / 32768 x 2^exponent: 1.5 is 24576 / 32768 x 2. The exponent does not
    // go below 0, so 0.25 keeps a smaller mantissa, 8192, instead. 0.999999 would round to 32768
    // and is held at 32767. Zero and negative gains give 0 and 0.
    const Case cases[] = {{1.0, 16384, 1},      {1.5, 24576, 1},      {2.0, 16384, 2},
                          {0.25, 8192, 0},      {0.999999, 32767, 0}, {3.999, 32760, 2},
                          {65536.0, 16384, 17}, {0.0, 0, 0},          {-1.0, 0, 0}};
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.gain);
        // Start values that no row expects, so an output left unwritten fails.
        int32_t m = -1, e = -1;
        ka_pal_gain_mantissa_exponent(c.gain, &m, &e);
        EXPECT_EQ(m, c.mantissa);
        EXPECT_EQ(e, c.exponent);
    }
    int32_t m = -1, e = -1;
    ka_pal_gain_mantissa_exponent(std::numeric_limits<double>::quiet_NaN(), &m, &e);
    // For NaN just the mantissa is pinned; a zero mantissa makes the gain zero whatever the
    // exponent.
    EXPECT_EQ(m, 0);
}

TEST_F(PalColour, Ccm3a20IdentityWithCodeZero)
{
    Filter(0);
    ASSERT_EQ(Ccm3a20(), 0);
    EXPECT_EQ(Words(payload_, 0, 8), std::vector<int32_t>(8, 256));
    // Three rows of four, with 128 for 1.0. Columns follow Gr, R, B, Gb, so the green coefficient
    // is split into 64 and 64 over the two green channels.
    EXPECT_EQ(Words(payload_, 8, 12), (std::vector<int32_t>{0, 128, 0, 0, 64, 0, 0, 64, 0, 0, 128, 0}));
    EXPECT_EQ(Words(payload_, 20, 4), (std::vector<int32_t>{32, 32, 32, 32}));
    EXPECT_EQ(payload_[24], 1u);
    EXPECT_EQ(Words(payload_, 25, 4), (std::vector<int32_t>{0, 1, 0, 1})); // Gr R / B Gb tiled
    EXPECT_EQ(Words(payload_, 29, 4), (std::vector<int32_t>{2, 3, 2, 3}));
    EXPECT_EQ(payload_[41], kUnwritten);
}

TEST_F(PalColour, Ccm3a20GainsAndMatrixLimits)
{
    Filter(0);
    wb_ccm_.gr = 4.99f, wb_ccm_.r = 6.0f, wb_ccm_.b = 0.5f, wb_ccm_.gb = 256.5f;
    ccm_.ccm_gains[0] = 4.0f;  // 512 -> 511
    ccm_.ccm_gains[1] = 8.0f;  // halved 512 each
    ccm_.ccm_gains[2] = -5.0f; // -640 -> -511
    ASSERT_EQ(Ccm3a20(), 0);
    EXPECT_EQ(Words(payload_, 0, 4), (std::vector<int32_t>{1277, 1279, 256, 256}));
    // The green coefficient lands in the first and last columns. It is limited after the halving:
    // 8.0 x 128 = 1024, halved to 512, then held at 511.
    EXPECT_EQ(Words(payload_, 8, 4), (std::vector<int32_t>{511, 511, -511, 511}));
}

TEST_F(PalColour, Ccm3a20CropAlignedIdsForAFifthChannelOrder)
{
    Filter(258, {1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4});
    history_.input_crop.left = 1;
    history_.input_crop.top = 2;
    ASSERT_EQ(Ccm3a20(), 0);
    EXPECT_EQ(payload_[24], 2u);
    EXPECT_EQ(payload_[3], 256u);                                            // no fourth gain
    EXPECT_EQ(Words(payload_, 20, 4), (std::vector<int32_t>{0, 0, 0, 128})); // offsets
    EXPECT_EQ(Words(payload_, 8, 4), (std::vector<int32_t>{0, 128, 0, 0}));
    // The IDs of the order, shifted one column and two rows; 4 and 3 become 3 and 0.
    uint32_t ids[16];
    // Expected IDs start from the library's own table for code 258, so the loop checks the crop
    // shift and the renumbering rather than a copied pattern.
    ka_ulo_cfa_record record{};
    record.color_order = 258;
    ASSERT_EQ(ka_ulo_cfa_from_color_order(&record, ids), 0);
    for (int r = 0; r < 4; ++r)
    {
        for (int c = 0; c < 4; ++c)
        {
            // Indices wrap within the 4 x 4 tile: output row 0, column 0 reads row 2, column 1,
            // which is ids[9].
            uint32_t id = ids[((r + 2) % 4) * 4 + (c + 1) % 4];
            // Both tests look at the original ID, so a 4 that becomes 3 is not turned into 0 as
            // well.
            id = id == 4 ? 3 : id == 3 ? 0 : id;
            EXPECT_EQ(payload_[25 + 4 * r + c], id) << r << ", " << c;
        }
    }
}

TEST_F(PalColour, Ccm3a20ResetOrdersAndFailures)
{
    Filter(1, {7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7}); // uniform: read as order 0 from the corner
    history_.input_crop.left = 1;
    ASSERT_EQ(Ccm3a20(), 0);
    EXPECT_EQ(payload_[24], 1u);
    // A shift by the one-column crop would give 1, 0, 1, 0; the unshifted row shows that the crop
    // is not applied in this case.
    EXPECT_EQ(Words(payload_, 25, 4), (std::vector<int32_t>{0, 1, 0, 1}));
    Filter(12);
    {
        LogCapture log;
        EXPECT_EQ(Ccm3a20(), -1);
        EXPECT_EQ(g_lines, std::vector<std::string>{"REZIR: ERROR: "
                                                    "pal::PalKernel_ccm_3a_2_0::ka_pac_compute_ccm_3a_2_0_stream_"
                                                    "constant: ERROR in setting ColorIDs"});
    }
    // The order code is still 12, which failed a moment ago. A disabled run returns 0, so it does
    // not depend on the order; its offsets are 5, 80, 38, 5 in place of the 32s, and the IDs are
    // zero.
    run_.enable = 0;
    ASSERT_EQ(Ccm3a20(), 0);
    EXPECT_EQ(Words(payload_, 0, 25), (std::vector<int32_t>{256, 256, 256, 256, 256, 256, 256, 256, 0,  128, 0, 0, 64,
                                                            0,   0,   64,  0,   0,   128, 0,   5,   80, 38,  5, 1}));
    EXPECT_EQ(Words(payload_, 25, 16), std::vector<int32_t>(16, 0));
}

TEST(PalVyr3aCcm, GainsMatrixAndFixedWords)
{
    ka_pal_wb_gains_ccm_input wb;
    ka_pal_set_input_defaults(34710, &wb);
    wb.gr = 1.0f, wb.r = 4.99f, wb.b = 6.0f, wb.gb = 0.5f;
    ka_pal_ccm_gains_input ccm;
    ka_pal_set_input_defaults(30009, &ccm);
    // Here the limit comes before the halving, unlike in ccm_3a_2_0: 4.0 x 128 = 512 is held at
    // 511 and then halved to 255. Swapping the two steps would give 256.
    ccm.ccm_gains[1] = 4.0f;   // 511 halved: 255
    ccm.ccm_gains[3] = -4.0f;  // -511
    ccm.ccm_gains[4] = -10.0f; // the diagonal's green halved: -255
    std::vector<uint32_t> p(70, kUnwritten);
    ASSERT_EQ(ka_pal_compute_vyr_3a_ccm(nullptr, &wb, &ccm, p.data()), 0);
    // Red is found in word 4 and blue in word 3. The gain of 0.5 is raised to 256, the code for
    // 1.0.
    EXPECT_EQ(Words(p, 0, 8), (std::vector<int32_t>{256, 256, 256, 1279, 1277, 256, 256, 256}));
    EXPECT_EQ(Words(p, 8, 12), (std::vector<int32_t>{255, 128, 0, 255, -255, -511, 0, -255, 0, 0, 128, 0}));
    EXPECT_EQ(Words(p, 20, 16), (std::vector<int32_t>{5, 80, 0, 0, 38, 5, 0, 0, 0, 0, 5, 80, 0, 0, 38, 5}));
    EXPECT_EQ(Words(p, 36, 16), Words(p, 20, 16));
    EXPECT_EQ(Words(p, 52, 8), (std::vector<int32_t>{1, 1, 0, 4, 6, 6, 3, 1}));
    EXPECT_EQ(Words(p, 60, 10), std::vector<int32_t>(10, 6));
    // Without a matrix the identity is written and the call succeeds, whereas null gains further
    // down are refused.
    ASSERT_EQ(ka_pal_compute_vyr_3a_ccm(nullptr, &wb, nullptr, p.data()), 0);
    EXPECT_EQ(Words(p, 8, 12), (std::vector<int32_t>{0, 128, 0, 0, 64, 0, 0, 64, 0, 0, 128, 0}));
    ka_isp_vyr_run_kernels off{};
    ASSERT_EQ(ka_pal_compute_vyr_3a_ccm(&off, &wb, nullptr, p.data()), 0);
    EXPECT_EQ(p[53], 0u);
    // A fresh buffer is needed to prove that the refused call wrote nothing, since p already holds
    // results.
    std::vector<uint32_t> untouched(70, kUnwritten);
    EXPECT_EQ(ka_pal_compute_vyr_3a_ccm(nullptr, nullptr, &ccm, untouched.data()), -1);
    EXPECT_EQ(untouched, std::vector<uint32_t>(70, kUnwritten));
}

TEST_F(PalColour, VyrCcmBt601)
{
    luma_.mode = 2;                                                                      // the weights as given
    luma_.luma_coefs[0] = 9798, luma_.luma_coefs[1] = 19235, luma_.luma_coefs[2] = 3735; // 0.299, 0.587, 0.114
    ASSERT_EQ(VyrCcm(), 0);
    // 2048 stands for 1.0. The green row follows from solving the luma sum for green: 0.299 /
    // 0.587 x 4096 = 2086 and 0.114 / 0.587 x 4096 = 795, both subtracted.
    EXPECT_EQ(Words(payload_, 4, 9), (std::vector<int32_t>{2048, 0, 4096, 2048, -795, -2086, 2048, 4096, 0}));
    EXPECT_EQ(payload_[13], kUnwritten);
    wb_ccm_.r = 2.0f; // twice the red gain: row 0 doubled
    ASSERT_EQ(VyrCcm(), 0);
    EXPECT_EQ(Words(payload_, 4, 3), (std::vector<int32_t>{4096, 0, 8192}));
    // 2048 x 8 = 16384 and 4096 x 8 = 32768 both pass the limit and are stored as 16383.
    wb_ccm_.r = 8.0f;
    ASSERT_EQ(VyrCcm(), 0);
    EXPECT_EQ(Words(payload_, 4, 3), (std::vector<int32_t>{16383, 0, 16383}));
}

TEST_F(PalColour, VyrCcmDolAndSingularMatrix)
{
    dol_.enable = 1;
    ASSERT_EQ(VyrCcm(), 0);
    EXPECT_EQ(Words(payload_, 4, 9), (std::vector<int32_t>{2048, 1, 3077, 2048, -699, -1567, 2048, 3586, 2}));
    dol_.enable = 0;
    luma_.mode = 2;
    // With zero luma weights the matrix has no inverse. The call still returns 0 and writes the
    // identity, 2048 on the diagonal.
    luma_.luma_coefs[0] = luma_.luma_coefs[1] = luma_.luma_coefs[2] = 0;
    ASSERT_EQ(VyrCcm(), 0);
    EXPECT_EQ(Words(payload_, 4, 9), (std::vector<int32_t>{2048, 0, 0, 0, 2048, 0, 0, 0, 2048}));
    run_.enable = 0;
    ASSERT_EQ(VyrCcm(), 0);
    EXPECT_EQ(Words(payload_, 0, 4), (std::vector<int32_t>{1, 0, 0, 0}));
}

class PalBlackLevel : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ka_pal_set_input_defaults(45582, &levels_);
        ka_pal_set_input_defaults(45196, &table_);
        ka_pal_set_input_defaults(46754, &zeb_);
        ka_pal_set_input_defaults(60788, &under_);
        // Version 0 takes the four channel levels cc1 to cc4; version 1, used in a later test,
        // takes the 16 levels of the table, one per position.
        zeb_.zeb_version = 0;
        levels_.cc1 = levels_.cc2 = levels_.cc3 = levels_.cc4 = 64.0f;
        Depth(10);
        run_.enable = 1;
    }
    void Depth(uint16_t bits)
    {
        // PalLdrWb puts its bit depth at byte 12 of its record, so the two helpers are not
        // interchangeable.
        std::memcpy(cfa_.data() + 16, &bits, 2);
    }
    void Order(uint16_t code)
    {
        std::memcpy(cfa_.data() + ka_cmc_color_filter_order_at, &code, 2);
    }
    int32_t Blc(const void *decompand = nullptr)
    {
        run_.kernel_uuid = 11700;
        // Words 0 to 2 are control words, words 3 to 18 the 4 x 4 levels, and word 19 stays spare.
        payload_.assign(20, kUnwritten);
        return ka_pal_compute_vyr_blc(&run_, &levels_, &table_, &zeb_, cfa_.data(), &under_,
                                      const_cast<void *>(decompand), payload_.data());
    }
    ka_pal_black_level_input levels_;
    ka_pal_black_level_table_input table_;
    ka_pal_zeb_version_input zeb_;
    ka_pal_vyr_blc_correction_input under_;
    std::array<uint8_t, 36> cfa_{};
    ka_isp_vyr_run_kernels run_{};
    std::vector<uint32_t> payload_;
};

TEST_F(PalBlackLevel, TenBitChannelLevels)
{
    ASSERT_EQ(Blc(), 0);
    EXPECT_EQ(Words(payload_, 0, 3), (std::vector<int32_t>{1, 0, 0}));
    // A level of 64 at 10 bits is scaled by 32 to 2048. Just the 2 x 2 cell in the corner of the 4
    // x 4 grid is filled; the rest is zero.
    EXPECT_EQ(Words(payload_, 3, 16),
              (std::vector<int32_t>{2048, 2048, 0, 0, 2048, 2048, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    struct Case
    {
        float level;
        int32_t under;
        uint32_t q;
    };
    // The correction is subtracted after scaling: 2048 - 2047 leaves 1. The result is rounded, as
    // 0.015625 x 32 = 0.5 gives 1, and held to 0..16383, which 512 x 32 = 16384 just exceeds. NaN
    // counts as 0.
    const Case cases[] = {{511.96875f, 0, 16383}, {512.0f, 0, 16383}, {625.0f, 0, 16383}, {64.0f, 2048, 0},
                          {64.0f, 2047, 1},       {0.015625f, 0, 1},  {kNan, 0, 0}};
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.level);
        levels_.cc1 = c.level;
        under_.under_correction_level = c.under;
        ASSERT_EQ(Blc(), 0);
        EXPECT_EQ(payload_[3], c.q);
    }
}

TEST_F(PalBlackLevel, PositionLevelsAndPatternModes)
{
    zeb_.zeb_version = 1;
    for (int i = 0; i < 16; ++i)
    {
        // Distinct levels make a word reveal its source: level 1 becomes 32 and level 8 becomes
        // 256.
        table_.cc[i] = static_cast<float>(i);
    }
    struct Case
    {
        uint16_t code;
        uint32_t mode;
        uint32_t word_8; // level 8 of the table
    };
    for (const Case c : {Case{0, 1, 256}, Case{129, 2, 0}, Case{256, 2, 256}})
    {
        SCOPED_TRACE(c.code);
        Order(c.code);
        ASSERT_EQ(Blc(), 0);
        EXPECT_EQ(payload_[0], c.mode);
        EXPECT_EQ(payload_[3 + 1], 32u);
        EXPECT_EQ(payload_[3 + 8], c.word_8); // 129 repeats rows 0 and 1 below
    }
}

TEST_F(PalBlackLevel, PedestalOfTheDecompanding)
{
    direct_cmc_parsed_sensor_decompand d{};
    d.enabled = 1;
    d.input_bits = 12;
    d.pedestal = 240;
    ASSERT_EQ(Blc(&d), 0);
    EXPECT_EQ(Words(payload_, 0, 4), (std::vector<int32_t>{1, 0, 0, 240}));
    // The pedestal goes unscaled into the grid, first and last position included, and replaces the
    // tuned level that would give 2048.
    EXPECT_EQ(payload_[18], 240u);
    d.pedestal = 20000;
    ASSERT_EQ(Blc(&d), 0);
    EXPECT_EQ(payload_[3], 16383u);
    d.pedestal = 0; // decompanded data without a pedestal: bypass, whatever the tuning says
    ASSERT_EQ(Blc(&d), 0);
    EXPECT_EQ(Words(payload_, 1, 3), (std::vector<int32_t>{1, 1, static_cast<int32_t>(kUnwritten)}));
    // The other two instances never see the record.
    payload_.assign(20, kUnwritten);
    // This instance takes no decompanding argument, so the tuned level of 64 shows up again as
    // 2048.
    ASSERT_EQ(ka_pal_compute_vyr_blc_b(&run_, &levels_, &table_, &zeb_, cfa_.data(), &under_, payload_.data()), 0);
    EXPECT_EQ(payload_[3], 2048u);
    // Both bit counts 0: only a descriptor asking for the pedestal takes it.
    d.input_bits = 0;
    d.pedestal = 100;
    ASSERT_EQ(Blc(&d), 0);
    EXPECT_EQ(payload_[3], 2048u);
    // The record is unchanged; this one descriptor word switches the result from the tuned 2048 to
    // the pedestal of 100.
    run_.metadata[0] = 1;
    ASSERT_EQ(Blc(&d), 0);
    EXPECT_EQ(payload_[3], 100u);
}

TEST_F(PalBlackLevel, MissingInputsAndDisabled)
{
    run_.enable = 0;
    ASSERT_EQ(Blc(), 0);
    EXPECT_EQ(Words(payload_, 1, 2), (std::vector<int32_t>{1, 1}));
    EXPECT_EQ(payload_[3], kUnwritten);
    run_.enable = 1;
    payload_.assign(20, kUnwritten);
    // With both level inputs null the result is the same bypass pair as for a disabled run, and
    // the call still succeeds.
    ASSERT_EQ(ka_pal_compute_vyr_blc_c(&run_, nullptr, nullptr, &zeb_, cfa_.data(), &under_, payload_.data()), 0);
    EXPECT_EQ(Words(payload_, 1, 2), (std::vector<int32_t>{1, 1}));
    LogCapture log;
    EXPECT_EQ(ka_pal_compute_vyr_blc(&run_, &levels_, &table_, &zeb_, cfa_.data(), &under_, nullptr, nullptr), -1);
    EXPECT_EQ(g_lines, std::vector<std::string>{"REZIR: ERROR: vyr_blc: no valid output pointer."});
}

TEST(PalVyrWb, Q12SlotsDefaultsAndDisabled)
{
    ka_pal_wb_gains_input wb{0.5f, 20.0f, 1.5f, 1.0f}; // gr, r, b, gb
    ka_isp_vyr_run_kernels run{};
    run.enable = 1;
    std::vector<uint32_t> p(26, kUnwritten);
    ASSERT_EQ(ka_pal_compute_vyr_wb(&run, &wb, p.data()), 0);
    // Q12 gains held between 4096 and 65535: 0.5 is raised to 1.0, 20 x 4096 = 81920 is cut, and
    // 1.5 becomes 6144. Greens fill words 1 and 2, blue word 4 and red word 5.
    EXPECT_EQ(Words(p, 0, 10), (std::vector<int32_t>{0, 4096, 4096, 0, 6144, 65535, 0, 0, 0, 1}));
    EXPECT_EQ(Words(p, 10, 16), (std::vector<int32_t>{0, 4, 0, 4, 3, 1, 3, 1, 0, 4, 0, 4, 3, 1, 3, 1}));
    std::vector<uint32_t> image(26, kUnwritten);
    ASSERT_EQ(ka_pal_compute_vyr_wb(&run, nullptr, p.data()), 0);
    ka_pal_set_output_defaults_vyr_wb(image.data());
    EXPECT_EQ(p, image);
    run.enable = 0;
    ASSERT_EQ(ka_pal_compute_vyr_wb(&run, &wb, p.data()), 0);
    // p and image were equal before the disabled run, so words that the disabled setter leaves
    // alone agree too.
    ka_pal_set_output_disabled_vyr_wb(image.data());
    EXPECT_EQ(p, image);
    EXPECT_EQ(p[1], 4096u);
    // The stills instance computes the gains all the same, with the bypass word set.
    ASSERT_EQ(ka_pal_compute_vyr_wb_stills(&run, &wb, p.data()), 0);
    EXPECT_EQ(Words(p, 0, 6), (std::vector<int32_t>{1, 4096, 4096, 0, 6144, 65535}));
}

TEST(PalLdr, BlackLevels)
{
    ka_pal_black_level_input levels{64.5f, -3.0f, 40000.0f, kNan};
    ka_pal_ldr_blc_1_input control;
    ka_pal_set_input_defaults(14373, &control);
    ka_isp_vyr_run_kernels run{};
    run.enable = 1;
    std::vector<uint32_t> p(4, kUnwritten);
    ASSERT_EQ(ka_pal_compute_ldr_blc_1(&run, &levels, &control, p.data()), 0);
    // Levels round to the nearest integer and are held to 0..32767, with NaN stored as 0.
    EXPECT_EQ(Words(p, 0, 4), (std::vector<int32_t>{65, 0, 32767, 0}));
    control.enable = 0;
    ASSERT_EQ(ka_pal_compute_ldr_blc_1(&run, &levels, &control, p.data()), 0);
    EXPECT_EQ(Words(p, 0, 4), (std::vector<int32_t>{0, 0, 0, 0}));
    LogCapture log;
    // A null descriptor is an error here, while the vyr_3a_ccm entry accepts one.
    EXPECT_EQ(ka_pal_compute_ldr_blc_1(nullptr, &levels, &control, p.data()), -1);
    EXPECT_EQ(g_lines, std::vector<std::string>{"REZIR: ERROR: LDR_BLC_1 ERROR: Necessary input not provided!"});
}

class PalLdrWb : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ka_pal_set_input_defaults(42587, &control_);
        // Zero selects the full range of the bit depth, 1023 at 10 bits, as the saturation point.
        control_.saturation_value = 0;
        levels_ = {64.0f, 0.0f, 0.0f, 0.0f};
        wb_ = {1.0f, 2.0f, 1.5f, 1.0f}; // gr, r, b, gb
        Depth(10);
        run_.enable = 1;
    }
    void Depth(uint16_t bits)
    {
        std::memcpy(cfa_.data() + 12, &bits, 2);
    }
    int32_t Run()
    {
        p_.assign(6, kUnwritten);
        return ka_pal_compute_ldr_wb_1(&run_, cfa_.data(), &wb_, &levels_, &control_, p_.data());
    }
    ka_pal_ldr_wb_1_input control_;
    ka_pal_black_level_input levels_;
    ka_pal_wb_gains_input wb_;
    std::array<uint8_t, 36> cfa_{};
    ka_isp_vyr_run_kernels run_{};
    std::vector<uint32_t> p_;
};

TEST_F(PalLdrWb, NormalisedToTheSaturationPoint)
{
    ASSERT_EQ(Run(), 0);
    // f = min(31.999023 / 2, 1023 / 959): r = 2185, gr = gb = 1092, b = 1639 (1638.5).
    EXPECT_EQ(Words(p_, 0, 6), (std::vector<int32_t>{2185, 1092, 1092, 1639, 10, 1023}));
    control_.clip_highlights = 0;
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(p_[5], 32767u);
    control_.enable = 0;
    ASSERT_EQ(Run(), 0);
    // Unity gains replace the computed ones. The last word is still 32767 because clipping was
    // switched off just before.
    EXPECT_EQ(Words(p_, 0, 6), (std::vector<int32_t>{1024, 1024, 1024, 1024, 10, 32767}));
}

TEST_F(PalLdrWb, RejectedInputs)
{
    struct Case
    {
        float r;
        uint16_t depth;
        float black;
        int32_t saturation;
        const char *message; // null: no message
    };
    // Bounds covered: a gain must lie above 0 and below 32, the depth within 1..15, the black
    // level inside the 10-bit range, and the saturation point above the black level. Equal values,
    // 100 and 100, leave no span to divide by. Bad gains are refused without a message.
    const Case cases[] = {
        {32.0f, 10, 64.0f, 0, nullptr},
        {0.0f, 10, 64.0f, 0, nullptr},
        {kNan, 10, 64.0f, 0, nullptr},
        {2.0f, 16, 64.0f, 0, "REZIR: ERROR: HDR_WB_1 ERROR: bit_depth outside the permissible range."},
        {2.0f, 0, 64.0f, 0, "REZIR: ERROR: HDR_WB_1 ERROR: bit_depth outside the permissible range."},
        {2.0f, 10, 1024.0f, 0,
         "REZIR: ERROR: LDR_WB_1 ERROR: incorrect input, black level outside of the permissible range!"},
        {2.0f, 10, 100.0f, 100, "REZIR: ERROR: LDR_WB_1 ERROR: incorrect input, black level exceeds saturation point!"},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.message != nullptr ? c.message : "silent");
        wb_.r = c.r;
        Depth(c.depth);
        levels_.cc1 = c.black;
        control_.saturation_value = c.saturation;
        LogCapture log;
        EXPECT_EQ(Run(), -1);
        // Word 4 holds 10 in every row, depths 16 and 0 included, so it is a constant written
        // before the inputs are checked. The gains and the clip word stay untouched.
        EXPECT_EQ(Words(p_, 0, 6),
                  (std::vector<int32_t>{static_cast<int32_t>(kUnwritten), int32_t(kUnwritten), int32_t(kUnwritten),
                                        int32_t(kUnwritten), 10, int32_t(kUnwritten)}));
        EXPECT_EQ(g_lines.size(), c.message != nullptr ? 1u : 0u);
        // EXPECT does not stop the loop, so the list has to be tested before its first entry is
        // read.
        if (c.message != nullptr && !g_lines.empty())
        {
            EXPECT_EQ(g_lines[0], c.message);
        }
    }
    // The last row leaves its own black level and saturation behind, so those are put back before
    // the limits are tried. 31.999023 is 32767 / 1024.
    wb_.r = 31.999023f;
    Depth(15);
    levels_.cc1 = 64.0f;
    control_.saturation_value = 0;
    EXPECT_EQ(Run(), 0); // the largest gain and depth themselves
}

class PalHdrFront : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ka_pal_set_input_defaults(1850, &blc_);
        ka_pal_set_input_defaults(47609, &wbc_);
        levels_ = {64.0f, -3.0f, 2.5f, 0.0f};
        wb_ = {1.0f, 1.5f, 0.25f, 2.0f}; // gr, r, b, gb
        run_.enable = 1;
        run_.bpp_info.in = 20;
    }
    std::vector<int32_t> Blc()
    {
        std::vector<uint32_t> p(4, kUnwritten);
        // The helper returns a value, so the fatal ASSERT form cannot be used here. A failed call
        // is reported, and the words are returned as they are.
        EXPECT_EQ(ka_pal_compute_hdr_blc_1(&run_, nullptr, &levels_, &blc_, p.data()), 0);
        return Words(p, 0, 4);
    }
    std::vector<int32_t> Wb()
    {
        std::vector<uint32_t> p(10, kUnwritten);
        EXPECT_EQ(ka_pal_compute_hdr_wb_1(&run_, nullptr, &wb_, &levels_, &wbc_, p.data()), 0);
        EXPECT_EQ(p[9], kUnwritten);
        return Words(p, 0, 9);
    }
    ka_pal_hdr_blc_1_input blc_;
    ka_pal_hdr_wb_1_input wbc_;
    ka_pal_black_level_input levels_;
    ka_pal_wb_gains_input wb_;
    ka_isp_vyr_run_kernels run_{};
};

TEST_F(PalHdrFront, BlackLevelsAtTheAlignment)
{
    // The levels are shifted up by 10 bits from the input depth of 20: 64 x 1024 = 65536 and 2.5 x
    // 1024 = 2560. The negative level becomes 0.
    EXPECT_EQ(Blc(), (std::vector<int32_t>{65536, 0, 2560, 0}));
    blc_.MSBalign = 0;
    // An alignment of 0 means no shift, so 2.5 is rounded to 3.
    EXPECT_EQ(Blc(), (std::vector<int32_t>{64, 0, 3, 0}));
    // An alignment below the input depth keeps the levels' scale.
    blc_.MSBalign = 19;
    EXPECT_EQ(Blc(), (std::vector<int32_t>{64, 0, 3, 0}));
    blc_.MSBalign = 31; // the largest level is 2^30
    run_.bpp_info.in = 8;
    levels_.cc1 = 65535.0f;
    // 65535 shifted by 31 - 8 = 23 bits would not fit a 32-bit word; the cap stops it at 2^30.
    EXPECT_EQ(Blc()[0], 1 << 30);
    levels_.cc1 = 64.0f;
    run_.bpp_info.in = 0;
    run_.metadata[0] = 12;
    blc_.MSBalign = 14;
    // With no input depth given, metadata word 0 supplies 12, so the shift is 14 - 12 = 2 and 2.5
    // becomes 10.
    EXPECT_EQ(Blc()[2], 10);
    blc_.enable = 0;
    EXPECT_EQ(Blc(), (std::vector<int32_t>{0, 0, 0, 0}));
    LogCapture log;
    std::vector<uint32_t> p(4, kUnwritten);
    EXPECT_EQ(ka_pal_compute_hdr_blc_1(nullptr, nullptr, &levels_, &blc_, p.data()), -1);
    EXPECT_EQ(g_lines, std::vector<std::string>{"REZIR: ERROR: HDR_BLC_1 ERROR: Necessary input not provided!"});
}

TEST_F(PalHdrFront, GainsAsMantissaAndExponent)
{
    // Without the stretch the gains are stored as given, which lets the mantissas and exponents be
    // checked directly.
    wbc_.normsatval_enable = 0;
    // Order r, gr, gb, b: 1.5, 1.0, 2.0, 0.25.
    EXPECT_EQ(Wb(), (std::vector<int32_t>{24576, 16384, 16384, 8192, 1, 1, 2, 0, (1 << 30) - 1}));
    wbc_.clip_enable = 0;
    EXPECT_EQ(Wb()[8], INT32_MAX);
    wbc_.clip_enable = 1;
    wbc_.MSBalign = 0;
    // The clip level falls back to the input depth of 20 bits when the alignment is 0.
    EXPECT_EQ(Wb()[8], (1 << 20) - 1);
}

TEST_F(PalHdrFront, StretchAndItsUnityCases)
{
    // Pattern for a stretch that cannot be done. Its last word is INT32_MAX, which tells it apart
    // from a computed gain of exactly 1, where the clip level is 2^20 - 1.
    const std::vector<int32_t> unity = {16384, 16384, 16384, 16384, 1, 1, 1, 1, INT32_MAX};
    wb_ = {1.0f, 1.0f, 1.0f, 1.0f};
    levels_ = {0.0f, 0.0f, 0.0f, 0.0f};
    wbc_.MSBalign = 0;
    EXPECT_EQ(Wb(), (std::vector<int32_t>{16384, 16384, 16384, 16384, 1, 1, 1, 1, (1 << 20) - 1})); // k = 1
    // 1048575 is the largest 20-bit code, so the span above the black level is 0 and the stretch
    // would divide by it.
    levels_.cc1 = 1048575.0f; // no headroom above the black level
    EXPECT_EQ(Wb(), unity);
    levels_.cc1 = 1048574.5f; // less than one code of it
    EXPECT_EQ(Wb(), unity);
    levels_.cc1 = 0.0f;
    // The black-level step keeps its scale in this situation; the gain step falls back to unity.
    wbc_.MSBalign = 19; // below the input depth
    EXPECT_EQ(Wb(), unity);
    wbc_.enable = 0;
    EXPECT_EQ(Wb(), unity);
    LogCapture log;
    std::vector<uint32_t> p(10, kUnwritten);
    // A null output gets the same message as an absent input.
    EXPECT_EQ(ka_pal_compute_hdr_wb_1(&run_, nullptr, &wb_, &levels_, &wbc_, nullptr), -1);
    EXPECT_EQ(g_lines, std::vector<std::string>{"REZIR: ERROR: HDR_WB_1 ERROR: Necessary input not provided!"});
}

} // namespace
