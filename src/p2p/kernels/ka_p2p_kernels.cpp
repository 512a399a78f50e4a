/*
 * Binds kernel ids to descriptions of how their parameter sections are sized, written, read back
 * and checked, and runs those operations. A constant list of modules covers ranges of ids; a
 * lookup expands it once into an array indexed by id, and the entry functions start from that
 * lookup. An entry then finds the module's parameter slot, and either calls the function the
 * module supplies or matches a section layout and lets field tables move bytes between payload and
 * section. Encoders run from payload to section, decoders run back into the payload. The last part
 * wraps the same machinery in named functions for fixed ids, so a changed module row reaches them
 * too.
 */
#include "p2p/kernels/ka_p2p_kernels.h"

#include "p2p/ka_p2p_fragments.h"
#include "p2p/ka_p2p_kernel_ids.h"
#include "p2p/ka_p2p_tables.h"
#include "p2p/kernels/ka_p2p_encoders.h"
#include "p2p/kernels/ka_p2p_kernel_table.h"
#include "p2p/kernels/ka_p2p_ofs_ofa.h"
#include "p2p/kernels/ka_p2p_pdaf_v2.h"
#include "p2p/kernels/ka_p2p_pixelformatter.h"
#include "p2p/kernels/ka_p2p_sis.h"

#include <cstring>
#include <iterator>

// Inclusive id ranges, each with an initialiser for the descriptors of those kernels. The ranges
// overlap on purpose: the second and third rows span the whole id space, so a padder id matches
// three rows and an id outside the padder range matches two. The row of -1, -1 and a null function
// is the end mark, so new rows belong above it.
const ka_p2p_kernel_registration ka_p2p_kernel_registrations[] = {
    {KA_P2P_ISL_PS_KERNEL_PADDER_BAYER_A, KA_P2P_ISL_PS_KERNEL_PADDER_YUV_C, ka_p2p_padder_init_desc},
    {0, KA_P2P_N_KERNELS - 1, ka_p2p_desc_init_rows_before_core, true},
    {0, KA_P2P_N_KERNELS - 1, ka_p2p_desc_init_rows_after_core},
    {-1, -1, nullptr},
};

// Fills the layout pointer and its count from one array, so the two cannot drift apart. std::size
// needs a real array and refuses a pointer at compile time. The macro expands to two designated
// initialisers, and C++20 wants designators in declaration order, so in a row it has to stand
// after .rule and before .checks.
#define KA_P2P_LAYOUTS(array) .sections = array, .section_count = static_cast<uint32_t>(std::size(array))

namespace
{

// Builds the row of one XNR5 band. The array is taken by reference with its length deduced as N,
// because a plain pointer parameter would lose the length that the layout macro needs.
template <size_t N>
constexpr ka_p2p_kernel_module xnr5_band(ka_p2p_kernel_id id, const ka_p2p_section_layout (&sections)[N])
{
    // First and last are the same id, so the offset inside the range is 0 and the slot stays 60
    // whatever the slot step is. The bands therefore share one payload and differ in their
    // layouts.
    return {.first = id, .last = id, .slot = 60, .rule = KA_P2P_RULE_CHECKED, KA_P2P_LAYOUTS(sections)};
}

// A member of the defect-pixel family over the 1.1 or 1.3 record: the family's operations for the terminals it
// has, and its size operations where it sizes its own sections.
constexpr ka_p2p_kernel_module dpc_member(ka_p2p_kernel_id id, int16_t slot, bool param_in, bool program, bool sizes)
{
    // No layouts are set here, so the function pointers filled in below are all that the member
    // offers. An empty slot makes its encoders answer ka_err_corrupted instead of ka_err_argument,
    // through the missing-slot rule.
    ka_p2p_kernel_module m{.first = id, .last = id, .slot = slot, .rule = KA_P2P_RULE_MISSING_IS_8};
    if (param_in)
    {
        // With param_in false both pointers stay null, and since there are no layouts to fall back
        // on, the param-in entries answer ka_err_not_found. DPC 1.3 is built that way.
        m.param_in_encode = ka_p2p_dpc_1_0_module_param_in_encode;
        m.param_in_decode = ka_p2p_dpc_1_0_module_param_in_decode;
    }
    if (program)
    {
        // The program pair works the same way: the PEXT 1.1 member passes false, so both its
        // program encode and its program decode end as ka_err_not_found.
        m.program_encode = ka_p2p_dpc_1_0_module_program_encode;
        m.program_decode = ka_p2p_dpc_1_0_module_program_decode;
    }
    if (sizes)
    {
        // Both size functions are set together or not at all. A member that passes false leaves
        // them null, and its section sizes have to come from another source than this row.
        m.param_in_section_size = ka_p2p_dpc_1_0_module_param_in_section_size;
        m.program_section_size = ka_p2p_dpc_1_0_module_program_section_size;
    }
    return m;
}

} // namespace

