// Square-root companding, second generation (kernel 110, slot 69): the bypass bit.
#include "p2p/ka_p2p_kernel_ids.h"
#include "p2p/kernels/ka_p2p_encoders.h"

namespace
{

constexpr ka_p2p_field kBypass[] = {{0, 0, 0, 1}};

} // namespace

const ka_p2p_section_layout ka_p2p_hdr_sqrtcomp_2_sections[] = {
    {KA_P2P_SECTION_PARAM_IN, 0, 4, ka_p2p_fields_of(kBypass)},
};

KA_P2P_DEFINE_PARAM_IN_OPS(ka_p2p_hdr_sqrtcomp_2_param_in_encode, ka_p2p_hdr_sqrtcomp_2_param_in_decode,
                           KA_P2P_PSYS_KERNEL_ID_HDR_SQRTCOMP_2)
KA_P2P_DEFINE_CHECK(ka_p2p_hdr_sqrtcomp_2_check_params, KA_P2P_PSYS_KERNEL_ID_HDR_SQRTCOMP_2)
