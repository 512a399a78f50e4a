// The sampling mesh: lens-distortion tables, the coarse warped grid with its border clamps, the fine grid, the
// fixed-point grids and their check against the warp engine's limits.
#include "dvs/dvs_state.h"

#include "imath/ka_ulo_geometry.h"

#include "ulo/tuning/ka_cmc.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
// Zeroed memory from calloc, to be released with free. A failure clears *ok and a success leaves
// it alone, so a run of allocations can share one flag and be checked once at the end.
template <typename T> T *AllocArray(uint64_t count, bool *ok)
{
    auto *p = static_cast<T *>(calloc(count, sizeof(T)));
    if (p == nullptr)
        *ok = false;
    return p;
}

// Reads through memcpy because the records put 16-bit fields at addresses that need not be
// aligned. The bytes are taken in host order.
uint16_t GetU16(const uint8_t *p)
{
    uint16_t v;
    memcpy(&v, p, 2);
    return v;
}

// The footprint a grid may have: at least one vertex, at most the state's buffers, a step to divide by.
bool GridShapeValid(int32_t width, int32_t height, uint32_t step_x, uint32_t step_y)
{
    // The signs are checked first so that a negative size can't turn into a huge unsigned one, and
    // the product is taken in 64 bits so that it can't wrap below the limit.
    return width >= 1 && height >= 1 &&
           static_cast<uint64_t>(width) * static_cast<uint64_t>(height) <= ka_dvs_max_grid_vertices && step_x != 0 &&
           step_y != 0;
}

// Bilinear blend of a width x height table at grid position (gx, gy), the indices clamped to the table.
template <typename Fetch> float Bilinear(int32_t width, int32_t height, float gx, float gy, Fetch value)
{
    // The float is clamped before the cast because converting a value outside the int range is
    // undefined. The caller has to keep NaN out, which Lookup does with its isfinite test.
    const int32_t i0 = std::clamp(static_cast<int32_t>(std::clamp(gx, -1e6f, 1e6f)), 0, width - 1);
    const int32_t j0 = std::clamp(static_cast<int32_t>(std::clamp(gy, -1e6f, 1e6f)), 0, height - 1);
    const int32_t i1 = std::min(i0 + 1, width - 1), j1 = std::min(j0 + 1, height - 1);
    // The fraction is taken from the clamped index and isn't clamped itself. Left of the table gx
    // = -0.5 gives fx = -0.5 and the first cell is extended linearly; past the last column i0 and
    // i1 are equal, so the edge value is held.
    const float fx = gx - static_cast<float>(i0), fy = gy - static_cast<float>(j0);
    const float top = value(j0 * width + i0) * (1 - fx) + value(j0 * width + i1) * fx;
    const float bottom = value(j1 * width + i0) * (1 - fx) + value(j1 * width + i1) * fx;
    return top * (1 - fy) + bottom * fy;
}

// Only the shape of a grid, without its values, so that Lookup can serve both the float tables of
// the mesh and the fixed-point tables of the lens record through the fetch functions it is given.
struct LookupGrid
{
    uint16_t origin_x, origin_y;
    int32_t width, height;
    uint16_t step_x, step_y;
};

// Turns (x, y) into a table position, blends the two tables there and scales the result from
// sensor pixels to the caller's units. An empty grid, a zero step or window, a tiny scale or a
// position that isn't finite gives zero displacement, not an error.
template <typename FetchX, typename FetchY>
void Lookup(const ka_dvs_state *s, const LookupGrid &g, float x, float y, float scale, float *dx, float *dy, FetchX fx,
            FetchY fy)
{
    *dx = *dy = 0.0f;
    const ka_dvs_window &w = s->mesh.sensor_window;
    if (g.width < 1 || g.height < 1 || g.step_x == 0 || g.step_y == 0 || !(std::fabs(scale) >= dvs_eps) ||
        w.width == 0 || w.height == 0)
        return;
    // Ratio of input size to sensor window, since origin and steps are in sensor pixels. With an
    // input 2000 wide, a window 4000 wide at 0, origin 100 and step 64, sx is 0.5 and x = 82 gives
    // (82 - 50) / 32 = column 1.
    const float sx = static_cast<float>(s->in_width) / static_cast<float>(w.width);
    const float sy = static_cast<float>(s->in_height) / static_cast<float>(w.height);
    const float ox = static_cast<float>(w.x + g.origin_x), oy = static_cast<float>(w.y + g.origin_y);
    const float gx = (x - ox * sx) / (g.step_x * sx), gy = (y - oy * sy) / (g.step_y * sy);
    if (!std::isfinite(gx) || !std::isfinite(gy))
        return;
    *dx = Bilinear(g.width, g.height, gx, gy, fx) * sx / (2 * scale);
    *dy = Bilinear(g.width, g.height, gx, gy, fy) * sy / (2 * scale);
}

// Clears each pointer after freeing it, so a second call does nothing and dvs_mesh_setup can start
// from it. An array added to dvs_mesh_setup has to be listed here too, or it leaks on the next
// setup.
void FreeMeshArrays(dvs_mesh *m)
{
    float **floats[] = {&m->grid_x, &m->grid_y, &m->warped_x, &m->warped_y, &m->fine_warped_x, &m->fine_warped_y};
    int32_t **ints[] = {&m->fine_fixed_x, &m->fine_fixed_y, &m->coarse_fixed_x, &m->coarse_fixed_y,
                        &m->good_fine_x,  &m->good_fine_y,  &m->good_coarse_x,  &m->good_coarse_y};
    for (float **p : floats)
    {
        free(*p);
        *p = nullptr;
    }
    for (int32_t **p : ints)
    {
        free(*p);
        *p = nullptr;
    }
}

// 8 fraction bits, truncated; a vertex far past the output edge saturates instead of overflowing.
int32_t ToFixed(float v)
{
    // 2147483520 is the largest float below 2^31; a bound of 2147483647 would round up to 2^31 and
    // overflow the cast. As an example, 10.3 gives 2636.8 and is stored as 2636.
    return static_cast<int32_t>(std::clamp(256.0f * v, -2147483520.0f, 2147483520.0f));
}

// std::llround of a value from 0 to below 2^62 without the library call: the whole part and one more where the
// fraction, exact as the difference of the value and its whole part, is a half or above.
int64_t RoundNonNegative(float v)
{
    const auto whole = static_cast<int64_t>(v);
    return whole + (v - static_cast<float>(whole) >= 0.5f ? 1 : 0);
}

