/*
 * Builds a gamma curve and an optional tone map for each frame from tuning rows and image
 * statistics. Initialisation loads the tuning into an arena-held state and creates six histories;
 * each run then measures the frame, derives a curve start, end and row blend, smooths them through
 * those histories, and renders the tables. The output points into the state's own arrays, so the
 * next run overwrites what an earlier one handed out. The state also keeps pointers into the
 * tuning's curve rows, so the tuning has to outlive it.
 */
#include "ulo/gbce/ka_ulo_gbce.h"

#include "imath/ka_ulo_history.h"
#include "ulo/stats/ka_ulo_stats.h"
#include "ulo/tuning/ka_ulo_tuning.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

// Output levels at which build_curve ends its straight toe and begins its straight shoulder; init
// copies both into the params.
constexpr float kToeLevel = 0.0157f;
constexpr float kShoulderLevel = 0.9882f;
constexpr uint32_t kMinCount = 4;

// Record 258 word at a record byte offset (the parsed words start at byte 8).
uint16_t Word(const ka_ulo_gbce_tuning &g, uint32_t byte)
{
    // Byte 34 gives words[13]. An offset below 8 would wrap the unsigned subtraction and index far
    // outside the array.
    return g.words[(byte - 8) / 2];
}

// Keeps the upper byte of a 16-bit fraction, so 0x8000 becomes 128 and 0xFFFF becomes 255.
int32_t Level8(uint16_t word)
{
    return static_cast<int32_t>((static_cast<uint32_t>(word) * 256u) >> 16);
}

// 0 at or below lo, full at or above hi, in 64ths between (product first).
int32_t Ramp64(int32_t x, int32_t lo, int32_t hi)
{
    // These two exits also protect the division: once both are passed, lo < x < hi holds, so equal
    // or reversed limits cannot produce a zero divisor.
    if (x <= lo)
        return 0;
    if (x >= hi)
        return 64;
    return (x - lo) * 64 / (hi - lo);
}

// Maps strength -5..5 linearly onto a mean output target of 0.1..0.25; a strength of 0 gives
// 0.175.
float ToneTarget(float strength)
{
    if (strength >= 5.0f)
        return 0.25f;
    if (strength <= -5.0f)
        return 0.1f;
    return (strength + 5.0f) / 10.0f * 0.15f + 0.1f;
}

void DestroyHistories(ka_ulo_gbce_v1_state *s)
{
    for (ka_ulo_history *&h : s->histories)
    {
        ka_ulo_history_destroy(h);
        h = nullptr;
    }
}

// Turns an area fraction into a curve weight: 0.015 gives 0, 0.0225 gives 0.5, and 0.03 or more
// gives 1.
float RegionRamp(float f)
{
    if (f <= 0.015f)
        return 0.0f;
    return f >= 0.03f ? 1.0f : (f - 0.015f) / 0.015f;
}

// Returns 0 when the denominator's exposure product is zero, which callers must handle before
// dividing by the result.
float ExposureRatio(ka_ulo_statistics *stats, uint32_t numerator, uint32_t denominator)
{
    const uint32_t d = ka_ulo_stats_get_exposure_product(stats, denominator);
    return d != 0 ? static_cast<float>(ka_ulo_stats_get_exposure_product(stats, numerator)) / d : 0.0f;
}

void AddI32(ka_ulo_gbce_v1_state *s, uint32_t id, const int32_t *v, uint32_t n)
{
    ka_mkn_add_record(s->maker_note, ka_mkn_format_i32, id, v, n, nullptr);
}

void AddU32(ka_ulo_gbce_v1_state *s, uint32_t id, uint32_t v)
{
    ka_mkn_add_record(s->maker_note, ka_mkn_format_u32, id, &v, 1, nullptr);
}

// Maps the computed curve onto the tuning's target curve through the tone map.
void InvertOntoTarget(ka_ulo_gbce_v1_state *s)
{
    // The index j only moves forward across the whole loop, which works as long as the computed
    // curve does not fall. It stops at the first target entry within 0.0005 of the computed value,
    // or at the last entry.
    uint32_t j = 1;
    for (uint32_t i = 1; i < ka_ulo_gbce_lut_size; ++i)
    {
        while (s->curve[i] - s->target[j] > 0.0005f && j < ka_ulo_gbce_lut_size - 1)
            ++j;
        // The computed value was read above before being replaced here. Sending entry i through
        // the map lands on j, where the target holds about the old curve value, so map and target
        // together reproduce the computed curve.
        s->curve[i] = s->target[i];
        s->tone_map[i] = static_cast<float>(j) / static_cast<float>(i);
    }
    // Entry 0 has no ratio of its own because i would be the divisor, so it borrows its
    // neighbour's.
    s->tone_map[0] = s->tone_map[1];
}

} // namespace

uint32_t ka_ulo_gbce_v1_state_size()
{
    return static_cast<uint32_t>(sizeof(ka_ulo_gbce_v1_state));
}

