#include "pgc/program_control_init_banks.h"
#include "pgc/program_control_init_blocks.h"
#include "pgc/program_control_init_devices.h"
#include "pgc/program_control_init_recdev.h"
#include "pgc/program_control_init_stream.h"
#include "psys/psys_bytes.h"

#include <vector>

using namespace ka_qmz_bytes;

namespace
{

constexpr uint32_t kFrameWord = 0x119000;
constexpr uint32_t kPlaneControlBlock = 0x3280000;
constexpr uint32_t kBankRegion = 0x1a0000;
constexpr uint32_t kUnset = 0xffffffff;
constexpr uint32_t kRegionHeight = 8192;

// Plane-format origins: the device-local memories as the format records address them.
constexpr uint32_t kFormatBase[KA_QMZ_PROGRAM_CONTROL_INIT_MEMORY_KINDS] = {
    0xffffff, 0xffffff,  0xffffff,  0xffffff,  0xffffff, 0x1c0000, 0x1e0000,
    0xc000,   0x32d4000, 0x3320000, 0x3310000, 0xffffff, 0xffffff, 0xffffff};

// Plane-control address constants of bank kinds 0 to 3.
constexpr uint32_t kControlA[4] = {0x960, 0x1338, 0x2120, 0x244c};
constexpr uint32_t kControlB[4] = {0x3c0, 0xd98, 0x1910, 0x22cc};
constexpr uint32_t kControlC[4] = {4, 0x9dc, 0x13b4, 0x21d0};

uint32_t line_word_size(uint32_t kind)
{
    return kind == 4 ? 4 : kind == 13 ? 1 : 64;
}

uint32_t line_bytes(const ka_qmz_program_control_init_plane_entry &e)
{
    return e.width_words * line_word_size(e.memory_kind);
}

uint32_t origin_in(const uint32_t *table, const ka_qmz_program_control_init_plane_entry &e)
{
    if (e.memory_kind == 4 || e.memory_kind >= KA_QMZ_PROGRAM_CONTROL_INIT_MEMORY_KINDS)
        return 0;
    return table[e.memory_kind] + e.offset;
}

uint32_t local_origin(const ka_qmz_program_control_init_plane_entry &e, uint32_t slot)
{
    if (e.memory_kind == 4 || e.memory_kind >= KA_QMZ_PROGRAM_CONTROL_INIT_MEMORY_KINDS)
        return 0;
    return ka_qmz_program_control_init_memory_base(e.memory_kind) + e.offset +
           slot * e.words_per_slot * ka_qmz_program_control_init_memory_word_unit(e.memory_kind);
}

uint32_t mode_bits(uint32_t f2, uint32_t f3, uint32_t f4, uint32_t f5)
{
    return (f4 & 3) << 6 | (f3 & 3) << 4 | (f2 & 3) << 2 | (f5 & 3);
}

uint32_t device_word(uint16_t device_id)
{
    return ka_qmz_program_control_init_make_device_id(0, device_id & 63u, (device_id >> 6) & 63, 0);
}

uint32_t region_width(uint32_t device)
{
    return ka_qmz_program_control_init_bank_kind(device) == 4 ? 16384 : 32768;
}

// The constant byte table of the plane-control header, by bank device.
uint32_t header_byte(uint32_t device)
{
    return device < KA_QMZ_PROGRAM_CONTROL_INIT_BANK_KINDS ? 3 : 0;
}

void store_words(uint8_t *out, const uint32_t *words, uint32_t n)
{
    for (uint32_t i = 0; i < n; ++i)
        store<uint32_t>(out, 4 * i, words[i]);
}

void set_region(uint32_t *region, uint32_t origin, uint32_t stride, uint32_t width, uint32_t height, uint32_t access,
                uint32_t word5, uint32_t format, uint32_t word8)
{
    const uint32_t words[KA_QMZ_PROGRAM_CONTROL_INIT_REGION_WORDS] = {origin, stride, width, height, access,
                                                                      word5,  format, 0,     word8};
    for (uint32_t i = 0; i < KA_QMZ_PROGRAM_CONTROL_INIT_REGION_WORDS; ++i)
        region[i] = words[i];
}

} // namespace

