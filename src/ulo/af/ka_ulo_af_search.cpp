// The focus search driver: new-statistics test, frame preparation, exposure compensation, scene stability,
// the per-frame cell analysis and the per-cell scores, then one search step by the result's status.
#include "ulo/af/ka_ulo_af.h"
#include "ulo/af/ka_ulo_af_pdaf.h"
#include "ulo/af/ka_ulo_af_slot_learning.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace
{
// A cast from double to int32_t is undefined for NaN or out-of-range values, so NaN becomes 0 and
// the rest is clamped first. The fraction is dropped towards zero: -2.7 gives -2.
int32_t Trunc(double v)
{
    if (!(v == v))
        return 0;
    return static_cast<int32_t>(std::clamp(v, -2147483648.0, 2147483647.0));
}

float Clamp01(float x)
{
    // The constant stands first in std::max on purpose: comparisons with NaN are false, so a NaN
    // input yields 0 here and does not spread into the scores.
    return std::min(1.0f, std::max(0.0f, x));
}

// A level ratio (x - lo) / (hi - lo) clamped to 0..1; equal levels give 0 instead of dividing by zero.
float Ramp(float x, uint32_t lo, uint32_t hi)
{
    // Both levels become float before the subtraction, because an unsigned hi - lo would wrap to a
    // huge value if hi were below lo.
    const float d = static_cast<float>(hi) - static_cast<float>(lo);
    // When hi is not above lo the ramp turns into a step at hi: 0 below it, 1 from it upwards.
    return d > 0.0f ? Clamp01((x - static_cast<float>(lo)) / d) : (x >= static_cast<float>(hi) ? 1.0f : 0.0f);
}

// Start of the row that frame n - k occupies in a history laid out as ka_ulo_af_ring_frames rows
// of cells entries. A frame before the first one maps to row 0, so the result always lies inside
// the ring.
uint32_t RingOffset(int32_t n, int32_t k, uint32_t cells)
{
    if (n < 0 || n < k)
        return 0;
    return static_cast<uint32_t>((n - k) % static_cast<int32_t>(ka_ulo_af_ring_frames)) * cells;
}

bool InMask(const uint32_t *mask, uint32_t cell)
{
    // One bit per cell, 32 to a word: cell 37 is bit 5 of word 1.
    return (mask[cell >> 5] >> (cell & 31) & 1u) != 0;
}

uint16_t CountUp(uint16_t n)
{
    return n < UINT16_MAX ? static_cast<uint16_t>(n + 1) : n;
}

// Statuses 1 and 2 are the ones in which a search is moving the lens; preparation, screening and
// scoring all branch on this.
bool Running(uint32_t status)
{
    return status == 1 || status == 2;
}

} // namespace

// Rounds halves away from zero, so 2.5 gives 3 and -2.5 gives -3. The sum is done in double
// because adding 0.5 in float could itself round up to the next integer.
int32_t ka_ulo_af_nearest_int(float x)
{
    const double v = x;
    return Trunc(v >= 0 ? v + 0.5 : v - 0.5);
}

// Largest absolute difference between any two of the selected entries, by comparing every pair. An
// index may occur twice, which adds a difference of 0, and fewer than two entries give 0.
uint32_t ka_ulo_af_max_spread(const uint32_t *values, const uint32_t *index, uint32_t n)
{
    uint32_t best = 0;
    for (uint32_t a = 0; a < n; ++a)
        for (uint32_t b = a + 1; b < n; ++b)
        {
            const int32_t d = static_cast<int32_t>(values[index[a]] - values[index[b]]);
            // The negation is done in unsigned arithmetic because negating the lowest int32_t
            // would overflow.
            const uint32_t m = d < 0 ? 0u - static_cast<uint32_t>(d) : static_cast<uint32_t>(d);
            best = std::max(best, m);
        }
    return best;
}

// Returns the search to status 0. The active and stable masks are not touched here;
// ka_ulo_af_prepare_frame clears them on the next frame that still finds status 0.
void ka_ulo_af_reset_search(ka_ulo_af_state *s)
{
    // One test guards both reference arrays, so ref_fv1 and ref_luma must be allocated and
    // released together.
    if (s->monitor.ref_fv1 != nullptr)
    {
        std::memset(s->monitor.ref_fv1, 0, 4 * s->roi.cells);
        std::memset(s->monitor.ref_luma, 0, 4 * s->roi.cells);
    }
    s->peak_found = 0, s->abort = 0, s->failed_searches = 0;
    s->output.status = 0, s->output.action = 0;
    s->settle_wait = 0;
    s->one_shot_frames = 0, s->one_shot_done = 0;
    s->scene_flag = 0;
    s->change_frames = 6;
    // -1 means no cell, since 0 is a valid cell index.
    s->peaks.best_cell = -1;
    s->peaks.prev_best_cell = -1;
    s->direction = 0;
    s->stable_frames = 0;
    // Recording the present grid keeps the driver's grid comparison from asking for another reset
    // on the next frame.
    s->search_grid_cells = s->roi.cells;
}

