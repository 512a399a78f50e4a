// The b2i_bnr_1_0 kernel class: the radial fit's frame and coefficients carried from step to step, and the
// change tests of the shading and radial steps; the steps are still to be computed.
#include "pal/ka_pal_class_kernel.h"

KA_PAL_PENDING_OUTPUT(b2i_bnr_1_0)

class PalKernel_b2i_bnr_1_0
    : public pal::PalClassKernel<PalKernel_b2i_bnr_1_0, pal::ka_pal_b2i_bnr_1_0_output, ka_pal_kernel_of("b2i_bnr_1_0")>
{
  public:
    static Table pacs()
    {
        Table table = pendingPacs<pac_count>();
        table[2].isChanged = &PalKernel_b2i_bnr_1_0::shadingChanged;
        table[3].isChanged = &PalKernel_b2i_bnr_1_0::radialChanged;
        return table;
    }

    bool shadingChanged(const ka_isp_vyr_run_kernels *, const ka_pal_b2i_bnr_input *, const ka_pal_wb_gains_ccm_input *,
                        const ka_pal_shading_table_input *shading, const ka_pal_luma_coefs_input *,
                        const ka_pal_nr_setting_input *)
    {
        return shading != nullptr && (shading->update != 0 || enabled != 0);
    }

    bool radialChanged(const ka_isp_vyr_run_kernels *, const ka_pal_b2i_bnr_input *bnr,
                       const ka_pal_wb_gains_ccm_input *, const ka_pal_shading_table_input *,
                       const ka_pal_luma_coefs_input *, const ka_pal_nr_setting_input *)
    {
        if (bnr != nullptr && static_cast<uint32_t>(bnr->radial_power) != last_radial_power)
        {
            last_radial_power = static_cast<uint32_t>(bnr->radial_power);
            tables_dirty = 1;
            return true;
        }
        return tables_dirty != 0 || enabled != 0;
    }

    uint32_t sensor_width = 0;
    uint32_t sensor_height = 0;
    int32_t radial_x_offset = 0;
    int32_t radial_y_offset = 0;
    uint32_t radial_shift = 0;
    uint32_t radial_max = 0;
    double coefficients[4][5] = {}; // gr, r, b, gb; c0 .. c4
    uint32_t last_radial_power = 0;
    uint8_t tables_dirty = 1;
};

KA_PAL_CLASS_KERNEL(b2i_bnr_1_0, PalKernel_b2i_bnr_1_0, pal::ka_pal_b2i_bnr_1_0_output)
