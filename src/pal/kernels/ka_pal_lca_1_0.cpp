// The lca_1_0 kernel class: the module's measured aberration grid becomes a radial model per colour (least
// squares, then a piecewise-linear fit) and grids of the residual displacement the radial model leaves.
#include "pal/kernels/ka_pal_lca_1_0.h"

#include "pal/ka_pal_block_utils.h"
#include "pal/ka_pal_class_kernel.h"
#include "pal/ka_pal_convert.h"
#include "pal/ka_pal_inputs.h"
#include "pal/kernels/ka_pal_matrix4_inverse.h"
#include "ulo/cmc/ka_cmc_records.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <vector>

namespace
{

// Turns a measured grid of blue and red displacements into the integer parameters of a lens colour
// correction. checkArguments gates both kernel entries: it finds the output payload, writes the
// bypass setting where needed, and lets the entry go on only when it returns 1. correct then works
// in a fixed order: it samples the displacement along the radius, fits a cubic per colour with
// fit_model, and reduces that to integer knots, values and slopes. It evaluates those integers
// again through ka_pal_lca_curve_at, so the output grids hold what the stored curve misses, not
// what the cubic misses. Scales chosen early, such as radius_shift and radial_shift, are reused by
// the later steps.
constexpr int kSamples = 1024;
// The index order is shared by Sample, Model, Grids, the sensitivities, the knot tables and the
// residual planes, so a change here has to reach them all.
constexpr int kColours = 2; // blue, red
// The measurement grid is outside input: more nodes than this are refused rather than allocated.
constexpr uint32_t kMaxNodes = 256 * 256;

float log2f_of(float v)
{
    // A quotient of two rounded float logs may land a hair off a whole number for an exact power
    // of two. Callers take std::ceil of it, so another way of computing the logarithm can move a
    // result by one.
    return std::log(v) / std::log(2.0f);
}

// A grid value that is not a number reads as no displacement.
double node_value(const float *grid, size_t k)
{
    const float v = grid[k];
    return std::isfinite(v) ? v : 0.0;
}

void write_bypass(ka_pal_lca_1_0_params *p)
{
    // Only these fields are written; the rest of the payload keeps what it held before the call.
    p->radial_enable = 0;
    p->grid_enable = 0;
    p->lca_bypass = 1;
    p->center_x = p->center_y = p->grid_cell_log2_x = p->grid_cell_log2_y = 1;
}

// r is the distance from the optical centre. displacement is signed along the radius, positive
// outwards, and already halved.
struct Sample
{
    double r;
    double displacement[kColours];
};

// Ratio model over s = r^2: c0 + c1 s + c2 s^2 + c3 s^3 per colour.
struct Model
{
    double c[kColours][4];
    double at(int colour, double s) const
    {
        return c[colour][0] + c[colour][1] * s + c[colour][2] * s * s + c[colour][3] * s * s * s;
    }
};

// Fits displacement divided by radius as a cubic in squared radius. squares must run parallel to
// samples, with one entry for each. No samples gives the zero model.
Model fit_model(const std::vector<Sample> &samples, const std::vector<float> &squares, int32_t radial_enable)
{
    Model model{};
    const size_t n = samples.size();
    if (n == 0)
    {
        return model;
    }
    double a = 0.0;
    for (const float s : squares)
    {
        a += s;
    }
    // The fit runs on t = (s - a) / b, with a the mean and b the standard deviation of the
    // squares. Raw squares would ruin the sums: at radius 2000, s is 4e6 and its sixth power about
    // 4e39.
    a /= static_cast<double>(n);
    double b = 0.0;
    for (const float s : squares)
    {
        b += (s - a) * (s - a);
    }
    b = n > 1 ? std::sqrt(b / static_cast<double>(n - 1)) : 0.0;
    // A single distance (or all alike) has no spread to normalise by.
    if (!(b > 0.0) || !std::isfinite(b))
    {
        b = 1.0;
    }
    double m[16] = {}, rhs[kColours][4] = {};
    for (size_t i = 0; i < n; ++i)
    {
        const double t = (squares[i] - a) / b;
        // Normal-equation cell (r, c) sums t^(r + c), and r + c reaches 6, hence seven powers.
        double powers[7] = {1.0};
        for (int k = 1; k < 7; ++k)
        {
            powers[k] = powers[k - 1] * t;
        }
        for (int r = 0; r < 4; ++r)
        {
            for (int c = 0; c < 4; ++c)
            {
                m[r * 4 + c] += powers[r + c];
            }
            for (int colour = 0; colour < kColours; ++colour)
            {
                // The floor of 0.001 keeps the division finite near the centre. A radial_enable of
                // 0 zeroes the right-hand sides while the matrix is still built.
                const double ratio = samples[i].displacement[colour] / std::max(samples[i].r, 0.001) * radial_enable;
                rhs[colour][r] += ratio * powers[r];
            }
        }
    }
    double inv[16];
    ka_pal_matrix4_inverse(inv, m);
    for (int colour = 0; colour < kColours; ++colour)
    {
        double c[4] = {};
        for (int r = 0; r < 4; ++r)
        {
            for (int k = 0; k < 4; ++k)
            {
                c[r] += inv[r * 4 + k] * rhs[colour][k];
            }
        }
        // Expands the cubic in t back into powers of s, so Model::at needs neither a nor b. With a
        // = 10, b = 2 and only c[1] = 1, the result is -5 + 0.5 s, which gives 2 at s = 14, the
        // same as (14 - 10) / 2.
        const double b2 = b * b, b3 = b2 * b;
        model.c[colour][3] = c[3] / b3;
        model.c[colour][2] = c[2] / b2 - 3 * a * c[3] / b3;
        model.c[colour][1] = c[1] / b - 2 * a * c[2] / b2 + 3 * a * a * c[3] / b3;
        model.c[colour][0] = c[0] - a * c[1] / b + a * a * c[2] / b2 - a * a * a * c[3] / b3;
    }
    return model;
}

// Holds borrowed pointers into the measurement record and frees nothing.
struct Grids
{
    const float *v[kColours][2]; // colour, axis
};

} // namespace

