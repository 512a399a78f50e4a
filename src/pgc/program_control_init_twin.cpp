#include "pgc/program_control_init_twin.h"

#include "pgc/program_control_init_banks.h"
#include "pgc/program_control_init_devices.h"
#include "pgc/program_control_init_requests.h"
#include "pgc/program_control_init_window.h"

namespace
{

using Args = ka_qmz_program_control_init_twin_args;
using Constants = ka_qmz_program_control_init_twin_constants;

constexpr uint32_t kBankDevice = 2;
constexpr uint32_t kWordDevice = 2;
constexpr uint32_t kTail0 = 0x119000;
constexpr uint32_t kRequestIndex = 6;

template <const Constants &C>
void emit_sections(const ka_qmz_program_control_init_section_row &, const ka_qmz_program_control_init_walk &walk,
                   ka_qmz_program_control_init_section_sink &sink)
{
    const Args &a = *static_cast<const Args *>(walk.args);
    ka_qmz_program_control_init_emit_window_section(sink, static_cast<uint8_t>(a.window_device));
    ka_qmz_program_control_init_emit_channel_block(sink, a.channels[0], KA_QMZ_PROGRAM_CONTROL_INIT_DEFAULT_MASK);
    ka_qmz_program_control_init_emit_bank_sections(sink, kBankDevice, a.first_entry, 1);
    ka_qmz_program_control_init_emit_channel_block(sink, a.channels[1], KA_QMZ_PROGRAM_CONTROL_INIT_DEFAULT_MASK);
    if (C.word_section)
        ka_qmz_program_control_init_emit_word_section(sink, kWordDevice);
}

void emit_controls(const ka_qmz_program_control_init_control_row &, const ka_qmz_program_control_init_walk &walk,
                   ka_qmz_program_control_init_control_sink &sink)
{
    const Args &a = *static_cast<const Args *>(walk.args);
    ka_qmz_program_control_init_emit_control(
        sink, {6, kBankDevice, static_cast<uint8_t>(a.first_entry), 1, 0, 7, a.terminal_id});
}

int32_t prepare(ka_qmz_program_control_init_walk &walk)
{
    if (walk.args == nullptr)
        return 1;
    const Args &a = *static_cast<const Args *>(walk.args);
    return a.channels[0].count >= 1 && a.channels[1].count >= 1 ? 0 : 1;
}

template <const Constants &C>
int32_t encode_step(ka_qmz_program_control_init_walk &walk, const ka_qmz_program_control_init_cursor &sub)
{
    const Args &a = *static_cast<const Args *>(walk.args);
    ka_qmz_program_control_init_plane_layout layout{};
    // A layout sized from the fragment fails with the frame fill's status.
    if (const int32_t made = ka_qmz_program_control_init_stream_layout(&layout, a.layout, a.make_layout, walk);
        made != 0)
        return made;
    const int32_t status =
        ka_qmz_program_control_init_twin_encode(walk.group, sub, walk.fragment_block, layout, a, walk.fragment, C);
    if (status == 0)
        ka_qmz_program_control_init_twin_set_info(walk.desc, a.channels);
    return status;
}

const ka_qmz_program_control_init_section_row kSections[] = {
    {0, 0, 0, 0, 0, 0, 0, emit_sections<ka_qmz_program_control_init_twin_first>}};
const ka_qmz_program_control_init_section_row kSections2[] = {
    {0, 0, 0, 0, 0, 0, 0, emit_sections<ka_qmz_program_control_init_twin_second>}};
const ka_qmz_program_control_init_control_row kControls[] = {{{}, 0, emit_controls}};
const ka_qmz_program_control_init_encode_step kSteps[] = {{0, 1, encode_step<ka_qmz_program_control_init_twin_first>}};
const ka_qmz_program_control_init_encode_step kSteps2[] = {
    {0, 1, encode_step<ka_qmz_program_control_init_twin_second>}};

int32_t add_sections(const ka_qmz_program_control_init_module &module, ka_qmz_program_control_init_process_desc *desc,
                     const Args &args)
{
    if (desc == nullptr)
        return -1;
    return ka_qmz_program_control_init_device_add_sections(module, desc, &args);
}

} // namespace

const Constants ka_qmz_program_control_init_twin_first = {2, 2, {0, 2, 2, 1, 1}, 2, false};
const Constants ka_qmz_program_control_init_twin_second = {1, 1, {0, 1, 1, 1, 1}, 1, true};

