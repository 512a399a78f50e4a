// Operations the algorithms share on the statistics: exposure gain products, histogram limits, light-source
// weights around a white point, colour-matrix blends, the face-centring factor and the brightness-change test.
#include "ulo/stats/ka_ulo_stats_internal.h"

#include "imath/ka_ulo_geometry.h"
#include "ulo/core/ka_ulo_bytes.h"
#include "ulo/tuning/ka_ulo_tuning.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
// Bounds the sector scratch arrays that both CCM blends keep on the stack. Sector counts are cut
// to this value before those arrays are filled, so a request for more sectors leaves the extra
// output matrices untouched.
constexpr uint32_t kMaxSectors = 36;

// Copies the bytes instead of casting the pointer, because a float inside a byte record need not
// lie at an aligned address.
float F32(const uint8_t *p)
{
    float v;
    std::memcpy(&v, p, 4);
    return v;
}

// Follows store, tuning and records down to the optional colour-correction tuning and gives null
// as soon as one link is absent. The result points into the records, so it is usable as long as
// they live and the optional keeps its value.
const ka_ulo_ccm_tuning *Ccm(const ka_ulo_statistics *set)
{
    const ka_ulo_stats_store *s = ka_ulo_stats_get_store(set);
    if (s == nullptr || s->tuning == nullptr || s->tuning->records == nullptr || !s->tuning->records->ccm)
        return nullptr;
    return &*s->tuning->records->ccm;
}

// Both CCM blends call this before their checks, so each of their early returns leaves unit
// matrices in the output instead of uninitialised values. A null sector pointer skips the sector
// part.
void StartIdentity(float result[9], float (*sectors)[9], uint32_t n)
{
    std::memcpy(result, kIdentity, sizeof(kIdentity));
    for (uint32_t k = 0; k < n && sectors != nullptr; ++k)
        std::memcpy(sectors[k], kIdentity, sizeof(kIdentity));
}
} // namespace

// Takes the main matrix from the parsed entry and the sector matrices from the raw record bytes.
// Neither index is checked here: e must be below the number of entries and n within the record's
// sector count, which both blends ensure by taking minimums first.
void ka_ulo_stats_ccm_entry_matrices(const ka_ulo_ccm_tuning &ccm, uint32_t e, float main[9], float (*sectors)[9],
                                     uint32_t n)
{
    const ka_ulo_ccm_entry &x = ccm.ccm_entries[e];
    for (int i = 0; i < 9; ++i)
        std::memcpy(&main[i], &x.matrix[i], 4);
    // Sector matrices lie back to back, nine floats or 36 bytes each. Element 3 of sector 2 is
    // therefore read at sectors_offset + 72 + 12.
    for (uint32_t k = 0; k < n && sectors != nullptr; ++k)
        for (int i = 0; i < 9; ++i)
            sectors[k][i] = F32(ccm.ccm_record.data() + x.sectors_offset + 36 * k + 4 * i);
}

// A result of 0 stands for an entry without a temperature. If no entry has one, the blend by
// temperature sees them all as equal and settles on entry 0 with full weight.
uint32_t ka_ulo_stats_ccm_entry_temperature(const ka_ulo_ccm_tuning &ccm, uint32_t e)
{
    // Only the longer entry header of the later record versions ends in the entry's colour temperature.
    if (ccm.entry_header_size < 24)
        return 0;
    return ka_ulo_get_u32(ccm.ccm_record.data() + ccm.ccm_entries[e].header_offset + 20);
}

// Also gives 0 when the matrix entries themselves are absent, so a caller that stays below this
// count may read matrices without testing the pointers again.
uint32_t ka_ulo_stats_cmc_matrix_count(const ka_cmc *cmc)
{
    if (cmc == nullptr || cmc->color_matrices == nullptr || cmc->color_matrix_entries == nullptr)
        return 0;
    return ka_ulo_get_u16(cmc->color_matrices + 8);
}

