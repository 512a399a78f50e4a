// The registered kernels: one constant row per kernel with its final record (sections, cells, fragment entry,
// uuids) and the operations it registers. A kernel whose payload is a fixed layout over its own parameter record
// has a body of field rows that one engine encodes and decodes; a kernel with code of its own points at its ops.
#pragma once

#include "p2p/ka_p2p.h"
#include "p2p/kernels/ka_p2p_kernels.h"
#include "p2p/kernels/ka_p2p_record_kernels.h"

#include <cstddef>
#include <cstdint>
#include <string>

// The operations a registered kernel provides, as letters of the kernel listing. Every kernel registers
// has_params and is_enabled besides these.
enum : uint16_t
{
    KA_P2P_OPS_PI = 1 << 0,  // param_in_encode and param_in_decode
    KA_P2P_OPS_PR = 1 << 1,  // program_encode and program_decode
    KA_P2P_OPS_PF = 1 << 2,  // program_encode_all (the whole fragment array) and program_decode
    KA_P2P_OPS_SI = 1 << 3,  // spatial_in_encode and spatial_in_decode
    KA_P2P_OPS_SO = 1 << 4,  // spatial_out_decode
    KA_P2P_OPS_G = 1 << 5,   // grid_width and grid_height
    KA_P2P_OPS_Z = 1 << 6,   // section size and line stride of the kernel's spatial kinds
    KA_P2P_OPS_GD = 1 << 7,  // frame_grid
    KA_P2P_OPS_FC = 1 << 8,  // fragment_param = the fragment size (ka_p2p_copy_u16_pair)
    KA_P2P_OPS_FK = 1 << 9,  // fragment_param of the kernel's own
    KA_P2P_OPS_HE = 1 << 10, // has_params and is_enabled
};

struct ka_p2p_registered_kernel;

// A table kernel: param-in sections over the kernel's own parameter payload, its activity test and, where the
// rows cannot state a rule, a function run after them.
struct ka_p2p_kernel_body
{
    const ka_p2p_section_layout *sections;
    uint32_t section_count;
    int32_t enable_offset = -1; // active when the payload's u32 here equals enable_value; -1: always active
    uint32_t enable_value = 0;
    // Called after the rows of a section were written or read back (the section and its size are checked).
    void (*encode_rule)(const ka_p2p_param_table *params, const ka_p2p_registered_kernel &kernel, uint32_t section,
                        uint8_t *destination) = nullptr;
    void (*decode_rule)(ka_p2p_param_table *params, const ka_p2p_registered_kernel &kernel, uint32_t section,
                        const uint8_t *source) = nullptr;
    // The program sections (KA_P2P_BODY_PROGRAM), run on the record-kernel engine over the row's own record.
    const ka_p2p_record_kernel *program = nullptr;
};

struct ka_p2p_registered_section
{
    uint16_t size;
    uint8_t always; // laid out and encoded also while the kernel is not active
};

inline constexpr uint32_t KA_P2P_REG_MAX_PARAM_IN = 8;
inline constexpr uint32_t KA_P2P_REG_MAX_PROGRAM = 3;
inline constexpr uint32_t KA_P2P_REG_MAX_SPATIAL = 2;

struct ka_p2p_registered_kernel
{
    ka_p2p_kernel_id id;
    ka_p2p_kernel_id twin = -1; // a second kernel id served by the same row (-1: none)
    int16_t slot = -1;          // parameter slot of the kernel's own record (-1: not read by the row)
    uint8_t uuid_count = 0;     // 0: the core's list stays in force
    uint32_t uuids[KA_P2P_MAX_DEPENDENCIES] = {};
    uint8_t param_in_count = 0;
    ka_p2p_registered_section param_in[KA_P2P_REG_MAX_PARAM_IN] = {};
    uint8_t program_count = 0;
    ka_p2p_registered_section program[KA_P2P_REG_MAX_PROGRAM] = {};
    uint8_t spatial_in_count = 0;
    uint16_t spatial_in_cells[KA_P2P_REG_MAX_SPATIAL] = {}; // bytes per grid cell
    uint8_t spatial_out_count = 0;
    uint16_t spatial_out_cells[KA_P2P_REG_MAX_SPATIAL] = {};
    uint16_t param_out_size = 0; // the single param-out section (0: none)
    uint16_t fragment_param_size = 0;
    uint16_t ops = 0; // KA_P2P_OPS_ letters the kernel registers
    // What serves the operations: a body (table kernel) or the kernel's own ops; both null until it is built.
    const ka_p2p_kernel_body *body = nullptr;
    const ka_p2p_kernel_ops *own_ops = nullptr;
    bool before_core_records = false; // written before the records the core fills itself
};

extern const ka_p2p_registered_kernel ka_p2p_registered_kernels[];
extern const uint32_t ka_p2p_registered_kernel_count; // rows (a twin shares its row)
inline constexpr uint32_t KA_P2P_N_REGISTERED_KERNELS = 109;

// The row serving a kernel id (its own or as twin), or null.
const ka_p2p_registered_kernel *ka_p2p_find_registered_kernel(ka_p2p_kernel_id id);
// Whether a row is built: its operations are installed into the record.
bool ka_p2p_registered_kernel_built(const ka_p2p_registered_kernel &kernel);

// Writes the row of `id` into its record (counts, sizes, flags, cells, fragment entry, uuids, operations); ids
// without a row are left alone.
void ka_p2p_desc_init_row(ka_p2p_kernel_id id, ka_p2p_kernel_desc *record);
// The registrations' two passes over the table: the rows written before the core's own records, then the rest.
void ka_p2p_desc_init_rows_before_core(ka_p2p_kernel_id id, ka_p2p_kernel_desc *record);
void ka_p2p_desc_init_rows_after_core(ka_p2p_kernel_id id, ka_p2p_kernel_desc *record);

// The letters of the slots a record has set, and their text ("PI,FC"; "-" for none).
uint16_t ka_p2p_kernel_ops_letters(const ka_p2p_kernel_ops &ops);
std::string ka_p2p_kernel_ops_text(uint16_t letters);

// One line of the kernel listing from a kernel's record: `<id> <name> in=<sizes> prog=<sizes> cells=<in>/<out>
// frag=<n> uuids=<list> ops=<letters>`, a `*` after each section size laid out only while the kernel is active.
std::string ka_p2p_registered_kernel_line(ka_p2p_kernel_id id, const ka_p2p_kernel_desc &record);

// The engine over a body: the kernel's own payload (null when its slot is empty).
const uint8_t *ka_p2p_registered_payload(const ka_p2p_param_table *params, const ka_p2p_registered_kernel &kernel);
bool ka_p2p_registered_has_params(const ka_p2p_param_table *params, ka_p2p_kernel_id id);
bool ka_p2p_registered_is_enabled(const ka_p2p_param_table *params, const ka_p2p_registered_kernel &kernel);
// 16, writing nothing, for a (section, size) pair that is not one of the body's; 32 without the payload.
ka_err ka_p2p_registered_param_in_encode(const ka_p2p_param_table *params, const ka_p2p_registered_kernel &kernel,
                                         uint32_t section, void *destination, uint32_t size);
