// The wb_1_1 kernel class: the bypass word every frame, then the Q12 channel gains and the fixed channel
// configuration unless the compression curve record says the gains are applied elsewhere.
#include "pal/ka_pal_block_utils.h"
#include "pal/ka_pal_class_kernel.h"
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_run_info.h"

namespace pal
{

// Writes the white-balance record in two steps that share the bypass word. The stream-constant
// step can only raise bypass, and gainsStep is what clears it after filling gains and
// configuration. Its predicate gainsChanged and the first step both ask gainsBypassed, so the two
// agree on whether the gains belong here.
struct ka_pal_wb_1_1_params
{
    uint32_t bypass;
    uint32_t gains[8]; // Q12: gr, gb, 0, b, r, 0, 0, 0
    uint32_t control_flag;
    uint32_t wb_config[16];
};
static_assert(sizeof(ka_pal_wb_1_1_params) == 104);

class ka_pal_wb_1_1_output : public PalOutput<ka_pal_wb_1_1_params>
{
};

class PalKernel_wb_1_1 : public PalClassKernel<PalKernel_wb_1_1, ka_pal_wb_1_1_output, ka_pal_kernel_of("wb_1_1")>
{
  public:
    static Table pacs()
    {
        return Table{{{&PalKernel_wb_1_1::ka_pac_compute_wb_1_1_stream_constant, nullptr},
                      {&PalKernel_wb_1_1::gainsStep, &PalKernel_wb_1_1::gainsChanged}}};
    }

    // Looks at the compression record alone: it returns true even when the gains have not moved,
    // and it checks neither the run kernel nor the gains pointer.
    bool gainsChanged(const ka_isp_vyr_run_kernels *, const ka_pal_wb_gains_input *, void *compression)
    {
        return !gainsBypassed(compression);
    }

    int32_t ka_pac_compute_wb_1_1_stream_constant(const ka_isp_vyr_run_kernels *run_kernel,
                                                  const ka_pal_wb_gains_input *gains, void *compression,
                                                  PalOutputObject *output)
    {
        ka_pal_wb_1_1_params *p = payloadOf(output);
        if (p == nullptr)
        {
            return -1;
        }
        // Leaves the word alone when the gains do apply here; clearing it is left to gainsStep,
        // which has the gains ready by then.
        if (run_kernel == nullptr || gains == nullptr || run_kernel->enable == 0 || gainsBypassed(compression))
        {
            p->bypass = 1;
        }
        return 0;
    }

    int32_t gainsStep(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_wb_gains_input *gains, void *,
                      PalOutputObject *output)
    {
        ka_pal_wb_1_1_params *p = payloadOf(output);
        if (p == nullptr)
        {
            return -1;
        }
        // Repeated here because the predicate does not test these pointers or the enable flag.
        // Gains and configuration keep their previous contents on this path.
        if (run_kernel == nullptr || gains == nullptr || run_kernel->enable == 0)
        {
            p->bypass = 1;
            return 0;
        }
        // The helper's input order is gr, r, b, gb, which differs from the record's order;
        // swapping entries here would exchange colour channels.
        const float g[4] = {gains->gr, gains->r, gains->b, gains->gb};
        ka_pal_block_utils::wb_gains_to_fixed(g, p->gains);
        ka_pal_block_utils::wb_default_config(p->wb_config);
        p->control_flag = 1;
        p->bypass = 0;
        return 0;
    }

  private:
    static bool gainsBypassed(const void *compression)
    {
        // Only the exact value 1 moves the gains elsewhere; a null record or another value keeps
        // them in this kernel.
        return compression != nullptr && ka_pal_byte_at(compression, 8) == 1;
    }
};

} // namespace pal

KA_PAL_CLASS_KERNEL(wb_1_1, pal::PalKernel_wb_1_1, pal::ka_pal_wb_1_1_output)