// Stretches n source values (0..255) over m outputs (0..1) by linear interpolation in 1/1024
// steps, optionally mixing in a second row with weight/1024. The second row must also hold n
// values. With n = 3 and m = 5 the step is 512, so output 1 is the mean of source 0 and 1, and
// output 2 is source 1 exactly.
ka_err ka_ulo_gbce_resample_curve(const uint16_t *source, uint32_t n, const uint16_t *second, uint32_t weight,
                                  float *destination, uint32_t m)
{
    if (n < 2 || m < 2 || source == nullptr || destination == nullptr)
        return ka_err_argument;
    const uint32_t w = std::min<uint32_t>(weight, 1024);
    const uint32_t step = static_cast<uint32_t>((static_cast<uint64_t>(n - 1) * 1024) / (m - 1));
    auto at = [&](const uint16_t *src, uint64_t p) {
        // Using p - 1 puts an exact multiple of 1024 at the end of the previous segment: p = 1024
        // gives j = 0 with the full weight on src[1].
        const uint64_t j = p > 0 ? (p - 1) >> 10 : 0;
        const uint64_t j1 = std::min<uint64_t>(j + 1, n - 1);
        return static_cast<uint32_t>((((j + 1) * 1024 - p) * src[j] + (p - j * 1024) * src[j1] + 512) >> 10);
    };
    for (uint32_t k = 0; k + 1 < m; ++k)
    {
        const uint64_t p = static_cast<uint64_t>(k) * step;
        const uint32_t v1 = at(source, p);
        destination[k] = second == nullptr ? static_cast<float>(v1) / 255.0f
                                           : static_cast<float>(v1 * (1024 - w) + at(second, p) * w) / 1024.0f / 255.0f;
    }
    // The step is rounded down, so the loop's positions can fall short of the last source value;
    // writing the end directly makes the curve reach it.
    destination[m - 1] = second == nullptr
                             ? static_cast<float>(source[n - 1]) / 255.0f
                             : static_cast<float>(source[n - 1] * (1024 - w) + second[n - 1] * w) / 1024.0f / 255.0f;
    return ka_err_none;
}

// Copies tuning words into the params, points the state at the curve rows, prepares the target
// curve and registers the percentile keys. It writes as it goes, so an error return can leave the
// state partly updated.
ka_err ka_ulo_gbce_v1_set_tuning(ka_ulo_gbce_v1_state *state, ka_ulo_stats_store *store, ka_ulo_tuning *tuning)
{
    if (state == nullptr || tuning == nullptr || tuning->records == nullptr)
        return ka_err_argument;
    const ka_ulo_gbce_tuning &g = tuning->records->gbce;
    const ka_ulo_ae_params &ae = tuning->records->ae.ae_params;
    const uint32_t length = Word(g, 32), rows = Word(g, 34);
    if (g.gbce_curves.empty() || g.gbce_gain_curve.empty() || rows == 0 || length == 0)
        return ka_err_argument;
    ka_ulo_gbce_v1_params &p = state->params;
    p.default_curve_mode = static_cast<int16_t>(Word(g, 8));
    p.default_tone_map_mode = static_cast<int16_t>(g.words[24]);
    p.end_bright_lo = Word(g, 26);
    p.end_bright_hi = Word(g, 28);
    // The ratio words are scaled by 4 to match the ratios in percentiles, where 1024 stands for
    // 1.0: a word of 512 becomes 2048, a ratio of 2.
    p.blend_ratio_lo = g.words[14] * 4;
    p.blend_ratio_hi = g.words[15] * 4;
    p.blend_ratio_lo_norm = g.words[22] * 4;
    p.blend_ratio_hi_norm = g.words[23] * 4;
    p.blend_up_bright_lo = g.words[16];
    p.blend_up_bright_hi = g.words[17];
    p.blend_down_bright_lo = g.words[18];
    p.blend_down_bright_hi = g.words[19];
    p.black_offset = Level8(Word(g, 22));
    p.end_b_lo_value = Level8(Word(g, 16));
    p.end_b_hi_value = Level8(Word(g, 14));
    p.max_start = Level8(Word(g, 24));
    p.min_end = Level8(Word(g, 18));
    p.keys[1] = Word(g, 20) / 65536.0f;
    p.keys[5] = Word(g, 12) / 65536.0f;
    p.keys[6] = Word(g, 10) / 65536.0f;
    // The float arrives as two 16-bit halves, low half first, and is rebuilt by copying its bits.
    // A NaN or infinity would spread into every tone map entry, so it is replaced with 0.
    const uint32_t strength = g.words[26] | (static_cast<uint32_t>(g.words[27]) << 16);
    std::memcpy(&p.tone_strength, &strength, sizeof(float));
    if (!std::isfinite(p.tone_strength))
        p.tone_strength = 0.0f;
    p.ev_offset = static_cast<float>(ae.ev_bias) / 65536.0f;
    p.time_constant = static_cast<float>(ae.convergence_time) / 256.0f;
    // The cast drops the fraction before scaling: a convergence_time of 384 gives a time_constant
    // of 1.5 but 1000000 here.
    p.time_constant_us = static_cast<uint32_t>(p.time_constant) * 1000000u;

    // The parsed rows own their values; only rows that hold the declared length are usable.
    const uint32_t row_length = Word(g, 30);
    state->row_length = row_length;
    state->row_count = 0;
    for (uint32_t i = 0; i < std::min<uint32_t>(rows, ka_ulo_gbce_max_rows) && i < g.gbce_curves.size(); ++i)
    {
        // Checking the size here lets build_curve and run index a row up to row_length - 1 without
        // further tests; resampling needs at least two values.
        if (g.gbce_curves[i].size() < row_length || row_length < 2)
            return ka_err_argument;
        state->rows[i] = g.gbce_curves[i].data();
        state->row_count = i + 1;
    }
    state->region_fraction = 0.0f;
    const uint32_t target_length = static_cast<uint32_t>(std::min<size_t>(length, g.gbce_gain_curve.size()));
    // Targets of these two lengths are not copied into state->target, and the cleared flag makes
    // run skip InvertOntoTarget. Any other length is resampled to the table size.
    if (target_length == 1345 || target_length == 1537)
    {
        state->target_resampled = 0;
        state->target_length = static_cast<uint16_t>(target_length);
    }
    else
    {
        if (ka_ulo_gbce_resample_curve(g.gbce_gain_curve.data(), target_length, nullptr, 0, state->target,
                                       ka_ulo_gbce_lut_size) != ka_err_none)
            return ka_err_argument;
        state->target_length = ka_ulo_gbce_lut_size;
        state->target_resampled = 1;
    }
    ka_ulo_stats_key_table *table = store != nullptr ? ka_ulo_stats_store_key_table(store) : nullptr;
    if (table == nullptr)
        return ka_err_not_found;
    // Each key looked up later has to be in the key table first. The first three come from the
    // tuning, the next four equal the fixed keys set in init, and 0.01 and 0.99 serve
    // range_analysis.
    const float keys[9] = {p.keys[1], p.keys[5], p.keys[6], 0.1f, 0.5f, 0.9f, 0.999f, 0.01f, 0.99f};
    for (float k : keys)
        if (ka_ulo_tuning_row_insert_key(table, 0, k) != ka_err_none)
            return ka_err_not_found;
    return ka_err_none;
}