// Rows cover first to last inclusive, and where two rows cover one id the earlier row wins. A
// function set in a row takes precedence over the row's layouts for the same operation. With a
// slot step of 1 the slot moves with the id: the padder row starts at 98, so its third id reads
// slot 100. Some rows use just the front of a shared array: XNR4_VIDEO takes the first 13 of the
// XNR4 checks and LSC 1.1 the first LSC 1.0 layout, so reordering those arrays changes these rows.
// The row with first -1 ends the list.
const ka_p2p_kernel_module ka_p2p_kernel_modules[] = {
    {.first = KA_P2P_PSYS_KERNEL_ID_WBA_WBA,
     .last = KA_P2P_PSYS_KERNEL_ID_WBA_WBA,
     .slot = 0,
     .rule = KA_P2P_RULE_CHECKED,
     KA_P2P_LAYOUTS(ka_p2p_wba_sections)},
    {.first = KA_P2P_PSYS_KERNEL_ID_DEMOSAIC_DEMOSAIC,
     .last = KA_P2P_PSYS_KERNEL_ID_DEMOSAIC_DEMOSAIC,
     .slot = 15,
     .rule = KA_P2P_RULE_CHECKED,
     KA_P2P_LAYOUTS(ka_p2p_demosaic_sections)},
    {.first = KA_P2P_PSYS_KERNEL_ID_GTC_CSC_CDS,
     .last = KA_P2P_PSYS_KERNEL_ID_GTC_CSC_CDS,
     .slot = 17,
     .rule = KA_P2P_RULE_CHECKED,
     KA_P2P_LAYOUTS(ka_p2p_gtc_csc_cds_sections)},
    {.first = KA_P2P_PSYS_KERNEL_ID_GTC_GTM,
     .last = KA_P2P_PSYS_KERNEL_ID_GTC_GTM,
     .slot = 6,
     KA_P2P_LAYOUTS(ka_p2p_gtc_gtm_sections)},
    {.first = KA_P2P_PSYS_KERNEL_ID_YUV1_SPLITTER,
     .last = KA_P2P_PSYS_KERNEL_ID_YUV1_SPLITTER,
     .rule = KA_P2P_RULE_CHECKED,
     KA_P2P_LAYOUTS(ka_p2p_yuv1_splitter_sections)},
    {.first = KA_P2P_PSYS_KERNEL_ID_YUV1_YDS,
     .last = KA_P2P_PSYS_KERNEL_ID_YUV1_YDS,
     KA_P2P_LAYOUTS(ka_p2p_yuv1_yds_sections)},
    {.first = KA_P2P_PSYS_KERNEL_ID_YUV1_TCC,
     .last = KA_P2P_PSYS_KERNEL_ID_YUV1_TCC,
     KA_P2P_LAYOUTS(ka_p2p_yuv1_tcc_sections)},
    {.first = KA_P2P_PSYS_KERNEL_ID_RYNR_SPLITTER,
     .last = KA_P2P_PSYS_KERNEL_ID_RYNR_SPLITTER,
     .slot = 28,
     .rule = KA_P2P_RULE_REPORTS_ZERO,
     KA_P2P_LAYOUTS(ka_p2p_rynr_splitter_sections)},
    {.first = KA_P2P_PSYS_KERNEL_ID_RYNR_COLLECTOR,
     .last = KA_P2P_PSYS_KERNEL_ID_RYNR_COLLECTOR,
     .slot = 29,
     .rule = KA_P2P_RULE_REPORTS_ZERO,
     KA_P2P_LAYOUTS(ka_p2p_rynr_collector_sections)},
    {.first = KA_P2P_PSYS_KERNEL_ID_ACM_CCM,
     .last = KA_P2P_PSYS_KERNEL_ID_ACM_CCM,
     .slot = 8,
     .rule = KA_P2P_RULE_CHECKED,
     KA_P2P_LAYOUTS(ka_p2p_acm_ccm_sections)},
    {.first = KA_P2P_PSYS_KERNEL_ID_ACM_ACM,
     .last = KA_P2P_PSYS_KERNEL_ID_ACM_ACM,
     .slot = 12,
     .rule = KA_P2P_RULE_CHECKED,
     KA_P2P_LAYOUTS(ka_p2p_acm_sections)},
    {.first = KA_P2P_PSYS_KERNEL_ID_EXY,
     .last = KA_P2P_PSYS_KERNEL_ID_EXY,
     .slot = 54,
     KA_P2P_LAYOUTS(ka_p2p_exy_sections),
     .checks = ka_p2p_fields_of(ka_p2p_exy_checks)},
    {.first = KA_P2P_PSYS_KERNEL_ID_HDR_PWLDECOMP_1,
     .last = KA_P2P_PSYS_KERNEL_ID_HDR_PWLDECOMP_1,
     .slot = 66,
     KA_P2P_LAYOUTS(ka_p2p_hdr_pwldecomp_1_sections)},
    {.first = KA_P2P_PSYS_KERNEL_ID_HDR_BLC_1,
     .last = KA_P2P_PSYS_KERNEL_ID_HDR_BLC_1,
     .slot = 67,
     KA_P2P_LAYOUTS(ka_p2p_hdr_blc_1_sections)},
    {.first = KA_P2P_PSYS_KERNEL_ID_HDR_WB_1,
     .last = KA_P2P_PSYS_KERNEL_ID_HDR_WB_1,
     .slot = 68,
     KA_P2P_LAYOUTS(ka_p2p_hdr_wb_1_sections)},
    {.first = KA_P2P_PSYS_KERNEL_ID_HDR_SQRTCOMP_2,
     .last = KA_P2P_PSYS_KERNEL_ID_HDR_SQRTCOMP_2,
     .slot = 69,
     KA_P2P_LAYOUTS(ka_p2p_hdr_sqrtcomp_2_sections)},
    {.first = KA_P2P_PSYS_KERNEL_ID_CSC_YUV2RGB,
     .last = KA_P2P_PSYS_KERNEL_ID_CSC_YUV2RGB,
     .slot = 71,
     KA_P2P_LAYOUTS(ka_p2p_csc_yuv2rgb_sections)},
    {.first = KA_P2P_ISL_PS_KERNEL_PADDER_BAYER_A,
     .last = KA_P2P_ISL_PS_KERNEL_PADDER_YUV_C,
     .slot = 98,
     .slot_step = 1,
     .rule = KA_P2P_RULE_CHECKED | KA_P2P_RULE_RECORD,
     KA_P2P_LAYOUTS(ka_p2p_padder_sections),
     .checks = ka_p2p_fields_of(ka_p2p_padder_checks)},
    {.first = KA_P2P_PSYS_KERNEL_ID_DOL_PARSER,
     .last = KA_P2P_PSYS_KERNEL_ID_DOL_PARSER,
     .slot = 155,
     .rule = KA_P2P_RULE_RECORD,
     KA_P2P_LAYOUTS(ka_p2p_dol_parser_sections),
     .checks = ka_p2p_fields_of(ka_p2p_dol_parser_checks)},
    {.first = KA_P2P_PSYS_KERNEL_ID_STITCH,
     .last = KA_P2P_PSYS_KERNEL_ID_STITCH,
     .slot = 156,
     KA_P2P_LAYOUTS(ka_p2p_stitch_sections)},
    {.first = KA_P2P_PSYS_KERNEL_ID_HDR_SQRTCOMP_3,
     .last = KA_P2P_PSYS_KERNEL_ID_HDR_SQRTCOMP_3,
     .slot = 70,
     .rule = KA_P2P_RULE_UNKNOWN_FAILS,
     KA_P2P_LAYOUTS(ka_p2p_hdr_sqrtcomp_3_sections)},
    // Long table layouts: linearisation, TNR5, XNR4, CSC2, RYNR VCUD and BNLM, DPC, YUV1 IEFD.
    {.first = KA_P2P_ISYS_KERNEL_ID_INL,
     .last = KA_P2P_ISYS_KERNEL_ID_INL,
     .slot = 16,
     .rule = KA_P2P_RULE_CHECKED | KA_P2P_RULE_CHECKS_ONLY,
     KA_P2P_LAYOUTS(ka_p2p_inl_sections),
     .checks = ka_p2p_fields_of(ka_p2p_inl_checks)},
    {.first = KA_P2P_ISYS_KERNEL_ID_PCLN,
     .last = KA_P2P_ISYS_KERNEL_ID_PCLN,
     .slot = 5,
     .rule = KA_P2P_RULE_CHECKS_ONLY,
     KA_P2P_LAYOUTS(ka_p2p_pcln_sections),
     .checks = ka_p2p_fields_of(ka_p2p_pcln_checks)},
    {.first = KA_P2P_PSYS_KERNEL_ID_TNR5,
     .last = KA_P2P_PSYS_KERNEL_ID_TNR5,
     .slot = 35,
     .rule = KA_P2P_RULE_CHECKS_ONLY,
     KA_P2P_LAYOUTS(ka_p2p_tnr5_sections),
     .checks = ka_p2p_fields_of(ka_p2p_tnr5_checks)},
    {.first = KA_P2P_PSYS_KERNEL_ID_XNR4_STILL,
     .last = KA_P2P_PSYS_KERNEL_ID_XNR4_STILL,
     .slot = 36,
     .rule = KA_P2P_RULE_CHECKS_ONLY,
     KA_P2P_LAYOUTS(ka_p2p_xnr4_still_sections),
     .checks = ka_p2p_fields_of(ka_p2p_xnr4_checks)},
    {.first = KA_P2P_PSYS_KERNEL_ID_XNR4_VIDEO,
     .last = KA_P2P_PSYS_KERNEL_ID_XNR4_VIDEO,
     .slot = 37,
     .rule = KA_P2P_RULE_CHECKS_ONLY,
     KA_P2P_LAYOUTS(ka_p2p_xnr4_video_sections),
     .checks = {ka_p2p_xnr4_checks, 13}},
    {.first = KA_P2P_PSYS_KERNEL_ID_CSC2,
     .last = KA_P2P_PSYS_KERNEL_ID_CSC2,
     .slot = 34,
     .rule = KA_P2P_RULE_CHECKS_ONLY,
     KA_P2P_LAYOUTS(ka_p2p_csc2_sections),
     .checks = ka_p2p_fields_of(ka_p2p_csc2_checks)},
    {.first = KA_P2P_PSYS_KERNEL_ID_RYNR_VCUD,
     .last = KA_P2P_PSYS_KERNEL_ID_RYNR_VCUD,
     .slot = 21,
     .rule = KA_P2P_RULE_CHECKS_ONLY,
     KA_P2P_LAYOUTS(ka_p2p_rynr_vcud_sections),
     .checks = ka_p2p_fields_of(ka_p2p_rynr_vcud_checks)},
    {.first = KA_P2P_PSYS_KERNEL_ID_RYNR_VCUD_V1_1,
     .last = KA_P2P_PSYS_KERNEL_ID_RYNR_VCUD_V1_1,
     .slot = 21,
     .rule = KA_P2P_RULE_CHECKS_ONLY,
     KA_P2P_LAYOUTS(ka_p2p_rynr_vcud_v1_1_sections),
     .checks = ka_p2p_fields_of(ka_p2p_rynr_vcud_checks)},
    {.first = KA_P2P_PSYS_KERNEL_ID_RYNR_BNLM,
     .last = KA_P2P_PSYS_KERNEL_ID_RYNR_BNLM,
     .slot = 27,
     KA_P2P_LAYOUTS(ka_p2p_rynr_bnlm_sections)},
    {.first = KA_P2P_PSYS_KERNEL_ID_RYNR_BNLM_V1_1,
     .last = KA_P2P_PSYS_KERNEL_ID_RYNR_BNLM_V1_1,
     .slot = 27,
     KA_P2P_LAYOUTS(ka_p2p_rynr_bnlm_v1_1_sections)},
    {.first = KA_P2P_PSYS_KERNEL_ID_TNR5_25,
     .last = KA_P2P_PSYS_KERNEL_ID_TNR5_25,
     .slot = 74,
     .rule = KA_P2P_RULE_CHECKS_ONLY,
     KA_P2P_LAYOUTS(ka_p2p_tnr5_25_sections),
     .checks = ka_p2p_fields_of(ka_p2p_tnr5_25_checks)},
    {.first = KA_P2P_PSYS_KERNEL_ID_XNR4_2_VIDEO_DSS,
     .last = KA_P2P_PSYS_KERNEL_ID_XNR4_2_VIDEO_DSS,
     .slot = 53,
     .rule = KA_P2P_RULE_CHECKS_ONLY,
     KA_P2P_LAYOUTS(ka_p2p_xnr4_2_video_dss_sections),
     .checks = ka_p2p_fields_of(ka_p2p_xnr4_2_video_dss_checks)},
    {.first = KA_P2P_PSYS_KERNEL_ID_YUV1_IEFD_VYR_B0,
     .last = KA_P2P_PSYS_KERNEL_ID_YUV1_IEFD_VYR_B0,
     .slot = 18,
     KA_P2P_LAYOUTS(ka_p2p_yuv1_iefd_vyr_b0_sections)},
    {.first = KA_P2P_PSYS_KERNEL_ID_YUV1_IEFD_V2_1,
     .last = KA_P2P_PSYS_KERNEL_ID_YUV1_IEFD_V2_1,
     .slot = 18,
     KA_P2P_LAYOUTS(ka_p2p_yuv1_iefd_v2_1_sections),
     .checks = ka_p2p_fields_of(ka_p2p_yuv1_iefd_v2_1_checks)},
    {.first = KA_P2P_PSYS_KERNEL_ID_TNR5_2_1,
     .last = KA_P2P_PSYS_KERNEL_ID_TNR5_2_1,
     .slot = 49,
     .rule = KA_P2P_RULE_CHECKS_ONLY,
     .checks = ka_p2p_fields_of(ka_p2p_tnr5_2_1_checks),
     .param_in_encode = ka_p2p_tnr5_2_param_in_encode,
     .param_in_decode = ka_p2p_tnr5_2_param_in_decode},
    {.first = KA_P2P_PSYS_KERNEL_ID_TNR5_2_2,
     .last = KA_P2P_PSYS_KERNEL_ID_TNR5_2_2,
     .slot = 76,
     .rule = KA_P2P_RULE_CHECKS_ONLY,
     .checks = ka_p2p_fields_of(ka_p2p_tnr5_2_2_checks),
     .param_in_encode = ka_p2p_tnr5_2_param_in_encode,
     .param_in_decode = ka_p2p_tnr5_2_param_in_decode},
    {.first = KA_P2P_ISYS_KERNEL_ID_DPC_1_0,
     .last = KA_P2P_ISYS_KERNEL_ID_DPC_1_0_1,
     .slot = 39,
     .rule = KA_P2P_RULE_CHECKS_ONLY,
     .checks = {ka_p2p_dpc_1_0_checks.data(), static_cast<uint32_t>(ka_p2p_dpc_1_0_checks.size())},
     .param_in_encode = ka_p2p_dpc_1_0_module_param_in_encode,
     .param_in_decode = ka_p2p_dpc_1_0_module_param_in_decode,
     .program_encode = ka_p2p_dpc_1_0_module_program_encode,
     .program_decode = ka_p2p_dpc_1_0_module_program_decode,
     .param_in_section_size = ka_p2p_dpc_1_0_module_param_in_section_size,
     .program_section_size = ka_p2p_dpc_1_0_module_program_section_size},
    // Fragment geometry: output scalers, OFS formatter and ISP output, crops, IDS input scaler.
    {.first = KA_P2P_PSYS_KERNEL_ID_OFS_SC0,
     .last = KA_P2P_PSYS_KERNEL_ID_OFS_SC1,
     .slot = 25,
     .slot_step = 1,
     KA_P2P_LAYOUTS(ka_p2p_ofs_sc_sections),
     .checks = ka_p2p_fields_of(ka_p2p_ofs_sc_checks),
     .param_in_section_size = ka_p2p_ofs_sc_param_in_section_size,
     .program_section_size = ka_p2p_ofs_sc_program_section_size,
     .program_encode_fragments = ka_p2p_ofs_sc_program_encode_module},
    {.first = KA_P2P_PSYS_KERNEL_ID_OFS_OF,
     .last = KA_P2P_PSYS_KERNEL_ID_OFS_OF,
     .param_in_encode = ka_p2p_ofs_param_in_encode_module,
     .param_in_decode = ka_p2p_ofs_param_in_decode_module,
     .param_in_section_size = ka_p2p_ofs_of_param_in_section_size},
    {.first = KA_P2P_PSYS_KERNEL_ID_OFS_ISP,
     .last = KA_P2P_PSYS_KERNEL_ID_OFS_ISP,
     .param_in_encode = ka_p2p_ofs_param_in_encode_module,
     .param_in_decode = ka_p2p_ofs_param_in_decode_module,
     .program_decode = ka_p2p_ofs_isp_program_decode_module,
     .param_in_section_size = ka_p2p_ofs_isp_param_in_section_size,
     .program_section_size = ka_p2p_ofs_isp_program_section_size,
     .program_encode_fragments = ka_p2p_ofs_isp_program_encode_module},
    {.first = KA_P2P_PSYS_KERNEL_ID_OFS_ISP_OFA_1_EXPANDED,
     .last = KA_P2P_PSYS_KERNEL_ID_OFS_ISP_OFA_1_EXPANDED,
     .param_in_encode = ka_p2p_ofs_ofa_1_param_in_encode,
     .param_in_decode = ka_p2p_ofs_ofa_1_param_in_decode,
     .program_decode = ka_p2p_ofs_isp_program_decode_module,
     .param_in_section_size = ka_p2p_ofs_ofa_1_param_in_section_size,
     .program_section_size =
         [](const ka_p2p_param_table *params, const ka_p2p_fragment_desc *, ka_p2p_kernel_id, uint32_t section, void *,
            uint32_t) { return ka_p2p_ofs_isp_ofa_1_expanded_program_section_size(params, section); },
     .program_encode_fragments = ka_p2p_ofs_isp_program_encode_module},
    {.first = KA_P2P_PSYS_KERNEL_ID_OUTPUT_CROP,
     .last = KA_P2P_ISL_PS_KERNEL_ID_OUTPUT_CROP_BAYER,
     .program_decode =
         [](ka_p2p_kernel_id, uint32_t section, const void *source, uint32_t size, ka_p2p_param_table *params) {
             // The crop decoder takes no kernel id, so the lambda drops it to fit the common
             // signature. Both kernels at the ends of this id range, and those between them, are
             // thus decoded alike.
             return ka_p2p_output_crop_program_decode(section, source, size, params);
         },
     .program_encode_fragments = ka_p2p_output_crop_program_encode_module},
    {.first = KA_P2P_ISL_PS_KERNEL_ID_OUTPUT_CROP_YUV,
     .last = KA_P2P_ISL_PS_KERNEL_ID_OUTPUT_CROP_YUV,
     .slot = 14,
     .program_encode_fragments = ka_p2p_output_crop_program_encode_module},
    {.first = KA_P2P_ISL_PS_KERNEL_ID_ISA_ACC_CTRL,
     .last = KA_P2P_ISL_PS_KERNEL_ID_ISA_ACC_CTRL,
     .slot = 14,
     .program_encode_fragments = ka_p2p_isa_acc_ctrl_program_encode_module},
    {.first = KA_P2P_ISL_PS_KERNEL_ID_INPUT_CROP,
     .last = KA_P2P_ISL_PS_KERNEL_ID_INPUT_CROP,
     .program_decode = ka_p2p_input_crop_program_decode_module,
     .program_encode_fragments = ka_p2p_input_crop_program_encode_module},
    {.first = KA_P2P_PSYS_KERNEL_ID_PIXCROP_BAYER_A,
     .last = KA_P2P_PSYS_KERNEL_ID_PIXCROP_YUV_A,
     .slot = 77,
     .slot_step = 1,
     .rule = KA_P2P_RULE_CHECKED,
     KA_P2P_LAYOUTS(ka_p2p_pixcrop_sections),
     .checks = ka_p2p_fields_of(ka_p2p_pixcrop_checks),
     .program_encode_fragments = ka_p2p_pixcrop_program_encode_module},
    {.first = KA_P2P_PSYS_KERNEL_ID_PIXCROP_SIS_A,
     .last = KA_P2P_PSYS_KERNEL_ID_PIXCROP_SIS_A,
     .slot = 94,
     .rule = KA_P2P_RULE_CHECKED,
     KA_P2P_LAYOUTS(ka_p2p_pixcrop_sections),
     .checks = ka_p2p_fields_of(ka_p2p_pixcrop_checks),
     .program_encode_fragments = ka_p2p_pixcrop_program_encode_module},
    // Slot 95 is filled only off the ZEB6 platform (there its uuid lives in slot 136): the enable bit is read from
    // it, the window always comes from the record.
    {.first = KA_P2P_PSYS_KERNEL_ID_PIXCROP_PSA,
     .last = KA_P2P_PSYS_KERNEL_ID_PIXCROP_PSA,
     .param_in_encode = ka_p2p_pixcrop_psa_param_in_encode_module,
     .param_in_decode = ka_p2p_pixcrop_psa_param_in_decode_module,
     .program_encode_fragments = ka_p2p_pixcrop_program_encode_module},
    {.first = KA_P2P_PSYS_KERNEL_ID_PIXCROP_BAYER_A_OCROP,
     .last = KA_P2P_PSYS_KERNEL_ID_PIXCROP_YUV_A_OCROP,
     .program_encode_fragments = ka_p2p_pixcrop_program_encode_module},
    {.first = KA_P2P_ISYS_KERNEL_ID_IDS_VYR_B0,
     .last = KA_P2P_ISYS_KERNEL_ID_IDS_VYR_B0,
     .slot = 14,
     .param_in_encode = ka_p2p_ids_param_in_encode_module,
     .param_in_decode = ka_p2p_ids_param_in_decode_module},
    {.first = KA_P2P_ISYS_KERNEL_ID_IDS_V2_1,
     .last = KA_P2P_ISYS_KERNEL_ID_IDS_V2_1,
     .slot = 14,
     .param_in_encode = ka_p2p_ids_param_in_encode_module,
     .param_in_decode = ka_p2p_ids_param_in_decode_module,
     .program_encode = ka_p2p_ids_program_encode_module,
     .program_decode = ka_p2p_ids_program_decode_module},
    // DVS of both generations: one body, the level and generation from the id.
    {.first = KA_P2P_PSYS_KERNEL_ID_DVS_YBIN,
     .last = KA_P2P_PSYS_KERNEL_ID_DVS_YBIN,
     .slot = 33,
     .rule = KA_P2P_RULE_CHECKED,
     KA_P2P_LAYOUTS(ka_p2p_dvs_sections)},
    {.first = KA_P2P_PSYS_KERNEL_ID_DVS_DVS,
     .last = KA_P2P_PSYS_KERNEL_ID_DVS_DVS,
     .slot = 33,
     KA_P2P_LAYOUTS(ka_p2p_dvs_program_sections),
     .program_encode = ka_p2p_dvs_program_encode},
    {.first = KA_P2P_PSYS_KERNEL_ID_DVS_L0_IN,
     .last = KA_P2P_PSYS_KERNEL_ID_DVS_L2_IN,
     .slot = 33,
     .spatial_in_encode = ka_p2p_dvs_level_spatial_param_in_encode,
     .frame_grid = ka_p2p_dvs_frame_grid},
    {.first = KA_P2P_PSYS_KERNEL_ID_DVS_L0_OUT,
     .last = KA_P2P_PSYS_KERNEL_ID_DVS_L2_OUT,
     .slot = 33,
     .spatial_out_decode_ex = ka_p2p_dvs_level_out_spatial_param_out_decode,
     .frame_grid = ka_p2p_dvs_frame_grid},
    {.first = KA_P2P_PSYS_KERNEL_ID_DVS_2_YBIN,
     .last = KA_P2P_PSYS_KERNEL_ID_DVS_2_YBIN,
     .slot = 55,
     .rule = KA_P2P_RULE_CHECKED,
     KA_P2P_LAYOUTS(ka_p2p_dvs_sections)},
    {.first = KA_P2P_PSYS_KERNEL_ID_DVS_2_DVS,
     .last = KA_P2P_PSYS_KERNEL_ID_DVS_2_DVS,
     .slot = 55,
     KA_P2P_LAYOUTS(ka_p2p_dvs_program_sections),
     .program_encode = ka_p2p_dvs_program_encode,
     .fragment_param = ka_p2p_dvs_2_dvs_fill_fragment_param},
    {.first = KA_P2P_PSYS_KERNEL_ID_DVS_2_L0_IN,
     .last = KA_P2P_PSYS_KERNEL_ID_DVS_2_L2_IN,
     .slot = 55,
     .spatial_in_encode = ka_p2p_dvs_level_spatial_param_in_encode,
     .frame_grid = ka_p2p_dvs_frame_grid,
     .fragment_param = ka_p2p_dvs_2_level_fill_fragment_param},
    {.first = KA_P2P_PSYS_KERNEL_ID_DVS_2_L0_OUT,
     .last = KA_P2P_PSYS_KERNEL_ID_DVS_2_L2_OUT,
     .slot = 55,
     .spatial_out_decode = ka_p2p_dvs_2_level_out_spatial_param_out_decode,
     .frame_grid = ka_p2p_dvs_frame_grid},
    {.first = KA_P2P_PSYS_KERNEL_ID_DVS_2_MV_L0_OUT,
     .last = KA_P2P_PSYS_KERNEL_ID_DVS_2_MV_L2_OUT,
     .slot = 55,
     .spatial_out_decode_ex = ka_p2p_dvs_2_mv_spatial_param_out_decode,
     .frame_grid = ka_p2p_dvs_frame_grid},
    {.first = KA_P2P_PSYS_KERNEL_ID_DVS_2_STATS_L0,
     .last = KA_P2P_PSYS_KERNEL_ID_DVS_2_STATS_L2,
     .slot = 55,
     .spatial_out_decode_ex = ka_p2p_dvs_2_mv_spatial_param_out_decode,
     .frame_grid = ka_p2p_dvs_frame_grid,
     .fragment_param = ka_p2p_dvs_2_level_fill_fragment_param,
     .program_section_size = ka_p2p_dvs_2_stats_program_section_size,
     .param_out_section_size = ka_p2p_dvs_2_stats_param_out_section_size},
    // The 3A grid statistics and the AE colour matrix.
    {.first = KA_P2P_ISYS_KERNEL_ID_3A_STAT_AWB,
     .last = KA_P2P_ISYS_KERNEL_ID_3A_STAT_AWB,
     .slot = 9,
     .rule = KA_P2P_RULE_CHECKED,
     KA_P2P_LAYOUTS(ka_p2p_3a_stat_awb_sections),
     .program_encode = ka_p2p_3a_stat_program_encode,
     .spatial_out_decode = ka_p2p_3a_stat_spatial_param_out_decode,
     .frame_grid = ka_p2p_3a_stat_frame_grid,
     .fragment_param = ka_p2p_3a_stat_fill_fragment_param},
    {.first = KA_P2P_ISYS_KERNEL_ID_3A_STAT_AF,
     .last = KA_P2P_ISYS_KERNEL_ID_3A_STAT_AF,
     .slot = 7,
     .rule = KA_P2P_RULE_CHECKED,
     KA_P2P_LAYOUTS(ka_p2p_3a_stat_af_sections),
     .program_encode = ka_p2p_3a_stat_program_encode,
     .spatial_out_decode = ka_p2p_3a_stat_spatial_param_out_decode,
     .frame_grid = ka_p2p_3a_stat_frame_grid,
     .fragment_param = ka_p2p_3a_stat_fill_fragment_param},
    {.first = KA_P2P_ISYS_KERNEL_ID_3A_STAT_AE_CCM,
     .last = KA_P2P_ISYS_KERNEL_ID_3A_STAT_AE_CCM,
     .slot = 13,
     .rule = KA_P2P_RULE_CHECKED,
     KA_P2P_LAYOUTS(ka_p2p_3a_stat_ae_ccm_sections)},
    {.first = KA_P2P_ISYS_KERNEL_ID_3A_STAT_AE,
     .last = KA_P2P_ISYS_KERNEL_ID_3A_STAT_AE,
     .slot = 10,
     .rule = KA_P2P_RULE_CHECKED,
     KA_P2P_LAYOUTS(ka_p2p_3a_stat_ae_sections),
     .checks = ka_p2p_fields_of(ka_p2p_3a_stat_ae_weight_checks),
     .program_encode = ka_p2p_3a_stat_program_encode,
     .program_decode = ka_p2p_3a_stat_ae_program_decode},
    // HDR statistics: the control kernels, then the three outputs of each generation.
    {.first = KA_P2P_PSYS_KERNEL_ID_HDR_STATS,
     .last = KA_P2P_PSYS_KERNEL_ID_HDR_STATS,
     .slot = 48,
     KA_P2P_LAYOUTS(ka_p2p_hdr_stats_sections),
     .checks = ka_p2p_fields_of(ka_p2p_hdr_stats_checks)},
    {.first = KA_P2P_PSYS_KERNEL_ID_HDR_STATS_RGBY_OUT,
     .last = KA_P2P_PSYS_KERNEL_ID_HDR_STATS_YDRC_OUT,
     .slot = 48,
     .spatial_out_decode = ka_p2p_hdr_stats_spatial_param_out_decode,
     .frame_grid = ka_p2p_hdr_stats_frame_grid},
    {.first = KA_P2P_PSYS_KERNEL_ID_HDR_STAT_1,
     .last = KA_P2P_PSYS_KERNEL_ID_HDR_STAT_1,
     .slot = 48,
     KA_P2P_LAYOUTS(ka_p2p_hdr_stats_sections),
     .checks = ka_p2p_fields_of(ka_p2p_hdr_stats_checks),
     .program_encode = ka_p2p_hdr_stat_1_program_encode},
    {.first = KA_P2P_PSYS_KERNEL_ID_HDR_STAT_1_RGBY_OUT,
     .last = KA_P2P_PSYS_KERNEL_ID_HDR_STAT_1_YDRC_OUT,
     .slot = 48,
     .spatial_out_decode = ka_p2p_hdr_stats_spatial_param_out_decode,
     .frame_grid = ka_p2p_hdr_stat_1_frame_grid},
    // Dynamic range compression of both generations.
    {.first = KA_P2P_PSYS_KERNEL_ID_DRC,
     .last = KA_P2P_PSYS_KERNEL_ID_DRC,
     .slot = 44,
     KA_P2P_LAYOUTS(ka_p2p_drc_sections),
     .spatial_in_encode = ka_p2p_drc_spatial_param_in_encode,
     .spatial_in_decode = ka_p2p_drc_spatial_param_in_decode,
     .frame_grid = ka_p2p_drc_frame_grid},
    {.first = KA_P2P_PSYS_KERNEL_ID_DRC_1,
     .last = KA_P2P_PSYS_KERNEL_ID_DRC_1,
     .slot = 44,
     KA_P2P_LAYOUTS(ka_p2p_drc_1_sections),
     .program_encode = ka_p2p_drc_1_program_encode,
     .spatial_in_encode = ka_p2p_drc_spatial_param_in_encode,
     .spatial_in_decode = ka_p2p_drc_spatial_param_in_decode,
     .frame_grid = ka_p2p_drc_1_frame_grid},
    // Black-level and lens-shading 1.0 grids: one body, the family and the sensor type from the id.
    {.first = KA_P2P_ISYS_KERNEL_ID_BLC_GLOBAL,
     .last = KA_P2P_ISYS_KERNEL_ID_BLC_GLOBAL,
     .slot = 2,
     KA_P2P_LAYOUTS(ka_p2p_blc_global_sections),
     .param_in_encode = ka_p2p_blc_param_in_encode,
     .param_in_decode = ka_p2p_blc_param_in_decode},
    {.first = KA_P2P_ISYS_KERNEL_ID_BLC_SENSOR_TYPE_0,
     .last = KA_P2P_ISYS_KERNEL_ID_BLC_SENSOR_TYPE_2,
     .slot = 4,
     KA_P2P_LAYOUTS(ka_p2p_blc_sections),
     .checks = ka_p2p_fields_of(ka_p2p_blc_grid_checks),
     .param_in_encode = ka_p2p_blc_param_in_encode,
     .param_in_decode = ka_p2p_blc_param_in_decode,
     .program_encode = ka_p2p_blc_lsc_program_encode,
     .spatial_in_encode = ka_p2p_blc_lsc_spatial_param_in_encode,
     .spatial_in_decode = ka_p2p_blc_lsc_spatial_param_in_decode,
     .frame_grid = ka_p2p_blc_lsc_frame_grid},
    {.first = KA_P2P_ISA_KERNEL_ID_COMBINED_BLC_GRIDOB,
     .last = KA_P2P_ISA_KERNEL_ID_COMBINED_BLC_GRIDOB,
     .slot = 4,
     KA_P2P_LAYOUTS(ka_p2p_blc_combined_sections),
     .checks = ka_p2p_fields_of(ka_p2p_blc_grid_checks),
     .param_in_encode = ka_p2p_blc_param_in_encode,
     .param_in_decode = ka_p2p_blc_param_in_decode,
     .program_encode = ka_p2p_blc_lsc_program_encode,
     .fragment_param = ka_p2p_blc_fill_fragment_param},
    {.first = KA_P2P_ISYS_KERNEL_ID_LSC_V1_0_SENSOR_TYPE_0,
     .last = KA_P2P_ISYS_KERNEL_ID_LSC_V1_0_SENSOR_TYPE_2,
     .slot = 1,
     KA_P2P_LAYOUTS(ka_p2p_lsc_v1_0_sections),
     .checks = ka_p2p_fields_of(ka_p2p_lsc_v1_0_checks),
     .program_encode = ka_p2p_blc_lsc_program_encode,
     .spatial_in_encode = ka_p2p_blc_lsc_spatial_param_in_encode,
     .spatial_in_decode = ka_p2p_blc_lsc_spatial_param_in_decode,
     .frame_grid = ka_p2p_blc_lsc_frame_grid},
    // GDC3: the configurations of the three record generations and the coordinate kernels.
    {.first = KA_P2P_PSYS_KERNEL_ID_GDC3_CONFIG,
     .last = KA_P2P_PSYS_KERNEL_ID_GDC3_CONFIG,
     .slot = 30,
     KA_P2P_LAYOUTS(ka_p2p_gdc3_config_sections)},
    {.first = KA_P2P_PSYS_KERNEL_ID_GDC3_COORDS,
     .last = KA_P2P_PSYS_KERNEL_ID_GDC3_COORDS,
     .slot = 30,
     .spatial_in_encode = ka_p2p_gdc3_coords_spatial_param_in_encode,
     .spatial_in_decode = ka_p2p_gdc3_coords_spatial_param_in_decode,
     .frame_grid = ka_p2p_gdc3_coords_frame_grid},
    {.first = KA_P2P_PSYS_KERNEL_ID_GDC3_1_CONFIG,
     .last = KA_P2P_PSYS_KERNEL_ID_GDC3_1_CONFIG,
     .slot = 31,
     KA_P2P_LAYOUTS(ka_p2p_gdc3_config_sections)},
    {.first = KA_P2P_PSYS_KERNEL_ID_GDC3_1_COORDS,
     .last = KA_P2P_PSYS_KERNEL_ID_GDC3_1_COORDS,
     .spatial_in_encode = ka_p2p_gdc3_coords_spatial_param_in_encode,
     .spatial_in_decode = ka_p2p_gdc3_coords_spatial_param_in_decode,
     .frame_grid = ka_p2p_gdc3_coords_frame_grid},
    {.first = KA_P2P_PSYS_KERNEL_ID_GDC3_1_1_CONFIG,
     .last = KA_P2P_PSYS_KERNEL_ID_GDC3_1_1_CONFIG,
     .slot = 96,
     KA_P2P_LAYOUTS(ka_p2p_gdc3_config_sections)},
    // Phase-detection statistics: the fragment entry of 172, the frame grid and output decoder of 187.
    {.first = KA_P2P_ISL_PS_KERNEL_PDAF_V2,
     .last = KA_P2P_ISL_PS_KERNEL_PDAF_V2,
     .slot = KA_P2P_PDAF_V2_SLOT,
     .fragment_param = ka_p2p_pdaf_v2_fill_fragment_param},
    {.first = KA_P2P_ISL_PS_KERNEL_PDAF_STATS_V2,
     .last = KA_P2P_ISL_PS_KERNEL_PDAF_STATS_V2,
     .slot = KA_P2P_PDAF_V2_SLOT,
     .spatial_out_decode = ka_p2p_pdaf_stats_v2_spatial_param_out_decode,
     .frame_grid = ka_p2p_pdaf_stats_v2_frame_grid},
    // Output formatter, first generation, and the ESPA control section.
    {.first = KA_P2P_PSYS_KERNEL_ID_OFS_OFA_1_EXPANDED,
     .last = KA_P2P_PSYS_KERNEL_ID_OFS_OFA_1_EXPANDED,
     .param_in_encode = ka_p2p_ofs_ofa_1_param_in_encode,
     .param_in_decode = ka_p2p_ofs_ofa_1_param_in_decode,
     .param_in_section_size = ka_p2p_ofs_ofa_1_param_in_section_size},
    {.first = KA_P2P_PSYS_KERNEL_ID_ESPA,
     .last = KA_P2P_PSYS_KERNEL_ID_ESPA,
     .slot = 59,
     .rule = KA_P2P_RULE_CHECKED,
     KA_P2P_LAYOUTS(ka_p2p_espa_sections)},
    // Precision adapters, the pixel formatter reached by kernel id and the padders beside them.
    {.first = KA_P2P_ISL_PS_KERNEL_ID_SPA_BAYER_A,
     .last = KA_P2P_PSYS_KERNEL_ID_SPA_V2S,
     .slot = 87,
     .slot_step = 1,
     .rule = KA_P2P_RULE_CHECKED,
     KA_P2P_LAYOUTS(ka_p2p_spa_sections)},
    {.first = KA_P2P_PSYS_KERNEL_ID_PIXEL_FORMATTER,
     .last = KA_P2P_PSYS_KERNEL_ID_PIXEL_FORMATTER,
     .param_in_encode = ka_p2p_pixelformatter_kernel_param_in_encode,
     .param_in_decode = ka_p2p_pixelformatter_kernel_param_in_decode,
     .program_decode = ka_p2p_pixelformatter_program_decode,
     .program_encode_fragments = ka_p2p_pixel_formatter_program_encode_module},
    {.first = KA_P2P_ISL_PS_KERNEL_PADDER_BAYER_A_V2,
     .last = KA_P2P_ISL_PS_KERNEL_PADDER_BAYER_A_V2,
     .slot = 98,
     .rule = KA_P2P_RULE_CHECKED | KA_P2P_RULE_RECORD,
     KA_P2P_LAYOUTS(ka_p2p_padder_bayer_a_v2_sections),
     .checks = ka_p2p_fields_of(ka_p2p_padder_checks)},
    {.first = KA_P2P_PSYS_KERNEL_ID_VERTICAL_PADDER,
     .last = KA_P2P_PSYS_KERNEL_ID_VERTICAL_PADDER,
     .slot = 171,
     .fragment_param = ka_p2p_vertical_padder_fill_fragment_param},
    // Crop and accelerator control behind the second input scaler, and the unscaled PIF window.
    {.first = KA_P2P_ISL_PS_KERNEL_ID_OUTPUT_CROP_YUV_V2,
     .last = KA_P2P_ISL_PS_KERNEL_ID_OUTPUT_CROP_YUV_V2,
     .slot = 41,
     .program_encode_fragments = ka_p2p_output_crop_program_encode_module},
    {.first = KA_P2P_ISL_PS_KERNEL_ID_ISA_ACC_CTRL_V2,
     .last = KA_P2P_ISL_PS_KERNEL_ID_ISA_ACC_CTRL_V2,
     .slot = 41,
     .program_encode_fragments = ka_p2p_isa_acc_ctrl_v2_program_encode_module},
    {.first = KA_P2P_PSYS_KERNEL_ID_PIFCONV_NONSCALED_OP_RES,
     .last = KA_P2P_PSYS_KERNEL_ID_PIFCONV_NONSCALED_OP_RES,
     .program_decode = [](ka_p2p_kernel_id, uint32_t section, const void *, uint32_t size, ka_p2p_param_table *)
         -> ka_err { return section == 0 && size == 4 ? ka_err{ka_err_none} : ka_err{ka_err_not_found}; },
     .program_encode_fragments = ka_p2p_isa_acc_ctrl_v2_program_encode_module},
    // The earlier phase-detection unit (the grid and output of 187) and the VCR2 colour kernel.
    {.first = KA_P2P_ISYS_KERNEL_ID_3A_STAT_PAF_WUB,
     .last = KA_P2P_ISYS_KERNEL_ID_3A_STAT_PAF_WUB,
     .slot = 11,
     .param_in_encode = ka_p2p_3a_stat_paf_wub_module_param_in_encode,
     .param_in_decode = ka_p2p_3a_stat_paf_wub_module_param_in_decode,
     .spatial_out_decode = ka_p2p_pdaf_stats_v2_spatial_param_out_decode,
     .frame_grid = ka_p2p_pdaf_stats_v2_frame_grid},
    {.first = KA_P2P_PSYS_KERNEL_ID_VCA_VCR2,
     .last = KA_P2P_PSYS_KERNEL_ID_VCA_VCR2,
     .slot = 42,
     .rule = KA_P2P_RULE_CHECKED,
     KA_P2P_LAYOUTS(ka_p2p_vca_vcr2_sections)},
    // The SIS path of the input system and VCSC 1.
    {.first = KA_P2P_ISYS_KERNEL_ID_SIS_WB,
     .last = KA_P2P_ISYS_KERNEL_ID_SIS_WB,
     .slot = 61,
     .rule = KA_P2P_RULE_CHECKED,
     KA_P2P_LAYOUTS(ka_p2p_sis_wb_sections)},
    {.first = KA_P2P_ISYS_KERNEL_ID_SIS_1,
     .last = KA_P2P_ISYS_KERNEL_ID_SIS_1,
     .slot = 62,
     .rule = KA_P2P_RULE_CHECKED,
     KA_P2P_LAYOUTS(ka_p2p_sis_1_sections)},
    {.first = KA_P2P_ISYS_KERNEL_ID_SIS_CROP,
     .last = KA_P2P_ISYS_KERNEL_ID_SIS_CROP,
     .param_in_encode = ka_p2p_sis_crop_param_in_encode_module,
     .param_in_decode = ka_p2p_sis_crop_param_in_decode_module,
     .program_decode = ka_p2p_sis_crop_program_decode_module,
     .program_encode_fragments = ka_p2p_sis_crop_program_encode_module},
    {.first = KA_P2P_PSYS_KERNEL_ID_VCSC_1,
     .last = KA_P2P_PSYS_KERNEL_ID_VCSC_1,
     .slot = 65,
     .rule = KA_P2P_RULE_CHECKED,
     KA_P2P_LAYOUTS(ka_p2p_vcsc_1_sections)},
    // The input scalers over the second scaler record.
    {.first = KA_P2P_ISYS_KERNEL_ID_IDS_WUB,
     .last = KA_P2P_ISYS_KERNEL_ID_IDS_WUB,
     .slot = 41,
     .param_in_encode = ka_p2p_ids_param_in_encode_module,
     .param_in_decode = ka_p2p_ids_param_in_decode_module},
    {.first = KA_P2P_ISYS_KERNEL_ID_IDS_V3_1,
     .last = KA_P2P_ISYS_KERNEL_ID_IDS_V3_1,
     .slot = 41,
     .param_in_encode = ka_p2p_ids_param_in_encode_module,
     .param_in_decode = ka_p2p_ids_param_in_decode_module,
     .program_encode = ka_p2p_ids_program_encode_module},
    // XNR5: the ten band kernels of slot 60, each with its sizes checked exactly.
    xnr5_band(KA_P2P_PSYS_KERNEL_ID_XNR5_LFE, ka_p2p_xnr5_lfe_sections),
    xnr5_band(KA_P2P_PSYS_KERNEL_ID_XNR5_VHF, ka_p2p_xnr5_vhf_sections),
    xnr5_band(KA_P2P_PSYS_KERNEL_ID_XNR5_HF, ka_p2p_xnr5_hf_sections),
    xnr5_band(KA_P2P_PSYS_KERNEL_ID_XNR5_HF_SE, ka_p2p_xnr5_hf_se_sections),
    xnr5_band(KA_P2P_PSYS_KERNEL_ID_XNR5_MF, ka_p2p_xnr5_mf_sections),
    xnr5_band(KA_P2P_PSYS_KERNEL_ID_XNR5_MF_SE, ka_p2p_xnr5_mf_se_sections),
    xnr5_band(KA_P2P_PSYS_KERNEL_ID_XNR5_LF, ka_p2p_xnr5_lf_sections),
    xnr5_band(KA_P2P_PSYS_KERNEL_ID_XNR5_LF_SE, ka_p2p_xnr5_lf_se_sections),
    xnr5_band(KA_P2P_PSYS_KERNEL_ID_XNR5_VLF, ka_p2p_xnr5_vlf_sections),
    xnr5_band(KA_P2P_PSYS_KERNEL_ID_XNR5_VLF_SE, ka_p2p_xnr5_vlf_se_sections),
    // The global look-up curves, enabled by their record's word 0.
    {.first = KA_P2P_PSYS_KERNEL_ID_GLTM,
     .last = KA_P2P_PSYS_KERNEL_ID_GLTM,
     .slot = 73,
     .rule = KA_P2P_RULE_CHECKED | KA_P2P_RULE_CHECKS_ONLY,
     KA_P2P_LAYOUTS(ka_p2p_gltm_sections),
     .checks = {ka_p2p_gltm_checks.data(), static_cast<uint32_t>(ka_p2p_gltm_checks.size())}},
    {.first = KA_P2P_PSYS_KERNEL_ID_GLIM,
     .last = KA_P2P_PSYS_KERNEL_ID_GLIM,
     .slot = 72,
     .rule = KA_P2P_RULE_CHECKED | KA_P2P_RULE_CHECKS_ONLY,
     KA_P2P_LAYOUTS(ka_p2p_glim_sections),
     .checks = {ka_p2p_glim_checks.data(), static_cast<uint32_t>(ka_p2p_glim_checks.size())}},
    // The earlier gamma and tone-map form, enabled by its record's word 0.
    {.first = KA_P2P_PSYS_KERNEL_ID_GTC_GTM_V3,
     .last = KA_P2P_PSYS_KERNEL_ID_GTC_GTM_V3,
     .slot = 64,
     .rule = KA_P2P_RULE_CHECKED,
     KA_P2P_LAYOUTS(ka_p2p_gtc_gtm_v3_sections)},
    // The gamma-star tone map's global tables, enabled by its record's word 0.
    {.first = KA_P2P_PSYS_KERNEL_ID_GAMMASTAR,
     .last = KA_P2P_PSYS_KERNEL_ID_GAMMASTAR,
     .slot = 75,
     .rule = KA_P2P_RULE_CHECKED,
     KA_P2P_LAYOUTS(ka_p2p_gammastar_sections),
     .program_encode = ka_p2p_gammastar_program_encode_module,
     .fragment_param = ka_p2p_gammastar_fill_fragment_param_module},
    // The gamma-star grid over the same record, always enabled while the record is there.
    {.first = KA_P2P_PSYS_KERNEL_ID_GAMMASTAR_GRID,
     .last = KA_P2P_PSYS_KERNEL_ID_GAMMASTAR_GRID,
     .slot = 75,
     .spatial_in_encode = ka_p2p_gammastar_grid_spatial_param_in_encode_module,
     .frame_grid = ka_p2p_gammastar_grid_frame_grid_module},
    // GDC 4.2: the configuration and the coordinate grid over the gdc4_2 record.
    {.first = KA_P2P_PSYS_KERNEL_ID_GDC4_2_CONFIG,
     .last = KA_P2P_PSYS_KERNEL_ID_GDC4_2_CONFIG,
     .slot = 32,
     KA_P2P_LAYOUTS(ka_p2p_gdc4_2_config_sections)},
    {.first = KA_P2P_PSYS_KERNEL_ID_GDC4_2_COORDS,
     .last = KA_P2P_PSYS_KERNEL_ID_GDC4_2_COORDS,
     .slot = 32,
     .spatial_in_encode = ka_p2p_gdc4_2_coords_spatial_param_in_encode_module,
     .spatial_in_decode = ka_p2p_gdc4_2_coords_spatial_param_in_decode,
     .frame_grid = ka_p2p_gdc4_2_coords_frame_grid_module},
    // LSC 1.1: the control word of LSC 1.0, the grid's placement and rows of the ISA's lens shading.
    {.first = KA_P2P_ISYS_KERNEL_ID_LSC_V1_1_SENSOR_TYPE_0,
     .last = KA_P2P_ISYS_KERNEL_ID_LSC_V1_1_SENSOR_TYPE_2,
     .slot = 1,
     .rule = KA_P2P_RULE_CHECKED,
     .sections = ka_p2p_lsc_v1_0_sections,
     .section_count = 1,
     .program_encode = ka_p2p_lsc_v1_1_program_encode_module,
     .program_decode = ka_p2p_lsc_v1_1_program_decode,
     .spatial_in_encode = ka_p2p_lsc_v1_1_spatial_param_in_encode_module,
     .spatial_in_decode = ka_p2p_lsc_v1_1_spatial_param_in_decode_module,
     .frame_grid = ka_p2p_lsc_v1_1_frame_grid_module,
     .fragment_param = ka_p2p_lsc_v1_1_fill_fragment_param_module},
    // The periphery kernels that serve the library's other platforms: the defect-pixel family over the 1.1 and
    // 1.3 records (the records past the main one are tested by the family's own code) and the table kernels.
    dpc_member(KA_P2P_ISYS_KERNEL_ID_DPC_1_1, 51, true, true, true),
    dpc_member(KA_P2P_ISYS_KERNEL_ID_DPC_1_1_1, 51, true, true, true),
    dpc_member(KA_P2P_ISYS_KERNEL_ID_DPC_1_1_TO_1_0_1, 51, true, true, true),
    // Sized by the kernel record: the PEXT companion's param-in sections and DPC 1.3's program sections.
    dpc_member(KA_P2P_ISYS_KERNEL_ID_DPC_PEXT_1_1, 51, true, false, false),
    dpc_member(KA_P2P_ISYS_KERNEL_ID_DPC_1_3, 52, false, true, false),
    {.first = KA_P2P_PSYS_KERNEL_ID_LINEARIZATION2HDR,
     .last = KA_P2P_PSYS_KERNEL_ID_LINEARIZATION2HDR,
     .slot = 169,
     .rule = KA_P2P_RULE_UNKNOWN_FAILS | KA_P2P_RULE_MISSING_IS_8,
     KA_P2P_LAYOUTS(ka_p2p_linearization2hdr_sections)},
    {.first = KA_P2P_PSYS_KERNEL_ID_DRC_2,
     .last = KA_P2P_PSYS_KERNEL_ID_DRC_2,
     .slot = 172,
     .rule = KA_P2P_RULE_MISSING_IS_8,
     KA_P2P_LAYOUTS(ka_p2p_drc_2_sections)},
    {.first = KA_P2P_PSYS_KERNEL_ID_TNR5_3,
     .last = KA_P2P_PSYS_KERNEL_ID_TNR5_3,
     .slot = 119,
     .rule = KA_P2P_RULE_MISSING_IS_8,
     KA_P2P_LAYOUTS(ka_p2p_tnr5_3_sections)},
    {.first = KA_P2P_PSYS_KERNEL_ID_TNR5_3_1,
     .last = KA_P2P_PSYS_KERNEL_ID_TNR5_3_1,
     .slot = 120,
     .rule = KA_P2P_RULE_MISSING_IS_8,
     KA_P2P_LAYOUTS(ka_p2p_tnr5_3_1_sections)},
    {.first = KA_P2P_ISYS_KERNEL_ID_RGBIR_2_1,
     .last = KA_P2P_ISYS_KERNEL_ID_RGBIR_2_1,
     .slot = 173,
     .rule = KA_P2P_RULE_MISSING_IS_8,
     KA_P2P_LAYOUTS(ka_p2p_rgbir_2_1_sections)},
    {.first = KA_P2P_PSYS_KERNEL_ID_YUV1_IEFD_WUB,
     .last = KA_P2P_PSYS_KERNEL_ID_YUV1_IEFD_WUB,
     .slot = 38,
     .rule = KA_P2P_RULE_MISSING_IS_8,
     KA_P2P_LAYOUTS(ka_p2p_yuv1_iefd_wub_sections)},
    {.first = KA_P2P_PSYS_KERNEL_ID_YUV1_IEFD_V3_1,
     .last = KA_P2P_PSYS_KERNEL_ID_YUV1_IEFD_V3_1,
     .slot = 38,
     .rule = KA_P2P_RULE_MISSING_IS_8,
     KA_P2P_LAYOUTS(ka_p2p_yuv1_iefd_v3_1_sections)},
    {.first = -1, .last = -1},
};

