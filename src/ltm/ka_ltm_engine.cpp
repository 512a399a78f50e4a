// The two engine-driven types of local tone mapping: a per-pixel gain map with a global curve (type 0) and a
// global power-log curve with a defog or equalisation gain lookup (type 11), both on the frame's luminance
// statistics record.
#include "ltm/ka_ltm_internal.h"
#include "ltm/tme_internal.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

namespace
{
// min(trunc(0.1^(1/(60 T)) * 32768), 32767): the weight that lets a step decay to a tenth in T seconds at 60 fps.
uint16_t SmoothingWeight(double seconds)
{
    // The negated comparison sends NaN as well as zero and negative times to weight 0, and keeps
    // the division below from seeing them.
    if (!(seconds > 0.0))
        return 0;
    // One second gives 0.1^(1/60) = 0.96235, which scales to 31534. Long times approach 1.0 and
    // stop at 32767, the largest Q15 weight.
    return static_cast<uint16_t>(tme::TruncSat(std::pow(0.1, 1.0 / (60.0 * seconds)) * 32768.0, 0, 32767));
}

// Truncates to Q15: 0.5 gives 16384, 1.0 would give 32768 and is held at 32767, and negative
// weights become 0.
uint16_t Q15Weight(float v)
{
    return static_cast<uint16_t>(tme::TruncSat(v * 32768.0f, 0, 32767));
}

// Offset knots 0, 0, 1, 3, 7, ..., 16383, 32767, 32767 (knots 0..17), then 0.
void SetOffsetKnots(tme_curve *curve)
{
    // Clears the whole array first, so that knot 0 and knots 18 to 31 are 0 after the writes
    // below.
    for (int k = 0; k < 32; ++k)
        curve->x[k] = 0;
    // Knot k sits at 2^(k-1) - 1, so the bit width of a value is the index of its segment. The
    // value 100 is 7 bits wide and lies 37 above knot 7 at 63. The value mapping in
    // ka_ltm_run_curve depends on this spacing.
    for (int k = 1; k <= 16; ++k)
        curve->x[k] = static_cast<uint16_t>((1u << (k - 1)) - 1);
    curve->x[17] = 32767;
}

// Output equals input: slope 1 with shift 0 adds the distance from a knot unchanged. The last knot
// is 32256, and end closes the range at 32767.
void IdentityLookup(tme_lookup *lookup)
{
    for (uint32_t j = 0; j < 64; ++j)
    {
        lookup->y[j] = 512 * j;
        lookup->x[j] = 512 * j;
        lookup->slope[j] = 1;
    }
    lookup->end = 32767;
    lookup->index_shift = 9;
    lookup->slope_shift = 0;
}
} // namespace

