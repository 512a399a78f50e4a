// Default images of the kernels whose computes start from them (and plexa's).
#pragma once

#include "pal/fixed/ka_pal_image_tables.h"
#include "pal/ka_pal_registry.h"
#include "pal/kernels/ka_pal_bnlm_3.h"

#include <cstdint>

namespace ka_pal_images
{

// clang-format off
constexpr ka_pal_image_item plexa_items[] = {ka_pal_table_item(0, plexa_0)};
// Of 65576 bytes the first 65572 are written. What lies behind the single table is zeros, so on a
// payload that is already zero most of the work is the check in ka_cipr_zero_unless_zero.
constexpr ka_pal_image plexa = ka_pal_default_image(65576, plexa_items, 4);
// The record the BNLM 3 kernels start from, shared by bnlm_3_0 and bnlm_3_2.
constexpr ka_pal_image_item bnlm_3_1_items[] = {ka_pal_table_item(0, ka_pal_bnlm_3_1_default_record)};
// The words come from a table in ka_pal_bnlm_3.h and not from the image tables, so the image
// follows any change made to that record. write_items cuts the table at 1440 bytes.
constexpr ka_pal_image bnlm_3_1 = ka_pal_default_image(1440, bnlm_3_1_items);
// One table from byte 0 holds the words; whatever it does not reach up to byte 79 is zero.
constexpr ka_pal_image_item vyr_pafstatistics_items[] = {ka_pal_table_item(0, vyr_pafstatistics_0)};
constexpr ka_pal_image vyr_pafstatistics = ka_pal_default_image(80, vyr_pafstatistics_items);
// Words 0 and 1 are 1, the word at 8 is zero, and tables follow at 12, 64 and 108. decompand_1_0
// opens in the same way but has tables of its own.
constexpr ka_pal_image_item compand_1_0_items[] = {{0, 2, 1}, ka_pal_table_item(12, compand_1_0_12), ka_pal_table_item(64, compand_1_0_64), ka_pal_table_item(108, compand_1_0_108)};
// The size must stay 160 for as long as decompand_1_0 shares compand_disabled with this kernel,
// since that image clears bytes 0..159 for both.
constexpr ka_pal_image compand_1_0 = ka_pal_default_image(160, compand_1_0_items);
// Three groups repeat every 40 bytes: the table dol_1_0_216 at 216, 256 and 296, each followed 12
// bytes later by three words of 128. The runs of 1048575 (2^20 - 1) start every 32 bytes from 352
// to 448 and fill 16 bytes each, so the other 16, such as 368..383, are zero. dol_1_0_disabled
// differs here: it fills 416..463 without that gap.
constexpr ka_pal_image_item dol_1_0_items[] = {{4, 8, 16384}, ka_pal_table_item(36, dol_1_0_36), {204, 1, 128}, ka_pal_table_item(216, dol_1_0_216), {228, 3, 128}, ka_pal_table_item(256, dol_1_0_216), {268, 3, 128}, ka_pal_table_item(296, dol_1_0_216), {308, 3, 128}, ka_pal_table_item(332, dol_1_0_332), {352, 4, 1048575}, {384, 4, 1048575}, {416, 4, 1048575}, {448, 4, 1048575}, ka_pal_table_item(484, dol_1_0_484), ka_pal_table_item(540, dol_1_0_540), ka_pal_table_item(636, dol_1_0_636)};
// No tail is held back, so all 800 bytes are cleared and written.
constexpr ka_pal_image dol_1_0 = ka_pal_default_image(800, dol_1_0_items);
// Word 0 has no item and is zero. Three runs of 16 words follow one another: 4096 at 296..359, 16
// at 360..423 and 64 at 424..487. The 20 words from 488 to 567 are zero, up to the 3 at 568.
constexpr ka_pal_image_item dol_2_0_items[] = {ka_pal_table_item(4, dol_2_0_4), ka_pal_table_item(24, dol_2_0_24), ka_pal_table_item(232, dol_2_0_232), {292, 1, 2}, {296, 16, 4096}, {360, 16, 16}, {424, 16, 64}, {568, 1, 3}, ka_pal_table_item(572, dol_2_0_572), ka_pal_table_item(588, dol_2_0_588), ka_pal_table_item(636, dol_2_0_636), ka_pal_table_item(652, dol_2_0_652), {740, 4, 959}, ka_pal_table_item(760, dol_2_0_760), ka_pal_table_item(780, dol_2_0_780), ka_pal_table_item(868, dol_2_0_868)};
constexpr ka_pal_image dol_2_0 = ka_pal_default_image(912, dol_2_0_items);
// The curve is the sRGB transfer function over the 385-knot grid, scaled to 0..32767.
constexpr ka_pal_image_item gammatm_v3_items[] = {{0, 1, 1}, {16, 1, 2}, {20, 1, 1}, ka_pal_table_item(28, gammatm_v3_28), {120, 1, 385}, ka_pal_table_item(128, gammatm_v3_128), {6272, 1, 1}, {6288, 3, 4}, {6312, 1, 2048}, {6316, 2049, 8192}, {14512, 1, 13}};
// The written part ends at 14516. The run of 2049 words from 6316 reaches 14511, and the 13 at
// 14512 is the last word written; a longer run would be overwritten there, because items are
// applied in order.
constexpr ka_pal_image gammatm_v3 = ka_pal_default_image(14520, gammatm_v3_items, 4);
// The table at 108 has room for 384 words before the 10 at 1644, which is the last word of the
// record.
constexpr ka_pal_image_item glim_1_0_items[] = {{100, 1, 385}, ka_pal_table_item(108, glim_1_0_108), {1644, 1, 10}};
constexpr ka_pal_image glim_1_0 = ka_pal_default_image(1648, glim_1_0_items);
// The table is 32768 sqrt(2 / x) over the 222-point grid 1..32768, behind 46341.
constexpr ka_pal_image_item gltm_1_0_items[] = {{28, 1, 8192}, {136, 1, 385}, ka_pal_table_item(140, gltm_1_0_140), {1680, 1, 10}};
// Bytes 1684..1687 are held back, so the 10 at 1680 is the last word written. An item placed at
// 1684 would be skipped by write_items, since its offset is not below the end.
constexpr ka_pal_image gltm_1_0 = ka_pal_default_image(1688, gltm_1_0_items, 4);
// Bytes 0..1539 are zero, and three words are left for the table at 1540.
constexpr ka_pal_image_item hdr_sqrtcomp_3_items[] = {ka_pal_table_item(1540, hdr_sqrtcomp_3_1540)};
constexpr ka_pal_image hdr_sqrtcomp_3 = ka_pal_default_image(1552, hdr_sqrtcomp_3_items);
// Four words of 2048 at 52..67 run straight into four of 512 at 68..83. The words from 84 to 131
// are zero.
constexpr ka_pal_image_item hdr_stitch_1w_items[] = {ka_pal_table_item(0, hdr_stitch_1w_0), {52, 4, 2048}, {68, 4, 512}, ka_pal_table_item(132, hdr_stitch_1w_132)};
// The written part ends at 148, which leaves the table at 132 room for four words.
constexpr ka_pal_image hdr_stitch_1w = ka_pal_default_image(152, hdr_stitch_1w_items, 4);
// From 516 on, eight blocks of 2048 bytes repeat: 60 words of -2185, the table
// linearization2_0_756, then 388 words of 32767. In the first block these start at 516, 756 and
// 1012, and the last run ends at 1012 + 1552 = 2564, where the next block begins. The table thus
// has 256 bytes, 64 words, between the two runs. The eighth block ends at 16900; that word is zero
// and the closing table starts at 16904. A change to one block must be made in all eight.
constexpr ka_pal_image_item linearization2_0_items[] = {{0, 1, 1}, ka_pal_table_item(4, linearization2_0_4), ka_pal_table_item(164, linearization2_0_164), ka_pal_table_item(328, linearization2_0_328), {484, 8, 129}, {516, 60, -2185}, ka_pal_table_item(756, linearization2_0_756), {1012, 388, 32767}, {2564, 60, -2185}, ka_pal_table_item(2804, linearization2_0_756), {3060, 388, 32767}, {4612, 60, -2185}, ka_pal_table_item(4852, linearization2_0_756), {5108, 388, 32767}, {6660, 60, -2185}, ka_pal_table_item(6900, linearization2_0_756), {7156, 388, 32767}, {8708, 60, -2185}, ka_pal_table_item(8948, linearization2_0_756), {9204, 388, 32767}, {10756, 60, -2185}, ka_pal_table_item(10996, linearization2_0_756), {11252, 388, 32767}, {12804, 60, -2185}, ka_pal_table_item(13044, linearization2_0_756), {13300, 388, 32767}, {14852, 60, -2185}, ka_pal_table_item(15092, linearization2_0_756), {15348, 388, 32767}, ka_pal_table_item(16904, linearization2_0_16904)};
// Rows linearization2_0, linearization2_0_b and linearization2_0_c all point at this image, so an
// edit reaches three kernels. Bytes 0..16963 are written.
constexpr ka_pal_image linearization2_0 = ka_pal_default_image(16968, linearization2_0_items, 4);
// Zeros over bytes 0..4355, the same bytes that linearization2hdr_disabled writes.
constexpr ka_pal_image linearization2hdr = ka_pal_default_image(4360, 4);
// The table starts at 4, so word 0 is left at zero.
constexpr ka_pal_image_item ofa_1_items[] = {ka_pal_table_item(4, ofa_1_4)};
// One image serves the dp, mp and ppp rows of this kernel.
constexpr ka_pal_image ofa_1 = ka_pal_default_image(40, ofa_1_items);
constexpr ka_pal_image_item ofa_2_items[] = {ka_pal_table_item(4, ofa_2_4)};
// Here the last word is held back, unlike in ofa_1: bytes 60..63 keep what they held. The dp and
// ppp rows use this image as it is, and ofa_2_mp builds on it.
constexpr ka_pal_image ofa_2 = ka_pal_default_image(64, ofa_2_items, 4);
// ofa_2_mp differs in the crop top only.
constexpr ka_pal_image_item ofa_2_mp_items[] = {{48, 1, 0}};
// write_chain writes the items of ofa_2 first and this one item after them. The item has to be
// there although its value is 0: without it the word at 48 would keep what the base wrote. The end
// at 60 is taken from this image and applied to the base's items too, so the size and tail given
// here count for both.
constexpr ka_pal_image ofa_2_mp = ka_pal_default_image(64, ofa_2_mp_items, 4, &ofa_2);
constexpr ka_pal_image_item packer_isa_yuv_items[] = {{0, 1, 1}};
// Word 0 is 1 and the word at 4 is held back. The three yuv rows share the image, and
// packer_disabled turns that same word 0 to zero.
constexpr ka_pal_image packer_isa_yuv = ka_pal_default_image(8, packer_isa_yuv_items, 4);
// The word at 76 is 128 here and 1 in pixcomp_1_0_disabled.
constexpr ka_pal_image_item pixcomp_1_0_items[] = {{76, 1, 128}, ka_pal_table_item(84, pixcomp_1_0_84)};
constexpr ka_pal_image pixcomp_1_0 = ka_pal_default_image(592, pixcomp_1_0_items);
// 640 words of 255 fill bytes 0..2559 and stop right where the first table starts. The last table,
// at 5304, has 24 bytes up to the end of the record.
constexpr ka_pal_image_item tnr5_3_items[] = {{0, 640, 255}, ka_pal_table_item(2560, tnr5_3_2560), ka_pal_table_item(2588, tnr5_3_2588), ka_pal_table_item(3624, tnr5_3_3624), ka_pal_table_item(4124, tnr5_3_4124), ka_pal_table_item(5152, tnr5_3_5152), ka_pal_table_item(5204, tnr5_3_5204), ka_pal_table_item(5304, tnr5_3_5304)};
constexpr ka_pal_image tnr5_3 = ka_pal_default_image(5328, tnr5_3_items);
// tnr5_3_1 differs in its kernel constant only.
constexpr ka_pal_image_item tnr5_3_1_items[] = {{5304, 1, 4}};
// The base writes its table at 5304 first; this item then replaces the first word of it with 4,
// and the words behind it stay those of tnr5_3. The 0 says that no tail is held back, and it must
// be given to reach the base argument. Any edit to the tnr5_3 items changes this image too.
constexpr ka_pal_image tnr5_3_1 = ka_pal_default_image(5328, tnr5_3_1_items, 0, &tnr5_3);
// The long tables hold their quoted beginnings and then keep to their ranges.
constexpr ka_pal_image_item rgb_ir_2_1_items[] = {ka_pal_table_item(4, rgb_ir_2_1_4), ka_pal_table_item(84, rgb_ir_2_1_84), ka_pal_table_item(116, rgb_ir_2_1_116), {192, 12, -1}, ka_pal_table_item(244, rgb_ir_2_1_244), {292, 12, -1}, ka_pal_table_item(344, rgb_ir_2_1_244), {392, 12, -1}, ka_pal_table_item(444, rgb_ir_2_1_244), {492, 12, -1}, ka_pal_table_item(544, rgb_ir_2_1_244), {592, 12, -1}, ka_pal_table_item(644, rgb_ir_2_1_244), {692, 12, -1}, ka_pal_table_item(744, rgb_ir_2_1_244), {792, 12, -1}, ka_pal_table_item(844, rgb_ir_2_1_244), {892, 12, -1}, ka_pal_table_item(944, rgb_ir_2_1_244), {992, 12, -1}, ka_pal_table_item(1044, rgb_ir_2_1_244), {1092, 12, -1}, ka_pal_table_item(1144, rgb_ir_2_1_244), {1192, 12, -1}, ka_pal_table_item(1244, rgb_ir_2_1_244), {1292, 12, -1}, ka_pal_table_item(1344, rgb_ir_2_1_244), {1392, 12, -1}, ka_pal_table_item(1444, rgb_ir_2_1_244), {1492, 12, -1}, ka_pal_table_item(1544, rgb_ir_2_1_244), {1592, 12, -1}, ka_pal_table_item(1644, rgb_ir_2_1_1644), {1716, 16, 4}, ka_pal_table_item(1780, rgb_ir_2_1_1780), ka_pal_table_item(1844, rgb_ir_2_1_1780), ka_pal_table_item(2036, rgb_ir_2_1_1780), ka_pal_table_item(2100, rgb_ir_2_1_1780), {2292, 2, 1}, ka_pal_table_item(2316, rgb_ir_2_1_2316), ka_pal_table_item(2384, rgb_ir_2_1_2384), ka_pal_table_item(2520, rgb_ir_2_1_2384), ka_pal_table_item(2656, rgb_ir_2_1_2384), {2800, 2, 2}, ka_pal_table_item(2812, rgb_ir_2_1_2812), {2828, 1, 4}, {2840, 1, -1}, ka_pal_table_item(2848, rgb_ir_2_1_2848), {2896, 2, 2}, ka_pal_table_item(2908, rgb_ir_2_1_2812), {2924, 1, 4}, {2936, 1, -1}, ka_pal_table_item(2944, rgb_ir_2_1_2848), {2980, 1, -1}, ka_pal_table_item(2988, rgb_ir_2_1_2988), ka_pal_table_item(3004, rgb_ir_2_1_3004), ka_pal_table_item(3020, rgb_ir_2_1_3020), ka_pal_table_item(3084, rgb_ir_2_1_2988), ka_pal_table_item(3100, rgb_ir_2_1_3004), ka_pal_table_item(3116, rgb_ir_2_1_3116), {3184, 2, 2}, ka_pal_table_item(3196, rgb_ir_2_1_2812), {3212, 1, 4}, {3224, 1, -1}, ka_pal_table_item(3232, rgb_ir_2_1_2848), {3280, 2, 2}, ka_pal_table_item(3292, rgb_ir_2_1_2812), {3308, 1, 4}, {3320, 1, -1}, ka_pal_table_item(3328, rgb_ir_2_1_2848), {3364, 1, -1}, ka_pal_table_item(3372, rgb_ir_2_1_2988), ka_pal_table_item(3388, rgb_ir_2_1_3004), ka_pal_table_item(3404, rgb_ir_2_1_3020), ka_pal_table_item(3468, rgb_ir_2_1_2988), ka_pal_table_item(3484, rgb_ir_2_1_3004), ka_pal_table_item(3500, rgb_ir_2_1_3116), ka_pal_table_item(3556, rgb_ir_2_1_3556), ka_pal_table_item(3648, rgb_ir_2_1_3648), ka_pal_table_item(4672, rgb_ir_2_1_4672), ka_pal_table_item(4712, rgb_ir_2_1_4712), ka_pal_table_item(5392, rgb_ir_2_1_5392), ka_pal_table_item(6072, rgb_ir_2_1_6072)};
// From 192 on a pattern repeats every 100 bytes: twelve words of -1, one zero word, then a table
// of at most twelve words. The first lies at 192, 240 and 244, and the next one starts at 292. The
// fifteenth and last, at 1592, ends in a table of its own at 1644 instead of rgb_ir_2_1_244.
constexpr ka_pal_image rgb_ir_2_1 = ka_pal_default_image(6752, rgb_ir_2_1_items);
// The same words with 9-word kernel blocks, and eight more words behind the pair {10, 256}.
constexpr ka_pal_image_item rgb_ir_2_1_bbb_items[] = {ka_pal_table_item(4, rgb_ir_2_1_4), ka_pal_table_item(84, rgb_ir_2_1_84), ka_pal_table_item(116, rgb_ir_2_1_bbb_116), {692, 16, 4}, ka_pal_table_item(756, rgb_ir_2_1_1780), ka_pal_table_item(820, rgb_ir_2_1_1780), ka_pal_table_item(1012, rgb_ir_2_1_1780), ka_pal_table_item(1076, rgb_ir_2_1_1780), {1268, 2, 1}, ka_pal_table_item(1292, rgb_ir_2_1_2316), ka_pal_table_item(1360, rgb_ir_2_1_2384), ka_pal_table_item(1496, rgb_ir_2_1_2384), ka_pal_table_item(1632, rgb_ir_2_1_2384), {1776, 2, 2}, ka_pal_table_item(1788, rgb_ir_2_1_2812), {1804, 1, 4}, {1816, 1, -1}, ka_pal_table_item(1824, rgb_ir_2_1_2848), {1872, 2, 2}, ka_pal_table_item(1884, rgb_ir_2_1_2812), {1900, 1, 4}, {1912, 1, -1}, ka_pal_table_item(1920, rgb_ir_2_1_2848), {1956, 1, -1}, ka_pal_table_item(1964, rgb_ir_2_1_2988), ka_pal_table_item(1980, rgb_ir_2_1_3004), ka_pal_table_item(1996, rgb_ir_2_1_3020), ka_pal_table_item(2060, rgb_ir_2_1_2988), ka_pal_table_item(2076, rgb_ir_2_1_3004), ka_pal_table_item(2092, rgb_ir_2_1_3116), {2160, 2, 2}, ka_pal_table_item(2172, rgb_ir_2_1_2812), {2188, 1, 4}, {2200, 1, -1}, ka_pal_table_item(2208, rgb_ir_2_1_2848), {2256, 2, 2}, ka_pal_table_item(2268, rgb_ir_2_1_2812), {2284, 1, 4}, {2296, 1, -1}, ka_pal_table_item(2304, rgb_ir_2_1_2848), {2340, 1, -1}, ka_pal_table_item(2348, rgb_ir_2_1_2988), ka_pal_table_item(2364, rgb_ir_2_1_3004), ka_pal_table_item(2380, rgb_ir_2_1_3020), ka_pal_table_item(2444, rgb_ir_2_1_2988), ka_pal_table_item(2460, rgb_ir_2_1_3004), ka_pal_table_item(2476, rgb_ir_2_1_3116), ka_pal_table_item(2532, rgb_ir_2_1_3556), ka_pal_table_item(2624, rgb_ir_2_1_3648), ka_pal_table_item(3648, rgb_ir_2_1_bbb_3648), ka_pal_table_item(3720, rgb_ir_2_1_4712), ka_pal_table_item(4400, rgb_ir_2_1_5392), ka_pal_table_item(5080, rgb_ir_2_1_6072)};
// The blocks from 116 on take 16 * 36 = 576 bytes here instead of 16 * 100 = 1600, so what
// rgb_ir_2_1 has at 1716 starts at 692, and offsets are 1024 lower up to the table at 3648 (4672
// there). That table is eight words longer, so the ones behind it are only 992 lower: 4712 becomes
// 3720. The sizes agree: 6752 - 992 = 5760. An item moved in one image has to be moved in the
// other by these amounts.
constexpr ka_pal_image rgb_ir_2_1_bbb = ka_pal_default_image(5760, rgb_ir_2_1_bbb_items);
// clang-format on

inline constexpr ka_pal_payload_image computing_rows[] = {
    KA_PAL_IMAGE_ROW(plexa, default, plexa),
    KA_PAL_IMAGE_ROW(bnlm_3_1, default, bnlm_3_1),
    KA_PAL_IMAGE_ROW(vyr_pafstatistics, default, vyr_pafstatistics),
    KA_PAL_IMAGE_ROW(compand_1_0, default, compand_1_0),
    KA_PAL_IMAGE_ROW(dol_1_0, default, dol_1_0),
    KA_PAL_IMAGE_ROW(dol_2_0, default, dol_2_0),
    KA_PAL_IMAGE_ROW(gammatm_v3, default, gammatm_v3),
    KA_PAL_IMAGE_ROW(glim_1_0, default, glim_1_0),
    KA_PAL_IMAGE_ROW(gltm_1_0, default, gltm_1_0),
    KA_PAL_IMAGE_ROW(hdr_sqrtcomp_3, default, hdr_sqrtcomp_3),
    KA_PAL_IMAGE_ROW(hdr_stitch_1w, default, hdr_stitch_1w),
    KA_PAL_IMAGE_ROW(linearization2_0, default, linearization2_0),
    KA_PAL_IMAGE_ROW(linearization2_0_b, default, linearization2_0),
    KA_PAL_IMAGE_ROW(linearization2_0_c, default, linearization2_0),
    KA_PAL_IMAGE_ROW(linearization2hdr, default, linearization2hdr),
    KA_PAL_IMAGE_ROW(ofa_1_dp, default, ofa_1),
    KA_PAL_IMAGE_ROW(ofa_1_mp, default, ofa_1),
    KA_PAL_IMAGE_ROW(ofa_1_ppp, default, ofa_1),
    KA_PAL_IMAGE_ROW(ofa_2_dp, default, ofa_2),
    KA_PAL_IMAGE_ROW(ofa_2_ppp, default, ofa_2),
    KA_PAL_IMAGE_ROW(ofa_2_mp, default, ofa_2_mp),
    KA_PAL_IMAGE_ROW(packer_isa_yuv_a, default, packer_isa_yuv),
    KA_PAL_IMAGE_ROW(packer_isa_yuv_b, default, packer_isa_yuv),
    KA_PAL_IMAGE_ROW(packer_isa_yuv_c, default, packer_isa_yuv),
    KA_PAL_IMAGE_ROW(pixcomp_1_0, default, pixcomp_1_0),
    KA_PAL_IMAGE_ROW(tnr5_3, default, tnr5_3),
    KA_PAL_IMAGE_ROW(tnr5_3_1, default, tnr5_3_1),
    KA_PAL_IMAGE_ROW(rgb_ir_2_1, default, rgb_ir_2_1),
    KA_PAL_IMAGE_ROW(rgb_ir_2_1_bbb, default, rgb_ir_2_1_bbb),
};

} // namespace ka_pal_images
