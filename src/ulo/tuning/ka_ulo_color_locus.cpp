// The colour locus: the white-balance tuning's light-group items resampled into M evenly spaced points per
// brightness group along the first group's white-point curve, with the three zones around it, the NVM
// corrections applied, tangents and crossing lines for the projections (from the characterisation's locus curve
// when it carries one, which also continues the locus past its ends), and the zone polygons.
#include "imath/ka_ulo_numeric.h"
#include "ulo/core/ka_ulo_bytes.h"
#include "ulo/tuning/ka_ulo_tuning.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace
{
constexpr int32_t kMaxPoints = 1024; // bounds the tables a tuning binary can ask for

void FreePolygons(ka_ulo_color_locus *l)
{
    ka_ulo_polygon_free(l->outer_polygon);
    ka_ulo_polygon_free(l->middle_polygon);
    ka_ulo_polygon_free(l->inner_polygon);
    l->outer_polygon = l->middle_polygon = l->inner_polygon = nullptr;
}

ka_ulo_point Pt(float x, float y)
{
    return {x, y, 0};
}

// Pair p (1 to 6) of an item.
float PairValue(const uint16_t *item, int pair, int component)
{
    return item[2 * pair - 1 + component];
}

// The zone polygon from two edges of every point: one edge forward, the other back, clockwise.
ka_ulo_polygon *ZonePolygon(const std::vector<ka_ulo_locus_point_record> &points,
                            const float *(*edge)(const ka_ulo_locus_point_record &, int))
{
    std::vector<ka_ulo_point> v;
    for (const auto &p : points)
        v.push_back(Pt(edge(p, 0)[0], edge(p, 0)[1]));
    for (auto it = points.rbegin(); it != points.rend(); ++it)
        v.push_back(Pt(edge(*it, 1)[0], edge(*it, 1)[1]));
    double area = 0;
    for (size_t i = 0; i < v.size(); ++i)
    {
        const ka_ulo_point &a = v[i], &b = v[(i + 1) % v.size()];
        area += static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
    }
    if (area > 0)
        std::reverse(v.begin(), v.end());
    return ka_ulo_polygon_create(v.data(), static_cast<int32_t>(v.size()), 1, nullptr, 0);
}

const float *MiddleEdge(const ka_ulo_locus_point_record &p, int side)
{
    return p.middle_edges + 2 * side;
}
const float *InnerEdge(const ka_ulo_locus_point_record &p, int side)
{
    return p.inner_edges + 2 * side;
}
const float *OuterEdge(const ka_ulo_locus_point_record &p, int side)
{
    return p.outer_edges + 2 * side;
}

float *EdgePoint(ka_ulo_locus_point_record &p, int edge)
{
    float *zones[3] = {p.middle_edges, p.inner_edges, p.outer_edges};
    return zones[edge / 2] + 2 * (edge % 2);
}

// A zone edge wider than the locus' bend folds back on the bend's inner side: its points would run against the
// locus. Walking along the locus, an edge point that falls behind the previous one (measured along the locus
// direction there) is moved forward onto the line across the locus through the previous edge point, so every
// edge advances with the locus.
void StraightenFolds(std::vector<ka_ulo_locus_point_record> &points)
{
    const size_t m = points.size();
    for (int e = 0; e < 6; ++e)
        for (size_t k = 0; k + 1 < m; ++k)
        {
            float dx = points[k + 1].inner_mid[0] - points[k].inner_mid[0];
            float dy = points[k + 1].inner_mid[1] - points[k].inner_mid[1];
            const float len = std::hypot(dx, dy);
            if (!(len > 1e-9f))
                continue;
            dx /= len, dy /= len;
            const float *here = EdgePoint(points[k], e);
            float *next = EdgePoint(points[k + 1], e);
            const float behind = (next[0] - here[0]) * dx + (next[1] - here[1]) * dy;
            if (behind < 0.0f)
            {
                next[0] -= behind * dx;
                next[1] -= behind * dy;
            }
        }
}

// Below the characterisation's lowest light the tuned curve is extrapolated; there each locus point is put
// midway between the inner-zone edges along the line across the locus, walking down from the first point at
// or above that temperature.
void ReplaceBelow(uint32_t lowest, std::vector<ka_ulo_locus_point_record> &records,
                  std::vector<ka_ulo_locus_point> &pts)
{
    const int32_t m = static_cast<int32_t>(pts.size());
    int32_t first = 0;
    while (first < m && pts[first].key < lowest)
        ++first;
    for (int32_t k = std::min(first, m - 1) - 1; k >= 0; --k)
    {
        const ka_ulo_locus_point &next = pts[k + 1];
        const float dx = next.x - pts[k].x, dy = next.y - pts[k].y;
        const ka_ulo_point here = Pt(pts[k].x, pts[k].y), across = Pt(here.x - dy, here.y + dx);
        ka_ulo_segment line{};
        if (ka_ulo_segment_init(&here, &across, &line) != ka_err_none)
            continue;
        ka_ulo_point a = here, b = here;
        ka_ulo_line_intersection(&line, &records[k].edge_segments[2], &a);
        ka_ulo_line_intersection(&line, &records[k].edge_segments[3], &b);
        const ka_ulo_point mid = Pt((a.x + b.x) / 2, (a.y + b.y) / 2);
        const float width = std::hypot(records[k].inner_edges[0] - records[k].inner_edges[2],
                                       records[k].inner_edges[1] - records[k].inner_edges[3]);
        if (!std::isfinite(mid.x) || !std::isfinite(mid.y) || std::hypot(mid.x - here.x, mid.y - here.y) > width)
            continue;
        pts[k].x = records[k].inner_mid[0] = mid.x;
        pts[k].y = records[k].inner_mid[1] = mid.y;
    }
}

// The line across the locus through a point, for the unit direction (dx, dy) in which the index grows: the
// lower indices lie to its right.
void Across(ka_ulo_locus_point &pt, float dx, float dy, float spacing)
{
    const float reach = std::max(spacing, 0.01f);
    const ka_ulo_point here = Pt(pt.x, pt.y), to = Pt(here.x + dy * reach, here.y - dx * reach);
    ka_ulo_segment_init(&here, &to, &pt.across);
}

void Tangents(std::vector<ka_ulo_locus_point> &pts, float spacing)
{
    const size_t m = pts.size();
    for (size_t k = 0; k < m; ++k)
    {
        const ka_ulo_locus_point &a = pts[k == 0 ? 0 : k - 1], &b = pts[k + 1 < m ? k + 1 : m - 1];
        const ka_ulo_point pa = Pt(a.x, a.y), pb = Pt(b.x, b.y);
        ka_ulo_segment tangent{};
        if (ka_ulo_segment_init(&pa, &pb, &tangent) != ka_err_none)
            continue;
        pts[k].along = tangent;
        Across(pts[k], (pb.x - pa.x) / tangent.length, (pb.y - pa.y) / tangent.length, spacing);
    }
}

// The characterisation's curve y = a + d * (x + b)^c, undefined where x + b is not positive.
bool CurveY(const ka_cmc_locus_curve &curve, double x, double *y)
{
    const double u = x + curve.b;
    if (!(u > 0.0))
        return false;
    *y = curve.a + curve.d * std::pow(u, static_cast<double>(curve.c));
    return std::isfinite(*y);
}

// The unit direction of the curve's tangent between x - 0.01 and x + 0.01, towards falling x (where the
// temperature rises); false where the curve is undefined there.
bool CurveDirection(const ka_cmc_locus_curve &curve, float x, float *dx, float *dy)
{
    double y0 = 0, y1 = 0;
    if (!CurveY(curve, x + 0.01, &y0) || !CurveY(curve, x - 0.01, &y1))
        return false;
    const double ex = -0.02, ey = y1 - y0, len = std::hypot(ex, ey);
    if (!(len > 1e-12) || !std::isfinite(len))
        return false;
    *dx = static_cast<float>(ex / len);
    *dy = static_cast<float>(ey / len);
    return std::isfinite(*dx) && std::isfinite(*dy) && std::fabs(*dx) > 1e-6f;
}

// A point's tangent and crossing line from the curve's direction (dx, dy), turned to run with `with`, the
// direction in which the point's table index grows; the tangent runs through the point.
void CurveTangent(ka_ulo_locus_point &pt, float dx, float dy, float with_x, float with_y, float spacing)
{
    if (dx * with_x + dy * with_y < 0.0f)
        dx = -dx, dy = -dy;
    const float half = std::max(spacing, 0.01f) / 2.0f;
    const ka_ulo_point from = Pt(pt.x - dx * half, pt.y - dy * half), to = Pt(pt.x + dx * half, pt.y + dy * half);
    ka_ulo_segment_init(&from, &to, &pt.along);
    Across(pt, dx, dy, spacing);
}

// Mired per unit of chromaticity distance from point `from` towards point `to`; 0 when either has no key.
float MiredRate(const ka_ulo_locus_point &from, const ka_ulo_locus_point &to)
{
    const float d = std::hypot(to.x - from.x, to.y - from.y);
    if (from.key == 0 || to.key == 0 || !(d > 1e-9f))
        return 0.0f;
    return (1e6f / static_cast<float>(to.key) - 1e6f / static_cast<float>(from.key)) / d;
}

constexpr float kLowestExtensionMired = 10.0f;    // 100000 K
constexpr float kHighestExtensionMired = 1000.0f; // 1000 K

// One end's extension: the end point, then six records stepped by `step` in x (negative past the last point,
// positive past the first) along the end tangent, each with the curve's tangent at its x, its crossing line
// with the end's side to its right, and the temperature continued in mired by the distance travelled at the
// end segment's rate. False where the curve is undefined (nothing then is written).
bool BuildExtension(const ka_cmc_locus_curve &curve, const ka_ulo_locus_point &end, const ka_ulo_locus_point &inner,
                    float step, float spacing, std::vector<ka_ulo_locus_point> *out)
{
    float ex = 0, ey = 0;
    if (!CurveDirection(curve, end.x, &ex, &ey))
        return false;
    // Outward: away from the locus' inner neighbour.
    const float ox = end.x - inner.x, oy = end.y - inner.y;
    if (ex * ox + ey * oy < 0.0f)
        ex = -ex, ey = -ey;
    if ((step < 0.0f) != (ex < 0.0f))
        return false; // the tangent does not leave the locus on the side the step goes to
    const float slope = ey / ex;
    const float rate = MiredRate(inner, end);
    const float end_mired = end.key != 0 ? 1e6f / static_cast<float>(end.key) : 0.0f;
    std::vector<ka_ulo_locus_point> ext(ka_ulo_locus_extension_count, end);
    for (uint32_t j = 0; j < ka_ulo_locus_extension_count; ++j)
    {
        ka_ulo_locus_point &r = ext[j];
        const float run = step * static_cast<float>(j);
        r.x = end.x + run;
        r.y = end.y + slope * run;
        float dx = 0, dy = 0;
        if (!CurveDirection(curve, r.x, &dx, &dy))
            return false;
        CurveTangent(r, dx, dy, ex, ey, spacing);
        if (end.key != 0)
        {
            const float travelled = std::hypot(run, slope * run);
            const float mired = std::clamp(end_mired + rate * travelled, kLowestExtensionMired, kHighestExtensionMired);
            r.key = static_cast<uint32_t>(1e6f / mired + 0.5f);
        }
    }
    *out = std::move(ext);
    return true;
}

// The characterisation's curve gives every point of every group its tangent, then the locus its two end
// extensions, each starting from the end's record. A curve undefined at any of those places, or whose tangent at
// an end turns back towards the locus, is not used at all: the neighbours' tangents stay and the extensions stay
// empty.
void ApplyCurve(const ka_cmc_locus_curve &curve, ka_ulo_color_locus *l)
{
    std::vector<std::vector<ka_ulo_locus_point>> tables = l->segment_tables;
    for (auto &segs : tables)
    {
        const size_t m = segs.size();
        for (size_t k = 0; k < m; ++k)
        {
            const ka_ulo_locus_point &a = segs[k == 0 ? 0 : k - 1], &b = segs[k + 1 < m ? k + 1 : m - 1];
            float dx = 0, dy = 0;
            if (!CurveDirection(curve, segs[k].x, &dx, &dy))
                return;
            CurveTangent(segs[k], dx, dy, b.x - a.x, b.y - a.y, l->spacing);
        }
    }
    const std::vector<ka_ulo_locus_point> &base = tables[0];
    const size_t m = base.size();
    std::vector<ka_ulo_locus_point> low, high;
    if (!BuildExtension(curve, base[m - 1], base[m - 2], -std::max(0.01f, base[m - 1].x - 0.3f) / 6.0f, l->spacing,
                        &low) ||
        !BuildExtension(curve, base[0], base[1], std::max(0.01f, 2.0f - base[0].x) / 6.0f, l->spacing, &high))
        return;
    l->segment_tables = std::move(tables);
    l->low_extension = std::move(low);
    l->high_extension = std::move(high);
}
} // namespace