void ka_ltm_engine_params(const ka_ltm_config *config, const ka_ltm_input *input, uint32_t frame_count, float r,
                          float g_l, tme_frame_params *p)
{
    const uint32_t *e = config->engine;
    // Fields not assigned below stay zero, so a new field of the struct starts at zero too.
    std::memset(p, 0, sizeof(*p));
    auto u16 = [](uint32_t v) { return static_cast<uint16_t>(v); };
    // Stays 0 for frame counts 0 to 2 and reaches 1 at count 3. The temporal parameters and the
    // curve type use the same offset.
    p->warmup = frame_count > 2 ? frame_count - 2 : 0;
    p->log_offset_pct = u16(e[0]);
    p->noise_level = u16(e[1]);
    p->local_strength = u16(e[2]);
    p->contrast = u16(e[3]);
    // The contrast bounds shrink with a negative exposure value and mirror for contrast above neutral.
    const double k = std::min(std::exp2(input->ev / 2.0), 1.0);
    // An exposure value of -2 gives k = 0.5, so a bound of 8000 becomes 4000. Zero and positive
    // values give k = 1 and leave the words as configured.
    const uint32_t a = static_cast<uint32_t>(e[4] * k);
    const uint32_t b = static_cast<uint32_t>(e[5] * k);
    const uint32_t pv = static_cast<uint32_t>(e[7] * k);
    if (p->contrast <= 16384)
    {
        p->contrast_min = u16(a);
        p->contrast_max = u16(b);
        p->contrast_pivot = u16(pv);
    }
    else
    {
        // Mirroring reverses the order, so the new minimum comes from the old maximum: b = 20000
        // gives 12767. Capping each bound at 32767 first keeps the unsigned subtraction from
        // wrapping.
        p->contrast_min = u16(32767 - std::min<uint32_t>(b, 32767));
        p->contrast_max = u16(32767 - std::min<uint32_t>(a, 32767));
        p->contrast_pivot = u16(32767 - std::min<uint32_t>(pv, 32767));
    }
    p->contrast_reserved = u16(e[6]);
    p->manual_exposure = u16(e[8]);
    p->max_gain = u16(e[9]);
    // The configured time is in 1/8192 s. A positive light[1] replaces it, and it also sets the
    // motion weight of the percentiles, which copies the mean's weight.
    double mean_seconds = e[10] / 8192.0;
    if (input->light != nullptr && input->light[1] > 0.0f)
        mean_seconds = input->light[1];
    p->mean_smoothing = SmoothingWeight(mean_seconds);
    p->pct_smoothing_motion = p->mean_smoothing;
    p->tone_blend = u16(e[11]);
    p->power_mode = u16(e[12]);
    p->gamma_pct = u16(e[13]);
    p->log_offset_scale = u16(e[14]);
    p->log_offset_max = u16(e[15]);
    p->log_offset_fixed_mode = u16(e[16]);
    p->log_offset_fixed = u16(e[17]);
    p->contrast_iterations = u16(e[18] + 1);
    // Q15 fraction to percent: 16384 becomes 50.
    p->percentile = static_cast<float>(e[19]) * 100.0f / 32768.0f;
    p->target_mean = u16(e[20]);
    p->exposure_ref = u16(e[21]);
    p->confidence_hi = static_cast<float>(e[22]) / 2048.0f;
    p->confidence_lo = static_cast<float>(e[23]) / 2048.0f;
    p->pct_smoothing_still = SmoothingWeight(e[24] / 8192.0);
    // Zero is handled apart because it would be a divisor. A word of 32768 (1.0) gives 2048, and
    // words of 2048 or less reach the cap of 32767, which keeps the result within 16 bits.
    p->motion_sensitivity = e[25] == 0 ? 32767 : u16(std::min(2048.0 / (e[25] / 32768.0), 32767.0));
    p->gain_report_mode = u16(e[26]);
    // 8192 is neutral for these strengths and gives 0. A word of 16384 gives 0.01 here, and
    // strength_down runs the other way, positive for words below 8192.
    p->strength_up = (static_cast<float>(e[27]) / 8192.0f - 1.0f) / 100.0f;
    p->strength_down = (1.0f - static_cast<float>(e[28]) / 8192.0f) / 100.0f;
    p->gain_strength = static_cast<float>(e[29]) / 8192.0f - 1.0f;
    p->static_mode = u16(e[30]);
    p->grid_smooth_mode = u16(e[31]);
    p->grid_smooth_weight = u16(e[32]);
    p->grid_smooth_threshold = u16(e[33]);
    p->target_high = 32767;
    p->noise_divisor = 2;
    p->level_weight[0] = 0.0f;
    p->level_weight[1] = 0.0f;
    p->level_weight[2] = 1.0f;
    p->strength_pct = input->strength_pct;
    p->base_gain = 1.0f;
    p->ev_gain = std::exp2(input->ev);
    p->fixed_gain_mode = 0;
    p->gain_report_scale = r;
    if (e[34] != 0)
    {
        p->base_gain = g_l;
        if (input->light != nullptr && input->light[0] >= 1.0f)
            p->fixed_gain_mode = 1;
    }
    // Has to follow the block above, because it overrides the base gain set there. The fixed-gain
    // mode chosen there is kept.
    if (e[8] == 1)
    {
        p->power_mode = 0;
        p->base_gain = 1.0f;
    }
}

