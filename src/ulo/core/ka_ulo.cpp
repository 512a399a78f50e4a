// The 3A library's handle: creation and destruction in their fixed orders, tuning replacement, statistics
// intake with its maker-note records, and the public run functions with their argument checks.
#include "ulo/core/ka_ulo.h"

#include "cipr/ka_log.h"
#include "ulo/ae/ka_ulo_ae_state.h"
#include "ulo/af/ka_ulo_af.h"
#include "ulo/awb/ka_ulo_awb.h"
#include "ulo/dsd/ka_ulo_dsd.h"
#include "ulo/gbce/ka_ulo_gbce_v2.h"
#include "ulo/nvm/ka_nvm.h"
#include "ulo/pa/ka_ulo_pa.h"
#include "ulo/sa/ka_ulo_sa.h"
#include "ulo/scd/ka_ulo_scd.h"
#include "ulo/tuning/ka_ulo_tuning.h"

#include <algorithm>
#include <cstring>

namespace
{
// This one string serves ka_ulo_get_version, the log line at init and the first maker-note record,
// so the three agree.
constexpr char kVersion[] = "Orvex 3A library 1.0.0";
// Upper bound, in bytes without the terminator, on the recorded version. The current string has 22
// characters and is recorded whole; one longer than 55 would be cut there in the maker note only.
constexpr uint32_t kMaxVersionLength = 55;
constexpr uint32_t kMaxTextLength = 256;
// The ULO state memory of auto exposure is reserved once it is built; until then the arena holds the handle
// and the larger tone-curve state.
const uint64_t kAeMemorySize = ka_ulo_ae_get_memory_size();

// Ties a key that may occur in the cmc's key/value list to the maker-note record id its value is
// written under.
struct CmcKeyRecord
{
    const char *key;
    uint32_t id;
};
// WriteInitRecords tries each pair of the cmc against all these entries. The comparison is exact
// and case-sensitive, so "cpu" would not be recorded under 190. Keys must stay distinct, or one
// pair would be written twice.
constexpr CmcKeyRecord kCmcKeys[] = {{"Vemtrola", 173}, {"time", 174},  {"CPU", 190}, {"Module", 191},
                                     {"Comment", 192},  {"Quvex", 193}, {"ATE", 194}};

// Writes the enter and exit lines of a public run.
class PerfScope
{
  public:
    // Keeps the pointer and not a copy of the text, so the name must outlive the scope. The
    // callers here pass string literals.
    explicit PerfScope(const char *name) : name_(name)
    {
        ka_log_write(2, "ZERIZ: PERF: Enter: %s", name_);
    }
    // Running in the destructor puts the exit line on every return path, early argument refusals
    // included, as long as the scope was opened before them.
    ~PerfScope()
    {
        ka_log_write(2, "ZERIZ: PERF: Exit: %s", name_);
    }
    // A copy would write a second exit line for a single enter line.
    PerfScope(const PerfScope &) = delete;
    PerfScope &operator=(const PerfScope &) = delete;

