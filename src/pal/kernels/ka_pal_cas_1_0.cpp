// The adaptive sharpening kernel class: the frame geometry, radial thresholds and fixed words once per stream,
// and every frame the unsharp kernel (a preset by radius or the tuning's own), the metrics, the noise model and
// the radial fall-off.
#include "pal/kernels/ka_pal_cas.h"

#include "pal/ka_pal_class_kernel.h"
#include "pal/ka_pal_inputs.h"

#include <algorithm>
#include <cmath>

namespace
{

struct ka_pal_cas_1_0_params
{
    int32_t cas_enable;
    int32_t half_width;
    int32_t half_height;
    int32_t fixed_3[2];
    int32_t fixed_5[16];
    int32_t radius_log2;
    int32_t noise_model[16];
    int32_t fixed_38;
    int32_t calibration_gain;
    int32_t fixed_40[257];
    int32_t metrics[5];
    int32_t unsharp_kernel[15];
    int32_t fixed_317[11];
    int32_t radial_start;
    int32_t power_radial_multiply;
    int32_t radial_slope;
    int32_t sharpening_power_texture;
    int32_t sharpening_power_edges;
    int32_t fixed_333[10];
    int32_t alfa_os;
    int32_t alfa_us;
    int32_t fixed_345[4];
    int32_t area_low;
    int32_t area_slope;
    int32_t unused;
};
static_assert(offsetof(ka_pal_cas_1_0_params, calibration_gain) == 156);
static_assert(offsetof(ka_pal_cas_1_0_params, metrics) == 1188);
static_assert(offsetof(ka_pal_cas_1_0_params, radial_start) == 1312);
static_assert(offsetof(ka_pal_cas_1_0_params, area_low) == 1396);
static_assert(sizeof(ka_pal_cas_1_0_params) == 1408);

constexpr int32_t fixed_317[11] = {0, 10, 20, 95, 120, 32, 63, 63, 410, 0, -205};
constexpr int32_t fixed_333[10] = {107, 150, 48, 32, 32, 100, 10, 21, 15, 31};
constexpr int32_t fixed_345[4] = {124, 410, 20, 75};

// Unsharp kernels by radius, in record order.
constexpr int32_t presets[22][15] = {
    {104, -15, 8, 13, 8, 3, 0, 1, 1, 1, 2, 1, 1, 1, 0},  {100, -15, 8, 14, 8, 3, 0, 1, 1, 1, 2, 1, 1, 1, 0},
    {96, -14, 8, 14, 8, 3, 0, 1, 1, 1, 2, 1, 1, 1, 0},   {84, -14, 9, 14, 9, 3, 0, 1, 1, 1, 2, 1, 1, 1, 0},
    {104, -13, 9, 14, 9, 3, 0, 1, 1, 0, 1, 1, 0, 0, 0},  {96, -13, 9, 14, 9, 3, 0, 1, 1, 0, 1, 1, 1, 0, 0},
    {88, -13, 9, 14, 9, 3, 0, 1, 1, 1, 2, 1, 1, 0, 0},   {100, -12, 9, 14, 9, 3, 0, 1, 1, 0, 1, 1, 0, 0, 0},
    {100, -12, 10, 14, 9, 2, 0, 1, 1, 0, 1, 1, 0, 0, 0}, {100, -12, 10, 14, 9, 3, 0, 1, 1, 0, 1, 1, 0, 0, 0},
    {104, -11, 10, 14, 9, 2, 0, 1, 0, 0, 1, 1, 0, 0, 0}, {108, -16, 8, 13, 8, 3, 0, 1, 1, 1, 2, 1, 1, 1, 0},
    {104, -11, 10, 14, 9, 2, 0, 1, 0, 0, 1, 1, 0, 0, 0}, {112, -10, 11, 14, 9, 2, 0, 0, 0, 0, 1, 0, 0, 0, 0},
    {101, -10, 11, 14, 9, 2, 0, 0, 0, 0, 1, 0, 0, 0, 0}, {108, -17, 7, 13, 8, 3, 0, 1, 1, 1, 2, 2, 1, 1, 0},
    {112, -16, 7, 13, 8, 3, 0, 1, 1, 1, 2, 1, 1, 1, 0},  {108, -10, 11, 15, 9, 2, 0, 0, 0, 0, 1, 0, 0, 0, 0},
    {108, -17, 7, 13, 8, 3, 0, 1, 1, 1, 2, 2, 1, 1, 0},  {104, -9, 11, 15, 9, 2, 0, 0, 0, 0, 1, 0, 0, 0, 0},
    {100, -9, 12, 15, 9, 2, 0, 0, 0, 0, 1, 0, 0, 0, 0},  {112, -18, 7, 13, 8, 3, 0, 1, 1, 1, 2, 2, 1, 1, 0},
};

} // namespace

namespace pal
{

class ka_pal_cas_1_0_output : public PalOutput<ka_pal_cas_1_0_params>
{
};

class PalKernel_cas_1_0 : public PalClassKernel<PalKernel_cas_1_0, ka_pal_cas_1_0_output, ka_pal_kernel_of("cas_1_0")>
{
  public:
    static Table pacs()
    {
        return Table{{
            {&PalKernel_cas_1_0::ka_pac_compute_cas_1_0_stream_constant, nullptr},
            {&PalKernel_cas_1_0::ka_pac_compute_cas_1_0_per_frame, &PalKernel_cas_1_0::alwaysChanged},
        }};
    }