// Rescales the focus values to the previous frame's exposure so that a brightness change is not
// read as a focus change. Returns 0 if the values in use were left alone, 1 if they were replaced
// after an exposure drop, 2 after a rise. The exposure history and exposure_change must already
// hold this frame's values.
uint8_t ka_ulo_af_compensate_exposure(ka_ulo_af_state *s, ka_ulo_af_cell_stats *c)
{
    if (!Running(s->output.status) && s->approach_count == 0 && s->output.if_LFR == 1)
        return 0;
    const int32_t n = std::max(s->frame_counter, 0);
    const uint32_t e = s->exposure_history[n % 5];
    const int32_t d = s->exposure_change;
    // Changes of up to 5 % of the new exposure are ignored, and a zero exposure must leave here
    // because it is the divisor below.
    if (std::llabs(d) <= static_cast<int64_t>(e * 0.05) || e == 0)
        return 0;
    // With d = new - previous, k equals previous / new. A drop from 1000 to 800 gives d = -200 and
    // k = 1.25, so a focus value of 400 becomes 500; a rise from 800 to 1000 gives k = 0.8.
    const float k = 1.0f - static_cast<float>(d) / static_cast<float>(e);
    const uint32_t cells = s->roi.cells;
    for (uint32_t i = 0; i < cells; ++i)
    {
        c->fv1_compensated[i] = static_cast<uint32_t>(std::max(0.0f, c->fv1[i] * k));
        if (c->fv2 != nullptr)
            c->fv2_compensated[i] = static_cast<uint32_t>(std::max(0.0f, c->fv2[i] * k));
    }
    uint8_t result = 1;
    if (d >= 0)
    {
        // The field still holds the previous frame's result, since the caller stores the new one
        // only after the return. A rise, or an unchanged sign, directly after a compensated drop
        // fills the compensated arrays but leaves fv1 and fv2 as measured.
        if (s->exposure_change_kind == 1)
            return 0;
        result = 2;
    }
    for (uint32_t i = 0; i < cells; ++i)
    {
        c->fv1[i] = c->fv1_compensated[i];
        if (c->fv2 != nullptr)
            c->fv2[i] = c->fv2_compensated[i];
    }
    return result;
}

// Puts the per-frame state in order before any cell is analysed: it saves and clears counters,
// adds this frame to the histories, applies exposure compensation and sets the step divisors. The
// later stages only add to the counters, so they rely on this running first, once per call of the
// driver.
void ka_ulo_af_prepare_frame(ka_ulo_statistics *st, ka_ulo_af_cell_stats *c, ka_ulo_af_state *s)
{
    ka_ulo_af_cell_deltas &d = s->deltas;
    ka_ulo_af_cell_analysis &a = s->analysis;
    const int32_t n = s->frame_counter;
    const uint32_t cells = s->roi.cells;
    // The counts must be saved before the clearing below, or the comparison with the previous
    // frame would see only zeros.
    std::memcpy(d.prev_climb_counts, d.climb_counts, sizeof(d.climb_counts));
    std::memcpy(d.prev_fall_counts, d.fall_counts, sizeof(d.fall_counts));
    std::memset(d.climb_counts, 0, sizeof(d.climb_counts));
    std::memset(d.fall_counts, 0, sizeof(d.fall_counts));
    std::memset(d.luma_change_counts, 0, sizeof(d.luma_change_counts));
    std::memset(d.level_counts, 0, sizeof(d.level_counts));
    std::memset(a.class_counts, 0, sizeof(a.class_counts));
    // Seeds for the running minimum and maximum in ka_ulo_af_score_cells. As a consequence
    // score_max cannot end below 0, nor score_min above 6.
    a.score_min = 6.0f, a.score_max = 0.0f, a.score_mean = 0.0f, a.score_trend = 0.0f;
    // The default request is to stay where the lens is; a later step must overwrite it to cause a
    // move.
    s->output.next_vcm = s->current_position;
    if (Running(s->output.status))
    {
        for (uint32_t i = 0; i < cells; ++i)
        {
            // cell_class still holds the previous frame's class here, so the mask gathers the
            // classes each cell has been through. The & 31 keeps the shift within the word.
            a.class_seen_mask[i] |= 1u << (a.cell_class[i] & 31);
            a.cell_position[i] = s->current_position;
        }
        ka_ulo_af_cell_trackers &t = s->trackers;
        std::memset(t.range_counts, 0, sizeof(t.range_counts));
        std::memset(t.rise_counts, 0, sizeof(t.rise_counts));
        std::memset(t.drop_counts, 0, sizeof(t.drop_counts));
        // During sweep 2 the near-drop counts carry over from frame to frame instead of starting
        // at zero.
        if (s->sweep != 2)
            std::memset(t.near_drop_counts, 0, sizeof(t.near_drop_counts));
        s->active_cells = s->active_plain_cells = 0;
        s->peaks.pruned_cells = s->peaks.falling_cells = 0;
        a.sharp_rising_cells = a.weak_climbing_cells = a.sharp_passed_cells = a.sharp_passed_subset = 0;
    }
    else
    {
        // Only status 0 forgets the chosen cells. Statuses 3, 4 and 5 keep the masks of the search
        // that ended.
        if (s->output.status == 0)
        {
            std::memset(s->active_mask, 0, 4 * s->mask_words);
            std::memset(s->stable_mask, 0, 4 * s->mask_words);
            s->search_cells = 0;
        }
        s->monitor_flags = 0;
        s->stable_luma_cells = s->stable_fv_cells = 0;
        s->monitor.strongest_cell = -1;
        s->monitor.fallen_inactive_cells = s->monitor.risen_cells = 0;
        std::memset(s->monitor.ref_rise_counts, 0, sizeof(s->monitor.ref_rise_counts));
        std::memset(s->monitor.ref_fall_counts, 0, sizeof(s->monitor.ref_fall_counts));
        std::memset(s->monitor.ref_luma_counts, 0, sizeof(s->monitor.ref_luma_counts));
        s->output.action = 0;
        if (s->output.status != 5)
            s->output.if_LFR = 1;
        if (s->run_mode != 3)
            s->dark_hold = 0;
        std::memset(s->bright_cells_mask, 0, 4 * s->mask_words);
        s->bright_cells = 0;
        s->scene_change_seen = 0;
    }
    // The histories are rings of different lengths (4, 2 and 5), so each index needs its own
    // modulus. A negative frame counter is treated as frame 0.
    const int32_t m = std::max(n, 0);
    const float brightness = st != nullptr ? ka_ulo_stats_get_brightness_aux(st) : 0.0f;
    s->brightness_history[m % 4] = static_cast<uint32_t>(std::max(0.0f, brightness));
    s->motion_history[m % 2] = st != nullptr ? ka_ulo_stats_get_frame_difference(st) : 0;
    float parameter = 0.0f;
    if (st != nullptr && st->inputs != nullptr && st->num_inputs > 0 && st->inputs[0].exposure != nullptr)
        parameter = st->inputs[0].distance_from_convergence;
    // Stored as thousandths in an unsigned slot. A negative value survives as two's complement,
    // and ka_ulo_af_scene_unstable casts it back: -0.25 is stored as -250 and read as -250.
    s->sensor_value_history[m % 5] = static_cast<uint32_t>(Trunc(parameter * 1000.0f));
    s->exposure_history[m % 5] = st != nullptr ? ka_ulo_stats_get_exposure_product(st, 0) : 0;
    // Must follow the store above: on the first frame the previous slot is the one just written,
    // which makes the exposure change 0 rather than a jump from nothing.
    const uint32_t prev = s->exposure_history[n >= 1 ? (n - 1) % 5 : 0];
    s->exposure_change = static_cast<int32_t>(s->exposure_history[m % 5] - prev);
    s->exposure_change_kind = c != nullptr ? ka_ulo_af_compensate_exposure(s, c) : 0;
    const uint32_t b = s->step_base;
    const uint32_t bright = s->brightness_history[m % 4];
    // In the dark a large step base is reduced, linearly from half the base at brightness 0 to the
    // full base at 50. With b = 256 and brightness 25, h is 128 and t is 0.5, giving 128 * 0.5 +
    // 128 = 192.
    if (b >= 192 && bright <= 50)
    {
        const uint32_t h = b >> 1;
        const float t = std::min(1.0f, std::max(0.0f, static_cast<float>(bright) / 50.0f));
        ka_ulo_af_set_step_divisors(s, static_cast<uint32_t>(ka_ulo_af_nearest_int(static_cast<float>(b - h) * t + h)));
    }
    else
        ka_ulo_af_set_step_divisors(s, b);
}

