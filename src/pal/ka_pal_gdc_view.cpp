// Wide-field-of-view view, rotation, projection and scale search for GDC5 and GDC7.
#include "pal/ka_pal_gdc_view.h"
#include "cipr/ka_log.h"
#include "pal/ka_pal_gdc5_ldc.h"
#include "pal/ka_pal_inputs.h"
#include "ulo/cmc/ka_cmc_records.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

constexpr float kPi = 3.1415927f;

float radians(float degrees)
{
    return degrees * kPi / 180.0f;
}

// Clamp that tolerates an inverted range from the limit table (the low bound wins).
float within(float v, float low, float high)
{
    // The order of the two calls decides the inverted case: with low 20 and high 16, a value of 18
    // first becomes 16 and then 20.
    return std::max(low, std::min(v, high));
}

// Row-major, and used in place of an extra rotation that the caller leaves out.
constexpr float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

// Limit groups of the table, eight values each: zoom, pitch, yaw, roll, winrotation, vertical stretch, horizontal
// shift, vertical shift.
enum Group
{
    // The values are indices: group g starts at float 8 * g of the limit input, so they must
    // follow that input's layout. The seven groups fill its 56 floats. no_group is no index and
    // has to be tested before use.
    cylindrical = 0,
    equirectangular = 1,
    rectilinear = 2,
    conical_m40 = 3,
    conical_m20 = 4,
    conical_p20 = 5,
    conical_p40 = 6,
    no_group = -1,
};

// Cone angles are compared exactly, so type 1 has limits for 0, -40, -20, 20 and 40 degrees, and
// an angle such as 10 gives no_group. Type 4 shares the cylindrical limits. An unsupported type is
// logged as well.
int32_t group_of(uint32_t type, float cone_angle)
{
    switch (type)
    {
    case 0:
        return rectilinear;
    case 1:
        if (cone_angle == 0.0f)
            return cylindrical;
        if (cone_angle == -40.0f)
            return conical_m40;
        if (cone_angle == -20.0f)
            return conical_m20;
        if (cone_angle == 20.0f)
            return conical_p20;
        if (cone_angle == 40.0f)
            return conical_p40;
        return no_group;
    case 2:
        return equirectangular;
    case 4:
        return cylindrical;
    default:
        ka_log_write(0, "REZIR: ERROR: PAL: Projection type not supported by GDC WFOV");
        return no_group;
    }
}

// Changes the view in place, so the affine map, rotation and focal length computed afterwards use
// the limited values. Without a group or a limit table the view stays as it is.
void clamp_view(ka_pal_wfov_view *v, const ka_pal_gdc5_view_input *limits)
{
    const int32_t g = group_of(v->derived_projection_type, v->cone_angle);
    if (g == no_group || limits == nullptr)
    {
        return;
    }
    float table[56];
    // The copy treats the input as a flat float array, so the build stops if its size ever differs
    // from 56 floats.
    static_assert(sizeof(ka_pal_gdc5_view_input) == sizeof table);
    std::memcpy(table, limits, sizeof table);
    // For equirectangular, g = 1, so l starts at table[8] and the pitch limit l[1] is table[9].
    const float *l = table + 8 * g;
    // Zoom and vertical stretch have a lower limit from the table and a fixed upper limit of 16.
    // The other limited values use a symmetric range around 0.
    v->zoom = within(v->zoom, l[0], 16.0f);
    v->view_pitch = within(v->view_pitch, -l[1], l[1]);
    v->view_yaw = within(v->view_yaw, -l[2], l[2]);
    // Roll is forced to 0 whatever the table holds, so l[3] is not read.
    v->view_roll = 0.0f;
    v->vertical_stretch = within(v->vertical_stretch, l[5], 16.0f);
    v->vertical_shift = within(v->vertical_shift, -l[7], l[7]);
    v->horizontal_shift = within(v->horizontal_shift, -l[6], l[6]);
    v->window_rotation = within(v->window_rotation, -l[4], l[4]);
}

