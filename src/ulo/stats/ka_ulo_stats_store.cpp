// Creation, tuning and destruction of the statistics store, its key table and its sensor-event rings.
#include "ulo/stats/ka_ulo_stats_internal.h"

#include "imath/ka_ulo_color_order.h"
#include "imath/ka_ulo_history.h"
#include "ulo/core/ka_ulo_bytes.h"
#include "ulo/tuning/ka_ulo_tuning.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace
{
// Owns two banks of statistics buffers and answers lookups into them. ka_ulo_stats_store_init
// allocates on first use, points each bank's plain structures into its vectors, then calls
// ka_ulo_stats_store_set_tuning, which resizes what depends on the tuning and derives the light
// table, maker-note records and shading refinement. Keys are inserted after that, since a tuning
// change empties the key table. Code that holds a ka_ulo_statistics set reaches the store through
// the set's conversion block, and configuration flags and exchange data come from bank 0 whichever
// set is passed. Sensor events go into fixed-size rings that are read back newest first.
constexpr float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
// Bytes per entry, by ring index. ka_ulo_stats_push_sensor_events strides through the caller's
// list with the same number, so it has to equal the size of the event structure in that list.
constexpr uint32_t kRingEntrySizes[ka_ulo_stats_event_rings] = {32, 32, 32, 56, 24};
constexpr uint32_t kRecordLightMatrices = 122;
constexpr uint32_t kRecordCmcMatrices = 167;
constexpr uint32_t kRecordTuningMatrices = 168;
// Caps the sector matrices written for each light, so a light takes at most 9 * 37 = 333 floats of
// record 168.
constexpr uint32_t kMaxSectors = 36;
// A stored mode with this value counts as no mode given, and CreateRefinement then uses 2.
constexpr uint16_t kSaModeAbsent = 65535;

void SetIdentityPa(ka_ulo_pa_output *pa)
{
    // Zeroes the whole structure, pointers included, so sector_matrices has to be set after this
    // call.
    std::memset(pa, 0, sizeof(*pa));
    std::memcpy(pa->color_matrix, kIdentity, sizeof(kIdentity));
    for (float &g : pa->channel_gains)
        g = 1.0f;
}

// Sizes the buffers that depend on the grid limits and points the bank's structures into them.
// Those are raw pointers into vectors, so a vector resized later or a bank copied elsewhere would
// leave them aimed at the wrong storage. A failed allocation throws, and ka_ulo_stats_store_init
// catches it.
void LayOutBank(ka_ulo_stats_store *s, ka_ulo_stats_bank *b)
{
    // The largest cell count a grid may have here. The wide conversions loop over the grid's own
    // size, so a grid must not exceed this.
    const size_t n = static_cast<size_t>(s->max_width) * s->max_height;
    for (uint32_t i = 0; i < s->max_inputs; ++i)
    {
        ka_ulo_stats_input_buffers &in = b->inputs[i];
        // Five values belong to each cell, so a 16 by 12 grid takes 960.
        in.grid_cells.assign(n * 5, 0);
        in.uncorrected_cells.assign(n * 5, 0);
        in.grid.cells = in.grid_cells.data();
        in.uncorrected.cells = in.uncorrected_cells.data();
        in.af_planes[0].assign(n, 0);
        in.af_planes[1].assign(n, 0);
        in.af.filter_response_1 = in.af_planes[0].data();
        in.af.filter_response_2 = in.af_planes[1].data();
        in.histogram_arrays.assign(ka_ulo_hist_arrays * ka_ulo_hist_max_bins, 0);
        in.plain_arrays.assign(ka_ulo_hist_arrays * ka_ulo_hist_max_bins, 0);
        in.weighted_arrays.assign(ka_ulo_hist_arrays * ka_ulo_hist_max_bins, 0);
        in.unshaded_arrays.assign(ka_ulo_hist_arrays * ka_ulo_hist_max_bins, 0);
        in.face_arrays.assign(ka_ulo_max_faces * ka_ulo_hist_arrays * ka_ulo_hist_max_bins, 0);
        ka_ulo_stats_input_conversion &c = b->input_conversions[i];
        for (uint32_t a = 0; a < ka_ulo_hist_arrays; ++a)
        {
            // Each histogram is one contiguous block cut into slices of ka_ulo_hist_max_bins
            // counters, one slice per array.
            in.histogram.arrays[a] = in.histogram_arrays.data() + a * ka_ulo_hist_max_bins;
            c.plain.arrays[a] = in.plain_arrays.data() + a * ka_ulo_hist_max_bins;
            c.weighted.arrays[a] = in.weighted_arrays.data() + a * ka_ulo_hist_max_bins;
            c.unshaded_histogram.arrays[a] = in.unshaded_arrays.data() + a * ka_ulo_hist_max_bins;
            // All faces share one block, ordered by face and then by array: face 2's array 1
            // starts at (2 * ka_ulo_hist_arrays + 1) * ka_ulo_hist_max_bins.
            for (uint32_t f = 0; f < ka_ulo_max_faces; ++f)
                in.face_regions[f].histogram.arrays[a] =
                    in.face_arrays.data() + (f * ka_ulo_hist_arrays + a) * ka_ulo_hist_max_bins;
        }
        in.aux_values.assign(n, 0);
        in.aux_bytes.assign(n, 0);
        in.aux.values = in.aux_values.data();
        in.aux.bytes = in.aux_bytes.data();
        in.aux.block = in.aux_block;
        in.luma.assign(n, 0);
        in.mask.assign(n, 0);
        in.hsv.assign(n * 3, 0.0f);
        // The conversion's face list uses the input's own entries as storage, so there is no
        // second copy to keep in step.
        c.face_regions.entries = in.face_regions;
        b->aux_list[i] = &in.aux;
    }
    b->hdr_cells.assign(n * 5, 0);
    b->hdr_uncorrected_cells.assign(n * 5, 0);
    b->hdr.cells = b->hdr_cells.data();
    b->hdr_uncorrected.cells = b->hdr_uncorrected_cells.data();
    // These two have slices of ka_ulo_stats_wide_bins; the wide face and window histograms further
    // down keep the ordinary length.
    b->wide_plain_arrays.assign(ka_ulo_hist_arrays * ka_ulo_stats_wide_bins, 0);
    b->wide_weighted_arrays.assign(ka_ulo_hist_arrays * ka_ulo_stats_wide_bins, 0);
    b->wide_luma.assign(n, 0);
    b->wide_as_8bit_cells.assign(n * 5, 0);
    // The cell pointer is fixed here, while width and height are filled in when
    // ka_ulo_stats_get_face_regions_wide scales a grid into these cells.
    b->wide_as_8bit = {b->wide_as_8bit_cells.data(), 0, 0, 0, 0};
    b->wide_mask.assign(n, 0);
    b->wide_hsv.assign(n * 3, 0.0f);
    b->wide_face_arrays.assign(ka_ulo_max_faces * ka_ulo_hist_arrays * ka_ulo_hist_max_bins, 0);
    b->window_arrays.assign(ka_ulo_stats_max_windows * ka_ulo_hist_arrays * ka_ulo_hist_max_bins, 0);
    for (uint32_t a = 0; a < ka_ulo_hist_arrays; ++a)
    {
        b->conversion.wide_plain.arrays[a] = b->wide_plain_arrays.data() + a * ka_ulo_stats_wide_bins;
        b->conversion.wide_weighted.arrays[a] = b->wide_weighted_arrays.data() + a * ka_ulo_stats_wide_bins;
        for (uint32_t f = 0; f < ka_ulo_max_faces; ++f)
            b->wide_face_regions[f].histogram.arrays[a] =
                b->wide_face_arrays.data() + (f * ka_ulo_hist_arrays + a) * ka_ulo_hist_max_bins;
        for (uint32_t w = 0; w < ka_ulo_stats_max_windows; ++w)
            b->conversion.windows[w].histogram.arrays[a] =
                b->window_arrays.data() + (w * ka_ulo_hist_arrays + a) * ka_ulo_hist_max_bins;
    }
    b->conversion.wide_faces.entries = b->wide_face_regions;
    b->grid16_arrays.assign(ka_ulo_hist_arrays * ka_ulo_hist_max_bins, 0);
    for (uint32_t a = 0; a < ka_ulo_hist_arrays; ++a)
        b->conversion.grid16_histogram.arrays[a] = b->grid16_arrays.data() + a * ka_ulo_hist_max_bins;
    b->grid16_values.assign(n, 0);
    b->grid16.values = b->grid16_values.data();
    b->faces.faces = b->face_entries;
    SetIdentityPa(&b->pa_output);
    b->sectors = {};
    // Links to the bank's own sector table, still empty here. A tuning change fills that same
    // object, so the link stays valid without being renewed.
    b->pa_output.sector_matrices = &b->sectors;
    const float aux_default[6] = {1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f};
    std::memcpy(b->aux_record, aux_default, sizeof(b->aux_record));
    b->conversion.mutexes = b->mutexes;
    // The back link that ka_ulo_stats_get_store follows from a set to its store.
    b->conversion.store = s;
    b->conversion.inputs = b->input_conversions;
    ka_ulo_statistics &set = b->set;
    // The reset has to come before the assignments below, which it would otherwise wipe.
    set = {};
    set.inputs = b->entries;
    set.conversion = &b->conversion;
    set.pa_output = &b->pa_output;
    set.frame_aux_record = b->aux_record;
    set.frame_af_record = b->af_record;
    // The bank has face storage, but no faces are attached at the start; the wide face regions
    // return null as long as this is null.
    set.faces = nullptr;
    set.flashes = b->flashes;
}

bool CreateHistories(ka_ulo_stats_store *s)
{
    s->focus_history = ka_ulo_history_create_int(1, 5, nullptr, 1);
    s->difference_history = ka_ulo_history_create_int(0, 3, nullptr, 1);
    s->brightness_history = ka_ulo_history_create_float(2, 34, nullptr, 1);
    s->highlight_history = ka_ulo_history_create_float(1, 60, nullptr, 1);
    s->flatness_history = ka_ulo_history_create_float(1, 60, nullptr, 1);
    for (auto &h : s->group_float)
        h = ka_ulo_history_create_float(1, 8, nullptr, 1);
    s->group_int = ka_ulo_history_create_int(1, 8, nullptr, 1);
    return s->focus_history != nullptr && s->difference_history != nullptr && s->brightness_history != nullptr &&
           s->group_int != nullptr;
}

// The light-source ids of the table's lights: record 264's entries lead their headers with theirs, the
// characterisation's lights take those of its colour-matrix descriptors; false when a light has none.
bool LightIds(const ka_ulo_stats_store *s, bool from_ccm, uint32_t ids[ka_ulo_stats_max_lights])
{
    const ka_ulo_tuning_records *r = s->tuning->records;
    const ka_cmc *cmc = s->tuning->cmc;
    for (uint32_t k = 0; k < s->light_count; ++k)
    {
        // The characterisation's descriptors are 84 bytes apart with the id in front, so light 2
        // is read at byte 168. One light without a descriptor fails the whole call, because
        // temperatures are requested for the complete list.
        if (from_ccm)
            ids[k] = ka_ulo_get_u32(r->ccm->ccm_record.data() + r->ccm->ccm_entries[k].header_offset);
        else if (k < ka_ulo_stats_cmc_matrix_count(cmc))
            ids[k] = ka_ulo_get_u32(cmc->color_matrix_entries + 84 * k);
        else
            return false;
    }
    return true;
}

// The light table from the chromaticity pairs of record 264's entries.
void ka_ulo_stats_fill_light_table_from_ccm(ka_ulo_stats_store *s, const ka_ulo_tuning_records *r)
{
    const uint32_t e = std::min<uint32_t>(static_cast<uint32_t>(r->ccm->ccm_entries.size()), ka_ulo_stats_max_lights);
    for (uint32_t k = 0; k < e; ++k)
    {
        // The header holds the id in bytes 0 to 3 and the two chromaticity floats at 4 and 8. They
        // are copied bytewise because a byte record does not promise float alignment.
        const uint8_t *h = r->ccm->ccm_record.data() + r->ccm->ccm_entries[k].header_offset;
        std::memcpy(&s->light_table_a[k][0], h + 4, 4);
        std::memcpy(&s->light_table_a[k][1], h + 8, 4);
    }
    s->light_count = e;
}

// The light table from the characterisation's light-source chromaticities (u16, 1.0 = 256).
void ka_ulo_stats_fill_light_table_from_cmc(ka_ulo_stats_store *s, const ka_cmc *cmc)
{
    // The light count is the u16 at byte 8; lights beyond ka_ulo_stats_max_lights are dropped.
    const uint32_t l = std::min<uint32_t>(ka_ulo_get_u16(cmc->light_sources + 8), ka_ulo_stats_max_lights);
    for (uint32_t k = 0; k < l; ++k)
    {
        // Pairs are 8 bytes apart and the first four bytes are used: a raw 64 becomes 64 / 256 =
        // 0.25.
        const uint8_t *e = cmc->light_chromaticity + 8 * k;
        s->light_table_a[k][0] = ka_ulo_get_u16(e) / 256.0f;
        s->light_table_a[k][1] = ka_ulo_get_u16(e + 2) / 256.0f;
    }
    s->light_count = l;
}

// Rebuilds the table from nothing at each tuning change. Entries of record 264 win over the
// characterisation, and with neither the table stays empty. Temperatures are a second step that
// needs the characterisation's light grids even when the chromaticities came from record 264.
void FillLightTables(ka_ulo_stats_store *s)
{
    s->table_mode = 0;
    s->light_count = 0;
    s->has_temperatures = false;
    std::memset(s->light_table_a, 0, sizeof(s->light_table_a));
    std::memset(s->light_temperatures, 0, sizeof(s->light_temperatures));
    const ka_ulo_tuning *t = s->tuning;
    const ka_ulo_tuning_records *r = t != nullptr ? t->records : nullptr;
    const ka_cmc *cmc = t != nullptr ? t->cmc : nullptr;
    const bool from_ccm = r != nullptr && r->ccm && !r->ccm->ccm_entries.empty();
    if (from_ccm)
        ka_ulo_stats_fill_light_table_from_ccm(s, r);
    else if (cmc != nullptr && cmc->light_sources != nullptr && cmc->light_chromaticity != nullptr)
        ka_ulo_stats_fill_light_table_from_cmc(s, cmc);
    uint32_t ids[ka_ulo_stats_max_lights];
    // LightIds may read through cmc, so it has to stay behind the null test. Leaving here keeps
    // the chromaticities usable without temperatures.
    if (s->light_count == 0 || cmc == nullptr || cmc->light_grids == nullptr || !LightIds(s, from_ccm, ids))
        return;
    // If the computation fails the flag stays false, and ka_ulo_stats_store_light_table hands out
    // null instead of the array.
    s->has_temperatures =
        ka_ulo_cmc_light_temperatures(cmc->light_grids, ids, s->light_count, s->light_temperatures) == ka_err_none;
}

// The colour matrices of the characterisation and of record 264 as the maker note keeps them (f32, row-major):
// each entry's main matrix followed by its sector matrices, the entries one after the other.
void WriteMatrixRecords(const ka_ulo_stats_store *s)
{
    const ka_ulo_tuning *t = s->tuning;
    if (s->maker_note == nullptr || t == nullptr)
        return;
    std::vector<float> values;
    const uint32_t l = std::min(ka_ulo_stats_cmc_matrix_count(t->cmc), ka_ulo_stats_max_lights);
    for (const auto &[id, which] : {std::pair<uint32_t, uint32_t>{kRecordLightMatrices, 1}, {kRecordCmcMatrices, 0}})
    {
        // Zeroed again for each of the two records, so nothing from the first pass is carried into
        // the second.
        values.assign(9 * l, 0.0f);
        for (uint32_t k = 0; k < l; ++k)
            ka_ulo_stats_cmc_matrix(t->cmc, k, which, values.data() + 9 * k);
        if (l != 0)
            ka_mkn_add_record(s->maker_note, ka_mkn_format_f32, id, values.data(), 9 * l, nullptr);
    }
    const ka_ulo_tuning_records *r = t->records;
    if (r == nullptr || !r->ccm || r->ccm->ccm_entries.empty())
        return;
    const uint32_t e = std::min<uint32_t>(static_cast<uint32_t>(r->ccm->ccm_entries.size()), ka_ulo_stats_max_lights);
    const uint32_t n = std::min<uint32_t>(r->ccm->sector_count, kMaxSectors);
    // Floats per light: its main matrix and n sector matrices. With 4 sectors that is 45, so light
    // 2 begins at float 90.
    const uint32_t per_entry = 9 * (n + 1);
    values.assign(static_cast<size_t>(per_entry) * e, 0.0f);
    for (uint32_t k = 0; k < e; ++k)
    {
        float *at = values.data() + static_cast<size_t>(per_entry) * k;
        // The main matrix takes the first nine floats of the light's slot and the sectors follow.
        // The capped n is passed, not the record's own sector count, because the slot was sized
        // with it.
        ka_ulo_stats_ccm_entry_matrices(*r->ccm, k, at, reinterpret_cast<float(*)[9]>(at + 9), n);
    }
    ka_mkn_add_record(s->maker_note, ka_mkn_format_f32, kRecordTuningMatrices, values.data(), per_entry * e, nullptr);
}

// The shading adaptor refines its weights from the statistics in mode 2 and above (2 when its record is absent).
void CreateRefinement(ka_ulo_stats_store *s)
{
    const ka_ulo_tuning *t = s->tuning;
    const ka_cmc_lens_shading *lsc = t != nullptr && t->cmc != nullptr ? t->cmc->lens_shading : nullptr;
    const ka_ulo_tuning_records *r = t != nullptr ? t->records : nullptr;
    // Missing records and the marker 65535 both give mode 2, which turns the refinement on; stored
    // modes 0 and 1 leave without creating one.
    const uint32_t mode = r == nullptr || r->sa_mode == kSaModeAbsent ? 2 : r->sa_mode;
    if (lsc == nullptr || mode < 2)
        return;
    // The refinement is created from the lens shading of one tuning, so the previous one is
    // released before its replacement is made.
    ka_ulo_sa_refinement_destroy(s->refinement);
    s->refinement =
        ka_ulo_sa_refinement_create(lsc, s->max_width, s->max_height, s->max_inputs, r != nullptr ? &r->awb : nullptr);
}

void CloseMutexes(ka_ulo_stats_bank *b)
{
    // Null handles are skipped and closed ones set to null, so a bank whose mutexes were only
    // partly created can be passed too.
    for (HANDLE &m : b->mutexes)
    {
        if (m != nullptr)
            CloseHandle(m);
        m = nullptr;
    }
}
} // namespace

