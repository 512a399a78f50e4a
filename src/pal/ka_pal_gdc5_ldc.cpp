// GDC5 lens-distortion table.
#include "pal/ka_pal_gdc5_ldc.h"
#include "graph/gqmz_rundesc.h"
#include "pal/ka_pal_gdc5_layout.h"
#include "pal/ka_pal_gdc_view.h"
#include "pal/ka_pal_inputs.h"
#include "ulo/cmc/ka_cmc_records.h"

#include <algorithm>
#include <cmath>

namespace
{

// Fills the lens-distortion fields of a payload from neutral values, a ready-made table, or a
// curve sampled into 256 entries. gdc5_set_ldc picks the source from the operating mode already in
// the payload and from the distortion's gdc_mode; for a curve in operating mode 0 it can also
// derive centre, aspect and radius. The two curve samplers write their range terms first, then
// either copy the cached entries or sample afresh and refresh the cache through store. Payload
// words act as inputs too, so the operating mode and the LDC scale must be in place before the
// step that reads them.
constexpr float kPi = 3.1415927f;
constexpr uint32_t kEntries = 256;
// 16384 - 2^-16, so an entry scaled by 65536 is at most 2^30 - 1.
constexpr double kMaxEntry = 16383.999984741211;
// 1 - 2^-26, so an inverse radius scaled by 67108864 (2^26) stays one below that unity.
constexpr double kMaxInverse = 0.9999999850988388;

// The cache matches when it was built for this table mode and scale.
bool cache_matches(const ka_pal_gdc5_ldc_input *ldc, int32_t mode, float s)
{
    // The cached scale is held in whole hundredths and compared exactly. A scale of 1.0 is stored
    // as 100 and matches again; 1.125 is stored as 113, reads back as 1.13 and is sampled anew.
    return ldc != nullptr && ldc->valid != 0 && ldc->ldc_mode == mode &&
           static_cast<float>(ldc->pregdc_scaling_factor) / 100.0f == s;
}

// The payload gets the entries in either case; a null ldc just means nothing is kept for the next
// call.
void store(ka_pal_gdc5_ldc_input *ldc, int32_t mode, float s, const int32_t *entries, uint8_t *out)
{
    if (ldc != nullptr)
    {
        std::copy(entries, entries + kEntries, ldc->ldc_lut);
        ldc->valid = 1;
        ldc->ldc_mode = mode;
        ldc->pregdc_scaling_factor = gdc_to_fixed(100.0 * s, -2147483648.0, 2147483647.0, 1.0);
    }
    std::memcpy(out + gdc5_at::ldc_table, entries, kEntries * 4);
}

bool usable(const direct_cmc_distortion_curve &curve)
{
    // Two points are the minimum because step_of divides by num_points - 1.
    return curve.points != nullptr && curve.num_points >= 2;
}

float step_of(const direct_cmc_distortion_curve &curve)
{
    // Radians between neighbouring points: 61 points up to 60 degrees are 1 degree, about 0.01745,
    // apart.
    return (curve.max_angle * kPi / 180.0f) / static_cast<float>(curve.num_points - 1);
}

} // namespace

float gdc_curve_lookup(const direct_cmc_distortion_curve &curve, float angle)
{
    // A curve of one point has no spacing, so a step of 1 stands in to avoid dividing by zero;
    // gdc_curve_at then returns that point for any angle.
    const float step = curve.num_points > 1 ? step_of(curve) : 1.0f;
    return gdc_curve_at(curve.points, curve.num_points, angle / step);
}

int32_t gdc_bits_for_ratio(double v)
{
    if (v > 128.0)
    {
        return 7;
    }
    // The ranges are open below and closed above: 3 gives 2, because 2 < 3 <= 4, while exactly 2
    // gives 1. Zero, negative values and NaN match no range.
    for (int32_t b = 0; b <= 7; ++b)
    {
        const double low = b == 0 ? 0.0 : std::ldexp(1.0, b - 1);
        if (low < v && v <= std::ldexp(1.0, b))
        {
            return b;
        }
    }
    return 0;
}

// Projects the direction onto the square by dividing by its larger component. For 0 to 180 degrees
// the result runs from 0 to 4: 0 at 0, 1 at 45, 2 at 90, 3 at 135 and 4 at 180. On the first side
// it equals the tangent, about 0.577 at 30 degrees. The divisor cannot be zero, since sine and
// cosine never vanish together.
template <typename T> T square_perimeter(T degrees)
{
    const T a = degrees * static_cast<T>(kPi) / static_cast<T>(180);
    const T s = std::sin(a), c = std::cos(a);
    const T m = std::max(s, std::fabs(c));
    return ((s - m) * (c > 0 ? T(1) : T(-1)) - c) / m + T(2);
}

