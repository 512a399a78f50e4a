// Dewarp mesh to GDC tetragon lists, and the default morph.
#include "pal/ka_pal_gdc_mesh.h"
#include "cipr/ka_log.h"
#include "graph/gqmz_rundesc.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{

// Converts a dewarp mesh of chroma-plane points into the luma and chroma tetragon lists of a
// kernel payload, and builds an identity mesh. gdc_fill_tetragons reads the filter words and
// counts from the payload, so they must be written before it runs; it derives limits and offset
// and hands over to gdc_mesh_to_tetragons. That walks the mesh one point row at a time, keeping
// the previous row as the upper edge, and writes chroma tetragons directly and luma ones through
// complete_one_Y_line. gdc_write_tetragon encodes both in the layout picked by uuid. Tetragon
// coordinates are integers in 1/256 pixel. A refusal part way leaves the tetragons written so far
// in the payload.
constexpr gdc_list_layout kLayouts[] = {
    {14376, 10584, 6192, 514224, gdc_list_content::relative_arrays, 0, 6156, 6160, 0, 0, 1022256},
    {15925, 5292, 6192, 260208, gdc_list_content::relative_arrays, 0, 6156, 6160, 0, 0, 514224},
    {35089, 5292, 6192, 344880, gdc_list_content::records16, 0, 6156, 6160, 154, 40, 683568},
    {55837, 10584, 6264, 344952, gdc_list_content::records8, 8, 4, 6232, 0, 0, 683640},
    {41165, 10584, 6192, 514224, gdc_list_content::absolute_arrays, 0, 6156, 6160, 0, 0, 1024128},
};

