// The linearization2_0 kernel class and its two plain instances: the curve tables that undo the sensor's
// companding (optionally recompressed by the characterisation's curve) or apply the characterisation's
// linearization curve, and otherwise the black-level and digital-gain table over five power-of-two segments.
#include "cipr/ka_log.h"
#include "pal/fixed/ka_pal_output_setters.h"
#include "pal/ka_pal_class_kernel.h"
#include "pal/ka_pal_convert.h"
#include "pal/ka_pal_run_info.h"
#include "pal/kernels/ka_pal_linearization.h"
#include "ulo/cmc/ka_cmc_records.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

using params_t = ka_pal_linearization2_0_params;

// P(x): the curve through the knots, scaled by c. Differences are taken signed so that a falling curve stays a
// falling curve.
template <typename Knot> double curve_at(const Knot *x_knots, const uint32_t *y_knots, uint32_t n, double x, double c)
{
    // One knot, or a position that is not a number (a bit depth past the float range), has no segment to
    // interpolate in: the first knot's value.
    if (n < 2 || std::isnan(x))
    {
        return c * y_knots[0];
    }
    // Outside the knots the curve is flat: the end values are held, not extrapolated.
    if (x >= static_cast<double>(x_knots[n - 1]))
    {
        return c * y_knots[n - 1];
    }
    if (x < static_cast<double>(x_knots[0]))
    {
        return c * y_knots[0];
    }
    uint32_t i = 0;
    // Here x is at or above the first knot and below the last, so some neighbouring pair encloses
    // it even when the knots are not sorted. The first such pair wins.
    for (uint32_t j = 0; j + 1 < n; ++j)
    {
        if (static_cast<double>(x_knots[j]) <= x && x < static_cast<double>(x_knots[j + 1]))
        {
            i = j;
            break;
        }
    }
    const double x0 = x_knots[i];
    const double x1 = x_knots[i + 1];
    if (x0 == x1)
    {
        return c * y_knots[i];
    }
    const double y0 = y_knots[i];
    const double y1 = y_knots[i + 1];
    // A falling example with c = 1: y0 = 400, y1 = 100 and x a quarter of the way give 400 - 300 /
    // 4 = 325.
    return c * y0 + c * (y1 - y0) * (x - x0) / (x1 - x0);
}

// Must hold before curve_at is called, which reads the first knot without any test of its own.
bool usable(const direct_cmc_parsed_sensor_decompand &d)
{
    return d.knot_count != 0 && d.input_knots != nullptr && d.output_knots != nullptr;
}

// The knots array needs segment_count + 1 entries, as compressed also reads knots[segment_count],
// the end of the last segment.
bool usable(const direct_cmc_parsed_pwl_compression &k)
{
    return k.segment_count != 0 && k.knots != nullptr && k.segment_start != nullptr && k.slope != nullptr;
}

// The same precondition for the linearization curve; linearization_table also reads input_knots[0]
// directly.
bool usable(const direct_cmc_parsed_linearization &l)
{
    return l.knot_count != 0 && l.input_knots != nullptr && l.output_knots != nullptr;
}

