#include "pgc/program_control_init_banks.h"
#include "pgc/program_control_init_blocks.h"
#include "pgc/program_control_init_devices.h"
#include "pgc/program_control_init_pg189_p0.h"
#include "pgc/program_control_init_recdev.h"
#include "psys/psys_bytes.h"

#include <vector>

using namespace ka_qmz_bytes;

namespace
{

constexpr uint32_t kFrameWord = 0x119000;
constexpr uint16_t kPlaneControlDevice = 1280;

uint32_t line_bytes(const ka_qmz_program_control_init_plane_entry &e)
{
    const uint32_t k = e.memory_kind;
    return e.width_words * (k == 4 ? 4 : k == 13 ? 1 : 64);
}

uint32_t origin_of(const ka_qmz_program_control_init_plane_entry &e)
{
    return e.memory_kind == 4 ? 0 : ka_qmz_program_control_init_memory_base(e.memory_kind) + e.offset;
}

uint32_t elements_of(const ka_qmz_program_control_init_plane_entry &e)
{
    return e.width_words * (e.memory_kind == 4 || e.memory_kind == 13 ? 1 : 32);
}

uint32_t format_of(uint32_t bits)
{
    return bits <= 8 ? 0 : bits == 10 ? 1 : bits == 12 ? 2 : 3;
}

void put(uint32_t *w, uint32_t at, const uint32_t *values, uint32_t n)
{
    for (uint32_t i = 0; i < n; ++i)
        w[at + i] = values[i];
}

void set_region(uint32_t *r, uint32_t origin, uint32_t stride, uint32_t width, uint32_t height, uint32_t access,
                uint32_t format)
{
    const uint32_t words[KA_QMZ_PROGRAM_CONTROL_INIT_REGION_WORDS] = {origin, stride, width, height, access,
                                                                      1,      format, 0,     1};
    put(r, 0, words, KA_QMZ_PROGRAM_CONTROL_INIT_REGION_WORDS);
}

} // namespace

void ka_qmz_program_control_init_plane_record(uint32_t out[3], const ka_qmz_program_control_init_plane_entry &plane)
{
    out[0] = origin_of(plane);
    out[2] = line_bytes(plane);
    out[1] = plane.height_lines * out[2];
}

int32_t ka_qmz_program_control_init_encode_control_block(
    uint8_t *fragment_block, const ka_qmz_program_control_init_cursor &sub,
    const ka_qmz_program_control_init_plane_layout &l9, uint32_t a1, const ka_qmz_program_control_init_plane_layout &l8,
    uint32_t a2, const ka_qmz_program_control_init_plane_layout &x, const ka_qmz_program_control_init_plane_layout &y,
    uint32_t middle_device, uint32_t middle_index, uint32_t frame_word, uint32_t device_word)
{
    if (fragment_block == nullptr || sub.sections_left < 1)
        return -1;
    uint8_t *out = ka_qmz_program_control_init_section_at(fragment_block, sub, 0);
    // Words 27 to 30 and 56 to 75 belong to others: only the listed words are stored.
    const auto store_at = [&](uint32_t word, uint32_t value) { store<uint32_t>(out, 4 * word, value); };
    const auto frame_layout = [&](uint32_t at, const ka_qmz_program_control_init_plane_layout &l, uint32_t address) {
        store_at(at, at == 0 ? 3 : 0);
        store_at(at + 1, address);
        store_at(at + 2, 0);
        store_at(at + 3, l.slot_count);
        uint32_t rec[3];
        ka_qmz_program_control_init_plane_record(rec, l.planes[0]);
        for (uint32_t i = 0; i < 3; ++i)
            store_at(at + 4 + i, rec[i]);
        ka_qmz_program_control_init_plane_entry view{};
        ka_qmz_program_control_init_plane_layout_get_plane1(&view, l, 1, 1);
        ka_qmz_program_control_init_plane_record(rec, view);
        for (uint32_t i = 0; i < 3; ++i)
            store_at(at + 7 + i, rec[i]);
        ka_qmz_program_control_init_plane_layout_get_plane2(&view, l, 1, 1);
        store_at(at + 10, origin_of(view));
        store_at(at + 11, 0);
        store_at(at + 12, 0);
    };
    frame_layout(0, l9, a1);
    frame_layout(12, l8, a2);
    store_at(12, 0);
    store_at(24, 0);
    store_at(25, 0x3304080);
    store_at(26, 0x3304100);
    store_at(31, 0x3304028);
    const auto local_layout = [&](uint32_t at, const ka_qmz_program_control_init_plane_layout &l) {
        store_at(at, l.slot_count);
        for (uint32_t p = 0; p < 3; ++p)
        {
            uint32_t rec[3];
            ka_qmz_program_control_init_plane_record(rec, l.planes[p]);
            for (uint32_t i = 0; i < 3; ++i)
                store_at(at + 1 + 3 * p + i, rec[i]);
        }
    };
    local_layout(32, x);
    const uint32_t kind = ka_qmz_program_control_init_bank_kind(middle_device);
    store_at(42, middle_index < ka_qmz_program_control_init_bank_limit(kind, 0) ? middle_index : 0xffffffff);
    store_at(43, 3);
    store_at(44, ka_qmz_program_control_init_bank_base_address(kind) + 0x1000 + 0x80);
    store_at(45, 50);
    local_layout(46, y);
    store_at(76, 1);
    store_at(77, frame_word);
    store_at(78, device_word);
    return 0;
}