// 16 stays 16 and 17 becomes 32; anything up to 1, negatives included, gives 1. Stopping at 2^30
// keeps the shift from running out of bits for huge values.
uint32_t PowerOfTwoAtLeast(int64_t v)
{
    uint32_t p = 1;
    while (p < v && p < (1u << 30))
        p <<= 1;
    return p;
}

// Values at output positions j = 0, step, 2 step, ... of cell_size along an edge from a to b (8 fraction bits):
// a + (b - a) j / cell_size, the quotient truncated. Each position advances by the quotient and remainder of one
// step instead of dividing again: |b - a| j / cell_size gains step's quotient, and one more when the remainders
// add up to a whole cell.
struct EdgeWalk
{
    // From 0 to 10 over a cell of 4 with step 1, q and r are both 2, and the points are 0, 2, 5,
    // 7. The distance is kept as a magnitude with a separate sign, so truncation is towards the
    // start point in both directions.
    int64_t a, sign, q, r, cell, whole = 0, part = 0;

    EdgeWalk(int64_t from, int64_t to, uint32_t step, uint32_t cell_size)
        : a(from), sign(to < from ? -1 : 1), q(std::llabs(to - from) * step / cell_size),
          r(std::llabs(to - from) * step % cell_size), cell(cell_size)
    {
    }
    int64_t Point() const
    {
        return a + sign * whole;
    }
    void Next()
    {
        whole += q;
        part += r;
        // part and r are both below cell, so their sum is below two cells and one subtraction is
        // enough.
        if (part >= cell)
        {
            part -= cell;
            ++whole;
        }
    }
};

// Whole-pixel distance between two edge points plus the guard; a whole-pixel far point beyond the near one needs
// one pixel less.
int64_t SpanWithGuard(int64_t near_edge, int64_t far_edge, int64_t guard)
{
    // With guard 0, near 0 and far 512 give 2, while far 600 gives 3 because the started pixel
    // counts. Equal points still take one pixel.
    const int64_t distance = std::llabs(far_edge - near_edge) >> 8;
    return distance + guard + ((far_edge & 255) == 0 && far_edge > near_edge ? 0 : 1);
}
} // namespace

// Copies the lens tables out of the parsed record into memory owned by s->lens. Lens data is
// optional: a missing record, an unusable grid shape or a failed allocation all return ka_err_none
// and attach no tables, and dvs_lens_grid_update accepts a null record.
ka_err dvs_copy_lens_record(ka_dvs_state *s, const ka_cmc *cmc)
{
    if (cmc == nullptr || cmc->record_22 == nullptr || cmc->record_22->record == nullptr)
        return ka_err_none;
    const ka_cmc_record_22 &f = *cmc->record_22;
    const uint8_t *r = f.record;
    // The sizes are read as signed, so 0xFFFF becomes -1 and GridShapeValid turns it down.
    const auto width = static_cast<int16_t>(GetU16(r + 12)), height = static_cast<int16_t>(GetU16(r + 14));
    const uint16_t step_x = GetU16(r + 16), step_y = GetU16(r + 18);
    if (!GridShapeValid(width, height, step_x, step_y))
        return ka_err_none;
    auto *lens = static_cast<dvs_lens_record *>(calloc(1, sizeof(dvs_lens_record)));
    if (lens == nullptr)
        return ka_err_none;
    lens->origin_x = GetU16(r + 8);
    lens->origin_y = GetU16(r + 10);
    lens->width = width;
    lens->height = height;
    lens->step_x = step_x;
    lens->step_y = step_y;
    const uint64_t count = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    bool ok = true;
    // With no entries nothing is allocated, because calloc may return null for a count of zero and
    // that would look like a failure.
    lens->tables = f.num_entries != 0 ? AllocArray<dvs_lens_table>(f.num_entries, &ok) : nullptr;
    // The parser checked that every entry {u16 key, i32 dx[count], i32 dy[count]} lies inside the record.
    const uint8_t *entry = f.entries;
    // The count is set before the tables are filled. If a later allocation fails, the entries not
    // reached are still zeroed and dvs_free_lens_record passes null to free for them, which is
    // harmless.
    lens->table_count = ok ? f.num_entries : 0;
    for (uint16_t t = 0; ok && t < f.num_entries; ++t)
    {
        dvs_lens_table &table = lens->tables[t];
        table.key = GetU16(entry);
        table.dx = AllocArray<int32_t>(count, &ok);
        table.dy = AllocArray<int32_t>(count, &ok);
        if (!ok)
            break;
        // For 17 x 13 vertices count is 221, so dx starts at byte 2, dy at 886, and the next entry
        // at 1770. The two-byte key leaves the values unaligned, hence memcpy.
        memcpy(table.dx, entry + 2, count * 4);
        memcpy(table.dy, entry + 2 + count * 4, count * 4);
        entry += 2 + count * 8;
    }
    // Attached before the result is checked, because dvs_free_lens_record reaches a half-filled
    // record only through s.
    s->lens = lens;
    if (!ok)
        dvs_free_lens_record(s);
    return ka_err_none;
}

// Releases from the inside out: the arrays of each table, the table list, then the record. The
// pointer is cleared so that a repeated call returns at once and later users see that there is no
// lens data.
void dvs_free_lens_record(ka_dvs_state *s)
{
    if (s->lens == nullptr)
        return;
    for (uint32_t t = 0; s->lens->tables != nullptr && t < s->lens->table_count; ++t)
    {
        free(s->lens->tables[t].dx);
        free(s->lens->tables[t].dy);
    }
    free(s->lens->tables);
    free(s->lens);
    s->lens = nullptr;
}

// Frees the arrays only; the sizes and settings in m stay, so dvs_mesh_setup must run again before
// a grid can be built.
void dvs_mesh_free(dvs_mesh *m)
{
    FreeMeshArrays(m);
}

