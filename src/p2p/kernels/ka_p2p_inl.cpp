// INL (kernel 0, slot 16): a control word and the 257-entry linearisation curve as u16.
#include "p2p/ka_p2p_kernel_ids.h"
#include "p2p/kernels/ka_p2p_encoders.h"

namespace
{

constexpr ka_p2p_kernel_id kId = KA_P2P_ISYS_KERNEL_ID_INL;

constexpr ka_p2p_field kControl[] = {
    {1028, 0, 0, 1},
    {1036, 0, 1, 1},
    {1032, 0, 4, 4, KA_P2P_FIELD_SIGNED},
};

// Bytes 514-515 are padding of the firmware's table and stay as handed over.
constexpr ka_p2p_field kCurve[] = {
    ka_p2p_field_u16_run(0, 0, 257),
};

} // namespace

const ka_p2p_field ka_p2p_inl_checks[] = {
    ka_p2p_field_check_run(0, 1024, 0, 32768),
    ka_p2p_field_check_run(1028, 1028, 0, 1),
    ka_p2p_field_check_run(1032, 1032, -3, 7),
    ka_p2p_field_check_run(1036, 1036, 0, 1),
};

const ka_p2p_section_layout ka_p2p_inl_sections[] = {
    {KA_P2P_SECTION_PARAM_IN, 0, 4, ka_p2p_fields_of(kControl)},
    {KA_P2P_SECTION_PARAM_IN, 1, 516, ka_p2p_fields_of(kCurve)},
};

KA_P2P_DEFINE_PARAM_IN_OPS(ka_p2p_inl_param_in_encode, ka_p2p_inl_param_in_decode, kId)
KA_P2P_DEFINE_CHECK(ka_p2p_inl_check_params, kId)
