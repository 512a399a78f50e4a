/*
 * Exercises the polygon, convex hull, union and blend routines through their C interface, with
 * small shapes whose results can be worked out by hand. The tests build polygons through a smart
 * pointer that frees them, run one operation and compare vertices in order, so the starting vertex
 * and the clockwise direction are part of what is checked. Results go into polygons allocated
 * beforehand with a fixed capacity, and several cases make that capacity too small on purpose. The
 * blend tests depend on a union run first, because its outline and switch list are inputs to the
 * blend.
 */
#include "imath/ka_ulo_hull.h"
#include "imath/ka_ulo_polygon.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{

// Deleter that lets unique_ptr hand a polygon back to the library's own free function, so a failed
// assertion that leaves a test early still releases it. unique_ptr skips the deleter when it holds
// null, as it does after a refused create.
struct Free
{
    void operator()(ka_ulo_polygon *p) const
    {
        ka_ulo_polygon_free(p);
    }
};
using Polygon = std::unique_ptr<ka_ulo_polygon, Free>;

// Passes no caller memory, so the library has to provide the storage and the returned pointer owns
// it. The point list is gone once this returns, so the tests count on the polygon holding its own
// vertices. Without segments the polygon cannot answer point queries, as PointInPolygon shows.
Polygon Make(std::vector<ka_ulo_point> pts, bool segments = true)
{
    return Polygon(ka_ulo_polygon_create(pts.data(), static_cast<int32_t>(pts.size()), segments ? 1 : 0, nullptr, 0));
}

// Clockwise square from (x0, y0) to (x1, y1), starting at its upper-left corner.
Polygon Square(float x0, float y0, float x1, float y1, bool segments = true)
{
    return Make({{x0, y1, 0}, {x1, y1, 0}, {x1, y0, 0}, {x0, y0, 0}}, segments);
}

// Compares position by position, so a correct outline that starts at another vertex fails. The
// ASSERT lines return from this helper and not from the test that called it, which then carries
// on.
void ExpectVertices(const ka_ulo_polygon *p, const std::vector<std::pair<float, float>> &expected, float tol = 1e-5f)
{
    ASSERT_NE(nullptr, p);
    ASSERT_EQ(static_cast<int32_t>(expected.size()), p->count);
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_NEAR(expected[i].first, p->vertices[i].x, tol) << i;
        EXPECT_NEAR(expected[i].second, p->vertices[i].y, tol) << i;
    }
    // The vertex array holds one entry more than count: a copy of vertex 0 that closes the
    // outline. It is compared exactly, without the tolerance, because it has to be the same value
    // and not a recomputed one.
    EXPECT_EQ(p->vertices[0].x, p->vertices[p->count].x);
    EXPECT_EQ(p->vertices[0].y, p->vertices[p->count].y);
}

} // namespace

TEST(Polygon, CreateDropsRepeatedPoints)
{
    // Four points, two of them at (0, 1), leave a triangle.
    Polygon tri = Make({{0, 0, 1}, {0, 1, 2}, {0, 1, 3}, {1, 0, 4}});
    ExpectVertices(tri.get(), {{0, 0}, {0, 1}, {1, 0}});
    EXPECT_EQ(1u, tri->has_segments);
    EXPECT_EQ(1u, tri->valid);
    // Of the two points at (0, 1), with ids 2 and 3, the later one survives.
    EXPECT_EQ(3u, tri->vertices[1].id);

    std::vector<ka_ulo_point> two = {{0, 0, 0}, {1, 1, 0}, {1, 1, 0}};
    alignas(8) unsigned char memory[512];
    // Shows that the buffer would hold three points, so the refusal below comes from the points:
    // three are passed, two are distinct, and that is too few for a polygon.
    ASSERT_GE(sizeof memory, ka_ulo_polygon_storage_size(3));
    EXPECT_EQ(nullptr, ka_ulo_polygon_create(two.data(), 3, 1, memory, sizeof memory));
    EXPECT_EQ(nullptr, ka_ulo_polygon_create(two.data(), 2, 0, nullptr, 0));
    EXPECT_EQ(nullptr, ka_ulo_polygon_create(nullptr, 3, 0, nullptr, 0));

    const std::vector<ka_ulo_point> sq = {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}};
    // The size check is exact: one byte less than the reported storage size is refused.
    EXPECT_EQ(nullptr, ka_ulo_polygon_create(sq.data(), 4, 1, memory, ka_ulo_polygon_storage_size(4) - 1));
    ka_ulo_polygon *in_place = ka_ulo_polygon_create(sq.data(), 4, 1, memory, sizeof memory);
    ASSERT_NE(nullptr, in_place);
    EXPECT_EQ(1u, in_place->external);
    ka_ulo_polygon_free(in_place); // caller memory stays the caller's
    // Reading after the free is defined here, because the structure lies in the local array; the
    // unchanged count shows that the free left it alone.
    EXPECT_EQ(4, in_place->count);

    // Repeated points are dropped when segments are requested. Without segments the second (0, 1)
    // stays and the count remains 4.
    Polygon plain = Make({{0, 0, 0}, {0, 1, 0}, {0, 1, 0}, {1, 0, 0}}, false);
    EXPECT_EQ(4, plain->count);
    EXPECT_EQ(0u, plain->has_segments);
}