void ka_qmz_program_control_init_build_middle_regions(const ka_qmz_program_control_init_frame_desc *f6,
                                                      const ka_qmz_program_control_init_terminal_desc *t7,
                                                      ka_qmz_program_control_init_dma_set *sets,
                                                      const ka_qmz_program_control_init_plane_entry planes[3],
                                                      uint32_t slot_count)
{
    if (f6 == nullptr || t7 == nullptr || sets == nullptr || planes == nullptr)
        return;
    const bool flag = f6->format_bytes[2] != 0;
    const uint32_t ef = ka_qmz_program_control_init_memory_element_bits(planes[0].memory_kind) <= 8 ? 0 : 3;
    const uint32_t access_a[3] = {0xf0, 0x100, 0x110};
    for (uint32_t j = 0; j < 3; ++j)
    {
        const ka_qmz_program_control_init_plane_entry &p = planes[j];
        set_region(sets[j].region_a, origin_of(p), line_bytes(p), elements_of(p) - 1, p.height_lines * slot_count - 1,
                   access_a[j], ef);
    }
    const uint32_t fmt = format_of(f6->format_bytes[1]);
    const uint32_t w = f6->fragment_width, h = f6->fragment_height;
    set_region(sets[0].region_b, 0, f6->stride, w - 1, h - 1, flag ? 0xf4 : 0xf0, fmt);
    set_region(sets[1].region_b, 0, f6->stride, w - 1, (h >> 1) - 1, flag ? 0x104 : 0x100, fmt);
    set_region(sets[2].region_b, 0, t7->records[0][2], uint32_t{t7->fragment[2]} - 1, uint32_t{t7->fragment[3]} - 1,
               0x110, 3);
}

