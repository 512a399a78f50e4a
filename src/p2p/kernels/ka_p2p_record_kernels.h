// Registered kernels whose payloads are field rows over one or more parameter records: a kernel is a constant
// description (its records, its activity test, its sections as rows per record) and one engine runs every
// operation of it. A family whose members read the same layout from other records keeps one layout and a source
// map per member (ka_p2p_rows_mapped); a section whose words depend on the fragment computes its values first.
#pragma once

#include "p2p/ka_p2p.h"
#include "p2p/kernels/ka_p2p_fields.h"
#include "p2p/kernels/ka_p2p_kernels.h"

#include <array>
#include <cstddef>
#include <cstdint>

inline constexpr uint32_t KA_P2P_RECORD_KERNEL_MAX_RECORDS = 3;
inline constexpr uint32_t KA_P2P_RECORD_KERNEL_MAX_COMPUTED = 8;

// Rows of a section that read record `record` of the kernel (an index into its slots).
struct ka_p2p_record_part
{
    uint8_t record;
    ka_p2p_field_table fields;
};

// Values a program section computes before its KA_P2P_FROM_COMPUTED rows place them; a status other than 0
// refuses the section with nothing written.
typedef ka_err (*ka_p2p_record_compute)(const uint8_t *const *records, const ka_p2p_fragment_desc &fragment,
                                        uint32_t fragment_index, uint32_t *values);

struct ka_p2p_record_section
{
    uint16_t size;
    const ka_p2p_record_part *parts;
    uint8_t part_count;
    ka_p2p_record_compute compute = nullptr;
};

template <uint32_t N>
constexpr ka_p2p_record_section ka_p2p_record_section_of(uint16_t size, const ka_p2p_record_part (&parts)[N],
                                                         ka_p2p_record_compute compute = nullptr)
{
    return {size, parts, static_cast<uint8_t>(N), compute};
}

enum : uint8_t
{
    KA_P2P_ACTIVE_ALWAYS = 0,
    KA_P2P_ACTIVE_WHEN_EQUAL,     // the u32 at the offset equals the value
    KA_P2P_ACTIVE_WHEN_NOT_EQUAL, // the u32 at the offset is anything but the value
    KA_P2P_ACTIVE_WHEN_EITHER,    // the u32 at the offset or the one at active_offset_2 equals the value
};

struct ka_p2p_record_kernel
{
    uint8_t record_count;
    uint16_t slots[KA_P2P_RECORD_KERNEL_MAX_RECORDS]; // has_params: every one of them holds a record
    // The activity test reads a slot of its own, which need not be one of the kernel's records: when that slot
    // is empty the kernel is not active and nothing is read.
    uint8_t active = KA_P2P_ACTIVE_ALWAYS;
    uint16_t active_slot = 0;
    uint32_t active_offset = 0;
    uint32_t active_value = 0;
    const ka_p2p_record_section *param_in = nullptr;
    uint8_t param_in_count = 0;
    const ka_p2p_record_section *program = nullptr;
    uint8_t program_count = 0;
    uint32_t active_offset_2 = 0;
};

bool ka_p2p_record_kernel_has_params(const ka_p2p_record_kernel &kernel, const ka_p2p_param_table *params);
bool ka_p2p_record_kernel_is_enabled(const ka_p2p_record_kernel &kernel, const ka_p2p_param_table *params);
// 16, writing nothing, for a (section, size) pair that is not the kernel's; 32 without a record or destination;
// a program section's computation may refuse with its own status.
ka_err ka_p2p_record_kernel_param_in_encode(const ka_p2p_record_kernel &kernel, const ka_p2p_param_table *params,
                                            uint32_t section, void *destination, uint32_t size);
ka_err ka_p2p_record_kernel_param_in_decode(const ka_p2p_record_kernel &kernel, ka_p2p_param_table *params,
                                            uint32_t section, const void *source, uint32_t size);
ka_err ka_p2p_record_kernel_program_encode(const ka_p2p_record_kernel &kernel, const ka_p2p_param_table *params,
                                           uint32_t section, const ka_p2p_fragment_desc *fragment,
                                           uint32_t fragment_index, void *destination, uint32_t size);
ka_err ka_p2p_record_kernel_program_decode(const ka_p2p_record_kernel &kernel, ka_p2p_param_table *params,
                                           uint32_t section, const void *source, uint32_t size);

