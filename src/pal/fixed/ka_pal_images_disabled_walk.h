// Disabled-state images that only the set-all walk applies: the ranges each setter writes (zero where no item
// names a word), the words it names, and for a few kernels ranges rewritten as the default image writes them
// with the items as exceptions. Kernels that have one image share it.
#pragma once

#include "pal/fixed/ka_pal_image.h"
#include "pal/fixed/ka_pal_image_tables.h"
#include "pal/fixed/ka_pal_image_tables_drc_xnr.h"
#include "pal/ka_pal_registry.h"

namespace ka_pal_images
{

// clang-format off
constexpr ka_pal_byte_range vyr_aestatistics_disabled_writes[] = {{3092, 3095}};
// One word of the 3184 bytes, at 3092, is set to zero. As the image names no item and no defaults,
// nothing is written after the memset.
constexpr ka_pal_image vyr_aestatistics_disabled = ka_pal_partial_image(3184, vyr_aestatistics_disabled_writes);
constexpr ka_pal_byte_range vyr_dvsstatistics_disabled_writes[] = {{0, 167}};
// The table at 120 is written over the cleared record, so words 0..119 and whatever the table does
// not reach are zero.
constexpr ka_pal_image_item vyr_dvsstatistics_disabled_items[] = {ka_pal_table_item(120, vyr_dvsstatistics_120)};
// The row dvsstatistics_2 points here as well, so its record must have the same 168-byte layout.
constexpr ka_pal_image vyr_dvsstatistics_disabled = ka_pal_partial_image(168, vyr_dvsstatistics_disabled_writes, vyr_dvsstatistics_disabled_items);
constexpr ka_pal_byte_range pafstatistics_1_1_disabled_writes[] = {{0, 1623}};
// Word 0 has no item and stays zero; the table begins at the second word.
constexpr ka_pal_image_item pafstatistics_1_1_disabled_items[] = {ka_pal_table_item(4, pafstatistics_1_1_disabled_4)};
// pafstatistics_1_1 and pafstatistics_1_2 share this image, so an edit for one reaches the other.
constexpr ka_pal_image pafstatistics_1_1_disabled = ka_pal_partial_image(1624, pafstatistics_1_1_disabled_writes, pafstatistics_1_1_disabled_items);
// The range ends at 187 in a record of 192 bytes, so the last word keeps its content.
constexpr ka_pal_byte_range rgbs_grid_1_0_disabled_writes[] = {{0, 187}};
// Items are applied in the order listed: the table from 0 first, then the two 127s at 36 and 40.
// The eight words of 2 cover 144..175, and the words from 176 to 187 stay zero.
constexpr ka_pal_image_item rgbs_grid_1_0_disabled_items[] = {ka_pal_table_item(0, rgbs_grid_1_0_disabled_0), {36, 1, 127}, {40, 1, 127}, {144, 8, 2}};
constexpr ka_pal_image rgbs_grid_1_0_disabled = ka_pal_partial_image(192, rgbs_grid_1_0_disabled_writes, rgbs_grid_1_0_disabled_items);
constexpr ka_pal_byte_range hdrstats_1_disabled_writes[] = {{0, 63}};
// The range is the whole record, and with no items all 64 bytes read as zero.
constexpr ka_pal_image hdrstats_1_disabled = ka_pal_partial_image(64, hdrstats_1_disabled_writes);
constexpr ka_pal_byte_range gmv_statistics_1_0_disabled_writes[] = {{0, 3}};
// Word 0 goes to zero and the other 52 bytes are kept.
constexpr ka_pal_image gmv_statistics_1_0_disabled = ka_pal_partial_image(56, gmv_statistics_1_0_disabled_writes);
// A range need not start at 0: the word written here is the fifth, at 16, and words before and
// behind it are kept.
constexpr ka_pal_byte_range fr_grid_1_0_disabled_writes[] = {{16, 19}};
constexpr ka_pal_image fr_grid_1_0_disabled = ka_pal_partial_image(320, fr_grid_1_0_disabled_writes);
constexpr ka_pal_byte_range espa_1_0_disabled_writes[] = {{0, 167}};
// All 168 bytes are zeroed, with no tail left out, unlike the 184-byte espa images, which stop at
// 179.
constexpr ka_pal_image espa_1_0_disabled = ka_pal_partial_image(168, espa_1_0_disabled_writes);
constexpr ka_pal_byte_range espa_1_1_disabled_writes[] = {{0, 179}};
// Bytes 180..183 are kept. The same size and range come back in the other 184-byte espa images;
// espa_isa_ir_md_disabled is the one of them that names words.
constexpr ka_pal_image espa_1_1_disabled = ka_pal_partial_image(184, espa_1_1_disabled_writes);
constexpr ka_pal_byte_range espa_isa_bayer_a_disabled_writes[] = {{0, 179}};
constexpr ka_pal_image espa_isa_bayer_a_disabled = ka_pal_partial_image(184, espa_isa_bayer_a_disabled_writes);
constexpr ka_pal_byte_range espa_isa_ir_md_disabled_writes[] = {{0, 179}};
// Words of 2 fill 24..39 and words of 1 fill 48..71; the two words between them, 40 and 44, stay
// zero. The 12 at 172 is the last but one word of the range.
constexpr ka_pal_image_item espa_isa_ir_md_disabled_items[] = {{24, 4, 2}, {48, 6, 1}, {172, 1, 12}};
// Four rows use this image: espa_isa_ir_md, espa_isa_sis_a, espa_isa_sis_b and espa_isa_wb. A
// value meant for one of them needs an image of its own.
constexpr ka_pal_image espa_isa_ir_md_disabled = ka_pal_partial_image(184, espa_isa_ir_md_disabled_writes, espa_isa_ir_md_disabled_items);
constexpr ka_pal_byte_range espa_isa_yuv_a_disabled_writes[] = {{0, 179}};
// Zeros over bytes 0..179 for espa_isa_yuv_a, espa_isa_yuv_b and espa_psa_1.
constexpr ka_pal_image espa_isa_yuv_a_disabled = ka_pal_partial_image(184, espa_isa_yuv_a_disabled_writes);
constexpr ka_pal_byte_range espa_isa_yuv_c_disabled_writes[] = {{0, 179}};
// This writes the same bytes as espa_isa_yuv_a_disabled but is a separate image, so a change to
// one does not reach the other.
constexpr ka_pal_image espa_isa_yuv_c_disabled = ka_pal_partial_image(184, espa_isa_yuv_c_disabled_writes);
constexpr ka_pal_byte_range espa_psa_4_disabled_writes[] = {{0, 179}};
// Seven rows share this image: espa_psa_4, espa_psa_5 and espa_psa_c to espa_psa_g.
constexpr ka_pal_image espa_psa_4_disabled = ka_pal_partial_image(184, espa_psa_4_disabled_writes);
constexpr ka_pal_byte_range espa_psa_h_disabled_writes[] = {{0, 179}};
// espa_psa_h has its own image, equal in bytes to espa_psa_4_disabled.
constexpr ka_pal_image espa_psa_h_disabled = ka_pal_partial_image(184, espa_psa_h_disabled_writes);
constexpr ka_pal_byte_range plexa_disabled_writes[] = {{0, 65571}};
// Partial images are cleared with a plain memset, so all 65572 bytes are written even when they
// are already zero. The check that spares zero pages is made for whole images alone.
constexpr ka_pal_image plexa_disabled = ka_pal_partial_image(65576, plexa_disabled_writes);
// Three single words at 0, 472 and 516. The rest of the 568 bytes, with the long runs of the
// default image, stays as it was.
constexpr ka_pal_byte_range dol_lite_1_0_disabled_writes[] = {{0, 3}, {472, 475}, {516, 519}};
// Each of the three cleared words gets a value again, so none ends as zero. Word 0 goes to 1 where
// the default has 2, and 516 gets the same 10 it has by default.
constexpr ka_pal_image_item dol_lite_1_0_disabled_items[] = {{0, 1, 1}, {472, 1, 10}, {516, 1, 10}};
// Each item must lie inside one of the ranges: ka_pal_write_image cuts items at the end of the
// record, not at the ranges, so an item outside them would still be written.
constexpr ka_pal_image dol_lite_1_0_disabled = ka_pal_partial_image(568, dol_lite_1_0_disabled_writes, dol_lite_1_0_disabled_items);
constexpr ka_pal_byte_range dol_lite_1_1_disabled_writes[] = {{416, 419}};
// The default image has 12 in this word.
constexpr ka_pal_image_item dol_lite_1_1_disabled_items[] = {{416, 1, 10}};
constexpr ka_pal_image dol_lite_1_1_disabled = ka_pal_partial_image(528, dol_lite_1_1_disabled_writes, dol_lite_1_1_disabled_items);
constexpr ka_pal_byte_range dol_mapper_disabled_writes[] = {{0, 75}};
// The range ends at 75, just as the default image stops at 80 - 4 = 76. The 3 at 4, the table at
// 12 and the 2 at 72 all go to zero.
constexpr ka_pal_image dol_mapper_disabled = ka_pal_partial_image(80, dol_mapper_disabled_writes);
constexpr ka_pal_byte_range hdr_blc_1_disabled_writes[] = {{0, 15}};
// hdr_blc_1 and ldr_blc_1 share these 16 zero bytes.
constexpr ka_pal_image hdr_blc_1_disabled = ka_pal_partial_image(16, hdr_blc_1_disabled_writes);
constexpr ka_pal_byte_range hdr_pwldecomp_1_disabled_writes[] = {{0, 779}};
// Word 0 is 7, and the words from 4 to 779 stay zero.
constexpr ka_pal_image_item hdr_pwldecomp_1_disabled_items[] = {{0, 1, 7}};
// The last word of the 784 bytes, at 780, is left alone.
constexpr ka_pal_image hdr_pwldecomp_1_disabled = ka_pal_partial_image(784, hdr_pwldecomp_1_disabled_writes, hdr_pwldecomp_1_disabled_items);
constexpr ka_pal_byte_range hdr_sqrtcomp_2_disabled_writes[] = {{0, 3}};
// comp_spliter uses this image too. Its default sets word 0 to 1, and here that word becomes zero;
// the word at 4 is written by neither.
constexpr ka_pal_image hdr_sqrtcomp_2_disabled = ka_pal_partial_image(8, hdr_sqrtcomp_2_disabled_writes);
constexpr ka_pal_byte_range hdr_sqrtcomp_3_disabled_writes[] = {{0, 1551}};
// The default image has the opposite layout: word 0 zero and a table at 1540. Here word 0 is 1 and
// that table is cleared.
constexpr ka_pal_image_item hdr_sqrtcomp_3_disabled_items[] = {{0, 1, 1}};
// The range takes in the whole record, up to byte 1551.
constexpr ka_pal_image hdr_sqrtcomp_3_disabled = ka_pal_partial_image(1552, hdr_sqrtcomp_3_disabled_writes, hdr_sqrtcomp_3_disabled_items);
constexpr ka_pal_byte_range hdr_stitch_1w_disabled_writes[] = {{0, 147}};
// 32767 goes where the table at 132 starts in the default image. The runs of 2048 and 512 at
// 52..83 are not named again and end as zero.
constexpr ka_pal_image_item hdr_stitch_1w_disabled_items[] = {{132, 1, 32767}};
// Bytes 148..151 are held back here as in the default image.
constexpr ka_pal_image hdr_stitch_1w_disabled = ka_pal_partial_image(152, hdr_stitch_1w_disabled_writes, hdr_stitch_1w_disabled_items);
constexpr ka_pal_byte_range hdr_wb_1_disabled_writes[] = {{0, 35}};
// Four words of 16384 at 0..15, four words of 1 at 16..31, and 2147483647 at 32, the largest value
// of a signed 32-bit word. Together they name all nine words of the range, so nothing in it stays
// zero.
constexpr ka_pal_image_item hdr_wb_1_disabled_items[] = {{0, 4, 16384}, {16, 4, 1}, {32, 1, 2147483647}};
// The tenth word, at 36, is not part of the range and keeps its value.
constexpr ka_pal_image hdr_wb_1_disabled = ka_pal_partial_image(40, hdr_wb_1_disabled_writes, hdr_wb_1_disabled_items);
constexpr ka_pal_byte_range ldr_wb_1_disabled_writes[] = {{0, 23}};
// ldr_wb_1 gets plain zeros over its 24 bytes, while hdr_wb_1 gets nonzero words; the two cannot
// share an image.
constexpr ka_pal_image ldr_wb_1_disabled = ka_pal_partial_image(24, ldr_wb_1_disabled_writes);
constexpr ka_pal_byte_range linearization2hdr_disabled_writes[] = {{0, 4355}};
// The default image of this kernel is also zeros over bytes 0..4355, so the two states write the
// same bytes.
constexpr ka_pal_image linearization2hdr_disabled = ka_pal_partial_image(4360, linearization2hdr_disabled_writes);
constexpr ka_pal_byte_range norm_lin_dss_disabled_writes[] = {{0, 1039}};
// The table starts at 4, which leaves word 0 at zero.
constexpr ka_pal_image_item norm_lin_dss_disabled_items[] = {ka_pal_table_item(4, norm_lin_dss_disabled_4)};
// The range covers all 1040 bytes, so words the table does not reach are zero as well.
constexpr ka_pal_image norm_lin_dss_disabled = ka_pal_partial_image(1040, norm_lin_dss_disabled_writes, norm_lin_dss_disabled_items);
// Two single words, with the word at 1032 between them left as it is. Joining the ranges into one
// would clear it.
constexpr ka_pal_byte_range vyr_norm_lin_disabled_writes[] = {{1028, 1031}, {1036, 1039}};
// The word at 1036 is set to 1, and the one at 1028 stays zero.
constexpr ka_pal_image_item vyr_norm_lin_disabled_items[] = {{1036, 1, 1}};
// Shared by vyr_norm_lin, vyr_norm_lin_b and vyr_norm_lin_c. The first 1028 bytes keep their
// content, unlike in norm_lin_dss_disabled, which has the same size but writes the whole record.
constexpr ka_pal_image vyr_norm_lin_disabled = ka_pal_partial_image(1040, vyr_norm_lin_disabled_writes, vyr_norm_lin_disabled_items);
// Word 0 is not in any range and is kept; the four words at 4..19 and the last word of the record
// are written.
constexpr ka_pal_byte_range pext_1_0_disabled_writes[] = {{4, 19}, {156, 159}};
// The last word, at 156, becomes 1; the words at 4..19 stay zero.
constexpr ka_pal_image_item pext_1_0_disabled_items[] = {{156, 1, 1}};
constexpr ka_pal_image pext_1_0_disabled = ka_pal_partial_image(160, pext_1_0_disabled_writes, pext_1_0_disabled_items);
constexpr ka_pal_byte_range rgb_ir_2_0_disabled_writes[] = {{0, 3}};
constexpr ka_pal_image_item rgb_ir_2_0_disabled_items[] = {{0, 1, 1}};
// One word of 3576 bytes is written, where rgb_ir_2_1_disabled clears its whole record.
constexpr ka_pal_image rgb_ir_2_0_disabled = ka_pal_partial_image(3576, rgb_ir_2_0_disabled_writes, rgb_ir_2_0_disabled_items);
constexpr ka_pal_byte_range rgb_ir_2_1_disabled_writes[] = {{0, 6751}};
// All 6752 bytes become zero, so the kernel's default tables are gone from the payload until an
// image or a compute writes them again.
constexpr ka_pal_image rgb_ir_2_1_disabled = ka_pal_partial_image(6752, rgb_ir_2_1_disabled_writes);
constexpr ka_pal_byte_range rgb_ir_2_1_bbb_disabled_writes[] = {{0, 5759}};
// The bbb record is 992 bytes shorter. It needs an image of its own: the range of rgb_ir_2_1 would
// run past the end of 5760, because the memset does not check ranges against the record size.
constexpr ka_pal_image rgb_ir_2_1_bbb_disabled = ka_pal_partial_image(5760, rgb_ir_2_1_bbb_disabled_writes);
constexpr ka_pal_byte_range vyr_applycorrection_disabled_writes[] = {{0, 15}};
// The fourth word is 3, the three before it zero.
constexpr ka_pal_image_item vyr_applycorrection_disabled_items[] = {{12, 1, 3}};
constexpr ka_pal_image vyr_applycorrection_disabled = ka_pal_partial_image(16, vyr_applycorrection_disabled_writes, vyr_applycorrection_disabled_items);
constexpr ka_pal_byte_range vyr_shift14to16bit_disabled_writes[] = {{0, 11}};
// The word at 12 is left alone: the range has 12 of the 16 bytes.
constexpr ka_pal_image vyr_shift14to16bit_disabled = ka_pal_partial_image(16, vyr_shift14to16bit_disabled_writes);
constexpr ka_pal_byte_range vyr_convert16sto8u_disabled_writes[] = {{0, 3}};
constexpr ka_pal_image_item vyr_convert16sto8u_disabled_items[] = {{0, 1, 1}};
// Word 0 is 1 and the word at 4 is kept.
constexpr ka_pal_image vyr_convert16sto8u_disabled = ka_pal_partial_image(8, vyr_convert16sto8u_disabled_writes, vyr_convert16sto8u_disabled_items);
constexpr ka_pal_byte_range lca_1_0_disabled_writes[] = {{0, 11}};
// The third word is 1 and the first two stay zero.
constexpr ka_pal_image_item lca_1_0_disabled_items[] = {{8, 1, 1}};
// Twelve bytes are written; the 5620 behind them keep their content.
constexpr ka_pal_image lca_1_0_disabled = ka_pal_partial_image(5632, lca_1_0_disabled_writes, lca_1_0_disabled_items);
constexpr ka_pal_byte_range b2i_bnr_1_0_disabled_writes[] = {{0, 3}};
constexpr ka_pal_image_item b2i_bnr_1_0_disabled_items[] = {{0, 1, 1}};
// Word 0 becomes 1, and the other 324 bytes are kept.
constexpr ka_pal_image b2i_bnr_1_0_disabled = ka_pal_partial_image(328, b2i_bnr_1_0_disabled_writes, b2i_bnr_1_0_disabled_items);
constexpr ka_pal_byte_range b2i_dm_1_0_disabled_writes[] = {{0, 67}};
// Words of 1 fill 0..11, and 128 goes to the word at 60. The words from 12 to 59 and the one at 64
// stay zero.
constexpr ka_pal_image_item b2i_dm_1_0_disabled_items[] = {{0, 3, 1}, {60, 1, 128}};
// Bytes 68..71 lie behind the range and are kept.
constexpr ka_pal_image b2i_dm_1_0_disabled = ka_pal_partial_image(72, b2i_dm_1_0_disabled_writes, b2i_dm_1_0_disabled_items);
constexpr ka_pal_byte_range b2i_ds_1_0_0_disabled_writes[] = {{0, 1059}};
// copy_defaults runs before the items and brings in the default's word 0. The item with value 0 is
// therefore needed: without it that word would be the default one. The second item sets the last
// word of the range, at 1056, to 1.
constexpr ka_pal_image_item b2i_ds_1_0_0_disabled_items[] = {{0, 1, 0}, {1056, 1, 1}};
// The bytes come from the default image handed to ka_pal_write_image as defaults. With a null
// pointer there, copy_defaults does not run and the record does not get the default words.
// b2i_ds_1_0_0 and b2i_ds_1_0_1 share this image.
constexpr ka_pal_image b2i_ds_1_0_0_disabled = ka_pal_as_defaults_image(1064, b2i_ds_1_0_0_disabled_writes, b2i_ds_1_0_0_disabled_items);
constexpr ka_pal_byte_range b2i_sie_1_0_disabled_writes[] = {{0, 4271}};
// Six words of 1 fill 0..23. From 24 on the layout is that of sie_vcsc1_1_disabled_items moved by
// 20 bytes: 1023 at 4, 20 and 36 there is at 24, 40 and 56 here, and the table at 56 is at 76. The
// 1023s at 1724, 1740 and 1756 repeat the 16-byte step.
constexpr ka_pal_image_item b2i_sie_1_0_disabled_items[] = {{0, 6, 1}, {24, 1, 1023}, {40, 1, 1023}, {56, 1, 1023}, {60, 1, 11}, ka_pal_table_item(76, sie_vcsc1_1_56), {1724, 1, 1023}, {1740, 1, 1023}, {1756, 1, 1023}, {1760, 1, 10}};
// The range covers the record to its last byte, 4271, so words that are not named are zero.
constexpr ka_pal_image b2i_sie_1_0_disabled = ka_pal_partial_image(4272, b2i_sie_1_0_disabled_writes, b2i_sie_1_0_disabled_items);
constexpr ka_pal_byte_range b2i_sie_1_1_disabled_writes[] = {{0, 4271}};
// This list differs from the one of b2i_sie_1_0 in one word: 60 holds 10 here and 11 there. Other
// edits most likely belong in both lists.
constexpr ka_pal_image_item b2i_sie_1_1_disabled_items[] = {{0, 6, 1}, {24, 1, 1023}, {40, 1, 1023}, {56, 1, 1023}, {60, 1, 10}, ka_pal_table_item(76, sie_vcsc1_1_56), {1724, 1, 1023}, {1740, 1, 1023}, {1756, 1, 1023}, {1760, 1, 10}};
// Size and range are those of b2i_sie_1_0_disabled; the word at 60 is why the two kernels do not
// share an image.
constexpr ka_pal_image b2i_sie_1_1_disabled = ka_pal_partial_image(4272, b2i_sie_1_1_disabled_writes, b2i_sie_1_1_disabled_items);
constexpr ka_pal_byte_range bnlm_3_3_disabled_writes[] = {{4, 7}};
// The second word is set, not the first; word 0 is outside the range.
constexpr ka_pal_image_item bnlm_3_3_disabled_items[] = {{4, 1, 1}};
// Of 1696 bytes, the four at 4..7 are written.
constexpr ka_pal_image bnlm_3_3_disabled = ka_pal_partial_image(1696, bnlm_3_3_disabled_writes, bnlm_3_3_disabled_items);
constexpr ka_pal_byte_range vyr_bnlm_disabled_writes[] = {{184, 187}};
// The word at 184 goes to zero and the other 3556 bytes are kept.
constexpr ka_pal_image vyr_bnlm_disabled = ka_pal_partial_image(3560, vyr_bnlm_disabled_writes);
constexpr ka_pal_byte_range vyr_blc_disabled_writes[] = {{4, 11}};
// Both words of the range get 1, written as two items; {4, 2, 1} would give the same bytes.
constexpr ka_pal_image_item vyr_blc_disabled_items[] = {{4, 1, 1}, {8, 1, 1}};
// The words from 12 on keep their values, while vyr_blc_b_disabled clears them up to 75.
constexpr ka_pal_image vyr_blc_disabled = ka_pal_partial_image(80, vyr_blc_disabled_writes, vyr_blc_disabled_items);
constexpr ka_pal_byte_range vyr_blc_b_disabled_writes[] = {{4, 75}};
// The words at 4 and 8, which vyr_blc_disabled sets to 1, are zero here, so the two images are not
// interchangeable although both records have 80 bytes. vyr_blc_b and vyr_blc_c use this one. Word
// 0 and the word at 76 are kept.
constexpr ka_pal_image vyr_blc_b_disabled = ka_pal_partial_image(80, vyr_blc_b_disabled_writes);
// The first range is 262144 bytes, 65536 words from 20 to 262163. The two words behind it,
// 262164..262171, are kept, and the second range clears the last word of the record.
constexpr ka_pal_byte_range vyr_gridbaseob_disabled_writes[] = {{20, 262163}, {262172, 262175}};
// Three rows share it: vyr_gridbaseob, vyr_gridbaseob_b and vyr_gridbaseob_c.
constexpr ka_pal_image vyr_gridbaseob_disabled = ka_pal_partial_image(262176, vyr_gridbaseob_disabled_writes);
// The grid range is again 65536 words, here from 24. The words at 262168 and 262172 between the
// ranges and the one at 262180 behind them are kept.
constexpr ka_pal_byte_range vyr_lsc_disabled_writes[] = {{24, 262167}, {262176, 262179}};
// 65536 words of 4096 from 24 end at 24 + 262144 = 262168, exactly the end of the first range. So
// the memset over that range is fully overwritten, and the word at 262176 alone stays zero.
constexpr ka_pal_image_item vyr_lsc_disabled_items[] = {{24, 65536, 4096}};
constexpr ka_pal_image vyr_lsc_disabled = ka_pal_partial_image(262184, vyr_lsc_disabled_writes, vyr_lsc_disabled_items);
// The second range goes on to the end of this longer record: 184 bytes, where vyr_lsc clears 4.
constexpr ka_pal_byte_range lsc_1_1_disabled_writes[] = {{24, 262167}, {262176, 262359}};
// The grid is filled with 4096 as in vyr_lsc_disabled, and the 46 words from 262176 on stay zero.
constexpr ka_pal_image_item lsc_1_1_disabled_items[] = {{24, 65536, 4096}};
// Bytes 0..23 and 262168..262175 are in no range and are kept.
constexpr ka_pal_image lsc_1_1_disabled = ka_pal_partial_image(262360, lsc_1_1_disabled_writes, lsc_1_1_disabled_items);
constexpr ka_pal_byte_range lsc_1_2_disabled_writes[] = {{262176, 262179}};
// The word at 262176 is 1 here, while vyr_lsc_disabled and lsc_1_1_disabled leave that same word
// at zero.
constexpr ka_pal_image_item lsc_1_2_disabled_items[] = {{262176, 1, 1}};
// The 65536 grid words are not rewritten, which makes this image far cheaper to apply than the two
// before it.
constexpr ka_pal_image lsc_1_2_disabled = ka_pal_partial_image(262488, lsc_1_2_disabled_writes, lsc_1_2_disabled_items);
constexpr ka_pal_byte_range vyr_wb_disabled_writes[] = {{0, 103}};
// Word 0 is 1, eight words of 4096 fill 4..35, and the table follows directly at 36.
constexpr ka_pal_image_item vyr_wb_disabled_items[] = {{0, 1, 1}, {4, 8, 4096}, ka_pal_table_item(36, vyr_wb_disabled_36)};
// Used by vyr_wb, vyr_wb_stills and wb_sis. The range is the full 104 bytes.
constexpr ka_pal_image vyr_wb_disabled = ka_pal_partial_image(104, vyr_wb_disabled_writes, vyr_wb_disabled_items);
constexpr ka_pal_byte_range wb_1_1_disabled_writes[] = {{0, 3}};
constexpr ka_pal_image_item wb_1_1_disabled_items[] = {{0, 1, 1}};
// The record has the size of the vyr_wb one, but the words behind word 0 are left as they were.
constexpr ka_pal_image wb_1_1_disabled = ka_pal_partial_image(104, wb_1_1_disabled_writes, wb_1_1_disabled_items);
// Five words at 11512..11531 and eight at 11540..11571. The words at 11532 and 11536 between them
// are kept, and so is the last word, at 11572.
constexpr ka_pal_byte_range vyr_dpc_disabled_writes[] = {{11512, 11531}, {11540, 11571}};
// The 11512 bytes in front of the first range are not touched.
constexpr ka_pal_image vyr_dpc_disabled = ka_pal_partial_image(11576, vyr_dpc_disabled_writes);
// The gaps carry the meaning here: the words at 11916, 11920 and 12052 keep their values. Ranges
// of 20, 128 and 16 bytes are cleared.
constexpr ka_pal_byte_range dpc_1_1_disabled_writes[] = {{11896, 11915}, {11924, 12051}, {12056, 12071}};
// The last 144 bytes, from 12072 on, are also kept.
constexpr ka_pal_image dpc_1_1_disabled = ka_pal_partial_image(12216, dpc_1_1_disabled_writes);
// The 128-byte range starts at 11920, four bytes earlier than in dpc_1_1, and so does the one
// behind it, at 12052. Four more ranges follow from 12208 on, in the part where this record is
// longer or dpc_1_1 writes nothing.
constexpr ka_pal_byte_range dpc_1_3_disabled_writes[] = {{11896, 11915}, {11920, 12047}, {12052, 12067}, {12208, 12211}, {12228, 12323}, {12332, 12399}, {12440, 12447}};
// The three words lie in the fifth, sixth and seventh range. 12332 and 12440 are the first words
// of theirs, and 12244 is the fifth word of the range that starts at 12228.
constexpr ka_pal_image_item dpc_1_3_disabled_items[] = {{12244, 1, 1}, {12332, 1, 8}, {12440, 1, 1}};
// Everything in the seven ranges but those three words is zero.
constexpr ka_pal_image dpc_1_3_disabled = ka_pal_partial_image(12448, dpc_1_3_disabled_writes, dpc_1_3_disabled_items);
// Most of this is the dpc_1_3 layout 9016 bytes earlier: 11920 becomes 2904, and 12228 becomes
// 3212. The ends differ. The first range starts at 2888 and not at 2880, the one at 3424 has one
// word instead of two, and an eighth range covers 3436..3503.
constexpr ka_pal_byte_range dpc_2_0_disabled_writes[] = {{2888, 2899}, {2904, 3031}, {3036, 3051}, {3192, 3195}, {3212, 3307}, {3316, 3383}, {3424, 3427}, {3436, 3503}};
// The same three values as in dpc_1_3_disabled_items, at offsets 9016 lower: 12244 - 9016 = 3228.
// Moving one of them in one list calls for a look at the other.
constexpr ka_pal_image_item dpc_2_0_disabled_items[] = {{3228, 1, 1}, {3316, 1, 8}, {3424, 1, 1}};
// Bytes 3504..3583, behind the last range, keep their content.
constexpr ka_pal_image dpc_2_0_disabled = ka_pal_partial_image(3584, dpc_2_0_disabled_writes, dpc_2_0_disabled_items);
constexpr ka_pal_byte_range gd_dpc_2_1_disabled_writes[] = {{3688, 3699}};
// Three words at 3688..3699 are cleared; the last word of the record, at 3700, is kept.
constexpr ka_pal_image gd_dpc_2_1_disabled = ka_pal_partial_image(3704, gd_dpc_2_1_disabled_writes);
constexpr ka_pal_byte_range vyr_demosaic_disabled_writes[] = {{0, 3}};
constexpr ka_pal_image_item vyr_demosaic_disabled_items[] = {{0, 1, 1}};
// Word 0 is set to 1, and the 140 bytes behind it are kept.
constexpr ka_pal_image vyr_demosaic_disabled = ka_pal_partial_image(144, vyr_demosaic_disabled_writes, vyr_demosaic_disabled_items);
// Three ranges step around the words at 12 and 24, and the last one stops short of the word at
// 1900. These three words keep their values while all the others become zero.
constexpr ka_pal_byte_range vyr_acm_disabled_writes[] = {{0, 11}, {16, 23}, {28, 1899}};
constexpr ka_pal_image vyr_acm_disabled = ka_pal_partial_image(1904, vyr_acm_disabled_writes);
constexpr ka_pal_byte_range vyr_ccm_disabled_writes[] = {{0, 51}};
// Four words of 1, 16 bytes apart from 0 to 48. The three words between each pair stay zero.
constexpr ka_pal_image_item vyr_ccm_disabled_items[] = {{0, 1, 1}, {16, 1, 1}, {32, 1, 1}, {48, 1, 1}};
// The word at 52 is not written.
constexpr ka_pal_image vyr_ccm_disabled = ka_pal_partial_image(56, vyr_ccm_disabled_writes, vyr_ccm_disabled_items);
constexpr ka_pal_byte_range ccm_3a_2_0_disabled_writes[] = {{0, 163}};
// The eight words of 256 are the same as in the default image. Behind them the table starts at 32,
// one word earlier than the default's at 36.
constexpr ka_pal_image_item ccm_3a_2_0_disabled_items[] = {{0, 8, 256}, ka_pal_table_item(32, ccm_3a_2_0_disabled_32)};
// The word the default sets to 1 at 96 is in the range too, so it ends as zero unless the table
// reaches it.
constexpr ka_pal_image ccm_3a_2_0_disabled = ka_pal_partial_image(168, ccm_3a_2_0_disabled_writes, ccm_3a_2_0_disabled_items);
constexpr ka_pal_byte_range vyr_csc_disabled_writes[] = {{84, 87}};
constexpr ka_pal_image_item vyr_csc_disabled_items[] = {{84, 1, 1}};
// The word at 84 is raised to 1; the 84 bytes in front of it and the 8 behind it are kept.
constexpr ka_pal_image vyr_csc_disabled = ka_pal_partial_image(96, vyr_csc_disabled_writes, vyr_csc_disabled_items);
constexpr ka_pal_byte_range vyr_csc2_disabled_writes[] = {{0, 3}};
constexpr ka_pal_image_item vyr_csc2_disabled_items[] = {{0, 1, 1}};
// Word 0 is 1, and the other 20 bytes are kept.
constexpr ka_pal_image vyr_csc2_disabled = ka_pal_partial_image(24, vyr_csc2_disabled_writes, vyr_csc2_disabled_items);
constexpr ka_pal_byte_range vyr_csc_yuv2rgb_disabled_writes[] = {{0, 51}};
// 13 words are cleared and the last, at 52, is kept.
constexpr ka_pal_image vyr_csc_yuv2rgb_disabled = ka_pal_partial_image(56, vyr_csc_yuv2rgb_disabled_writes);
constexpr ka_pal_byte_range cvt_1_0_disabled_writes[] = {{0, 91}};
// 2048 at 28, 44 and 60 has the 16-byte step of the diagonal in gltm_1_0_disabled_items. The
// default's 1 in word 0 is not named, so that word goes to zero.
constexpr ka_pal_image_item cvt_1_0_disabled_items[] = {{28, 1, 2048}, {44, 1, 2048}, {60, 1, 2048}};
// The range has the 92 bytes that the default image writes, and the word at 92 is left out by
// both.
constexpr ka_pal_image cvt_1_0_disabled = ka_pal_partial_image(96, cvt_1_0_disabled_writes, cvt_1_0_disabled_items);
constexpr ka_pal_byte_range vyr_disparity_disabled_writes[] = {{264, 267}};
// The word written, at 264, is the last but one of the record.
constexpr ka_pal_image vyr_disparity_disabled = ka_pal_partial_image(272, vyr_disparity_disabled_writes);
// Four words at 8..23 and one at 1628; words 0 and 1 are kept.
constexpr ka_pal_byte_range vyr_gammatm_disabled_writes[] = {{8, 23}, {1628, 1631}};
// Unlike gammatm_v3_disabled, which clears the curve as well, this leaves the bulk of the 3704
// bytes as it was.
constexpr ka_pal_image vyr_gammatm_disabled = ka_pal_partial_image(3704, vyr_gammatm_disabled_writes);
constexpr ka_pal_byte_range gammastar_1_disabled_writes[] = {{0, 3190575}};
// The memset covers the whole record of about 3 MB each time the image is applied. The payload
// must really have 3190576 bytes, as ka_pal_write_image is given no size to check against.
constexpr ka_pal_image gammastar_1_disabled = ka_pal_partial_image(3190576, gammastar_1_disabled_writes);
constexpr ka_pal_byte_range glim_1_0_disabled_writes[] = {{0, 1647}};
// All of the record is cleared, with the default's table at 108 and the 10 in its last word.
constexpr ka_pal_image glim_1_0_disabled = ka_pal_partial_image(1648, glim_1_0_disabled_writes);
constexpr ka_pal_byte_range glim_2_0_disabled_writes[] = {{0, 3}};
// The record has the size of the glim_1_0 one, but word 0 alone is cleared and the other 1644
// bytes are kept.
constexpr ka_pal_image glim_2_0_disabled = ka_pal_partial_image(1648, glim_2_0_disabled_writes);
constexpr ka_pal_byte_range gltm_2_0_disabled_writes[] = {{0, 3}};
// Word 0 is cleared, while gltm_1_0_disabled rewrites nearly all of a record of the same size.
constexpr ka_pal_image gltm_2_0_disabled = ka_pal_partial_image(1688, gltm_2_0_disabled_writes);
constexpr ka_pal_byte_range ltm_cd_1_0_disabled_writes[] = {{0, 715}};
// The item writes a zero over word 0, which copy_defaults has just filled from the default image.
// Deleting it as redundant would leave the default's word there.
constexpr ka_pal_image_item ltm_cd_1_0_disabled_items[] = {{0, 1, 0}};
// The range 0..715 gets the default words and the last word of the 720 bytes is kept. If the
// default image ends its written part at 716, copy_defaults takes its short way and renders it
// straight into the payload; otherwise it renders into a scratch buffer and copies the range.
constexpr ka_pal_image ltm_cd_1_0_disabled = ka_pal_as_defaults_image(720, ltm_cd_1_0_disabled_writes, ltm_cd_1_0_disabled_items);
constexpr ka_pal_byte_range ltm_de_gamma_1_0_disabled_writes[] = {{0, 3}};
// The other 14708 bytes, behind word 0, stay in place.
constexpr ka_pal_image ltm_de_gamma_1_0_disabled = ka_pal_partial_image(14712, ltm_de_gamma_1_0_disabled_writes);
constexpr ka_pal_byte_range ltm_fd_1_0_disabled_writes[] = {{0, 3}};
// Word 0 goes to zero and the other 1060 bytes are kept.
constexpr ka_pal_image ltm_fd_1_0_disabled = ka_pal_partial_image(1064, ltm_fd_1_0_disabled_writes);
constexpr ka_pal_byte_range ltm_vrt_ctrl_disabled_writes[] = {{0, 7}};
// Both words of the record are cleared.
constexpr ka_pal_image ltm_vrt_ctrl_disabled = ka_pal_partial_image(8, ltm_vrt_ctrl_disabled_writes);
constexpr ka_pal_byte_range vltm_1_0_disabled_writes[] = {{0, 75}};
// Words 0 and 1 are 1, and ten more words of 1 fill 36..75, up to the last byte of the range. The
// words from 8 to 35 stay zero.
constexpr ka_pal_image_item vltm_1_0_disabled_items[] = {{0, 1, 1}, {4, 1, 1}, {36, 10, 1}};
// The word at 76 is outside the range.
constexpr ka_pal_image vltm_1_0_disabled = ka_pal_partial_image(80, vltm_1_0_disabled_writes, vltm_1_0_disabled_items);
// The 26 words between the ranges, bytes 8212..8315, keep their values. The second range is the
// last three words of the record.
constexpr ka_pal_byte_range tm_app_disabled_writes[] = {{0, 8211}, {8316, 8327}};
// 1000 goes into the first of those three words; the ones at 8320 and 8324 stay zero.
constexpr ka_pal_image_item tm_app_disabled_items[] = {{8316, 1, 1000}};
constexpr ka_pal_image tm_app_disabled = ka_pal_partial_image(8328, tm_app_disabled_writes, tm_app_disabled_items);
constexpr ka_pal_byte_range drc_1_disabled_writes[] = {{0, 1073219}};
// About 1 MB is cleared on each use, all but the last word of the record.
constexpr ka_pal_image drc_1_disabled = ka_pal_partial_image(1073224, drc_1_disabled_writes);
// Four ranges leave out the word at 4, the bytes 400..1171, the word at 1196 and everything from
// 1208 on. Those keep their content.
constexpr ka_pal_byte_range drc_2_disabled_writes[] = {{0, 3}, {8, 399}, {1172, 1195}, {1200, 1207}};
// With no items, the words in the ranges are all zero afterwards.
constexpr ka_pal_image drc_2_disabled = ka_pal_partial_image(1224, drc_2_disabled_writes);
constexpr ka_pal_byte_range dehaze_1_0_disabled_writes[] = {{0, 3}, {192, 227}};
// This is the default image's own table at its own offset, so the nine words at 192..227 go back
// to their default state and not to zero.
constexpr ka_pal_image_item dehaze_1_0_disabled_items[] = {ka_pal_table_item(192, dehaze_1_0_192)};
// Word 0 has no item in the default image either, so both states leave it at zero. The other
// defaults, such as the 180 at 4, are not restored if they have been changed.
constexpr ka_pal_image dehaze_1_0_disabled = ka_pal_partial_image(272, dehaze_1_0_disabled_writes, dehaze_1_0_disabled_items);
constexpr ka_pal_byte_range cas_1_0_disabled_writes[] = {{0, 3}};
// Word 0 is cleared and the tables behind it are kept.
constexpr ka_pal_image cas_1_0_disabled = ka_pal_partial_image(1408, cas_1_0_disabled_writes);
constexpr ka_pal_byte_range cas_lite_1_0_disabled_writes[] = {{0, 11}};
// The three words are the ones the default image sets to 1.
constexpr ka_pal_image cas_lite_1_0_disabled = ka_pal_partial_image(144, cas_lite_1_0_disabled_writes);
constexpr ka_pal_byte_range sc_iefd_disabled_writes[] = {{0, 3}};
constexpr ka_pal_image_item sc_iefd_disabled_items[] = {{0, 1, 1}};
// This kernel is disabled with 1 in word 0, while sc_iefd_v2_disabled clears that word. The values
// must not be carried over from one to the other.
constexpr ka_pal_image sc_iefd_disabled = ka_pal_partial_image(512, sc_iefd_disabled_writes, sc_iefd_disabled_items);
constexpr ka_pal_byte_range see_disabled_writes[] = {{0, 263}};
// see and see2 share these 264 zero bytes.
constexpr ka_pal_image see_disabled = ka_pal_partial_image(264, see_disabled_writes);
constexpr ka_pal_byte_range sc_ylpf_disabled_writes[] = {{0, 3}, {36, 39}};
// The last word of the record, at 36, is 2, and word 0 stays zero.
constexpr ka_pal_image_item sc_ylpf_disabled_items[] = {{36, 1, 2}};
// The eight words between the two ranges, 4..35, are kept.
constexpr ka_pal_image sc_ylpf_disabled = ka_pal_partial_image(40, sc_ylpf_disabled_writes, sc_ylpf_disabled_items);
constexpr ka_pal_byte_range sharpening_1_0_disabled_writes[] = {{0, 3}};
// The second word is not written.
constexpr ka_pal_image sharpening_1_0_disabled = ka_pal_partial_image(8, sharpening_1_0_disabled_writes);
constexpr ka_pal_byte_range exy_disabled_writes[] = {{0, 15}};
// All 16 bytes are cleared.
constexpr ka_pal_image exy_disabled = ka_pal_partial_image(16, exy_disabled_writes);
constexpr ka_pal_byte_range vyr_xnr4_m_disabled_writes[] = {{0, 1527}};
// Zeros over the whole 1528 bytes.
constexpr ka_pal_image vyr_xnr4_m_disabled = ka_pal_partial_image(1528, vyr_xnr4_m_disabled_writes);
constexpr ka_pal_byte_range vyr_xnr4_mh_disabled_writes[] = {{0, 2471}};
// The mh record is 944 bytes longer than the m one, so it has its own image and range, each
// reaching to the last byte.
constexpr ka_pal_image vyr_xnr4_mh_disabled = ka_pal_partial_image(2472, vyr_xnr4_mh_disabled_writes);
constexpr ka_pal_byte_range xnr_5_1_disabled_writes[] = {{0, 5299}};
// All of the record but its last word is 0, the top-level bypass word (8) too: the disabled record does
// not raise the bypass, the compute sets it from the run entry's enable.
constexpr ka_pal_image xnr_5_1_disabled = ka_pal_partial_image(5304, xnr_5_1_disabled_writes);
constexpr ka_pal_byte_range xnr_5_2_disabled_writes[] = {{8, 11}, {140, 143}};
// The word at 8 is 1 here, while xnr_5_1_disabled leaves the word at that offset zero. The word at
// 140 is set as well.
constexpr ka_pal_image_item xnr_5_2_disabled_items[] = {{8, 1, 1}, {140, 1, 1}};
// Those two words are all that is written of 5472 bytes; word 0 is not touched.
constexpr ka_pal_image xnr_5_2_disabled = ka_pal_partial_image(5472, xnr_5_2_disabled_writes, xnr_5_2_disabled_items);
constexpr ka_pal_byte_range xnr_dss_disabled_writes[] = {{0, 1951}};
// The whole record is cleared, up to byte 1951.
constexpr ka_pal_image xnr_dss_disabled = ka_pal_partial_image(1952, xnr_dss_disabled_writes);
constexpr ka_pal_byte_range vyr_tnr5v1_disabled_writes[] = {{0, 2891}};
// 2876 is the one word that is not zero; the three words behind it, up to 2891, are.
constexpr ka_pal_image_item vyr_tnr5v1_disabled_items[] = {{2876, 1, 1}};
// The range stops one word before the end of the 2896 bytes.
constexpr ka_pal_image vyr_tnr5v1_disabled = ka_pal_partial_image(2896, vyr_tnr5v1_disabled_writes, vyr_tnr5v1_disabled_items);
// Ranges of eight, nine and eight words. The last one ends at 2703, the last byte of the record.
constexpr ka_pal_byte_range tnr5_21_disabled_writes[] = {{1836, 1867}, {2124, 2159}, {2672, 2703}};
// 32767 is the fourth word of the second range (2124 + 12), and 127 the first word of the third.
// tnr5_22 has the same two values at the same places inside its ranges.
constexpr ka_pal_image_item tnr5_21_disabled_items[] = {{2136, 1, 32767}, {2672, 1, 127}};
constexpr ka_pal_image tnr5_21_disabled = ka_pal_partial_image(2704, tnr5_21_disabled_writes, tnr5_21_disabled_items);
// The first range has six words here, against eight in tnr5_21. The other two have the same
// lengths as there, nine and eight words, but each starts 248 bytes later.
constexpr ka_pal_byte_range tnr5_22_disabled_writes[] = {{2092, 2115}, {2372, 2407}, {2920, 2951}};
// 2372 + 12 = 2384 and the start of the third range, 2920: the positions follow the ranges, so
// moving a range means moving its item.
constexpr ka_pal_image_item tnr5_22_disabled_items[] = {{2384, 1, 32767}, {2920, 1, 127}};
// The other words of the three ranges stay zero, and everything in front of, and between, the
// ranges is kept.
constexpr ka_pal_image tnr5_22_disabled = ka_pal_partial_image(2952, tnr5_22_disabled_writes, tnr5_22_disabled_items);
// Two ranges, of four and nine words. There is no third range as in tnr5_21 and tnr5_22, because
// the record ends at 2143 with the second.
constexpr ka_pal_byte_range tnr5_25_disabled_writes[] = {{1836, 1851}, {2108, 2143}};
// Again the fourth word of the nine-word range, 2108 + 12. The 127 of the other two images has no
// counterpart.
constexpr ka_pal_image_item tnr5_25_disabled_items[] = {{2120, 1, 32767}};
constexpr ka_pal_image tnr5_25_disabled = ka_pal_partial_image(2144, tnr5_25_disabled_writes, tnr5_25_disabled_items);
constexpr ka_pal_byte_range tnr7_bc_1_0_disabled_writes[] = {{36, 39}};
// The word at 36 is cleared for both tnr7_bc_1_0 and tnr7_bc_1_1.
constexpr ka_pal_image tnr7_bc_1_0_disabled = ka_pal_partial_image(80, tnr7_bc_1_0_disabled_writes);
constexpr ka_pal_byte_range tnr7_blend_1_0_disabled_writes[] = {{0, 3}};
// Word 0 is cleared, and the 604 bytes behind it are kept.
constexpr ka_pal_image tnr7_blend_1_0_disabled = ka_pal_partial_image(608, tnr7_blend_1_0_disabled_writes);
constexpr ka_pal_byte_range tnr7_cme_1_0_disabled_writes[] = {{0, 111}};
// All 112 bytes are cleared, so nothing of an earlier state is left in the record.
constexpr ka_pal_image tnr7_cme_1_0_disabled = ka_pal_partial_image(112, tnr7_cme_1_0_disabled_writes);
constexpr ka_pal_byte_range tnr7_ims_1_0_disabled_writes[] = {{0, 3}};
// Word 0 is cleared here, but in tnr7_ims_1_1 it is the word at 12.
constexpr ka_pal_image tnr7_ims_1_0_disabled = ka_pal_partial_image(520, tnr7_ims_1_0_disabled_writes);
// The second range is the last six words of the record, 464..487. Words 0 to 2 are in no range and
// are kept.
constexpr ka_pal_byte_range tnr7_ims_1_1_disabled_writes[] = {{12, 15}, {464, 487}};
constexpr ka_pal_image tnr7_ims_1_1_disabled = ka_pal_partial_image(488, tnr7_ims_1_1_disabled_writes);
constexpr ka_pal_byte_range tnr7_mc_1_0_disabled_writes[] = {{0, 19}};
// The first of five words is 1; the other four stay zero.
constexpr ka_pal_image_item tnr7_mc_1_0_disabled_items[] = {{0, 1, 1}};
// The word at 20 is kept.
constexpr ka_pal_image tnr7_mc_1_0_disabled = ka_pal_partial_image(24, tnr7_mc_1_0_disabled_writes, tnr7_mc_1_0_disabled_items);
// Two groups of three words. The 24 bytes between them, 44..67, are kept.
constexpr ka_pal_byte_range tnr7_rme_1_0_disabled_writes[] = {{32, 43}, {68, 79}};
// The first word of the first group is 4, and the other five words of the two groups stay zero.
constexpr ka_pal_image_item tnr7_rme_1_0_disabled_items[] = {{32, 1, 4}};
constexpr ka_pal_image tnr7_rme_1_0_disabled = ka_pal_partial_image(96, tnr7_rme_1_0_disabled_writes, tnr7_rme_1_0_disabled_items);
constexpr ka_pal_byte_range tnr7_spatial_1_0_disabled_writes[] = {{0, 3}};
// 188 of the 192 bytes are kept.
constexpr ka_pal_image tnr7_spatial_1_0_disabled = ka_pal_partial_image(192, tnr7_spatial_1_0_disabled_writes);
constexpr ka_pal_byte_range tnr_6_0_disabled_writes[] = {{0, 583}};
// The whole record is cleared, its last word included.
constexpr ka_pal_image tnr_6_0_disabled = ka_pal_partial_image(584, tnr_6_0_disabled_writes);
constexpr ka_pal_byte_range nrf_6_00_disabled_writes[] = {{0, 647}};
// This word is set after copy_defaults has filled the record, so it ends as 1 whatever the default
// image has there.
constexpr ka_pal_image_item nrf_6_00_disabled_items[] = {{0, 1, 1}};
// The range names all 648 bytes, but copy_defaults cuts it at the end of the default image's
// written part. If the default holds back its last word, that word is not copied either.
constexpr ka_pal_image nrf_6_00_disabled = ka_pal_as_defaults_image(648, nrf_6_00_disabled_writes, nrf_6_00_disabled_items);
constexpr ka_pal_byte_range x2i_md_1_0_disabled_writes[] = {{0, 1975}};
// No items, so there are no exceptions: disabling this kernel puts the default words back over the
// whole range. The result depends fully on the default image passed in.
constexpr ka_pal_image x2i_md_1_0_disabled = ka_pal_as_defaults_image(1976, x2i_md_1_0_disabled_writes);
// Left out are the word at 560, the bytes 572..595 and everything from 600 on.
constexpr ka_pal_byte_range vyr_vcud_disabled_writes[] = {{0, 559}, {564, 571}, {596, 599}};
// The table starts inside the first range, which leaves it 15 words up to 559. Anything longer
// would run into the kept word at 560, since items are not cut at ranges.
constexpr ka_pal_image_item vyr_vcud_disabled_items[] = {ka_pal_table_item(500, vyr_vcud_disabled_500)};
constexpr ka_pal_image vyr_vcud_disabled = ka_pal_partial_image(648, vyr_vcud_disabled_writes, vyr_vcud_disabled_items);
constexpr ka_pal_byte_range vyr_rynr_collector_disabled_writes[] = {{0, 3}};
// Shared by vyr_rynr_collector and vyr_rynr_splitter.
constexpr ka_pal_image vyr_rynr_collector_disabled = ka_pal_partial_image(8, vyr_rynr_collector_disabled_writes);
constexpr ka_pal_byte_range sve_1_0_disabled_writes[] = {{0, 3}};
// Word 0 alone is cleared; the other 3732 bytes are kept.
constexpr ka_pal_image sve_1_0_disabled = ka_pal_partial_image(3736, sve_1_0_disabled_writes);
constexpr ka_pal_byte_range sve_1_1_disabled_writes[] = {{0, 3799}};
// In contrast to sve_1_0_disabled, the full record of 3800 bytes is cleared.
constexpr ka_pal_image sve_1_1_disabled = ka_pal_partial_image(3800, sve_1_1_disabled_writes);
constexpr ka_pal_byte_range gdc3_disabled_writes[] = {{0, 1022255}};
// Four items are set in a record of about 1 MB: 6, 1 and 2 at 0, 4 and 6156, and a table at 6176.
// The rest is zero.
constexpr ka_pal_image_item gdc3_disabled_items[] = {{0, 1, 6}, {4, 1, 1}, {6156, 1, 2}, ka_pal_table_item(6176, gdc3_6176)};
// The range covers all 1022256 bytes, so the memset takes up nearly all of the work.
constexpr ka_pal_image gdc3_disabled = ka_pal_partial_image(1022256, gdc3_disabled_writes, gdc3_disabled_items);
constexpr ka_pal_byte_range gdc3_1_disabled_writes[] = {{0, 514223}};
// The three single words equal those of gdc3_disabled_items, but the table is gdc3_1_1_6176 and
// not gdc3_6176.
constexpr ka_pal_image_item gdc3_1_disabled_items[] = {{0, 1, 6}, {4, 1, 1}, {6156, 1, 2}, ka_pal_table_item(6176, gdc3_1_1_6176)};
// The table is shared with the two images below, though this record is smaller; write_items would
// cut it at 514224 if it were longer than the room left.
constexpr ka_pal_image gdc3_1_disabled = ka_pal_partial_image(514224, gdc3_1_disabled_writes, gdc3_1_disabled_items);
constexpr ka_pal_byte_range gdc3_1_1_disabled_writes[] = {{0, 683567}};
// The same items as for gdc3_1. The lists stay separate, like the images, whose sizes differ.
constexpr ka_pal_image_item gdc3_1_1_disabled_items[] = {{0, 1, 6}, {4, 1, 1}, {6156, 1, 2}, ka_pal_table_item(6176, gdc3_1_1_6176)};
// The record and the range both end at 683568.
constexpr ka_pal_image gdc3_1_1_disabled = ka_pal_partial_image(683568, gdc3_1_1_disabled_writes, gdc3_1_1_disabled_items);
constexpr ka_pal_byte_range gdc4_2_disabled_writes[] = {{0, 683639}};
// The table shared with gdc3_1_1 sits 72 bytes later here, at 6176 + 72 = 6248. The first 6248
// bytes are filled from a table of their own and not from single words.
constexpr ka_pal_image_item gdc4_2_disabled_items[] = {ka_pal_table_item(0, gdc4_2_disabled_0), ka_pal_table_item(6248, gdc3_1_1_6176)};
// The record is also 72 bytes longer than that of gdc3_1_1: 683568 + 72 = 683640.
constexpr ka_pal_image gdc4_2_disabled = ka_pal_partial_image(683640, gdc4_2_disabled_writes, gdc4_2_disabled_items);
constexpr ka_pal_byte_range gdc5_disabled_writes[] = {{0, 1024123}};
// The zeros are real exceptions and not padding. The default image's words are copied in first,
// and these items then clear chosen words near the end of the record. The last one clears five
// words, 1024104..1024123, which is exactly the end of the range.
constexpr ka_pal_image_item gdc5_disabled_items[] = {{0, 1, 6}, {6156, 1, 2}, {1023956, 1, 0}, {1023976, 1, 0}, {1023992, 1, 0}, {1024008, 1, 0}, {1024032, 1, 0}, {1024052, 1, 0}, {1024064, 1, 0}, {1024076, 1, 0}, {1024088, 1, 0}, {1024104, 5, 0}};
// Unless the default image's written part matches the one range, copy_defaults allocates a buffer
// the size of the default image and renders it there before copying.
constexpr ka_pal_image gdc5_disabled = ka_pal_as_defaults_image(1024128, gdc5_disabled_writes, gdc5_disabled_items);
// Three single words at 0, 1820 and 1840. The four words between the last two are kept, and so is
// the one at 1844.
constexpr ka_pal_byte_range gdc7_disabled_writes[] = {{0, 3}, {1820, 1823}, {1840, 1843}};
constexpr ka_pal_image gdc7_disabled = ka_pal_partial_image(1848, gdc7_disabled_writes);
constexpr ka_pal_byte_range vyr_inputscaler_disabled_writes[] = {{0, 11}, {2988, 2999}};
// Three words of 1 at the start and three of 4096 at 2988..2999 fill both ranges completely.
constexpr ka_pal_image_item vyr_inputscaler_disabled_items[] = {{0, 3, 1}, {2988, 3, 4096}};
// The second range ends with the record. The bytes 12..2987 between the two are kept.
constexpr ka_pal_image vyr_inputscaler_disabled = ka_pal_partial_image(3000, vyr_inputscaler_disabled_writes, vyr_inputscaler_disabled_items);
constexpr ka_pal_byte_range vyr_inputscalerv2_disabled_writes[] = {{0, 11}, {2988, 2999}};
// Same words at the same offsets as in vyr_inputscaler_disabled_items.
constexpr ka_pal_image_item vyr_inputscalerv2_disabled_items[] = {{0, 3, 1}, {2988, 3, 4096}};
// The v2 record is eight bytes longer, and those two words, from 3000 on, are kept.
constexpr ka_pal_image vyr_inputscalerv2_disabled = ka_pal_partial_image(3008, vyr_inputscalerv2_disabled_writes, vyr_inputscalerv2_disabled_items);
constexpr ka_pal_byte_range outputscaler_2_0_disabled_writes[] = {{0, 3}};
// Word 0 is set to zero here, while the sc_outputscaler images set theirs to 1.
constexpr ka_pal_image outputscaler_2_0_disabled = ka_pal_partial_image(1064, outputscaler_2_0_disabled_writes);
constexpr ka_pal_byte_range sc_outputscaler_dp_disabled_writes[] = {{0, 3}, {60, 63}};
// Word 0 is 1. The word at 60 has a range but no item, so it goes to zero.
constexpr ka_pal_image_item sc_outputscaler_dp_disabled_items[] = {{0, 1, 1}};
// The bytes 4..59 and 64..903 are kept.
constexpr ka_pal_image sc_outputscaler_dp_disabled = ka_pal_partial_image(904, sc_outputscaler_dp_disabled_writes, sc_outputscaler_dp_disabled_items);
constexpr ka_pal_byte_range sc_outputscaler_dp_1_1_disabled_writes[] = {{0, 3}, {60, 63}};
constexpr ka_pal_image_item sc_outputscaler_dp_1_1_disabled_items[] = {{0, 1, 1}};
// The ranges and the word are those of the 904-byte image; the size alone differs.
constexpr ka_pal_image sc_outputscaler_dp_1_1_disabled = ka_pal_partial_image(912, sc_outputscaler_dp_1_1_disabled_writes, sc_outputscaler_dp_1_1_disabled_items);
constexpr ka_pal_byte_range sc_outputscaler_ppp_disabled_writes[] = {{0, 3}, {60, 63}};
constexpr ka_pal_image_item sc_outputscaler_ppp_disabled_items[] = {{0, 1, 1}};
// This writes the same bytes as sc_outputscaler_dp_disabled, in a separate image, so the two can
// be changed apart.
constexpr ka_pal_image sc_outputscaler_ppp_disabled = ka_pal_partial_image(904, sc_outputscaler_ppp_disabled_writes, sc_outputscaler_ppp_disabled_items);
constexpr ka_pal_byte_range sc_outputscaler_ppp_1_1_disabled_writes[] = {{0, 3}, {60, 63}};
constexpr ka_pal_image_item sc_outputscaler_ppp_1_1_disabled_items[] = {{0, 1, 1}};
// The same holds for the two 1_1 images, both with 912 bytes.
constexpr ka_pal_image sc_outputscaler_ppp_1_1_disabled = ka_pal_partial_image(912, sc_outputscaler_ppp_1_1_disabled_writes, sc_outputscaler_ppp_1_1_disabled_items);
// Kept are the words at 8 and 12 and the last 32 bytes, from 1048 on.
constexpr ka_pal_byte_range upscaler_1_0_disabled_writes[] = {{0, 7}, {16, 1047}};
// Word 0 has to be cleared by an item, because the first range copies the default's word into it.
constexpr ka_pal_image_item upscaler_1_0_disabled_items[] = {{0, 1, 0}};
// With two ranges copy_defaults cannot render in place: that would also overwrite the bytes 8..15.
// It renders the default into a buffer and copies the two ranges out of it.
constexpr ka_pal_image upscaler_1_0_disabled = ka_pal_as_defaults_image(1080, upscaler_1_0_disabled_writes, upscaler_1_0_disabled_items);
constexpr ka_pal_byte_range sis_1_disabled_writes[] = {{0, 7}};
// Four rows use it: sis_1, sis_1_0_a, sis_1_0_b and vcr3. Both words go to zero.
constexpr ka_pal_image sis_1_disabled = ka_pal_partial_image(8, sis_1_disabled_writes);
constexpr ka_pal_byte_range spa_sis_a_disabled_writes[] = {{16, 27}};
// Three words at 16..27 are cleared. The first four words and the last one are kept.
constexpr ka_pal_image spa_sis_a_disabled = ka_pal_partial_image(32, spa_sis_a_disabled_writes);
constexpr ka_pal_byte_range tnr_scale_1_0_disabled_writes[] = {{0, 15}};
// The range ends at 15, so it holds three words of the table at most. Word 0 stays zero.
constexpr ka_pal_image_item tnr_scale_1_0_disabled_items[] = {ka_pal_table_item(4, tnr_scale_1_0_disabled_4)};
// Bytes 16..87 are not written.
constexpr ka_pal_image tnr_scale_1_0_disabled = ka_pal_partial_image(88, tnr_scale_1_0_disabled_writes, tnr_scale_1_0_disabled_items);
constexpr ka_pal_byte_range vcsc_2_0_disabled_writes[] = {{0, 91}};
// 16383 is 2^14 - 1. It stands at 0, 16 and 32, with the 16-byte step of a 3x3 diagonal, and the
// words between stay zero. The table begins at 48.
constexpr ka_pal_image_item vcsc_2_0_disabled_items[] = {{0, 1, 16383}, {16, 1, 16383}, {32, 1, 16383}, ka_pal_table_item(48, vcsc_2_0_disabled_48)};
// The word at 92 is kept.
constexpr ka_pal_image vcsc_2_0_disabled = ka_pal_partial_image(96, vcsc_2_0_disabled_writes, vcsc_2_0_disabled_items);
constexpr ka_pal_byte_range vyr_vcsc_disabled_writes[] = {{0, 75}};
// The three 512s are 20 bytes apart (8, 28, 48), not 16 as in the other images of this kind, so
// offsets cannot be carried over from them. Word 0 stays zero and the second word is 1.
constexpr ka_pal_image_item vyr_vcsc_disabled_items[] = {{4, 1, 1}, {8, 1, 512}, {28, 1, 512}, {48, 1, 512}};
// Shared by vyr_vcsc, vyr_vcsc_stills and vyr_vcsc_video.
constexpr ka_pal_image vyr_vcsc_disabled = ka_pal_partial_image(80, vyr_vcsc_disabled_writes, vyr_vcsc_disabled_items);
constexpr ka_pal_byte_range sie_vcsc1_1_disabled_writes[] = {{0, 91}};
// 1023 stands at 4, 20 and 36, followed directly by the 10 at 40. The table at 56 is also used by
// the two b2i_sie images, so an edit to it changes three kernels.
constexpr ka_pal_image_item sie_vcsc1_1_disabled_items[] = {{0, 1, 1}, {4, 1, 1023}, {20, 1, 1023}, {36, 1, 1023}, {40, 1, 10}, ka_pal_table_item(56, sie_vcsc1_1_56)};
// The range leaves out the last word, at 92.
constexpr ka_pal_image sie_vcsc1_1_disabled = ka_pal_partial_image(96, sie_vcsc1_1_disabled_writes, sie_vcsc1_1_disabled_items);
constexpr ka_pal_byte_range vcr_3_1_disabled_writes[] = {{0, 51}};
// Word 0 is 1, and 2048 stands at 16, 32 and 48.
constexpr ka_pal_image_item vcr_3_1_disabled_items[] = {{0, 1, 1}, {16, 1, 2048}, {32, 1, 2048}, {48, 1, 2048}};
// The word at 52 is outside the range and kept.
constexpr ka_pal_image vcr_3_1_disabled = ka_pal_partial_image(56, vcr_3_1_disabled_writes, vcr_3_1_disabled_items);
constexpr ka_pal_byte_range vyr_vcr_disabled_writes[] = {{0, 3}};
// Word 0 goes to zero here; vcr_3_1_disabled sets its word 0 to 1.
constexpr ka_pal_image vyr_vcr_disabled = ka_pal_partial_image(8, vyr_vcr_disabled_writes);
constexpr ka_pal_byte_range vyr_vcr2_disabled_writes[] = {{0, 39}};
// The words at 0, 4 and 8 stay zero, and the table takes over at 12.
constexpr ka_pal_image_item vyr_vcr2_disabled_items[] = {ka_pal_table_item(12, vyr_vcr2_disabled_12)};
// The range is the full 40 bytes, which leaves the table seven words.
constexpr ka_pal_image vyr_vcr2_disabled = ka_pal_partial_image(40, vyr_vcr2_disabled_writes, vyr_vcr2_disabled_items);
constexpr ka_pal_byte_range tvs_1_0_disabled_writes[] = {{0, 4383}};
// The long runs are 588 words at 96..2447 and 360 words at 2452..3891, with one zero word between
// them at 2448. The 120 words from 3892 to 4371 are zero too, and the table at 4372 has the last
// three words of the record.
constexpr ka_pal_image_item tvs_1_0_disabled_items[] = {{0, 4, 1}, ka_pal_table_item(16, tvs_1_0_disabled_16), {36, 9, 1}, {96, 588, 1}, {2452, 360, 1}, ka_pal_table_item(4372, tvs_1_0_disabled_4372)};
// All 4384 bytes are written, so the zero gaps between the items are part of the image.
constexpr ka_pal_image tvs_1_0_disabled = ka_pal_partial_image(4384, tvs_1_0_disabled_writes, tvs_1_0_disabled_items);
constexpr ka_pal_byte_range vyr_cropstills_disabled_writes[] = {{0, 19}};
// Five rows share these 20 zero bytes: vyr_cropstills, vyr_cropvideo, crop_sis, strm_crop_sis_a
// and input_system_drainer.
constexpr ka_pal_image vyr_cropstills_disabled = ka_pal_partial_image(24, vyr_cropstills_disabled_writes);
constexpr ka_pal_byte_range dma_cropper_dp_disabled_writes[] = {{0, 27}};
// The default image of the dma croppers is all zero, so this 1 is the one word in which the two
// states differ.
constexpr ka_pal_image_item dma_cropper_dp_disabled_items[] = {{0, 1, 1}};
// The dp, mp and ppp rows all use it.
constexpr ka_pal_image dma_cropper_dp_disabled = ka_pal_partial_image(32, dma_cropper_dp_disabled_writes, dma_cropper_dp_disabled_items);
constexpr ka_pal_byte_range pix_crop_ir_md_disabled_writes[] = {{0, 19}};
// Word 0 is 1, where vyr_cropstills_disabled, with the same size and range, leaves it zero.
constexpr ka_pal_image_item pix_crop_ir_md_disabled_items[] = {{0, 1, 1}};
// Sixteen rows share this image. strm_crop_sis_b is among them, but strm_crop_sis_a is not: that
// one uses vyr_cropstills_disabled. The choice is made in the rows below and cannot be told from
// the kernel's name.
constexpr ka_pal_image pix_crop_ir_md_disabled = ka_pal_partial_image(24, pix_crop_ir_md_disabled_writes, pix_crop_ir_md_disabled_items);
constexpr ka_pal_byte_range vyr_isl_inputcrop_disabled_writes[] = {{0, 15}};
// The last two words are 2560, the first two zero.
constexpr ka_pal_image_item vyr_isl_inputcrop_disabled_items[] = {{8, 1, 2560}, {12, 1, 2560}};
constexpr ka_pal_image vyr_isl_inputcrop_disabled = ka_pal_partial_image(16, vyr_isl_inputcrop_disabled_writes, vyr_isl_inputcrop_disabled_items);
constexpr ka_pal_byte_range padder_bayer_a_disabled_writes[] = {{0, 19}};
// Shared by padder_bayer_a and the three padder_yuv rows; the word at 20 is kept.
constexpr ka_pal_image padder_bayer_a_disabled = ka_pal_partial_image(24, padder_bayer_a_disabled_writes);
constexpr ka_pal_byte_range vyr_paddingsupport_disabled_writes[] = {{0, 15}};
// At most three words of the table fit, from 4 to the end of the record; word 0 stays zero.
constexpr ka_pal_image_item vyr_paddingsupport_disabled_items[] = {ka_pal_table_item(4, vyr_paddingsupport_disabled_4)};
// vyr_pixelformatter_disabled uses the same table, so the two change together.
constexpr ka_pal_image vyr_paddingsupport_disabled = ka_pal_partial_image(16, vyr_paddingsupport_disabled_writes, vyr_paddingsupport_disabled_items);
constexpr ka_pal_byte_range vertical_padding_1_0_disabled_writes[] = {{0, 7}};
// Eight zero bytes for five rows, among them call_info, whose default image is the same eight zero
// bytes.
constexpr ka_pal_image vertical_padding_1_0_disabled = ka_pal_partial_image(8, vertical_padding_1_0_disabled_writes);
constexpr ka_pal_byte_range pixelformatter_disabled_writes[] = {{0, 23}};
// Zeros over the full 24 bytes for pixelformatter and its b and c rows.
constexpr ka_pal_image pixelformatter_disabled = ka_pal_partial_image(24, pixelformatter_disabled_writes);
constexpr ka_pal_byte_range vyr_pixelformatter_disabled_writes[] = {{0, 31}};
// The table of vyr_paddingsupport, moved from 4 to 20. Here too three words remain up to the end
// of the record.
constexpr ka_pal_image_item vyr_pixelformatter_disabled_items[] = {ka_pal_table_item(20, vyr_paddingsupport_disabled_4)};
// The five words in front of the table are zero.
constexpr ka_pal_image vyr_pixelformatter_disabled = ka_pal_partial_image(32, vyr_pixelformatter_disabled_writes, vyr_pixelformatter_disabled_items);
constexpr ka_pal_byte_range pixprecadapter_post_sis_disabled_writes[] = {{16, 27}};
// Ten rows share this image. It clears the three words at 16..27 and keeps the first 16 bytes and
// the last word.
constexpr ka_pal_image pixprecadapter_post_sis_disabled = ka_pal_partial_image(32, pixprecadapter_post_sis_disabled_writes);
constexpr ka_pal_byte_range vyr_pixprecadapter_pregdc_disabled_writes[] = {{16, 27}};
// Equal in bytes to pixprecadapter_post_sis_disabled, but pregdc has an image of its own and does
// not follow changes made there.
constexpr ka_pal_image vyr_pixprecadapter_pregdc_disabled = ka_pal_partial_image(32, vyr_pixprecadapter_pregdc_disabled_writes);
constexpr ka_pal_byte_range nv12reader_disabled_writes[] = {{0, 19}};
// The sixth word, at 20, is kept.
constexpr ka_pal_image nv12reader_disabled = ka_pal_partial_image(24, nv12reader_disabled_writes);
constexpr ka_pal_byte_range nv12writer_disabled_writes[] = {{0, 7}};
// Both words are cleared.
constexpr ka_pal_image nv12writer_disabled = ka_pal_partial_image(8, nv12writer_disabled_writes);
constexpr ka_pal_byte_range lossycomp_1_0_disabled_writes[] = {{0, 3}};
// Four rows share it: lossycomp_1_0, lossydecomp_1_0, debug_info and ds_dynamic. The second word
// is kept, unlike in vertical_padding_1_0_disabled.
constexpr ka_pal_image lossycomp_1_0_disabled = ka_pal_partial_image(8, lossycomp_1_0_disabled_writes);
constexpr ka_pal_byte_range compression_disabled_writes[] = {{0, 11}};
// The range ends at 11, just before the first table of the default image at 12, so the tables stay
// valid for a later enable.
constexpr ka_pal_image compression_disabled = ka_pal_partial_image(736, compression_disabled_writes);
constexpr ka_pal_byte_range decompression_disabled_writes[] = {{0, 11}};
// The same first three words as for compression; the other 44 bytes are kept.
constexpr ka_pal_image decompression_disabled = ka_pal_partial_image(56, decompression_disabled_writes);
constexpr ka_pal_byte_range vyr_ofa_dp_disabled_writes[] = {{0, 35}};
// One image for the dp, mp and ppp rows. The last word, at 36, is kept, while ofa_1_disabled
// clears its 40 bytes in full.
constexpr ka_pal_image vyr_ofa_dp_disabled = ka_pal_partial_image(40, vyr_ofa_dp_disabled_writes);
constexpr ka_pal_byte_range mas_disabled_writes[] = {{0, 51}};
// Words 0 and 1 stay zero, and the table starts at 8.
constexpr ka_pal_image_item mas_disabled_items[] = {ka_pal_table_item(8, mas_disabled_8)};
// The range stops at 51 and the word at 52 is kept. The table has to end there too, as write_items
// would go on to 55.
constexpr ka_pal_image mas_disabled = ka_pal_partial_image(56, mas_disabled_writes, mas_disabled_items);
constexpr ka_pal_byte_range irs_1_0_disabled_writes[] = {{0, 55}};
// All 56 bytes are cleared.
constexpr ka_pal_image irs_1_0_disabled = ka_pal_partial_image(56, irs_1_0_disabled_writes);
// The 1836 bytes between the ranges, 340..2175, are kept.
constexpr ka_pal_byte_range mrc_1_0_disabled_writes[] = {{0, 339}, {2176, 2223}};
// The second range, twelve words, runs to the end of the record.
constexpr ka_pal_image mrc_1_0_disabled = ka_pal_partial_image(2224, mrc_1_0_disabled_writes);
constexpr ka_pal_byte_range pme_1_0_disabled_writes[] = {{0, 8799}};
// The whole record of 8800 bytes is cleared, with no word held back.
constexpr ka_pal_image pme_1_0_disabled = ka_pal_partial_image(8800, pme_1_0_disabled_writes);
// clang-format on

inline constexpr ka_pal_payload_image disabled_walk_rows[] = {
    KA_PAL_IMAGE_ROW(vyr_aestatistics, disabled, vyr_aestatistics_disabled),
    KA_PAL_IMAGE_ROW(vyr_dvsstatistics, disabled, vyr_dvsstatistics_disabled),
    KA_PAL_IMAGE_ROW(dvsstatistics_2, disabled, vyr_dvsstatistics_disabled),
    KA_PAL_IMAGE_ROW(pafstatistics_1_1, disabled, pafstatistics_1_1_disabled),
    KA_PAL_IMAGE_ROW(pafstatistics_1_2, disabled, pafstatistics_1_1_disabled),
    KA_PAL_IMAGE_ROW(rgbs_grid_1_0, disabled, rgbs_grid_1_0_disabled),
    KA_PAL_IMAGE_ROW(hdrstats_1, disabled, hdrstats_1_disabled),
    KA_PAL_IMAGE_ROW(gmv_statistics_1_0, disabled, gmv_statistics_1_0_disabled),
    KA_PAL_IMAGE_ROW(fr_grid_1_0, disabled, fr_grid_1_0_disabled),
    KA_PAL_IMAGE_ROW(espa_1_0, disabled, espa_1_0_disabled),
    KA_PAL_IMAGE_ROW(espa_1_1, disabled, espa_1_1_disabled),
    KA_PAL_IMAGE_ROW(espa_isa_bayer_a, disabled, espa_isa_bayer_a_disabled),
    KA_PAL_IMAGE_ROW(espa_isa_ir_md, disabled, espa_isa_ir_md_disabled),
    KA_PAL_IMAGE_ROW(espa_isa_sis_a, disabled, espa_isa_ir_md_disabled),
    KA_PAL_IMAGE_ROW(espa_isa_sis_b, disabled, espa_isa_ir_md_disabled),
    KA_PAL_IMAGE_ROW(espa_isa_wb, disabled, espa_isa_ir_md_disabled),
    KA_PAL_IMAGE_ROW(espa_isa_yuv_a, disabled, espa_isa_yuv_a_disabled),
    KA_PAL_IMAGE_ROW(espa_isa_yuv_b, disabled, espa_isa_yuv_a_disabled),
    KA_PAL_IMAGE_ROW(espa_psa_1, disabled, espa_isa_yuv_a_disabled),
    KA_PAL_IMAGE_ROW(espa_isa_yuv_c, disabled, espa_isa_yuv_c_disabled),
    KA_PAL_IMAGE_ROW(espa_psa_4, disabled, espa_psa_4_disabled),
    KA_PAL_IMAGE_ROW(espa_psa_5, disabled, espa_psa_4_disabled),
    KA_PAL_IMAGE_ROW(espa_psa_c, disabled, espa_psa_4_disabled),
    KA_PAL_IMAGE_ROW(espa_psa_d, disabled, espa_psa_4_disabled),
    KA_PAL_IMAGE_ROW(espa_psa_e, disabled, espa_psa_4_disabled),
    KA_PAL_IMAGE_ROW(espa_psa_f, disabled, espa_psa_4_disabled),
    KA_PAL_IMAGE_ROW(espa_psa_g, disabled, espa_psa_4_disabled),
    KA_PAL_IMAGE_ROW(espa_psa_h, disabled, espa_psa_h_disabled),
    KA_PAL_IMAGE_ROW(plexa, disabled, plexa_disabled),
    KA_PAL_IMAGE_ROW(dol_lite_1_0, disabled, dol_lite_1_0_disabled),
    KA_PAL_IMAGE_ROW(dol_lite_1_1, disabled, dol_lite_1_1_disabled),
    KA_PAL_IMAGE_ROW(dol_mapper, disabled, dol_mapper_disabled),
    KA_PAL_IMAGE_ROW(hdr_blc_1, disabled, hdr_blc_1_disabled),
    KA_PAL_IMAGE_ROW(ldr_blc_1, disabled, hdr_blc_1_disabled),
    KA_PAL_IMAGE_ROW(hdr_pwldecomp_1, disabled, hdr_pwldecomp_1_disabled),
    KA_PAL_IMAGE_ROW(hdr_sqrtcomp_2, disabled, hdr_sqrtcomp_2_disabled),
    KA_PAL_IMAGE_ROW(comp_spliter, disabled, hdr_sqrtcomp_2_disabled),
    KA_PAL_IMAGE_ROW(hdr_sqrtcomp_3, disabled, hdr_sqrtcomp_3_disabled),
    KA_PAL_IMAGE_ROW(hdr_stitch_1w, disabled, hdr_stitch_1w_disabled),
    KA_PAL_IMAGE_ROW(hdr_wb_1, disabled, hdr_wb_1_disabled),
    KA_PAL_IMAGE_ROW(ldr_wb_1, disabled, ldr_wb_1_disabled),
    KA_PAL_IMAGE_ROW(linearization2hdr, disabled, linearization2hdr_disabled),
    KA_PAL_IMAGE_ROW(norm_lin_dss, disabled, norm_lin_dss_disabled),
    KA_PAL_IMAGE_ROW(vyr_norm_lin, disabled, vyr_norm_lin_disabled),
    KA_PAL_IMAGE_ROW(vyr_norm_lin_b, disabled, vyr_norm_lin_disabled),
    KA_PAL_IMAGE_ROW(vyr_norm_lin_c, disabled, vyr_norm_lin_disabled),
    KA_PAL_IMAGE_ROW(pext_1_0, disabled, pext_1_0_disabled),
    KA_PAL_IMAGE_ROW(rgb_ir_2_0, disabled, rgb_ir_2_0_disabled),
    KA_PAL_IMAGE_ROW(rgb_ir_2_1, disabled, rgb_ir_2_1_disabled),
    KA_PAL_IMAGE_ROW(rgb_ir_2_1_bbb, disabled, rgb_ir_2_1_bbb_disabled),
    KA_PAL_IMAGE_ROW(vyr_applycorrection, disabled, vyr_applycorrection_disabled),
    KA_PAL_IMAGE_ROW(vyr_shift14to16bit, disabled, vyr_shift14to16bit_disabled),
    KA_PAL_IMAGE_ROW(vyr_convert16sto8u, disabled, vyr_convert16sto8u_disabled),
    KA_PAL_IMAGE_ROW(lca_1_0, disabled, lca_1_0_disabled),
    KA_PAL_IMAGE_ROW(b2i_bnr_1_0, disabled, b2i_bnr_1_0_disabled),
    KA_PAL_IMAGE_ROW(b2i_dm_1_0, disabled, b2i_dm_1_0_disabled),
    KA_PAL_IMAGE_ROW(b2i_ds_1_0_0, disabled, b2i_ds_1_0_0_disabled),
    KA_PAL_IMAGE_ROW(b2i_ds_1_0_1, disabled, b2i_ds_1_0_0_disabled),
    KA_PAL_IMAGE_ROW(b2i_sie_1_0, disabled, b2i_sie_1_0_disabled),
    KA_PAL_IMAGE_ROW(b2i_sie_1_1, disabled, b2i_sie_1_1_disabled),
    KA_PAL_IMAGE_ROW(bnlm_3_3, disabled, bnlm_3_3_disabled),
    KA_PAL_IMAGE_ROW(vyr_bnlm, disabled, vyr_bnlm_disabled),
    KA_PAL_IMAGE_ROW(vyr_blc, disabled, vyr_blc_disabled),
    KA_PAL_IMAGE_ROW(vyr_blc_b, disabled, vyr_blc_b_disabled),
    KA_PAL_IMAGE_ROW(vyr_blc_c, disabled, vyr_blc_b_disabled),
    KA_PAL_IMAGE_ROW(vyr_gridbaseob, disabled, vyr_gridbaseob_disabled),
    KA_PAL_IMAGE_ROW(vyr_gridbaseob_b, disabled, vyr_gridbaseob_disabled),
    KA_PAL_IMAGE_ROW(vyr_gridbaseob_c, disabled, vyr_gridbaseob_disabled),
    KA_PAL_IMAGE_ROW(vyr_lsc, disabled, vyr_lsc_disabled),
    KA_PAL_IMAGE_ROW(lsc_1_1, disabled, lsc_1_1_disabled),
    KA_PAL_IMAGE_ROW(lsc_1_2, disabled, lsc_1_2_disabled),
    KA_PAL_IMAGE_ROW(vyr_wb, disabled, vyr_wb_disabled),
    KA_PAL_IMAGE_ROW(vyr_wb_stills, disabled, vyr_wb_disabled),
    KA_PAL_IMAGE_ROW(wb_sis, disabled, vyr_wb_disabled),
    KA_PAL_IMAGE_ROW(wb_1_1, disabled, wb_1_1_disabled),
    KA_PAL_IMAGE_ROW(vyr_dpc, disabled, vyr_dpc_disabled),
    KA_PAL_IMAGE_ROW(dpc_1_1, disabled, dpc_1_1_disabled),
    KA_PAL_IMAGE_ROW(dpc_1_3, disabled, dpc_1_3_disabled),
    KA_PAL_IMAGE_ROW(dpc_2_0, disabled, dpc_2_0_disabled),
    KA_PAL_IMAGE_ROW(gd_dpc_2_1, disabled, gd_dpc_2_1_disabled),
    KA_PAL_IMAGE_ROW(vyr_demosaic, disabled, vyr_demosaic_disabled),
    KA_PAL_IMAGE_ROW(vyr_acm, disabled, vyr_acm_disabled),
    KA_PAL_IMAGE_ROW(vyr_ccm, disabled, vyr_ccm_disabled),
    KA_PAL_IMAGE_ROW(ccm_3a_2_0, disabled, ccm_3a_2_0_disabled),
    KA_PAL_IMAGE_ROW(vyr_csc, disabled, vyr_csc_disabled),
    KA_PAL_IMAGE_ROW(vyr_csc2, disabled, vyr_csc2_disabled),
    KA_PAL_IMAGE_ROW(vyr_csc_yuv2rgb, disabled, vyr_csc_yuv2rgb_disabled),
    KA_PAL_IMAGE_ROW(cvt_1_0, disabled, cvt_1_0_disabled),
    KA_PAL_IMAGE_ROW(vyr_disparity, disabled, vyr_disparity_disabled),
    KA_PAL_IMAGE_ROW(vyr_gammatm, disabled, vyr_gammatm_disabled),
    KA_PAL_IMAGE_ROW(gammastar_1, disabled, gammastar_1_disabled),
    KA_PAL_IMAGE_ROW(glim_1_0, disabled, glim_1_0_disabled),
    KA_PAL_IMAGE_ROW(glim_2_0, disabled, glim_2_0_disabled),
    KA_PAL_IMAGE_ROW(gltm_2_0, disabled, gltm_2_0_disabled),
    KA_PAL_IMAGE_ROW(ltm_cd_1_0, disabled, ltm_cd_1_0_disabled),
    KA_PAL_IMAGE_ROW(ltm_de_gamma_1_0, disabled, ltm_de_gamma_1_0_disabled),
    KA_PAL_IMAGE_ROW(ltm_fd_1_0, disabled, ltm_fd_1_0_disabled),
    KA_PAL_IMAGE_ROW(ltm_vrt_ctrl, disabled, ltm_vrt_ctrl_disabled),
    KA_PAL_IMAGE_ROW(vltm_1_0, disabled, vltm_1_0_disabled),
    KA_PAL_IMAGE_ROW(tm_app, disabled, tm_app_disabled),
    KA_PAL_IMAGE_ROW(drc_1, disabled, drc_1_disabled),
    KA_PAL_IMAGE_ROW(drc_2, disabled, drc_2_disabled),
    KA_PAL_IMAGE_ROW(dehaze_1_0, disabled, dehaze_1_0_disabled),
    KA_PAL_IMAGE_ROW(cas_1_0, disabled, cas_1_0_disabled),
    KA_PAL_IMAGE_ROW(cas_lite_1_0, disabled, cas_lite_1_0_disabled),
    KA_PAL_IMAGE_ROW(sc_iefd, disabled, sc_iefd_disabled),
    KA_PAL_IMAGE_ROW(see, disabled, see_disabled),
    KA_PAL_IMAGE_ROW(see2, disabled, see_disabled),
    KA_PAL_IMAGE_ROW(sc_ylpf, disabled, sc_ylpf_disabled),
    KA_PAL_IMAGE_ROW(sharpening_1_0, disabled, sharpening_1_0_disabled),
    KA_PAL_IMAGE_ROW(exy, disabled, exy_disabled),
    KA_PAL_IMAGE_ROW(vyr_xnr4_m, disabled, vyr_xnr4_m_disabled),
    KA_PAL_IMAGE_ROW(vyr_xnr4_mh, disabled, vyr_xnr4_mh_disabled),
    KA_PAL_IMAGE_ROW(xnr_5_1, disabled, xnr_5_1_disabled),
    KA_PAL_IMAGE_ROW(xnr_5_2, disabled, xnr_5_2_disabled),
    KA_PAL_IMAGE_ROW(xnr_dss, disabled, xnr_dss_disabled),
    KA_PAL_IMAGE_ROW(vyr_tnr5v1, disabled, vyr_tnr5v1_disabled),
    KA_PAL_IMAGE_ROW(tnr5_21, disabled, tnr5_21_disabled),
    KA_PAL_IMAGE_ROW(tnr5_22, disabled, tnr5_22_disabled),
    KA_PAL_IMAGE_ROW(tnr5_25, disabled, tnr5_25_disabled),
    KA_PAL_IMAGE_ROW(tnr7_bc_1_0, disabled, tnr7_bc_1_0_disabled),
    KA_PAL_IMAGE_ROW(tnr7_bc_1_1, disabled, tnr7_bc_1_0_disabled),
    KA_PAL_IMAGE_ROW(tnr7_blend_1_0, disabled, tnr7_blend_1_0_disabled),
    KA_PAL_IMAGE_ROW(tnr7_cme_1_0, disabled, tnr7_cme_1_0_disabled),
    KA_PAL_IMAGE_ROW(tnr7_ims_1_0, disabled, tnr7_ims_1_0_disabled),
    KA_PAL_IMAGE_ROW(tnr7_ims_1_1, disabled, tnr7_ims_1_1_disabled),
    KA_PAL_IMAGE_ROW(tnr7_mc_1_0, disabled, tnr7_mc_1_0_disabled),
    KA_PAL_IMAGE_ROW(tnr7_rme_1_0, disabled, tnr7_rme_1_0_disabled),
    KA_PAL_IMAGE_ROW(tnr7_spatial_1_0, disabled, tnr7_spatial_1_0_disabled),
    KA_PAL_IMAGE_ROW(tnr_6_0, disabled, tnr_6_0_disabled),
    KA_PAL_IMAGE_ROW(nrf_6_00, disabled, nrf_6_00_disabled),
    KA_PAL_IMAGE_ROW(x2i_md_1_0, disabled, x2i_md_1_0_disabled),
    KA_PAL_IMAGE_ROW(vyr_vcud, disabled, vyr_vcud_disabled),
    KA_PAL_IMAGE_ROW(vyr_rynr_collector, disabled, vyr_rynr_collector_disabled),
    KA_PAL_IMAGE_ROW(vyr_rynr_splitter, disabled, vyr_rynr_collector_disabled),
    KA_PAL_IMAGE_ROW(sve_1_0, disabled, sve_1_0_disabled),
    KA_PAL_IMAGE_ROW(sve_1_1, disabled, sve_1_1_disabled),
    KA_PAL_IMAGE_ROW(gdc3, disabled, gdc3_disabled),
    KA_PAL_IMAGE_ROW(gdc3_1, disabled, gdc3_1_disabled),
    KA_PAL_IMAGE_ROW(gdc3_1_1, disabled, gdc3_1_1_disabled),
    KA_PAL_IMAGE_ROW(gdc4_2, disabled, gdc4_2_disabled),
    KA_PAL_IMAGE_ROW(gdc5, disabled, gdc5_disabled),
    KA_PAL_IMAGE_ROW(gdc7, disabled, gdc7_disabled),
    KA_PAL_IMAGE_ROW(vyr_inputscaler, disabled, vyr_inputscaler_disabled),
    KA_PAL_IMAGE_ROW(vyr_inputscalerv2, disabled, vyr_inputscalerv2_disabled),
    KA_PAL_IMAGE_ROW(outputscaler_2_0, disabled, outputscaler_2_0_disabled),
    KA_PAL_IMAGE_ROW(sc_outputscaler_dp, disabled, sc_outputscaler_dp_disabled),
    KA_PAL_IMAGE_ROW(sc_outputscaler_dp_1_1, disabled, sc_outputscaler_dp_1_1_disabled),
    KA_PAL_IMAGE_ROW(sc_outputscaler_ppp, disabled, sc_outputscaler_ppp_disabled),
    KA_PAL_IMAGE_ROW(sc_outputscaler_ppp_1_1, disabled, sc_outputscaler_ppp_1_1_disabled),
    KA_PAL_IMAGE_ROW(upscaler_1_0, disabled, upscaler_1_0_disabled),
    KA_PAL_IMAGE_ROW(sis_1, disabled, sis_1_disabled),
    KA_PAL_IMAGE_ROW(sis_1_0_a, disabled, sis_1_disabled),
    KA_PAL_IMAGE_ROW(sis_1_0_b, disabled, sis_1_disabled),
    KA_PAL_IMAGE_ROW(vcr3, disabled, sis_1_disabled),
    KA_PAL_IMAGE_ROW(spa_sis_a, disabled, spa_sis_a_disabled),
    KA_PAL_IMAGE_ROW(tnr_scale_1_0, disabled, tnr_scale_1_0_disabled),
    KA_PAL_IMAGE_ROW(vcsc_2_0, disabled, vcsc_2_0_disabled),
    KA_PAL_IMAGE_ROW(vyr_vcsc, disabled, vyr_vcsc_disabled),
    KA_PAL_IMAGE_ROW(vyr_vcsc_stills, disabled, vyr_vcsc_disabled),
    KA_PAL_IMAGE_ROW(vyr_vcsc_video, disabled, vyr_vcsc_disabled),
    KA_PAL_IMAGE_ROW(sie_vcsc1_1, disabled, sie_vcsc1_1_disabled),
    KA_PAL_IMAGE_ROW(vcr_3_1, disabled, vcr_3_1_disabled),
    KA_PAL_IMAGE_ROW(vyr_vcr, disabled, vyr_vcr_disabled),
    KA_PAL_IMAGE_ROW(vyr_vcr2, disabled, vyr_vcr2_disabled),
    KA_PAL_IMAGE_ROW(tvs_1_0, disabled, tvs_1_0_disabled),
    KA_PAL_IMAGE_ROW(vyr_cropstills, disabled, vyr_cropstills_disabled),
    KA_PAL_IMAGE_ROW(vyr_cropvideo, disabled, vyr_cropstills_disabled),
    KA_PAL_IMAGE_ROW(crop_sis, disabled, vyr_cropstills_disabled),
    KA_PAL_IMAGE_ROW(strm_crop_sis_a, disabled, vyr_cropstills_disabled),
    KA_PAL_IMAGE_ROW(input_system_drainer, disabled, vyr_cropstills_disabled),
    KA_PAL_IMAGE_ROW(dma_cropper_dp, disabled, dma_cropper_dp_disabled),
    KA_PAL_IMAGE_ROW(dma_cropper_mp, disabled, dma_cropper_dp_disabled),
    KA_PAL_IMAGE_ROW(dma_cropper_ppp, disabled, dma_cropper_dp_disabled),
    KA_PAL_IMAGE_ROW(pix_crop_ir_md, disabled, pix_crop_ir_md_disabled),
    KA_PAL_IMAGE_ROW(pxl_crop_bayer_a, disabled, pix_crop_ir_md_disabled),
    KA_PAL_IMAGE_ROW(pxl_crop_psa, disabled, pix_crop_ir_md_disabled),
    KA_PAL_IMAGE_ROW(pxl_crop_sis_a, disabled, pix_crop_ir_md_disabled),
    KA_PAL_IMAGE_ROW(pxl_crop_sis_b, disabled, pix_crop_ir_md_disabled),
    KA_PAL_IMAGE_ROW(pxl_crop_yuv_a, disabled, pix_crop_ir_md_disabled),
    KA_PAL_IMAGE_ROW(pxl_crop_yuv_b, disabled, pix_crop_ir_md_disabled),
    KA_PAL_IMAGE_ROW(pxl_crop_yuv_c, disabled, pix_crop_ir_md_disabled),
    KA_PAL_IMAGE_ROW(strm_crop_psa, disabled, pix_crop_ir_md_disabled),
    KA_PAL_IMAGE_ROW(strm_crop_psa_c, disabled, pix_crop_ir_md_disabled),
    KA_PAL_IMAGE_ROW(strm_crop_psa_d, disabled, pix_crop_ir_md_disabled),
    KA_PAL_IMAGE_ROW(strm_crop_psa_e, disabled, pix_crop_ir_md_disabled),
    KA_PAL_IMAGE_ROW(strm_crop_psa_f, disabled, pix_crop_ir_md_disabled),
    KA_PAL_IMAGE_ROW(strm_crop_psa_g, disabled, pix_crop_ir_md_disabled),
    KA_PAL_IMAGE_ROW(strm_crop_psa_h, disabled, pix_crop_ir_md_disabled),
    KA_PAL_IMAGE_ROW(strm_crop_sis_b, disabled, pix_crop_ir_md_disabled),
    KA_PAL_IMAGE_ROW(vyr_isl_inputcrop, disabled, vyr_isl_inputcrop_disabled),
    KA_PAL_IMAGE_ROW(padder_bayer_a, disabled, padder_bayer_a_disabled),
    KA_PAL_IMAGE_ROW(padder_yuv_a, disabled, padder_bayer_a_disabled),
    KA_PAL_IMAGE_ROW(padder_yuv_b, disabled, padder_bayer_a_disabled),
    KA_PAL_IMAGE_ROW(padder_yuv_c, disabled, padder_bayer_a_disabled),
    KA_PAL_IMAGE_ROW(vyr_paddingsupport, disabled, vyr_paddingsupport_disabled),
    KA_PAL_IMAGE_ROW(vertical_padding_1_0, disabled, vertical_padding_1_0_disabled),
    KA_PAL_IMAGE_ROW(stream2mmio, disabled, vertical_padding_1_0_disabled),
    KA_PAL_IMAGE_ROW(stream2mmio_b, disabled, vertical_padding_1_0_disabled),
    KA_PAL_IMAGE_ROW(stream2mmio_c, disabled, vertical_padding_1_0_disabled),
    KA_PAL_IMAGE_ROW(call_info, disabled, vertical_padding_1_0_disabled),
    KA_PAL_IMAGE_ROW(pixelformatter, disabled, pixelformatter_disabled),
    KA_PAL_IMAGE_ROW(pixelformatter_b, disabled, pixelformatter_disabled),
    KA_PAL_IMAGE_ROW(pixelformatter_c, disabled, pixelformatter_disabled),
    KA_PAL_IMAGE_ROW(vyr_pixelformatter, disabled, vyr_pixelformatter_disabled),
    KA_PAL_IMAGE_ROW(pixprecadapter_post_sis, disabled, pixprecadapter_post_sis_disabled),
    KA_PAL_IMAGE_ROW(pixprecadapter_s2v_c, disabled, pixprecadapter_post_sis_disabled),
    KA_PAL_IMAGE_ROW(pixprecadapter_v2s_4, disabled, pixprecadapter_post_sis_disabled),
    KA_PAL_IMAGE_ROW(vyr_pixprecadapter, disabled, pixprecadapter_post_sis_disabled),
    KA_PAL_IMAGE_ROW(vyr_pixprecadapter_postvcr, disabled, pixprecadapter_post_sis_disabled),
    KA_PAL_IMAGE_ROW(vyr_pixprecadapter_precropstills, disabled, pixprecadapter_post_sis_disabled),
    KA_PAL_IMAGE_ROW(vyr_pixprecadapter_precropvideo, disabled, pixprecadapter_post_sis_disabled),
    KA_PAL_IMAGE_ROW(vyr_pixprecadapter_precsc2, disabled, pixprecadapter_post_sis_disabled),
    KA_PAL_IMAGE_ROW(vyr_pixprecadapter_prevcud, disabled, pixprecadapter_post_sis_disabled),
    KA_PAL_IMAGE_ROW(vyr_pixprecadapter_prewb, disabled, pixprecadapter_post_sis_disabled),
    KA_PAL_IMAGE_ROW(vyr_pixprecadapter_pregdc, disabled, vyr_pixprecadapter_pregdc_disabled),
    KA_PAL_IMAGE_ROW(nv12reader, disabled, nv12reader_disabled),
    KA_PAL_IMAGE_ROW(nv12writer, disabled, nv12writer_disabled),
    KA_PAL_IMAGE_ROW(lossycomp_1_0, disabled, lossycomp_1_0_disabled),
    KA_PAL_IMAGE_ROW(lossydecomp_1_0, disabled, lossycomp_1_0_disabled),
    KA_PAL_IMAGE_ROW(debug_info, disabled, lossycomp_1_0_disabled),
    KA_PAL_IMAGE_ROW(ds_dynamic, disabled, lossycomp_1_0_disabled),
    KA_PAL_IMAGE_ROW(compression, disabled, compression_disabled),
    KA_PAL_IMAGE_ROW(decompression, disabled, decompression_disabled),
    KA_PAL_IMAGE_ROW(vyr_ofa_dp, disabled, vyr_ofa_dp_disabled),
    KA_PAL_IMAGE_ROW(vyr_ofa_mp, disabled, vyr_ofa_dp_disabled),
    KA_PAL_IMAGE_ROW(vyr_ofa_ppp, disabled, vyr_ofa_dp_disabled),
    KA_PAL_IMAGE_ROW(mas, disabled, mas_disabled),
    KA_PAL_IMAGE_ROW(irs_1_0, disabled, irs_1_0_disabled),
    KA_PAL_IMAGE_ROW(mrc_1_0, disabled, mrc_1_0_disabled),
    KA_PAL_IMAGE_ROW(pme_1_0, disabled, pme_1_0_disabled),
};

} // namespace ka_pal_images
