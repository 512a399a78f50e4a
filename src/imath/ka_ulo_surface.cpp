/*
 * Fits smooth surfaces to samples by least squares and evaluates them on an output grid. The
 * quartic path has two steps: a prepare call builds the design matrix, its transpose and the LU
 * factors of their product, and the channel fit reuses the last two for four planes on the same
 * grid. The quadratic path takes scattered points and does everything in one call.
 */
#include "imath/ka_ulo_surface.h"

#include "imath/ka_ulo_matrix.h"

#include <cstdlib>
#include <memory>

namespace
{

// The buffers come from calloc, so they must go back through free, not delete[].
struct FreeDeleter
{
    void operator()(void *p) const
    {
        std::free(p);
    }
};
using FloatBuffer = std::unique_ptr<float[], FreeDeleter>;

constexpr int32_t kTerms = ka_ulo_poly4_terms;
constexpr int32_t kF = static_cast<int32_t>(sizeof(float));

// One row per grid point, row by row, with coordinates counted from 1. ka_ulo_poly4_eval_grid
// relies on the column order, since coefficient i is the factor of column i. The point (2, 3)
// gives 1, 2, 3, 4, 6, 9, 8, 12, 18, 27, 16, 24, 36, 54, 81.
void FillDesign(float *A, int32_t width, int32_t height)
{
    for (int32_t yi = 1; yi <= height; ++yi)
        for (int32_t xi = 1; xi <= width; ++xi)
        {
            float *row = A + (static_cast<int64_t>(yi - 1) * width + (xi - 1)) * kTerms;
            const int64_t xx = static_cast<int64_t>(xi) * xi, yy = static_cast<int64_t>(yi) * yi;
            const float x = static_cast<float>(xi), x2 = static_cast<float>(xx), x3 = static_cast<float>(xx * xi);
            const float y = static_cast<float>(yi), y2 = static_cast<float>(yy), y3 = static_cast<float>(yy * yi);
            row[0] = 1.0f;
            row[1] = x;
            row[2] = y;
            row[3] = x2;
            row[4] = y * x;
            row[5] = y2;
            row[6] = x3;
            row[7] = x2 * y;
            row[8] = y2 * x;
            row[9] = y3;
            row[10] = x3 * x;
            row[11] = x3 * y;
            row[12] = y2 * x2;
            row[13] = y3 * x;
            row[14] = y3 * y;
        }
}

ka_err Prepare(float *A, float *At, float *lu, uint32_t *permutation, int32_t width, int32_t height, int32_t terms,
               bool interior, int32_t margin_rows, int32_t margin_cols)
{
    if (A == nullptr || At == nullptr || lu == nullptr)
        return ka_err_data;
    // The limit on width * height keeps the byte stride points * kF within int32_t.
    if (terms != kTerms || width < 1 || height < 1 || static_cast<int64_t>(width) * height > INT32_MAX / kF)
        return ka_err_argument;
    const int32_t points = width * height;
    FillDesign(A, width, height);
    FloatBuffer n(static_cast<float *>(std::calloc(kTerms * kTerms, sizeof(float))));
    if (!n)
        return ka_err_nomemory;
    if (ka_ulo_matrix_copy_strided(A, terms * kF, kF, kTerms, points, At, points * kF, kF) != ka_err_none)
        return ka_err_data;
    // Forms the normal matrix At * A. The right-hand side in ka_ulo_poly4_fit_channels has to use
    // the same kind of product and the same margins, or it belongs to a different system than
    // these factors.
    const ka_err product =
        interior
            ? ka_ulo_matrix_multiply_interior(At, points * kF, kF, points, kTerms, A, terms * kF, kF, kTerms, points,
                                              n.get(), kTerms * kF, kF, height, width, margin_rows, margin_cols)
            : ka_ulo_matrix_multiply(At, points * kF, kF, points, kTerms, A, terms * kF, kF, kTerms, points, n.get(),
                                     kTerms * kF, kF);
    if (product != ka_err_none)
        return ka_err_data;
    const ka_err lu_status = ka_ulo_lu_decompose(n.get(), kTerms * kF, kF, permutation, lu, kTerms * kF, kF, kTerms);
    if (lu_status == ka_err_nomemory)
        return ka_err_nomemory;
    return lu_status == ka_err_none ? ka_err_none : ka_err_data;
}

} // namespace