void ka_ltm_temporal_params(const ka_ltm_config *config, uint32_t frame_count, float g_l, float gain,
                            tme_temporal_params *tp)
{
    const uint32_t *t = config->temporal;
    *tp = tme_temporal_params{};
    tp->frame_index = frame_count > 2 ? frame_count - 2 : 0;
    tp->diff_decay = static_cast<uint16_t>(t[0]);
    tp->shift_threshold = static_cast<float>(t[1]) / 32768.0f;
    tp->smooth_kernel = static_cast<uint16_t>(t[2]);
    tp->temporal_weight = static_cast<uint16_t>(t[3]);
    // The map's gain is the frame gain scaled by the exposure gain, both single precision, in eighths.
    const float scaled = g_l * gain;
    // A gain that is not finite counts as 0, and the clamp then makes it 1, so the map gain is
    // never zero. A scaled gain of 100.5 gives 100 >> 3 = 12, and one below 8 gives 1.
    const int64_t whole = std::isfinite(scaled) ? tme::TruncSat(scaled, 0, 2147483647) : 0;
    tp->map_gain = static_cast<uint16_t>(std::clamp<int64_t>(whole >> 3, 1, 65535));
}

// Runs the engine on the state's luminance plane, then the optional temporal pass over the gain
// map, and last the level gains. The luminance plane and its size must be set in the state before
// the call.
void ka_ltm_run_gain_map(ka_ltm_state *state, const ka_ltm_input *input)
{
    const ka_ltm_luma_stats *stats = input->luma_stats;
    const ka_ltm_exposure_values ev = ka_ltm_exposure_values_of(input->exposure);
    tme_frame_params params;
    ka_ltm_engine_params(&state->config, input, state->frame_count, ev.r, ev.g_l, &params);

    const uint32_t w = state->luma.width, h = state->luma.height;
    const uint32_t n = w * h;
    // Counted in u16 elements, like the capacity. A 4 x 3 frame needs 12 + (5 * 4 + 4) * 4 = 108.
    // The sum is 64-bit so that it can be compared with the capacity before it is narrowed.
    const uint64_t rule = n + (static_cast<uint64_t>(w + 1) * (h + 1) + w) * 4;
    const uint32_t capacity = ka_ltm_core_scratch_bytes / sizeof(uint16_t);
    tme_frame_buffers frame{};
    frame.image = state->luma.plane;
    frame.tone = state->planes->gain_map;
    frame.work = state->core.scratch;
    frame.height = static_cast<uint16_t>(h);
    frame.width = static_cast<uint16_t>(w);
    // The engine gets pointers into the state, so the smoothed mean and percentile carry over from
    // one frame to the next.
    frame.prev_mean = &state->core.cells[0];
    frame.mean_state = &state->core.cells[1];
    frame.pct_state = &state->core.cells[2];
    // A frame whose base layer would not fit the scratch gets the engine's neutral gain map.
    frame.work_size = static_cast<uint32_t>(std::min<uint64_t>(rule, capacity));
    frame.curve = &state->planes->curve;
    frame.gain_out = &state->result->gain;
    frame.confidence_out = &state->result->confidence;
    tme_run_frame(&params, &frame);

    // Needs the frame run above to have finished, since it works on the gain map and scales by the
    // gain that run stored in the result.
    if (params.static_mode == 1)
    {
        tme_temporal_params tp{};
        ka_ltm_temporal_params(&state->config, state->frame_count, ev.g_l, state->result->gain, &tp);

        // One u16 area is cut into three planes of n, two pairs of column and row profiles, and
        // four single cells: 3n + 2w + 2h + 4 elements. For 4 x 3 the planes start at 0, 12 and
        // 24, the profiles at 36, 40, 43 and 47, and the cells at 50. The offsets follow the frame
        // size, so history kept here only lines up while the size stays the same.
        uint16_t *area = state->core.temporal;
        tme_temporal_buffers tb{};
        tb.cur = state->planes->gain_map;
        tb.prev = area;
        tb.prev_out = area + n;
        tb.diff = reinterpret_cast<int16_t *>(area + 2 * n);
        tb.col_profile = reinterpret_cast<int16_t *>(area + 3 * n);
        tb.row_profile = reinterpret_cast<int16_t *>(area + 3 * n + w);
        tb.col_profile_prev = reinterpret_cast<int16_t *>(area + 3 * n + w + h);
        tb.row_profile_prev = reinterpret_cast<int16_t *>(area + 3 * n + 2 * w + h);
        uint16_t *cells = area + 3 * n + 2 * w + 2 * h;
        tb.acc_shift_x = cells;
        tb.acc_shift_y = cells + 1;
        tb.prev_shift_x = cells + 2;
        tb.prev_shift_y = cells + 3;
        tb.scratch = state->core.scratch;
        // The area was divided by the size of the state's luminance plane, so the statistics
        // record must have the same width and height.
        tb.height = static_cast<uint16_t>(stats->height);
        tb.width = static_cast<uint16_t>(stats->width);
        tb.scratch_size = 3 * n;
        tme_run_temporal(&tp, &tb);
    }

    const tme_level_planes level{stats->level, state->planes->level_gain, static_cast<uint16_t>(stats->width),
                                 static_cast<uint16_t>(stats->height)};
    // Runs whether or not the temporal pass did, on the record's level plane rather than the
    // luminance plane. Only the low 16 bits of the level count are used.
    tme_gain_from_level(state->config.level_count & 0xFFFF, &level);
}