// Finishes a computation: projection parameters by type, then the scale search.
ka_err project(ka_pal_wfov_view *view, double focal, gdc_generation generation, int32_t width, int32_t height)
{
    // The scale search reads the derived type, so it has to be set before that call.
    view->derived_projection_type = view->projection_type;
    // GDC7 treats a focal length within 1e-8 of zero as zero, GDC5 only an exact zero. Either way
    // the reciprocal below becomes 0 instead of a division by zero. A focal length of 318.31 gives
    // about 0.001.
    const bool tiny = generation == gdc_generation::gdc7 ? std::fabs(focal) <= 1e-8 : focal == 0.0;
    view->projection[4] = tiny ? 0.0 : 1.0 / (focal * kPi);
    // GDC7's type 3 borrows the parameters of type 0, while the derived type stays 3 so that the
    // scale search still uses the type-3 surface.
    const uint32_t type = generation == gdc_generation::gdc7 && view->projection_type == 3 ? 0 : view->projection_type;
    if (gdc_projection_params(type, view->cone_angle, focal, view->projection) != 0)
    {
        // For a type without parameters GDC7 reports success and GDC5 an argument error. In both
        // cases the scale search is skipped.
        return generation == gdc_generation::gdc7 ? ka_err_none : ka_err_argument;
    }
    if (generation == gdc_generation::gdc7)
    {
        // Must precede the scale search, which reads these two values for type 3.
        view->derived_type3[0] = view->type3[0];
        view->derived_type3[1] = view->type3[1];
    }
    return gdc_wfov_scale_projection(view, focal, generation, width, height);
}

} // namespace

// Builds yaw * pitch * roll as a row-major matrix for column vectors, so roll acts first and yaw
// last. A yaw of 90 degrees turns (0, 0, 1) into (1, 0, 0), and a pitch of 90 degrees turns it
// into (0, 1, 0).
void gdc_rotation_from_angles(float pitch, float yaw, float roll, float out[9])
{
    const float p = radians(pitch), y = radians(yaw), r = radians(roll);
    const float ry[9] = {std::cos(y), 0, std::sin(y), 0, 1, 0, -std::sin(y), 0, std::cos(y)};
    const float rx[9] = {1, 0, 0, 0, std::cos(p), std::sin(p), 0, -std::sin(p), std::cos(p)};
    const float rz[9] = {std::cos(r), std::sin(r), 0, -std::sin(r), std::cos(r), 0, 0, 0, 1};
    float yx[9];
    gdc_mat3_mul(ry, rx, yx);
    gdc_mat3_mul(yx, rz, out);
}

// The product is collected in a local array, so out may be the same array as a or b.
void gdc_mat3_mul(const float a[9], const float b[9], float out[9])
{
    float r[9];
    for (int i = 0; i < 3; ++i)
    {
        for (int j = 0; j < 3; ++j)
        {
            r[i * 3 + j] = a[i * 3] * b[j] + a[i * 3 + 1] * b[3 + j] + a[i * 3 + 2] * b[6 + j];
        }
    }
    std::copy(r, r + 9, out);
}

// Works in place too, thanks to the local copy. For a rotation matrix the transpose is the
// inverse, which is how gdc_view_rotation uses it.
void gdc_mat3_transpose(const float a[9], float out[9])
{
    float r[9];
    for (int i = 0; i < 3; ++i)
    {
        for (int j = 0; j < 3; ++j)
        {
            r[j * 3 + i] = a[i * 3 + j];
        }
    }
    std::copy(r, r + 9, out);
}

// Row-major like the 3x3 product, and out may again be one of the operands.
void gdc_mat4_mul(const double a[16], const double b[16], double out[16])
{
    double r[16];
    for (int i = 0; i < 4; ++i)
    {
        for (int j = 0; j < 4; ++j)
        {
            double s = 0;
            for (int k = 0; k < 4; ++k)
            {
                s += a[i * 4 + k] * b[k * 4 + j];
            }
            r[i * 4 + j] = s;
        }
    }
    std::copy(r, r + 16, out);
}

