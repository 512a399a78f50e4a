// Structural similarity against a separate double-precision transcription of the formula: gamma mapping,
// 11-tap Gaussian moments with repeated edges, noise-corrected variances, capped per-cell values.
#include "ulo/ssim/ka_ulo_ssim.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace
{
using Grid = std::vector<uint8_t>;

// The bounds in last are inclusive: 20 gives 121.296, 21 already gives 14.268155, and values above
// 59 give 0. The argument is the raw cell value, before gamma mapping.
double Noise(int v)
{
    const int last[] = {20, 28, 34, 38, 42, 46, 50, 53, 56, 59};
    const double var[] = {121.296,   14.268155, 8.927156,  3.6162455, 1.215963,
                          1.5112077, 1.704004,  1.3139105, 0.7237565, 0.39388695};
    for (int k = 0; k < 10; ++k)
        if (v <= last[k])
            return var[k];
    return 0.0;
}

// Sums the full two-dimensional window anew for every cell and stores nothing between calls, so it
// can also check results that ka_ulo_ssim_compute builds from stored moments.
double Reference(const Grid &x, const Grid &y, int w, int h)
{
    // Rounds down to whole levels as the workspace's gamma table does: 1 maps to 21.
    auto gamma = [](int v) { return std::floor(255.0f * std::pow(v / 255.0f, 0.45f)); };
    // If either side is below 11 the window shrinks to one tap; each cell is then its own mean,
    // and variances and covariance are 0.
    const int n = (w < 11 || h < 11) ? 1 : 11, half = n / 2;
    std::vector<double> taps(n);
    double total = 0;
    // 2.25 is the square of the 1.5 passed to ka_ulo_ssim_gaussian_window below. The taps are then
    // scaled to sum to 1, without which mx and my would not be means.
    for (int k = 0; k < n; ++k)
        total += taps[k] = std::exp(-0.5 * (k - half) * (k - half) / 2.25);
    for (double &t : taps)
        t /= total;
    auto at = [&](const Grid &g, int r, int c) {
        return gamma(g[std::clamp(r, 0, h - 1) * w + std::clamp(c, 0, w - 1)]);
    };
    const double c1 = 6.5025, c2 = 58.5225;
    double sum = 0;
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c)
        {
            double mx = 0, my = 0, sxx = 0, syy = 0, sxy = 0;
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j)
                {
                    const double t = taps[i] * taps[j];
                    const double a = at(x, r + i - half, c + j - half), b = at(y, r + i - half, c + j - half);
                    mx += t * a, my += t * b, sxx += t * a * a, syy += t * b * b, sxy += t * a * b;
                }
            // The inner max removes a negative rounding residue, the outer one stops the noise
            // correction from taking the variance below zero.
            const double vx = std::max(std::max(sxx - mx * mx, 0.0) - Noise(x[r * w + c]), 0.0);
            const double vy = std::max(std::max(syy - my * my, 0.0) - Noise(y[r * w + c]), 0.0);
            const double d = (mx * mx + my * my + c1) * (vx + vy + c2);
            // Noise is taken off the variances but not off the covariance, so the ratio can exceed
            // 1; the cap keeps identical grids at exactly 1.
            sum += d == 0 ? 1.0 : std::min(1.0, (2 * (sxy - mx * my) + c2) * (2 * mx * my + c1) / d);
        }
    return sum / (w * h);
}

// Owns the memory behind one ka_ulo_ssim_workspace. Storage is counted in 64-bit words for
// alignment, and the extra word covers a size that is not a multiple of 8: 20 bytes take 3 words.
struct Workspace
{
    ka_ulo_ssim_workspace ws{};
    std::vector<uint64_t> storage;
    Workspace(uint32_t w, uint32_t h) : storage(ka_ulo_ssim_storage_size(w, h) / 8 + 1)
    {
        ka_ulo_ssim_workspace_layout(&ws, storage.data(), w, h);
    }
};

// A brightness ramp with seeded jitter of up to 12 either way. Grids of equal size and different
// seed share the ramp and differ only in the jitter. The clamp matters in the far corner: at 32 x
// 24 the ramp reaches 295 there.
Grid Textured(int w, int h, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> jitter(-12, 12);
    Grid g(static_cast<size_t>(w) * h);
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c)
            g[r * w + c] = static_cast<uint8_t>(std::clamp(40 + 6 * c + 3 * r + jitter(rng), 0, 255));
    return g;
}
} // namespace

