#include "pgc/program_control_init_fmtstream.h"

#include "pgc/program_control_init_banks.h"
#include "pgc/program_control_init_ctrl_record.h"
#include "pgc/program_control_init_devices.h"
#include "pgc/program_control_init_dualbank.h"
#include "pgc/program_control_init_fmt_sub.h"
#include "pgc/program_control_init_slot_channels.h"
#include "pgc/program_control_init_substream.h"
#include "pgc/program_control_init_user_params.h"
#include "pgc/program_control_init_value.h"

namespace
{

using Args = ka_qmz_program_control_init_fmtstream_args;
using Block = ka_qmz_program_control_init_channel_block;

constexpr uint32_t kTail0 = 0x119000;
constexpr uint32_t kFrameFormat = 47;
constexpr uint32_t kNoFormat = 68;

void emit(ka_qmz_program_control_init_section_sink &sink, uint32_t stream_device, uint32_t flag_device,
          const Block blocks[2])
{
    ka_qmz_program_control_init_emit_substream(sink, static_cast<uint8_t>(stream_device));
    ka_qmz_program_control_init_emit_channel_block(sink, blocks[0], KA_QMZ_PROGRAM_CONTROL_INIT_DEFAULT_MASK);
    ka_qmz_program_control_init_emit_fmt_sub(sink, 0);
    ka_qmz_program_control_init_emit_channel_block(sink, blocks[1], KA_QMZ_PROGRAM_CONTROL_INIT_DEFAULT_MASK);
    ka_qmz_program_control_init_emit_value(sink, static_cast<uint8_t>(flag_device));
}

int32_t prepare(ka_qmz_program_control_init_walk &walk)
{
    if (walk.args == nullptr)
        return 1;
    const Args &a = *static_cast<const Args *>(walk.args);
    return a.channels[0].count >= 1 && a.channels[1].count >= 1 ? 0 : 1;
}

const ka_qmz_program_control_init_section_row kSections[] = {
    {0, 0, 0, 0, 0, 0, 0, ka_qmz_program_control_init_fmtstream_rule}};
const ka_qmz_program_control_init_encode_step kSteps[] = {{0, 1, ka_qmz_program_control_init_fmtstream_step}};

} // namespace

const ka_qmz_program_control_init_module ka_qmz_program_control_init_fmtstream_module = {
    kSections, 1, nullptr, 0, kSteps, 1, prepare, KA_QMZ_PROGRAM_CONTROL_INIT_INFO_NONE};

void ka_qmz_program_control_init_fmtstream_rule(const ka_qmz_program_control_init_section_row &,
                                                const ka_qmz_program_control_init_walk &walk,
                                                ka_qmz_program_control_init_section_sink &sink)
{
    const Args &a = *static_cast<const Args *>(walk.args);
    emit(sink, a.stream_device, a.flag_device, a.channels);
}

int32_t ka_qmz_program_control_init_fmtstream_step(ka_qmz_program_control_init_walk &walk,
                                                   const ka_qmz_program_control_init_cursor &sub)
{
    const Args &a = *static_cast<const Args *>(walk.args);
    uint32_t packed = 0;
    if (ka_qmz_program_control_init_record_packed_size(walk, a.record_key, &packed) != 0)
        return 1;
    const int32_t status = ka_qmz_program_control_init_fmtstream_encode(&packed, sub, walk.fragment_block, a.layout,
                                                                        a.stream_device, a.region_id, a.channels);
    if (status == 0)
        ka_qmz_program_control_init_fmtstream_set_info(walk.desc, a.channels);
    return status;
}

int32_t ka_qmz_program_control_init_fmtstream_add_sections(ka_qmz_program_control_init_process_desc *desc,
                                                           uint32_t stream_device, uint32_t flag_device,
                                                           const Block blocks[2])
{
    if (desc == nullptr || blocks == nullptr)
        return -1;
    ka_qmz_program_control_init_section_sink sink{desc, 0, 0, 0};
    emit(sink, stream_device, flag_device, blocks);
    return sink.status;
}

