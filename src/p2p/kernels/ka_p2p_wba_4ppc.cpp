// White balance of the input system (kernel 173, slot 0: either white-balance record): eight 16-bit gains, the
// control value, sixteen 3-bit configuration values and the enable bit, which is the negated bypass flag.
#include "p2p/kernels/ka_p2p_kernel_table.h"

namespace
{

constexpr ka_p2p_field kParamIn[] = {
    ka_p2p_field_u16_run(4, 0, 8),
    {36, 4, 0, 2},
    ka_p2p_field_run(40, 5, 0, 3, 8, 4, 0, 4),
    ka_p2p_field_run(72, 6, 0, 3, 8, 4, 0, 4),
    {0, 7, 0, 1, KA_P2P_FIELD_NEGATED},
};

constexpr ka_p2p_section_layout kSections[] = {{KA_P2P_SECTION_PARAM_IN, 0, 32, ka_p2p_fields_of(kParamIn)}};

} // namespace

// Active while the bypass flag is 0.
const ka_p2p_kernel_body ka_p2p_wba_4ppc_body = {kSections, 1, 0, 0};
