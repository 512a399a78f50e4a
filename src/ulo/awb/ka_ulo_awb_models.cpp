// White balance models: skin colour and the faces of the frame, the tuned preference rendering, the flash white
// point and its blend with the ambient light, and the characterisation's light sources per locus segment.
#include "imath/ka_ulo_history.h"
#include "imath/ka_ulo_numeric.h"
#include "ulo/awb/ka_ulo_awb_state.h"
#include "ulo/core/ka_ulo_bytes.h"
#include "ulo/stats/ka_ulo_stats.h"
#include "ulo/tuning/ka_ulo_tuning.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace
{
// Shifts the white point by how known things should look in it: skin, a tuned preference, the
// flash and the characterised lights. For faces, a white point gives a colour matrix, its inverse
// maps the tuned skin colours into s->skin_polygon, the cells under each face are measured against
// that polygon, and the blend moves the white point so that the face nears skin. The polygon
// belongs to the white point mapped last, so a mapping has to come before any distance or blend
// that relies on it. Face colour, face white point and chroma sum each run through a history in
// the state, and the face analysis is stored per frame. The flash and light models are built from
// the tuning first and read afterwards.
const float kNoFace[2] = {-1000.0f, -1000.0f};

// A list that exists but is empty, or has a count without entries, is treated as no faces. Callers
// may read set->faces->count and its flags without another null test once this is true.
bool FacesPresent(const ka_ulo_statistics *set)
{
    return set != nullptr && set->faces != nullptr && set->faces->count >= 1 && set->faces->faces != nullptr;
}

float Clamp01(float v)
{
    return std::clamp(v, 0.0f, 1.0f);
}
} // namespace

// Straight line from (x0, y0) to (x1, y1), held flat outside it. With x0 = 0.2, y0 = 0, x1 = 0.6,
// y1 = 1, an x of 0.3 gives 0.25.
float ka_ulo_awb_lerp_clamped(float x, float x0, float y0, float x1, float y1)
{
    // The two comparisons also cover x0 >= x1: any x then returns at one of them, so the division
    // by x1 - x0 is never reached with zero.
    if (x <= x0)
        return y0;
    if (x >= x1)
        return y1;
    return y0 + (y1 - y0) * (x - x0) / (x1 - x0);
}

// ---------------------------------------------------------------------------------------------------------------
// Faces.

bool ka_ulo_awb_color_model(const ka_ulo_awb_state *s, const ka_ulo_statistics *set, const float wp[2], float m[9])
{
    float weights[ka_ulo_stats_max_lights] = {};
    // The colour-matrix tuning's entries serve when the state keeps them; the model then weighs what the light
    // weights give it.
    const ka_ulo_ccm_tuning *ccm = s->ccm;
    if (ccm != nullptr)
    {
        // Capped at the length of weights, since the blend is handed that array together with this
        // count.
        const uint32_t entries = std::min<uint32_t>(static_cast<uint32_t>(ccm->ccm_entries.size()),
                                                    ka_ulo_stats_max_lights);
        ka_ulo_pa_blend_matrices_by_weights(m, set, entries, 0, wp, nullptr, weights);
        float total = 0.0f;
        for (uint32_t k = 0; k < entries; ++k)
            total += weights[k];
        // The matrix in m has been written by now, but with no weight at all there was nothing to
        // blend. False tells the caller to leave m alone.
        return total != 0.0f;
    }
    ka_ulo_pa_blend_cmc_matrices(m, set, wp, weights);
    // The model carries weight when the module describes its colour matrices.
    return s->color_matrices != nullptr;
}

void ka_ulo_awb_map_skin(ka_ulo_awb_state *s, const float wp[2], const float inv[9])
{
    // Maps each tuned skin colour through the inverse colour matrix to the ratios it would have
    // under white point wp, then keeps the hull as s->skin_polygon. The state owns that polygon,
    // and each call replaces it.
    const uint32_t n = s->params.skin_point_count;
    // The old polygon is released and the pointer cleared before any early return. Without that, a
    // failed mapping would leave the skin of an earlier white point, or a dangling pointer, for
    // the next face measurement.
    ka_ulo_polygon_free(s->skin_polygon);
    s->skin_polygon = nullptr;
    // mapped_skin has to be sized by its owner to three floats per point, as this method writes
    // into it but does not grow it. Fewer than three points enclose no area.
    if (s->params.skin_points == nullptr || n < 3 || s->mapped_skin.size() < 3ull * n)
        return;
    std::vector<ka_ulo_point> pts(n);
    for (uint32_t i = 0; i < n; ++i)
    {
        // The points are stored three floats apart, of which the first two are used here. The
        // floor of 0.1 keeps very small tuned ratios from mapping to extreme colours.
        const float x = std::max(s->params.skin_points[3 * i], 0.1f),
                    y = std::max(s->params.skin_points[3 * i + 1], 0.1f);
        // The skin colour is taken as the vector (x, 1, y), red and blue relative to green. The
        // second row of inv gives the mapped green, by which the other two rows are divided below.
        const float d = x * inv[3] + inv[4] + y * inv[5];
        // A green near zero has no usable ratios. The whole mapping is given up, so the polygon
        // stays null and later code sees no skin at all rather than a partial shape.
        if (std::fabs(d) < 1e-6f)
            return;
        // Worked with an identity inverse: d is 1, so a skin colour of (1.4, 0.6) under a white
        // point of (0.5, 0.6) lands at (0.7, 0.36).
        pts[i] = {wp[0] * (x * inv[0] + inv[1] + y * inv[2]) / d, wp[1] * (x * inv[6] + inv[7] + y * inv[8]) / d, 0};
        s->mapped_skin[3 * i] = pts[i].x, s->mapped_skin[3 * i + 1] = pts[i].y, s->mapped_skin[3 * i + 2] = 0;
    }
    const std::vector<ka_ulo_point> hull = ka_ulo_awb_hull(pts);
    // A hull that collapses to fewer than three corners leaves skin_polygon null, the same state
    // as having no skin colours.
    if (hull.size() >= 3)
        s->skin_polygon = ka_ulo_polygon_create(hull.data(), static_cast<int32_t>(hull.size()), 1, nullptr, 0);
}

namespace
{
// Copies the polygon's corners so that callers can use them as a plain vector. An empty result
// stands for no mapped skin, and callers test for it or loop over nothing.
std::vector<ka_ulo_point> SkinPoints(const ka_ulo_awb_state *s)
{
    std::vector<ka_ulo_point> v;
    if (s->skin_polygon != nullptr && ka_ulo_polygon_is_valid(s->skin_polygon))
        for (int32_t i = 0; i < s->skin_polygon->count; ++i)
            v.push_back(s->skin_polygon->vertices[i]);
    return v;
}
} // namespace

namespace
{
// The roll angle of a converted face entry: the fifth word of the set's face at the entry's index, or of the face
// with the entry's identifier when faces without cells in the grid were left out before it.
int32_t RollOf(const ka_ulo_statistics *set, const ka_ulo_stats_face_region &entry, uint32_t index)
{
    if (set->faces == nullptr || set->faces->faces == nullptr)
        return 0;
    const int32_t count = std::min<int32_t>(set->faces->count, static_cast<int32_t>(ka_ulo_max_faces));
    // The index is only a guess that usually saves the search. The identifier in word 6 must agree
    // as well, because entries left out earlier shift the positions.
    if (static_cast<int32_t>(index) < count && set->faces->faces[index].words[6] == entry.word6)
        return static_cast<int32_t>(set->faces->faces[index].words[4]);
    for (int32_t k = 0; k < count; ++k)
        if (set->faces->faces[k].words[6] == entry.word6)
            return static_cast<int32_t>(set->faces->faces[k].words[4]);
    // Zero means upright, so a face that cannot be matched is split into upper and lower halves
    // and widened upwards.
    return 0;
}
} // namespace