// Empties a histogram whose arrays have ka_ulo_hist_max_bins counters. An array that is not
// attached is skipped, but its total is still reset.
void ka_ulo_stats_histogram_clear(ka_ulo_histogram *h)
{
    for (uint32_t a = 0; a < ka_ulo_hist_arrays; ++a)
    {
        if (h->arrays[a] != nullptr)
            std::memset(h->arrays[a], 0, ka_ulo_hist_max_bins * sizeof(uint32_t));
        h->totals[a] = 0;
    }
    h->num_bins = 0;
}

// With a null store it builds a new one; with an existing store it keeps the buffers, ignores the
// size arguments and replaces the maker note, record key and tuning. Zero inputs returns null
// before anything is touched, so a store passed in that way remains as it was.
ka_ulo_stats_store *ka_ulo_stats_store_init(ka_ulo_stats_store *store, ka_ulo_tuning *tuning, uint32_t max_width,
                                            uint32_t max_height, uint32_t max_inputs, ka_mkn *maker_note,
                                            const char *record_key)
{
    if (max_inputs == 0)
        return nullptr;
    if (store == nullptr)
    {
        store = new (std::nothrow) ka_ulo_stats_store();
        if (store == nullptr)
            return nullptr;
        // The limits are clamped before anything is allocated, and later sizes come from these
        // fields, not from the arguments. A request that is too large is cut down without an
        // error; ka_ulo_stats_store_limits tells the caller what was granted.
        store->max_width = std::min(max_width, ka_ulo_stats_max_grid);
        store->max_height = std::min(max_height, ka_ulo_stats_max_grid);
        store->max_inputs = std::min(max_inputs, ka_ulo_stats_max_inputs);
        // The vectors report exhausted memory by exception, which must become a null return here
        // once the half-built store is released.
        try
        {
            const size_t n = static_cast<size_t>(store->max_width) * store->max_height;
            for (ka_ulo_stats_bank &b : store->banks)
                LayOutBank(store, &b);
            store->last_weights.assign(n, 0);
            store->weight_buffer.assign(n, 0);
            store->weight_grid.weights = store->weight_buffer.data();
            store->previous_plane.assign(n, 0);
            store->previous_blocks.assign(48, 0);
            // Four seeds for each cell plus 16: a 16 by 12 grid gives 4 * 192 + 16 = 784.
            store->fill_stack.assign(4 * n + 16, ka_ulo_fill_seed{});
            for (uint32_t r = 0; r < ka_ulo_stats_event_rings; ++r)
            {
                store->rings[r].entry_size = kRingEntrySizes[r];
                store->rings[r].entries.assign(kRingEntrySizes[r] * ka_ulo_stats_ring_entries, 0);
            }
        }
        catch (...)
        {
            ka_ulo_stats_store_deinit(store);
            return nullptr;
        }
        if (!CreateHistories(store))
        {
            ka_ulo_stats_store_deinit(store);
            return nullptr;
        }
        // The mutexes are unnamed and start unowned. Each bank has its own, so locking one bank
        // leaves the other's free.
        for (ka_ulo_stats_bank &b : store->banks)
            for (HANDLE &m : b.mutexes)
            {
                m = CreateMutexA(nullptr, FALSE, nullptr);
                if (m == nullptr)
                {
                    ka_ulo_stats_store_deinit(store);
                    return nullptr;
                }
            }
    }
    // Set before the tuning is applied, because ka_ulo_stats_store_set_tuning writes the matrix
    // records into this maker note.
    store->maker_note = maker_note;
    store->record_key = record_key;
    // Runs for a new store and for one passed in, and on failure destroys it in both cases. After
    // a null return from here the caller's old pointer must not be used again.
    if (ka_ulo_stats_store_set_tuning(store, tuning) != ka_err_none)
    {
        ka_ulo_stats_store_deinit(store);
        return nullptr;
    }
    return store;
}

