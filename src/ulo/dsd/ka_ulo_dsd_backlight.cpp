// Backlight analysis: the statistics reduced to at most 24 x 18 cells, a bright background region grown from the
// top of the image steered by brightness and by the focus filter responses of this and the previous frame, and
// the colour-corrected brightness of the region and of the rest.
#include "ulo/dsd/ka_ulo_dsd.h"

#include "imath/ka_ulo_grid.h"
#include "imath/ka_ulo_history.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Both levels are on the 0..255 scale of the reduced cells and are compared with a strict >, so a
// cell of exactly 92 is not bright.
constexpr uint32_t kBright = 92;
constexpr uint32_t kLit = 50;
constexpr int32_t kEdgeStep = 500;
constexpr int32_t kBrightnessStep = 20;

struct Colour
{
    float gains[3]; // green, red, blue
    float matrix[9];
};

Colour ColourOf(const ka_ulo_statistics *set)
{
    Colour c{{1.0f, 1.0f, 1.0f}, {1, 0, 0, 0, 1, 0, 0, 0, 1}};
    if (set->pa_output != nullptr)
    {
        for (int k = 0; k < 3; ++k)
            c.gains[k] = set->pa_output->channel_gains[k];
        std::memcpy(c.matrix, set->pa_output->color_matrix, sizeof(c.matrix));
    }
    return c;
}

// Weighted mean of the bin indices; a histogram without any weight gives 0 instead of a division
// by zero.
float HistogramMean(const uint32_t *bins)
{
    double sum = 0.0, count = 0.0;
    for (uint32_t i = 0; i < 256; ++i)
    {
        sum += static_cast<double>(i) * bins[i];
        count += bins[i];
    }
    return count == 0.0 ? 0.0f : static_cast<float>(sum / count);
}

float SetBrightness(const ka_ulo_dsd_histogram_set &s)
{
    return (2.0f * HistogramMean(s.g) + HistogramMean(s.r) + HistogramMean(s.b)) / 4.0f;
}

// The scan of the grower: labels of the reduced grid with their background count kept equal to the number of
// cells labelled 2.
struct Grid
{
    ka_ulo_dsd_label_record *rec;
    uint32_t &At(uint32_t x, uint32_t y) const
    {
        return rec->labels[y * rec->columns + x];
    }
    void Set(uint32_t x, uint32_t y, uint32_t label) const
    {
        // The count moves only when a cell enters or leaves label 2. A label written past this
        // method would put the count, and the percentages taken from it, out of step.
        uint32_t &cell = At(x, y);
        if (cell == 2 && label != 2)
            --rec->count;
        else if (cell != 2 && label == 2)
            ++rec->count;
        cell = label;
    }
};
} // namespace

// Peaks at 1 for a subject of 58 to 60 percent and falls to 0 on both sides: 29 gives 2 - 58/29 =
// 0, 40 gives 0.55, 75 gives 0.5, 90 gives 0.
float ka_ulo_dsd_backlight_confidence(uint32_t q)
{
    float c;
    if (q < 58)
        c = q == 0 ? 0.0f : 2.0f - 58.0f / static_cast<float>(q);
    else if (q <= 60)
        c = 1.0f;
    else
        c = 3.0f - static_cast<float>(q) / 30.0f;
    return std::clamp(c, 0.0f, 1.0f);
}

