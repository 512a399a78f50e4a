#include "pgc/program_control_init_bankstream.h"

#include "pgc/program_control_init_banks.h"
#include "pgc/program_control_init_devices.h"
#include "pgc/program_control_init_requests.h"
#include "pgc/program_control_init_slot_channels.h"
#include "pgc/program_control_init_substream.h"
#include "pgc/program_control_init_value.h"
#include "pgc/program_control_init_window.h"

namespace
{

using Args = ka_qmz_program_control_init_bankstream_args;
using Channel = ka_qmz_program_control_init_channel;

constexpr uint32_t kBankDevice = 2;
constexpr uint32_t kTail0 = 0x119000;
constexpr uint32_t kRequestIndex = 6;

enum Variant : uint32_t
{
    kSingle = 1,
    kTri = 3,
    kQuad = 4,
};

template <Variant V>
void emit_sections(const ka_qmz_program_control_init_section_row &, const ka_qmz_program_control_init_walk &walk,
                   ka_qmz_program_control_init_section_sink &sink)
{
    ka_qmz_program_control_init_emit_bankstream(sink, *static_cast<const Args *>(walk.args), V, V == kTri);
}

template <Variant V>
void emit_controls(const ka_qmz_program_control_init_control_row &, const ka_qmz_program_control_init_walk &walk,
                   ka_qmz_program_control_init_control_sink &sink)
{
    const Args &a = *static_cast<const Args *>(walk.args);
    for (uint32_t i = 0; i < V; ++i)
        ka_qmz_program_control_init_emit_control(sink, {6, kBankDevice, static_cast<uint8_t>(a.first_entry + i), 1,
                                                        static_cast<uint16_t>(i), 7, a.terminal_id});
}

// The single-entry device fills channel 0 of each block and gives the others (up to four) plain records; the
// multi-entry devices fill one channel per entry.
template <Variant V> int32_t prepare(ka_qmz_program_control_init_walk &walk)
{
    if (walk.args == nullptr)
        return 1;
    const Args &a = *static_cast<const Args *>(walk.args);
    for (const auto &block : a.channels)
        if (V == kSingle ? block.count < 1 || block.count > 4 : block.count != static_cast<uint32_t>(V))
            return 1;
    return 0;
}

typedef int32_t (*encode_fn)(ka_qmz_process_group *, const ka_qmz_program_control_init_cursor &, uint8_t *,
                             const ka_qmz_program_control_init_plane_layout &, const Args &, uint16_t);
typedef void (*info_fn)(ka_qmz_program_control_init_process_desc *, const ka_qmz_program_control_init_channel_block &);

template <encode_fn Encode, info_fn Info>
int32_t encode_step(ka_qmz_program_control_init_walk &walk, const ka_qmz_program_control_init_cursor &sub)
{
    const Args &a = *static_cast<const Args *>(walk.args);
    ka_qmz_program_control_init_plane_layout layout{};
    // A layout sized from the fragment fails with the frame fill's status.
    if (const int32_t made = ka_qmz_program_control_init_stream_layout(&layout, a.layout, a.make_layout, walk);
        made != 0)
        return made;
    const int32_t status = Encode(walk.group, sub, walk.fragment_block, layout, a, walk.fragment);
    if (status == 0)
        Info(walk.desc, a.channels[0]);
    return status;
}

const ka_qmz_program_control_init_section_row kSingleSections[] = {{0, 0, 0, 0, 0, 0, 0, emit_sections<kSingle>}};
const ka_qmz_program_control_init_section_row kQuadSections[] = {{0, 0, 0, 0, 0, 0, 0, emit_sections<kQuad>}};
const ka_qmz_program_control_init_section_row kTriSections[] = {{0, 0, 0, 0, 0, 0, 0, emit_sections<kTri>}};
const ka_qmz_program_control_init_control_row kSingleControls[] = {{{}, 0, emit_controls<kSingle>}};
const ka_qmz_program_control_init_control_row kQuadControls[] = {{{}, 0, emit_controls<kQuad>}};
const ka_qmz_program_control_init_control_row kTriControls[] = {{{}, 0, emit_controls<kTri>}};
const ka_qmz_program_control_init_encode_step kSingleSteps[] = {
    {0, 1,
     encode_step<ka_qmz_program_control_init_singlebank_encode, ka_qmz_program_control_init_singlebank_set_info>}};
const ka_qmz_program_control_init_encode_step kQuadSteps[] = {
    {0, 1, encode_step<ka_qmz_program_control_init_quadbank_encode, ka_qmz_program_control_init_quadbank_set_info>}};
const ka_qmz_program_control_init_encode_step kTriSteps[] = {
    {0, 1, encode_step<ka_qmz_program_control_init_tribank_encode, ka_qmz_program_control_init_tribank_set_info>}};

uint32_t port_of(const ka_qmz_program_control_init_channel_block &block, uint32_t j = 0)
{
    return ka_qmz_program_control_init_channel_block_port(block.kind, block.first + j);
}

// Bits of ports p .. p + n - 1 of the block.
uint32_t ports_mask(const ka_qmz_program_control_init_channel_block &block, uint32_t n)
{
    uint32_t mask = 0;
    for (uint32_t k = 0; k < n; ++k)
        mask |= 1u << ((port_of(block) + k) % 32);
    return mask;
}

} // namespace