// Returns null if allocation, tuning or any history fails. The state memory belongs to the arena,
// while the histories need ka_ulo_gbce_v1_deinit.
ka_ulo_gbce_v1_state *ka_ulo_gbce_v1_init(ka_arena *arena, ka_ulo_tuning *tuning, ka_ulo_stats_store *store,
                                          ka_mkn *maker_note, const char *record_key)
{
    auto *s = static_cast<ka_ulo_gbce_v1_state *>(ka_arena_alloc(arena, sizeof(ka_ulo_gbce_v1_state)));
    if (s == nullptr)
        return nullptr;
    std::memset(s, 0, sizeof(*s));
    s->level_count = 256;
    s->level_shift = 0;
    // Counts the halvings of 128 down to 1, giving 8, so that level_count equals 1 << level_shift.
    for (uint32_t v = 128; v != 0; v >>= 1)
        ++s->level_shift;
    ka_ulo_gbce_v1_params &p = s->params;
    p.keys[0] = 0.1f;
    p.keys[2] = 0.5f;
    p.keys[3] = 0.9f;
    p.keys[4] = 0.999f;
    // Ratio thresholds in 1/1024 units: 2048 means 2.0 and 6144 means 6.0. They apply until
    // percentiles switches to normalised ratios.
    p.start_ratio_lo = 1228;
    p.start_ratio_hi = 2457;
    p.end_a_ratio_lo = 2048;
    p.end_a_ratio_hi = 6144;
    p.end_b_ratio_lo = 3174;
    p.end_b_ratio_hi = 6144;
    p.toe_level = kToeLevel;
    p.shoulder_level = kShoulderLevel;
    // A tone map handed out before any run computed one leaves every level unchanged.
    std::fill(std::begin(s->tone_map), std::end(s->tone_map), 1.0f);
    // Runs before the histories exist, so a failure here leaves none to destroy; it also supplies
    // the time_constant that sets their depth.
    if (ka_ulo_gbce_v1_set_tuning(s, store, tuning) != ka_err_none)
        return nullptr;
    // A time_constant of 1.5 gives 51 entries; the lower bound of 1 covers a zero time constant.
    const uint32_t depth = std::max(1, static_cast<int32_t>(p.time_constant * 34.0f));
    for (int i = 0; i < 3; ++i)
        s->histories[i] = ka_ulo_history_create_int(5, depth, nullptr, 1);
    for (int i = 3; i < 6; ++i)
        s->histories[i] = ka_ulo_history_create_float(5, depth, nullptr, 1);
    for (ka_ulo_history *h : s->histories)
        if (h == nullptr)
        {
            DestroyHistories(s);
            return nullptr;
        }
    s->maker_note = maker_note;
    s->record_key = record_key;
    return s;
}

// Destroys the histories only; the state itself goes with its arena.
void ka_ulo_gbce_v1_deinit(ka_ulo_gbce_v1_state *state)
{
    if (state != nullptr)
        DestroyHistories(state);
}

// Moves percentiles from the middle input's scale onto the merged range, then applies the same
// power and gain as the dynamic tone map, so that the curve is fitted to what that map will
// output.
ka_err ka_ulo_gbce_v1_compress_percentiles(ka_ulo_statistics *stats, const ka_ulo_gbce_v1_state *state,
                                           const ka_ulo_gbce_v1_curve_set *raw, uint32_t p[7])
{
    const uint32_t mid = ka_ulo_stats_middle_index(stats);
    const float q = std::clamp(ExposureRatio(stats, mid, 0), 0.0f, 255.0f);
    const ka_ulo_stats_grid_conversion *g0 = ka_ulo_stats_get_rgbs_grid(stats, 0);
    if (g0 == nullptr)
        return ka_err_corrupted;
    // Without an exposure ratio the percentiles cannot be placed on the merged range: keep them.
    if (q <= 0.0f)
        return ka_err_none;
    for (int k = 0; k < 7; ++k)
    {
        float v = static_cast<float>(p[k]);
        // A value of 255 is saturated and says nothing about how bright the scene really is, so
        // the level is taken from input 0 and scaled up by the exposure ratio.
        if (p[k] == 255)
            v = static_cast<float>(ka_ulo_stats_lookup_int(stats, 0, state->params.keys[k], g0->luma_percentiles)) * q;
        // With q = 4, exponent 2 and gain 1, a saturated entry whose input 0 level is 100 becomes
        // 400; 400/1020 is 0.392, its root 0.626, and the result 160.
        const float c = std::pow(v / (q * 255.0f), 1.0f / raw->exponent) * 255.0f * raw->gain + 0.5f;
        p[k] = static_cast<uint32_t>(std::min(255.0f, std::max(0.0f, c)));
    }
    return ka_err_none;
}

