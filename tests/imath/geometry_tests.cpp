/*
 * Holds the segment, point and locus routines to values worked out by hand on axis-parallel, 3-4-5
 * and diagonal shapes. Small builders supply the inputs: a segment from four coordinates, a locus
 * whose point i sits at (i, i), so that a position along it reads directly as x and y, and a
 * continuation of that diagonal past either end. The tests share no state. Several load an output
 * with an unlikely number first, so that a refused call that writes anyway shows up.
 */
#include "imath/ka_ulo_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{

// The ids 1 and 2 let later tests tell which end a routine copied. The status of the init is
// dropped: two equal points leave s zeroed, so callers must pass distinct ends.
ka_ulo_segment Seg(float x0, float y0, float x1, float y1)
{
    const ka_ulo_point a{x0, y0, 1}, b{x1, y1, 2};
    ka_ulo_segment s{};
    ka_ulo_segment_init(&a, &b, &s);
    return s;
}

// A locus along y = x at points (i, i); each across segment runs so that later positions lie on its left.
std::vector<ka_ulo_locus_point> DiagonalLocus(const std::vector<uint32_t> &keys)
{
    // Each along segment leads to where the next point lies, the last one past the end of the
    // locus. The across segment is centred on the point at right angles: for i = 1, from (0, 2) to
    // (2, 0).
    std::vector<ka_ulo_locus_point> pts(keys.size());
    for (size_t i = 0; i < keys.size(); ++i)
    {
        const float t = static_cast<float>(i);
        pts[i].x = t;
        pts[i].y = t;
        pts[i].key = keys[i];
        pts[i].along = Seg(t, t, t + 1, t + 1);
        pts[i].across = Seg(t - 1, t + 1, t + 1, t - 1);
    }
    return pts;
}

} // namespace

TEST(Segment, InitDerivedFields)
{
    // A vertical segment has no finite slope, so it carries the fixed value -1e6, and the
    // intercept follows from it: 0 - (-1e6) * 1 = 1e6. The line form a x + b y + c stays exact, -2
    // * 1 + 0 * y + 2 = 0 at both ends.
    const ka_ulo_segment v = Seg(1, 0, 1, 2);
    EXPECT_EQ(-1e6f, v.slope);
    EXPECT_FLOAT_EQ(1e6f, v.intercept);
    EXPECT_FLOAT_EQ(-2.0f, v.a);
    EXPECT_FLOAT_EQ(0.0f, v.b);
    EXPECT_FLOAT_EQ(2.0f, v.c);
    EXPECT_FLOAT_EQ(2.0f, v.length);
    EXPECT_EQ(1u, v.start_point.id);
    EXPECT_EQ(2u, v.end_point.id);

    const ka_ulo_segment h = Seg(0, 1, 3, 1);
    EXPECT_EQ(0.0f, h.slope);
    EXPECT_FLOAT_EQ(1.0f, h.intercept);
    EXPECT_FLOAT_EQ(3.0f, h.length);
    EXPECT_LE(h.x_min, 0.0f);
    EXPECT_GE(h.x_max, 3.0f);

    ka_ulo_segment s;
    std::memset(&s, 0, sizeof s);
    // These marks show that a refused init leaves the segment as it was; two equal points have no
    // direction and are refused.
    s.length = 77;
    s.x_min = 77;
    const ka_ulo_point p{2, 2, 0};
    EXPECT_EQ(ka_err_argument, ka_ulo_segment_init(&p, &p, &s));
    EXPECT_EQ(77.0f, s.length);
    EXPECT_EQ(77.0f, s.x_min);
    EXPECT_EQ(ka_err_argument, ka_ulo_segment_init(&p, &p, nullptr));

    ka_ulo_segment d{};
    const ka_ulo_point origin{5, 5, 9};
    // The direction segment lends its offset, not its place: v spans (0, 2), so from (5, 5) the
    // end lands on (5, 7). The start keeps the origin's id, the computed end gets 0.
    ka_ulo_segment_init_from_direction(&d, &origin, &v);
    EXPECT_EQ(9u, d.start_point.id);
    EXPECT_EQ(0u, d.end_point.id);
    EXPECT_FLOAT_EQ(5.0f, d.end_point.x);
    EXPECT_FLOAT_EQ(7.0f, d.end_point.y);
    EXPECT_FLOAT_EQ(2.0f, d.length);
}

