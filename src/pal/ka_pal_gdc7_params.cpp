// GDC7 parameters and lens-distortion table.
#include "pal/ka_pal_gdc7_params.h"
#include "cipr/ka_log.h"
#include "graph/gqmz_rundesc.h"
#include "pal/ka_pal_gdc5_layout.h"
#include "pal/ka_pal_gdc5_ldc.h"
#include "pal/ka_pal_gdc5_params.h"
#include "pal/ka_pal_gdc_view.h"
#include "ulo/cmc/ka_cmc_records.h"

#include <algorithm>
#include <cmath>

namespace
{

// Turns a wide-field-of-view record, a transform list and a lens-distortion curve into the
// fixed-point words of the GDC7 payload. The writers share no state but the output they are given:
// gdc7_output::set passes each word to the hook and the payload. gdc7_view_from_cmc fills the
// view's plain sensor fields, while gdc7_write_sensor_affine reads the derived_ ones, so those
// must be filled in between. The gdc_in_sf computed by gdc7_geometry_from_resolution scales the
// table of gdc7_fill_ldc_lut, so the geometry comes first.
constexpr double kPi = 3.1415927;
constexpr float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

// Rounds half away from zero and keeps the low 32 bits, so negatives come out in two's complement:
// -0.5 at scale 262144 gives -131072, or 0xFFFE0000. The clamp keeps the int64_t conversion
// defined; NaN is caught first because std::clamp lets it through. Nothing saturates at 32 bits,
// so a caller that needs a limit clamps beforehand, as gdc7_write_projection does.
uint32_t wide_word(double v, double scale)
{
    const double x = std::isnan(v) ? 0.0 : std::clamp(v * scale, -9.2e18, 9.2e18);
    return static_cast<uint32_t>(static_cast<int64_t>(x > 0 ? std::floor(x + 0.5) : std::ceil(x - 0.5)));
}

} // namespace

void gdc7_output::set(uint32_t offset, uint32_t element, int32_t value) const
{
    // The hook gets the field's base offset and the element index separately, and runs whether or
    // not there is a payload.
    if (hook != nullptr)
    {
        hook(object, offset, element, static_cast<uint32_t>(value));
    }
    // The whole word must lie inside the payload: element 15 of transform_tags starts at 596 + 60
    // = 656, and a start beyond 1844 is dropped.
    if (payload != nullptr && offset + 4 * element + 4 <= gdc7_at::payload_size)
    {
        gdc5_put(payload, offset + 4 * element, value);
    }
}

void gdc7_view_from_cmc(ka_pal_wfov_view *view, const ka_cmc_module_size_record *size,
                        const direct_cmc_parsed_geometric_distortion2 *distortion)
{
    if (view == nullptr)
    {
        return;
    }
    // Centre of a pixel grid counted from 0, so a width of 4000 gives 1999.5.
    const double cx = size != nullptr ? (size->calibration_width - 1) / 2.0 : 0.0;
    const double cy = size != nullptr ? (size->calibration_height - 1) / 2.0 : 0.0;
    if (distortion == nullptr || distortion->optical == nullptr)
    {
        const float matrix[4] = {1, 0, 0, -1};
        std::copy(matrix, matrix + 4, view->sensor_matrix);
        view->principal_x = cx;
        view->principal_y = cy;
    }
    else
    {
        const float *o = distortion->optical;
        // The second row and the y offset change sign together, which keeps matrix and principal
        // point in one y direction: o[1] = 10 with cy = 1499.5 gives 1489.5. The default matrix
        // above carries the same flip.
        const float matrix[4] = {o[2], o[4], -o[5], -o[3]};
        std::copy(matrix, matrix + 4, view->sensor_matrix);
        view->principal_x = o[0] + cx;
        view->principal_y = -o[1] + cy;
    }
    // Does not depend on the optical data; without a usable curve focal_scale keeps its earlier
    // value.
    if (distortion != nullptr && distortion->curve != nullptr && distortion->curve->points != nullptr &&
        distortion->curve->num_points > 0)
    {
        view->focal_scale = distortion->curve->points[0];
    }
}

