#include "pgc/program_control_init_out2p.h"

#include "pgc/program_control_init_banks.h"
#include "pgc/program_control_init_devices.h"
#include "pgc/program_control_init_in1p.h"
#include "pgc/program_control_init_out3p.h"
#include "pgc/program_control_init_requests.h"
#include "pgc/program_control_init_slot_channels.h"
#include "pgc/program_control_init_substream.h"
#include "pgc/program_control_init_value.h"

namespace
{

using Args = ka_qmz_program_control_init_out2p_args;

constexpr ka_qmz_program_control_init_channel_block kBlockA{4, 5, 2, 13};
constexpr ka_qmz_program_control_init_channel_block kBlockB{4, 4, 2, 10};
constexpr ka_qmz_program_control_init_bank_block kBank{0, 2, 34, 2};
constexpr uint8_t kMask = KA_QMZ_PROGRAM_CONTROL_INIT_DEFAULT_MASK;

int32_t encode_step(ka_qmz_program_control_init_walk &walk, const ka_qmz_program_control_init_cursor &sub)
{
    const auto *args = static_cast<const Args *>(walk.args);
    return ka_qmz_program_control_init_out2p_encode(
        walk.group, sub, walk.fragment_block, args->terminal_id,
        ka_qmz_program_control_init_get_terminal_format(walk.group, args->terminal_id), walk.fragment,
        args->port_value);
}

const ka_qmz_program_control_init_section_row kSections[] = {
    {8, 5, 0, 0, 0, 0, 0, ka_qmz_program_control_init_substream_rule},
    {7, 5, 13, 2, 0, 0, 0, ka_qmz_program_control_init_channel_block_rule},
    {6, 2, 34, 2, 0, 0, 0, ka_qmz_program_control_init_bank_block_rule},
    {7, 4, 10, 2, 0, 0, 0, ka_qmz_program_control_init_channel_block_rule},
    {15, 2, 0, 0, 0, 0, 0, ka_qmz_program_control_init_value_rule},
};
const ka_qmz_program_control_init_control_row kControls[] = {
    {{6, 2, 34, 1, 0, kMask, 0}, 0, ka_qmz_program_control_init_terminal_control_rule},
    {{6, 2, 35, 1, 1, kMask, 0}, 0, ka_qmz_program_control_init_terminal_control_rule},
};
const ka_qmz_program_control_init_encode_step kSteps[] = {{0, 5, encode_step}};

} // namespace

const ka_qmz_program_control_init_module ka_qmz_program_control_init_out2p_module = {
    kSections,
    5,
    kControls,
    2,
    kSteps,
    1,
    ka_qmz_program_control_init_require_args,
    KA_QMZ_PROGRAM_CONTROL_INIT_INFO_LAYOUT,
    2,
    KA_QMZ_PROGRAM_CONTROL_INIT_OUTPUT_DEVICE_ID};

int32_t ka_qmz_program_control_init_out2p_add_sections(ka_qmz_program_control_init_process_desc *desc)
{
    return ka_qmz_program_control_init_device_add_sections(ka_qmz_program_control_init_out2p_module, desc);
}

uint32_t ka_qmz_program_control_init_out2p_payload_size()
{
    return ka_qmz_program_control_init_device_payload_size(ka_qmz_program_control_init_out2p_module);
}

int32_t ka_qmz_program_control_init_out2p_control_entries(ka_qmz_program_control_init_process_desc *desc, uint32_t,
                                                          uint8_t terminal_id)
{
    const ka_qmz_program_control_init_device_args args{terminal_id};
    return ka_qmz_program_control_init_device_control_entries(ka_qmz_program_control_init_out2p_module, desc, &args);
}

uint32_t ka_qmz_program_control_init_out2p_section_size(int32_t device_index, uint16_t count, uint32_t part)
{
    return ka_qmz_program_control_init_in1p_section_size(device_index, count, part);
}

void ka_qmz_program_control_init_out2p_set_info(ka_qmz_program_control_init_process_desc *desc)
{
    if (desc != nullptr)
        ka_qmz_program_control_init_process_set_info(desc, KA_QMZ_PROGRAM_CONTROL_INIT_OUTPUT_DEVICE_ID, 2);
}

