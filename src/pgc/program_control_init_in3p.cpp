#include "pgc/program_control_init_in3p.h"

#include "pgc/program_control_init_banks.h"
#include "pgc/program_control_init_devices.h"
#include "pgc/program_control_init_fmt_sub.h"
#include "pgc/program_control_init_in1p.h"
#include "pgc/program_control_init_requests.h"
#include "pgc/program_control_init_slot_channels.h"

namespace
{

using Args = ka_qmz_program_control_init_in3p_args;

constexpr ka_qmz_program_control_init_channel_block kBlockA{4, 5, 3, 3};
constexpr ka_qmz_program_control_init_channel_block kBlockB{4, 4, 3, 2};
constexpr ka_qmz_program_control_init_bank_block kBank{0, 1, 17, 3};

int32_t encode_step(ka_qmz_program_control_init_walk &walk, const ka_qmz_program_control_init_cursor &sub)
{
    const auto *args = static_cast<const Args *>(walk.args);
    return ka_qmz_program_control_init_in3p_encode(walk.group, sub, walk.fragment_block, args->terminal_id,
                                                   walk.fragment, args->port_values, 3);
}

const ka_qmz_program_control_init_section_row kSections[] = {
    {9, 0, 0, 0, 0, 0, 0, ka_qmz_program_control_init_fmt_sub_rule},
    {6, 1, 17, 3, 0, 0, 0, ka_qmz_program_control_init_bank_block_rule},
    {7, 5, 3, 3, 0, 0, 0, ka_qmz_program_control_init_channel_block_rule},
    {7, 4, 2, 3, 0, 0, 0, ka_qmz_program_control_init_channel_block_rule},
};
constexpr uint8_t kMask = KA_QMZ_PROGRAM_CONTROL_INIT_DEFAULT_MASK;
const ka_qmz_program_control_init_control_row kControls[] = {
    {{6, 1, 17, 1, 0, kMask, 0}, 0, ka_qmz_program_control_init_terminal_control_rule},
    {{6, 1, 18, 1, 1, kMask, 0}, 0, ka_qmz_program_control_init_terminal_control_rule},
    {{6, 1, 19, 1, 2, kMask, 0}, 0, ka_qmz_program_control_init_terminal_control_rule},
};
const ka_qmz_program_control_init_encode_step kSteps[] = {{0, 4, encode_step}};

} // namespace

const ka_qmz_program_control_init_module ka_qmz_program_control_init_in3p_module = {
    kSections,
    4,
    kControls,
    3,
    kSteps,
    1,
    ka_qmz_program_control_init_require_args,
    KA_QMZ_PROGRAM_CONTROL_INIT_INFO_LAYOUT,
    1,
    KA_QMZ_PROGRAM_CONTROL_INIT_INPUT_DEVICE_ID};

int32_t ka_qmz_program_control_init_in3p_add_sections(ka_qmz_program_control_init_process_desc *desc)
{
    return ka_qmz_program_control_init_device_add_sections(ka_qmz_program_control_init_in3p_module, desc);
}

uint32_t ka_qmz_program_control_init_in3p_payload_size()
{
    return ka_qmz_program_control_init_device_payload_size(ka_qmz_program_control_init_in3p_module);
}

int32_t ka_qmz_program_control_init_in3p_control_entries(ka_qmz_program_control_init_process_desc *desc, uint32_t,
                                                         uint8_t terminal_id)
{
    const ka_qmz_program_control_init_device_args args{terminal_id};
    return ka_qmz_program_control_init_device_control_entries(ka_qmz_program_control_init_in3p_module, desc, &args);
}

uint32_t ka_qmz_program_control_init_in3p_section_size(int32_t device_index, uint16_t count, uint32_t part)
{
    return ka_qmz_program_control_init_in1p_section_size(device_index, count, part);
}

void ka_qmz_program_control_init_in3p_set_info(ka_qmz_program_control_init_process_desc *desc)
{
    ka_qmz_program_control_init_in1p_set_info(desc);
}

int32_t ka_qmz_program_control_init_in3p_encode(ka_qmz_process_group *group,
                                                const ka_qmz_program_control_init_cursor &cursor,
                                                uint8_t *fragment_block, uint32_t terminal_id, uint16_t fragment,
                                                const uint32_t port_values[3], uint32_t)
{
    ka_qmz_program_control_init_frame_desc frame{};
    if (ka_qmz_program_control_init_fill_frame_desc(&frame, group, terminal_id, fragment) != 0 ||
        frame.frame_base != KA_QMZ_PROGRAM_CONTROL_INIT_FRAME_BASE)
        return 1;
    ka_qmz_program_control_init_plane_layout layout{};
    ka_qmz_program_control_init_plane_layout_init(&layout, 11, 0, 2, 288, 144, 2, 72, 72, 1, 72, 72, 1);
    // The slot-size channels divide by these units; refuse before any section is written.
    if (ka_qmz_program_control_init_fragment_units(frame, layout) == 0 || fragment_block == nullptr ||
        port_values == nullptr)
        return -1;
    ka_qmz_program_control_init_cursor rest = cursor, sub{};

    if (ka_qmz_program_control_init_take_sections(sub, rest, 3, fragment_block) == nullptr)
        return -1;
    const int32_t status = ka_qmz_program_control_init_fmt_sub_encode(
        0, ka_qmz_program_control_init_channel_device_address(kBlockA.kind, kBlockA.first), frame, layout,
        fragment_block, sub);
    if (status != 0)
        return status;

    if (ka_qmz_program_control_init_three_plane_banks(frame, layout, kBank, kBlockB, port_values, rest,
                                                      fragment_block) != 0)
        return -1;

    ka_qmz_program_control_init_channel channels[3] = {};
    if (!ka_qmz_program_control_init_take_channels(channels, 3, rest, fragment_block) ||
        ka_qmz_program_control_init_dma_three_request_channels(frame, layout, kBank, 0x119000,
                                                               ka_qmz_program_control_init_make_device_id(0, 3, 30, 0),
                                                               1, 0, kBlockA, channels, 1, 1, 1, 5) != 0)
        return -1;

    ka_qmz_program_control_init_channel b_channels[3] = {};
    // One word-3 value: the first channel's; the others carry none.
    const uint32_t word3[3] = {28, 0, 0};
    if (!ka_qmz_program_control_init_take_channels(b_channels, 3, rest, fragment_block) ||
        ka_qmz_program_control_init_slot_size_channels(ka_qmz_program_control_init_packed_fragment(frame), layout,
                                                       kBlockB, word3, 0, 0, 0, 0, b_channels, 3) != 0)
        return -1;
    return 0;
}