// Requires light to be below ka_ulo_stats_cmc_matrix_count and which to be 0 or 1, since neither
// is checked and both go straight into the address.
void ka_ulo_stats_cmc_matrix(const ka_cmc *cmc, uint32_t light, uint32_t which, float out[9])
{
    // Entries of 84 bytes: a 12-byte light descriptor, then two matrices of nine Q16 values.
    const uint8_t *m = cmc->color_matrix_entries + 84 * light + 12 + 36 * which;
    // The cast to a signed integer has to come before the division, or negative coefficients would
    // turn into large positive ones: 0xFFFF8000 is -32768 and gives -0.5, while 0x00010000 gives
    // 1.0.
    for (int i = 0; i < 9; ++i)
        out[i] = static_cast<float>(static_cast<int32_t>(ka_ulo_get_u32(m + 4 * i))) / 65536.0f;
}

// Multiplies the gains of all stages, so gains of 2.0, 1.5 and 1.0 give 3.0. Without an exposure
// or stages the result is the neutral factor 1.0, which callers can multiply by unconditionally.
float ka_ulo_exposure_product(const ka_ulo_ae_exposure_params *exposure)
{
    if (exposure == nullptr || exposure->num_stages == 0)
        return 1.0f;
    float p = 1.0f;
    // Keeps the loop within the stage limit when num_stages claims more.
    const uint32_t n = std::min(exposure->num_stages, ka_ulo_max_gain_stages);
    for (uint32_t k = 0; k < n; ++k)
        p *= exposure->stages[k].gain;
    return p;
}

// Divides the last bin of array 4 by the total of the same array. The early return covers a zero
// total, which would otherwise be a division by zero, and gives 0.0 for a histogram without data.
float ka_ulo_hist_last_ratio(const ka_ulo_histogram *h)
{
    if (h == nullptr || h->arrays[4] == nullptr || h->num_bins == 0 || h->totals[4] == 0)
        return 0.0f;
    // num_bins is known to be nonzero here, so subtracting 1 cannot wrap around.
    const uint32_t last = std::min(h->num_bins, ka_ulo_hist_max_bins) - 1;
    return static_cast<float>(h->arrays[4][last]) / static_cast<float>(h->totals[4]);
}

// Scales the last-bin ratio by factor and adds the value stored for a matching key, or 1 if there
// is none. With a ratio of 0.02 and a factor of 200 the base is 4; a matching value of 3.0 makes
// the limit 7, and no match makes it 5.
uint32_t ka_ulo_ae_histogram_limit(const ka_ulo_statistics *set, const ka_ulo_histogram *histogram, float factor,
                                   uint32_t row, float key, const float *values)
{
    const float s = ka_ulo_hist_last_ratio(histogram);
    // Adding 0.5 before the truncating cast rounds a non-negative product to the nearest integer.
    const int64_t base = static_cast<int64_t>(s * factor + 0.5f);
    const ka_ulo_stats_store *store = ka_ulo_stats_get_store(set);
    if (store != nullptr && values != nullptr && row < ka_ulo_stats_key_rows)
    {
        const ka_ulo_stats_key_row &r = store->keys.rows[row];
        // Keys are compared exactly, so the caller must pass the very float the row holds. The
        // matching index is then used in values, which must have an entry for each key of the row.
        for (uint32_t k = 0; k < r.count; ++k)
            if (r.keys[k] == key)
            {
                // The value is cut to an integer before the zero test, so 0.7 counts as no value
                // and the search ends in the base + 1 fallback.
                const int64_t v = static_cast<int64_t>(values[k]);
                if (v == 0)
                    break;
                const int64_t out = base + v;
                return out == 0 ? 1 : static_cast<uint32_t>(out);
            }
    }
    // The result is kept at 1 or more, so a histogram without data does not yield a limit of 0.
    return static_cast<uint32_t>(std::max<int64_t>(base + 1, 1));
}

