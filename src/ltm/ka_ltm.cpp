// Local tone mapping: creation from tuning, the per-frame dispatch to the three algorithm types, tuning updates
// and the bypass output.
#include "ltm/ka_ltm.h"

#include "cipr/ka_cipr_memory.h"
#include "cipr/ka_log.h"
#include "ltm/ka_ltm_internal.h"
#include "ulo/ka_ulo_results.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

namespace
{
constexpr char kVersion[] = "1.4.0 (grid, gain map, curve)";

constexpr uint32_t kEngineDefaults[35] = {120,  2621, 32767, 21299, 0,    4915,  24, 4915,  0,     32,   1229, 22938,
                                          1,    60,   5,     9830,  0,    9830,  0,  32604, 10650, 7022, 7168, 0,
                                          8192, 4915, 1,     12288, 1024, 16384, 1,  0,     4096,  28,   0};

// Minimum record version of each word of a versioned block; 0 for words every version carries.
constexpr uint8_t kEngineVersions[35] = {0,   0,   0,   0,   0,   0,   0,   101, 102, 103, 103, 103,
                                         103, 103, 103, 103, 103, 103, 103, 103, 103, 103, 103, 103,
                                         103, 103, 103, 103, 103, 103, 104, 105, 105, 105, 106};
constexpr uint8_t kCurveVersions[12] = {0, 0, 0, 0, 101, 101, 102, 102, 102, 103, 103, 103};
constexpr uint8_t kDefogVersions[8] = {0, 0, 0, 101, 102, 103, 104, 104};

// Copies the 32-bit words of a block that the record's version and payload both cover.
void CopyWords(void *block, uint32_t words, const uint8_t *versions, const ka_ulob_record &record)
{
    // Does not wrap, since the walk rejects a record shorter than its header before visiting it.
    const uint32_t payload = record.size - ka_mkn_record_header_size;
    const uint8_t *src = record.record + ka_mkn_record_header_size;
    auto *dst = static_cast<uint8_t *>(block);
    for (uint32_t i = 0; i < words; ++i)
    {
        // The first word that does not fit whole ends the copy: a payload of 30 bytes gives words
        // 0 to 6, as word 7 needs 32.
        if (4 * i + 4 > payload)
            break;
        // Words newer than the record keep what the block already holds. An engine record of
        // version 102 sets words 0 to 8 at most and leaves 9 to 34 at their defaults.
        if (versions != nullptr && record.version < versions[i])
            continue;
        std::memcpy(dst + 4 * i, src + 4 * i, 4);
    }
}

// Called by the walk for each record, on a config already filled with defaults. Unknown ids are
// passed over, and a repeated id overwrites what the earlier record set.
ka_err VisitRecord(void *context, const ka_ulob_record *record)
{
    auto *config = static_cast<ka_ltm_config *>(context);
    const uint32_t payload = record->size - ka_mkn_record_header_size;
    const uint8_t *src = record->record + ka_mkn_record_header_size;
    switch (record->id)
    {
    case 711:
        // A type outside the three known ones is kept as read: CreateTypeBuffers then allocates
        // nothing and ka_ltm_run just counts frames.
        if (record->version >= 100 && payload >= 4)
            std::memcpy(&config->algo_type, src, 4);
        if (record->version >= 101 && payload >= 8)
        {
            uint32_t mode = 0;
            std::memcpy(&mode, src + 4, 4);
            config->grid_mode = std::min<uint32_t>(mode, 5);
        }
        break;
    case 712:
        CopyWords(config->engine, 35, kEngineVersions, *record);
        break;
    case 716:
        CopyWords(&config->grid, 12, nullptr, *record);
        break;
    case 717:
        CopyWords(config->temporal, 4, nullptr, *record);
        break;
    case 718:
        CopyWords(&config->level_count, 1, nullptr, *record);
        break;
    case 719:
        CopyWords(&config->defog, 8, kDefogVersions, *record);
        break;
    case 721:
        CopyWords(&config->curve, 12, kCurveVersions, *record);
        break;
    default:
        break;
    }
    return ka_err_none;
}

// Undoes CreateTypeBuffers for whichever type ran, also after it failed partway. The state is
// allocated zeroed, so pointers of the other types are null here.
void FreeOwned(ka_ltm_state *state)
{
    KA_CIPR_FREE(state->core.scratch);
    KA_CIPR_FREE(state->core.cells);
    KA_CIPR_FREE(state->core.temporal);
    ka_ltm_grid_work_destroy(state->grid_work);
    if (state->tme != nullptr)
    {
        ka_tme_deinit(state->tme);
        KA_CIPR_FREE(state->tme);
    }
}

// Allocates for the configured type alone, which is why ka_ltm_set_tuning refuses another type. On
// false, whatever was allocated stays in the state for ka_ltm_deinit to release.
bool CreateTypeBuffers(ka_ltm_state *state)
{
    switch (state->config.algo_type)
    {
    case ka_ltm_type_gain_map:
        state->core.scratch = static_cast<uint16_t *>(KA_CIPR_CALLOC(1, ka_ltm_core_scratch_bytes));
        state->core.cells = static_cast<uint16_t *>(KA_CIPR_CALLOC(3, sizeof(uint16_t)));
        state->core.temporal = static_cast<uint16_t *>(KA_CIPR_CALLOC(1, ka_ltm_core_temporal_bytes));
        return state->core.scratch != nullptr && state->core.cells != nullptr && state->core.temporal != nullptr;
    case ka_ltm_type_grid:
        state->grid_mode_seen = state->config.grid_mode;
        state->grid_work = ka_ltm_grid_work_create();
        return state->grid_work != nullptr;
    case ka_ltm_type_curve:
        state->tme = static_cast<ka_tme_handle *>(KA_CIPR_CALLOC(1, sizeof(ka_tme_handle)));
        return state->tme != nullptr && ka_tme_init(state->tme) == ka_err_none;
    default:
        return true;
    }
}

// The flat gain of 1.0 a gain-map state gives when it has no luminance.
void WriteBypass(ka_ltm_planes *planes)
{
    std::fill(std::begin(planes->gain_map), std::end(planes->gain_map), uint16_t{64});
    std::fill(std::begin(planes->level_gain), std::end(planes->level_gain), uint16_t{0});
    tme_curve &c = planes->curve;
    std::memset(&c, 0, sizeof(c));
    for (int i = 0; i < 32; ++i)
        c.y[i] = 64;
    // The x points double from 1 to 32768. The seventeenth is set to 65535 by hand, since 1 << 16
    // would not fit 16 bits; 17 points make 16 segments, hence last_segment 15.
    for (int i = 0; i < 16; ++i)
        c.x[i] = static_cast<uint16_t>(1u << i);
    c.x[16] = 65535;
    c.end = 0;
    c.last_segment = 15;
    c.shift = 0;
    c.format = 6;
}

// The luminance view takes the statistics record when its size is usable: at least 1 x 1, within the planes,
// and (for the gain map) with room in the temporal area for the stage's carve.
bool SetLumaView(ka_ltm_state *state, const ka_ltm_luma_stats *stats)
{
    // Cleared first, so a refused record leaves no view of an earlier frame's plane.
    state->luma = ka_ltm_luma_view{};
    if (stats == nullptr)
        return false;
    const int32_t w = static_cast<int32_t>(stats->width);
    const int32_t h = static_cast<int32_t>(stats->height);
    if (w < 1 || h < 1 || w > 65535 || h > 65535)
        return false;
    const uint64_t n = static_cast<uint64_t>(w) * static_cast<uint64_t>(h);
    if (n > ka_ltm_max_samples)
        return false;
    if (state->config.algo_type == ka_ltm_type_gain_map)
    {
        // Counted in 16-bit elements and compared in bytes: 64 x 48 needs 3 * 3072 + 2 * 112 + 4 =
        // 9444 elements, or 18888 bytes.
        const uint64_t carve = 3 * n + 2 * (static_cast<uint64_t>(w) + static_cast<uint64_t>(h)) + 4;
        if (carve * sizeof(uint16_t) > ka_ltm_core_temporal_bytes)
            return false;
    }
    state->luma.plane = stats->luma_plane;
    state->luma.width = static_cast<uint32_t>(w);
    state->luma.height = static_cast<uint32_t>(h);
    return true;
}
} // namespace

