// Creation, tuning update, reset and destruction of the auto-exposure state, and the choice of the exposure
// program's parameter sets.
#include "ulo/ae/ka_ulo_ae_state.h"
#include "ulo/ae/ka_ulo_ae_iris.h"

#include "imath/ka_ulo_history.h"
#include "ulo/core/ka_ulo_bytes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr uint32_t kFrameHistoryDepth = 16;
constexpr uint32_t kPlanHistoryDepth = 3;
// Entries the dark-level histories need before their filtered values count.
constexpr uint32_t kDarkMinimumCount = 8;

// Takes zeroed memory from the arena and runs no constructor, so a type used here must be valid as
// all zero bytes. The callers depend on the zeros: Ensure takes a null handle as a history still
// to be made.
template <typename T> T *Alloc(ka_arena *arena, uint64_t count = 1)
{
    void *p = ka_arena_alloc(arena, sizeof(T) * count);
    if (p != nullptr)
        std::memset(p, 0, sizeof(T) * count);
    return static_cast<T *>(p);
}

// The tuned time is in 1/256 s, so 128 means 0.5 s.
float TunedSeconds(const ka_ulo_ae_tuning *t)
{
    return t->ae_params.convergence_time / 256.0f;
}

// The tuned tolerance is in thousandths, so 50 means 0.05.
float TunedTolerance(const ka_ulo_ae_tuning *t)
{
    return t->ae_params.convergence_tolerance / 1000.0f;
}

// Creates or resizes one history; false when it cannot be made.
bool Ensure(ka_ulo_history **h, int32_t mode, uint32_t depth, uint32_t width, bool is_float)
{
    // Mode and width count only when the history is created; an existing one just changes its
    // depth. The handle must therefore be null or valid.
    if (*h == nullptr)
    {
        *h = is_float ? ka_ulo_history_create_float(mode, depth, nullptr, width)
                      : ka_ulo_history_create_int(mode, depth, nullptr, width);
        return *h != nullptr;
    }
    *h = is_float ? ka_ulo_history_resize_float(*h, depth) : ka_ulo_history_resize_int(*h, depth);
    // The depth is read back because the resize call reports no error code here.
    return ka_ulo_history_get_depth(*h) == depth;
}

// Clears the handle too, so that nothing keeps a dangling pointer and a later Ensure makes a new
// history.
void Destroy(ka_ulo_history **h)
{
    ka_ulo_history_destroy(*h);
    *h = nullptr;
}

