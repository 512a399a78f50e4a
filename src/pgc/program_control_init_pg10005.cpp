#include "pgc/program_control_init_pg10005.h"

#include "pgc/program_control_init_devices.h"
#include "pgc/program_control_init_recdev.h"
#include "pgc/program_control_init_requests.h"
#include "pgc/program_control_init_stream.h"
#include "pgc/program_control_init_user_params.h"

#include <cstring>

namespace
{

constexpr uint8_t kMask = KA_QMZ_PROGRAM_CONTROL_INIT_DEFAULT_MASK;
constexpr ka_qmz_program_control_init_bank_block kBank{0, 2, 0, 3};
constexpr ka_qmz_program_control_init_channel_block kRequestBlock{4, 0, 3, 0};
constexpr ka_qmz_program_control_init_channel_block kPlaneBlock{4, 0, 3, 3};
constexpr ka_qmz_program_control_init_channel_block kRegisterBlock{4, 1, 3, 0};

int32_t p0_step(ka_qmz_program_control_init_walk &walk, const ka_qmz_program_control_init_cursor &sub)
{
    ka_qmz_program_control_init_frame_desc frame0{}, frame1{};
    if (ka_qmz_program_control_init_walk_frame(&frame0, walk, 0) != 0 ||
        ka_qmz_program_control_init_walk_frame(&frame1, walk, 1) != 0)
        return -1;
    uint32_t config[KA_QMZ_PROGRAM_CONTROL_INIT_RECDEV_CONFIG_WORDS];
    ka_qmz_program_control_init_pg10005_make_config(config, frame0);
    if (ka_qmz_program_control_init_validate_config(config, sizeof(config)) != 0)
        return -1;

    ka_qmz_program_control_init_plane_layout layout{};
    ka_qmz_program_control_init_plane_layout_init(&layout, 5, 0, 3, 128, 4, 32, 32, 2, 16, 32, 2, 16);
    uint32_t addresses[3];
    for (uint32_t p = 0; p < 3; ++p)
        addresses[p] = ka_qmz_program_control_init_channel_device_address(kRequestBlock.kind, kRequestBlock.first + p);

    ka_qmz_program_control_init_dims dims{};
    if (ka_qmz_program_control_init_get_terminal_dims(&dims, walk.group, 0) != 0)
        return -1;
    ka_qmz_program_control_init_frame_desc whole = frame0;
    whole.fragment_width = dims.width;
    whole.fragment_height = dims.height;

    ka_qmz_program_control_init_cursor rest = sub;
    if (ka_qmz_program_control_init_recdev_encode_from_entry0(rest, walk.fragment_block, whole, config, layout,
                                                              addresses, 0, 1) != 0)
        return -1;
    return ka_qmz_program_control_init_pg10005_p0_encode(frame1, rest, layout, walk.fragment_block);
}

const ka_qmz_program_control_init_section_row kP0Sections[] = {
    {6, 0, 0, 0, 0, 0, 0, ka_qmz_program_control_init_recdev_sections_rule},
    {6, 2, 0, 3, 0, 0, 0, ka_qmz_program_control_init_bank_block_rule},
    {7, 0, 0, 3, 0, 0, 0, ka_qmz_program_control_init_channel_block_rule},
    {7, 0, 3, 3, 0, 0, 0, ka_qmz_program_control_init_channel_block_rule},
    {7, 1, 0, 3, 0, 0, 0, ka_qmz_program_control_init_channel_block_rule},
};
const ka_qmz_program_control_init_control_row kP0Controls[] = {
    {{}, 0, ka_qmz_program_control_init_recdev_controls_rule},
    {{6, 2, 0, 1, 0, kMask, 1}},
    {{6, 2, 1, 1, 1, kMask, 1}},
    {{6, 2, 2, 1, 2, kMask, 1}},
};
const ka_qmz_program_control_init_encode_step kP0Steps[] = {{0, 5, p0_step}};

// With a user-parameter block, the parameter side's marker record must be there as written.
int32_t before_fragment(ka_qmz_process_group *group, const void *user_params, uint16_t fragment)
{
    if (user_params != nullptr)
    {
        uint32_t size = 0;
        const void *marker = ka_qmz_program_control_init_find_entry(
            user_params, KA_QMZ_PROGRAM_CONTROL_INIT_PG10005_MARKER_KEY, 1, 0, &size);
        uint32_t words[2] = {};
        if (marker == nullptr || size != sizeof(words))
            return 1;
        std::memcpy(words, marker, sizeof(words));
        if (words[0] != KA_QMZ_PROGRAM_CONTROL_INIT_PG10005_MARKER0 ||
            words[1] != KA_QMZ_PROGRAM_CONTROL_INIT_PG10005_MARKER1)
            return 1;
    }
    ka_qmz_program_control_init_frame_desc frame{};
    if (ka_qmz_program_control_init_fill_frame_desc(&frame, group, 0, fragment) != 0 ||
        ka_qmz_program_control_init_fill_frame_desc(&frame, group, 1, fragment) != 0)
        return -1;
    return 0;
}

const ka_qmz_program_control_init_section_row kThreePlaneSections[] = {kP0Sections[1], kP0Sections[2], kP0Sections[3],
                                                                       kP0Sections[4]};
const ka_qmz_program_control_init_module kThreePlaneModule = {kThreePlaneSections, 4};

} // namespace

