// The sve_1_0 kernel class: the record of the spatially varying exposure merge, computed each frame from the
// exposure times, the sensor's exposure pattern, the channel gains, the noise tuning and the lens-shading grid.
#include "pal/fixed/ka_pal_output_setters.h"
#include "pal/ka_pal_class_kernel.h"
#include "pal/ka_pal_convert.h"
#include "pal/ka_pal_inputs.h"
#include "pal/kernels/ka_pal_sve.h"
#include "ulo/cmc/ka_cmc_records.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{

constexpr int32_t kEmptySlot = 63;
constexpr int32_t kInt32Max = std::numeric_limits<int32_t>::max();
constexpr int32_t kInt32Min = std::numeric_limits<int32_t>::min();

// clang-format off
// The exposure patterns the block knows, by pattern id: the exposure index of each cell of the 4x4 period.
constexpr uint8_t exposure_patterns[11][16] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {1, 1, 0, 1, 0, 0, 0, 1, 0, 1, 1, 1, 0, 1, 0, 0},
    {1, 1, 0, 1, 0, 1, 0, 0, 0, 1, 1, 1, 0, 0, 0, 1},
    {1, 0, 1, 1, 0, 0, 1, 0, 1, 1, 1, 0, 1, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1},
    {1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1},
    {1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0},
    {0, 0, 1, 1, 0, 0, 1, 1, 1, 1, 0, 0, 1, 1, 0, 0},
    {1, 1, 0, 0, 1, 1, 0, 0, 0, 0, 1, 1, 0, 0, 1, 1},
    {0, 0, 1, 1, 0, 0, 1, 1, 2, 2, 3, 3, 2, 2, 3, 3},
};
// Colour of the 2x2 sub-positions by crop phase.
constexpr int32_t colour_base[4][4] = {{1, 0, 3, 2}, {0, 1, 2, 3}, {3, 2, 1, 0}, {2, 3, 0, 1}};

// Neighbour tap offsets (row, column) x 4; the rows of the tap table.
using tap_offsets = int8_t[4][2];
constexpr tap_offsets taps_cross2 = {{0, -2}, {0, 2}, {-2, 0}, {2, 0}};
constexpr tap_offsets taps_diagonal1 = {{-1, -1}, {1, 1}, {-1, 1}, {1, -1}};
constexpr tap_offsets taps_vertical = {{0, 0}, {0, 0}, {-2, 0}, {2, 0}};
constexpr tap_offsets taps_horizontal = {{0, 0}, {0, 0}, {0, -2}, {0, 2}};
constexpr tap_offsets taps_horizontal2 = {{0, -2}, {0, 2}, {0, -2}, {0, 2}};
constexpr tap_offsets taps_vertical2 = {{2, 0}, {-2, 0}, {2, 0}, {-2, 0}};
constexpr tap_offsets taps_diagonal2 = {{-2, -2}, {2, 2}, {2, -2}, {-2, 2}};
// clang-format on

const tap_offsets &neighbour_offsets(int32_t id, int32_t code)
{
    const int32_t colour = code % 4;
    switch (id)
    {
    case 1:
    case 2:
    case 3:
        return colour == 0 || colour == 3 ? taps_cross2 : taps_diagonal1;
    case 4:
    case 5:
        return taps_vertical;
    case 6:
    case 7:
        return taps_horizontal;
    case 10: {
        static constexpr const tap_offsets *by_exposure[4] = {&taps_cross2, &taps_horizontal2, &taps_vertical2,
                                                              &taps_diagonal2};
        return *by_exposure[code / 4];
    }
    default:
        return taps_cross2;
    }
}

int32_t round_int(float v)
{
    return ka_pal_round_to<int32_t>(v, kInt32Min, kInt32Max);
}

