// The pext_1_0 kernel class: the phase-detection pixel extraction set-up, the result of the phase-detection
// layout analysis carried over word for word.
#include "graph/gqmz_rundesc.h"
#include "pal/fixed/ka_pal_output_setters.h"
#include "pal/ka_pal_class_kernel.h"
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_paf_pattern.h"

#include <algorithm>

namespace pal
{

// Produces the pixel extraction record in two steps. setUp writes a starting record, and
// extraction then replaces its words with what the layout analysis reports, so it relies on
// setUp's values whenever the analysis finds no layout. Both steps pass through usable first,
// which writes the fallback record itself; its false result means the output is finished and the
// step returns 0.
struct ka_pal_pext_1_0_params
{
    uint32_t pattern_class;
    uint32_t layout[6]; // phase flags, statistics width and height
    uint32_t position_flags[32];
    uint32_t position_count;
};
// 40 words of 4 bytes: 1 for the class, 6 for the layout, 32 for the flags and 1 for the count.
static_assert(sizeof(ka_pal_pext_1_0_params) == 160);

class ka_pal_pext_1_0_output : public PalOutput<ka_pal_pext_1_0_params>
{
};

class PalKernel_pext_1_0
    : public PalClassKernel<PalKernel_pext_1_0, ka_pal_pext_1_0_output, ka_pal_kernel_of("pext_1_0")>
{
  public:
    static Table pacs()
    {
        return Table{{{&PalKernel_pext_1_0::setUp, nullptr},
                      {&PalKernel_pext_1_0::extraction, &PalKernel_pext_1_0::alwaysChanged}}};
    }

    int32_t setUp(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_pext_1_0_input *input, void *color_filter,
                  void *pdaf_layout, PalOutputObject *output)
    {
        ka_pal_pext_1_0_params *p = payloadOf(output);
        if (p == nullptr)
        {
            return -1;
        }
        if (!usable(run_kernel, input, color_filter, pdaf_layout, p))
        {
            return 0;
        }
        ka_pal_set_output_defaults_pext_1_0(p);
        // The kernel can be enabled while its own input is off: the defaults then become an empty
        // pattern, whose count is 1 rather than 0.
        if (input->enable == 0)
        {
            p->pattern_class = 0;
            std::fill(std::begin(p->layout), std::end(p->layout), 0u);
            p->position_count = 1;
            std::fill(std::begin(p->position_flags), std::end(p->position_flags), 0u);
        }
        return 0;
    }

    int32_t extraction(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_pext_1_0_input *input, void *color_filter,
                       void *pdaf_layout, PalOutputObject *output)
    {
        ka_pal_pext_1_0_params *p = payloadOf(output);
        if (p == nullptr)
        {
            return -1;
        }
        if (!usable(run_kernel, input, color_filter, pdaf_layout, p))
        {
            return 0;
        }
        const auto *layout = static_cast<const ka_cmc_pdaf_pixel_record *>(pdaf_layout);
        uint32_t positions[ka_pal_paf_position_words];
        // This status is kept apart from the pattern's, so a failure here is still returned when
        // the pattern succeeds or finds no layout.
        const int32_t p_status = ka_pal_dpc_fill_paf_positions(run_kernel->resolution_history, layout, positions);
        // Cleared before the pattern's outcome is known, so the early returns below leave no flags
        // from the set-up.
        std::fill(std::begin(p->position_flags), std::end(p->position_flags), 0u);
        uint32_t desc[ka_pal_paf_desc_words] = {};
        const int32_t status = ka_pal_dpc_fill_paf_pattern(run_kernel->resolution_history, layout, color_filter, desc);
        if (status == ka_err_unsupported)
        {
            return p_status; // no layout found: the set-up stays
        }
        if (status != ka_err_none)
        {
            // Class, layout and count keep their earlier values here; the two codes are merged
            // bitwise, so the result need not equal either one.
            return status | p_status;
        }
        p->pattern_class = desc[48];
        std::copy(desc, desc + 6, p->layout);
        // Words 14 to 45 give exactly the 32 flags the record holds; the count follows in word 46.
        std::copy(desc + 14, desc + 46, p->position_flags);
        p->position_count = desc[46];
        return p_status;
    }

  private:
    // False after writing the record of a missing input or a disabled kernel.
    static bool usable(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_pext_1_0_input *input,
                       const void *color_filter, const void *pdaf_layout, ka_pal_pext_1_0_params *p)
    {
        // Comes before the enable test, which reads run_kernel; a disabled kernel with a missing
        // pointer therefore gets the defaults.
        if (run_kernel == nullptr || input == nullptr || color_filter == nullptr || pdaf_layout == nullptr)
        {
            ka_pal_set_output_defaults_pext_1_0(p);
            return false;
        }
        if (run_kernel->enable == 0)
        {
            ka_pal_set_output_disabled_pext_1_0(p);
            return false;
        }
        return true;
    }
};

} // namespace pal

KA_PAL_CLASS_KERNEL(pext_1_0, pal::PalKernel_pext_1_0, pal::ka_pal_pext_1_0_output)