// Sizes the coarse and fine grids, allocates them and fills in the unwarped vertices. cell_check
// and fixed_point must be set beforehand, since they decide which arrays exist. Bad arguments
// leave the old mesh untouched; running out of memory leaves it with no arrays.
ka_err dvs_mesh_setup(dvs_mesh *m, int32_t offset_x, int32_t offset_y, uint32_t fine_cell_width,
                      uint32_t fine_cell_height, uint32_t cell_width, uint32_t cell_height, uint32_t in_width,
                      uint32_t in_height, uint32_t out_width, uint32_t out_height, float inv_zoom)
{
    // Requiring twice the cell to be at least one fine cell keeps kx and ky at 1 or more; both are
    // divisors later. 2ull keeps the doubling from wrapping.
    if (fine_cell_width == 0 || fine_cell_height == 0 || cell_width == 0 || cell_height == 0 || in_width == 0 ||
        in_height == 0 || out_width == 0 || out_height == 0 || 2ull * cell_width < fine_cell_width ||
        2ull * cell_height < fine_cell_height)
        return ka_err_argument;
    FreeMeshArrays(m);
    m->offset_x = offset_x;
    m->offset_y = offset_y;
    m->inv_zoom = inv_zoom;
    // Rounded up so the cells cover the whole output. An output of 1080 with cells of 64 takes 17
    // rows, which reach 1088, so the last vertices can lie past the edge; dvs_build_grid treats
    // those separately.
    m->grid_cols = (out_width + cell_width - 1) / cell_width;
    m->grid_rows = (out_height + cell_height - 1) / cell_height;
    // Fine cells per coarse cell, with the coarse cell doubled because the fine grid is in pixels
    // of twice the resolution. A cell of 64 and a fine cell of 32 give 4.
    m->kx = 2 * cell_width / fine_cell_width;
    m->ky = 2 * cell_height / fine_cell_height;
    m->fine_cols = m->kx * m->grid_cols;
    m->fine_rows = m->ky * m->grid_rows;
    m->fine_cell_width = fine_cell_width;
    m->fine_cell_height = fine_cell_height;
    m->cell_width = cell_width;
    m->cell_height = cell_height;
    // Half the input diagonal, 2500 for 4000 x 3000. Grid coordinates are divided by it, so the
    // input corners lie at distance 1 from the centre whatever the resolution.
    m->pixel_scale =
        0.5f * std::sqrt(static_cast<float>(in_width) * in_width + static_cast<float>(in_height) * in_height);
    m->grid_center_x = static_cast<float>(in_width / 2);
    m->grid_center_y = static_cast<float>(in_height / 2);
    m->in_width = in_width;
    m->in_height = in_height;
    m->out_width = out_width;
    m->out_height = out_height;

    // One more vertex than cells in each direction, multiplied in 64 bits.
    const uint64_t coarse = static_cast<uint64_t>(m->grid_cols + 1) * (m->grid_rows + 1);
    const uint64_t fine = static_cast<uint64_t>(m->fine_cols + 1) * (m->fine_rows + 1);
    // The cell check works towards fixed-point grids, so it needs them as well. dvs_build_grid
    // uses the same condition to decide whether to write these arrays, and the two must stay in
    // step.
    const bool fixed = m->cell_check == 1 || m->fixed_point;
    bool ok = true;
    m->grid_x = AllocArray<float>(coarse, &ok);
    m->grid_y = AllocArray<float>(coarse, &ok);
    m->warped_x = AllocArray<float>(coarse, &ok);
    m->warped_y = AllocArray<float>(coarse, &ok);
    if (fixed)
    {
        m->fine_warped_x = AllocArray<float>(fine, &ok);
        m->fine_warped_y = AllocArray<float>(fine, &ok);
        m->fine_fixed_x = AllocArray<int32_t>(fine, &ok);
        m->fine_fixed_y = AllocArray<int32_t>(fine, &ok);
        m->coarse_fixed_x = AllocArray<int32_t>(coarse, &ok);
        m->coarse_fixed_y = AllocArray<int32_t>(coarse, &ok);
    }
    // Holds the last grid that passed dvs_validate_grid, used in place of one that fails.
    if (m->cell_check == 1)
    {
        m->good_fine_x = AllocArray<int32_t>(fine, &ok);
        m->good_fine_y = AllocArray<int32_t>(fine, &ok);
        m->good_coarse_x = AllocArray<int32_t>(coarse, &ok);
        m->good_coarse_y = AllocArray<int32_t>(coarse, &ok);
    }
    if (!ok)
    {
        FreeMeshArrays(m);
        return ka_err_nomemory;
    }
    const float s = m->pixel_scale;
    const int32_t half_w = static_cast<int32_t>(out_width / 2), half_h = static_cast<int32_t>(out_height / 2);
    for (uint32_t r = 0; r <= m->grid_rows; ++r)
        for (uint32_t c = 0; c <= m->grid_cols; ++c)
        {
            const uint64_t i = static_cast<uint64_t>(r) * (m->grid_cols + 1) + c;
            // Computed in signed 64 bits because vertices left of the centre are negative. With an
            // output of 1920 and a scale of 2500, the first column is -960 / 2500 = -0.384.
            m->grid_x[i] = static_cast<float>(static_cast<int64_t>(c) * cell_width - half_w) / s;
            m->grid_y[i] = static_cast<float>(static_cast<int64_t>(r) * cell_height - half_h) / s;
            // The fall-back starts as the unwarped grid, so its contents are meaningful before any
            // grid has been accepted.
            if (m->good_coarse_x != nullptr)
            {
                m->good_coarse_x[i] = ToFixed(s * m->grid_x[i] + m->grid_center_x);
                m->good_coarse_y[i] = ToFixed(s * m->grid_y[i] + m->grid_center_y);
            }
        }
    // The first fall-back fine grid is the unwarped one in the fine grid's own full-resolution pixels.
    if (m->good_fine_x != nullptr)
        for (uint32_t r = 0; r <= m->fine_rows; ++r)
            for (uint32_t c = 0; c <= m->fine_cols; ++c)
            {
                const uint64_t i = static_cast<uint64_t>(r) * (m->fine_cols + 1) + c;
                const float x = static_cast<float>(c) * cell_width / m->kx - half_w + m->grid_center_x;
                const float y = static_cast<float>(r) * cell_height / m->ky - half_h + m->grid_center_y;
                // Doubled to match the fine grid that dvs_build_grid writes, whose blend also ends
                // in a factor of two.
                m->good_fine_x[i] = ToFixed(2.0f * x);
                m->good_fine_y[i] = ToFixed(2.0f * y);
            }
    // With dx null, dvs_build_grid applies no lens displacement until a grid is set again.
    // Clearing user_grid lets dvs_lens_grid_update write one.
    m->distortion_grid = {};
    m->user_grid = 0;
    m->lens_key = 32768;
    return ka_err_none;
}

