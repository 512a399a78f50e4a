/*
 * Feeds tuning items to the record writer and checks the bytes it produces, along with the helpers
 * for conditions, interpolation and value conversion. Writer::Add serialises an item into the
 * list, Write evaluates the list under given conditions, and Word and Float read the output by
 * 32-bit index. A record is its uuid, its size in bytes and then the values, with the size rounded
 * up to 8, so the first record's values start at index 2. The order of Add calls matters, because
 * neighbouring items of one uuid share a record.
 */
#include "ispctl/ka_isp_vyr_tuning.h"

#include "isp_tuning_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
using isp_test::Item;

// Items written into a list and evaluated, as the run does with the items of its tuning entry.
struct Writer
{
    // Owns the bytes that list points into. Growing the outer vector moves the inner ones without
    // moving their contents, so earlier pointers stay valid; a copied Writer would still point at
    // the original's bytes.
    std::vector<std::vector<uint8_t>> storage;
    ka_isp_vyr_tuning_item_list list{};
    std::vector<uint8_t> out = std::vector<uint8_t>(4096, 0xEE);
    std::vector<float> scratch = std::vector<float>(ka_isp_vyr_tuning_scratch_floats);

    Writer &Add(const sim::IspTuningItem &item)
    {
        storage.push_back(isp_test::ItemBytes(item));
        const uint8_t *h = storage.back().data();
        const ka_isp_vyr_tuning_item i = ka_isp_vyr_read_tuning_item(h);
        // Behind a 28-byte header come the points of axis a, those of axis b and then the values.
        // With count_a 3 and count_b 0, a is at 28 and both b and the values are at 40.
        const uint8_t *a = h + 28, *b = a + 4 * i.count_a;
        list.items[list.count++] = {h, a, b, b + 4 * i.count_b};
        return *this;
    }
    uint32_t Write(const ka_isp_vyr_tuning_conditions &c, uint32_t capacity = 4096)
    {
        return ka_isp_vyr_write_tuning_records(&list, &c, out.data(), capacity, scratch.data());
    }
    uint32_t Word(uint32_t index) const
    {
        uint32_t w = 0;
        std::memcpy(&w, out.data() + 4 * index, 4);
        return w;
    }
    float Float(uint32_t index) const
    {
        float f = 0;
        std::memcpy(&f, out.data() + 4 * index, 4);
        return f;
    }
};

ka_isp_vyr_tuning_conditions Gains(float analog, float digital = 1.0f, float factor = 1.0f, uint32_t cct = 4500)
{
    return {cct, analog, digital, factor, nullptr, 0, nullptr, 0};
}

sim::IspTuningItem OneAxis(uint8_t mode, uint8_t selector = 1)
{
    sim::IspTuningItem item = Item(33507, {10, 40, 160});
    item.value_count = 1;
    item.selector_a = selector;
    item.mode_a = mode;
    item.axis_a = {1, 4, 16};
    return item;
}
} // namespace

TEST(IspTuningRecords, OneAxisInterpolation)
{
    // The points are 10, 40 and 160 at gains 1, 4 and 16. Mode 1 is linear and clamps at the ends:
    // gain 2.5 lies halfway between 1 and 4, giving 10 + 0.5 * 30 = 25. Mode 2 takes the nearer
    // point, and the upper one at the midpoint 2.5. Mode 4 is checked at the points themselves,
    // and mode 0 takes the first value whatever the gain.
    const struct
    {
        uint8_t mode;
        float gain;
        int32_t value;
    } cases[] = {
        {1, 2.5f, 25}, {1, 0.8f, 10}, {1, 20.0f, 160}, {1, 4.0f, 40},   {1, 10.0f, 100}, {2, 2.4f, 10},
        {2, 2.5f, 40}, {2, 2.6f, 40}, {4, 4.0f, 40},   {4, 16.0f, 160}, {4, 1.0f, 10},   {0, 9.0f, 10},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(testing::Message() << "mode " << int(c.mode) << " gain " << c.gain);
        Writer w;
        w.Add(OneAxis(c.mode));
        // 8 header bytes plus one 4-byte value make 12, rounded up to 16.
        ASSERT_EQ(w.Write(Gains(c.gain)), 16u);
        EXPECT_EQ(w.Word(0), 33507u);
        EXPECT_EQ(w.Word(1), 16u);
        EXPECT_EQ(static_cast<int32_t>(w.Word(2)), c.value);
    }
}