float ka_pal_lca_curve_at(const int32_t knots[ka_pal_lca_knots], const int32_t values[ka_pal_lca_knots - 1],
                          const int32_t slopes[ka_pal_lca_knots - 1], double x)
{
    // Slopes are in 1/256 and the step is floored, so it rounds down for negative slopes too. With
    // a knot at 32, value 4096 and slope -128, x = 47 gives a step of -7.5, floored to -8, and the
    // result is 4088.
    constexpr int last = ka_pal_lca_knots - 1;
    float result;
    if (x < knots[0])
    {
        result = static_cast<float>(values[0]);
    }
    else if (x >= knots[last])
    {
        // No segment starts at the last knot: the curve holds the value segment 14 reaches there.
        const float step =
            static_cast<float>((static_cast<double>(knots[last]) - knots[last - 1]) * (slopes[last - 1] / 256.0));
        result = static_cast<float>(values[last - 1]) + std::floor(step);
    }
    else
    {
        // The last knot not above x wins, so where knots coincide the zero-length segments between
        // them are passed over.
        int i = 0;
        for (int k = 1; k < last; ++k)
        {
            if (knots[k] <= x)
            {
                i = k;
            }
        }
        const float step = static_cast<float>((x - knots[i]) * (slopes[i] / 256.0));
        result = static_cast<float>(values[i]) + std::floor(step);
    }
    return std::clamp(result, 0.0f, 8191.0f);
}

namespace pal
{

class ka_pal_lca_1_0_output : public PalOutput<ka_pal_lca_1_0_params>
{
};

// The class adds no fields of its own: what the entries compute goes into the payload.
class PalKernel_lca_1_0 : public PalClassKernel<PalKernel_lca_1_0, ka_pal_lca_1_0_output, ka_pal_kernel_of("lca_1_0")>
{
  public:
    static Table pacs()
    {
        return Table{{{&PalKernel_lca_1_0::ka_pac_compute_lca_1_0_stream_constant, nullptr},
                      {&PalKernel_lca_1_0::ka_pac_compute_lca_1_0_per_frame, &PalKernel_lca_1_0::alwaysChanged}}};
    }

