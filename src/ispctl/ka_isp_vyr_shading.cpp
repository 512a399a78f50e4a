/*
 * Turns the fixed-point shading grids of an sa result into a four-channel float table that fits a
 * cell limit, and condenses that table into small radial polynomial models, one record per kernel
 * family. The table comes first, because the model writers only read it and take their geometry
 * from the last enabled matching kernel in the run list. A non-zero update mark in the table
 * forces a new least-squares fit; otherwise the payload cached in the context is copied out again.
 * Record writers return the bytes written, or 0 with no header written when an input is missing or
 * a fit fails.
 */
#include "ispctl/ka_isp_vyr_shading.h"

#include "imath/ka_ulo_color_order.h"
#include "ispctl/ka_isp_vyr_records.h"
#include "ispctl/ka_isp_vyr_run.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

constexpr uint32_t kBnlmUuid = 54605;
constexpr uint32_t kVcudUuid = 17897;
// One enabled kernel with any of these uuids is enough for the XNR4 record; if several are
// enabled, the last one in the list gives the geometry.
constexpr uint32_t kXnr4Uuids[] = {19837, 47865, 42418};

// Halves move away from zero, so the result is symmetric in sign: 2.5 gives 3 and -2.5 gives -3,
// where a plain floor(x + 0.5) would give -2.
int32_t RoundHalfAway(double x)
{
    return static_cast<int32_t>(x > 0 ? std::floor(x + 0.5) : std::ceil(x - 0.5));
}

// Normal equations of the fit in the radius scaled to 0 .. 1, which keeps the moment matrix well conditioned;
// the coefficients are scaled back when solved, so they are those of the unscaled problem.
struct PolynomialFit
{
    // Must be set before the first Add and left alone until Solve, since all sums are taken in r /
    // scale. Callers use the largest radius, or 1.0 when that is zero, to avoid dividing by zero.
    double scale = 1.0;
    double m[16] = {};
    double v[4] = {};

    void Add(double r, double y)
    {
        const double t = r / scale;
        // The largest power needed is t^8, from i = j = 3 in the moment sum below, hence nine
        // entries.
        double p[9];
        p[0] = 1.0;
        for (int i = 1; i < 9; ++i)
            p[i] = p[i - 1] * t;
        for (int i = 0; i < 4; ++i)
        {
            // The basis is t, t^2, t^3 and t^4 with no constant term. Index i therefore stands for
            // t^(i + 1), which makes the moment exponent i + j + 2 and the right-hand side
            // exponent i + 1.
            for (int j = 0; j < 4; ++j)
                m[4 * i + j] += p[i + j + 2];
            v[i] += y * p[i + 1];
        }
    }

    bool Solve(float k[5]) const
    {
        double inverse[16];
        if (!ka_isp_vyr_invert_4x4(m, inverse))
            return false;
        // The model has no constant term, so the curve is zero at radius zero; k[0] is still
        // filled because consumers take five coefficients.
        k[0] = 0.0f;
        double power = 1.0;
        for (int i = 0; i < 4; ++i)
        {
            // Undoes the scaling term by term: with scale 2000 the linear coefficient is divided
            // by 2000 and the quadratic one by 4,000,000.
            power *= scale;
            double c = 0.0;
            for (int j = 0; j < 4; ++j)
                c += inverse[4 * i + j] * v[j];
            k[i + 1] = static_cast<float>(c / power);
        }
        return true;
    }
};

// Index order is gr, r, b, gb, the same as the source and target arrays of the table builder. The
// channel fit relies on 0 and 3 being the two greens; c must be below 4.
const float *Channel(const ka_isp_vyr_shading_table *table, uint32_t c)
{
    const float *channels[4] = {table->channel_gr, table->channel_r, table->channel_b, table->channel_gb};
    return channels[c];
}

// The last descriptor of the list with one of the uuids and a non-zero enable.
const ka_isp_vyr_run_kernels *LastEnabled(const ka_isp_vyr_run_kernel_list *list, const uint32_t *uuids, size_t count)
{
    if (list == nullptr || list->run_kernels == nullptr)
        return nullptr;
    const ka_isp_vyr_run_kernels *found = nullptr;
    for (uint32_t i = 0; i < list->count; ++i)
    {
        const ka_isp_vyr_run_kernels &k = list->run_kernels[i];
        if (k.enable != 0 && std::find(uuids, uuids + count, k.kernel_uuid) != uuids + count)
            found = &k;
    }
    return found;
}

