/*
 * Computes side tests, distances, projections and intersections for directed segments, and uses
 * them to place a point on a colour locus given as a table of points. ka_ulo_segment_init derives
 * the line equation, length and bounds that several other functions read, so a segment must pass
 * through it first. In the locus part, each point's across segment tells which table interval a
 * point falls in, and its along segment gives the line to project onto. The result is a fractional
 * table position, which ka_ulo_locus_interpolate_by_position turns back into coordinates; the
 * extension and mired functions chain these two steps. Nothing is kept between calls.
 */
#include "imath/ka_ulo_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

constexpr float kEps = 1e-12f;

float Dist(float ax, float ay, float bx, float by)
{
    const float dx = ax - bx, dy = ay - by;
    return std::sqrt(dx * dx + dy * dy);
}

// Limits a float to the 32-bit unsigned range before conversion, since converting an out-of-range
// float is undefined. The negated test also sends NaN to 0. The limit constant rounds to 2^32 as a
// float, so values just below it still convert.
int64_t TruncKey(float v)
{
    if (!(v > 0.0f))
        return 0;
    if (v >= 4294967295.0f)
        return UINT32_MAX;
    return static_cast<int64_t>(v);
}

} // namespace

ka_err ka_ulo_segment_init(const ka_ulo_point *p0, const ka_ulo_point *p1, ka_ulo_segment *out)
{
    if (out == nullptr || p0 == nullptr || p1 == nullptr)
        return ka_err_argument;
    // Copies let p0 and p1 point into out itself.
    const ka_ulo_point s = *p0, e = *p1;
    out->start_point = s;
    out->end_point = e;
    // From (0, 0) to (2, 1) this gives a = -1, b = 2, c = 0. The point (0, 1) then evaluates to 2,
    // left of the segment, and (1, 0) to -1, right of it.
    out->a = s.y - e.y;
    out->b = e.x - s.x;
    out->c = (s.x - e.x) * s.y + (e.y - s.y) * s.x;
    // A vertical segment gets a large finite slope instead of a division by zero.
    out->slope = std::fabs(out->b) > kEps ? -out->a / out->b : -1e6f;
    out->intercept = s.y - out->slope * s.x;
    // Coinciding points are rejected only here, after the end points and line terms are written;
    // length and bounds keep their previous values.
    if (out->a == 0.0f && out->b == 0.0f)
        return ka_err_argument;
    const float dy = e.y - s.y;
    out->length = std::sqrt(out->b * out->b + dy * dy);
    out->x_min = std::min(s.x, e.x) - kEps;
    out->x_max = std::max(s.x, e.x) + kEps;
    out->y_min = std::min(s.y, e.y) - kEps;
    out->y_max = std::max(s.y, e.y) + kEps;
    return ka_err_none;
}

// Builds a segment from p with the direction's vector: p (5, 5) and a direction from (1, 1) to (3,
// 2) end at (7, 6). The end is computed before out is touched, so out may be the direction itself.
ka_ulo_segment *ka_ulo_segment_init_from_direction(ka_ulo_segment *out, const ka_ulo_point *p,
                                                   const ka_ulo_segment *direction)
{
    const ka_ulo_point start = *p;
    ka_ulo_point end{start.x + (direction->end_point.x - direction->start_point.x),
                     start.y + (direction->end_point.y - direction->start_point.y), 0};
    out->end_point.id = 0;
    // Clearing first matters for a zero-length direction, where ka_ulo_segment_init returns before
    // setting length and bounds, and its status is not passed on.
    out->a = out->b = out->c = out->slope = out->intercept = out->length = 0.0f;
    out->x_min = out->x_max = out->y_min = out->y_max = 0.0f;
    out->start_point = start;
    out->end_point.x = end.x;
    out->end_point.y = end.y;
    ka_ulo_segment_init(&start, &end, out);
    return out;
}

