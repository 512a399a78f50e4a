#include "pgc/program_control_init_trailer.h"

#include "pgc/program_control_init_banks.h"
#include "pgc/program_control_init_devices.h"
#include "pgc/program_control_init_requests.h"
#include "pgc/program_control_init_slot_channels.h"
#include "pgc/program_control_init_value.h"

namespace
{

using Args = ka_qmz_program_control_init_trailer_args;
using Stream = ka_qmz_program_control_init_bankstream_args;
using Channel = ka_qmz_program_control_init_channel;

constexpr uint32_t kBankDevice = 2;
constexpr uint32_t kPlanes = 2;
constexpr uint32_t kTail0 = 0x119000;
constexpr uint32_t kRequestIndex = 6;
constexpr uint32_t kLumaChromaFormat = 5;

void emit_sections(const ka_qmz_program_control_init_section_row &, const ka_qmz_program_control_init_walk &walk,
                   ka_qmz_program_control_init_section_sink &sink)
{
    ka_qmz_program_control_init_emit_bankstream(sink, static_cast<const Args *>(walk.args)->stream, kPlanes, true);
}

void emit_controls(const ka_qmz_program_control_init_control_row &, const ka_qmz_program_control_init_walk &walk,
                   ka_qmz_program_control_init_control_sink &sink)
{
    const Args &a = *static_cast<const Args *>(walk.args);
    for (uint16_t i = 0; i < 2; ++i)
        ka_qmz_program_control_init_emit_control(sink,
                                                 {6, kBankDevice, a.control_entries[i], 1, i, 7, a.stream.terminal_id});
}

int32_t prepare(ka_qmz_program_control_init_walk &walk)
{
    if (walk.args == nullptr)
        return 1;
    const Args &a = *static_cast<const Args *>(walk.args);
    // Both blocks carry one channel per plane.
    return a.stream.channels[0].count == kPlanes && a.stream.channels[1].count == kPlanes ? 0 : 1;
}

int32_t encode_step(ka_qmz_program_control_init_walk &walk, const ka_qmz_program_control_init_cursor &sub)
{
    const Stream &a = static_cast<const Args *>(walk.args)->stream;
    ka_qmz_program_control_init_plane_layout layout{};
    // A layout sized from the fragment fails with the frame fill's status.
    if (const int32_t made = ka_qmz_program_control_init_stream_layout(&layout, a.layout, a.make_layout, walk);
        made != 0)
        return made;
    const int32_t status =
        ka_qmz_program_control_init_trailer_encode(walk.group, sub, walk.fragment_block, layout, a, walk.fragment);
    if (status == 0)
        ka_qmz_program_control_init_trailer_set_info(walk.desc, a.channels);
    return status;
}

const ka_qmz_program_control_init_section_row kSections[] = {{0, 0, 0, 0, 0, 0, 0, emit_sections}};
const ka_qmz_program_control_init_control_row kControls[] = {{{}, 0, emit_controls}};
const ka_qmz_program_control_init_encode_step kSteps[] = {{0, 1, encode_step}};

ka_qmz_program_control_init_plane_layout pg185_layout()
{
    ka_qmz_program_control_init_plane_layout layout{};
    layout.slot_count = 4;
    layout.planes[0] = {53, 36864, 5, 128, 64, 2, 64, 128};
    layout.planes[1] = {53, 69632, 5, 32, 32, 1, 32, 32};
    for (uint32_t p = 2; p < 5; ++p)
        layout.planes[p].buffer_id = 53;
    return layout;
}

} // namespace

const ka_qmz_program_control_init_module ka_qmz_program_control_init_trailer_module = {
    kSections, 1, kControls, 1, kSteps, 1, prepare, KA_QMZ_PROGRAM_CONTROL_INIT_INFO_NONE};

int32_t ka_qmz_program_control_init_trailer_add_sections(ka_qmz_program_control_init_process_desc *desc,
                                                         const Args &args)
{
    return ka_qmz_program_control_init_device_add_sections(ka_qmz_program_control_init_trailer_module, desc, &args);
}

