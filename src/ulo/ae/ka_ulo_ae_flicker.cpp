// Mains flicker detection: the rolling shutter turns the light's ripple at twice the mains frequency into
// horizontal bands; the spacing of the bands in the statistics grid's rows gives the mains frequency, and an
// election over several runs, kept in the persistent flicker history, settles 50 Hz or 60 Hz.
#include "imath/ka_ulo_history.h"
#include "ulo/ae/ka_ulo_ae_state.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Gates the work in ka_ulo_ae_flicker_detect: without the store's switch or two-exposure
// statistics, the largest exposure product must lie above this value before any analysis runs.
// With the switch on, a product below it still analyses but drops the single-frame path.
constexpr float kExposureGate = 7916.35f;
constexpr int32_t kMaxExtremes = 200; // 100 minima and 100 maxima

// The % operator keeps the sign of the dividend, so looking back past frame zero would give a
// negative index: Mod(3 - 4, 10) has to be 9, not -1. The 64-bit argument keeps the caller's
// subtraction from overflowing.
int32_t Mod(int64_t a, int32_t m)
{
    const int64_t r = a % m;
    return static_cast<int32_t>(r < 0 ? r + m : r);
}

// Picks the nearer frequency if it lies strictly within q. With q = 3, 52 gives 50 Hz while 53 and
// 55 stay unsettled. A frequency of 0, which stands for "nothing measured" throughout, is far from
// both and also ends up unsettled.
uint32_t Classify(float f, float q)
{
    const float a = std::fabs(f - 50.0f), b = std::fabs(f - 60.0f);
    if (a < q && a < b)
        return ka_ulo_ae_flicker_50hz;
    if (b < q && b < a)
        return ka_ulo_ae_flicker_60hz;
    return ka_ulo_ae_flicker_unsettled;
}

ka_ulo_histogram *PlainHistogram(ka_ulo_statistics *stats, uint32_t input)
{
    ka_ulo_stats_grid_conversion *g = ka_ulo_stats_get_rgbs_grid(stats, input);
    return g != nullptr ? g->plain : nullptr;
}

// Without a histogram the ratio is 0, which gives the tightest tolerance (0.25) in
// ka_ulo_ae_flicker_analyse and lets the single-frame profile be tried.
float LastRatio(ka_ulo_statistics *stats, uint32_t input)
{
    const ka_ulo_histogram *h = PlainHistogram(stats, input);
    return h != nullptr ? ka_ulo_hist_last_ratio(h) : 0.0f;
}

ka_ulo_rgbs_grid *GridOf(ka_ulo_statistics *stats, uint32_t input)
{
    if (stats == nullptr || stats->inputs == nullptr || input >= stats->num_inputs)
        return nullptr;
    return stats->inputs[input].rgbs_grid;
}

// Starts the analysis of one input's frame: clears this run's slots and stores the grid's row sums. Grids
// taller than the detector's rows are binned down (whole bins only, the remainder rows are left out).
void ka_ulo_ae_flicker_new_frame(ka_ulo_ae_flicker_channel *ch, ka_ulo_statistics *stats, uint32_t input,
                                 uint32_t *width)
{
    // The counter moves before the indices are taken, so this frame owns one of ten row-sum slots
    // and one of nine result slots. Every later step derives the same two indices from
    // frame_count, so it must not change again until the analysis of this input is done.
    ++ch->frame_count;
    const int32_t fs = Mod(ch->frame_count, 10), m = Mod(ch->frame_count, 9);
    std::memset(ch->row_sums[fs], 0, sizeof(ch->row_sums[fs]));
    std::memset(ch->row_highpass[fs], 0, sizeof(ch->row_highpass[fs]));
    std::memset(ch->row_mean[fs], 0, sizeof(ch->row_mean[fs]));
    // The old half-period outlives the clearing, but the spacing sums and counts restart at zero.
    // Consistency passes over a slot whose sums are both zero, so the kept value does not count as
    // a measurement by itself.
    const float half = ch->slots[m].half_period;
    ch->slots[m] = {};
    ch->slots[m].half_period = half;
    ch->last_amplitude = 0;
    *width = 1;
    // On an unusable grid the row sums stay at zero, which the temporal profile reads as rows
    // without data, and ch->rows and ch->bin keep their earlier values.
    const ka_ulo_rgbs_grid *grid = GridOf(stats, input);
    // Grids beyond what the store converts carry no plane the detector could trust.
    if (grid == nullptr || grid->width == 0 || grid->height == 0 || grid->width > ka_ulo_stats_max_grid ||
        grid->height > ka_ulo_stats_max_grid)
        return;
    // Rounding up guarantees that height / bin fits the row arrays. If the detector held 128 rows,
    // a grid of 200 would give bin = 327 / 128 = 2 and 100 rows.
    const uint32_t bin = (grid->height + ka_ulo_ae_flicker_rows - 1) / ka_ulo_ae_flicker_rows;
    ch->bin = bin;
    ch->rows = grid->height / bin;
    *width = grid->width * bin;
    const uint8_t *plane = ka_ulo_stats_get_luma_plane(stats, input);
    if (plane == nullptr)
        return;
    for (uint32_t r = 0; r < ch->rows; ++r)
    {
        uint32_t sum = 0;
        // Grid rows lie one after the other in the plane, so a bin is one run of bin * width
        // cells. That same product is handed back through width, so a sum divided by it is the
        // mean luma of one cell.
        const uint8_t *row = plane + static_cast<size_t>(r) * bin * grid->width;
        for (uint32_t k = 0; k < bin * grid->width; ++k)
            sum += row[k];
        ch->row_sums[fs][r] = sum;
    }
}