  private:
    const char *name_;
};

// Writes text as a record of at most limit bytes, without a terminator. strnlen stops at the
// limit, so text that has no terminator within it is not read further: 300 characters with a limit
// of 256 give a 256-byte record. A missing maker note or text writes nothing.
void AddText(ka_mkn *mkn, uint32_t id, const char *text, uint32_t limit, const char *key)
{
    if (mkn == nullptr || text == nullptr)
        return;
    const uint32_t n = static_cast<uint32_t>(strnlen(text, limit));
    ka_mkn_add_record(mkn, ka_mkn_format_text, id, text, n, key);
}

// A binary counts as present only with a descriptor, a data pointer and a nonzero size;
// ka_ulo_init skips the NVM record and the parse otherwise.
bool HasBinary(const ka_binary_data *b)
{
    return b != nullptr && b->data != nullptr && b->size != 0;
}

// Requires a maker note, which ka_ulo_init checks before the call, and a handle whose record_key
// is already set. The version is written before the cmc is tested, so it is recorded even when no
// cmc was given.
void WriteInitRecords(ka_ulo_handle *h, const ka_cmc *cmc)
{
    ka_mkn *mkn = h->maker_note;
    AddText(mkn, ka_ulo_mkn_version, kVersion, kMaxVersionLength, h->record_key);
    if (cmc == nullptr)
        return;
    if (cmc->general != nullptr)
        ka_mkn_add_record(mkn, ka_mkn_format_bytes, ka_ulo_mkn_cmc_general, cmc->general + 8, 16, h->record_key);
    if (cmc->name != nullptr)
        AddText(mkn, ka_ulo_mkn_cmc_name, cmc->name, kMaxTextLength, h->record_key);
    // The null test sits in the loop condition, so a missing table with a nonzero count makes no
    // passes.
    for (uint32_t k = 0; cmc->key_values != nullptr && k < cmc->num_key_values; ++k)
    {
        const ka_cmc_key_value &kv = cmc->key_values[k];
        if (kv.key == nullptr || kv.value == nullptr)
            continue;
        // ka_ulo_mkn_add_cmc_string ignores entries whose key differs, so a pair yields at most
        // one record: "CPU" writes id 190 and nothing else. A key that occurs twice in the cmc
        // writes two records.
        for (const CmcKeyRecord &r : kCmcKeys)
            ka_ulo_mkn_add_cmc_string(mkn, h, kv.key, kv.value, r.id, r.key);
    }
}

// Runs after a successful conversion, because the grid record reads the converted set in
// h->statistics. Each group of records has its own presence tests, so missing input drops only
// that group. Of each list of grids or histograms, only the first element is recorded.
void WriteIntakeRecords(ka_ulo_handle *h, const ka_ulo_statistics_input *in)
{
    ka_mkn *mkn = h->maker_note;
    const ka_ulo_statistics *set = h->statistics;
    if (mkn == nullptr)
        return;
    const ka_ulo_ae_results *ae = in->frame_ae_results;
    if (in->rgbs_grids != nullptr && in->num_rgbs_grids > 0 && in->rgbs_grids[0] != nullptr && ae != nullptr &&
        ae->exposures != nullptr && ae->num_exposures > 0 && set != nullptr)
    {
        uint32_t mw, mh, mi;
        // mi is the number of inputs the store was set up for; it bounds the index below before
        // set->inputs is read.
        ka_ulo_stats_store_limits(h->stats_store, &mw, &mh, &mi);
        // The first exposure names the input slot whose stored grid is recorded, so the slot need
        // not be 0.
        const uint32_t i = ae->exposures[0].exposure_index;
        const ka_ulo_rgbs_grid *first = in->rgbs_grids[0];
        if (i < mi && set->inputs[i].rgbs_grid != nullptr)
        {
            // A grid the store refused leaves the one taken earlier for the frame: no more of its cells than it
            // holds are recorded.
            const ka_ulo_rgbs_grid *kept = set->inputs[i].rgbs_grid;
            // The sides are widened before multiplying because two 16-bit values would otherwise
            // multiply as signed int, which 65535 * 65535 overflows. Example: an incoming 64x48
            // grid has 3072 cells and a kept 32x24 grid has 768, so 768 cells are recorded.
            const uint32_t cells = std::min(static_cast<uint32_t>(first->width) * first->height,
                                            static_cast<uint32_t>(kept->width) * kept->height);
            // A cell takes five bytes here, so 768 cells give a record of 3840 bytes.
            ka_mkn_add_record(mkn, ka_mkn_format_bytes, ka_ulo_mkn_grid, kept->cells, cells * 5, nullptr);
            const uint16_t size[2] = {first->width, first->height};
            ka_mkn_add_record(mkn, ka_mkn_format_u16, ka_ulo_mkn_grid_size, size, 2, nullptr);
        }
    }
    // Focus records also require at least one exposure in the frame's exposure results, although
    // no exposure value is read here.
    if (in->af_grids != nullptr && in->num_af_grids > 0 && in->af_grids[0] != nullptr && ae != nullptr &&
        ae->num_exposures > 0)
    {
        const ka_ulo_af_grid *g = in->af_grids[0];
        const uint16_t size[4] = {g->width, g->height, g->block_width, g->block_height};
        ka_mkn_add_record(mkn, ka_mkn_format_u16, ka_ulo_mkn_focus_size, size, 4, nullptr);
        // The count is in entries, not bytes, so each response array that is present must hold
        // width times height 32-bit values.
        const uint32_t cells = static_cast<uint32_t>(g->width) * g->height;
        if (g->filter_response_1 != nullptr)
            ka_mkn_add_record(mkn, ka_mkn_format_i32, ka_ulo_mkn_focus_response_1, g->filter_response_1, cells,
                              nullptr);
        if (g->filter_response_2 != nullptr)
            ka_mkn_add_record(mkn, ka_mkn_format_i32, ka_ulo_mkn_focus_response_2, g->filter_response_2, cells,
                              nullptr);
    }
    if (ae != nullptr)
    {
        // The whole parameter struct is copied as raw bytes, so a change to its layout changes the
        // content of this record.
        if (ae->exposures != nullptr && ae->num_exposures > 0 && ae->exposures[0].exposure != nullptr)
            ka_mkn_add_record(mkn, ka_mkn_format_bytes, ka_ulo_mkn_exposure, ae->exposures[0].exposure,
                              sizeof(ka_ulo_ae_exposure_params), nullptr);
        if (ae->weight_grid != nullptr && ae->weight_grid->weights != nullptr)
        {
            const ka_ulo_ae_weight_grid *w = ae->weight_grid;
            // One byte per weight, so the record's length equals the cell count. The size record
            // that follows lets a reader split it into rows.
            ka_mkn_add_record(mkn, ka_mkn_format_bytes, ka_ulo_mkn_weights, w->weights,
                              static_cast<uint32_t>(w->width) * w->height, nullptr);
            const uint16_t size[2] = {w->width, w->height};
            ka_mkn_add_record(mkn, ka_mkn_format_u16, ka_ulo_mkn_weights_size, size, 2, nullptr);
        }
    }
    if (in->histograms != nullptr && in->num_histograms > 0 && in->histograms[0] != nullptr)
    {
        const ka_ulo_histogram *hist = in->histograms[0];
        // The struct refers to its bins by pointer, so the bins need records of their own. Array a
        // goes under the first histogram id plus a, which requires four consecutive ids; an absent
        // array leaves its id unwritten.
        ka_mkn_add_record(mkn, ka_mkn_format_bytes, ka_ulo_mkn_histogram, hist, sizeof(ka_ulo_histogram), nullptr);
        for (uint32_t a = 0; a < 4; ++a)
            if (hist->arrays[a] != nullptr)
                ka_mkn_add_record(mkn, ka_mkn_format_u32, ka_ulo_mkn_histogram_first + a, hist->arrays[a],
                                  hist->num_bins, nullptr);
    }
}
} // namespace

