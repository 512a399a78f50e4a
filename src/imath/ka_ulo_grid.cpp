/*
 * Resamples row-major grids with several independent methods, each public function checking its
 * arguments and returning ka_err_argument before it writes output. The fixed-point bilinear
 * resizes turn an output index into two neighbours and weights through Step and Position, mostly
 * inside ResizeQ8. The bicubic upsamplers first copy the grid into a bordered float buffer with
 * Extend, then read 4 x 4 neighbourhoods from it without bounds tests. Area downscaling sums
 * weighted pixels per output cell and leaves the final scaling to a callable. The nearest and
 * block resamplers map indices directly. No state is kept between calls.
 */
#include "imath/ka_ulo_grid.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace
{

// Pairs with AllocFloats: memory obtained from malloc has to go back through free, so the default
// delete[] of unique_ptr would be wrong here.
struct FreeDeleter
{
    void operator()(void *p) const
    {
        std::free(p);
    }
};
using FloatBuffer = std::unique_ptr<float[], FreeDeleter>;

// The floats are uninitialised and the result is empty when malloc fails, so callers test it and
// return ka_err_nomemory instead of catching an exception.
FloatBuffer AllocFloats(size_t n)
{
    return FloatBuffer(static_cast<float *>(std::malloc(n * sizeof(float))));
}

// Sizes beyond this would overflow the 32-bit fixed-point positions or the element offsets.
constexpr int32_t kMaxSize = 1 << 16;

// The lower bound of 2 matters because step computations divide by size - 1, and bilinear sampling
// needs two neighbours on each axis.
bool SizeOk(int32_t n)
{
    return n >= 2 && n <= kMaxSize;
}

// Two neighbouring sample indices and their fixed-point weights along one axis; w0 + w1 is exactly
// 1 << q.
struct Tap
{
    uint32_t i0, i1, w0, w1;
};

// Fixed-point position rule: an exact hit on sample k >= 1 takes k as the upper neighbour with full weight.
Tap Position(uint32_t i, uint32_t step, uint32_t q)
{
    // With q = 8, p = 300 gives i0 = 1, i1 = 2, w0 = 212 and w1 = 44. An exact hit at p = 256
    // gives i0 = 0, i1 = 1 and weights 0 and 256.
    const uint32_t p = i * step;
    // Subtracting 1 before the shift keeps i1 inside the grid when the last output lands exactly
    // on the last sample; a plain p >> q would make i1 one past the end. Zero is handled apart
    // because p - 1 would wrap.
    const uint32_t i0 = p > 0 ? (p - 1) >> q : 0;
    const uint32_t i1 = i0 + 1;
    return {i0, i1, (i1 << q) - p, p - (i0 << q)};
}

// Maps the last output to the last input sample, endpoints aligned. The division rounds down, so
// (n_out - 1) * step never passes (n_in - 1) << q. For 3 samples to 4 outputs with q = 8 the step
// is 170, and the last position is 510 rather than 512.
uint32_t Step(int32_t n_in, int32_t n_out, uint32_t q)
{
    return (static_cast<uint32_t>(n_in - 1) << q) / static_cast<uint32_t>(n_out - 1);
}

// Bilinear resize with 8-bit weights for element types up to 16 bits. Arguments must already be
// validated. A crop size of 0 selects the full extent; a crop shifts the taps by left and top,
// while rows are still addressed with the full width.
template <typename In, typename Out>
ka_err ResizeQ8(const In *in, int32_t width, int32_t height, Out *out, int32_t out_width, int32_t out_height,
                int32_t stride, uint32_t left = 0, uint32_t top = 0, int32_t crop_w = 0, int32_t crop_h = 0)
{
    const int32_t cw = crop_w ? crop_w : width;
    const int32_t ch = crop_h ? crop_h : height;
    const uint32_t sx = Step(cw, out_width, 8), sy = Step(ch, out_height, 8);
    // Counts outputs across all rows, so the stride applies to one continuous sequence and
    // elements between written positions stay untouched.
    size_t k = 0;
    for (int32_t r = 0; r < out_height; ++r)
    {
        Tap ty = Position(r, sy, 8);
        // The offset is added after the tap is computed, so the weights depend only on the
        // position inside the crop.
        ty.i0 += top;
        ty.i1 += top;
        for (int32_t c = 0; c < out_width; ++c, ++k)
        {
            Tap tx = Position(c, sx, 8);
            tx.i0 += left;
            tx.i1 += left;
            const In *r0 = in + static_cast<size_t>(ty.i0) * width;
            const In *r1 = in + static_cast<size_t>(ty.i1) * width;
            const uint32_t row0 = r0[tx.i0] * tx.w0 + r0[tx.i1] * tx.w1;
            const uint32_t row1 = r1[tx.i0] * tx.w0 + r1[tx.i1] * tx.w1;
            // The two weight passes leave 16 fractional bits, and 32768 is half a unit for
            // rounding to nearest. For the largest u16 input the sum is 65535 * 65536 + 32768 =
            // 4294934528, which still fits in 32 bits; wider input or weights would wrap.
            out[k * stride] = static_cast<Out>((row0 * ty.w0 + row1 * ty.w1 + 32768u) >> 16);
        }
    }
    return ka_err_none;
}

// Shared precondition of the bilinear entry points; stride and crop are checked by the functions
// that take them.
bool BilinearArgsOk(const void *in, int32_t width, int32_t height, const void *out, int32_t out_width,
                    int32_t out_height)
{
    return in != nullptr && out != nullptr && SizeOk(width) && SizeOk(height) && SizeOk(out_width) &&
           SizeOk(out_height);
}

// Cubic through b and c with slopes taken from the outer samples a and d: t = 0 yields b and t = 1
// yields c. It is evaluated in nested form, and kM holds the same polynomial as a matrix.
float CatmullRom(float a, float b, float c, float d, float t)
{
    return ((((2.0f * a - 5.0f * b) + 4.0f * c - d) + (3.0f * (b - c) + d - a) * t) * t + (c - a)) * (t * 0.5f) + b;
}

// Converting an out-of-range float to an integer is undefined in C++, so the limits are tested
// before the cast.
int32_t SaturateInt32(float v)
{
    // Only NaN differs from itself.
    if (!(v == v))
        return 0;
    // INT32_MAX has no exact float form, so the test uses 2^31, the first value that no longer
    // fits. The lower limit -2^31 is exact and may be cast.
    if (v >= 2147483648.0f)
        return INT32_MAX;
    if (v < -2147483648.0f)
        return INT32_MIN;
    return static_cast<int32_t>(v);
}

// u16 stores saturate: an overshoot of the interpolation must not wrap to a small value.
uint16_t SaturateU16(float v)
{
    // Written as a negated comparison so that NaN also ends up as 0 along with negative values.
    // What remains is truncated, so callers that want rounding add their offset first.
    if (!(v > 0.0f))
        return 0;
    if (v >= 65535.0f)
        return 65535;
    return static_cast<uint16_t>(v);
}

// Integer overload for values already converted to fixed point; it avoids a detour through float,
// which cannot hold every 32-bit integer.
uint16_t SaturateU16(int64_t v)
{
    return static_cast<uint16_t>(std::clamp<int64_t>(v, 0, 65535));
}

// Writes the scaled grid at offset (1, 1) of a (w + 3) x (h + 3) buffer and fills one border line
// before it and two after it by linear extrapolation. The second trailing line exists because a
// sample exactly at the last index n - 1 reads buffer positions n - 1 to n + 2. On a null pointer
// or a size below 2 the buffer is left as it was.
template <typename T> void Extend(const T *grid, float *p, int32_t w, int32_t h, float scale)
{
    if (grid == nullptr || p == nullptr || w < 2 || h < 2)
        return;
    const int64_t s = w + 3;
    auto P = [&](int64_t y, int64_t x) -> float & { return p[y * s + x]; };
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            P(y + 1, x + 1) = static_cast<float>(grid[static_cast<int64_t>(y) * w + x]) * scale;
    // Each border value continues the line through its two inner neighbours. A row 10, 20, 40
    // becomes 0, 10, 20, 40, 60, 80. Column w + 2 reads w + 1, so it has to come second.
    for (int32_t y = 1; y <= h; ++y)
    {
        P(y, 0) = 2.0f * P(y, 1) - P(y, 2);
        P(y, w + 1) = 2.0f * P(y, w) - P(y, w - 1);
        P(y, w + 2) = 2.0f * P(y, w + 1) - P(y, w);
    }
    // Covers only the columns of the real grid; the corner areas need both directions and are
    // filled last.
    for (int32_t x = 1; x <= w; ++x)
    {
        P(0, x) = 2.0f * P(1, x) - P(2, x);
        P(h + 1, x) = 2.0f * P(h, x) - P(h - 1, x);
        P(h + 2, x) = 2.0f * P(h + 1, x) - P(h, x);
    }
    // The order is significant: an outer corner reads the inner one next to it, for example (w +
    // 2, 0) uses (w + 1, 0), so inner entries precede the outer ones that depend on them.
    const int32_t corners[9][2] = {{0, 0},         {w + 1, 0},     {w + 2, 0},     {0, h + 1},    {0, h + 2},
                                   {w + 1, h + 1}, {w + 2, h + 1}, {w + 1, h + 2}, {w + 2, h + 2}};
    for (const auto &corner : corners)
    {
        const int32_t x = corner[0], y = corner[1];
        const int32_t dx = x == 0 ? 1 : -1, dy = y == 0 ? 1 : -1;
        // Averages the vertical and the horizontal extrapolation toward the grid interior, since
        // the two can disagree at a corner.
        P(y, x) = (2.0f * P(y + dy, x) - P(y + 2 * dy, x) + 2.0f * P(y, x + dx) - P(y, x + 2 * dx)) * 0.5f;
    }
}

// Endpoint-aligned bicubic upsampling to u16. Results carry a factor of 1024, so after scaling an
// interpolated 1.0 is stored as 1024, 64 and above saturate at 65535, and negative overshoot
// becomes 0. Height comes before width in the parameters, unlike in UpsampleGrids.
template <typename T>
ka_err UpsampleBicubic(const T *grid, int32_t height, int32_t width, float scale, uint16_t *out, int32_t out_height,
                       int32_t out_width)
{
    if (grid == nullptr || out == nullptr || !SizeOk(width) || !SizeOk(height) || !SizeOk(out_width) ||
        !SizeOk(out_height))
        return ka_err_argument;
    const int64_t s = width + 3;
    FloatBuffer ext = AllocFloats(static_cast<size_t>(s) * (height + 3));
    if (!ext)
        return ka_err_nomemory;
    Extend(grid, ext.get(), width, height, scale);
    for (int32_t i = 0; i < out_height; ++i)
    {
        const float y = static_cast<float>(i) / static_cast<float>(out_height - 1) * static_cast<float>(height - 1);
        // The clamp bounds the patch: with y0 at most height - 1, row y0 + 3 is the last row of
        // the extended buffer.
        const int32_t y0 = std::min(static_cast<int32_t>(std::floor(y)), height - 1);
        const float fy = y - static_cast<float>(y0);
        for (int32_t j = 0; j < out_width; ++j)
        {
            const float x = static_cast<float>(j) / static_cast<float>(out_width - 1) * static_cast<float>(width - 1);
            const int32_t x0 = std::min(static_cast<int32_t>(std::floor(x)), width - 1);
            const float fx = static_cast<float>(static_cast<double>(x) - x0);
            float patch[16];
            // The buffer is shifted by one, so ext row y0 is grid row y0 - 1 and the patch spans
            // grid rows y0 - 1 to y0 + 2; columns work the same way.
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c)
                    patch[r * 4 + c] = ext[(y0 + r) * s + x0 + c];
            // The explicit int64_t selects the integer overload of SaturateU16; a plain int32_t
            // argument would be ambiguous between the two.
            out[static_cast<int64_t>(i) * out_width + j] =
                SaturateU16(int64_t{ka_ulo_bicubic_interpolate(patch, fy, fx)});
        }
    }
    return ka_err_none;
}