// Also the cleanup path of a failed init. Sets, grids, tables and mutex handles obtained from the
// store end with it, so no conversion may still be running.
void ka_ulo_stats_store_deinit(ka_ulo_stats_store *store)
{
    if (store == nullptr)
        return;
    ka_ulo_history *all[] = {store->focus_history,     store->difference_history, store->brightness_history,
                             store->highlight_history, store->flatness_history,   store->group_int};
    for (ka_ulo_history *h : all)
        ka_ulo_history_destroy(h);
    for (ka_ulo_history *h : store->group_float)
        ka_ulo_history_destroy(h);
    ka_ulo_sa_refinement_destroy(store->refinement);
    // The mutexes are plain handles, which the delete below would not close.
    for (ka_ulo_stats_bank &b : store->banks)
        CloseMutexes(&b);
    delete store;
}

// Switches the store to another tuning; null is accepted and leaves it without shading planes,
// sectors or lights. The pointer is kept and the banks refer to data of the records, so the tuning
// has to live as long as the store uses it. No mutex is taken here, so this must not run beside a
// conversion.
ka_err ka_ulo_stats_store_set_tuning(ka_ulo_stats_store *store, ka_ulo_tuning *tuning)
{
    if (store == nullptr)
        return ka_err_argument;
    store->tuning = tuning;
    const ka_cmc *cmc = tuning != nullptr ? tuning->cmc : nullptr;
    const ka_ulo_tuning_records *records = tuning != nullptr ? tuning->records : nullptr;
    const size_t cells = static_cast<size_t>(store->max_width) * store->max_height;
    const ka_cmc_lens_shading *lsc = cmc != nullptr ? cmc->lens_shading : nullptr;
    const bool grid16 =
        cmc != nullptr && cmc->color_filter != nullptr && ka_ulo_color_order_is_valid(cmc->color_filter->color_order);
    const uint32_t sectors = records != nullptr && records->ccm ? records->ccm->sector_count : 0;
    try
    {
        store->shading = {};
        store->has_shading = lsc != nullptr;
        if (lsc != nullptr)
        {
            uint32_t planes = 0;
            for (int8_t m : lsc->channel_map)
                planes += m >= 0 ? 1 : 0;
            // One plane for each mapped channel and one more as work space. Four mapped channels
            // give 5 * cells values: the planes start at 0, 1, 2 and 3 times cells and the work
            // plane at 4 times cells.
            store->shading_planes.assign((planes + 1) * cells, 0);
            uint32_t next = 0;
            // Planes are handed out in channel order; the map's value is tested for its sign and
            // not used as an index. A map starting 0, -1, 1 gives channel 0 the first plane,
            // channel 1 null and channel 2 the second.
            for (uint32_t p = 0; p < 16; ++p)
                store->shading.planes[p] =
                    lsc->channel_map[p] >= 0 ? store->shading_planes.data() + cells * next++ : nullptr;
            store->shading_work = store->shading_planes.data() + cells * planes;
            store->shading.attenuation = -1.0f;
        }
        else
        {
            store->shading_planes.clear();
            store->shading_work = nullptr;
        }
        for (ka_ulo_stats_bank &b : store->banks)
        {
            b.sector_keys.assign(sectors, 0);
            b.sector_matrices.assign(static_cast<size_t>(sectors) * 9, 0.0f);
            // Each sector starts with the identity matrix, which changes no colour until real
            // matrices are written.
            for (uint32_t k = 0; k < sectors; ++k)
                std::memcpy(b.sector_matrices.data() + 9 * k, kIdentity, sizeof(kIdentity));
            // The assignments above may have moved the vectors, so count and pointers are taken
            // afresh.
            b.sectors.num_sectors = sectors;
            b.sectors.sector_keys = b.sector_keys.data();
            b.sectors.matrices = reinterpret_cast<float(*)[9]>(b.sector_matrices.data());
            // Not copied: the pointer refers to the tuning's data. When it is null, ConfigBit
            // reports each flag as 0.
            b.stats_sa = records != nullptr && records->has_stats_sa_block ? records->stats_sa : nullptr;
            b.has_grid16 = grid16;
        }
    }
    catch (...)
    {
        // By now the tuning pointer is already switched, while the steps below have not run.
        // ka_ulo_stats_store_init responds by destroying the store.
        return ka_err_nomemory;
    }
    WriteMatrixRecords(store);
    // Inserted keys are lost here. Rows have to be filled again with ka_ulo_tuning_row_insert_key,
    // and until then the lookups return their default of 1.
    store->keys = {};
    FillLightTables(store);
    CreateRefinement(store);
    return ka_err_none;
}