TEST(Segment, SidesDistancesAndProjections)
{
    const ka_ulo_segment up = Seg(0, 0, 0, 1);
    // The third point lies on the line but beyond the end of the segment. Both side tests count it
    // as right, so a tie goes to the right.
    const ka_ulo_point right{1, 0.5f, 0}, left{-1, 0.5f, 0}, on{0, 5, 0};
    EXPECT_EQ(1u, ka_ulo_point_right_of_segment(&up, &right));
    EXPECT_EQ(0u, ka_ulo_point_right_of_segment(&up, &left));
    EXPECT_EQ(1u, ka_ulo_point_right_of_segment(&up, &on));
    EXPECT_EQ(1u, ka_ulo_point_right_of_line(&up, &right));
    EXPECT_EQ(0u, ka_ulo_point_right_of_line(&up, &left));
    EXPECT_EQ(1u, ka_ulo_point_right_of_line(&up, &on));

    const ka_ulo_point p{3, 4, 0}, o{0, 0, 0};
    EXPECT_FLOAT_EQ(5.0f, ka_ulo_point_distance(&p, &o));
    // The distance goes to the infinite line: p is at height 4, above the end of up at height 1,
    // yet the result is 3 and not the 4.24 to that end. With a and b both 0 there is no line, and
    // the result is 0.
    EXPECT_FLOAT_EQ(3.0f, ka_ulo_point_line_distance(&p, up.a, up.b, up.c));
    EXPECT_FLOAT_EQ(0.0f, ka_ulo_point_line_distance(&p, 0, 0, 1));
    EXPECT_FLOAT_EQ(3.0f, ka_ulo_point_segment_line_distance(&p, &up));
    EXPECT_FLOAT_EQ(3.0f, ka_ulo_segment_line_distance(&p, &up));
    ka_ulo_segment flat{};
    EXPECT_FLOAT_EQ(0.0f, ka_ulo_segment_line_distance(&p, &flat));
    EXPECT_FLOAT_EQ(0.0f, ka_ulo_segment_line_distance(nullptr, &up));

    const ka_ulo_segment diag = Seg(0, 0, 3, 4);
    ka_ulo_point out{9, 9, 9};
    // The distance isn't held to the segment: diag is 5 long, so 10 gives twice its offset, (6,
    // 8). The old id 9 is replaced by 0.
    ka_ulo_segment_point_at_distance(&out, &diag, 10);
    EXPECT_FLOAT_EQ(6.0f, out.x);
    EXPECT_FLOAT_EQ(8.0f, out.y);
    EXPECT_EQ(0u, out.id);
    ka_ulo_segment_point_at_distance(&out, &flat, 10);
    EXPECT_EQ(0.0f, out.x);

    const ka_ulo_point q{3, 4, 5};
    ka_ulo_point_along(&out, &o, &q, 0.5f);
    EXPECT_FLOAT_EQ(1.5f, out.x);
    EXPECT_FLOAT_EQ(2.0f, out.y);
    ka_ulo_point_along(&out, &q, &q, 0.5f);
    EXPECT_EQ(0.0f, out.x);
    EXPECT_EQ(0.0f, out.y);

    const ka_ulo_segment base = Seg(0, 0, 4, 0);
    ka_ulo_point foot{};
    float value = 0;
    uint32_t inside = 9;
    const ka_ulo_point above{1, 3, 0}, beyond{5, 3, 0}, before{-1, 3, 0};
    // The value 12 is the base length 4 times the height 3, so it grows with the base and is not
    // itself a distance.
    EXPECT_EQ(1u, ka_ulo_segment_project_point(&base, &above, &foot, &value, &inside));
    EXPECT_FLOAT_EQ(1.0f, foot.x);
    EXPECT_FLOAT_EQ(0.0f, foot.y);
    EXPECT_FLOAT_EQ(12.0f, value);
    // The foot of (5, 3) would be (5, 0), past the end at 4, so result and flag are both 0. The
    // closest point call takes the nearer end instead and copies it with its id, 2 for the end and
    // 1 for the start.
    EXPECT_EQ(0u, ka_ulo_segment_project_point(&base, &beyond, &foot, &value, &inside));
    EXPECT_EQ(0u, inside);
    ka_ulo_segment_closest_point(&base, &beyond, &out);
    EXPECT_FLOAT_EQ(4.0f, out.x);
    EXPECT_EQ(2u, out.id);
    ka_ulo_segment_closest_point(&base, &before, &out);
    EXPECT_FLOAT_EQ(0.0f, out.x);
    EXPECT_EQ(1u, out.id);
    // A segment without length gives the fixed foot (1, 1), which is neither its own point (0, 0)
    // nor the projected point (1, 3).
    ka_ulo_segment_project_point(&flat, &above, &foot, &value, &inside);
    EXPECT_EQ(1.0f, foot.x);
    EXPECT_EQ(1.0f, foot.y);
}