// Decides from the filter responses whether a cell joins the background (2) or not (1), by its
// upper, left and right neighbours. A cell that was background in the previous frame gets wider
// limits, which steadies the region between frames. Signed 64-bit values are needed because the
// differences can be negative.
uint32_t ka_ulo_dsd_backlight_join(uint32_t x, uint32_t y, const uint32_t *E, const uint32_t *P,
                                   const ka_ulo_dsd_label_record *L, const uint32_t *Lp, int64_t a, int64_t b)
{
    const uint32_t w = L->columns;
    const uint32_t i = y * w + x;
    const int64_t e = E[i];
    const int64_t t = (5 * b) / 2;
    // With a = 6000 and b = 500 the limit is 7000; a cell that was background before passes up to
    // 7499 if its response moved by less than 500.
    if (e >= a + 2 * b && (Lp[i] != 2 || e >= a + 3 * b || std::llabs(e - static_cast<int64_t>(P[i])) >= b))
        return 1;
    // The top row has no cell above to connect to. This return also keeps i - w below inside the
    // plane.
    if (y == 0)
        return 2;
    // With b = 500, t is 1250: a difference of 700 now and 400 in the previous frame adds up to
    // 1100, so a former background cell still joins.
    auto joins = [&](uint32_t n) {
        const int64_t d = std::llabs(e - static_cast<int64_t>(E[n]));
        return d < b || (std::llabs(static_cast<int64_t>(P[i]) - P[n]) + d < t && Lp[i] == 2);
    };
    if (L->labels[i - w] == 2 && joins(i - w))
        return 2;
    if (x > 0 && L->labels[i - 1] == 2 && joins(i - 1))
        return 2;
    if (x + 1 == w)
        return 1;
    // The right neighbour's label is not asked for, since the scan may not have reached it; its
    // responses are held to the same two limits as in joins.
    const int64_t d = std::llabs(e - static_cast<int64_t>(E[i + 1]));
    if (d < b)
        return 2;
    if (std::llabs(static_cast<int64_t>(P[i]) - P[i + 1]) + d >= t)
        return 1;
    return Lp[i] == 2 ? 2 : 1;
}