ka_ulo_stats_key_table *ka_ulo_stats_store_key_table(ka_ulo_stats_store *store)
{
    return store != nullptr ? &store->keys : nullptr;
}

uint32_t ka_ulo_stats_store_current_bank(const ka_ulo_stats_store *store)
{
    return store != nullptr ? store->current_bank : 0;
}

void ka_ulo_stats_store_limits(const ka_ulo_stats_store *store, uint32_t *max_width, uint32_t *max_height,
                               uint32_t *max_inputs)
{
    *max_width = store != nullptr ? store->max_width : 0;
    *max_height = store != nullptr ? store->max_height : 0;
    *max_inputs = store != nullptr ? store->max_inputs : 0;
}

// Null also stands for a tuning without lens shading, so one null test covers both cases.
ka_ulo_stats_shading_tables *ka_ulo_stats_store_shading(ka_ulo_stats_store *store)
{
    return store != nullptr && store->has_shading ? &store->shading : nullptr;
}

const ka_ulo_ae_weight_grid *ka_ulo_stats_store_weight_grid(const ka_ulo_stats_store *store)
{
    return store != nullptr ? &store->weight_grid : nullptr;
}

// Either output may be null when it is not wanted. The arrays belong to the store and are
// rewritten by the next tuning change. A null store returns 0 and leaves the outputs unset, so
// test the count first.
uint32_t ka_ulo_stats_store_light_table(const ka_ulo_stats_store *store, const float (**pairs)[2],
                                        const float **temperatures)
{
    if (store == nullptr)
        return 0;
    if (pairs != nullptr)
        *pairs = store->light_table_a;
    if (temperatures != nullptr)
        *temperatures = store->has_temperatures ? store->light_temperatures : nullptr;
    return store->light_count;
}

