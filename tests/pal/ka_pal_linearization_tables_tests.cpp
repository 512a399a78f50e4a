// The 4 x 4 x 65 tables (vyr_linearization, linearizationdg_dss, linearizationwb_dss) and the 257-point tables
// (vyr_norm_lin and its instances, norm_lin_dss).
#include "graph/gqmz_rundesc.h"
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_kernels.h"
#include "pal/kernels/ka_pal_linearization.h"
#include "ulo/cmc/ka_cmc_records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{

// Pattern put into the output words before a kernel runs. A word that still holds it afterwards
// was not written, which lets the tests tell a skipped table from one filled with zeros.
constexpr int32_t fill_word = 0x5A5A5A5A;
using dss_t = ka_pal_linearization_dss_params;
using norm_t = ka_pal_norm_lin_params;

// The table that maps each input to itself: 65 points, 512 apart, so entry 63 is 32256. Entry 64
// would be 32768, one past the largest signed 16-bit value, and is held at 32767.
std::vector<int32_t> Identity()
{
    std::vector<int32_t> t(65);
    for (int32_t i = 0; i < 64; ++i)
    {
        t[i] = 512 * i;
    }
    t[64] = 32767;
    return t;
}

// Copies table t, which must be below 16, into a vector so that one EXPECT_EQ compares all 65
// entries by value.
std::vector<int32_t> Table(const dss_t &p, uint32_t t)
{
    return std::vector<int32_t>(p.luts[t], p.luts[t] + 65);
}

struct DssFixture : ::testing::Test
{
    // One word longer than the parameter struct. The kernels write through words.data(), so a
    // write past the end of the struct changes words.back(), which a test can compare with
    // fill_word.
    std::vector<int32_t> words = std::vector<int32_t>(sizeof(dss_t) / 4 + 1, fill_word);
    ka_isp_vyr_run_kernels rk{};
    dss_t &out()
    {
        return *reinterpret_cast<dss_t *>(words.data());
    }
    void SetUp() override
    {
        // The run kernel is otherwise all zero, so it names no bit depth and does not ask for a
        // bypass. Tests that need a depth set bpp_info or metadata themselves.
        rk.enable = 1;
    }
};

TEST_F(DssFixture, VyrLinearizationStretchesTheChannelTables)
{
    ka_pal_black_level_input black{};
    ka_pal_vyr_linearization_input control{};
    ASSERT_EQ(ka_pal_compute_vyr_linearization(&rk, &black, &control, nullptr, words.data()), 0);
    for (uint32_t t = 0; t < 16; ++t)
    {
        EXPECT_EQ(Table(out(), t), Identity()) << t; // black 0: 512 i, entry 64 clamped to 32767
    }
    EXPECT_EQ(out().enable, 1u);
    EXPECT_EQ(out().bypass, 0u);

    // A 10-bit sensor (bpp_info) with black level 64 in its own range: g = 512 / (1 - 2048 / 32767).
    rk.bpp_info.in = 10;
    // A depth of 12 would scale the black level by 8 instead of 32 and give other entries, so the
    // values below also prove which source is used.
    rk.metadata[0] = 12; // bpp_info wins
    black.cc1 = 64.0f;
    black.cc4 = 32.0f;
    ASSERT_EQ(ka_pal_compute_vyr_linearization(&rk, &black, &control, nullptr, words.data()), 0);
    // At 10 bits a black level is multiplied by 32768 / 1024 = 32, so 64 becomes 2048 and g is
    // about 546.134. Entries are cut, not rounded: 59 g = 32221.93 is stored as 32221.
    EXPECT_EQ(out().luts[0][1], 546);
    EXPECT_EQ(out().luts[0][10], 5461);
    EXPECT_EQ(out().luts[0][59], 32221);
    EXPECT_EQ(out().luts[0][60], 32767); // 32768 clamps
    // 32 * 32 = 1024 gives g = 528.52, which is again cut to 528. The four channels cc1 to cc4
    // land in tables 0, 1, 4 and 5.
    EXPECT_EQ(out().luts[5][1], 528);    // channel 3 in table 5: 512 / (1 - 1024 / 32767)
    // cc2 is still 0, so its table keeps the identity; table 2 follows neither of the two levels
    // set here.
    EXPECT_EQ(Table(out(), 1), Identity());
    EXPECT_EQ(Table(out(), 2), Identity());
    EXPECT_EQ(words.back(), fill_word);
}

