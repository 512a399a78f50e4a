// The global tone map of the tone-curve unit (kernel 20, slot 6): switches, two limits and the tone-map tables.
// The second table is written only when its flag word is set; its decoder reads it whatever the flag says.
#include "p2p/ka_p2p_kernel_ids.h"
#include "p2p/kernels/ka_p2p_encoders.h"

namespace
{

constexpr ka_p2p_field kSwitches[] = {
    {0, 0, 0, 1}, {20, 0, 1, 1}, {1628, 0, 2, 1}, {4, 0, 3, 1}, {8, 0, 4, 2}, {12, 0, 8, 2}, {16, 0, 12, 2},
};

constexpr ka_p2p_field kLimits[] = {
    ka_p2p_field_ranged({84, 0, 0, 9}, 0, 385),
    ka_p2p_field_ranged({1644, 0, 16, 10}, 0, 513),
};

// The first 384 entries of the first table in pairs, its last entry, then the six segment words at byte 1,856.
constexpr ka_p2p_field kFirstTable[] = {
    ka_p2p_field_run(88, 0, 0, 15, 192, 8),
    ka_p2p_field_run(92, 0, 16, 15, 192, 8),
    {1624, 192, 0, 15},
    ka_p2p_field_run(24, 464, 0, 15, 5, 4),
    ka_p2p_field_ranged(ka_p2p_field_run(44, 464, 16, 4, 5, 4), 0, 8),
    ka_p2p_field_ranged(ka_p2p_field_run(64, 464, 20, 9, 5, 4), 0, 384),
    {1632, 469, 0, 15},
    ka_p2p_field_ranged({1636, 469, 16, 4}, 0, 7),
    ka_p2p_field_ranged({1640, 469, 20, 9}, 0, 512),
};

constexpr ka_p2p_field kSecondTable[] = {
    ka_p2p_field_run(1648, 200, 0, 15, 256, 8),
    ka_p2p_field_run(1652, 200, 16, 15, 256, 8),
    {3696, 456, 0, 15},
};

} // namespace

const ka_p2p_section_layout ka_p2p_gtc_gtm_sections[] = {
    {KA_P2P_SECTION_PARAM_IN, 0, 4, ka_p2p_fields_of(kSwitches)},
    {KA_P2P_SECTION_PARAM_IN, 1, 4, ka_p2p_fields_of(kLimits)},
    {KA_P2P_SECTION_PARAM_IN, 2, 1880, ka_p2p_fields_of(kFirstTable), ka_p2p_fields_of(kSecondTable), 1628},
};

KA_P2P_DEFINE_PARAM_IN_OPS(ka_p2p_gtc_gtm_param_in_encode, ka_p2p_gtc_gtm_param_in_decode,
                           KA_P2P_PSYS_KERNEL_ID_GTC_GTM)
KA_P2P_DEFINE_CHECK(ka_p2p_gtc_gtm_check_params, KA_P2P_PSYS_KERNEL_ID_GTC_GTM)