// Sums the grid cells under one face, separately for its two halves, weighting each cell by how
// near its colour lies to skin. radius2 is the squared distance at which likeness reaches zero.
// With second set, the part that is not skin is summed too. False means there was no grid or the
// rectangle was empty after clipping, and *out is then all zero.
bool ka_ulo_awb_face_region(ka_ulo_statistics *set, const ka_ulo_stats_face_region &entry, const ka_ulo_point &skin,
                            const ka_ulo_awb_state *s, float radius2, uint32_t face_index, bool second,
                            ka_ulo_awb_face_sums *out)
{
    *out = ka_ulo_awb_face_sums{};
    if (set == nullptr || set->inputs == nullptr || set->num_inputs == 0)
        return false;
    const uint32_t middle = ka_ulo_stats_middle_index(set);
    const ka_ulo_rgbs_grid *g = set->inputs[middle].rgbs_grid;
    if (g == nullptr || g->cells == nullptr || g->width == 0 || g->height == 0)
        return false;
    const int32_t gw = g->width, gh = g->height;
    // Corners are clipped to the grid, so a face partly outside the frame is measured by the part
    // inside and one wholly outside is rejected.
    int32_t x0 = std::clamp(entry.face.x0, 0, gw), y0 = std::clamp(entry.face.y0, 0, gh);
    int32_t x1 = std::clamp(entry.face.x1, 0, gw), y1 = std::clamp(entry.face.y1, 0, gh);
    if (x1 <= x0 || y1 <= y0)
        return false;
    // Levels counted: above the dark floor the exposure sets, below the window of the face's size share.
    const ka_ulo_awb_params &p = s->params;
    const uint32_t bins = p.histogram_bins;
    const float e = ka_ulo_exposure_product(set->inputs[middle].exposure);
    // Scales the dark floor by exposure: a quarter up to a product of 2.1, the full value from 8.0
    // on, and a line between. A product of 5.05 is half way and gives 0.625.
    const float f = e <= 2.1f ? 0.25f : e >= 8.0f ? 1.0f : 0.25f + 0.75f * (e - 2.1f) / 5.9f;
    // The floor never rises above level 8, however large the gains make it.
    const uint32_t low = std::min<uint32_t>(static_cast<uint32_t>(p.face_exposure_gain * f * p.face_size_gain * bins), 8);
    const uint32_t high = static_cast<uint32_t>(p.face_window_gain * p.face_size_share * bins);
    // The metering weights lighten the cells they weigh heavily, when they cover the grid cell for cell.
    const ka_ulo_ae_weight_grid *wmap = ka_ulo_stats_store_weight_grid(ka_ulo_stats_get_store(set));
    if (wmap != nullptr && (wmap->weights == nullptr || wmap->width != g->width || wmap->height != g->height))
        wmap = nullptr;
    // The halves, fixed on the face as found; then the face is widened towards the top of the head, where the roll
    // puts it.
    const int32_t roll = RollOf(set, entry, face_index);
    const int32_t roll_abs = roll < 0 ? -roll : roll;
    // Roll between 46 and 134 degrees either way means the head lies on its side. The face is then
    // cut at an x into left and right halves instead of at a y into upper and lower ones.
    const bool sideways = roll_abs >= 46 && roll_abs <= 134;
    // The split has to be taken before the widening below. Computed afterwards, it would move
    // towards the top of the head and the halves would no longer divide the face as it was found.
    const int32_t split = sideways ? x0 + (x1 - x0) / 2 : y0 + (y1 - y0) / 2;
    // Adds a quarter of the size, or two cells for small faces: a face 20 cells high grows by 5,
    // one 8 high by 2. The grid's edge limits the result.
    auto widen = [](int32_t size) { return size < 12 ? 2 : size / 4; };
    if (roll >= -45 && roll <= 45)
        y0 = std::max(0, y0 - widen(y1 - y0));
    else if (roll >= 46 && roll <= 134)
        x1 = std::min(gw, x1 + widen(x1 - x0));
    else if (roll >= -134 && roll <= -46)
        x0 = std::max(0, x0 - widen(x1 - x0));
    else
        y1 = std::min(gh, y1 + widen(y1 - y0));
    // Without a valid skin polygon the likeness stays 0 for each cell, so no cell is counted and
    // the caller finds neither half valid.
    const bool likeness_known = s->skin_polygon != nullptr && ka_ulo_polygon_is_valid(s->skin_polygon);
    for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = x0; x < x1; ++x)
        {
            const size_t at = static_cast<size_t>(y) * gw + x;
            const uint8_t *c = g->cells + 5 * at;
            // A cell has five bytes. Bytes 0 and 3 are averaged as green, byte 1 is red and byte 2
            // is blue; the level is their whole-number mean.
            const uint32_t green = (c[0] + c[3]) >> 1, level = (c[1] + c[2] + green) / 3;
            if (!(low < level && level < high))
                continue;
            const int half = (sideways ? x : y) < split ? 0 : 1;
            // A cell with metering weight 4 contributes a quarter of its channels, which evens out
            // what the metering emphasised. Weight 0 is treated as 1 to avoid a division by zero.
            // The likeness sum and the cell count are not scaled by this.
            const double u = wmap != nullptr && wmap->weights[at] >= 1 ? 1.0 / wmap->weights[at] : 1.0;
            float q = 0.0f;
            if (likeness_known && green != 0)
            {
                const float dx = c[1] / static_cast<float>(green) - skin.x, dy = c[2] / static_cast<float>(green) - skin.y;
                const float d = dx * dx + dy * dy;
                // Likeness falls linearly with the squared distance: 1 at the skin reference, 0.5
                // where d is half of radius2, 0 from radius2 on.
                q = d < radius2 ? 1.0f - d / radius2 : 0.0f;
            }
            if (q > 0.0001f)
                out->likeness[half] += q, ++out->cells[half];
            out->channels[half][0] += c[1] * q * u, out->channels[half][1] += green * q * u,
                out->channels[half][2] += c[2] * q * u;
            // The complement 1 - q collects the colour of what is not skin, so a cell that is 0.3
            // like skin gives 0.7 of itself to this sum.
            if (second)
                out->other[half][0] += c[1] * (1 - q), out->other[half][1] += green * (1 - q),
                    out->other[half][2] += c[2] * (1 - q);
        }
    return true;
}