// Binds the state to a tuning and a module description, starting from defaults that hold when the
// description or parts of it are missing. The state keeps pointers into both, so they must outlive
// their use here. Status is written only on failure, so the caller must set it to ka_err_none
// first. The results and their flash array must already be allocated.
void ka_ulo_ae_apply_cmc(ka_ulo_ae_state *s, const ka_ulo_ae_tuning *tuning, const ka_cmc *cmc, ka_err *status)
{
    s->tuning = tuning;
    s->default_flicker_mode = tuning->ae_params.default_flicker_mode;
    const uint8_t elected = s->flicker_history != nullptr ? s->flicker_history->elected : 0;
    // A mains mode already elected while running outlasts a tuning change: a default of 1 with 2
    // elected becomes 2. A default other than 1 or 2 is left alone.
    if ((s->default_flicker_mode == 1 || s->default_flicker_mode == 2) && (elected == 1 || elected == 2) &&
        elected != s->default_flicker_mode)
        s->default_flicker_mode = elected;
    s->cmc = cmc;
    s->gain_stages = nullptr;
    // -1 marks a kind for which the module has no stage.
    s->gain_stage_index[0] = s->gain_stage_index[1] = s->gain_stage_index[2] = -1;
    s->base_iso = 100;
    s->exposure_ratios = &s->default_ratios;
    s->results->num_flashes = 1;
    std::memset(s->results->flashes, 0, sizeof(ka_ulo_ae_flash));
    if (cmc == nullptr)
        return;
    if (cmc->gain_stages != nullptr && cmc->gain_stages->num_stages > 0)
    {
        // Too many stages end the update with an error and gain_stages null. The new tuning and
        // cmc pointers are already in place by then.
        if (cmc->gain_stages->num_stages > ka_ulo_max_gain_stages)
        {
            *status = ka_err_argument;
            return;
        }
        s->gain_stages = cmc->gain_stages;
        const uint32_t kinds[3] = {0, 1, 3};
        // Finds the first stage of each kind; further stages of the same kind are not indexed.
        for (uint32_t j = 0; j < 3; ++j)
            for (uint32_t k = 0; k < cmc->gain_stages->num_stages; ++k)
                if (cmc->gain_stages->stages[k].stage_kind == kinds[j])
                {
                    s->gain_stage_index[j] = static_cast<int32_t>(k);
                    break;
                }
    }
    if (cmc->sensitivity != nullptr)
    {
        // Two bytes, low byte first: 0x90 0x01 reads as 400. A stored 0 keeps the default of 100.
        const uint16_t iso = static_cast<uint16_t>(cmc->sensitivity[ka_cmc_sensitivity_base_offset] |
                                                   (cmc->sensitivity[ka_cmc_sensitivity_base_offset + 1] << 8));
        if (iso != 0)
            s->base_iso = iso;
    }
    if (cmc->exposure_ratios != nullptr)
        s->exposure_ratios = cmc->exposure_ratios;
    if (cmc->flashes != nullptr)
    {
        // The count is capped to the size of the results' flash array, which is then cleared as a
        // whole, so no values of the previous module remain.
        s->results->num_flashes = std::min<uint32_t>(cmc->flashes->num_flashes, ka_ulo_ae_max_flashes);
        std::memset(s->results->flashes, 0, sizeof(ka_ulo_ae_flash) * ka_ulo_ae_max_flashes);
    }
}
} // namespace

uint32_t ka_ulo_ae_get_memory_size()
{
    return ka_ulo_ae_memory_size;
}

uint32_t ka_ulo_ae_flicker_detector_get_size()
{
    return ka_ulo_ae_flicker_detector_size;
}

ka_ulo_ae_flicker_detector *ka_ulo_ae_flicker_detector_create(ka_arena *arena)
{
    // The detector's block is sized for its analysis buffers; its head holds the histories.
    auto *d = static_cast<ka_ulo_ae_flicker_detector *>(ka_arena_alloc(arena, ka_ulo_ae_flicker_detector_get_size()));
    if (d == nullptr)
        return nullptr;
    // Must come before the loop: if one history cannot be created, the destroy call walks over all
    // blocks and has to find null in those not reached yet.
    std::memset(d, 0, ka_ulo_ae_flicker_detector_get_size());
    for (ka_ulo_ae_flicker_channel &b : d->blocks)
    {
        b.frequency_history = ka_ulo_history_create_float(3, 5, nullptr, 1);
        if (b.frequency_history == nullptr)
        {
            ka_ulo_ae_flicker_detector_destroy(d);
            return nullptr;
        }
        b.last_decision = ka_ulo_ae_flicker_unsettled;
        b.decision = b.raw_decision = b.history_decision = ka_ulo_ae_flicker_unsettled;
    }
    return d;
}

// Releases only the histories. The block itself belongs to the arena and is not freed here.
void ka_ulo_ae_flicker_detector_destroy(ka_ulo_ae_flicker_detector *d)
{
    if (d == nullptr)
        return;
    for (ka_ulo_ae_flicker_channel &b : d->blocks)
        Destroy(&b.frequency_history);
}

// Creates both histories on the first call and changes their depth on later ones. After a failure
// the first may already have the new depth while the second does not.
ka_err ka_ulo_ae_dark_histories_update(ka_ulo_ae_dark_histories *pair, uint32_t depth)
{
    if (pair == nullptr)
        return ka_err_argument;
    if (!Ensure(&pair->first, 2, depth, 1, true) || !Ensure(&pair->second, 2, depth, 1, true))
        return ka_err_nomemory;
    return ka_err_none;
}

