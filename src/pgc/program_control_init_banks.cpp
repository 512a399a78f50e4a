#include "pgc/program_control_init_banks.h"

#include "psys/psys_bytes.h"

#include <cstring>

using namespace ka_qmz_bytes;

namespace
{

struct bank_kind
{
    uint32_t limits[4];
    uint32_t base;
};
constexpr bank_kind kKinds[KA_QMZ_PROGRAM_CONTROL_INIT_BANK_KINDS] = {
    {{128, 256, 256, 128}, 0x190000}, {{128, 256, 256, 128}, 0x188000}, {{128, 256, 256, 128}, 0x180000},
    {{128, 256, 256, 128}, 0x160000}, {{2, 4, 4, 2}, 0x3024000},
};

bool accepts(uint32_t kind, uint32_t bank, uint32_t entry, const void *source, const uint8_t *destination)
{
    return source != nullptr && destination != nullptr && entry < ka_qmz_program_control_init_bank_limit(kind, bank);
}

// A full entry: the given words at their byte offsets, every other byte 0.
struct placed
{
    uint8_t offset;
    uint8_t word;
};
template <size_t N> int32_t write_full(const uint32_t *source, const placed (&map)[N], uint8_t *destination)
{
    std::memset(destination, 0, KA_QMZ_PROGRAM_CONTROL_INIT_FULL_ENTRY_SIZE);
    for (const placed &p : map)
        store<uint32_t>(destination, p.offset, source[p.word]);
    return KA_QMZ_PROGRAM_CONTROL_INIT_FULL_ENTRY_SIZE;
}

uint8_t low8(uint32_t word)
{
    return static_cast<uint8_t>(word & 0xFF);
}

uint16_t low16(uint32_t word)
{
    return static_cast<uint16_t>(word & 0xFFFF);
}

} // namespace

uint32_t ka_qmz_program_control_init_bank_kind(uint32_t device_index)
{
    return device_index;
}

bool ka_qmz_program_control_init_bank_is_compact(uint32_t kind)
{
    return kind <= 2;
}

uint32_t ka_qmz_program_control_init_bank_limit(uint32_t kind, uint32_t bank)
{
    return kind < KA_QMZ_PROGRAM_CONTROL_INIT_BANK_KINDS && bank < 4 ? kKinds[kind].limits[bank] : 0;
}

uint32_t ka_qmz_program_control_init_bank_base_address(uint32_t kind)
{
    return kind < KA_QMZ_PROGRAM_CONTROL_INIT_BANK_KINDS ? kKinds[kind].base : 0;
}

int32_t ka_qmz_program_control_init_write_bank0_entry(uint32_t kind, uint32_t entry, int32_t compact,
                                                      const uint32_t w[12], uint8_t *d)
{
    if (!accepts(kind, 0, entry, w, d))
        return -1;
    if (compact == 0)
        return write_full(w, {{0, 0}, {4, 1}, {8, 2}, {12, 3}, {16, 4}, {20, 5}, {24, 6}, {28, 7}, {40, 9}, {60, 11}},
                          d);
    store<uint32_t>(d, 0, w[6]);
    store<uint32_t>(d, 4, w[7]);
    d[8] = low8(w[2]) & 3;
    d[9] = low8(w[9]);
    d[10] = low8(w[4]);
    d[11] = low8(w[5]);
    d[12] = low8(w[8]);
    d[13] = d[14] = d[15] = 0;
    return KA_QMZ_PROGRAM_CONTROL_INIT_COMPACT_ENTRY_SIZE;
}

int32_t ka_qmz_program_control_init_write_bank1_entry(uint32_t kind, uint32_t entry, int32_t compact,
                                                      const uint32_t w[9], uint8_t *d)
{
    if (!accepts(kind, 1, entry, w, d))
        return -1;
    if (compact == 0)
        return write_full(w, {{0, 0}, {4, 2}, {8, 1}, {12, 6}, {16, 4}, {20, 7}, {24, 3}, {40, 5}, {60, 8}}, d);
    store<uint32_t>(d, 0, w[0]);
    store<uint32_t>(d, 4, w[1]);
    store<uint16_t>(d, 8, low16(w[2]));
    store<uint16_t>(d, 10, low16(w[3]));
    store<uint16_t>(d, 12, low16(w[4]));
    d[14] = low8(w[5]);
    d[15] = low8(w[6]);
    return KA_QMZ_PROGRAM_CONTROL_INIT_COMPACT_ENTRY_SIZE;
}

