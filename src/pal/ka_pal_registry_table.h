// The parameter layer's registry: every input structure and every kernel entry with its instances. Everything
// else the layer knows about inputs, records and kernels is derived from these two tables; a new kernel adds its
// row here and its body under kernels/.
#pragma once

// clang-format off

// X(slot, input id, structure name k of ka_pal_<k>_input, required payload size, structure size)
#define KA_PAL_INPUT_TABLE(X) \
    X(0, 45599, acm_lut, 728, 728) \
    X(1, 51448, acm, 976, 972) \
    X(2, 20593, af_y_blending, 8, 4) \
    X(3, 15385, vyr_applycorrection, 8, 4) \
    X(4, 19676, awb_grid, 8, 8) \
    X(5, 50162, b2i_bnr, 24, 24) \
    X(6, 25222, b2i_dm, 48, 44) \
    X(7, 54867, b2i_ds_1_0_0, 8, 8) \
    X(8, 44099, b2i_ds_1_0_1, 8, 8) \
    X(9, 22902, b2i_sie, 40, 40) \
    X(10, 40283, vyr_bnlm, 216, 216) \
    X(11, 28866, bnlm, 192, 192) \
    X(12, 19628, bnlm_3_3, 288, 288) \
    X(13, 65190, bnlm_plc, 16, 16) \
    X(14, 62454, vyr_ccm, 8, 4) \
    X(15, 5291, vyr_csc, 40, 36) \
    X(16, 65089, vyr_csc_yuv2rgb, 56, 52) \
    X(17, 8924, vyr_csc2, 8, 8) \
    X(18, 55032, vyr_demosaic, 32, 28) \
    X(19, 6323, vyr_dpc, 272, 268) \
    X(20, 36422, vyr_dpcm_decode, 8, 4) \
    X(21, 10590, vyr_dpcm_encode, 8, 4) \
    X(22, 31623, dvsstatistics, 8, 8) \
    X(23, 3512, gdc3, 24, 20) \
    X(24, 60400, gdc_lut, 6160, 6160) \
    X(25, 7627, gdc_bpp, 8, 8) \
    X(26, 25255, gdc_block, 16, 16) \
    X(27, 40507, gdc4_2, 32, 28) \
    X(28, 50057, gdc5_ldc, 1040, 1036) \
    X(29, 6292, gdc_lut_4k, 4112, 4112) \
    X(30, 57836, vyr_inputscaler, 16, 16) \
    X(31, 44781, vyr_norm_lin, 8, 4) \
    X(32, 3832, vyr_norm_lin_b, 8, 4) \
    X(33, 54652, vyr_norm_lin_c, 8, 4) \
    X(34, 19216, vyr_ofa_dp, 24, 24) \
    X(35, 47542, vyr_ofa_mp, 24, 24) \
    X(36, 12286, vyr_ofa_ppp, 24, 24) \
    X(37, 41981, vyr_tnr5v1, 2896, 2892) \
    X(38, 39033, vyr_vcr, 8, 4) \
    X(39, 53498, vyr_vcr2, 8, 8) \
    X(40, 65136, vyr_vcsc, 8, 4) \
    X(41, 57889, vyr_vcud, 184, 184) \
    X(42, 23524, vyr_xnr4_mh, 472, 472) \
    X(43, 46584, vyr_xnr4_m, 376, 376) \
    X(44, 28030, call_info, 8, 8) \
    X(45, 7495, execution, 160, 160) \
    X(46, 4573, cas, 208, 204) \
    X(47, 28177, cas_lite, 136, 136) \
    X(48, 30009, ccm_gains, 40, 40) \
    X(49, 43173, color_effect, 32, 28) \
    X(50, 3377, compand, 8, 4) \
    X(51, 52385, vyr_cropstills, 24, 20) \
    X(52, 30753, vyr_cropvideo, 24, 20) \
    X(53, 12967, debug_info, 8, 4) \
    X(54, 43670, decompand, 8, 4) \
    X(55, 63876, dehaze, 200, 196) \
    X(56, 56116, vyr_disparity, 32, 32) \
    X(57, 23088, dma_cropper_dp, 8, 4) \
    X(58, 28231, dma_cropper_mp, 8, 4) \
    X(59, 58012, dma_cropper_ppp, 8, 4) \
    X(60, 10437, dol, 144, 140) \
    X(61, 20999, dol_2_0, 176, 176) \
    X(62, 61588, dol_lite_1_0, 40, 40) \
    X(63, 22889, dol_lite_1_1, 40, 36) \
    X(64, 52373, dol_mapper, 72, 72) \
    X(65, 53326, dpc_1_1, 248, 244) \
    X(66, 37707, dpc_1_3, 128, 124) \
    X(67, 10368, dpc_2_0, 128, 128) \
    X(68, 47936, drc_1, 48, 44) \
    X(69, 9782, drc_2, 1240, 1236) \
    X(70, 57091, ds_dynamic, 8, 4) \
    X(71, 60788, vyr_blc_correction, 8, 4) \
    X(72, 13749, exposure, 216, 216) \
    X(73, 28328, exy, 16, 12) \
    X(74, 32569, gamma_tone_map, 16400, 16396) \
    X(75, 43671, gammastar, 544, 540) \
    X(76, 16566, vyr_gammatm, 8, 4) \
    X(77, 15774, gammatm_v3, 8, 4) \
    X(78, 11198, gdc_enable, 8, 4) \
    X(79, 13205, gdc5_view, 224, 224) \
    X(80, 10384, gdc5_bpp, 8, 8) \
    X(81, 44420, gdc5_mode, 32, 28) \
    X(82, 40386, gdc5_filter, 32, 28) \
    X(83, 63024, gdc_view, 224, 224) \
    X(84, 37246, glim_1_0, 1648, 1648) \
    X(85, 64071, glim_2_0, 1648, 1648) \
    X(86, 45582, black_level, 16, 16) \
    X(87, 45196, black_level_table, 64, 64) \
    X(88, 47538, gltm_1_0, 1648, 1648) \
    X(89, 29950, gltm_2_0, 1648, 1648) \
    X(90, 1809, gmv_statistics_1_0, 16, 16) \
    X(91, 1850, hdr_blc_1, 8, 8) \
    X(92, 22943, hdr_pwldecomp_1, 48, 44) \
    X(93, 51977, hdr_sqrtcomp_2, 8, 4) \
    X(94, 58920, hdr_sqrtcomp_3, 8, 4) \
    X(95, 50086, hdr_stitch_1w, 88, 88) \
    X(96, 47609, hdr_wb_1, 24, 20) \
    X(97, 46754, zeb_version, 8, 4) \
    X(98, 31143, lca_grid, 65552, 65552) \
    X(99, 6209, lca_1_0, 32, 32) \
    X(100, 14373, ldr_blc_1, 8, 4) \
    X(101, 42587, ldr_wb_1, 16, 12) \
    X(102, 45132, luma_coefs, 16, 16) \
    X(103, 24606, vyr_linearization, 8, 4) \
    X(104, 55613, linearizationdg_dss, 8, 4) \
    X(105, 18978, linearizationwb_dss, 1048, 1048) \
    X(106, 54762, linearization_luts_3, 16904, 16900) \
    X(107, 25951, linearization_luts_1, 16904, 16900) \
    X(108, 47705, linearization_luts_2, 16904, 16900) \
    X(109, 38065, linearization2hdr, 8, 8) \
    X(110, 52383, lsc_1_1, 8, 8) \
    X(111, 8767, shading_poly_bnlm, 72, 72) \
    X(112, 33093, shading_poly_vcud, 56, 52) \
    X(113, 4787, shading_poly_xnr4, 56, 52) \
    X(114, 18520, ltm_cd_1_0, 536, 536) \
    X(115, 7505, ltm_de_gamma_1_0, 8, 4) \
    X(116, 27910, ltm_fd_1_0, 712, 712) \
    X(117, 39047, gain, 8, 4) \
    X(118, 33507, nr_setting, 8, 8) \
    X(119, 35527, sharpening_setting, 8, 8) \
    X(120, 11078, mas, 32, 28) \
    X(121, 34135, media_format, 8336, 8332) \
    X(122, 4714, mrc_1_0, 1432, 1428) \
    X(123, 14564, mrc_scd, 16, 12) \
    X(124, 2478, norm_lin_dss, 1040, 1036) \
    X(125, 64526, nrf_6_00, 40, 36) \
    X(126, 43060, black_level_2, 16, 16) \
    X(127, 49069, output_pin_format, 24, 24) \
    X(128, 40813, outputscaler_2_0, 16, 12) \
    X(129, 12229, vyr_paddingsupport, 8, 8) \
    X(130, 65462, vyr_pafstatistics, 40, 40) \
    X(131, 41114, pafstatistics_1, 1608, 1604) \
    X(132, 15875, pext_1_0, 8, 4) \
    X(133, 15545, pixelformatter, 8, 8) \
    X(134, 62406, pixelformatter_b, 8, 8) \
    X(135, 2481, pixelformatter_c, 8, 8) \
    X(136, 41102, pme_1_0, 80, 76) \
    X(137, 45817, rgb_ir_2_0, 456, 452) \
    X(138, 8841, rgb_ir_2_1, 456, 452) \
    X(139, 5151, sc_iefd, 304, 304) \
    X(140, 46224, sc_iefd_v2, 360, 356) \
    X(141, 30664, sc_iefd_v2_tool, 208, 204) \
    X(142, 21331, sc_iefd_v2_flats, 8, 8) \
    X(143, 23005, sc_iefd_v2_gradient, 8, 4) \
    X(144, 14759, sc_outputscaler_dp, 16, 12) \
    X(145, 30056, sc_outputscaler_dp_1_1, 16, 12) \
    X(146, 21930, sc_outputscaler_ppp, 16, 12) \
    X(147, 38421, sc_outputscaler_ppp_1_1, 16, 12) \
    X(148, 10947, see, 32, 28) \
    X(149, 38585, see2, 32, 28) \
    X(150, 12936, shading_table, 262160, 262156) \
    X(151, 27151, sharpening, 24, 24) \
    X(152, 59701, sharpening_osc, 16, 12) \
    X(153, 5738, sie_vcsc1_1, 8, 8) \
    X(154, 60610, stream2mmio, 8, 4) \
    X(155, 39131, stream2mmio_b, 8, 4) \
    X(156, 51472, stream2mmio_c, 8, 4) \
    X(157, 51557, sve, 104, 100) \
    X(158, 33265, tm_app, 128, 124) \
    X(159, 35767, tnr_6_0, 176, 172) \
    X(160, 32282, tnr_6_0_scd, 16, 16) \
    X(161, 37097, tnr_6_0_osc, 16, 12) \
    X(162, 38222, tnr5_3_framecounter, 8, 4) \
    X(163, 9281, tnr_scale_1_0, 64, 64) \
    X(164, 20429, tnr5_21, 1144, 1144) \
    X(165, 15132, tnr5_22, 1144, 1144) \
    X(166, 41091, tnr5_25, 1096, 1092) \
    X(167, 48290, tnr5_3, 3816, 3812) \
    X(168, 8100, tnr7_bc_1_0, 48, 48) \
    X(169, 9510, tnr7_bc_1_1, 48, 48) \
    X(170, 30578, tnr7_blend_1_0, 608, 608) \
    X(171, 29659, tnr7_cme_1_0, 104, 104) \
    X(172, 46613, tnr7_ims_1_0, 264, 260) \
    X(173, 64248, tnr7_ims_1_1, 216, 216) \
    X(174, 41657, tnr7_mc_1_0, 8, 4) \
    X(175, 43133, tnr7_rme_1_0, 48, 48) \
    X(176, 32954, tnr7_spatial_1_0, 24, 24) \
    X(177, 57113, tvs_1_0, 4352, 4352) \
    X(178, 56011, upscaler_1_0, 8, 8) \
    X(179, 57916, vcr_radial, 16, 12) \
    X(180, 38729, vcr3, 8, 4) \
    X(181, 18209, vertical_padding_1_0, 8, 8) \
    X(182, 60939, vltm_1_0, 80, 76) \
    X(183, 23067, rgb2yuv_coef, 40, 36) \
    X(184, 34710, wb_gains_ccm, 16, 16) \
    X(185, 25130, wb_gains, 16, 16) \
    X(186, 26559, x2i_md_1_0, 152, 148) \
    X(187, 22233, xnr_dss, 800, 796) \
    X(188, 34685, xnr_5_1, 2528, 2524) \
    X(189, 4122, xnr_5_1_band, 5256, 5252) \
    X(190, 49371, xnr_5_2, 2640, 2640) \
    X(191, 12685, xnr_5_2_band, 5376, 5372) \
    X(192, 7448, xnr_5_2_plc, 16, 12)

