/*
 * Lays out and encodes the payload of a stream that is moved in two steps: one DMA set joins the
 * frame buffer to a plane in local memory, a second joins that plane to another buffer. The module
 * tables at the middle of the file connect the section, control, prepare and encode functions to
 * the walker. Encoding walks a copy of the cursor and takes sections in the same order in which
 * emit_sections appended them, so the two must change together. The payload size is a separate sum
 * over the same sections and has to follow as well.
 */
#include "pgc/program_control_init_dualbank.h"

#include "pgc/program_control_init_banks.h"
#include "pgc/program_control_init_devices.h"
#include "pgc/program_control_init_requests.h"
#include "psys/psys_bytes.h"

#include <initializer_list>

using namespace ka_qmz_bytes;

namespace
{

using Args = ka_qmz_program_control_init_dualbank_args;
using Channel = ka_qmz_program_control_init_channel;
using Context = ka_qmz_program_control_init_channel_context;

// The second bank set always goes to this device. Emission, sizing and encoding all use the
// constant, so the three stay in step.
constexpr uint32_t kSecondBankDevice = 4;
constexpr uint32_t kTail0 = 0x119000;
constexpr uint32_t kRegionBase = 0x2A80A0;

// {origin of the second buffer, its unit width} by span device.
constexpr uint32_t kSpans[2][2] = {{0x30000, 128}, {0, 128}};
// Line mode by line device.
constexpr uint32_t kLineModes[4] = {0, 1, 0, 1};

// The full form adds three sections and four control entries per item plus one closing mode
// section. Emission, sizing and encoding each test the form, and a test that disagreed would shift
// every later section.
bool full_form(const Args &args)
{
    return args.short_form == 0;
}

void emit_sections(const ka_qmz_program_control_init_section_row &, const ka_qmz_program_control_init_walk &walk,
                   ka_qmz_program_control_init_section_sink &sink)
{
    // The casts here and in the functions below rely on prepare having refused null arguments.
    const Args &a = *static_cast<const Args *>(walk.args);
    ka_qmz_program_control_init_emit_bank_sections(sink, a.bank_device, a.banks[0].first_entry, a.banks[0].count);
    // Three 4-byte sections per item, which is where the 12 bytes per item in the payload size
    // come from.
    if (full_form(a))
        for (uint32_t i = 0; i < a.item_count; ++i)
            for (uint8_t part = 0; part < 3; ++part)
                ka_qmz_program_control_init_emit_section(sink, 16, 0, static_cast<uint8_t>(a.item_ids[i]), part, 4,
                                                         KA_QMZ_PROGRAM_CONTROL_INIT_DEFAULT_MASK);
    ka_qmz_program_control_init_emit_bank_sections(sink, kSecondBankDevice, a.banks[1].first_entry, a.banks[1].count);
    // Each block is appended twice, for mask 3 and then mask 4. The encoder fills them in that
    // order: two request channels for the first block, then the stream channel of the second block
    // with flag 0 and flag 1.
    for (const auto &block : a.channels)
        for (uint16_t mask : {3, 4})
            ka_qmz_program_control_init_emit_channel_block(sink, block, mask);
    // Two sections of 8 bytes that the encoder writes as one run of 16, so nothing may be emitted
    // between them.
    for (uint8_t part = 0; part < 2; ++part)
        ka_qmz_program_control_init_emit_section(sink, 10, static_cast<uint8_t>(a.span_device), 0, part, 8,
                                                 KA_QMZ_PROGRAM_CONTROL_INIT_DEFAULT_MASK);
    for (uint32_t line : a.line_devices)
        ka_qmz_program_control_init_emit_section(sink, 11, static_cast<uint8_t>(line), 0, 0, 16,
                                                 KA_QMZ_PROGRAM_CONTROL_INIT_DEFAULT_MASK);
    if (full_form(a))
        ka_qmz_program_control_init_emit_section(sink, 12, static_cast<uint8_t>(a.mode_device), 0, 0, 8,
                                                 KA_QMZ_PROGRAM_CONTROL_INIT_DEFAULT_MASK);
}

void emit_controls(const ka_qmz_program_control_init_control_row &, const ka_qmz_program_control_init_walk &walk,
                   ka_qmz_program_control_init_control_sink &sink)
{
    // Control entries come only from the first bank set, the first channel block and the items;
    // the second bank set and second block have none.
    const Args &a = *static_cast<const Args *>(walk.args);
    const uint8_t t = a.terminal_id;
    const auto &block = a.channels[0];
    const auto kind = static_cast<uint8_t>(block.kind), first = static_cast<uint8_t>(block.first);
    ka_qmz_program_control_init_emit_control(
        sink, {6, static_cast<uint8_t>(a.bank_device), static_cast<uint8_t>(a.banks[0].first_entry), 1, 0, 7, t});
    ka_qmz_program_control_init_emit_control(sink, {7, kind, first, 0, 0, 2, t});
    ka_qmz_program_control_init_emit_control(sink, {7, kind, first, 1, 0, 4, t});
    if (full_form(a))
        for (uint32_t i = 0; i < a.item_count; ++i)
            for (uint8_t part = 3; part < 7; ++part)
                ka_qmz_program_control_init_emit_control(
                    sink, {16, 0, static_cast<uint8_t>(a.item_ids[i]), part, static_cast<uint16_t>(i), 7, t});
}

int32_t prepare(ka_qmz_program_control_init_walk &walk)
{
    // The emitters and the encode step dereference the arguments without a test of their own, so
    // this check has to stand in front of them.
    if (walk.args == nullptr)
        return 1;
    const Args &a = *static_cast<const Args *>(walk.args);
    // The first set may carry a remainder set; the second bank is written from one local set.
    if ((a.item_count != 0 && a.item_ids == nullptr) || a.item_count > KA_QMZ_PROGRAM_CONTROL_INIT_DUALBANK_MAX_ITEMS ||
        a.banks[0].count > 2 || a.banks[1].count > 1)
        return 1;
    return 0;
}

int32_t encode_step(ka_qmz_program_control_init_walk &walk, const ka_qmz_program_control_init_cursor &sub)
{
    const Args &a = *static_cast<const Args *>(walk.args);
    ka_qmz_program_control_init_plane_layout layout{};
    // A layout sized from the fragment fails with the frame fill's status.
    if (const int32_t made = ka_qmz_program_control_init_stream_layout(&layout, a.layout, a.make_layout, walk);
        made != 0)
        return made;
    const int32_t status =
        ka_qmz_program_control_init_dualbank_encode(walk.group, sub, walk.fragment_block, layout, a, walk.fragment);
    // The descriptor learns about the channel only after the payload was encoded successfully.
    if (status == 0)
        ka_qmz_program_control_init_dualbank_set_info(walk.desc, a.channels[0]);
    return status;
}

// One row is enough because its function emits the whole list: the number of sections depends on
// the arguments, which a fixed table could not express.
const ka_qmz_program_control_init_section_row kSections[] = {{0, 0, 0, 0, 0, 0, 0, emit_sections}};
const ka_qmz_program_control_init_control_row kControls[] = {{{}, 0, emit_controls}};
const ka_qmz_program_control_init_encode_step kSteps[] = {{0, 1, encode_step}};

uint32_t line_record(uint8_t *out, uint32_t line_device, const ka_qmz_program_control_init_frame_desc &frame,
                     uint32_t factor, uint32_t line_width32)
{
    // Guards the lookup in kLineModes, which has four entries.
    if (line_device >= 4)
        return 1;
    const uint32_t mode = kLineModes[line_device];
    // The code depends on mode and factor together: mode 0 gives 4, or 12 for factor 2; mode 1
    // gives 8, or 0 for factor 2.
    const uint32_t code = mode == 0 ? (factor == 2 ? 12 : 4) : (factor == 2 ? 0 : 8);
    const uint32_t width = uint32_t{frame.fragment_width} * factor;
    uint32_t padded = 0;
    // A line that fits the local buffer is padded to a multiple of 8, so 1916 becomes 1920. A
    // longer one is padded to whole buffer widths: 2000 with a buffer of 768 takes 3 of them,
    // 2304. A buffer width of 0 leaves 0 and avoids the division.
    if (width <= line_width32)
        padded = (width + 7) / 8 * 8;
    else if (line_width32 != 0)
        padded = ka_qmz_program_control_init_ceil_div(width, line_width32) * line_width32;
    const uint32_t half = frame.fragment_height / 2u;
    store<uint32_t>(out, 0, code | 1u << 4);
    // The mask keeps the padded width out of the upper half, which holds half the fragment height:
    // 540 for 1080 lines.
    store<uint32_t>(out, 4, (padded & 0xFFFF) | half << 16);
    store<uint32_t>(out, 8, (width - 1) << 16);
    store<uint32_t>(out, 12, (half - 1) << 16);
    return 0;
}

void item_record(uint8_t *words[3], const ka_qmz_program_control_init_frame_desc &frame)
{
    uint32_t w0 = 0x14000080, w1 = 0x100000;
    // The three listed depths fix the words by themselves. The flag in format byte 2 is looked at
    // only for other depths, where it replaces the first word and leaves the second at its
    // default.
    switch (frame.format_bytes[0])
    {
    case 8:
        w0 = 0x12030081;
        break;
    case 10:
        w0 = 0x14030081;
        w1 = 0x110000;
        break;
    case 12:
        w0 = 0x14030081;
        w1 = 0x120000;
        break;
    default:
        if (frame.format_bytes[2] != 0)
            w0 = 0x80;
    }
    store<uint32_t>(words[0], 0, w0);
    store<uint32_t>(words[1], 0, w1);
    store<uint32_t>(words[2], 0, frame.stride);
}

} // namespace

