// The bnlm_3_3 kernel: the system-API variant of the Bayer non-local-means denoise record, with a ready-made noise
// model and radial shading tables sampled from ring averages of the shading grid.
#include "cipr/ka_log.h"
#include "pal/ka_pal_block_utils.h"
#include "pal/ka_pal_bnlm_utils_common.h"
#include "pal/ka_pal_class_kernel.h"
#include "pal/ka_pal_inputs.h"
#include "pal/kernels/ka_pal_bnlm_3.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// The params struct plus 24 more bytes must equal the record size in the registry, so adding or
// dropping a payload word without changing the registry entry stops the build.
static_assert(sizeof(ka_pal_bnlm_3_3_params) + 24 ==
                  ka_pal_registry_detail::kernels[ka_pal_kernel_of("bnlm_3_3")].record_size,
              "the payload fills the record the registry lays out");

namespace pal
{
class ka_pal_bnlm_3_3_output : public PalOutput<ka_pal_bnlm_3_3_params>
{
};

namespace
{

namespace nlm = ka_pal_bnlm_utils_common;

// Large enough for the largest grid accepted below: sides are clamped to 128, so a half side is at
// most 64 and the outermost ring is floor(sqrt(64 * 64 + 64 * 64)) = 90.
constexpr int ring_count = 128;
// First word of each 32-word table, in the channel order gr, gb, r, b used by put_radial_tables.
constexpr int table_words[4] = {296, 328, 360, 392};

// Rounds halves away from zero (2.5 gives 3, -2.5 gives -3). NaN and infinity become 0 and large
// values saturate, because casting them directly to int32_t would be undefined.
int32_t round_i(double v)
{
    const double r = v > 0.0 ? std::floor(v + 0.5) : std::ceil(v - 0.5);
    if (!std::isfinite(r))
    {
        return 0;
    }
    return static_cast<int32_t>(std::clamp(r, -2147483648.0, 2147483647.0));
}

// Fills a ten-word ramp block (four knots, three values, three slopes) through the shared helper,
// which stores raw results, then limits each group to its own range. This variant has no final
// clamp pass over the record, so the limits must be applied here.
void put_clamped_ramp(int32_t *block, int32_t threshold, int32_t width, int32_t knot_max)
{
    ka_pal_bnlm_3_put_ramp(block, threshold, width);
    for (int i = 0; i < 4; ++i)
    {
        // Knots are computed unsigned and stored as signed words, so one above INT32_MAX shows up
        // negative and ends at 0.
        block[i] = std::clamp(block[i], 0, knot_max);
    }
    for (int i = 0; i < 3; ++i)
    {
        block[4 + i] = std::clamp(block[4 + i], 0, 64);
        block[7 + i] = std::clamp(block[7 + i], -4096, 4095);
    }
}

// Fills words 47 to 86 with thresholds and widths multiplied by k. It runs once with k = 1 and
// again from put_noise_model when the noise curve is shifted down; the second run replaces all
// forty words.
void put_scaled_ramps(int32_t *w, const ka_pal_bnlm_3_3_input &in, double k)
{
    // The product is formed in double and narrowed to float before rounding; dropping the
    // narrowing can change results near a half.
    auto s = [k](int32_t v) { return round_i(static_cast<float>(v * k)); };
    put_clamped_ramp(&w[47], s(in.slope_measure_thr), s(in.slope_measure_transition_width), 262143);
    put_clamped_ramp(&w[57], s(in.slope_edge_measure_thr), s(in.slope_edge_measure_transition_width), 262143);
    put_clamped_ramp(&w[77], s(in.var_edge_measure_thr), s(in.var_edge_measure_transition_width), 131071);
    put_clamped_ramp(&w[67], s(in.var_measure_thr), s(in.var_measure_transition_width), 131071);
}

// Ring averages of one channel's gain minus one, sampled at 32 radii from the grid centre to its corner.
void put_radial_table(int32_t *table, const float *gains, int32_t w, int32_t h, double scale)
{
    float sums[ring_count] = {};
    int32_t counts[ring_count] = {};
    float radii[ring_count] = {};
    const int32_t half_w = w / 2;
    const int32_t half_h = h / 2;
    for (int32_t row = 0; row < h; ++row)
    {
        for (int32_t col = 0; col < w; ++col)
        {
            // Offsets are taken from the cell at (w / 2, h / 2), so row 0, column 0 is the
            // farthest cell and its radius equals the corner radius computed below.
            const int32_t dx = col - half_w;
            const int32_t dy = row - half_h;
            const auto r = static_cast<int32_t>(std::sqrt(static_cast<float>(dx * dx + dy * dy)));
            const float g = gains[row * w + col];
            // A gain outside the table's range carries nothing finite into the average.
            sums[r] += std::isfinite(g) ? g - 1.0f : 0.0f;
            // A cell with a non-finite gain is still counted, so it acts as a gain of 1.0 and
            // pulls its ring's average towards 0.
            counts[r] += 1;
        }
    }
    const float corner = std::sqrt(static_cast<float>(half_w * half_w + half_h * half_h));
    // Rings run from 0 to floor(corner). A 17 x 13 grid has half sides 8 and 6, a corner radius of
    // 10 and therefore 11 rings; a 1 x 1 grid has one ring and a step of 0.
    const int32_t n = static_cast<int32_t>(corner) + 1;
    float averages[ring_count] = {};
    for (int32_t i = 0; i < n; ++i)
    {
        // A ring that no cell fell into gives 0 instead of a division by zero.
        averages[i] = counts[i] > 0 ? sums[i] / static_cast<float>(counts[i]) : 0.0f;
        radii[i] = static_cast<float>(i);
    }
    // 31 steps give 32 samples that include both the centre and the corner.
    const float step = corner / 31.0f;
    float t = 0.0f;
    for (int j = 0; j < 32; ++j)
    {
        const double v = static_cast<double>(nlm::interpolate(radii, averages, n, t)) * scale * 512.0;
        // An average of 0.5 at scale 1.0 is stored as 256. The fraction is cut off, negative
        // results become 0, and the word tops out at 1023.
        table[j] = std::isfinite(v) ? static_cast<int32_t>(std::clamp(std::trunc(v), 0.0, 1023.0)) : 0;
        t += step;
    }
}

void put_radial_tables(int32_t *w, const ka_pal_shading_table_input *shading, const ka_pal_wb_gains_input *wb,
                       bool bayer, int32_t radial_power)
{
    for (int c = 0; c < 4; ++c)
    {
        // Zeroed before the checks, so both early returns leave four flat tables.
        std::fill(&w[table_words[c]], &w[table_words[c]] + 32, 0);
    }
    if (shading == nullptr)
    {
        return;
    }
    // A grid larger than the tables would index rings and cells past their ends.
    const int32_t gw = std::clamp(shading->width, 0, 128);
    const int32_t gh = std::clamp(shading->height, 0, 128);
    // The cell count needs its own limit, since two sides within 128 can still multiply to 16384
    // cells.
    if (gw == 0 || gh == 0 || gw * gh > static_cast<int32_t>(nlm::lsc_max_cells))
    {
        return;
    }
    // The order gr, gb, r, b must stay the same here, in wb_gains and in table_words, because one
    // index c selects from all three.
    const float *gains[4] = {shading->channel_gr, shading->channel_gb, shading->channel_r, shading->channel_b};
    const float wb_gains[4] = {wb ? wb->gr : 1.0f, wb ? wb->gb : 1.0f, wb ? wb->r : 1.0f, wb ? wb->b : 1.0f};
    for (int c = 0; c < 4; ++c)
    {
        // A radial_power of 64 is unity. With 32 and a white-balance gain of 2.0 on Bayer data the
        // scale is 0.5 * 2.0 = 1.0; on Y the white-balance gain is left out.
        double scale = radial_power / 64.0;
        if (wb != nullptr && bayer)
        {
            scale *= std::isfinite(wb_gains[c]) ? wb_gains[c] : 1.0f;
        }
        put_radial_table(&w[table_words[c]], gains[c], gw, gh, scale);
    }
}

} // namespace

// Two steps share one payload. The stream-constant step does no more than the checks in ready();
// the dynamic step repeats those checks and then rebuilds the whole payload from zero, so it
// doesn't depend on words left by an earlier run.
class PalKernel_bnlm_3_3
    : public PalClassKernel<PalKernel_bnlm_3_3, ka_pal_bnlm_3_3_output, ka_pal_kernel_of("bnlm_3_3")>
{
  public:
    static Table pacs()
    {
        return Table{{
            {&PalKernel_bnlm_3_3::ka_pac_compute_bnlm_3_3_stream_constant, nullptr},
            {&PalKernel_bnlm_3_3::ka_pac_compute_bnlm_3_3_dynamic, &PalKernel_bnlm_3_3::alwaysChanged},
        }};
    }

    int32_t ka_pac_compute_bnlm_3_3_stream_constant(const ka_isp_vyr_run_kernels *run_kernel,
                                                    const ka_pal_bnlm_3_3_input *in, const ka_pal_wb_gains_input *,
                                                    void *, const ka_pal_shading_table_input *,
                                                    const ka_pal_nr_setting_input *, const ka_pal_sve_input *,
                                                    const ka_pal_exposure_input *, void *, const ka_pal_dol_input *,
                                                    void *, PalOutputObject *output)
    {
        ka_pal_bnlm_3_3_params *p = nullptr;
        return ready(run_kernel, in, output, &p);
    }

    // The order matters near the end: put_noise_model may overwrite words 3 and 5 and the ramps at
    // 47 to 86, so it has to follow the code that first fills them.
    int32_t ka_pac_compute_bnlm_3_3_dynamic(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_bnlm_3_3_input *in,
                                            const ka_pal_wb_gains_input *wb, void *w6,
                                            const ka_pal_shading_table_input *shading,
                                            const ka_pal_nr_setting_input *nr, const ka_pal_sve_input *noise_model,
                                            const ka_pal_exposure_input *exposure, void *w12,
                                            const ka_pal_dol_input *dol, void *system_api, PalOutputObject *output)
    {
        ka_pal_bnlm_3_3_params *p = nullptr;
        // The pointer is tested rather than the status, because a bypassed run also returns 0.
        if (const int32_t status = ready(run_kernel, in, output, &p); p == nullptr)
        {
            return status;
        }
        int32_t *w = p->words;
        // Words not assigned below, such as 91 to 96, stay 0, and a bypass flag raised by an
        // earlier run is cleared before the input's own flag is stored.
        std::fill(std::begin(p->words), std::end(p->words), 0);
        // Without the system-API record the kernel treats the frame as Bayer.
        const int32_t run_on_y =
            system_api != nullptr ? static_cast<const ka_pal_system_api_bnlm_3_3_t *>(system_api)->run_on_y : 0;
        const bool bayer = run_on_y == 0;
        w[0] = in->bayer_fmt;
        w[1] = in->bypass;
        w[2] = run_on_y;
        w[3] = in->edge_density_thr;
        w[4] = in->maxmin_edge_density_thr;
        const int32_t sigmas[4] = {in->sigma_flat, in->sigma_slope, in->sigma_edge, in->sigma_texture};
        const int32_t deltas[4] = {in->delta_flat, in->delta_slope, in->delta_edge, in->delta_texture};
        const int32_t alphas[4] = {in->alpha_flat, in->alpha_slope, in->alpha_edge, in->alpha_texture};
        for (int i = 0; i < 4; ++i)
        {
            w[7 + i] = std::clamp(sigmas[i], 0, 65535);
            w[11 + i] = std::clamp(deltas[i], 0, 1023);
            // With noise reduction active, alpha shrinks as strength grows: strength 64 turns an
            // alpha of 32 into 64 * 32 / 128 = 16. A negative strength raises alpha, up to the
            // limit of 32 below.
            const int32_t a = (nr != nullptr && nr->level > 0) ? ((128 - nr->strength) * alphas[i]) / 128 : alphas[i];
            w[15 + i] = std::clamp(a, 0, 32);
        }
        w[19] = std::clamp(in->sigma_s, 0, 128);
        w[20] = std::clamp(in->sigma_s_b, 0, 128);
        w[21] = std::clamp(in->sigma_s_a, 0, 128);
        w[25] = std::clamp(in->color_penalty_weight, 0, 63);
        w[26] = std::clamp(in->alpha_i_max, 0, 1);
        // The threshold times the square root of two, rounded: 100 gives 141. The unclamped value
        // is kept because put_noise_model rescales it.
        const double diagonal = std::trunc(in->edge_density_thr * 1.414213562 + 0.5);
        w[5] = std::clamp(static_cast<int32_t>(diagonal), 0, 4095);
        w[6] = std::clamp(static_cast<int32_t>(std::trunc(in->maxmin_edge_density_thr * 1.414213562 + 0.5)), 0, 1023);
        put_clamped_ramp(&w[27], in->ed_measure_thr, in->ed_measure_transition_width, 127);
        put_clamped_ramp(&w[37], in->ed_dir_measure_thr, in->ed_dir_measure_transition_width, 64);
        put_scaled_ramps(w, *in, 1.0);
        w[87] = 2047;
        w[88] = 4095;
        w[89] = 6143;
        w[90] = 8191;
        const ka_pal_bnlm_3_geometry g = ka_pal_bnlm_3_frame_geometry(run_kernel);
        w[22] = (g.x_start >> g.s_r) * (g.x_start >> g.s_r);
        w[23] = (g.y_start >> g.s_r) * (g.y_start >> g.s_r);
        w[24] = g.s_r;
        w[97] = g.x_start;
        w[98] = g.y_start;
        put_radial_tables(w, shading, wb, bayer, in->radial_power);
        // The low bits lost by the shift. Right-shifting a negative start rounds down, so the
        // remainder isn't negative: -2103 with s_r 4 gives -132, and -2103 + 2112 = 9.
        w[100] = g.s_r > 0 ? g.x_start - ((g.x_start >> g.s_r) << g.s_r) : 0;
        w[99] = g.s_r > 0 ? g.y_start - ((g.y_start >> g.s_r) << g.s_r) : 0;
        put_noise_model(w, *in, diagonal, bayer);
        // The second member is left null, which works because the transfer-curve helper doesn't
        // read the bnlm input.
        ka_pal_bnlm_3_args args{run_kernel, nullptr, wb, w6, shading, nr, noise_model, exposure, w12, dol};
        // Three curves of 46 words fill 157 to 294, ending just before the noise shift in word
        // 295.
        ka_pal_bnlm_3_put_transfer_curves(args, &w[157]);
        return 0;
    }

  private:
    // 0 with p set when the step computes; otherwise only the bypass word is raised (-1 without an output).
    static int32_t ready(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_bnlm_3_3_input *in,
                         PalOutputObject *output, ka_pal_bnlm_3_3_params **params)
    {
        *params = nullptr;
        ka_pal_bnlm_3_3_params *p = payloadOf(output);
        if (p == nullptr)
        {
            ka_log_write(0, "REZIR: ERROR: bnlm_3_3: no valid output pointer.");
            return -1;
        }
        // A missing resolution history bypasses the kernel here, although the geometry helper
        // would fall back to default dimensions.
        if (run_kernel == nullptr || in == nullptr || run_kernel->resolution_history == nullptr ||
            run_kernel->enable == 0)
        {
            // Just the bypass word changes; the rest of the payload keeps its previous contents,
            // and a bypass is reported as success.
            p->words[1] = 1;
            return 0;
        }
        *params = p;
        return 0;
    }

    // Stores the supplied ten-point noise curve twice: as given in words 101 to 128, and with
    // positions widened by the window factor in 129 to 156. Both copies share one right shift,
    // chosen so that the levels fit ten bits.
    static void put_noise_model(int32_t *w, const ka_pal_bnlm_3_3_input &in, double diagonal, bool bayer)
    {
        // The tail product can leave 32 bits at the ends of the input ranges; it only sizes the shift.
        const int64_t tail =
            std::clamp<int64_t>(static_cast<int64_t>(in.nm_cu_slope[8]) * in.nm_cu_x[9], INT32_MIN, INT32_MAX);
        double m = static_cast<double>(tail);
        for (int i = 0; i < 9; ++i)
        {
            m = std::max(m, static_cast<double>(in.nm_cu_y[i]));
        }
        int32_t s_nm = 0;
        if (m / 1024.0 > 1.0)
        {
            // Smallest shift that brings the peak down to 1024: a peak of 5000 gives
            // ceil(log2(4.88)) = 3, and 5000 >> 3 = 625. A peak of exactly 4096 shifts to 1024 and
            // is then clamped to 1023.
            s_nm =
                std::max(1, static_cast<int32_t>(std::ceil(static_cast<float>(std::log(m / 1024.0) / std::log(2.0)))));
            // Keeps the shift count valid for the 32-bit values below.
            s_nm = std::min(s_nm, 31);
            // Thresholds grow by the square root of the curve's divisor: a shift of 2 divides the
            // levels by 4 and doubles the thresholds.
            const double k = std::pow(std::ldexp(1.0, s_nm), 0.5);
            w[3] = std::clamp(round_i(static_cast<float>(in.edge_density_thr * k)), 0, 4095);
            w[5] = std::clamp(round_i(static_cast<float>(diagonal * k)), 0, 4095);
            put_scaled_ramps(w, in, k);
        }
        w[295] = std::min(s_nm, 7);
        const double f = bayer ? 81.0 / 9.0 : 25.0 / 4.0;
        for (int i = 0; i < 9; ++i)
        {
            w[101 + i] = std::clamp(in.nm_cu_x[i], 0, 65535);
            w[111 + i] = std::clamp(in.nm_cu_y[i] >> s_nm, 0, 1023);
            w[120 + i] = std::clamp(in.nm_cu_slope[i] >> s_nm, -65536, 65535);
            // Positions are multiplied by f while slopes are divided by it, so the widened curve
            // reaches the same levels. On Bayer, f is 9: position 1000 becomes 9000, and a slope
            // of 90 becomes 90 / 9 * 16 = 160.
            w[129 + i] = static_cast<int32_t>(std::clamp(std::trunc(in.nm_cu_x[i] * f), 0.0, 524287.0));
            w[139 + i] = w[111 + i];
            w[148 + i] = std::clamp(round_i(static_cast<float>((in.nm_cu_slope[i] >> s_nm) / f * 16.0)), -65536, 65535);
        }
        // The tenth position closes the last segment and has no level or slope of its own.
        w[110] = std::clamp(in.nm_cu_x[9], 0, 65535);
        w[138] = static_cast<int32_t>(std::clamp(std::trunc(in.nm_cu_x[9] * f), 0.0, 524287.0));
    }
};

} // namespace pal

KA_PAL_CLASS_KERNEL(bnlm_3_3, pal::PalKernel_bnlm_3_3, pal::ka_pal_bnlm_3_3_output)
