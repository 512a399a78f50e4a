// Piecewise-linear decompanding (kernel 107, slot 66): three control words, then the three 64-entry tables as u16.
#include "p2p/ka_p2p_kernel_ids.h"
#include "p2p/kernels/ka_p2p_encoders.h"

namespace
{

constexpr ka_p2p_field kControl[] = {{0, 0, 0, 4}, ka_p2p_field_ranged({776, 1, 0, 5}, 0, 30), {772, 2, 0, 1}};

constexpr ka_p2p_field kTables[] = {
    ka_p2p_field_ranged(ka_p2p_field_u16_run(4, 0, 64), 0, 32767),
    ka_p2p_field_ranged(ka_p2p_field_u16_run(260, 64, 64), 0, 31),
    ka_p2p_field_ranged(ka_p2p_field_u16_run(516, 128, 64), 0, 32767),
};

} // namespace

const ka_p2p_section_layout ka_p2p_hdr_pwldecomp_1_sections[] = {
    {KA_P2P_SECTION_PARAM_IN, 0, 12, ka_p2p_fields_of(kControl)},
    {KA_P2P_SECTION_PARAM_IN, 1, 384, ka_p2p_fields_of(kTables)},
};

KA_P2P_DEFINE_PARAM_IN_OPS(ka_p2p_hdr_pwldecomp_1_param_in_encode, ka_p2p_hdr_pwldecomp_1_param_in_decode,
                           KA_P2P_PSYS_KERNEL_ID_HDR_PWLDECOMP_1)
KA_P2P_DEFINE_CHECK(ka_p2p_hdr_pwldecomp_1_check_params, KA_P2P_PSYS_KERNEL_ID_HDR_PWLDECOMP_1)
