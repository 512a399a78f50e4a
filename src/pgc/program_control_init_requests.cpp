#include "pgc/program_control_init_requests.h"

#include "pgc/program_control_init_banks.h"

namespace
{

using Channel = ka_qmz_program_control_init_channel;
using Context = ka_qmz_program_control_init_channel_context;
using Request = ka_qmz_program_control_init_request;

uint32_t request_kind(uint32_t kind)
{
    return kind == 3 || kind >= KA_QMZ_PROGRAM_CONTROL_INIT_BANK_KINDS ? 0 : kind;
}

// The main request over whole units and the remainder request that shares entry i's region A and span A but
// moves entry i2's frame side.
struct request_pair
{
    Request main, remainder;
};
request_pair pair_of(uint32_t kind, uint32_t i, uint32_t i2, uint32_t request_index, uint32_t width, uint32_t unit)
{
    const ka_qmz_program_control_init_bank_indexes a = ka_qmz_program_control_init_bank_entry_indexes(kind, i);
    const ka_qmz_program_control_init_bank_indexes b = ka_qmz_program_control_init_bank_entry_indexes(kind, i2);
    const uint32_t n = width > unit ? width / unit : 1;
    const uint32_t rest = width > unit && width % unit != 0 ? 1 : 0;
    return {{kind, a.transfer, a.unit, a.region_a, a.region_b, a.span_a, a.span_b, request_index, 1, n},
            {kind, b.transfer, b.unit, a.region_a, b.region_b, a.span_a, b.span_b, request_index, 1, rest}};
}

bool pair_fits(uint32_t limit, uint32_t i, uint32_t i2)
{
    return i < limit && i2 < limit;
}

uint32_t second_entry(const ka_qmz_program_control_init_bank_block &bank, uint32_t i)
{
    return bank.count != 1 ? i + 1 : i;
}

void set_group(ka_qmz_program_control_init_register_group &group, const Request &request, uint32_t mode)
{
    group.region_id = ka_qmz_program_control_init_request_region(request.bank_kind);
    group.offset = ka_qmz_program_control_init_request_block(request.bank_kind) + 64 * request.request_index;
    group.word_count = 3;
    ka_qmz_program_control_init_request_words(request, mode, group.words);
}

// The multi-plane request channels share everything but the plane count and the word-3 rule.
int32_t plane_request_channels(const ka_qmz_program_control_init_frame_desc &frame,
                               const ka_qmz_program_control_init_plane_layout &layout,
                               const ka_qmz_program_control_init_bank_block &bank, uint32_t tail0, uint32_t tail1,
                               uint32_t sets_per_plane, uint32_t mode_flag,
                               const ka_qmz_program_control_init_channel_block &block, Channel *channels,
                               uint32_t planes, uint32_t port_mode, uint8_t flag, bool shared_mask,
                               uint32_t request_index)
{
    const uint32_t u0 = ka_qmz_program_control_init_local_width(layout.planes[0]);
    const uint32_t w = frame.fragment_width, h = frame.fragment_height;
    const uint32_t kind = ka_qmz_program_control_init_bank_kind(bank.device_index);
    const uint32_t limit = ka_qmz_program_control_init_bank_limit(kind, 0);
    if (channels == nullptr || u0 == 0)
        return -1;
    for (uint32_t p = 0; p < planes; ++p)
    {
        const uint32_t i = bank.first_entry + p * sets_per_plane;
        if (!pair_fits(limit, i, sets_per_plane != 1 ? i + 1 : i))
            return -1;
    }
    Context context{};
    context.dma_kind = ka_qmz_program_control_init_channel_block_dma_kind(block.kind);
    context.value_word = ka_qmz_program_control_init_ceil_div(h, layout.planes[0].height_lines) *
                         ka_qmz_program_control_init_ceil_div(w, u0);
    context.tail[0] = tail0;
    context.tail[1] = tail1;
    const uint32_t mode = mode_flag == 0 ? 13 : 9;
    const uint32_t c0 = ka_qmz_program_control_init_channel_block_port(block.kind, block.first);
    for (uint32_t p = 0; p < planes; ++p)
    {
        const uint32_t i = bank.first_entry + p * sets_per_plane;
        const request_pair pair = pair_of(kind, i, sets_per_plane != 1 ? i + 1 : i, request_index, w, u0);
        const uint32_t cp = c0 + p;
        const uint32_t word3 = 1u << ((p == 0 || shared_mask ? c0 : cp) % 32);
        const ka_qmz_program_control_init_request_source source{{pair.main, pair.remainder, {}}};
        if (ka_qmz_program_control_init_dma_request_channel(context, channels[p], cp, word3, port_mode, flag,
                                                            layout.slot_count, source, {}, mode, 1) < 0)
            return -1;
    }
    return 0;
}

// The request pair channel of the single request channels: groups A and B from the pair, lengths {N, rest, 0}.
void fill_pair_channel(Channel &channel, const request_pair &pair, uint32_t mode)
{
    set_group(channel.groups[0], pair.main, mode);
    set_group(channel.groups[1], pair.remainder, mode);
    channel.fields.group_a_length = static_cast<uint16_t>(pair.main.length);
    channel.fields.group_b_length = static_cast<uint16_t>(pair.remainder.length);
    channel.fields.selector1 = 1;
    channel.fields.word4_bytes[1] = 1;
}

} // namespace