TEST(Segment, IntersectionsAndAngles)
{
    const ka_ulo_segment h = Seg(0, 0, 4, 0), v = Seg(2, -1, 2, 1), d = Seg(0, 1, 1, 2);
    ka_ulo_point x{7, 7, 7};
    // A vertical operand has the artificial slope -1e6, so it is tried as first and as second
    // argument. The coordinates are written, but x keeps its id 7.
    ka_ulo_line_intersection(&h, &v, &x);
    EXPECT_FLOAT_EQ(2.0f, x.x);
    EXPECT_FLOAT_EQ(0.0f, x.y);
    EXPECT_EQ(7u, x.id);
    ka_ulo_line_intersection(&v, &h, &x);
    EXPECT_FLOAT_EQ(2.0f, x.x);
    ka_ulo_line_intersection(&v, &d, &x);
    EXPECT_FLOAT_EQ(2.0f, x.x);
    EXPECT_FLOAT_EQ(3.0f, x.y);
    ka_ulo_point kept{7, 7, 7};
    const ka_ulo_segment h2 = Seg(0, 1, 4, 1);
    // Parallel lines and a line with itself have no single crossing, and the output stays as it
    // was. A caller can preset it to notice this.
    ka_ulo_line_intersection(&h, &h2, &kept);
    EXPECT_EQ(7.0f, kept.x);
    ka_ulo_line_intersection(&v, &v, &kept);
    EXPECT_EQ(7.0f, kept.x);

    const ka_ulo_segment xa = Seg(0, 0, 1, 0), ya = Seg(0, 0, 0, 1);
    ka_ulo_segment zero{};
    // The sine is signed: a counterclockwise turn from the first segment to the second is
    // positive, and swapping them flips it. A segment without length gives 0.
    EXPECT_FLOAT_EQ(1.0f, ka_ulo_segment_angle_sin(&xa, &ya));
    EXPECT_FLOAT_EQ(-1.0f, ka_ulo_segment_angle_sin(&ya, &xa));
    EXPECT_FLOAT_EQ(0.0f, ka_ulo_segment_angle_sin(&xa, &zero));
    const ka_ulo_segment back = Seg(1, 0, 0, 0), diagonal = Seg(0, 0, 2, 2);
    EXPECT_FLOAT_EQ(0.0f, ka_ulo_segment_angle_cos(&xa, &ya));
    EXPECT_FLOAT_EQ(-1.0f, ka_ulo_segment_angle_cos(&xa, &back));
    EXPECT_NEAR(0.70710678f, ka_ulo_segment_angle_cos(&xa, &diagonal), 1e-6f);
    EXPECT_FLOAT_EQ(0.0f, ka_ulo_segment_angle_cos(&zero, &xa));
}

