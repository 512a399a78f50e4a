#include "pgc/program_control_init_banks.h"
#include "pgc/program_control_init_channels.h"
#include "pgc/program_control_init_devices.h"
#include "pgc/program_control_init_stream.h"
#include "pgc/program_control_init_stream_format.h"

#include <cstring>
#include <initializer_list>

namespace
{

constexpr uint32_t kLocalBufferId = 53;
constexpr uint32_t kLocalMemoryKind = 6;
constexpr uint32_t kStreamRegisters = 0x32f9000;
constexpr uint32_t kRecordWords = 5;
constexpr uint32_t kConfigWords = KA_QMZ_PROGRAM_CONTROL_INIT_STREAM_CONFIG_WORDS;
constexpr uint32_t kLinkWords = 35;

struct record_words
{
    uint32_t w[kRecordWords];
};

record_words read_record(const void *record)
{
    record_words r{};
    std::memcpy(r.w, record, sizeof(r.w));
    return r;
}

void put(uint8_t *at, uint32_t value)
{
    std::memcpy(at, &value, 4);
}

// Everything the sections derive from the frame and the instance.
struct derived
{
    uint32_t i;
    uint32_t bits, kind, packed, flag;
    uint32_t local_base; // M
    uint32_t origin;     // F0
    uint32_t code;       // C
    uint32_t port_b;     // P
};

derived derive(uint32_t instance, const ka_qmz_program_control_init_frame_desc &frame)
{
    derived d{};
    d.i = instance;
    d.bits = frame.format_bytes[1];
    d.flag = frame.format_bytes[2] != 0 ? 1 : 0;
    ka_qmz_program_control_init_decode_format_kind(frame.frame_format, &d.kind, &d.packed);
    d.local_base =
        ka_qmz_program_control_init_stream_local_base(ka_qmz_program_control_init_stream_local_buffer(instance));
    d.origin = ka_qmz_program_control_init_stream_frame_origin(frame);
    d.code = d.bits <= 8 ? 0 : d.bits == 10 ? 1 : d.bits == 12 ? 2 : 3;
    const ka_qmz_program_control_init_channel_block &b = ka_qmz_program_control_init_stream_block_b(instance);
    d.port_b = ka_qmz_program_control_init_channel_device_address(b.kind, b.first);
    return d;
}

uint32_t t_field(const uint32_t ids[3], uint32_t j)
{
    return (ids[j] & 31) * 16;
}

void region(uint32_t out[9], uint32_t origin, uint32_t stride, uint32_t width, uint32_t height, uint32_t t,
            uint32_t code)
{
    const uint32_t words[9] = {origin, stride, width - 1, height - 1, t, 2, code, 0, 1};
    std::memcpy(out, words, sizeof(words));
}

void unit(uint32_t out[4], uint32_t kind, uint32_t plane)
{
    out[0] = ka_qmz_program_control_init_block_elements(kind, plane) - 1;
    out[1] = ka_qmz_program_control_init_block_lines(kind, plane) - 1;
    out[2] = 2;
    out[3] = 1;
}

void plain_span(uint32_t out[8])
{
    const uint32_t words[8] = {0, 0, 0, 0, 0, 1, 1, 0};
    std::memcpy(out, words, sizeof(words));
}

// Both copies of local plane p (plane 2 strides and blocks as plane 1).
void local_plane(ka_qmz_program_control_init_dma_set &set, const derived &d, uint32_t plane, uint32_t t)
{
    const uint32_t q = plane != 0 ? 1 : 0;
    const uint32_t stride = ka_qmz_program_control_init_calc_line_stride(d.kind, d.packed, d.bits, q, d.i);
    const uint32_t w = ka_qmz_program_control_init_block_elements(d.kind, q);
    const uint32_t h = ka_qmz_program_control_init_block_lines(d.kind, q);
    region(set.region_a, d.local_base + ka_qmz_program_control_init_copy_offset(d.kind, d.bits, plane, 0), stride, w, h,
           t, d.code);
    region(set.region_b, d.local_base + ka_qmz_program_control_init_copy_offset(d.kind, d.bits, plane, 1), stride, w, h,
           t, d.code);
}

void frame_plane(ka_qmz_program_control_init_dma_set &set, const derived &d,
                 const ka_qmz_program_control_init_frame_desc &frame, uint32_t plane, uint32_t t)
{
    if (plane == 0)
        region(set.region_a, d.origin, frame.stride, frame.fragment_width, frame.fragment_height, t, d.code);
    else
        region(set.region_a, d.origin, ka_qmz_program_control_init_plane_elements(frame.stride, d.kind, 1),
               ka_qmz_program_control_init_plane_elements(frame.fragment_width, d.kind, 1),
               ka_qmz_program_control_init_plane_lines(frame.fragment_height, d.kind, 1), t, d.code);
    std::memcpy(set.region_b, set.region_a, sizeof(set.region_a));
}

void two_plane(ka_qmz_program_control_init_dma_set *s, const derived &d,
               const ka_qmz_program_control_init_frame_desc &frame, const uint32_t ids[3])
{
    const uint32_t x = d.flag != 0 ? 4 : 0;
    local_plane(s[0], d, 0, t_field(ids, 0));
    unit(s[0].unit, d.kind, 0);
    local_plane(s[1], d, 1, t_field(ids, 1));
    unit(s[1].unit, d.kind, 0);
    frame_plane(s[2], d, frame, 0, t_field(ids, 0) + x);
    unit(s[2].unit, d.kind, 1);
    frame_plane(s[3], d, frame, 1, t_field(ids, 1) + x);
    unit(s[3].unit, d.kind, 1);
}

void one_plane(ka_qmz_program_control_init_dma_set *s, const derived &d,
               const ka_qmz_program_control_init_frame_desc &frame, const uint32_t ids[3])
{
    local_plane(s[0], d, 0, t_field(ids, 0));
    unit(s[0].unit, d.kind, 0);
    frame_plane(s[1], d, frame, 0, t_field(ids, 0));
    unit(s[1].unit, d.kind, 0);
}

void three_plane(ka_qmz_program_control_init_dma_set *s, const derived &d,
                 const ka_qmz_program_control_init_frame_desc &frame, const uint32_t ids[3])
{
    local_plane(s[0], d, 0, t_field(ids, 0));
    local_plane(s[1], d, 1, t_field(ids, 1));
    local_plane(s[2], d, 2, t_field(ids, 2));
    frame_plane(s[3], d, frame, 0, t_field(ids, 0));
    frame_plane(s[4], d, frame, 1, t_field(ids, 2));
    frame_plane(s[5], d, frame, 1, t_field(ids, 2));
    unit(s[0].unit, d.kind, 0);
    unit(s[1].unit, d.kind, 0);
    unit(s[2].unit, d.kind, 1);
    unit(s[3].unit, d.kind, 1);
}

// Packed formats move whole 64-byte words; the geometry is fixed per instance.
void linear(ka_qmz_program_control_init_dma_set *s, const derived &d, const uint32_t ids[3])
{
    const uint32_t b = (d.bits + 7) / 8;
    const uint32_t u = b != 0 ? 16 / b : 0;
    const uint32_t v = (d.bits + 7) & ~7u;
    const uint32_t x = d.flag != 0 ? 4 : 0;
    struct dims
    {
        uint32_t stride, width, height;
    };
    const uint32_t units[3][2] = {{32 * u * v, 16 * u}, {16 * u, 8 * u}, {u, u}};
    const dims local[3][2] = {{{0, 4096, 1}, {0, 16 * u, 8 * b}}, {{0, 16 * u, 8 * b}, {0, 8 * u, 8 * b}}, {}};
    const dims frame[3][2] = {{{b * 4096, 4096, 1}, {512, 512, 8 * b}}, {{512, 512, 8 * b}, {512, 512, 8 * b}}, {}};
    const uint32_t span_a[3][2] = {{0, 0}, {0, v - 1}, {~0u, ~0u}};
    const uint32_t span_b[3][2] = {{0, v - 1}, {0, v - 1}, {~0u, ~0u}};
    const uint32_t i = d.i;
    for (uint32_t p = 0; p < 2; ++p)
    {
        const uint32_t t = t_field(ids, p);
        const uint32_t stride = ka_qmz_program_control_init_calc_line_stride(d.kind, d.packed, d.bits, p, i);
        const dims &l = local[i][p];
        region(s[p].region_a, d.local_base + ka_qmz_program_control_init_copy_offset(d.kind, d.bits, p, 0), stride,
               l.width, l.height, t, d.code);
        region(s[p].region_b, d.local_base + ka_qmz_program_control_init_copy_offset(d.kind, d.bits, p, 1), stride,
               l.width, l.height, t, d.code);
        const uint32_t unit_words[4] = {units[i][p] - 1, 0, 0, 1};
        std::memcpy(s[p].unit, unit_words, sizeof(unit_words));
        const uint32_t a[8] = {0, 0, 0, span_a[i][0], span_a[i][1], 1, 1, 0};
        const uint32_t bb[8] = {0, 0, 0, span_b[i][0], span_b[i][1], 1, 1, 0};
        std::memcpy(s[p].span_a, a, sizeof(a));
        std::memcpy(s[p].span_b, bb, sizeof(bb));
        const dims &f = frame[i][p];
        region(s[2 + p].region_a, d.origin, f.stride, f.width, f.height, t + x, d.code);
        std::memcpy(s[2 + p].region_b, s[2 + p].region_a, sizeof(s[2 + p].region_a));
    }
}

bool in_list(uint32_t format, std::initializer_list<uint32_t> list)
{
    for (uint32_t f : list)
        if (f == format)
            return true;
    return false;
}

} // namespace