// Offsets count from the payload, so the 8-byte record header is skipped here. memcpy keeps the
// write valid at addresses that are not aligned for a float.
void PutFloats(uint8_t *at, uint32_t offset, const float *values, uint32_t count)
{
    std::memcpy(at + 8 + offset, values, 4ull * count);
}

template <typename T> void Put(uint8_t *at, uint32_t offset, T value)
{
    std::memcpy(at + 8 + offset, &value, sizeof value);
}

// The vyr_vcud and XNR4 models: the mean shading over the distance in pixels from the centre of the kernel's
// input.
template <uint32_t N>
uint32_t WriteMeanModel(ka_isp_vyr_fit_cache<N> &cache, uint32_t id, uint8_t *at, const ka_isp_vyr_run_kernels *kernel,
                        const ka_isp_vyr_shading_table *table)
{
    // The last field written is the gain at offset 48, four bytes long, so the payload ends at 52
    // and the cache must hold exactly that.
    static_assert(N == 52);
    if (at == nullptr || kernel == nullptr || table == nullptr || kernel->resolution_history == nullptr)
        return 0;
    // Only the update mark or an empty cache leads to a fit. A failed fit returns before the cache
    // is touched, so an earlier valid payload stays available for a later call.
    if (table->update != 0 || cache.valid == 0)
    {
        ka_isp_vyr_radial_fit fit{};
        const ka_isp_vyr_resolution_info &rh = *kernel->resolution_history;
        if (ka_isp_vyr_fit_radial_model(rh.input_width, rh.input_height, table, nullptr, ka_isp_vyr_fit_mean, 0, 0,
                                        &fit) != ka_err_none)
            return 0;
        // Payload: coefficients, the four white-balance words (not written), centre, radius and gain.
        PutFloats(at, 0, fit.coefficients, 5);
        Put(at, 36, fit.center_x);
        Put(at, 40, fit.center_y);
        Put(at, 44, fit.max_radius);
        Put(at, 48, fit.max_gain);
        std::memcpy(cache.payload, at + 8, N);
        cache.valid = 1;
    }
    else
        std::memcpy(at + 8, cache.payload, N);
    // Written last, so a call that returns 0 leaves no header behind for a record that has no
    // payload.
    ka_isp_vyr_write_record_header(at, id, ka_isp_vyr_size_radial_model);
    return ka_isp_vyr_size_radial_model;
}

} // namespace

// Bilinear resampling that maps the corner cells of the source onto those of the target. The
// target needs room for target_width * target_height floats. With a null pointer or a zero
// dimension nothing is written.
void ka_isp_vyr_resample_shading_grid(const uint16_t *source, uint32_t width, uint32_t height, float *target,
                                      uint32_t target_width, uint32_t target_height, float scale)
{
    if (source == nullptr || target == nullptr || width == 0 || height == 0 || target_width == 0 || target_height == 0)
        return;
    // Uses size minus one on both sides so the last target column lands on the last source column.
    // Going from 4 columns to 3 gives a step of 1.5: target column 1 is the mean of source columns
    // 1 and 2, and column 2 is source column 3. A single target column has no step and reads
    // column 0.
    const float sx = target_width > 1 ? static_cast<float>(width - 1) / static_cast<float>(target_width - 1) : 0.0f;
    const float sy = target_height > 1 ? static_cast<float>(height - 1) / static_cast<float>(target_height - 1) : 0.0f;
    const auto at = [&](uint32_t row, uint32_t column) {
        // The index is cut to 16 bits, so cells are addressed correctly only in grids of up to
        // 65,536 cells.
        return static_cast<float>(source[static_cast<uint16_t>(row * width + column)]);
    };
    for (uint32_t r = 0; r < target_height; ++r)
    {
        const float fy = static_cast<float>(r) * sy;
        const uint32_t y0 = std::min(static_cast<uint32_t>(fy), height - 1);
        const float dy = fy - static_cast<float>(y0);
        const uint32_t y1 = std::min(y0 + 1, height - 1);
        for (uint32_t c = 0; c < target_width; ++c)
        {
            const float fx = static_cast<float>(c) * sx;
            const uint32_t x0 = std::min(static_cast<uint32_t>(fx), width - 1);
            const float dx = fx - static_cast<float>(x0);
            // The last column (and any rounding onto the last source column) takes its own column as neighbour.
            const uint32_t x1 = std::min(x0 + 1, width - 1);
            const float top = at(y0, x0) + (at(y0, x1) - at(y0, x0)) * dx;
            const float bottom = at(y1, x0) + (at(y1, x1) - at(y1, x0)) * dx;
            target[r * target_width + c] = (top + (bottom - top) * dy) * scale;
        }
    }
}