uint32_t ka_qmz_program_control_init_recdev_register_block(uint32_t mode)
{
    return mode == 1 ? 0x3304000 : 0x3284000;
}

void ka_qmz_program_control_init_recdev_local_layout(ka_qmz_program_control_init_plane_layout *out)
{
    ka_qmz_program_control_init_plane_layout_init(out, 7, 0, 2, 578, 1, 1, 222, 1, 1, 222, 1, 1);
}

ka_qmz_program_control_init_plane_entry ka_qmz_program_control_init_get_plane_entry(
    const ka_qmz_program_control_init_plane_layout &layout, uint32_t m)
{
    ka_qmz_program_control_init_plane_entry e{};
    if (m == 0)
        e = layout.planes[0];
    else if (m == 1)
        ka_qmz_program_control_init_plane_layout_get_plane1(&e, layout, 1, 1);
    else if (m == 2)
        ka_qmz_program_control_init_plane_layout_get_plane2(&e, layout, 1, 1);
    return e;
}

int32_t ka_qmz_program_control_init_encode_plane_format(const uint32_t words[8], uint32_t block_selector,
                                                        uint64_t frame_size, const uint32_t plane_addresses[3],
                                                        const ka_qmz_program_control_init_plane_layout &local_layout,
                                                        const ka_qmz_program_control_init_plane_layout &frame_layout,
                                                        uint32_t a, uint32_t b, uint8_t *fragment_block,
                                                        const ka_qmz_program_control_init_cursor &sub,
                                                        uint16_t device_id)
{
    if (fragment_block == nullptr || sub.sections_left < 7)
        return -1;
    const uint32_t f0 = words[0], f1 = words[1], f8 = words[6], f9 = words[7];
    const uint32_t block = ka_qmz_program_control_init_recdev_register_block(block_selector);
    const uint32_t size[2] = {static_cast<uint32_t>(frame_size), static_cast<uint32_t>(frame_size >> 32)};
    store_words(ka_qmz_program_control_init_section_at(fragment_block, sub, 0), size, 2);
    for (uint32_t m = 0; m < 3; ++m)
    {
        const ka_qmz_program_control_init_plane_entry g = ka_qmz_program_control_init_get_plane_entry(local_layout, m);
        const ka_qmz_program_control_init_plane_entry e = ka_qmz_program_control_init_get_plane_entry(frame_layout, m);
        const uint32_t shift = m == 0 ? 0 : 1;
        const uint32_t format[12] = {(f0 & 31) | (f1 & 31) << 8 | (f0 == 10 || f0 == 12 ? 1u << 15 : 0) | (a & 1) << 16,
                                     1u << ((f8 - shift) & 31),
                                     1u << ((f9 - shift) & 31),
                                     0,
                                     0,
                                     0,
                                     0,
                                     0,
                                     0,
                                     line_bytes(g),
                                     0,
                                     4};
        store_words(ka_qmz_program_control_init_section_at(fragment_block, sub, 2 * m + 1), format, 12);
        const uint32_t line = line_bytes(e) >> (b & 31);
        const uint32_t transfer[16] = {0,
                                       mode_bits(words[2], words[3], words[4], words[5]),
                                       0,
                                       b,
                                       m < 2 ? 3u : 1u,
                                       m == 0 ? 0u : 17u,
                                       plane_addresses[m],
                                       0,
                                       frame_layout.slot_count,
                                       origin_in(kFormatBase, e),
                                       e.height_lines * line,
                                       line,
                                       block + 4 * (6 + m),
                                       0,
                                       kFrameWord,
                                       device_word(device_id)};
        store_words(ka_qmz_program_control_init_section_at(fragment_block, sub, 2 * m + 2), transfer, 16);
    }
    return 0;
}

