// The fixed-ratio downscalers of the input system, streams A and B: enable bit and 3-bit scale code.
#include "p2p/kernels/ka_p2p_kernel_table.h"

namespace
{

constexpr ka_p2p_field kParamIn[] = {{0, 0, 0, 1}, {4, 0, 1, 3}};

constexpr ka_p2p_section_layout kSections[] = {{KA_P2P_SECTION_PARAM_IN, 0, 4, ka_p2p_fields_of(kParamIn)}};

} // namespace

// Active while the enable word is 1.
const ka_p2p_kernel_body ka_p2p_sis_1_0_body = {kSections, 1, 0, 1};
