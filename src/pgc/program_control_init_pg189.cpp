#include "pgc/program_control_init_pg189.h"

#include "pgc/program_control_init_devices.h"
#include "pgc/program_control_init_pg189_p0.h"
#include "pgc/program_control_init_recdev.h"
#include "pgc/program_control_init_requests.h"
#include "pgc/program_control_init_stream.h"
#include "pgc/program_control_init_user_params.h"

#include <cstring>

namespace
{

constexpr uint8_t kMask = KA_QMZ_PROGRAM_CONTROL_INIT_DEFAULT_MASK;
constexpr uint32_t kBank[9] = {1, 5, 0, 2, 3, 0, 3, 3, 0};
constexpr uint32_t kListA[2] = {5, 6};
constexpr uint32_t kListB[2] = {15, 16};
constexpr uint32_t kRecordIdentifiers[3] = {8, 9, 10};
constexpr ka_qmz_program_control_init_channel_block kCommonBlock{4, 0, 1, 3};
constexpr ka_qmz_program_control_init_channel_block kPortBlock{4, 0, 1, 7};
constexpr uint16_t kProgram0Device = 1280;

void layouts(ka_qmz_program_control_init_plane_layout &l8, ka_qmz_program_control_init_plane_layout &l9)
{
    ka_qmz_program_control_init_plane_layout_init(&l8, 8, 0, 3, 128, 4, 32, 32, 2, 16, 32, 2, 16);
    ka_qmz_program_control_init_plane_layout_init(&l9, 9, 0, 3, 128, 4, 32, 32, 2, 16, 32, 2, 16);
}

// Terminal t's frame for the walk's fragment, its fragment size widened to the whole frame.
bool whole_frame(ka_qmz_program_control_init_frame_desc &frame, const ka_qmz_program_control_init_walk &walk,
                 uint32_t terminal, bool *dims_failed)
{
    if (ka_qmz_program_control_init_walk_frame(&frame, walk, terminal) != 0)
        return false;
    ka_qmz_program_control_init_dims dims{};
    if (ka_qmz_program_control_init_get_terminal_dims(&dims, walk.group, terminal) != 0)
    {
        *dims_failed = true;
        return false;
    }
    frame.fragment_width = dims.width;
    frame.fragment_height = dims.height;
    return true;
}

void p0_sections_rule(const ka_qmz_program_control_init_section_row &, const ka_qmz_program_control_init_walk &,
                      ka_qmz_program_control_init_section_sink &sink)
{
    ka_qmz_program_control_init_pg189_p0_emit_sections(sink, kBank, kListA, kListB, 2);
}

void p0_controls_rule(const ka_qmz_program_control_init_control_row &, const ka_qmz_program_control_init_walk &walk,
                      ka_qmz_program_control_init_control_sink &sink)
{
    uint32_t sections = 0, c = 0;
    ka_qmz_program_control_init_get_sizes(&sections, &c, kBank, 2);
    ka_qmz_program_control_init_pg189_p0_emit_controls(
        sink, kBank, c, ka_qmz_program_control_init_has_terminal(walk.group, 4),
        ka_qmz_program_control_init_has_terminal(walk.group, 6), 4, 5, 6, 7, kListA, kListB, 2);
    ka_qmz_program_control_init_emit_control(sink, {5, 0, 7, 2, 0, kMask, 0});
}

int32_t p0_step(ka_qmz_program_control_init_walk &walk, const ka_qmz_program_control_init_cursor &sub)
{
    ka_qmz_process_group *g = walk.group;
    ka_qmz_program_control_init_frame_desc f4{}, f6{};
    bool dims_failed = false;
    const bool has_f4 = whole_frame(f4, walk, 4, &dims_failed);
    if (dims_failed)
        return -1;
    const bool has_f6 = ka_qmz_program_control_init_walk_frame(&f6, walk, 6) == 0;
    const uint8_t variant = has_f6 && f6.format_bytes[2] != 0 ? 2 : 0;
    ka_qmz_program_control_init_set_process_id(walk.desc, variant);
    ka_qmz_program_control_init_terminal_desc t5{}, t7{};
    const bool has_t5 = ka_qmz_program_control_init_fill_terminal_desc(&t5, g, 5, 1, walk.fragment) == 0;
    const bool has_t7 = ka_qmz_program_control_init_fill_terminal_desc(&t7, g, 7, 1, walk.fragment) == 0;

    ka_qmz_program_control_init_plane_layout l8{}, l9{};
    layouts(l8, l9);
    uint32_t sections = 0, c = 0;
    ka_qmz_program_control_init_get_sizes(&sections, &c, kBank, 2);
    ka_qmz_program_control_init_cursor rest = sub, device{};
    const ka_qmz_program_control_init_transfer_mode first{1, 0, 0, 0}, last{3, 0, 0, 0};
    const uint32_t port35 = ka_qmz_program_control_init_channel_device_address(kCommonBlock.kind, kCommonBlock.first);
    if (ka_qmz_program_control_init_cursor_take(&device, &rest, sections) != 0 ||
        ka_qmz_program_control_init_encode_pg_devices(
            device, walk.fragment_block, l9, l8, has_f4 ? &f4 : nullptr, has_f6 ? &f6 : nullptr, has_t5 ? &t5 : nullptr,
            has_t7 ? &t7 : nullptr, ka_qmz_program_control_init_plane_control_register(15), port35, kBank, first, last,
            2) != 0)
        return -1;
    return ka_qmz_program_control_init_pg189_encode_port_channels(
        rest, walk.fragment_block, ka_qmz_program_control_init_has_terminal(g, 1),
        ka_qmz_program_control_init_has_terminal(g, 2), ka_qmz_program_control_init_has_terminal(g, 3));
}

void p4_sections_rule(const ka_qmz_program_control_init_section_row &, const ka_qmz_program_control_init_walk &,
                      ka_qmz_program_control_init_section_sink &sink)
{
    ka_qmz_program_control_init_emit_process_sections(sink, 1, 5, 8, 3, 3, 3, kRecordIdentifiers, 3);
}

void p4_controls_rule(const ka_qmz_program_control_init_control_row &, const ka_qmz_program_control_init_walk &,
                      ka_qmz_program_control_init_control_sink &sink)
{
    ka_qmz_program_control_init_emit_device_controls(sink, 1, 5, 8, 0, kRecordIdentifiers, 3);
}

int32_t p4_step(ka_qmz_program_control_init_walk &walk, const ka_qmz_program_control_init_cursor &sub)
{
    uint32_t size = 0;
    const void *record = ka_qmz_program_control_init_find_entry(walk.user_params, 0, 0, walk.fragment, &size);
    if (record == nullptr || size == 0)
        return KA_QMZ_PROGRAM_CONTROL_INIT_END_FRAGMENT;
    if (ka_qmz_program_control_init_validate_config(record, size) != 0)
        return -1;
    uint32_t config[KA_QMZ_PROGRAM_CONTROL_INIT_RECDEV_CONFIG_WORDS];
    std::memcpy(config, record, sizeof(config));
    ka_qmz_program_control_init_frame_desc f0{};
    bool dims_failed = false;
    if (!whole_frame(f0, walk, 0, &dims_failed))
        return -1;
    ka_qmz_program_control_init_plane_layout l8{}, l9{};
    layouts(l8, l9);
    const uint32_t register1 = ka_qmz_program_control_init_get_device_address_a();
    const uint32_t addresses[3] = {register1, register1, register1};
    const ka_qmz_program_control_init_transfer_mode first{1, 5, 0, 0}, second{3, 3, 0, 0};
    return ka_qmz_program_control_init_encode_device_config(sub, walk.fragment_block, f0, config, l9, addresses, 1, 0,
                                                            1, first, 8, 3, second, 3, kRecordIdentifiers, 3) != 0
               ? -1
               : 0;
}

const ka_qmz_program_control_init_section_row kP0Sections[] = {
    {5, 0, 0, 0, 0, 0, 0, p0_sections_rule},
    {7, 0, 3, 1, 0, 0, 0, ka_qmz_program_control_init_channel_block_rule},
    {7, 0, 7, 1, 0, 0, 0, ka_qmz_program_control_init_channel_block_rule},
};
const ka_qmz_program_control_init_control_row kP0Controls[] = {{{}, 0, p0_controls_rule}};
const ka_qmz_program_control_init_encode_step kP0Steps[] = {{0, 3, p0_step}};
const ka_qmz_program_control_init_module kP0Module = {kP0Sections, 3, kP0Controls, 1, kP0Steps, 1};

const ka_qmz_program_control_init_section_row kP4Sections[] = {{6, 0, 0, 0, 0, 0, 0, p4_sections_rule}};
const ka_qmz_program_control_init_control_row kP4Controls[] = {{{}, 0, p4_controls_rule}};
const ka_qmz_program_control_init_encode_step kP4Steps[] = {{0, 1, p4_step}};
const ka_qmz_program_control_init_module kP4Module = {
    kP4Sections, 1, kP4Controls, 1, kP4Steps, 1, nullptr, KA_QMZ_PROGRAM_CONTROL_INIT_INFO_ENCODE, 4, 768};

const ka_qmz_program_control_init_stream_args kStreams[3] = {
    {1, 0, 3, true},
    {2, 1, 9, true},
    {3, 2, 15, true},
};

int32_t before_fragment(ka_qmz_process_group *group, const void *, uint16_t fragment)
{
    ka_qmz_program_control_init_frame_desc frame{};
    ka_qmz_program_control_init_dims dims{};
    if (ka_qmz_program_control_init_fill_frame_desc(&frame, group, 0, fragment) != 0 ||
        ka_qmz_program_control_init_get_terminal_dims(&dims, group, 0) != 0)
        return -1;
    return 0;
}

const ka_qmz_program_control_init_group_row kRows[] = {
    {0, {}, &kP0Module, nullptr},
    {1, {}, &ka_qmz_program_control_init_stream_module, &kStreams[0]},
    {2, {}, &ka_qmz_program_control_init_stream_module, &kStreams[1]},
    {3, {}, &ka_qmz_program_control_init_stream_module, &kStreams[2]},
    {4, {}, &kP4Module, nullptr},
};

} // namespace

