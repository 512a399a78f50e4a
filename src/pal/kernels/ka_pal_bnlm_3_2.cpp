// The bnlm_3_2 kernel: the default record first, then the shared denoise computation with the level, tone and
// side-record adaptations, into a work record copied clamped into the payload.
#include "pal/fixed/ka_pal_output_setters.h"
#include "pal/ka_pal_class_kernel.h"
#include "pal/ka_pal_inputs.h"
#include "pal/kernels/ka_pal_bnlm_3.h"

#include <algorithm>
#include <cstring>

namespace pal
{
// Runs the denoise computation shared with bnlm_3_0 as a two-step kernel, with the adaptations
// switched on. Both steps first go through start, which settles the cases without a computation:
// no payload, no tuning, or a disabled run. Otherwise the first step writes the default record,
// and the second computes in a local copy of the payload and writes the finished result back.
class ka_pal_bnlm_3_2_output : public PalOutput<ka_pal_bnlm_3_2_params>
{
};
} // namespace pal

class PalKernel_bnlm_3_2
    : public pal::PalClassKernel<PalKernel_bnlm_3_2, pal::ka_pal_bnlm_3_2_output, ka_pal_kernel_of("bnlm_3_2")>
{
  public:
    static Table pacs()
    {
        // The dynamic step starts from the payload's present content, so the default record has to
        // be written before it.
        return Table{{
            {&PalKernel_bnlm_3_2::ka_pac_compute_bnlm_3_2_stream_constant, nullptr},
            {&PalKernel_bnlm_3_2::ka_pac_compute_bnlm_3_2_dynamic, &PalKernel_bnlm_3_2::alwaysChanged},
        }};
    }

    int32_t ka_pac_compute_bnlm_3_2_stream_constant(
        const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_bnlm_input *bnlm, const ka_pal_bnlm_plc_input *,
        const ka_pal_wb_gains_input *, void *, const ka_pal_shading_table_input *, const ka_pal_luma_coefs_input *,
        const ka_pal_ccm_gains_input *, const ka_pal_nr_setting_input *, const ka_pal_sve_input *,
        const ka_pal_exposure_input *, void *, const ka_pal_dol_input *, void *, void *, pal::PalOutputObject *output)
    {
        ka_pal_bnlm_3_2_params *p = nullptr;
        // The test is on p, not on status: start returns 0 both when the work is done and when it
        // should go on.
        if (const int32_t status = start(run_kernel, bnlm, output, &p); p == nullptr)
        {
            return status;
        }
        // The setter of bnlm_3_1 fits here because both record names are aliases of the same
        // 360-word struct.
        ka_pal_set_output_defaults_bnlm_3_1(p);
        return 0;
    }

    int32_t ka_pac_compute_bnlm_3_2_dynamic(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_bnlm_input *bnlm,
                                            const ka_pal_bnlm_plc_input *plc, const ka_pal_wb_gains_input *wb_gains,
                                            void *w6, const ka_pal_shading_table_input *shading,
                                            const ka_pal_luma_coefs_input *, const ka_pal_ccm_gains_input *,
                                            const ka_pal_nr_setting_input *nr, const ka_pal_sve_input *noise_model,
                                            const ka_pal_exposure_input *exposure, void *w12,
                                            const ka_pal_dol_input *dol, void *w18, void *w20,
                                            pal::PalOutputObject *output)
    {
        ka_pal_bnlm_3_2_params *p = nullptr;
        if (const int32_t status = start(run_kernel, bnlm, output, &p); p == nullptr)
        {
            return status;
        }
        // The ten values fill the leading members by position; the adaptation members after them
        // start out false or null and are set by name below.
        ka_pal_bnlm_3_args args{run_kernel, bnlm, wb_gains, w6, shading, nr, noise_model, exposure, w12, dol};
        args.adaptive = true;
        args.plc = plc;
        args.w18 = w18;
        args.w20 = w20;
        ka_pal_bnlm_3_params work;
        // Seeding the copy lets any word the computation does not write keep its payload value;
        // work is uninitialised until then.
        std::memcpy(&work, p, sizeof work);
        ka_pal_bnlm_3_compute(args, &work);
        // The computation ends with its clamp, so the payload never holds intermediate or
        // out-of-range words.
        std::memcpy(p, &work, sizeof work);
        return 0;
    }

  private:
    // The payload to compute into, or null with the step's result: -1 without an output, 0 after the default
    // record (no tuning) or the disabled one.
    static int32_t start(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_bnlm_input *bnlm,
                         pal::PalOutputObject *output, ka_pal_bnlm_3_2_params **params)
    {
        *params = nullptr;
        ka_pal_bnlm_3_2_params *p = payloadOf(output);
        if (p == nullptr)
        {
            return -1;
        }
        // This test comes before the disabled case, which reads bnlm->bayer_fmt. A disabled run
        // without tuning therefore gets the default record, not the zeroed one.
        if (bnlm == nullptr)
        {
            ka_pal_set_output_defaults_bnlm_3_1(p);
            return 0;
        }
        // A null run_kernel counts as enabled and is passed on to the computation.
        if (run_kernel != nullptr && run_kernel->enable == 0)
        {
            std::memset(p, 0, sizeof *p);
            // Word 0 stays within 0 to 3 even when disabled: a bayer_fmt of 5 is stored as 3, and
            // -1 as 0. Apart from this word and the next, the record is zero.
            p->words[0] = std::clamp(bnlm->bayer_fmt, 0, 3);
            p->words[1] = 1;
            return 0;
        }
        *params = p;
        return 0;
    }
};

KA_PAL_CLASS_KERNEL(bnlm_3_2, PalKernel_bnlm_3_2, pal::ka_pal_bnlm_3_2_output)
