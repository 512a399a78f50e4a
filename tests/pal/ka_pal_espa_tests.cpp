// The espa precision stages: every fixed profile against the kernel's default image, the bit-depth profile of
// espa_1_0 and espa_psa_h, and the YUV stages from the descriptor's depths.
#include "graph/gqmz_rundesc.h"
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_kernels.h"
#include "pal/ka_pal_registry.h"
#include "pal/kernels/ka_pal_espa.h"
#include "pal_log_capture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{

// Marks words that a kernel has not stored. The fill is non-zero, so a word that is written as 0
// can be told from one left alone.
constexpr uint32_t kUnwritten = 0xEEEEEEEE;

// Callers ask for 42 words for espa_1_0 and 46 for the other stages, whose last word, 45, is
// expected to keep the marker.
std::vector<uint32_t> Fresh(size_t words)
{
    return std::vector<uint32_t>(words, kUnwritten);
}

// One row holds all that differs between the fixed stages; the words they have in common are set
// in the test itself.
struct FixedEntry
{
    const char *kernel;
    int32_t (*compute)(const ka_isp_vyr_run_kernels *, void *);
    uint32_t shift;  // of the first three channels
    uint32_t enable; // of the first six channels
};

// The shift is 0 or 2, and just espa_1_1 and espa_psa_e have their channels enabled.
const FixedEntry kFixed[] = {
    {"espa_1_1", ka_pal_compute_espa_1_1, 0, 1},
    {"espa_isa_bayer_a", ka_pal_compute_espa_isa_bayer_a, 0, 0},
    {"espa_isa_ir_md", ka_pal_compute_espa_isa_ir_md, 0, 0},
    {"espa_isa_sis_a", ka_pal_compute_espa_isa_sis_a, 0, 0},
    {"espa_isa_sis_b", ka_pal_compute_espa_isa_sis_b, 0, 0},
    {"espa_isa_wb", ka_pal_compute_espa_isa_wb, 0, 0},
    {"espa_psa_1", ka_pal_compute_espa_psa_1, 0, 0},
    {"espa_psa_4", ka_pal_compute_espa_psa_4, 2, 0},
    {"espa_psa_5", ka_pal_compute_espa_psa_5, 2, 0},
    {"espa_psa_c", ka_pal_compute_espa_psa_c, 2, 0},
    {"espa_psa_d", ka_pal_compute_espa_psa_d, 2, 0},
    {"espa_psa_e", ka_pal_compute_espa_psa_e, 2, 1},
    {"espa_psa_f", ka_pal_compute_espa_psa_f, 2, 0},
    {"espa_psa_g", ka_pal_compute_espa_psa_g, 2, 0},
};

TEST(PalEspa, FixedProfiles)
{
    for (const FixedEntry &e : kFixed)
    {
        SCOPED_TRACE(e.kernel);
        // Expected words start at zero rather than at the marker, so each word not set below must
        // really have been written as 0.
        std::vector<uint32_t> out = Fresh(46), expected(46, 0);
        for (uint32_t w = 6; w < 9; ++w)
        {
            expected[w] = e.shift;
        }
        for (uint32_t w = 12; w < 18; ++w)
        {
            expected[w] = e.enable;
        }
        // Word 43 is 12 in each of these profiles, whatever their shift or enable.
        expected[43] = 12;
        expected[45] = kUnwritten;
        // A null descriptor is enough, since a fixed profile takes nothing from it; a null output,
        // tried below, is what makes the call fail.
        ASSERT_EQ(e.compute(nullptr, out.data()), 0);
        EXPECT_EQ(out, expected);
        EXPECT_EQ(e.compute(nullptr, nullptr), -1);
    }
}