// Builds the map from output pixel (x, y) to view plane: vx = a * x + b * y + tx and vy = c * x +
// d * y + ty. The pixel at offset + centre * scale lands on shift * scale. With centre_x 960,
// scale 1, stretch 1 and no rotation, offset or shift, vx = x - 960.
void gdc_view_affine(ka_pal_wfov_view *view, double centre_x, double centre_y, double offset_x, double offset_y,
                     double scale, double shift_x, double shift_y)
{
    const float w = radians(view->window_rotation);
    const float c = std::cos(w), s = std::sin(w), k = view->vertical_stretch;
    view->view_a = c;
    view->view_c = s;
    // Without a stretch every output row maps onto one view line.
    view->view_b = k != 0.0f && s != 0.0f ? s / k : 0.0f;
    // The minus sign flips the vertical axis, so rows further down get a smaller vy. A stretch of
    // 2 makes each row step half a view unit; a stretch of 0 gives 0 instead of a division by
    // zero.
    view->view_d = k != 0.0f && c != 0.0f ? -c / k : 0.0f;
    const double a = view->view_a, b = view->view_b, cc = view->view_c, d = view->view_d;
    view->view_tx = (shift_x - a * centre_x - b * centre_y) * scale - (offset_x * a + offset_y * b);
    view->view_ty = (shift_y - cc * centre_x - d * centre_y) * scale - (offset_x * cc + offset_y * d);
    // Bit 1 of valid marks the affine map as computed; bit 2 stands for the rotation and bit 4 for
    // the principal point.
    view->valid |= 1;
}

// Computes transpose(extra) * transpose(camera) * looking. Applied to a point, the view direction
// acts first, then the camera's rotation is undone, then the extra one. Equal camera and view
// angles without an extra rotation give the identity, apart from rounding.
void gdc_view_rotation(ka_pal_wfov_view *view, const float extra[9])
{
    float camera[9], looking[9], camera_t[9], combined[9], extra_t[9];
    gdc_rotation_from_angles(view->camera_pitch, view->camera_yaw, view->camera_roll, camera);
    gdc_rotation_from_angles(view->view_pitch, view->view_yaw, view->view_roll, looking);
    gdc_mat3_transpose(camera, camera_t);
    gdc_mat3_mul(camera_t, looking, combined);
    gdc_mat3_transpose(extra != nullptr ? extra : kIdentity, extra_t);
    gdc_mat3_mul(extra_t, combined, view->rotation);
    view->valid |= 2;
}

// Moves the principal point into the scaled and cropped input: the crop is subtracted first, then
// the result is divided by both scale factors. With principal 2000, origin 100, offset 50,
// sensor_sf 2 and gdc_in_sf 1.25, this is (2000 - 250) / 2.5 = 700. A zero scale gives 0.
void gdc_view_principal_point(ka_pal_wfov_view *view, double sensor_sf, double gdc_in_sf, double origin_x,
                              double origin_y, double offset_x, double offset_y)
{
    const double scale = sensor_sf * gdc_in_sf;
    view->derived_principal_x = scale != 0 ? (view->principal_x - (origin_x * sensor_sf + offset_x)) / scale : 0.0;
    view->derived_principal_y = scale != 0 ? (view->principal_y - (origin_y * sensor_sf + offset_y)) / scale : 0.0;
    std::copy(view->sensor_matrix, view->sensor_matrix + 4, view->derived_sensor_matrix);
    view->valid |= 2 | 4;
}

