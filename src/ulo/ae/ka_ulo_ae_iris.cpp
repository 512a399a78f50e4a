// The iris controller and the AE's iris step.
#include "ulo/ae/ka_ulo_ae_iris.h"

#include "imath/ka_ulo_history.h"
#include "imath/ka_ulo_matrix.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// ka_ulo_ae_iris_get_size reports the fixed size, not that of the struct. The build stops here if
// added fields outgrow what callers were told to reserve.
static_assert(sizeof(ka_ulo_ae_iris_controller) <= ka_ulo_ae_iris_size);

namespace
{
// Cap on the visit counts of the slope table. A new value therefore keeps a weight of at least
// 1/11, and old entries can still follow a change.
constexpr uint32_t kMaxCount = 10;
constexpr int32_t kF = sizeof(float); // matrix strides are in bytes

// Converting a double outside the range of uint32_t is undefined, so it saturates at both ends.
// The negated test also sends NaN to 0.
uint32_t ToU32(double v)
{
    if (!(v > 0.0))
        return 0;
    return v < 4294967295.0 ? static_cast<uint32_t>(v) : UINT32_MAX;
}

// Besides limiting commands, this is the bounds check for the slope table and its counts, which
// are indexed by command.
int32_t ClampCommand(int32_t c)
{
    return std::clamp(c, 0, ka_ulo_ae_iris_max_command);
}

uint64_t TimeOf(const ka_ulo_statistics *stats)
{
    return stats != nullptr ? stats->frame_timestamp : 0;
}

void Grow(uint8_t &count, uint8_t limit)
{
    if (count < limit)
        ++count;
}

// Ring slot k steps before slot newest.
uint32_t Back(uint32_t newest, uint32_t k)
{
    // The ring size is added before subtracting so the unsigned value cannot wrap below zero. In a
    // ring of 8, three steps before slot 1 is (1 + 8 - 3) % 8 = 6.
    return (newest + ka_ulo_ae_iris_ring - k % ka_ulo_ae_iris_ring) % ka_ulo_ae_iris_ring;
}
} // namespace

uint32_t ka_ulo_ae_iris_get_size()
{
    return ka_ulo_ae_iris_size;
}

ka_ulo_ae_iris_controller *ka_ulo_ae_iris_create(ka_arena *arena, uint32_t depth, const int32_t *values)
{
    if (arena == nullptr)
        return nullptr;
    void *p = ka_arena_alloc(arena, sizeof(ka_ulo_ae_iris_controller));
    if (p == nullptr)
        return nullptr;
    // Zeroing comes first: the rings, the slope table, its counts and the time stamps rely on
    // starting at 0, and the assignments below set just the fields that need another value.
    std::memset(p, 0, sizeof(ka_ulo_ae_iris_controller));
    auto *iris = static_cast<ka_ulo_ae_iris_controller *>(p);
    int32_t v[3] = {1, 250, ka_ulo_ae_iris_max_command};
    if (values != nullptr)
    {
        // The positions size the slope table: keep them inside it and in order.
        for (int k = 0; k < 3; ++k)
            v[k] = ClampCommand(values[k]);
        std::sort(v, v + 3);
    }
    // Without the history there is no controller, and the result is null. The block itself came
    // from the arena and is not given back here.
    iris->history = ka_ulo_history_create_int(5, std::max(depth, 1u), nullptr, 1);
    if (iris->history == nullptr)
        return nullptr;
    iris->update_period_us = 33000;
    iris->lookahead = 3;
    iris->first_position = static_cast<uint16_t>(v[0]);
    iris->second_position = v[1];
    iris->third_position = v[2];
    iris->default_position = v[1];
    // With the default positions the range is 170 to 400 around 250, and the first command is
    // min(550, third position). For a small second position the lower limit can be negative; the
    // users clamp before indexing or commanding.
    iris->lower_limit = v[1] - 80;
    iris->upper_limit = v[1] + 150;
    iris->upper_cap = v[1] + 150;
    // -1 marks that no command has been visited yet; ka_ulo_ae_iris_table_spread replaces it with
    // the first one.
    iris->visited_low = iris->visited_high = -1;
    iris->command = static_cast<uint32_t>(std::min(iris->upper_limit + 150, v[2]));
    iris->command_range[0] = -256;
    iris->command_range[1] = 256;
    iris->mode = 3;
    iris->budget_us = UINT32_MAX;
    return iris;
}

