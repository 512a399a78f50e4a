// The colour-correction matrix of the ACM unit (kernel 48, slot 8): its enable bit, then the matrix and offsets.
#include "p2p/ka_p2p_kernel_ids.h"
#include "p2p/kernels/ka_p2p_encoders.h"

namespace
{

constexpr uint8_t S = KA_P2P_FIELD_SIGNED;

constexpr ka_p2p_field coefficient(uint32_t payload, uint32_t word, uint8_t low)
{
    // 15 bits leave room for two coefficients in a word, at bits 0 and 16.
    return ka_p2p_field_ranged({payload, word, low, 15, S}, -16383, 16383);
}

constexpr ka_p2p_field offset(uint32_t payload, uint32_t word)
{
    // The field is 16 bits wide, but the accepted range is much narrower than the width allows.
    return ka_p2p_field_ranged({payload, word, 16, 16, S}, -8191, 8191);
}

constexpr ka_p2p_field kEnable[] = {ka_p2p_field_ranged({0, 0, 0, 1, KA_P2P_FIELD_NEGATED}, 0, 1)};

// Each line is one matrix row in two words: three coefficients, then that row's offset in the top
// half of the second word. The record keeps the offsets apart, at bytes 4 to 12, ahead of the nine
// coefficients at 16 to 48.
constexpr ka_p2p_field kMatrix[] = {
    coefficient(16, 0, 0), coefficient(20, 0, 16), coefficient(24, 1, 0), offset(4, 1),
    coefficient(28, 2, 0), coefficient(32, 2, 16), coefficient(36, 3, 0), offset(8, 3),
    coefficient(40, 4, 0), coefficient(44, 4, 16), coefficient(48, 5, 0), offset(12, 5),
};

} // namespace

const ka_p2p_section_layout ka_p2p_acm_ccm_sections[] = {
    {KA_P2P_SECTION_PARAM_IN, 0, 4, ka_p2p_fields_of(kEnable)},
    {KA_P2P_SECTION_PARAM_IN, 1, 24, ka_p2p_fields_of(kMatrix)},
};

KA_P2P_DEFINE_PARAM_IN_OPS(ka_p2p_acm_ccm_param_in_encode, ka_p2p_acm_ccm_param_in_decode,
                           KA_P2P_PSYS_KERNEL_ID_ACM_CCM)
KA_P2P_DEFINE_CHECK(ka_p2p_acm_ccm_check_params, KA_P2P_PSYS_KERNEL_ID_ACM_CCM)
