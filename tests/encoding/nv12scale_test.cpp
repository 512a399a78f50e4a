// The thumbnail's reduction: every output sample is the average (rounded down) of the source samples its block
// covers, luma and each chroma channel alike, at any pitch and for reductions that do not divide evenly or that
// enlarge an axis; inputs too small for their own rows are refused.
#include "encoding/nv12scale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <vector>

namespace
{

struct ScaleCase
{
    // Used as the suffix of the generated test name, so it must be unique among the cases and hold
    // only characters GoogleTest accepts there.
    const char *name;
    UINT32 sw, sh, pitch, dw, dh;
};

// GoogleTest finds this overload by argument lookup and prints the case's name on a failure
// instead of the struct's raw bytes.
void PrintTo(const ScaleCase &c, std::ostream *os)
{
    *os << c.name;
}

std::vector<BYTE> Noise(size_t size, UINT32 seed)
{
    std::vector<BYTE> v(size);
    for (BYTE &b : v)
    {
        seed = seed * 1664525u + 1013904223u;
        // The top byte is used because the low bits of such a generator repeat after short
        // periods.
        b = BYTE(seed >> 24);
    }
    return v;
}

// One output sample by the rule: the mean of the block's samples.
BYTE BlockMean(const BYTE *plane, UINT32 pitch, UINT32 step, UINT32 c, UINT32 x, UINT32 y, UINT32 n, UINT32 m,
               UINT32 rows, UINT32 outRows)
{
    // Both bounds round down, so neighbouring blocks meet without a gap: 333 to 40 gives 0..8,
    // 8..16, 16..24, then the wider 24..33. On an enlarged axis a block can come out empty, as
    // 0..0 for x = 0 of 5 to 12; the max makes it 0..1, which also keeps count above zero for the
    // division.
    const UINT32 x0 = UINT32(UINT64(x) * n / m), x1 = std::max(UINT32(UINT64(x + 1) * n / m), x0 + 1);
    const UINT32 y0 = UINT32(UINT64(y) * rows / outRows), y1 = std::max(UINT32(UINT64(y + 1) * rows / outRows), y0 + 1);
    UINT64 sum = 0, count = 0;
    for (UINT32 r = y0; r < y1; ++r)
        for (UINT32 i = x0; i < x1; ++i, ++count)
            sum += plane[size_t(r) * pitch + size_t(i) * step + c];
    return BYTE(sum / count);
}

class ScaleNv12Test : public ::testing::TestWithParam<ScaleCase>
{
};

TEST_P(ScaleNv12Test, EverySampleIsItsBlocksMean)
{
    const ScaleCase &s = GetParam();
    // Odd sizes round up so that the last column and row have chroma: 333 x 251 carries 167 x 126
    // pairs.
    const UINT32 scw = (s.sw + 1) / 2, sch = (s.sh + 1) / 2;
    const std::vector<BYTE> src = Noise(size_t(s.pitch) * (s.sh + sch), s.sw * 31 + s.dw);
    const std::vector<BYTE> out = ScaleNv12(src.data(), src.size(), s.sw, s.sh, s.pitch, s.dw, s.dh);
    // A wrong size must end the test here, because the loops below index the whole output.
    ASSERT_EQ(out.size(), size_t(s.dw) * s.dh * 3 / 2);
    size_t wrong = 0;
    for (UINT32 y = 0; y < s.dh; ++y)
        for (UINT32 x = 0; x < s.dw; ++x)
            wrong += out[size_t(y) * s.dw + x] != BlockMean(src.data(), s.pitch, 1, 0, x, y, s.sw, s.dw, s.sh, s.dh);
    const BYTE *chroma = src.data() + size_t(s.pitch) * s.sh;
    // Output chroma rows are dw bytes apart, dw / 2 interleaved pairs each, and start right after
    // the dw * dh luma bytes.
    for (UINT32 y = 0; y < s.dh / 2; ++y)
        for (UINT32 x = 0; x < s.dw / 2; ++x)
            for (UINT32 c = 0; c < 2; ++c)
                wrong += out[size_t(s.dw) * s.dh + size_t(y) * s.dw + 2 * x + c] !=
                         BlockMean(chroma, s.pitch, 2, c, x, y, scw, s.dw / 2, sch, s.dh / 2);
    EXPECT_EQ(wrong, 0u);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ScaleNv12Test,
                         ::testing::Values(ScaleCase{"Photo", 4096, 3072, 4096, 160, 120},
                                           ScaleCase{"PitchPastWidth", 646, 482, 768, 160, 120},
                                           ScaleCase{"UnevenBlocks", 333, 251, 334, 40, 30},
                                           ScaleCase{"SameSize", 16, 12, 16, 16, 12},
                                           ScaleCase{"Enlarged", 5, 3, 6, 12, 8}, ScaleCase{"Smallest", 1, 1, 2, 2, 2}),
                         [](const ::testing::TestParamInfo<ScaleCase> &info) { return std::string(info.param.name); });

TEST(ScaleNv12Limits, InputsTooSmallForTheirRowsOrOddOutputsAreRefused)
{
    const UINT32 sw = 64, sh = 48;
    // 64 * 72 = 4608 bytes exactly, so one byte less already cuts into the last chroma row.
    const size_t need = size_t(sw) * (sh + sh / 2);
    const std::vector<BYTE> src = Noise(need, 7);
    EXPECT_FALSE(ScaleNv12(src.data(), need, sw, sh, sw, 16, 12).empty());
    EXPECT_TRUE(ScaleNv12(src.data(), need - 1, sw, sh, sw, 16, 12).empty());
    // The pitch must hold a row of chroma pairs: 2 * ceil(65 / 2) = 66.
    const std::vector<BYTE> wide = Noise(size_t(66) * (sh + sh / 2), 9);
    EXPECT_FALSE(ScaleNv12(wide.data(), wide.size(), 65, sh, 66, 16, 12).empty());
    // At pitch 65 the rows would take 65 * 72 = 4680 of the 4752 bytes, so the size suffices and
    // only the pitch can cause the refusal.
    EXPECT_TRUE(ScaleNv12(wide.data(), wide.size(), 65, sh, 65, 16, 12).empty());
    EXPECT_TRUE(ScaleNv12(src.data(), need, sw, sh, sw, 15, 12).empty());
    EXPECT_TRUE(ScaleNv12(src.data(), need, sw, sh, sw, 16, 11).empty());
    // Zero is even, so this case is not covered by the odd sizes above.
    EXPECT_TRUE(ScaleNv12(src.data(), need, sw, sh, sw, 0, 12).empty());
    EXPECT_TRUE(ScaleNv12(src.data(), need, 0, sh, sw, 16, 12).empty());
    EXPECT_TRUE(ScaleNv12(nullptr, need, sw, sh, sw, 16, 12).empty());
}

} // namespace
