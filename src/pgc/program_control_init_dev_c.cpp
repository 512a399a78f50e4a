#include "pgc/program_control_init_dev_c.h"

#include "pgc/program_control_init_banks.h"
#include "pgc/program_control_init_devices.h"
#include "pgc/program_control_init_in1p.h"
#include "pgc/program_control_init_out3p.h"
#include "pgc/program_control_init_requests.h"
#include "pgc/program_control_init_slot_channels.h"
#include "pgc/program_control_init_substream.h"
#include "pgc/program_control_init_user_params.h"

#include <initializer_list>

namespace
{

using Args = ka_qmz_program_control_init_dev_c_args;
using Block = ka_qmz_program_control_init_channel_block;
using Triple = ka_qmz_program_control_init_bank_triple;
using Channel = ka_qmz_program_control_init_channel;

constexpr uint8_t kMask = KA_QMZ_PROGRAM_CONTROL_INIT_DEFAULT_MASK;
constexpr uint32_t kPlanes = 3;
constexpr uint32_t kMaxBand = 62;

void emit_all(ka_qmz_program_control_init_section_sink &sink, const Triple &first, const Block *blocks,
              const uint32_t *port_values, uint32_t n)
{
    ka_qmz_program_control_init_emit_substream(sink, 5);
    for (uint32_t j = 0; j < n; ++j)
        for (uint8_t part = 0; part < 3; ++part)
            ka_qmz_program_control_init_emit_section(sink, 16, 1, static_cast<uint8_t>(port_values[j]), part, 4, kMask);
    ka_qmz_program_control_init_emit_channel_block(sink, blocks[0], kMask);
    ka_qmz_program_control_init_emit_bank_sections(sink, first.device_index, first.entries[0], first.count);
    for (const uint32_t b : {2u, 1u, 3u})
        ka_qmz_program_control_init_emit_channel_block(sink, blocks[b], kMask);
}

const Args *args_of(const ka_qmz_program_control_init_walk &walk)
{
    return static_cast<const Args *>(walk.args);
}

int32_t prepare(ka_qmz_program_control_init_walk &walk)
{
    const Args *a = args_of(walk);
    return a == nullptr || a->triples == nullptr || a->blocks == nullptr || a->banks == nullptr ||
                   a->layout == nullptr || a->n > kPlanes
               ? 1
               : 0;
}

void sections_rule(const ka_qmz_program_control_init_section_row &, const ka_qmz_program_control_init_walk &walk,
                   ka_qmz_program_control_init_section_sink &sink)
{
    const Args *a = args_of(walk);
    emit_all(sink, a->triples[0], a->blocks, a->port_values, a->n);
}

// The pair from the first two bytes of the fragment's record, the device, its info and then its control entries.
int32_t encode_step(ka_qmz_program_control_init_walk &walk, const ka_qmz_program_control_init_cursor &sub)
{
    const Args *a = args_of(walk);
    uint32_t size = 0;
    const auto *record = static_cast<const uint8_t *>(
        ka_qmz_program_control_init_find_entry(walk.user_params, a->pair_key, 0, walk.fragment, &size));
    if (record == nullptr || size < 2)
        return 1;
    const ka_qmz_program_control_init_param_pair pair{record[0], record[1]};
    int32_t status =
        ka_qmz_program_control_init_dev_c_encode(walk.group, sub, walk.fragment_block, *a->layout, pair, a->blocks,
                                                 a->banks, a->terminal_id, walk.fragment, a->port_values, a->n);
    if (status != 0)
        return status;
    ka_qmz_program_control_init_frame_desc frame{};
    (void)ka_qmz_program_control_init_walk_frame(&frame, walk, a->terminal_id);
    ka_qmz_program_control_init_dev_c_set_info(walk.desc, a->blocks,
                                               ka_qmz_program_control_init_carry_mode(walk, frame.format_bytes[2] == 1));
    if (ka_qmz_program_control_init_process_get_control_entry(walk.desc, 0) == nullptr)
        return 1;
    return ka_qmz_program_control_init_dev_c_control_entries(walk.desc, &a->triples[0], &a->triples[1], &a->triples[2],
                                                             pair, a->port_values, a->n);
}

const ka_qmz_program_control_init_section_row kSections[] = {{8, 5, 0, 0, 0, 0, 0, sections_rule}};
const ka_qmz_program_control_init_encode_step kSteps[] = {{0, 1, encode_step}};

uint32_t element_format(uint32_t bits)
{
    if (bits <= 8)
        return 0;
    return bits == 10 ? 1 : bits == 12 ? 2 : 3;
}

// The frame's fragment lines less both bands for the life of one object.
class lowered
{
  public:
    lowered(ka_qmz_program_control_init_frame_desc &frame, uint32_t lines)
        : frame_(frame), height_(frame.fragment_height)
    {
        frame_.fragment_height = static_cast<uint16_t>(height_ - lines);
    }
    ~lowered()
    {
        frame_.fragment_height = height_;
    }
    lowered(const lowered &) = delete;
    lowered &operator=(const lowered &) = delete;

