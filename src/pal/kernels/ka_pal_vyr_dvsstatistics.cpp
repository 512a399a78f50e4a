// The video-stabilisation statistics grid and the vyr_dvsstatistics kernel around it.
#include "pal/kernels/ka_pal_vyr_dvsstatistics.h"

#include "graph/gqmz_rundesc.h"
#include "pal/ka_pal_kernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

// Share of the way from the smallest usable block size to the largest one that compute_level
// steps, so blocks start near the fine end.
constexpr float kTrim = 0.1f;
constexpr float kWindow = 0.5f;

// Sizes are signed here: a level of a tiny image has fewer than the 7 border pixels, and a negative span must stay
// negative rather than wrap, so that the limits below catch it.
int64_t clamp_to(int64_t v, int64_t low, int64_t high)
{
    // The upper bound is applied last and wins if low exceeds high, a case std::clamp leaves
    // undefined.
    return std::min(std::max(v, low), high);
}

int64_t even_up(int64_t v)
{
    return v + (v & 1);
}

// f32 value to an integer, saturated to the range every grid count is later limited to.
int64_t float_to(float v, int64_t low, int64_t high)
{
    // Written as a negated comparison so that NaN also lands on low. Both bounds are tested before
    // the cast because converting an out-of-range float to an integer is undefined.
    if (!(v >= static_cast<float>(low)))
    {
        return low;
    }
    if (v >= static_cast<float>(high))
    {
        return high;
    }
    return static_cast<int64_t>(v);
}

struct Level
{
    ka_pal_vyr_dvsstatistics_level grid;
    ka_pal_vyr_dvsstatistics_window window;
};

