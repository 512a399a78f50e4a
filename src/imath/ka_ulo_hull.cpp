/*
 * Builds clockwise convex polygons, with y pointing up, from point sets, merges two of them and
 * slides two toward each other. The hull builder gathers vertices in working lists carved from one
 * block and passes the finished list to ka_ulo_polygon_create. The union walks both polygons by
 * edge direction and records where the boundary changes polygon; the blend uses those records to
 * find the bridging edges, moves both polygons and runs the union again. The edge loops read a
 * closing copy of vertex 0 at vertices[count], so a polygon of count vertices occupies count + 1
 * points.
 */
#include "imath/ka_ulo_hull.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace
{

// Cross products, distances and slope differences up to about this size count as zero. The bound
// is absolute and does not scale with the coordinates.
constexpr float kEps = 1e-12f;

// Twice the signed area of the triangle a, b, q: positive when q lies left of the direction a to
// b, which is outside a clockwise edge. a = (0,0), b = (1,0), q = (0,1) gives 1.
float Cross(const ka_ulo_point &a, const ka_ulo_point &b, const ka_ulo_point &q)
{
    return (q.y - a.y) * (b.x - a.x) - (b.y - a.y) * (q.x - a.x);
}

// Compares exactly and ignores the id, so points with different ids can count as one position.
bool SamePosition(const ka_ulo_point &a, const ka_ulo_point &b)
{
    return a.x == b.x && a.y == b.y;
}

// Rounded up to a multiple of 8 so that the polygon placed behind the lists in caller memory keeps
// its alignment: 36 bytes become 40.
size_t ListBytes(int32_t n)
{
    return ((3 * static_cast<size_t>(n) * sizeof(ka_ulo_point)) + 7) & ~size_t{7};
}

// Working lists of the hull; every append is bounded by the input size.
struct HullLists
{
    // The lists are neighbouring runs of n points in one block. ExactHull relies on that when its
    // chain runs from inner on into hull.
    ka_ulo_point *outside;
    ka_ulo_point *inner;
    ka_ulo_point *hull;
    int32_t n;
    int32_t inner_len = 0;
    int32_t hull_len = 0;
    // Set in place of a write when a list is full; ka_ulo_convex_hull checks it once modes 1 and 2
    // have filled the hull list.
    bool overflow = false;

    void AppendHull(const ka_ulo_point &p)
    {
        if (hull_len >= n)
            overflow = true;
        else
            hull[hull_len++] = p;
    }
    void AppendInner(const ka_ulo_point &p)
    {
        if (inner_len >= n)
            overflow = true;
        else
            inner[inner_len++] = p;
    }
};

// Exact hull by a monotone chain rather than a recursive split along the extreme edges: a split that passes on
// only the points strictly inside the previous edge drops a hull vertex lying on that edge's extension when the
// extremes tie. Exact hull, clockwise, in the order of the extreme-edge walk: it ends with L (the first point of
// smallest x) when L is a vertex, else with the lowest point of the left edge that L lies on. Collinear and repeated
// points are left out; a repeated point keeps the id of its first occurrence. The sorted copy goes to the outside list,
// the chain to the inner and hull lists (2n points together), the result to the outside list.
int32_t ExactHull(HullLists &l, const ka_ulo_point *points, const ka_ulo_point &left)
{
    const int32_t n = l.n;
    ka_ulo_point *sorted = l.outside;
    for (int32_t i = 0; i < n; ++i)
    {
        sorted[i] = points[i];
        sorted[i].id = static_cast<uint32_t>(i); // input order, for the stable sort below
    }
    // The input index as last key puts the first occurrence of a repeated point in front of its
    // copies, and the pass below keeps the front one.
    std::sort(sorted, sorted + n, [](const ka_ulo_point &a, const ka_ulo_point &b) {
        return a.x < b.x || (a.x == b.x && (a.y < b.y || (a.y == b.y && a.id < b.id)));
    });
    int32_t m = 0;
    for (int32_t i = 0; i < n; ++i)
        if (m == 0 || !SamePosition(sorted[m - 1], sorted[i]))
            sorted[m++] = sorted[i];
    // The id field still holds the input index here; it is used to look up the caller's id and is
    // replaced by it.
    for (int32_t i = 0; i < m; ++i)
        sorted[i].id = points[sorted[i].id].id;
    if (m < 3)
        return 0;
    // Counter-clockwise chain: lower hull left to right, then upper hull right to left.
    ka_ulo_point *chain = l.inner;
    int32_t k = 0;
    auto turn = [](const ka_ulo_point &o, const ka_ulo_point &a, const ka_ulo_point &b) {
        return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
    };
    for (int32_t i = 0; i < m; ++i)
    {
        // Popping on a zero turn as well as on a right turn is what removes collinear points:
        // (0,0), (1,0), (2,0) turn by 0, so (1,0) goes.
        while (k >= 2 && turn(chain[k - 2], chain[k - 1], sorted[i]) <= kEps)
            --k;
        chain[k++] = sorted[i];
    }
    // Starts one left of the rightmost point, which already ends the lower chain; lower = k + 1
    // stops the pops from eating into that chain. The first pass leaves at most m entries and this
    // one adds at most m - 1, which fits the 2n points of inner and hull.
    for (int32_t i = m - 2, lower = k + 1; i >= 0; --i)
    {
        while (k >= lower && turn(chain[k - 2], chain[k - 1], sorted[i]) <= kEps)
            --k;
        chain[k++] = sorted[i];
    }
    const int32_t count = k - 1; // the last entry repeats the first
    // Points that all lie on one line end up here with count 2, just the two ends.
    if (count < 3)
        return 0;
    // chain[0] is the lowest point of smallest x. Clockwise is the chain reversed; the walk ends with L, or with
    // chain[0] when L lies inside the left edge.
    int32_t last = 0;
    for (int32_t i = 0; i < count; ++i)
        if (SamePosition(chain[i], left))
            last = i;
    ka_ulo_point *out = l.outside;
    // The sorted copy is no longer needed, so its list can take the result. Adding 2 * count keeps
    // the index from going negative, and the last step lands on chain[last]: count = 4 and last =
    // 0 read 3, 2, 1, 0.
    for (int32_t t = 0; t < count; ++t)
        out[t] = chain[(last - 1 - t + 2 * count) % count];
    return count;
}

// One extreme edge (a, b) of the mode-1 hull: a, then the candidate farthest outside the edge when one lies more
// than 0.0001 out; the candidates inside go to the inner list for the next edge.
void ka_ulo_hull_edge_apex(HullLists &l, const ka_ulo_point &a, const ka_ulo_point &b, const ka_ulo_point *cand,
                           int32_t count)
{
    // Cross is the distance from the edge times the edge's length, so the cutoff applies to that
    // product. For one edge it still ranks candidates by distance, and a tie keeps the earlier
    // one.
    float best = 0.0001f;
    bool have = false;
    ka_ulo_point f{};
    for (int32_t t = 0; t < count; ++t)
    {
        // Taken by value because cand can be the inner list itself, which AppendInner refills from
        // the front. The write position never passes t, so no unread candidate is lost.
        const ka_ulo_point q = cand[t];
        const float s = Cross(a, b, q);
        // Points on the edge or outside it are not handed to the next edge.
        if (s < 0.0f)
            l.AppendInner(q);
        if (s > best)
        {
            best = s;
            f = q;
            have = true;
        }
    }
    l.AppendHull(a);
    if (have)
        l.AppendHull(f);
}

struct FreeDeleter
{
    void operator()(void *p) const
    {
        std::free(p);
    }
};

// Writes of the union, bounded by the output's vertex capacity.
struct UnionOut
{
    ka_ulo_polygon *p;
    bool overflow = false;
    void Set(int32_t i, const ka_ulo_point &v)
    {
        if (i < 0 || i >= p->vertex_capacity)
            overflow = true;
        else
            p->vertices[i] = v;
    }
    // Reading out of range yields a zero point, so the collinearity test can still run after a
    // refused write; the merge loop then ends on the overflow flag.
    const ka_ulo_point &At(int32_t i) const
    {
        static const ka_ulo_point none{};
        return (i >= 0 && i < p->vertex_capacity) ? p->vertices[i] : none;
    }
};

// Removes the vertices that lie on the line through their neighbours (the first vertex, the leftmost, never
// does) and keeps the recorded switch positions on the vertices that remain.
void RemoveCollinear(ka_ulo_polygon *p, uint32_t *switches, uint32_t switch_count)
{
    ka_ulo_point *v = p->vertices;
    int32_t r = 1;
    while (p->count > 3 && r < p->count)
    {
        const ka_ulo_point &next = r + 1 < p->count ? v[r + 1] : v[0];
        if (!SamePosition(v[r - 1], v[r]) && std::fabs(Cross(v[r - 1], next, v[r])) > kEps)
        {
            ++r;
            continue;
        }
        // The shift also pulls down the closing copy at v[count], so that copy must be in place
        // before the call.
        for (int32_t t = r; t < p->count; ++t)
            v[t] = v[t + 1];
        --p->count;
        // Positions at or behind the removed slot drop by one: with r = 3, {2, 5} becomes {2, 4}.
        // A bridge that started at the removed vertex then starts at the one before it.
        for (uint32_t s = 0; s < switch_count; ++s)
            if (switches[s] >= static_cast<uint32_t>(r))
                --switches[s];
        // The previous vertex has a new neighbour and may have become collinear itself, so it is
        // tested again.
        r = std::max(r - 1, 1);
    }
    v[p->count] = v[0];
}

// Empties the polygon and clears its flags; the vertex storage and capacities are left as they
// are.
void Fail(ka_ulo_polygon *out)
{
    out->count = 0;
    out->valid = 0;
    out->has_segments = 0;
}

// Slides each vertex of src along its ray toward the chord and writes the result to dst. The ray
// runs through the apex where the bridges meet, or parallel to bridge1 when they do not meet. dst
// needs room for src->count + 1 vertices, which ka_ulo_polygon_blend checks.
void MoveToward(const ka_ulo_polygon *src, ka_ulo_polygon *dst, const ka_ulo_segment &bridge1, bool parallel,
                bool vertical, const ka_ulo_point &apex, const ka_ulo_segment &chord, float w)
{
    // Starting from vertex 0 means that a first ray without a crossing has distance 0 and leaves
    // that vertex in place.
    ka_ulo_point y{};
    if (src->count > 0)
        y = src->vertices[0];
    for (int32_t i = 0; i < src->count; ++i)
    {
        const ka_ulo_point p = src->vertices[i];
        ka_ulo_point aim = apex;
        if (parallel)
        {
            if (vertical)
                aim = {p.x, p.y + 1.0f, 0};
            else
            {
                // The line a*x + b*y + c = 0 through p with the bridge's slope, evaluated one unit
                // further right. With a = 1, b = -2 and p = (0,0), aim is (1, 0.5).
                const float c = -(bridge1.a * p.x + bridge1.b * p.y);
                aim = {p.x + 1.0f, -(bridge1.a * (p.x + 1.0f) + c) / bridge1.b, 0};
            }
        }
        ka_ulo_segment ray{};
        ka_ulo_segment_init(&p, &aim, &ray);
        // A ray parallel to the chord keeps the previous crossing.
        ka_ulo_line_intersection(&ray, &chord, &y);
        const float d = std::sqrt((p.x - y.x) * (p.x - y.x) + (p.y - y.y) * (p.y - y.y));
        // The side of the crossing decides the share: w when the chord is to the right, 1 - w
        // otherwise, so the two polygons meet at a common place. For w = 0.25, p = (0,1) with
        // crossing (4,1) moves to (1,1), and p = (5,1) with crossing (1,1) moves by 3 to (2,1).
        const float f = y.x > p.x ? w * d : (1.0f - w) * d;
        // A vertex already on the chord stays where it is.
        ka_ulo_point moved{p.x, p.y, 0};
        if (d >= kEps)
            moved = {p.x + (y.x - p.x) / d * f, p.y + (y.y - p.y) / d * f, 0};
        dst->vertices[i] = moved;
    }
    dst->count = src->count;
    dst->valid = 1;
    dst->has_segments = 0;
    // Closed first, then rotated, because the union that follows expects its inputs to start at
    // the leftmost vertex.
    dst->vertices[dst->count] = dst->vertices[0];
    ka_ulo_polygon_rotate_to_leftmost(dst);
}

} // namespace