struct Extreme
{
    int32_t value;
    // Offset from the start of the examined range, not an index into the signal. It is fractional
    // because a plateau's position can fall between two samples.
    float position;
    int32_t plateau;
};

// Adds a spacing to a running sum while it agrees with the mean so far. One outlier sets the sum
// to -1, and since ka_ulo_ae_flicker_consistent refuses sums that are not positive, it stays -1
// for the rest of the walk: that direction then yields no period at all.
void OfferSpacing(float *sum, uint32_t *count, float value, float c)
{
    if (*count == 0)
    {
        *sum = value;
        *count = 1;
    }
    else if (ka_ulo_ae_flicker_consistent(*sum, *count, value, c))
    {
        *sum += value;
        ++*count;
    }
    else
        *sum = -1.0f;
}

// Position of an extreme moved between its neighbours by how steeply the signal leaves it on either side.
float Refine(const int32_t *signal, int32_t start, int32_t end, const Extreme &e)
{
    // A plateau's half position is cut back to a sample index. A neighbour outside the range takes
    // the extreme's own value, so that side counts as flat.
    const int32_t p = start + static_cast<int32_t>(e.position);
    const float next = p + 1 < end ? static_cast<float>(signal[p + 1]) : static_cast<float>(e.value);
    const float prev = p - 1 >= start ? static_cast<float>(signal[p - 1]) : static_cast<float>(e.value);
    const float d1 = std::fabs(e.value - next), d2 = std::fabs(e.value - prev);
    const float d = std::max(d1, d2);
    // The shift is at most half a row and goes towards the neighbour closer in value. For a
    // maximum of 10 between 8 and 4, d2 = 2 and d1 = 6, so the position moves by -(6 - 2) / 12, a
    // third of a row back. A flat neighbourhood leaves it unmoved.
    return d > 0.0f ? e.position - (d1 - d2) / (2.0f * d) : e.position;
}

// Minimum, maximum, minimum must straddle zero and swing by at least 2 * th on both flanks; with
// th = 0 the signs decide. A first minimum at position 0 is refused because the wave may have been
// lower before the range began.
bool ka_ulo_ae_flicker_half_wave_ok(const Extreme &a, const Extreme &b, const Extreme &c, int32_t th)
{
    return b.value > 0 && a.value < 0 && c.value < 0 && b.value - a.value >= 2 * th && b.value - c.value >= 2 * th &&
           a.position > 0.0f && a.position < b.position && b.position < c.position;
}
} // namespace

// The allowed deviation scales with the mean that would result from accepting the value. With sum
// 20, count 2 and consistency 0.21, a value of 12 passes (10.67 * 0.21 = 2.24 > 2), but 13 fails
// (11 * 0.21 = 2.31 < 3).
bool ka_ulo_ae_flicker_consistent(float sum, uint32_t count, float value, float consistency)
{
    const float mean = count > 0 ? sum / static_cast<float>(count) : 0.0f;
    return (sum + value) / static_cast<float>(count + 1) * consistency > std::fabs(value - mean) && sum > 0.0f;
}

// Window j covers in[j] to in[j + width - 1], so the result is shifted by half a window against
// its input and has end - start - width + 1 entries. The entries of out after those are left
// untouched, so callers must limit later reads to that count.
void ka_ulo_ae_flicker_box_mean(const int32_t *in, int32_t *out, int32_t start, int32_t end, int32_t width)
{
    if (width < 1)
        return;
    for (int32_t j = start; j <= end - width; ++j)
    {
        int64_t sum = 0;
        for (int32_t k = 0; k < width; ++k)
            sum += in[j + k];
        out[j] = static_cast<int32_t>(sum / width);
    }
}

// Population variance, as the mean of squares less the square of the mean. The sums are doubles
// because the two terms can be nearly equal and their difference small.
float ka_ulo_ae_variance(const float *values, uint32_t n)
{
    if (values == nullptr || n == 0)
        return 0.0f;
    double s = 0, q = 0;
    for (uint32_t k = 0; k < n; ++k)
    {
        s += values[k];
        q += static_cast<double>(values[k]) * values[k];
    }
    return static_cast<float>(q / n - (s / n) * (s / n));
}