void ka_qmz_program_control_init_stream_set_header(uint32_t config[KA_QMZ_PROGRAM_CONTROL_INIT_STREAM_CONFIG_WORDS],
                                                   uint32_t instance, const uint32_t record[5], uint32_t port_b)
{
    config[0] = (record[2] + 31) / 32;
    config[1] = record[3];
    config[6] = record[4] == 0 ? port_b : (instance == 2 ? 0x32f8800 : 0x32f8000);
    config[7] = ((instance + 1) << 20) & 0x3f00000;
    config[8] = 3;
}

void ka_qmz_program_control_init_stream_set_geometry(uint32_t config[KA_QMZ_PROGRAM_CONTROL_INIT_STREAM_CONFIG_WORDS],
                                                     const ka_qmz_program_control_init_frame_desc &frame,
                                                     const uint32_t record[5])
{
    config[2] = frame.fragment_width;
    config[3] = frame.fragment_height;
    config[4] = record[1];
    config[5] = record[0];
}

void ka_qmz_program_control_init_stream_set_tables(uint32_t config[KA_QMZ_PROGRAM_CONTROL_INIT_STREAM_CONFIG_WORDS],
                                                   uint32_t instance, const uint32_t record[5])
{
    if (record[4] != 0)
    {
        const uint32_t q = instance == 2 ? 0x32b4800 : 0x32b0000;
        const uint32_t v[9] = {q, 4096, 128, q + 0x3000, 1024, 64, q + 0x3c00, 1024, 64};
        std::memcpy(&config[9], v, sizeof(v));
    }
    else
    {
        const uint32_t v[9] = {0x32d4000, 8192, 256, 0x32da000, 2048, 128, 0x32db800, 2048, 128};
        std::memcpy(&config[9], v, sizeof(v));
    }
}