// Row k holds the factors of t^k for the four samples, so kM times a sample vector gives the
// cubic's coefficients, constant term first.
constexpr float kM[4][4] = {
    {0.0f, 1.0f, 0.0f, 0.0f}, {-0.5f, 0.0f, 0.5f, 0.0f}, {1.0f, -2.5f, 2.0f, -0.5f}, {-0.5f, 1.5f, -1.5f, 0.5f}};

// Bicubic upsampling of several grids of equal size to float, without the factor 1024. Instead of
// interpolating each pixel from its patch, it derives 16 polynomial coefficients per grid cell and
// evaluates them for every output in that cell, which pays off when many outputs share a cell.
template <typename T>
ka_err UpsampleGrids(const T *const *inputs, float *const *outputs, int32_t width, int32_t height, int32_t out_width,
                     int32_t out_height, uint32_t count)
{
    if (inputs == nullptr || outputs == nullptr || !SizeOk(width) || !SizeOk(height) || !SizeOk(out_width) ||
        !SizeOk(out_height) || width > out_width || height > out_height)
        return ka_err_argument;
    // All pointers are checked before any work, so a null entry late in the list cannot leave
    // earlier outputs already written.
    for (uint32_t g = 0; g < count; ++g)
        if (inputs[g] == nullptr || outputs[g] == nullptr)
            return ka_err_argument;
    // One extended buffer serves every grid in turn, since they share dimensions and Extend
    // rewrites all of it.
    const int64_t s = width + 3;
    FloatBuffer ext = AllocFloats(static_cast<size_t>(s) * (height + 3));
    FloatBuffer coeff = AllocFloats(16);
    if (!ext || !coeff)
        return ka_err_nomemory;
    const float sx = static_cast<float>(width - 1) / static_cast<float>(out_width - 1);
    const float sy = static_cast<float>(height - 1) / static_cast<float>(out_height - 1);
    // Grid cell containing output i. Going 3 to 5 the step is 0.5, so outputs 0 and 1 are in cell
    // 0, 2 and 3 in cell 1, and 4 in cell 2, which relies on the extrapolated border.
    auto cell = [](int32_t i, float step, int32_t n) {
        return std::min(static_cast<int32_t>(static_cast<float>(i) * step), n - 1);
    };
    float *a = coeff.get();
    for (uint32_t g = 0; g < count; ++g)
    {
        Extend(inputs[g], ext.get(), width, height, 1.0f);
        float *out = outputs[g];
        for (int32_t r = 0; r < out_height;)
        {
            const int32_t cy = cell(r, sy, height);
            int32_t r_end = r;
            // Collects the run of rows in the same cell. Row r itself always matches, so r_end
            // moves past r and the outer loop advances; the column loop works likewise.
            while (r_end < out_height && cell(r_end, sy, height) == cy)
                ++r_end;
            for (int32_t c = 0; c < out_width;)
            {
                const int32_t cx = cell(c, sx, width);
                int32_t c_end = c;
                while (c_end < out_width && cell(c_end, sx, width) == cx)
                    ++c_end;
                // a = M * P * M^T over the cell's 4 x 4 neighbourhood, once per cell.
                float mp[4][4];
                // First half of the product: turns each patch column into coefficients in powers
                // of y.
                for (int k = 0; k < 4; ++k)
                    for (int j = 0; j < 4; ++j)
                    {
                        float v = 0.0f;
                        for (int i = 0; i < 4; ++i)
                            v += kM[k][i] * ext[(cy + i) * s + cx + j];
                        mp[k][j] = v;
                    }
                // Second half, applied across x. Afterwards a[k * 4 + i] is the factor of y^k *
                // x^i.
                for (int k = 0; k < 4; ++k)
                    for (int i = 0; i < 4; ++i)
                    {
                        float v = 0.0f;
                        for (int j = 0; j < 4; ++j)
                            v += mp[k][j] * kM[i][j];
                        a[k * 4 + i] = v;
                    }
                for (int32_t rr = r; rr < r_end; ++rr)
                {
                    const float py = static_cast<float>(rr) * sy;
                    const float fy = py - static_cast<float>(static_cast<int32_t>(py));
                    for (int32_t cc = c; cc < c_end; ++cc)
                    {
                        const float px = static_cast<float>(cc) * sx;
                        const float fx = px - static_cast<float>(static_cast<int32_t>(px));
                        // Evaluates x first, giving one value per power of y, then combines these
                        // four with fy.
                        float R[4];
                        for (int k = 0; k < 4; ++k)
                            R[k] =
                                ((a[k * 4] + a[k * 4 + 1] * fx) + a[k * 4 + 2] * fx * fx) + a[k * 4 + 3] * fx * fx * fx;
                        const float v = ((R[0] + R[1] * fy) + R[2] * fy * fy) + R[3] * fy * fy * fy;
                        // Cubic overshoot can leave the input range, so the result is limited
                        // here; negatives down to -255 are kept because the output is float.
                        out[static_cast<int64_t>(rr) * out_width + cc] = std::min(65535.0f, std::max(v, -255.0f));
                    }
                }
                c = c_end;
            }
            r = r_end;
        }
    }
    return ka_err_none;
}

