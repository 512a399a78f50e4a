/*
 * Checks the life of an ISP control context: creation parses a tuning binary into banks of record
 * entries with item references, sizes the statistics work area and tunes the PDAF state from the
 * characterisation. Reconfiguring swaps both inputs on a live context. Tuning items are used in
 * two steps, collecting them from one bank and then writing them as records to the input buffer.
 * Item references point into the caller's binary, and the context keeps the characterisation's
 * address, so both have to outlive their use.
 */
#include "ispctl/ka_isp_vyr_context.h"
#include "ispctl/ka_isp_vyr_tuning.h"

#include "imath/ka_ulo_color_order.h"
#include "isp_tuning_util.h"
#include "tests/pal/pal_log_capture.h"
#include "ulo/tuning/ka_cmc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace
{
using isp_test::Binary;
using isp_test::Held;
using isp_test::Item;

// Lets a unique_ptr end the context through the library's own call, also when an ASSERT leaves the
// test early.
struct ContextDeleter
{
    void operator()(ka_isp_vyr_context *c) const
    {
        ka_isp_vyr_destroy(c);
    }
};
using Context = std::unique_ptr<ka_isp_vyr_context, ContextDeleter>;

// The defaults describe a small 16 x 12 grid with two exposures, enough for tests that look only
// at tuning.
Context Create(const ka_binary_data *tuning, const ka_cmc *cmc = nullptr, uint32_t w = 16, uint32_t h = 12,
               uint32_t e = 2)
{
    return Context(ka_isp_vyr_create(tuning, cmc, w, h, e, 0));
}

// Reduces the banks to their record ids, in parse order, so that a whole layout can be compared in
// one expectation.
std::vector<std::vector<uint32_t>> Banks(const ka_isp_vyr_context &c)
{
    std::vector<std::vector<uint32_t>> banks;
    for (uint32_t b = 0; b < c.tuning_bank_count; ++b)
    {
        banks.emplace_back();
        for (uint32_t e = 0; e < c.tuning_banks[b].entry_count; ++e)
            banks.back().push_back(c.tuning_banks[b].entries[e].record_id);
    }
    return banks;
}

// A characterisation with a colour-filter record and, when asked, a PDAF record.
struct Cmc
{
    // cmc points at the sibling members below, so a copied object would still refer to the first
    // one's records. The object also has to stay alive as long as a context uses it.
    ka_cmc cmc{};
    ka_cmc_color_filter_record filter{};
    ka_cmc_record_30 pdaf{};
    std::vector<uint8_t> pd_pixels;
    std::vector<uint32_t> gains;

    explicit Cmc(uint16_t order = 0, const uint8_t pattern[16] = nullptr)
    {
        // Four different values repeat in every 2 x 2 block; a pattern with mixed values is what
        // makes the context report a colour pattern.
        static const uint8_t kGrbg[16] = {0, 1, 0, 1, 2, 3, 2, 3, 0, 1, 0, 1, 2, 3, 2, 3};
        // These sizes return in the PDAF expectations further down, where the cost normalisation
        // is worked out from 4096 x 3072.
        filter.sensor_width = 4096;
        filter.sensor_height = 3072;
        filter.param_a = 10;
        filter.color_order = order;
        std::memcpy(filter.pattern, pattern != nullptr ? pattern : kGrbg, 16);
        cmc.color_filter = &filter;
    }
    void Head16(uint32_t offset, uint16_t v)
    {
        // The head is raw bytes, so 16-bit fields are copied in at their byte offsets without
        // relying on alignment.
        std::memcpy(pdaf.head + offset, &v, 2);
    }
    // PD pixels as {column, row} pairs (side 0), a gain table of w x h entries 1, 2, 3, ...
    void Pdaf(const std::vector<std::pair<uint16_t, uint16_t>> &pixels, uint16_t columns, uint16_t rows, uint16_t gw,
              uint16_t gh)
    {
        Head16(12, 8);
        Head16(14, 8);
        Head16(16, static_cast<uint16_t>(pixels.size()));
        Head16(18, columns);
        Head16(20, rows);
        Head16(22, gw);
        Head16(24, gh);
        // A pixel takes 6 bytes: column, row and the side, which stays 0 from this fill.
        pd_pixels.assign(6 * pixels.size(), 0);
        for (size_t i = 0; i < pixels.size(); ++i)
        {
            std::memcpy(pd_pixels.data() + 6 * i, &pixels[i].first, 2);
            std::memcpy(pd_pixels.data() + 6 * i + 2, &pixels[i].second, 2);
        }
        gains.resize(static_cast<size_t>(gw) * gh);
        for (size_t i = 0; i < gains.size(); ++i)
            gains[i] = static_cast<uint32_t>(i + 1);
        // An empty list is passed as null, not as a pointer to nothing.
        pdaf.entries = pd_pixels.empty() ? nullptr : pd_pixels.data();
        pdaf.grid = gains.data();
        cmc.record_30 = &pdaf;
    }
};
} // namespace

