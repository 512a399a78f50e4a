// The second-generation tone curve: its state and tuning, the per-frame run with its scene levels, and the core
// that chooses the curve exponent, bounds and holds it, builds the tone map and feeds an exposure scale back.
#include "ulo/gbce/ka_ulo_gbce_v2.h"

#include "imath/ka_ulo_history.h"
#include "ulo/core/ka_ulo_bytes.h"
#include "ulo/tuning/ka_cmc.h"
#include "ulo/tuning/ka_ulo_tuning.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr uint32_t kN = ka_ulo_gbce_lut_size;
// Cancels out inside Lg, so its size does not change a result there. The histogram solver also
// receives it as an argument.
constexpr float kLogScale = 32768.0f;
constexpr float kResponseA = 9.788865e-4f;
constexpr float kResponseB = 0.3355457f;
// Passed as the minimum of most history pushes. The highlight, dark and bright histories pass 1
// instead.
constexpr uint32_t kMinCount = 4;
// Report entries kept while a region of interest is held and repeated by the held road.
constexpr uint32_t kHeldSlots[6] = {13, 20, 21, 25, 27, 28};

float Clamp(float v, float lo, float hi)
{
    return std::min(std::max(v, lo), hi);
}

// Needs hi different from lo, as nothing here guards the division; its caller in Limits compares
// both pairs of bounds first. Ramp(3, 2, 4) gives 0.5.
float Ramp(float v, float lo, float hi)
{
    return Clamp((v - lo) / (hi - lo), 0.0f, 1.0f);
}

// Equals the natural logarithm of x: the scale cancels. It is negative below 1, zero at 1 and not
// finite at 0, so callers that divide by it keep its argument off 1. It is mostly used in ratios,
// such as Lg(0.25) / Lg(0.5) = 2, which is the exponent that takes 0.5 to 0.25.
float Lg(float x)
{
    return std::log(kLogScale * x) - std::log(kLogScale);
}

// Gives the histories an index so they can be created and destroyed in loops. The order must match
// the mode and depth tables in ka_ulo_gbce_v2_init: slot 3 is the highlight history with the
// double depth, slot 7 the region level with mode 2. The index is not checked and must stay below
// 10.
ka_ulo_history **Histories(ka_ulo_gbce_v2_state *s, uint32_t i)
{
    ka_ulo_history **all[10] = {&s->target_history,     &s->dark_history,         &s->bright_history,
                                &s->highlight_history,  &s->exponent_history,     &s->final_exponent_history,
                                &s->brightness_history, &s->region_level_history, &s->saturation_history,
                                &s->low_range_history};
    return all[i];
}

// Clears each slot after destroying it, so that Filtered, Empty and Push see a missing history and
// not a released one. It also serves an init that stopped halfway, where the remaining slots are
// still null from the memset.
void DestroyHistories(ka_ulo_gbce_v2_state *s)
{
    for (uint32_t i = 0; i < 10; ++i)
    {
        ka_ulo_history_destroy(*Histories(s, i));
        *Histories(s, i) = nullptr;
    }
}

// Returns 0 for a missing or empty history, which a caller cannot tell from a stored 0. Where that
// matters, Empty is asked first, as in the held branch of Limits; elsewhere the 0 is clamped or
// tested with a small threshold.
float Filtered(const ka_ulo_history *h)
{
    float v = 0.0f;
    if (h != nullptr && ka_ulo_history_get_count(h) != 0)
        ka_ulo_history_get_float(h, &v);
    return v;
}

bool Empty(const ka_ulo_history *h)
{
    return h == nullptr || ka_ulo_history_get_count(h) == 0;
}

void Push(ka_ulo_history *h, float v, uint64_t timestamp, uint32_t window, uint32_t minimum)
{
    if (h != nullptr)
        ka_ulo_history_push_float(h, &v, timestamp, window, minimum);
}

// Pushes the same value once per place of the history's depth, so that one value stands in for the
// whole past. Used to start the final exponent at 1 and to restart it after a hold.
void Fill(ka_ulo_history *h, float v)
{
    if (h == nullptr)
        return;
    for (uint32_t i = ka_ulo_history_get_depth(h); i > 0; --i)
        Push(h, v, 0, 0, kMinCount);
}

// Reads an unsigned fixed-point word with 16 fraction bits: 65536 gives 1.0 and 32768 gives 0.5.
float Fixed16(uint32_t v)
{
    return static_cast<float>(v) / 65536.0f;
}

// Turns the packed tuning record into the floats the stages read. Bit 6 of the flags is not read
// here. It overwrites every switch it names, so the defaults set by init last only until the first
// tuning.
void ConvertTuning(const ka_ulo_gbce_v2_tuning &t, ka_ulo_gbce_v2_params *p)
{
    p->disabled = t.flags & 1;
    p->local_contrast_on = (t.flags >> 1) & 1;
    p->scene_lut_on = (t.flags >> 2) & 1;
    p->fixed_levels = (t.flags >> 3) & 1;
    p->histogram_exponent_on = (t.flags >> 4) & 1;
    p->linear_stretch_only = (t.flags >> 5) & 1;
    p->dvs_enabled = (t.flags >> 7) & 1;
    const uint32_t *a = t.params_a;
    p->dark_key = Fixed16(a[0]);
    p->bright_key = Fixed16(a[1]);
    p->knee_scale = Fixed16(a[2]);
    p->knee_min = Fixed16(a[3]);
    p->knee_max = Fixed16(a[4]);
    // Words 5 to 8 belong to other users of the record.
    p->bright_lo = Fixed16(a[9]);
    p->bright_hi = Fixed16(a[10]);
    p->bright_threshold = Fixed16(a[11]);
    // These two levels carry 20 fraction bits, unlike their neighbours with 16: 524288 gives 0.5
    // here.
    p->bright_floor = static_cast<float>(a[12]) / 1048576.0f;
    p->dark_ceiling = static_cast<float>(a[13]) / 1048576.0f;
    for (int i = 0; i < 3; ++i)
        p->cap_breaks[i] = Fixed16(a[14 + i]);
    for (int i = 0; i < 2; ++i)
        p->cap_weights[i] = Fixed16(a[17 + i]);
    p->exponent_max = Fixed16(a[19]);
    p->exponent_min = Fixed16(a[20]);
    p->scene_lut_length = t.curve_length;
    p->target_lut_length = t.table_length;
    const uint32_t *b = t.params_b;
    p->lc_strength = Fixed16(b[0]);
    p->toe_gain_max = Fixed16(b[1]);
    p->toe_gain_scale = Fixed16(b[2]);
    p->lc_min_mean = Fixed16(b[3]);
    p->toe_log_scale = Fixed16(b[4]);
    // Stored relative to 0.3, so a tuned 0.3 leaves the target alone. A tuned 0.5 gives 0.2, and
    // ka_ulo_gbce_v2_scene_levels then multiplies the target by 0.2 * 2.5 + 1 = 1.5.
    p->target_gain = Fixed16(b[5]) - 0.3f;
    p->region_strength = Fixed16(b[6]);
    p->region_min_bright = Fixed16(b[7]);
    p->region_max_bright = Fixed16(b[8]);
    // Copied byte for byte without Fixed16, so the source must already have the type and at least
    // the size of scene_breaks.
    std::memcpy(p->scene_breaks, t.params_c, sizeof(p->scene_breaks));
    const uint32_t *d = t.params_d;
    p->low_range_limit = Fixed16(d[0]);
    p->exposure_bias = Fixed16(d[1]);
    p->region_min_dark = Fixed16(d[2]);
    p->region_max_dark = Fixed16(d[3]);
    p->mod_ratio_lo = Fixed16(d[4]);
    p->mod_ratio_hi = Fixed16(d[5]);
    p->mod_strength = Fixed16(d[6]);
    p->mod_bright_hi = Fixed16(d[7]);
    p->mod_bright_lo = Fixed16(d[8]);
    // The first six values of the feedback group are named; the other five serve no part of the curve.
    p->feedback_off = t.enable_e != 0;
    p->k1_level = t.params_e[0];
    p->k1_level_b = t.params_e[1];
    p->k1_step = t.params_e[2];
    p->k1_gain = t.params_e[3];
    p->k1_sat_scale = t.params_e[4];
    p->cap_floor = t.params_e[5];
    p->highlight_key_off = t.enable_f != 0;
    p->highlight_key = t.params_f[0];
    p->shoulder_start = t.params_f[1];
    p->target_compensation = t.params_f[2];
    p->highlight_bright_lo = t.params_f[3];
    p->highlight_bright_hi = t.params_f[4];
    p->feedback_kind1 = t.enable_g != 0;
    p->k2_sat_lo = t.params_g[0];
    p->k2_sat_hi = t.params_g[1];
    p->k2_level_lo = t.params_g[2];
    p->k2_level_hi = t.params_g[3];
    p->k2_dark_target = t.params_g[4];
    p->k2_region_target = t.params_g[5];
    p->k2_floor = t.params_g[6];
}