int32_t ka_qmz_program_control_init_request_region(uint32_t kind)
{
    switch (request_kind(kind))
    {
    case 1:
        return 10;
    case 2:
        return 9;
    default:
        return 8;
    }
}

uint32_t ka_qmz_program_control_init_request_block(uint32_t kind)
{
    return ka_qmz_program_control_init_bank_base_address(request_kind(kind)) + 4096;
}

void ka_qmz_program_control_init_request_words(const Request &r, uint32_t mode, uint32_t words[3])
{
    words[0] = (r.transfer & 0xFF) << 24 | (r.region_b & 0xFF) << 16 | (r.region_a & 0xFF) << 8 | (r.unit & 0xFF);
    words[1] = (r.span_b & 0xFF) << 8 | (r.span_a & 0xFF);
    words[2] = ((r.request_count - 1) % 128) << 24 | (mode % 16) << 1;
}

int32_t ka_qmz_program_control_init_dma_request_channel(const Context &context, Channel &channel, uint32_t port,
                                                        uint32_t word3, uint32_t port_mode, uint8_t flag,
                                                        uint32_t value_byte,
                                                        const ka_qmz_program_control_init_request_source &source,
                                                        const ka_qmz_program_control_init_request_options &options,
                                                        uint32_t request_mode, uint8_t selector0)
{
    const bool written[3] = {true, source.requests[1].length != 0, source.requests[2].length != 0};
    for (uint32_t q = 0; q < 3; ++q)
    {
        const Request &r = source.requests[q];
        if (written[q] && r.transfer >= ka_qmz_program_control_init_bank_limit(request_kind(r.bank_kind), 0))
            return -1;
    }
    channel.port = port;
    for (uint32_t q = 0; q < 3; ++q)
        if (written[q])
            set_group(channel.groups[q], source.requests[q], request_mode);
    ka_qmz_program_control_init_channel_fields &f = channel.fields;
    f.group_a_length = static_cast<uint16_t>(source.requests[0].length);
    f.group_b_length = static_cast<uint16_t>(source.requests[1].length);
    f.group_c_length = static_cast<uint8_t>(source.requests[2].length);
    channel.port_mode = port_mode;
    channel.value_byte = static_cast<uint8_t>(value_byte);
    f.selector0 = selector0;
    f.selector1 = 1;
    f.flag = flag;
    const bool options_on = options.flag != 0;
    f.access_bits = options_on ? 1 : 0;
    f.word2_byte1 = options_on ? static_cast<uint8_t>(options.values[0]) : 0;
    f.word2_nibble = options_on ? static_cast<uint8_t>(options.values[1]) : 0;
    f.word2_byte3 = options_on ? static_cast<uint8_t>(options.values[2]) : 0;
    f.word4_bytes[0] = 2;
    f.word4_bytes[1] = 1;
    f.word4_bytes[2] = 0;
    f.word3 = word3;
    return ka_qmz_program_control_init_encode_channel(context, channel);
}

