// The three colour conversions: a 3x3 matrix and three offsets (input-system VCSC 1.1 also has two groups of
// weights; VCSC 2.0 keeps weights and controls in its last word). VCR 3.1 puts the matrix before the offsets
// although its record holds the offsets first.
#include "p2p/kernels/ka_p2p_kernel_table.h"

namespace
{

constexpr ka_p2p_field kSieMatrix[] = {
    {0, 0, 0, 1},
    ka_p2p_field_run(4, 1, 0, 11, 9, 4, KA_P2P_FIELD_SIGNED, 16),
    {40, 6, 0, 4},
};
constexpr ka_p2p_field kSieWeights[] = {
    ka_p2p_field_run(56, 0, 0, 11, 8, 4, KA_P2P_FIELD_SIGNED, 16),
    {88, 4, 0, 4},
};
constexpr ka_p2p_field kSieOffsets[] = {ka_p2p_field_run(44, 0, 0, 17, 3, 4, KA_P2P_FIELD_SIGNED)};

constexpr ka_p2p_section_layout kSieSections[] = {
    {KA_P2P_SECTION_PARAM_IN, 0, 28, ka_p2p_fields_of(kSieMatrix)},
    {KA_P2P_SECTION_PARAM_IN, 1, 20, ka_p2p_fields_of(kSieWeights)},
    {KA_P2P_SECTION_PARAM_IN, 2, 12, ka_p2p_fields_of(kSieOffsets)},
};

constexpr ka_p2p_field kVcr[] = {
    {0, 0, 0, 1},
    ka_p2p_field_run(16, 1, 0, 15, 9, 4, KA_P2P_FIELD_SIGNED, 16),
    ka_p2p_field_run(4, 6, 0, 14, 3, 4, KA_P2P_FIELD_SIGNED),
};
constexpr ka_p2p_section_layout kVcrSections[] = {{KA_P2P_SECTION_PARAM_IN, 0, 36, ka_p2p_fields_of(kVcr)}};

// Four rows of three 16-bit halves (the fourth half of each row is not written), then the small fields.
constexpr ka_p2p_field kVcsc2[] = {
    ka_p2p_field_u16_run(0, 0, 3, KA_P2P_FIELD_SIGNED),
    ka_p2p_field_u16_run(12, 4, 3, KA_P2P_FIELD_SIGNED),
    ka_p2p_field_u16_run(24, 8, 3, KA_P2P_FIELD_SIGNED),
    ka_p2p_field_u16_run(36, 12, 3, KA_P2P_FIELD_SIGNED),
    ka_p2p_field_run(48, 8, 0, 2, 8, 4, 0, 2),
    {80, 8, 16, 3},
    {84, 8, 24, 1},
    {88, 8, 25, 1},
};
constexpr ka_p2p_section_layout kVcsc2Sections[] = {{KA_P2P_SECTION_PARAM_IN, 0, 36, ka_p2p_fields_of(kVcsc2)}};

} // namespace

// Active while the enable word (byte 0; VCSC 2.0: byte 84) is 1.
const ka_p2p_kernel_body ka_p2p_sie_vcsc_1_1_body = {kSieSections, 3, 0, 1};
const ka_p2p_kernel_body ka_p2p_vcr_3_1_body = {kVcrSections, 1, 0, 1};
const ka_p2p_kernel_body ka_p2p_vcsc_2_0_body = {kVcsc2Sections, 1, 84, 1};