bool MultiExposure(const ka_ulo_statistics *s)
{
    return s != nullptr && s->two_exposure != 0;
}

bool SecondMultiFlag(const ka_ulo_statistics *s)
{
    return s != nullptr && s->long_exposure_selector != 0;
}

// Returns null for a missing input list or an index past its end, so a caller needs to test only
// the grid.
ka_ulo_rgbs_grid *InputGrid(ka_ulo_statistics *s, uint32_t i)
{
    return s != nullptr && s->inputs != nullptr && i < s->num_inputs ? s->inputs[i].rgbs_grid : nullptr;
}

// Accepts a histogram only when array 5 exists and the bin count lies between 2 and the maximum.
// Callers take null as no histogram and use another path or skip the step, so they need not repeat
// these tests.
const ka_ulo_histogram *LumaHistogram(const ka_ulo_stats_grid_conversion *conv)
{
    return conv != nullptr && conv->plain != nullptr && conv->plain->arrays[5] != nullptr &&
                   conv->plain->num_bins >= 2 && conv->plain->num_bins <= ka_ulo_hist_max_bins
               ? conv->plain
               : nullptr;
}

// Averages the fifth value of each cell and scales 255 to 100 percent. With 100 cells of which 4
// hold 255 and the others 0, the result is 4, the value at which the first kind of feedback starts
// to slow its step.
float SaturationPercent(const ka_ulo_rgbs_grid *g)
{
    if (g == nullptr || g->cells == nullptr || g->width == 0 || g->height == 0)
        return 0.0f;
    const uint32_t n = static_cast<uint32_t>(g->width) * g->height;
    double sum = 0.0;
    for (uint32_t i = 0; i < n; ++i)
        sum += g->cells[5 * i + 4];
    return static_cast<float>(sum * 100.0 / (255.0 * n));
}

// Values of one core call shared by its stages.
struct Call
{
    // Filled by ka_ulo_gbce_v2_compute before the first stage: d and b are the dark and bright
    // levels, t the target mean, R the range b - d, and q the level scale. The stages then change
    // t, R and the exponent e in place, so their order matters.
    float d, b, t, range0, brightness, R, q;
    float w_lr = 0.0f, c = 0.0f, e = 0.0f, knee = 0.0f, m_lin = 0.0f, m_45 = 0.0f;
    // The defaults make the highlight steps neutral when HighlightPath does not run. With hi at 1
    // the target's divisor in Estimate is 1, and since b_hl is not above hi, Curve adds no
    // shoulder.
    float hi = 1.0f, b_hl = 1.0f, w_hl = 0.0f, r_exp = 1.0f;
    bool cells_filled = false, lc_on = false;
    const ka_ulo_stats_face_region *region = nullptr;
    ka_ulo_rgbs_grid *grid = nullptr;
};

// Accepts a null report, so that the core can run without one, and drops an index past the end.
void Report(float *report, uint32_t i, float v)
{
    if (report != nullptr && i < ka_ulo_gbce_v2_report_size)
        report[i] = v;
}

float ReadReport(const float *report, uint32_t i)
{
    return report != nullptr && i < ka_ulo_gbce_v2_report_size ? report[i] : 0.0f;
}

// Slides both wanted bounds of the region's level from their dark-scene to their bright-scene
// values. With bright_lo 100, bright_hi 300 and brightness 200, w is 0.5, so minimums of 0.2 and
// 0.4 give 0.3. The divisor is at least 1, so equal bounds do not divide by zero.
void RegionRange(const ka_ulo_gbce_v2_params &p, float brightness, float *l_min, float *l_max)
{
    const float w =
        Clamp((Clamp(brightness, p.bright_lo, p.bright_hi) - p.bright_lo) / std::max(p.bright_hi - p.bright_lo, 1.0f),
              0.0f, 1.0f);
    *l_max = w * p.region_max_bright + (1.0f - w) * p.region_max_dark;
    *l_min = w * p.region_min_bright + (1.0f - w) * p.region_min_dark;
}

// Finds a separate upper level for merged exposures and stores it in k.hi, with k.R following it.
// It must run before the merged cells are measured, because they are scaled by k.R. The bright
// level from before is kept in k.b_hl, where the shoulder in Curve needs it.
void HighlightPath(ka_ulo_statistics *stats, ka_ulo_gbce_v2_state *s, Call &k)
{
    const ka_ulo_gbce_v2_params &p = s->p;
    float lo = 0.0f, hi = 1.0f, aux = 0.0f;
    ka_ulo_gbce_v2_percentile_levels(stats, p.highlight_key, 0.0f, &lo, &hi, &aux);
    k.hi = std::min(hi, 1.0f);
    const ka_ulo_histogram *h0 = LumaHistogram(ka_ulo_stats_get_rgbs_grid(stats, 0));
    if (h0 != nullptr)
    {
        const uint32_t n = h0->num_bins, T = h0->totals[5];
        const uint32_t kb = static_cast<uint32_t>(n * k.hi);
        ka_ulo_gbce_gap gap{};
        ka_ulo_gbce_histogram_gap(h0->arrays[5], kb, T, static_cast<uint32_t>(kb * 0.1f), 0.03f, &gap);
        if (gap.count != 0 && gap.above != 0)
        {
            const float A = static_cast<float>(gap.above), B = static_cast<float>(gap.below);
            // Both weights ask how much lies above the gap: w1 rises from 5 to 10 percent of all
            // counts, w2 from 0.3 to 0.5 of the count below. With a total of 10000, 600 above and
            // 2000 below, w1 is 0.2 and w2 is 0, so v is 0.8.
            const float w1 = Clamp((A - 0.05f * T) / (0.1f * T - 0.05f * T), 0.0f, 1.0f);
            const float w2 = Clamp((A / std::max(B, 0.0001f) - 0.3f) / 0.19999999f, 0.0f, 1.0f);
            const float v = (1.0f - w2) * (1.0f - w1);
            // Moves the upper level towards the middle of the gap. A gap from bin 100 to 140 of
            // 256 has its middle at 240 / 512 = 0.469, which a v of 0.8 mixes with 0.2 of the old
            // level.
            if (v > 0.0f)
                k.hi = (1.0f - v) * k.hi + v * (gap.start + gap.end) / (2.0f * n);
        }
    }
    const ka_ulo_rgbs_grid *g0 = InputGrid(stats, 0);
    float m = ka_ulo_gbce_v2_cell_power_mean(g0, k.d, k.hi - k.d, 8, 0.45f);
    // Raises the upper level by the ratio of measured mean to target until the mean is no longer
    // above the target, at most eight times. With mean 0.6, target 0.5 and level 0.5 the next
    // level is 0.61. Once the test fails nothing changes any more, so the remaining rounds do
    // nothing.
    for (int i = 0; i < 8; ++i)
        if (m > k.t && k.t > 0.0f)
        {
            k.hi = m * k.hi / k.t + 0.01f;
            m = ka_ulo_gbce_v2_cell_power_mean(g0, k.d, k.hi - k.d, 8, 0.45f);
        }
    const float w_b =
        Clamp((k.brightness - p.highlight_bright_lo) / (p.highlight_bright_hi - p.highlight_bright_lo), 0.0f, 1.0f);
    // Zero unless the mean has come below the target, and full from 0.1 below it. The highlight
    // level therefore counts only in a scene that is bright enough and has room left under the
    // target.
    const float w_m = Clamp((k.t - m) * 10.0f, 0.0f, 1.0f);
    k.w_hl = w_b * w_m;
    k.b_hl = k.b;
    // With a weight of 0 this returns the unchanged bright level, so the range stays b - d apart
    // from the smoothing that follows.
    k.hi = (1.0f - k.w_hl) * k.b_hl + k.w_hl * k.hi;
    Push(s->highlight_history, k.hi, stats->frame_timestamp, s->time_constant_us, 1);
    k.hi = Filtered(s->highlight_history);
    k.R = k.hi - k.d;
}