  private:
    ka_qmz_program_control_init_frame_desc &frame_;
    uint16_t height_;
};

// Sets 3k .. 3k + 2 of a band: plane k's frame base from base, lines and scaling per plane.
int32_t band_sets(const ka_qmz_program_control_init_frame_desc &frame, uint32_t base,
                  const ka_qmz_program_control_init_bank_block &bank, const Block *addressed, const uint32_t *factors,
                  uint32_t lines, ka_qmz_program_control_init_dma_set *sets)
{
    for (uint32_t k = 0; k < kPlanes; ++k)
    {
        ka_qmz_program_control_init_frame_desc plane = frame;
        plane.frame_base = base + (k == 0 ? 0 : frame.plane_offsets[k]);
        const ka_qmz_program_control_init_transfer_mode mode{bank.device_index, bank.first_entry + k, 0, 1};
        const uint32_t address =
            addressed != nullptr
                ? ka_qmz_program_control_init_channel_device_address(addressed->kind, addressed->first + k)
                : 0;
        const ka_qmz_program_control_init_scaling scaling = k == 0 ? ka_qmz_program_control_init_scaling{0, 1, 1, 1, 1}
                                                                   : ka_qmz_program_control_init_scaling{0, 1, 1, 2, 2};
        if (ka_qmz_program_control_init_dma_band_set(plane, mode, &sets[k], factors[k], address, 0, lines, scaling) !=
            0)
            return -1;
    }
    return 0;
}

} // namespace

const ka_qmz_program_control_init_module ka_qmz_program_control_init_dev_c_module = {
    kSections, 1, nullptr, 0, kSteps, 1, prepare, KA_QMZ_PROGRAM_CONTROL_INIT_INFO_NONE};

int32_t ka_qmz_program_control_init_dev_c_add_sections(ka_qmz_program_control_init_process_desc *desc,
                                                       const Triple *first, const Block *blocks,
                                                       const uint32_t *port_values, uint32_t n)
{
    if (desc == nullptr || first == nullptr || blocks == nullptr || (port_values == nullptr && n != 0) || n > kPlanes)
        return 1;
    ka_qmz_program_control_init_section_sink sink{desc, 0, 0, 0};
    emit_all(sink, *first, blocks, port_values, n);
    return sink.status;
}

int32_t ka_qmz_program_control_init_dev_c_get_size(const Triple *first, const Block *blocks, uint32_t n)
{
    if (first == nullptr || blocks == nullptr || n > kPlanes)
        return 0;
    const uint32_t zeros[kPlanes] = {};
    ka_qmz_program_control_init_section_sink sink{};
    emit_all(sink, *first, blocks, zeros, n);
    return static_cast<int32_t>(sink.total);
}

uint32_t ka_qmz_program_control_init_dev_c_section_size(int32_t device_index, uint16_t count, uint32_t part)
{
    return ka_qmz_program_control_init_in1p_section_size(device_index, count, part);
}

int32_t ka_qmz_program_control_init_dev_c_add_bank_section(ka_qmz_program_control_init_process_desc *desc,
                                                           uint32_t device_index, uint8_t index, uint16_t count,
                                                           uint32_t part)
{
    ka_qmz_program_control_init_section_sink sink{desc, 0, 0, 0};
    if (desc == nullptr)
        return 1;
    ka_qmz_program_control_init_emit_section(
        sink, 6, static_cast<uint8_t>(device_index), index, static_cast<uint8_t>(part),
        ka_qmz_program_control_init_dev_c_section_size(static_cast<int32_t>(device_index), count, part), kMask);
    return sink.status;
}