constexpr ka_p2p_kernel_ops ka_p2p_record_kernel_ops_of(decltype(ka_p2p_kernel_ops::has_params) has_params,
                                                        decltype(ka_p2p_kernel_ops::is_enabled) is_enabled,
                                                        decltype(ka_p2p_kernel_ops::param_in_encode) param_in_encode,
                                                        decltype(ka_p2p_kernel_ops::param_in_decode) param_in_decode,
                                                        decltype(ka_p2p_kernel_ops::program_encode) program_encode,
                                                        decltype(ka_p2p_kernel_ops::program_decode) program_decode)
{
    ka_p2p_kernel_ops ops{};
    ops.has_params = has_params;
    ops.is_enabled = is_enabled;
    ops.param_in_encode = param_in_encode;
    ops.param_in_decode = param_in_decode;
    ops.program_encode = program_encode;
    ops.program_decode = program_decode;
    return ops;
}

// The named operations of a kernel over its description and the operation set its record takes (program
// operations only for a kernel with program sections).
#define KA_P2P_DEFINE_RECORD_KERNEL_OPS(ops, kernel, has_params, is_enabled, param_in_encode, param_in_decode,         \
                                        program_encode, program_decode)                                                \
    bool has_params(const ka_p2p_param_table *params, ka_p2p_kernel_id)                                                \
    {                                                                                                                  \
        return ka_p2p_record_kernel_has_params(kernel, params);                                                        \
    }                                                                                                                  \
    bool is_enabled(const ka_p2p_param_table *params)                                                                  \
    {                                                                                                                  \
        return ka_p2p_record_kernel_is_enabled(kernel, params);                                                        \
    }                                                                                                                  \
    ka_err param_in_encode(const ka_p2p_param_table *params, uint32_t section, void *destination, uint32_t size)       \
    {                                                                                                                  \
        return ka_p2p_record_kernel_param_in_encode(kernel, params, section, destination, size);                       \
    }                                                                                                                  \
    ka_err param_in_decode(ka_p2p_param_table *params, uint32_t section, const void *source, uint32_t size)            \
    {                                                                                                                  \
        return ka_p2p_record_kernel_param_in_decode(kernel, params, section, source, size);                            \
    }                                                                                                                  \
    ka_err program_encode(const ka_p2p_param_table *params, ka_p2p_kernel_id, uint32_t section,                        \
                          const ka_p2p_fragment_desc *fragment, void *destination, uint32_t size, uint32_t, void *,    \
                          uint32_t fragment_index)                                                                     \
    {                                                                                                                  \
        return ka_p2p_record_kernel_program_encode(kernel, params, section, fragment, fragment_index, destination,     \
                                                   size);                                                              \
    }                                                                                                                  \
    ka_err program_decode(ka_p2p_kernel_id, uint32_t section, const void *source, uint32_t size,                       \
                          ka_p2p_param_table *params)                                                                  \
    {                                                                                                                  \
        return ka_p2p_record_kernel_program_decode(kernel, params, section, source, size);                             \
    }                                                                                                                  \
    const ka_p2p_kernel_ops ops = ka_p2p_record_kernel_ops_of(                                                         \
        has_params, is_enabled, param_in_encode, param_in_decode, (kernel).program_count ? program_encode : nullptr,   \
        (kernel).program_count ? program_decode : nullptr);

// ---- The kernels of this kind, their descriptions and the operations their records take -----------------------