// Builds the distortion grid for a key by blending the two lens tables whose keys enclose it. When
// any of the first checks fails the present grid stays as it is, and a grid marked by user_grid is
// not replaced.
void dvs_lens_grid_update(dvs_mesh *m, const dvs_lens_record *lens, uint16_t key)
{
    // A grid as large as the buffer is not taken; a zero step is no reason to keep the old grid (the lookup gives no
    // displacement for it).
    if (lens == nullptr || lens->table_count == 0 || m->user_grid == 1 || lens->width < 1 || lens->height < 1 ||
        static_cast<uint32_t>(lens->width) * static_cast<uint32_t>(lens->height) >= ka_dvs_max_grid_vertices ||
        std::abs(static_cast<int32_t>(key) - static_cast<int32_t>(m->lens_key)) < 2)
        return;
    // Stored only when a grid is taken, so slow drift is still followed: after 500, key 501 is
    // skipped and 502 rebuilds the grid, being two away from the last one used.
    m->lens_key = key;
    // Finds the nearest key on each side in one pass, so the tables need no particular order. A
    // table with exactly this key becomes both.
    const dvs_lens_table *lower = nullptr, *upper = nullptr;
    for (uint32_t t = 0; t < lens->table_count; ++t)
    {
        const dvs_lens_table &table = lens->tables[t];
        if (table.key <= key && (lower == nullptr || table.key > lower->key))
            lower = &table;
        if (table.key >= key && (upper == nullptr || table.key < upper->key))
            upper = &table;
    }
    // A key outside the range of the tables uses the end table for both sides. As there is at
    // least one table, one of the two was found.
    if (lower == nullptr)
        lower = upper;
    if (upper == nullptr)
        upper = lower;
    m->distortion_grid.origin_x = lens->origin_x;
    m->distortion_grid.origin_y = lens->origin_y;
    m->distortion_grid.width = lens->width;
    m->distortion_grid.height = lens->height;
    m->distortion_grid.step_x = lens->step_x;
    m->distortion_grid.step_y = lens->step_y;
    m->distortion_grid.dx = m->distortion_dx;
    m->distortion_grid.dy = m->distortion_dy;
    const uint32_t count = static_cast<uint32_t>(lens->width) * static_cast<uint32_t>(lens->height);
    // Between keys 100 and 200, key 150 gives a fraction of 128, and values 1000 and 2000 blend to
    // 1500. The division is reached only with the key strictly between the two, so the difference
    // of the keys isn't zero, even when both sides are the same table.
    const auto blend = [&](int32_t lo, int32_t hi) -> int32_t {
        if (key >= upper->key)
            return hi;
        if (key > lower->key)
        {
            const int64_t frac = static_cast<int64_t>(key - lower->key) * 256 / (upper->key - lower->key);
            return static_cast<int32_t>((static_cast<int64_t>(lo) * 256 + frac * (static_cast<int64_t>(hi) - lo)) >> 8);
        }
        return lo;
    };
    for (uint32_t i = 0; i < count; ++i)
    {
        // The factor is 1/65536: the tables have 16 fraction bits, so a stored 65536 is a
        // displacement of 1.0.
        m->distortion_dx[i] = static_cast<float>(blend(lower->dx[i], upper->dx[i])) * 1.5258789e-5f;
        m->distortion_dy[i] = static_cast<float>(blend(lower->dy[i], upper->dy[i])) * 1.5258789e-5f;
    }
}

// Position and result are in different units. dvs_build_grid passes x and y in doubled input
// pixels, while the result is divided by 2 * scale and can be added to its normalised coordinates
// directly.
void dvs_distortion_lookup(const ka_dvs_state *s, const ka_dvs_distortion_grid *g, float x, float y, float scale,
                           float *dx, float *dy)
{
    *dx = *dy = 0.0f;
    if (g == nullptr || g->dx == nullptr || g->dy == nullptr)
        return;
    const LookupGrid lg{g->origin_x, g->origin_y, g->width, g->height, g->step_x, g->step_y};
    Lookup(
        s, lg, x, y, scale, dx, dy, [g](int32_t i) { return g->dx[i]; }, [g](int32_t i) { return g->dy[i]; });
}

// Finds how far the lens tables push points outwards near the frame border. Taking the largest
// value over all tables makes the margins independent of the key in use, so they needn't be
// measured again when it changes.
void dvs_measure_distortion_margins(ka_dvs_state *s)
{
    s->distortion_margin_x = s->distortion_margin_y = 0.0f;
    const dvs_lens_record *lens = s->lens;
    if (lens == nullptr)
        return;
    const LookupGrid lg{lens->origin_x, lens->origin_y, lens->width, lens->height, lens->step_x, lens->step_y};
    const float w = static_cast<float>(s->in_width), h = static_cast<float>(s->in_height);
    const float mx = static_cast<float>(s->margin_x), my = static_cast<float>(s->margin_y);
    // Probe positions in doubled pixels. A width of 1000 and a margin of 100 give 100, 1900 and
    // 900.
    const float xs[3] = {mx, 2 * w - mx, w - mx}, ys[3] = {my, 2 * h - my, h - my};
    for (uint32_t t = 0; t < lens->table_count; ++t)
    {
        const dvs_lens_table &table = lens->tables[t];
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b)
            {
                // Only the first two positions on each axis are measured below, so this pair would
                // add nothing.
                if (a == 2 && b == 2)
                    continue;
                float dx, dy;
                // A scale of 0.5 makes the divisor in Lookup 1, so the displacement stays in
                // doubled pixels; dvs_build_grid halves the margins when it uses them.
                Lookup(
                    s, lg, xs[a], ys[b], 0.5f, &dx, &dy,
                    [&table](int32_t i) { return static_cast<float>(table.dx[i]) * 1.5258789e-5f; },
                    [&table](int32_t i) { return static_cast<float>(table.dy[i]) * 1.5258789e-5f; });
                // On the left, outwards is negative, hence the sign change. Starting from 0 means
                // an inward displacement never makes a margin negative.
                if (a == 0)
                    s->distortion_margin_x = std::max(s->distortion_margin_x, -dx);
                if (a == 1)
                    s->distortion_margin_x = std::max(s->distortion_margin_x, dx);
                if (b == 0)
                    s->distortion_margin_y = std::max(s->distortion_margin_y, -dy);
                if (b == 1)
                    s->distortion_margin_y = std::max(s->distortion_margin_y, dy);
            }
    }
}