// Returns the mean distance in rows between neighbouring extremes, which is half a band period, or
// -1 if the signal is too short, irregular or poorly covered. Spacings are added to out, so the
// caller must pass a slot with cleared sums and counts; they stay filled even when -1 is returned.
float ka_ulo_ae_flicker_period(const int32_t *signal, int32_t start, int32_t end, int32_t th, float w, float tol,
                               ka_ulo_ae_flicker_slot *out, float c, uint8_t strict)
{
    const int32_t len = end - start;
    if (signal == nullptr || out == nullptr || len < 3)
        return -1.0f;
    // The walk: extremes alternate minimum (even index), maximum (odd index).
    Extreme ext[kMaxExtremes];
    int32_t ne = 1;
    // The first sample opens as a minimum whatever the signal does next. This fixes the parity
    // that the indices k - 2, k - 1 and k in confirm rely on.
    ext[0] = {signal[start], 0.0f, 1};
    bool rising = false;
    bool regular = true;
    float total_length = 0.0f;
    float refined[kMaxExtremes];
    // A minimum closes one half-wave and opens the next, so its refined position is needed twice.
    // It may be cached because confirm runs after the extreme is final.
    bool have_refined[kMaxExtremes] = {};
    int32_t last_max_value = 0;
    bool have_last_max = false;

    auto refined_at = [&](int32_t k) {
        if (!have_refined[k])
        {
            refined[k] = Refine(signal, start, end, ext[k]);
            have_refined[k] = true;
        }
        return refined[k];
    };
    auto limit = [&](const Extreme &a, const Extreme &b, const Extreme &cc) {
        // The tolerance follows the size of the wave. For extremes -10, 12, -11 and tol 0.25 the
        // limit is (10 + 24 + 11) * 0.25 = 11.25, cut to 11.
        return static_cast<int64_t>((std::abs(a.value) + 2.0f * std::abs(b.value) + std::abs(cc.value)) * tol);
    };
    // The half-wave ending with minimum k (k even, at least 2) is complete.
    auto confirm = [&](int32_t k) {
        const Extreme &a = ext[k - 2], &b = ext[k - 1], &cc = ext[k];
        bool first_only = false;
        if (!ka_ulo_ae_flicker_half_wave_ok(a, b, cc, th))
        {
            // The very first maximum has no half-wave before it: it counts alone when the profile holds about
            // one half-wave.
            if (!(k == 2 && a.position == 0.0f && w > 0.5f * len && b.value > 0 && cc.value < 0 &&
                  b.value - cc.value >= 4 * th))
                return;
            first_only = true;
        }
        const float pa = refined_at(k - 2), pb = refined_at(k - 1), pc = refined_at(k);
        // When the maximum counts alone, the first extreme is just the edge of the range, so its
        // distance to the maximum says nothing about the period and only the fall is used.
        if (!first_only)
        {
            const float rise = pb - pa;
            total_length += rise;
            OfferSpacing(&out->rise_sum, &out->rise_count, rise, c);
        }
        const float fall = pc - pb;
        total_length += fall;
        OfferSpacing(&out->fall_sum, &out->fall_count, fall, c);
        // Each confirmed half-wave overwrites this, so the last one remains. It is the mean size
        // of its three extremes, cut to an integer: 10, 12 and 11 give 10, as 33 * 0.3333 falls
        // just short of 11.
        out->amplitude =
            static_cast<uint32_t>((std::abs(a.value) + std::abs(b.value) + std::abs(cc.value)) * 0.3333f);
        const int64_t lim = limit(a, b, cc);
        // Successive minima, and below successive maxima, must be of similar height. A single
        // breach rejects the whole signal at the end, however well the spacings agree.
        if (std::abs(static_cast<int64_t>(cc.value) - a.value) > lim)
            regular = false;
        if (have_last_max && std::abs(static_cast<int64_t>(b.value) - last_max_value) > lim)
            regular = false;
        last_max_value = b.value;
        have_last_max = true;
    };

    // A half-wave is confirmed when the rise after its closing minimum begins. A minimum still
    // open at the last sample is therefore not used, since the signal might have gone lower beyond
    // the range.
    for (int32_t i = 1; i < len; ++i)
    {
        const int32_t v = signal[start + i], prev = signal[start + i - 1];
        // An equal sample keeps the current direction, so a plateau extends the open extreme
        // instead of starting a new one.
        bool up = v > prev || (v == prev && rising);
        if (strict)
        {
            // The newest entry is the maximum while rising and the minimum while falling. Before
            // the first rise there is no maximum, hence the null case.
            const Extreme *cur_max = rising ? &ext[ne - 1] : (ne >= 2 ? &ext[ne - 2] : nullptr);
            const Extreme &cur_min = rising ? ext[ne - 2] : ext[ne - 1];
            // A rise that stays below the threshold after a maximum that reached it is no new half-wave.
            if (up && v < th && cur_max != nullptr && cur_max->value >= th)
                up = false;
            const int32_t max_value = cur_max != nullptr ? cur_max->value : INT32_MIN;
            // The mirror case: after a minimum below -th, wiggles inside the band do not end the
            // rise before the maximum reaches th. With th = 16, minimum -20 and maximum 5, a
            // following 2 still counts as rising and opens no new minimum.
            if (cur_min.value < -th && max_value < th &&
                ((cur_max != nullptr && std::min(max_value, v) >= -th) || (max_value < -th && v > cur_min.value)))
                up = true;
        }
        if (up != rising)
        {
            // A full list ends the walk; the half-waves confirmed up to here still count.
            if (ne >= kMaxExtremes)
                break;
            // The candidate of the other kind opens; a finished minimum may complete a half-wave.
            if (up && ne >= 3)
                confirm(ne - 1);
            ext[ne++] = {v, static_cast<float>(i), 1};
            rising = up;
            continue;
        }
        Extreme &e = ext[ne - 1];
        const bool beyond = rising ? v > e.value : v < e.value;
        if (beyond)
            e = {v, static_cast<float>(i), 1};
        else if (v == e.value && v == prev)
        {
            // Adjacent equal samples move the position towards the middle of the plateau. For
            // samples 5 to 8 it goes 5, 6, 6 and then 8 - 1.5 = 6.5. Returning to the same value
            // later does not count, because the previous sample must be equal too.
            ++e.plateau;
            if (e.plateau == 2)
                e.position = static_cast<float>(i);
            else if (e.plateau >= 4)
                e.position = static_cast<float>(i) - 1.5f;
        }
    }

    // Rises and falls are averaged separately and then with equal weight, so a lopsided wave is
    // not biased by having one more fall than rises: means of 10 and 12 give 11. A direction
    // spoiled by an outlier is left out.
    float p = -1.0f;
    const bool rise_ok = out->rise_count > 0 && out->rise_sum > 0.0f;
    const bool fall_ok = out->fall_count > 0 && out->fall_sum > 0.0f;
    if (rise_ok && fall_ok)
        p = (out->rise_sum / out->rise_count + out->fall_sum / out->fall_count) / 2.0f;
    else if (rise_ok)
        p = out->rise_sum / out->rise_count;
    else if (fall_ok)
        p = out->fall_sum / out->fall_count;
    if (!(p > 0.0f) || !regular)
        return -1.0f;
    // The accepted spacings must cover about 70 percent of the range in whole half-waves. With len
    // = 100 and p = 12, trunc(5.83) * 12 = 60 rows are required; a few neat waves in an otherwise
    // shapeless signal are refused.
    if (std::trunc(0.7f * static_cast<float>(len) / p) * p > total_length)
        return -1.0f;
    return p;
}

