// The RYNR collector (kernel 43, slot 29): a zero word, then the collector's enable bit.
#include "p2p/ka_p2p_kernel_ids.h"
#include "p2p/kernels/ka_p2p_encoders.h"

namespace
{

constexpr ka_p2p_field kParamIn[] = {ka_p2p_field_constant(0, 0, 1, 0), {0, 1, 0, 1}};

} // namespace

const ka_p2p_section_layout ka_p2p_rynr_collector_sections[] = {
    {KA_P2P_SECTION_PARAM_IN, 0, 8, ka_p2p_fields_of(kParamIn)},
};

KA_P2P_DEFINE_PARAM_IN_OPS(ka_p2p_rynr_collector_param_in_encode, ka_p2p_rynr_collector_param_in_decode,
                           KA_P2P_PSYS_KERNEL_ID_RYNR_COLLECTOR)
KA_P2P_DEFINE_CHECK(ka_p2p_rynr_collector_check_params, KA_P2P_PSYS_KERNEL_ID_RYNR_COLLECTOR)
