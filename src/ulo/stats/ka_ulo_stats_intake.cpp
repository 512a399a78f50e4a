// Intake of a frame's statistics into the bank that matches its flash state.
#include "ulo/stats/ka_ulo_stats_internal.h"

#include "imath/ka_ulo_color_order.h"
#include "imath/ka_ulo_grid.h"
#include "ulo/tuning/ka_ulo_tuning.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace
{
// Copies one frame's exposure results, grids, histograms, faces and records from the caller's
// buffers into one of the store's two banks, and hands out that bank's statistics set.
// ka_ulo_stats_convert picks the bank from the first flash's status, holds the bank's mutexes and
// resets the set when the frame id or timestamp differs. The helpers then run in a fixed order,
// because shading tables correct the colour grids, and the colour grids size the weights and focus
// grids. For colour, wide and focus grids and histograms, a null pointer in the set or its entries
// means none was accepted since the reset.
constexpr uint32_t kFaceRecordId = 257;
constexpr uint32_t kFaceRecordSize = 176;

// Gain stages each exposure must have; 2 stands in when the tuning, its characterisation or the
// gain-stage record is absent.
uint32_t ModuleGainStages(const ka_ulo_stats_store *s)
{
    const ka_cmc *cmc = s->tuning != nullptr ? s->tuning->cmc : nullptr;
    return cmc != nullptr && cmc->gain_stages != nullptr ? cmc->gain_stages->num_stages : 2;
}

// Starts a new frame in the bank. Only region_hold and recovery_countdown outlive the frame;
// everything else in the set is zeroed and its pointers are wired to the bank's own storage again.
// The face, grid and histogram pointers stay null until a helper fills the matching buffer.
void ResetSet(ka_ulo_stats_store *s, ka_ulo_stats_bank *b, uint64_t frame_id, uint64_t timestamp, uint32_t orientation,
              uint8_t flash_lit)
{
    ka_ulo_statistics &set = b->set;
    // These two are read before the set is zeroed, since they carry state from one frame to the
    // next.
    const uint8_t region_hold = set.region_hold;
    const int32_t recovery = set.recovery_countdown;
    set = {};
    set.region_hold = region_hold;
    set.recovery_countdown = recovery;
    set.inputs = b->entries;
    set.conversion = &b->conversion;
    set.pa_output = &b->pa_output;
    set.frame_aux_record = b->aux_record;
    set.frame_af_record = b->af_record;
    set.flashes = b->flashes;
    std::memset(b->entries, 0, sizeof(b->entries));
    // The derived values belong to the previous frame and must be cleared with it, or they would
    // be read as results for the new data.
    ka_ulo_stats_clear_derived(b, s->max_inputs);
    set.frame_id = frame_id;
    set.frame_timestamp = timestamp;
    set.orientation = orientation;
    set.flash_lit = flash_lit;
    set.initialised = 1;
}

// Copies at most ka_ulo_max_faces faces and normalises their rectangles; with a maker note and a
// list of kind 8 it also writes a face record. Without a usable list, set.faces is left as it was,
// which is null after a reset.
void CopyFaces(ka_ulo_stats_store *s, ka_ulo_stats_bank *b, const ka_ulo_face_list *faces)
{
    // A negative count is no face list at all.
    if (faces == nullptr || faces->count <= 0 || faces->faces == nullptr)
        return;
    const uint32_t n = std::min<uint32_t>(static_cast<uint32_t>(faces->count), ka_ulo_max_faces);
    b->faces.count = static_cast<int32_t>(n);
    b->faces.face_flag_a = faces->face_flag_a;
    b->faces.face_flag_b = faces->face_flag_b;
    b->faces.kind = faces->kind;
    for (uint32_t k = 0; k < n; ++k)
    {
        ka_ulo_face &f = b->face_entries[k];
        f = faces->faces[k];
        // The first four words are clamped as signed numbers, so a coordinate of -5 becomes 0
        // instead of a huge unsigned value.
        for (int w = 0; w < 4; ++w)
            f.words[w] = static_cast<uint32_t>(std::clamp(static_cast<int32_t>(f.words[w]), 0, ka_ulo_face_space));
        // Keeps the rectangle from being inverted: words 50, 60, 20, 90, if within the limit,
        // become 50, 60, 50, 90, which is empty in one direction but not negative.
        f.words[2] = std::max(f.words[2], f.words[0]);
        f.words[3] = std::max(f.words[3], f.words[1]);
    }
    b->set.faces = &b->faces;
    if (s->maker_note != nullptr && faces->kind == 8)
    {
        uint8_t record[kFaceRecordSize] = {};
        const uint32_t count = std::min<uint32_t>(n, 3);
        std::memcpy(record, &count, 4);
        record[4] = faces->face_flag_a;
        record[5] = faces->face_flag_b;
        const uint32_t eight = 8;
        std::memcpy(record + 12, &eight, 4);
        static constexpr int kWords[9] = {0, 1, 2, 3, 7, 4, 5, 23, 24};
        // Face words start at byte 36 and take 13 words, or 52 bytes, a face. Three faces would
        // need 36 + 156 = 192 bytes, so the bound on the record size cuts the third: it starts at
        // 140 and has room for 9 words, just the nine real ones without their four zero words.
        uint32_t at = 36;
        for (uint32_t k = 0; k < count; ++k)
            for (int w = 0; w < 13 && at + 4 <= kFaceRecordSize; ++w, at += 4)
            {
                // Reads the caller's faces, so the record holds the words as delivered, before
                // clamping.
                const uint32_t v = w < 9 ? faces->faces[k].words[kWords[w]] : 0;
                std::memcpy(record + at, &v, 4);
            }
        ka_mkn_add_record(s->maker_note, ka_mkn_format_bytes, kFaceRecordId, record, kFaceRecordSize, nullptr);
    }
}

// Refreshes the store's shading tables, which both banks share, limited to the store's largest
// grid. Must run before the grids are taken, as their correction reads these tables. A null output
// only clears the updated flag; the old tables remain usable.
void TakeShading(ka_ulo_stats_store *s, bool was_initialised, const ka_ulo_sa_output *sa)
{
    if (!s->has_shading)
        return;
    ka_ulo_stats_shading_tables &t = s->shading;
    if (sa == nullptr)
    {
        t.updated = 0;
        return;
    }
    const uint16_t w = static_cast<uint16_t>(std::min<uint32_t>(sa->width, s->max_width));
    const uint16_t h = static_cast<uint16_t>(std::min<uint32_t>(sa->height, s->max_height));
    // An output with an empty side changes nothing, not even the updated flag.
    if (w == 0 || h == 0)
        return;
    t.updated = sa->updated;
    // Tables not marked as updated are still taken when the bank has never been filled. Otherwise
    // the stored planes stay, including any resampling done for an earlier grid size.
    if (sa->updated == 0 && was_initialised)
        return;
    for (uint32_t p = 0; p < 16; ++p)
    {
        if (sa->grids[p] == nullptr || t.planes[p] == nullptr)
            continue;
        // Planes within the limits are copied as they are; larger ones are resized to the capped
        // size, for which w and h were computed.
        if (sa->width == w && sa->height == h)
            std::memcpy(t.planes[p], sa->grids[p], static_cast<size_t>(w) * h * sizeof(uint16_t));
        else if (ka_ulo_resize_grid_u16(sa->grids[p], sa->width, sa->height, t.planes[p], w, h, 1) != ka_err_none)
            return;
    }
    t.width = w;
    t.height = h;
    t.color_order = sa->color_order;
    t.fraction_bits = sa->fraction_bits;
    t.attenuation = sa->attenuation;
    // Also 1 when tables without the updated mark were taken for a new bank, because the stored
    // planes did change.
    t.updated = 1;
}

// Input index of exposure entry k, or max inputs when there is none.
uint32_t InputOf(const ka_ulo_stats_store *s, const ka_ulo_ae_results *ae, uint32_t k)
{
    if (ae == nullptr || ae->exposures == nullptr || k >= ae->num_exposures)
        return s->max_inputs;
    // The index is passed on unchecked, so callers compare it with max_inputs; that one test also
    // covers the missing-entry value returned above.
    return ae->exposures[k].exposure_index;
}

// Takes the 8-bit colour grids. Grid k belongs to exposure k and lands in the input that exposure
// names, so nothing is taken without exposure results. Returns the caller's first accepted grid,
// or null; TakeWeights uses its size.
const ka_ulo_rgbs_grid *TakeGrids(ka_ulo_stats_store *s, ka_ulo_stats_bank *b, const ka_ulo_ae_results *ae,
                                  ka_ulo_rgbs_grid *const *grids, uint32_t count)
{
    const ka_ulo_rgbs_grid *first = nullptr;
    if (grids == nullptr || count == 0 || ae == nullptr)
        return first;
    const uint32_t n = std::min({count, ae->num_exposures, s->max_inputs});
    const size_t max_cells = static_cast<size_t>(s->max_width) * s->max_height;
    for (uint32_t k = 0; k < n; ++k)
    {
        const uint32_t i = InputOf(s, ae, k);
        const ka_ulo_rgbs_grid *g = grids[k];
        if (i >= s->max_inputs || g == nullptr || g->cells == nullptr)
            continue;
        const size_t cells = static_cast<size_t>(g->width) * g->height;
        // The limit is on the cell count, not on each side, because cells are stored in one run
        // without row padding.
        if (cells > max_cells)
            continue;
        ka_ulo_stats_input_buffers &in = b->inputs[i];
        // A size differing from the one this input last held in this bank is reported through
        // grid_changed; the buffer's size survives a frame reset, so the comparison spans frames.
        if (in.grid.width != g->width || in.grid.height != g->height)
        {
            in.grid.width = g->width;
            in.grid.height = g->height;
            b->set.grid_changed = 1;
        }
        if (g->shading_corrected)
        {
            // Five bytes a cell: four channels and the saturated count. An already corrected grid
            // has no raw version to offer, so the uncorrected pointer is cleared.
            std::memcpy(in.grid.cells, g->cells, cells * 5);
            in.grid.shading_corrected = 1;
            b->entries[i].rgbs_grid_uncorrected = nullptr;
        }
        else
        {
            in.uncorrected.width = g->width;
            in.uncorrected.height = g->height;
            in.uncorrected.shading_corrected = 0;
            std::memcpy(in.uncorrected.cells, g->cells, cells * 5);
            b->entries[i].rgbs_grid_uncorrected = &in.uncorrected;
            // Starts as an error so that a store without shading falls into the same raw-copy path
            // as a failed correction.
            ka_err e = ka_err_corrupted;
            if (s->has_shading)
            {
                // The tables must match the grid cell for cell, so they are first brought to its
                // size in the store itself; later grids of the same size then need no resampling.
                e = ka_ulo_stats_shading_resample(&s->shading, g->width, g->height, s->shading_work);
                if (e == ka_err_none)
                    e = ka_ulo_stats_apply_shading(&s->shading, &in.grid, &in.uncorrected);
            }
            if (e != ka_err_none)
            {
                // Without correction the raw cells are published as the main grid too, and the
                // cleared flag tells readers that shading is still in them.
                std::memcpy(in.grid.cells, g->cells, cells * 5);
                in.grid.shading_corrected = 0;
            }
        }
        in.grid.input_flag = g->input_flag;
        b->entries[i].rgbs_grid = &in.grid;
        if (first == nullptr)
            first = g;
    }
    return first;
}

// Keeps the store's exposure weight grid, sized to the colour grid, and flags when it changes.
// Needs an accepted colour grid from TakeGrids; otherwise the previous weights stay.
void TakeWeights(ka_ulo_stats_store *s, ka_ulo_stats_bank *b, const ka_ulo_ae_results *ae,
                 const ka_ulo_rgbs_grid *first)
{
    if (ae == nullptr || ae->weight_grid == nullptr || ae->weight_grid->weights == nullptr || first == nullptr)
        return;
    const ka_ulo_ae_weight_grid &w = *ae->weight_grid;
    const size_t n = static_cast<size_t>(w.width) * w.height;
    // last_weights must hold the received grid whole, since it is the reference for the next
    // comparison.
    if (n == 0 || n > s->last_weights.size())
        return;
    // The weights count as unchanged only if both their size and bytes equal the last ones
    // received and the stored weight grid still has the colour grid's size.
    const ka_ulo_rgbs_grid &g0 = b->inputs[0].grid;
    if (s->weight_grid.width == g0.width && s->weight_grid.height == g0.height && s->last_weights_width == w.width &&
        s->last_weights_height == w.height && std::memcmp(s->last_weights.data(), w.weights, n) == 0)
        return;
    b->set.weight_grid_changed = 1;
    if (w.width == s->weight_grid.width && w.height == s->weight_grid.height)
        std::memcpy(s->weight_grid.weights, w.weights, n);
    else
    {
        s->weight_grid.width = first->width;
        s->weight_grid.height = first->height;
        const size_t cells = static_cast<size_t>(first->width) * first->height;
        if (w.width == first->width && w.height == first->height)
            std::memcpy(s->weight_grid.weights, w.weights, n);
        else if (w.width < 2 || w.height < 2 || first->width < 2 || first->height < 2 ||
                 ka_ulo_resize_grid_u8(w.weights, w.width, w.height, s->weight_grid.weights, first->width,
                                       first->height) != ka_err_none)
            std::memset(s->weight_grid.weights, w.weights[0], cells);
    }
    // Remembers the weights as received, not as resized, so the next frame's weights are compared
    // in the same form.
    std::memcpy(s->last_weights.data(), w.weights, n);
    s->last_weights_width = w.width;
    s->last_weights_height = w.height;
}

// Takes the single wide grid the way TakeGrids takes an 8-bit one: corrected cells directly, raw
// cells kept aside and corrected from the shading tables, or copied raw if that fails. It belongs
// to the set, not to an input, and needs no exposure results.
void TakeWide(ka_ulo_stats_store *s, ka_ulo_stats_bank *b, const ka_ulo_hdr_rgbs_grid *g)
{
    if (g == nullptr || g->cells == nullptr)
        return;
    const uint64_t cells = static_cast<uint64_t>(g->width) * g->height;
    if (cells > static_cast<uint64_t>(s->max_width) * s->max_height)
        return;
    if (b->hdr.width != g->width || b->hdr.height != g->height)
    {
        b->hdr.width = g->width;
        b->hdr.height = g->height;
        b->set.grid_changed = 1;
    }
    if (g->shading_corrected)
    {
        // Twenty bytes a cell: five 32-bit words, the four channels and the saturated count.
        std::memcpy(b->hdr.cells, g->cells, cells * 20);
        b->hdr.shading_corrected = 1;
        b->set.hdr_grid_uncorrected = nullptr;
    }
    else
    {
        b->hdr_uncorrected.width = g->width;
        b->hdr_uncorrected.height = g->height;
        // Must be set before the correction, which derives its upper limit from the source's bit
        // depth.
        b->hdr_uncorrected.bit_depth = g->bit_depth;
        b->hdr_uncorrected.shading_corrected = 0;
        std::memcpy(b->hdr_uncorrected.cells, g->cells, cells * 20);
        b->set.hdr_grid_uncorrected = &b->hdr_uncorrected;
        ka_err e = ka_err_corrupted;
        if (s->has_shading)
        {
            e = ka_ulo_stats_shading_resample(&s->shading, static_cast<uint16_t>(g->width),
                                              static_cast<uint16_t>(g->height), s->shading_work);
            if (e == ka_err_none)
                e = ka_ulo_stats_apply_shading_wide(&s->shading, &b->hdr, &b->hdr_uncorrected);
        }
        if (e != ka_err_none)
        {
            std::memcpy(b->hdr.cells, g->cells, cells * 20);
            b->hdr.shading_corrected = 0;
        }
    }
    // Set on each path, since the direct copies do not go through the correction that also sets
    // it.
    b->hdr.bit_depth = g->bit_depth;
    b->set.hdr_grid = &b->hdr;
}

// Takes the focus grids, bringing each to the size of the same input's colour grid so that cells
// correspond. Must therefore run after TakeGrids has set the entry's rgbs_grid.
void TakeFocus(ka_ulo_stats_store *s, ka_ulo_stats_bank *b, const ka_ulo_ae_results *ae, ka_ulo_af_grid *const *grids,
               uint32_t count)
{
    if (grids == nullptr || count == 0 || ae == nullptr)
        return;
    const uint32_t n = std::min({count, ae->num_exposures, s->max_inputs});
    const uint64_t max_cells = static_cast<uint64_t>(s->max_width) * s->max_height;
    for (uint32_t k = 0; k < n; ++k)
    {
        const uint32_t i = InputOf(s, ae, k);
        const ka_ulo_af_grid *g = grids[k];
        if (i >= s->max_inputs || g == nullptr)
            continue;
        ka_ulo_stats_input_buffers &in = b->inputs[i];
        ka_ulo_af_grid &buf = in.af;
        int32_t *own[2] = {in.af_planes[0].data(), in.af_planes[1].data()};
        const int32_t *src[2] = {g->filter_response_1, g->filter_response_2};
        const ka_ulo_rgbs_grid *rgbs = b->entries[i].rgbs_grid;
        const uint32_t W = g->width, H = g->height;
        // Same means that the source agrees with both the buffer's current size and the colour
        // grid, if there is one.
        const bool same =
            buf.width == W && buf.height == H && (rgbs == nullptr || (rgbs->width == W && rgbs->height == H));
        // A direct copy serves matching grids, and also grids of one row or column, which keep
        // their own size even if the colour grid differs.
        if ((same || std::min(W, H) <= 1) && static_cast<uint64_t>(W) * H <= max_cells)
        {
            buf.width = g->width;
            buf.height = g->height;
            buf.block_width = g->block_width;
            buf.block_height = g->block_height;
            int32_t **planes[2] = {&buf.filter_response_1, &buf.filter_response_2};
            for (int p = 0; p < 2; ++p)
            {
                *planes[p] = src[p] != nullptr ? own[p] : nullptr;
                // A filter response missing in the source becomes a null plane, so stale values of
                // an earlier frame are not exposed.
                if (src[p] != nullptr)
                    std::memcpy(own[p], src[p], static_cast<size_t>(W) * H * sizeof(int32_t));
            }
        }
        else
        {
            // Target size in order of preference: the colour grid's, the source's own if its cells
            // fit, else the store's largest grid.
            uint32_t nw = s->max_width, nh = s->max_height;
            if (rgbs != nullptr)
                nw = rgbs->width, nh = rgbs->height;
            else if (static_cast<uint64_t>(W) * H <= max_cells)
                nw = W, nh = H;
            if (W == 0 || H == 0)
                continue;
            buf.width = static_cast<uint16_t>(nw);
            buf.height = static_cast<uint16_t>(nh);
            // More cells over the same frame means fewer pixels per cell.
            buf.block_width = static_cast<uint16_t>(nw != 0 ? g->block_width * W / nw : 0);
            // The block size shrinks as the cells multiply: 12 rows of 40 pixels resized to 15
            // rows give 40 * 12 / 15 = 32. The division drops any remainder, and a target of 0
            // gives 0.
            buf.block_height = static_cast<uint16_t>(nh != 0 ? g->block_height * H / nh : 0);
            int32_t **planes[2] = {&buf.filter_response_1, &buf.filter_response_2};
            for (int p = 0; p < 2; ++p)
            {
                *planes[p] = nullptr;
                // Viewing int32_t data as uint32_t is allowed by the aliasing rules. The plane
                // pointer is set only after a successful resize.
                if (src[p] != nullptr &&
                    ka_ulo_resize_nearest_u32(reinterpret_cast<const uint32_t *>(src[p]), W, H,
                                              reinterpret_cast<uint32_t *>(own[p]), nw, nh) == ka_err_none)
                    *planes[p] = own[p];
            }
        }
        b->entries[i].af_grid = &buf;
    }
}

// Takes the auxiliary grids. Unlike the other per-input data, grid k goes straight to input k, so
// exposure results are not needed; the count is capped here because the entry point does not check
// it.
void TakeAux(ka_ulo_stats_store *s, ka_ulo_stats_bank *b, ka_ulo_aux_grid *const *grids, uint32_t count)
{
    if (grids == nullptr || count == 0)
        return;
    const uint32_t n = std::min(count, s->max_inputs);
    const uint64_t max_cells = static_cast<uint64_t>(s->max_width) * s->max_height;
    for (uint32_t k = 0; k < n; ++k)
    {
        ka_ulo_aux_grid &buf = b->inputs[k].aux;
        const ka_ulo_aux_grid *g = grids[k];
        if (g == nullptr)
        {
            if (buf.width != 0 || buf.height != 0)
                b->set.grid_changed = 1;
            // A zero size marks the input as having no auxiliary grid this time; its old cells are
            // left in place.
            buf.width = buf.height = 0;
            continue;
        }
        if (g->width != buf.width || g->height != buf.height)
            b->set.grid_changed = 1;
        const uint64_t cells = static_cast<uint64_t>(g->width) * g->height;
        if (g->width == 0 || cells > max_cells)
            continue;
        // Parts the source lacks are zeroed, so that cells of an earlier frame do not mix with the
        // new ones.
        if (g->values != nullptr)
            std::memcpy(buf.values, g->values, cells * 4);
        else
            std::memset(buf.values, 0, cells * 4);
        if (g->bytes != nullptr)
            std::memcpy(buf.bytes, g->bytes, cells);
        else
            std::memset(buf.bytes, 0, cells);
        if (g->block != nullptr)
            std::memcpy(buf.block, g->block, 16);
        else
            std::memset(buf.block, 0, 16);
        buf.count = g->count;
        buf.width = g->width;
        buf.height = g->height;
    }
    b->set.aux_grids = b->aux_list;
}

// Takes the histograms, matched to inputs through the exposures as the colour grids are. One with
// more than ka_ulo_hist_max_bins bins is skipped, since the bank's arrays could not hold it.
void TakeHistograms(ka_ulo_stats_store *s, ka_ulo_stats_bank *b, const ka_ulo_ae_results *ae,
                    ka_ulo_histogram *const *histograms, uint32_t count)
{
    if (histograms == nullptr || count == 0 || ae == nullptr)
        return;
    const uint32_t n = std::min({count, ae->num_exposures, s->max_inputs});
    for (uint32_t k = 0; k < n; ++k)
    {
        const uint32_t i = InputOf(s, ae, k);
        const ka_ulo_histogram *h = histograms[k];
        if (i >= s->max_inputs || h == nullptr || h->num_bins > ka_ulo_hist_max_bins)
            continue;
        ka_ulo_histogram &buf = b->inputs[i].histogram;
        buf.num_bins = h->num_bins;
        for (uint32_t a = 0; a < ka_ulo_hist_arrays; ++a)
        {
            buf.totals[a] = h->totals[a];
            // Only the first num_bins of each array are written; bins beyond them may hold older
            // values and must not be read.
            if (h->arrays[a] != nullptr)
                std::memcpy(buf.arrays[a], h->arrays[a], h->num_bins * sizeof(uint32_t));
            else
                std::memset(buf.arrays[a], 0, h->num_bins * sizeof(uint32_t));
        }
        b->entries[i].histogram = &buf;
    }
}
} // namespace