int32_t ka_qmz_program_control_init_encode_plane_control(
    const uint32_t w[12], uint32_t mode, const ka_qmz_program_control_init_plane_layout &local_layout,
    uint64_t frame_size, uint16_t device_id, uint8_t *fragment_block, const ka_qmz_program_control_init_cursor &sub,
    uint32_t first_device, uint32_t first_index, uint32_t second_device, uint32_t second_index, uint32_t block_address,
    uint8_t flag)
{
    if (fragment_block == nullptr || sub.sections_left < 5)
        return -1;
    // w holds f2 to f13.
    const uint32_t f2 = w[0], f3 = w[1], f4 = w[2], f5 = w[3], f6 = w[4], f8 = w[6], f9 = w[7], f10 = w[8], f11 = w[9];
    const bool m0 = mode != 1;
    const uint32_t d = mode == 1 ? 1 : 0;
    uint32_t header[22] = {};
    header[0] = m0 ? mode_bits(f2, f3, f4, f5) << 8 | 2 : 0;
    header[1] = m0 ? kFrameWord : 0;
    header[2] = m0 ? device_word(device_id) : 0;
    header[3] = 34;
    header[4] = m0 ? 201 : 0;
    header[5] = block_address;
    header[6] = 14;
    header[12] = header[13] = 30;
    header[14] = w[10];
    header[15] = w[11];
    header[16] = m0 ? f8 - 4 : 0;
    header[17] = m0 ? f9 : 0;
    header[18] = m0 ? f11 - 1 : 0;
    header[19] = m0 ? f10 - 1 : 0;
    header[20] = header_byte(first_device);
    header[21] = header_byte(second_device);
    store_words(ka_qmz_program_control_init_section_at(fragment_block, sub, 0), header, 22);
    const uint32_t size[2] = {static_cast<uint32_t>(frame_size), static_cast<uint32_t>(frame_size >> 32)};
    store_words(ka_qmz_program_control_init_section_at(fragment_block, sub, 1), size, 2);

    const uint32_t k1 = ka_qmz_program_control_init_bank_kind(first_device);
    const uint32_t k2 = ka_qmz_program_control_init_bank_kind(second_device);
    const uint32_t base1 = ka_qmz_program_control_init_bank_base_address(k1);
    const uint32_t base2 = ka_qmz_program_control_init_bank_base_address(k2);
    const bool full4 = k1 == 4;
    const uint32_t region = full4 ? 0 : kBankRegion;
    const uint32_t ca = k1 < 4 ? kControlA[k1] : 0, cb = k1 < 4 ? kControlB[k1] : 0, cc = k1 < 4 ? kControlC[k1] : 4;
    const uint32_t i1 = first_index, i2 = second_index;
    for (uint32_t m = 0; m < 3; ++m)
    {
        const ka_qmz_program_control_init_plane_entry &p = local_layout.planes[m];
        uint32_t r[44] = {};
        r[0] = i1 & 0xFF;
        r[1] = i1 < ka_qmz_program_control_init_bank_limit(k1, 0) ? i1 : 255;
        r[2] = (2 * i1 + 1) & 0xFF;
        r[3] = (2 * i1) & 0xFF;
        r[4] = (2 * (i1 + m + 1) + 1) & 0xFF;
        r[5] = (2 * i1 + m) & 0xFF;
        r[6] = 4 * r[0] + ca + region;
        r[8] = 16 * r[3] + cb + region;
        r[9] = 16 * r[2] + cb + region;
        r[12] = flag != 0 ? 16 * r[4] + cc + region : kUnset;
        r[13] = flag != 0 ? 16 * (r[4] + 1) + cc + region : kUnset;
        r[14] = m == 0 ? 0 : m == 1 ? (0x10 | (1 - d)) : 0x11 * (1 + d);
        r[15] = (2 + d) * 64 + 0x1000 + base1;
        r[16] = kUnset;
        r[17] = i2;
        r[18] = i2 < ka_qmz_program_control_init_bank_limit(k2, 0) ? i2 : kUnset;
        r[19] = 2 * i2;
        r[20] = 2 * i2 + 1;
        r[21] = 2 * i2 + 2 * m;
        r[22] = 2 * i2 + 2 * m + 1;
        r[23] = 0x5000 + base2 + 64 * i2;
        r[24] = r[23] + 4;
        r[25] = 0x4000 + base2 + 64 * (2 * i2 + 1);
        r[26] = 0x4000 + base2 + 64 * 2 * i2;
        r[28] = flag != 0 ? base2 + 0x6008 + 64 * 2 * (i2 + m) : kUnset;
        r[29] = flag != 0 ? base2 + 0x6008 + 64 * (2 * (i2 + m) + 1) : kUnset;
        r[32] = 0x1000 + 64 * d + base2;
        r[35] = local_layout.slot_count;
        r[36] = local_origin(p, 0);
        r[37] = p.words_per_slot * 64;
        r[38] = line_bytes(p);
        r[42] = ((f6 & 7) | 8 * d) << 12 | 4;
        r[43] = 2;
        store_words(ka_qmz_program_control_init_section_at(fragment_block, sub, 2 + m), r, 44);
    }
    return 0;
}