// Weights each light by inverse squared distance to the white point, drops the faint ones and
// normalises the rest to a sum of 1. Passing q, a set with grid16 and at least one non-negative
// temperature switches to an exponential falloff. The blends in this file pass null for q and
// temperatures and therefore get the reciprocal form. Exactly count weights are written; later
// elements of the array stay as they were.
ka_err ka_ulo_stats_compute_weights(const float (*table_a)[2], const float (*table_b)[2], const float *temperatures,
                                    uint32_t count, const ka_ulo_statistics *set, const float white_point[2],
                                    float *weights, uint32_t table_mode, float *q, const float *decay_record)
{
    const float(*pairs)[2] = table_mode == 0 ? table_a : table_b;
    if (pairs == nullptr || weights == nullptr || white_point == nullptr)
        return ka_err_argument;
    std::fill(weights, weights + count, 0.0f);
    const bool has_grid16 = set != nullptr && set->grid16 != nullptr;
    // q is an output as well as a switch: it receives the grid value even if the temperatures then
    // rule out the exponential form.
    if (q != nullptr && has_grid16)
        *q = set->grid16->value_a;
    bool exponential = q != nullptr && has_grid16 && temperatures != nullptr;
    if (exponential)
    {
        // Negative temperatures do not count, so a table made up entirely of them falls back to
        // the reciprocal form.
        bool any = false;
        for (uint32_t i = 0; i < count; ++i)
            any = any || temperatures[i] >= 0.0f;
        exponential = any;
    }
    // Decay rate of the exponential form; the reciprocal form ignores it.
    const float k = decay_record != nullptr ? decay_record[10] : 2.5f;
    float largest = 0.0f;
    for (uint32_t i = 0; i < count; ++i)
    {
        // Squared distance from light j to the white point. No square root is needed because the
        // weights use ratios of these distances.
        const auto d = [&](uint32_t j) {
            const float dx = pairs[j][0] - white_point[0], dy = pairs[j][1] - white_point[1];
            return dx * dx + dy * dy;
        };
        const float di = d(i);
        // Sums how far light i is relative to each other light. A white point exactly on light i
        // makes di 0, so s is 0 and the weight is 1. The floor under the divisor avoids dividing
        // by zero when the white point lies on another light.
        float s = 0.0f;
        for (uint32_t j = 0; j < count; ++j)
            if (j != i)
                s += di / std::max(d(j), 0.000001f);
        // Squared distances of 1, 1 and 4 give s of 1.25, 1.25 and 8, hence reciprocal weights of
        // 0.444, 0.444 and 0.111. The exponential form suppresses the distant light much more
        // strongly.
        weights[i] = exponential ? std::exp(-k * s) : 1.0f / (1.0f + s);
        largest = std::max(largest, weights[i]);
    }
    float sum = 0.0f;
    for (uint32_t i = 0; i < count; ++i)
    {
        // Subtracting 5 % of the largest weight takes lights with a negligible share out of the
        // blend altogether. The weights from the example become 0.422, 0.422 and 0.089, and after
        // the division by their sum 0.452, 0.452 and 0.095.
        weights[i] = std::max(weights[i] - 0.05f * largest, 0.0f);
        sum += weights[i];
    }
    // With many similar distances the exponentials can all underflow to 0. The sum is then 0 as
    // well, and equal weights replace the division.
    if (sum > 0.0f)
        for (uint32_t i = 0; i < count; ++i)
            weights[i] /= sum;
    else if (exponential && count > 0)
        std::fill(weights, weights + count, 1.0f / static_cast<float>(count));
    return ka_err_none;
}

// Scales in place, multiplying before dividing; b must not be zero. A null array is accepted and
// does nothing.
void ka_ulo_scale_array(float *values, uint32_t count, float a, float b)
{
    for (uint32_t i = 0; values != nullptr && i < count; ++i)
        values[i] = values[i] * a / b;
}

