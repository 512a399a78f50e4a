// Document and barcode detection on the focus filter responses of the middle statistics input: a close, still,
// face-free frame whose sharp cells form a compact, rectangular, neutral block is a barcode; one whose sharp cells
// form evenly spaced strokes on an evenly lit page is a document.
#include "ulo/dsd/ka_ulo_dsd.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace
{
// Label 0 means unlabelled, so 1 to 19 can be given out.
constexpr uint32_t kMaxLabels = 20;
// Nine ones make this a full 3 x 3 square, so diagonal neighbours count too.
constexpr uint8_t kCross[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};

// The colour cell that covers filter cell (row, column), scaled by the two grids' sizes and kept inside the grid.
const uint8_t *RgbsCell(const ka_ulo_rgbs_grid *g, uint32_t row, uint32_t column, uint32_t h, uint32_t w)
{
    // The product is 64-bit so that it cannot overflow. Filter row 47 of 48 on a 36-row colour
    // grid gives 47 * 36 / 48 = 35. The colour grid must not be empty, because size - 1 would
    // wrap.
    const uint32_t r =
        std::min<uint32_t>(static_cast<uint32_t>(static_cast<uint64_t>(row) * g->height / h), g->height - 1u);
    const uint32_t c =
        std::min<uint32_t>(static_cast<uint32_t>(static_cast<uint64_t>(column) * g->width / w), g->width - 1u);
    return g->cells + 5 * (static_cast<size_t>(r) * g->width + c);
}

// Adds the margin instead of subtracting it from h or w, which would wrap on small grids. A margin
// of 2 on 20 rows leaves rows 2 to 17.
bool Inner(uint32_t r, uint32_t c, uint32_t h, uint32_t w, uint32_t margin)
{
    return r >= margin && c >= margin && r + margin < h && c + margin < w;
}
} // namespace

// A value equal to the threshold gives 0. The mask holds exactly 0 or 1, which the document test
// relies on when it adds cells up.
bool ka_ulo_dsd_threshold(const uint8_t *plane, uint32_t h, uint32_t w, float threshold, uint8_t *out)
{
    if (plane == nullptr || out == nullptr)
        return false;
    for (uint32_t k = 0; k < h * w; ++k)
        out[k] = static_cast<float>(plane[k]) > threshold ? 1 : 0;
    return true;
}

// Cells nearer to the rim than half the element come out 0 even if they were set, which keeps the
// window inside the plane. in and out must be different planes, since neighbours are read after
// earlier cells have been written.
bool ka_ulo_dsd_dilate(const uint8_t *in, uint32_t h, uint32_t w, const uint8_t *element, uint32_t rows,
                       uint32_t columns, uint8_t *out)
{
    if (in == nullptr || out == nullptr || element == nullptr)
        return false;
    const uint32_t hr = rows / 2, hc = columns / 2;
    for (uint32_t r = 0; r < h; ++r)
        for (uint32_t c = 0; c < w; ++c)
        {
            uint8_t v = 0;
            if (r >= hr && r + hr < h && c >= hc && c + hc < w)
            {
                if (in[r * w + c] != 0)
                    v = 1;
                else
                {
                    uint32_t sum = 0;
                    for (uint32_t i = 0; i < rows; ++i)
                        for (uint32_t j = 0; j < columns; ++j)
                            sum += element[i * columns + j] * in[(r + i - hr) * w + (c + j - hc)];
                    v = sum >= 1 ? 1 : 0;
                }
            }
            out[r * w + c] = v;
        }
    return true;
}