int32_t ka_qmz_program_control_init_bankstream_begin(ka_qmz_program_control_init_frame_desc &frame,
                                                     ka_qmz_process_group *group,
                                                     ka_qmz_program_control_init_cursor &rest, uint8_t *block,
                                                     const ka_qmz_program_control_init_plane_layout &layout,
                                                     const Args &a, uint16_t fragment)
{
    const int32_t filled = ka_qmz_program_control_init_fill_frame_desc(&frame, group, a.terminal_id, fragment);
    if (filled != 0)
        return filled;
    if (block == nullptr)
        return 1;
    ka_qmz_program_control_init_cursor sub{};
    if (ka_qmz_program_control_init_take_sections(sub, rest, 2, block) == nullptr)
        return -1;
    return ka_qmz_program_control_init_substream_encode(
        a.stream_device, ka_qmz_program_control_init_channel_device_address(a.channels[1].kind, a.channels[1].first),
        frame, layout, block, sub);
}

// Takes the block's sections and points channel j at section 2j.
static bool take_block(Channel *channels, const ka_qmz_program_control_init_channel_block &block,
                       ka_qmz_program_control_init_cursor &rest, uint8_t *fragment_block)
{
    return ka_qmz_program_control_init_take_channels(channels, block.count, rest, fragment_block);
}

static int32_t plain_channels(const ka_qmz_program_control_init_channel_block &block, const Channel *channels,
                              uint32_t from)
{
    for (uint32_t j = from; j < block.count; ++j)
        if (ka_qmz_program_control_init_plain_channel(block, j, channels[j].output) < 0)
            return -1;
    return 0;
}

int32_t ka_qmz_program_control_init_bankstream_finish(const ka_qmz_program_control_init_frame_desc &frame,
                                                      ka_qmz_program_control_init_cursor &rest, uint8_t *fragment_block,
                                                      const Args &a, bool flag_section)
{
    ka_qmz_program_control_init_cursor sub{};
    if (flag_section)
    {
        uint8_t *at = ka_qmz_program_control_init_take_sections(sub, rest, 1, fragment_block);
        if (at == nullptr)
            return -1;
        const int32_t status = ka_qmz_program_control_init_value_encode(frame, at);
        if (status != 0)
            return status;
    }
    if (a.word_device == KA_QMZ_PROGRAM_CONTROL_INIT_NO_WORD_DEVICE)
        return 0;
    uint8_t *at = ka_qmz_program_control_init_take_sections(sub, rest, 1, fragment_block);
    if (at == nullptr)
        return -1;
    return ka_qmz_program_control_init_word_section_write_at(0, static_cast<int32_t>(a.word_device), at);
}

namespace
{

uint32_t bank_payload_size(const ka_qmz_program_control_init_channel_block blocks[2], uint32_t count,
                           int32_t word_device, uint32_t extra)
{
    return 236 + ka_qmz_program_control_init_channel_block_size(blocks[0]) + count * (16 + 4) + 2 * count * (16 + 16) +
           ka_qmz_program_control_init_channel_block_size(blocks[1]) + extra +
           (word_device != static_cast<int32_t>(KA_QMZ_PROGRAM_CONTROL_INIT_NO_WORD_DEVICE) ? 4 : 0);
}

} // namespace

