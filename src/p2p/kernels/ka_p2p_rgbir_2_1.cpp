// RGB-IR 2.1 of the input system (kernel 280, slot 173): a block of scalar controls, and the tables laid out in
// rows of 32 u16 slots. Every record word goes to exactly one place. The four signed tables hold 4 x 4 groups
// each; a group's four members sit in neighbouring slots, the group index picks the half row and the row pair.
#include "p2p/ka_p2p_kernel_ids.h"
#include "p2p/kernels/ka_p2p_encoders.h"
#include "p2p/kernels/ka_p2p_field_rows.h"

namespace
{

constexpr uint8_t S = KA_P2P_FIELD_SIGNED;

constexpr ka_p2p_unit_run kControlRuns[] = {
    {0, 1, 1, 8, 0, 0},      // bypass
    {2, 2, 2, 16, 0, 84},    //
    {6, 4, 2, 16, 0, 92},    //
    {14, 2, 1, 8, S, 108},   //
    {16, 2, 1, 8, 0, 1268},  //
    {18, 2, 2, 16, S, 1276}, //
    {22, 2, 2, 16, 0, 1284}, //
    {26, 1, 1, 8, 0, 1292},  //
    {28, 2, 2, 16, 0, 2532}, //
    {32, 1, 1, 8, 0, 2552},  //
    {33, 1, 1, 8, 0, 2620},  //
    {34, 2, 2, 16, 0, 3648}, //
    {38, 7, 1, 8, 0, 3656},  //
    {46, 1, 2, 16, 0, 3684}, //
    {48, 3, 2, 16, 0, 3708}, //
};
constexpr auto kControls = ka_p2p_rows_of(kControlRuns);

// Where value k of group (a, p) of a signed table goes: the row and the slot of p = 0 (p adds to the slot).
struct placement
{
    uint16_t row;
    uint16_t slot;
};

struct signed_table
{
    uint32_t first_word;
    uint32_t values; // per group
    placement (*place)(uint32_t a, uint32_t k);
};

constexpr placement table_a(uint32_t a, uint32_t k)
{
    if (k == 8)
        return {static_cast<uint16_t>(6 + (a >> 1)), static_cast<uint16_t>(16 * (a & 1) + 12)};
    return {static_cast<uint16_t>(2 + (a >> 1) + 2 * (k >> 2)), static_cast<uint16_t>(16 * (a & 1) + 4 * (k & 3))};
}

constexpr placement table_b(uint32_t a, uint32_t k)
{
    return {static_cast<uint16_t>(9 + (a >> 1) + 2 * (k & 1)), static_cast<uint16_t>(16 * (a & 1) + 4 * (k >> 1))};
}

constexpr placement table_c(uint32_t a, uint32_t k)
{
    if (k >= 8)
        return {static_cast<uint16_t>(23 + (a >> 1)), static_cast<uint16_t>(16 * (a & 1) + 4 * (k - 8))};
    return {static_cast<uint16_t>(19 + (a >> 1) + 2 * (k & 1)), static_cast<uint16_t>(16 * (a & 1) + 4 * (k >> 1))};
}

constexpr placement table_d(uint32_t a, uint32_t k)
{
    return {static_cast<uint16_t>(25 + (a >> 1) + 2 * (k & 1) + 4 * (k >> 3)),
            static_cast<uint16_t>(16 * (a & 1) + 4 * ((k >> 1) & 3))};
}

constexpr signed_table kSignedTables[] = {{29, 9, table_a}, {189, 8, table_b}, {441, 12, table_c}, {656, 16, table_d}};

constexpr ka_p2p_row_run kPlainRuns[] = {
    {4, 0, 0, 20, 8},         // twenty small values
    {1296, 1, 0, 6},          // first triples
    {1320, 1, 6, 6, 8},       //
    {1344, 1, 12, 3},         //
    {2540, 1, 15, 3},         //
    {692, 8, 0, 16, 8},       // sixteen small values
    {1356, 13, 0, 12},        // groups 0-2: twelve values,
    {1492, 14, 0, 12},        //
    {1628, 15, 0, 12},        //
    {1404, 16, 0, 11, 16, S}, // eleven signed values,
    {1540, 17, 0, 11, 16, S}, //
    {1676, 18, 0, 11, 16, S}, //
    {1448, 16, 16, 11},       // eleven values
    {1584, 17, 16, 11},       //
    {1720, 18, 16, 11},       //
    {2556, 33, 0, 16},        //
    {3688, 34, 0, 5},         //
    {3720, 35, 0, 170},       // three lookup tables of 170 entries
    {4400, 41, 0, 170},       //
    {5080, 47, 0, 170},       //
};

constexpr size_t kSignedRuns = 16 * (9 + 8 + 12 + 16) / 4;

constexpr auto kTableRuns = [] {
    std::array<ka_p2p_row_run, std::size(kPlainRuns) + kSignedRuns> runs{};
    size_t n = 0;
    for (const ka_p2p_row_run &r : kPlainRuns)
        runs[n++] = r;
    // One run per (table, a, k) over the four p, whose words lie `values` words apart.
    for (const signed_table &t : kSignedTables)
        for (uint32_t a = 0; a < 4; ++a)
            for (uint32_t k = 0; k < t.values; ++k)
            {
                const placement at = t.place(a, k);
                runs[n++] = {4 * (t.first_word + 4 * t.values * a + k), at.row, at.slot, 4, 8, S,
                             static_cast<uint16_t>(4 * t.values)};
            }
    return runs;
}();
constexpr auto kTables = ka_p2p_row_table<kTableRuns>();

// The ranges a valid record keeps its words in (word 929 takes any value).
constexpr ka_p2p_field kChecks[] = {
    ka_p2p_field_check_run(0, 0, 0, 1),           ka_p2p_field_check_run(4, 64, 0, 3),
    ka_p2p_field_check_run(68, 80, 0, 2),         ka_p2p_field_check_run(84, 88, 0, 32767),
    ka_p2p_field_check_run(92, 104, 1, 32767),    ka_p2p_field_check_run(108, 108, -1, 2),
    ka_p2p_field_check_run(112, 112, -1, 15),     ka_p2p_field_check_run(116, 688, -1, 7),
    ka_p2p_field_check_run(692, 752, 0, 14),      ka_p2p_field_check_run(756, 1264, -2, 2),
    ka_p2p_field_check_run(1268, 1272, 0, 1),     ka_p2p_field_check_run(1276, 1280, -8192, 8191),
    ka_p2p_field_check_run(1284, 1288, 0, 0),     ka_p2p_field_check_run(1292, 1292, 0, 1),
    ka_p2p_field_check_run(1296, 1304, 0, 16384), ka_p2p_field_check_run(1308, 1316, 0, 256),
    ka_p2p_field_check_run(1320, 1340, 0, 255),   ka_p2p_field_check_run(1344, 1352, 0, 256),
    ka_p2p_field_check_run(1356, 1400, 0, 4096),  ka_p2p_field_check_run(1404, 1444, -4096, 0),
    ka_p2p_field_check_run(1448, 1488, 0, 256),   ka_p2p_field_check_run(1492, 1536, 0, 4096),
    ka_p2p_field_check_run(1540, 1580, -4096, 0), ka_p2p_field_check_run(1584, 1624, 0, 256),
    ka_p2p_field_check_run(1628, 1672, 0, 4096),  ka_p2p_field_check_run(1676, 1716, -4096, 0),
    ka_p2p_field_check_run(1720, 1760, 0, 256),   ka_p2p_field_check_run(1764, 2528, -4, 4),
    ka_p2p_field_check_run(2532, 2548, 1, 65535), ka_p2p_field_check_run(2552, 2552, 0, 8),
    ka_p2p_field_check_run(2556, 2616, 0, 32767), ka_p2p_field_check_run(2620, 2620, 0, 1),
    ka_p2p_field_check_run(2624, 3644, -4, 4),    ka_p2p_field_check_run(3648, 3652, 0, 4095),
    ka_p2p_field_check_run(3656, 3664, 0, 1),     ka_p2p_field_check_run(3668, 3668, 3, 8),
    ka_p2p_field_check_run(3672, 3672, 0, 1),     ka_p2p_field_check_run(3676, 3676, 0, 15),
    ka_p2p_field_check_run(3680, 3680, 0, 8),     ka_p2p_field_check_run(3684, 3684, 0, 2047),
    ka_p2p_field_check_run(3688, 3704, 1, 32767), ka_p2p_field_check_run(3708, 3708, 1, 15),
    ka_p2p_field_check_run(3712, 3712, 1, 1024),  ka_p2p_field_check_run(3720, 5756, 0, 3267),
};

} // namespace

ka_err ka_p2p_rgbir_2_1_check_params(const uint8_t *payload)
{
    return ka_p2p_fields_check(ka_p2p_fields_of(kChecks), payload, ka_p2p_slot_payload_size(173));
}

const ka_p2p_section_layout ka_p2p_rgbir_2_1_sections[] = {
    {KA_P2P_SECTION_PARAM_IN, 0, 54, ka_p2p_fields_of(kControls)},
    {KA_P2P_SECTION_PARAM_IN, 1, 3348, ka_p2p_fields_of(kTables)},
};

KA_P2P_DEFINE_PARAM_IN_OPS(ka_p2p_rgbir_2_1_param_in_encode, ka_p2p_rgbir_2_1_param_in_decode,
                           KA_P2P_ISYS_KERNEL_ID_RGBIR_2_1)