int32_t ka_qmz_program_control_init_dma_three_request_channels(
    const ka_qmz_program_control_init_frame_desc &frame, const ka_qmz_program_control_init_plane_layout &layout,
    const ka_qmz_program_control_init_bank_block &bank, uint32_t tail0, uint32_t tail1, uint32_t sets_per_plane,
    uint32_t mode_flag, const ka_qmz_program_control_init_channel_block &block, Channel channels[3], uint32_t port_mode,
    uint8_t flag, uint32_t shared_mask, uint32_t request_index)
{
    return plane_request_channels(frame, layout, bank, tail0, tail1, sets_per_plane, mode_flag, block, channels, 3,
                                  port_mode, flag, shared_mask != 0, request_index);
}

int32_t ka_qmz_program_control_init_quadbank_request_channels(const ka_qmz_program_control_init_frame_desc &frame,
                                                              const ka_qmz_program_control_init_plane_layout &layout,
                                                              const ka_qmz_program_control_init_bank_block &bank,
                                                              uint32_t tail0, uint32_t tail1, uint32_t sets_per_phase,
                                                              const ka_qmz_program_control_init_channel_block &block,
                                                              Channel channels[4], uint32_t port_mode, uint8_t flag,
                                                              uint32_t request_index)
{
    return plane_request_channels(frame, layout, bank, tail0, tail1, sets_per_phase, 1, block, channels, 4, port_mode,
                                  flag, true, request_index);
}

int32_t ka_qmz_program_control_init_dma_two_request_channels(
    const ka_qmz_program_control_init_frame_desc &frame, const ka_qmz_program_control_init_plane_layout &layout,
    const ka_qmz_program_control_init_bank_block &bank, uint32_t tail0, uint32_t tail1, uint32_t sets_per_plane,
    uint32_t mode_flag, const ka_qmz_program_control_init_channel_block &block, Channel channels[2], uint32_t port_mode,
    uint8_t flag, uint32_t request_index)
{
    return plane_request_channels(frame, layout, bank, tail0, tail1, sets_per_plane, mode_flag, block, channels, 2,
                                  port_mode, flag, true, request_index);
}

int32_t ka_qmz_program_control_init_register_write_channel(const ka_qmz_program_control_init_channel_block &block,
                                                           uint32_t word3, uint32_t address, uint32_t value,
                                                           uint8_t selector0, uint8_t selector1, uint8_t *output)
{
    Context context{};
    context.dma_kind = ka_qmz_program_control_init_channel_block_dma_kind(block.kind);
    Channel channel{};
    channel.port = ka_qmz_program_control_init_channel_block_port(block.kind, block.first);
    channel.groups[0] = {32, address, 1, {value}};
    channel.groups[1].region_id = 32;
    channel.groups[2].region_id = 32;
    channel.fields.group_a_length = 1;
    channel.fields.selector0 = selector0;
    channel.fields.selector1 = selector1;
    channel.fields.word4_bytes[0] = 2;
    channel.fields.word4_bytes[1] = 1;
    channel.fields.word3 = word3;
    channel.output = output;
    return ka_qmz_program_control_init_encode_channel(context, channel);
}