// The numbers are the lengths of the tables before them and must grow with those tables.
const ka_qmz_program_control_init_module ka_qmz_program_control_init_dualbank_module = {
    kSections, 1, kControls, 1, kSteps, 1, prepare, KA_QMZ_PROGRAM_CONTROL_INIT_INFO_NONE};

int32_t ka_qmz_program_control_init_stream_layout(ka_qmz_program_control_init_plane_layout *out,
                                                  const ka_qmz_program_control_init_plane_layout &fixed,
                                                  ka_qmz_program_control_init_layout_fn make,
                                                  const ka_qmz_program_control_init_walk &walk)
{
    // A layout function takes precedence over the fixed layout and must fill out itself, since
    // nothing is copied first. The fixed path cannot fail.
    if (make != nullptr)
        return make(out, walk);
    *out = fixed;
    return 0;
}

int32_t ka_qmz_program_control_init_dualbank_add_sections(ka_qmz_program_control_init_process_desc *desc,
                                                          const Args &args)
{
    return ka_qmz_program_control_init_device_add_sections(ka_qmz_program_control_init_dualbank_module, desc, &args);
}

int32_t ka_qmz_program_control_init_dualbank_control_entries(ka_qmz_program_control_init_process_desc *desc,
                                                             const Args &args)
{
    return ka_qmz_program_control_init_device_control_entries(ka_qmz_program_control_init_dualbank_module, desc, &args);
}

