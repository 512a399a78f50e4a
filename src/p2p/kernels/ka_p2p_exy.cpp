// The EXY 3-tap filter (kernel 74, slot 54): centre weight, side weight and a 3-bit value as u16; the bypass word
// does not reach the payload.
#include "p2p/ka_p2p_kernel_ids.h"
#include "p2p/kernels/ka_p2p_encoders.h"

namespace
{

constexpr ka_p2p_field kWeights[] = {
    ka_p2p_field_ranged(ka_p2p_field_u16(4, 0), 0, 32767),
    ka_p2p_field_ranged(ka_p2p_field_u16(8, 1), 0, 32767),
    ka_p2p_field_ranged(ka_p2p_field_u16(12, 2), 0, 7),
};

} // namespace

const ka_p2p_section_layout ka_p2p_exy_sections[] = {
    {KA_P2P_SECTION_PARAM_IN, 0, 6, ka_p2p_fields_of(kWeights)},
};

const ka_p2p_field ka_p2p_exy_checks[] = {ka_p2p_field_ranged({0, 0, 0, 32}, 0, 1)};

KA_P2P_DEFINE_PARAM_IN_OPS(ka_p2p_exy_param_in_encode, ka_p2p_exy_param_in_decode, KA_P2P_PSYS_KERNEL_ID_EXY)
KA_P2P_DEFINE_CHECK(ka_p2p_exy_check_params, KA_P2P_PSYS_KERNEL_ID_EXY)