ka_qmz_program_control_init_plane_layout ka_qmz_program_control_init_out2p_layout()
{
    ka_qmz_program_control_init_plane_layout layout{};
    layout.slot_count = 3;
    layout.planes[0] = {KA_QMZ_PROGRAM_CONTROL_INIT_BUFFER_ID, 74752, 5, 128, 64, 2, 64, 128};
    layout.planes[1] = {KA_QMZ_PROGRAM_CONTROL_INIT_BUFFER_ID, 99328, 5, 32, 32, 1, 32, 32};
    for (uint32_t p = 2; p < 5; ++p)
        layout.planes[p].buffer_id = KA_QMZ_PROGRAM_CONTROL_INIT_BUFFER_ID;
    return layout;
}

int32_t ka_qmz_program_control_init_out2p_encode(ka_qmz_process_group *group,
                                                 const ka_qmz_program_control_init_cursor &cursor,
                                                 uint8_t *fragment_block, uint32_t terminal_id, uint32_t frame_format,
                                                 uint16_t fragment, uint32_t port_value)
{
    ka_qmz_program_control_init_frame_desc frame{};
    const int32_t filled = ka_qmz_program_control_init_fill_frame_desc(&frame, group, terminal_id, fragment);
    if (filled != 0)
        return filled;
    if (fragment_block == nullptr)
        return -1;
    const ka_qmz_program_control_init_plane_layout layout = ka_qmz_program_control_init_out2p_layout();
    ka_qmz_program_control_init_cursor rest = cursor, sub{};

    if (ka_qmz_program_control_init_take_sections(sub, rest, 2, fragment_block) == nullptr)
        return -1;
    const int32_t status = ka_qmz_program_control_init_substream_encode(
        5, ka_qmz_program_control_init_channel_device_address(kBlockB.kind, kBlockB.first), frame, layout,
        fragment_block, sub);
    if (status != 0)
        return status;

    ka_qmz_program_control_init_channel channels[2] = {};
    const uint32_t word3[2] = {1u << 13 | 1u << 14, 0};
    if (!ka_qmz_program_control_init_take_channels(channels, 2, rest, fragment_block) ||
        ka_qmz_program_control_init_scaled_slot_size_channels(frame, layout, 6, 4, 0x119000,
                                                              ka_qmz_program_control_init_make_device_id(0, 13, 30, 0),
                                                              channels, kBlockA, word3, 24, 2, 0) != 0)
        return -1;

    ka_qmz_program_control_init_plane_entry chroma{};
    ka_qmz_program_control_init_plane_layout_get_plane1(&chroma, layout, 1, 1);
    const uint8_t eight_bit = frame_format == 5 ? 1 : 0;
    ka_qmz_program_control_init_dma_set sets[2] = {};
    if (ka_qmz_program_control_init_dma_set_geometry(
            frame, layout.planes[0], {2, 34, 0, 1}, &sets[0], 3, port_value,
            ka_qmz_program_control_init_channel_device_address(kBlockA.kind, kBlockA.first), 0, 9,
            {eight_bit, 1, 1, 1, 1}) != 0 ||
        ka_qmz_program_control_init_dma_set_geometry(
            frame, chroma, {2, 35, 0, 1}, &sets[1], 3, 0,
            ka_qmz_program_control_init_channel_device_address(kBlockA.kind, kBlockA.first + 1), 0, 9,
            {eight_bit, 1, 1, 1, 2}) != 0 ||
        ka_qmz_program_control_init_take_sections(sub, rest, 4, fragment_block) == nullptr ||
        ka_qmz_program_control_init_bank_block_encode(2, 34, 2, sets, sub, fragment_block) < 0)
        return -1;

    ka_qmz_program_control_init_channel b_channels[2] = {};
    if (!ka_qmz_program_control_init_take_channels(b_channels, 2, rest, fragment_block) ||
        ka_qmz_program_control_init_dma_two_request_channels(frame, layout, kBank, 0, 0, 1, 1, kBlockB, b_channels, 0,
                                                             1, 7) != 0)
        return -1;

    uint8_t *at = ka_qmz_program_control_init_take_sections(sub, rest, 1, fragment_block);
    return at == nullptr ? -1 : ka_qmz_program_control_init_value_encode(frame, at);
}