// First stage: the exponent that brings the mean level after the curve to the target.
ka_err Estimate(ka_ulo_statistics *stats, ka_ulo_gbce_v2_state *s, Call &k, float *report)
{
    const ka_ulo_gbce_v2_params &p = s->p;
    ka_ulo_stats_exchange *x = ka_ulo_stats_get_exchange(stats);
    if (x != nullptr)
        x->gbce_feedback_on = p.feedback_off ? 0 : 1;
    // Changes the stored parameter and not a copy, so the lower limit lasts until the next tuning.
    // Since p refers to the same record, L below already reads the lowered value.
    if (MultiExposure(stats) && !SecondMultiFlag(stats) && s->p.low_range_limit > 0.07f)
        s->p.low_range_limit = 0.07f;
    const float L = p.low_range_limit;
    // Weight of the fade to a flat gain for scenes of small range: 0 from L upwards and 1 at half
    // of L or less. With L at 0.07, a range of 0.0525 gives 0.5.
    k.w_lr = L > k.range0 ? Clamp((L - k.range0) / (L - 0.5f * L), 0.0f, 1.0f) : 0.0f;
    // Writes an exponent of 1 straight into the tone map. ka_ulo_gbce_v2_compute returns after
    // this, so no exponent is smoothed and no exposure scale is fed back.
    if (p.linear_stretch_only)
    {
        ka_ulo_gbce_power_curve(1.0f, k.d, k.R, kN, s->tone_map);
        return ka_err_none;
    }
    if (x != nullptr)
    {
        x->gbce_dvs = p.dvs_enabled;
        x->gbce_exponent_floor = p.exposure_bias + p.exponent_min;
    }
    const uint32_t mid = ka_ulo_stats_middle_index(stats);
    k.grid = InputGrid(stats, mid);
    if (stats->inputs == nullptr || k.grid == nullptr || k.grid->cells == nullptr)
        return ka_err_corrupted;
    // The last smoothed exponent is the start of the solve. An empty history gives 0, which the
    // clamp lifts to 0.3; the exponent must stay above zero because the solve only multiplies it.
    k.e = Clamp(Filtered(s->exponent_history), 0.3f, 2.0f);
    // The target is a level after the power 0.45, and 2.2222223 is the inverse of that power, so
    // the report gets the linear level: 0.5 becomes about 0.214.
    Report(report, 26, std::pow(k.t, 2.2222223f));
    ka_ulo_stats_grid_conversion *conv = ka_ulo_stats_get_rgbs_grid(stats, mid);
    const ka_ulo_histogram *hist = LumaHistogram(conv);
    // Skipped when the low-range weight is already 1, as the gains then end up flat whatever the
    // exponent. Otherwise k.c later pulls the exponent towards 1 in Limits.
    if (ka_ulo_stats_config_bit0(stats) && conv != nullptr && k.w_lr < 1.0f)
    {
        k.c = ka_ulo_gbce_checkerboard_weight(k.grid);
        if (x != nullptr)
            x->gbce_checkerboard = k.c == 1.0f ? 1 : 0;
    }
    if (ka_ulo_stats_config_flag_8(stats) && conv != nullptr)
    {
        const ka_ulo_rgbs_grid *g0 = InputGrid(stats, 0);
        // Switches slowly in both directions: four hits in a row set the flag and 151 misses in a
        // row clear it. A single miss restarts the count of hits and a single hit the count of
        // misses, so between the two the last decision stands.
        if (ka_ulo_gbce_chart_detect(stats, g0, k.grid->width, k.grid->height))
        {
            ++s->chart_hits;
            s->chart_misses = 0;
            if (s->chart_hits > 3)
                s->chart_detected = 1;
        }
        else
        {
            ++s->chart_misses;
            s->chart_hits = 0;
            if (s->chart_misses > 150)
                s->chart_detected = 0;
        }
        stats->chart_detected = s->chart_detected;
    }
    k.region = ka_ulo_gbce_largest_region(stats);
    if (k.region != nullptr)
    {
        Report(report, 14, static_cast<float>(k.region->face.y1));
        Report(report, 15, static_cast<float>(k.region->face.x0));
        Report(report, 16, static_cast<float>(k.region->face.x1));
        Report(report, 17, static_cast<float>(k.region->face.y0));
    }
    // Two ways to the same values: from the histogram in one call, or from the grid's cells in the
    // loop below. The histogram way leaves cells_filled false, so Curve measures the cells itself
    // if local contrast needs them.
    if (p.histogram_exponent_on && hist != nullptr)
    {
        ka_ulo_gbce_v2_histogram_exponent(hist->arrays[5], hist->num_bins, k.d, k.R, k.t, 8, p.knee_scale, p.knee_min,
                                          p.knee_max, 0.45f, 0.001f, kLogScale, &k.e, &k.knee, &k.m_lin, &k.m_45, k.q);
    }
    else
    {
        float qc = k.q;
        const uint32_t W = k.grid->width, H = k.grid->height;
        // A grid larger than the cell table cannot be measured: the last exponent stays.
        if (static_cast<uint32_t>(W) * H > ka_ulo_gbce_v2_max_cells || W == 0 || H == 0)
            return ka_err_corrupted;
        bool filled;
        if (stats->num_inputs != 2)
            filled = ka_ulo_gbce_v2_cells_single(k.grid, k.d, k.R, 8, s->cell_levels);
        else if (!MultiExposure(stats))
            filled = ka_ulo_gbce_v2_cells_pair(k.grid, InputGrid(stats, 0), k.d, k.R, 8, s->cell_levels);
        else
        {
            // The ratio of the second input's exposure to the first's, needed to bring both onto
            // one scale. It stays 1 when the first is 0.
            const uint32_t e0 = ka_ulo_stats_get_exposure_product(stats, 0);
            if (e0 != 0)
                k.r_exp = static_cast<float>(ka_ulo_stats_get_exposure_product(stats, 1)) / e0;
            qc = 1.0f;
            if (!p.highlight_key_off)
                HighlightPath(stats, s, k);
            filled = ka_ulo_gbce_v2_cells_merged(k.grid, InputGrid(stats, 0), k.d, k.R, 8, s->cell_levels, k.r_exp);
        }
        if (!filled)
            return ka_err_corrupted;
        k.cells_filled = true;
        // Adjusts the target for the highlight level, before the solve that aims at it. With hi at
        // 0.6 and full compensation the divisor is 0.75 * 0.4 + 0.6 = 0.9, so the target rises by
        // a ninth. With hi at 1 the divisor is 1.
        if (!p.highlight_key_off)
            k.t = k.t / ((0.75f * (1.0f - k.hi) + k.hi) * p.target_compensation + 1.0f - p.target_compensation);
        const uint32_t N = W * H;
        // Solves for the exponent by fixed-point steps: take the mean of the cells after the curve
        // and the power 0.45, then scale the exponent by the ratio of the logarithms. A mean of
        // 0.25 against a target of 0.5 halves it, which is exact when all cells are equal and
        // otherwise improves over the passes. It ends within 0.001 or after eight passes.
        for (int pass = 0; pass < 8; ++pass)
        {
            double sum = 0.0, lin = 0.0, p45 = 0.0;
            for (uint32_t i = 0; i < N; ++i)
            {
                const float v = s->cell_levels[i];
                sum += std::pow(Clamp(v * qc, 1.5258789e-5f, 1.0f), 0.45f * k.e);
                // The floor is 1 / 65536, so that black cells still contribute a small positive
                // value and the mean never reaches zero.
                if (pass == 0)
                {
                    const float f = std::max(v, 1.5258789e-5f);
                    lin += f;
                    p45 += std::pow(f, 0.45f);
                }
            }
            const float mean = static_cast<float>(sum / N);
            // Taken only in the first pass: the linear and power means do not depend on the
            // exponent, and the knee thus follows the starting exponent and not the number of
            // passes the solve takes.
            if (pass == 0)
            {
                k.m_lin = static_cast<float>(lin / N);
                k.m_45 = static_cast<float>(p45 / N);
                k.knee = std::min(std::max(mean * p.knee_scale, p.knee_min), p.knee_max);
            }
            if (std::fabs(k.t - mean) <= 0.001f)
                break;
            // A mean of exactly 1 has a logarithm of zero and cannot be divided by, so the
            // exponent is left as it is.
            if (k.t > 0.0f && mean > 0.0f && Lg(mean) != 0.0f)
                k.e = k.e * Lg(k.t) / Lg(mean);
        }
    }
    Report(report, 35, k.m_45);
    Report(report, 12, k.m_lin);
    if (MultiExposure(stats) && !SecondMultiFlag(stats))
    {
        // Lowers the exponent as the exposures move apart: a ratio of 1 changes nothing, 4.5
        // multiplies it by 0.9, and 8 or more by 0.8.
        const float w = Clamp((k.r_exp - 1.0f) / 7.0f, 0.0f, 1.0f);
        k.e = (1.0f - w) * k.e + w * 0.8f * k.e;
    }
    // Stores the exponent before caps and region bounds are applied, so that the next solve starts
    // from what the scene asked for. k.e itself is not replaced by the smoothed value here.
    Push(s->exponent_history, k.e, stats->frame_timestamp, s->time_constant_us, kMinCount);
    k.lc_on = p.local_contrast_on && !(p.lc_min_mean > k.m_lin);
    return ka_err_none;
}

// Applies the floor first and the cap last, so the cap wins when the two conflict: Limit(0.5, 0.8,
// 0.9) returns 0.8.
float Limit(float x, float cap, float e_min)
{
    return cap <= std::max(x, e_min) ? cap : std::max(x, e_min);
}

