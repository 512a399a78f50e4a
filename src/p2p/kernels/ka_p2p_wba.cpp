// White-balance gains (kernel 17, slot 0): the enable bit, eight 16-bit gains, a mode and two rows of eight 3-bit
// shifts.
#include "p2p/ka_p2p_kernel_ids.h"
#include "p2p/kernels/ka_p2p_encoders.h"

namespace
{

constexpr ka_p2p_field kEnable[] = {ka_p2p_field_ranged({0, 0, 0, 1, KA_P2P_FIELD_NEGATED}, 0, 1)};

constexpr ka_p2p_field kGains[] = {
    ka_p2p_field_u16_run(4, 0, 8),
    ka_p2p_field_ranged({36, 4, 0, 2}, 0, 2),
    ka_p2p_field_run(40, 5, 0, 3, 8, 4, 0, 4),
    ka_p2p_field_run(72, 6, 0, 3, 8, 4, 0, 4),
};

} // namespace

const ka_p2p_section_layout ka_p2p_wba_sections[] = {
    {KA_P2P_SECTION_PARAM_IN, 0, 4, ka_p2p_fields_of(kEnable)},
    {KA_P2P_SECTION_PARAM_IN, 1, 28, ka_p2p_fields_of(kGains)},
};

KA_P2P_DEFINE_PARAM_IN_OPS(ka_p2p_wba_param_in_encode, ka_p2p_wba_param_in_decode, KA_P2P_PSYS_KERNEL_ID_WBA_WBA)
KA_P2P_DEFINE_CHECK(ka_p2p_wba_check_params, KA_P2P_PSYS_KERNEL_ID_WBA_WBA)
