// The Bayer-to-image stage: demosaic (kernel 128, slot 79), the SIE kernels of versions 1.1 (281-284, slot 84)
// and 1.0 (131-134, slot 83), which share every layout but the CSC one, and the Bayer noise reduction (135,
// slot 86); and the 3A colour matrix (158, slot 106).
#include "p2p/kernels/ka_p2p_field_rows.h"
#include "p2p/kernels/ka_p2p_record_kernels.h"

namespace
{

constexpr uint8_t S = KA_P2P_FIELD_SIGNED, PI = KA_P2P_SECTION_PARAM_IN, PR = KA_P2P_SECTION_PROGRAM;

// `count` fields of `width` bits side by side from bit `low`, `step` bits apart, from consecutive record words.
constexpr ka_p2p_field side(uint32_t payload, uint32_t word, uint8_t low, uint8_t width, uint16_t count, uint16_t step,
                            uint8_t flags = 0)
{
    // The fixed 4 is the record stride in bytes, while `step` counts section bits and runs on into
    // the following words. For example side(24, 1, 0, 11, 9, 16, S) reads bytes 24 to 56 and fills
    // both halves of words 1 to 4, then the low half of word 5.
    return ka_p2p_field_run(payload, word, low, width, count, 4, flags, step);
}

// ---- Demosaic ------------------------------------------------------------------------------------------------

constexpr ka_p2p_field kDm[] = {
    {0, 0, 0, 1},
    {4, 0, 8, 1},
    {8, 0, 16, 1},
    side(12, 1, 0, 15, 2, 16),
    {20, 2, 0, 21, S},
    {24, 3, 0, 10},
    side(28, 4, 0, 10, 2, 16),
    {36, 5, 0, 21, S},
    {40, 6, 0, 10},
    side(44, 7, 0, 15, 2, 16),
    {52, 8, 0, 21, S},
    {56, 9, 0, 10},
    {64, 10, 0, 4},
    {60, 10, 16, 10},
};
// The last fields sit in word 10, so the section is 11 words, 44 bytes. A field added beyond that
// word needs a larger size here.
constexpr ka_p2p_section_layout kDmSections[] = {{PI, 0, 44, ka_p2p_fields_of(kDm)}};

// ---- SIE -----------------------------------------------------------------------------------------------------

// A USM block: 16 record words from B into 11 section words from w; kind B has wider fields than kind A.
constexpr std::array<ka_p2p_field, 3> usm_block(uint32_t b, uint32_t w, bool kind_b)
{
    // Six 16-bit values fill words w to w+2, five signed values take a word each in w+3 to w+7,
    // and five more sit two per word in w+8 to w+10. On the record side these start at b, b+24 and
    // b+44 and end at b+64, where a following block can begin.
    return {{side(b, w, 0, 16, 6, 16), ka_p2p_field_run(b + 24, w + 3, 0, kind_b ? 22 : 21, 5, 4, S),
             side(b + 44, w + 8, 0, kind_b ? 15 : 10, 5, 16)}};
}

// Section order differs from record order: the block at byte 4064 comes before the fields at 4256,
// which come before the blocks at 4128 and 4192, and bytes 4040 to 4060 go last. Each block's
// start word is the previous start plus 11 unless loose fields lie between, as words 35 to 37 do
// before the block at 38.
constexpr auto kUsm = ka_p2p_rows_join(
    ka_p2p_rows_of({
        ka_p2p_field{4, 0, 0, 1},
        ka_p2p_field{20, 0, 8, 1},
        ka_p2p_field{112, 1, 0, 8},
        ka_p2p_field{116, 1, 16, 8},
    }),
    usm_block(3828, 2, false), usm_block(3892, 13, false), usm_block(3956, 24, false),
    ka_p2p_rows_of({ka_p2p_field{4020, 35, 0, 4}, side(4024, 36, 0, 16, 4, 16)}), usm_block(4064, 38, false),
    ka_p2p_rows_of({ka_p2p_field{4256, 49, 0, 7}, side(4260, 50, 0, 7, 3, 8)}), usm_block(4128, 51, true),
    usm_block(4192, 62, true), ka_p2p_rows_of({side(4040, 73, 0, 7, 4, 8, S), side(4056, 74, 0, 7, 2, 8, S)}));

// Nine values at two per word end in the low half of word 5, and the 4-bit field starts a fresh
// word, 6. Both versions use these rows, so a change here alters both CSC layouts.
constexpr auto kCscMatrix = ka_p2p_rows_of({
    ka_p2p_field{0, 0, 0, 1},
    side(24, 1, 0, 11, 9, 16, S),
    ka_p2p_field{60, 6, 0, 4},
});
// Words are numbered from 0 because 1.1 sends this set as a section of its own; kCsc10 shifts the
// same rows to their place in the joined section.
constexpr auto kCscSecond = ka_p2p_rows_of({side(76, 0, 0, 11, 8, 16, S), ka_p2p_field{108, 4, 0, 4}});
// Here each offset has 17 bits and a word to itself. The 1.0 layout takes the same record words 64
// to 72 in 11 bits, so its offsets have a smaller range.
constexpr ka_p2p_field kCscOffsets[] = {ka_p2p_field_run(64, 0, 0, 17, 3, 4, S)};
// 1.0 sends all three in one section, the offsets in 11 bits between the matrix and the second set.
constexpr auto kCsc10 =
    ka_p2p_rows_join(kCscMatrix, ka_p2p_rows_of({side(64, 7, 0, 11, 3, 16, S)}), ka_p2p_rows_moved(kCscSecond, 9 * 32));

// The nine coefficients end in the low half of word 5, and the 4-bit field from byte 1760 uses the
// free upper half.
constexpr ka_p2p_field kCcm[] = {{16, 0, 0, 1}, side(1724, 1, 0, 11, 9, 16, S), {1760, 5, 16, 4}};

constexpr ka_p2p_field kGtmEnables[] = {{8, 0, 0, 1}, {12, 0, 8, 1}};
// The section groups fields by width, not by record position: the 4-bit values from byte 160 go in
// words 3 and 4, ahead of the 9-bit values from byte 140 in words 5 to 7.
constexpr ka_p2p_field kGtmValues[] = {side(120, 0, 0, 15, 5, 16), side(160, 3, 0, 4, 5, 8), side(140, 5, 0, 9, 5, 16)};
// The record spends a 32-bit word on each entry: 180 + 385 x 4 = 1720, where the next GTM field
// starts. In the section the entries shrink to 16 bits.
constexpr ka_p2p_field kGtmFirstTable[] = {ka_p2p_field_u16_run(180, 0, 385)};
// Same order of widths as kGtmValues (15, 4, 9 bits), so record bytes 1768 and 1772 change places.
constexpr ka_p2p_field kGtmSecondValues[] = {{1764, 0, 0, 15}, {1772, 1, 0, 4}, {1768, 2, 0, 9}};
// The record side of this table ends at 1776 + 513 x 4 = 3828, exactly where the first USM block
// begins, so the table cannot grow without moving the USM offsets.
constexpr ka_p2p_field kGtmSecondTable[] = {{1720, 0, 0, 4}, ka_p2p_field_u16_run(1776, 2, 513)};

constexpr ka_p2p_section_layout kUsmSections[] = {{PI, 0, 300, ka_p2p_fields_of(kUsm)}};
// The word numbers in each field list restart at 0 for every section; the second member is the
// section's index.
constexpr ka_p2p_section_layout kCsc11Sections[] = {
    {PI, 0, 28, ka_p2p_fields_of(kCscMatrix)},
    {PI, 1, 20, ka_p2p_fields_of(kCscSecond)},
    {PI, 2, 12, ka_p2p_fields_of(kCscOffsets)},
};
// Moving the second set by 9 x 32 bits places it after the matrix (words 0 to 6) and the offsets
// (words 7 and 8). It then fills words 9 to 13, giving 14 words, 56 bytes.
constexpr ka_p2p_section_layout kCsc10Sections[] = {{PI, 0, 56, ka_p2p_fields_of(kCsc10)}};
constexpr ka_p2p_section_layout kCcmSections[] = {{PI, 0, 24, ka_p2p_fields_of(kCcm)}};
// Both tables have an odd number of 16-bit entries, so their sizes round up to whole words: 385 x
// 2 = 770 becomes 772, and one leading word plus 513 x 2 is 1030, which becomes 1032.
constexpr ka_p2p_section_layout kGtmSections[] = {
    {PI, 0, 4, ka_p2p_fields_of(kGtmEnables)},        {PI, 1, 32, ka_p2p_fields_of(kGtmValues)},
    {PI, 2, 772, ka_p2p_fields_of(kGtmFirstTable)},   {PI, 3, 12, ka_p2p_fields_of(kGtmSecondValues)},
    {PI, 4, 1032, ka_p2p_fields_of(kGtmSecondTable)},
};

// ---- BNR -----------------------------------------------------------------------------------------------------

constexpr ka_p2p_field kBnrControls[] = {
    {0, 0, 0, 1}, {8, 1, 0, 17}, {4, 2, 0, 11}, side(12, 3, 0, 14, 4, 16), side(28, 5, 0, 11, 7, 16), {56, 9, 0, 1},
};

constexpr std::array<ka_p2p_field, 3> bnr_block(uint32_t b, uint32_t w)
{
    // A block turns 16 record words into 8 section words: six 8-bit values in w and w+1, five
    // 10-bit values in w+2 to w+4 and five signed 13-bit values in w+5 to w+7.
    return {{side(b, w, 0, 8, 6, 8), side(b + 24, w + 2, 0, 10, 5, 16), side(b + 44, w + 5, 0, 13, 5, 16, S)}};
}

// Blocks advance by 64 record bytes and 8 section words. With the single leading word that makes 1
// + 4 x 8 = 33 words, the 132 bytes given in kBnrSections.
constexpr auto kBnrBlocks = ka_p2p_rows_join(ka_p2p_rows_of({ka_p2p_field{68, 0, 0, 5}}), bnr_block(72, 1),
                                             bnr_block(136, 9), bnr_block(200, 17), bnr_block(264, 25));

// The fragment's start column and row moved by the record's offsets, 16 bits each (the sums wrap); the decoder
// stores the items sign-extended as they stand.
constexpr ka_p2p_field kBnrProgram[] = {
    ka_p2p_field_centre(KA_P2P_FROM_PAYLOAD_PLUS_X, 60, 0, 0, 16),
    ka_p2p_field_centre(KA_P2P_FROM_PAYLOAD_PLUS_Y, 64, 1, 0, 16),
};

// Record bytes 60 and 64 are absent from both parameter sections; they reach the hardware only
// through the program section, combined with the fragment's position. This is the one layout here
// with such a section, so BNR's program output depends on the fragment as well as the record.
constexpr ka_p2p_section_layout kBnrSections[] = {
    {PI, 0, 40, ka_p2p_fields_of(kBnrControls)},
    {PI, 1, 132, ka_p2p_fields_of(kBnrBlocks)},
    {PR, 0, 8, ka_p2p_fields_of(kBnrProgram)},
};

// ---- CCM 3A 2.0 ----------------------------------------------------------------------------------------------

constexpr ka_p2p_field kCcm3a[] = {
    {96, 0, 0, 2},
    side(0, 1, 0, 11, 8, 16),
    side(32, 5, 0, 10, 16, 16, S),
    side(100, 13, 0, 3, 16, 8),
};
// The 2-bit field at byte 96 leads the section although the record places it between the second
// and third runs. The last run packs sixteen 3-bit values four to a word in words 13 to 16, hence
// 17 words.
constexpr ka_p2p_section_layout kCcm3aSections[] = {{PI, 0, 68, ka_p2p_fields_of(kCcm3a)}};

// Each line supplies the _param_in and _program names that the kernel definitions below pass on.
// USM, CCM and GTM need one set for both SIE versions; only CSC needs two.
KA_P2P_ONE_RECORD_SECTIONS(kDmK, kDmSections)
KA_P2P_ONE_RECORD_SECTIONS(kUsmK, kUsmSections)
KA_P2P_ONE_RECORD_SECTIONS(kCsc11K, kCsc11Sections)
KA_P2P_ONE_RECORD_SECTIONS(kCsc10K, kCsc10Sections)
KA_P2P_ONE_RECORD_SECTIONS(kCcmK, kCcmSections)
KA_P2P_ONE_RECORD_SECTIONS(kGtmK, kGtmSections)
KA_P2P_ONE_RECORD_SECTIONS(kBnrK, kBnrSections)
KA_P2P_ONE_RECORD_SECTIONS(kCcm3aK, kCcm3aSections)

constexpr uint8_t EQUAL = KA_P2P_ACTIVE_WHEN_EQUAL, EITHER = KA_P2P_ACTIVE_WHEN_EITHER;
// These are slot numbers, not kernel ids.
constexpr uint16_t SIE_1_1 = 84, SIE_1_0 = 83;

} // namespace

