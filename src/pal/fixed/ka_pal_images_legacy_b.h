// Default images of the legacy kernels vyr_dpcm_decode .. vyr_xnr4_mh.
#pragma once

#include "pal/fixed/ka_pal_image_tables.h"
#include "pal/ka_pal_registry.h"

#include <cstdint>

namespace ka_pal_images
{

// clang-format off
constexpr ka_pal_image_item vyr_dpcm_items[] = {{0, 1, 10}, ka_pal_table_item(12, vyr_dpcm_12), {128, 1, 2}};
// Braced items read as byte offset, number of 32-bit words and value: {128, 1, 2} puts 2 into the
// word at byte 128 and ends at 132, inside the 136 given here as the image's length. A table item
// gives the byte offset and the table that goes there. The decode and encode rows share this
// image, so a change reaches both.
constexpr ka_pal_image vyr_dpcm = ka_pal_default_image(136, vyr_dpcm_items, 4);
// Four groups start 36 bytes apart, at 0, 36, 72 and 108, each with one word and then a table 12
// bytes in. The leading word is 6 in the first group and 1 in the others.
constexpr ka_pal_image_item vyr_dvsstatistics_items[] = {{0, 1, 6}, ka_pal_table_item(12, vyr_dvsstatistics_12), {36, 1, 1}, ka_pal_table_item(48, vyr_dvsstatistics_48), {72, 1, 1}, ka_pal_table_item(84, vyr_dvsstatistics_84), {108, 1, 1}, ka_pal_table_item(120, vyr_dvsstatistics_120)};
constexpr ka_pal_image vyr_dvsstatistics = ka_pal_default_image(168, vyr_dvsstatistics_items);
// The last run is 513 words long and ends at 1648 + 513 x 4 = 3700, four bytes short of the
// image's length of 3704.
constexpr ka_pal_image_item vyr_gammatm_items[] = {{0, 1, 1}, {20, 1, 1}, {84, 1, 385}, ka_pal_table_item(92, vyr_gammatm_92), ka_pal_table_item(1628, vyr_gammatm_1628), {1648, 513, 8192}};
constexpr ka_pal_image vyr_gammatm = ka_pal_default_image(3704, vyr_gammatm_items, 4);
constexpr ka_pal_image_item vyr_gridbaseob_items[] = {ka_pal_table_item(0, vyr_gridbaseob_0), {262164, 2, 8}};
constexpr ka_pal_image vyr_gridbaseob = ka_pal_default_image(262176, vyr_gridbaseob_items);
// The run of eight ones ends at 360 + 32 = 392, exactly where the next table begins, so a longer
// run would overlap it.
constexpr ka_pal_image_item vyr_inputscaler_items[] = {ka_pal_table_item(12, vyr_inputscaler_12), ka_pal_table_item(40, vyr_inputscaler_40), ka_pal_table_item(104, vyr_inputscaler_104), ka_pal_table_item(136, vyr_inputscaler_136), {360, 8, 1}, ka_pal_table_item(392, vyr_inputscaler_392), {480, 1, 9}, ka_pal_table_item(488, vyr_inputscaler_488), ka_pal_table_item(576, vyr_inputscaler_576), ka_pal_table_item(624, vyr_inputscaler_624), ka_pal_table_item(2156, vyr_inputscaler_2156), ka_pal_table_item(2988, vyr_inputscaler_2988)};
constexpr ka_pal_image vyr_inputscaler = ka_pal_default_image(3000, vyr_inputscaler_items);
// Same items as vyr_inputscaler_items up to the last, which takes its own table at 2988. The
// arrays are separate: an edit to a braced item there does not reach this one, while an edit to a
// table that both name changes both images.
constexpr ka_pal_image_item vyr_inputscalerv2_items[] = {ka_pal_table_item(12, vyr_inputscaler_12), ka_pal_table_item(40, vyr_inputscaler_40), ka_pal_table_item(104, vyr_inputscaler_104), ka_pal_table_item(136, vyr_inputscaler_136), {360, 8, 1}, ka_pal_table_item(392, vyr_inputscaler_392), {480, 1, 9}, ka_pal_table_item(488, vyr_inputscaler_488), ka_pal_table_item(576, vyr_inputscaler_576), ka_pal_table_item(624, vyr_inputscaler_624), ka_pal_table_item(2156, vyr_inputscaler_2156), ka_pal_table_item(2988, vyr_inputscalerv2_2988)};
// Eight bytes longer than the vyr_inputscaler image: the last table has 20 bytes from 2988 to the
// end here, against 12 there.
constexpr ka_pal_image vyr_inputscalerv2 = ka_pal_default_image(3008, vyr_inputscalerv2_items, 4);
constexpr ka_pal_image_item vyr_isl_inputcrop_items[] = {{8, 2, 2560}};
constexpr ka_pal_image vyr_isl_inputcrop = ka_pal_default_image(16, vyr_isl_inputcrop_items);
constexpr ka_pal_image_item vyr_linearization_items[] = {{0, 1, 1}};
constexpr ka_pal_image vyr_linearization = ka_pal_default_image(4168, vyr_linearization_items);
// The table at 0 is the one vyr_gridbaseob_items uses, so editing it changes both images. The tail
// starts at 262168 here but at 262164 there, so the offsets cannot be carried over from one to the
// other.
constexpr ka_pal_image_item vyr_lsc_items[] = {ka_pal_table_item(0, vyr_gridbaseob_0), {20, 1, 1}, ka_pal_table_item(262168, vyr_lsc_262168)};
constexpr ka_pal_image vyr_lsc = ka_pal_default_image(262184, vyr_lsc_items, 4);
constexpr ka_pal_image_item vyr_norm_lin_items[] = {ka_pal_table_item(4, vyr_norm_lin_4), {1028, 1, 1}};
constexpr ka_pal_image vyr_norm_lin = ka_pal_default_image(1040, vyr_norm_lin_items);
constexpr ka_pal_image_item vyr_ofa_items[] = {{4, 1, 2}, ka_pal_table_item(20, vyr_ofa_20)};
// The dp, mp and ppp rows share this image. Its table starts at 20, which leaves it at most 20
// bytes, five words.
constexpr ka_pal_image vyr_ofa = ka_pal_default_image(40, vyr_ofa_items, 4);
// The same pair of 2560 as in the input crop and pixel formatter items, but at byte 4 instead of 8
// or 20, so the arrays are not interchangeable.
constexpr ka_pal_image_item vyr_paddingsupport_items[] = {{4, 2, 2560}};
constexpr ka_pal_image vyr_paddingsupport = ka_pal_default_image(16, vyr_paddingsupport_items);
constexpr ka_pal_image_item vyr_pixelformatter_items[] = {{8, 1, 1}, {20, 2, 2560}};
constexpr ka_pal_image vyr_pixelformatter = ka_pal_default_image(32, vyr_pixelformatter_items);
// Five rows take this image: postvcr, precropvideo, precsc2, prevcud and prewb. A value that must
// differ for one of them needs an image of its own, as precropstills and pregdc have.
constexpr ka_pal_image_item vyr_pixprecadapter_16_items[] = {{0, 3, 16}};
constexpr ka_pal_image vyr_pixprecadapter_16 = ka_pal_default_image(32, vyr_pixprecadapter_16_items, 4);
constexpr ka_pal_image_item vyr_pixprecadapter_precropstills_items[] = {ka_pal_table_item(0, vyr_pixprecadapter_precropstills_0)};
constexpr ka_pal_image vyr_pixprecadapter_precropstills = ka_pal_default_image(32, vyr_pixprecadapter_precropstills_items, 4);
constexpr ka_pal_image_item vyr_pixprecadapter_pregdc_items[] = {ka_pal_table_item(0, vyr_pixprecadapter_pregdc_0), {24, 1, 1}};
constexpr ka_pal_image vyr_pixprecadapter_pregdc = ka_pal_default_image(32, vyr_pixprecadapter_pregdc_items, 4);
constexpr ka_pal_image_item vyr_pixprecadapter_items[] = {ka_pal_table_item(0, vyr_pixprecadapter_0)};
constexpr ka_pal_image vyr_pixprecadapter = ka_pal_default_image(32, vyr_pixprecadapter_items, 4);
constexpr ka_pal_image_item vyr_rynr_items[] = {{0, 1, 1}};
constexpr ka_pal_image vyr_rynr = ka_pal_default_image(8, vyr_rynr_items, 4);
// Without an item array the call gives a length of 16 and no word or table particular to this
// kernel. vyr_vcr and vyr_vcsc are built the same way.
constexpr ka_pal_image vyr_shift14to16bit = ka_pal_default_image(16, 4);
// Two runs of 128 words cover bytes 0 to 511 and 768 to 1279, the second ending where the table at
// 1280 starts. Neighbouring words with different values need an item each, as at 2068 and 2072.
// The -1 needs a signed value field, because brace initialisation refuses to narrow it to an
// unsigned type.
constexpr ka_pal_image_item vyr_tnr5v1_items[] = {{0, 128, 500}, {768, 128, 100}, ka_pal_table_item(1280, vyr_tnr5v1_1280), {2068, 1, 12}, {2072, 1, 5}, ka_pal_table_item(2332, vyr_tnr5v1_2332), {2864, 1, 30000}, {2868, 1, 700}, {2880, 1, -1}};
constexpr ka_pal_image vyr_tnr5v1 = ka_pal_default_image(2896, vyr_tnr5v1_items, 4);
constexpr ka_pal_image_item vyr_vcr2_items[] = {{0, 1, 1}};
constexpr ka_pal_image vyr_vcr2 = ka_pal_default_image(40, vyr_vcr2_items);
constexpr ka_pal_image vyr_vcr = ka_pal_default_image(8, 4);
constexpr ka_pal_image vyr_vcsc = ka_pal_default_image(80, 4);
// A table's name does not fix its place: vyr_inputscaler_576 goes to byte 456 here. It has 44
// bytes before the table at 500, against 48 before the next table in the input scaler, so
// lengthening it to fill the room there would overrun here.
constexpr ka_pal_image_item vyr_vcud_items[] = {ka_pal_table_item(24, vyr_vcud_24), ka_pal_table_item(68, vyr_vcud_68), ka_pal_table_item(88, vyr_vcud_88), ka_pal_table_item(116, vyr_vcud_116), ka_pal_table_item(208, vyr_vcud_208), ka_pal_table_item(232, vyr_vcud_232), ka_pal_table_item(320, vyr_vcud_320), ka_pal_table_item(368, vyr_vcud_368), ka_pal_table_item(456, vyr_inputscaler_576), ka_pal_table_item(500, vyr_vcud_500), {536, 1, 1023}, ka_pal_table_item(560, vyr_vcud_560)};
constexpr ka_pal_image vyr_vcud = ka_pal_default_image(648, vyr_vcud_items, 4);
constexpr ka_pal_image_item vyr_wb_items[] = {ka_pal_table_item(4, vyr_wb_4), ka_pal_table_item(44, vyr_wb_44)};
constexpr ka_pal_image vyr_wb = ka_pal_default_image(104, vyr_wb_items);
// One table is placed twice, at 88 and 284, each time with 196 bytes, 49 words, before the next
// item. The ten ones ahead of it end at 48 + 40 = 88.
constexpr ka_pal_image_item vyr_xnr4_m_items[] = {{48, 10, 1}, ka_pal_table_item(88, vyr_xnr4_m_88), ka_pal_table_item(284, vyr_xnr4_m_88), ka_pal_table_item(480, vyr_xnr4_m_480), {508, 2, 32767}, ka_pal_table_item(524, vyr_xnr4_m_524), ka_pal_table_item(1068, vyr_xnr4_m_1068)};
constexpr ka_pal_image vyr_xnr4_m = ka_pal_default_image(1528, vyr_xnr4_m_items);
// The first seven items repeat vyr_xnr4_m_items and the rest start at 1528, the length of that
// image. The array is a copy, so a braced value changed in one must be changed in the other to
// keep them alike. The table from 88 appears a third time at 1580.
constexpr ka_pal_image_item vyr_xnr4_mh_items[] = {{48, 10, 1}, ka_pal_table_item(88, vyr_xnr4_m_88), ka_pal_table_item(284, vyr_xnr4_m_88), ka_pal_table_item(480, vyr_xnr4_m_480), {508, 2, 32767}, ka_pal_table_item(524, vyr_xnr4_m_524), ka_pal_table_item(1068, vyr_xnr4_m_1068), {1528, 1, 1}, {1556, 6, 1}, ka_pal_table_item(1580, vyr_xnr4_m_88), {1776, 1, 1}, ka_pal_table_item(2460, vyr_xnr4_mh_2460)};
constexpr ka_pal_image vyr_xnr4_mh = ka_pal_default_image(2472, vyr_xnr4_mh_items);
// clang-format on

inline constexpr ka_pal_payload_image legacy_b_rows[] = {
    KA_PAL_IMAGE_ROW(vyr_dpcm_decode, default, vyr_dpcm),
    KA_PAL_IMAGE_ROW(vyr_dpcm_encode, default, vyr_dpcm),
    KA_PAL_IMAGE_ROW(vyr_dvsstatistics, default, vyr_dvsstatistics),
    KA_PAL_IMAGE_ROW(vyr_gammatm, default, vyr_gammatm),
    KA_PAL_IMAGE_ROW(vyr_gridbaseob_b, default, vyr_gridbaseob),
    KA_PAL_IMAGE_ROW(vyr_gridbaseob_c, default, vyr_gridbaseob),
    KA_PAL_IMAGE_ROW(vyr_gridbaseob, default, vyr_gridbaseob),
    KA_PAL_IMAGE_ROW(vyr_inputscaler, default, vyr_inputscaler),
    KA_PAL_IMAGE_ROW(vyr_inputscalerv2, default, vyr_inputscalerv2),
    KA_PAL_IMAGE_ROW(vyr_isl_inputcrop, default, vyr_isl_inputcrop),
    KA_PAL_IMAGE_ROW(vyr_linearization, default, vyr_linearization),
    KA_PAL_IMAGE_ROW(vyr_lsc, default, vyr_lsc),
    KA_PAL_IMAGE_ROW(vyr_norm_lin_b, default, vyr_norm_lin),
    KA_PAL_IMAGE_ROW(vyr_norm_lin_c, default, vyr_norm_lin),
    KA_PAL_IMAGE_ROW(vyr_norm_lin, default, vyr_norm_lin),
    KA_PAL_IMAGE_ROW(vyr_ofa_dp, default, vyr_ofa),
    KA_PAL_IMAGE_ROW(vyr_ofa_mp, default, vyr_ofa),
    KA_PAL_IMAGE_ROW(vyr_ofa_ppp, default, vyr_ofa),
    KA_PAL_IMAGE_ROW(vyr_paddingsupport, default, vyr_paddingsupport),
    KA_PAL_IMAGE_ROW(vyr_pixelformatter, default, vyr_pixelformatter),
    KA_PAL_IMAGE_ROW(vyr_pixprecadapter_postvcr, default, vyr_pixprecadapter_16),
    KA_PAL_IMAGE_ROW(vyr_pixprecadapter_precropvideo, default, vyr_pixprecadapter_16),
    KA_PAL_IMAGE_ROW(vyr_pixprecadapter_precsc2, default, vyr_pixprecadapter_16),
    KA_PAL_IMAGE_ROW(vyr_pixprecadapter_prevcud, default, vyr_pixprecadapter_16),
    KA_PAL_IMAGE_ROW(vyr_pixprecadapter_prewb, default, vyr_pixprecadapter_16),
    KA_PAL_IMAGE_ROW(vyr_pixprecadapter_precropstills, default, vyr_pixprecadapter_precropstills),
    KA_PAL_IMAGE_ROW(vyr_pixprecadapter_pregdc, default, vyr_pixprecadapter_pregdc),
    KA_PAL_IMAGE_ROW(vyr_pixprecadapter, default, vyr_pixprecadapter),
    KA_PAL_IMAGE_ROW(vyr_rynr_collector, default, vyr_rynr),
    KA_PAL_IMAGE_ROW(vyr_rynr_splitter, default, vyr_rynr),
    KA_PAL_IMAGE_ROW(vyr_shift14to16bit, default, vyr_shift14to16bit),
    KA_PAL_IMAGE_ROW(vyr_tnr5v1, default, vyr_tnr5v1),
    KA_PAL_IMAGE_ROW(vyr_vcr2, default, vyr_vcr2),
    KA_PAL_IMAGE_ROW(vyr_vcr, default, vyr_vcr),
    KA_PAL_IMAGE_ROW(vyr_vcsc_stills, default, vyr_vcsc),
    KA_PAL_IMAGE_ROW(vyr_vcsc, default, vyr_vcsc),
    KA_PAL_IMAGE_ROW(vyr_vcsc_video, default, vyr_vcsc),
    KA_PAL_IMAGE_ROW(vyr_vcud, default, vyr_vcud),
    KA_PAL_IMAGE_ROW(vyr_wb_stills, default, vyr_wb),
    KA_PAL_IMAGE_ROW(vyr_wb, default, vyr_wb),
    KA_PAL_IMAGE_ROW(vyr_xnr4_m, default, vyr_xnr4_m),
    KA_PAL_IMAGE_ROW(vyr_xnr4_mh, default, vyr_xnr4_mh),
};

} // namespace ka_pal_images