// Second stage: the exponent's cap, the region bounds, holds and blends.
void Limits(ka_ulo_statistics *stats, ka_ulo_gbce_v2_state *s, Call &k, float *report)
{
    const ka_ulo_gbce_v2_params &p = s->p;
    const ka_ulo_stats_exchange *x = ka_ulo_stats_get_exchange(stats);
    const uint8_t scene_flag = ka_ulo_stats_get_scene_flag(stats);
    // Holds the exponent when the statistics ask for it, or when a single-exposure frame has a
    // region and no scene flag, brightness check or countdown is active. Both need the scene
    // tables fully faded in. The exact comparison with 1 works because the fade in Curve is
    // clamped to 1.0f.
    const bool held = (stats->region_hold == 1 || (!MultiExposure(stats) && k.region != nullptr && scene_flag == 0 &&
                                                   stats->brightness_check == 0 && s->hold_countdown == 0)) &&
                      s->scene_lut_fade == 1.0f;
    if (held)
    {
        // Reuses the smoothed final exponent and falls back to this frame's solve only when no
        // final exponent has been stored yet.
        k.e = Limit(Empty(s->final_exponent_history) ? k.e : Filtered(s->final_exponent_history), p.exponent_max,
                    p.exponent_min);
        Report(report, 22, ReadReport(report, 22) + 1.0f);
        // Repeats the values ka_ulo_gbce_v2_run saved, as the region steps that would report them
        // are skipped. The order of held_values is that of kHeldSlots.
        for (int i = 0; i < 6; ++i)
            Report(report, kHeldSlots[i], s->held_values[i]);
        const float r_f = Filtered(s->region_level_history);
        if (MultiExposure(stats) && !SecondMultiFlag(stats) && r_f > 0.0f && k.knee * k.R + k.d > r_f &&
            2.5f * r_f <= k.knee)
            k.knee = 2.5f * r_f;
    }
    else
    {
        // Without the store's exchange record the scale counts as 1: the cap is the tuned one.
        const float scale = x != nullptr ? x->gbce_exposure_scale : 1.0f;
        // Lowers the exponent's cap while the fed-back exposure scale is below 1, with the full
        // effect at 0.8. For an exponent_max of 1.2 and a scale of 0.9, w is 0.5 and the cap
        // without the first kind of feedback is 0.6 + 0.4 = 1.0.
        const float w = Clamp((scale - 0.8f) / 0.2f, 0.0f, 1.0f);
        float cap = p.exponent_max;
        if (s->ev_shift == 0.0f && !p.feedback_kind1)
            cap = w * p.exponent_max + (1.0f - w) * 0.8f;
        else if (s->ev_shift == 0.0f && p.feedback_kind1 && !p.feedback_off)
            cap = w * p.exponent_max + (1.0f - w) * p.cap_floor;
        k.e = Limit(k.e, cap, p.exponent_min);
        Report(report, 28, k.e);
        // Drops the old levels when the region is gone or a hold is running, so that the next
        // region is not averaged with an earlier one.
        if (k.region == nullptr || s->hold_countdown > 0)
            ka_ulo_history_reset_float(s->region_level_history, nullptr);
        float mean = 0.0f;
        uint32_t count = 0;
        if (k.region != nullptr && ka_ulo_gbce_region_mean(k.region, &mean, &count) == ka_err_none)
        {
            float l_min, l_max;
            RegionRange(p, k.brightness, &l_min, &l_max);
            const float K = k.region->histogram.num_bins != 0 ? static_cast<float>(k.region->histogram.num_bins) : 1.0f;
            Report(report, 13, mean / K);
            // Brings the region's mean from bins to a position in the stretched range. A mean of
            // 64 in 256 bins with q 1, d 0.05 and R 0.5 gives (0.25 - 0.05) / 0.5 = 0.4.
            float r = (std::min(mean * k.q, K) / K - k.d) / k.R;
            // Keeps the level strictly between 0 and 1, so that its logarithm below is finite and
            // not zero. Written as a greater-than test, it also turns a NaN into the lower bound.
            r = r > 0.0005f ? std::min(r, 0.95f) : 0.0005f;
            const float r_f = Filtered(s->region_level_history);
            if (r_f > 0.0001f && count < 10)
            {
                // A mean from few samples is trusted less: up to 3 samples the smoothed level is
                // used alone, with 5 the new one weighs 2 / 7, and from 10 it stands alone.
                const float u = Clamp((static_cast<float>(count) - 3.0f) / 7.0f, 0.0f, 1.0f);
                r = (1.0f - u) * r_f + u * r;
            }
            // The window is in microseconds, like time_constant_us: 0.3 seconds while the scene
            // flag is set, so the level follows faster, and 1 second otherwise.
            Push(s->region_level_history, r, stats->frame_timestamp, scene_flag != 0 ? 300000u : 1000000u, kMinCount);
            r = Filtered(s->region_level_history);
            float strength = p.dvs_enabled ? 1.0f : p.region_strength;
            Report(report, 20, std::pow(r, k.e));
            Report(report, 27, std::pow(std::pow(r, k.e), 0.45f));
            float e_hi, e_lo;
            if (MultiExposure(stats) && !SecondMultiFlag(stats) && k.knee * k.R + k.d > r)
            {
                if (2.5f * r <= k.knee)
                    k.knee = 2.5f * r;
                // Finds the exponent at the knee whose gain would bring the region to the wanted
                // level. With r 0.05, knee 0.125 and l_min 0.2 the value at the knee is 2.5 * 0.2
                // = 0.5, so the exponent is 1 / 3; the gain of 4 there takes 0.05 to 0.2. The caps
                // of 0.89 and 0.99 keep the logarithm below zero.
                const float kk = k.knee / r;
                e_hi = Lg(std::min(kk * l_min, 0.89f)) / Lg(k.knee);
                e_lo = Lg(std::min(kk * l_max, 0.99f)) / Lg(k.knee);
            }
            else
            {
                // Solves r to the power e = bound. For r 0.25 and a lower bound of 0.5 the
                // exponent is 0.5. As r is below 1, a smaller exponent means a brighter region, so
                // the minimum level gives the highest exponent and the maximum level the lowest.
                e_hi = Lg(l_min) / Lg(r);
                e_lo = Lg(l_max) / Lg(r);
            }
            float e_r = k.e;
            if (k.e > e_hi)
            {
                e_r = e_hi;
                Report(report, 20, l_min);
                Report(report, 27, std::pow(l_min, 0.45f));
            }
            if (e_lo > k.e)
            {
                e_r = e_lo;
                Report(report, 20, l_max);
                Report(report, 27, std::pow(l_max, 0.45f));
            }
            // The ordered bounds checked here are also what keeps the two Ramp calls from dividing
            // by zero.
            if (!p.dvs_enabled && k.e > 0.0001f && p.mod_ratio_hi > p.mod_ratio_lo && p.mod_bright_hi > p.mod_bright_lo)
            {
                const float w1 = Ramp(e_r / k.e, p.mod_ratio_lo, p.mod_ratio_hi);
                const float w2 = Ramp(k.brightness, p.mod_bright_lo, p.mod_bright_hi);
                const float wm = w1 * w2;
                // Moves the strength towards mod_strength times itself by wm. With strength 0.8,
                // mod_strength 0.5 and wm 0.5 it becomes 0.2 + 0.4 = 0.6.
                strength = p.mod_strength * strength * wm + (1.0f - wm) * strength;
            }
            Report(report, 21, e_r);
            Report(report, 25, strength);
            // A bound of 0 gives an infinite exponent through its logarithm. Such a result is
            // dropped and the exponent from before the region step stays.
            if (std::isfinite(e_r))
                k.e = Limit((1.0f - strength) * k.e + strength * e_r, p.exponent_max, p.exponent_min);
        }
    }
    // Pulls the exponent towards 1, where the power curve only stretches the range linearly.
    if (k.c > 0.0f)
        k.e = (1.0f - k.c) * k.e + k.c;
    if (ka_ulo_stats_config_flag_8(stats) && s->chart_detected)
    {
        // Acts only when the top of the measured range is high: no pull at 0.5 and an exponent of
        // exactly 1 from 0.95.
        const float w = Clamp((k.range0 + k.d - 0.5f) / 0.45f, 0.0f, 1.0f);
        k.e = (1.0f - w) * k.e + w;
    }
    if (s->hold_countdown == 0 || !p.highlight_key_off)
    {
        Push(s->final_exponent_history, k.e, stats->frame_timestamp, s->time_constant_us, kMinCount);
        k.e = Filtered(s->final_exponent_history);
    }
    else
    {
        // During a hold a single-exposure frame moves a quarter of the way to its new exponent.
        // From 0.8 towards 0.4 it gives 0.7 and then 0.625, since Curve stores each result as the
        // next held_exponent.
        k.e = MultiExposure(stats) ? s->held_exponent : 0.75f * s->held_exponent + 0.25f * k.e;
        // Replaces the values from before the brightness jump when the hold ends; otherwise the
        // smoothing would pull the exponent back towards the old scene.
        if (--s->hold_countdown == 0)
            Fill(s->final_exponent_history, k.e);
    }
    if (std::fabs(s->ev_shift) > 0.0001f)
    {
        // A requested exposure shift weakens the curve, so that it does not work against the
        // request. A shift of 1 in either direction turns an exponent of 0.6 into 0.8, and 2 or
        // more gives 1.
        const float w = Clamp(1.0f - std::fabs(0.5f * s->ev_shift), 0.0f, 1.0f);
        k.e = (k.e - 1.0f) * w + 1.0f;
    }
    Report(report, 18, k.e);
}