// Inside a bank the record ids strictly rise; an id equal to or below the previous one starts the
// next bank. At most five banks of ten entries are kept, and anything beyond that gives result 4
// while the stored part stays usable.
TEST(IspContext, RecordIdsFormBanks)
{
    const struct
    {
        const char *name;
        std::vector<uint16_t> ids;
        std::vector<std::vector<uint32_t>> banks;
        ka_err result;
    } cases[] = {
        {"a lower id opens a bank", {60001, 60002, 60001}, {{60001, 60002}, {60001}}, 0},
        {"an equal id opens a bank", {60001, 60001}, {{60001}, {60001}}, 0},
        {"other consumers' records are skipped", {2, 60001, 300, 60005, 722}, {{60001, 60005}}, 0},
        {"six banks keep five",
         {60001, 60001, 60001, 60001, 60001, 60001, 60002},
         {{60001}, {60001}, {60001}, {60001}, {60001}},
         4},
        {"eleven entries keep ten",
         {60000, 60001, 60002, 60003, 60004, 60005, 60006, 60007, 60008, 60009, 60010},
         {{60000, 60001, 60002, 60003, 60004, 60005, 60006, 60007, 60008, 60009}},
         4},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        Binary b;
        for (uint16_t id : c.ids)
            b.Record(id, {Item(1000)});
        Held held(b.Finish());
        LogCapture log;
        Context ctx = Create(&held.view);
        ASSERT_NE(ctx, nullptr);
        EXPECT_EQ(Banks(*ctx), c.banks);
        EXPECT_EQ(ctx->tuning_parse_result, c.result);
        // A full table is logged once per parse, even in the six-bank case, where another record
        // follows the one that did not fit.
        ASSERT_EQ(g_lines.size(), c.result != 0 ? 1u : 0u);
        if (c.result != 0)
        {
            EXPECT_NE(g_lines[0].find("ISP tuning tables are full"), std::string::npos) << g_lines[0];
        }
    }
}

// The version is the first value of the first item with uuid 46754, searched through the banks in
// order and converted to an integer: -2.75 becomes -2. In the second-bank case, 60001 follows
// 60002 and so opens bank 1. When the parse breaks off, the lookup is skipped and the version
// stays 0 although bank 0 holds the item.
TEST(IspContext, ZebVersionComesFromTheFirstItemOfItsUuid)
{
    const struct
    {
        const char *name;
        Binary binary;
        int32_t zeb_version;
    } cases[] = {
        {"none", Binary().Record(60001, {Item(1000)}), 0},
        {"value 1", Binary().Record(60001, {Item(1000), Item(46754, {1})}), 1},
        {"later banks searched", Binary().Record(60002, {Item(1000)}).Record(60001, {Item(46754, {3})}), 3},
        {"first one wins", Binary().Record(60001, {Item(46754, {2}), Item(46754, {5})}), 2},
        {"f32 truncated", Binary().Record(60001, {Item(46754, {-2.75}, 4)}), -2},
        {"u8", Binary().Record(60001, {Item(46754, {200}, 7)}), 200},
        {"version 201 stops the parse before the lookup",
         Binary().Record(60001, {Item(46754, {1})}).Record(60002, {}, 201).Record(60003), 0},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        Held held(c.binary.Finish());
        Context ctx = Create(&held.view);
        ASSERT_NE(ctx, nullptr);
        EXPECT_EQ(ctx->zeb_version, c.zeb_version);
    }
}