// Demosaic, CSC, CCM and BNR are active while their enable word is 1, USM and GTM while either of their two
// enable words is 1, the 3A colour matrix always. SIE 1.0 differs from 1.1 only in its slot and its CSC section.
const ka_p2p_record_kernel ka_p2p_b2i_dm_1_0_kernel =
    ka_p2p_one_record_kernel(79, kDmK_param_in, kDmK_program, EQUAL, 0, 1);
// The offsets 4 and 20 are record bytes and must stay equal to the first two fields of kUsm, so
// that the activity test and the transmitted enable bits read the same words.
const ka_p2p_record_kernel ka_p2p_b2i_sie_1_1_usm_kernel =
    ka_p2p_one_record_kernel(SIE_1_1, kUsmK_param_in, kUsmK_program, EITHER, 4, 1, 20);
// The SIE kernels' field offsets interlock without overlapping: the enables are byte 0 for CSC, 4
// and 20 for USM, 8 and 12 for GTM and 16 for CCM, and the values follow in the gaps. Moving a
// field in one layout can therefore collide with another kernel's.
const ka_p2p_record_kernel ka_p2p_b2i_sie_1_1_csc_kernel =
    ka_p2p_one_record_kernel(SIE_1_1, kCsc11K_param_in, kCsc11K_program, EQUAL, 0, 1);