#undef KA_P2P_LAYOUTS

// Gathers the fragment geometry calculations of the accelerator control and the output scaler
// behind function pointers, so that code holding this table can call them without naming the
// functions.
const ka_p2p_scaler_geometry ka_p2p_scaler_geometry_ops = {
    .isa_acc_ctrl_calc_fragment_offsets = ka_p2p_isa_acc_ctrl_calc_fragment_offsets,
    .isa_acc_ctrl_v2_calc_fragment_offsets = ka_p2p_isa_acc_ctrl_v2_calc_fragment_offsets,
    .ofs_sc_calc_config = ka_p2p_ofs_sc_calc_config,
};

// Returns the module row that covers an id, or null when the id is out of range or no row covers
// it. Callers have to test for null, either directly or through ka_p2p_module_has and
// ka_p2p_module_slot, which both accept a null module.
const ka_p2p_kernel_module *ka_p2p_find_kernel_module(ka_p2p_kernel_id id)
{
    // The id indexes an array of KA_P2P_N_KERNELS entries below, so both ends are tested first.
    // Negative ids do occur as values, since -1 serves as the end mark of the lists.
    if (id < 0 || id >= static_cast<ka_p2p_kernel_id>(KA_P2P_N_KERNELS))
        return nullptr;
    // Built once from the list so that each dispatch is one index.
    static const auto *const by_id = [] {
        // Static storage starts out zeroed, so ids that no row covers stay null. It also outlives
        // the lambda, which hands out a pointer to it.
        static const ka_p2p_kernel_module *table[KA_P2P_N_KERNELS] = {};
        // The walk stops at the first row whose first id is negative, so without the end row it
        // would run past the list, and a row with a negative first id in the middle would hide
        // those after it. The upper test on k keeps a range that reaches beyond the id space
        // inside the array. An entry is written just once, which is what makes the earlier row
        // win.
        for (const ka_p2p_kernel_module *m = ka_p2p_kernel_modules; m->first >= 0; ++m)
            for (ka_p2p_kernel_id k = m->first; k <= m->last && k < static_cast<ka_p2p_kernel_id>(KA_P2P_N_KERNELS);
                 ++k)
                if (!table[k])
                    table[k] = m;
        // The initialiser of a function-local static runs once even if several threads arrive
        // together, so the array is complete before a caller indexes it, and it is not written
        // afterwards.
        return table;
    }();
    return by_id[id];
}