// Returns a bit set: 1 for exposure that is changing or has not converged, 2 for motion, 0 for a
// stable scene. A larger g widens the tolerances.
uint32_t ka_ulo_af_scene_unstable(float g, int32_t n, const ka_ulo_af_state *s)
{
    const int32_t m = std::max(n, 0);
    const uint32_t i = static_cast<uint32_t>(m % 5);
    const uint32_t t = static_cast<uint32_t>(Trunc(s->exposure_history[i] * 0.01f * g));
    // A step of more than g percent of the current exposure settles the matter at once, so the
    // motion bit is not evaluated in that case.
    if (static_cast<uint32_t>(std::abs(s->exposure_change)) > t)
        return 1;
    // Here g is cut to a whole number, unlike in the exposure and motion limits, so any g below 1
    // makes this limit 0.
    const uint32_t L = static_cast<uint32_t>(Trunc(g)) * s->tuning.thresholds[s->run_mode == 3 ? 15 : 7];
    uint32_t index[5];
    // Until five frames exist, the missing ones point at slot 0, which is already filled, and so
    // add no spread of their own.
    for (int32_t k = 0; k < 5; ++k)
        index[k] = n >= k ? static_cast<uint32_t>((n - k) % 5) : 0;
    const uint32_t se = ka_ulo_af_max_spread(s->exposure_history, index, 5);
    const uint32_t ss = ka_ulo_af_max_spread(s->sensor_value_history, index, 5);
    const int32_t sv = static_cast<int32_t>(s->sensor_value_history[i]);
    uint32_t r = 0;
    if (ss > L && std::abs(sv) > 10)
        r = 1;
    // In run mode 1 without assist light or a caller's region, neither motion nor the exposure
    // spread is considered.
    if (s->run_mode == 1 && s->assist_used == 0 && s->roi.roi_from_caller == 0)
        return r;
    if (s->motion_history[m % 2] > 14.0f * g)
        r |= 2;
    if (static_cast<uint32_t>(std::abs(sv)) > L && se > t)
        r |= 1;
    return r;
}

// Turns the level counts of ka_ulo_af_count_level into one class, 0 to 5, for the whole grid. The
// counts must add up to n; otherwise an error is returned and curve_class keeps its old value.
ka_err ka_ulo_af_classify_curve(ka_ulo_af_state *s, uint16_t n)
{
    const uint32_t *c = s->deltas.level_counts;
    if (c[0] + c[1] + c[2] + c[3] + c[4] + c[5] != n)
        return ka_err_argument;
    const uint32_t q = 4u * n / 5u;
    uint8_t k;
    // The conditions overlap, so their order decides. With n = 100, 30 cells in the top two levels
    // and none in the lowest two, the tests for 5 and 4 would both hold, and the earlier one gives
    // 5. With c[0] = 70 and c[1] = 30, q is 80 and the class is 1.
    if (c[0] == n)
        k = 0;
    else if (c[0] + c[1] == n)
        k = c[0] <= q ? 1 : 0;
    else if (c[0] + c[1] > q)
        k = 1;
    else if (c[0] + c[1] + c[2] > q && c[4] == 0 && c[5] == 0)
        k = 2;
    else if (c[4] + c[5] > n / 4u && c[0] == 0 && c[1] == 0)
        k = 5;
    else if (c[0] + c[1] < n / 3u && c[4] + c[5] > 0)
        k = 4;
    else
        k = 3;
    s->curve_class = k;
    return ka_err_none;
}

