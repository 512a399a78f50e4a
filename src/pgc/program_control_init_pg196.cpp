#include "pgc/program_control_init_pg196.h"

#include "pgc/program_control_init_devices.h"
#include "pgc/program_control_init_recdev.h"
#include "pgc/program_control_init_requests.h"
#include "pgc/program_control_init_stream.h"
#include "pgc/program_control_init_user_params.h"

#include <cstring>

namespace
{

constexpr uint8_t kMask = KA_QMZ_PROGRAM_CONTROL_INIT_DEFAULT_MASK;
constexpr ka_qmz_program_control_init_channel_block kFirstBlock{4, 1, 3, 1};
constexpr ka_qmz_program_control_init_channel_block kSecondBlock{4, 1, 3, 4};
constexpr ka_qmz_program_control_init_channel_block kThirdBlock{4, 0, 1, 3};
constexpr ka_qmz_program_control_init_channel_block kFourthBlock{4, 0, 1, 7};

int32_t p3_step(ka_qmz_program_control_init_walk &walk, const ka_qmz_program_control_init_cursor &sub)
{
    ka_qmz_process_group *g = walk.group;
    uint32_t size = 0;
    const void *record = ka_qmz_program_control_init_find_entry(walk.user_params, 0, 0, walk.fragment, &size);
    if (record == nullptr || size == 0)
        return KA_QMZ_PROGRAM_CONTROL_INIT_END_FRAGMENT_SO_FAR;
    if (ka_qmz_program_control_init_validate_config(record, size) != 0)
        return -1;
    uint32_t config[KA_QMZ_PROGRAM_CONTROL_INIT_RECDEV_CONFIG_WORDS];
    std::memcpy(config, record, sizeof(config));

    ka_qmz_program_control_init_frame_desc frame{};
    ka_qmz_program_control_init_dims dims{};
    if (ka_qmz_program_control_init_walk_frame(&frame, walk, 0) != 0 ||
        ka_qmz_program_control_init_get_terminal_dims(&dims, g, 0) != 0)
        return -1;
    frame.fragment_width = dims.width;
    frame.fragment_height = dims.height;

    ka_qmz_program_control_init_plane_layout layout{};
    ka_qmz_program_control_init_plane_layout_init(&layout, 8, 0, 3, 128, 4, 32, 32, 2, 16, 32, 2, 16);
    uint32_t addresses[3];
    for (uint32_t p = 0; p < 3; ++p)
        addresses[p] = ka_qmz_program_control_init_channel_device_address(kFirstBlock.kind, kFirstBlock.first + p);

    ka_qmz_program_control_init_cursor rest = sub;
    if (ka_qmz_program_control_init_recdev_encode_from_entry0(rest, walk.fragment_block, frame, config, layout,
                                                              addresses, 1, 0) != 0)
        return -1;
    return ka_qmz_program_control_init_pg196_p3_encode(
        rest, walk.fragment_block, ka_qmz_program_control_init_has_terminal(g, 1) ? 1 : 0,
        ka_qmz_program_control_init_has_terminal(g, 2) ? 1 : 0, ka_qmz_program_control_init_has_terminal(g, 3) ? 1 : 0);
}

const ka_qmz_program_control_init_section_row kP3Sections[] = {
    {6, 0, 0, 0, 0, 0, 0, ka_qmz_program_control_init_recdev_sections_rule},
    {7, 1, 1, 3, 0, 0, 0, ka_qmz_program_control_init_channel_block_rule},
    {7, 1, 4, 3, 0, 0, 0, ka_qmz_program_control_init_channel_block_rule},
    {7, 0, 3, 1, 0, 0, 0, ka_qmz_program_control_init_channel_block_rule},
    {7, 0, 7, 1, 0, 0, 0, ka_qmz_program_control_init_channel_block_rule},
};
const ka_qmz_program_control_init_control_row kP3Controls[] = {
    {{}, 0, ka_qmz_program_control_init_recdev_controls_rule},
    {{5, 0, 7, 2, 0, kMask, 0}},
};
const ka_qmz_program_control_init_encode_step kP3Steps[] = {{0, 5, p3_step}};

// Unlike group 188, every instance reports attribute 1.
const ka_qmz_program_control_init_stream_args kStreams[3] = {
    {1, 0, 0, false},
    {2, 1, 6, false},
    {3, 2, 12, false},
};

int32_t before_fragment(ka_qmz_process_group *group, const void *, uint16_t fragment)
{
    ka_qmz_program_control_init_frame_desc frame{};
    return ka_qmz_program_control_init_fill_frame_desc(&frame, group, 0, fragment) != 0 ? -1 : 0;
}

} // namespace

const ka_qmz_program_control_init_module ka_qmz_program_control_init_pg196_p3_module = {
    kP3Sections, 5, kP3Controls, 2, kP3Steps, 1, nullptr, KA_QMZ_PROGRAM_CONTROL_INIT_INFO_ENCODE, 4, 768};