ka_err ka_ulo_poly4_fit_prepare(float *A, float *At, float *lu, uint32_t *permutation, int32_t width, int32_t height,
                                int32_t terms)
{
    return Prepare(A, At, lu, permutation, width, height, terms, false, 0, 0);
}

ka_err ka_ulo_poly4_fit_prepare_interior(float *A, float *At, float *lu, uint32_t *permutation, int32_t width,
                                         int32_t height, int32_t terms, int32_t margin_rows, int32_t margin_cols)
{
    return Prepare(A, At, lu, permutation, width, height, terms, true, margin_rows, margin_cols);
}

// Solves (At * A) * c = At * z for each channel, with z the input samples. At, lu and permutation
// must come from a prepare call with the same width and height; A itself is no longer needed.
ka_err ka_ulo_poly4_fit_channels(const float *At, const float *lu, const uint32_t *permutation,
                                 const float *const *inputs, float *const *outputs, int32_t width, int32_t height,
                                 int32_t out_width, int32_t out_height, int32_t terms, int32_t margin_rows,
                                 int32_t margin_cols, uint32_t interior)
{
    if (At == nullptr || lu == nullptr || inputs == nullptr || outputs == nullptr || terms != kTerms || width < 1 ||
        height < 1 || static_cast<int64_t>(width) * height > INT32_MAX / kF)
        return ka_err_data;
    const int32_t points = width * height;
    FloatBuffer b(static_cast<float *>(std::calloc(kTerms, sizeof(float))));
    FloatBuffer c(static_cast<float *>(std::calloc(kTerms, sizeof(float))));
    if (!b || !c)
        return ka_err_data;
    // Channels are finished one at a time, so a failure at channel 2 leaves outputs 0 and 1
    // already written.
    for (int k = 0; k < 4; ++k)
    {
        if (inputs[k] == nullptr || outputs[k] == nullptr)
            return ka_err_data;
        const ka_err product =
            interior == 1 ? ka_ulo_matrix_vector_interior(At, points * kF, kF, points, kTerms, inputs[k], kF, points,
                                                          b.get(), kF, height, width, margin_rows, margin_cols)
                          : ka_ulo_matrix_multiply_strided(At, points * kF, kF, points, kTerms, inputs[k], kF, points,
                                                           b.get(), kF);
        if (product != ka_err_none)
            return ka_err_data;
        if (ka_ulo_lu_solve(lu, kTerms * kF, kF, permutation, b.get(), kF, c.get(), kF, kTerms) != ka_err_none)
            return ka_err_data;
        ka_ulo_poly4_eval_grid(outputs[k], c.get(), width, height, out_width, out_height);
    }
    return ka_err_none;
}

void ka_ulo_poly4_eval_grid(float *out, const float *c, int32_t width, int32_t height, int32_t out_width,
                            int32_t out_height)
{
    // A single output column or row would make the scale below divide by zero. Such a size writes
    // nothing, and ka_ulo_poly4_fit_channels still returns ka_err_none.
    if (out == nullptr || c == nullptr || out_width < 2 || out_height < 2)
        return;
    // Stretches the output grid so that its ends fall on fit coordinates 1 and width. With width
    // 17 and out_width 65, sx is 16 / 64 = 0.25, so column 2 is evaluated at x = 1.5 and column 64
    // at x = 17.
    const float sx = static_cast<float>(width - 1) / static_cast<float>(out_width - 1);
    const float sy = static_cast<float>(height - 1) / static_cast<float>(out_height - 1);
    for (int32_t r = 0; r < out_height; ++r)
        for (int32_t col = 0; col < out_width; ++col)
        {
            const float x = static_cast<float>(col) * sx + 1.0f;
            const float y = static_cast<float>(r) * sy + 1.0f;
            const float x2 = x * x, x3 = x2 * x, y2 = y * y, y3 = y2 * y;
            float v = x * c[1] + c[0];
            v += y * c[2];
            v += x2 * c[3];
            v += (x * c[4]) * y;
            v += y2 * c[5];
            v += x3 * c[6];
            v += (x2 * c[7]) * y;
            v += (x * c[8]) * y2;
            v += y3 * c[9];
            v += (x3 * c[10]) * x;
            v += (x3 * c[11]) * y;
            v += (x2 * c[12]) * y2;
            v += (x * c[13]) * y3;
            v += (y3 * c[14]) * y;
            out[static_cast<int64_t>(r) * out_width + col] = v;
        }
}