// Releases just the history; the controller's memory belongs to the arena.
void ka_ulo_ae_iris_destroy(ka_ulo_ae_iris_controller *iris)
{
    if (iris == nullptr)
        return;
    ka_ulo_history_destroy(iris->history);
    iris->history = nullptr;
}

// Sets one of the fixed positions: mode 1 the default, 2 the third, 3 the first. Mode 0 is the
// automatic control and is refused here, so the aperture stays as it was.
ka_err ka_ulo_ae_aperture_apply(ka_ulo_ae_iris_controller *iris, const ka_ulo_statistics *stats, uint32_t mode,
                                ka_ulo_ae_aperture *aperture)
{
    if (iris == nullptr || aperture == nullptr || mode < 1 || mode > 3)
        return ka_err_argument;
    switch (mode)
    {
    case 1:
        // The time is stamped only on an actual move, so repeated calls in this mode keep the
        // moment the default position was taken up.
        if (iris->command != static_cast<uint32_t>(iris->default_position))
        {
            iris->command = static_cast<uint32_t>(ClampCommand(iris->default_position));
            iris->default_time_us = TimeOf(stats);
        }
        break;
    case 2:
        // The rest position: the iris out of the way, the exposure alone controls the brightness.
        iris->command = static_cast<uint32_t>(iris->third_position);
        // The lower limit follows to 80 under the upper one, for example 320 for an upper limit of
        // 400.
        iris->lower_limit = iris->upper_limit - 80;
        break;
    default:
        iris->command = iris->first_position;
        break;
    }
    iris->mode = mode;
    aperture->iris_mode = mode;
    aperture->iris_command = iris->command;
    return ka_err_none;
}

ka_err ka_ulo_ae_iris_step(ka_ulo_ae_iris_controller *iris, const ka_ulo_statistics *stats, uint32_t mode,
                           float target_level, float current_level, ka_ulo_ae_aperture *aperture)
{
    if (iris == nullptr || aperture == nullptr)
        return ka_err_argument;
    if (mode != 0)
        return ka_ulo_ae_aperture_apply(iris, stats, mode, aperture);
    return ka_ulo_ae_iris_auto(iris, stats, aperture, target_level, current_level);
}

// Least squares for y = slope * x + intercept, with ridge added to the diagonal to tame
// near-singular input. The points (0, 100) and (1, 90) without ridge give slope -10 and intercept
// 100. On failure both outputs keep their old values.
ka_err ka_ulo_ae_iris_line_fit(const float *x, const float *y, uint32_t count, float *slope, float *intercept,
                               float ridge)
{
    if (x == nullptr || y == nullptr || slope == nullptr || intercept == nullptr || count < 2)
        return ka_err_corrupted;
    // Normal equations (X^T X + r I) p = X^T y with the design rows (x, 1).
    double sxx = 0, sx = 0, sxy = 0, sy = 0;
    for (uint32_t k = 0; k < count; ++k)
    {
        sxx += static_cast<double>(x[k]) * x[k];
        sx += x[k];
        sxy += static_cast<double>(x[k]) * y[k];
        sy += y[k];
    }
    const float normal[4] = {static_cast<float>(sxx + ridge), static_cast<float>(sx), static_cast<float>(sx),
                             static_cast<float>(count + ridge)};
    float scratch[4];
    float inverse[4];
    // With ridge 0 and all x equal the matrix has no inverse. The finite check further down
    // catches results that overflowed all the same.
    if (ka_ulo_matrix_inverse(normal, 2 * kF, kF, scratch, inverse, 2 * kF, kF, 2) != ka_err_none)
        return ka_err_not_found;
    const float b0 = static_cast<float>(sxy), b1 = static_cast<float>(sy);
    const float s = inverse[0] * b0 + inverse[1] * b1;
    const float i = inverse[2] * b0 + inverse[3] * b1;
    if (!std::isfinite(s) || !std::isfinite(i))
        return ka_err_not_found;
    *slope = s;
    *intercept = i;
    return ka_err_none;
}