// A version word of 201 stops the record walk, so 60003 is not reached although it is well formed.
TEST(IspContext, VersionWord201EndsTheParseKeepingEarlierRecords)
{
    Held held(Binary().Record(60001).Record(60002, {}, 201).Record(60003).Finish());
    Context ctx = Create(&held.view);
    EXPECT_EQ(Banks(*ctx), (std::vector<std::vector<uint32_t>>{{60001}}));
    EXPECT_EQ(ctx->tuning_parse_result, 8);
}

TEST(IspContext, AnEntryKeepsAtMost2000Items)
{
    // One count below the limit and one above it: 2001 items keep the first 2000 and report a full
    // table.
    for (uint32_t n : {1999u, 2001u})
    {
        SCOPED_TRACE(n);
        std::vector<sim::IspTuningItem> items(n, Item(1000));
        Held held(Binary().Record(60001, items).Finish());
        Context ctx = Create(&held.view);
        ASSERT_EQ(ctx->tuning_bank_count, 1u);
        EXPECT_EQ(ctx->tuning_banks[0].entries[0].item_count, std::min(n, 2000u));
        EXPECT_EQ(ctx->tuning_parse_result, n > 2000 ? 4 : 0);
    }
}

TEST(IspContext, ItemReferencesPointAtAxesAndValues)
{
    sim::IspTuningItem item = Item(30009, {10, 40, 160, 11, 41, 161}, 0);
    // Item() counted all six numbers as values of one point. With axes of 3 and 2 points there is
    // one value per point, 3 x 2 x 1 = 6.
    item.value_count = 1;
    item.axis_a = {1, 4, 16};
    item.axis_b = {0, 1};
    Held held(Binary().Record(60001, {Item(1000), item}).Finish());
    Context ctx = Create(&held.view);
    const ka_isp_vyr_tuning_item_ref &ref = ctx->tuning_banks[0].entries[0].items[1];
    // An item is laid out as a 28-byte header, the first axis (3 floats, 12 bytes), the second
    // axis (2 floats, 8 bytes) and then the values.
    EXPECT_EQ(ref.axis_a, ref.header + 28);
    EXPECT_EQ(ref.axis_b, ref.axis_a + 12);
    EXPECT_EQ(ref.values, ref.axis_b + 8);
    float axis_b1 = 0;
    std::memcpy(&axis_b1, ref.axis_b + 4, 4);
    EXPECT_EQ(axis_b1, 1.0f);
    int32_t last = 0;
    // Byte 20 is the sixth 32-bit value, the last point of both axes.
    std::memcpy(&last, ref.values + 20, 4);
    EXPECT_EQ(last, 161);
}

