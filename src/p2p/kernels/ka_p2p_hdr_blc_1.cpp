// HDR black level (kernel 108, slot 67): the four black levels copied whole; only the range check refuses a
// negative one.
#include "p2p/ka_p2p_kernel_ids.h"
#include "p2p/kernels/ka_p2p_encoders.h"

namespace
{

constexpr ka_p2p_field kLevels[] = {ka_p2p_field_ranged(ka_p2p_field_run(0, 0, 0, 32, 4, 4), 0, INT32_MAX)};

} // namespace

const ka_p2p_section_layout ka_p2p_hdr_blc_1_sections[] = {
    {KA_P2P_SECTION_PARAM_IN, 0, 16, ka_p2p_fields_of(kLevels)},
};

KA_P2P_DEFINE_PARAM_IN_OPS(ka_p2p_hdr_blc_1_param_in_encode, ka_p2p_hdr_blc_1_param_in_decode,
                           KA_P2P_PSYS_KERNEL_ID_HDR_BLC_1)
KA_P2P_DEFINE_CHECK(ka_p2p_hdr_blc_1_check_params, KA_P2P_PSYS_KERNEL_ID_HDR_BLC_1)