const char *ka_ulo_get_version()
{
    return kVersion;
}

// Acts as a filter and a writer in one: the record appears only if key equals expected_key, and
// any null argument makes the call do nothing. The handle is used only for its record key.
void ka_ulo_mkn_add_cmc_string(ka_mkn *maker_note, const ka_ulo_handle *handle, const char *key, const char *value,
                               uint32_t record_id, const char *expected_key)
{
    if (maker_note == nullptr || handle == nullptr || key == nullptr || value == nullptr || expected_key == nullptr ||
        std::strcmp(key, expected_key) != 0)
        return;
    AddText(maker_note, record_id, value, kMaxTextLength, handle->record_key);
}

// Builds the handle inside its own arena, then the components in dependency order. Null is
// returned only for a zero dimension or input count, or when the arena or handle cannot be
// allocated. A component whose init returns null does not fail the call; its member stays null and
// the later functions decide what that means.
ka_ulo_handle *ka_ulo_init(const ka_binary_data *tuning_binary, const ka_binary_data *nvm_data,
                           const ka_binary_data *persistent_data, uint32_t max_width, uint32_t max_height,
                           uint32_t max_inputs, ka_cmc *cmc, ka_mkn *maker_note)
{
    if (max_width == 0 || max_height == 0 || max_inputs == 0)
        return nullptr;
    ka_log_write(1, "KA ULO VERSION %s", kVersion);
    // The larger of the two tone-curve sizes is enough, and not their sum, because only one of the
    // two versions is built below.
    const uint64_t size =
        kAeMemorySize + sizeof(ka_ulo_handle) + std::max(ka_ulo_gbce_v1_state_size(), ka_ulo_gbce_v2_state_size());
    ka_arena *arena = ka_arena_create(size);
    if (arena == nullptr)
        return nullptr;
    auto *h = static_cast<ka_ulo_handle *>(ka_arena_alloc(arena, sizeof(ka_ulo_handle)));
    if (h == nullptr)
    {
        // The handle lives in the arena and nothing else has been created yet, so destroying the
        // arena releases everything.
        ka_arena_destroy(arena);
        return nullptr;
    }
    // Later code tells what exists by null tests: ae when the tuning has no records, the
    // tone-curve version that was not chosen, and statistics before the first intake. All of them
    // rely on this zeroing.
    std::memset(h, 0, sizeof(*h));
    h->arena = arena;
    // Must be set before WriteInitRecords and the component inits, which use it.
    h->record_key = ka_mkn_get_record_key();
    // The maker note is borrowed: ka_ulo_deinit does not destroy it, and later tuning and
    // statistics calls still write to it, so it must stay valid that long.
    h->maker_note = maker_note;
    if (HasBinary(nvm_data))
    {
        // The raw NVM bytes are recorded before parsing, so they are in the maker note even if the
        // parse fails. In that case the tuning is built with a null nvm.
        ka_mkn_add_record(maker_note, ka_mkn_format_bytes, ka_ulo_mkn_nvm, nvm_data->data, nvm_data->size, nullptr);
        if (ka_nvm_parse(nvm_data, &h->nvm) != 0)
            h->nvm = nullptr;
    }
    if (maker_note != nullptr)
        WriteInitRecords(h, cmc);
    // Tuning comes first and the statistics store second, because the components below are handed
    // one or both of them.
    h->tuning = ka_ulo_tuning_init(tuning_binary, h->nvm, cmc, maker_note);
    h->stats_store =
        ka_ulo_stats_store_init(nullptr, h->tuning, max_width, max_height, max_inputs, maker_note, h->record_key);
    h->scd = ka_ulo_scd_init(h->tuning, max_width, max_height, maker_note);
    h->awb = ka_ulo_awb_init(h->tuning, nullptr, nullptr, nullptr, maker_note, h->record_key);
    // Auto exposure takes the address of its part of the tuning records, so without records it is
    // not built. ka_ulo_ae_run then succeeds with a null result.
    if (h->tuning != nullptr && h->tuning->records != nullptr)
        h->ae = ka_ulo_ae_init(arena, &h->tuning->records->ae, cmc, persistent_data, h->stats_store, maker_note,
                               h->record_key);
    h->af = ka_ulo_af_init(h->tuning, persistent_data, maker_note, h->record_key);
    h->dsd = ka_ulo_dsd_init(h->stats_store);
    const ka_ulo_tuning_records *records = h->tuning != nullptr ? h->tuning->records : nullptr;
    // The flag in the tuning selects the tone-curve version, and exactly one init is called.
    // Without records the first version is used. This choice is not made again by
    // ka_ulo_set_tuning, which updates whichever version exists.
    if (records != nullptr && (records->gbce_v2.flags & ka_ulo_gbce_v2_flag) != 0)
        h->gbce_v2 = ka_ulo_gbce_v2_init(arena, h->tuning, h->stats_store, maker_note, h->record_key);
    else
        h->gbce = ka_ulo_gbce_v1_init(arena, h->tuning, h->stats_store, maker_note, h->record_key);
    h->pa = ka_ulo_pa_init(h->tuning, maker_note, h->record_key);
    h->sa = ka_ulo_sa_init(h->tuning, maker_note, h->record_key);
    // A container separate from the maker note and owned by the handle; ka_ulo_get_ulod_data fills
    // it.
    h->ulod = ka_mkn_create(0, ka_ulo_ulod_capacity, 0);
    return h;
}