// Fills p with the seven key percentiles and r with four contrast ratios. It may also replace
// thresholds in the params, so it has to run before curve_params reads them.
ka_err ka_ulo_gbce_v1_percentiles(ka_ulo_statistics *stats, const ka_ulo_gbce_v1_curve_set *raw,
                                  ka_ulo_gbce_v1_state *state, uint32_t p[7], uint32_t r[4])
{
    const ka_ulo_stats_grid_conversion *g = ka_ulo_stats_get_rgbs_grid(stats, ka_ulo_stats_middle_index(stats));
    if (g == nullptr)
        return ka_err_corrupted;
    for (int k = 0; k < 7; ++k)
        p[k] = static_cast<uint32_t>(ka_ulo_stats_lookup_int(stats, 0, state->params.keys[k], g->luma_percentiles));
    if (raw->exponent > 1.0f && ka_ulo_gbce_v1_compress_percentiles(stats, state, raw, p) != ka_err_none)
        return ka_err_corrupted;
    ka_ulo_gbce_v1_params &pr = state->params;
    auto ratio = [](uint32_t num, uint32_t den) { return den != 0 ? num * 1024u / den : 0u; };
    // Non-zero normalised limits select (hi - lo) / (hi + lo) instead of hi / lo. For p[3] = 200
    // and p[0] = 50 that is 614 rather than 4096, so every threshold compared with these ratios
    // has to change along with them.
    if (pr.blend_ratio_lo_norm != 0 && pr.blend_ratio_hi_norm != 0)
    {
        // A non-zero hi is enough to keep the divisor lo + hi from being zero.
        auto norm = [](uint32_t hi, uint32_t lo) { return hi != 0 ? (hi - lo) * 1024u / (lo + hi) : 0u; };
        r[0] = norm(p[3], p[0]);
        r[1] = norm(p[2], p[0]);
        r[2] = norm(p[4], p[3]);
        pr.blend_ratio_lo = pr.blend_ratio_lo_norm;
        pr.blend_ratio_hi = pr.blend_ratio_hi_norm;
        pr.start_ratio_lo = 93;
        pr.start_ratio_hi = 419;
        pr.end_a_ratio_lo = 337;
        pr.end_a_ratio_hi = 727;
        pr.end_b_ratio_lo = 522;
        pr.end_b_ratio_hi = 727;
    }
    else
    {
        r[0] = ratio(p[3], p[0]);
        r[1] = ratio(p[2], p[0]);
        r[2] = ratio(p[4], p[3]);
    }
    r[3] = p[4] != 0 ? r[0] * 255u / p[4] : 0u;
    return ka_err_none;
}

// Turns percentiles, ratios and scene brightness b into start and end on the 0..level_count scale
// and a signed blend in -1024..1024.
void ka_ulo_gbce_v1_curve_params(const ka_ulo_gbce_v1_state *state, const uint32_t pu[7], const uint32_t ru[4],
                                 int32_t b, float ev_shift, ka_ulo_gbce_v1_curve_set *out)
{
    const ka_ulo_gbce_v1_params &q = state->params;
    int32_t p[7], r[4];
    for (int k = 0; k < 7; ++k)
        p[k] = static_cast<int32_t>(pu[k]);
    for (int k = 0; k < 4; ++k)
        r[k] = static_cast<int32_t>(std::min<uint32_t>(ru[k], INT32_MAX));
    // The start is the dark percentile above black_offset, faded out when contrast is low. With
    // p[1] = 40, an offset of 8, r[1] = 1843 and limits 1228..2457, the ramp is 32 and the start
    // is 32 * 32 >> 6 = 16.
    int32_t d = p[1] - q.black_offset;
    if (d <= 0)
        d = 0;
    else if (r[1] < q.start_ratio_hi)
        d = r[1] <= q.start_ratio_lo ? 0 : (d * Ramp64(r[1], q.start_ratio_lo, q.start_ratio_hi)) >> 6;
    out->start = std::min(d, q.max_start);

    auto blend64 = [](int32_t x, int32_t lo, int32_t hi, int32_t a, int32_t c) {
        if (x <= lo)
            return a;
        if (x >= hi)
            return c;
        return ((c - a) * Ramp64(x, lo, hi) + a * 64) >> 6;
    };
    const int32_t A = blend64(r[2], q.end_a_ratio_lo, q.end_a_ratio_hi, p[5], p[6]);
    const int32_t B = blend64(r[0], q.end_b_ratio_lo, q.end_b_ratio_hi, q.end_b_lo_value, q.end_b_hi_value);
    // The end is a highlight percentile plus a margin, each sliding between two values with its
    // ratio. A sum at or past the level count is capped and skips the brightness and exposure
    // adjustments below.
    int32_t e = A + B;
    const int32_t levels = static_cast<int32_t>(state->level_count);
    if (e >= levels)
        e = levels;
    else
    {
        // Dark scenes keep the full range: at or below end_bright_lo the end is the level count,
        // and it moves towards A + B as brightness nears end_bright_hi.
        if (b < q.end_bright_hi)
            e = b <= q.end_bright_lo
                    ? levels
                    : (levels * 64 + Ramp64(b, q.end_bright_lo, q.end_bright_hi) * (A + B - levels)) >> 6;
        // A negative shift raises the end by a power of two, so -1 turns 100 into 200, capped at
        // the level count. Shifts of zero or more, or below -10, leave it alone.
        const float s = q.ev_offset + ev_shift;
        if (s >= -10.0f && s < 0.0f)
            e = std::min(static_cast<int32_t>(std::exp2(-s) * static_cast<float>(e)), levels);
    }
    out->end = std::max(e, q.min_end);

    // Both factors run 0..1024, and their product needs high brightness and a high r[3] together
    // to be large.
    const int32_t ub = Ramp64(b, q.blend_up_bright_lo, q.blend_up_bright_hi) * 1024 >> 6;
    const int32_t ur = Ramp64(r[3], q.blend_ratio_lo, q.blend_ratio_hi) * 1024 >> 6;
    out->blend = (ur * ub + 512) >> 10;
    // Only when the upward blend is zero can the result go negative: from -1024 at or below
    // blend_down_bright_lo to 0 at blend_down_bright_hi. A ramp of 16 gives -768. The sign later
    // selects the row.
    if (out->blend == 0)
        out->blend = b >= q.blend_down_bright_hi ? 0
                     : b <= q.blend_down_bright_lo
                         ? -1024
                         : ((Ramp64(b, q.blend_down_bright_lo, q.blend_down_bright_hi) - 64) * 1024) >> 6;
}

