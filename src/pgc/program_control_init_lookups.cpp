#include "pgc/program_control_init_lookups.h"

#include "psys/psys_bytes.h"
#include "psys/psys_process_group.h"
#include "psys/psys_terminal.h"

using namespace ka_qmz_bytes;

namespace
{

using DT = ka_qmz_data_terminal;
using ST = ka_qmz_spatial_param_terminal;

// A data terminal whose record is long enough for every field the frame descriptor reads.
ka_qmz_terminal *data_terminal(ka_qmz_process_group *group, uint32_t id)
{
    ka_qmz_terminal *t = ka_qmz_program_control_init_find_terminal_by_id(group, id);
    if (!ka_qmz_terminal_is_data(t) || ka_qmz_terminal_get_size(t) < sizeof(DT))
        return nullptr;
    return t;
}

} // namespace

ka_qmz_terminal *ka_qmz_program_control_init_find_terminal_by_id(ka_qmz_process_group *group, uint32_t id)
{
    const uint32_t count = ka_qmz_process_group_get_terminal_count(group);
    for (uint32_t i = 0; i < count; ++i)
    {
        ka_qmz_terminal *t = ka_qmz_process_group_get_terminal(group, i);
        if (t != nullptr && ka_qmz_terminal_get_manifest_index(t) == id)
            return t;
    }
    return nullptr;
}

bool ka_qmz_program_control_init_has_terminal(ka_qmz_process_group *group, uint32_t id)
{
    return ka_qmz_program_control_init_find_terminal_by_id(group, id) != nullptr;
}

uint32_t ka_qmz_program_control_init_get_terminal_format(ka_qmz_process_group *group, uint32_t id)
{
    const ka_qmz_terminal *t = data_terminal(group, id);
    return t == nullptr ? KA_QMZ_PROGRAM_CONTROL_INIT_NO_FORMAT
                        : KA_QMZ_LOAD(uint32_t, t, DT, frame_descriptor.frame_format_type);
}

int32_t ka_qmz_program_control_init_get_terminal_dims(ka_qmz_program_control_init_dims *out,
                                                      ka_qmz_process_group *group, uint32_t id)
{
    const ka_qmz_terminal *t = data_terminal(group, id);
    if (t == nullptr || out == nullptr)
        return -1;
    out->width = KA_QMZ_LOAD(uint16_t, t, DT, frame_descriptor.width);
    out->height = KA_QMZ_LOAD(uint16_t, t, DT, frame_descriptor.height);
    return 0;
}

int32_t ka_qmz_program_control_init_fill_frame_desc(ka_qmz_program_control_init_frame_desc *out,
                                                    ka_qmz_process_group *group, uint32_t terminal_id,
                                                    uint32_t fragment)
{
    ka_qmz_terminal *t = data_terminal(group, terminal_id);
    const ka_qmz_fragment_descriptor *f = ka_qmz_data_terminal_get_fragment(t, fragment);
    if (f == nullptr || out == nullptr)
        return -1;
    const ka_qmz_frame_descriptor frame = load<ka_qmz_frame_descriptor>(t, offsetof(DT, frame_descriptor));
    const ka_qmz_fragment_descriptor record = load<ka_qmz_fragment_descriptor>(f, 0);
    out->frame_format = frame.frame_format_type;
    out->plane_count = frame.plane_count;
    out->plane_offsets[0] = frame.plane_offsets[0];
    out->plane_offsets[1] = frame.plane_offsets[1];
    out->stride = frame.stride;
    out->fragment_width = record.width;
    out->fragment_height = record.height;
    out->format_bytes[0] = frame.frame_attribute;
    out->format_bytes[1] = frame.bits_per_pixel;
    out->format_bytes[2] = frame.backend_attribute;
    out->frame_base = KA_QMZ_PROGRAM_CONTROL_INIT_FRAME_BASE;
    out->fragment_column = record.x;
    out->fragment_line = record.y;
    out->zero_word = 0;
    out->connection_type = KA_QMZ_LOAD(uint32_t, t, DT, connection_type);
    out->link_id = KA_QMZ_LOAD(uint8_t, t, DT, link_id);
    out->line_value = KA_QMZ_LOAD(uint16_t, t, DT, line_attribute);
    return 0;
}

int32_t ka_qmz_program_control_init_fill_terminal_desc(ka_qmz_program_control_init_terminal_desc *out,
                                                       ka_qmz_process_group *group, uint32_t terminal_id, uint32_t n,
                                                       uint16_t fragment)
{
    ka_qmz_terminal *t = ka_qmz_program_control_init_find_terminal_by_id(group, terminal_id);
    if (out == nullptr || !ka_qmz_terminal_is_spatial_param(t) || ka_qmz_terminal_get_size(t) < sizeof(ST) ||
        n > KA_QMZ_PROGRAM_CONTROL_INIT_TERMINAL_DESC_RECORDS ||
        fragment >= ka_qmz_process_group_get_fragment_count(group))
        return -1;
    // The terminal's entry getters keep every record inside the terminal's own size.
    const void *entry = ka_qmz_process_group_get_terminal_entry(t, fragment);
    if (entry == nullptr)
        return -1;
    const ka_qmz_spatial_section_entry *records[KA_QMZ_PROGRAM_CONTROL_INIT_TERMINAL_DESC_RECORDS] = {};
    for (uint32_t i = 0; i < n; ++i)
        if ((records[i] = ka_qmz_process_group_get_terminal_info(t, i)) == nullptr)
            return -1;
    out->base = KA_QMZ_PROGRAM_CONTROL_INIT_FRAME_BASE;
    out->dimensions[0] = KA_QMZ_LOAD(uint16_t, t, ST, dimension_a);
    out->dimensions[1] = KA_QMZ_LOAD(uint16_t, t, ST, dimension_b);
    for (uint32_t i = 0; i < 4; ++i)
        out->fragment[i] = load<uint16_t>(entry, 2 * i);
    for (uint32_t i = 0; i < n; ++i)
        for (uint32_t w = 0; w < 3; ++w)
            out->records[i][w] = load<uint32_t>(records[i], 4 * w);
    return 0;
}

uint32_t ka_qmz_program_control_init_part_units(uint16_t length, uint32_t maximum)
{
    if (maximum == 0)
        return 0;
    const uint32_t parts = static_cast<uint32_t>((uint64_t{length} + maximum - 1) / maximum);
    if (parts == 0)
        return 0;
    const uint32_t part = (length + parts - 1) / parts;
    return (part + 31) / 32;
}