// The CCM enable is at byte 16, not 0; byte 0 belongs to CSC.
const ka_p2p_record_kernel ka_p2p_b2i_sie_1_1_ccm_kernel =
    ka_p2p_one_record_kernel(SIE_1_1, kCcmK_param_in, kCcmK_program, EQUAL, 16, 1);
// Bytes 8 and 12 are the two words in kGtmEnables; either one at 1 activates all five sections.
const ka_p2p_record_kernel ka_p2p_b2i_sie_1_1_gtm_kernel =
    ka_p2p_one_record_kernel(SIE_1_1, kGtmK_param_in, kGtmK_program, EITHER, 8, 1, 12);
const ka_p2p_record_kernel ka_p2p_b2i_sie_1_0_usm_kernel =
    ka_p2p_one_record_kernel(SIE_1_0, kUsmK_param_in, kUsmK_program, EITHER, 4, 1, 20);
// The record offsets are the same as in 1.1; only the packing into sections changes.
const ka_p2p_record_kernel ka_p2p_b2i_sie_1_0_csc_kernel =
    ka_p2p_one_record_kernel(SIE_1_0, kCsc10K_param_in, kCsc10K_program, EQUAL, 0, 1);
const ka_p2p_record_kernel ka_p2p_b2i_sie_1_0_ccm_kernel =
    ka_p2p_one_record_kernel(SIE_1_0, kCcmK_param_in, kCcmK_program, EQUAL, 16, 1);
