// The b2i_bnr_1_0 kernel: the frame's radial geometry relative to the sensor centre, the noise model and gains,
// a polynomial fit of each shading channel against the radius and, from it, the radial gain tables.
#include "pal/kernels/ka_pal_b2i_bnr_1_0.h"

#include "pal/ka_pal_block_utils.h"
#include "pal/ka_pal_class_kernel.h"
#include "pal/ka_pal_convert.h"
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_thread_scratch.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace pal
{
// Computes the noise-reduction record in four steps that share state through the kernel object's
// members. The first step derives the sensor size and radial scale, the second writes weights,
// gains and the noise model, the third fits one polynomial per shading channel, and the last
// samples those polynomials into lookup tables. The last step therefore needs results of both the
// first and the third, which set tables_dirty to request a rebuild. Each step enters through
// start, which deals with missing inputs and a disabled kernel.
class ka_pal_b2i_bnr_1_0_output : public PalOutput<ka_pal_b2i_bnr_1_0_params>
{
};
} // namespace pal

namespace
{

// The most grid cells a shading plane may have. It bounds both the input check and the fit's
// working arrays, so the two stay in agreement.
constexpr uint32_t kShadingEntries = 128 * 128;

// Clears the whole record first, so enable, the radial offsets and the radial tables end up 0 and
// only the words named below differ.
void write_default_record(ka_pal_b2i_bnr_1_0_params *p)
{
    std::memset(p, 0, sizeof(*p));
    p->noise_model[0] = 256;
    p->noise_model[1] = 256;
    std::fill(p->channel_gains, p->channel_gains + 4, 1024u);
    const uint32_t weights[4] = {1023, 505, 377, 249};
    std::copy(weights, weights + 4, p->spatial_weights);
    p->spatial_centre = 1023;
    p->spatial_edge = 377;
    p->spatial_corner = 249;
    p->always_one = 1;
    p->radial_shift = 7;
}

// A shading grid larger than its planes would be read past their end; it is no usable table.
bool shading_usable(const ka_pal_shading_table_input *shading)
{
    // The signs are tested first and the product is taken in 64 bits, so neither negative sizes
    // nor overflow can slip under the limit. 128x128 passes and 200x100, 20000 cells, does not; an
    // empty grid is accepted.
    return shading != nullptr && shading->width >= 0 && shading->height >= 0 &&
           int64_t{shading->width} * shading->height <= int64_t{kShadingEntries};
}

} // namespace