ka_err ka_p2p_registered_param_in_decode(ka_p2p_param_table *params, const ka_p2p_registered_kernel &kernel,
                                         uint32_t section, const void *source, uint32_t size);

// Program sections of a body: its record-kernel description over the row's record (fragment rows read
// `fragment`): 16, writing nothing, for a (section, size) pair that is not one of them.
ka_err ka_p2p_registered_program_encode(const ka_p2p_param_table *params, const ka_p2p_registered_kernel &kernel,
                                        uint32_t section, const ka_p2p_fragment_desc *fragment, uint32_t fragment_index,
                                        void *destination, uint32_t size);
ka_err ka_p2p_registered_program_decode(ka_p2p_param_table *params, const ka_p2p_registered_kernel &kernel,
                                        uint32_t section, const void *source, uint32_t size);
// The same as the record's program_encode and program_decode operations, finding the row by kernel id.
ka_err ka_p2p_registered_program_encode_op(const ka_p2p_param_table *params, ka_p2p_kernel_id id, uint32_t section,
                                           const ka_p2p_fragment_desc *fragment, void *destination, uint32_t size,
                                           uint32_t zero, void *scratch, uint32_t fragment_index);
ka_err ka_p2p_registered_program_decode_op(ka_p2p_kernel_id id, uint32_t section, const void *source, uint32_t size,
                                           ka_p2p_param_table *params);

