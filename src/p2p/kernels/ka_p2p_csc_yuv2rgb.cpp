// YUV-to-RGB conversion (kernel 111, slot 71): a control word and twelve signed 16-bit coefficients, one per word.
#include "p2p/ka_p2p_kernel_ids.h"
#include "p2p/kernels/ka_p2p_encoders.h"

namespace
{

constexpr ka_p2p_field kWords[] = {
    ka_p2p_field_ranged({0, 0, 0, 4}, 0, 16),
    ka_p2p_field_run(4, 1, 0, 16, 12, 4, KA_P2P_FIELD_SIGNED),
};

} // namespace

const ka_p2p_section_layout ka_p2p_csc_yuv2rgb_sections[] = {
    {KA_P2P_SECTION_PARAM_IN, 0, 52, ka_p2p_fields_of(kWords)},
};

KA_P2P_DEFINE_PARAM_IN_OPS(ka_p2p_csc_yuv2rgb_param_in_encode, ka_p2p_csc_yuv2rgb_param_in_decode,
                           KA_P2P_PSYS_KERNEL_ID_CSC_YUV2RGB)
KA_P2P_DEFINE_CHECK(ka_p2p_csc_yuv2rgb_check_params, KA_P2P_PSYS_KERNEL_ID_CSC_YUV2RGB)