TEST(PalEspa, ProfileTableCoversEveryStageOnce)
{
    // The 14 fixed stages above, espa_1_0, espa_psa_h and the three YUV stages make 19.
    EXPECT_EQ(std::size(ka_pal_espa_rows), 19u);
    for (const ka_pal_espa_row &row : ka_pal_espa_rows)
    {
        SCOPED_TRACE(std::string(row.kernel));
        // Counting matches instead of stopping at the first one lets the check catch a duplicate
        // kernel row as well as a missing one.
        uint32_t found = 0;
        for (const ka_pal_kernel_row &k : ka_pal_kernel_rows)
        {
            if (row.kernel == k.name)
            {
                ++found;
                // The two sizes differ by 16 bytes, the four words by which the 46-word payloads
                // exceed the 42 words of espa_1_0.
                EXPECT_EQ(k.record_size, row.kernel == "espa_1_0" ? 192u : 208u);
            }
        }
        EXPECT_EQ(found, 1u);
    }
}

// Shifts of the first three channels and the clip maximum of the bit-depth profile.
void ExpectDepthProfile(const std::vector<uint32_t> &w, uint32_t shift, uint32_t maximum)
{
    // The expected shift is 13 minus the depth, kept within 0 to 7: depth 10 gives 3, depth 14
    // gives 0 and depth 1 gives 7.
    EXPECT_EQ((std::vector<uint32_t>{w[6], w[7], w[8]}), (std::vector<uint32_t>(3, shift)));
    // The maximum is the largest value of the depth, so 10 bits give 1023. It applies to the first
    // three channels; the fourth, at word 37, stays 0.
    EXPECT_EQ((std::vector<uint32_t>{w[31], w[33], w[35], w[37]}),
              (std::vector<uint32_t>{maximum, maximum, maximum, 0}));
    EXPECT_EQ((std::vector<uint32_t>{w[12], w[13], w[14], w[18], w[19], w[20], w[26]}),
              (std::vector<uint32_t>{1, 1, 1, 1, 1, 1, 4096}));
}

TEST(PalEspa, Espa10BitDepth)
{
    struct Case
    {
        int32_t out_bpp, metadata0;
        uint32_t shift, maximum;
    };
    // A positive out depth wins, even 1 against metadata 12. With 0 or -1 the metadata decides: 9
    // and 12 are taken as they are, while 7 and 14 fall back to 8 bits, which gives shift 5 and
    // maximum 255.
    const Case cases[] = {
        {10, 0, 3, 1023}, {0, 12, 1, 4095}, {0, 14, 5, 255}, {0, 8, 5, 255},
        {0, 7, 5, 255},   {-1, 9, 4, 511},  {1, 12, 7, 1},   {14, 0, 0, 16383},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(std::to_string(c.out_bpp) + " / " + std::to_string(c.metadata0));
        ka_isp_vyr_run_kernels run{};
        run.bpp_info.out = c.out_bpp;
        run.metadata[0] = c.metadata0;
        std::vector<uint32_t> w = Fresh(42);
        ASSERT_EQ(ka_pal_compute_espa_1_0(&run, nullptr, w.data()), 0);
        ExpectDepthProfile(w, c.shift, c.maximum);
    }
    // Without a descriptor: the bit-depth input, or 8.
    ka_pal_gdc_bpp_input bpp;
    // The structure has no initialiser, so the defaults fill it before the one field under test is
    // changed.
    ka_pal_set_input_defaults(7627, &bpp);
    bpp.in_bpp = 12;
    std::vector<uint32_t> w = Fresh(42);
    ASSERT_EQ(ka_pal_compute_espa_1_0(nullptr, &bpp, w.data()), 0);
    ExpectDepthProfile(w, 1, 4095);
    // The vector still holds the 12-bit profile from the call before, so the 8-bit values must be
    // stored over it.
    ASSERT_EQ(ka_pal_compute_espa_1_0(nullptr, nullptr, w.data()), 0);
    ExpectDepthProfile(w, 5, 255);
    EXPECT_EQ(ka_pal_compute_espa_1_0(nullptr, nullptr, nullptr), -1);
}

