// The object in which the shading adaptor refines its light weights from the statistics, made with the store's
// tuning: the lights' map by id, the window records and the tables that start each refinement.
#include "ulo/stats/ka_ulo_stats_internal.h"

#include "ulo/core/ka_ulo_bytes.h"
#include "ulo/tuning/ka_ulo_tuning.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace
{
// Starting value of every light's entry in initial_scores.
constexpr float kNoScore = 301.0f;
// Window factors of a grid wider than high, 4 rows of 6; the transpose serves a grid higher than wide.
constexpr float kWindowFactors[4][6] = {{4, 2, 2, 2, 2, 4}, {2, 1, 1, 1, 1, 2}, {2, 1, 1, 1, 1, 2}, {4, 2, 2, 2, 2, 4}};

// Rounds up to a multiple of 8: 13 becomes 16 and 16 stays 16.
size_t Align8(size_t n)
{
    return (n + 7) & ~size_t{7};
}

// One zero-filled allocation: seven score arrays and a value array of n entries each, behind the record.
ka_ulo_sa_window_record *ka_ulo_sa_alloc_score_block(uint32_t n)
{
    const size_t head = Align8(sizeof(ka_ulo_sa_window_record));
    // Each score array takes a rounded stride, so 5 entries use 20 bytes but advance 24. The
    // values array comes last and needs no rounding.
    const size_t scores = Align8(n * sizeof(float));
    auto *block = static_cast<uint8_t *>(std::calloc(1, head + ka_ulo_sa_score_arrays * scores + n * sizeof(uint16_t)));
    if (block == nullptr)
        return nullptr;
    // The arrays live in the record's own allocation, so one free of the record releases them all.
    auto *w = reinterpret_cast<ka_ulo_sa_window_record *>(block);
    for (uint32_t a = 0; a < ka_ulo_sa_score_arrays; ++a)
        w->scores[a] = reinterpret_cast<float *>(block + head + a * scores);
    w->values = reinterpret_cast<uint16_t *>(block + head + ka_ulo_sa_score_arrays * scores);
    return w;
}

// Carves the next array of count elements out of the object's block.
template <class T> T *Carve(uint8_t *&at, size_t count)
{
    // The cursor advances by the rounded size without a bounds check, so every array carved must
    // have a matching Align8 term in the size computed by the caller.
    T *p = reinterpret_cast<T *>(at);
    at += Align8(count * sizeof(T));
    return p;
}
} // namespace