// Third stage: the curve, local contrast, scene tables, low-range fade and highlight shoulder.
void Curve(ka_ulo_statistics *stats, ka_ulo_gbce_v2_state *s, Call &k, float *report)
{
    const ka_ulo_gbce_v2_params &p = s->p;
    float *g = s->gain_curve;
    // Below 1 the exponent brightens, and a pure power curve would give very large gains near
    // black, so the toe curve with its maximum gain takes over. Both write gains, not output
    // levels: the output is the input times the entry.
    if (k.e > 1.0001f)
    {
        ka_ulo_gbce_power_curve(k.e, k.d, k.R, kN, g);
        Report(report, 19, 0.0f);
    }
    else
    {
        // The knee is held as a position in the stretched range; this turns it back into an input
        // level.
        const float K = k.knee * k.R + k.d;
        ka_ulo_gbce_toe_curve(k.e, K, p.toe_log_scale, k.d, k.R, p.toe_gain_scale, p.toe_gain_max, kN, g);
        Report(report, 19, K);
    }
    if (k.lc_on && !p.dvs_enabled && k.grid != nullptr)
    {
        // Reuses the cells of the solve when it filled them. They are overwritten below with their
        // levels after the curve, which is why nothing may read them as input levels afterwards.
        bool ok = k.cells_filled || ka_ulo_gbce_v2_cells_single(k.grid, k.d, k.R, 8, s->cell_levels);
        const uint32_t W = k.grid->width, H = k.grid->height;
        if (ok && static_cast<uint32_t>(W) * H <= ka_ulo_gbce_v2_max_cells)
        {
            for (uint32_t i = 0; i < W * H; ++i)
            {
                const float v = Clamp(s->cell_levels[i], 0.0f, 1.0f);
                // Reads the gain between two entries: a level of 0.5 falls at 1023.5 and takes
                // half of entries 1023 and 1024. The last entry is used alone, so nothing is read
                // past the table.
                const float pos = 2047.0f * v;
                const uint32_t j = std::min<uint32_t>(static_cast<uint32_t>(pos), kN - 1);
                const float f = pos - j;
                const float gain = j + 1 < kN ? (1.0f - f) * g[j] + f * g[j + 1] : g[kN - 1];
                s->cell_levels[i] = Clamp(v * gain, 0.0f, 1.0f);
            }
            ka_ulo_gbce_v2_local_contrast_lut(s->cell_levels, W, H, s->lc_lut, kN, s);
            ka_ulo_gbce_apply_lut(g, s->lc_lut, 1.0f, kN, kN);
        }
    }
    if (p.scene_lut_on && s->scene_lut_mid != nullptr && s->scene_lut_dark != nullptr &&
        s->scene_lut_bright != nullptr && p.scene_lut_length != 0)
    {
        // Adds 1 / 17 per computed frame, so the scene tables come in over about 17 frames and not
        // in one visible step. Until then Limits does not hold the exponent.
        if (s->scene_lut_fade < 1.0f)
            s->scene_lut_fade = std::min(s->scene_lut_fade + 0.05882353f, 1.0f);
        // The breakpoints are not stored in order of brightness: along the scale they run 0, 2, 3,
        // 1. Between 2 and 3 the middle table is used alone.
        const float B0 = p.scene_breaks[0], B1 = p.scene_breaks[1], B2 = p.scene_breaks[2], B3 = p.scene_breaks[3];
        const uint32_t m = p.scene_lut_length;
        if (k.brightness < B2)
        {
            // With B0 at 10, B2 at 20 and brightness 15, w is 0.5. It reaches 1 at B2, so the
            // blend meets the middle table without a step.
            const float w = B2 != B0 ? Clamp((k.brightness - B0) / (B2 - B0), 0.0f, 1.0f) : 1.0f;
            ka_ulo_gbce_apply_lut_blend(g, s->scene_lut_mid, s->scene_lut_dark, s->scene_lut_fade, w, kN, m);
            Report(report, 31, 1.0f - w);
        }
        else if (k.brightness > B3)
        {
            const float w = B1 != B3 ? Clamp((k.brightness - B3) / (B1 - B3), 0.0f, 1.0f) : 1.0f;
            ka_ulo_gbce_apply_lut_blend(g, s->scene_lut_bright, s->scene_lut_mid, s->scene_lut_fade, w, kN, m);
            Report(report, 32, w);
        }
        else
            ka_ulo_gbce_apply_lut(g, s->scene_lut_mid, s->scene_lut_fade, kN, m);
    }
    if (MultiExposure(stats))
    {
        Push(s->low_range_history, k.w_lr, stats->frame_timestamp, s->time_constant_us, kMinCount);
        k.w_lr = Filtered(s->low_range_history);
    }
    // A gain of 1 leaves a level unchanged, so this fades the curve out for scenes whose range is
    // too small to be stretched.
    if (k.w_lr > 0.0f)
        for (uint32_t i = 0; i < kN; ++i)
            g[i] = g[i] * (1.0f - k.w_lr) + k.w_lr;
    if (!p.highlight_key_off && k.b_hl > k.hi)
    {
        constexpr float step = 4.885198e-4f;
        bool started = false;
        double x0 = 0, y0 = 0, a = 0;
        // Bends the curve from where its output passes shoulder_start. The step is 1 / 2047, the
        // spacing of the table's inputs, and the loop starts at 1 because the result is divided by
        // the input.
        for (uint32_t i = 1; i < kN; ++i)
        {
            const float u = i * step, u1 = (i - 1) * step;
            const float y = u * g[i];
            if (!(y > p.shoulder_start))
                continue;
            if (!started)
            {
                started = true;
                // The bend is anchored at the entry before the crossing, so that it joins the part
                // of the curve left as it was.
                x0 = u1;
                y0 = u1 * g[i - 1];
                const double span = k.b_hl - k.d;
                // The derivative of the power curve at the anchor, which shapes the bend to the
                // direction the curve arrives with.
                const double slope =
                    span != 0.0 ? std::pow(std::max((u1 - k.d) / span, 0.0), k.e - 1.0) * k.e / span : 0.0;
                a = (1.0 - y0) * 0.25 * (1.0 - y0) / std::max(((k.b_hl - x0) * slope - 1.0 + y0) * slope, 0.0001);
            }
            g[i] = static_cast<float>(std::min(ka_ulo_gbce_shoulder(u, a, 0.5, x0, y0, k.b_hl), 1.0) / u);
        }
    }
    // Work is done in gain_curve and copied only when finished. An Estimate that fails therefore
    // leaves the previous tone map intact for ka_ulo_gbce_v2_run to hand out.
    std::copy(g, g + kN, s->tone_map);
    s->held_exponent = k.e;
    if (!p.highlight_key_off && k.w_hl > 0.0f)
    {
        const float u = k.hi * 0.125f;
        const int64_t j = std::clamp<int64_t>(static_cast<int64_t>(std::floor(2048.0f * u + 0.5f)), 0, kN - 1);
        const float v = u * g[j];
        // Finds the plain exponent that matches the finished curve at one eighth of the highlight
        // level. With hi at 1, u is 0.125; a gain of 2 there gives v = 0.25 and an exponent of 2 /
        // 3.
        if (u > 0.0f && u != 1.0f && v > 0.0f)
            s->held_exponent = std::log(v) / std::log(u);
    }
    if (ka_ulo_stats_exchange *x = ka_ulo_stats_get_exchange(stats))
        x->gbce_exponent = k.e;
}