class PalKernel_b2i_bnr_1_0
    : public pal::PalClassKernel<PalKernel_b2i_bnr_1_0, pal::ka_pal_b2i_bnr_1_0_output, ka_pal_kernel_of("b2i_bnr_1_0")>
{
  public:
    // Pairs each step with the test that reports whether its inputs changed. The order matters:
    // shadingFit reads the sensor size set by the first step, and radialTables reads the geometry
    // and the fitted coefficients.
    static Table pacs()
    {
        return Table{{
            {&PalKernel_b2i_bnr_1_0::ka_pac_compute_b2i_bnr_1_0_stream_constant, nullptr},
            {&PalKernel_b2i_bnr_1_0::noiseModel, &PalKernel_b2i_bnr_1_0::alwaysChanged},
            {&PalKernel_b2i_bnr_1_0::shadingFit, &PalKernel_b2i_bnr_1_0::shadingChanged},
            {&PalKernel_b2i_bnr_1_0::radialTables, &PalKernel_b2i_bnr_1_0::radialChanged},
        }};
    }

    bool shadingChanged(const ka_isp_vyr_run_kernels *, const ka_pal_b2i_bnr_input *, const ka_pal_wb_gains_ccm_input *,
                        const ka_pal_shading_table_input *shading, const ka_pal_luma_coefs_input *,
                        const ka_pal_nr_setting_input *)
    {
        return shading != nullptr && (shading->update != 0 || enabled != 0);
    }

    // This test has a side effect: it remembers the new power and marks the tables dirty. If the
    // step then leaves early, the mark remains and the rebuild is requested again next time.
    bool radialChanged(const ka_isp_vyr_run_kernels *, const ka_pal_b2i_bnr_input *bnr,
                       const ka_pal_wb_gains_ccm_input *, const ka_pal_shading_table_input *,
                       const ka_pal_luma_coefs_input *, const ka_pal_nr_setting_input *)
    {
        if (bnr != nullptr && static_cast<uint32_t>(bnr->radial_power) != last_radial_power)
        {
            last_radial_power = static_cast<uint32_t>(bnr->radial_power);
            tables_dirty = 1;
            return true;
        }
        return tables_dirty != 0 || enabled != 0;
    }

    // Measures the frame's origin from the sensor centre and picks the shift that scales squared
    // radii to the range of the table knots.
    int32_t ka_pac_compute_b2i_bnr_1_0_stream_constant(const ka_isp_vyr_run_kernels *run_kernel,
                                                       const ka_pal_b2i_bnr_input *bnr,
                                                       const ka_pal_wb_gains_ccm_input *gains,
                                                       const ka_pal_shading_table_input *shading,
                                                       const ka_pal_luma_coefs_input *, const ka_pal_nr_setting_input *,
                                                       pal::PalOutputObject *output)
    {
        ka_pal_b2i_bnr_1_0_params *p = nullptr;
        // The null payload decides, not the status, because start also returns 0 after writing the
        // default record or disabling the kernel.
        if (const int32_t status = start(run_kernel, bnr, gains, shading, output, &p); p == nullptr)
        {
            return status;
        }
        // start does not check the resolution history, so its absence is handled here.
        if (const ka_isp_vyr_resolution_info *h = run_kernel->resolution_history; h != nullptr)
        {
            float scale[3];
            ka_pal_block_utils::calc_scale_factors(run_kernel, scale);
            // Negative sizes become 0 before the unsigned conversion.
            sensor_width = static_cast<uint32_t>(std::max(h->input_width, 0));
            sensor_height = static_cast<uint32_t>(std::max(h->input_height, 0));
            // Distance of the crop's left edge from the sensor centre, scaled. An uncropped
            // 4208-wide input at scale 1 gives -2104, and the offset becomes -2103 after the 1 is
            // added.
            const float dx = static_cast<float>(h->input_crop.left - (h->input_width >> 1)) * scale[0];
            const float dy = static_cast<float>(h->input_crop.top - (h->input_height >> 1)) * scale[1];
            radial_x_offset = ka_pal_round_to<int32_t>(dx, -65536, 65536) + 1;
            radial_y_offset = ka_pal_round_to<int32_t>(dy, -65536, 65536) + 1;
        }
        else
        {
            // These equal an uncropped 4208x3122 sensor at scale 1, whose half sizes are 2104 and
            // 1561.
            sensor_width = 4208;
            sensor_height = 3122;
            radial_x_offset = 1 - 2104;
            radial_y_offset = 1 - 1561;
        }
        // Unsigned arithmetic still gives the true square of a negative offset, as long as the sum
        // stays below 2^32.
        const uint32_t ux = static_cast<uint32_t>(radial_x_offset), uy = static_cast<uint32_t>(radial_y_offset);
        const uint32_t r2 = ux * ux + uy * uy;
        // Chooses the smallest shift that brings r2 down to at most 256. Offsets of -2103 and
        // -1560 give r2 = 6856209, whose log2 rounds up to 23; the shift is 15 and radial_max is
        // 209. Up to 256 no shift is needed, and 0 is handled without taking its logarithm.
        radial_shift =
            r2 == 0 ? 0u : static_cast<uint32_t>(std::max(std::ceil(std::log2(static_cast<double>(r2))) - 8.0, 0.0));
        radial_max = r2 >> radial_shift;
        tables_dirty = 1;
        p->radial_x_offset = radial_x_offset;
        p->radial_y_offset = radial_y_offset;
        p->radial_shift = radial_shift;
        return 0;
    }

    // Writes the words that depend on the current gains and strength. It neither reads nor changes
    // the state kept for the radial tables.
    int32_t noiseModel(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_b2i_bnr_input *bnr,
                       const ka_pal_wb_gains_ccm_input *gains, const ka_pal_shading_table_input *shading,
                       const ka_pal_luma_coefs_input *, const ka_pal_nr_setting_input *, pal::PalOutputObject *output)
    {
        ka_pal_b2i_bnr_1_0_params *p = nullptr;
        if (const int32_t status = start(run_kernel, bnr, gains, shading, output, &p); p == nullptr)
        {
            return status;
        }
        p->enable = static_cast<uint32_t>(bnr->enable);
        p->always_one = 1;

        const float power = static_cast<float>(bnr->spatial_denoise_power) / 10.0f;
        // With no denoising strength only the centre pixel counts. The test below also keeps the
        // division by power away from zero.
        uint32_t w[4] = {1023, 0, 0, 0};
        if (power > 0.01f)
        {
            static constexpr float distances[4] = {0.0f, 1.4142f, 2.0f, 2.8284f};
            for (int i = 0; i < 4; ++i)
            {
                const float d = distances[i];
                // The weight falls off with the squared distance. A spatial_denoise_power of 30
                // gives power 3 and the weights 1023, 526, 270 and 71; the first would be 1024 and
                // is held to the maximum.
                w[i] = ka_pal_round_to<uint32_t>(std::exp(-d * d / power) * 1024.0f, 0u, 1023u);
            }
        }
        std::copy(w, w + 4, p->spatial_weights);
        p->spatial_centre = w[0];
        // The second weight is split between edge and corner, the corner taking the odd unit, so
        // nothing is lost before the caps. With 526, 270 and 71 the edge is 270 + 263 = 533 and
        // the corner 71 + 263 = 334.
        p->spatial_edge = std::min(w[2] + (w[1] >> 1), 1023u);
        p->spatial_corner = std::min(w[3] + w[1] - (w[1] >> 1), 1023u);

        // total_gain counts in 1/256 steps, so 256 means 1.0.
        const float total = static_cast<float>(bnr->total_gain) * 0.00390625f;
        // The order gr, r, b, gb is the same one used for the shading planes and the coefficients.
        const float channel[4] = {gains->gr, gains->r, gains->b, gains->gb};
        for (int c = 0; c < 4; ++c)
        {
            // With a total gain of 1.0, a channel gain of 2.0 is stored as 256.
            p->channel_gains[c] = ka_pal_round_to<uint32_t>(total * channel[c] * 128.0f, 0u, 16383u);
        }
        // Widened: the coefficients reach 2^31 - 1 before the rounding constant is added.
        p->noise_model[0] = static_cast<uint32_t>(
            std::clamp((int64_t{bnr->noise_model_coeffs[0]} + 5) >> 10, int64_t{1}, int64_t{511}));
        // The lower bound keeps the word from becoming 0, even for a coefficient of 0 or less.
        p->noise_model[1] = static_cast<uint32_t>(
            std::clamp((int64_t{bnr->noise_model_coeffs[1]} + 6) >> 13, int64_t{1}, int64_t{131071}));
        return 0;
    }

    // Fits shading gain against distance from the sensor centre, one polynomial per channel. The
    // results go to coefficients only; the payload is fetched for the shared checks and not
    // written here.
    int32_t shadingFit(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_b2i_bnr_input *bnr,
                       const ka_pal_wb_gains_ccm_input *gains, const ka_pal_shading_table_input *shading,
                       const ka_pal_luma_coefs_input *, const ka_pal_nr_setting_input *, pal::PalOutputObject *output)
    {
        ka_pal_b2i_bnr_1_0_params *p = nullptr;
        if (const int32_t status = start(run_kernel, bnr, gains, shading, output, &p); p == nullptr)
        {
            return status;
        }
        // Working arrays of the fit, kept off a small thread stack.
        struct FitScratch
        {
            double radii[kShadingEntries];
            float values[kShadingEntries];
        };
        // Only the first n entries are filled and used. start has already limited width times
        // height to the array size, so neither n nor the indices can run over.
        FitScratch &scratch = pal::ThreadScratch<FitScratch>();
        double *const radii = scratch.radii;
        float *const values = scratch.values;
        const uint32_t width = static_cast<uint32_t>(shading->width), height = static_cast<uint32_t>(shading->height);
        const int32_t n = static_cast<int32_t>(width * height);
        // Also protects the divisions below from a width or height of 0.
        if (n > 0)
        {
            const float cell_w = static_cast<float>(sensor_width) / static_cast<float>(width);
            const float cell_h = static_cast<float>(sensor_height) / static_cast<float>(height);
            const float half_w = static_cast<float>(sensor_width >> 1), half_h = static_cast<float>(sensor_height >> 1);
            for (uint32_t row = 0; row < height; ++row)
            {
                for (uint32_t column = 0; column < width; ++column)
                {
                    // Position of the cell's centre relative to the sensor centre. With 16 columns
                    // over 4208 pixels a cell is 263 wide, so column 0 lies at 131.5 - 2104 =
                    // -1972.5.
                    const float x = cell_w / 2 - half_w + static_cast<float>(column) * cell_w;
                    const float y = cell_h / 2 - half_h + static_cast<float>(row) * cell_h;
                    // Laid out row by row like the planes, so one set of radii serves all four
                    // channels.
                    radii[row * width + column] = static_cast<double>(std::sqrt(x * x + y * y));
                }
            }
        }
        const float *tables[4] = {shading->channel_gr, shading->channel_r, shading->channel_b, shading->channel_gb};
        for (int c = 0; c < 4; ++c)
        {
            for (int32_t k = 0; k < n; ++k)
            {
                // The fit models the gain above 1, so an unshaded cell contributes 0. The tables
                // built later hold this excess as well.
                values[k] = tables[c][k] - 1.0f;
            }
            ka_pal_block_utils::fit_polynomial(coefficients[c], radii, values, n);
        }
        // New coefficients make the existing tables stale.
        tables_dirty = 1;
        return 0;
    }

    // Samples each fitted polynomial at six knots and stores a start value and slope for the five
    // segments between them. Knots are squared radii shifted right by radial_shift, not plain
    // radii.
    int32_t radialTables(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_b2i_bnr_input *bnr,
                         const ka_pal_wb_gains_ccm_input *gains, const ka_pal_shading_table_input *shading,
                         const ka_pal_luma_coefs_input *, const ka_pal_nr_setting_input *, pal::PalOutputObject *output)
    {
        ka_pal_b2i_bnr_1_0_params *p = nullptr;
        if (const int32_t status = start(run_kernel, bnr, gains, shading, output, &p); p == nullptr)
        {
            return status;
        }
        // A radial_power of 255 applies the fitted correction in full, and 0 flattens the tables
        // to zero.
        const double gain = static_cast<double>(bnr->radial_power) / 255.0;
        const uint32_t m = radial_max, h = radial_shift;
        uint32_t x[6] = {0, 0, 0, 0, 0, 255};
        // If the frame's radius ends before knot 255, the fourth inner knot is placed exactly on
        // that end. For m = 209 the step is 41.8 and the knots are 0, 42, 84, 125, 209, 255. For m
        // = 256 they are 0, 43, 85, 128, 171, 255.
        const bool short_range = m < 255;
        const float step = static_cast<float>(m) / (short_range ? 5.0f : 6.0f);
        for (uint32_t i = 1; i <= 4; ++i)
        {
            x[i] = (short_range && i == 4) ? std::min(m, 255u)
                                           : ka_pal_round_to<uint32_t>(static_cast<float>(i) * step, 0u, 255u);
        }
        for (int c = 0; c < 4; ++c)
        {
            const double *k = coefficients[c];
            const auto value_at = [&](uint32_t knot) {
                // Undoes the shift and the square to get back to the radius used in the fit: knot
                // 209 with shift 15 is a radius of about 2617. Dropping either step would evaluate
                // the polynomial at the wrong scale.
                const double rho = std::sqrt(static_cast<double>(uint64_t{knot} << h));
                // Summed term by term from c0 up, as the tables have always been computed.
                const double rho2 = rho * rho, rho3 = rho2 * rho, rho4 = rho3 * rho;
                const double poly = k[0] + k[1] * rho + k[2] * rho2 + k[3] * rho3 + k[4] * rho4;
                // Stored in 1/64 steps, so an excess gain of 0.5 at full power becomes 32. A
                // negative fit is held at 0.
                return ka_pal_round_to<int32_t>(static_cast<float>(poly * gain * 64.0), 0, 1023);
            };
            int32_t y[6];
            for (int i = 0; i < 5; ++i)
            {
                y[i] = value_at(x[i]);
            }
            // In the short range the last value repeats the one at the frame's end, so the segment
            // up to 255 is flat and the polynomial is not evaluated beyond that radius.
            y[5] = value_at(short_range ? x[4] : x[5]);
            ka_pal_b2i_bnr_1_0_radial_table &table = p->radial[c];
            for (int i = 0; i < 5; ++i)
            {
                // With m = 3 the knots are 0, 1, 1, 2, 3, 255, so the second segment has no
                // length. Other slopes are in 1/64 of a table step and round down: a drop of 1
                // over 42 gives -1.52, stored as -2.
                const float run = static_cast<float>(static_cast<int32_t>(x[i + 1]) - static_cast<int32_t>(x[i]));
                // Two knots can meet on a very small frame; such a segment is flat.
                table.slope[i] = run == 0.0f
                                     ? 0
                                     : ka_pal_trunc_to<int32_t>(
                                           std::floor(static_cast<float>(y[i + 1] - y[i]) * 64.0f / run), -4095, 4095);
                table.y[i] = static_cast<uint32_t>(y[i]);
            }
            std::copy(x, x + 6, table.x);
        }
        // Cleared only once all four tables are written. A run that left early at start keeps the
        // request pending.
        tables_dirty = 0;
        return 0;
    }

    uint32_t sensor_width = 0;
    uint32_t sensor_height = 0;
    // Scaled offset of the crop origin from the sensor centre, plus 1; negative when the origin
    // lies left of or above the centre.
    int32_t radial_x_offset = 0;
    int32_t radial_y_offset = 0;
    uint32_t radial_shift = 0;
    // Squared radius of the crop origin after the shift, which is the far end of the range the
    // tables are spread over.
    uint32_t radial_max = 0;
    // Polynomials of the gain minus 1 against the radius; zero until the first fit.
    double coefficients[4][5] = {}; // gr, r, b, gb; c0 .. c4
    uint32_t last_radial_power = 0;
    // Starts at 1 so that the tables are built once even if the first radial_power equals the
    // initial 0.
    uint8_t tables_dirty = 1;

  private:
    // The start every step shares: the payload to compute into, or null with the step's result (-1 without an
    // output; 0 with the default record for a missing input, or with only enable cleared for a disabled kernel).
    static int32_t start(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_b2i_bnr_input *bnr,
                         const ka_pal_wb_gains_ccm_input *gains, const ka_pal_shading_table_input *shading,
                         pal::PalOutputObject *output, ka_pal_b2i_bnr_1_0_params **params)
    {
        *params = nullptr;
        // Checked before the inputs, because the other early exits write into the payload.
        ka_pal_b2i_bnr_1_0_params *p = payloadOf(output);
        if (p == nullptr)
        {
            return -1;
        }
        // The steps use bnr, gains and shading without testing them again, so they rely on this
        // check.
        if (run_kernel == nullptr || bnr == nullptr || gains == nullptr || !shading_usable(shading))
        {
            write_default_record(p);
            return 0;
        }
        if (run_kernel->enable == 0)
        {
            p->enable = 0;
            return 0;
        }
        *params = p;
        return 0;
    }
};

KA_PAL_CLASS_KERNEL(b2i_bnr_1_0, PalKernel_b2i_bnr_1_0, pal::ka_pal_b2i_bnr_1_0_output)
