// The parts of the statistics-based refinement of the shading adaptor's light weights: candidate lights, the
// windows' best scores and the weights' normalisation.
#include "ulo/sa/ka_ulo_sa.h"

#include "imath/ka_ulo_numeric.h"
#include "ulo/stats/ka_ulo_stats.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace
{
// Light-source ids that stand for one kind of light share their best score.
bool Linked(uint8_t a, uint8_t b)
{
    auto group = [](uint8_t id) -> int {
        switch (id)
        {
        case 1:
        case 12:
        case 20:
            return 1;
        case 10:
        case 19:
            return 2;
        case 6:
        case 9:
            return 3;
        default:
            return 0;
        }
    };
    // Group 0 links to nothing, not even to an equal id, so the caller has to start from the
    // light's own score.
    return group(a) != 0 && group(a) == group(b);
}
} // namespace

// A null table or an n of 0 returns 0 and leaves scores untouched. Only light_ids may be null,
// which turns the sharing between linked lights off.
uint32_t ka_ulo_sa_select_candidates(const uint16_t *w, const uint16_t *a, const uint16_t *r, uint32_t scene_cct,
                                     const uint16_t *light_cct, const uint8_t *light_ids, uint32_t n, uint16_t *scores)
{
    if (w == nullptr || a == nullptr || r == nullptr || light_cct == nullptr || scores == nullptr || n == 0)
        return 0;
    std::vector<uint16_t> sorted(w, w + n);
    std::sort(sorted.begin(), sorted.end(), std::greater<>());
    // Only the part of a weight above the third largest counts, so at most two lights gain by it:
    // 120, 90, 40, 10 add 80, 50, 0, 0. With fewer than three lights the full weight counts.
    const uint32_t w3 = n >= 3 ? sorted[2] : 0;
    std::vector<uint32_t> raw(n);
    for (uint32_t i = 0; i < n; ++i)
    {
        uint32_t s = 0;
        if (light_cct[i] != 0 && scene_cct != 0 && a[i] >= 20)
        {
            // With a scene at 5000, a light at 4000 lies 250 - 200 = 50 away and passes, while one
            // at 2850 lies about 151 away and gains nothing from a. The zero checks above keep
            // both divisions defined.
            const double mired = 1e6 / light_cct[i] - 1e6 / scene_cct;
            if (mired > -70 && mired < 70)
                s = a[i] - 20u;
        }
        s += w[i] > w3 ? w[i] - w3 : 0;
        raw[i] = s + r[i];
    }
    for (uint32_t i = 0; i < n; ++i)
    {
        // Linked lights are compared through raw, which stays unchanged here, so the result does
        // not depend on the order of the lights.
        uint32_t best = raw[i];
        if (light_ids != nullptr)
            for (uint32_t j = 0; j < n; ++j)
                if (Linked(light_ids[i], light_ids[j]))
                    best = std::max(best, raw[j]);
        scores[i] = static_cast<uint16_t>(std::min<uint32_t>(best, 0xFFFF));
    }
    // The one or two lights just below the scene's temperature always take part.
    std::vector<uint16_t> temps(light_cct, light_cct + n);
    std::sort(temps.begin(), temps.end(), std::greater<>());
    // The temperatures fall, so k is the index of the first one below the scene: 6500, 5000, 4000,
    // 2850 with a scene at 4500 give k = 2 and pick 4000 and 2850. When none lies below, k is n
    // and the loop does not run.
    const uint32_t k = static_cast<uint32_t>(
        std::count_if(temps.begin(), temps.end(), [&](uint16_t t) { return t >= scene_cct; }));
    for (uint32_t pick = k; pick < std::min(n, k + 2); ++pick)
        for (uint32_t i = 0; i < n; ++i)
            if (light_cct[i] == temps[pick])
            {
                // 1 is the smallest score that makes a candidate; a score already earned is kept.
                if (scores[i] == 0)
                    scores[i] = 1;
                break;
            }
    const uint32_t m = static_cast<uint32_t>(std::count_if(scores, scores + n, [](uint16_t s) { return s > 0; }));
    // A lone candidate leaves nothing to choose between and is reported as 0, but its score stays
    // set.
    return m < 2 ? 0 : m;
}

// Has to run after the selection, which rewrites the scores; it can also zero a light that was
// raised to 1 there. Without brightness tables the scores stay as they are.
void ka_ulo_sa_drop_unusable_lights(const ka_ulo_sa_refinement *refinement, uint32_t brightness,
                                    const uint16_t *light_cct, uint32_t n, uint16_t *scores)
{
    if (refinement == nullptr || light_cct == nullptr || scores == nullptr || refinement->brightness_count == 0 ||
        refinement->brightness_points == nullptr || refinement->lower_temperatures == nullptr ||
        refinement->upper_temperatures == nullptr)
        return;
    const uint32_t k = std::min<uint32_t>(refinement->brightness_count, INT32_MAX);
    std::vector<int32_t> points(k), lower(k), upper(k);
    for (uint32_t i = 0; i < k; ++i)
    {
        // Capped before the signed cast, as a larger value would turn negative.
        points[i] = static_cast<int32_t>(std::min<uint32_t>(refinement->brightness_points[i], INT32_MAX));
        lower[i] = refinement->lower_temperatures[i];
        upper[i] = refinement->upper_temperatures[i];
    }
    const int32_t b = static_cast<int32_t>(std::min<uint32_t>(brightness, INT32_MAX));
    const int32_t lo = ka_ulo_pwl_interpolate(points.data(), lower.data(), static_cast<int32_t>(k), b, nullptr);
    const int32_t hi = ka_ulo_pwl_interpolate(points.data(), upper.data(), static_cast<int32_t>(k), b, nullptr);
    // Both limits are inclusive, and a light with temperature 0 keeps its score.
    for (uint32_t i = 0; i < n; ++i)
        if (light_cct[i] != 0 && (light_cct[i] < lo || light_cct[i] > hi))
            scores[i] = 0;
}