// ---- The engine's entries ------------------------------------------------------------------------------------

uint32_t ka_p2p_slot_payload_size(uint32_t slot)
{
    // Turns the list of parameter entries into sizes by slot number on the first call, so later
    // calls cost one index.
    static const auto *const sizes = [] {
        static uint32_t table[KA_P2P_N_PARAM_SLOTS] = {};
        // Zero doubles as the mark for a slot that has no size yet. The first entry with a nonzero
        // size settles its slot, and later entries for the same slot are ignored. Entries with a
        // slot number outside the table are skipped.
        for (const ka_p2p_param_entry &e : ka_p2p_param_entries)
            if (e.slot < KA_P2P_N_PARAM_SLOTS && table[e.slot] == 0)
                table[e.slot] = e.payload_size;
        return table;
    }();
    // A slot outside the table and a slot that no entry lists both give 0. Readers that check
    // against the size, such as u32_at, then treat the payload as having no readable bytes.
    return slot < KA_P2P_N_PARAM_SLOTS ? sizes[slot] : 0;
}

// Works out which parameter slot a kernel reads, or -1 when it has none. In payload_of the value
// -1 is not an error: it stands for a module that needs no slot payload, and the operation goes
// on.
int32_t ka_p2p_module_slot(const ka_p2p_kernel_module *module, ka_p2p_kernel_id id)
{
    // The range test matters because the offset below is taken from module->first. An id handed in
    // together with some other kernel's row would otherwise give a slot that belongs to neither.
    if (!module || module->slot < 0 || id < module->first || id > module->last)
        return -1;
    // For the pixel crop row with slot 77 and step 1, the third id of the range gives 77 + 1 * 2 =
    // 79. With a step of 0 every id of a range shares one slot.
    const int32_t slot = module->slot + module->slot_step * (id - module->first);
    // A range that steps past the last slot yields -1, so callers may index the slot array with
    // any result that is not negative.
    return slot < static_cast<int32_t>(KA_P2P_N_PARAM_SLOTS) ? slot : -1;
}

