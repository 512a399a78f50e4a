// The names the registry table generates, written out: each row names the functions and the structure of one
// kernel or input row, in table order, so that a search for a name finds it. The descriptor tables and the
// definitions are made from these rows, and ka_pal_registry.h checks each row against its table row while compiling.
#pragma once

// clang-format off

// E(k, ka_pal_compute_<k>, ka_pal_set_output_defaults_<k>, ka_pal_set_output_disabled_<k>, ka_pal_alloc_<k>_output)
#define KA_PAL_KERNEL_NAMES(E) \
    E(acm_1_1, ka_pal_compute_acm_1_1, ka_pal_set_output_defaults_acm_1_1, ka_pal_set_output_disabled_acm_1_1, \
      ka_pal_alloc_acm_1_1_output) \
    E(aestatistics_2_0, ka_pal_compute_aestatistics_2_0, ka_pal_set_output_defaults_aestatistics_2_0, \
      ka_pal_set_output_disabled_aestatistics_2_0, ka_pal_alloc_aestatistics_2_0_output) \
    E(aestatistics_2_1, ka_pal_compute_aestatistics_2_1, ka_pal_set_output_defaults_aestatistics_2_1, \
      ka_pal_set_output_disabled_aestatistics_2_1, ka_pal_alloc_aestatistics_2_1_output) \
    E(af_awb_frstatistics_2_0, ka_pal_compute_af_awb_frstatistics_2_0, \
      ka_pal_set_output_defaults_af_awb_frstatistics_2_0, ka_pal_set_output_disabled_af_awb_frstatistics_2_0, \
      ka_pal_alloc_af_awb_frstatistics_2_0_output) \
    E(awbstatistics_2_0, ka_pal_compute_awbstatistics_2_0, ka_pal_set_output_defaults_awbstatistics_2_0, \
      ka_pal_set_output_disabled_awbstatistics_2_0, ka_pal_alloc_awbstatistics_2_0_output) \
    E(b2i_bnr_1_0, ka_pal_compute_b2i_bnr_1_0, ka_pal_set_output_defaults_b2i_bnr_1_0, \
      ka_pal_set_output_disabled_b2i_bnr_1_0, ka_pal_alloc_b2i_bnr_1_0_output) \
    E(b2i_dm_1_0, ka_pal_compute_b2i_dm_1_0, ka_pal_set_output_defaults_b2i_dm_1_0, \
      ka_pal_set_output_disabled_b2i_dm_1_0, ka_pal_alloc_b2i_dm_1_0_output) \
    E(b2i_ds_1_0_0, ka_pal_compute_b2i_ds_1_0_0, ka_pal_set_output_defaults_b2i_ds_1_0_0, \
      ka_pal_set_output_disabled_b2i_ds_1_0_0, ka_pal_alloc_b2i_ds_1_0_0_output) \
    E(b2i_ds_1_0_1, ka_pal_compute_b2i_ds_1_0_1, ka_pal_set_output_defaults_b2i_ds_1_0_1, \
      ka_pal_set_output_disabled_b2i_ds_1_0_1, ka_pal_alloc_b2i_ds_1_0_1_output) \
    E(b2i_sie_1_0, ka_pal_compute_b2i_sie_1_0, ka_pal_set_output_defaults_b2i_sie_1_0, \
      ka_pal_set_output_disabled_b2i_sie_1_0, ka_pal_alloc_b2i_sie_1_0_output) \
    E(b2i_sie_1_1, ka_pal_compute_b2i_sie_1_1, ka_pal_set_output_defaults_b2i_sie_1_1, \
      ka_pal_set_output_disabled_b2i_sie_1_1, ka_pal_alloc_b2i_sie_1_1_output) \
    E(bnlm_3_0, ka_pal_compute_bnlm_3_0, ka_pal_set_output_defaults_bnlm_3_0, ka_pal_set_output_disabled_bnlm_3_0, \
      ka_pal_alloc_bnlm_3_0_output) \
    E(bnlm_3_1, ka_pal_compute_bnlm_3_1, ka_pal_set_output_defaults_bnlm_3_1, ka_pal_set_output_disabled_bnlm_3_1, \
      ka_pal_alloc_bnlm_3_1_output) \
    E(bnlm_3_2, ka_pal_compute_bnlm_3_2, ka_pal_set_output_defaults_bnlm_3_2, ka_pal_set_output_disabled_bnlm_3_2, \
      ka_pal_alloc_bnlm_3_2_output) \
    E(bnlm_3_3, ka_pal_compute_bnlm_3_3, ka_pal_set_output_defaults_bnlm_3_3, ka_pal_set_output_disabled_bnlm_3_3, \
      ka_pal_alloc_bnlm_3_3_output) \
    E(plexa, ka_pal_compute_plexa, ka_pal_set_output_defaults_plexa, ka_pal_set_output_disabled_plexa, \
      ka_pal_alloc_plexa_output) \
    E(vyr_3a_ccm, ka_pal_compute_vyr_3a_ccm, ka_pal_set_output_defaults_vyr_3a_ccm, \
      ka_pal_set_output_disabled_vyr_3a_ccm, ka_pal_alloc_vyr_3a_ccm_output) \
    E(vyr_acm, ka_pal_compute_vyr_acm, ka_pal_set_output_defaults_vyr_acm, ka_pal_set_output_disabled_vyr_acm, \
      ka_pal_alloc_vyr_acm_output) \
    E(vyr_aestatistics, ka_pal_compute_vyr_aestatistics, ka_pal_set_output_defaults_vyr_aestatistics, \
      ka_pal_set_output_disabled_vyr_aestatistics, ka_pal_alloc_vyr_aestatistics_output) \
    E(vyr_af_awb_fr_statistics, ka_pal_compute_vyr_af_awb_fr_statistics, \
      ka_pal_set_output_defaults_vyr_af_awb_fr_statistics, ka_pal_set_output_disabled_vyr_af_awb_fr_statistics, \
      ka_pal_alloc_vyr_af_awb_fr_statistics_output) \
    E(vyr_applycorrection, ka_pal_compute_vyr_applycorrection, ka_pal_set_output_defaults_vyr_applycorrection, \
      ka_pal_set_output_disabled_vyr_applycorrection, ka_pal_alloc_vyr_applycorrection_output) \
    E(vyr_awbstatistics, ka_pal_compute_vyr_awbstatistics, ka_pal_set_output_defaults_vyr_awbstatistics, \
      ka_pal_set_output_disabled_vyr_awbstatistics, ka_pal_alloc_vyr_awbstatistics_output) \
    E(vyr_blc, ka_pal_compute_vyr_blc, ka_pal_set_output_defaults_vyr_blc, ka_pal_set_output_disabled_vyr_blc, \
      ka_pal_alloc_vyr_blc_output) \
    E(vyr_blc_b, ka_pal_compute_vyr_blc_b, ka_pal_set_output_defaults_vyr_blc_b, \
      ka_pal_set_output_disabled_vyr_blc_b, ka_pal_alloc_vyr_blc_b_output) \
    E(vyr_blc_c, ka_pal_compute_vyr_blc_c, ka_pal_set_output_defaults_vyr_blc_c, \
      ka_pal_set_output_disabled_vyr_blc_c, ka_pal_alloc_vyr_blc_c_output) \
    E(vyr_bnlm, ka_pal_compute_vyr_bnlm, ka_pal_set_output_defaults_vyr_bnlm, ka_pal_set_output_disabled_vyr_bnlm, \
      ka_pal_alloc_vyr_bnlm_output) \
    E(vyr_ccm, ka_pal_compute_vyr_ccm, ka_pal_set_output_defaults_vyr_ccm, ka_pal_set_output_disabled_vyr_ccm, \
      ka_pal_alloc_vyr_ccm_output) \
    E(vyr_convert16sto8u, ka_pal_compute_vyr_convert16sto8u, ka_pal_set_output_defaults_vyr_convert16sto8u, \
      ka_pal_set_output_disabled_vyr_convert16sto8u, ka_pal_alloc_vyr_convert16sto8u_output) \
    E(vyr_cropstills, ka_pal_compute_vyr_cropstills, ka_pal_set_output_defaults_vyr_cropstills, \
      ka_pal_set_output_disabled_vyr_cropstills, ka_pal_alloc_vyr_cropstills_output) \
    E(vyr_cropvideo, ka_pal_compute_vyr_cropvideo, ka_pal_set_output_defaults_vyr_cropvideo, \
      ka_pal_set_output_disabled_vyr_cropvideo, ka_pal_alloc_vyr_cropvideo_output) \
    E(vyr_csc, ka_pal_compute_vyr_csc, ka_pal_set_output_defaults_vyr_csc, ka_pal_set_output_disabled_vyr_csc, \
      ka_pal_alloc_vyr_csc_output) \
    E(vyr_csc_yuv2rgb, ka_pal_compute_vyr_csc_yuv2rgb, ka_pal_set_output_defaults_vyr_csc_yuv2rgb, \
      ka_pal_set_output_disabled_vyr_csc_yuv2rgb, ka_pal_alloc_vyr_csc_yuv2rgb_output) \
    E(vyr_csc2, ka_pal_compute_vyr_csc2, ka_pal_set_output_defaults_vyr_csc2, ka_pal_set_output_disabled_vyr_csc2, \
      ka_pal_alloc_vyr_csc2_output) \
    E(vyr_demosaic, ka_pal_compute_vyr_demosaic, ka_pal_set_output_defaults_vyr_demosaic, \
      ka_pal_set_output_disabled_vyr_demosaic, ka_pal_alloc_vyr_demosaic_output) \
    E(vyr_disparity, ka_pal_compute_vyr_disparity, ka_pal_set_output_defaults_vyr_disparity, \
      ka_pal_set_output_disabled_vyr_disparity, ka_pal_alloc_vyr_disparity_output) \
    E(vyr_dpc, ka_pal_compute_vyr_dpc, ka_pal_set_output_defaults_vyr_dpc, ka_pal_set_output_disabled_vyr_dpc, \
      ka_pal_alloc_vyr_dpc_output) \
    E(vyr_dpcm_decode, ka_pal_compute_vyr_dpcm_decode, ka_pal_set_output_defaults_vyr_dpcm_decode, \
      ka_pal_set_output_disabled_vyr_dpcm_decode, ka_pal_alloc_vyr_dpcm_decode_output) \
    E(vyr_dpcm_encode, ka_pal_compute_vyr_dpcm_encode, ka_pal_set_output_defaults_vyr_dpcm_encode, \
      ka_pal_set_output_disabled_vyr_dpcm_encode, ka_pal_alloc_vyr_dpcm_encode_output) \
    E(vyr_dvsstatistics, ka_pal_compute_vyr_dvsstatistics, ka_pal_set_output_defaults_vyr_dvsstatistics, \
      ka_pal_set_output_disabled_vyr_dvsstatistics, ka_pal_alloc_vyr_dvsstatistics_output) \
    E(vyr_gammatm, ka_pal_compute_vyr_gammatm, ka_pal_set_output_defaults_vyr_gammatm, \
      ka_pal_set_output_disabled_vyr_gammatm, ka_pal_alloc_vyr_gammatm_output) \
    E(vyr_gridbaseob, ka_pal_compute_vyr_gridbaseob, ka_pal_set_output_defaults_vyr_gridbaseob, \
      ka_pal_set_output_disabled_vyr_gridbaseob, ka_pal_alloc_vyr_gridbaseob_output) \
    E(vyr_gridbaseob_b, ka_pal_compute_vyr_gridbaseob_b, ka_pal_set_output_defaults_vyr_gridbaseob_b, \
      ka_pal_set_output_disabled_vyr_gridbaseob_b, ka_pal_alloc_vyr_gridbaseob_b_output) \
    E(vyr_gridbaseob_c, ka_pal_compute_vyr_gridbaseob_c, ka_pal_set_output_defaults_vyr_gridbaseob_c, \
      ka_pal_set_output_disabled_vyr_gridbaseob_c, ka_pal_alloc_vyr_gridbaseob_c_output) \
    E(vyr_inputscaler, ka_pal_compute_vyr_inputscaler, ka_pal_set_output_defaults_vyr_inputscaler, \
      ka_pal_set_output_disabled_vyr_inputscaler, ka_pal_alloc_vyr_inputscaler_output) \
    E(vyr_inputscalerv2, ka_pal_compute_vyr_inputscalerv2, ka_pal_set_output_defaults_vyr_inputscalerv2, \
      ka_pal_set_output_disabled_vyr_inputscalerv2, ka_pal_alloc_vyr_inputscalerv2_output) \
    E(vyr_isl_inputcrop, ka_pal_compute_vyr_isl_inputcrop, ka_pal_set_output_defaults_vyr_isl_inputcrop, \
      ka_pal_set_output_disabled_vyr_isl_inputcrop, ka_pal_alloc_vyr_isl_inputcrop_output) \
    E(vyr_linearization, ka_pal_compute_vyr_linearization, ka_pal_set_output_defaults_vyr_linearization, \
      ka_pal_set_output_disabled_vyr_linearization, ka_pal_alloc_vyr_linearization_output) \
    E(vyr_lsc, ka_pal_compute_vyr_lsc, ka_pal_set_output_defaults_vyr_lsc, ka_pal_set_output_disabled_vyr_lsc, \
      ka_pal_alloc_vyr_lsc_output) \
    E(vyr_norm_lin, ka_pal_compute_vyr_norm_lin, ka_pal_set_output_defaults_vyr_norm_lin, \
      ka_pal_set_output_disabled_vyr_norm_lin, ka_pal_alloc_vyr_norm_lin_output) \
    E(vyr_norm_lin_b, ka_pal_compute_vyr_norm_lin_b, ka_pal_set_output_defaults_vyr_norm_lin_b, \
      ka_pal_set_output_disabled_vyr_norm_lin_b, ka_pal_alloc_vyr_norm_lin_b_output) \
    E(vyr_norm_lin_c, ka_pal_compute_vyr_norm_lin_c, ka_pal_set_output_defaults_vyr_norm_lin_c, \
      ka_pal_set_output_disabled_vyr_norm_lin_c, ka_pal_alloc_vyr_norm_lin_c_output) \
    E(vyr_ofa_dp, ka_pal_compute_vyr_ofa_dp, ka_pal_set_output_defaults_vyr_ofa_dp, \
      ka_pal_set_output_disabled_vyr_ofa_dp, ka_pal_alloc_vyr_ofa_dp_output) \
    E(vyr_ofa_mp, ka_pal_compute_vyr_ofa_mp, ka_pal_set_output_defaults_vyr_ofa_mp, \
      ka_pal_set_output_disabled_vyr_ofa_mp, ka_pal_alloc_vyr_ofa_mp_output) \
    E(vyr_ofa_ppp, ka_pal_compute_vyr_ofa_ppp, ka_pal_set_output_defaults_vyr_ofa_ppp, \
      ka_pal_set_output_disabled_vyr_ofa_ppp, ka_pal_alloc_vyr_ofa_ppp_output) \
    E(vyr_paddingsupport, ka_pal_compute_vyr_paddingsupport, ka_pal_set_output_defaults_vyr_paddingsupport, \
      ka_pal_set_output_disabled_vyr_paddingsupport, ka_pal_alloc_vyr_paddingsupport_output) \
    E(vyr_pafstatistics, ka_pal_compute_vyr_pafstatistics, ka_pal_set_output_defaults_vyr_pafstatistics, \
      ka_pal_set_output_disabled_vyr_pafstatistics, ka_pal_alloc_vyr_pafstatistics_output) \
    E(vyr_pixelformatter, ka_pal_compute_vyr_pixelformatter, ka_pal_set_output_defaults_vyr_pixelformatter, \
      ka_pal_set_output_disabled_vyr_pixelformatter, ka_pal_alloc_vyr_pixelformatter_output) \
    E(vyr_pixprecadapter, ka_pal_compute_vyr_pixprecadapter, ka_pal_set_output_defaults_vyr_pixprecadapter, \
      ka_pal_set_output_disabled_vyr_pixprecadapter, ka_pal_alloc_vyr_pixprecadapter_output) \
    E(vyr_pixprecadapter_postvcr, ka_pal_compute_vyr_pixprecadapter_postvcr, \
      ka_pal_set_output_defaults_vyr_pixprecadapter_postvcr, ka_pal_set_output_disabled_vyr_pixprecadapter_postvcr, \
      ka_pal_alloc_vyr_pixprecadapter_postvcr_output) \
    E(vyr_pixprecadapter_precropstills, ka_pal_compute_vyr_pixprecadapter_precropstills, \
      ka_pal_set_output_defaults_vyr_pixprecadapter_precropstills, \
      ka_pal_set_output_disabled_vyr_pixprecadapter_precropstills, \
      ka_pal_alloc_vyr_pixprecadapter_precropstills_output) \
    E(vyr_pixprecadapter_precropvideo, ka_pal_compute_vyr_pixprecadapter_precropvideo, \
      ka_pal_set_output_defaults_vyr_pixprecadapter_precropvideo, \
      ka_pal_set_output_disabled_vyr_pixprecadapter_precropvideo, \
      ka_pal_alloc_vyr_pixprecadapter_precropvideo_output) \
    E(vyr_pixprecadapter_precsc2, ka_pal_compute_vyr_pixprecadapter_precsc2, \
      ka_pal_set_output_defaults_vyr_pixprecadapter_precsc2, ka_pal_set_output_disabled_vyr_pixprecadapter_precsc2, \
      ka_pal_alloc_vyr_pixprecadapter_precsc2_output) \
    E(vyr_pixprecadapter_pregdc, ka_pal_compute_vyr_pixprecadapter_pregdc, \
      ka_pal_set_output_defaults_vyr_pixprecadapter_pregdc, ka_pal_set_output_disabled_vyr_pixprecadapter_pregdc, \
      ka_pal_alloc_vyr_pixprecadapter_pregdc_output) \
    E(vyr_pixprecadapter_prevcud, ka_pal_compute_vyr_pixprecadapter_prevcud, \
      ka_pal_set_output_defaults_vyr_pixprecadapter_prevcud, ka_pal_set_output_disabled_vyr_pixprecadapter_prevcud, \
      ka_pal_alloc_vyr_pixprecadapter_prevcud_output) \
    E(vyr_pixprecadapter_prewb, ka_pal_compute_vyr_pixprecadapter_prewb, \
      ka_pal_set_output_defaults_vyr_pixprecadapter_prewb, ka_pal_set_output_disabled_vyr_pixprecadapter_prewb, \
      ka_pal_alloc_vyr_pixprecadapter_prewb_output) \
    E(vyr_rynr_collector, ka_pal_compute_vyr_rynr_collector, ka_pal_set_output_defaults_vyr_rynr_collector, \
      ka_pal_set_output_disabled_vyr_rynr_collector, ka_pal_alloc_vyr_rynr_collector_output) \
    E(vyr_rynr_splitter, ka_pal_compute_vyr_rynr_splitter, ka_pal_set_output_defaults_vyr_rynr_splitter, \
      ka_pal_set_output_disabled_vyr_rynr_splitter, ka_pal_alloc_vyr_rynr_splitter_output) \
    E(vyr_shift14to16bit, ka_pal_compute_vyr_shift14to16bit, ka_pal_set_output_defaults_vyr_shift14to16bit, \
      ka_pal_set_output_disabled_vyr_shift14to16bit, ka_pal_alloc_vyr_shift14to16bit_output) \
    E(vyr_tnr5v1, ka_pal_compute_vyr_tnr5v1, ka_pal_set_output_defaults_vyr_tnr5v1, \
      ka_pal_set_output_disabled_vyr_tnr5v1, ka_pal_alloc_vyr_tnr5v1_output) \
    E(vyr_vcr, ka_pal_compute_vyr_vcr, ka_pal_set_output_defaults_vyr_vcr, ka_pal_set_output_disabled_vyr_vcr, \
      ka_pal_alloc_vyr_vcr_output) \
    E(vyr_vcr2, ka_pal_compute_vyr_vcr2, ka_pal_set_output_defaults_vyr_vcr2, ka_pal_set_output_disabled_vyr_vcr2, \
      ka_pal_alloc_vyr_vcr2_output) \
    E(vyr_vcsc, ka_pal_compute_vyr_vcsc, ka_pal_set_output_defaults_vyr_vcsc, ka_pal_set_output_disabled_vyr_vcsc, \
      ka_pal_alloc_vyr_vcsc_output) \
    E(vyr_vcsc_stills, ka_pal_compute_vyr_vcsc_stills, ka_pal_set_output_defaults_vyr_vcsc_stills, \
      ka_pal_set_output_disabled_vyr_vcsc_stills, ka_pal_alloc_vyr_vcsc_stills_output) \
    E(vyr_vcsc_video, ka_pal_compute_vyr_vcsc_video, ka_pal_set_output_defaults_vyr_vcsc_video, \
      ka_pal_set_output_disabled_vyr_vcsc_video, ka_pal_alloc_vyr_vcsc_video_output) \
    E(vyr_vcud, ka_pal_compute_vyr_vcud, ka_pal_set_output_defaults_vyr_vcud, ka_pal_set_output_disabled_vyr_vcud, \
      ka_pal_alloc_vyr_vcud_output) \
    E(vyr_wb, ka_pal_compute_vyr_wb, ka_pal_set_output_defaults_vyr_wb, ka_pal_set_output_disabled_vyr_wb, \
      ka_pal_alloc_vyr_wb_output) \
    E(vyr_wb_stills, ka_pal_compute_vyr_wb_stills, ka_pal_set_output_defaults_vyr_wb_stills, \
      ka_pal_set_output_disabled_vyr_wb_stills, ka_pal_alloc_vyr_wb_stills_output) \
    E(vyr_xnr4_m, ka_pal_compute_vyr_xnr4_m, ka_pal_set_output_defaults_vyr_xnr4_m, \
      ka_pal_set_output_disabled_vyr_xnr4_m, ka_pal_alloc_vyr_xnr4_m_output) \
    E(vyr_xnr4_mh, ka_pal_compute_vyr_xnr4_mh, ka_pal_set_output_defaults_vyr_xnr4_mh, \
      ka_pal_set_output_disabled_vyr_xnr4_mh, ka_pal_alloc_vyr_xnr4_mh_output) \
    E(call_info, ka_pal_compute_call_info, ka_pal_set_output_defaults_call_info, \
      ka_pal_set_output_disabled_call_info, ka_pal_alloc_call_info_output) \
    E(cas_1_0, ka_pal_compute_cas_1_0, ka_pal_set_output_defaults_cas_1_0, ka_pal_set_output_disabled_cas_1_0, \
      ka_pal_alloc_cas_1_0_output) \
    E(cas_lite_1_0, ka_pal_compute_cas_lite_1_0, ka_pal_set_output_defaults_cas_lite_1_0, \
      ka_pal_set_output_disabled_cas_lite_1_0, ka_pal_alloc_cas_lite_1_0_output) \
    E(ccm_3a_2_0, ka_pal_compute_ccm_3a_2_0, ka_pal_set_output_defaults_ccm_3a_2_0, \
      ka_pal_set_output_disabled_ccm_3a_2_0, ka_pal_alloc_ccm_3a_2_0_output) \
    E(comp_spliter, ka_pal_compute_comp_spliter, ka_pal_set_output_defaults_comp_spliter, \
      ka_pal_set_output_disabled_comp_spliter, ka_pal_alloc_comp_spliter_output) \
    E(compand_1_0, ka_pal_compute_compand_1_0, ka_pal_set_output_defaults_compand_1_0, \
      ka_pal_set_output_disabled_compand_1_0, ka_pal_alloc_compand_1_0_output) \
    E(compression, ka_pal_compute_compression, ka_pal_set_output_defaults_compression, \
      ka_pal_set_output_disabled_compression, ka_pal_alloc_compression_output) \
    E(crop_sis, ka_pal_compute_crop_sis, ka_pal_set_output_defaults_crop_sis, ka_pal_set_output_disabled_crop_sis, \
      ka_pal_alloc_crop_sis_output) \
    E(cvt_1_0, ka_pal_compute_cvt_1_0, ka_pal_set_output_defaults_cvt_1_0, ka_pal_set_output_disabled_cvt_1_0, \
      ka_pal_alloc_cvt_1_0_output) \
    E(debug_info, ka_pal_compute_debug_info, ka_pal_set_output_defaults_debug_info, \
      ka_pal_set_output_disabled_debug_info, ka_pal_alloc_debug_info_output) \
    E(decompand_1_0, ka_pal_compute_decompand_1_0, ka_pal_set_output_defaults_decompand_1_0, \
      ka_pal_set_output_disabled_decompand_1_0, ka_pal_alloc_decompand_1_0_output) \
    E(decompression, ka_pal_compute_decompression, ka_pal_set_output_defaults_decompression, \
      ka_pal_set_output_disabled_decompression, ka_pal_alloc_decompression_output) \
    E(dehaze_1_0, ka_pal_compute_dehaze_1_0, ka_pal_set_output_defaults_dehaze_1_0, \
      ka_pal_set_output_disabled_dehaze_1_0, ka_pal_alloc_dehaze_1_0_output) \
    E(dma_cropper_dp, ka_pal_compute_dma_cropper_dp, ka_pal_set_output_defaults_dma_cropper_dp, \
      ka_pal_set_output_disabled_dma_cropper_dp, ka_pal_alloc_dma_cropper_dp_output) \
    E(dma_cropper_mp, ka_pal_compute_dma_cropper_mp, ka_pal_set_output_defaults_dma_cropper_mp, \
      ka_pal_set_output_disabled_dma_cropper_mp, ka_pal_alloc_dma_cropper_mp_output) \
    E(dma_cropper_ppp, ka_pal_compute_dma_cropper_ppp, ka_pal_set_output_defaults_dma_cropper_ppp, \
      ka_pal_set_output_disabled_dma_cropper_ppp, ka_pal_alloc_dma_cropper_ppp_output) \
    E(dol_1_0, ka_pal_compute_dol_1_0, ka_pal_set_output_defaults_dol_1_0, ka_pal_set_output_disabled_dol_1_0, \
      ka_pal_alloc_dol_1_0_output) \
    E(dol_2_0, ka_pal_compute_dol_2_0, ka_pal_set_output_defaults_dol_2_0, ka_pal_set_output_disabled_dol_2_0, \
      ka_pal_alloc_dol_2_0_output) \
    E(dol_lite_1_0, ka_pal_compute_dol_lite_1_0, ka_pal_set_output_defaults_dol_lite_1_0, \
      ka_pal_set_output_disabled_dol_lite_1_0, ka_pal_alloc_dol_lite_1_0_output) \
    E(dol_lite_1_1, ka_pal_compute_dol_lite_1_1, ka_pal_set_output_defaults_dol_lite_1_1, \
      ka_pal_set_output_disabled_dol_lite_1_1, ka_pal_alloc_dol_lite_1_1_output) \
    E(dol_mapper, ka_pal_compute_dol_mapper, ka_pal_set_output_defaults_dol_mapper, \
      ka_pal_set_output_disabled_dol_mapper, ka_pal_alloc_dol_mapper_output) \
    E(dol_parser, ka_pal_compute_dol_parser, ka_pal_set_output_defaults_dol_parser, \
      ka_pal_set_output_disabled_dol_parser, ka_pal_alloc_dol_parser_output) \
    E(dpc_1_1, ka_pal_compute_dpc_1_1, ka_pal_set_output_defaults_dpc_1_1, ka_pal_set_output_disabled_dpc_1_1, \
      ka_pal_alloc_dpc_1_1_output) \
    E(dpc_1_3, ka_pal_compute_dpc_1_3, ka_pal_set_output_defaults_dpc_1_3, ka_pal_set_output_disabled_dpc_1_3, \
      ka_pal_alloc_dpc_1_3_output) \
    E(dpc_2_0, ka_pal_compute_dpc_2_0, ka_pal_set_output_defaults_dpc_2_0, ka_pal_set_output_disabled_dpc_2_0, \
      ka_pal_alloc_dpc_2_0_output) \
    E(drc_1, ka_pal_compute_drc_1, ka_pal_set_output_defaults_drc_1, ka_pal_set_output_disabled_drc_1, \
      ka_pal_alloc_drc_1_output) \
    E(drc_2, ka_pal_compute_drc_2, ka_pal_set_output_defaults_drc_2, ka_pal_set_output_disabled_drc_2, \
      ka_pal_alloc_drc_2_output) \
    E(ds_dynamic, ka_pal_compute_ds_dynamic, ka_pal_set_output_defaults_ds_dynamic, \
      ka_pal_set_output_disabled_ds_dynamic, ka_pal_alloc_ds_dynamic_output) \
    E(dvsstatistics_2, ka_pal_compute_dvsstatistics_2, ka_pal_set_output_defaults_dvsstatistics_2, \
      ka_pal_set_output_disabled_dvsstatistics_2, ka_pal_alloc_dvsstatistics_2_output) \
    E(espa_1_0, ka_pal_compute_espa_1_0, ka_pal_set_output_defaults_espa_1_0, ka_pal_set_output_disabled_espa_1_0, \
      ka_pal_alloc_espa_1_0_output) \
    E(espa_1_1, ka_pal_compute_espa_1_1, ka_pal_set_output_defaults_espa_1_1, ka_pal_set_output_disabled_espa_1_1, \
      ka_pal_alloc_espa_1_1_output) \
    E(espa_isa_bayer_a, ka_pal_compute_espa_isa_bayer_a, ka_pal_set_output_defaults_espa_isa_bayer_a, \
      ka_pal_set_output_disabled_espa_isa_bayer_a, ka_pal_alloc_espa_isa_bayer_a_output) \
    E(espa_isa_ir_md, ka_pal_compute_espa_isa_ir_md, ka_pal_set_output_defaults_espa_isa_ir_md, \
      ka_pal_set_output_disabled_espa_isa_ir_md, ka_pal_alloc_espa_isa_ir_md_output) \
    E(espa_isa_sis_a, ka_pal_compute_espa_isa_sis_a, ka_pal_set_output_defaults_espa_isa_sis_a, \
      ka_pal_set_output_disabled_espa_isa_sis_a, ka_pal_alloc_espa_isa_sis_a_output) \
    E(espa_isa_sis_b, ka_pal_compute_espa_isa_sis_b, ka_pal_set_output_defaults_espa_isa_sis_b, \
      ka_pal_set_output_disabled_espa_isa_sis_b, ka_pal_alloc_espa_isa_sis_b_output) \
    E(espa_isa_wb, ka_pal_compute_espa_isa_wb, ka_pal_set_output_defaults_espa_isa_wb, \
      ka_pal_set_output_disabled_espa_isa_wb, ka_pal_alloc_espa_isa_wb_output) \
    E(espa_isa_yuv_a, ka_pal_compute_espa_isa_yuv_a, ka_pal_set_output_defaults_espa_isa_yuv_a, \
      ka_pal_set_output_disabled_espa_isa_yuv_a, ka_pal_alloc_espa_isa_yuv_a_output) \
    E(espa_isa_yuv_b, ka_pal_compute_espa_isa_yuv_b, ka_pal_set_output_defaults_espa_isa_yuv_b, \
      ka_pal_set_output_disabled_espa_isa_yuv_b, ka_pal_alloc_espa_isa_yuv_b_output) \
    E(espa_isa_yuv_c, ka_pal_compute_espa_isa_yuv_c, ka_pal_set_output_defaults_espa_isa_yuv_c, \
      ka_pal_set_output_disabled_espa_isa_yuv_c, ka_pal_alloc_espa_isa_yuv_c_output) \
    E(espa_psa_1, ka_pal_compute_espa_psa_1, ka_pal_set_output_defaults_espa_psa_1, \
      ka_pal_set_output_disabled_espa_psa_1, ka_pal_alloc_espa_psa_1_output) \
    E(espa_psa_4, ka_pal_compute_espa_psa_4, ka_pal_set_output_defaults_espa_psa_4, \
      ka_pal_set_output_disabled_espa_psa_4, ka_pal_alloc_espa_psa_4_output) \
    E(espa_psa_5, ka_pal_compute_espa_psa_5, ka_pal_set_output_defaults_espa_psa_5, \
      ka_pal_set_output_disabled_espa_psa_5, ka_pal_alloc_espa_psa_5_output) \
    E(espa_psa_c, ka_pal_compute_espa_psa_c, ka_pal_set_output_defaults_espa_psa_c, \
      ka_pal_set_output_disabled_espa_psa_c, ka_pal_alloc_espa_psa_c_output) \
    E(espa_psa_d, ka_pal_compute_espa_psa_d, ka_pal_set_output_defaults_espa_psa_d, \
      ka_pal_set_output_disabled_espa_psa_d, ka_pal_alloc_espa_psa_d_output) \
    E(espa_psa_e, ka_pal_compute_espa_psa_e, ka_pal_set_output_defaults_espa_psa_e, \
      ka_pal_set_output_disabled_espa_psa_e, ka_pal_alloc_espa_psa_e_output) \
    E(espa_psa_f, ka_pal_compute_espa_psa_f, ka_pal_set_output_defaults_espa_psa_f, \
      ka_pal_set_output_disabled_espa_psa_f, ka_pal_alloc_espa_psa_f_output) \
    E(espa_psa_g, ka_pal_compute_espa_psa_g, ka_pal_set_output_defaults_espa_psa_g, \
      ka_pal_set_output_disabled_espa_psa_g, ka_pal_alloc_espa_psa_g_output) \
    E(espa_psa_h, ka_pal_compute_espa_psa_h, ka_pal_set_output_defaults_espa_psa_h, \
      ka_pal_set_output_disabled_espa_psa_h, ka_pal_alloc_espa_psa_h_output) \
    E(exy, ka_pal_compute_exy, ka_pal_set_output_defaults_exy, ka_pal_set_output_disabled_exy, \
      ka_pal_alloc_exy_output) \
    E(fr_grid_1_0, ka_pal_compute_fr_grid_1_0, ka_pal_set_output_defaults_fr_grid_1_0, \
      ka_pal_set_output_disabled_fr_grid_1_0, ka_pal_alloc_fr_grid_1_0_output) \
    E(gammastar_1, ka_pal_compute_gammastar_1, ka_pal_set_output_defaults_gammastar_1, \
      ka_pal_set_output_disabled_gammastar_1, ka_pal_alloc_gammastar_1_output) \
    E(gammatm_v3, ka_pal_compute_gammatm_v3, ka_pal_set_output_defaults_gammatm_v3, \
      ka_pal_set_output_disabled_gammatm_v3, ka_pal_alloc_gammatm_v3_output) \
    E(gd_dpc_2_1, ka_pal_compute_gd_dpc_2_1, ka_pal_set_output_defaults_gd_dpc_2_1, \
      ka_pal_set_output_disabled_gd_dpc_2_1, ka_pal_alloc_gd_dpc_2_1_output) \
    E(gdc3, ka_pal_compute_gdc3, ka_pal_set_output_defaults_gdc3, ka_pal_set_output_disabled_gdc3, \
      ka_pal_alloc_gdc3_output) \
    E(gdc3_1, ka_pal_compute_gdc3_1, ka_pal_set_output_defaults_gdc3_1, ka_pal_set_output_disabled_gdc3_1, \
      ka_pal_alloc_gdc3_1_output) \
    E(gdc3_1_1, ka_pal_compute_gdc3_1_1, ka_pal_set_output_defaults_gdc3_1_1, ka_pal_set_output_disabled_gdc3_1_1, \
      ka_pal_alloc_gdc3_1_1_output) \
    E(gdc4_2, ka_pal_compute_gdc4_2, ka_pal_set_output_defaults_gdc4_2, ka_pal_set_output_disabled_gdc4_2, \
      ka_pal_alloc_gdc4_2_output) \
    E(gdc5, ka_pal_compute_gdc5, ka_pal_set_output_defaults_gdc5, ka_pal_set_output_disabled_gdc5, \
      ka_pal_alloc_gdc5_output) \
    E(gdc7, ka_pal_compute_gdc7, ka_pal_set_output_defaults_gdc7, ka_pal_set_output_disabled_gdc7, \
      ka_pal_alloc_gdc7_output) \
    E(glim_1_0, ka_pal_compute_glim_1_0, ka_pal_set_output_defaults_glim_1_0, ka_pal_set_output_disabled_glim_1_0, \
      ka_pal_alloc_glim_1_0_output) \
    E(glim_2_0, ka_pal_compute_glim_2_0, ka_pal_set_output_defaults_glim_2_0, ka_pal_set_output_disabled_glim_2_0, \
      ka_pal_alloc_glim_2_0_output) \
    E(gltm_1_0, ka_pal_compute_gltm_1_0, ka_pal_set_output_defaults_gltm_1_0, ka_pal_set_output_disabled_gltm_1_0, \
      ka_pal_alloc_gltm_1_0_output) \
    E(gltm_2_0, ka_pal_compute_gltm_2_0, ka_pal_set_output_defaults_gltm_2_0, ka_pal_set_output_disabled_gltm_2_0, \
      ka_pal_alloc_gltm_2_0_output) \
    E(gmv_statistics_1_0, ka_pal_compute_gmv_statistics_1_0, ka_pal_set_output_defaults_gmv_statistics_1_0, \
      ka_pal_set_output_disabled_gmv_statistics_1_0, ka_pal_alloc_gmv_statistics_1_0_output) \
    E(hdr_blc_1, ka_pal_compute_hdr_blc_1, ka_pal_set_output_defaults_hdr_blc_1, \
      ka_pal_set_output_disabled_hdr_blc_1, ka_pal_alloc_hdr_blc_1_output) \
    E(hdr_pwldecomp_1, ka_pal_compute_hdr_pwldecomp_1, ka_pal_set_output_defaults_hdr_pwldecomp_1, \
      ka_pal_set_output_disabled_hdr_pwldecomp_1, ka_pal_alloc_hdr_pwldecomp_1_output) \
    E(hdr_sqrtcomp_2, ka_pal_compute_hdr_sqrtcomp_2, ka_pal_set_output_defaults_hdr_sqrtcomp_2, \
      ka_pal_set_output_disabled_hdr_sqrtcomp_2, ka_pal_alloc_hdr_sqrtcomp_2_output) \
    E(hdr_sqrtcomp_3, ka_pal_compute_hdr_sqrtcomp_3, ka_pal_set_output_defaults_hdr_sqrtcomp_3, \
      ka_pal_set_output_disabled_hdr_sqrtcomp_3, ka_pal_alloc_hdr_sqrtcomp_3_output) \
    E(hdr_stitch_1w, ka_pal_compute_hdr_stitch_1w, ka_pal_set_output_defaults_hdr_stitch_1w, \
      ka_pal_set_output_disabled_hdr_stitch_1w, ka_pal_alloc_hdr_stitch_1w_output) \
    E(hdr_wb_1, ka_pal_compute_hdr_wb_1, ka_pal_set_output_defaults_hdr_wb_1, ka_pal_set_output_disabled_hdr_wb_1, \
      ka_pal_alloc_hdr_wb_1_output) \
    E(hdrstats_1, ka_pal_compute_hdrstats_1, ka_pal_set_output_defaults_hdrstats_1, \
      ka_pal_set_output_disabled_hdrstats_1, ka_pal_alloc_hdrstats_1_output) \
    E(input_system_drainer, ka_pal_compute_input_system_drainer, ka_pal_set_output_defaults_input_system_drainer, \
      ka_pal_set_output_disabled_input_system_drainer, ka_pal_alloc_input_system_drainer_output) \
    E(io_buffer, ka_pal_compute_io_buffer, ka_pal_set_output_defaults_io_buffer, \
      ka_pal_set_output_disabled_io_buffer, ka_pal_alloc_io_buffer_output) \
    E(io_buffer_1_1, ka_pal_compute_io_buffer_1_1, ka_pal_set_output_defaults_io_buffer_1_1, \
      ka_pal_set_output_disabled_io_buffer_1_1, ka_pal_alloc_io_buffer_1_1_output) \
    E(irs_1_0, ka_pal_compute_irs_1_0, ka_pal_set_output_defaults_irs_1_0, ka_pal_set_output_disabled_irs_1_0, \
      ka_pal_alloc_irs_1_0_output) \
    E(lca_1_0, ka_pal_compute_lca_1_0, ka_pal_set_output_defaults_lca_1_0, ka_pal_set_output_disabled_lca_1_0, \
      ka_pal_alloc_lca_1_0_output) \
    E(ldr_blc_1, ka_pal_compute_ldr_blc_1, ka_pal_set_output_defaults_ldr_blc_1, \
      ka_pal_set_output_disabled_ldr_blc_1, ka_pal_alloc_ldr_blc_1_output) \
    E(ldr_wb_1, ka_pal_compute_ldr_wb_1, ka_pal_set_output_defaults_ldr_wb_1, ka_pal_set_output_disabled_ldr_wb_1, \
      ka_pal_alloc_ldr_wb_1_output) \
    E(linearization2_0, ka_pal_compute_linearization2_0, ka_pal_set_output_defaults_linearization2_0, \
      ka_pal_set_output_disabled_linearization2_0, ka_pal_alloc_linearization2_0_output) \
    E(linearization2_0_b, ka_pal_compute_linearization2_0_b, ka_pal_set_output_defaults_linearization2_0_b, \
      ka_pal_set_output_disabled_linearization2_0_b, ka_pal_alloc_linearization2_0_b_output) \
    E(linearization2_0_c, ka_pal_compute_linearization2_0_c, ka_pal_set_output_defaults_linearization2_0_c, \
      ka_pal_set_output_disabled_linearization2_0_c, ka_pal_alloc_linearization2_0_c_output) \
    E(linearization2hdr, ka_pal_compute_linearization2hdr, ka_pal_set_output_defaults_linearization2hdr, \
      ka_pal_set_output_disabled_linearization2hdr, ka_pal_alloc_linearization2hdr_output) \
    E(linearizationdg_dss, ka_pal_compute_linearizationdg_dss, ka_pal_set_output_defaults_linearizationdg_dss, \
      ka_pal_set_output_disabled_linearizationdg_dss, ka_pal_alloc_linearizationdg_dss_output) \
    E(linearizationwb_dss, ka_pal_compute_linearizationwb_dss, ka_pal_set_output_defaults_linearizationwb_dss, \
      ka_pal_set_output_disabled_linearizationwb_dss, ka_pal_alloc_linearizationwb_dss_output) \
    E(lossycomp_1_0, ka_pal_compute_lossycomp_1_0, ka_pal_set_output_defaults_lossycomp_1_0, \
      ka_pal_set_output_disabled_lossycomp_1_0, ka_pal_alloc_lossycomp_1_0_output) \
    E(lossydecomp_1_0, ka_pal_compute_lossydecomp_1_0, ka_pal_set_output_defaults_lossydecomp_1_0, \
      ka_pal_set_output_disabled_lossydecomp_1_0, ka_pal_alloc_lossydecomp_1_0_output) \
    E(lsc_1_1, ka_pal_compute_lsc_1_1, ka_pal_set_output_defaults_lsc_1_1, ka_pal_set_output_disabled_lsc_1_1, \
      ka_pal_alloc_lsc_1_1_output) \
    E(lsc_1_2, ka_pal_compute_lsc_1_2, ka_pal_set_output_defaults_lsc_1_2, ka_pal_set_output_disabled_lsc_1_2, \
      ka_pal_alloc_lsc_1_2_output) \
    E(ltm_cd_1_0, ka_pal_compute_ltm_cd_1_0, ka_pal_set_output_defaults_ltm_cd_1_0, \
      ka_pal_set_output_disabled_ltm_cd_1_0, ka_pal_alloc_ltm_cd_1_0_output) \
    E(ltm_de_gamma_1_0, ka_pal_compute_ltm_de_gamma_1_0, ka_pal_set_output_defaults_ltm_de_gamma_1_0, \
      ka_pal_set_output_disabled_ltm_de_gamma_1_0, ka_pal_alloc_ltm_de_gamma_1_0_output) \
    E(ltm_fd_1_0, ka_pal_compute_ltm_fd_1_0, ka_pal_set_output_defaults_ltm_fd_1_0, \
      ka_pal_set_output_disabled_ltm_fd_1_0, ka_pal_alloc_ltm_fd_1_0_output) \
    E(ltm_vrt_ctrl, ka_pal_compute_ltm_vrt_ctrl, ka_pal_set_output_defaults_ltm_vrt_ctrl, \
      ka_pal_set_output_disabled_ltm_vrt_ctrl, ka_pal_alloc_ltm_vrt_ctrl_output) \
    E(mas, ka_pal_compute_mas, ka_pal_set_output_defaults_mas, ka_pal_set_output_disabled_mas, \
      ka_pal_alloc_mas_output) \
    E(mrc_1_0, ka_pal_compute_mrc_1_0, ka_pal_set_output_defaults_mrc_1_0, ka_pal_set_output_disabled_mrc_1_0, \
      ka_pal_alloc_mrc_1_0_output) \
    E(norm_lin_dss, ka_pal_compute_norm_lin_dss, ka_pal_set_output_defaults_norm_lin_dss, \
      ka_pal_set_output_disabled_norm_lin_dss, ka_pal_alloc_norm_lin_dss_output) \
    E(nrf_6_00, ka_pal_compute_nrf_6_00, ka_pal_set_output_defaults_nrf_6_00, ka_pal_set_output_disabled_nrf_6_00, \
      ka_pal_alloc_nrf_6_00_output) \
    E(nv12reader, ka_pal_compute_nv12reader, ka_pal_set_output_defaults_nv12reader, \
      ka_pal_set_output_disabled_nv12reader, ka_pal_alloc_nv12reader_output) \
    E(nv12writer, ka_pal_compute_nv12writer, ka_pal_set_output_defaults_nv12writer, \
      ka_pal_set_output_disabled_nv12writer, ka_pal_alloc_nv12writer_output) \
    E(ofa_1_dp, ka_pal_compute_ofa_1_dp, ka_pal_set_output_defaults_ofa_1_dp, ka_pal_set_output_disabled_ofa_1_dp, \
      ka_pal_alloc_ofa_1_dp_output) \
    E(ofa_1_mp, ka_pal_compute_ofa_1_mp, ka_pal_set_output_defaults_ofa_1_mp, ka_pal_set_output_disabled_ofa_1_mp, \
      ka_pal_alloc_ofa_1_mp_output) \
    E(ofa_1_ppp, ka_pal_compute_ofa_1_ppp, ka_pal_set_output_defaults_ofa_1_ppp, \
      ka_pal_set_output_disabled_ofa_1_ppp, ka_pal_alloc_ofa_1_ppp_output) \
    E(ofa_2_dp, ka_pal_compute_ofa_2_dp, ka_pal_set_output_defaults_ofa_2_dp, ka_pal_set_output_disabled_ofa_2_dp, \
      ka_pal_alloc_ofa_2_dp_output) \
    E(ofa_2_mp, ka_pal_compute_ofa_2_mp, ka_pal_set_output_defaults_ofa_2_mp, ka_pal_set_output_disabled_ofa_2_mp, \
      ka_pal_alloc_ofa_2_mp_output) \
    E(ofa_2_ppp, ka_pal_compute_ofa_2_ppp, ka_pal_set_output_defaults_ofa_2_ppp, \
      ka_pal_set_output_disabled_ofa_2_ppp, ka_pal_alloc_ofa_2_ppp_output) \
    E(outputscaler_2_0, ka_pal_compute_outputscaler_2_0, ka_pal_set_output_defaults_outputscaler_2_0, \
      ka_pal_set_output_disabled_outputscaler_2_0, ka_pal_alloc_outputscaler_2_0_output) \
    E(packer_isa_bayer_a, ka_pal_compute_packer_isa_bayer_a, ka_pal_set_output_defaults_packer_isa_bayer_a, \
      ka_pal_set_output_disabled_packer_isa_bayer_a, ka_pal_alloc_packer_isa_bayer_a_output) \
    E(packer_isa_yuv_a, ka_pal_compute_packer_isa_yuv_a, ka_pal_set_output_defaults_packer_isa_yuv_a, \
      ka_pal_set_output_disabled_packer_isa_yuv_a, ka_pal_alloc_packer_isa_yuv_a_output) \
    E(packer_isa_yuv_b, ka_pal_compute_packer_isa_yuv_b, ka_pal_set_output_defaults_packer_isa_yuv_b, \
      ka_pal_set_output_disabled_packer_isa_yuv_b, ka_pal_alloc_packer_isa_yuv_b_output) \
    E(packer_isa_yuv_c, ka_pal_compute_packer_isa_yuv_c, ka_pal_set_output_defaults_packer_isa_yuv_c, \
      ka_pal_set_output_disabled_packer_isa_yuv_c, ka_pal_alloc_packer_isa_yuv_c_output) \
    E(padder_bayer_a, ka_pal_compute_padder_bayer_a, ka_pal_set_output_defaults_padder_bayer_a, \
      ka_pal_set_output_disabled_padder_bayer_a, ka_pal_alloc_padder_bayer_a_output) \
    E(padder_yuv_a, ka_pal_compute_padder_yuv_a, ka_pal_set_output_defaults_padder_yuv_a, \
      ka_pal_set_output_disabled_padder_yuv_a, ka_pal_alloc_padder_yuv_a_output) \
    E(padder_yuv_b, ka_pal_compute_padder_yuv_b, ka_pal_set_output_defaults_padder_yuv_b, \
      ka_pal_set_output_disabled_padder_yuv_b, ka_pal_alloc_padder_yuv_b_output) \
    E(padder_yuv_c, ka_pal_compute_padder_yuv_c, ka_pal_set_output_defaults_padder_yuv_c, \
      ka_pal_set_output_disabled_padder_yuv_c, ka_pal_alloc_padder_yuv_c_output) \
    E(pafstatistics_1, ka_pal_compute_pafstatistics_1, ka_pal_set_output_defaults_pafstatistics_1, \
      ka_pal_set_output_disabled_pafstatistics_1, ka_pal_alloc_pafstatistics_1_output) \
    E(pafstatistics_1_1, ka_pal_compute_pafstatistics_1_1, ka_pal_set_output_defaults_pafstatistics_1_1, \
      ka_pal_set_output_disabled_pafstatistics_1_1, ka_pal_alloc_pafstatistics_1_1_output) \
    E(pafstatistics_1_2, ka_pal_compute_pafstatistics_1_2, ka_pal_set_output_defaults_pafstatistics_1_2, \
      ka_pal_set_output_disabled_pafstatistics_1_2, ka_pal_alloc_pafstatistics_1_2_output) \
    E(pext_1_0, ka_pal_compute_pext_1_0, ka_pal_set_output_defaults_pext_1_0, ka_pal_set_output_disabled_pext_1_0, \
      ka_pal_alloc_pext_1_0_output) \
    E(pix_crop_ir_md, ka_pal_compute_pix_crop_ir_md, ka_pal_set_output_defaults_pix_crop_ir_md, \
      ka_pal_set_output_disabled_pix_crop_ir_md, ka_pal_alloc_pix_crop_ir_md_output) \
    E(pixcomp_1_0, ka_pal_compute_pixcomp_1_0, ka_pal_set_output_defaults_pixcomp_1_0, \
      ka_pal_set_output_disabled_pixcomp_1_0, ka_pal_alloc_pixcomp_1_0_output) \
    E(pixelformatter, ka_pal_compute_pixelformatter, ka_pal_set_output_defaults_pixelformatter, \
      ka_pal_set_output_disabled_pixelformatter, ka_pal_alloc_pixelformatter_output) \
    E(pixelformatter_b, ka_pal_compute_pixelformatter_b, ka_pal_set_output_defaults_pixelformatter_b, \
      ka_pal_set_output_disabled_pixelformatter_b, ka_pal_alloc_pixelformatter_b_output) \
    E(pixelformatter_c, ka_pal_compute_pixelformatter_c, ka_pal_set_output_defaults_pixelformatter_c, \
      ka_pal_set_output_disabled_pixelformatter_c, ka_pal_alloc_pixelformatter_c_output) \
    E(pixprecadapter_post_sis, ka_pal_compute_pixprecadapter_post_sis, \
      ka_pal_set_output_defaults_pixprecadapter_post_sis, ka_pal_set_output_disabled_pixprecadapter_post_sis, \
      ka_pal_alloc_pixprecadapter_post_sis_output) \
    E(pixprecadapter_s2v_c, ka_pal_compute_pixprecadapter_s2v_c, ka_pal_set_output_defaults_pixprecadapter_s2v_c, \
      ka_pal_set_output_disabled_pixprecadapter_s2v_c, ka_pal_alloc_pixprecadapter_s2v_c_output) \
    E(pixprecadapter_v2s_4, ka_pal_compute_pixprecadapter_v2s_4, ka_pal_set_output_defaults_pixprecadapter_v2s_4, \
      ka_pal_set_output_disabled_pixprecadapter_v2s_4, ka_pal_alloc_pixprecadapter_v2s_4_output) \
    E(pme_1_0, ka_pal_compute_pme_1_0, ka_pal_set_output_defaults_pme_1_0, ka_pal_set_output_disabled_pme_1_0, \
      ka_pal_alloc_pme_1_0_output) \
    E(pxl_crop_bayer_a, ka_pal_compute_pxl_crop_bayer_a, ka_pal_set_output_defaults_pxl_crop_bayer_a, \
      ka_pal_set_output_disabled_pxl_crop_bayer_a, ka_pal_alloc_pxl_crop_bayer_a_output) \
    E(pxl_crop_psa, ka_pal_compute_pxl_crop_psa, ka_pal_set_output_defaults_pxl_crop_psa, \
      ka_pal_set_output_disabled_pxl_crop_psa, ka_pal_alloc_pxl_crop_psa_output) \
    E(pxl_crop_sis_a, ka_pal_compute_pxl_crop_sis_a, ka_pal_set_output_defaults_pxl_crop_sis_a, \
      ka_pal_set_output_disabled_pxl_crop_sis_a, ka_pal_alloc_pxl_crop_sis_a_output) \
    E(pxl_crop_sis_b, ka_pal_compute_pxl_crop_sis_b, ka_pal_set_output_defaults_pxl_crop_sis_b, \
      ka_pal_set_output_disabled_pxl_crop_sis_b, ka_pal_alloc_pxl_crop_sis_b_output) \
    E(pxl_crop_yuv_a, ka_pal_compute_pxl_crop_yuv_a, ka_pal_set_output_defaults_pxl_crop_yuv_a, \
      ka_pal_set_output_disabled_pxl_crop_yuv_a, ka_pal_alloc_pxl_crop_yuv_a_output) \
    E(pxl_crop_yuv_b, ka_pal_compute_pxl_crop_yuv_b, ka_pal_set_output_defaults_pxl_crop_yuv_b, \
      ka_pal_set_output_disabled_pxl_crop_yuv_b, ka_pal_alloc_pxl_crop_yuv_b_output) \
    E(pxl_crop_yuv_c, ka_pal_compute_pxl_crop_yuv_c, ka_pal_set_output_defaults_pxl_crop_yuv_c, \
      ka_pal_set_output_disabled_pxl_crop_yuv_c, ka_pal_alloc_pxl_crop_yuv_c_output) \
    E(rgb_ir_2_0, ka_pal_compute_rgb_ir_2_0, ka_pal_set_output_defaults_rgb_ir_2_0, \
      ka_pal_set_output_disabled_rgb_ir_2_0, ka_pal_alloc_rgb_ir_2_0_output) \
    E(rgb_ir_2_1, ka_pal_compute_rgb_ir_2_1, ka_pal_set_output_defaults_rgb_ir_2_1, \
      ka_pal_set_output_disabled_rgb_ir_2_1, ka_pal_alloc_rgb_ir_2_1_output) \
    E(rgb_ir_2_1_bbb, ka_pal_compute_rgb_ir_2_1_bbb, ka_pal_set_output_defaults_rgb_ir_2_1_bbb, \
      ka_pal_set_output_disabled_rgb_ir_2_1_bbb, ka_pal_alloc_rgb_ir_2_1_bbb_output) \
    E(rgbs_grid_1_0, ka_pal_compute_rgbs_grid_1_0, ka_pal_set_output_defaults_rgbs_grid_1_0, \
      ka_pal_set_output_disabled_rgbs_grid_1_0, ka_pal_alloc_rgbs_grid_1_0_output) \
    E(rgbs_statistics_1_0, ka_pal_compute_rgbs_statistics_1_0, ka_pal_set_output_defaults_rgbs_statistics_1_0, \
      ka_pal_set_output_disabled_rgbs_statistics_1_0, ka_pal_alloc_rgbs_statistics_1_0_output) \
    E(sc_iefd, ka_pal_compute_sc_iefd, ka_pal_set_output_defaults_sc_iefd, ka_pal_set_output_disabled_sc_iefd, \
      ka_pal_alloc_sc_iefd_output) \
    E(sc_iefd_v2, ka_pal_compute_sc_iefd_v2, ka_pal_set_output_defaults_sc_iefd_v2, \
      ka_pal_set_output_disabled_sc_iefd_v2, ka_pal_alloc_sc_iefd_v2_output) \
    E(sc_outputscaler_dp, ka_pal_compute_sc_outputscaler_dp, ka_pal_set_output_defaults_sc_outputscaler_dp, \
      ka_pal_set_output_disabled_sc_outputscaler_dp, ka_pal_alloc_sc_outputscaler_dp_output) \
    E(sc_outputscaler_dp_1_1, ka_pal_compute_sc_outputscaler_dp_1_1, \
      ka_pal_set_output_defaults_sc_outputscaler_dp_1_1, ka_pal_set_output_disabled_sc_outputscaler_dp_1_1, \
      ka_pal_alloc_sc_outputscaler_dp_1_1_output) \
    E(sc_outputscaler_ppp, ka_pal_compute_sc_outputscaler_ppp, ka_pal_set_output_defaults_sc_outputscaler_ppp, \
      ka_pal_set_output_disabled_sc_outputscaler_ppp, ka_pal_alloc_sc_outputscaler_ppp_output) \
    E(sc_outputscaler_ppp_1_1, ka_pal_compute_sc_outputscaler_ppp_1_1, \
      ka_pal_set_output_defaults_sc_outputscaler_ppp_1_1, ka_pal_set_output_disabled_sc_outputscaler_ppp_1_1, \
      ka_pal_alloc_sc_outputscaler_ppp_1_1_output) \
    E(sc_ylpf, ka_pal_compute_sc_ylpf, ka_pal_set_output_defaults_sc_ylpf, ka_pal_set_output_disabled_sc_ylpf, \
      ka_pal_alloc_sc_ylpf_output) \
    E(sdp_scp, ka_pal_compute_sdp_scp, ka_pal_set_output_defaults_sdp_scp, ka_pal_set_output_disabled_sdp_scp, \
      ka_pal_alloc_sdp_scp_output) \
    E(see, ka_pal_compute_see, ka_pal_set_output_defaults_see, ka_pal_set_output_disabled_see, \
      ka_pal_alloc_see_output) \
    E(see2, ka_pal_compute_see2, ka_pal_set_output_defaults_see2, ka_pal_set_output_disabled_see2, \
      ka_pal_alloc_see2_output) \
    E(sharpening_1_0, ka_pal_compute_sharpening_1_0, ka_pal_set_output_defaults_sharpening_1_0, \
      ka_pal_set_output_disabled_sharpening_1_0, ka_pal_alloc_sharpening_1_0_output) \
    E(sie_vcsc1_1, ka_pal_compute_sie_vcsc1_1, ka_pal_set_output_defaults_sie_vcsc1_1, \
      ka_pal_set_output_disabled_sie_vcsc1_1, ka_pal_alloc_sie_vcsc1_1_output) \
    E(sis_1, ka_pal_compute_sis_1, ka_pal_set_output_defaults_sis_1, ka_pal_set_output_disabled_sis_1, \
      ka_pal_alloc_sis_1_output) \
    E(sis_1_0_a, ka_pal_compute_sis_1_0_a, ka_pal_set_output_defaults_sis_1_0_a, \
      ka_pal_set_output_disabled_sis_1_0_a, ka_pal_alloc_sis_1_0_a_output) \
    E(sis_1_0_b, ka_pal_compute_sis_1_0_b, ka_pal_set_output_defaults_sis_1_0_b, \
      ka_pal_set_output_disabled_sis_1_0_b, ka_pal_alloc_sis_1_0_b_output) \
    E(spa_sis_a, ka_pal_compute_spa_sis_a, ka_pal_set_output_defaults_spa_sis_a, \
      ka_pal_set_output_disabled_spa_sis_a, ka_pal_alloc_spa_sis_a_output) \
    E(stream2mmio, ka_pal_compute_stream2mmio, ka_pal_set_output_defaults_stream2mmio, \
      ka_pal_set_output_disabled_stream2mmio, ka_pal_alloc_stream2mmio_output) \
    E(stream2mmio_b, ka_pal_compute_stream2mmio_b, ka_pal_set_output_defaults_stream2mmio_b, \
      ka_pal_set_output_disabled_stream2mmio_b, ka_pal_alloc_stream2mmio_b_output) \
    E(stream2mmio_c, ka_pal_compute_stream2mmio_c, ka_pal_set_output_defaults_stream2mmio_c, \
      ka_pal_set_output_disabled_stream2mmio_c, ka_pal_alloc_stream2mmio_c_output) \
    E(strm_crop_psa, ka_pal_compute_strm_crop_psa, ka_pal_set_output_defaults_strm_crop_psa, \
      ka_pal_set_output_disabled_strm_crop_psa, ka_pal_alloc_strm_crop_psa_output) \
    E(strm_crop_psa_c, ka_pal_compute_strm_crop_psa_c, ka_pal_set_output_defaults_strm_crop_psa_c, \
      ka_pal_set_output_disabled_strm_crop_psa_c, ka_pal_alloc_strm_crop_psa_c_output) \
    E(strm_crop_psa_d, ka_pal_compute_strm_crop_psa_d, ka_pal_set_output_defaults_strm_crop_psa_d, \
      ka_pal_set_output_disabled_strm_crop_psa_d, ka_pal_alloc_strm_crop_psa_d_output) \
    E(strm_crop_psa_e, ka_pal_compute_strm_crop_psa_e, ka_pal_set_output_defaults_strm_crop_psa_e, \
      ka_pal_set_output_disabled_strm_crop_psa_e, ka_pal_alloc_strm_crop_psa_e_output) \
    E(strm_crop_psa_f, ka_pal_compute_strm_crop_psa_f, ka_pal_set_output_defaults_strm_crop_psa_f, \
      ka_pal_set_output_disabled_strm_crop_psa_f, ka_pal_alloc_strm_crop_psa_f_output) \
    E(strm_crop_psa_g, ka_pal_compute_strm_crop_psa_g, ka_pal_set_output_defaults_strm_crop_psa_g, \
      ka_pal_set_output_disabled_strm_crop_psa_g, ka_pal_alloc_strm_crop_psa_g_output) \
    E(strm_crop_psa_h, ka_pal_compute_strm_crop_psa_h, ka_pal_set_output_defaults_strm_crop_psa_h, \
      ka_pal_set_output_disabled_strm_crop_psa_h, ka_pal_alloc_strm_crop_psa_h_output) \
    E(strm_crop_sis_a, ka_pal_compute_strm_crop_sis_a, ka_pal_set_output_defaults_strm_crop_sis_a, \
      ka_pal_set_output_disabled_strm_crop_sis_a, ka_pal_alloc_strm_crop_sis_a_output) \
    E(strm_crop_sis_b, ka_pal_compute_strm_crop_sis_b, ka_pal_set_output_defaults_strm_crop_sis_b, \
      ka_pal_set_output_disabled_strm_crop_sis_b, ka_pal_alloc_strm_crop_sis_b_output) \
    E(sve_1_0, ka_pal_compute_sve_1_0, ka_pal_set_output_defaults_sve_1_0, ka_pal_set_output_disabled_sve_1_0, \
      ka_pal_alloc_sve_1_0_output) \
    E(sve_1_1, ka_pal_compute_sve_1_1, ka_pal_set_output_defaults_sve_1_1, ka_pal_set_output_disabled_sve_1_1, \
      ka_pal_alloc_sve_1_1_output) \
    E(tm_app, ka_pal_compute_tm_app, ka_pal_set_output_defaults_tm_app, ka_pal_set_output_disabled_tm_app, \
      ka_pal_alloc_tm_app_output) \
    E(tnr_6_0, ka_pal_compute_tnr_6_0, ka_pal_set_output_defaults_tnr_6_0, ka_pal_set_output_disabled_tnr_6_0, \
      ka_pal_alloc_tnr_6_0_output) \
    E(tnr_scale_1_0, ka_pal_compute_tnr_scale_1_0, ka_pal_set_output_defaults_tnr_scale_1_0, \
      ka_pal_set_output_disabled_tnr_scale_1_0, ka_pal_alloc_tnr_scale_1_0_output) \
    E(tnr5_21, ka_pal_compute_tnr5_21, ka_pal_set_output_defaults_tnr5_21, ka_pal_set_output_disabled_tnr5_21, \
      ka_pal_alloc_tnr5_21_output) \
    E(tnr5_22, ka_pal_compute_tnr5_22, ka_pal_set_output_defaults_tnr5_22, ka_pal_set_output_disabled_tnr5_22, \
      ka_pal_alloc_tnr5_22_output) \
    E(tnr5_25, ka_pal_compute_tnr5_25, ka_pal_set_output_defaults_tnr5_25, ka_pal_set_output_disabled_tnr5_25, \
      ka_pal_alloc_tnr5_25_output) \
    E(tnr5_3, ka_pal_compute_tnr5_3, ka_pal_set_output_defaults_tnr5_3, ka_pal_set_output_disabled_tnr5_3, \
      ka_pal_alloc_tnr5_3_output) \
    E(tnr5_3_1, ka_pal_compute_tnr5_3_1, ka_pal_set_output_defaults_tnr5_3_1, ka_pal_set_output_disabled_tnr5_3_1, \
      ka_pal_alloc_tnr5_3_1_output) \
    E(tnr7_bc_1_0, ka_pal_compute_tnr7_bc_1_0, ka_pal_set_output_defaults_tnr7_bc_1_0, \
      ka_pal_set_output_disabled_tnr7_bc_1_0, ka_pal_alloc_tnr7_bc_1_0_output) \
    E(tnr7_bc_1_1, ka_pal_compute_tnr7_bc_1_1, ka_pal_set_output_defaults_tnr7_bc_1_1, \
      ka_pal_set_output_disabled_tnr7_bc_1_1, ka_pal_alloc_tnr7_bc_1_1_output) \
    E(tnr7_blend_1_0, ka_pal_compute_tnr7_blend_1_0, ka_pal_set_output_defaults_tnr7_blend_1_0, \
      ka_pal_set_output_disabled_tnr7_blend_1_0, ka_pal_alloc_tnr7_blend_1_0_output) \
    E(tnr7_cme_1_0, ka_pal_compute_tnr7_cme_1_0, ka_pal_set_output_defaults_tnr7_cme_1_0, \
      ka_pal_set_output_disabled_tnr7_cme_1_0, ka_pal_alloc_tnr7_cme_1_0_output) \
    E(tnr7_ims_1_0, ka_pal_compute_tnr7_ims_1_0, ka_pal_set_output_defaults_tnr7_ims_1_0, \
      ka_pal_set_output_disabled_tnr7_ims_1_0, ka_pal_alloc_tnr7_ims_1_0_output) \
    E(tnr7_ims_1_1, ka_pal_compute_tnr7_ims_1_1, ka_pal_set_output_defaults_tnr7_ims_1_1, \
      ka_pal_set_output_disabled_tnr7_ims_1_1, ka_pal_alloc_tnr7_ims_1_1_output) \
    E(tnr7_mc_1_0, ka_pal_compute_tnr7_mc_1_0, ka_pal_set_output_defaults_tnr7_mc_1_0, \
      ka_pal_set_output_disabled_tnr7_mc_1_0, ka_pal_alloc_tnr7_mc_1_0_output) \
    E(tnr7_rme_1_0, ka_pal_compute_tnr7_rme_1_0, ka_pal_set_output_defaults_tnr7_rme_1_0, \
      ka_pal_set_output_disabled_tnr7_rme_1_0, ka_pal_alloc_tnr7_rme_1_0_output) \
    E(tnr7_spatial_1_0, ka_pal_compute_tnr7_spatial_1_0, ka_pal_set_output_defaults_tnr7_spatial_1_0, \
      ka_pal_set_output_disabled_tnr7_spatial_1_0, ka_pal_alloc_tnr7_spatial_1_0_output) \
    E(tvs_1_0, ka_pal_compute_tvs_1_0, ka_pal_set_output_defaults_tvs_1_0, ka_pal_set_output_disabled_tvs_1_0, \
      ka_pal_alloc_tvs_1_0_output) \
    E(upscaler_1_0, ka_pal_compute_upscaler_1_0, ka_pal_set_output_defaults_upscaler_1_0, \
      ka_pal_set_output_disabled_upscaler_1_0, ka_pal_alloc_upscaler_1_0_output) \
    E(vcr_3_1, ka_pal_compute_vcr_3_1, ka_pal_set_output_defaults_vcr_3_1, ka_pal_set_output_disabled_vcr_3_1, \
      ka_pal_alloc_vcr_3_1_output) \
    E(vcr3, ka_pal_compute_vcr3, ka_pal_set_output_defaults_vcr3, ka_pal_set_output_disabled_vcr3, \
      ka_pal_alloc_vcr3_output) \
    E(vcsc_2_0, ka_pal_compute_vcsc_2_0, ka_pal_set_output_defaults_vcsc_2_0, ka_pal_set_output_disabled_vcsc_2_0, \
      ka_pal_alloc_vcsc_2_0_output) \
    E(vertical_padding_1_0, ka_pal_compute_vertical_padding_1_0, ka_pal_set_output_defaults_vertical_padding_1_0, \
      ka_pal_set_output_disabled_vertical_padding_1_0, ka_pal_alloc_vertical_padding_1_0_output) \
    E(vltm_1_0, ka_pal_compute_vltm_1_0, ka_pal_set_output_defaults_vltm_1_0, ka_pal_set_output_disabled_vltm_1_0, \
      ka_pal_alloc_vltm_1_0_output) \
    E(wb_1_1, ka_pal_compute_wb_1_1, ka_pal_set_output_defaults_wb_1_1, ka_pal_set_output_disabled_wb_1_1, \
      ka_pal_alloc_wb_1_1_output) \
    E(wb_sis, ka_pal_compute_wb_sis, ka_pal_set_output_defaults_wb_sis, ka_pal_set_output_disabled_wb_sis, \
      ka_pal_alloc_wb_sis_output) \
    E(x2i_md_1_0, ka_pal_compute_x2i_md_1_0, ka_pal_set_output_defaults_x2i_md_1_0, \
      ka_pal_set_output_disabled_x2i_md_1_0, ka_pal_alloc_x2i_md_1_0_output) \
    E(xnr_5_1, ka_pal_compute_xnr_5_1, ka_pal_set_output_defaults_xnr_5_1, ka_pal_set_output_disabled_xnr_5_1, \
      ka_pal_alloc_xnr_5_1_output) \
    E(xnr_5_2, ka_pal_compute_xnr_5_2, ka_pal_set_output_defaults_xnr_5_2, ka_pal_set_output_disabled_xnr_5_2, \
      ka_pal_alloc_xnr_5_2_output) \
    E(xnr_dss, ka_pal_compute_xnr_dss, ka_pal_set_output_defaults_xnr_dss, ka_pal_set_output_disabled_xnr_dss, \
      ka_pal_alloc_xnr_dss_output)

