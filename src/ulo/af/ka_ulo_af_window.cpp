// The AF statistics window over the filter-response grid, its PDAF counterpart, the window slots of the
// persistent data and the gathering of the per-cell focus values, brightness and saturation.
#include "ulo/af/ka_ulo_af.h"
#include "ulo/core/ka_ulo_bytes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Rounds halves away from zero, so 2.5 gives 3 and -2.5 gives -3. The cast does no range check, so
// the value has to fit an int32_t.
int32_t Round(double v)
{
    return static_cast<int32_t>(v >= 0 ? std::floor(v + 0.5) : std::ceil(v - 0.5));
}

// Cell sizes are kept in 16 bits and must not be 0: a value below 1 becomes 1, one above 65535
// becomes 65535.
uint16_t AtLeast1(int32_t v)
{
    return static_cast<uint16_t>(std::clamp(v, 1, 0xffff));
}

// Only the first input is looked at. A grid without its first filter response counts as no grid,
// so callers read filter_response_1 unchecked, but filter_response_2 may still be null.
const ka_ulo_af_grid *AfGrid(ka_ulo_statistics *st)
{
    if (st == nullptr || st->inputs == nullptr || st->num_inputs == 0)
        return nullptr;
    const ka_ulo_af_grid *g = st->inputs[0].af_grid;
    return g != nullptr && g->filter_response_1 != nullptr ? g : nullptr;
}

const ka_ulo_rgbs_grid *RgbsGrid(ka_ulo_statistics *st)
{
    if (st == nullptr || st->inputs == nullptr || st->num_inputs == 0)
        return nullptr;
    const ka_ulo_rgbs_grid *g = st->inputs[0].rgbs_grid;
    return g != nullptr && g->cells != nullptr ? g : nullptr;
}

// Zero width or height counts as no grid, because ka_ulo_af_gather_pdaf divides by both.
bool HasPdaf(const ka_ulo_af_pdaf_grid *p)
{
    return p != nullptr && p->shifts != nullptr && p->confidences != nullptr && p->width != 0 && p->height != 0;
}

// Without a maker note the records are dropped and the window is worked out all the same. n counts
// elements of the format, not bytes: the six u16 header values pass 6.
void AddMakerNote(ka_mkn *mkn, uint32_t format, uint32_t id, const void *v, uint32_t n)
{
    if (mkn != nullptr)
        ka_mkn_add_record(mkn, format, id, v, n, nullptr);
}

// Adds one block to a cell's sums; the mapped path also sums the brightness of its unsaturated blocks.
struct Block
{
    uint32_t fv1, fv2;
    uint8_t saturation;
    // When false, AddBlock stops after the focus values and the saturation, and luma is not read.
    bool has_luma;
    uint8_t luma;
};

// Adds to running sums, so the arrays must be zeroed first. A peak is replaced only by a strictly
// greater value: among equal blocks the first one stays, and a cell whose blocks are all 0 keeps
// the zeroed companion values.
void AddBlock(ka_ulo_af_cell_stats &c, uint32_t cell, const Block &b, bool unsaturated = true)
{
    c.fv1[cell] += b.fv1;
    if (c.fv2 != nullptr)
        c.fv2[cell] += b.fv2;
    c.saturation[cell] += b.saturation;
    if (!b.has_luma)
        return;
    c.luma[cell] += b.luma;
    // A block at 100 or more is left out of the unsaturated mean, one at 99 still counts.
    if (unsaturated && b.saturation < 100)
    {
        c.unsaturated_luma[cell] += b.luma;
        c.unsaturated_count[cell] += 1;
    }
    if (b.saturation > c.peak_saturation[cell])
    {
        c.peak_saturation[cell] = b.saturation;
        c.luma_at_peak_saturation[cell] = b.luma;
    }
    if (b.luma > c.peak_luma[cell])
    {
        c.peak_luma[cell] = b.luma;
        c.saturation_at_peak_luma[cell] = b.saturation;
        c.fv1_at_peak_luma[cell] = b.fv1;
    }
}
} // namespace