// Derives one level from its size: a trial block size gives a block count, the count is fitted to
// the cell limit A, and the final block size is recomputed from that count. With kLimits, a
// 960x540 level gives trial blocks of 98x84, a 9x6 count grown to 10x7, and final blocks of 94x76.
Level compute_level(int64_t w, int64_t h, uint32_t D, uint32_t E, uint32_t B, uint32_t C, uint32_t A, uint32_t F)
{
    // bx and by are the smallest block sizes at which B by C blocks still span the level; nx and
    // ny are the largest, set by the minimum counts D and E and capped at F. Widths are kept even
    // throughout.
    const int64_t bx = even_up(std::max<int64_t>((w - 7) / B, 17));
    const int64_t by = std::max<int64_t>((h - 7) / C, 17);
    int64_t nx = std::min<int64_t>(float_to(std::ceil(static_cast<float>(w - 5) / static_cast<float>(D)), 0, F), F);
    nx &= ~int64_t{1};
    const int64_t ny =
        std::min<int64_t>(float_to(std::ceil(static_cast<float>(h - 5) / static_cast<float>(E)), 0, F), F);

    int64_t sx = float_to(static_cast<float>(nx - bx) * kTrim, -(int64_t{1} << 31), int64_t{1} << 31) + bx;
    if ((sx & 1) != 0)
    {
        sx = std::min(std::max(bx, sx + 1), nx);
    }
    const int64_t sy = float_to(static_cast<float>(ny - by) * kTrim, -(int64_t{1} << 31), int64_t{1} << 31) + by;

    // Rounds the count up when the step is more than twice the base size, else down. At 960 wide,
    // 953 / 98 = 9.7 becomes 9 because 98 is not above 160.
    const auto count = [](int64_t size, int64_t step, int64_t base, uint32_t low, uint32_t high) {
        const float q = step != 0 ? static_cast<float>(size - 7) / static_cast<float>(step) : static_cast<float>(high);
        return clamp_to(float_to(step > 2 * base ? std::ceil(q) : std::floor(q), 0, high), low, high);
    };
    int64_t gx = count(w, sx, bx, D, B);
    int64_t gy = count(h, sy, by, E, C);
    if (gx * gy > A)
    {
        // Both axes shrink by the same factor, which keeps the grid's proportions. For A = 84,
        // 12x8 = 96 cells gives k = 0.935 and a grid of 11x7.
        const float k = 1.0f / std::sqrt(static_cast<float>(gx * gy) / static_cast<float>(A));
        gx = static_cast<int64_t>(static_cast<float>(gx) * k);
        gy = static_cast<int64_t>(static_cast<float>(gy) * k);
    }

    // Truncation leaves room, so one more column and row are tried: both, then the column alone,
    // then the row alone, then neither. From 11x7 with A = 84, 12x8 is too many but 12x7 = 84
    // fits.
    int64_t cx = gx + 1, cy = gy + 1;
    if (cx * cy > A)
    {
        if ((gx + 1) * gy > A)
        {
            cy = gy + 1;
            cx = gx;
        }
        else
        {
            cy = gy;
            cx = gx + 1;
        }
        if (cx * cy > A)
        {
            cy -= 1;
        }
    }

    // cx and cy can reach 0 when A is 0, hence the guarded divisions. An odd width is rounded down
    // to even, though not below 18.
    int64_t block_w = cx > 0 ? (w - 7) / cx : 0;
    if ((block_w & 1) != 0)
    {
        block_w = std::max<int64_t>(block_w - 1, 18);
    }
    const int64_t block_h = cy > 0 ? (h - 7) / cy : 0;

    // The window takes half of what the block has beyond 17, plus 5, rounded down to even: a block
    // of 94 gives 38 + 5 = 43, so 42.
    const auto window = [](int64_t block) {
        int64_t size = static_cast<int64_t>(static_cast<float>(block - 17) * kWindow) + 5;
        size -= size & 1;
        return std::max<int64_t>(size, 2);
    };
    // Centres the window and keeps its start even. Bit 1 of d tells whether d / 2 is odd: 76 - 34
    // = 42 halves to 21 and becomes 20.
    const auto start = [](int64_t block, int64_t size) {
        const int64_t d = block - size;
        return (d & 2) != 0 ? std::max<int64_t>((d >> 1) - 1, 6) : d >> 1;
    };
    const int64_t ww = window(block_w), wh = window(block_h);
    const int64_t xs = start(block_w, ww), ys = start(block_h, wh);

    const auto u32 = [](int64_t v) { return static_cast<uint32_t>(v); };
    Level out{};
    // Window ends are inclusive, hence the -1. The enable word stays 0 here and is filled in by
    // ka_pal_vyr_dvs_grid.
    out.grid = {u32(cx), u32(cy), u32(block_w), u32(block_h), 4, 4, 0, u32(cx * block_w + 3), u32(cy * block_h + 3)};
    out.window = {u32(xs), u32(ys), u32(ww - 1 + xs), u32(wh - 1 + ys)};
    return out;
}

uint32_t clamp_word(uint32_t v, const ka_pal_dvs_range &r)
{
    // The word is compared as signed, so a value with the top bit set counts as negative and goes
    // to r.low.
    return static_cast<uint32_t>(std::clamp(static_cast<int32_t>(v), r.low, r.high));
}

constexpr ka_pal_dvs_grid_limits kLimits = {{2, 2, 2}, {2, 2, 2},    {12, 11, 9},
                                            {8, 7, 6}, {84, 66, 45}, {255, 255, 255}};
constexpr ka_pal_dvs_clamps kClamps = {{{2, 12}, {2, 11}, {2, 9}},
                                       {{2, 8}, {2, 7}, {2, 6}},
                                       {{5, 255}, {5, 255}, {5, 255}},
                                       {0, 65535},
                                       {3, 255},
                                       {5, 255}};

} // namespace