uint32_t ka_qmz_program_control_init_trailer_payload_size(const ka_qmz_program_control_init_channel_block blocks[2],
                                                          uint32_t word_device)
{
    return 236 + ka_qmz_program_control_init_channel_block_size(blocks[0]) +
           ka_qmz_program_control_init_bank_set_size(kBankDevice, kPlanes) +
           ka_qmz_program_control_init_channel_block_size(blocks[1]) +
           ka_qmz_program_control_init_value_payload_size() +
           (word_device != KA_QMZ_PROGRAM_CONTROL_INIT_NO_WORD_DEVICE ? 4 : 0);
}

int32_t ka_qmz_program_control_init_trailer_control_entries(ka_qmz_program_control_init_process_desc *desc,
                                                            const Args &args)
{
    return ka_qmz_program_control_init_device_control_entries(ka_qmz_program_control_init_trailer_module, desc, &args);
}

void ka_qmz_program_control_init_trailer_set_info(ka_qmz_program_control_init_process_desc *desc,
                                                  const ka_qmz_program_control_init_channel_block blocks[2])
{
    ka_qmz_program_control_init_channel_block_set_info(desc, blocks[0], static_cast<uint8_t>(blocks[0].count));
}

int32_t ka_qmz_program_control_init_trailer_sets(ka_qmz_program_control_init_frame_desc &frame,
                                                 const ka_qmz_program_control_init_plane_layout &layout,
                                                 const Stream &a, ka_qmz_program_control_init_dma_set sets[2])
{
    const auto &block1 = a.channels[0];
    const uint8_t eight_bit = frame.frame_format == kLumaChromaFormat ? 1 : 0;
    if (ka_qmz_program_control_init_dma_set_geometry(
            frame, layout.planes[0], {kBankDevice, a.first_entry, 0, 1}, &sets[0], layout.slot_count, a.port_values[0],
            ka_qmz_program_control_init_channel_device_address(block1.kind, block1.first), 0, 0,
            {eight_bit, 1, 1, 1, 1}) != 0)
        return -1;
    // The chroma plane follows the luma plane in the frame buffer.
    frame.frame_base += uint32_t{frame.fragment_height} * frame.stride;
    ka_qmz_program_control_init_plane_entry chroma{};
    ka_qmz_program_control_init_plane_layout_get_plane1(&chroma, layout, 0, 1);
    if (ka_qmz_program_control_init_dma_set_geometry(
            frame, chroma, {kBankDevice, a.first_entry + 1, 0, 1}, &sets[1], layout.slot_count, a.port_values[1],
            ka_qmz_program_control_init_channel_device_address(block1.kind, block1.first + 1), 0, 0,
            {eight_bit, 1, 1, 1, 2}) != 0)
        return -1;
    return 0;
}

