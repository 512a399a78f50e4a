// The rows of the registered kernels and the engine that writes them into the kernel records and runs the table
// kernels' operations. A row's operations without a kernel id argument reach their row through a function
// instantiated per row, so that every instance of a family shares one body and differs only in its row.
#include "p2p/kernels/ka_p2p_kernel_table.h"

#include "p2p/ka_p2p_kernel_ids.h"
#include "p2p/ka_p2p_tables.h"
#include "p2p/kernels/ka_p2p_grid.h"
#include "p2p/kernels/ka_p2p_ofs_ofa.h"
#include "p2p/kernels/ka_p2p_pdaf_v2.h"
#include "p2p/kernels/ka_p2p_pixelformatter.h"
#include "p2p/kernels/ka_p2p_record_kernels.h"

#include <array>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <utility>

namespace
{

using S = ka_p2p_registered_section;
// Second member of a section entry: whether the section is written even while the kernel is
// inactive. The value is copied into the record's per-section flags, and the printed kernel line
// marks an ACTIVE section with a star, so {520, ACTIVE} appears as 520*.
constexpr uint8_t ALWAYS = 1, ACTIVE = 0;

// Short names that keep the rows readable. A row's letters describe which groups of operations the
// kernel has, but ka_p2p_desc_init_row acts on FC alone: that bit installs the shared fragment
// parameter copy. The other letters do not install anything by themselves.
constexpr uint16_t PI = KA_P2P_OPS_PI, PR = KA_P2P_OPS_PR, PF = KA_P2P_OPS_PF, SI = KA_P2P_OPS_SI, SO = KA_P2P_OPS_SO,
                   G = KA_P2P_OPS_G, Z = KA_P2P_OPS_Z, GD = KA_P2P_OPS_GD, FC = KA_P2P_OPS_FC, FK = KA_P2P_OPS_FK;

// Any registered kernel's record: its uuids, param-in and program sections, fragment entry and operations.
constexpr ka_p2p_registered_kernel kernel(ka_p2p_kernel_id id, std::initializer_list<uint32_t> uuids,
                                          std::initializer_list<ka_p2p_registered_section> param_in,
                                          std::initializer_list<ka_p2p_registered_section> program,
                                          uint16_t fragment_param_size, uint16_t ops)
{
    // Members left out of this initialiser keep their defaults, and the loops below rely on that:
    // each count serves as the next write position, so it has to start at zero.
    ka_p2p_registered_kernel k{.id = id, .fragment_param_size = fragment_param_size, .ops = ops};
    // A list longer than its array cannot slip through for the registered rows. They are constant
    // expressions, and a write past the end of an array during constant evaluation stops the
    // build.
    for (uint32_t u : uuids)
        k.uuids[k.uuid_count++] = u;
    // List order is section order. In {{8, ALWAYS}, {520, ACTIVE}} section 0 has 8 bytes and
    // section 1 has 520, and encoders are later called with these positions, so swapping two
    // entries changes what each section number means.
    for (const ka_p2p_registered_section &s : param_in)
        k.param_in[k.param_in_count++] = s;
    // Program sections are numbered separately from the param-in sections, again from 0.
    for (const ka_p2p_registered_section &s : program)
        k.program[k.program_count++] = s;
    return k;
}

// Bytes per grid cell of the spatial input and output sections.
constexpr ka_p2p_registered_kernel with_cells(ka_p2p_registered_kernel k, std::initializer_list<uint16_t> in,
                                              std::initializer_list<uint16_t> out)
{
    // Cells are appended at the current counts, one entry per spatial section. For {} and {8, 1}
    // the kernel gets no spatial input and two spatial outputs, with 8 bytes per cell in the first
    // and 1 byte in the second.
    for (uint16_t c : in)
        k.spatial_in_cells[k.spatial_in_count++] = c;
    for (uint16_t c : out)
        k.spatial_out_cells[k.spatial_out_count++] = c;
    return k;
}

// Gives the row a parameter output section. A nonzero size is also what makes ka_p2p_desc_init_row
// report one such section; with size 0 the record says there is none.
constexpr ka_p2p_registered_kernel with_param_out(ka_p2p_registered_kernel k, uint16_t size)
{
    // The row arrives by value, so each helper changes its own copy and returns it. This is what
    // lets the helpers be nested freely inside one constant expression.
    k.param_out_size = size;
    return k;
}

// Moves the row to the pass run by ka_p2p_desc_init_rows_before_core. Rows without the mark are
// written by ka_p2p_desc_init_rows_after_core instead, so a row is handled by one of the two
// passes and skipped by the other.
constexpr ka_p2p_registered_kernel before_core(ka_p2p_registered_kernel k)
{
    k.before_core_records = true;
    return k;
}

// A table kernel over its own record: param-in sections only, the fragment size as its user parameter when it
// has one.
constexpr ka_p2p_registered_kernel table_kernel(ka_p2p_kernel_id id, int16_t slot,
                                                std::initializer_list<uint32_t> uuids, const ka_p2p_kernel_body *body,
                                                std::initializer_list<ka_p2p_registered_section> param_in,
                                                uint16_t fragment_param_size = 0)
{
    // The letters follow from the fragment size: 0 gives PI alone, while 8 gives PI with FC and so
    // makes the record initialiser install the shared copy for the fragment parameter. The cast is
    // needed because the bitwise expression is promoted to int.
    ka_p2p_registered_kernel k = kernel(id, uuids, param_in, {}, fragment_param_size,
                                        static_cast<uint16_t>(PI | (fragment_param_size ? FC : 0)));
    // The slot is the index into the parameter table where the engine looks for the kernel's
    // payload, and the body tells it how to read that payload. One body may serve several rows,
    // which then differ in slot, id and uuid.
    k.slot = slot;
    k.body = body;
    return k;
}

// One 56-byte section per ESPA 1.1 instance.
constexpr ka_p2p_registered_kernel espa(ka_p2p_kernel_id id, int16_t slot, uint32_t uuid,
                                        const ka_p2p_kernel_body *body = &ka_p2p_espa_1_1_body)
{
    // The body is an argument with a default because one instance, PSA_H, uses a body of its own
    // while the rest share the common one.
    return table_kernel(id, slot, {uuid}, body, {{56, ALWAYS}});
}

// A kernel served by operations of its own.
constexpr ka_p2p_registered_kernel with_own_ops(ka_p2p_registered_kernel k, const ka_p2p_kernel_ops *ops)
{
    // Only the address is stored. The operations are laid over those of the body when the record
    // is initialised, so a row can have both, and an entry set here wins.
    k.own_ops = ops;
    return k;
}

// A row whose body serves has_params, is_enabled and its table sections, and whose own operations the rest.
constexpr ka_p2p_registered_kernel served(ka_p2p_registered_kernel k, int16_t slot, const ka_p2p_kernel_body *body,
                                          const ka_p2p_kernel_ops *own_ops)
{
    // Slot, body and own operations belong together here: the body's checks look up the payload
    // through the slot, and the own operations then fill or replace entries of the record. Leaving
    // out the slot would make the body's checks look in the wrong place.
    k.slot = slot;
    k.body = body;
    k.own_ops = own_ops;
    return k;
}

// Stream PIF kernels: two program sections laid out whether or not the kernel is active.
constexpr ka_p2p_registered_kernel strm_pif(ka_p2p_kernel_id id, ka_p2p_kernel_id twin, uint32_t uuid, int16_t slot)
{
    // Both program sections are ALWAYS and are declared under PF, the letter for an encoder that
    // writes all program sections in one call.
    ka_p2p_registered_kernel k = kernel(id, {uuid}, {}, {{12, ALWAYS}, {4, ALWAYS}}, 0, PF);
    // The twin is a second kernel id served by this same row. With -1 there is none; otherwise a
    // lookup of either id returns this row, and with it the same slot, sections and operations.
    k.twin = twin;
    return served(k, slot, &ka_p2p_strm_pif_body, &ka_p2p_strm_pif_ops);
}

// Stream crop kernels: the second program section only while the kernel is active.
constexpr ka_p2p_registered_kernel strm_crop(ka_p2p_kernel_id id, uint32_t uuid, int16_t slot,
                                             const ka_p2p_kernel_ops *ops = &ka_p2p_strm_crop_ops)
{
    // The body is the one used by the stream PIF rows; the operations default to the common crop
    // set, and the PSA_H row passes a different one. The 4-byte section is the one that depends on
    // the kernel being active.
    return served(kernel(id, {uuid}, {}, {{12, ALWAYS}, {4, ACTIVE}}, 0, PF), slot, &ka_p2p_strm_pif_body, ops);
}

// The XNR V5.2 bands: every section write-always, the core's uuid list kept as it is.
constexpr ka_p2p_registered_kernel xnr_v5_2(ka_p2p_kernel_id id, const ka_p2p_kernel_ops *ops,
                                            std::initializer_list<ka_p2p_registered_section> param_in,
                                            std::initializer_list<ka_p2p_registered_section> program = {})
{
    // PR is added only if the band has program sections. The SE bands pass no program list, so
    // they end up with PI alone, while LF with its sections of 4 and 16 bytes gets both letters.
    return with_own_ops(
        kernel(id, {58858}, param_in, program, 0, static_cast<uint16_t>(PI | (program.size() ? PR : 0))), ops);
}

// A row whose own operations read the record of `slot`.
constexpr ka_p2p_registered_kernel with_slot(ka_p2p_registered_kernel k, int16_t slot)
{
    // Sets the slot without giving the row a body. The generic enable check and param-in coders
    // are therefore not installed from a body, but ka_p2p_registered_payload can still find the
    // record for this row.
    k.slot = slot;
    return k;
}

// A kernel over one record: its uuid, param-in sections and, with fragment entry 8, the fragment size.
constexpr ka_p2p_registered_kernel one_record(ka_p2p_kernel_id id, uint32_t uuid, const ka_p2p_kernel_ops *ops,
                                              std::initializer_list<ka_p2p_registered_section> param_in,
                                              uint16_t fragment_param_size = 0)
{
    // Neither slot nor body is set, so the work is done by the operations passed in. Four kernels
    // with uuid 42944 show that several rows may name the same uuid while covering different
    // sections.
    return with_own_ops(kernel(id, {uuid}, param_in, {}, fragment_param_size,
                               static_cast<uint16_t>(PI | (fragment_param_size ? FC : 0))),
                        ops);
}

} // namespace