// Mixes the CCM entries with the distance weights of their lights. Entry x of the tuning is paired
// with light x of the store's first table, so both have to be in the same order. The weights used
// are left in the caller's array, which needs room for the entry count.
void ka_ulo_pa_blend_matrices_by_weights(float result[9], const ka_ulo_statistics *set, uint32_t entries,
                                         uint32_t sectors, const float white_point[2], float (*sector_matrices)[9],
                                         float *weights)
{
    const uint32_t n = std::min(sectors, kMaxSectors);
    StartIdentity(result, sector_matrices, n);
    const ka_ulo_ccm_tuning *ccm = Ccm(set);
    const ka_ulo_stats_store *s = ka_ulo_stats_get_store(set);
    if (ccm == nullptr || weights == nullptr)
        return;
    // An entry takes part only if the caller asks for it, the tuning has it and the light table
    // has a point for it.
    const uint32_t e = std::min({entries, static_cast<uint32_t>(ccm->ccm_entries.size()), s->light_count});
    if (e == 0)
        return;
    ka_ulo_stats_compute_weights(s->light_table_a, s->light_table_b, nullptr, e, set, white_point, weights, 0, nullptr,
                                 nullptr);
    const uint32_t ns = std::min(n, ccm->sector_count);
    // The unit matrices served the early returns; from here on the outputs are accumulators and
    // must start at zero. Sectors from ns up to n are not cleared and stay at identity.
    std::fill(result, result + 9, 0.0f);
    for (uint32_t k = 0; k < ns; ++k)
        std::fill(sector_matrices[k], sector_matrices[k] + 9, 0.0f);
    float main[9], sect[kMaxSectors][9];
    for (uint32_t x = 0; x < e; ++x)
    {
        ka_ulo_stats_ccm_entry_matrices(*ccm, x, main, sect, ns);
        for (int i = 0; i < 9; ++i)
            result[i] += weights[x] * main[i];
        for (uint32_t k = 0; k < ns; ++k)
            for (int i = 0; i < 9; ++i)
                sector_matrices[k][i] += weights[x] * sect[k][i];
    }
}

// Interpolates between the two CCM entries on either side of the white point's temperature, using
// at most two entries where the weighted blend may use them all. Entries may be in any order of
// temperature, because the search looks through all of them.
void ka_ulo_pa_blend_matrices_by_cct(float result[9], const ka_ulo_statistics *set, uint32_t entries, uint32_t sectors,
                                     const float white_point[2], float (*sector_matrices)[9], float *weights,
                                     const ka_ulo_color_locus *locus)
{
    const uint32_t n = std::min(sectors, kMaxSectors);
    StartIdentity(result, sector_matrices, n);
    const ka_ulo_ccm_tuning *ccm = Ccm(set);
    if (ccm == nullptr || locus == nullptr || white_point == nullptr || locus->segment_tables.empty())
        return;
    const uint32_t e = std::min(entries, static_cast<uint32_t>(ccm->ccm_entries.size()));
    if (e == 0)
        return;
    const ka_ulo_locus view = ka_ulo_color_locus_view(locus, 0);
    const ka_ulo_point p{white_point[0], white_point[1], 0};
    float position = 0.0f, w = 0.0f;
    uint32_t cct = 0;
    // Projects the white point onto the first locus table to get its temperature. If the
    // projection fails, the outputs stay at identity and the weights are not written.
    if (ka_ulo_locus_project_point(view.points, &p, static_cast<int32_t>(view.count), &position, &cct, &w) !=
        ka_err_none)
        return;
    // Pick the pair of entries whose temperatures bracket the white point's.
    auto temperature = [&](uint32_t x) { return ka_ulo_stats_ccm_entry_temperature(*ccm, x); };
    uint32_t lo = 0, hi = 0;
    // lo ends as the highest temperature not above cct and hi as the lowest not below it. The
    // first test in each bracket lets the starting entry 0 be replaced when it lies on the wrong
    // side.
    for (uint32_t x = 0; x < e; ++x)
    {
        if (temperature(x) <= cct && (temperature(lo) > cct || temperature(x) > temperature(lo)))
            lo = x;
        if (temperature(x) >= cct && (temperature(hi) < cct || temperature(x) < temperature(hi)))
            hi = x;
    }
    // With entries at 2800, 4000 and 6500 and a cct of 5000, lo is 4000, hi is 6500 and t is 1000
    // / 2500 = 0.4. Below the whole range lo is moved to hi; above it t stays 0, so lo alone
    // counts. The temperatures are unsigned, so the order tests must pass before the subtractions.
    float t = 0.0f;
    if (lo != hi && temperature(hi) != temperature(lo) && temperature(lo) <= cct && temperature(hi) >= cct)
        t = static_cast<float>(cct - temperature(lo)) / static_cast<float>(temperature(hi) - temperature(lo));
    else if (temperature(lo) > cct)
        lo = hi;
    const uint32_t ns = std::min(n, ccm->sector_count);
    float a[9], b[9], sa[kMaxSectors][9], sb[kMaxSectors][9];
    ka_ulo_stats_ccm_entry_matrices(*ccm, lo, a, sa, ns);
    ka_ulo_stats_ccm_entry_matrices(*ccm, hi, b, sb, ns);
    for (int i = 0; i < 9; ++i)
        result[i] = (1.0f - t) * a[i] + t * b[i];
    for (uint32_t k = 0; k < ns; ++k)
        for (int i = 0; i < 9; ++i)
            sector_matrices[k][i] = (1.0f - t) * sa[k][i] + t * sb[k][i];
    if (weights != nullptr)
    {
        std::fill(weights, weights + e, 0.0f);
        // Adding instead of assigning matters when lo and hi are the same entry: the two shares
        // then sum to 1 rather than the second overwriting the first.
        weights[lo] += 1.0f - t;
        weights[hi] += t;
    }
}

