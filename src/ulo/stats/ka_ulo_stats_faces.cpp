// Face regions of a statistics input: each face mapped to the grid, its skin region grown from the centre, its
// colour-corrected histogram and the test for light falling unevenly across it.
#include "ulo/stats/ka_ulo_stats_internal.h"

#include "imath/ka_ulo_numeric.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Sample-rectangle placement per orientation code 0..4.
constexpr float kCx[5] = {0.5f, 0.5f, 0.22f, 0.5f, 0.78f};
// Codes 0 and 1 share one row of values: the sample sits near the top of the face. Codes 2, 3 and
// 4 move it to the left, bottom and right.
constexpr float kCy[5] = {0.22f, 0.22f, 0.5f, 0.78f, 0.5f};
// Half extents as a fraction of the face size. The longer side runs along the face edge the sample
// sits near, so kHx and kHy swap values for codes 2 and 4.
constexpr float kHx[5] = {0.2f, 0.2f, 0.1f, 0.2f, 0.1f};
constexpr float kHy[5] = {0.1f, 0.1f, 0.2f, 0.1f, 0.2f};

// Finds the per-channel minimum and maximum over a half-open rectangle. The rectangle must lie
// inside the plane, as nothing is clipped here. An empty one leaves lo at 1e9 and hi at -1e9, a
// range that no value fits.
void ka_ulo_stats_hsv_bounds(const float *hsv, uint16_t width, const ka_ulo_rect &r, float lo[3], float hi[3])
{
    for (int c = 0; c < 3; ++c)
    {
        lo[c] = 1e9f;
        hi[c] = -1e9f;
    }
    for (int32_t y = r.y0; y < r.y1; ++y)
        for (int32_t x = r.x0; x < r.x1; ++x)
            for (int c = 0; c < 3; ++c)
            {
                const float v = hsv[3 * (static_cast<size_t>(y) * width + x) + c];
                lo[c] = std::min(lo[c], v);
                hi[c] = std::max(hi[c], v);
            }
}

void Hsv(float r, float g, float b, float out[3])
{
    const float rgb[3] = {r / 255.0f, g / 255.0f, b / 255.0f};
    ka_ulo_rgb_to_hsv(rgb, out);
}

// Walks one column of the middle grid through the face centre and compares its upper and lower
// parts by green ratio, hue and saturation. The allowed ratio t rises when the lower part is dark
// and when the two means differ strongly, so such scenes need more contrast to be flagged.
uint8_t UnevenLighting(const ka_ulo_rgbs_grid *g, float second, const ka_ulo_rgbs_grid *face_grid, const ka_ulo_rect &f,
                       float region_mean)
{
    const int32_t h = f.y1 - f.y0;
    // A face of one or two rows has no thirds to compare.
    // The face rectangle is in the cells of its own input's grid; a middle grid of another size has no such rows.
    if (g == nullptr || h / 3 == 0 || g->width != face_grid->width || g->height != face_grid->height)
        return 0;
    const int32_t x = f.x0 + (f.x1 - f.x0) / 2;
    double top[3] = {}, bottom[3] = {};
    for (int32_t y = f.y0; y < f.y1; ++y)
    {
        // A cell is five bytes: red at 1, blue at 2, and two greens at 0 and 3 that are averaged.
        const uint8_t *c = g->cells + 5 * (static_cast<size_t>(y) * g->width + x);
        double *acc = y < f.y0 + h / 3 ? top : (y >= f.y0 + 2 * h / 3 ? bottom : nullptr);
        if (acc == nullptr)
            continue;
        acc[0] += c[1];
        acc[1] += (c[0] + c[3]) / 2.0;
        acc[2] += c[2];
    }
    const float third = static_cast<float>(h / 3);
    float a[3], b[3];
    Hsv(top[0] / third, top[1] / third, top[2] / third, a);
    Hsv(bottom[0] / third, bottom[1] / third, bottom[2] / third, b);
    const float dh = std::fabs(a[0] - b[0]), ds = std::fabs(a[1] - b[1]), d = dh + ds;
    const float g_top = static_cast<float>(top[1] / third), g_bottom = static_cast<float>(bottom[1] / third);
    const float gmin = std::min(g_top, g_bottom), gmax = std::max(g_top, g_bottom);
    // Avoids dividing by a green level near zero. The result 0 cannot pass either test below,
    // because t is at least 3.
    const float q = gmin <= 0.0001f ? 0.0f : gmax / gmin;
    const float lower = g_bottom;
    // Runs linearly from 6 at a green level of 3 down to 3 at a level of 10. A level of 6.5 gives
    // 6 - 3 * 3.5 / 7 = 4.5.
    float t = lower >= 10.0f ? 3.0f : (lower <= 3.0f ? 6.0f : 6.0f - 3.0f * (lower - 3.0f) / 7.0f);
    const float r = std::max(second, region_mean) / std::max(std::min(second, region_mean), 0.0001f);
    // Scales the limit by 1 up to a mean ratio of 2 and by 5 from a ratio of 5. A ratio of 3.5
    // gives 1 + 4 * 1.5 / 3 = 3, which turns a limit of 4.5 into 13.5.
    t *= r >= 5.0f ? 5.0f : (r <= 2.0f ? 1.0f : 1.0f + 4.0f * (r - 2.0f) / 3.0f);
    if (q > t && (d > 0.12f || dh > 0.05f || ds > 0.05f))
        return 1;
    // Catches a colour shift split between hue and saturation: 0.03 and 0.04 each miss the 0.05
    // limit above, but their sum of 0.07 counts once the green ratio passes twice the limit.
    return d > 0.05f && q > 2.0f * t ? 1 : 0;
}
} // namespace

