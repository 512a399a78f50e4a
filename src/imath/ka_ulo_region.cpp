/*
 * Tests and labels connected regions inside a rectangle that is first clipped to the plane. Each
 * fill hands three callbacks to one scanline loop: may a position join, is it already taken, and
 * the action that marks it. Pending positions wait on a stack in caller memory, and a full stack
 * becomes an error at the end instead of stopping the fill. The two 8-bit fills also add up pixels
 * as they mark them and write the means once the loop has ended.
 */
#include "imath/ka_ulo_region.h"

#include <algorithm>

namespace
{

struct Bounds
{
    int32_t x0, y0, x1, y1;
    bool Contains(int32_t x, int32_t y) const
    {
        return x >= x0 && x < x1 && y >= y0 && y < y1;
    }
};

// The rectangle clipped to the plane, so no routine addresses a pixel outside it.
Bounds Clip(const ka_ulo_rect *r, int32_t width, int32_t height)
{
    Bounds b{0, 0, width, height};
    if (r != nullptr)
    {
        // Clamping does not sort the ends, so a reversed rectangle stays reversed and acts as
        // empty.
        b.x0 = std::clamp(r->x0, 0, width);
        b.x1 = std::clamp(r->x1, 0, width);
        b.y0 = std::clamp(r->y0, 0, height);
        b.y1 = std::clamp(r->y1, 0, height);
    }
    return b;
}

// Half-open ranges of mask cells. Mask column c stands for plane column cx - half + c, and rows
// work alike.
struct Window
{
    int32_t c0, c1, r0, r1, half;
};

// Mask columns and rows of the window on (cx, cy) that lie inside the bounds, clipped on both sides.
Window ClipWindow(const Bounds &b, int32_t size, int32_t cx, int32_t cy)
{
    Window w{0, size, 0, size, size / 2};
    // With size 5, half is 2. A centre at x = 1 with b.x0 = 0 gives c0 = 1, which is plane column
    // 0; a centre at x = 9 with b.x1 = 10 gives c1 = 3, so the last cell used, 2, is plane column
    // 9.
    if (cx < b.x0 + w.half)
        w.c0 = b.x0 - cx + w.half;
    if (cx + w.half >= b.x1)
        w.c1 = b.x1 - cx + w.half;
    if (cy < b.y0 + w.half)
        w.r0 = b.y0 - cy + w.half;
    if (cy + w.half >= b.y1)
        w.r1 = b.y1 - cy + w.half;
    w.c0 = std::max(w.c0, 0);
    w.r0 = std::max(w.r0, 0);
    w.c1 = std::min(w.c1, size);
    w.r1 = std::min(w.r1, size);
    // A centre far outside the bounds leaves c0 >= c1 or r0 >= r1, and loops over such a range do
    // not run.
    return w;
}

// Stops at the first marked value outside [lo, hi]. Cells cut off by the bounds have no say, so a
// window with no marked cell inside them passes.
bool InRange(const uint8_t *values, int32_t width, const Bounds &b, const uint8_t *mask, int32_t size, int32_t cx,
             int32_t cy, uint8_t lo, uint8_t hi)
{
    const Window w = ClipWindow(b, size, cx, cy);
    if (w.r0 >= w.r1)
        return true;
    for (int32_t r = w.r0; r < w.r1; ++r)
        for (int32_t c = w.c0; c < w.c1; ++c)
        {
            if (mask[r * size + c] == 0)
                continue;
            const uint8_t v = values[static_cast<int64_t>(cy - w.half + r) * width + (cx - w.half + c)];
            if (v < lo || v > hi)
                return false;
        }
    return true;
}

struct Sums
{
    uint64_t x = 0, y = 0, count = 0;
    double value = 0;
    void Add(int32_t px, int32_t py, uint8_t v)
    {
        x += px;
        y += py;
        value += v;
        ++count;
    }
    // Positions are means rounded down: columns 3, 4 and 4 add up to 11 and give 3. An empty
    // region reports the seed position and mean 0, which avoids a division by zero.
    void Write(ka_ulo_region_stats *stats, uint16_t sx, uint16_t sy) const
    {
        if (stats == nullptr)
            return;
        if (count == 0)
        {
            *stats = {0.0f, 0, sx, sy};
            return;
        }
        *stats = {static_cast<float>(value / static_cast<double>(count)),
                  static_cast<uint32_t>(std::min<uint64_t>(count, UINT32_MAX)), static_cast<uint16_t>(x / count),
                  static_cast<uint16_t>(y / count)};
    }
};

// Last-in, first-out stack over caller memory. Once set, overflow stays set, so the fill can work
// through the seeds it holds and still report that some were dropped.
struct SeedStack
{
    ka_ulo_fill_seed *data;
    uint32_t capacity;
    uint32_t size = 0;
    bool overflow = false;
    void Push(int32_t x, int32_t y)
    {
        if (size >= capacity)
        {
            overflow = true;
            return;
        }
        data[size++] = {static_cast<uint16_t>(x), static_cast<uint16_t>(y)};
    }
    bool Pop(int32_t &x, int32_t &y)
    {
        if (size == 0)
            return false;
        --size;
        x = data[size].x;
        y = data[size].y;
        return true;
    }
};

// Scanline fill shared by the three fills: accept(x, y) decides whether a position joins the region, done(x, y)
// whether it is already taken (and so not queued again), visit(x, y) takes it.
template <typename Accept, typename Done, typename Visit>
void ScanlineFill(SeedStack &stack, const Bounds &b, int32_t sx, int32_t sy, Accept accept, Done done, Visit visit)
{
    // Callers have checked that the seed is in bounds and accepted. visit must make done true for
    // its position, or neighbouring rows could queue each other without end.
    stack.Push(sx, sy);
    int32_t x, y;
    while (stack.Pop(x, y))
    {
        bool up = false, down = false;
        // Back up to the start of the run, because the loop below only moves right. The bound is
        // tested before accept, which reads the plane at that position.
        while (x > b.x0 && accept(x - 1, y))
            --x;
        for (; x < b.x1 && accept(x, y); ++x)
        {
            visit(x, y);
            if (y > b.y0)
            {
                // up means that the run above already has its seed; it is cleared where that row
                // rejects. If x runs from 2 to 6 and the untaken row above accepts 2, 3, 5 and 6,
                // the seeds are (2, y - 1) and (5, y - 1).
                if (up)
                {
                    if (!accept(x, y - 1))
                        up = false;
                }
                else if (accept(x, y - 1) && !done(x, y - 1))
                {
                    stack.Push(x, y - 1);
                    up = true;
                }
            }
            if (y < b.y1 - 1)
            {
                if (down)
                {
                    if (!accept(x, y + 1))
                        down = false;
                }
                else if (accept(x, y + 1) && !done(x, y + 1))
                {
                    stack.Push(x, y + 1);
                    down = true;
                }
            }
        }
    }
}

size_t Offset(int32_t x, int32_t y, int32_t width)
{
    return static_cast<size_t>(y) * width + x;
}

} // namespace