// Two passes: provisional labels with a table of those that touch, then one number per connected
// component, diagonals included. Cells on the rim stay 0. Returns false when no inner cell is set.
// areas may be null; otherwise it needs 20 entries cleared by the caller, because the sizes are
// added to it.
bool ka_ulo_dsd_label_components(uint8_t *mask, uint32_t h, uint32_t w, uint8_t *labels, uint8_t *count,
                                 uint32_t *areas)
{
    *count = 0;
    if (mask == nullptr || labels == nullptr)
        return false;
    std::memset(labels, 0, static_cast<size_t>(h) * w);
    bool same[kMaxLabels][kMaxLabels]{};
    uint32_t next = 1;
    bool full = false;
    for (uint32_t r = 1; r + 1 < h && !full; ++r)
        for (uint32_t c = 1; c + 1 < w; ++c)
        {
            if (mask[r * w + c] == 0)
                continue;
            // The left cell and the three above are the neighbours already scanned, so they are
            // enough to find every contact between labels.
            const uint8_t around[4] = {labels[r * w + c - 1], labels[(r - 1) * w + c - 1], labels[(r - 1) * w + c],
                                       labels[(r - 1) * w + c + 1]};
            uint8_t least = 0;
            for (uint8_t l : around)
                if (l != 0 && (least == 0 || l < least))
                    least = l;
            if (least == 0)
            {
                // When label 19 has been used and another is needed, the scan stops; the cells
                // after this point stay 0 and the components found so far are still reported.
                if (next == kMaxLabels)
                {
                    full = true;
                    break;
                }
                least = static_cast<uint8_t>(next++);
            }
            // Two arms of a U start as labels 1 and 2; the cell that joins them at the bottom
            // takes 1 and records that 1 and 2 belong together.
            for (uint8_t l : around)
                if (l != 0 && l != least)
                    same[least][l] = same[l][least] = true;
            labels[r * w + c] = least;
        }
    if (next == 1)
        return false;
    uint32_t cells[kMaxLabels]{};
    for (uint32_t k = 0; k < h * w; ++k)
        ++cells[labels[k]];
    if (next == 2)
    {
        *count = 1;
        if (areas != nullptr)
            areas[1] += cells[1];
        return true;
    }
    // Provisional labels joined directly or through others form one component, numbered in label order.
    uint8_t component[kMaxLabels]{};
    uint8_t components = 0;
    for (uint32_t l = 1; l < next; ++l)
    {
        if (component[l] != 0)
            continue;
        component[l] = ++components;
        uint8_t todo[kMaxLabels];
        uint32_t top = 0;
        todo[top++] = static_cast<uint8_t>(l);
        while (top > 0)
        {
            const uint8_t u = todo[--top];
            for (uint32_t v = 1; v < next; ++v)
                if (same[u][v] && component[v] == 0)
                {
                    component[v] = components;
                    todo[top++] = static_cast<uint8_t>(v);
                }
        }
    }
    for (uint32_t l = 1; l < next; ++l)
        if (areas != nullptr)
            areas[component[l]] += cells[l];
    // component[0] is 0, so unlabelled cells stay 0.
    for (uint32_t k = 0; k < h * w; ++k)
        labels[k] = component[labels[k]];
    *count = components;
    return true;
}

// Maps the smallest inner value to 0 and the largest to 255: with a range of -200 to 800, the
// value 300 becomes 500 * 255 / 1000 = 127.
void ka_ulo_dsd_normalise_edges(const int32_t *v, uint32_t h, uint32_t w, uint8_t *edge_map)
{
    int32_t lo = 0, hi = 0;
    bool first = true;
    for (uint32_t r = 1; r + 1 < h; ++r)
        for (uint32_t c = 1; c + 1 < w; ++c)
        {
            const int32_t x = v[r * w + c];
            lo = first ? x : std::min(lo, x);
            hi = first ? x : std::max(hi, x);
            first = false;
        }
    // Keeps the span from being 0 on a flat plane: an even 0 maps to 0, any other even value to
    // 255.
    if (lo == hi)
    {
        lo = 0;
        hi = hi == 0 ? 1 : hi;
    }
    // Wide filter spans overflow 32 bits once scaled by 255.
    const int64_t span = static_cast<int64_t>(hi) - lo;
    for (uint32_t r = 0; r < h; ++r)
        for (uint32_t c = 0; c < w; ++c)
            edge_map[r * w + c] =
                Inner(r, c, h, w, 1) ? static_cast<uint8_t>((static_cast<int64_t>(v[r * w + c]) - lo) * 255 / span) : 0;
}