// Computes the regions of an input on first request and returns the stored result afterwards. Null
// means a bad input index, no faces or no usable grid. A non-null result can still have a count of
// 0, when no face covers a grid cell.
ka_ulo_stats_face_regions *ka_ulo_stats_get_face_regions(ka_ulo_statistics *set, uint32_t input)
{
    ka_ulo_stats_store *s = ka_ulo_stats_get_store(set);
    if (s == nullptr || input >= s->max_inputs || set->faces == nullptr || set->faces->count <= 0)
        return nullptr;
    const ka_ulo_rgbs_grid *g = set->inputs[input].rgbs_grid;
    if (g == nullptr || g->width == 0 || g->height == 0)
        return nullptr;
    // Taken before faces_done is read, so that concurrent callers do not both fill the same
    // regions and buffers. Any lock taken by ka_ulo_stats_get_rgbs_grid below nests inside this
    // one.
    ka_ulo_stats_lock lock(set->conversion->mutexes[ka_ulo_stats_mutex_faces]);
    ka_ulo_stats_input_conversion &c = set->conversion->inputs[input];
    if (c.faces_done)
        return &c.face_regions;
    ka_ulo_stats_input_buffers &in = ka_ulo_stats_bank_of(set)->inputs[input];
    const uint32_t mid = ka_ulo_stats_middle_index(set);
    // Without a valid middle index the grid passed on is null, and the lighting test then reports
    // 0 for each face.
    const ka_ulo_stats_grid_conversion *mc = mid < s->max_inputs ? ka_ulo_stats_get_rgbs_grid(set, mid) : nullptr;
    ka_ulo_stats_compute_face_regions(set, g, in.hsv.data(), in.mask.data(), &c.face_regions,
                                      mid < s->max_inputs ? set->inputs[mid].rgbs_grid : nullptr,
                                      mc != nullptr ? mc->second_mean : 0.0f);
    c.faces_done = 1;
    return &c.face_regions;
}

