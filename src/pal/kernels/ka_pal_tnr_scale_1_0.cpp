// The tnr_scale_1_0 kernel class: the scaler in front of the temporal noise reduction either scales, forwarding
// the input size and, for inputs deeper than 8 bits, the tuned bit-reduction curve, or is bypassed.
#include "pal/kernels/ka_pal_tnr7.h"

#include "pal/ka_pal_class_kernel.h"
#include "pal/ka_pal_inputs.h"

#include <cstddef>

namespace pal
{

// Fills the scaler's record, passing a field's index and value to a hook right before storing that
// field. compute chooses between two outcomes: real scaling, with the input size and a
// bit-reduction part that depends on the input depth, or the bypass values. Missing inputs and
// equal sizes both end in bypass and still return success; a null payload is the one case that
// returns an error. Fields not written on the chosen path keep what the record held.
class ka_pal_tnr_scale_1_0_output : public PalHookedOutput<ka_pal_tnr_scale_1_0_output, ka_pal_tnr_scale_1_0_params, 8>
{
  public:
    // The hook<N> calls below number the fields by their position in this list, so a change of
    // order here means renumbering them.
    static constexpr uint32_t field_offsets[8] = {
        offsetof(ka_pal_tnr_scale_1_0_params, enable),
        offsetof(ka_pal_tnr_scale_1_0_params, input_width),
        offsetof(ka_pal_tnr_scale_1_0_params, input_height),
        offsetof(ka_pal_tnr_scale_1_0_params, bit_reduce_bypass),
        offsetof(ka_pal_tnr_scale_1_0_params, bit_reduce_shift),
        offsetof(ka_pal_tnr_scale_1_0_params, cu_bit_reduce_x),
        offsetof(ka_pal_tnr_scale_1_0_params, cu_bit_reduce_y),
        offsetof(ka_pal_tnr_scale_1_0_params, cu_bit_reduce_slope),
    };
};

class PalKernel_tnr_scale_1_0
    : public PalClassKernel<PalKernel_tnr_scale_1_0, ka_pal_tnr_scale_1_0_output, ka_pal_kernel_of("tnr_scale_1_0")>
{
  public:
    static Table pacs()
    {
        return Table{{{&PalKernel_tnr_scale_1_0::compute, nullptr}}};
    }

    int32_t compute(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_tnr_scale_1_0_input *input,
                    PalOutputObject *output)
    {
        ka_pal_tnr_scale_1_0_params *p = payloadOf(output);
        if (p == nullptr)
        {
            return -1;
        }
        // The cast is unchecked, so the output object must be of this class.
        auto &out = static_cast<ka_pal_tnr_scale_1_0_output &>(*output);
        if (run_kernel == nullptr || input == nullptr)
        {
            ka_log_write(0,
                         "REZIR: ERROR: Mandatory parameters missing. tnr_scale_1_0 uses defaults. Pal inputs: "
                         "run_kernels: %p, tnr_scale_1_0: %p",
                         static_cast<const void *>(run_kernel), static_cast<const void *>(input));
            return bypass(out, p);
        }
        const ka_isp_vyr_resolution_info *res = run_kernel->resolution_info;
        // Scaling needs enable to be exactly 1, a known resolution and at least one dimension that
        // differs; an enabled kernel with equal sizes is bypassed.
        const bool scales = run_kernel->enable == 1 && res != nullptr &&
                            (res->input_height != res->output_height || res->input_width != res->output_width);
        if (!scales)
        {
            // Bypass also turns bit reduction off, so a configured depth change would not take
            // place. The mismatch is logged and the call still succeeds.
            if (run_kernel->bpp_info.in != run_kernel->bpp_info.out)
            {
                ka_log_write(0,
                             "REZIR: ERROR: TNR_Scale_1_0 (uuid %u) is set to be bypassed although the configured "
                             "input bpp (%d) is different than the output bpp (%d)",
                             run_kernel->kernel_uuid, run_kernel->bpp_info.in, run_kernel->bpp_info.out);
            }
            return bypass(out, p);
        }
        out.hook<0>(1);
        p->enable = 1;
        // An unset depth counts as 8 bits, which needs no reduction.
        const int32_t depth = run_kernel->bpp_info.in <= 0 ? 8 : run_kernel->bpp_info.in;
        if (depth == 8)
        {
            // The shift and the curve are not written on this branch, since the reduction is
            // bypassed.
            out.hook<3>(1);
            p->bit_reduce_bypass = 1;
        }
        else
        {
            out.hook<3>(0);
            p->bit_reduce_bypass = 0;
            // The shift is the distance to 12 bits: a 10-bit input gives 2, a 12-bit input 0.
            const int32_t shift = 12 - depth;
            out.hook<4>(static_cast<uint32_t>(shift));
            p->bit_reduce_shift = shift;
            // Six knots bound five segments, so the value and slope loops below run to 5. The
            // tuned numbers are copied as they are, without a range check.
            for (uint32_t i = 0; i < 6; ++i)
            {
                out.hook<5>(static_cast<uint32_t>(input->cu_bit_reduce_x[i]), i);
                p->cu_bit_reduce_x[i] = input->cu_bit_reduce_x[i];
            }
            for (uint32_t i = 0; i < 5; ++i)
            {
                out.hook<6>(static_cast<uint32_t>(input->cu_bit_reduce_y[i]), i);
                p->cu_bit_reduce_y[i] = input->cu_bit_reduce_y[i];
            }
            for (uint32_t i = 0; i < 5; ++i)
            {
                out.hook<7>(static_cast<uint32_t>(input->cu_bit_reduce_slope[i]), i);
                p->cu_bit_reduce_slope[i] = input->cu_bit_reduce_slope[i];
            }
        }
        // The input size is stored on both depth branches; the output size served only for the
        // comparison above.
        out.hook<2>(static_cast<uint32_t>(res->input_height));
        p->input_height = res->input_height;
        out.hook<1>(static_cast<uint32_t>(res->input_width));
        p->input_width = res->input_width;
        return 0;
    }

  private:
    // The bypass values; words 4-20 keep what the record held.
    static int32_t bypass(ka_pal_tnr_scale_1_0_output &out, ka_pal_tnr_scale_1_0_params *p)
    {
        out.hook<0>(0);
        p->enable = 0;
        out.hook<1>(2);
        p->input_width = 2;
        out.hook<2>(2);
        p->input_height = 2;
        out.hook<3>(1);
        p->bit_reduce_bypass = 1;
        return 0;
    }
};

} // namespace pal

KA_PAL_CLASS_KERNEL(tnr_scale_1_0, pal::PalKernel_tnr_scale_1_0, pal::ka_pal_tnr_scale_1_0_output)
