// Values derived from a bank's statistics on first request and kept until the bank takes a new frame; each is
// computed under its own mutex of the bank.
#include "ulo/stats/ka_ulo_stats_internal.h"

#include "imath/ka_ulo_history.h"
#include "imath/ka_ulo_numeric.h"
#include "imath/ka_ulo_region.h"
#include "ulo/core/ka_ulo_bytes.h"
#include "ulo/tuning/ka_ulo_tuning.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Maker-note record ids under which the second histogram's arrays 3 and 4 are stored.
constexpr uint32_t kRecordSecondFourth = 135;
constexpr uint32_t kRecordSecondFifth = 147;

ka_ulo_stats_bank *BankOf(const ka_ulo_statistics *set)
{
    return ka_ulo_stats_bank_of(set);
}

// Each bank has its own mutexes, so work on one bank does not wait for the other's. The set must
// have a conversion; callers look up the store first and leave on null.
HANDLE MutexOf(const ka_ulo_statistics *set, uint32_t index)
{
    return set->conversion->mutexes[index];
}

uint32_t Bins(uint32_t v)
{
    return std::min<uint32_t>(v, 255);
}

// Fills arrays 0 (R), 1 (mean green), 2 (B) and 5 (luminance) from the 8-bit cells and writes the
// luminance plane in the same pass, so plane and histogram agree. A cell Gr 10, R 20, B 30, Gb 13
// counts in green bin 11 and luminance bin 18 (73 >> 2). Array 4 stays cleared. The last byte of
// each cell is only summed.
void BuildPlain(const ka_ulo_rgbs_grid *g, ka_ulo_histogram *h, uint8_t *luma, uint32_t *saturated_sum)
{
    ka_ulo_stats_histogram_clear(h);
    h->num_bins = ka_ulo_hist_max_bins;
    const uint32_t n = static_cast<uint32_t>(g->width) * g->height;
    uint32_t sat = 0;
    for (uint32_t k = 0; k < n; ++k)
    {
        const uint8_t *c = g->cells + 5 * k;
        const uint32_t gr = c[0], r = c[1], b = c[2], gb = c[3];
        const uint32_t green = (gr + gb) >> 1;
        const uint32_t l = (gr + r + b + gb) >> 2;
        ++h->arrays[0][r];
        ++h->arrays[1][green];
        ++h->arrays[2][b];
        ++h->arrays[5][l];
        luma[k] = static_cast<uint8_t>(l);
        sat += c[4];
    }
    for (uint32_t i = 0; i < ka_ulo_hist_max_bins; ++i)
        h->arrays[3][i] = h->arrays[0][i] + h->arrays[1][i] + h->arrays[2][i];
    // Array 3 adds up three channels, so its total is 3n; percentile targets are fractions of the
    // total and would fall short with n.
    h->totals[0] = h->totals[1] = h->totals[2] = h->totals[5] = n;
    h->totals[3] = 3 * n;
    *saturated_sum = sat;
}

void BuildWeighted(const ka_ulo_stats_store *s, const ka_ulo_statistics *set, const ka_ulo_rgbs_grid *g,
                   ka_ulo_histogram *h)
{
    ka_ulo_stats_histogram_clear(h);
    h->num_bins = ka_ulo_hist_max_bins;
    const uint32_t n = static_cast<uint32_t>(g->width) * g->height;
    const ka_ulo_ae_weight_grid &wg = s->weight_grid;
    // The weight grid is used only when it has as many cells as the statistics grid; otherwise
    // indexing it by cell would be wrong, and every cell weighs 1.
    const bool weighted = static_cast<uint32_t>(wg.width) * wg.height == n && wg.weights != nullptr;
    uint32_t total = 0;
    for (uint32_t k = 0; k < n; ++k)
    {
        const uint8_t *c = g->cells + 5 * k;
        const uint32_t w = weighted ? wg.weights[k] : 1;
        int32_t cc[3];
        float raw[3];
        ka_ulo_stats_correct_cell(set->pa_output, c[1], (c[0] + c[3]) >> 1, c[2], 255, cc, raw);
        for (int j = 0; j < 3; ++j)
            h->arrays[j][cc[j]] += w;
        // The raw channels can be negative or above 255 after the matrix, so the mean is clamped
        // before it indexes the array. Raw 100, 100, 100 gives 301.5 * 0.3334 = 100.5, bin 100.
        const int32_t fourth = static_cast<int32_t>(((raw[0] + 0.5f) + (raw[1] + 0.5f) + (raw[2] + 0.5f)) * 0.3334f);
        h->arrays[3][std::clamp(fourth, 0, 255)] += w;
        h->arrays[5][Bins(static_cast<uint32_t>((cc[0] + 2 * cc[1] + cc[2]) * 0.25f))] += w;
        total += w;
    }
    for (uint32_t i = 0; i < ka_ulo_hist_max_bins; ++i)
        h->arrays[4][i] = h->arrays[0][i] + h->arrays[1][i] + h->arrays[2][i];
    h->totals[0] = h->totals[1] = h->totals[2] = h->totals[3] = h->totals[5] = total;
    h->totals[4] = 3 * total;
}