// Sign of the cross product taken from the end points, so the stored line terms are not needed.
// Points on the line count as right, and so does any finite point when the segment has zero
// length. The test covers the whole line, not just the stretch between the ends.
uint32_t ka_ulo_point_right_of_segment(const ka_ulo_segment *s, const ka_ulo_point *p)
{
    const ka_ulo_point &a = s->start_point, &b = s->end_point;
    return (b.x - a.x) * (p->y - a.y) - (b.y - a.y) * (p->x - a.x) <= kEps ? 1 : 0;
}

// Same side rule, but from the stored a, b and c, which must match the end points.
uint32_t ka_ulo_point_right_of_line(const ka_ulo_segment *s, const ka_ulo_point *p)
{
    return (s->b * p->y + s->a * p->x) + s->c <= kEps ? 1 : 0;
}

float ka_ulo_point_distance(const ka_ulo_point *p, const ka_ulo_point *q)
{
    return Dist(p->x, p->y, q->x, q->y);
}

// Dividing by the root means a, b and c need no normalising: 3, 4, -5 and the origin give 5 / 5 =
// 1. When a and b are both zero the result is 0, the same as for a point on the line.
float ka_ulo_point_line_distance(const ka_ulo_point *p, float a, float b, float c)
{
    const float root = std::sqrt(a * a + b * b);
    if (root < kEps)
        return 0.0f;
    return std::fabs(b * p->y + a * p->x + c) / root;
}

// Distance to the infinite line through the end points, recomputed from them, so stored terms may
// be stale.
float ka_ulo_point_segment_line_distance(const ka_ulo_point *p, const ka_ulo_segment *s)
{
    const ka_ulo_point &a = s->start_point, &b = s->end_point;
    const float root = std::sqrt((a.y - b.y) * (a.y - b.y) + (b.x - a.x) * (b.x - a.x));
    if (root < kEps)
        return 0.0f;
    return std::fabs((a.x - b.x) * a.y + (b.y - a.y) * a.x + (b.x - a.x) * p->y + (a.y - b.y) * p->x) / root;
}

// Relies on the stored length, which must belong to the current end points.
float ka_ulo_segment_line_distance(const ka_ulo_point *p, const ka_ulo_segment *s)
{
    if (p == nullptr || s == nullptr || std::fabs(s->length) < kEps)
        return 0.0f;
    const ka_ulo_point &a = s->start_point, &b = s->end_point;
    return std::fabs((b.y - a.y) * p->x - (b.x - a.x) * p->y + b.x * a.y - a.x * b.y) / s->length;
}

// d is in coordinate units and may be negative or run past the end: from (0, 0) to (3, 4), d = 10
// gives (6, 8). A zero-length segment gives (0, 0), not its start. out must not be an end point of
// s, because it is cleared before they are read.
ka_ulo_point *ka_ulo_segment_point_at_distance(ka_ulo_point *out, const ka_ulo_segment *s, float d)
{
    *out = {0.0f, 0.0f, 0};
    const ka_ulo_point &a = s->start_point, &b = s->end_point;
    const float l = Dist(a.x, a.y, b.x, b.y);
    if (l >= kEps)
    {
        out->x = a.x + (b.x - a.x) / l * d;
        out->y = a.y + (b.y - a.y) / l * d;
    }
    return out;
}

// w is a fraction of the distance from p to q, so 0.5 is the midpoint. out may be p; coinciding
// points give (0, 0).
ka_ulo_point *ka_ulo_point_along(ka_ulo_point *out, const ka_ulo_point *p, const ka_ulo_point *q, float w)
{
    const float d = Dist(p->x, p->y, q->x, q->y);
    const float s = d * w;
    const ka_ulo_point from = *p;
    if (d >= kEps)
        *out = {from.x + (q->x - from.x) / d * s, from.y + (q->y - from.y) / d * s, 0};
    else
        *out = {0.0f, 0.0f, 0};
    return out;
}

