#include "pgc/program_control_init_ctrl_device.h"

#include "pgc/program_control_init_devices.h"
#include "psys/psys_bytes.h"

using namespace ka_qmz_bytes;

namespace
{

using Args = ka_qmz_program_control_init_ctrl_device_args;

constexpr uint32_t kSectionSizes[2] = {12, 8};

bool has_device_flag(uint32_t device)
{
    return device == 13 || device == 14 || device == 17 || device == 24;
}

bool selects(uint32_t device)
{
    return device == 13 || device == 14 || device == 17;
}

int32_t prepare(ka_qmz_program_control_init_walk &walk)
{
    if (walk.args == nullptr)
        return 1;
    if (walk.phase == KA_QMZ_PROGRAM_CONTROL_INIT_LAYOUT)
        ka_qmz_program_control_init_ctrl_device_set_info(walk.desc, static_cast<const Args *>(walk.args)->device);
    return 0;
}

int32_t encode_step(ka_qmz_program_control_init_walk &walk, const ka_qmz_program_control_init_cursor &sub)
{
    const auto *args = static_cast<const Args *>(walk.args);
    // A size terminal the group does not have leaves the size at 0: the device is still switched on.
    ka_qmz_program_control_init_frame_desc frame{};
    (void)ka_qmz_program_control_init_walk_frame(&frame, walk, args->size_terminal);
    return ka_qmz_program_control_init_ctrl_device_encode(
        args->device, walk.group, sub, args->address, args->device_id, walk.fragment_block,
        ka_qmz_program_control_init_packed_fragment(frame), args->first_flag, args->second_flag);
}

const ka_qmz_program_control_init_section_row kSections[] = {
    {1, 0, 0, 0, 0, 0, 0,
     ka_qmz_program_control_init_device_args_rule<ka_qmz_program_control_init_emit_ctrl_device, Args>}};
const ka_qmz_program_control_init_encode_step kSteps[] = {{0, 1, encode_step}};

} // namespace

const ka_qmz_program_control_init_module ka_qmz_program_control_init_ctrl_device_module = {
    kSections, 1, nullptr, 0, kSteps, 1, prepare, KA_QMZ_PROGRAM_CONTROL_INIT_INFO_NONE};

void ka_qmz_program_control_init_emit_ctrl_device(ka_qmz_program_control_init_section_sink &sink, uint8_t device)
{
    for (uint8_t part = 0; part < 2; ++part)
        ka_qmz_program_control_init_emit_section(sink, 1, device, 0, part, kSectionSizes[part],
                                                 KA_QMZ_PROGRAM_CONTROL_INIT_DEFAULT_MASK);
}

int32_t ka_qmz_program_control_init_ctrl_device_add_sections(uint8_t device,
                                                             ka_qmz_program_control_init_process_desc *desc)
{
    return ka_qmz_program_control_init_emit_into(desc, ka_qmz_program_control_init_emit_ctrl_device,
                                                 static_cast<uint8_t>(device));
}

uint32_t ka_qmz_program_control_init_ctrl_device_section_count()
{
    return 2;
}

uint32_t ka_qmz_program_control_init_get_fixed_size_20()
{
    return KA_QMZ_PROGRAM_CONTROL_INIT_CTRL_DEVICE_SIZE;
}

uint32_t ka_qmz_program_control_init_ctrl_device_payload_size()
{
    return ka_qmz_program_control_init_emitted_size(ka_qmz_program_control_init_emit_ctrl_device);
}

uint32_t ka_qmz_program_control_init_ctrl_device_section_size(uint32_t part)
{
    return part < 2 ? kSectionSizes[part] : 0;
}

void ka_qmz_program_control_init_ctrl_device_set_info(ka_qmz_program_control_init_process_desc *desc, uint8_t device)
{
    if (desc != nullptr)
        ka_qmz_program_control_init_process_set_info(desc, static_cast<uint16_t>(0x100 + device), 1);
}

uint32_t ka_qmz_program_control_init_ctrl_device_pack(const ka_qmz_program_control_init_ctrl_record &r, uint8_t out[20])
{
    store<uint32_t>(
        out, 0, (r.first_flag & 1) | (r.second_flag & 1) << 1 | (r.device_flag & 1) << 2 | (r.fourth_flag & 1) << 16);
    store<uint16_t>(out, 4, static_cast<uint16_t>(r.width));
    store<uint16_t>(out, 6, static_cast<uint16_t>(r.height));
    store<uint32_t>(out, 8, (r.select & 1) << 4 | (r.enable & 1));
    store<uint32_t>(out, 12, r.device_id);
    store<uint32_t>(out, 16, r.address);
    return KA_QMZ_PROGRAM_CONTROL_INIT_CTRL_DEVICE_SIZE;
}

int32_t ka_qmz_program_control_init_ctrl_device_encode(uint32_t device, ka_qmz_process_group *,
                                                       const ka_qmz_program_control_init_cursor &cursor,
                                                       uint32_t address, uint32_t device_id, uint8_t *fragment_block,
                                                       uint32_t packed_size, uint32_t first_flag, uint32_t second_flag)
{
    if (fragment_block == nullptr)
        return 1;
    const ka_qmz_program_control_init_ctrl_record record{
        first_flag,        second_flag, has_device_flag(device) ? 1u : 0u, 0,       packed_size & 0xFFFF,
        packed_size >> 16, 1,           selects(device) ? 1u : 0u,         address, device_id};
    const uint32_t written = ka_qmz_program_control_init_ctrl_device_pack(
        record, ka_qmz_program_control_init_section_at(fragment_block, cursor, 0));
    return written == ka_qmz_program_control_init_ctrl_device_payload_size() ? 0 : 1;
}
