/*
 * Builds, re-configures and frees the ISP-control context and its statistics work area. The tuning
 * binary is walked record by record into banks of entries whose items are pointers into that
 * binary, so it must outlive the tables; a lookup then collects one entry's items into
 * tuning_items and searches them by uuid. The statistics area and the PDAF state are each one
 * zero-filled block, sized by a counting pass and then carved into arrays. Re-configuration
 * refreshes the PDAF state, the colour counts and the tuning tables in place, while the grid size
 * and exposure count stay as they were at creation.
 */
#include "ispctl/ka_isp_vyr_context.h"

#include "cipr/ka_log.h"
#include "imath/ka_ulo_color_order.h"
#include "ispctl/ka_isp_vyr_tuning.h"
#include "ulo/cmc/ka_cmc_records.h"
#include "ulo/core/ka_ulo_bytes.h"
#include "ulo/core/ka_ulo_core.h"
#include "ulo/tuning/ka_cmc.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace
{
// The identification the 3A library handle carries too.
constexpr char kIdentifier[ka_isp_vyr_identifier_length + 1] = "OrvexIspControl1";
constexpr char kVersion[] = "orvex ispctl 1.0";

// Keeps width times height below 2^32, so the cell count of one grid times an element size stays
// well inside 64 bits.
constexpr uint32_t kMaxGridSide = 65535;

ka_ulo_cfa_record CfaRecord(const ka_cmc_color_filter_record &filter)
{
    return ka_cmc_cfa_view(&filter);
}

// ---------------------------------------------------------------------------------------------------------------
// Tuning parse

struct ParseState
{
    ka_isp_vyr_context *context;
    // Starts at the largest int32_t so that the first record's id does not exceed it and opens
    // bank 0. Starting low would leave banks_opened at 0, and the index banks_opened - 1 in
    // VisitTuningRecord would wrap.
    int64_t previous_id = std::numeric_limits<int32_t>::max();
    uint32_t banks_opened = 0; // may run past the five stored
    ka_err result = ka_err_none;

    // A malformed record outweighs a full table.
    void Report(ka_err r)
    {
        if (result != ka_err_corrupted)
            result = r;
    }
};

// Walks the items of a stored record into its entry. An item that cannot be read inside its record ends the walk
// of that record: its pointers would reach outside the binary.
void ParseItems(ParseState &state, const ka_ulob_record &record, ka_isp_vyr_tuning_entry &entry)
{
    const uint8_t *base = record.record;
    for (uint64_t at = ka_mkn_record_header_size; at < record.size;)
    {
        // Cannot wrap, because the loop condition keeps at below record.size.
        const uint64_t room = record.size - at;
        const uint8_t *header = base + at;
        // Fewer than 8 bytes can only be the padding that ends a record on a multiple of 8.
        if (room < 8)
            return;
        if (room < ka_isp_vyr_item_header_size)
        {
            state.Report(ka_err_corrupted);
            return;
        }
        const ka_isp_vyr_tuning_item item = ka_isp_vyr_read_tuning_item(header);
        // The 4ull factors force 64-bit arithmetic, as a count near 2^32 would wrap in 32 bits.
        // Counts of 3 and 0 give 28 + 12 + 0 = 40 bytes.
        const uint64_t axes_end = ka_isp_vyr_item_header_size + 4ull * item.count_a + 4ull * item.count_b;
        // A size of at least 28 makes each step move forward, so the loop ends. The size serves
        // only for that step: the extent of axes and values is checked from the counts, and a size
        // running past the record just ends the walk.
        bool fits = item.size >= ka_isp_vyr_item_header_size && axes_end <= room;
        // Both axes lie inside the record, so neither count reaches 2^30 and their product fits 64 bits.
        const uint64_t points =
            static_cast<uint64_t>(std::max<uint32_t>(item.count_a, 1)) * std::max<uint32_t>(item.count_b, 1);
        // The order matters: points is bounded by the bytes left before it is multiplied, so the
        // product cannot wrap. Counts of 3 and 0 make 3 points, as an empty axis counts as one;
        // with 2 values each, 4 bytes wide, they need 24 bytes after the axes.
        fits = fits && points <= room - axes_end &&
               points * item.value_count * ka_isp_vyr_value_width(item.value_type) <= room - axes_end;
        if (!fits)
        {
            state.Report(ka_err_corrupted);
            return;
        }
        if (entry.item_count >= ka_isp_vyr_tuning_item_max)
        {
            state.Report(ka_err_nomemory);
            return;
        }
        const uint8_t *axis_a = header + ka_isp_vyr_item_header_size;
        const uint8_t *axis_b = axis_a + 4ull * item.count_a;
        // Offsets for counts of 3 and 0 are 28 for the first axis and 40 for both the second axis
        // and the values: an empty axis has a pointer, but nothing may be read through it as an
        // axis.
        entry.items[entry.item_count++] = {header, axis_a, axis_b, axis_b + 4ull * item.count_b};
        // An item too large for the interpolation scratch stays listed, yet marks the parse as out
        // of room: 200 x 60 points of one value need 12,000 floats against 10,000.
        if (ka_isp_vyr_tuning_item_block(item) > ka_isp_vyr_tuning_scratch_floats)
            state.Report(ka_err_nomemory);
        if (entry.item_count == ka_isp_vyr_tuning_item_max)
        {
            state.Report(ka_err_nomemory);
            return;
        }
        at += item.size;
    }
}

// Callback of ka_ulob_walk, called with the ParseState as opaque. A full table is reported through
// the state but answered with ka_err_none, so the walk goes on and can still find a malformed
// record, which outweighs it.
ka_err VisitTuningRecord(void *opaque, const ka_ulob_record *record)
{
    ParseState &state = *static_cast<ParseState *>(opaque);
    // The reserved byte serves as the high byte of the version. A version of 44 with a reserved
    // byte of 1 reads as 300 and is refused, where the low byte alone would pass.
    const uint32_t version = record->version | (static_cast<uint32_t>(record->reserved) << 8);
    if (version >= ka_isp_vyr_tuning_version_limit)
        return ka_err_corrupted;
    // Records with lower ids are skipped before previous_id is touched, so they never open a bank.
    if (record->id < ka_isp_vyr_tuning_first_id)
        return ka_err_none;
    ka_isp_vyr_context &c = *state.context;
    // Ids rise strictly within a bank, so an id that repeats or falls starts the next one: 60001,
    // 60002, 60001 puts the third record into the second bank. LookUpZebVersion relies on this, as
    // an id then names one entry of its bank.
    if (record->id <= state.previous_id)
    {
        ++state.banks_opened;
        c.tuning_bank_count = std::min(state.banks_opened, ka_isp_vyr_tuning_bank_max);
    }
    state.previous_id = record->id;
    // banks_opened keeps counting past the limit, so the records of a sixth bank are dropped here
    // instead of being added to the fifth.
    if (state.banks_opened > ka_isp_vyr_tuning_bank_max)
    {
        state.Report(ka_err_nomemory);
        return ka_err_none;
    }
    ka_isp_vyr_tuning_bank &bank = c.tuning_banks[state.banks_opened - 1];
    if (bank.entry_count >= ka_isp_vyr_tuning_entry_max)
    {
        state.Report(ka_err_nomemory);
        return ka_err_none;
    }
    // The entry's item_count is 0 at this point, thanks to ClearTuningTables and the zero-filled
    // context; ParseItems appends and does not reset it.
    ka_isp_vyr_tuning_entry &entry = bank.entries[bank.entry_count++];
    entry.record_id = record->id;
    ParseItems(state, *record, entry);
    return ka_err_none;
}

// Resets ids and counts only. The item references stay in memory but are out of reach once the
// counts are 0, so readers must go by the counts. It visits only the entries in use, which is why
// entry_count has to be cleared after the inner loop. tuning_items is emptied as well, since its
// references point into the same binary.
void ClearTuningTables(ka_isp_vyr_context &c)
{
    c.tuning_bank_count = 0;
    for (ka_isp_vyr_tuning_bank &bank : c.tuning_banks)
    {
        for (uint32_t e = 0; e < bank.entry_count; ++e)
        {
            bank.entries[e].record_id = 0;
            bank.entries[e].item_count = 0;
        }
        bank.entry_count = 0;
    }
    c.tuning_items.count = 0;
}

ka_err ParseTuning(ka_isp_vyr_context &c, const ka_binary_data &tuning)
{
    ClearTuningTables(c);
    ParseState state{&c};
    const ka_err walk = ka_ulob_walk(&tuning, VisitTuningRecord, &state);
    // The walk stops at a record that is too new, of no size or reaching past the binary: what came before stays.
    if (walk != ka_err_none)
        state.Report(ka_err_corrupted);
    return state.result;
}

// Goes through the banks in order and takes the first entry that holds the item with at least one
// value. Each try overwrites tuning_items, so nothing collected earlier survives this call. When
// no entry has the item, zeb_version keeps its previous value.
void LookUpZebVersion(ka_isp_vyr_context &c)
{
    for (uint32_t b = 0; b < c.tuning_bank_count; ++b)
    {
        const ka_isp_vyr_tuning_bank &bank = c.tuning_banks[b];
        for (uint32_t e = 0; e < bank.entry_count; ++e)
        {
            if (ka_isp_vyr_collect_tuning_items(&c, bank.entries[e].record_id, b) != ka_err_none)
                continue;
            const ka_isp_vyr_tuning_item_ref *ref =
                ka_isp_vyr_find_tuning_item(&c.tuning_items, ka_isp_vyr_zeb_version_uuid);
            if (ref == nullptr || ka_isp_vyr_read_tuning_item(ref->header).value_count == 0)
                continue;
            float value = 0;
            ka_isp_vyr_values_to_float(ka_isp_vyr_read_tuning_item(ref->header).value_type, 1, ref->values, &value);
            // Truncated toward zero; a value outside the i32 range is taken as the nearest end of it.
            if (std::isnan(value))
                value = 0;
            // The clamp works in double because the largest int32_t has no exact float: it would
            // round up to 2^31, and converting that is undefined. 3.9 becomes 3, -1.5 becomes -1
            // and 3e9 becomes 2147483647.
            c.zeb_version = static_cast<int32_t>(
                std::clamp<double>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
            return;
        }
    }
}

// With tuning binary T and characterisation C, at creation and at every re-configuration.
void Initialise(ka_isp_vyr_context &c, const ka_binary_data *tuning, const ka_cmc *cmc)
{
    c.cmc = cmc;
    // Without a colour-filter record the flag keeps the value it had.
    if (cmc != nullptr && cmc->color_filter != nullptr)
    {
        const ka_ulo_cfa_record cfa = CfaRecord(*cmc->color_filter);
        c.has_colour_pattern = ka_ulo_cfa_pattern_is_mixed(&cfa) ? 1 : 0;
    }
    // The tables never point into a binary other than the last one given: the caller may have released it.
    if (tuning == nullptr || tuning->size == 0 || tuning->data == nullptr ||
        !ka_mkn_check_binary(tuning, ka_ulob_magic))
    {
        ClearTuningTables(c);
        c.tuning_parse_result = ka_err_none;
        return;
    }
    c.tuning_parse_result = ParseTuning(c, *tuning);
    if (c.tuning_parse_result == ka_err_nomemory)
        ka_log_write(0, "ZERIZ: ERROR: ISP tuning tables are full; records or items dropped (%u banks kept)",
                     c.tuning_bank_count);
    else if (c.tuning_parse_result != ka_err_none)
        ka_log_write(0, "ZERIZ: ERROR: ISP tuning records end in a malformed record (%u banks kept)",
                     c.tuning_bank_count);
    // After a failed parse the banks read so far stay usable, but the lookup is skipped and
    // zeb_version is left alone.
    if (c.tuning_parse_result != ka_err_none || c.tuning_bank_count == 0)
        return;
    LookUpZebVersion(c);
}

// ---------------------------------------------------------------------------------------------------------------
// Work-area layout: arrays carved in order from one zero-filled block, each at a multiple of 8.

class Carver
{
  public:
    explicit Carver(uint8_t *base) : base_(base)
    {
    }
    // Returns the next array and advances by its size rounded up to 8 bytes: three uint16_t take 8
    // bytes, five floats take 24. With a null base the pointer is null but the size still counts,
    // which lets one layout function serve for measuring and for placing.
    template <class T> T *Take(uint64_t count)
    {
        T *p = base_ == nullptr ? nullptr : reinterpret_cast<T *>(base_ + used_);
        used_ += (count * sizeof(T) + 7) / 8 * 8;
        return p;
    }
    uint64_t Used() const
    {
        return used_;
    }

  private:
    uint8_t *base_;
    uint64_t used_ = 0;
};

// Lays the work area out; with a null base only its size is counted.
ka_isp_vyr_stats_state *LayOutStats(uint8_t *base, uint64_t *size, uint32_t w, uint32_t h, uint32_t e)
{
    const uint64_t cells = static_cast<uint64_t>(w) * h;
    Carver carve(base);
    // The state must be carved first: it then shares its address with the block, and
    // ka_isp_vyr_destroy_stats_state frees everything through that pointer.
    auto *s = carve.Take<ka_isp_vyr_stats_state>(1);
    auto *grids = carve.Take<ka_isp_vyr_rgbs_grid>(e);
    auto *histograms = carve.Take<ka_isp_vyr_histogram_set>(e);
    for (uint32_t i = 0; i < e; ++i)
    {
        // Take runs in both passes and only the store depends on s. Moving Take under the
        // condition would make the counting pass come out too small.
        auto *cells_i = carve.Take<ka_isp_vyr_rgbs_cell>(cells);
        if (s != nullptr)
            grids[i].cells = cells_i;
    }
    uint32_t *filter_1 = carve.Take<uint32_t>(cells);
    uint32_t *filter_2 = carve.Take<uint32_t>(cells);
    for (uint32_t i = 0; i < e; ++i)
    {
        uint32_t *tables[6];
        for (uint32_t *&t : tables)
            t = carve.Take<uint32_t>(ka_isp_vyr_histogram_bins);
        if (s != nullptr)
        {
            ka_isp_vyr_histogram_set &set = histograms[i];
            set.bins_0 = tables[0];
            set.bins_1 = tables[1];
            set.bins_2 = tables[2];
            set.bins_sum = tables[3];
            set.bins_sum_copy = tables[4];
            set.bins_3 = tables[5];
        }
    }
    auto *vectors = carve.Take<ka_isp_vyr_motion_vector>(ka_isp_vyr_motion_vector_room);
    float *hdr = carve.Take<float>(5 * cells);
    uint16_t *ir = carve.Take<uint16_t>(cells);
    uint8_t *mask = carve.Take<uint8_t>(cells);
    *size = carve.Used();
    if (s == nullptr)
        return nullptr;
    s->grid_width = w;
    s->grid_height = h;
    s->exposure_count = e;
    // With no exposures, Take(0) returns the address of whatever is carved next, so null is stored
    // in its place.
    s->rgbs_grids = e != 0 ? grids : nullptr;
    s->histogram_sets = e != 0 ? histograms : nullptr;
    s->af_grid.filter_1 = filter_1;
    s->af_grid.filter_2 = filter_2;
    s->motion_vectors.entries = vectors;
    s->hdr_grid.cells = hdr;
    s->ir_grid.cells = ir;
    s->mask = mask;
    return s;
}

uint16_t RecordU16(const ka_cmc_record_30 &record, uint32_t offset)
{
    return ka_ulo_get_u16(record.head + offset);
}
} // namespace

// ---------------------------------------------------------------------------------------------------------------

ka_isp_vyr_tuning_item ka_isp_vyr_read_tuning_item(const uint8_t *h)
{
    // Reads the fields one by one at their offsets, so h needs no alignment. It checks nothing:
    // the caller must know that 28 bytes are readable, as ParseItems does before it calls.
    ka_isp_vyr_tuning_item item{};
    item.size = ka_ulo_get_u32(h + ka_isp_vyr_item_size_offset);
    item.uuid = ka_ulo_get_u32(h + ka_isp_vyr_item_uuid_offset);
    item.selector_a = h[ka_isp_vyr_item_selector_a_offset];
    item.selector_b = h[ka_isp_vyr_item_selector_b_offset];
    item.mode_a = h[ka_isp_vyr_item_mode_a_offset];
    item.mode_b = h[ka_isp_vyr_item_mode_b_offset];
    item.count_a = ka_ulo_get_u32(h + ka_isp_vyr_item_count_a_offset);
    item.count_b = ka_ulo_get_u32(h + ka_isp_vyr_item_count_b_offset);
    item.value_count = ka_ulo_get_u16(h + ka_isp_vyr_item_value_count_offset);
    item.value_type = ka_ulo_get_u16(h + ka_isp_vyr_item_value_type_offset);
    return item;
}

// An empty axis counts as one point, so counts of 0 and 5 with 4 values give 20.
uint64_t ka_isp_vyr_tuning_item_block(const ka_isp_vyr_tuning_item &item)
{
    // Up to 2^32 x 2^32 x 2^16: saturate rather than wrap.
    const unsigned __int128 n = static_cast<unsigned __int128>(std::max<uint32_t>(item.count_a, 1)) *
                                std::max<uint32_t>(item.count_b, 1) * item.value_count;
    return n > std::numeric_limits<uint64_t>::max() ? std::numeric_limits<uint64_t>::max() : static_cast<uint64_t>(n);
}

ka_err ka_isp_vyr_collect_tuning_items(ka_isp_vyr_context *context, uint32_t record_id, uint32_t bank)
{
    if (context == nullptr)
        return ka_err_argument;
    // Emptied before the bank is checked, so a failed call cannot leave the items of an earlier
    // record to be found.
    context->tuning_items.count = 0;
    if (bank >= context->tuning_bank_count)
        return ka_err_argument;
    const ka_isp_vyr_tuning_bank &b = context->tuning_banks[bank];
    for (uint32_t e = 0; e < b.entry_count; ++e)
    {
        const ka_isp_vyr_tuning_entry &entry = b.entries[e];
        if (entry.record_id != record_id)
            continue;
        // Fits, as an entry and the list have the same capacity. Only the references are copied;
        // they still point into the tuning binary.
        std::copy(entry.items, entry.items + entry.item_count, context->tuning_items.items);
        context->tuning_items.count = entry.item_count;
        return ka_err_none;
    }
    return ka_err_corrupted;
}

const ka_isp_vyr_tuning_item_ref *ka_isp_vyr_find_tuning_item(const ka_isp_vyr_tuning_item_list *list, uint32_t uuid)
{
    if (list == nullptr)
        return nullptr;
    // The bound holds for lists from elsewhere whose count exceeds the array.
    for (uint32_t i = 0; i < std::min(list->count, ka_isp_vyr_tuning_item_max); ++i)
    {
        const ka_isp_vyr_tuning_item_ref &ref = list->items[i];
        if (ref.header != nullptr && ka_ulo_get_u32(ref.header + ka_isp_vyr_item_uuid_offset) == uuid)
            return &ref;
    }
    return nullptr;
}

ka_err ka_isp_vyr_count_pattern_colours(const ka_cmc *cmc, uint8_t counts[8])
{
    if (counts == nullptr)
        return ka_err_argument;
    // Cleared before the characterisation is checked, so a failure leaves zeros and not the counts
    // of an earlier one.
    std::fill(counts, counts + 8, 0);
    if (cmc == nullptr || cmc->color_filter == nullptr)
        return ka_err_argument;
    const ka_ulo_cfa_record cfa = CfaRecord(*cmc->color_filter);
    uint32_t ids[16] = {};
    const ka_err r = ka_ulo_cfa_from_color_order(&cfa, ids);
    if (r != ka_err_none)
        return r;
    // The 4 x 4 RGB-IR codes can give index 8 to an infrared position; the counts stop at 7.
    for (uint32_t id : ids)
        if (id < 8)
            ++counts[id];
    return ka_err_none;
}

// Works in stages, and each early return keeps what the stages before it stored. A record with a
// grid but no entries therefore updates the gain table and leaves ratio, cost_norm and the search
// range as they were.
void ka_isp_vyr_tune_pdaf_state(ka_isp_vyr_pdaf_state *state, const ka_cmc *cmc)
{
    if (state == nullptr || cmc == nullptr || cmc->record_30 == nullptr)
        return;
    const ka_cmc_record_30 &pdaf = *cmc->record_30;
    const uint32_t gw = RecordU16(pdaf, 22), gh = RecordU16(pdaf, 24);
    if (pdaf.grid == nullptr || gw == 0 || gh == 0)
        return;
    // A table larger than the room is cut to the grid's columns and rows.
    const uint64_t room = static_cast<uint64_t>(state->room_width) * state->room_height;
    uint32_t cw = gw, ch = gh;
    // The test is on the cell count, not on each side. In a room of 32 x 24 = 768 cells, a 48 x 16
    // table fits whole although it is wider than 32, while a 40 x 20 table of 800 cells is cut to
    // 32 x 20.
    if (static_cast<uint64_t>(gw) * gh > room)
    {
        cw = std::min(gw, state->room_width);
        ch = std::min(gh, state->room_height);
    }
    // The source is stepped by its full width gw and the copy by cw, so a cut table is packed
    // without gaps and gain_width is its row stride.
    for (uint32_t row = 0; row < ch; ++row)
        std::memcpy(state->gain_table + static_cast<uint64_t>(row) * cw, pdaf.grid + static_cast<uint64_t>(row) * gw,
                    sizeof(uint32_t) * cw);
    state->gain_width = static_cast<uint16_t>(cw);
    state->gain_height = static_cast<uint16_t>(ch);

    const uint32_t pd_count = RecordU16(pdaf, 16), column_period = RecordU16(pdaf, 18),
                   row_period = RecordU16(pdaf, 20);
    if (pd_count == 0 || pdaf.entries == nullptr)
        return;
    // One counter for each possible 16-bit row. Entries are 6 bytes long with the row at byte 2,
    // and most ends as the largest count found in one row.
    std::array<uint8_t, 65536> per_row{};
    uint8_t most = 0;
    for (uint32_t i = 0; i < pd_count; ++i)
    {
        const uint16_t row = ka_ulo_get_u16(pdaf.entries + 6 * i + 2);
        if (row >= row_period)
            continue;
        ++per_row[row]; // an 8-bit counter, as the tuning tools count
        most = std::max(most, per_row[row]);
    }
    // most is 0 when no entry's row lies below row_period. Past this point most and row_period are
    // both nonzero, so the divisions below are defined.
    if (most == 0 || column_period == 0)
        return;
    // A ratio of 2 or less would send the confidence's slope probes past the profile: the default stays.
    const float ratio = static_cast<float>(column_period) / most;
    if (ratio > 2.0f)
        state->ratio = ratio;
    if (cmc->color_filter != nullptr)
    {
        const ka_cmc_color_filter_record &filter = *cmc->color_filter;
        const int64_t margin_x = RecordU16(pdaf, 12), margin_y = RecordU16(pdaf, 14);
        // The int64_t margins make the subtraction signed. A height of 3000, margin 12, 8 entries,
        // a row period of 32 and most of 2 give 2976 * 8 / 64 = 372 rows; a width of 4000, margin
        // 16 and ratio 16 give 248 columns, and cost_norm is 372 * 248 / 4 = 23064.
        const int64_t rows = (filter.sensor_height - 2 * margin_y) * static_cast<int64_t>(pd_count) /
                             (static_cast<int64_t>(row_period) * most);
        const int64_t columns = static_cast<int64_t>((filter.sensor_width - 2 * margin_x) / state->ratio);
        state->cost_norm = static_cast<uint32_t>((rows * columns) >> 2);
        state->bit_depth = filter.param_a;
    }
    // A ratio of 16 gives n = 4 and a range of 3 to 7; a ratio of 8 gives n = 8, where the limits
    // 0 and 10 take hold and the range is 2 to 8.
    const int32_t n = static_cast<int32_t>(std::lround(64.0f / state->ratio));
    state->search_start = std::max(5 - n, 0) + 2;
    state->search_end = std::min(n + 5, 10) - 2;
}

ka_isp_vyr_pdaf_state *ka_isp_vyr_create_pdaf_state(const ka_cmc *cmc, uint32_t w, uint32_t h)
{
    if (w == 0 || h == 0 || w > kMaxGridSide || h > kMaxGridSide)
        return nullptr;
    const uint64_t cells = static_cast<uint64_t>(w) * h;
    // The counting pass and the carving below must cover the same arrays: one added only below
    // would run past the block.
    Carver count(nullptr);
    count.Take<ka_isp_vyr_pdaf_state>(1);
    count.Take<uint32_t>(2 * ka_isp_vyr_pdaf_profile_room + cells + 4);
    count.Take<int32_t>(cells);
    count.Take<uint8_t>(cells);
    auto *base = static_cast<uint8_t *>(std::calloc(1, count.Used()));
    if (base == nullptr)
        return nullptr;
    Carver carve(base);
    auto *s = carve.Take<ka_isp_vyr_pdaf_state>(1);
    s->room_width = w;
    s->room_height = h;
    s->left_profile = carve.Take<uint32_t>(ka_isp_vyr_pdaf_profile_room);
    s->right_profile = carve.Take<uint32_t>(ka_isp_vyr_pdaf_profile_room);
    s->gain_table = carve.Take<uint32_t>(cells);
    s->grid.roi = carve.Take<uint32_t>(4);
    s->grid.shift = carve.Take<int32_t>(cells);
    s->grid.confidence = carve.Take<uint8_t>(cells);
    // Set before tuning, because ka_isp_vyr_tune_pdaf_state divides by the ratio even when it
    // finds no better one.
    s->ratio = 16.0f;
    s->grid.roi[2] = 8192;
    s->grid.roi[3] = 8192;
    if (cmc == nullptr)
    {
        s->gain_table[0] = 50;
        s->gain_width = 1;
        s->gain_height = 1;
    }
    else
        ka_isp_vyr_tune_pdaf_state(s, cmc);
    return s;
}

ka_isp_vyr_stats_state *ka_isp_vyr_create_stats_state(const ka_cmc *cmc, uint32_t w, uint32_t h, uint32_t e)
{
    if (w > kMaxGridSide || h > kMaxGridSide)
        return nullptr;
    uint64_t size = 0;
    LayOutStats(nullptr, &size, w, h, e);
    // Matters where size_t is narrower than 64 bits: calloc would otherwise get a truncated size
    // and the layout would overrun the block.
    if (size > std::numeric_limits<size_t>::max())
        return nullptr;
    auto *base = static_cast<uint8_t *>(std::calloc(1, size));
    if (base == nullptr)
        return nullptr;
    ka_isp_vyr_stats_state *s = LayOutStats(base, &size, w, h, e);
    // A block of its own, and null for an empty grid or a failed allocation; the statistics state
    // is returned all the same, so users of pdaf_state must check it.
    s->pdaf_state = ka_isp_vyr_create_pdaf_state(cmc, w, h);
    ka_isp_vyr_count_pattern_colours(cmc, s->colour_counts);
    return s;
}

void ka_isp_vyr_destroy_stats_state(ka_isp_vyr_stats_state *state)
{
    if (state == nullptr)
        return;
    // Freed first, since the pointer to it lies in the block that the next call releases.
    std::free(state->pdaf_state);
    std::free(state);
}

ka_isp_vyr_context *ka_isp_vyr_create(const ka_binary_data *tuning, const ka_cmc *cmc, uint32_t grid_width,
                                      uint32_t grid_height, uint32_t exposure_count, uint64_t reserved)
{
    // The zero fill is needed, not just tidy: ClearTuningTables loops over entry_count before
    // anything has set it, and zeb_version has to start at 0.
    auto *c = static_cast<ka_isp_vyr_context *>(std::calloc(1, sizeof(ka_isp_vyr_context)));
    if (c == nullptr)
        return nullptr;
    // Copies 17 bytes, the terminating null included, which fills identifier_storage exactly.
    std::memcpy(c->identifier_storage, kIdentifier, sizeof kIdentifier);
    c->identifier = c->identifier_storage;
    c->reserved = reserved;
    Initialise(*c, tuning, cmc);
    // input_buffer and identifier point into the context itself, so a context must not be copied
    // or moved byte by byte.
    c->input_buffer = c->input_storage;
    c->input_buffer_capacity = ka_isp_vyr_input_buffer_size;
    c->pal = ka_pal_create();
    // A failure here does not fail the creation: stats_state is then null, which
    // ka_isp_vyr_reconfigure and ka_isp_vyr_histograms_from_tables test for.
    c->stats_state = ka_isp_vyr_create_stats_state(cmc, grid_width, grid_height, exposure_count);
    return c;
}

// Releases what the context owns; the tuning binary and the characterisation remain the caller's.
void ka_isp_vyr_destroy(ka_isp_vyr_context *context)
{
    if (context == nullptr)
        return;
    ka_isp_vyr_destroy_stats_state(context->stats_state);
    ka_pal_destroy(context->pal);
    std::free(context);
}

ka_err ka_isp_vyr_reconfigure(ka_isp_vyr_context *context, const ka_binary_data *tuning, const ka_cmc *cmc)
{
    if (context == nullptr || tuning == nullptr || cmc == nullptr)
        return ka_err_argument;
    if (context->stats_state != nullptr)
    {
        // The room fixed at creation still applies, so a larger gain table from the new
        // characterisation is cut to it.
        ka_isp_vyr_tune_pdaf_state(context->stats_state->pdaf_state, cmc);
        ka_isp_vyr_count_pattern_colours(cmc, context->stats_state->colour_counts);
    }
    // A parse failure does not reach the caller through the return value; it is kept in
    // tuning_parse_result.
    Initialise(*context, tuning, cmc);
    return ka_err_none;
}

const char *ka_isp_vyr_get_version()
{
    return kVersion;
}

ka_err ka_isp_vyr_get_input_buffer(const ka_isp_vyr_context *context, ka_binary_data *buffer)
{
    if (context == nullptr || buffer == nullptr)
        return ka_err_argument;
    *buffer = {context->input_buffer, context->input_buffer_capacity};
    return ka_err_none;
}

// Hands out the context's own array, not a copy, so pointers the caller writes there are in the
// context at once.
ka_err ka_isp_vyr_get_direct_inputs(ka_isp_vyr_context *context, ka_binary_data *inputs)
{
    if (context == nullptr || inputs == nullptr)
        return ka_err_argument;
    *inputs = {context->direct_inputs, static_cast<uint32_t>(sizeof context->direct_inputs)};
    return ka_err_none;
}

void ka_isp_vyr_get_kernel_errors(ka_isp_vyr_context *context, ka_pal_kernel_error **errors, uint32_t *count)
{
    // With any argument null, neither output is written, so a caller should set both beforehand.
    if (context == nullptr || errors == nullptr || count == nullptr)
        return;
    *errors = context->kernel_errors;
    *count = context->kernel_error_count;
}