void ka_qmz_program_control_init_build_middle_bank_sets(const ka_qmz_program_control_init_frame_desc *f6,
                                                        const ka_qmz_program_control_init_terminal_desc *t7,
                                                        const ka_qmz_program_control_init_plane_layout &y,
                                                        ka_qmz_program_control_init_dma_set *sets, uint32_t address,
                                                        uint16_t count)
{
    if (f6 == nullptr || t7 == nullptr || sets == nullptr || count < 3)
        return;
    const bool flag = f6->format_bytes[2] != 0;
    const uint32_t packing = flag && f6->format_bytes[1] == 16 ? 2 : 0;
    for (uint32_t j = 0; j < 3; ++j)
    {
        const uint32_t transfer[12] = {0, 0, 0, 0, j < 2 ? packing : 0, 1, address, 1, 0, 1, 0, 1};
        put(sets[j].transfer, 0, transfer, 12);
        const ka_qmz_program_control_init_plane_entry &p = y.planes[j];
        const uint32_t unit[4] = {elements_of(p) - 1, p.height_lines - 1, 1, 1};
        put(sets[j].unit, 0, unit, 4);
    }
    ka_qmz_program_control_init_build_middle_regions(f6, t7, sets, y.planes, y.slot_count);
    const uint32_t w = f6->fragment_width, h = f6->fragment_height;
    const uint32_t u = elements_of(y.planes[0]);
    const uint32_t span_a[8] = {0, 0, 0, 0, y.slot_count - 1, 1, 1, 1};
    const uint32_t span_b[8] = {0,
                                0,
                                0,
                                ka_qmz_program_control_init_ceil_div(w, u) - 1,
                                ka_qmz_program_control_init_ceil_div(h, y.planes[0].height_lines) - 1,
                                1,
                                1,
                                1};
    for (uint32_t j = 0; j < count; ++j)
    {
        put(sets[j].span_a, 0, span_a, 8);
        put(sets[j].span_b, 0, span_b, 8);
    }
}

namespace
{

// One identifier's three words: the code of a wide or narrow frame, the selector with the item code, the stride.
void pack_identifier_word(const ka_qmz_program_control_init_frame_desc &frame, uint32_t wide_code, uint32_t narrow_code,
                          uint32_t item_code, uint32_t out[3])
{
    const uint32_t c = frame.format_bytes[0];
    const bool wide = c == 10 || c == 12;
    const uint32_t sel = frame.format_bytes[2] != 0 && c != 8 ? (c == 10 ? 1u : c == 12 ? 2u : 0u) : 0u;
    const uint32_t s = sel != 0 ? 1 : 0;
    out[0] = (wide ? wide_code : narrow_code) << 25 | 0x30029;
    out[1] = (sel | item_code << 4 | s << 11) << 16;
    out[2] = frame.stride;
}

} // namespace

void ka_qmz_program_control_init_pack_identifier_word_a(const ka_qmz_program_control_init_frame_desc &frame,
                                                        uint8_t flag, uint32_t out[3])
{
    pack_identifier_word(frame, 11, 14, flag != 0 ? 5 : 17, out);
}

void ka_qmz_program_control_init_pack_identifier_word_b(const ka_qmz_program_control_init_frame_desc &frame,
                                                        uint8_t flag, uint32_t out[3])
{
    pack_identifier_word(frame, 21, 20, flag != 0 ? 6 : 18, out);
}

void ka_qmz_program_control_init_write_frame_identifier_words(const ka_qmz_program_control_init_frame_desc &frame,
                                                              uint8_t flag, uint32_t out[6])
{
    ka_qmz_program_control_init_pack_identifier_word_a(frame, flag, out);
    ka_qmz_program_control_init_pack_identifier_word_b(frame, flag, out + 3);
}

int32_t ka_qmz_program_control_init_encode_frame_identifiers(const ka_qmz_program_control_init_frame_desc &frame,
                                                             uint8_t flag, uint8_t *fragment_block,
                                                             const ka_qmz_program_control_init_cursor &sub, uint32_t n)
{
    if (fragment_block == nullptr || sub.sections_left < 3 * n)
        return -1;
    uint32_t words[6];
    ka_qmz_program_control_init_write_frame_identifier_words(frame, flag, words);
    for (uint32_t i = 0; i < 3 * n && i < 6; ++i)
        store<uint32_t>(ka_qmz_program_control_init_section_at(fragment_block, sub, i), 0, words[i]);
    return static_cast<int32_t>(12 * n);
}

