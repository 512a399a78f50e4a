#include "pgc/program_control_init_slot_channels.h"

namespace
{

using Channel = ka_qmz_program_control_init_channel;
using Context = ka_qmz_program_control_init_channel_context;

uint32_t smaller(uint32_t a, uint32_t b)
{
    return a < b ? a : b;
}

// A group writing one size word at offset 0 of the region, or (word count 0) only naming the region.
ka_qmz_program_control_init_register_group size_group(int32_t region, uint32_t words, uint32_t size)
{
    return {region, 0, words, {words != 0 ? ka_qmz_program_control_init_size_word(size) : 0}};
}

Context set_context(const ka_qmz_program_control_init_channel_block &block, uint32_t count, uint32_t w, uint32_t h,
                    const ka_qmz_program_control_init_plane_entry &plane0, uint32_t tail0, uint32_t tail1)
{
    Context context{};
    context.dma_kind = ka_qmz_program_control_init_channel_block_dma_kind(block.kind);
    context.count1 = count;
    context.value_word = ka_qmz_program_control_init_ceil_div(w / 32, plane0.width_words) *
                         ka_qmz_program_control_init_ceil_div(h, plane0.height_lines);
    context.tail[0] = tail0;
    context.tail[1] = tail1;
    return context;
}

void set_common(Channel &c, uint32_t port, uint8_t flag, uint8_t word4_0, uint8_t word4_1, uint32_t word3)
{
    c.port = port;
    c.fields.selector0 = 1;
    c.fields.selector1 = 1;
    c.fields.flag = flag;
    c.fields.word4_bytes[0] = word4_0;
    c.fields.word4_bytes[1] = word4_1;
    c.fields.word3 = word3;
}

} // namespace

uint32_t ka_qmz_program_control_init_size_word(uint32_t size)
{
    return (size & 0xFFFF) << 16 | 1;
}

int32_t ka_qmz_program_control_init_piecewise_channels(const Context &context, int32_t region_id, uint32_t format_value,
                                                       const uint32_t *ports, uint8_t flag, const uint16_t record[10],
                                                       uint8_t *const *outputs)
{
    if (ports == nullptr || record == nullptr || outputs == nullptr)
        return -1;
    const uint32_t c0 = ports[0];
    const uint32_t n = c0 < 32 ? context.count1 : context.count2;
    const uint32_t m = context.value_word;
    if (m < 2)
        return -1;
    const uint32_t p = uint32_t{record[1]} * record[5];
    const auto e = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(record[7])));
    const auto last_value = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(record[9])));
    const uint32_t sizes[3] = {p + e, p, last_value - (m - 1) * p - e};
    uint32_t mask = 0;
    for (uint32_t k = 0; k < n; ++k)
        mask |= 1u << (ports[k] % 32);
    for (uint32_t k = 0; k < n; ++k)
    {
        Channel c{};
        for (uint32_t g = 0; g < 3; ++g)
            c.groups[g] = size_group(region_id, 1, sizes[g]);
        c.fields.group_a_length = 1;
        c.fields.group_b_length = static_cast<uint16_t>(m - 2);
        c.fields.group_c_length = 1;
        c.port_mode = c0 < 32 ? 1 : 0;
        c.value_byte = c0 < 32 ? static_cast<uint8_t>(format_value) : 0;
        set_common(c, ports[k], flag, static_cast<uint8_t>(format_value), 1, k + 1 == n ? mask : 0);
        c.output = outputs[k];
        if (ka_qmz_program_control_init_encode_channel(context, c) < 0)
            return -1;
    }
    return 0;
}