// Adds one cell to one of six level bins. It must run exactly once per cell after the counts were
// cleared, or the sum test in ka_ulo_af_classify_curve fails.
ka_err ka_ulo_af_count_level(ka_ulo_af_cell_stats *c, ka_ulo_af_state *s, uint32_t cell)
{
    if (cell >= s->roi.cells)
        return ka_err_argument;
    const int32_t f = static_cast<int32_t>(c->fv1[cell]);
    const uint32_t *T = s->tuning.fv_levels;
    int level = 5;
    if (f < static_cast<int32_t>(T[2]))
        level = 0;
    else if (f < static_cast<int32_t>(T[4]))
        level = 1;
    else if (f < static_cast<int32_t>(T[5]))
        level = 2;
    else if (f < static_cast<int32_t>(T[6]))
        level = 3;
    else if (f < static_cast<int32_t>(T[7]))
        level = 4;
    s->deltas.level_counts[level] += 1;
    return ka_err_none;
}

// Marks a cell as bright when both gates below let it through, and during some searches also takes
// it out of the active cells.
ka_err ka_ulo_af_screen_bright_cell(ka_ulo_af_cell_stats *c, ka_ulo_af_state *s, uint32_t status, uint32_t i)
{
    const int32_t sp = c->peak_saturation[i], pl = c->peak_luma[i], ls = c->luma_at_peak_saturation[i];
    const uint32_t m = c->saturation[i], cs = c->saturation_at_peak_luma[i], ul = c->unsaturated_luma[i];
    const uint32_t b = s->brightness_history[std::max(s->frame_counter, 0) % 4];
    if (!(m > 10 || (sp > 25 && (m > 5 || sp > 76 || b < 25))))
        return ka_err_none;
    // The first alternative needs cs of at least 52, since 51 * 10 = 510 stays below 512.
    if (!((cs * 10 > 512 && ls < pl && pl > 32) || ls > 128 || (ls > 64 && b < 25)))
        return ka_err_none;
    uint32_t &word = s->bright_cells_mask[i >> 5];
    const uint32_t bit = 1u << (i & 31);
    // Marks persist across the frames of a search, so the count rises only for a new bit and stays
    // equal to the number of set bits.
    if ((word & bit) == 0)
        s->bright_cells += 1;
    word |= bit;
    if (Running(status) && s->run_mode != 1 && s->roi.roi_from_face == 0 && s->focus_range != 1)
    {
        // The higher the peak saturation, the less mean saturation is needed to drop the cell:
        // above 32 m is enough alone, with sp over 170 it must exceed 28, with sp over 230 only
        // 25. The last case is the reverse, a small m with a distinct peak in a dark scene.
        const bool drop =
            m > 32 || (sp > 170 && m > 28) || (sp > 230 && m > 25) || (sp > 128 && m > 23 && s->run_mode == 3) ||
            (sp > 153 && m > 17 && c->fv1[i] < s->tuning.fv_levels[4]) ||
            (sp > 153 && static_cast<int32_t>(ul) < (pl >> 2) && b <= 25) || (sp > 38 && m < 11 && b <= 25);
        if (drop)
            s->active_mask[i >> 5] &= ~bit;
    }
    return ka_err_none;
}