TEST_F(DssFixture, VyrLinearizationAtFullScaleKeepsTheIdentity)
{
    ka_pal_black_level_input black{};
    ka_pal_vyr_linearization_input control{};
    rk.metadata[0] = 10;
    // The fractions are exact in a float, so the scaled levels hit the limits precisely:
    // 1023.96875 * 32 = 32767 and 1023.9375 * 32 = 32766. At 32767 the divisor 1 - S k / 32767
    // becomes zero, and the kernel falls back to the identity instead of dividing.
    black.cc1 = 1023.96875f; // S k = 32767
    black.cc2 = 1023.9375f;  // S k = 32766: the largest stretch
    // 2000 * 32 = 64000 is past full scale and would make the divisor negative; this too gives the
    // identity, in table 4.
    black.cc3 = 2000.0f;
    ASSERT_EQ(ka_pal_compute_vyr_linearization(&rk, &black, &control, nullptr, words.data()), 0);
    EXPECT_EQ(Table(out(), 0), Identity());
    EXPECT_EQ(out().luts[1][0], 0);
    // The divisor is 1 / 32767, so g is 512 * 32767 and entry 1 already clamps. Entry 0 stays 0
    // because it is 0 times the gain.
    EXPECT_EQ(out().luts[1][1], 32767);
    EXPECT_EQ(Table(out(), 4), Identity());
}

TEST_F(DssFixture, VyrLinearizationBypassAndDisabled)
{
    ka_pal_black_level_input black{};
    black.cc1 = black.cc2 = black.cc3 = black.cc4 = 64.0f;
    ka_pal_vyr_linearization_input control{};
    control.bypass = 1;
    ASSERT_EQ(ka_pal_compute_vyr_linearization(&rk, &black, &control, nullptr, words.data()), 0);
    // A requested bypass also drops the black level: the table is the plain identity although cc1
    // is 64.
    EXPECT_EQ(Table(out(), 0), Identity());
    EXPECT_EQ(out().bypass, 1u);
    control.bypass = 0;
    // A disabled run kernel differs from a requested bypass. The bypass word is 1 in both cases,
    // but here the tables still carry the stretch, as entry 1 of table 4 shows with 546 instead of
    // 512.
    rk.enable = 0; // still written, bypass 1
    ka_cmc_color_filter_record cfa{};
    // The run kernel names no depth here, so the depth comes from the colour filter record.
    cfa.param_b = 10;
    ASSERT_EQ(ka_pal_compute_vyr_linearization(&rk, &black, &control, &cfa, words.data()), 0);
    EXPECT_EQ(out().luts[4][1], 546);
    EXPECT_EQ(out().bypass, 1u);
    // Without run kernel and record: 10 bits.
    ASSERT_EQ(ka_pal_compute_vyr_linearization(nullptr, &black, nullptr, nullptr, words.data()), 0);
    EXPECT_EQ(out().luts[4][1], 546);
    EXPECT_EQ(out().bypass, 0u);
    // The record's depth even when 0: S = 2^15 makes 64 full scale.
    cfa.param_b = 0;
    ASSERT_EQ(ka_pal_compute_vyr_linearization(nullptr, &black, nullptr, &cfa, words.data()), 0);
    // With a depth of 0 the level 64 scales to 64 * 32768, far past 32767, so the full-scale rule
    // applies and the identity results.
    EXPECT_EQ(Table(out(), 4), Identity());
}

