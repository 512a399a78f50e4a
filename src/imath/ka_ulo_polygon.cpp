/*
 * Builds closed polygons in one block of memory and measures, queries and clips them. A polygon
 * stores its corners followed by a copy of the first, so edge loops read vertex i + 1 without
 * wrapping; whatever changes the corners has to renew that copy. Edge segments are optional, and
 * the inside test and closest point search do nothing useful without them. Create and alloc lay
 * header, vertices and segments out in a row, while attach points a polygon at arrays owned by the
 * caller. The external flag records that ownership and decides whether free releases anything.
 */
#include "imath/ka_ulo_polygon.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace
{

constexpr float kEps = 1e-12f;

// Rounded up to a multiple of 8 so that the vertex array behind the header starts on an 8-byte
// step.
size_t HeaderSize()
{
    return (sizeof(ka_ulo_polygon) + 7) & ~size_t{7};
}

// Needs room for count + 1 vertices. It must run after each change to the first vertex or to
// count.
void Close(ka_ulo_polygon *p)
{
    p->vertices[p->count] = p->vertices[0];
}

} // namespace

// Counts n + 1 vertices, because of the closing copy, but only n segments. A caller supplying its
// own memory to create must provide at least this much.
size_t ka_ulo_polygon_storage_size(int32_t n)
{
    if (n < 0)
        return 0;
    return HeaderSize() + (static_cast<size_t>(n) + 1) * sizeof(ka_ulo_point) + n * sizeof(ka_ulo_segment);
}

ka_ulo_polygon *ka_ulo_polygon_create(const ka_ulo_point *points, int32_t n, uint32_t with_segments, void *memory,
                                      size_t memory_size)
{
    if (points == nullptr || n < 3 || n > (1 << 24))
        return nullptr;
    const size_t need = ka_ulo_polygon_storage_size(n);
    void *storage = memory;
    if (memory != nullptr)
    {
        // The block is used directly as the header, so it must be aligned for it as well as large
        // enough.
        if (memory_size < need || reinterpret_cast<uintptr_t>(memory) % alignof(ka_ulo_polygon) != 0)
            return nullptr;
    }
    else
    {
        storage = std::malloc(need);
        if (storage == nullptr)
            return nullptr;
    }
    auto *p = static_cast<ka_ulo_polygon *>(storage);
    auto *base = static_cast<char *>(storage) + HeaderSize();
    // Memory passed in stays the caller's, and ka_ulo_polygon_free will leave it alone.
    p->external = memory != nullptr ? 1 : 0;
    p->count = 0;
    p->has_segments = 0;
    p->valid = 0;
    p->vertices = reinterpret_cast<ka_ulo_point *>(base);
    p->segments = reinterpret_cast<ka_ulo_segment *>(base + (static_cast<size_t>(n) + 1) * sizeof(ka_ulo_point));
    p->vertex_capacity = n + 1;
    p->segment_capacity = n;
    if (!with_segments)
    {
        std::memcpy(p->vertices, points, n * sizeof(ka_ulo_point));
        p->count = n;
    }
    else
    {
        int32_t k = 0;
        for (int32_t i = 0; i < n; ++i)
        {
            p->vertices[k] = points[i];
            // When no segment can be made for an edge, k stays put and the next point overwrites
            // this slot, so the corner is dropped. Vertices and segments thus share one index, and
            // count can end up smaller than n.
            if (ka_ulo_segment_init(&points[i], &points[(i + 1) % n], &p->segments[k]) == ka_err_none)
                ++k;
        }
        // Too few usable edges are left to enclose anything. Only storage allocated here is
        // released.
        if (k < 3)
        {
            if (memory == nullptr)
                std::free(storage);
            return nullptr;
        }
        p->count = k;
        p->has_segments = 1;
    }
    p->valid = 1;
    Close(p);
    return p;
}

// Makes an empty, zeroed polygon to be filled later, for instance as output of the clipping. The
// capacity includes the slot for the closing copy, so a capacity of 5 holds 4 corners there.
ka_ulo_polygon *ka_ulo_polygon_alloc(int32_t vertex_capacity)
{
    if (vertex_capacity < 1 || vertex_capacity > (1 << 24))
        return nullptr;
    const size_t bytes =
        HeaderSize() + static_cast<size_t>(vertex_capacity) * (sizeof(ka_ulo_point) + sizeof(ka_ulo_segment));
    void *storage = std::calloc(1, bytes);
    if (storage == nullptr)
        return nullptr;
    auto *p = static_cast<ka_ulo_polygon *>(storage);
    auto *base = static_cast<char *>(storage) + HeaderSize();
    ka_ulo_polygon_attach(p, reinterpret_cast<ka_ulo_point *>(base), vertex_capacity,
                          reinterpret_cast<ka_ulo_segment *>(base + vertex_capacity * sizeof(ka_ulo_point)),
                          vertex_capacity);
    // Must come after attach, which marks the arrays as external; otherwise free would skip this
    // block and leak it.
    p->external = 0;
    return p;
}