void ka_ulo_ae_dark_histories_destroy(ka_ulo_ae_dark_histories *pair)
{
    if (pair == nullptr)
        return;
    Destroy(&pair->first);
    Destroy(&pair->second);
}

// Adds one entry for the frame to both dark-level histories. Missing data, or a histogram with
// fewer than 2 bins, adds nothing.
void ka_ulo_ae_dark_level_push(const ka_ulo_statistics *stats, const ka_ulo_stats_grid_conversion *grid,
                               ka_ulo_ae_dark_histories *pair, const ka_ulo_ae_tuning *tuning, uint8_t hold)
{
    if (stats == nullptr || grid == nullptr || grid->plain == nullptr || grid->plain->num_bins < 2 || pair == nullptr ||
        pair->first == nullptr || pair->second == nullptr || tuning == nullptr)
        return;
    // The highest bin index, so that the level becomes a fraction with the top bin at 1: with 256
    // bins, bin 64 gives 64 / 255, about 0.25. The check for 2 bins above keeps this from being 0.
    const float bins = static_cast<float>(std::min(grid->plain->num_bins, ka_ulo_hist_max_bins) - 1);
    const float level = static_cast<float>(ka_ulo_stats_lookup_int(stats, 0, 0.1f, grid->luma_percentiles)) / bins;
    float values[2] = {level, level};
    // With hold at 0 and 8 entries in both histories, each one is fed its own filtered value. With
    // hold set, or before that count is reached, the newly measured level goes in.
    if (!hold && ka_ulo_history_get_count(pair->first) >= kDarkMinimumCount &&
        ka_ulo_history_get_count(pair->second) >= kDarkMinimumCount)
    {
        ka_ulo_history_get_float(pair->first, &values[0]);
        ka_ulo_history_get_float(pair->second, &values[1]);
    }
    // 4294967040 is the largest float below 2^32; a larger value could not be cast to uint32_t.
    const uint32_t window_us = static_cast<uint32_t>(std::min(TunedSeconds(tuning) * 1000000.0f, 4294967040.0f));
    ka_ulo_history_push_windowed_float(pair->first, &values[0], stats->frame_timestamp, window_us, kDarkMinimumCount);
    ka_ulo_history_push_windowed_float(pair->second, &values[1], stats->frame_timestamp, window_us, kDarkMinimumCount);
}

// Blends the two filtered levels by x and never returns less than 0.1, which is also the answer
// until both histories have 8 entries. With x1 = 1.1, an x of 1.0 gives both equal weight. Since x
// up to 0.9 is tested first and x >= x1 second, an x1 of 0.9 or less switches directly and never
// divides by zero.
float ka_ulo_ae_dark_level_get(const ka_ulo_ae_dark_histories *pair, float x, float x1)
{
    constexpr float kFloor = 0.1f;
    if (pair == nullptr || ka_ulo_history_get_count(pair->first) < kDarkMinimumCount ||
        ka_ulo_history_get_count(pair->second) < kDarkMinimumCount)
        return kFloor;
    float first = 0.0f, second = 0.0f;
    ka_ulo_history_get_float(pair->first, &first);
    ka_ulo_history_get_float(pair->second, &second);
    // The second history takes over between 0.9 and x1.
    const float f = x <= 0.9f ? 0.0f : x >= x1 ? 1.0f : (x - 0.9f) / (x1 - 0.9f);
    return std::max(kFloor, (1.0f - f) * first + f * second);
}