uint32_t ka_ulo_segment_project_point(const ka_ulo_segment *s, const ka_ulo_point *p, ka_ulo_point *foot, float *value,
                                      uint32_t *inside)
{
    const float a = s->a, b = s->b, c = s->c;
    // Signed distance times segment length, positive on the left: 6 for a point 3 above a segment
    // from (0, 0) to (2, 0).
    if (value != nullptr)
        *value = a * p->x + b * p->y + c;
    // Foot reported when a and b are both near zero and no perpendicular exists.
    float fx = 1.0f, fy = 1.0f;
    if (std::fabs(a) > kEps || std::fabs(b) > kEps)
    {
        const float den = -a * a - b * b;
        fx = (b * (a * p->y - b * p->x) + a * c) / den;
        fy = (a * b * p->x + b * c - a * a * p->y) / den;
    }
    foot->x = fx;
    foot->y = fy;
    // The foot lies on the line, so being within the bounding box means being between the end
    // points.
    const uint32_t in = (s->x_min <= fx && fx <= s->x_max && s->y_min <= fy && fy <= s->y_max) ? 1 : 0;
    if (inside != nullptr)
        *inside = in;
    return in;
}

void ka_ulo_segment_closest_point(const ka_ulo_segment *s, const ka_ulo_point *p, ka_ulo_point *out)
{
    ka_ulo_point foot{};
    if (ka_ulo_segment_project_point(s, p, &foot, nullptr, nullptr))
    {
        // Just the coordinates are set here, so out keeps its id; the other branch copies an end
        // point with its id.
        out->x = foot.x;
        out->y = foot.y;
    }
    else
    {
        *out = foot.x > s->end_point.x ? s->end_point : s->start_point;
    }
}

// Solves the two line equations for the infinite lines. Parallel lines leave out unchanged, so a
// caller can preload a fallback.
void ka_ulo_line_intersection(const ka_ulo_segment *s1, const ka_ulo_segment *s2, ka_ulo_point *out)
{
    const float a1 = s1->a, b1 = s1->b, c1 = s1->c, a2 = s2->a, b2 = s2->b, c2 = s2->c;
    if (std::fabs(a1) > kEps)
    {
        const float det = a1 * b2 - a2 * b1;
        if (std::fabs(det) >= kEps)
        {
            const float y = (c1 * a2 - a1 * c2) / det;
            out->x = -(y * b1 + c1) / a1;
            out->y = y;
        }
    }
    else if (std::fabs(b1) >= kEps && std::fabs(a2) >= kEps)
    {
        const float y = -c1 / b1;
        // b1 * y + c1 is zero at this y, so the expression reduces to -(b2 * y + c2) / a2, the
        // second line solved for x.
        out->x = ((b1 - b2) * y + c1 - c2) / a2;
        out->y = y;
    }
}

namespace
{
// The two segments' directions and the product of their lengths, for the angle between them.
struct SegmentPair
{
    float d0x, d0y, d1x, d1y, lengths;
    SegmentPair(const ka_ulo_segment *s0, const ka_ulo_segment *s1)
        : d0x(s0->end_point.x - s0->start_point.x), d0y(s0->end_point.y - s0->start_point.y),
          d1x(s1->end_point.x - s1->start_point.x), d1y(s1->end_point.y - s1->start_point.y),
          lengths(std::sqrt(d1x * d1x + d1y * d1y) * std::sqrt(d0x * d0x + d0y * d0y))
    {
    }
};
} // namespace

// Positive when s1 points anticlockwise from s0: directions (1, 0) and (0, 1) give 1. A degenerate
// segment gives 0, just as parallel ones do.
float ka_ulo_segment_angle_sin(const ka_ulo_segment *s0, const ka_ulo_segment *s1)
{
    const SegmentPair p(s0, s1);
    return p.lengths < kEps ? 0.0f : (p.d1y * p.d0x - p.d1x * p.d0y) / p.lengths;
}

float ka_ulo_segment_angle_cos(const ka_ulo_segment *s0, const ka_ulo_segment *s1)
{
    const SegmentPair p(s0, s1);
    return p.lengths < kEps ? 0.0f : (p.d0x * p.d1x + p.d0y * p.d1y) / p.lengths;
}