// Weighs the last 30 votes by age, from 1 for the newest down to 1/30. The lead must exceed 6:
// with no other valid votes in the ring, six equal votes score 5.5 and stay unsettled, while seven
// score 6.3 and win.
uint32_t ka_ulo_ae_flicker_vote(const ka_ulo_ae_flicker_history *history)
{
    if (history == nullptr || history->count == 0)
        return ka_ulo_ae_flicker_unsettled;
    double score[3] = {};
    const uint32_t newest = (history->count - 1) % 30;
    for (uint32_t age = 0; age < 30; ++age)
    {
        const uint8_t v = history->ring[(newest + 30 - age) % 30];
        // Only the two frequencies count; any other stored value is left out.
        if (v == 1 || v == 2)
            score[v] += 1.0 - age / 30.0;
    }
    if (std::fabs(score[1] - score[2]) <= 6.0)
        return ka_ulo_ae_flicker_unsettled;
    const uint32_t winner = score[1] > score[2] ? 1 : 2;
    // The newest vote must also be for the winner, so a fresh contrary vote suspends the result at
    // once.
    return history->ring[newest] == winner ? winner : ka_ulo_ae_flicker_unsettled;
}

void ka_ulo_ae_flicker_history_reset(ka_ulo_ae_flicker_detector *detector, uint32_t block)
{
    if (detector != nullptr && block < 3)
        ka_ulo_history_reset_float(detector->blocks[block].frequency_history, nullptr);
}