// Applies a tuning, both at creation and to a running state: histories that exist are resized,
// missing ones are created. An error returns at once and leaves the steps already done in place,
// so the state is then partly updated; ka_ulo_ae_init reacts by destroying it.
ka_err ka_ulo_ae_set_tuning(ka_arena *arena, ka_ulo_ae_state *s, ka_ulo_stats_store *store,
                            const ka_ulo_ae_tuning *tuning, const ka_cmc *cmc)
{
    if (s == nullptr || tuning == nullptr)
        return ka_err_argument;
    ka_err status = ka_err_none;
    ka_ulo_ae_apply_cmc(s, tuning, cmc, &status);
    if (status != ka_err_none)
        return status;
    ka_ulo_ae_weight_grid *grid = s->results->weight_grid;
    grid->width = grid->height = 0;
    grid->weights = nullptr;
    // Takes the first table that has weights; if there is none, the grid stays 0 by 0 with a null
    // pointer.
    for (const ka_ulo_ae_weight_table &w : tuning->weight_grids)
        if (!w.weights.empty())
        {
            grid->width = w.width;
            grid->height = w.height;
            // The grid points straight into the tuning's own table, so the weights must not be
            // written or freed through it and become invalid when the tuning goes away.
            grid->weights = const_cast<uint8_t *>(w.weights.data());
            break;
        }
    // Replaces any time set earlier through ka_ulo_ae_set_convergence_time.
    s->convergence_time_q8 = tuning->ae_params.convergence_time;
    const uint32_t d = ka_ulo_ae_smoothing_depth(TunedSeconds(tuning));
    for (uint32_t i = 0; i < ka_ulo_ae_max_exposures; ++i)
    {
        // The depths follow the convergence time: 0.5 s gives 17 entries for the totals and
        // targets and 8 for the auxiliary history, which never goes below 5 and holds 4 values per
        // entry.
        if (!Ensure(&s->total_histories[i], 5, d, 1, false) ||
            !Ensure(&s->aux_histories[i], 5, std::max(d / 2, 5u), 4, false) ||
            !Ensure(&s->target_histories[i], 2, d, 1, true))
            return ka_err_nomemory;
        s->distance_prev[i] = -1.0f;
    }
    s->region_hold = s->fast_convergence = s->region_tolerance = 0;
    // A negative reference keeps the recovery blending in ka_ulo_ae_smooth switched off until a
    // real value is set.
    s->convergence_reference = -1.0f;
    ka_ulo_stats_key_table *keys = store != nullptr ? ka_ulo_stats_store_key_table(store) : nullptr;
    if (keys != nullptr)
    {
        const float tuned = ka_ulo_ae_tuned_values(tuning).percentile_key;
        // Percentile keys by table row. They have to cover what is looked up elsewhere;
        // ka_ulo_ae_dark_level_push, for instance, asks for row 0 with key 0.1. Without a store
        // this step is skipped.
        const struct
        {
            uint32_t row;
            float key;
        } wanted[] = {{0, tuned}, {0, 0.1f},  {0, 0.1f},  {0, 0.9f},  {0, 0.5f},  {0, 0.12f}, {0, 0.3f},   {0, 0.4f},
                      {0, 0.5f},  {0, 0.4f},  {0, 0.5f},  {0, 0.6f},  {1, 0.85f}, {1, 0.3f},  {1, 0.5f},   {2, tuned},
                      {2, 0.05f}, {2, 0.95f}, {0, 0.01f}, {0, 0.02f}, {0, 0.05f}, {0, 0.1f},  {0, 0.999f}, {0, 0.95f}};
        for (const auto &w : wanted)
            if (ka_ulo_tuning_row_insert_key(keys, w.row, w.key) != ka_err_none)
                return ka_err_not_found;
    }
    // At least 8 entries, because the dark-level functions ignore a history with fewer; a
    // shallower one would never count.
    if (ka_ulo_ae_dark_histories_update(&s->dark_level_histories, std::max(d, 8u)) != ka_err_none)
        return ka_err_nomemory;
    // A module whose optics describe a controllable iris (kind 1) gets its controller once; the arena holds room
    // for one.
    if (s->iris_controller == nullptr && cmc != nullptr && cmc->optomechanics != nullptr &&
        cmc->optomechanics_params[0] == 1)
    {
        const int32_t values[3] = {cmc->optomechanics_params[1], cmc->optomechanics_params[2],
                                   cmc->optomechanics_params[3]};
        s->iris_controller = ka_ulo_ae_iris_create(arena, d, values);
        if (s->iris_controller == nullptr)
            return ka_err_nomemory;
    }
    const auto &clamp = tuning->target_clamp;
    // Fixed point with 32768 as 1.0, so 16384 means 0.5. Without a clamp of its own, the tuning's
    // general targets supply the two values.
    s->target_clamp[0] = (clamp ? (*clamp)[0] : tuning->ae_params.targets[3]) / 32768.0f;
    s->target_clamp[1] = (clamp ? (*clamp)[1] : tuning->ae_params.targets[4]) / 32768.0f;
    // The 16-bit targets use 32768 as 1.0 and the highlight fraction uses 65536. The region switch
    // and the two totals are taken over unscaled. The other branch supplies defaults, so these
    // fields never keep values from an earlier tuning.
    if (tuning->alt_target)
    {
        const ka_ulo_ae_alt_target &a = *tuning->alt_target;
        s->flash_target[0] = a.values_16[0] / 32768.0f;
        s->flash_target[1] = a.values_16[1] / 32768.0f;
        s->flash_region_switch = a.values_16[2];
        s->flash_highlight_fraction = a.values_32[0] / 65536.0f;
        s->preflash_total_range[0] = a.values_32[1];
        s->preflash_total_range[1] = a.values_32[2];
    }
    else
    {
        s->flash_target[0] = 0.12f;
        s->flash_target[1] = 0.25f;
        s->flash_region_switch = 0;
        s->flash_highlight_fraction = ka_ulo_ae_tuned_values(tuning).highlight_fraction;
        s->preflash_total_range[0] = 500;
        s->preflash_total_range[1] = 1056000;
    }
    // Default range, replaced as a pair when the tuning has its own.
    s->state_code_range[0] = 200;
    s->state_code_range[1] = 1000;
    if (tuning->iris_speeds)
    {
        s->state_code_range[0] = (*tuning->iris_speeds)[0];
        s->state_code_range[1] = (*tuning->iris_speeds)[1];
    }
    s->two_exposure_mode = tuning->dual_exposure && (*tuning->dual_exposure)[0] != 0;
    s->two_exposure_stats = tuning->dual_exposure ? (*tuning->dual_exposure)[2] : 0;
    s->long_exposure_factor = 1.0f;
    s->feature_flags = tuning->ae_params.feature_flags;
    return ka_err_none;
}