// Builds the HSV plane once for the whole grid, then handles the faces in turn. The caller
// provides three floats per cell in hsv and one byte per cell in mask_plane, and set->faces must
// not be null. The fill stack belongs to the store, so two calls on one set must not overlap.
void ka_ulo_stats_compute_face_regions(ka_ulo_statistics *set, const ka_ulo_rgbs_grid *g, float *hsv,
                                       uint8_t *mask_plane, ka_ulo_stats_face_regions *out,
                                       const ka_ulo_rgbs_grid *middle, float middle_mean)
{
    ka_ulo_stats_store *s = ka_ulo_stats_get_store(set);
    const uint16_t W = g->width, H = g->height;
    const size_t n = static_cast<size_t>(W) * H;
    for (size_t k = 0; k < n; ++k)
    {
        const uint8_t *cell = g->cells + 5 * k;
        Hsv(cell[1], (cell[0] + cell[3]) / 2.0f, cell[2], hsv + 3 * k);
    }
    ka_ulo_plane_u8 mask{mask_plane, W, H};
    ka_ulo_fill_rect_u8(&mask, nullptr, 0);
    const uint32_t orientation = set->orientation <= 4 ? set->orientation : 0;
    const ka_coord_rect face_space{0, 0, ka_ulo_face_space, ka_ulo_face_space};
    const ka_coord_rect grid_space{0, 0, W, H};
    out->count = 0;
    // Faces beyond ka_ulo_max_faces are dropped. The getter has already turned away counts of zero
    // or less, which matters because the cast makes a negative count huge.
    const uint32_t faces = std::min<uint32_t>(static_cast<uint32_t>(set->faces->count), ka_ulo_max_faces);
    for (uint32_t k = 0; k < faces; ++k)
    {
        const ka_ulo_face &face = set->faces->faces[k];
        const ka_coord_rect fr{static_cast<int32_t>(face.words[0]), static_cast<int32_t>(face.words[1]),
                               static_cast<int32_t>(face.words[2]), static_cast<int32_t>(face.words[3])};
        ka_coord_rect mapped{};
        ka_coord_map_rect(&face_space, &fr, &grid_space, &mapped);
        // Covers faces too small to span a cell as well as mappings that came back invalid, whose
        // four coordinates are equal. Skipped faces leave no gap, so an entry's index can differ
        // from its face's index.
        if (mapped.right <= mapped.left || mapped.bottom <= mapped.top)
            continue;
        ka_ulo_stats_face_region &e = out->entries[out->count];
        ka_ulo_histogram hist_arrays = e.histogram; // keeps the array pointers
        const ka_ulo_rect f{mapped.left, mapped.top, mapped.right, mapped.bottom};
        const int32_t w = f.x1 - f.x0, h = f.y1 - f.y0;
        // Uses w - 1 and h - 1 because positions run from the first cell to the last. A 21 by 20
        // face at the origin with code 1 has X = 10, Y = 4.18, A = 4.2 and B = 2, so the sample
        // covers x 5 to 15 and y 2 to 7, ends excluded.
        const float X = f.x0 + (w - 1) * kCx[orientation], Y = f.y0 + (h - 1) * kCy[orientation];
        const float A = w * kHx[orientation], B = h * kHy[orientation];
        const ka_ulo_rect sample{std::max(f.x0, static_cast<int32_t>(X - A)),
                                 std::max(f.y0, static_cast<int32_t>(Y - B)),
                                 std::min(f.x1, static_cast<int32_t>(X + A + 0.5f) + 1),
                                 std::min(f.y1, static_cast<int32_t>(Y + B + 0.5f) + 1)};
        // The whole rectangle starts as part of the region. A face under 6 cells in either
        // direction stays that way, as the growing step below is skipped.
        ka_ulo_fill_rect_u8(&mask, &f, 255);
        if (w >= 6 && h >= 6)
        {
            // Takes a quarter off each side, rounded. For w = 6 that is 2, which leaves 2 columns,
            // so the centre is widened to 4 and still fits the face.
            int32_t sx = (w + 2) / 4, sy = (h + 2) / 4;
            ka_ulo_rect centre{f.x0 + sx, f.y0 + sy, f.x1 - sx, f.y1 - sy};
            if (centre.x1 - centre.x0 < 3)
                centre.x0 -= 1, centre.x1 += 1;
            if (centre.y1 - centre.y0 < 3)
                centre.y0 -= 1, centre.y1 += 1;
            float clo[3], chi[3], slo[3], shi[3];
            ka_ulo_stats_hsv_bounds(hsv, W, centre, clo, chi);
            ka_ulo_stats_hsv_bounds(hsv, W, sample, slo, shi);
            // Hue is held to the range seen in the centre and saturation is left open. The upper
            // brightness also takes in the sample rectangle plus a margin of 0.08, so that
            // brighter skin there is still accepted.
            const float lo[3] = {clo[0], 0.0f, clo[2]};
            const float hi[3] = {chi[0], 1.0f, std::max(chi[2], shi[2]) + 0.08f};
            // This cell lies inside the centre rectangle, so its own colour is within the bounds
            // taken from it.
            const uint16_t cx = static_cast<uint16_t>(f.x0 + w / 2), cy = static_cast<uint16_t>(f.y0 + h / 2);
            ka_ulo_flood_fill_rgb(s->fill_stack.data(), static_cast<uint32_t>(s->fill_stack.size()), hsv, &mask, cx, cy,
                                  lo, hi, 1, &f);
            // Cells still at 255 were not reached by the colour fill. Those connected to the face
            // border are background and become 0, while enclosed ones keep 255 and count as part
            // of the region, such as eyes surrounded by skin. This must follow the colour fill,
            // which marks the skin with 1.
            for (int32_t y = f.y0; y < f.y1; ++y)
                for (int32_t x = f.x0; x < f.x1; ++x)
                {
                    const bool border = y == f.y0 || y == f.y1 - 1 || x == f.x0 || x == f.x1 - 1;
                    if (border && mask_plane[static_cast<size_t>(y) * W + x] == 255)
                        ka_ulo_flood_fill_u8(s->fill_stack.data(), static_cast<uint32_t>(s->fill_stack.size()),
                                             mask_plane, &mask, 1, static_cast<uint16_t>(x), static_cast<uint16_t>(y),
                                             255, 255, 0, &f, nullptr);
                }
        }
        e.histogram = hist_arrays;
        // Runs before the next face is painted, because all faces share one mask plane and an
        // overlapping face would change these cells.
        ka_ulo_stats_region_histogram(set, g, f, mask_plane, nullptr, 1, &e.histogram, e.percentiles_4, e.percentiles_5,
                                      e.percentiles_6, &e.mean_6);
        e.word6 = face.words[6];
        e.face = f;
        e.sample = sample;
        // Worked out from the unmapped rectangle, so grid rounding does not affect it. A face half
        // as wide and half as high as the face space gives 0.25.
        e.area_ratio = static_cast<float>(fr.right - fr.left) * static_cast<float>(fr.bottom - fr.top) /
                       (static_cast<float>(ka_ulo_face_space) * ka_ulo_face_space);
        // A borrowed pointer to the shared plane, the same for each entry. It has to be read
        // together with the entry's face rectangle.
        e.mask = mask_plane;
        e.mask_width = W;
        e.mask_height = H;
        e.word23 = face.words[23] * 0.01f;
        e.word24_set = face.words[24] != 0 ? 1 : 0;
        // Needs mean_6, so it has to come after the histogram call.
        e.uneven_lighting = UnevenLighting(middle, middle_mean, g, f, e.mean_6);
        ++out->count;
    }
}