// A row's position is its row number, which the id index and the per-row functions use. Both are
// derived at compile time, so rows may be reordered, but each kernel id must appear once: in the
// index a later row replaces an earlier one. An empty uuid list leaves the record's dependencies
// untouched. Example: KA_P2P_ISYS_KERNEL_ID_DS_1_0_0 has param-in sections of 8 and 520 bytes, a
// 16-byte program section, an 8-byte fragment entry, and its payload in slot 105.
constexpr ka_p2p_registered_kernel ka_p2p_registered_kernels[] = {
    before_core(with_own_ops(
        kernel(KA_P2P_PSYS_KERNEL_ID_RYNR_BNLM_V3_0, {41108}, {{852, ALWAYS}}, {{12, ALWAYS}}, 8, PI | PR | FC),
        &ka_p2p_rynr_bnlm_v3_0_ops)),
    before_core(with_own_ops(
        kernel(KA_P2P_PSYS_KERNEL_ID_RYNR_BNLM_V3_2, {48964}, {{852, ALWAYS}}, {{12, ALWAYS}}, 8, PI | PR | FC),
        &ka_p2p_rynr_bnlm_v3_2_ops)),
    served(
        kernel(KA_P2P_ISYS_KERNEL_ID_DS_1_0_0, {10497}, {{8, ALWAYS}, {520, ACTIVE}}, {{16, ACTIVE}}, 8, PI | PF | FC),
        105, &ka_p2p_ds_1_0_body, &ka_p2p_ds_1_0_0_ops),
    served(
        kernel(KA_P2P_ISYS_KERNEL_ID_DS_1_0_1, {20739}, {{8, ALWAYS}, {520, ACTIVE}}, {{16, ACTIVE}}, 8, PI | PF | FC),
        111, &ka_p2p_ds_1_0_body, &ka_p2p_ds_1_0_1_ops),
    xnr_v5_2(KA_P2P_PSA_KERNEL_ID_XNR_V5_2_LF, &ka_p2p_xnr_v5_2_lf_ops, {{4, ALWAYS}, {28, ALWAYS}, {384, ALWAYS}},
             {{4, ALWAYS}, {16, ALWAYS}}),
    xnr_v5_2(KA_P2P_PSA_KERNEL_ID_XNR_V5_2_SE_LF, &ka_p2p_xnr_v5_2_se_lf_ops, {{384, ALWAYS}}),
    xnr_v5_2(KA_P2P_PSA_KERNEL_ID_XNR_V5_2_VLF, &ka_p2p_xnr_v5_2_vlf_ops, {{4, ALWAYS}, {28, ALWAYS}, {328, ALWAYS}},
             {{4, ALWAYS}, {16, ALWAYS}}),
    xnr_v5_2(KA_P2P_PSA_KERNEL_ID_XNR_V5_2_SE_VLF, &ka_p2p_xnr_v5_2_se_vlf_ops, {{384, ALWAYS}}),
    with_own_ops(table_kernel(KA_P2P_ISYS_KERNEL_ID_WBA_4PPC, 0, {32398}, &ka_p2p_wba_4ppc_body, {{32, ALWAYS}}, 8),
                 &ka_p2p_wba_4ppc_ops),
    with_own_ops(espa(KA_P2P_PSA_KERNEL_ID_ESPA_1_1, 110, 41663), &ka_p2p_espa_1_1_ops),
    espa(KA_P2P_PSA_KERNEL_ID_ESPA_1_1_BAYER_A, 137, 1326),
    espa(KA_P2P_PSA_KERNEL_ID_ESPA_1_1_SIS_A, 138, 59281),
    espa(KA_P2P_PSA_KERNEL_ID_ESPA_1_1_SIS_B, 139, 52347),
    espa(KA_P2P_PSA_KERNEL_ID_ESPA_1_1_YUV_A, 140, 33409),
    espa(KA_P2P_PSA_KERNEL_ID_ESPA_1_1_YUV_B, 141, 58945),
    espa(KA_P2P_PSA_KERNEL_ID_ESPA_1_1_YUV_C, 142, 45072),
    espa(KA_P2P_PSA_KERNEL_ID_ESPA_1_1_PSA_1, 143, 11719),
    espa(KA_P2P_PSA_KERNEL_ID_ESPA_1_1_PSA_4, 144, 36228),
    espa(KA_P2P_PSA_KERNEL_ID_ESPA_1_1_PSA_5, 145, 33315),
    espa(KA_P2P_PSA_KERNEL_ID_ESPA_1_1_PSA_C, 146, 41410),
    espa(KA_P2P_PSA_KERNEL_ID_ESPA_1_1_PSA_D, 147, 19387),
    espa(KA_P2P_PSA_KERNEL_ID_ESPA_1_1_PSA_E, 148, 40191),
    espa(KA_P2P_PSA_KERNEL_ID_ESPA_1_1_PSA_F, 149, 56948),
    espa(KA_P2P_PSA_KERNEL_ID_ESPA_1_1_PSA_G, 150, 17153),
    with_own_ops(espa(KA_P2P_PSA_KERNEL_ID_ESPA_1_1_PSA_H, 151, 11266, &ka_p2p_espa_1_1_psa_h_body),
                 &ka_p2p_espa_1_1_psa_h_ops),
    espa(KA_P2P_PSA_KERNEL_ID_ESPA_1_1_ISA_WB, 152, 63427),
    espa(KA_P2P_ISA_KERNEL_ID_ESPA_1_1_IR_MD, 170, 37592),
    with_own_ops(table_kernel(KA_P2P_ISA_KERNEL_ID_PCNL_HDR, 112, {10326}, &ka_p2p_pcnl_hdr_body, {{8564, ALWAYS}}),
                 &ka_p2p_pcnl_hdr_ops),
    table_kernel(KA_P2P_ISA_KERNEL_ID_PCNL_HDR_B, 162, {42416}, &ka_p2p_pcnl_hdr_body, {{8564, ALWAYS}}),
    table_kernel(KA_P2P_ISA_KERNEL_ID_PCNL_HDR_C, 163, {28552}, &ka_p2p_pcnl_hdr_body, {{8564, ALWAYS}}),
    with_own_ops(kernel(KA_P2P_ISYS_KERNEL_ID_LCA_1_0_2, {25352},
                        {{12, ALWAYS}, {204, ALWAYS}, {1296, ALWAYS}, {1296, ALWAYS}, {1296, ALWAYS}, {1296, ALWAYS}},
                        {{4, ALWAYS}}, 0, PI | PR),
                 &ka_p2p_lca_1_0_2_ops),
    with_own_ops(with_cells(kernel(KA_P2P_PSA_KERNEL_ID_TNR_6_0, {64565, 51711, 57534},
                                   {{2016, ALWAYS}, {36, ALWAYS}, {596, ALWAYS}, {440, ALWAYS}},
                                   {{24, ALWAYS}, {8, ALWAYS}}, 0, PI | PF | G | Z | GD),
                            {2}, {2}),
                 &ka_p2p_tnr_6_0_ops),
    with_own_ops(table_kernel(KA_P2P_ISA_KERNEL_ID_SIS_1_0_A, 116, {44134}, &ka_p2p_sis_1_0_body, {{4, ALWAYS}}, 8),
                 &ka_p2p_sis_1_0_a_ops),
    with_own_ops(table_kernel(KA_P2P_ISA_KERNEL_ID_SIS_1_0_B, 117, {7487}, &ka_p2p_sis_1_0_body, {{4, ALWAYS}}, 8),
                 &ka_p2p_sis_1_0_b_ops),
    with_own_ops(with_cells(kernel(KA_P2P_ISA_KERNEL_ID_AWB_STATISTICS, {33260}, {{48, ALWAYS}}, {{12, ACTIVE}}, 48,
                                   PI | PR | SO | G | Z | GD | FK),
                            {}, {8, 1}),
                 &ka_p2p_awb_statistics_ops),
    with_own_ops(kernel(KA_P2P_ISA_KERNEL_ID_LSC_HDR, {16882}, {{184, ALWAYS}}, {{8, ACTIVE}}, 52, PI | PR | FK),
                 &ka_p2p_lsc_hdr_ops),
    with_own_ops(with_cells(kernel(KA_P2P_ISA_KERNEL_ID_LSC_HDR_GRID, {16882}, {}, {}, 0, SI | G | Z | GD), {4}, {}),
                 &ka_p2p_lsc_hdr_grid_ops),
    with_own_ops(kernel(KA_P2P_ISYS_KERNEL_ID_GDDPC_PEXT, {45482, 55093, 5679},
                        {{880, ALWAYS}, {68, ALWAYS}, {132, ALWAYS}}, {{260, ALWAYS}, {8, ALWAYS}}, 0, PI | PR),
                 &ka_p2p_gddpc_pext_ops),
    with_own_ops(
        kernel(KA_P2P_ISYS_KERNEL_ID_DPC_2_PEXT, {5679}, {{4, ALWAYS}, {8, ALWAYS}}, {{4, ALWAYS}}, 8, PI | PR | FC),
        &ka_p2p_dpc_2_pext_ops),
    with_own_ops(kernel(KA_P2P_ISYS_KERNEL_ID_DPC_2_SAM, {5679}, {{4, ALWAYS}}, {}, 0, PI), &ka_p2p_dpc_2_sam_ops),
    with_own_ops(with_param_out(kernel(KA_P2P_ISA_KERNEL_ID_AE_STATISTICS, {26055}, {{32, ALWAYS}},
                                       {{12, ALWAYS}, {384, ACTIVE}}, 48, PI | PR | FK),
                                8192),
                 &ka_p2p_ae_statistics_ops),
    with_own_ops(with_cells(kernel(KA_P2P_ISA_KERNEL_ID_AF_STATISTICS, {13395}, {{56, ALWAYS}, {96, ALWAYS}},
                                   {{12, ALWAYS}}, 48, PI | PR | SO | G | Z | GD | FK),
                            {}, {8, 8}),
                 &ka_p2p_af_statistics_ops),
    with_own_ops(kernel(KA_P2P_PSYS_KERNEL_ID_GD_DPC_2_1, {22642}, {{880, ALWAYS}, {68, ALWAYS}, {140, ALWAYS}},
                        {{260, ALWAYS}, {8, ALWAYS}}, 0, PI | PR),
                 &ka_p2p_gd_dpc_2_1_ops),
    with_own_ops(kernel(KA_P2P_PSYS_KERNEL_ID_DPC_2_1_SAM, {22642}, {{4, ALWAYS}}, {}, 0, PI), &ka_p2p_dpc_2_1_sam_ops),
    with_own_ops(
        kernel(KA_P2P_PSYS_KERNEL_ID_PEXT_1, {43213}, {{4, ALWAYS}, {8, ALWAYS}}, {{4, ALWAYS}}, 8, PI | PR | FC),
        &ka_p2p_pext_1_ops),
    served(kernel(KA_P2P_ISA_KERNEL_ID_RGBIR, {14488}, {{28, ALWAYS}, {476, ALWAYS}, {712, ALWAYS}, {20, ALWAYS}},
                  {{8, ALWAYS}, {4, ALWAYS}}, 0, PI | PR),
           165, &ka_p2p_rgbir_body, &ka_p2p_rgbir_ops),
    with_own_ops(table_kernel(KA_P2P_ISYS_KERNEL_ID_SIE_VCSC_1_1, 85, {5286}, &ka_p2p_sie_vcsc_1_1_body,
                              {{28, ALWAYS}, {20, ALWAYS}, {12, ALWAYS}}, 8),
                 &ka_p2p_sie_vcsc_1_1_ops),
    with_own_ops(table_kernel(KA_P2P_PSYS_KERNEL_ID_VCR3_1, 43, {36035}, &ka_p2p_vcr_3_1_body, {{36, ALWAYS}}),
                 &ka_p2p_vcr_3_1_ops),
    with_own_ops(table_kernel(KA_P2P_PSYS_KERNEL_ID_VCSC2_0, 20, {6086}, &ka_p2p_vcsc_2_0_body, {{36, ALWAYS}}),
                 &ka_p2p_vcsc_2_0_ops),
    served(kernel(KA_P2P_ISA_KERNEL_ID_SVE_1_0, {11000},
                  {{4, ALWAYS},
                   {72, ALWAYS},
                   {212, ALWAYS},
                   {504, ALWAYS},
                   {72, ALWAYS},
                   {8, ALWAYS},
                   {4, ALWAYS},
                   {388, ALWAYS}},
                  {{32, ALWAYS}, {16, ALWAYS}, {8, ALWAYS}}, 8, PI | PR | FC),
           166, &ka_p2p_sve_1_0_body, &ka_p2p_sve_1_0_ops),
    served(kernel(KA_P2P_ISA_KERNEL_ID_MD_1_0, {59520},
                  {{32, ALWAYS}, {8, ALWAYS}, {36, ALWAYS}, {4, ALWAYS}, {376, ALWAYS}}, {{8, ALWAYS}, {512, ALWAYS}},
                  8, PI | PR | FC),
           167, &ka_p2p_md_1_0_body, &ka_p2p_md_1_0_ops),
    served(kernel(KA_P2P_ISA_KERNEL_ID_STRM_PIF_IR_MD, {54005}, {}, {{16, ALWAYS}}, 0, PF), 168,
           &ka_p2p_strm_pif_ir_md_body, &ka_p2p_strm_pif_ir_md_ops),
    strm_pif(KA_P2P_ISA_KERNEL_ID_STRM_PIF_SIS_A, -1, 38128, 94),
    strm_pif(KA_P2P_ISA_KERNEL_ID_STRM_PIF_SIS_B, -1, 3437, 127),
    strm_pif(KA_P2P_ISA_KERNEL_ID_STRM_PIF_BAYER_A, KA_P2P_ISA_KERNEL_ID_STRM_PIF_BAYER_A_OCROP, 34076, 77),
    strm_pif(KA_P2P_ISA_KERNEL_ID_STRM_PIF_YUV_A, KA_P2P_ISA_KERNEL_ID_STRM_PIF_YUV_A_OCROP, 9082, 78),
    strm_pif(KA_P2P_ISA_KERNEL_ID_STRM_PIF_YUV_B, KA_P2P_ISA_KERNEL_ID_STRM_PIF_YUV_B_OCROP, 33476, 128),
    strm_pif(KA_P2P_ISA_KERNEL_ID_STRM_PIF_YUV_C, KA_P2P_ISA_KERNEL_ID_STRM_PIF_YUV_C_OCROP, 64756, 129),
    with_own_ops(kernel(KA_P2P_PSYS_KERNEL_ID_OFS_SC0_DP_COMBINED, {18275, 5852}, {{20, ALWAYS}, {256, ALWAYS}},
                        {{92, ALWAYS}}, 20, PI | PF | FK),
                 &ka_p2p_ofs_sc0_dp_combined_ops),
    with_own_ops(kernel(KA_P2P_PSYS_KERNEL_ID_OFS_SC1_PPP_COMBINED, {16427, 60118}, {{20, ALWAYS}, {256, ALWAYS}},
                        {{92, ALWAYS}}, 20, PI | PF | FK),
                 &ka_p2p_ofs_sc1_ppp_combined_ops),
    strm_crop(KA_P2P_ISA_KERNEL_ID_STRM_CROP_SIS_A, 9544, 63),
    strm_crop(KA_P2P_ISA_KERNEL_ID_STRM_CROP_SIS_B, 49322, 130),
    strm_crop(KA_P2P_PSA_KERNEL_ID_STRM_CROP_PSA_C, 12123, 131),
    strm_crop(KA_P2P_PSA_KERNEL_ID_STRM_CROP_PSA_D, 44733, 132),
    strm_crop(KA_P2P_PSA_KERNEL_ID_STRM_CROP_PSA_E, 1739, 133),
    strm_crop(KA_P2P_PSA_KERNEL_ID_STRM_CROP_PSA_F, 40056, 134),
    strm_crop(KA_P2P_PSA_KERNEL_ID_STRM_CROP_PSA_G, 46549, 135),
    strm_crop(KA_P2P_PSA_KERNEL_ID_STRM_CROP_PSA, 45913, 136), // slot 95 off platform 5
    strm_crop(KA_P2P_PSA_KERNEL_ID_STRM_CROP_PSA_H, 42698, 157, &ka_p2p_strm_crop_split_ops),
    // The INL rows keep the core's uuid lists (these values).
    table_kernel(KA_P2P_ISA_KERNEL_ID_INL_A, 16, {64791, 48425}, &ka_p2p_inl_abc_body, {{520, ALWAYS}}, 8),
    table_kernel(KA_P2P_ISA_KERNEL_ID_INL_B, 153, {1034}, &ka_p2p_inl_abc_body, {{520, ALWAYS}}),
    table_kernel(KA_P2P_ISA_KERNEL_ID_INL_C, 154, {20905}, &ka_p2p_inl_abc_body, {{520, ALWAYS}}),
    table_kernel(KA_P2P_ISA_KERNEL_ID_BLC_A, 2, {11700, 46517}, &ka_p2p_blc_abc_body, {{4, ALWAYS}, {32, ACTIVE}}),
    table_kernel(KA_P2P_ISA_KERNEL_ID_BLC_B, 160, {26932, 46517}, &ka_p2p_blc_abc_body, {{4, ALWAYS}, {32, ACTIVE}}),
    table_kernel(KA_P2P_ISA_KERNEL_ID_BLC_C, 161, {18168, 46517}, &ka_p2p_blc_abc_body, {{4, ALWAYS}, {32, ACTIVE}}),
    with_own_ops(
        table_kernel(KA_P2P_ISA_KERNEL_ID_DOL, 164, {11842}, &ka_p2p_dol_body, {{52, ALWAYS}, {492, ALWAYS}}, 8),
        &ka_p2p_dol_ops),
    with_own_ops(kernel(KA_P2P_PSA_KERNEL_ID_YUV1_IEFD_V4, {7320},
                        {{4, ACTIVE}, {112, ACTIVE}, {52, ACTIVE}, {52, ACTIVE}}, {{12, ALWAYS}}, 0, PI | PR),
                 &ka_p2p_iefd_v4_ops),
    xnr_v5_2(KA_P2P_PSA_KERNEL_ID_XNR_V5_2_LFE, &ka_p2p_xnr_v5_2_lfe_ops, {{28, ALWAYS}, {28, ALWAYS}}, {{4, ALWAYS}}),
    xnr_v5_2(KA_P2P_PSA_KERNEL_ID_XNR_V5_2_VHF, &ka_p2p_xnr_v5_2_vhf_ops, {{12, ALWAYS}, {60, ALWAYS}},
             {{4, ALWAYS}, {16, ALWAYS}}),
    xnr_v5_2(KA_P2P_PSA_KERNEL_ID_XNR_V5_2_HF, &ka_p2p_xnr_v5_2_hf_ops, {{24, ALWAYS}, {424, ALWAYS}},
             {{4, ALWAYS}, {16, ALWAYS}}),
    xnr_v5_2(KA_P2P_PSA_KERNEL_ID_XNR_V5_2_SE, &ka_p2p_xnr_v5_2_se_ops, {{384, ALWAYS}}),
    xnr_v5_2(KA_P2P_PSA_KERNEL_ID_XNR_V5_2_MF, &ka_p2p_xnr_v5_2_mf_ops, {{4, ALWAYS}, {28, ALWAYS}, {412, ALWAYS}},
             {{4, ALWAYS}, {16, ALWAYS}}),
    xnr_v5_2(KA_P2P_PSA_KERNEL_ID_XNR_V5_2_SE_MF, &ka_p2p_xnr_v5_2_se_mf_ops, {{384, ALWAYS}}),
    one_record(KA_P2P_PSYS_KERNEL_ID_B2I_DM_1_0, 64138, &ka_p2p_b2i_dm_1_0_ops, {{44, ALWAYS}}, 8),
    one_record(KA_P2P_ISYS_KERNEL_ID_B2I_SIE_1_1_USM, 42944, &ka_p2p_b2i_sie_1_1_usm_ops, {{300, ALWAYS}}),
    one_record(KA_P2P_ISYS_KERNEL_ID_B2I_SIE_1_1_CSC, 42944, &ka_p2p_b2i_sie_1_1_csc_ops,
               {{28, ALWAYS}, {20, ALWAYS}, {12, ALWAYS}}),
    one_record(KA_P2P_ISYS_KERNEL_ID_B2I_SIE_1_1_CCM, 42944, &ka_p2p_b2i_sie_1_1_ccm_ops, {{24, ALWAYS}}, 8),
    one_record(KA_P2P_ISYS_KERNEL_ID_B2I_SIE_1_1_GTM, 42944, &ka_p2p_b2i_sie_1_1_gtm_ops,
               {{4, ALWAYS}, {32, ALWAYS}, {772, ALWAYS}, {12, ALWAYS}, {1032, ALWAYS}}),
    one_record(KA_P2P_ISYS_KERNEL_ID_B2I_SIE_1_0_USM, 58817, &ka_p2p_b2i_sie_1_0_usm_ops, {{300, ALWAYS}}),
    one_record(KA_P2P_ISYS_KERNEL_ID_B2I_SIE_1_0_CSC, 58817, &ka_p2p_b2i_sie_1_0_csc_ops, {{56, ALWAYS}}),
    one_record(KA_P2P_ISYS_KERNEL_ID_B2I_SIE_1_0_CCM, 58817, &ka_p2p_b2i_sie_1_0_ccm_ops, {{24, ALWAYS}}, 8),
    one_record(KA_P2P_ISYS_KERNEL_ID_B2I_SIE_1_0_GTM, 58817, &ka_p2p_b2i_sie_1_0_gtm_ops,
               {{4, ALWAYS}, {32, ALWAYS}, {772, ALWAYS}, {12, ALWAYS}, {1032, ALWAYS}}),
    with_own_ops(kernel(KA_P2P_ISYS_KERNEL_ID_B2I_BNR_1_0, {8682}, {{40, ALWAYS}, {132, ALWAYS}}, {{8, ALWAYS}}, 8,
                        PI | PR | FC),
                 &ka_p2p_b2i_bnr_1_0_ops),
    one_record(KA_P2P_ISYS_KERNEL_ID_CCM_3A_2_0, 62344, &ka_p2p_ccm_3a_2_0_ops, {{68, ALWAYS}}),
    one_record(KA_P2P_PSYS_KERNEL_ID_GTC_GTM_V3_1, 57496, &ka_p2p_gtc_gtm_v3_1_ops,
               {{3076, ALWAYS}, {4100, ALWAYS}, {52, ALWAYS}}),
    // The row names the slot its operations read.
    with_slot(with_own_ops(kernel(KA_P2P_ISYS_KERNEL_ID_GDC5, {41165},
                                  {{684, ALWAYS},
                                   {12, ALWAYS},
                                   {12, ALWAYS},
                                   {12, ALWAYS},
                                   {4096, ALWAYS},
                                   {1024, ALWAYS},
                                   {148, ALWAYS}},
                                  {}, 56, PI | FK),
                           &ka_p2p_gdc5_ops),
              107),
    // The output formatter's four kernels keep the core's uuid lists; only MP has a fragment entry.
    with_own_ops(kernel(KA_P2P_PSYS_KERNEL_ID_OFS_OFA_2, {}, {{20, ALWAYS}, {20, ALWAYS}, {20, ALWAYS}, {20, ALWAYS}},
                        {}, 0, PI),
                 &ka_p2p_ofs_ofa_2_ops),
    with_own_ops(kernel(KA_P2P_PSYS_KERNEL_ID_OFS_OFA_2_MP, {}, {{20, ALWAYS}, {20, ALWAYS}}, {}, 20, PI | FK),
                 &ka_p2p_ofs_ofa_2_mp_ops),
    with_own_ops(kernel(KA_P2P_PSYS_KERNEL_ID_OFS_OFA_2_DP, {}, {{20, ALWAYS}}, {}, 0, PI), &ka_p2p_ofs_ofa_2_dp_ops),
    with_own_ops(kernel(KA_P2P_PSYS_KERNEL_ID_OFS_OFA_2_PPP, {}, {{20, ALWAYS}}, {}, 0, PI), &ka_p2p_ofs_ofa_2_ppp_ops),
    // Phase detection: the configuration, and the statistics unit whose spatial output the core's switch decodes.
    with_slot(with_own_ops(
                  kernel(KA_P2P_ISL_PS_KERNEL_PDAF_V2, {47216}, {{28, ALWAYS}, {4, ALWAYS}, {384, ALWAYS}}, {}, 0, PI),
                  &ka_p2p_pdaf_v2_ops),
              109),
    with_slot(with_own_ops(with_cells(kernel(KA_P2P_ISL_PS_KERNEL_PDAF_STATS_V2, {47216}, {}, {}, 0, 0), {}, {24}),
                           &ka_p2p_pdaf_stats_v2_ops),
              109),
    with_slot(
        with_own_ops(kernel(KA_P2P_ISA_KERNEL_ID_PIXELFORMATTER_A, {41023}, {{4, ALWAYS}}, {{8, ALWAYS}}, 0, PI | PF),
                     &ka_p2p_pixelformatter_a_ops),
        93),
    with_slot(
        with_own_ops(kernel(KA_P2P_ISA_KERNEL_ID_PIXELFORMATTER_B, {54735}, {{4, ALWAYS}}, {{8, ALWAYS}}, 0, PI | PF),
                     &ka_p2p_pixelformatter_b_ops),
        158),
    with_slot(
        with_own_ops(kernel(KA_P2P_ISA_KERNEL_ID_PIXELFORMATTER_C, {3081}, {{4, ALWAYS}}, {{8, ALWAYS}}, 0, PI | PF),
                     &ka_p2p_pixelformatter_c_ops),
        159),
};