TEST(PalEspa, PsaHLimitsTheDepthToTwelve)
{
    struct Case
    {
        int32_t out_bpp;
        // Depth after the limit: 13 and 14 become 12, and 11 passes unchanged. espa_1_0 has no
        // such limit, as its case with depth 14 and maximum 16383 shows.
        uint32_t depth, shift, maximum;
    };
    for (const Case c : {Case{14, 12, 1, 4095}, Case{13, 12, 1, 4095}, Case{12, 12, 1, 4095}, Case{11, 11, 2, 2047}})
    {
        SCOPED_TRACE(c.out_bpp);
        ka_isp_vyr_run_kernels run{};
        run.bpp_info.out = c.out_bpp;
        std::vector<uint32_t> w = Fresh(46);
        ASSERT_EQ(ka_pal_compute_espa_psa_h(&run, w.data()), 0);
        ExpectDepthProfile(w, c.shift, c.maximum);
        // Word 43 reports the limited depth, not the one asked for, so an out depth of 14 reads
        // back as 12.
        EXPECT_EQ((std::vector<uint32_t>{w[42], w[43], w[44], w[45]}),
                  (std::vector<uint32_t>{0, c.depth, 1, kUnwritten}));
    }
}

// Starts each test from an enabled descriptor that converts 12 bits to 8 and from the default
// media format; the tests then change single fields of either.
class PalEspaYuv : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // format_ has no initialiser of its own, so the defaults must be written before a test
        // passes it on.
        ka_pal_set_input_defaults(34135, &format_);
        run_.enable = 1;
        run_.kernel_uuid = 33409;
        run_.bpp_info.in = 12;
        run_.bpp_info.out = 8;
        // With 1 here the stage has its channels switched on; the first test also runs it with 0.
        run_.metadata[2] = 1;
    }
    std::vector<uint32_t> Run(int32_t (*compute)(const ka_isp_vyr_run_kernels *, const ka_pal_media_format_input *,
                                                 void *),
                              const ka_isp_vyr_run_kernels *run, const ka_pal_media_format_input *format)
    {
        std::vector<uint32_t> w = Fresh(46);
        // EXPECT is used because the ASSERT macros return without a value and so cannot stand in a
        // function that returns the record.
        EXPECT_EQ(compute(run, format, w.data()), 0);
        EXPECT_EQ(w[45], kUnwritten);
        return w;
    }
    ka_pal_media_format_input format_;
    ka_isp_vyr_run_kernels run_{};
};

TEST_F(PalEspaYuv, TwelveToEightBits)
{
    for (const uint32_t enable : {1u, 0u})
    {
        SCOPED_TRACE(enable);
        run_.metadata[2] = static_cast<int32_t>(enable);
        const std::vector<uint32_t> w = Run(ka_pal_compute_espa_isa_yuv_a, &run_, &format_);
        EXPECT_EQ(std::vector<uint32_t>(w.begin(), w.begin() + 6), std::vector<uint32_t>(6, 0));
        // The shift is the in depth minus the out depth, 12 - 8 = 4, on all six channels, and it
        // is written even when the channels are switched off.
        EXPECT_EQ(std::vector<uint32_t>(w.begin() + 6, w.begin() + 12), std::vector<uint32_t>(6, 4));
        EXPECT_EQ(std::vector<uint32_t>(w.begin() + 12, w.begin() + 24), std::vector<uint32_t>(12, enable));
        EXPECT_EQ((std::vector<uint32_t>{w[24], w[25], w[26], w[27], w[28], w[29]}),
                  (std::vector<uint32_t>{0, 0, 16384 * enable, 0, 0, 16384 * enable}));
        // Each channel has a minimum and a maximum side by side: channel 0 uses words 30 and 31,
        // channel 5 words 40 and 41.
        for (uint32_t c = 0; c < 6; ++c)
        {
            EXPECT_EQ(w[30 + 2 * c], 0u);
            EXPECT_EQ(w[31 + 2 * c], enable != 0 ? 255u : 0u);
        }
        // Switching the channels off also clears the depth in word 43, but word 44 stays 1.
        EXPECT_EQ((std::vector<uint32_t>{w[42], w[43], w[44]}), (std::vector<uint32_t>{0, enable != 0 ? 8u : 0u, 1}));
    }
}