// Closes the gaps between sharp cells, keeps the largest block, and requires that it fills its
// bounding box, upright or turned to its main axis, and that its colours are neutral with enough
// contrast. It overwrites the core, grown and label planes of the work memory.
bool ka_ulo_dsd_barcode_test(uint8_t *edge_mask, uint32_t h, uint32_t w, const ka_ulo_rgbs_grid *rgbs,
                             const float gains[3], const float M[9], ka_ulo_dsd_state *s)
{
    ka_ulo_dsd_work *work = s->work;
    if (work->core_mask == nullptr || work->grown_mask == nullptr || work->label_map == nullptr ||
        work->wide_planes[0] == nullptr || work->wide_planes[1] == nullptr || rgbs == nullptr)
        return false;
    uint8_t *core = work->core_mask, *grown = work->grown_mask, *labels = work->label_map;
    const size_t cells = static_cast<size_t>(h) * w;
    ka_ulo_dsd_dilate(edge_mask, h, w, kCross, 3, 3, grown);
    for (uint32_t r = 0; r < h; ++r)
        for (uint32_t c = 0; c < w; ++c)
        {
            uint8_t v = 0;
            // A cell survives only if its whole 5 x 5 window is set. A single one-cell line, three
            // wide after the dilation, vanishes, while a run of lines three columns apart merges
            // into a solid block and remains.
            if (Inner(r, c, h, w, 2))
            {
                v = 1;
                for (uint32_t i = 0; i < 5 && v; ++i)
                    for (uint32_t j = 0; j < 5; ++j)
                        if (grown[(r + i - 2) * w + (c + j - 2)] == 0)
                        {
                            v = 0;
                            break;
                        }
            }
            core[r * w + c] = v;
        }
    ka_ulo_dsd_dilate(core, h, w, kCross, 3, 3, grown);
    uint8_t count = 0;
    uint32_t areas[kMaxLabels]{};
    if (!ka_ulo_dsd_label_components(grown, h, w, labels, &count, areas))
        return false;
    uint32_t area = areas[1];
    if (count >= 2)
    {
        uint32_t best = 1;
        // The strict comparison gives a tie to the lower label.
        for (uint32_t l = 2; l <= count; ++l)
            if (areas[l] > areas[best])
                best = l;
        area = areas[best];
        // Clears the other components, so that the box, the axis and the colours below are
        // measured on the largest block alone.
        for (size_t k = 0; k < cells; ++k)
            grown[k] = labels[k] == best ? 1 : 0;
    }
    for (size_t k = 0; k < cells; ++k)
        core[k] = grown[k] != 0 && core[k] == 0 ? 1 : 0;

    uint32_t n = 0, min_c = w, max_c = 0, min_r = h, max_r = 0;
    double sum_c = 0, sum_r = 0;
    for (uint32_t r = 0; r < h; ++r)
        for (uint32_t c = 0; c < w; ++c)
            if (grown[r * w + c] != 0)
            {
                ++n;
                sum_c += c;
                sum_r += r;
                min_c = std::min(min_c, c), max_c = std::max(max_c, c);
                min_r = std::min(min_r, r), max_r = std::max(max_r, r);
            }
    if (n == 0)
        return false;
    const double cx = sum_c / n, cy = sum_r / n;
    double bw = static_cast<double>(max_c) - min_c, bh = static_cast<double>(max_r) - min_r;
    // The box area may differ from the cell count by less than 35 percent: a 20 x 10 box accepts
    // 131 to 269 cells. bw and bh are captured by reference, so the second call sees the turned
    // box.
    auto fills = [&] { return bw * 0.35 * bh > std::fabs(std::trunc(bw * bh - area)); };
    if (!fills())
    {
        // Second moments about the centre give the block's main axis: sxy = 50 with d = 100 gives
        // atan2(100, 100) / 2 = 22.5 degrees.
        double sxy = 0, sxx = 0, syy = 0;
        for (uint32_t r = 0; r < h; ++r)
            for (uint32_t c = 0; c < w; ++c)
                if (grown[r * w + c] != 0)
                {
                    sxy += (r - cy) * (c - cx);
                    sxx += (c - cx) * (c - cx);
                    syy += (r - cy) * (r - cy);
                }
        const double d = sxx - syy;
        double angle;
        if (std::trunc(d) == 0)
            angle = std::trunc(sxy) == 0 ? 0.0 : (sxy > 1e-6 ? 45.0 : -45.0);
        else if (std::trunc(sxy) == 0)
            angle = d < 0 ? -90.0 : 0.0;
        else
            angle = std::atan2(2 * sxy, d) * 0.5 * 57.29578;
        const int32_t a = std::abs(static_cast<int32_t>(angle));
        // Within about 10 degrees of an axis the box is left as it is, so the repeated test below
        // fails again.
        if (a >= 10 && !(a >= 81 && a <= 99) && a <= 170)
        {
            // Turns the cell positions back by the angle around the centre, only to measure the
            // upright extent; the mask itself does not change.
            const double t = -angle / 57.29578, ct = std::cos(t), st = std::sin(t);
            double lo_x = 1e300, hi_x = -1e300, lo_y = 1e300, hi_y = -1e300;
            for (uint32_t r = 0; r < h; ++r)
                for (uint32_t c = 0; c < w; ++c)
                    if (grown[r * w + c] != 0)
                    {
                        const double x = std::round((c - cx) * ct - (r - cy) * st + cx);
                        const double y = std::round((c - cx) * st + (r - cy) * ct + cy);
                        lo_x = std::min(lo_x, x), hi_x = std::max(hi_x, x);
                        lo_y = std::min(lo_y, y), hi_y = std::max(hi_y, y);
                    }
            bw = hi_x - lo_x;
            bh = hi_y - lo_y;
        }
    }
    if (!fills())
        return false;

    uint32_t histogram[256]{};
    uint64_t sums[3]{}, m = 0;
    for (uint32_t r = 0; r < h; ++r)
        for (uint32_t c = 0; c < w; ++c)
        {
            if (grown[r * w + c] == 0)
                continue;
            const uint8_t *cell = RgbsCell(rgbs, r, c, h, w);
            const float G = std::min(255.0f, ((cell[0] + cell[3]) >> 1) * gains[0]);
            const float R = std::min(255.0f, cell[1] * gains[1]);
            const float B = std::min(255.0f, cell[2] * gains[2]);
            uint32_t v[3];
            for (int k = 0; k < 3; ++k)
                v[k] = static_cast<uint32_t>(std::clamp(
                    static_cast<int32_t>(M[3 * k] * R + M[3 * k + 1] * G + M[3 * k + 2] * B + 0.5f), 0, 255));
            // The sum of three channels is divided by 4, not 3, so the bins end at 765 >> 2 = 191.
            ++histogram[(v[0] + v[1] + v[2]) >> 2];
            for (int k = 0; k < 3; ++k)
                sums[k] += v[k];
            ++m;
        }
    if (m == 0)
        return false;
    const int64_t mean_r = static_cast<int64_t>(sums[0] / m), mean_g = static_cast<int64_t>(sums[1] / m),
                  mean_b = static_cast<int64_t>(sums[2] / m);
    const uint64_t thresholds[3] = {static_cast<uint64_t>(0.05 * m), static_cast<uint64_t>(0.5 * m),
                                    static_cast<uint64_t>(0.95 * m)};
    int32_t values[3] = {0, 0, 0};
    uint32_t settled = 0;
    uint64_t running = 0;
    // A bin settles at most one level. With 200 cells in bin 80 the values become 80, 81 and 82, a
    // spread of 2, far below the 30 needed.
    for (uint32_t bin = 0; bin < 255 && settled < 3; ++bin)
    {
        running += histogram[bin];
        if (running > thresholds[settled])
            values[settled++] = static_cast<int32_t>(bin);
    }
    // Red and blue are each compared with green but not with each other, so their means may differ
    // by up to 48.
    return values[2] - values[0] >= 30 && std::llabs(mean_r - mean_g) < 25 && std::llabs(mean_g - mean_b) < 25;
}