// Pixels first to last, both inclusive, with coverage weights for the two end pixels; those
// between count as 1.
struct Span
{
    int32_t first, last;
    float w_first, w_last;
};

// Pixels a cell [lo, hi] touches along one axis and the edge weights.
Span CellSpan(float lo, float hi)
{
    // An upper edge exactly on a pixel boundary does not touch the next pixel, so last steps back
    // by one. The cell [2.5, 5] gives first = 2, last = 4, w_first = 0.5 and w_last = 1, a total
    // of 2.5, equal to its length.
    const float flo = std::floor(lo), fhi = std::floor(hi);
    const bool frac_hi = hi - fhi > 0.0f;
    Span s;
    s.first = static_cast<int32_t>(flo);
    s.last = frac_hi ? static_cast<int32_t>(fhi) : static_cast<int32_t>(fhi) - 1;
    s.w_first = 1.0f - (lo - flo);
    s.w_last = frac_hi ? hi - fhi : 1.0f;
    return s;
}

float SpanWeight(const Span &s, int32_t p)
{
    if (p == s.first)
        return s.w_first;
    return p == s.last ? s.w_last : 1.0f;
}

// Averages the input area under each output cell and passes the mean to store, which supplies
// scaling and conversion to u16. Both output sizes must be at least 3 and strictly smaller than
// the full input, even when a roi is given. A null roi means the whole grid.
template <typename T, typename Store>
ka_err DownscaleArea(const T *const *inputs, uint16_t *const *outputs, int32_t width, int32_t height, int32_t out_width,
                     int32_t out_height, uint32_t count, const ka_ulo_grid_roi *roi, Store store)
{
    if (inputs == nullptr || outputs == nullptr || width < 1 || height < 1 || width > kMaxSize || height > kMaxSize ||
        out_width >= width || out_height >= height || out_width < 3 || out_height < 3)
        return ka_err_argument;
    int32_t ox = 0, oy = 0, rw = width, rh = height;
    if (roi != nullptr)
    {
        // The u16 fields are promoted to int before the additions, so a large roi cannot wrap
        // around and pass the bounds test.
        if (roi->x >= width || roi->y >= height || roi->x + roi->width > width || roi->y + roi->height > height)
            return ka_err_argument;
        ox = roi->x;
        oy = roi->y;
        rw = roi->width;
        rh = roi->height;
    }
    const float sx = static_cast<float>(rw) / static_cast<float>(out_width);
    const float sy = static_cast<float>(rh) / static_cast<float>(out_height);
    // An empty roi makes the cell area 0 and is refused here, ahead of the division by sx * sy
    // below.
    if (!(sx * sy > 0.0001f))
        return ka_err_argument;
    for (uint32_t g = 0; g < count; ++g)
        if (inputs[g] == nullptr || outputs[g] == nullptr)
            return ka_err_argument;
    const float inv = 1.0f / (sx * sy);
    for (uint32_t g = 0; g < count; ++g)
    {
        const T *in = inputs[g];
        for (int32_t r = 1; r <= out_height; ++r)
        {
            // Float rounding may carry the last edge slightly beyond the region, so it is capped
            // at rh; the loop conditions below also stop at the region's end.
            const Span ys =
                CellSpan(static_cast<float>(r - 1) * sy, std::min(static_cast<float>(r) * sy, static_cast<float>(rh)));
            for (int32_t c = 1; c <= out_width; ++c)
            {
                const Span xs = CellSpan(static_cast<float>(c - 1) * sx,
                                         std::min(static_cast<float>(c) * sx, static_cast<float>(rw)));
                float sum = 0.0f;
                for (int32_t py = ys.first; py <= ys.last && py < rh; ++py)
                {
                    const float wy = SpanWeight(ys, py);
                    // Pixel coordinates are relative to the roi, so its origin is added here while
                    // rows still step by the full grid width.
                    const T *row = in + static_cast<int64_t>(oy + py) * width + ox;
                    for (int32_t px = xs.first; px <= xs.last && px < rw; ++px)
                        sum += (SpanWeight(xs, px) * wy) * static_cast<float>(row[px]);
                }
                outputs[g][static_cast<int64_t>(r - 1) * out_width + c - 1] = store(sum * inv);
            }
        }
    }
    return ka_err_none;
}

} // namespace