// The compressed value C(x) of a decompanded input.
int32_t compressed(const direct_cmc_parsed_sensor_decompand &d, const direct_cmc_parsed_pwl_compression &k, double x)
{
    const uint32_t m = k.segment_count;
    // Knots out of order can carry the interpolation below 0; the curve's range is 0..2^24 - 1.
    const double z = std::clamp(curve_at(d.input_knots, d.output_knots, d.knot_count, x,
                                         std::ldexp(1.0, 24 - static_cast<int32_t>(d.output_bits))),
                                0.0, 16777215.0);
    // z is the decompanded value brought to 24 bits: 20 output bits give a scale of 2^4 = 16.
    // Adding knots[0] makes a z of 0 fall on the start of the first segment.
    const uint32_t u = static_cast<uint32_t>(ka_pal_round(z)) + k.knots[0];
    uint32_t i = 0;
    double delta = 0;
    // At the last knot and beyond, the result stays at the end of the last segment: delta is that
    // segment's full width.
    if (u >= k.knots[m])
    {
        i = m - 1;
        delta = static_cast<double>(k.knots[m]) - k.knots[m - 1];
    }
    else if (u < k.knots[0])
    {
        return k.segment_start[0];
    }
    else
    {
        bool found = false;
        for (uint32_t s = 0; s < m; ++s)
        {
            if (k.knots[s] <= u && u < k.knots[s + 1])
            {
                i = s;
                found = true;
                break;
            }
        }
        if (!found)
        {
            return 0;
        }
        delta = static_cast<double>(u) - k.knots[i];
    }
    // Slopes carry 14 fraction bits. A slope of 8192 is one half, so a delta of 1000 gives
    // 8192000, and after the shift 500 above the segment's start value.
    const double t = k.slope[i] * delta;
    const int64_t value =
        ka_pal_round_to<int64_t>(std::ldexp(ka_pal_round(t), -14), INT32_MIN, INT32_MAX) + k.segment_start[i];
    // The sum is formed in 64 bits, so a start value added to a large product can pass INT32_MAX
    // and is brought back here before narrowing.
    return static_cast<int32_t>(std::min<int64_t>(value, INT32_MAX));
}

// Chooses, for the 16 positions of the 4 x 4 pattern, which of the eight tables applies.
// ka_pal_lin_write_table_set fills the eight with the same entries, so in this kernel the choice
// does not change the curve a pixel gets.
void write_select(params_t *params, const ka_pal_sve_input *hdr_merge, const ka_pal_rgb_ir_2_0_input *rgb_ir,
                  const ka_pal_exposure_input *exposure, const ka_pal_x2i_md_1_0_input *sve,
                  const ka_cmc_color_filter_record *cfa)
{
    // Row q lists the raster positions of quad q in the 4 x 4 pattern, in the quad order of
    // lut_select: quad 1, top right, covers positions 2, 3, 6 and 7.
    static constexpr uint32_t quad_pixels[4][4] = {{0, 1, 4, 5}, {2, 3, 6, 7}, {8, 9, 12, 13}, {10, 11, 14, 15}};
    for (uint32_t q = 0; q < 4; ++q)
    {
        for (uint32_t i = 0; i < 4; ++i)
        {
            uint32_t value = i;
            // The two-exposure case comes first and hides the next one. The pattern entry picks
            // the group of four tables and i the table within it: entry 1 at i = 2 gives table 6.
            if (hdr_merge->enable == 1 && exposure->num_of_exposures == 2)
            {
                value = 4u * cfa->pattern[quad_pixels[q][i]] + i;
            }
            else if (rgb_ir->bypass == 0 && sve->bypass != 0 && (q == 1 || q == 3))
            {
                // Only the right-hand quads, 1 and 3, move to tables 4 to 7; the left-hand ones
                // keep 0 to 3.
                value = 4 + i;
            }
            params->lut_select[4 * q + i] = value;
        }
    }
}

// The bit depth of the sensor data: metadata[0], else the colour-filter record's.
int32_t bit_depth(const ka_isp_vyr_run_kernels &run_kernel, const ka_cmc_color_filter_record &cfa)
{
    return run_kernel.metadata[0] != 0 ? run_kernel.metadata[0] : cfa.param_b;
}

float lowest_black(const ka_pal_black_level_input &bl)
{
    // One curve serves all channels. With the lowest level no channel is corrected for more black
    // than it has.
    return std::min({bl.cc1, bl.cc2, bl.cc3, bl.cc4});
}