// Adds the colour-corrected cells of a rectangle to a cleared histogram, then derives percentiles
// and a mean from it. A null mask admits every cell, otherwise any non-zero value does; null
// weights count each cell once. The histogram arrays must already be attached, and row must be a
// valid key row, as it is not checked. Returns the summed weight, 0 if nothing was admitted.
uint32_t ka_ulo_stats_region_histogram(const ka_ulo_statistics *set, const ka_ulo_rgbs_grid *g, const ka_ulo_rect &r,
                                       const uint8_t *mask, const uint8_t *weights, uint32_t row,
                                       ka_ulo_histogram *hist, float *p4, float *p5, float *p6, float *mean6)
{
    const ka_ulo_stats_store *s = ka_ulo_stats_get_store(set);
    ka_ulo_stats_histogram_clear(hist);
    hist->num_bins = ka_ulo_hist_max_bins;
    uint32_t total = 0;
    for (int32_t y = r.y0; y < r.y1; ++y)
        for (int32_t x = r.x0; x < r.x1; ++x)
        {
            const size_t at = static_cast<size_t>(y) * g->width + x;
            if (mask != nullptr && mask[at] == 0)
                continue;
            const uint32_t w = weights != nullptr ? weights[at] : 1;
            const uint8_t *cell = g->cells + 5 * at;
            int32_t cc[3];
            float raw[3];
            // The green average drops the half here: 10 and 13 give 11, while the HSV plane uses
            // 11.5.
            ka_ulo_stats_correct_cell(set->pa_output, cell[1], (cell[0] + cell[3]) >> 1, cell[2], 255, cc, raw);
            ka_ulo_stats_region_add(hist, cc, w);
            total += w;
        }
    // Set before the percentile calls, which take these totals as input. 100 cells of weight 1
    // give 100, 300 and 100 for arrays 3, 4 and 5.
    hist->totals[3] = hist->totals[5] = total;
    hist->totals[4] = 3 * total;
    *mean6 = 0.0f;
    const ka_ulo_stats_key_row *keys = &s->keys.rows[row];
    ka_ulo_stats_hist_percentiles(keys, hist->arrays[3], hist->totals[3], 256, p4, nullptr);
    ka_ulo_stats_hist_percentiles(keys, hist->arrays[4], hist->totals[4], 256, p5, nullptr);
    // The one call of the three that fills mean6, so the mean comes from array 5.
    ka_ulo_stats_hist_percentiles(keys, hist->arrays[5], hist->totals[5], 256, p6, mean6);
    return total;
}