namespace
{
// The temporal profile: the difference of this frame's row sums from the same exposure of an earlier frame,
// smoothed, and its half-period.
float ka_ulo_ae_flicker_frame_profile(ka_ulo_ae_flicker_channel *ch, float w, float tol, uint32_t n, uint32_t width,
                                      uint8_t two_mark, ka_ulo_ae_flicker_slot *slot)
{
    // The ring holds one entry per analysed exposure, so n entries back is the same exposure one
    // round earlier. With the mark set and enough frames seen it goes back 4 * n: at frame 12 with
    // n = 2 the reference is slot 4.
    const int32_t step = two_mark && ch->frame_count > static_cast<int32_t>(4 * n) ? 4 : 1;
    const uint32_t *cur = ch->row_sums[Mod(ch->frame_count, 10)];
    const uint32_t *ref = ch->row_sums[Mod(static_cast<int64_t>(ch->frame_count) - step * static_cast<int64_t>(n), 10)];
    const int32_t m = Mod(ch->frame_count, 9);
    const uint32_t rows = ch->rows;
    double r = 1.0;
    // In the first nine frames the reference is scaled by the ratio of total brightness, so a
    // change of overall level does not look like banding. Totals of 3000 now and 2000 before give
    // r = 1.5, and a reference row of 200 counts as 300.
    if (ch->frame_count < 10)
    {
        double sc = 0, sr = 0;
        for (uint32_t k = 0; k < rows; ++k)
            if (cur[k] != 0)
                sc += cur[k], sr += ref[k];
        if (sr > 0)
            r = sc / sr;
    }
    const bool allowed = r > 0.0 && std::max(r, 1.0 / r) < 15.0;
    int32_t *diff = ch->diff_profile[m];
    // Starting at 9 keeps s at 3 or more, so the box width below is at least 1 and the consistency
    // bound 1 / s is at most a third, even for a blank profile.
    int32_t M = 9;
    for (uint32_t k = 0; k < rows; ++k)
    {
        diff[k] = 0;
        // Rows whose mean cell reaches 250 in either frame are left at zero, because a clipped row
        // hides the ripple. The whole profile is zero if brightness changed fifteenfold or more.
        if (cur[k] != 0 && allowed && std::max(cur[k], ref[k]) / std::max<uint32_t>(width, 1) < 250)
            diff[k] = static_cast<int32_t>(std::trunc(cur[k] - ref[k] * r));
        M = std::max(M, std::abs(diff[k]));
    }
    const float s = std::sqrt(static_cast<float>(M));
    // Smoothing grows with the expected wave and the signal size, up to 4 rows. For w = 10 and M =
    // 100 the candidates are 4, 10 and 4, so k = 4; with 64 rows, 6.4 waves of that width fit, and
    // the box doubles to 8.
    const int32_t k = static_cast<int32_t>(std::min({std::floor(w / 3.0f) + 1.0f, s, 4.0f}));
    const int32_t box = static_cast<float>(rows) / w > 3.0f ? 2 * k : k;
    ch->positions = std::max<int32_t>(static_cast<int32_t>(rows) - box + 1, 0);
    // Short waves and weak signals get a looser spacing check, since a row of error weighs more
    // there: w = 10 gives 0.21, w = 4 gives 0.315, and 1 / s takes over when it is larger.
    const float c = std::max(0.21f * std::min(std::max(1.0f, 6.0f / w), 2.0f), 1.0f / s);
    ka_ulo_ae_flicker_box_mean(diff, ch->diff_smoothed[m], 0, static_cast<int32_t>(rows), box);
    return ka_ulo_ae_flicker_period(ch->diff_smoothed[m], 0, ch->positions, 0, w, tol, slot, c, 0);
}

struct Agreement
{
    bool all_agreed = true;
    int32_t examined = 0;
    int32_t agreed = 0;
    uint32_t rise_count = 0;
    uint32_t fall_count = 0;
    float running = 0.0f;
};

// Whether the last runs' half-periods agree; the running half-period goes to slot m.
Agreement Consistency(ka_ulo_ae_flicker_channel *ch, int32_t m, int32_t S)
{
    // Walks back from the newest slot, at most S slots, and stops at the first that disagrees. The
    // disagreeing slot is already part of the running mean and of examined by then.
    Agreement a;
    float rt = 0, ft = 0;
    bool took_part = false;
    for (int32_t j = 0; j < S; ++j)
    {
        const ka_ulo_ae_flicker_slot &sl = ch->slots[Mod(m - j, 9)];
        if (!((sl.rise_sum > 0.0f || sl.fall_sum > 0.0f) && sl.half_period > 0.0f))
            continue;
        took_part = true;
        const float N = static_cast<float>(std::max(ch->positions, 1));
        const float A = static_cast<float>(std::max<uint32_t>(sl.amplitude, 1));
        // Few positions or a small amplitude widen the limits. For N = 20 and A = 8 the factor is
        // max(1, 1.5, 2) = 2, so ta and tb reach their caps of 0.15 and 0.2.
        const float f = std::max({1.0f, 30.0f / N, 16.0f / A});
        const float ta = std::min(0.15f, 0.1f * f), tb = std::min(0.2f, 0.11f * f);
        // The means are saved before this slot is added, so it is compared with the earlier slots
        // and not with itself. The first slot has nothing to differ from and agrees.
        const float r_before = a.running;
        const uint32_t rc_before = a.rise_count, fc_before = a.fall_count;
        const float rise_before = rc_before > 0 ? rt / rc_before : 0.0f;
        const float fall_before = fc_before > 0 ? ft / fc_before : 0.0f;
        if (sl.rise_sum > 0.0f)
            rt += sl.rise_sum, a.rise_count += sl.rise_count;
        if (sl.fall_sum > 0.0f)
            ft += sl.fall_sum, a.fall_count += sl.fall_count;
        const float rm = a.rise_count > 0 ? rt / a.rise_count : 0.0f;
        const float fm = a.fall_count > 0 ? ft / a.fall_count : 0.0f;
        a.running = a.rise_count > 0 && a.fall_count > 0 ? (rm + fm) / 2.0f : (a.rise_count > 0 ? rm : fm);
        ++a.examined;
        const float left = r_before != 0.0f ? std::fabs(sl.half_period - r_before) : 0.0f;
        const float rise_d = rc_before > 0 && sl.rise_count > 0 && sl.rise_sum > 0.0f
                                 ? std::fabs(rise_before - sl.rise_sum / sl.rise_count)
                                 : -1.0f;
        const float fall_d = fc_before > 0 && sl.fall_count > 0 && sl.fall_sum > 0.0f
                                 ? std::fabs(fall_before - sl.fall_sum / sl.fall_count)
                                 : -1.0f;
        // With f = 1, slots of 10 and then 11 agree: the running mean is 10.5 and the difference
        // of 1 is below 1.05. A second slot of 12 would differ by 2 against a limit of 1.1.
        const bool agree = left < ta * a.running && rise_d < tb * (rt / std::max<uint32_t>(a.rise_count, 1)) &&
                           fall_d < tb * (ft / std::max<uint32_t>(a.fall_count, 1));
        if (!agree)
        {
            a.all_agreed = false;
            // Zero, not the number reached so far, because AnalyseFrame clears the consistent mark
            // on agreed == 0.
            a.agreed = 0;
            break;
        }
        ++a.agreed;
    }
    ch->slots[m].running_half_period = a.running;
    // The strong mark persists from run to run and is dropped here, once none of the examined
    // slots holds a usable measurement.
    if (!took_part)
        ch->strong = 0;
    return a;
}

// One input's analysis once its row sums are stored.
uint32_t AnalyseFrame(ka_ulo_statistics *stats, ka_ulo_ae_flicker_channel *ch, uint32_t input, uint32_t width,
                      uint32_t row_time_us, uint32_t previous, uint32_t n, uint8_t several, uint8_t skip_single,
                      float s, float tol)
{
    const uint32_t rows = ch->rows;
    // Despite its name, row_time_us is the readout time of the whole statistics area, as
    // ka_ulo_ae_flicker_detect computes it. w is the generous width in rows expected for a
    // half-wave: 100 rows in 25000 us give 25 * 1.25 = 31.25.
    const float w =
        row_time_us > 0 ? std::max(1.0f, static_cast<float>(rows * 1000000.0 / (row_time_us * 160.0) * 1.25)) : 1.0f;
    if (ch->frame_count < 2)
    {
        ch->decision = ka_ulo_ae_flicker_unsettled;
        return ch->decision;
    }
    const int32_t m = Mod(ch->frame_count, 9);
    ka_ulo_ae_flicker_slot &slot = ch->slots[m];
    slot.half_period = ka_ulo_ae_flicker_frame_profile(ch, w, tol, n, width, stats->two_exposure, &slot);
    ch->last_amplitude = slot.amplitude;

    // A strong row modulation: longer exposures average the ripple, so even a weak one counts.
    uint32_t e_input = 0;
    if (stats->two_exposure)
        e_input = stats->long_exposure_selector ? 1 : input;
    const float E = static_cast<float>(ka_ulo_stats_get_exposure_product(stats, e_input));
    // The required modulation falls linearly from 2 percent of the mean row sum to nothing: a
    // product of 5208 gives 0.02 - 0.02 * 3125 / 6250 = 0.01, so a mean of 10000 needs a peak
    // above 100.
    const float h = E >= 8333.0f ? 0.0f : (E <= 2083.0f ? 0.02f : 0.02f - 0.02f * (E - 2083.0f) / 6250.0f);
    if (slot.half_period > 0.0f && rows > 0)
    {
        const uint32_t *cur = ch->row_sums[Mod(ch->frame_count, 10)];
        double mean = 0;
        int32_t largest = 0;
        for (uint32_t k = 0; k < rows; ++k)
            mean += cur[k];
        mean /= rows;
        for (int32_t k = 0; k < ch->positions; ++k)
            largest = std::max(largest, std::abs(ch->diff_smoothed[m][k]));
        if (largest > h * mean)
            ch->strong = 1;
    }

    // A single frame's profile when the banding does not move between frames.
    if (!ch->strong && s < 0.005f && !skip_single)
    {
        const float half = slot.half_period;
        // The spacings of the temporal profile must go before the second search, because
        // ka_ulo_ae_flicker_period adds to whatever the slot holds.
        slot = {};
        slot.half_period = half;
        const int32_t fs = Mod(ch->frame_count, 10);
        const int32_t wi = static_cast<int32_t>(w);
        ch->positions = std::max<int32_t>(static_cast<int32_t>(rows) - wi + 1, 0);
        int32_t sums[ka_ulo_ae_flicker_rows];
        for (uint32_t k = 0; k < rows; ++k)
            sums[k] = static_cast<int32_t>(ch->row_sums[fs][k]);
        ka_ulo_ae_flicker_box_mean(sums, ch->row_mean[fs], 0, static_cast<int32_t>(rows), wi);
        // Entry k of the box mean covers rows k to k + wi - 1, so the row at its centre, k + wi /
        // 2, is the one to compare. The subtraction removes slow brightness changes of the scene
        // and leaves the banding.
        for (int32_t k = 0; k < ch->positions; ++k)
            ch->row_highpass[fs][k] = sums[k + wi / 2] - ch->row_mean[fs][k];
        slot.half_period =
            ka_ulo_ae_flicker_period(ch->row_highpass[fs], 0, ch->positions, 16, w, tol, &slot, 0.21f, 1);
    }

    const Agreement a = Consistency(ch, m, several ? 1 : 3);
    const float R = a.running;
    const uint32_t k = stats->two_exposure ? 1 : std::max<uint32_t>(n, 1);
    float f = 0.0f;
    // A half band period is a quarter of a mains period, hence the 4. With R = 20, 25000 us, 100
    // rows and k = 1 this gives 1000000 / 20000 = 50 Hz. Rounding comes before the window test: R
    // = 19 gives 53, which q = 3 refuses.
    if (rows >= 1 && R > 0.0f && row_time_us > 0)
        f = std::round(1000000.0f / (4.0f * R * row_time_us * k / rows));
    const float q = several ? 5.0f : 3.0f;
    ch->raw_decision = Classify(f, q);
    const bool immediate = (ch->raw_decision == previous && (previous == 1 || previous == 2)) ||
                           (ch->raw_decision != previous && ch->strong && several);
    // Setting the mark needs full agreement in both directions, and more than one spacing when
    // over three waves fit. It is cleared when nothing agrees; between the two it keeps its value,
    // which damps flipping.
    if (a.examined > 0 && a.all_agreed && a.rise_count > 0 && a.fall_count > 0 &&
        std::max(a.rise_count, a.fall_count) > (static_cast<float>(rows) / w > 3.0f ? 1u : 0u))
        ch->consistent = 1;
    else if (a.agreed == 0)
        ch->consistent = 0;
    // An inconsistent run stores 0, not nothing, so a series of them pulls the history's value
    // away from both frequencies. Below five entries fh stays 0 and is unsettled.
    const float measured = ch->consistent ? f : 0.0f;
    ka_ulo_history_push_float(ch->frequency_history, &measured, 0, 0, 0);
    float fh = 0.0f;
    if (ka_ulo_history_get_count(ch->frequency_history) >= 5)
        ka_ulo_history_get_float(ch->frequency_history, &fh);

    if (immediate && ch->consistent)
        ch->decision = ch->raw_decision;
    else
    {
        const uint32_t hd = Classify(fh, q);
        if (hd == ka_ulo_ae_flicker_unsettled)
        {
            ch->history_decision = ka_ulo_ae_flicker_unsettled;
            ch->decision = ka_ulo_ae_flicker_unsettled;
        }
        else
        {
            // The median must point the same way in two successive runs.
            ch->decision = ch->history_decision == hd ? hd : ka_ulo_ae_flicker_unsettled;
            // Must follow the comparison above; stored earlier, the new class would match itself
            // and a single run would be enough.
            ch->history_decision = hd;
        }
    }
    return ch->decision;
}
} // namespace