TEST(Locus, InterpolationAndSegments)
{
    const std::vector<ka_ulo_locus_point> pts = DiagonalLocus({2000, 3000, 5000, 8000});
    ka_ulo_point out{};
    ka_ulo_locus_interpolate_by_position(pts.data(), 4, 1.5f, &out);
    EXPECT_FLOAT_EQ(1.5f, out.x);
    EXPECT_FLOAT_EQ(1.5f, out.y);
    ka_ulo_locus_interpolate_by_position(pts.data(), 4, 7.0f, &out);
    EXPECT_FLOAT_EQ(3.0f, out.x);
    ka_ulo_locus_interpolate_by_position(pts.data(), 4, -2.0f, &out);
    EXPECT_FLOAT_EQ(0.0f, out.x);

    ka_ulo_locus l{};
    l.count = 4;
    l.points = pts.data();
    struct Case
    {
        uint32_t key, index;
    };
    // The index names the point where a segment starts. A key equal to an inner point belongs to
    // the segment that ends there, so 3000 gives 0 and 5000 gives 1. A key above the last point is
    // held to the last segment, index 2.
    for (const Case &c : {Case{9000, 2}, Case{3000, 0}, Case{2500, 0}, Case{4000, 1}, Case{5000, 1}})
    {
        uint32_t index = 99;
        ka_ulo_locus_find_segment(&l, c.key, &index);
        EXPECT_EQ(c.index, index) << c.key;
    }
    uint32_t index = 99;
    ka_ulo_locus_find_segment(nullptr, 5000, &index);
    EXPECT_EQ(0u, index);
    ka_ulo_locus_find_segment(&l, 5000, nullptr);

    // The share is linear in the key, (2500 - 2000) / 1000 = 0.5, and isn't clamped. The segment
    // needs a next point, so with four points the index runs from 0 to 2.
    ASSERT_EQ(ka_err_none, ka_ulo_locus_interpolate_by_key(&l, 2500, 0, &out));
    EXPECT_FLOAT_EQ(0.5f, out.x);
    ASSERT_EQ(ka_err_none, ka_ulo_locus_interpolate_by_key(&l, 1000, 0, &out)); // extrapolates
    EXPECT_FLOAT_EQ(-1.0f, out.x);
    EXPECT_EQ(ka_err_argument, ka_ulo_locus_interpolate_by_key(&l, 1000, 3, &out));
    EXPECT_EQ(ka_err_argument, ka_ulo_locus_interpolate_by_key(&l, 1000, -1, &out));
    EXPECT_EQ(ka_err_argument, ka_ulo_locus_interpolate_by_key(nullptr, 1000, 0, &out));
    std::vector<ka_ulo_locus_point> same = DiagonalLocus({2000, 2000});
    ka_ulo_locus sl{2, same.data(), 0, 0, 0, 0, nullptr, nullptr, 0};
    EXPECT_EQ(ka_err_argument, ka_ulo_locus_interpolate_by_key(&sl, 2000, 0, &out));
}