int32_t ka_qmz_program_control_init_encode_identifier_words(const ka_qmz_program_control_init_frame_desc &frame,
                                                            uint8_t *fragment_block,
                                                            const ka_qmz_program_control_init_cursor &sub,
                                                            const uint32_t *, uint32_t identifier_count)
{
    if (fragment_block == nullptr || sub.sections_left < 3 * identifier_count)
        return -1;
    const uint32_t c = frame.format_bytes[0];
    const bool wide = c == 10 || c == 12;
    const uint32_t s = frame.stride;
    const uint32_t sel = frame.format_bytes[2] != 0 && c != 8 ? (c == 10 ? 1u : c == 12 ? 2u : 0u) : 0u;
    const uint32_t first = (wide ? 20u : 13u) << 25 | 0x30029;
    const uint32_t second = (wide ? 15u : 10u) << 25 | 0x30029;
    const uint32_t words[9] = {first,  (0x70 | sel) << 16, s,     second, (0x80 | sel) << 16, s >> 1,
                               second, (0x90 | sel) << 16, s >> 1};
    const uint32_t n = 3 * identifier_count < 9 ? 3 * identifier_count : 9;
    for (uint32_t i = 0; i < n; ++i)
        store<uint32_t>(ka_qmz_program_control_init_section_at(fragment_block, sub, i), 0, words[i]);
    return static_cast<int32_t>(12 * identifier_count);
}

