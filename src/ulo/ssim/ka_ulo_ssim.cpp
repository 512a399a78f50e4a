/*
 * Scores how alike two byte grids are by comparing local means, variances and covariance of their
 * gamma-mapped values under a small Gaussian window. The layout function must run first, because
 * it points the planes into the caller's storage, fills both lookup tables and resets the
 * selector. Each compute call then filters the grids, turns the filtered product into a
 * covariance, combines everything into a per-cell map and averages that map over the grid and over
 * blocks. Two sets of mean and variance planes swap roles through the selector, so the grid
 * analysed as current in one call can serve as previous in the next without being filtered again.
 */
#include "ulo/ssim/ka_ulo_ssim.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr int32_t kWindow = 11;
// Padding on each side of a line. The compute call uses a half width of 5 or 0, so its taps stay
// inside these 10 cells.
constexpr int32_t kMaxHalf = 10;
constexpr float kSigma = 1.5f;
// The usual SSIM stabilisers, (0.01 * 255)^2 and (0.03 * 255)^2. They keep the quotient defined
// where means or variances are zero.
constexpr float kC1 = 2.55f * 2.55f;
constexpr float kC2 = 7.65f * 7.65f;
constexpr uint32_t kPlanes = 8;

// Rounds up to a multiple of 8 so that consecutive planes stay 8-byte aligned: 3 x 3 cells take 36
// bytes and occupy 40.
size_t PlaneBytes(uint32_t width, uint32_t height)
{
    return (static_cast<size_t>(width) * height * sizeof(float) + 7) & ~size_t{7};
}

// Noise variance expected at a raw grid value, by runs of values; bright cells carry none.
struct NoiseRun
{
    uint32_t last;
    float variance;
};
// Sorted by last, as the lookup takes the first run that reaches the value: 20 gives 121.296, 21
// gives 14.268155, and 60 or more finds no run and gives 0.
constexpr NoiseRun kNoise[] = {{20, 121.296f},   {28, 14.268155f}, {34, 8.927156f}, {38, 3.6162455f},
                               {42, 1.215963f},  {46, 1.5112077f}, {50, 1.704004f}, {53, 1.3139105f},
                               {56, 0.7237565f}, {59, 0.39388695f}};

// One line filtered by the centre and one side of the window; indices past the ends repeat the edge values.
// The line is padded into a fixed buffer so that every tap reads inside it.
// The sums run in double precision so that a flat grid keeps its exact value through both passes; the planes
// store single precision.
struct LineFilter
{
    const double *taps; // taps[0] centre, taps[i] at distance i
    int32_t half;

    float At(const float *padded, int32_t c) const
    {
        // Cell c of the line sits at kMaxHalf + c, so c - half may go below zero and still land in
        // the padding.
        const float *p = padded + kMaxHalf + c;
        double m = taps[0] * p[0];
        for (int32_t i = 1; i <= half; ++i)
            m += taps[i] * (static_cast<double>(p[-i]) + p[i]);
        return static_cast<float>(m);
    }
};

// Tap k lies k - (n - 1) / 2 from the centre, so 11 taps run from -5 to 5. A sigma of 0 makes all
// taps equal, avoiding a division by zero.
void GaussianWindow(double *taps, int32_t n, float sigma)
{
    double largest = 0.0;
    for (int32_t k = 0; k < n; ++k)
    {
        const double x = k - (n - 1) / 2.0;
        taps[k] = sigma == 0.0f ? 1.0 : std::exp(-0.5 * x * x / (static_cast<double>(sigma) * sigma));
        largest = std::max(largest, taps[k]);
    }
    double sum = 0.0;
    for (int32_t k = 0; k < n; ++k)
    {
        // Taps that are negligible beside the largest are dropped before the sum is taken, so the
        // rest still normalise to 1.
        if (taps[k] < largest * 2.2204e-16)
            taps[k] = 0.0;
        sum += taps[k];
    }
    if (sum != 0.0)
        for (int32_t k = 0; k < n; ++k)
            taps[k] /= sum;
}