// Scales a point's offset from the source origin to the destination extent. A null rectangle
// returns the point unchanged, and an extent below 1 gives ka_coord_invalid in both coordinates.
// Points outside the source are not clamped.
ka_coord_point ka_coord_map_point(const ka_coord_rect *source, const ka_coord_rect *destination, ka_coord_point point,
                                  uint32_t rounding)
{
    if (source == nullptr || destination == nullptr)
        return point;
    const int64_t sw = static_cast<int64_t>(source->right) - source->left;
    const int64_t sh = static_cast<int64_t>(source->bottom) - source->top;
    const int64_t dw = static_cast<int64_t>(destination->right) - destination->left;
    const int64_t dh = static_cast<int64_t>(destination->bottom) - destination->top;
    if (sw < 1 || sh < 1 || dw < 1 || dh < 1)
        return {ka_coord_invalid, ka_coord_invalid};
    // Wide arithmetic: the product of an offset and an extent does not fit 32 bits for every input.
    auto map = [rounding](int64_t v, int64_t from, int64_t to) {
        // With offset 100, source extent 1000 and destination extent 64, num is 6400: rounding up
        // gives 7, nearest gives 6 and the plain division gives 6. Any other rounding code takes
        // the plain division.
        const int64_t num = v * to;
        if (rounding == ka_coord_round_up)
            return (num + from - 1) / from;
        if (rounding == ka_coord_round_nearest)
            return (num + (from >> 1)) / from;
        return num / from;
    };
    return {static_cast<int32_t>(destination->left + map(static_cast<int64_t>(point.x) - source->left, sw, dw)),
            static_cast<int32_t>(destination->top + map(static_cast<int64_t>(point.y) - source->top, sh, dh))};
}

namespace
{
// Left and top round up, right and bottom down: the result keeps to what the rectangle covers. With both systems
// usable it is held inside the destination, as the callers address grids and the normalized space with it.
ka_coord_rect MapRectCorners(const ka_coord_rect *source, const ka_coord_rect &rect, const ka_coord_rect *destination)
{
    const auto usable = [](const ka_coord_rect &r) {
        return static_cast<int64_t>(r.right) - r.left >= 1 && static_cast<int64_t>(r.bottom) - r.top >= 1;
    };
    // Must precede the clamps below, since std::clamp requires its lower limit not to exceed its
    // upper one.
    if (!usable(*source) || !usable(*destination))
        return {ka_coord_invalid, ka_coord_invalid, ka_coord_invalid, ka_coord_invalid};
    // Rounding inwards can cross the edges of a narrow rectangle. Mapping 110 to 120 from an
    // extent of 1000 to 64 gives left 8 and right 7, so callers must test for right <= left and
    // not just for equality.
    const ka_coord_point a = ka_coord_map_point(source, destination, {rect.left, rect.top}, ka_coord_round_up);
    const ka_coord_point b = ka_coord_map_point(source, destination, {rect.right, rect.bottom}, ka_coord_round_down);
    const ka_coord_rect &d = *destination;
    return {std::clamp(a.x, d.left, d.right), std::clamp(a.y, d.top, d.bottom), std::clamp(b.x, d.left, d.right),
            std::clamp(b.y, d.top, d.bottom)};
}
} // namespace

// If any pointer is null, out is left untouched, so a caller should initialise it first. out may
// be the same object as rect.
void ka_coord_map_rect(const ka_coord_rect *source, const ka_coord_rect *rect, const ka_coord_rect *destination,
                       ka_coord_rect *out)
{
    if (source == nullptr || rect == nullptr || destination == nullptr || out == nullptr)
        return;
    if (std::memcmp(source, destination, sizeof(*source)) == 0)
    {
        *out = *rect;
        return;
    }
    *out = MapRectCorners(source, *rect, destination);
}

// Converts the records in place, so a second call with the same systems would scale them again.
// Rectangles round inwards and are clamped, while the three points round to nearest and may fall
// outside the destination.
void ka_coord_map_rects(ka_coord_face_list *list, const ka_coord_rect *source, const ka_coord_rect *destination)
{
    if (list == nullptr || list->records == nullptr || source == nullptr || destination == nullptr)
        return;
    for (int32_t i = 0; i < list->count; ++i)
    {
        ka_coord_face_record &r = list->records[i];
        r.rect = MapRectCorners(source, r.rect, destination);
        for (ka_coord_point *p : {&r.point_a, &r.point_b, &r.point_c})
            *p = ka_coord_map_point(source, destination, *p, ka_coord_round_nearest);
    }
}