ka_err Percentiles(const ka_ulo_stats_store *s, uint32_t row, const ka_ulo_histogram *h, uint32_t array, float *out,
                   float *mean)
{
    const uint32_t bins = std::min(h->num_bins, ka_ulo_hist_max_bins);
    return ka_ulo_stats_hist_percentiles(&s->keys.rows[row], h->arrays[array], h->totals[array], bins, out, mean);
}
} // namespace

// The bank is found by address: a set that is not bank 0's is taken for bank 1's, so the pointer
// must be one of the store's own sets, not a copy. Null without a store.
ka_ulo_stats_bank *ka_ulo_stats_bank_of(const ka_ulo_statistics *set)
{
    ka_ulo_stats_store *s = ka_ulo_stats_get_store(set);
    if (s == nullptr)
        return nullptr;
    return set == &s->banks[0].set ? &s->banks[0] : &s->banks[1];
}

// The gains are stored green, red, blue, hence the indices 1, 0, 2. Each channel is held at the
// limit before the matrix: red 200 with gain 1.5 enters as 255, not 300. raw keeps the unrounded,
// unclamped result; c is rounded and held in 0..limit so that it can index a histogram.
void ka_ulo_stats_correct_cell(const ka_ulo_pa_output *pa, uint32_t r, uint32_t g, uint32_t b, int32_t limit,
                               int32_t c[3], float raw[3])
{
    const float top = static_cast<float>(limit);
    const float rr = std::min(r * pa->channel_gains[1], top);
    const float gg = std::min(g * pa->channel_gains[0], top);
    const float bb = std::min(b * pa->channel_gains[2], top);
    for (int j = 0; j < 3; ++j)
    {
        const float *m = pa->color_matrix + 3 * j;
        raw[j] = rr * m[0] + gg * m[1] + bb * m[2];
        c[j] = std::clamp(static_cast<int32_t>(raw[j] + 0.5f), 0, limit);
    }
}

// Adds one corrected cell with weight w. The totals are not touched, so the caller keeps them;
// array 4 takes three entries per cell and its total must grow by 3w. The values of c index the
// arrays directly and must lie within the bins. The factor 21760 / 65536 is a little under a
// third: three channels of 255 land in bin 254.
void ka_ulo_stats_region_add(ka_ulo_histogram *h, const int32_t c[3], uint32_t w)
{
    h->arrays[3][std::min(((c[0] + c[1] + c[2]) * 21760) >> 16, 255)] += w;
    h->arrays[4][c[0]] += w;
    h->arrays[4][c[1]] += w;
    h->arrays[4][c[2]] += w;
    h->arrays[5][(c[0] + 2 * c[1] + c[2]) >> 2] += w;
}

// Exposure time times gains, without the aperture and neutral-density factors that
// ka_ulo_stats_get_exposure_product applies. The clamp comes before the conversion because a
// double beyond the u32 range cannot be converted; the fraction is dropped, not rounded.
uint32_t ka_ulo_stats_total_exposure(const ka_ulo_ae_exposure_params *e)
{
    if (e == nullptr)
        return 0;
    const double t = static_cast<double>(e->exposure_time) * ka_ulo_exposure_product(e);
    return static_cast<uint32_t>(std::clamp(t, 0.0, 4294967295.0));
}

