// Names of the kernel ids, and the parameter records the library knows with their exact payload sizes.
#include "p2p/ka_p2p_tables.h"

// Indexed by kernel id, so a string's position is its id: entry 38 is GDC3_CONFIG, and the
// dependency lists below name the same kernel as 38. Inserting or removing a string in the middle
// shifts the name of each later id, while the numbers in the lists stay as they are. Too many
// strings do not compile, but too few leave null pointers at the end. Retired ids keep their place
// under a DEPRECATED name.
const char *const ka_p2p_kernel_names[KA_P2P_N_KERNELS] = {
    "KA_P2P_ISYS_KERNEL_ID_INL",
    "KA_P2P_ISYS_KERNEL_ID_BLC_GLOBAL",
    "KA_P2P_ISYS_KERNEL_ID_BLC_SENSOR_TYPE_0",
    "KA_P2P_ISYS_KERNEL_ID_BLC_SENSOR_TYPE_1",
    "KA_P2P_ISYS_KERNEL_ID_BLC_SENSOR_TYPE_2",
    "KA_P2P_ISYS_KERNEL_ID_PCLN",
    "KA_P2P_ISYS_KERNEL_ID_LSC_V1_0_SENSOR_TYPE_0",
    "KA_P2P_ISYS_KERNEL_ID_LSC_V1_0_SENSOR_TYPE_1",
    "KA_P2P_ISYS_KERNEL_ID_LSC_V1_0_SENSOR_TYPE_2",
    "KA_P2P_ISYS_KERNEL_ID_DPC_1_0",
    "KA_P2P_ISYS_KERNEL_ID_DPC_1_0_1",
    "KA_P2P_ISYS_KERNEL_ID_IDS_VYR_B0",
    "KA_P2P_ISYS_KERNEL_ID_IDS_V2_1",
    "KA_P2P_ISYS_KERNEL_ID_3A_STAT_AWB",
    "KA_P2P_ISYS_KERNEL_ID_3A_STAT_AF",
    "KA_P2P_ISYS_KERNEL_ID_3A_STAT_AE_CCM",
    "KA_P2P_ISYS_KERNEL_ID_3A_STAT_AE",
    "KA_P2P_PSYS_KERNEL_ID_WBA_WBA",
    "KA_P2P_PSYS_KERNEL_ID_DEMOSAIC_DEMOSAIC",
    "KA_P2P_PSYS_KERNEL_ID_GTC_CSC_CDS",
    "KA_P2P_PSYS_KERNEL_ID_GTC_GTM",
    "KA_P2P_PSYS_KERNEL_ID_YUV1_SPLITTER",
    "KA_P2P_PSYS_KERNEL_ID_YUV1_IEFD_VYR_B0",
    "KA_P2P_PSYS_KERNEL_ID_YUV1_IEFD_V2_1",
    "KA_P2P_PSYS_KERNEL_ID_YUV1_YDS",
    "KA_P2P_PSYS_KERNEL_ID_YUV1_TCC",
    "KA_P2P_PSYS_KERNEL_ID_DVS_YBIN",
    "KA_P2P_PSYS_KERNEL_ID_DVS_DVS",
    "KA_P2P_PSYS_KERNEL_ID_DVS_L0_IN",
    "KA_P2P_PSYS_KERNEL_ID_DVS_L1_IN",
    "KA_P2P_PSYS_KERNEL_ID_DVS_L2_IN",
    "KA_P2P_PSYS_KERNEL_ID_DVS_L0_OUT",
    "KA_P2P_PSYS_KERNEL_ID_DVS_L1_OUT",
    "KA_P2P_PSYS_KERNEL_ID_DVS_L2_OUT",
    "KA_P2P_PSYS_KERNEL_ID_OFS_OF",
    "KA_P2P_PSYS_KERNEL_ID_OFS_SC0",
    "KA_P2P_PSYS_KERNEL_ID_OFS_SC1",
    "KA_P2P_PSYS_KERNEL_ID_OFS_ISP",
    "KA_P2P_PSYS_KERNEL_ID_GDC3_CONFIG",
    "KA_P2P_PSYS_KERNEL_ID_GDC3_COORDS",
    "KA_P2P_PSYS_KERNEL_ID_GDC3_1_CONFIG",
    "KA_P2P_PSYS_KERNEL_ID_GDC3_1_COORDS",
    "KA_P2P_PSYS_KERNEL_ID_RYNR_SPLITTER",
    "KA_P2P_PSYS_KERNEL_ID_RYNR_COLLECTOR",
    "KA_P2P_PSYS_KERNEL_ID_RYNR_BNLM",
    "KA_P2P_PSYS_KERNEL_ID_RYNR_BNLM_V1_1",
    "KA_P2P_PSYS_KERNEL_ID_RYNR_VCUD",
    "KA_P2P_PSYS_KERNEL_ID_RYNR_VCUD_V1_1",
    "KA_P2P_PSYS_KERNEL_ID_ACM_CCM",
    "KA_P2P_PSYS_KERNEL_ID_ACM_ACM",
    "KA_P2P_PSYS_KERNEL_ID_OUTPUT_CROP",
    "KA_P2P_ISL_PS_KERNEL_ID_OUTPUT_CROP_BAYER",
    "KA_P2P_ISL_PS_KERNEL_ID_OUTPUT_CROP_YUV",
    "KA_P2P_ISL_PS_KERNEL_ID_ISA_ACC_CTRL",
    "KA_P2P_ISL_PS_KERNEL_ID_INPUT_CROP",
    "KA_P2P_PSYS_KERNEL_ID_CSC2",
    "KA_P2P_PSYS_KERNEL_ID_TNR5",
    "KA_P2P_PSYS_KERNEL_ID_XNR4_STILL",
    "KA_P2P_PSYS_KERNEL_ID_XNR4_VIDEO",
    "KA_P2P_PSYS_KERNEL_ID_DRC",
    "KA_P2P_PSYS_KERNEL_ID_HDR_STATS",
    "KA_P2P_PSYS_KERNEL_ID_HDR_STATS_RGBY_OUT",
    "KA_P2P_PSYS_KERNEL_ID_HDR_STATS_RGBS_OUT",
    "KA_P2P_PSYS_KERNEL_ID_HDR_STATS_YDRC_OUT",
    "KA_P2P_PSYS_KERNEL_ID_YUV1_IEFD_WUB",
    "KA_P2P_PSYS_KERNEL_ID_YUV1_IEFD_V3_1",
    "KA_P2P_ISYS_KERNEL_ID_IDS_WUB",
    "KA_P2P_ISYS_KERNEL_ID_IDS_V3_1",
    "KA_P2P_ISYS_KERNEL_ID_3A_STAT_PAF_WUB",
    "KA_P2P_PSYS_KERNEL_ID_VCA_VCR2",
    "KA_P2P_ISYS_KERNEL_ID_DPC_1_1",
    "KA_P2P_ISYS_KERNEL_ID_DPC_PEXT_1_1",
    "KA_P2P_PSYS_KERNEL_ID_TNR5_2_1",
    "KA_P2P_PSYS_KERNEL_ID_XNR4_2_VIDEO_DSS",
    "KA_P2P_PSYS_KERNEL_ID_EXY",
    "KA_P2P_PSYS_KERNEL_ID_DVS_2_YBIN",
    "KA_P2P_PSYS_KERNEL_ID_DVS_2_DVS",
    "KA_P2P_PSYS_KERNEL_ID_DVS_2_L0_IN",
    "KA_P2P_PSYS_KERNEL_ID_DVS_2_L1_IN",
    "KA_P2P_PSYS_KERNEL_ID_DVS_2_L2_IN",
    "KA_P2P_PSYS_KERNEL_ID_DVS_2_L0_OUT",
    "KA_P2P_PSYS_KERNEL_ID_DVS_2_L1_OUT",
    "KA_P2P_PSYS_KERNEL_ID_DVS_2_L2_OUT",
    "KA_P2P_PSYS_KERNEL_ID_OFS_OFA_1_DEPRECATED",
    "KA_P2P_PSYS_KERNEL_ID_OFS_ISP_OFA_1_DEPRECATED",
    "KA_P2P_PSYS_KERNEL_ID_GAMMASTAR",
    "KA_P2P_PSYS_KERNEL_ID_ESPA",
    "KA_P2P_PSYS_KERNEL_ID_XNR5_LFE",
    "KA_P2P_PSYS_KERNEL_ID_XNR5_VHF",
    "KA_P2P_PSYS_KERNEL_ID_XNR5_HF",
    "KA_P2P_PSYS_KERNEL_ID_XNR5_HF_SE",
    "KA_P2P_PSYS_KERNEL_ID_XNR5_MF",
    "KA_P2P_PSYS_KERNEL_ID_XNR5_MF_SE",
    "KA_P2P_PSYS_KERNEL_ID_XNR5_LF",
    "KA_P2P_PSYS_KERNEL_ID_XNR5_LF_SE",
    "KA_P2P_PSYS_KERNEL_ID_XNR5_VLF",
    "KA_P2P_PSYS_KERNEL_ID_XNR5_VLF_SE",
    "KA_P2P_ISYS_KERNEL_ID_DPC_1_1_1",
    "KA_P2P_ISL_PS_KERNEL_ID_OUTPUT_CROP_YUV_V2",
    "KA_P2P_ISL_PS_KERNEL_ID_ISA_ACC_CTRL_V2",
    "KA_P2P_ISYS_KERNEL_ID_SIS_WB",
    "KA_P2P_ISYS_KERNEL_ID_SIS_1",
    "KA_P2P_ISYS_KERNEL_ID_SIS_CROP",
    "KA_P2P_PSYS_KERNEL_ID_GLTM",
    "KA_P2P_PSYS_KERNEL_ID_GLIM",
    "KA_P2P_PSYS_KERNEL_ID_GTC_GTM_V2",
    "KA_P2P_PSYS_KERNEL_ID_VCSC_1",
    "KA_P2P_PSYS_KERNEL_ID_HDR_PWLDECOMP_1",
    "KA_P2P_PSYS_KERNEL_ID_HDR_BLC_1",
    "KA_P2P_PSYS_KERNEL_ID_HDR_WB_1",
    "KA_P2P_PSYS_KERNEL_ID_HDR_SQRTCOMP_2",
    "KA_P2P_PSYS_KERNEL_ID_CSC_YUV2RGB",
    "KA_P2P_PSYS_KERNEL_ID_GAMMASTAR_GRID",
    "KA_P2P_ISYS_KERNEL_ID_LSC_V1_1_SENSOR_TYPE_0",
    "KA_P2P_ISYS_KERNEL_ID_LSC_V1_1_SENSOR_TYPE_1",
    "KA_P2P_ISYS_KERNEL_ID_LSC_V1_1_SENSOR_TYPE_2",
    "KA_P2P_PSYS_KERNEL_ID_DVS_2_MV_L0_OUT",
    "KA_P2P_PSYS_KERNEL_ID_DVS_2_MV_L1_OUT",
    "KA_P2P_PSYS_KERNEL_ID_DVS_2_MV_L2_OUT",
    "KA_P2P_PSYS_KERNEL_ID_GDC4_1_CONFIG_DEPRECATED",
    "KA_P2P_PSYS_KERNEL_ID_GDC4_1_COORDS_DEPRECATED",
    "KA_P2P_PSYS_KERNEL_ID_TNR5_25",
    "KA_P2P_PSYS_KERNEL_ID_TNR5_2_2",
    "KA_P2P_ISYS_KERNEL_ID_DPC_1_2_DEPRECATED",
    "KA_P2P_ISYS_KERNEL_ID_DPC_PEXT_1_2_DEPRECATED",
    "KA_P2P_PSYS_KERNEL_ID_PIXCROP_BAYER_A",
    "KA_P2P_PSYS_KERNEL_ID_PIXCROP_YUV_A",
    "KA_P2P_PSYS_KERNEL_ID_YUV1_IEFD_QOB_DEPRECATED",
    "KA_P2P_PSYS_KERNEL_ID_B2I_DM_1_0",
    "KA_P2P_PSYS_KERNEL_ID_RYNR_BNLM_V3_0",
    "KA_P2P_ISYS_KERNEL_ID_LCA_1_0",
    "KA_P2P_ISYS_KERNEL_ID_B2I_SIE_1_0_USM",
    "KA_P2P_ISYS_KERNEL_ID_B2I_SIE_1_0_CSC",
    "KA_P2P_ISYS_KERNEL_ID_B2I_SIE_1_0_CCM",
    "KA_P2P_ISYS_KERNEL_ID_B2I_SIE_1_0_GTM",
    "KA_P2P_ISYS_KERNEL_ID_B2I_BNR_1_0",
    "KA_P2P_ISL_PS_KERNEL_ID_SPA_BAYER_A",
    "KA_P2P_ISL_PS_KERNEL_ID_SPA_YUV_A",
    "KA_P2P_ISL_PS_KERNEL_ID_SPA_SIS_A",
    "KA_P2P_PSYS_KERNEL_ID_SPA_WB",
    "KA_P2P_PSYS_KERNEL_ID_SPA_S2V",
    "KA_P2P_PSYS_KERNEL_ID_SPA_V2S",
    "KA_P2P_PSYS_KERNEL_ID_PIXEL_FORMATTER",
    "KA_P2P_PSYS_KERNEL_ID_PIXCROP_SIS_A",
    "KA_P2P_PSYS_KERNEL_ID_GDC4_2_CONFIG",
    "KA_P2P_PSYS_KERNEL_ID_GDC4_2_COORDS",
    "KA_P2P_PSYS_KERNEL_ID_PIXCROP_PSA",
    "KA_P2P_PSYS_KERNEL_ID_GDC3_1_1_CONFIG",
    "KA_P2P_PSYS_KERNEL_ID_DUMMY000",
    "KA_P2P_PSYS_KERNEL_ID_PSA_C_CROP",
    "KA_P2P_PSYS_KERNEL_ID_PSA_G_CROP",
    "KA_P2P_ISL_PS_KERNEL_PADDER_BAYER_A",
    "KA_P2P_ISL_PS_KERNEL_PADDER_YUV_A",
    "KA_P2P_ISL_PS_KERNEL_PADDER_YUV_B",
    "KA_P2P_ISL_PS_KERNEL_PADDER_YUV_C",
    "KA_P2P_PSYS_KERNEL_ID_GTC_GTM_V3",
    "KA_P2P_PSYS_KERNEL_ID_OFS_OFA_2",
    "KA_P2P_ISYS_KERNEL_ID_DS_1_0_0",
    "KA_P2P_ISYS_KERNEL_ID_CCM_3A_2_0",
    "KA_P2P_ISYS_KERNEL_ID_GDC5",
    "KA_P2P_PSYS_KERNEL_ID_GTC_GTM_V3_1",
    "KA_P2P_PSYS_KERNEL_ID_PIFCONV_NONSCALED_OP_RES",
    "KA_P2P_PSA_KERNEL_ID_XNR_V5_2_LFE",
    "KA_P2P_PSA_KERNEL_ID_XNR_V5_2_VHF",
    "KA_P2P_PSA_KERNEL_ID_XNR_V5_2_HF",
    "KA_P2P_PSA_KERNEL_ID_XNR_V5_2_SE",
    "KA_P2P_PSA_KERNEL_ID_XNR_V5_2_MF",
    "KA_P2P_PSA_KERNEL_ID_XNR_V5_2_SE_MF",
    "KA_P2P_PSA_KERNEL_ID_XNR_V5_2_LF",
    "KA_P2P_PSA_KERNEL_ID_XNR_V5_2_SE_LF",
    "KA_P2P_PSA_KERNEL_ID_XNR_V5_2_VLF",
    "KA_P2P_PSA_KERNEL_ID_XNR_V5_2_SE_VLF",
    "KA_P2P_ISL_PS_KERNEL_PDAF_V2",
    "KA_P2P_ISYS_KERNEL_ID_WBA_4PPC",
    "KA_P2P_PSA_KERNEL_ID_ESPA_1_1",
    "KA_P2P_ISYS_KERNEL_ID_DS_1_0_1",
    "KA_P2P_ISA_KERNEL_ID_PCNL_HDR",
    "KA_P2P_PSYS_KERNEL_ID_OFS_OFA_1_EXPANDED",
    "KA_P2P_PSYS_KERNEL_ID_OFS_ISP_OFA_1_EXPANDED",
    "KA_P2P_ISYS_KERNEL_ID_DPC_1_3",
    "KA_P2P_ISYS_KERNEL_ID_DPC_PEXT_1_3",
    "KA_P2P_PSYS_KERNEL_ID_OFS_OFA_2_MP",
    "KA_P2P_PSYS_KERNEL_ID_OFS_OFA_2_DP",
    "KA_P2P_PSYS_KERNEL_ID_OFS_OFA_2_PPP",
    "KA_P2P_ISYS_KERNEL_ID_LCA_1_0_2",
    "KA_P2P_PSA_KERNEL_ID_TNR_6_0",
    "KA_P2P_ISYS_KERNEL_ID_DPC_SAM_1_3",
    "KA_P2P_ISL_PS_KERNEL_PDAF_STATS_V2",
    "KA_P2P_ISA_KERNEL_ID_SIS_1_0_A",
    "KA_P2P_ISA_KERNEL_ID_SIS_1_0_B",
    "KA_P2P_ISA_KERNEL_ID_AWB_STATISTICS",
    "KA_P2P_PSYS_KERNEL_ID_TNR5_3",
    "KA_P2P_PSYS_KERNEL_ID_TNR5_3_1",
    "KA_P2P_ISYS_KERNEL_ID_LSC_HDR_SENSOR_TYPE_0",
    "KA_P2P_ISYS_KERNEL_ID_LSC_HDR_SENSOR_TYPE_1",
    "KA_P2P_ISYS_KERNEL_ID_LSC_HDR_SENSOR_TYPE_2",
    "KA_P2P_ISYS_KERNEL_ID_GDDPC_PEXT",
    "KA_P2P_ISYS_KERNEL_ID_DPC_2_PEXT",
    "KA_P2P_ISYS_KERNEL_ID_DPC_2_SAM",
    "KA_P2P_ISA_KERNEL_ID_AE_STATISTICS",
    "KA_P2P_ISA_KERNEL_ID_AF_STATISTICS",
    "KA_P2P_ISA_KERNEL_ID_STRM_PIF_SIS_A",
    "KA_P2P_ISA_KERNEL_ID_STRM_PIF_SIS_B",
    "KA_P2P_ISA_KERNEL_ID_STRM_PIF_BAYER_A",
    "KA_P2P_ISA_KERNEL_ID_STRM_PIF_YUV_A",
    "KA_P2P_ISA_KERNEL_ID_STRM_PIF_YUV_B",
    "KA_P2P_ISA_KERNEL_ID_STRM_PIF_YUV_C",
    "KA_P2P_PSYS_KERNEL_ID_OFS_SC0_DP_COMBINED",
    "KA_P2P_PSYS_KERNEL_ID_OFS_SC1_PPP_COMBINED",
    "KA_P2P_ISA_KERNEL_ID_STRM_CROP_SIS_A",
    "KA_P2P_ISA_KERNEL_ID_STRM_CROP_SIS_B",
    "KA_P2P_PSA_KERNEL_ID_STRM_CROP_PSA_C",
    "KA_P2P_PSA_KERNEL_ID_STRM_CROP_PSA_D",
    "KA_P2P_PSA_KERNEL_ID_STRM_CROP_PSA_E",
    "KA_P2P_PSA_KERNEL_ID_STRM_CROP_PSA_F",
    "KA_P2P_PSA_KERNEL_ID_STRM_CROP_PSA_G",
    "KA_P2P_PSA_KERNEL_ID_STRM_CROP_PSA",
    "KA_P2P_PSA_KERNEL_ID_ESPA_1_1_BAYER_A",
    "KA_P2P_PSA_KERNEL_ID_ESPA_1_1_SIS_A",
    "KA_P2P_PSA_KERNEL_ID_ESPA_1_1_SIS_B",
    "KA_P2P_PSA_KERNEL_ID_ESPA_1_1_YUV_A",
    "KA_P2P_PSA_KERNEL_ID_ESPA_1_1_YUV_B",
    "KA_P2P_PSA_KERNEL_ID_ESPA_1_1_YUV_C",
    "KA_P2P_PSA_KERNEL_ID_ESPA_1_1_PSA_1",
    "KA_P2P_PSA_KERNEL_ID_ESPA_1_1_PSA_4",
    "KA_P2P_PSA_KERNEL_ID_ESPA_1_1_PSA_5",
    "KA_P2P_PSA_KERNEL_ID_ESPA_1_1_PSA_C",
    "KA_P2P_PSA_KERNEL_ID_ESPA_1_1_PSA_D",
    "KA_P2P_PSA_KERNEL_ID_ESPA_1_1_PSA_E",
    "KA_P2P_PSA_KERNEL_ID_ESPA_1_1_PSA_F",
    "KA_P2P_PSA_KERNEL_ID_ESPA_1_1_PSA_G",
    "KA_P2P_PSA_KERNEL_ID_ESPA_1_1_PSA_H",
    "KA_P2P_PSA_KERNEL_ID_ESPA_1_1_ISA_WB",
    "KA_P2P_ISA_KERNEL_ID_LSC_HDR_BYPASS_TYPE_0",
    "KA_P2P_ISA_KERNEL_ID_LSC_HDR_BYPASS_TYPE_1",
    "KA_P2P_ISA_KERNEL_ID_LSC_HDR_BYPASS_TYPE_2",
    "KA_P2P_ISA_KERNEL_ID_INL_A",
    "KA_P2P_ISA_KERNEL_ID_INL_B",
    "KA_P2P_ISA_KERNEL_ID_INL_C",
    "KA_P2P_PSYS_KERNEL_ID_HDR_STAT_1",
    "KA_P2P_PSYS_KERNEL_ID_HDR_STAT_1_RGBY_OUT",
    "KA_P2P_PSYS_KERNEL_ID_HDR_STAT_1_RGBS_OUT",
    "KA_P2P_PSYS_KERNEL_ID_HDR_STAT_1_YDRC_OUT",
    "KA_P2P_PSYS_KERNEL_ID_DRC_1",
    "KA_P2P_PSYS_KERNEL_ID_DOL_PARSER",
    "KA_P2P_PSYS_KERNEL_ID_STITCH",
    "KA_P2P_PSA_KERNEL_ID_STRM_CROP_PSA_H",
    "KA_P2P_ISA_KERNEL_ID_PIXELFORMATTER_A",
    "KA_P2P_ISA_KERNEL_ID_PIXELFORMATTER_B",
    "KA_P2P_ISA_KERNEL_ID_PIXELFORMATTER_C",
    "KA_P2P_ISA_KERNEL_ID_BLC_A",
    "KA_P2P_ISA_KERNEL_ID_BLC_B",
    "KA_P2P_ISA_KERNEL_ID_BLC_C",
    "KA_P2P_ISA_KERNEL_ID_PCNL_HDR_B",
    "KA_P2P_ISA_KERNEL_ID_PCNL_HDR_C",
    "KA_P2P_ISA_KERNEL_ID_DOL",
    "KA_P2P_ISA_KERNEL_ID_RGBIR",
    "KA_P2P_ISA_KERNEL_ID_SVE_1_0",
    "KA_P2P_ISA_KERNEL_ID_MD_1_0",
    "KA_P2P_ISA_KERNEL_ID_STRM_PIF_IR_MD",
    "KA_P2P_ISA_KERNEL_ID_ESPA_1_1_IR_MD",
    "KA_P2P_PSA_KERNEL_ID_YUV1_IEFD_V4",
    "KA_P2P_PSYS_KERNEL_ID_DVS_2_STATS_L0",
    "KA_P2P_PSYS_KERNEL_ID_DVS_2_STATS_L1",
    "KA_P2P_PSYS_KERNEL_ID_DVS_2_STATS_L2",
    "KA_P2P_PSYS_KERNEL_ID_VERTICAL_PADDER",
    "KA_P2P_ISA_KERNEL_ID_LSC_HDR",
    "KA_P2P_ISA_KERNEL_ID_LSC_HDR_GRID",
    "KA_P2P_ISA_KERNEL_ID_COMBINED_BLC_GRIDOB",
    "KA_P2P_PSYS_KERNEL_ID_LINEARIZATION2HDR",
    "KA_P2P_PSYS_KERNEL_ID_HDR_SQRTCOMP_3",
    "KA_P2P_ISYS_KERNEL_ID_DPC_1_1_TO_1_0_1",
    "KA_P2P_PSYS_KERNEL_ID_DRC_2",
    "KA_P2P_ISL_PS_KERNEL_PADDER_BAYER_A_V2",
    "KA_P2P_PSYS_KERNEL_ID_PIXCROP_BAYER_A_OCROP",
    "KA_P2P_PSYS_KERNEL_ID_PIXCROP_YUV_A_OCROP",
    "KA_P2P_ISA_KERNEL_ID_STRM_PIF_BAYER_A_OCROP",
    "KA_P2P_ISA_KERNEL_ID_STRM_PIF_YUV_A_OCROP",
    "KA_P2P_ISA_KERNEL_ID_STRM_PIF_YUV_B_OCROP",
    "KA_P2P_ISA_KERNEL_ID_STRM_PIF_YUV_C_OCROP",
    "KA_P2P_ISYS_KERNEL_ID_RGBIR_2_1",
    "KA_P2P_ISYS_KERNEL_ID_B2I_SIE_1_1_USM",
    "KA_P2P_ISYS_KERNEL_ID_B2I_SIE_1_1_CSC",
    "KA_P2P_ISYS_KERNEL_ID_B2I_SIE_1_1_CCM",
    "KA_P2P_ISYS_KERNEL_ID_B2I_SIE_1_1_GTM",
    "KA_P2P_PSYS_KERNEL_ID_RYNR_BNLM_V3_2",
    "KA_P2P_PSYS_KERNEL_ID_GD_DPC_2_1",
    "KA_P2P_PSYS_KERNEL_ID_DPC_2_1_SAM",
    "KA_P2P_PSYS_KERNEL_ID_PEXT_1",
    "KA_P2P_PSYS_KERNEL_ID_VCSC2_0",
    "KA_P2P_PSYS_KERNEL_ID_VCR3_1",
    "KA_P2P_ISYS_KERNEL_ID_SIE_VCSC_1_1",
};