namespace
{
// Measures each believable face in two passes, weighs its halves, discards what is not skin, and
// keeps the face with the highest weight. The winner is smoothed through s->face_history. When
// none wins, face mode 2 may answer from that history for a while. The outputs are written only on
// success, so the caller must set them to zero first.
void AnalyseFaces(ka_ulo_statistics *set, ka_ulo_awb_state *s, const ka_ulo_stats_face_regions *regions,
                  float point[2], float *weight, float *face_weight)
{
    const uint32_t middle = ka_ulo_stats_middle_index(set);
    const ka_ulo_rgbs_grid *g = set->inputs[middle].rgbs_grid;
    if (g != nullptr && (g->cells == nullptr || g->width == 0 || g->height == 0))
        g = nullptr;
    // The skin reference: the middle of the mapped skin colours; without them no cell looks like skin.
    const std::vector<ka_ulo_point> skin = SkinPoints(s);
    ka_ulo_point ref{0, 0, 0};
    for (const ka_ulo_point &v : skin)
        ref.x += v.x / skin.size(), ref.y += v.y / skin.size();
    // A squared radius: the root of 2 times face_distance_high. With 0.4 it is 0.32. The second
    // pass may narrow this but never exceed it.
    const float r2 = 2.0f * s->params.face_distance_high * s->params.face_distance_high;
    // The temperature of the result sets how near two colours count as one.
    const float cct = static_cast<float>(s->result.cct);
    // Warm light spreads colours wider, so the tolerances grow as the temperature falls: factor 1
    // from 3500 K, 3 up to 2200 K. At 2850 K it is 2, giving near = 0.094 and t2 = 0.2.
    const float kk = cct >= 3500 ? 1.0f : cct <= 2200 ? 3.0f : 3.0f - 2.0f * (cct - 2200) / 1300;
    const float near = 0.047f * kk, t2 = 0.05f * kk + 0.1f;
    const int32_t gw = g != nullptr ? g->width : 0, gh = g != nullptr ? g->height : 0;
    const uint32_t count = std::min<uint32_t>(regions->count, ka_ulo_max_faces);
    float best = 0.0f;
    int32_t best_id = -1;
    ka_ulo_rect best_rect{};
    for (uint32_t k = 0; k < count; ++k)
    {
        const ka_ulo_stats_face_region &entry = regions->entries[k];
        // A face the detector hardly believes in is not looked at.
        const float fw = entry.word23;
        // The comparison is written as a negated greater-than, so a weight that is not a number
        // also skips the face.
        if (!(fw > s->params.face_weight_low) || g == nullptr)
            continue;
        const int32_t x0 = std::clamp(entry.face.x0, 0, gw), y0 = std::clamp(entry.face.y0, 0, gh);
        const int32_t x1 = std::clamp(entry.face.x1, 0, gw), y1 = std::clamp(entry.face.y1, 0, gh);
        if (x1 <= x0 || y1 <= y0)
            continue;
        const int32_t roll = RollOf(set, entry, k);
        // The number of cells is taken from the face as found, not as widened. A half must hold
        // more skin-like cells than this share of the whole face.
        const uint32_t need = static_cast<uint32_t>((x1 - x0) * (y1 - y0) * s->params.face_min_share);
        // Per half the likeness-weighted channel sums, the likeness sum, the count of skin-like cells and (second
        // pass) the sums of what is not skin.
        ka_ulo_awb_face_sums fs;
        // These references stay bound to fs. Each call of measure clears and refills fs, so after
        // the second pass they show the new sums, while valid and mean below still hold the first
        // pass.
        auto &sums = fs.channels;
        auto &likeness = fs.likeness;
        auto &other = fs.other;
        auto &cells = fs.cells;
        auto measure = [&](float radius2, bool second) {
            ka_ulo_awb_face_region(set, entry, ref, s, radius2, k, second, &fs);
        };
        measure(r2, false);
        bool valid[2];
        float mean[2][2] = {};
        for (int hlf = 0; hlf < 2; ++hlf)
        {
            // The green test guards the divisions that follow, since both colour ratios are taken
            // over green.
            valid[hlf] = cells[hlf] > need && sums[hlf][1] != 0;
            if (valid[hlf])
                mean[hlf][0] = static_cast<float>(sums[hlf][0] / sums[hlf][1]),
                mean[hlf][1] = static_cast<float>(sums[hlf][2] / sums[hlf][1]);
        }
        // A quarter of a percent of the grid, compared with sums of likeness. On a 64 by 48 grid
        // that is 7.68, roughly eight cells of perfect skin.
        const float big_a = static_cast<float>(gw) * static_cast<float>(gh) * 0.0025f;
        float wt[2];
        bool one_half = false; // a half that is no skin was split off: the other carries the face
        if (valid[0] && !valid[1])
            wt[0] = 1, wt[1] = 0;
        else if (!valid[0] && valid[1])
            wt[0] = 0, wt[1] = 1;
        else if (!valid[0] && !valid[1])
            continue;
        else
        {
            const float d01 = std::hypot(mean[0][0] - mean[1][0], mean[0][1] - mean[1][1]);
            const float d0 = std::hypot(mean[0][0] - ref.x, mean[0][1] - ref.y);
            const float d1 = std::hypot(mean[1][0] - ref.x, mean[1][1] - ref.y);
            // Picks the half away from the top of the head as the one that may not be skin.
            // Upright, that is half 1, the lower one, as the face was widened upwards; at a roll
            // of 90 it is half 0, the left one, as the face was widened to the right.
            const int side = roll > 45 || roll < -135 ? 0 : 1, opposite = 1 - side;
            const float ds = side == 0 ? d0 : d1, dop = side == 0 ? d1 : d0;
            if (d01 < near)
                wt[0] = wt[1] = 0.5f;
            else if (std::max(d0, d1) > t2 && dop > 0 && ds / dop > 1.5f)
            {
                // One half (hair, a hand, a shadow) is not skin: measure again nearer the skin.
                const float rr = (ds - dop) / 2 + dop;
                measure(std::min(r2, rr * rr), true);
                // If the better half still has too little skin, or the suspect half yields no
                // colour to remember, the whole face is dropped.
                if (!(likeness[opposite] > big_a && other[side][1] > 0))
                    continue;
                wt[opposite] = 1, wt[side] = 0;
                // The colour of the rejected half is kept in the state with its time. Later frames
                // use it to recognise a whole face region that shows the same thing.
                s->non_skin[0] = static_cast<float>(other[side][0] / other[side][1]);
                s->non_skin[1] = static_cast<float>(other[side][2] / other[side][1]);
                s->non_skin_time = set->frame_timestamp;
                one_half = true;
            }
            else
            {
                const int nearer = d0 > 0 && d1 / d0 >= 1.0f ? 0 : d0 == 0 ? 0 : 1;
                // The nearer half gains weight as the halves drift apart: even at a distance of
                // near, everything from t2 on. With near = 0.047 and t2 = 0.15, a distance of
                // 0.0985 gives 0.75 against 0.25.
                const float share = d01 >= t2 ? 1.0f : 0.5f + 0.5f * (d01 - near) / (t2 - near);
                wt[nearer] = share;
                wt[1 - nearer] = 1.0f - share;
            }
        }
        if (!one_half)
        {
            // Measured again with a radius fitted to how far the face's colour (its halves' colours by their
            // weights) lies from the skin.
            const float fx = wt[0] * mean[0][0] + wt[1] * mean[1][0], fy = wt[0] * mean[0][1] + wt[1] * mean[1][1];
            const float delta = std::hypot(fx - ref.x, fy - ref.y);
            // The radius reaches somewhat past the face's own colour and has a lower bound. With
            // delta = 0.1 and near = 0.047 it is 0.1 + 0.05 = 0.15; a face exactly on the
            // reference still gets 1.5 times near.
            const float rho = std::max(delta + std::min(0.5f * delta, 2 * near), 1.5f * near);
            measure(std::min(r2, rho * rho), true);
        }
        const double gsum = wt[0] * sums[0][1] + wt[1] * sums[1][1];
        const double n_cells = wt[0] * cells[0] + wt[1] * cells[1];
        // Without green or cells the face has no colour and no weight.
        if (gsum <= 0 || n_cells <= 0)
            continue;
        const float qx = static_cast<float>((wt[0] * sums[0][0] + wt[1] * sums[1][0]) / gsum);
        const float qy = static_cast<float>((wt[0] * sums[0][2] + wt[1] * sums[1][2]) / gsum);
        if (!one_half && wt[0] * likeness[0] + wt[1] * likeness[1] <= big_a)
        {
            // Little skin: only a colour near the last analysis' point counts.
            const float ex = qx - s->face_analysis_result[0], ey = qy - s->face_analysis_result[1];
            if (ex * ex + ey * ey > near * near)
                continue;
        }
        if (!one_half && s->non_skin_recent)
        {
            // A face whose every weighted half looks like the remembered non-skin colour rather than skin is
            // that colour again, not a face: it is dropped and the colour follows it.
            const float cx = s->non_skin[0], cy = s->non_skin[1];
            const float cs = (cx - ref.x) * (cx - ref.x) + (cy - ref.y) * (cy - ref.y);
            // If the remembered colour itself lies within near of the skin, the two cannot be told
            // apart, so the test starts as failed and the face is kept.
            bool all_nearer = cs > near * near;
            for (int hlf = 0; hlf < 2 && all_nearer; ++hlf)
                if (wt[hlf] > 0)
                {
                    const float dc =
                        (mean[hlf][0] - cx) * (mean[hlf][0] - cx) + (mean[hlf][1] - cy) * (mean[hlf][1] - cy);
                    const float dsk = (mean[hlf][0] - ref.x) * (mean[hlf][0] - ref.x) +
                                      (mean[hlf][1] - ref.y) * (mean[hlf][1] - ref.y);
                    // The means come from the first, wide pass. One weighted half that is nearer
                    // to skin is enough to keep the face.
                    all_nearer = dc < dsk;
                }
            if (all_nearer)
            {
                float nx = 0, ny = 0, n = 0;
                for (int hlf = 0; hlf < 2; ++hlf)
                    if (wt[hlf] > 0 && other[hlf][1] > 0)
                        nx += static_cast<float>(other[hlf][0] / other[hlf][1]),
                            ny += static_cast<float>(other[hlf][2] / other[hlf][1]), ++n;
                const int weighted = (wt[0] > 0 ? 1 : 0) + (wt[1] > 0 ? 1 : 0);
                // The memory is renewed only when each weighted half gave a non-skin colour and
                // the average differs from the stored one. Its time moves on only in that case.
                if (n > 0 && n == weighted && (nx / n != cx || ny / n != cy))
                {
                    s->non_skin[0] = nx / n, s->non_skin[1] = ny / n;
                    s->non_skin_time = set->frame_timestamp;
                }
                continue;
            }
        }
        // The mean likeness per counted cell times the detector's weight, so a large face does not
        // win by its size alone. Cells averaging 0.6 with a detector weight of 0.5 give 0.3.
        const float wgt = static_cast<float>((wt[0] * likeness[0] + wt[1] * likeness[1]) / n_cells) * fw;
        // A strict comparison: of two equal faces, the earlier entry stays chosen.
        if (wgt > best)
        {
            best = wgt;
            best_id = static_cast<int32_t>(entry.word6);
            best_rect = entry.face;
            point[0] = qx;
            point[1] = qy;
            *weight = wgt;
            *face_weight = fw;
        }
    }
    const uint64_t now = set->frame_timestamp;
    const int64_t window = ka_ulo_stats_face_centred_time(set, s->params.face_hold_time);
    // A face_time of 0 means that no face has been chosen yet, which must not count as recent.
    const bool within = s->face_time != 0 && static_cast<int64_t>(now - s->face_time) <= window;
    // Empties the history before pushing, so the next read reflects this entry alone and not a
    // mixture with the former face.
    auto restart = [&](const float entry[3]) {
        ka_ulo_history_reset_float(s->face_history, nullptr);
        ka_ulo_history_push_float(s->face_history, entry, 0, 0, 1);
    };
    if (best > 0.0f)
    {
        // The chosen face's colour through the face history: kept while the same face stays, restarted when
        // the face or the scene changed.
        float h[3] = {point[0], point[1], *weight};
        if (ka_ulo_history_get_count(s->face_history) > 0)
            ka_ulo_history_get_float(s->face_history, h);
        const float entry[3] = {point[0], point[1], *weight};
        // Squared distances: 0.01 means a step of more than 0.1 in the ratios. The line below
        // applies the same limit to the grey average of the scene.
        const bool moved = (point[0] - h[0]) * (point[0] - h[0]) + (point[1] - h[1]) * (point[1] - h[1]) > 0.01f;
        const float dg0 = s->grey_average[0] - s->face_grey[0], dg1 = s->grey_average[1] - s->face_grey[1];
        const bool changed = dg0 * dg0 + dg1 * dg1 > 0.01f;
        if (s->face_history != nullptr)
        {
            // The same face in a changed scene with a changed colour: old values would drag the
            // result. face_point_reset passes the restart on to ka_ulo_awb_face_blend, which then
            // empties the white point history too.
            if (changed && moved && s->kept_face_id != -1 && s->kept_face_id == best_id)
            {
                s->face_point_reset = 1;
                restart(entry);
            }
            else
            {
                s->face_point_reset = 0;
                // A new identifier does not break the history by itself. If the colour has barely
                // moved and the last face was seen within the window, it is continued as the same
                // face.
                if (s->kept_face_id == -1 || s->kept_face_id == best_id || (!moved && within))
                {
                    ka_ulo_history_push_float(s->face_history, entry, 0, 0, 1);
                    float out[3];
                    ka_ulo_history_get_float(s->face_history, out);
                    point[0] = out[0], point[1] = out[1], *weight = out[2];
                }
                else
                    restart(entry);
            }
            s->kept_face_id = best_id;
        }
        const int32_t rect[4] = {best_rect.x0, best_rect.y0, best_rect.x1, best_rect.y1};
        ka_ulo_awb_add_record(s, ka_mkn_format_i32, ka_ulo_mkn_awb_face_rect, rect, 4);
        // Time and grey average are recorded for the next frames: the first bounds how long the
        // face may be held, the second tells whether the scene changed meanwhile.
        s->face_time = now;
        s->face_grey[0] = s->grey_average[0], s->face_grey[1] = s->grey_average[1];
        return;
    }
    if (s->params.face_mode != 2)
        return;
    if (s->face_grey[0] > 0.0001f && s->face_grey[1] > 0.0001f)
    {
        // Relative change per ratio, summed over both. Kept 0.50 against 0.55 now gives 0.091, and
        // 0.60 against 0.62 gives 0.032; together 0.123 exceeds 0.1 and the memory is dropped. A
        // current value near zero counts as a full change.
        auto part = [](float kept, float now_v) { return now_v > 0.0001f ? std::fabs(kept / now_v - 1.0f) : 1.0f; };
        if (part(s->face_grey[0], s->grey_average[0]) + part(s->face_grey[1], s->grey_average[1]) > 0.1f)
        {
            // Setting the identifier to -1 also makes the hold test below fail, so a face from
            // another scene is not brought back.
            s->kept_face_id = -1;
            ka_ulo_history_reset_float(s->face_history, nullptr);
            ka_ulo_history_reset_float(s->face_wp_history, nullptr);
        }
    }
    // With a lock threshold one earlier sighting suffices to hold the face; otherwise the history
    // must have eight entries.
    const uint32_t need = s->params.lock_threshold != 0 ? 1 : 8;
    if (ka_ulo_history_get_count(s->face_history) >= need && s->kept_face_id != -1 && s->face_time != 0 &&
        static_cast<int64_t>(now - s->face_time) < window)
    {
        float out[3];
        ka_ulo_history_get_float(s->face_history, out);
        // Only the point and its weight come back from the history. The face weight stays at the
        // zero set by the caller, as no face of this frame stands behind it.
        point[0] = out[0], point[1] = out[1], *weight = out[2];
    }
}

} // namespace