TEST_F(DssFixture, DigitalGainTables)
{
    ka_pal_gain_input gain{};
    gain.gain = 2.0f;
    ka_pal_linearizationdg_dss_input control{};
    ASSERT_EQ(ka_pal_compute_linearizationdg_dss(nullptr, &gain, &control, words.data()), 0);
    // With gain 2 entry i is 1024 i. Entry 31 is 31744, entry 32 would be 32768, and from there to
    // entry 64 the table stays at 32767.
    std::vector<int32_t> doubled(65, 32767);
    for (int32_t i = 0; i < 32; ++i)
    {
        doubled[i] = 1024 * i;
    }
    for (uint32_t t : {0u, 1u, 4u, 5u})
    {
        EXPECT_EQ(Table(out(), t), doubled) << t;
    }
    EXPECT_EQ(out().luts[2][0], fill_word); // the other twelve are left alone
    EXPECT_EQ(out().bypass, 0u);
    EXPECT_EQ(out().enable, 1u);

    struct Case
    {
        bool descriptor;
        int32_t enable;
        bool input;
        bool gain;
        float value;
        uint32_t bypass;
    };
    // Each row expects the identity, either from a gain of 1.0 or from no gain input at all. Only
    // the bypass word differs: a disabled run kernel sets it, and so does a missing control input,
    // while the null run kernel above left it at 0.
    const Case cases[] = {
        {true, 1, true, true, 1.0f, 0}, // exactly 1.0: identity
        {true, 0, true, false, 0, 1},   // disabled: tables written, bypass 1
        {false, 0, false, true, 1.0f, 1},
    };
    for (const Case &c : cases)
    {
        rk.enable = c.enable;
        gain.gain = c.value;
        ASSERT_EQ(ka_pal_compute_linearizationdg_dss(c.descriptor ? &rk : nullptr, c.gain ? &gain : nullptr,
                                                     c.input ? &control : nullptr, words.data()),
                  0);
        EXPECT_EQ(Table(out(), 5), Identity());
        EXPECT_EQ(out().bypass, c.bypass);
    }
}

TEST_F(DssFixture, WhiteBalanceTablesByBayerOrder)
{
    ka_pal_linearizationwb_dss_input tuning{};
    for (int32_t i = 0; i < 65; ++i)
    {
        // The four tables start at 0, 100, 200 and 300, so the first entry of an output table
        // tells which input table was placed there.
        tuning.lut_gr[i] = i;
        tuning.lut_r[i] = 100 + i;
        tuning.lut_b[i] = 200 + i;
        tuning.lut_gb[i] = 300 + i;
    }
    ka_pal_wb_gains_input wb{};
    // Four different gains make the scaled entries tell which gain was applied. The gr table
    // starts at 0, so its gain cannot be seen in entry 0.
    wb.gr = 1.0f;
    wb.r = 2.0f;
    wb.b = 3.0f;
    wb.gb = 4.0f;
    // First entries of A, B, C, D unscaled and scaled.
    struct Case
    {
        int32_t bayer;
        int32_t a, b, c, d;
        int32_t a_scaled, b_scaled, c_scaled, d_scaled;
    };
    // The gain paired with a table depends on the order. Orders 0 and 1 take lut_b times 3 (200 to
    // 600) and lut_gb times 1 (300 stays 300); orders 2 and 3 take lut_b times 2 (200 to 400) and
    // lut_gb times 4 (300 to 1200).
    const Case cases[] = {
        {0, 200, 0, 300, 100, 600, 0, 300, 200},
        {1, 100, 300, 0, 200, 200, 300, 0, 600},
        {2, 0, 200, 100, 300, 0, 400, 300, 1200},
        {3, 300, 100, 200, 0, 1200, 300, 400, 0},
    };
    for (const Case &c : cases)
    {
        tuning.bayer_type = c.bayer;
        ASSERT_EQ(ka_pal_compute_linearizationwb_dss(&rk, &wb, nullptr, &tuning, words.data()), 0);
        const dss_t &p = out();
        // Each unscaled table is placed twice, here and in tables 8, 11, 14 and 15. The scaled
        // copies go to tables 0, 1, 4 and 5, the same four that the digital gain kernel fills.
        EXPECT_EQ((std::vector<int32_t>{p.luts[2][0], p.luts[3][0], p.luts[6][0], p.luts[7][0]}),
                  (std::vector<int32_t>{c.a, c.b, c.c, c.d}))
            << c.bayer;
        EXPECT_EQ((std::vector<int32_t>{p.luts[8][0], p.luts[11][0], p.luts[14][0], p.luts[15][0]}),
                  (std::vector<int32_t>{c.a, c.b, c.c, c.d}))
            << c.bayer;
        EXPECT_EQ((std::vector<int32_t>{p.luts[0][0], p.luts[1][0], p.luts[4][0], p.luts[5][0]}),
                  (std::vector<int32_t>{c.a_scaled, c.b_scaled, c.c_scaled, c.d_scaled}))
            << c.bayer;
    }
    // Gains that push past the range clamp at 32767 and never below -32768.
    tuning.bayer_type = 2;
    tuning.lut_gb[64] = 32767;
    tuning.lut_r[64] = -20000; // a caller value below the field's range
    ASSERT_EQ(ka_pal_compute_linearizationwb_dss(&rk, &wb, nullptr, &tuning, words.data()), 0);
    // In order 2 table 5 is lut_gb times 4, so 32767 goes far past the top. Table 4 is lut_r times
    // 3, and -20000 becomes -60000, which is held at -32768.
    EXPECT_EQ(out().luts[5][64], 32767);
    EXPECT_EQ(out().luts[4][64], -32768);
}