ka_err ka_ulo_quadratic_surface_fit(const uint16_t *xs, const uint16_t *ys, const float *zs, int32_t n,
                                    int32_t out_width, int32_t out_height, float *out, float *c, float lambda, float *A,
                                    float *At)
{
    // out may be null when an output size is zero or less, which yields the coefficients alone,
    // because the loops at the end then write nothing.
    if (xs == nullptr || ys == nullptr || zs == nullptr || c == nullptr || A == nullptr || At == nullptr || n < 1 ||
        n > INT32_MAX / (6 * kF) || (out == nullptr && out_width > 0 && out_height > 0))
        return ka_err_not_found;
    for (int32_t i = 0; i < n; ++i)
    {
        const float x = xs[i], y = ys[i];
        float *row = A + static_cast<int64_t>(i) * 6;
        row[0] = x * x;
        row[1] = y * y;
        row[2] = x * y;
        row[3] = x;
        row[4] = y;
        row[5] = 1.0f;
    }
    float normal[36], inverse[36], scratch[36];
    if (ka_ulo_matrix_copy_strided(A, 6 * kF, kF, 6, n, At, n * kF, kF) != ka_err_none ||
        ka_ulo_matrix_multiply(At, n * kF, kF, n, 6, A, 6 * kF, kF, 6, n, normal, 6 * kF, kF) != ka_err_none)
        return ka_err_not_found;
    // Index i * 7 walks the diagonal of the 6 x 6 matrix: 0, 7, 14 and on to 35. A positive lambda
    // pulls all six coefficients, the constant included, towards zero and, in exact arithmetic,
    // makes the matrix invertible even with fewer than six points.
    for (int i = 0; i < 6; ++i)
        normal[i * 7] += lambda;
    // The step after this reuses the 6 * n floats of A for another matrix, so normal has to be
    // complete by now, and the caller does not get the design matrix back.
    if (ka_ulo_matrix_inverse(normal, 6 * kF, kF, scratch, inverse, 6 * kF, kF, 6) != ka_err_none)
        return ka_err_not_found;
    // P = N^-1 * At (6 x n) over A, then c = P * z.
    if (ka_ulo_matrix_multiply(inverse, 6 * kF, kF, 6, 6, At, n * kF, kF, n, 6, A, n * kF, kF) != ka_err_none ||
        ka_ulo_matrix_multiply_strided(A, n * kF, kF, n, 6, zs, kF, n, c, kF) != ka_err_none)
        return ka_err_not_found;
    for (int32_t y = 0; y < out_height; ++y)
        for (int32_t x = 0; x < out_width; ++x)
        {
            // Output positions count from 0, unlike the quartic grid, and share their units with
            // xs and ys. With c = {0, 0, 0, 2, 3, 1}, the position (4, 5) gives 8 + 15 + 1 = 24.
            const float fx = static_cast<float>(x), fy = static_cast<float>(y);
            out[static_cast<int64_t>(y) * out_width + x] =
                fx * fx * c[0] + fy * fy * c[1] + fx * fy * c[2] + fx * c[3] + fy * c[4] + c[5];
        }
    return ka_err_none;
}