// The radial shading profile of the four planes of the grid in 64 bins of squared distance from the centre.
void radial_profile(const ka_pal_shading_table_input &grid, int32_t width, int32_t height, int32_t shift,
                    ka_pal_sve_1_0_params *p)
{
    // The grid holds at most 128 x 128 samples per plane.
    const int32_t gw = std::min(grid.width, 128);
    const int32_t gh = std::min(grid.height, 128);
    const float *planes[4] = {grid.channel_gr, grid.channel_r, grid.channel_b, grid.channel_gb};
    const int64_t sx = gw > 0 ? width / gw : 0;
    const int64_t sy = gh > 0 ? height / gh : 0;
    for (size_t plane = 0; plane < 4; ++plane)
    {
        uint32_t count[64] = {};
        float sum[64] = {};
        for (int32_t j = 0; j < gh; ++j)
        {
            for (int32_t i = 0; i < gw; ++i)
            {
                const int64_t dx = std::abs(i - gw / 2) * sx;
                const int64_t dy = std::abs(j - gh / 2) * sy;
                const double bin = std::floor(std::ldexp(static_cast<double>(dx * dx + dy * dy), -shift));
                // A sample beyond the last bin has no place in the profile.
                if (bin >= 64.0)
                {
                    continue;
                }
                const auto b = static_cast<size_t>(bin);
                count[b] += 1;
                sum[b] += planes[plane][static_cast<size_t>(j) * static_cast<size_t>(gw) + static_cast<size_t>(i)];
            }
        }
        int32_t *profile = p->radial_profile[plane];
        for (size_t b = 0; b < 64; ++b)
        {
            if (count[b] > 0)
            {
                profile[b] = round_int(64.0f * std::sqrt(sum[b] / static_cast<float>(count[b])));
            }
            else
            {
                // The first two bins without a sample are unity; later empty bins repeat their lower neighbour.
                profile[b] = b < 2 ? 64 : profile[b - 1];
            }
        }
    }
}

} // namespace

namespace pal
{

class ka_pal_sve_1_0_output : public PalOutput<ka_pal_sve_1_0_params>
{
};

class PalKernel_sve_1_0 : public PalClassKernel<PalKernel_sve_1_0, ka_pal_sve_1_0_output, ka_pal_kernel_of("sve_1_0")>
{
  public:
    static Table pacs()
    {
        return Table{{
            {&PalKernel_sve_1_0::argumentCheck, nullptr},
            {&PalKernel_sve_1_0::computation, &PalKernel_sve_1_0::alwaysChanged},
        }};
    }

    int32_t argumentCheck(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_wb_gains_input *gains,
                          void *color_filter, const ka_pal_shading_table_input *grid, const ka_pal_sve_input *tuning,
                          const ka_pal_exposure_input *exposure, PalOutputObject *output)
    {
        ka_pal_sve_1_0_params *p = nullptr;
        const int32_t status = checked(run_kernel, gains, color_filter, grid, tuning, exposure, output, &p);
        return status == 1 ? 0 : status;
    }

    int32_t computation(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_wb_gains_input *gains,
                        void *color_filter, const ka_pal_shading_table_input *grid, const ka_pal_sve_input *tuning,
                        const ka_pal_exposure_input *exposure, PalOutputObject *output)
    {
        ka_pal_sve_1_0_params *p = nullptr;
        if (const int32_t status = checked(run_kernel, gains, color_filter, grid, tuning, exposure, output, &p);
            status != 1)
        {
            return status;
        }
        compute(*run_kernel->resolution_history, *gains, *static_cast<const ka_cmc_color_filter_record *>(color_filter),
                *grid, *tuning, *exposure, p);
        return 0;
    }

  private:
    // 1 when the record is to be computed; otherwise the step's result after the words the checks write.
    static int32_t checked(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_wb_gains_input *gains,
                           void *color_filter, const ka_pal_shading_table_input *grid, const ka_pal_sve_input *tuning,
                           const ka_pal_exposure_input *exposure, PalOutputObject *output, ka_pal_sve_1_0_params **p)
    {
        *p = payloadOf(output);
        if (*p == nullptr)
        {
            return -1;
        }
        if (run_kernel == nullptr || gains == nullptr || color_filter == nullptr || grid == nullptr ||
            tuning == nullptr || exposure == nullptr)
        {
            ka_pal_set_output_defaults_sve_1_0(*p);
            return -1;
        }
        // Without a resolution history there is no crop to align to: the default record.
        if (run_kernel->resolution_history == nullptr)
        {
            ka_pal_set_output_defaults_sve_1_0(*p);
            return 0;
        }
        const ka_isp_vyr_resolution_info &res = *run_kernel->resolution_history;
        if (res.input_crop.left < 0 || res.input_crop.bottom < 0)
        {
            (*p)->enable = 0;
            return -1;
        }
        if (run_kernel->enable == 0 || tuning->enable == 0)
        {
            (*p)->enable = 0;
            return 0;
        }
        (*p)->enable = tuning->enable;
        return 1;
    }