TEST(IspContext, MalformedBinariesEndTheWalkAndKeepWhatCameBefore)
{
    // Overwrites one header word of a valid item: offset 0 holds the size, 16 and 20 the point
    // counts of the two axes, and 24 the value count.
    auto item_with = [](uint32_t at, uint32_t value) {
        std::vector<uint8_t> bytes = isp_test::ItemBytes(Item(1001, {1, 2}));
        isp_test::PutU32(bytes, at, value);
        return bytes;
    };
    std::vector<uint8_t> two_items = isp_test::ItemBytes(Item(1000));
    auto append = [](std::vector<uint8_t> a, const std::vector<uint8_t> &b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // A u8 item of 200 x 10 points of 10 values: 20,000 values, more than the scratch holds.
    sim::IspTuningItem over_scratch = Item(1002, std::vector<double>(20000, 1), 7);
    // 200 x 10 points with 10 values each match the 20,000 numbers supplied, so the item itself is
    // consistent and only its volume is too large.
    over_scratch.value_count = 10;
    over_scratch.axis_a.assign(200, 1.0f);
    over_scratch.axis_b.assign(10, 1.0f);
    // Raw record headers, low byte first: size, version 100, id. The sizes are 0, then 4, which is
    // less than the 8-byte header, then 256 with only 16 bytes present.
    const std::vector<uint8_t> size_zero = {0, 0, 0, 0, 100, 0, 0x62, 0xEA}; // id 60002
    const std::vector<uint8_t> size_four = {4, 0, 0, 0, 100, 0, 0x62, 0xEA, 0, 0, 0, 0, 0, 0, 0, 0};
    const std::vector<uint8_t> past_end = {0, 1, 0, 0, 100, 0, 0x62, 0xEA, 0, 0, 0, 0, 0, 0, 0, 0};
    // Not every bad size has the same effect. An item of size 0 ends its own record, yet the next
    // record is still read, which gives the second entry with no items. An item whose size runs
    // past the record is kept, because its axes and values do fit. An item too big for the scratch
    // is also kept, with result 4. The axis count 0x40000000 times 4 bytes is exactly 2^32, which
    // would wrap to 0 in 32-bit arithmetic and slip past a bounds check.
    const struct
    {
        const char *name;
        Binary binary;
        std::vector<uint32_t> items; // per entry of bank 0
        ka_err result;
    } cases[] = {
        {"record size 0", Binary().Record(60001, {Item(1000)}).Raw(size_zero).Record(60003), {1}, 8},
        {"record size 4", Binary().Record(60001, {Item(1000)}).Raw(size_four).Record(60003), {1}, 8},
        {"record past the end", Binary().Record(60001, {Item(1000)}).Raw(past_end), {1}, 8},
        {"item size 0", Binary().RecordBytes(60001, append(two_items, item_with(0, 0))).Record(60002), {1, 0}, 8},
        {"item size below 28", Binary().RecordBytes(60001, append(two_items, item_with(0, 20))), {1}, 8},
        {"item size past the record", Binary().RecordBytes(60001, append(two_items, item_with(0, 4096))), {2}, 0},
        {"first axis past the record", Binary().RecordBytes(60001, append(two_items, item_with(16, 1000))), {1}, 8},
        {"second axis past the record",
         Binary().RecordBytes(60001, append(two_items, item_with(20, 0x40000000))),
         {1},
         8},
        {"values past the record", Binary().RecordBytes(60001, append(two_items, item_with(24, 900))), {1}, 8},
        {"value block over the scratch", Binary().Record(60001, {Item(1000), over_scratch}), {2}, 4},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        Held held(c.binary.Finish());
        LogCapture log;
        Context ctx = Create(&held.view);
        ASSERT_NE(ctx, nullptr);
        ASSERT_GE(ctx->tuning_bank_count, 1u);
        // Failures are logged once, and a parse with result 0 logs nothing.
        EXPECT_EQ(g_lines.size(), c.result != 0 ? 1u : 0u);
        std::vector<uint32_t> items;
        for (uint32_t e = 0; e < ctx->tuning_banks[0].entry_count; ++e)
            items.push_back(ctx->tuning_banks[0].entries[e].item_count);
        EXPECT_EQ(items, c.items);
        EXPECT_EQ(ctx->tuning_parse_result, c.result);
        // Every stored reference reads inside the binary: collect and write each entry.
        ka_isp_vyr_tuning_conditions conditions{4500, 2.0f, 1.0f, 1.0f, nullptr, 0, nullptr, 0};
        for (uint32_t e = 0; e < ctx->tuning_banks[0].entry_count; ++e)
        {
            // Collecting gathers the references and writing follows them into the binary, so a
            // stored reference that points outside would be read here.
            ASSERT_EQ(ka_isp_vyr_collect_tuning_items(ctx.get(), ctx->tuning_banks[0].entries[e].record_id, 0), 0);
            ka_isp_vyr_write_tuning_records(&ctx->tuning_items, &conditions, ctx->input_buffer,
                                            ctx->input_buffer_capacity, ctx->tuning_scratch);
        }
    }
}

TEST(IspContext, RejectedOrMissingBinariesLeaveNoTables)
{
    Held good(Binary().Record(60001, {Item(46754, {1})}).Finish());
    // Flipping one bit leaves the size and magic alone, so the checksum is what rejects this
    // binary.
    std::vector<uint8_t> bad_sum = good.bytes;
    bad_sum[20] ^= 1;
    std::vector<uint8_t> bad_magic = good.bytes;
    bad_magic[0] = 'X';
    const struct
    {
        const char *name;
        std::vector<uint8_t> bytes;
    } cases[] = {{"checksum", bad_sum}, {"magic", bad_magic}, {"empty", {}}};
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        // Every case starts from a context with a bank and collected items, to show that a
        // rejected binary clears both.
        Context ctx = Create(&good.view);
        ASSERT_EQ(ctx->tuning_bank_count, 1u);
        ASSERT_EQ(ka_isp_vyr_collect_tuning_items(ctx.get(), 60001, 0), 0);
        Held other(c.bytes);
        Cmc cmc;
        // A binary that is refused does not fail the call; it succeeds and leaves the context
        // without tuning tables.
        EXPECT_EQ(ka_isp_vyr_reconfigure(ctx.get(), &other.view, &cmc.cmc), 0);
        EXPECT_EQ(ctx->tuning_bank_count, 0u);
        EXPECT_EQ(ctx->tuning_items.count, 0u);
        EXPECT_EQ(ctx->zeb_version, 1) << "a value, not a reference into the old binary";
        // With no banks left, bank 0 is out of range, which is an argument error and not the 8
        // given for an unknown record.
        EXPECT_EQ(ka_isp_vyr_collect_tuning_items(ctx.get(), 60001, 0), 32);
    }
    Context none = Create(nullptr);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->tuning_bank_count, 0u);
}