// Needs n of at least 1, since the first and last values are copied outwards, and room for n + 2 *
// kMaxHalf floats.
void Pad(const float *line, int32_t n, float *padded)
{
    for (int32_t i = 0; i < kMaxHalf; ++i)
    {
        padded[i] = line[0];
        padded[kMaxHalf + n + i] = line[n - 1];
    }
    std::memcpy(padded + kMaxHalf, line, sizeof(float) * n);
}

// Horizontal pass over the gamma-mapped grid x (and the products with y when y is given), results stored
// transposed; then the vertical pass over the stored columns into mean, variance and the raw product mean.
void Moments(const uint8_t *x, const uint8_t *y, const uint8_t *gamma, int32_t w, int32_t h, const LineFilter &f,
             float *m_t, float *s_t, float *p_t, float *mean, float *var, float *product)
{
    // Fixed line buffers: w and h must both be within ka_ulo_ssim_max_side, which the compute call
    // checks before it gets here.
    float line[ka_ulo_ssim_max_side], padded[ka_ulo_ssim_max_side + 2 * kMaxHalf];
    float sq[ka_ulo_ssim_max_side], sq_padded[ka_ulo_ssim_max_side + 2 * kMaxHalf];
    float pr[ka_ulo_ssim_max_side], pr_padded[ka_ulo_ssim_max_side + 2 * kMaxHalf];
    for (int32_t r = 0; r < h; ++r)
    {
        for (int32_t c = 0; c < w; ++c)
        {
            const float v = gamma[x[r * w + c]];
            line[c] = v;
            sq[c] = v * v;
            if (y != nullptr)
                pr[c] = v * static_cast<float>(gamma[y[r * w + c]]);
        }
        Pad(line, w, padded);
        Pad(sq, w, sq_padded);
        if (y != nullptr)
            Pad(pr, w, pr_padded);
        for (int32_t c = 0; c < w; ++c)
        {
            // Column c becomes h consecutive floats, so the vertical pass can pad and filter it
            // like a row.
            m_t[c * h + r] = f.At(padded, c);
            s_t[c * h + r] = f.At(sq_padded, c);
            if (y != nullptr)
                p_t[c * h + r] = f.At(pr_padded, c);
        }
    }
    for (int32_t c = 0; c < w; ++c)
    {
        Pad(m_t + c * h, h, padded);
        Pad(s_t + c * h, h, sq_padded);
        if (y != nullptr)
            Pad(p_t + c * h, h, pr_padded);
        for (int32_t r = 0; r < h; ++r)
        {
            const float mu = f.At(padded, r);
            mean[r * w + c] = mu;
            // Variance is the mean of squares minus the squared mean. Rounding can push that
            // slightly below zero on flat areas, hence the clamp.
            var[r * w + c] = std::max(f.At(sq_padded, r) - mu * mu, 0.0f);
            if (y != nullptr)
                product[r * w + c] = f.At(pr_padded, r);
        }
    }
}

// One grid's local mean and variance.
void ka_ulo_ssim_local_moments(const uint8_t *x, const uint8_t *gamma, int32_t w, int32_t h, const LineFilter &f,
                               float *m_t, float *s_t, float *mean, float *var)
{
    Moments(x, nullptr, gamma, w, h, f, m_t, s_t, nullptr, mean, var, nullptr);
}

// The current grid's local mean and variance and, in the same passes, the local mean of the two grids' product.
void ka_ulo_ssim_local_moments_pair(const uint8_t *x, const uint8_t *y, const uint8_t *gamma, int32_t w, int32_t h,
                                    const LineFilter &f, float *m_t, float *s_t, float *p_t, float *mean, float *var,
                                    float *product)
{
    Moments(x, y, gamma, w, h, f, m_t, s_t, p_t, mean, var, product);
}