void ka_qmz_program_control_init_emit_bankstream(ka_qmz_program_control_init_section_sink &sink, const Args &a,
                                                 uint32_t entries, bool flag_section)
{
    ka_qmz_program_control_init_emit_substream(sink, static_cast<uint8_t>(a.stream_device));
    ka_qmz_program_control_init_emit_channel_block(sink, a.channels[0], KA_QMZ_PROGRAM_CONTROL_INIT_DEFAULT_MASK);
    ka_qmz_program_control_init_emit_bank_sections(sink, kBankDevice, a.first_entry, entries);
    ka_qmz_program_control_init_emit_channel_block(sink, a.channels[1], KA_QMZ_PROGRAM_CONTROL_INIT_DEFAULT_MASK);
    if (flag_section)
        ka_qmz_program_control_init_emit_value(sink, static_cast<uint8_t>(a.flag_device));
    if (a.word_device != KA_QMZ_PROGRAM_CONTROL_INIT_NO_WORD_DEVICE)
        ka_qmz_program_control_init_emit_word_section(sink, static_cast<uint8_t>(a.word_device));
}

const ka_qmz_program_control_init_module ka_qmz_program_control_init_singlebank_module = {
    kSingleSections, 1, kSingleControls, 1, kSingleSteps, 1, prepare<kSingle>, KA_QMZ_PROGRAM_CONTROL_INIT_INFO_NONE};
const ka_qmz_program_control_init_module ka_qmz_program_control_init_quadbank_module = {
    kQuadSections, 1, kQuadControls, 1, kQuadSteps, 1, prepare<kQuad>, KA_QMZ_PROGRAM_CONTROL_INIT_INFO_NONE};
const ka_qmz_program_control_init_module ka_qmz_program_control_init_tribank_module = {
    kTriSections, 1, kTriControls, 1, kTriSteps, 1, prepare<kTri>, KA_QMZ_PROGRAM_CONTROL_INIT_INFO_NONE};

int32_t ka_qmz_program_control_init_singlebank_add_sections(ka_qmz_program_control_init_process_desc *desc,
                                                            const Args &args)
{
    if (desc == nullptr)
        return -1;
    return ka_qmz_program_control_init_device_add_sections(ka_qmz_program_control_init_singlebank_module, desc, &args);
}

int32_t ka_qmz_program_control_init_quadbank_add_sections(ka_qmz_program_control_init_process_desc *desc,
                                                          const Args &args)
{
    if (desc == nullptr)
        return -1;
    return ka_qmz_program_control_init_device_add_sections(ka_qmz_program_control_init_quadbank_module, desc, &args);
}

int32_t ka_qmz_program_control_init_tribank_add_sections(ka_qmz_program_control_init_process_desc *desc,
                                                         const Args &args)
{
    return ka_qmz_program_control_init_device_add_sections(ka_qmz_program_control_init_tribank_module, desc, &args);
}

uint32_t ka_qmz_program_control_init_singlebank_payload_size(const ka_qmz_program_control_init_channel_block blocks[2],
                                                             uint16_t count, int32_t word_device)
{
    return bank_payload_size(blocks, count, word_device, 0);
}

uint32_t ka_qmz_program_control_init_quadbank_payload_size(const ka_qmz_program_control_init_channel_block blocks[2],
                                                           uint16_t count, int32_t word_device)
{
    return bank_payload_size(blocks, count, word_device, 0);
}

uint32_t ka_qmz_program_control_init_tribank_payload_size(const ka_qmz_program_control_init_channel_block blocks[2],
                                                          int32_t word_device)
{
    return bank_payload_size(blocks, 3, word_device, ka_qmz_program_control_init_value_payload_size());
}

int32_t ka_qmz_program_control_init_singlebank_control_entries(ka_qmz_program_control_init_process_desc *desc,
                                                               const Args &args)
{
    return ka_qmz_program_control_init_device_control_entries(ka_qmz_program_control_init_singlebank_module, desc,
                                                              &args);
}

int32_t ka_qmz_program_control_init_quadbank_control_entries(ka_qmz_program_control_init_process_desc *desc,
                                                             const Args &args)
{
    return ka_qmz_program_control_init_device_control_entries(ka_qmz_program_control_init_quadbank_module, desc, &args);
}

int32_t ka_qmz_program_control_init_tribank_control_entries(ka_qmz_program_control_init_process_desc *desc,
                                                            const Args &args)
{
    return ka_qmz_program_control_init_device_control_entries(ka_qmz_program_control_init_tribank_module, desc, &args);
}