// The decompanding tables. False when the record cannot make a table (lin_enable then goes to 0).
bool decompanding_table(const direct_cmc_parsed_sensor_decompand &d, const direct_cmc_parsed_pwl_compression *k,
                        ka_pal_lin_segments *seg, int32_t lut[512])
{
    if (!usable(d))
    {
        return false;
    }
    if (k != nullptr && k->enabled != 0)
    {
        // This path samples 16-bit input values up to 65535, so records of 15 input bits or fewer
        // are refused.
        if (d.input_bits <= 15 || !usable(*k))
        {
            return false;
        }
        *seg = {{-32767, 32513, 32513, 32513, 32513}, {8, 8, 8, 8, 8}, {0, 255, 255, 255, 255}, 257};
        // Inputs from this limit up get the entry 0 instead of a compressed value.
        const int32_t limit = 65535 - d.pedestal;
        // The table's input is signed, and a 16-bit value above 32767 reads as negative there. So
        // the entries of the negative half hold the upper inputs: i = 0 samples 32768 and i = 127
        // samples 65535.
        for (int32_t i = 0; i < 128; ++i)
        {
            const int32_t x = static_cast<int32_t>(ka_pal_round(static_cast<float>(i * 258.00787401574803 + 32768.0)));
            lut[i] = x < limit ? compressed(d, *k, x) : 0;
        }
        // The lower inputs follow in 129 entries, so that both 0 (j = 0) and 32767 (j = 128) are
        // sampled. With the 128 above this makes the 257 entries of the count.
        for (int32_t j = 0; j <= 128; ++j)
        {
            const int32_t x = static_cast<int32_t>(ka_pal_round(static_cast<float>(j * 32767) * 0.0078125f));
            lut[128 + j] = x < limit ? compressed(d, *k, x) : 0;
        }
        return true;
    }
    *seg = {{0, 4080, 4080, 4080, 4080}, {4, 4, 4, 4, 4}, {0, 255, 255, 255, 255}, 257};
    // Spreads entries 0 to 256 evenly over the input range: 12 input bits give 4095 / 256, about
    // 15.996, and entry 256 lands on 4095.
    const float factor = (std::ldexp(1.0f, d.input_bits) - 1.0f) * 0.00390625f;
    // Largest output code. From 31 bits on it is INT32_MAX, which also keeps the shift in range.
    const int64_t top = d.output_bits >= 31 ? INT32_MAX : (int64_t{1} << d.output_bits) - 1;
    for (int32_t i = 0; i <= 256; ++i)
    {
        const float x = ka_pal_round(static_cast<float>(i) * factor);
        const int64_t y = ka_pal_round_to<int64_t>(curve_at(d.input_knots, d.output_knots, d.knot_count, x, 1.0),
                                                   INT32_MIN, INT32_MAX) -
                          d.pedestal;
        // The cap at top works only upwards. An output below the pedestal stays negative: 240 with
        // a pedestal of 256 gives -16.
        lut[i] = static_cast<int32_t>(std::clamp<int64_t>(std::min(y, top), INT32_MIN, INT32_MAX));
    }
    return true;
}

// The characterisation's linearization curve, stretched to cancel the black level.
bool linearization_table(const direct_cmc_parsed_linearization &l, const ka_isp_vyr_run_kernels &run_kernel,
                         const ka_cmc_color_filter_record &cfa, const ka_pal_black_level_input &bl,
                         ka_pal_lin_segments *seg, int32_t lut[512])
{
    const int32_t b = bit_depth(run_kernel, cfa);
    if (!usable(l) || b > 15)
    {
        return false;
    }
    // Brings the level from b bits to the 15-bit scale: 64 at 10 bits becomes 2048. A depth above
    // 15 was refused above.
    const float black = std::ldexp(1.0f, 15 - b) * lowest_black(bl);
    // Written as a negation so that a NaN is refused too. It also keeps the divisor of the gain
    // positive.
    if (!(black < 32767.0f))
    {
        return false;
    }
    *seg = {{-2048, 32640, 32640, 32640, 32640}, {7, 7, 7, 7, 7}, {0, 255, 255, 255, 255}, 257};
    // For a black level of 2048 the gain is 32767 / 30719, about 1.067, so a curve value of 30719
    // reaches 32767.
    const float gain = 32767.0f / (32767.0f - black);
    for (int32_t i = 0; i <= 256; ++i)
    {
        // Samples 257 points, 32767 / 256 apart, counted from the first input knot; the last lies
        // 32767 above it.
        const int32_t x = ka_pal_round_to<int32_t>(
            static_cast<float>(i) * 127.99609f + static_cast<float>(l.input_knots[0]), INT32_MIN, INT32_MAX);
        const int32_t y = ka_pal_round_to<int32_t>(curve_at(l.input_knots, l.output_knots, l.knot_count, x, 1.0),
                                                   INT32_MIN, INT32_MAX);
        lut[i] = ka_pal_round_to<int32_t>(static_cast<float>(y) * gain, -32767, 32767);
    }
    return true;
}

