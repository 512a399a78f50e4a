// HDR linearisation, instances A, B and C: eight 512-entry tables in table order, then per table five signed
// values, five 4-bit and six 10-bit values, and sixteen 3-bit values, in one 8,564-byte section.
#include "p2p/kernels/ka_p2p_kernel_table.h"

namespace
{

constexpr ka_p2p_field kParamIn[] = {
    ka_p2p_field_u16_run(516, 0, 8 * 512),
    {0, 2048, 0, 1},
    ka_p2p_field_run(4, 2049, 0, 16, 40, 4, KA_P2P_FIELD_SIGNED, 64),
    ka_p2p_field_run(164, 2049, 16, 4, 40, 4, 0, 64),
    ka_p2p_field_run(324, 2050, 0, 10, 40, 4, 0, 64),
    ka_p2p_field_run(484, 2129, 0, 10, 8, 4),
    ka_p2p_field_run(16900, 2137, 0, 3, 16, 4, 0, 8),
};

constexpr ka_p2p_section_layout kSections[] = {{KA_P2P_SECTION_PARAM_IN, 0, 8564, ka_p2p_fields_of(kParamIn)}};

} // namespace

// Active while the enable word is 1.
const ka_p2p_kernel_body ka_p2p_pcnl_hdr_body = {kSections, 1, 0, 1};