// Returns null without a lens shading record or when an allocation fails. The tables are copied,
// so the result keeps no pointer to lsc or awb; the caller releases it with
// ka_ulo_sa_refinement_destroy.
ka_ulo_sa_refinement *ka_ulo_sa_refinement_create(const ka_cmc_lens_shading *lsc, uint32_t max_width,
                                                  uint32_t max_height, uint32_t max_inputs,
                                                  const ka_ulo_awb_tuning *awb)
{
    if (lsc == nullptr)
        return nullptr;
    const uint32_t n = std::min<uint32_t>(lsc->num_lights, ka_ulo_sa_max_lights);
    const uint32_t inputs = std::min(max_inputs, ka_ulo_stats_max_inputs);
    // Without white balance tuning the count is 0, so the brightness arrays are empty and the copy
    // loop below never touches awb.
    const uint32_t k = awb != nullptr ? static_cast<uint32_t>(awb->brightness_table.size()) : 0;
    const size_t size = Align8(sizeof(ka_ulo_sa_refinement)) + 2 * Align8(n * sizeof(uint16_t)) +
                        2 * Align8(inputs * sizeof(float)) + Align8(n * sizeof(float)) + Align8(n * sizeof(int32_t)) +
                        Align8(k * sizeof(uint32_t)) + 2 * Align8(k * sizeof(uint16_t));
    auto *block = static_cast<uint8_t *>(std::calloc(1, size));
    if (block == nullptr)
        return nullptr;
    auto *r = reinterpret_cast<ka_ulo_sa_refinement *>(block);
    uint8_t *at = block + Align8(sizeof(ka_ulo_sa_refinement));
    r->light_count = n;
    r->weights = Carve<uint16_t>(at, n);
    r->scores = Carve<uint16_t>(at, n);
    r->input_exposure = Carve<float>(at, inputs);
    r->input_saturation = Carve<float>(at, inputs);
    r->initial_scores = Carve<float>(at, n);
    r->votes = Carve<int32_t>(at, n);
    r->brightness_points = Carve<uint32_t>(at, k);
    r->lower_temperatures = Carve<uint16_t>(at, k);
    r->upper_temperatures = Carve<uint16_t>(at, k);
    r->num_inputs = inputs;
    r->brightness_count = k;
    // The zero left by calloc would be a valid light index, so absent ids need an explicit -1.
    std::fill(std::begin(r->light_map), std::end(r->light_map), int8_t{-1});
    for (uint32_t i = 0; i < n; ++i)
    {
        const uint32_t id = lsc->lights[i].light_id;
        // Ids 3 and 1 in that order set light_map[2] to 0 and light_map[0] to 1. An id outside 1
        // to 16 stays unmapped but keeps its slot in the arrays, and for a repeated id the later
        // light wins.
        if (id >= 1 && id <= 16)
            r->light_map[id - 1] = static_cast<int8_t>(i);
        r->initial_scores[i] = kNoScore;
    }
    std::fill(r->input_exposure, r->input_exposure + inputs, 1.0f);
    r->window_position = -1;
    // A square grid counts as not wide and gets the 6 x 4 layout.
    const bool wide = lsc->width > lsc->height;
    r->window_factor_rows = wide ? 4 : 6;
    r->window_factor_columns = wide ? 6 : 4;
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 6; ++x)
            r->window_factors[wide ? y * 6 + x : x * 4 + y] = kWindowFactors[y][x];
    r->step_x = r->step_y = 0.5f;
    r->max_width = max_width;
    r->max_height = max_height;
    for (uint32_t i = 0; i < k; ++i)
    {
        r->brightness_points[i] = awb->brightness_table[i].brightness;
        r->lower_temperatures[i] = awb->brightness_table[i].low_cct;
        r->upper_temperatures[i] = awb->brightness_table[i].high_cct;
    }
    // The reference stores each record in the object at once, so a failure midway can be undone by
    // the destroy call: records not yet made are still null from calloc, and free ignores them.
    for (ka_ulo_sa_window_record *&w : r->windows)
        if ((w = ka_ulo_sa_alloc_score_block(n)) == nullptr)
        {
            ka_ulo_sa_refinement_destroy(r);
            return nullptr;
        }
    return r;
}

// Accepts null. The window records are separate allocations and go first, because their pointers
// are stored in the object's own block.
void ka_ulo_sa_refinement_destroy(ka_ulo_sa_refinement *r)
{
    if (r == nullptr)
        return;
    for (ka_ulo_sa_window_record *w : r->windows)
        std::free(w);
    std::free(r);
}

// Writes one float per requested id. A missing one does not stop the loop: the others are still
// filled in and the result is ka_err_unsupported.
ka_err ka_ulo_cmc_light_temperatures(const ka_cmc_light_grids *info, const uint32_t *light_ids, uint32_t n, float *out)
{
    if (info == nullptr || light_ids == nullptr || out == nullptr)
        return ka_err_argument;
    // Lights without the per-light tail carry no value.
    const uint32_t lights =
        info->tail != nullptr && info->lights != nullptr ? std::min<uint32_t>(info->num_lights, 30) : 0;
    ka_err status = ka_err_none;
    for (uint32_t i = 0; i < n; ++i)
    {
        out[i] = -1.0f;
        for (uint32_t k = 0; k < lights; ++k)
            if (info->lights[k].descriptor != nullptr && ka_ulo_get_u32(info->lights[k].descriptor) == light_ids[i])
            {
                // The value is the first four bytes of the light's 16-byte tail entry, copied
                // bytewise so the tail needs no float alignment. The first light with a matching
                // id wins.
                std::memcpy(&out[i], info->tail + 16 * k, 4);
                break;
            }
        // Written as a negation so that NaN is reported along with negative values and the -1 of
        // an unmatched id.
        if (!(out[i] >= 0.0f))
            status = ka_err_unsupported;
    }
    return status;
}