void ka_qmz_program_control_init_stream_set_target(uint32_t config[KA_QMZ_PROGRAM_CONTROL_INIT_STREAM_CONFIG_WORDS],
                                                   uint32_t instance)
{
    config[18] = 0x180000 + 4096 + 64 * ka_qmz_program_control_init_stream_part8_target(instance);
    config[19] = 1;
    config[20] = 2;
}

void ka_qmz_program_control_init_stream_set_buffers(uint32_t config[KA_QMZ_PROGRAM_CONTROL_INIT_STREAM_CONFIG_WORDS],
                                                    uint32_t instance, uint32_t local_base, uint32_t kind,
                                                    uint32_t packed, uint32_t bits)
{
    const uint32_t a = (local_base + 63) & ~63u;
    const uint32_t block0 = ka_qmz_program_control_init_block_bytes(kind, bits, 0);
    const uint32_t block1 = ka_qmz_program_control_init_block_bytes(kind, bits, 1);
    const uint32_t stride1 = ka_qmz_program_control_init_calc_line_stride(kind, packed, bits, 1, instance);
    config[21] = a;
    config[22] = block0;
    config[23] = ka_qmz_program_control_init_calc_line_stride(kind, packed, bits, 0, instance);
    config[24] = a + 2 * block0;
    config[25] = block1;
    config[26] = stride1;
    config[27] = a + 2 * (block0 + block1);
    config[28] = block1;
    config[29] = stride1;
    config[30] = 1;
    config[31] = instance == 0 ? 0x32b9000 : 0x32bc180;
    config[33] = instance == 0 ? 6336 : 4096;
}