int32_t ka_qmz_program_control_init_write_bank2_entry(uint32_t kind, uint32_t entry, int32_t compact,
                                                      const uint32_t w[8], uint8_t *d)
{
    if (!accepts(kind, 2, entry, w, d))
        return -1;
    if (compact == 0)
        return write_full(w, {{0, 0}, {4, 1}, {8, 2}, {12, 3}, {16, 4}, {20, 5}, {40, 7}, {60, 6}}, d);
    store<uint32_t>(d, 0, w[0]);
    store<uint16_t>(d, 4, low16(w[2]));
    store<uint16_t>(d, 6, low16(w[1]));
    store<uint16_t>(d, 8, low16(w[3]));
    store<uint16_t>(d, 10, low16(w[4]));
    d[12] = low8(w[5]);
    d[13] = low8(w[7]);
    store<uint16_t>(d, 14, 0);
    return KA_QMZ_PROGRAM_CONTROL_INIT_COMPACT_ENTRY_SIZE;
}

int32_t ka_qmz_program_control_init_write_bank3_entry(uint32_t kind, uint32_t entry, int32_t compact,
                                                      const uint32_t w[4], uint8_t *d)
{
    if (!accepts(kind, 3, entry, w, d))
        return -1;
    if (compact == 0)
        return write_full(w, {{0, 0}, {4, 1}, {40, 2}, {60, 3}}, d);
    store<uint16_t>(d, 0, low16(w[0]));
    d[2] = low8(w[1]);
    d[3] = low8(w[2]);
    return KA_QMZ_PROGRAM_CONTROL_INIT_COMPACT_UNIT_SIZE;
}

uint32_t ka_qmz_program_control_init_bank0_entry_size(uint32_t, int32_t compact)
{
    return compact != 0 ? KA_QMZ_PROGRAM_CONTROL_INIT_COMPACT_ENTRY_SIZE : KA_QMZ_PROGRAM_CONTROL_INIT_FULL_ENTRY_SIZE;
}

uint32_t ka_qmz_program_control_init_bank1_entry_size(uint32_t kind, int32_t compact)
{
    return ka_qmz_program_control_init_bank0_entry_size(kind, compact);
}

uint32_t ka_qmz_program_control_init_bank2_entry_size(uint32_t kind, int32_t compact)
{
    return ka_qmz_program_control_init_bank0_entry_size(kind, compact);
}

uint32_t ka_qmz_program_control_init_bank3_entry_size(uint32_t, int32_t compact)
{
    return compact != 0 ? KA_QMZ_PROGRAM_CONTROL_INIT_COMPACT_UNIT_SIZE : KA_QMZ_PROGRAM_CONTROL_INIT_FULL_ENTRY_SIZE;
}

uint32_t ka_qmz_program_control_init_bank_entry_offset(uint32_t kind, uint32_t position, int32_t compact)
{
    return position * ka_qmz_program_control_init_bank0_entry_size(kind, compact);
}

uint32_t ka_qmz_program_control_init_bank3_entry_offset(uint32_t kind, uint32_t position, int32_t compact)
{
    return position * ka_qmz_program_control_init_bank3_entry_size(kind, compact);
}

int32_t ka_qmz_program_control_init_write_bank_tail(uint32_t, uint32_t, const uint32_t source[3], uint8_t *destination)
{
    if (source == nullptr || destination == nullptr)
        return -1;
    store<uint32_t>(destination, 0, source[1]);
    store<uint32_t>(destination, 4, source[2]);
    store<uint32_t>(destination, 8, low8(source[0]));
    return KA_QMZ_PROGRAM_CONTROL_INIT_BANK_TAIL_SIZE;
}

uint32_t ka_qmz_program_control_init_get_fixed_size_12()
{
    return KA_QMZ_PROGRAM_CONTROL_INIT_BANK_TAIL_SIZE;
}

uint32_t ka_qmz_program_control_init_make_device_id(uint32_t, uint32_t a, int32_t b, uint32_t c)
{
    return ((static_cast<uint32_t>(b) + 64u * a) << 20) + c;
}