// A rectangle counts only when the caller or a face supplied it and it ends within the frame;
// touching the far edge is allowed. An empty rectangle passes too, so users must cope with a zero
// width or height.
bool ka_ulo_af_roi_valid(const ka_ulo_af_roi *r)
{
    const ka_ulo_af_rect &a = r->roi;
    return (r->roi_from_caller != 0 || r->roi_from_face != 0) && a.x <= ka_ulo_af_frame &&
           a.x + a.w <= ka_ulo_af_frame && a.y <= ka_ulo_af_frame && a.y + a.h <= ka_ulo_af_frame;
}

// p is a percentage of the frame size, tested for each axis on its own. A move of exactly p
// percent does not yet count as moved.
bool ka_ulo_af_roi_moved(const ka_ulo_af_rect *a, const ka_ulo_af_rect *b, uint32_t p)
{
    auto moved = [p](int64_t a0, int64_t a1, int64_t b0, int64_t b1) {
        // Adds the shifts of both edges, so a plain shift counts twice and a change of one edge
        // once. In a frame of 8192 with p = 2, a shift by 100 gives 200 * 100 = 20000, above
        // 16384, and counts as moved.
        const int64_t d = std::llabs(a0 - b0) + std::llabs((a0 + a1) - (b0 + b1));
        return d * 100 > static_cast<int64_t>(p) * ka_ulo_af_frame;
    };
    return moved(a->x, a->w, b->x, b->w) || moved(a->y, a->h, b->y, b->h);
}

// Centres a window of half the frame: 2048 + 4096 / 2 = 4096, the middle of 8192. With both source
// flags cleared, ka_ulo_af_roi_valid stays false until a new rectangle is set, and the window
// follows the tuned percentages.
void ka_ulo_af_reset_roi(ka_ulo_af_state *s)
{
    s->roi.roi = {2048, 2048, 4096, 4096};
    s->roi.roi_changed = 1;
    s->roi.roi_from_caller = 0;
    s->roi.roi_from_face = 0;
    s->roi_byte = 0;
}