void ka_ulo_fill_rect_u8(ka_ulo_plane_u8 *p, const ka_ulo_rect *r, uint8_t value)
{
    if (p == nullptr || p->data == nullptr)
        return;
    const Bounds b = Clip(r, p->width, p->height);
    for (int32_t y = b.y0; y < b.y1; ++y)
        for (int32_t x = b.x0; x < b.x1; ++x)
            p->data[Offset(x, y, p->width)] = value;
}

bool ka_ulo_window_in_range(const uint8_t *values, uint16_t width, uint16_t height, const ka_ulo_rect *r,
                            const uint8_t *mask, uint16_t size, uint16_t cx, uint16_t cy, uint8_t lo, uint8_t hi)
{
    if (values == nullptr || mask == nullptr)
        return false;
    return InRange(values, width, Clip(r, width, height), mask, size, cx, cy, lo, hi);
}

bool ka_ulo_window_has_dark(const uint8_t *values, uint16_t width, uint16_t height, const ka_ulo_rect *r,
                            const uint8_t *mask, uint16_t size, uint16_t cx, uint16_t cy, uint8_t lo, uint8_t hi)
{
    if (values == nullptr || mask == nullptr || size == 0)
        return false;
    const Bounds b = Clip(r, width, height);
    const int32_t half = size / 2;
    // Nothing is clipped here: a window that crosses the bounds fails as a whole. With size 5 and
    // bounds 0 to 10, centres 2 to 7 pass.
    if (cx < b.x0 + half || cx + half >= b.x1 || cy < b.y0 + half || cy + half >= b.y1)
        return false;
    bool dark = false;
    for (int32_t rr = 0; rr < size; ++rr)
        for (int32_t c = 0; c < size; ++c)
        {
            if (mask[rr * size + c] == 0)
                continue;
            const uint8_t v = values[Offset(cx - half + c, cy - half + rr, width)];
            if (v > hi)
                return false;
            if (v <= lo)
                dark = true;
        }
    return dark;
}