// Makes every value be computed again on its next request by dropping the done flags; buffers stay
// allocated and keep their old contents, which count for nothing until the flag is set again. A
// new derived value needs its flag reset here, or it would carry over into the next frame.
void ka_ulo_stats_clear_derived(ka_ulo_stats_bank *b, uint32_t max_inputs)
{
    ka_ulo_stats_conversion &c = b->conversion;
    c.brightness_done = c.low_light_done = c.frame_difference_done = c.grid16_histogram_done = 0;
    c.wide_done = c.focus_change_done = c.wide_faces_done = c.wide_unshaded_done = 0;
    // The scene flag and the highlight level stay as they are until computed again.
    c.scene_flag_done = c.highlight_done = 0;
    c.scene_brightness = 0.0f;
    c.low_light = 0;
    c.frame_difference = 0;
    c.focus_change = 0;
    c.flatness = 0.0f;
    c.wide_faces.count = 0;
    // Gives back the window slots, which are limited per frame.
    c.window_count = 0;
    c.change_ratio = 0.0f;
    c.mean_luma = 0.0f;
    for (uint32_t i = 0; i < max_inputs; ++i)
    {
        ka_ulo_stats_input_conversion &in = b->input_conversions[i];
        in.exposure_done = in.grid_done = in.faces_done = in.unshaded_done = in.unshaded_histogram_done = 0;
        in.exposure_product = 0;
        in.face_regions.count = 0;
    }
}

// One pass over the bins serves all keys, which is why the row must be ascending. A percentile is
// the bin plus the fraction of its count needed to reach the target. For counts 0, 4, 4, total 8
// and key 0.75 the target is 6, bin 2 starts at 4, and the result is 2 + 2/4 = 2.5. Keys that the
// counts never reach leave their output unchanged.
ka_err ka_ulo_stats_hist_percentiles(const ka_ulo_stats_key_row *row, const uint32_t *counts, uint32_t total,
                                     uint32_t bins, float *percentiles, float *mean)
{
    if (counts == nullptr)
        return ka_err_argument;
    if (row != nullptr && percentiles != nullptr)
    {
        uint64_t sum = 0;
        uint32_t key = 0;
        for (uint32_t i = 0; i < bins && key < row->count; ++i)
        {
            const uint64_t before = sum;
            sum += counts[i];
            while (key < row->count)
            {
                const uint64_t target = static_cast<uint64_t>(total * row->keys[key]);
                // Empty bins are passed over, which avoids a division by zero and puts key 0 at
                // the first occupied bin rather than at bin 0.
                if (sum < target || counts[i] == 0)
                    break;
                // With ascending keys the target is not below the count before this bin; the min
                // keeps the unsigned difference from wrapping for a row out of order.
                percentiles[key] = static_cast<float>(i) + static_cast<float>(target - std::min(target, before)) /
                                                               static_cast<float>(counts[i]);
                ++key;
            }
        }
    }
    if (mean != nullptr)
    {
        uint64_t weighted = 0, count = 0;
        for (uint32_t i = 0; i < bins; ++i)
        {
            weighted += static_cast<uint64_t>(i) * counts[i];
            count += counts[i];
        }
        // The mean divides by the counts actually seen, not by total. An empty histogram leaves
        // *mean as it was, so callers set it beforehand.
        if (count != 0)
            *mean = static_cast<float>(weighted) / static_cast<float>(count);
    }
    return ka_err_none;
}