// Carries the newly learned slope to the neighbouring commands between the lowest and highest
// visited so far. The learned entry itself is not changed by either loop, so it serves as a fixed
// anchor.
void ka_ulo_ae_iris_table_spread(ka_ulo_ae_iris_controller *iris, int32_t command)
{
    if (iris == nullptr)
        return;
    const int32_t c = ClampCommand(command);
    iris->visited_low = iris->visited_low < 0 ? c : std::min(iris->visited_low, c);
    iris->visited_high = iris->visited_high < 0 ? c : std::max(iris->visited_high, c);
    float *t = iris->slope_table;
    uint8_t *n = iris->slope_counts;
    // The caller must have stored the learned command already, and pass the same one, so that it
    // lies inside the visited range.
    const int32_t learned = ClampCommand(iris->last_learned_command);
    auto blend = [&](int32_t j, float v) {
        // A running mean: with count 3, value 8 and a new 4 the entry becomes (24 + 4) / 4 = 7.
        // Above the cap the count stops, and the mean turns into a decaying one.
        t[j] = (n[j] * t[j] + v) / (n[j] + 1.0f);
        Grow(n[j], kMaxCount);
    };
    auto lerp = [&](int32_t a, int32_t b, int32_t j) {
        // Both ends coincide when the anchor is the range's edge; the division below would then be
        // by zero.
        if (b == a)
            return t[a];
        const float f = static_cast<float>(j - a) / static_cast<float>(b - a);
        return t[a] + f * (t[b] - t[a]);
    };
    // Upwards from the learned command.
    int32_t best = learned;
    for (int32_t j = learned + 1; j <= iris->visited_high; ++j)
    {
        // An entry with more visits than the anchor becomes the new anchor. It is then blended
        // with its own value, which leaves the slope as it is and raises the count.
        if (n[j] > n[best])
            best = j;
        blend(j, j <= best ? t[best] : lerp(best, iris->visited_high, j));
    }
    // Downwards towards the learned command.
    best = iris->visited_low;
    for (int32_t j = iris->visited_low; j < learned; ++j)
    {
        if (n[j] > n[best])
            best = j;
        blend(j, lerp(best, learned, j));
    }
}

