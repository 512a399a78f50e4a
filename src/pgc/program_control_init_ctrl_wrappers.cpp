#include "pgc/program_control_init_ctrl_wrappers.h"

#include "pgc/program_control_init_banks.h"
#include "pgc/program_control_init_ctrl_device.h"
#include "pgc/program_control_init_devices.h"
#include "pgc/program_control_init_window.h"

namespace
{

using ByIdArgs = ka_qmz_program_control_init_ctrl_by_id_args;

constexpr uint32_t kControlAddress = 0x119000;

void emit_ctrl(const ka_qmz_program_control_init_section_row &, const ka_qmz_program_control_init_walk &walk,
               ka_qmz_program_control_init_section_sink &sink)
{
    ka_qmz_program_control_init_emit_ctrl_device(
        sink, static_cast<uint8_t>(static_cast<const ByIdArgs *>(walk.args)->device));
}

int32_t prepare_ctrl(ka_qmz_program_control_init_walk &walk)
{
    if (walk.args == nullptr)
        return 1;
    if (walk.phase == KA_QMZ_PROGRAM_CONTROL_INIT_LAYOUT)
        ka_qmz_program_control_init_ctrl_device_set_info(
            walk.desc, static_cast<uint8_t>(static_cast<const ByIdArgs *>(walk.args)->device));
    return 0;
}

int32_t encode_ctrl(ka_qmz_program_control_init_walk &walk, const ka_qmz_program_control_init_cursor &sub)
{
    const ByIdArgs &a = *static_cast<const ByIdArgs *>(walk.args);
    ka_qmz_program_control_init_frame_desc frame{};
    if (ka_qmz_program_control_init_walk_frame(&frame, walk, a.size_terminal) != 0)
        return -1;
    ka_qmz_program_control_init_cursor cursor = sub;
    return ka_qmz_program_control_init_ctrl_device_encode_by_id(walk.group, &cursor, walk.fragment_block, a.device,
                                                                ka_qmz_program_control_init_packed_fragment(frame));
}

void emit_word(const ka_qmz_program_control_init_section_row &, const ka_qmz_program_control_init_walk &,
               ka_qmz_program_control_init_section_sink &sink)
{
    ka_qmz_program_control_init_emit_word_section(sink, 0);
}

int32_t encode_word(ka_qmz_program_control_init_walk &walk, const ka_qmz_program_control_init_cursor &sub)
{
    ka_qmz_program_control_init_cursor cursor = sub;
    return ka_qmz_program_control_init_word_section_encode_zero(walk.group, &cursor, walk.fragment_block);
}

const ka_qmz_program_control_init_section_row kCtrlSections[] = {{0, 0, 0, 0, 0, 0, 0, emit_ctrl}};
const ka_qmz_program_control_init_encode_step kCtrlSteps[] = {{0, 1, encode_ctrl}};
const ka_qmz_program_control_init_section_row kWordSections[] = {{0, 0, 0, 0, 0, 0, 0, emit_word}};
const ka_qmz_program_control_init_encode_step kWordSteps[] = {{0, 1, encode_word}};

} // namespace

const ka_qmz_program_control_init_module ka_qmz_program_control_init_ctrl_by_id_module = {
    kCtrlSections, 1, nullptr, 0, kCtrlSteps, 1, prepare_ctrl, KA_QMZ_PROGRAM_CONTROL_INIT_INFO_NONE};
const ka_qmz_program_control_init_module ka_qmz_program_control_init_default_word_module = {
    kWordSections, 1, nullptr, 0, kWordSteps, 1, nullptr, KA_QMZ_PROGRAM_CONTROL_INIT_INFO_NONE};

int32_t ka_qmz_program_control_init_ctrl_device_add_sections_by_id(ka_qmz_program_control_init_process_desc *desc,
                                                                   uint32_t device)
{
    if (desc == nullptr)
        return -1;
    ka_qmz_program_control_init_ctrl_device_set_info(desc, static_cast<uint8_t>(device));
    return ka_qmz_program_control_init_ctrl_device_add_sections(static_cast<uint8_t>(device), desc);
}

uint32_t ka_qmz_program_control_init_ctrl_device_payload_size_by_id()
{
    return ka_qmz_program_control_init_ctrl_device_payload_size();
}

uint32_t ka_qmz_program_control_init_ctrl_device_id_by_id(uint32_t device)
{
    return ka_qmz_program_control_init_make_device_id(0, device & 63,
                                                      static_cast<int32_t>(((device & 0xC0) | 0x100) >> 6), 0);
}

int32_t ka_qmz_program_control_init_ctrl_device_encode_by_id(ka_qmz_process_group *group,
                                                             ka_qmz_program_control_init_cursor *cursor,
                                                             uint8_t *fragment_block, uint32_t device,
                                                             uint32_t packed_size)
{
    ka_qmz_program_control_init_cursor sub{};
    if (cursor == nullptr || ka_qmz_program_control_init_take_sections(sub, *cursor, 2, fragment_block) == nullptr)
        return 1;
    return ka_qmz_program_control_init_ctrl_device_encode(device, group, sub, kControlAddress,
                                                          ka_qmz_program_control_init_ctrl_device_id_by_id(device),
                                                          fragment_block, packed_size, 1, 0);
}

int32_t ka_qmz_program_control_init_word_section_add_default(ka_qmz_program_control_init_process_desc *desc)
{
    if (desc == nullptr)
        return -1;
    return ka_qmz_program_control_init_word_section_add(0, desc);
}

uint32_t ka_qmz_program_control_init_word_section_payload_size_default()
{
    return ka_qmz_program_control_init_word_section_payload_size();
}

int32_t ka_qmz_program_control_init_word_section_encode_zero(ka_qmz_process_group *,
                                                             ka_qmz_program_control_init_cursor *cursor,
                                                             uint8_t *fragment_block)
{
    ka_qmz_program_control_init_cursor sub{};
    uint8_t *at =
        cursor == nullptr ? nullptr : ka_qmz_program_control_init_take_sections(sub, *cursor, 1, fragment_block);
    if (at == nullptr)
        return 1;
    return ka_qmz_program_control_init_word_section_write_at(0, 0, at);
}

uint32_t ka_qmz_program_control_init_pick_kernel(ka_qmz_kernel_bitmap bitmap, uint32_t first, uint32_t second,
                                                 uint32_t third)
{
    const uint32_t ids[3] = {first, second, third};
    uint32_t found = 4, count = 0;
    for (uint32_t i = 0; i < 3; ++i)
        if (ka_qmz_kernel_bitmap_is_set(bitmap, ids[i]) != 0)
        {
            found = i;
            ++count;
        }
    return count == 1 ? found : 4;
}
