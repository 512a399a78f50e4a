// The x2i_md_1_0 kernel class: binning and luma weights of the Bayer-to-luma block, the matching-cost
// thresholds, the phase-detection layout's per-block grid resampled onto the block's 16 x 16 grid, and the table
// that turns lens-actuator codes into object distances by the thin-lens equation, anchored at the module's focus
// calibration.
#include "graph/gqmz_rundesc.h"
#include "pal/fixed/ka_pal_output_setters.h"
#include "pal/ka_pal_class_kernel.h"
#include "pal/ka_pal_convert.h"
#include "pal/ka_pal_inputs.h"
#include "ulo/cmc/ka_cmc_records.h"
#include "ulo/tuning/ka_cmc.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace pal
{

// Builds the record in two steps that run the same checks first. The stream-constant step copies
// switches, thresholds and fixed words; depthStep then fills the luma weights, the resampled grid,
// the actuator range and the distance table. Both go through usable, which writes the default or
// disabled record itself and tells the caller to stop. The grid and optics inputs are unpacked
// into small local structs before any arithmetic, and grid_usable establishes the size limits that
// resampleGrid relies on.
struct ka_pal_x2i_md_1_0_params
{
    int32_t
        switches[8]; // bypass, ver_bin_bypass, bin_only, depth_map_bypass, bayer2y_bypass, is_sve, ver/hor averaging
    // The number in each cfg_word name is the field's 32-bit word index in the record, so a field
    // inserted above would make the names wrong as well as break the offsets asserted below.
    int32_t cfg_word_8;
    int32_t min_shift;
    int32_t max_shift;
    int32_t cfg_word_11;
    int32_t y_compute_weights[16];
    int32_t y_compute_shift_0;
    int32_t y_compute_shift_1;
    int32_t min_depth;
    int32_t max_depth;
    int32_t mono_radius;
    int32_t sad_diff_thresh_scale;
    int32_t min_sad_diff_thresh;
    int32_t max_sad_diff_thresh;
    int32_t cfg_word_36;
    int32_t vcm_value_shift;
    int32_t grid_cell_log2_x;
    int32_t grid_cell_log2_y;
    int32_t grid_width;
    int32_t grid_height;
    int32_t grid[256]; // column by column
    int32_t current_vcm;
    int32_t cfg_word_299;
    int32_t depth_lut_size;
    int32_t vcm_range_start;
    int32_t vcm_range_end;
    int32_t cfg_word_303;
    int32_t depth_lut_knee;
    int32_t depth_lut_step_log2_0;
    int32_t depth_lut_step_log2_1;
    int32_t depth_lut[187];
};
static_assert(sizeof(ka_pal_x2i_md_1_0_params) == 1976);
static_assert(offsetof(ka_pal_x2i_md_1_0_params, grid) == 168);
static_assert(offsetof(ka_pal_x2i_md_1_0_params, current_vcm) == 1192);
static_assert(offsetof(ka_pal_x2i_md_1_0_params, depth_lut) == 1228);

namespace
{

constexpr uint32_t kGridValues = 256;
constexpr uint32_t kLutEntries = 187;
// Table index where the code step doubles. At 64 shifted codes per entry, 70 entries cover 4480,
// the same length depthTable gives the actuator range.
constexpr uint32_t kLutKnee = 70;

// Copies the bytes, so the offset need not be aligned; the value is read in the machine's own byte
// order.
uint16_t u16_at(const void *record, uint32_t offset)
{
    uint16_t v = 0;
    std::memcpy(&v, static_cast<const uint8_t *>(record) + offset, sizeof(v));
    return v;
}

// The phase-detection layout as this kernel reads it.
struct pdaf_grid
{
    int32_t x0, y0, cw, ch, w, h;
    const uint32_t *values;
};

// The offsets are byte positions in the layout's head. The values pointer refers to the layout's
// own grid, so the layout must outlive the result.
pdaf_grid grid_of(const ka_cmc_pdaf_layout &layout)
{
    return {u16_at(layout.head, 12),
            u16_at(layout.head, 14),
            u16_at(layout.head, 18),
            u16_at(layout.head, 20),
            u16_at(layout.head, 22),
            u16_at(layout.head, 24),
            layout.grid};
}

// A layout whose grid fits the record's 256 values and whose blocks have a size; another is refused.
bool grid_usable(const pdaf_grid &g)
{
    // Multiplied as unsigned because both factors can reach 65535: the product 4294836225 fits 32
    // unsigned bits but would overflow a signed int.
    const uint32_t n = static_cast<uint32_t>(g.w) * static_cast<uint32_t>(g.h);
    // An empty grid is accepted even without values; the resampling loops then do nothing and the
    // output grid stays zero.
    return n <= kGridValues && g.cw > 0 && g.ch > 0 && (n == 0 || g.values != nullptr);
}

// The optics record's focus calibration: orientation, focal length (1/100 mm), orientation offsets, two lens
// displacements (um) and the actuator codes measured at them.
struct optics
{
    uint8_t orientation;
    uint16_t focal, offset_a, offset_b, p0, p1;
    int16_t q0, q1;
};

optics optics_of(const void *record)
{
    ka_cmc_optics_record r;
    std::memcpy(&r, record, sizeof(r)); // the record need not be aligned for its fields
    return {r.calibration_orientation, r.focal_length,         r.orientation_offset[0], r.orientation_offset[1],
            r.lens_displacement[0],    r.lens_displacement[1], r.actuator_code[0],      r.actuator_code[1]};
}

// Rounds up to the next power of two: 48 and 64 both give 6. The size must be at least 1, which
// grid_usable ensures for the cell sizes passed in.
int32_t ceil_log2(int32_t size)
{
    return static_cast<int32_t>(std::ceil(std::log2(static_cast<float>(size))));
}

} // namespace

class ka_pal_x2i_md_1_0_output : public PalOutput<ka_pal_x2i_md_1_0_params>
{
};

class PalKernel_x2i_md_1_0
    : public PalClassKernel<PalKernel_x2i_md_1_0, ka_pal_x2i_md_1_0_output, ka_pal_kernel_of("x2i_md_1_0")>
{
  public:
    static Table pacs()
    {
        return Table{{{&PalKernel_x2i_md_1_0::ka_pac_compute_x2i_md_1_0_stream_constant, nullptr},
                      {&PalKernel_x2i_md_1_0::depthStep, &PalKernel_x2i_md_1_0::alwaysChanged}}};
    }

    int32_t ka_pac_compute_x2i_md_1_0_stream_constant(const ka_isp_vyr_run_kernels *run_kernel,
                                                      const ka_pal_x2i_md_1_0_input *input, void *pdaf_layout,
                                                      void *optics_record, PalOutputObject *output)
    {
        ka_pal_x2i_md_1_0_params *p = payloadOf(output);
        if (p == nullptr)
        {
            return -1;
        }
        if (!usable(run_kernel, input, pdaf_layout, optics_record, p))
        {
            return 0;
        }
        // Bypass keeps the default record and sets only its first switch. Only the value 1 does
        // this; another value is copied into the switch and the normal path continues.
        if (input->bypass == 1)
        {
            ka_pal_set_output_defaults_x2i_md_1_0(p);
            p->switches[0] = 1;
            return 0;
        }
        const int32_t switches[8] = {input->bypass,
                                     input->ver_bin_bypass,
                                     input->bin_only,
                                     input->depth_map_bypass,
                                     input->bayer2y_bypass,
                                     input->is_sve,
                                     input->ver_bin_by_averaging,
                                     input->hor_bin_by_averaging};
        std::copy(switches, switches + 8, p->switches);
        p->min_shift = input->min_shift;
        p->max_shift = input->max_shift;
        p->mono_radius = input->mono_radius;
        p->sad_diff_thresh_scale = input->sad_diff_thresh_scale;
        p->min_sad_diff_thresh = input->min_sad_diff_thresh;
        p->max_sad_diff_thresh = input->max_sad_diff_thresh;
        p->vcm_value_shift = input->vcm_value_shift;
        p->cfg_word_8 = 61;
        p->cfg_word_11 = 2;
        p->cfg_word_36 = 12;
        p->cfg_word_299 = 4;
        p->depth_lut_size = static_cast<int32_t>(kLutEntries);
        p->cfg_word_303 = 0;
        p->depth_lut_knee = static_cast<int32_t>(kLutKnee);
        p->depth_lut_step_log2_0 = 6;
        p->depth_lut_step_log2_1 = 7;
        return 0;
    }

    int32_t depthStep(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_x2i_md_1_0_input *input, void *pdaf_layout,
                      void *optics_record, PalOutputObject *output)
    {
        ka_pal_x2i_md_1_0_params *p = payloadOf(output);
        if (p == nullptr)
        {
            return -1;
        }
        // The order matters: input is dereferenced only once usable has ruled out null. On bypass
        // the record stays as the first step left it.
        if (!usable(run_kernel, input, pdaf_layout, optics_record, p) || input->bypass == 1)
        {
            return 0;
        }
        lumaWeights(*input, p->y_compute_weights);
        const pdaf_grid g = grid_of(*static_cast<const ka_cmc_record_30 *>(pdaf_layout));
        resampleGrid(g, p);
        depthTable(*input, optics_of(optics_record), p);
        p->y_compute_shift_0 = input->y_compute_shift_0;
        p->y_compute_shift_1 = input->y_compute_shift_1;
        p->min_depth = input->min_depth;
        p->max_depth = input->max_depth;
        p->current_vcm = input->current_vcm;
        return 0;
    }

  private:
    // False after writing the defaults (the disabled record is the same) for a missing argument, a disabled
    // kernel or a layout grid the record cannot hold.
    static bool usable(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_x2i_md_1_0_input *input,
                       const void *pdaf_layout, const void *optics_record, ka_pal_x2i_md_1_0_params *p)
    {
        // The null tests come first so that the layout is read only when there is one. They also
        // precede the enable test, so a disabled kernel with a missing input takes this branch.
        if (run_kernel == nullptr || input == nullptr || pdaf_layout == nullptr || optics_record == nullptr ||
            !grid_usable(grid_of(*static_cast<const ka_cmc_record_30 *>(pdaf_layout))))
        {
            ka_pal_set_output_defaults_x2i_md_1_0(p);
            return false;
        }
        if (run_kernel->enable == 0)
        {
            ka_pal_set_output_disabled_x2i_md_1_0(p);
            return false;
        }
        return true;
    }

    // A multi-exposure sensor gives its own weights; otherwise one 2 x 2 cell of averaged weights is repeated.
    static void lumaWeights(const ka_pal_x2i_md_1_0_input &in, int32_t out[16])
    {
        const int32_t *w = in.y_compute_weights;
        if (in.is_sve != 0)
        {
            std::copy(w, w + 16, out);
            return;
        }
        // Read as a 4 x 4 array, index 10 is the centre: b averages its left and right neighbours,
        // c those above and below, d the four diagonals. The added 1 and 2 round halves up for
        // non-negative weights, so 3 and 4 average to 4.
        const int32_t a = w[10];
        const int32_t b = (w[9] + w[11] + 1) / 2;
        const int32_t c = (w[6] + w[14] + 1) / 2;
        const int32_t d = (w[5] + w[7] + w[13] + w[15] + 2) / 4;
        // Each average lands on the positions it was taken from: a on 10, b on 9 and 11, c on 6
        // and 14, d on 5, 7, 13 and 15.
        const int32_t cell[16] = {a, b, a, b, c, d, c, d, a, b, a, b, c, d, c, d};
        std::copy(cell, cell + 16, out);
    }

    // Brings the layout's cells onto power-of-two blocks at least as large as the cells. Source
    // values are stored row by row, output values column by column, and the cell counts stay the
    // same. The cell sizes must be positive, since they are divisors here.
    static void resampleGrid(const pdaf_grid &g, ka_pal_x2i_md_1_0_params *p)
    {
        const int32_t ex = ceil_log2(g.cw), ey = ceil_log2(g.ch);
        const int32_t sx = 1 << ex, sy = 1 << ey;
        const int32_t n = g.w * g.h;
        // The grid may hold fewer than 256 cells, so the unused tail is cleared first.
        std::fill(std::begin(p->grid), std::end(p->grid), 0);
        // Corner fetches for the interpolation can step past the last value; those read as 0
        // instead of running off the array.
        const auto value = [&](int64_t row, int64_t column) -> float {
            const int64_t index = int64_t{g.w} * row + column;
            return index >= 0 && index < n ? static_cast<float>(g.values[index]) : 0.0f;
        };
        if (g.x0 == 0 && g.y0 == 0 && sx == g.cw && sy == g.ch)
        {
            // Cells on the block grid already: the rows become columns.
            for (int32_t i = 0; i < n; ++i)
            {
                // With w = 3 and h = 2, source index 4 (row 1, column 1) goes to 2 * 1 + 1 = 3.
                p->grid[g.h * (i % g.w) + i / g.w] = static_cast<int32_t>(g.values[i]);
            }
        }
        else
        {
            for (int32_t i = 0; i < n; ++i)
            {
                // Here i counts output cells, so the column is the quotient by the height. The
                // division is reached only when n > 0, hence with a non-zero height.
                const int32_t column = i / g.h, row = i % g.h;
                // Centre of the output block, in the same coordinates as the layout's origin.
                const int64_t x = int64_t{sx} * column + sx / 2, y = int64_t{sy} * row + sy / 2;
                const int64_t dx = x - g.x0 - g.cw / 2, dy = y - g.y0 - g.ch / 2;
                // Index of the source cell whose centre lies at or before this point, held at 0
                // ahead of the first centre. With cw = 48, x0 = 0 and sx = 64, column 1 has x = 96
                // and dx = 72, so gx = 1.
                const int64_t gx = dx >= 1 ? dx / g.cw : 0, gy = dy >= 1 ? dy / g.ch : 0;
                // Fraction of the way to the next source centre; in the same example (96 - 48 -
                // 24) / 48 = 0.5. The clamp gives 0 ahead of the first centre, so the border value
                // is extended outwards.
                const float fx =
                    static_cast<float>(std::clamp<int64_t>(x - gx * g.cw - g.x0 - g.cw / 2, 0, g.cw)) / g.cw;
                const float fy =
                    static_cast<float>(std::clamp<int64_t>(y - gy * g.ch - g.y0 - g.ch / 2, 0, g.ch)) / g.ch;
                const float tl = value(gy, gx), tr = value(gy, gx + 1), bl = value(gy + 1, gx),
                            br = value(gy + 1, gx + 1);
                // In the last source row or column there is no neighbour to blend with on that
                // side, so the interpolation drops that direction.
                const bool last_row = gy == g.h - 1, last_column = gx == g.w - 1;
                float v = 0.0f;
                if (last_row && last_column)
                {
                    v = tl;
                }
                else if (last_row)
                {
                    v = tl * (1.0f - fx) + tr * fx;
                }
                else if (last_column)
                {
                    v = tl * (1.0f - fy) + bl * fy;
                }
                else
                {
                    v = (br * fx + bl * (1.0f - fx)) * fy + (1.0f - fy) * (tr * fx + tl * (1.0f - fx));
                }
                // Adding a half before truncation rounds to nearest, as the values are not
                // negative.
                p->grid[i] = ka_pal_trunc_to<int32_t>(v + 0.5f, INT32_MIN, INT32_MAX);
            }
        }
        p->grid_cell_log2_x = ex;
        p->grid_cell_log2_y = ey;
        p->grid_width = g.w;
        p->grid_height = g.h;
    }

    // Range words and distance table; a calibration without two distinct points, without a focal length, or
    // with the farthest depth at the focal length has no lens line: the default range and table stay then.
    static void depthTable(const ka_pal_x2i_md_1_0_input &in, const optics &o, ka_pal_x2i_md_1_0_params *p)
    {
        const float f = static_cast<float>(o.focal) / 100.0f;
        const float far_depth = static_cast<float>(in.max_depth);
        // By the thin-lens equation this is the inverse of the image distance when focused at
        // max_depth. A zero focal length or depth would divide by zero, so it yields 0 and takes
        // the default path below.
        const float lens_power = o.focal != 0 && in.max_depth != 0 ? 1.0f / f - 1.0f / far_depth : 0.0f;
        if (o.p1 == o.p0 || o.q1 == o.q0 || lens_power == 0.0f)
        {
            // The defaults go to a local record so that only the range words and the table are
            // taken from them; the other fields already written in p survive.
            ka_pal_x2i_md_1_0_params defaults;
            ka_pal_set_output_defaults_x2i_md_1_0(&defaults);
            p->vcm_range_start = defaults.vcm_range_start;
            p->vcm_range_end = defaults.vcm_range_end;
            std::copy(std::begin(defaults.depth_lut), std::end(defaults.depth_lut), p->depth_lut);
            return;
        }
        const float dp = static_cast<float>(o.p1) - static_cast<float>(o.p0);
        const float dq = static_cast<float>(o.q1) - static_cast<float>(o.q0);
        // Lens displacement in um for focus at max_depth. For f = 4 mm and 2000 mm, the image
        // distance is 4.008016 mm and e is about 8.016.
        const float e = (1.0f / lens_power - f) * 1000.0f;
        // The line through both calibration points, solved for the code at displacement e. Points
        // (0 um, 100) and (100 um, 600) give (8.016 * 500 + 10000) / 100 = 140.08, so c0 = 140.
        const float line = (e * dq + (static_cast<float>(o.q0) * o.p1 - static_cast<float>(o.q1) * o.p0)) / dp;
        // Within 2^24 each integer is exact in a float, so c0 converts back without loss when the
        // table starts from it.
        const int32_t c0 = ka_pal_trunc_to<int32_t>(line, -(1 << 24), 1 << 24);

        // Offsets accumulate over the orientations: 0, a, a + b. The shift is the current entry
        // minus the calibration's, so with a = 5 and b = 7, going from 2 to 0 gives -12.
        const int64_t offsets[3] = {0, o.offset_a, int64_t{o.offset_a} + o.offset_b};
        const uint32_t t = o.orientation;
        // The unsigned cast turns a negative orientation into a large value, so the single upper
        // bound rejects it and no shift is applied.
        const uint32_t r_index = static_cast<uint32_t>(in.current_camera_orientation);
        const int64_t r = t <= 2 && r_index <= 2 ? offsets[r_index] - offsets[t] : 0;
        const int32_t s = std::clamp(in.vcm_value_shift, 0, 31);
        // A 64-bit product, since shifts up to 31 would overflow 32 bits; multiplying also keeps a
        // negative sum well defined.
        const int64_t start = (c0 + r) * (int64_t{1} << s);
        if (start <= 0)
        {
            p->vcm_range_start = 0;
            p->vcm_range_end = 4480;
        }
        else if (start >= 32767)
        {
            p->vcm_range_start = p->vcm_range_end = 32767;
        }
        else
        {
            p->vcm_range_start = static_cast<int32_t>(start);
            // With c0 = 140, no orientation shift and s = 4, start is 2240 and the end 6720; the
            // end is capped at the 15-bit maximum.
            p->vcm_range_end = static_cast<int32_t>(std::min<int64_t>(start + 4480, 32767));
        }

        // The table starts at the unshifted c0, because the calibration line holds for the
        // orientation it was measured in; only the range words carry the orientation shift.
        float code = static_cast<float>(c0);
        // Steps of 64 and 128 shifted codes, converted back to actuator codes: 4 and 8 when s = 4.
        // As a float power this also works for s above 6, where the step is a fraction.
        const float step_near = std::ldexp(1.0f, 6 - s), step_far = std::ldexp(1.0f, 7 - s);
        for (uint32_t k = 0; k < kLutEntries; ++k)
        {
            // Image distance in mm: the calibration line inverted from code to displacement, plus
            // the focal length. Code 144 in the example above gives 8.8 um, so v = 4.0088 and the
            // object distance is 1822 mm.
            const float v = (code - o.q0) * dp / 1000.0f / dq + static_cast<float>(o.p0) / 1000.0f + f;
            // At or past infinity focus the image distance reaches the focal length: no finite distance.
            const float distance = v != f ? v * f / (v - f) + 0.5f : INFINITY;
            // Results below 1, negative ones included, are stored as 0.
            int32_t stored = distance < 1.0f ? 0 : ka_pal_trunc_to<int32_t>(distance, 0, INT32_MAX);
            // Truncating c0 can put the first entry slightly beyond the farthest depth: code 140
            // gives about 2004, stored as 2000.
            stored = std::min(stored, in.max_depth);
            p->depth_lut[k] = stored;
            // Entries 0 to 70 are spaced by the near step and later ones by the far step. In the
            // example entry 70 sits at code 420, which is 6720 when shifted, the end of the range.
            code += k < kLutKnee ? step_near : step_far;
        }
    }
};

} // namespace pal

KA_PAL_CLASS_KERNEL(x2i_md_1_0, pal::PalKernel_x2i_md_1_0, pal::ka_pal_x2i_md_1_0_output)