// Takes the cell size from a valid rectangle or else from the percentages, then centres the
// window, keeps its start on the grid and records it. A missing or empty grid returns before the
// state is touched.
ka_err ka_ulo_af_configure_window(ka_ulo_statistics *st, ka_ulo_af_state *s, const ka_ulo_af_pdaf_grid *pdaf)
{
    const ka_ulo_af_grid *g = AfGrid(st);
    if (g == nullptr || g->width == 0 || g->height == 0)
        return ka_err_corrupted;
    ka_ulo_af_roi &r = s->roi;
    const int32_t AFw = g->width, AFh = g->height;
    // Window mode 1 replaces the tuned percentages by a fixed 40 by 40.
    const double wp = r.window_mode == 1 ? 40 : r.window_w_pct, hp = r.window_mode == 1 ? 40 : r.window_h_pct;
    const bool faces = st->faces != nullptr;
    uint8_t f = 0;
    int32_t cw, ch;
    if (ka_ulo_af_roi_valid(&r))
    {
        // A rectangle is split into at most 3 by 3 cells. nx and ny are read after the setup call,
        // so that they match the grid it leaves.
        const uint16_t gw = std::min<uint16_t>(r.grid_width, 3), gh = std::min<uint16_t>(r.grid_height, 3);
        if (gw != r.grid_width || gh != r.grid_height)
            ka_ulo_af_setup_grid(&r, gw, gh);
        const int32_t nx = r.nx, ny = r.ny;
        const uint32_t w = r.roi.w, h = r.roi.h;
        if (w >= 2048)
        {
            // The shift by 13 divides by 8192 and truncates before the division by nx. With AFw
            // 128, w 4096 and nx 3: 128 * 4096 >> 13 = 64, 64 / 3 = 21.33, so cw is 21.
            cw = Round(static_cast<double>((static_cast<uint64_t>(AFw) * w) >> 13) / nx);
            ch = Round(static_cast<double>((static_cast<uint64_t>(AFh) * h) >> 13) / ny);
            // f marks a low window with faces present; its cells are made a third higher further
            // down.
            f = faces && h < 2048;
        }
        else
        {
            // Below a quarter of the frame the rectangle's own width is ignored and a quarter of
            // the grid is used. The width is floored but the height rounded: 128 blocks over 3
            // cells give a cw of 10 and a ch of 11.
            cw = static_cast<int32_t>(std::floor(AFw * 0.25 / nx));
            if (h >= 2048)
                ch = Round(static_cast<double>((static_cast<uint64_t>(AFh) * h) >> 13) / ny);
            else
            {
                ch = Round(AFh * 0.25 / ny);
                f = faces;
            }
        }
        // A grid with fewer blocks than cells gives 0 above; each cell gets at least one block.
        cw = std::max(cw, 1), ch = std::max(ch, 1);
        // Holds when a single cell, taken one and a half times, is wider and higher than the
        // rectangle. With cw 10 of 128 blocks, 0.078 * 1.5 = 0.117, so the width test holds for w
        // below 960.
        if (!faces && w < 2048 && h < 2048 && static_cast<double>(cw) / AFw * 1.5 > w / 8192.0 &&
            static_cast<double>(ch) / AFh * 1.5 > h / 8192.0)
            s->roi_byte = 1;
    }
    else
    {
        // Brings back the tuned grid after a rectangle had limited it to 3 by 3.
        if (r.grid_width != r.tuning_grid_width || r.grid_height != r.tuning_grid_height)
            ka_ulo_af_setup_grid(&r, r.tuning_grid_width, r.tuning_grid_height);
        const int32_t nx = r.nx, ny = r.ny;
        cw = std::max(1, Round(AFw * wp / (nx * 100.0)));
        ch = std::max(1, Round(AFh * hp / (ny * 100.0)));
        // Rounding up can make the cells together wider than the grid. With AFw 8, 100 percent and
        // nx 3, cw is 3 and needs 9 blocks, so the floor gives 2 instead.
        if (cw * nx > AFw)
            cw = std::max(1, static_cast<int32_t>(std::floor(wp * AFw / (nx * 100.0))));
        if (ch * ny > AFh)
            ch = std::max(1, static_cast<int32_t>(std::floor(hp * AFh / (ny * 100.0))));
        // Must come before the centre is read below, so that the percentage window sits in the
        // middle of the frame and not at a rejected rectangle.
        ka_ulo_af_reset_roi(s);
    }
    const int32_t nx = r.nx, ny = r.ny;
    const int64_t cx = r.roi.w / 2 + r.roi.x, cy = r.roi.h / 2 + r.roi.y;
    const int32_t bx = static_cast<int32_t>((cx * AFw) >> 13), by = static_cast<int32_t>((cy * AFh) >> 13);
    // The start never goes below 0. When the centre plus half the window reaches the right edge,
    // the window is set flush with it: AFw 128, 51 blocks wide, bx 110 gives 135, so sx is 128 -
    // 51 = 77.
    int32_t sx = std::max(0, bx - (nx * cw) / 2);
    if ((nx * cw) / 2 + bx >= AFw)
        sx = std::max(0, AFw - nx * cw);
    int32_t sy = std::max(0, by - (ny * ch) / 2);
    // sy comes from the height before this step, so the extra third is added at the bottom: three
    // cells of 9 rows become three of 12 from the same start. The edge test that follows uses the
    // new height.
    if (f)
        ch = ch / 3 + ch;
    if ((ny * ch) / 2 + by >= AFh)
        sy = std::max(0, AFh - ny * ch);
    r.cell_width = AtLeast1(cw), r.cell_height = AtLeast1(ch);
    r.start_x = static_cast<uint16_t>(sx), r.start_y = static_cast<uint16_t>(sy);
    s->deltas.cell_blocks = static_cast<uint32_t>(r.cell_width) * r.cell_height;
    // The edges are recorded as fractions of the grid, 0.5 being its middle. The far ones can pass
    // 1 where the window is larger than the grid.
    const float x0 = static_cast<float>(sx) / AFw, y0 = static_cast<float>(sy) / AFh;
    const float x1 = static_cast<float>(sx + nx * cw) / AFw, y1 = static_cast<float>(sy + ny * ch) / AFh;
    AddMakerNote(s->maker_note, ka_mkn_format_f32, 4, &x0, 1);
    AddMakerNote(s->maker_note, ka_mkn_format_f32, 6, &y0, 1);
    AddMakerNote(s->maker_note, ka_mkn_format_f32, 5, &x1, 1);
    AddMakerNote(s->maker_note, ka_mkn_format_f32, 7, &y1, 1);
    const uint16_t header[6] = {g->width, g->height, g->block_width, g->block_height, r.grid_width, r.grid_height};
    AddMakerNote(s->maker_note, ka_mkn_format_u16, 138, header, 6);
    AddMakerNote(s->maker_note, ka_mkn_format_bytes, 211, &f, 1);
    // Called after the branches above because it reads the same rectangle, which may just have
    // been reset.
    ka_ulo_af_configure_pdaf_window(pdaf, s);
    // Cleared only here, so the early return for a missing grid leaves a pending change set.
    r.grid_changed = 0;
    return ka_err_none;
}