// On entry covariance holds the filtered product of the two grids; subtracting the product of
// their means leaves the covariance. The mean product is kept because the similarity formula needs
// it too.
void ka_ulo_ssim_covariance(const float *mean_x, const float *mean_y, float *mean_product, float *covariance,
                            int32_t cells)
{
    for (int32_t i = 0; i < cells; ++i)
    {
        mean_product[i] = mean_x[i] * mean_y[i];
        covariance[i] -= mean_product[i];
    }
}
} // namespace

size_t ka_ulo_ssim_storage_size(uint32_t width, uint32_t height)
{
    return kPlanes * PlaneBytes(width, height) + 256 + 256 * sizeof(float);
}

void ka_ulo_ssim_workspace_layout(ka_ulo_ssim_workspace *ws, void *storage, uint32_t width, uint32_t height)
{
    auto *p = static_cast<uint8_t *>(storage);
    const size_t plane = PlaneBytes(width, height);
    float **planes[kPlanes] = {&ws->mean_product, &ws->ssim_map, &ws->scratch, &ws->mean_a,
                               &ws->mean_b,       &ws->var_a,    &ws->var_b,   &ws->covariance};
    // The planes come first, then the float table, and the byte table last because it needs no
    // alignment. The total must match ka_ulo_ssim_storage_size.
    for (uint32_t k = 0; k < kPlanes; ++k, p += plane)
        *planes[k] = reinterpret_cast<float *>(p);
    ws->noise_variance = reinterpret_cast<float *>(p);
    ws->gamma_table = p + 256 * sizeof(float);
    for (uint32_t i = 0; i < 256; ++i)
    {
        // The cast truncates: 64 maps to 136.89 and is stored as 136, while 0 and 255 map to
        // themselves.
        ws->gamma_table[i] = static_cast<uint8_t>(255.0f * std::pow(static_cast<float>(i) / 255.0f, 0.45f));
        float v = 0.0f;
        for (const NoiseRun &run : kNoise)
            if (i <= run.last)
            {
                v = run.variance;
                break;
            }
        ws->noise_variance[i] = v;
    }
    // Forces the next compute call to filter its previous grid whatever skip says, as no stored
    // moments exist yet.
    ws->selector = -1;
}

void ka_ulo_ssim_gaussian_window(float *taps, int32_t n, float sigma)
{
    // A count outside 1 to 11 leaves taps untouched.
    if (taps == nullptr || n <= 0 || n > kWindow)
        return;
    double window[kWindow];
    GaussianWindow(window, n, sigma);
    for (int32_t k = 0; k < n; ++k)
        taps[k] = static_cast<float>(window[k]);
}