namespace
{

// A short alias by reference, not a copy: row_number subtracts addresses and needs the rows and
// this name to be the same array.
constexpr const auto &kRows = ka_p2p_registered_kernels;
// Counts rows. The number of kernel ids served is larger, because a row with a twin answers for
// two ids.
constexpr uint32_t kRowCount = static_cast<uint32_t>(std::size(kRows));

// Counts the kernel ids that the rows answer for, so that the total can be checked against the
// constant declared for the rest of the program.
constexpr uint32_t kernels_served()
{
    uint32_t n = 0;
    // Zero is accepted as a twin id; only a negative value means that there is none. A stream PIF
    // row such as BAYER_A with its OCROP twin adds 2, and SIS_A with -1 adds 1.
    for (const ka_p2p_registered_kernel &k : kRows)
        n += k.twin >= 0 ? 2 : 1;
    return n;
}
// Adding or removing a row, or giving a row a twin, has to go along with a change of
// KA_P2P_N_REGISTERED_KERNELS, otherwise the build stops here.
static_assert(kernels_served() == KA_P2P_N_REGISTERED_KERNELS);

// Row of every kernel id (-1: none), built once at compile time.
constexpr std::array<int16_t, KA_P2P_N_KERNELS> row_index()
{
    // Constant evaluation needs the array initialised before use, and the zeros it gets here are
    // not yet a usable state.
    std::array<int16_t, KA_P2P_N_KERNELS> index{};
    // Row 0 is a real row, so an id without a row has to be marked by something else. Without this
    // fill, unknown kernels would be answered with the first row of the table.
    for (int16_t &i : index)
        i = -1;
    for (uint32_t r = 0; r < kRowCount; ++r)
    {
        // The index is used at compile time, so a row whose id lies outside the kernel id range
        // fails the build. Entries are 16 bits wide, which bounds the number of rows at 32767.
        index[static_cast<uint32_t>(kRows[r].id)] = static_cast<int16_t>(r);
        // The twin's entry gets the same row number, so both ids lead to one row object. The sign
        // check has to come first, since -1 cast to unsigned would index far outside the array.
        if (kRows[r].twin >= 0)
            index[static_cast<uint32_t>(kRows[r].twin)] = static_cast<int16_t>(r);
    }
    return index;
}
// Indexed by kernel id, so finding a row takes one array read instead of a search through the
// table.
constexpr std::array<int16_t, KA_P2P_N_KERNELS> kRowOf = row_index();

// The operations of row R that the core calls without a kernel id.
template <uint32_t R> bool row_is_enabled(const ka_p2p_param_table *params)
{
    // The record's is_enabled pointer has no argument that could name the kernel. Fixing R at
    // compile time gives each row a distinct function address that still leads to the shared
    // check.
    return ka_p2p_registered_is_enabled(params, kRows[R]);
}

// Binds row R to the shared encoder. The arguments pass through unchanged, and so does the status,
// including ka_err_not_found for a section that the body does not lay out.
template <uint32_t R>
ka_err row_param_in_encode(const ka_p2p_param_table *params, uint32_t section, void *destination, uint32_t size)
{
    return ka_p2p_registered_param_in_encode(params, kRows[R], section, destination, size);
}

// The counterpart of row_param_in_encode: the same row number, with the parameter table as the
// target that the section's bytes are written back to.
template <uint32_t R>
ka_err row_param_in_decode(ka_p2p_param_table *params, uint32_t section, const void *source, uint32_t size)
{
    return ka_p2p_registered_param_in_decode(params, kRows[R], section, source, size);
}

// The operations whose signatures carry no kernel id, gathered per row. The has_params operation
// is absent because it receives the id and can look up its row at run time.
struct row_functions
{
    bool (*is_enabled)(const ka_p2p_param_table *);
    ka_err (*param_in_encode)(const ka_p2p_param_table *, uint32_t, void *, uint32_t);
    ka_err (*param_in_decode)(ka_p2p_param_table *, uint32_t, const void *, uint32_t);
};

// Expands the number sequence into one entry per row. Instantiating the three templates for each R
// is also what creates the functions whose addresses are stored.
template <uint32_t... R>
constexpr std::array<row_functions, sizeof...(R)> functions_of(std::integer_sequence<uint32_t, R...>)
{
    // The braces nest as array object, its inner storage, and one group per row; the dots repeat
    // the innermost group for each number in R.
    return {{{row_is_enabled<R>, row_param_in_encode<R>, row_param_in_decode<R>}...}};
}
// The sequence runs from 0 to kRowCount - 1, so entry r holds the functions of row r and
// row_number can be used directly as an index. A new row gets its functions without any further
// edit.
constexpr std::array<row_functions, kRowCount> kRowFunctions =
    functions_of(std::make_integer_sequence<uint32_t, kRowCount>{});

// Recovers the position of a row from its address. The argument has to be a reference into the
// registered table itself; for a copy of a row the subtraction has no meaning.
uint32_t row_number(const ka_p2p_registered_kernel &kernel)
{
    return static_cast<uint32_t>(&kernel - kRows);
}

// Copies one list of sections into the record's separate arrays for sizes and flags. N is deduced
// from the row's own array, so the loop cannot read past it, but the caller's arrays must have
// room for the copied entries. T lets the flag type follow the record's member.
template <typename T, uint32_t N>
void copy_sections(const ka_p2p_registered_section (&from)[N], uint32_t count, uint16_t &out_count, uint16_t *sizes,
                   T *always)
{
    // The count is written even when it is 0, so a row without sections of this kind clears the
    // number that the record held before. Array entries beyond the count are left as they were.
    out_count = static_cast<uint16_t>(count);
    for (uint32_t s = 0; s < count && s < N; ++s)
    {
        sizes[s] = from[s].size;
        always[s] = from[s].always;
    }
}

// Finds the body's description of one section. The size is part of the key: a call for the right
// section with another size finds nothing, and the coders then refuse with ka_err_not_found
// instead of writing a section of the wrong length.
const ka_p2p_section_layout *layout_of(const ka_p2p_kernel_body &body, uint8_t kind, uint32_t section, uint32_t size)
{
    for (uint32_t i = 0; i < body.section_count; ++i)
    {
        const ka_p2p_section_layout &l = body.sections[i];
        // Kind is compared too, because param-in and program sections are numbered independently
        // and both have a section 0. The first match in the body's list is used.
        if (l.kind == kind && l.section == section && l.size == size)
            return &l;
    }
    return nullptr;
}

// Tells whether the body describes any section of the given kind. The record initialiser uses it
// so that a body without param-in layouts does not put coders into the record that could only
// answer ka_err_not_found.
bool has_layouts(const ka_p2p_kernel_body &body, uint8_t kind)
{
    for (uint32_t i = 0; i < body.section_count; ++i)
        if (body.sections[i].kind == kind)
            return true;
    return false;
}

// Every slot the kernel's own table sets replaces the record's.
void overlay_ops(ka_p2p_kernel_ops &record, const ka_p2p_kernel_ops &own)
{
    // The structure is walked as a plain array of pointers. This holds only while
    // ka_p2p_kernel_ops contains nothing but function pointers of the size of void *; adding a
    // flag or a number to it would break this loop.
    auto *to = reinterpret_cast<void **>(&record);
    const auto *from = reinterpret_cast<void *const *>(&own);
    // A null entry means that the kernel has nothing of its own there, and the record's pointer
    // stays. It follows that an own table can add or replace operations but cannot remove one.
    for (uint32_t i = 0; i < sizeof(ka_p2p_kernel_ops) / sizeof(void *); ++i)
        if (from[i])
            to[i] = from[i];
}

// Shared part of the two passes. It writes the row only if the row's mark matches the pass being
// run, so calling both passes for one kernel writes its row once.
void init_rows(ka_p2p_kernel_id id, ka_p2p_kernel_desc *record, bool before_core)
{
    // An id without a row yields null and the record is left alone, which lets a caller run both
    // passes over any kernel id.
    if (const ka_p2p_registered_kernel *k = ka_p2p_find_registered_kernel(id);
        k && k->before_core_records == before_core)
        ka_p2p_desc_init_row(id, record);
}

} // namespace