void ka_qmz_program_control_init_build_first_bank_sets(ka_qmz_program_control_init_dma_set *sets, uint32_t n,
                                                       uint32_t first_device, const uint32_t factors[3],
                                                       const ka_qmz_program_control_init_transfer_mode &mode_record,
                                                       const ka_qmz_program_control_init_frame_desc &frame,
                                                       const ka_qmz_program_control_init_terminal_desc *terminal,
                                                       const ka_qmz_program_control_init_plane_layout &local_layout,
                                                       uint32_t mode)
{
    if (sets == nullptr || n == 0)
        return;
    const uint32_t h = mode == 0 ? 1 : 0;
    const bool streaming = mode_record.device_index == 1 || mode_record.device_index == 2;
    const auto af = [&](uint32_t x) { return streaming ? 16 * x : 512u; };
    const uint32_t flag = frame.format_bytes[2];
    const uint32_t pf = flag != 0 ? 4 : 0;
    const uint32_t bpp = frame.format_bytes[1];
    const uint32_t fmt = bpp <= 8 ? 0 : bpp == 10 ? 1 : bpp == 12 ? 2 : 3;
    const uint32_t w = frame.fragment_width, ht = frame.fragment_height, s = frame.stride;
    const uint32_t o = ka_qmz_program_control_init_stream_frame_origin(frame);
    const uint32_t block = ka_qmz_program_control_init_recdev_register_block(mode);

    const uint32_t packing = flag != 0 && mode == 0 && bpp == 16 ? 1 : 0;
    const uint32_t transfer[12] = {0, 0, 0, 0, packing, 1, block + 12, 1, 0, 1, 0, 1};
    for (uint32_t i = 0; i < 12; ++i)
        sets[0].transfer[i] = transfer[i];

    const auto region_of = [&](uint32_t k) -> uint32_t * {
        const uint16_t pair = ka_qmz_program_control_init_get_entry_pair(k);
        const uint32_t set = pair & 0xFF;
        if (set >= n)
            return nullptr;
        return (pair >> 8) == 0 ? sets[set].region_a : sets[set].region_b;
    };
    if (uint32_t *r = region_of(0))
        set_region(r, o, s, w - 1, ht - 1, af(factors[0]) | pf, 2, fmt, 1);
    if (uint32_t *r = region_of(1))
        set_region(r, o + s * ht, s >> h, (w >> h) - 1, (ht >> 1) - 1, af(factors[1]) | pf, 2, fmt, 1);
    if (mode == 1 && terminal == nullptr)
        return;
    if (uint32_t *r = region_of(2))
    {
        if (mode == 1)
            set_region(r, terminal->base + terminal->records[0][0], terminal->records[0][2], terminal->dimensions[0],
                       terminal->dimensions[1], af(factors[2]), 2, 3, 1);
        else
            set_region(r, o + s * ht + (ht >> h) * (s >> 1), s >> h, (w >> h) - 1, (ht >> 1) - 1, af(factors[2]) | pf,
                       2, fmt, 1);
    }
    const uint32_t ef =
        ka_qmz_program_control_init_memory_element_bits(local_layout.planes[0].memory_kind) <= 8 ? 0 : 3;
    const uint32_t x = region_width(first_device);
    for (uint32_t k = 3; k < KA_QMZ_PROGRAM_CONTROL_INIT_RECDEV_PAIRS; ++k)
    {
        const uint32_t j = (k - 3) / 2, slot = (k - 3) % 2;
        const ka_qmz_program_control_init_plane_entry &p = local_layout.planes[j];
        if (uint32_t *r = region_of(k))
            set_region(r, local_origin(p, slot), line_bytes(p), x - 1, kRegionHeight - 1, af(factors[j]), 2, ef, 1);
    }
    const uint32_t span[KA_QMZ_PROGRAM_CONTROL_INIT_SPAN_WORDS] = {0, 0, 0, 0, 0, 1, 1, 2};
    for (uint32_t i = 0; i < n; ++i)
        for (uint32_t k = 0; k < KA_QMZ_PROGRAM_CONTROL_INIT_SPAN_WORDS; ++k)
            sets[i].span_a[k] = sets[i].span_b[k] = span[k];
}

void ka_qmz_program_control_init_build_second_bank_sets(ka_qmz_program_control_init_dma_set *sets, uint32_t n,
                                                        uint32_t second_device, uint32_t mode,
                                                        const ka_qmz_program_control_init_plane_layout &local_layout)
{
    if (sets == nullptr || n == 0)
        return;
    const uint32_t transfer[12] = {0, 0, 0, 0, 0, 1, ka_qmz_program_control_init_recdev_register_block(mode) + 16,
                                   2, 0, 0, 0, 0};
    for (uint32_t i = 0; i < 12; ++i)
        sets[0].transfer[i] = transfer[i];
    const uint32_t format =
        ka_qmz_program_control_init_memory_element_bits(local_layout.planes[0].memory_kind) == 16 ? 1 : 0;
    const uint32_t x = region_width(second_device);
    for (uint32_t j = 0; j < 3 && j < n; ++j)
    {
        const ka_qmz_program_control_init_plane_entry &p = local_layout.planes[j];
        set_region(sets[j].region_a, local_origin(p, 1), line_bytes(p), x - 1, kRegionHeight - 1, 0, 0, format, 0);
        set_region(sets[j].region_b, local_origin(p, 0), line_bytes(p), x - 1, kRegionHeight - 1, 0, 0, format, 0);
    }
    sets[0].span_a[5] = sets[0].span_b[5] = 1;
}