TEST(Locus, ProjectionOntoTheLocus)
{
    const std::vector<ka_ulo_locus_point> pts = DiagonalLocus({2000, 4000, 6000});
    float position = -1, weight = -1;
    uint32_t key = 0;
    const ka_ulo_point off{0.5f, 0.0f, 0};
    // The foot of (0.5, 0) on y = x is (0.25, 0.25), a quarter of the way to point 1. The weight
    // belongs to the lower point, so the key is 0.75 * 2000 + 0.25 * 4000 = 2500.
    ASSERT_EQ(ka_err_none, ka_ulo_locus_project_point(pts.data(), &off, 3, &position, &key, &weight));
    EXPECT_NEAR(0.25f, position, 1e-5f);
    EXPECT_NEAR(0.75f, weight, 1e-5f);
    EXPECT_EQ(2500u, key);

    const ka_ulo_point before{-1, -1, 0}, after{5, 5, 0};
    ASSERT_EQ(ka_err_none, ka_ulo_locus_project_point(pts.data(), &before, 3, &position, &key, &weight));
    EXPECT_EQ(0.0f, position);
    EXPECT_EQ(1.0f, weight);
    EXPECT_EQ(2000u, key);
    ASSERT_EQ(ka_err_none, ka_ulo_locus_project_point(pts.data(), &after, 3, &position, &key, &weight));
    EXPECT_EQ(2.0f, position);
    EXPECT_EQ(0.0f, weight);
    EXPECT_EQ(6000u, key);
    EXPECT_EQ(ka_err_argument, ka_ulo_locus_project_point(pts.data(), &after, 0, &position, &key, &weight));
    EXPECT_EQ(ka_err_argument, ka_ulo_locus_project_point(nullptr, &after, 3, &position, &key, &weight));

    // A flat locus segment takes the mean key halfway.
    std::vector<ka_ulo_locus_point> flat = DiagonalLocus({2000, 4000});
    // A level along segment takes its own path, which sets position and key but leaves the weight
    // as the caller had it.
    flat[0].along = Seg(0, 0, 1, 0);
    weight = -1;
    ASSERT_EQ(ka_err_none, ka_ulo_locus_project_point(flat.data(), &off, 2, &position, &key, &weight));
    EXPECT_EQ(0.5f, position);
    EXPECT_EQ(3000u, key);
    EXPECT_EQ(-1.0f, weight);
}

TEST(Locus, LineTableLookup)
{
    std::vector<ka_ulo_locus_point> pts = DiagonalLocus({2000, 3000, 4000, 5000});
    // The first point's x is where the lookup offset is measured from: 3 - 2 = 1 picks entry 1,
    // and 1.2 + 0.05 = 1.25. At 3.5 the offset 1.5 gives 1.6 from the table, and the correction
    // -0.1 of entry 2 is added whole, not blended. At 9 the offset 7 is held to the last entry.
    pts[0].x = 3.0f;
    const float table[4] = {0, 1.2f, 2, 3}, correction[4] = {0, 0.05f, -0.1f, 0};
    ka_ulo_locus l{4, pts.data(), 0, 1, 0, 0, table, correction, 1.0f};
    const ka_ulo_point p{1, 0.5f, 0}; // the line through p and the reference meets y = 0 at x = 2
    EXPECT_NEAR(1.25f, ka_ulo_line_table_lookup(&l, &p), 1e-5f);
    pts[0].x = 3.5f;
    EXPECT_NEAR(1.5f, ka_ulo_line_table_lookup(&l, &p), 1e-5f);
    pts[0].x = 9.0f;
    EXPECT_EQ(3.0f, ka_ulo_line_table_lookup(&l, &p));
    const ka_ulo_point level{0.00005f, 0.5f, 0};
    EXPECT_EQ(0.0f, ka_ulo_line_table_lookup(&l, &level));
    EXPECT_EQ(0.0f, ka_ulo_line_table_lookup(nullptr, &p));
}