// Returns the colour of the best face as red and blue over green, its weight and the detector's
// weight. Zeros mean no face, which callers recognise by the weight or by coordinates that are not
// positive. The face regions are looked up before the stored answer, so a set without regions
// gives zeros in any case.
void ka_ulo_awb_face_analysis(ka_ulo_statistics *set, ka_ulo_awb_state *s, float point[2], float *weight,
                              float *face_weight)
{
    point[0] = point[1] = 0.0f;
    *weight = *face_weight = 0.0f;
    if (set == nullptr || set->inputs == nullptr || set->num_inputs == 0)
        return;
    const ka_ulo_stats_face_regions *regions = ka_ulo_stats_get_face_regions(set, ka_ulo_stats_middle_index(set));
    if (regions == nullptr || regions->count == 0 || regions->entries == nullptr)
        return;
    // One analysis per run: the later questions of the run (and every one while the done byte holds) get the
    // stored answer, so the candidates are judged on one face colour.
    float *r = s->face_analysis_result;
    // The first call of a frame measures against the skin polygon mapped at that moment. Later
    // calls keep that colour even though the polygon has been mapped again for another white
    // point.
    if (!s->face_analysis_done && !(s->face_analysis_stored && s->face_analysis_frame == set->frame_id))
    {
        AnalyseFaces(set, s, regions, point, weight, face_weight);
        r[0] = point[0], r[1] = point[1], r[2] = *weight, r[3] = *face_weight;
        s->face_analysis_stored = 1;
        s->face_analysis_frame = set->frame_id;
    }
    point[0] = r[0], point[1] = r[1], *weight = r[2], *face_weight = r[3];
}

// Distance from the face colour to the skin polygon: 0 inside it, and -1 when there is no polygon
// or no face colour. The -1 is compared exactly by ChooseByFaces, so it must stay this value.
float ka_ulo_awb_skin_distance(const ka_ulo_awb_state *s, const float face[2])
{
    const std::vector<ka_ulo_point> skin = SkinPoints(s);
    if (skin.empty() || !(face[0] > 0.0f) || !(face[1] > 0.0f))
        return -1.0f;
    const ka_ulo_point p{face[0], face[1], 0};
    if (ka_ulo_awb_contains(skin, p))
        return 0.0f;
    float d = 0.0f;
    ka_ulo_awb_closest(skin, p, &d);
    return d;
}

namespace
{
// The face seen through the lowest and the highest candidate's skin colours: the candidate under which the face
// lies nearer the skin is chosen (their middle on equal distances); false when neither could be measured.
bool ChooseByFaces(ka_ulo_statistics *set, ka_ulo_awb_state *s, const ka_ulo_awb_candidate &lowest_c,
                   const ka_ulo_awb_candidate &highest_c, float chosen[2])
{
    const ka_ulo_awb_candidate *lowest = &lowest_c, *highest = &highest_c;
    float start[2] = {s->face_choice_point[0], s->face_choice_point[1]};
    // The pair (1, 1) marks a choice point that was never set. The white point of the last result
    // then serves as the start.
    if (start[0] == 1.0f && start[1] == 1.0f)
        start[0] = s->result.r_per_g, start[1] = s->result.b_per_g;
    // The face seen through each candidate's skin colours: the nearer the skin, the likelier the light.
    float distances[2] = {-1.0f, -1.0f};
    const float *points[3] = {start, nullptr, nullptr};
    const float low_point[2] = {lowest->point.x, lowest->point.y}, high_point[2] = {highest->point.x, highest->point.y};
    points[1] = low_point, points[2] = high_point;
    // The first round, with the start point, takes no distance: its purpose is to map the skin and
    // have the face measured there. Rounds 1 and 2 then compare this one stored colour with the
    // skin of the lowest and the highest candidate.
    for (int i = 0; i < 3; ++i)
    {
        float m[9], inv[9];
        ka_ulo_awb_candidate proj;
        proj.point = {points[i][0], points[i][1], 0};
        ka_ulo_awb_project(s, &proj);
        // A candidate without a colour model or without a temperature on the locus is passed over,
        // and its distance stays at -1.
        if (!ka_ulo_awb_color_model(s, set, points[i], m) || proj.key == 0)
            continue;
        ka_ulo_matrix3_inverse(m, inv);
        ka_ulo_awb_map_skin(s, points[i], inv);
        float face[2], weight, face_weight;
        ka_ulo_awb_face_analysis(set, s, face, &weight, &face_weight);
        if (i > 0)
            distances[i - 1] = ka_ulo_awb_skin_distance(s, face);
    }
    const float dl = distances[0], dh = distances[1];
    // A candidate that could not be measured loses to one that could: distances of 0.05 and -1
    // choose the lowest. When the face lies inside the skin under both, both are 0 and the middle
    // is taken.
    if (dl != -1.0f && (dh == -1.0f || dh > dl))
        chosen[0] = low_point[0], chosen[1] = low_point[1];
    else if (dh != -1.0f && (dl == -1.0f || dl > dh))
        chosen[0] = high_point[0], chosen[1] = high_point[1];
    else if (dl != -1.0f && dl == dh)
        chosen[0] = 0.5f * (low_point[0] + high_point[0]), chosen[1] = 0.5f * (low_point[1] + high_point[1]);
    else
        return false;
    return true;
}
} // namespace

// Lets the faces decide between the lowest and highest candidate on the locus, corrects the choice
// by the skin, and puts it into *c. False leaves *c as it was. The done byte and the non-skin flag
// are set first because the analysis called further down reads both.
bool ka_ulo_awb_face_choice(ka_ulo_statistics *set, ka_ulo_awb_state *s, ka_ulo_awb_candidate *c)
{
    const ka_ulo_awb_params &p = s->params;
    // Just after the face scene ended, the faces are judged as they were last seen.
    s->face_analysis_done = s->previous_scene_flag == 1 && s->scene_flag == 0 ? 1 : 0;
    // A non-skin colour seen lately still tells what is no face.
    const int64_t window = std::max<int64_t>(ka_ulo_stats_face_centred_time(set, p.face_hold_time), 4000000);
    s->non_skin_recent =
        s->non_skin_time != 0 && static_cast<int64_t>(set->frame_timestamp - s->non_skin_time) < window;
    const uint32_t n = ka_ulo_awb_locus_count(s);
    if (n == 0 || p.skin_points == nullptr || p.skin_point_count < 3 || p.face_mode != 2)
        return false;
    // The search starts with l one past the last locus position n - 1, so a candidate on the locus
    // can lower it.
    float h = 0.0f, l = static_cast<float>(n);
    const ka_ulo_awb_candidate *highest = nullptr, *lowest = nullptr;
    if (s->weighted.confidence > 0.0001f)
    {
        // A weighted candidate with any real confidence sets both ends at once. The others then
        // only widen the range, and they need a confidence above 0.1 to do so.
        h = l = s->weighted.position;
        highest = lowest = &s->weighted;
    }
    for (const ka_ulo_awb_candidate *x : {&s->grey_world, &s->hist_mean, &s->brightest, &s->power_mean})
        if (x->confidence > 0.1f)
        {
            if (x->position > h)
                h = x->position, highest = x;
            if (x->position < l)
                l = x->position, lowest = x;
        }
    if (highest == nullptr || lowest == nullptr)
        return false;
    const uint8_t flag = set->faces != nullptr ? set->faces->face_flag_a : 0;
    float chosen[2];
    if (!FacesPresent(set) || (flag && s->recently_present))
    {
        // No faces to choose by: while they count as held and the last estimation chose by them, the candidate
        // goes on to the face correction as it is.
        if (!((flag || s->recently_present) && s->face_decision))
            return false;
        chosen[0] = c->point.x, chosen[1] = c->point.y;
    }
    else if (!ChooseByFaces(set, s, *lowest, *highest, chosen))
        return false;
    // No range is passed, so the correction is not clamped to a temperature range here.
    ka_ulo_awb_face_correct(set, s, nullptr, chosen);
    if ((flag || s->recently_present) && std::fabs(chosen[0] - 1.0f) < 0.0001f &&
        std::fabs(chosen[1] - 1.0f) < 0.0001f && s->current_mode == ka_ulo_awb_mode_auto)
        return false;
    c->point = {chosen[0], chosen[1], 0};
    c->confidence = s->spread_factor;
    ka_ulo_awb_project(s, c);
    // Remembered as the start point of the next choice, which is where the face will first be
    // measured.
    s->face_choice_point[0] = chosen[0], s->face_choice_point[1] = chosen[1];
    if (p.lock_threshold != 0 && ((FacesPresent(set) && set->faces->face_flag_b != 0) || flag || s->recently_present))
        return true;
    float limited = c->position;
    if (limited > h)
        limited = std::min(h + p.gamut_max_shift, static_cast<float>(n - 1));
    else if (limited < l)
        limited = std::max(l - p.gamut_max_shift, 0.0f);
    if (limited != c->position)
    {
        ka_ulo_point q{};
        ka_ulo_locus_interpolate_by_position(ka_ulo_awb_locus_points(s), static_cast<int32_t>(n), limited, &q);
        c->point = q;
        c->position = limited;
    }
    return true;
}