size_t ka_ulo_convex_hull_memory_size(int32_t n)
{
    if (n < 0)
        return 0;
    // Must agree with the layout in ka_ulo_convex_hull: the lists first, the polygon at offset
    // ListBytes(n).
    return ListBytes(n) + ka_ulo_polygon_storage_size(n);
}

ka_ulo_polygon *ka_ulo_convex_hull(const ka_ulo_point *points, int32_t n, uint32_t with_segments, void *memory,
                                   size_t memory_size, uint32_t mode)
{
    // The upper limit also keeps sums such as 2 * n and 2 * count well inside int32_t.
    if (points == nullptr || n < 3 || n > (1 << 20))
        return nullptr;
    std::unique_ptr<ka_ulo_point[], FreeDeleter> owned;
    ka_ulo_point *lists;
    void *poly_memory = nullptr;
    size_t poly_size = 0;
    if (memory != nullptr)
    {
        if (memory_size < ka_ulo_convex_hull_memory_size(n) ||
            reinterpret_cast<uintptr_t>(memory) % alignof(ka_ulo_polygon) != 0)
            return nullptr;
        lists = static_cast<ka_ulo_point *>(memory);
        poly_memory = static_cast<char *>(memory) + ListBytes(n);
        poly_size = memory_size - ListBytes(n);
    }
    else
    {
        // Without caller memory the lists are temporary and are released on every return by owned,
        // while poly_memory stays null for ka_ulo_polygon_create.
        owned.reset(static_cast<ka_ulo_point *>(std::malloc(3 * static_cast<size_t>(n) * sizeof(ka_ulo_point))));
        if (!owned)
            return nullptr;
        lists = owned.get();
    }
    HullLists l{lists, lists + n, lists + 2 * n, n};

    // Leftmost, topmost, rightmost and lowest point. The strict comparisons keep the first point
    // in input order on a tie, and ExactHull's starting order depends on that choice of L.
    ka_ulo_point L{1e20f, 1e20f, 0}, T{-1e20f, -1e20f, 0}, R{-1e20f, -1e20f, 0}, D{1e20f, 1e20f, 0};
    for (int32_t i = 0; i < n; ++i)
    {
        const ka_ulo_point &q = points[i];
        if (q.x < L.x)
            L = q;
        if (q.y > T.y)
            T = q;
        if (q.x > R.x)
            R = q;
        if (q.y < D.y)
            D = q;
    }
    if (mode == 0)
    {
        const int32_t count = ExactHull(l, points, L);
        if (count < 3)
            return nullptr;
        return ka_ulo_polygon_create(l.outside, count, with_segments, poly_memory, poly_size);
    }
    if (mode == 1)
    {
        // The extremes in clockwise order, so a positive Cross is outside for each of these edges.
        const ka_ulo_point edges[4][2] = {{L, T}, {T, R}, {R, D}, {D, L}};
        bool first = true;
        for (const auto &edge : edges)
        {
            // One point can be extreme in two directions, such as a top left corner; its edge has
            // no length and is skipped, and the next edge adds the point.
            if (SamePosition(edge[0], edge[1]))
                continue;
            const ka_ulo_point *cand = points;
            int32_t count = n;
            // Later edges look at the points strictly inside the edge before, a list that shrinks
            // from edge to edge. When that list is empty the scan goes over the full input again.
            if (!first && l.inner_len > 0)
            {
                cand = l.inner;
                count = l.inner_len;
            }
            first = false;
            l.inner_len = 0;
            ka_ulo_hull_edge_apex(l, edge[0], edge[1], cand, count);
        }
    }
    else if (mode == 2)
    {
        // Each extreme is compared with the one before it on the walk, so a corner shared by two
        // neighbours is added once. With T equal to L the result is R, D, L.
        if (!SamePosition(T, L))
            l.AppendHull(T);
        if (!SamePosition(R, T))
            l.AppendHull(R);
        if (!SamePosition(D, R))
            l.AppendHull(D);
        if (!SamePosition(L, D))
            l.AppendHull(L);
    }
    if (l.overflow || l.hull_len < 3)
        return nullptr;
    return ka_ulo_polygon_create(l.hull, l.hull_len, with_segments, poly_memory, poly_size);
}