// The named initialisers, one per registered kernel, each over its row (the later kernels name theirs
// `<kernel>_init_descriptor`).
#define KA_P2P_REGISTERED_INITIALISERS(X)                                                                              \
    X(ka_p2p_desc_init_rynr_bnlm_v3_0, KA_P2P_PSYS_KERNEL_ID_RYNR_BNLM_V3_0)                                           \
    X(ka_p2p_desc_init_rynr_bnlm_v3_2, KA_P2P_PSYS_KERNEL_ID_RYNR_BNLM_V3_2)                                           \
    X(ka_p2p_desc_init_ds_1_0_0, KA_P2P_ISYS_KERNEL_ID_DS_1_0_0)                                                       \
    X(ka_p2p_desc_init_ds_1_0_1, KA_P2P_ISYS_KERNEL_ID_DS_1_0_1)                                                       \
    X(ka_p2p_desc_init_xnr_v5_2_lf, KA_P2P_PSA_KERNEL_ID_XNR_V5_2_LF)                                                  \
    X(ka_p2p_desc_init_xnr_v5_2_se_lf, KA_P2P_PSA_KERNEL_ID_XNR_V5_2_SE_LF)                                            \
    X(ka_p2p_desc_init_xnr_v5_2_vlf, KA_P2P_PSA_KERNEL_ID_XNR_V5_2_VLF)                                                \
    X(ka_p2p_desc_init_xnr_v5_2_se_vlf, KA_P2P_PSA_KERNEL_ID_XNR_V5_2_SE_VLF)                                          \
    X(ka_p2p_desc_init_wba_4ppc, KA_P2P_ISYS_KERNEL_ID_WBA_4PPC)                                                       \
    X(ka_p2p_desc_init_espa_1_1, KA_P2P_PSA_KERNEL_ID_ESPA_1_1)                                                        \
    X(ka_p2p_desc_init_espa_1_1_bayer_a, KA_P2P_PSA_KERNEL_ID_ESPA_1_1_BAYER_A)                                        \
    X(ka_p2p_desc_init_espa_1_1_sis_a, KA_P2P_PSA_KERNEL_ID_ESPA_1_1_SIS_A)                                            \
    X(ka_p2p_desc_init_espa_1_1_sis_b, KA_P2P_PSA_KERNEL_ID_ESPA_1_1_SIS_B)                                            \
    X(ka_p2p_desc_init_espa_1_1_yuv_a, KA_P2P_PSA_KERNEL_ID_ESPA_1_1_YUV_A)                                            \
    X(ka_p2p_desc_init_espa_1_1_yuv_b, KA_P2P_PSA_KERNEL_ID_ESPA_1_1_YUV_B)                                            \
    X(ka_p2p_desc_init_espa_1_1_yuv_c, KA_P2P_PSA_KERNEL_ID_ESPA_1_1_YUV_C)                                            \
    X(ka_p2p_desc_init_espa_1_1_psa_1, KA_P2P_PSA_KERNEL_ID_ESPA_1_1_PSA_1)                                            \
    X(ka_p2p_desc_init_espa_1_1_psa_4, KA_P2P_PSA_KERNEL_ID_ESPA_1_1_PSA_4)                                            \
    X(ka_p2p_desc_init_espa_1_1_psa_5, KA_P2P_PSA_KERNEL_ID_ESPA_1_1_PSA_5)                                            \
    X(ka_p2p_desc_init_espa_1_1_psa_c, KA_P2P_PSA_KERNEL_ID_ESPA_1_1_PSA_C)                                            \
    X(ka_p2p_desc_init_espa_1_1_psa_d, KA_P2P_PSA_KERNEL_ID_ESPA_1_1_PSA_D)                                            \
    X(ka_p2p_desc_init_espa_1_1_psa_e, KA_P2P_PSA_KERNEL_ID_ESPA_1_1_PSA_E)                                            \
    X(ka_p2p_desc_init_espa_1_1_psa_f, KA_P2P_PSA_KERNEL_ID_ESPA_1_1_PSA_F)                                            \
    X(ka_p2p_desc_init_espa_1_1_psa_g, KA_P2P_PSA_KERNEL_ID_ESPA_1_1_PSA_G)                                            \
    X(ka_p2p_desc_init_espa_1_1_psa_h, KA_P2P_PSA_KERNEL_ID_ESPA_1_1_PSA_H)                                            \
    X(ka_p2p_desc_init_espa_1_1_isa_wb, KA_P2P_PSA_KERNEL_ID_ESPA_1_1_ISA_WB)                                          \
    X(ka_p2p_desc_init_espa_1_1_ir_md, KA_P2P_ISA_KERNEL_ID_ESPA_1_1_IR_MD)                                            \
    X(ka_p2p_desc_init_pcnl_hdr, KA_P2P_ISA_KERNEL_ID_PCNL_HDR)                                                        \
    X(ka_p2p_desc_init_pcnl_hdr_b, KA_P2P_ISA_KERNEL_ID_PCNL_HDR_B)                                                    \
    X(ka_p2p_desc_init_pcnl_hdr_c, KA_P2P_ISA_KERNEL_ID_PCNL_HDR_C)                                                    \
    X(ka_p2p_desc_init_lca_1_0_2, KA_P2P_ISYS_KERNEL_ID_LCA_1_0_2)                                                     \
    X(ka_p2p_desc_init_tnr_6_0, KA_P2P_PSA_KERNEL_ID_TNR_6_0)                                                          \
    X(ka_p2p_desc_init_sis_1_0_a, KA_P2P_ISA_KERNEL_ID_SIS_1_0_A)                                                      \
    X(ka_p2p_desc_init_sis_1_0_b, KA_P2P_ISA_KERNEL_ID_SIS_1_0_B)                                                      \
    X(ka_p2p_desc_init_awb_statistics, KA_P2P_ISA_KERNEL_ID_AWB_STATISTICS)                                            \
    X(ka_p2p_desc_init_lsc_hdr, KA_P2P_ISA_KERNEL_ID_LSC_HDR)                                                          \
    X(ka_p2p_desc_init_lsc_hdr_grid, KA_P2P_ISA_KERNEL_ID_LSC_HDR_GRID)                                                \
    X(ka_p2p_desc_init_gddpc_pext, KA_P2P_ISYS_KERNEL_ID_GDDPC_PEXT)                                                   \
    X(ka_p2p_desc_init_dpc_2_pext, KA_P2P_ISYS_KERNEL_ID_DPC_2_PEXT)                                                   \
    X(ka_p2p_desc_init_dpc_2_sam, KA_P2P_ISYS_KERNEL_ID_DPC_2_SAM)                                                     \
    X(ka_p2p_desc_init_ae_statistics, KA_P2P_ISA_KERNEL_ID_AE_STATISTICS)                                              \
    X(ka_p2p_desc_init_af_statistics, KA_P2P_ISA_KERNEL_ID_AF_STATISTICS)                                              \
    X(ka_p2p_desc_init_gd_dpc_2_1, KA_P2P_PSYS_KERNEL_ID_GD_DPC_2_1)                                                   \
    X(ka_p2p_desc_init_dpc_2_1_sam, KA_P2P_PSYS_KERNEL_ID_DPC_2_1_SAM)                                                 \
    X(ka_p2p_desc_init_pext_1, KA_P2P_PSYS_KERNEL_ID_PEXT_1)                                                           \
    X(ka_p2p_desc_init_rgbir, KA_P2P_ISA_KERNEL_ID_RGBIR)                                                              \
    X(ka_p2p_desc_init_sie_vcsc_1_1, KA_P2P_ISYS_KERNEL_ID_SIE_VCSC_1_1)                                               \
    X(ka_p2p_desc_init_vcr_3_1, KA_P2P_PSYS_KERNEL_ID_VCR3_1)                                                          \
    X(ka_p2p_desc_init_vcsc_2_0, KA_P2P_PSYS_KERNEL_ID_VCSC2_0)                                                        \
    X(ka_p2p_desc_init_sve_1_0, KA_P2P_ISA_KERNEL_ID_SVE_1_0)                                                          \
    X(ka_p2p_desc_init_md_1_0, KA_P2P_ISA_KERNEL_ID_MD_1_0)                                                            \
    X(ka_p2p_desc_init_strm_pif_ir_md, KA_P2P_ISA_KERNEL_ID_STRM_PIF_IR_MD)                                            \
    X(ka_p2p_desc_init_strm_pif_sis_a, KA_P2P_ISA_KERNEL_ID_STRM_PIF_SIS_A)                                            \
    X(ka_p2p_desc_init_strm_pif_sis_b, KA_P2P_ISA_KERNEL_ID_STRM_PIF_SIS_B)                                            \
    X(ka_p2p_desc_init_strm_pif_bayer_a, KA_P2P_ISA_KERNEL_ID_STRM_PIF_BAYER_A)                                        \
    X(ka_p2p_desc_init_strm_pif_yuv_a, KA_P2P_ISA_KERNEL_ID_STRM_PIF_YUV_A)                                            \
    X(ka_p2p_desc_init_strm_pif_yuv_b, KA_P2P_ISA_KERNEL_ID_STRM_PIF_YUV_B)                                            \
    X(ka_p2p_desc_init_strm_pif_yuv_c, KA_P2P_ISA_KERNEL_ID_STRM_PIF_YUV_C)                                            \
    X(ka_p2p_desc_init_ofs_sc0_dp_combined, KA_P2P_PSYS_KERNEL_ID_OFS_SC0_DP_COMBINED)                                 \
    X(ka_p2p_desc_init_ofs_sc1_ppp_combined, KA_P2P_PSYS_KERNEL_ID_OFS_SC1_PPP_COMBINED)                               \
    X(ka_p2p_desc_init_strm_crop_sis_a, KA_P2P_ISA_KERNEL_ID_STRM_CROP_SIS_A)                                          \
    X(ka_p2p_desc_init_strm_crop_sis_b, KA_P2P_ISA_KERNEL_ID_STRM_CROP_SIS_B)                                          \
    X(ka_p2p_desc_init_strm_crop_psa_c, KA_P2P_PSA_KERNEL_ID_STRM_CROP_PSA_C)                                          \
    X(ka_p2p_desc_init_strm_crop_psa_d, KA_P2P_PSA_KERNEL_ID_STRM_CROP_PSA_D)                                          \
    X(ka_p2p_desc_init_strm_crop_psa_e, KA_P2P_PSA_KERNEL_ID_STRM_CROP_PSA_E)                                          \
    X(ka_p2p_desc_init_strm_crop_psa_f, KA_P2P_PSA_KERNEL_ID_STRM_CROP_PSA_F)                                          \
    X(ka_p2p_desc_init_strm_crop_psa_g, KA_P2P_PSA_KERNEL_ID_STRM_CROP_PSA_G)                                          \
    X(ka_p2p_desc_init_strm_crop_psa, KA_P2P_PSA_KERNEL_ID_STRM_CROP_PSA)                                              \
    X(ka_p2p_desc_init_strm_crop_psa_h, KA_P2P_PSA_KERNEL_ID_STRM_CROP_PSA_H)                                          \
    X(ka_p2p_desc_init_inl_a, KA_P2P_ISA_KERNEL_ID_INL_A)                                                              \
    X(ka_p2p_desc_init_inl_b, KA_P2P_ISA_KERNEL_ID_INL_B)                                                              \
    X(ka_p2p_desc_init_inl_c, KA_P2P_ISA_KERNEL_ID_INL_C)                                                              \
    X(ka_p2p_desc_init_blc_a, KA_P2P_ISA_KERNEL_ID_BLC_A)                                                              \
    X(ka_p2p_desc_init_blc_b, KA_P2P_ISA_KERNEL_ID_BLC_B)                                                              \
    X(ka_p2p_desc_init_blc_c, KA_P2P_ISA_KERNEL_ID_BLC_C)                                                              \
    X(ka_p2p_desc_init_dol, KA_P2P_ISA_KERNEL_ID_DOL)                                                                  \
    X(ka_p2p_desc_init_yuv1_iefd_v4, KA_P2P_PSA_KERNEL_ID_YUV1_IEFD_V4)                                                \
    X(ka_p2p_xnr_v5_2_lfe_init_descriptor, KA_P2P_PSA_KERNEL_ID_XNR_V5_2_LFE)                                          \
    X(ka_p2p_xnr_v5_2_vhf_init_descriptor, KA_P2P_PSA_KERNEL_ID_XNR_V5_2_VHF)                                          \
    X(ka_p2p_xnr_v5_2_hf_init_descriptor, KA_P2P_PSA_KERNEL_ID_XNR_V5_2_HF)                                            \
    X(ka_p2p_xnr_v5_2_se_init_descriptor, KA_P2P_PSA_KERNEL_ID_XNR_V5_2_SE)                                            \
    X(ka_p2p_xnr_v5_2_mf_init_descriptor, KA_P2P_PSA_KERNEL_ID_XNR_V5_2_MF)                                            \
    X(ka_p2p_xnr_v5_2_se_mf_init_descriptor, KA_P2P_PSA_KERNEL_ID_XNR_V5_2_SE_MF)                                      \
    X(ka_p2p_b2i_dm_1_0_init_descriptor, KA_P2P_PSYS_KERNEL_ID_B2I_DM_1_0)                                             \
    X(ka_p2p_b2i_sie_1_1_usm_init_descriptor, KA_P2P_ISYS_KERNEL_ID_B2I_SIE_1_1_USM)                                   \
    X(ka_p2p_b2i_sie_1_1_csc_init_descriptor, KA_P2P_ISYS_KERNEL_ID_B2I_SIE_1_1_CSC)                                   \
    X(ka_p2p_b2i_sie_1_1_ccm_init_descriptor, KA_P2P_ISYS_KERNEL_ID_B2I_SIE_1_1_CCM)                                   \
    X(ka_p2p_b2i_sie_1_1_gtm_init_descriptor, KA_P2P_ISYS_KERNEL_ID_B2I_SIE_1_1_GTM)                                   \
    X(ka_p2p_b2i_sie_1_0_usm_init_descriptor, KA_P2P_ISYS_KERNEL_ID_B2I_SIE_1_0_USM)                                   \
    X(ka_p2p_b2i_sie_1_0_csc_init_descriptor, KA_P2P_ISYS_KERNEL_ID_B2I_SIE_1_0_CSC)                                   \
    X(ka_p2p_b2i_sie_1_0_ccm_init_descriptor, KA_P2P_ISYS_KERNEL_ID_B2I_SIE_1_0_CCM)                                   \
    X(ka_p2p_b2i_sie_1_0_gtm_init_descriptor, KA_P2P_ISYS_KERNEL_ID_B2I_SIE_1_0_GTM)                                   \
    X(ka_p2p_b2i_bnr_1_0_init_descriptor, KA_P2P_ISYS_KERNEL_ID_B2I_BNR_1_0)                                           \
    X(ka_p2p_ccm_3a_2_0_init_descriptor, KA_P2P_ISYS_KERNEL_ID_CCM_3A_2_0)                                             \
    X(ka_p2p_gtc_gtm_v3_1_init_descriptor, KA_P2P_PSYS_KERNEL_ID_GTC_GTM_V3_1)                                         \
    X(ka_p2p_gdc5_init_descriptor, KA_P2P_ISYS_KERNEL_ID_GDC5)

