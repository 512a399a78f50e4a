// The xnr_5_2 kernel: the XNR5 computation without the normalisation shift, with the gamma, IR-model and tone
// adaptations of the chroma weights, its local-contrast and band-power words, and a two-word bypass record.
#include "pal/fixed/ka_pal_output_setters.h"
#include "pal/ka_pal_class_kernel.h"
#include "pal/ka_pal_convert.h"
#include "pal/ka_pal_inputs.h"
#include "pal/kernels/ka_pal_xnr_5.h"

#include <algorithm>
#include <iterator>

namespace pal
{

class ka_pal_xnr_5_2_output : public PalOutput<ka_pal_xnr_5_2_params>
{
};

namespace
{

// staticStep writes these as they stand; the computation in mainStep leaves them alone.
constexpr int32_t fixed_coefs[12] = {1624, 1215, 386, -166, -199, 629, 592, 491, 351, 206, 86, 8};

// Fills payload words outside p->xnr from the tuning alone. Only the slopes are computed and
// limited; the tuned words are copied as they are.
void write_local_contrast(const ka_pal_xnr_5_2_input &in, ka_pal_xnr_5_2_params *p)
{
    std::copy(std::begin(in.hf_lcs_cu_x), std::end(in.hf_lcs_cu_x), p->hf_lcs_cu_x);
    std::copy(std::begin(in.hf_lcs_cu_y), std::end(in.hf_lcs_cu_y), p->hf_lcs_cu_y);
    for (int k = 0; k < 5; ++k)
    {
        // The curve ends at 255; two equal knots make a flat piece.
        const int32_t next_y = k < 4 ? in.hf_lcs_cu_y[k + 1] : 255;
        // Subtracting in 64 bits keeps knots that lie far apart from overflowing. The last piece
        // reads hf_lcs_cu_x[5], so x needs six knots, while y has its end fixed at 255.
        const int64_t run = int64_t{in.hf_lcs_cu_x[k + 1]} - in.hf_lcs_cu_x[k];
        const double rise = 16.0 * (static_cast<double>(next_y) - in.hf_lcs_cu_y[k]);
        // Slopes are in sixteenths: from (0, 0) to (50, 100) the rise is 1600 and the run 50,
        // which gives 32, a slope of 2. The limits hold the steepness to about 32 either way, and
        // the test on run avoids a division by zero.
        p->hf_lcs_cu_slope[k] = run == 0 ? 0 : ka_pal_round_to<int32_t>(rise / static_cast<double>(run), -512, 511);
    }
    p->hf_lcs_bypass = in.hf_lcs_bypass;
    p->hf_lcs_thresh_high = in.hf_lcs_thresh_high;
    p->hf_lcs_thresh_low = in.hf_lcs_thresh_low;
    p->hf_lcs_fixed_value = 3;
    p->hf_lcs_ylocal_size = in.hf_lcs_ylocal_size;
    p->hf_lcs_chm_size = in.hf_lcs_chm_size;
    p->vlf_power_uv = in.vlf_power_uv;
    p->vlf_power_y = in.vlf_power_y;
    p->lf_power_uv = in.lf_power_uv;
    p->lf_power_y = in.lf_power_y;
    p->mf_power_uv = in.mf_power_uv;
    p->mf_power_y = in.mf_power_y;
    // HF supplies only a chroma power and VHF only a luma power.
    p->hf_power_uv = in.hf_power_uv;
    p->vhf_power_y = in.vhf_power_y;
}

} // namespace

// staticStep has to run before mainStep for a full record, because the filter levels, fixed tables
// and fixed_coefs come from it. With multi-exposure on, both steps go on even when the kernel is
// disabled; the static configuration then sets the top bypass word.
class PalKernel_xnr_5_2 : public PalClassKernel<PalKernel_xnr_5_2, ka_pal_xnr_5_2_output, ka_pal_kernel_of("xnr_5_2")>
{
  public:
    static Table pacs()
    {
        return Table{{
            {&PalKernel_xnr_5_2::staticStep, nullptr},
            {&PalKernel_xnr_5_2::mainStep, &PalKernel_xnr_5_2::alwaysChanged},
        }};
    }