int32_t ka_qmz_program_control_init_dma_bank2_request_channel(const ka_qmz_program_control_init_frame_desc &frame,
                                                              const ka_qmz_program_control_init_plane_layout &layout,
                                                              const ka_qmz_program_control_init_bank_block &bank,
                                                              const ka_qmz_program_control_init_channel_block &block,
                                                              uint32_t word3, uint8_t flag, uint8_t selector0,
                                                              uint32_t request_index, uint8_t *output, uint32_t factor)
{
    const uint32_t unit = ka_qmz_program_control_init_local_width(layout.planes[0]) * factor;
    const uint32_t width = uint32_t{frame.fragment_width} * factor;
    const uint32_t i = bank.first_entry, i2 = second_entry(bank, i);
    if (unit == 0 || !pair_fits(ka_qmz_program_control_init_bank_limit(2, 0), i, i2))
        return -1;
    Context context{};
    context.dma_kind = ka_qmz_program_control_init_channel_block_dma_kind(block.kind);
    Channel channel{};
    channel.port = ka_qmz_program_control_init_channel_block_port(block.kind, block.first);
    fill_pair_channel(channel, pair_of(2, i, i2, request_index, width, unit), 9);
    channel.fields.selector0 = selector0;
    channel.fields.flag = flag;
    channel.fields.word4_bytes[0] = static_cast<uint8_t>(layout.slot_count);
    channel.fields.word3 = word3;
    channel.output = output;
    return ka_qmz_program_control_init_encode_channel(context, channel);
}

int32_t ka_qmz_program_control_init_dma_direct_request_channel(
    const ka_qmz_program_control_init_frame_desc &frame, const ka_qmz_program_control_init_plane_layout &layout,
    const ka_qmz_program_control_init_bank_block &bank, uint32_t tail0, uint32_t tail1,
    const ka_qmz_program_control_init_channel_block &block, uint32_t port_mode, uint32_t word3, uint8_t flag,
    uint32_t option_flag, uint8_t word2_nibble, uint8_t word2_byte1, uint8_t *output, uint32_t factor,
    uint32_t request_index)
{
    const uint32_t kind = request_kind(bank.device_index);
    const uint32_t limit = bank.device_index == 4 ? 2 : 128;
    const uint32_t unit = ka_qmz_program_control_init_local_width(layout.planes[0]) * factor;
    const uint32_t width = uint32_t{frame.fragment_width} * factor;
    const uint32_t i = bank.first_entry, i2 = second_entry(bank, i);
    if (factor == 0 || unit == 0 || !pair_fits(limit, i, i2))
        return -1;
    const uint32_t lines = layout.planes[0].height_lines / factor;
    const uint32_t height = frame.fragment_height / factor;
    Context context{};
    context.dma_kind = ka_qmz_program_control_init_channel_block_dma_kind(block.kind);
    context.value_word =
        ka_qmz_program_control_init_ceil_div(height, lines) * ka_qmz_program_control_init_ceil_div(width, unit);
    context.tail[0] = tail0;
    context.tail[1] = tail1;
    Channel channel{};
    channel.port = ka_qmz_program_control_init_channel_block_port(block.kind, block.first);
    fill_pair_channel(channel, pair_of(kind, i, i2, request_index, width, unit), 13);
    channel.port_mode = port_mode;
    channel.value_byte = static_cast<uint8_t>(layout.slot_count);
    channel.fields.selector0 = 1;
    channel.fields.flag = flag;
    if (option_flag != 0)
    {
        channel.fields.access_bits = 1;
        channel.fields.word2_byte1 = word2_byte1;
        channel.fields.word2_nibble = word2_nibble;
    }
    channel.fields.word2_byte3 = static_cast<uint8_t>(ka_qmz_program_control_init_ceil_div(width, unit));
    channel.fields.word4_bytes[0] = static_cast<uint8_t>(layout.slot_count);
    channel.fields.word3 = word3;
    channel.output = output;
    return ka_qmz_program_control_init_encode_channel(context, channel);
}

int32_t ka_qmz_program_control_init_dma_four_request_channels(
    const ka_qmz_program_control_init_frame_desc &frame, const ka_qmz_program_control_init_plane_layout &layout,
    const ka_qmz_program_control_init_bank_block &bank, uint32_t tail0, uint32_t tail1, uint32_t sets_per_plane,
    uint32_t mode_flag, const ka_qmz_program_control_init_channel_block &block, Channel channels[4], uint32_t port_mode,
    uint8_t flag, uint32_t shared_mask, uint32_t request_index)
{
    return plane_request_channels(frame, layout, bank, tail0, tail1, sets_per_plane, mode_flag, block, channels, 4,
                                  port_mode, flag, shared_mask != 0, request_index);
}