// A span of v input values: one step of 2^floor(log2 v) when that is at most 512, else floor(v / 512) steps of 512.
struct span
{
    // Base-two logarithm of the step between neighbouring entries.
    int32_t step_log2;
    // Number of steps, which is also the number of table entries the span takes.
    int32_t count;
};

// Needs v of at least 1, as a smaller one gives a negative shift. The span may stop short of v:
// 100 gives one step of 64, and 3000 gives five steps of 512, or 2560. The next segment starts
// where it stops and takes up the rest.
span power_of_two_span(float v)
{
    const int32_t l = static_cast<int32_t>(std::floor(std::log2(v)));
    return l <= 9 ? span{l, 1} : span{9, static_cast<int32_t>(std::floor(v / 512.0f))};
}

} // namespace

// Lays five segments end to end, where s is a segment's start value and e its first entry index.
// For a black level of 64 the starts are -32767, -511, 32257, 32321 and 32753, the steps 512, 512,
// 64, 16 and 1, and the first entries 0, 63, 127, 128 and 155.
void ka_pal_lin_black_segments(float black, ka_pal_lin_segments *seg, int32_t x[512])
{
    const float d = 32767.0f - black;
    int32_t e = 0;
    // Appends n input values at the shared position e and stops at 512, so no segment can write
    // past x.
    auto fill = [&](int32_t start, int32_t step_log2, int32_t n) {
        for (int32_t i = 0; i < n && e < 512; ++i)
        {
            x[e++] = start + (i << step_log2);
        }
    };
    // The first segment stops at the last step not above -black: for 64, 63 steps from -32767
    // reach -511.
    const int32_t n0 = static_cast<int32_t>(std::floor(d / 512.0f));
    fill(-32767, 9, n0);
    const int32_t s1 = 512 * n0 - 32767;
    // The second goes on to the last step not above d: 64 steps from -511 reach 32257, with d =
    // 32703.
    const int32_t n1 = static_cast<int32_t>(std::floor((d - static_cast<float>(s1)) / 512.0f));
    fill(s1, 9, n1);
    const int32_t s2 = s1 + 512 * n1;
    const int32_t e2 = n0 + n1;

    const auto [step2, n2] = power_of_two_span(black);
    fill(s2, step2, n2);
    const int32_t s3 = s2 + (n2 << step2);
    const int32_t e3 = e2 + n2;

    // Number of input values left, 32767 included: 32768 - 32321 = 447 in the example.
    const int32_t q = 32768 - s3;
    span third{0, 0};
    // s2 is always odd, so q is even only when the black segment is a single step of 1, that is
    // for a black level below 2.
    if (q % 2 == 0)
    {
        third = power_of_two_span(static_cast<float>(q - 1));
    }
    else
    {
        int32_t best = -1;
        int32_t best_c = 0;
        for (int32_t k = 1; k <= 9; ++k)
        {
            // Entries needed when q is covered by steps of 2^k and the remainder by steps of 1.
            // For q = 447 and k = 4 that is 27 + 15 = 42, the least of the nine choices. The count
            // must also fit in the entries still free, and a tie keeps the smaller step.
            const int32_t c = q - (q >> k) * ((1 << k) - 1);
            if (c <= 512 - e3 && c < 512 && (best < 0 || c < best_c))
            {
                best = k;
                best_c = c;
            }
        }
        if (best < 0)
        {
            ka_log_write(0, "REZIR: ERROR: Linearization2_0: cannot configure a valid GLU");
            third = {0, n2};
        }
        else
        {
            third = {best, (q - 1) >> best};
        }
    }
    const auto [step3, n3] = third;
    fill(s3, step3, n3);
    const int32_t s4 = s3 + (n3 << step3);
    const int32_t e4 = e3 + n3;

    const int32_t q4 = 32768 - s4;
    // An odd rest is covered one value at a time.
    span fourth{0, 0};
    if (q4 >= 1)
    {
        // In the example s4 = 32753 leaves 15 values, so the last segment runs in steps of 1 and
        // ends on 32767 exactly.
        fourth = q4 % 2 == 0 ? power_of_two_span(static_cast<float>(q4)) : span{0, q4};
    }
    const auto [step4, n4] = fourth;
    fill(s4, step4, n4);
    const int32_t e5 = e4 + n4;
    // Unused entries hold the top input value, so the whole table is defined.
    while (e < 512)
    {
        x[e++] = 32767;
    }

    // These three keep the record's fields within their ranges: starts in -32767..32767, step
    // logarithms in 0..9 and entry indices in 0..511. The count takes in one entry past the last
    // segment, a filled 32767 that closes it: 171 in the example.
    auto start = [](int32_t v) { return std::clamp(v, -32767, 32767); };
    auto step = [](int32_t v) { return static_cast<uint32_t>(std::clamp(v, 0, 9)); };
    auto first = [](int32_t v) { return static_cast<uint32_t>(std::clamp(v, 0, 511)); };
    *seg = {{-32767, start(s1), start(s2), start(s3), start(s4)},
            {9, 9, step(step2), step(step3), step(step4)},
            {0, first(n0), first(e2), first(e3), first(e4)},
            static_cast<uint32_t>(std::clamp(e5 + 1, 0, 512))};
}