const ka_qmz_program_control_init_module ka_qmz_program_control_init_twin_module = {
    kSections, 1, kControls, 1, kSteps, 1, prepare, KA_QMZ_PROGRAM_CONTROL_INIT_INFO_NONE};
const ka_qmz_program_control_init_module ka_qmz_program_control_init_twin2_module = {
    kSections2, 1, kControls, 1, kSteps2, 1, prepare, KA_QMZ_PROGRAM_CONTROL_INIT_INFO_NONE};

int32_t ka_qmz_program_control_init_twin_add_sections(ka_qmz_program_control_init_process_desc *desc, const Args &args)
{
    return add_sections(ka_qmz_program_control_init_twin_module, desc, args);
}

int32_t ka_qmz_program_control_init_twin2_add_sections(ka_qmz_program_control_init_process_desc *desc, const Args &args)
{
    return add_sections(ka_qmz_program_control_init_twin2_module, desc, args);
}

uint32_t ka_qmz_program_control_init_twin_payload_size(const ka_qmz_program_control_init_channel_block blocks[2])
{
    return KA_QMZ_PROGRAM_CONTROL_INIT_WINDOW_SIZE + ka_qmz_program_control_init_channel_block_size(blocks[0]) +
           ka_qmz_program_control_init_bank_set_size(kBankDevice, 1) +
           ka_qmz_program_control_init_channel_block_size(blocks[1]);
}

uint32_t ka_qmz_program_control_init_twin2_payload_size(const ka_qmz_program_control_init_channel_block blocks[2])
{
    return ka_qmz_program_control_init_twin_payload_size(blocks) + KA_QMZ_PROGRAM_CONTROL_INIT_WORD_SIZE;
}

int32_t ka_qmz_program_control_init_twin_control_entries(ka_qmz_program_control_init_process_desc *desc,
                                                         const Args &args)
{
    return ka_qmz_program_control_init_device_control_entries(ka_qmz_program_control_init_twin_module, desc, &args);
}

int32_t ka_qmz_program_control_init_twin2_control_entries(ka_qmz_program_control_init_process_desc *desc,
                                                          const Args &args)
{
    return ka_qmz_program_control_init_device_control_entries(ka_qmz_program_control_init_twin2_module, desc, &args);
}

void ka_qmz_program_control_init_twin_set_info(ka_qmz_program_control_init_process_desc *desc,
                                               const ka_qmz_program_control_init_channel_block blocks[2])
{
    ka_qmz_program_control_init_dualbank_set_info(desc, blocks[0]);
}

void ka_qmz_program_control_init_twin2_set_info(ka_qmz_program_control_init_process_desc *desc,
                                                const ka_qmz_program_control_init_channel_block blocks[2])
{
    ka_qmz_program_control_init_dualbank_set_info(desc, blocks[0]);
}

int32_t ka_qmz_program_control_init_twin_channel(uint32_t packed_size,
                                                 const ka_qmz_program_control_init_plane_layout &layout, uint32_t tail0,
                                                 uint32_t register_id,
                                                 const ka_qmz_program_control_init_channel_block &block,
                                                 uint32_t port_mask, int32_t region_id, uint32_t port_mode,
                                                 uint8_t *output, uint32_t a, uint32_t b)
{
    const ka_qmz_program_control_init_plane_entry &plane = layout.planes[0];
    const uint32_t unit = ka_qmz_program_control_init_local_width(plane) * a;
    // The lines are counted in rows of b: b must not be 0. A unit or a row count of 0 only gives a length or a
    // factor of 0.
    if (b == 0)
        return -1;
    const uint32_t fw = packed_size & 0xFFFF, fh = packed_size >> 16;
    const uint32_t n = ka_qmz_program_control_init_ceil_div(fw * a, unit);
    ka_qmz_program_control_init_channel channel{};
    channel.port = ka_qmz_program_control_init_channel_block_port(block.kind, block.first);
    channel.groups[0] = {region_id, 64, 1, {0}};
    channel.groups[1] = {region_id, 0, 0, {}};
    channel.groups[2] = {region_id, 0, 0, {}};
    channel.fields.group_a_length = static_cast<uint16_t>(n);
    channel.port_mode = port_mode;
    channel.value_byte = static_cast<uint8_t>(layout.slot_count);
    channel.fields.selector0 = 1;
    channel.fields.selector1 = 1;
    channel.fields.word3 = port_mask;
    channel.fields.word4_bytes[0] = static_cast<uint8_t>(layout.slot_count);
    channel.fields.word4_bytes[1] = 1;
    channel.output = output;
    ka_qmz_program_control_init_channel_context context{};
    context.dma_kind = ka_qmz_program_control_init_channel_block_dma_kind(block.kind);
    context.value_word = ka_qmz_program_control_init_ceil_div(fh / b, plane.height_lines / b) * n;
    context.tail[0] = tail0;
    context.tail[1] = register_id;
    return ka_qmz_program_control_init_encode_channel(context, channel);
}