uint32_t ka_qmz_program_control_init_fmtstream_section_count(const Block blocks[2])
{
    ka_qmz_program_control_init_section_sink sink{};
    emit(sink, 7, 0, blocks);
    return sink.count;
}

uint32_t ka_qmz_program_control_init_fmtstream_payload_size(const Block blocks[2])
{
    ka_qmz_program_control_init_section_sink sink{};
    emit(sink, 7, 0, blocks);
    return sink.total;
}

int32_t ka_qmz_program_control_init_fmtstream_encode(const uint32_t *packed_size,
                                                     const ka_qmz_program_control_init_cursor &cursor,
                                                     uint8_t *fragment_block,
                                                     const ka_qmz_program_control_init_plane_layout &layout,
                                                     uint32_t stream_device, int32_t region_id, const Block blocks[2])
{
    if (packed_size == nullptr || fragment_block == nullptr || blocks == nullptr)
        return -1;
    ka_qmz_program_control_init_frame_desc frame{};
    frame.frame_format = kFrameFormat;
    frame.fragment_width = static_cast<uint16_t>(*packed_size & 0xFFFF);
    frame.fragment_height = static_cast<uint16_t>(*packed_size >> 16);
    ka_qmz_program_control_init_frame_desc no_format{};
    no_format.frame_format = kNoFormat;
    const ka_qmz_program_control_init_plane_layout working = layout;
    const Block &block1 = blocks[0], &block2 = blocks[1];

    ka_qmz_program_control_init_cursor rest = cursor, sub{};
    if (ka_qmz_program_control_init_take_sections(sub, rest, 2, fragment_block) == nullptr)
        return -1;
    int32_t status = ka_qmz_program_control_init_substream_encode(
        stream_device, ka_qmz_program_control_init_channel_device_address(block2.kind, block2.first), frame, working,
        fragment_block, sub);
    if (status != 0)
        return status;

    // Only each block's first channel carries a size word; a further channel's sections are taken and left.
    ka_qmz_program_control_init_channel first[1] = {};
    uint8_t *at = ka_qmz_program_control_init_take_sections(sub, rest, 2 * block1.count, fragment_block);
    if (at == nullptr)
        return -1;
    first[0].output = at;
    const uint32_t port1 = ka_qmz_program_control_init_channel_block_port(block1.kind, block1.first);
    const uint32_t word3_1[1] = {1u << (port1 % 32)};
    if (ka_qmz_program_control_init_scaled_slot_size_channels(
            frame, working, 6, 4, kTail0, ka_qmz_program_control_init_channel_block_register_id(block1), first, block1,
            word3_1, region_id, 1, 1) != 0)
        return -1;

    if (ka_qmz_program_control_init_take_sections(sub, rest, 3, fragment_block) == nullptr)
        return -1;
    status = ka_qmz_program_control_init_fmt_sub_encode(
        0, ka_qmz_program_control_init_channel_device_address(block1.kind, block1.first), frame, working,
        fragment_block, sub);
    if (status != 0)
        return status;

    ka_qmz_program_control_init_channel second[1] = {};
    at = ka_qmz_program_control_init_take_sections(sub, rest, 2 * block2.count, fragment_block);
    if (at == nullptr)
        return -1;
    second[0].output = at;
    const uint32_t word3_2[1] = {1u << (block2.first % 32)};
    if (ka_qmz_program_control_init_slot_size_channels(*packed_size, working, block2, word3_2, 1, kTail0,
                                                       ka_qmz_program_control_init_make_device_id(0, 14, 5, 10), 0,
                                                       second, 1) != 0)
        return -1;

    at = ka_qmz_program_control_init_take_sections(sub, rest, 1, fragment_block);
    if (at == nullptr)
        return -1;
    return ka_qmz_program_control_init_value_encode(no_format, at);
}

void ka_qmz_program_control_init_fmtstream_set_info(ka_qmz_program_control_init_process_desc *desc,
                                                    const Block blocks[2])
{
    if (blocks != nullptr)
        ka_qmz_program_control_init_channel_block_set_info(desc, blocks[0], 2);
}