// Components go before the tuning and the store they were built with, and the arena goes last.
// Null is accepted. The handle itself is arena memory, so the caller's pointer is dead after the
// call, as are the result pointers that run functions returned from component state.
void ka_ulo_deinit(ka_ulo_handle *h)
{
    if (h == nullptr)
        return;
    ka_ulo_ae_deinit(h->ae);
    h->ae = nullptr;
    ka_ulo_awb_deinit(h->awb);
    h->awb = nullptr;
    if (h->af != nullptr)
        ka_ulo_af_deinit(h->af);
    h->af = nullptr;
    if (h->gbce_v2 != nullptr)
        ka_ulo_gbce_v2_deinit(h->gbce_v2);
    else if (h->gbce != nullptr)
        ka_ulo_gbce_v1_deinit(h->gbce);
    h->gbce_v2 = nullptr;
    h->gbce = nullptr;
    ka_ulo_pa_deinit(h->pa);
    h->pa = nullptr;
    if (h->dsd != nullptr)
        ka_ulo_dsd_deinit(h->dsd);
    h->dsd = nullptr;
    ka_ulo_tuning_deinit(h->tuning);
    h->tuning = nullptr;
    ka_ulo_stats_store_deinit(h->stats_store);
    h->stats_store = nullptr;
    // The set came from the store's conversion, so the handle does not free it separately; it only
    // drops the pointer once the store is gone.
    h->statistics = nullptr;
    ka_mkn_destroy(h->ulod);
    h->ulod = nullptr;
    ka_nvm_free(h->nvm);
    h->nvm = nullptr;
    ka_ulo_sa_deinit(h->sa);
    h->sa = nullptr;
    if (h->scd != nullptr)
        ka_ulo_scd_deinit(h->scd);
    h->scd = nullptr;
    // This frees h itself, so nothing may touch the handle after this line.
    ka_arena_destroy(h->arena);
}

// Updates the tuning in place, then hands it to each existing component. The first error ends the
// call: components already passed are on the new tuning, and the ones after it have not been
// reached.
ka_err ka_ulo_set_tuning(ka_ulo_handle *h, const ka_binary_data *tuning_binary)
{
    if (h == nullptr || tuning_binary == nullptr)
        return ka_err_argument;
    // A refused binary is no refusal: the defaults take its place and every component takes them.
    ka_err e = ka_ulo_tuning_update(h->tuning, tuning_binary, h->nvm, h->maker_note, 0);
    if (e != ka_err_none)
        return e;
    // The store is updated before its users, since exposure, tone curve and scene detection are
    // given the store in their own updates below.
    if (h->stats_store != nullptr && (e = ka_ulo_stats_store_set_tuning(h->stats_store, h->tuning)) != ka_err_none)
        return e;
    if (h->scd != nullptr && (e = ka_ulo_scd_set_tuning(h->scd, h->tuning)) != ka_err_none)
        return e;
    if (h->awb != nullptr && (e = ka_ulo_awb_set_tuning(h->awb, h->tuning, nullptr)) != ka_err_none)
        return e;
    // This call receives no cmc, so the one held by the tuning is passed on.
    if (h->ae != nullptr && (e = ka_ulo_ae_set_tuning(h->arena, h->ae, h->stats_store, &h->tuning->records->ae,
                                                      h->tuning->cmc)) != ka_err_none)
        return e;
    if (h->af != nullptr && (e = ka_ulo_af_set_tuning(h->af, h->tuning)) != ka_err_none)
        return e;
    // If neither version exists, e still holds ka_err_none from the steps above, so the shared
    // test after the branches passes.
    if (h->gbce_v2 != nullptr)
        e = ka_ulo_gbce_v2_set_tuning(h->gbce_v2, h->stats_store, h->tuning);
    else if (h->gbce != nullptr)
        e = ka_ulo_gbce_v1_set_tuning(h->gbce, h->stats_store, h->tuning);
    if (e != ka_err_none)
        return e;
    if (h->dsd != nullptr && (e = ka_ulo_dsd_set_tuning(h->stats_store)) != ka_err_none)
        return e;
    // The adaptors keep no history worth carrying over: they start again on the new tuning.
    if (h->pa != nullptr)
    {
        // The old state is released before the new one is built. If that fails, h->pa is null and
        // later pa runs return ka_err_corrupted. Result pointers from earlier pa runs must not be
        // used after this.
        ka_ulo_pa_deinit(h->pa);
        if ((h->pa = ka_ulo_pa_init(h->tuning, h->maker_note, h->record_key)) == nullptr)
            return ka_err_nomemory;
    }
    if (h->sa != nullptr && h->stats_store != nullptr)
    {
        ka_ulo_sa_deinit(h->sa);
        if ((h->sa = ka_ulo_sa_init(h->tuning, h->maker_note, h->record_key)) == nullptr)
            return ka_err_nomemory;
    }
    return ka_err_none;
}