int32_t ka_qmz_program_control_init_encode_bank_devices(
    const ka_qmz_program_control_init_cursor &sub, uint8_t *fragment_block, uint32_t mode,
    const ka_qmz_program_control_init_frame_desc *frame, const ka_qmz_program_control_init_terminal_desc *terminal,
    const ka_qmz_program_control_init_plane_layout &local_layout, uint32_t first_device,
    const ka_qmz_program_control_init_transfer_mode &first_mode, uint16_t first_count, uint32_t second_device,
    const ka_qmz_program_control_init_transfer_mode &second_mode, uint16_t second_count)
{
    static const uint32_t kFactors[2][3] = {{8, 9, 10}, {5, 6, 7}};
    const uint32_t *factors = kFactors[mode == 1 ? 1 : 0];
    const uint32_t first_tail = mode == 1 ? 3 : 2, second_tail = mode == 1 ? 1 : 0;
    const uint32_t block = ka_qmz_program_control_init_recdev_register_block(mode);
    ka_qmz_program_control_init_cursor rest = sub, part{};

    std::vector<ka_qmz_program_control_init_dma_set> sets(first_count);
    if (frame != nullptr)
        ka_qmz_program_control_init_build_first_bank_sets(sets.data(), first_count, first_device, factors, first_mode,
                                                          *frame, terminal, local_layout, mode);
    // A refused entry (one past a bank's limit) fails the fragment rather than leaving its bank unwritten.
    if (ka_qmz_program_control_init_take_sections(part, rest, 4, fragment_block) == nullptr ||
        ka_qmz_program_control_init_bank_block_encode(static_cast<int32_t>(first_device),
                                                      static_cast<uint16_t>(first_mode.first_entry & 0xFFFF),
                                                      first_count, sets.data(), part, fragment_block) < 0)
        return -1;
    const uint32_t first_source[3] = {1, block, 0};
    uint8_t *out = ka_qmz_program_control_init_take_sections(part, rest, 1, fragment_block);
    if (out == nullptr || ka_qmz_program_control_init_write_bank_tail(
                              ka_qmz_program_control_init_bank_kind(first_device), first_tail, first_source, out) < 0)
        return -1;

    sets.assign(second_count, ka_qmz_program_control_init_dma_set{});
    ka_qmz_program_control_init_build_second_bank_sets(sets.data(), second_count, second_device, mode, local_layout);
    if (ka_qmz_program_control_init_take_sections(part, rest, 4, fragment_block) == nullptr ||
        ka_qmz_program_control_init_bank_block_encode(static_cast<int32_t>(second_device),
                                                      static_cast<uint16_t>(second_mode.first_entry & 0xFFFF),
                                                      second_count, sets.data(), part, fragment_block) < 0)
        return -1;
    const uint32_t second_source[3] = {1, block + 4, 0};
    out = ka_qmz_program_control_init_take_sections(part, rest, 1, fragment_block);
    if (out == nullptr ||
        ka_qmz_program_control_init_write_bank_tail(ka_qmz_program_control_init_bank_kind(second_device), second_tail,
                                                    second_source, out) < 0)
        return -1;
    return 0;
}