    int32_t ka_pac_compute_lca_1_0_stream_constant(const ka_isp_vyr_run_kernels *run_kernel,
                                                   const ka_pal_lca_1_0_input *tuning, void *cmc,
                                                   PalOutputObject *output)
    {
        ka_pal_lca_1_0_params *p = nullptr;
        // A refused call has already had its bypass written by checkArguments, so the entry only
        // passes the result on. The four constants below are written only when the measurement
        // record is usable as well.
        const int32_t check = checkArguments(run_kernel, tuning, cmc, output, &p);
        if (check != 1)
        {
            return check;
        }
        p->cfg_a = 0;
        p->cfg_b = 2;
        p->cfg_c = 3;
        p->cfg_d = 1;
        return 0;
    }

    int32_t ka_pac_compute_lca_1_0_per_frame(const ka_isp_vyr_run_kernels *run_kernel,
                                             const ka_pal_lca_1_0_input *tuning, void *cmc, PalOutputObject *output)
    {
        ka_pal_lca_1_0_params *p = nullptr;
        const int32_t check = checkArguments(run_kernel, tuning, cmc, output, &p);
        if (check != 1)
        {
            return check;
        }
        // The dereferences and the cast rely on checkArguments having returned 1.
        correct(*run_kernel->resolution_history, *tuning, *static_cast<const ka_cmc_lca_record *>(cmc), *p);
        return 0;
    }

  private:
    // 1 when the entry computes; else its result, after the bypass output where one is due.
    static int32_t checkArguments(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_lca_1_0_input *tuning,
                                  const void *cmc, PalOutputObject *output, ka_pal_lca_1_0_params **params)
    {
        // The payload is looked up first because each later refusal writes its bypass through it;
        // without a payload there is nowhere to write and the call just fails.
        ka_pal_lca_1_0_params *p = payloadOf(output);
        if (p == nullptr)
        {
            return -1;
        }
        *params = p;
        if (run_kernel == nullptr)
        {
            ka_log_write(0,
                         "REZIR: ERROR: Mandatory parameters missing. lca_1_0 set to bypass. Pal inputs: "
                         "run_kernels: %p",
                         static_cast<const void *>(run_kernel));
            write_bypass(p);
            return -1;
        }
        // Tested before the remaining pointers, so a disabled kernel succeeds even with null
        // tuning or resolution history.
        if (run_kernel->enable == 0)
        {
            write_bypass(p);
            return 0;
        }
        if (run_kernel->resolution_history == nullptr || tuning == nullptr)
        {
            ka_log_write(0,
                         "REZIR: ERROR: Mandatory parameters missing. lca_1_0 set to bypass. Pal inputs: "
                         "run_kernels->resolution_history: %p, lca_tuning: %p",
                         static_cast<const void *>(run_kernel->resolution_history), static_cast<const void *>(tuning));
            write_bypass(p);
            return -1;
        }
        // A module without a measurement record is a normal case: bypass with result 0, unlike
        // missing tuning, which returns -1.
        if (cmc == nullptr)
        {
            write_bypass(p);
            return 0;
        }
        const ka_isp_vyr_resolution_info &h = *run_kernel->resolution_history;
        // The output size is a divisor in the downscale computation of correct.
        if (h.output_width <= 0 || h.output_height <= 0)
        {
            ka_log_write(0, "REZIR: ERROR: lca_1_0: output size %dx%d, set to bypass.", h.output_width,
                         h.output_height);
            write_bypass(p);
            return -1;
        }
        const auto &r = *static_cast<const ka_cmc_lca_record *>(cmc);
        // A zero width or height makes the product zero and is refused, so correct may subtract 1
        // from either. The spacings are checked because they become divisors there.
        const uint32_t nodes = uint32_t{r.grid_width} * r.grid_height;
        if (nodes == 0 || nodes > kMaxNodes || r.spacing_x == 0 || r.spacing_y == 0 || r.blue_x == nullptr ||
            r.blue_y == nullptr || r.red_x == nullptr || r.red_y == nullptr)
        {
            ka_log_write(0, "REZIR: ERROR: lca_1_0: CMC LCA grid %ux%u (spacing %ux%u) is unusable, set to bypass.",
                         static_cast<unsigned>(r.grid_width), static_cast<unsigned>(r.grid_height),
                         static_cast<unsigned>(r.spacing_x), static_cast<unsigned>(r.spacing_y));
            write_bypass(p);
            return -1;
        }
        return 1;
    }