#define KA_P2P_RECORD_KERNELS(X)                                                                                       \
    X(gd_dpc_2_1, KA_P2P_PSYS_KERNEL_ID_GD_DPC_2_1)                                                                    \
    X(gddpc_pext, KA_P2P_ISYS_KERNEL_ID_GDDPC_PEXT)                                                                    \
    X(dpc_2_1_sam, KA_P2P_PSYS_KERNEL_ID_DPC_2_1_SAM)                                                                  \
    X(dpc_2_sam, KA_P2P_ISYS_KERNEL_ID_DPC_2_SAM)                                                                      \
    X(pext_1, KA_P2P_PSYS_KERNEL_ID_PEXT_1)                                                                            \
    X(dpc_2_pext, KA_P2P_ISYS_KERNEL_ID_DPC_2_PEXT)                                                                    \
    X(rynr_bnlm_v3_0, KA_P2P_PSYS_KERNEL_ID_RYNR_BNLM_V3_0)                                                            \
    X(rynr_bnlm_v3_2, KA_P2P_PSYS_KERNEL_ID_RYNR_BNLM_V3_2)                                                            \
    X(lca_1_0_2, KA_P2P_ISYS_KERNEL_ID_LCA_1_0_2)                                                                      \
    X(iefd_v4, KA_P2P_PSA_KERNEL_ID_YUV1_IEFD_V4)                                                                      \
    X(xnr_v5_2_lfe, KA_P2P_PSA_KERNEL_ID_XNR_V5_2_LFE)                                                                 \
    X(xnr_v5_2_vhf, KA_P2P_PSA_KERNEL_ID_XNR_V5_2_VHF)                                                                 \
    X(xnr_v5_2_hf, KA_P2P_PSA_KERNEL_ID_XNR_V5_2_HF)                                                                   \
    X(xnr_v5_2_se, KA_P2P_PSA_KERNEL_ID_XNR_V5_2_SE)                                                                   \
    X(xnr_v5_2_mf, KA_P2P_PSA_KERNEL_ID_XNR_V5_2_MF)                                                                   \
    X(xnr_v5_2_se_mf, KA_P2P_PSA_KERNEL_ID_XNR_V5_2_SE_MF)                                                             \
    X(xnr_v5_2_lf, KA_P2P_PSA_KERNEL_ID_XNR_V5_2_LF)                                                                   \
    X(xnr_v5_2_se_lf, KA_P2P_PSA_KERNEL_ID_XNR_V5_2_SE_LF)                                                             \
    X(xnr_v5_2_vlf, KA_P2P_PSA_KERNEL_ID_XNR_V5_2_VLF)                                                                 \
    X(xnr_v5_2_se_vlf, KA_P2P_PSA_KERNEL_ID_XNR_V5_2_SE_VLF)                                                           \
    X(b2i_dm_1_0, KA_P2P_PSYS_KERNEL_ID_B2I_DM_1_0)                                                                    \
    X(b2i_sie_1_1_usm, KA_P2P_ISYS_KERNEL_ID_B2I_SIE_1_1_USM)                                                          \
    X(b2i_sie_1_1_csc, KA_P2P_ISYS_KERNEL_ID_B2I_SIE_1_1_CSC)                                                          \
    X(b2i_sie_1_1_ccm, KA_P2P_ISYS_KERNEL_ID_B2I_SIE_1_1_CCM)                                                          \
    X(b2i_sie_1_1_gtm, KA_P2P_ISYS_KERNEL_ID_B2I_SIE_1_1_GTM)                                                          \
    X(b2i_sie_1_0_usm, KA_P2P_ISYS_KERNEL_ID_B2I_SIE_1_0_USM)                                                          \
    X(b2i_sie_1_0_csc, KA_P2P_ISYS_KERNEL_ID_B2I_SIE_1_0_CSC)                                                          \
    X(b2i_sie_1_0_ccm, KA_P2P_ISYS_KERNEL_ID_B2I_SIE_1_0_CCM)                                                          \
    X(b2i_sie_1_0_gtm, KA_P2P_ISYS_KERNEL_ID_B2I_SIE_1_0_GTM)                                                          \
    X(b2i_bnr_1_0, KA_P2P_ISYS_KERNEL_ID_B2I_BNR_1_0)                                                                  \
    X(ccm_3a_2_0, KA_P2P_ISYS_KERNEL_ID_CCM_3A_2_0)                                                                    \
    X(gtc_gtm_v3_1, KA_P2P_PSYS_KERNEL_ID_GTC_GTM_V3_1)

// Their descriptions, operation sets and named operations (defined beside each description, where the names are
// written out).
#define KA_P2P_DECLARE_RECORD_KERNEL(name, id)                                                                         \
    extern const ka_p2p_record_kernel ka_p2p_##name##_kernel;                                                          \
    extern const ka_p2p_kernel_ops ka_p2p_##name##_ops;                                                                \
    bool ka_p2p_##name##_has_params(const ka_p2p_param_table *params, ka_p2p_kernel_id);                               \
    bool ka_p2p_##name##_is_enabled(const ka_p2p_param_table *params);                                                 \
    ka_err ka_p2p_##name##_param_in_encode(const ka_p2p_param_table *params, uint32_t section, void *destination,      \
                                           uint32_t size);                                                             \
    ka_err ka_p2p_##name##_param_in_decode(ka_p2p_param_table *params, uint32_t section, const void *source,           \
                                           uint32_t size);                                                             \
    ka_err ka_p2p_##name##_program_encode(const ka_p2p_param_table *params, ka_p2p_kernel_id, uint32_t section,        \
                                          const ka_p2p_fragment_desc *fragment, void *destination, uint32_t size,      \
                                          uint32_t, void *, uint32_t fragment_index);                                  \
    ka_err ka_p2p_##name##_program_decode(ka_p2p_kernel_id, uint32_t section, const void *source, uint32_t size,       \
                                          ka_p2p_param_table *params);
