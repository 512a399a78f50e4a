// LCA 1.0.2 (kernel 184) from `lca_1_0` (slot 82, 5,632 bytes): a control section, a head with two blocks of 46
// values, four 324-word tables, and a program word per fragment with the fragment's position relative to the
// correction centre (the record's own position for the first fragment).
#include "p2p/ka_p2p_kernel_ids.h"
#include "p2p/kernels/ka_p2p_field_rows.h"
#include "p2p/kernels/ka_p2p_record_kernels.h"

#include <cstring>

namespace
{

constexpr uint8_t S = KA_P2P_FIELD_SIGNED;
constexpr uint16_t kLcaSlot = 82;

constexpr ka_p2p_field kControl[] = {
    {8, 0, 0, 1},   {4, 0, 8, 1},    {0, 0, 16, 1},   {12, 1, 0, 2},    {16, 1, 8, 2},    {20, 1, 16, 2},
    {24, 1, 24, 2}, {5620, 2, 0, 7}, {5604, 2, 8, 1}, {5608, 2, 16, 5}, {5612, 2, 24, 3},
};

constexpr ka_p2p_unit_run kHeadRuns[] = {
    {0, 1, 1, 3, 0, 5616},     {1, 2, 1, 3, 0, 5624},     {4, 2, 2, 13, 0, 36},     {8, 2, 1, 4, 0, 44},
    {12, 16, 2, 14, 0, 5236},  {44, 15, 2, 13, 0, 5300},  {76, 15, 2, 13, S, 5360}, {108, 16, 2, 14, 0, 5420},
    {140, 15, 2, 13, 0, 5484}, {172, 15, 2, 13, S, 5544},
};
constexpr auto kHead = ka_p2p_rows_of(kHeadRuns);

// Table t: 324 words, the low 12 bits of each, from byte 52 + 1296 t.
constexpr ka_p2p_field table(uint32_t t)
{
    return ka_p2p_field_run(52 + 1296 * t, 0, 0, 12, 324, 4);
}
constexpr ka_p2p_field kTables[4][1] = {{table(0)}, {table(1)}, {table(2)}, {table(3)}};

enum : uint32_t
{
    kX,
    kY,
};

// The decoder keeps what the word holds as the first fragment's position.
constexpr ka_p2p_field kProgram[] = {
    ka_p2p_field_computed(kX, 0, 0, 14, 28, S),
    ka_p2p_field_computed(kY, 0, 16, 14, 32, S),
};

uint32_t u32_at(const uint8_t *p, uint32_t at)
{
    uint32_t v;
    std::memcpy(&v, p + at, sizeof v);
    return v;
}

// The first fragment takes the record's position; a later one its start less the record's centre.
ka_err lca_program_values(const uint8_t *const *records, const ka_p2p_fragment_desc &fragment, uint32_t fragment_index,
                          uint32_t *values)
{
    const uint8_t *p = records[0];
    if (fragment_index == 0)
    {
        values[kX] = u32_at(p, 28);
        values[kY] = u32_at(p, 32);
    }
    else
    {
        values[kX] = fragment.x - u32_at(p, 36);
        values[kY] = fragment.y - u32_at(p, 40);
    }
    return ka_err_none;
}

constexpr ka_p2p_record_part kControlParts[] = {{0, ka_p2p_fields_of(kControl)}};
constexpr ka_p2p_record_part kHeadParts[] = {{0, ka_p2p_fields_of(kHead)}};
constexpr ka_p2p_record_part kTableParts[4][1] = {{{0, ka_p2p_fields_of(kTables[0])}},
                                                  {{0, ka_p2p_fields_of(kTables[1])}},
                                                  {{0, ka_p2p_fields_of(kTables[2])}},
                                                  {{0, ka_p2p_fields_of(kTables[3])}}};
constexpr ka_p2p_record_part kProgramParts[] = {{0, ka_p2p_fields_of(kProgram)}};

constexpr ka_p2p_record_section kParamIn[] = {
    ka_p2p_record_section_of(12, kControlParts),    ka_p2p_record_section_of(204, kHeadParts),
    ka_p2p_record_section_of(1296, kTableParts[0]), ka_p2p_record_section_of(1296, kTableParts[1]),
    ka_p2p_record_section_of(1296, kTableParts[2]), ka_p2p_record_section_of(1296, kTableParts[3]),
};
constexpr ka_p2p_record_section kProgramSections[] = {ka_p2p_record_section_of(4, kProgramParts, lca_program_values)};

} // namespace

// Active while the bypass word at byte 8 is 0.
constexpr ka_p2p_record_kernel ka_p2p_lca_1_0_2_kernel = {
    .record_count = 1,
    .slots = {kLcaSlot},
    .active = KA_P2P_ACTIVE_WHEN_EQUAL,
    .active_slot = kLcaSlot,
    .active_offset = 8,
    .active_value = 0,
    .param_in = kParamIn,
    .param_in_count = 6,
    .program = kProgramSections,
    .program_count = 1,
};

KA_P2P_DEFINE_RECORD_KERNEL_OPS(ka_p2p_lca_1_0_2_ops, ka_p2p_lca_1_0_2_kernel, ka_p2p_lca_1_0_2_has_params,
                                ka_p2p_lca_1_0_2_is_enabled, ka_p2p_lca_1_0_2_param_in_encode,
                                ka_p2p_lca_1_0_2_param_in_decode, ka_p2p_lca_1_0_2_program_encode,
                                ka_p2p_lca_1_0_2_program_decode)