TEST_F(PalEspaYuv, DepthsAndRangeFlag)
{
    struct Case
    {
        int32_t in, out;
        uint32_t range;
        uint32_t shift, maximum, flag, format;
    };
    // The shift is in minus out, held to 0 through 7: 16 to 8 would be 8 and becomes 7, and 8 to
    // 12 would be -4 and becomes 0. The maximum follows the out depth, so 9 bits give 511. The
    // flag is 1 for ranges 32 and 48 and 0 for 16 and 0, which fits a test of the bit worth 32.
    const Case cases[] = {
        {12, 8, 32, 4, 255, 1, 8},  {12, 8, 48, 4, 255, 1, 8},  {12, 8, 16, 4, 255, 0, 8},
        {8, 12, 0, 0, 4095, 0, 12}, {0, 0, 0, 0, 32767, 0, 15}, // both missing: 15 bits each
        {16, 8, 0, 7, 255, 0, 8},   {16, 9, 0, 7, 511, 0, 9},   {15, 8, 0, 7, 255, 0, 8},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(std::to_string(c.in) + " -> " + std::to_string(c.out) + " range " + std::to_string(c.range));
        run_.bpp_info.in = c.in;
        run_.bpp_info.out = c.out;
        format_.quantization_range = c.range;
        const std::vector<uint32_t> w = Run(ka_pal_compute_espa_isa_yuv_b, &run_, &format_);
        // Words 6 and 11 are the first and last of the six shifts, and word 41 is the last
        // channel's maximum.
        EXPECT_EQ(w[6], c.shift);
        EXPECT_EQ(w[11], c.shift);
        EXPECT_EQ(w[41], c.maximum);
        EXPECT_EQ(w[42], c.flag);
        EXPECT_EQ(w[43], c.format);
    }
}

TEST_F(PalEspaYuv, DisabledMissingAndDefaultProfiles)
{
    run_.enable = 0;
    // A disabled stage still writes its record: 45 zeros, with no depth in word 43, unlike the
    // default profile checked below.
    EXPECT_EQ(Run(ka_pal_compute_espa_isa_yuv_c, &run_, &format_), [] {
        std::vector<uint32_t> zeros(46, 0);
        zeros[45] = kUnwritten;
        return zeros;
    }());
    for (const auto compute :
         {ka_pal_compute_espa_isa_yuv_a, ka_pal_compute_espa_isa_yuv_b, ka_pal_compute_espa_isa_yuv_c})
    {
        // Just the yuv_c stage has shifts in its default profile, and in the first three channels
        // alone.
        const bool shifted = compute == ka_pal_compute_espa_isa_yuv_c;
        for (const bool descriptor : {false, true})
        {
            // One of the two arguments is missing in each run. run_.enable is still 0 from above,
            // yet the default profile is expected rather than zeros, so a missing input takes
            // precedence over the disabled state.
            const std::vector<uint32_t> w = Run(compute, descriptor ? &run_ : nullptr, descriptor ? nullptr : &format_);
            std::vector<uint32_t> expected(46, 0);
            expected[6] = expected[7] = expected[8] = shifted ? 2 : 0;
            expected[43] = 12;
            expected[45] = kUnwritten;
            EXPECT_EQ(w, expected);
        }
    }
    // The capture must be in place before the failing call for its message to reach g_lines.
    LogCapture log;
    EXPECT_EQ(ka_pal_compute_espa_isa_yuv_c(&run_, &format_, nullptr), -1);
    EXPECT_EQ(g_lines, std::vector<std::string>{"REZIR: ERROR: espa_isa_yuv_c: no valid output pointer."});
}

} // namespace