TEST_F(DssFixture, WhiteBalanceBayerOrderOutsideTheCasesPlacesNothing)
{
    ka_pal_linearizationwb_dss_input tuning{};
    ka_pal_set_input_defaults_linearizationwb_dss(&tuning);
    ka_pal_wb_gains_input wb{};
    ka_pal_set_input_defaults_wb_gains(&wb);
    for (int32_t bayer : {4, -1})
    {
        // Refilled on each pass, so that a table placed for one order could not be mistaken for
        // one placed by the next.
        std::fill(words.begin(), words.end(), fill_word);
        tuning.bayer_type = bayer;
        // An order other than 0 to 3 is reported by the status 32, yet bypass and enable are still
        // written.
        EXPECT_EQ(ka_pal_compute_linearizationwb_dss(&rk, &wb, nullptr, &tuning, words.data()), 32);
        EXPECT_EQ(out().bypass, 0u);
        EXPECT_EQ(out().enable, 1u);
        // The range leaves out the first word and the last word of the struct, which hold the two
        // flags, and the extra word behind the struct. Everything between must be untouched.
        EXPECT_TRUE(std::all_of(words.begin() + 1, words.end() - 2, [](int32_t w) { return w == fill_word; }));
    }
    tuning.bayer_type = 3;
    EXPECT_EQ(ka_pal_compute_linearizationwb_dss(&rk, &wb, nullptr, &tuning, words.data()), 0);
}

TEST_F(DssFixture, WhiteBalanceMissingInputs)
{
    ka_pal_linearizationwb_dss_input tuning{};
    ka_pal_set_input_defaults_linearizationwb_dss(&tuning);
    ka_pal_wb_gains_input wb{};
    rk.enable = 0;
    EXPECT_EQ(ka_pal_compute_linearizationwb_dss(&rk, &wb, nullptr, &tuning, words.data()), 0);
    EXPECT_EQ(out().bypass, 1u);
    // A disabled run kernel ends the call after the bypass word, so enable keeps the fill pattern.
    // The status is still 0.
    EXPECT_EQ(out().enable, static_cast<uint32_t>(fill_word));
    EXPECT_EQ(ka_pal_compute_linearizationwb_dss(nullptr, &wb, nullptr, nullptr, words.data()), 0);
    EXPECT_EQ(out().bypass, 1u);
    tuning.bypass = 1;
    // With bypass set in the tuning, neither gains nor a run kernel are needed. Enable is written
    // as 1, but the tables are left alone.
    EXPECT_EQ(ka_pal_compute_linearizationwb_dss(nullptr, nullptr, nullptr, &tuning, words.data()), 0);
    EXPECT_EQ(out().bypass, 1u);
    EXPECT_EQ(out().enable, 1u);
    EXPECT_EQ(out().luts[0][0], fill_word);
}