float gdc_square_perimeter_param(float degrees)
{
    return square_perimeter(degrees);
}

double gdc_square_perimeter_param(double degrees)
{
    return square_perimeter(degrees);
}

void gdc5_reset_ldc(void *payload)
{
    if (payload == nullptr)
    {
        return;
    }
    auto *out = static_cast<uint8_t *>(payload);
    for (uint32_t i = 0; i < kEntries; ++i)
    {
        gdc5_put(out, gdc5_at::ldc_table + 4 * i, 65536);
    }
    gdc5_put(out, gdc5_at::ldc_radius, 16777216);
    gdc5_put(out, gdc5_at::ldc_centre_x, 0);
    gdc5_put(out, gdc5_at::ldc_centre_y, 0);
    gdc5_put(out, gdc5_at::ldc_aspect, 65536);
    gdc5_put(out, gdc5_at::ldc_table_mode, 0);
    gdc5_put(out, gdc5_at::ldc_max_radius, 0);
    gdc5_put(out, gdc5_at::ldc_inverse_radius, 0);
    gdc5_put(out, gdc5_at::ldc_table_shift, 0);
    gdc5_put(out, gdc5_at::ldc_scale, 1);
}

void gdc5_ldc_from_curve(float fov, const direct_cmc_distortion_curve &curve, ka_pal_gdc5_ldc_input *ldc, float s,
                         void *payload)
{
    if (payload == nullptr || !usable(curve))
    {
        return;
    }
    auto *out = static_cast<uint8_t *>(payload);
    // Read here as a plain integer, but rewritten with 8 fractional bits at the end. The caller
    // must therefore store it again before each call, as gdc5_set_ldc does; otherwise a scale of 1
    // would come back as 256.
    const int32_t scale = gdc5_word(out, gdc5_at::ldc_scale);
    const float l = static_cast<float>(scale);
    // Past 170 degrees the tangent runs away: the field is sampled as 170.
    const float t = std::tan(std::min(fov / 2.0f, 85.0f) * kPi / 180.0f);
    // For a 60 degree field at scale 1, t is about 0.577: the radius is stored as 18, in 32nds,
    // and the inverse of about 1.73 is capped just under 1.
    gdc5_put(out, gdc5_at::ldc_max_radius, gdc_to_fixed(l * t, 0.0, 16383.96875, 32.0));
    gdc5_put(out, gdc5_at::ldc_inverse_radius,
             gdc_to_fixed(1.0 / (static_cast<double>(l) * t), 0.0, kMaxInverse, 67108864.0));
    const int32_t mode = scale == 1 ? 0 : 2;
    gdc5_put(out, gdc5_at::ldc_table_mode, mode);
    gdc5_put(out, gdc5_at::ldc_table_shift, 0);
    if (cache_matches(ldc, mode, s))
    {
        std::memcpy(out + gdc5_at::ldc_table, ldc->ldc_lut, kEntries * 4);
    }
    else
    {
        int32_t entries[kEntries];
        for (uint32_t i = 0; i < kEntries; ++i)
        {
            // Equal steps in the tangent, so entry 0 lies on the axis and entry 255 at the edge of
            // the field.
            const float x = static_cast<float>(i) * t / 255.0f;
            const float value = gdc_curve_lookup(curve, std::atan(x));
            // The entry is the ratio of curve value to radius. At x = 0 the divisor becomes 1,
            // which avoids 0 / 0.
            entries[i] = gdc_to_fixed(value / (l * (x == 0.0f ? 1.0f : x)) * s, 0.0, kMaxEntry, 65536.0);
        }
        store(ldc, mode, s, entries, out);
    }
    // Shifting as unsigned keeps a negative scale clear of signed-shift trouble.
    gdc5_put(out, gdc5_at::ldc_scale, static_cast<int32_t>(static_cast<uint32_t>(scale) << 8));
}

