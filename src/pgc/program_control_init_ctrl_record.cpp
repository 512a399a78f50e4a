#include "pgc/program_control_init_ctrl_record.h"

#include "pgc/program_control_init_banks.h"
#include "pgc/program_control_init_ctrl_device.h"
#include "pgc/program_control_init_ctrl_wrappers.h"
#include "pgc/program_control_init_devices.h"
#include "pgc/program_control_init_user_params.h"
#include "psys/psys_bytes.h"

namespace
{

using Args = ka_qmz_program_control_init_ctrl_record_args;

} // namespace

int32_t ka_qmz_program_control_init_record_packed_size(const ka_qmz_program_control_init_walk &walk, uint32_t key,
                                                       uint32_t *packed)
{
    uint16_t width = 0, height = 0;
    if (ka_qmz_program_control_init_get_fragment_dims(&width, &height, walk.user_params, key, 0, walk.fragment) != 0)
        return 1;
    *packed = uint32_t{width} | uint32_t{height} << 16;
    return 0;
}

int32_t ka_qmz_program_control_init_ctrl_record_prepare(ka_qmz_program_control_init_walk &walk)
{
    if (walk.args == nullptr)
        return 1;
    const Args &a = *static_cast<const Args *>(walk.args);
    if (walk.phase == KA_QMZ_PROGRAM_CONTROL_INIT_LAYOUT && a.info_at_layout)
        ka_qmz_program_control_init_ctrl_device_set_info(walk.desc, a.device);
    return 0;
}

int32_t ka_qmz_program_control_init_ctrl_record_step(ka_qmz_program_control_init_walk &walk,
                                                     const ka_qmz_program_control_init_cursor &sub)
{
    const Args &a = *static_cast<const Args *>(walk.args);
    uint32_t packed = 0;
    if (a.lookup_only)
    {
        uint32_t size = 0;
        const void *record =
            ka_qmz_program_control_init_find_entry(walk.user_params, a.record_key, 0, walk.fragment, &size);
        if (record == nullptr || size < 8)
            return 1;
        packed = (ka_qmz_bytes::load<uint32_t>(record, 0) & 0xFFFF) | ka_qmz_bytes::load<uint32_t>(record, 4) << 16;
    }
    else if (ka_qmz_program_control_init_record_packed_size(walk, a.record_key, &packed) != 0)
        return 1;
    int32_t status = 0;
    if (a.by_id)
    {
        ka_qmz_program_control_init_cursor cursor = sub;
        status = ka_qmz_program_control_init_ctrl_device_encode_by_id(walk.group, &cursor, walk.fragment_block,
                                                                      a.device, packed);
    }
    else
    {
        const uint32_t device_id = ka_qmz_program_control_init_make_device_id(0, a.device, 4, 0);
        status = ka_qmz_program_control_init_ctrl_device_encode(
            a.device, walk.group, sub, 0x119000, device_id, walk.fragment_block, packed, a.first_flag, a.second_flag);
    }
    if (status == 0 && !a.info_at_layout)
        ka_qmz_program_control_init_ctrl_device_set_info(walk.desc, a.device);
    return status;
}

void ka_qmz_program_control_init_ctrl_record_rule(const ka_qmz_program_control_init_section_row &row,
                                                  const ka_qmz_program_control_init_walk &walk,
                                                  ka_qmz_program_control_init_section_sink &sink)
{
    ka_qmz_program_control_init_device_args_rule<ka_qmz_program_control_init_emit_ctrl_device, Args>(row, walk, sink);
}

namespace
{

const ka_qmz_program_control_init_section_row kSections[] = {
    {1, 0, 0, 0, 0, 0, 0, ka_qmz_program_control_init_ctrl_record_rule}};
const ka_qmz_program_control_init_encode_step kSteps[] = {{0, 1, ka_qmz_program_control_init_ctrl_record_step}};

} // namespace

const ka_qmz_program_control_init_module ka_qmz_program_control_init_ctrl_record_module = {
    kSections,
    1,
    nullptr,
    0,
    kSteps,
    1,
    ka_qmz_program_control_init_ctrl_record_prepare,
    KA_QMZ_PROGRAM_CONTROL_INIT_INFO_NONE};