// The arguments of every kernel entry between the run-kernel pointer and the output pointer:
// KA_PAL_IN(input id, structure name k of ka_pal_<k>_input), KA_PAL_W(run-information word),
// KA_PAL_S (the system-API payload).
#define KA_PAL_ARGS_acm_1_1 (KA_PAL_IN(51448, acm), KA_PAL_IN(30009, ccm_gains), KA_PAL_IN(45599, acm_lut), KA_PAL_IN(34135, media_format), KA_PAL_W(14), KA_PAL_W(15))
// The outer parentheses keep the whole list one macro argument when a row of KA_PAL_KERNEL_TABLE
// hands it on as its last column; without them the commas would split it into extra columns. No
// input structure is named here, so this kernel is fed by run words 1 and 6 alone.
#define KA_PAL_ARGS_aestatistics_2_0 (KA_PAL_W(1), KA_PAL_W(6))
// Same two words as aestatistics_2_0 and the same record size of 3240 bytes. The rows differ in
// kind and instance uuid: 2_0 is plain with -1, this one is a class kernel with a pac-table length
// of 2.
#define KA_PAL_ARGS_aestatistics_2_1 (KA_PAL_W(1), KA_PAL_W(6))
// The input id and the structure name are both written out here and again in KA_PAL_INPUT_TABLE,
// so renumbering or renaming an input means changing both places. This structure is 4 bytes but
// needs an 8-byte payload, because payload sizes in that table are structure sizes rounded up to a
// multiple of 8. fr_grid_1_0 takes the same input.
#define KA_PAL_ARGS_af_awb_frstatistics_2_0 (KA_PAL_IN(20593, af_y_blending))
// List order is argument order, so run word 6 comes ahead of the grid structure here.
// vyr_awbstatistics takes the same awb_grid input without the word, and both records are 208
// bytes.
#define KA_PAL_ARGS_awbstatistics_2_0 (KA_PAL_W(6), KA_PAL_IN(19676, awb_grid))
// One structure of its own followed by four shared ones. The shading table needs a 262160-byte
// payload while the kernel's record is only 352 bytes, so the record cannot hold that table whole.
// The row's pac-table length of 4 is the largest in the kernel table.
#define KA_PAL_ARGS_b2i_bnr_1_0 (KA_PAL_IN(50162, b2i_bnr), KA_PAL_IN(34710, wb_gains_ccm), KA_PAL_IN(12936, shading_table), KA_PAL_IN(45132, luma_coefs), KA_PAL_IN(33507, nr_setting))
#define KA_PAL_ARGS_b2i_dm_1_0 (KA_PAL_IN(25222, b2i_dm))
// The 1_0_0 and 1_0_1 entries have separate input ids, 54867 and 44099, although both structures
// are 8 bytes. A mix-up between them cannot be noticed from the payload size; only the id tells
// them apart.
#define KA_PAL_ARGS_b2i_ds_1_0_0 (KA_PAL_IN(54867, b2i_ds_1_0_0))
#define KA_PAL_ARGS_b2i_ds_1_0_1 (KA_PAL_IN(44099, b2i_ds_1_0_1))
// Eleven structures and no run words. Only the first is specific to the b2i_sie pair; the rest are
// shared with other kernels, so a layout change to gamma_tone_map or media_format, for example,
// reaches this kernel too.
#define KA_PAL_ARGS_b2i_sie_1_0 (KA_PAL_IN(22902, b2i_sie), KA_PAL_IN(32569, gamma_tone_map), KA_PAL_IN(30009, ccm_gains), KA_PAL_IN(43173, color_effect), KA_PAL_IN(35527, sharpening_setting), KA_PAL_IN(25130, wb_gains), KA_PAL_IN(45132, luma_coefs), KA_PAL_IN(27151, sharpening), KA_PAL_IN(10437, dol), KA_PAL_IN(34135, media_format), KA_PAL_IN(5291, vyr_csc))
// The 1_0 list with sharpening_osc appended as a twelfth argument. As the addition comes last, the
// first eleven positions stay identical in both versions, and both records are 4296 bytes.
#define KA_PAL_ARGS_b2i_sie_1_1 (KA_PAL_IN(22902, b2i_sie), KA_PAL_IN(32569, gamma_tone_map), KA_PAL_IN(30009, ccm_gains), KA_PAL_IN(43173, color_effect), KA_PAL_IN(35527, sharpening_setting), KA_PAL_IN(25130, wb_gains), KA_PAL_IN(45132, luma_coefs), KA_PAL_IN(27151, sharpening), KA_PAL_IN(10437, dol), KA_PAL_IN(34135, media_format), KA_PAL_IN(5291, vyr_csc), KA_PAL_IN(59701, sharpening_osc))
// Base list of the bnlm_3 family. Run word 6 sits between wb_gains and the shading table, and word
// 12 sits between exposure and dol, so words and structures are interleaved and cannot be grouped
// by type without changing the argument order.
#define KA_PAL_ARGS_bnlm_3_0 (KA_PAL_IN(28866, bnlm), KA_PAL_IN(25130, wb_gains), KA_PAL_W(6), KA_PAL_IN(12936, shading_table), KA_PAL_IN(45132, luma_coefs), KA_PAL_IN(30009, ccm_gains), KA_PAL_IN(33507, nr_setting), KA_PAL_IN(51557, sve), KA_PAL_IN(13749, exposure), KA_PAL_W(12), KA_PAL_IN(10437, dol))
// Differs from 3_0 by one insertion, black_level between word 12 and dol. That moves dol one place
// back, so a body copied from 3_0 needs its parameter list adjusted even though the bnlm structure
// is the same.
#define KA_PAL_ARGS_bnlm_3_1 (KA_PAL_IN(28866, bnlm), KA_PAL_IN(25130, wb_gains), KA_PAL_W(6), KA_PAL_IN(12936, shading_table), KA_PAL_IN(45132, luma_coefs), KA_PAL_IN(30009, ccm_gains), KA_PAL_IN(33507, nr_setting), KA_PAL_IN(51557, sve), KA_PAL_IN(13749, exposure), KA_PAL_W(12), KA_PAL_IN(45582, black_level), KA_PAL_IN(10437, dol))
// Takes the common bnlm structure plus bnlm_plc directly after it, which shifts every later
// argument by one compared with 3_0. Words 18 and 20 are added after dol, and the black_level of
// 3_1 is not part of this list.
#define KA_PAL_ARGS_bnlm_3_2 (KA_PAL_IN(28866, bnlm), KA_PAL_IN(65190, bnlm_plc), KA_PAL_IN(25130, wb_gains), KA_PAL_W(6), KA_PAL_IN(12936, shading_table), KA_PAL_IN(45132, luma_coefs), KA_PAL_IN(30009, ccm_gains), KA_PAL_IN(33507, nr_setting), KA_PAL_IN(51557, sve), KA_PAL_IN(13749, exposure), KA_PAL_W(12), KA_PAL_IN(10437, dol), KA_PAL_W(18), KA_PAL_W(20))
// Uses its own 288-byte structure instead of the 192-byte bnlm one, and drops luma_coefs and
// ccm_gains. The closing system-API payload goes with the row's blob size 5 and uuid 5901; kernels
// without KA_PAL_S carry 0 and 0 in those two columns.
#define KA_PAL_ARGS_bnlm_3_3 (KA_PAL_IN(19628, bnlm_3_3), KA_PAL_IN(25130, wb_gains), KA_PAL_W(6), KA_PAL_IN(12936, shading_table), KA_PAL_IN(33507, nr_setting), KA_PAL_IN(51557, sve), KA_PAL_IN(13749, exposure), KA_PAL_W(12), KA_PAL_IN(10437, dol), KA_PAL_S)
// Run word 0 comes first, then two shared structures. Word 0 is also an argument of vyr_lsc,
// lsc_1_1 and lsc_1_2, and like these kernels plexa has a record far larger than its structures:
// 65600 bytes against 16 and 216.
#define KA_PAL_ARGS_plexa (KA_PAL_W(0), KA_PAL_IN(34710, wb_gains_ccm), KA_PAL_IN(13749, exposure))
// wb_gains_ccm stands ahead of ccm_gains. ccm_3a_2_0 keeps this order and adds run word 6 at the
// end.
#define KA_PAL_ARGS_vyr_3a_ccm (KA_PAL_IN(34710, wb_gains_ccm), KA_PAL_IN(30009, ccm_gains))
// These are the first four arguments of acm_1_1 in the same order; that version only adds run
// words 14 and 15 after them. All four inputs are shared by id, so one layout change affects both
// kernels.
#define KA_PAL_ARGS_vyr_acm (KA_PAL_IN(51448, acm), KA_PAL_IN(30009, ccm_gains), KA_PAL_IN(45599, acm_lut), KA_PAL_IN(34135, media_format))
// Only run word 1; the 2_0 and 2_1 versions also take word 6. Their records are 3240 bytes against
// 3208 here.
#define KA_PAL_ARGS_vyr_aestatistics (KA_PAL_W(1))
// An empty pair of parentheses means that nothing stands between the run-kernel pointer and the
// output pointer. The macro must still be defined, since the kernel row names it; without it the
// bare name would be left in the expansion. The record is still 456 bytes, so an empty list does
// not mean an empty record.
#define KA_PAL_ARGS_vyr_af_awb_fr_statistics ()
// Borrows the structures of the vyr_dpc and vyr_disparity kernels besides its own 4-byte one. A
// layout change to either must therefore be checked here as well as in the kernel of that name.
#define KA_PAL_ARGS_vyr_applycorrection (KA_PAL_IN(15385, vyr_applycorrection), KA_PAL_IN(6323, vyr_dpc), KA_PAL_IN(56116, vyr_disparity), KA_PAL_IN(51557, sve), KA_PAL_IN(13749, exposure))
#define KA_PAL_ARGS_vyr_awbstatistics (KA_PAL_IN(19676, awb_grid))
// Three black-level related structures, then run word 6 between zeb_version and the correction
// structure. The closing word 13 is what separates this class kernel from the plain _b and _c
// entries.
#define KA_PAL_ARGS_vyr_blc (KA_PAL_IN(45582, black_level), KA_PAL_IN(45196, black_level_table), KA_PAL_IN(46754, zeb_version), KA_PAL_W(6), KA_PAL_IN(60788, vyr_blc_correction), KA_PAL_W(13))
// The vyr_blc list without its last word. The input ids are the same as in vyr_blc, so the
// variants are told apart by instance uuid and not by their inputs.
#define KA_PAL_ARGS_vyr_blc_b (KA_PAL_IN(45582, black_level), KA_PAL_IN(45196, black_level_table), KA_PAL_IN(46754, zeb_version), KA_PAL_W(6), KA_PAL_IN(60788, vyr_blc_correction))
// Identical to _b in arguments, kind and record size (104 bytes); only the instance uuid differs,
// 18168 against 26932.
#define KA_PAL_ARGS_vyr_blc_c (KA_PAL_IN(45582, black_level), KA_PAL_IN(45196, black_level_table), KA_PAL_IN(46754, zeb_version), KA_PAL_W(6), KA_PAL_IN(60788, vyr_blc_correction))
// wb_gains comes first and the kernel's own structure second, the reverse of the bnlm_3 entries.
// It takes the 72-byte polynomial shading_poly_bnlm where those take the shading table, and run
// word 2 where those take words 6 and 12.
#define KA_PAL_ARGS_vyr_bnlm (KA_PAL_IN(25130, wb_gains), KA_PAL_IN(40283, vyr_bnlm), KA_PAL_IN(8767, shading_poly_bnlm), KA_PAL_IN(45132, luma_coefs), KA_PAL_IN(30009, ccm_gains), KA_PAL_IN(33507, nr_setting), KA_PAL_IN(13749, exposure), KA_PAL_W(2))
// Both wb_gains (25130) and wb_gains_ccm (34710) are passed, next to each other. Each is 16 bytes,
// so exchanging them would not show up as a size mismatch; the id and the position must be kept
// right.
#define KA_PAL_ARGS_vyr_ccm (KA_PAL_IN(45132, luma_coefs), KA_PAL_IN(30009, ccm_gains), KA_PAL_IN(62454, vyr_ccm), KA_PAL_IN(25130, wb_gains), KA_PAL_IN(34710, wb_gains_ccm), KA_PAL_IN(10437, dol))
#define KA_PAL_ARGS_vyr_convert16sto8u ()
// Stills and video crops have separate input ids, 52385 and 30753, with equal sizes: a 20-byte
// structure in a 24-byte payload. Both kernels can thus be given different values in the same run.
#define KA_PAL_ARGS_vyr_cropstills (KA_PAL_IN(52385, vyr_cropstills))
#define KA_PAL_ARGS_vyr_cropvideo (KA_PAL_IN(30753, vyr_cropvideo))
// The kernel's own structure is second, after color_effect. b2i_sie_1_0 and b2i_sie_1_1 also take
// vyr_csc, as their eleventh argument, so its 36-byte layout is not private to this kernel.
#define KA_PAL_ARGS_vyr_csc (KA_PAL_IN(43173, color_effect), KA_PAL_IN(5291, vyr_csc), KA_PAL_IN(34135, media_format), KA_PAL_W(2))
#define KA_PAL_ARGS_vyr_csc_yuv2rgb (KA_PAL_IN(65089, vyr_csc_yuv2rgb))
// luma_coefs, ccm_gains and wb_gains also go to the vyr_vcsc entries, but in another order: there
// the own structure leads and ccm_gains precedes luma_coefs, here it is third. The two lists
// cannot share one parameter sequence.
#define KA_PAL_ARGS_vyr_csc2 (KA_PAL_IN(45132, luma_coefs), KA_PAL_IN(30009, ccm_gains), KA_PAL_IN(8924, vyr_csc2), KA_PAL_IN(25130, wb_gains))
#define KA_PAL_ARGS_vyr_demosaic (KA_PAL_IN(55032, vyr_demosaic))
// The same vyr_disparity input is also read by vyr_applycorrection and gd_dpc_2_1. A field added
// to its 32-byte structure changes the payload requirement for all three.
#define KA_PAL_ARGS_vyr_disparity (KA_PAL_IN(56116, vyr_disparity))
// A 268-byte structure in a 272-byte payload leads to an 11600-byte record, so the record size has
// to come from the kernel row and cannot be derived from the inputs.
#define KA_PAL_ARGS_vyr_dpc (KA_PAL_IN(6323, vyr_dpc))
// Decode and encode have their own ids, 36422 and 10590, though both are 4-byte structures in
// 8-byte payloads and both records are 160 bytes. Only the id and the instance uuid separate the
// pair.
#define KA_PAL_ARGS_vyr_dpcm_decode (KA_PAL_IN(36422, vyr_dpcm_decode))
#define KA_PAL_ARGS_vyr_dpcm_encode (KA_PAL_IN(10590, vyr_dpcm_encode))
// Input 31623 is shared with dvsstatistics_2. The two kernels have the same record size of 192
// bytes and differ in instance uuid, so one payload layout serves both.
#define KA_PAL_ARGS_vyr_dvsstatistics (KA_PAL_IN(31623, dvsstatistics))
// gamma_tone_map is a 16396-byte structure while this record is 3728 bytes, so the record cannot
// be a plain copy of the input. The kernel's own switch-sized structure of 4 bytes comes second.
#define KA_PAL_ARGS_vyr_gammatm (KA_PAL_IN(32569, gamma_tone_map), KA_PAL_IN(16566, vyr_gammatm), KA_PAL_IN(34135, media_format), KA_PAL_IN(43173, color_effect))
// A 16-byte black_level is the only input of a 262200-byte record. The _b and _c entries repeat
// the list and the record size, and all three read the same input id.
#define KA_PAL_ARGS_vyr_gridbaseob (KA_PAL_IN(45582, black_level))
#define KA_PAL_ARGS_vyr_gridbaseob_b (KA_PAL_IN(45582, black_level))
#define KA_PAL_ARGS_vyr_gridbaseob_c (KA_PAL_IN(45582, black_level))
// Input and argument order are the same for vyr_inputscalerv2, but the records are not: 3024 bytes
// here and 3032 there. A record sized for this kernel is 8 bytes short for the other.
#define KA_PAL_ARGS_vyr_inputscaler (KA_PAL_IN(57836, vyr_inputscaler), KA_PAL_IN(25130, wb_gains))
#define KA_PAL_ARGS_vyr_inputscalerv2 (KA_PAL_IN(57836, vyr_inputscaler), KA_PAL_IN(25130, wb_gains))
#define KA_PAL_ARGS_vyr_isl_inputcrop ()
// The shared black_level leads, the kernel's own 4-byte structure follows and run word 6 closes
// the list.
#define KA_PAL_ARGS_vyr_linearization (KA_PAL_IN(45582, black_level), KA_PAL_IN(24606, vyr_linearization), KA_PAL_W(6))
// Run word 0 is the sole argument; no row of the input table is involved. The record is
// nevertheless 262208 bytes.
#define KA_PAL_ARGS_vyr_lsc (KA_PAL_W(0))
// Like vyr_blc, the class entry of this group has run word 13 in addition to word 6, and the plain
// _b and _c entries have not. Unlike the vyr_blc group, each of the three has its own input id:
// 44781, 3832 and 54652.
#define KA_PAL_ARGS_vyr_norm_lin (KA_PAL_IN(44781, vyr_norm_lin), KA_PAL_W(6), KA_PAL_W(13))
#define KA_PAL_ARGS_vyr_norm_lin_b (KA_PAL_IN(3832, vyr_norm_lin_b), KA_PAL_W(6))
#define KA_PAL_ARGS_vyr_norm_lin_c (KA_PAL_IN(54652, vyr_norm_lin_c), KA_PAL_W(6))
// The dp, mp and ppp variants each read an input of their own, 24 bytes in size, so they can be
// set independently. The ofa_1 and ofa_2 entries take the common media_format instead.
#define KA_PAL_ARGS_vyr_ofa_dp (KA_PAL_IN(19216, vyr_ofa_dp))
#define KA_PAL_ARGS_vyr_ofa_mp (KA_PAL_IN(47542, vyr_ofa_mp))
#define KA_PAL_ARGS_vyr_ofa_ppp (KA_PAL_IN(12286, vyr_ofa_ppp))
#define KA_PAL_ARGS_vyr_paddingsupport (KA_PAL_IN(12229, vyr_paddingsupport))
// Run word 5 follows the structure. The later pafstatistics_1 entries read a different, much
// larger input and take word 6 as well.
#define KA_PAL_ARGS_vyr_pafstatistics (KA_PAL_IN(65462, vyr_pafstatistics), KA_PAL_W(5))
// Reads input 15545, the same one as the unprefixed pixelformatter entry, so both receive the same
// structure. Their records are 56 and 48 bytes, which means that the record code cannot be shared
// as it stands.
#define KA_PAL_ARGS_vyr_pixelformatter (KA_PAL_IN(15545, pixelformatter))
// This and the seven entries named after it take no arguments, are plain and have 56-byte records.
// The position in the pipeline is not passed in any way; the instance uuid is what distinguishes
// the rows.
#define KA_PAL_ARGS_vyr_pixprecadapter ()
#define KA_PAL_ARGS_vyr_pixprecadapter_postvcr ()
#define KA_PAL_ARGS_vyr_pixprecadapter_precropstills ()
#define KA_PAL_ARGS_vyr_pixprecadapter_precropvideo ()
#define KA_PAL_ARGS_vyr_pixprecadapter_precsc2 ()
#define KA_PAL_ARGS_vyr_pixprecadapter_pregdc ()
#define KA_PAL_ARGS_vyr_pixprecadapter_prevcud ()
#define KA_PAL_ARGS_vyr_pixprecadapter_prewb ()
#define KA_PAL_ARGS_vyr_rynr_collector ()
#define KA_PAL_ARGS_vyr_rynr_splitter ()
#define KA_PAL_ARGS_vyr_shift14to16bit ()
// The structure is 2892 bytes and its payload 2896, after which comes the shading table, the
// largest input in the table with 262160 bytes. The 2920-byte record has room for values the size
// of the first input but not for the second.
#define KA_PAL_ARGS_vyr_tnr5v1 (KA_PAL_IN(41981, vyr_tnr5v1), KA_PAL_IN(12936, shading_table))
#define KA_PAL_ARGS_vyr_vcr (KA_PAL_IN(39033, vyr_vcr))
#define KA_PAL_ARGS_vyr_vcr2 (KA_PAL_IN(53498, vyr_vcr2))
// The plain, stills and video entries have the same list and read the same input id 65136. The
// stills and video kernels therefore cannot get different vyr_vcsc values through separate ids, as
// the crop kernels can.
#define KA_PAL_ARGS_vyr_vcsc (KA_PAL_IN(65136, vyr_vcsc), KA_PAL_IN(30009, ccm_gains), KA_PAL_IN(45132, luma_coefs), KA_PAL_IN(25130, wb_gains))
#define KA_PAL_ARGS_vyr_vcsc_stills (KA_PAL_IN(65136, vyr_vcsc), KA_PAL_IN(30009, ccm_gains), KA_PAL_IN(45132, luma_coefs), KA_PAL_IN(25130, wb_gains))
#define KA_PAL_ARGS_vyr_vcsc_video (KA_PAL_IN(65136, vyr_vcsc), KA_PAL_IN(30009, ccm_gains), KA_PAL_IN(45132, luma_coefs), KA_PAL_IN(25130, wb_gains))
// The polynomial input here is shading_poly_vcud, 52 bytes in a 56-byte payload. shading_poly_xnr4
// has exactly the same sizes under id 4787, so only the id keeps one from being taken for the
// other.
#define KA_PAL_ARGS_vyr_vcud (KA_PAL_IN(57889, vyr_vcud), KA_PAL_IN(45132, luma_coefs), KA_PAL_IN(25130, wb_gains), KA_PAL_IN(33093, shading_poly_vcud), KA_PAL_IN(30009, ccm_gains), KA_PAL_IN(33507, nr_setting))
// vyr_wb and vyr_wb_stills read one common wb_gains input and have 128-byte records. The first is
// a class kernel with a pac-table length of 2, the second a plain one.
#define KA_PAL_ARGS_vyr_wb (KA_PAL_IN(25130, wb_gains))
#define KA_PAL_ARGS_vyr_wb_stills (KA_PAL_IN(25130, wb_gains))
// Order matters against vyr_xnr4_mh: up to vyr_xnr4_m the lists match, and the remaining three
// inputs follow directly here.
#define KA_PAL_ARGS_vyr_xnr4_m (KA_PAL_IN(25130, wb_gains), KA_PAL_IN(4787, shading_poly_xnr4), KA_PAL_IN(46584, vyr_xnr4_m), KA_PAL_IN(45132, luma_coefs), KA_PAL_IN(30009, ccm_gains), KA_PAL_IN(33507, nr_setting))
// Needs the structure of vyr_xnr4_m as well as its own 472-byte one, inserted right after it.
// luma_coefs, ccm_gains and nr_setting are each one position later than in the _m entry, and the
// record grows from 1552 to 2496 bytes.
#define KA_PAL_ARGS_vyr_xnr4_mh (KA_PAL_IN(25130, wb_gains), KA_PAL_IN(4787, shading_poly_xnr4), KA_PAL_IN(46584, vyr_xnr4_m), KA_PAL_IN(23524, vyr_xnr4_mh), KA_PAL_IN(45132, luma_coefs), KA_PAL_IN(30009, ccm_gains), KA_PAL_IN(33507, nr_setting))
// The number 28030 serves twice: as the input id and as the instance uuid in the kernel row.
// debug_info does the same with 12967. In most other rows the two numbers differ, so one must not
// be derived from the other.
#define KA_PAL_ARGS_call_info (KA_PAL_IN(28030, call_info))
// sharpening_setting is a shared 8-byte input, also read by cas_lite_1_0, both b2i_sie versions
// and both sc_iefd versions. The own structures of the two cas kernels have separate ids and
// sizes, 204 and 136 bytes.
#define KA_PAL_ARGS_cas_1_0 (KA_PAL_IN(4573, cas), KA_PAL_IN(35527, sharpening_setting))
#define KA_PAL_ARGS_cas_lite_1_0 (KA_PAL_IN(28177, cas_lite), KA_PAL_IN(35527, sharpening_setting))
// The vyr_3a_ccm list plus run word 6. The record is smaller than in that kernel, 192 bytes
// against 304, so the matching inputs do not imply a matching record layout.
#define KA_PAL_ARGS_ccm_3a_2_0 (KA_PAL_IN(34710, wb_gains_ccm), KA_PAL_IN(30009, ccm_gains), KA_PAL_W(6))
#define KA_PAL_ARGS_comp_spliter ()
#define KA_PAL_ARGS_compand_1_0 (KA_PAL_IN(3377, compand))
// Neither an input structure nor a run word: everything arrives through the system-API payload,
// whose size of 160 and uuid 41714 stand in the kernel row. Changing that payload means changing
// the row, not the input table.
#define KA_PAL_ARGS_compression (KA_PAL_S)
#define KA_PAL_ARGS_crop_sis ()
#define KA_PAL_ARGS_cvt_1_0 ()
#define KA_PAL_ARGS_debug_info (KA_PAL_IN(12967, debug_info))
// The row of this kernel has a pac-table length of 0 with kind class. That is different from the
// -1 of plain kernels, so a test for a class kernel must not treat 0 as meaning plain.
#define KA_PAL_ARGS_decompand_1_0 (KA_PAL_IN(43670, decompand))
// Same shape as compression, but with a payload size of 56 and uuid 41285. The two system-API
// payloads are separate and cannot be exchanged.
#define KA_PAL_ARGS_decompression (KA_PAL_S)
#define KA_PAL_ARGS_dehaze_1_0 (KA_PAL_IN(63876, dehaze))
// Each of the dp, mp and ppp croppers has its own 4-byte structure in an 8-byte payload under its
// own id. The records are all 56 bytes.
#define KA_PAL_ARGS_dma_cropper_dp (KA_PAL_IN(23088, dma_cropper_dp))
#define KA_PAL_ARGS_dma_cropper_mp (KA_PAL_IN(28231, dma_cropper_mp))
#define KA_PAL_ARGS_dma_cropper_ppp (KA_PAL_IN(58012, dma_cropper_ppp))
// The 140-byte dol structure read here also goes to both b2i_sie versions, the bnlm_3 entries,
// vyr_ccm, glim_1_0, gltm_1_0, the linearization2_0 entries and xnr_5_1 and xnr_5_2. Changing a
// field has consequences well beyond this kernel.
#define KA_PAL_ARGS_dol_1_0 (KA_PAL_IN(10437, dol), KA_PAL_W(6), KA_PAL_IN(45582, black_level), KA_PAL_IN(13749, exposure), KA_PAL_IN(25130, wb_gains), KA_PAL_W(12))
// Apart from the first structure the list equals that of dol_1_0. The 176-byte dol_2_0 input
// appears in no other list, so in contrast to dol its layout concerns this kernel alone.
#define KA_PAL_ARGS_dol_2_0 (KA_PAL_IN(20999, dol_2_0), KA_PAL_W(6), KA_PAL_IN(45582, black_level), KA_PAL_IN(13749, exposure), KA_PAL_IN(25130, wb_gains), KA_PAL_W(12))
// Where dol_1_0 takes the 16-byte black_level and run word 12, the lite versions take the 64-byte
// black_level_table and word 13. The positions are the same, so a body adapted from dol_1_0 would
// have matching slots with different contents.
#define KA_PAL_ARGS_dol_lite_1_0 (KA_PAL_IN(61588, dol_lite_1_0), KA_PAL_W(6), KA_PAL_IN(45196, black_level_table), KA_PAL_IN(13749, exposure), KA_PAL_IN(25130, wb_gains), KA_PAL_W(13))
// Same sequence as dol_lite_1_0 with its own first structure: 36 bytes in a 40-byte payload,
// against 40 in 40. Both payloads are therefore 40 bytes and the size alone does not reveal the
// version.
#define KA_PAL_ARGS_dol_lite_1_1 (KA_PAL_IN(22889, dol_lite_1_1), KA_PAL_W(6), KA_PAL_IN(45196, black_level_table), KA_PAL_IN(13749, exposure), KA_PAL_IN(25130, wb_gains), KA_PAL_W(13))
#define KA_PAL_ARGS_dol_mapper (KA_PAL_IN(52373, dol_mapper), KA_PAL_W(6))
#define KA_PAL_ARGS_dol_parser ()
// The shortest list of the three dpc versions. 1_3 adds words 6 and 5, and 2_0 puts exposure
// between those two words.
#define KA_PAL_ARGS_dpc_1_1 (KA_PAL_IN(53326, dpc_1_1), KA_PAL_IN(25130, wb_gains))
// Word 6 precedes word 5 here, while the pafstatistics_1 entries have 5 before 6. The numbers
// identify the words and say nothing about order; sorting them would swap the two arguments.
#define KA_PAL_ARGS_dpc_1_3 (KA_PAL_IN(37707, dpc_1_3), KA_PAL_IN(25130, wb_gains), KA_PAL_W(6), KA_PAL_W(5))
// The dpc_2_0 structure is also the first argument of gd_dpc_2_1, so its 128-byte layout has two
// readers.
#define KA_PAL_ARGS_dpc_2_0 (KA_PAL_IN(10368, dpc_2_0), KA_PAL_IN(25130, wb_gains), KA_PAL_W(6), KA_PAL_IN(13749, exposure), KA_PAL_W(5))
// Record and input sizes are unrelated across the two drc versions: a 44-byte structure with a
// 1073248-byte record here, a 1236-byte structure with a 1248-byte record for drc_2. Both take run
// word 2.
#define KA_PAL_ARGS_drc_1 (KA_PAL_IN(47936, drc_1), KA_PAL_W(2))
#define KA_PAL_ARGS_drc_2 (KA_PAL_IN(9782, drc_2), KA_PAL_W(2))
#define KA_PAL_ARGS_ds_dynamic (KA_PAL_IN(57091, ds_dynamic))
#define KA_PAL_ARGS_dvsstatistics_2 (KA_PAL_IN(31623, dvsstatistics))
// Reads gdc_bpp, an input shared with gdc4_2. The 1_1 entry and the espa_isa and espa_psa entries
// have 208-byte records, 16 bytes more than the 192 here.
#define KA_PAL_ARGS_espa_1_0 (KA_PAL_IN(7627, gdc_bpp))
#define KA_PAL_ARGS_espa_1_1 ()
#define KA_PAL_ARGS_espa_isa_bayer_a ()
#define KA_PAL_ARGS_espa_isa_ir_md ()
#define KA_PAL_ARGS_espa_isa_sis_a ()
#define KA_PAL_ARGS_espa_isa_sis_b ()
#define KA_PAL_ARGS_espa_isa_wb ()
// The three yuv entries are the only espa_isa ones with an argument, and also the only ones of
// class kind. They read the same 8332-byte media_format input; the bayer, ir_md, sis and wb
// entries take nothing.
#define KA_PAL_ARGS_espa_isa_yuv_a (KA_PAL_IN(34135, media_format))
#define KA_PAL_ARGS_espa_isa_yuv_b (KA_PAL_IN(34135, media_format))
#define KA_PAL_ARGS_espa_isa_yuv_c (KA_PAL_IN(34135, media_format))
// All nine espa_psa entries are plain, take no arguments and have 208-byte records. Adding an
// argument to one of them affects only its own macro, since no list is shared between rows.
#define KA_PAL_ARGS_espa_psa_1 ()
#define KA_PAL_ARGS_espa_psa_4 ()
#define KA_PAL_ARGS_espa_psa_5 ()
#define KA_PAL_ARGS_espa_psa_c ()
#define KA_PAL_ARGS_espa_psa_d ()
#define KA_PAL_ARGS_espa_psa_e ()
#define KA_PAL_ARGS_espa_psa_f ()
#define KA_PAL_ARGS_espa_psa_g ()
#define KA_PAL_ARGS_espa_psa_h ()
#define KA_PAL_ARGS_exy (KA_PAL_IN(28328, exy))
// Has af_y_blending in common with af_awb_frstatistics_2_0. The kernels still need separate record
// code: 344 bytes and class here, 472 bytes and plain there.
#define KA_PAL_ARGS_fr_grid_1_0 (KA_PAL_IN(20593, af_y_blending))
// The record of 3190600 bytes is the largest in the kernel table, built for a 540-byte structure
// and run word 4. Code that holds records in a buffer of fixed size or on the stack has to reckon
// with this row.
#define KA_PAL_ARGS_gammastar_1 (KA_PAL_IN(43671, gammastar), KA_PAL_W(4))
// Starts like vyr_gammatm, with its own gammatm_v3 structure in second place, and adds run word 18
// and exposure. tm_app reads gammatm_v3 too, so that input is not private to this kernel.
#define KA_PAL_ARGS_gammatm_v3 (KA_PAL_IN(32569, gamma_tone_map), KA_PAL_IN(15774, gammatm_v3), KA_PAL_IN(34135, media_format), KA_PAL_IN(43173, color_effect), KA_PAL_W(18), KA_PAL_IN(13749, exposure))
// There is no input structure of its own name: it reads dpc_2_0 and adds vyr_disparity second and
// sve last. Between these the order of the dpc_2_0 list is kept, so the shared part is the same
// but shifted by one.
#define KA_PAL_ARGS_gd_dpc_2_1 (KA_PAL_IN(10368, dpc_2_0), KA_PAL_IN(56116, vyr_disparity), KA_PAL_IN(25130, wb_gains), KA_PAL_W(6), KA_PAL_IN(13749, exposure), KA_PAL_W(5), KA_PAL_IN(51557, sve))
// The three gdc3 entries read the same inputs and run word 3, yet their records are 1022280,
// 514248 and 683592 bytes. The record size belongs to the entry and must not be taken from a
// sibling.
#define KA_PAL_ARGS_gdc3 (KA_PAL_IN(3512, gdc3), KA_PAL_IN(60400, gdc_lut), KA_PAL_W(3))
#define KA_PAL_ARGS_gdc3_1 (KA_PAL_IN(3512, gdc3), KA_PAL_IN(60400, gdc_lut), KA_PAL_W(3))
#define KA_PAL_ARGS_gdc3_1_1 (KA_PAL_IN(3512, gdc3), KA_PAL_IN(60400, gdc_lut), KA_PAL_W(3))
// Extends the gdc3 pattern with gdc_bpp after the word and uses its own first structure. The
// 6160-byte gdc_lut is common to the gdc3 entries, this one and gdc5.
#define KA_PAL_ARGS_gdc4_2 (KA_PAL_IN(40507, gdc4_2), KA_PAL_IN(60400, gdc_lut), KA_PAL_W(3), KA_PAL_IN(7627, gdc_bpp))
// Three small structures and the lookup table come first, then five run words, then gdc5_ldc and
// gdc5_view. Word 8 stands before word 7, so the words are not in numeric order and must be
// matched one by one with the parameters of the kernel body.
#define KA_PAL_ARGS_gdc5 (KA_PAL_IN(40386, gdc5_filter), KA_PAL_IN(10384, gdc5_bpp), KA_PAL_IN(44420, gdc5_mode), KA_PAL_IN(60400, gdc_lut), KA_PAL_W(3), KA_PAL_W(6), KA_PAL_W(8), KA_PAL_W(7), KA_PAL_W(11), KA_PAL_IN(50057, gdc5_ldc), KA_PAL_IN(13205, gdc5_view))
// Keeps the word sequence 6, 8, 7, 11 of gdc5 but takes no structure from the input table; the
// rest comes in the system-API payload of size 6. The row lists two instances, 21644 and 59334,
// which share this one argument list and record size.
#define KA_PAL_ARGS_gdc7 (KA_PAL_W(6), KA_PAL_W(8), KA_PAL_W(7), KA_PAL_W(11), KA_PAL_S)
// sve, exposure, words 6 and 12 and dol are needed here, whereas glim_2_0 takes only its own
// structure. Both structures are 1648 bytes under different ids, 37246 and 64071, so size does not
// tell the versions apart.
#define KA_PAL_ARGS_glim_1_0 (KA_PAL_IN(37246, glim_1_0), KA_PAL_IN(51557, sve), KA_PAL_IN(13749, exposure), KA_PAL_W(6), KA_PAL_W(12), KA_PAL_IN(10437, dol))
#define KA_PAL_ARGS_glim_2_0 (KA_PAL_IN(64071, glim_2_0))
// Combines colour inputs (luma_coefs, ccm_gains, wb_gains) with the same five trailing arguments
// as glim_1_0, in the same order. gltm_2_0 stops after the colour inputs.
#define KA_PAL_ARGS_gltm_1_0 (KA_PAL_IN(47538, gltm_1_0), KA_PAL_IN(45132, luma_coefs), KA_PAL_IN(30009, ccm_gains), KA_PAL_IN(25130, wb_gains), KA_PAL_IN(51557, sve), KA_PAL_IN(13749, exposure), KA_PAL_W(6), KA_PAL_W(12), KA_PAL_IN(10437, dol))
#define KA_PAL_ARGS_gltm_2_0 (KA_PAL_IN(29950, gltm_2_0), KA_PAL_IN(45132, luma_coefs), KA_PAL_IN(30009, ccm_gains), KA_PAL_IN(25130, wb_gains))
#define KA_PAL_ARGS_gmv_statistics_1_0 (KA_PAL_IN(1809, gmv_statistics_1_0))
// The kernel's own structure comes last, not first as in many other entries, with run word 6 in
// front. ldr_blc_1 has the same structure order without the word.
#define KA_PAL_ARGS_hdr_blc_1 (KA_PAL_W(6), KA_PAL_IN(45582, black_level), KA_PAL_IN(1850, hdr_blc_1))
#define KA_PAL_ARGS_hdr_pwldecomp_1 (KA_PAL_W(6), KA_PAL_IN(22943, hdr_pwldecomp_1))
#define KA_PAL_ARGS_hdr_sqrtcomp_2 (KA_PAL_IN(51977, hdr_sqrtcomp_2))
#define KA_PAL_ARGS_hdr_sqrtcomp_3 (KA_PAL_IN(58920, hdr_sqrtcomp_3))
// black_level and black_level_2 are adjacent 16-byte structures with ids 45582 and 43060. Swapping
// them changes the meaning without changing any size, so their order has to be kept. The next two
// inputs, wb_gains and exposure, follow in the same order in linearization2hdr.
#define KA_PAL_ARGS_hdr_stitch_1w (KA_PAL_W(6), KA_PAL_IN(45582, black_level), KA_PAL_IN(43060, black_level_2), KA_PAL_IN(25130, wb_gains), KA_PAL_IN(13749, exposure), KA_PAL_IN(39047, gain), KA_PAL_IN(50086, hdr_stitch_1w))
// wb_gains precedes black_level here, the opposite of hdr_stitch_1w. ldr_wb_1 follows the same
// order as this entry with its own smaller structure at the end.
#define KA_PAL_ARGS_hdr_wb_1 (KA_PAL_W(6), KA_PAL_IN(25130, wb_gains), KA_PAL_IN(45582, black_level), KA_PAL_IN(47609, hdr_wb_1))
#define KA_PAL_ARGS_hdrstats_1 ()
// No arguments, but three instances in the kernel row. Their order there is the record order, so a
// new uuid placed in the middle would move the ones after it.
#define KA_PAL_ARGS_input_system_drainer ()
// The many instances in this kernel's row share a single argument list, so each is described
// through the system-API payload of 144 bytes and not through input-table structures.
#define KA_PAL_ARGS_io_buffer (KA_PAL_S)
// The payload size equals that of io_buffer, 144, but the uuid is different (56474 against 47777)
// and the record is 8 bytes larger, 456 against 448. Equal payload sizes do not make the two
// interchangeable.
#define KA_PAL_ARGS_io_buffer_1_1 (KA_PAL_S)
#define KA_PAL_ARGS_irs_1_0 ()
// Run word 9 appears in this list only. With a 32-byte structure as the other argument, the kernel
// has a 5656-byte record.
#define KA_PAL_ARGS_lca_1_0 (KA_PAL_IN(6209, lca_1_0), KA_PAL_W(9))
#define KA_PAL_ARGS_ldr_blc_1 (KA_PAL_IN(45582, black_level), KA_PAL_IN(14373, ldr_blc_1))
#define KA_PAL_ARGS_ldr_wb_1 (KA_PAL_W(6), KA_PAL_IN(25130, wb_gains), KA_PAL_IN(45582, black_level), KA_PAL_IN(42587, ldr_wb_1))
// Has no structure of its own name; it reads rgb_ir_2_0 and x2i_md_1_0 along with the shared
// inputs. The trailing words 13, 14 and 19 go with the class entry, whose pac-table length is 3.
#define KA_PAL_ARGS_linearization2_0 (KA_PAL_IN(51557, sve), KA_PAL_IN(45817, rgb_ir_2_0), KA_PAL_IN(13749, exposure), KA_PAL_IN(26559, x2i_md_1_0), KA_PAL_W(6), KA_PAL_IN(45582, black_level), KA_PAL_IN(25130, wb_gains), KA_PAL_IN(10437, dol), KA_PAL_W(13), KA_PAL_W(14), KA_PAL_W(19))
// Ends after dol, without the last three words of linearization2_0. The _b and _c entries are
// plain but keep the same 16992-byte record size, so the missing words do not shrink the record.
#define KA_PAL_ARGS_linearization2_0_b (KA_PAL_IN(51557, sve), KA_PAL_IN(45817, rgb_ir_2_0), KA_PAL_IN(13749, exposure), KA_PAL_IN(26559, x2i_md_1_0), KA_PAL_W(6), KA_PAL_IN(45582, black_level), KA_PAL_IN(25130, wb_gains), KA_PAL_IN(10437, dol))
#define KA_PAL_ARGS_linearization2_0_c (KA_PAL_IN(51557, sve), KA_PAL_IN(45817, rgb_ir_2_0), KA_PAL_IN(13749, exposure), KA_PAL_IN(26559, x2i_md_1_0), KA_PAL_W(6), KA_PAL_IN(45582, black_level), KA_PAL_IN(25130, wb_gains), KA_PAL_IN(10437, dol))
// Opens with the same five arguments as hdr_stitch_1w, from run word 6 to exposure, then goes
// straight to its own 8-byte structure without the gain input.
#define KA_PAL_ARGS_linearization2hdr (KA_PAL_W(6), KA_PAL_IN(45582, black_level), KA_PAL_IN(43060, black_level_2), KA_PAL_IN(25130, wb_gains), KA_PAL_IN(13749, exposure), KA_PAL_IN(38065, linearization2hdr))
// The 4-byte gain input is shared with hdr_stitch_1w. linearizationwb_dss takes wb_gains and run
// word 6 in its place, while both records are 4192 bytes.
#define KA_PAL_ARGS_linearizationdg_dss (KA_PAL_IN(39047, gain), KA_PAL_IN(55613, linearizationdg_dss))
#define KA_PAL_ARGS_linearizationwb_dss (KA_PAL_IN(25130, wb_gains), KA_PAL_W(6), KA_PAL_IN(18978, linearizationwb_dss))
// Shows that an empty list does not imply a plain kernel: this row and lossydecomp_1_0 are class
// kernels with a pac-table length of 2.
#define KA_PAL_ARGS_lossycomp_1_0 ()
#define KA_PAL_ARGS_lossydecomp_1_0 ()
// The own 8-byte structure is first and word 0 second. lsc_1_2 has no such structure, so there
// word 0 moves to the front and all the common arguments are one position earlier.
#define KA_PAL_ARGS_lsc_1_1 (KA_PAL_IN(52383, lsc_1_1), KA_PAL_W(0), KA_PAL_IN(51557, sve), KA_PAL_IN(13749, exposure), KA_PAL_W(6), KA_PAL_W(12))
// Takes word 13 where lsc_1_1 takes word 12, adds words 14 and 15, and ends with a system-API
// payload of size 5. The record grows from 262384 to 262512 bytes.
#define KA_PAL_ARGS_lsc_1_2 (KA_PAL_W(0), KA_PAL_IN(51557, sve), KA_PAL_IN(13749, exposure), KA_PAL_W(6), KA_PAL_W(13), KA_PAL_W(14), KA_PAL_W(15), KA_PAL_S)
// ltm_cd_1_0 and ltm_fd_1_0 both read their own structure and then gamma_tone_map. With 744 and
// 1088 bytes, neither record can contain that 16396-byte input as a whole.
#define KA_PAL_ARGS_ltm_cd_1_0 (KA_PAL_IN(18520, ltm_cd_1_0), KA_PAL_IN(32569, gamma_tone_map))
// The own structure is fourth here, after the three shared tone-map, format and colour inputs, and
// run word 15 follows. Together with the gammatm kernels this makes gamma_tone_map a widely shared
// layout.
#define KA_PAL_ARGS_ltm_de_gamma_1_0 (KA_PAL_IN(32569, gamma_tone_map), KA_PAL_IN(34135, media_format), KA_PAL_IN(43173, color_effect), KA_PAL_IN(7505, ltm_de_gamma_1_0), KA_PAL_W(15))
#define KA_PAL_ARGS_ltm_fd_1_0 (KA_PAL_IN(27910, ltm_fd_1_0), KA_PAL_IN(32569, gamma_tone_map))
#define KA_PAL_ARGS_ltm_vrt_ctrl ()
#define KA_PAL_ARGS_mas (KA_PAL_IN(34710, wb_gains_ccm), KA_PAL_IN(11078, mas))
// Reads pme_1_0 in addition to its own mrc_1_0 structure, and pme_1_0 reads both as well. The two
// kernels are coupled through these layouts, and tnr_6_0 also takes mrc_1_0. Word 21 is common to
// this list and tnr_6_0.
#define KA_PAL_ARGS_mrc_1_0 (KA_PAL_IN(12936, shading_table), KA_PAL_IN(4714, mrc_1_0), KA_PAL_IN(41102, pme_1_0), KA_PAL_IN(14564, mrc_scd), KA_PAL_W(21))
// Same record size as the vyr_norm_lin entries, 1064 bytes, but the input is a 1036-byte structure
// where theirs are 4 bytes each.
#define KA_PAL_ARGS_norm_lin_dss (KA_PAL_IN(2478, norm_lin_dss), KA_PAL_W(6))
#define KA_PAL_ARGS_nrf_6_00 (KA_PAL_IN(64526, nrf_6_00))
#define KA_PAL_ARGS_nv12reader ()
#define KA_PAL_ARGS_nv12writer ()
// All six ofa_1 and ofa_2 entries read only media_format, so dp, mp and ppp get identical input.
// Records are 64 bytes for the first version and 88 for the second.
#define KA_PAL_ARGS_ofa_1_dp (KA_PAL_IN(34135, media_format))
#define KA_PAL_ARGS_ofa_1_mp (KA_PAL_IN(34135, media_format))
#define KA_PAL_ARGS_ofa_1_ppp (KA_PAL_IN(34135, media_format))
#define KA_PAL_ARGS_ofa_2_dp (KA_PAL_IN(34135, media_format))
#define KA_PAL_ARGS_ofa_2_mp (KA_PAL_IN(34135, media_format))
#define KA_PAL_ARGS_ofa_2_ppp (KA_PAL_IN(34135, media_format))
// One list serves two instances, 6800 and 51856. Both belong to the same input id 40813, so that
// id alone does not say which instance is meant.
#define KA_PAL_ARGS_outputscaler_2_0 (KA_PAL_IN(40813, outputscaler_2_0))
#define KA_PAL_ARGS_packer_isa_bayer_a ()
#define KA_PAL_ARGS_packer_isa_yuv_a ()
#define KA_PAL_ARGS_packer_isa_yuv_b ()
#define KA_PAL_ARGS_packer_isa_yuv_c ()
#define KA_PAL_ARGS_padder_bayer_a ()
#define KA_PAL_ARGS_padder_yuv_a ()
#define KA_PAL_ARGS_padder_yuv_b ()
#define KA_PAL_ARGS_padder_yuv_c ()
// The three versions read the same 1604-byte structure with words 5 and 6 and have equal record
// sizes. Only 1_2 has a pac-table length of 2; the others have 1.
#define KA_PAL_ARGS_pafstatistics_1 (KA_PAL_IN(41114, pafstatistics_1), KA_PAL_W(5), KA_PAL_W(6))
#define KA_PAL_ARGS_pafstatistics_1_1 (KA_PAL_IN(41114, pafstatistics_1), KA_PAL_W(5), KA_PAL_W(6))
#define KA_PAL_ARGS_pafstatistics_1_2 (KA_PAL_IN(41114, pafstatistics_1), KA_PAL_W(5), KA_PAL_W(6))
// Word 6 is passed before word 5, the reverse of the pafstatistics entries just above it in use of
// the same two words.
#define KA_PAL_ARGS_pext_1_0 (KA_PAL_IN(15875, pext_1_0), KA_PAL_W(6), KA_PAL_W(5))
#define KA_PAL_ARGS_pix_crop_ir_md ()
#define KA_PAL_ARGS_pixcomp_1_0 ()
// The first of three variants with separate inputs: 15545, 62406 and 2481, each 8 bytes. This one
// shares its input with vyr_pixelformatter, the other two do not.
#define KA_PAL_ARGS_pixelformatter (KA_PAL_IN(15545, pixelformatter))
#define KA_PAL_ARGS_pixelformatter_b (KA_PAL_IN(62406, pixelformatter_b))
#define KA_PAL_ARGS_pixelformatter_c (KA_PAL_IN(2481, pixelformatter_c))
#define KA_PAL_ARGS_pixprecadapter_post_sis ()
#define KA_PAL_ARGS_pixprecadapter_s2v_c ()
#define KA_PAL_ARGS_pixprecadapter_v2s_4 ()
// Its companion's structure mrc_1_0 comes first and its own second, the same relative order as in
// the mrc_1_0 list. The record is 8824 bytes, although the two structures are 1428 and 76 bytes.
#define KA_PAL_ARGS_pme_1_0 (KA_PAL_IN(4714, mrc_1_0), KA_PAL_IN(41102, pme_1_0))
#define KA_PAL_ARGS_pxl_crop_bayer_a ()
#define KA_PAL_ARGS_pxl_crop_psa ()
#define KA_PAL_ARGS_pxl_crop_sis_a ()
#define KA_PAL_ARGS_pxl_crop_sis_b ()
#define KA_PAL_ARGS_pxl_crop_yuv_a ()
#define KA_PAL_ARGS_pxl_crop_yuv_b ()
#define KA_PAL_ARGS_pxl_crop_yuv_c ()
// The rgb_ir_2_0 input is also read by the three linearization2_0 entries, so this 452-byte layout
// serves four kernels.
#define KA_PAL_ARGS_rgb_ir_2_0 (KA_PAL_IN(45817, rgb_ir_2_0), KA_PAL_W(6))
// Adds black_level to the 2_0 list and uses input 8841, which has the same sizes as the 2_0 input,
// 452 and 456 bytes. A payload of the wrong version would thus pass a pure size comparison.
#define KA_PAL_ARGS_rgb_ir_2_1 (KA_PAL_IN(8841, rgb_ir_2_1), KA_PAL_W(6), KA_PAL_IN(45582, black_level))
// Takes exactly the inputs of rgb_ir_2_1, by the same ids, but its record is 5784 bytes instead of
// 6776.
#define KA_PAL_ARGS_rgb_ir_2_1_bbb (KA_PAL_IN(8841, rgb_ir_2_1), KA_PAL_W(6), KA_PAL_IN(45582, black_level))
// The awbstatistics_2_0 list plus a system-API payload. The row gives that payload a size of 5 and
// uuid 35673, and the kernel is class where awbstatistics_2_0 is plain.
#define KA_PAL_ARGS_rgbs_grid_1_0 (KA_PAL_W(6), KA_PAL_IN(19676, awb_grid), KA_PAL_S)
#define KA_PAL_ARGS_rgbs_statistics_1_0 ()
#define KA_PAL_ARGS_sc_iefd (KA_PAL_IN(5151, sc_iefd), KA_PAL_IN(12936, shading_table), KA_PAL_IN(35527, sharpening_setting), KA_PAL_W(2))
// Four structures of the v2 family lead, so tuning data is spread over four input ids. The shading
// table and sharpening_setting follow as in sc_iefd, then word 18 and exposure replace word 2.
#define KA_PAL_ARGS_sc_iefd_v2 (KA_PAL_IN(46224, sc_iefd_v2), KA_PAL_IN(30664, sc_iefd_v2_tool), KA_PAL_IN(21331, sc_iefd_v2_flats), KA_PAL_IN(23005, sc_iefd_v2_gradient), KA_PAL_IN(12936, shading_table), KA_PAL_IN(35527, sharpening_setting), KA_PAL_W(18), KA_PAL_IN(13749, exposure))
// Each of the four outputscaler entries, dp and ppp in two versions, has its own id for a 12-byte
// structure in a 16-byte payload. The 1_1 records are 936 bytes and the older pair's 928.
#define KA_PAL_ARGS_sc_outputscaler_dp (KA_PAL_IN(14759, sc_outputscaler_dp))
#define KA_PAL_ARGS_sc_outputscaler_dp_1_1 (KA_PAL_IN(30056, sc_outputscaler_dp_1_1))
#define KA_PAL_ARGS_sc_outputscaler_ppp (KA_PAL_IN(21930, sc_outputscaler_ppp))
#define KA_PAL_ARGS_sc_outputscaler_ppp_1_1 (KA_PAL_IN(38421, sc_outputscaler_ppp_1_1))
#define KA_PAL_ARGS_sc_ylpf ()
#define KA_PAL_ARGS_sdp_scp ()
#define KA_PAL_ARGS_see (KA_PAL_IN(10947, see))
#define KA_PAL_ARGS_see2 (KA_PAL_IN(38585, see2))
// The row's instance uuid is 25130, the same number as the input id of wb_gains. The list is empty
// all the same, so that equality does not make wb_gains an argument.
#define KA_PAL_ARGS_sharpening_1_0 ()
#define KA_PAL_ARGS_sie_vcsc1_1 (KA_PAL_IN(5738, sie_vcsc1_1))
// Word 4 is the only argument of the three sis entries, and gammastar_1 takes it too. Their
// records are 32 bytes each.
#define KA_PAL_ARGS_sis_1 (KA_PAL_W(4))
#define KA_PAL_ARGS_sis_1_0_a (KA_PAL_W(4))
#define KA_PAL_ARGS_sis_1_0_b (KA_PAL_W(4))
#define KA_PAL_ARGS_spa_sis_a ()
// The three variants read separate 4-byte inputs, 60610, 39131 and 51472, so each can be set on
// its own. Apart from ids and instance uuids the rows are the same.
#define KA_PAL_ARGS_stream2mmio (KA_PAL_IN(60610, stream2mmio))
#define KA_PAL_ARGS_stream2mmio_b (KA_PAL_IN(39131, stream2mmio_b))
#define KA_PAL_ARGS_stream2mmio_c (KA_PAL_IN(51472, stream2mmio_c))
#define KA_PAL_ARGS_strm_crop_psa ()
#define KA_PAL_ARGS_strm_crop_psa_c ()
#define KA_PAL_ARGS_strm_crop_psa_d ()
#define KA_PAL_ARGS_strm_crop_psa_e ()
#define KA_PAL_ARGS_strm_crop_psa_f ()
#define KA_PAL_ARGS_strm_crop_psa_g ()
#define KA_PAL_ARGS_strm_crop_psa_h ()
#define KA_PAL_ARGS_strm_crop_sis_a ()
#define KA_PAL_ARGS_strm_crop_sis_b ()
// The 100-byte sve structure is borrowed by many other kernels, among them the bnlm_3, lsc and
// linearization2_0 entries. The version 1_1 only appends run word 12 to this list.
#define KA_PAL_ARGS_sve_1_0 (KA_PAL_IN(25130, wb_gains), KA_PAL_W(6), KA_PAL_IN(12936, shading_table), KA_PAL_IN(51557, sve), KA_PAL_IN(13749, exposure))
#define KA_PAL_ARGS_sve_1_1 (KA_PAL_IN(25130, wb_gains), KA_PAL_W(6), KA_PAL_IN(12936, shading_table), KA_PAL_IN(51557, sve), KA_PAL_IN(13749, exposure), KA_PAL_W(12))
// The own structure is followed by media_format, gamma_tone_map and gammatm_v3. gammatm_v3 reads
// these last three as well but in a different order, so the sequence cannot be copied from there.
#define KA_PAL_ARGS_tm_app (KA_PAL_IN(33265, tm_app), KA_PAL_IN(34135, media_format), KA_PAL_IN(32569, gamma_tone_map), KA_PAL_IN(15774, gammatm_v3))
// The mrc_1_0 structure leads and the kernel's own 172-byte one is second. The osc and scd parts
// are separate inputs at positions three and eight; tnr_6_0_scd is the last argument, after word
// 21.
#define KA_PAL_ARGS_tnr_6_0 (KA_PAL_IN(4714, mrc_1_0), KA_PAL_IN(35767, tnr_6_0), KA_PAL_IN(37097, tnr_6_0_osc), KA_PAL_IN(33507, nr_setting), KA_PAL_W(18), KA_PAL_IN(13749, exposure), KA_PAL_W(21), KA_PAL_IN(32282, tnr_6_0_scd))
// Three instances share this list and its 64-byte input, each being a separate record in the order
// given by the kernel row.
#define KA_PAL_ARGS_tnr_scale_1_0 (KA_PAL_IN(9281, tnr_scale_1_0))
// tnr5_21 and tnr5_22 have structures of equal size, 1144 bytes, under ids 20429 and 15132. Their
// records differ, 2728 and 2976 bytes, so the version must be taken from the id.
#define KA_PAL_ARGS_tnr5_21 (KA_PAL_IN(34710, wb_gains_ccm), KA_PAL_IN(12936, shading_table), KA_PAL_IN(20429, tnr5_21))
#define KA_PAL_ARGS_tnr5_22 (KA_PAL_IN(34710, wb_gains_ccm), KA_PAL_IN(12936, shading_table), KA_PAL_IN(15132, tnr5_22))
// Same order as tnr5_21 and tnr5_22 with run word 2 added. Its structure is 1092 bytes in a
// 1096-byte payload.
#define KA_PAL_ARGS_tnr5_25 (KA_PAL_IN(34710, wb_gains_ccm), KA_PAL_IN(12936, shading_table), KA_PAL_IN(41091, tnr5_25), KA_PAL_W(2))
// The frame counter is a 4-byte input apart from the 3812-byte tnr5_3 structure, so it can be
// supplied anew without the large one. tnr5_3_1 reads the same three ids.
#define KA_PAL_ARGS_tnr5_3 (KA_PAL_IN(48290, tnr5_3), KA_PAL_IN(12936, shading_table), KA_PAL_IN(38222, tnr5_3_framecounter))
#define KA_PAL_ARGS_tnr5_3_1 (KA_PAL_IN(48290, tnr5_3), KA_PAL_IN(12936, shading_table), KA_PAL_IN(38222, tnr5_3_framecounter))
// Also reads the tnr7_ims structure of the same version: 1_0 here, 1_1 in the next entry. Those
// layouts differ, 260 and 216 bytes, so the version numbers of the pair have to match.
#define KA_PAL_ARGS_tnr7_bc_1_0 (KA_PAL_IN(8100, tnr7_bc_1_0), KA_PAL_IN(46613, tnr7_ims_1_0))
#define KA_PAL_ARGS_tnr7_bc_1_1 (KA_PAL_IN(9510, tnr7_bc_1_1), KA_PAL_IN(64248, tnr7_ims_1_1))
// The own 608-byte structure is combined with a system-API payload of size 6 and uuid 53161. A
// change to the kernel's parameters may thus concern the input table or the last columns of its
// row.
#define KA_PAL_ARGS_tnr7_blend_1_0 (KA_PAL_IN(30578, tnr7_blend_1_0), KA_PAL_S)
#define KA_PAL_ARGS_tnr7_cme_1_0 (KA_PAL_IN(29659, tnr7_cme_1_0))
#define KA_PAL_ARGS_tnr7_ims_1_0 (KA_PAL_IN(46613, tnr7_ims_1_0))
#define KA_PAL_ARGS_tnr7_ims_1_1 (KA_PAL_IN(64248, tnr7_ims_1_1))
// Run word 16 occurs in this list only. The row names two instances, 1886 and 43550, which use the
// same input id.
#define KA_PAL_ARGS_tnr7_mc_1_0 (KA_PAL_IN(41657, tnr7_mc_1_0), KA_PAL_W(16))
#define KA_PAL_ARGS_tnr7_rme_1_0 (KA_PAL_IN(43133, tnr7_rme_1_0))
#define KA_PAL_ARGS_tnr7_spatial_1_0 (KA_PAL_IN(32954, tnr7_spatial_1_0))
// A 4352-byte structure and a system-API payload of size 5 go into a 4408-byte record.
#define KA_PAL_ARGS_tvs_1_0 (KA_PAL_IN(57113, tvs_1_0), KA_PAL_S)
#define KA_PAL_ARGS_upscaler_1_0 (KA_PAL_IN(56011, upscaler_1_0))
// No input bears this kernel's name; it is computed from wb_gains and wb_gains_ccm alone. As both
// are 16 bytes, their order here is the thing to preserve.
#define KA_PAL_ARGS_vcr_3_1 (KA_PAL_IN(25130, wb_gains), KA_PAL_IN(34710, wb_gains_ccm))
#define KA_PAL_ARGS_vcr3 (KA_PAL_IN(38729, vcr3))
// Three instances without a single argument: nothing in the list can make their results differ.
#define KA_PAL_ARGS_vcsc_2_0 ()
#define KA_PAL_ARGS_vertical_padding_1_0 (KA_PAL_IN(18209, vertical_padding_1_0))
#define KA_PAL_ARGS_vltm_1_0 (KA_PAL_IN(60939, vltm_1_0))
// vyr_wb with run word 14 added; the record stays at 128 bytes.
#define KA_PAL_ARGS_wb_1_1 (KA_PAL_IN(25130, wb_gains), KA_PAL_W(14))
// Takes wb_gains_ccm where the other wb entries take wb_gains. The sizes are equal, so
// substituting one for the other would go unnoticed by a size check.
#define KA_PAL_ARGS_wb_sis (KA_PAL_IN(34710, wb_gains_ccm))
// The two linearization2_0 siblings and linearization2_0 itself read this structure as well. Run
// word 10 is used by no other list.
#define KA_PAL_ARGS_x2i_md_1_0 (KA_PAL_IN(26559, x2i_md_1_0), KA_PAL_W(5), KA_PAL_W(10))
// The per-band data is an input of its own, 5252 bytes, beside the 2524-byte main structure. Word
// 6 is fourth and word 12 last, after dol.
#define KA_PAL_ARGS_xnr_5_1 (KA_PAL_IN(12936, shading_table), KA_PAL_IN(34685, xnr_5_1), KA_PAL_IN(4122, xnr_5_1_band), KA_PAL_W(6), KA_PAL_IN(13749, exposure), KA_PAL_IN(25130, wb_gains), KA_PAL_IN(10437, dol), KA_PAL_W(12))
// Has xnr_5_2_plc, 12 bytes, where 5_1 has its band structure, and ends with words 18 and 20 like
// bnlm_3_2. From word 6 to word 12 the two xnr lists agree position by position.
#define KA_PAL_ARGS_xnr_5_2 (KA_PAL_IN(12936, shading_table), KA_PAL_IN(49371, xnr_5_2), KA_PAL_IN(7448, xnr_5_2_plc), KA_PAL_W(6), KA_PAL_IN(13749, exposure), KA_PAL_IN(25130, wb_gains), KA_PAL_IN(10437, dol), KA_PAL_W(12), KA_PAL_W(18), KA_PAL_W(20))
// The vyr_xnr4_m list with xnr_dss in the place of vyr_xnr4_m. Both kernels read
// shading_poly_xnr4, so its 52-byte layout has to suit them and vyr_xnr4_mh alike.
#define KA_PAL_ARGS_xnr_dss (KA_PAL_IN(25130, wb_gains), KA_PAL_IN(4787, shading_poly_xnr4), KA_PAL_IN(22233, xnr_dss), KA_PAL_IN(45132, luma_coefs), KA_PAL_IN(30009, ccm_gains), KA_PAL_IN(33507, nr_setting))