const ka_qmz_program_control_init_group ka_qmz_program_control_init_pg189_group = {kRows, 5, true, before_fragment};

uint32_t ka_qmz_program_control_init_pg189_init_sections(ka_qmz_process_group *group, ka_qmz_terminal *terminal,
                                                         uint32_t *total)
{
    return static_cast<uint32_t>(ka_qmz_program_control_init_group_init_sections(
        ka_qmz_program_control_init_pg189_group, group, terminal, total));
}

uint32_t ka_qmz_program_control_init_pg189_get_size(ka_qmz_process_group *group, uint32_t *size)
{
    return static_cast<uint32_t>(
        ka_qmz_program_control_init_group_get_size(ka_qmz_program_control_init_pg189_group, group, size));
}

uint32_t ka_qmz_program_control_init_pg189_encode_fragment(ka_qmz_process_group *group, const void *user_params,
                                                           void *fragment_block, uint16_t fragment)
{
    return static_cast<uint32_t>(ka_qmz_program_control_init_group_encode_fragment(
        ka_qmz_program_control_init_pg189_group, group, user_params, fragment_block, fragment));
}

void ka_qmz_program_control_init_set_process_id(ka_qmz_program_control_init_process_desc *desc, uint8_t variant)
{
    ka_qmz_program_control_init_process_set_info(desc, kProgram0Device, static_cast<uint8_t>(variant + 1));
}