// I(k, ka_pal_<k>_input, ka_pal_validate_input_<k>, ka_pal_set_input_defaults_<k>, ka_pal_set_<k>_input)
#define KA_PAL_INPUT_NAMES(I) \
    I(acm_lut, ka_pal_acm_lut_input, ka_pal_validate_input_acm_lut, ka_pal_set_input_defaults_acm_lut, \
      ka_pal_set_acm_lut_input) \
    I(acm, ka_pal_acm_input, ka_pal_validate_input_acm, ka_pal_set_input_defaults_acm, ka_pal_set_acm_input) \
    I(af_y_blending, ka_pal_af_y_blending_input, ka_pal_validate_input_af_y_blending, \
      ka_pal_set_input_defaults_af_y_blending, ka_pal_set_af_y_blending_input) \
    I(vyr_applycorrection, ka_pal_vyr_applycorrection_input, ka_pal_validate_input_vyr_applycorrection, \
      ka_pal_set_input_defaults_vyr_applycorrection, ka_pal_set_vyr_applycorrection_input) \
    I(awb_grid, ka_pal_awb_grid_input, ka_pal_validate_input_awb_grid, ka_pal_set_input_defaults_awb_grid, \
      ka_pal_set_awb_grid_input) \
    I(b2i_bnr, ka_pal_b2i_bnr_input, ka_pal_validate_input_b2i_bnr, ka_pal_set_input_defaults_b2i_bnr, \
      ka_pal_set_b2i_bnr_input) \
    I(b2i_dm, ka_pal_b2i_dm_input, ka_pal_validate_input_b2i_dm, ka_pal_set_input_defaults_b2i_dm, \
      ka_pal_set_b2i_dm_input) \
    I(b2i_ds_1_0_0, ka_pal_b2i_ds_1_0_0_input, ka_pal_validate_input_b2i_ds_1_0_0, \
      ka_pal_set_input_defaults_b2i_ds_1_0_0, ka_pal_set_b2i_ds_1_0_0_input) \
    I(b2i_ds_1_0_1, ka_pal_b2i_ds_1_0_1_input, ka_pal_validate_input_b2i_ds_1_0_1, \
      ka_pal_set_input_defaults_b2i_ds_1_0_1, ka_pal_set_b2i_ds_1_0_1_input) \
    I(b2i_sie, ka_pal_b2i_sie_input, ka_pal_validate_input_b2i_sie, ka_pal_set_input_defaults_b2i_sie, \
      ka_pal_set_b2i_sie_input) \
    I(vyr_bnlm, ka_pal_vyr_bnlm_input, ka_pal_validate_input_vyr_bnlm, ka_pal_set_input_defaults_vyr_bnlm, \
      ka_pal_set_vyr_bnlm_input) \
    I(bnlm, ka_pal_bnlm_input, ka_pal_validate_input_bnlm, ka_pal_set_input_defaults_bnlm, ka_pal_set_bnlm_input) \
    I(bnlm_3_3, ka_pal_bnlm_3_3_input, ka_pal_validate_input_bnlm_3_3, ka_pal_set_input_defaults_bnlm_3_3, \
      ka_pal_set_bnlm_3_3_input) \
    I(bnlm_plc, ka_pal_bnlm_plc_input, ka_pal_validate_input_bnlm_plc, ka_pal_set_input_defaults_bnlm_plc, \
      ka_pal_set_bnlm_plc_input) \
    I(vyr_ccm, ka_pal_vyr_ccm_input, ka_pal_validate_input_vyr_ccm, ka_pal_set_input_defaults_vyr_ccm, \
      ka_pal_set_vyr_ccm_input) \
    I(vyr_csc, ka_pal_vyr_csc_input, ka_pal_validate_input_vyr_csc, ka_pal_set_input_defaults_vyr_csc, \
      ka_pal_set_vyr_csc_input) \
    I(vyr_csc_yuv2rgb, ka_pal_vyr_csc_yuv2rgb_input, ka_pal_validate_input_vyr_csc_yuv2rgb, \
      ka_pal_set_input_defaults_vyr_csc_yuv2rgb, ka_pal_set_vyr_csc_yuv2rgb_input) \
    I(vyr_csc2, ka_pal_vyr_csc2_input, ka_pal_validate_input_vyr_csc2, ka_pal_set_input_defaults_vyr_csc2, \
      ka_pal_set_vyr_csc2_input) \
    I(vyr_demosaic, ka_pal_vyr_demosaic_input, ka_pal_validate_input_vyr_demosaic, \
      ka_pal_set_input_defaults_vyr_demosaic, ka_pal_set_vyr_demosaic_input) \
    I(vyr_dpc, ka_pal_vyr_dpc_input, ka_pal_validate_input_vyr_dpc, ka_pal_set_input_defaults_vyr_dpc, \
      ka_pal_set_vyr_dpc_input) \
    I(vyr_dpcm_decode, ka_pal_vyr_dpcm_decode_input, ka_pal_validate_input_vyr_dpcm_decode, \
      ka_pal_set_input_defaults_vyr_dpcm_decode, ka_pal_set_vyr_dpcm_decode_input) \
    I(vyr_dpcm_encode, ka_pal_vyr_dpcm_encode_input, ka_pal_validate_input_vyr_dpcm_encode, \
      ka_pal_set_input_defaults_vyr_dpcm_encode, ka_pal_set_vyr_dpcm_encode_input) \
    I(dvsstatistics, ka_pal_dvsstatistics_input, ka_pal_validate_input_dvsstatistics, \
      ka_pal_set_input_defaults_dvsstatistics, ka_pal_set_dvsstatistics_input) \
    I(gdc3, ka_pal_gdc3_input, ka_pal_validate_input_gdc3, ka_pal_set_input_defaults_gdc3, ka_pal_set_gdc3_input) \
    I(gdc_lut, ka_pal_gdc_lut_input, ka_pal_validate_input_gdc_lut, ka_pal_set_input_defaults_gdc_lut, \
      ka_pal_set_gdc_lut_input) \
    I(gdc_bpp, ka_pal_gdc_bpp_input, ka_pal_validate_input_gdc_bpp, ka_pal_set_input_defaults_gdc_bpp, \
      ka_pal_set_gdc_bpp_input) \
    I(gdc_block, ka_pal_gdc_block_input, ka_pal_validate_input_gdc_block, ka_pal_set_input_defaults_gdc_block, \
      ka_pal_set_gdc_block_input) \
    I(gdc4_2, ka_pal_gdc4_2_input, ka_pal_validate_input_gdc4_2, ka_pal_set_input_defaults_gdc4_2, \
      ka_pal_set_gdc4_2_input) \
    I(gdc5_ldc, ka_pal_gdc5_ldc_input, ka_pal_validate_input_gdc5_ldc, ka_pal_set_input_defaults_gdc5_ldc, \
      ka_pal_set_gdc5_ldc_input) \
    I(gdc_lut_4k, ka_pal_gdc_lut_4k_input, ka_pal_validate_input_gdc_lut_4k, ka_pal_set_input_defaults_gdc_lut_4k, \
      ka_pal_set_gdc_lut_4k_input) \
    I(vyr_inputscaler, ka_pal_vyr_inputscaler_input, ka_pal_validate_input_vyr_inputscaler, \
      ka_pal_set_input_defaults_vyr_inputscaler, ka_pal_set_vyr_inputscaler_input) \
    I(vyr_norm_lin, ka_pal_vyr_norm_lin_input, ka_pal_validate_input_vyr_norm_lin, \
      ka_pal_set_input_defaults_vyr_norm_lin, ka_pal_set_vyr_norm_lin_input) \
    I(vyr_norm_lin_b, ka_pal_vyr_norm_lin_b_input, ka_pal_validate_input_vyr_norm_lin_b, \
      ka_pal_set_input_defaults_vyr_norm_lin_b, ka_pal_set_vyr_norm_lin_b_input) \
    I(vyr_norm_lin_c, ka_pal_vyr_norm_lin_c_input, ka_pal_validate_input_vyr_norm_lin_c, \
      ka_pal_set_input_defaults_vyr_norm_lin_c, ka_pal_set_vyr_norm_lin_c_input) \
    I(vyr_ofa_dp, ka_pal_vyr_ofa_dp_input, ka_pal_validate_input_vyr_ofa_dp, ka_pal_set_input_defaults_vyr_ofa_dp, \
      ka_pal_set_vyr_ofa_dp_input) \
    I(vyr_ofa_mp, ka_pal_vyr_ofa_mp_input, ka_pal_validate_input_vyr_ofa_mp, ka_pal_set_input_defaults_vyr_ofa_mp, \
      ka_pal_set_vyr_ofa_mp_input) \
    I(vyr_ofa_ppp, ka_pal_vyr_ofa_ppp_input, ka_pal_validate_input_vyr_ofa_ppp, \
      ka_pal_set_input_defaults_vyr_ofa_ppp, ka_pal_set_vyr_ofa_ppp_input) \
    I(vyr_tnr5v1, ka_pal_vyr_tnr5v1_input, ka_pal_validate_input_vyr_tnr5v1, ka_pal_set_input_defaults_vyr_tnr5v1, \
      ka_pal_set_vyr_tnr5v1_input) \
    I(vyr_vcr, ka_pal_vyr_vcr_input, ka_pal_validate_input_vyr_vcr, ka_pal_set_input_defaults_vyr_vcr, \
      ka_pal_set_vyr_vcr_input) \
    I(vyr_vcr2, ka_pal_vyr_vcr2_input, ka_pal_validate_input_vyr_vcr2, ka_pal_set_input_defaults_vyr_vcr2, \
      ka_pal_set_vyr_vcr2_input) \
    I(vyr_vcsc, ka_pal_vyr_vcsc_input, ka_pal_validate_input_vyr_vcsc, ka_pal_set_input_defaults_vyr_vcsc, \
      ka_pal_set_vyr_vcsc_input) \
    I(vyr_vcud, ka_pal_vyr_vcud_input, ka_pal_validate_input_vyr_vcud, ka_pal_set_input_defaults_vyr_vcud, \
      ka_pal_set_vyr_vcud_input) \
    I(vyr_xnr4_mh, ka_pal_vyr_xnr4_mh_input, ka_pal_validate_input_vyr_xnr4_mh, \
      ka_pal_set_input_defaults_vyr_xnr4_mh, ka_pal_set_vyr_xnr4_mh_input) \
    I(vyr_xnr4_m, ka_pal_vyr_xnr4_m_input, ka_pal_validate_input_vyr_xnr4_m, ka_pal_set_input_defaults_vyr_xnr4_m, \
      ka_pal_set_vyr_xnr4_m_input) \
    I(call_info, ka_pal_call_info_input, ka_pal_validate_input_call_info, ka_pal_set_input_defaults_call_info, \
      ka_pal_set_call_info_input) \
    I(execution, ka_pal_execution_input, ka_pal_validate_input_execution, ka_pal_set_input_defaults_execution, \
      ka_pal_set_execution_input) \
    I(cas, ka_pal_cas_input, ka_pal_validate_input_cas, ka_pal_set_input_defaults_cas, ka_pal_set_cas_input) \
    I(cas_lite, ka_pal_cas_lite_input, ka_pal_validate_input_cas_lite, ka_pal_set_input_defaults_cas_lite, \
      ka_pal_set_cas_lite_input) \
    I(ccm_gains, ka_pal_ccm_gains_input, ka_pal_validate_input_ccm_gains, ka_pal_set_input_defaults_ccm_gains, \
      ka_pal_set_ccm_gains_input) \
    I(color_effect, ka_pal_color_effect_input, ka_pal_validate_input_color_effect, \
      ka_pal_set_input_defaults_color_effect, ka_pal_set_color_effect_input) \
    I(compand, ka_pal_compand_input, ka_pal_validate_input_compand, ka_pal_set_input_defaults_compand, \
      ka_pal_set_compand_input) \
    I(vyr_cropstills, ka_pal_vyr_cropstills_input, ka_pal_validate_input_vyr_cropstills, \
      ka_pal_set_input_defaults_vyr_cropstills, ka_pal_set_vyr_cropstills_input) \
    I(vyr_cropvideo, ka_pal_vyr_cropvideo_input, ka_pal_validate_input_vyr_cropvideo, \
      ka_pal_set_input_defaults_vyr_cropvideo, ka_pal_set_vyr_cropvideo_input) \
    I(debug_info, ka_pal_debug_info_input, ka_pal_validate_input_debug_info, ka_pal_set_input_defaults_debug_info, \
      ka_pal_set_debug_info_input) \
    I(decompand, ka_pal_decompand_input, ka_pal_validate_input_decompand, ka_pal_set_input_defaults_decompand, \
      ka_pal_set_decompand_input) \
    I(dehaze, ka_pal_dehaze_input, ka_pal_validate_input_dehaze, ka_pal_set_input_defaults_dehaze, \
      ka_pal_set_dehaze_input) \
    I(vyr_disparity, ka_pal_vyr_disparity_input, ka_pal_validate_input_vyr_disparity, \
      ka_pal_set_input_defaults_vyr_disparity, ka_pal_set_vyr_disparity_input) \
    I(dma_cropper_dp, ka_pal_dma_cropper_dp_input, ka_pal_validate_input_dma_cropper_dp, \
      ka_pal_set_input_defaults_dma_cropper_dp, ka_pal_set_dma_cropper_dp_input) \
    I(dma_cropper_mp, ka_pal_dma_cropper_mp_input, ka_pal_validate_input_dma_cropper_mp, \
      ka_pal_set_input_defaults_dma_cropper_mp, ka_pal_set_dma_cropper_mp_input) \
    I(dma_cropper_ppp, ka_pal_dma_cropper_ppp_input, ka_pal_validate_input_dma_cropper_ppp, \
      ka_pal_set_input_defaults_dma_cropper_ppp, ka_pal_set_dma_cropper_ppp_input) \
    I(dol, ka_pal_dol_input, ka_pal_validate_input_dol, ka_pal_set_input_defaults_dol, ka_pal_set_dol_input) \
    I(dol_2_0, ka_pal_dol_2_0_input, ka_pal_validate_input_dol_2_0, ka_pal_set_input_defaults_dol_2_0, \
      ka_pal_set_dol_2_0_input) \
    I(dol_lite_1_0, ka_pal_dol_lite_1_0_input, ka_pal_validate_input_dol_lite_1_0, \
      ka_pal_set_input_defaults_dol_lite_1_0, ka_pal_set_dol_lite_1_0_input) \
    I(dol_lite_1_1, ka_pal_dol_lite_1_1_input, ka_pal_validate_input_dol_lite_1_1, \
      ka_pal_set_input_defaults_dol_lite_1_1, ka_pal_set_dol_lite_1_1_input) \
    I(dol_mapper, ka_pal_dol_mapper_input, ka_pal_validate_input_dol_mapper, ka_pal_set_input_defaults_dol_mapper, \
      ka_pal_set_dol_mapper_input) \
    I(dpc_1_1, ka_pal_dpc_1_1_input, ka_pal_validate_input_dpc_1_1, ka_pal_set_input_defaults_dpc_1_1, \
      ka_pal_set_dpc_1_1_input) \
    I(dpc_1_3, ka_pal_dpc_1_3_input, ka_pal_validate_input_dpc_1_3, ka_pal_set_input_defaults_dpc_1_3, \
      ka_pal_set_dpc_1_3_input) \
    I(dpc_2_0, ka_pal_dpc_2_0_input, ka_pal_validate_input_dpc_2_0, ka_pal_set_input_defaults_dpc_2_0, \
      ka_pal_set_dpc_2_0_input) \
    I(drc_1, ka_pal_drc_1_input, ka_pal_validate_input_drc_1, ka_pal_set_input_defaults_drc_1, \
      ka_pal_set_drc_1_input) \
    I(drc_2, ka_pal_drc_2_input, ka_pal_validate_input_drc_2, ka_pal_set_input_defaults_drc_2, \
      ka_pal_set_drc_2_input) \
    I(ds_dynamic, ka_pal_ds_dynamic_input, ka_pal_validate_input_ds_dynamic, ka_pal_set_input_defaults_ds_dynamic, \
      ka_pal_set_ds_dynamic_input) \
    I(vyr_blc_correction, ka_pal_vyr_blc_correction_input, ka_pal_validate_input_vyr_blc_correction, \
      ka_pal_set_input_defaults_vyr_blc_correction, ka_pal_set_vyr_blc_correction_input) \
    I(exposure, ka_pal_exposure_input, ka_pal_validate_input_exposure, ka_pal_set_input_defaults_exposure, \
      ka_pal_set_exposure_input) \
    I(exy, ka_pal_exy_input, ka_pal_validate_input_exy, ka_pal_set_input_defaults_exy, ka_pal_set_exy_input) \
    I(gamma_tone_map, ka_pal_gamma_tone_map_input, ka_pal_validate_input_gamma_tone_map, \
      ka_pal_set_input_defaults_gamma_tone_map, ka_pal_set_gamma_tone_map_input) \
    I(gammastar, ka_pal_gammastar_input, ka_pal_validate_input_gammastar, ka_pal_set_input_defaults_gammastar, \
      ka_pal_set_gammastar_input) \
    I(vyr_gammatm, ka_pal_vyr_gammatm_input, ka_pal_validate_input_vyr_gammatm, \
      ka_pal_set_input_defaults_vyr_gammatm, ka_pal_set_vyr_gammatm_input) \
    I(gammatm_v3, ka_pal_gammatm_v3_input, ka_pal_validate_input_gammatm_v3, ka_pal_set_input_defaults_gammatm_v3, \
      ka_pal_set_gammatm_v3_input) \
    I(gdc_enable, ka_pal_gdc_enable_input, ka_pal_validate_input_gdc_enable, ka_pal_set_input_defaults_gdc_enable, \
      ka_pal_set_gdc_enable_input) \
    I(gdc5_view, ka_pal_gdc5_view_input, ka_pal_validate_input_gdc5_view, ka_pal_set_input_defaults_gdc5_view, \
      ka_pal_set_gdc5_view_input) \
    I(gdc5_bpp, ka_pal_gdc5_bpp_input, ka_pal_validate_input_gdc5_bpp, ka_pal_set_input_defaults_gdc5_bpp, \
      ka_pal_set_gdc5_bpp_input) \
    I(gdc5_mode, ka_pal_gdc5_mode_input, ka_pal_validate_input_gdc5_mode, ka_pal_set_input_defaults_gdc5_mode, \
      ka_pal_set_gdc5_mode_input) \
    I(gdc5_filter, ka_pal_gdc5_filter_input, ka_pal_validate_input_gdc5_filter, \
      ka_pal_set_input_defaults_gdc5_filter, ka_pal_set_gdc5_filter_input) \
    I(gdc_view, ka_pal_gdc_view_input, ka_pal_validate_input_gdc_view, ka_pal_set_input_defaults_gdc_view, \
      ka_pal_set_gdc_view_input) \
    I(glim_1_0, ka_pal_glim_1_0_input, ka_pal_validate_input_glim_1_0, ka_pal_set_input_defaults_glim_1_0, \
      ka_pal_set_glim_1_0_input) \
    I(glim_2_0, ka_pal_glim_2_0_input, ka_pal_validate_input_glim_2_0, ka_pal_set_input_defaults_glim_2_0, \
      ka_pal_set_glim_2_0_input) \
    I(black_level, ka_pal_black_level_input, ka_pal_validate_input_black_level, \
      ka_pal_set_input_defaults_black_level, ka_pal_set_black_level_input) \
    I(black_level_table, ka_pal_black_level_table_input, ka_pal_validate_input_black_level_table, \
      ka_pal_set_input_defaults_black_level_table, ka_pal_set_black_level_table_input) \
    I(gltm_1_0, ka_pal_gltm_1_0_input, ka_pal_validate_input_gltm_1_0, ka_pal_set_input_defaults_gltm_1_0, \
      ka_pal_set_gltm_1_0_input) \
    I(gltm_2_0, ka_pal_gltm_2_0_input, ka_pal_validate_input_gltm_2_0, ka_pal_set_input_defaults_gltm_2_0, \
      ka_pal_set_gltm_2_0_input) \
    I(gmv_statistics_1_0, ka_pal_gmv_statistics_1_0_input, ka_pal_validate_input_gmv_statistics_1_0, \
      ka_pal_set_input_defaults_gmv_statistics_1_0, ka_pal_set_gmv_statistics_1_0_input) \
    I(hdr_blc_1, ka_pal_hdr_blc_1_input, ka_pal_validate_input_hdr_blc_1, ka_pal_set_input_defaults_hdr_blc_1, \
      ka_pal_set_hdr_blc_1_input) \
    I(hdr_pwldecomp_1, ka_pal_hdr_pwldecomp_1_input, ka_pal_validate_input_hdr_pwldecomp_1, \
      ka_pal_set_input_defaults_hdr_pwldecomp_1, ka_pal_set_hdr_pwldecomp_1_input) \
    I(hdr_sqrtcomp_2, ka_pal_hdr_sqrtcomp_2_input, ka_pal_validate_input_hdr_sqrtcomp_2, \
      ka_pal_set_input_defaults_hdr_sqrtcomp_2, ka_pal_set_hdr_sqrtcomp_2_input) \
    I(hdr_sqrtcomp_3, ka_pal_hdr_sqrtcomp_3_input, ka_pal_validate_input_hdr_sqrtcomp_3, \
      ka_pal_set_input_defaults_hdr_sqrtcomp_3, ka_pal_set_hdr_sqrtcomp_3_input) \
    I(hdr_stitch_1w, ka_pal_hdr_stitch_1w_input, ka_pal_validate_input_hdr_stitch_1w, \
      ka_pal_set_input_defaults_hdr_stitch_1w, ka_pal_set_hdr_stitch_1w_input) \
    I(hdr_wb_1, ka_pal_hdr_wb_1_input, ka_pal_validate_input_hdr_wb_1, ka_pal_set_input_defaults_hdr_wb_1, \
      ka_pal_set_hdr_wb_1_input) \
    I(zeb_version, ka_pal_zeb_version_input, ka_pal_validate_input_zeb_version, \
      ka_pal_set_input_defaults_zeb_version, ka_pal_set_zeb_version_input) \
    I(lca_grid, ka_pal_lca_grid_input, ka_pal_validate_input_lca_grid, ka_pal_set_input_defaults_lca_grid, \
      ka_pal_set_lca_grid_input) \
    I(lca_1_0, ka_pal_lca_1_0_input, ka_pal_validate_input_lca_1_0, ka_pal_set_input_defaults_lca_1_0, \
      ka_pal_set_lca_1_0_input) \
    I(ldr_blc_1, ka_pal_ldr_blc_1_input, ka_pal_validate_input_ldr_blc_1, ka_pal_set_input_defaults_ldr_blc_1, \
      ka_pal_set_ldr_blc_1_input) \
    I(ldr_wb_1, ka_pal_ldr_wb_1_input, ka_pal_validate_input_ldr_wb_1, ka_pal_set_input_defaults_ldr_wb_1, \
      ka_pal_set_ldr_wb_1_input) \
    I(luma_coefs, ka_pal_luma_coefs_input, ka_pal_validate_input_luma_coefs, ka_pal_set_input_defaults_luma_coefs, \
      ka_pal_set_luma_coefs_input) \
    I(vyr_linearization, ka_pal_vyr_linearization_input, ka_pal_validate_input_vyr_linearization, \
      ka_pal_set_input_defaults_vyr_linearization, ka_pal_set_vyr_linearization_input) \
    I(linearizationdg_dss, ka_pal_linearizationdg_dss_input, ka_pal_validate_input_linearizationdg_dss, \
      ka_pal_set_input_defaults_linearizationdg_dss, ka_pal_set_linearizationdg_dss_input) \
    I(linearizationwb_dss, ka_pal_linearizationwb_dss_input, ka_pal_validate_input_linearizationwb_dss, \
      ka_pal_set_input_defaults_linearizationwb_dss, ka_pal_set_linearizationwb_dss_input) \
    I(linearization_luts_3, ka_pal_linearization_luts_3_input, ka_pal_validate_input_linearization_luts_3, \
      ka_pal_set_input_defaults_linearization_luts_3, ka_pal_set_linearization_luts_3_input) \
    I(linearization_luts_1, ka_pal_linearization_luts_1_input, ka_pal_validate_input_linearization_luts_1, \
      ka_pal_set_input_defaults_linearization_luts_1, ka_pal_set_linearization_luts_1_input) \
    I(linearization_luts_2, ka_pal_linearization_luts_2_input, ka_pal_validate_input_linearization_luts_2, \
      ka_pal_set_input_defaults_linearization_luts_2, ka_pal_set_linearization_luts_2_input) \
    I(linearization2hdr, ka_pal_linearization2hdr_input, ka_pal_validate_input_linearization2hdr, \
      ka_pal_set_input_defaults_linearization2hdr, ka_pal_set_linearization2hdr_input) \
    I(lsc_1_1, ka_pal_lsc_1_1_input, ka_pal_validate_input_lsc_1_1, ka_pal_set_input_defaults_lsc_1_1, \
      ka_pal_set_lsc_1_1_input) \
    I(shading_poly_bnlm, ka_pal_shading_poly_bnlm_input, ka_pal_validate_input_shading_poly_bnlm, \
      ka_pal_set_input_defaults_shading_poly_bnlm, ka_pal_set_shading_poly_bnlm_input) \
    I(shading_poly_vcud, ka_pal_shading_poly_vcud_input, ka_pal_validate_input_shading_poly_vcud, \
      ka_pal_set_input_defaults_shading_poly_vcud, ka_pal_set_shading_poly_vcud_input) \
    I(shading_poly_xnr4, ka_pal_shading_poly_xnr4_input, ka_pal_validate_input_shading_poly_xnr4, \
      ka_pal_set_input_defaults_shading_poly_xnr4, ka_pal_set_shading_poly_xnr4_input) \
    I(ltm_cd_1_0, ka_pal_ltm_cd_1_0_input, ka_pal_validate_input_ltm_cd_1_0, ka_pal_set_input_defaults_ltm_cd_1_0, \
      ka_pal_set_ltm_cd_1_0_input) \
    I(ltm_de_gamma_1_0, ka_pal_ltm_de_gamma_1_0_input, ka_pal_validate_input_ltm_de_gamma_1_0, \
      ka_pal_set_input_defaults_ltm_de_gamma_1_0, ka_pal_set_ltm_de_gamma_1_0_input) \
    I(ltm_fd_1_0, ka_pal_ltm_fd_1_0_input, ka_pal_validate_input_ltm_fd_1_0, ka_pal_set_input_defaults_ltm_fd_1_0, \
      ka_pal_set_ltm_fd_1_0_input) \
    I(gain, ka_pal_gain_input, ka_pal_validate_input_gain, ka_pal_set_input_defaults_gain, ka_pal_set_gain_input) \
    I(nr_setting, ka_pal_nr_setting_input, ka_pal_validate_input_nr_setting, ka_pal_set_input_defaults_nr_setting, \
      ka_pal_set_nr_setting_input) \
    I(sharpening_setting, ka_pal_sharpening_setting_input, ka_pal_validate_input_sharpening_setting, \
      ka_pal_set_input_defaults_sharpening_setting, ka_pal_set_sharpening_setting_input) \
    I(mas, ka_pal_mas_input, ka_pal_validate_input_mas, ka_pal_set_input_defaults_mas, ka_pal_set_mas_input) \
    I(media_format, ka_pal_media_format_input, ka_pal_validate_input_media_format, \
      ka_pal_set_input_defaults_media_format, ka_pal_set_media_format_input) \
    I(mrc_1_0, ka_pal_mrc_1_0_input, ka_pal_validate_input_mrc_1_0, ka_pal_set_input_defaults_mrc_1_0, \
      ka_pal_set_mrc_1_0_input) \
    I(mrc_scd, ka_pal_mrc_scd_input, ka_pal_validate_input_mrc_scd, ka_pal_set_input_defaults_mrc_scd, \
      ka_pal_set_mrc_scd_input) \
    I(norm_lin_dss, ka_pal_norm_lin_dss_input, ka_pal_validate_input_norm_lin_dss, \
      ka_pal_set_input_defaults_norm_lin_dss, ka_pal_set_norm_lin_dss_input) \
    I(nrf_6_00, ka_pal_nrf_6_00_input, ka_pal_validate_input_nrf_6_00, ka_pal_set_input_defaults_nrf_6_00, \
      ka_pal_set_nrf_6_00_input) \
    I(black_level_2, ka_pal_black_level_2_input, ka_pal_validate_input_black_level_2, \
      ka_pal_set_input_defaults_black_level_2, ka_pal_set_black_level_2_input) \
    I(output_pin_format, ka_pal_output_pin_format_input, ka_pal_validate_input_output_pin_format, \
      ka_pal_set_input_defaults_output_pin_format, ka_pal_set_output_pin_format_input) \
    I(outputscaler_2_0, ka_pal_outputscaler_2_0_input, ka_pal_validate_input_outputscaler_2_0, \
      ka_pal_set_input_defaults_outputscaler_2_0, ka_pal_set_outputscaler_2_0_input) \
    I(vyr_paddingsupport, ka_pal_vyr_paddingsupport_input, ka_pal_validate_input_vyr_paddingsupport, \
      ka_pal_set_input_defaults_vyr_paddingsupport, ka_pal_set_vyr_paddingsupport_input) \
    I(vyr_pafstatistics, ka_pal_vyr_pafstatistics_input, ka_pal_validate_input_vyr_pafstatistics, \
      ka_pal_set_input_defaults_vyr_pafstatistics, ka_pal_set_vyr_pafstatistics_input) \
    I(pafstatistics_1, ka_pal_pafstatistics_1_input, ka_pal_validate_input_pafstatistics_1, \
      ka_pal_set_input_defaults_pafstatistics_1, ka_pal_set_pafstatistics_1_input) \
    I(pext_1_0, ka_pal_pext_1_0_input, ka_pal_validate_input_pext_1_0, ka_pal_set_input_defaults_pext_1_0, \
      ka_pal_set_pext_1_0_input) \
    I(pixelformatter, ka_pal_pixelformatter_input, ka_pal_validate_input_pixelformatter, \
      ka_pal_set_input_defaults_pixelformatter, ka_pal_set_pixelformatter_input) \
    I(pixelformatter_b, ka_pal_pixelformatter_b_input, ka_pal_validate_input_pixelformatter_b, \
      ka_pal_set_input_defaults_pixelformatter_b, ka_pal_set_pixelformatter_b_input) \
    I(pixelformatter_c, ka_pal_pixelformatter_c_input, ka_pal_validate_input_pixelformatter_c, \
      ka_pal_set_input_defaults_pixelformatter_c, ka_pal_set_pixelformatter_c_input) \
    I(pme_1_0, ka_pal_pme_1_0_input, ka_pal_validate_input_pme_1_0, ka_pal_set_input_defaults_pme_1_0, \
      ka_pal_set_pme_1_0_input) \
    I(rgb_ir_2_0, ka_pal_rgb_ir_2_0_input, ka_pal_validate_input_rgb_ir_2_0, ka_pal_set_input_defaults_rgb_ir_2_0, \
      ka_pal_set_rgb_ir_2_0_input) \
    I(rgb_ir_2_1, ka_pal_rgb_ir_2_1_input, ka_pal_validate_input_rgb_ir_2_1, ka_pal_set_input_defaults_rgb_ir_2_1, \
      ka_pal_set_rgb_ir_2_1_input) \
    I(sc_iefd, ka_pal_sc_iefd_input, ka_pal_validate_input_sc_iefd, ka_pal_set_input_defaults_sc_iefd, \
      ka_pal_set_sc_iefd_input) \
    I(sc_iefd_v2, ka_pal_sc_iefd_v2_input, ka_pal_validate_input_sc_iefd_v2, ka_pal_set_input_defaults_sc_iefd_v2, \
      ka_pal_set_sc_iefd_v2_input) \
    I(sc_iefd_v2_tool, ka_pal_sc_iefd_v2_tool_input, ka_pal_validate_input_sc_iefd_v2_tool, \
      ka_pal_set_input_defaults_sc_iefd_v2_tool, ka_pal_set_sc_iefd_v2_tool_input) \
    I(sc_iefd_v2_flats, ka_pal_sc_iefd_v2_flats_input, ka_pal_validate_input_sc_iefd_v2_flats, \
      ka_pal_set_input_defaults_sc_iefd_v2_flats, ka_pal_set_sc_iefd_v2_flats_input) \
    I(sc_iefd_v2_gradient, ka_pal_sc_iefd_v2_gradient_input, ka_pal_validate_input_sc_iefd_v2_gradient, \
      ka_pal_set_input_defaults_sc_iefd_v2_gradient, ka_pal_set_sc_iefd_v2_gradient_input) \
    I(sc_outputscaler_dp, ka_pal_sc_outputscaler_dp_input, ka_pal_validate_input_sc_outputscaler_dp, \
      ka_pal_set_input_defaults_sc_outputscaler_dp, ka_pal_set_sc_outputscaler_dp_input) \
    I(sc_outputscaler_dp_1_1, ka_pal_sc_outputscaler_dp_1_1_input, ka_pal_validate_input_sc_outputscaler_dp_1_1, \
      ka_pal_set_input_defaults_sc_outputscaler_dp_1_1, ka_pal_set_sc_outputscaler_dp_1_1_input) \
    I(sc_outputscaler_ppp, ka_pal_sc_outputscaler_ppp_input, ka_pal_validate_input_sc_outputscaler_ppp, \
      ka_pal_set_input_defaults_sc_outputscaler_ppp, ka_pal_set_sc_outputscaler_ppp_input) \
    I(sc_outputscaler_ppp_1_1, ka_pal_sc_outputscaler_ppp_1_1_input, ka_pal_validate_input_sc_outputscaler_ppp_1_1, \
      ka_pal_set_input_defaults_sc_outputscaler_ppp_1_1, ka_pal_set_sc_outputscaler_ppp_1_1_input) \
    I(see, ka_pal_see_input, ka_pal_validate_input_see, ka_pal_set_input_defaults_see, ka_pal_set_see_input) \
    I(see2, ka_pal_see2_input, ka_pal_validate_input_see2, ka_pal_set_input_defaults_see2, ka_pal_set_see2_input) \
    I(shading_table, ka_pal_shading_table_input, ka_pal_validate_input_shading_table, \
      ka_pal_set_input_defaults_shading_table, ka_pal_set_shading_table_input) \
    I(sharpening, ka_pal_sharpening_input, ka_pal_validate_input_sharpening, ka_pal_set_input_defaults_sharpening, \
      ka_pal_set_sharpening_input) \
    I(sharpening_osc, ka_pal_sharpening_osc_input, ka_pal_validate_input_sharpening_osc, \
      ka_pal_set_input_defaults_sharpening_osc, ka_pal_set_sharpening_osc_input) \
    I(sie_vcsc1_1, ka_pal_sie_vcsc1_1_input, ka_pal_validate_input_sie_vcsc1_1, \
      ka_pal_set_input_defaults_sie_vcsc1_1, ka_pal_set_sie_vcsc1_1_input) \
    I(stream2mmio, ka_pal_stream2mmio_input, ka_pal_validate_input_stream2mmio, \
      ka_pal_set_input_defaults_stream2mmio, ka_pal_set_stream2mmio_input) \
    I(stream2mmio_b, ka_pal_stream2mmio_b_input, ka_pal_validate_input_stream2mmio_b, \
      ka_pal_set_input_defaults_stream2mmio_b, ka_pal_set_stream2mmio_b_input) \
    I(stream2mmio_c, ka_pal_stream2mmio_c_input, ka_pal_validate_input_stream2mmio_c, \
      ka_pal_set_input_defaults_stream2mmio_c, ka_pal_set_stream2mmio_c_input) \
    I(sve, ka_pal_sve_input, ka_pal_validate_input_sve, ka_pal_set_input_defaults_sve, ka_pal_set_sve_input) \
    I(tm_app, ka_pal_tm_app_input, ka_pal_validate_input_tm_app, ka_pal_set_input_defaults_tm_app, \
      ka_pal_set_tm_app_input) \
    I(tnr_6_0, ka_pal_tnr_6_0_input, ka_pal_validate_input_tnr_6_0, ka_pal_set_input_defaults_tnr_6_0, \
      ka_pal_set_tnr_6_0_input) \
    I(tnr_6_0_scd, ka_pal_tnr_6_0_scd_input, ka_pal_validate_input_tnr_6_0_scd, \
      ka_pal_set_input_defaults_tnr_6_0_scd, ka_pal_set_tnr_6_0_scd_input) \
    I(tnr_6_0_osc, ka_pal_tnr_6_0_osc_input, ka_pal_validate_input_tnr_6_0_osc, \
      ka_pal_set_input_defaults_tnr_6_0_osc, ka_pal_set_tnr_6_0_osc_input) \
    I(tnr5_3_framecounter, ka_pal_tnr5_3_framecounter_input, ka_pal_validate_input_tnr5_3_framecounter, \
      ka_pal_set_input_defaults_tnr5_3_framecounter, ka_pal_set_tnr5_3_framecounter_input) \
    I(tnr_scale_1_0, ka_pal_tnr_scale_1_0_input, ka_pal_validate_input_tnr_scale_1_0, \
      ka_pal_set_input_defaults_tnr_scale_1_0, ka_pal_set_tnr_scale_1_0_input) \
    I(tnr5_21, ka_pal_tnr5_21_input, ka_pal_validate_input_tnr5_21, ka_pal_set_input_defaults_tnr5_21, \
      ka_pal_set_tnr5_21_input) \
    I(tnr5_22, ka_pal_tnr5_22_input, ka_pal_validate_input_tnr5_22, ka_pal_set_input_defaults_tnr5_22, \
      ka_pal_set_tnr5_22_input) \
    I(tnr5_25, ka_pal_tnr5_25_input, ka_pal_validate_input_tnr5_25, ka_pal_set_input_defaults_tnr5_25, \
      ka_pal_set_tnr5_25_input) \
    I(tnr5_3, ka_pal_tnr5_3_input, ka_pal_validate_input_tnr5_3, ka_pal_set_input_defaults_tnr5_3, \
      ka_pal_set_tnr5_3_input) \
    I(tnr7_bc_1_0, ka_pal_tnr7_bc_1_0_input, ka_pal_validate_input_tnr7_bc_1_0, \
      ka_pal_set_input_defaults_tnr7_bc_1_0, ka_pal_set_tnr7_bc_1_0_input) \
    I(tnr7_bc_1_1, ka_pal_tnr7_bc_1_1_input, ka_pal_validate_input_tnr7_bc_1_1, \
      ka_pal_set_input_defaults_tnr7_bc_1_1, ka_pal_set_tnr7_bc_1_1_input) \
    I(tnr7_blend_1_0, ka_pal_tnr7_blend_1_0_input, ka_pal_validate_input_tnr7_blend_1_0, \
      ka_pal_set_input_defaults_tnr7_blend_1_0, ka_pal_set_tnr7_blend_1_0_input) \
    I(tnr7_cme_1_0, ka_pal_tnr7_cme_1_0_input, ka_pal_validate_input_tnr7_cme_1_0, \
      ka_pal_set_input_defaults_tnr7_cme_1_0, ka_pal_set_tnr7_cme_1_0_input) \
    I(tnr7_ims_1_0, ka_pal_tnr7_ims_1_0_input, ka_pal_validate_input_tnr7_ims_1_0, \
      ka_pal_set_input_defaults_tnr7_ims_1_0, ka_pal_set_tnr7_ims_1_0_input) \
    I(tnr7_ims_1_1, ka_pal_tnr7_ims_1_1_input, ka_pal_validate_input_tnr7_ims_1_1, \
      ka_pal_set_input_defaults_tnr7_ims_1_1, ka_pal_set_tnr7_ims_1_1_input) \
    I(tnr7_mc_1_0, ka_pal_tnr7_mc_1_0_input, ka_pal_validate_input_tnr7_mc_1_0, \
      ka_pal_set_input_defaults_tnr7_mc_1_0, ka_pal_set_tnr7_mc_1_0_input) \
    I(tnr7_rme_1_0, ka_pal_tnr7_rme_1_0_input, ka_pal_validate_input_tnr7_rme_1_0, \
      ka_pal_set_input_defaults_tnr7_rme_1_0, ka_pal_set_tnr7_rme_1_0_input) \
    I(tnr7_spatial_1_0, ka_pal_tnr7_spatial_1_0_input, ka_pal_validate_input_tnr7_spatial_1_0, \
      ka_pal_set_input_defaults_tnr7_spatial_1_0, ka_pal_set_tnr7_spatial_1_0_input) \
    I(tvs_1_0, ka_pal_tvs_1_0_input, ka_pal_validate_input_tvs_1_0, ka_pal_set_input_defaults_tvs_1_0, \
      ka_pal_set_tvs_1_0_input) \
    I(upscaler_1_0, ka_pal_upscaler_1_0_input, ka_pal_validate_input_upscaler_1_0, \
      ka_pal_set_input_defaults_upscaler_1_0, ka_pal_set_upscaler_1_0_input) \
    I(vcr_radial, ka_pal_vcr_radial_input, ka_pal_validate_input_vcr_radial, ka_pal_set_input_defaults_vcr_radial, \
      ka_pal_set_vcr_radial_input) \
    I(vcr3, ka_pal_vcr3_input, ka_pal_validate_input_vcr3, ka_pal_set_input_defaults_vcr3, ka_pal_set_vcr3_input) \
    I(vertical_padding_1_0, ka_pal_vertical_padding_1_0_input, ka_pal_validate_input_vertical_padding_1_0, \
      ka_pal_set_input_defaults_vertical_padding_1_0, ka_pal_set_vertical_padding_1_0_input) \
    I(vltm_1_0, ka_pal_vltm_1_0_input, ka_pal_validate_input_vltm_1_0, ka_pal_set_input_defaults_vltm_1_0, \
      ka_pal_set_vltm_1_0_input) \
    I(rgb2yuv_coef, ka_pal_rgb2yuv_coef_input, ka_pal_validate_input_rgb2yuv_coef, \
      ka_pal_set_input_defaults_rgb2yuv_coef, ka_pal_set_rgb2yuv_coef_input) \
    I(wb_gains_ccm, ka_pal_wb_gains_ccm_input, ka_pal_validate_input_wb_gains_ccm, \
      ka_pal_set_input_defaults_wb_gains_ccm, ka_pal_set_wb_gains_ccm_input) \
    I(wb_gains, ka_pal_wb_gains_input, ka_pal_validate_input_wb_gains, ka_pal_set_input_defaults_wb_gains, \
      ka_pal_set_wb_gains_input) \
    I(x2i_md_1_0, ka_pal_x2i_md_1_0_input, ka_pal_validate_input_x2i_md_1_0, ka_pal_set_input_defaults_x2i_md_1_0, \
      ka_pal_set_x2i_md_1_0_input) \
    I(xnr_dss, ka_pal_xnr_dss_input, ka_pal_validate_input_xnr_dss, ka_pal_set_input_defaults_xnr_dss, \
      ka_pal_set_xnr_dss_input) \
    I(xnr_5_1, ka_pal_xnr_5_1_input, ka_pal_validate_input_xnr_5_1, ka_pal_set_input_defaults_xnr_5_1, \
      ka_pal_set_xnr_5_1_input) \
    I(xnr_5_1_band, ka_pal_xnr_5_1_band_input, ka_pal_validate_input_xnr_5_1_band, \
      ka_pal_set_input_defaults_xnr_5_1_band, ka_pal_set_xnr_5_1_band_input) \
    I(xnr_5_2, ka_pal_xnr_5_2_input, ka_pal_validate_input_xnr_5_2, ka_pal_set_input_defaults_xnr_5_2, \
      ka_pal_set_xnr_5_2_input) \
    I(xnr_5_2_band, ka_pal_xnr_5_2_band_input, ka_pal_validate_input_xnr_5_2_band, \
      ka_pal_set_input_defaults_xnr_5_2_band, ka_pal_set_xnr_5_2_band_input) \
    I(xnr_5_2_plc, ka_pal_xnr_5_2_plc_input, ka_pal_validate_input_xnr_5_2_plc, \
      ka_pal_set_input_defaults_xnr_5_2_plc, ka_pal_set_xnr_5_2_plc_input)

// clang-format on