// Converts one frame's statistics and makes them the current set, which the run functions then
// read. Call it before the runs for that frame.
ka_err ka_ulo_statistics_set(ka_ulo_handle *h, const ka_ulo_statistics_input *in)
{
    if (h == nullptr || in == nullptr)
        return ka_err_argument;
    h->statistics = ka_ulo_stats_convert(
        h->stats_store, in->frame_id, in->frame_timestamp, in->frame_ae_results, in->frame_af_record, in->rgbs_grids,
        in->num_rgbs_grids, in->hdr_rgbs_grid, in->af_grids, in->num_af_grids, in->histograms, in->num_histograms,
        in->frame_pa_output, in->faces, in->orientation, in->frame_aux_record, in->frame_sa_output, in->aux_grids,
        in->num_aux_grids, in->grid16, in->flash_lit);
    // A refused conversion has already replaced the earlier set with null. Until the next good
    // intake, ka_ulo_dsd_run reports scene 0 and ka_ulo_scd_run returns ka_err_argument.
    if (h->statistics == nullptr)
        return ka_err_argument;
    // The conversion call takes no pdaf grid, so it is attached to the converted set afterwards.
    h->statistics->pdaf_grid = in->pdaf_grid;
    WriteIntakeRecords(h, in);
    return ka_err_none;
}

ka_err ka_ulo_sensor_events_set(ka_ulo_handle *h, const ka_ulo_stats_sensor_events *events)
{
    if (h == nullptr)
        return ka_err_argument;
    return ka_ulo_stats_push_sensor_events(h->stats_store, events);
}

// Accepts the older event form, whose lists match the current one except for the fourth, and
// forwards it to ka_ulo_sensor_events_set.
ka_err ka_ulo_sensor_events_set_v1(ka_ulo_handle *h, const ka_ulo_stats_sensor_events_v1 *events)
{
    if (h == nullptr)
        return ka_err_argument;
    if (events == nullptr)
        return ka_ulo_sensor_events_set(h, nullptr);
    ka_ulo_stats_sensor_events current{};
    // Only the entry pointer and count are taken over, which fits lists whose entries did not
    // change. The fourth is overwritten below, because its 24-byte entries would be misread as
    // 56-byte ones.
    for (uint32_t r = 0; r < ka_ulo_stats_event_rings; ++r)
        current.lists[r] = {events->lists[r].entries, events->lists[r].count};
    // The fourth list grows to the current entries: {u64 time, u64 second value, u32 value, eight f32 -1.0,
    // 4 zero bytes}.
    constexpr uint32_t kOld = 24, kNew = 56;
    uint8_t converted[ka_ulo_stats_ring_entries][kNew] = {};
    const auto *old = static_cast<const uint8_t *>(events->lists[3].entries);
    // Clamping to the ring's capacity keeps the loop below within converted.
    const uint32_t n = std::min(events->lists[3].count, ka_ulo_stats_ring_entries);
    // Without entries the ring stores zeros for the count given, as for the current form.
    current.lists[3] = {nullptr, old != nullptr ? 0 : n};
    if (old != nullptr && n != 0)
    {
        const float unset = -1.0f;
        for (uint32_t k = 0; k < n; ++k)
        {
            // Old and new entries have different strides: entry 2 is read from byte 48 and written
            // at byte 112.
            const uint8_t *from = old + kOld * k;
            uint8_t *to = converted[k];
            std::memcpy(to, from, 8);
            // The 64-bit second value moves from offset 16 to 8, and the 32-bit value from 8 to
            // 16. The eight floats then fill bytes 20 to 51, and bytes 52 to 55 keep the zeros of
            // the initializer. memcpy avoids any alignment demand on the caller's bytes.
            std::memcpy(to + 8, from + 16, 8);
            std::memcpy(to + 16, from + 8, 4);
            for (uint32_t f = 0; f < 8; ++f)
                std::memcpy(to + 20 + 4 * f, &unset, 4);
        }
        current.lists[3] = {converted, n};
    }
    return ka_ulo_sensor_events_set(h, &current);
}

namespace
{
// Shared by both public exposure runs. *out is set before the core runs, so the caller gets the
// result pointer even if an error is returned.
ka_err RunAe(ka_ulo_handle *h, const ka_ulo_ae_input_v1 &in, ka_ulo_ae_results **out)
{
    if (h->ae == nullptr)
        return ka_err_none;
    *out = h->ae->results;
    // Exposure parameters are selected only for a count from 1 to the maximum, since the count
    // applies to the exposure_sets array. With any other count this step is skipped and the core
    // still runs.
    if (h->ae->tuning != nullptr && in.num_exposures >= 1 && in.num_exposures <= ka_ulo_ae_max_exposures)
        ka_ulo_ae_set_exposure_params(h->ae->tuning, static_cast<uint8_t>(in.frame_use),
                                      static_cast<uint8_t>(in.operation_mode), in.num_exposures, h->ae->exposure_sets,
                                      h->ae);
    return ka_ulo_ae_run_core(h->statistics, h->ae, &in);
}
} // namespace