const ka_p2p_record_kernel ka_p2p_b2i_sie_1_0_gtm_kernel =
    ka_p2p_one_record_kernel(SIE_1_0, kGtmK_param_in, kGtmK_program, EITHER, 8, 1, 12);
const ka_p2p_record_kernel ka_p2p_b2i_bnr_1_0_kernel =
    ka_p2p_one_record_kernel(86, kBnrK_param_in, kBnrK_program, EQUAL, 0, 1);
// No enable rule is passed, since byte 0 of this record is already the first 11-bit value and not
// a switch.
const ka_p2p_record_kernel ka_p2p_ccm_3a_2_0_kernel = ka_p2p_one_record_kernel(106, kCcm3aK_param_in, kCcm3aK_program);

// The names are positional: ops table, kernel, has_params, is_enabled, then encode and decode for
// the parameters and for the program. Keep that order when adding a kernel, and pair each ops
// table with its own kernel object, since the 1.1 and 1.0 names differ by a single digit.
KA_P2P_DEFINE_RECORD_KERNEL_OPS(ka_p2p_b2i_dm_1_0_ops, ka_p2p_b2i_dm_1_0_kernel, ka_p2p_b2i_dm_1_0_has_params,
                                ka_p2p_b2i_dm_1_0_is_enabled, ka_p2p_b2i_dm_1_0_param_in_encode,
                                ka_p2p_b2i_dm_1_0_param_in_decode, ka_p2p_b2i_dm_1_0_program_encode,
                                ka_p2p_b2i_dm_1_0_program_decode)