// The number of rows, not of kernel ids; a twin does not add to it.
const uint32_t ka_p2p_registered_kernel_count = kRowCount;

// The entry point from a kernel id to its row, used by the code below wherever the id comes in at
// run time. The result points into the constant table, so it stays valid for the whole run, and
// row_number may be applied to it.
const ka_p2p_registered_kernel *ka_p2p_find_registered_kernel(ka_p2p_kernel_id id)
{
    // The id type is signed, so both ends are checked before the id is used as an index. Negative
    // ids, such as the -1 used for a missing twin, get null.
    if (id < 0 || id >= static_cast<ka_p2p_kernel_id>(KA_P2P_N_KERNELS))
        return nullptr;
    const int16_t r = kRowOf[static_cast<uint32_t>(id)];
    // For a twin this is the row of its partner, so the id member of the returned row may differ
    // from the id that was asked for. Code that needs the requested id has to keep it.
    return r < 0 ? nullptr : &kRows[r];
}

// A row counts as built once it has a body or operations of its own. A row with neither still
// describes sections and sizes, and its record then gets at most the shared fragment parameter
// copy.
bool ka_p2p_registered_kernel_built(const ka_p2p_registered_kernel &kernel)
{
    return kernel.body != nullptr || kernel.own_ops != nullptr;
}