// Resizes the tables in place, so the former resolution is lost. The work buffer must hold one
// plane at the old size. Succeeds at once when the size already matches, even without a work
// buffer.
ka_err ka_ulo_stats_shading_resample(ka_ulo_stats_shading_tables *tables, uint16_t width, uint16_t height,
                                     uint16_t *work)
{
    if (tables == nullptr || tables->width == 0 || tables->height == 0)
        return ka_err_corrupted;
    if (tables->width == width && tables->height == height)
        return ka_err_none;
    if (work == nullptr || width < 2 || height < 2 || tables->width < 2 || tables->height < 2)
        return ka_err_corrupted;
    const size_t old_cells = static_cast<size_t>(tables->width) * tables->height;
    for (uint16_t *plane : tables->planes)
    {
        if (plane == nullptr)
            continue;
        // Source and destination would otherwise be the same memory, and the resize would read
        // cells it had already overwritten.
        std::memcpy(work, plane, old_cells * sizeof(uint16_t));
        const ka_err e = ka_ulo_resize_grid_u16(work, tables->width, tables->height, plane, width, height, 1);
        if (e != ka_err_none)
            return e;
    }
    // The size changes only after the loop, because each plane is still read at the old width and
    // height.
    tables->width = width;
    tables->height = height;
    return ka_err_none;
}

