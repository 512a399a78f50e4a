// The colour locus: the white-balance tuning's light-group items resampled into M evenly spaced points per
// brightness group along the first group's white-point curve, with the three zones around it, the NVM
// corrections applied, tangents and crossing lines for the projections, and the zone polygons.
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

void Tangents(std::vector<ka_ulo_locus_point> &pts, float spacing)
{
    const size_t m = pts.size();
    for (size_t k = 0; k < m; ++k)
    {
        const ka_ulo_locus_point &a = pts[k == 0 ? 0 : k - 1], &b = pts[k + 1 < m ? k + 1 : m - 1];
        const ka_ulo_point pa = Pt(a.x, a.y), pb = Pt(b.x, b.y), here = Pt(pts[k].x, pts[k].y);
        ka_ulo_segment tangent{};
        if (ka_ulo_segment_init(&pa, &pb, &tangent) != ka_err_none)
            continue;
        pts[k].along = tangent;
        // Across the locus through the point, with the lower temperatures (lower index) to its right.
        const float dx = (pb.x - pa.x) / tangent.length, dy = (pb.y - pa.y) / tangent.length;
        const float reach = std::max(spacing, 0.01f);
        const ka_ulo_point to = Pt(here.x + dy * reach, here.y - dx * reach);
        ka_ulo_segment_init(&here, &to, &pts[k].across);
    }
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
