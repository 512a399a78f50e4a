// The outputscaler_2_0 kernel class: scale, phases and filter tables of the output path's down-scaler, each field
// announced through its output hook just before it is stored.
#include "pal/kernels/ka_pal_outputscaler_2_0.h"

#include "pal/ka_pal_block_utils.h"
#include "pal/ka_pal_class_kernel.h"
#include "pal/ka_pal_inputs.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace pal
{

// One compute step turns the input and output sizes into a single scale for both axes, start
// phases for luma and chroma, and two filter tables. Each value goes to a numbered hook of the
// output object and is then stored in the record, so a hook call and the store after it belong
// together. Missing inputs, unusable sizes, a disabled kernel and a scaler with nothing to do all
// end in the same bypass, which clears the enable word and returns 0.
class ka_pal_outputscaler_2_0_output
    : public PalHookedOutput<ka_pal_outputscaler_2_0_output, ka_pal_outputscaler_2_0_params, 10>
{
  public:
    // The position in this list is the hook number used in compute, so hook 6 is the output height
    // and hook 8 the first filter table. Reordering the entries means renumbering the calls.
    static constexpr uint32_t field_offsets[10] = {
        offsetof(ka_pal_outputscaler_2_0_params, enable),
        offsetof(ka_pal_outputscaler_2_0_params, scale_factor),
        offsetof(ka_pal_outputscaler_2_0_params, luma_phase_h),
        offsetof(ka_pal_outputscaler_2_0_params, luma_phase_v),
        offsetof(ka_pal_outputscaler_2_0_params, chroma_phase_h),
        offsetof(ka_pal_outputscaler_2_0_params, chroma_phase_v),
        offsetof(ka_pal_outputscaler_2_0_params, output_height),
        offsetof(ka_pal_outputscaler_2_0_params, output_width),
        offsetof(ka_pal_outputscaler_2_0_params, filter_coeffs),
        offsetof(ka_pal_outputscaler_2_0_params, filter_coeffs_half),
    };
};

class PalKernel_outputscaler_2_0 : public PalClassKernel<PalKernel_outputscaler_2_0, ka_pal_outputscaler_2_0_output,
                                                         ka_pal_kernel_of("outputscaler_2_0")>
{
  public:
    static Table pacs()
    {
        return Table{{{&PalKernel_outputscaler_2_0::compute, nullptr}}};
    }

    int32_t compute(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_outputscaler_2_0_input *input,
                    PalOutputObject *output)
    {
        ka_pal_outputscaler_2_0_params *p = payloadOf(output);
        if (p == nullptr)
        {
            return -1;
        }
        auto &out = static_cast<ka_pal_outputscaler_2_0_output &>(*output);
        // Only the enable word is written; the other words keep whatever they held.
        const auto bypass = [&] {
            out.hook<0>(0);
            p->enable = 0;
            return 0;
        };
        if (run_kernel == nullptr || input == nullptr)
        {
            ka_log_write(0,
                         "REZIR: ERROR: Mandatory parameters missing. outputscaler_2_0 set to bypass. Pal inputs: "
                         "run_kernels: %p, outputscaler_2_0: %p",
                         static_cast<const void *>(run_kernel), static_cast<const void *>(input));
            return bypass();
        }
        const ka_isp_vyr_resolution_info *res = run_kernel->resolution_info;
        if (res == nullptr)
        {
            ka_log_write(0,
                         "REZIR: ERROR: Mandatory parameters missing. outputscaler_2_0 set to bypass. "
                         "run_kernels->resolution_info: %p",
                         static_cast<const void *>(res));
            return bypass();
        }
        // Sizes of at least 1 also keep the two ratio divisions below from dividing by zero.
        if (res->input_width < 1 || res->input_height < 1 || res->output_width < 1 || res->output_height < 1)
        {
            ka_log_write(0, "REZIR: ERROR: outputscaler_2_0: input resolution invalid. Block disabled. "
                            "outputscaler_2_0 set to bypass.");
            return bypass();
        }
        // Tested after the inputs, so missing or invalid ones are logged even for a disabled
        // kernel.
        if (run_kernel->enable == 0)
        {
            return bypass();
        }

        out.hook<0>(1);
        p->enable = 1;
        out.hook<6>(static_cast<uint32_t>(res->output_height));
        p->output_height = static_cast<uint32_t>(res->output_height);
        out.hook<7>(static_cast<uint32_t>(res->output_width));
        p->output_width = static_cast<uint32_t>(res->output_width);

        // In 64 bits: an input of 32,768 pixels or more would overflow the Q16 shift of a 32-bit word.
        const int64_t rx = (int64_t{res->input_width} << 16) / res->output_width;
        const int64_t ry = (int64_t{res->input_height} << 16) / res->output_height;
        // The axis with the smaller reduction sets the common scale. Going from 3840 x 2160 to
        // 1920 x 1440 gives ratios of 2 and 1.5, so the scale is 1.5, or 98304.
        const int64_t r = std::min(rx, ry);
        // The scale stays between 1 and 16 in Q16; an enlargement is treated as scale 1.
        const uint32_t scale = r <= 65536 ? 65536u : static_cast<uint32_t>(std::min<int64_t>(r, 1048576));
        out.hook<1>(scale);
        p->scale_factor = scale;
        // Half of the scale's excess over 1: a scale of 2 starts at 0.5, stored as 32768, and a
        // scale of 1 starts at 0.
        const uint32_t luma = (scale - 65536u) >> 1;
        out.hook<2>(luma);
        p->luma_phase_h = luma;
        out.hook<3>(luma);
        p->luma_phase_v = luma;

        // Position 1 clears the horizontal factor and position 2 clears both; any other value
        // keeps 0.5 on each axis.
        float ch = 0.5f, cv = 0.5f;
        if (input->yuv_format_chroma_pos == 1)
        {
            ch = 0.0f;
        }
        else if (input->yuv_format_chroma_pos == 2)
        {
            ch = cv = 0.0f;
        }
        const float s = static_cast<float>(scale) / 65536.0f, phase = static_cast<float>(luma) / 65536.0f;
        const auto chroma = [&](float factor) {
            // With a factor of 0.5 the formula reduces to (s - 1) / 2, the same as the luma phase.
            // With a factor of 0 it is (s / 2 - 1) / 2, which gives 0 at scale 2 and -0.25 at
            // scale 1. The limits are therefore the values reached at the ends of the scale range.
            return static_cast<int32_t>(65536.0f * std::clamp((s * factor + phase - 0.5f) * 0.5f, -0.25f, 7.5f));
        };
        const int32_t chroma_h = chroma(ch), chroma_v = chroma(cv);
        // The hook takes an unsigned word, so a negative phase is passed as its two's-complement
        // bits while the record keeps it signed.
        out.hook<4>(static_cast<uint32_t>(chroma_h));
        p->chroma_phase_h = chroma_h;
        out.hook<5>(static_cast<uint32_t>(chroma_v));
        p->chroma_phase_v = chroma_v;
        // Nothing to scale and nothing to shift: the block stays off.
        if ((res->output_height == res->input_height || res->output_width == res->input_width) &&
            chroma_h == static_cast<int32_t>(luma) && chroma_v == static_cast<int32_t>(luma))
        {
            // One unchanged axis is enough for the test: its ratio is 65536, so the smaller ratio
            // cannot exceed that and the scale is 1. The enable word goes back from 1 to 0 here,
            // while the sizes, scale and phases already written remain.
            return bypass();
        }
        // An odd height is only logged; the set-up carries on.
        if ((res->output_height & 1) != 0)
        {
            ka_log_write(2, "REZIR: WARNING: outputscaler_2_0: output vertical resolution not even");
        }

        // The whole part of the scale sets the filter size, at least 2 and, for the second table,
        // half of it. A scale of 1.5 gives 2 and 1; a scale of 5 gives 5 and 2.
        const int32_t n = std::clamp(static_cast<int32_t>(scale >> 16), 2, 16), h = n / 2;
        const int32_t width = input->kernel_width;
        int32_t table[ka_pal_outputscaler_2_0_taps], half[ka_pal_outputscaler_2_0_taps];
        // Any type but the tent is the cubic.
        const int32_t type = input->kernel_type == 0 ? 0 : 1;
        ka_pal_block_utils::scaler_filter_table({type, width, std::clamp(width, 1, n), n, 256 / n, 1024, false}, table,
                                                ka_pal_outputscaler_2_0_taps);
        // The second table uses half the kernel width, cut to a whole number and kept within 1 to
        // h. For a width of 3 at scale 4 the first table gets 3 of 4 and this one 1 of 2, both
        // with a step of 64.
        ka_pal_block_utils::scaler_filter_table(
            {type, width, std::clamp(static_cast<int32_t>(width * 0.5), 1, h), h, 128 / h, 1024, false}, half,
            ka_pal_outputscaler_2_0_taps);
        // The tables are built in local arrays first, so that each entry can be announced with its
        // index before it reaches the record.
        for (int i = 0; i < ka_pal_outputscaler_2_0_taps; ++i)
        {
            out.hook<8>(static_cast<uint32_t>(table[i]), static_cast<uint32_t>(i));
            p->filter_coeffs[i] = table[i];
        }
        for (int i = 0; i < ka_pal_outputscaler_2_0_taps; ++i)
        {
            out.hook<9>(static_cast<uint32_t>(half[i]), static_cast<uint32_t>(i));
            p->filter_coeffs_half[i] = half[i];
        }
        return 0;
    }
};

} // namespace pal

KA_PAL_CLASS_KERNEL(outputscaler_2_0, pal::PalKernel_outputscaler_2_0, pal::ka_pal_outputscaler_2_0_output)
