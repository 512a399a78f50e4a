/*
 * Runs the sve_1_0 kernel into a buffer of 934 32-bit words and checks single words by their
 * offset. The fixture holds one valid set of inputs: two exposures, a colour filter with pattern 8
 * and an uncropped 1920x1080 frame. A test changes the inputs it is about, calls Run and reads
 * words_. The buffer is filled with a marker beforehand, so a word the kernel left alone can be
 * told from one it wrote; tests that look for such words call Fill again before a further run. The
 * last test checks sve_1_1 byte by byte against the sve_1_0 defaults.
 */
#include "pal_context_fixture.h"
#include "pal_log_capture.h"

#include "graph/gqmz_rundesc.h"
#include "pal/fixed/ka_pal_output_setters.h"
#include "pal/ka_pal_kernels.h"
#include "ulo/cmc/ka_cmc_records.h"

#include <cstring>
#include <vector>

namespace
{

constexpr int32_t kStale = static_cast<int32_t>(0xA5A5A5A5u);
using V = std::vector<int32_t>;
// Exposure index of each cell of a 4x4 block, row by row. Index 0 is the longest exposure once the
// times are sorted, so with 400 and 100 the cells marked 1 belong to 100.
constexpr uint8_t kPattern8[16] = {0, 0, 1, 1, 0, 0, 1, 1, 1, 1, 0, 0, 1, 1, 0, 0};
// Uses four exposure indices. With the two exposures of the fixture, 2 and 3 have no time of their
// own.
constexpr uint8_t kPattern10[16] = {0, 0, 1, 1, 0, 0, 1, 1, 2, 2, 3, 3, 2, 2, 3, 3};

// Word offsets of the sve_1_0 record.
enum : size_t
{
    // Offsets count 32-bit words, not bytes. Names with a wide gap after them start arrays: kGain,
    // kShift and kCode have 16 words, one for each cell, and the three neighbour tables at 198,
    // 344 and 488 have 16 lists of 9 entries, 144 words each.
    kEnable = 0,
    kCodeBit = 1,
    kMask = 17,
    kGain = 19,
    kMaxInput = 35,
    kNoiseA = 36,
    kShift = 100,
    kCode = 116,
    kNeighbour = 132,
    kInterpConfig = 197,
    kSameColour = 198,
    kRefGreen = 344,
    kOtherGreen = 488,
    kMotionTh = 632,
    kHorizontal = 637,
    kMaxSnrX = 639,
    kFixedX = 649,
    kMaxSnrEnable = 671,
    kRadialEn = 673,
    kRadialCx = 674,
    kRadialShift = 676,
    kProfile = 677,
    kWords = 934,
};

class SveTest : public PalContextTest
{
  protected:
    void SetUp() override
    {
        PalContextTest::SetUp();
        rk_.kernel_uuid = 11000;
        rk_.enable = 1;
        res_ = {1920, 1080, {0, 0, 0, 0}, 1920, 1080, {0, 0, 0, 0}};
        // The descriptor points at the member, so a test that edits res_ changes what the next Run
        // sees without setting the pointer again.
        rk_.resolution_history = &res_;
        std::memset(&cfa_, 0, sizeof(cfa_));
        std::memcpy(cfa_.pattern, kPattern8, 16);
        context_->sve.enable = 1;
        context_->exposure.num_of_exposures = 2;
        context_->exposure.exposure_times[0] = 400;
        context_->exposure.exposure_times[1] = 100;
        Fill();
    }
    // Needed between two runs when a test checks for untouched words, because the results of the
    // first run would otherwise pass for output of the second.
    void Fill()
    {
        words_.assign(kWords, kStale);
    }
    int32_t Run(const ka_isp_vyr_run_kernels *rk, const ka_pal_exposure_input *exposure)
    {
        return ka_pal_compute_sve_1_0(rk, &context_->wb_gains, &cfa_, &context_->shading_table, &context_->sve,
                                      exposure, words_.data());
    }
    int32_t Run()
    {
        return Run(&rk_, &context_->exposure);
    }
    V Words(size_t from, size_t count) const
    {
        return V(words_.begin() + static_cast<long>(from), words_.begin() + static_cast<long>(from + count));
    }
    // Starts from the marker, so words the setter skips still compare equal to a filled record.
    static V Defaults()
    {
        V d(kWords, kStale);
        ka_pal_set_output_defaults_sve_1_0(d.data());
        return d;
    }

