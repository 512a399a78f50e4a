// The tnr7_spatial_1_0 kernel class: strengths and IIR powers of the spatial denoise, the coefficient of the
// tuned noise-model radius and the block's fixed tables.
#include "pal/kernels/ka_pal_tnr7.h"

#include "pal/ka_pal_class_kernel.h"
#include "pal/ka_pal_convert.h"
#include "pal/ka_pal_inputs.h"

#include <algorithm>
#include <cmath>

namespace pal
{

// Fills one record through two entries that write separate parts of it: entryA the fixed tables,
// the enable flag, the noise-model coefficient and the IIR powers, entryB the two strengths. Both
// first ask off, which clears the enable flag and ends the entry with success when the kernel is
// disabled or an input is missing. When the kernel is on, entryB leaves the enable flag alone, so
// the flag then comes from entryA.
class ka_pal_tnr7_spatial_1_0_output : public PalOutput<ka_pal_tnr7_spatial_1_0_params>
{
};

} // namespace pal

namespace
{

// ceil(k * 4095 / 17) for k = 1..16.
constexpr int32_t kLutPoints[16] = {241,  482,  723,  964,  1205, 1446, 1687, 1928,
                                    2168, 2409, 2650, 2891, 3132, 3373, 3614, 3855};

void write_fixed(ka_pal_tnr7_spatial_1_0_params *p)
{
    std::fill_n(p->fixed_lut_values, 16, 20);
    std::copy_n(kLutPoints, 16, p->fixed_lut_points);
    // The two ends of the axis are stored apart from the sixteen inner points; together they bound
    // 17 nearly equal pieces of 0..4095.
    p->fixed_lut_first_point = 0;
    p->fixed_lut_last_point = 4095;
    // 723 and 3132 are also the third and thirteenth entries of kLutPoints.
    p->fixed_thresholds[0] = 723;
    p->fixed_thresholds[1] = 3132;
    p->fixed_thresholds[2] = 723;
    p->fixed_thresholds[3] = 3132;
    std::fill_n(p->fixed_gains, 3, 128);
    p->fixed_clip = 1023;
}

} // namespace

// -8 / ln(r / 511) rounded and clamped to 0..511; a radius outside 0..511 gives 0.
int32_t ka_pal_tnr7_noise_model_coeff(int32_t radius)
{
    // The logarithm needs a radius above 0; the result 0 is also the limit of the formula as the
    // radius nears 0.
    if (radius <= 0 || radius > 511)
    {
        return 0;
    }
    // ln(1) is 0, so the division would give minus infinity here, while radii just below 511 head
    // for plus infinity and the upper limit.
    if (radius == 511)
    {
        return 511;
    }
    // Radius 256 gives -8 / -0.691 = 11.57, stored as 12. The curve is steep near the end: 503
    // gives 507, and from 504 on the result is held at 511.
    const auto x = static_cast<float>(-8.0 / std::log(radius / 511.0));
    return ka_pal_round_to<int32_t>(x, 0, 511);
}

namespace pal
{

class PalKernel_tnr7_spatial_1_0 : public PalClassKernel<PalKernel_tnr7_spatial_1_0, ka_pal_tnr7_spatial_1_0_output,
                                                         ka_pal_kernel_of("tnr7_spatial_1_0")>
{
  public:
    static Table pacs()
    {
        return Table{{
            {&PalKernel_tnr7_spatial_1_0::entryA, nullptr},
            {&PalKernel_tnr7_spatial_1_0::entryB, &PalKernel_tnr7_spatial_1_0::alwaysChanged},
        }};
    }

    int32_t entryA(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_tnr7_spatial_1_0_input *in,
                   PalOutputObject *output)
    {
        ka_pal_tnr7_spatial_1_0_params *p = payloadOf(output);
        if (p == nullptr)
        {
            return -1;
        }
        // An off block counts as success. The test comes before write_fixed, so the tables and
        // powers then keep what the record held.
        if (off(run_kernel, in, p))
        {
            return 0;
        }
        write_fixed(p);
        p->enable = in->enable;
        p->noise_model_coeff = ka_pal_tnr7_noise_model_coeff(in->noise_model_radius);
        p->iir_luma_power = in->iir_luma_power;
        p->iir_chroma_power = in->iir_chroma_power;
        return 0;
    }

    int32_t entryB(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_tnr7_spatial_1_0_input *in,
                   PalOutputObject *output)
    {
        ka_pal_tnr7_spatial_1_0_params *p = payloadOf(output);
        if (p == nullptr)
        {
            return -1;
        }
        if (off(run_kernel, in, p))
        {
            return 0;
        }
        // Copied without a clamp, so the tuning has to supply values in range.
        p->luma_strength = in->luma_strength;
        p->chroma_strength = in->chroma_strength;
        return 0;
    }

  private:
    // p is written without a check, so callers test the payload first. A missing input is logged
    // but handled like a disabled kernel: the enable flag goes to 0 and the other fields stay
    // untouched.
    static bool off(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_tnr7_spatial_1_0_input *in,
                    ka_pal_tnr7_spatial_1_0_params *p)
    {
        if (run_kernel == nullptr || in == nullptr)
        {
            ka_log_write(0,
                         "REZIR: ERROR: Mandatory parameters missing. tnr7_spatial_1_0 uses defaults. Pal inputs: "
                         "run_kernels: %p, tnr7_spatial_1_0: %p",
                         static_cast<const void *>(run_kernel), static_cast<const void *>(in));
            p->enable = 0;
            return true;
        }
        if (run_kernel->enable == 0)
        {
            p->enable = 0;
            return true;
        }
        return false;
    }
};

} // namespace pal

KA_PAL_CLASS_KERNEL(tnr7_spatial_1_0, pal::PalKernel_tnr7_spatial_1_0, pal::ka_pal_tnr7_spatial_1_0_output)