// The focal length is in output pixels. For types 1, 2 and 4 the output width spans a full turn in
// focal mode 1 and half a turn otherwise: 1920 pixels at zoom 1 and pipe_output_sf 1 give about
// 305.6 or 611.2.
float view_calc_focal_length(const ka_pal_wfov_view &v)
{
    switch (v.projection_type)
    {
    case 0: {
        const float full = v.sensor_sf * v.gdc_in_sf * v.gdc_out_sf * v.pipe_output_sf;
        // A zero in any factor would make the division below fail, so the function logs it and
        // returns 1. Later code divides by the focal length, and 1 keeps that defined.
        if (full == 0.0f)
        {
            ka_log_write(0,
                         "REZIR: ERROR: view_calc_focal_length: full_pipe_scale_factor should not be zero. sensor_sf: "
                         "%f, gdc_in_sf:%f, gdc_out_sf:%f, pipe_output_sf:%f",
                         v.sensor_sf, v.gdc_in_sf, v.gdc_out_sf, v.pipe_output_sf);
            return 1.0f;
        }
        return v.focal_scale * v.zoom * v.pipe_output_sf / full;
    }
    case 1:
    case 2:
    case 4:
        return v.pipe_output_sf * v.zoom * static_cast<float>(v.gdc_out_width) / (v.focal_mode == 1 ? 2.0f * kPi : kPi);
    default:
        return 1.0f;
    }
}

// Takes the scale factors from the geometry instead of the view and has no pipe_output_sf. Type 3
// is handled like type 0, and the angular types are divided by the full scale as well.
float gdc7_view_calc_focal_length(const ka_pal_wfov_view &v, const gdc7_geometry &g)
{
    const float full = g.sensor_sf * g.gdc_in_sf * g.gdc_out_sf;
    switch (v.projection_type)
    {
    case 0:
    case 3:
        if (full == 0.0f)
        {
            ka_log_write(0,
                         "REZIR: ERROR: view_calc_focal_length: full_pipe_scale_factor should not be zero. sensor_sf: "
                         "%f, gdc_in_sf:%f, gdc_out_sf:%f",
                         g.sensor_sf, g.gdc_in_sf, g.gdc_out_sf);
            return 1.0f;
        }
        return v.focal_scale * v.zoom / full;
    case 1:
    case 2:
    case 4:
        // A zero scale falls back to 1 here without a log entry, unlike types 0 and 3.
        return full == 0.0f
                   ? 1.0f
                   : static_cast<float>(g.output_width) * v.zoom / (v.focal_mode == 1 ? 2.0f * kPi : kPi) / full;
    default:
        return 1.0f;
    }
}

// Fills the four coefficients from which the scale search builds its points. An unsupported type
// returns an error and leaves params unchanged.
ka_err gdc_projection_params(uint32_t type, float cone_angle, double focal, double params[4])
{
    if (params == nullptr)
    {
        return ka_err_argument;
    }
    const double a = radians(cone_angle);
    switch (type)
    {
    case 0:
        params[0] = 1, params[1] = 1, params[2] = focal, params[3] = 0;
        return ka_err_none;
    case 1:
        // Cone angle -40 and focal 1000 give about 0.766, -0.643, 766 and -643. At cone angle 0
        // the result equals that of type 4, a plain cylinder.
        params[0] = std::cos(a), params[1] = std::sin(a), params[2] = focal * std::cos(a),
        params[3] = focal * std::sin(a);
        return ka_err_none;
    case 2:
        params[0] = 0, params[1] = 0, params[2] = focal, params[3] = focal;
        return ka_err_none;
    case 4:
        params[0] = 1, params[1] = 0, params[2] = focal, params[3] = 0;
        return ka_err_none;
    default:
        return ka_err_argument;
    }
}

// Finds the power of two that lifts a value to its target, where ratio is target / value. The
// result exceeds the ratio by at most a factor of two, unless cap cuts it: a ratio of 3 gives 2
// bits, since 4 is the next power of two.
int32_t gdc_downscale_bits_positive(double ratio, int32_t cap, gdc_generation generation)
{
    if (generation == gdc_generation::gdc7)
    {
        // Strict bounds: a ratio on a power of two gives no bits.
        for (int32_t k = 0; k <= 7; ++k)
        {
            if (std::ldexp(1.0, k) < ratio && ratio < std::ldexp(1.0, k + 1))
            {
                return std::min(k + 1, cap);
            }
        }
        // GDC7 also ends here for ratios below 1 and from 256 upwards.
        return 0;
    }
    // GDC5 includes the lower bound: a ratio below 1 gives 0 bits, exactly 1 gives 1, and 32 up to
    // but not including 64 gives 6. Larger ratios, including the infinity from a zero value, give
    // 7 before the cap.
    for (int32_t k = 0; k <= 6; ++k)
    {
        const double low = k == 0 ? 0.0 : std::ldexp(1.0, k - 1);
        if (low <= ratio && ratio < std::ldexp(1.0, k))
        {
            return std::min(k, cap);
        }
    }
    return std::min(7, cap);
}

