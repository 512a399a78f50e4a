// Disabled-state images: the ranges each setter writes (zero where no item names a word) and the words it
// names; bytes outside the ranges keep what they held. These are the images the kernel computes apply
// themselves, with their twins that share them, and acm_1_1's.
#pragma once

#include "pal/fixed/ka_pal_image.h"
#include "pal/ka_pal_registry.h"

namespace ka_pal_images
{

// clang-format off
constexpr ka_pal_byte_range acm_1_1_disabled_writes[] = {{0, 3}};
// The word is cleared by the range first and then set to 1, since ka_pal_write_image applies items
// last.
constexpr ka_pal_image_item acm_1_1_disabled_items[] = {{0, 1, 1}};
// Four of the 2208 bytes are touched.
constexpr ka_pal_image acm_1_1_disabled = ka_pal_partial_image(2208, acm_1_1_disabled_writes, acm_1_1_disabled_items);

// Both ends of a range are included, so {0, 159} is 160 bytes.
constexpr ka_pal_byte_range compand_disabled_writes[] = {{0, 159}};
// Without items the range is left at zero. decompand_1_0 uses this image too; both records are 160
// bytes.
constexpr ka_pal_image compand_disabled = ka_pal_partial_image(160, compand_disabled_writes);

// Q14 unity gains, the 128-triples, the 20-bit maxima (416..463 one block) and the seven 32s stay set.
constexpr ka_pal_byte_range dol_1_0_disabled_writes[] = {{0, 799}};
// The twelve words from 416 reach 463 and also fill 432..447, which the default image leaves at
// zero. The run at 36 covers 36..51, and the 32s cover 540..567.
constexpr ka_pal_image_item dol_1_0_disabled_items[] = {{4, 8, 16384}, {36, 4, 524288}, {228, 3, 128}, {268, 3, 128}, {308, 3, 128}, {352, 4, 1048575}, {384, 4, 1048575}, {416, 12, 1048575}, {540, 7, 32}};
// The range spans the whole record, so a default word that is not named again is lost, such as the
// 128 at 204.
constexpr ka_pal_image dol_1_0_disabled = ka_pal_partial_image(800, dol_1_0_disabled_writes, dol_1_0_disabled_items);

constexpr ka_pal_byte_range dol_2_0_disabled_writes[] = {{0, 911}};
// All 912 bytes go to zero, runs and tables of the default image included.
constexpr ka_pal_image dol_2_0_disabled = ka_pal_partial_image(912, dol_2_0_disabled_writes);

// The range stops at 14515, so the last word, which the default image holds back as well, stays
// untouched here too.
constexpr ka_pal_byte_range gammatm_v3_disabled_writes[] = {{0, 14515}};
constexpr ka_pal_image gammatm_v3_disabled = ka_pal_partial_image(14520, gammatm_v3_disabled_writes);

// Q13 unity on the matrix diagonal.
constexpr ka_pal_byte_range gltm_1_0_disabled_writes[] = {{0, 1683}};
// The offsets are 16 bytes apart, three words of a row plus one: 4, 20 and 36 are the diagonal of
// a 3x3 matrix starting at 4.
constexpr ka_pal_image_item gltm_1_0_disabled_items[] = {{4, 1, 8192}, {20, 1, 8192}, {36, 1, 8192}};
// The curve behind the matrix is cleared too, as the range runs to 1683.
constexpr ka_pal_image gltm_1_0_disabled = ka_pal_partial_image(1688, gltm_1_0_disabled_writes, gltm_1_0_disabled_items);

// Only the enable word: the curves keep their defaults.
constexpr ka_pal_byte_range first_word_writes[] = {{0, 3}};
// Word 0 is 1 in the default image and goes to zero here.
constexpr ka_pal_image linearization2_0_disabled = ka_pal_partial_image(16968, first_word_writes);
// Shared by the bayer row and the three yuv rows.
constexpr ka_pal_image packer_disabled = ka_pal_partial_image(8, first_word_writes);
// The other 580 bytes are not touched.
constexpr ka_pal_image sc_iefd_v2_disabled = ka_pal_partial_image(584, first_word_writes);

constexpr ka_pal_byte_range ofa_1_disabled_writes[] = {{0, 39}};
// Bytes 0..39 are the whole record.
constexpr ka_pal_image ofa_1_disabled = ka_pal_partial_image(40, ofa_1_disabled_writes);
constexpr ka_pal_byte_range ofa_2_disabled_writes[] = {{0, 59}};
// ofa_2_mp can share this image because its one difference, the word at 48, is cleared with the
// rest.
constexpr ka_pal_image ofa_2_disabled = ka_pal_partial_image(64, ofa_2_disabled_writes);

constexpr ka_pal_byte_range pixcomp_1_0_disabled_writes[] = {{0, 591}};
constexpr ka_pal_image_item pixcomp_1_0_disabled_items[] = {{76, 1, 1}};
// The word at 76 ends as 1, and the 591 - 3 = 588 other bytes as zero.
constexpr ka_pal_image pixcomp_1_0_disabled = ka_pal_partial_image(592, pixcomp_1_0_disabled_writes, pixcomp_1_0_disabled_items);

constexpr ka_pal_byte_range tnr5_3_disabled_writes[] = {{0, 5327}};
// 2576 is the one word that is not zero in this image.
constexpr ka_pal_image_item tnr5_3_disabled_items[] = {{2576, 1, 10}};
// tnr5_3_1 shares it: the word at 5304 in which the two defaults differ is cleared for both.
constexpr ka_pal_image tnr5_3_disabled = ka_pal_partial_image(5328, tnr5_3_disabled_writes, tnr5_3_disabled_items);
// clang-format on

inline constexpr ka_pal_payload_image disabled_rows[] = {
    KA_PAL_IMAGE_ROW(acm_1_1, disabled, acm_1_1_disabled),
    KA_PAL_IMAGE_ROW(compand_1_0, disabled, compand_disabled),
    KA_PAL_IMAGE_ROW(decompand_1_0, disabled, compand_disabled),
    KA_PAL_IMAGE_ROW(dol_1_0, disabled, dol_1_0_disabled),
    KA_PAL_IMAGE_ROW(dol_2_0, disabled, dol_2_0_disabled),
    KA_PAL_IMAGE_ROW(gammatm_v3, disabled, gammatm_v3_disabled),
    KA_PAL_IMAGE_ROW(gltm_1_0, disabled, gltm_1_0_disabled),
    KA_PAL_IMAGE_ROW(linearization2_0, disabled, linearization2_0_disabled),
    KA_PAL_IMAGE_ROW(linearization2_0_b, disabled, linearization2_0_disabled),
    KA_PAL_IMAGE_ROW(linearization2_0_c, disabled, linearization2_0_disabled),
    KA_PAL_IMAGE_ROW(ofa_1_dp, disabled, ofa_1_disabled),
    KA_PAL_IMAGE_ROW(ofa_1_mp, disabled, ofa_1_disabled),
    KA_PAL_IMAGE_ROW(ofa_1_ppp, disabled, ofa_1_disabled),
    KA_PAL_IMAGE_ROW(ofa_2_dp, disabled, ofa_2_disabled),
    KA_PAL_IMAGE_ROW(ofa_2_mp, disabled, ofa_2_disabled),
    KA_PAL_IMAGE_ROW(ofa_2_ppp, disabled, ofa_2_disabled),
    KA_PAL_IMAGE_ROW(packer_isa_bayer_a, disabled, packer_disabled),
    KA_PAL_IMAGE_ROW(packer_isa_yuv_a, disabled, packer_disabled),
    KA_PAL_IMAGE_ROW(packer_isa_yuv_b, disabled, packer_disabled),
    KA_PAL_IMAGE_ROW(packer_isa_yuv_c, disabled, packer_disabled),
    KA_PAL_IMAGE_ROW(pixcomp_1_0, disabled, pixcomp_1_0_disabled),
    KA_PAL_IMAGE_ROW(sc_iefd_v2, disabled, sc_iefd_v2_disabled),
    KA_PAL_IMAGE_ROW(tnr5_3, disabled, tnr5_3_disabled),
    KA_PAL_IMAGE_ROW(tnr5_3_1, disabled, tnr5_3_disabled),
};

} // namespace ka_pal_images