void ka_ulo_ae_iris_table_update(ka_ulo_ae_iris_controller *iris, int32_t command, float slope,
                                 const ka_ulo_statistics *stats)
{
    if (iris == nullptr)
        return;
    const int32_t c = ClampCommand(command);
    const uint64_t now = TimeOf(stats);
    // A time stamp older than the last change, or the 0 used without statistics, gives an age of 0
    // instead of a huge unsigned number.
    const uint64_t since = now >= iris->last_change_us ? now - iris->last_change_us : 0;
    int32_t lo = iris->lower_limit, def = iris->default_position, up = iris->upper_limit;
    const int32_t second = iris->second_position;
    const int32_t previous = iris->last_learned_command;
    float *t = iris->slope_table;
    uint8_t *n = iris->slope_counts;
    // Stored before ka_ulo_ae_iris_table_spread runs, which reads it as its anchor; the old value
    // lives on in previous, where 0 means nothing was learned before.
    iris->last_learned_command = c;
    bool spread = false;
    if (c == def && previous != 0)
    {
        t[c] = (n[c] * t[c] + slope) / (n[c] + 1.0f);
        Grow(n[c], kMaxCount);
        spread = true;
        // An almost flat slope held for two seconds supports the present default position. That
        // confidence later slows its drift towards the zero crossing.
        if (std::fabs(slope) <= 0.1f && since >= 2000000)
            Grow(iris->default_confidence, 10);
    }
    else if (c >= def && slope < 1.0f && c == up && previous != 0 && previous >= c)
    {
        // Extends the range upwards by 2 and drags the rest along, keeping up within 100 of def
        // and lo within 40. With second 250, lo 170, def 250 and up 350, the result is up 352, def
        // 252 and lo 212.
        up = std::min(up + 2, second + 150);
        if (up > def + 100)
            def = up - 100;
        if (def - 40 > lo)
            lo = def - 40;
    }
    else if (c < def && slope > -1.0f && previous != 0 && previous <= c && iris->last_change_us != 0 &&
             since >= 2000000)
    {
        // The same downwards, to no less than 80 under the second position; the default and upper
        // limit follow with the same distances of 40 and 100.
        lo = std::max(lo - 2, second - 80);
        if (lo + 40 < def)
            def = lo + 40;
        if (def + 100 < up)
            up = def + 100;
    }
    else
    {
        float w = 1.0f / (n[c] + 1.0f);
        // At a limit, a slope lying further out than the stored one replaces it outright instead
        // of being averaged in.
        const bool beyond = (c == up && slope > t[c]) || (c == lo && slope < t[c]);
        if (beyond && n[c] > 0)
            w = 1.0f;
        t[c] = w * slope + (1.0f - w) * t[c];
        Grow(n[c], kMaxCount);
        spread = true;
    }
    if (spread)
    {
        ka_ulo_ae_iris_table_spread(iris, c);
        const int32_t a = ClampCommand(lo), b = ClampCommand(up);
        // A sign change between the limits means the slope passes zero somewhere in the range. The
        // entry closest to zero is then taken as the better default.
        if (a < b && t[a] * t[b] < 0.0f)
        {
            // Where the learned slope crosses zero.
            int32_t z = a + 1;
            for (int32_t j = a + 1; j <= b; ++j)
                if (std::fabs(t[j]) < std::fabs(t[z]))
                    z = j;
            const float cnt = iris->default_confidence > 5 ? iris->default_confidence : n[z];
            // The old default is weighted by the confidence, the crossing by 1. With def = 250, z
            // = 283 and cnt = 4 the result is 200 + 56.6, cut to 256. Moves of less than 2 are
            // ignored as noise.
            const int32_t d = static_cast<int32_t>(std::trunc(def * cnt / (cnt + 1.0f) + z / (cnt + 1.0f)));
            if (std::abs(d - def) >= 2)
            {
                Grow(iris->default_confidence, 20);
                // The limits close in around the new default but do not widen: d = 256 with a
                // range of 170 to 400 and second 250 gives 216 to 356. The last line keeps the
                // default at least 10 below the upper limit.
                lo = std::max({lo, d - 40, second - 80});
                up = std::min({d + 100, up, second + 150});
                Grow(iris->lower_confidence, 20);
                Grow(iris->upper_confidence, 20);
                def = std::min(std::max(lo + 15, d), up - 10);
            }
        }
    }
    iris->lower_limit = lo;
    iris->default_position = def;
    iris->upper_limit = up;
}