// Last stage: the exposure scale auto exposure takes on its next run.
void Feedback(ka_ulo_statistics *stats, ka_ulo_gbce_v2_state *s, Call &k, float *report)
{
    const ka_ulo_gbce_v2_params &p = s->p;
    ka_ulo_stats_exchange *x = ka_ulo_stats_get_exchange(stats);
    // Without the exchange record there is nobody to feed: nothing is computed.
    if (x == nullptr)
        return;
    const ka_ulo_histogram *hist = LumaHistogram(ka_ulo_stats_get_rgbs_grid(stats, ka_ulo_stats_middle_index(stats)));
    const float sat = SaturationPercent(InputGrid(stats, 0));
    const float r_f = Filtered(s->region_level_history);
    if (p.feedback_kind1)
    {
        if (p.feedback_off || hist == nullptr)
            return;
        Push(s->saturation_history, sat, stats->frame_timestamp, s->time_constant_us, kMinCount);
        const float sat_f = Filtered(s->saturation_history);
        const uint32_t n = hist->num_bins;
        const float t1 =
            std::min(ka_ulo_gbce_power_mean_ratio(hist->arrays[5], n, p.exponent_min, k.e) * p.k1_gain, 1.0f);
        float t2 = 0.0f, t3 = 0.0f;
        // The two response values, scaled from 0..1 to levels of 0..255. The quotients below use
        // them to find the level that belongs to a tuned value.
        const double A = s->response_a * 255.0 * 255.0, Bn = -(s->response_b * 255.0);
        if (k.region != nullptr && r_f > 0.0001f)
        {
            float l_min, l_max;
            RegionRange(p, k.brightness, &l_min, &l_max);
            // Undoes the strongest allowed curve to find the level the region needs before it. For
            // l_min 0.25 and exponent_min 0.5 that is 0.0625; a region at 0.125 can then be scaled
            // by 0.5 and still reach its minimum.
            if (p.exponent_min != 0.0f)
                t2 = std::min(std::pow(l_min, 1.0f / p.exponent_min) / r_f * p.k1_gain, 1.0f);
            const double den = A - p.k1_level * 255.0 * 255.0;
            if (den != 0.0)
                t3 = static_cast<float>(std::min(Bn / den / r_f * p.k1_gain, 1.0));
        }
        const float D = ka_ulo_gbce_dark_fraction_mean(0.3f, hist->arrays[5], n);
        float t4 = 0.0f;
        const double den4 = A - p.k1_level_b * 255.0 * 255.0;
        if (D != 0.0f && den4 != 0.0)
            t4 = static_cast<float>(
                Clamp(static_cast<float>((p.k1_gain - sat * p.k1_sat_scale / 100.0f) * Bn / den4 / D), 0.0f, 1.0f));
        // The step follows the smoothed saturation in percent: up to 0.01 it is the inverse of
        // k1_step, up to 4 it holds, and from 4 to 6 it eases into k1_step. With k1_step 0.9 and 5
        // percent it is 0.95.
        float step;
        if (sat_f <= 0.01f)
            step = 1.0f / std::max(p.k1_step, 0.0001f);
        else if (sat_f <= 4.0f)
            step = 1.0f;
        else if (sat_f < 6.0f)
        {
            const float u = Clamp((sat_f - 4.0f) * 0.5f, 0.0f, 1.0f);
            step = (3.0f - 2.0f * u) * u * u * (p.k1_step - 1.0f) + 1.0f;
        }
        else
            step = p.k1_step;
        // The largest candidate wins, so the stepped scale cannot fall below what the whole image,
        // the region or the dark part needs. The scale is never above 1.
        float scale = std::min(std::max({t1, t2, t3, t4, step * x->gbce_exposure_scale}), 1.0f);
        if (x->ae_feedback_lock)
            scale = 1.0f;
        x->gbce_exposure_scale = scale;
        x->gbce_feedback_kind = 1;
        Report(report, 33, 1.0f);
        Report(report, 34, scale);
        return;
    }
    Push(s->saturation_history, sat, stats->frame_timestamp, s->time_constant_us, kMinCount);
    const float sat_f = Filtered(s->saturation_history);
    float cur = x->gbce_exposure_scale;
    const float lvl = (x->ae_gain_product - p.k2_level_lo) / std::max(p.k2_level_hi - p.k2_level_lo, 0.0001f);
    float limit = 0.0f;
    if (hist != nullptr)
    {
        const uint32_t n = hist->num_bins;
        const float ratio = ka_ulo_gbce_power_mean_ratio(hist->arrays[5], n, p.exponent_min, k.e);
        const float t_r = k.region != nullptr && r_f > 0.0001f ? p.k2_region_target / std::max(r_f, 0.0001f) : 0.0f;
        const float t_d = p.k2_dark_target / std::max(ka_ulo_gbce_dark_bins_mean(18, hist->arrays[5], n), 0.0001f);
        // The lower limit for the scale, again the largest of the needs and never above 1. Without
        // a histogram it stays 0.
        limit = std::min(std::max({ratio, t_r, t_d, p.k2_floor, lvl}), 1.0f);
    }
    // Moves by about one percent per run. Low saturation or a scale under its limit raises it,
    // high saturation lowers it to the limit at most, and in between it rests. With saturation
    // high, 0.80 becomes 0.792 for a limit of 0.5.
    if (sat_f < p.k2_sat_lo)
        cur = std::min(cur * 1.010101f, 1.0f);
    else if (limit > cur)
        cur = std::min(cur * 1.010101f, limit);
    else if (sat_f > p.k2_sat_hi)
        cur = std::max(cur * 0.99f, limit);
    // While the lock is set the scale is neutral, whatever the steps above gave.
    if (x->ae_feedback_lock)
        cur = 1.0f;
    x->gbce_exposure_scale = cur;
    x->gbce_feedback_kind = 2;
    Report(report, 33, 2.0f);
    Report(report, 34, cur);
}

// Rounds up to a multiple of 8: 13 gives 16, and 16 stays 16.
uint64_t Align8(uint64_t v)
{
    return (v + 7) & ~uint64_t{7};
}
} // namespace

// Must count the same tables that ka_ulo_gbce_v2_init takes from the arena: two of cell size, four
// of curve size and the filter ring, each rounded up to 8 bytes. A table added there has to be
// added here.
uint32_t ka_ulo_gbce_v2_state_size()
{
    const uint64_t tables = 2 * Align8(ka_ulo_gbce_v2_max_cells * sizeof(float)) + 4 * Align8(kN * sizeof(float)) +
                            Align8(ka_ulo_gbce_v2_ring * sizeof(float));
    return static_cast<uint32_t>(Align8(sizeof(ka_ulo_gbce_v2_state)) + tables);
}

ka_err ka_ulo_gbce_v2_set_tuning(ka_ulo_gbce_v2_state *state, ka_ulo_stats_store *store, ka_ulo_tuning *tuning)
{
    if (state == nullptr || tuning == nullptr || tuning->records == nullptr)
        return ka_err_argument;
    const ka_ulo_gbce_v2_tuning &t = tuning->records->gbce_v2;
    if (t.curve_1.empty() || t.curve_2.empty() || t.curve_3.empty() || t.table_4.empty())
        return ka_err_argument;
    // The tables must hold the lengths the record names, or the runs would read past them.
    if (t.curve_1.size() < t.curve_length || t.curve_2.size() < t.curve_length || t.curve_3.size() < t.curve_length ||
        t.table_4.size() < t.table_length || t.curve_length == 0 || t.table_length == 0)
        return ka_err_argument;
    // The time is stored in 1 / 256 seconds: 128 gives 0.5 seconds, or 500000 microseconds.
    state->time_constant = static_cast<float>(tuning->records->ae.ae_params.convergence_time) / 256.0f;
    state->time_constant_us = static_cast<uint32_t>(state->time_constant * 1000000.0f);
    ConvertTuning(t, &state->p);
    // Only pointers into the tuning are kept, so its tables must stay alive and unmoved for as
    // long as the state runs with them.
    state->target_lut = t.table_4.data();
    state->scene_lut_mid = t.curve_1.data();
    state->scene_lut_dark = t.curve_2.data();
    state->scene_lut_bright = t.curve_3.data();
    state->response_a = kResponseA;
    state->response_b = kResponseB;
    const ka_cmc *cmc = tuning->cmc;
    // The calibration replaces the default response only when the record's length word covers both
    // values, which end at byte 16.
    if (cmc != nullptr && cmc->record_9 != nullptr && ka_ulo_get_u32(cmc->record_9 + 4) >= 16)
    {
        std::memcpy(&state->response_a, cmc->record_9 + 8, sizeof(float));
        std::memcpy(&state->response_b, cmc->record_9 + 12, sizeof(float));
    }
    ka_ulo_stats_key_table *table = store != nullptr ? ka_ulo_stats_store_key_table(store) : nullptr;
    if (table == nullptr)
        return ka_err_not_found;
    // Registers the percentile keys that ka_ulo_gbce_v2_percentile_levels looks up on each run.
    // The highlight key is needed only while that path is on.
    if (ka_ulo_tuning_row_insert_key(table, 0, state->p.dark_key) != ka_err_none ||
        ka_ulo_tuning_row_insert_key(table, 0, state->p.bright_key) != ka_err_none ||
        (!state->p.highlight_key_off && ka_ulo_tuning_row_insert_key(table, 0, state->p.highlight_key) != ka_err_none))
        return ka_err_not_found;
    return ka_err_none;
}