namespace
{

// Finds the first layout that matches both kind and section number. Both are needed because the
// numbering restarts for each kind: section 0 can exist as param-in, as program and as fragment
// parameter. Null means that the module does not describe the section.
const ka_p2p_section_layout *layout_of(const ka_p2p_kernel_module *m, uint8_t kind, uint32_t section)
{
    // A row without layouts has a count of 0, so its section pointer is not touched.
    for (uint32_t i = 0; i < m->section_count; ++i)
        if (m->sections[i].kind == kind && m->sections[i].section == section)
            return &m->sections[i];
    return nullptr;
}

// The slot payload of a module that reads one: 32 when it is empty.
struct slot_payload
{
    // Borrowed from the parameter table that the caller passed in; it lives as long as the
    // caller's payload and is not released here. It stays null for a module without a slot.
    uint8_t *data = nullptr;
    // Taken from the list of parameter entries by slot number, since the parameter table holds
    // bare pointers without lengths. The payload behind the pointer must be at least this long.
    uint32_t size = 0;
    // Starts as success, so a default-constructed value means that no payload is needed, which
    // payload_of relies on. Callers look at the status before they use the pointer.
    ka_err status = ka_err_none;
};

// Resolves the payload for a kernel with three kinds of result: nothing needed, found, or an
// error. The entries call it even ahead of a module's own encoder, so that such an encoder is not
// started while its slot is empty.
slot_payload payload_of(const ka_p2p_kernel_module *m, const ka_p2p_param_table *params, ka_p2p_kernel_id id)
{
    const int32_t slot = ka_p2p_module_slot(m, id);
    // Comes before the test of params, so a module without a slot passes here even with a null
    // parameter table. Its own function then gets that table as it is.
    if (slot < 0)
        return {};
    if (!params)
        return {nullptr, 0, ka_err_argument};
    // The status for an empty slot depends on the module: ka_err_corrupted under the missing-slot
    // rule, ka_err_argument otherwise. Callers can tell the cases apart, so moving a row from one
    // rule to the other changes what they see.
    if (!params->slots[slot])
        return {nullptr, 0, (m->rule & KA_P2P_RULE_MISSING_IS_8) ? ka_err_corrupted : ka_err_argument};
    // Only the inverse decoders write through this pointer, into the slot payloads that they restore.
    return {const_cast<uint8_t *>(params->slots[slot]), ka_p2p_slot_payload_size(slot), ka_err_none};
}

// The check rule: whether the layout takes this (section, size); `*status` is what a refusal answers.
const ka_p2p_section_layout *accepted(const ka_p2p_kernel_module *m, uint8_t kind, uint32_t section, uint32_t size,
                                      ka_err *status)
{
    // A null result carries two meanings, which the status separates: with ka_err_none the section
    // is to be skipped quietly, with ka_err_not_found it is refused. Callers return the status as
    // it stands whenever there is no layout.
    const ka_p2p_section_layout *l = layout_of(m, kind, section);
    *status = ka_err_none;
    if (!l)
    {
        // By default a section that the module does not describe counts as success and nothing is
        // written. Rows with the unknown-fails rule, such as HDR_SQRTCOMP_3, report it instead.
        if (m->rule & KA_P2P_RULE_UNKNOWN_FAILS)
            *status = ka_err_not_found;
        return nullptr;
    }
    // Fragment parameters are exempt from the exact rule, so their destination may be larger than
    // the layout even for a module that insists on exact sizes elsewhere.
    const bool exact = (m->rule & KA_P2P_RULE_EXACT_SIZE) && kind != KA_P2P_SECTION_FRAGMENT_PARAM;
    // For a layout of 64 bytes, a section of 60 is refused in either mode, 64 is taken in either
    // mode, and 80 is taken unless the exact rule holds. A wrong size is refused whatever the
    // unknown-section rule says.
    if (exact ? size != l->size : size < l->size)
    {
        *status = ka_err_not_found;
        return nullptr;
    }
    // From here on the section is known to hold at least l->size bytes.
    return l;
}

// Reads a 32-bit word out of a payload and answers 0 when the word is not wholly inside it. The
// condition of an optional table is read this way, so an unreadable condition counts as switched
// off, and a negative offset can stand for no condition word.
uint32_t u32_at(const uint8_t *payload, uint32_t size, int32_t offset)
{
    // The offset is widened before 4 is added, because near the top of the signed 32-bit range the
    // sum would overflow. In a payload of 16 bytes offset 12 is the last that passes: 12 + 4 = 16
    // is not greater than 16, while 13 is refused.
    if (!payload || offset < 0 || static_cast<uint64_t>(offset) + 4 > size)
        return 0;
    uint32_t v;
    // Copied byte by byte, since a payload offset carries no promise of 4-byte alignment. The word
    // is taken in the byte order of the host.
    std::memcpy(&v, payload + offset, 4);
    return v;
}

// Writes one section from a payload through its field tables: the required table and, when the
// payload asks for it, the optional one. Apart from the payload, the input may carry a fragment
// and a frame width for fields that depend on them.
ka_err encode_layout(const ka_p2p_section_layout &l, const ka_p2p_field_input &in, void *destination, uint32_t size)
{
    // Both tables are tried before either writes, so that a refused section stays as it was.
    const bool optional = l.optional.count != 0 && u32_at(in.payload, in.payload_size, l.optional_if) != 0;
    // Accepting the section compared its size with l.size, which says nothing about how far the
    // optional table reaches. Testing its extent at this point keeps a section that is too short
    // from ending up with the required fields written and the optional ones missing.
    if (optional && ka_p2p_fields_extent(l.optional) > size)
        return ka_err_not_found;
    // A failure in the required table ends the call before the optional table is touched, and its
    // status reaches the caller unchanged.
    if (const ka_err status = ka_p2p_fields_encode(l.fields, in, destination, size); status != ka_err_none)
        return status;
    // When the condition word is 0, or the layout has no optional table, the call succeeds with
    // the required fields alone.
    return optional ? ka_p2p_fields_encode(l.optional, in, destination, size) : ka_err_none;
}

// The inverse of encode_layout: fields are read out of the section into the payload. The payload
// is written in place, so it has to be writable and must hold payload_size bytes.
ka_err decode_layout(const ka_p2p_section_layout &l, const void *source, uint32_t size, uint8_t *payload,
                     uint32_t payload_size)
{
    // The required fields go first. If they fail, the optional table is not started.
    if (const ka_err status = ka_p2p_fields_decode(l.fields, source, size, payload, payload_size);
        status != ka_err_none)
        return status;
    // Unlike the encoder, this does not look at the condition word: if the layout has an optional
    // table, it is decoded. A failure here is returned after the required fields have already been
    // processed, so on error the payload may hold a mixture of old and new values.
    return l.optional.count != 0 ? ka_p2p_fields_decode(l.optional, source, size, payload, payload_size) : ka_err_none;
}

// Lets a module hide failures: under the reports-zero rule whatever status comes in leaves as
// success. It is applied to the results of encoders that a module supplies itself. Slot errors
// found beforehand and the results of the layout path are returned without passing through it.
ka_err reported(const ka_p2p_kernel_module *m, ka_err status)
{
    return (m->rule & KA_P2P_RULE_REPORTS_ZERO) ? ka_err_none : status;
}

// Fetches the frame width from the header of a kernel's record. Without a record or a header it
// gives 0, so field tables that use the width must expect that value.
uint32_t frame_width_of(const ka_p2p_record_entry *record)
{
    if (!record || !record->header)
        return 0;
    uint16_t w;
    // The width is a 16-bit value at a fixed byte offset in the header, copied out because nothing
    // here promises its alignment, and widened to 32 bits on return.
    std::memcpy(&w, record->header + KA_P2P_RECORD_WIDTH_OFFSET, 2);
    return w;
}

} // namespace