// Returns the running values to their start while keeping the tuning, the module data and the
// contents of the histories. It also works without a tuning; tolerance and time budget are then 0.
void ka_ulo_ae_reset(ka_ulo_ae_state *s, ka_ulo_ae_results *results)
{
    if (s == nullptr || results == nullptr)
        return;
    for (uint32_t i = 0; i < ka_ulo_ae_max_exposures; ++i)
    {
        results->exposures[i].exposure_index = i;
        s->last_hist_mean[i] = -1.0f;
        s->multi_stored_target[i] = -1.0f;
        s->last_hist_companion[i] = -1.0f;
        s->exposure_product_last[i] = 0;
        s->convergence_tolerance[i] = s->tuning != nullptr ? TunedTolerance(s->tuning) : 0.0f;
        s->flicker.flicker_mode[i] = ka_ulo_ae_flicker_unsettled;
    }
    results->flicker_mode = ka_ulo_ae_flicker_unsettled;
    // exposure_ratios points at this block when the module brings no ratios, so these values can
    // be in active use. The -1 entries must be written after the memset, which would wipe them.
    std::memset(&s->default_ratios, 0, sizeof(s->default_ratios));
    std::fill(std::begin(s->default_ratios.first_last), std::end(s->default_ratios.first_last), -1.0f);
    std::fill(std::begin(s->default_ratios.neighbours), std::end(s->default_ratios.neighbours), -1.0f);
    s->bracketing_counter = 0;
    s->bracketing_distance = 1000.0f;
    s->bracketing_target = -1.0f;
    s->kept_target = -1.0f;
    std::fill(std::begin(s->region_kept_target), std::end(s->region_kept_target), -1.0f);
    s->region_present = s->region_released = 0;
    std::fill(std::begin(s->region_debug), std::end(s->region_debug), 0u);
    std::fill(std::begin(s->window_debug), std::end(s->window_debug), 0u);
    s->hint_change_time = 0;
    s->selector_swapped = 0;
    s->preflash_reference = 3000000;
    s->flash_cooldown = 0;
    s->flash_cooldown_runs = 0;
    s->region_hold = 0;
    s->last_stats_time = 0;
    s->frame_counter = 0;
    s->region_target = 0;
    // With 0 here, the next smoothing run sees any positive longest total as changed, and starts
    // afresh if the held total is close to it.
    s->last_highest_total = 0;
    // ka_ulo_ae_smooth only ever shrinks this budget, as it stores the smaller window each time.
    // This line restores the full convergence time.
    s->time_budget_us = s->tuning != nullptr ? static_cast<uint32_t>(TunedSeconds(s->tuning) * 1000000.0f) : 0;
    // The smoothing keeps the gamma setting's last state and its run count in these two words.
    // After zeroing, a setting that is on counts as just switched on and starts its fresh runs
    // again.
    results->reserved[0] = results->reserved[1] = 0;
    s->long_exposure_factor = 1.0f;
    // Clears the decisions and counters of each channel, but not its frequency history.
    if (s->flicker_detector != nullptr)
    {
        for (ka_ulo_ae_flicker_channel &b : s->flicker_detector->blocks)
        {
            b.streak = b.undecided_runs = 0;
            b.latched = 0;
            b.last_decision = ka_ulo_ae_flicker_unsettled;
        }
    }
}