// Only redirects the pointers and empties the polygon: arrays it used before are not released. A
// null array gets capacity 0 whatever the caller passed.
void ka_ulo_polygon_attach(ka_ulo_polygon *p, ka_ulo_point *vertices, int32_t vertex_capacity, ka_ulo_segment *segments,
                           int32_t segment_capacity)
{
    if (p == nullptr)
        return;
    p->vertices = vertices;
    p->segments = segments;
    p->vertex_capacity = vertices != nullptr ? vertex_capacity : 0;
    p->segment_capacity = segments != nullptr ? segment_capacity : 0;
    p->count = 0;
    p->external = 1;
    p->has_segments = 0;
    p->valid = 0;
}

// One call releases everything, as header, vertices and segments share a single block.
void ka_ulo_polygon_free(ka_ulo_polygon *p)
{
    if (p != nullptr && p->external == 0)
        std::free(p);
}

// Looks at the corner count and the vertex pointer only, not at the valid field that the area and
// inside tests go by.
uint32_t ka_ulo_polygon_is_valid(const ka_ulo_polygon *p)
{
    return p != nullptr && p->count >= 3 && p->vertices != nullptr ? 1 : 0;
}

// Shoelace sum whose sign depends on the direction of the corners. (0, 0), (0, 1), (1, 1), (1, 0)
// sums to 2 and gives an area of 1; the same square listed the other way round sums to -2 and is
// reported as 0.
float ka_ulo_polygon_area(const ka_ulo_polygon *p)
{
    if (p == nullptr || !p->valid || p->vertices == nullptr || p->count < 1)
        return 0.0f;
    float sum = 0.0f;
    for (int32_t i = 0; i < p->count; ++i)
    {
        const ka_ulo_point &a = p->vertices[i], &b = p->vertices[i + 1];
        sum += a.y * b.x - a.x * b.y;
    }
    return std::max(sum * 0.5f, 0.0f);
}

// area should come from ka_ulo_polygon_area for the same polygon, because the sums here carry the
// same sign and scale. For the unit square above, sx is 1 + 2 = 3, and 3 / (6 * 1) = 0.5. An area
// of 0 leaves the result at the origin.
ka_ulo_point *ka_ulo_polygon_centroid(ka_ulo_point *out, const ka_ulo_polygon *p, float area)
{
    *out = {0.0f, 0.0f, 0};
    if (p == nullptr || p->count < 3 || p->vertices == nullptr || area == 0.0f)
        return out;
    float sx = 0.0f, sy = 0.0f;
    for (int32_t i = 0; i < p->count; ++i)
    {
        const ka_ulo_point &a = p->vertices[i], &b = p->vertices[i + 1];
        const float c = a.y * b.x - a.x * b.y;
        sx += (a.x + b.x) * c;
        sy += (a.y + b.y) * c;
    }
    out->x = sx / (6.0f * area);
    out->y = sy / (6.0f * area);
    return out;
}

// Compares the distance from centre to the closest edge with the one a regular polygon would have,
// given the same number of corners and the same farthest corner. For a unit square about its
// middle both are 0.5, so the result is 1; off-centre or uneven shapes score lower.
float ka_ulo_polygon_roundness(const ka_ulo_polygon *p, const ka_ulo_point *centre)
{
    if (p == nullptr || p->count < 3 || p->vertices == nullptr || centre == nullptr)
        return 0.0f;
    // Starting at 1 means that a larger edge distance counts as 1.
    float nearest = 1.0f, far2 = 0.0f;
    for (int32_t i = 0; i < p->count; ++i)
    {
        ka_ulo_segment edge{};
        edge.start_point = p->vertices[i];
        edge.end_point = p->vertices[i + 1];
        nearest = std::min(nearest, ka_ulo_point_segment_line_distance(centre, &edge));
        const float dx = p->vertices[i].x - centre->x, dy = p->vertices[i].y - centre->y;
        far2 = std::max(far2, dx * dx + dy * dy);
    }
    const float r = std::cos(3.14159265f / static_cast<float>(p->count)) * std::sqrt(far2);
    // All corners coincide with the centre, so there is nothing to divide by.
    if (r < kEps || far2 <= 0.0f)
        return 1.0f;
    return std::min(1.0f, nearest / r);
}