// The counterpart for values that are too large: ratio is value / room, and the negative result
// shifts the value down until it fits. A ratio of 3 gives -2, so the value ends at 0.75 of the
// room. A ratio of exactly 1 gives -1 for GDC5 and 0 for GDC7.
int32_t gdc_downscale_bits_negative(double ratio, gdc_generation generation)
{
    for (int32_t k = 0; k <= 7; ++k)
    {
        if (generation == gdc_generation::gdc7)
        {
            if (std::ldexp(1.0, k) < ratio && ratio < std::ldexp(1.0, k + 1))
            {
                return -(k + 1);
            }
            continue;
        }
        const double low = k == 0 ? 0.0 : std::ldexp(1.0, k - 1);
        if (low <= ratio && ratio < std::ldexp(1.0, k))
        {
            return -k;
        }
    }
    if (generation == gdc_generation::gdc5)
    {
        ka_log_write(1, "Unexpected execution. Setting downscale bits to 0");
    }
    return 0;
}

// The fraction is dropped toward zero first, so 7.9 counts as 7.
int32_t gdc_bits_for_value(double v)
{
    return gdc_bits_for_ratio(std::trunc(v));
}

// Chooses the binary exponent that brings the largest coordinate m into the range for this
// projection type. Types without a range give 0, which leaves the projection unscaled.
int32_t gdc_downscale_bits(double m, uint32_t type, const double params[4], gdc_generation generation)
{
    double l1 = 0, l2 = 0;
    int32_t cap = 0;
    switch (type)
    {
    case 0:
        l1 = 4096, l2 = 16384, cap = 4;
        break;
    case 3:
        if (generation != gdc_generation::gdc7)
        {
            return 0;
        }
        l1 = 4096, l2 = 16384, cap = 4;
        break;
    case 1:
    case 4:
        // The curved types also include their stored coefficients, which may be larger than any
        // sampled coordinate.
        m = std::max({m, params[2], params[3]});
        l1 = 4096, l2 = 8192, cap = 4;
        break;
    case 2:
        m = std::max({m, params[2], params[3]});
        l1 = 8192, l2 = 16384, cap = 14;
        break;
    default:
        return 0;
    }
    // Small values are scaled up. For type 0 and m = 1000 the ratio is 4.096, which gives 3 bits
    // and a scaled value of 8000.
    if (m < 4096)
    {
        return gdc_downscale_bits_positive(l1 / m, cap, generation);
    }
    // GDC7 has half the room of GDC5. For type 0 and m = 20000, GDC5 gets a ratio of about 1.22
    // and -1 bit, while GDC7 gets about 2.44 and -2 bits.
    const double room = generation == gdc_generation::gdc7 ? (l2 - 1.0 / 256) / 2 : l2 - 1.0 / 256;
    return gdc_downscale_bits_negative(m / room, generation);
}

