// The statistics-based refinement of the shading adaptor's light weights: each candidate light's tables re-shade
// the frame's statistics, sliding windows score how uniform and how near the locus the colour then is, and the
// windows vote for the light that fits best; the vote replaces the weights by its confidence.
#include "ulo/sa/ka_ulo_sa.h"

#include "imath/ka_ulo_geometry.h"
#include "ulo/stats/ka_ulo_stats.h"
#include "ulo/tuning/ka_cmc.h"
#include "ulo/tuning/ka_ulo_tuning.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <vector>

namespace
{
constexpr float kNoScore = 301.0f;
constexpr float kClear = 1.3f;      // a window is clear when its second score exceeds its best by this factor
constexpr float kTolerance = 1.3f;  // a light scoring worse than the best by this factor loses votes
constexpr uint8_t kSaturated = 229; // an 8-bit channel at or above this is clipped
constexpr uint32_t kMaxInputs = 10;
constexpr int kChannels[4] = {0, 1, 4, 5}; // pattern positions of Gr, R, B, Gb on the green-red / blue-green pattern

struct Cell
{
    bool used = false;
    float rg = 0, bg = 0, weight = 0;
};

// A light's four channel gains (1.0 = 1.0) resampled to the statistics grid over the frame's window.
struct LightPlanes
{
    std::vector<float> gain[4];
};

bool ka_ulo_sa_resample_light_grids(const ka_cmc_lens_shading &ls, uint32_t light, const ka_ulo_sa_window &win,
                                    uint32_t ws, uint32_t hs, LightPlanes *out)
{
    const ka_cmc_shading_light &l = ls.lights[light];
    const float unit = static_cast<float>(1u << (16u - std::min<uint32_t>(l.fraction, 16u)));
    if (win.width == 0 || win.height == 0 || win.x0 + win.width > ls.width || win.y0 + win.height > ls.height)
        return false;
    for (int c = 0; c < 4; ++c)
    {
        const uint16_t *g = l.grids[kChannels[c]];
        if (g == nullptr)
            return false;
        out->gain[c].resize(static_cast<size_t>(ws) * hs);
        for (uint32_t y = 0; y < hs; ++y)
            for (uint32_t x = 0; x < ws; ++x)
            {
                // The cell's centre on the window's knots, which span it from edge to edge.
                const float fx = win.x0 + (x + 0.5f) / ws * (win.width - 1);
                const float fy = win.y0 + (y + 0.5f) / hs * (win.height - 1);
                const uint32_t x0 = std::min<uint32_t>(static_cast<uint32_t>(fx), ls.width - 1u);
                const uint32_t y0 = std::min<uint32_t>(static_cast<uint32_t>(fy), ls.height - 1u);
                const uint32_t x1 = std::min<uint32_t>(x0 + 1, ls.width - 1u),
                               y1 = std::min<uint32_t>(y0 + 1, ls.height - 1u);
                const float tx = fx - x0, ty = fy - y0;
                auto at = [&](uint32_t xx, uint32_t yy) { return g[yy * ls.width + xx] / unit; };
                out->gain[c][y * ws + x] = (at(x0, y0) * (1 - tx) + at(x1, y0) * tx) * (1 - ty) +
                                           (at(x0, y1) * (1 - tx) + at(x1, y1) * tx) * ty;
            }
    }
    return true;
}

float MapLevel(float v)
{
    return v <= 191 ? 1.0f : v >= 229 ? 4.0f : 1.0f + 3.0f * (v - 191) / 38.0f;
}

// A cell's weight from its 8-bit channels and its re-shaded green: brighter cells weigh more, and near clipping
// the spread of red and blue about the greens' level more again.
float ka_ulo_sa_cell_weight(const uint8_t *c, float green)
{
    const float base = std::max(1.0f, green * green / 1024.0f);
    const int greens = c[0] + c[3];
    if (greens <= 382)
        return base;
    const float half = std::round(greens / 2.0f);
    const float hi = MapLevel(std::max<float>(std::max(c[1], c[2]), half));
    const float lo = MapLevel(std::min<float>(std::min(c[1], c[2]), half));
    return ((hi - lo) / hi + 1) * lo * lo * base;
}

// A cell's red, green (the two greens averaged) and blue re-shaded with a candidate light's gains.
void ka_ulo_sa_corrected_chroma(const uint8_t *c, const LightPlanes &planes, size_t i, float rgb[3])
{
    const float gr = c[0] * planes.gain[0][i], gb = c[3] * planes.gain[3][i];
    rgb[0] = c[1] * planes.gain[1][i];
    rgb[1] = (gr + gb) / 2;
    rgb[2] = c[2] * planes.gain[2][i];
}

// One statistics input as the refinement reads it: its unshaded grid and its exposure relative to the last input.
struct Input
{
    const ka_ulo_rgbs_grid *grid = nullptr;
    float exposure = 1.0f;
};

// The selected cells of one candidate's re-shading and their grey-world white point. Each cell comes from the
// last input (the longest exposure first) whose channels are all unclipped and bright enough, scaled by that
// input's relative exposure.
bool ka_ulo_sa_select_cells(const std::vector<Input> &inputs, const LightPlanes &planes, std::vector<Cell> *cells,
                            float white[2])
{
    const ka_ulo_rgbs_grid &first = *inputs.front().grid;
    const size_t n = static_cast<size_t>(first.width) * first.height;
    cells->assign(n, Cell{});
    double sum[3] = {};
    for (size_t i = 0; i < n; ++i)
        for (size_t j = inputs.size(); j-- > 0;)
        {
            const uint8_t *c = inputs[j].grid->cells + 5 * i;
            if (c[0] >= kSaturated || c[1] >= kSaturated || c[2] >= kSaturated || c[3] >= kSaturated || c[4] != 0)
                continue;
            float rgb[3];
            ka_ulo_sa_corrected_chroma(c, planes, i, rgb);
            const float r = rgb[0], g = rgb[1], b = rgb[2];
            if (!(r > 0.5f) || !(g > 0.5f) || !(b > 0.5f))
                continue;
            const float e = inputs[j].exposure, rr = r * e, gg = g * e, bb = b * e;
            Cell &cell = (*cells)[i];
            cell.used = true;
            cell.rg = rr / gg;
            cell.bg = bb / gg;
            cell.weight = ka_ulo_sa_cell_weight(c, gg);
            sum[0] += rr;
            sum[1] += gg;
            sum[2] += bb;
            break;
        }
    if (!(sum[1] > 0))
        return false;
    white[0] = static_cast<float>(sum[0] / sum[1]);
    white[1] = static_cast<float>(sum[2] / sum[1]);
    return true;
}

// The unshaded grids of the frame's inputs that share input 0's size, with each input's exposure relative to the
// last one (1.0 for a zero product), and the saturation level that the first input's exposure gives.
std::vector<Input> GatherInputs(ka_ulo_statistics *statistics, ka_ulo_sa_refinement *r)
{
    std::vector<Input> inputs;
    const uint32_t count = std::min<uint32_t>({statistics->num_inputs, r->num_inputs, kMaxInputs});
    const ka_ulo_rgbs_grid *first = ka_ulo_stats_get_converted_sa(statistics, 0);
    const uint32_t last = count > 0 ? ka_ulo_stats_get_exposure_product(statistics, count - 1) : 0;
    for (uint32_t j = 0; j < count; ++j)
    {
        const uint32_t product = ka_ulo_stats_get_exposure_product(statistics, j);
        const float e = product != 0 && last != 0 ? static_cast<float>(last) / static_cast<float>(product) : 1.0f;
        r->input_exposure[j] = e;
        const ka_ulo_rgbs_grid *g = j == 0 ? first : ka_ulo_stats_get_converted_sa(statistics, j);
        if (g != nullptr && g->cells != nullptr && g->width == first->width && g->height == first->height)
            inputs.push_back({g, e});
    }
    if (inputs.empty())
        inputs.push_back({first, 1.0f});
    const float e0 = r->num_inputs > 0 ? r->input_exposure[0] : 1.0f;
    const float level = e0 >= 4 ? 216.75f : e0 <= 1 ? 252.45f : 252.45f - 35.7f * (e0 - 1) / 3;
    for (uint32_t j = 0; j < count; ++j)
        r->input_saturation[j] = level;
    return inputs;
}

// The locus point at a chromaticity's projection and the locus' direction there; beyond the locus' ends, the
// point on the extension that continues it there.
bool Project(const ka_ulo_color_locus *locus, const ka_ulo_locus &view, float x, float y, ka_ulo_point *on,
             float *slope, float *mired)
{
    const ka_ulo_point p{x, y, 0};
    float position = 0, weight = 0;
    uint32_t key = 0;
    if (view.points == nullptr || view.count < 2 ||
        ka_ulo_locus_project_point(view.points, &p, static_cast<int32_t>(view.count), &position, &key, &weight) !=
            ka_err_none)
        return false;
    const int32_t last = static_cast<int32_t>(view.count) - 1;
    const bool before_first = ka_ulo_point_right_of_segment(&view.points[0].across, &p) != 0;
    const bool past_last = !before_first && position >= static_cast<float>(last) && weight == 0.0f;
    const std::vector<ka_ulo_locus_point> *extension = locus == nullptr ? nullptr
                                                       : before_first   ? &locus->high_extension
                                                       : past_last      ? &locus->low_extension
                                                                        : nullptr;
    if (extension != nullptr)
    {
        // The count the locus gives, never more than the records it holds.
        const int32_t count = static_cast<int32_t>(std::min<size_t>(locus->extension_count, extension->size()));
        float fraction = 0;
        uint32_t temperature = 0;
        if (count >= 2 && ka_ulo_locus_project_extension(&view, view.points, before_first ? 0 : last, extension->data(),
                                                         count, &p, on, &fraction, &temperature) == ka_err_none)
        {
            const int32_t j = std::clamp(static_cast<int32_t>(fraction), 0, count - 2);
            *slope = (*extension)[j].along.slope;
            *mired = temperature != 0 ? 1e6f / static_cast<float>(temperature) : 0.0f;
            return true;
        }
    }
    ka_ulo_locus_interpolate_by_position(view.points, static_cast<int32_t>(view.count), position, on);
    const int32_t i = std::clamp(static_cast<int32_t>(position), 0, static_cast<int32_t>(view.count) - 2);
    *slope = view.points[i].along.slope;
    *mired = key != 0 ? 1e6f / static_cast<float>(key) : 0.0f;
    return true;
}

// The selected cells of a window in row order, and the share of its cells they are.
float ka_ulo_sa_window_gather(const std::vector<Cell> &cells, uint32_t ws, uint32_t x0, uint32_t y0, uint32_t w,
                              uint32_t h, std::vector<const Cell *> *out)
{
    out->clear();
    uint32_t total = 0;
    for (uint32_t y = y0; y < y0 + h; ++y)
        for (uint32_t x = x0; x < x0 + w; ++x)
        {
            const Cell &c = cells[y * ws + x];
            ++total;
            if (c.used)
                out->push_back(&c);
        }
    return total > 0 ? static_cast<float>(out->size()) / static_cast<float>(total) : 0.0f;
}

// The mean chroma pair and mean weight of a window's selected cells; 8 without one.
ka_err ka_ulo_sa_window_ratios(const std::vector<const Cell *> &used, double *mr, double *mb, double *mw)
{
    if (used.empty())
        return ka_err_corrupted;
    double sw = 0, sr = 0, sb = 0;
    for (const Cell *c : used)
    {
        sw += c->weight;
        sr += c->rg;
        sb += c->bg;
    }
    *mr = sr / used.size();
    *mb = sb / used.size();
    *mw = sw / used.size();
    return ka_err_none;
}

void ka_ulo_sa_window_scores(const std::vector<Cell> &cells, uint32_t ws, uint32_t x0, uint32_t y0, uint32_t w,
                             uint32_t h, const ka_ulo_color_locus *locus, const ka_ulo_locus &view, float scale,
                             const ka_ulo_point &ref, float ref_slope, uint32_t light, ka_ulo_sa_window_record *rec)
{
    std::vector<const Cell *> selected;
    rec->fill = ka_ulo_sa_window_gather(cells, ws, x0, y0, w, h, &selected);
    double mr = 0, mb = 0, mw = 0;
    if (rec->fill <= 0.5f || ka_ulo_sa_window_ratios(selected, &mr, &mb, &mw) != ka_err_none)
    {
        rec->scores[0][light] = kNoScore;
        return;
    }
    const size_t used = selected.size();
    double crr = 0, cbb = 0, crb = 0;
    for (const Cell *c : selected)
    {
        crr += (c->rg - mr) * (c->rg - mr);
        cbb += (c->bg - mb) * (c->bg - mb);
        crb += (c->rg - mr) * (c->bg - mb);
    }
    crr /= used;
    cbb /= used;
    crb /= used;
    const double tr = crr + cbb, det = crr * cbb - crb * crb, disc = std::sqrt(std::max(0.0, tr * tr / 4 - det));
    const double l1 = tr / 2 + disc, l2 = tr / 2 - disc;
    ka_ulo_point on{};
    float slope = 0, t = 0;
    if (l1 < 1e-8 || l2 < 1e-8 ||
        !Project(locus, view, static_cast<float>(mr), static_cast<float>(mb), &on, &slope, &t))
    {
        rec->scores[0][light] = kNoScore;
        return;
    }
    const double axis = std::fabs(crb) > 1e-12 ? (l1 - crr) / crb : (crr >= cbb ? 0.0 : 1e6);
    rec->scores[0][light] = static_cast<float>((l1 + l2) * mw);
    rec->scores[1][light] =
        static_cast<float>(1 - std::fabs(1 - std::fabs(std::atan(slope) - std::atan(axis)) / 1.57079));
    rec->scores[2][light] = static_cast<float>(std::log(0.367879 * l1 / l2));
    rec->scores[3][light] = static_cast<float>(l2);
    const ka_ulo_point p{static_cast<float>(mr), static_cast<float>(mb), 0};
    // The reference line through the reference point along the locus.
    const float e1 = ka_ulo_point_line_distance(&p, ref_slope, -1.0f, ref.y - ref_slope * ref.x);
    const float e2 = ka_ulo_point_distance(&p, &ref);
    rec->scores[4][light] = std::max(1.0f, 0.4f * scale * std::pow(std::sqrt(e1) + std::sqrt(e2), 2.0f));
    rec->scores[5][light] = ka_ulo_point_distance(&p, &on);
    const float d = t > 350 ? t - 220 : t < 220 ? 350 - t : 130;
    rec->scores[6][light] = scale / std::max(1.0f, 3.6f - d / 100.0f);
}
} // namespace

