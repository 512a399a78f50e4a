// Scene values derived from a bank's statistics: how much of the focus grid changed since the last frame, how
// bright the highlights are against a face, whether a face has settled, and the histograms of requested windows.
#include "ulo/stats/ka_ulo_stats_internal.h"

#include "imath/ka_ulo_history.h"
#include "ulo/tuning/ka_ulo_tuning.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{
constexpr uint32_t kBlockColumns = 8;
constexpr uint32_t kBlockRows = 6;
constexpr uint32_t kBlocks = kBlockColumns * kBlockRows;

// Needs a conversion on the set; callers here first make sure that the set has a store.
HANDLE MutexOf(const ka_ulo_statistics *set, uint32_t index)
{
    return set->conversion->mutexes[index];
}

// Relative movement of two edges against the smaller of two extents.
float Moved(int32_t a0, int32_t a1, int32_t b0, int32_t b1)
{
    float m = static_cast<float>(std::min(a1 - a0, b1 - b0));
    if (m <= 0.0001f)
        m = 0.0001f;
    return (std::fabs(static_cast<float>(a1 - b1)) + std::fabs(static_cast<float>(a0 - b0))) / m;
}

// Time a face has to stay put before it counts, longer for longer exposures.
uint64_t HoldTime(uint32_t exposure_time)
{
    if (exposure_time <= 33333)
        return 400000;
    if (exposure_time >= 66666)
        return 800000;
    return 400000 + static_cast<uint64_t>((exposure_time - 33333) / 33333.0 * 400000.0);
}
} // namespace

// Compares a coarse 8 by 6 reduction of the focus grid with the previous one and returns the
// filtered percentage of blocks that changed. The result is stored with a done mark, so repeated
// calls neither push to the history again nor compare the blocks with themselves.
uint8_t ka_ulo_dsd_detect_10(ka_ulo_statistics *set)
{
    ka_ulo_stats_store *s = ka_ulo_stats_get_store(set);
    if (s == nullptr)
        return 0;
    const ka_ulo_af_grid *g = set->inputs[0].af_grid;
    if (g == nullptr || g->filter_response_1 == nullptr)
        return 0;
    // Integer division drops leftover columns and rows at the right and bottom. A grid smaller
    // than the block layout would give empty blocks and is refused.
    const uint32_t bw = g->width / kBlockColumns, bh = g->height / kBlockRows;
    if (bw == 0 || bh == 0)
        return 0;
    // Taken before the done mark is read, so two threads cannot both compute the value and push it
    // twice.
    ka_ulo_stats_lock lock(MutexOf(set, ka_ulo_stats_mutex_focus_change));
    ka_ulo_stats_conversion &c = *set->conversion;
    if (c.focus_change_done)
        return c.focus_change;
    int32_t blocks[kBlocks];
    for (uint32_t by = 0; by < kBlockRows; ++by)
        for (uint32_t bx = 0; bx < kBlockColumns; ++bx)
        {
            int64_t sum = 1;
            for (uint32_t y = by * bh; y < (by + 1) * bh; ++y)
                for (uint32_t x = bx * bw; x < (bx + 1) * bw; ++x)
                    sum += g->filter_response_1[static_cast<size_t>(y) * g->width + x];
            const int64_t v = sum / (static_cast<int64_t>(bh) * bh);
            blocks[by * kBlockColumns + bx] = static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
        }
    uint32_t changed = 0;
    // An empty history means there are no earlier blocks to compare with, so the first frame
    // reports no change.
    if (ka_ulo_history_get_count(s->focus_history) != 0)
        for (uint32_t k = 0; k < kBlocks; ++k)
        {
            int64_t hi = std::max(blocks[k], s->previous_blocks[k]);
            const int64_t lo = std::min(blocks[k], s->previous_blocks[k]);
            const int64_t spread = hi - lo;
            if (hi == 0)
                hi = 1;
            // A block counts when its spread exceeds 15 % of the larger value, in whole percent:
            // 100 against 120 gives 16 and counts, 100 against 117 gives 14 and does not.
            if (spread * 100 / hi > 15)
                ++changed;
        }
    // Twelve changed blocks out of 48 give a level of 25.
    const int32_t level = static_cast<int32_t>(std::min<uint32_t>(100, changed * 100 / kBlocks));
    ka_ulo_history_push_int(s->focus_history, &level, set->frame_timestamp, 0, 0);
    // Has to follow the comparison above, which still needs the old blocks.
    std::copy(blocks, blocks + kBlocks, s->previous_blocks.begin());
    int32_t filtered = 0;
    ka_ulo_history_get_int(s->focus_history, &filtered);
    c.focus_change = static_cast<uint8_t>(std::clamp(filtered, 0, 100));
    c.focus_change_done = 1;
    return c.focus_change;
}

