// Camera intrinsics: principal point, focal length in pixels and the radial distortion fit.
#include "ulo/intrinsics/ka_intrinsics.h"

#include "cipr/ka_log.h"
#include "imath/ka_ulo_matrix.h"
#include "ulo/core/ka_ulo_bytes.h"
#include "ulo/tuning/ka_cmc.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace
{
// Matches the severity number passed to ka_log_write for each message in this file.
constexpr int32_t kLogError = 2;
constexpr uint32_t kGridsAt = 22; // first grid: u16 key, then the x and y tables

// Reinterprets the 16 bits as two's complement, so 0xFFFF reads as -1; a grid origin may therefore
// lie left of or above the image.
int16_t GetI16(const uint8_t *p)
{
    return static_cast<int16_t>(ka_ulo_get_u16(p));
}

int32_t GetI32(const uint8_t *p)
{
    return static_cast<int32_t>(ka_ulo_get_u32(p));
}

// Frees every work buffer of a fit on every path.
struct FitBuffers
{
    // Start as null so that the destructor can run after only some of the allocations succeeded.
    float *a = nullptr, *at = nullptr, *b = nullptr;
    ~FitBuffers()
    {
        free(a);
        free(at);
        free(b);
    }
};
} // namespace

// calloc leaves the mode null and the coefficients and principal point at zero until
// ka_intrinsics_configure runs. The CMC is kept as a pointer and not copied, so it must outlive
// the handle.
ka_intrinsics *ka_intrinsics_create(const ka_cmc *cmc)
{
    auto *handle = static_cast<ka_intrinsics *>(calloc(1, sizeof(ka_intrinsics)));
    if (handle == nullptr)
    {
        ka_log_write(kLogError, "KAINTRINSICS: ERROR: Memory allocation failed");
        return nullptr;
    }
    if (cmc == nullptr)
        ka_log_write(kLogError, "KAINTRINSICS: ERROR: Invalid CMC struct");
    handle->cmc = cmc;
    return handle;
}

void ka_intrinsics_destroy(ka_intrinsics *handle)
{
    free(handle);
}

ka_err ka_intrinsics_configure(ka_intrinsics *handle, const ka_intrinsics_config *config)
{
    if (handle == nullptr || config == nullptr || config->mode == nullptr)
    {
        ka_log_write(kLogError, "KAINTRINSICS: ERROR: Invalid argument");
        return ka_err_argument;
    }
    // Only the pointer is stored, and ka_intrinsics_get_focal_length reads the scale factors
    // through it later. The config struct itself is not kept.
    handle->mode = config->mode;
    handle->caller_focal = config->caller_focal;
    handle->second_flag = config->second_flag;
    // The division is done on integers before the cast, so a width of 1921 gives 960.0. Both
    // coordinates must be set before the fit below, which centres and normalises the grid with
    // them.
    handle->principal_x = static_cast<float>(config->mode->width / 2);
    handle->principal_y = static_cast<float>(config->mode->height / 2);
    // A failed fit keeps the coefficients it had; configuring still succeeds.
    (void)ka_intrinsics_fit_distortion(handle);
    return ka_err_none;
}