    static void correct(const ka_isp_vyr_resolution_info &h, const ka_pal_lca_1_0_input &t,
                        const ka_cmc_lca_record &cmc, ka_pal_lca_1_0_params &p)
    {
        // 64-bit sizes keep the squared corner distance further down from overflowing.
        const int64_t W = h.input_width, H = h.input_height;
        const int32_t cx = cmc.center_x, cy = cmc.center_y;
        const uint32_t gw = cmc.grid_width, gh = cmc.grid_height, sx = cmc.spacing_x, sy = cmc.spacing_y;
        const size_t nodes = size_t{gw} * gh;
        // Both switches are used as multipliers below, so they have to be exactly 0 or 1.
        const int32_t radial_enable = std::clamp(t.radial_shift_correction_enable, 0, 1);
        const int32_t grid_enable = std::clamp(t.grid_shift_correction_enable, 0, 1);

        p.lca_bypass = t.bypass;
        // The crop corner relative to the measured centre, negative when the corner lies left of
        // or above it. It uses the raw centre, while center_x and center_y hold the clamped one.
        p.origin_x = h.input_crop.left - cx;
        p.origin_y = h.input_crop.top - cy;
        p.center_x = std::clamp(cx, 1, 10000);
        p.center_y = std::clamp(cy, 1, 10000);
        // Picks the smallest power-of-two cell that covers size - 1 in at most 17 cells. For a
        // width of 4000, 3999 / 17 is about 235, its log2 about 7.9, so the result is 8 and a cell
        // is 256 wide.
        const auto cell_log2 = [](int64_t size) {
            return ka_pal_clamp_to_field<int32_t>(std::ceil(log2f_of(static_cast<float>(size - 1) / 17.0f)), 0, 30);
        };
        p.grid_cell_log2_x = cell_log2(W);
        p.grid_cell_log2_y = cell_log2(H);
        // The ratio is cut to a whole number before the logarithm: 4000 / 1920 becomes 2 and gives
        // 1. An active size below the output size gives 0 without taking the logarithm of zero.
        const auto downscale = [](int64_t active, int32_t out) {
            const int64_t d = active / out;
            return d > 0 ? ka_pal_round_to<int32_t>(log2f_of(static_cast<float>(d)), 0, 8) : 0;
        };
        p.downscale_log2_x = downscale(W - h.input_crop.right - h.input_crop.left, h.output_width);
        p.downscale_log2_y = downscale(H - h.input_crop.bottom - h.input_crop.top, h.output_height);

        const Grids grids = {{{cmc.blue_x, cmc.blue_y}, {cmc.red_x, cmc.red_y}}};
        const double sensitivity[kColours] = {t.sensitivity_correction_blue / 64.0,
                                              t.sensitivity_correction_red / 64.0};
        std::unique_ptr<double[]> squares(new (std::nothrow) double[nodes]);
        // Four planes of one value per node, in the order blue x, blue y, red x, red y. The output
        // loop walks its grids in the same order.
        std::unique_ptr<double[]> residual(new (std::nothrow) double[4 * nodes]);
        std::vector<Sample> samples;
        if (!squares || !residual)
        {
            write_bypass(&p);
            return;
        }
        samples.reserve(nodes);

        // Radial samples inside the measured radius.
        const double rmax = t.rmax_measured / 16.0;
        for (uint32_t j = 0; j < gh; ++j)
        {
            for (uint32_t i = 0; i < gw; ++i)
            {
                const size_t k = size_t{j} * gw + i;
                const double px = double(sx) * i - cx, py = double(sy) * j - cy;
                const double r = std::sqrt(px * px + py * py);
                // Stored before the radius test, because the residual pass reads the square of
                // every node, including those left out of the fit.
                squares[k] = r * r;
                if (r >= rmax)
                {
                    continue;
                }
                Sample s{r, {}};
                for (int c = 0; c < kColours; ++c)
                {
                    const double qx = px + sensitivity[c] * node_value(grids.v[c][0], k);
                    const double qy = py + sensitivity[c] * node_value(grids.v[c][1], k);
                    const double q = std::sqrt(qx * qx + qy * qy);
                    // Projects the displaced point onto the node's own radial direction, subtracts
                    // the node's radius and halves the result. A node at (100, 0) moved by 2 in x
                    // gives q = 102 and a displacement of +1; movement across the radius is left
                    // to the residual grids.
                    s.displacement[c] = -(r - q * std::cos(std::atan2(py, px) - std::atan2(qy, qx))) * 0.5;
                }
                samples.push_back(s);
            }
        }
        // The search for the first sample beyond radius 1 and the merging of neighbours below both
        // need ascending radii.
        std::sort(samples.begin(), samples.end(), [](const Sample &a, const Sample &b) { return a.r < b.r; });
        // At the optical centre the direction is undefined: those samples take the nearest sample's displacement.
        const auto outside = std::find_if(samples.begin(), samples.end(), [](const Sample &s) { return s.r > 1.0; });
        if (outside != samples.end())
        {
            for (auto it = samples.begin(); it != outside; ++it)
            {
                std::copy(outside->displacement, outside->displacement + kColours, it->displacement);
            }
        }
        // Has to follow the copy above. A sample at radius 0 would be divided by the 0.001 floor,
        // so a displacement of 0.5 would enter the fit as a ratio of 500.
        samples.erase(std::remove_if(samples.begin(), samples.end(), [](const Sample &s) { return s.r == 0.0; }),
                      samples.end());

        // Equal distances merge into one sample, their ratios averaged.
        std::vector<Sample> merged;
        std::vector<float> merged_squares;
        const size_t n = samples.size();
        for (size_t i = 0; i < n;)
        {
            // Squares are compared as floats, so radii that differ only beyond float precision
            // count as equal. Nodes at (64, 0) and (0, 64) share the key 4096.
            const float s = static_cast<float>(std::pow(static_cast<float>(samples[i].r), 2.0f));
            size_t j = i + 1;
            if (i + 1 + 1 < n)
            {
                while (j < n && static_cast<float>(std::pow(static_cast<float>(samples[j].r), 2.0f)) == s)
                {
                    ++j;
                }
            }
            // Means of the ratios are kept as a displacement at the run's first radius.
            Sample m{samples[i].r, {}};
            for (int c = 0; c < kColours; ++c)
            {
                double sum = 0.0;
                for (size_t k = i; k < j; ++k)
                {
                    sum += samples[k].displacement[c] / std::max(samples[k].r, 0.001);
                }
                // Multiplies by the same floored radius that fit_model divides by, so the fit gets
                // the mean ratio back.
                m.displacement[c] = sum / static_cast<double>(j - i) * std::max(samples[i].r, 0.001);
            }
            merged.push_back(m);
            merged_squares.push_back(s);
            i = j;
        }
        const Model model = fit_model(merged, merged_squares, radial_enable);

        // Radius range and the curve samples over it.
        const int64_t mx = std::max<int64_t>(cx, W - cx), my = std::max<int64_t>(cy, H - cy);
        const int32_t e =
            ka_pal_clamp_to_field<int32_t>(std::ceil(log2f_of(static_cast<float>(mx * mx + my * my))), 0, 60);
        // Scales squared radii into the 14-bit range of the knots. A 4000x3000 frame centred at
        // (2000, 1500) has a corner square of 6.25e6, so e = 23 and the shift is 9; the corner
        // then lands at about 12207, below 16384.
        p.radius_shift = std::clamp(e - 14, 0, 16);
        const double top = std::pow(2.0, e), rmax2 = rmax * rmax;
        std::vector<double> curve[kColours];
        double high = -HUGE_VAL, low = 0.0;
        for (int c = 0; c < kColours; ++c)
        {
            curve[c].resize(kSamples);
            for (int k = 0; k < kSamples; ++k)
            {
                const double s = k < kSamples - 1 ? k * top / (kSamples - 1) : top;
                // The cubic is not extrapolated past the measured radius: there the displacement
                // stays at its value at rmax, so the ratio falls as 1 / r. A ratio of 0.002 at
                // radius 1000 becomes 0.001 at 2000. The test for s == 0 avoids a division by zero
                // when rmax is 0.
                const double v = s < rmax2 || s == 0.0 ? model.at(c, s) : model.at(c, rmax2) * rmax / std::sqrt(s);
                curve[c][k] = std::isfinite(v) ? v : 0.0;
                high = std::max(high, curve[c][k]);
                low = std::min(low, curve[c][k]);
            }
        }
        // Takes the tighter of the positive and negative limits. low starts at 0, so q is never
        // negative; an all-zero curve gives a logarithm of minus infinity, which fails the
        // comparison below and leaves the shift at 0.
        const double q = std::max(high / 4095.0 * 1048576.0, -low / 4096.0 * 1048576.0);
        const float g = std::ceil(log2f_of(static_cast<float>(q)));
        p.radial_shift = g > 12.0f ? ka_pal_clamp_to_field<int32_t>(g - 13.0f, 0, 4) : 0;
        const double curve_scale = std::ldexp(1.0, 20 - p.radial_shift);

        // The piecewise-linear radial model per colour.
        int32_t *knots[kColours] = {p.radial_blue_knot, p.radial_red_knot};
        int32_t *values[kColours] = {p.radial_blue_value, p.radial_red_value};
        int32_t *slopes[kColours] = {p.radial_blue_slope, p.radial_red_slope};
        const ka_pal_block_utils::pwl_slope_settings settings{8, kSamples};
        const ka_pal_block_utils::pwl_fit_params params{0, 1, 0.1, 0.00001};
        const int32_t bounds[2] = {4095, -4096};
        for (int c = 0; c < kColours; ++c)
        {
            // The record keeps values within +-4096 of its zero: a measurement far outside that is fitted at the
            // edge of the range rather than at a magnitude the fit's integer words cannot hold.
            for (double &v : curve[c])
            {
                v = std::clamp(v * curve_scale, -8192.0, 8192.0);
            }
            uint32_t kx[ka_pal_lca_knots] = {static_cast<uint32_t>(-10)};
            int32_t ky[ka_pal_lca_knots - 1] = {100};
            int32_t ks[ka_pal_lca_knots - 1] = {999999};
            ka_pal_block_utils::pwl_fit_model(settings, params, bounds, curve[c].data(), kSamples, kx, ky, ks,
                                              ka_pal_lca_knots);
            for (int k = 0; k < ka_pal_lca_knots; ++k)
            {
                // The knot is read as signed before scaling, so a negative one stored in the
                // unsigned array clamps to 0 instead of to the top. A fitted knot of 64 becomes
                // 1024; from 1024 upwards the result is held at 16383.
                knots[c][k] =
                    static_cast<int32_t>(std::clamp<int64_t>(int64_t{static_cast<int32_t>(kx[k])} * 16, 0, 16383));
            }
            for (int k = 0; k < ka_pal_lca_knots - 1; ++k)
            {
                // Zero is stored as 4096, so negative values fit an unsigned range. The residual
                // pass subtracts the same offset.
                values[c][k] = static_cast<int32_t>(std::clamp<int64_t>(int64_t{ky[k]} + 4096, 0, 8191));
                // The knots were stretched by 16, so the slope per unit shrinks by 16, rounded to
                // nearest: 40 becomes 48 >> 4 = 3, and -40 becomes -32 >> 4 = -2.
                slopes[c][k] = std::clamp((ks[k] + 8) >> 4, -4096, 4095);
            }
        }

        // What the radial model leaves, per node, colour and axis.
        const double divisor = static_cast<double>(static_cast<int64_t>(std::pow(2.0f, 20.0f - p.radial_shift)));
        // Brings squared radii to the units of the knots, so it must use the same radius_shift
        // that is put out.
        const double radius_unit = std::ldexp(1.0, p.radius_shift);
        float largest = 0.0f;
        for (uint32_t j = 0; j < gh; ++j)
        {
            for (uint32_t i = 0; i < gw; ++i)
            {
                const size_t k = size_t{j} * gw + i;
                const double pos[2] = {double(sx) * i - cx, double(sy) * j - cy};
                const double x = squares[k] / radius_unit;
                for (int c = 0; c < kColours; ++c)
                {
                    // Undoes the offset and curve_scale, which gives the ratio of displacement to
                    // radius. Multiplied by pos, it becomes the x and y parts of the radial
                    // correction.
                    const double model_value =
                        (ka_pal_lca_curve_at(knots[c], values[c], slopes[c], x) - 4096.0) / divisor;
                    for (int a = 0; a < 2; ++a)
                    {
                        // The factor 0.5 matches the halving in the radial samples. With
                        // grid_enable at 0 the residuals vanish, so grid_shift and the grids come
                        // out as zero.
                        const double v =
                            (node_value(grids.v[c][a], k) * sensitivity[c] * 0.5 - model_value * pos[a]) * grid_enable;
                        residual[(2 * c + a) * nodes + k] = v;
                        largest = std::max(largest, std::fabs(static_cast<float>(v)));
                    }
                }
            }
        }
        // Chooses the scale by the largest residual: 3 gives a shift of 2, a unit of 256 and a
        // stored 768. The shift stops at 4, where the unit is 64, so residuals of 32 and more are
        // clipped at the range limit. The test for zero avoids its logarithm.
        p.grid_shift = largest > 0.0f ? ka_pal_clamp_to_field<int32_t>(std::ceil(log2f_of(largest)), 0, 4) : 0;

        // The output grids: one node every cell, taken from the measurement node at the same place.
        const int64_t cw = int64_t{1} << p.grid_cell_log2_x, ch = int64_t{1} << p.grid_cell_log2_y;
        // At least one cell, so that column nx - 1 exists to copy from; at most the grid side less
        // one, so that the closing node at index nx still fits.
        const auto cells = [](int64_t size, int64_t cell) {
            const float c = std::ceil(static_cast<float>(size - 1) / static_cast<float>(cell));
            return ka_pal_clamp_to_field<int64_t>(c, 1, ka_pal_lca_grid_side - 1);
        };
        const int64_t nx = cells(W, cw), ny = cells(H, ch);
        // The step between output nodes, counted in whole measurement nodes: a cell of 256 over a
        // spacing of 64 gives 4.
        const int64_t stx = static_cast<int64_t>(static_cast<float>(cw) / static_cast<float>(sx));
        const int64_t sty = static_cast<int64_t>(static_cast<float>(ch) / static_cast<float>(sy));
        const int64_t ex = int64_t{gw - 1} * sx, ey = int64_t{gh - 1} * sy;
        // Tells whether the closing node lies within the measured area. With 16 cells of 256 it
        // sits at 4096: 65 nodes spaced 64 apart just reach it, while 63 nodes end at 3968 and the
        // node is copied from its neighbour instead.
        const bool last_column = nx * cw <= ex, last_row = ny * ch <= ey;
        const double unit = std::ldexp(1.0, 10 - p.grid_shift);
        int32_t(*out[4])[ka_pal_lca_grid_side] = {p.grid_blue_x, p.grid_blue_y, p.grid_red_x, p.grid_red_y};
        for (int g4 = 0; g4 < 4; ++g4)
        {
            int32_t(*grid)[ka_pal_lca_grid_side] = out[g4];
            for (int r = 0; r < ka_pal_lca_grid_side; ++r)
            {
                // Nodes past the used rows and columns are put out as zero, not as leftovers in
                // the payload.
                std::fill(grid[r], grid[r] + ka_pal_lca_grid_side, 0);
            }
            const double *res = residual.get() + g4 * nodes;
            for (int64_t row = 0; row < ny + (last_row ? 1 : 0); ++row)
            {
                for (int64_t col = 0; col < nx + (last_column ? 1 : 0); ++col)
                {
                    // The clamp keeps the flat index inside the residual plane whatever the
                    // strides are.
                    const int64_t at = std::clamp<int64_t>(row * sty * gw + col * stx, 0, int64_t(nodes) - 1);
                    grid[row][col] = ka_pal_round_to<int32_t>(res[at] * unit, -2048, 2047);
                }
                if (!last_column)
                {
                    grid[row][nx] = grid[row][nx - 1];
                }
            }
            if (!last_row)
            {
                // Copies nx + 1 values, closing column included, so the columns have to be
                // completed first for the corner to be right.
                std::copy(grid[ny - 1], grid[ny - 1] + nx + 1, grid[ny]);
            }
        }

        // The enables are written last; the return after a failed allocation leaves them at the
        // zeros set by write_bypass.
        p.grid_enable = grid_enable;
        p.radial_enable = radial_enable;
        p.resample_type = std::clamp(t.resample_type, 0, 1);
        p.correction_power = std::clamp(t.correction_power, 0, 64);
    }
};

} // namespace pal

KA_PAL_CLASS_KERNEL(lca_1_0, pal::PalKernel_lca_1_0, pal::ka_pal_lca_1_0_output)