// Rates the conversion's second mean against a level of the first face region and smooths the
// result through a history. The same pass also produces the flatness value, and both are kept
// until the done mark is cleared.
float ka_ulo_stats_get_highlight_level(ka_ulo_statistics *set, const ka_ulo_stats_grid_conversion *conversion,
                                       const ka_ulo_stats_face_regions *regions)
{
    ka_ulo_stats_store *s = ka_ulo_stats_get_store(set);
    if (s == nullptr)
        return 0.0f;
    const bool with_regions = regions != nullptr && regions->count > 0 && regions->entries != nullptr;
    // Regions can only be rated with a conversion; this exit leaves the histories and the done
    // mark alone.
    if (with_regions && conversion == nullptr)
        return 0.0f;
    ka_ulo_stats_lock lock(MutexOf(set, ka_ulo_stats_mutex_highlight));
    ka_ulo_stats_conversion &c = *set->conversion;
    if (c.highlight_done)
        return c.highlight;
    if (with_regions)
    {
        const float bins = static_cast<float>(std::max<uint32_t>(conversion->second_max_bin, 1));
        const float p = static_cast<float>(
            std::max(ka_ulo_stats_lookup_int(set, 1, 0.5f, regions->entries[0].percentiles_5), int32_t{1}));
        const float q = std::max(1.0f, conversion->second_mean);
        // A mean of 60 against a face level of 20 gives x close to 3. That makes a about 0.33 on
        // its ramp from 2 to 5, and b 0, as b rises from 0 to 1 while x falls from 0.8 to 0.3. The
        // small constant keeps the divisor above zero.
        const float x = (q / bins) / (p / bins + 0.0001f);
        const float a = x >= 5.0f ? 1.0f : (x <= 2.0f ? 0.0f : (x - 2.0f) / 3.0f);
        const float b = x >= 0.8f ? 0.0f : (x <= 0.3f ? 1.0f : 1.0f - 2.0f * (x - 0.3f));
        ka_ulo_history_push_float(s->highlight_history, &a, set->frame_timestamp, 0, 0);
        ka_ulo_history_push_float(s->flatness_history, &b, set->frame_timestamp, 0, 0);
        ka_ulo_history_get_float(s->highlight_history, &c.highlight);
        ka_ulo_history_get_float(s->flatness_history, &c.flatness);
    }
    else if (set->region_hold == 0)
    {
        ka_ulo_history_reset_float(s->highlight_history, nullptr);
        ka_ulo_history_reset_float(s->flatness_history, nullptr);
        c.highlight = 0.0f;
        c.flatness = 0.0f;
    }
    // Held regions keep the levels reached so far.
    c.highlight_done = 1;
    return c.highlight;
}

// Reads what ka_ulo_stats_get_highlight_level stored and computes nothing, so that function has to
// run first.
float ka_ulo_stats_get_flatness_level(const ka_ulo_statistics *set)
{
    return ka_ulo_stats_get_store(set) != nullptr ? set->conversion->flatness : 0.0f;
}