// Linear least squares for k1..k3. Each grid point gives two equations, x * (k1*s + k2*s^2 +
// k3*s^3) = -dx and the same for y, where s is the squared normalised radius. The normal equations
// reduce them to a 3x3 system, solved as inverse(AtA) * Atb. Needs the principal point that
// ka_intrinsics_configure sets.
ka_err ka_intrinsics_fit_distortion(ka_intrinsics *handle)
{
    if (handle == nullptr)
        return ka_err_argument;
    const ka_cmc *cmc = handle->cmc;
    const uint8_t *r = cmc != nullptr && cmc->record_22 != nullptr ? cmc->record_22->record : nullptr;
    if (r == nullptr)
    {
        ka_log_write(kLogError, "KAINTRINSICS: ERROR: Invalid geometric distortion correction in cmc");
        return ka_err_argument;
    }
    // The record comes from the tuning file: its grid must lie inside the record's stored size.
    const uint64_t size = ka_ulo_get_u32(r);
    if (size < kGridsAt)
        return ka_err_data;
    const int32_t origin_x = GetI16(r + 8), origin_y = GetI16(r + 10);
    const int32_t width = GetI16(r + 12), height = GetI16(r + 14);
    const int32_t cell_w = GetI16(r + 16), cell_h = GetI16(r + 18);
    // At least one grid must be present; only the first is read.
    const uint16_t grids = ka_ulo_get_u16(r + 20);
    if (width < 1 || height < 1 || grids < 1)
        return ka_err_data;
    const uint64_t n = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    // The check above keeps the subtraction from wrapping. The 2 is the grid's key and the 8 is
    // one 32-bit x and one 32-bit y per point: a 9x7 grid needs 2 + 504 bytes after the header, so
    // a size of at least 528.
    if (2 + 8 * n > size - kGridsAt)
        return ka_err_data;
    const uint8_t *xs = r + kGridsAt + 2;
    const uint8_t *ys = xs + 4 * n;

    const float cx = handle->principal_x, cy = handle->principal_y;
    // Half the image diagonal, so a corner has radius 1. For 1920x1080 this is sqrt(960^2 +
    // 540^2), about 1101.5.
    const float norm = std::sqrt(cx * cx + cy * cy);
    FitBuffers w;
    w.a = static_cast<float *>(malloc(sizeof(float) * 6 * n));
    w.at = static_cast<float *>(malloc(sizeof(float) * 6 * n));
    w.b = static_cast<float *>(malloc(sizeof(float) * 2 * n));
    if (w.a == nullptr || w.at == nullptr || w.b == nullptr)
        return ka_err_data;
    for (uint64_t i = 0; i < n; ++i)
    {
        // Points are stored row by row: with a width of 9, point 10 is column 1 of row 1.
        const int64_t px = static_cast<int64_t>(i % width) * cell_w + origin_x;
        const int64_t py = static_cast<int64_t>(i / width) * cell_h + origin_y;
        const float xn = (static_cast<float>(px) - cx) / norm, yn = (static_cast<float>(py) - cy) / norm;
        // Table values are signed fixed point with 16 fraction bits: 32768 is half a pixel.
        const float dx = static_cast<float>(GetI32(xs + 4 * i)) / 65536.0f;
        const float dy = static_cast<float>(GetI32(ys + 4 * i)) / 65536.0f;
        const float s = xn * xn + yn * yn;
        // Two matrix rows of three floats per point, first the x equation and then the y equation,
        // matching the two entries written to b.
        float *row = w.a + 6 * i;
        row[0] = xn * s;
        row[1] = xn * s * s;
        row[2] = xn * s * s * s;
        row[3] = yn * s;
        row[4] = yn * s * s;
        row[5] = yn * s * s * s;
        // The sign is flipped, so the coefficients describe the opposite of the stored
        // displacement, in the same normalised units as xn and yn.
        w.b[2 * i] = -dx / norm;
        w.b[2 * i + 1] = -dy / norm;
    }
    // Fits in 32 bits even for the largest grid: 2 * 32767^2 is 2147352578.
    const auto rows = static_cast<int32_t>(2 * n);
    float gram[9], inverse[9], atb[3], k[3];
    ka_ulo_matrix_gram(gram, w.a, rows, 3);
    if (ka_ulo_matrix3_sym_inverse(inverse, gram) != ka_err_none)
        return ka_err_data;
    // Stores the transpose of A as 3 rows of 2n floats, the layout the next multiplication
    // expects.
    ka_ulo_matrix_copy_strided(w.a, 3 * sizeof(float), sizeof(float), 3, rows, w.at, rows * sizeof(float),
                               sizeof(float));
    // The first product fills atb, which the second one reads, so their order matters.
    if (ka_ulo_matrix_multiply_strided(w.at, rows * sizeof(float), sizeof(float), rows, 3, w.b, sizeof(float), rows,
                                       atb, sizeof(float)) != ka_err_none ||
        ka_ulo_matrix_multiply_strided(inverse, 3 * sizeof(float), sizeof(float), 3, 3, atb, sizeof(float), 3, k,
                                       sizeof(float)) != ka_err_none)
        return ka_err_data;
    // The only write to the handle, reached after each step has succeeded; an earlier return
    // leaves the previous coefficients in place.
    std::memcpy(handle->k, k, sizeof(k));
    return ka_err_none;
}