    ka_isp_vyr_run_kernels rk_{};
    ka_isp_vyr_resolution_info res_{};
    ka_cmc_color_filter_record cfa_{};
    V words_;
};

TEST_F(SveTest, TwoExposuresPattern8)
{
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(words_[kEnable], 1);
    for (size_t i = 0; i < 16; ++i)
    {
        const bool long_exposure = kPattern8[i] == 0;
        // 16384 stands for a ratio of 1. The short exposure has 16384 x 100 / 400 = 4096, and its
        // shift is log2(400 / 100) = 2.
        EXPECT_EQ(words_[kGain + i], long_exposure ? 16384 : 4096) << i;
        EXPECT_EQ(words_[kShift + i], long_exposure ? 0 : 2) << i;
        // The code word is a bit number and this word is the matching single bit: code 5 gives 1
        // << 5 = 32.
        EXPECT_EQ(words_[kCodeBit + i], 1 << words_[kCode + i]) << i;
        // A code is 4 x exposure index + colour, so code 5 is colour 1 of exposure 1.
        EXPECT_EQ(words_[kCode + i] / 4, kPattern8[i]) << i;
    }
    // Phase 0: colours 1 0 / 3 2.
    EXPECT_EQ(Words(kCode, 4), (V{1, 0, 5, 4}));
    EXPECT_EQ(words_[kMotionTh], 7784); // round(973 / 4 x 32)
    // One bit for each code whose exposure index is above 0. Here those are codes 4 to 7, which
    // makes 0xF0.
    EXPECT_EQ(words_[kMask], 0xF0);
    EXPECT_EQ(words_[kInterpConfig], 15);
    EXPECT_EQ(Words(kHorizontal, 2), (V{1, 1}));
    EXPECT_EQ(words_[kMaxSnrEnable], 1);
    EXPECT_EQ(Words(kFixedX, 8), (V{0, 1048575, 1048575, 1048575, 1048575, 1048575, 1048575, 1048575}));
    EXPECT_EQ(Words(kNeighbour, 4), (V{16, 20, 2, 34}));
    // m = round(1024 / 5 x 4) = 819, S = 8191 x 32, d = 4, u = (S - 4) / 10.
    EXPECT_EQ(Words(kMaxSnrX, 4), (V{0, 4, 262112 - 26210, 262112}));
    for (size_t c = 0; c < 16; ++c)
    {
        for (size_t list : {kSameColour, kRefGreen, kOtherGreen})
        {
            const V taps = Words(list + 9 * c, 9);
            for (int32_t w : taps)
            {
                // 63 marks an unused list entry. Other entries pack a position in a 5x5 window as
                // 8 x one coordinate + the other, both 0 to 4: 20 is (2, 4) and 36 is the last
                // corner.
                EXPECT_TRUE(w == 63 || (w >= 0 && w <= 36 && w % 8 < 5)) << c;
            }
        }
    }
}

TEST_F(SveTest, UnsortedTimesGiveTheSameRecord)
{
    ASSERT_EQ(Run(), 0);
    const V sorted = words_;
    context_->exposure.exposure_times[0] = 100;
    context_->exposure.exposure_times[1] = 400;
    // Without the refill, words the second run failed to write would still hold the first result
    // and match.
    Fill();
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(words_, sorted);
}

// When no usable exposure ratio exists the kernel still returns 0. It writes neutral gains, shifts
// and noise words with the mask at 0, and leaves the interpolation, motion and neighbour words
// untouched.
TEST_F(SveTest, SingleExposureRecordEndsAfterTheFixedCurve)
{
    struct Case
    {
        const char *what;
        int32_t n;
        int32_t t0, t1, t2;
        // False puts a 7 in the first cell, which makes a pattern the kernel does not know. True
        // writes the 0 back, since the first case has changed the shared record.
        bool table_pattern;
    };
    const Case cases[] = {
        {"pattern outside the table", 3, 100, 200, 400, false},
        {"one exposure", 1, 100, 400, 0, true},
        {"five exposures", 5, 100, 400, 0, true},
        {"all times 0", 2, 0, 0, 0, true},
        {"shortest time 0", 2, 0, 400, 0, true},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        Fill();
        context_->exposure.num_of_exposures = c.n;
        context_->exposure.exposure_times[0] = c.t0;
        context_->exposure.exposure_times[1] = c.t1;
        context_->exposure.exposure_times[2] = c.t2;
        cfa_.pattern[0] = c.table_pattern ? 0 : 7;
        ASSERT_EQ(Run(), 0);
        EXPECT_EQ(Words(kGain, 16), V(16, 16384));
        EXPECT_EQ(Words(kShift, 16), V(16, 0));
        EXPECT_EQ(Words(kNoiseA, 16), V(16, 0));
        EXPECT_EQ((V{words_[kMask], words_[kMaxInput], words_[kMaxSnrEnable], words_[kRadialEn]}),
                  (V{0, 1048575, 0, 0}));
        EXPECT_EQ(Words(kHorizontal, 2), (V{0, 0}));
        EXPECT_EQ(words_[kFixedX + 1], 1048575);
        EXPECT_EQ(words_[kInterpConfig], kStale);
        EXPECT_EQ(words_[kMotionTh], kStale);
        EXPECT_EQ(words_[kNeighbour], kStale);
    }
}

// Exposures 2 and 3 are named by the pattern but lie past the count of 2, so their cells get 16384
// like the longest exposure. Only index 1 is scaled to 4096.
TEST_F(SveTest, ExposureIndexBeyondTheExposureCountHasRatioOne)
{
    std::memcpy(cfa_.pattern, kPattern10, 16);
    ASSERT_EQ(Run(), 0);
    for (size_t i = 0; i < 16; ++i)
    {
        EXPECT_EQ(words_[kGain + i], kPattern10[i] == 1 ? 4096 : 16384) << i;
    }
    // Exposure indices 1 to 3 give codes 4 to 15, hence bits 4 to 15.
    EXPECT_EQ(words_[kMask], 0xFFF0);
    // Pattern 10 has more green neighbours than a list holds: cut at 9.
    size_t full = 0;
    for (size_t c = 0; c < 16; ++c)
    {
        // A list is full when its ninth entry is not the filler 63.
        full += words_[kOtherGreen + 9 * c + 8] != 63 ? 1 : 0;
    }
    EXPECT_GT(full, 0u);
}

// A crop moves the exposure pattern while the colours stay in place. With left 1 the first row of
// exposures 0 0 1 1 becomes 0 1 1 0, and with colours 1 0 1 0 the codes are 1 4 5 0. Top 1 does
// not show in these four codes, because the first two pattern rows are equal.
TEST_F(SveTest, CropAlignment)
{
    struct Case
    {
        uint16_t order;
        int32_t left, top;
        V first_codes;
    };
    const Case cases[] = {
        {0, 0, 0, {1, 0, 5, 4}},   {0, 1, 0, {1, 4, 5, 0}},   {129, 3, 0, {1, 4, 5, 0}},
        {129, 2, 0, {1, 4, 5, 0}}, {131, 2, 0, {5, 4, 1, 0}}, {0, 0, 1, {1, 0, 5, 4}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.order << " " << c.left << " " << c.top);
        cfa_.color_order = c.order;
        res_.input_crop.left = c.left;
        res_.input_crop.top = c.top;
        ASSERT_EQ(Run(), 0);
        EXPECT_EQ(Words(kCode, 4), c.first_codes);
    }
}

TEST_F(SveTest, RadialProfile)
{
    auto &grid = context_->shading_table;
    context_->sve.radial_en = 1;
    grid.width = 4;
    grid.height = 4;
    // Only this plane is raised to 4.0, so the checks below can tell it from the next plane: a
    // gain of 4.0 gives 128 and a gain of 1.0 gives 64.
    std::fill(std::begin(grid.channel_gr), std::end(grid.channel_gr), 4.0f);
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(words_[kRadialEn], 1);
    EXPECT_EQ(Words(kRadialCx, 2), (V{960, 540}));
    // ceil(log2(540^2 + 960^2) - log2(63)) = 15
    EXPECT_EQ(words_[kRadialShift], 15);
    // Samples fall in bins 0, 2, 7, 8, 9, ... 37; bin 1 has none.
    EXPECT_EQ(words_[kProfile], 128);
    EXPECT_EQ(words_[kProfile + 1], 64); // the second bin without a sample: unity
    EXPECT_EQ(words_[kProfile + 2], 128);
    EXPECT_EQ(words_[kProfile + 3], 128); // later empty bins repeat their lower neighbour
    EXPECT_EQ(words_[kProfile + 7], 128);
    // The farthest corner has 960^2 + 540^2 = 1213200, and shifted right by 15 that is bin 37.
    // Bins 38 to 63 therefore have no sample and repeat the value below them.
    EXPECT_EQ(words_[kProfile + 63], 128);
    EXPECT_EQ(words_[kProfile + 64], 64); // the R plane is 1.0

    // A negative centre turns the profile off and leaves it as it was.
    Fill();
    // The centre becomes 960 - 961 = -1. With a crop of 960, checked below, it is 0, the smallest
    // centre that is accepted.
    res_.input_crop.left = 961;
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(words_[kRadialEn], 0);
    EXPECT_EQ(words_[kProfile], kStale);
    EXPECT_EQ(words_[kRadialShift], kStale);
    Fill();
    res_.input_crop.left = 960;
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(words_[kRadialEn], 1);
    EXPECT_EQ(words_[kRadialCx], 0);
}

// Separates the outcomes. A missing output gives -1 and one log line; a missing descriptor or
// exposure input gives -1 with the default record; a missing resolution history gives 0 with the
// default record. A negative crop gives -1 and a disabled kernel 0, both writing the enable word
// alone.
TEST_F(SveTest, ChecksAndDisabledStates)
{
    const V defaults = Defaults();
    {
        LogCapture log;
        EXPECT_EQ(ka_pal_compute_sve_1_0(&rk_, &context_->wb_gains, &cfa_, &context_->shading_table, &context_->sve,
                                         &context_->exposure, nullptr),
                  -1);
        ASSERT_EQ(g_lines.size(), 1u);
        EXPECT_EQ(g_lines[0], "REZIR: ERROR: sve_1_0: no valid output pointer.");
    }
    EXPECT_EQ(Run(&rk_, nullptr), -1);
    EXPECT_EQ(words_, defaults);
    // The buffer already holds the defaults from the call before, so it must be refilled for this
    // comparison to prove anything.
    Fill();
    EXPECT_EQ(Run(nullptr, &context_->exposure), -1);
    EXPECT_EQ(words_, defaults);
    // A descriptor without a resolution history is not read: the default record.
    Fill();
    rk_.resolution_history = nullptr;
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(words_, defaults);
    rk_.resolution_history = &res_;

    // Negative left or bottom crop: enable 0 and nothing else.
    for (const auto &[left, bottom] : {std::pair{-1, 0}, std::pair{0, -1}})
    {
        Fill();
        res_.input_crop.left = left;
        res_.input_crop.bottom = bottom;
        EXPECT_EQ(Run(), -1);
        V expected(kWords, kStale);
        expected[kEnable] = 0;
        EXPECT_EQ(words_, expected);
    }
    // The last pair left bottom at -1. Clearing it makes the cases below depend on the enable
    // flags alone.
    res_.input_crop = {0, 0, 0, 0};

    // Either flag at 0 is enough to disable, the one in the descriptor or the one in the tuning.
    for (const auto &[kernel, input] : {std::pair{0, 1}, std::pair{1, 0}})
    {
        Fill();
        rk_.enable = kernel;
        context_->sve.enable = input;
        EXPECT_EQ(Run(), 0);
        V expected(kWords, kStale);
        expected[kEnable] = 0;
        EXPECT_EQ(words_, expected);
    }
}

// sve_1_1 is expected to ignore its inputs: with or without a descriptor the payload equals the
// sve_1_0 default words, byte for byte. The defaults cover 3732 bytes, or 933 words, and the other
// 68 bytes must keep the fill.
TEST_F(SveTest, Sve11WritesTheFixedWordsOnly)
{
    std::vector<uint8_t> defaults(3800, 0xA5);
    ka_pal_set_output_defaults_sve_1_0(defaults.data());
    // The fixed words, with the trailing bytes left as the buffer held them.
    EXPECT_EQ(defaults[3731 - 3], 64);
    EXPECT_EQ(std::vector<uint8_t>(defaults.begin() + 3732, defaults.end()), std::vector<uint8_t>(68, 0xA5));
    int32_t word = 0;
    // Byte 72 is word 18, between kMask and kGain. It is copied out because the buffer is made of
    // bytes.
    std::memcpy(&word, defaults.data() + 72, sizeof(word));
    EXPECT_EQ(word, 32767);

    ka_isp_vyr_run_kernels rk{};
    rk.kernel_uuid = 53103;
    for (const ka_isp_vyr_run_kernels *descriptor :
         {static_cast<const ka_isp_vyr_run_kernels *>(&rk), static_cast<const ka_isp_vyr_run_kernels *>(nullptr)})
    {
        std::vector<uint8_t> payload(3800, 0xA5);
        EXPECT_EQ(ka_pal_compute_sve_1_1(descriptor, &context_->wb_gains, nullptr, &context_->shading_table,
                                         &context_->sve, nullptr, nullptr, payload.data()),
                  0);
        EXPECT_EQ(payload, defaults);
    }
    // The output is the one pointer whose absence turns the result into -1.
    EXPECT_EQ(ka_pal_compute_sve_1_1(&rk, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), -1);
}

} // namespace