uint32_t ka_qmz_program_control_init_bank_set_size(uint32_t device, uint32_t count)
{
    // The four banks are added one by one because each maps to a part by device, and the section
    // size depends on that part.
    uint32_t total = 0;
    for (uint32_t bank = 0; bank < 4; ++bank)
        total += ka_qmz_program_control_init_bank_section_size(device, count,
                                                               ka_qmz_program_control_init_bank_part(device, bank));
    return total;
}

uint32_t ka_qmz_program_control_init_channel_size(int32_t block_kind, uint32_t channel)
{
    // The size of one channel, preamble plus descriptor; a block with more channels needs this
    // once per channel.
    return ka_qmz_program_control_init_channel_preamble_size(
               ka_qmz_program_control_init_channel_block_dma_kind(block_kind),
               ka_qmz_program_control_init_channel_block_port(block_kind, channel)) +
           KA_QMZ_PROGRAM_CONTROL_INIT_CHANNEL_DESCRIPTOR_SIZE;
}

int32_t ka_qmz_program_control_init_dualbank_add_bank_sections(ka_qmz_program_control_init_process_desc *desc,
                                                               uint32_t device, uint32_t first_entry, uint32_t count)
{
    // Appends a single bank set directly, without the module's tables or arguments. As in
    // emit_into, the status starts at 1 when there is no descriptor.
    ka_qmz_program_control_init_section_sink sink{desc, 0, 0, desc == nullptr ? 1 : 0};
    ka_qmz_program_control_init_emit_bank_sections(sink, device, first_entry, count);
    return sink.status;
}