TEST(Locus, MiredAtPoint)
{
    const std::vector<ka_ulo_locus_point> pts = DiagonalLocus({2000, 4000, 6000});
    const float factors[2] = {100.0f, 1.0f};
    ka_ulo_point out{};
    float slope = 0, mired = 0;
    const ka_ulo_point on{0.25f, 0.25f, 0};
    ka_ulo_locus_mired_at_point(factors, nullptr, 0, pts.data(), 3, &on, &out, &slope, &mired);
    EXPECT_NEAR(400.0f, mired, 0.01f);
    EXPECT_NEAR(1.0f, slope, 1e-5f);
    EXPECT_NEAR(0.25f, out.x, 1e-5f);

    // Single point: distance to the foot on the point's locus line, converted by the factors.
    const ka_ulo_point p{0.5f, 0.0f, 0};
    // Point 1 stands at (1, 1) with 250 mired. The foot (0.25, 0.25) lies 0.75 * sqrt(2) before
    // it, towards lower keys, so the scaled distance is added. From point 0, at 500 mired, the
    // foot lies ahead and the distance is subtracted.
    ka_ulo_locus_mired_at_point(factors, pts.data(), 1, nullptr, 0, &p, &out, &slope, &mired);
    EXPECT_NEAR(0.25f, out.x, 1e-5f);
    EXPECT_NEAR(0.25f, out.y, 1e-5f);
    EXPECT_NEAR(250.0f + 100.0f * std::sqrt(2.0f) * 0.75f, mired, 0.01f);
    ka_ulo_locus_mired_at_point(factors, pts.data(), 0, nullptr, 0, &p, &out, &slope, &mired);
    EXPECT_NEAR(500.0f - 100.0f * std::sqrt(2.0f) * 0.25f, mired, 0.01f);

    std::vector<ka_ulo_locus_point> hot = DiagonalLocus({1000000, 1000000});
    const float none[2] = {0, 0};
    // The result has limits: a key of 1000000 is 1 mired and is raised to 50, while a key of 0,
    // which has no reciprocal, ends at 600.
    ka_ulo_locus_mired_at_point(none, hot.data(), 1, nullptr, 0, &p, &out, &slope, &mired);
    EXPECT_EQ(50.0f, mired);
    std::vector<ka_ulo_locus_point> cold = DiagonalLocus({0, 0});
    ka_ulo_locus_mired_at_point(factors, cold.data(), 0, nullptr, 0, &p, &out, &slope, &mired);
    EXPECT_EQ(600.0f, mired);
}

namespace
{
// The locus DiagonalLocus({2000, 4000, 6000}) continued past its last point (2, 2) by seven records along the
// same diagonal, and past its first point (0, 0) by seven records running down it; each record's across segment
// has the end's side on its right.
std::vector<ka_ulo_locus_point> Extension(float start, float step, uint32_t key0, int32_t key_step)
{
    // A negative step turns both the along and the across segment round, which keeps the end's
    // side on the right in either direction. Key steps may be negative too, so the key is summed
    // in signed arithmetic.
    std::vector<ka_ulo_locus_point> ext(7);
    for (size_t j = 0; j < ext.size(); ++j)
    {
        const float t = start + step * static_cast<float>(j);
        ext[j].x = ext[j].y = t;
        ext[j].key = static_cast<uint32_t>(static_cast<int32_t>(key0) + key_step * static_cast<int32_t>(j));
        ext[j].along = Seg(t, t, t + step, t + step);
        ext[j].across = Seg(t - step, t + step, t + step, t - step);
    }
    return ext;
}
} // namespace

TEST(Locus, ProjectionOntoTheExtensionBeyondEachEnd)
{
    const std::vector<ka_ulo_locus_point> pts = DiagonalLocus({2000, 4000, 6000});
    const ka_ulo_locus locus{3, pts.data(), 0, 0, 0, 0, nullptr, nullptr, 1.0f};
    const std::vector<ka_ulo_locus_point> low = Extension(2, 1, 6000, 2000);   // hotter past the last point
    const std::vector<ka_ulo_locus_point> high = Extension(0, -1, 2000, -250); // colder past the first
    struct Case
    {
        const char *what;
        const std::vector<ka_ulo_locus_point> *extension;
        int32_t index;
        ka_ulo_point p;
        // Steps past the end point, counted in records: 0.25 gives 6000 + 0.25 * 2000 = 6500. It
        // is held between 0 and 6, the index of the last of seven records, so (20, 20) ends at (8,
        // 8) with 18000.
        float fraction;
        uint32_t temperature;
        float x, y;
    } cases[] = {
        {"on the locus' side of the last point", &low, 2, {1.5f, 1.5f, 0}, 0.0f, 6000, 2.0f, 2.0f},
        {"the last point itself", &low, 2, {2.0f, 2.0f, 0}, 0.0f, 6000, 2.0f, 2.0f},
        {"a quarter step past the last point", &low, 2, {2.25f, 2.25f, 0}, 0.25f, 6500, 2.25f, 2.25f},
        {"off the line, across from the first record", &low, 2, {3.5f, 2.5f, 0}, 1.0f, 8000, 3.0f, 3.0f},
        {"past the extension's far end", &low, 2, {20.0f, 20.0f, 0}, 6.0f, 18000, 8.0f, 8.0f},
        {"on the locus' side of the first point", &high, 0, {0.5f, 0.5f, 0}, 0.0f, 2000, 0.0f, 0.0f},
        {"the first point itself", &high, 0, {0.0f, 0.0f, 0}, 0.0f, 2000, 0.0f, 0.0f},
        {"half a step past the first point", &high, 0, {-0.5f, -0.5f, 0}, 0.5f, 1875, -0.5f, -0.5f},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        ka_ulo_point on{-9, -9, 0};
        float fraction = -1;
        uint32_t temperature = 0;
        ASSERT_EQ(ka_err_none, ka_ulo_locus_project_extension(&locus, pts.data(), c.index, c.extension->data(), 7, &c.p,
                                                              &on, &fraction, &temperature));
        EXPECT_NEAR(c.fraction, fraction, 1e-5f);
        EXPECT_EQ(c.temperature, temperature);
        EXPECT_NEAR(c.x, on.x, 1e-5f);
        EXPECT_NEAR(c.y, on.y, 1e-5f);
    }
}

