/*
 * Checks how points, rectangles and lists of face records are carried from one coordinate system
 * to another. The expected values follow one formula for each axis: the target's origin plus the
 * offset from the source's origin, times target size over source size. A single point takes the
 * rounding mode it is given, while a rectangle rounds inward so that it never claims more than it
 * covers. Face records are rewritten in place, so those checks also guard the bytes that must not
 * change.
 */
#include "ulo/stats/ka_ulo_stats.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// Systems {left, top, right, bottom}.
constexpr ka_coord_rect kWidth10{0, 0, 10, 10};
// Ten units onto three give steps of 0.3, so most inputs leave a fraction and the rounding modes
// give different results.
constexpr ka_coord_rect kWidth3{0, 0, 3, 3};
constexpr ka_coord_rect kNormalized{0, 0, 8192, 8192};
} // namespace

TEST(CoordinateMapping, PointRoundingModes)
{
    const struct
    {
        // The x value serves for both axes. 5 * 3 / 10 is 1.5 and 1 * 3 / 10 is 0.3, while 10 and
        // 0 map exactly, so no rounding shows there.
        int32_t x;
        uint32_t mode;
        int32_t expected;
    } cases[] = {
        {5, ka_coord_round_down, 1}, {5, ka_coord_round_up, 2}, {5, ka_coord_round_nearest, 2},
        {1, ka_coord_round_down, 0}, {1, ka_coord_round_up, 1}, {1, ka_coord_round_nearest, 0},
        {10, 7, 3},                  {0, ka_coord_round_up, 0},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.x << " mode " << c.mode);
        const ka_coord_point p = ka_coord_map_point(&kWidth10, &kWidth3, {c.x, c.x}, c.mode);
        EXPECT_EQ(p.x, c.expected);
        EXPECT_EQ(p.y, c.expected);
    }
    // Offsets of both systems, and division toward zero for a point before the source.
    const ka_coord_rect source{100, 200, 110, 210}, target{-5, 7, -2, 10};
    // x is 5 * 3 / 10 = 1.5, rounded up to 2, and -5 + 2 = -3. y is 0.3, rounded up to 1, and 7 +
    // 1 = 8.
    const ka_coord_point p = ka_coord_map_point(&source, &target, {105, 201}, ka_coord_round_up);
    EXPECT_EQ(p.x, -3);
    EXPECT_EQ(p.y, 8);
    // -5 * 3 / 10 is -1.5 and gives -1; a floor would give -2.
    EXPECT_EQ(ka_coord_map_point(&kWidth10, &kWidth3, {-5, -1}, ka_coord_round_down).x, -1);
    EXPECT_EQ(ka_coord_map_point(&kWidth10, &kWidth3, {-1, -1}, ka_coord_round_down).x, 0);
}

TEST(CoordinateMapping, EmptySystemsGiveTheInvalidValue)
{
    // No width, no height, and a right edge left of the left edge. One bad axis is enough to make
    // both coordinates invalid.
    const ka_coord_rect empties[] = {{5, 0, 5, 10}, {0, 5, 10, 5}, {10, 0, 0, 10}};
    for (const ka_coord_rect &e : empties)
    {
        for (const auto &[from, to] : {std::pair{&e, &kWidth10}, std::pair{&kWidth10, &e}})
        {
            const ka_coord_point p = ka_coord_map_point(from, to, {3, 4}, ka_coord_round_down);
            EXPECT_EQ(p.x, ka_coord_invalid);
            EXPECT_EQ(p.y, ka_coord_invalid);
            ka_coord_rect out{};
            ka_coord_map_rect(from, &kWidth3, to, &out);
            EXPECT_EQ(out.left, ka_coord_invalid);
            EXPECT_EQ(out.bottom, ka_coord_invalid);
        }
    }
}

TEST(CoordinateMapping, RectanglesShrinkToWhatTheyCover)
{
    ka_coord_rect out{};
    // Left/top up, right/bottom down.
    const ka_coord_rect inner{1, 1, 9, 9};
    // 1 maps to 0.3 and goes up to 1; 9 maps to 2.7 and goes down to 2.
    ka_coord_map_rect(&kWidth10, &inner, &kWidth3, &out);
    EXPECT_EQ(out.left, 1);
    EXPECT_EQ(out.top, 1);
    EXPECT_EQ(out.right, 2);
    EXPECT_EQ(out.bottom, 2);
    // Equal systems: bit for bit, also outside both.
    const ka_coord_rect outside{-50, 9000, 12000, -7};
    ka_coord_map_rect(&kNormalized, &outside, &kNormalized, &out);
    EXPECT_EQ(std::memcmp(&out, &outside, sizeof(out)), 0);
    // Different systems: held inside the target.
    ka_coord_map_rect(&kWidth10, &outside, &kNormalized, &out);
    // Each edge is clamped by itself and the edges are not put back in order, so top ends up below
    // bottom here: 9000 goes to 8192 and -7 to 0.
    EXPECT_EQ(out.left, 0);
    EXPECT_EQ(out.top, 8192);
    EXPECT_EQ(out.right, 8192);
    EXPECT_EQ(out.bottom, 0);
}

TEST(CoordinateMapping, FaceRecordsInPlace)
{
    ka_coord_face_record records[2];
    // A known fill makes any write outside the rectangle and the three points visible.
    std::memset(records, 0xAB, sizeof(records));
    const ka_coord_face_record untouched = records[1];
    records[0].rect = {1, 1, 9, 9};
    records[0].point_a = {5, 5};
    records[0].point_b = {1, 1};
    records[0].point_c = {10, 0};
    ka_coord_face_list list{1, records};
    ka_coord_map_rects(&list, &kWidth10, &kWidth3);
    EXPECT_EQ(records[0].rect.left, 1);
    EXPECT_EQ(records[0].rect.right, 2);
    EXPECT_EQ(records[0].point_a.x, 2); // nearest
    EXPECT_EQ(records[0].point_b.x, 0);
    EXPECT_EQ(records[0].point_c.x, 3);
    EXPECT_EQ(records[0].point_c.y, 0);
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(records[0].reserved_16[i], 0xAB) << "bytes between the rectangle and the points stay";
    EXPECT_EQ(records[0].reserved_72[0], 0xAB);
    EXPECT_EQ(records[0].reserved_84[15], 0xAB);
    EXPECT_EQ(std::memcmp(&records[1], &untouched, sizeof(untouched)), 0) << "beyond the count";
    // A count of zero or below must leave the records as they are. The record was already mapped
    // once, so a second pass would change its values.
    list.count = 0;
    const ka_coord_face_record before = records[0];
    ka_coord_map_rects(&list, &kWidth10, &kWidth3);
    list.count = -3;
    ka_coord_map_rects(&list, &kWidth10, &kWidth3);
    EXPECT_EQ(std::memcmp(&records[0], &before, sizeof(before)), 0);
}