// Frees the first binary right after the swap, so a reference left over from it would read
// released memory in the steps below.
TEST(IspContext, ReconfigureReadsOnlyTheNewBinary)
{
    auto old_binary = std::make_unique<Held>(Binary().Record(60001, {Item(1000, {7})}).Finish());
    Context ctx = Create(&old_binary->view);
    Held fresh(Binary().Record(60001, {Item(2000, {5}), Item(2000, {6})}).Record(60000).Finish());
    Cmc cmc;
    ASSERT_EQ(ka_isp_vyr_reconfigure(ctx.get(), &fresh.view, &cmc.cmc), 0);
    old_binary.reset();
    ASSERT_EQ(ka_isp_vyr_collect_tuning_items(ctx.get(), 60001, 0), 0);
    ka_isp_vyr_tuning_conditions conditions{};
    const uint32_t written = ka_isp_vyr_write_tuning_records(&ctx->tuning_items, &conditions, ctx->input_buffer,
                                                             ctx->input_buffer_capacity, ctx->tuning_scratch);
    // Two items with the same uuid merge into one record: uuid and size take 8 bytes and the two
    // values 4 bytes each, 16 in total.
    ASSERT_EQ(written, 16u);
    uint32_t words[4];
    std::memcpy(words, ctx->input_buffer, 16);
    EXPECT_EQ(words[0], 2000u);
    EXPECT_EQ(words[1], 16u);
    EXPECT_EQ(words[2], 5u);
    EXPECT_EQ(words[3], 6u);
    EXPECT_EQ(ctx->cmc, &cmc.cmc);
    // 60000 is below 60001, so the new binary forms two banks.
    EXPECT_EQ(Banks(*ctx), (std::vector<std::vector<uint32_t>>{{60001}, {60000}}));
}

// Any missing argument is refused before the context changes: the old characterisation, colour
// pattern and banks are all still in place after the three calls.
TEST(IspContext, ReconfigureRefusesMissingArguments)
{
    Held held(Binary().Record(60001, {Item(46754, {1})}).Finish());
    Cmc cmc;
    Context ctx = Create(&held.view, &cmc.cmc);
    Held other(Binary().Record(60002).Finish());
    // The temporary vector lives until the end of this statement, long enough for the constructor
    // to copy its 16 bytes.
    Cmc other_cmc(0, std::vector<uint8_t>(16, 3).data());
    EXPECT_EQ(ka_isp_vyr_reconfigure(nullptr, &other.view, &other_cmc.cmc), 32);
    EXPECT_EQ(ka_isp_vyr_reconfigure(ctx.get(), nullptr, &other_cmc.cmc), 32);
    EXPECT_EQ(ka_isp_vyr_reconfigure(ctx.get(), &other.view, nullptr), 32);
    EXPECT_EQ(ctx->cmc, &cmc.cmc);
    EXPECT_EQ(ctx->has_colour_pattern, 1);
    EXPECT_EQ(Banks(*ctx), (std::vector<std::vector<uint32_t>>{{60001}}));
    EXPECT_EQ(ka_isp_vyr_reconfigure(ctx.get(), &other.view, &other_cmc.cmc), 0);
    EXPECT_EQ(ctx->has_colour_pattern, 0) << "one value in all 16 positions";
    // The new binary has no version item, so the value from the first one remains.
    EXPECT_EQ(ctx->zeb_version, 1);
}