uint16_t ka_qmz_program_control_init_dev_c_band_value(const ka_qmz_program_control_init_param_pair &pair)
{
    return static_cast<uint16_t>(((((pair.q & 63) | (pair.p * 64)) * 16) + 1) & 0xFFF2);
}

int32_t ka_qmz_program_control_init_dev_c_control_entries(ka_qmz_program_control_init_process_desc *desc,
                                                          const Triple *first, const Triple *second,
                                                          const Triple *third,
                                                          const ka_qmz_program_control_init_param_pair &pair,
                                                          const uint32_t *port_values, uint32_t n)
{
    if (desc == nullptr || first == nullptr || second == nullptr || third == nullptr ||
        (port_values == nullptr && n != 0) || n > kPlanes ||
        ka_qmz_program_control_init_process_get_control_count(desc) < 9 + 4 * n)
        return 1;
    const uint16_t v = ka_qmz_program_control_init_dev_c_band_value(pair);
    // The body's first entry takes the masked value, the next the unmasked one, the third the masked value | 2.
    const uint16_t body[3] = {v, static_cast<uint16_t>(v + 1), static_cast<uint16_t>(v | 2)};
    ka_qmz_program_control_init_control_sink sink{desc, 0, 0};
    auto bank = [&](const Triple &t, const uint16_t *values, uint8_t mask) {
        for (uint32_t k = 0; k < 3; ++k)
            ka_qmz_program_control_init_emit_control(sink, {6, static_cast<uint8_t>(t.device_index),
                                                            static_cast<uint8_t>(t.entries[k]), 1,
                                                            values != nullptr ? values[k] : static_cast<uint16_t>(k),
                                                            mask, static_cast<uint8_t>(t.terminal_id)});
    };
    bank(*second, nullptr, kMask);
    bank(*first, body, 23);
    for (uint32_t j = 0; j < n; ++j)
        for (uint8_t part = 3; part <= 6; ++part)
            ka_qmz_program_control_init_emit_control(sink, {16, 1, static_cast<uint8_t>(port_values[j]), part,
                                                            static_cast<uint16_t>(j), kMask,
                                                            static_cast<uint8_t>(first->terminal_id)});
    bank(*third, body, 39);
    return sink.status;
}

void ka_qmz_program_control_init_dev_c_set_info(ka_qmz_program_control_init_process_desc *desc, const Block *blocks,
                                                uint8_t mode)
{
    if (desc == nullptr || blocks == nullptr)
        return;
    const uint32_t port = ka_qmz_program_control_init_channel_block_port(blocks[0].kind, blocks[0].first);
    ka_qmz_program_control_init_process_set_info(
        desc,
        ka_qmz_program_control_init_channel_id(ka_qmz_program_control_init_channel_block_dma_kind(blocks[0].kind),
                                               port & 0xFF),
        static_cast<uint8_t>(mode + 3));
}

int32_t ka_qmz_program_control_init_dma_band_set(const ka_qmz_program_control_init_frame_desc &frame,
                                                 const ka_qmz_program_control_init_transfer_mode &mode,
                                                 ka_qmz_program_control_init_dma_set *sets, uint32_t access_factor,
                                                 uint32_t device_address, uint32_t device_value, uint32_t lines,
                                                 const ka_qmz_program_control_init_scaling &scaling)
{
    const uint32_t a = scaling.element_factor, b = scaling.lines_per_row;
    const uint32_t c = scaling.h_divisor, d = scaling.v_divisor;
    if (sets == nullptr || c == 0 || d == 0)
        return -1;
    const uint32_t x = (frame.fragment_width * a) / c;
    const uint32_t y = ka_qmz_program_control_init_ceil_div(lines, b) / d;
    // Both are written minus one.
    if (x == 0 || y == 0)
        return -1;
    const uint32_t s = frame.stride / c;
    const uint32_t bits = frame.format_bytes[1];
    const uint32_t flag = frame.format_bytes[2];
    const uint32_t m = mode.device_index;
    const bool streaming = m == 1 || m == 2;
    const uint32_t access = streaming ? access_factor << 4 : 512;
    const uint32_t packing = flag != 0 && m == 2 ? (bits == 8 ? 1 : bits == 16 ? 2 : 0) : 0;
    const uint32_t format = element_format(bits);
    ka_qmz_program_control_init_dma_set set = {
        {0, 0, 0, 0, packing, 1, device_address, device_value, 0, 1, 0, 1},
        {0, 0, 0, 0, 0, 1, 1, 1},
        {0, 0, 0, 0, 0, 1, 1, 1},
        {0, s, x - 1, y - 1, access, 1, format, 0, 1},
        {frame.frame_base, s, x - 1, y - 1, streaming && flag != 0 ? access + 4 : access, 1, format, 0, 1},
        {x - 1, y - 1, 1, 1},
    };
    sets[0] = set;
    if (mode.entry_count != 1)
    {
        set.region_b[2] = 0;
        set.unit[0] = 0;
        set.span_b[3] = 0;
        sets[1] = set;
    }
    return 0;
}