uint32_t ka_qmz_program_control_init_dualbank_payload_size(const ka_qmz_program_control_init_channel_block blocks[2],
                                                           uint32_t bank_device, int32_t short_form,
                                                           uint32_t item_count)
{
    const bool full = short_form == 0;
    // Follows the order of emit_sections. The sum holds for one entry per bank set, one channel
    // per block and two line devices. The three 16s are the two span sections together and one
    // section for each line device. With two items, the full form is 2 * 12 + 8 = 32 bytes longer
    // than the short one.
    return ka_qmz_program_control_init_bank_set_size(bank_device, 1) + (full ? 12 * item_count : 0) +
           ka_qmz_program_control_init_bank_set_size(kSecondBankDevice, 1) +
           2 * ka_qmz_program_control_init_channel_size(blocks[0].kind, blocks[0].first) +
           2 * ka_qmz_program_control_init_channel_size(blocks[1].kind, blocks[1].first) + 16 + 16 + 16 +
           (full ? 8 : 0);
}

uint16_t ka_qmz_program_control_init_channel_block_id(const ka_qmz_program_control_init_channel_block &block)
{
    // The block is identified by its first channel alone, with the port cut to its low byte.
    return ka_qmz_program_control_init_channel_id(
        ka_qmz_program_control_init_channel_block_dma_kind(block.kind),
        ka_qmz_program_control_init_channel_block_port(block.kind, block.first) & 0xFF);
}

uint32_t ka_qmz_program_control_init_channel_block_register_id(const ka_qmz_program_control_init_channel_block &block)
{
    return ka_qmz_program_control_init_make_device_id(
        0, ka_qmz_program_control_init_channel_block_port(block.kind, block.first),
        static_cast<int32_t>(28 | ka_qmz_program_control_init_channel_block_dma_kind(block.kind)), 0);
}

void ka_qmz_program_control_init_dualbank_set_info(ka_qmz_program_control_init_process_desc *desc,
                                                   const ka_qmz_program_control_init_channel_block &block)
{
    ka_qmz_program_control_init_channel_block_set_info(desc, block, 1);
}

void ka_qmz_program_control_init_channel_block_set_info(ka_qmz_program_control_init_process_desc *desc,
                                                        const ka_qmz_program_control_init_channel_block &block,
                                                        uint8_t attribute)
{
    // A missing descriptor is accepted and nothing is recorded, so callers that only encode can
    // pass null.
    if (desc != nullptr)
        ka_qmz_program_control_init_process_set_info(desc, ka_qmz_program_control_init_channel_block_id(block),
                                                     attribute);
}

uint32_t ka_qmz_program_control_init_channel_block_port_mask(const ka_qmz_program_control_init_channel_block &block)
{
    uint32_t mask = 0;
    // The loop limit and the & 31 keep the shift within a 32-bit word. Ports that are 32 apart
    // share a bit.
    for (uint32_t c = 0; c < block.count && c < 32; ++c)
        mask |= 1u << (ka_qmz_program_control_init_channel_block_port(block.kind, block.first + c) & 31);
    return mask;
}

uint32_t ka_qmz_program_control_init_stream_span_pow2(const ka_qmz_program_control_init_frame_desc &frame)
{
    const uint32_t width = frame.fragment_width;
    uint32_t v = 0;
    switch (frame.frame_format)
    {
    case 20:
    case 21:
    case 22:
    case 23:
    case 25:
    case 62:
    case 63:
        v = 2 * width;
        break;
    case 61:
        v = frame.format_bytes[1] == 8 ? width : 2 * width;
        break;
    default:
        return 1;
    }
    // Finds the power of two strictly above v, because the test is <= and not <. A width of 1920
    // gives v = 3840 and a span of 4096, while v = 4096 gives 8192. Format 61 at 8 bits uses the
    // plain width, so 1920 gives 2048.
    uint32_t p = 1;
    while (p <= v)
        p <<= 1;
    return p;
}