KA_P2P_RECORD_KERNELS(KA_P2P_DECLARE_RECORD_KERNEL)
#undef KA_P2P_DECLARE_RECORD_KERNEL

// The description serving a kernel id, or null.
const ka_p2p_record_kernel *ka_p2p_find_record_kernel(ka_p2p_kernel_id id);

// ---- Kernels over one record whose sections are plain layouts (kind, index, size, rows) ---------------------

// One part per layout, all reading the kernel's only record.
template <size_t N>
constexpr std::array<ka_p2p_record_part, N> ka_p2p_one_record_parts(const ka_p2p_section_layout (&layouts)[N])
{
    std::array<ka_p2p_record_part, N> parts{};
    for (size_t i = 0; i < N; ++i)
        parts[i] = {0, layouts[i].fields};
    return parts;
}

template <size_t N> constexpr size_t ka_p2p_layout_count(const ka_p2p_section_layout (&layouts)[N], uint8_t kind)
{
    size_t n = 0;
    for (const ka_p2p_section_layout &l : layouts)
        n += l.kind == kind;
    return n;
}

// The sections of one kind in index order, each over its layout's part.
template <size_t M, size_t N>
constexpr std::array<ka_p2p_record_section, M> ka_p2p_one_record_sections(
    const ka_p2p_section_layout (&layouts)[N], const std::array<ka_p2p_record_part, N> &parts, uint8_t kind)
{
    std::array<ka_p2p_record_section, M> sections{};
    for (size_t i = 0; i < N; ++i)
        if (layouts[i].kind == kind && layouts[i].section < M)
            sections[layouts[i].section] = {static_cast<uint16_t>(layouts[i].size), &parts[i], 1};
    return sections;
}

// The layouts' parts and program sections, as constants of the including file.
#define KA_P2P_ONE_RECORD_PROGRAM(name, layouts)                                                                       \
    constexpr auto name##_parts = ka_p2p_one_record_parts(layouts);                                                    \
    constexpr auto name##_program = ka_p2p_one_record_sections<ka_p2p_layout_count(layouts, KA_P2P_SECTION_PROGRAM)>(  \
        layouts, name##_parts, KA_P2P_SECTION_PROGRAM);

// The layouts' parts and param-in and program sections, as constants of the including file.
#define KA_P2P_ONE_RECORD_SECTIONS(name, layouts)                                                                      \
    KA_P2P_ONE_RECORD_PROGRAM(name, layouts)                                                                           \
    constexpr auto name##_param_in =                                                                                   \
        ka_p2p_one_record_sections<ka_p2p_layout_count(layouts, KA_P2P_SECTION_PARAM_IN)>(layouts, name##_parts,       \
                                                                                          KA_P2P_SECTION_PARAM_IN);

template <size_t I, size_t P>
constexpr ka_p2p_record_kernel ka_p2p_one_record_kernel(uint16_t slot, const std::array<ka_p2p_record_section, I> &in,
                                                        const std::array<ka_p2p_record_section, P> &program,
                                                        uint8_t active = KA_P2P_ACTIVE_ALWAYS,
                                                        uint32_t active_offset = 0, uint32_t active_value = 0,
                                                        uint32_t active_offset_2 = 0)
{
    ka_p2p_record_kernel k{.record_count = 1, .slots = {slot}};
    k.active = active;
    k.active_slot = slot;
    k.active_offset = active_offset;
    k.active_value = active_value;
    k.active_offset_2 = active_offset_2;
    k.param_in = I ? in.data() : nullptr;
    k.param_in_count = static_cast<uint8_t>(I);
    k.program = P ? program.data() : nullptr;
    k.program_count = static_cast<uint8_t>(P);
    return k;
}

// The program sections of a table kernel's layouts as a one-record description whose slot each registered row
// gives (ka_p2p_registered_program_encode): name_program_kernel, over the layouts' parts.
#define KA_P2P_BODY_PROGRAM(name, layouts)                                                                             \
    KA_P2P_ONE_RECORD_PROGRAM(name, layouts)                                                                           \
    constexpr ka_p2p_record_kernel name##_program_kernel =                                                             \
        ka_p2p_one_record_kernel(0, std::array<ka_p2p_record_section, 0>{}, name##_program);