int32_t ka_qmz_program_control_init_slot_size_channels(uint32_t fragment_size,
                                                       const ka_qmz_program_control_init_plane_layout &layout,
                                                       const ka_qmz_program_control_init_channel_block &block,
                                                       const uint32_t *word3, uint8_t flag, uint32_t tail0,
                                                       uint32_t tail1, uint32_t, Channel *channels, uint32_t count)
{
    const uint32_t w = fragment_size & 0xFFFF, h = fragment_size >> 16;
    const ka_qmz_program_control_init_plane_entry &plane0 = layout.planes[0];
    const uint32_t a1 = smaller(w / 32, plane0.width_words);
    if (channels == nullptr || word3 == nullptr || count < 1 || count > 3 || a1 == 0)
        return -1;
    const uint32_t h1 = smaller(h, plane0.height_lines);
    const uint32_t v = ((3 * a1 * 2) / 4) * h1;
    const uint32_t r = w % (32 * a1);
    const uint32_t vr = ((3 * smaller(r / 32, plane0.width_words) * 2) / 4) * h1;
    for (uint32_t k = 0; k < count; ++k)
    {
        Channel &c = channels[k];
        c.groups[0] = size_group(30, k == 0 ? 1 : 0, v);
        c.fields.group_a_length = static_cast<uint16_t>((w / 32) / a1);
        c.groups[1] = size_group(30, r != 0 ? 1 : 0, vr);
        c.fields.group_b_length = r != 0 ? 1 : 0;
        c.groups[2] = size_group(30, 0, 0);
        c.fields.group_c_length = 0;
        c.port_mode = 0;
        c.value_byte = 0;
        set_common(c, ka_qmz_program_control_init_channel_block_port(block.kind, block.first + k), k == 0 ? flag : 0,
                   static_cast<uint8_t>(layout.slot_count), 1, word3[k]);
    }
    return ka_qmz_program_control_init_encode_channels(set_context(block, count, w, h, plane0, tail0, tail1),
                                                       channels) < 0
               ? -1
               : 0;
}

int32_t ka_qmz_program_control_init_scaled_slot_size_channels(const ka_qmz_program_control_init_frame_desc &frame,
                                                              const ka_qmz_program_control_init_plane_layout &layout,
                                                              uint32_t numerator, uint32_t denominator, uint32_t tail0,
                                                              uint32_t tail1, Channel *channels,
                                                              const ka_qmz_program_control_init_channel_block &block,
                                                              const uint32_t *word3, int32_t region_id, uint32_t count,
                                                              uint8_t flag)
{
    const uint32_t w = frame.fragment_width, h = frame.fragment_height;
    const ka_qmz_program_control_init_plane_entry &plane0 = layout.planes[0];
    if (channels == nullptr || word3 == nullptr || count < 1 || count > 4 || denominator == 0 ||
        plane0.width_words == 0)
        return -1;
    const uint32_t a1 = smaller(w / 32, plane0.width_words);
    const uint32_t a2 = (a1 + 1) & ~1u;
    const uint32_t v = (smaller(h, plane0.height_lines) * a2 * numerator) / denominator;
    // Every record covers the same units of a line; the first alone writes the size.
    const auto units = static_cast<uint16_t>(ka_qmz_program_control_init_ceil_div(w / 32, plane0.width_words));
    for (uint32_t k = 0; k < count; ++k)
    {
        Channel &c = channels[k];
        c.groups[0] = size_group(region_id, k == 0 ? 1 : 0, v);
        c.fields.group_a_length = units;
        c.groups[1] = size_group(region_id, 0, 0);
        c.groups[2] = size_group(region_id, 0, 0);
        c.fields.group_b_length = 0;
        c.fields.group_c_length = 0;
        c.port_mode = 1;
        c.value_byte = static_cast<uint8_t>(layout.slot_count);
        set_common(c, ka_qmz_program_control_init_channel_block_port(block.kind, block.first + k), flag,
                   k == 0 ? static_cast<uint8_t>(layout.slot_count) : 1, k == 0 ? 1 : 0, word3[k]);
    }
    return ka_qmz_program_control_init_encode_channels(set_context(block, count, w, h, plane0, tail0, tail1),
                                                       channels) < 0
               ? -1
               : 0;
}

namespace
{

// The unit split of a fragment over plane 0 that both raw-format channel sets share.
struct unit_split
{
    uint32_t m, r, q, rest; // units per slot, lines, whole slots per line, remainder columns
};

bool split_of(uint32_t fragment_size, const ka_qmz_program_control_init_plane_entry &plane0, unit_split *out)
{
    const uint32_t w = fragment_size & 0xFFFF, h = fragment_size >> 16;
    const uint32_t m = smaller(w >> 5, plane0.width_words);
    if (m == 0)
        return false;
    *out = {m, smaller(h, plane0.height_lines), (w >> 5) / m, w % (32 * m)};
    return true;
}

} // namespace