int32_t ka_qmz_program_control_init_encode_device_config(
    const ka_qmz_program_control_init_cursor &cursor, uint8_t *fragment_block,
    const ka_qmz_program_control_init_frame_desc &frame, const uint32_t record[14],
    const ka_qmz_program_control_init_plane_layout &frame_layout, const uint32_t plane_addresses[3], uint32_t a,
    uint32_t b, uint32_t first_device, const ka_qmz_program_control_init_transfer_mode &first_mode,
    uint16_t first_count, uint32_t second_device, const ka_qmz_program_control_init_transfer_mode &second_mode,
    uint16_t second_count, const uint32_t *identifiers, uint32_t identifier_count)
{
    if (record == nullptr || plane_addresses == nullptr || fragment_block == nullptr)
        return -1;
    ka_qmz_program_control_init_plane_layout local{};
    ka_qmz_program_control_init_recdev_local_layout(&local);
    const uint64_t frame_size = uint64_t{frame.fragment_width} | uint64_t{frame.fragment_height} << 32;
    const uint16_t device_id = static_cast<uint16_t>(ka_qmz_program_control_init_get_fixed_size_768());
    ka_qmz_program_control_init_cursor rest = cursor, sub{};

    const uint32_t format_words[8] = {record[0], record[1], record[2], record[3],
                                      record[4], record[5], record[8], record[9]};
    if (ka_qmz_program_control_init_cursor_take(&sub, &rest, 7) != 0 ||
        ka_qmz_program_control_init_encode_plane_format(format_words, 0, frame_size, plane_addresses, local,
                                                        frame_layout, a, b, fragment_block, sub, device_id) != 0)
        return -1;
    if (ka_qmz_program_control_init_cursor_take(&sub, &rest, 5) != 0 ||
        ka_qmz_program_control_init_encode_plane_control(record + 2, 0, local, frame_size, device_id, fragment_block,
                                                         sub, first_device, first_mode.first_entry & 0xFFFF,
                                                         second_device, second_mode.first_entry & 0xFFFF,
                                                         kPlaneControlBlock, 1) != 0)
        return -1;
    if (ka_qmz_program_control_init_cursor_take(&sub, &rest, 3 * identifier_count) != 0 ||
        ka_qmz_program_control_init_encode_identifier_words(frame, fragment_block, sub, identifiers, identifier_count) <
            0)
        return -1;
    if (ka_qmz_program_control_init_cursor_take(&sub, &rest, 10) != 0)
        return -1;
    return ka_qmz_program_control_init_encode_bank_devices(sub, fragment_block, 0, &frame, nullptr, local, first_device,
                                                           first_mode, first_count, second_device, second_mode,
                                                           second_count);
}

namespace
{
constexpr uint32_t kEntry0Identifiers[3] = {8, 9, 10};
} // namespace

void ka_qmz_program_control_init_recdev_sections_rule(const ka_qmz_program_control_init_section_row &,
                                                      const ka_qmz_program_control_init_walk &,
                                                      ka_qmz_program_control_init_section_sink &sink)
{
    ka_qmz_program_control_init_emit_process_sections(sink, 1, 0, 8, 3, 0, 3, kEntry0Identifiers, 3);
}

void ka_qmz_program_control_init_recdev_controls_rule(const ka_qmz_program_control_init_control_row &,
                                                      const ka_qmz_program_control_init_walk &,
                                                      ka_qmz_program_control_init_control_sink &sink)
{
    ka_qmz_program_control_init_emit_device_controls(sink, 1, 0, 8, 0, kEntry0Identifiers, 3);
}

int32_t ka_qmz_program_control_init_recdev_encode_from_entry0(
    ka_qmz_program_control_init_cursor &cursor, uint8_t *fragment_block,
    const ka_qmz_program_control_init_frame_desc &frame, const uint32_t record[14],
    const ka_qmz_program_control_init_plane_layout &frame_layout, const uint32_t plane_addresses[3], uint32_t a,
    uint32_t b)
{
    ka_qmz_program_control_init_cursor device{};
    const ka_qmz_program_control_init_transfer_mode first{1, 0, 0, 0}, second{3, 0, 0, 0};
    if (ka_qmz_program_control_init_cursor_take(&device, &cursor, 31) != 0)
        return -1;
    return ka_qmz_program_control_init_encode_device_config(device, fragment_block, frame, record, frame_layout,
                                                            plane_addresses, a, b, 1, first, 8, 3, second, 3,
                                                            kEntry0Identifiers, 3);
}