void ka_ulo_polygon_union_hull(const ka_ulo_polygon *p, const ka_ulo_polygon *q, ka_ulo_polygon *out,
                               uint32_t with_segments, uint32_t *switches, uint32_t *switch_count,
                               uint32_t switch_capacity, uint32_t *which)
{
    // A refused call returns before anything is written, so out and the switch list keep their
    // former contents.
    if (p == nullptr || q == nullptr || out == nullptr || !p->valid || !q->valid || p->vertices == nullptr ||
        q->vertices == nullptr || out->vertices == nullptr || out == p || out == q)
        return;
    const bool record = switches != nullptr && switch_count != nullptr;
    if (record)
        *switch_count = 0;
    const ka_ulo_polygon *A = p, *B = q;
    uint32_t w = 1;
    // A becomes the polygon whose start is further left, or higher at equal x; a full tie goes to
    // p. That start lies on the union's boundary, so the walk can begin there.
    if (!(p->vertices[0].x < q->vertices[0].x ||
          (p->vertices[0].x == q->vertices[0].x && p->vertices[0].y >= q->vertices[0].y)))
    {
        A = q;
        B = p;
        w = 2;
    }
    if (which != nullptr)
        *which = w;
    UnionOut o{out};
    // When either input has fewer than three vertices the merge is skipped, and the vertices
    // already in out go through the closing steps below.
    int32_t count = out->count;
    if (A->count >= 3 && B->count >= 3)
    {
        const int32_t na = A->count, nb = B->count;
        const ka_ulo_point *a = A->vertices, *b = B->vertices;
        int32_t i = 0, j = 0, k = 0;
        bool on_a = true, advanced = false;
        int prev = -1; // unset, then 0 or 1
        float dax = 0, day = 0, dbx = 0, dby = 0;
        for (;;)
        {
            // An exhausted polygon keeps its last edge direction, while its cursor rests on the
            // closing copy.
            if (i < na)
            {
                dax = a[i + 1].x - a[i].x;
                day = a[i + 1].y - a[i].y;
            }
            if (j < nb)
            {
                dbx = b[j + 1].x - b[j].x;
                dby = b[j + 1].y - b[j].y;
            }
            // Positive when A's edge comes before B's in clockwise order. With A's edge (1,0) and
            // B's (0,-1) it is 1, so A advances; parallel edges advance B.
            const float c = dbx * day - dax * dby;
            const bool take_b = (c <= kEps && j < nb) || (c > kEps && i >= na);
            o.Set(k, on_a ? a[i] : b[j]);
            ka_ulo_point S, T, V;
            bool flag;
            if (take_b)
            {
                S = b[j];
                T = b[j + 1];
                V = a[i];
                // In both branches flag means that A is the outer polygon along this edge
                // direction: here A's vertex lies outside B's edge, below B's vertex does not lie
                // outside A's.
                flag = Cross(S, T, V) > kEps;
                ++j;
                // Tells whether the polygon now on the boundary moved. If it did not, the next
                // round writes the same vertex to the same slot.
                advanced = !on_a;
            }
            else
            {
                S = a[i];
                T = a[i + 1];
                V = b[j];
                flag = Cross(S, T, V) <= kEps;
                ++i;
                advanced = on_a;
            }
            int32_t m = k;
            // A vertex collinear between its neighbours is dropped; the newest vertex takes its slot.
            if (k > 1 && std::fabs(Cross(o.At(k - 2), o.At(k - 1), o.At(k))) <= kEps)
            {
                m = k - 1;
                o.Set(m, o.At(k));
                // A bridge that started at the dropped vertex now starts at the one before it, on the same line.
                for (uint32_t t = 0; record && t < *switch_count; ++t)
                    if (switches[t] == static_cast<uint32_t>(m))
                        switches[t] = static_cast<uint32_t>(m - 1);
            }
            bool switched = false;
            // The boundary changes polygon when the outer one changes. In the first round prev is
            // unset and the walk is on A, so it goes to B when the vertex is clearly off the edge,
            // or when it is on the line but left of the edge's end.
            if (flag && prev == 0)
            {
                switched = true;
                on_a = true;
            }
            else if (!flag && (prev == 1 || (prev == -1 && (std::fabs(Cross(S, T, V)) > kEps || V.x < T.x))))
            {
                switched = true;
                on_a = false;
            }
            const bool done = i >= na && j >= nb;
            if (!switched)
            {
                if (done)
                {
                    // The last edge ends at a closing copy, so count becomes the index of that
                    // copy and thereby the number of vertices.
                    if (advanced && !SamePosition(o.At(m), T))
                        o.Set(++m, T);
                    count = m;
                    break;
                }
            }
            else
            {
                // Position m is where the bridge starts, and its other end follows at m + 1.
                // Switches beyond the capacity are not recorded.
                if (record && *switch_count < switch_capacity)
                    switches[(*switch_count)++] = static_cast<uint32_t>(m);
                if (advanced || std::fabs(Cross(S, T, o.At(m))) <= kEps)
                {
                    if (done && !SamePosition(o.At(m), V))
                        o.Set(++m, V);
                }
                else
                {
                    // The polygon being entered has already moved past S, so S is added now as the
                    // far end of the bridge. In the branch above, the next round writes the far
                    // end.
                    o.Set(++m, S);
                }
                advanced = true;
            }
            prev = flag ? 1 : 0;
            count = m;
            k = advanced ? m + 1 : m;
            if (done || o.overflow)
                break;
        }
    }
    if (count < 0 || count >= out->vertex_capacity)
        o.overflow = true;
    // Makes vertices[count] equal vertices[0], which RemoveCollinear and later readers of the
    // polygon expect.
    if (!o.overflow && !SamePosition(out->vertices[count], out->vertices[0]))
        o.Set(++count, out->vertices[0]);
    if (o.overflow)
    {
        Fail(out);
        return;
    }
    out->count = count;
    // The loop compares a vertex only with the two written before it, so this pass catches what is
    // left, including collinear vertices around the closing point.
    RemoveCollinear(out, record ? switches : nullptr, record ? *switch_count : 0);
    count = out->count;
    out->has_segments = 0;
    if (with_segments)
    {
        if (out->segments == nullptr || out->segment_capacity < count)
        {
            Fail(out);
            return;
        }
        // A segment that cannot be formed does not advance built, so the next one takes its slot
        // and the list stays without gaps.
        int32_t built = 0;
        for (int32_t t = 0; t < count; ++t)
            if (ka_ulo_segment_init(&out->vertices[t], &out->vertices[(t + 1) % count], &out->segments[built]) ==
                ka_err_none)
                ++built;
        out->has_segments = 1;
    }
    out->valid = 1;
}