void ka_qmz_program_control_init_singlebank_set_info(ka_qmz_program_control_init_process_desc *desc,
                                                     const ka_qmz_program_control_init_channel_block &block)
{
    ka_qmz_program_control_init_channel_block_set_info(desc, block, 1);
}

void ka_qmz_program_control_init_quadbank_set_info(ka_qmz_program_control_init_process_desc *desc,
                                                   const ka_qmz_program_control_init_channel_block &block)
{
    ka_qmz_program_control_init_channel_block_set_info(desc, block, static_cast<uint8_t>(block.count));
}

void ka_qmz_program_control_init_tribank_set_info(ka_qmz_program_control_init_process_desc *desc,
                                                  const ka_qmz_program_control_init_channel_block &block)
{
    ka_qmz_program_control_init_channel_block_set_info(desc, block, static_cast<uint8_t>(block.count));
}

int32_t ka_qmz_program_control_init_plain_channel(const ka_qmz_program_control_init_channel_block &block, uint32_t j,
                                                  uint8_t *output)
{
    Channel channel{};
    channel.port = port_of(block, j);
    channel.groups[0] = {31, 0, 1, {1}};
    channel.groups[1] = {31, 0, 0, {}};
    channel.groups[2] = {31, 0, 0, {}};
    channel.fields.group_a_length = 1;
    channel.value_byte = 1;
    channel.fields.selector0 = 1;
    channel.fields.selector1 = 1;
    channel.fields.word4_bytes[0] = 2;
    channel.fields.word4_bytes[1] = 1;
    channel.output = output;
    ka_qmz_program_control_init_channel_context context{};
    context.dma_kind = ka_qmz_program_control_init_channel_block_dma_kind(block.kind);
    return ka_qmz_program_control_init_encode_channel(context, channel);
}

int32_t ka_qmz_program_control_init_singlebank_encode(ka_qmz_process_group *group,
                                                      const ka_qmz_program_control_init_cursor &cursor,
                                                      uint8_t *fragment_block,
                                                      const ka_qmz_program_control_init_plane_layout &layout,
                                                      const Args &a, uint16_t fragment)
{
    ka_qmz_program_control_init_frame_desc frame{};
    ka_qmz_program_control_init_cursor rest = cursor, sub{};
    const int32_t status =
        ka_qmz_program_control_init_bankstream_begin(frame, group, rest, fragment_block, layout, a, fragment);
    if (status != 0)
        return status;
    const auto &block1 = a.channels[0], &block2 = a.channels[1];

    Channel channels[4] = {};
    const uint32_t word3[1] = {1u << (port_of(block1) % 32)};
    if (!take_block(channels, block1, rest, fragment_block) ||
        ka_qmz_program_control_init_scaled_slot_size_channels(
            frame, layout, 1, 1, kTail0, ka_qmz_program_control_init_channel_block_register_id(block1), channels,
            block1, word3, 19, 1, 0) != 0 ||
        plain_channels(block1, channels, 1) != 0)
        return -1;

    ka_qmz_program_control_init_dma_set set{};
    const ka_qmz_program_control_init_transfer_mode mode{kBankDevice, a.first_entry, 0, 1};
    if (ka_qmz_program_control_init_take_sections(sub, rest, 4, fragment_block) == nullptr ||
        ka_qmz_program_control_init_dma_set_geometry(
            frame, layout.planes[0], mode, &set, layout.slot_count, a.port_values[0],
            ka_qmz_program_control_init_channel_device_address(block1.kind, block1.first), 0, 9,
            {0, 2, 2, 1, 1}) != 0 ||
        ka_qmz_program_control_init_bank_block_encode(kBankDevice, static_cast<uint16_t>(a.first_entry), 1, &set, sub,
                                                      fragment_block) < 0)
        return -1;

    Channel requests[4] = {};
    if (!take_block(requests, block2, rest, fragment_block) ||
        ka_qmz_program_control_init_dma_bank2_request_channel(frame, layout, {0, kBankDevice, a.first_entry, 1}, block2,
                                                              1u << (port_of(block2) % 32), 1, 1, kRequestIndex,
                                                              requests[0].output, 2) < 0 ||
        plain_channels(block2, requests, 1) != 0)
        return -1;
    return ka_qmz_program_control_init_bankstream_finish(frame, rest, fragment_block, a, false);
}