// Builds the state in dependency order and returns null if the tuning has no auto-exposure part or
// a step fails. The arena supplies the structures, while the histories are created without it and
// need explicit release. That is why the early returns, made before any history exists, need no
// clean-up and the later ones call ka_ulo_ae_deinit.
ka_ulo_ae_state *ka_ulo_ae_init(ka_arena *arena, const ka_ulo_ae_tuning *tuning, const ka_cmc *cmc,
                                const ka_binary_data *ulod, ka_ulo_stats_store *store, ka_mkn *maker_note,
                                const char *record_key)
{
    if (arena == nullptr || tuning == nullptr || tuning->ae_params.ae_present == 0)
        return nullptr;
    auto *s = Alloc<ka_ulo_ae_state>(arena);
    if (s == nullptr)
        return nullptr;
    // The results and their parts must exist before ka_ulo_ae_set_tuning runs, as it writes the
    // flashes and the weight grid.
    s->results = Alloc<ka_ulo_ae_results>(arena);
    if (s->results == nullptr)
        return nullptr;
    ka_ulo_ae_results *r = s->results;
    r->exposures = Alloc<ka_ulo_ae_exposure_result>(arena, ka_ulo_ae_max_exposures);
    s->flicker_history = Alloc<ka_ulo_ae_flicker_history>(arena);
    r->weight_grid = Alloc<ka_ulo_ae_weight_grid>(arena);
    r->flashes = Alloc<ka_ulo_ae_flash>(arena, ka_ulo_ae_max_flashes);
    r->aperture = Alloc<ka_ulo_ae_aperture>(arena);
    if (r->exposures == nullptr || s->flicker_history == nullptr || r->weight_grid == nullptr ||
        r->flashes == nullptr || r->aperture == nullptr)
        return nullptr;
    r->aperture->f_number = -1.0f;
    bool ok = true;
    // Only the history at index 1 holds floats. After the first failure the short circuit stops
    // creating more.
    for (ka_ulo_history *&h : s->frame_histories)
        ok = ok && Ensure(&h, 2, kFrameHistoryDepth, 1, &h == &s->frame_histories[1]);
    s->flicker_detector = ok ? ka_ulo_ae_flicker_detector_create(arena) : nullptr;
    if (!ok || s->flicker_detector == nullptr || ka_ulo_ae_set_tuning(arena, s, store, tuning, cmc) != ka_err_none)
    {
        // Works on a half-built state because Alloc zeroed it, so handles not yet created are
        // null.
        ka_ulo_ae_deinit(s);
        return nullptr;
    }
    for (uint32_t i = 0; i < ka_ulo_ae_max_exposures; ++i)
    {
        ka_ulo_ae_exposure_result &e = r->exposures[i];
        e.exposure = Alloc<ka_ulo_ae_exposure_params>(arena, ka_ulo_ae_plan_entries);
        e.sensor_exposure = Alloc<ka_ulo_ae_sensor_params>(arena, ka_ulo_ae_plan_entries);
        e.plan_ids = Alloc<uint32_t>(arena, ka_ulo_ae_plan_entries);
        if (e.exposure == nullptr || e.sensor_exposure == nullptr || e.plan_ids == nullptr ||
            !Ensure(&s->plan_histories[i], 3, kPlanHistoryDepth, 1, true))
        {
            ka_ulo_ae_deinit(s);
            return nullptr;
        }
    }
    s->maker_note = maker_note;
    s->mkn_key = record_key;
    s->weight_one = 1;
    // A missing or damaged store never stops the creation.
    ka_ulo_ae_read_ulod(ulod, s);
    // Runs after the tuning is bound, since the starting tolerance and time budget come from it.
    // Where the reset and the store reader write the same field, the reset wins.
    ka_ulo_ae_reset(s, r);
    s->aux_factor_smoothed = 1.0f;
    return s;
}