int32_t ka_qmz_program_control_init_single_channel_set(uint32_t fragment_size,
                                                       const ka_qmz_program_control_init_plane_layout &layout,
                                                       const ka_qmz_program_control_init_channel_block &block,
                                                       uint32_t word3, uint8_t flag, uint32_t tail0, uint32_t tail1,
                                                       uint8_t *output)
{
    const ka_qmz_program_control_init_plane_entry &plane0 = layout.planes[0];
    unit_split s{};
    if (output == nullptr || !split_of(fragment_size, plane0, &s))
        return -1;
    Channel c{};
    c.groups[0] = size_group(30, 1, s.m * s.r);
    c.fields.group_a_length = static_cast<uint16_t>(s.q);
    c.groups[1] = size_group(30, s.rest != 0 ? 1 : 0, s.r * smaller(s.rest >> 5, plane0.width_words));
    c.fields.group_b_length = s.rest != 0 ? 1 : 0;
    c.groups[2] = size_group(30, 0, 0);
    c.port_mode = 0;
    c.value_byte = static_cast<uint8_t>(layout.slot_count);
    set_common(c, ka_qmz_program_control_init_channel_block_port(block.kind, block.first), flag,
               static_cast<uint8_t>(layout.slot_count), 1, word3);
    c.output = output;
    return ka_qmz_program_control_init_encode_channel(
        set_context(block, 1, fragment_size & 0xFFFF, fragment_size >> 16, plane0, tail0, tail1), c);
}

int32_t ka_qmz_program_control_init_channel_set_four(uint32_t fragment_size,
                                                     const ka_qmz_program_control_init_plane_layout &layout,
                                                     const ka_qmz_program_control_init_channel_block &block,
                                                     const uint32_t mask[4], uint8_t flag, uint32_t tail0,
                                                     uint32_t tail1, const uint8_t *, Channel *channels, uint32_t count)
{
    const ka_qmz_program_control_init_plane_entry &plane0 = layout.planes[0];
    unit_split s{};
    if (channels == nullptr || mask == nullptr || count != 4 || !split_of(fragment_size, plane0, &s))
        return -1;
    const uint32_t w = fragment_size & 0xFFFF;
    const uint32_t e = s.rest != 0 ? 1 : 0;
    const uint32_t main_word = ka_qmz_program_control_init_size_word(s.m * s.r);
    const uint32_t rest_words = ((smaller(s.rest >> 5, plane0.width_words) * 6) >> 2) * s.r;
    for (uint32_t k = 0; k < 4; ++k)
    {
        Channel &c = channels[k];
        if (k == 0)
            c.groups[0] = size_group(30, 1, s.m * s.r);
        else
        {
            // With no words written the count only travels in the record, where the remainder moves it along.
            c.groups[0] = {30, 0, 0, {}};
            c.groups[0].words[e] = main_word;
        }
        c.fields.group_a_length =
            static_cast<uint16_t>(k == 3 ? ka_qmz_program_control_init_ceil_div(w, plane0.width_words) : s.q);
        if (k < 3)
        {
            c.groups[1] = size_group(30, e, rest_words);
            c.fields.group_b_length = static_cast<uint16_t>(e);
        }
        else
            c.groups[1] = size_group(30, 0, 0);
        c.groups[2] = size_group(30, 0, 0);
        c.port_mode = 0;
        set_common(c, ka_qmz_program_control_init_channel_block_port(block.kind, block.first + k), flag,
                   static_cast<uint8_t>(layout.slot_count), 1, mask[k]);
    }
    Context context = set_context(block, 0, w, fragment_size >> 16, plane0, tail0, tail1);
    context.count2 = 4;
    return ka_qmz_program_control_init_encode_channels(context, channels) < 0 ? -1 : 0;
}

int32_t ka_qmz_program_control_init_channel_set_select(
    uint32_t selector, uint32_t fragment_size, const ka_qmz_program_control_init_plane_layout &layout, uint32_t tail0,
    uint32_t tail1, const ka_qmz_program_control_init_channel_block &block, uint32_t first_bit, Channel *channels,
    const ka_qmz_program_control_init_cursor &sub, uint8_t *fragment_block, uint8_t flag)
{
    static constexpr uint32_t kCounts[3] = {1, 3, 4};
    if (selector > 2)
        return 0;
    if (channels == nullptr || fragment_block == nullptr)
        return -1;
    const uint32_t n = kCounts[selector];
    uint32_t mask_word = 0;
    for (uint32_t k = 0; k < n; ++k)
    {
        mask_word += 1u << ((first_bit + k) % 32);
        channels[k].output = fragment_block + ka_qmz_program_control_init_sections_size(&sub, 2 * k);
    }
    const uint32_t mask[4] = {mask_word, 0, 0, 0};
    if (selector == 2)
        return ka_qmz_program_control_init_channel_set_four(fragment_size, layout, block, mask, flag, tail0, tail1,
                                                            fragment_block, channels, 4);
    return ka_qmz_program_control_init_slot_size_channels(fragment_size, layout, block, mask, flag, tail0, tail1, 0,
                                                          channels, n);
}