ka_err ka_ulo_ae_iris_learn(ka_ulo_ae_iris_controller *iris, const ka_ulo_statistics *stats, float *predicted)
{
    if (iris == nullptr || predicted == nullptr)
        return ka_err_argument;
    const uint32_t i = iris->ring_index;
    // A command's effect on the level shows some frames later, so the slope is booked to the
    // command issued lookahead + 1 steps ago, not to the latest one.
    const uint32_t j = Back(i, iris->lookahead + 1), j1 = Back(i, iris->lookahead);
    const float cj = iris->command_ring[j], cj1 = iris->command_ring[j1];
    const float def = static_cast<float>(iris->default_position);
    // Both commands must lie on the same side of the default, or both on it. Ring entries of 0
    // count as empty and fail this test, so nothing is learned right after a start or a clearing.
    const bool same_side = (cj > 0.0f && cj < def && cj1 > 0.0f && cj1 < def) || (cj > def && cj1 > def) ||
                           (cj == def && cj1 == def);
    if (!same_side)
        return ka_err_corrupted;
    const float x[2] = {0.0f, 1.0f};
    const float y[2] = {iris->level_ring[i], iris->level_ring[j]};
    float slope = 0.0f, intercept = 0.0f;
    const ka_err e = ka_ulo_ae_iris_line_fit(x, y, 2, &slope, &intercept, 0.0f);
    if (e != ka_err_none)
        return e;
    *predicted = 4.0f * slope + intercept;
    const float S = slope;
    const int32_t c = static_cast<int32_t>(cj);
    ka_ulo_ae_iris_table_update(iris, c, S, stats);
    // Read again because ka_ulo_ae_iris_table_update may just have moved the default.
    const int32_t d = iris->default_position;
    // Takes the slope as linear from S at c to 0 at d - 15 and puts the limit where it reaches -5.
    // For S = -10, c = 200 and d = 250 that is 200 + 0.5 * 35, cut to 217.
    if (S < -5.0f && c < d - 10)
        iris->lower_limit = c + static_cast<int32_t>((-5.0f - S) / (0.0f - S) * static_cast<float>((d - 15) - c));
    else if (S > 5.0f && c > d)
    {
        // The counterpart above the default, with 0 at d + 5: S = 10, c = 300 and d = 250 give
        // 277. Returning here keeps the widening below from undoing it.
        iris->upper_limit = static_cast<int32_t>(std::trunc(5.0f / S * static_cast<float>(c - (d + 5)) + d + 5));
        return ka_err_none;
    }
    const uint64_t now = TimeOf(stats);
    // Half a second after the last change a flat slope gives range back in steps of 72, up to d +
    // 150 and the cap set at creation: 277 becomes 349.
    if (now >= iris->last_change_us + 500000 && c > d && S < 0.1f)
        iris->upper_limit = std::min({std::max(iris->upper_limit + 72, d + 5), d + 150, iris->upper_cap});
    return ka_err_none;
}

ka_err ka_ulo_ae_iris_auto(ka_ulo_ae_iris_controller *iris, const ka_ulo_statistics *stats,
                           ka_ulo_ae_aperture *aperture, float target_level, float current_level)
{
    if (iris == nullptr || aperture == nullptr)
        return ka_err_argument;
    const uint64_t now = TimeOf(stats);
    const float G = target_level;
    // Has to precede ka_ulo_ae_iris_learn, which reads the newest level from this slot.
    iris->level_ring[iris->ring_index] = current_level;
    if (iris->reference_level <= 0.01f)
        iris->reference_level = current_level;
    if (now >= iris->last_update_us + iris->update_period_us)
        iris->last_update_us = now;
    float L = current_level;
    float predicted = 0.0f;
    if (ka_ulo_ae_iris_learn(iris, stats, &predicted) == ka_err_none)
        L = predicted;
    if (std::fabs(L - G) > std::fabs(iris->reference_level - G))
        iris->reference_level = L;
    const float up = static_cast<float>(iris->upper_limit), lo = static_cast<float>(iris->lower_limit);
    const float def = static_cast<float>(iris->default_position);
    float c = def;
    // The command runs linearly from the default to the upper limit over 15 levels of darkness,
    // and to the lower limit over 25 levels of excess. With 170, 250 and 400 and a target of 118,
    // level 112 gives 310 and level 128 gives 218.
    if (G > L)
        c = L <= G - 15.0f ? up : def + (G - L) / 15.0f * (up - def);
    else if (G < L)
        c = L >= G + 25.0f ? lo : def + (L - G) / 25.0f * (lo - def);
    const int32_t next = ClampCommand(static_cast<int32_t>(std::lround(c)));
    // The controller's own command is the one in force (the block may be fresh).
    const int32_t current = static_cast<int32_t>(iris->command);
    // An iris resting at the third position is not pulled back to the upper limit while the
    // control still asks for that much opening.
    const bool parked = current == iris->third_position && next >= iris->upper_limit;
    if (next != current && !parked)
    {
        // Only an opening move that starts at least 5 below the upper limit restarts the clock;
        // small steps near the limit would otherwise postpone ka_ulo_ae_iris_settled again and
        // again.
        if (next > current && current <= iris->upper_limit - 5)
            iris->last_change_us = now;
        iris->command = static_cast<uint32_t>(next);
    }
    aperture->iris_command = iris->command;
    aperture->iris_mode = 0;
    iris->command_ring[iris->ring_index] = static_cast<float>(aperture->iris_command);
    // The index advances last, because the level and the command of one step must share a slot.
    iris->ring_index = (iris->ring_index + 1) % ka_ulo_ae_iris_ring;
    return ka_err_none;
}