KA_P2P_DEFINE_RECORD_KERNEL_OPS(ka_p2p_b2i_sie_1_1_usm_ops, ka_p2p_b2i_sie_1_1_usm_kernel,
                                ka_p2p_b2i_sie_1_1_usm_has_params, ka_p2p_b2i_sie_1_1_usm_is_enabled,
                                ka_p2p_b2i_sie_1_1_usm_param_in_encode, ka_p2p_b2i_sie_1_1_usm_param_in_decode,
                                ka_p2p_b2i_sie_1_1_usm_program_encode, ka_p2p_b2i_sie_1_1_usm_program_decode)
KA_P2P_DEFINE_RECORD_KERNEL_OPS(ka_p2p_b2i_sie_1_1_csc_ops, ka_p2p_b2i_sie_1_1_csc_kernel,
                                ka_p2p_b2i_sie_1_1_csc_has_params, ka_p2p_b2i_sie_1_1_csc_is_enabled,
                                ka_p2p_b2i_sie_1_1_csc_param_in_encode, ka_p2p_b2i_sie_1_1_csc_param_in_decode,
                                ka_p2p_b2i_sie_1_1_csc_program_encode, ka_p2p_b2i_sie_1_1_csc_program_decode)
KA_P2P_DEFINE_RECORD_KERNEL_OPS(ka_p2p_b2i_sie_1_1_ccm_ops, ka_p2p_b2i_sie_1_1_ccm_kernel,
                                ka_p2p_b2i_sie_1_1_ccm_has_params, ka_p2p_b2i_sie_1_1_ccm_is_enabled,
                                ka_p2p_b2i_sie_1_1_ccm_param_in_encode, ka_p2p_b2i_sie_1_1_ccm_param_in_decode,
                                ka_p2p_b2i_sie_1_1_ccm_program_encode, ka_p2p_b2i_sie_1_1_ccm_program_decode)
KA_P2P_DEFINE_RECORD_KERNEL_OPS(ka_p2p_b2i_sie_1_1_gtm_ops, ka_p2p_b2i_sie_1_1_gtm_kernel,
                                ka_p2p_b2i_sie_1_1_gtm_has_params, ka_p2p_b2i_sie_1_1_gtm_is_enabled,
                                ka_p2p_b2i_sie_1_1_gtm_param_in_encode, ka_p2p_b2i_sie_1_1_gtm_param_in_decode,
                                ka_p2p_b2i_sie_1_1_gtm_program_encode, ka_p2p_b2i_sie_1_1_gtm_program_decode)