ka_err ka_ulo_resize_grid_u8(const uint8_t *in, int32_t width, int32_t height, uint8_t *out, int32_t out_width,
                             int32_t out_height)
{
    if (!BilinearArgsOk(in, width, height, out, out_width, out_height))
        return ka_err_argument;
    return ResizeQ8(in, width, height, out, out_width, out_height, 1);
}

ka_err ka_ulo_resize_grid_u8_strided(const uint8_t *in, int32_t width, int32_t height, uint8_t *out, int32_t out_width,
                                     int32_t out_height, int32_t stride)
{
    if (!BilinearArgsOk(in, width, height, out, out_width, out_height) || stride < 1)
        return ka_err_argument;
    return ResizeQ8(in, width, height, out, out_width, out_height, stride);
}

ka_err ka_ulo_resize_grid_u16_plain(const uint16_t *in, int32_t width, int32_t height, uint16_t *out, int32_t out_width,
                                    int32_t out_height)
{
    if (!BilinearArgsOk(in, width, height, out, out_width, out_height))
        return ka_err_argument;
    return ResizeQ8(in, width, height, out, out_width, out_height, 1);
}

ka_err ka_ulo_resize_grid_u16(const uint16_t *in, int32_t width, int32_t height, uint16_t *out, int32_t out_width,
                              int32_t out_height, int32_t stride)
{
    if (!BilinearArgsOk(in, width, height, out, out_width, out_height) || stride < 1)
        return ka_err_argument;
    return ResizeQ8(in, width, height, out, out_width, out_height, stride);
}

