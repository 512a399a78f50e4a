#include "pgc/program_control_init_in1p.h"

#include "pgc/program_control_init_banks.h"
#include "pgc/program_control_init_devices.h"
#include "pgc/program_control_init_fmt_sub.h"
#include "pgc/program_control_init_requests.h"
#include "pgc/program_control_init_slot_channels.h"

namespace
{

using Args = ka_qmz_program_control_init_in1p_args;

constexpr ka_qmz_program_control_init_channel_block kBlockA{4, 5, 1, 3};
constexpr ka_qmz_program_control_init_channel_block kBlockB{4, 4, 1, 2};
constexpr ka_qmz_program_control_init_bank_block kBank{0, 1, 17, 1};

ka_qmz_program_control_init_plane_layout layout_of()
{
    ka_qmz_program_control_init_plane_layout layout{};
    layout.slot_count = 2;
    layout.planes[0] = {KA_QMZ_PROGRAM_CONTROL_INIT_BUFFER_ID, 0, 11, 432, 144, 2, 432, 432};
    for (uint32_t p = 1; p < 5; ++p)
        layout.planes[p].buffer_id = KA_QMZ_PROGRAM_CONTROL_INIT_BUFFER_ID;
    return layout;
}

int32_t encode_step(ka_qmz_program_control_init_walk &walk, const ka_qmz_program_control_init_cursor &sub)
{
    const auto *args = static_cast<const Args *>(walk.args);
    return ka_qmz_program_control_init_in1p_encode(walk.group, sub, walk.fragment_block, args->terminal_id,
                                                   walk.fragment, args->access_factor);
}

} // namespace

const ka_qmz_program_control_init_section_row ka_qmz_program_control_init_in1p_sections[4] = {
    {9, 0, 0, 0, 0, 0, 0, ka_qmz_program_control_init_fmt_sub_rule},
    {6, 1, 17, 1, 0, 0, 0, ka_qmz_program_control_init_bank_block_rule},
    {7, 5, 3, 1, 0, 0, 0, ka_qmz_program_control_init_channel_block_rule},
    {7, 4, 2, 1, 0, 0, 0, ka_qmz_program_control_init_channel_block_rule},
};
const ka_qmz_program_control_init_control_row ka_qmz_program_control_init_in1p_controls[1] = {
    {{6, 1, 17, 1, 0, KA_QMZ_PROGRAM_CONTROL_INIT_DEFAULT_MASK, 0},
     0,
     ka_qmz_program_control_init_terminal_control_rule},
};

namespace
{
const ka_qmz_program_control_init_encode_step kSteps[] = {{0, 4, encode_step}};
} // namespace

const ka_qmz_program_control_init_module ka_qmz_program_control_init_in1p_module = {
    ka_qmz_program_control_init_in1p_sections,
    4,
    ka_qmz_program_control_init_in1p_controls,
    1,
    kSteps,
    1,
    ka_qmz_program_control_init_require_args,
    KA_QMZ_PROGRAM_CONTROL_INIT_INFO_LAYOUT,
    1,
    KA_QMZ_PROGRAM_CONTROL_INIT_INPUT_DEVICE_ID};

int32_t ka_qmz_program_control_init_in1p_add_sections(ka_qmz_program_control_init_process_desc *desc)
{
    return ka_qmz_program_control_init_device_add_sections(ka_qmz_program_control_init_in1p_module, desc);
}

uint32_t ka_qmz_program_control_init_in1p_payload_size()
{
    return ka_qmz_program_control_init_device_payload_size(ka_qmz_program_control_init_in1p_module);
}

int32_t ka_qmz_program_control_init_in1p_control_entries(ka_qmz_program_control_init_process_desc *desc, uint32_t,
                                                         uint8_t terminal_id)
{
    const ka_qmz_program_control_init_device_args args{terminal_id};
    return ka_qmz_program_control_init_device_control_entries(ka_qmz_program_control_init_in1p_module, desc, &args);
}

uint32_t ka_qmz_program_control_init_in1p_section_size(int32_t device_index, uint16_t count, uint32_t part)
{
    return ka_qmz_program_control_init_bank_section_size(static_cast<uint32_t>(device_index), count, part);
}