// Writes a whole row into a record. Sizes and counts come first, followed by the operations in
// rising priority: those of the body, then the kernel's own, then the shared fragment copy. That
// order decides which pointer survives when two sources provide the same operation.
void ka_p2p_desc_init_row(ka_p2p_kernel_id id, ka_p2p_kernel_desc *record)
{
    const ka_p2p_registered_kernel *k = ka_p2p_find_registered_kernel(id);
    // Without a row or a record there is nothing to write, and an existing record keeps its
    // contents.
    if (!k || !record)
        return;
    // For KA_P2P_ISYS_KERNEL_ID_DS_1_0_0 this stores count 2, sizes 8 and 520, and flags 1 and 0.
    copy_sections(k->param_in, k->param_in_count, record->param_in_count, record->param_in_sizes,
                  record->param_in_always);
    copy_sections(k->program, k->program_count, record->program_count, record->program_sizes, record->program_always);
    // The spatial counts are set for every row, also when they are 0, so a row without cells
    // switches off spatial sections that the record listed before.
    record->spatial_in_count = k->spatial_in_count;
    for (uint32_t s = 0; s < k->spatial_in_count; ++s)
        record->spatial_in_element_sizes[s] = k->spatial_in_cells[s];
    record->spatial_out_count = k->spatial_out_count;
    for (uint32_t s = 0; s < k->spatial_out_count; ++s)
        record->spatial_out_element_sizes[s] = k->spatial_out_cells[s];
    // The size doubles as the switch. The AE statistics row with 8192 bytes gets one output
    // section, and rows that leave the size at 0 get none.
    record->param_out_count = k->param_out_size != 0 ? 1 : 0;
    record->param_out_size = k->param_out_size;
    record->fragment_param_size = k->fragment_param_size;
    // Here an empty list means keep, unlike the section counts above. The output formatter rows
    // depend on it: their uuid lists are empty so that the dependencies already in the record
    // remain.
    if (k->uuid_count != 0)
    {
        record->dependency_count = k->uuid_count;
        // Clears the entire array first. If the record held three uuids and the row brings one,
        // the other two would otherwise remain behind the new count.
        std::memset(record->dependency_uuids, 0, sizeof record->dependency_uuids);
        for (uint32_t u = 0; u < k->uuid_count && u < KA_P2P_MAX_DEPENDENCIES; ++u)
            record->dependency_uuids[u] = k->uuids[u];
    }
    // The body supplies the generic operations. A row without one skips this block and relies on
    // its own operations.
    if (k->body)
    {
        // The pointer came from the lookup, so it lies inside the table and its row number picks
        // the matching set of functions.
        const row_functions &f = kRowFunctions[row_number(*k)];
        // One function serves all rows here, because this operation is called with the kernel id
        // and finds the row itself.
        record->ops.has_params = ka_p2p_registered_has_params;
        record->ops.is_enabled = f.is_enabled;
        // If the body lays out no param-in section, the record's existing param-in coders stay in
        // place for the own operations to keep or replace.
        if (has_layouts(*k->body, KA_P2P_SECTION_PARAM_IN))
        {
            record->ops.param_in_encode = f.param_in_encode;
            record->ops.param_in_decode = f.param_in_decode;
        }
    }
    // A kernel's own operations complete or replace what its body provides.
    if (k->own_ops)
        overlay_ops(record->ops, *k->own_ops);
    // The fragment size is the whole user parameter of these kernels, built or not.
    if (k->ops & KA_P2P_OPS_FC)
        record->ops.fragment_param = ka_p2p_copy_u16_pair;
}

// Handles the rows marked by before_core, such as the two BNLM rows; for any other kernel the call
// does nothing.
void ka_p2p_desc_init_rows_before_core(ka_p2p_kernel_id id, ka_p2p_kernel_desc *record)
{
    init_rows(id, record, true);
}

// Handles the rows without the mark, which is the larger part of the table. A row marked for the
// earlier pass is not written a second time here.
void ka_p2p_desc_init_rows_after_core(ka_p2p_kernel_id id, ka_p2p_kernel_desc *record)
{
    init_rows(id, record, false);
}