// Scans column by column from the top left. A column ends at a cell that is not background, unless
// its left neighbour is background and a row is left below. A background cell with an unvisited
// left neighbour sends the scan back into that column, and the stack keeps the place to resume.
// Cells never reached keep label 0.
void ka_ulo_dsd_backlight_grow(const uint8_t *Y, const uint32_t *E, const uint32_t *P, ka_ulo_dsd_label_record *rec,
                               const uint32_t *Lp, int32_t a0, int32_t b0, int32_t c0, uint32_t n)
{
    rec->count = 0;
    const uint32_t gw = rec->columns, gh = rec->rows;
    if (gw == 0 || gh == 0)
        return;
    // The count follows the labels, so the scan starts from a cleared plane.
    std::fill(rec->labels, rec->labels + gw * gh, 0u);
    const Grid L{rec};
    // The spare entry is needed because stack[depth] is written while depth may already be 24.
    struct Slot
    {
        uint32_t row, column;
    } stack[ka_ulo_dsd_grow_stack + 1]{};
    uint32_t depth = 0;
    // Kept across cells: a cell of 50 or less does not set it and is judged with the tolerance of
    // the last lit cell visited.
    int64_t c = c0;
    bool climb = false;
    uint32_t x = 0, y = 0;
    // Each go-back visits a cell left of the scan, so the work stays bounded; the guard only stops a scan that
    // the rules would keep revisiting.
    uint64_t budget = 16ull * gw * gh + 64;
    while (x < gw && budget-- > 0)
    {
        bool column_end = false, go_back = false;
        const uint32_t i = y * gw + x;
        // With two or more bright cells in the top row, 92 stands in for the upper neighbour, so
        // any cell above 92 becomes background by itself. Otherwise a top cell is compared with
        // itself, a difference of 0.
        const int64_t above = n >= 2 ? kBright : (y == 0 ? Y[i] : Y[i - gw]);
        L.Set(x, y, 1);
        const int64_t v = Y[i];
        int64_t a = a0, b = b0;
        if (v > kLit)
        {
            // The limits widen with brightness: v = 90 gives f = 1.1^6 = 1.77, so 6000 becomes
            // 10629, 500 becomes 885 and c becomes 36.
            const double f = std::pow((v - 50.0) / 400.0 + 1.0, 6.0);
            a = static_cast<int64_t>(a0 * f);
            b = static_cast<int64_t>(b0 * f);
            c = static_cast<int64_t>(v / 50.0 * c0);
        }
        if ((v > kBright && above > kLit) || (above > kBright && v > kLit))
            L.Set(x, y, 2);
        else if (std::llabs(v - above) < c)
            L.Set(x, y, ka_ulo_dsd_backlight_join(x, y, E, P, rec, Lp, a, b));

        if (L.At(x, y) == 1)
        {
            column_end = !(x > 0 && y + 1 < gh && L.At(x - 1, y) == 2);
            // A lone background cell in the top row, with label 1 to its right and below and label
            // 1 or the rim to its left, is taken back.
            if (y == 0 && x > 0 && L.At(x - 1, 0) == 2 && (x < 2 || L.At(x - 2, 0) == 1) && gh > 1 &&
                L.At(x - 1, 1) == 1)
                L.Set(x - 1, 0, 1);
        }
        else
        {
            // Background found below cells labelled 1 closes that gap upwards while the cells on
            // both sides of it are background or off the grid; an unvisited side cell stops it.
            if (y > 0 && L.At(x, y - 1) == 1)
            {
                auto blocks = [&](uint32_t xx, uint32_t yy) { return xx < gw && L.At(xx, yy) != 2; };
                for (uint32_t yy = y; yy > 0 && L.At(x, yy - 1) == 1; --yy)
                {
                    if ((x > 0 && blocks(x - 1, yy - 1)) || blocks(x + 1, yy - 1))
                        break;
                    L.Set(x, yy - 1, 2);
                }
            }
            else if (x > 0 && L.At(x - 1, y) == 1)
            {
                auto blocks = [&](uint32_t xx, uint32_t yy) { return yy < gh && L.At(xx, yy) != 2; };
                for (uint32_t xx = x; xx > 0 && L.At(xx - 1, y) == 1; --xx)
                {
                    if ((y > 0 && blocks(xx - 1, y - 1)) || blocks(xx - 1, y + 1))
                        break;
                    L.Set(xx - 1, y, 2);
                }
            }
            if (climb)
                stack[depth].row = y;
            if (x > 0 && L.At(x - 1, y) == 0)
            {
                go_back = true;
                // Enters the left column at the top of its unvisited run, so that the run is
                // scanned downwards.
                while (y > 0 && L.At(x - 1, y - 1) == 0)
                {
                    --y;
                    climb = true;
                }
            }
        }

        if (go_back)
        {
            stack[depth].row = y;
            if (climb)
                stack[depth].column = x - 1;
            else
            {
                // The slot is the cell being left, and the resume starts one row below it. Beyond
                // 24 slots, new ones land in the spare entry, which is not popped.
                stack[depth].column = x;
                depth = std::min(depth + 1, ka_ulo_dsd_grow_stack);
            }
            --x;
            continue;
        }
        if (!column_end && y + 1 < gh)
        {
            ++y;
            continue;
        }
        // The column is done: resume from the newest saved slot that has rows left, else move on.
        climb = false;
        bool resumed = false;
        // Both values are taken before the loop empties depth. If the first step back left column
        // 7 and no slot has rows left, the scan goes on at column 8.
        const uint32_t first_column = stack[0].column;
        const bool had_slots = depth > 0;
        while (depth > 0)
        {
            const Slot slot = stack[--depth];
            if (slot.row + 1 < gh)
            {
                x = slot.column;
                y = slot.row + 1;
                resumed = true;
                break;
            }
        }
        if (!resumed)
        {
            x = had_slots ? first_column + 1 : x + 1;
            y = 0;
        }
    }
}