void ka_qmz_program_control_init_in1p_set_info(ka_qmz_program_control_init_process_desc *desc)
{
    if (desc != nullptr)
        ka_qmz_program_control_init_process_set_info(desc, KA_QMZ_PROGRAM_CONTROL_INIT_INPUT_DEVICE_ID, 1);
}

int32_t ka_qmz_program_control_init_in1p_encode_front(
    ka_qmz_process_group *group, const ka_qmz_program_control_init_cursor &cursor, uint8_t *fragment_block,
    uint32_t terminal_id, uint16_t fragment, uint32_t access_factor,
    const ka_qmz_program_control_init_plane_layout &layout, const ka_qmz_program_control_init_scaling &scaling,
    ka_qmz_program_control_init_frame_desc *frame, ka_qmz_program_control_init_cursor *rest)
{
    *frame = {};
    if (ka_qmz_program_control_init_fill_frame_desc(frame, group, terminal_id, fragment) != 0 ||
        frame->frame_base != KA_QMZ_PROGRAM_CONTROL_INIT_FRAME_BASE)
        return 1;
    // The size channels divide by these units; refuse before any section is written.
    if (ka_qmz_program_control_init_fragment_units(*frame, layout) == 0 || fragment_block == nullptr)
        return -1;
    *rest = cursor;
    ka_qmz_program_control_init_cursor sub{};

    uint8_t *at = ka_qmz_program_control_init_take_sections(sub, *rest, 3, fragment_block);
    if (at == nullptr)
        return -1;
    const int32_t status = ka_qmz_program_control_init_fmt_sub_encode(
        0, ka_qmz_program_control_init_channel_device_address(kBlockA.kind, kBlockA.first), *frame, layout,
        fragment_block, sub);
    if (status != 0)
        return status;

    if (ka_qmz_program_control_init_take_sections(sub, *rest, 4, fragment_block) == nullptr)
        return -1;
    ka_qmz_program_control_init_dma_set set{};
    const ka_qmz_program_control_init_transfer_mode mode{kBank.device_index, kBank.first_entry, 0, 1};
    if (ka_qmz_program_control_init_dma_set_geometry(
            *frame, layout.planes[0], mode, &set, 2, access_factor,
            ka_qmz_program_control_init_channel_device_address(kBlockB.kind, kBlockB.first), 0, 9, scaling) != 0 ||
        ka_qmz_program_control_init_bank_block_encode(1, 17, 1, &set, sub, fragment_block) < 0)
        return -1;

    at = ka_qmz_program_control_init_take_sections(sub, *rest, 2, fragment_block);
    if (at == nullptr || ka_qmz_program_control_init_dma_direct_request_channel(
                             *frame, layout, kBank, 0x119000, ka_qmz_program_control_init_make_device_id(0, 3, 30, 0),
                             kBlockA, 1, 8, 1, 0, 0, 0, at, 1, 5) < 0)
        return -1;
    return 0;
}

int32_t ka_qmz_program_control_init_in1p_encode(ka_qmz_process_group *group,
                                                const ka_qmz_program_control_init_cursor &cursor,
                                                uint8_t *fragment_block, uint32_t terminal_id, uint16_t fragment,
                                                uint32_t access_factor)
{
    const ka_qmz_program_control_init_plane_layout layout = layout_of();
    ka_qmz_program_control_init_frame_desc frame{};
    ka_qmz_program_control_init_cursor rest{};
    const int32_t status = ka_qmz_program_control_init_in1p_encode_front(
        group, cursor, fragment_block, terminal_id, fragment, access_factor, layout, {0, 3, 2, 1, 1}, &frame, &rest);
    if (status != 0)
        return status;
    ka_qmz_program_control_init_channel channels[1] = {};
    ka_qmz_program_control_init_cursor sub{};
    channels[0].output = ka_qmz_program_control_init_take_sections(sub, rest, 2, fragment_block);
    const uint32_t word3[1] = {4};
    if (channels[0].output == nullptr ||
        ka_qmz_program_control_init_slot_size_channels(
            ka_qmz_program_control_init_packed_fragment(frame), layout, kBlockB, word3, 0, 0x119000,
            ka_qmz_program_control_init_make_device_id(0, 14, 52, 10), 0, channels, 1) != 0)
        return -1;
    return 0;
}
