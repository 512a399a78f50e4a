// The colour-space conversion with chroma down-sampling of the tone-curve unit (kernel 19, slot 17): the
// down-sampling switches, then the 3x3 matrix and its three offsets.
#include "p2p/ka_p2p_kernel_ids.h"
#include "p2p/kernels/ka_p2p_encoders.h"

namespace
{

constexpr uint8_t S = KA_P2P_FIELD_SIGNED;

constexpr ka_p2p_field coefficient(uint32_t payload, uint32_t word, uint8_t low)
{
    return ka_p2p_field_ranged({payload, word, low, 15, S}, -16383, 16383);
}

constexpr ka_p2p_field offset(uint32_t payload, uint32_t word)
{
    return ka_p2p_field_ranged({payload, word, 16, 14, S}, -8191, 8191);
}

constexpr ka_p2p_field kSwitches[] = {
    ka_p2p_field_run(48, 0, 0, 2, 8, 4, 0, 2),
    ka_p2p_field_ranged({80, 0, 16, 3}, 0, 4),
    ka_p2p_field_ranged({84, 0, 24, 1, KA_P2P_FIELD_NEGATED}, 0, 1),
    {88, 0, 25, 1},
};

constexpr ka_p2p_field kMatrix[] = {
    coefficient(0, 0, 0),  coefficient(4, 0, 16),  coefficient(8, 1, 0),  offset(36, 1),
    coefficient(12, 2, 0), coefficient(16, 2, 16), coefficient(20, 3, 0), offset(40, 3),
    coefficient(24, 4, 0), coefficient(28, 4, 16), coefficient(32, 5, 0), offset(44, 5),
};

} // namespace

const ka_p2p_section_layout ka_p2p_gtc_csc_cds_sections[] = {
    {KA_P2P_SECTION_PARAM_IN, 0, 4, ka_p2p_fields_of(kSwitches)},
    {KA_P2P_SECTION_PARAM_IN, 1, 24, ka_p2p_fields_of(kMatrix)},
};

KA_P2P_DEFINE_PARAM_IN_OPS(ka_p2p_gtc_csc_cds_param_in_encode, ka_p2p_gtc_csc_cds_param_in_decode,
                           KA_P2P_PSYS_KERNEL_ID_GTC_CSC_CDS)
KA_P2P_DEFINE_CHECK(ka_p2p_gtc_csc_cds_check_params, KA_P2P_PSYS_KERNEL_ID_GTC_CSC_CDS)