void ka_ulo_sa_adjust_scores(ka_ulo_sa_refinement *r, uint32_t count, const uint8_t *candidate, float area)
{
    if (r == nullptr || candidate == nullptr)
        return;
    const uint32_t n = std::min<uint32_t>(r->light_count, ka_ulo_sa_max_lights);
    for (uint32_t w = 0; w < std::min<uint32_t>(count, ka_ulo_sa_window_records); ++w)
    {
        ka_ulo_sa_window_record *rec = r->windows[w];
        for (uint32_t i = 0; i < n; ++i)
        {
            float &s0 = rec->scores[0][i];
            if (!candidate[i] || !(s0 < 300))
                continue;
            // The spread grows with the window's distance from the locus' reference and by the locus distance,
            // weighed by the temperature's plausibility, over a floor that grows with the grid's area.
            const float v = s0 * rec->scores[4][i] + area * rec->scores[5][i] * rec->scores[6][i];
            s0 = std::isfinite(v) ? std::min(v, 299.0f) : kNoScore;
        }
    }
}

ka_err ka_ulo_sa_vote(ka_ulo_sa_refinement *r, uint16_t *weights, const int32_t *windows, uint32_t count,
                      uint32_t candidates, float area, const float *window_factors, const uint8_t *candidate,
                      uint8_t flag)
{
    if (r == nullptr || weights == nullptr || (windows == nullptr && count > 0) || candidate == nullptr)
        return ka_err_argument;
    const uint32_t n = std::min<uint32_t>(r->light_count, ka_ulo_sa_max_lights);
    std::fill(r->votes, r->votes + n, 0);
    if (candidates < 2)
        return ka_err_not_found;
    double negative = 0, reference = 0;
    bool first = true;
    const float floor = std::max(area, 1e-12f);
    for (uint32_t w = 0; w < count; ++w)
    {
        if (windows[w] < 0 || windows[w] >= static_cast<int32_t>(ka_ulo_sa_window_records))
            return ka_err_argument;
        const ka_ulo_sa_window_record *rec = r->windows[windows[w]];
        float s[ka_ulo_sa_max_lights];
        for (uint32_t i = 0; i < n; ++i)
            s[i] = candidate[i] ? rec->scores[0][i] : kNoScore;
        int32_t best = -1, second = -1;
        ka_ulo_sa_min_and_second(s, n, &best, &second);
        if (best < 0 || (s[best] >= 300 && (second < 0 || s[second] >= 300)))
            continue;
        float f = window_factors != nullptr ? window_factors[rec->slot] : 1.0f;
        if (flag != 0)
            f = 0.25f / std::max(f, 1e-6f);
        const float fit = std::max(0.0f, std::log2(std::max(rec->fill, 1e-6f)) + 1);
        const float best_score = std::max(s[best], floor);
        // How clearly the best light leads the second: 1 when they tie.
        const float lead =
            second >= 0 && second != best && s[second] < 300 ? std::max(s[second], best_score) : best_score;
        const float likelihood = 1.0f + std::log2(lead / best_score);
        if (!(likelihood >= 1.0f))
            return ka_err_corrupted;
        // Reference log-likelihood: the elongation of the first used window's best light.
        if (first)
        {
            reference = std::fabs(rec->scores[2][best]);
            first = false;
        }
        for (uint32_t i = 0; i < n; ++i)
        {
            if (!candidate[i] || !(s[i] < 300))
                continue;
            // The window's best light gains by how clearly it leads; the others within the tolerance keep their
            // votes, and beyond it a light loses votes by the exponential of how far it trails.
            const float gap = (s[i] - s[best]) / best_score;
            const float variance = 1.0f / (1.0f + std::fabs(rec->scores[2][i]) / 10.0f);
            if (s[i] <= kTolerance * best_score)
            {
                if (static_cast<int32_t>(i) != best)
                    continue;
                const float v = 256.0f * f * fit * likelihood * variance;
                r->votes[i] += static_cast<uint16_t>(std::clamp(v, 0.0f, 65535.0f));
            }
            else
            {
                const float v = 256.0f * f * fit * variance * (1.0f - std::exp(-(gap - (kTolerance - 1.0f))));
                const auto dec = static_cast<uint16_t>(std::clamp(v, 0.0f, 65535.0f));
                r->votes[i] -= dec;
                negative += dec;
            }
        }
    }
    int32_t top = 0, next = 0;
    int64_t positive = 0;
    for (uint32_t i = 0; i < n; ++i)
    {
        if (r->votes[i] > 0)
            positive += r->votes[i];
        if (r->votes[i] > top)
        {
            next = top;
            top = r->votes[i];
        }
        else if (r->votes[i] > next)
            next = r->votes[i];
    }
    if (positive == 0)
        return ka_err_not_found;
    // Dispersion: the positive votes that went to lights other than the leader, against the leader's.
    const double dispersion = static_cast<double>(positive - top) / static_cast<double>(top);
    const double spread = static_cast<double>(top - next) / 256.0;
    r->confidence =
        static_cast<float>(std::min(1.0, (spread + negative / 256.0) * 0.1 / ((reference + 1) * (dispersion + 1))));
    const float c = r->confidence;
    for (uint32_t i = 0; i < n; ++i)
    {
        const double v = r->votes[i] > 0 ? std::trunc(r->votes[i] * 256.0 / static_cast<double>(positive) + 0.5) : 0;
        weights[i] = static_cast<uint16_t>(std::trunc(std::max(0.0, v) * c + (1 - c) * weights[i]));
    }
    return ka_ulo_sa_normalize_weights(weights, n) == ka_err_none ? ka_err_none : ka_err_not_found;
}

