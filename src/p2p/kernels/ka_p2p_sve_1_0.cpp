// SVE 1.0 of the input system (kernel 257, slot 166): eight sections of dense tables (6-bit entries one per byte,
// 10-bit entries three per word) and three programs, the last of which puts the radial centre into the coordinates
// of the fragment being encoded.
#include "p2p/kernels/ka_p2p_kernel_table.h"

namespace
{

constexpr uint8_t S = KA_P2P_FIELD_SIGNED;

constexpr ka_p2p_field kSection0[] = {{0, 0, 0, 1}, {2548, 0, 16, 1}, {2552, 0, 24, 1}};
constexpr ka_p2p_field kSection1[] = {
    ka_p2p_field_u16(68, 0),
    {72, 1, 0, 15},
    ka_p2p_field_run(76, 2, 0, 18, 16, 4),
};
constexpr ka_p2p_field kSection2[] = {
    {140, 0, 0, 20},
    ka_p2p_field_run(144, 1, 0, 30, 16, 4),
    ka_p2p_field_run(208, 17, 0, 15, 16, 8), // the 32 values in pairs
    ka_p2p_field_run(212, 17, 16, 15, 16, 8),
    ka_p2p_field_run(336, 33, 0, 30, 16, 4),
    ka_p2p_field_run(400, 49, 0, 5, 16, 4, 0, 8),
};
constexpr ka_p2p_field kSection3[] = {
    ka_p2p_field_run(528, 0, 0, 6, 64, 4, 0, 8),
    {784, 16, 0, 8},
    {788, 16, 16, 16},
    ka_p2p_field_run(792, 17, 0, 6, 144, 4, 0, 8),
    ka_p2p_field_run(1376, 53, 0, 6, 288, 4, 0, 8),
    {1368, 125, 0, 11},
    {1372, 125, 16, 8},
};
constexpr ka_p2p_field kSection4[] = {
    {2528, 0, 0, 15},
    {2532, 0, 16, 8},
    {2536, 0, 24, 8},
    {2540, 1, 0, 8},
    {2544, 1, 8, 4, S},
    ka_p2p_field_run(2596, 2, 0, 20, 8, 4),
    ka_p2p_field_run(2628, 10, 0, 15, 7, 4, 0, 16),
    ka_p2p_field_run(2656, 14, 0, 12, 7, 4, 0, 16),
};
constexpr ka_p2p_field kSection5[] = {{2692, 0, 0, 1}, {2704, 1, 0, 5}};
constexpr ka_p2p_field kSection6[] = {{2688, 0, 0, 21, S}};
// The radial table three entries a word; the last entry alone in word 85.
constexpr ka_p2p_field kSection7[] = {
    ka_p2p_field_run(2708, 0, 0, 10, 85, 12),
    ka_p2p_field_run(2712, 0, 10, 10, 85, 12),
    ka_p2p_field_run(2716, 0, 20, 10, 85, 12),
    {3728, 85, 0, 10},
    {2684, 86, 0, 2},
    ka_p2p_field_run(2556, 87, 0, 20, 4, 4),
    ka_p2p_field_run(2572, 91, 0, 11, 3, 4),
    ka_p2p_field_run(2584, 94, 0, 16, 3, 4),
};

constexpr ka_p2p_field kProgram0[] = {ka_p2p_field_u16_run(4, 0, 16)};
constexpr ka_p2p_field kProgram1[] = {ka_p2p_field_run(464, 0, 0, 4, 16, 4, 0, 8)};
// The radial centre less the fragment's start, as a 13-bit two's complement; decoded as it stands.
constexpr ka_p2p_field kProgram2[] = {
    {2696, 0, 0, 13, KA_P2P_FIELD_AS_STORED, KA_P2P_FROM_PAYLOAD_MINUS_X},
    {2700, 1, 0, 13, KA_P2P_FIELD_AS_STORED, KA_P2P_FROM_PAYLOAD_MINUS_Y},
};

constexpr ka_p2p_section_layout kSections[] = {
    {KA_P2P_SECTION_PARAM_IN, 0, 4, ka_p2p_fields_of(kSection0)},
    {KA_P2P_SECTION_PARAM_IN, 1, 72, ka_p2p_fields_of(kSection1)},
    {KA_P2P_SECTION_PARAM_IN, 2, 212, ka_p2p_fields_of(kSection2)},
    {KA_P2P_SECTION_PARAM_IN, 3, 504, ka_p2p_fields_of(kSection3)},
    {KA_P2P_SECTION_PARAM_IN, 4, 72, ka_p2p_fields_of(kSection4)},
    {KA_P2P_SECTION_PARAM_IN, 5, 8, ka_p2p_fields_of(kSection5)},
    {KA_P2P_SECTION_PARAM_IN, 6, 4, ka_p2p_fields_of(kSection6)},
    {KA_P2P_SECTION_PARAM_IN, 7, 388, ka_p2p_fields_of(kSection7)},
    {KA_P2P_SECTION_PROGRAM, 0, 32, ka_p2p_fields_of(kProgram0)},
    {KA_P2P_SECTION_PROGRAM, 1, 16, ka_p2p_fields_of(kProgram1)},
    {KA_P2P_SECTION_PROGRAM, 2, 8, ka_p2p_fields_of(kProgram2)},
};
KA_P2P_BODY_PROGRAM(kBody, kSections)

} // namespace

// Active while the record's first word is 1.
const ka_p2p_kernel_body ka_p2p_sve_1_0_body = {kSections, 11, 0, 1, nullptr, nullptr, &kBody_program_kernel};