KA_P2P_DEFINE_RECORD_KERNEL_OPS(ka_p2p_b2i_sie_1_0_usm_ops, ka_p2p_b2i_sie_1_0_usm_kernel,
                                ka_p2p_b2i_sie_1_0_usm_has_params, ka_p2p_b2i_sie_1_0_usm_is_enabled,
                                ka_p2p_b2i_sie_1_0_usm_param_in_encode, ka_p2p_b2i_sie_1_0_usm_param_in_decode,
                                ka_p2p_b2i_sie_1_0_usm_program_encode, ka_p2p_b2i_sie_1_0_usm_program_decode)
KA_P2P_DEFINE_RECORD_KERNEL_OPS(ka_p2p_b2i_sie_1_0_csc_ops, ka_p2p_b2i_sie_1_0_csc_kernel,
                                ka_p2p_b2i_sie_1_0_csc_has_params, ka_p2p_b2i_sie_1_0_csc_is_enabled,
                                ka_p2p_b2i_sie_1_0_csc_param_in_encode, ka_p2p_b2i_sie_1_0_csc_param_in_decode,
                                ka_p2p_b2i_sie_1_0_csc_program_encode, ka_p2p_b2i_sie_1_0_csc_program_decode)
KA_P2P_DEFINE_RECORD_KERNEL_OPS(ka_p2p_b2i_sie_1_0_ccm_ops, ka_p2p_b2i_sie_1_0_ccm_kernel,
                                ka_p2p_b2i_sie_1_0_ccm_has_params, ka_p2p_b2i_sie_1_0_ccm_is_enabled,
                                ka_p2p_b2i_sie_1_0_ccm_param_in_encode, ka_p2p_b2i_sie_1_0_ccm_param_in_decode,
                                ka_p2p_b2i_sie_1_0_ccm_program_encode, ka_p2p_b2i_sie_1_0_ccm_program_decode)
KA_P2P_DEFINE_RECORD_KERNEL_OPS(ka_p2p_b2i_sie_1_0_gtm_ops, ka_p2p_b2i_sie_1_0_gtm_kernel,
                                ka_p2p_b2i_sie_1_0_gtm_has_params, ka_p2p_b2i_sie_1_0_gtm_is_enabled,
                                ka_p2p_b2i_sie_1_0_gtm_param_in_encode, ka_p2p_b2i_sie_1_0_gtm_param_in_decode,
                                ka_p2p_b2i_sie_1_0_gtm_program_encode, ka_p2p_b2i_sie_1_0_gtm_program_decode)
KA_P2P_DEFINE_RECORD_KERNEL_OPS(ka_p2p_b2i_bnr_1_0_ops, ka_p2p_b2i_bnr_1_0_kernel, ka_p2p_b2i_bnr_1_0_has_params,
                                ka_p2p_b2i_bnr_1_0_is_enabled, ka_p2p_b2i_bnr_1_0_param_in_encode,
                                ka_p2p_b2i_bnr_1_0_param_in_decode, ka_p2p_b2i_bnr_1_0_program_encode,
                                ka_p2p_b2i_bnr_1_0_program_decode)
KA_P2P_DEFINE_RECORD_KERNEL_OPS(ka_p2p_ccm_3a_2_0_ops, ka_p2p_ccm_3a_2_0_kernel, ka_p2p_ccm_3a_2_0_has_params,
                                ka_p2p_ccm_3a_2_0_is_enabled, ka_p2p_ccm_3a_2_0_param_in_encode,
                                ka_p2p_ccm_3a_2_0_param_in_decode, ka_p2p_ccm_3a_2_0_program_encode,
                                ka_p2p_ccm_3a_2_0_program_decode)