    static void compute(const ka_isp_vyr_resolution_info &res, const ka_pal_wb_gains_input &wb,
                        const ka_cmc_color_filter_record &cfa, const ka_pal_shading_table_input &grid,
                        const ka_pal_sve_input &tuning, const ka_pal_exposure_input &exposure, ka_pal_sve_1_0_params *p)
    {
        p->enable = tuning.enable;
        p->max_saturation_val = tuning.max_saturation_val;
        p->max_input_val = tuning.max_input_val;

        const float g = static_cast<float>(tuning.total_gain) / 256.0f;
        const auto alpha = [&](size_t k) { return static_cast<float>(tuning.noise_model_alpha[k]); };
        float A = alpha(2) * g * g + alpha(1) * g + alpha(0);
        float B = alpha(3) * g;
        float C = alpha(4);
        float abs_A = std::fabs(A);
        const float N = static_cast<float>(tuning.noise_gain) / 256.0f;

        // Exposure ratios to the shortest exposure, longest first in the pattern's index order.
        const int32_t n = exposure.num_of_exposures;
        float ratio[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        float R = 1.0f;
        bool single = n < 2 || n > 4;
        if (!single)
        {
            int32_t t[4];
            std::copy_n(exposure.exposure_times, n, t);
            std::sort(t, t + n);
            // A shortest time of 0 has no ratio to the others.
            single = t[0] <= 0;
            for (int32_t k = 0; !single && k + 1 < n; ++k)
            {
                ratio[k] = static_cast<float>(t[k + 1]) / static_cast<float>(t[0]);
            }
            ratio[n - 1] = 1.0f;
            R = ratio[n - 2];
        }

        int32_t id = -1;
        for (int32_t k = 0; k < 11 && id < 0; ++k)
        {
            if (std::equal(std::begin(exposure_patterns[k]), std::end(exposure_patterns[k]), cfa.pattern))
            {
                id = k;
            }
        }
        single = single || id <= 0;
        // Without a known pattern every cell belongs to the one exposure.
        const uint8_t *pattern = exposure_patterns[single ? 0 : id];
        if (single)
        {
            R = 1.0f;
            A = B = C = abs_A = 0.0f;
            std::fill(std::begin(ratio), std::end(ratio), 1.0f);
            p->non_reference_code_mask = 0;
            p->radial_en = 0;
            p->horizontal_enable = 0;
            p->vertical_enable = 0;
            p->short_blur_power = 0;
            p->motion_detector_power = 0;
            p->signal_detector_power = 0;
            p->max_input_val = 1048575;
            p->max_snr_enable = 0;
        }

        // Channel gains in units of 1/4096.
        const float wg[4] = {wb.gr, wb.r, wb.b, wb.gb};
        int32_t G[4];
        const auto gain = [](float v) { return ka_pal_round_to<int32_t>(v * 4096.0f, 0, kInt32Max); };
        if (tuning.wb_location == 0)
        {
            G[0] = G[3] = 4096;
            G[1] = gain(wg[1] / wg[0]);
            G[2] = gain(wg[2] / wg[3]);
        }
        else
        {
            for (size_t k = 0; k < 4; ++k)
            {
                G[k] = gain(wg[k]);
            }
        }

        // The cell aligned to the crop.
        uint32_t left = static_cast<uint32_t>(res.input_crop.left);
        const auto top = static_cast<uint32_t>(res.input_crop.top);
        const uint16_t order = cfa.color_order;
        if (order >= 128 && order <= 130)
        {
            left >>= 1;
        }
        const int32_t *T = colour_base[(top % 2) * 2 + left % 2];
        int32_t code[16];
        for (uint32_t r = 0; r < 4; ++r)
        {
            for (uint32_t c = 0; c < 4; ++c)
            {
                code[4 * r + c] = T[(r % 2) * 2 + c % 2] + 4 * pattern[4 * r + c];
            }
        }
        static constexpr size_t gain_of_colour[4] = {1, 0, 3, 2};
        for (uint32_t r = 0; r < 4; ++r)
        {
            for (uint32_t c = 0; c < 4; ++c)
            {
                const size_t i = 4 * r + c;
                const size_t s = (left + c) % 4 + 4 * ((top + r) % 4);
                p->position_code[i] = code[s];
                p->position_code_bit[i] = 1 << code[s];
                // An exposure index the exposure data does not cover has no ratio: unity.
                const int32_t slot = single ? 0 : (n - 1) - pattern[s];
                const float ri = slot >= 0 ? ratio[slot] : 1.0f;
                const int32_t Gi = G[gain_of_colour[code[s] % 4]];

                const int32_t e = static_cast<int32_t>(std::ceil(std::log2(ri)));
                p->exposure_shift[i] = e;
                const float Gs = tuning.wb_location == 0 || tuning.wb_location == 2 ? 4096.0f : static_cast<float>(Gi);
                p->exposure_gain[i] = std::min(round_int(4.0f * Gs / ri), 262143);
                const float Gn = tuning.wb_location == 0 ? 4096.0f : static_cast<float>(Gi);
                const float h = tuning.wb_location == 2 ? Gn / 4096.0f : 1.0f;
                const float k = Gn * N * std::ldexp(1.0f, e) / ri / 4096.0f;
                const float k2 = k * k;
                p->noise_model_a[i] = round_int(k2 * A);
                p->noise_model_b[i] = round_int(k2 / h * B / 32768.0f);
                p->noise_model_c[i] = round_int(k2 / (h * h) * C / 32768.0f);
                p->noise_model_abs_a[i] = round_int(k2 * abs_A);
            }
        }
        p->fixed_curve_x[0] = 0;
        std::fill_n(p->fixed_curve_x + 1, 7, 1048575);
        p->fixed_curve_y[0] = 0;
        std::fill_n(p->fixed_curve_y + 1, 6, 32767);
        p->fixed_curve_slope[0] = 32;
        std::fill_n(p->fixed_curve_slope + 1, 6, 0);
        if (single)
        {
            return;
        }

        p->radial_en = tuning.radial_en;
        if (tuning.radial_en != 0)
        {
            const int32_t half_w = res.input_width >> 1;
            const int32_t half_h = res.input_height >> 1;
            const int64_t cx = int64_t{half_w} - res.input_crop.left;
            const int64_t cy = int64_t{half_h} - res.input_crop.top;
            const float fw = static_cast<float>(half_w);
            const float fh = static_cast<float>(half_h);
            const float shift = std::ceil(std::log2(fh * fh + fw * fw) - std::log2(63.0f));
            if (cx < 0 || cy < 0 || !(shift >= 0.0f) || grid.width < 0 || grid.height < 0)
            {
                p->radial_en = 0;
            }
            else
            {
                p->radial_center_x = static_cast<int32_t>(cx);
                p->radial_center_y = static_cast<int32_t>(cy);
                p->radial_shift = static_cast<int32_t>(std::min(shift, 62.0f));
                radial_profile(grid, res.input_width, res.input_height, p->radial_shift, p);
            }
        }

        p->interp_max_weight_th = tuning.interp_max_weight_th;
        p->short_blur_sow_th = tuning.short_blur_sow_th;
        p->short_blur_power = tuning.short_blur_power;
        p->motion_detector_gain = tuning.motion_detector_gain;
        p->motion_detector_power = tuning.motion_detector_power;
        p->signal_detector_power = tuning.signal_detector_power;
        p->signal_detector_gain = tuning.signal_detector_gain;
        p->max_snr_quantization_th = tuning.max_snr_quantization_th;
        p->max_snr_enable = 1;
        p->motion_short_g_th = round_int(static_cast<float>(tuning.motion_short_g_th_factor) / R * 32.0f);
        const int32_t m =
            round_int(1024.0f / (R + 1.0f) * (static_cast<float>(tuning.max_snr_long_only_blend_factor) / 1024.0f + R));
        const int64_t S = static_cast<int64_t>(std::floor(static_cast<float>(tuning.max_saturation_val) / R)) * 32;
        const int64_t q = std::min<int64_t>(std::max(tuning.max_snr_quantization_th, 0), S - 100);
        const int64_t d = static_cast<int64_t>(std::floor(static_cast<double>(1024 - m) * 1024.0 / 65536.0)) + 1;
        const int64_t u = (S - d - q) / 10;
        const auto word = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, kInt32Min, kInt32Max)); };
        p->max_snr_x[0] = word(q);
        p->max_snr_x[1] = word(q + d);
        p->max_snr_x[2] = word(S - u);
        p->max_snr_x[3] = word(S);
        p->max_snr_y[0] = 0;
        p->max_snr_y[1] = 1024 - m;
        p->max_snr_y[2] = 1024 - m;
        // d is never 0 for m up to 1024; guard it and u all the same (a flat segment has no slope).
        p->max_snr_slope[0] = d != 0 ? word(static_cast<int64_t>(
                                           std::floor(static_cast<double>(1024 - m) * 1024.0 / static_cast<double>(d))))
                                     : 0;
        p->max_snr_slope[1] = 0;
        p->max_snr_slope[2] =
            u != 0 ? word(static_cast<int64_t>(std::ceil(static_cast<double>(m) * 1024.0 / static_cast<double>(u))))
                   : 0;