TEST(IspContext, CollectAndFindItems)
{
    // 60002 comes after 60003 and so opens bank 1, which gives two banks to choose from.
    Held held(Binary().Record(60001, {Item(1), Item(2), Item(2, {9})}).Record(60003).Record(60002, {Item(3)}).Finish());
    Context ctx = Create(&held.view);
    EXPECT_EQ(ka_isp_vyr_collect_tuning_items(nullptr, 60001, 0), 32);
    // The last argument is a bank index. Banks 0 and 1 exist, so 2 is an argument error, while
    // asking bank 0 for a record of bank 1 gives 8.
    EXPECT_EQ(ka_isp_vyr_collect_tuning_items(ctx.get(), 60001, 2), 32);
    EXPECT_EQ(ka_isp_vyr_collect_tuning_items(ctx.get(), 60002, 0), 8);
    EXPECT_EQ(ctx->tuning_items.count, 0u);
    ASSERT_EQ(ka_isp_vyr_collect_tuning_items(ctx.get(), 60002, 1), 0);
    EXPECT_EQ(ctx->tuning_items.count, 1u);
    // A new collection replaces the previous one: the count goes from 1 to 3, not to 4.
    ASSERT_EQ(ka_isp_vyr_collect_tuning_items(ctx.get(), 60001, 0), 0);
    ASSERT_EQ(ctx->tuning_items.count, 3u);
    // With two items of uuid 2, the search returns the first in record order.
    EXPECT_EQ(ka_isp_vyr_find_tuning_item(&ctx->tuning_items, 2), &ctx->tuning_items.items[1]);
    EXPECT_EQ(ka_isp_vyr_find_tuning_item(&ctx->tuning_items, 4), nullptr);
    EXPECT_EQ(ka_isp_vyr_find_tuning_item(nullptr, 2), nullptr);
}

TEST(IspContext, CreationSetsUpBufferPalAndIdentifier)
{
    Context ctx = Create(nullptr, nullptr, 16, 12, 2);
    ASSERT_NE(ctx, nullptr);
    EXPECT_NE(ctx->pal, nullptr);
    EXPECT_EQ(ctx->input_buffer_capacity, 328920u);
    // The buffer starts out as the context's own storage, so it needs no separate release.
    EXPECT_EQ(ctx->input_buffer, ctx->input_storage);
    EXPECT_STREQ(ctx->identifier, "OrvexIspControl1");
    EXPECT_EQ(ctx->zeb_version, 0);
    EXPECT_EQ(ctx->run_count, 0u);
    EXPECT_NE(ka_isp_vyr_get_version(), nullptr);
    Context reserved(ka_isp_vyr_create(nullptr, nullptr, 1, 1, 1, 77));
    EXPECT_EQ(reserved->reserved, 77u);
    // Destroying null has to be harmless, as it is for free().
    ka_isp_vyr_destroy(nullptr);
}