void ka_qmz_program_control_init_stream_set_strides(uint32_t config[KA_QMZ_PROGRAM_CONTROL_INIT_STREAM_CONFIG_WORDS],
                                                    const ka_qmz_program_control_init_frame_desc &frame, uint32_t kind)
{
    config[37] = frame.stride;
    config[38] = kind <= 1 ? frame.stride / 2 : frame.stride;
}

void ka_qmz_program_control_init_stream_set_bank_addresses(
    uint32_t config[KA_QMZ_PROGRAM_CONTROL_INIT_STREAM_CONFIG_WORDS], uint32_t first_entry, uint32_t kind)
{
    const uint32_t f = first_entry;
    const uint32_t step = kind <= 1 ? 3 : (kind == 4 || kind == 5) ? 1 : 2;
    config[39] = f;
    config[40] = f < 128 ? f : ~0u;
    config[41] = 2 * (f & 0xff);
    config[42] = 2 * ((f + 1) & 0xff);
    config[43] = 2 * (f & 0xff);
    config[44] = 2 * ((f + step) & 0xff);
    config[45] = 0x1a0000 + 8480 + 4 * f;
    config[46] = 4;
    config[50] = 0x1a0000 + 5040 + 32 * f;
    config[51] = 0x1a0000 + 5040 + 16 * config[44];
    config[52] = 16;
    config[53] = 3;
}

void ka_qmz_program_control_init_stream_set_index(uint32_t config[KA_QMZ_PROGRAM_CONTROL_INIT_STREAM_CONFIG_WORDS],
                                                  uint32_t instance)
{
    config[54] = 0x119000;
    config[55] = ka_qmz_program_control_init_make_device_id(0, (0x200 + instance) % 64,
                                                            static_cast<int32_t>((0x200 + instance) / 64), 0);
}

void ka_qmz_program_control_init_stream_set_link(uint32_t config[KA_QMZ_PROGRAM_CONTROL_INIT_STREAM_CONFIG_WORDS],
                                                 const ka_qmz_program_control_init_frame_desc &frame)
{
    if (frame.connection_type != 0)
    {
        config[56] = uint32_t{frame.link_id} * 4 + 8192;
        config[57] = uint32_t{frame.line_value} | 0x30000;
    }
}

void ka_qmz_program_control_init_stream_encode_config(uint32_t instance, uint8_t *fragment_block,
                                                      const ka_qmz_program_control_init_frame_desc &frame,
                                                      const uint32_t record[5],
                                                      const ka_qmz_program_control_init_local_buffer &local,
                                                      const ka_qmz_program_control_init_cursor &sub, uint32_t,
                                                      uint32_t first_entry, uint32_t,
                                                      const ka_qmz_program_control_init_channel_block &block_b)
{
    derived d = derive(instance, frame);
    d.local_base = ka_qmz_program_control_init_stream_local_base(local);
    d.port_b = ka_qmz_program_control_init_channel_device_address(block_b.kind, block_b.first);
    const uint32_t i = d.i;
    put(ka_qmz_program_control_init_section_at(fragment_block, sub, 0), 0);
    put(ka_qmz_program_control_init_section_at(fragment_block, sub, 0) + 4, 0);

    uint32_t w[kConfigWords] = {};
    ka_qmz_program_control_init_stream_set_header(w, i, record, d.port_b);
    ka_qmz_program_control_init_stream_set_geometry(w, frame, record);
    ka_qmz_program_control_init_stream_set_tables(w, i, record);
    ka_qmz_program_control_init_stream_set_target(w, i);
    ka_qmz_program_control_init_stream_set_buffers(w, i, d.local_base, d.kind, d.packed, d.bits);
    ka_qmz_program_control_init_stream_set_strides(w, frame, d.kind);
    ka_qmz_program_control_init_stream_set_bank_addresses(w, first_entry, d.kind);
    ka_qmz_program_control_init_stream_set_index(w, i);
    ka_qmz_program_control_init_stream_set_link(w, frame);
    std::memcpy(ka_qmz_program_control_init_section_at(fragment_block, sub, 1), w, sizeof(w));
    if (i == 0)
        return;

    const uint32_t rr = i == 2 ? 0x195a40 : 0x195800;
    const uint32_t g = i == 2 ? 600 : 1280;
    const uint32_t h = i == 2 ? 180 : 384;
    const uint32_t link[kLinkWords] = {0x196a00,
                                       8,
                                       256,
                                       0x196d00,
                                       0x196dc0,
                                       4,
                                       64,
                                       128,
                                       3,
                                       rr,
                                       4,
                                       128,
                                       rr + 0x180,
                                       rr + 0x1e0,
                                       2,
                                       32,
                                       3,
                                       0,
                                       2,
                                       512,
                                       640,
                                       1,
                                       256,
                                       32,
                                       128,
                                       g,
                                       g + 20 + h,
                                       g + 26 + 2 * h,
                                       0,
                                       g + 20,
                                       g + 26 + h,
                                       d.port_b / 4,
                                       1,
                                       1,
                                       kStreamRegisters / 4};
    std::memcpy(ka_qmz_program_control_init_section_at(fragment_block, sub, 2), link, sizeof(link));
    put(ka_qmz_program_control_init_section_at(fragment_block, sub, 3), 0);
    put(ka_qmz_program_control_init_section_at(fragment_block, sub, 3) + 4, i + 1);
}

