// The linearization2_0 kernel class: the change test that lets the enable and gain steps run only when no sensor curve
// is in use; the steps are still to be computed.
#include "pal/ka_pal_class_kernel.h"
#include "pal/ka_pal_run_info.h"

KA_PAL_PENDING_OUTPUT(linearization2_0)

namespace pal
{

class PalKernel_linearization2_0 : public PalClassKernel<PalKernel_linearization2_0, ka_pal_linearization2_0_output,
                                                         ka_pal_kernel_of("linearization2_0")>
{
  public:
    static Table pacs()
    {
        Table table = pendingPacs<pac_count>();
        table[1].isChanged = &PalKernel_linearization2_0::noCurveInUse;
        table[2].isChanged = &PalKernel_linearization2_0::noCurveInUse;
        return table;
    }

    // False with an enabled decompanding record (word 13) that has a bit count, or an enabled linearization curve
    // record (word 19).
    bool noCurveInUse(const ka_isp_vyr_run_kernels *, const ka_pal_sve_input *, const ka_pal_rgb_ir_2_0_input *,
                      const ka_pal_exposure_input *, const ka_pal_x2i_md_1_0_input *, void *,
                      const ka_pal_black_level_input *, const ka_pal_wb_gains_input *, const ka_pal_dol_input *,
                      void *decompand, void *, void *linearization)
    {
        if (decompand != nullptr && ka_pal_byte_at(decompand, 8) != 0 &&
            (ka_pal_byte_at(decompand, 12) != 0 || ka_pal_byte_at(decompand, 13) != 0))
        {
            return false;
        }
        return !(linearization != nullptr && ka_pal_byte_at(linearization, 8) != 0);
    }

    uint8_t scratch[32] = {};
    float gains[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    uint8_t curve_in_use = 0;
    uint64_t curve = 0;
    float digital_gain = 1.0f;
};

} // namespace pal

KA_PAL_CLASS_KERNEL(linearization2_0, pal::PalKernel_linearization2_0, pal::ka_pal_linearization2_0_output)