// Builds the state from the arena in a fixed order: clear it, take the tables, apply the tuning,
// then create the histories. Returns null when any step fails. Arena memory is not handed back
// here; the histories already created are destroyed.
ka_ulo_gbce_v2_state *ka_ulo_gbce_v2_init(ka_arena *arena, ka_ulo_tuning *tuning, ka_ulo_stats_store *store,
                                          ka_mkn *maker_note, const char *record_key)
{
    auto *s = static_cast<ka_ulo_gbce_v2_state *>(ka_arena_alloc(arena, sizeof(ka_ulo_gbce_v2_state)));
    if (s == nullptr)
        return nullptr;
    // Beyond safe nulls for the histories, the zeros are starting values: the scene tables begin
    // fully faded out and the run count begins at 0.
    std::memset(s, 0, sizeof(*s));
    auto table = [arena](uint32_t n) { return static_cast<float *>(ka_arena_alloc(arena, n * sizeof(float))); };
    s->cell_levels = table(ka_ulo_gbce_v2_max_cells);
    s->cell_contrast = table(ka_ulo_gbce_v2_max_cells);
    s->contrast_hist = table(kN);
    s->level_hist = table(kN);
    s->lc_density = table(kN);
    s->lc_lut = table(kN);
    s->filter_ring = table(ka_ulo_gbce_v2_ring);
    if (s->cell_levels == nullptr || s->cell_contrast == nullptr || s->contrast_hist == nullptr ||
        s->level_hist == nullptr || s->lc_density == nullptr || s->lc_lut == nullptr || s->filter_ring == nullptr)
        return nullptr;
    std::fill(s->cell_levels, s->cell_levels + ka_ulo_gbce_v2_max_cells, 0.0f);
    std::fill(s->cell_contrast, s->cell_contrast + ka_ulo_gbce_v2_max_cells, 0.0f);
    std::fill(s->contrast_hist, s->contrast_hist + kN, 0.0f);
    std::fill(s->level_hist, s->level_hist + kN, 0.0f);
    // No density before the first table; the table itself leaves every level unchanged.
    std::fill(s->lc_density, s->lc_density + kN, 0.0f);
    std::fill(s->lc_lut, s->lc_lut + kN, 1.0f);
    std::fill(s->filter_ring, s->filter_ring + ka_ulo_gbce_v2_ring, 0.0f);
    std::fill(std::begin(s->tone_map), std::end(s->tone_map), 1.0f);
    std::fill(std::begin(s->gain_curve), std::end(s->gain_curve), 1.0f);
    s->p.local_contrast_on = 1;
    s->p.scene_lut_on = 1;
    s->p.histogram_exponent_on = 1;
    s->time_constant = 1.0f;
    // Must come before the histories, whose depths are computed from the time constant it reads.
    if (ka_ulo_gbce_v2_set_tuning(s, store, tuning) != ka_err_none)
        return nullptr;
    // Depths allow 34 samples per second of the time constant, and at least one: 0.5 seconds gives
    // 17, and 34 for the double depth.
    const uint32_t d = std::max(1, static_cast<int32_t>(s->time_constant * 34.0f));
    const uint32_t d2 = std::max(1, static_cast<int32_t>(2.0f * s->time_constant * 34.0f));
    const int32_t modes[10] = {5, 0, 0, 0, 5, 0, 0, 2, 0, 0};
    const uint32_t depths[10] = {d, d, d, d2, d, d, d, 30, 30, d};
    for (uint32_t i = 0; i < 10; ++i)
    {
        *Histories(s, i) = ka_ulo_history_create_float(modes[i], depths[i], nullptr, 1);
        if (*Histories(s, i) == nullptr)
        {
            DestroyHistories(s);
            return nullptr;
        }
    }
    s->first_run = 1;
    s->maker_note = maker_note;
    s->record_key = record_key;
    return s;
}

// Releases only the histories. The state and its tables belong to the arena.
void ka_ulo_gbce_v2_deinit(ka_ulo_gbce_v2_state *state)
{
    if (state != nullptr)
        DestroyHistories(state);
}

// Gives the levels at two percentile keys as fractions of the histogram. The results start at 0
// and 1, the full range, and stay so when a conversion is missing; the auxiliary value is then not
// written.
void ka_ulo_gbce_v2_percentile_levels(ka_ulo_statistics *stats, float high_key, float low_key, float *low, float *high,
                                      float *auxiliary)
{
    *low = 0.0f;
    *high = 1.0f;
    auto fraction = [stats](const ka_ulo_stats_grid_conversion *c, float key) {
        const float n =
            c->plain != nullptr && c->plain->num_bins != 0 ? static_cast<float>(c->plain->num_bins) : 256.0f;
        const float v = ka_ulo_stats_lookup_float(stats, 0, key, c->luma_percentiles);
        return std::min(std::max(v, 0.0f), n) / n;
    };
    if (stats != nullptr && stats->num_inputs == 2)
    {
        const ka_ulo_stats_grid_conversion *c0 = ka_ulo_stats_get_rgbs_grid(stats, 0);
        const ka_ulo_stats_grid_conversion *c1 = ka_ulo_stats_get_rgbs_grid(stats, 1);
        if (c0 == nullptr || c1 == nullptr)
            return;
        float r = 1.0f / 256.0f;
        if (MultiExposure(stats))
        {
            const uint32_t p0 = ka_ulo_stats_get_exposure_product(stats, 0);
            const uint32_t p1 = ka_ulo_stats_get_exposure_product(stats, 1);
            // Brings the second input onto the first one's exposure. With products 100 and 400 the
            // ratio is 0.25, so a fraction of 0.8 there counts as 0.2 and wins against 0.15 of the
            // first input.
            r = p0 != 0 && p1 != 0 ? static_cast<float>(p0) / p1 : 1.0f;
        }
        if (r > 0.0f)
        {
            float h = std::max(fraction(c1, high_key) * r, fraction(c0, high_key));
            // Lifts a very low upper level a quarter of the way to 1 / 32, so a nearly black frame
            // is stretched less: 0.01 becomes about 0.0153.
            if (h < 0.03125f)
                h = h + (0.03125f - h) * 0.25f;
            *high = h;
            *low = std::min(fraction(c1, low_key) * r, fraction(c0, low_key));
            if (auxiliary != nullptr)
                *auxiliary = fraction(c0, high_key);
        }
        return;
    }
    const ka_ulo_stats_grid_conversion *c = ka_ulo_stats_get_rgbs_grid(stats, ka_ulo_stats_middle_index(stats));
    if (c == nullptr)
        return;
    float h = fraction(c, high_key), l = fraction(c, low_key);
    if (stats->level_scale > 0.0001f)
    {
        h = Clamp(h * stats->level_scale, 0.0f, 1.0f);
        l = Clamp(l * stats->level_scale, 0.0f, 1.0f);
    }
    *high = h;
    *low = l;
    if (auxiliary != nullptr)
        *auxiliary = h;
}

// Gathers what the core needs from the frame: brightness, target mean and the dark and bright
// levels. It changes neither the state nor its histories; smoothing is left to ka_ulo_gbce_v2_run.
ka_err ka_ulo_gbce_v2_scene_levels(ka_ulo_statistics *stats, ka_ulo_gbce_v2_state *state, ka_ulo_gbce_v2_levels *levels)
{
    if (stats == nullptr || state == nullptr || levels == nullptr)
        return ka_err_argument;
    if (stats->inputs == nullptr || stats->num_inputs == 0 ||
        InputGrid(stats, ka_ulo_stats_middle_index(stats)) == nullptr)
        return ka_err_corrupted;
    const ka_ulo_gbce_v2_params &p = state->p;
    *levels = {};
    const float b = std::max(ka_ulo_stats_get_scene_brightness(stats), 0.001f);
    levels->brightness = b;
    levels->bright_scene = b >= p.bright_threshold ? 1 : 0;
    const float x = Clamp((std::min(std::max(b, p.bright_lo), p.bright_hi) - p.bright_lo) /
                              std::max(p.bright_hi - p.bright_lo, 1.0f),
                          0.0f, 1.0f);
    const uint32_t n = p.target_lut_length;
    float v = 0.5f;
    if (state->target_lut != nullptr && n != 0)
    {
        if (x < 1.0f && n > 1)
        {
            const float pos = (n - 1) * x;
            // Kept at n - 2 or less so that entry i + 1 exists. With 5 entries and x at 0.6 the
            // position is 2.4, so entries 2 and 3 are mixed by 0.6 and 0.4.
            const uint32_t i = std::min(static_cast<uint32_t>(pos), n - 2);
            const float f = pos - i;
            v = (1.0f - f) * state->target_lut[i] + f * state->target_lut[i + 1];
        }
        else
            v = state->target_lut[n - 1];
    }
    levels->target = Clamp((p.target_gain * 2.5f + 1.0f) * v, 0.01f, 0.99f);
    levels->dark = 0.0f;
    levels->bright = 1.0f;
    levels->range = 1.0f;
    if (!p.fixed_levels)
    {
        float lo = 0.0f, hi = 1.0f;
        ka_ulo_gbce_v2_percentile_levels(stats, p.bright_key, p.dark_key, &lo, &hi, nullptr);
        levels->dark = lo;
        levels->bright = hi;
        // Taken before the caps below widen the levels, so the low-range fade judges the scene's
        // measured range and not the one used for the curve.
        levels->range = Clamp(hi - lo, 0.0f, 1.0f);
    }
    const float a = p.cap_breaks[0], bb = p.cap_breaks[1], c = p.cap_breaks[2];
    if (p.bright_threshold > 0.0f)
    {
        // Full caps unless a scene below the threshold is weighed along ordered breakpoints.
        float w = 1.0f;
        // The weight runs through the three breakpoints to 1 at the threshold. For breakpoints 100
        // and 200 with weights 0.2 and 0.6, a brightness of 150 gives 0.4. The equal cases are
        // taken apart so that no span of zero is divided by.
        if (!levels->bright_scene && a <= bb && bb <= c && c <= p.bright_threshold)
        {
            const float s = levels->brightness;
            if (s <= a)
                w = p.cap_weights[0];
            else if (s <= bb)
                w = bb == a ? p.cap_weights[0]
                            : p.cap_weights[0] + (p.cap_weights[1] - p.cap_weights[0]) * (s - a) / (bb - a);
            else if (s <= c)
                w = p.cap_weights[1];
            else
                w = p.bright_threshold == c
                        ? p.cap_weights[1]
                        : p.cap_weights[1] + (1.0f - p.cap_weights[1]) * (s - c) / (p.bright_threshold - c);
        }
        // The caps can only widen the range: dark moves down and bright moves up. With dark 0.1, a
        // ceiling of 0.02 and w at 0.5 the result is 0.06.
        levels->dark = std::min(levels->dark, w * p.dark_ceiling + (1.0f - w) * levels->dark);
        levels->bright = std::max(levels->bright, w * p.bright_floor + (1.0f - w) * levels->bright);
    }
    else if (levels->bright_scene)
    {
        levels->dark = std::min(levels->dark, p.dark_ceiling);
        levels->bright = std::max(levels->bright, p.bright_floor);
    }
    return ka_err_none;
}