// Centres the PDAF window on the same rectangle as the main window. It resets an invalid rectangle
// itself, so it also works when called alone.
void ka_ulo_af_configure_pdaf_window(const ka_ulo_af_pdaf_grid *pdaf, ka_ulo_af_state *s)
{
    ka_ulo_af_roi &r = s->roi;
    if (!HasPdaf(pdaf))
    {
        // A cell count of 0 stands for no PDAF window; the start and sizes are cleared too, so no
        // earlier window stays behind.
        r.pdaf_cells = r.pdaf_width = r.pdaf_height = r.pdaf_min_width = r.pdaf_min_height = 0;
        r.pdaf_start_x = r.pdaf_start_y = 0;
        return;
    }
    const int32_t PW = pdaf->width, PH = pdaf->height;
    const double wp = r.window_mode == 1 ? 40 : r.window_w_pct, hp = r.window_mode == 1 ? 40 : r.window_h_pct;
    const int32_t mw = Round(PW * 0.25), mh = Round(PH * 0.4);
    int32_t w, h;
    if (!ka_ulo_af_roi_valid(&r))
    {
        w = std::max(mw, Round(PW * wp * 0.01));
        h = std::max(mh, Round(PH * hp * 0.01));
        ka_ulo_af_reset_roi(s);
    }
    else
    {
        // 2048 of 8192 is a quarter and 3276 about 0.4, so a smaller rectangle gets the minimum
        // shares that mw and mh also use.
        w = r.roi.w >= 2048 ? Round(static_cast<double>(PW) * r.roi.w / 8192.0) : Round(PW * 0.25);
        h = r.roi.h >= 3276 ? Round(static_cast<double>(PH) * r.roi.h / 8192.0) : Round(PH * 0.4);
    }
    // A zero step (a very small grid) adjusts nothing.
    const int32_t stx = Round(mw * 0.4), sty = Round(mh * 0.4);
    // A width that is not mw plus whole steps grows by one cell, once. With PW 16, mw is 4 and stx
    // 2, so a w of 7 leaves a remainder of 1 and becomes 8.
    if (stx != 0 && (w - mw) % stx != 0 && w < 16)
        w += 1;
    if (sty != 0 && (h - mh) % sty != 0 && h < 12)
        h += 1;
    // The gather buffer holds 16 x 12 cells, and the window stays on the grid.
    w = std::clamp(w, 1, std::min(PW, 16));
    h = std::clamp(h, 1, std::min(PH, 12));
    const int64_t cx = r.roi.w / 2 + r.roi.x, cy = r.roi.h / 2 + r.roi.y;
    const int32_t bx = static_cast<int32_t>((cx * PW) >> 13), by = static_cast<int32_t>((cy * PH) >> 13);
    int32_t sx = std::max(0, bx - w / 2), sy = std::max(0, by - h / 2);
    // The same edge rule as for the main window: PW 16, w 8 and bx 13 reach 17, so sx becomes 8.
    if (bx + w / 2 >= PW)
        sx = std::max(0, PW - w);
    if (by + h / 2 >= PH)
        sy = std::max(0, PH - h);
    r.pdaf_min_width = static_cast<uint16_t>(mw), r.pdaf_min_height = static_cast<uint16_t>(mh);
    r.pdaf_width = static_cast<uint16_t>(w), r.pdaf_height = static_cast<uint16_t>(h);
    r.pdaf_start_x = static_cast<uint16_t>(sx), r.pdaf_start_y = static_cast<uint16_t>(sy);
    // At most 16 * 12 = 192 after the clamp above.
    r.pdaf_cells = static_cast<uint16_t>(w * h);
}