// Every check comes before the first write to the table, so on an error the table keeps its former
// contents.
ka_err ka_isp_vyr_shading_table_from_sa(const ka_ulo_sa_output *sa, uint32_t consumer, ka_isp_vyr_shading_table *table)
{
    if (sa == nullptr || table == nullptr)
        return ka_err_argument;
    ka_ulo_channel_positions positions{};
    if (ka_ulo_color_order_setup(static_cast<int32_t>(sa->color_order), &positions) != ka_err_none)
        return ka_err_argument;
    // Consumer 0 does not take a result whose updated value is 1; other consumers do, and the
    // value then travels on in the table. The colour order is checked earlier, so a bad one is
    // reported first.
    if (consumer == 0 && sa->updated == 1)
        return ka_err_corrupted;
    // For these colour orders both green channels of the table are filled from the one grid at the
    // gr position.
    if (sa->color_order >= 4 && sa->color_order <= 11)
        positions.gb = positions.gr;
    const uint32_t w = sa->width, h = sa->height;
    const uint32_t cells = w * h;
    if (cells == 0 || cells > ka_isp_vyr_shading_source_cells_max || sa->fraction_bits > 31)
        return ka_err_argument;
    // The 16 grids form a 4 by 4 arrangement indexed by x + 4 * y; the masks keep the index within
    // 0 to 15.
    const auto grid = [&](ka_ulo_xy p) { return sa->grids[(p.x & 3) + 4 * (p.y & 3)]; };
    const uint16_t *sources[4] = {grid(positions.gr), grid(positions.r), grid(positions.b), grid(positions.gb)};
    for (const uint16_t *s : sources)
        if (s == nullptr)
            return ka_err_argument;
    float *targets[4] = {table->channel_gr, table->channel_r, table->channel_b, table->channel_gb};
    // The factor is 2^-fraction_bits: with 13 fraction bits a raw value of 8192 becomes a gain of
    // 1.0.
    const float scale = std::ldexp(1.0f, -static_cast<int>(sa->fraction_bits));
    table->update = sa->updated;
    if (cells >= ka_isp_vyr_shading_cells_max)
    {
        // Dividing both sides by the square root of the excess keeps the aspect ratio, and
        // rounding down keeps the product within the limit. Four times the limit gives s = 2 and
        // halves each side; exactly the limit gives s = 1 and the same size.
        const double s = std::sqrt(static_cast<double>(cells) / ka_isp_vyr_shading_cells_max);
        table->width = static_cast<uint32_t>(std::floor(w / s));
        table->height = static_cast<uint32_t>(std::floor(h / s));
        for (uint32_t c = 0; c < 4; ++c)
            ka_isp_vyr_resample_shading_grid(sources[c], w, h, targets[c], table->width, table->height, scale);
    }
    else
    {
        table->width = w;
        table->height = h;
        for (uint32_t c = 0; c < 4; ++c)
            for (uint32_t i = 0; i < cells; ++i)
                targets[c][i] = static_cast<float>(sources[c][i]) * scale;
    }
    return ka_err_none;
}

uint32_t ka_isp_vyr_write_shading_table(uint8_t *at, const ka_ulo_sa_output *sa, uint32_t consumer)
{
    if (at == nullptr)
        return 0;
    // The table is built in place in the record's payload, which avoids a copy. The caller must
    // provide room for the whole record and a position aligned for the table.
    auto *table = reinterpret_cast<ka_isp_vyr_shading_table *>(at + 8);
    if (ka_isp_vyr_shading_table_from_sa(sa, consumer, table) != ka_err_none)
        return 0;
    ka_isp_vyr_write_record_header(at, ka_isp_vyr_id_shading_table, ka_isp_vyr_size_shading_table);
    return ka_isp_vyr_size_shading_table;
}

