// Input linearisation of the three ISA inputs: a 256-entry table as 16-bit halves, a signed 16-bit control value,
// and a control word of a flag, the bypass bit and a signed 4-bit value.
#include "p2p/kernels/ka_p2p_kernel_table.h"

namespace
{

constexpr ka_p2p_field kParamIn[] = {
    ka_p2p_field_u16_run(0, 0, 256),
    ka_p2p_field_u16(1024, 256, KA_P2P_FIELD_SIGNED),
    {1028, 129, 0, 1},
    {1036, 129, 1, 1},
    {1032, 129, 4, 4, KA_P2P_FIELD_SIGNED},
};

constexpr ka_p2p_section_layout kSections[] = {{KA_P2P_SECTION_PARAM_IN, 0, 520, ka_p2p_fields_of(kParamIn)}};

} // namespace

// Active while the bypass word is 0.
const ka_p2p_kernel_body ka_p2p_inl_abc_body = {kSections, 1, 1036, 0};