namespace
{

int32_t write_channels(uint8_t *fragment_block, ka_qmz_program_control_init_cursor &rest, const derived &d,
                       const record_words &r)
{
    ka_qmz_program_control_init_channel channels[2] = {};
    if (!ka_qmz_program_control_init_take_channels(&channels[0], 1, rest, fragment_block) ||
        !ka_qmz_program_control_init_take_channels(&channels[1], 1, rest, fragment_block))
        return -1;
    const uint32_t i = d.i;
    const uint32_t source = r.w[4] == 0 ? kStreamRegisters : (i == 1 ? 0x32f8000 : 0x32f8800);
    const ka_qmz_program_control_init_channel_block &c = KA_QMZ_PROGRAM_CONTROL_INIT_STREAM_BLOCK_C;
    uint32_t mask = 0;
    for (uint32_t j = 0; j < c.count; ++j)
        mask |= 1u << (ka_qmz_program_control_init_channel_block_port(c.kind, c.first + j) % 32);

    ka_qmz_program_control_init_stream_channel(channels[0], 32 + ka_qmz_program_control_init_stream_block_a(i).first,
                                               29, source, (((i + 1) << 20) & 0x3f00000) | 0x4010, 3, mask);
    ka_qmz_program_control_init_channel_context context_a{};
    context_a.value_word = 1;
    ka_qmz_program_control_init_stream_channel(channels[1], 32 + ka_qmz_program_control_init_stream_block_b(i).first,
                                               32, 0, 0, 2, 0);
    ka_qmz_program_control_init_channel &a = channels[0];
    ka_qmz_program_control_init_channel &b = channels[1];
    const ka_qmz_program_control_init_channel_context context_b{};
    if (ka_qmz_program_control_init_encode_channel(context_a, a) < 0 ||
        ka_qmz_program_control_init_encode_channel(context_b, b) < 0)
        return -1;
    return 0;
}

struct frame_record
{
    uint32_t f[13];
};

uint32_t pack_word0(const frame_record &r)
{
    return (r.f[8] & 1) | (r.f[9] & 31) << 3 | (r.f[10] & 3) << 16 | (r.f[11] & 7) << 22 | (r.f[12] & 31) << 25;
}

uint32_t pack_word1(const frame_record &r)
{
    return (r.f[0] & 0x1fff) << 3 | (r.f[1] & 7) << 16 | (r.f[2] & 1) << 19 | (r.f[3] & 31) << 20 | (r.f[4] & 1) << 26 |
           (r.f[5] & 1) << 27 | (r.f[6] & 1) << 28 | (r.f[7] & 1) << 29;
}

} // namespace

void ka_qmz_program_control_init_stream_channel(ka_qmz_program_control_init_channel &c, uint32_t port,
                                                int32_t region_id, uint32_t offset, uint32_t word0, uint8_t word4_byte0,
                                                uint32_t word3)
{
    c.port = port;
    c.groups[0] = {region_id, offset, 1, {word0, 0, 0, 0}};
    c.groups[1].region_id = region_id;
    c.groups[2].region_id = region_id;
    c.fields.selector0 = 1;
    c.fields.selector1 = 1;
    c.fields.group_a_length = 1;
    c.fields.word4_bytes[0] = word4_byte0;
    c.fields.word4_bytes[1] = 1;
    c.fields.word3 = word3;
}

ka_qmz_program_control_init_local_buffer ka_qmz_program_control_init_stream_local_buffer(uint32_t instance)
{
    return {kLocalBufferId, instance * ka_qmz_program_control_init_get_fixed_size_24576(), kLocalMemoryKind};
}