// Inverts by cofactors. The output is written only after the last read of m, so both may be the
// same array, and it stays untouched when the matrix is rejected.
bool ka_isp_vyr_invert_4x4(const double m[16], double inv[16])
{
    if (m == nullptr || inv == nullptr)
        return false;
    const auto minor3 = [&](int skip_row, int skip_col) {
        double a[9];
        int n = 0;
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                if (r != skip_row && c != skip_col)
                    a[n++] = m[4 * r + c];
        return a[0] * (a[4] * a[8] - a[5] * a[7]) - a[1] * (a[3] * a[8] - a[5] * a[6]) +
               a[2] * (a[3] * a[7] - a[4] * a[6]);
    };
    double cof[16];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            cof[4 * r + c] = ((r + c) % 2 == 0 ? 1.0 : -1.0) * minor3(r, c);
    double det = 0.0, largest = 0.0;
    for (int c = 0; c < 4; ++c)
        det += m[c] * cof[c];
    for (int i = 0; i < 16; ++i)
        largest = std::max(largest, std::fabs(m[i]));
    // Relative to the size of the entries: a determinant at rounding level means the matrix is singular.
    if (!std::isfinite(det) || largest == 0.0 || std::fabs(det) <= 1e-13 * std::pow(largest, 4))
        return false;
    // The indices of cof are swapped because the inverse is the transposed cofactor matrix over
    // the determinant.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            inv[4 * r + c] = cof[4 * c + r] / det;
    return true;
}

// Fits y as k[1] * r + ... + k[4] * r^4. Four unknowns need at least four distinct non-zero radii;
// with fewer, or with count 0, the moment matrix is singular, the result is false and k is left as
// it was.
bool ka_isp_vyr_fit_polynomial(const double *r, const double *y, uint32_t count, float k[5])
{
    if (r == nullptr || y == nullptr || k == nullptr)
        return false;
    PolynomialFit fit;
    double largest = 0.0;
    for (uint32_t i = 0; i < count; ++i)
        largest = std::max(largest, std::fabs(r[i]));
    fit.scale = largest > 0.0 ? largest : 1.0;
    for (uint32_t i = 0; i < count; ++i)
        fit.Add(r[i], y[i]);
    return fit.Solve(k);
}