// Finds the direction of the strokes, counts the mask changes along three lines across them, and
// checks that the cells between the strokes are evenly bright. Both sides must be at least 4
// cells, or the quarter sizes used as divisors are 0.
bool ka_ulo_dsd_document_test(const uint8_t *edge_map, uint32_t h, uint32_t w, const ka_ulo_rgbs_grid *rgbs,
                              ka_ulo_dsd_state *, const uint8_t *edge_mask)
{
    if (edge_map == nullptr || edge_mask == nullptr || rgbs == nullptr || rgbs->cells == nullptr)
        return false;
    const uint32_t qw = w / 4, qh = h / 4;
    uint32_t row_most = 0, column_most = 0;
    for (uint32_t r = qh; r < 3 * qh; ++r)
    {
        uint32_t n = 0;
        for (uint32_t c = qw; c < 3 * qw; ++c)
            n += edge_mask[r * w + c];
        row_most = std::max(row_most, n);
    }
    for (uint32_t c = qw; c < 3 * qw; ++c)
    {
        uint32_t n = 0;
        for (uint32_t r = qh; r < 3 * qh; ++r)
            n += edge_mask[r * w + c];
        column_most = std::max(column_most, n);
    }
    // Compares shares of the length because the middle half is rarely square: on 64 x 48, 20 of 32
    // cells in a row (0.63) beat 12 of 24 in a column (0.5). A tie counts as horizontal.
    const bool horizontal = static_cast<double>(row_most) / (2.0 * qw) >= static_cast<double>(column_most) / (2.0 * qh);
    // Horizontal strokes are crossed by vertical lines, so the lines have the length of the other
    // side.
    const uint32_t L = horizontal ? h : w;
    uint32_t counts[3]{};
    for (uint32_t k = 0; k < 3; ++k)
    {
        if (L <= 10)
            break;
        const uint32_t line = (k + 1) * (horizontal ? qw : qh);
        // Skips the rim at both ends. A stroke crossed completely adds two changes, one on
        // entering and one on leaving.
        for (uint32_t p = 5; p + 6 <= L; ++p)
        {
            const uint8_t a = horizontal ? edge_mask[(p - 1) * w + line] : edge_mask[line * w + p - 1];
            const uint8_t b = horizontal ? edge_mask[p * w + line] : edge_mask[line * w + p];
            counts[k] += a != b ? 1 : 0;
        }
    }
    uint32_t least = 255, most = 0;
    const uint32_t step = w > 11 ? (w - 11) / 2 : 0;
    for (uint32_t r = 5; r + 6 <= h; ++r)
    {
        const bool every = r == 5 || r == h / 2;
        // Row 5 and the middle row are read cell by cell, the others at about three places: with
        // 64 columns the step is 26, giving columns 5, 31 and 57.
        for (uint32_t c = 5; c + 5 < w; c += every ? 1 : std::max<uint32_t>(step, 1))
        {
            // Leaves out cells on strokes, whose ink would widen the brightness spread of the
            // page.
            if (edge_map[r * w + c] >= 10)
                continue;
            const uint8_t *cell = RgbsCell(rgbs, r, c, h, w);
            const uint32_t v = (cell[0] + cell[1] + cell[2] + cell[3]) >> 2;
            least = std::min(least, v);
            most = std::max(most, v);
        }
    }
    // For lines of 48 cells the limit is 16.8, so neighbouring lines may differ by up to 16
    // changes.
    const double limit = 0.35 * L;
    const auto gap = [](uint32_t a, uint32_t b) { return a > b ? a - b : b - a; };
    // Without a flat cell the spread stays at its start (none lit, all dark): no even page.
    return gap(counts[0], counts[1]) < limit && gap(counts[1], counts[2]) < limit && most >= least &&
           most - least < 40 &&
           (counts[0] != 0 || counts[1] != 0 || counts[2] != 0);
}