// Fields whose source record is absent keep their earlier values, so the caller must initialise
// the geometry.
void gdc7_geometry_from_resolution(const ka_isp_vyr_run_kernels *run_kernel, gdc7_geometry *g)
{
    if (run_kernel == nullptr || g == nullptr)
    {
        return;
    }
    const ka_isp_vyr_resolution_info *res = run_kernel->resolution_info;
    const ka_isp_vyr_resolution_info *h = run_kernel->resolution_history;
    if (res != nullptr)
    {
        g->input_width = res->input_width;
        g->input_height = res->input_height;
        g->output_width = res->output_width;
        g->output_height = res->output_height;
        // Cropped input lines per output line: 2000 lines less 100 at top and at bottom, over 900,
        // gives 2.0.
        g->gdc_out_sf = res->output_height > 0
                            ? static_cast<float>(res->input_height - res->input_crop.top - res->input_crop.bottom) /
                                  static_cast<float>(res->output_height)
                            : 1.0f;
    }
    if (h != nullptr)
    {
        g->sensor_crop_origin_x = h->input_crop.left;
        g->sensor_crop_origin_y = h->input_crop.top;
        // Without a current record the history's own height is the divisor, so the ratio then
        // reflects its crop alone.
        const int32_t height = res != nullptr ? res->input_height : h->input_height;
        g->gdc_in_sf = height > 0 ? static_cast<float>(h->input_height - h->input_crop.top - h->input_crop.bottom) /
                                        static_cast<float>(height)
                                  : 1.0f;
    }
    g->output_offset_x = 0;
}

void gdc7_write_projection(const ka_pal_wfov_view &v, const gdc7_output &out)
{
    const uint32_t type = v.derived_projection_type;
    // Type 4 is stored as 1, but the test for type 3 below uses the view's own number.
    out.set(gdc7_at::projection_type, 0, static_cast<int32_t>(type == 4 ? 1 : type));
    out.set(gdc7_at::projection01, 0, gdc_to_fixed(v.projection[0], -15.999999046, 15.999999046, 1048576.0));
    out.set(gdc7_at::projection01, 1, gdc_to_fixed(v.projection[1], -15.999999046, 15.999999046, 1048576.0));
    out.set(gdc7_at::projection23, 0, gdc_to_fixed(v.projection[2], -16383.99609375, 16383.99609375, 256.0));
    out.set(gdc7_at::projection23, 1, gdc_to_fixed(v.projection[3], -16383.99609375, 16383.99609375, 256.0));
    // The upper limit is 1 - 2^-31, which scales to 2147483647; 1.0 itself would land on the sign
    // bit.
    out.set(gdc7_at::projection4, 0,
            static_cast<int32_t>(wide_word(std::clamp(v.projection[4], 0.0, 0.9999999995343387), 2147483648.0)));
    if (type == 3)
    {
        // NaN must go before the clamp, which would pass it on to an undefined integer conversion.
        const double integer = std::isnan(v.derived_type3[0]) ? 0.0 : std::trunc(v.derived_type3[0]);
        out.set(gdc7_at::type3_integer, 0, static_cast<int32_t>(std::clamp(integer, 0.0, 268435455.0)));
        out.set(gdc7_at::type3_fraction, 0,
                static_cast<int32_t>(wide_word(std::clamp(v.derived_type3[1], 0.0, 0.9999999995343387), 2147483648.0)));
    }
    else
    {
        // At the 2^31 scale used for the fraction above, this is about 0.0001.
        out.set(gdc7_at::type3_fraction, 0, 214748);
        out.set(gdc7_at::type3_integer, 0, 0);
    }
}

void gdc7_write_rotation(const ka_pal_wfov_view &v, const gdc7_output &out)
{
    // Bit 1 of valid tells whether the rotation is usable. The three view values below are written
    // either way.
    const float *r = (v.valid & 2) != 0 ? v.rotation : kIdentity;
    for (uint32_t i = 0; i < 9; ++i)
    {
        out.set(gdc7_at::rotation, i, gdc_to_fixed(r[i], -1.999999, 1.999999, 1048576.0));
    }
    for (uint32_t i = 0; i < 3; ++i)
    {
        out.set(gdc7_at::view_values, i, gdc_to_fixed(v.derived_extra[i], -16383.99609375, 16383.99609375, 256.0));
    }
}