ka_ulo_sa_refinement *ka_ulo_stats_store_refinement(ka_ulo_stats_store *store)
{
    return store != nullptr ? store->refinement : nullptr;
}

// The bank is 0 or 1. The store keeps ownership of the handle and closes it on destruction, so
// callers must not close it.
void *ka_ulo_stats_store_mutex(ka_ulo_stats_store *store, uint32_t bank, uint32_t index)
{
    if (store == nullptr || bank > 1 || index >= ka_ulo_stats_mutexes)
        return nullptr;
    return store->banks[bank].mutexes[index];
}

ka_ulo_stats_store *ka_ulo_stats_get_store(const ka_ulo_statistics *set)
{
    return set != nullptr && set->conversion != nullptr ? set->conversion->store : nullptr;
}

// Keeps a row's keys ascending and free of duplicates. Inserting 0.3 into 0.1, 0.5 stops at
// position 1, moves one float and gives 0.1, 0.3, 0.5. Larger keys change position, so value
// arrays indexed by key position match only the row they were computed with.
ka_err ka_ulo_tuning_row_insert_key(ka_ulo_stats_key_table *table, uint32_t row, float key)
{
    if (table == nullptr || row >= ka_ulo_stats_key_rows)
        return ka_err_argument;
    ka_ulo_stats_key_row &r = table->rows[row];
    uint32_t at = 0;
    while (at < r.count && r.keys[at] < key)
        ++at;
    // Tested before the capacity, so a key that is already present succeeds even in a full row.
    if (at < r.count && r.keys[at] == key)
        return ka_err_none;
    if (r.count >= ka_ulo_stats_max_keys)
        return ka_err_argument;
    // Source and destination overlap, which memmove allows. For a key larger than the rest,
    // nothing is moved.
    std::memmove(r.keys + at + 1, r.keys + at, (r.count - at) * sizeof(float));
    r.keys[at] = key;
    ++r.count;
    return ka_err_none;
}