// Tells whether a module can produce a section of the given kind, by a function of its own or by a
// layout. It accepts null, so an entry can pass a lookup result straight in, and a true answer
// proves that the module pointer is not null.
bool ka_p2p_module_has(const ka_p2p_kernel_module *m, uint8_t kind)
{
    if (!m)
        return false;
    // Just the encoding side counts. A module whose sole support for a kind is a decoder gets
    // false from this test, which is why the decode entries look at their decoder pointer
    // separately. Program encoding has two forms of function, and either is enough.
    if ((kind == KA_P2P_SECTION_PARAM_IN && m->param_in_encode) ||
        (kind == KA_P2P_SECTION_PROGRAM && (m->program_encode || m->program_encode_fragments)) ||
        (kind == KA_P2P_SECTION_FRAGMENT_PARAM && m->fragment_param))
        return true;
    // One layout of the kind is enough. Whether a particular section number exists is left to the
    // check rule later on, so true here does not promise that a given section will be written.
    for (uint32_t i = 0; i < m->section_count; ++i)
        if (m->sections[i].kind == kind)
            return true;
    return false;
}

// Writes one param-in section. The order is fixed: find the module, make sure that its payload is
// there, then let its own encoder run, and use the layouts if it has none. Success does not prove
// that bytes were written, since a section the module does not describe may be skipped with
// ka_err_none.
ka_err ka_p2p_module_param_in_encode(const ka_p2p_param_table *params, ka_p2p_kernel_id id, uint32_t section,
                                     void *destination, uint32_t size)
{
    const ka_p2p_kernel_module *m = ka_p2p_find_kernel_module(id);
    // Covers the unknown id as well, because a null module has nothing. Below this line m can be
    // used freely.
    if (!ka_p2p_module_has(m, KA_P2P_SECTION_PARAM_IN))
        return ka_err_not_found;
    // Checked ahead of the module's own encoder too. That encoder gets the whole parameter table
    // and not p, and can count on the slot of its row being filled whenever the row names one.
    const slot_payload p = payload_of(m, params, id);
    if (p.status != ka_err_none)
        return p.status;
    // An encoder in the row replaces the layouts completely: for BLC_GLOBAL, which has both, the
    // layouts are not consulted here, and the size check in accepted does not run either. The
    // encoder has to judge section and size itself.
    if (m->param_in_encode)
        return reported(m, m->param_in_encode(params, id, section, destination, size));
    ka_err status;
    const ka_p2p_section_layout *l = accepted(m, KA_P2P_SECTION_PARAM_IN, section, size, &status);
    // Just the payload and its size are passed, so the fragment and the frame width keep their
    // defaults. Param-in field tables should therefore not depend on either.
    return l ? encode_layout(*l, {p.data, p.size}, destination, size) : status;
}

