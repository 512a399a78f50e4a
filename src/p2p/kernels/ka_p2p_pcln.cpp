// PCLN (kernel 5, slot 5): the mode word and sixteen 65-entry curves interleaved for the firmware. Table t is role
// q = t mod 4 of group g = t div 4: even entries fill words 0-255, odd entries words 256-511 and the last entries
// words 512-519; roles 0 and 1 take the low halves, 2 and 3 the high halves, 1 and 3 the second 32 words of the
// group.
#include "p2p/ka_p2p_kernel_ids.h"
#include "p2p/kernels/ka_p2p_encoders.h"
#include "p2p/kernels/ka_p2p_field_rows.h"

namespace
{

constexpr ka_p2p_kernel_id kId = KA_P2P_ISYS_KERNEL_ID_PCLN;

constexpr ka_p2p_field kControl[] = {
    {4164, 0, 0, 1, KA_P2P_FIELD_NEGATED},
    {0, 0, 4, 2},
};

constexpr auto kTables = [] {
    std::array<ka_p2p_field, 48> rows{};
    for (uint32_t t = 0; t < 16; ++t)
    {
        const uint32_t g = t / 4, q = t % 4;
        const uint32_t base = 64 * g + (q % 2 ? 32 : 0);
        const uint8_t half = q < 2 ? 0 : 16;
        const uint32_t table = 4 + 260 * t;
        rows[3 * t] = ka_p2p_field_run(table, base, half, 16, 32, 8);
        rows[3 * t + 1] = ka_p2p_field_run(table + 4, 256 + base, half, 16, 32, 8);
        rows[3 * t + 2] = {table + 256, 512 + 2 * g + q % 2, half, 16};
    }
    return rows;
}();

} // namespace

const ka_p2p_field ka_p2p_pcln_checks[] = {
    ka_p2p_field_check_run(0, 0, 0, 2),
    ka_p2p_field_check_run(4164, 4164, 0, 1),
};

const ka_p2p_section_layout ka_p2p_pcln_sections[] = {
    {KA_P2P_SECTION_PARAM_IN, 0, 4, ka_p2p_fields_of(kControl)},
    {KA_P2P_SECTION_PARAM_IN, 1, 2080, ka_p2p_fields_of(kTables)},
};

KA_P2P_DEFINE_PARAM_IN_OPS(ka_p2p_pcln_param_in_encode, ka_p2p_pcln_param_in_decode, kId)
KA_P2P_DEFINE_CHECK(ka_p2p_pcln_check_params, kId)