namespace
{
// Compares floats exactly, so the caller must pass the same float that was inserted; a value that
// differs by rounding is not found and gives -1.
int32_t KeyPosition(const ka_ulo_statistics *set, uint32_t row, float key)
{
    const ka_ulo_stats_store *s = ka_ulo_stats_get_store(set);
    if (s == nullptr || row >= ka_ulo_stats_key_rows)
        return -1;
    const ka_ulo_stats_key_row &r = s->keys.rows[row];
    for (uint32_t k = 0; k < r.count; ++k)
        if (r.keys[k] == key)
            return static_cast<int32_t>(k);
    return -1;
}
} // namespace

// The value is cut towards zero and a result of 0 becomes 1, so 3.9 gives 3 and 0.7 gives 1. A
// missing key or null values also give 1.
int32_t ka_ulo_stats_lookup_int(const ka_ulo_statistics *set, uint32_t row, float key, const float *values)
{
    const int32_t at = KeyPosition(set, row, key);
    if (at < 0 || values == nullptr)
        return 1;
    const int32_t v = static_cast<int32_t>(values[at]);
    return v != 0 ? v : 1;
}

// Unlike the integer lookup, a stored 0 is returned as it is; 1 stands in for a missing key or
// null values.
float ka_ulo_stats_lookup_float(const ka_ulo_statistics *set, uint32_t row, float key, const float *values)
{
    const int32_t at = KeyPosition(set, row, key);
    if (at < 0 || values == nullptr)
        return 1.0f;
    return values[at];
}