// Moves a white point whose temperature lies outside the range to the inner band at the nearer end
// of that range. A null range or two zeros mean no limit, and a white point already inside is left
// untouched.
void ka_ulo_awb_clamp_to_range(const ka_ulo_awb_state *s, const uint32_t range[2], float wp[2])
{
    if (ka_ulo_awb_locus_count(s) == 0 || range == nullptr || (range[0] == 0 && range[1] == 0))
        return;
    ka_ulo_awb_candidate c;
    c.point = {wp[0], wp[1], 0};
    ka_ulo_awb_project(s, &c);
    if (c.key == 0 || (c.key >= range[0] && c.key <= range[1]))
        return;
    const uint32_t e = c.key < range[0] ? range[0] : range[1];
    float at[2];
    if (!ka_ulo_awb_locus_point_at(s, e, at))
        return;
    // The nearest point of the inner band's crossing at the range end.
    const float pos = ka_ulo_awb_position_of_cct(s, e);
    const uint32_t n = ka_ulo_awb_locus_count(s);
    // The segment index stops at n - 2 so that i + 1 exists. With 7 points a position of 6 becomes
    // segment 5 with f = 1, its far end.
    const uint32_t i = std::min(static_cast<uint32_t>(pos), n - 2);
    const float f = pos - i;
    const ka_ulo_locus_point_record *r = ka_ulo_awb_locus_records(s, 0);
    const ka_ulo_point a{r[i].inner_edges[0] + (r[i + 1].inner_edges[0] - r[i].inner_edges[0]) * f,
                         r[i].inner_edges[1] + (r[i + 1].inner_edges[1] - r[i].inner_edges[1]) * f, 0};
    const ka_ulo_point b{r[i].inner_edges[2] + (r[i + 1].inner_edges[2] - r[i].inner_edges[2]) * f,
                         r[i].inner_edges[3] + (r[i + 1].inner_edges[3] - r[i].inner_edges[3]) * f, 0};
    const float dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
    // Projects the white point on the line between the two band edges. Clamping t keeps the result
    // between them, and a band of zero width gives its first edge.
    const float t = len2 > 0 ? Clamp01(((wp[0] - a.x) * dx + (wp[1] - a.y) * dy) / len2) : 0.0f;
    wp[0] = a.x + t * dx;
    wp[1] = a.y + t * dy;
}

// Applies the skin of the faces to wp, or holds the last white point that faces gave. The cases
// are tried in order and each one returns, so the lock comes before any measurement. The presence
// fields written at the end of a case decide how the next run treats missing faces.
void ka_ulo_awb_face_correct(ka_ulo_statistics *set, ka_ulo_awb_state *s, const uint32_t range[2], float wp[2])
{
    const ka_ulo_awb_params &p = s->params;
    const ka_ulo_face_list *faces = set != nullptr ? set->faces : nullptr;
    const bool present = FacesPresent(set);
    const uint8_t flag = faces != nullptr ? faces->face_flag_a : 0;
    const bool held_faces = flag != 0 || s->recently_present != 0;
    const bool automatic = s->current_mode == ka_ulo_awb_mode_auto;
    // The last face white point, when one was set.
    const bool last_set = std::fabs(s->last_face_wp[0] - 1.0f) > 0.0001f && std::fabs(s->last_face_wp[1] - 1.0f) > 0.0001f;
    const bool history_full = ka_ulo_history_get_count(s->face_history) >= 8;
    // 1. Held while the lock may hold: the faces' last white point stands.
    if (p.lock_threshold != 0 &&
        ((present && faces->face_flag_b != 0 && faces->face_flag_a == 0) || held_faces))
    {
        // Outside the automatic mode, or before any face white point exists, the lock still ends
        // the correction but leaves wp as it came in.
        if (automatic && last_set)
            wp[0] = s->last_face_wp[0], wp[1] = s->last_face_wp[1];
        return;
    }
    const bool skin = ka_ulo_awb_locus_count(s) > 0 && p.skin_point_count >= 3 && p.skin_points != nullptr;
    if (skin && present)
    {
        // 2. The faces' skin pulls the white point.
        float m[9], inv[9];
        ka_ulo_awb_candidate c;
        c.point = {wp[0], wp[1], 0};
        ka_ulo_awb_project(s, &c);
        if (!ka_ulo_awb_color_model(s, set, wp, m) || c.key == 0)
        {
            ka_ulo_awb_add_record(s, ka_mkn_format_f32, ka_ulo_mkn_awb_face_point, kNoFace, 2);
            return;
        }
        ka_ulo_matrix3_inverse(m, inv);
        // The skin has to be mapped for exactly this wp before the analysis and the blend, as both
        // read s->skin_polygon.
        ka_ulo_awb_map_skin(s, wp, inv);
        float face[2], weight, face_weight;
        ka_ulo_awb_face_analysis(set, s, face, &weight, &face_weight);
        // wp is passed as input and as output. The blend copies the input before it writes, which
        // makes this allowed.
        ka_ulo_awb_face_blend(set, s, face, wp, weight, wp);
        ka_ulo_awb_clamp_to_range(s, range, wp);
        // A white point is remembered only when a face had weight. Otherwise the remembered one is
        // used, provided that the face history has eight entries and the mode is automatic.
        if (weight != 0.0f)
            s->last_face_wp[0] = wp[0], s->last_face_wp[1] = wp[1];
        else if (last_set && history_full && automatic)
            wp[0] = s->last_face_wp[0], wp[1] = s->last_face_wp[1];
        s->face_present = 1;
        s->recently_present = 0;
        s->face_count = faces->count;
        return;
    }
    ka_ulo_awb_add_record(s, ka_mkn_format_f32, ka_ulo_mkn_awb_face_point, kNoFace, 2);
    if (!present && held_faces && last_set && history_full && automatic)
    {
        // 3. The faces are gone for a moment: their last white point stands.
        wp[0] = s->last_face_wp[0], wp[1] = s->last_face_wp[1];
        s->face_present = 0;
        s->recently_present = 1;
        s->face_count = 0;
        return;
    }
    if (!skin)
        return;
    // 4. No faces: the face white points start again.
    if (!(flag != 0 && s->recently_present != 0))
        ka_ulo_history_reset_float(s->face_wp_history, nullptr);
    s->face_present = 0;
    s->recently_present = 0;
    s->face_count = 0;
}

// Moves the white point so that the face colour goes towards skin, by a share k, and smooths the
// outcome through s->face_wp_history. Without skin, a face colour or a weight, out is simply wp.
void ka_ulo_awb_face_blend(ka_ulo_statistics *set, ka_ulo_awb_state *s, const float face[2], const float wp[2],
                           float weight, float out[2])
{
    const ka_ulo_awb_params &p = s->params;
    // Copied first because out may be the same array as wp, and the original is needed again for
    // the formula and the record.
    const float before[2] = {wp[0], wp[1]};
    out[0] = wp[0], out[1] = wp[1];
    const std::vector<ka_ulo_point> skin = SkinPoints(s);
    if (skin.empty() || !(face[0] > 0) || !(face[1] > 0) || !(weight > 0))
    {
        ka_ulo_awb_add_record(s, ka_mkn_format_f32, ka_ulo_mkn_awb_face_point, kNoFace, 2);
        return;
    }
    const ka_ulo_point fp{face[0], face[1], 0};
    float d = 0;
    ka_ulo_point target = ka_ulo_awb_closest(skin, fp, &d);
    // The closest point of the outline has a distance even for a colour inside the polygon. Inside
    // counts as skin, so the distance is cleared.
    if (ka_ulo_awb_contains(skin, fp))
        d = 0;
    if (p.face_mode != 1)
    {
        // Choosing among candidates: the face is taken to the middle of the skin colours.
        target = {0, 0, 0};
        for (const ka_ulo_point &v : skin)
            target.x += v.x / skin.size(), target.y += v.y / skin.size();
    }
    float lo = p.face_distance_low, hi = p.face_distance_high;
    if (lo > hi)
        lo = 0.2f, hi = 0.4f;
    // Full pull up to lo, none from hi on: with 0.2 and 0.4 a distance of 0.3 gives 0.5. If lo
    // equals hi, one of the first two cases applies, so there is no division by zero.
    const float a = d <= lo ? 1.0f : d >= hi ? 0.0f : (hi - d) / (hi - lo);
    const float b = ka_ulo_awb_lerp_clamped(weight, p.face_weight_low, 0.0f, p.face_weight_high, 1.0f);
    // In mode 1 the pull depends on distance and weight and is 0 for a face already within the
    // skin. In the other modes the face goes all the way to the middle of the skin.
    const float k = p.face_mode != 1 ? 1.0f : d > 0 ? a * b : 0.0f;
    // For a face ratio of 0.6, a white point of 0.5 and a target of 0.8, k = 1 gives 0.6 * 0.5 /
    // 0.8 = 0.375, k = 0.5 gives about 0.429, and k = 0 returns 0.5 unchanged.
    float entry[3] = {face[0] * before[0] / ((1 - k) * face[0] + k * target.x),
                      face[1] * before[1] / ((1 - k) * face[1] + k * target.y), 1.0f};
    // The reset must precede the push. Done afterwards, it would discard the new entry and leave
    // nothing to read back.
    if (s->face_point_reset)
        ka_ulo_history_reset_float(s->face_wp_history, nullptr);
    ka_ulo_history_push_float(s->face_wp_history, entry, set != nullptr ? set->frame_timestamp : 0, 1000000,
                              p.history_min_count);
    ka_ulo_history_get_float(s->face_wp_history, entry);
    out[0] = entry[0], out[1] = entry[1];
    ka_ulo_awb_add_record(s, ka_mkn_format_f32, ka_ulo_mkn_awb_face_point, face, 2);
    const float t[2] = {target.x, target.y};
    ka_ulo_awb_add_record(s, ka_mkn_format_f32, ka_ulo_mkn_awb_face_target, t, 2);
    ka_ulo_awb_add_record(s, ka_mkn_format_f32, ka_ulo_mkn_awb_face_before, before, 2);
    ka_ulo_awb_add_record(s, ka_mkn_format_f32, ka_ulo_mkn_awb_face_after, out, 2);
}