// True once the iris is at the maximum command, or at or above its upper limit a second after the
// last change. It then also clears both rings, so levels from before the pause do not enter the
// next slope.
bool ka_ulo_ae_iris_settled(ka_ulo_ae_iris_controller *iris, const ka_ulo_ae_aperture *aperture, uint64_t time_us)
{
    if (iris == nullptr || aperture == nullptr)
        return false;
    const bool settled = aperture->iris_command == static_cast<uint32_t>(ka_ulo_ae_iris_max_command) ||
                         (time_us >= iris->last_change_us + 1000000 &&
                          static_cast<int32_t>(aperture->iris_command) >= iris->upper_limit);
    if (settled)
    {
        std::fill(std::begin(iris->level_ring), std::end(iris->level_ring), 0.0f);
        std::fill(std::begin(iris->command_ring), std::end(iris->command_ring), 0.0f);
    }
    return settled;
}

uint32_t ka_ulo_ae_smooth_total(ka_ulo_statistics *stats, uint32_t *budget_us, uint32_t convergence_q8,
                                ka_ulo_history *history, float *last_change, uint32_t input, uint32_t total,
                                uint32_t held)
{
    ka_ulo_stats_grid_conversion *grid = stats != nullptr ? ka_ulo_stats_get_rgbs_grid(stats, input) : nullptr;
    if (grid == nullptr || budget_us == nullptr || history == nullptr || last_change == nullptr)
        return total;
    float sat = ka_ulo_hist_last_ratio(grid->plain);
    if (input == 1 && ka_ulo_stats_get_input_flag(stats, 1))
        sat = 0.0f;
    // The convergence time is in 1/256 seconds: 128 with a last-bin ratio of 0.25 gives 375000 us.
    // The result is written back as the new budget, so for a caller that keeps it the window can
    // shrink but not grow.
    const uint32_t window =
        std::min(*budget_us, ToU32(std::trunc(convergence_q8 / 256.0 * 1000000.0 * (1.0 - sat))));
    *budget_us = window;
    const int32_t v = static_cast<int32_t>(std::min<uint32_t>(total, INT32_MAX));
    ka_ulo_history_push_int(history, &v, stats->frame_timestamp, window, 1);
    int32_t mean = v;
    ka_ulo_history_get_int(history, &mean);
    uint32_t m = mean > 0 ? static_cast<uint32_t>(mean) : 1;
    double d = static_cast<double>(m) - held;
    // A reversal of direction is held for one call. The change is then recorded as 0, so the next
    // call may move either way; this damps swinging around the goal.
    bool hold = (*last_change > 0.0f && d < 0.0) || (*last_change < 0.0f && d >= 1.0);
    if (stats->two_exposure && input < stats->num_inputs && stats->inputs[input].converged &&
        stats->long_exposure_selector == 0)
        hold = true;
    if (hold)
    {
        m = held;
        d = 0.0;
    }
    *last_change = static_cast<float>(d);
    return m;
}

// Although the caller's budget and change stay as they are, each call adds a value to the
// controller's own history.
uint32_t ka_ulo_ae_iris_predict_total(ka_ulo_ae_iris_controller *iris, ka_ulo_statistics *stats, uint32_t budget_us,
                                      uint32_t convergence_q8, float last_change, uint32_t input, uint32_t total,
                                      uint32_t held)
{
    if (iris == nullptr)
        return total;
    // The budget and the signed change are the caller's copies: the prediction does not keep them.
    return ka_ulo_ae_smooth_total(stats, &budget_us, convergence_q8, iris->history, &last_change, input, total,
                                  held);
}

