// The gamma-star tone map's global tables (kernel 85, slot 75): the blend, shift and luma coefficients, the
// spatial weights, the similarity-weight mapping and the three chroma-control tables in one 200-byte section.
#include "p2p/ka_p2p_kernel_ids.h"
#include "p2p/kernels/ka_p2p_encoders.h"

namespace
{

constexpr uint8_t S = KA_P2P_FIELD_SIGNED, PI = KA_P2P_SECTION_PARAM_IN;

constexpr ka_p2p_field kTables[] = {
    {52, 0, 0, 8},
    {332, 0, 11, 2},
    {336, 0, 16, 5, S},
    ka_p2p_field_run(32, 1, 0, 9, 3, 4, S, 11),
    ka_p2p_field_run(44, 2, 0, 9, 2, 4, S, 11),
    ka_p2p_field_run(64, 3, 0, 6, 64, 4, 0, 8),
    ka_p2p_field_run(340, 19, 0, 12, 11, 4, 0, 16),
    ka_p2p_field_run(424, 25, 0, 14, 10, 4, S, 16),
    // The mapping's y values at the even bytes 120-138, then the chroma-control tables in 16 bits: x at 140,
    // the third table (record words 135-143) at 160 and the second (126-134) at 180.
    ka_p2p_field_run(384, 30, 0, 8, 10, 4, 0, 16),
    ka_p2p_field_u16_run(464, 70, 10),
    ka_p2p_field_u16_run(540, 80, 9),
    ka_p2p_field_u16_run(504, 90, 9),
};

} // namespace

const ka_p2p_section_layout ka_p2p_gammastar_sections[1] = {{PI, 0, 200, ka_p2p_fields_of(kTables)}};

KA_P2P_DEFINE_PARAM_IN_OPS(gammastar, KA_P2P_PSYS_KERNEL_ID_GAMMASTAR)
KA_P2P_DEFINE_CHECK(gammastar, KA_P2P_PSYS_KERNEL_ID_GAMMASTAR)