// Generates one initialiser with a fixed kernel id for each entry of the list. These go straight
// to ka_p2p_desc_init_row, so the before-core mark plays no part in them.
#define KA_P2P_DEFINE_DESC_INIT(desc_init, id)                                                                         \
    void desc_init(ka_p2p_kernel_desc *record)                                                                         \
    {                                                                                                                  \
        ka_p2p_desc_init_row(id, record);                                                                              \
    }
// The list supplies the function names and ids. To give another kernel a named initialiser, add it
// to the list rather than writing the function by hand; the id needs a row for the function to
// have any effect.
KA_P2P_REGISTERED_INITIALISERS(KA_P2P_DEFINE_DESC_INIT)
#undef KA_P2P_DEFINE_DESC_INIT

uint16_t ka_p2p_kernel_ops_letters(const ka_p2p_kernel_ops &o)
{
    // The letters are derived from the pointers that are actually set, not from the row's ops
    // member, so the result shows what a record can do after all layers were applied to it.
    uint16_t letters = 0;
    // One letter covers a group, and a single member is enough to set it. A record with is_enabled
    // but no has_params still reports HE.
    if (o.has_params || o.is_enabled)
        letters |= KA_P2P_OPS_HE;
    if (o.param_in_encode || o.param_in_decode)
        letters |= KA_P2P_OPS_PI;
    // The encoder alone decides this letter. A record that has only a program decoder does not
    // report PR.
    if (o.program_encode)
        letters |= KA_P2P_OPS_PR;
    // Separate from PR: this encoder has its own pointer in the record, and a record with both
    // pointers set reports both letters.
    if (o.program_encode_all)
        letters |= KA_P2P_OPS_PF;
    if (o.spatial_in_encode || o.spatial_in_decode)
        letters |= KA_P2P_OPS_SI;
    if (o.spatial_out_decode)
        letters |= KA_P2P_OPS_SO;
    if (o.grid_width || o.grid_height)
        letters |= KA_P2P_OPS_G;
    // Strides and sizes of the spatial sections share a letter, in either direction. Having just
    // spatial_out_size, for example, is enough for Z.
    if (o.spatial_in_stride || o.spatial_in_size || o.spatial_out_size || o.spatial_out_stride)
        letters |= KA_P2P_OPS_Z;
    if (o.frame_grid)
        letters |= KA_P2P_OPS_GD;
    // The two letters exclude each other. FC means that the pointer is exactly the shared copy
    // installed by the record initialiser, and FK stands for any other function, even one that
    // would produce the same bytes.
    if (o.fragment_param)
        letters |= o.fragment_param == ka_p2p_copy_u16_pair ? KA_P2P_OPS_FC : KA_P2P_OPS_FK;
    return letters;
}

std::string ka_p2p_kernel_ops_text(uint16_t letters)
{
    // The order of this list is the order of the letters in the text, whatever the numeric values
    // of the bits. A bit that is missing from the list is silently left out of the text.
    static const struct
    {
        uint16_t bit;
        const char *text;
    } names[] = {{KA_P2P_OPS_HE, "HE"}, {KA_P2P_OPS_PI, "PI"}, {KA_P2P_OPS_PR, "PR"}, {KA_P2P_OPS_PF, "PF"},
                 {KA_P2P_OPS_SI, "SI"}, {KA_P2P_OPS_SO, "SO"}, {KA_P2P_OPS_G, "G"},   {KA_P2P_OPS_Z, "Z"},
                 {KA_P2P_OPS_GD, "GD"}, {KA_P2P_OPS_FC, "FC"}, {KA_P2P_OPS_FK, "FK"}};
    std::string text;
    // PI | PR | FC becomes "PI,PR,FC": the comma is put in front of an entry only once the text
    // already has one. The conversion to std::string is required, since two character pointers
    // cannot be added.
    for (const auto &n : names)
        if (letters & n.bit)
            text += (text.empty() ? "" : ",") + std::string(n.text);
    // A dash stands for an empty set, so the field in the printed line is never blank.
    return text.empty() ? "-" : text;
}

namespace
{

// Formats a list of sizes, with a star behind each section that is written only while the kernel
// is active. The flag type is a template parameter so that different flag arrays can be passed,
// and a null pointer suppresses the stars.
template <typename Always> std::string sizes_text(uint32_t count, const uint16_t *sizes, const Always *always)
{
    std::string text;
    // The count comes from the record and may exceed what the arrays hold, so the loop also stops
    // at KA_P2P_MAX_SECTIONS.
    for (uint32_t s = 0; s < count && s < KA_P2P_MAX_SECTIONS; ++s)
    {
        text += (text.empty() ? "" : ",") + std::to_string(sizes[s]);
        // With sizes 8 and 520 and flags 1 and 0 the text becomes "8,520*".
        if (always && !always[s])
            text += "*";
    }
    return text.empty() ? "-" : text;
}

} // namespace

std::string ka_p2p_registered_kernel_line(ka_p2p_kernel_id id, const ka_p2p_kernel_desc &r)
{
    // A typed null pointer is needed for the cell sizes, which have no flags: the template could
    // not deduce the flag type from a bare nullptr.
    const uint8_t *no_flags = nullptr;
    std::string uuids;
    for (uint32_t u = 0; u < r.dependency_count && u < KA_P2P_MAX_DEPENDENCIES; ++u)
        uuids += (uuids.empty() ? "" : ",") + std::to_string(r.dependency_uuids[u]);
    // One line per kernel with a fixed order of fields. A fresh record filled from the
    // KA_P2P_ISYS_KERNEL_ID_DS_1_0_0 row gives in=8,520* prog=16* cells=-/- frag=8 uuids=10497. HE
    // is masked out because the rows do not use that letter, which keeps the ops field comparable
    // with what a row declares.
    return std::to_string(id) + " " + ka_p2p_kernel_id_to_string(id) +
           " in=" + sizes_text(r.param_in_count, r.param_in_sizes, r.param_in_always) +
           " prog=" + sizes_text(r.program_count, r.program_sizes, r.program_always) +
           " cells=" + sizes_text(r.spatial_in_count, r.spatial_in_element_sizes, no_flags) + "/" +
           sizes_text(r.spatial_out_count, r.spatial_out_element_sizes, no_flags) +
           " frag=" + std::to_string(r.fragment_param_size) + " uuids=" + (uuids.empty() ? "-" : uuids) +
           " ops=" + ka_p2p_kernel_ops_text(ka_p2p_kernel_ops_letters(r.ops) & ~KA_P2P_OPS_HE);
}

// ---- The engine over a body ----------------------------------------------------------------------------------

namespace
{

// The slot that holds the row's record. The parser keeps the PSA stream crop record in another slot off
// platform 5; only one of the two is filled.
uint16_t registered_slot(const ka_p2p_param_table *params, const ka_p2p_registered_kernel &kernel)
{
    // The second slot is tried only for this one kernel and only when its first slot is empty. The
    // parameter table is tested first, because the last condition reads from it. If both slots are
    // empty the second is returned, and the caller then finds a null payload there.
    if (params && kernel.slot == KA_P2P_STRM_CROP_PSA_SLOT_V5 && !params->slots[kernel.slot])
        return KA_P2P_STRM_CROP_PSA_SLOT;
    // The cast would turn a negative slot into a large number, so callers reject negative slots
    // before they call this function.
    return static_cast<uint16_t>(kernel.slot);
}

} // namespace

// Returns the payload that a row's operations work on, or null if the table is missing, the row
// has no usable slot, or the slot is empty. Callers treat these cases alike, as a kernel without
// parameters.
const uint8_t *ka_p2p_registered_payload(const ka_p2p_param_table *params, const ka_p2p_registered_kernel &kernel)
{
    // The sign is tested before the conversion to unsigned. The range check also protects the
    // array access that follows.
    if (!params || kernel.slot < 0 || static_cast<uint32_t>(kernel.slot) >= KA_P2P_N_PARAM_SLOTS)
        return nullptr;
    return params->slots[registered_slot(params, kernel)];
}

bool ka_p2p_registered_has_params(const ka_p2p_param_table *params, ka_p2p_kernel_id id)
{
    // The row comes from the id passed by the caller, so a twin reports the parameters of the row
    // that it shares.
    const ka_p2p_registered_kernel *k = ka_p2p_find_registered_kernel(id);
    return k && ka_p2p_registered_payload(params, *k) != nullptr;
}

// A kernel is enabled if its record is present and the 32-bit field at the body's enable_offset
// equals enable_value. Without a payload or a body the answer is false.
bool ka_p2p_registered_is_enabled(const ka_p2p_param_table *params, const ka_p2p_registered_kernel &kernel)
{
    const uint8_t *payload = ka_p2p_registered_payload(params, kernel);
    if (!payload || !kernel.body)
        return false;
    const int32_t at = kernel.body->enable_offset;
    // A negative offset says that the record has no enable field, and its presence alone then
    // counts as enabled.
    if (at < 0)
        return true;
    // The four bytes of the field must lie inside the payload; for a payload of 32 bytes the
    // largest accepted offset is 28. The sum is formed in 64 bits so that a large offset cannot
    // wrap around and pass the test.
    if (static_cast<uint64_t>(at) + 4 > ka_p2p_slot_payload_size(static_cast<uint32_t>(kernel.slot)))
        return false;
    uint32_t value;
    // Copied bytewise because the payload is a byte array and the offset need not be aligned for a
    // 32-bit read.
    std::memcpy(&value, payload + at, sizeof value);
    // An exact comparison, not a test for nonzero, so the body decides which value means enabled,
    // and that value could also be 0.
    return value == kernel.body->enable_value;
}