// Brings the iris in when the light is too strong for the shortest exposure and hands control back
// once it is open again. Without statistics just the fixed modes can be applied.
void ka_ulo_ae_iris_control(ka_ulo_ae_state *s, ka_ulo_statistics *stats, uint32_t aperture_mode, uint32_t *working,
                            uint32_t *manual, const ka_ulo_ae_exposure_set *sets,
                            const ka_cmc_exposure_ratios *ratios, ka_ulo_ae_results *results, uint32_t n)
{
    if (s == nullptr || results == nullptr || results->aperture == nullptr || s->iris_controller == nullptr)
        return;
    auto *iris = static_cast<ka_ulo_ae_iris_controller *>(s->iris_controller);
    ka_ulo_ae_aperture *ap = results->aperture;
    if (stats == nullptr)
    {
        ka_ulo_ae_aperture_apply(iris, stats, aperture_mode, ap);
        return;
    }
    if (working == nullptr || manual == nullptr || sets == nullptr)
        return;
    ka_ulo_stats_grid_conversion *grid = ka_ulo_stats_get_rgbs_grid(stats, ka_ulo_stats_middle_index(stats));
    if (grid == nullptr || grid->plain == nullptr || grid->plain->num_bins < 2)
        return;
    const float bins = static_cast<float>(grid->plain->num_bins - 1);
    // Scales the mean luma to the range 0 to 1, with a floor of one bin: a mean of 51 in 256 bins
    // gives 0.2. The check for two bins above keeps the divisor from being 0.
    const float m = std::max(1.0f, grid->luma_mean) / bins;
    const uint32_t e0 = std::min(results->exposures[0].exposure_index, ka_ulo_ae_max_exposures - 1);
    const ka_ulo_ae_exposure_set &set = sets[e0];
    const uint32_t T = ToU32(std::trunc(static_cast<double>(set.min_time_us) * ka_ulo_ae_set_min_factor(&set)));
    const uint32_t P = ka_ulo_ae_iris_predict_total(iris, stats, s->time_budget_us, s->convergence_time_q8,
                                                    s->last_change[0], 0, working[0], manual[0]);
    // Entry and exit differ on purpose of stability: the predicted total must fall below the set's
    // minimum to start, but an active iris keeps control until it has settled.
    if (P >= T && !s->iris_active)
        return;
    // Adding 4 modulo 5 selects the slot before the current one in the ring of five.
    const float target = s->debug[ka_ulo_ae_dbg_final][(s->debug_slot + 4) % 5];
    ka_ulo_ae_iris_step(iris, stats, aperture_mode, 255.0f * target, 255.0f * m, ap);
    if (ka_ulo_ae_iris_settled(iris, ap, stats->frame_timestamp))
    {
        // Open and settled means the exposure can manage alone again, so the iris goes to its rest
        // position and the totals are left as planned.
        ka_ulo_ae_aperture_apply(iris, stats, 2, ap);
        s->iris_active = 0;
        return;
    }
    if (working[0] > T)
    {
        working[0] = manual[0] = T;
        if (n >= 2 && ratios != nullptr)
        {
            const auto I32 = [](uint32_t v) { return static_cast<int32_t>(std::min<uint32_t>(v, INT32_MAX)); };
            // The longer exposure is derived anew from the lowered short one so that their ratio
            // still fits. A result that is not positive falls back to the short total.
            const int32_t longer = ka_ulo_ae_ratio_fit_long(I32(working[ka_ulo_ae_plan_entries]), I32(T), ratios);
            working[ka_ulo_ae_plan_entries] = manual[1] =
                longer > 0 ? static_cast<uint32_t>(longer) : T;
        }
    }
    s->iris_active = 1;
}
