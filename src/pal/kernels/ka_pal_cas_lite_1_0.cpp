// The light adaptive sharpening kernel class: the full kernel's metrics, noise model and calibration gain on a
// smaller record with a five-coefficient unsharp kernel.
#include "pal/kernels/ka_pal_cas.h"

#include "pal/fixed/ka_pal_output_setters.h"
#include "pal/ka_pal_class_kernel.h"
#include "pal/ka_pal_inputs.h"

#include <algorithm>

namespace
{

struct ka_pal_cas_lite_1_0_params
{
    int32_t cas_enable;
    int32_t fixed_1;
    int32_t fixed_2;
    int32_t noise_model[16];
    int32_t fixed_19;
    int32_t calibration_gain;
    int32_t metrics[5];
    int32_t unsharp_center;
    int32_t unsharp_ring[4];
    int32_t sharpening_power_edges;
    int32_t alfa_os;
    int32_t alfa_us;
    int32_t os_us_delta_compression_threshold;
    int32_t os_us_delta_compression_factor;
};
static_assert(offsetof(ka_pal_cas_lite_1_0_params, metrics) == 84);
static_assert(offsetof(ka_pal_cas_lite_1_0_params, unsharp_center) == 104);
static_assert(sizeof(ka_pal_cas_lite_1_0_params) == 144);

struct preset
{
    int32_t center;
    int32_t ring[4];
};
constexpr preset presets[22] = {
    {6780, {6, -27, -18, -7}},  {6583, {-5, 27, 18, 7}},    {5980, {-2, 26, 19, 7}},   {5775, {-3, 28, 19, 6}},
    {6583, {3, -27, -19, -5}},  {6384, {-2, 27, 19, 5}},    {5359, {1, -27, -20, -6}}, {6183, {1, -27, -19, -5}},
    {6384, {2, -28, -18, -5}},  {6236, {-2, 28, 19, 5}},    {6583, {1, -28, -18, -4}}, {7168, {-8, 28, 17, 7}},
    {6583, {1, -28, -18, -4}},  {7168, {0, -28, -18, -2}},  {6464, {0, 28, 18, 2}},    {6780, {-8, 28, 17, 8}},
    {6975, {7, -27, -18, -7}},  {7168, {-2, -28, -18, -1}}, {6780, {8, -28, -17, -8}}, {6780, {4, 27, 19, 1}},
    {6183, {-3, -29, -19, -1}}, {7168, {10, -28, -17, -8}},
};

} // namespace

namespace pal
{

class ka_pal_cas_lite_1_0_output : public PalOutput<ka_pal_cas_lite_1_0_params>
{
};

class PalKernel_cas_lite_1_0
    : public PalClassKernel<PalKernel_cas_lite_1_0, ka_pal_cas_lite_1_0_output, ka_pal_kernel_of("cas_lite_1_0")>
{
  public:
    static Table pacs()
    {
        return Table{{
            {&PalKernel_cas_lite_1_0::ka_pac_compute_cas_lite_1_0_stream_constant, nullptr},
            {&PalKernel_cas_lite_1_0::ka_pac_compute_cas_lite_1_0_per_frame, &PalKernel_cas_lite_1_0::alwaysChanged},
        }};
    }

    int32_t ka_pac_compute_cas_lite_1_0_stream_constant(const ka_isp_vyr_run_kernels *run_kernel,
                                                        const ka_pal_cas_lite_input *tuning,
                                                        const ka_pal_sharpening_setting_input *,
                                                        PalOutputObject *output)
    {
        ka_pal_cas_lite_1_0_params *p = nullptr;
        if (!ready(run_kernel, tuning, output, &p))
        {
            return p == nullptr ? -1 : 0;
        }
        ka_pal_set_output_defaults_cas_lite_1_0(p);
        return 0;
    }

    int32_t ka_pac_compute_cas_lite_1_0_per_frame(const ka_isp_vyr_run_kernels *run_kernel,
                                                  const ka_pal_cas_lite_input *tuning,
                                                  const ka_pal_sharpening_setting_input *, PalOutputObject *output)
    {
        ka_pal_cas_lite_1_0_params *p = nullptr;
        if (!ready(run_kernel, tuning, output, &p))
        {
            return p == nullptr ? -1 : 0;
        }
        const ka_isp_vyr_resolution_info &h = *run_kernel->resolution_history;
        frame_width = static_cast<uint32_t>(h.output_width);
        frame_height = static_cast<uint32_t>(h.output_height);
        p->cas_enable = tuning->enable;
        p->fixed_1 = 1;
        p->fixed_2 = 0;
        ka_pal_cas_noise_model(*tuning, p->noise_model);
        p->fixed_19 = 128;
        p->calibration_gain =
            ka_pal_cas_frame_terms(h.output_width, h.output_height, tuning->self_calibration).calibration_gain;
        ka_pal_cas_metric_words(*tuning, p->metrics);
        if (tuning->unsharpm_manual_kernel_enable != 0)
        {
            p->unsharp_center = std::clamp(tuning->unsharpm_manual_kernel1, 0, 16383);
            std::copy(tuning->unsharpm_manual_kernel7, tuning->unsharpm_manual_kernel7 + 4, p->unsharp_ring);
        }
        else
        {
            const preset &row = presets[std::clamp(tuning->unsharpm_radius, 0, 21)];
            p->unsharp_center = std::clamp(row.center, 0, 16383);
            std::copy(row.ring, row.ring + 4, p->unsharp_ring);
        }
        p->sharpening_power_edges = tuning->sharpening_power_edges;
        p->alfa_os = tuning->alfa_os;
        p->alfa_us = tuning->alfa_us;
        p->os_us_delta_compression_threshold = tuning->os_us_delta_compression_threshold;
        p->os_us_delta_compression_factor = tuning->os_us_delta_compression_factor;
        return 0;
    }

    uint32_t frame_width = 0;
    uint32_t frame_height = 0;
    uint32_t unused[3] = {};

  private:
    // False when the entry has nothing to compute: no payload, or the kernel missing (the default table with
    // words 0 ... 2 cleared) or disabled (only words 0 ... 2 cleared).
    static bool ready(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_cas_lite_input *tuning,
                      PalOutputObject *output, ka_pal_cas_lite_1_0_params **p)
    {
        *p = payloadOf(output);
        if (*p == nullptr)
        {
            return false;
        }
        const bool missing = run_kernel == nullptr || tuning == nullptr || run_kernel->resolution_history == nullptr;
        if (missing)
        {
            ka_pal_set_output_defaults_cas_lite_1_0(*p);
        }
        if (missing || run_kernel->enable == 0)
        {
            (*p)->cas_enable = (*p)->fixed_1 = (*p)->fixed_2 = 0;
            return false;
        }
        return true;
    }
};

} // namespace pal

KA_PAL_CLASS_KERNEL(cas_lite_1_0, pal::PalKernel_cas_lite_1_0, pal::ka_pal_cas_lite_1_0_output)