// Order matters: the curve gives the mapped plane, the lookup is built from that plane, and the
// reported gain is measured through both.
ka_err ka_ltm_run_curve(ka_ltm_state *state, const ka_ltm_input *input)
{
    const ka_ltm_curve_block &cb = state->config.curve;
    const ka_ltm_defog_block &db = state->config.defog;
    ka_tme_handle *tme = state->tme;
    ka_ltm_planes *out = state->planes;
    const ka_ltm_luma_stats *stats = input->luma_stats;
    // Also rejects NaN, and returns before any output or history is touched. The division for k
    // below relies on it.
    if (!(std::fabs(cb.motion_norm) >= 0.0001f))
        return ka_err_argument;
    const uint16_t q_m = Q15Weight(cb.mean_weight);
    const uint16_t q_s = Q15Weight(cb.still_weight);
    const uint16_t q_l = Q15Weight(db.lookup_weight);
    // motion_norm is the step of the mean, as a fraction of full range, that counts as full
    // motion. At 0.25, k is 8192 and a step of 8192 gives a measure of 32768. Values of 0.0625 and
    // less all end at the cap.
    const auto k = static_cast<uint32_t>(tme::TruncSat(2048.0f / cb.motion_norm, 0, 32767));
    const uint32_t warmup = state->frame_count > 2 ? state->frame_count - 2 : 0;

    out->blend_skip = cb.blend_off;
    // A lift gain of 1.0 is 256, and gains of 8 and more saturate at 2048.
    out->lift = static_cast<uint32_t>(tme::RoundSat(cb.lift_gain * 256.0, 0, 2048));
    out->defog_on = db.defog_enable != 0 && db.lookup_off == 0 ? 1 : 0;
    out->defog_value = out->defog_on ? db.defog_level : 0.0f;

    const uint32_t w = stats->width, h = stats->height;
    const uint32_t n = w * h;
    const uint16_t *input_plane = stats->level;
    tme_curve *curve = &out->curve;
    uint16_t *mapped = tme->plane[0];
    // With the curve off, an identity curve is stored and the input copied, so the later steps
    // find a filled curve and mapped plane either way. The smoothed values in cell1 to cell5 are
    // not updated on this path.
    if (cb.curve_off != 0)
    {
        std::memset(curve, 0, sizeof(*curve));
        SetOffsetKnots(curve);
        for (int i = 0; i < 32; ++i)
        {
            curve->y[i] = curve->x[i];
            curve->slope[i] = 1;
        }
        curve->end = 32767;
        curve->last_segment = 10;
        curve->shift = 0;
        std::memcpy(mapped, input_plane, n * sizeof(uint16_t));
    }
    else
    {
        // Mean and percentiles of the input, smoothed over time with a weight that follows the mean's motion.
        float sum = 0.0f;
        for (uint32_t i = 0; i < n; ++i)
            sum += input_plane[i];
        const uint32_t m = static_cast<uint32_t>(tme::RoundSat(sum / static_cast<float>(n), 0, 65535));
        // The order high, low, middle must match the reads from pct below. It differs from the
        // order of the curve parameters further down.
        const float percents[3] = {cb.pct_high * 100.0f, cb.pct_low * 100.0f, cb.pct_mid * 100.0f};
        uint16_t pct[3];
        tme_percentiles_u16(input_plane, n, percents, pct, 3);
        const uint16_t p_hi = pct[0], p_lo = pct[1], p_mid = pct[2];
        const uint16_t m_s = tme_blend_q15(m, *tme->cell1, q_m, warmup);
        // cell2 still holds the previous frame's smoothed mean here, so the cells may only be
        // stored after this. During warm-up there is no usable previous mean and the motion is
        // taken as 0.
        const int32_t d = static_cast<int32_t>(m_s) - (warmup != 0 ? *tme->cell2 : m_s);
        // A large step saturates the motion measure instead of wrapping it.
        const uint32_t q = std::min<uint32_t>((static_cast<uint32_t>(std::abs(d)) * k + 1024) >> 11, 32768);
        const uint32_t u = 32768 - q;
        // Mixes the still weight and the motion weight by stillness u. With a measure of 4000, u
        // is 28768, and weights of 32000 still and 16000 moving give 30047. Only the high
        // percentile uses this weight; the other two keep the mean's.
        const uint32_t wt = std::min<uint32_t>((u * q_s + (32768 - u) * q_m + 16384) >> 15, 32767);
        const uint16_t hi_s = tme_blend_q15(p_hi, *tme->cell3, wt, warmup);
        const uint16_t lo_s = tme_blend_q15(p_lo, *tme->cell4, q_m, warmup);
        const uint16_t mid_s = tme_blend_q15(p_mid, *tme->cell5, q_m, warmup);
        *tme->cell1 = m_s;
        *tme->cell2 = m_s;
        *tme->cell3 = hi_s;
        *tme->cell4 = lo_s;
        *tme->cell5 = mid_s;

        std::memset(curve, 0, sizeof(*curve));
        SetOffsetKnots(curve);
        curve->end = 32767;
        curve->last_segment = 10;
        const float params[6] = {cb.pct_mid,     cb.pct_high,    cb.pct_low,
                                 cb.detail_gain, cb.curve_gamma, cb.curve_headroom};
        tme_build_power_log_curve(curve, hi_s / 32767.0f, lo_s / 32767.0f, mid_s / 32767.0f, params);

        // For v = 100 the segment is 7 and delta is 37, which is multiplied by the slope, shifted
        // and added to the knot's y. Zero has bit width 0 and is sent to segment 1. The table loop
        // below repeats this arithmetic, so a change to one must be made in both.
        auto map_value = [curve](uint32_t v) {
            const uint32_t seg = v == 0 ? 1 : std::min<uint32_t>(std::bit_width(v), 16);
            const int32_t delta = static_cast<int16_t>(static_cast<int32_t>(v) - curve->x[seg]);
            const int32_t t = std::clamp((delta * curve->slope[seg]) >> curve->shift, -32768, 32767);
            const int32_t o = static_cast<int32_t>(curve->y[seg]) + t;
            return static_cast<uint16_t>(o < 1 ? 0 : std::min(o, 32767));
        };
        // The mapped value depends on the input value alone: each value up to the plane's largest is mapped once,
        // then every sample reads its value's entry. Without room for the table every sample is mapped.
        uint16_t top = 0;
        for (uint32_t i = 0; i < n; ++i)
            top = std::max(top, input_plane[i]);
        auto table = std::unique_ptr<uint16_t[]>(new (std::nothrow) uint16_t[static_cast<size_t>(top) + 1]);
        if (!table)
        {
            for (uint32_t i = 0; i < n; ++i)
                mapped[i] = map_value(input_plane[i]);
        }
        else
        {
            // Segment by segment (the values of one bit width share a knot), so that each run of values maps
            // lane by lane with the knot's values held.
            for (uint32_t seg = 1; seg <= 16; ++seg)
            {
                // Segment 1 takes both 0 and 1, as map_value does. With a largest value of 100,
                // segment 7 covers 64 to 100, and segment 8 would start at 128, so its loop does
                // not run.
                const uint32_t first = seg == 1 ? 0 : 1u << (seg - 1);
                const uint32_t last = std::min<uint32_t>(top, (1u << seg) - 1);
                const int32_t x = curve->x[seg], slope = curve->slope[seg], y = curve->y[seg];
                const uint32_t shift = curve->shift;
                // Inside this loop out is the table and hides the planes pointer of the same name.
                uint16_t *__restrict out = table.get();
                for (uint32_t v = first; v <= last; ++v)
                {
                    const int32_t delta = static_cast<int16_t>(static_cast<int32_t>(v) - x);
                    const int32_t t = std::clamp((delta * slope) >> shift, -32768, 32767);
                    const int32_t o = y + t;
                    out[v] = static_cast<uint16_t>(o < 1 ? 0 : std::min(o, 32767));
                }
            }
            for (uint32_t i = 0; i < n; ++i)
                mapped[i] = table[input_plane[i]];
        }
    }

    if (cb.blend_off == 0)
        tme_blend_filtered(mapped, tme->plane[2], tme->plane[1], static_cast<uint16_t>(h), static_cast<uint16_t>(w),
                           cb.detail_gain, cb.lift_gain);

    const float e = std::exp2(input->ev);
    // Switching the lookup off wins over enabling defog. On this path the previous curve in tail
    // is left as it was.
    if (db.lookup_off != 0)
    {
        IdentityLookup(&out->lookup);
    }
    else if (db.defog_enable != 0)
    {
        const ka_ltm_defog_buffers buffers{tme->plane[3], tme->plane[4], reinterpret_cast<float *>(tme->double_plane)};
        // tail holds the previous frame's curve for this branch and the equalisation branch alike,
        // so the first frame after a switch between them blends from the other's last curve.
        ka_ltm_defog_curve(stats, &db, tme->tail, mapped, &out->lookup, &buffers, q_l, e, warmup);
    }
    else
    {
        ka_ltm_equalisation_curve(stats, tme->tail, mapped, tme->plane[2], &out->lookup, q_l, e, db.eq_cap, db.eq_gain,
                                  warmup);
    }

    const ka_ltm_exposure_values ev = ka_ltm_exposure_values_of(input->exposure);
    // Measured on the unmapped input through the curve and the lookup, so both must be complete by
    // now.
    const float g =
        tme_gain_at_log_mean(input_plane, static_cast<uint16_t>(h), static_cast<uint16_t>(w), curve, &out->lookup);
    // e falls below the limit for exposure values under about -13.3. The curve, lookup and history
    // have been updated by then, and only the result's gain keeps its old value.
    if (!(std::fabs(ev.r) >= 0.0001f) || !(std::fabs(e) >= 0.0001f))
        return ka_err_argument;
    // Takes out the exposure gain and the ratio r: g = 4 with e = 2 and r = 1 reports 2.
    state->result->gain = g / (e * ev.r);
    return ka_err_none;
}
