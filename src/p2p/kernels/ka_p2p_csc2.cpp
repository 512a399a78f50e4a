// CSC2 (kernel 55, slot 34): a flag and three signed 16-bit values.
#include "p2p/ka_p2p_kernel_ids.h"
#include "p2p/kernels/ka_p2p_encoders.h"

namespace
{

constexpr uint8_t S = KA_P2P_FIELD_SIGNED;
constexpr ka_p2p_kernel_id kId = KA_P2P_PSYS_KERNEL_ID_CSC2;

constexpr ka_p2p_field kParamIn[] = {
    {4, 0, 0, 8, S},
    {8, 0, 16, 16, S},
    {12, 1, 0, 16, S},
    {16, 1, 16, 16, S},
};

} // namespace

const ka_p2p_field ka_p2p_csc2_checks[] = {
    ka_p2p_field_check_run(0, 4, 0, 1),
    ka_p2p_field_check_run(8, 16, -32767, 32767),
};

const ka_p2p_section_layout ka_p2p_csc2_sections[] = {
    {KA_P2P_SECTION_PARAM_IN, 0, 8, ka_p2p_fields_of(kParamIn)},
};

KA_P2P_DEFINE_PARAM_IN_OPS(ka_p2p_csc2_param_in_encode, ka_p2p_csc2_param_in_decode, kId)
KA_P2P_DEFINE_CHECK(ka_p2p_csc2_check_params, kId)
