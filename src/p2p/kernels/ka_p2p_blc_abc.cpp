// Black level of the three ISA inputs: a control word from the kernel's own record and the grid-based record
// that all three share, and a table of sixteen 16-bit values.
#include "p2p/kernels/ka_p2p_kernel_table.h"

#include "p2p/ka_p2p_kernel_ids.h"

#include <cstring>

namespace
{

// The grid-based correction's record and the word of it these kernels read: its bypass value (0: active).
constexpr uint32_t GRID_BASED_SLOT = 4;
constexpr uint32_t GRID_BASED_BYPASS = 262172;
constexpr uint32_t GRID_BIT = 1u << 8, BLC_BIT = 1u << 9, ANY_BIT = 1u << 10;

constexpr ka_p2p_field kControl[] = {
    ka_p2p_field_constant(0, 0, 8, 0),
    {4, 0, 9, 1, KA_P2P_FIELD_NEGATED},
    {0, 0, 16, 2},
    ka_p2p_field_constant(0, 20, 2, 0),
};
constexpr ka_p2p_field kTable[] = {ka_p2p_field_u16_run(12, 0, 16)};

constexpr ka_p2p_section_layout kSections[] = {
    {KA_P2P_SECTION_PARAM_IN, 0, 4, ka_p2p_fields_of(kControl)},
    {KA_P2P_SECTION_PARAM_IN, 1, 32, ka_p2p_fields_of(kTable)},
};

uint32_t word_at(const uint8_t *bytes, uint32_t at)
{
    uint32_t v;
    std::memcpy(&v, bytes + at, sizeof v);
    return v;
}

// The grid-based record is not among what the kernel needs to run: without it the grid-based correction counts as
// off.
void encode_control(const ka_p2p_param_table *params, const ka_p2p_registered_kernel &, uint32_t section,
                    uint8_t *destination)
{
    if (section != 0)
        return;
    const uint8_t *grid = params->slots[GRID_BASED_SLOT];
    uint32_t word = word_at(destination, 0) & ~(GRID_BIT | ANY_BIT);
    if (grid && word_at(grid, GRID_BASED_BYPASS) == 0)
        word |= GRID_BIT;
    if (word & (GRID_BIT | BLC_BIT))
        word |= ANY_BIT;
    std::memcpy(destination, &word, sizeof word);
}

void decode_control(ka_p2p_param_table *params, const ka_p2p_registered_kernel &, uint32_t section,
                    const uint8_t *source)
{
    uint8_t *grid = const_cast<uint8_t *>(params->slots[GRID_BASED_SLOT]);
    if (section != 0 || !grid)
        return;
    const uint32_t word = word_at(source, 0);
    const uint32_t bypass = (word & GRID_BIT) ? 0 : 1, mode = (word >> 16) & 3;
    std::memcpy(grid + GRID_BASED_BYPASS, &bypass, sizeof bypass);
    std::memcpy(grid, &mode, sizeof mode);
}

} // namespace

// Active while the BLC record's bypass word (byte 4) is 0.
const ka_p2p_kernel_body ka_p2p_blc_abc_body = {kSections, 2, 4, 0, encode_control, decode_control};

namespace
{

// A's row, the three rows sharing the body, and a parameter table holding the two records in its slots.
const ka_p2p_registered_kernel *records_in_table(const uint8_t *blc, const uint8_t *grid_based,
                                                 ka_p2p_param_table *params)
{
    const ka_p2p_registered_kernel *a = ka_p2p_find_registered_kernel(KA_P2P_ISA_KERNEL_ID_BLC_A);
    if (a)
    {
        params->slots[a->slot] = blc;
        params->slots[GRID_BASED_SLOT] = grid_based;
    }
    return a;
}

} // namespace

// The three kernels' sections from the two records given: each kernel's encoder passes its own BLC record and the
// grid-based one.
ka_err ka_p2p_blc_encode_sections(const uint8_t *blc, const uint8_t *grid_based, uint32_t section, void *destination,
                                  uint32_t size)
{
    ka_p2p_param_table params{};
    const ka_p2p_registered_kernel *a = records_in_table(blc, grid_based, &params);
    return a ? ka_p2p_registered_param_in_encode(&params, *a, section, destination, size) : ka_err_not_found;
}

ka_err ka_p2p_blc_decode_sections(uint32_t section, const void *source, uint32_t size, uint8_t *blc,
                                  uint8_t *grid_based)
{
    ka_p2p_param_table params{};
    const ka_p2p_registered_kernel *a = records_in_table(blc, grid_based, &params);
    return a ? ka_p2p_registered_param_in_decode(&params, *a, section, source, size) : ka_err_not_found;
}