struct NormFixture : ::testing::Test
{
    std::vector<int32_t> words = std::vector<int32_t>(sizeof(norm_t) / 4 + 1, fill_word);
    ka_isp_vyr_run_kernels rk{};
    ka_pal_vyr_norm_lin_input control{};
    norm_t &out()
    {
        return *reinterpret_cast<norm_t *>(words.data());
    }
    void SetUp() override
    {
        rk.enable = 1;
        // The vyr_norm_lin tests start from an enabled run kernel and an enabled control; each
        // test then takes away what it wants to see missing.
        control.lin_en = 1;
    }
};

TEST_F(NormFixture, NormLinDssTuningOrBuiltIn)
{
    ASSERT_EQ(ka_pal_compute_norm_lin_dss(nullptr, nullptr, nullptr, words.data()), 0);
    // The built-in table is 128 i, so entry 255 is 32640 and entry 256 is held at 32767 instead of
    // 32768.
    EXPECT_EQ(out().lut[1], 128u);
    EXPECT_EQ(out().lut[255], 32640u);
    EXPECT_EQ(out().lut[256], 32767u);
    EXPECT_EQ(out().lin_en, 0u);
    EXPECT_EQ(out().shift, 0);
    EXPECT_EQ(out().bypass, 0u);
    ka_pal_norm_lin_dss_input tuning{};
    ka_pal_set_input_defaults_norm_lin_dss(&tuning);
    tuning.lut[256] = 65535;
    tuning.lshift = 3;
    rk.enable = 0;
    ASSERT_EQ(ka_pal_compute_norm_lin_dss(&rk, &tuning, nullptr, words.data()), 0);
    EXPECT_EQ(out().lut[255], static_cast<uint32_t>(tuning.lut[255]));
    // Tuning values are copied without the 32767 limit of the built-in table. The disabled run
    // kernel sets only bypass; table and shift are written all the same.
    EXPECT_EQ(out().lut[256], 65535u);
    EXPECT_EQ(out().lin_en, 1u);
    EXPECT_EQ(out().shift, 3);
    EXPECT_EQ(out().bypass, 1u);
    EXPECT_EQ(words.back(), fill_word);
}

TEST_F(NormFixture, VyrNormLinShiftFromTheBitDepth)
{
    struct Case
    {
        int32_t bpp, metadata;
        bool record;
        uint16_t record_depth;
        int32_t shift;
    };
    // The shift is 15 minus the depth, held between -3 and 7: 12 bits give 3, 18 give -3 and 19
    // stays at -3. A bpp_info of 10 counts as 9 and gives 6. Each row names at most one source;
    // with none the depth is 10. The linearization kernel, by contrast, keeps a record depth of 0.
    const Case cases[] = {
        {10, 0, false, 0, 6},                                             // bpp_info counts one less
        {0, 10, false, 0, 5},  {0, 0, true, 12, 3},   {0, 0, true, 0, 5}, // a zero record depth falls to 10
        {0, 0, false, 0, 5},   {0, 18, false, 0, -3},                     // clamp ends and one past them
        {0, 19, false, 0, -3}, {0, 8, false, 0, 7},   {0, 7, false, 0, 7},
    };
    for (const Case &c : cases)
    {
        rk.bpp_info.in = c.bpp;
        rk.metadata[0] = c.metadata;
        ka_cmc_color_filter_record cfa{};
        cfa.param_b = c.record_depth;
        ASSERT_EQ(ka_pal_compute_vyr_norm_lin(&rk, &control, c.record ? &cfa : nullptr, nullptr, words.data()), 0);
        EXPECT_EQ(out().shift, c.shift) << c.bpp << " " << c.metadata << " " << c.record_depth;
        EXPECT_EQ(out().lin_en, 1u);
        EXPECT_EQ(out().bypass, 0u);
        EXPECT_EQ(out().lut[256], 32767u);
    }
}

