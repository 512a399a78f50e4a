// The HDR stitch (kernel 245, slot 156): 37 settings as u16, signed ones in two's complement.
#include "p2p/ka_p2p_kernel_ids.h"
#include "p2p/kernels/ka_p2p_encoders.h"

namespace
{

constexpr uint8_t S = KA_P2P_FIELD_SIGNED;

constexpr ka_p2p_field u16(uint32_t payload, uint32_t index, int64_t min, int64_t max, uint8_t flags = 0)
{
    return ka_p2p_field_ranged(ka_p2p_field_u16(payload, index, flags), min, max);
}

constexpr ka_p2p_field kSettings[] = {
    ka_p2p_field_ranged(ka_p2p_field_u16_run(52, 0, 8, S), 1, 32767),
    ka_p2p_field_ranged(ka_p2p_field_u16_run(84, 8, 8, S), 0, 32767),
    ka_p2p_field_ranged(ka_p2p_field_u16_run(116, 16, 4, S), -32767, 32767),
    u16(0, 20, -32768, 32767, S),
    u16(4, 21, 1, 8192),
    u16(12, 22, 0, 1024),
    u16(8, 23, -3, 10, S),
    u16(16, 24, 1, 7),
    u16(20, 25, 1024, 9216),
    u16(24, 26, 0, 32000),
    u16(28, 27, 1, 5),
    u16(32, 28, 2048, 17408),
    u16(36, 29, 0, 32767),
    u16(40, 30, 0, 128),
    u16(132, 31, 0, 32767),
    u16(44, 32, 1, 32767),
    u16(48, 33, 0, 14),
    u16(136, 34, 0, 1279, S),
    u16(140, 35, 0, 8, S),
    u16(144, 36, 0, 16, S),
};

} // namespace

const ka_p2p_section_layout ka_p2p_stitch_sections[] = {
    {KA_P2P_SECTION_PARAM_IN, 0, 74, ka_p2p_fields_of(kSettings)},
};

KA_P2P_DEFINE_PARAM_IN_OPS(ka_p2p_stitch_param_in_encode, ka_p2p_stitch_param_in_decode, KA_P2P_PSYS_KERNEL_ID_STITCH)
KA_P2P_DEFINE_CHECK(ka_p2p_stitch_check_params, KA_P2P_PSYS_KERNEL_ID_STITCH)