void ka_ulo_polygon_union_accumulate(const ka_ulo_polygon *next, ka_ulo_polygon *scratch, ka_ulo_polygon *accumulator)
{
    if (next == nullptr || scratch == nullptr || accumulator == nullptr || next->vertices == nullptr ||
        scratch->vertices == nullptr || accumulator->vertices == nullptr || next->count < 0 || accumulator->count < 0)
        return;
    // The first polygon is copied as it is, closing vertex included, hence the room for count + 1.
    if (!accumulator->valid)
    {
        if (next->count + 1 > accumulator->vertex_capacity)
        {
            Fail(accumulator);
            return;
        }
        accumulator->count = next->count;
        accumulator->valid = next->valid;
        accumulator->has_segments = 0;
        std::memcpy(accumulator->vertices, next->vertices, (next->count + 1) * sizeof(ka_ulo_point));
        return;
    }
    if (accumulator->count + 1 > scratch->vertex_capacity)
        return;
    scratch->count = accumulator->count;
    scratch->valid = accumulator->valid;
    scratch->has_segments = 0;
    // The union refuses an output that is also an input, so the running result is moved to scratch
    // and merged back from there.
    std::memcpy(scratch->vertices, accumulator->vertices, (accumulator->count + 1) * sizeof(ka_ulo_point));
    ka_ulo_polygon_union_hull(scratch, next, accumulator, 0, nullptr, nullptr, 0, nullptr);
}