void ka_ltm_config_defaults(ka_ltm_config *config)
{
    std::memset(config, 0, sizeof(*config));
    config->algo_type = ka_ltm_type_grid;
    config->grid_mode = 1;
    std::copy(std::begin(kEngineDefaults), std::end(kEngineDefaults), config->engine);
    config->grid = ka_ltm_grid_block{0.2f, 20.0f, {0.0f, 0.1f, 0.1f, 0.3f, 0.3f, 1.0f}, {0.5f, 0.5f, 0.5f}, 0};
    config->temporal[0] = 3277;
    config->temporal[1] = 16;
    config->temporal[2] = 1;
    config->temporal[3] = 6553;
    config->level_count = 8192;
    config->curve = ka_ltm_curve_block{0.5f, 0.95f, 0.05f, 0.5f, 0.83f, 0.6f, 0, 0, 1.0f, 0.15f, 0.8577f, 0.9624f};
    config->defog = ka_ltm_defog_block{0, 0.0f, 0.0f, 0, 0.8577f, 0.2f, 0.0f, 2.5f};
}

// No tuning at all counts as success with the defaults. On ka_err_corrupted the config holds the
// defaults too, as they are written before the binary is looked at.
ka_err ka_ltm_read_config(const ka_binary_data *tuning, ka_ltm_config *config)
{
    if (config == nullptr)
        return ka_err_argument;
    ka_ltm_config_defaults(config);
    if (tuning == nullptr || tuning->data == nullptr || tuning->size == 0)
        return ka_err_none;
    if (!ka_mkn_check_binary(tuning, ka_ulob_magic))
        return ka_err_corrupted;
    if (tuning->size < 25)
        return ka_err_none;
    // Records are applied to a copy, so a binary rejected halfway through the walk leaves no mix
    // of default and tuned words in *config.
    ka_ltm_config read = *config;
    // A record shorter than its header or running past the end rejects the binary.
    if (ka_ulob_walk(tuning, VisitRecord, &read) != ka_err_none)
        return ka_err_corrupted;
    *config = read;
    return ka_err_none;
}

