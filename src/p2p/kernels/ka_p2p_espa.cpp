// ESPA (kernel 86): switches, 3-bit shifts and eighteen signed 16-bit values of the espa_1_0 record in one
// 52-byte control section.
#include "p2p/ka_p2p_kernel_ids.h"
#include "p2p/kernels/ka_p2p_kernels.h"
#include "p2p/kernels/ka_p2p_ofs_ofa.h"

namespace
{

constexpr ka_p2p_field kEspa[] = {
    ka_p2p_field_run(0, 0, 0, 1, 6, 4, 0, 1),
    ka_p2p_field_run(24, 1, 0, 3, 6, 4, 0, 3),
    ka_p2p_field_run(48, 2, 0, 1, 6, 4, 0, 1),
    ka_p2p_field_run(72, 3, 0, 1, 6, 4, 0, 1),
    ka_p2p_field_u16_run(96, 8, 18, KA_P2P_FIELD_SIGNED),
};

} // namespace

const ka_p2p_section_layout ka_p2p_espa_sections[1] = {
    {KA_P2P_SECTION_PARAM_IN, 0, 52, ka_p2p_fields_of(kEspa)},
};

ka_err ka_p2p_espa_param_in_encode(const ka_p2p_param_table *params, uint32_t section, void *destination, uint32_t size)
{
    return ka_p2p_module_param_in_encode(params, KA_P2P_PSYS_KERNEL_ID_ESPA, section, destination, size);
}
