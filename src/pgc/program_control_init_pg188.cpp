#include "pgc/program_control_init_pg188.h"

#include "pgc/program_control_init_banks.h"
#include "pgc/program_control_init_devices.h"
#include "pgc/program_control_init_requests.h"
#include "pgc/program_control_init_stream.h"

namespace
{

constexpr ka_qmz_program_control_init_bank_block kBank{0, 1, 8, 3};
constexpr ka_qmz_program_control_init_channel_block kRequestBlock{4, 1, 3, 0};
constexpr ka_qmz_program_control_init_channel_block kPlaneBlock{4, 1, 3, 3};
constexpr ka_qmz_program_control_init_channel_block kFirstSingle{4, 0, 1, 3};
constexpr ka_qmz_program_control_init_channel_block kSecondSingle{4, 0, 1, 7};
constexpr uint8_t kMask = KA_QMZ_PROGRAM_CONTROL_INIT_DEFAULT_MASK;

// Bit (port offset + first channel) mod 32 of each stream instance's channel block B.
uint32_t stream_port_bits(uint8_t has1, uint8_t has2, uint8_t has3)
{
    const uint8_t has[3] = {has1, has2, has3};
    uint32_t bits = 0;
    for (uint32_t i = 0; i < 3; ++i)
        if (has[i] != 0)
        {
            const ka_qmz_program_control_init_channel_block &b = ka_qmz_program_control_init_stream_block_b(i);
            bits |= 1u << (ka_qmz_program_control_init_channel_block_port(b.kind, b.first) % 32);
        }
    return bits;
}

int32_t p3_step(ka_qmz_program_control_init_walk &walk, const ka_qmz_program_control_init_cursor &sub)
{
    ka_qmz_process_group *g = walk.group;
    return ka_qmz_program_control_init_pg188_p3_encode(
        g, sub, walk.fragment_block, ka_qmz_program_control_init_has_terminal(g, 1) ? 1 : 0,
        ka_qmz_program_control_init_has_terminal(g, 2) ? 1 : 0, ka_qmz_program_control_init_has_terminal(g, 3) ? 1 : 0,
        walk.fragment);
}

const ka_qmz_program_control_init_section_row kP3Sections[] = {
    {6, 1, 8, 3, 0, 0, 0, ka_qmz_program_control_init_bank_block_rule},
    {7, 1, 0, 3, 0, 0, 0, ka_qmz_program_control_init_channel_block_rule},
    {7, 1, 3, 3, 0, 0, 0, ka_qmz_program_control_init_channel_block_rule},
    {7, 0, 3, 1, 0, 0, 0, ka_qmz_program_control_init_channel_block_rule},
    {7, 0, 7, 1, 0, 0, 0, ka_qmz_program_control_init_channel_block_rule},
};
const ka_qmz_program_control_init_control_row kP3Controls[] = {
    {{6, 1, 8, 1, 0, kMask, 0}},
    {{6, 1, 9, 1, 1, kMask, 0}},
    {{6, 1, 10, 1, 2, kMask, 0}},
    {{5, 0, 7, 2, 0, kMask, 0}},
};
const ka_qmz_program_control_init_encode_step kP3Steps[] = {{0, 5, p3_step}};

const ka_qmz_program_control_init_stream_args kStreams[3] = {
    {1, 0, 5, true},
    {2, 1, 11, true},
    {3, 2, 17, true},
};

// Every process of the group needs terminal 0 for the fragment.
int32_t before_fragment(ka_qmz_process_group *group, const void *, uint16_t fragment)
{
    ka_qmz_program_control_init_frame_desc frame{};
    return ka_qmz_program_control_init_fill_frame_desc(&frame, group, 0, fragment) != 0 ? -1 : 0;
}

} // namespace

const ka_qmz_program_control_init_module ka_qmz_program_control_init_pg188_p3_module = {
    kP3Sections, 5,
    kP3Controls, 4,
    kP3Steps,    1,
    nullptr,     KA_QMZ_PROGRAM_CONTROL_INIT_INFO_LAYOUT,
    1,           KA_QMZ_PROGRAM_CONTROL_INIT_PG188_P3_DEVICE_ID};

namespace
{
const ka_qmz_program_control_init_group_row kRows[] = {
    {0, {}, &ka_qmz_program_control_init_stream_module, &kStreams[0]},
    {1, {}, &ka_qmz_program_control_init_stream_module, &kStreams[1]},
    {2, {}, &ka_qmz_program_control_init_stream_module, &kStreams[2]},
    {3, {}, &ka_qmz_program_control_init_pg188_p3_module, nullptr},
};
} // namespace

const ka_qmz_program_control_init_group ka_qmz_program_control_init_pg188_group = {kRows, 4, false, before_fragment};