// Finds the exponent that compresses the scene's range and the gain that brings its mean to the
// tone target. Exactly two inputs are merged into one range; any other count uses only the middle
// input's grid and keeps exponent 1.
ka_err ka_ulo_gbce_v1_range_analysis(ka_ulo_statistics *stats, const ka_ulo_gbce_v1_state *state,
                                     ka_ulo_gbce_v1_curve_set *out)
{
    const float t = ToneTarget(state->params.tone_strength);
    out->exponent = 0.0f;
    out->gain = 0.0f;
    if (stats->num_inputs != 2)
    {
        out->exponent = 1.0f;
        out->gain = 1.0f;
        if (stats->inputs == nullptr)
            return ka_err_corrupted;
        const ka_ulo_rgbs_grid *g = stats->inputs[ka_ulo_stats_middle_index(stats)].rgbs_grid;
        if (g == nullptr || g->cells == nullptr)
            return ka_err_corrupted;
        const uint32_t cells = static_cast<uint32_t>(g->width) * g->height;
        double sum = 0.0;
        for (uint32_t i = 0; i < cells; ++i)
        {
            const uint8_t *c = g->cells + 5 * i;
            const float mean03 = (c[0] + c[3]) / 2.0f;
            sum += std::max({static_cast<float>(c[1]), static_cast<float>(c[2]), mean03}) / 255.0f;
        }
        const float m = cells != 0 ? static_cast<float>(sum / cells) : 0.0f;
        // A target of 0.175 with a mean of 0.35 gives a gain of 0.5; a fully black grid keeps the
        // gain of 1 set above.
        if (m > 0.0f)
            out->gain = t / m;
    }
    else
    {
        const float q = std::clamp(ExposureRatio(stats, 1, 0), 1.0f, 255.0f);
        out->exponent = 1.0f;
        out->gain = 1.0f;
        const ka_ulo_stats_grid_conversion *g0 = ka_ulo_stats_get_rgbs_grid(stats, 0);
        const ka_ulo_stats_grid_conversion *g1 = ka_ulo_stats_get_rgbs_grid(stats, 1);
        if (g0 == nullptr || g1 == nullptr || g0->plain == nullptr || g1->plain == nullptr)
            return ka_err_corrupted;
        auto level = [&](float key) {
            const int32_t v1 = ka_ulo_stats_lookup_int(stats, 0, key, g1->luma_percentiles);
            if (v1 != 255)
                return static_cast<float>(v1);
            return std::trunc(static_cast<float>(ka_ulo_stats_lookup_int(stats, 0, key, g0->luma_percentiles)) * q);
        };
        // The floor of 1 keeps the division and the logarithm defined when a percentile is 0.
        const float lo = std::max(1.0f, level(0.01f)), hi = std::max(1.0f, level(0.99f));
        const float d = std::log2(hi / lo);
        // Ranges beyond 7 stops are squeezed into 7. With lo = 2 and hi = 1024 the range is 9
        // stops, c is 0.778 and the exponent returned is about 1.29.
        const float c = d > 7.0f ? 7.0f / d : 1.0f;
        const uint32_t n = std::min(g0->plain->num_bins, ka_ulo_hist_max_bins);
        const uint32_t *h0 = g0->plain->arrays[5];
        const uint32_t *h1 = g1->plain->arrays[5];
        const uint32_t n1 = std::min(g1->plain->num_bins, ka_ulo_hist_max_bins);
        double weighted = 0.0, total = 0.0;
        // Input 0 bins that scale to less than 256 cover levels already counted from input 1. With
        // q = 4, bins 0..63 are skipped and bin 64 stands for 256.
        const uint32_t skip = static_cast<uint32_t>(std::ceil(256.0f / q));
        for (uint32_t j = 0; j < 2 * n; ++j)
        {
            float value;
            uint32_t count;
            // The merged histogram takes levels 0..254 from input 1 and everything brighter from
            // input 0, whose levels are multiplied by the exposure ratio.
            if (j < 255)
            {
                value = static_cast<float>(j);
                count = h1 != nullptr && j < n1 ? h1[j] : 0;
            }
            else
            {
                value = std::trunc(static_cast<float>(j - 255) * q);
                count = h0 != nullptr && j - 255 < n && j - 255 >= skip ? h0[j - 255] : 0;
            }
            weighted += std::pow(value / (q * 255.0f), c) * count;
            total += count;
        }
        float m = total > 0.0 ? static_cast<float>(weighted / total) : 0.0f;
        if (const ka_ulo_stats_face_region *region = ka_ulo_gbce_largest_region(stats))
        {
            const float v = std::pow(region->mean_6 / (q * 255.0f), c);
            const float f = region->area_ratio;
            // Both tests guard the divisions by v and by 1 - f that follow.
            if (v > 0.0001f && f < 1.0f)
            {
                // Removes the region's share from the mean and divides by the region's level,
                // giving how much brighter the rest of the frame is than the region.
                const float gr = (m - f * v) / (1.0f - f) / v;
                // The region counts for 0.75 up to a ratio of 2 and for 1 above 10; a ratio of 6
                // gives 0.875.
                const float w = gr > 10.0f ? 1.0f : gr > 2.0f ? 0.75f + (gr - 2.0f) * 0.25f * 0.125f : 0.75f;
                m = (1.0f - w) * m + w * v;
            }
        }
        out->gain = m > 0.0f ? t / m : 1.0f;
        const float P = static_cast<float>(ka_ulo_stats_lookup_int(stats, 0, 0.99f, g1->luma_percentiles));
        // Nearly black frames should not be amplified, so the gain fades in from 1 at P = 8 to its
        // full value at P = 64. At P = 36 it is halfway: a gain of 3 becomes 2.
        if (P < 8.0f)
            out->gain = 1.0f;
        else if (P <= 64.0f)
            out->gain = ((out->gain - 1.0f) * P + 64.0f - out->gain * 8.0f) / 56.0f;
        out->exponent = 1.0f / c;
    }
    out->exponent = std::min(std::max(1.0f, out->exponent), 5.0f);
    out->gain = std::min(std::max(0.0f, out->gain), 256.0f);
    return ka_err_none;
}