// Order of the results is largest y, largest x, smallest y, smallest x. Among equal points the
// first one wins. With no points, out keeps the huge start coordinates, and the id fields are not
// set.
void ka_ulo_points_extremes(const ka_ulo_point *points, int32_t n, ka_ulo_point out[4])
{
    out[0].x = out[0].y = out[1].x = out[1].y = -1e20f;
    out[2].x = out[2].y = out[3].x = out[3].y = 1e20f;
    if (points == nullptr)
        return;
    for (int32_t i = 0; i < n; ++i)
    {
        const ka_ulo_point &q = points[i];
        if (q.y > out[0].y)
            out[0] = q;
        if (q.x > out[1].x)
            out[1] = q;
        if (q.y < out[2].y)
            out[2] = q;
        if (q.x < out[3].x)
            out[3] = q;
    }
}

void ka_ulo_polygon_rotate_to_leftmost(ka_ulo_polygon *p)
{
    if (p == nullptr || p->count < 3 || p->vertices == nullptr)
        return;
    int32_t best = 0;
    for (int32_t i = 1; i < p->count; ++i)
    {
        const ka_ulo_point &v = p->vertices[i], &b = p->vertices[best];
        // Equal x is decided by the larger y, which makes the starting corner unambiguous for
        // distinct points.
        if (v.x < b.x || (v.x == b.x && v.y > b.y))
            best = i;
    }
    if (best == 0)
        return;
    // Only the count real corners are rotated, not the closing copy, which is then rewritten from
    // the new first corner. With 4 corners and best = 2 the order becomes 2, 3, 0, 1, so the
    // direction of the outline is kept.
    std::rotate(p->vertices, p->vertices + best, p->vertices + p->count);
    Close(p);
    // Keep segment i running from vertex i to vertex i + 1.
    if (p->has_segments && p->segments != nullptr)
        std::rotate(p->segments, p->segments + best, p->segments + p->count);
}

// Counts the edges crossed on one side of q at its height; an odd number means inside.
// min_distance gets the smallest distance to an edge but not more than 1, and stays at 1 when the
// polygon cannot be tested.
uint32_t ka_ulo_point_in_polygon(const ka_ulo_polygon *p, const ka_ulo_point *q, float *min_distance)
{
    if (min_distance != nullptr)
        *min_distance = 1.0f;
    if (p == nullptr || q == nullptr || !p->valid || p->count < 1 || !p->has_segments || p->segments == nullptr)
        return 0;
    uint32_t crossings = 0;
    for (int32_t i = 0; i < p->count; ++i)
    {
        const ka_ulo_segment &s = p->segments[i];
        const ka_ulo_point &a = p->vertices[i], &b = p->vertices[i + 1];
        const bool right = ka_ulo_point_right_of_segment(&s, q) != 0;
        const float d = ka_ulo_segment_line_distance(q, &s);
        if (min_distance != nullptr && d < *min_distance)
            *min_distance = d;
        // The lower end of an edge counts and the upper end does not, so a corner exactly at the
        // height of q is not counted twice where an outline passes through it. Horizontal edges
        // never match. The side test is reversed for falling edges because their direction is
        // reversed.
        if ((a.y <= q->y && q->y < b.y && right) || (b.y <= q->y && q->y < a.y && !right))
            ++crossings;
    }
    return crossings & 1;
}