// Position 2.25 lies a quarter of the way from point 2 to point 3. Positions outside the table
// take the nearest end point.
void ka_ulo_locus_interpolate_by_position(const ka_ulo_locus_point *points, int32_t count, float position,
                                          ka_ulo_point *out)
{
    if (points == nullptr || out == nullptr || count < 1)
        return;
    if (position >= static_cast<float>(count - 1))
    {
        out->x = points[count - 1].x;
        out->y = points[count - 1].y;
        return;
    }
    // Written as a negation so that NaN also lands on the first point.
    if (!(position >= 0.0001f))
    {
        out->x = points[0].x;
        out->y = points[0].y;
        return;
    }
    // The end check above keeps i at most count - 2, so points[i + 1] exists.
    const int32_t i = static_cast<int32_t>(position);
    const float f = position - static_cast<float>(i);
    out->x = points[i].x - (points[i].x - points[i + 1].x) * f;
    out->y = (points[i + 1].y - points[i].y) * f + points[i].y;
}

// Keys must rise along the table. With keys 100, 200, 300, 400, key 250 gives index 1, an exact
// 200 gives 0, and 900 gives the last interval, 2.
void ka_ulo_locus_find_segment(const ka_ulo_locus *l, uint32_t key, uint32_t *index)
{
    if (index == nullptr)
        return;
    if (l == nullptr || l->points == nullptr)
    {
        *index = 0;
        return;
    }
    // Widened before subtracting, so a count of 0 becomes -1 instead of wrapping.
    const int64_t m = static_cast<int64_t>(l->count) - 1;
    if (m <= 1)
    {
        *index = 0;
        return;
    }
    for (int64_t k = 1; k < m; ++k)
        if (l->points[k].key >= key)
        {
            *index = static_cast<uint32_t>(k - 1);
            return;
        }
    *index = static_cast<uint32_t>(m - 1);
}

ka_err ka_ulo_locus_interpolate_by_key(const ka_ulo_locus *l, uint32_t key, int32_t index, ka_ulo_point *out)
{
    if (l == nullptr || out == nullptr || l->points == nullptr || index < 0 ||
        static_cast<int64_t>(index) > static_cast<int64_t>(l->count) - 2)
        return ka_err_argument;
    const ka_ulo_locus_point &p0 = l->points[index], &p1 = l->points[index + 1];
    if (p0.key == p1.key)
        return ka_err_argument;
    // The unsigned differences are reread as signed, so a key outside the interval extrapolates:
    // key 150 between 200 and 300 gives t = -0.5. Falling keys work too, as both differences turn
    // negative.
    const float t = static_cast<float>(static_cast<int32_t>(key - p0.key)) /
                    static_cast<float>(static_cast<int32_t>(p1.key - p0.key));
    out->x = p0.x - (p0.x - p1.x) * t;
    out->y = (p1.y - p0.y) * t + p0.y;
    return ka_err_none;
}

