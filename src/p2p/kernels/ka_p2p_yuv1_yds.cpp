// The YUV1 down-scaler (kernel 24): one constant configuration word; bits 19-24 and 26-31 are not its own.
#include "p2p/ka_p2p_kernel_ids.h"
#include "p2p/kernels/ka_p2p_encoders.h"

namespace
{

constexpr ka_p2p_field kWord[] = {ka_p2p_field_constant(0, 0, 19, 0x21414), ka_p2p_field_constant(0, 25, 1, 0)};

} // namespace

const ka_p2p_section_layout ka_p2p_yuv1_yds_sections[] = {
    {KA_P2P_SECTION_PARAM_IN, 0, 4, ka_p2p_fields_of(kWord)},
};

ka_err ka_p2p_yuv1_yds_param_in_encode(uint32_t section, void *destination, uint32_t size)
{
    return ka_p2p_module_param_in_encode(nullptr, KA_P2P_PSYS_KERNEL_ID_YUV1_YDS, section, destination, size);
}