float ka_ulo_ssim_compute(const uint8_t *current, const uint8_t *previous, ka_ulo_ssim_workspace *ws, int32_t width,
                          int32_t height, int32_t blocks_x, int32_t blocks_y, float per_block, int32_t skip,
                          float *block_output)
{
    if (current == nullptr || previous == nullptr || ws == nullptr || blocks_x <= 0 || blocks_y <= 0)
        return -1.0f;
    if (ws->mean_product == nullptr || ws->ssim_map == nullptr || ws->scratch == nullptr || ws->mean_a == nullptr ||
        ws->mean_b == nullptr || ws->var_a == nullptr || ws->var_b == nullptr || ws->covariance == nullptr ||
        ws->gamma_table == nullptr || ws->noise_variance == nullptr)
        return -1.0f;
    // The line buffers hold one line of at most ka_ulo_ssim_max_side cells.
    if (width <= 0 || height <= 0 || width > ka_ulo_ssim_max_side || height > ka_ulo_ssim_max_side)
        return -1.0f;

    // A grid under 11 cells in either direction gets a single tap of 1. Each mean is then the
    // cell's own value and variance and covariance are zero, so the score compares brightness
    // alone.
    const int32_t n = kWindow > width || kWindow > height ? 1 : kWindow;
    double window[kWindow];
    GaussianWindow(window, n, kSigma);
    const LineFilter filter{window + (n - 1) / 2, (n - 1) / 2};

    // Selector -1 or 1 puts the current grid in the a planes, 0 in the b planes. Over three calls
    // current goes a, b, a, so the other set holds the moments of the preceding call's current
    // grid.
    const bool current_in_a = ws->selector != 0;
    float *mean_x = current_in_a ? ws->mean_a : ws->mean_b, *var_x = current_in_a ? ws->var_a : ws->var_b;
    float *mean_y = current_in_a ? ws->mean_b : ws->mean_a, *var_y = current_in_a ? ws->var_b : ws->var_a;
    // With skip 0 the previous grid must be the last call's current one at the same size. Its
    // bytes are still read below for the product and the noise lookup.
    if (ws->selector == -1 || skip != 0)
        ka_ulo_ssim_local_moments(previous, ws->gamma_table, width, height, filter, ws->mean_product, ws->ssim_map,
                                  mean_y, var_y);
    // mean_product and ssim_map serve as transposed scratch in both filter calls, and their real
    // contents are written afterwards, so this order must hold.
    ka_ulo_ssim_local_moments_pair(current, previous, ws->gamma_table, width, height, filter, ws->mean_product,
                                   ws->ssim_map, ws->scratch, mean_x, var_x, ws->covariance);
    const int32_t cells = width * height;
    ka_ulo_ssim_covariance(mean_x, mean_y, ws->mean_product, ws->covariance, cells);

    float sum = 0.0f;
    for (int32_t i = 0; i < cells; ++i)
    {
        // Noise is looked up by the raw value, not the gamma-mapped one, and taken off a local
        // copy. The stored variance stays unreduced for reuse by the next call.
        const float vx = std::max(var_x[i] - ws->noise_variance[current[i]], 0.0f);
        const float vy = std::max(var_y[i] - ws->noise_variance[previous[i]], 0.0f);
        const float d = (mean_x[i] * mean_x[i] + mean_y[i] * mean_y[i] + kC1) * (vx + vy + kC2);
        // The cap is needed because noise lowers the variances but not the covariance. Two equal
        // cells of value 10 with variance 10 give vx = vy = 0 and a ratio of about 78.5 / 58.5
        // before capping.
        const float s = d == 0.0f
                            ? 1.0f
                            : std::min(1.0f, (2.0f * ws->covariance[i] + kC2) * (2.0f * ws->mean_product[i] + kC1) / d);
        ws->ssim_map[i] = s;
        sum += s;
    }
    const float mean = sum / static_cast<float>(cells);

    if (block_output != nullptr)
    {
        // Block sizes round up: 16 cells over 5 blocks give 4 per block, so blocks 0 to 3 cover
        // the grid and block 4 would start at 16.
        const int32_t bw = static_cast<int32_t>(std::ceil(static_cast<float>(width) / static_cast<float>(blocks_x)));
        const int32_t bh = static_cast<int32_t>(std::ceil(static_cast<float>(height) / static_cast<float>(blocks_y)));
        for (int32_t j = 0; j < blocks_y; ++j)
            for (int32_t i = 0; i < blocks_x; ++i)
            {
                if (per_block == 0.0f)
                {
                    block_output[j * blocks_x + i] = mean;
                    continue;
                }
                const int32_t r1 = std::min((j + 1) * bh, height), c1 = std::min((i + 1) * bw, width);
                // A trailing block past the grid's end has no cell and so no value.
                if (j * bh >= r1 || i * bw >= c1)
                    continue;
                float block_sum = 0.0f;
                for (int32_t r = j * bh; r < r1; ++r)
                    for (int32_t c = i * bw; c < c1; ++c)
                        block_sum += ws->ssim_map[r * width + c];
                // Divides by the cells really summed, since the last block in a row or column may
                // be cut short.
                block_output[j * blocks_x + i] = block_sum / static_cast<float>((r1 - j * bh) * (c1 - i * bw));
            }
    }
    // Reached on success alone, so a rejected call does not swap the planes. The sequence is -1,
    // 0, 1, 0 and so on.
    ws->selector = (ws->selector + 1) % 2;
    return mean;
}