// Finds the first point whose across segment has p on its right; p then lies between that point
// and the one before. weight is the share of the earlier point, and position counts table
// intervals.
ka_err ka_ulo_locus_project_point(const ka_ulo_locus_point *points, const ka_ulo_point *p, int32_t count,
                                  float *position, uint32_t *key, float *weight)
{
    if (points == nullptr || p == nullptr || position == nullptr || key == nullptr || weight == nullptr || count < 1)
        return ka_err_argument;
    int32_t i = 0;
    while (i < count && !ka_ulo_point_right_of_segment(&points[i].across, p))
        ++i;
    if (i == count)
    {
        *weight = 0.0f;
        *position = static_cast<float>(count - 1);
        *key = points[count - 1].key;
        return ka_err_none;
    }
    if (i == 0)
    {
        *position = 0.0f;
        *weight = 1.0f;
        *key = points[0].key;
        return ka_err_none;
    }
    const ka_ulo_locus_point &lo = points[i - 1], &hi = points[i];
    const float m = lo.along.slope, k = lo.along.intercept;
    const float key_lo = static_cast<float>(lo.key), key_hi = static_cast<float>(hi.key);
    // The perpendicular's slope needs 1 / m, so a flat interval reports its middle instead; weight
    // keeps the caller's value.
    if (std::fabs(m) < 1e-8f)
    {
        *key = static_cast<uint32_t>(TruncKey(0.5f * key_lo + 0.5f * key_hi + 0.5f));
        *position = static_cast<float>(i) - 0.5f;
        return ka_err_none;
    }
    // Foot of the perpendicular from p on the line y = m * x + k.
    const float x = (p->x / m + p->y - k) / (1.0f / m + m);
    const float y = m * x + k;
    const float d0 = Dist(x, y, lo.x, lo.y), d1 = Dist(x, y, hi.x, hi.y);
    // Neighbours that coincide with the foot give no usable ratio. position is still set to the
    // middle, while key and weight stay unchanged.
    if (std::fabs(d0 + d1) < 0.0001f)
    {
        *position = static_cast<float>(i) - 0.5f;
        return ka_err_argument;
    }
    *weight = d1 / (d0 + d1);
    *position = static_cast<float>(i - 1) + d0 / (d0 + d1);
    *key = static_cast<uint32_t>(TruncKey(key_hi * (1.0f - *weight) + key_lo * *weight + 0.5f));
    return ka_err_none;
}

ka_err ka_ulo_locus_project_extension(const ka_ulo_locus *locus, const ka_ulo_locus_point *projection, int32_t index,
                                      const ka_ulo_locus_point *extension, int32_t extension_count,
                                      const ka_ulo_point *p, ka_ulo_point *projected, float *fraction,
                                      uint32_t *temperature)
{
    // index is checked against the locus count alone, so projection must hold at least that many
    // records.
    if (locus == nullptr || projection == nullptr || extension == nullptr || p == nullptr || projected == nullptr ||
        fraction == nullptr || temperature == nullptr || index < 0 ||
        static_cast<int64_t>(index) >= static_cast<int64_t>(locus->count) || extension_count < 2)
        return ka_err_argument;
    if (ka_ulo_point_right_of_segment(&extension[0].across, p))
    {
        projected->x = projection[index].x;
        projected->y = projection[index].y;
        *fraction = 0.0f;
        *temperature = projection[index].key;
        return ka_err_none;
    }
    float position = 0.0f, weight = 0.0f;
    uint32_t key = 0;
    const ka_err status = ka_ulo_locus_project_point(extension, p, extension_count, &position, &key, &weight);
    if (status != ka_err_none)
        return status;
    // Position 0 is the locus end itself. Past the last record of a three-record extension, the
    // fraction stays at 2.
    ka_ulo_locus_interpolate_by_position(extension, extension_count, position, projected);
    *fraction = position;
    *temperature = key;
    return ka_err_none;
}

// Draws a line from the reference point through p, intersects it with the locus' straight line,
// and scales the crossing's x offset from the first point to a table index. The result is 0 when
// the drawn line is nearly vertical or parallel to the other one.
float ka_ulo_line_table_lookup(const ka_ulo_locus *l, const ka_ulo_point *p)
{
    if (l == nullptr || p == nullptr || l->points == nullptr || l->position_table == nullptr ||
        l->correction_table == nullptr || l->count < 1)
        return 0.0f;
    const float dx = l->ref_x - p->x;
    if (dx >= -0.0001f && dx <= 0.0001f)
        return 0.0f;
    const float s = (l->ref_y - p->y) / dx;
    const float dm = s - l->line_slope;
    if (dm >= -0.0001f && dm <= 0.0001f)
        return 0.0f;
    const float xs = (l->line_intercept - (p->y - p->x * s)) / dm;
    const float t = (l->points[0].x - xs) * l->table_scale;
    const float last = static_cast<float>(l->count - 1);
    // Indices at or beyond either end return that end without a correction.
    if (t >= last)
        return last;
    if (!(t > 0.0f))
        return 0.0f;
    const int64_t i = static_cast<int64_t>(t);
    const float *table = l->position_table;
    const float v = table[i] + (table[i + 1] - table[i]) * (t - static_cast<float>(i));
    // The correction table has one entry per locus point, like the position table.
    const float index = std::clamp(v + 0.5f, 0.0f, last);
    return v + l->correction_table[static_cast<int64_t>(index)];
}

