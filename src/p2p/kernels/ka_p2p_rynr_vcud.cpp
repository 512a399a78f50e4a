// RYNR VCUD 1.0 (kernel 46) and 1.1 (kernel 47), both from slot 21. Version 1.1 carries the same fields regrouped:
// the first 32 bytes and the words from byte 44 on of 1.0's second section become two param-in sections, its last
// 32 bytes a program section the same for every fragment, and the radial centre that 1.0 sends per frame (bytes
// 32-43) a per-fragment program section recomputed from the fragment's start.
#include "p2p/ka_p2p_kernel_ids.h"
#include "p2p/kernels/ka_p2p_encoders.h"
#include "p2p/kernels/ka_p2p_field_rows.h"

namespace
{

constexpr uint8_t S = KA_P2P_FIELD_SIGNED;

constexpr ka_p2p_field kSection0[] = {
    ka_p2p_field_run(536, 0, 0, 11, 3, 8, S),
    ka_p2p_field_run(540, 0, 16, 11, 3, 8, S),
    {12, 3, 0, 2},
    {8, 3, 4, 9, S},
    {4, 3, 16, 9, S},
    {16, 4, 0, 8},
    {20, 4, 16, 8},
};

// 1.0's second section, words 0-7.
constexpr auto kWords0To7 = ka_p2p_rows_of({
    ka_p2p_field_run(500, 0, 0, 8, 3, 12, S),
    ka_p2p_field_run(504, 0, 10, 8, 3, 12, S),
    ka_p2p_field_run(508, 0, 20, 8, 3, 12, S),
    ka_p2p_field_run(564, 3, 0, 10, 3, 4),
    ka_p2p_field_run(624, 3, 16, 10, 3, 4),
    ka_p2p_field{576, 6, 0, 8},
    ka_p2p_field{636, 6, 16, 8},
    ka_p2p_field{580, 7, 0, 8},
    ka_p2p_field{640, 7, 16, 8},
});

// Words 8-10: the frame's position relative to the radial centre and its squares.
constexpr auto kCentre = ka_p2p_rows_of({
    ka_p2p_field{600, 8, 0, 13, S},
    ka_p2p_field{604, 8, 16, 13, S},
    ka_p2p_field_run(608, 9, 0, 24, 2, 4),
});

// Words 11-63.
constexpr auto kWords11To63 = ka_p2p_rows_of({
    ka_p2p_field_run(24, 11, 0, 8, 3, 8),
    ka_p2p_field_run(28, 11, 16, 8, 3, 8),
    ka_p2p_field_run(68, 14, 0, 9, 2, 8, S),
    ka_p2p_field_run(72, 14, 16, 9, 2, 8, S),
    ka_p2p_field{84, 16, 0, 9, S},
    ka_p2p_field{48, 16, 16, 9, S},
    ka_p2p_field_run(52, 17, 0, 9, 2, 8),
    ka_p2p_field_run(56, 17, 16, 9, 2, 8),
    ka_p2p_field_run(88, 19, 0, 8, 3, 8),
    ka_p2p_field_run(92, 19, 16, 8, 3, 8),
    ka_p2p_field{112, 22, 0, 8},
    ka_p2p_field_run(140, 23, 0, 9, 3, 8, S),
    ka_p2p_field_run(144, 23, 16, 9, 3, 8, S),
    ka_p2p_field_run(116, 26, 0, 9, 3, 8),
    ka_p2p_field_run(120, 26, 16, 9, 3, 8),
    ka_p2p_field_run(228, 29, 0, 8, 6, 8),
    ka_p2p_field_run(232, 29, 16, 8, 6, 8),
    ka_p2p_field_run(320, 35, 0, 12, 5, 8, S),
    ka_p2p_field_run(324, 35, 16, 12, 5, 8, S),
    ka_p2p_field{360, 40, 0, 12, S},
    ka_p2p_field{276, 40, 16, 9},
    ka_p2p_field_run(280, 41, 0, 9, 5, 8),
    ka_p2p_field_run(284, 41, 16, 9, 5, 8),
    ka_p2p_field_run(364, 46, 0, 10, 6, 8),
    ka_p2p_field_run(368, 46, 16, 10, 6, 8),
    ka_p2p_field_run(456, 52, 0, 12, 5, 8, S),
    ka_p2p_field_run(460, 52, 16, 12, 5, 8, S),
    ka_p2p_field{496, 57, 0, 12, S},
    ka_p2p_field{412, 57, 16, 11},
    ka_p2p_field_run(416, 58, 0, 11, 5, 8),
    ka_p2p_field_run(420, 58, 16, 11, 5, 8),
    ka_p2p_field{588, 63, 0, 11},
    ka_p2p_field{584, 63, 16, 8},
});

// Words 64-71.
constexpr auto kWords64To71 = ka_p2p_rows_of({
    ka_p2p_field_run(164, 64, 0, 8, 3, 8),
    ka_p2p_field_run(168, 64, 16, 8, 3, 8),
    ka_p2p_field_run(208, 67, 0, 16, 2, 8, S),
    ka_p2p_field_run(212, 67, 16, 16, 2, 8, S),
    ka_p2p_field{224, 69, 0, 16, S},
    ka_p2p_field{188, 69, 20, 9},
    ka_p2p_field_run(192, 70, 0, 9, 2, 8),
    ka_p2p_field_run(196, 70, 16, 9, 2, 8),
});

constexpr auto kSection1 = ka_p2p_rows_join(kWords0To7, kCentre, kWords11To63, kWords64To71);
constexpr auto kV11Section2 = ka_p2p_rows_moved(kWords11To63, -11 * 32);
constexpr auto kV11Program2 = ka_p2p_rows_moved(kWords64To71, -64 * 32);

constexpr ka_p2p_field kProgram[] = {
    {0, 0, 0, 1, KA_P2P_FIELD_NEGATED},
    {596, 0, 1, 1},
    {616, 0, 2, 4},
    {560, 0, 6, 1},
    {592, 0, 7, 1},
    {620, 0, 10, 7},
    ka_p2p_field_fragment(KA_P2P_FROM_FRAGMENT_WIDTH, 0, 18, 12),
};

constexpr ka_p2p_field kV11Centre[] = {
    ka_p2p_field_centre(KA_P2P_FROM_PAYLOAD_PLUS_X, 600, 0, 0, 13),
    ka_p2p_field_centre(KA_P2P_FROM_PAYLOAD_PLUS_Y, 604, 0, 16, 13),
    ka_p2p_field_centre_square(KA_P2P_FROM_SQUARE_PLUS_X, 600, 1, 24, 608),
    ka_p2p_field_centre_square(KA_P2P_FROM_SQUARE_PLUS_Y, 604, 2, 24, 612),
};

} // namespace