TEST_F(NormFixture, VyrNormLinBypassesOnASensorCurve)
{
    struct Case
    {
        uint8_t enabled, in_bits, out_bits;
        int32_t metadata1;
        bool bypassed;
    };
    // Bypass needs enabled to be exactly 1 together with a nonzero input depth, a nonzero output
    // depth or metadata[1] equal to 1. A value of 2 in metadata[1] does not count.
    const Case cases[] = {
        {1, 12, 0, 0, true},   {1, 0, 20, 0, true}, {1, 0, 0, 1, true},
        {1, 0, 0, 0, false},   {1, 0, 0, 2, false}, {0, 12, 12, 1, false}, // a record not enabled counts as none
        {2, 12, 12, 1, false},                                             // enabled means exactly 1
    };
    for (const Case &c : cases)
    {
        direct_cmc_parsed_sensor_decompand d{};
        d.enabled = c.enabled;
        d.input_bits = c.in_bits;
        d.output_bits = c.out_bits;
        rk.metadata[1] = c.metadata1;
        // Without the refill, a table written for an earlier row would hide that a bypassed call
        // leaves the table alone.
        std::fill(words.begin(), words.end(), fill_word);
        ASSERT_EQ(ka_pal_compute_vyr_norm_lin(&rk, &control, nullptr, &d, words.data()), 0);
        EXPECT_EQ(out().bypass, c.bypassed ? 1u : 0u) << int(c.enabled) << int(c.in_bits) << c.metadata1;
        EXPECT_EQ(out().lin_en, c.bypassed ? 0u : 1u);
        EXPECT_EQ(out().lut[0], c.bypassed ? static_cast<uint32_t>(fill_word) : 0u);
        // The other instances never see the record.
        const auto *b_control = reinterpret_cast<const ka_pal_vyr_norm_lin_b_input *>(&control);
        const auto *c_control = reinterpret_cast<const ka_pal_vyr_norm_lin_c_input *>(&control);
        ASSERT_EQ(ka_pal_compute_vyr_norm_lin_b(&rk, b_control, nullptr, words.data()), 0);
        EXPECT_EQ(out().bypass, 0u);
        // The previous call has just left 0 here. The odd value 7 proves that the next call writes
        // the word itself.
        out().bypass = 7;
        ASSERT_EQ(ka_pal_compute_vyr_norm_lin_c(&rk, c_control, nullptr, words.data()), 0);
        EXPECT_EQ(out().bypass, 0u);
    }
}

TEST_F(NormFixture, VyrNormLinWithoutRunKernelOrControl)
{
    // Pass 0 drops the run kernel, pass 1 the control, and pass 2 disables the run kernel. All
    // three write only the flags, unlike norm_lin_dss, which fills its table even without any
    // input.
    for (int missing = 0; missing < 3; ++missing)
    {
        std::fill(words.begin(), words.end(), fill_word);
        rk.enable = missing == 2 ? 0 : 1;
        ASSERT_EQ(ka_pal_compute_vyr_norm_lin(missing == 0 ? nullptr : &rk, missing == 1 ? nullptr : &control, nullptr,
                                              nullptr, words.data()),
                  0);
        EXPECT_EQ(out().lin_en, 0u);
        EXPECT_EQ(out().bypass, 1u);
        EXPECT_EQ(out().lut[0], static_cast<uint32_t>(fill_word));
        EXPECT_EQ(out().shift, fill_word);
    }
    EXPECT_EQ(ka_pal_compute_vyr_norm_lin(&rk, &control, nullptr, nullptr, nullptr), -1);
}

} // namespace