// Fills each array to its full extent for 150 x 150 cells, so an area laid out too small would be
// overrun, or would overlap its neighbour, during these writes.
TEST(IspContext, StatisticsWorkAreaHoldsEveryGridAtItsSize)
{
    Cmc cmc;
    Context ctx = Create(nullptr, &cmc.cmc, 150, 150, 2);
    ka_isp_vyr_stats_state *s = ctx->stats_state;
    ASSERT_NE(s, nullptr);
    const size_t cells = 150 * 150;
    ASSERT_NE(s->rgbs_grids, nullptr);
    ASSERT_NE(s->histogram_sets, nullptr);
    for (uint32_t e = 0; e < 2; ++e)
    {
        EXPECT_EQ(s->rgbs_grids[e].width, 0);
        // Five bytes per cell, 112500 for this grid.
        std::memset(s->rgbs_grids[e].cells, 1, 5 * cells);
        // A table is 256 bins of 4 bytes; both exposures have six tables of their own.
        for (uint32_t *bins :
             {s->histogram_sets[e].bins_0, s->histogram_sets[e].bins_1, s->histogram_sets[e].bins_2,
              s->histogram_sets[e].bins_sum, s->histogram_sets[e].bins_sum_copy, s->histogram_sets[e].bins_3})
            std::memset(bins, 2, 1024);
    }
    std::memset(s->af_grid.filter_1, 3, 4 * cells);
    std::memset(s->af_grid.filter_2, 3, 4 * cells);
    std::memset(s->motion_vectors.entries, 4, 359 * sizeof(ka_isp_vyr_motion_vector));
    EXPECT_EQ(s->motion_vectors.count, 0u);
    std::memset(s->hdr_grid.cells, 5, 20 * cells);
    std::memset(s->ir_grid.cells, 6, 2 * cells);
    std::memset(s->mask, 7, cells);
    EXPECT_EQ(s->mask_width, 0u);
    ASSERT_NE(s->pdaf_state, nullptr);
    std::memset(s->pdaf_state->gain_table, 8, 4 * cells);
    std::memset(s->pdaf_state->grid.shift, 8, 4 * cells);
    std::memset(s->pdaf_state->grid.confidence, 8, cells);
    std::memset(s->pdaf_state->left_profile, 8, 48);
    std::memset(s->pdaf_state->right_profile, 8, 48);
    // GRBG with a mixed pattern: the first greens are marked 0 and counted as a second set.
    const uint8_t expected[8] = {0, 4, 4, 4, 4, 0, 0, 0};
    EXPECT_EQ(std::memcmp(s->colour_counts, expected, 8), 0);

    // Zero sizes still give a state object but no grids or PDAF state inside it, so users of the
    // state have to test those pointers.
    Context empty = Create(nullptr, nullptr, 0, 0, 0);
    ASSERT_NE(empty->stats_state, nullptr);
    EXPECT_EQ(empty->stats_state->pdaf_state, nullptr);
    EXPECT_EQ(empty->stats_state->rgbs_grids, nullptr);
    Context too_wide = Create(nullptr, nullptr, 70000, 1, 1);
    ASSERT_NE(too_wide, nullptr);
    // A grid this wide leaves the context without statistics state while creation itself succeeds,
    // so a valid context does not imply a work area.
    EXPECT_EQ(too_wide->stats_state, nullptr);
}

// Counts how often each colour index from 0 to 7 occurs in the 4 x 4 pattern. With one value
// throughout, a Bayer order gives its four colours 4 times each.
TEST(IspContext, ColourCounts)
{
    uint8_t counts[8];
    EXPECT_EQ(ka_isp_vyr_count_pattern_colours(nullptr, counts), 32);
    const uint8_t uniform[16] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    Cmc bayer(0, uniform);
    ASSERT_EQ(ka_isp_vyr_count_pattern_colours(&bayer.cmc, counts), 0);
    const uint8_t four_each[8] = {4, 4, 4, 4, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(counts, four_each, 8), 0);
    // An order that is not known has its own error, 64, distinct from the 32 for a missing
    // characterisation.
    Cmc unknown(999, uniform);
    EXPECT_EQ(ka_isp_vyr_count_pattern_colours(&unknown.cmc, counts), 64);
    // 4 x 4 RGB-IR with the infrared positions marked 0: an infrared position gets index 8, which is not counted.
    uint8_t rgbir[16];
    for (int i = 0; i < 16; ++i)
        rgbir[i] = 1;
    rgbir[5] = 0;
    Cmc ir(256, rgbir);
    uint32_t ids[16] = {};
    ka_ulo_cfa_record cfa{256, {}};
    std::memcpy(cfa.pattern, rgbir, 16);
    // The ids come from the colour-order function directly, as a reference for what the counting
    // should have seen.
    ASSERT_EQ(ka_ulo_cfa_from_color_order(&cfa, ids), 0);
    ASSERT_EQ(ka_isp_vyr_count_pattern_colours(&ir.cmc, counts), 0);
    uint32_t total = 0, above_seven = 0;
    for (uint8_t n : counts)
        total += n;
    for (uint32_t id : ids)
        above_seven += id > 7;
    // Counted positions and those with an index above 7 together make up the 16 positions, so none
    // is lost or counted twice.
    EXPECT_EQ(total + above_seven, 16u);
}