void ka_qmz_program_control_init_dualbank_local_dma_set(const ka_qmz_program_control_init_frame_desc &frame,
                                                        const ka_qmz_program_control_init_plane_entry &plane,
                                                        uint32_t span, uint32_t slots, uint32_t device_address,
                                                        uint32_t e, uint32_t c, uint32_t origin, uint32_t unit_width,
                                                        ka_qmz_program_control_init_dma_set *out)
{
    const auto ceil = ka_qmz_program_control_init_ceil_div;
    const uint32_t wl = ka_qmz_program_control_init_local_width(plane);
    const uint32_t fw = frame.fragment_width * e;
    // A unit is as wide as the local plane unless the fragment is narrower. The plane's lines are
    // divided by the same factor e by which its width is multiplied.
    const uint32_t u = e * wl < fw ? e * wl : fw;
    const uint32_t lines = ceil(plane.height_lines, e);
    const uint32_t height = ceil(frame.fragment_height, e);
    // A unit is split into c rows of q, so the shape changes but the product stays: 128 gives 64 x
    // 2 for c = 2 and 128 x 1 for c = 1.
    const uint32_t q = c == 0 ? 0 : unit_width / c;
    const uint32_t base =
        plane.memory_kind == 4 ? 0 : plane.offset + ka_qmz_program_control_init_memory_base(plane.memory_kind);
    // Both sides of the transfer are cut into the same number of steps. With u = 768 and q = 64
    // this is 1536 / 64 - 1 = 23, stored minus one like the other counts in the set.
    const uint32_t span_words = ceil(2 * u, q) - 1;
    *out = {{0, 0, 4, 0, 0, 1, device_address, 0, 0, 1, 0, 1},
            {0, 0, 0, span_words, slots - 1, 1, 1, 1},
            {0, 0, 0, span_words, ceil(lines, c) - 1, 1, 1, 1},
            {base, 2 * e * wl, 2 * u - 1, lines * slots - 1, 0, 1, 0, 0, 1},
            {origin, span, span - 1, height - 1, 0, 1, 0, 0, 1},
            {q - 1, c - 1, 1, 1}};
}

int32_t ka_qmz_program_control_init_dualbank_request_channel(const ka_qmz_program_control_init_frame_desc &frame,
                                                             const ka_qmz_program_control_init_plane_layout &layout,
                                                             uint32_t tail0, uint32_t register_id,
                                                             const ka_qmz_program_control_init_channel_block &block,
                                                             uint32_t word3, int32_t region_id, uint8_t flag,
                                                             uint8_t *output)
{
    const auto ceil = ka_qmz_program_control_init_ceil_div;
    const ka_qmz_program_control_init_plane_entry &plane = layout.planes[0];
    const uint32_t w2 = 2u * frame.fragment_width;
    const uint32_t wl2 = 2 * ka_qmz_program_control_init_local_width(plane);
    const uint32_t h2 = frame.fragment_height / 2u;
    // Counts the units of the fragment at doubled width and halved height. A 1920 x 1080 fragment
    // with a local plane 768 wide and 64 lines high gives ceil(3840 / 1536) * ceil(540 / 32) = 3 *
    // 17 = 51.
    const uint32_t units = ceil(w2, wl2) * ceil(h2, plane.height_lines / 2);
    const uint32_t dma_kind = ka_qmz_program_control_init_channel_block_dma_kind(block.kind);
    Channel channel{};
    channel.port = ka_qmz_program_control_init_channel_block_port(block.kind, block.first);
    const ka_qmz_program_control_init_register_group request{region_id, kRegionBase, 3, {1, tail0, register_id}};
    // True when the fragment fits one local line and has at most two line pairs. The request then
    // goes into the first group and no second group is needed.
    const bool one_unit = wl2 >= w2 && h2 <= 2;
    if (one_unit)
    {
        channel.groups[0] = request;
        channel.fields.group_a_length = 1;
    }
    else
    {
        // Otherwise a one-word group fills the steps before the request. For the fragment above
        // there are 3 * 540 = 1620 steps: 1619 for this group and one for the request in the
        // second. The length is stored in 16 bits, which bounds the number of steps.
        channel.groups[0] = {region_id + 1, kRegionBase, 1, {1}};
        channel.fields.group_a_length = static_cast<uint16_t>((wl2 >= w2 ? h2 : ceil(w2, wl2) * h2) - 1);
        channel.groups[1] = request;
        channel.fields.group_b_length = 1;
    }
    channel.groups[2] = {region_id + 1, 0, 0, {}};
    channel.value_byte = static_cast<uint8_t>(layout.slot_count);
    channel.fields.selector0 = 1;
    channel.fields.selector1 = 1;
    channel.fields.flag = flag;
    channel.fields.word4_bytes[0] = static_cast<uint8_t>(layout.slot_count);
    channel.fields.word4_bytes[1] = 1;
    channel.fields.word3 = word3;
    channel.output = output;
    Context context{};
    context.dma_kind = dma_kind;
    context.count1 = 1;
    context.value_word = units;
    // The last argument must follow the same choice as the groups above: 1 when the second group
    // is in use, 0 when it is not. The size is merged into the low byte of the word.
    context.tail[1] =
        0xA5A5A500u | ka_qmz_program_control_init_channel_header_size(dma_kind, channel.port, one_unit ? 0 : 1);
    return ka_qmz_program_control_init_encode_channel(context, channel);
}