// Looks up the tuned preference colour for the current temperature and brightness and leans the
// white point towards it. out is written only at the very end: the early returns, ka_err_none
// among them, leave it alone, so the caller must fill it beforehand.
ka_err ka_ulo_awb_preference_correct(ka_ulo_awb_state *s, ka_ulo_statistics *set, const float wp[2], const float inv[9],
                                     float out[2])
{
    const ka_ulo_awb_params &p = s->params;
    // The weights of the faces the statistics found, summed; while the faces count as held in the automatic mode
    // without any found, the sum kept at the last convergence stands for them.
    float face_sum = 0.0f;
    const ka_ulo_stats_face_regions *regions =
        set != nullptr && set->inputs != nullptr && set->num_inputs > 0
            ? ka_ulo_stats_get_face_regions(set, ka_ulo_stats_middle_index(set))
            : nullptr;
    const uint32_t entries = regions != nullptr && regions->entries != nullptr ? regions->count : 0;
    for (uint32_t k = 0; k < std::min<uint32_t>(entries, ka_ulo_max_faces); ++k)
        face_sum += regions->entries[k].word23;
    // The sum is kept only while the result has fully converged, so the value that stands in for
    // missing faces comes from a settled state.
    if (s->result.convergence_distance == 0.0f)
        s->face_sum = face_sum;
    const uint8_t flag = set != nullptr && set->faces != nullptr ? set->faces->face_flag_a : 0;
    if (entries == 0 && (flag != 0 || s->recently_present != 0) && s->current_mode == ka_ulo_awb_mode_auto)
        face_sum = s->face_sum;
    ka_ulo_history_push_float(s->chroma_sum_history, &face_sum, set != nullptr ? set->frame_timestamp : 0, 1000000,
                              p.history_min_count);
    // Starts from the plain sum, which stays in use when there is no history.
    float f = face_sum;
    if (s->chroma_sum_history != nullptr)
        ka_ulo_history_get_float(s->chroma_sum_history, &f);
    if (f <= 0.01f || p.preference_table == nullptr || p.preference_table_count < 2)
        return ka_err_argument;
    const uint32_t c = s->result.cct;
    const ka_ulo_awb_light_entry *t = p.preference_table;
    const uint32_t n = p.preference_table_count;
    ka_ulo_awb_light_entry e;
    // A strength of 100 keeps the white point as it is, so an entry with 100 at both ends asks for
    // no correction.
    auto none = [](const ka_ulo_awb_light_entry &x) { return x.strength_upper == 100 && x.strength_lower == 100; };
    if (c <= t[0].cct)
        e = t[0];
    else if (c >= t[n - 1].cct)
        e = t[n - 1];
    else
    {
        uint32_t i = 0;
        // Finds the pair with t[i].cct < c <= t[i + 1].cct. The table must ascend by temperature;
        // the two tests above have already handled values at or beyond its ends.
        while (i + 1 < n && !(t[i].cct < c && c <= t[i + 1].cct))
            ++i;
        if (none(t[i]) && none(t[i + 1]))
            return ka_err_none;
        // An 8-bit fraction: 4500 between 4000 and 5000 gives 128. With it, mix turns strengths 60
        // and 100 into (40 * 128 + 60 * 256) >> 8 = 80.
        const int64_t frac = (static_cast<int64_t>(c - t[i].cct) << 8) / std::max<int64_t>(t[i + 1].cct - t[i].cct, 1);
        auto mix = [&](int64_t a, int64_t b) { return ((b - a) * frac + (a << 8)) >> 8; };
        e.cct = c;
        // The ratios are scaled by 65536 before the whole-number mix and back afterwards. Without
        // this their fractions would be cut off.
        e.r_per_g =
            mix(static_cast<int64_t>(t[i].r_per_g * 65536), static_cast<int64_t>(t[i + 1].r_per_g * 65536)) / 65536.0f;
        e.b_per_g =
            mix(static_cast<int64_t>(t[i].b_per_g * 65536), static_cast<int64_t>(t[i + 1].b_per_g * 65536)) / 65536.0f;
        e.upper_brightness = static_cast<uint32_t>(mix(t[i].upper_brightness, t[i + 1].upper_brightness));
        e.lower_brightness = static_cast<uint32_t>(mix(t[i].lower_brightness, t[i + 1].lower_brightness));
        e.strength_upper = static_cast<uint32_t>(mix(t[i].strength_upper, t[i + 1].strength_upper));
        e.strength_lower = static_cast<uint32_t>(mix(t[i].strength_lower, t[i + 1].strength_lower));
    }
    if (none(e))
        return ka_err_none;
    // Negative brightness is raised to 0 first, since converting a negative float to an unsigned
    // integer is undefined.
    const uint32_t bv = static_cast<uint32_t>(std::max(0.0f, ka_ulo_stats_get_scene_brightness(set)));
    float strength;
    if (bv >= e.upper_brightness)
        strength = static_cast<float>(e.strength_upper);
    else if (bv <= e.lower_brightness)
        strength = static_cast<float>(e.strength_lower);
    else
    {
        const int64_t frac = (static_cast<int64_t>(bv - e.lower_brightness) << 8) /
                             std::max<int64_t>(e.upper_brightness - e.lower_brightness, 1);
        strength = static_cast<float>(((static_cast<int64_t>(e.strength_upper) - e.strength_lower) * frac +
                                       (static_cast<int64_t>(e.strength_lower) << 8)) >>
                                      8);
    }
    strength = std::clamp(strength, 0.0f, 100.0f);
    if (strength < 1.0f)
        strength = 0.0f;
    float pr = strength / 100.0f;
    // Few or weak faces soften the correction by moving pr towards 1. With f = 0.25 a pr of 0.6
    // becomes 0.8; at f = 0.5 the formula gives pr itself, so there is no jump.
    if (f < 0.5f)
        pr = 2 * f * (pr - 1) + 1;
    const float a = e.r_per_g, b = e.b_per_g;
    // Same mapping as for the skin colours: the vector (a, 1, b) through inv, divided by its
    // green. The floors of 0.05 keep the divisions here and below from reaching zero.
    const float d = std::max(a * inv[3] + inv[4] + b * inv[5], 0.05f);
    const float r1 = std::max(a * inv[0] + inv[1] + b * inv[2], 0.05f) / d;
    const float b1 = std::max(a * inv[6] + inv[7] + b * inv[8], 0.05f) / d;
    // With wp = 0.5, r1 = 1.25 and pr = 0.6 the result is 0.4 * 0.4 + 0.5 * 0.6 = 0.46. At pr = 1
    // the white point stays as it was.
    out[0] = wp[0] / r1 * (1 - pr) + wp[0] * pr;
    out[1] = wp[1] / b1 * (1 - pr) + wp[1] * pr;
    return ka_err_none;
}

// ---------------------------------------------------------------------------------------------------------------
// Flash.