// Renders a flat part, the resampled rows and another flat part, then replaces the two ends with
// straight lines. Weights are in 1/1024, so w must not exceed 1024, and 261120 is 1024 * 255.
void ka_ulo_gbce_v1_build_curve(ka_ulo_gbce_v1_state *state, const uint16_t *a, const uint16_t *s, uint32_t w,
                                int32_t start, int32_t end)
{
    float *out = state->curve;
    const uint32_t R = state->row_length;
    const int32_t n = static_cast<int32_t>(ka_ulo_gbce_lut_size);
    start = std::clamp(start, 0, n);
    end = std::clamp(end, start, n);
    for (int32_t i = 0; i < start; ++i)
        out[i] = static_cast<float>(s[0] * w + a[0] * (1024 - w)) / 261120.0f;
    // The resampler rejects fewer than two outputs, so a single-entry span is written directly and
    // an empty one is skipped.
    if (end - start >= 2)
        ka_ulo_gbce_resample_curve(a, R, s, w, out + start, static_cast<uint32_t>(end - start));
    else if (end - start == 1)
        out[start] = static_cast<float>(a[R - 1] * (1024 - w) + s[R - 1] * w) / 261120.0f;
    for (int32_t i = end; i < n; ++i)
        out[i] = static_cast<float>(a[R - 1] * (1024 - w) + s[R - 1] * w) / 261120.0f;
    out[0] = 0.0f;
    if (start > 0)
    {
        // Walks up to the first entry that reaches toe_level, then draws a line to it from zero,
        // so that dark inputs keep distinct outputs instead of sharing one flat value.
        int32_t e = start - 1;
        while (out[e] < state->params.toe_level && e < n - 1)
            ++e;
        for (int32_t k = 1; k < e; ++k)
            out[k] = static_cast<float>(k) * out[e] / static_cast<float>(e);
    }
    if (end + 1 < n)
    {
        // Walks back from just past the end until the curve is no higher than shoulder_level; that
        // entry anchors the straight rise to 1.
        int32_t e = end + 1;
        while (out[e] > state->params.shoulder_level && e > 0)
            --e;
        // The linear shoulder reaches full output at the last entry.
        for (int32_t k = e + 1; k < n; ++k)
            out[k] = out[e] + static_cast<float>(k - e) * (1.0f - out[e]) / static_cast<float>(n - 1 - e);
    }
}

// Newton's method, at most 11 steps, for the a that satisfies (a + sign * k) * ln((a + sign * k) /
// (a + sign)) = x0. On failure it returns false and leaves 50 in the result.
bool ka_ulo_gbce_solve_shoulder(double x0, double k, double start, double sign, double *result)
{
    *result = 50.0;
    double a = start, change = 1.0;
    for (int step = 0; step < 11; ++step)
    {
        if (a == -sign || a + sign * k == 0.0)
            return false;
        const double l = std::log((a + sign * k) / (a + sign));
        const double f = (a + sign * k) * l - x0;
        // The derivative of f with respect to a, after the terms of the product rule are combined.
        const double df = l + sign * (1.0 - k) / (a + sign);
        if (df == 0.0 || !std::isfinite(df) || !std::isfinite(f))
            return false;
        const double next = a - f / df;
        change = std::fabs(next - a);
        a = next;
        if (change < 1e-6)
            break;
    }
    if (change > 1e-6)
        return false;
    *result = a;
    return true;
}