TEST(Ssim, TablesAndWindow)
{
    Workspace w(8, 6);
    const int first[] = {0, 21, 28, 34, 39, 43, 47, 50, 53, 56, 59, 61, 64, 66, 69, 71};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(w.ws.gamma_table[i], first[i]) << i;
    EXPECT_EQ(w.ws.gamma_table[255], 255);
    // 20 and 59 are the last values of the first and last noise steps; 60 is the first without any
    // correction.
    EXPECT_FLOAT_EQ(w.ws.noise_variance[20], 121.296f);
    EXPECT_FLOAT_EQ(w.ws.noise_variance[59], 0.39388695f);
    EXPECT_EQ(w.ws.noise_variance[60], 0.0f);
    EXPECT_EQ(w.ws.selector, -1);
    float taps[11];
    ka_ulo_ssim_gaussian_window(taps, 11, 1.5f);
    // Centre tap and the five to its right.
    const float expected[] = {0.266012f, 0.213006f, 0.109361f, 0.036001f, 0.007599f, 0.001028f};
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(taps[5 + i], expected[i], 1e-6) << i;
}

TEST(Ssim, AgreesWithTheReference)
{
    constexpr int W = 32, H = 24;
    const Grid base = Textured(W, H, 3);
    Grid shifted(base.size()), halved(base.size()), noisy(base.size());
    std::mt19937 rng(9);
    std::normal_distribution<double> noise(0, 6);
    for (int r = 0; r < H; ++r)
        for (int c = 0; c < W; ++c)
        {
            shifted[r * W + c] = base[r * W + std::max(c - 1, 0)];
            // Halves the distance to 128: 40 becomes 84.
            halved[r * W + c] = static_cast<uint8_t>(128 + (base[r * W + c] - 128) / 2);
            noisy[r * W + c] = static_cast<uint8_t>(std::clamp(base[r * W + c] + noise(rng), 0.0, 255.0));
        }
    const Grid flat_a(base.size(), 90), flat_b(base.size(), 30), dark(base.size(), 10);
    struct Case
    {
        const char *name;
        const Grid &other;
    } cases[] = {{"identical", base}, {"shift", shifted},   {"contrast", halved},
                 {"noise", noisy},    {"constant", flat_a}, {"dark", dark}};
    for (const Case &c : cases)
    {
        // Each case needs a fresh workspace: with skip 0 a used one would supply the moments of
        // the preceding case's grid in place of those of base.
        Workspace w(W, H);
        const float s = ka_ulo_ssim_compute(c.other.data(), base.data(), &w.ws, W, H, 8, 6, 1.0f, 0, nullptr);
        EXPECT_NEAR(s, Reference(c.other, base, W, H), 1e-4) << c.name;
    }
    Workspace w(W, H);
    EXPECT_FLOAT_EQ(ka_ulo_ssim_compute(base.data(), base.data(), &w.ws, W, H, 8, 6, 1.0f, 0, nullptr), 1.0f);
    // The workspace now holds the moments of base, so a non-zero skip is needed to have those of
    // flat_b computed.
    EXPECT_NEAR(ka_ulo_ssim_compute(flat_a.data(), flat_b.data(), &w.ws, W, H, 8, 6, 1.0f, 1, nullptr),
                Reference(flat_a, flat_b, W, H), 1e-4);
    // Below eleven cells the window has one tap.
    const Grid small_a = Textured(9, 7, 5), small_b = Textured(9, 7, 6);
    Workspace s(9, 7);
    EXPECT_NEAR(ka_ulo_ssim_compute(small_a.data(), small_b.data(), &s.ws, 9, 7, 2, 2, 1.0f, 0, nullptr),
                Reference(small_a, small_b, 9, 7), 1e-4);
}

