// The output-format stage of the output formatter: OFA2 kernels 156 and 181 to 183 and the OFA-1 kernels 177 and
// 178.
#pragma once

#include "p2p/ka_p2p.h"
#include "p2p/kernels/ka_p2p_kernels.h"

#include <cstddef>
#include <cstdint>

inline constexpr uint32_t KA_P2P_OFA_2_ENTRY_SIZE = 20;

// The MP kernel's user-parameter entry of one fragment.
struct ka_p2p_ofa_2_fragment_entry
{
    uint32_t vertical_crop;
    uint32_t horizontal_crop; // the leftmost fragment's only
    uint32_t width;
    uint32_t height;
    uint32_t reserved;
};
static_assert(sizeof(ka_p2p_ofa_2_fragment_entry) == KA_P2P_OFA_2_ENTRY_SIZE);
static_assert(offsetof(ka_p2p_ofa_2_fragment_entry, width) == 8);

// OFA2 by kernel id: has-params asks for every record the kernel's sections read, is-enabled for the MP record.
bool ka_p2p_ofs_ofa_2_kernel_has_params(const ka_p2p_param_table *params, ka_p2p_kernel_id id);
bool ka_p2p_ofs_ofa_2_kernel_is_enabled(const ka_p2p_param_table *params);
// 20-byte sections; 16, writing nothing, for another index or size, 32 without the section's record.
ka_err ka_p2p_ofs_ofa_2_kernel_param_in_encode(const ka_p2p_param_table *params, ka_p2p_kernel_id id, uint32_t section,
                                               void *destination, uint32_t size);
ka_err ka_p2p_ofs_ofa_2_kernel_param_in_decode(ka_p2p_param_table *params, ka_p2p_kernel_id id, uint32_t section,
                                               const void *source, uint32_t size);
// Kernel 181's 20-byte fragment entry: vertical crop, horizontal crop on the leftmost fragment, width, height, 0.
ka_err ka_p2p_ofs_ofa_2_mp_fill_fragment_param(ka_p2p_handle *handle, ka_p2p_kernel_id id, uint32_t fragment_count,
                                               uint32_t fragment_index, const ka_p2p_fragment_desc *fragment,
                                               uint32_t size, void *entry);

// The four OFA2 records are rows of the registered-kernel table; these write them.
void ka_p2p_ofs_ofa_2_init_descriptor(ka_p2p_kernel_desc *record);
void ka_p2p_ofs_ofa_2_mp_init_descriptor(ka_p2p_kernel_desc *record);
void ka_p2p_ofs_ofa_2_dp_init_descriptor(ka_p2p_kernel_desc *record);
void ka_p2p_ofs_ofa_2_ppp_init_descriptor(ka_p2p_kernel_desc *record);
extern const ka_p2p_kernel_ops ka_p2p_ofs_ofa_2_ops;
extern const ka_p2p_kernel_ops ka_p2p_ofs_ofa_2_mp_ops;
extern const ka_p2p_kernel_ops ka_p2p_ofs_ofa_2_dp_ops;
extern const ka_p2p_kernel_ops ka_p2p_ofs_ofa_2_ppp_ops;

// OFA-1 (177: common, DP, MP, PPP; 178: DP, MP, PPP with the scalers' use in DP's and PPP's fifth word). A section
// whose record is absent has size 0 and is never read; the encoders report nothing.
uint32_t ka_p2p_ofs_ofa_1_param_in_section_size(const ka_p2p_param_table *params, ka_p2p_kernel_id id,
                                                uint32_t section);
uint32_t ka_p2p_ofs_isp_ofa_1_expanded_program_section_size(const ka_p2p_param_table *params, uint32_t section);
ka_err ka_p2p_ofs_ofa_1_param_in_encode(const ka_p2p_param_table *params, ka_p2p_kernel_id id, uint32_t section,
                                        void *destination, uint32_t size);
ka_err ka_p2p_ofs_ofa_1_param_in_decode(ka_p2p_param_table *params, ka_p2p_kernel_id id, uint32_t section,
                                        const void *source, uint32_t size);

// ESPA (86): one 52-byte control section from the espa_1_0 record (slot 59); 16 for another index or size.
extern const ka_p2p_section_layout ka_p2p_espa_sections[1];
ka_err ka_p2p_espa_param_in_encode(const ka_p2p_param_table *params, uint32_t section, void *destination,
                                   uint32_t size);

// The OFA2 common section back into the MP record: 16 for a wrong section, 32 without the record.
ka_err ka_p2p_ofs_ofa_2_decode_common(const void *source, ka_p2p_param_table *params);

// The four OFA2 kernels' named operations, which their records take.
#define KA_P2P_OFA_2_KERNELS(X)                                                                                        \
    X(KA_P2P_PSYS_KERNEL_ID_OFS_OFA_2, ka_p2p_ofs_ofa_2_ops, ka_p2p_ofs_ofa_2_has_params, ka_p2p_ofs_ofa_2_is_enabled, \
      ka_p2p_ofs_ofa_2_param_in_encode, ka_p2p_ofs_ofa_2_param_in_decode, nullptr)                                     \
    X(KA_P2P_PSYS_KERNEL_ID_OFS_OFA_2_MP, ka_p2p_ofs_ofa_2_mp_ops, ka_p2p_ofs_ofa_2_mp_has_params,                     \
      ka_p2p_ofs_ofa_2_mp_is_enabled, ka_p2p_ofs_ofa_2_mp_param_in_encode, ka_p2p_ofs_ofa_2_mp_param_in_decode,        \
      ka_p2p_ofs_ofa_2_mp_fill_fragment_param)                                                                         \
    X(KA_P2P_PSYS_KERNEL_ID_OFS_OFA_2_DP, ka_p2p_ofs_ofa_2_dp_ops, ka_p2p_ofs_ofa_2_dp_has_params,                     \
      ka_p2p_ofs_ofa_2_dp_is_enabled, ka_p2p_ofs_ofa_2_dp_param_in_encode, ka_p2p_ofs_ofa_2_dp_param_in_decode,        \
      nullptr)                                                                                                         \
    X(KA_P2P_PSYS_KERNEL_ID_OFS_OFA_2_PPP, ka_p2p_ofs_ofa_2_ppp_ops, ka_p2p_ofs_ofa_2_ppp_has_params,                  \
      ka_p2p_ofs_ofa_2_ppp_is_enabled, ka_p2p_ofs_ofa_2_ppp_param_in_encode, ka_p2p_ofs_ofa_2_ppp_param_in_decode,     \
      nullptr)
#define KA_P2P_DECLARE_OFA_2_KERNEL(id, ops, has_params, is_enabled, param_in_encode, param_in_decode, fragment_param) \
    bool has_params(const ka_p2p_param_table *params, ka_p2p_kernel_id);                                               \
    bool is_enabled(const ka_p2p_param_table *params);                                                                 \
    ka_err param_in_encode(const ka_p2p_param_table *params, uint32_t section, void *destination, uint32_t size);      \
    ka_err param_in_decode(ka_p2p_param_table *params, uint32_t section, const void *source, uint32_t size);
KA_P2P_OFA_2_KERNELS(KA_P2P_DECLARE_OFA_2_KERNEL)
#undef KA_P2P_DECLARE_OFA_2_KERNEL