// Picks the input to examine and goes on to the next ones until one settles. All inputs share
// blocks[0], and each one examined takes a step in its rings. index is both input and output: a
// value of 0 or more pins one input, a negative one leaves the choice here.
uint32_t ka_ulo_ae_flicker_analyse(ka_ulo_statistics *stats, ka_ulo_ae_flicker_detector *detector,
                                   uint32_t row_time_us, uint32_t previous, uint32_t num_exposures, int32_t *index,
                                   uint8_t several_exposures, uint8_t skip_single_frame)
{
    if (stats == nullptr || detector == nullptr || index == nullptr || stats->inputs == nullptr ||
        stats->num_inputs == 0)
        return ka_ulo_ae_flicker_unsettled;
    ka_ulo_ae_flicker_channel *ch = &detector->blocks[0];
    const uint32_t n = std::max<uint32_t>(1, std::min(num_exposures, stats->num_inputs));
    const bool given = *index >= 0;
    uint32_t input = 0;
    if (n > 1 && given)
        input = std::min<uint32_t>(static_cast<uint32_t>(*index), n - 1);
    else if (n > 1)
    {
        // Starts at the first exposure that is neither too bright on average nor largely in the
        // last bin, since clipped rows show no ripple. If none qualifies, the walk starts at input
        // 0.
        for (uint32_t i = 0; i < n; ++i)
        {
            ka_ulo_stats_grid_conversion *g = ka_ulo_stats_get_rgbs_grid(stats, i);
            if (g != nullptr && g->luma_mean < 0.7f * static_cast<float>(g->max_bin) && LastRatio(stats, i) < 0.6f)
            {
                input = i;
                break;
            }
        }
    }
    uint32_t decision = ka_ulo_ae_flicker_unsettled;
    for (; input < n; ++input)
    {
        const float s = LastRatio(stats, input);
        // A larger share in the last bin loosens the height check: 0 gives 0.25, 0.001 gives 0.35,
        // and from 0.0025 on it stays at 0.5.
        const float tol = std::min(100.0f * s, 0.25f) + 0.25f;
        uint32_t width = 1;
        ka_ulo_ae_flicker_new_frame(ch, stats, input, &width);
        decision = AnalyseFrame(stats, ch, input, width, row_time_us, previous, n, several_exposures,
                                skip_single_frame, s, tol);
        if (decision != ka_ulo_ae_flicker_unsettled || stats->long_exposure_selector)
        {
            *index = static_cast<int32_t>(input);
            break;
        }
        if (input == 0 && stats->two_exposure && stats->num_inputs > 1)
        {
            // The short exposure's rows join the ring, so the next frame compares like with like.
            ka_ulo_ae_flicker_new_frame(ch, stats, 1, &width);
            *index = 0;
            break;
        }
        *index = static_cast<int32_t>(input);
        if (given || n == 1)
            break;
    }
    return decision;
}