uint32_t ka_ulo_sa_sort_windows(const float *best, const float *second, uint32_t count, int32_t *order)
{
    if (best == nullptr || second == nullptr || order == nullptr)
        return 0;
    std::iota(order, order + count, 0);
    std::stable_sort(order, order + count, [&](int32_t a, int32_t c) { return best[a] < best[c]; });
    const uint32_t clear_goal = static_cast<uint32_t>(0.16 * count), max_taken = static_cast<uint32_t>(0.25 * count);
    const uint32_t clear_floor = static_cast<uint32_t>(0.3 * clear_goal);
    uint32_t clear = 0, taken = 0;
    for (; taken < count; ++taken)
    {
        const int32_t w = order[taken];
        if (!(best[w] < 0) && (clear >= clear_goal || taken >= max_taken) && clear >= clear_floor)
            break;
        if (second[w] > kClear * best[w])
            ++clear;
    }
    return taken;
}

namespace
{
// The windows' vote among the candidate lights; chroma receives the voted weights when the vote holds. False when
// a candidate's tables cannot be cut to the frame's window.
bool ka_ulo_sa_refine_core(ka_ulo_sa_refinement *r, ka_ulo_statistics *statistics, uint16_t *chroma,
                           const uint8_t *candidate, uint32_t n, uint32_t m, const ka_cmc_lens_shading &ls,
                           const ka_ulo_color_locus *locus, const ka_ulo_sa_window &window,
                           const ka_ulo_sa_window_layout &layout, uint32_t ws, uint32_t hs)
{
    r->grid_width = ws;
    r->grid_height = hs;
    const ka_ulo_locus view = ka_ulo_color_locus_view(locus, 0);
    const float scale = locus != nullptr ? locus->scale : 1.0f;
    const std::vector<Input> inputs = GatherInputs(statistics, r);
    std::vector<float> factors(static_cast<size_t>(layout.rows) * layout.columns, 1.0f);
    ka_ulo_sa_window_weights(&layout, r->step_x, r->step_y, r->window_factors, factors.data());
    const uint32_t step_w = std::max(1u, static_cast<uint32_t>(layout.window_width * r->step_x));
    const uint32_t step_h = std::max(1u, static_cast<uint32_t>(layout.window_height * r->step_y));
    // Windows stay inside the grid.
    std::vector<std::pair<uint32_t, uint32_t>> origins;
    for (uint32_t row = 0; row < layout.rows; ++row)
        for (uint32_t col = 0; col < layout.columns; ++col)
            if (col * step_w + layout.window_width <= ws && row * step_h + layout.window_height <= hs &&
                origins.size() < ka_ulo_sa_window_records)
                origins.emplace_back(row, col);
    for (const auto &o : origins)
    {
        ka_ulo_sa_window_record *rec = r->windows[&o - origins.data()];
        for (uint32_t a : {0u, 1u, 2u, 4u, 5u})
            std::copy(r->initial_scores, r->initial_scores + n, rec->scores[a]);
        rec->row = static_cast<uint16_t>(o.first);
        rec->column = static_cast<uint16_t>(o.second);
        rec->slot = static_cast<uint16_t>(o.first * layout.columns + o.second);
    }
    std::vector<Cell> cells;
    LightPlanes planes;
    for (uint32_t k = 0; k < n; ++k)
    {
        if (!candidate[k])
            continue;
        float white[2] = {};
        // Tables that cannot be cut to the window leave the refinement's table as it was.
        if (!ka_ulo_sa_resample_light_grids(ls, k, window, ws, hs, &planes))
            return false;
        if (!ka_ulo_sa_select_cells(inputs, planes, &cells, white))
            continue;
        ka_ulo_point ref{};
        float ref_slope = 0, ref_mired = 0;
        if (!Project(locus, view, white[0], white[1], &ref, &ref_slope, &ref_mired))
            continue;
        for (size_t w = 0; w < origins.size(); ++w)
            ka_ulo_sa_window_scores(cells, ws, origins[w].second * step_w, origins[w].first * step_h,
                                    layout.window_width, layout.window_height, locus, view, scale, ref, ref_slope, k,
                                    r->windows[w]);
    }
    // 4. Windows by their best score, then the vote.
    if (!origins.empty())
    {
        const uint32_t count = static_cast<uint32_t>(origins.size());
        const float area = static_cast<float>(ws) * static_cast<float>(hs) / 24.0f * 0.000025f;
        ka_ulo_sa_adjust_scores(r, count, candidate, area);
        std::vector<float> best(count, kNoScore), second(count, kNoScore);
        for (uint32_t w = 0; w < count; ++w)
        {
            std::vector<float> s(n, kNoScore);
            for (uint32_t i = 0; i < n; ++i)
                if (candidate[i])
                    s[i] = r->windows[w]->scores[0][i];
            int32_t bi = -1, si = -1;
            ka_ulo_sa_min_and_second(s.data(), n, &bi, &si);
            best[w] = bi >= 0 ? s[bi] : kNoScore;
            second[w] = si >= 0 ? s[si] : kNoScore;
        }
        std::vector<int32_t> order(count);
        const uint32_t taken = ka_ulo_sa_sort_windows(best.data(), second.data(), count, order.data());
        std::vector<float> slot_factors(ka_ulo_sa_window_records, 1.0f);
        for (uint32_t w = 0; w < count; ++w)
            slot_factors[w] = factors[r->windows[w]->slot];
        for (uint32_t w = 0; w < count; ++w)
            r->windows[w]->slot = static_cast<uint16_t>(w);
        uint16_t weights[ka_ulo_sa_max_lights] = {};
        std::copy(chroma, chroma + n, weights);
        if (ka_ulo_sa_vote(r, weights, order.data(), taken, m, area, slot_factors.data(), candidate, 0) == ka_err_none)
            std::copy(weights, weights + n, chroma);
    }
    return true;
}
} // namespace