ka_ltm_state *ka_ltm_init(const ka_binary_data *tuning, ka_mkn *maker_note)
{
    auto *state = static_cast<ka_ltm_state *>(KA_CIPR_CALLOC(1, sizeof(ka_ltm_state)));
    ka_log_write(1, "KA LTM VERSION %s", kVersion);
    if (state == nullptr)
        return nullptr;
    // Both pointers lead into the state itself, so the state must not be copied bytewise or moved.
    // Callers of ka_ltm_run get the same areas, overwritten by later frames and gone after
    // ka_ltm_deinit.
    state->result = &state->result_area;
    state->planes = &state->planes_area;
    std::memcpy(state->key, ka_mkn_get_record_key(), ka_mkn_key_length);
    state->key[ka_mkn_key_length] = '\0';
    state->mkn_key = state->key;
    state->maker_note = maker_note;
    if (maker_note != nullptr)
        ka_mkn_add_record(maker_note, ka_mkn_format_text, ka_ltm_version_record, kVersion, sizeof(kVersion) - 1,
                          state->mkn_key);
    if (ka_ltm_read_config(tuning, &state->config) != ka_err_none)
    {
        ka_log_write(1, "KA LTM: tuning binary rejected, defaults in force");
        ka_ltm_config_defaults(&state->config);
    }
    if (!CreateTypeBuffers(state))
    {
        ka_ltm_deinit(state);
        return nullptr;
    }
    state->frame_count = 0;
    return state;
}

// Replaces the configuration whole or not at all. A null tuning reads as the defaults, whose type
// is grid, so it is accepted by a grid state and refused with ka_err_argument by the others.
ka_err ka_ltm_set_tuning(ka_ltm_state *state, const ka_binary_data *tuning)
{
    if (state == nullptr)
        return ka_err_argument;
    ka_ltm_config fresh;
    const ka_err r = ka_ltm_read_config(tuning, &fresh);
    if (r != ka_err_none)
        return r;
    if (fresh.algo_type != state->config.algo_type)
        return ka_err_argument;
    state->config = fresh;
    // Work gathered under another grid mode is discarded; other grid parameters change without a
    // reset.
    if (state->config.algo_type == ka_ltm_type_grid && state->config.grid_mode != state->grid_mode_seen)
    {
        ka_ltm_grid_work_reset(state->grid_work);
        state->grid_mode_seen = state->config.grid_mode;
    }
    return ka_err_none;
}