uint32_t ka_qmz_program_control_init_pg188_init_sections(ka_qmz_process_group *group, ka_qmz_terminal *terminal,
                                                         uint32_t *total)
{
    return static_cast<uint32_t>(ka_qmz_program_control_init_group_init_sections(
        ka_qmz_program_control_init_pg188_group, group, terminal, total));
}

uint32_t ka_qmz_program_control_init_pg188_get_size(ka_qmz_process_group *group, uint32_t *size)
{
    return static_cast<uint32_t>(
        ka_qmz_program_control_init_group_get_size(ka_qmz_program_control_init_pg188_group, group, size));
}

uint32_t ka_qmz_program_control_init_pg188_encode_fragment(ka_qmz_process_group *group, const void *user_params,
                                                           void *fragment_block, uint16_t fragment)
{
    return static_cast<uint32_t>(ka_qmz_program_control_init_group_encode_fragment(
        ka_qmz_program_control_init_pg188_group, group, user_params, fragment_block, fragment));
}

uint32_t ka_qmz_program_control_init_pg188_p3_add_sections(ka_qmz_program_control_init_process_desc *desc)
{
    if (ka_qmz_program_control_init_device_add_sections(ka_qmz_program_control_init_pg188_p3_module, desc) != 0)
        return 0;
    return ka_qmz_program_control_init_device_payload_size(ka_qmz_program_control_init_pg188_p3_module);
}

uint32_t ka_qmz_program_control_init_pg188_p3_bank_section_size(uint32_t bank_device, uint16_t count, uint32_t part)
{
    return ka_qmz_program_control_init_stream_bank_section_size(bank_device, count, part);
}

int32_t ka_qmz_program_control_init_pg188_p3_encode(ka_qmz_process_group *group,
                                                    const ka_qmz_program_control_init_cursor &cursor,
                                                    uint8_t *fragment_block, uint8_t has_terminal1,
                                                    uint8_t has_terminal2, uint8_t has_terminal3, uint16_t fragment)
{
    ka_qmz_program_control_init_frame_desc frame{};
    if (fragment_block == nullptr || ka_qmz_program_control_init_fill_frame_desc(&frame, group, 0, fragment) != 0)
        return -1;
    ka_qmz_program_control_init_plane_layout layout{};
    ka_qmz_program_control_init_plane_layout_init(&layout, 8, 0, 3, 128, 4, 32, 32, 2, 16, 32, 2, 16);
    ka_qmz_program_control_init_cursor rest = cursor;

    const uint32_t factors[3] = {8, 9, 8};
    if (ka_qmz_program_control_init_three_plane_banks(frame, layout, kBank, kPlaneBlock, factors, rest,
                                                      fragment_block) != 0)
        return -1;

    ka_qmz_program_control_init_channel requests[3] = {};
    if (!ka_qmz_program_control_init_take_channels(requests, 3, rest, fragment_block) ||
        ka_qmz_program_control_init_dma_three_request_channels(frame, layout, kBank, 0x119000,
                                                               ka_qmz_program_control_init_make_device_id(0, 0, 28, 0),
                                                               1, 0, kRequestBlock, requests, 1, 0, 1, 5) != 0)
        return -1;

    ka_qmz_program_control_init_channel planes[3] = {};
    if (!ka_qmz_program_control_init_take_channels(planes, 3, rest, fragment_block))
        return -1;
    const ka_qmz_program_control_init_channel_context context{};
    for (uint32_t p = 0; p < 3; ++p)
    {
        ka_qmz_program_control_init_channel &c = planes[p];
        // Port 3 in all three; only the first carries port 35's address and the mask of ports 3 to 5.
        const uint32_t offset =
            p == 0 ? ka_qmz_program_control_init_channel_device_address(kFirstSingle.kind, kFirstSingle.first) : 0;
        ka_qmz_program_control_init_stream_channel(
            c, ka_qmz_program_control_init_channel_block_port(kPlaneBlock.kind, kPlaneBlock.first), 32, offset, 0, 2,
            p == 0 ? 0x38 : 0);
        if (ka_qmz_program_control_init_encode_channel(context, c) < 0)
            return -1;
    }

    ka_qmz_program_control_init_cursor sub{};
    uint8_t *out = ka_qmz_program_control_init_take_sections(sub, rest, 2, fragment_block);
    if (out == nullptr || ka_qmz_program_control_init_register_write_channel(kFirstSingle, 0, 0, 0, 1, 1, out) < 0)
        return -1;
    out = ka_qmz_program_control_init_take_sections(sub, rest, 2, fragment_block);
    const uint32_t port0 = ka_qmz_program_control_init_channel_device_address(kRequestBlock.kind, kRequestBlock.first);
    if (out == nullptr ||
        ka_qmz_program_control_init_register_write_channel(
            kSecondSingle, stream_port_bits(has_terminal1, has_terminal2, has_terminal3), port0, 0, 1, 1, out) < 0)
        return -1;
    return 0;
}