int32_t ka_qmz_program_control_init_dualbank_stream_channel(const ka_qmz_program_control_init_frame_desc &frame,
                                                            const ka_qmz_program_control_init_plane_layout &layout,
                                                            const ka_qmz_program_control_init_channel_block &block,
                                                            const ka_qmz_program_control_init_bank_block &bank,
                                                            uint8_t flag, uint8_t *output, uint32_t, uint32_t e)
{
    const auto ceil = ka_qmz_program_control_init_ceil_div;
    const ka_qmz_program_control_init_plane_entry &plane = layout.planes[0];
    const uint32_t e0 = bank.first_entry;
    const ka_qmz_program_control_init_bank_indexes n =
        ka_qmz_program_control_init_bank_entry_indexes(ka_qmz_program_control_init_bank_kind(bank.device_index), e0);
    const uint32_t wl = ka_qmz_program_control_init_local_width(plane);
    const uint32_t fw = uint32_t{frame.fragment_width} * e;
    // When the fragment fills the scaled local line, the local width counts; otherwise the
    // fragment's own width does, without the factor e.
    const uint32_t v = fw >= e * wl ? wl : frame.fragment_width;
    // Rounds 4 * v up to steps of 128: 768 gives 24, stored below as 23 in a 7-bit field.
    const uint32_t words = (4 * v + 127) >> 7;
    Channel channel{};
    channel.port = ka_qmz_program_control_init_channel_block_port(block.kind, block.first);
    // The words name the bank entries that the second set was written to, so first_entry has to be
    // the one given to the bank encoder. Region entries come in pairs: for first entry 3 they are
    // 6 and 7. Each index is cut to 8 bits so that it cannot run into its neighbour.
    channel.groups[0] = {
        11,
        4096,
        3,
        {(n.transfer & 255) << 24 | ((2 * e0 + 1) & 255) << 16 | ((2 * e0) & 255) << 8 | (n.unit & 255),
         ((n.span_a + 1) & 255) << 8 | (n.span_a & 255), ((words - 1) & 127) << 24 | 18}};
    channel.fields.group_a_length = 1;
    channel.groups[1] = {11, 0, 0, {}};
    channel.groups[2] = {11, 0, 0, {}};
    channel.fields.selector0 = 1;
    channel.fields.selector1 = 1;
    channel.fields.flag = flag;
    channel.fields.word4_bytes[0] = static_cast<uint8_t>(layout.slot_count);
    channel.fields.word4_bytes[1] = 1;
    channel.fields.word3 = 1u << (channel.port & 31);
    channel.output = output;
    Context context{};
    context.dma_kind = ka_qmz_program_control_init_channel_block_dma_kind(block.kind);
    context.count1 = 1;
    // Units across times units down. For 1920 x 1080 with a plane of 768 x 64 and e = 1 this is 3
    // * 17 = 51, the same count that the request channel arrives at.
    context.value_word = ceil(fw, e * wl) * ceil(frame.fragment_height / e, plane.height_lines / e);
    return ka_qmz_program_control_init_encode_channel(context, channel);
}