// Sorted by uuid so that a lookup is a binary search.
const ka_p2p_param_entry ka_p2p_param_entries[KA_P2P_N_PARAM_UUIDS] = {
    {1034, 153, 1040},                                              // vyr_norm_lin_b
    {1326, 137, 184},                                               // espa_isa_bayer_a
    {1391, 71, 56},                                                 // vyr_csc_yuv2rgb
    {1689, 61, 104},                                                // wb_sis
    {1732, 62, 8},                                                  // sis_1
    {1739, 133, 24},       {2442, 18, 512},                         // sc_iefd
    {3081, 159, 24},       {3437, 127, 24},      {4091, 172, 1224}, // drc_2
    {5194, 42, 40},                                                 // vyr_vcr2
    {5232, 23, 40},                                                 // vyr_ofa_mp
    {5286, 85, 96},        {5679, 122, 3584},                       // dpc_2_0
    {5852, 25, 904},                                                // sc_outputscaler_dp
    {6086, 20, 96},        {7320, 38, 584},                         // sc_iefd_v2
    {7487, 117, 8},        {7824, 49, 2704},     {8682, 86, 328},   // b2i_bnr_1_0
    {9082, 78, 24},                                                 // pxl_crop_yuv_a
    {9544, 63, 24},                                                 // strm_crop_sis_a
    {10104, 9, 184},                                                // vyr_awbstatistics
    {10326, 112, 16968},                                            // linearization2_0
    {10497, 105, 1064},                                             // b2i_ds_1_0_0
    {10794, 33, 168},                                               // vyr_dvsstatistics
    {10913, 41, 3008},                                              // vyr_inputscalerv2
    {11000, 166, 3736},    {11176, 19, 80},                         // vyr_vcsc_video
    {11266, 151, 184},                                              // espa_psa_h
    {11700, 2, 80},                                                 // vyr_blc
    {11719, 143, 184},                                              // espa_psa_1
    {11842, 164, 800},                                              // dol_1_0
    {12123, 131, 24},                                               // strm_crop_psa_c
    {12166, 63, 24},                                                // crop_sis
    {13395, 126, 448},                                              // af_awb_frstatistics_2_0
    {13401, 89, 32},                                                // spa_sis_a
    {13506, 12, 1904},                                              // vyr_acm
    {13533, 88, 32},                                                // vyr_pixprecadapter_precropvideo
    {14376, 30, 1022256},                                           // gdc3
    {14488, 165, 3576},                                             // rgb_ir_2_0
    {15195, 156, 152},                                              // hdr_stitch_1w
    {15281, 50, 264},      {15593, 13, 280},                        // vyr_3a_ccm
    {15925, 31, 514224},                                            // gdc3_1
    {16233, 102, 64},                                               // ofa_2_mp
    {16427, 104, 64},                                               // ofa_2_ppp
    {16559, 8, 56},                                                 // vyr_ccm
    {16882, 121, 262360},                                           // lsc_1_1
    {17153, 150, 184},                                              // espa_psa_g
    {17897, 21, 648},                                               // vyr_vcud
    {18168, 161, 80},                                               // vyr_blc_c
    {18275, 103, 64},                                               // ofa_2_dp
    {18729, 22, 40},                                                // vyr_ofa_dp
    {19387, 147, 184},                                              // espa_psa_d
    {19509, 24, 40},                                                // vyr_ofa_ppp
    {19728, 98, 24},                                                // padder_bayer_a
    {19752, 169, 4360},                                             // linearization2hdr
    {19837, 37, 1528},                                              // vyr_xnr4_m
    {20178, 90, 32},                                                // vyr_pixprecadapter_prewb
    {20739, 111, 1064},                                             // b2i_ds_1_0_1
    {20905, 154, 1040},                                             // vyr_norm_lin_c
    {21171, 65, 80},                                                // vyr_vcsc_stills
    {21293, 76, 2952},     {21380, 11, 80},                         // vyr_pafstatistics
    {21650, 7, 432},                                                // vyr_af_awb_fr_statistics
    {21985, 10, 3184},                                              // vyr_aestatistics
    {22642, 123, 3704},                                             // gd_dpc_2_1
    {23040, 68, 40},                                                // hdr_wb_1
    {23317, 101, 24},                                               // padder_yuv_c
    {23342, 39, 11576},                                             // vyr_dpc
    {23432, 48, 64},                                                // hdrstats_1
    {23488, 52, 12448},                                             // dpc_1_3
    {25352, 82, 5632},                                              // lca_1_0
    {26055, 125, 3216},                                             // aestatistics_2_0
    {26932, 160, 80},                                               // vyr_blc_b
    {27230, 46, 32},                                                // dma_cropper_mp
    {28476, 29, 8},                                                 // vyr_rynr_collector
    {28552, 163, 16968},                                            // linearization2_0_c
    {29163, 14, 3000},                                              // vyr_inputscaler
    {29204, 44, 1073224},                                           // drc_1
    {29575, 87, 32},                                                // vyr_pixprecadapter_precropstills
    {31478, 69, 8},                                                 // hdr_sqrtcomp_2
    {31704, 17, 96},                                                // vyr_csc
    {32398, 0, 104},                                                // vyr_wb
    {33260, 118, 184},                                              // awbstatistics_2_0
    {33288, 5, 4168},                                               // vyr_linearization
    {33315, 145, 184},                                              // espa_psa_5
    {33409, 140, 184},                                              // espa_isa_yuv_a
    {33476, 128, 24},      {34076, 77, 24},                         // pxl_crop_bayer_a
    {35008, 54, 16},                                                // exy
    {35089, 96, 683568},                                            // gdc3_1_1
    {35640, 119, 5328},    {36035, 43, 56},      {36228, 144, 184}, // espa_psa_4
    {37235, 55, 168},                                               // dvsstatistics_2
    {37592, 170, 184},                                              // espa_isa_ir_md
    {38128, 94, 24},                                                // pxl_crop_sis_a
    {38566, 5, 4168},                                               // linearizationdg_dss
    {39657, 173, 5760},                                             // rgb_ir_2_1_bbb
    {39659, 34, 24},                                                // vyr_csc2
    {40056, 134, 24},      {40136, 99, 24},                         // padder_yuv_a
    {40137, 60, 5304},                                              // xnr_5_1
    {40166, 67, 16},                                                // hdr_blc_1
    {40191, 148, 184},                                              // espa_psa_e
    {41023, 93, 24},                                                // pixelformatter
    {41108, 80, 1440},                                              // bnlm_3_0
    {41165, 107, 1024128},                                          // gdc5
    {41410, 146, 184},                                              // espa_psa_c
    {41522, 74, 2144},     {41663, 110, 184},                       // espa_1_1
    {41666, 66, 784},                                               // hdr_pwldecomp_1
    {41930, 5, 4168},                                               // linearizationwb_dss
    {42416, 162, 16968},                                            // linearization2_0_b
    {42418, 53, 1952},     {42521, 97, 16},                         // vyr_isl_inputcrop
    {42698, 157, 24},      {42751, 75, 3190576},                    // gammastar_1
    {42944, 84, 4272},                                              // b2i_sie_1_1
    {43213, 124, 160},                                              // pext_1_0
    {43225, 35, 2896},                                              // vyr_tnr5v1
    {43630, 120, 5328},    {44134, 116, 8},      {44304, 6, 3704},  // vyr_gammatm
    {44733, 132, 24},      {44843, 155, 24},                        // dol_parser
    {45072, 142, 184},                                              // espa_isa_yuv_c
    {45482, 40, 16},                                                // vyr_applycorrection
    {45913, 136, 24},                                               // strm_crop_psa
    {46517, 4, 262176},                                             // vyr_gridbaseob
    {46549, 135, 24},      {47216, 109, 1624},                      // pafstatistics_1
    {47319, 59, 168},                                               // espa_1_0
    {47444, 0, 104},                                                // vyr_wb_stills
    {47638, 45, 32},                                                // dma_cropper_dp
    {47865, 36, 2472},                                              // vyr_xnr4_mh
    {48425, 16, 1040},                                              // norm_lin_dss
    {48695, 15, 144},                                               // vyr_demosaic
    {48964, 81, 1440},                                              // bnlm_3_2
    {49162, 47, 32},                                                // dma_cropper_ppp
    {49213, 100, 24},                                               // padder_yuv_b
    {49322, 130, 24},      {51711, 114, 8800},                      // pme_1_0
    {51918, 51, 12216},                                             // dpc_1_1
    {52347, 139, 184},                                              // espa_isa_sis_b
    {53002, 58, 40},                                                // ofa_1_ppp
    {53711, 1, 262184},                                             // vyr_lsc
    {53715, 89, 32},                                                // pixprecadapter_post_sis
    {54005, 168, 24},      {54484, 171, 8},      {54605, 27, 3560}, // vyr_bnlm
    {54735, 158, 24},      {55093, 3, 272},                         // vyr_disparity
    {55620, 72, 1648},                                              // glim_1_0
    {55837, 32, 683640},                                            // gdc4_2
    {56918, 92, 32},                                                // pixprecadapter_v2s_4
    {56948, 149, 184},                                              // espa_psa_f
    {57170, 91, 32},                                                // pixprecadapter_s2v_c
    {57496, 64, 14520},                                             // gammatm_v3
    {57534, 113, 2224},                                             // mrc_1_0
    {58817, 83, 4272},                                              // b2i_sie_1_0
    {58858, 108, 5472},    {58945, 141, 184},                       // espa_isa_yuv_b
    {59281, 138, 184},                                              // espa_isa_sis_a
    {59520, 167, 1976},    {59839, 57, 40},                         // ofa_1_mp
    {60118, 26, 904},                                               // sc_outputscaler_ppp
    {60197, 56, 40},                                                // ofa_1_dp
    {60649, 73, 1688},                                              // gltm_1_0
    {60680, 19, 80},                                                // vyr_vcsc
    {61356, 28, 8},                                                 // vyr_rynr_splitter
    {62344, 106, 168},                                              // ccm_3a_2_0
    {63427, 152, 184},                                              // espa_isa_wb
    {63941, 70, 1552},                                              // hdr_sqrtcomp_3
    {64138, 79, 72},                                                // b2i_dm_1_0
    {64565, 115, 584},                                              // tnr_6_0
    {64756, 129, 24},      {64791, 16, 1040},                       // vyr_norm_lin
};