namespace pal
{

class ka_pal_linearization2_0_output : public PalOutput<ka_pal_linearization2_0_params>
{
};

// Fills the record in one of two ways. With a curve record in use, curveTables does the whole work
// and noCurveInUse holds the other two steps back. Without one, curveTables leaves the record
// alone, enableAndSelect switches the block on, and blackLevelTable writes the table or switches
// it off again. The white-balance and dol inputs must be present, but their contents are not read
// here.
class PalKernel_linearization2_0 : public PalClassKernel<PalKernel_linearization2_0, ka_pal_linearization2_0_output,
                                                         ka_pal_kernel_of("linearization2_0")>
{
  public:
    // The order matters: blackLevelTable may clear the lin_enable that enableAndSelect sets, and
    // the reverse order would switch the block on without a table.
    static Table pacs()
    {
        return Table{{
            {&PalKernel_linearization2_0::curveTables, nullptr},
            {&PalKernel_linearization2_0::enableAndSelect, &PalKernel_linearization2_0::noCurveInUse},
            {&PalKernel_linearization2_0::blackLevelTable, &PalKernel_linearization2_0::noCurveInUse},
        }};
    }

    // False with an enabled decompanding record (word 13) that has a bit count, or an enabled linearization curve
    // record (word 19).
    bool noCurveInUse(const ka_isp_vyr_run_kernels *, const ka_pal_sve_input *, const ka_pal_rgb_ir_2_0_input *,
                      const ka_pal_exposure_input *, const ka_pal_x2i_md_1_0_input *, void *,
                      const ka_pal_black_level_input *, const ka_pal_wb_gains_input *, const ka_pal_dol_input *,
                      void *decompand, void *, void *linearization)
    {
        // Has to agree with the choice of branch in curveTables; a change to one needs the same
        // change in the other, or both ways would write the record, or neither.
        if (decompand != nullptr && ka_pal_byte_at(decompand, 8) != 0 &&
            (ka_pal_byte_at(decompand, 12) != 0 || ka_pal_byte_at(decompand, 13) != 0))
        {
            return false;
        }
        return !(linearization != nullptr && ka_pal_byte_at(linearization, 8) != 0);
    }

    int32_t curveTables(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_sve_input *hdr_merge,
                        const ka_pal_rgb_ir_2_0_input *rgb_ir, const ka_pal_exposure_input *exposure,
                        const ka_pal_x2i_md_1_0_input *sve, void *color_filter,
                        const ka_pal_black_level_input *black_level, const ka_pal_wb_gains_input *wb,
                        const ka_pal_dol_input *dol, void *decompand, void *compression, void *linearization,
                        PalOutputObject *output)
    {
        params_t *params = nullptr;
        if (const int32_t status = checked(run_kernel, hdr_merge, rgb_ir, exposure, sve, color_filter, black_level, wb,
                                           dol, output, &params);
            status != 1)
        {
            return status;
        }
        const auto *d = static_cast<const direct_cmc_parsed_sensor_decompand *>(decompand);
        const auto *k = static_cast<const direct_cmc_parsed_pwl_compression *>(compression);
        const auto *l = static_cast<const direct_cmc_parsed_linearization *>(linearization);
        const auto &cfa = *static_cast<const ka_cmc_color_filter_record *>(color_filter);
        ka_pal_lin_segments seg{};
        int32_t lut[512] = {};
        bool made = false;
        // An enabled decompanding record with a bit count takes precedence over the linearization
        // curve. With both counts 0 it is passed over and the curve is tried.
        if (d != nullptr && d->enabled != 0 && (d->input_bits != 0 || d->output_bits != 0))
        {
            made = decompanding_table(*d, k, &seg, lut);
        }
        else if (l != nullptr && l->enabled != 0)
        {
            made = linearization_table(*l, *run_kernel, cfa, *black_level, &seg, lut);
        }
        else
        {
            // No curve in use: nothing is written, and the two later steps fill the record.
            return 0;
        }
        // A curve that is enabled but unusable switches the block off. noCurveInUse is still false
        // then, so the black-level table does not step in.
        if (!made)
        {
            params->lin_enable = 0;
            return 0;
        }
        ka_pal_lin_write_table_set(params, seg, lut);
        params->lin_enable = 1;
        write_select(params, hdr_merge, rgb_ir, exposure, sve, &cfa);
        return 0;
    }

    int32_t enableAndSelect(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_sve_input *hdr_merge,
                            const ka_pal_rgb_ir_2_0_input *rgb_ir, const ka_pal_exposure_input *exposure,
                            const ka_pal_x2i_md_1_0_input *sve, void *color_filter,
                            const ka_pal_black_level_input *black_level, const ka_pal_wb_gains_input *wb,
                            const ka_pal_dol_input *dol, void *, void *, void *, PalOutputObject *output)
    {
        params_t *params = nullptr;
        if (const int32_t status = checked(run_kernel, hdr_merge, rgb_ir, exposure, sve, color_filter, black_level, wb,
                                           dol, output, &params);
            status != 1)
        {
            return status;
        }
        // Provisional: blackLevelTable decides whether it stays.
        params->lin_enable = 1;
        write_select(params, hdr_merge, rgb_ir, exposure, sve,
                     static_cast<const ka_cmc_color_filter_record *>(color_filter));
        return 0;
    }

    int32_t blackLevelTable(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_sve_input *hdr_merge,
                            const ka_pal_rgb_ir_2_0_input *rgb_ir, const ka_pal_exposure_input *exposure,
                            const ka_pal_x2i_md_1_0_input *sve, void *color_filter,
                            const ka_pal_black_level_input *black_level, const ka_pal_wb_gains_input *wb,
                            const ka_pal_dol_input *dol, void *decompand, void *, void *, PalOutputObject *output)
    {
        params_t *params = nullptr;
        if (const int32_t status = checked(run_kernel, hdr_merge, rgb_ir, exposure, sve, color_filter, black_level, wb,
                                           dol, output, &params);
            status != 1)
        {
            return status;
        }
        // The digital gain counts only when its application here is asked for and there is at
        // least one exposure; only the first exposure's gain is used.
        const float g =
            exposure->apply_dg_in_zeb >= 1 && exposure->num_of_exposures >= 1 ? exposure->digital_gain[0] : 1.0f;
        const auto *d = static_cast<const direct_cmc_parsed_sensor_decompand *>(decompand);
        int32_t b = 15;
        float v = 0.0f;
        // For an enabled decompanding record without bit counts and a nonzero metadata[1], the
        // black level is not read: v stays 0, and the tests below end with lin_enable 0.
        if (!(d != nullptr && d->enabled != 0 && d->input_bits == 0 && d->output_bits == 0 &&
              run_kernel->metadata[1] != 0))
        {
            b = bit_depth(*run_kernel, *static_cast<const ka_cmc_color_filter_record *>(color_filter));
            v = lowest_black(*black_level);
        }
        // Without a black level of at least 1 and without a gain above 1 there is nothing to
        // correct.
        if (v < 1.0f && g <= 1.0f)
        {
            params->lin_enable = 0;
            return 0;
        }
        const float black = b > 15 ? 0.0f : std::ldexp(1.0f, 15 - b) * v;
        // Below 1 the segment over the black level has no power-of-two step, and above 15 bits the scale has
        // no meaning: no table rather than one outside the input range.
        if (!(black >= 1.0f && black < 32767.0f) || !std::isfinite(g))
        {
            params->lin_enable = 0;
            return 0;
        }
        ka_pal_lin_segments seg{};
        int32_t x[512];
        ka_pal_lin_black_segments(black, &seg, x);
        // Stretches the range left above black to full scale, times the digital gain. With g = 1
        // and black 2048 it is about 1.067, and an input of 30719 gives 32767.
        const float gain = g * 32767.0f / (32767.0f - black);
        const int32_t offset = ka_pal_round_to<int32_t>(gain * black, INT32_MIN, INT32_MAX);
        // The floor is the scaled black level, about -2185 in that example, and never below
        // -32767. Negating in 64 bits matters because -INT32_MIN does not fit in 32.
        const int64_t low = std::max(-int64_t{offset}, int64_t{-32767});
        int32_t lut[512];
        for (uint32_t i = 0; i < 512; ++i)
        {
            const int64_t v = ka_pal_round_to<int32_t>(static_cast<float>(x[i]) * gain, INT32_MIN, INT32_MAX);
            lut[i] = static_cast<int32_t>(std::min<int64_t>(std::max(v, low), 32767));
        }
        // lin_enable is not touched on this path; it keeps the 1 from enableAndSelect.
        ka_pal_lin_write_table_set(params, seg, lut);
        return 0;
    }

  private:
    // 1 when the entry goes on with the payload; otherwise the entry's result, lin_enable 0 written for missing
    // inputs or a disabled run kernel.
    int32_t checked(const ka_isp_vyr_run_kernels *run_kernel, const void *hdr_merge, const void *rgb_ir,
                    const void *exposure, const void *sve, const void *color_filter, const void *black_level,
                    const void *wb, const void *dol, PalOutputObject *output, params_t **params)
    {
        *params = payloadOf(output);
        // Tested first, as the refusals below write lin_enable through this pointer.
        if (*params == nullptr)
        {
            return -1;
        }
        // The curve records are not among the inputs tested, because they are optional; the
        // entries test them for null themselves.
        if (run_kernel == nullptr || hdr_merge == nullptr || rgb_ir == nullptr || exposure == nullptr ||
            sve == nullptr || color_filter == nullptr || black_level == nullptr || wb == nullptr || dol == nullptr ||
            run_kernel->enable == 0)
        {
            (*params)->lin_enable = 0;
            return 0;
        }
        return 1;
    }
};

} // namespace pal

KA_PAL_CLASS_KERNEL(linearization2_0, pal::PalKernel_linearization2_0, pal::ka_pal_linearization2_0_output)