// Restores slot payload from one param-in section. In contrast to the encoder, a module's own
// decoder runs before the slot is looked at.
ka_err ka_p2p_module_param_in_decode(ka_p2p_param_table *params, ka_p2p_kernel_id id, uint32_t section,
                                     const void *source, uint32_t size)
{
    const ka_p2p_kernel_module *m = ka_p2p_find_kernel_module(id);
    // A module may supply either direction alone. With just a decoder it passes through the first
    // test, and with just an encoder or layouts it passes through the second and is decoded by its
    // layouts.
    if (!m || (!m->param_in_decode && !ka_p2p_module_has(m, KA_P2P_SECTION_PARAM_IN)))
        return ka_err_not_found;
    // The decoder receives params unchecked, so it has to cope with a null table and with empty
    // slots on its own. Its status is returned as it is, without the reports-zero rule.
    if (m->param_in_decode)
        return m->param_in_decode(params, id, section, source, size);
    // On the layout path the slot must already point at a payload to be filled, since nothing here
    // allocates one. An empty slot is an error.
    const slot_payload p = payload_of(m, params, id);
    if (p.status != ka_err_none)
        return p.status;
    ka_err status;
    const ka_p2p_section_layout *l = accepted(m, KA_P2P_SECTION_PARAM_IN, section, size, &status);
    // Without a layout the status decides, so an undescribed section may be passed over with
    // success and the payload left as it was.
    return l ? decode_layout(*l, source, size, p.data, p.size) : status;
}

// The shared last step of program encoding. It takes a bare payload and its size, so that record
// payloads and slot payloads can both be fed through it. It goes by layouts alone and does not
// call an encoder that the module supplies, so whoever calls it directly skips such an encoder.
ka_err ka_p2p_module_program_encode_from(ka_p2p_kernel_id id, uint32_t section, const uint8_t *payload,
                                         uint32_t payload_size, uint32_t frame_width,
                                         const ka_p2p_fragment_desc *fragment, void *destination, uint32_t size)
{
    const ka_p2p_kernel_module *m = ka_p2p_find_kernel_module(id);
    if (!m)
        return ka_err_not_found;
    ka_err status;
    // The kind is fixed to program, so a section number that exists just as param-in is treated as
    // unknown here.
    const ka_p2p_section_layout *l = accepted(m, KA_P2P_SECTION_PROGRAM, section, size, &status);
    // Here the fragment and the frame width do reach the field tables. The fragment is passed on
    // without a null test, so it is up to the tables to deal with a missing one.
    return l ? encode_layout(*l, {payload, payload_size, fragment, frame_width}, destination, size) : status;
}

// Writes one program section for one fragment. The source is picked in a fixed order: the kernel's
// record, then an encoder that sees the whole row of fragments, then an encoder for a single
// fragment, then the layouts over the slot payload. A row that sets several of these is served by
// the first that applies.
ka_err ka_p2p_module_program_encode(ka_p2p_handle *handle, ka_p2p_kernel_id id, uint32_t section,
                                    const ka_p2p_fragment_desc *fragment, void *destination, uint32_t size,
                                    void *scratch, uint32_t fragment_index, uint32_t fragment_count)
{
    const ka_p2p_kernel_module *m = ka_p2p_find_kernel_module(id);
    // Tested before the handle, so a kernel without program sections answers ka_err_not_found even
    // when the handle is null.
    if (!ka_p2p_module_has(m, KA_P2P_SECTION_PROGRAM))
        return ka_err_not_found;
    if (!handle)
        return ka_err_argument;
    // Fetched for every module and not just for the record-based ones, because the layout path at
    // the end takes the frame width from it. There a missing record is no error and simply gives a
    // width of 0.
    const ka_p2p_record_entry *record = ka_p2p_get_kernel_param_record(handle, id);
    if (m->rule & KA_P2P_RULE_RECORD)
    {
        // A record-based kernel without its record leaves the section as it was handed over.
        if (!record || !record->payload)
            return ka_err_none;
        // The bytes and the size come from the record view here and not from the parameter slot,
        // although these rows, such as the padders and the DOL parser, name a slot too.
        const ka_p2p_record_view view = ka_p2p_record_view_of(record);
        return ka_p2p_module_program_encode_from(id, section, view.data, view.size, frame_width_of(record), fragment,
                                                 destination, size);
    }
    if (m->program_encode_fragments)
    {
        // Just the status matters here. The payload itself is not handed over, since the encoder
        // receives the handle and can reach the parameters through it. A module without a slot
        // passes.
        if (const slot_payload p = payload_of(m, &handle->params, id); p.status != ka_err_none)
            return p.status;
        // A fragment is compulsory on this path, because the call below computes the start of the
        // row from its address.
        if (!fragment)
            return ka_err_argument;
        // The index and count are believed if the index lies inside the row and the row is no
        // longer than KA_P2P_MAX_FRAGMENTS. Anything else, a count of 0 included, makes the
        // fragment stand alone as index 0 of 1.
        const bool in_row = fragment_index < fragment_count && fragment_count <= KA_P2P_MAX_FRAGMENTS;
        // The encoder wants the first descriptor of the row, while the caller passes the current
        // one. With index 2 of 5 it gets fragment - 2, 2 and 5; with index 5 of 5, which is out of
        // range, it gets fragment, 0 and 1. The descriptors must therefore lie in one contiguous
        // array, with the preceding ones directly in front of the current one.
        return reported(m, m->program_encode_fragments(
                               handle, id, section, in_row ? fragment - fragment_index : fragment,
                               in_row ? fragment_index : 0, in_row ? fragment_count : 1, destination, size));
    }
    // This form is for encoders that look at one fragment. It also gets the scratch area and the
    // fragment index, but no count, and the fragment is passed on even when it is null.
    if (m->program_encode)
    {
        if (const slot_payload p = payload_of(m, &handle->params, id); p.status != ka_err_none)
            return p.status;
        // The reports-zero rule applies here as it does for the row form, so a status of
        // ka_err_none from such a module does not show whether the encoder succeeded.
        return reported(m,
                        m->program_encode(handle, id, section, fragment, destination, size, scratch, fragment_index));
    }
    // A module with neither a record rule nor an encoder of its own ends here, with its layouts
    // applied to the payload in the handle's parameter table.
    return ka_p2p_module_program_encode_params(&handle->params, id, section, fragment, destination, size,
                                               frame_width_of(record));
}

// Encodes a program section straight from a parameter table, for callers without a handle; the
// caller supplies the frame width that a record would have given. It reads the slot payload even
// for record-based modules and does not call a module's own encoder, so for such kernels the
// result can differ from ka_p2p_module_program_encode.
ka_err ka_p2p_module_program_encode_params(const ka_p2p_param_table *params, ka_p2p_kernel_id id, uint32_t section,
                                           const ka_p2p_fragment_desc *fragment, void *destination, uint32_t size,
                                           uint32_t frame_width)
{
    const ka_p2p_kernel_module *m = ka_p2p_find_kernel_module(id);
    if (!m)
        return ka_err_not_found;
    // A module without a slot goes on with a null payload of size 0, and the layouts are then
    // applied to that.
    const slot_payload p = payload_of(m, params, id);
    if (p.status != ka_err_none)
        return p.status;
    // Looks the module up a second time by id, which costs one index and keeps the layout step in
    // one place.
    return ka_p2p_module_program_encode_from(id, section, p.data, p.size, frame_width, fragment, destination, size);
}

// Restores slot payload from one program section, with the same order of choices as the param-in
// decoder: the module's own decoder first, then the layouts.
ka_err ka_p2p_module_program_decode(ka_p2p_kernel_id id, uint32_t section, const void *source, uint32_t size,
                                    ka_p2p_param_table *params)
{
    const ka_p2p_kernel_module *m = ka_p2p_find_kernel_module(id);
    // DVS_DVS shows why both tests are needed: it supplies a program encoder but no decoder,
    // passes on the second test and is decoded through its layouts. The input crop is the opposite
    // case of a row with a decoder and no layouts.
    if (!m || (!m->program_decode && !ka_p2p_module_has(m, KA_P2P_SECTION_PROGRAM)))
        return ka_err_not_found;
    // The decoder deals with a null table, empty slots and the section size by itself, since none
    // of them has been looked at yet. It takes params last, unlike the param-in decoder, which
    // takes it first.
    if (m->program_decode)
        return m->program_decode(id, section, source, size, params);
    // Needed for the layout path, which writes directly into the payload of the slot and cannot
    // work without one.
    const slot_payload p = payload_of(m, params, id);
    if (p.status != ka_err_none)
        return p.status;
    ka_err status;
    const ka_p2p_section_layout *l = accepted(m, KA_P2P_SECTION_PROGRAM, section, size, &status);
    return l ? decode_layout(*l, source, size, p.data, p.size) : status;
}

// Fills the parameter block of one fragment. Such a block has no section number, so a module
// describes it either with one function or with one layout stored as section 0.
ka_err ka_p2p_module_fragment_param(const ka_p2p_param_table *params, ka_p2p_kernel_id id, uint32_t fragment_index,
                                    const ka_p2p_fragment_desc *fragment, uint32_t size, void *destination,
                                    void *scratch)
{
    const ka_p2p_kernel_module *m = ka_p2p_find_kernel_module(id);
    // A module without fragment parameters answers ka_err_data here, whereas the section entries
    // answer ka_err_not_found in the same situation. Callers that compare the status have to
    // expect this difference.
    if (!ka_p2p_module_has(m, KA_P2P_SECTION_FRAGMENT_PARAM))
        return ka_err_data;
    const slot_payload p = payload_of(m, params, id);
    if (p.status != ka_err_none)
        return p.status;
    // The function's status goes back unchanged; the reports-zero rule does not apply to fragment
    // parameters.
    if (m->fragment_param)
        return m->fragment_param(params, id, fragment_index, fragment, size, destination, scratch);
    ka_err status;
    // Section 0 is the place where a fragment layout is looked up. The size may exceed the layout,
    // because the exact rule leaves this kind out.
    const ka_p2p_section_layout *l = accepted(m, KA_P2P_SECTION_FRAGMENT_PARAM, 0, size, &status);
    // The fragment is passed along for fields derived from it, but no frame width is available
    // here, so that input keeps its default.
    return l ? encode_layout(*l, {p.data, p.size, fragment}, destination, size) : status;
}

// Tests the values in a payload against the field tables without writing anything. The payload
// comes in directly and not through a parameter table, while its size is still found through the
// slot of the kernel.
ka_err ka_p2p_module_check_params(ka_p2p_kernel_id id, const uint8_t *payload)
{
    const ka_p2p_kernel_module *m = ka_p2p_find_kernel_module(id);
    const int32_t slot = ka_p2p_module_slot(m, id);
    // An unknown id leaves m null, which ka_p2p_module_slot turns into -1, so this one test also
    // protects the uses of m below. Kernels without a slot cannot be checked and answer
    // ka_err_argument.
    if (!payload || slot < 0)
        return ka_err_argument;
    const uint32_t size = ka_p2p_slot_payload_size(slot);
    // Under the checks-only rule the loop does not run at all, and the separate check table has
    // the sole say. For other modules the tables of each layout are tested, the optional one
    // included even if its condition word is 0. The first failure ends the check as
    // ka_err_argument, whatever status the table gave.
    for (uint32_t i = 0; i < m->section_count && !(m->rule & KA_P2P_RULE_CHECKS_ONLY); ++i)
        for (const ka_p2p_field_table t : {m->sections[i].fields, m->sections[i].optional})
            if (ka_p2p_fields_check(t, payload, size) != ka_err_none)
                return ka_err_argument;
    // The module's extra checks come last and return their own status unchanged, so a failure here
    // may carry a different code from one in the layout tables.
    return ka_p2p_fields_check(m->checks, payload, size);
}

// Passes a grid section to the module's decoder together with the grid's width, height and row
// stride. There is no layout to fall back on for grids, so a kernel without such a decoder answers
// ka_err_not_found.
ka_err ka_p2p_spatial_param_in_decode_kernel(ka_p2p_kernel_id id, uint32_t section, const void *source, uint32_t size,
                                             uint32_t grid_width, uint32_t grid_height, uint32_t row_stride,
                                             ka_p2p_param_table *params)
{
    const ka_p2p_kernel_module *m = ka_p2p_find_kernel_module(id);
    if (!m || !m->spatial_in_decode)
        return ka_err_not_found;
    // Neither the parameter table nor the slot is examined first, so the decoder has to handle
    // null and empty ones.
    return m->spatial_in_decode(id, section, source, size, grid_width, grid_height, row_stride, params);
}

// ---- Section routines ---------------------------------------------------------------------------------------