void gdc5_ldc_from_square_curve(float fov, const direct_cmc_distortion_curve &curve, ka_pal_gdc5_ldc_input *ldc,
                                float s, void *payload)
{
    if (payload == nullptr || !usable(curve))
    {
        return;
    }
    auto *out = static_cast<uint8_t *>(payload);
    // The sampling range is a position on the square's boundary, not a tangent, so it stays finite
    // at 180 degrees, where q is 2.
    const float q = gdc_square_perimeter_param(fov / 2.0f);
    gdc5_put(out, gdc5_at::ldc_max_radius, gdc_to_fixed(q, 0.0, 7.9999847, 65536.0));
    gdc5_put(out, gdc5_at::ldc_inverse_radius, gdc_to_fixed(1.0 / q, 0.0, kMaxInverse, 67108864.0));
    gdc5_put(out, gdc5_at::ldc_table_mode, 1);
    const double last = curve.points[curve.num_points - 1];
    // Chooses the power of two that brings the last curve point into the entry range. A last point
    // of 20000 gives a ratio of about 1.22 and a shift of 1, so it is stored as 10000 times s; one
    // below 16384 needs no shift.
    const int32_t shift = gdc_bits_for_ratio(last / (16384.0 - 1.0 / 65536.0));
    gdc5_put(out, gdc5_at::ldc_table_shift, shift);
    if (cache_matches(ldc, 1, s))
    {
        std::memcpy(out + gdc5_at::ldc_table, ldc->ldc_lut, kEntries * 4);
        return;
    }
    int32_t entries[kEntries];
    for (uint32_t i = 0; i < kEntries; ++i)
    {
        const float u = static_cast<float>(i) * q / 255.0f;
        // Walks up the side x = 1, back along y = 1, then down x = -1: u = 0.5 gives (1, 0.5), u =
        // 2 gives (0, 1) and u = 3.5 gives (-1, 0.5). This inverts square_perimeter.
        const float y = u <= 1.0f ? u : u <= 3.0f ? 1.0f : 4.0f - u;
        const float x = u <= 1.0f ? 1.0f : u <= 3.0f ? 2.0f - u : -1.0f;
        const float value = gdc_curve_lookup(curve, std::atan2(y, x));
        // Unlike gdc5_ldc_from_curve, the curve value is not divided by a radius.
        entries[i] = gdc_to_fixed(value / std::ldexp(1.0f, shift) * s, 0.0, kMaxEntry, 65536.0);
    }
    store(ldc, 1, s, entries, out);
}

void gdc5_ldc_from_table(const uint32_t *table, const ka_isp_vyr_run_kernels *run_kernel, void *payload)
{
    if (table == nullptr || payload == nullptr)
    {
        return;
    }
    auto *out = static_cast<uint8_t *>(payload);
    // Word 0 is skipped; words 1 to 256 are the entries, 257 and 258 the centre, 259 the aspect.
    const double cx = table[257], cy = table[258];
    gdc5_put(out, gdc5_at::ldc_aspect, static_cast<int32_t>(table[259]));
    const ka_isp_vyr_resolution_info *h = run_kernel != nullptr ? run_kernel->resolution_history : nullptr;
    if (h != nullptr)
    {
        const double wh = h->input_width, hh = h->input_height;
        // Distance from the centre to the farthest corner of the uncropped input. With a 4000 x
        // 3000 input, no crop, a 2000 x 1500 output and centre (2000, 1500), r is 2500 and both
        // ratios are 2, so the centre becomes (1000, 750) and the radius 1250 * 256 = 320000.
        const double r = std::sqrt(std::pow(std::max(cx, wh - cx), 2) + std::pow(std::max(cy, hh - cy), 2));
        const double aw = wh - h->input_crop.left - h->input_crop.right;
        const double ah = hh - h->input_crop.top - h->input_crop.bottom;
        // A history without an output size keeps the module's scale.
        const double sx = h->output_width > 0 ? aw / h->output_width : 1.0;
        const double sy = h->output_height > 0 ? ah / h->output_height : 1.0;
        const double m = std::max(sx, sy);
        gdc5_put(out, gdc5_at::ldc_centre_x,
                 sx > 0 ? gdc_to_fixed((cx - h->input_crop.left) / sx, 0.0, 2147483647.0, 1.0) : 0);
        gdc5_put(out, gdc5_at::ldc_centre_y,
                 sy > 0 ? gdc_to_fixed((cy - h->input_crop.top) / sy, 0.0, 2147483647.0, 1.0) : 0);
        gdc5_put(out, gdc5_at::ldc_radius,
                 m > 0 ? static_cast<int32_t>(std::clamp(std::trunc(r / m * 256.0), 0.0, 2147483647.0)) : 0);
    }
    else
    {
        gdc5_put(out, gdc5_at::ldc_centre_x, static_cast<int32_t>(table[257]));
        gdc5_put(out, gdc5_at::ldc_centre_y, static_cast<int32_t>(table[258]));
        gdc5_put(out, gdc5_at::ldc_radius, 0);
    }
    std::memcpy(out + gdc5_at::ldc_table, table + 1, kEntries * 4);
    gdc5_put(out, gdc5_at::ldc_table_mode, 0);
}