TEST(IspTuningRecords, LogInterpolation)
{
    // The arguments are x, x0, y0, x1, y1. Here log2(4) / log2(16) = 2 / 4, so the result is 0.5,
    // where a linear blend would give 0.2.
    EXPECT_FLOAT_EQ(ka_isp_vyr_log_interpolate(4, 1, 0, 16, 1), std::log2(4.0f) / std::log2(16.0f));
    EXPECT_FLOAT_EQ(ka_isp_vyr_log_interpolate(0, 1, 10, 16, 20), 10) << "x below x0 counts as x0";
    EXPECT_FLOAT_EQ(ka_isp_vyr_log_interpolate(99, 1, 10, 16, 20), 20);
    EXPECT_FLOAT_EQ(ka_isp_vyr_log_interpolate(5, 4, 7, 4, 9), 7) << "one point";
}

TEST(IspTuningRecords, ConditionSelectors)
{
    const float extra[2] = {0.25f, 7.0f};
    ka_isp_vyr_tuning_conditions with_extra = Gains(2.0f, 1.5f, 0.5f, 5000);
    with_extra.extra_conditions = extra;
    with_extra.extra_condition_count = 2;
    // Selector 2 multiplies analog and digital gain, and a factor above 1 as well: 2 * 1.5 * 2 =
    // 6. A gain below 1 makes the condition 0 instead of being used as it is. Selectors from 100
    // index the extra conditions.
    const struct
    {
        const char *name;
        ka_isp_vyr_tuning_conditions conditions;
        uint32_t selector;
        float value;
    } cases[] = {
        {"none", Gains(3.0f), 0, 0.0f},
        {"analog gain", Gains(3.0f), 1, 3.0f},
        {"analog gain below 1", Gains(0.8f), 1, 0.0f},
        {"total gain, factor below 1 ignored", Gains(2.0f, 1.5f, 0.5f), 2, 3.0f},
        {"total gain with factor", Gains(2.0f, 1.5f, 2.0f), 2, 6.0f},
        {"total gain, digital below 1", Gains(2.0f, 0.5f, 2.0f), 2, 0.0f},
        {"colour temperature", Gains(1.0f, 1.0f, 1.0f, 6504), 5, 6504.0f},
        {"extra 0", with_extra, 100, 0.25f},
        {"extra 1", with_extra, 101, 7.0f},
        {"extra past the count", with_extra, 102, 0.0f},
        {"extra without values", Gains(1.0f), 100, 0.0f},
        {"unknown", Gains(3.0f), 3, 0.0f},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_FLOAT_EQ(ka_isp_vyr_condition_value(&c.conditions, c.selector), c.value);
    }
}

TEST(IspTuningRecords, TwoAxesAreReducedInTurn)
{
    // Two values per point over analog gain {1, 4} and colour temperature {3000, 6000}.
    sim::IspTuningItem item = Item(27151, {0, 100, 30, 130, 1000, 1100, 1030, 1130}, 4);
    item.value_count = 2;
    item.selector_a = 1;
    item.mode_a = 1;
    item.axis_a = {1, 4};
    item.selector_b = 5;
    item.mode_b = 1;
    item.axis_b = {3000, 6000};
    Writer w;
    w.Add(item);
    // Axis a varies fastest in the values. Gain 2 is a third of the way from 1 to 4, which reduces
    // the first value to 10 and 1010; 4500 is halfway between 3000 and 6000, which gives 510. The
    // second value goes through 110 and 1110 to 610.
    ASSERT_EQ(w.Write(Gains(2.0f, 1.0f, 1.0f, 4500)), 16u);
    EXPECT_FLOAT_EQ(w.Float(2), 510.0f);
    EXPECT_FLOAT_EQ(w.Float(3), 610.0f);
}