ka_err ka_ulo_resize_grid_crop_u16(const uint16_t *in, int32_t width, int32_t height, const uint32_t crop[4],
                                   uint16_t *out, int32_t out_width, int32_t out_height)
{
    if (!BilinearArgsOk(in, width, height, out, out_width, out_height) || crop == nullptr)
        return ka_err_argument;
    // Margins wider than the grid would wrap the cropped size into a huge one.
    const int64_t cw = static_cast<int64_t>(width) - crop[0] - crop[2];
    const int64_t ch = static_cast<int64_t>(height) - crop[1] - crop[3];
    if (cw < 2 || ch < 2)
        return ka_err_argument;
    return ResizeQ8(in, width, height, out, out_width, out_height, 1, crop[0], crop[1], static_cast<int32_t>(cw),
                    static_cast<int32_t>(ch));
}

// Like ResizeQ8 but with 12-bit weights for a finer position, and 64-bit sums so that the full
// int32 range fits.
ka_err ka_ulo_resize_grid_q12(const int32_t *in, int32_t width, int32_t height, int32_t *out, int32_t out_width,
                              int32_t out_height)
{
    if (!BilinearArgsOk(in, width, height, out, out_width, out_height))
        return ka_err_argument;
    const uint32_t sx = Step(width, out_width, 12), sy = Step(height, out_height, 12);
    for (int32_t r = 0; r < out_height; ++r)
    {
        const Tap ty = Position(r, sy, 12);
        for (int32_t c = 0; c < out_width; ++c)
        {
            const Tap tx = Position(c, sx, 12);
            const int32_t *r0 = in + static_cast<size_t>(ty.i0) * width;
            const int32_t *r1 = in + static_cast<size_t>(ty.i1) * width;
            const int64_t row0 = int64_t{r0[tx.i0]} * tx.w0 + int64_t{r0[tx.i1]} * tx.w1;
            const int64_t row1 = int64_t{r1[tx.i0]} * tx.w0 + int64_t{r1[tx.i1]} * tx.w1;
            // Both passes together leave 24 fractional bits; 1 << 23 is half a unit, so ties round
            // upward, also for negative values.
            out[static_cast<int64_t>(r) * out_width + c] =
                static_cast<int32_t>((row0 * ty.w0 + row1 * ty.w1 + (int64_t{1} << 23)) >> 24);
        }
    }
    return ka_err_none;
}