// Stores this frame in the ring histories, derives each cell's change from the previous frame, and
// gathers the grid-wide means and percentiles. It works on fv1 and fv2 as exposure compensation
// left them, so the histories hold compensated values too.
void ka_ulo_af_analyse_cells(ka_ulo_af_cell_stats *c, ka_ulo_af_state *s, uint32_t status)
{
    ka_ulo_af_cell_deltas &d = s->deltas;
    const uint32_t cells = s->roi.cells;
    const int32_t n = s->frame_counter;
    const uint32_t o0 = RingOffset(n, 0, cells), o1 = RingOffset(n, 1, cells);
    const uint32_t blocks = std::max<uint32_t>(d.cell_blocks, 1);
    int64_t mean_rel = 0;
    uint64_t mean_fv1 = 0;
    for (uint32_t i = 0; i < cells; ++i)
    {
        // The current row is written before the previous one is read. On the first frame both
        // offsets are 0, so a cell is compared with itself and shows no change.
        c->fv1_history[o0 + i] = c->fv1[i];
        c->luma_history[o0 + i] = c->luma[i];
        c->position_history[o0 + i] = static_cast<uint32_t>(s->current_position);
        d.prev_fv1[i] = c->fv1_history[o1 + i];
        d.prev_luma[i] = c->luma_history[o1 + i];
        d.luma_level[i] = static_cast<uint8_t>(std::min<uint32_t>(255, c->luma[i] / (2 * blocks)));
        d.prev_luma_level[i] = static_cast<uint8_t>(std::min<uint32_t>(255, d.prev_luma[i] / (2 * blocks)));
        mean_fv1 += c->fv1[i];
        // Last frame's changes have to be moved aside before the lines below overwrite them.
        d.prev_fv1_rise[i] = d.fv1_rise[i];
        d.prev_fv1_fall[i] = d.fv1_fall[i];
        d.fv1_rise[i] = static_cast<int32_t>(c->fv1[i] - d.prev_fv1[i]);
        d.fv1_fall[i] = static_cast<int32_t>(d.prev_fv1[i] - c->fv1[i]);
        // An unchanged value counts as a rise of 1 and also as a fall of 1, so neither is ever 0.
        // ka_ulo_af_score_cells therefore treats a flat cell as rising.
        if (d.fv1_rise[i] == 0)
            d.fv1_rise[i] = 1;
        if (d.fv1_fall[i] == 0)
            d.fv1_fall[i] = 1;
        // Change in 1/1024 of the new value, limited to 9600 either way, and 0 for an empty cell.
        // Dividing by the new value makes it asymmetric: 800 to 1000 gives 204, while 1000 to 800
        // gives -256.
        auto rel = [](int32_t rise, uint32_t fv) {
            if (fv == 0)
                return 0;
            const int32_t v = Trunc(static_cast<float>(rise) / static_cast<float>(static_cast<int32_t>(fv)) * 1024.0f);
            return v <= -9600 ? -9600 : std::min(v, 9600);
        };
        if (c->fv2 != nullptr && d.fv2_rise != nullptr)
        {
            c->fv2_history[o0 + i] = c->fv2[i];
            d.prev_fv2[i] = c->fv2_history[o1 + i];
            d.prev_fv2_rise[i] = d.fv2_rise[i];
            d.fv2_rise[i] = static_cast<int32_t>(c->fv2[i] - d.prev_fv2[i]);
            d.fv2_fall[i] = static_cast<int32_t>(d.prev_fv2[i] - c->fv2[i]);
            if (d.fv2_rise[i] == 0)
                d.fv2_rise[i] = 1;
            if (d.fv2_fall[i] == 0)
                d.fv2_fall[i] = 1;
            d.fv2_change_rel[i] = rel(d.fv2_rise[i], c->fv2[i]);
        }
        d.prev_luma_change[i] = d.luma_change[i];
        d.luma_change[i] = c->luma[i] > d.prev_luma[i] ? c->luma[i] - d.prev_luma[i] : d.prev_luma[i] - c->luma[i];
        d.fv1_change_rel[i] = rel(d.fv1_rise[i], c->fv1[i]);
        mean_rel += d.fv1_change_rel[i];
        ka_ulo_af_count_level(c, s, i);
        // Screening can remove the cell from the active mask, so it has to come before the active
        // cells are counted below.
        if (c->peak_saturation[i] != 0 && s->assist_used == 0)
            ka_ulo_af_screen_bright_cell(c, s, status, i);
        // Outside a search the counts are not cleared and go on adding the cells the last search kept: they stop
        // at their top rather than come round to small numbers.
        if (InMask(s->active_mask, i))
        {
            s->active_cells = CountUp(s->active_cells);
            if (!InMask(s->bright_cells_mask, i))
                s->active_plain_cells = CountUp(s->active_plain_cells);
        }
    }
    if (cells == 0)
        return;
    d.mean_change_rel = static_cast<int32_t>(mean_rel / static_cast<int64_t>(cells));
    d.mean_fv1 = static_cast<uint32_t>(mean_fv1 / cells);
    // A search ranks the highest values seen in the sweep, status 0 the current ones. In other
    // statuses the two percentiles keep their last values.
    const uint32_t *source = Running(status) ? s->trackers.fv1_sweep_max : status == 0 ? c->fv1 : nullptr;
    if (source != nullptr)
    {
        uint32_t *w = s->trackers.work;
        // std::nth_element reorders its input, so each call works on a fresh copy. With 100 cells
        // the two ranks are 30 and 87.
        auto kth = [&](uint32_t k) {
            std::copy(source, source + cells, w);
            std::nth_element(w, w + k, w + cells);
            return w[k];
        };
        d.fv1_p30 = kth(std::min(cells - 1, static_cast<uint32_t>(cells * 0.3)));
        d.fv1_p87 = kth(std::min(cells - 1, static_cast<uint32_t>(cells * 0.875)));
    }
}

// Moves position a towards b by the depth of field at each step between them, and returns a
// unchanged unless it is the larger. The loop visits every position from a down to b + 1, so the
// cost grows with the distance.
int32_t ka_ulo_af_dof_position(const ka_ulo_af_lens_calibration *p, const ka_ulo_af_optics *o, int32_t a, int32_t b)
{
    if (a <= b)
        return a;
    const uint16_t F = static_cast<uint16_t>(10u * o->focal_length);
    const float F2 = static_cast<float>(static_cast<uint32_t>(F) * F);
    const float H = o->hyperfocal, fp = o->focal_length * 0.001f, k = H - fp;
    const int32_t g = o->gravity_gain_neg;
    const int64_t span = static_cast<int64_t>(p->cal_ref[5]) - p->cal_ref[1];
    // Lens displacement per position step between two calibration points. If the points coincide
    // the slope is 0 and every position is taken as focused at infinity.
    const float slope =
        span != 0 ? static_cast<float>(o->displacements[1] - o->displacements[5]) / static_cast<float>(span) : 0.0f;
    float S = 0.0f;
    for (int32_t x = a; x > b; --x)
    {
        const int32_t y = x + g;
        float D = ka_ulo_af_infinity_mm;
        if (y > p->cal_infinity && slope > 0.0f)
        {
            const float ext = static_cast<float>(y - p->cal_infinity) * slope;
            // The thin lens relation, distance = f + f² / extension, scaled and capped at 10000.
            D = std::min(10000.0f, static_cast<float>(Trunc((F2 + F * ext) / (ext * 1000.0f))));
        }
        // N and R are the near and far limits of the depth of field for distance D and hyperfocal
        // distance H. From H onwards the far limit is infinite, so a large finite value stands in
        // its place.
        const float N = D * k / (H + D - 2 * fp);
        const float R = H > D ? D * k / (H - D) : (H - 1) * k;
        // Each position adds the ratio of the depth in front of the subject to the depth behind
        // it; equal limits are skipped to avoid dividing by zero.
        if (R != D)
            S += (D - N) / (R - D);
    }
    const float ab = static_cast<float>(a - b);
    return Trunc(static_cast<float>(a) - ab * (S / ab));
}