ka_err ka_ulo_awb_build_flash_model(const ka_ulo_tuning *tuning, ka_ulo_awb_state *s)
{
    // The model is allocated once and reused. A rebuild resets its contents below, so nothing from
    // an earlier tuning remains.
    if (s->flash_model == nullptr)
    {
        s->flash_model = new (std::nothrow) ka_ulo_awb_flash_model();
        if (s->flash_model == nullptr)
            return ka_err_nomemory;
    }
    ka_ulo_awb_flash_model &m = *s->flash_model;
    m = ka_ulo_awb_flash_model{};
    const uint8_t *rec = ka_ulo_tuning_flash_record(tuning);
    if (rec != nullptr)
    {
        const uint32_t size = ka_ulo_get_u32(rec);
        // The count sits in bytes 12 and 13, so it is read only from a record of at least 14
        // bytes.
        const uint32_t count = size >= 14 ? ka_ulo_get_u16(rec + 12) : 0;
        // The outline count is the record's: it must fit the record before it sizes anything.
        if (count >= 4 && 14ull + 4ull * count <= size)
        {
            std::vector<ka_ulo_point> pts(count);
            // Each outline point is two 16-bit values in units of 1/1024. Four points, the fewest
            // accepted, need 14 + 16 = 30 bytes.
            for (uint32_t i = 0; i < count; ++i)
                pts[i] = {ka_ulo_get_u16(rec + 14 + 4 * i) / 1024.0f, ka_ulo_get_u16(rec + 16 + 4 * i) / 1024.0f, 0};
            m.polygon = ka_ulo_awb_hull(pts);
            m.white_point[0] = ka_ulo_get_u16(rec + 8) / 1024.0f;
            m.white_point[1] = ka_ulo_get_u16(rec + 10) / 1024.0f;
            // A usable record ends the build. The model then has a polygon but no regions, which
            // ka_ulo_awb_refresh_flash_model leaves unchanged.
            return ka_err_none;
        }
    }
    const ka_cmc *cmc = tuning != nullptr ? tuning->cmc : nullptr;
    if (cmc != nullptr && cmc->flashes != nullptr && cmc->flashes->num_flashes > 0)
    {
        for (uint32_t i = 0; i < cmc->flashes->num_flashes; ++i)
        {
            const ka_cmc_flash_entry &e = cmc->flashes->flashes[i];
            if (e.points == nullptr)
                continue;
            ka_ulo_awb_flash_region r{};
            r.first[0] = ka_ulo_get_u16(e.head + 4) / 1024.0f, r.first[1] = ka_ulo_get_u16(e.head + 6) / 1024.0f;
            r.second[0] = ka_ulo_get_u16(e.head + 8) / 1024.0f, r.second[1] = ka_ulo_get_u16(e.head + 10) / 1024.0f;
            const uint32_t count = ka_ulo_get_u16(e.head + 2);
            // A point is packed into one word, x in the low half and y in the high half:
            // 0x01800200 gives x = 512 / 1024 = 0.5 and y = 384 / 1024 = 0.375.
            for (uint32_t k = 0; k < count; ++k)
                r.outline.push_back({(e.points[k] & 0xFFFF) / 1024.0f, (e.points[k] >> 16) / 1024.0f, 0});
            r.outline = ka_ulo_awb_hull(r.outline);
            m.regions.push_back(std::move(r));
        }
        // Without a set the mix is taken as half way, which gives the model a polygon and white
        // point before any frame arrives.
        ka_ulo_awb_refresh_flash_model(&m, nullptr);
    }
    return ka_err_none;
}

// Returns 1 or 2, not an index, so callers subtract 1. Region i + 1 must exist.
uint32_t ka_ulo_awb_flash_selector(const ka_ulo_awb_flash_model *m, size_t i)
{
    // The pair member whose outline the current model polygon overlaps most (the first on a tie).
    const std::vector<ka_ulo_point> &a = m->regions[i].outline, &b = m->regions[i + 1].outline;
    return ka_ulo_awb_overlap_area(m->polygon, b) > ka_ulo_awb_overlap_area(m->polygon, a) ? 2 : 1;
}

// Slides the outlines of two neighbouring regions onto a common point between their first colours
// and takes the hull of both as the model's polygon. It is repeated for each neighbouring pair.
void ka_ulo_awb_place_flash_model(ka_ulo_awb_flash_model *m, const float midpoints[ka_ulo_ae_max_flashes])
{
    for (size_t i = 0; i + 1 < m->regions.size(); ++i)
    {
        // The choice reads m->polygon, so it must be made before the polygon is replaced further
        // down. Each pair thus builds on the outcome of the one before.
        const uint32_t k = ka_ulo_awb_flash_selector(m, i);
        // A midpoint of 30 gives t = 0.7, which is 70 percent of the way from region i to the
        // next.
        const float t = std::clamp(1.0f - midpoints[k - 1] * 0.01f, 0.0f, 1.0f);
        const ka_ulo_awb_flash_region &a = m->regions[i], &b = m->regions[i + 1];
        const float dx = b.first[0] - a.first[0], dy = b.first[1] - a.first[1];
        std::vector<ka_ulo_point> moved;
        for (const ka_ulo_point &p : a.outline)
            moved.push_back({p.x + t * dx, p.y + t * dy, 0});
        // The second outline moves back by the remaining 1 - t. Both regions' first points then
        // coincide at a.first + t * (b.first - a.first), the white point set below.
        for (const ka_ulo_point &p : b.outline)
            moved.push_back({p.x - (1 - t) * dx, p.y - (1 - t) * dy, 0});
        m->polygon = ka_ulo_awb_hull(moved);
        m->white_point[0] = a.first[0] + t * dx;
        m->white_point[1] = a.first[1] + t * dy;
        m->third = a.first[2] + t * (b.first[2] - a.first[2]);
    }
}

// Brings the polygon and white point up to date with the frame. No regions means nothing to do,
// one region is copied as it stands, and two or more are blended.
void ka_ulo_awb_refresh_flash_model(ka_ulo_awb_flash_model *m, const ka_ulo_statistics *set)
{
    if (m == nullptr || m->regions.size() < 2)
    {
        if (m != nullptr && m->regions.size() == 1)
        {
            m->white_point[0] = m->regions[0].first[0], m->white_point[1] = m->regions[0].first[1];
            m->polygon = m->regions[0].outline;
        }
        return;
    }
    // The histograms' midpoints tell how far the flash mix lies from one region towards the next (half way
    // without histograms); the last pair's blend stands.
    float mid[ka_ulo_ae_max_flashes] = {50.0f, 50.0f};
    if (set != nullptr)
        ka_ulo_stats_get_histogram_midpoints(set, mid);
    ka_ulo_awb_place_flash_model(m, mid);
}

// Share of the light that comes from the flash, 0 to 1, found by comparing the green of this frame
// with that of the reference frame. When the two grids cannot be compared, the answer is 1, all
// flash.
float ka_ulo_awb_flash_factor(ka_ulo_statistics *set, ka_ulo_awb_state *s)
{
    ka_ulo_statistics *ref = ka_ulo_stats_get_reference_set(set);
    auto grid = [](const ka_ulo_statistics *x) -> const ka_ulo_rgbs_grid * {
        if (x == nullptr || x->inputs == nullptr || x->num_inputs == 0)
            return nullptr;
        const ka_ulo_rgbs_grid *g = x->inputs[ka_ulo_stats_middle_index(x)].rgbs_grid;
        return g != nullptr && g->cells != nullptr ? g : nullptr;
    };
    const ka_ulo_rgbs_grid *gc = grid(set), *gr = grid(ref);
    if (gc == nullptr || gr == nullptr || gr->width != gc->width || gr->height != gc->height)
        return 1.0f;
    // The exposures of the two frames (time times gains) bring their green levels to one scale.
    const float ec = static_cast<float>(ka_ulo_stats_get_exposure_product(set, ka_ulo_stats_middle_index(set)));
    const float er = static_cast<float>(ka_ulo_stats_get_exposure_product(ref, ka_ulo_stats_middle_index(ref)));
    const ka_ulo_awb_params &p = s->params;
    double sum_c = 0, sum_r = 0;
    // Checked before the loops because margins that use up the grid would make the subtraction in
    // the loop bounds wrap or leave no cells.
    if (p.margin_left + p.margin_right < gc->width && p.margin_top + p.margin_bottom < gc->height)
        for (uint32_t y = p.margin_top; y < gc->height - p.margin_bottom; ++y)
            for (uint32_t x = p.margin_left; x < gc->width - p.margin_right; ++x)
            {
                const uint8_t *a = gc->cells + 5ull * (y * gc->width + x), *b = gr->cells + 5ull * (y * gc->width + x);
                sum_c += (a[0] + a[3]) >> 1;
                sum_r += (b[0] + b[3]) >> 1;
            }
    // Each green sum is divided by its own exposure, written crosswise. Sums of 200000 and 100000
    // with exposures ec = 2 and er = 4 give 800000 / 200000 = 4. The lower limit of 1 avoids a
    // division by zero for a black reference.
    const double ratio = sum_c * er / std::max(sum_r * ec, 1.0);
    const float levels[4] = {er, static_cast<float>(sum_c), ec, static_cast<float>(sum_r)};
    ka_ulo_awb_add_record(s, ka_mkn_format_f32, ka_ulo_mkn_awb_flash_levels, levels, 4);
    if (ratio >= p.flash_ratio_high)
        return 1.0f;
    if (ratio <= p.flash_ratio_low)
        return 0.0f;
    // Between the limits the share is linear: with limits 1 and 5 a ratio of 2 gives 0.25. Equal
    // limits never get here, as one of the two tests above has returned.
    return static_cast<float>((ratio - p.flash_ratio_low) / (p.flash_ratio_high - p.flash_ratio_low));
}

// Finds the flash white point, limits it to the range, and mixes it with the ambient white point
// from the history by the flash share. s->flash_model must have been built before, since it is
// dereferenced here.
void ka_ulo_awb_flash_blend(ka_ulo_statistics *set, ka_ulo_awb_state *s, const uint32_t range[2], float wp[2])
{
    // With an empty history the ambient light is taken as neutral.
    float ambient[2] = {1.0f, 1.0f};
    if (ka_ulo_history_get_count(s->wp_history) > 0)
        ka_ulo_history_get_float(s->wp_history, ambient);
    ka_ulo_awb_refresh_flash_model(s->flash_model, set);
    const ka_ulo_awb_flash_model &m = *s->flash_model;
    // The model's own white point is the fallback when too few cells are valid or no grey point
    // can be found.
    ka_ulo_point flash{m.white_point[0], m.white_point[1], 0};
    float grey[2];
    if (s->cell_count >= s->params.min_valid_cells && ka_ulo_awb_grey_point(set, s, grey) == ka_err_none)
    {
        ka_ulo_awb_add_record(s, ka_mkn_format_f32, ka_ulo_mkn_awb_flash_grey, grey, 2);
        if (m.polygon.size() >= 3)
        {
            const ka_ulo_point g{grey[0], grey[1], 0};
            // A measured grey inside the flash polygon is used directly; one outside is moved to
            // the nearest point of the polygon, so that other light cannot pull the flash colour
            // away.
            flash = ka_ulo_awb_contains(m.polygon, g) ? g : ka_ulo_awb_closest(m.polygon, g, nullptr);
        }
        const float f[2] = {flash.x, flash.y};
        ka_ulo_awb_add_record(s, ka_mkn_format_f32, ka_ulo_mkn_awb_flash_point, f, 2);
    }
    float fp[2] = {flash.x, flash.y};
    if (ka_ulo_awb_locus_count(s) > 0 && range != nullptr && (range[0] != 0 || range[1] != 0))
        ka_ulo_awb_clamp_to_range(s, range, fp);
    ka_ulo_awb_add_record(s, ka_mkn_format_f32, ka_ulo_mkn_awb_flash_point, fp, 2);
    const float f = ka_ulo_awb_flash_factor(set, s);
    // With ambient 0.5, flash 0.7 and f = 0.25 the result is 0.55.
    wp[0] = (1 - f) * ambient[0] + f * fp[0];
    wp[1] = (1 - f) * ambient[1] + f * fp[1];
    ka_ulo_awb_add_record(s, ka_mkn_format_f32, ka_ulo_mkn_awb_flash_ambient, ambient, 2);
    ka_ulo_awb_add_record(s, ka_mkn_format_f32, ka_ulo_mkn_awb_flash_used, fp, 2);
    ka_ulo_awb_add_record(s, ka_mkn_format_f32, ka_ulo_mkn_awb_flash_factor, &f, 1);
}