// Same sampling as the signed variant but with 32-bit sums. An input of 255 peaks at 255 * 2^24 +
// 2^23 = 4286578688, which fits, whereas 256 * 2^24 is already 2^32 and wraps.
ka_err ka_ulo_resize_grid_u32_q12(const uint32_t *in, int32_t width, int32_t height, uint32_t *out, int32_t out_width,
                                  int32_t out_height)
{
    if (!BilinearArgsOk(in, width, height, out, out_width, out_height))
        return ka_err_argument;
    const uint32_t sx = Step(width, out_width, 12), sy = Step(height, out_height, 12);
    for (int32_t r = 0; r < out_height; ++r)
    {
        const Tap ty = Position(r, sy, 12);
        for (int32_t c = 0; c < out_width; ++c)
        {
            const Tap tx = Position(c, sx, 12);
            const uint32_t *r0 = in + static_cast<size_t>(ty.i0) * width;
            const uint32_t *r1 = in + static_cast<size_t>(ty.i1) * width;
            const uint32_t row0 = r0[tx.i0] * tx.w0 + r0[tx.i1] * tx.w1;
            const uint32_t row1 = r1[tx.i0] * tx.w0 + r1[tx.i1] * tx.w1;
            out[static_cast<int64_t>(r) * out_width + c] = (row0 * ty.w0 + row1 * ty.w1 + (1u << 23)) >> 24;
        }
    }
    return ka_err_none;
}

// Float bilinear resize with aligned endpoints and no rounding or clamping of the result.
ka_err ka_ulo_resize_grid_float(const float *in, int32_t width, int32_t height, float *out, int32_t out_width,
                                int32_t out_height)
{
    if (!BilinearArgsOk(in, width, height, out, out_width, out_height))
        return ka_err_argument;
    const float sx = static_cast<float>(width - 1) / static_cast<float>(out_width - 1);
    const float sy = static_cast<float>(height - 1) / static_cast<float>(out_height - 1);
    for (int32_t r = 0; r < out_height; ++r)
    {
        const float y = static_cast<float>(r) * sy;
        const int32_t y0 = std::min(static_cast<int32_t>(y), height - 1);
        // At the last row both neighbours are the same row, which prevents a read past the grid;
        // the weights still sum to 1, so the value is unaffected.
        const int32_t y1 = y0 < height - 1 ? y0 + 1 : y0;
        const float fy = y - static_cast<float>(y0);
        for (int32_t c = 0; c < out_width; ++c)
        {
            const float x = static_cast<float>(c) * sx;
            const int32_t x0 = std::min(static_cast<int32_t>(x), width - 1);
            const int32_t x1 = x0 < width - 1 ? x0 + 1 : x0;
            const float fx = x - static_cast<float>(x0);
            const float *r0 = in + static_cast<int64_t>(y0) * width;
            const float *r1 = in + static_cast<int64_t>(y1) * width;
            out[static_cast<int64_t>(r) * out_width + c] = (1.0f - fx) * r0[x0] * (1.0f - fy) +
                                                           fx * r0[x1] * (1.0f - fy) + (1.0f - fx) * r1[x0] * fy +
                                                           fx * r1[x1] * fy;
        }
    }
    return ka_err_none;
}

// Interpolates each of the four rows along x, then the four results along y. A constant patch of
// 1.5 gives 1536. NaN becomes 0 and out-of-range values saturate.
int32_t ka_ulo_bicubic_interpolate(const float patch[16], float fy, float fx)
{
    float rows[4];
    for (int r = 0; r < 4; ++r)
        rows[r] = CatmullRom(patch[r * 4], patch[r * 4 + 1], patch[r * 4 + 2], patch[r * 4 + 3], fx);
    return SaturateInt32(CatmullRom(rows[0], rows[1], rows[2], rows[3], fy) * 1024.0f);
}

ka_err ka_ulo_upsample_bicubic_float(const float *grid, int32_t height, int32_t width, uint16_t *out,
                                     int32_t out_height, int32_t out_width)
{
    return UpsampleBicubic(grid, height, width, 1.0f, out, out_height, out_width);
}

