// The YUV1 colour-control stage (kernel 25): three constant 5-bit fields; the other bits are not its own.
#include "p2p/ka_p2p_kernel_ids.h"
#include "p2p/kernels/ka_p2p_encoders.h"

namespace
{

constexpr ka_p2p_field kWord[] = {
    ka_p2p_field_constant(0, 0, 5, 22),
    ka_p2p_field_constant(0, 16, 5, 8),
    ka_p2p_field_constant(0, 24, 5, 5),
};

} // namespace

const ka_p2p_section_layout ka_p2p_yuv1_tcc_sections[] = {
    {KA_P2P_SECTION_PARAM_IN, 0, 4, ka_p2p_fields_of(kWord)},
};

ka_err ka_p2p_yuv1_tcc_param_in_encode(uint32_t section, void *destination, uint32_t size)
{
    return ka_p2p_module_param_in_encode(nullptr, KA_P2P_PSYS_KERNEL_ID_YUV1_TCC, section, destination, size);
}