// Reduced cells, weights and labels share the index k, so the three planes must have the same
// width. Cells labelled 0 count as subject along with those labelled 1.
void ka_ulo_dsd_backlight_histograms(const ka_ulo_rgbs_grid *reduced, const float gains[3], const float M[9],
                                     const uint8_t *weights, const ka_ulo_dsd_label_record *labels,
                                     ka_ulo_dsd_histogram_set *subject, ka_ulo_dsd_histogram_set *background)
{
    std::memset(subject, 0, sizeof(*subject));
    std::memset(background, 0, sizeof(*background));
    const uint32_t cells = static_cast<uint32_t>(reduced->width) * reduced->height;
    for (uint32_t k = 0; k < cells; ++k)
    {
        const uint8_t *c = reduced->cells + 5 * k;
        const float G = std::min(255.0f, ((c[0] + c[3]) >> 1) * gains[0]);
        const float R = std::min(255.0f, c[1] * gains[1]);
        const float B = std::min(255.0f, c[2] * gains[2]);
        auto level = [&](int row) {
            // Adding 0.5 makes the cast round, so 127.6 becomes 128; negative matrix results clamp
            // to 0.
            const float v = M[3 * row] * R + M[3 * row + 1] * G + M[3 * row + 2] * B + 0.5f;
            return static_cast<uint32_t>(std::clamp(static_cast<int32_t>(v), 0, 255));
        };
        const uint32_t w = weights[k];
        ka_ulo_dsd_histogram_set *set = labels->labels[k] == 2 ? background : subject;
        set->r[level(0)] += w;
        set->g[level(1)] += w;
        set->b[level(2)] += w;
        set->total += w;
    }
}