// Translates the current input form to the v1 form. A missing exposure state is not an error: the
// call returns ka_err_none with *out null, so callers must test the pointer as well.
ka_err ka_ulo_ae_run(ka_ulo_handle *h, const ka_ulo_ae_input *input, ka_ulo_ae_results **out)
{
    PerfScope perf("ka_ulo_ae_run");
    if (h == nullptr || input == nullptr || out == nullptr)
        return ka_err_argument;
    *out = nullptr;
    if (h->ae == nullptr)
        return ka_err_none;
    const ka_ulo_ae_input &a = *input;
    // The values are matched to members by position, so their order must follow
    // ka_ulo_ae_input_v1. The nullptr after manual_limits fills a v1 member that the current form
    // does not supply.
    ka_ulo_ae_input_v1 in{a.num_exposures,
                          a.frame_use,
                          a.flash_mode,
                          a.operation_mode,
                          a.metering_mode,
                          a.priority_mode,
                          a.flicker_mode,
                          a.sensor_descriptors,
                          a.num_sensor_descriptors,
                          a.exposure_window,
                          a.exposure_coordinate,
                          a.ev_shift,
                          a.manual_exposure_time_us,
                          a.manual_analog_gain,
                          a.manual_iso,
                          a.feature_switches,
                          a.manual_limits,
                          nullptr,
                          a.reserved_f32,
                          a.aperture_mode,
                          a.reserved_u32,
                          a.manual_convergence_time};
    // A still frame with no convergence time set converges at once.
    if (a.frame_use == ka_ulo_ae_frame_still && a.manual_convergence_time == -1.0f)
        in.manual_convergence_time = 0.0f;
    return RunAe(h, in, out);
}

// Passes the input on unchanged: a still frame with a convergence time of -1.0 keeps it here,
// whereas ka_ulo_ae_run turns it into 0.0.
ka_err ka_ulo_ae_run_v1(ka_ulo_handle *h, const ka_ulo_ae_input_v1 *input, ka_ulo_ae_results **out)
{
    PerfScope perf("ka_ulo_ae_run_v1");
    if (h == nullptr || input == nullptr || out == nullptr)
        return ka_err_argument;
    *out = nullptr;
    return RunAe(h, *input, out);
}

ka_err ka_ulo_awb_run(ka_ulo_handle *h, const ka_ulo_awb_input *input, ka_ulo_awb_output **out)
{
    if (h == nullptr || input == nullptr || out == nullptr)
        return ka_err_argument;
    // Opened after the argument checks, so a refused call leaves no enter and exit lines.
    PerfScope perf("ka_ulo_awb_run");
    *out = nullptr;
    if (h->awb == nullptr)
        return ka_err_none;
    *out = ka_ulo_awb_result(h->awb);
    // A frame_use of 1 forces the time to 0.0 whatever the caller set: 3.0 becomes 0.0. Other
    // frames keep their value.
    const float time = input->frame_use == 1 ? 0.0f : input->manual_convergence_time;
    return ka_ulo_awb_run_core(h->statistics, h->awb, input->operation_mode, input->manual_cct_range,
                               input->manual_white_point, time);
}

// Differs from ka_ulo_awb_run only in the time, which goes to the core as given whatever the frame
// use.
ka_err ka_ulo_awb_run_v1(ka_ulo_handle *h, const ka_ulo_awb_input_v1 *input, ka_ulo_awb_output **out)
{
    if (h == nullptr || input == nullptr || out == nullptr)
        return ka_err_argument;
    PerfScope perf("ka_ulo_awb_run_v1");
    *out = nullptr;
    if (h->awb == nullptr)
        return ka_err_none;
    *out = ka_ulo_awb_result(h->awb);
    return ka_ulo_awb_run_core(h->statistics, h->awb, input->operation_mode, input->manual_cct_range,
                               input->manual_white_point, input->manual_convergence_time);
}

ka_err ka_ulo_af_run(ka_ulo_handle *h, const ka_ulo_af_input *input, ka_ulo_af_result **out)
{
    if (h == nullptr || input == nullptr || out == nullptr)
        return ka_err_argument;
    PerfScope perf("ka_ulo_af_run");
    *out = nullptr;
    // Unlike exposure and white balance, focus treats a missing state as an error.
    if (h->af == nullptr)
        return ka_err_corrupted;
    ka_ulo_af_rect window{};
    // Stays null when no window is given, which the focus process can tell apart from a window of
    // zero size.
    const ka_ulo_af_rect *roi = nullptr;
    if (input->window != nullptr)
    {
        const ka_ulo_af_window &w = *input->window;
        // Turns edges into position and size. The difference is taken in 64 bits so extreme edges
        // cannot overflow, and reversed edges give 0: left 100 and right 400 give width 300, left
        // 400 and right 100 give width 0.
        window = {static_cast<uint32_t>(w.left), static_cast<uint32_t>(w.top),
                  static_cast<uint32_t>(std::max<int64_t>(0, static_cast<int64_t>(w.right) - w.left)),
                  static_cast<uint32_t>(std::max<int64_t>(0, static_cast<int64_t>(w.bottom) - w.top))};
        roi = &window;
    }
    *out = &h->af->output;
    return ka_ulo_af_process(h->statistics, h->af, input->run_mode, input->af_mode, input->focus_range,
                             input->af_trigger, input->assist_light_on, roi, input->lens_position,
                             input->lens_movement_time, input->manual, input->reset);
}