// Bank 0 is the reference bank and bank 1 the flash bank. A set of either bank may be passed, as
// both lead to the same store.
ka_ulo_statistics *ka_ulo_stats_get_reference_set(const ka_ulo_statistics *set)
{
    ka_ulo_stats_store *s = ka_ulo_stats_get_store(set);
    return s != nullptr ? &s->banks[0].set : nullptr;
}

ka_ulo_statistics *ka_ulo_stats_get_flash_set(const ka_ulo_statistics *set)
{
    ka_ulo_stats_store *s = ka_ulo_stats_get_store(set);
    return s != nullptr ? &s->banks[1].set : nullptr;
}

namespace
{
// The argument is a mask, not a bit index. With a first element of 6, masks 2 and 4 give 1 while
// 1, 8 and 16 give 0.
uint8_t ConfigBit(const ka_ulo_statistics *set, uint32_t bit)
{
    const ka_ulo_stats_store *s = ka_ulo_stats_get_store(set);
    if (s == nullptr || s->banks[0].stats_sa == nullptr)
        return 0;
    return (s->banks[0].stats_sa[0] & bit) != 0 ? 1 : 0;
}
} // namespace

uint8_t ka_ulo_stats_config_bit0(const ka_ulo_statistics *set)
{
    return ConfigBit(set, 1);
}
uint8_t ka_ulo_stats_config_flag_2(const ka_ulo_statistics *set)
{
    return ConfigBit(set, 2);
}
uint8_t ka_ulo_stats_config_flag_4(const ka_ulo_statistics *set)
{
    return ConfigBit(set, 4);
}
uint8_t ka_ulo_stats_config_flag_8(const ka_ulo_statistics *set)
{
    return ConfigBit(set, 8);
}
uint8_t ka_ulo_stats_config_flag_16(const ka_ulo_statistics *set)
{
    return ConfigBit(set, 16);
}
uint8_t ka_ulo_stats_config_byte(const ka_ulo_statistics *set)
{
    const ka_ulo_stats_store *s = ka_ulo_stats_get_store(set);
    return s != nullptr ? s->banks[0].exchange.focus_byte : 0;
}