int32_t ka_qmz_program_control_init_dualbank_encode(ka_qmz_process_group *group,
                                                    const ka_qmz_program_control_init_cursor &cursor,
                                                    uint8_t *fragment_block,
                                                    const ka_qmz_program_control_init_plane_layout &layout,
                                                    const Args &a, uint16_t fragment)
{
    ka_qmz_program_control_init_frame_desc frame{};
    // Three kinds of failure leave this function: the fill's own status, 1 for unusable arguments,
    // and -1 when sections run out or an encoder refuses.
    const int32_t filled = ka_qmz_program_control_init_fill_frame_desc(&frame, group, a.terminal_id, fragment);
    if (filled != 0)
        return filled;
    // Repeats the limits of prepare because this function can also be called without the module.
    // The span device is checked here as well, since it indexes kSpans further down.
    if (fragment_block == nullptr || a.span_device >= 2 || a.banks[0].count > 2 || a.banks[1].count > 1 ||
        (a.item_count != 0 && a.item_ids == nullptr))
        return 1;
    const bool wide = frame.frame_format == 62;
    // Format 62 doubles the element factor, takes the unit in one row instead of two and makes the
    // span below cover the whole height.
    const uint32_t e = wide ? 2 : 1, lines = wide ? frame.fragment_height : 1, cycles = wide ? 1 : 2;
    const uint32_t span = ka_qmz_program_control_init_stream_span_pow2(frame);
    const uint32_t line_width32 = layout.planes[0].width_words * 32;
    const auto &block1 = a.channels[0], &block2 = a.channels[1];
    const uint32_t register_id = ka_qmz_program_control_init_channel_block_register_id(block1);
    // Sections are consumed from a copy, so the caller's cursor does not move. sub is refilled by
    // each take and describes only the latest group.
    ka_qmz_program_control_init_cursor rest = cursor, sub{};

    // Room for two, because the geometry writes a remainder set whenever the entry count is not 1.
    ka_qmz_program_control_init_dma_set sets[2] = {};
    const ka_qmz_program_control_init_transfer_mode mode{a.banks[0].device_index, a.banks[0].first_entry, 0,
                                                         static_cast<uint16_t>(a.banks[0].count)};
    // The first four sections are the first bank set. Its geometry is addressed to the second
    // channel block, while the local set further down is addressed to the first. The first item id
    // serves as the access factor, or 0 without items, even in the short form.
    if (ka_qmz_program_control_init_take_sections(sub, rest, 4, fragment_block) == nullptr ||
        ka_qmz_program_control_init_dma_set_geometry(
            frame, layout.planes[0], mode, sets, layout.slot_count, a.item_count != 0 ? a.item_ids[0] : 0,
            ka_qmz_program_control_init_channel_device_address(block2.kind, block2.first), 0, 0,
            {0, e, e, 1, 1}) != 0 ||
        ka_qmz_program_control_init_bank_block_encode(
            static_cast<int32_t>(a.bank_device), static_cast<uint16_t>(a.banks[0].first_entry),
            static_cast<uint16_t>(a.banks[0].count), sets, sub, fragment_block) < 0)
        return -1;

    if (full_form(a) && a.item_count != 0)
    {
        // The take covers three sections for every item, in step with emit_sections, so that the
        // next take starts at the second bank set.
        if (ka_qmz_program_control_init_take_sections(sub, rest, 3 * a.item_count, fragment_block) == nullptr)
            return -1;
        uint8_t *words[3];
        for (uint32_t i = 0; i < 3; ++i)
            words[i] = ka_qmz_program_control_init_section_at(fragment_block, sub, i);
        item_record(words, frame);
    }

    ka_qmz_program_control_init_dma_set local{};
    ka_qmz_program_control_init_dualbank_local_dma_set(
        frame, layout.planes[0], span, layout.slot_count,
        ka_qmz_program_control_init_channel_device_address(block1.kind, block1.first), e, cycles,
        kSpans[a.span_device][0], kSpans[a.span_device][1], &local);
    // prepare and the check above limit this bank to one entry, since only one local set is handed
    // over.
    if (ka_qmz_program_control_init_take_sections(sub, rest, 4, fragment_block) == nullptr ||
        ka_qmz_program_control_init_bank_block_encode(kSecondBankDevice, static_cast<uint16_t>(a.banks[1].first_entry),
                                                      static_cast<uint16_t>(a.banks[1].count), &local, sub,
                                                      fragment_block) < 0)
        return -1;

    // First of the two section groups of block one, filled by the direct request channel with a
    // port mask built from the block's channels. The next take fills the second group, whose mask
    // has only the bit of the first channel.
    uint8_t *at = ka_qmz_program_control_init_take_sections(sub, rest, 2 * block1.count, fragment_block);
    if (at == nullptr || ka_qmz_program_control_init_dma_direct_request_channel(
                             frame, layout, a.banks[0], kTail0, register_id, block1, 1,
                             ka_qmz_program_control_init_channel_block_port_mask(block1), 0, 0, 0, 0, at, e, 4) < 0)
        return -1;
    at = ka_qmz_program_control_init_take_sections(sub, rest, 2 * block1.count, fragment_block);
    if (at == nullptr || ka_qmz_program_control_init_dualbank_request_channel(
                             frame, layout, kTail0, register_id, block1, 1u << (block1.first & 31), 33, 0, at) < 0)
        return -1;
    // Flag 0 fills the sections emitted for mask 3 and flag 1 those for mask 4.
    for (uint8_t flag = 0; flag < 2; ++flag)
    {
        at = ka_qmz_program_control_init_take_sections(sub, rest, 2 * block2.count, fragment_block);
        if (at == nullptr ||
            ka_qmz_program_control_init_dualbank_stream_channel(frame, layout, block2, a.banks[1], flag, at, 0, e) < 0)
            return -1;
    }

    at = ka_qmz_program_control_init_take_sections(sub, rest, 2, fragment_block);
    if (at == nullptr)
        return -1;
    // Wide lines: the span grows until it covers every line of the fragment.
    uint64_t s = span;
    // Computed in 64 bits because lines times stride can exceed 32. For 1080 lines of stride 3840
    // the reach is 1079 * 3840 = 4143360, and a span of 4096 doubles up to 4194304. Other formats
    // have lines = 1 and keep their span. A result that does not fit the 32-bit field is refused.
    const uint64_t reach = uint64_t{lines - 1} * frame.stride;
    while (lines > 1 && s <= reach)
        s <<= 1;
    if (s > UINT32_MAX)
        return -1;
    const auto s32 = static_cast<uint32_t>(s);
    // Fills both span sections at once: the first gets the span and 0, the second gets the span
    // twice.
    store<uint32_t>(at, 0, s32);
    store<uint32_t>(at, 4, 0);
    store<uint32_t>(at, 8, s32);
    store<uint32_t>(at, 12, s32);

    for (uint32_t line : a.line_devices)
    {
        at = ka_qmz_program_control_init_take_sections(sub, rest, 1, fragment_block);
        if (at == nullptr)
            return -1;
        // An unknown line device is an argument error and gives 1, unlike the -1 for missing
        // sections.
        if (line_record(at, line, frame, e, line_width32) != 0)
            return 1;
    }
    // Emitted last, so it is taken last; the short form has no such section and must not take one.
    if (full_form(a))
    {
        at = ka_qmz_program_control_init_take_sections(sub, rest, 1, fragment_block);
        if (at == nullptr)
            return -1;
        store<uint32_t>(at, 0, 6);
        store<uint32_t>(at, 4, 2);
    }
    return 0;
}