#define KA_P2P_DECLARE_DESC_INIT(desc_init, id) void desc_init(ka_p2p_kernel_desc *record);
KA_P2P_REGISTERED_INITIALISERS(KA_P2P_DECLARE_DESC_INIT)
#undef KA_P2P_DECLARE_DESC_INIT

// ---- Bodies of the table kernels (one per family; the instances differ in their rows) ----------------------

extern const ka_p2p_kernel_body ka_p2p_wba_4ppc_body;
extern const ka_p2p_kernel_body ka_p2p_espa_1_1_body;
extern const ka_p2p_kernel_body ka_p2p_espa_1_1_psa_h_body; // the same layout and the bit-depth rule
extern const ka_p2p_kernel_body ka_p2p_pcnl_hdr_body;
extern const ka_p2p_kernel_body ka_p2p_sis_1_0_body;
extern const ka_p2p_kernel_body ka_p2p_sie_vcsc_1_1_body;
extern const ka_p2p_kernel_body ka_p2p_vcr_3_1_body;
extern const ka_p2p_kernel_body ka_p2p_vcsc_2_0_body;
extern const ka_p2p_kernel_body ka_p2p_inl_abc_body;
extern const ka_p2p_kernel_body ka_p2p_blc_abc_body;
// The BLC A/B/C sections from a BLC record and the grid-based record (either may be null: 32, or the grid-based
// correction counted off), and back into them.
ka_err ka_p2p_blc_encode_sections(const uint8_t *blc, const uint8_t *grid_based, uint32_t section, void *destination,
                                  uint32_t size);
ka_err ka_p2p_blc_decode_sections(uint32_t section, const void *source, uint32_t size, uint8_t *blc,
                                  uint8_t *grid_based);

// ---- Input-side kernels: stream crops, downscalers, RGB-IR, SVE, motion detection, DOL, output scaler pipes ----

// Crop-record kernels: active while the record's enable word is 1.
extern const ka_p2p_kernel_body ka_p2p_strm_pif_body; // stream PIF and stream crops
extern const ka_p2p_kernel_body ka_p2p_strm_pif_ir_md_body;
extern const ka_p2p_kernel_ops ka_p2p_strm_pif_ops;
extern const ka_p2p_kernel_ops ka_p2p_strm_pif_ir_md_ops;
extern const ka_p2p_kernel_ops ka_p2p_strm_crop_ops;
extern const ka_p2p_kernel_ops ka_p2p_strm_crop_split_ops;

// The stream PIF encoder of one section for fragment i of n, with the overlap split given: 16 without the
// kernel's crop record or for a (section, size) pair other than (0, 12) and (1, 4), and for a window that the
// payload cannot hold.
ka_err ka_p2p_strm_pif_encode_fragment(ka_p2p_handle *handle, ka_p2p_kernel_id id, uint32_t section,
                                       const ka_p2p_fragment_desc *fragments, void *destination, uint32_t size,
                                       uint32_t fragment_index, uint32_t fragment_count, bool halfway);
ka_err ka_p2p_strm_pif_program_encode_fragment(ka_p2p_handle *handle, ka_p2p_kernel_id id, uint32_t section,
                                               const ka_p2p_fragment_desc *fragments, void *destination, uint32_t size,
                                               uint32_t zero, void *scratch, uint32_t fragment_index,
                                               uint32_t fragment_count);
ka_err ka_p2p_strm_crop_program_encode_fragment(ka_p2p_handle *handle, ka_p2p_kernel_id id, uint32_t section,
                                                const ka_p2p_fragment_desc *fragments, void *destination, uint32_t size,
                                                uint32_t zero, void *scratch, uint32_t fragment_index,
                                                uint32_t fragment_count);
ka_err ka_p2p_strm_crop_split_program_encode_fragment(ka_p2p_handle *handle, ka_p2p_kernel_id id, uint32_t section,
                                                      const ka_p2p_fragment_desc *fragments, void *destination,
                                                      uint32_t size, uint32_t zero, void *scratch,
                                                      uint32_t fragment_index, uint32_t fragment_count);
ka_err ka_p2p_strm_pif_ir_md_program_encode_fragment(ka_p2p_handle *handle, ka_p2p_kernel_id id, uint32_t section,
                                                     const ka_p2p_fragment_desc *fragments, void *destination,
                                                     uint32_t size, uint32_t zero, void *scratch,
                                                     uint32_t fragment_index, uint32_t fragment_count);