// Works on input 0 and returns the result held in work, which the next new frame overwrites, or
// null when a grid is missing or the sizes do not fit.
const ka_ulo_dsd_backlight_result *ka_ulo_dsd_backlight_analyse(ka_ulo_statistics *set, ka_ulo_dsd_work *work)
{
    if (set == nullptr || work == nullptr || set->num_inputs == 0)
        return nullptr;
    const ka_ulo_rgbs_grid *rgbs = set->inputs[0].rgbs_grid;
    const ka_ulo_af_grid *af = set->inputs[0].af_grid;
    if (rgbs == nullptr || rgbs->cells == nullptr || af == nullptr || af->filter_response_1 == nullptr)
        return nullptr;
    ka_ulo_dsd_backlight_result &r = work->result;
    const uint32_t W = rgbs->width, H = rgbs->height;
    // A filter grid or a weight grid of another size would be read out of step with the colour grid, and grids
    // below 6 cells reduce to fewer than two rows or columns.
    const ka_ulo_ae_weight_grid *wg = ka_ulo_stats_store_weight_grid(ka_ulo_stats_get_store(set));
    const bool weighted = wg != nullptr && wg->weights != nullptr && wg->width != 0 && wg->height != 0;
    if (af->width != W || af->height != H || (weighted && (wg->width != W || wg->height != H)) || W < 6 || H < 6 ||
        static_cast<uint64_t>(W) * H > work->grid_cells)
        return nullptr;
    // A second run on the same frame would swap the banks, compare the frame with itself and push
    // its confidence into the history twice.
    if (set->frame_id == r.frame_id)
        return &r;

    // A 64 x 48 grid reduces to 21 x 16; from 72 x 54 up the result stays 24 x 18.
    const uint32_t gw = std::min(W / 3, ka_ulo_dsd_reduced_width), gh = std::min(H / 3, ka_ulo_dsd_reduced_height);
    const uint32_t cells = gw * gh;
    ka_ulo_dsd_label_record &L = work->label_planes[work->bank];
    const ka_ulo_dsd_label_record &Lp = work->label_planes[1 - work->bank];
    uint32_t *E = work->edge_planes[work->bank];
    const uint32_t *P = work->edge_planes[1 - work->bank];
    L.columns = gw;
    L.rows = gh;
    std::fill(L.labels, L.labels + cells, 0u);
    std::fill(E, E + cells, 0u);
    std::fill(work->brightness_plane, work->brightness_plane + cells, uint8_t{0});

    if (weighted)
    {
        if (work->weight_width >= 2 && work->weight_height >= 2)
            ka_ulo_resize_grid_u8(wg->weights, wg->width, wg->height, work->weight_plane, work->weight_width,
                                  work->weight_height);
        work->weight_width = static_cast<uint16_t>(std::min(wg->width / 3u, ka_ulo_dsd_reduced_width));
        work->weight_height = static_cast<uint16_t>(std::min(wg->height / 3u, ka_ulo_dsd_reduced_height));
    }
    for (uint32_t y = 1; y <= gh; ++y)
        for (uint32_t x = 1; x <= gw; ++x)
        {
            // Takes the last cell of each block: 64 columns on 21 are 3.05 per cell, so x = 1
            // reads column 2 and x = 2 reads column 5.
            const uint32_t col = static_cast<uint32_t>(x * (static_cast<float>(W) / gw)) - 1;
            const uint32_t row = static_cast<uint32_t>(y * (static_cast<float>(H) / gh)) - 1;
            std::memcpy(work->reduced_grid.cells + 5 * ((y - 1) * gw + (x - 1)),
                        rgbs->cells + 5 * (static_cast<size_t>(std::min(row, H - 1)) * W + std::min(col, W - 1)), 4);
        }
    work->reduced_grid.width = static_cast<uint16_t>(gw);
    work->reduced_grid.height = static_cast<uint16_t>(gh);
    for (uint32_t k = 0; k < cells; ++k)
    {
        const uint8_t *c = work->reduced_grid.cells + 5 * k;
        work->brightness_plane[k] = static_cast<uint8_t>((c[0] + c[1] + c[2] + c[3]) >> 2);
    }
    ka_ulo_resample_grid_u32(af->filter_response_1, E, static_cast<int32_t>(W), static_cast<int32_t>(H),
                             static_cast<int32_t>(gw), static_cast<int32_t>(gh), 1);
    const uint32_t m = ka_ulo_dsd_motion_level(set);
    // Motion lowers the edge limit: m = 20 gives 4202 and m = 100 gives 3236. Staying at 6000
    // below 9 also keeps 0 out of the logarithm.
    const int32_t a0 = m >= 9 ? static_cast<int32_t>(6000.0 - std::log(static_cast<double>(m)) * 6000.0 / 10.0) : 6000;
    uint32_t n = 0;
    for (uint32_t x = 0; x < gw; ++x)
        n += work->brightness_plane[x] > kBright ? 1 : 0;
    ka_ulo_dsd_backlight_grow(work->brightness_plane, E, P, &L, Lp.labels, a0, kEdgeStep, kBrightnessStep, n);
    const Colour colour = ColourOf(set);
    ka_ulo_dsd_backlight_histograms(&work->reduced_grid, colour.gains, colour.matrix, work->weight_plane, &L,
                                    &r.subject, &r.background);

    // Rounded down, with the remainder going to the subject: 110 of 432 cells give 25 and 75.
    r.background_pct = static_cast<uint8_t>(cells == 0 ? 0 : std::min<uint32_t>(L.count * 100 / cells, 100));
    r.subject_pct = static_cast<uint8_t>(100 - r.background_pct);
    const float c = ka_ulo_dsd_backlight_confidence(r.subject_pct);
    ka_ulo_history_push_float(work->backlight_history, &c, 0, 0, 0);
    r.confidence = c;
    if (ka_ulo_history_get_count(work->backlight_history) == 7)
        ka_ulo_history_get_float(work->backlight_history, &r.confidence);
    // At confidence 0 both brightness values remain those of an earlier frame, and so does the
    // background's at 10 percent or less; check confidence and background_pct before using them.
    if (r.confidence > 0.0f)
    {
        if (r.background_pct > 10)
            r.background_brightness = SetBrightness(r.background);
        r.subject_brightness = SetBrightness(r.subject);
    }
    // Makes the planes just filled the previous ones of the next frame. The early returns above
    // leave the banks as they are.
    work->bank = 1 - work->bank;
    r.frame_id = set->frame_id;
    return &r;
}