int32_t ka_qmz_program_control_init_quadbank_encode(ka_qmz_process_group *group,
                                                    const ka_qmz_program_control_init_cursor &cursor,
                                                    uint8_t *fragment_block,
                                                    const ka_qmz_program_control_init_plane_layout &layout,
                                                    const Args &a, uint16_t fragment)
{
    ka_qmz_program_control_init_frame_desc frame{};
    ka_qmz_program_control_init_cursor rest = cursor, sub{};
    const int32_t status =
        ka_qmz_program_control_init_bankstream_begin(frame, group, rest, fragment_block, layout, a, fragment);
    if (status != 0)
        return status;
    const auto &block1 = a.channels[0], &block2 = a.channels[1];

    Channel channels[4] = {};
    const uint32_t word3[4] = {ports_mask(block1, 4), 0, 0, 0};
    if (!take_block(channels, block1, rest, fragment_block) ||
        ka_qmz_program_control_init_scaled_slot_size_channels(
            frame, layout, 1, 1, kTail0, ka_qmz_program_control_init_channel_block_register_id(block1), channels,
            block1, word3, 19, block1.count, 0) != 0)
        return -1;

    ka_qmz_program_control_init_dma_set sets[kQuad] = {};
    ka_qmz_program_control_init_dma_set *outs[kQuad];
    ka_qmz_program_control_init_transfer_mode modes[kQuad];
    uint32_t addresses[kQuad];
    for (uint32_t k = 0; k < kQuad; ++k)
    {
        outs[k] = &sets[k];
        modes[k] = {kBankDevice, a.first_entry + k, 0, 1};
        addresses[k] = ka_qmz_program_control_init_channel_device_address(block1.kind, block1.first + k);
    }
    if (ka_qmz_program_control_init_take_sections(sub, rest, 4, fragment_block) == nullptr ||
        ka_qmz_program_control_init_dma_four_phase_sets(frame, outs, modes, 9, layout, addresses, 0, a.port_values) !=
            0 ||
        ka_qmz_program_control_init_bank_block_encode(kBankDevice, static_cast<uint16_t>(a.first_entry), kQuad, sets,
                                                      sub, fragment_block) < 0)
        return -1;

    Channel requests[4] = {};
    if (!take_block(requests, block2, rest, fragment_block) ||
        ka_qmz_program_control_init_quadbank_request_channels(frame, layout, {0, kBankDevice, a.first_entry, kQuad}, 0,
                                                              0, 1, block2, requests, 0, 1, kRequestIndex) != 0)
        return -1;
    return ka_qmz_program_control_init_bankstream_finish(frame, rest, fragment_block, a, false);
}

int32_t ka_qmz_program_control_init_tribank_encode(ka_qmz_process_group *group,
                                                   const ka_qmz_program_control_init_cursor &cursor,
                                                   uint8_t *fragment_block,
                                                   const ka_qmz_program_control_init_plane_layout &layout,
                                                   const Args &a, uint16_t fragment)
{
    ka_qmz_program_control_init_frame_desc frame{};
    ka_qmz_program_control_init_cursor rest = cursor;
    const int32_t status =
        ka_qmz_program_control_init_bankstream_begin(frame, group, rest, fragment_block, layout, a, fragment);
    if (status != 0)
        return status;
    const auto &block1 = a.channels[0], &block2 = a.channels[1];

    Channel channels[4] = {};
    const uint32_t word3[3] = {ports_mask(block1, 3), 0, 0};
    if (!take_block(channels, block1, rest, fragment_block) ||
        ka_qmz_program_control_init_scaled_slot_size_channels(
            frame, layout, 6, 4, kTail0, ka_qmz_program_control_init_channel_block_register_id(block1), channels,
            block1, word3, a.region_id, block1.count, 0) != 0)
        return -1;

    if (ka_qmz_program_control_init_three_plane_banks(frame, layout, {0, kBankDevice, a.first_entry, kTri}, block1,
                                                      a.port_values, rest, fragment_block) != 0)
        return -1;

    Channel requests[4] = {};
    if (!take_block(requests, block2, rest, fragment_block) ||
        ka_qmz_program_control_init_dma_three_request_channels(frame, layout, {0, kBankDevice, a.first_entry, kTri}, 0,
                                                               0, 1, 1, block2, requests, 0, 1, 1,
                                                               a.request_index) != 0)
        return -1;
    return ka_qmz_program_control_init_bankstream_finish(frame, rest, fragment_block, a, true);
}