int32_t ka_qmz_program_control_init_encode_pg_devices(
    const ka_qmz_program_control_init_cursor &sub, uint8_t *fragment_block,
    const ka_qmz_program_control_init_plane_layout &l9, const ka_qmz_program_control_init_plane_layout &l8,
    const ka_qmz_program_control_init_frame_desc *f4, const ka_qmz_program_control_init_frame_desc *f6,
    const ka_qmz_program_control_init_terminal_desc *t5, const ka_qmz_program_control_init_terminal_desc *t7,
    uint32_t a1, uint32_t a2, const uint32_t bank[9], const ka_qmz_program_control_init_transfer_mode &first_mode,
    const ka_qmz_program_control_init_transfer_mode &last_mode, uint32_t n)
{
    if (fragment_block == nullptr || bank == nullptr)
        return -1;
    ka_qmz_program_control_init_plane_layout x{}, y{};
    ka_qmz_program_control_init_plane_layout_init(&x, 10, 0, 2, 312, 6, 52, 156, 6, 26, 39, 3, 13);
    ka_qmz_program_control_init_plane_layout_init(&y, 5, 0, 2, 128, 4, 32, 64, 4, 16, 8, 1, 8);
    const uint32_t device_word = ka_qmz_program_control_init_make_device_id(0, 0, 20, 0);
    ka_qmz_program_control_init_cursor rest = sub, part{};

    if (ka_qmz_program_control_init_cursor_take(&part, &rest, 1) != 0 ||
        ka_qmz_program_control_init_encode_control_block(fragment_block, part, l9, a1, l8, a2, x, y, bank[3], bank[5],
                                                         kFrameWord, device_word) != 0)
        return -1;

    const uint16_t middle_count = static_cast<uint16_t>(bank[4]);
    std::vector<ka_qmz_program_control_init_dma_set> sets(middle_count);
    ka_qmz_program_control_init_build_middle_bank_sets(
        f6, t7, y, sets.data(), ka_qmz_program_control_init_get_device_address_d(), middle_count);
    if (ka_qmz_program_control_init_cursor_take(&part, &rest, 4) != 0 ||
        ka_qmz_program_control_init_bank_block_encode(static_cast<int32_t>(bank[3]), static_cast<uint16_t>(bank[5]),
                                                      middle_count, sets.data(), part, fragment_block) < 0)
        return -1;
    const uint32_t tail[3] = {1, ka_qmz_program_control_init_get_device_address_e(), 0};
    if (ka_qmz_program_control_init_cursor_take(&part, &rest, 1) != 0 ||
        ka_qmz_program_control_init_write_bank_tail(ka_qmz_program_control_init_bank_kind(bank[3]), 2, tail,
                                                    ka_qmz_program_control_init_section_at(fragment_block, part, 0)) <
            0)
        return -1;

    const uint32_t zeros[12] = {};
    const uint64_t frame_size = f4 == nullptr ? 0 : uint64_t{f4->fragment_width} | uint64_t{f4->fragment_height} << 32;
    if (ka_qmz_program_control_init_cursor_take(&part, &rest, 5) != 0 ||
        ka_qmz_program_control_init_encode_plane_control(zeros, 1, x, frame_size, kPlaneControlDevice, fragment_block,
                                                         part, bank[0], bank[2], bank[6], bank[8],
                                                         ka_qmz_program_control_init_get_device_address_c(), 0) != 0)
        return -1;

    if (ka_qmz_program_control_init_cursor_take(&part, &rest, 3 * n) != 0 ||
        (f4 != nullptr && ka_qmz_program_control_init_encode_frame_identifiers(*f4, 1, fragment_block, part, n) < 0))
        return -1;
    if (ka_qmz_program_control_init_cursor_take(&part, &rest, 3 * n) != 0 ||
        (f6 != nullptr && ka_qmz_program_control_init_encode_frame_identifiers(*f6, 0, fragment_block, part, n) < 0))
        return -1;

    if (ka_qmz_program_control_init_cursor_take(&part, &rest, 10) != 0)
        return -1;
    return ka_qmz_program_control_init_encode_bank_devices(part, fragment_block, 1, f4, t5, x, bank[0], first_mode,
                                                           static_cast<uint16_t>(bank[1]), bank[6], last_mode,
                                                           static_cast<uint16_t>(bank[7]));
}
