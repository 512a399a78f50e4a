// The SPA precision adapters (kernels 136 to 141): two switches and a 3-bit shift of their record in one word.
#include "p2p/ka_p2p_kernel_ids.h"
#include "p2p/kernels/ka_p2p_pixelformatter.h"

namespace
{

constexpr ka_p2p_field kSpa[] = {{20, 0, 0, 1}, {24, 0, 1, 3}, {16, 0, 4, 1}};

} // namespace

const ka_p2p_section_layout ka_p2p_spa_sections[1] = {
    {KA_P2P_SECTION_PARAM_IN, 0, 4, ka_p2p_fields_of(kSpa)},
};

ka_err ka_p2p_spa_param_in_encode(const ka_p2p_param_table *params, ka_p2p_kernel_id id, uint32_t section,
                                  void *destination, uint32_t size)
{
    if (id < KA_P2P_ISL_PS_KERNEL_ID_SPA_BAYER_A || id > KA_P2P_PSYS_KERNEL_ID_SPA_V2S)
        return ka_err_not_found;
    return ka_p2p_module_param_in_encode(params, id, section, destination, size);
}