namespace
{
const ka_qmz_program_control_init_group_row kRows[] = {
    {0, {}, &ka_qmz_program_control_init_stream_module, &kStreams[0]},
    {1, {}, &ka_qmz_program_control_init_stream_module, &kStreams[1]},
    {2, {}, &ka_qmz_program_control_init_stream_module, &kStreams[2]},
    {3, {}, &ka_qmz_program_control_init_pg196_p3_module, nullptr},
};
} // namespace

const ka_qmz_program_control_init_group ka_qmz_program_control_init_pg196_group = {kRows, 4, true, before_fragment};

uint32_t ka_qmz_program_control_init_pg196_init_sections(ka_qmz_process_group *group, ka_qmz_terminal *terminal,
                                                         uint32_t *total)
{
    return static_cast<uint32_t>(ka_qmz_program_control_init_group_init_sections(
        ka_qmz_program_control_init_pg196_group, group, terminal, total));
}

uint32_t ka_qmz_program_control_init_pg196_get_size(ka_qmz_process_group *group, uint32_t *size)
{
    return static_cast<uint32_t>(
        ka_qmz_program_control_init_group_get_size(ka_qmz_program_control_init_pg196_group, group, size));
}

uint32_t ka_qmz_program_control_init_pg196_encode_fragment(ka_qmz_process_group *group, const void *user_params,
                                                           void *fragment_block, uint16_t fragment)
{
    return static_cast<uint32_t>(ka_qmz_program_control_init_group_encode_fragment(
        ka_qmz_program_control_init_pg196_group, group, user_params, fragment_block, fragment));
}

uint32_t ka_qmz_program_control_init_pg196_p3_channels_size()
{
    return ka_qmz_program_control_init_channel_block_size(kFirstBlock) +
           ka_qmz_program_control_init_channel_block_size(kSecondBlock) +
           ka_qmz_program_control_init_channel_block_size(kThirdBlock) +
           ka_qmz_program_control_init_channel_block_size(kFourthBlock);
}

int32_t ka_qmz_program_control_init_pg196_p3_encode(const ka_qmz_program_control_init_cursor &cursor,
                                                    uint8_t *fragment_block, uint8_t has_terminal1,
                                                    uint8_t has_terminal2, uint8_t has_terminal3)
{
    if (fragment_block == nullptr)
        return -1;
    ka_qmz_program_control_init_cursor rest = cursor;
    const ka_qmz_program_control_init_channel_context context{};

    ka_qmz_program_control_init_channel first[3] = {};
    if (!ka_qmz_program_control_init_take_channels(first, 3, rest, fragment_block))
        return -1;
    const uint32_t first_port = ka_qmz_program_control_init_channel_block_port(kFirstBlock.kind, kFirstBlock.first);
    for (uint32_t p = 0; p < 3; ++p)
    {
        // Only the first carries port 35's address and the mask of ports 1 to 3.
        const uint32_t offset =
            p == 0 ? ka_qmz_program_control_init_channel_device_address(kThirdBlock.kind, kThirdBlock.first) : 0;
        ka_qmz_program_control_init_stream_channel(first[p], first_port, 32, offset, 0, 2, p == 0 ? 0xe : 0);
        if (ka_qmz_program_control_init_encode_channel(context, first[p]) < 0)
            return -1;
    }

    ka_qmz_program_control_init_channel second[3] = {};
    if (!ka_qmz_program_control_init_take_channels(second, 3, rest, fragment_block))
        return -1;
    const uint32_t second_port = ka_qmz_program_control_init_channel_block_port(kSecondBlock.kind, kSecondBlock.first);
    for (uint32_t p = 0; p < 3; ++p)
    {
        ka_qmz_program_control_init_stream_channel(second[p], second_port, 32,
                                                   ka_qmz_program_control_init_plane_control_register(15 + p),
                                                   p == 0 ? 1 : 0, 2, 1u << second_port);
        if (ka_qmz_program_control_init_encode_channel(context, second[p]) < 0)
            return -1;
    }

    ka_qmz_program_control_init_cursor sub{};
    uint8_t *out = ka_qmz_program_control_init_take_sections(sub, rest, 2, fragment_block);
    if (out == nullptr || ka_qmz_program_control_init_register_write_channel(kThirdBlock, 0, 0, 0, 1, 1, out) < 0)
        return -1;
    // The stream instances' B ports 36 to 38 appear as bits 4 to 6.
    const uint32_t streams =
        (has_terminal1 != 0 ? 1u << 4 : 0) | (has_terminal2 != 0 ? 1u << 5 : 0) | (has_terminal3 != 0 ? 1u << 6 : 0);
    out = ka_qmz_program_control_init_take_sections(sub, rest, 2, fragment_block);
    const uint32_t port4 = ka_qmz_program_control_init_channel_device_address(kSecondBlock.kind, kSecondBlock.first);
    if (out == nullptr ||
        ka_qmz_program_control_init_register_write_channel(kFourthBlock, streams, port4, 0, 1, 1, out) < 0)
        return -1;
    return 0;
}