// Computes the bracket from the lens position in the caller's last result, next_vcm, and not from
// a new focus run. The result lives in the focus state, so a later bracket call reuses the same
// memory.
ka_err ka_ulo_af_bracket(ka_ulo_handle *h, const ka_ulo_af_bracket_input *input, ka_ulo_af_bracket_result **out)
{
    if (h == nullptr || input == nullptr || out == nullptr)
        return ka_err_argument;
    *out = nullptr;
    // Bracketing needs the focus state, as the focus run does.
    if (h->af == nullptr)
        return ka_err_corrupted;
    *out = &h->af->bracket;
    return ka_ulo_af_compute_bracket(h->af, input->count, input->last.next_vcm, input->mode);
}

ka_err ka_ulo_calculate_focus_distance(ka_ulo_handle *h, uint32_t lens_position, uint32_t *distance)
{
    PerfScope perf("ka_ulo_calculate_focus_distance");
    if (h == nullptr || distance == nullptr)
        return ka_err_argument;
    if (h->af == nullptr)
        return ka_err_corrupted;
    const ka_ulo_af_state *af = h->af;
    // Flag 0x100 in the NVM calibration selects that calibration; otherwise the active one is
    // used. Flags of 0x101 take the first, flags of 0x0ff the second.
    const ka_ulo_af_lens_calibration *p = (af->nvm.flags & 0x100u) != 0 ? &af->nvm : &af->active;
    *distance =
        static_cast<uint32_t>(ka_ulo_af_position_to_distance(p, &af->optics, static_cast<int32_t>(lens_position)));
    return ka_err_none;
}

// Here *out is set only on success, so an error always leaves it null.
ka_err ka_ulo_gbce_run(ka_ulo_handle *h, const ka_ulo_gbce_input *input, ka_ulo_gbce_output **out)
{
    PerfScope perf("ka_ulo_gbce_run");
    if (h == nullptr || input == nullptr || out == nullptr)
        return ka_err_argument;
    *out = nullptr;
    if (h->gbce_v2 != nullptr)
    {
        // The second version reads its per-run settings from its own state, so they are stored
        // before the run; the first version takes the input directly.
        h->gbce_v2->ev_shift = input->ev_shift;
        h->gbce_v2->p.dvs_enabled = input->dvs_enabled;
        // With curve_mode 0 nothing is computed and the call succeeds with the output already in
        // the state, while the two settings above are still updated.
        const ka_err e = input->curve_mode != 0 ? ka_ulo_gbce_v2_run(h->statistics, h->gbce_v2) : ka_err_none;
        if (e == ka_err_none)
            *out = &h->gbce_v2->output;
        return e;
    }
    if (h->gbce == nullptr)
        return ka_err_corrupted;
    const ka_err e = ka_ulo_gbce_v1_run(h->statistics, input, h->gbce);
    if (e == ka_err_none)
        *out = &h->gbce->output;
    return e;
}

// Without a current statistics set the scene is 0 and the call still succeeds.
ka_err ka_ulo_dsd_run(ka_ulo_handle *h, const ka_ulo_dsd_input *input, uint32_t *scene)
{
    PerfScope perf("ka_ulo_dsd_run");
    if (h == nullptr || input == nullptr || scene == nullptr)
        return ka_err_argument;
    *scene =
        h->statistics != nullptr ? ka_ulo_dsd_process(h->dsd, h->statistics, input->af_output, input->scene_mask) : 0;
    return ka_err_none;
}

ka_err ka_ulo_scd_run(ka_ulo_handle *h, ka_ulo_scd_result **out)
{
    PerfScope perf("ka_ulo_scd_run");
    if (h == nullptr || out == nullptr)
        return ka_err_argument;
    *out = nullptr;
    // Both the detector and a statistics set are required. The result pointer set below is
    // returned even when processing reports an error.
    if (h->scd == nullptr || h->statistics == nullptr)
        return ka_err_argument;
    const ka_err e = ka_ulo_scd_process(h->statistics, h->scd);
    *out = &h->scd->result;
    return e;
}

ka_err ka_ulo_pa_run_v1(ka_ulo_handle *h, const ka_ulo_pa_input *input, ka_ulo_pa_output **out)
{
    PerfScope perf("ka_ulo_pa_run_v1");
    if (h == nullptr || input == nullptr || out == nullptr)
        return ka_err_argument;
    *out = nullptr;
    if (h->tuning == nullptr)
        return ka_err_argument;
    // Both the state and its result block must exist, as the caller receives a pointer to that
    // block, which belongs to the handle.
    if (h->pa == nullptr || h->pa->result == nullptr)
        return ka_err_corrupted;
    ka_ulo_pa_run_core(h->pa, h->tuning, h->statistics, input->awb, input->exposure, input->gain_multipliers,
                       input->reduce_color);
    *out = h->pa->result;
    return ka_err_none;
}