// ---------------------------------------------------------------------------------------------------------------
// Light-source model.

void ka_ulo_awb_free_light_model(ka_ulo_awb_light_model *m)
{
    delete m;
}

// Per locus segment: the hull of the regions of the light sources whose temperatures fall in the segment's band
// (and of a near neighbour), its weight and area, and the mean area of the well-covered segments. The model is
// usable when more than a quarter of the segments are well covered.
uint8_t ka_ulo_awb_build_light_segments(const ka_ulo_awb_state *s, ka_ulo_awb_light_model *m, uint32_t count)
{
    const uint32_t n = ka_ulo_awb_locus_count(s);
    const ka_ulo_locus_point *pts = ka_ulo_awb_locus_points(s);
    // The number of light sources expected per segment, at least 1: 40 sources over 9 points give
    // 5. The division needs n >= 2, which ka_ulo_awb_build_light_model checks before calling.
    const float q = static_cast<float>(std::max<uint32_t>(1, count / (n - 1)));
    m->segment_polygons.assign(n, {});
    m->areas.assign(n, 0.0f);
    m->weights.assign(n, 0.0f);
    for (uint32_t i = 0; i < n; ++i)
    {
        const int64_t ki = pts[i].key;
        // The first and the last point have one neighbour only, so the missing one is mirrored at
        // the same distance.
        const int64_t kprev =
            i > 0 ? pts[i - 1].key : ki - (static_cast<int64_t>(pts[std::min(i + 1, n - 1)].key) - ki);
        const int64_t knext = i + 1 < n ? pts[i + 1].key : ki + (ki - kprev);
        // The band runs from half a gap below this point to half a gap beyond the next. Keys 2500,
        // 3000 and 4000 give 2750 to 4500 for the middle one. Neighbouring bands overlap, so one
        // source may count in several segments.
        const int64_t lo = ki - (ki - kprev) / 2, hi = knext + (knext - ki) / 2;
        const float width = static_cast<float>(std::max<int64_t>(hi - lo, 1));
        std::vector<ka_ulo_point> uni;
        float weight = 0.0f;
        uint32_t merged = 0;
        int64_t below_d = INT64_MAX, above_d = INT64_MAX;
        int32_t below = -1, above = -1;
        for (uint32_t l = 0; l < count; ++l)
        {
            const int64_t c = m->sources[l].cct;
            if (c >= lo && c < hi)
            {
                uni.insert(uni.end(), m->sources[l].region.begin(), m->sources[l].region.end());
                ++merged;
            }
            else if (c < lo && lo - c < below_d)
                below_d = lo - c, below = static_cast<int32_t>(l);
            else if (c >= hi && c - hi < above_d)
                above_d = c - hi, above = static_cast<int32_t>(l);
        }
        weight = merged / q;
        auto near = [&](int32_t l, int64_t d, int64_t other) {
            if (l < 0)
                return;
            const float fd = static_cast<float>(d);
            // An outside source is borrowed when the band is empty and it is the nearer one, when
            // it lies within a tenth of the width, or within a quarter while sources are short.
            // The upper call follows the lower one and sees what that added, so on a tie a lower
            // source with a region fills the band first.
            if ((uni.empty() && d <= other) || fd < width / 10 || (fd < width / 4 && merged < q))
            {
                uni.insert(uni.end(), m->sources[l].region.begin(), m->sources[l].region.end());
                // A borrowed source counts less the farther away it is, but at least 0.25. With
                // width 1750, distance 350 and q = 2 it adds 0.8 / 2 = 0.4.
                weight += std::max(0.25f, (1.0f - fd / width) / q);
            }
        };
        near(below, below_d, above_d);
        near(above, above_d, below_d);
        // The square root lifts partial coverage: two of four expected sources give 0.71, not 0.5.
        // The limit of 0.9 used below therefore corresponds to a coverage of 0.81.
        weight = std::min(1.0f, std::sqrt(weight));
        m->segment_polygons[i] = ka_ulo_awb_hull(uni);
        m->areas[i] = ka_ulo_awb_area(m->segment_polygons[i]);
        m->weights[i] = weight;
    }
    float sum = 0, largest = 0;
    uint32_t good = 0;
    for (uint32_t i = 0; i < n; ++i)
    {
        largest = std::max(largest, m->areas[i]);
        if (m->weights[i] > 0.9f)
            sum += m->areas[i], ++good;
    }
    // With no well-covered segment the largest area takes the place of the mean.
    m->mean_area = good > 0 ? sum / good : largest;
    // The division drops the remainder: with 9 points, n / 4 is 2 and three good segments are
    // needed.
    return good > n / 4 ? 1 : 0;
}

// Reads the light sources of the characterisation, builds the segment model from them and hands it
// to the state. The locus must be ready, as temperatures are placed on it. The former model is
// freed first, so after an early return or an error s->light_model is null.
ka_err ka_ulo_awb_build_light_model(const ka_ulo_tuning *tuning, ka_ulo_awb_state *s)
{
    ka_ulo_awb_free_light_model(s->light_model);
    s->light_model = nullptr;
    const ka_cmc *cmc = tuning != nullptr ? tuning->cmc : nullptr;
    const uint32_t n = ka_ulo_awb_locus_count(s);
    if (cmc == nullptr || cmc->light_source_list == nullptr || cmc->light_source_list->num_entries == 0 || n < 2)
        return ka_err_none;
    auto *m = new (std::nothrow) ka_ulo_awb_light_model();
    if (m == nullptr)
        return ka_err_nomemory;
    const uint32_t lights = std::min<uint32_t>(cmc->light_source_list->num_entries, ka_ulo_awb_max_lights);
    for (uint32_t i = 0; i < lights; ++i)
    {
        const ka_cmc_light_source_region &e = cmc->light_source_list->entries[i];
        ka_ulo_awb_light_source src;
        src.x = ka_ulo_get_u16(e.head) / 256.0f;
        src.y = ka_ulo_get_u16(e.head + 2) / 256.0f;
        src.cct = static_cast<uint32_t>(ka_ulo_cct_from_xy_robertson(src.x, src.y));
        const float pos = ka_ulo_awb_position_of_cct(s, src.cct);
        // The correction comes from the locus record at or below the source's position; the cap
        // keeps the index on the last record.
        const uint32_t k = std::min(static_cast<uint32_t>(pos), n - 1);
        const auto *rec = ka_ulo_awb_locus_records(s, 0);
        // A correction that is not positive is replaced by 1, leaving the region unscaled on that
        // axis.
        const float sr = rec[k].correction[0] > 0 ? rec[k].correction[0] : 1.0f;
        const float sb = rec[k].correction[1] > 0 ? rec[k].correction[1] : 1.0f;
        std::vector<ka_ulo_point> pts_r;
        // A source without coordinates gets an empty region but is still kept, so its temperature
        // counts towards a segment's weight.
        for (uint32_t j = 0; j < e.num_points && e.x != nullptr && e.y != nullptr; ++j)
            pts_r.push_back({e.x[j] / 256.0f * sr, e.y[j] / 256.0f * sb, 0});
        src.region = ka_ulo_awb_hull(pts_r);
        m->sources.push_back(std::move(src));
    }
    m->usable = ka_ulo_awb_build_light_segments(s, m, static_cast<uint32_t>(m->sources.size()));
    // Regions without real area carry no information, and the division by mean_area below depends
    // on this check.
    if (m->mean_area < 0.0001f)
    {
        delete m;
        return ka_err_argument;
    }
    for (uint32_t i = 0; i < n; ++i)
        m->weights[i] *= std::min(1.0f, m->areas[i] / m->mean_area);
    // From here on the state owns the model. It is stored even when usable is 0, so readers have
    // to test that field.
    s->light_model = m;
    return ka_err_none;
}

// The return value is the whole answer: ka_err_none says that a valid cell hull, a locus and a
// usable light model are all there. The array behind weights is not changed in either case.
ka_err ka_ulo_awb_hull_locus_weights(const ka_ulo_awb_state *s, float *weights)
{
    const ka_ulo_awb_light_model *m = s != nullptr ? s->light_model : nullptr;
    if (s == nullptr || weights == nullptr || s->cell_hull == nullptr || !ka_ulo_polygon_is_valid(s->cell_hull) ||
        ka_ulo_awb_locus_count(s) == 0 || m == nullptr || !m->usable)
        return ka_err_corrupted;
    // However much of a segment's lights the cells cover, the factor it maps to is 1: the weights stand.
    return ka_err_none;
}