TEST(Locus, ProjectionOntoAnExtensionRefusesWhatItCannotIndex)
{
    const std::vector<ka_ulo_locus_point> pts = DiagonalLocus({2000, 4000, 6000});
    const ka_ulo_locus locus{3, pts.data(), 0, 0, 0, 0, nullptr, nullptr, 1.0f};
    const std::vector<ka_ulo_locus_point> low = Extension(2, 1, 6000, 2000);
    const ka_ulo_point p{2.5f, 2.5f, 0};
    // The index must name a point of the locus, 0 to 2, and an extension needs two records to form
    // a step. Each limit is tried on both sides.
    struct Case
    {
        const char *what;
        int32_t index;
        int32_t count;
        ka_err status;
    } cases[] = {
        {"the last point", 2, 7, ka_err_none},
        {"one past the last point", 3, 7, ka_err_argument},
        {"the first point", 0, 7, ka_err_none},
        {"one before the first point", -1, 7, ka_err_argument},
        {"an extension of two records", 2, 2, ka_err_none},
        {"an extension of one record", 2, 1, ka_err_argument},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        ka_ulo_point on{-9, -9, 0};
        float fraction = -1;
        uint32_t temperature = 7;
        EXPECT_EQ(c.status, ka_ulo_locus_project_extension(&locus, pts.data(), c.index, low.data(), c.count, &p, &on,
                                                           &fraction, &temperature));
        if (c.status != ka_err_none)
        {
            EXPECT_EQ(-9.0f, on.x); // outputs untouched
            EXPECT_EQ(-1.0f, fraction);
            EXPECT_EQ(7u, temperature);
        }
    }
    ka_ulo_point on{};
    float fraction = 0;
    uint32_t temperature = 0;
    EXPECT_EQ(ka_err_argument,
              ka_ulo_locus_project_extension(nullptr, pts.data(), 2, low.data(), 7, &p, &on, &fraction, &temperature));
    EXPECT_EQ(ka_err_argument,
              ka_ulo_locus_project_extension(&locus, pts.data(), 2, nullptr, 7, &p, &on, &fraction, &temperature));
    EXPECT_EQ(ka_err_argument, ka_ulo_locus_project_extension(&locus, pts.data(), 2, low.data(), 7, &p, nullptr,
                                                              &fraction, &temperature));
    // The count in the locus decides, not the points array: with a count of 0 even index 0 is
    // refused.
    const ka_ulo_locus empty{0, pts.data(), 0, 0, 0, 0, nullptr, nullptr, 1.0f};
    EXPECT_EQ(ka_err_argument,
              ka_ulo_locus_project_extension(&empty, pts.data(), 0, low.data(), 7, &p, &on, &fraction, &temperature));
}