// With projection points, slope and mired come from projecting p onto that table; otherwise from
// the single point at index, which the caller must keep in range because no count is passed. Some
// early exits leave outputs unchanged, so preset them.
void ka_ulo_locus_mired_at_point(const float *factors, const ka_ulo_locus_point *points, int32_t index,
                                 const ka_ulo_locus_point *projection_points, int32_t projection_count,
                                 const ka_ulo_point *p, ka_ulo_point *out, float *slope, float *mired)
{
    if (p == nullptr || out == nullptr || slope == nullptr || mired == nullptr)
        return;
    if (projection_points != nullptr && projection_count > 0)
    {
        float position = 0.0f, weight = 0.0f;
        uint32_t key = 0;
        // The one error these arguments can cause, coinciding neighbours, still sets position for
        // the steps below.
        ka_ulo_locus_project_point(projection_points, p, projection_count, &position, &key, &weight);
        ka_ulo_locus_interpolate_by_position(projection_points, projection_count, position, out);
        const int32_t last = projection_count - 1;
        const int32_t i = std::clamp(static_cast<int32_t>(std::max(position, 0.0f)), 0, last);
        const float f = position - static_cast<float>(i);
        float k, s;
        if (i >= last)
        {
            k = static_cast<float>(projection_points[last].key);
            s = projection_points[last].along.slope;
        }
        else
        {
            const ka_ulo_locus_point &a = projection_points[i], &b = projection_points[i + 1];
            k = static_cast<float>(a.key) * (1.0f - f) + static_cast<float>(b.key) * f;
            s = (1.0f - f) * a.along.slope + f * b.along.slope;
        }
        // A key near zero has no mired value, so mired and slope stay as they were, though out is
        // already written. Key 5000 gives 200 mired.
        if (std::fabs(k) >= 0.0001f)
        {
            *mired = 1e6f / k;
            *slope = s;
        }
        return;
    }
    if (points == nullptr || index < 0 || factors == nullptr)
        return;
    const ka_ulo_locus_point &P = points[index];
    const float m = P.along.slope;
    if (!(std::fabs(m) > 0.0001f))
        return;
    // Second point of the perpendicular through p, 0.01 further in x: with m = -0.5 it lies 0.02
    // higher.
    const ka_ulo_point q{p->x + 0.01f, p->y + p->x / m - (p->x + 0.01f) / m, 0};
    ka_ulo_segment perpendicular{};
    ka_ulo_segment_init(p, &q, &perpendicular);
    // Preloaded because the intersection leaves it unchanged when it finds none.
    ka_ulo_point crossing{out->x, out->y, 0};
    ka_ulo_line_intersection(&perpendicular, &P.along, &crossing);
    out->x = crossing.x;
    out->y = crossing.y;
    const float d = Dist(P.x, P.y, crossing.x, crossing.y);
    const float dist_mired = d * factors[0] * factors[1];
    // The right side has higher mired: with key 5000 and a distance worth 10 mired, it gives 210
    // and the left side 190.
    if (ka_ulo_point_right_of_segment(&P.across, p))
    {
        if (P.key == 0)
            return;
        *mired = std::max(50.0f, dist_mired + 1e6f / static_cast<float>(P.key));
    }
    else
    {
        *mired = P.key == 0 ? 600.0f : std::min(600.0f, 1e6f / static_cast<float>(P.key) - dist_mired);
    }
    *slope = m;
}