// The channels mode fits each channel over the squared distance from the given centre and applies
// the gains. The other modes fit the mean of the four channels over the plain distance from the
// image centre and ignore gains, cx and cy.
ka_err ka_isp_vyr_fit_radial_model(int32_t width, int32_t height, const ka_isp_vyr_shading_table *table,
                                   const float *gains, uint32_t mode, int32_t cx, int32_t cy,
                                   ka_isp_vyr_radial_fit *result)
{
    if (table == nullptr || result == nullptr || mode > ka_isp_vyr_fit_channels)
        return ka_err_argument;
    // The cap keeps the conversion to a signed value positive before the cell count is checked in
    // 64 bits.
    const int32_t gw = static_cast<int32_t>(std::min<uint32_t>(table->width, 16384));
    const int32_t gh = static_cast<int32_t>(std::min<uint32_t>(table->height, 16384));
    if (gw == 0 || gh == 0 || width <= 0 || height <= 0 || static_cast<int64_t>(gw) * gh > ka_isp_vyr_shading_cells_max)
        return ka_err_argument;
    *result = {};
    // Large grids are thinned by the same stride on both axes: 200 by 150 cells give min(3, 2) =
    // 2, so every second row and column is sampled. Below 128 cells on either side the stride is
    // 1.
    const int32_t u = std::max(std::min(gw / 64, gh / 64), 1);
    static constexpr float kUnit[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    if (gains == nullptr)
        gains = kUnit;

    if (mode == ka_isp_vyr_fit_channels)
    {
        // Pixels per cell, rounded up, so the cells span the full image.
        const int32_t step_x = (width + gw - 1) / gw, step_y = (height + gh - 1) / gh;
        result->center_x = cx;
        result->center_y = cy;
        // Stored in the unit of the fit variable, squared pixels divided by 1024, not in pixels. A
        // centre of -960, -540 gives 1,213,200 >> 10 = 1184.
        result->max_radius = static_cast<float>(
            static_cast<int32_t>((static_cast<int64_t>(cx) * cx + static_cast<int64_t>(cy) * cy) >> 10));
        // Takes the middle of each sampled block, half a stride in from its corner, with cx and cy
        // as the position of the first corner relative to the optical centre.
        const auto rho = [&](int32_t i, int32_t j) {
            const int64_t x = (u * step_x) / 2 + cx + static_cast<int64_t>(i / u) * u * step_x;
            const int64_t y = (u * step_y) / 2 + cy + static_cast<int64_t>(j / u) * u * step_y;
            return static_cast<double>(static_cast<int32_t>((x * x + y * y) >> 10));
        };
        double largest = 0.0;
        for (int32_t j = 0; j < gh; j += u)
            for (int32_t i = 0; i < gw; i += u)
                largest = std::max(largest, std::fabs(rho(i, j)));
        for (uint32_t c = 0; c < 4; ++c)
        {
            PolynomialFit fit;
            fit.scale = largest > 0.0 ? largest : 1.0;
            const float *channel = Channel(table, c);
            // Subtracting 1.0 fits the part of the gain above unity, which suits a polynomial
            // without a constant term.
            for (int32_t j = 0; j < gh; j += u)
                for (int32_t i = 0; i < gw; i += u)
                    fit.Add(rho(i, j), static_cast<double>(channel[j * gw + i]) - 1.0);
            float k[5];
            if (!fit.Solve(k))
                return ka_err_argument;
            for (int n = 0; n < 5; ++n)
            {
                // Gray is the gain-weighted sum over the four channels, and green is the plain sum
                // of the two green fits. Neither is divided by the number of channels, so any
                // normalisation has to be in the gains.
                result->gray[n] += gains[c] * k[n];
                if (c == 0 || c == 3)
                    result->green[n] += k[n];
            }
        }
        return ka_err_none;
    }

    int32_t step_x, step_y;
    double offset;
    if (mode == ka_isp_vyr_fit_mean)
    {
        // The mean mode rounds the cell size up to a power of two: 4208 pixels over 64 cells are
        // 65.75 per cell, which gives 128, while the other mode's rounding up gives 66. The clamp
        // gives a step of 1 when the grid is finer than the image.
        step_x = 1 << std::clamp(static_cast<int>(std::ceil(std::log2(static_cast<double>(width) / gw))), 0, 24);
        step_y = 1 << std::clamp(static_cast<int>(std::ceil(std::log2(static_cast<double>(height) / gh))), 0, 24);
        offset = 1.0;
    }
    else
    {
        step_x = (width + gw - 1) / gw;
        step_y = (height + gh - 1) / gh;
        offset = 0.0;
    }
    const int32_t half_w = width / 2, half_h = height / 2;
    result->center_x = half_w;
    result->center_y = half_h;
    result->max_radius = static_cast<float>(std::floor(std::hypot(half_w, half_h) + 0.5));
    // Distance in pixels from the image centre to the cell's corner; unlike the channels mode
    // there is no half-step shift and the root is taken.
    const auto rho = [&](int32_t i, int32_t j) {
        const int64_t x = -half_w + static_cast<int64_t>(i / u) * u * step_x;
        const int64_t y = -half_h + static_cast<int64_t>(j / u) * u * step_y;
        return std::sqrt(static_cast<double>(static_cast<int32_t>(x * x + y * y)));
    };
    const auto sample = [&](int32_t i, int32_t j) {
        double sum = 0.0;
        for (uint32_t c = 0; c < 4; ++c)
            sum += static_cast<double>(Channel(table, c)[j * gw + i]) - offset;
        return sum / 4.0;
    };
    // Starting at 1.0 keeps the divisor of the samples from being zero or magnifying them. In mean
    // mode an average gain of 3.0 gives a sample of 2.0, so max_gain is 2.0 and the fitted peak is
    // 1.0.
    double largest_sample = 1.0, largest_rho = 0.0;
    for (int32_t j = 0; j < gh; j += u)
        for (int32_t i = 0; i < gw; i += u)
        {
            largest_sample = std::max(largest_sample, sample(i, j));
            largest_rho = std::max(largest_rho, rho(i, j));
        }
    result->max_gain = static_cast<float>(largest_sample);
    PolynomialFit fit;
    fit.scale = largest_rho > 0.0 ? largest_rho : 1.0;
    // The fitted curve is relative, so a reader multiplies it by max_gain to get the sample values
    // back.
    for (int32_t j = 0; j < gh; j += u)
        for (int32_t i = 0; i < gw; i += u)
            fit.Add(rho(i, j), sample(i, j) / largest_sample);
    return fit.Solve(result->coefficients) ? ka_err_none : ka_err_argument;
}

// The scale is output size over the input size left after cropping, height first and width second.
// An input width of 4208 with 184 cropped on each side leaves 3840, so an output of 1920 gives
// 0.5. On false the outputs are not written.
bool ka_isp_vyr_output_scale(const ka_isp_vyr_resolution_info *record, double scales[2], double *mean)
{
    if (record == nullptr || scales == nullptr || mean == nullptr)
        return false;
    const double cut_h = static_cast<double>(record->input_height) - record->input_crop.bottom - record->input_crop.top;
    const double cut_w = static_cast<double>(record->input_width) - record->input_crop.right - record->input_crop.left;
    if (!(cut_h > 0) || !(cut_w > 0))
        return false;
    scales[0] = record->output_height / cut_h;
    scales[1] = record->output_width / cut_w;
    *mean = (scales[0] + scales[1]) / 2.0;
    return true;
}

uint32_t ka_isp_vyr_write_bnlm_shading_model(ka_isp_vyr_context *context, uint8_t *at,
                                             const ka_isp_vyr_input_params *params,
                                             const ka_isp_vyr_shading_table *table)
{
    if (context == nullptr || at == nullptr || params == nullptr || table == nullptr)
        return 0;
    const ka_isp_vyr_run_kernels *kernel = LastEnabled(params->run_kernels, &kBnlmUuid, 1);
    if (kernel == nullptr)
        return 0;
    // The gains are part of the gray coefficients, so a reused payload carries the gains of the
    // fit that produced it.
    if (table->update != 0 || context->fit_cache_bnlm.valid == 0)
    {
        int32_t w = 4208, h = 3120, cx = -960, cy = -540;
        double scales[2] = {}, s = 0.0;
        // A record whose crops leave nothing has no scale; the built-in geometry stands in for it.
        if (const ka_isp_vyr_resolution_info *rh = kernel->resolution_history)
        {
            if (ka_isp_vyr_output_scale(rh, scales, &s))
            {
                // Expresses the uncropped input in output pixels and places the crop's corner
                // relative to the input centre. With an input width of 4000, a left crop of 80 and
                // s = 0.5, w is 2000 and cx is (80 - 2000) * 0.5 = -960.
                w = static_cast<int32_t>(rh->input_width * s);
                h = static_cast<int32_t>(rh->input_height * s);
                cx = RoundHalfAway((rh->input_crop.left - rh->input_width / 2) * s);
                cy = RoundHalfAway((rh->input_crop.top - rh->input_height / 2) * s);
            }
        }
        ka_isp_vyr_radial_fit fit{};
        // Without a pa result the fit falls back to unit gains for all four channels.
        const float *gains = params->pa != nullptr ? params->pa->channel_gains : nullptr;
        if (ka_isp_vyr_fit_radial_model(w, h, table, gains, ka_isp_vyr_fit_channels, cx, cy, &fit) != ka_err_none)
            return 0;
        // Payload: gray and green coefficients, the four white-balance words (not written), centre, radius, gain.
        PutFloats(at, 0, fit.gray, 5);
        PutFloats(at, 20, fit.green, 5);
        Put(at, 56, fit.center_x);
        Put(at, 60, fit.center_y);
        Put(at, 64, fit.max_radius);
        Put(at, 68, fit.max_gain);
        std::memcpy(context->fit_cache_bnlm.payload, at + 8, sizeof context->fit_cache_bnlm.payload);
        context->fit_cache_bnlm.valid = 1;
    }
    else
        std::memcpy(at + 8, context->fit_cache_bnlm.payload, sizeof context->fit_cache_bnlm.payload);
    ka_isp_vyr_write_record_header(at, ka_isp_vyr_id_bnlm_model, ka_isp_vyr_size_bnlm_model);
    return ka_isp_vyr_size_bnlm_model;
}

// Has a cache of its own, separate from the XNR4 one, because the fit depends on the input size of
// the kernel found. Without an enabled kernel it returns 0 and the cache stays as it is.
uint32_t ka_isp_vyr_write_vcud_shading_model(ka_isp_vyr_context *context, uint8_t *at,
                                             const ka_isp_vyr_run_kernel_list *list,
                                             const ka_isp_vyr_shading_table *table)
{
    if (context == nullptr)
        return 0;
    return WriteMeanModel(context->fit_cache_vcud, ka_isp_vyr_id_vcud_model, at, LastEnabled(list, &kVcudUuid, 1),
                          table);
}

// Differs from the vcud writer only in record id, cache and the set of uuids searched.
uint32_t ka_isp_vyr_write_xnr4_shading_model(ka_isp_vyr_context *context, uint8_t *at,
                                             const ka_isp_vyr_run_kernel_list *list,
                                             const ka_isp_vyr_shading_table *table)
{
    if (context == nullptr)
        return 0;
    return WriteMeanModel(context->fit_cache_xnr4, ka_isp_vyr_id_xnr4_model, at,
                          LastEnabled(list, kXnr4Uuids, std::size(kXnr4Uuids)), table);
}