// Works like the weighted CCM blend, but on the characterisation's matrices and without sectors.
// It leaves identity in result when an input is absent or there are no lights.
void ka_ulo_pa_blend_cmc_matrices(float result[9], const ka_ulo_statistics *set, const float white_point[2],
                                  float *weights)
{
    std::memcpy(result, kIdentity, sizeof(kIdentity));
    const ka_ulo_stats_store *s = ka_ulo_stats_get_store(set);
    const ka_cmc *cmc = s != nullptr && s->tuning != nullptr ? s->tuning->cmc : nullptr;
    if (cmc == nullptr || weights == nullptr || white_point == nullptr)
        return;
    // The lights of the store's table that the characterisation gives a matrix.
    const uint32_t n = std::min({s->light_count, ka_ulo_stats_cmc_matrix_count(cmc), ka_ulo_stats_max_lights});
    if (n == 0)
        return;
    ka_ulo_stats_compute_weights(s->light_table_a, s->light_table_b, nullptr, n, set, white_point, weights, 0, nullptr,
                                 nullptr);
    std::fill(result, result + 9, 0.0f);
    for (uint32_t k = 0; k < n; ++k)
    {
        float m[9];
        // Takes the second of the two matrices stored for each light.
        ka_ulo_stats_cmc_matrix(cmc, k, 1, m);
        for (int i = 0; i < 9; ++i)
            result[i] += weights[k] * m[i];
    }
}

// Rates how centred the first face is, from 0.4 to 1.0, in coordinates whose centre is 4096. A
// face from 3072 to 5120 on both axes scores 1.0. Moved right by 1536, it has s = 3072 and d =
// 1536, so c is 0.5 and the result 0.4 + 0.1 / 0.4 * 0.6 = 0.55.
float ka_ulo_stats_face_centring_factor(const ka_ulo_statistics *set)
{
    if (set == nullptr || set->faces == nullptr || set->faces->count <= 0)
        return 0.4f;
    const uint32_t *w = set->faces->faces[0].words;
    const int32_t x0 = static_cast<int32_t>(w[0]), y0 = static_cast<int32_t>(w[1]);
    const int32_t x1 = static_cast<int32_t>(w[2]), y1 = static_cast<int32_t>(w[3]);
    // Half the room the face leaves in the frame, on the axis with more of it; this is the
    // distance against which the offset from the centre is measured.
    const int32_t s = std::max((x0 - x1 + 8192) / 2, (y0 - y1 + 8192) / 2);
    const float cx = static_cast<float>((x0 + x1) / 2 - 4096), cy = static_cast<float>((y0 + y1) / 2 - 4096);
    const float d = std::min(static_cast<float>(s), std::sqrt(cx * cx + cy * cy));
    // Returns before the division below when the face leaves no room at all.
    if (std::fabs(static_cast<float>(s)) <= 0.0001f)
        return 0.4f;
    const float c = s > 0 ? (s - d) / s : 1.0f;
    if (c >= 0.8f)
        return 1.0f;
    if (c <= 0.4f)
        return 0.4f;
    return 0.4f + (c - 0.4f) / 0.4f * 0.6f;
}