// Each row holds kernel ids, how many there are, the uuids of the records those kernels depend on,
// and how many of those. The counts must match the braces: unused array places are zero, and 0 is
// itself a kernel id. Kernels 38 and 39, for example, share record 14376, which the table above
// places in slot 30 with 1022256 bytes. A uuid may serve several rows, as 29163 does for 11 and 12
// and for 52 and 53, and the three uuids of kernel 5 all map to slot 5. Some ids, such as 21, 24
// and 25, have no row.
const ka_p2p_dependency_list ka_p2p_dependency_lists[KA_P2P_N_DEPENDENCY_LISTS] = {
    {{0, 236}, 2, {64791, 48425}, 2},
    {{1}, 1, {11700}, 1},
    {{2, 3, 4, 268}, 4, {46517}, 1},
    {{5}, 1, {33288, 38566, 41930}, 3},
    {{6, 7, 8, 113, 114, 115}, 6, {53711}, 1},
    {{9, 10}, 2, {23342, 55093, 45482}, 3},
    {{11, 12}, 2, {29163, 60680, 11176}, 3},
    {{13}, 1, {10104}, 1},
    {{14}, 1, {21650}, 1},
    {{15}, 1, {15593}, 1},
    {{16}, 1, {21985}, 1},
    {{17}, 1, {32398, 47444}, 2},
    {{18}, 1, {48695}, 1},
    {{19}, 1, {31704}, 1},
    {{20}, 1, {44304}, 1},
    {{22, 23}, 2, {2442}, 1},
    {{26, 27, 28, 29, 30, 31, 32, 33}, 8, {10794}, 1},
    {{34}, 1, {18729, 5232, 19509}, 3},
    {{37}, 1, {18729, 5232, 19509, 5852, 60118}, 5},
    {{38, 39}, 2, {14376}, 1},
    {{40, 41}, 2, {35089, 15925}, 2},
    {{42}, 1, {61356}, 1},
    {{43}, 1, {28476}, 1},
    {{44, 45}, 2, {54605}, 1},
    {{46, 47}, 2, {17897}, 1},
    {{48}, 1, {16559}, 1},
    {{49}, 1, {13506}, 1},
    {{52, 53}, 2, {29163}, 1},
    {{54}, 1, {42521}, 1},
    {{55}, 1, {39659}, 1},
    {{56}, 1, {43225}, 1},
    {{57}, 1, {47865}, 1},
    {{58}, 1, {19837}, 1},
    {{59, 243}, 2, {29204}, 1},
    {{60, 61, 62, 63, 239, 240, 241, 242}, 8, {23432}, 1},
    {{64, 65, 261}, 3, {7320}, 1},
    {{66, 67}, 2, {10913, 60680, 11176}, 3},
    {{68}, 1, {21380}, 1},
    {{69}, 1, {5194}, 1},
    {{70, 97, 271}, 3, {51918, 55093, 45482}, 3},
    {{71}, 1, {51918}, 1},
    {{72}, 1, {7824, 15281}, 2},
    {{74}, 1, {35008}, 1},
    {{75, 76, 77, 78, 79, 80, 81, 82, 116, 117, 118, 262, 263, 264}, 14, {37235}, 1},
    {{85, 112}, 2, {42751}, 1},
    {{86}, 1, {47319}, 1},
    {{87, 88, 89, 90, 91, 92, 93, 94, 95, 96}, 10, {40137}, 1},
    {{98, 99}, 2, {10913}, 1},
    {{100}, 1, {1689}, 1},
    {{101}, 1, {1732}, 1},
    {{102}, 1, {12166, 9544}, 2},
    {{103}, 1, {60649}, 1},
    {{104}, 1, {55620}, 1},
    {{106}, 1, {21171}, 1},
    {{107}, 1, {41666}, 1},
    {{108}, 1, {40166}, 1},
    {{109}, 1, {23040}, 1},
    {{110}, 1, {31478}, 1},
    {{111}, 1, {1391}, 1},
    {{121}, 1, {41522}, 1},
    {{122}, 1, {21293, 15281}, 2},
    {{125, 161, 203, 276}, 4, {34076}, 1},
    {{126, 204, 277}, 3, {9082}, 1},
    {{128}, 1, {64138}, 1},
    {{129}, 1, {41108}, 1},
    {{130, 184}, 2, {25352}, 1},
    {{131, 132, 133, 134}, 4, {58817}, 1},
    {{135}, 1, {8682}, 1},
    {{136}, 1, {29575}, 1},
    {{137}, 1, {13533}, 1},
    {{138}, 1, {53715, 13401}, 2},
    {{139}, 1, {20178}, 1},
    {{140}, 1, {57170}, 1},
    {{141}, 1, {56918}, 1},
    {{142, 247}, 2, {41023}, 1},
    {{143, 201}, 2, {38128}, 1},
    {{144, 145}, 2, {55837}, 1},
    {{146, 216}, 2, {45913}, 1},
    {{147}, 1, {35089}, 1},
    {{151, 273}, 2, {19728}, 1},
    {{152}, 1, {40136}, 1},
    {{153}, 1, {49213}, 1},
    {{154}, 1, {23317}, 1},
    {{155, 160}, 2, {57496}, 1},
    {{156}, 1, {16233, 18275, 16427}, 3},
    {{157}, 1, {10497}, 1},
    {{158}, 1, {62344}, 1},
    {{159}, 1, {41165}, 1},
    {{162, 163, 164, 165, 166, 167, 168, 169, 170, 171}, 10, {58858}, 1},
    {{172, 187}, 2, {47216}, 1},
    {{173}, 1, {32398}, 1},
    {{174}, 1, {41663}, 1},
    {{175}, 1, {20739}, 1},
    {{176}, 1, {10326}, 1},
    {{177}, 1, {60197, 59839, 53002}, 3},
    {{178}, 1, {60197, 59839, 53002, 5852, 60118}, 5},
    {{179}, 1, {45482, 55093, 23488}, 3},
    {{180, 186}, 2, {23488}, 1},
    {{181}, 1, {16233}, 1},
    {{182}, 1, {18275}, 1},
    {{183}, 1, {16427}, 1},
    {{185}, 1, {64565, 51711, 57534}, 3},
    {{188}, 1, {44134}, 1},
    {{189}, 1, {7487}, 1},
    {{190}, 1, {33260}, 1},
    {{191}, 1, {35640}, 1},
    {{192}, 1, {43630}, 1},
    {{196}, 1, {45482, 55093, 5679}, 3},
    {{197, 198}, 2, {5679}, 1},
    {{199}, 1, {26055}, 1},
    {{200}, 1, {13395}, 1},
    {{202}, 1, {3437}, 1},
    {{205, 278}, 2, {33476}, 1},
    {{206, 279}, 2, {64756}, 1},
    {{207}, 1, {18275, 5852}, 2},
    {{208}, 1, {16427, 60118}, 2},
    {{209}, 1, {9544}, 1},
    {{210}, 1, {49322}, 1},
    {{211}, 1, {12123}, 1},
    {{212}, 1, {44733}, 1},
    {{213}, 1, {1739}, 1},
    {{214}, 1, {40056}, 1},
    {{215}, 1, {46549}, 1},
    {{217}, 1, {1326}, 1},
    {{218}, 1, {59281}, 1},
    {{219}, 1, {52347}, 1},
    {{220}, 1, {33409}, 1},
    {{221}, 1, {58945}, 1},
    {{222}, 1, {45072}, 1},
    {{223}, 1, {11719}, 1},
    {{224}, 1, {36228}, 1},
    {{225}, 1, {33315}, 1},
    {{226}, 1, {41410}, 1},
    {{227}, 1, {19387}, 1},
    {{228}, 1, {40191}, 1},
    {{229}, 1, {56948}, 1},
    {{230}, 1, {17153}, 1},
    {{231}, 1, {11266}, 1},
    {{232}, 1, {63427}, 1},
    {{237}, 1, {1034}, 1},
    {{238}, 1, {20905}, 1},
    {{244}, 1, {44843}, 1},
    {{245}, 1, {15195}, 1},
    {{246}, 1, {42698}, 1},
    {{248}, 1, {54735}, 1},
    {{249}, 1, {3081}, 1},
    {{250}, 1, {11700, 46517}, 2},
    {{251}, 1, {26932, 46517}, 2},
    {{252}, 1, {18168, 46517}, 2},
    {{253}, 1, {42416}, 1},
    {{254}, 1, {28552}, 1},
    {{255}, 1, {11842}, 1},
    {{256}, 1, {14488}, 1},
    {{257}, 1, {11000}, 1},
    {{258}, 1, {59520}, 1},
    {{259}, 1, {54005}, 1},
    {{260}, 1, {37592}, 1},
    {{265}, 1, {54484}, 1},
    {{266, 267}, 2, {16882}, 1},
    {{269}, 1, {19752}, 1},
    {{270}, 1, {63941}, 1},
    {{272}, 1, {4091}, 1},
    {{280}, 1, {39657}, 1},
    {{281, 282, 283, 284}, 4, {42944}, 1},
    {{285}, 1, {48964}, 1},
    {{286, 287}, 2, {22642}, 1},
    {{288}, 1, {43213}, 1},
    {{289}, 1, {6086}, 1},
    {{290}, 1, {36035}, 1},
    {{291}, 1, {5286}, 1},
};