// Prepares one grid row, with y in normalised units from the centre. Modes 6 and 110 rewrite the
// matrix for each row; the others leave it as it came in, and apart from 210 they return a skew
// that grows with y, for the caller to add to the vertex.
void dvs_row_transform(ka_dvs_state *s, float y, float matrix[9], float *dx, float *dy)
{
    *dx = *dy = 0.0f;
    if (s->stream_mode == 6 || s->stream_mode == 110)
    {
        // The correction seen by this row, which the rolling shutter read later than the frame start.
        float q_row[4] = {0, 0, 0, 1}, t[4], q[4];
        dvs_rotation_at_row(s, y, q_row);
        dvs_quat_multiply(t, q_row, s->q_correction);
        dvs_quat_conjugate(q, t);
        dvs_quat_soft_limit(q, s->limit_angle, 4);
        dvs_gyro_homography(s, q, matrix);
        return;
    }
    // This mode has one homography for the whole frame, which dvs_build_grid has put in the matrix
    // before the first row.
    if (s->stream_mode == 210)
        return;
    *dx = y * s->rs_skew_x;
    *dy = y * s->rs_skew_y;
}

// The homography of the time at which the rolling shutter read the point (X, Y), found between the two line
// records that enclose it.
void dvs_line_record_homography(ka_dvs_state *s, float x, float y, float matrix[9])
{
    // The count is capped so that the search can't run past the record buffer.
    const uint32_t k = std::min(s->rs_record_count, dvs_rs_record_capacity);
    const ka_ulo_point p{x, y, 0};
    auto record = [s](uint32_t i) {
        // Records lie at a fixed stride, each a segment with a 64-bit time directly behind it. The
        // time is copied out because its address needn't be aligned.
        return reinterpret_cast<const ka_ulo_segment *>(s->rs_records + static_cast<size_t>(i) * dvs_rs_record_size);
    };
    auto time = [s](uint32_t i) {
        uint64_t t;
        memcpy(&t, s->rs_records + static_cast<size_t>(i) * dvs_rs_record_size + sizeof(ka_ulo_segment), sizeof(t));
        return t;
    };
    // Stops at the first line the point is not to the right of, so the point lies between records
    // i - 1 and i. This relies on the records being in the order of the readout.
    uint32_t i = 0;
    while (i < k && ka_ulo_point_right_of_line(record(i), &p) == 0)
        ++i;
    uint64_t t;
    // Without records, or ahead of the first line, the point takes the start of the frame; beyond
    // the last line it takes the end.
    if (s->rs_records == nullptr || k == 0 || i == 0)
        t = s->t_frame_start;
    else if (i == k)
        t = s->t_frame_end;
    else
    {
        const ka_ulo_segment *a = record(i - 1), *b = record(i);
        // The sine is capped at 1 because rounding can push it slightly above, and asin would then
        // return NaN.
        const float angle =
            std::asin(std::min(1.0f, std::fabs(ka_ulo_segment_angle_sin(a, b)))) * 180.0f / static_cast<float>(M_PI);
        float f = 0.0f;
        // Nearly parallel lines meet very far away, if at all, so the share is measured along the
        // vertical at x instead. With the lines at 10 and 20 and the point at 14, f is 0.4.
        if (angle <= 2.0f)
        {
            const float ya = a->slope * x + a->intercept, yb = b->slope * x + b->intercept;
            f = std::fabs(yb - ya) >= dvs_eps ? (y - ya) / (yb - ya) : 0.0f;
        }
        else
        {
            // Otherwise the share is an angle: from line a to the line joining the intersection
            // and the point, divided by the full angle between a and b.
            ka_ulo_point q{x, y, 0};
            ka_ulo_line_intersection(a, b, &q);
            ka_ulo_segment qp;
            ka_ulo_segment_init(&q, &p, &qp);
            f = std::asin(std::min(1.0f, std::fabs(ka_ulo_segment_angle_sin(a, &qp)))) * 180.0f /
                static_cast<float>(M_PI) / angle;
        }
        // A point between two lines was read between their times.
        f = std::isfinite(f) ? std::clamp(f, 0.0f, 1.0f) : 0.0f;
        const double ta = static_cast<double>(time(i - 1)), tb = static_cast<double>(time(i));
        const double ti = ta * (1 - f) + tb * f;
        // 1.8e19 is just below 2^64, so the cast stays in range; a time outside the bounds falls
        // back to the end of the frame.
        t = ti > 0 && ti < 1.8e19 ? static_cast<uint64_t>(ti) : s->t_frame_end;
    }
    const double span = static_cast<double>(s->t_frame_end) - static_cast<double>(s->t_frame_start);
    const double frac = span > 0 ? (static_cast<double>(t) - static_cast<double>(s->t_frame_start)) / span : 0.0;
    // The time becomes a row in the units of grid_y, with the middle of the frame at 0. For a
    // height of 3000 and a scale of 2500, a fraction of 0.25 gives -0.3. An empty or reversed time
    // span counts as the start.
    const float row = static_cast<float>((frac - 0.5) * s->in_height / s->mesh.pixel_scale);
    float q_row[4] = {0, 0, 0, 1}, c[4], q[4];
    dvs_rotation_at_row(s, row, q_row);
    dvs_quat_multiply(c, q_row, s->q_correction);
    dvs_quat_conjugate(q, c);
    dvs_gyro_homography(s, q, matrix);
}