// Decides whether a cell has gone over its peak, which is class 5. The score must have fallen, and
// the cell's current score, score change, low flag and previous class must be stored before the
// call.
bool ka_ulo_af_passed_peak_test(const ka_ulo_af_state *s, const ka_ulo_af_cell_stats *c, float w, int32_t moved,
                                int32_t r0, float e, uint32_t i)
{
    const ka_ulo_af_cell_analysis &an = s->analysis;
    if (!(an.score_change[i] < 0.0f))
        return false;
    if (an.low_score[i] != 0 && an.prev_cell_class[i] < 2)
        return false;
    const int32_t a = s->deltas.fv1_change_rel[i];
    const int32_t lim = std::clamp(Trunc(w * -36.0f), -48, -36);
    bool v = false;
    if (a < lim)
    {
        const uint32_t *T = s->tuning.fv_levels;
        const float t = Ramp(static_cast<float>(c->fv1[i]), T[4], T[6]);
        const float g = 0.5f - 0.099999994f * t;
        // If the projected travel exceeds r0, the drop already found is enough. Otherwise it must
        // be deeper, in proportion to the score: a score of 0.5 with g = 0.5 needs less than -68,
        // and the demand stops at -96.
        if ((static_cast<double>(e) + 1.0) * moved > r0)
            v = true;
        else
            v = a < std::max(Trunc(std::fabs(an.cell_score[i]) / g * -68.0f), -96);
    }
    if (a >= 16)
        return v;
    // A cell already in class 5 stays there while fv1 is flat or rises only slightly; a relative
    // rise of 16 or more ends it.
    return an.prev_cell_class[i] == 5 ? true : v;
}

