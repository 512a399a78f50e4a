/*
 * Builds small stats buffers record by record and checks which records the library's walk reaches.
 * Each StatsSearch case looks at the same bytes in two ways: the histogram decoder's tag tells
 * which record it took, and the eight flags of the presence query tell which kinds the walk met.
 * The two can differ, since a record of the wrong size is present yet refused by the decoder. The
 * StatsQuery tests add missing arguments, a size near the 32-bit limit and a generated buffer with
 * known offsets.
 */
#include "stats_test_util.h"

#include <gtest/gtest.h>

namespace
{
using namespace stats_test;

// Reads the presence structure as eight consecutive bytes starting at rgbs, so the expected lists
// depend on the order of its fields. Adding or moving a field means changing the 8 and the tables.
std::vector<uint8_t> Flags(const ka_isp_vyr_stats_presence &p)
{
    const uint8_t *f = &p.rgbs;
    return {f, f + 8};
}

// Which record a histogram decode took: its set A channel 0, bin 0, is the record's tag.
constexpr size_t kTagOffset = 8;

struct SearchCase
{
    const char *name;
    void (*build)(Buffer &);
    int32_t trim; // bytes taken off (or added to) the buffer's end
    ka_err histograms;
    uint32_t tag;               // bin 0 of the record decoded
    std::vector<uint8_t> flags; // 102, 101, 103, 104, 106, 107, 108, 105
};

class StatsSearch : public ::testing::TestWithParam<SearchCase>
{
};

TEST_P(StatsSearch, FindsTheFirstRecordOfItsKindByTheWalk)
{
    const SearchCase &c = GetParam();
    Buffer b;
    c.build(b);
    // Trimming comes before Data(), which has to see the final size. A negative trim wraps in the
    // unsigned subtraction and so lengthens the buffer, with zero bytes.
    b.bytes.resize(b.bytes.size() - c.trim);
    Cmc cmc;
    Context ctx = Create(&cmc.cmc);
    ka_binary_data data = b.Data();
    ka_isp_vyr_histogram_set *sets[1] = {nullptr};
    EXPECT_EQ(ka_isp_vyr_convert_histograms(ctx.get(), &data, sets), c.histograms);
    if (c.histograms == ka_err_none)
    {
        ASSERT_NE(sets[0], nullptr);
        EXPECT_EQ(sets[0]->bins_0[0], c.tag);
    }
    else
        EXPECT_EQ(sets[0], nullptr);
    ka_isp_vyr_stats_presence p{};
    EXPECT_EQ(ka_isp_vyr_query_stats(ctx.get(), &data, &p), ka_err_none);
    EXPECT_EQ(Flags(p), c.flags);
}

// Adds a histogram record and marks it with tag in the first word behind the header, which the
// decoder returns as bins_0[0]. The size check keeps the write inside the buffer for short
// records. Of the sizes used here the decoder accepts 8200; 8199 and 8201 are refused.
void Tagged(Buffer &b, uint32_t size, uint32_t tag)
{
    const size_t at = b.Add(103, size);
    if (b.bytes.size() >= at + kTagOffset + 4)
        Put32(b.bytes, at + kTagOffset, tag);
}

INSTANTIATE_TEST_SUITE_P(
    Walk, StatsSearch,
    ::testing::Values(
        SearchCase{"first_size_below_8",
                   [](Buffer &b) {
                       b.Add(101, 4);
                       Tagged(b, 8200, 1);
                   },
                   0,
                   ka_err_corrupted,
                   0,
                   {0, 0, 0, 0, 0, 0, 0, 0}},
        SearchCase{"size_not_multiple_of_8",
                   [](Buffer &b) {
                       // Size 13 is rounded up to 16 to reach the next record, so the histogram
                       // record at offset 16 is found.
                       b.Add(104, 13);
                       Tagged(b, 8200, 2);
                   },
                   0,
                   ka_err_none,
                   2,
                   {0, 0, 1, 1, 0, 0, 0, 0}},
        SearchCase{
            "one_byte_short", [](Buffer &b) { Tagged(b, 8199, 3); }, 0, ka_err_corrupted, 0, {0, 0, 1, 0, 0, 0, 0, 0}},
        SearchCase{
            "one_byte_long", [](Buffer &b) { Tagged(b, 8201, 3); }, 0, ka_err_corrupted, 0, {0, 0, 1, 0, 0, 0, 0, 0}},
        SearchCase{"two_of_a_kind",
                   [](Buffer &b) {
                       Tagged(b, 8200, 4);
                       Tagged(b, 8200, 5);
                   },
                   0,
                   ka_err_none,
                   4,
                   {0, 0, 1, 0, 0, 0, 0, 0}},
        SearchCase{"ends_at_the_end",
                   [](Buffer &b) {
                       b.Add(102, 16);
                       Tagged(b, 8200, 6);
                   },
                   0,
                   ka_err_none,
                   6,
                   {1, 0, 1, 0, 0, 0, 0, 0}},
        SearchCase{"one_byte_past_the_end",
                   [](Buffer &b) {
                       // 16 + 8200 = 8216 bytes, less the one trimmed: the last record no longer
                       // fits and is not reported, while the 102 before it still is.
                       b.Add(102, 16);
                       Tagged(b, 8200, 6);
                   },
                   1,
                   ka_err_corrupted,
                   0,
                   {1, 0, 0, 0, 0, 0, 0, 0}},
        SearchCase{"padding_past_the_end_is_not_needed",
                   [](Buffer &b) {
                       // The second record starts at 16 and ends at 28. Trimming the 4 padding
                       // bytes leaves exactly 28, so it still counts; the decoder fails because
                       // there is no 103.
                       b.Add(101, 12);
                       b.Add(102, 12);
                   },
                   4,
                   ka_err_corrupted,
                   0,
                   {1, 1, 0, 0, 0, 0, 0, 0}},
        SearchCase{"hdr_kinds_only_in_the_query",
                   [](Buffer &b) {
                       b.Add(106, 24);
                       b.Add(107, 24);
                       b.Add(108, 24);
                       b.Add(105, 8456);
                   },
                   0,
                   ka_err_corrupted,
                   0,
                   {0, 0, 0, 0, 1, 1, 1, 1}},
        SearchCase{"empty", [](Buffer &) {}, 0, ka_err_corrupted, 0, {0, 0, 0, 0, 0, 0, 0, 0}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(StatsQuery, MissingArgumentsAndBuffersWithoutData)
{
    Cmc cmc;
    Context ctx = Create(&cmc.cmc);
    Buffer b;
    b.Add(103, 8200);
    ka_binary_data data = b.Data();
    ka_isp_vyr_stats_presence p{};
    EXPECT_EQ(ka_isp_vyr_query_stats(nullptr, &data, &p), ka_err_argument);
    EXPECT_EQ(ka_isp_vyr_query_stats(ctx.get(), nullptr, &p), ka_err_argument);
    EXPECT_EQ(ka_isp_vyr_query_stats(ctx.get(), &data, nullptr), ka_err_argument);

    // A size without data is never read: the query reports nothing and the decoder refuses it.
    std::memset(&p, 0xA5, sizeof p);
    // p was filled with a non-zero pattern just before, so the zero flags prove that the query
    // clears them itself.
    ka_binary_data no_data{nullptr, 8200};
    EXPECT_EQ(ka_isp_vyr_query_stats(ctx.get(), &no_data, &p), ka_err_none);
    EXPECT_EQ(Flags(p), std::vector<uint8_t>(8, 0));
    ka_isp_vyr_histogram_set *sets[1] = {nullptr};
    EXPECT_EQ(ka_isp_vyr_convert_histograms(ctx.get(), &no_data, sets), ka_err_corrupted);
    EXPECT_EQ(sets[0], nullptr);
    ka_binary_data empty{b.bytes.data(), 0};
    EXPECT_EQ(ka_isp_vyr_convert_histograms(ctx.get(), &empty, sets), ka_err_corrupted);
}

TEST(StatsQuery, SizesNearTheTopOfTheRangeEndTheWalk)
{
    Buffer b;
    b.Add(101, 16);
    Put32(b.bytes, 4, 0xFFFFFFF9u); // raised to 8 it would wrap to 0 in 32 bits
    ka_binary_data data = b.Data();
    // The claimed size runs far past the 16 bytes present, so neither the 101 itself nor anything
    // after it is found.
    EXPECT_EQ(ka_isp_vyr_find_stats_record(&data, 103), nullptr);
    EXPECT_EQ(ka_isp_vyr_find_stats_record(&data, 101), nullptr);
}

TEST(StatsQuery, GeneratedBufferReportsItsRecordsInAnyOrder)
{
    sim::StatsOptions o;
    o.order = {104, 107, 103, 101, 102};
    sim::GeneratedStats g = Generate(sim::GrbgLayout(), 1.0, o);
    Cmc cmc;
    Context ctx = Create(&cmc.cmc);
    ka_binary_data data = Data(g);
    ka_isp_vyr_stats_presence p{};
    ASSERT_EQ(ka_isp_vyr_query_stats(ctx.get(), &data, &p), ka_err_none);
    EXPECT_EQ(Flags(p), (std::vector<uint8_t>{1, 1, 1, 1, 0, 1, 0, 0}));
    for (const auto &[id, offset] : g.records)
        EXPECT_EQ(ka_isp_vyr_find_stats_record(&data, id), g.buffer.data() + offset) << id;
}
} // namespace