ka_err ka_intrinsics_get_params(const ka_intrinsics *handle, float k[3], float extra[2])
{
    if (handle == nullptr || k == nullptr || extra == nullptr)
    {
        ka_log_write(kLogError, "KAINTRINSICS: ERROR: Invalid argument");
        return ka_err_argument;
    }
    std::memcpy(k, handle->k, sizeof(handle->k));
    std::memcpy(extra, handle->extra, sizeof(handle->extra));
    return ka_err_none;
}

ka_err ka_intrinsics_get_focal_length(const ka_intrinsics *handle, const void *lens_record, ka_intrinsics_point *out)
{
    // Without a configured mode there is no scaling to apply: treated like a missing argument.
    if (handle == nullptr || lens_record == nullptr || out == nullptr || handle->mode == nullptr)
    {
        ka_log_write(kLogError, "KAINTRINSICS: ERROR: Invalid argument");
        return ka_err_argument;
    }
    const uint8_t *optics = handle->cmc != nullptr ? handle->cmc->optomechanics : nullptr;
    // The record begins with its own size; 24 bytes cover the last field read below, the u16 at
    // offset 22.
    if (optics == nullptr || ka_ulo_get_u32(optics) < 24)
    {
        ka_log_write(kLogError, "KAINTRINSICS: ERROR: Error No cmc provided in init");
        return ka_err_argument;
    }
    float f;
    // Both branches give micrometres. The CMC value is in hundredths of a millimetre: 350 becomes
    // 3.5 mm and then 3500. lens_record must be non-null even when this flag is clear.
    if (handle->caller_focal != 0)
        f = static_cast<float>(GetI32(static_cast<const uint8_t *>(lens_record) + 12));
    else
        f = static_cast<float>(ka_ulo_get_u16(optics + 14)) / 100.0f * 1000.0f;
    // The sizes come vertical first, but the counts after them come horizontal first. Sizes are in
    // hundredths of a micrometre: 112 is 1.12.
    const float v_size = static_cast<float>(ka_ulo_get_u16(optics + 16)) / 100.0f;
    const float h_size = static_cast<float>(ka_ulo_get_u16(optics + 18)) / 100.0f;
    const float h_count = static_cast<float>(ka_ulo_get_u16(optics + 20));
    const float v_count = static_cast<float>(ka_ulo_get_u16(optics + 22));
    const ka_intrinsics_mode &m = *handle->mode;
    // The count cancels out apart from rounding, leaving focal length over pixel size, then the
    // mode's scale: 3500 / 1.12 is 3125 pixels, and a scale of 16/32 makes it 1562.5.
    out->x = f / (h_size * h_count) * h_count *
             (static_cast<float>(m.scale_x_numerator) / static_cast<float>(m.scale_x_denominator));
    out->y = f / (v_size * v_count) * v_count *
             (static_cast<float>(m.scale_y_numerator) / static_cast<float>(m.scale_y_denominator));
    return ka_err_none;
}

ka_err ka_intrinsics_get_principal_point(const ka_intrinsics *handle, ka_intrinsics_point *out)
{
    if (handle == nullptr || out == nullptr)
    {
        ka_log_write(kLogError, "KAINTRINSICS: ERROR: Invalid argument");
        return ka_err_argument;
    }
    out->x = handle->principal_x;
    out->y = handle->principal_y;
    return ka_err_none;
}