int32_t ka_qmz_program_control_init_dma_single_request_channels(const ka_qmz_program_control_init_bank_block &bank,
                                                                uint32_t tail0, uint32_t tail1,
                                                                uint32_t sets_per_channel, const Block &block,
                                                                Channel channels[3], uint32_t port_mode,
                                                                const uint32_t mask[3], uint8_t selector0,
                                                                uint32_t request_index, uint32_t request_mode)
{
    if (channels == nullptr || mask == nullptr)
        return -1;
    const uint32_t kind = ka_qmz_program_control_init_bank_kind(bank.device_index);
    ka_qmz_program_control_init_channel_context context{};
    context.dma_kind = ka_qmz_program_control_init_channel_block_dma_kind(block.kind);
    context.value_word = 1;
    context.tail[0] = tail0;
    context.tail[1] = tail1;
    int32_t last = -1;
    for (uint32_t k = 0; k < 3; ++k)
    {
        const uint32_t i = bank.first_entry + k * sets_per_channel;
        const ka_qmz_program_control_init_bank_indexes e = ka_qmz_program_control_init_bank_entry_indexes(kind, i);
        ka_qmz_program_control_init_request_source source{};
        source.requests[0] = {kind,     e.transfer,   e.unit,        e.region_a, e.region_b,
                              e.span_a, e.span_a + 1, request_index, 1,          1};
        last = ka_qmz_program_control_init_dma_request_channel(
            context, channels[k], ka_qmz_program_control_init_channel_block_port(block.kind, block.first + k), mask[k],
            port_mode, 0, 1, source, {}, request_mode, selector0);
        if (last < 0)
            return -1;
    }
    return last;
}

