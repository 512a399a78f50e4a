// Constant tables of the library: kernel names, known parameter records, dependency lists.
#pragma once

#include "p2p/ka_p2p.h"

struct ka_p2p_param_entry
{
    uint32_t uuid;
    uint16_t slot;
    uint32_t payload_size;
};

// Kernel ids that share one list of dependency uuids.
struct ka_p2p_dependency_list
{
    int16_t kernels[14];
    uint8_t kernel_count;
    uint32_t uuids[KA_P2P_MAX_DEPENDENCIES];
    uint8_t uuid_count;
};

inline constexpr uint32_t KA_P2P_N_DEPENDENCY_LISTS = 170;
// The platform-5 slot of the crop record that other platforms keep in slot 95.
inline constexpr uint32_t KA_P2P_STRM_CROP_PSA_UUID = 45913;
inline constexpr uint16_t KA_P2P_STRM_CROP_PSA_SLOT_V5 = 136;
inline constexpr uint16_t KA_P2P_STRM_CROP_PSA_SLOT = 95;

extern const char *const ka_p2p_kernel_names[KA_P2P_N_KERNELS];
extern const ka_p2p_param_entry ka_p2p_param_entries[KA_P2P_N_PARAM_UUIDS];
extern const ka_p2p_dependency_list ka_p2p_dependency_lists[KA_P2P_N_DEPENDENCY_LISTS];