TEST(IspContext, PdafStateWithoutAndWithCharacterisation)
{
    Context plain = Create(nullptr, nullptr, 8, 6, 1);
    // This reference stays in use after the reconfiguration at the end. Without a characterisation
    // the state holds defaults: ratio 16 and a 1 x 1 gain table of 50.
    const ka_isp_vyr_pdaf_state &p = *plain->stats_state->pdaf_state;
    EXPECT_EQ(p.ratio, 16.0f);
    EXPECT_EQ(p.grid.roi[0], 0u);
    EXPECT_EQ(p.grid.roi[2], 8192u);
    EXPECT_EQ(p.grid.roi[3], 8192u);
    EXPECT_EQ(p.gain_table[0], 50u);
    EXPECT_EQ(p.gain_width, 1);
    EXPECT_EQ(p.gain_height, 1);

    // Three PD pixels on row 0 and two on row 1 of a 16 x 16 period (row 20 lies outside it): M = 3.
    Cmc cmc;
    cmc.Pdaf({{0, 0}, {4, 0}, {8, 0}, {2, 1}, {6, 1}, {3, 20}}, 16, 16, 4, 3);
    Context ctx = Create(nullptr, &cmc.cmc, 8, 6, 1);
    const ka_isp_vyr_pdaf_state &s = *ctx->stats_state->pdaf_state;
    EXPECT_EQ(s.gain_width, 4);
    EXPECT_EQ(s.gain_height, 3);
    // The table holds 1, 2, 3 and so on, so the last of its 4 x 3 entries is 12.
    EXPECT_EQ(s.gain_table[11], 12u);
    // The ratio is the 16-column period divided by the 3 pixels of the fullest row.
    EXPECT_FLOAT_EQ(s.ratio, 16.0f / 3);
    // ((3072 - 16) x 6 / (16 x 3)) x trunc((4096 - 16) / ratio), shifted right by 2
    EXPECT_EQ(s.cost_norm, (382u * static_cast<uint32_t>(4080 / (16.0f / 3))) >> 2);
    EXPECT_EQ(s.bit_depth, 10);
    // n = round(64 / 5.33) = 12
    EXPECT_EQ(s.search_start, 2);
    EXPECT_EQ(s.search_end, 8);

    // A gain table wider and taller than the room is cut to the grid's columns and rows.
    Cmc big;
    big.Pdaf({{0, 0}}, 16, 16, 10, 9);
    Context cut = Create(nullptr, &big.cmc, 8, 6, 1);
    const ka_isp_vyr_pdaf_state &c = *cut->stats_state->pdaf_state;
    EXPECT_EQ(c.gain_width, 8);
    EXPECT_EQ(c.gain_height, 6);
    EXPECT_EQ(c.gain_table[8], 11u) << "row 1 starts at the table's second row";
    // Rows are read with the source width of 10 although 8 columns are kept: entry 47 is row 5,
    // column 7, and 5 x 10 + 7 + 1 = 58. Copying the table as one run would give 48.
    EXPECT_EQ(c.gain_table[47], 58u);

    // Re-configuring re-tunes the state from the new characterisation.
    Held held(Binary().Record(60001).Finish());
    ASSERT_EQ(ka_isp_vyr_reconfigure(plain.get(), &held.view, &cmc.cmc), 0);
    // p was taken before the reconfiguration and shows the new values, so the state is tuned again
    // in place and not replaced.
    EXPECT_EQ(p.gain_width, 4);
    EXPECT_FLOAT_EQ(p.ratio, 16.0f / 3);
}