int32_t clamp_to_int32(int64_t v)
{
    return static_cast<int32_t>(
        std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// Truncation toward zero that saturates (a NaN gives 0), as mesh values come from the caller.
int64_t trunc_of(float v)
{
    if (std::isnan(v))
    {
        return 0;
    }
    // 2147483520 is the largest float below 2^31, so larger values, infinity included, take the
    // int32 limit and never reach the cast.
    if (v >= 2147483520.0f)
    {
        return std::numeric_limits<int32_t>::max();
    }
    if (v <= -2147483520.0f)
    {
        return std::numeric_limits<int32_t>::min();
    }
    return static_cast<int64_t>(v);
}

int32_t into(int64_t v, int32_t high)
{
    // The upper bound is applied first, so a negative high gives 0. That happens when the filter
    // margin exceeds the image: width 2 with six taps gives 512 - 1280 = -768.
    return static_cast<int32_t>(std::max<int64_t>(0, std::min<int64_t>(v, high)));
}

int32_t read_i32(const uint8_t *p, uint32_t offset)
{
    int32_t v;
    // memcpy allows any byte offset, whatever the alignment of the payload.
    std::memcpy(&v, p + offset, 4);
    return v;
}

void write_u32(uint8_t *p, uint32_t offset, uint32_t v)
{
    std::memcpy(p + offset, &v, 4);
}

gdc_tetragon make_tetragon(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3,
                           int32_t y3)
{
    // Corners run upper left, upper right, lower left, lower right. The origin takes the smaller x
    // of the two left corners and the smaller y of the two upper ones, not the minimum over all
    // four.
    return {x0, y0, x1, y1, x2, y2, x3, y3, std::min(x0, x2), std::min(y0, y1)};
}

// One point row of the mesh in floats; with the extra top row, row 0 is synthesised above mesh row 0.
struct PointRows
{
    const ka_pal_dewarp_mesh &mesh;
    uint32_t points;
    uint32_t mesh_rows;
    bool extra;

    void read(uint32_t k, float *x, float *y) const
    {
        if (extra && k == 0)
        {
            const uint32_t below = mesh_rows > 1 ? 1 : 0;
            for (uint32_t i = 0; i < points; ++i)
            {
                x[i] = mesh.x[i];
                // Continues the spacing of the first two mesh rows upwards: y of 20 and 24 gives
                // 16, while 8 and 24 would give -8 and is held at 0. With a single mesh row, below
                // is 0 and the new row repeats it.
                y[i] = std::max(0.0f, 2.0f * mesh.y[i] - mesh.y[below * mesh.chroma_across + i]);
            }
            return;
        }
        const uint32_t row = extra ? k - 1 : k;
        // The stride is the mesh's own chroma_across, which may be larger than the number of
        // points used. The size_t cast keeps the product from wrapping at 32 bits.
        const float *xs = mesh.x + static_cast<size_t>(row) * mesh.chroma_across;
        const float *ys = mesh.y + static_cast<size_t>(row) * mesh.chroma_across;
        std::copy(xs, xs + points, x);
        std::copy(ys, ys + points, y);
    }
};

// One row of luma points in 1/256 luma pixel, kept as floats without the filter offset, so that
// midpoints are taken before truncation.
struct LumaRow
{
    std::vector<float> x, y;
};

// Luma points between the chroma columns when the luma grid is twice as fine across.
void fill_between_columns(LumaRow &row, uint32_t sw, uint32_t luma_points)
{
    if (sw != 2)
    {
        return;
    }
    // The even entries must already be filled, as each odd one becomes the midpoint of its
    // neighbours. The point count is odd here (twice the chroma blocks plus one), so the last
    // entry is a real mesh point.
    for (uint32_t i = 1; i + 1 < luma_points; i += 2)
    {
        row.x[i] = row.x[i - 1] + (row.x[i + 1] - row.x[i - 1]) / 2.0f;
        row.y[i] = row.y[i - 1] + (row.y[i + 1] - row.y[i - 1]) / 2.0f;
    }
}

// Holds what stays the same for all luma rows of one conversion. max_x and max_y are in 1/256
// pixel, like the coordinates they bound.
struct Band
{
    const gdc_block_config *config;
    const gdc_list_layout &layout;
    uint8_t *payload;
    uint32_t luma_across;
    int32_t offset;
    int32_t max_x, max_y;
};

// The luma tetragons of one luma row between two point rows.
int32_t complete_one_Y_line(const Band &b, uint32_t first_index, const LumaRow &upper, const LumaRow &lower)
{
    const uint32_t n = b.luma_across + 1;
    std::vector<int32_t> xt(n), yt(n), xb(n), yb(n);
    for (uint32_t i = 0; i < n; ++i)
    {
        // Offset and clamping come before the checks below, so the checks judge the positions that
        // are written, not the raw mesh.
        xt[i] = into(trunc_of(upper.x[i]) - b.offset, b.max_x);
        yt[i] = into(trunc_of(upper.y[i]) - b.offset, b.max_y);
        xb[i] = into(trunc_of(lower.x[i]) - b.offset, b.max_x);
        yb[i] = into(trunc_of(lower.y[i]) - b.offset, b.max_y);
    }
    // Checks the whole row before any of its tetragons is written.
    if (b.config != nullptr &&
        gdc_check_row_displacement(xt.data(), yt.data(), xb.data(), yb.data(), b.luma_across, *b.config) != 0)
    {
        return -1;
    }
    // Limits are in pixels and coordinates in 1/256 pixel: 154 by 40 becomes 39424 by 10240. Both
    // must be non-zero for the test to apply.
    const int64_t limit_x = int64_t{b.layout.luma_limit_x} * 256, limit_y = int64_t{b.layout.luma_limit_y} * 256;
    for (uint32_t c = 0; c < b.luma_across; ++c)
    {
        gdc_tetragon t = make_tetragon(xt[c], yt[c], xt[c + 1], yt[c + 1], xb[c], yb[c], xb[c + 1], yb[c + 1]);
        if (limit_x > 0 && limit_y > 0 &&
            (std::abs(int64_t{std::max(t.x1, t.x3)} - t.origin_x) > limit_x ||
             std::abs(int64_t{std::max(t.y2, t.y3)} - t.origin_y) > limit_y))
        {
            return -1;
        }
        const uint32_t index = first_index + c;
        if (b.config != nullptr && gdc_check_rel_tetragon_coords(&t, *b.config) != 0)
        {
            ka_log_write(0, "REZIR: ERROR: gdc_check_rel_tetragon_coords failed tg_ind %d!\n", static_cast<int>(index));
            return -1;
        }
        gdc_write_tetragon(b.layout, b.payload, true, t, index);
    }
    return 0;
}

} // namespace

const gdc_list_layout &gdc_layout_of(uint32_t uuid)
{
    for (const gdc_list_layout &l : kLayouts)
    {
        if (l.uuid == uuid)
        {
            return l;
        }
    }
    // The fallback is chosen by position, so a row inserted ahead of it in kLayouts would change
    // the layout that unlisted uuids get.
    return kLayouts[1];
}

void gdc_write_tetragon(const gdc_list_layout &layout, uint8_t *payload, bool luma, const gdc_tetragon &t,
                        uint32_t index)
{
    // An index beyond the list is dropped without an error, since writing it would run into the
    // next array, list or the payload's end. gdc_fill_tetragons compares the counts with the
    // capacity beforehand, so its grids do not get here with such an index.
    if (payload == nullptr || index >= layout.capacity)
    {
        return;
    }
    const uint32_t at = luma ? layout.luma_at : layout.chroma_at;
    // Rounds the origin down to a whole pixel, because the origin word holds whole pixels and the
    // fraction has to stay in the corners. An origin_x of 1000 gives ox = 768, an origin word of 3
    // and, for a corner at 1000, a relative 232.
    const int32_t ox = t.origin_x & ~0xFF, oy = t.origin_y & ~0xFF;
    const int32_t rel[8] = {t.x0 - ox, t.y0 - oy, t.x1 - ox, t.y1 - oy, t.x2 - ox, t.y2 - oy, t.x3 - ox, t.y3 - oy};
    const int32_t abs[8] = {t.x0, t.y0, t.x1, t.y1, t.x2, t.y2, t.x3, t.y3};
    // Distance to the farther of two right or lower corners, rounded up to whole pixels: a
    // relative 4328 gives 17. Indexes 2 and 6 are the right corners' x, 5 and 7 the lower corners'
    // y.
    const auto extent = [](const int32_t *c, int a, int b) { return (std::max(c[a], c[b]) + 255) >> 8; };
    switch (layout.content)
    {
    case gdc_list_content::relative_arrays:
    case gdc_list_content::absolute_arrays: {
        const bool relative = layout.content == gdc_list_content::relative_arrays;
        const int32_t *c = relative ? rel : abs;
        // In the absolute form the origin words are 0, so the extents are measured from the image
        // origin too.
        const int32_t words[12] = {relative ? t.origin_x >> 8 : 0,
                                   relative ? t.origin_y >> 8 : 0,
                                   extent(c, 2, 6),
                                   extent(c, 5, 7),
                                   c[0],
                                   c[1],
                                   c[2],
                                   c[3],
                                   c[4],
                                   c[5],
                                   c[6],
                                   c[7]};
        for (uint32_t k = 0; k < 12; ++k)
        {
            // One array of capacity words per field: with capacity 5292, word 2 of tetragon 0 lies
            // 42336 bytes into the list. The twelve arrays take 48 bytes per tetragon, which has
            // to match the gap between luma_at and chroma_at.
            write_u32(payload, at + 4 * (k * layout.capacity + index), static_cast<uint32_t>(words[k]));
        }
        break;
    }
    case gdc_list_content::records16: {
        const int32_t words[16] = {t.origin_x >> 8,
                                   t.origin_y >> 8,
                                   0,
                                   extent(rel, 2, 6),
                                   extent(rel, 5, 7),
                                   rel[0],
                                   rel[1],
                                   rel[2],
                                   rel[3],
                                   rel[4],
                                   rel[5],
                                   rel[6],
                                   rel[7],
                                   0,
                                   0,
                                   0};
        for (uint32_t k = 0; k < 16; ++k)
        {
            // The record's fields are 17 bits wide: compared as unsigned, so a negative value also saturates.
            write_u32(payload, at + 64 * index + 4 * k, std::min<uint32_t>(static_cast<uint32_t>(words[k]), 65536));
        }
        break;
    }
    case gdc_list_content::records8:
        for (uint32_t k = 0; k < 8; ++k)
        {
            // Only the eight corners are stored, 32 bytes per tetragon, so neither origin nor
            // extent is written for this layout.
            write_u32(payload, at + 32 * index + 4 * k, static_cast<uint32_t>(abs[k]));
        }
        break;
    }
}

int32_t gdc_mesh_to_tetragons(const gdc_block_config *config, const int32_t extents[4], const uint32_t counts[4],
                              int32_t filter_offset, const ka_pal_dewarp_mesh &mesh, bool extra_top_row,
                              const gdc_list_layout &layout, uint8_t *payload)
{
    const uint32_t la = counts[0], lr = counts[1], ca = counts[2], cr = counts[3];
    if (ca == 0 || cr == 0)
    {
        ka_log_write(0, "REZIR: ERROR: Invalid dimensions %d %d\n", 0, 0);
        return -1;
    }
    // Integer division hides a remainder: 5 luma over 2 chroma tetragons gives 2 and passes the
    // range test. The products compared below catch it, as 2 * 2 is not 5.
    const uint32_t sw = la / ca, sh = lr / cr;
    if (sw < 1 || sw > 2 || sh < 1 || sh > 2)
    {
        ka_log_write(0, "REZIR: ERROR: Invalid dimensions %d %d\n", static_cast<int>(sw), static_cast<int>(sh));
        return -1;
    }
    if (sw * ca != la)
    {
        ka_log_write(0, "REZIR: ERROR: Invalid width scale factor %d %d %d\n", static_cast<int>(ca),
                     static_cast<int>(sw), static_cast<int>(la));
        return -1;
    }
    if (sh * cr != lr)
    {
        ka_log_write(0, "REZIR: ERROR: Invalid height scale factor %d %d %d\n", static_cast<int>(cr),
                     static_cast<int>(sh), static_cast<int>(lr));
        return -1;
    }
    // A row of n tetragons needs n + 1 points.
    const uint32_t cpts = ca + 1, lpts = la + 1;
    // The synthesised top row stands in for one mesh row, so the mesh may have one fewer.
    const uint32_t mesh_rows = extra_top_row ? cr : cr + 1;
    if (mesh.x == nullptr || mesh.y == nullptr || mesh.chroma_across < cpts || mesh.chroma_down < mesh_rows)
    {
        return -1;
    }
    const int32_t h = filter_offset, cmx = extents[2], cmy = extents[3];
    const PointRows rows{mesh, cpts, mesh.chroma_down, extra_top_row};
    const Band band{config, layout, payload, la, h, extents[0], extents[1]};

    std::vector<float> fx(cpts), fy(cpts);
    std::vector<int32_t> top_x(cpts), top_y(cpts), bottom_x(cpts), bottom_y(cpts);
    // Entry 0 is the upper edge and entry sh the lower one; entry 1 is the row halfway between
    // them when sh is 2.
    LumaRow luma[3];
    for (LumaRow &row : luma)
    {
        row.x.assign(lpts, 0.0f);
        row.y.assign(lpts, 0.0f);
    }

    rows.read(0, fx.data(), fy.data());
    for (uint32_t i = 0; i < cpts; ++i)
    {
        // Only the x order can be tested here, as the first row has no row above it to compare y
        // with.
        if (i > 0 && fx[i] < fx[i - 1])
        {
            ka_log_write(0, "REZIR: ERROR: There was at least one flipped coordinate\n");
            return -1;
        }
        // A chroma pixel spans two luma pixels of 256 steps each, hence 512 for luma and 256 for
        // chroma: a mesh x of 10.5 becomes 5376 and 2688. The offset is taken off chroma here, but
        // off luma only in complete_one_Y_line.
        luma[0].x[i * sw] = 512.0f * fx[i];
        luma[0].y[i * sw] = 512.0f * fy[i];
        top_x[i] = into(trunc_of(256.0f * fx[i]) - h, cmx);
        top_y[i] = into(trunc_of(256.0f * fy[i]) - h, cmy);
    }
    fill_between_columns(luma[0], sw, lpts);

    for (uint32_t r = 0; r < cr; ++r)
    {
        rows.read(r + 1, fx.data(), fy.data());
        LumaRow &bottom = luma[sh];
        bool flipped = false;
        for (uint32_t c = 0; c < cpts; ++c)
        {
            const uint32_t at = c * sw;
            bottom.x[at] = 512.0f * fx[c];
            bottom.y[at] = 512.0f * fy[c];
            // Only every sw-th column is set here; the columns between are filled after the loop,
            // for the halfway row as well.
            if (sh == 2)
            {
                luma[1].x[at] = luma[0].x[at] + (bottom.x[at] - luma[0].x[at]) / 2.0f;
                luma[1].y[at] = luma[0].y[at] + (bottom.y[at] - luma[0].y[at]) / 2.0f;
            }
            // Compares the unclamped floats, as clamping could hide a flip by making both points
            // equal. Equal neighbours are accepted. The left neighbour is sw entries back because
            // the point between is not filled yet.
            flipped = flipped || (c > 0 && bottom.x[at] < bottom.x[at - sw]) || bottom.y[at] < luma[0].y[at];
            bottom_x[c] = into(trunc_of(256.0f * fx[c]) - h, cmx);
            bottom_y[c] = into(trunc_of(256.0f * fy[c]) - h, cmy);
            // Column c completes the tetragon to its left, so the first column writes none.
            if (c > 0)
            {
                const gdc_tetragon t = make_tetragon(top_x[c - 1], top_y[c - 1], top_x[c], top_y[c], bottom_x[c - 1],
                                                     bottom_y[c - 1], bottom_x[c], bottom_y[c]);
                gdc_write_tetragon(layout, payload, false, t, r * ca + (c - 1));
            }
        }
        if (flipped)
        {
            ka_log_write(0, "REZIR: ERROR: At least one coordinate pair was flipped\n");
            return -1;
        }
        // Starts at 1 because entry 0 was already filled, either before the loop or as the lower
        // edge of the previous pass.
        for (uint32_t k = 1; k <= sh; ++k)
        {
            fill_between_columns(luma[k], sw, lpts);
        }
        for (uint32_t k = 0; k < sh; ++k)
        {
            // The index of the row's first tetragon: with sh = 2 and la = 60, chroma row 3 yields
            // luma rows 6 and 7, starting at 360 and 420.
            const int32_t result = complete_one_Y_line(band, (r * sh + k) * la, luma[k], luma[k + 1]);
            if (result != 0)
            {
                ka_log_write(0, r + 1 == cr ? "REZIR: ERROR: complete_one_Y_line for last line failed\n"
                                            : "REZIR: ERROR: complete_one_Y_line failed\n");
                return result;
            }
        }
        // The lower edge becomes the next upper edge. The swapped-out buffers hold old values, and
        // the next pass overwrites them.
        std::swap(luma[0], luma[sh]);
        top_x.swap(bottom_x);
        top_y.swap(bottom_y);
    }
    return 0;
}

bool gdc_fill_tetragons(const gdc_block_config *config, uint32_t width, uint32_t height, const ka_pal_dewarp_mesh *mesh,
                        bool apply_filter_offset, bool extra_top_row, void *payload, uint32_t uuid)
{
    if (payload == nullptr)
    {
        return false;
    }
    const gdc_list_layout &layout = gdc_layout_of(uuid);
    auto *p = static_cast<uint8_t *>(payload);
    const int64_t filter_size = read_i32(p, layout.filter_size_at);
    const int32_t type = read_i32(p, layout.interpolation_type_at);
    // Only a generated type-2 table is centred by the filter offset; the built-in table carries bit 28.
    const int32_t offset = type == 2 && apply_filter_offset ? clamp_to_int32((filter_size - 1) * 128) : 0;
    // The flag is stripped so that the kernel sees a plain type. This has to follow the read of
    // type, since the flag is what keeps the offset at 0 for the built-in table.
    write_u32(p, layout.interpolation_type_at, static_cast<uint32_t>(type) & ~0x10000000u);
    // Six taps give a margin of 1280, five pixels, so a 1920 wide input has a luma x limit of
    // 491520 - 1280 = 490240. The half-size chroma plane loses the same margin. Size 0 is kept
    // from producing a negative margin.
    const int64_t margin = filter_size == 0 ? 0 : (filter_size - 1) * 256;
    const int32_t extents[4] = {
        clamp_to_int32(int64_t{width} * 256 - margin), clamp_to_int32(int64_t{height} * 256 - margin),
        clamp_to_int32(int64_t{width / 2} * 256 - margin), clamp_to_int32(int64_t{height / 2} * 256 - margin)};
    uint32_t counts[4];
    std::memcpy(counts, p + layout.counts_at, sizeof counts);
    // Refused before conversion: a grid without chroma tetragons, or more tetragons than the lists hold.
    const bool fits = counts[2] != 0 && counts[3] != 0 && uint64_t{counts[0]} * counts[1] <= layout.capacity &&
                      uint64_t{counts[2]} * counts[3] <= layout.capacity;
    // The order matters: the mesh is dereferenced only after the null test, and no tetragon is
    // written for a grid that does not fit.
    if (mesh == nullptr || !fits ||
        gdc_mesh_to_tetragons(config, extents, counts, offset, *mesh, extra_top_row, layout, p) < 0)
    {
        ka_log_write(0, "REZIR: ERROR: Corner check failed -> fallback to default\n");
        return false;
    }
    return true;
}

int32_t CreateGDCDefaultMorph(ka_pal_dewarp_mesh *morph, float *x, float *y, const ka_isp_vyr_resolution_info *res,
                              uint32_t chroma_block_width, uint32_t chroma_block_height, uint32_t luma_block_width,
                              uint32_t luma_block_height, int32_t edge_margin, uint32_t capacity)
{
    const int64_t cw = chroma_block_width, ch = chroma_block_height, lw = luma_block_width, lh = luma_block_height;
    if (morph == nullptr || x == nullptr || y == nullptr || res == nullptr || cw <= 0 || ch <= 0 || lw <= 0 ||
        lh <= 0 || res->output_width <= 0 || res->output_height <= 0)
    {
        return -1;
    }
    // The luma grid must cover the output; the chroma blocks span two luma pixels each.
    const auto covered = [](int64_t size, int64_t c, int64_t l) {
        // Size 1080 with 32-pixel blocks for both gives a = 16 and 32 luma blocks, covering only
        // 1024. One more chroma block raises this to 34 luma blocks, covering 1088, which then
        // makes 17 chroma blocks.
        const int64_t a = (size / 2) / c;
        const int64_t blocks = (a * 2 * c) / l;
        int64_t cover = blocks * l;
        if (cover < size)
        {
            cover = std::max(blocks + 1, ((a + 1) * 2 * c) / l) * l;
        }
        return cover;
    };
    const int64_t wc = covered(res->output_width, cw, lw), hc = covered(res->output_height, ch, lh);
    const int64_t chroma_across = (wc / 2) / cw, chroma_down = (hc / 2) / ch;
    int64_t luma_across = wc / lw, luma_down = hc / lh;
    if (static_cast<float>(cw) / static_cast<float>(lw) > 1.0f)
    {
        luma_across -= (2 * cw) / lw;
    }
    if (static_cast<float>(ch) / static_cast<float>(lh) > 1.0f)
    {
        luma_down -= (2 * ch) / lh;
    }
    // Without a chroma block across or down the grid has nothing to convert.
    if (chroma_across < 1 || chroma_down < 1 || luma_across < 1 || luma_down < 1)
    {
        return -1;
    }
    const int64_t cpx = chroma_across + 1, cpy = chroma_down + 1;
    // The capacity counts points, not blocks. The luma grid must fit as well, although only chroma
    // points are stored in x and y.
    if (cpx * cpy > capacity || (luma_across + 1) * (luma_down + 1) > capacity)
    {
        return -1;
    }
    // All four counts in the morph are points. It refers to the caller's x and y without copying
    // them, so both arrays must outlive it; bypass is not set here.
    morph->chroma_across = static_cast<uint32_t>(cpx);
    morph->chroma_down = static_cast<uint32_t>(cpy);
    morph->luma_across = static_cast<uint32_t>(luma_across + 1);
    morph->luma_down = static_cast<uint32_t>(luma_down + 1);
    morph->x = x;
    morph->y = y;

    const ka_isp_vyr_crop &crop = res->input_crop;
    const float aw = static_cast<float>(int64_t{res->input_width} - crop.left - crop.right);
    const float ah = static_cast<float>(int64_t{res->input_height} - crop.top - crop.bottom);
    // Step between points in chroma pixels, hence the 2: a 1920 wide uncropped input over 30
    // blocks steps by 32 and ends at 960, half the width.
    const float sx = aw / static_cast<float>(2 * chroma_across), sy = ah / static_cast<float>(2 * chroma_down);
    const float rx = static_cast<float>(res->input_width) / 2.0f - static_cast<float>(edge_margin);
    const float ry = static_cast<float>(res->input_height) / 2.0f - static_cast<float>(edge_margin);
    const float left = static_cast<float>(crop.left) / 2.0f, top = static_cast<float>(crop.top) / 2.0f;
    // The last column that still lies within the right bound. With a step of 32, no crop and a
    // bound of 958 this is 29, so column 30 is pinned to 958. A step that is not positive leaves
    // only column 0 unpinned.
    const float last = sx > 0.0f ? std::trunc((rx - left) / sx) : 0.0f;
    for (int64_t j = 0; j < cpy; ++j)
    {
        // Rows past the lower bound are pinned to it in the same way, so y never exceeds ry.
        const float row_y = std::min(top + static_cast<float>(j) * sy, ry);
        for (int64_t c = 0; c < cpx; ++c)
        {
            x[j * cpx + c] = static_cast<float>(c) <= last ? left + static_cast<float>(c) * sx : rx;
            y[j * cpx + c] = row_y;
        }
    }
    return 0;
}