// Scales the weights in place to a total of about 256. Each is rounded on its own, so three equal
// weights become 85 each and add up to 255.
ka_err ka_ulo_sa_normalize_weights(uint16_t *weights, uint32_t n)
{
    if (weights == nullptr)
        return ka_err_argument;
    uint64_t sum = 0;
    for (uint32_t i = 0; i < n; ++i)
        sum += weights[i];
    // Returning before the first write avoids a division by zero and leaves the weights unchanged.
    if (sum == 0)
        return ka_err_corrupted;
    for (uint32_t i = 0; i < n; ++i)
        weights[i] = static_cast<uint16_t>(static_cast<double>(weights[i]) * 256.0 / static_cast<double>(sum) + 0.5);
    return ka_err_none;
}

// second is the highest score up to 300, not the runner-up: 5, 9, 40, 301 give best 0 and second
// 2. Ties keep the lower index, a lone usable score gives both the same index, and -1 means none.
void ka_ulo_sa_min_and_second(const float *scores, uint32_t n, int32_t *best, int32_t *second)
{
    int32_t lo = -1, hi = -1;
    for (uint32_t i = 0; scores != nullptr && i < n; ++i)
    {
        if (lo < 0 || scores[i] < scores[lo])
            lo = static_cast<int32_t>(i);
        // The limit shuts out the 301 that marks a light without a score. best has no such limit,
        // so the vote checks its value itself.
        if (scores[i] <= 300.0f && (hi < 0 || scores[i] > scores[hi]))
            hi = static_cast<int32_t>(i);
    }
    if (best != nullptr)
        *best = lo;
    if (second != nullptr)
        *second = hi;
}

ka_err ka_ulo_sa_layout_windows(uint32_t grid_width, uint32_t grid_height, float step_x, float step_y,
                                ka_ulo_sa_window_layout *layout)
{
    if (layout == nullptr || grid_width == 0 || grid_height == 0)
        return ka_err_argument;
    const bool wide = grid_width > grid_height;
    ka_ulo_sa_window_layout l{};
    // Either way there are 24 blocks, but the orientation sets the row length with which the
    // window factors are read. A square grid takes 6 rows by 4 columns.
    l.block_rows = wide ? 4 : 6;
    l.block_columns = wide ? 6 : 4;
    l.window_height = static_cast<uint16_t>(std::min<uint32_t>(grid_height / l.block_rows, 0xFFFF));
    l.window_width = static_cast<uint16_t>(std::min<uint32_t>(grid_width / l.block_columns, 0xFFFF));
    const float sy = static_cast<float>(l.window_height) * step_y, sx = static_cast<float>(l.window_width) * step_x;
    // The negated tests also reject NaN, and a grid with fewer cells than blocks along a side,
    // whose window size is 0.
    if (!(sx >= 0.0001f) || !(sy >= 0.0001f))
        return ka_err_argument;
    // The - 1 leaves out the start whose window would overrun the grid: height 48, window 12 and
    // step 0.5 give 48 / 6 - 1 = 7 rows, the last covering 36 to 47.
    const float rows = std::trunc(static_cast<float>(grid_height) / sy - 1.0f);
    const float columns = std::trunc(static_cast<float>(grid_width) / sx - 1.0f);
    l.rows = static_cast<uint8_t>(static_cast<uint32_t>(std::clamp(rows, 0.0f, 4096.0f)));
    l.columns = static_cast<uint8_t>(static_cast<uint32_t>(std::clamp(columns, 0.0f, 4096.0f)));
    *layout = l;
    return ka_err_none;
}

void ka_ulo_sa_window_weights(const ka_ulo_sa_window_layout *layout, float step_x, float step_y, const float *factors,
                              float *out)
{
    // Returning here leaves out untouched, so the caller fills it with 1.0 beforehand.
    if (layout == nullptr || factors == nullptr || out == nullptr || layout->window_width == 0 ||
        layout->window_height == 0 || layout->block_rows == 0 || layout->block_columns == 0)
        return;
    const int32_t br = layout->block_rows, bc = layout->block_columns;
    for (int32_t r = 0; r < layout->rows; ++r)
        for (int32_t c = 0; c < layout->columns; ++c)
        {
            const float x = static_cast<float>(c) * layout->window_width * step_x;
            const float y = static_cast<float>(r) * layout->window_height * step_y;
            // The position in blocks is c * step_x, so column 3 at step 0.5 gives 1.5, halfway
            // between factor columns 1 and 2. The clamp keeps the indices inside the table.
            const float fx = std::clamp(x / layout->window_width, 0.0f, static_cast<float>(bc - 1));
            const float fy = std::clamp(y / layout->window_height, 0.0f, static_cast<float>(br - 1));
            const int32_t x0 = static_cast<int32_t>(fx), y0 = static_cast<int32_t>(fy);
            const int32_t x1 = std::min(x0 + 1, bc - 1), y1 = std::min(y0 + 1, br - 1);
            const float ax = fx - static_cast<float>(x0), ay = fy - static_cast<float>(y0);
            const float top = factors[y0 * bc + x0] * (1 - ax) + factors[y0 * bc + x1] * ax;
            const float bottom = factors[y1 * bc + x0] * (1 - ax) + factors[y1 * bc + x1] * ax;
            // A factor of 2 gives 0.5, and factors below 1 count as 1, so no weight exceeds 1. The
            // index is the one each window record keeps as its slot.
            out[r * layout->columns + c] = 1.0f / std::max(1.0f, top * (1 - ay) + bottom * ay);
        }
}