// Follows the first face across frames and reports 1 once it has settled. In the normal mode this
// depends on flagged frames, the hold time and brightness against a reference; in mode 1 the time
// since the last move alone decides. The tracker advances once per done mark, because further
// calls return the stored flag.
uint8_t ka_ulo_stats_get_scene_flag(ka_ulo_statistics *set)
{
    ka_ulo_stats_store *s = ka_ulo_stats_get_store(set);
    if (s == nullptr)
        return 0;
    ka_ulo_stats_lock lock(MutexOf(set, ka_ulo_stats_mutex_scene_flag));
    ka_ulo_stats_conversion &c = *set->conversion;
    if (c.scene_flag_done)
        return c.scene_flag;
    ka_ulo_stats_face_tracker &t = s->tracker;
    const ka_ulo_ae_exposure_params *e = set->inputs[0].exposure;
    const ka_ulo_stats_face_regions *r =
        set->faces != nullptr && set->faces->count > 0 ? ka_ulo_stats_get_face_regions(set, 0) : nullptr;
    if (e == nullptr || r == nullptr || r->count == 0)
    {
        // Nothing to follow: the tracker starts afresh with the next face.
        t = {};
        c.scene_flag = 0;
        return 0;
    }
    const ka_ulo_face_list &faces = *set->faces;
    const uint32_t *w = faces.faces[0].words;
    const int32_t f[4] = {static_cast<int32_t>(w[0]), static_cast<int32_t>(w[1]), static_cast<int32_t>(w[2]),
                          static_cast<int32_t>(w[3])};
    const int32_t word4 = static_cast<int32_t>(w[4]), word5 = static_cast<int32_t>(w[5]);
    const float dx = Moved(f[0], f[2], t.rect[0], t.rect[2]);
    const float dy = Moved(f[1], f[3], t.rect[1], t.rect[3]);
    const bool moved = std::abs(word4 - t.word4) > 20 || std::abs(word5 - t.word5) > 20 || dx > 0.3f || dy > 0.3f ||
                       (dx + dy) / 2.0f > 0.3f;
    // Counted before the move test, so a move on this same frame still resets the counter to 0.
    if (faces.face_flag_a != 0)
        ++t.counter;
    bool steady = false;
    // A move makes the current rectangle and words the new baseline. Smaller changes leave the
    // baseline alone, so slow drift adds up until it crosses a threshold.
    if (moved)
    {
        std::copy(f, f + 4, t.rect);
        t.word4 = word4;
        t.word5 = word5;
        t.changed_at = set->frame_timestamp;
        t.counter = 0;
    }
    else
        steady = t.counter >= (std::abs(t.word5) >= 30 ? 10u : 3u);
    const uint64_t now = set->frame_timestamp;
    // A face qualifies through enough flagged frames, or, when the current frame is not flagged,
    // through the hold time having passed since the last flagged one.
    const bool candidate = steady || (faces.face_flag_a == 0 && t.reference_time != 0 &&
                                      now > t.reference_time + HoldTime(e->exposure_time));
    uint8_t flag = 0;
    if (t.mode == 1)
    {
        // Timer mode: waits 300000 after the last move if word5 is within 30 of zero, otherwise
        // 2000000.
        const uint64_t wait = std::abs(t.word5) < 30 ? 300000 : 2000000;
        flag = t.changed_at != 0 && now > t.changed_at + wait ? 1 : 0;
    }
    else
    {
        const uint32_t total = ka_ulo_stats_total_exposure(e);
        const float mean = r->entries[0].mean_6;
        bool changed = false;
        const bool same_face = Moved(f[0], f[2], t.reference_rect[0], t.reference_rect[2]) < 0.0001f &&
                               Moved(f[1], f[3], t.reference_rect[1], t.reference_rect[3]) < 0.0001f;
        // Brightness is compared only for an unmoved face at a total exposure within 20 % of the
        // reference, as other differences would say nothing about the face. With a reference of
        // 100, a mean of 125 counts as a change and withholds the flag.
        if (same_face && t.reference_brightness != 0.0f && set->scene_change == 0 &&
            std::fabs(static_cast<float>(total) - static_cast<float>(t.reference_exposure)) <=
                0.2f * static_cast<float>(t.reference_exposure))
            changed = std::fabs(mean - t.reference_brightness) > 0.2f * t.reference_brightness;
        // Renewed after the comparison above; done earlier, the mean would be compared with
        // itself.
        if (faces.face_flag_a != 0)
        {
            t.reference_exposure = total;
            t.reference_time = now;
            t.reference_brightness = mean;
            std::copy(f, f + 4, t.reference_rect);
        }
        flag = candidate && !changed ? 1 : 0;
        // No flagged frame has set a reference yet, so later evaluations use the timer until the
        // tracker is cleared.
        if (t.reference_time == 0)
            t.mode = 1;
    }
    c.scene_flag = flag;
    c.scene_flag_done = 1;
    return flag;
}

