// Default images of the kernels call_info .. dol_parser.
#pragma once

#include "pal/fixed/ka_pal_image_tables.h"
#include "pal/ka_pal_registry.h"

#include <cstdint>

namespace ka_pal_images
{

// clang-format off
// Every word 0.
constexpr ka_pal_image call_info = ka_pal_default_image(8);
// {20, 9, 64} puts the word 64 at bytes 20..55, nine words of four bytes, and ends right where the
// table at 56 starts. Words that no item names, such as the 257 from 160 to 1187, read as zero
// because write_whole clears the payload before it writes the items.
constexpr ka_pal_image_item cas_1_0_items[] = {ka_pal_table_item(0, cas_1_0_0), {20, 9, 64}, ka_pal_table_item(56, cas_1_0_56), {84, 1, 8}, ka_pal_table_item(88, cas_1_0_88), {152, 1, 128}, {156, 1, 164}, ka_pal_table_item(1188, cas_1_0_1188), ka_pal_table_item(1208, cas_1_0_1208), ka_pal_table_item(1272, cas_1_0_1272), ka_pal_table_item(1300, cas_1_0_1300), ka_pal_table_item(1312, cas_1_0_1312), ka_pal_table_item(1332, cas_1_0_1332), ka_pal_table_item(1352, cas_1_0_1352)};
// The 4 holds back the last word: write_whole ends at 1408 - 4 = 1404, so bytes 1404..1407 keep
// what the payload held.
constexpr ka_pal_image cas_1_0 = ka_pal_default_image(1408, cas_1_0_items, 4);
// The table at 12 is the one cas_1_0 has at 88, so an edit to that table changes both images. The
// numbers at the end of table names are offsets in the record they were named for, not always the
// offset used here.
constexpr ka_pal_image_item cas_lite_1_0_items[] = {{0, 3, 1}, ka_pal_table_item(12, cas_1_0_88), ka_pal_table_item(76, cas_lite_1_0_76), ka_pal_table_item(108, cas_lite_1_0_108), ka_pal_table_item(124, cas_lite_1_0_124)};
constexpr ka_pal_image cas_lite_1_0 = ka_pal_default_image(144, cas_lite_1_0_items);
// The run of 256 covers bytes 0..31 and the table starts at 36, so the word at 32 is zero.
constexpr ka_pal_image_item ccm_3a_2_0_items[] = {{0, 8, 256}, ka_pal_table_item(36, ccm_3a_2_0_36), {96, 1, 1}};
// Bytes 0..163 are written, the same span that ccm_3a_2_0_disabled clears.
constexpr ka_pal_image ccm_3a_2_0 = ka_pal_default_image(168, ccm_3a_2_0_items, 4);
constexpr ka_pal_image_item comp_spliter_items[] = {{0, 1, 1}};
constexpr ka_pal_image comp_spliter = ka_pal_default_image(8, comp_spliter_items, 4);
// The first three words have no item and are zero. They are also the ones compression_disabled
// clears, so disabling leaves these tables in place.
constexpr ka_pal_image_item compression_items[] = {ka_pal_table_item(12, compression_12), ka_pal_table_item(92, compression_92), ka_pal_table_item(172, compression_172), ka_pal_table_item(268, compression_268), ka_pal_table_item(364, compression_364), ka_pal_table_item(476, compression_476)};
constexpr ka_pal_image compression = ka_pal_default_image(736, compression_items, 4);
// With no items the image is plain zeros over bytes 0..19; the word at 20 is held back.
constexpr ka_pal_image crop_sis = ka_pal_default_image(24, 4);
constexpr ka_pal_image_item cvt_1_0_items[] = {{0, 1, 1}, ka_pal_table_item(28, vyr_ccm_16)};
constexpr ka_pal_image cvt_1_0 = ka_pal_default_image(96, cvt_1_0_items, 4);
// The table at 64 is shared with another record, as its name tells; the word at 8 stays zero.
constexpr ka_pal_image_item decompand_1_0_items[] = {{0, 2, 1}, ka_pal_table_item(12, decompand_1_0_12), ka_pal_table_item(64, acm_1_1_2108)};
constexpr ka_pal_image decompand_1_0 = ka_pal_default_image(160, decompand_1_0_items);
constexpr ka_pal_image decompression = ka_pal_default_image(56, 4);
// dehaze_1_0_disabled writes the table at 192 again, so both images must go on using the same one.
constexpr ka_pal_image_item dehaze_1_0_items[] = {{4, 1, 180}, {8, 1, 18160}, {12, 1, 32767}, ka_pal_table_item(24, dehaze_1_0_24), ka_pal_table_item(76, dehaze_1_0_76), ka_pal_table_item(100, dehaze_1_0_100), {180, 1, 125}, {188, 1, 10922}, ka_pal_table_item(192, dehaze_1_0_192), {228, 1, 4915}, {252, 1, 1}, {256, 1, 100}};
constexpr ka_pal_image dehaze_1_0 = ka_pal_default_image(272, dehaze_1_0_items);
constexpr ka_pal_image dma_cropper = ka_pal_default_image(32, 4);
// The runs are laid end to end: 32 words from 148 reach 275, and 33 words from 276 reach 407. The
// word at 408 is named by no item and is zero before the table at 412.
constexpr ka_pal_image_item dol_lite_1_0_items[] = {{0, 1, 2}, {4, 16, 640}, ka_pal_table_item(132, dol_lite_1_0_132), {148, 32, 256}, {276, 33, 1}, ka_pal_table_item(412, dol_lite_1_0_412), {436, 8, 4096}, ka_pal_table_item(468, dol_lite_1_0_468), ka_pal_table_item(480, dol_lite_1_0_480), {516, 1, 10}, ka_pal_table_item(548, dol_lite_1_0_548)};
constexpr ka_pal_image dol_lite_1_0 = ka_pal_default_image(568, dol_lite_1_0_items);
// The word at 416 is 12 here and 10 in dol_lite_1_1_disabled. The table at 356 is the one
// dol_lite_1_0 has at 412.
constexpr ka_pal_image_item dol_lite_1_1_items[] = {{0, 8, 640}, ka_pal_table_item(64, dol_lite_1_1_64), {84, 32, 256}, {212, 35, 1}, ka_pal_table_item(356, dol_lite_1_0_412), {380, 8, 4096}, {412, 1, 2048}, {416, 1, 12}, ka_pal_table_item(444, dol_lite_1_1_444), {488, 4, 4096}, {520, 1, 32767}};
constexpr ka_pal_image dol_lite_1_1 = ka_pal_default_image(528, dol_lite_1_1_items);
// The table at 12 belongs to dol_2_0 as well, where it sits at 232.
constexpr ka_pal_image_item dol_mapper_items[] = {{4, 1, 3}, ka_pal_table_item(12, dol_2_0_232), {72, 1, 2}};
constexpr ka_pal_image dol_mapper = ka_pal_default_image(80, dol_mapper_items, 4);
constexpr ka_pal_image_item dol_parser_items[] = {ka_pal_table_item(0, dol_parser_0)};
// 20 of the 24 bytes are written.
constexpr ka_pal_image dol_parser = ka_pal_default_image(24, dol_parser_items, 4);
// clang-format on

inline constexpr ka_pal_payload_image call_dol_rows[] = {
    KA_PAL_IMAGE_ROW(call_info, default, call_info),
    KA_PAL_IMAGE_ROW(debug_info, default, call_info),
    KA_PAL_IMAGE_ROW(cas_1_0, default, cas_1_0),
    KA_PAL_IMAGE_ROW(cas_lite_1_0, default, cas_lite_1_0),
    KA_PAL_IMAGE_ROW(ccm_3a_2_0, default, ccm_3a_2_0),
    KA_PAL_IMAGE_ROW(comp_spliter, default, comp_spliter),
    KA_PAL_IMAGE_ROW(compression, default, compression),
    KA_PAL_IMAGE_ROW(crop_sis, default, crop_sis),
    KA_PAL_IMAGE_ROW(cvt_1_0, default, cvt_1_0),
    KA_PAL_IMAGE_ROW(decompand_1_0, default, decompand_1_0),
    KA_PAL_IMAGE_ROW(decompression, default, decompression),
    KA_PAL_IMAGE_ROW(dehaze_1_0, default, dehaze_1_0),
    KA_PAL_IMAGE_ROW(dma_cropper_dp, default, dma_cropper),
    KA_PAL_IMAGE_ROW(dma_cropper_mp, default, dma_cropper),
    KA_PAL_IMAGE_ROW(dma_cropper_ppp, default, dma_cropper),
    KA_PAL_IMAGE_ROW(dol_lite_1_0, default, dol_lite_1_0),
    KA_PAL_IMAGE_ROW(dol_lite_1_1, default, dol_lite_1_1),
    KA_PAL_IMAGE_ROW(dol_mapper, default, dol_mapper),
    KA_PAL_IMAGE_ROW(dol_parser, default, dol_parser),
};

} // namespace ka_pal_images