namespace
{

// The module's param-in layout of a section and the slot its payload stands in; null when it has none.
const ka_p2p_section_layout *section_routine_layout(ka_p2p_kernel_id id, uint32_t section, uint32_t *slot)
{
    const ka_p2p_kernel_module *m = ka_p2p_find_kernel_module(id);
    const int32_t s = m ? ka_p2p_module_slot(m, id) : -1;
    // The slot is about to be used as an index into a parameter table on the caller's stack, so it
    // is tested against the table's length here as well.
    if (s < 0 || static_cast<uint32_t>(s) >= KA_P2P_N_PARAM_SLOTS)
        return nullptr;
    *slot = static_cast<uint32_t>(s);
    // The slot has been stored by this point even if no layout matches, so the returned pointer
    // and not the slot tells the caller whether the lookup worked.
    for (uint32_t l = 0; l < m->section_count; ++l)
        if (m->sections[l].kind == KA_P2P_SECTION_PARAM_IN && m->sections[l].section == section)
            return &m->sections[l];
    return nullptr;
}

} // namespace

// Encodes a single section for callers that hold a bare payload and no parameter table. Nothing is
// returned: if the kernel has no slot, the section has no param-in layout or the encoding fails,
// the destination may simply be left as it was. The destination must hold the full size of the
// layout, because no size is passed in.
void ka_p2p_module_encode_section(ka_p2p_kernel_id id, uint32_t section, const uint8_t *payload, void *destination)
{
    uint32_t slot = 0;
    if (const ka_p2p_section_layout *layout = section_routine_layout(id, section, &slot))
    {
        // Value initialisation leaves the other slots null, so an encoder reached through this
        // table can see the payload of this one slot and nothing else.
        ka_p2p_param_table params{};
        params.slots[slot] = payload;
        // The layout's own size is passed as the section size, which meets both the exact and the
        // minimum form of the size rule. A null payload looks like an empty slot and is refused
        // there, and the status is dropped.
        ka_p2p_module_param_in_encode(&params, id, section, destination, layout->size);
    }
}

// The counterpart that reads a section back into a bare payload. The source must hold the full
// size of the layout, and the payload must be writable for as many bytes as the slot's entry
// states, since that is the size the decoder works with.
void ka_p2p_module_decode_section(ka_p2p_kernel_id id, uint32_t section, const void *source, uint8_t *payload)
{
    uint32_t slot = 0;
    if (const ka_p2p_section_layout *layout = section_routine_layout(id, section, &slot))
    {
        ka_p2p_param_table params{};
        // The slots hold pointers to const, so the payload loses its write access on the way in.
        // payload_of restores it, which is sound here because the caller handed over writable
        // memory.
        params.slots[slot] = payload;
        // The status is dropped again, so a caller that needs to know about a failure has to use
        // ka_p2p_module_param_in_decode itself.
        ka_p2p_module_param_in_decode(&params, id, section, source, layout->size);
    }
}

// Turns one list entry into a function with a fixed kernel id and section, for places that want a
// plain function of payload and destination. It inherits the silence of
// ka_p2p_module_encode_section about errors.
#define KA_P2P_DEFINE_MODULE_SECTION_ENCODER(name, id, section)                                                        \
    void name(const uint8_t *payload, void *destination)                                                               \
    {                                                                                                                  \
        ka_p2p_module_encode_section(id, section, payload, destination);                                               \
    }
// The decoding twin; its parameters are swapped so that the source comes first and the payload to
// be filled comes last.
#define KA_P2P_DEFINE_MODULE_SECTION_DECODER(name, id, section)                                                        \
    void name(const void *source, uint8_t *payload)                                                                    \
    {                                                                                                                  \
        ka_p2p_module_decode_section(id, section, source, payload);                                                    \
    }
// Each list macro applies the macro it is given to its entries, so this is where the functions
// come into being. A new named routine is an entry in the list, not code here, and its section
// needs a param-in layout in the module table or the function does nothing.
KA_P2P_MODULE_SECTION_ENCODERS(KA_P2P_DEFINE_MODULE_SECTION_ENCODER)
KA_P2P_MODULE_SECTION_DECODERS(KA_P2P_DEFINE_MODULE_SECTION_DECODER)
#undef KA_P2P_DEFINE_MODULE_SECTION_ENCODER
#undef KA_P2P_DEFINE_MODULE_SECTION_DECODER

// ---- Named operations of further table kernels --------------------------------------------------------------

#define KA_P2P_DEFINE_MODULE_PARAM_IN_OPS(id, encode, decode) KA_P2P_DEFINE_PARAM_IN_OPS(encode, decode, id)
#define KA_P2P_DEFINE_MODULE_PROGRAM_OPS(id, encode, decode) KA_P2P_DEFINE_PROGRAM_OPS(encode, decode, id)
KA_P2P_MODULE_PARAM_IN_OPS(KA_P2P_DEFINE_MODULE_PARAM_IN_OPS)
KA_P2P_MODULE_PROGRAM_OPS(KA_P2P_DEFINE_MODULE_PROGRAM_OPS)
#undef KA_P2P_DEFINE_MODULE_PARAM_IN_OPS
#undef KA_P2P_DEFINE_MODULE_PROGRAM_OPS

uint32_t ka_p2p_ofs_ofa_1_expanded_param_in_section_size(const ka_p2p_param_table *params, uint32_t section)
{
    // The size function serves more than one kernel and needs the id for that. This wrapper pins
    // the id to the plain formatter, so its callers need not pass one.
    return ka_p2p_ofs_ofa_1_param_in_section_size(params, KA_P2P_PSYS_KERNEL_ID_OFS_OFA_1_EXPANDED, section);
}

uint32_t ka_p2p_ofs_isp_ofa_1_expanded_param_in_section_size(const ka_p2p_param_table *params, uint32_t section)
{
    // The same size function with the id of the combined OFS and ISP kernel. Mixing up the two ids
    // would still compile, as the signatures of both wrappers are alike.
    return ka_p2p_ofs_ofa_1_param_in_section_size(params, KA_P2P_PSYS_KERNEL_ID_OFS_ISP_OFA_1_EXPANDED, section);
}

// Offers the ESPA decoder with the section first and the parameter table last. It has no logic of
// its own: the ESPA row supplies no decoder, so the layouts do the work and the slot has to be
// filled beforehand.
ka_err ka_p2p_espa_param_in_decode(uint32_t section, const void *payload, uint32_t size, ka_p2p_param_table *params)
{
    return ka_p2p_module_param_in_decode(params, KA_P2P_PSYS_KERNEL_ID_ESPA, section, payload, size);
}

// Reuses the frame grid of the later phase-detection statistics. The kernel id is what tells the
// shared body which unit it is serving, so it must stay the id of the earlier unit.
ka_err ka_p2p_3a_stat_paf_wub_frame_grid(const ka_p2p_param_table *params, const ka_p2p_fragment_desc *fragments,
                                         uint32_t fragment_count, void *frame_grid)
{
    return ka_p2p_pdaf_stats_v2_frame_grid(params, KA_P2P_ISYS_KERNEL_ID_3A_STAT_PAF_WUB, fragments, fragment_count,
                                           frame_grid);
}

// The output decoder is shared in the same way, with the earlier unit's id put in and the other
// arguments passed through untouched, the cache and the statistics context among them.
ka_err ka_p2p_3a_stat_paf_wub_spatial_param_out_decode(const ka_p2p_param_table *params, uint32_t section,
                                                       const void *source, uint32_t size, uint32_t row_stride,
                                                       uint32_t grid_width, uint32_t grid_height,
                                                       ka_p2p_decode_cache *cache, void *stats_context)
{
    return ka_p2p_pdaf_stats_v2_spatial_param_out_decode(params, KA_P2P_ISYS_KERNEL_ID_3A_STAT_PAF_WUB, section, source,
                                                         size, row_stride, grid_width, grid_height, cache,
                                                         stats_context);
}

// Defines a named decoder that goes through the module row at call time. It looks at
// spatial_out_decode alone: a row that fills spatial_out_decode_ex instead, as DVS_L0_OUT does,
// would make such a function answer ka_err_not_found.
#define KA_P2P_DEFINE_MODULE_SPATIAL_OUT_DECODER(id, name)                                                             \
    ka_err name(const ka_p2p_param_table *params, uint32_t section, const void *source, uint32_t size,                 \
                uint32_t row_stride, uint32_t grid_width, uint32_t grid_height, ka_p2p_decode_cache *cache,            \
                void *stats_context)                                                                                   \
    {                                                                                                                  \
        const ka_p2p_kernel_module *m = ka_p2p_find_kernel_module(id);                                                 \
        return m && m->spatial_out_decode ? m->spatial_out_decode(params, id, section, source, size, row_stride,       \
                                                                  grid_width, grid_height, cache, stats_context)       \
                                          : ka_err_not_found;                                                          \
    }
// Defines a named frame grid function for a fixed id. Parameters, fragments and their count are
// passed on unchecked, so the checks belong in the module's own function.
#define KA_P2P_DEFINE_MODULE_FRAME_GRID(id, name)                                                                      \
    ka_err name(const ka_p2p_param_table *params, const ka_p2p_fragment_desc *fragments, uint32_t fragment_count,      \
                void *frame_grid)                                                                                      \
    {                                                                                                                  \
        const ka_p2p_kernel_module *m = ka_p2p_find_kernel_module(id);                                                 \
        return m && m->frame_grid ? m->frame_grid(params, id, fragments, fragment_count, frame_grid)                   \
                                  : ka_err_not_found;                                                                  \
    }
// Goes through the full program decode entry and not straight to a function pointer, so the named
// decoder also works for kernels that have layouts and no decoder of their own.
#define KA_P2P_DEFINE_MODULE_PROGRAM_DECODER(id, name)                                                                 \
    ka_err name(uint32_t section, const void *payload, uint32_t size, ka_p2p_param_table *params)                      \
    {                                                                                                                  \
        return ka_p2p_module_program_decode(id, section, payload, size, params);                                       \
    }
// Defines both directions of a grid section at once. Each direction is tested separately, so for a
// row like GAMMASTAR_GRID, which sets an encoder but no decoder, the encoder would work while the
// decoder answers ka_err_not_found. The encoder takes a work buffer in addition, and the decoder
// takes the grid's dimensions.
#define KA_P2P_DEFINE_MODULE_SPATIAL_IN_OPS(id, encode, decode)                                                        \
    ka_err encode(const ka_p2p_param_table *params, void *work_buffer, uint32_t section, void *destination,            \
                  uint32_t size, uint32_t row_stride)                                                                  \
    {                                                                                                                  \
        const ka_p2p_kernel_module *m = ka_p2p_find_kernel_module(id);                                                 \
        return m && m->spatial_in_encode                                                                               \
                   ? m->spatial_in_encode(params, id, work_buffer, section, destination, size, row_stride)             \
                   : ka_err_not_found;                                                                                 \
    }                                                                                                                  \
    ka_err decode(uint32_t section, const void *source, uint32_t size, uint32_t grid_width, uint32_t grid_height,      \
                  uint32_t row_stride, ka_p2p_param_table *params)                                                     \
    {                                                                                                                  \
        const ka_p2p_kernel_module *m = ka_p2p_find_kernel_module(id);                                                 \
        return m && m->spatial_in_decode                                                                               \
                   ? m->spatial_in_decode(id, section, source, size, grid_width, grid_height, row_stride, params)      \
                   : ka_err_not_found;                                                                                 \
    }
// Expands the lists into the actual functions. The generating macros are removed right afterwards,
// so they cannot leak into later code, and a list added here needs its macro defined above this
// point.
KA_P2P_MODULE_SPATIAL_OUT_DECODERS(KA_P2P_DEFINE_MODULE_SPATIAL_OUT_DECODER)
KA_P2P_MODULE_FRAME_GRIDS(KA_P2P_DEFINE_MODULE_FRAME_GRID)
KA_P2P_MODULE_PROGRAM_DECODERS(KA_P2P_DEFINE_MODULE_PROGRAM_DECODER)
KA_P2P_MODULE_SPATIAL_IN_OPS(KA_P2P_DEFINE_MODULE_SPATIAL_IN_OPS)
#undef KA_P2P_DEFINE_MODULE_SPATIAL_OUT_DECODER
#undef KA_P2P_DEFINE_MODULE_FRAME_GRID
#undef KA_P2P_DEFINE_MODULE_PROGRAM_DECODER
#undef KA_P2P_DEFINE_MODULE_SPATIAL_IN_OPS

KA_P2P_DEFINE_CHECK(ka_p2p_drc_check_params, KA_P2P_PSYS_KERNEL_ID_DRC)
