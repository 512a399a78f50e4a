// TNR5 25 (kernel 121, slot 74): 21 scalar controls and 512 table entries, each a u16 from one parameter word.
// Masked controls keep their low bits and leave the rest of their entry zero.
#include "p2p/ka_p2p_kernel_ids.h"
#include "p2p/kernels/ka_p2p_encoders.h"
#include "p2p/kernels/ka_p2p_field_rows.h"

namespace
{

constexpr uint8_t S = KA_P2P_FIELD_SIGNED;
constexpr ka_p2p_kernel_id kId = KA_P2P_PSYS_KERNEL_ID_TNR5_25;

struct control
{
    uint32_t payload;
    uint8_t bits;
    uint8_t flags;
};

// The order is the firmware's: entry 12 comes from +1832 and entries 13 and 14 take +2140 before +2136.
constexpr control kControls[] = {
    {0, 4, 0},    {4, 16, S},    {8, 16, S},    {1548, 16, S}, {1552, 16, S}, {1556, 16, S}, {1560, 16, S},
    {1564, 5, 0}, {1568, 5, 0},  {1828, 5, 0},  {1836, 16, S}, {1840, 16, S}, {1832, 5, 0},  {2140, 8, S},
    {2136, 8, S}, {1844, 16, S}, {1848, 16, S}, {2108, 16, S}, {2112, 16, S}, {2116, 16, S}, {2124, 16, S},
};

constexpr size_t kMasked = [] {
    size_t n = 0;
    for (const control &c : kControls)
        n += c.bits < 16;
    return n;
}();

constexpr auto kSection0 = [] {
    std::array<ka_p2p_field, std::size(kControls) + kMasked> rows{};
    size_t n = 0;
    for (uint32_t e = 0; e < std::size(kControls); ++e)
    {
        const control &c = kControls[e];
        const auto low = static_cast<uint8_t>(16 * (e % 2));
        rows[n++] = {c.payload, e / 2, low, c.bits, c.flags};
        if (c.bits < 16)
            rows[n++] =
                ka_p2p_field_constant(e / 2, static_cast<uint8_t>(low + c.bits), static_cast<uint8_t>(16 - c.bits), 0);
    }
    return rows;
}();

constexpr auto kSection1 = ka_p2p_rows_of({
    ka_p2p_u16_run{12, 0, 128},
    ka_p2p_u16_run{524, 128, 256, S},
    ka_p2p_u16_run{1572, 384, 64, S},
    ka_p2p_u16_run{1852, 448, 64},
});

} // namespace

const ka_p2p_field ka_p2p_tnr5_25_checks[] = {
    ka_p2p_field_check_run(0, 0, 0, 8),
    ka_p2p_field_check_run(4, 520, 0, 32767),
    ka_p2p_field_check_run(524, 1560, -32768, 32767),
    ka_p2p_field_check_run(1564, 1568, 1, 15),
    ka_p2p_field_check_run(1572, 1824, -32768, 32767),
    ka_p2p_field_check_run(1828, 1828, 1, 15),
    ka_p2p_field_check_run(1832, 1832, 0, 15),
    ka_p2p_field_check_run(1836, 2104, 0, 32767),
    ka_p2p_field_check_run(2108, 2124, 0, 32767),
    ka_p2p_field_check_run(2128, 2128, 0, 1),
    ka_p2p_field_check_run(2132, 2132, 0, 32767),
    ka_p2p_field_check_run(2136, 2140, -128, 127),
};

const ka_p2p_section_layout ka_p2p_tnr5_25_sections[] = {
    {KA_P2P_SECTION_PARAM_IN, 0, 42, ka_p2p_fields_of(kSection0)},
    {KA_P2P_SECTION_PARAM_IN, 1, 1024, ka_p2p_fields_of(kSection1)},
};

KA_P2P_DEFINE_PARAM_IN_OPS(ka_p2p_tnr5_25_param_in_encode, ka_p2p_tnr5_25_param_in_decode, kId)
KA_P2P_DEFINE_CHECK(ka_p2p_tnr5_25_check_params, kId)