// Scores each cell by how far its fv1 / fv2 ratio lies above filter_ratio, then gives it a class,
// a weight and an estimated peak position. It needs the relative changes from
// ka_ulo_af_analyse_cells of the same frame.
void ka_ulo_af_score_cells(ka_ulo_af_state *s, ka_ulo_af_cell_stats *c, int32_t p, float filter_ratio)
{
    ka_ulo_af_cell_analysis &an = s->analysis;
    const ka_ulo_af_cell_deltas &d = s->deltas;
    const uint32_t *T = s->tuning.fv_levels;
    const ka_ulo_af_lens_calibration &cal = s->active;
    const uint32_t cells = s->roi.cells;
    const int32_t span = cal.cal_ref[6] - cal.cal_infinity;
    const int32_t moved = std::abs(p - s->prev_position);
    const int32_t r0 = Trunc(span * 0.08f);
    // Shrinks estimates after long moves: with r0 = 40 and a move of 80, q is 0.5. Without a move
    // it is 1, which also avoids the division by zero.
    const float q = moved > 0 ? std::min(1.0f, static_cast<float>(r0) / moved) : 1.0f;
    const int32_t dir = s->direction;
    an.min_travel = span;
    float u = 0.0f;
    for (uint32_t i = 0; i < cells; ++i)
    {
        const float f1 = static_cast<float>(c->fv1[i]);
        const int32_t a = d.fv1_change_rel[i];
        const int32_t b = c->fv2 != nullptr ? d.fv2_change_rel[i] : 0;
        float r;
        // r compares the two filters' changes and is capped at 6: a = 120 with b = 40 gives 3.
        // When fv2 did not change, or fell while fv1 rose, the ratio says nothing and the size of
        // a is used instead.
        if (b == 0 || (b < 0 && a > 0))
            r = std::min(6.0f, std::max(1.0f, static_cast<float>(std::abs(a))));
        else
            r = a == 0 ? 1.0f : std::min(6.0f, static_cast<float>(std::abs(a)) / static_cast<float>(std::abs(b)));
        an.prev_score[i] = an.cell_score[i];
        const int32_t fv2 = c->fv2 != nullptr ? static_cast<int32_t>(c->fv2[i]) : 0;
        float score = (fv2 > 0 ? f1 / static_cast<float>(fv2) : 0.0f) - filter_ratio;
        // The magnitude is kept at 0.001 or more because it is a divisor in the thresholds below.
        // A score of exactly 0 becomes negative.
        if (std::fabs(score) <= 0.001f)
            score = score > 0.0f ? 0.001f : -0.001f;
        an.cell_score[i] = score;
        an.score_change[i] = score - an.prev_score[i];
        an.prev_cell_class[i] = an.cell_class[i];
        if (f1 <= T[3] || an.spread_factor <= 0.0001f)
            an.score_above_low[i] = an.score_above_high[i] = 0;
        else
        {
            // Both limits relax as fv1 grows: from 1.0 down to 0.35 here and from 0.8 down to 0.2
            // for the next flag.
            an.score_above_low[i] = score > 1.0f - 0.65f * Ramp(f1, T[3], T[6]);
            an.score_above_high[i] = score > 0.8f - 0.6f * Ramp(f1, T[3], T[5]);
        }
        if (f1 <= T[2])
            an.low_score[i] = 1;
        else
            an.low_score[i] = score < 0.1f - 0.05f * Ramp(f1, T[2], T[5]);
        // A latch: the first frame in which the cell is not low clears it, and nothing in this
        // loop sets it again.
        an.low_score_all_sweep[i] = an.low_score_all_sweep[i] != 0 && an.low_score[i] != 0;
        const float as = std::fabs(score);
        const int32_t k2 = std::clamp(Trunc(20.0f * (0.5f - 0.3f * Ramp(f1, T[4], T[6])) / as), 24, 48);
        const float w = (0.8f - 0.6f * Ramp(f1, T[3], T[6])) / as;
        const float x = std::max(1.0f, r) * std::max(0.5f, as);
        // e + 1 is the factor that turns the last move into a projected travel. |a| * x = 68 gives
        // e = 0, 136 gives 0.5, and e never falls below -0.5.
        const float e = (std::abs(a) * x - 68.0f) * 0.5f / 68.0f;
        uint8_t cls = 0;
        float dist = 0.0f;
        if (!Running(s->output.status))
        {
            an.cell_class[i] = 0;
            an.class_counts[0] += 1;
            an.cell_weight[i] = 0.5f;
        }
        else
        {
            if (score > 0.0f)
                u = std::max(0.0f, r - 1.0f);
            const bool low = an.low_score[i] != 0;
            const int32_t prev = an.prev_cell_class[i];
            const int32_t climb = std::clamp(Trunc(w * 24.0f), 36, 68);
            const double e1 = static_cast<double>(e) + 1.0;
            // The first matching condition wins, and a cell that matches none stays in class 0.
            // Class 3 is fv1 rising while fv2 rises strongly and the score falls; class 4 is both
            // filters falling.
            if (!low && a > 0 && b > k2 && an.score_change[i] < 0.0f)
                cls = 3;
            else if (!low && a < std::min(Trunc(w * -20.0f), -20) && b < std::min(Trunc(w * -32.0f), -28))
                cls = 4;
            else if (ka_ulo_af_passed_peak_test(s, c, w, moved, r0, e, i))
                cls = 5;
            else if (a > climb && !(b <= k2 && prev >= 3))
                cls = u > 1.0f ? 1 : 2;
            else if (an.score_above_low[i] && !low && Trunc(e1 * moved) < r0)
                cls = 4;
            else if (an.score_above_high[i] && !low && a < 0 && b < std::min(Trunc(w * -16.0f), -12))
                cls = Trunc(e1 * moved) >= Trunc(r0 * 1.6) ? 5 : 4;
            else if (s->reversed && !low && prev > 3 && a >= 1)
                cls = an.score_change[i] < 0.0f ? 3 : 2;
            else if (s->reversed && !low && prev == 3 && a < 0)
                cls = an.score_change[i] > 0.0f ? 4 : 3;
            an.cell_class[i] = cls;
            an.class_counts[cls] += 1;
            const float v = 1.0f + Clamp01(score * an.spread_factor);
            if (cls == 1 || cls == 2 || cls == 5)
                dist = static_cast<float>(Trunc((std::max(q, std::min(1.0f, r * q)) * v + u) * r0));
            else
                dist = static_cast<float>(std::min(Trunc(moved * e), Trunc(q * v * r0)));
            if (cls == 0)
                an.cell_weight[i] = 0.5f;
            else if (cls == 3 || cls == 4)
                an.cell_weight[i] = std::min(1.0f, 0.25f + 0.75f * Ramp(f1, T[3], T[5])) *
                                    (0.2f + 0.8f * std::min(1.0f, std::max(0.0f, 4.0f * score)));
            else
            {
                const float y = std::max(0.25f, as / (0.8f - 0.55f * Ramp(f1, T[3], T[5])));
                an.cell_weight[i] = std::min(1.0f, std::min(1.0f, y) * std::abs(a) / 68.0f);
            }
            const int32_t di = static_cast<int32_t>(dist);
            // After a fall the estimate starts from the previous position along the search
            // direction, otherwise from the current one against it. With direction 1, a move from
            // 300 to 340 and di = 10, a fall gives 310 and a rise 330.
            int32_t pos = d.fv1_rise[i] < 1 ? s->prev_position + di * dir : p - di * dir;
            if (p <= pos)
            {
                if (dir == 1 && a > 0)
                    pos = ka_ulo_af_dof_position(&cal, &s->optics, pos, p);
                pos = std::min(pos, cal.cal_highest);
            }
            else if (dir == 1)
            {
                if (cls < 4)
                    pos = ka_ulo_af_dof_position(&cal, &s->optics, p, pos);
            }
            else if (cls >= 4 && s->prev_position > pos)
                pos = ka_ulo_af_dof_position(&cal, &s->optics, s->prev_position, pos);
            an.cell_position[i] = pos;
        }
        // How far back the estimated peak lies, seen along the search direction, but at least one
        // step, so a peak still ahead also gives step.
        an.cell_travel[i] = std::max(s->step, (p - an.cell_position[i]) * dir);
        if (an.cell_travel[i] < an.min_travel && an.cell_weight[i] > 0.9f)
            an.min_travel = an.cell_travel[i];
        an.score_max = std::max(an.score_max, score);
        an.score_min = std::min(an.score_min, score);
        an.score_mean += score;
        an.score_trend += an.score_change[i];
    }
    if (cells != 0)
    {
        an.score_mean /= static_cast<float>(cells);
        an.score_trend /= static_cast<float>(cells);
    }
}