const ka_p2p_field ka_p2p_rynr_vcud_checks[] = {
    ka_p2p_field_check_run(0, 0, 0, 1),
    ka_p2p_field_check_run(4, 8, -255, 255),
    ka_p2p_field_check_run(12, 12, 0, 5),
    ka_p2p_field_check_run(16, 64, 0, 255),
    ka_p2p_field_check_run(68, 84, -255, 255),
    ka_p2p_field_check_run(88, 136, 0, 255),
    ka_p2p_field_check_run(140, 160, -255, 255),
    ka_p2p_field_check_run(164, 204, 0, 255),
    ka_p2p_field_check_run(208, 224, -32767, 32767),
    ka_p2p_field_check_run(228, 272, 0, 255),
    ka_p2p_field_check_run(276, 316, 0, 256),
    ka_p2p_field_check_run(320, 360, -2047, 2047),
    ka_p2p_field_check_run(364, 452, 0, 1023),
    ka_p2p_field_check_run(456, 496, -2047, 2047),
    ka_p2p_field_check_run(500, 532, -127, 127),
    ka_p2p_field_check_run(536, 556, -1023, 1023),
    ka_p2p_field_check_run(560, 560, 0, 1),
    ka_p2p_field_check_run(564, 572, 0, 1023),
    ka_p2p_field_check_run(576, 584, 0, 255),
    ka_p2p_field_check_run(588, 588, 0, 1023),
    ka_p2p_field_check_run(592, 596, 0, 1),
    ka_p2p_field_check_run(600, 604, -4095, 4095),
    ka_p2p_field_check_run(608, 612, 0, 16777215),
    ka_p2p_field_check_run(616, 616, 0, 8),
    ka_p2p_field_check_run(620, 620, 0, 127),
    ka_p2p_field_check_run(624, 632, 0, 1023),
    ka_p2p_field_check_run(636, 640, 0, 255),
};

const ka_p2p_section_layout ka_p2p_rynr_vcud_sections[] = {
    {KA_P2P_SECTION_PARAM_IN, 0, 19, ka_p2p_fields_of(kSection0)},
    {KA_P2P_SECTION_PARAM_IN, 1, 288, ka_p2p_fields_of(kSection1)},
    {KA_P2P_SECTION_PROGRAM, 0, 4, ka_p2p_fields_of(kProgram)},
};

const ka_p2p_section_layout ka_p2p_rynr_vcud_v1_1_sections[] = {
    {KA_P2P_SECTION_PARAM_IN, 0, 20, ka_p2p_fields_of(kSection0)},
    {KA_P2P_SECTION_PARAM_IN, 1, 32, ka_p2p_fields_of(kWords0To7)},
    {KA_P2P_SECTION_PARAM_IN, 2, 212, ka_p2p_fields_of(kV11Section2)},
    {KA_P2P_SECTION_PROGRAM, 0, 4, ka_p2p_fields_of(kProgram)},
    {KA_P2P_SECTION_PROGRAM, 1, 12, ka_p2p_fields_of(kV11Centre)},
    {KA_P2P_SECTION_PROGRAM, 2, 32, ka_p2p_fields_of(kV11Program2)},
};

KA_P2P_DEFINE_PARAM_IN_OPS(ka_p2p_rynr_vcud_param_in_encode, ka_p2p_rynr_vcud_param_in_decode,
                           KA_P2P_PSYS_KERNEL_ID_RYNR_VCUD)
KA_P2P_DEFINE_PROGRAM_OPS(ka_p2p_rynr_vcud_program_encode, ka_p2p_rynr_vcud_program_decode,
                          KA_P2P_PSYS_KERNEL_ID_RYNR_VCUD)
KA_P2P_DEFINE_CHECK(ka_p2p_rynr_vcud_check_params, KA_P2P_PSYS_KERNEL_ID_RYNR_VCUD)
KA_P2P_DEFINE_PARAM_IN_OPS(ka_p2p_rynr_vcud_v1_1_param_in_encode, ka_p2p_rynr_vcud_v1_1_param_in_decode,
                           KA_P2P_PSYS_KERNEL_ID_RYNR_VCUD_V1_1)
KA_P2P_DEFINE_PROGRAM_OPS(ka_p2p_rynr_vcud_v1_1_program_encode, ka_p2p_rynr_vcud_v1_1_program_decode,
                          KA_P2P_PSYS_KERNEL_ID_RYNR_VCUD_V1_1)