// The input counts as fixed point with shift fractional bits: with shift = 10, a flat grid of 2048
// is scaled to 2.0 and stored as 2048 again. A negative shift multiplies.
ka_err ka_ulo_upsample_bicubic_u16(const uint16_t *grid, int32_t height, int32_t width, int32_t shift, uint16_t *out,
                                   int32_t out_height, int32_t out_width)
{
    if (shift < -31 || shift > 31)
        return ka_err_argument;
    return UpsampleBicubic(grid, height, width, std::ldexp(1.0f, -shift), out, out_height, out_width);
}

ka_err ka_ulo_upsample_grids_u16(const uint16_t *const *inputs, float *const *outputs, int32_t width, int32_t height,
                                 int32_t out_width, int32_t out_height, uint32_t count)
{
    return UpsampleGrids(inputs, outputs, width, height, out_width, out_height, count);
}

ka_err ka_ulo_upsample_grids_u8(const uint8_t *const *inputs, float *const *outputs, int32_t width, int32_t height,
                                int32_t out_width, int32_t out_height, uint32_t count)
{
    return UpsampleGrids(inputs, outputs, width, height, out_width, out_height, count);
}

void ka_ulo_grid_extend_float(const float *grid, float *extended, int32_t width, int32_t height)
{
    Extend(grid, extended, width, height, 1.0f);
}

// Samples are multiplied by 2^-shift on the way in, so with shift = 8 an input of 384 is stored as
// 1.5.
void ka_ulo_grid_extend_u16(const uint16_t *grid, float *extended, int32_t width, int32_t height, int32_t shift)
{
    Extend(grid, extended, width, height, std::ldexp(1.0f, -shift));
}

void ka_ulo_grid_extend_u8(const uint8_t *grid, float *extended, int32_t width, int32_t height)
{
    Extend(grid, extended, width, height, 1.0f);
}

ka_err ka_ulo_downscale_area_float(const float *const *inputs, uint16_t *const *outputs, int32_t width, int32_t height,
                                   int32_t out_width, int32_t out_height, uint32_t count, const ka_ulo_grid_roi *roi)
{
    // Adding 1/2048 before multiplying by 1024 adds half an output unit, so the truncation in
    // SaturateU16 rounds to nearest.
    return DownscaleArea(inputs, outputs, width, height, out_width, out_height, count, roi,
                         [](float mean) { return SaturateU16((mean + 1.0f / 2048.0f) * 1024.0f); });
}

ka_err ka_ulo_downscale_area_u16(const uint16_t *const *inputs, uint16_t *const *outputs, int32_t width, int32_t height,
                                 int32_t in_shift, int32_t out_width, int32_t out_height, int32_t out_shift,
                                 uint32_t count, const ka_ulo_grid_roi *roi)
{
    if (in_shift < -31 || in_shift > 31 || out_shift < -31 || out_shift > 31)
        return ka_err_argument;
    // The mean is formed from raw integers and scaled once per output rather than per pixel. With
    // in_shift = 10 and out_shift = 10, a mean of 512 becomes 0.5 and is stored as 512.
    const float in_scale = std::ldexp(1.0f, -in_shift), out_scale = std::ldexp(1.0f, out_shift);
    return DownscaleArea(inputs, outputs, width, height, out_width, out_height, count, roi,
                         [=](float mean) { return SaturateU16((mean * in_scale + 1.0f / 2048.0f) * out_scale); });
}

// Splits the grid into consecutive blocks, one per output, and reduces each to a single value.
ka_err ka_ulo_resample_grid_u32(const int32_t *grid, uint32_t *out, int32_t width, int32_t height, int32_t out_width,
                                int32_t out_height, int32_t mode)
{
    if (grid == nullptr || out == nullptr || !SizeOk(width) || !SizeOk(height) || !SizeOk(out_width) ||
        !SizeOk(out_height))
        return ka_err_argument;
    const float sx = static_cast<float>(width) / static_cast<float>(out_width);
    const float sy = static_cast<float>(height) / static_cast<float>(out_height);
    // Last source index covered by the first i outputs; i = 0 gives -1 so that the first block
    // starts at 0. A boundary exactly on an integer belongs to the earlier block. For 10 to 4 the
    // ends are 2, 4, 7 and 9, giving blocks 0-2, 3-4, 5-7 and 8-9.
    auto last = [](int32_t i, float step, int32_t n) {
        if (i == 0)
            return -1;
        const float p = static_cast<float>(i) * step;
        int32_t e = static_cast<int32_t>(p);
        if (p >= 1.0f && p == static_cast<float>(e))
            --e;
        return std::min(e, n - 1);
    };
    for (int32_t r = 1; r <= out_height; ++r)
    {
        const int32_t y0 = last(r - 1, sy, height) + 1, y1 = last(r, sy, height);
        for (int32_t c = 1; c <= out_width; ++c)
        {
            const int32_t x0 = last(c - 1, sx, width) + 1, x1 = last(c, sx, width);
            // Starting from 0 means a block of only negative values yields 0 in mode 1. The other
            // modes copy the element as is, and a negative one wraps in the unsigned cast.
            int32_t v = 0;
            if (mode == 1)
            {
                for (int32_t y = y0; y <= y1; ++y)
                    for (int32_t x = x0; x <= x1; ++x)
                        v = std::max(v, grid[static_cast<int64_t>(y) * width + x]);
            }
            else
            {
                v = grid[static_cast<int64_t>(std::max(y1, 0)) * width + std::max(x1, 0)];
            }
            out[static_cast<int64_t>(r - 1) * out_width + c - 1] = static_cast<uint32_t>(v);
        }
    }
    return ka_err_none;
}

