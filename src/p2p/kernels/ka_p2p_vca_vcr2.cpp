// VCA VCR2 (kernel 69): eight signed 10-bit colour coefficients, and per fragment its width with the enable bit.
#include "p2p/kernels/ka_p2p_pdaf_v2.h"

#include "p2p/kernels/ka_p2p_kernels.h"

namespace
{

constexpr ka_p2p_field kCoefficients[] = {
    ka_p2p_field_run(8, 0, 0, 10, 4, 8, KA_P2P_FIELD_SIGNED),
    ka_p2p_field_run(12, 0, 16, 10, 4, 8, KA_P2P_FIELD_SIGNED),
};

// Bit 16 is set while the record is not bypassed.
constexpr ka_p2p_field kFragment[] = {
    ka_p2p_field_fragment(KA_P2P_FROM_FRAGMENT_WIDTH, 0, 0, 16),
    {0, 0, 16, 1, KA_P2P_FIELD_NEGATED},
};

} // namespace

const ka_p2p_section_layout ka_p2p_vca_vcr2_sections[2] = {
    {KA_P2P_SECTION_PARAM_IN, 0, 16, ka_p2p_fields_of(kCoefficients)},
    {KA_P2P_SECTION_PROGRAM, 0, 4, ka_p2p_fields_of(kFragment)},
};