// Releases the histories, the detector's histories and the iris controller and clears their
// pointers. The memory of the state and its results stays with the arena.
void ka_ulo_ae_deinit(ka_ulo_ae_state *s)
{
    if (s == nullptr)
        return;
    for (uint32_t i = 0; i < ka_ulo_ae_max_exposures; ++i)
    {
        Destroy(&s->total_histories[i]);
        Destroy(&s->aux_histories[i]);
        Destroy(&s->target_histories[i]);
        Destroy(&s->plan_histories[i]);
    }
    for (ka_ulo_history *&h : s->frame_histories)
        Destroy(&h);
    ka_ulo_ae_dark_histories_destroy(&s->dark_level_histories);
    ka_ulo_ae_flicker_detector_destroy(s->flicker_detector);
    s->flicker_detector = nullptr;
    ka_ulo_ae_iris_destroy(static_cast<ka_ulo_ae_iris_controller *>(s->iris_controller));
    s->iris_controller = nullptr;
}

// Fills the sets with those of mode 0, then lays the matching mode's sets over them. The state is
// optional; with it, the thresholds follow the same choice.
void ka_ulo_ae_set_exposure_params(const ka_ulo_ae_tuning *tuning, uint8_t frame_use, uint8_t mode_key,
                                   uint32_t num_exposures, ka_ulo_ae_exposure_set *sets, ka_ulo_ae_state *state)
{
    if (tuning == nullptr || sets == nullptr)
        return;
    // The program table runs exposure by exposure, each holding one set per mode: set (mode + exposure x modes).
    const std::vector<ka_ulo_ae_param_set> &table = tuning->exposure_program.sets;
    // At least 1 set and 1 mode are assumed, so that an empty count cannot spoil the index
    // calculation.
    const uint32_t per_mode = std::max<uint32_t>(tuning->exposure_program.set_count, 1);
    const uint32_t modes = std::max<uint32_t>(tuning->ae_params.mode_count, 1);
    num_exposures = std::min(num_exposures, ka_ulo_ae_max_exposures);
    const auto &clip = tuning->flicker_table;
    // With 3 modes, mode 1 of the second exposure is set 1 + 1 x 3 = 4. An index beyond the table
    // leaves the target as it was, which after the first call means the default's set. The memcpy
    // requires the table's sets to begin with the layout of ka_ulo_ae_exposure_set.
    const auto copy = [&](uint32_t mode) {
        for (uint32_t i = 0; i < num_exposures; ++i)
        {
            // Exposures beyond the mode's sets repeat its first set.
            const uint64_t at = mode + static_cast<uint64_t>(i < per_mode ? i : 0) * modes;
            if (at < table.size())
                std::memcpy(&sets[i], &table[at], sizeof(ka_ulo_ae_exposure_set));
        }
        if (state == nullptr)
            return;
        if (mode < tuning->mode_limits.size())
            for (uint32_t j = 0; j < 3; ++j)
                state->active_thresholds[j] = tuning->mode_limits[mode][j];
        if (clip && mode < clip->size())
        {
            state->active_high_threshold = (*clip)[mode].value;
            state->active_clip_limit = (*clip)[mode].value_2;
        }
        else if (mode == 0)
        {
            // Without a clip table the default's low-light threshold and 50 per mille serve every mode.
            state->active_high_threshold = state->active_thresholds[1];
            state->active_clip_limit = 50;
        }
    };
    // The default must come first, because it supplies whatever the chosen mode lacks.
    copy(0);
    // set_index counts from 1 and 0 marks an unused entry, so a set_index of 3 copies mode 2. The
    // first match wins.
    for (const ka_ulo_ae_mode_entry &m : tuning->mode_table)
        if (m.set_index != 0 && m.frame_use == frame_use && m.mode_key == mode_key)
        {
            copy(m.set_index - 1u);
            break;
        }
}