// Produces one param-in section from the row's payload in two steps: the layout's field list is
// encoded, then the body's rule, if it has one, adjusts the result. The statuses differ in
// meaning: ka_err_not_found says that the row does not describe such a section, ka_err_argument
// that the payload or the buffer is missing.
ka_err ka_p2p_registered_param_in_encode(const ka_p2p_param_table *params, const ka_p2p_registered_kernel &kernel,
                                         uint32_t section, void *destination, uint32_t size)
{
    if (!kernel.body)
        return ka_err_not_found;
    // The caller's size has to equal the size in the layout; a larger buffer is not accepted
    // either.
    const ka_p2p_section_layout *layout = layout_of(*kernel.body, KA_P2P_SECTION_PARAM_IN, section, size);
    if (!layout)
        return ka_err_not_found;
    const uint8_t *payload = ka_p2p_registered_payload(params, kernel);
    if (!payload || !destination)
        return ka_err_argument;
    // The payload travels together with its size, which gives the field encoder the limits of its
    // input.
    const ka_p2p_field_input input{payload, ka_p2p_slot_payload_size(static_cast<uint32_t>(kernel.slot))};
    // A failed field list ends the call here, so the rule below never works on a section whose
    // encoding was reported as failed.
    if (const ka_err status = ka_p2p_fields_encode(layout->fields, input, destination, size); status != ka_err_none)
        return status;
    // The rule comes after the fields because it receives the encoded section and may overwrite
    // parts of it. It is called for any section of the body that was encoded, and the section
    // number lets it tell them apart.
    if (kernel.body->encode_rule)
        kernel.body->encode_rule(params, kernel, section, static_cast<uint8_t *>(destination));
    return ka_err_none;
}

// The reverse of the encoder, driven by the same layout, so one field list describes both
// directions. The result goes into the payload that the parameter table points to; no new memory
// is allocated, and an empty slot is an error rather than something to be filled.
ka_err ka_p2p_registered_param_in_decode(ka_p2p_param_table *params, const ka_p2p_registered_kernel &kernel,
                                         uint32_t section, const void *source, uint32_t size)
{
    // Checks run in the same order as in the encoder, so an unknown section is reported as
    // ka_err_not_found even when the payload is missing as well.
    if (!kernel.body)
        return ka_err_not_found;
    const ka_p2p_section_layout *layout = layout_of(*kernel.body, KA_P2P_SECTION_PARAM_IN, section, size);
    if (!layout)
        return ka_err_not_found;
    // The decoders restore the parameter layer's payload in place.
    uint8_t *payload = const_cast<uint8_t *>(ka_p2p_registered_payload(params, kernel));
    if (!payload || !source)
        return ka_err_argument;
    const uint32_t payload_size = ka_p2p_slot_payload_size(static_cast<uint32_t>(kernel.slot));
    // Source and payload are both passed with their sizes, in the opposite roles to encoding: the
    // section is now the input and the payload the output.
    if (const ka_err status = ka_p2p_fields_decode(layout->fields, source, size, payload, payload_size);
        status != ka_err_none)
        return status;
    // The rule runs last and sees the original section, so it can restore values that the field
    // list does not carry over one to one, or correct what the fields have just written.
    if (kernel.body->decode_rule)
        kernel.body->decode_rule(params, kernel, section, static_cast<const uint8_t *>(source));
    return ka_err_none;
}

namespace
{

// The body's program description with the row's own record in its slot.
bool program_kernel_of(const ka_p2p_param_table *params, const ka_p2p_registered_kernel &kernel,
                       ka_p2p_record_kernel *program)
{
    // A row can have a body without a program description. The slot has to be checked here, since
    // registered_slot casts it to unsigned.
    if (!kernel.body || !kernel.body->program || kernel.slot < 0)
        return false;
    *program = *kernel.body->program;
    // The description is copied first because rows may share a body, whose program names no
    // particular row. The slot goes into the local copy, and the shared description stays
    // unchanged.
    program->slots[0] = registered_slot(params, kernel);
    // The slot used to decide whether the kernel is active has to follow the record's slot,
    // including the switch to the second stream crop slot; otherwise data and activity could refer
    // to different records.
    program->active_slot = program->slots[0];
    return true;
}

} // namespace

ka_err ka_p2p_registered_program_encode(const ka_p2p_param_table *params, const ka_p2p_registered_kernel &kernel,
                                        uint32_t section, const ka_p2p_fragment_desc *fragment, uint32_t fragment_index,
                                        void *destination, uint32_t size)
{
    // A temporary description on the stack, rebuilt for each call. It carries the row's slot to
    // the record kernel code, which does the encoding.
    ka_p2p_record_kernel program;
    if (!program_kernel_of(params, kernel, &program))
        return ka_err_not_found;
    return ka_p2p_record_kernel_program_encode(program, params, section, fragment, fragment_index, destination, size);
}

ka_err ka_p2p_registered_program_decode(ka_p2p_param_table *params, const ka_p2p_registered_kernel &kernel,
                                        uint32_t section, const void *source, uint32_t size)
{
    // Built in the same way as for encoding, so that both directions refer to the same slot.
    ka_p2p_record_kernel program;
    if (!program_kernel_of(params, kernel, &program))
        return ka_err_not_found;
    return ka_p2p_record_kernel_program_decode(program, params, section, source, size);
}

// Adapts the record's program_encode signature to the row-based encoder. The two unnamed arguments
// are accepted because the pointer type demands them and are not used; fragment_index is last here
// but comes before the destination in the call below.
ka_err ka_p2p_registered_program_encode_op(const ka_p2p_param_table *params, ka_p2p_kernel_id id, uint32_t section,
                                           const ka_p2p_fragment_desc *fragment, void *destination, uint32_t size,
                                           uint32_t, void *, uint32_t fragment_index)
{
    const ka_p2p_registered_kernel *k = ka_p2p_find_registered_kernel(id);
    return k ? ka_p2p_registered_program_encode(params, *k, section, fragment, fragment_index, destination, size)
             : ka_err_not_found;
}

// Same adaptation for decoding. In this signature the parameter table is the last argument, while
// the row-based decoder takes it first.
ka_err ka_p2p_registered_program_decode_op(ka_p2p_kernel_id id, uint32_t section, const void *source, uint32_t size,
                                           ka_p2p_param_table *params)
{
    const ka_p2p_registered_kernel *k = ka_p2p_find_registered_kernel(id);
    return k ? ka_p2p_registered_program_decode(params, *k, section, source, size) : ka_err_not_found;
}

// ---- The named operations of the table kernels --------------------------------------------------------------

namespace
{

// Unlike ka_p2p_find_registered_kernel this does no checking: an id without a row would turn -1
// into an index outside the table. It is meant for ids fixed at compile time, and
// KA_P2P_DEFINE_TABLE_KERNEL_OPS asserts the row for the ids it is given.
const ka_p2p_registered_kernel &row_of(ka_p2p_kernel_id id)
{
    // Every id of the named lists has its row (the rows' table is checked against them below).
    return kRows[kRowOf[static_cast<uint32_t>(id)]];
}

} // namespace

// Defines the two param-in coders of one kernel under the names given by the list. They differ
// from the per-row template functions in having names that other code can call, and both end in
// the same engine functions.
#define KA_P2P_DEFINE_TABLE_PARAM_IN_CODERS(id, param_in_encode, param_in_decode)                                      \
    ka_err param_in_encode(const ka_p2p_param_table *params, uint32_t section, void *destination, uint32_t size)       \
    {                                                                                                                  \
        return ka_p2p_registered_param_in_encode(params, row_of(id), section, destination, size);                      \
    }                                                                                                                  \
    ka_err param_in_decode(ka_p2p_param_table *params, uint32_t section, const void *source, uint32_t size)            \
    {                                                                                                                  \
        return ka_p2p_registered_param_in_decode(params, row_of(id), section, source, size);                           \
    }
// Adds the presence and enable checks to the coders. The generated has_params ignores the id it is
// called with and uses the one from the list, so its answer belongs to the named kernel whoever
// calls it. The assertion names the kernel id in its message if the row is missing.
#define KA_P2P_DEFINE_TABLE_KERNEL_OPS(id, ops, has_params, is_enabled, param_in_encode, param_in_decode)              \
    static_assert(kRowOf[static_cast<uint32_t>(id)] >= 0, #id " has a row");                                           \
    bool has_params(const ka_p2p_param_table *params, ka_p2p_kernel_id)                                                \
    {                                                                                                                  \
        return ka_p2p_registered_has_params(params, id);                                                               \
    }                                                                                                                  \
    bool is_enabled(const ka_p2p_param_table *params)                                                                  \
    {                                                                                                                  \
        return ka_p2p_registered_is_enabled(params, row_of(id));                                                       \
    }                                                                                                                  \
    KA_P2P_DEFINE_TABLE_PARAM_IN_CODERS(id, param_in_encode, param_in_decode)
// For kernels without program operations in the table: the last two entries are null, so laying
// this set over a record leaves its program pointers as they were.
#define KA_P2P_DEFINE_TABLE_KERNEL_OPS_TABLE(id, ops, has_params, is_enabled, param_in_encode, param_in_decode)        \
    KA_P2P_DEFINE_TABLE_KERNEL_OPS(id, ops, has_params, is_enabled, param_in_encode, param_in_decode)                  \
    const ka_p2p_kernel_ops ops =                                                                                      \
        ka_p2p_record_kernel_ops_of(has_params, is_enabled, param_in_encode, param_in_decode, nullptr, nullptr);
// For kernels whose body also describes program sections. The wrappers drop the caller's id in
// favour of the list's id and pass everything else on, because the engine function has the full
// signature of the record's pointer.
#define KA_P2P_DEFINE_TABLE_PROGRAM_KERNEL_OPS(id, ops, has_params, is_enabled, param_in_encode, param_in_decode,      \
                                               program_encode, program_decode)                                         \
    KA_P2P_DEFINE_TABLE_KERNEL_OPS(id, ops, has_params, is_enabled, param_in_encode, param_in_decode)                  \
    ka_err program_encode(const ka_p2p_param_table *params, ka_p2p_kernel_id, uint32_t section,                        \
                          const ka_p2p_fragment_desc *fragment, void *destination, uint32_t size, uint32_t zero,       \
                          void *scratch, uint32_t fragment_index)                                                      \
    {                                                                                                                  \
        return ka_p2p_registered_program_encode_op(params, id, section, fragment, destination, size, zero, scratch,    \
                                                   fragment_index);                                                    \
    }                                                                                                                  \
    ka_err program_decode(ka_p2p_kernel_id, uint32_t section, const void *source, uint32_t size,                       \
                          ka_p2p_param_table *params)                                                                  \
    {                                                                                                                  \
        return ka_p2p_registered_program_decode_op(id, section, source, size, params);                                 \
    }                                                                                                                  \
    const ka_p2p_kernel_ops ops = ka_p2p_record_kernel_ops_of(has_params, is_enabled, param_in_encode,                 \
                                                              param_in_decode, program_encode, program_decode);