TEST(Polygon, AreaCentroidRoundness)
{
    Polygon cw = Make({{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}});
    Polygon ccw = Make({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
    EXPECT_FLOAT_EQ(1.0f, ka_ulo_polygon_area(cw.get()));
    // The area carries the winding: a counter-clockwise unit square gives 0 instead of 1 or -1. A
    // positive area therefore also proves clockwise order, which the hull test uses.
    EXPECT_FLOAT_EQ(0.0f, ka_ulo_polygon_area(ccw.get()));
    EXPECT_FLOAT_EQ(0.0f, ka_ulo_polygon_area(nullptr));
    EXPECT_EQ(1u, ka_ulo_polygon_is_valid(cw.get()));
    EXPECT_EQ(0u, ka_ulo_polygon_is_valid(nullptr));

    Polygon two = Square(0, 0, 2, 2);
    ka_ulo_point c{};
    ka_ulo_polygon_centroid(&c, two.get(), ka_ulo_polygon_area(two.get()));
    EXPECT_FLOAT_EQ(1.0f, c.x);
    EXPECT_FLOAT_EQ(1.0f, c.y);
    // The centroid takes the area from its caller. With an area of 0 it writes 0 instead of
    // dividing; c.x still held 1 from the call before, so the check sees a real write.
    ka_ulo_polygon_centroid(&c, two.get(), 0.0f);
    EXPECT_EQ(0.0f, c.x);

    const ka_ulo_point centre{1, 1, 0}, big_centre{10, 10, 0};
    EXPECT_NEAR(1.0f, ka_ulo_polygon_roundness(two.get(), &centre), 1e-5f);
    Polygon twenty = Square(0, 0, 20, 20);
    // Roundness depends on size as well as shape: the same square with ten times the side, 20
    // instead of 2, scores a tenth, 0.1 instead of 1.
    EXPECT_NEAR(0.1f, ka_ulo_polygon_roundness(twenty.get(), &big_centre), 1e-5f);
}

TEST(Polygon, ExtremesAndRotation)
{
    const ka_ulo_point pts[4] = {{5, 1, 1}, {0, 0, 2}, {0, 2, 3}, {3, 3, 4}};
    ka_ulo_point ext[4];
    // The four results come in the order top, right, bottom, left, the same order the hull's mode
    // 2 gives.
    ka_ulo_points_extremes(pts, 4, ext);
    EXPECT_EQ(4u, ext[0].id); // top
    EXPECT_EQ(1u, ext[1].id); // right
    EXPECT_EQ(2u, ext[2].id); // bottom
    EXPECT_EQ(2u, ext[3].id); // left: the first of equal x wins

    Polygon p(ka_ulo_polygon_create(pts, 4, 1, nullptr, 0));
    // Two points share the smallest x, (0, 0) and (0, 2). Rotation starts at the higher one,
    // whereas the extremes search above took whichever came first in the list.
    ka_ulo_polygon_rotate_to_leftmost(p.get());
    ExpectVertices(p.get(), {{0, 2}, {3, 3}, {5, 1}, {0, 0}});
    // Segment records follow their vertices.
    for (int i = 0; i < 4; ++i)
    {
        // Segment i runs from vertex i to vertex i + 1, so the last one, i = 3, ends at the
        // closing copy in vertices[4].
        EXPECT_EQ(p->vertices[i].x, p->segments[i].start_point.x);
        EXPECT_EQ(p->vertices[i + 1].y, p->segments[i].end_point.y);
    }
    // The point query works from the segments, so it would go wrong if rotation moved the vertices
    // and left the segments behind.
    const ka_ulo_point q{2.5f, 1.5f, 0};
    EXPECT_EQ(1u, ka_ulo_point_in_polygon(p.get(), &q, nullptr));
    // Rotating a polygon that already starts at its leftmost vertex changes nothing.
    ka_ulo_polygon_rotate_to_leftmost(p.get());
    ExpectVertices(p.get(), {{0, 2}, {3, 3}, {5, 1}, {0, 0}});
}

TEST(Polygon, PointInPolygon)
{
    Polygon sq = Make({{0, 0, 0}, {0, 2, 0}, {2, 2, 0}, {2, 0, 0}});
    struct Case
    {
        // min_distance is the unsigned distance to the nearest edge, expected for points inside
        // and outside alike. Points on an edge, such as (2, 1), count as inside with distance 0.
        // For (1.5, 1.25) the nearest edge is x = 2, hence 0.5.
        float x, y;
        uint32_t inside;
        float min_distance;
    };
    const Case cases[] = {
        {2, 1, 1, 0}, {0, 1, 1, 0}, {1, 1, 1, 1}, {1.5f, 1.25f, 1, 0.5f}, {3, 1, 0, 1}, {1, -0.5f, 0, 0.5f},
    };
    for (const Case &c : cases)
    {
        const ka_ulo_point q{c.x, c.y, 0};
        // Starts at a value no distance can have, so an output that was not written shows up.
        float d = -1;
        EXPECT_EQ(c.inside, ka_ulo_point_in_polygon(sq.get(), &q, &d)) << c.x << "," << c.y;
        EXPECT_FLOAT_EQ(c.min_distance, d) << c.x << "," << c.y;
    }
    Polygon plain = Make({{0, 0, 0}, {0, 2, 0}, {2, 2, 0}, {2, 0, 0}}, false);
    const ka_ulo_point q{1, 1, 0};
    // The centre of the square is reported as outside because this polygon was built without
    // segments.
    EXPECT_EQ(0u, ka_ulo_point_in_polygon(plain.get(), &q, nullptr));
}

TEST(Polygon, ClosestPoint)
{
    Polygon sq = Make({{0, 0, 10}, {0, 2, 11}, {2, 2, 12}, {2, 0, 13}});
    ka_ulo_point out{};
    float distance = -1;
    uint32_t inside = 9;
    const ka_ulo_point in{1, 1, 5};
    // A point already inside is returned as it is, with its own id 5, and the distance output is
    // left untouched at -1. Callers have to look at the inside flag before they use the distance.
    ka_ulo_polygon_closest_point(sq.get(), &in, &out, &distance, &inside);
    EXPECT_EQ(1u, inside);
    EXPECT_EQ(5u, out.id);
    EXPECT_EQ(-1.0f, distance);

    const ka_ulo_point side{3, 1, 0};
    // The nearest point may lie in the middle of an edge: (3, 1) projects onto the edge x = 2 at
    // (2, 1).
    ka_ulo_polygon_closest_point(sq.get(), &side, &out, &distance, &inside);
    EXPECT_EQ(0u, inside);
    EXPECT_FLOAT_EQ(2.0f, out.x);
    EXPECT_FLOAT_EQ(1.0f, out.y);
    EXPECT_FLOAT_EQ(1.0f, distance);

    const ka_ulo_point corner{3, 3, 0};
    ka_ulo_polygon_closest_point(sq.get(), &corner, &out, &distance, &inside);
    EXPECT_FLOAT_EQ(2.0f, out.x);
    EXPECT_FLOAT_EQ(2.0f, out.y);
    // When the nearest point is a vertex, the result takes that vertex's id, here 12 for (2, 2).
    EXPECT_EQ(12u, out.id);
    EXPECT_FLOAT_EQ(std::sqrt(2.0f), distance);
}

TEST(Polygon, ClipByLine)
{
    Polygon sq = Make({{0, 0, 0}, {0, 2, 0}, {2, 2, 0}, {2, 0, 0}});
    const ka_ulo_point a{1, 0, 0}, b{1, 1, 0};
    ka_ulo_segment up{}, down{};
    // Both segments lie on x = 1 and differ in direction, and the direction picks the piece to
    // keep: the one on the left of travel. Going up keeps x below 1, going down keeps x above 1.
    ka_ulo_segment_init(&a, &b, &up);
    ka_ulo_segment_init(&b, &a, &down);
    Polygon out(ka_ulo_polygon_alloc(8));
    ka_ulo_point crossings[2];
    // The segment acts as an endless line: it spans y 0 to 1, yet the crossing at (1, 2) is found.
    // Crossings are listed in the order the outline meets them, top edge first.
    EXPECT_EQ(2, ka_ulo_polygon_clip_by_line(&up, sq.get(), crossings, out.get()));
    EXPECT_FLOAT_EQ(1, crossings[0].x);
    EXPECT_FLOAT_EQ(2, crossings[0].y);
    EXPECT_FLOAT_EQ(1, crossings[1].x);
    EXPECT_FLOAT_EQ(0, crossings[1].y);
    // Vertex 0 is on the kept side, so the walk around the outline comes back to it and counts it
    // again: five vertices, then the closing copy. In the downward case vertex 0 is cut off and
    // the count is 4.
    ExpectVertices(out.get(), {{0, 0}, {0, 2}, {1, 2}, {1, 0}, {0, 0}});
    EXPECT_EQ(1u, out->valid);

    EXPECT_EQ(2, ka_ulo_polygon_clip_by_line(&down, sq.get(), crossings, out.get()));
    ExpectVertices(out.get(), {{1, 2}, {2, 2}, {2, 0}, {1, 0}});
    EXPECT_EQ(1u, out->valid);

    // Wholly on one side: every vertex and vertex 0 again, not valid.
    const ka_ulo_point c{-1, 0, 0}, d{-1, 1, 0};
    ka_ulo_segment away{};
    ka_ulo_segment_init(&c, &d, &away);
    // No crossing is reported, and a count of 5 alone would look like a normal result. The return
    // value and the valid flag tell the two apart.
    EXPECT_EQ(0, ka_ulo_polygon_clip_by_line(&away, sq.get(), crossings, out.get()));
    EXPECT_EQ(5, out->count);
    EXPECT_EQ(0u, out->valid);

    // An output too small for the kept piece is left empty instead of overrun.
    Polygon small(ka_ulo_polygon_alloc(5));
    // The piece takes five vertices plus the closing copy, more than alloc(5) allows. The return
    // value still reports both crossings, so success has to be read from the output's valid flag.
    EXPECT_EQ(2, ka_ulo_polygon_clip_by_line(&up, sq.get(), crossings, small.get()));
    EXPECT_EQ(0, small->count);
    EXPECT_EQ(0u, small->valid);
    // The crossing list and the output polygon are both optional; the count is returned without
    // them.
    EXPECT_EQ(2, ka_ulo_polygon_clip_by_line(&up, sq.get(), nullptr, nullptr));
}

namespace
{

// The ids equal the positions in this list. IsHullVertex indexes by id, so a point inserted or
// moved here needs its id and the lists of expected ids changed as well.
const std::vector<ka_ulo_point> kTwenty = {
    {3.1f, 4.2f, 0},  {0.5f, 1.7f, 1},  {6.3f, 2.2f, 2},  {2.2f, 7.9f, 3},  {5.5f, 5.1f, 4},
    {8.8f, 3.3f, 5},  {1.4f, 0.2f, 6},  {4.4f, 9.1f, 7},  {7.7f, 7.4f, 8},  {0.1f, 5.5f, 9},
    {9.6f, 6.0f, 10}, {2.9f, 2.9f, 11}, {6.6f, 0.9f, 12}, {4.0f, 6.2f, 13}, {8.1f, 9.0f, 14},
    {1.9f, 8.6f, 15}, {5.0f, 3.8f, 16}, {7.2f, 5.6f, 17}, {3.6f, 1.1f, 18}, {9.3f, 1.5f, 19},
};

bool IsHullVertex(const ka_ulo_point &p)
{
    // Coordinates are compared exactly, which works because hull vertices are input points carried
    // over without arithmetic.
    for (uint32_t id : {15u, 7u, 14u, 10u, 19u, 12u, 6u, 1u, 9u})
        if (kTwenty[id].x == p.x && kTwenty[id].y == p.y)
            return true;
    return false;
}

} // namespace

TEST(ConvexHull, ExactHullOfTwentyPoints)
{
    // Mode 0 gives the exact hull. Its outline begins with the vertex after the leftmost point, so
    // the leftmost, id 9 at (0.1, 5.5), comes last.
    Polygon h(ka_ulo_convex_hull(kTwenty.data(), 20, 1, nullptr, 0, 0));
    ExpectVertices(h.get(), {{1.9f, 8.6f},
                             {4.4f, 9.1f},
                             {8.1f, 9.0f},
                             {9.6f, 6.0f},
                             {9.3f, 1.5f},
                             {6.6f, 0.9f},
                             {1.4f, 0.2f},
                             {0.5f, 1.7f},
                             {0.1f, 5.5f}});
    EXPECT_EQ(9u, h->vertices[8].id);
    EXPECT_GT(ka_ulo_polygon_area(h.get()), 0.0f); // clockwise
    for (const ka_ulo_point &p : kTwenty)
    {
        float d = 0;
        const bool on_hull = IsHullVertex(p);
        EXPECT_TRUE(on_hull || ka_ulo_point_in_polygon(h.get(), &p, &d)) << p.id;
    }

    std::vector<unsigned char> memory(ka_ulo_convex_hull_memory_size(20) + 8);
    // Moves up to the next address divisible by 8, for which the eight spare bytes make room. An
    // address with remainder 3 skips 5 bytes; the outer % 8 turns a skip of 8 into 0 when the
    // address is already aligned.
    void *aligned = memory.data() + (8 - reinterpret_cast<uintptr_t>(memory.data()) % 8) % 8;
    ka_ulo_polygon *in_place =
        ka_ulo_convex_hull(kTwenty.data(), 20, 1, aligned, ka_ulo_convex_hull_memory_size(20), 0);
    ASSERT_NE(nullptr, in_place);
    EXPECT_EQ(1u, in_place->external);
    EXPECT_EQ(9, in_place->count);
    // One byte below the reported size is refused. This call is given the same memory as in_place,
    // so it comes after the checks on that polygon.
    EXPECT_EQ(nullptr, ka_ulo_convex_hull(kTwenty.data(), 20, 1, aligned, ka_ulo_convex_hull_memory_size(20) - 1, 0));
}

TEST(ConvexHull, ApexAndExtremeModes)
{
    // Mode 1 gives a reduced hull of at most eight vertices, taken from the nine of the exact one.
    // Unlike mode 0, it puts the leftmost vertex first.
    Polygon apex(ka_ulo_convex_hull(kTwenty.data(), 20, 0, nullptr, 0, 1));
    ASSERT_NE(nullptr, apex);
    EXPECT_LE(apex->count, 8);
    EXPECT_EQ(9u, apex->vertices[0].id); // leftmost first
    for (int i = 0; i < apex->count; ++i)
        EXPECT_TRUE(IsHullVertex(apex->vertices[i])) << i;

    Polygon ext(ka_ulo_convex_hull(kTwenty.data(), 20, 0, nullptr, 0, 2));
    ASSERT_NE(nullptr, ext);
    ASSERT_EQ(4, ext->count);
    EXPECT_EQ(7u, ext->vertices[0].id);  // top
    EXPECT_EQ(10u, ext->vertices[1].id); // right
    EXPECT_EQ(6u, ext->vertices[2].id);  // bottom
    EXPECT_EQ(9u, ext->vertices[3].id);  // left

    // An unknown mode is refused, and so are fewer than three points.
    EXPECT_EQ(nullptr, ka_ulo_convex_hull(kTwenty.data(), 20, 0, nullptr, 0, 3));
    EXPECT_EQ(nullptr, ka_ulo_convex_hull(kTwenty.data(), 2, 0, nullptr, 0, 0));
}

TEST(ConvexHull, SkippedExtremeEdgesAndDegenerateInput)
{
    // Leftmost is also highest, rightmost also lowest.
    const ka_ulo_point tri[3] = {{0, 2, 0}, {3, -1, 1}, {1, 0, 2}};
    // With (0, 2) both leftmost and highest and (3, -1) both rightmost and lowest, two of the four
    // stretches between extremes have no length. The point (1, 0) must still be found: the
    // straight line between the two passes x = 1 at y = 1, above it.
    Polygon h(ka_ulo_convex_hull(tri, 3, 1, nullptr, 0, 0));
    ExpectVertices(h.get(), {{3, -1}, {1, 0}, {0, 2}});

    // Ties in the extremes: the highest point (3, 8) lies inside the top edge and (6, 8) beyond it.
    const ka_ulo_point ties[11] = {{1, 2, 0}, {3, 8, 1}, {6, 5, 2}, {0, 8, 3}, {0, 2, 4}, {6, 7, 5},
                                   {2, 1, 6}, {6, 8, 7}, {6, 3, 8}, {8, 4, 9}, {3, 6, 10}};
    Polygon t(ka_ulo_convex_hull(ties, 11, 1, nullptr, 0, 0));
    // (3, 8) comes first among the points with y = 8 but lies between (0, 8) and (6, 8), so it
    // must not become a vertex. (6, 3) drops out too, as it lies exactly on the edge from (8, 4)
    // to (2, 1).
    ExpectVertices(t.get(), {{6, 8}, {8, 4}, {2, 1}, {0, 2}, {0, 8}});
    EXPECT_EQ(3u, t->vertices[4].id);

    // Points on one line enclose no area, so there is no hull.
    const ka_ulo_point line[3] = {{0, 0, 0}, {0, 2, 0}, {0, -2, 0}};
    EXPECT_EQ(nullptr, ka_ulo_convex_hull(line, 3, 1, nullptr, 0, 0));
}

TEST(PolygonUnion, OverlappingSquares)
{
    Polygon a = Square(0, 0, 2, 2), b = Square(1, 1, 3, 3);
    Polygon out(ka_ulo_polygon_alloc(9));
    uint32_t switches[4], count = 9, which = 0;
    // The result is the convex hull around both squares, so (2, 2) and (1, 1) vanish inside it. A
    // switch is the index of the output vertex where the outline leaves one polygon for the other:
    // 0 for (0, 2) -> (1, 3) and 3 for (3, 1) -> (2, 0).
    ka_ulo_polygon_union_hull(a.get(), b.get(), out.get(), 1, switches, &count, 4, &which);
    ExpectVertices(out.get(), {{0, 2}, {1, 3}, {3, 3}, {3, 1}, {2, 0}, {0, 0}});
    ASSERT_EQ(2u, count);
    EXPECT_EQ(0u, switches[0]);
    EXPECT_EQ(3u, switches[1]);
    EXPECT_EQ(1u, which);
    EXPECT_EQ(1u, out->has_segments);
    const ka_ulo_point q{2.5f, 2.5f, 0};
    EXPECT_EQ(1u, ka_ulo_point_in_polygon(out.get(), &q, nullptr));

    ka_ulo_polygon_union_hull(b.get(), a.get(), out.get(), 0, switches, &count, 4, &which);
    // The value names the argument the outline starts on. (0, 2) belongs to the first square,
    // which is now passed second, so 1 becomes 2 while the outline stays the same.
    EXPECT_EQ(2u, which);
    ExpectVertices(out.get(), {{0, 2}, {1, 3}, {3, 3}, {3, 1}, {2, 0}, {0, 0}});

    // The switch list keeps to its capacity.
    ka_ulo_polygon_union_hull(a.get(), b.get(), out.get(), 0, switches, &count, 1, nullptr);
    // A full switch list cuts short the list alone; the outline still has its six vertices.
    EXPECT_EQ(1u, count);
    EXPECT_EQ(6, out->count);

    // An output too small is left empty and not valid.
    Polygon small(ka_ulo_polygon_alloc(5));
    ka_ulo_polygon_union_hull(a.get(), b.get(), small.get(), 0, nullptr, nullptr, 0, nullptr);
    EXPECT_EQ(0, small->count);
    EXPECT_EQ(0u, small->valid);
}

TEST(PolygonUnion, AdjacentNestedAndEqualSquares)
{
    Polygon a = Square(0, 0, 2, 2), side = Square(2, 0, 4, 2), inner = Square(0.5f, 0.5f, 1.5f, 1.5f);
    Polygon out(ka_ulo_polygon_alloc(9));
    uint32_t switches[8], count = 0;
    ka_ulo_polygon_union_hull(a.get(), side.get(), out.get(), 0, switches, &count, 8, nullptr);
    // The squares share the edge x = 2, so (2, 2) and (2, 0) fall in the middle of straight edges
    // and are left out.
    ExpectVertices(out.get(), {{0, 2}, {4, 2}, {4, 0}, {0, 0}});

    ka_ulo_polygon_union_hull(a.get(), inner.get(), out.get(), 0, switches, &count, 8, nullptr);
    ExpectVertices(out.get(), {{0, 2}, {2, 2}, {2, 0}, {0, 0}});
    // The inner square contributes nothing, so the outline does not change polygon and the count
    // is set to 0.
    EXPECT_EQ(0u, count);

    Polygon twin = Square(0, 0, 2, 2);
    ka_ulo_polygon_union_hull(a.get(), twin.get(), out.get(), 0, switches, &count, 8, nullptr);
    // With equal squares each corner exists in both inputs but must appear once.
    ExpectVertices(out.get(), {{0, 2}, {2, 2}, {2, 0}, {0, 0}});

    Polygon untouched(ka_ulo_polygon_alloc(9));
    // An operand marked not valid must not produce a valid result. This comes last because it
    // spoils a for further use.
    a->valid = 0;
    ka_ulo_polygon_union_hull(a.get(), twin.get(), untouched.get(), 0, nullptr, nullptr, 0, nullptr);
    EXPECT_EQ(0u, untouched->valid);
}

TEST(PolygonUnion, CollinearEdgesDoNotLoseVertices)
{
    // A's top edge continues into B's top vertex: (5, 9) drops out, (11, 9) stays.
    Polygon a = Make({{1, 9, 0}, {5, 9, 0}, {9, 4, 0}, {3, 0, 0}, {1, 3, 0}});
    Polygon b = Make({{5, 8, 0}, {11, 9, 0}, {11, 7, 0}, {7, 3, 0}, {6, 4, 0}});
    Polygon out(ka_ulo_polygon_alloc(12));
    uint32_t switches[4], count = 0;
    ka_ulo_polygon_union_hull(a.get(), b.get(), out.get(), 1, switches, &count, 4, nullptr);
    // From b just (11, 9) and (11, 7) remain. Its (7, 3) is a close case: the edge (9, 4) -> (3,
    // 0) passes x = 7 at about y = 2.67, so the point is inside.
    ExpectVertices(out.get(), {{1, 9}, {11, 9}, {11, 7}, {9, 4}, {3, 0}, {1, 3}});
    ASSERT_EQ(2u, count);
    EXPECT_EQ(0u, switches[0]); // bridge (1, 9) -> (11, 9)
    EXPECT_EQ(2u, switches[1]); // bridge (11, 7) -> (9, 4)
}

TEST(PolygonUnion, RunningUnion)
{
    Polygon a = Square(0, 0, 2, 2, false), b = Square(1, 1, 3, 3, false);
    Polygon acc(ka_ulo_polygon_alloc(16)), scratch(ka_ulo_polygon_alloc(16));
    // The accumulator starts out empty, so the first call makes it equal to the operand. Later
    // calls merge into it with the help of the scratch polygon, which needs room for the merged
    // outline too.
    ka_ulo_polygon_union_accumulate(a.get(), scratch.get(), acc.get());
    ExpectVertices(acc.get(), {{0, 2}, {2, 2}, {2, 0}, {0, 0}});
    EXPECT_EQ(1u, acc->valid);
    ka_ulo_polygon_union_accumulate(b.get(), scratch.get(), acc.get());
    ExpectVertices(acc.get(), {{0, 2}, {1, 3}, {3, 3}, {3, 1}, {2, 0}, {0, 0}});
}

TEST(PolygonBlend, MeetsAtTheInterpolatedShape)
{
    Polygon a = Square(0, 0, 2, 2), b = Square(4, 1, 8, 5);
    // A moved square has four vertices, and the closing copy takes the fifth place.
    Polygon u(ka_ulo_polygon_alloc(12)), am(ka_ulo_polygon_alloc(5)), bm(ka_ulo_polygon_alloc(5));
    uint32_t switches[4], count = 0;
    ka_ulo_polygon_union_hull(a.get(), b.get(), u.get(), 1, switches, &count, 4, nullptr);
    ExpectVertices(u.get(), {{0, 2}, {4, 5}, {8, 5}, {8, 1}, {2, 0}, {0, 0}});
    ASSERT_EQ(2u, count);
    // The weight 0.25 moves a's vertices a quarter of the way and b's the remaining three
    // quarters, so partners meet. From (0, 2) toward (4, 5): 0 + 0.25 * 4 = 1 and 2 + 0.25 * 3 =
    // 2.75.
    ka_ulo_polygon_blend(a.get(), b.get(), am.get(), bm.get(), u.get(), switches, count, 0.25f);
    // Looks for a vertex at any position, since the blend's starting vertex is not part of what is
    // tested here.
    auto has = [](const ka_ulo_polygon *p, float x, float y) {
        for (int i = 0; i < p->count; ++i)
            if (std::fabs(p->vertices[i].x - x) < 1e-4f && std::fabs(p->vertices[i].y - y) < 1e-4f)
                return true;
        return false;
    };
    EXPECT_TRUE(has(am.get(), 1.0f, 2.75f)); // (0, 2) moved a quarter of the way
    EXPECT_TRUE(has(bm.get(), 1.0f, 2.75f)); // (4, 5) moved three quarters of the way
    EXPECT_EQ(4, am->count);
    EXPECT_EQ(1u, u->valid);
    EXPECT_EQ(1u, u->has_segments);

    // Fewer than two switches: nothing happens.
    Polygon keep(ka_ulo_polygon_alloc(5));
    ka_ulo_polygon_blend(a.get(), b.get(), keep.get(), bm.get(), u.get(), switches, 1, 0.25f);
    EXPECT_EQ(0, keep->count);
}

// A vertex of one gamut that lies on the other's chord has no way to travel: it stays where it is (moving it by a
// direction of no length would put it at the origin).
TEST(PolygonBlend, AVertexOnTheChordStaysInPlace)
{
    Polygon a = Square(0, 0, 2, 2), b = Square(1, 1, 3, 3);
    Polygon u(ka_ulo_polygon_alloc(12)), am(ka_ulo_polygon_alloc(5)), bm(ka_ulo_polygon_alloc(5));
    uint32_t switches[4], count = 0;
    ka_ulo_polygon_union_hull(a.get(), b.get(), u.get(), 1, switches, &count, 4, nullptr);
    // Needed before the blend, which does nothing with fewer than two switches.
    ASSERT_EQ(2u, count);
    // b's chord runs (1, 3) -> (3, 1), through a's vertex (2, 2).
    ka_ulo_polygon_blend(a.get(), b.get(), am.get(), bm.get(), u.get(), switches, count, 0.5f);
    auto has = [](const ka_ulo_polygon *p, float x, float y) {
        for (int i = 0; i < p->count; ++i)
            if (std::fabs(p->vertices[i].x - x) < 1e-4f && std::fabs(p->vertices[i].y - y) < 1e-4f)
                return true;
        return false;
    };
    ASSERT_EQ(4, am->count);
    EXPECT_TRUE(has(am.get(), 2.0f, 2.0f));
    EXPECT_TRUE(has(am.get(), 1.0f, 1.0f)); // (0, 0) moved halfway to the chord
    // The corner (0, 0) has itself moved to (1, 1), so a vertex found at the origin would have to
    // be one thrown there, such as (2, 2).
    EXPECT_FALSE(has(am.get(), 0.0f, 0.0f));
}