// The result follows the channel order of a grid cell, so planes[c] is the gain plane for the
// cell's value c.
ka_err ka_ulo_stats_shading_channel_planes(const ka_ulo_stats_shading_tables *t, const uint16_t *planes[4])
{
    ka_ulo_channel_positions p{};
    const ka_err e = ka_ulo_color_order_setup(static_cast<int32_t>(t->color_order), &p);
    if (e != ka_err_none)
        return e;
    const ka_ulo_xy order[4] = {p.gr, p.r, p.b, p.gb};
    for (int c = 0; c < 4; ++c)
    {
        // The sixteen planes form a 4x4 pattern, row by row: a channel at x 1, y 0 uses plane 1,
        // and one at x 0, y 1 uses plane 4.
        planes[c] = t->planes[(order[c].y % 4) * 4 + order[c].x % 4];
        if (planes[c] == nullptr)
            return ka_err_corrupted;
    }
    return ka_err_none;
}

namespace
{
// Both grid kinds: out = min(gain x value >> fraction bits, limit) on the four channels; the corrected copy keeps
// the cell's own saturated count.
template <class Grid>
ka_err ApplyShading(const ka_ulo_stats_shading_tables *tables, Grid *destination, const Grid *source, uint64_t limit)
{
    if (tables == nullptr || destination == nullptr || source == nullptr || source->cells == nullptr ||
        destination->cells == nullptr)
        return ka_err_argument;
    const uint16_t *planes[4];
    const ka_err e = ka_ulo_stats_shading_channel_planes(tables, planes);
    if (e != ka_err_none)
        return e;
    // Gains and cells are paired by index, so the sizes must be equal. The destination's width and
    // height are neither compared nor set; the caller must have given it room for as many cells.
    if (tables->width != source->width || tables->height != source->height)
        return ka_err_corrupted;
    using Cell = std::remove_pointer_t<decltype(source->cells)>;
    const size_t cells = static_cast<size_t>(source->width) * source->height;
    for (size_t k = 0; k < cells; ++k)
    {
        for (int c = 0; c < 4; ++c)
        {
            // The product of a 16-bit gain and a 32-bit value needs 64 bits. With 10 fraction
            // bits, a gain of 1536 is 1.5: a value of 100 becomes 150, and 200 becomes 300, which
            // an 8-bit grid limits to 255.
            const uint64_t v =
                (static_cast<uint64_t>(planes[c][k]) * source->cells[5 * k + c]) >> tables->fraction_bits;
            destination->cells[5 * k + c] = static_cast<Cell>(std::min(v, limit));
        }
        destination->cells[5 * k + 4] = source->cells[5 * k + 4];
    }
    destination->shading_corrected = 1;
    return ka_err_none;
}
} // namespace