// Tests for a barcode first and for a document only if that does not fire, each only when its bit
// is in the mask. Returns the scene code, or 0 when data is missing, a face is present, the
// distance is over 500 or the action score is over 20.
uint32_t ka_ulo_dsd_detect_text(ka_ulo_statistics *set, const ka_ulo_af_output *af, ka_ulo_dsd_state *s, uint32_t mask)
{
    if (set == nullptr || af == nullptr || set->num_inputs == 0 || s == nullptr || s->work == nullptr)
        return 0;
    const uint32_t m = ka_ulo_stats_middle_index(set);
    if (m >= set->num_inputs)
        return 0;
    const ka_ulo_af_grid *fg = set->inputs[m].af_grid;
    const ka_ulo_rgbs_grid *rgbs = set->inputs[m].rgbs_grid;
    if (fg == nullptr || rgbs == nullptr || rgbs->cells == nullptr || rgbs->width == 0 || rgbs->height == 0 ||
        (set->faces != nullptr && set->faces->count > 0))
        return 0;
    if (af->distance > 500 || ka_ulo_dsd_action_score(set) > 20)
        return 0;
    const uint32_t h = fg->height, w = fg->width;
    ka_ulo_dsd_work *work = s->work;
    // The work planes are sized for grid_cells, so a larger filter grid has to be turned away
    // before anything is written.
    if (h < 20 || w < 20 || work->edge_map == nullptr || work->edge_mask == nullptr ||
        fg->filter_response_1 == nullptr || static_cast<uint64_t>(w) * h > work->grid_cells)
        return 0;
    ka_ulo_dsd_normalise_edges(fg->filter_response_1, h, w, work->edge_map);
    float gains[3] = {1.0f, 1.0f, 1.0f}, matrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    if (set->pa_output != nullptr)
    {
        std::memcpy(gains, set->pa_output->channel_gains, sizeof(gains));
        std::memcpy(matrix, set->pa_output->color_matrix, sizeof(matrix));
    }
    if (af->distance < 200 && (mask & ka_ulo_scene_barcode) != 0)
    {
        ka_ulo_dsd_threshold(work->edge_map, h, w, 100.0f, work->edge_mask);
        if (ka_ulo_dsd_barcode_test(work->edge_mask, h, w, rgbs, gains, matrix, s))
            return ka_ulo_scene_barcode;
    }
    if ((mask & ka_ulo_scene_document) == 0)
        return 0;
    // The mask must be built again, because the barcode test used the higher threshold of 100.
    ka_ulo_dsd_threshold(work->edge_map, h, w, 77.0f, work->edge_mask);
    const bool text = ka_ulo_dsd_document_test(work->edge_map, h, w, rgbs, s, work->edge_mask);
    const ka_ulo_stats_grid_conversion *conv = ka_ulo_stats_get_rgbs_grid(set, m);
    const float *values = conv != nullptr ? conv->luma_percentiles : nullptr;
    const uint32_t p05 = static_cast<uint32_t>(ka_ulo_stats_lookup_int(set, 0, 0.05f, values));
    const uint32_t p50 = static_cast<uint32_t>(ka_ulo_stats_lookup_int(set, 0, 0.5f, values));
    const uint32_t p95 = static_cast<uint32_t>(ka_ulo_stats_lookup_int(set, 0, 0.95f, values));
    // A document needs its bright half close together and some contrast overall: 60, 150 and 180
    // pass with 30 and 120, while 60, 100 and 180 fail with 80.
    if (p95 - p50 >= 50 || p95 - p05 < 25)
        return 0;
    return text ? ka_ulo_scene_document : 0;
}
