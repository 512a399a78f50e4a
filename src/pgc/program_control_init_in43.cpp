#include "pgc/program_control_init_in43.h"

#include "pgc/program_control_init_banks.h"
#include "pgc/program_control_init_devices.h"
#include "pgc/program_control_init_fmt_sub.h"
#include "pgc/program_control_init_in1p.h"
#include "pgc/program_control_init_requests.h"
#include "pgc/program_control_init_slot_channels.h"

namespace
{

using Args = ka_qmz_program_control_init_in43_args;

constexpr ka_qmz_program_control_init_channel_block kBlockB{4, 4, 1, 2};

int32_t encode_step(ka_qmz_program_control_init_walk &walk, const ka_qmz_program_control_init_cursor &sub)
{
    const auto *args = static_cast<const Args *>(walk.args);
    return ka_qmz_program_control_init_in43_encode(walk.group, sub, walk.fragment_block, args->terminal_id,
                                                   walk.fragment, args->access_factor);
}

const ka_qmz_program_control_init_encode_step kSteps[] = {{0, 4, encode_step}};

} // namespace

const ka_qmz_program_control_init_module ka_qmz_program_control_init_in43_module = {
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

ka_qmz_program_control_init_plane_layout ka_qmz_program_control_init_raw_input_layout()
{
    ka_qmz_program_control_init_plane_layout layout{};
    layout.slot_count = 2;
    layout.planes[0] = {KA_QMZ_PROGRAM_CONTROL_INIT_BUFFER_ID, 0, 11, 288, 144, 2, 144, 288};
    for (uint32_t p = 1; p < 5; ++p)
        layout.planes[p].buffer_id = KA_QMZ_PROGRAM_CONTROL_INIT_BUFFER_ID;
    return layout;
}

int32_t ka_qmz_program_control_init_in43_add_sections(ka_qmz_program_control_init_process_desc *desc)
{
    return ka_qmz_program_control_init_device_add_sections(ka_qmz_program_control_init_in43_module, desc);
}

uint32_t ka_qmz_program_control_init_in43_payload_size()
{
    return ka_qmz_program_control_init_device_payload_size(ka_qmz_program_control_init_in43_module);
}

int32_t ka_qmz_program_control_init_in43_control_entries(ka_qmz_program_control_init_process_desc *desc, uint32_t,
                                                         uint8_t terminal_id)
{
    const ka_qmz_program_control_init_device_args args{terminal_id};
    return ka_qmz_program_control_init_device_control_entries(ka_qmz_program_control_init_in43_module, desc, &args);
}

uint32_t ka_qmz_program_control_init_in43_section_size(int32_t device_index, uint16_t count, uint32_t part)
{
    return ka_qmz_program_control_init_in1p_section_size(device_index, count, part);
}

void ka_qmz_program_control_init_in43_set_info(ka_qmz_program_control_init_process_desc *desc)
{
    ka_qmz_program_control_init_in1p_set_info(desc);
}

int32_t ka_qmz_program_control_init_in43_encode(ka_qmz_process_group *group,
                                                const ka_qmz_program_control_init_cursor &cursor,
                                                uint8_t *fragment_block, uint32_t terminal_id, uint16_t fragment,
                                                uint32_t access_factor)
{
    const ka_qmz_program_control_init_plane_layout layout = ka_qmz_program_control_init_raw_input_layout();
    ka_qmz_program_control_init_frame_desc frame{};
    ka_qmz_program_control_init_cursor rest{}, sub{};
    const int32_t status = ka_qmz_program_control_init_in1p_encode_front(
        group, cursor, fragment_block, terminal_id, fragment, access_factor, layout, {0, 2, 2, 1, 1}, &frame, &rest);
    if (status != 0)
        return status;
    uint8_t *at = ka_qmz_program_control_init_take_sections(sub, rest, 2, fragment_block);
    if (at == nullptr || ka_qmz_program_control_init_single_channel_set(
                             ka_qmz_program_control_init_packed_fragment(frame), layout, kBlockB, 4, 0, 0x119000,
                             ka_qmz_program_control_init_make_device_id(0, 14, 52, 10), at) < 0)
        return -1;
    return 0;
}