// Both banks' sets get the same block, so what is written through one is seen through the other.
ka_ulo_stats_exchange *ka_ulo_stats_get_exchange(const ka_ulo_statistics *set)
{
    ka_ulo_stats_store *s = ka_ulo_stats_get_store(set);
    return s != nullptr ? &s->banks[0].exchange : nullptr;
}

// Appends one batch to each ring, overwriting the oldest entries when a ring is full. A null batch
// changes nothing, not even the counts of the last push.
ka_err ka_ulo_stats_push_sensor_events(ka_ulo_stats_store *store, const ka_ulo_stats_sensor_events *events)
{
    if (store == nullptr)
        return ka_err_argument;
    if (events == nullptr)
        return ka_err_none;
    for (uint32_t r = 0; r < ka_ulo_stats_event_rings; ++r)
    {
        ka_ulo_stats_event_ring &ring = store->rings[r];
        // A list longer than the ring is cut to its first ka_ulo_stats_ring_entries events. An
        // empty list sets last_count to 0 but leaves earlier events readable.
        const uint32_t n = std::min(events->lists[r].count, ka_ulo_stats_ring_entries);
        ring.last_count = n;
        const uint8_t *src = static_cast<const uint8_t *>(events->lists[r].entries);
        for (uint32_t k = 0; k < n; ++k)
        {
            // Counted up before the write, so the newest entry sits at write_counter modulo the
            // ring size and the first event goes into slot 1.
            ++ring.write_counter;
            uint8_t *dst = ring.entries.data() + (ring.write_counter % ka_ulo_stats_ring_entries) * ring.entry_size;
            // A list with a count but no data still takes up its slots, filled with zeros.
            if (src != nullptr)
                std::memcpy(dst, src + static_cast<size_t>(k) * ring.entry_size, ring.entry_size);
            else
                std::memset(dst, 0, ring.entry_size);
        }
    }
    return ka_err_none;
}

// Here j counts back from the newest event, which is 0. The count is that of the last push, not of
// the events held, and it is stored even when j is out of range.
const void *ka_ulo_stats_store_event(const ka_ulo_stats_store *store, uint32_t ring, uint32_t j, uint32_t *count)
{
    if (store == nullptr || ring >= ka_ulo_stats_event_rings)
        return nullptr;
    const ka_ulo_stats_event_ring &r = store->rings[ring];
    if (count != nullptr)
        *count = r.last_count;
    // Keeps the subtraction below from wrapping and rejects slots that were not yet written. After
    // 3 events in a longer ring, j = 0 reads slot 3, j = 2 reads slot 1 and j = 3 gives null.
    if (j >= std::min(r.write_counter, ka_ulo_stats_ring_entries))
        return nullptr;
    return r.entries.data() + static_cast<size_t>((r.write_counter - j) % ka_ulo_stats_ring_entries) * r.entry_size;
}
