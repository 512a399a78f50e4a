// Square-root companding, third generation (kernel 270, slot 70): five u16 of controls, then the three tables as
// u16, the 31-bit tables A and C split into their low and high halves.
#include "p2p/ka_p2p_kernel_ids.h"
#include "p2p/kernels/ka_p2p_encoders.h"

namespace
{

constexpr ka_p2p_field kControl[] = {
    ka_p2p_field_ranged(ka_p2p_field_u16(0, 0), 0, 1),
    ka_p2p_field_ranged(ka_p2p_field_u16(1540, 1), 0, 31),
    ka_p2p_field_ranged({1548, 1, 0, 32}, 0, INT32_MAX),
    ka_p2p_field_ranged(ka_p2p_field_u16(1544, 4), 0, 31),
};

constexpr ka_p2p_field kTables[] = {
    ka_p2p_field_ranged(ka_p2p_field_u16_run(4, 0, 128), 0, INT32_MAX),
    ka_p2p_field_u16_run(4, 128, 128, 0, 16),
    ka_p2p_field_ranged(ka_p2p_field_u16_run(516, 256, 128), 0, 32767),
    ka_p2p_field_ranged(ka_p2p_field_u16_run(1028, 384, 128), 0, INT32_MAX),
    ka_p2p_field_u16_run(1028, 512, 128, 0, 16),
};

} // namespace

const ka_p2p_section_layout ka_p2p_hdr_sqrtcomp_3_sections[] = {
    {KA_P2P_SECTION_PARAM_IN, 0, 10, ka_p2p_fields_of(kControl)},
    {KA_P2P_SECTION_PARAM_IN, 1, 1280, ka_p2p_fields_of(kTables)},
};

KA_P2P_DEFINE_PARAM_IN_OPS(ka_p2p_hdr_sqrtcomp_3_param_in_encode, ka_p2p_hdr_sqrtcomp_3_param_in_decode,
                           KA_P2P_PSYS_KERNEL_ID_HDR_SQRTCOMP_3)
KA_P2P_DEFINE_CHECK(ka_p2p_hdr_sqrtcomp_3_check_params, KA_P2P_PSYS_KERNEL_ID_HDR_SQRTCOMP_3)