// Breaks out of a wrong applied mode. The run counter grows while nothing is applied or the
// amplitude exceeds 10, and it restarts when the decision confirms the applied mode or the newest
// frequency lies within 3 Hz of 50 or 60.
void ka_ulo_ae_flicker_stuck_switch(ka_ulo_ae_flicker_detector *detector, const uint32_t *applied,
                                    uint32_t *decision, int32_t *index)
{
    if (detector == nullptr || applied == nullptr || decision == nullptr || index == nullptr)
        return;
    ka_ulo_ae_flicker_channel *ch = &detector->blocks[0];
    const float A = static_cast<float>(ch->last_amplitude);
    ch->amplitudes[Mod(ch->frame_count, 5)] = A;
    const float va = ka_ulo_ae_variance(ch->amplitudes, 5);
    float halves[9];
    for (uint32_t k = 0; k < 9; ++k)
        halves[k] = ch->slots[k].running_half_period;
    const float vh = ka_ulo_ae_variance(halves, 9);
    float f = 0.0f;
    if (ka_ulo_history_get_count(ch->frequency_history) > 0)
        ka_ulo_history_get_newest_float(ch->frequency_history, &f);
    const uint32_t a = *applied;
    if (a == ka_ulo_ae_flicker_unsettled || A > 10.0f)
        ++ch->stuck_runs;
    else
        ch->stuck_runs = 0;
    if (a != ka_ulo_ae_flicker_unsettled &&
        (*decision == a || std::fabs(f - 50.0f) <= 3.0f || std::fabs(f - 60.0f) <= 3.0f))
    {
        ch->stuck_runs = 0;
        return;
    }
    // All conditions together mean long, strong and steady banding while the newest stored
    // frequency is the 0 of an inconsistent run. Small variances need all five amplitudes and all
    // nine half-periods to be nearly equal. If nothing is applied yet, the outcome is 50 Hz.
    if (ch->stuck_runs >= 71 && A > 10.0f && va < 1.0f && vh < 1.0f && ch->slots[0].running_half_period > 0.0f &&
        f == 0.0f)
    {
        // Steady regular banding that matches neither frequency: the applied mode is the wrong one.
        *decision = a == ka_ulo_ae_flicker_50hz ? ka_ulo_ae_flicker_60hz : ka_ulo_ae_flicker_50hz;
        ch->stuck_runs = 0;
        *index = 0;
    }
}