// Runs one frame of autofocus. Fresh statistics shift the lens positions, then the frame is
// prepared, analysed and scored, and the status picks either the monitor step or the search step.
void ka_ulo_af_search_driver(ka_ulo_statistics *st, ka_ulo_af_cell_stats *c, ka_ulo_af_state *s,
                             uint64_t lens_movement_time, int32_t position)
{
    const uint32_t cells = s->roi.cells;
    // Without a second filter all arrays derived from it are detached, so later code can test the
    // pointers instead of using stale data.
    if (c != nullptr && c->fv2 == nullptr)
    {
        c->fv2_history = nullptr, c->fv2_compensated = nullptr;
        s->deltas.fv2_rise = s->deltas.fv2_fall = s->deltas.prev_fv2_rise = nullptr;
        s->deltas.prev_fv2 = nullptr;
    }
    s->stats_changed = 0;
    if (c != nullptr && cells > 0)
    {
        const uint32_t o = s->frame_counter > 0 ? RingOffset(s->frame_counter, 1, cells) : 0;
        bool fresh = false;
        // One differing cell makes the frame new. A zero cell also counts as new, because an
        // all-zero frame would otherwise look like a repeat of the one before.
        for (uint32_t i = 0; i < cells && !fresh; ++i)
            fresh = c->fv1[i] != c->fv1_history[o + i] || c->fv1[i] == 0;
        if (fresh)
        {
            s->stats_changed = 1;
            s->prev_position = s->current_position;
            // A negative position means the caller has none, and the last requested one is used.
            // This must precede ka_ulo_af_prepare_frame, which overwrites next_vcm.
            s->current_position = position >= 0 ? position : s->output.next_vcm;
            if (s->output.next_vcm == 0 && position != 0)
                s->output.next_vcm = position;
        }
    }
    ka_ulo_af_prepare_frame(st, c, s);
    if (c != nullptr)
    {
        ka_ulo_af_analyse_cells(c, s, s->output.status);
        s->pdaf_regions = ka_ulo_af_pdaf_regions(&s->roi, c->pdaf_a, c->pdaf_b, &s->pdaf);
        if (c->fv2 != nullptr)
        {
            // The spread between the 10 % and 90 % points of the slot's filter-ratio histogram.
            if (s->window_slot >= 0)
            {
                const ka_ulo_af_slot_histograms h = ka_ulo_af_slot_histograms_of(s->learned);
                const int16_t k = s->window_slot;
                const uint32_t *ratio = h.ratio + ka_ulo_af_slot_bins * k;
                const uint16_t p10 = ka_ulo_af_histogram_quantile(ratio, h.ratio_counts[k], h.ratio_min_bins[k], 0.1f);
                const uint16_t p90 = ka_ulo_af_histogram_quantile(ratio, h.ratio_counts[k], h.ratio_min_bins[k], 0.9f);
                // A spread of 20 bins or more gives 1: p10 = 40 and p90 = 52 give 0.6. Without a
                // slot the factor keeps its earlier value.
                s->analysis.spread_factor = std::min(1.0f, (static_cast<float>(p90) - static_cast<float>(p10)) / 20.0f);
            }
            const float f = s->window_slot >= 0 ? s->persistent.slot_floats()[s->window_slot] : 1.2464f;
            ka_ulo_af_score_cells(s, c, s->current_position, f);
            ka_ulo_af_cell_analysis &an = s->analysis;
            const float m = an.score_mean, lo = an.score_min, hi = an.score_max;
            // Both differences are divisors, so equal scores, or a mean level with one extreme,
            // take the simpler formula. Scores of 0.2, 0.4 and 0.8 for low, mean and high give
            // (0.4 + 0.4) * 1.8 = 1.44.
            if (m - lo > 0.0f && hi - m > 0.0f)
                an.sharpness_scale = (hi * (m - lo) / (hi - m) + lo * (hi - m) / (m - lo)) * std::min(2.0f, lo + 1.6f);
            else
                an.sharpness_scale = 2.0f * (hi + lo);
            const uint32_t l5 = s->tuning.fv_levels[5];
            if (l5 != 0)
                an.level_ratio = static_cast<float>(s->deltas.fv1_p30 + s->deltas.fv1_p87 + s->deltas.mean_fv1) /
                                     static_cast<float>(l5) -
                                 1.0f;
        }
    }
    // The per-cell records of a search or a focused reference belong to the grid they were taken on: a grid
    // change starts afresh before any of them is read.
    if (cells != s->search_grid_cells && s->output.status != 0)
        ka_ulo_af_reset_search(s);
    s->search_grid_cells = s->output.status == 0 ? cells : s->search_grid_cells;
    ka_ulo_af_learn_window_slot(c, s);
    // Read after the possible reset, so a grid change during a search leads to the monitor step in
    // this same frame.
    const uint32_t status = s->output.status;
    if (status == 0 || status == 3 || status == 4 || status == 5)
        ka_ulo_af_monitor_step(st, lens_movement_time, c, s, s->current_position);
    else if ((status == 1 || status == 2) && s->stats_changed != 0)
        ka_ulo_af_search_step(c, s, s->current_position);
    if (s->stats_changed == 1)
    {
        // The counter advances only on fresh statistics, so a repeated frame rewrites the same
        // ring slots instead of pushing older frames out.
        s->frame_counter += 1;
        if (s->run_mode == 1)
        {
            // The status the step has just left.
            const uint32_t now = s->output.status;
            if (now == 1 || now == 2 || now == 5 || (now == 0 && s->one_shot_done == 0))
            {
                // Frames with bit 0 of monitor_flags set are not counted, and the count stops at
                // 255 instead of wrapping to 0.
                if ((s->monitor_flags & 1) == 0)
                    s->one_shot_frames = static_cast<uint8_t>(std::min(255, s->one_shot_frames + 1));
            }
            else
            {
                // Once set, this keeps status 0 from counting again until ka_ulo_af_reset_search
                // clears it.
                s->one_shot_done = 1;
                if (s->assist_used != 0)
                    s->output.if_use_ast = 1;
            }
        }
        else
            s->one_shot_frames = 0;
        if (s->output.status == 3 && s->roi.roi_from_face != 0 && (s->output.action == 0 || s->run_mode == 3) &&
            s->current_position != s->prev_position)
        {
            ka_ulo_af_copy_rect(&s->prev_roi, &s->step_ref_roi);
            s->step_reselect = 1;
        }
    }
}