ka_err ka_ulo_flood_fill_u8(ka_ulo_fill_seed *stack, uint32_t stack_capacity, const uint8_t *values,
                            ka_ulo_plane_u8 *labels, int32_t test_labels, uint16_t sx, uint16_t sy, uint8_t lo,
                            uint8_t hi, uint8_t label, const ka_ulo_rect *r, ka_ulo_region_stats *stats)
{
    if (stack == nullptr || values == nullptr || labels == nullptr || labels->data == nullptr)
        return ka_err_argument;
    const int32_t w = labels->width;
    const Bounds b = Clip(r, w, labels->height);
    uint8_t *lab = labels->data;
    // The range test reads either plane, while the sums always take values. When labels are tested
    // and label lies outside [lo, hi], a labelled pixel is no longer accepted and so counts once.
    const uint8_t *tested = test_labels ? lab : values;
    auto accept = [&](int32_t x, int32_t y) {
        const uint8_t v = tested[Offset(x, y, w)];
        return v >= lo && v <= hi;
    };
    Sums sums;
    SeedStack seeds{stack, stack_capacity};
    // A rejected seed is not an error; the stats then describe an empty region. A pixel that held
    // label before the call counts as taken and is not queued, though an accepted run may still
    // pass through it.
    if (b.Contains(sx, sy) && accept(sx, sy))
        ScanlineFill(
            seeds, b, sx, sy, accept, [&](int32_t x, int32_t y) { return lab[Offset(x, y, w)] == label; },
            [&](int32_t x, int32_t y) {
                lab[Offset(x, y, w)] = label;
                sums.Add(x, y, values[Offset(x, y, w)]);
            });
    sums.Write(stats, sx, sy);
    return seeds.overflow ? ka_err_nomemory : ka_err_none;
}

ka_err ka_ulo_brush_fill_u8(ka_ulo_fill_seed *stack, uint32_t stack_capacity, uint8_t *visited, const uint8_t *values,
                            ka_ulo_plane_u8 *labels, uint16_t sx, uint16_t sy, uint8_t lo, uint8_t hi, uint8_t label,
                            const uint8_t *mask, uint16_t size, const ka_ulo_rect *r, ka_ulo_region_stats *stats)
{
    if (stack == nullptr || visited == nullptr || values == nullptr || labels == nullptr || labels->data == nullptr ||
        mask == nullptr)
        return ka_err_argument;
    const int32_t w = labels->width;
    const Bounds b = Clip(r, w, labels->height);
    uint8_t *lab = labels->data;
    auto accept = [&](int32_t x, int32_t y) { return InRange(values, w, b, mask, size, x, y, lo, hi); };
    Sums sums;
    SeedStack seeds{stack, stack_capacity};
    // visited is not cleared here, so a centre that already holds 1 is not queued from a
    // neighbouring row.
    if (b.Contains(sx, sy) && accept(sx, sy))
        ScanlineFill(
            seeds, b, sx, sy, accept, [&](int32_t x, int32_t y) { return visited[Offset(x, y, w)] == 1; },
            [&](int32_t x, int32_t y) {
                const Window win = ClipWindow(b, size, x, y);
                for (int32_t rr = win.r0; rr < win.r1; ++rr)
                    for (int32_t c = win.c0; c < win.c1; ++c)
                    {
                        if (mask[rr * size + c] == 0)
                            continue;
                        const int32_t px = x - win.half + c, py = y - win.half + rr;
                        uint8_t &pixel = lab[Offset(px, py, w)];
                        // Windows of neighbouring centres overlap. Skipping non-zero pixels keeps
                        // earlier labels and, with a non-zero label, adds each pixel to the sums
                        // only once.
                        if (pixel != 0)
                            continue;
                        pixel = label;
                        sums.Add(px, py, values[Offset(px, py, w)]);
                    }
                visited[Offset(x, y, w)] = 1;
            });
    sums.Write(stats, sx, sy);
    return seeds.overflow ? ka_err_nomemory : ka_err_none;
}

ka_err ka_ulo_flood_fill_rgb(ka_ulo_fill_seed *stack, uint32_t stack_capacity, const float *rgb,
                             ka_ulo_plane_u8 *labels, uint16_t sx, uint16_t sy, const float lo[3], const float hi[3],
                             uint8_t label, const ka_ulo_rect *r)
{
    if (stack == nullptr || rgb == nullptr || labels == nullptr || labels->data == nullptr || lo == nullptr ||
        hi == nullptr)
        return ka_err_argument;
    const int32_t w = labels->width;
    const Bounds b = Clip(r, w, labels->height);
    uint8_t *lab = labels->data;
    auto accept = [&](int32_t x, int32_t y) {
        const float *px = rgb + Offset(x, y, w) * 3;
        // The negated test makes a NaN channel, which compares false, reject the pixel.
        for (int c = 0; c < 3; ++c)
            if (!(lo[c] <= px[c] && px[c] <= hi[c]))
                return false;
        return true;
    };
    SeedStack seeds{stack, stack_capacity};
    if (b.Contains(sx, sy) && accept(sx, sy))
        ScanlineFill(
            seeds, b, sx, sy, accept, [&](int32_t x, int32_t y) { return lab[Offset(x, y, w)] == label; },
            [&](int32_t x, int32_t y) { lab[Offset(x, y, w)] = label; });
    return seeds.overflow ? ka_err_nomemory : ka_err_none;
}