        p->non_reference_code_mask = id == 10 ? 0xFFF0 : 0x00F0;
        p->interp_config = 15;
        p->horizontal_enable = id == 4 || id == 5 ? 0 : 1;
        p->vertical_enable = id == 6 || id == 7 ? 0 : 1;

        const uint32_t other_green_mask = id == 10 ? 0x6660u : 0x0060u;
        for (int32_t c = 0; c < 16; ++c)
        {
            int32_t lists[3][9];
            size_t counts[3] = {};
            for (auto &list : lists)
            {
                std::fill(std::begin(list), std::end(list), kEmptySlot);
            }
            const auto append = [&](size_t list, int32_t w) {
                if (counts[list] < 9)
                {
                    lists[list][counts[list]++] = w;
                }
            };
            const int32_t *first = std::find(code, code + 16, c);
            if (first != code + 16)
            {
                const int32_t pr = static_cast<int32_t>(first - code) / 4;
                const int32_t pc = static_cast<int32_t>(first - code) % 4;
                const int32_t colour = c % 4;
                const auto scan = [&](auto &&visit) {
                    for (int32_t wr = 0; wr < 5; ++wr)
                    {
                        for (int32_t wc = 0; wc < 5; ++wc)
                        {
                            const int32_t q_code = code[((pr + wr + 2) % 4) * 4 + (pc + wc + 2) % 4];
                            visit(q_code, 8 * wr + wc);
                        }
                    }
                };
                scan([&](int32_t q_code, int32_t w) {
                    if (q_code == 1 || q_code == 2)
                    {
                        append(1, w);
                    }
                    if ((other_green_mask >> q_code) & 1u)
                    {
                        append(2, w);
                    }
                    if (q_code == colour)
                    {
                        append(0, w);
                    }
                });
                if ((colour == 1 || colour == 2) && counts[0] == 0)
                {
                    const int32_t other = colour == 1 ? 2 : 1;
                    scan([&](int32_t q_code, int32_t w) {
                        if (q_code == other)
                        {
                            append(0, w);
                        }
                    });
                }
            }
            std::copy_n(lists[0], 9, p->same_colour_taps[c]);
            std::copy_n(lists[1], 9, p->reference_green_taps[c]);
            std::copy_n(lists[2], 9, p->other_green_taps[c]);
            const tap_offsets &offsets = neighbour_offsets(id, c);
            for (size_t k = 0; k < 4; ++k)
            {
                p->neighbour_taps[c][k] = 8 * offsets[k][0] + 18 + offsets[k][1];
            }
        }
    }
};

} // namespace pal

KA_PAL_CLASS_KERNEL(sve_1_0, pal::PalKernel_sve_1_0, pal::ka_pal_sve_1_0_output)