void ka_ulo_polygon_blend(const ka_ulo_polygon *a, const ka_ulo_polygon *b, ka_ulo_polygon *a_moved,
                          ka_ulo_polygon *b_moved, ka_ulo_polygon *union_io, const uint32_t *switches,
                          uint32_t switch_count, float w)
{
    if (a == nullptr || b == nullptr || a_moved == nullptr || b_moved == nullptr || union_io == nullptr ||
        switches == nullptr || switch_count < 2 || a->vertices == nullptr || b->vertices == nullptr ||
        a_moved->vertices == nullptr || b_moved->vertices == nullptr || union_io->vertices == nullptr || a->count < 1 ||
        b->count < 0)
        return;
    // The first switch leaves the polygon the union started on and the second returns to it. The
    // roles below therefore hold when a is that polygon, the one reported through which.
    const uint32_t s0 = switches[0], s1 = switches[1];
    // The bridges and chords read union vertices s + 1, at most the closing copy.
    if (static_cast<int64_t>(s0) + 1 > union_io->count || static_cast<int64_t>(s1) + 1 > union_io->count ||
        a_moved->vertex_capacity < a->count + 1 || b_moved->vertex_capacity < b->count + 1)
        return;
    const ka_ulo_point *u = union_io->vertices;
    ka_ulo_segment bridge1{}, bridge2{};
    ka_ulo_segment_init(&u[s0], &u[s0 + 1], &bridge1);
    ka_ulo_segment_init(&u[s1], &u[s1 + 1], &bridge2);
    const bool vertical1 = std::fabs(bridge1.b) < kEps && std::fabs(bridge1.a) > kEps;
    const bool vertical2 = std::fabs(bridge2.b) < kEps && std::fabs(bridge2.a) > kEps;
    bool parallel = vertical1 && vertical2;
    // Compares slopes as a/b, which is reached only when neither bridge is vertical; one vertical
    // bridge alone leaves parallel false.
    if (!vertical1 && !vertical2)
        parallel = std::fabs(bridge1.a / bridge1.b - bridge2.a / bridge2.b) <= kEps;
    ka_ulo_point apex{0.0f, 0.0f, 0};
    if (!parallel)
        ka_ulo_line_intersection(&bridge1, &bridge2, &apex);
    // chord_b joins the two bridge ends on b and chord_a the two on a. Each polygon is moved
    // toward the chord of the other.
    ka_ulo_segment chord_b{}, chord_a{};
    ka_ulo_segment_init(&u[s0 + 1], &u[s1], &chord_b);
    ka_ulo_segment_init(&u[s0], &u[s1 + 1], &chord_a);
    MoveToward(a, a_moved, bridge1, parallel, vertical1, apex, chord_b, w);
    // An empty b leaves the vertices already in b_moved as they are, apart from closing and
    // rotating them.
    if (b->count == 0)
    {
        if (b_moved->count >= 0 && b_moved->count < b_moved->vertex_capacity)
            b_moved->vertices[b_moved->count] = b_moved->vertices[0];
        ka_ulo_polygon_rotate_to_leftmost(b_moved);
    }
    else
    {
        MoveToward(b, b_moved, bridge1, parallel, vertical1, apex, chord_a, w);
    }
    // Overwrites the vertices that u points to, so the bridges and chords have to be computed
    // before this call. Segments are requested, so union_io needs segment storage.
    ka_ulo_polygon_union_hull(a_moved, b_moved, union_io, 1, nullptr, nullptr, 0, nullptr);
}