// K(kernel k of ka_pal_compute_<k>, kind, pac-table length (-1 for a plain kernel), record size,
//   system-API blob size, system-API uuid, (instance uuids in record order), arguments)
#define KA_PAL_KERNEL_TABLE(K) \
    K(acm_1_1, class, 2, 2232, 0, 0, (13026), KA_PAL_ARGS_acm_1_1) \
    K(aestatistics_2_0, plain, -1, 3240, 0, 0, (26055), KA_PAL_ARGS_aestatistics_2_0) \
    K(aestatistics_2_1, class, 2, 3240, 0, 0, (55073), KA_PAL_ARGS_aestatistics_2_1) \
    K(af_awb_frstatistics_2_0, plain, -1, 472, 0, 0, (13395), KA_PAL_ARGS_af_awb_frstatistics_2_0) \
    K(awbstatistics_2_0, plain, -1, 208, 0, 0, (33260), KA_PAL_ARGS_awbstatistics_2_0) \
    K(b2i_bnr_1_0, class, 4, 352, 0, 0, (8682), KA_PAL_ARGS_b2i_bnr_1_0) \
    K(b2i_dm_1_0, class, 2, 96, 0, 0, (64138), KA_PAL_ARGS_b2i_dm_1_0) \
    K(b2i_ds_1_0_0, class, 1, 1088, 0, 0, (10497), KA_PAL_ARGS_b2i_ds_1_0_0) \
    K(b2i_ds_1_0_1, class, 1, 1088, 0, 0, (20739), KA_PAL_ARGS_b2i_ds_1_0_1) \
    K(b2i_sie_1_0, class, 2, 4296, 0, 0, (58817), KA_PAL_ARGS_b2i_sie_1_0) \
    K(b2i_sie_1_1, class, 2, 4296, 0, 0, (42944), KA_PAL_ARGS_b2i_sie_1_1) \
    K(bnlm_3_0, plain, -1, 1464, 0, 0, (41108), KA_PAL_ARGS_bnlm_3_0) \
    K(bnlm_3_1, plain, -1, 1464, 0, 0, (2748), KA_PAL_ARGS_bnlm_3_1) \
    K(bnlm_3_2, class, 2, 1464, 0, 0, (48964), KA_PAL_ARGS_bnlm_3_2) \
    K(bnlm_3_3, class, 2, 1720, 5, 5901, (21777), KA_PAL_ARGS_bnlm_3_3) \
    K(plexa, plain, -1, 65600, 0, 0, (11827), KA_PAL_ARGS_plexa) \
    K(vyr_3a_ccm, plain, -1, 304, 0, 0, (15593), KA_PAL_ARGS_vyr_3a_ccm) \
    K(vyr_acm, plain, -1, 1928, 0, 0, (13506), KA_PAL_ARGS_vyr_acm) \
    K(vyr_aestatistics, plain, -1, 3208, 0, 0, (21985), KA_PAL_ARGS_vyr_aestatistics) \
    K(vyr_af_awb_fr_statistics, plain, -1, 456, 0, 0, (21650), KA_PAL_ARGS_vyr_af_awb_fr_statistics) \
    K(vyr_applycorrection, class, 2, 40, 0, 0, (45482), KA_PAL_ARGS_vyr_applycorrection) \
    K(vyr_awbstatistics, plain, -1, 208, 0, 0, (10104), KA_PAL_ARGS_vyr_awbstatistics) \
    K(vyr_blc, class, 2, 104, 0, 0, (11700), KA_PAL_ARGS_vyr_blc) \
    K(vyr_blc_b, plain, -1, 104, 0, 0, (26932), KA_PAL_ARGS_vyr_blc_b) \
    K(vyr_blc_c, plain, -1, 104, 0, 0, (18168), KA_PAL_ARGS_vyr_blc_c) \
    K(vyr_bnlm, plain, -1, 3584, 0, 0, (54605), KA_PAL_ARGS_vyr_bnlm) \
    K(vyr_ccm, plain, -1, 80, 0, 0, (16559), KA_PAL_ARGS_vyr_ccm) \
    K(vyr_convert16sto8u, plain, -1, 32, 0, 0, (48932), KA_PAL_ARGS_vyr_convert16sto8u) \
    K(vyr_cropstills, plain, -1, 48, 0, 0, (34611), KA_PAL_ARGS_vyr_cropstills) \
    K(vyr_cropvideo, plain, -1, 48, 0, 0, (42997), KA_PAL_ARGS_vyr_cropvideo) \
    K(vyr_csc, class, 2, 120, 0, 0, (31704), KA_PAL_ARGS_vyr_csc) \
    K(vyr_csc_yuv2rgb, plain, -1, 80, 0, 0, (1391), KA_PAL_ARGS_vyr_csc_yuv2rgb) \
    K(vyr_csc2, plain, -1, 48, 0, 0, (39659), KA_PAL_ARGS_vyr_csc2) \
    K(vyr_demosaic, class, 1, 168, 0, 0, (48695), KA_PAL_ARGS_vyr_demosaic) \
    K(vyr_disparity, class, 2, 296, 0, 0, (55093), KA_PAL_ARGS_vyr_disparity) \
    K(vyr_dpc, plain, -1, 11600, 0, 0, (23342), KA_PAL_ARGS_vyr_dpc) \
    K(vyr_dpcm_decode, plain, -1, 160, 0, 0, (16046), KA_PAL_ARGS_vyr_dpcm_decode) \
    K(vyr_dpcm_encode, plain, -1, 160, 0, 0, (11653), KA_PAL_ARGS_vyr_dpcm_encode) \
    K(vyr_dvsstatistics, plain, -1, 192, 0, 0, (10794), KA_PAL_ARGS_vyr_dvsstatistics) \
    K(vyr_gammatm, plain, -1, 3728, 0, 0, (44304), KA_PAL_ARGS_vyr_gammatm) \
    K(vyr_gridbaseob, plain, -1, 262200, 0, 0, (46517), KA_PAL_ARGS_vyr_gridbaseob) \
    K(vyr_gridbaseob_b, plain, -1, 262200, 0, 0, (28979), KA_PAL_ARGS_vyr_gridbaseob_b) \
    K(vyr_gridbaseob_c, plain, -1, 262200, 0, 0, (18935), KA_PAL_ARGS_vyr_gridbaseob_c) \
    K(vyr_inputscaler, plain, -1, 3024, 0, 0, (29163), KA_PAL_ARGS_vyr_inputscaler) \
    K(vyr_inputscalerv2, plain, -1, 3032, 0, 0, (10913), KA_PAL_ARGS_vyr_inputscalerv2) \
    K(vyr_isl_inputcrop, plain, -1, 40, 0, 0, (42521), KA_PAL_ARGS_vyr_isl_inputcrop) \
    K(vyr_linearization, plain, -1, 4192, 0, 0, (33288), KA_PAL_ARGS_vyr_linearization) \
    K(vyr_lsc, plain, -1, 262208, 0, 0, (53711), KA_PAL_ARGS_vyr_lsc) \
    K(vyr_norm_lin, class, 1, 1064, 0, 0, (64791), KA_PAL_ARGS_vyr_norm_lin) \
    K(vyr_norm_lin_b, plain, -1, 1064, 0, 0, (1034), KA_PAL_ARGS_vyr_norm_lin_b) \
    K(vyr_norm_lin_c, plain, -1, 1064, 0, 0, (20905), KA_PAL_ARGS_vyr_norm_lin_c) \
    K(vyr_ofa_dp, plain, -1, 64, 0, 0, (18729), KA_PAL_ARGS_vyr_ofa_dp) \
    K(vyr_ofa_mp, plain, -1, 64, 0, 0, (5232), KA_PAL_ARGS_vyr_ofa_mp) \
    K(vyr_ofa_ppp, plain, -1, 64, 0, 0, (19509), KA_PAL_ARGS_vyr_ofa_ppp) \
    K(vyr_paddingsupport, plain, -1, 40, 0, 0, (65094), KA_PAL_ARGS_vyr_paddingsupport) \
    K(vyr_pafstatistics, plain, -1, 104, 0, 0, (21380), KA_PAL_ARGS_vyr_pafstatistics) \
    K(vyr_pixelformatter, plain, -1, 56, 0, 0, (15205), KA_PAL_ARGS_vyr_pixelformatter) \
    K(vyr_pixprecadapter, plain, -1, 56, 0, 0, (15868), KA_PAL_ARGS_vyr_pixprecadapter) \
    K(vyr_pixprecadapter_postvcr, plain, -1, 56, 0, 0, (64780), KA_PAL_ARGS_vyr_pixprecadapter_postvcr) \
    K(vyr_pixprecadapter_precropstills, plain, -1, 56, 0, 0, (29575), KA_PAL_ARGS_vyr_pixprecadapter_precropstills) \
    K(vyr_pixprecadapter_precropvideo, plain, -1, 56, 0, 0, (13533), KA_PAL_ARGS_vyr_pixprecadapter_precropvideo) \
    K(vyr_pixprecadapter_precsc2, plain, -1, 56, 0, 0, (60774), KA_PAL_ARGS_vyr_pixprecadapter_precsc2) \
    K(vyr_pixprecadapter_pregdc, plain, -1, 56, 0, 0, (12215), KA_PAL_ARGS_vyr_pixprecadapter_pregdc) \
    K(vyr_pixprecadapter_prevcud, plain, -1, 56, 0, 0, (23002), KA_PAL_ARGS_vyr_pixprecadapter_prevcud) \
    K(vyr_pixprecadapter_prewb, plain, -1, 56, 0, 0, (20178), KA_PAL_ARGS_vyr_pixprecadapter_prewb) \
    K(vyr_rynr_collector, plain, -1, 32, 0, 0, (28476), KA_PAL_ARGS_vyr_rynr_collector) \
    K(vyr_rynr_splitter, plain, -1, 32, 0, 0, (61356), KA_PAL_ARGS_vyr_rynr_splitter) \
    K(vyr_shift14to16bit, plain, -1, 40, 0, 0, (49150), KA_PAL_ARGS_vyr_shift14to16bit) \
    K(vyr_tnr5v1, class, 2, 2920, 0, 0, (43225), KA_PAL_ARGS_vyr_tnr5v1) \
    K(vyr_vcr, plain, -1, 32, 0, 0, (21834), KA_PAL_ARGS_vyr_vcr) \
    K(vyr_vcr2, plain, -1, 64, 0, 0, (5194), KA_PAL_ARGS_vyr_vcr2) \
    K(vyr_vcsc, plain, -1, 104, 0, 0, (60680), KA_PAL_ARGS_vyr_vcsc) \
    K(vyr_vcsc_stills, plain, -1, 104, 0, 0, (21171), KA_PAL_ARGS_vyr_vcsc_stills) \
    K(vyr_vcsc_video, plain, -1, 104, 0, 0, (11176), KA_PAL_ARGS_vyr_vcsc_video) \
    K(vyr_vcud, plain, -1, 672, 0, 0, (17897), KA_PAL_ARGS_vyr_vcud) \
    K(vyr_wb, class, 2, 128, 0, 0, (32398), KA_PAL_ARGS_vyr_wb) \
    K(vyr_wb_stills, plain, -1, 128, 0, 0, (47444), KA_PAL_ARGS_vyr_wb_stills) \
    K(vyr_xnr4_m, plain, -1, 1552, 0, 0, (19837), KA_PAL_ARGS_vyr_xnr4_m) \
    K(vyr_xnr4_mh, plain, -1, 2496, 0, 0, (47865), KA_PAL_ARGS_vyr_xnr4_mh) \
    K(call_info, plain, -1, 32, 0, 0, (28030), KA_PAL_ARGS_call_info) \
    K(cas_1_0, class, 2, 1432, 0, 0, (22660), KA_PAL_ARGS_cas_1_0) \
    K(cas_lite_1_0, class, 2, 168, 0, 0, (54982), KA_PAL_ARGS_cas_lite_1_0) \
    K(ccm_3a_2_0, class, 2, 192, 0, 0, (62344), KA_PAL_ARGS_ccm_3a_2_0) \
    K(comp_spliter, plain, -1, 32, 0, 0, (35257), KA_PAL_ARGS_comp_spliter) \
    K(compand_1_0, plain, -1, 184, 0, 0, (35311), KA_PAL_ARGS_compand_1_0) \
    K(compression, class, 1, 760, 160, 41714, (58827), KA_PAL_ARGS_compression) \
    K(crop_sis, plain, -1, 48, 0, 0, (12166), KA_PAL_ARGS_crop_sis) \
    K(cvt_1_0, class, 2, 120, 0, 0, (32427), KA_PAL_ARGS_cvt_1_0) \
    K(debug_info, plain, -1, 32, 0, 0, (12967), KA_PAL_ARGS_debug_info) \
    K(decompand_1_0, class, 0, 184, 0, 0, (55624), KA_PAL_ARGS_decompand_1_0) \
    K(decompression, class, 1, 80, 56, 41285, (44892), KA_PAL_ARGS_decompression) \
    K(dehaze_1_0, class, 2, 296, 0, 0, (58873), KA_PAL_ARGS_dehaze_1_0) \
    K(dma_cropper_dp, plain, -1, 56, 0, 0, (47638), KA_PAL_ARGS_dma_cropper_dp) \
    K(dma_cropper_mp, plain, -1, 56, 0, 0, (27230), KA_PAL_ARGS_dma_cropper_mp) \
    K(dma_cropper_ppp, plain, -1, 56, 0, 0, (49162), KA_PAL_ARGS_dma_cropper_ppp) \
    K(dol_1_0, plain, -1, 824, 0, 0, (11842), KA_PAL_ARGS_dol_1_0) \
    K(dol_2_0, plain, -1, 936, 0, 0, (11890), KA_PAL_ARGS_dol_2_0) \
    K(dol_lite_1_0, class, 2, 592, 0, 0, (3700), KA_PAL_ARGS_dol_lite_1_0) \
    K(dol_lite_1_1, class, 2, 552, 0, 0, (54674), KA_PAL_ARGS_dol_lite_1_1) \
    K(dol_mapper, class, 2, 104, 0, 0, (17361), KA_PAL_ARGS_dol_mapper) \
    K(dol_parser, plain, -1, 48, 0, 0, (44843), KA_PAL_ARGS_dol_parser) \
    K(dpc_1_1, plain, -1, 12240, 0, 0, (51918), KA_PAL_ARGS_dpc_1_1) \
    K(dpc_1_3, plain, -1, 12472, 0, 0, (23488), KA_PAL_ARGS_dpc_1_3) \
    K(dpc_2_0, class, 2, 3608, 0, 0, (5679), KA_PAL_ARGS_dpc_2_0) \
    K(drc_1, plain, -1, 1073248, 0, 0, (29204), KA_PAL_ARGS_drc_1) \
    K(drc_2, plain, -1, 1248, 0, 0, (4091), KA_PAL_ARGS_drc_2) \
    K(ds_dynamic, plain, -1, 32, 0, 0, (8249), KA_PAL_ARGS_ds_dynamic) \
    K(dvsstatistics_2, plain, -1, 192, 0, 0, (37235), KA_PAL_ARGS_dvsstatistics_2) \
    K(espa_1_0, plain, -1, 192, 0, 0, (47319), KA_PAL_ARGS_espa_1_0) \
    K(espa_1_1, plain, -1, 208, 0, 0, (41663), KA_PAL_ARGS_espa_1_1) \
    K(espa_isa_bayer_a, plain, -1, 208, 0, 0, (1326), KA_PAL_ARGS_espa_isa_bayer_a) \
    K(espa_isa_ir_md, plain, -1, 208, 0, 0, (37592), KA_PAL_ARGS_espa_isa_ir_md) \
    K(espa_isa_sis_a, plain, -1, 208, 0, 0, (59281), KA_PAL_ARGS_espa_isa_sis_a) \
    K(espa_isa_sis_b, plain, -1, 208, 0, 0, (52347), KA_PAL_ARGS_espa_isa_sis_b) \
    K(espa_isa_wb, plain, -1, 208, 0, 0, (63427), KA_PAL_ARGS_espa_isa_wb) \
    K(espa_isa_yuv_a, class, 2, 208, 0, 0, (33409), KA_PAL_ARGS_espa_isa_yuv_a) \
    K(espa_isa_yuv_b, class, 2, 208, 0, 0, (58945), KA_PAL_ARGS_espa_isa_yuv_b) \
    K(espa_isa_yuv_c, class, 2, 208, 0, 0, (45072), KA_PAL_ARGS_espa_isa_yuv_c) \
    K(espa_psa_1, plain, -1, 208, 0, 0, (11719), KA_PAL_ARGS_espa_psa_1) \
    K(espa_psa_4, plain, -1, 208, 0, 0, (36228), KA_PAL_ARGS_espa_psa_4) \
    K(espa_psa_5, plain, -1, 208, 0, 0, (33315), KA_PAL_ARGS_espa_psa_5) \
    K(espa_psa_c, plain, -1, 208, 0, 0, (41410), KA_PAL_ARGS_espa_psa_c) \
    K(espa_psa_d, plain, -1, 208, 0, 0, (19387), KA_PAL_ARGS_espa_psa_d) \
    K(espa_psa_e, plain, -1, 208, 0, 0, (40191), KA_PAL_ARGS_espa_psa_e) \
    K(espa_psa_f, plain, -1, 208, 0, 0, (56948), KA_PAL_ARGS_espa_psa_f) \
    K(espa_psa_g, plain, -1, 208, 0, 0, (17153), KA_PAL_ARGS_espa_psa_g) \
    K(espa_psa_h, plain, -1, 208, 0, 0, (11266), KA_PAL_ARGS_espa_psa_h) \
    K(exy, plain, -1, 40, 0, 0, (35008), KA_PAL_ARGS_exy) \
    K(fr_grid_1_0, class, 2, 344, 0, 0, (26958), KA_PAL_ARGS_fr_grid_1_0) \
    K(gammastar_1, plain, -1, 3190600, 0, 0, (42751), KA_PAL_ARGS_gammastar_1) \
    K(gammatm_v3, plain, -1, 14544, 0, 0, (57496), KA_PAL_ARGS_gammatm_v3) \
    K(gd_dpc_2_1, class, 3, 3728, 0, 0, (22642), KA_PAL_ARGS_gd_dpc_2_1) \
    K(gdc3, plain, -1, 1022280, 0, 0, (14376), KA_PAL_ARGS_gdc3) \
    K(gdc3_1, plain, -1, 514248, 0, 0, (15925), KA_PAL_ARGS_gdc3_1) \
    K(gdc3_1_1, plain, -1, 683592, 0, 0, (35089), KA_PAL_ARGS_gdc3_1_1) \
    K(gdc4_2, plain, -1, 683664, 0, 0, (55837), KA_PAL_ARGS_gdc4_2) \
    K(gdc5, plain, -1, 1024152, 0, 0, (41165), KA_PAL_ARGS_gdc5) \
    K(gdc7, class, 2, 1872, 6, 60738, (21644, 59334), KA_PAL_ARGS_gdc7) \
    K(glim_1_0, plain, -1, 1672, 0, 0, (55620), KA_PAL_ARGS_glim_1_0) \
    K(glim_2_0, class, 1, 1672, 0, 0, (36029), KA_PAL_ARGS_glim_2_0) \
    K(gltm_1_0, plain, -1, 1712, 0, 0, (60649), KA_PAL_ARGS_gltm_1_0) \
    K(gltm_2_0, class, 2, 1712, 0, 0, (54721), KA_PAL_ARGS_gltm_2_0) \
    K(gmv_statistics_1_0, class, 2, 80, 0, 0, (61146), KA_PAL_ARGS_gmv_statistics_1_0) \
    K(hdr_blc_1, plain, -1, 40, 0, 0, (40166), KA_PAL_ARGS_hdr_blc_1) \
    K(hdr_pwldecomp_1, plain, -1, 808, 0, 0, (41666), KA_PAL_ARGS_hdr_pwldecomp_1) \
    K(hdr_sqrtcomp_2, plain, -1, 32, 0, 0, (31478), KA_PAL_ARGS_hdr_sqrtcomp_2) \
    K(hdr_sqrtcomp_3, plain, -1, 1576, 0, 0, (63941), KA_PAL_ARGS_hdr_sqrtcomp_3) \
    K(hdr_stitch_1w, plain, -1, 176, 0, 0, (15195), KA_PAL_ARGS_hdr_stitch_1w) \
    K(hdr_wb_1, plain, -1, 64, 0, 0, (23040), KA_PAL_ARGS_hdr_wb_1) \
    K(hdrstats_1, plain, -1, 88, 0, 0, (23432), KA_PAL_ARGS_hdrstats_1) \
    K(input_system_drainer, class, 2, 48, 0, 0, (11470, 55449, 50407), KA_PAL_ARGS_input_system_drainer) \
    K(io_buffer, class, 1, 448, 144, 47777, (36665, 14288, 35281, 49014, 27306, 57522, 35909, 11929, 4220, 12347, 38511, 24740, 31055, 55896, 38589, 12703, 15342, 55280, 45077, 37784, 29596, 7259, 33527, 16116, 21210, 23364, 38025, 53353, 19802, 32900, 6230, 4140, 11944, 60082, 19554, 12771, 29504, 7438, 56551, 17856, 27893, 42998, 46525, 57956, 52353, 54952, 31596, 23712, 19665, 21608, 28166, 50773, 58548, 36828, 62418, 9229, 44986, 39832, 32045, 16026, 35866), KA_PAL_ARGS_io_buffer) \
    K(io_buffer_1_1, class, 1, 456, 144, 56474, (7093, 45704, 1278, 53922, 38559, 35940, 2970, 39144, 28219, 53155, 35529, 43997, 23115, 31159, 15063, 33487, 10644, 1041, 27778, 1054, 27185, 52313, 28319, 3544, 22072, 52406, 41423, 48926, 22950, 59622, 32144, 13636, 2103, 39683, 25284, 25983), KA_PAL_ARGS_io_buffer_1_1) \
    K(irs_1_0, class, 2, 80, 0, 0, (16993), KA_PAL_ARGS_irs_1_0) \
    K(lca_1_0, class, 2, 5656, 0, 0, (25352), KA_PAL_ARGS_lca_1_0) \
    K(ldr_blc_1, plain, -1, 40, 0, 0, (12439), KA_PAL_ARGS_ldr_blc_1) \
    K(ldr_wb_1, plain, -1, 48, 0, 0, (8496), KA_PAL_ARGS_ldr_wb_1) \
    K(linearization2_0, class, 3, 16992, 0, 0, (10326), KA_PAL_ARGS_linearization2_0) \
    K(linearization2_0_b, plain, -1, 16992, 0, 0, (42416), KA_PAL_ARGS_linearization2_0_b) \
    K(linearization2_0_c, plain, -1, 16992, 0, 0, (28552), KA_PAL_ARGS_linearization2_0_c) \
    K(linearization2hdr, plain, -1, 4384, 0, 0, (19752), KA_PAL_ARGS_linearization2hdr) \
    K(linearizationdg_dss, plain, -1, 4192, 0, 0, (38566), KA_PAL_ARGS_linearizationdg_dss) \
    K(linearizationwb_dss, plain, -1, 4192, 0, 0, (41930), KA_PAL_ARGS_linearizationwb_dss) \
    K(lossycomp_1_0, class, 2, 32, 0, 0, (62606), KA_PAL_ARGS_lossycomp_1_0) \
    K(lossydecomp_1_0, class, 2, 32, 0, 0, (41948), KA_PAL_ARGS_lossydecomp_1_0) \
    K(lsc_1_1, class, 2, 262384, 0, 0, (16882), KA_PAL_ARGS_lsc_1_1) \
    K(lsc_1_2, class, 2, 262512, 5, 19967, (2144), KA_PAL_ARGS_lsc_1_2) \
    K(ltm_cd_1_0, class, 2, 744, 0, 0, (53308), KA_PAL_ARGS_ltm_cd_1_0) \
    K(ltm_de_gamma_1_0, class, 2, 14736, 0, 0, (43310), KA_PAL_ARGS_ltm_de_gamma_1_0) \
    K(ltm_fd_1_0, class, 2, 1088, 0, 0, (6516), KA_PAL_ARGS_ltm_fd_1_0) \
    K(ltm_vrt_ctrl, class, 1, 32, 0, 0, (64517), KA_PAL_ARGS_ltm_vrt_ctrl) \
    K(mas, plain, -1, 80, 0, 0, (53441), KA_PAL_ARGS_mas) \
    K(mrc_1_0, plain, -1, 2248, 0, 0, (57534), KA_PAL_ARGS_mrc_1_0) \
    K(norm_lin_dss, plain, -1, 1064, 0, 0, (48425), KA_PAL_ARGS_norm_lin_dss) \
    K(nrf_6_00, class, 2, 672, 0, 0, (24924), KA_PAL_ARGS_nrf_6_00) \
    K(nv12reader, class, 2, 48, 0, 0, (27990), KA_PAL_ARGS_nv12reader) \
    K(nv12writer, class, 2, 32, 0, 0, (15697), KA_PAL_ARGS_nv12writer) \
    K(ofa_1_dp, plain, -1, 64, 0, 0, (60197), KA_PAL_ARGS_ofa_1_dp) \
    K(ofa_1_mp, plain, -1, 64, 0, 0, (59839), KA_PAL_ARGS_ofa_1_mp) \
    K(ofa_1_ppp, plain, -1, 64, 0, 0, (53002), KA_PAL_ARGS_ofa_1_ppp) \
    K(ofa_2_dp, plain, -1, 88, 0, 0, (18275), KA_PAL_ARGS_ofa_2_dp) \
    K(ofa_2_mp, plain, -1, 88, 0, 0, (16233), KA_PAL_ARGS_ofa_2_mp) \
    K(ofa_2_ppp, plain, -1, 88, 0, 0, (16427), KA_PAL_ARGS_ofa_2_ppp) \
    K(outputscaler_2_0, class, 1, 1088, 0, 0, (6800, 51856), KA_PAL_ARGS_outputscaler_2_0) \
    K(packer_isa_bayer_a, plain, -1, 32, 0, 0, (13215), KA_PAL_ARGS_packer_isa_bayer_a) \
    K(packer_isa_yuv_a, plain, -1, 32, 0, 0, (3683), KA_PAL_ARGS_packer_isa_yuv_a) \
    K(packer_isa_yuv_b, plain, -1, 32, 0, 0, (5000), KA_PAL_ARGS_packer_isa_yuv_b) \
    K(packer_isa_yuv_c, plain, -1, 32, 0, 0, (27259), KA_PAL_ARGS_packer_isa_yuv_c) \
    K(padder_bayer_a, plain, -1, 48, 0, 0, (19728), KA_PAL_ARGS_padder_bayer_a) \
    K(padder_yuv_a, plain, -1, 48, 0, 0, (40136), KA_PAL_ARGS_padder_yuv_a) \
    K(padder_yuv_b, plain, -1, 48, 0, 0, (49213), KA_PAL_ARGS_padder_yuv_b) \
    K(padder_yuv_c, plain, -1, 48, 0, 0, (23317), KA_PAL_ARGS_padder_yuv_c) \
    K(pafstatistics_1, class, 1, 1648, 0, 0, (47216), KA_PAL_ARGS_pafstatistics_1) \
    K(pafstatistics_1_1, class, 1, 1648, 0, 0, (38817), KA_PAL_ARGS_pafstatistics_1_1) \
    K(pafstatistics_1_2, class, 2, 1648, 0, 0, (44308), KA_PAL_ARGS_pafstatistics_1_2) \
    K(pext_1_0, class, 2, 184, 0, 0, (43213), KA_PAL_ARGS_pext_1_0) \
    K(pix_crop_ir_md, plain, -1, 48, 0, 0, (54005), KA_PAL_ARGS_pix_crop_ir_md) \
    K(pixcomp_1_0, plain, -1, 616, 0, 0, (4693), KA_PAL_ARGS_pixcomp_1_0) \
    K(pixelformatter, plain, -1, 48, 0, 0, (41023), KA_PAL_ARGS_pixelformatter) \
    K(pixelformatter_b, plain, -1, 48, 0, 0, (54735), KA_PAL_ARGS_pixelformatter_b) \
    K(pixelformatter_c, plain, -1, 48, 0, 0, (3081), KA_PAL_ARGS_pixelformatter_c) \
    K(pixprecadapter_post_sis, plain, -1, 56, 0, 0, (53715), KA_PAL_ARGS_pixprecadapter_post_sis) \
    K(pixprecadapter_s2v_c, plain, -1, 56, 0, 0, (57170), KA_PAL_ARGS_pixprecadapter_s2v_c) \
    K(pixprecadapter_v2s_4, plain, -1, 56, 0, 0, (56918), KA_PAL_ARGS_pixprecadapter_v2s_4) \
    K(pme_1_0, plain, -1, 8824, 0, 0, (51711), KA_PAL_ARGS_pme_1_0) \
    K(pxl_crop_bayer_a, plain, -1, 48, 0, 0, (34076), KA_PAL_ARGS_pxl_crop_bayer_a) \
    K(pxl_crop_psa, plain, -1, 48, 0, 0, (41874), KA_PAL_ARGS_pxl_crop_psa) \
    K(pxl_crop_sis_a, plain, -1, 48, 0, 0, (38128), KA_PAL_ARGS_pxl_crop_sis_a) \
    K(pxl_crop_sis_b, plain, -1, 48, 0, 0, (3437), KA_PAL_ARGS_pxl_crop_sis_b) \
    K(pxl_crop_yuv_a, plain, -1, 48, 0, 0, (9082), KA_PAL_ARGS_pxl_crop_yuv_a) \
    K(pxl_crop_yuv_b, plain, -1, 48, 0, 0, (33476), KA_PAL_ARGS_pxl_crop_yuv_b) \
    K(pxl_crop_yuv_c, plain, -1, 48, 0, 0, (64756), KA_PAL_ARGS_pxl_crop_yuv_c) \
    K(rgb_ir_2_0, class, 2, 3600, 0, 0, (14488), KA_PAL_ARGS_rgb_ir_2_0) \
    K(rgb_ir_2_1, plain, -1, 6776, 0, 0, (62955), KA_PAL_ARGS_rgb_ir_2_1) \
    K(rgb_ir_2_1_bbb, plain, -1, 5784, 0, 0, (39657), KA_PAL_ARGS_rgb_ir_2_1_bbb) \
    K(rgbs_grid_1_0, class, 1, 216, 5, 35673, (18844), KA_PAL_ARGS_rgbs_grid_1_0) \
    K(rgbs_statistics_1_0, plain, -1, 224, 0, 0, (39058), KA_PAL_ARGS_rgbs_statistics_1_0) \
    K(sc_iefd, plain, -1, 536, 0, 0, (2442), KA_PAL_ARGS_sc_iefd) \
    K(sc_iefd_v2, plain, -1, 608, 0, 0, (7320), KA_PAL_ARGS_sc_iefd_v2) \
    K(sc_outputscaler_dp, plain, -1, 928, 0, 0, (5852), KA_PAL_ARGS_sc_outputscaler_dp) \
    K(sc_outputscaler_dp_1_1, plain, -1, 936, 0, 0, (23205), KA_PAL_ARGS_sc_outputscaler_dp_1_1) \
    K(sc_outputscaler_ppp, plain, -1, 928, 0, 0, (60118), KA_PAL_ARGS_sc_outputscaler_ppp) \
    K(sc_outputscaler_ppp_1_1, plain, -1, 936, 0, 0, (52796), KA_PAL_ARGS_sc_outputscaler_ppp_1_1) \
    K(sc_ylpf, plain, -1, 64, 0, 0, (50844), KA_PAL_ARGS_sc_ylpf) \
    K(sdp_scp, class, 2, 86320, 0, 0, (28247), KA_PAL_ARGS_sdp_scp) \
    K(see, plain, -1, 288, 0, 0, (15281), KA_PAL_ARGS_see) \
    K(see2, plain, -1, 288, 0, 0, (55908), KA_PAL_ARGS_see2) \
    K(sharpening_1_0, class, 2, 32, 0, 0, (25130), KA_PAL_ARGS_sharpening_1_0) \
    K(sie_vcsc1_1, class, 2, 120, 0, 0, (5286), KA_PAL_ARGS_sie_vcsc1_1) \
    K(sis_1, plain, -1, 32, 0, 0, (1732), KA_PAL_ARGS_sis_1) \
    K(sis_1_0_a, plain, -1, 32, 0, 0, (44134), KA_PAL_ARGS_sis_1_0_a) \
    K(sis_1_0_b, plain, -1, 32, 0, 0, (7487), KA_PAL_ARGS_sis_1_0_b) \
    K(spa_sis_a, plain, -1, 56, 0, 0, (13401), KA_PAL_ARGS_spa_sis_a) \
    K(stream2mmio, plain, -1, 32, 0, 0, (33280), KA_PAL_ARGS_stream2mmio) \
    K(stream2mmio_b, plain, -1, 32, 0, 0, (10400), KA_PAL_ARGS_stream2mmio_b) \
    K(stream2mmio_c, plain, -1, 32, 0, 0, (30373), KA_PAL_ARGS_stream2mmio_c) \
    K(strm_crop_psa, plain, -1, 48, 0, 0, (45913), KA_PAL_ARGS_strm_crop_psa) \
    K(strm_crop_psa_c, plain, -1, 48, 0, 0, (12123), KA_PAL_ARGS_strm_crop_psa_c) \
    K(strm_crop_psa_d, plain, -1, 48, 0, 0, (44733), KA_PAL_ARGS_strm_crop_psa_d) \
    K(strm_crop_psa_e, plain, -1, 48, 0, 0, (1739), KA_PAL_ARGS_strm_crop_psa_e) \
    K(strm_crop_psa_f, plain, -1, 48, 0, 0, (40056), KA_PAL_ARGS_strm_crop_psa_f) \
    K(strm_crop_psa_g, plain, -1, 48, 0, 0, (46549), KA_PAL_ARGS_strm_crop_psa_g) \
    K(strm_crop_psa_h, plain, -1, 48, 0, 0, (42698), KA_PAL_ARGS_strm_crop_psa_h) \
    K(strm_crop_sis_a, plain, -1, 48, 0, 0, (9544), KA_PAL_ARGS_strm_crop_sis_a) \
    K(strm_crop_sis_b, plain, -1, 48, 0, 0, (49322), KA_PAL_ARGS_strm_crop_sis_b) \
    K(sve_1_0, class, 2, 3760, 0, 0, (11000), KA_PAL_ARGS_sve_1_0) \
    K(sve_1_1, plain, -1, 3824, 0, 0, (53103), KA_PAL_ARGS_sve_1_1) \
    K(tm_app, class, 2, 8352, 0, 0, (40423), KA_PAL_ARGS_tm_app) \
    K(tnr_6_0, plain, -1, 608, 0, 0, (64565), KA_PAL_ARGS_tnr_6_0) \
    K(tnr_scale_1_0, class, 1, 112, 0, 0, (33723, 60056, 44886), KA_PAL_ARGS_tnr_scale_1_0) \
    K(tnr5_21, plain, -1, 2728, 0, 0, (7824), KA_PAL_ARGS_tnr5_21) \
    K(tnr5_22, plain, -1, 2976, 0, 0, (21293), KA_PAL_ARGS_tnr5_22) \
    K(tnr5_25, plain, -1, 2168, 0, 0, (41522), KA_PAL_ARGS_tnr5_25) \
    K(tnr5_3, plain, -1, 5352, 0, 0, (35640), KA_PAL_ARGS_tnr5_3) \
    K(tnr5_3_1, plain, -1, 5352, 0, 0, (43630), KA_PAL_ARGS_tnr5_3_1) \
    K(tnr7_bc_1_0, class, 2, 104, 0, 0, (39981), KA_PAL_ARGS_tnr7_bc_1_0) \
    K(tnr7_bc_1_1, class, 2, 104, 0, 0, (54840), KA_PAL_ARGS_tnr7_bc_1_1) \
    K(tnr7_blend_1_0, class, 2, 632, 6, 53161, (32696), KA_PAL_ARGS_tnr7_blend_1_0) \
    K(tnr7_cme_1_0, class, 1, 136, 0, 0, (28470), KA_PAL_ARGS_tnr7_cme_1_0) \
    K(tnr7_ims_1_0, class, 2, 544, 0, 0, (4720), KA_PAL_ARGS_tnr7_ims_1_0) \
    K(tnr7_ims_1_1, class, 2, 512, 0, 0, (48987), KA_PAL_ARGS_tnr7_ims_1_1) \
    K(tnr7_mc_1_0, class, 1, 48, 0, 0, (1886, 43550), KA_PAL_ARGS_tnr7_mc_1_0) \
    K(tnr7_rme_1_0, class, 1, 120, 0, 0, (8230), KA_PAL_ARGS_tnr7_rme_1_0) \
    K(tnr7_spatial_1_0, class, 2, 216, 0, 0, (3133), KA_PAL_ARGS_tnr7_spatial_1_0) \
    K(tvs_1_0, class, 1, 4408, 5, 29571, (64291), KA_PAL_ARGS_tvs_1_0) \
    K(upscaler_1_0, class, 1, 1104, 0, 0, (25569), KA_PAL_ARGS_upscaler_1_0) \
    K(vcr_3_1, class, 2, 80, 0, 0, (36035), KA_PAL_ARGS_vcr_3_1) \
    K(vcr3, class, 2, 32, 0, 0, (32600), KA_PAL_ARGS_vcr3) \
    K(vcsc_2_0, class, 1, 120, 0, 0, (6086, 13708, 21802), KA_PAL_ARGS_vcsc_2_0) \
    K(vertical_padding_1_0, plain, -1, 32, 0, 0, (54484), KA_PAL_ARGS_vertical_padding_1_0) \
    K(vltm_1_0, class, 1, 104, 0, 0, (20302), KA_PAL_ARGS_vltm_1_0) \
    K(wb_1_1, class, 2, 128, 0, 0, (5144), KA_PAL_ARGS_wb_1_1) \
    K(wb_sis, plain, -1, 128, 0, 0, (1689), KA_PAL_ARGS_wb_sis) \
    K(x2i_md_1_0, class, 2, 2000, 0, 0, (59520), KA_PAL_ARGS_x2i_md_1_0) \
    K(xnr_5_1, class, 2, 5328, 0, 0, (40137), KA_PAL_ARGS_xnr_5_1) \
    K(xnr_5_2, class, 2, 5496, 0, 0, (58858), KA_PAL_ARGS_xnr_5_2) \
    K(xnr_dss, plain, -1, 1976, 0, 0, (42418), KA_PAL_ARGS_xnr_dss)

// clang-format on