// Shortens a time by the centring factor. The factor is kept in the store, so a set without a face
// list reuses the last one, whereas an empty list resets it to 0.4.
int64_t ka_ulo_stats_face_centred_time(ka_ulo_statistics *set, uint32_t time)
{
    ka_ulo_stats_store *s = ka_ulo_stats_get_store(set);
    if (s == nullptr)
        return 1000000;
    if (set->faces != nullptr)
        s->face_centring = ka_ulo_stats_face_centring_factor(set);
    return static_cast<int64_t>(time * s->face_centring);
}

// Falls from about 32.9 at 0 through 17.2 at 2 to about 1.7 at 200, levelling off towards 1.5.
float ka_ulo_af_atan_curve(int32_t x)
{
    return (1.57079f - std::atan(x * 0.5f)) * 20.0f + 1.5f;
}

bool ka_ulo_stats_brightness_changed(ka_ulo_statistics *set, int8_t skip, float reference, float divisor, int8_t skip2)
{
    if (set == nullptr || skip != 0 || reference == -1.0f || skip2 == 1)
        return false;
    const float b = ka_ulo_stats_get_scene_brightness(set);
    // A divisor close to zero is replaced by a large one, which shrinks the tolerance to almost
    // nothing instead of dividing by zero.
    const float d = std::fabs(divisor) <= 0.0001f ? 65535.0f : divisor;
    const float tolerance = ka_ulo_af_atan_curve(static_cast<int32_t>(reference)) * std::min(reference, b) / d;
    return std::fabs(reference - b) > tolerance;
}

// For face lists of kind 7 the list's own flag is merged in and the result is 0 or 1; in other
// cases value is returned unchanged.
uint8_t ka_ulo_stats_face_kind_flag(const ka_ulo_statistics *set, uint8_t value)
{
    if (set != nullptr && set->faces != nullptr && set->faces->kind == 7)
        return value != 0 || set->faces->face_flag_a != 0 ? 1 : 0;
    return value;
}

// Copies entries of ring 0 into out, starting at the slot write_counter selects and stepping
// backwards. A bound of 0 leaves that side of the time range open. out must hold n entries of the
// ring's entry_size.
uint32_t ka_ulo_stats_get_recent_events(const ka_ulo_statistics *set, uint64_t t_min, uint64_t t_max, uint32_t n,
                                        void *out)
{
    const ka_ulo_stats_store *s = ka_ulo_stats_get_store(set);
    if (s == nullptr || out == nullptr || n == 0)
        return 0;
    const ka_ulo_stats_event_ring &ring = s->rings[0];
    const uint32_t available = std::min(ring.write_counter, ka_ulo_stats_ring_entries);
    uint32_t copied = 0;
    for (uint32_t j = 0; j < available && copied < n; ++j)
    {
        const uint32_t at = (ring.write_counter - j) % ka_ulo_stats_ring_entries;
        const uint8_t *entry = ring.entries.data() + static_cast<size_t>(at) * ring.entry_size;
        // Each entry begins with its 64-bit time, copied out bytewise because the ring is plain
        // byte storage.
        uint64_t t;
        std::memcpy(&t, entry, 8);
        if ((t_min != 0 && t < t_min) || (t_max != 0 && t > t_max))
            break;
        std::memcpy(static_cast<uint8_t *>(out) + static_cast<size_t>(copied) * ring.entry_size, entry,
                    ring.entry_size);
        ++copied;
    }
    return copied;
}