TEST(IspTuningRecords, ItemsOfOneUuidFillOneRecord)
{
    Writer w;
    // Nine floats and one integer share a record: 8 + 36 + 4 = 48 bytes, with the integer at word
    // 2 + 9 = 11.
    w.Add(Item(30009, {1, 0, 0, 0, 1, 0, 0, 0, 1}, 4)).Add(Item(30009, {3}));
    ASSERT_EQ(w.Write(Gains(1.0f)), 48u);
    EXPECT_EQ(w.Word(1), 48u);
    EXPECT_FLOAT_EQ(w.Float(2 + 8), 1.0f);
    EXPECT_EQ(w.Word(11), 3u);

    Writer aba;
    // A uuid that comes back after a different one opens a new record, so there are three of 16
    // bytes, starting at words 0, 4 and 8.
    aba.Add(Item(1, {5})).Add(Item(2, {6, 7})).Add(Item(1, {8}));
    ASSERT_EQ(aba.Write(Gains(1.0f)), 48u);
    EXPECT_EQ(aba.Word(0), 1u);
    EXPECT_EQ(aba.Word(4), 2u);
    EXPECT_EQ(aba.Word(5), 16u);
    EXPECT_EQ(aba.Word(6), 6u);
    EXPECT_EQ(aba.Word(8), 1u);
    EXPECT_EQ(aba.Word(10), 8u);
}

TEST(IspTuningRecords, SkippedAndFailingItemsContributeNothing)
{
    const uint32_t skip[] = {2};
    ka_isp_vyr_tuning_conditions c = Gains(1.0f);
    c.skip_list = skip;
    c.skip_count = 1;
    // Both failing items get uuid 1, so anything they wrote would land in the open record of uuid
    // 1 and change its size of 8 + 4 + 4 = 16.
    sim::IspTuningItem bad_mode = OneAxis(3);
    bad_mode.uuid = 1;
    sim::IspTuningItem no_points = OneAxis(1);
    no_points.uuid = 1;
    no_points.axis_a.clear();
    no_points.values = {9};
    Writer w;
    w.Add(Item(1, {5})).Add(Item(2, {6})).Add(Item(1, {7})).Add(bad_mode).Add(no_points).Add(Item(3, {4}));
    ASSERT_EQ(w.Write(c), 32u) << "the skipped uuid does not end the record of uuid 1";
    EXPECT_EQ(w.Word(1), 16u);
    EXPECT_EQ(w.Word(2), 5u);
    EXPECT_EQ(w.Word(3), 7u);
    EXPECT_EQ(w.Word(4), 3u);

    Writer only_bad;
    only_bad.Add(bad_mode);
    EXPECT_EQ(only_bad.Write(Gains(2.0f)), 8u) << "the record stays open, with no values";
}

TEST(IspTuningRecords, MissingArgumentsAndCapacity)
{
    Writer w;
    w.Add(Item(1, {5, 6, 7}));
    ka_isp_vyr_tuning_conditions c = Gains(1.0f);
    EXPECT_EQ(ka_isp_vyr_write_tuning_records(nullptr, &c, w.out.data(), 64, w.scratch.data()), 0u);
    EXPECT_EQ(ka_isp_vyr_write_tuning_records(&w.list, nullptr, w.out.data(), 64, w.scratch.data()), 0u);
    EXPECT_EQ(ka_isp_vyr_write_tuning_records(&w.list, &c, nullptr, 64, w.scratch.data()), 0u);
    EXPECT_EQ(ka_isp_vyr_write_tuning_records(&w.list, &c, w.out.data(), 64, nullptr), 0u);
    // Three values need 8 + 12 = 20 bytes, rounded up to 24. The rounded size is what has to fit,
    // so at 23 the header alone remains, and at 7 not even that.
    EXPECT_EQ(w.Write(c, 24), 24u);
    EXPECT_EQ(w.Write(c, 23), 8u) << "the values do not fit behind the header";
    EXPECT_EQ(w.Write(c, 7), 0u);
    EXPECT_EQ(w.out[24], 0xEE) << "nothing past the capacity";
}

TEST(IspTuningRecords, ValueBlockOverTheScratchContributesNothing)
{
    sim::IspTuningItem big = Item(1, std::vector<double>(10001, 1), 7);
    big.value_count = 1;
    big.axis_a.assign(10001, 1.0f);
    big.mode_a = 1;
    Writer w;
    // The small item shares the uuid of the oversized one and still gets its value into the
    // record.
    w.Add(big).Add(Item(1, {4}));
    ASSERT_EQ(w.Write(Gains(1.0f)), 16u);
    EXPECT_EQ(w.Word(2), 4u);
}