int32_t ka_qmz_program_control_init_pg189_encode_port_channels(const ka_qmz_program_control_init_cursor &cursor,
                                                               uint8_t *fragment_block, bool has_terminal1,
                                                               bool has_terminal2, bool has_terminal3)
{
    ka_qmz_program_control_init_cursor rest = cursor, sub{};
    uint8_t *out = ka_qmz_program_control_init_take_sections(sub, rest, 2, fragment_block);
    if (out == nullptr || ka_qmz_program_control_init_register_write_channel(kCommonBlock, 0, 0, 0, 1, 1, out) < 0)
        return -1;
    // The ports of the stream instances' B blocks (channels 4 to 6) whose terminals the group has.
    const bool present[3] = {has_terminal1, has_terminal2, has_terminal3};
    uint32_t mask = 0;
    for (uint32_t i = 0; i < 3; ++i)
        if (present[i])
        {
            const uint32_t port = ka_qmz_program_control_init_channel_block_port(0, 4 + i);
            mask |= 1u << ((port > 31 ? port - 32 : port) & 31);
        }
    out = ka_qmz_program_control_init_take_sections(sub, rest, 2, fragment_block);
    if (out == nullptr || ka_qmz_program_control_init_register_write_channel(
                              kPortBlock, mask, ka_qmz_program_control_init_get_device_address_b(), 0, 1, 1, out) < 0)
        return -1;
    return 0;
}