// Splits 100 percent among the flash units according to their closeness to a target point. Every
// slot starts at 50, which is what callers get when no units are described.
void ka_ulo_stats_get_histogram_midpoints(const ka_ulo_statistics *set, float out[ka_ulo_ae_max_flashes])
{
    if (out == nullptr)
        return;
    std::fill(out, out + ka_ulo_ae_max_flashes, 50.0f);
    const ka_ulo_stats_store *s = ka_ulo_stats_get_store(set);
    const ka_cmc *cmc = s != nullptr && s->tuning != nullptr ? s->tuning->cmc : nullptr;
    const ka_cmc_flashes *units = cmc != nullptr ? cmc->flashes : nullptr;
    if (units == nullptr || units->num_flashes == 0 || units->flashes == nullptr)
        return;
    // The percentages fill one value per unit; the module's count beyond the two units the system drives is not
    // taken.
    const uint32_t k = std::min(units->num_flashes, ka_ulo_ae_max_flashes);
    // Without a target the units share equally.
    if (set->frame_aux_record == nullptr)
    {
        std::fill(out, out + k, 100.0f / static_cast<float>(k));
        return;
    }
    float target[2];
    std::memcpy(target, static_cast<const uint8_t *>(set->frame_aux_record) + 8, sizeof(target));
    float d[ka_ulo_ae_max_flashes];
    for (uint32_t u = 0; u < k; ++u)
    {
        const uint8_t *head = units->flashes[u].head;
        const float dx = ka_ulo_get_u16(head + 4) / 1024.0f - target[0];
        const float dy = ka_ulo_get_u16(head + 6) / 1024.0f - target[1];
        d[u] = dx * dx + dy * dy;
    }
    float w[ka_ulo_ae_max_flashes], sum = 0.0f;
    for (uint32_t u = 0; u < k; ++u)
    {
        // Same inverse-distance scheme as the light weights, without the cut-off. Squared
        // distances of 0.01 and 0.04 give weights of 0.8 and 0.2, so the units get 80 and 20
        // percent.
        float shepard = 0.0f;
        for (uint32_t j = 0; j < k; ++j)
            if (j != u)
                shepard += d[u] / std::max(d[j], 0.000001f);
        w[u] = 1.0f / (1.0f + shepard);
        sum += w[u];
    }
    for (uint32_t u = 0; u < k; ++u)
        out[u] = 100.0f * w[u] / sum;
}

// Carves a header and its float planes out of a caller's buffer and moves the caller's pointer
// past them. The buffer's size is not checked, so it must have room for the header and every
// plane. The header is cleared, the plane contents are not.
ka_ulo_stats_float_planes *ka_ulo_stats_fill_planes(uint8_t **bump, uint32_t n)
{
    if (bump == nullptr || *bump == nullptr)
        return nullptr;
    auto *header = reinterpret_cast<ka_ulo_stats_float_planes *>(*bump);
    std::memset(header, 0, sizeof(*header));
    uint8_t *at = *bump + sizeof(*header);
    // Rounds each plane up to a multiple of 8 bytes so the next one keeps the alignment: five
    // floats take 20 bytes and occupy 24.
    const size_t plane = (static_cast<size_t>(n) * sizeof(float) + 7) & ~size_t{7};
    for (float *&p : header->planes)
    {
        p = reinterpret_cast<float *>(at);
        at += plane;
    }
    *bump = at;
    return header;
}

// Share of the masked cells in the face rectangle whose luma lies within low to high, both ends
// included. A region without masked cells gives 0.0.
float ka_ulo_stats_region_band_fraction(ka_ulo_statistics *set, uint8_t low, uint8_t high,
                                        const ka_ulo_stats_face_region *region)
{
    if (region == nullptr || region->mask == nullptr)
        return 0.0f;
    const uint8_t *luma = ka_ulo_stats_get_luma_plane(set, 0);
    const ka_ulo_rgbs_grid *g = luma != nullptr ? set->inputs[0].rgbs_grid : nullptr;
    // The region's mask must describe the cells of input 0's plane.
    if (g == nullptr || region->mask_width != g->width || region->mask_height != g->height)
        return 0.0f;
    const ka_ulo_rect &r = region->face;
    // Clips the rectangle to the grid, since the face may reach past its edges; the right and
    // bottom edges are exclusive.
    const int32_t x0 = std::max(r.x0, 0), y0 = std::max(r.y0, 0);
    const int32_t x1 = std::min<int32_t>(r.x1, g->width), y1 = std::min<int32_t>(r.y1, g->height);
    uint32_t cells = 0, inside = 0;
    for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = x0; x < x1; ++x)
        {
            const size_t at = static_cast<size_t>(y) * g->width + x;
            if (region->mask[at] == 0)
                continue;
            ++cells;
            inside += luma[at] >= low && luma[at] <= high ? 1 : 0;
        }
    return cells != 0 ? static_cast<float>(inside) / static_cast<float>(cells) : 0.0f;
}