// A kernel's own program operations: the per-fragment encoder (whole fragment array or one fragment) and decoder.
constexpr ka_p2p_kernel_ops ka_p2p_program_ops(decltype(ka_p2p_kernel_ops::program_encode_all) encode_all,
                                               decltype(ka_p2p_kernel_ops::program_encode) encode,
                                               decltype(ka_p2p_kernel_ops::program_decode) decode)
{
    ka_p2p_kernel_ops ops{};
    ops.program_encode_all = encode_all;
    ops.program_encode = encode;
    ops.program_decode = decode;
    return ops;
}

// Table kernels whose program sections are rows of their body too.
extern const ka_p2p_kernel_body ka_p2p_ds_1_0_body;
extern const ka_p2p_kernel_body ka_p2p_rgbir_body;
extern const ka_p2p_kernel_body ka_p2p_sve_1_0_body;
extern const ka_p2p_kernel_body ka_p2p_md_1_0_body;
extern const ka_p2p_kernel_body ka_p2p_dol_body;
// The downscalers' operations, each over its own row.
extern const ka_p2p_kernel_ops ka_p2p_ds_1_0_0_ops;
extern const ka_p2p_kernel_ops ka_p2p_ds_1_0_1_ops;
extern const ka_p2p_kernel_ops ka_p2p_ofs_sc0_dp_combined_ops;
extern const ka_p2p_kernel_ops ka_p2p_ofs_sc1_ppp_combined_ops;
extern const ka_p2p_kernel_ops ka_p2p_gdc5_ops;
// GDC5's user-parameter entry of one fragment (56 bytes).
struct ka_p2p_gdc5_fragment_entry
{
    uint32_t in_bpp;
    uint32_t out_bpp;
    uint32_t gdc_mode_low;  // bits 0-1 of the GDC mode
    uint32_t gdc_mode_high; // bits 2-3
    uint32_t reserved_4;
    uint32_t operating_mode;
    uint32_t filter_taps;
    uint32_t reserved_7;
    uint32_t block_width_log2;
    uint32_t block_height_log2;
    uint32_t width;
    uint32_t height;
    uint32_t first_block_column;
    uint32_t first_block_row;
};
static_assert(sizeof(ka_p2p_gdc5_fragment_entry) == 56);
static_assert(offsetof(ka_p2p_gdc5_fragment_entry, width) == 40);

// The fragment that leaves a downscaler (record found by uuid; its header's width is the frame width): 32 for a
// missing record or output, a zero scale factor, a row offset while downscaling, or a width or offset of 32768 or
// more, which the downscaler's arithmetic does not hold (nothing written then).
ka_err ka_p2p_ds_calc_output_fragment(const ka_p2p_record_entry *record, const ka_p2p_fragment_desc *in,
                                      uint32_t *width, uint32_t *x, uint32_t *height);
ka_err ka_p2p_ds_program_encode_fragment(ka_p2p_handle *handle, ka_p2p_kernel_id id, uint32_t section,
                                         const ka_p2p_fragment_desc *fragments, void *destination, uint32_t size,
                                         uint32_t zero, void *scratch, uint32_t fragment_index,
                                         uint32_t fragment_count);

// ---- Operations of the kernels with code of their own ----------------------------------------------------------

// The ISA statistics units (ka_p2p_3a_stat.cpp).
extern const ka_p2p_kernel_ops ka_p2p_awb_statistics_ops;
extern const ka_p2p_kernel_ops ka_p2p_ae_statistics_ops;
extern const ka_p2p_kernel_ops ka_p2p_af_statistics_ops;

// Lens shading control and its gain grid (ka_p2p_lsc_hdr.cpp).
extern const ka_p2p_kernel_ops ka_p2p_lsc_hdr_ops;
extern const ka_p2p_kernel_ops ka_p2p_lsc_hdr_grid_ops;

// Temporal noise reduction 6.0 (ka_p2p_tnr_6_0.cpp).
extern const ka_p2p_kernel_ops ka_p2p_tnr_6_0_ops;

// Some of the named operations these records take.
bool ka_p2p_awb_stats_has_params(const ka_p2p_param_table *params, ka_p2p_kernel_id id);
ka_err ka_p2p_awb_stats_param_in_encode(const ka_p2p_param_table *params, uint32_t section, void *destination,
                                        uint32_t size);
uint32_t ka_p2p_awb_stats_grid_width(const ka_p2p_param_table *params);
uint32_t ka_p2p_awb_stats_spatial_out_stride(const ka_p2p_param_table *params, uint32_t bytes_per_cell,
                                             ka_p2p_kernel_id id);
ka_err ka_p2p_ae_stats_param_in_encode(const ka_p2p_param_table *params, uint32_t section, void *destination,
                                       uint32_t size);
ka_err ka_p2p_af_stats_param_in_encode(const ka_p2p_param_table *params, uint32_t section, void *destination,
                                       uint32_t size);
uint32_t ka_p2p_af_stats_grid_height(const ka_p2p_param_table *params);
ka_err ka_p2p_lsc_hdr_param_in_encode(const ka_p2p_param_table *params, uint32_t section, void *destination,
                                      uint32_t size);
uint32_t ka_p2p_lsc_hdr_grid_width(const ka_p2p_param_table *params);
ka_err ka_p2p_tnr_6_0_param_in_encode(const ka_p2p_param_table *params, uint32_t section, void *destination,
                                      uint32_t size);
uint32_t ka_p2p_tnr_6_0_grid_width(const ka_p2p_param_table *params);
uint32_t ka_p2p_tnr_6_0_spatial_size(const ka_p2p_param_table *params, uint32_t bytes_per_block);
ka_err ka_p2p_strm_pif_program_decode(ka_p2p_kernel_id id, uint32_t section, const void *source, uint32_t size,
                                      ka_p2p_param_table *params);
ka_err ka_p2p_strm_crop_program_decode(ka_p2p_kernel_id id, uint32_t section, const void *source, uint32_t size,
                                       ka_p2p_param_table *params);
ka_err ka_p2p_ds_program_decode(ka_p2p_kernel_id id, uint32_t section, const void *source, uint32_t size,
                                ka_p2p_param_table *params);

// ---- The named operations of the table kernels ------------------------------------------------------------------

