// HDR white balance (kernel 109, slot 68): gains and 5-bit values swapped pairwise (parameter order 0, 1, 2, 3 is
// payload order 1, 0, 3, 2), then a 31-bit value.
#include "p2p/ka_p2p_kernel_ids.h"
#include "p2p/kernels/ka_p2p_encoders.h"

namespace
{

constexpr ka_p2p_field kGains[] = {
    {4, 0, 0, 15}, {0, 1, 0, 15}, {12, 2, 0, 15}, {8, 3, 0, 15},  {20, 4, 0, 5},
    {16, 5, 0, 5}, {28, 6, 0, 5}, {24, 7, 0, 5},  {32, 8, 0, 31},
};

} // namespace

const ka_p2p_section_layout ka_p2p_hdr_wb_1_sections[] = {
    {KA_P2P_SECTION_PARAM_IN, 0, 36, ka_p2p_fields_of(kGains)},
};

KA_P2P_DEFINE_PARAM_IN_OPS(ka_p2p_hdr_wb_1_param_in_encode, ka_p2p_hdr_wb_1_param_in_decode,
                           KA_P2P_PSYS_KERNEL_ID_HDR_WB_1)
KA_P2P_DEFINE_CHECK(ka_p2p_hdr_wb_1_check_params, KA_P2P_PSYS_KERNEL_ID_HDR_WB_1)
