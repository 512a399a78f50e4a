// The hue-sector colour kernel of the ACM unit (kernel 49, slot 12): its switches, then the sector tables and the
// 24 per-sector matrices, runs of words that repeat one layout.
#include "p2p/ka_p2p_kernel_ids.h"
#include "p2p/kernels/ka_p2p_encoders.h"

#include <cstring>

namespace
{

constexpr uint8_t S = KA_P2P_FIELD_SIGNED;
constexpr ka_p2p_kernel_id kId = KA_P2P_PSYS_KERNEL_ID_ACM_ACM;

// Bits do not follow record order: bits 1 and 2 come from bytes 16 and 20, bits 3 to 5 from bytes
// 4, 8 and 12. Byte 0 is the bypass word read by ka_p2p_acm_check_params; its bit is negated, so a
// kernel that is not bypassed sends 1.
constexpr ka_p2p_field kSwitches[] = {
    ka_p2p_field_ranged({0, 0, 0, 1, KA_P2P_FIELD_NEGATED}, 0, 1),
    {16, 0, 1, 1},
    {20, 0, 2, 1},
    {4, 0, 3, 1},
    {8, 0, 4, 1},
    {12, 0, 5, 1},
    ka_p2p_field_ranged({24, 0, 10, 5}, 1, 24), // hue sectors
    {1896, 0, 15, 1},
};

constexpr ka_p2p_field signed_run(uint32_t payload, uint32_t word, uint8_t low, uint8_t width, uint16_t count,
                                  uint16_t step, int64_t limit)
{
    // The range is symmetric, so with 14 bits and a limit of 8191 the value -8192 is out of range
    // although 14 signed bits can hold it.
    return ka_p2p_field_ranged(ka_p2p_field_run(payload, word, low, width, count, step, S), -limit, limit);
}

// Two runs with a payload step of 8 interleave: bytes 28, 36, 44, 52 fill the low halves of words
// 0 to 3 and bytes 32, 40, 48, 56 the high halves. The matrices take 2 x 108 = 216 coefficients,
// nine for each of 24 sectors, in words 38 to 145.
constexpr ka_p2p_field kTables[] = {
    ka_p2p_field_run(28, 0, 0, 12, 4, 8),
    ka_p2p_field_run(32, 0, 16, 12, 4, 8),
    {60, 4, 0, 12},
    signed_run(64, 5, 0, 14, 4, 8, 8191),
    signed_run(68, 5, 16, 14, 4, 8, 8191),
    ka_p2p_field_run(96, 9, 0, 12, 4, 8),
    ka_p2p_field_run(100, 9, 16, 12, 4, 8),
    {128, 13, 0, 12},
    signed_run(132, 14, 0, 14, 4, 8, 8191),
    signed_run(136, 14, 16, 14, 4, 8, 8191),
    ka_p2p_field_ranged({1224, 18, 0, 13, S}, -8191, 8191),
    ka_p2p_field_ranged({1228, 18, 16, 13, S}, -8191, 8191),
    ka_p2p_field_ranged({1232, 19, 0, 13, S}, -8191, 8191),
    {1236, 20, 0, 8},
    {1240, 20, 12, 8},
    {1244, 20, 24, 8},
    ka_p2p_field_ranged(ka_p2p_field_run(1028, 21, 0, 14, 12, 8), 0, 12288),
    ka_p2p_field_ranged(ka_p2p_field_run(1032, 21, 16, 14, 12, 8), 0, 12288),
    // Sector indexes, six per word.
    ka_p2p_field_ranged(ka_p2p_field_run(1124, 33, 0, 5, 4, 24), 0, 23),
    ka_p2p_field_ranged(ka_p2p_field_run(1128, 33, 5, 5, 4, 24), 0, 23),
    ka_p2p_field_ranged(ka_p2p_field_run(1132, 33, 10, 5, 4, 24), 0, 23),
    ka_p2p_field_ranged(ka_p2p_field_run(1136, 33, 15, 5, 4, 24), 0, 23),
    ka_p2p_field_ranged(ka_p2p_field_run(1140, 33, 20, 5, 4, 24), 0, 23),
    ka_p2p_field_ranged(ka_p2p_field_run(1144, 33, 25, 5, 4, 24), 0, 23),
    ka_p2p_field_ranged({1220, 37, 0, 5}, 0, 23),
    // The 24 sector matrices, two coefficients per word.
    ka_p2p_field_run(164, 38, 0, 14, 108, 8, S),
    ka_p2p_field_run(168, 38, 16, 14, 108, 8, S),
    ka_p2p_field_run(1248, 146, 0, 9, 27, 12),
    ka_p2p_field_run(1252, 146, 10, 9, 27, 12),
    ka_p2p_field_run(1256, 146, 20, 9, 27, 12),
    ka_p2p_field_run(1572, 173, 0, 13, 40, 8, S),
    ka_p2p_field_run(1576, 173, 16, 13, 40, 8, S),
    {1892, 213, 0, 13, S},
};

} // namespace

// Sizes are in bytes and must cover the last word used: kTables ends in word 213, so 214 x 4 =
// 856.
const ka_p2p_section_layout ka_p2p_acm_sections[] = {
    {KA_P2P_SECTION_PARAM_IN, 0, 4, ka_p2p_fields_of(kSwitches)},
    {KA_P2P_SECTION_PARAM_IN, 1, 856, ka_p2p_fields_of(kTables)},
};

KA_P2P_DEFINE_PARAM_IN_OPS(ka_p2p_acm_param_in_encode, ka_p2p_acm_param_in_decode, kId)

// A bypassed kernel carries no tables worth checking.
ka_err ka_p2p_acm_check_params(const uint8_t *payload)
{
    if (!payload)
        return ka_err_argument;
    // The payload is a byte pointer, so the word is copied out instead of being read through a
    // cast, which would assume alignment.
    uint32_t bypass;
    std::memcpy(&bypass, payload, 4);
    if (bypass > 1)
        return ka_err_argument;
    // With bypass at 1 even the sector count in kSwitches goes unchecked.
    return bypass != 0 ? ka_err_none : ka_p2p_module_check_params(kId, payload);
}