// Each row names the operations of one kernel: thin functions over the engine with the row of its kernel id, which
// that kernel's record points at (the other instances of a family keep the copies their rows give them).
#define KA_P2P_TABLE_KERNEL_OPS(X)                                                                                     \
    X(KA_P2P_ISYS_KERNEL_ID_WBA_4PPC, ka_p2p_wba_4ppc_ops, ka_p2p_wba_4ppc_has_params, ka_p2p_wba_4ppc_is_enabled,     \
      ka_p2p_wba_4ppc_param_in_encode, ka_p2p_wba_4ppc_param_in_decode)                                                \
    X(KA_P2P_PSA_KERNEL_ID_ESPA_1_1, ka_p2p_espa_1_1_ops, ka_p2p_espa_1_1_has_params, ka_p2p_espa_1_1_is_enabled,      \
      ka_p2p_espa_1_1_param_in_encode, ka_p2p_espa_1_1_param_in_decode)                                                \
    X(KA_P2P_ISA_KERNEL_ID_PCNL_HDR, ka_p2p_pcnl_hdr_ops, ka_p2p_pcnl_hdr_has_params, ka_p2p_pcnl_hdr_is_enabled,      \
      ka_p2p_pcnl_hdr_param_in_encode, ka_p2p_pcnl_hdr_param_in_decode)                                                \
    X(KA_P2P_ISA_KERNEL_ID_SIS_1_0_A, ka_p2p_sis_1_0_a_ops, ka_p2p_sis_1_0_a_has_params, ka_p2p_sis_1_0_a_is_enabled,  \
      ka_p2p_sis_1_0_a_param_in_encode, ka_p2p_sis_1_0_a_param_in_decode)                                              \
    X(KA_P2P_ISA_KERNEL_ID_SIS_1_0_B, ka_p2p_sis_1_0_b_ops, ka_p2p_sis_1_0_b_has_params, ka_p2p_sis_1_0_b_is_enabled,  \
      ka_p2p_sis_1_0_b_param_in_encode, ka_p2p_sis_1_0_b_param_in_decode)                                              \
    X(KA_P2P_ISYS_KERNEL_ID_SIE_VCSC_1_1, ka_p2p_sie_vcsc_1_1_ops, ka_p2p_sie_vcsc_1_1_has_params,                     \
      ka_p2p_sie_vcsc_1_1_is_enabled, ka_p2p_sie_vcsc_1_1_param_in_encode, ka_p2p_sie_vcsc_1_1_param_in_decode)        \
    X(KA_P2P_PSYS_KERNEL_ID_VCR3_1, ka_p2p_vcr_3_1_ops, ka_p2p_vcr_3_1_has_params, ka_p2p_vcr_3_1_is_enabled,          \
      ka_p2p_vcr_3_1_param_in_encode, ka_p2p_vcr_3_1_param_in_decode)                                                  \
    X(KA_P2P_PSYS_KERNEL_ID_VCSC2_0, ka_p2p_vcsc_2_0_ops, ka_p2p_vcsc_2_0_has_params, ka_p2p_vcsc_2_0_is_enabled,      \
      ka_p2p_vcsc_2_0_param_in_encode, ka_p2p_vcsc_2_0_param_in_decode)                                                \
    X(KA_P2P_ISA_KERNEL_ID_DOL, ka_p2p_dol_ops, ka_p2p_dol_has_params, ka_p2p_dol_is_enabled,                          \
      ka_p2p_dol_param_in_encode, ka_p2p_dol_param_in_decode)

// The same with program sections from the body's program rows.
#define KA_P2P_TABLE_PROGRAM_KERNEL_OPS(X)                                                                             \
    X(KA_P2P_ISA_KERNEL_ID_RGBIR, ka_p2p_rgbir_ops, ka_p2p_rgbir_has_params, ka_p2p_rgbir_is_enabled,                  \
      ka_p2p_rgbir_param_in_encode, ka_p2p_rgbir_param_in_decode, ka_p2p_rgbir_program_encode,                         \
      ka_p2p_rgbir_program_decode)                                                                                     \
    X(KA_P2P_ISA_KERNEL_ID_SVE_1_0, ka_p2p_sve_1_0_ops, ka_p2p_sve_1_0_has_params, ka_p2p_sve_1_0_is_enabled,          \
      ka_p2p_sve_1_0_param_in_encode, ka_p2p_sve_1_0_param_in_decode, ka_p2p_sve_1_0_program_encode,                   \
      ka_p2p_sve_1_0_program_decode)                                                                                   \
    X(KA_P2P_ISA_KERNEL_ID_MD_1_0, ka_p2p_md_1_0_ops, ka_p2p_md_1_0_has_params, ka_p2p_md_1_0_is_enabled,              \
      ka_p2p_md_1_0_param_in_encode, ka_p2p_md_1_0_param_in_decode, ka_p2p_md_1_0_program_encode,                      \
      ka_p2p_md_1_0_program_decode)

// Param-in operations alone: the instance keeps the row's has_params and is_enabled.
#define KA_P2P_TABLE_PARAM_IN_OPS(X)                                                                                   \
    X(KA_P2P_PSA_KERNEL_ID_ESPA_1_1_PSA_H, ka_p2p_espa_1_1_psa_h_ops, ka_p2p_espa_1_1_psa_h_param_in_encode,           \
      ka_p2p_espa_1_1_psa_h_param_in_decode)

#define KA_P2P_DECLARE_TABLE_KERNEL_OPS(id, ops, has_params, is_enabled, param_in_encode, param_in_decode)             \
    extern const ka_p2p_kernel_ops ops;                                                                                \
    bool has_params(const ka_p2p_param_table *params, ka_p2p_kernel_id);                                               \
    bool is_enabled(const ka_p2p_param_table *params);                                                                 \
    ka_err param_in_encode(const ka_p2p_param_table *params, uint32_t section, void *destination, uint32_t size);      \
    ka_err param_in_decode(ka_p2p_param_table *params, uint32_t section, const void *source, uint32_t size);
#define KA_P2P_DECLARE_TABLE_PROGRAM_KERNEL_OPS(id, ops, has_params, is_enabled, param_in_encode, param_in_decode,     \
                                                program_encode, program_decode)                                        \
    KA_P2P_DECLARE_TABLE_KERNEL_OPS(id, ops, has_params, is_enabled, param_in_encode, param_in_decode)                 \
    ka_err program_encode(const ka_p2p_param_table *params, ka_p2p_kernel_id, uint32_t section,                        \
                          const ka_p2p_fragment_desc *fragment, void *destination, uint32_t size, uint32_t zero,       \
                          void *scratch, uint32_t fragment_index);                                                     \
    ka_err program_decode(ka_p2p_kernel_id, uint32_t section, const void *source, uint32_t size,                       \
                          ka_p2p_param_table *params);
#define KA_P2P_DECLARE_TABLE_PARAM_IN_OPS(id, ops, param_in_encode, param_in_decode)                                   \
    extern const ka_p2p_kernel_ops ops;                                                                                \
    ka_err param_in_encode(const ka_p2p_param_table *params, uint32_t section, void *destination, uint32_t size);      \
    ka_err param_in_decode(ka_p2p_param_table *params, uint32_t section, const void *source, uint32_t size);
KA_P2P_TABLE_KERNEL_OPS(KA_P2P_DECLARE_TABLE_KERNEL_OPS)
KA_P2P_TABLE_PROGRAM_KERNEL_OPS(KA_P2P_DECLARE_TABLE_PROGRAM_KERNEL_OPS)
KA_P2P_TABLE_PARAM_IN_OPS(KA_P2P_DECLARE_TABLE_PARAM_IN_OPS)
#undef KA_P2P_DECLARE_TABLE_KERNEL_OPS
#undef KA_P2P_DECLARE_TABLE_PROGRAM_KERNEL_OPS
#undef KA_P2P_DECLARE_TABLE_PARAM_IN_OPS