// Builds a multiplier per input level: a power curve with exponent 1/x, a straight part with slope
// g, then a logarithmic shoulder that ends at 1.
void ka_ulo_gbce_v1_dynamic_tone_map(ka_ulo_gbce_v1_state *state, float x, float g)
{
    const double t = ToneTarget(state->params.tone_strength);
    // The straight part reaches the tone target t at k. With t = 0.175 and g = 2, k is 0.0875:
    // lower levels are doubled and higher ones follow the shoulder.
    double k = std::fabs(g) > 0.0001f ? t / g : 0.0;
    double a = 0.0;
    bool solved = true;
    // The solved a makes the shoulder pass through t at k, where its slope is also g, so the two
    // parts join without a kink. The sign selects the bending direction for gains above or below
    // 1.
    if (g >= 1.0f)
        solved = ka_ulo_gbce_solve_shoulder((t - 1.0) / g, k, 0.001, 1.0, &a);
    else if (g >= 0.36f)
        solved = ka_ulo_gbce_solve_shoulder((1.0 - t) / g, k, 1.001, -1.0, &a);
    else
    {
        // With k at 1 no level goes past the straight part, so small gains are a plain
        // multiplication.
        k = 1.0;
        a = 0.0;
    }
    // Falls back to the power curve alone. At g = 1 no finite a solves the equation, and this
    // straight line is the limit the shoulder tends to.
    if (!solved)
    {
        a = 1000.0;
        g = 1.0f;
        k = 1.0;
    }
    for (uint32_t i = 1; i < ka_ulo_gbce_lut_size; ++i)
    {
        const double u = i / 2047.0;
        const double y = std::pow(u, 1.0 / x);
        double v;
        if (k >= y)
            v = y * g;
        else if (g >= 1.0f)
            v = std::log((a + y) / (a + 1.0)) * (k + a) * g + 1.0;
        else
            v = std::log((a - 1.0) / (a - y)) * (a - k) * g + 1.0;
        // Stored as a ratio to the input, not as an output level, which is why entry 0 is copied
        // from entry 1 afterwards.
        state->tone_map[i] = static_cast<float>(v / u);
    }
    state->tone_map[0] = state->tone_map[1];
}