const ka_qmz_program_control_init_module ka_qmz_program_control_init_pg10005_p0_module = {
    kP0Sections, 5, kP0Controls, 4, kP0Steps, 1, nullptr, KA_QMZ_PROGRAM_CONTROL_INIT_INFO_LAYOUT, 4, 768};

namespace
{
const ka_qmz_program_control_init_group_row kRows[] = {
    {0, {}, &ka_qmz_program_control_init_pg10005_p0_module, nullptr},
};
} // namespace

const ka_qmz_program_control_init_group ka_qmz_program_control_init_pg10005_group = {kRows, 1, true, before_fragment};

uint32_t ka_qmz_program_control_init_pg10005_init_sections(ka_qmz_process_group *group, ka_qmz_terminal *terminal,
                                                           uint32_t *total)
{
    return static_cast<uint32_t>(ka_qmz_program_control_init_group_init_sections(
        ka_qmz_program_control_init_pg10005_group, group, terminal, total));
}

uint32_t ka_qmz_program_control_init_pg10005_get_size(ka_qmz_process_group *group, uint32_t *size)
{
    return static_cast<uint32_t>(
        ka_qmz_program_control_init_group_get_size(ka_qmz_program_control_init_pg10005_group, group, size));
}

uint32_t ka_qmz_program_control_init_pg10005_encode_fragment(ka_qmz_process_group *group, const void *user_params,
                                                             void *fragment_block, uint16_t fragment)
{
    return static_cast<uint32_t>(ka_qmz_program_control_init_group_encode_fragment(
        ka_qmz_program_control_init_pg10005_group, group, user_params, fragment_block, fragment));
}

uint32_t ka_qmz_program_control_init_pg10005_p0_add_sections(ka_qmz_program_control_init_process_desc *desc)
{
    if (ka_qmz_program_control_init_device_add_sections(kThreePlaneModule, desc) != 0)
        return 0;
    return ka_qmz_program_control_init_device_payload_size(kThreePlaneModule);
}

uint32_t ka_qmz_program_control_init_pg10005_p0_bank_section_size(uint32_t bank_device, uint16_t count, uint32_t part)
{
    return ka_qmz_program_control_init_stream_bank_section_size(bank_device, count, part);
}

void ka_qmz_program_control_init_pg10005_make_config(uint32_t out[14],
                                                     const ka_qmz_program_control_init_frame_desc &frame)
{
    std::memset(out, 0, 4 * KA_QMZ_PROGRAM_CONTROL_INIT_RECDEV_CONFIG_WORDS);
    out[0] = 8;
    out[1] = 8;
    out[2] = 2;
    out[5] = 2;
    out[8] = 7;
    out[9] = 5;
    out[10] = (uint32_t{frame.fragment_width} + 127) & ~127u;
    out[11] = (uint32_t{frame.fragment_height} + 31) & ~31u;
}

int32_t ka_qmz_program_control_init_pg10005_p0_encode(ka_qmz_program_control_init_frame_desc &frame,
                                                      const ka_qmz_program_control_init_cursor &cursor,
                                                      const ka_qmz_program_control_init_plane_layout &layout,
                                                      uint8_t *fragment_block)
{
    if (fragment_block == nullptr)
        return -1;
    ka_qmz_program_control_init_cursor rest = cursor;
    const uint32_t factors[3] = {18, 19, 20};
    if (ka_qmz_program_control_init_three_plane_banks(frame, layout, kBank, kPlaneBlock, factors, rest, fragment_block,
                                                      1) != 0)
        return -1;

    ka_qmz_program_control_init_channel requests[3] = {};
    if (!ka_qmz_program_control_init_take_channels(requests, 3, rest, fragment_block) ||
        ka_qmz_program_control_init_dma_three_request_channels(frame, layout, kBank, 0, 0, 1, 1, kRequestBlock,
                                                               requests, 0, 0, 0, 5) != 0)
        return -1;

    const ka_qmz_program_control_init_channel_context context{};
    ka_qmz_program_control_init_channel planes[3] = {};
    if (!ka_qmz_program_control_init_take_channels(planes, 3, rest, fragment_block))
        return -1;
    const uint32_t plane_port = ka_qmz_program_control_init_channel_block_port(kPlaneBlock.kind, kPlaneBlock.first);
    for (uint32_t p = 0; p < 3; ++p)
    {
        // Only the first carries port 0's address and the mask of ports 3 to 5.
        const uint32_t offset =
            p == 0 ? ka_qmz_program_control_init_channel_device_address(kRegisterBlock.kind, kRegisterBlock.first) : 0;
        ka_qmz_program_control_init_stream_channel(planes[p], plane_port, 32, offset, 0, 2, p == 0 ? 0x38 : 0);
        if (ka_qmz_program_control_init_encode_channel(context, planes[p]) < 0)
            return -1;
    }

    ka_qmz_program_control_init_channel registers[3] = {};
    if (!ka_qmz_program_control_init_take_channels(registers, 3, rest, fragment_block))
        return -1;
    const uint32_t register_port =
        ka_qmz_program_control_init_channel_block_port(kRegisterBlock.kind, kRegisterBlock.first);
    for (uint32_t p = 0; p < 3; ++p)
    {
        ka_qmz_program_control_init_stream_channel(registers[p], register_port, 32,
                                                   ka_qmz_program_control_init_plane_control_register(15 + p), 0, 2, 1);
        if (ka_qmz_program_control_init_encode_channel(context, registers[p]) < 0)
            return -1;
    }
    return 0;
}