// Warps every coarse vertex through zoom, region, homography, lens displacement and border clamps,
// then derives the fine and fixed-point grids and checks them. dvs_mesh_setup must have succeeded
// first. Vertices are visited row by row from the top left, because the edge handling reads the
// finished neighbours to the left and above.
ka_err dvs_build_grid(ka_dvs_state *s)
{
    dvs_mesh &m = s->mesh;
    const float sc = m.pixel_scale;
    // Written as a negated comparison so that NaN is refused together with values near zero; the
    // other divisor checks here do the same.
    if (!(std::fabs(sc) >= dvs_eps) || m.grid_x == nullptr)
        return ka_err_argument;
    const float cx = m.grid_center_x, cy = m.grid_center_y;
    // The border the clamps keep is the one the configuration sized the grid for.
    const int32_t margin_x = m.margin_x, margin_y = m.margin_y;
    float x_step = 0.0f, y_step = 0.0f, zf = m.zoom_floor;
    if (m.roi_mode == ka_dvs_roi_rectangle || m.roi_mode == ka_dvs_roi_center)
    {
        int32_t room_x = 0, room_y = 0;
        if (m.roi_mode == ka_dvs_roi_rectangle)
        {
            dvs_roi_rect_room(s, &room_x, &room_y);
            // Input pixels per output pixel inside the rectangle: 800 pixels shown on an output of
            // 1600 give 0.5.
            x_step = static_cast<float>(m.roi_rect.right - m.roi_rect.left) / static_cast<float>(m.out_width);
            y_step = static_cast<float>(m.roi_rect.bottom - m.roi_rect.top) / static_cast<float>(m.out_height);
        }
        else if (dvs_roi_center_room(s, &room_x, &room_y) != ka_err_none)
            return ka_err_argument;
        if (!(std::fabs(cx) >= dvs_eps) || !(std::fabs(cy) >= dvs_eps))
            return ka_err_argument;
        // The zoom floor is raised where the room and the distortion margin call for it, and isn't
        // below 1. With cx 1000, a margin of 200 and room of 50, it is (100 + 1000 - 50) / 1000 =
        // 1.05.
        zf = std::max({1.0f, (s->distortion_margin_x / 2 + cx - static_cast<float>(room_x)) / cx,
                       (s->distortion_margin_y / 2 + cy - static_cast<float>(room_y)) / cy});
    }
    if (!(std::fabs(zf) >= dvs_eps))
        return ka_err_argument;
    const float z = 1.0f / zf;

    // Where the right and bottom output edges lie before warping, in input pixels. With an input
    // of 4000 and an output of 3600 the right edge is at 2000 - 1800 + 3600 = 3800.
    const float edge_x = sc * m.grid_x[0] + cx + static_cast<float>(m.out_width);
    const float edge_y = sc * m.grid_y[0] + cy + static_cast<float>(m.out_height);
    // Half the margin is kept free on each side, shifted by the input window. A margin of 200, a
    // window at 16 and an input of 4000 allow 116 to 3916.
    const float lower_x = static_cast<float>(int64_t{margin_x / 2} + m.input_window.x);
    const float lower_y = static_cast<float>(int64_t{margin_y / 2} + m.input_window.y);
    const float limit_x = static_cast<float>(static_cast<int64_t>(m.in_width) - margin_x / 2 + m.input_window.x);
    const float limit_y = static_cast<float>(static_cast<int64_t>(m.in_height) - margin_y / 2 + m.input_window.y);

    // The base matrix for modes in which dvs_row_transform writes none. Mode 210 then overwrites
    // it, so the copy has to come first.
    memcpy(m.transform, s->output_matrix, sizeof(m.transform));
    if (s->stream_mode == 210)
        dvs_synthetic_rotation_homography(s, m.transform);
    const bool rect_x = m.roi_mode == ka_dvs_roi_rectangle && m.roi_rect.right != 0;
    const bool rect_y = m.roi_mode == ka_dvs_roi_rectangle && m.roi_rect.bottom != 0;
    const bool fixed = m.cell_check == 1 || m.fixed_point;
    const uint32_t cols = m.grid_cols + 1;
    for (uint32_t r = 0; r <= m.grid_rows; ++r)
    {
        float y = m.grid_y[static_cast<uint64_t>(r) * cols];
        // Maps the row's output pixel into the rectangle and back to normalised units. With top
        // 100, cells of 64 and a step of 0.5, row 2 lands on pixel 164.
        if (rect_y)
            y = (static_cast<float>(r * m.cell_height) * y_step + static_cast<float>(m.roi_rect.top) - cy) / sc;
        float dx, dy;
        dvs_row_transform(s, y, m.transform, &dx, &dy);
        for (uint32_t c = 0; c < cols; ++c)
        {
            const uint64_t i = static_cast<uint64_t>(r) * cols + c;
            float x = m.grid_x[i];
            if (rect_x)
                x = (static_cast<float>(c * m.cell_width) * x_step + static_cast<float>(m.roi_rect.left) - cx) / sc;
            float X = (x + dx) * z, Y = (y + dy) * z;
            // Only the whole frame and the centred region are zoomed; a mode the library does not know takes the
            // frame as it is, as the translation limits do.
            if (m.roi_mode == ka_dvs_roi_none || m.roi_mode == ka_dvs_roi_center)
            {
                X = X * m.inv_zoom * m.grid_scale_x;
                Y = Y * m.inv_zoom * m.grid_scale_y;
                if (m.roi_mode == ka_dvs_roi_center)
                {
                    X -= (cx - static_cast<float>(m.roi_center_clamped.x)) / sc;
                    Y -= (cy - static_cast<float>(m.roi_center_clamped.y)) / sc;
                }
            }
            // Replaces the row's matrix with one for this very point, so it needs X and Y after
            // zoom and region have been applied.
            if (s->stream_mode == 110)
                dvs_line_record_homography(s, X, Y, m.transform);
            if (s->use_case != 0)
            {
                const float *t = m.transform;
                const float w = t[6] * X + t[7] * Y + t[8];
                // Dividing by a w near zero would throw the point far away, so it is left
                // untransformed.
                if (std::fabs(w) > dvs_eps)
                {
                    // Kept in a temporary because the line for Y still needs the old X.
                    const float nx = (t[0] * X + t[1] * Y + t[2]) / w;
                    Y = (t[3] * X + t[4] * Y + t[5]) / w;
                    X = nx;
                }
            }
            if (m.distortion_enable && m.distortion_grid.dx != nullptr)
            {
                float ddx, ddy;
                dvs_distortion_lookup(s, &m.distortion_grid, 2 * (sc * X + cx), 2 * (sc * Y + cy), sc, &ddx, &ddy);
                X += ddx;
                Y += ddy;
            }
            const float window_x = static_cast<float>(m.input_window.x),
                        window_y = static_cast<float>(m.input_window.y);
            const float offset_x = static_cast<float>(m.offset_x), offset_y = static_cast<float>(m.offset_y);
            float xp = sc * X + cx + window_x + offset_x;
            float yp = sc * Y + cy + window_y + offset_y;
            // The unwarped position decides whether a vertex belongs to the output's inside or
            // lies on or past its edge; the warped one is what gets limited.
            const float xr = sc * m.grid_x[i] + cx, yr = sc * m.grid_y[i] + cy;
            // A correction that overflowed leaves the vertex where it was rather than handing the warp a NaN.
            if (!std::isfinite(xp) || !std::isfinite(yp))
            {
                xp = xr + window_x + offset_x;
                yp = yr + window_y + offset_y;
            }
            // The clamps come after the overflow fall-back, so a replaced vertex is kept within
            // the border too.
            xp = std::max(xp, lower_x);
            yp = std::max(yp, lower_y);
            // Only vertices before the output edge are clamped straight to the limit. Those on or
            // past it are handled below, where a plain clamp would bend the last cell more than
            // needed.
            if (edge_x > xr && xp != 0.0f && xp > limit_x)
                xp = limit_x;
            if (edge_y > yr && yp != 0.0f && yp > limit_y)
                yp = limit_y;
            // A vertex past the output edge: the point of the edge must stay inside, so pull the vertex back
            // along its segment from the previous vertex until the segment meets the limit at the edge.
            if (xr >= edge_x && xp > limit_x && c > 0)
            {
                const float xr_prev = sc * m.grid_x[i - 1] + cx, xp_prev = m.warped_x[i - 1],
                            yp_prev = m.warped_y[i - 1];
                if (!(std::fabs(xr - xr_prev) >= dvs_eps))
                    return ka_err_argument;
                const float x_edge = (edge_x - xr_prev) * (xp - xp_prev) / (xr - xr_prev) + xp_prev;
                if (x_edge > limit_x)
                {
                    if (!(std::fabs(x_edge - xp_prev) >= dvs_eps))
                        return ka_err_argument;
                    const float t = (limit_x - xp_prev) / (x_edge - xp_prev);
                    xp = xp_prev + t * (xp - xp_prev);
                    yp = yp_prev + t * (yp - yp_prev);
                }
            }
            // The same downwards, against the vertex above. It starts from the xp and yp that the
            // step for the right edge may already have moved.
            if (yr >= edge_y && yp > limit_y && r > 0)
            {
                const uint64_t above = i - cols;
                const float yr_prev = sc * m.grid_y[above] + cy, xp_prev = m.warped_x[above],
                            yp_prev = m.warped_y[above];
                if (!(std::fabs(yr - yr_prev) >= dvs_eps))
                    return ka_err_argument;
                const float y_edge = (edge_y - yr_prev) * (yp - yp_prev) / (yr - yr_prev) + yp_prev;
                if (y_edge > limit_y)
                {
                    if (!(std::fabs(y_edge - yp_prev) >= dvs_eps))
                        return ka_err_argument;
                    const float t = (limit_y - yp_prev) / (y_edge - yp_prev);
                    xp = xp_prev + t * (xp - xp_prev);
                    yp = yp_prev + t * (yp - yp_prev);
                }
            }
            // Stored in final form, since the next column and the next row measure their segments
            // from these values.
            m.warped_x[i] = xp;
            m.warped_y[i] = yp;
            if (fixed)
            {
                m.coarse_fixed_x[i] = ToFixed(xp);
                m.coarse_fixed_y[i] = ToFixed(yp);
            }
        }
    }
    // Without fixed-point output the fine arrays were not allocated, so nothing below may run.
    if (!fixed)
        return ka_err_none;

    const uint32_t fine_cols = m.fine_cols + 1;
    // A fine column's coarse cell and place in it are the same on every row: worked out once a grid.
    std::vector<uint32_t> cell_of(fine_cols);
    std::vector<float> place_in(fine_cols);
    for (uint32_t fc = 0; fc < fine_cols; ++fc)
    {
        // The last fine vertex belongs to the end of the last coarse cell, not to a cell beyond
        // it. With kx 4 and 30 cells, column 120 becomes cell 29 with place 1.0.
        cell_of[fc] = std::min(fc / m.kx, m.grid_cols - (m.grid_cols > 0 ? 1 : 0));
        place_in[fc] = static_cast<float>(fc) / m.kx - cell_of[fc];
    }
    for (uint32_t fr = 0; fr <= m.fine_rows; ++fr)
    {
        const uint32_t r0 = std::min(fr / m.ky, m.grid_rows - (m.grid_rows > 0 ? 1 : 0));
        const float v = static_cast<float>(fr) / m.ky - r0;
        for (uint32_t fc = 0; fc < fine_cols; ++fc)
        {
            const uint32_t c0 = cell_of[fc];
            const float u = place_in[fc];
            // The corners of the coarse cell are a top left, b top right, d bottom left and e
            // bottom right. A direction without cells repeats the same vertex, which keeps the
            // reads inside the arrays.
            const uint64_t a = static_cast<uint64_t>(r0) * cols + c0;
            const uint64_t b = a + (m.grid_cols > 0 ? 1 : 0);
            const uint64_t d = a + (m.grid_rows > 0 ? cols : 0), e = d + (m.grid_cols > 0 ? 1 : 0);
            const auto blend = [&](const float *g) {
                // Doubled because the fine grid is in pixels of twice the resolution.
                return ((g[a] * (1 - u) + g[b] * u) * (1 - v) + (g[d] * (1 - u) + g[e] * u) * v) * 2.0f;
            };
            const uint64_t i = static_cast<uint64_t>(fr) * fine_cols + fc;
            m.fine_warped_x[i] = blend(m.warped_x);
            m.fine_warped_y[i] = blend(m.warped_y);
            m.fine_fixed_x[i] = ToFixed(m.fine_warped_x[i]);
            m.fine_fixed_y[i] = ToFixed(m.fine_warped_y[i]);
        }
    }
    if (m.cell_check != 1)
        return ka_err_none;

    const uint64_t coarse_bytes = static_cast<uint64_t>(cols) * (m.grid_rows + 1) * sizeof(int32_t);
    const uint64_t fine_bytes = static_cast<uint64_t>(fine_cols) * (m.fine_rows + 1) * sizeof(int32_t);
    // An accepted grid is saved as the fall-back for later frames. Fine and coarse are copied
    // together so that the two always describe the same warp.
    if (dvs_validate_grid(&m, s->warp_mode, s->warp_interpolation, s->warp_footprint_mode))
    {
        memcpy(m.good_fine_x, m.fine_fixed_x, fine_bytes);
        memcpy(m.good_fine_y, m.fine_fixed_y, fine_bytes);
        memcpy(m.good_coarse_x, m.coarse_fixed_x, coarse_bytes);
        memcpy(m.good_coarse_y, m.coarse_fixed_y, coarse_bytes);
        return ka_err_none;
    }
    // While frame_count is 1 a rejected grid is reported to the caller instead of being replaced.
    if (s->frame_count == 1)
        return ka_err_corrupted;
    // Only the fixed-point grids are put back; the float arrays keep the values of the rejected
    // grid.
    memcpy(m.fine_fixed_x, m.good_fine_x, fine_bytes);
    memcpy(m.fine_fixed_y, m.good_fine_y, fine_bytes);
    memcpy(m.coarse_fixed_x, m.good_coarse_x, coarse_bytes);
    memcpy(m.coarse_fixed_y, m.good_coarse_y, coarse_bytes);
    return ka_err_none;
}