// Exposure time times gains, scaled by aperture and neutral-density filter where the
// characterisation has them, rounded and kept per input. 0 means no usable exposure. It also
// results from a product that is not a number, since that fails both range comparisons.
uint32_t ka_ulo_stats_get_exposure_product(ka_ulo_statistics *set, uint32_t input)
{
    ka_ulo_stats_store *s = ka_ulo_stats_get_store(set);
    if (s == nullptr || input >= s->max_inputs || set->inputs[input].exposure == nullptr)
        return 0;
    ka_ulo_stats_lock lock(MutexOf(set, ka_ulo_stats_mutex_exposure));
    ka_ulo_stats_input_conversion &c = set->conversion->inputs[input];
    if (c.exposure_done)
        return c.exposure_product;
    const ka_ulo_ae_exposure_params *e = set->inputs[input].exposure;
    double p = static_cast<double>(e->exposure_time) * ka_ulo_exposure_product(e);
    const ka_cmc *cmc = s->tuning != nullptr ? s->tuning->cmc : nullptr;
    if (cmc != nullptr && cmc->optomechanics != nullptr)
    {
        const uint8_t *aperture = cmc->record_14;
        if (e->aperture > 0.0f && aperture != nullptr)
        {
            // The stored aperture is in hundredths, and light goes with the square of the ratio:
            // 200 stored is 2.0, and a frame taken at 4.0 has its product quartered.
            const double base = ka_ulo_get_u16(aperture + 8) / 100.0;
            p *= (base / e->aperture) * (base / e->aperture);
        }
        // The filter's transmission is in 1/256: 64 quarters the product. A stored 0 means no
        // factor, as it would otherwise wipe out the exposure.
        const uint16_t nd = ka_ulo_get_u16(cmc->optomechanics + 8 + 12);
        if (e->nd_filter != 0 && nd != 0)
            p *= nd / 256.0;
    }
    // Times and gains come from the caller's records: a product past the u32 range (or not a number) saturates
    // instead of being converted out of range.
    c.exposure_product = p >= 4294967295.0 ? 0xffffffffu : p > 0.0 ? static_cast<uint32_t>(p + 0.5) : 0u;
    c.exposure_done = 1;
    return c.exposure_product;
}

// Builds both histograms of an input, its luminance plane, percentiles and means in one go. The
// result belongs to the bank and is overwritten for a later frame, so the pointer must not be kept
// beyond this one.
ka_ulo_stats_grid_conversion *ka_ulo_stats_get_rgbs_grid(ka_ulo_statistics *set, uint32_t input)
{
    ka_ulo_stats_store *s = ka_ulo_stats_get_store(set);
    if (s == nullptr || input >= s->max_inputs)
        return nullptr;
    const ka_ulo_rgbs_grid *g = set->inputs[input].rgbs_grid;
    // An empty grid is refused here, so the code below and the callers that got a conversion can
    // divide by the cell count.
    if (g == nullptr || g->width == 0 || g->height == 0)
        return nullptr;
    ka_ulo_stats_lock lock(MutexOf(set, ka_ulo_stats_mutex_grid));
    ka_ulo_stats_input_conversion &c = set->conversion->inputs[input];
    ka_ulo_stats_grid_conversion &r = c.grid;
    if (c.grid_done)
        return &r;
    ka_ulo_stats_bank *b = BankOf(set);
    uint32_t saturated = 0;
    BuildPlain(g, &c.plain, b->inputs[input].luma.data(), &saturated);
    ka_ulo_histogram *isp = set->inputs[input].histogram;
    // The copy is made in the set's own histogram, so everyone who reads the set afterwards sees
    // the changed array 3. The weighted histogram is not built in this case; readers must go
    // through r.second.
    if (isp != nullptr)
    {
        // The ISP histogram's luminance stands in for its fourth array.
        std::memcpy(isp->arrays[3], isp->arrays[5], isp->num_bins * sizeof(uint32_t));
        isp->totals[3] = isp->totals[5];
        r.second = isp;
    }
    else
    {
        BuildWeighted(s, set, g, &c.weighted);
        r.second = &c.weighted;
    }
    r.plain = &c.plain;
    const uint32_t n = static_cast<uint32_t>(g->width) * g->height;
    // The means are cleared first because an empty histogram leaves them unwritten, and the
    // previous frame's value would remain.
    r.luma_mean = 0.0f;
    r.second_mean = 0.0f;
    Percentiles(s, 0, r.plain, 3, r.sum_percentiles, nullptr);
    Percentiles(s, 0, r.plain, 5, r.luma_percentiles, &r.luma_mean);
    r.max_bin = r.plain->num_bins - 1;
    // An integer mean per cell, fraction dropped: a sum of 300 over 192 cells gives 1.
    r.saturated_mean = static_cast<uint16_t>(saturated / n);
    Percentiles(s, 0, r.second, 3, r.second_percentiles_4, nullptr);
    Percentiles(s, 0, r.second, 4, r.second_percentiles_5, nullptr);
    Percentiles(s, 0, r.second, 5, nullptr, &r.second_mean);
    r.second_max_bin = r.second->num_bins > 0 ? r.second->num_bins - 1 : 0;
    if (s->maker_note != nullptr && r.second->num_bins > 0)
    {
        ka_mkn_add_record(s->maker_note, ka_mkn_format_u32, kRecordSecondFourth, r.second->arrays[3],
                          r.second->num_bins, nullptr);
        ka_mkn_add_record(s->maker_note, ka_mkn_format_u32, kRecordSecondFifth, r.second->arrays[4], r.second->num_bins,
                          nullptr);
    }
    // Set last, while the mutex is held, so another thread finds either no result or a complete
    // one.
    c.grid_done = 1;
    return &r;
}