TEST(IspTuningRecords, ValuesToAndFromFloat)
{
    // Halves round away from zero, values beyond the 32-bit range saturate and NaN becomes 0. Type
    // 3 goes through 64 bits, so 2^32 + 512 leaves 512. Type 99 is unknown and converts like type
    // 0.
    const struct
    {
        uint32_t type;
        float value;
        uint32_t word;
    } out_cases[] = {
        {7, 12.5f, 13},
        {0, -12.5f, static_cast<uint32_t>(-13)},
        {0, 2.4f, 2},
        {1, -0.5f, static_cast<uint32_t>(-1)},
        {0, 1e10f, 0x7FFFFFFFu},
        {0, -1e10f, 0x80000000u},
        {0, std::numeric_limits<float>::quiet_NaN(), 0},
        {5, -1.0f, 0xFFFFFFFFu},
        {6, 70000.0f, 70000},
        {3, 4294967808.0f, 512} /* low 32 bits of the 64-bit value */,
        {99, -3.5f, static_cast<uint32_t>(-4)},
    };
    for (const auto &c : out_cases)
    {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " value " << c.value);
        // The non-zero start value shows whether all 32 bits are written, even for narrow types.
        uint32_t word = 0xDEADBEEF;
        ka_isp_vyr_values_from_float(c.type, 1, &c.value, &word);
        EXPECT_EQ(word, c.word);
    }
    const float f = 1.25f;
    uint32_t word = 0;
    ka_isp_vyr_values_from_float(4, 1, &f, &word);
    EXPECT_EQ(std::memcmp(&word, &f, 4), 0);

    const int8_t i8[] = {-3};
    const uint16_t u16[] = {65535};
    const int64_t i64[] = {-40000000000};
    const uint32_t u32[] = {4000000000u};
    // Types 5 and 0 read the same four bytes as unsigned and signed: 4000000000 - 2^32 =
    // -294967296.
    const struct
    {
        uint32_t type;
        const void *source;
        float value;
    } in_cases[] = {
        {2, i8, -3.0f}, {6, u16, 65535.0f}, {3, i64, -4e10f}, {5, u32, 4e9f}, {0, u32, -294967296.0f},
    };
    for (const auto &c : in_cases)
    {
        SCOPED_TRACE(c.type);
        float v = 0;
        ka_isp_vyr_values_to_float(c.type, 1, c.source, &v);
        EXPECT_FLOAT_EQ(v, c.value);
    }
    EXPECT_EQ(ka_isp_vyr_value_width(8), 8u);
    EXPECT_EQ(ka_isp_vyr_value_width(2), 1u);
    EXPECT_EQ(ka_isp_vyr_value_width(42), 4u);
}

TEST(IspTuningRecords, AxisReductionErrors)
{
    float block[4] = {1, 2, 3, 4};
    const float axis[2] = {1, 2};
    // The first arguments are the point counts of both axes and then the mode. An unknown mode, an
    // axis without points in a mode that needs them, and a NaN condition each answer 2.
    EXPECT_EQ(ka_isp_vyr_interpolate_axis_a(2, 1, 3, axis, 1.5f, 2, block), 2);
    EXPECT_EQ(ka_isp_vyr_interpolate_axis_a(0, 1, 1, axis, 1.5f, 2, block), 2);
    EXPECT_EQ(ka_isp_vyr_interpolate_axis_b(0, 2, axis, 1.5f, 2, block), 2);
    EXPECT_EQ(ka_isp_vyr_interpolate_axis_b(0, 0, nullptr, 1.5f, 2, block), 0);
    EXPECT_EQ(ka_isp_vyr_interpolate_axis_a(2, 1, 1, axis, std::nanf(""), 2, block), 2);
    // A count of 0 for axis b is taken as one row. The pairs (1, 2) and (3, 4) meet halfway in (2,
    // 3), which also shows that the failed calls left the block unchanged.
    ASSERT_EQ(ka_isp_vyr_interpolate_axis_a(2, 0, 1, axis, 1.5f, 2, block), 0);
    EXPECT_FLOAT_EQ(block[0], 2.0f);
    EXPECT_FLOAT_EQ(block[1], 3.0f);
}