ka_err ka_ulo_gbce_v2_compute(ka_ulo_statistics *stats, const ka_ulo_gbce_v2_levels *levels,
                              ka_ulo_gbce_v2_state *state, float *report)
{
    if (state == nullptr)
        return ka_err_argument;
    if (stats == nullptr || levels == nullptr)
        return ka_err_corrupted;
    Call k{};
    k.d = levels->dark;
    k.b = levels->bright;
    k.t = levels->target;
    k.range0 = levels->range;
    k.brightness = levels->brightness;
    k.R = k.b - k.d;
    // A level range of nothing cannot be stretched: the curve keeps the smallest range the tone map resolves.
    if (!(k.R > 1.0f / kN))
        k.R = 1.0f / kN;
    k.q = stats->level_scale > 0.0001f ? stats->level_scale : 1.0f;
    const ka_err e = Estimate(stats, state, k, report);
    // The linear curve is complete at this point, and on an error the later stages have no
    // measured values to work with.
    if (e != ka_err_none || state->p.linear_stretch_only)
        return e;
    Limits(stats, state, k, report);
    Curve(stats, state, k, report);
    // With an exposure shift set, the scale fed back earlier stays unchanged.
    if (state->ev_shift == 0.0f)
        Feedback(stats, state, k, report);
    return ka_err_none;
}

// Runs one frame: measures the levels, smooths them, calls the core and publishes the map. The
// output points into the state and is valid only until the next run rewrites it.
ka_err ka_ulo_gbce_v2_run(ka_ulo_statistics *stats, ka_ulo_gbce_v2_state *state)
{
    if (state == nullptr)
        return ka_err_argument;
    ka_ulo_gbce_output &out = state->output;
    if (stats == nullptr)
    {
        std::fill(std::begin(state->tone_map), std::end(state->tone_map), 1.0f);
        out.tone_map_lut = state->tone_map;
        out.tone_map_lut_size = kN;
        return ka_err_none;
    }
    if (std::fabs(state->ev_shift) > 0.0001f || MultiExposure(stats))
        stats->level_scale = 1.0f;
    // Gives a merged-exposure start a past of neutral exponents, so that the first curves come in
    // gradually.
    if (state->first_run && stats->num_inputs == 2 && MultiExposure(stats))
        Fill(state->final_exponent_history, 1.0f);
    state->first_run = 0;
    // The first ten runs hand out no tone map and push nothing into the level histories; the
    // eleventh is the first to compute.
    if (state->p.disabled || state->run_count < 10)
    {
        if (state->run_count < 10)
            ++state->run_count;
        out.tone_map_lut = nullptr;
        out.tone_map_lut_size = 0;
        return ka_err_none;
    }
    ka_ulo_gbce_v2_levels levels{};
    if (ka_ulo_gbce_v2_scene_levels(stats, state, &levels) != ka_err_none)
        return ka_err_corrupted;
    ka_ulo_gbce_v2_report report = {};
    const ka_ulo_gbce_v2_params &p = state->p;
    report[0] = levels.dark;
    report[1] = levels.bright;
    report[2] = levels.target;
    report[3] = levels.brightness;
    report[4] = p.toe_log_scale;
    report[5] = p.bright_key;
    report[6] = p.dark_key;
    report[7] = p.scene_breaks[0];
    report[8] = p.scene_breaks[2];
    report[9] = p.scene_breaks[3];
    report[10] = p.scene_breaks[1];
    report[11] = p.lc_strength;
    report[23] = p.local_contrast_on;
    report[24] = p.histogram_exponent_on;
    report[29] = p.low_range_limit;
    report[30] = levels.range;
    report[34] = 1.0f;
    const uint64_t ts = stats->frame_timestamp;
    if (stats->brightness_check)
    {
        const float f = Filtered(state->brightness_history);
        // Compares the new brightness with the smoothed one, so it must stay ahead of the push
        // below. A change by more than 1.5 times in either direction starts a hold of eight frames
        // for the exponent.
        if (f > 0.0f && levels.brightness > 0.0f && (levels.brightness / f > 1.5f || f / levels.brightness > 1.5f))
            state->hold_countdown = 8;
    }
    Push(state->target_history, levels.target, ts, state->time_constant_us, kMinCount);
    Push(state->brightness_history, levels.brightness, ts, state->time_constant_us, kMinCount);
    levels.target = Filtered(state->target_history);
    levels.brightness = Filtered(state->brightness_history);
    const bool flash_frame = stats->flashes != nullptr && stats->num_flashes != 0 &&
                             (stats->flashes[0].status == 2 || stats->flashes[0].status == 3);
    // A frame lit by the flash uses its own levels unsmoothed and empties both histories, so that
    // neither the frames before nor the flash frame itself affect the levels that follow.
    if (flash_frame)
    {
        ka_ulo_history_reset_float(state->dark_history, nullptr);
        ka_ulo_history_reset_float(state->bright_history, nullptr);
    }
    else
    {
        // Ten times the time constant, so these levels move more slowly than the others. The
        // product is formed in 64 bits and limited before it is narrowed.
        const uint32_t window = std::max<uint32_t>(
            1, static_cast<uint32_t>(std::min<uint64_t>(uint64_t{state->time_constant_us} * 10, UINT32_MAX)));
        Push(state->dark_history, levels.dark, ts, window, 1);
        Push(state->bright_history, levels.bright, ts, window, 1);
        levels.dark = Filtered(state->dark_history);
        levels.bright = Filtered(state->bright_history);
    }
    levels.dark_high = levels.dark > 0.2f ? 1 : 0;
    levels.target = Clamp(levels.target, 0.0f, 1.0f);
    levels.dark = Clamp(levels.dark, 0.0f, 1.0f);
    // Leaves some room above the measured bright level, after smoothing so that the margin does
    // not build up in the history: 0.5 becomes about 0.522.
    levels.bright = Clamp(levels.bright * 1.0445f, 0.0f, 1.0f);
    // A frame the core cannot measure (no grid, or one larger than the cell table) keeps the last tone map.
    const bool computed = ka_ulo_gbce_v2_compute(stats, &levels, state, report) == ka_err_none;
    out.tone_map_lut = state->tone_map;
    out.tone_map_lut_size = kN;
    if (!computed)
        return ka_err_none;
    // Saved only on frames without a requested hold, so that a long hold keeps repeating the
    // values from before it.
    if (stats->region_hold == 0)
    {
        for (int i = 0; i < 6; ++i)
            state->held_values[i] = report[kHeldSlots[i]];
    }
    if (state->maker_note != nullptr)
    {
        ka_mkn_add_record(state->maker_note, ka_mkn_format_f32, ka_ulo_mkn_gbce_v2_report, report,
                          ka_ulo_gbce_v2_report_size, nullptr);
        float samples[32];
        // Every 64th entry, from 0 to 1984, which keeps the record at 32 values.
        for (int i = 0; i < 32; ++i)
            samples[i] = state->tone_map[64 * i];
        ka_mkn_add_record(state->maker_note, ka_mkn_format_f32, ka_ulo_mkn_gbce_v2_tone_map, samples, 32, nullptr);
    }
    return ka_err_none;
}