// The plane is a by-product of the grid conversion, so that is requested first; without it the
// buffer could still hold an older frame. One byte per cell, row-major.
const uint8_t *ka_ulo_stats_get_luma_plane(ka_ulo_statistics *set, uint32_t input)
{
    if (ka_ulo_stats_get_rgbs_grid(set, input) == nullptr)
        return nullptr;
    return BankOf(set)->inputs[input].luma.data();
}

// Mean luminance of the middle input as a share of full scale, divided by sensitivity times
// exposure product. The exposure and grid mutexes are taken while the brightness mutex is held, so
// code holding either of those must not ask for the brightness, or two threads could block each
// other. A failure returns 0 without setting the done flag, and the next call tries again.
float ka_ulo_stats_get_scene_brightness(ka_ulo_statistics *set)
{
    ka_ulo_stats_store *s = ka_ulo_stats_get_store(set);
    if (s == nullptr)
        return 0.0f;
    ka_ulo_stats_lock lock(MutexOf(set, ka_ulo_stats_mutex_brightness));
    ka_ulo_stats_conversion &c = *set->conversion;
    if (c.brightness_done)
        return c.scene_brightness;
    const uint32_t m = set->num_inputs / 2;
    uint32_t e = ka_ulo_stats_get_exposure_product(set, m);
    const ka_ulo_stats_grid_conversion *g = ka_ulo_stats_get_rgbs_grid(set, m);
    if (e == 0 || g == nullptr)
        return 0.0f;
    // Sensitivity used when the characterisation gives none.
    uint32_t k = 100;
    const ka_cmc *cmc = s->tuning != nullptr ? s->tuning->cmc : nullptr;
    if (cmc != nullptr && cmc->sensitivity != nullptr && ka_ulo_get_u16(cmc->sensitivity + 8) != 0)
        k = ka_ulo_get_u16(cmc->sensitivity + 8);
    const float B = static_cast<float>(g->max_bin);
    float v = g->luma_mean / B;
    const bool flagged = set->inputs[0].rgbs_grid != nullptr && set->inputs[0].rgbs_grid->input_flag != 0;
    if (set->num_inputs == 2 && (flagged || set->two_exposure))
    {
        const uint32_t *h = g->plain->arrays[5];
        const float N = static_cast<float>(g->plain->totals[5]);
        // Luminance sum without the cells in the top bin. Four cells of 10, 20, 255 and 255 have
        // mean 135, so 540 - 510 leaves 30.
        float u = N * g->luma_mean - B * h[g->max_bin];
        const ka_ulo_stats_grid_conversion *g0 = ka_ulo_stats_get_rgbs_grid(set, 0);
        if (g0 == nullptr)
            v = g->luma_mean / B;
        else if (set->two_exposure)
        {
            // r compares the selected exposure with input 1's. With the selector set it is 1, the
            // first term of v drops out and input 0's mean alone counts.
            const uint32_t selected = set->long_exposure_selector ? 1 : 0;
            const uint32_t e1 = ka_ulo_stats_get_exposure_product(set, 1);
            const float r = e1 != 0 ? static_cast<float>(ka_ulo_stats_get_exposure_product(set, selected)) / e1 : 1.0f;
            // Turns the sum into the mean of the cells below the top bin. When all cells are in
            // the top bin there is nothing to average, and the division by zero is avoided.
            if (N > h[g->max_bin])
                u = r * u / (N - h[g->max_bin]);
            v = ((1.0f - r) * u + g0->luma_mean) / static_cast<float>(g0->max_bin);
            e = ka_ulo_stats_get_exposure_product(set, selected);
        }
        else
        {
            // Input 0 counts 256 times as much as input 1, on a 16-bit scale: with equal cell
            // counts, a mean of 128 in input 0 contributes 128 * 256 / 65536 = 0.5.
            v = (g0->plain->totals[5] * g0->luma_mean * 256.0f + u) / (N * 65536.0f);
            e = ka_ulo_stats_get_exposure_product(set, 0);
        }
    }
    // In double: sensitivity times a long exposure product passes the u32 range.
    const double ke = static_cast<double>(k) * e;
    // e may have been replaced by another input's product since the first check, so zero is tested
    // again before dividing.
    if (ke == 0.0)
        return 0.0f;
    // With k 100, e 1000000 and v 0.5 this gives 77.58 * 0.5, about 38.8.
    c.scene_brightness = static_cast<float>(7758375424.0 / ke * v);
    c.brightness_done = 1;
    // Flash light would distort the ambient history, so flash-lit frames are left out of it.
    if (set->flash_lit == 0)
        ka_ulo_history_push_float(s->brightness_history, &c.scene_brightness, set->frame_timestamp, 1000000, 8);
    return c.scene_brightness;
}