ka_ulo_locus ka_ulo_color_locus_view(const ka_ulo_color_locus *locus, uint32_t group)
{
    ka_ulo_locus v{};
    if (locus == nullptr || group >= locus->segment_tables.size())
        return v;
    v.count = static_cast<uint32_t>(locus->point_count);
    v.points = locus->segment_tables[group].data();
    v.table_scale = locus->scale;
    return v;
}

void ka_ulo_color_locus_free(ka_ulo_color_locus *locus)
{
    if (locus == nullptr)
        return;
    FreePolygons(locus);
    delete locus;
}

ka_ulo_color_locus *ka_ulo_color_locus_build(const ka_cmc *cmc, const ka_ulo_tuning_records *records,
                                             ka_ulo_color_locus *current, ka_mkn *maker_note)
{
    if (records == nullptr)
        return nullptr;
    const ka_ulo_awb_tuning &awb = records->awb;
    if (awb.light_groups.empty() || ka_ulo_get_u16(awb.header + 6) != 260 || awb.light_groups[0].item_count < 2)
        return nullptr;
    const ka_ulo_awb_light_group &first = awb.light_groups[0];
    const uint32_t n = first.item_count;
    // Every group is read at the first group's item positions, so groups of another size are refused.
    for (const auto &g : awb.light_groups)
        if (g.item_count != n)
            return nullptr;
    const int32_t m = ka_ulo_awb_header_u16(awb, ka_ulo_awb_point_count_offset);
    if (m < 2 || m > kMaxPoints)
        return nullptr;

    ka_ulo_color_locus *l = nullptr;
    try
    {
        l = current != nullptr ? current : new ka_ulo_color_locus{};
        FreePolygons(l);
        *l = ka_ulo_color_locus{};
        l->point_count = m;

        // Base curve: the first group's inner-zone midpoints, last item first.
        const auto item = [&](const ka_ulo_awb_light_group &g, uint32_t j) {
            return g.items.data() + static_cast<size_t>(n - 1 - j) * ka_ulo_awb_item_words;
        };
        std::vector<ka_ulo_point> base(n);
        std::vector<float> arc(n, 0.0f);
        for (uint32_t j = 0; j < n; ++j)
        {
            const uint16_t *it = item(first, j);
            l->item_temperatures.push_back(it[0]);
            base[j] = Pt((PairValue(it, 5, 0) + PairValue(it, 6, 0)) / 2048.0f,
                         (PairValue(it, 5, 1) + PairValue(it, 6, 1)) / 2048.0f);
            if (j > 0)
                arc[j] = arc[j - 1] + ka_ulo_point_distance(&base[j - 1], &base[j]);
        }
        const float total = arc[n - 1];
        if (!(total > 0.0f) || !std::isfinite(total))
        {
            if (current == nullptr)
                delete l;
            return nullptr;
        }

        if (maker_note != nullptr)
        {
            std::vector<uint16_t> corrected(first.items);
            for (uint32_t i = 0; i < n; ++i)
                for (uint32_t w = 1; w < ka_ulo_awb_item_words; ++w)
                {
                    const uint32_t f = first.corrections[2 * i + ((w - 1) % 2)];
                    uint16_t &v = corrected[i * ka_ulo_awb_item_words + w];
                    v = static_cast<uint16_t>(std::min<uint32_t>((static_cast<uint32_t>(v) * f) >> 10, 65535));
                }
            ka_mkn_add_record(maker_note, ka_mkn_format_u16, ka_ulo_mkn_awb_items_calibrated, corrected.data(),
                              static_cast<uint32_t>(corrected.size()), nullptr);
        }

        // Points below the characterisation's lowest light are re-placed below; without lights that stays at
        // its start of 25000 K.
        if (cmc != nullptr && cmc->light_sources != nullptr && cmc->light_chromaticity != nullptr)
        {
            const uint32_t lights = ka_ulo_get_u16(cmc->light_sources + 8);
            for (uint32_t k = 0; k < lights; ++k)
            {
                const uint8_t *e = cmc->light_chromaticity + 8 * k;
                const int64_t cct =
                    ka_ulo_cct_from_xy_mccamy(ka_ulo_get_u16(e) / 65536.0f, ka_ulo_get_u16(e + 2) / 65536.0f);
                l->lowest_cmc_cct = static_cast<uint32_t>(std::min<int64_t>(l->lowest_cmc_cct, cct));
            }
        }
        l->spacing = total / static_cast<float>(m - 1);

        std::vector<uint32_t> order(awb.light_groups.size());
        std::iota(order.begin(), order.end(), 0u);
        std::stable_sort(order.begin(), order.end(),
                         [&](uint32_t a, uint32_t b) { return awb.light_groups[a].key < awb.light_groups[b].key; });
        l->group_count = std::min<uint32_t>(static_cast<uint32_t>(order.size()), ka_ulo_awb_max_groups);

        for (uint32_t gi = 0; gi < l->group_count; ++gi)
        {
            const ka_ulo_awb_light_group &g = awb.light_groups[order[gi]];
            l->group_keys[gi] = g.key;
            std::vector<ka_ulo_locus_point_record> points(m);
            std::vector<ka_ulo_locus_point> segs(m);
            uint32_t j = 0;
            for (int32_t k = 0; k < m; ++k)
            {
                const float s = k == m - 1 ? total : std::min(total, l->spacing * static_cast<float>(k));
                while (j + 2 < n && arc[j + 1] < s)
                    ++j;
                const float da = s - arc[j], db = arc[j + 1] - s;
                float wa = 1.0f, wb = 0.0f;
                if (da + db >= 0.0001f)
                    wa = db / (da + db), wb = da / (da + db);
                const uint16_t *ia = item(g, j), *ib = item(g, j + 1);
                const uint32_t ca = n - 1 - j, cb = n - 2 - j;
                const auto pair = [&](int p, int c) {
                    return (wa * PairValue(ia, p, c) + wb * PairValue(ib, p, c)) / 1024.0f;
                };
                ka_ulo_locus_point_record &pr = points[k];
                pr.correction[0] = (wa * g.corrections[2 * ca] + wb * g.corrections[2 * cb]) / 1024.0f;
                pr.correction[1] = (wa * g.corrections[2 * ca + 1] + wb * g.corrections[2 * cb + 1]) / 1024.0f;
                const auto fill = [&](float *edges, float *mid, int pa, int pb) {
                    for (int c = 0; c < 2; ++c)
                    {
                        edges[c] = pair(pa, c) * pr.correction[c];
                        edges[2 + c] = pair(pb, c) * pr.correction[c];
                        mid[c] = (edges[c] + edges[2 + c]) / 2.0f;
                    }
                };
                fill(pr.middle_edges, pr.white, 2, 1);
                fill(pr.inner_edges, pr.inner_mid, 6, 5);
                fill(pr.outer_edges, pr.outer_mid, 4, 3);
                const float t = wa * item(g, j)[0] + wb * item(g, j + 1)[0] + 0.5f;
                segs[k].x = pr.inner_mid[0];
                segs[k].y = pr.inner_mid[1];
                segs[k].key = t > 0 ? static_cast<uint32_t>(t) : 0;
            }
            StraightenFolds(points);
            for (int32_t k = 0; k + 1 < m; ++k)
            {
                const float *from[6] = {points[k].middle_edges, points[k].middle_edges + 2,
                                        points[k].inner_edges,  points[k].inner_edges + 2,
                                        points[k].outer_edges,  points[k].outer_edges + 2};
                const float *to[6] = {points[k + 1].middle_edges, points[k + 1].middle_edges + 2,
                                      points[k + 1].inner_edges,  points[k + 1].inner_edges + 2,
                                      points[k + 1].outer_edges,  points[k + 1].outer_edges + 2};
                for (int e = 0; e < 6; ++e)
                {
                    const ka_ulo_point a = Pt(from[e][0], from[e][1]), b = Pt(to[e][0], to[e][1]);
                    ka_ulo_segment_init(&a, &b, &points[k].edge_segments[e]);
                }
            }
            ReplaceBelow(l->lowest_cmc_cct, points, segs);
            Tangents(segs, l->spacing);
            l->point_tables.push_back(std::move(points));
            l->segment_tables.push_back(std::move(segs));
        }

        ka_cmc_locus_curve curve{};
        if (ka_cmc_read_locus_curve(cmc, &curve))
            ApplyCurve(curve, l);

        const std::vector<ka_ulo_locus_point_record> &zones = l->point_tables[0];
        l->outer_polygon = ZonePolygon(zones, OuterEdge);
        l->middle_polygon = ZonePolygon(zones, MiddleEdge);
        l->inner_polygon = ZonePolygon(zones, InnerEdge);
        for (auto &a : l->point_arrays)
            a.assign(m, 0.0f);
        for (auto &b : l->work_buffers)
            b.assign((2 * static_cast<size_t>(m) + 1) * 12, 0);

        const std::vector<ka_ulo_locus_point> &pts = l->segment_tables[0];
        const float dx = pts.front().x - pts.back().x;
        l->scale = dx > 0.0f ? static_cast<float>(m - 1) / dx : 1.0f;
        const ka_ulo_locus view = ka_ulo_color_locus_view(l, 0);
        ka_ulo_point p4000{}, p4250{};
        uint32_t i4000 = 0, i4250 = 0;
        ka_ulo_locus_find_segment(&view, 4000, &i4000);
        ka_ulo_locus_find_segment(&view, 4250, &i4250);
        const bool found = ka_ulo_locus_interpolate_by_key(&view, 4000, static_cast<int32_t>(i4000), &p4000) == 0 &&
                           ka_ulo_locus_interpolate_by_key(&view, 4250, static_cast<int32_t>(i4250), &p4250) == 0;
        const float d = found ? ka_ulo_point_distance(&p4000, &p4250) : 0.0f;
        l->reference_inverse_length = d > 0.0001f ? 1.0f / d : 1.0f;
        if (found)
            ka_ulo_segment_init(&p4000, &p4250, &l->reference);
        return l;
    }
    catch (const std::bad_alloc &)
    {
        if (l != nullptr && l != current)
            ka_ulo_color_locus_free(l);
        return nullptr;
    }
}