// ---- Section packers --------------------------------------------------------------------------------------------

// One section of a registered kernel through the operation its record takes, at the section's declared size and
// with its status dropped (the packers the kernels' operations are made of): from the parameter table or into it;
// program sections for the fragment given, as fragment 0. A section the kernel lacks writes nothing.
void ka_p2p_registered_pack_section(const ka_p2p_param_table *params, ka_p2p_kernel_id id, uint8_t kind,
                                    uint32_t section, const ka_p2p_fragment_desc *fragment, void *destination);
void ka_p2p_registered_unpack_section(ka_p2p_param_table *params, ka_p2p_kernel_id id, uint8_t kind, uint32_t section,
                                      const void *source);
// The same over the kernel's one record, placed in `slot` of a table of its own.
void ka_p2p_registered_pack_record(const uint8_t *record, uint32_t slot, ka_p2p_kernel_id id, uint32_t section,
                                   void *destination);
void ka_p2p_registered_unpack_record(const void *source, uint8_t *record, uint32_t slot, ka_p2p_kernel_id id,
                                     uint32_t section);

// Packers and unpackers over the parameter table: (parameter table, destination) and (source, parameter table).
#define KA_P2P_PARAM_IN_PACKERS(X)                                                                                     \
    X(ka_p2p_rgbir_pack_section0, ka_p2p_rgbir_unpack_section0, KA_P2P_ISA_KERNEL_ID_RGBIR, 0)                         \
    X(ka_p2p_rgbir_pack_section1, ka_p2p_rgbir_unpack_section1, KA_P2P_ISA_KERNEL_ID_RGBIR, 1)                         \
    X(ka_p2p_rgbir_pack_section2, ka_p2p_rgbir_unpack_section2, KA_P2P_ISA_KERNEL_ID_RGBIR, 2)                         \
    X(ka_p2p_sve_1_0_pack_section2, ka_p2p_sve_1_0_unpack_section2, KA_P2P_ISA_KERNEL_ID_SVE_1_0, 2)                   \
    X(ka_p2p_sve_1_0_pack_section3, ka_p2p_sve_1_0_unpack_section3, KA_P2P_ISA_KERNEL_ID_SVE_1_0, 3)                   \
    X(ka_p2p_sve_1_0_pack_section4, ka_p2p_sve_1_0_unpack_section4, KA_P2P_ISA_KERNEL_ID_SVE_1_0, 4)                   \
    X(ka_p2p_sve_1_0_pack_section7, ka_p2p_sve_1_0_unpack_section7, KA_P2P_ISA_KERNEL_ID_SVE_1_0, 7)                   \
    X(ka_p2p_md_1_0_pack_section0, ka_p2p_md_1_0_unpack_section0, KA_P2P_ISA_KERNEL_ID_MD_1_0, 0)                      \
    X(ka_p2p_md_1_0_pack_section4, ka_p2p_md_1_0_unpack_section4, KA_P2P_ISA_KERNEL_ID_MD_1_0, 4)                      \
    X(ka_p2p_vcr_3_1_pack, ka_p2p_vcr_3_1_unpack, KA_P2P_PSYS_KERNEL_ID_VCR3_1, 0)                                     \
    X(ka_p2p_vcsc_2_0_pack, ka_p2p_vcsc_2_0_unpack, KA_P2P_PSYS_KERNEL_ID_VCSC2_0, 0)                                  \
    X(ka_p2p_gddpc_pext_pack_section0, ka_p2p_gddpc_pext_unpack_section0, KA_P2P_ISYS_KERNEL_ID_GDDPC_PEXT, 0)         \
    X(ka_p2p_gddpc_pext_pack_section1, ka_p2p_gddpc_pext_unpack_section1, KA_P2P_ISYS_KERNEL_ID_GDDPC_PEXT, 1)         \
    X(ka_p2p_gddpc_pext_pack_section2, ka_p2p_gddpc_pext_unpack_section2, KA_P2P_ISYS_KERNEL_ID_GDDPC_PEXT, 2)         \
    X(ka_p2p_gd_dpc_2_1_pack_section0, ka_p2p_gd_dpc_2_1_unpack_section0, KA_P2P_PSYS_KERNEL_ID_GD_DPC_2_1, 0)         \
    X(ka_p2p_gd_dpc_2_1_pack_section1, ka_p2p_gd_dpc_2_1_unpack_section1, KA_P2P_PSYS_KERNEL_ID_GD_DPC_2_1, 1)         \
    X(ka_p2p_gd_dpc_2_1_pack_section2, ka_p2p_gd_dpc_2_1_unpack_section2, KA_P2P_PSYS_KERNEL_ID_GD_DPC_2_1, 2)         \
    X(ka_p2p_pext_1_pack_section1, ka_p2p_pext_1_unpack_section1, KA_P2P_PSYS_KERNEL_ID_PEXT_1, 1)                     \
    X(ka_p2p_dpc_2_pext_pack_section1, ka_p2p_dpc_2_pext_unpack_section1, KA_P2P_ISYS_KERNEL_ID_DPC_2_PEXT, 1)         \
    X(ka_p2p_rynr_bnlm_v3_0_pack_section0, ka_p2p_rynr_bnlm_v3_0_unpack_section0,                                      \
      KA_P2P_PSYS_KERNEL_ID_RYNR_BNLM_V3_0, 0)                                                                         \
    X(ka_p2p_rynr_bnlm_v3_2_pack_section0, ka_p2p_rynr_bnlm_v3_2_unpack_section0,                                      \
      KA_P2P_PSYS_KERNEL_ID_RYNR_BNLM_V3_2, 0)                                                                         \
    X(ka_p2p_lca_1_0_2_pack_section1, ka_p2p_lca_1_0_2_unpack_section1, KA_P2P_ISYS_KERNEL_ID_LCA_1_0_2, 1)            \
    X(ka_p2p_xnr_v5_2_lf_pack_section2, ka_p2p_xnr_v5_2_lf_unpack_section2, KA_P2P_PSA_KERNEL_ID_XNR_V5_2_LF, 2)       \
    X(ka_p2p_xnr_v5_2_vlf_pack_section2, ka_p2p_xnr_v5_2_vlf_unpack_section2, KA_P2P_PSA_KERNEL_ID_XNR_V5_2_VLF, 2)    \
    X(ka_p2p_xnr_v5_2_se_lf_pack_table, ka_p2p_xnr_v5_2_se_lf_unpack_table, KA_P2P_PSA_KERNEL_ID_XNR_V5_2_SE_LF, 0)    \
    X(ka_p2p_xnr_v5_2_se_vlf_pack_table, ka_p2p_xnr_v5_2_se_vlf_unpack_table, KA_P2P_PSA_KERNEL_ID_XNR_V5_2_SE_VLF, 0)