// A mode of -1 selects the tuning's default. Null stats skip measurement and smoothing and render
// from the defaults in v; an error return leaves the output untouched.
ka_err ka_ulo_gbce_v1_run(ka_ulo_statistics *stats, const ka_ulo_gbce_input *input, ka_ulo_gbce_v1_state *state)
{
    if (input == nullptr || state == nullptr || state->row_count < 1)
        return ka_err_argument;
    const uint16_t *rows[ka_ulo_gbce_max_rows];
    std::memcpy(rows, state->rows, sizeof(rows));
    const ka_ulo_gbce_v1_params &q = state->params;
    const int32_t curve_mode = input->curve_mode == -1 ? q.default_curve_mode : input->curve_mode;
    const int32_t tone_map_mode = input->tone_map_mode == -1 ? q.default_tone_map_mode : input->tone_map_mode;
    ka_ulo_gbce_v1_curve_set v{0, 2048, 0, 1.0f, 1.0f, 0.0f};
    if (stats != nullptr)
    {
        if (stats->num_inputs > 0 && stats->inputs == nullptr)
            return ka_err_corrupted;
        int32_t b = 10;
        if (stats->num_inputs > 0 && stats->inputs[ka_ulo_stats_middle_index(stats)].exposure != nullptr)
            b = static_cast<int32_t>(ka_ulo_stats_get_scene_brightness(stats));
        const ka_ulo_stats_face_region *region = ka_ulo_gbce_largest_region(stats);
        if (region != nullptr)
            state->region_fraction = region->area_ratio;
        // The region weight needs the fourth row. When no region qualifies, region_hold keeps the
        // weight going from the last fraction recorded.
        if (state->row_count >= 4 && region != nullptr && region->area_ratio > 0.015f)
            v.region_weight = RegionRamp(region->area_ratio);
        else if (stats->region_hold == 1)
            v.region_weight = RegionRamp(state->region_fraction);
        // Has to come before the percentiles, which are compressed with the exponent and gain
        // found here.
        if (tone_map_mode == 2)
        {
            const ka_err e = ka_ulo_gbce_v1_range_analysis(stats, state, &v);
            if (e != ka_err_none)
                return e;
        }
        uint32_t p[7] = {}, r[4] = {};
        if (curve_mode < 1)
        {
            v.start = 0;
            v.end = static_cast<int32_t>(state->level_count);
            v.blend = 0;
        }
        else
        {
            if (ka_ulo_gbce_v1_percentiles(stats, &v, state, p, r) != ka_err_none)
                return ka_err_corrupted;
            ka_ulo_gbce_v1_curve_params(state, p, r, b, input->ev_shift, &v);
        }
        const uint64_t ts = stats->frame_timestamp;
        const int32_t ints[3] = {v.start, v.end, v.blend};
        const float floats[3] = {v.exponent, v.gain, v.region_weight};
        // Unsmoothed values go into the histories; the smoothed ones are read back below, after
        // this frame has been added.
        for (int i = 0; i < 3; ++i)
        {
            ka_ulo_history_push_int(state->histories[i], &ints[i], ts, q.time_constant_us, kMinCount);
            ka_ulo_history_push_float(state->histories[3 + i], &floats[i], ts, q.time_constant_us, kMinCount);
        }
        const int32_t raw[15] = {v.start,
                                 v.end,
                                 v.blend,
                                 static_cast<int32_t>(p[4]),
                                 static_cast<int32_t>(p[6]),
                                 static_cast<int32_t>(p[5]),
                                 static_cast<int32_t>(p[3]),
                                 static_cast<int32_t>(p[2]),
                                 static_cast<int32_t>(p[0]),
                                 static_cast<int32_t>(p[1]),
                                 static_cast<int32_t>(r[0]),
                                 static_cast<int32_t>(r[1]),
                                 static_cast<int32_t>(r[2]),
                                 b,
                                 1};
        AddI32(state, ka_ulo_mkn_gbce_raw, raw, 15);
        // The ring holds three consecutive blocks, one each for start, end and blend, all indexed
        // by the same slot.
        for (int i = 0; i < 3; ++i)
            state->ring[state->ring_index + i * ka_ulo_gbce_ring_slots] = static_cast<uint32_t>(ints[i]);
        ka_mkn_add_record(state->maker_note, ka_mkn_format_i32, ka_ulo_mkn_gbce_ring, state->ring,
                          3 * ka_ulo_gbce_ring_slots, nullptr);
        AddU32(state, ka_ulo_mkn_gbce_ring_slot, state->ring_index);
        state->ring_count = std::max(state->ring_count, state->ring_index + 1);
        state->ring_index = (state->ring_index + 1) % ka_ulo_gbce_ring_slots;
        AddU32(state, ka_ulo_mkn_gbce_ring_count, state->ring_count);

        int32_t fi[3];
        float ff[3];
        for (int i = 0; i < 3; ++i)
        {
            ka_ulo_history_get_int(state->histories[i], &fi[i]);
            ka_ulo_history_get_float(state->histories[3 + i], &ff[i]);
        }
        const uint32_t half = 1u << (state->level_shift - 1);
        // Rescales from 256 levels to 2048 table positions, so a start of 16 becomes 128. With
        // start held to 256 and end to at least 512, start stays below end.
        v.start = static_cast<int32_t>(
            std::min<uint32_t>((static_cast<uint32_t>(fi[0]) * 2048u + half) >> state->level_shift, 256u));
        const uint32_t end = (static_cast<uint32_t>(fi[1]) * 2048u) >> state->level_shift;
        v.end = static_cast<int32_t>(end < 512 ? 512 : std::min<uint32_t>(end, 2048));
        // This limit keeps the absolute weight within 1024, as the 1024 - w terms in build_curve
        // require.
        v.blend = std::clamp(fi[2], -1024, 1024);
        v.exponent = std::max(1.0f, ff[0]) > 5.0f ? 5.0f : std::max(1.0f, ff[0]);
        v.gain = std::max(0.0001f, ff[1]) > 256.0f ? 256.0f : std::max(0.0001f, ff[1]);
        v.region_weight = std::clamp(ff[2], 0.0f, 1.0f);
    }
    if (curve_mode == 0)
    {
        v.start = 0;
        v.end = 2048;
    }
    int32_t weight = std::abs(v.blend);
    // A positive blend mixes row 1 into the base row, a negative one row 2. With fewer than three
    // rows or a curve mode below 2, the base row is used alone.
    int32_t row = v.blend >= 0 ? 1 : 2;
    if (state->row_count < 3 || curve_mode < 2)
    {
        weight = 0;
        row = 0;
    }
    AddI32(state, ka_ulo_mkn_gbce_blend_weight, &weight, 1);
    AddI32(state, ka_ulo_mkn_gbce_row, &row, 1);
    const int32_t final_set[3] = {v.start, v.end, v.blend};
    AddI32(state, ka_ulo_mkn_gbce_final, final_set, 3);

    ka_ulo_gbce_v1_build_curve(state, rows[0], rows[row], static_cast<uint32_t>(weight), v.start, v.end);
    // Row 3 is mixed over the finished curve, without start and end, by picking the entry at or
    // below each position: with 256 values, table entry 1024 reads value 128.
    if (v.region_weight > 0.0f && state->row_count >= 4)
    {
        const float w = v.region_weight;
        for (uint32_t i = 0; i < ka_ulo_gbce_lut_size; ++i)
        {
            const uint32_t j =
                std::min(static_cast<uint32_t>(i * (state->row_length * (1.0f / 2048.0f))), state->row_length - 1);
            state->curve[i] = (1.0f - w) * state->curve[i] + w * rows[3][j] / 255.0f;
        }
    }
    ka_ulo_gbce_output &out = state->output;
    if (tone_map_mode < 1)
    {
        out.tone_map_lut = nullptr;
        out.tone_map_lut_size = 0;
    }
    else
    {
        // The dynamic map leaves the curve as it is, whereas InvertOntoTarget overwrites it and
        // therefore has to follow the row 3 mix.
        if (tone_map_mode == 2)
            ka_ulo_gbce_v1_dynamic_tone_map(state, v.exponent, v.gain);
        else if (state->target_resampled != 0)
            InvertOntoTarget(state);
        out.tone_map_lut = state->tone_map;
        out.tone_map_lut_size = ka_ulo_gbce_lut_size;
    }
    // All three outputs share one array, so changing one through its pointer changes the others.
    out.gamma_lut_0 = out.gamma_lut_1 = out.gamma_lut_2 = state->curve;
    out.gamma_lut_size = state->target_length;
    return ka_err_none;
}