// Returns the filtered brightness from the history rather than the frame's own. For a flash-lit
// set, whose brightness is not pushed, the value comes from other frames; 0 while the history is
// empty.
float ka_ulo_stats_get_brightness_aux(ka_ulo_statistics *set)
{
    ka_ulo_stats_store *s = ka_ulo_stats_get_store(set);
    if (s == nullptr)
        return 0.0f;
    // Must come before the lock: it takes the same mutex itself, and it adds the frame's
    // brightness to the history read below.
    ka_ulo_stats_get_scene_brightness(set);
    ka_ulo_stats_lock lock(MutexOf(set, ka_ulo_stats_mutex_brightness));
    float v = 0.0f;
    if (ka_ulo_history_get_count(s->brightness_history) != 0)
        ka_ulo_history_get_float(s->brightness_history, &v);
    return v;
}

uint8_t ka_ulo_dsd_detect_08(ka_ulo_statistics *set)
{
    if (ka_ulo_stats_get_store(set) == nullptr)
        return 0;
    const float b = ka_ulo_stats_get_scene_brightness(set);
    ka_ulo_stats_lock lock(MutexOf(set, ka_ulo_stats_mutex_low_light));
    ka_ulo_stats_conversion &c = *set->conversion;
    // A failed brightness also reads as 0, which would look like darkness. Testing its done flag
    // keeps the answer at 0 and undecided until a real value exists.
    if (!c.low_light_done && c.brightness_done)
    {
        c.low_light = b <= 100.0f ? 1 : 0;
        c.low_light_done = 1;
    }
    return c.low_light;
}

// Average number of cells per luminance bin in the band, per input: 50 cells in bins 10 to 19 of
// one input give 5.0. The divisor uses the band and input count as asked, so bins above the
// histogram and inputs without a grid count as empty.
float ka_ulo_stats_luma_band_mean(ka_ulo_statistics *set, uint32_t first_bin, uint32_t last_bin, uint32_t inputs)
{
    if (inputs == 0 || last_bin < first_bin)
        return 0.0f;
    double sum = 0.0;
    for (uint32_t i = 0; i < inputs; ++i)
    {
        const ka_ulo_stats_grid_conversion *g = ka_ulo_stats_get_rgbs_grid(set, i);
        if (g == nullptr)
            continue;
        const uint32_t last = std::min(last_bin, g->plain->num_bins - 1);
        for (uint32_t b = first_bin; b <= last; ++b)
            sum += g->plain->arrays[5][b];
    }
    return static_cast<float>(sum / ((last_bin - first_bin + 1.0) * inputs));
}