// Runs the v1 function and then returns the compact result held in the same state. The log
// therefore shows the v1 enter and exit lines nested inside this function's own.
ka_err ka_ulo_pa_run(ka_ulo_handle *h, const ka_ulo_pa_input *input, ka_ulo_pa_compact_output **out)
{
    PerfScope perf("ka_ulo_pa_run");
    if (h == nullptr || input == nullptr || out == nullptr)
        return ka_err_argument;
    *out = nullptr;
    ka_ulo_pa_output *full = nullptr;
    const ka_err e = ka_ulo_pa_run_v1(h, input, &full);
    if (h->pa != nullptr)
        *out = h->pa->compact;
    // All v1 failures become ka_err_corrupted: a missing tuning is ka_err_argument there but
    // ka_err_corrupted here. *out may be non-null on failure, so check the return value first.
    return e != ka_err_none || full == nullptr ? ka_err_corrupted : ka_err_none;
}

ka_err ka_ulo_sa_run_v2(ka_ulo_handle *h, const ka_ulo_sa_input *input, ka_ulo_sa_output **out)
{
    PerfScope perf("ka_ulo_sa_run_v2");
    if (h == nullptr || input == nullptr || out == nullptr)
        return ka_err_argument;
    *out = nullptr;
    if (h->tuning == nullptr)
        return ka_err_argument;
    // A missing sa state is not an error here; *out stays null. ka_ulo_sa_frame_tables reports
    // ka_err_not_ready in the same situation.
    if (h->sa == nullptr)
        return ka_err_none;
    ka_ulo_sa_run_core(h->sa, h->tuning, h->statistics, input->awb, input->frame_params, input->adaptation_time);
    *out = &h->sa->result;
    return ka_err_none;
}

// Writes to the output and storage supplied by the caller instead of the handle's own result, and
// passes no statistics to the computation.
ka_err ka_ulo_sa_frame_tables(ka_ulo_handle *h, const void *frame_params, ka_ulo_sa_output *out,
                              std::vector<uint16_t> *storage)
{
    if (h == nullptr || out == nullptr || storage == nullptr || h->tuning == nullptr)
        return ka_err_argument;
    if (h->sa == nullptr)
        return ka_err_not_ready;
    return ka_ulo_sa_tables_for_frame(h->sa, h->tuning, frame_params, out, storage);
}

ka_err ka_ulo_sa_run_v1(ka_ulo_handle *h, const ka_ulo_sa_input *input, ka_ulo_sa_output **out)
{
    PerfScope perf("ka_ulo_sa_run_v1");
    return ka_ulo_sa_run_v2(h, input, out);
}

ka_err ka_ulo_sa_run(ka_ulo_handle *h, const ka_ulo_sa_input_v0 *input, ka_ulo_sa_output **out)
{
    PerfScope perf("ka_ulo_sa_run_v1");
    // The input is read below before ka_ulo_sa_run_v2 can check it, so the null test is needed
    // here too.
    if (h == nullptr || input == nullptr || out == nullptr)
        return ka_err_argument;
    // The older form has no adaptation time, so one is derived: frame_use 1 gives 0.0 and any
    // other value gives -1.0.
    const ka_ulo_sa_input v2{input->frame_params, input->awb, input->frame_use == 1 ? 0.0f : -1.0f};
    return ka_ulo_sa_run_v2(h, &v2, out);
}

// Has focus and then exposure write into the ulod container, and serializes it into *out. The
// descriptor in *out is overwritten even when the call ends in ka_err_not_found, so use it only on
// success.
ka_err ka_ulo_get_ulod_data(ka_ulo_handle *h, ka_binary_data *out)
{
    if (h == nullptr || out == nullptr)
        return ka_err_argument;
    ka_log_write(1, "Enter ka_ulo_get_ulod_data()");
    if (h->ulod == nullptr)
    {
        ka_log_write(0, "Out-ulod handler is not initialized!");
        return ka_err_not_found;
    }
    if (h->af != nullptr)
        ka_ulo_af_write_ulod(h->af, h->ulod);
    ka_ulo_ae_write_ulod(h->ae, h->ulod);
    *out = ka_mkn_serialize(h->ulod, 0);
    // A result smaller than the container's header, or one without data, counts as nothing found.
    if (out->size >= ka_mkn_header_size && out->data != nullptr)
    {
        ka_log_write(1, "Out-ulod data size: %d", static_cast<int>(out->size));
        return ka_err_none;
    }
    return ka_err_not_found;
}

// Looks the input up in the current statistics set and returns null when there is no grid for it.
// The histogram belongs to that set, so the caller must not free it.
const ka_ulo_histogram *ka_ulo_get_histogram_of_input(ka_ulo_handle *h, uint32_t input)
{
    if (h == nullptr)
        return nullptr;
    const ka_ulo_stats_grid_conversion *g = ka_ulo_stats_get_rgbs_grid(h->statistics, input);
    return g != nullptr ? g->plain : nullptr;
}

const ka_ulo_histogram *ka_ulo_get_histogram(ka_ulo_handle *h)
{
    return ka_ulo_get_histogram_of_input(h, 0);
}