    int32_t staticStep(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_shading_table_input *,
                       const ka_pal_xnr_5_2_input *tuning, const ka_pal_xnr_5_2_plc_input *, void *color_filter,
                       const ka_pal_exposure_input *, const ka_pal_wb_gains_input *, const ka_pal_dol_input *dol,
                       void *exposure_mode, void *, void *, PalOutputObject *output)
    {
        ka_pal_xnr_5_2_params *p = nullptr;
        if (const int32_t status = start(run_kernel, dol, color_filter, exposure_mode, output, &p); p == nullptr)
        {
            return status;
        }
        // With multi-exposure on the tuning may still be missing; the main step then refuses the run.
        if (tuning == nullptr || (!ka_pal_xnr5_multi_exposure_on(dol) && run_kernel->enable == 0))
        {
            // With multi-exposure on, this branch is reached only when the tuning is null, and the
            // record is then left as it was. With it off, the disabled record is written.
            if (!ka_pal_xnr5_multi_exposure_on(dol))
            {
                ka_pal_set_output_disabled_xnr_5_2(p);
            }
            return 0;
        }
        ka_pal_xnr5_set_static_config(run_kernel, tuning, &p->xnr);
        std::copy(std::begin(fixed_coefs), std::end(fixed_coefs), p->fixed_coefs);
        return 0;
    }

    int32_t mainStep(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_shading_table_input *shading,
                     const ka_pal_xnr_5_2_input *tuning, const ka_pal_xnr_5_2_plc_input *plc, void *color_filter,
                     const ka_pal_exposure_input *exposure, const ka_pal_wb_gains_input *wb_gains,
                     const ka_pal_dol_input *dol, void *exposure_mode, void *ir_model, void *tone,
                     PalOutputObject *output)
    {
        ka_pal_xnr_5_2_params *p = nullptr;
        if (const int32_t status = start(run_kernel, dol, color_filter, exposure_mode, output, &p); p == nullptr)
        {
            return status;
        }
        // With multi-exposure on, a null tuning passes this test and is caught by
        // ka_pal_xnr5_compute, which returns -1 before it writes anything.
        if (!ka_pal_xnr5_multi_exposure_on(dol) && (run_kernel->enable == 0 || tuning == nullptr))
        {
            ka_pal_set_output_disabled_xnr_5_2(p);
            return 0;
        }
        ka_pal_xnr5_sources sources;
        sources.plc = plc;
        sources.shading = shading;
        sources.color_filter = color_filter;
        sources.exposure = exposure;
        sources.wb_gains = wb_gains;
        sources.dol = dol;
        sources.exposure_mode = exposure_mode;
        sources.ir_model = ir_model;
        sources.tone = tone;
        // The status has to be tested before write_local_contrast, which dereferences the tuning:
        // a null one ends here with -1. The false is the shift flag, which xnr_5_1 passes as true.
        if (const int32_t status = ka_pal_xnr5_compute(run_kernel, tuning, sources, &p->xnr, false); status != 0)
        {
            return status;
        }
        write_local_contrast(*tuning, p);
        return 0;
    }

  private:
    // The tests both steps make first; the payload comes back only when the step goes on.
    static int32_t start(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_dol_input *dol,
                         const void *color_filter, const void *exposure_mode, PalOutputObject *output,
                         ka_pal_xnr_5_2_params **p)
    {
        ka_pal_xnr_5_2_params *payload = payloadOf(output);
        if (payload == nullptr)
        {
            return -1;
        }
        // A missing run kernel gives the disabled record and status 0, so the steps may read
        // run_kernel freely once they hold a payload.
        if (run_kernel == nullptr)
        {
            ka_pal_set_output_disabled_xnr_5_2(payload);
            return 0;
        }
        // Here the missing records are an error and nothing is written; xnr_5_1 returns 0 in the
        // same case and keeps its last record.
        if (ka_pal_xnr5_multi_exposure_on(dol) && (color_filter == nullptr || exposure_mode == nullptr))
        {
            return -1;
        }
        *p = payload;
        return 0;
    }
};

} // namespace pal

KA_PAL_CLASS_KERNEL(xnr_5_2, pal::PalKernel_xnr_5_2, pal::ka_pal_xnr_5_2_output)