// Projects a 4 x 4 grid of output pixels, finds the largest absolute coordinate before and after
// rotation, and scales the projection by a matching power of two. The affine map, rotation,
// derived type and projection parameters must therefore be ready before the call.
ka_err gdc_wfov_scale_projection(ka_pal_wfov_view *view, double focal, gdc_generation generation, int32_t output_width,
                                 int32_t output_height)
{
    if (view == nullptr)
    {
        return ka_err_argument;
    }
    const uint32_t type = view->derived_projection_type;
    const double *p = view->projection;
    // An output size of 0 or less collapses the samples to pixel 0.
    const double w1 = std::max(output_width - 1, 0), h1 = std::max(output_height - 1, 0);
    // Edges plus the middle: a width of 1920 samples 0, 959, 960 and 1919. For an odd width the
    // two middle samples coincide.
    const double xs[4] = {0, std::floor(w1 / 2), std::ceil(w1 / 2), w1};
    const double ys[4] = {0, std::floor(h1 / 2), std::ceil(h1 / 2), h1};
    // Stands in for a zero focal length, by which the angular cases divide.
    const double f = focal != 0.0 ? focal : 1.0;
    float m = 0.0f;
    for (const double y : ys)
    {
        for (const double x : xs)
        {
            const double vx = view->view_a * x + view->view_b * y + view->view_tx;
            const double vy = view->view_c * x + view->view_d * y + view->view_ty;
            float point[3];
            switch (type)
            {
            case 0:
                point[0] = static_cast<float>(vx), point[1] = static_cast<float>(vy),
                point[2] = static_cast<float>(p[2]);
                break;
            case 1:
            case 4: {
                // On a cone the radius changes with vy; with p[1] = 0, as for type 4, it stays at
                // p[2].
                const double r = p[2] - p[1] * vy;
                point[0] = static_cast<float>(std::sin(vx / f) * r);
                point[1] = static_cast<float>(p[0] * vy + p[3]);
                point[2] = static_cast<float>(std::cos(vx / f) * r);
                break;
            }
            case 2:
                point[0] = static_cast<float>(std::sin(vx / f) * std::cos(vy / f) * p[2]);
                point[1] = static_cast<float>(std::sin(vy / f) * p[2]);
                point[2] = static_cast<float>(std::cos(vx / f) * std::cos(vy / f) * p[2]);
                break;
            case 3:
                if (generation == gdc_generation::gdc7)
                {
                    // The type-3 surface falls off with the squared radius of the view-plane point.
                    const double g = vx * vx + vy * vy;
                    // With derived values 100 and 0.5, the point (10, 4) has g = 116 and a fall of
                    // 8, so its depth is p[2] - 64.
                    const double fall = (g - view->derived_type3[0]) * view->derived_type3[1];
                    point[0] = static_cast<float>(vx), point[1] = static_cast<float>(vy);
                    point[2] = static_cast<float>(p[2] - fall * fall);
                    break;
                }
                // Outside GDC7, type 3 is rejected like an unknown type. The error return comes
                // before any scaling, so the projection stays as it was.
                [[fallthrough]];
            default:
                ka_log_write(0, "Invalid projection type passed.");
                return ka_err_argument;
            }
            float rotated[3];
            for (int i = 0; i < 3; ++i)
            {
                rotated[i] = view->rotation[i * 3] * point[0] + view->rotation[i * 3 + 1] * point[1] +
                             view->rotation[i * 3 + 2] * point[2];
            }
            for (int i = 0; i < 3; ++i)
            {
                // The unrotated point counts too, since both forms have to fit the range.
                m = std::max({m, std::fabs(point[i]), std::fabs(rotated[i])});
            }
        }
    }
    const int32_t bits = gdc_downscale_bits(m, type, p, generation);
    for (int i = 0; i < 4; ++i)
    {
        // All four coefficients get the same power of two, which preserves their ratios.
        // projection[4], the reciprocal of the focal length, is not scaled.
        view->projection[i] = std::ldexp(view->projection[i], bits);
    }
    return ka_err_none;
}

