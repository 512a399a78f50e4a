#include "pgc/program_control_init_value.h"

#include "pgc/program_control_init_devices.h"
#include "psys/psys_bytes.h"

namespace
{

using Args = ka_qmz_program_control_init_value_args;

int32_t encode_step(ka_qmz_program_control_init_walk &walk, const ka_qmz_program_control_init_cursor &sub)
{
    ka_qmz_program_control_init_frame_desc frame{};
    if (ka_qmz_program_control_init_walk_frame(&frame, walk, static_cast<const Args *>(walk.args)->terminal_id) != 0)
        return -1;
    return ka_qmz_program_control_init_value_encode(
        frame, ka_qmz_program_control_init_section_at(walk.fragment_block, sub, 0));
}

const ka_qmz_program_control_init_section_row kSections[] = {
    {15, 0, 0, 0, 0, 0, 0, ka_qmz_program_control_init_device_args_rule<ka_qmz_program_control_init_emit_value, Args>}};
const ka_qmz_program_control_init_encode_step kSteps[] = {{0, 1, encode_step}};

} // namespace

const ka_qmz_program_control_init_module ka_qmz_program_control_init_value_module = {
    kSections,
    1,
    nullptr,
    0,
    kSteps,
    1,
    ka_qmz_program_control_init_require_args,
    KA_QMZ_PROGRAM_CONTROL_INIT_INFO_NONE};

void ka_qmz_program_control_init_emit_value(ka_qmz_program_control_init_section_sink &sink, uint8_t device)
{
    ka_qmz_program_control_init_emit_section(sink, 15, device, 0, 0, 4, KA_QMZ_PROGRAM_CONTROL_INIT_DEFAULT_MASK);
}

int32_t ka_qmz_program_control_init_value_add_sections(uint8_t device, ka_qmz_program_control_init_process_desc *desc)
{
    return ka_qmz_program_control_init_emit_into(desc, ka_qmz_program_control_init_emit_value,
                                                 static_cast<uint8_t>(device));
}

uint32_t ka_qmz_program_control_init_value_section_count()
{
    return 1;
}

uint32_t ka_qmz_program_control_init_value_payload_size()
{
    return ka_qmz_program_control_init_emitted_size(ka_qmz_program_control_init_emit_value);
}

uint32_t ka_qmz_program_control_init_value_section_size(uint32_t n)
{
    return n == 0 ? 4 : 0;
}

uint32_t ka_qmz_program_control_init_value_write_not(uint32_t word, uint8_t *out)
{
    ka_qmz_bytes::store<uint32_t>(out, 0, word == 0 ? 1 : 0);
    return 4;
}

int32_t ka_qmz_program_control_init_value_encode(const ka_qmz_program_control_init_frame_desc &frame, uint8_t *out)
{
    if (out == nullptr)
        return 1;
    return ka_qmz_program_control_init_value_write_not(frame.frame_format != 5 ? 1 : 0, out) > 0 ? 0 : 1;
}