// Changes the convergence time while running and adapts the histories whose depth depends on it.
// Changes of up to 0.01 s are ignored, which avoids resizing for nothing.
void ka_ulo_ae_set_convergence_time(ka_ulo_ae_state *s, float seconds)
{
    if (s == nullptr || s->tuning == nullptr)
        return;
    if (std::fabs(seconds - s->convergence_time_q8 / 256.0f) <= 0.01f)
        return;
    // A negative time asks for no particular value: the current one stays, and the tuned one
    // returns only if the current one is 0.
    if (seconds < 0.0f)
    {
        if (s->convergence_time_q8 == 0)
            s->convergence_time_q8 = s->tuning->ae_params.convergence_time;
        return;
    }
    // Stored in 1/256 s, so 0.5 becomes 128; the cap at 65535, just under 256 s, keeps the cast
    // within 16 bits.
    s->convergence_time_q8 = static_cast<uint16_t>(std::min(seconds * 256.0f, 65535.0f));
    const uint32_t d = ka_ulo_ae_smoothing_depth(s->convergence_time_q8 / 256.0f);
    for (uint32_t i = 0; i < ka_ulo_ae_max_exposures; ++i)
    {
        // Only the total and target histories follow the new time. The auxiliary and dark-level
        // ones keep the depth that ka_ulo_ae_set_tuning gave them.
        Ensure(&s->total_histories[i], 5, d, 1, false);
        Ensure(&s->target_histories[i], 2, d, 1, true);
    }
}

// Empties the plan and target histories of all exposures, even when ka_ulo_ae_tolerance_update
// calls it on account of a single one. Histories that are already empty are skipped.
void ka_ulo_ae_plan_histories_reset(ka_ulo_ae_state *s)
{
    if (s == nullptr)
        return;
    for (uint32_t i = 0; i < ka_ulo_ae_max_exposures; ++i)
    {
        if (ka_ulo_history_get_count(s->plan_histories[i]) > 0)
            ka_ulo_history_reset_float(s->plan_histories[i], nullptr);
        if (ka_ulo_history_get_count(s->target_histories[i]) > 0)
            ka_ulo_history_reset_float(s->target_histories[i], nullptr);
    }
}