// Returns the slot whose key matches the grid's size and block size, or fills the next free one.
// Slot 0 is also the answer without a grid. Once all slots are taken, every new key gets the last
// slot, whose contents stay as they are.
uint32_t ka_ulo_af_find_window_slot(ka_ulo_statistics *st, ka_ulo_af_state *s)
{
    const ka_ulo_af_grid *g = AfGrid(st);
    if (g == nullptr)
        return 0;
    // Compared as raw bytes with the first 8 of each 24-byte header, so the order of these four
    // values is part of the stored layout.
    const uint16_t key[4] = {g->width, g->height, g->block_width, g->block_height};
    const ka_ulo_af_learned_data &l = s->learned;
    uint8_t *headers = l.slot_headers();
    // The limit keeps the scan inside the table whatever count the stored data holds.
    const uint32_t used = std::min<uint32_t>(l.slots_used(), ka_ulo_af_window_slots);
    for (uint32_t k = 0; k < used; ++k)
        if (std::memcmp(headers + 24 * k, key, 8) == 0)
            return k;
    if (used >= ka_ulo_af_window_slots)
        return ka_ulo_af_window_slots - 1;
    const uint32_t n = used;
    std::memset(headers + 24 * n, 0, 24);
    std::memcpy(headers + 24 * n, key, 8);
    const ka_ulo_af_persistent_data &p = s->persistent;
    p.slot_step_units()[n] = s->tuning.step_unit;
    // An eighth of the step unit, truncated: 20 gives 2.
    p.slot_unit_eighths()[n] = static_cast<uint32_t>(s->tuning.step_unit * 0.125);
    p.slot_floats()[n] = 1.2464f;
    p.slot_areas()[n] = static_cast<uint16_t>(2u * s->roi.cell_width * s->roi.cell_height);
    l.slots_used() = n + 1;
    return n;
}

// Copies the window row by row and gives each cell the mean saturation of the RGBS cells around
// it. k runs without gaps, so where the grid cuts the window, the place of a cell must be read
// from rows and columns. Without a PDAF grid, out is left untouched.
void ka_ulo_af_gather_pdaf(const ka_ulo_rgbs_grid *rgbs, const ka_ulo_af_pdaf_grid *pdaf, const ka_ulo_af_roi *r,
                           ka_ulo_af_pdaf_cells *out)
{
    if (!HasPdaf(pdaf) || out == nullptr)
        return;
    std::memset(out->saturation, 0, sizeof(out->saturation));
    const int32_t PW = pdaf->width, PH = pdaf->height;
    // Without RGBS cells both sizes are 0, the averaging loops run empty and the saturation stays
    // 0.
    const int32_t RW = rgbs != nullptr && rgbs->cells != nullptr ? rgbs->width : 0;
    const int32_t RH = rgbs != nullptr && rgbs->cells != nullptr ? rgbs->height : 0;
    const float fx = static_cast<float>(RW) / PW, fy = static_cast<float>(RH) / PH;
    uint32_t k = 0;
    for (int32_t p = r->pdaf_start_y; p < r->pdaf_start_y + r->pdaf_height && p < PH; ++p)
        for (int32_t q = r->pdaf_start_x; q < r->pdaf_start_x + r->pdaf_width && q < PW; ++q)
        {
            if (k >= ka_ulo_af_pdaf_max_cells)
                return;
            const int32_t cell = p * PW + q;
            // The entry carries its own index, which ties it to the confidence, row, column and
            // saturation stored at the same k.
            out->entries[k] = {pdaf->shifts[cell], k};
            out->confidences[k] = pdaf->confidences[cell];
            out->rows[k] = static_cast<uint32_t>(p - r->pdaf_start_y);
            out->columns[k] = static_cast<uint32_t>(q - r->pdaf_start_x);
            // The cell's area on the RGBS grid, widened by about one cell on each side. With RH 48
            // and PH 12, fy is 4, and p = 2 covers rows 7 to 12.
            const int32_t r0 = std::max(0, static_cast<int32_t>(p * fy - 1.0f));
            const int32_t r1 = std::min(RH, static_cast<int32_t>(std::ceil((p + 1) * fy + 1.0f)));
            const int32_t c0 = std::max(0, static_cast<int32_t>(q * fx - 1.0f));
            const int32_t c1 = std::min(RW, static_cast<int32_t>(std::ceil((q + 1) * fx + 1.0f)));
            uint64_t sum = 0, n = 0;
            for (int32_t y = r0; y < r1; ++y)
                for (int32_t x = c0; x < c1; ++x, ++n)
                    sum += rgbs->cells[5 * (static_cast<size_t>(y) * RW + x) + 4];
            out->saturation[k] = n != 0 ? static_cast<uint32_t>(sum / n) : 0;
            ++k;
        }
}