// Mean absolute luminance change per cell since the last frame compared, where 8 levels or more
// are 100 and a mean change of 2 gives 25. It must run only once per frame, which the done flag
// ensures: a second pass would compare the frame with itself and push a false 0 into the history.
uint8_t ka_ulo_stats_get_frame_difference(ka_ulo_statistics *set)
{
    ka_ulo_stats_store *s = ka_ulo_stats_get_store(set);
    const uint8_t *plane = ka_ulo_stats_get_luma_plane(set, 0);
    if (s == nullptr || plane == nullptr)
        return 0;
    ka_ulo_stats_lock lock(MutexOf(set, ka_ulo_stats_mutex_frame_difference));
    ka_ulo_stats_conversion &c = *set->conversion;
    if (c.frame_difference_done)
        return c.frame_difference;
    const ka_ulo_rgbs_grid *g = set->inputs[0].rgbs_grid;
    const uint32_t n = static_cast<uint32_t>(g->width) * g->height;
    // An empty history means the stored plane holds no earlier frame yet; the difference then
    // stays 0 for this frame.
    const bool previous = ka_ulo_history_get_count(s->difference_history) != 0;
    uint64_t l = 0, d = 0;
    for (uint32_t k = 0; k < n; ++k)
    {
        l += plane[k];
        if (previous)
            d += static_cast<uint64_t>(std::abs(static_cast<int32_t>(plane[k]) - s->previous_plane[k]));
    }
    const int32_t level = static_cast<int32_t>(std::min<uint64_t>(100, d * 100 / (8ull * n)));
    ka_ulo_history_push_int(s->difference_history, &level, set->frame_timestamp, 0, 0);
    // Change relative to the frame's own luminance. An all-black frame has nothing to relate to
    // and reports 1.0.
    c.change_ratio = l != 0 ? static_cast<float>(d) / static_cast<float>(l) : 1.0f;
    c.mean_luma = static_cast<float>(l) / static_cast<float>(n);
    // Only after the comparison above, since this replaces the previous frame.
    std::memcpy(s->previous_plane.data(), plane, n);
    c.frame_difference = static_cast<uint8_t>(level);
    c.frame_difference_done = 1;
    return c.frame_difference;
}

// The difference level as filtered by the history, where ka_ulo_stats_get_frame_difference gives
// the frame's own. That call comes before the lock because it uses the same mutex.
uint8_t ka_ulo_stats_get_flag_byte(ka_ulo_statistics *set)
{
    ka_ulo_stats_store *s = ka_ulo_stats_get_store(set);
    if (s == nullptr)
        return 0;
    ka_ulo_stats_get_frame_difference(set);
    ka_ulo_stats_lock lock(MutexOf(set, ka_ulo_stats_mutex_frame_difference));
    if (ka_ulo_history_get_count(s->difference_history) == 0)
        return 0;
    int32_t v = 0;
    ka_ulo_history_get_int(s->difference_history, &v);
    return static_cast<uint8_t>(std::clamp(v, 0, 100));
}

// Undoes the lens shading of an input by dividing each channel by its gain. Nothing is marked done
// on failure, so a later call tries again.
ka_ulo_rgbs_grid *ka_ulo_stats_get_converted_sa(ka_ulo_statistics *set, uint32_t input)
{
    ka_ulo_stats_store *s = ka_ulo_stats_get_store(set);
    if (s == nullptr || input >= s->max_inputs || set->inputs[input].rgbs_grid == nullptr)
        return nullptr;
    ka_ulo_stats_lock lock(MutexOf(set, ka_ulo_stats_mutex_unshaded));
    ka_ulo_stats_input_conversion &c = set->conversion->inputs[input];
    // The set may already have a grid without shading; it is then returned as it is and no tables
    // are needed.
    if (c.unshaded_done || set->inputs[input].rgbs_grid_uncorrected != nullptr)
        return set->inputs[input].rgbs_grid_uncorrected;
    const ka_ulo_rgbs_grid *g = set->inputs[input].rgbs_grid;
    ka_ulo_stats_shading_tables *t = ka_ulo_stats_store_shading(s);
    // The gains must have one entry per grid cell, so the store's tables are brought to this
    // grid's size, in place.
    if (t == nullptr || ka_ulo_stats_shading_resample(t, g->width, g->height, s->shading_work) != ka_err_none)
        return nullptr;
    const uint16_t *planes[4];
    if (ka_ulo_stats_shading_channel_planes(t, planes) != ka_err_none)
        return nullptr;
    ka_ulo_stats_input_buffers &in = BankOf(set)->inputs[input];
    const uint32_t f = t->fraction_bits;
    const size_t n = static_cast<size_t>(g->width) * g->height;
    for (size_t k = 0; k < n; ++k)
    {
        for (int ch = 0; ch < 4; ++ch)
        {
            const uint32_t gain = planes[ch][k];
            // The result is the largest value that the gain, with truncation, does not take above
            // v. With 10 fraction bits, gain 1536 (1.5) and v 100, it is 103423 / 1536 = 67, and
            // 67 * 1.5 truncates back to 100; plain division would give 66. Gains below 1 can pass
            // 255, hence the limit.
            const uint32_t v = g->cells[5 * k + ch];
            // A zero gain cannot be undone: the cell stays as it is.
            const uint64_t out = gain == 0 ? v : ((static_cast<uint64_t>(v) << f) + (1ull << f) - 1) / gain;
            in.uncorrected.cells[5 * k + ch] = static_cast<uint8_t>(std::min<uint64_t>(out, 255));
        }
        in.uncorrected.cells[5 * k + 4] = g->cells[5 * k + 4];
    }
    in.uncorrected.width = g->width;
    in.uncorrected.height = g->height;
    in.uncorrected.shading_corrected = 0;
    in.uncorrected.input_flag = g->input_flag;
    // Publishing the grid in the set lets direct readers of the set find it too, so it comes after
    // the cells and header are complete.
    set->inputs[input].rgbs_grid_uncorrected = &in.uncorrected;
    c.unshaded_done = 1;
    return &in.uncorrected;
}