void gdc7_write_sensor_affine(const ka_pal_wfov_view &v, const gdc7_output &out)
{
    const bool valid = (v.valid & 4) != 0;
    // The 1.0 = 32768 form of the default matrix {1, 0, 0, -1} in gdc7_view_from_cmc.
    static constexpr int32_t kDefault[4] = {32768, 0, 0, -32768};
    for (uint32_t i = 0; i < 4; ++i)
    {
        out.set(gdc7_at::sensor_matrix, i,
                valid ? gdc_to_fixed(v.derived_sensor_matrix[i], -15.9999695, 15.9999695, 32768.0) : kDefault[i]);
    }
    out.set(gdc7_at::principal_point, 0,
            valid ? gdc_to_fixed(v.derived_principal_x, -262143.99609375, 262143.99609375, 256.0) : 0);
    out.set(gdc7_at::principal_point, 1,
            valid ? gdc_to_fixed(v.derived_principal_y, -262143.99609375, 262143.99609375, 256.0) : 0);
}

void gdc7_write_fill_values(const ka_pal_wfov_view &v, const gdc7_output &out)
{
    for (uint32_t i = 0; i < 3; ++i)
    {
        // Widens 8-bit values to 12 bits: 128 becomes 2048 and 255 becomes 4080, while 256 would
        // give 4096 and is held at 4095. The 64-bit shift loses no high bits before the limit is
        // applied.
        out.set(gdc7_at::fill_values, i,
                static_cast<int32_t>(std::min<uint64_t>(uint64_t{v.derived_fill[i]} << 4, 4095)));
    }
}

void gdc7_set_transforms(const ka_pal_wfov_view &v, const ka_pal_gdc_transform_list *list, const gdc7_output &out)
{
    const int32_t listed = list != nullptr ? static_cast<int32_t>(list->count) : 0;
    // A given list with a count of 0 still counts as one, so its first entry is used, not the
    // identity.
    const int32_t count = listed > 1 ? std::min(listed, 16) : 1;
    const double view[9] = {v.view_a, v.view_b, v.view_tx, v.view_c, v.view_d, v.view_ty, 0, 0, 1};
    // All 16 slots are written; those from count on get a zero matrix, which clears what an
    // earlier run left there.
    for (uint32_t k = 0; k < 16; ++k)
    {
        out.set(gdc7_at::transform_tags, k, list != nullptr ? static_cast<int32_t>(list->entries[k].tag) : 0);
        double p[9] = {};
        if (static_cast<int32_t>(k) < count)
        {
            const float *m = list != nullptr ? list->entries[k].m : kIdentity;
            for (int i = 0; i < 3; ++i)
            {
                for (int j = 0; j < 3; ++j)
                {
                    // Row-major product view * m, so the listed transform acts first. As the
                    // view's last row is 0, 0, 1, the bottom row of m passes unchanged. A view_tx
                    // of 10 with the identity gives p[2] = 10, stored as 81920.
                    p[i * 3 + j] = view[i * 3] * m[j] + view[i * 3 + 1] * m[3 + j] + view[i * 3 + 2] * m[6 + j];
                }
            }
        }
        out.set(gdc7_at::transform_2x2, 4 * k, static_cast<int32_t>(wide_word(p[0], 262144.0)));
        out.set(gdc7_at::transform_2x2, 4 * k + 1, static_cast<int32_t>(wide_word(p[1], 262144.0)));
        out.set(gdc7_at::transform_2x2, 4 * k + 2, static_cast<int32_t>(wide_word(p[3], 262144.0)));
        out.set(gdc7_at::transform_2x2, 4 * k + 3, static_cast<int32_t>(wide_word(p[4], 262144.0)));
        out.set(gdc7_at::transform_p2, 2 * k, static_cast<int32_t>(wide_word(p[6], 2147483648.0)));
        out.set(gdc7_at::transform_p2, 2 * k + 1, static_cast<int32_t>(wide_word(p[7], 2147483648.0)));
        out.set(gdc7_at::transform_p02, 3 * k, static_cast<int32_t>(wide_word(p[2], 8192.0)));
        out.set(gdc7_at::transform_p02, 3 * k + 1, static_cast<int32_t>(wide_word(p[5], 8192.0)));
        out.set(gdc7_at::transform_p02, 3 * k + 2, static_cast<int32_t>(wide_word(p[8], 8192.0)));
    }
    out.set(gdc7_at::transform_count, 0, count);
}