// Checks every coarse cell of the float grid against the engine's limits on order, step size and
// span, and returns false at the first cell that breaks one. Works in 8 fraction bits and integers
// from there on, so the result doesn't hang on float rounding.
bool dvs_validate_grid(const dvs_mesh *m, uint32_t warp_mode, uint32_t warp_interpolation, uint32_t warp_footprint_mode)
{
    // Extra pixels to allow around a sample: p follows from the interpolation setting, and g is 7
    // instead whenever a footprint mode is on.
    const int64_t p = warp_interpolation == 0 ? 0 : warp_interpolation == 1 ? 1 : 3;
    const int64_t g = warp_footprint_mode == 0 ? p : 7;
    const int64_t cw = m->cell_width, ch = m->cell_height;
    const uint32_t cols = m->grid_cols + 1;
    for (uint32_t r = 0; r < m->grid_rows; ++r)
        for (uint32_t c = 0; c < m->grid_cols; ++c)
        {
            const uint64_t i = static_cast<uint64_t>(r) * cols + c;
            const uint64_t idx[4] = {i, i + 1, i + cols, i + cols + 1}; // TL TR BL BR
            int64_t x[4], y[4];
            for (int k = 0; k < 4; ++k)
            {
                const float fx = m->warped_x[idx[k]], fy = m->warped_y[idx[k]];
                // The negated comparisons refuse NaN as well as negatives. Below 1e7 a value times
                // 256 stays under 2^32, well within what RoundNonNegative accepts.
                if (!(fx >= 0.0f) || !(fy >= 0.0f) || !(fx < 1e7f) || !(fy < 1e7f))
                    return false;
                x[k] = RoundNonNegative(fx * 256.0f); // below 2^32
                y[k] = RoundNonNegative(fy * 256.0f);
            }
            enum
            {
                TL,
                TR,
                BL,
                BR
            };
            // Refuses a cell that is folded over: its right corners may not lie left of its left
            // ones, nor its bottom corners above its top ones. Equal positions pass.
            if (x[TR] < x[TL] || x[BR] < x[BL] || y[BL] < y[TL] || y[BR] < y[TR])
                return false;
            // Rounded down to a whole pixel, so 1000 becomes 768 and the fractions survive the
            // subtraction. The two left corners are enough for x, and the two top ones for y,
            // because the order was checked just above.
            const int64_t base_x = std::min(x[TL], x[BL]) & ~int64_t{255};
            const int64_t base_y = std::min(y[TL], y[TR]) & ~int64_t{255};
            for (int k = 0; k < 4; ++k)
            {
                x[k] -= base_x;
                y[k] -= base_y;
            }
            // Input movement per output pixel in 1/256 pixel, along columns (_c) and rows (_r).
            // The limit of 1024 is thus four input pixels: an edge spanning 300 pixels over a cell
            // of 64 gives 1200 and fails in mode 1.
            const int64_t sx_c = std::max(std::llabs(x[TR] - x[TL]), std::llabs(x[BR] - x[BL])) / cw;
            const int64_t sy_c = std::max(std::llabs(y[TR] - y[TL]), std::llabs(y[BR] - y[BL])) / cw;
            const int64_t sx_r = std::max(std::llabs(x[BL] - x[TL]), std::llabs(x[BR] - x[TR])) / ch;
            const int64_t sy_r = std::max(std::llabs(y[BL] - y[TL]), std::llabs(y[BR] - y[TR])) / ch;
            if (warp_footprint_mode == 1 && (sx_c > 1024 || sy_c > 1024))
                return false;
            if (warp_footprint_mode == 2 && (sx_r > 1024 || sy_r > 1024))
                return false;
            if (warp_footprint_mode == 3 && (sx_r + sx_c > 1024 || sy_r + sy_c > 1024))
                return false;
            if (warp_mode != 0)
            {
                // Input rows the cell touches, rounded up to a power of two. A lowest point at 9
                // pixels with p = 1 needs 11 rows and counts as 16, which leaves a budget of 2048
                // / 16 - 64 = 64.
                const uint32_t rows = PowerOfTwoAtLeast(std::max(y[BL], y[BR]) / 256 + 1 + p);
                if (rows > 32)
                    return false;
                if (rows == 32 && std::max(x[TR], x[BR]) / 256 + 1 + g > 64)
                    return false;
                const int64_t budget = 2048 / rows - (rows < 32 ? 64 : 0);
                const uint32_t stride = warp_footprint_mode == 1 || warp_footprint_mode == 3 ? 2 : 1;
                // Walks the top and bottom edges together and compares their x at the same output
                // column, which is the width that column spans. The walks advance by stride just
                // as j does; changing one without the other would compare the wrong points.
                EdgeWalk top(x[TL], x[TR], stride, m->cell_width), bottom(x[BL], x[BR], stride, m->cell_width);
                for (uint32_t j = 0; j < m->cell_width; j += stride, top.Next(), bottom.Next())
                    if (SpanWithGuard(top.Point(), bottom.Point(), g) > budget)
                        return false;
            }
            else
            {
                // Here the width is rounded up to a multiple of 64 and then to a power of two. A
                // rightmost point at 70 pixels with p = 1 gives 128 and a budget of 16; beyond
                // 2048 nothing is left and the cell fails.
                const int64_t width = (std::max(x[TR], x[BR]) / 256 + 64 + p) / 64 * 64;
                const uint32_t wp = PowerOfTwoAtLeast(width);
                const int64_t budget = 2048 / wp;
                if (budget < 1 || budget > 32)
                    return false;
                const uint32_t stride = warp_footprint_mode == 2 || warp_footprint_mode == 3 ? 2 : 1;
                // The counterpart for this mode: the left and right edges are compared in y, one
                // output row after another.
                EdgeWalk left(y[TL], y[BL], stride, m->cell_height), right(y[TR], y[BR], stride, m->cell_height);
                for (uint32_t j = 0; j < m->cell_height; j += stride, left.Next(), right.Next())
                    if (SpanWithGuard(left.Point(), right.Point(), g) > budget)
                        return false;
            }
        }
    return true;
}