// Only array 5, the luminance, is filled; the others are zero. The grid is fetched before the
// lock, so the two mutexes are not held together.
ka_ulo_histogram *ka_ulo_stats_get_sa_histogram(ka_ulo_statistics *set, uint32_t input)
{
    const ka_ulo_rgbs_grid *g = ka_ulo_stats_get_converted_sa(set, input);
    if (g == nullptr)
        return nullptr;
    ka_ulo_stats_lock lock(MutexOf(set, ka_ulo_stats_mutex_unshaded_histogram));
    ka_ulo_stats_input_conversion &c = set->conversion->inputs[input];
    if (!c.unshaded_histogram_done)
    {
        ka_ulo_histogram &h = c.unshaded_histogram;
        ka_ulo_stats_histogram_clear(&h);
        h.num_bins = ka_ulo_hist_max_bins;
        const uint32_t n = static_cast<uint32_t>(g->width) * g->height;
        for (uint32_t k = 0; k < n; ++k)
        {
            const uint8_t *cell = g->cells + 5 * k;
            ++h.arrays[5][(cell[0] + cell[1] + cell[2] + cell[3]) >> 2];
        }
        h.totals[5] = n;
        c.unshaded_histogram_done = 1;
    }
    return &c.unshaded_histogram;
}

// Only array 5 is filled, with one count per 16-bit value; null when the frame came without this
// grid.
ka_ulo_histogram *ka_ulo_stats_get_grid16_histogram(ka_ulo_statistics *set)
{
    if (ka_ulo_stats_get_store(set) == nullptr || set->grid16 == nullptr)
        return nullptr;
    ka_ulo_stats_lock lock(MutexOf(set, ka_ulo_stats_mutex_grid16_histogram));
    ka_ulo_stats_conversion &c = *set->conversion;
    if (!c.grid16_histogram_done)
    {
        ka_ulo_histogram &h = c.grid16_histogram;
        ka_ulo_stats_histogram_clear(&h);
        h.num_bins = ka_ulo_hist_max_bins;
        const uint32_t n = static_cast<uint32_t>(set->grid16->width) * set->grid16->height;
        // Values above the top bin count in the top bin.
        for (uint32_t k = 0; k < n; ++k)
            ++h.arrays[5][Bins(set->grid16->values[k])];
        h.totals[5] = n;
        c.grid16_histogram_done = 1;
    }
    return &c.grid16_histogram;
}

// 0 also stands for a missing grid, so it does not prove that the input exists.
uint8_t ka_ulo_stats_get_input_flag(const ka_ulo_statistics *set, uint32_t input)
{
    const ka_ulo_stats_store *s = ka_ulo_stats_get_store(set);
    if (s == nullptr || input >= s->max_inputs || set->inputs[input].rgbs_grid == nullptr)
        return 0;
    return set->inputs[input].rgbs_grid->input_flag;
}

// Gives 0 for one input and 1 for two or three, the same input that the scene brightness is based
// on.
uint32_t ka_ulo_stats_middle_index(const ka_ulo_statistics *set)
{
    return set != nullptr ? set->num_inputs / 2 : 0;
}