// Fills the state's own statistics and returns a pointer to them, so the next call overwrites the
// result. Returns null unless both the AF and the RGBS grid are there.
ka_ulo_af_cell_stats *ka_ulo_af_gather_cells(ka_ulo_af_state *s, ka_ulo_statistics *st, float gain,
                                             const ka_ulo_af_pdaf_grid *pdaf)
{
    const ka_ulo_af_grid *g = AfGrid(st);
    const ka_ulo_rgbs_grid *rgbs = RgbsGrid(st);
    if (g == nullptr || rgbs == nullptr)
        return nullptr;
    ka_ulo_af_cell_stats &c = s->stats;
    const ka_ulo_af_roi &r = s->roi;
    const uint32_t cells = r.cells;
    // fv2 is set only while the grid has a second response, and the code below tests it before
    // each use. Its buffer is cleared in either case.
    c.fv2 = g->filter_response_2 != nullptr ? c.fv2_home : nullptr;
    for (uint32_t *a : {c.fv1, c.fv2_home, c.luma, c.unsaturated_luma, c.unsaturated_count, c.saturation,
                        c.saturation_at_peak_luma, c.fv1_at_peak_luma})
        std::memset(a, 0, 4 * cells);
    for (int32_t *a : {c.peak_saturation, c.luma_at_peak_saturation, c.peak_luma})
        std::memset(a, 0, 4 * cells);
    const uint8_t *luma = ka_ulo_stats_get_luma_plane(st, 0);
    const int32_t AFw = g->width, AFh = g->height, RW = rgbs->width, RH = rgbs->height;
    const int32_t cw = std::max<int32_t>(r.cell_width, 1), ch = std::max<int32_t>(r.cell_height, 1);
    const int32_t nx = r.nx, ny = r.ny;
    // With exactly one AF block per cell the responses are copied one to one. Otherwise the blocks
    // are mapped onto the cells, and only that path applies the gain.
    const bool direct = AFw == r.grid_width && AFh == r.grid_height;
    if (!direct)
    {
        for (int32_t row = 0; row < ny * ch; ++row)
        {
            const int32_t by = r.start_y + row;
            if (by >= AFh)
                break;
            const int32_t cell_row = std::min(row / ch, static_cast<int32_t>(r.grid_height) - 1);
            for (int32_t k = 0; k < nx * cw; ++k)
            {
                const int32_t bxx = r.start_x + k;
                if (bxx >= AFw)
                    break;
                const int32_t seg = std::min(k / cw, static_cast<int32_t>(r.grid_width) - 1);
                const int32_t block = by * AFw + bxx;
                // The RGBS grid shares the block layout; a smaller one is not read past its end.
                const bool in_rgbs = bxx < RW && by < RH;
                const int32_t rgbs_block = by * RW + bxx;
                Block b{static_cast<uint32_t>(g->filter_response_1[block]),
                        g->filter_response_2 != nullptr ? static_cast<uint32_t>(g->filter_response_2[block]) : 0,
                        in_rgbs ? rgbs->cells[5 * rgbs_block + 4] : uint8_t{0}, luma != nullptr && in_rgbs,
                        luma != nullptr && in_rgbs ? luma[rgbs_block] : uint8_t{0}};
                const uint32_t cell = std::min<uint32_t>(cell_row * r.grid_width + seg, cells - 1);
                AddBlock(c, cell, b);
                // Neighbouring cells overlap by half. With 3 cells and nx 4, the four columns of
                // cw blocks go to cell 0, cells 1 and 0, cells 2 and 1, and cell 2, so each cell
                // collects two columns.
                if (k >= cw && k < (nx - 1) * cw && cell >= 1)
                    AddBlock(c, cell - 1, b);
            }
        }
        // Two columns of cw by ch blocks, as the overlap gives each cell. The divisor stays the
        // same where the grid's edge cuts the window short.
        const uint32_t div = 2u * cw * ch;
        for (uint32_t i = 0; i < cells; ++i)
        {
            c.saturation[i] /= div;
            c.fv1[i] = static_cast<uint32_t>(c.fv1[i] * gain);
            if (c.fv2 != nullptr)
                c.fv2[i] = static_cast<uint32_t>(c.fv2[i] * gain);
            c.unsaturated_luma[i] = c.unsaturated_count[i] != 0 ? c.unsaturated_luma[i] / c.unsaturated_count[i] : 0;
        }
    }
    else
    {
        for (uint32_t i = 0; i < cells; ++i)
        {
            c.fv1[i] = static_cast<uint32_t>(g->filter_response_1[i]);
            if (c.fv2 != nullptr)
                c.fv2[i] = static_cast<uint32_t>(g->filter_response_2[i]);
        }
        // The responses are already per cell here, but brightness and saturation still come from
        // the RGBS grid, so the window is laid out once more in its blocks.
        int32_t left, top, bw, bh;
        const int32_t gw = r.grid_width, gh = r.grid_height;
        if (ka_ulo_af_roi_valid(&r))
        {
            left = static_cast<int32_t>(std::floor(r.roi.x / 8192.0 * RW));
            top = static_cast<int32_t>(std::floor(r.roi.y / 8192.0 * RH));
            bw = static_cast<int32_t>(std::ceil(r.roi.w / 8192.0 * RW / gw));
            bh = static_cast<int32_t>(std::ceil(r.roi.h / 8192.0 * RH / gh));
        }
        else
        {
            // Half of what the window leaves free goes on each side: 40 percent of 64 blocks
            // leaves 38.4, floored to 38, so left is 19.
            left = static_cast<int32_t>(std::floor((100 - r.window_w_pct) * 0.01 * RW)) >> 1;
            top = static_cast<int32_t>(std::floor((100 - r.window_h_pct) * 0.01 * RH)) >> 1;
            bw = static_cast<int32_t>(std::ceil(r.window_w_pct * 0.01 * RW / gw));
            bh = static_cast<int32_t>(std::ceil(r.window_h_pct * 0.01 * RH / gh));
        }
        // Rounding up can push the cells past the edge. RW 64, left 32 and three cells of 11 reach
        // 65, so bw falls back to 32 / 3 = 10.
        if (bw * gw + left >= RW)
            bw = std::max(0, (RW - left) / gw);
        if (bh * gh + top >= RH)
            bh = std::max(0, (RH - top) / gh);
        if (luma != nullptr)
            for (int32_t i = 0; i < gh; ++i)
                for (int32_t j = 0; j < gw; ++j)
                {
                    const uint32_t cell = static_cast<uint32_t>(i * gw + j);
                    uint32_t n = 0;
                    // Each cell's area takes one extra block on each side, as far as the grid
                    // allows, so neighbouring cells share blocks: left 32 and bw 10 give columns
                    // 31 to 42 for the first cell.
                    for (int32_t y = std::max(top - 1, 0) + i * bh; y < std::min(RH, top + 1 + (i + 1) * bh); ++y)
                        for (int32_t x = std::max(left - 1, 0) + j * bw; x < std::min(RW, left + 1 + (j + 1) * bw);
                             ++x, ++n)
                        {
                            const int32_t block = y * RW + x;
                            Block b{0, 0, rgbs->cells[5 * block + 4], true, luma[block]};
                            const uint32_t fv1 = c.fv1[cell], fv2 = c.fv2 != nullptr ? c.fv2[cell] : 0;
                            // The false leaves the unsaturated sums at 0 in this path. The focus
                            // values copied from the grid are put back after the call.
                            AddBlock(c, cell, b, false);
                            c.fv1[cell] = fv1;
                            if (c.fv2 != nullptr)
                                c.fv2[cell] = fv2;
                        }
                    // The mean over the blocks gathered for the cell.
                    c.saturation[cell] = n != 0 ? c.saturation[cell] / n : 0;
                }
    }
    // Without a PDAF grid this call changes nothing, and pdaf_a keeps what it held before.
    ka_ulo_af_gather_pdaf(rgbs, pdaf, &r, c.pdaf_a);
    return &c;
}