int32_t ka_qmz_program_control_init_dev_c_encode(
    ka_qmz_process_group *group, const ka_qmz_program_control_init_cursor &cursor, uint8_t *fragment_block,
    const ka_qmz_program_control_init_plane_layout &layout, const ka_qmz_program_control_init_param_pair &pair,
    const Block blocks[4], const ka_qmz_program_control_init_bank_block banks[3], uint32_t terminal_id,
    uint16_t fragment, const uint32_t *port_values, uint32_t n)
{
    const auto band_ok = [](uint32_t v) { return v % 2 == 0 && v >= 2 && v <= kMaxBand; };
    if (!band_ok(pair.p) || !band_ok(pair.q))
        return 1;
    ka_qmz_program_control_init_frame_desc frame{};
    if (ka_qmz_program_control_init_fill_frame_desc(&frame, group, terminal_id, fragment) != 0)
        return -1;
    // The nine sets of the bank block, the three planes and a body of at least one line are checked before any
    // byte is written.
    if (fragment_block == nullptr || blocks == nullptr || banks == nullptr || port_values == nullptr || n != kPlanes ||
        banks[0].count > KA_QMZ_PROGRAM_CONTROL_INIT_DEV_C_BANK_SETS || frame.fragment_height <= pair.p + pair.q)
        return -1;
    const uint32_t bands = pair.p + pair.q;
    ka_qmz_program_control_init_cursor rest = cursor, sub{};

    if (ka_qmz_program_control_init_take_sections(sub, rest, 2, fragment_block) == nullptr)
        return -1;
    {
        const lowered body(frame, bands);
        const int32_t status = ka_qmz_program_control_init_substream_encode(
            5, ka_qmz_program_control_init_channel_device_address(blocks[1].kind, blocks[1].first), frame, layout,
            fragment_block, sub);
        if (status != 0)
            return status;
    }

    uint8_t *at = ka_qmz_program_control_init_take_sections(sub, rest, 3 * n, fragment_block);
    if (at == nullptr)
        return -1;
    ka_qmz_program_control_init_out3p_plane_words(frame, at, port_values, n);

    Channel channels[3] = {};
    const uint32_t c0 = ka_qmz_program_control_init_channel_block_port(blocks[0].kind, blocks[0].first);
    const uint32_t word3[3] = {1u << (c0 % 32) | 1u << ((c0 + 1) % 32) | 1u << ((c0 + 2) % 32), 0, 0};
    if (!ka_qmz_program_control_init_take_channels(channels, 3, rest, fragment_block))
        return -1;
    {
        const lowered body(frame, bands);
        if (ka_qmz_program_control_init_scaled_slot_size_channels(
                frame, layout, 6, 4,
                ka_qmz_program_control_init_channel_device_address(blocks[3].kind, blocks[3].first), 0, channels,
                blocks[0], word3, 24, 3, 0) != 0)
            return -1;
    }

    if (ka_qmz_program_control_init_take_sections(sub, rest, 4, fragment_block) == nullptr)
        return -1;
    ka_qmz_program_control_init_dma_set sets[KA_QMZ_PROGRAM_CONTROL_INIT_DEV_C_BANK_SETS] = {};
    {
        const lowered body(frame, bands);
        ka_qmz_program_control_init_dma_set *const outs[3] = {&sets[0], &sets[1], &sets[2]};
        ka_qmz_program_control_init_transfer_mode modes[3];
        uint32_t addresses[3];
        for (uint32_t k = 0; k < kPlanes; ++k)
        {
            modes[k] = {banks[0].device_index, banks[0].first_entry + k, 0, 1};
            addresses[k] = ka_qmz_program_control_init_channel_device_address(blocks[0].kind, blocks[0].first + k);
        }
        if (ka_qmz_program_control_init_dma_three_plane_sets(frame, layout, 9, outs, modes, addresses, port_values, 1,
                                                             1, 0) != 0)
            return -1;
        const uint32_t top = frame.frame_base;
        const uint32_t bottom = top + frame.plane_offsets[2];
        if (band_sets(frame, top, banks[1], nullptr, port_values, pair.p, &sets[3]) != 0 ||
            band_sets(frame, bottom, banks[2], &blocks[2], port_values, pair.q, &sets[6]) != 0)
            return -1;
    }
    if (ka_qmz_program_control_init_bank_block_encode(
            static_cast<int32_t>(banks[0].device_index), static_cast<uint16_t>(banks[0].first_entry),
            KA_QMZ_PROGRAM_CONTROL_INIT_DEV_C_BANK_SETS, sets, sub, fragment_block) < 0)
        return -1;

    Channel top_channels[3] = {};
    const uint32_t b2 = ka_qmz_program_control_init_channel_block_port(blocks[2].kind, blocks[2].first);
    const uint32_t top_masks[3] = {1u << (b2 % 32), 1u << ((b2 + 1) % 32), 1u << ((b2 + 2) % 32)};
    if (!ka_qmz_program_control_init_take_channels(top_channels, 3, rest, fragment_block) ||
        ka_qmz_program_control_init_dma_single_request_channels(
            banks[1], 0x119000, ka_qmz_program_control_init_make_device_id(0, c0, 30, 0), 1, blocks[2], top_channels, 1,
            top_masks, 1, 7, 0) < 0)
        return -1;

    Channel body_channels[3] = {};
    if (!ka_qmz_program_control_init_take_channels(body_channels, 3, rest, fragment_block))
        return -1;
    {
        const lowered body(frame, bands);
        if (ka_qmz_program_control_init_dma_three_request_channels(frame, layout, banks[0], 0, 0, 1, 1, blocks[1],
                                                                   body_channels, 0, 1, 1, 7) != 0)
            return -1;
    }

    Channel bottom_channels[3] = {};
    const uint32_t b3 = ka_qmz_program_control_init_channel_block_port(blocks[3].kind, blocks[3].first);
    const uint32_t bottom_masks[3] = {1u << (b3 % 32), 1u << (b3 % 32), 1u << (b3 % 32)};
    if (!ka_qmz_program_control_init_take_channels(bottom_channels, 3, rest, fragment_block) ||
        ka_qmz_program_control_init_dma_single_request_channels(banks[2], 0, 0, 1, blocks[3], bottom_channels, 0,
                                                                bottom_masks, 3, 7, 1) < 0)
        return -1;
    return 0;
}
