/*
 * Checks the tm_app kernel, which scales a 2048-entry tone map to 16-bit full scale and copies
 * tuning words into a record of 2082 words. The fixture owns the descriptor and the record, while
 * the tuning, colour-space data and curves sit in the shared context. Run passes them all to the
 * kernel and the tests read the record by word offset. Words are preset to a marker, so the tests
 * can separate computed, default and disabled records, the last of which leaves some words as they
 * were.
 */
#include "pal_context_fixture.h"
#include "pal_log_capture.h"

#include "graph/gqmz_rundesc.h"
#include "pal/fixed/ka_pal_output_setters.h"
#include "pal/ka_pal_kernels.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace
{

constexpr int32_t kStale = static_cast<int32_t>(0xA5A5A5A5u);
constexpr size_t kWords = 2082;
// The table takes words 1 to 2049, one more than the tone map has: the extra last entry repeats
// entry 2047.
constexpr size_t kLut = 1;
constexpr size_t kGtm4A = 2050;
constexpr size_t kGammaType = 2053;
// Two groups of 12 words, yuv2rgb and then rgb2yuv, each with its three offsets ahead of its nine
// coefficients.
constexpr size_t kMatrices = 2054;
constexpr size_t kBitPrecision = 2078;
constexpr size_t kTmParam = 2079;
constexpr size_t kInputRange = 2080;
constexpr size_t kOutputRange = 2081;
using V = std::vector<int32_t>;

class TmAppTest : public PalContextTest
{
  protected:
    void SetUp() override
    {
        PalContextTest::SetUp();
        rk_.kernel_uuid = 40423;
        rk_.enable = 1;
        words_.assign(kWords, kStale);
    }
    // A null argument selects rk_, so this helper cannot pass a missing descriptor. The test for
    // missing inputs calls the kernel directly.
    int32_t Run(const ka_isp_vyr_run_kernels *rk = nullptr)
    {
        return ka_pal_compute_tm_app(rk != nullptr ? rk : &rk_, &context_->tm_app, &context_->media_format,
                                     &context_->gamma_tone_map, &context_->gammatm_v3, words_.data());
    }
    V Words(size_t from, size_t count) const
    {
        return V(words_.begin() + static_cast<long>(from), words_.begin() + static_cast<long>(from + count));
    }
    // Takes the fixed-value setter to run. Words it does not write keep the marker and so match a
    // kernel run on a freshly filled record.
    static V Image(void (*setter)(void *))
    {
        V image(kWords, kStale);
        setter(image.data());
        return image;
    }

    ka_isp_vyr_run_kernels rk_{};
    V words_;
};

TEST_F(TmAppTest, CopiesTheGtm4SettingsAndScalesTheTable)
{
    auto &tuning = context_->tm_app;
    tuning.gammaType = 5;
    tuning.gtm4_a = 3;
    tuning.gtm4_b = 700;
    // The largest unsigned 16-bit value must arrive as 65535, not as a negative number.
    tuning.gtm4_c = 65535;
    tuning.Bit_Precision = 12;
    for (int i = 0; i < 9; ++i)
    {
        // Each coefficient differs and the second matrix is negative, so a swapped order, a
        // mixed-up matrix or a lost sign shows.
        tuning.gtm4_yuv2rgb[i] = 100 + i;
        tuning.gtm4_rgb2yuv[i] = -200 - i;
    }
    for (int i = 0; i < 3; ++i)
    {
        tuning.gtm4_offset_yuv2rgb[i] = 10 + i;
        tuning.gtm4_offset_rgb2yuv[i] = 20 + i;
    }
    // A linear ramp 0..2: the largest value is the last one.
    for (int k = 0; k < 2048; ++k)
    {
        context_->gamma_tone_map.tone_map[k] = 2.0f * static_cast<float>(k) / 2047.0f;
    }
    context_->media_format.quantization_range = 48;
    LogCapture log;
    ASSERT_EQ(Run(), 0);
    EXPECT_TRUE(g_lines.empty());
    EXPECT_EQ(words_[0], 0);
    EXPECT_EQ(Words(kGtm4A, 4), (V{3, 700, 65535, 5}));
    EXPECT_EQ(Words(kMatrices, 12), (V{10, 11, 12, 100, 101, 102, 103, 104, 105, 106, 107, 108}));
    EXPECT_EQ(Words(kMatrices + 12, 12), (V{20, 21, 22, -200, -201, -202, -203, -204, -205, -206, -207, -208}));
    EXPECT_EQ(words_[kBitPrecision], 12);
    EXPECT_EQ(words_[kTmParam], 450);
    EXPECT_EQ(Words(kInputRange, 2), (V{1, 1}));
    for (int k = 0; k < 2048; ++k)
    {
        const float value = 2.0f * static_cast<float>(k) / 2047.0f;
        const auto expected = static_cast<int32_t>(value * 32767.0f / 2.0f);
        // The product is computed in float and may round to just above full scale, hence the
        // limit.
        ASSERT_EQ(words_[kLut + k], std::min(expected, 32767)) << k;
    }
    EXPECT_EQ(Words(kLut + 2047, 2), (V{32767, 32767}));
    // Entry 1 is 32767 / 2047 = 16.007, cut to 16.
    EXPECT_EQ(words_[kLut + 1], 16);
}

TEST_F(TmAppTest, LargestValueFirstOfEqualsAndNegativeEntries)
{
    auto &curves = context_->gamma_tone_map;
    std::fill(std::begin(curves.tone_map), std::end(curves.tone_map), 0.5f);
    curves.tone_map[3] = 1.0f;
    curves.tone_map[9] = 1.0f;
    curves.tone_map[4] = -0.25f;
    ASSERT_EQ(Run(), 0);
    // The largest value is 1.0, so the scale is 32767. 0.5 gives 16383.5, cut to 16383, and -0.25
    // gives -8191.75, cut towards zero to -8191. Negative entries are not clamped to 0.
    EXPECT_EQ(Words(kLut, 6), (V{16383, 16383, 16383, 32767, -8191, 16383}));
    EXPECT_EQ(words_[kLut + 9], 32767);
    // The extra entry copies the last tone map value, 0.5, not the largest one.
    EXPECT_EQ(words_[kLut + 2048], 16383);
}

// A scale needs a table size of exactly 2048 and a largest value above 0. Failing that, the whole
// table including the extra entry is 32767, and the call still succeeds.
TEST_F(TmAppTest, TableAtFullScaleWhenNoScaleExists)
{
    struct Case
    {
        const char *what;
        uint32_t size;
        float fill;
    };
    // 2047 and 2049 pin the size check to equality. The last case matters because a comparison
    // with a NaN is false, so a plain test for "0 or less" would not catch it.
    const Case cases[] = {
        {"size 1024", 1024, 1.0f},
        {"size 2047", 2047, 1.0f},
        {"size 2049", 2049, 1.0f},
        {"every value 0", 2048, 0.0f},
        {"largest value negative", 2048, -1.0f},
        {"not a number", 2048, std::nanf("")},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        words_.assign(kWords, kStale);
        context_->gamma_tone_map.tone_map_lut_size = c.size;
        std::fill(std::begin(context_->gamma_tone_map.tone_map), std::end(context_->gamma_tone_map.tone_map), c.fill);
        context_->media_format.quantization_range = 32;
        ASSERT_EQ(Run(), 0);
        EXPECT_EQ(Words(kLut, 2049), V(2049, 32767));
        // The range flags still follow the colour-space data.
        EXPECT_EQ(Words(kInputRange, 2), (V{1, 1}));
    }
}

TEST_F(TmAppTest, RangeFlagsFollowQuantizationRange)
{
    // Just 32 and 48 set the flags. The neighbours rule out a range check, and 33 and 49 rule out
    // a test of bit 32, which they contain as well.
    const std::pair<uint32_t, int32_t> cases[] = {{0, 0},  {16, 0}, {31, 0}, {32, 1},
                                                  {33, 0}, {47, 0}, {48, 1}, {49, 0}};
    for (const auto &[range, flag] : cases)
    {
        SCOPED_TRACE(range);
        context_->media_format.quantization_range = range;
        ASSERT_EQ(Run(), 0);
        EXPECT_EQ(Words(kInputRange, 2), (V{flag, flag}));
    }
}

TEST_F(TmAppTest, EnableStates)
{
    rk_.enable = 2;
    ASSERT_EQ(Run(), 0);
    // Enable 2 raises word 0, which is 0 for enable 1, yet the rest of the record is still
    // computed: kTmParam is 450 here and 1000 when disabled.
    EXPECT_EQ(words_[0], 1);
    EXPECT_EQ(words_[kTmParam], 450);
    EXPECT_EQ(words_[kLut], 32767);

    // Disabled: the disabled words, the colour conversions keep what the record held.
    rk_.enable = 0;
    // A refill is needed, or the words a disabled kernel skips would hold the results of the run
    // above.
    words_.assign(kWords, kStale);
    ASSERT_EQ(Run(), 0);
    const V disabled = Image(ka_pal_set_output_disabled_tm_app);
    EXPECT_EQ(words_, disabled);
    EXPECT_EQ(words_[kGammaType], kStale);
    EXPECT_EQ(words_[kTmParam], 1000);
}

TEST_F(TmAppTest, DefaultRecordForMissingInputsOrZeroBaseGamma)
{
    const V defaults = Image(ka_pal_set_output_defaults_tm_app);
    EXPECT_EQ(defaults[kLut], 8192);
    EXPECT_EQ(defaults[kMatrices + 3], 8192);
    struct Case
    {
        const char *what;
        // Indexes follow the order of the kernel's input parameters: descriptor, tuning,
        // colour-space data, tone map, gamma-tone-map v3.
        bool drop[5];
        float base_gamma;
    };
    const Case cases[] = {
        {"zero base gamma", {false, false, false, false, false}, 0.0f},
        {"no descriptor", {true, false, false, false, false}, 1.0f},
        {"no tuning", {false, true, false, false, false}, 1.0f},
        {"no colour-space data", {false, false, true, false, false}, 1.0f},
        {"no tone map", {false, false, false, true, false}, 1.0f},
        {"no gamma-tone-map v3 input", {false, false, false, false, true}, 1.0f},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        words_.assign(kWords, kStale);
        // Set in each case, so the 0 of the first one does not carry over and hide what a missing
        // pointer does.
        context_->gamma_tone_map.base_gamma = c.base_gamma;
        rk_.enable = 0; // missing inputs come before the enable state
        LogCapture log;
        const int32_t result = ka_pal_compute_tm_app(
            c.drop[0] ? nullptr : &rk_, c.drop[1] ? nullptr : &context_->tm_app,
            c.drop[2] ? nullptr : &context_->media_format, c.drop[3] ? nullptr : &context_->gamma_tone_map,
            c.drop[4] ? nullptr : &context_->gammatm_v3, words_.data());
        EXPECT_EQ(result, 0);
        EXPECT_TRUE(g_lines.empty());
        // A disabled record would differ, as it leaves words such as kGammaType unwritten.
        // Equality here shows the default record won although enable is 0.
        EXPECT_EQ(words_, defaults);
    }
}

TEST_F(TmAppTest, NoOutput)
{
    LogCapture log;
    EXPECT_EQ(ka_pal_compute_tm_app(&rk_, &context_->tm_app, &context_->media_format, &context_->gamma_tone_map,
                                    &context_->gammatm_v3, nullptr),
              -1);
    ASSERT_EQ(g_lines.size(), 1u);
    EXPECT_EQ(g_lines[0], "REZIR: ERROR: tm_app: no valid output pointer.");
}

} // namespace