const ka_ulo_sa_light_weight *ka_ulo_sa_refine_weights(ka_ulo_statistics *statistics, uint16_t *chroma,
                                                       const uint16_t *applied, const uint16_t *range,
                                                       const ka_cmc *cmc, const ka_ulo_color_locus *locus,
                                                       const ka_ulo_sa_window *window, uint32_t cct_a,
                                                       const uint32_t *light_cct)
{
    ka_ulo_sa_refinement *r = ka_ulo_stats_store_refinement(ka_ulo_stats_get_store(statistics));
    const ka_ulo_rgbs_grid *grid = statistics != nullptr ? ka_ulo_stats_get_converted_sa(statistics, 0) : nullptr;

    if (r == nullptr || cmc == nullptr || cmc->color_filter == nullptr || cmc->lens_shading == nullptr ||
        grid == nullptr || grid->cells == nullptr || window == nullptr || chroma == nullptr || applied == nullptr ||
        range == nullptr || light_cct == nullptr)
        return nullptr;
    const ka_cmc_lens_shading &ls = *cmc->lens_shading;
    const uint32_t n = std::min<uint32_t>({r->light_count, ls.num_lights, ka_ulo_sa_max_lights});
    // 1. Candidates.
    r->result_flag = 0.0f;
    uint16_t cct16[ka_ulo_sa_max_lights] = {};
    uint8_t ids[ka_ulo_sa_max_lights] = {};
    for (uint32_t i = 0; i < n; ++i)
    {
        cct16[i] = static_cast<uint16_t>(std::min<uint32_t>(light_cct[i], 0xFFFF));
        ids[i] = static_cast<uint8_t>(std::min<uint32_t>(ls.lights[i].light_id, 0xFF));
    }
    ka_ulo_sa_select_candidates(chroma, applied, range, cct_a, cct16, ids, n, r->scores);
    // 2. Only lights usable at the scene's brightness.
    const uint32_t b = static_cast<uint32_t>(std::max(0.0f, ka_ulo_stats_get_scene_brightness(statistics)));
    ka_ulo_sa_drop_unusable_lights(r, b, cct16, n, r->scores);
    uint8_t candidate[ka_ulo_sa_max_lights] = {};
    uint32_t m = 0;
    for (uint32_t i = 0; i < n; ++i)
        m += (candidate[i] = r->scores[i] > 0 ? 1 : 0);
    // 3. The core refinement.
    const uint32_t ws = grid->width, hs = grid->height;
    ka_ulo_sa_window_layout layout{};
    if (m >= 2 && ka_ulo_sa_layout_windows(ws, hs, r->step_x, r->step_y, &layout) == ka_err_none && layout.rows > 0 &&
        layout.columns > 0)
    {
        if (!ka_ulo_sa_refine_core(r, statistics, chroma, candidate, n, m, ls, locus, *window, layout, ws, hs))
            return r->light_table;
        std::copy(chroma, chroma + n, r->weights);
    }
    else
        r->result_flag = 1.0f;
    for (uint32_t i = 0; i < n; ++i)
        r->light_table[i].weight = chroma[i] / 256.0f;
    return r->light_table;
}

const ka_ulo_sa_light_weight *ka_ulo_sa_get_refinement_table(ka_ulo_statistics *statistics)
{
    ka_ulo_sa_refinement *r = ka_ulo_stats_store_refinement(ka_ulo_stats_get_store(statistics));
    return r != nullptr ? r->light_table : nullptr;
}