    int32_t ka_pac_compute_cas_1_0_stream_constant(const ka_isp_vyr_run_kernels *run_kernel,
                                                   const ka_pal_cas_input *tuning,
                                                   const ka_pal_sharpening_setting_input *, PalOutputObject *output)
    {
        ka_pal_cas_1_0_params *p = nullptr;
        if (!ready(run_kernel, tuning, output, &p))
        {
            return p == nullptr ? -1 : 0;
        }
        const ka_isp_vyr_resolution_info &h = *run_kernel->resolution_history;
        frame_width = static_cast<uint32_t>(h.output_width);
        frame_height = static_cast<uint32_t>(h.output_height);
        const ka_pal_cas_frame f = ka_pal_cas_frame_terms(h.output_width, h.output_height, tuning->self_calibration);
        frame_radius = static_cast<uint32_t>(f.frame_radius);
        const int64_t r = f.frame_radius;
        const auto a = static_cast<int32_t>(std::floor(static_cast<float>(r * tuning->power_radial_th) / 255.0f));
        const auto b = static_cast<int32_t>(std::floor(static_cast<float>(r * tuning->power_radial_high_th) / 255.0f));
        const int32_t low = std::max(a, 0) < b - 1 ? std::max(a, 0) : b - 1;
        radial_low = static_cast<uint32_t>(low);
        radial_high = static_cast<uint32_t>(std::min<int64_t>(std::max(low + 1, b), r));

        p->cas_enable = run_kernel->enable;
        p->half_width = f.half_width;
        p->half_height = f.half_height;
        p->calibration_gain = f.calibration_gain;
        p->area_low = f.area_low;
        p->area_slope = f.area_slope;
        p->radius_log2 = f.radius_log2;
        std::fill(std::begin(p->fixed_3), std::end(p->fixed_3), 0);
        std::fill(std::begin(p->fixed_5), std::end(p->fixed_5), 64);
        p->fixed_38 = 128;
        std::fill(std::begin(p->fixed_40), std::end(p->fixed_40), 0);
        p->metrics[2] = 6;
        std::copy(std::begin(fixed_317), std::end(fixed_317), p->fixed_317);
        std::copy(std::begin(fixed_333), std::end(fixed_333), p->fixed_333);
        std::copy(std::begin(fixed_345), std::end(fixed_345), p->fixed_345);
        return 0;
    }

    int32_t ka_pac_compute_cas_1_0_per_frame(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_cas_input *tuning,
                                             const ka_pal_sharpening_setting_input *, PalOutputObject *output)
    {
        ka_pal_cas_1_0_params *p = nullptr;
        if (!ready(run_kernel, tuning, output, &p))
        {
            return p == nullptr ? -1 : 0;
        }
        const int32_t *kernel = tuning->unsharpm_manual_kernel_enable == 1
                                    ? tuning->unsharpm_manual_kernel_coeffs
                                    : presets[std::clamp(tuning->unsharpm_radius, 0, 21)];
        std::copy(kernel, kernel + 15, p->unsharp_kernel);
        ka_pal_cas_metric_words(*tuning, p->metrics);
        ka_pal_cas_noise_model(*tuning, p->noise_model);
        p->power_radial_multiply = tuning->power_radial_multiply;
        p->sharpening_power_texture = tuning->sharpening_power_texture;
        p->sharpening_power_edges = tuning->sharpening_power_edges;
        p->alfa_os = tuning->alfa_os;
        p->alfa_us = tuning->alfa_us;
        const auto low = static_cast<int32_t>(radial_low), high = static_cast<int32_t>(radial_high);
        p->radial_start = std::clamp(low, 0, 8192);
        // Coinciding thresholds leave no fall-off to spread the power over: no slope.
        p->radial_slope =
            high == low ? 0
                        : ka_pal_clamp_to_field<int32_t>(std::floor(static_cast<float>(tuning->power_radial_multiply) /
                                                                    static_cast<float>(int64_t{high} - low) * 64.0f),
                                                         0, 255);
        return 0;
    }

    uint32_t frame_width = 0;
    uint32_t frame_height = 0;
    uint32_t frame_radius = 0;
    uint32_t radial_low = 0;
    uint32_t radial_high = 0;

  private:
    static bool ready(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_cas_input *tuning, PalOutputObject *output,
                      ka_pal_cas_1_0_params **p)
    {
        *p = payloadOf(output);
        if (*p == nullptr)
        {
            return false;
        }
        if (run_kernel == nullptr || tuning == nullptr || run_kernel->resolution_history == nullptr ||
            run_kernel->enable == 0)
        {
            (*p)->cas_enable = 0;
            return false;
        }
        return true;
    }
};

} // namespace pal

KA_PAL_CLASS_KERNEL(cas_1_0, pal::PalKernel_cas_1_0, pal::ka_pal_cas_1_0_output)