// Fills the sensor matrix, principal point and focal scale from the calibration records. Without a
// size, a distortion record or its optical data it sets neutral values: identity matrix, principal
// point 0 and focal scale 1.
void gdc5_view_from_cmc(ka_pal_wfov_view *view, const ka_cmc_module_size_record *size,
                        const direct_cmc_parsed_geometric_distortion2 *distortion)
{
    if (view == nullptr)
    {
        return;
    }
    if (size == nullptr || distortion == nullptr || distortion->optical == nullptr)
    {
        const float identity[4] = {1, 0, 0, 1};
        std::copy(identity, identity + 4, view->sensor_matrix);
        view->principal_x = view->principal_y = 0.0;
        view->focal_scale = 1.0f;
        return;
    }
    const float *o = distortion->optical;
    // The offsets are relative to the middle of the calibration image: a width of 4001 and o[0] =
    // 3 give 2003. The vertical offset is subtracted.
    view->principal_x = (size->calibration_width - 1) / 2.0 + o[0];
    view->principal_y = (size->calibration_height - 1) / 2.0 - o[1];
    // The second row is negated and takes o[5] before o[3], so the order of the source values
    // matters here.
    const float matrix[4] = {o[2], o[4], -o[5], -o[3]};
    std::copy(matrix, matrix + 4, view->sensor_matrix);
    // The first curve point serves as the scale; a missing or empty curve gives 1.
    view->focal_scale =
        distortion->curve != nullptr && distortion->curve->points != nullptr && distortion->curve->num_points > 0
            ? distortion->curve->points[0]
            : 1.0f;
}

// Runs the stages in a fixed order, because each reads what earlier ones left in the view: limits,
// affine map, rotation, principal point, then focal length and scale. A disabled view returns
// ka_err_data before anything is changed.
ka_err gdc5_compute_view(ka_pal_wfov_view *view, const float extra[9], const ka_pal_gdc5_view_input *limits)
{
    if (view == nullptr)
    {
        return ka_err_argument;
    }
    if (view->enable == 0)
    {
        return ka_err_data;
    }
    // Drops the affine and rotation bits, which the helpers below set again, and keeps bit 4 from
    // before.
    view->valid &= 4;
    std::copy(view->fill, view->fill + 4, view->derived_fill);
    clamp_view(view, limits);
    // Shifts are percentages of the window: a horizontal shift of 5 on a width of 1920 moves the
    // view by 96.
    gdc_view_affine(view, (view->window_width - 1) / 2.0, (view->window_height - 1) / 2.0, view->output_offset_x,
                    view->output_offset_y, view->pipe_output_sf, view->window_width * view->horizontal_shift / 100.0,
                    view->window_height * view->vertical_shift / 100.0);
    gdc_view_rotation(view, extra);
    gdc_view_principal_point(view, view->sensor_sf, view->gdc_in_sf, view->sensor_crop_origin_x,
                             view->sensor_crop_origin_y, view->sensor_crop_offset_x, view->sensor_crop_offset_y);
    return project(view, view_calc_focal_length(*view), gdc_generation::gdc5, view->gdc_out_width,
                   view->gdc_out_height);
}

// Follows the same stages with sizes and scale factors from the geometry, but applies no limits. A
// null or disabled view counts as success and nothing is written.
ka_err gdc7_compute_view(ka_pal_wfov_view *view, const gdc7_geometry &g)
{
    if (view == nullptr || view->enable == 0)
    {
        return ka_err_none;
    }
    view->valid = 0;
    std::copy(view->fill, view->fill + 3, view->derived_fill);
    // Here the shifts are passed on as they are, not as percentages.
    gdc_view_affine(view, (g.output_width - 1) / 2.0, (g.output_height - 1) / 2.0, g.output_offset_x, g.output_offset_y,
                    g.gdc_out_sf, view->horizontal_shift, view->vertical_shift);
    std::copy(view->extra_angles, view->extra_angles + 3, view->derived_extra);
    // No extra rotation enters the matrix; the extra angles are just copied to derived_extra.
    gdc_view_rotation(view, nullptr);
    gdc_view_principal_point(view, g.sensor_sf, g.gdc_in_sf, g.sensor_crop_origin_x, g.sensor_crop_origin_y,
                             g.sensor_crop_offset_x, g.sensor_crop_offset_y);
    return project(view, gdc7_view_calc_focal_length(*view, g), gdc_generation::gdc7, g.output_width, g.output_height);
}