// Returns the histogram of a window, computing it on first request and keeping it in the
// conversion. Gives null when the window covers no cells or the table is full.
ka_ulo_stats_window_region *ka_ulo_stats_get_window_region(ka_ulo_statistics *set, const ka_coord_rect *window)
{
    ka_ulo_stats_store *s = ka_ulo_stats_get_store(set);
    if (s == nullptr || window == nullptr)
        return nullptr;
    const ka_ulo_rgbs_grid *g = set->inputs[0].rgbs_grid;
    if (g == nullptr || g->width == 0 || g->height == 0)
        return nullptr;
    ka_coord_rect wanted{std::clamp(window->left, 0, ka_ulo_face_space), std::clamp(window->top, 0, ka_ulo_face_space),
                         std::clamp(window->right, 0, ka_ulo_face_space),
                         std::clamp(window->bottom, 0, ka_ulo_face_space)};
    // Turns an inverted window into an empty one, which the cell test below then rejects.
    wanted.right = std::max(wanted.right, wanted.left);
    wanted.bottom = std::max(wanted.bottom, wanted.top);
    const ka_coord_rect face_space{0, 0, ka_ulo_face_space, ka_ulo_face_space};
    const ka_coord_rect grid_space{0, 0, g->width, g->height};
    ka_coord_rect cells{};
    ka_coord_map_rect(&face_space, &wanted, &grid_space, &cells);
    if (cells.right <= cells.left || cells.bottom <= cells.top)
        return nullptr;
    ka_ulo_stats_conversion &c = *set->conversion;
    // The lookup uses the clamped window, so two requests that differ only outside face space
    // share one entry.
    for (uint32_t k = 0; k < c.window_count; ++k)
    {
        const ka_coord_rect &w = c.windows[k].window;
        if (w.left == wanted.left && w.top == wanted.top && w.right == wanted.right && w.bottom == wanted.bottom)
            return &c.windows[k];
    }
    if (c.window_count >= ka_ulo_stats_max_windows)
        return nullptr;
    ka_ulo_stats_window_region &out = c.windows[c.window_count];
    const ka_ulo_tuning_records *records = s->tuning != nullptr ? s->tuning->records : nullptr;
    // The weights are indexed by cell, so they are used only when their grid has the same size as
    // this one.
    const bool weighted = records != nullptr && records->ae.ae_params.param_b != 0 &&
                          s->weight_grid.width == g->width && s->weight_grid.height == g->height;
    out.window = wanted;
    out.size = ka_ulo_stats_region_histogram(set, g, {cells.left, cells.top, cells.right, cells.bottom}, nullptr,
                                             weighted ? s->weight_grid.weights : nullptr, 2, &out.histogram,
                                             out.percentiles_4, out.percentiles_5, out.percentiles_6, &out.mean_6);
    ++c.window_count;
    return &out;
}