int32_t ka_qmz_program_control_init_twin2_channel(uint32_t packed_size,
                                                  const ka_qmz_program_control_init_plane_layout &layout,
                                                  uint32_t tail0, uint32_t register_id,
                                                  const ka_qmz_program_control_init_channel_block &block,
                                                  uint32_t port_mask, int32_t region_id, uint32_t port_mode,
                                                  uint8_t *output, uint32_t a, uint32_t b)
{
    return ka_qmz_program_control_init_twin_channel(packed_size, layout, tail0, register_id, block, port_mask,
                                                    region_id, port_mode, output, a, b);
}

int32_t ka_qmz_program_control_init_twin_encode(ka_qmz_process_group *group,
                                                const ka_qmz_program_control_init_cursor &cursor,
                                                uint8_t *fragment_block,
                                                const ka_qmz_program_control_init_plane_layout &layout, const Args &a,
                                                uint16_t fragment, const Constants &c)
{
    ka_qmz_program_control_init_frame_desc frame{};
    const int32_t filled = ka_qmz_program_control_init_fill_frame_desc(&frame, group, a.terminal_id, fragment);
    if (filled != 0)
        return filled;
    if (fragment_block == nullptr)
        return 1;
    const auto &block1 = a.channels[0], &block2 = a.channels[1];
    const uint32_t packed = ka_qmz_program_control_init_packed_fragment(frame);
    ka_qmz_program_control_init_cursor rest = cursor, sub{};

    uint8_t *at = ka_qmz_program_control_init_take_sections(sub, rest, 1, fragment_block);
    if (at == nullptr)
        return -1;
    const int32_t window = ka_qmz_program_control_init_window_encode(
        a.window_mode, layout, packed, ka_qmz_program_control_init_channel_device_address(block2.kind, block2.first),
        at);
    if (window != 0)
        return window;

    at = ka_qmz_program_control_init_take_sections(sub, rest, 2 * block1.count, fragment_block);
    if (at == nullptr ||
        ka_qmz_program_control_init_twin_channel(
            packed, layout, kTail0, ka_qmz_program_control_init_channel_block_register_id(block1), block1,
            ka_qmz_program_control_init_channel_block_port_mask(block1), a.region_id, 1, at, c.a, c.b) < 0)
        return -1;

    ka_qmz_program_control_init_dma_set set{};
    const ka_qmz_program_control_init_transfer_mode mode{kBankDevice, a.first_entry, 0, 1};
    if (ka_qmz_program_control_init_take_sections(sub, rest, 4, fragment_block) == nullptr ||
        ka_qmz_program_control_init_dma_set_geometry(
            frame, layout.planes[0], mode, &set, layout.slot_count, a.port_mode_factor,
            ka_qmz_program_control_init_channel_device_address(block1.kind, block1.first), 0, 0, c.scaling) != 0 ||
        ka_qmz_program_control_init_bank_block_encode(kBankDevice, static_cast<uint16_t>(a.first_entry), 1, &set, sub,
                                                      fragment_block) < 0)
        return -1;

    at = ka_qmz_program_control_init_take_sections(sub, rest, 2 * block2.count, fragment_block);
    if (at == nullptr ||
        ka_qmz_program_control_init_dma_bank2_request_channel(
            frame, layout, {0, kBankDevice, a.first_entry, 1}, block2,
            ka_qmz_program_control_init_channel_block_port_mask(block2), 1, 1, kRequestIndex, at, c.request_factor) < 0)
        return -1;

    if (c.word_section)
    {
        at = ka_qmz_program_control_init_take_sections(sub, rest, 1, fragment_block);
        if (at == nullptr)
            return -1;
        ka_qmz_program_control_init_word_section_write_at(0, 2, at);
    }
    return 0;
}

int32_t ka_qmz_program_control_init_twin2_encode(ka_qmz_process_group *group,
                                                 const ka_qmz_program_control_init_cursor &cursor,
                                                 uint8_t *fragment_block,
                                                 const ka_qmz_program_control_init_plane_layout &layout,
                                                 const Args &args, uint16_t fragment)
{
    return ka_qmz_program_control_init_twin_encode(group, cursor, fragment_block, layout, args, fragment,
                                                   ka_qmz_program_control_init_twin_second);
}