int32_t ka_pal_vyr_dvs_grid(const ka_isp_vyr_run_kernels *run_kernel, void *payload, const uint32_t D[3],
                            const uint32_t E[3], const uint32_t B[3], const uint32_t C[3], const uint32_t A[3],
                            const uint32_t F[3])
{
    if (run_kernel == nullptr || run_kernel->resolution_history == nullptr || payload == nullptr)
    {
        return -1;
    }
    int64_t W = static_cast<uint32_t>(run_kernel->resolution_history->output_width);
    int64_t H = static_cast<uint32_t>(run_kernel->resolution_history->output_height);
    if (W == 0 || H == 0)
    {
        return -1;
    }
    ka_pal_vyr_dvsstatistics_params p;
    // The record is copied out and back, so reserved_1 keeps what the payload held and the payload
    // needs no particular alignment.
    std::memcpy(&p, payload, sizeof p);
    bool halve = false;
    for (int L = 0; L < ka_pal_dvs_levels; ++L)
    {
        // The largest extent level L can cover, in output pixels, is its block limit times F times
        // its scale of 2^(L+1). If one level falls short, all three work from the halved size.
        // With kLimits, level 0 covers 2 * 255 * 12 = 6120 pixels across.
        const int64_t reach = (int64_t{2} << L) * F[L];
        halve = halve || reach * B[L] < W || reach * C[L] < H;
    }
    p.downscaled = halve ? 1 : 0;
    if (halve)
    {
        W >>= 1;
        H >>= 1;
    }
    const uint32_t enable = run_kernel->enable != 0 ? 1 : 0;
    for (int L = 0; L < ka_pal_dvs_levels; ++L)
    {
        // Limits of 0 are raised to 1 because compute_level divides by them.
        Level level = compute_level(W >> (L + 1), H >> (L + 1), std::max(D[L], 1u), std::max(E[L], 1u),
                                    std::max(B[L], 1u), std::max(C[L], 1u), A[L], F[L]);
        level.grid.enable = enable;
        p.level[L] = level.grid;
        p.window[L] = level.window;
    }
    p.const_0 = 6;
    std::memcpy(payload, &p, sizeof p);
    return 0;
}

int32_t ka_pal_vyr_dvs_grid(const ka_isp_vyr_run_kernels *run_kernel, void *payload, const ka_pal_dvs_grid_limits &l)
{
    return ka_pal_vyr_dvs_grid(run_kernel, payload, l.min_w, l.min_h, l.max_w, l.max_h, l.max_cells, l.max_count);
}

void ka_pal_dvs_clamp(void *payload, const ka_pal_dvs_clamps &c)
{
    if (payload == nullptr)
    {
        return;
    }
    ka_pal_vyr_dvsstatistics_params p;
    std::memcpy(&p, payload, sizeof p);
    for (int L = 0; L < ka_pal_dvs_levels; ++L)
    {
        ka_pal_vyr_dvsstatistics_level &g = p.level[L];
        g.grid_w = clamp_word(g.grid_w, c.grid_w[L]);
        g.grid_h = clamp_word(g.grid_h, c.grid_h[L]);
        g.block_w = clamp_word(g.block_w, c.block[L]);
        g.block_h = clamp_word(g.block_h, c.block[L]);
        for (uint32_t *v : {&g.const_a, &g.const_b, &g.span_w, &g.span_h})
        {
            *v = clamp_word(*v, c.counters);
        }
        ka_pal_vyr_dvsstatistics_window &w = p.window[L];
        w.win_x_start = clamp_word(w.win_x_start, c.window_start);
        w.win_y_start = clamp_word(w.win_y_start, c.window_start);
        w.win_x_end = clamp_word(w.win_x_end, c.window_end);
        w.win_y_end = clamp_word(w.win_y_end, c.window_end);
    }
    std::memcpy(payload, &p, sizeof p);
}

int32_t ka_pal_compute_vyr_dvsstatistics(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_dvsstatistics_input *,
                                         void *output)
{
    const int32_t result = ka_pal_vyr_dvs_grid(run_kernel, output, kLimits);
    // Runs even when the grid routine failed, so the words already in the record are clamped too;
    // the grid's result is still what the caller gets.
    ka_pal_dvs_clamp(output, kClamps);
    return result;
}