ka_err ka_ulo_resize_nearest_u32(const uint32_t *grid, int32_t width, int32_t height, uint32_t *out, int32_t out_width,
                                 int32_t out_height)
{
    if (grid == nullptr || out == nullptr || width <= 0 || height <= 0 || out_width <= 0 || out_height <= 0 ||
        width > kMaxSize || height > kMaxSize)
        return ka_err_argument;
    // 16.16 fixed-point step, in 64 bits because 65536 << 16 needs 33. The +1 makes up for the
    // truncated division: for 2 to 6, output 3 would sit at 3 * 21845 = 65535 and still pick
    // element 0, while 3 * 21846 = 65538 picks element 1.
    const int64_t stepx = (int64_t{width} << 16) / out_width + 1;
    const int64_t stepy = (int64_t{height} << 16) / out_height + 1;
    int64_t py = 0;
    for (int32_t r = 0; r < out_height; ++r, py += stepy)
    {
        // The +1 of the step can carry the last outputs of a large upscale past the edge.
        const int64_t y = std::min<int64_t>(py >> 16, height - 1);
        int64_t px = 0;
        for (int32_t c = 0; c < out_width; ++c, px += stepx)
            out[static_cast<int64_t>(r) * out_width + c] = grid[y * width + std::min<int64_t>(px >> 16, width - 1)];
    }
    return ka_err_none;
}

// Nearest resize of interleaved elements, moving all channels of a pixel together. Source
// positions match those of the single-channel u32 version, computed by multiplication instead of
// accumulation. With channels = 0 nothing is written and the call succeeds.
ka_err ka_ulo_resize_nearest_multichannel(const uint32_t *grid, uint32_t width, uint32_t height, uint32_t channels,
                                          uint32_t *out, uint32_t out_width, uint32_t out_height)
{
    if (grid == nullptr || out == nullptr || width == 0 || height == 0 || out_width == 0 || out_height == 0 ||
        width > kMaxSize || height > kMaxSize)
        return ka_err_argument;
    const uint64_t stepx = (uint64_t{width} << 16) / out_width + 1;
    const uint64_t stepy = (uint64_t{height} << 16) / out_height + 1;
    for (uint64_t r = 0; r < out_height; ++r)
    {
        const uint64_t y = std::min<uint64_t>((r * stepy) >> 16, height - 1);
        for (uint64_t c = 0; c < out_width; ++c)
        {
            const uint64_t x = std::min<uint64_t>((c * stepx) >> 16, width - 1);
            for (uint64_t k = 0; k < channels; ++k)
                out[(r * out_width + c) * channels + k] = grid[(y * width + x) * channels + k];
        }
    }
    return ka_err_none;
}

// Takes the element at the end of each output's block, so 6 to 3 picks indices 1, 3 and 5, not the
// block starts used by the u32 version.
ka_err ka_ulo_resize_nearest_u16(const uint16_t *grid, uint16_t *out, int32_t width, int32_t height, int32_t out_width,
                                 int32_t out_height)
{
    if (grid == nullptr || out == nullptr || !SizeOk(width) || !SizeOk(height) || !SizeOk(out_width) ||
        !SizeOk(out_height))
        return ka_err_argument;
    const float sx = static_cast<float>(width) / static_cast<float>(out_width);
    const float sy = static_cast<float>(height) / static_cast<float>(out_height);
    auto source = [](int32_t i, float step, int32_t n) {
        const float p = static_cast<float>(i) * step;
        const float f = std::floor(p);
        int32_t s = static_cast<int32_t>(f);
        // A block end on an integer belongs to the element before it. The tolerance also catches
        // products that rounding pushed just above the integer; those just below already floor to
        // the right element.
        if (p - f < 0.0001f && p >= 1.0f)
            --s;
        return std::clamp(s, 0, n - 1);
    };
    for (int32_t r = 1; r <= out_height; ++r)
    {
        const int32_t y = source(r, sy, height);
        for (int32_t c = 1; c <= out_width; ++c)
            out[static_cast<int64_t>(r - 1) * out_width + c - 1] =
                grid[static_cast<int64_t>(y) * width + source(c, sx, width)];
    }
    return ka_err_none;
}
