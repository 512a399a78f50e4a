// The dol_mapper kernel class: the fixed channel mapping of a DOL sensor's exposures, or zeros when disabled. The
// tuning input only has to be there; its values do not change the record.
#include "pal/ka_pal_class_kernel.h"

#include <cstring>

namespace pal
{
struct ka_pal_dol_mapper_params
{
    uint32_t bypass;
    uint32_t map_config;
    uint32_t mapping[16];
    uint32_t mode;
    uint32_t reserved;
};
static_assert(sizeof(ka_pal_dol_mapper_params) == 80);

class ka_pal_dol_mapper_output : public PalOutput<ka_pal_dol_mapper_params>
{
};
} // namespace pal

class PalKernel_dol_mapper
    : public pal::PalClassKernel<PalKernel_dol_mapper, pal::ka_pal_dol_mapper_output, ka_pal_kernel_of("dol_mapper")>
{
  public:
    static Table pacs()
    {
        return Table{{{&PalKernel_dol_mapper::mapping, nullptr},
                      {&PalKernel_dol_mapper::mapping, &PalKernel_dol_mapper::alwaysChanged}}};
    }

    int32_t mapping(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_dol_mapper_input *tuning, void *color_filter,
                    pal::PalOutputObject *output)
    {
        pal::ka_pal_dol_mapper_params *p = payloadOf(output);
        if (p == nullptr)
        {
            return -1;
        }
        if (run_kernel != nullptr && tuning != nullptr && color_filter != nullptr && run_kernel->enable == 0)
        {
            std::memset(p, 0, offsetof(pal::ka_pal_dol_mapper_params, reserved));
            return 0;
        }
        static constexpr uint32_t map[8] = {0, 1, 16, 33, 4, 21, 36, 32};
        p->bypass = 0;
        p->map_config = 3;
        std::memcpy(p->mapping, map, sizeof(map));
        std::memcpy(p->mapping + 8, map, sizeof(map));
        p->mode = 2;
        return 0;
    }
};

KA_PAL_CLASS_KERNEL(dol_mapper, PalKernel_dol_mapper, pal::ka_pal_dol_mapper_output)