void ka_ulo_polygon_closest_point(const ka_ulo_polygon *p, const ka_ulo_point *q, ka_ulo_point *out, float *distance,
                                  uint32_t *inside)
{
    if (p == nullptr || q == nullptr || out == nullptr || distance == nullptr || inside == nullptr ||
        !p->has_segments || p->segments == nullptr || p->count < 1)
        return;
    const int32_t n = p->count;
    int32_t best = -1;
    float best_d2 = 1e10f;
    for (int32_t i = 0; i < n; ++i)
    {
        const ka_ulo_segment &prev = p->segments[(i + n - 1) % n], &cur = p->segments[i];
        // A corner is a candidate only if q is not to the right of both edges meeting there. For a
        // point to the right of all edges best stays -1 and the point is taken as inside.
        if (ka_ulo_point_right_of_segment(&prev, q) && ka_ulo_point_right_of_segment(&cur, q))
            continue;
        const float dx = cur.start_point.x - q->x, dy = cur.start_point.y - q->y;
        const float d2 = dx * dx + dy * dy;
        if (d2 < best_d2)
        {
            best_d2 = d2;
            best = i;
        }
    }
    if (best < 0)
    {
        *out = *q;
        *inside = 1;
        return;
    }
    *inside = 0;
    const ka_ulo_segment &prev = p->segments[(best + n - 1) % n], &next = p->segments[best];
    bool found = false;
    // The closest point is looked for on the two edges that meet at the nearest corner, skipping
    // an edge q is to the right of. If neither projection is accepted, the corner itself is the
    // answer.
    for (const ka_ulo_segment *s : {&prev, &next})
    {
        if (ka_ulo_point_right_of_segment(s, q))
            continue;
        ka_ulo_point foot{};
        uint32_t in = 0;
        ka_ulo_segment_project_point(s, q, &foot, distance, &in);
        if (in)
        {
            out->x = foot.x;
            out->y = foot.y;
            found = true;
            break;
        }
    }
    if (!found)
        *out = prev.end_point;
    *distance = ka_ulo_point_distance(out, q);
}

// Walks the outline once and keeps the side where a * x + b * y + c is positive, joined by the
// crossing points. With the line x = 0.5 written as a = 1, b = 0, c = -0.5, the square (0, 0), (0,
// 1), (1, 1), (1, 0) becomes (0.5, 1), (1, 1), (1, 0), (0.5, 0) and 2 is returned. out must be a
// different polygon from in, as it is emptied first.
int32_t ka_ulo_polygon_clip_by_line(const ka_ulo_segment *line, const ka_ulo_polygon *in, ka_ulo_point crossings[2],
                                    ka_ulo_polygon *out)
{
    if (out != nullptr)
    {
        out->count = 0;
        out->valid = 0;
    }
    if (line == nullptr || in == nullptr || in->vertices == nullptr || in->count < 3)
        return 0;
    // An unusable output starts out as overflowed, which stops both append and the closing copy
    // from writing to it. Crossings are still found and counted.
    bool overflow = out != nullptr && (out->vertices == nullptr || out->vertex_capacity < 1);
    auto append = [&](const ka_ulo_point &v) {
        if (out == nullptr || overflow)
            return;
        // One slot stays free for the closing copy.
        if (out->count + 1 >= out->vertex_capacity)
        {
            overflow = true;
            return;
        }
        out->vertices[out->count++] = v;
    };
    // Points on the line count as negative, so a corner lying on it cannot belong to both sides.
    auto negative = [&](const ka_ulo_point &v) { return line->b * v.y + line->a * v.x + line->c <= kEps; };
    bool keep = true;
    ka_ulo_point x{0.0f, 0.0f, 0};
    int32_t n = 0;
    for (int32_t i = 0; i <= in->count; ++i)
    {
        const ka_ulo_point &v = in->vertices[i];
        const ka_ulo_point &succ = i == in->count ? in->vertices[0] : in->vertices[i + 1];
        if (keep)
            append(v);
        const bool neg = negative(v);
        if (neg == negative(succ))
            continue;
        ka_ulo_segment edge{};
        ka_ulo_segment_init(&v, &succ, &edge);
        ka_ulo_line_intersection(&edge, line, &x);
        x.id = 0;
        // The second slot is overwritten by any later crossing, so the pair is only meaningful for
        // a return value of 2.
        if (crossings != nullptr)
            crossings[n == 0 ? 0 : 1] = x;
        keep = !keep;
        // The walk began on the side to be dropped. The corners gathered so far are discarded and
        // the output starts again at this crossing.
        if (neg && n == 0 && out != nullptr)
        {
            out->count = 0;
            keep = true;
        }
        append(x);
        ++n;
    }
    if (out != nullptr)
    {
        if (overflow)
        {
            out->count = 0;
            out->valid = 0;
        }
        else
        {
            Close(out);
            // Exactly two crossings make a proper cut. With none, the corners may have been copied
            // but the result is still marked invalid.
            out->valid = n == 2 ? 1 : 0;
        }
    }
    // Both slots get the single crossing, or the origin when there was none, so the caller never
    // reads unset values after the walk.
    if (n < 2 && crossings != nullptr)
        crossings[0] = crossings[1] = x;
    return n;
}