int32_t ka_qmz_program_control_init_trailer_encode(ka_qmz_process_group *group,
                                                   const ka_qmz_program_control_init_cursor &cursor,
                                                   uint8_t *fragment_block,
                                                   const ka_qmz_program_control_init_plane_layout &layout,
                                                   const Stream &a, uint16_t fragment)
{
    ka_qmz_program_control_init_frame_desc frame{};
    ka_qmz_program_control_init_cursor rest = cursor, sub{};
    const int32_t status =
        ka_qmz_program_control_init_bankstream_begin(frame, group, rest, fragment_block, layout, a, fragment);
    if (status != 0)
        return status;
    const auto &block1 = a.channels[0], &block2 = a.channels[1];
    if (block1.count != kPlanes || block2.count != kPlanes)
        return 1;
    const bool luma_chroma = frame.frame_format == kLumaChromaFormat;
    const uint32_t p1 = ka_qmz_program_control_init_channel_block_port(block1.kind, block1.first);

    Channel channels[kPlanes] = {};
    const uint32_t word3[kPlanes] = {(1u << ((p1 + 1) % 32)) + (1u << (p1 % 32)), 0};
    if (!ka_qmz_program_control_init_take_channels(channels, kPlanes, rest, fragment_block) ||
        ka_qmz_program_control_init_scaled_slot_size_channels(
            frame, layout, luma_chroma ? 3 : 6, 4, kTail0,
            ka_qmz_program_control_init_channel_block_register_id(block1), channels, block1, word3, a.region_id,
            kPlanes, 0) != 0)
        return -1;

    ka_qmz_program_control_init_dma_set sets[kPlanes] = {};
    if (ka_qmz_program_control_init_take_sections(sub, rest, 4, fragment_block) == nullptr ||
        ka_qmz_program_control_init_trailer_sets(frame, layout, a, sets) != 0 ||
        ka_qmz_program_control_init_bank_block_encode(kBankDevice, static_cast<uint16_t>(a.first_entry), kPlanes, sets,
                                                      sub, fragment_block) < 0)
        return -1;

    Channel requests[kPlanes] = {};
    if (!ka_qmz_program_control_init_take_channels(requests, kPlanes, rest, fragment_block) ||
        ka_qmz_program_control_init_dma_two_request_channels(frame, layout, {0, kBankDevice, a.first_entry, 1}, 0, 0, 1,
                                                             1, block2, requests, 0, 1, kRequestIndex) != 0)
        return -1;
    return ka_qmz_program_control_init_bankstream_finish(frame, rest, fragment_block, a, true);
}

Args ka_qmz_program_control_init_trailer_pg185_args(uint8_t terminal_id, uint32_t port_value0, uint32_t port_value1)
{
    Args args{};
    args.stream = {terminal_id, 8, {{4, 3, 2, 0}, {4, 2, 2, 1}}, 30, 1, {port_value0, port_value1}, pg185_layout()};
    args.stream.flag_device = 1;
    args.stream.region_id = 20;
    args.stream.request_index = kRequestIndex;
    args.control_entries[0] = 30;
    args.control_entries[1] = 31;
    return args;
}

int32_t ka_qmz_program_control_init_trailer_pg185_control_entries(ka_qmz_program_control_init_process_desc *desc,
                                                                  uint8_t terminal_id)
{
    const Args args = ka_qmz_program_control_init_trailer_pg185_args(terminal_id, 1, 2);
    return ka_qmz_program_control_init_trailer_control_entries(desc, args);
}

int32_t ka_qmz_program_control_init_trailer_pg185_add_sections(ka_qmz_program_control_init_process_desc *desc)
{
    const Args args = ka_qmz_program_control_init_trailer_pg185_args(0, 1, 2);
    return ka_qmz_program_control_init_trailer_add_sections(desc, args);
}

uint32_t ka_qmz_program_control_init_trailer_pg185_payload_size()
{
    const Args args = ka_qmz_program_control_init_trailer_pg185_args(0, 1, 2);
    return ka_qmz_program_control_init_trailer_payload_size(args.stream.channels, args.stream.word_device);
}

int32_t ka_qmz_program_control_init_trailer_pg185_encode(ka_qmz_process_group *group,
                                                         const ka_qmz_program_control_init_cursor &cursor,
                                                         uint8_t *fragment_block, uint8_t terminal_id,
                                                         uint16_t fragment, uint32_t port_value0, uint32_t port_value1)
{
    const Args args = ka_qmz_program_control_init_trailer_pg185_args(terminal_id, port_value0, port_value1);
    return ka_qmz_program_control_init_trailer_encode(group, cursor, fragment_block, args.stream.layout, args.stream,
                                                      fragment);
}

void ka_qmz_program_control_init_trailer_pg185_set_info(ka_qmz_program_control_init_process_desc *desc)
{
    const Args args = ka_qmz_program_control_init_trailer_pg185_args(0, 1, 2);
    ka_qmz_program_control_init_trailer_set_info(desc, args.stream.channels);
}