uint32_t ka_qmz_program_control_init_stream_local_base(const ka_qmz_program_control_init_local_buffer &buffer)
{
    if (buffer.memory_kind == 4)
        return 0;
    return ka_qmz_program_control_init_memory_base(buffer.memory_kind) + buffer.offset;
}

uint32_t ka_qmz_program_control_init_stream_elements_per_word(uint32_t bit_depth)
{
    return ka_qmz_program_control_init_elements_per_word(bit_depth);
}

uint32_t ka_qmz_program_control_init_stream_frame_origin(const ka_qmz_program_control_init_frame_desc &frame)
{
    return frame.frame_base +
           frame.fragment_column / ka_qmz_program_control_init_stream_elements_per_word(frame.format_bytes[1]) * 64 +
           frame.fragment_line * frame.stride;
}

int32_t ka_qmz_program_control_init_stream_check_record(const void *record, uint32_t size, uint32_t instance)
{
    if (record == nullptr || size < kRecordWords * 4)
        return -1;
    const record_words r = read_record(record);
    if (r.w[0] > 1022 || r.w[1] > 1022)
        return -1;
    if (r.w[4] == 0)
        return 0;
    if (instance == 0)
        return -1;
    return r.w[2] > (instance == 1 ? 4096u : 1920u) ? -1 : 0;
}

void ka_qmz_program_control_init_stream_dma_sets(const ka_qmz_program_control_init_frame_desc &frame,
                                                 uint32_t local_base, ka_qmz_program_control_init_dma_set sets[6],
                                                 const uint32_t ids[3], uint32_t transfer_address,
                                                 uint32_t transfer_value, uint32_t instance)
{
    std::memset(sets, 0, 6 * sizeof(sets[0]));
    derived d = derive(instance, frame);
    d.local_base = local_base;
    const uint32_t format = frame.frame_format;
    if (in_list(format, {5, 8, 11, 12, 49, 50, 51, 52}))
        two_plane(sets, d, frame, ids);
    else if (in_list(format, {3, 4}))
        three_plane(sets, d, frame, ids);
    else if (in_list(format, {13, 14, 24}))
        one_plane(sets, d, frame, ids);
    else if (in_list(format, {7, 53, 54, 55, 56}))
        linear(sets, d, ids);
    else
        return;
    if (!in_list(format, {7, 53, 54, 55, 56}))
        for (uint32_t s = 0; s < 6; ++s)
        {
            plain_span(sets[s].span_a);
            plain_span(sets[s].span_b);
        }
    const uint32_t transfer[12] = {0, 0, 0, 0, 0, 1, transfer_address, transfer_value, 0, 0, 0, 1};
    std::memcpy(sets[0].transfer, transfer, sizeof(transfer));
}

uint32_t ka_qmz_program_control_init_stream_frame_records(const ka_qmz_program_control_init_frame_desc &frame,
                                                          const ka_qmz_program_control_init_cursor &sub,
                                                          uint8_t *fragment_block, const uint32_t ids[3],
                                                          uint32_t *attribute_bits)
{
    if (frame.format_bytes[2] == 0)
        return 0;
    *attribute_bits = 2;
    frame_record records[2] = {};
    const uint32_t format = frame.frame_format;
    const uint32_t first_byte = frame.format_bytes[0];
    const bool has_records = in_list(format, {5, 7, 54, 56});
    if (has_records)
    {
        const bool plain = format == 5;
        const uint32_t f1 = plain ? 0 : first_byte == 10 ? 1 : first_byte == 12 ? 2 : 0;
        for (uint32_t n = 0; n < 2; ++n)
        {
            frame_record &r = records[n];
            r.f[1] = f1;
            r.f[2] = plain ? 0 : 1;
            r.f[4] = plain ? 0 : 1;
            r.f[6] = !plain && f1 != 0 ? 1 : 0;
            r.f[8] = 1;
            r.f[9] = 5 + n;
            r.f[10] = 3;
            if (plain)
                r.f[12] = n == 0 ? 10 : 15;
            else if (n == 0)
                r.f[12] = first_byte == 8 ? 7 : 8;
            else
                r.f[12] = first_byte == 8 ? 8 : 2;
        }
        records[0].f[3] = ids[0] == 18 ? 8 : ids[0] == 21 ? 5 : 0;
        records[1].f[3] = ids[1] == 19 ? 9 : ids[1] == 22 ? 6 : records[0].f[3];
    }
    for (uint32_t n = 0; n < 2; ++n)
    {
        // Formats without records still own these sections: they are written zero, never left stale.
        const uint32_t words[3] = {has_records ? pack_word0(records[n]) : 0, has_records ? pack_word1(records[n]) : 0,
                                   has_records ? frame.stride : 0};
        for (uint32_t k = 0; k < 3; ++k)
            put(ka_qmz_program_control_init_section_at(fragment_block, sub, 3 * n + k), words[k]);
    }
    return 24;
}