bool gdc5_set_ldc(const ka_isp_vyr_run_kernels *run_kernel, const direct_cmc_parsed_geometric_distortion2 *distortion,
                  ka_pal_gdc5_ldc_input *ldc, const ka_pal_wfov_view *view, void *payload)
{
    if (payload == nullptr)
    {
        return false;
    }
    auto *out = static_cast<uint8_t *>(payload);
    if (distortion == nullptr)
    {
        gdc5_reset_ldc(payload);
        return false;
    }
    // Must already be in the payload. Modes other than 0 and 2 get the neutral table, yet the
    // result is still true because distortion data was given.
    const int32_t operating = gdc5_word(out, gdc5_at::operating_mode);
    if (operating != 0 && operating != 2)
    {
        gdc5_reset_ldc(payload);
        return true;
    }
    const direct_cmc_distortion_curve *curve = distortion->curve;
    const ka_isp_vyr_resolution_info *h = run_kernel != nullptr ? run_kernel->resolution_history : nullptr;
    if (operating == 0)
    {
        gdc5_put(out, gdc5_at::ldc_scale, 1);
        if (distortion->gdc_mode == 2 && curve != nullptr)
        {
            const ka_isp_vyr_resolution_info *res = run_kernel != nullptr ? run_kernel->resolution_info : nullptr;
            float s = 1.0f;
            if (h != nullptr && res != nullptr && res->output_height > 0)
            {
                // Cropped input height over final output height: 3000 rows reduced to 1500 give a
                // scale of 2.
                s = static_cast<float>(h->input_height - h->input_crop.top - h->input_crop.bottom) /
                    static_cast<float>(res->output_height);
            }
            gdc5_ldc_from_curve(distortion->fov, *curve, ldc, s, payload);
            if (h != nullptr)
            {
                // Middle of the pixel grid, counted from 0: a width of 4000 gives 1999.5,
                // truncated to 1999 before the left crop is taken off.
                const double half_w = (h->input_width - 1) / 2.0, half_h = (h->input_height - 1) / 2.0;
                gdc5_put(out, gdc5_at::ldc_centre_x,
                         std::max(0, static_cast<int32_t>(std::trunc(half_w)) - h->input_crop.left));
                gdc5_put(out, gdc5_at::ldc_centre_y,
                         std::max(0, static_cast<int32_t>(std::trunc(half_h)) - h->input_crop.top));
                if (distortion->optical != nullptr)
                {
                    gdc5_put(out, gdc5_at::ldc_aspect,
                             gdc_to_fixed(static_cast<double>(distortion->optical[3]) / distortion->optical[2],
                                          -32768.0, 32767.0, 65536.0));
                }
                // Half the diagonal with 8 fractional bits, limited before the cast so that it
                // fits a signed word.
                gdc5_put(
                    out, gdc5_at::ldc_radius,
                    static_cast<int32_t>(std::min(256.0 * std::sqrt(half_w * half_w + half_h * half_h), 2147483647.0)));
            }
        }
        else if (distortion->gdc_mode == 1)
        {
            gdc5_ldc_from_table(distortion->table, run_kernel, payload);
        }
        return true;
    }
    if (distortion->gdc_mode == 2 && curve != nullptr)
    {
        float s = 1.0f;
        // A missing view or a zero product keeps s at 1 and avoids the division; factors of 0.5
        // and 0.5 give 4.
        if (view != nullptr && view->sensor_sf * view->gdc_in_sf != 0.0f)
        {
            s = 1.0f / (view->sensor_sf * view->gdc_in_sf);
        }
        if (curve->lut_mode == 0)
        {
            gdc5_ldc_from_square_curve(distortion->fov, *curve, ldc, s, payload);
        }
        else if (curve->lut_mode == 1)
        {
            // Limited to 24 signed bits because gdc5_ldc_from_curve shifts the word left by 8.
            gdc5_put(out, gdc5_at::ldc_scale, gdc_to_fixed(curve->scale, -8388608.0, 8388607.0, 1.0));
            gdc5_ldc_from_curve(distortion->fov, *curve, ldc, s, payload);
        }
    }
    else if (distortion->gdc_mode == 1)
    {
        // gdc5_ldc_from_table does not write the shift, so one left by an earlier curve is cleared
        // here.
        gdc5_put(out, gdc5_at::ldc_table_shift, 0);
        gdc5_ldc_from_table(distortion->table, run_kernel, payload);
    }
    return true;
}
