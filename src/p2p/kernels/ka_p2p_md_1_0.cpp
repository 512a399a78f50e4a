// MD 1.0 of the input system (kernel 258, slot 167): the motion detector's flags, thresholds and weights in five
// sections, and two programs that are the same for every fragment.
#include "p2p/kernels/ka_p2p_kernel_table.h"

namespace
{

// Each entry reads a 32-bit record word at a byte offset and packs it at a word, bit and width of
// the section. The long run spreads 16 bytes over words 3 to 6: its sixth value, at record offset
// 68, lands in word 4, bits 8-15.
constexpr ka_p2p_field kSection0[] = {
    ka_p2p_field_run(0, 0, 0, 1, 4, 4, 0, 8),
    ka_p2p_field_run(16, 1, 0, 1, 2, 4, 0, 8),
    {32, 1, 16, 7},
    ka_p2p_field_run(24, 2, 0, 1, 2, 4, 0, 8),
    ka_p2p_field_run(48, 3, 0, 8, 16, 4, 0, 8),
    {112, 7, 0, 4},
    {116, 7, 8, 2},
};
constexpr ka_p2p_field kSection1[] = {{120, 0, 0, 13}, {124, 0, 16, 13}, {1192, 1, 0, 10}};
constexpr ka_p2p_field kSection2[] = {
    {148, 0, 0, 5},   {1196, 0, 8, 5},   {128, 1, 0, 6},   {132, 2, 0, 5},   {136, 3, 0, 15},
    {140, 3, 16, 15}, {144, 4, 0, 5},    {1200, 5, 8, 10}, {1204, 6, 0, 15}, {1208, 6, 16, 15},
    {1212, 7, 0, 12}, {1216, 7, 16, 12}, {1220, 8, 0, 5},  {1224, 8, 8, 5},
};
// The first value is signed, so its 7 bits hold -64 to 63.
constexpr ka_p2p_field kSection3[] = {{36, 0, 0, 7, KA_P2P_FIELD_SIGNED}, {40, 0, 8, 6}, {44, 0, 16, 6}};
// 187 halfwords fill 374 bytes; the section is declared as 376, a whole number of words.
constexpr ka_p2p_field kSection4[] = {ka_p2p_field_u16_run(1228, 0, 187)};

constexpr ka_p2p_field kProgram0[] = {{152, 0, 8, 4}, {156, 0, 24, 4}, {160, 1, 0, 6}, {164, 1, 8, 6}};
// 256 values of four record bytes each run from 168 up to 1192, where the second section's last
// field starts.
constexpr ka_p2p_field kProgram1[] = {ka_p2p_field_u16_run(168, 0, 256, KA_P2P_FIELD_SIGNED)};

// Sizes are in bytes. The body below repeats the entry count as 7, so the two must change
// together.
constexpr ka_p2p_section_layout kSections[] = {
    {KA_P2P_SECTION_PARAM_IN, 0, 32, ka_p2p_fields_of(kSection0)},
    {KA_P2P_SECTION_PARAM_IN, 1, 8, ka_p2p_fields_of(kSection1)},
    {KA_P2P_SECTION_PARAM_IN, 2, 36, ka_p2p_fields_of(kSection2)},
    {KA_P2P_SECTION_PARAM_IN, 3, 4, ka_p2p_fields_of(kSection3)},
    {KA_P2P_SECTION_PARAM_IN, 4, 376, ka_p2p_fields_of(kSection4)},
    {KA_P2P_SECTION_PROGRAM, 0, 8, ka_p2p_fields_of(kProgram0)},
    {KA_P2P_SECTION_PROGRAM, 1, 512, ka_p2p_fields_of(kProgram1)},
};
KA_P2P_BODY_PROGRAM(kBody, kSections)

} // namespace

// Active while the record's first word is 0.
const ka_p2p_kernel_body ka_p2p_md_1_0_body = {kSections, 7, 0, 0, nullptr, nullptr, &kBody_program_kernel};