TEST(Ssim, ConsecutiveCallsReuseTheStoredMoments)
{
    constexpr int W = 20, H = 16;
    const Grid a = Textured(W, H, 1), b = Textured(W, H, 2), c = Textured(W, H, 4);
    Workspace w(W, H);
    EXPECT_NEAR(ka_ulo_ssim_compute(b.data(), a.data(), &w.ws, W, H, 4, 4, 1.0f, 0, nullptr), Reference(b, a, W, H),
                1e-4);
    EXPECT_EQ(w.ws.selector, 0);
    // skip 0: the previous grid's moments are those the last call computed for b.
    EXPECT_NEAR(ka_ulo_ssim_compute(c.data(), b.data(), &w.ws, W, H, 4, 4, 1.0f, 0, nullptr), Reference(c, b, W, H),
                1e-4);
    EXPECT_EQ(w.ws.selector, 1);
    // Handing a grid other than the last current one with skip 0 reads the stale moments; a non-zero skip does not.
    const float stale = ka_ulo_ssim_compute(a.data(), a.data(), &w.ws, W, H, 4, 4, 1.0f, 0, nullptr);
    EXPECT_LT(stale, 1.0f);
    EXPECT_EQ(ka_ulo_ssim_compute(a.data(), a.data(), &w.ws, W, H, 4, 4, 1.0f, 3, nullptr), 1.0f);
}

TEST(Ssim, BlockOutputAndRefusals)
{
    constexpr int W = 32, H = 24;
    const Grid a = Textured(W, H, 1), b = Textured(W, H, 2);
    // Laid out for 101 columns, so the refusal of the wide grid below cannot come from a workspace
    // that is too small.
    Workspace w(101, 24);
    std::vector<float> blocks(48, -7.0f);
    // With 0.0 as the per-block argument every block receives the grid's mean; with 1.0 each
    // receives its own.
    const float mean = ka_ulo_ssim_compute(b.data(), a.data(), &w.ws, W, H, 8, 6, 0.0f, 1, blocks.data());
    for (float v : blocks)
        EXPECT_EQ(v, mean);
    ka_ulo_ssim_compute(b.data(), a.data(), &w.ws, W, H, 8, 6, 1.0f, 1, blocks.data());
    double sum = 0;
    // 32 x 24 cells in 8 x 6 blocks make blocks of 4 x 4. Rows of the map are W apart, the width
    // of the grid in hand, not the 101 of the layout.
    for (int k = 0; k < 4 * 4; ++k)
        sum += w.ws.ssim_map[(k / 4) * W + k % 4];
    EXPECT_NEAR(blocks[0], sum / 16, 1e-5);
    // 10 columns in 4 blocks of 3: the fourth block holds one column; 9 in 4 blocks leaves the last without cells.
    std::vector<float> few(4, -7.0f);
    const Grid narrow_a = Textured(9, 12, 3), narrow_b = Textured(9, 12, 4);
    ka_ulo_ssim_compute(narrow_b.data(), narrow_a.data(), &w.ws, 9, 12, 4, 1, 1.0f, 1, few.data());
    EXPECT_NE(few[2], -7.0f);
    // A block without cells is left unwritten, so the initial -7 survives;
    // ka_ulo_scd_mean_abs_diff writes 0 in that case.
    EXPECT_EQ(few[3], -7.0f);

    // A refused call must not move the selector, or the next call with skip 0 would pick the wrong
    // stored moments.
    const int32_t selector = w.ws.selector;
    const Grid wide(101 * 24, 50);
    EXPECT_EQ(ka_ulo_ssim_compute(wide.data(), wide.data(), &w.ws, 101, 24, 8, 6, 1.0f, 0, nullptr), -1.0f);
    EXPECT_EQ(ka_ulo_ssim_compute(a.data(), a.data(), &w.ws, W, H, 0, 6, 1.0f, 0, nullptr), -1.0f);
    EXPECT_EQ(ka_ulo_ssim_compute(a.data(), nullptr, &w.ws, W, H, 8, 6, 1.0f, 0, nullptr), -1.0f);
    // Only the copy loses its pointer; w.ws stays complete for the selector check.
    ka_ulo_ssim_workspace missing = w.ws;
    missing.covariance = nullptr;
    EXPECT_EQ(ka_ulo_ssim_compute(a.data(), a.data(), &missing, W, H, 8, 6, 1.0f, 0, nullptr), -1.0f);
    EXPECT_EQ(w.ws.selector, selector);
}