// For kernels that take nothing but the coders from the table. The null entries for has_params and
// is_enabled matter: when laid over a record they leave its existing checks in force.
#define KA_P2P_DEFINE_TABLE_PARAM_IN_OPS(id, ops, param_in_encode, param_in_decode)                                    \
    KA_P2P_DEFINE_TABLE_PARAM_IN_CODERS(id, param_in_encode, param_in_decode)                                          \
    const ka_p2p_kernel_ops ops =                                                                                      \
        ka_p2p_record_kernel_ops_of(nullptr, nullptr, param_in_encode, param_in_decode, nullptr, nullptr);
// Each list is expanded with the macro that fits its number of arguments, so moving a kernel from
// one list to another also changes which operations it defines. The rows need only the address of
// an operations set, which is why these definitions can follow the table.
KA_P2P_TABLE_KERNEL_OPS(KA_P2P_DEFINE_TABLE_KERNEL_OPS_TABLE)
KA_P2P_TABLE_PROGRAM_KERNEL_OPS(KA_P2P_DEFINE_TABLE_PROGRAM_KERNEL_OPS)
KA_P2P_TABLE_PARAM_IN_OPS(KA_P2P_DEFINE_TABLE_PARAM_IN_OPS)
#undef KA_P2P_DEFINE_TABLE_KERNEL_OPS_TABLE
#undef KA_P2P_DEFINE_TABLE_PROGRAM_KERNEL_OPS
#undef KA_P2P_DEFINE_TABLE_PARAM_IN_OPS
#undef KA_P2P_DEFINE_TABLE_KERNEL_OPS
#undef KA_P2P_DEFINE_TABLE_PARAM_IN_CODERS

// ---- Section packers ----------------------------------------------------------------------------------------

void ka_p2p_registered_pack_section(const ka_p2p_param_table *params, ka_p2p_kernel_id id, uint8_t kind,
                                    uint32_t section, const ka_p2p_fragment_desc *fragment, void *destination)
{
    // A fresh record is built for each call instead of using the live one. It holds only what the
    // row provides, and for an id without a row all counts stay 0, so nothing is called below.
    ka_p2p_kernel_desc record{};
    ka_p2p_desc_init_row(id, &record);
    // The size is taken from the record, so the caller must provide a buffer for the full section.
    // For a section number beyond the row's count, or a missing encoder, the destination is not
    // touched.
    if (kind == KA_P2P_SECTION_PARAM_IN && section < record.param_in_count && record.ops.param_in_encode)
        record.ops.param_in_encode(params, section, destination, record.param_in_sizes[section]);
    else if (kind == KA_P2P_SECTION_PROGRAM && section < record.program_count && record.ops.program_encode && fragment)
    {
        // The program encoder expects a scratch area, so a cleared one is supplied for this single
        // call. The argument before it and the fragment index are both 0, which means that the
        // section is always packed for fragment index 0.
        ka_p2p_program_work_area work_area = {};
        record.ops.program_encode(params, id, section, fragment, destination, record.program_sizes[section], 0,
                                  &work_area, 0);
    }
}

void ka_p2p_registered_unpack_section(ka_p2p_param_table *params, ka_p2p_kernel_id id, uint8_t kind, uint32_t section,
                                      const void *source)
{
    // Same approach as in packing: the row decides the section sizes and which decoder is called.
    ka_p2p_kernel_desc record{};
    ka_p2p_desc_init_row(id, &record);
    // The source must hold as many bytes as the row states for the section. Unlike packing, the
    // program branch needs no fragment.
    if (kind == KA_P2P_SECTION_PARAM_IN && section < record.param_in_count && record.ops.param_in_decode)
        record.ops.param_in_decode(params, section, source, record.param_in_sizes[section]);
    else if (kind == KA_P2P_SECTION_PROGRAM && section < record.program_count && record.ops.program_decode)
        record.ops.program_decode(id, section, source, record.program_sizes[section], params);
}

// Packs from a bare record instead of a full parameter table. The slot has to be the one in which
// the kernel's operations look for the record.
void ka_p2p_registered_pack_record(const uint8_t *record, uint32_t slot, ka_p2p_kernel_id id, uint32_t section,
                                   void *destination)
{
    // A temporary table with all other slots empty, so operations that consult further slots find
    // nothing there. It lives only for this call, and the record remains the caller's.
    ka_p2p_param_table params{};
    // With a slot outside the range the table stays empty, and the operations then see a kernel
    // without a record.
    if (slot < KA_P2P_N_PARAM_SLOTS)
        params.slots[slot] = record;
    ka_p2p_registered_pack_section(&params, id, KA_P2P_SECTION_PARAM_IN, section, nullptr, destination);
}

// Unpacks into the caller's record by way of a temporary table. The slot holds only a pointer, so
// the decoders write directly into the record, and no copy back is needed afterwards.
void ka_p2p_registered_unpack_record(const void *source, uint8_t *record, uint32_t slot, ka_p2p_kernel_id id,
                                     uint32_t section)
{
    ka_p2p_param_table params{};
    // The table stores pointers to constant bytes, and the generic decoder casts that away before
    // writing. This works because the record comes in as writable memory, which has to remain so.
    if (slot < KA_P2P_N_PARAM_SLOTS)
        params.slots[slot] = record;
    ka_p2p_registered_unpack_section(&params, id, KA_P2P_SECTION_PARAM_IN, section, source);
}

// Defines a named pair for one param-in section. Note the argument order: pack takes the table
// first and the destination second, while unpack takes the source first and the table second.
#define KA_P2P_DEFINE_PARAM_IN_PACKERS(pack, unpack, id, section)                                                      \
    void pack(const ka_p2p_param_table *params, void *destination)                                                     \
    {                                                                                                                  \
        ka_p2p_registered_pack_section(params, id, KA_P2P_SECTION_PARAM_IN, section, nullptr, destination);            \
    }                                                                                                                  \
    void unpack(const void *source, ka_p2p_param_table *params)                                                        \
    {                                                                                                                  \
        ka_p2p_registered_unpack_section(params, id, KA_P2P_SECTION_PARAM_IN, section, source);                        \
    }
// The program variant has an extra fragment argument in pack. A null fragment leads to no output,
// because ka_p2p_registered_pack_section requires one for this kind of section.
#define KA_P2P_DEFINE_PROGRAM_PACKERS(pack, unpack, id, section)                                                       \
    void pack(const ka_p2p_param_table *params, const ka_p2p_fragment_desc *fragment, void *destination)               \
    {                                                                                                                  \
        ka_p2p_registered_pack_section(params, id, KA_P2P_SECTION_PROGRAM, section, fragment, destination);            \
    }                                                                                                                  \
    void unpack(const void *source, ka_p2p_param_table *params)                                                        \
    {                                                                                                                  \
        ka_p2p_registered_unpack_section(params, id, KA_P2P_SECTION_PROGRAM, section, source);                         \
    }
// For callers that hold only the raw record. The slot is fixed by the list entry, so it must agree
// with the slot of the kernel's row.
#define KA_P2P_DEFINE_RECORD_PACKERS(pack, unpack, id, section, slot)                                                  \
    void pack(const uint8_t *record, void *destination)                                                                \
    {                                                                                                                  \
        ka_p2p_registered_pack_record(record, slot, id, section, destination);                                         \
    }                                                                                                                  \
    void unpack(const void *source, uint8_t *record)                                                                   \
    {                                                                                                                  \
        ka_p2p_registered_unpack_record(source, record, slot, id, section);                                            \
    }
// Only the packing half, for sections whose list entry asks for a writer without a matching reader
// of this form.
#define KA_P2P_DEFINE_PARAM_IN_WRITER(name, id, section)                                                               \
    void name(const ka_p2p_param_table *params, void *destination)                                                     \
    {                                                                                                                  \
        ka_p2p_registered_pack_section(params, id, KA_P2P_SECTION_PARAM_IN, section, nullptr, destination);            \
    }
// Only the unpacking half; the table being filled is the second argument, as in the paired
// version.
#define KA_P2P_DEFINE_PARAM_IN_READER(name, id, section)                                                               \
    void name(const void *source, ka_p2p_param_table *params)                                                          \
    {                                                                                                                  \
        ka_p2p_registered_unpack_section(params, id, KA_P2P_SECTION_PARAM_IN, section, source);                        \
    }
// The macros expand to ordinary functions with external linkage, so each name may occur in just
// one of these lists with the same arguments. The helper macros are removed after use to keep
// their names out of later code.
KA_P2P_PARAM_IN_WRITERS(KA_P2P_DEFINE_PARAM_IN_WRITER)
KA_P2P_PARAM_IN_READERS(KA_P2P_DEFINE_PARAM_IN_READER)
#undef KA_P2P_DEFINE_PARAM_IN_WRITER
#undef KA_P2P_DEFINE_PARAM_IN_READER
KA_P2P_PARAM_IN_PACKERS(KA_P2P_DEFINE_PARAM_IN_PACKERS)
KA_P2P_PROGRAM_PACKERS(KA_P2P_DEFINE_PROGRAM_PACKERS)
KA_P2P_RECORD_PACKERS(KA_P2P_DEFINE_RECORD_PACKERS)
#undef KA_P2P_DEFINE_PARAM_IN_PACKERS
#undef KA_P2P_DEFINE_PROGRAM_PACKERS
#undef KA_P2P_DEFINE_RECORD_PACKERS