int32_t ka_qmz_program_control_init_stream_encode(uint32_t instance,
                                                  const ka_qmz_program_control_init_frame_desc &frame,
                                                  const void *record, uint32_t record_size,
                                                  const ka_qmz_program_control_init_cursor &cursor,
                                                  uint8_t *fragment_block, uint16_t first_entry, uint8_t *attribute)
{
    if (instance >= KA_QMZ_PROGRAM_CONTROL_INIT_STREAM_INSTANCES || fragment_block == nullptr)
        return -1;
    if (ka_qmz_program_control_init_stream_check_record(record, record_size, instance) != 0)
        return 1;
    const record_words r = read_record(record);
    const derived d = derive(instance, frame);
    const uint32_t *ids = ka_qmz_program_control_init_stream_ids(instance);
    *attribute = 0;

    ka_qmz_program_control_init_cursor rest = cursor, sub{};
    if (ka_qmz_program_control_init_take_sections(sub, rest, instance == 0 ? 2 : 4, fragment_block) == nullptr ||
        ka_qmz_program_control_init_get_section_size(&sub, 1) < kConfigWords * 4 ||
        (instance != 0 && ka_qmz_program_control_init_get_section_size(&sub, 2) < kLinkWords * 4))
        return -1;
    ka_qmz_program_control_init_stream_encode_config(
        instance, fragment_block, frame, r.w, ka_qmz_program_control_init_stream_local_buffer(instance), sub,
        KA_QMZ_PROGRAM_CONTROL_INIT_STREAM_BANK_DEVICE, first_entry, KA_QMZ_PROGRAM_CONTROL_INIT_STREAM_SETS,
        ka_qmz_program_control_init_stream_block_b(instance));

    if (write_channels(fragment_block, rest, d, r) != 0)
        return -1;

    if (ka_qmz_program_control_init_take_sections(sub, rest, 4, fragment_block) == nullptr)
        return -1;
    ka_qmz_program_control_init_dma_set sets[KA_QMZ_PROGRAM_CONTROL_INIT_STREAM_SETS];
    ka_qmz_program_control_init_stream_dma_sets(frame, d.local_base, sets, ids, kStreamRegisters + 4 * (instance + 1),
                                                0, instance);
    *attribute = 1;
    if (ka_qmz_program_control_init_bank_block_encode(KA_QMZ_PROGRAM_CONTROL_INIT_STREAM_BANK_DEVICE, first_entry,
                                                      KA_QMZ_PROGRAM_CONTROL_INIT_STREAM_SETS, sets, sub,
                                                      fragment_block) < 0)
        return -1;

    if (ka_qmz_program_control_init_take_sections(sub, rest, 1, fragment_block) == nullptr ||
        ka_qmz_program_control_init_get_section_size(&sub, 0) < ka_qmz_program_control_init_get_fixed_size_12())
        return -1;
    const uint32_t tail[3] = {1, kStreamRegisters + 4 * (instance + 4), 0};
    ka_qmz_program_control_init_write_bank_tail(
        ka_qmz_program_control_init_bank_kind(KA_QMZ_PROGRAM_CONTROL_INIT_STREAM_BANK_DEVICE),
        ka_qmz_program_control_init_stream_part8_target(instance), tail,
        ka_qmz_program_control_init_section_at(fragment_block, sub, 0));

    if (ka_qmz_program_control_init_stream_is_last(instance) != 0 || d.flag == 0)
        return 0;
    if (ka_qmz_program_control_init_take_sections(sub, rest, 6, fragment_block) == nullptr)
        return -1;
    uint32_t bits = 0;
    ka_qmz_program_control_init_stream_frame_records(frame, sub, fragment_block, ids, &bits);
    *attribute = static_cast<uint8_t>(*attribute + bits);
    return 0;
}