namespace
{
// The darkest colour-corrected level of the 3 x 3 cells around a cell of the grid.
uint8_t DarkestAround(const ka_ulo_statistics *set, const ka_ulo_rgbs_grid *g, ka_coord_point p)
{
    int32_t darkest = 255;
    for (int32_t y = std::max(p.y - 1, 0); y <= std::min(p.y + 1, g->height - 1); ++y)
        for (int32_t x = std::max(p.x - 1, 0); x <= std::min(p.x + 1, g->width - 1); ++x)
        {
            const uint8_t *cell = g->cells + 5 * (static_cast<size_t>(y) * g->width + x);
            int32_t c[3];
            float raw[3];
            ka_ulo_stats_correct_cell(set->pa_output, cell[1], (cell[0] + cell[3]) >> 1, cell[2], 255, c, raw);
            darkest = std::min(darkest, (c[0] + 2 * c[1] + c[2]) >> 2);
        }
    return static_cast<uint8_t>(darkest);
}

// Needed before a point is used as a cell index: a mapped point on the far edge of the space may
// fall one past the last cell.
ka_coord_point ClampToGrid(ka_coord_point p, const ka_ulo_rgbs_grid *g)
{
    return {std::clamp(p.x, 0, g->width - 1), std::clamp(p.y, 0, g->height - 1)};
}
} // namespace

// Maps two points of each face onto the RGBS grid and samples the darkest level around them,
// around their middle and below it. The list lives in the conversion and is overwritten by the
// next call.
ka_ulo_stats_landmark_list *ka_ulo_stats_face_landmarks(ka_ulo_statistics *set)
{
    if (ka_ulo_stats_get_store(set) == nullptr || set->faces == nullptr || set->faces->count <= 0 ||
        set->pa_output == nullptr)
        return nullptr;
    const ka_ulo_rgbs_grid *g = set->inputs[0].rgbs_grid;
    if (g == nullptr || g->width == 0 || g->height == 0)
        return nullptr;
    ka_ulo_stats_landmark_list &list = set->conversion->landmarks;
    const ka_coord_rect face_space{0, 0, ka_ulo_face_space, ka_ulo_face_space};
    const ka_coord_rect grid_space{0, 0, g->width, g->height};
    list.count = std::min<uint32_t>(static_cast<uint32_t>(set->faces->count), ka_ulo_max_faces);
    for (uint32_t k = 0; k < list.count; ++k)
    {
        const uint32_t *w = set->faces->faces[k].words;
        ka_ulo_stats_face_landmark &e = list.entries[k];
        e = {};
        // Both points must have nonzero coordinates within face space. Otherwise the entry stays
        // zeroed with valid at 0 but still occupies its index, so list positions match face
        // positions.
        bool carried = true;
        for (int i = 8; i < 12; ++i)
            carried = carried && w[i] != 0 && w[i] <= static_cast<uint32_t>(ka_ulo_face_space);
        if (!carried)
            continue;
        for (int i = 0; i < 2; ++i)
        {
            const ka_coord_point f{static_cast<int32_t>(w[8 + 2 * i]), static_cast<int32_t>(w[9 + 2 * i])};
            e.points[i] = ClampToGrid(ka_coord_map_point(&face_space, &grid_space, f, 0), g);
            e.point_levels[i] = DarkestAround(set, g, e.points[i]);
        }
        const ka_coord_point middle{(e.points[0].x + e.points[1].x) / 2, (e.points[0].y + e.points[1].y) / 2};
        // The perpendicular through the middle, turned towards the bottom of the frame.
        int32_t px = -(e.points[1].y - e.points[0].y), py = e.points[1].x - e.points[0].x;
        if (py < 0 || (py == 0 && px < 0))
            px = -px, py = -py;
        // Points (10, 8) and (14, 8) have the middle (12, 8) and the perpendicular (0, 4), so the
        // lower sample is at (12, 12). The middle needs no clamping because it lies between two
        // points already on the grid, but the lower one can leave it.
        e.middle_level = DarkestAround(set, g, middle);
        e.below_level = DarkestAround(set, g, ClampToGrid({middle.x + px, middle.y + py}, g));
        e.valid = 1;
    }
    return &list;
}