uint32_t ka_ulo_ae_flicker_detect(ka_ulo_statistics *stats, ka_ulo_ae_state *s,
                                  const ka_ulo_ae_sensor_descriptor *sensor, uint32_t requested,
                                  uint32_t num_exposures)
{
    if (s == nullptr || sensor == nullptr)
        return requested;
    // Computed before any early return, so the state holds it even for a fixed request. The
    // division yields microseconds if the pixel clock is in pixels per microsecond: 2000 lines of
    // 3000 at 240 take 25000. A result of 0 means unknown and suppresses any frequency.
    const double lines = static_cast<double>(sensor->stats_line_end) - sensor->stats_line_start;
    s->flicker.flicker_row_time_us =
        sensor->pixel_clock > 0.0f && lines > 0 ? static_cast<uint32_t>(lines * sensor->line_length / sensor->pixel_clock)
                                                : 0;
    if (requested != ka_ulo_ae_flicker_unsettled || stats == nullptr || stats->inputs == nullptr ||
        stats->num_inputs == 0 || stats->inputs[0].exposure == nullptr || s->flicker_detector == nullptr)
        return requested;
    // A reference into the state: assigning to it further down is what puts a new mode into force.
    // Once settled, a mode is re-examined only with feature bit 32 set.
    uint32_t &applied = s->flicker.flicker_mode[0];
    if (applied != ka_ulo_ae_flicker_unsettled && (s->feature_flags & 32) == 0)
        return applied;

    float T = 0.0f, t = 1e30f;
    for (uint32_t i = 0; i < stats->num_inputs; ++i)
    {
        if (stats->inputs[i].exposure == nullptr)
            continue;
        T = std::max(T, static_cast<float>(ka_ulo_stats_get_exposure_product(stats, i)));
        t = std::min(t, static_cast<float>(stats->inputs[i].exposure->exposure_time));
    }
    const ka_ulo_stats_exchange *ex = ka_ulo_stats_get_exchange(stats);
    const bool store_switch = ex != nullptr && ex->flicker_analysis != 0;
    if (!(T > kExposureGate && t < 100000.0f) && !store_switch && !s->two_exposure_stats)
        return requested;

    // Also bypasses ka_ulo_ae_flicker_stuck_switch, so the mode cannot be flipped on such
    // statistics.
    const uint8_t skip = s->two_exposure_stats || (store_switch && T < kExposureGate) ? 1 : 0;
    const uint32_t previous = s->flicker_history != nullptr ? s->flicker_history->elected : 0;
    int32_t index = -1;
    uint32_t d = ka_ulo_ae_flicker_analyse(stats, s->flicker_detector, s->flicker.flicker_row_time_us, previous,
                                           num_exposures, &index, num_exposures > 1 ? 1 : 0, skip);
    if (!skip)
        ka_ulo_ae_flicker_stuck_switch(s->flicker_detector, &applied, &d, &index);

    ka_ulo_ae_flicker_channel *ch = &s->flicker_detector->blocks[0];
    if (d == ka_ulo_ae_flicker_unsettled)
    {
        ch->streak = 0;
        ++ch->undecided_runs;
    }
    else if (d == ch->last_decision || ch->last_decision == ka_ulo_ae_flicker_unsettled)
    {
        ++ch->streak;
        ch->undecided_runs = 0;
    }
    else
        ch->streak = 1;
    // An unsettled run is remembered too. It sets the streak to 0, so the next settled decision
    // counts as 1 whichever frequency it names.
    ch->last_decision = d;
    // After more than 100 undecided runs the applied mode is frozen: the latch blocks the
    // assignment below, and nothing in this function releases it.
    if (s->two_exposure_stats && applied != ka_ulo_ae_flicker_unsettled && ch->undecided_runs > 100)
        ch->latched = 1;

    const int32_t needed = s->two_exposure_stats && stats->frame_id >= 100 ? 4 : 1;
    const ka_ulo_stats_face_regions *regions = ka_ulo_stats_get_face_regions(stats, 0);
    const bool no_region = regions == nullptr || regions->count == 0;
    // A new mode waits while a face region is present, unless the scene flag is set, and until the
    // streak is long enough: four equal decisions for two-exposure statistics from frame 100 on,
    // otherwise one.
    if (d != ka_ulo_ae_flicker_unsettled && (no_region || ka_ulo_stats_get_scene_flag(stats) != 0) &&
        ch->streak >= needed && !ch->latched)
    {
        applied = d;
        if (s->flicker_history != nullptr)
        {
            ka_ulo_ae_flicker_history *h = s->flicker_history;
            // Write, count, then vote: ka_ulo_ae_flicker_vote takes count - 1 as the newest entry,
            // so voting before the increment would judge the wrong slot.
            h->ring[h->count % 30] = static_cast<uint8_t>(d);
            ++h->count;
            // A vote without a clear winner is kept as such (3); readers of the block act only on 1 or 2.
            h->elected = static_cast<uint8_t>(ka_ulo_ae_flicker_vote(h));
        }
        ka_ulo_ae_flicker_history_reset(s->flicker_detector, static_cast<uint32_t>(std::max(index, 0)));
        return d;
    }
    // Without a new decision the order is the mode in force, then a valid default, then the
    // request, which is unsettled at this point.
    if (applied != ka_ulo_ae_flicker_unsettled)
        return applied;
    if (s->default_flicker_mode == 1 || s->default_flicker_mode == 2)
        return s->default_flicker_mode;
    return requested;
}