// Program-section packers: (parameter table, fragment descriptor, destination) and (source, parameter table).
#define KA_P2P_PROGRAM_PACKERS(X)                                                                                      \
    X(ka_p2p_md_1_0_pack_program_table, ka_p2p_md_1_0_unpack_program_table, KA_P2P_ISA_KERNEL_ID_MD_1_0, 1)            \
    X(ka_p2p_gddpc_pext_pack_program0, ka_p2p_gddpc_pext_unpack_program0, KA_P2P_ISYS_KERNEL_ID_GDDPC_PEXT, 0)         \
    X(ka_p2p_gd_dpc_2_1_pack_program0, ka_p2p_gd_dpc_2_1_unpack_program0, KA_P2P_PSYS_KERNEL_ID_GD_DPC_2_1, 0)

// Packers over one record: (record, destination) and (source, record), the record standing in `slot`.
#define KA_P2P_RECORD_PACKERS(X)                                                                                       \
    X(ka_p2p_wba_4ppc_pack, ka_p2p_wba_4ppc_unpack, KA_P2P_ISYS_KERNEL_ID_WBA_4PPC, 0, 0)                              \
    X(ka_p2p_espa_1_1_pack, ka_p2p_espa_1_1_unpack, KA_P2P_PSA_KERNEL_ID_ESPA_1_1, 0, 110)                             \
    X(ka_p2p_pcnl_hdr_pack, ka_p2p_pcnl_hdr_unpack, KA_P2P_ISA_KERNEL_ID_PCNL_HDR, 0, 112)                             \
    X(ka_p2p_ds_pack_tables, ka_p2p_ds_unpack_tables, KA_P2P_ISYS_KERNEL_ID_DS_1_0_0, 1, 105)                          \
    X(ka_p2p_dol_pack_section1, ka_p2p_dol_unpack_section1, KA_P2P_ISA_KERNEL_ID_DOL, 1, 164)                          \
    X(ka_p2p_inl_pack, ka_p2p_inl_unpack, KA_P2P_ISA_KERNEL_ID_INL_A, 0, 16)                                           \
    X(ka_p2p_iefd_v4_pack_section1, ka_p2p_iefd_v4_unpack_section1, KA_P2P_PSA_KERNEL_ID_YUV1_IEFD_V4, 1, 38)          \
    X(ka_p2p_iefd_v4_pack_section2, ka_p2p_iefd_v4_unpack_section2, KA_P2P_PSA_KERNEL_ID_YUV1_IEFD_V4, 2, 38)          \
    X(ka_p2p_iefd_v4_pack_section3, ka_p2p_iefd_v4_unpack_section3, KA_P2P_PSA_KERNEL_ID_YUV1_IEFD_V4, 3, 38)

// Section writers and readers over the parameter table: (parameter table, destination), (source, parameter table).
#define KA_P2P_PARAM_IN_WRITERS(X)                                                                                     \
    X(ka_p2p_b2i_dm_1_0_write_param_section, KA_P2P_PSYS_KERNEL_ID_B2I_DM_1_0, 0)                                      \
    X(ka_p2p_b2i_sie_1_1_usm_write_param_section, KA_P2P_ISYS_KERNEL_ID_B2I_SIE_1_1_USM, 0)                            \
    X(ka_p2p_b2i_sie_1_0_usm_write_param_section, KA_P2P_ISYS_KERNEL_ID_B2I_SIE_1_0_USM, 0)                            \
    X(ka_p2p_b2i_sie_1_0_csc_write_param_section, KA_P2P_ISYS_KERNEL_ID_B2I_SIE_1_0_CSC, 0)                            \
    X(ka_p2p_b2i_bnr_1_0_write_block_section, KA_P2P_ISYS_KERNEL_ID_B2I_BNR_1_0, 1)                                    \
    X(ka_p2p_ccm_3a_2_0_write_param_section, KA_P2P_ISYS_KERNEL_ID_CCM_3A_2_0, 0)                                      \
    X(ka_p2p_gtc_gtm_v3_1_write_control_section, KA_P2P_PSYS_KERNEL_ID_GTC_GTM_V3_1, 2)                                \
    X(ka_p2p_gdc5_write_section_0, KA_P2P_ISYS_KERNEL_ID_GDC5, 0)                                                      \
    X(ka_p2p_gdc5_write_section_6, KA_P2P_ISYS_KERNEL_ID_GDC5, 6)
#define KA_P2P_PARAM_IN_READERS(X)                                                                                     \
    X(ka_p2p_b2i_sie_1_1_usm_read_param_section, KA_P2P_ISYS_KERNEL_ID_B2I_SIE_1_1_USM, 0)                             \
    X(ka_p2p_b2i_sie_1_0_usm_read_param_section, KA_P2P_ISYS_KERNEL_ID_B2I_SIE_1_0_USM, 0)                             \
    X(ka_p2p_b2i_sie_1_0_csc_read_param_section, KA_P2P_ISYS_KERNEL_ID_B2I_SIE_1_0_CSC, 0)                             \
    X(ka_p2p_b2i_bnr_1_0_read_block_section, KA_P2P_ISYS_KERNEL_ID_B2I_BNR_1_0, 1)                                     \
    X(ka_p2p_ccm_3a_2_0_read_param_section, KA_P2P_ISYS_KERNEL_ID_CCM_3A_2_0, 0)

#define KA_P2P_DECLARE_PARAM_IN_WRITER(name, id, section)                                                              \
    void name(const ka_p2p_param_table *params, void *destination);
#define KA_P2P_DECLARE_PARAM_IN_READER(name, id, section) void name(const void *source, ka_p2p_param_table *params);
KA_P2P_PARAM_IN_WRITERS(KA_P2P_DECLARE_PARAM_IN_WRITER)
KA_P2P_PARAM_IN_READERS(KA_P2P_DECLARE_PARAM_IN_READER)
#undef KA_P2P_DECLARE_PARAM_IN_WRITER
#undef KA_P2P_DECLARE_PARAM_IN_READER

#define KA_P2P_DECLARE_PARAM_IN_PACKERS(pack, unpack, id, section)                                                     \
    void pack(const ka_p2p_param_table *params, void *destination);                                                    \
    void unpack(const void *source, ka_p2p_param_table *params);
#define KA_P2P_DECLARE_PROGRAM_PACKERS(pack, unpack, id, section)                                                      \
    void pack(const ka_p2p_param_table *params, const ka_p2p_fragment_desc *fragment, void *destination);              \
    void unpack(const void *source, ka_p2p_param_table *params);
#define KA_P2P_DECLARE_RECORD_PACKERS(pack, unpack, id, section, slot)                                                 \
    void pack(const uint8_t *record, void *destination);                                                               \
    void unpack(const void *source, uint8_t *record);
KA_P2P_PARAM_IN_PACKERS(KA_P2P_DECLARE_PARAM_IN_PACKERS)
KA_P2P_PROGRAM_PACKERS(KA_P2P_DECLARE_PROGRAM_PACKERS)
KA_P2P_RECORD_PACKERS(KA_P2P_DECLARE_RECORD_PACKERS)
#undef KA_P2P_DECLARE_PARAM_IN_PACKERS
#undef KA_P2P_DECLARE_PROGRAM_PACKERS
#undef KA_P2P_DECLARE_RECORD_PACKERS