// The angle is measured from the axis to the corner, half the diagonal field: 4000 x 3000 at 45
// degrees gives about 2500. It must not be 0.
double gdc7_focal_from_fov(double width, double height, double degrees)
{
    return 0.5 * std::sqrt(width * width + height * height) / std::tan(degrees * kPi / 180.0);
}

double gdc7_curve_lookup(const direct_cmc_distortion_curve &curve, double degrees)
{
    // Converts the angle to a fractional index: 91 points with max_angle 180 lie 1 degree apart,
    // so 30 degrees reads index 30. With several points max_angle must be non-zero, since step is
    // a divisor.
    const double step = curve.num_points > 1 ? (curve.max_angle / 2.0) / (curve.num_points - 1) : 1.0;
    return gdc_curve_at(curve.points, curve.num_points, degrees / step);
}

void gdc7_ldc_from_square_curve(double fov, const direct_cmc_distortion_curve &curve, double s, const gdc7_output &out)
{
    if (curve.points == nullptr || curve.num_points < 1)
    {
        return;
    }
    const double q = gdc_square_perimeter_param(fov / 2.0);
    out.set(gdc7_at::ldc_max_radius, 0, gdc_to_fixed(q, 0.0, 7.9999847412109375, 65536.0));
    out.set(gdc7_at::ldc_inverse_radius, 0, gdc_to_fixed(1.0 / q, 0.0, 0.9999999850988388, 67108864.0));
    // A power of two taken from the curve's last point brings large values into the entry range;
    // each entry is divided by 2^shift, so the shift must be stored with the table.
    const int32_t shift = gdc_bits_for_value(curve.points[curve.num_points - 1] / (16384.0 - 1.0 / 65536.0));
    out.set(gdc7_at::ldc_table_shift, 0, shift);
    for (uint32_t i = 0; i < 256; ++i)
    {
        // u walks the boundary of the square with corners at ±1: up the right side to u = 1, along
        // the top to u = 3, down the left side to u = 4. With q = 2 the last entry has u = 2, the
        // point (0, 1), thus 90 degrees. Even steps in u are therefore uneven steps in angle.
        const double u = i * q / 255.0;
        const double y = u <= 1.0 ? u : u <= 3.0 ? 1.0 : 4.0 - u;
        const double x = u <= 1.0 ? 1.0 : u <= 3.0 ? 2.0 - u : -1.0;
        const double theta = std::atan2(y, x) * 180.0 / kPi;
        const double entry = s * gdc7_curve_lookup(curve, theta) / std::ldexp(1.0, shift);
        out.set(gdc7_at::ldc_table, i, gdc_to_fixed(entry, 0.0, 16383.999984741211, 65536.0));
    }
}

void gdc7_fill_ldc_lut(const direct_cmc_parsed_geometric_distortion2 *distortion, const gdc7_geometry &g,
                       const gdc7_output &out)
{
    if (distortion == nullptr)
    {
        ka_log_write(2, "REZIR: WARNING: direct_cmc_parsed_geometric_distortion2 is null. ldc lut not filled");
        return;
    }
    if (distortion->gdc_mode != 2)
    {
        ka_log_write(0, "REZIR: ERROR: GDC7: unsupported gdc_mode=%d in gdc7", static_cast<int>(distortion->gdc_mode));
        return;
    }
    if (distortion->curve == nullptr)
    {
        ka_log_write(0, "REZIR: ERROR: GDC7: no LDC LUT in WFOV");
        return;
    }
    if (distortion->curve->lut_mode != 0)
    {
        ka_log_write(0, "REZIR: ERROR: GDC7: unsupported lut_mode=%d in WFOV",
                     static_cast<int>(distortion->curve->lut_mode));
        return;
    }
    // Curve values are divided by the total downscale ahead of the GDC: gdc_in_sf 2 with sensor_sf
    // 1 halves each entry. sensor_sf must be set by the caller, as gdc7_geometry_from_resolution
    // leaves it alone; a zero product means no scaling.
    const double scale = static_cast<double>(g.gdc_in_sf) * g.sensor_sf;
    gdc7_ldc_from_square_curve(distortion->fov, *distortion->curve, scale != 0.0 ? 1.0 / scale : 1.0, out);
}
