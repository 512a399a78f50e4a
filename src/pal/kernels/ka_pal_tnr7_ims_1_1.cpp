// The tnr7_ims_1_1 kernel class: the IMS update controls, curves and out-of-bounds mask with a radial model
// around the centre of the history frame.
#include "pal/kernels/ka_pal_tnr7_ims.h"

#include "cipr/ka_log.h"
#include "pal/ka_pal_class_kernel.h"
#include "pal/ka_pal_inputs.h"

#include <algorithm>
#include <cmath>

namespace pal
{

class ka_pal_tnr7_ims_1_1_output : public PalOutput<ka_pal_tnr7_ims_1_1_params>
{
};

} // namespace pal

namespace
{

void write_defaults(ka_pal_tnr7_ims_1_1_params *p)
{
    ka_pal_tnr7_ims_common &c = p->common;
    c.enable = c.update_limit = c.update_coeff = c.do_update = 0;
    std::fill_n(c.d_ml, 16, 32);
    std::fill_n(c.d_slopes, 16, 4095);
    std::fill_n(c.d_top, 16, 0);
    std::fill_n(c.outofbounds, 16, 0);
    std::fill_n(c.d_ml_b, 16, 32);
    std::fill_n(c.d_slopes_b, 16, 4095);
    std::fill_n(c.d_top_b, 16, 0);
    p->gpu_mode = 0;
    p->radial_start = 512;
    p->radial_coeff = p->frame_center_y = p->frame_center_x = p->r_coeff = 0;
}

// 8192 over the distance of the frame corner from the centre; a 1 x 1 frame has its corner at the centre and 0.
int32_t r_coeff_of(int32_t center_y, int32_t center_x)
{
    const int64_t s = int64_t{center_y} * center_y + int64_t{center_x} * center_x;
    if (s <= 0)
    {
        return 0;
    }
    return static_cast<int32_t>(std::round(8192.0 / std::sqrt(static_cast<double>(s))));
}

} // namespace

class PalKernel_tnr7_ims_1_1 : public pal::PalClassKernel<PalKernel_tnr7_ims_1_1, pal::ka_pal_tnr7_ims_1_1_output,
                                                          ka_pal_kernel_of("tnr7_ims_1_1")>
{
  public:
    static Table pacs()
    {
        return Table{{
            {&PalKernel_tnr7_ims_1_1::entryA, nullptr},
            {&PalKernel_tnr7_ims_1_1::entryB, &PalKernel_tnr7_ims_1_1::alwaysChanged},
        }};
    }

    int32_t entryA(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_tnr7_ims_1_1_input *in,
                   pal::PalOutputObject *output)
    {
        ka_pal_tnr7_ims_1_1_params *p = payloadOf(output);
        if (p == nullptr)
        {
            return -1;
        }
        if (run_kernel != nullptr && in != nullptr && run_kernel->enable != 0 &&
            run_kernel->resolution_history == nullptr)
        {
            // The radial model needs the history frame; without it the record is the missing-parameter one.
            ka_log_write(0, "REZIR: ERROR: tnr7_ims_1_1: no resolution history, the record keeps its defaults.");
        }
        if (missing(run_kernel, in))
        {
            write_defaults(p);
            return 0;
        }
        if (run_kernel->enable == 0)
        {
            p->common.do_update = 0;
            p->gpu_mode = p->radial_start = p->radial_coeff = 0;
            p->frame_center_y = p->frame_center_x = p->r_coeff = 0;
            return 0;
        }
        ka_pal_tnr7_ims_write_a(p->common, *in);
        p->radial_start = in->radial_start;
        p->radial_coeff = in->radial_coeff;
        p->frame_center_y = run_kernel->resolution_history->output_height >> 1;
        p->frame_center_x = run_kernel->resolution_history->output_width >> 1;
        p->r_coeff = r_coeff_of(p->frame_center_y, p->frame_center_x);
        p->common.enable = in->enable;
        p->gpu_mode = in->gpu_mode;
        return 0;
    }

    int32_t entryB(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_tnr7_ims_1_1_input *in,
                   pal::PalOutputObject *output)
    {
        ka_pal_tnr7_ims_1_1_params *p = payloadOf(output);
        if (p == nullptr)
        {
            return -1;
        }
        if (missing(run_kernel, in))
        {
            write_defaults(p);
            return 0;
        }
        if (run_kernel->enable == 0)
        {
            p->common.do_update = 0;
            p->gpu_mode = 0;
            p->radial_start = p->radial_coeff = p->frame_center_y = p->frame_center_x = p->r_coeff = 0;
            return 0;
        }
        ka_pal_tnr7_ims_write_b(p->common, *in);
        return 0;
    }

  private:
    // An enabled block without its history frame counts as missing parameters.
    static bool missing(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_tnr7_ims_1_1_input *in)
    {
        return run_kernel == nullptr || in == nullptr ||
               (run_kernel->enable != 0 && run_kernel->resolution_history == nullptr);
    }
};

KA_PAL_CLASS_KERNEL(tnr7_ims_1_1, PalKernel_tnr7_ims_1_1, pal::ka_pal_tnr7_ims_1_1_output)