// The limit of 255 is the largest value an 8-bit cell can hold.
ka_err ka_ulo_stats_apply_shading(const ka_ulo_stats_shading_tables *tables, ka_ulo_rgbs_grid *destination,
                                  const ka_ulo_rgbs_grid *source)
{
    return ApplyShading(tables, destination, source, 255);
}

ka_err ka_ulo_stats_apply_shading_wide(const ka_ulo_stats_shading_tables *tables, ka_ulo_hdr_rgbs_grid *destination,
                                       const ka_ulo_hdr_rgbs_grid *source)
{
    // Checked here as well as in ApplyShading, because the bit depth is read first.
    if (source == nullptr)
        return ka_err_argument;
    // A depth of 12 gives 4095. Depths of 32 and more use the full 32-bit range of a cell, which
    // also keeps the shift count below the width of the type.
    const uint64_t limit = source->bit_depth >= 32 ? 0xFFFFFFFFull : (1ull << source->bit_depth) - 1;
    const ka_err e = ApplyShading(tables, destination, source, limit);
    if (e == ka_err_none)
        destination->bit_depth = source->bit_depth;
    return e;
}

// Returns a pointer to the bank's own set, not a copy, so a later frame taken into the same bank
// overwrites it. Null means a null store, more exposures, grids or histograms than inputs, or an
// exposure with the wrong number of gain stages. Further calls with the same id and timestamp add
// to the set without a reset; orientation and flash_lit are then ignored.
ka_ulo_statistics *ka_ulo_stats_convert(ka_ulo_stats_store *store, uint64_t frame_id, uint64_t frame_timestamp,
                                        const ka_ulo_ae_results *frame_ae_results, const void *frame_af_record,
                                        ka_ulo_rgbs_grid *const *rgbs_grids, uint32_t num_rgbs_grids,
                                        const ka_ulo_hdr_rgbs_grid *hdr_rgbs_grid, ka_ulo_af_grid *const *af_grids,
                                        uint32_t num_af_grids, ka_ulo_histogram *const *histograms,
                                        uint32_t num_histograms, const ka_ulo_pa_output *frame_pa_output,
                                        const ka_ulo_face_list *faces, uint32_t orientation,
                                        const void *frame_aux_record, const ka_ulo_sa_output *frame_sa_output,
                                        ka_ulo_aux_grid *const *aux_grids, uint32_t num_aux_grids,
                                        const ka_ulo_grid16 *grid16, uint8_t flash_lit)
{
    if (store == nullptr)
        return nullptr;
    const uint32_t m = store->max_inputs;
    // Tested before a bank is chosen or locked, so a call refused here leaves the store as it was.
    if ((frame_ae_results != nullptr && frame_ae_results->num_exposures > m) || num_rgbs_grids > m ||
        num_af_grids > m || num_histograms > m)
        return nullptr;
    const ka_ulo_ae_results *ae = frame_ae_results;
    uint32_t bank_index = 0;
    // A first flash with status 2 or 3 selects bank 1; anything else, including no flash data,
    // selects bank 0.
    if (ae != nullptr && ae->flashes != nullptr && (ae->flashes[0].status == 2 || ae->flashes[0].status == 3))
        bank_index = 1;
    store->current_bank = bank_index;
    ka_ulo_stats_bank *b = &store->banks[bank_index];
    // Takes the mutexes in ascending order, up to and including the scene-flag one. Code holding
    // several of them at once must keep this order to avoid a deadlock.
    for (uint32_t k = 0; k <= ka_ulo_stats_mutex_scene_flag; ++k)
        WaitForSingleObject(b->mutexes[k], INFINITE);

    ka_ulo_statistics &set = b->set;
    // Must be read before ResetSet, which sets the flag; TakeShading needs the earlier state.
    const bool was_initialised = set.initialised != 0;
    if (!set.initialised || set.frame_id != frame_id || set.frame_timestamp != frame_timestamp)
        ResetSet(store, b, frame_id, frame_timestamp, orientation, flash_lit);

    // A mismatch is only noted, not returned on, so that the mutexes are released at the single
    // exit below.
    bool rejected = false;
    if (ae != nullptr)
    {
        set.flicker_mode = ae->flicker_mode;
        if (ae->exposures != nullptr)
        {
            const uint32_t stages = ModuleGainStages(store);
            for (uint32_t k = 0; k < ae->num_exposures; ++k)
            {
                const ka_ulo_ae_exposure_result &x = ae->exposures[k];
                const uint32_t i = x.exposure_index;
                if (i >= m)
                    continue;
                // The highest input index plus one, not a count: exposures for inputs 0 and 2 give
                // 3, and entry 1 stays empty.
                set.num_inputs = std::max(set.num_inputs, i + 1);
                b->entries[i].distance_from_convergence = x.distance_from_convergence;
                b->entries[i].converged = x.converged;
                if (x.exposure != nullptr)
                {
                    // Copied into the bank so that the entry points to the store's memory rather
                    // than the caller's structure.
                    b->inputs[i].exposure = *x.exposure;
                    b->entries[i].exposure = &b->inputs[i].exposure;
                    // One exposure with a differing stage count makes the call return null, though
                    // the rest of the frame is still stored in the bank.
                    if (x.exposure->num_stages != stages)
                        rejected = true;
                }
                if (x.sensor_exposure != nullptr)
                {
                    b->inputs[i].sensor_exposure = *x.sensor_exposure;
                    b->entries[i].sensor_exposure = &b->inputs[i].sensor_exposure;
                }
            }
        }
        if (ae->flashes != nullptr && ae->num_flashes != 0)
        {
            const uint32_t n = std::min(ae->num_flashes, ka_ulo_ae_max_flashes);
            std::memcpy(b->flashes, ae->flashes, n * sizeof(ka_ulo_ae_flash));
            set.flashes = b->flashes;
            set.num_flashes = n;
        }
    }
    // This order matters: shading before the grids it corrects, and colour grids before the
    // weights and focus grids that follow their size.
    TakeShading(store, was_initialised, frame_sa_output);
    const ka_ulo_rgbs_grid *first = TakeGrids(store, b, ae, rgbs_grids, num_rgbs_grids);
    TakeWeights(store, b, ae, first);
    TakeWide(store, b, hdr_rgbs_grid);
    TakeFocus(store, b, ae, af_grids, num_af_grids);
    TakeAux(store, b, aux_grids, num_aux_grids);
    TakeHistograms(store, b, ae, histograms, num_histograms);
    // The record is not cleared by a reset, so without a new one the set points to the last record
    // this bank received.
    if (frame_af_record != nullptr)
        std::memcpy(b->af_record, frame_af_record, sizeof(b->af_record));
    set.frame_af_record = b->af_record;
    CopyFaces(store, b, faces);
    if (frame_pa_output != nullptr)
    {
        ka_ulo_pa_sector_matrices *sectors = b->pa_output.sector_matrices;
        // Copies only the members in front of sector_matrices; the bank keeps its own sector
        // pointer.
        std::memcpy(&b->pa_output, frame_pa_output, offsetof(ka_ulo_pa_output, sector_matrices));
        b->pa_output.sector_matrices = sectors;
        // Both green gains are replaced by their mean, so 2.0 and 2.2 both become 2.1.
        const float green = (b->pa_output.channel_gains[0] + b->pa_output.channel_gains[3]) / 2.0f;
        b->pa_output.channel_gains[0] = b->pa_output.channel_gains[3] = green;
    }
    set.pa_output = &b->pa_output;
    if (frame_aux_record != nullptr)
        std::memcpy(b->aux_record, frame_aux_record, sizeof(b->aux_record));
    set.frame_aux_record = b->aux_record;
    // Taken only if the bank has storage for it and the cells fit the largest grid; otherwise
    // set.grid16 stays as it was.
    if (grid16 != nullptr && grid16->values != nullptr && b->has_grid16 &&
        static_cast<uint64_t>(grid16->width) * grid16->height <=
            static_cast<uint64_t>(store->max_width) * store->max_height)
    {
        std::memcpy(b->grid16.values, grid16->values, static_cast<size_t>(grid16->width) * grid16->height * 2);
        b->grid16.width = grid16->width;
        b->grid16.height = grid16->height;
        b->grid16.value_a = grid16->value_a;
        b->grid16.value_b = grid16->value_b;
        set.grid16 = &b->grid16;
        // Raised for each grid accepted here, even when its size is the same as before.
        set.grid_changed = 1;
    }

    // Releases in the reverse order of taking. The counter is signed because an unsigned one could
    // not fall below 0 to end the loop.
    for (int32_t k = ka_ulo_stats_mutex_scene_flag; k >= 0; --k)
        ReleaseMutex(b->mutexes[k]);
    return rejected ? nullptr : &set;
}