// Sends one frame to the stage of the configured type. Both output pointers are set before any
// stage runs, so they are valid even when a later error is returned; the frame count advances on
// success alone.
ka_err ka_ltm_run(ka_ltm_state *state, const ka_ltm_input *input, ka_ltm_result **result, ka_ltm_planes **planes)
{
    if (state == nullptr || input == nullptr || result == nullptr || planes == nullptr)
        return ka_err_argument;
    *result = state->result;
    *planes = state->planes;
    const uint32_t type = state->config.algo_type;
    if (type == ka_ltm_type_grid)
    {
        // The remembered size starts at 0 x 0, so the first real frame also resets. It is updated
        // before the stage runs, so a failed frame is not followed by a second reset at the same
        // size.
        if (input->width != state->last_width || input->height != state->last_height)
        {
            ka_ltm_grid_work_reset(state->grid_work);
            state->last_width = input->width;
            state->last_height = input->height;
        }
        // frame_count is passed before it is raised: the first frame gets 0, and a failed frame's
        // number is used again by the next.
        const ka_err r = ka_ltm_grid_tone_curves(
            input->width, input->height, input->image, input->grid_stats8, input->grid_stats32, input->exposure,
            nullptr, &state->config.grid, state->config.grid_mode, state->grid_work, state->frame_count, state->result);
        if (r == ka_err_none)
            ++state->frame_count;
        return r;
    }
    if (type == ka_ltm_type_gain_map || type == ka_ltm_type_curve)
    {
        // Checked before the luminance, so a non-finite ev gives an error and no bypass output.
        if (!std::isfinite(input->ev))
            return ka_err_argument;
        if (!SetLumaView(state, input->luma_stats))
        {
            // Without usable luminance the gain-map planes are reset to flat, while the curve type
            // leaves its outputs as they were. Both count as a successful frame.
            if (type == ka_ltm_type_gain_map)
                WriteBypass(state->planes);
            ++state->frame_count;
            return ka_err_none;
        }
        if (type == ka_ltm_type_gain_map)
        {
            ka_ltm_run_gain_map(state, input);
        }
        else
        {
            const ka_err r = ka_ltm_run_curve(state, input);
            if (r != ka_err_none)
                return r;
        }
        ++state->frame_count;
        return ka_err_none;
    }
    ++state->frame_count;
    return ka_err_none;
}

void ka_ltm_deinit(ka_ltm_state *state)
{
    if (state == nullptr)
        return;
    FreeOwned(state);
    KA_CIPR_FREE(state);
}

const char *ka_ltm_get_version()
{
    return kVersion;
}

const ka_ltm_config *ka_ltm_get_config(const ka_ltm_state *state)
{
    return state == nullptr ? nullptr : &state->config;
}

uint32_t ka_ltm_get_frame_count(const ka_ltm_state *state)
{
    return state == nullptr ? 0 : state->frame_count;
}

// Takes g_l from the first stage of kind 1 in the first exposure, and r as the last target
// exposure over the first. Whatever cannot be found stays 1.
ka_ltm_exposure_values ka_ltm_exposure_values_of(const ka_ulo_ae_results *exposure)
{
    ka_ltm_exposure_values v{1.0f, 1.0f};
    if (exposure == nullptr || exposure->exposures == nullptr || exposure->num_exposures == 0)
        return v;
    // A count above ka_ulo_ae_max_exposures is cut, so the last exposure is then the one at that
    // limit, not the reported last.
    const uint32_t count = std::min(exposure->num_exposures, ka_ulo_ae_max_exposures);
    const ka_ulo_ae_exposure_params *first = exposure->exposures[0].exposure;
    const ka_ulo_ae_exposure_params *last = exposure->exposures[count - 1].exposure;
    if (first != nullptr)
    {
        const uint32_t pairs = std::min(first->num_stages, ka_ulo_max_gain_stages);
        for (uint32_t i = 0; i < pairs; ++i)
        {
            if (first->stages[i].kind == 1)
            {
                v.g_l = first->stages[i].gain;
                break;
            }
        }
    }
    // With targets of 1000 and 8000 r is 8; a single exposure is both first and last and gives 1.
    // A first target of 0 keeps 1 and avoids the division.
    if (first != nullptr && last != nullptr && first->total_target_exposure != 0)
        v.r = static_cast<float>(last->total_target_exposure) / static_cast<float>(first->total_target_exposure);
    return v;
}
