#include "psys/psys_terminal.h"

#include "psys/psys_bytes.h"
#include "psys/psys_manifest.h"
#include "psys/psys_process_group.h"
#include "psys/psys_program_control_init.h"

using namespace ka_qmz_bytes;

namespace
{

using T = ka_qmz_terminal;
using DT = ka_qmz_data_terminal;
using PT = ka_qmz_param_terminal;

constexpr uint32_t kMaxRecordOffset = 32768;

uint32_t type_of(const T *t)
{
    return t == nullptr ? KA_QMZ_N_TERMINAL_TYPES : KA_QMZ_LOAD(uint32_t, t, T, type);
}

uint16_t size_of(const T *t)
{
    return t == nullptr ? 0 : KA_QMZ_LOAD(uint16_t, t, T, size);
}

bool is_data_type(uint32_t type)
{
    return type < 2;
}

// Kinds that carry a buffer reference at 24 and 28.
bool has_buffer_reference(uint32_t type)
{
    return (type >= KA_QMZ_TERMINAL_TYPE_PARAM_CACHED_IN && type <= KA_QMZ_TERMINAL_TYPE_PARAM_SPATIAL_OUT) ||
           type == KA_QMZ_TERMINAL_TYPE_PROGRAM || type == KA_QMZ_TERMINAL_TYPE_PROGRAM_CONTROL_INIT;
}

bool is_input_type(uint32_t type)
{
    switch (type)
    {
    case 0:
    case 2:
    case 3:
    case 5:
    case 7:
    case 9:
    case 11:
    case 12:
        return true;
    default:
        return false;
    }
}

// Entry of width bytes at the offset held in the u16 at offset_field plus index entries, or null when it would
// leave the terminal.
template <typename E> E *entry_at(T *t, size_t offset_field, uint64_t index, size_t width = sizeof(E))
{
    if (t == nullptr)
        return nullptr;
    const uint64_t start = load<uint16_t>(t, offset_field) + index * width;
    if (start < sizeof(T) || start + width > size_of(t))
        return nullptr;
    return at<E>(t, start);
}

uint16_t group_fragment_count(const T *t)
{
    const ka_qmz_process_group *group = ka_qmz_terminal_get_parent(t);
    return group == nullptr ? 0 : ka_qmz_process_group_get_fragment_count(group);
}

struct plane_layout
{
    uint32_t count;
    uint32_t offsets[4];
};

plane_layout planes_of(uint32_t format, uint32_t height, uint32_t stride)
{
    const uint32_t hs = height * stride;
    const uint32_t quarter = ((stride >> 1) * height) >> 1;
    switch (format)
    {
    case 3:
    case 4:
        return {3, {0, hs, hs + quarter, 0}};
    case 5:
    case 8:
    case 11:
    case 12:
    case 49:
    case 50:
    case 51:
    case 52:
    case 64:
        return {2, {0, hs, 0, 0}};
    case 7:
    case 53:
    case 54:
    case 55:
    case 56:
        return {2, {0, ((height + 31u) & ~31u) * stride, 0, 0}};
    case 15:
    case 18:
    case 46:
        return {3, {0, hs, 2 * hs, 0}};
    case 44:
        return {4, {0, quarter, 2 * quarter, 3 * quarter}};
    default:
        return {1, {0, 0, 0, 0}};
    }
}

// Fills the sections of a cached parameter or program terminal from the manifest's sections; returns their sum.
uint32_t fill_sections(T *t, const ka_qmz_terminal_manifest *m, uint32_t count, bool program)
{
    uint32_t sum = 0;
    for (uint32_t s = 0; s < count; ++s)
    {
        const ka_qmz_manifest_section *section = program ? ka_qmz_program_terminal_manifest_get_section(m, s)
                                                         : ka_qmz_param_terminal_manifest_get_section(m, s);
        ka_qmz_param_section *out = entry_at<ka_qmz_param_section>(t, offsetof(PT, section_offset), s);
        if (section == nullptr || out == nullptr)
            break;
        const uint16_t size = ka_qmz_manifest_section_get_memory_size(section);
        store<ka_qmz_param_section>(out, 0, ka_qmz_param_section{sum, size});
        sum += size;
    }
    return sum;
}

int32_t init_header(T *t, uint16_t offset, uint16_t size, uint32_t type, uint32_t fixed)
{
    if (t == nullptr)
        return -14;
    if (offset > kMaxRecordOffset || size < fixed)
        return -22;
    KA_QMZ_STORE(uint32_t, t, T, type, type);
    KA_QMZ_STORE(int16_t, t, T, parent_offset, -static_cast<int32_t>(offset));
    KA_QMZ_STORE(uint16_t, t, T, size, size);
    return 0;
}

} // namespace

uint32_t ka_qmz_terminal_compute_size(const ka_qmz_terminal_manifest *manifest, const ka_qmz_program_group_param *block)
{
    if (manifest == nullptr || block == nullptr)
        return 0;
    const uint32_t f = ka_qmz_program_group_param_get_fragment_count(block);
    const uint32_t type = ka_qmz_terminal_manifest_get_type(manifest);
    switch (type)
    {
    case KA_QMZ_TERMINAL_TYPE_DATA_IN:
    case KA_QMZ_TERMINAL_TYPE_DATA_OUT:
        return 16 * (f + 9);
    case KA_QMZ_TERMINAL_TYPE_PARAM_CACHED_IN:
        return ka_qmz_param_terminal_compute_size(ka_qmz_param_terminal_manifest_get_section_count(manifest));
    case KA_QMZ_TERMINAL_TYPE_PARAM_CACHED_OUT:
        return ka_qmz_param_out_terminal_compute_size(ka_qmz_param_terminal_manifest_get_section_count(manifest), f);
    case KA_QMZ_TERMINAL_TYPE_PROGRAM:
        return 40 + 8 * (ka_qmz_program_terminal_manifest_get_section_count(manifest) +
                         3 * ka_qmz_program_terminal_manifest_get_kernel_fragment_count(manifest) * f +
                         ka_qmz_program_terminal_manifest_get_extra_count(manifest) * f);
    case KA_QMZ_TERMINAL_TYPE_PARAM_SPATIAL_IN:
    case KA_QMZ_TERMINAL_TYPE_PARAM_SPATIAL_OUT:
        return ka_qmz_spatial_param_terminal_compute_size(
            ka_qmz_spatial_param_terminal_manifest_get_section_count(manifest), f);
    case KA_QMZ_TERMINAL_TYPE_PROGRAM_CONTROL_INIT:
        return ka_qmz_program_control_init_compute_size(manifest, ka_qmz_terminal_manifest_get_parent(manifest),
                                                        ka_qmz_program_group_param_get_kernel_bitmap(block));
    default:
        return 0;
    }
}

ka_qmz_terminal *ka_qmz_terminal_create(void *memory, const ka_qmz_terminal_manifest *manifest,
                                        const ka_qmz_terminal_param *param, ka_qmz_kernel_bitmap group_kernels)
{
    const ka_qmz_program_group_param *block = ka_qmz_terminal_param_get_parent(param);
    if (memory == nullptr || manifest == nullptr || block == nullptr)
        return nullptr;
    T *t = static_cast<T *>(memory);
    const uint32_t f = ka_qmz_program_group_param_get_fragment_count(block);
    const uint32_t size = ka_qmz_terminal_compute_size(manifest, block);
    // The size field is 16 bits wide; a larger terminal would be laid out over its neighbours.
    if (size > 0xFFFF)
        return nullptr;
    const uint32_t type = ka_qmz_terminal_manifest_get_type(manifest);
    KA_QMZ_STORE(uint16_t, t, T, size, size);
    KA_QMZ_STORE(uint32_t, t, T, type, type);
    KA_QMZ_STORE(uint8_t, t, T, id, ka_qmz_terminal_manifest_get_id(manifest));

    if (is_data_type(type))
    {
        if (size < sizeof(DT))
            return t;
        KA_QMZ_STORE(uint32_t, t, DT, frame.buffer, 0);
        KA_QMZ_STORE(uint32_t, t, DT, frame.state, 0);
        const ka_qmz_kernel_bitmap enabled =
            ka_qmz_kernel_bitmap_intersection(ka_qmz_data_terminal_manifest_get_kernel_bitmap(manifest), group_kernels);
        const int32_t kernel = ka_qmz_kernel_bitmap_single_index(enabled);
        if (kernel < 0)
            return t;
        const ka_qmz_terminal_param p = load<ka_qmz_terminal_param>(param, 0);
        KA_QMZ_STORE(uint8_t, t, DT, kernel_id, kernel);
        KA_QMZ_STORE(uint16_t, t, DT, fragment_descriptor_offset, sizeof(DT));
        KA_QMZ_STORE(uint32_t, t, DT, frame_descriptor.frame_format_type, p.frame_format_type);
        KA_QMZ_STORE(uint16_t, t, DT, frame_descriptor.width, p.frame_width);
        KA_QMZ_STORE(uint16_t, t, DT, frame_descriptor.height, p.frame_height);
        KA_QMZ_STORE(uint32_t, t, DT, frame_descriptor.stride, p.stride);
        KA_QMZ_STORE(uint8_t, t, DT, frame_descriptor.frame_attribute, p.frame_attribute);
        KA_QMZ_STORE(uint8_t, t, DT, frame_descriptor.bits_per_pixel, p.bits_per_pixel);
        const plane_layout planes = planes_of(p.frame_format_type, p.frame_height, p.stride);
        KA_QMZ_STORE(uint32_t, t, DT, frame_descriptor.plane_count, planes.count);
        for (uint32_t i = 0; i < 4; ++i)
            store<uint32_t>(t, offsetof(DT, frame_descriptor.plane_offsets) + 4 * i, planes.offsets[i]);
        if (f != 0)
        {
            ka_qmz_fragment_descriptor d = load<ka_qmz_fragment_descriptor>(t, sizeof(DT));
            d.width = p.fragment_width;
            d.height = p.fragment_height;
            d.x = p.fragment_x;
            d.y = p.fragment_y;
            d.line_offset = p.line_offset;
            store<ka_qmz_fragment_descriptor>(t, sizeof(DT), d);
        }
        KA_QMZ_STORE(uint16_t, t, DT, line_attribute, p.frame_height);
        return t;
    }
    if (!has_buffer_reference(type) || size < sizeof(PT))
        return t;
    KA_QMZ_STORE(uint32_t, t, PT, buffer, 0);

    if (type == KA_QMZ_TERMINAL_TYPE_PARAM_CACHED_IN || type == KA_QMZ_TERMINAL_TYPE_PARAM_CACHED_OUT)
    {
        KA_QMZ_STORE(uint16_t, t, PT, section_offset, sizeof(PT));
        fill_sections(t, manifest, ka_qmz_param_terminal_manifest_get_section_count(manifest), false);
    }
    else if (type == KA_QMZ_TERMINAL_TYPE_PROGRAM)
    {
        const uint32_t k = ka_qmz_program_terminal_manifest_get_kernel_fragment_count(manifest);
        KA_QMZ_STORE(uint16_t, t, ka_qmz_program_terminal, fragment_descriptor_offset, sizeof(PT));
        KA_QMZ_STORE(uint16_t, t, ka_qmz_program_terminal, section_offset, sizeof(PT) + 24 * k * f);
        const uint32_t sum =
            fill_sections(t, manifest, ka_qmz_program_terminal_manifest_get_section_count(manifest), true);
        KA_QMZ_STORE(uint32_t, t, ka_qmz_program_terminal, payload_size, sum);
    }
    else if (type == KA_QMZ_TERMINAL_TYPE_PARAM_SPATIAL_IN || type == KA_QMZ_TERMINAL_TYPE_PARAM_SPATIAL_OUT)
    {
        using ST = ka_qmz_spatial_param_terminal;
        if (size < sizeof(ST))
            return t;
        KA_QMZ_STORE(uint16_t, t, ST, section_entry_offset, (f + 6) * 8);
        KA_QMZ_STORE(uint16_t, t, ST, fragment_entry_offset, sizeof(ST));
        KA_QMZ_STORE(uint32_t, t, ST, kernel_id, ka_qmz_spatial_param_terminal_manifest_get_kernel_id(manifest));
    }
    else if (type == KA_QMZ_TERMINAL_TYPE_PROGRAM_CONTROL_INIT)
    {
        ka_qmz_program_control_init_fill(t, manifest, ka_qmz_terminal_manifest_get_parent(manifest),
                                         ka_qmz_program_group_param_get_kernel_bitmap(block));
    }
    return t;
}

uint32_t ka_qmz_terminal_get_type(const ka_qmz_terminal *terminal)
{
    return type_of(terminal);
}

int32_t ka_qmz_terminal_set_type(ka_qmz_terminal *terminal, uint32_t type)
{
    if (terminal == nullptr)
        return -1;
    KA_QMZ_STORE(uint32_t, terminal, T, type, type);
    return 0;
}

bool ka_qmz_terminal_is_data(const ka_qmz_terminal *terminal)
{
    return terminal != nullptr && is_data_type(type_of(terminal));
}

bool ka_qmz_terminal_is_input(const ka_qmz_terminal *terminal)
{
    return terminal != nullptr && is_input_type(type_of(terminal));
}

bool ka_qmz_terminal_is_cached_param(const ka_qmz_terminal *terminal)
{
    const uint32_t type = type_of(terminal);
    return type == KA_QMZ_TERMINAL_TYPE_PARAM_CACHED_IN || type == KA_QMZ_TERMINAL_TYPE_PARAM_CACHED_OUT;
}

bool ka_qmz_terminal_is_spatial_param(const ka_qmz_terminal *terminal)
{
    const uint32_t type = type_of(terminal);
    return type == KA_QMZ_TERMINAL_TYPE_PARAM_SPATIAL_IN || type == KA_QMZ_TERMINAL_TYPE_PARAM_SPATIAL_OUT;
}

bool ka_qmz_terminal_is_sliced_param(const ka_qmz_terminal *terminal)
{
    const uint32_t type = type_of(terminal);
    return type == KA_QMZ_TERMINAL_TYPE_PARAM_SLICED_IN || type == KA_QMZ_TERMINAL_TYPE_PARAM_SLICED_OUT;
}

bool ka_qmz_terminal_is_program(const ka_qmz_terminal *terminal)
{
    return type_of(terminal) == KA_QMZ_TERMINAL_TYPE_PROGRAM;
}

bool ka_qmz_terminal_is_program_control_init(const ka_qmz_terminal *terminal)
{
    return type_of(terminal) == KA_QMZ_TERMINAL_TYPE_PROGRAM_CONTROL_INIT;
}

uint16_t ka_qmz_terminal_get_size(const ka_qmz_terminal *terminal)
{
    return size_of(terminal);
}

uint16_t ka_qmz_terminal_get_manifest_index(const ka_qmz_terminal *terminal)
{
    return terminal == nullptr ? 0xFFFF : KA_QMZ_LOAD(uint16_t, terminal, T, manifest_index);
}

int32_t ka_qmz_terminal_set_manifest_index(ka_qmz_terminal *terminal, uint16_t index)
{
    if (terminal == nullptr)
        return -1;
    KA_QMZ_STORE(uint16_t, terminal, T, manifest_index, index);
    return 0;
}

uint8_t ka_qmz_terminal_get_id(const ka_qmz_terminal *terminal)
{
    return terminal == nullptr ? 0 : KA_QMZ_LOAD(uint8_t, terminal, T, id);
}

int32_t ka_qmz_terminal_set_parent(ka_qmz_terminal *terminal, const ka_qmz_process_group *group)
{
    if (terminal == nullptr || group == nullptr)
        return -1;
    const ptrdiff_t offset = bytes(group) - bytes(terminal);
    if (offset < -static_cast<ptrdiff_t>(kMaxRecordOffset) || offset > 0)
        return -1;
    KA_QMZ_STORE(int16_t, terminal, T, parent_offset, offset);
    return 0;
}

ka_qmz_process_group *ka_qmz_terminal_get_parent(const ka_qmz_terminal *terminal)
{
    if (terminal == nullptr)
        return nullptr;
    const int16_t offset = KA_QMZ_LOAD(int16_t, terminal, T, parent_offset);
    if (offset == 0)
        return nullptr;
    return reinterpret_cast<ka_qmz_process_group *>(const_cast<uint8_t *>(bytes(terminal)) + offset);
}

uint32_t ka_qmz_terminal_get_buffer(const ka_qmz_terminal *terminal)
{
    const uint32_t type = type_of(terminal);
    if (is_data_type(type))
        return KA_QMZ_LOAD(uint32_t, terminal, DT, frame.buffer);
    if (has_buffer_reference(type))
        return KA_QMZ_LOAD(uint32_t, terminal, PT, buffer);
    return 0;
}

int32_t ka_qmz_terminal_set_buffer(ka_qmz_terminal *terminal, uint32_t buffer)
{
    const uint32_t type = type_of(terminal);
    if (is_data_type(type))
        KA_QMZ_STORE(uint32_t, terminal, DT, frame.buffer, buffer);
    else if (has_buffer_reference(type))
        KA_QMZ_STORE(uint32_t, terminal, PT, buffer, buffer);
    else
        return -1;
    return 0;
}

int32_t ka_qmz_terminal_get_buffer_index(const ka_qmz_terminal *terminal)
{
    const uint32_t type = type_of(terminal);
    if (is_data_type(type))
        return static_cast<int32_t>(KA_QMZ_LOAD(uint32_t, terminal, DT, frame.buffer_index));
    if (has_buffer_reference(type))
        return static_cast<int32_t>(KA_QMZ_LOAD(uint32_t, terminal, PT, buffer_index));
    return -1;
}

int32_t ka_qmz_terminal_set_buffer_index(ka_qmz_terminal *terminal, uint32_t index)
{
    const uint32_t type = type_of(terminal);
    if (is_data_type(type))
        KA_QMZ_STORE(uint32_t, terminal, DT, frame.buffer_index, index);
    else if (has_buffer_reference(type))
        KA_QMZ_STORE(uint32_t, terminal, PT, buffer_index, index);
    else
        return -1;
    return 0;
}

uint32_t ka_qmz_terminal_get_word(const ka_qmz_terminal *terminal)
{
    return terminal == nullptr ? 0 : KA_QMZ_LOAD(uint32_t, terminal, T, word);
}

int32_t ka_qmz_terminal_set_word(ka_qmz_terminal *terminal, uint32_t value)
{
    if (terminal == nullptr)
        return -1;
    KA_QMZ_STORE(uint32_t, terminal, T, word, value);
    return 0;
}

ka_qmz_frame *ka_qmz_data_terminal_get_frame(ka_qmz_terminal *terminal)
{
    return ka_qmz_terminal_is_data(terminal) ? at<ka_qmz_frame>(terminal, offsetof(DT, frame)) : nullptr;
}

ka_qmz_frame_descriptor *ka_qmz_data_terminal_get_frame_descriptor(ka_qmz_terminal *terminal)
{
    return ka_qmz_terminal_is_data(terminal) ? at<ka_qmz_frame_descriptor>(terminal, offsetof(DT, frame_descriptor))
                                             : nullptr;
}

ka_qmz_fragment_descriptor *ka_qmz_data_terminal_get_fragment_descriptor(ka_qmz_terminal *terminal, uint32_t index)
{
    if (!ka_qmz_terminal_is_data(terminal) || index >= group_fragment_count(terminal))
        return nullptr;
    return entry_at<ka_qmz_fragment_descriptor>(terminal, offsetof(DT, fragment_descriptor_offset), index);
}

ka_qmz_fragment_descriptor *ka_qmz_data_terminal_get_fragment(ka_qmz_terminal *terminal, uint32_t fragment)
{
    return ka_qmz_data_terminal_get_fragment_descriptor(terminal, fragment);
}

uint8_t ka_qmz_data_terminal_get_kernel_id(const ka_qmz_terminal *terminal)
{
    return ka_qmz_terminal_is_data(terminal) ? KA_QMZ_LOAD(uint8_t, terminal, DT, kernel_id) : 0;
}

int32_t ka_qmz_data_terminal_set_connection_type(ka_qmz_terminal *terminal, uint32_t type)
{
    if (!ka_qmz_terminal_is_data(terminal))
        return -1;
    KA_QMZ_STORE(uint32_t, terminal, DT, connection_type, type);
    return 0;
}

uint32_t ka_qmz_data_terminal_get_connection_type(const ka_qmz_terminal *terminal)
{
    return ka_qmz_terminal_is_data(terminal) ? KA_QMZ_LOAD(uint32_t, terminal, DT, connection_type) : 3;
}

int32_t ka_qmz_data_terminal_set_link_id(ka_qmz_terminal *terminal, uint8_t id)
{
    if (!ka_qmz_terminal_is_data(terminal))
        return -1;
    KA_QMZ_STORE(uint8_t, terminal, DT, link_id, id);
    return 0;
}

uint8_t ka_qmz_data_terminal_get_link_id(const ka_qmz_terminal *terminal)
{
    return ka_qmz_terminal_is_data(terminal) ? KA_QMZ_LOAD(uint8_t, terminal, DT, link_id) : 0;
}

int32_t ka_qmz_data_terminal_set_line_attribute(ka_qmz_terminal *terminal, uint16_t value)
{
    if (!ka_qmz_terminal_is_data(terminal))
        return -1;
    KA_QMZ_STORE(uint16_t, terminal, DT, line_attribute, value);
    return 0;
}

uint16_t ka_qmz_data_terminal_get_line_attribute(const ka_qmz_terminal *terminal)
{
    return ka_qmz_terminal_is_data(terminal) ? KA_QMZ_LOAD(uint16_t, terminal, DT, line_attribute) : 0;
}

int32_t ka_qmz_data_terminal_get_frame_attribute(const ka_qmz_terminal *terminal, uint8_t *value)
{
    if (!ka_qmz_terminal_is_data(terminal) || value == nullptr)
        return -1;
    *value = KA_QMZ_LOAD(uint8_t, terminal, DT, frame_descriptor.backend_attribute);
    return 0;
}

int32_t ka_qmz_data_terminal_set_frame_attribute(ka_qmz_terminal *terminal, uint8_t value)
{
    if (!ka_qmz_terminal_is_data(terminal))
        return -1;
    KA_QMZ_STORE(uint8_t, terminal, DT, frame_descriptor.backend_attribute, value);
    return 0;
}

uint16_t ka_qmz_data_terminal_get_fragment_count(const ka_qmz_terminal *terminal)
{
    return group_fragment_count(terminal);
}

uint32_t ka_qmz_frame_get_state(const ka_qmz_frame *frame)
{
    return frame == nullptr ? 5 : KA_QMZ_LOAD(uint32_t, frame, ka_qmz_frame, state);
}

int32_t ka_qmz_frame_set_state(ka_qmz_frame *frame, uint32_t state)
{
    if (frame == nullptr)
        return -1;
    KA_QMZ_STORE(uint32_t, frame, ka_qmz_frame, state, state);
    return 0;
}

uint32_t ka_qmz_frame_get_buffer(const ka_qmz_frame *frame)
{
    return frame == nullptr ? 0 : KA_QMZ_LOAD(uint32_t, frame, ka_qmz_frame, buffer);
}

int32_t ka_qmz_frame_set_buffer(ka_qmz_frame *frame, uint32_t buffer)
{
    if (frame == nullptr)
        return -1;
    KA_QMZ_STORE(uint32_t, frame, ka_qmz_frame, buffer, buffer);
    return 0;
}

int32_t ka_qmz_frame_get_buffer_index(const ka_qmz_frame *frame)
{
    return frame == nullptr ? -1 : static_cast<int32_t>(KA_QMZ_LOAD(uint32_t, frame, ka_qmz_frame, buffer_index));
}

int32_t ka_qmz_frame_set_buffer_index(ka_qmz_frame *frame, uint32_t index)
{
    if (frame == nullptr)
        return -1;
    KA_QMZ_STORE(uint32_t, frame, ka_qmz_frame, buffer_index, index);
    return 0;
}

uint32_t ka_qmz_frame_get_word(const ka_qmz_frame *frame)
{
    return frame == nullptr ? 2 : KA_QMZ_LOAD(uint32_t, frame, ka_qmz_frame, word);
}

int32_t ka_qmz_frame_set_word(ka_qmz_frame *frame, uint32_t value)
{
    if (frame == nullptr)
        return -1;
    KA_QMZ_STORE(uint32_t, frame, ka_qmz_frame, word, value);
    return 0;
}

ka_qmz_param_section *ka_qmz_param_terminal_get_section(ka_qmz_terminal *terminal, uint32_t index)
{
    return entry_at<ka_qmz_param_section>(terminal, offsetof(PT, section_offset), index);
}

ka_qmz_param_section *ka_qmz_sliced_terminal_get_section(ka_qmz_terminal *terminal, uint32_t fragment, uint32_t section,
                                                         uint32_t count)
{
    return entry_at<ka_qmz_param_section>(terminal, offsetof(PT, section_offset),
                                          static_cast<uint64_t>(fragment) * count + section);
}

ka_qmz_param_section *ka_qmz_spatial_terminal_get_section(ka_qmz_terminal *terminal, uint32_t, uint32_t section,
                                                          uint32_t count)
{
    if (section >= count)
        return nullptr;
    return entry_at<ka_qmz_param_section>(terminal, offsetof(ka_qmz_program_terminal, section_offset), section);
}

ka_qmz_kernel_fragment_descriptor *ka_qmz_terminal_get_fragment_desc(ka_qmz_terminal *terminal, uint32_t fragment,
                                                                     uint32_t entry, uint32_t count)
{
    if (count != 0 && entry >= count)
        return nullptr;
    return entry_at<ka_qmz_kernel_fragment_descriptor>(terminal,
                                                       offsetof(ka_qmz_program_terminal, fragment_descriptor_offset),
                                                       static_cast<uint64_t>(fragment) * count + entry);
}

void *ka_qmz_process_group_get_terminal_entry(ka_qmz_terminal *terminal, uint32_t index)
{
    return entry_at<uint8_t>(terminal, offsetof(ka_qmz_spatial_param_terminal, fragment_entry_offset), index, 8);
}

ka_qmz_spatial_section_entry *ka_qmz_process_group_get_terminal_info(ka_qmz_terminal *terminal, uint32_t index)
{
    return entry_at<ka_qmz_spatial_section_entry>(terminal,
                                                  offsetof(ka_qmz_spatial_param_terminal, section_entry_offset), index);
}

ka_qmz_sliced_fragment_entry *ka_qmz_sliced_param_terminal_get_fragment_entry(ka_qmz_terminal *terminal,
                                                                              uint32_t fragment)
{
    return entry_at<ka_qmz_sliced_fragment_entry>(terminal, offsetof(ka_qmz_sliced_param_terminal, fragment_offset),
                                                  fragment);
}

ka_qmz_param_section *ka_qmz_sliced_param_terminal_get_slice_entry(ka_qmz_terminal *terminal, uint32_t fragment,
                                                                   uint32_t slice, uint32_t section, uint32_t count)
{
    ka_qmz_sliced_fragment_entry *entry = ka_qmz_sliced_param_terminal_get_fragment_entry(terminal, fragment);
    if (entry == nullptr)
        return nullptr;
    const uint64_t start = KA_QMZ_LOAD(uint16_t, entry, ka_qmz_sliced_fragment_entry, slice_table_offset) +
                           (static_cast<uint64_t>(slice) * count + section) * sizeof(ka_qmz_param_section);
    if (start < sizeof(T) || start + sizeof(ka_qmz_param_section) > size_of(terminal))
        return nullptr;
    return at<ka_qmz_param_section>(terminal, start);
}

int32_t ka_qmz_program_terminal_get_descriptor_offset(const ka_qmz_terminal *terminal, uint32_t a, uint32_t b,
                                                      uint32_t c, uint16_t *offset)
{
    if (terminal == nullptr)
    {
        if (offset != nullptr)
            *offset = 0;
        return -14;
    }
    if (offset == nullptr)
        return -14;
    *offset = static_cast<uint16_t>(
        KA_QMZ_LOAD(uint16_t, terminal, ka_qmz_program_terminal, fragment_descriptor_offset) + 24u * a * b + 8u * c);
    return 0;
}

namespace
{
bool value_in_range(uint16_t value, uint16_t low, uint16_t high, bool is_signed)
{
    if (is_signed)
        return static_cast<int16_t>(value) >= static_cast<int16_t>(low) &&
               static_cast<int16_t>(value) <= static_cast<int16_t>(high);
    return value >= low && value <= high;
}
} // namespace

bool ka_qmz_terminal_matches_manifest(const ka_qmz_terminal *terminal, const ka_qmz_terminal_manifest *manifest)
{
    if (terminal == nullptr || manifest == nullptr)
        return false;
    T *t = const_cast<T *>(terminal);
    const uint32_t type = type_of(terminal);
    const uint32_t f = group_fragment_count(terminal);
    switch (type)
    {
    case KA_QMZ_TERMINAL_TYPE_DATA_IN:
    case KA_QMZ_TERMINAL_TYPE_DATA_OUT:
    case KA_QMZ_TERMINAL_TYPE_PARAM_CACHED_IN:
    case KA_QMZ_TERMINAL_TYPE_PARAM_CACHED_OUT:
    case KA_QMZ_TERMINAL_TYPE_PARAM_SPATIAL_IN:
    case KA_QMZ_TERMINAL_TYPE_PARAM_SPATIAL_OUT:
    case KA_QMZ_TERMINAL_TYPE_PROGRAM_CONTROL_INIT:
        return true;
    case KA_QMZ_TERMINAL_TYPE_PARAM_SLICED_IN:
    case KA_QMZ_TERMINAL_TYPE_PARAM_SLICED_OUT: {
        const uint32_t n = ka_qmz_sliced_param_terminal_manifest_get_section_count(manifest);
        for (uint32_t frag = 0; frag < f; ++frag)
        {
            const ka_qmz_sliced_fragment_entry *entry = ka_qmz_sliced_param_terminal_get_fragment_entry(t, frag);
            if (entry == nullptr)
                return false;
            const uint32_t slices = KA_QMZ_LOAD(uint16_t, entry, ka_qmz_sliced_fragment_entry, slice_count);
            for (uint32_t s = 0; s < slices; ++s)
                for (uint32_t c = 0; c < n; ++c)
                {
                    const ka_qmz_param_section *slice = ka_qmz_sliced_param_terminal_get_slice_entry(t, frag, s, c, n);
                    const ka_qmz_manifest_wide_section *limit =
                        ka_qmz_sliced_param_terminal_manifest_get_section(manifest, c);
                    if (slice == nullptr || limit == nullptr ||
                        KA_QMZ_LOAD(uint32_t, slice, ka_qmz_param_section, memory_size) >
                            KA_QMZ_LOAD(uint32_t, limit, ka_qmz_manifest_wide_section, value))
                        return false;
                }
        }
        return true;
    }
    case KA_QMZ_TERMINAL_TYPE_PROGRAM: {
        const uint32_t k = ka_qmz_program_terminal_manifest_get_kernel_fragment_count(manifest);
        for (uint32_t frag = 0; frag < f; ++frag)
            for (uint32_t j = 0; j < k; ++j)
            {
                const ka_qmz_kernel_fragment_descriptor *d = ka_qmz_terminal_get_fragment_desc(t, frag, j, k);
                const ka_qmz_kernel_fragment_manifest_entry *range =
                    ka_qmz_program_terminal_manifest_get_kernel_fragment(manifest, j);
                if (d == nullptr || range == nullptr)
                    return false;
                const auto desc = load<ka_qmz_kernel_fragment_descriptor>(d, 0);
                const auto limits = load<ka_qmz_kernel_fragment_manifest_entry>(range, 0);
                for (uint32_t q = 0; q < 5; ++q)
                {
                    const bool is_signed = q >= 3;
                    const ka_qmz_kernel_fragment_range &r = limits.ranges[q];
                    if (!value_in_range(desc.values[2 * q], r.min_x, r.max_x, is_signed) ||
                        !value_in_range(desc.values[2 * q + 1], r.min_y, r.max_y, is_signed))
                        return false;
                }
            }
        return true;
    }
    default:
        return false;
    }
}

int32_t ka_qmz_param_terminal_init(ka_qmz_terminal *terminal, uint16_t offset, uint16_t size, bool is_input)
{
    const int32_t status = init_header(
        terminal, offset, size, is_input ? KA_QMZ_TERMINAL_TYPE_PARAM_CACHED_IN : KA_QMZ_TERMINAL_TYPE_PARAM_CACHED_OUT,
        sizeof(PT));
    if (status != 0)
        return status;
    KA_QMZ_STORE(uint16_t, terminal, PT, section_offset, sizeof(PT));
    return 0;
}

int32_t ka_qmz_program_terminal_init(ka_qmz_terminal *terminal, uint16_t offset, uint16_t size, uint16_t fragment_count,
                                     uint16_t kernel_fragment_count, uint16_t extra_count)
{
    const int32_t status =
        init_header(terminal, offset, size, KA_QMZ_TERMINAL_TYPE_PROGRAM, sizeof(ka_qmz_program_terminal));
    if (status != 0)
        return status;
    KA_QMZ_STORE(uint16_t, terminal, ka_qmz_program_terminal, fragment_descriptor_offset, sizeof(PT));
    KA_QMZ_STORE(uint16_t, terminal, ka_qmz_program_terminal, section_offset,
                 (3u * fragment_count * kernel_fragment_count + 5u + extra_count) * 8u);
    return 0;
}

int32_t ka_qmz_spatial_param_terminal_init(ka_qmz_terminal *terminal, uint16_t offset, uint16_t size, bool is_input,
                                           uint16_t fragment_count, uint32_t kernel_id)
{
    using ST = ka_qmz_spatial_param_terminal;
    const int32_t status = init_header(
        terminal, offset, size,
        is_input ? KA_QMZ_TERMINAL_TYPE_PARAM_SPATIAL_IN : KA_QMZ_TERMINAL_TYPE_PARAM_SPATIAL_OUT, sizeof(ST));
    if (status != 0)
        return status;
    KA_QMZ_STORE(uint32_t, terminal, ST, kernel_id, kernel_id);
    KA_QMZ_STORE(uint16_t, terminal, ST, fragment_entry_offset, sizeof(ST));
    KA_QMZ_STORE(uint16_t, terminal, ST, section_entry_offset, (fragment_count + 6u) * 8u);
    return 0;
}

int32_t ka_qmz_sliced_param_terminal_init(ka_qmz_terminal *terminal, uint16_t offset, uint16_t size, bool is_input,
                                          uint16_t section_count, const uint32_t *slice_counts, uint16_t fragment_count,
                                          uint32_t value)
{
    using ST = ka_qmz_sliced_param_terminal;
    if (terminal == nullptr)
        return -14;
    if (fragment_count != 0 && slice_counts == nullptr)
        return -22;
    // Every slice table must lie inside the size the owner gave.
    if (fragment_count != 0 &&
        ka_qmz_sliced_param_terminal_compute_size(section_count, slice_counts, fragment_count) > size)
        return -22;
    const int32_t status = init_header(
        terminal, offset, size, is_input ? KA_QMZ_TERMINAL_TYPE_PARAM_SLICED_IN : KA_QMZ_TERMINAL_TYPE_PARAM_SLICED_OUT,
        sizeof(ST));
    if (status != 0)
        return status;
    KA_QMZ_STORE(uint32_t, terminal, ST, value, value);
    KA_QMZ_STORE(uint16_t, terminal, ST, fragment_offset, sizeof(ST));
    uint64_t slices_before = 0;
    for (uint32_t i = 0; i < fragment_count; ++i)
    {
        ka_qmz_sliced_fragment_entry entry{};
        entry.slice_table_offset =
            static_cast<uint16_t>(sizeof(ST) + 8 * (fragment_count + section_count * slices_before));
        entry.slice_count = static_cast<uint16_t>(slice_counts[i]);
        store<ka_qmz_sliced_fragment_entry>(terminal, sizeof(ST) + 8 * i, entry);
        slices_before += slice_counts[i];
    }
    return 0;
}

int32_t ka_qmz_process_group_light_init(ka_qmz_process_group_light *record, uint32_t size, uint16_t terminal_count)
{
    if (record == nullptr)
        return 14;
    KA_QMZ_STORE(uint32_t, record, ka_qmz_process_group_light, size, size);
    KA_QMZ_STORE(uint16_t, record, ka_qmz_process_group_light, terminal_table_offset,
                 sizeof(ka_qmz_process_group_light));
    KA_QMZ_STORE(uint16_t, record, ka_qmz_process_group_light, terminal_count, terminal_count);
    return 0;
}

uint32_t ka_qmz_process_group_light_compute_size(uint16_t terminal_count)
{
    return sizeof(ka_qmz_process_group_light) + align8(2u * terminal_count);
}

uint16_t *ka_qmz_process_group_light_get_terminal_offset(ka_qmz_process_group_light *record, uint32_t index)
{
    if (record == nullptr || index >= KA_QMZ_LOAD(uint16_t, record, ka_qmz_process_group_light, terminal_count))
        return nullptr;
    return at<uint16_t>(record,
                        KA_QMZ_LOAD(uint16_t, record, ka_qmz_process_group_light, terminal_table_offset) + 2u * index);
}

uint32_t ka_qmz_param_terminal_compute_size(uint32_t section_count)
{
    return 40 + 8 * section_count;
}

uint32_t ka_qmz_param_out_terminal_compute_size(uint32_t section_count, uint32_t fragment_count)
{
    return 40 + 8 * section_count * fragment_count;
}

uint32_t ka_qmz_program_terminal_compute_size(uint32_t fragment_count, uint32_t section_count,
                                              uint32_t kernel_fragment_count, uint32_t extra_count)
{
    return 40 + 8 * (section_count + 3 * fragment_count * kernel_fragment_count + extra_count);
}

uint32_t ka_qmz_spatial_param_terminal_compute_size(uint32_t section_count, uint32_t fragment_count)
{
    return 48 + 16 * section_count + 8 * fragment_count;
}

uint32_t ka_qmz_sliced_param_terminal_compute_size(uint32_t section_count, const uint32_t *slice_counts,
                                                   uint32_t fragment_count)
{
    uint64_t slices = 0;
    for (uint32_t i = 0; slice_counts != nullptr && i < fragment_count; ++i)
        slices += slice_counts[i];
    const uint64_t size = 40 + 8 * (fragment_count + section_count * slices);
    return size > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(size);
}

uint32_t ka_qmz_terminal_list_compute_size(uint8_t count)
{
    return count == 0 ? 0 : 72u + 4u * count;
}

uint32_t ka_qmz_frame_plane_layout(uint32_t frame_format_type, uint32_t height, uint32_t stride, uint32_t offsets[4])
{
    const plane_layout planes = planes_of(frame_format_type, height, stride);
    if (offsets != nullptr)
        for (uint32_t i = 0; i < 4; ++i)
            offsets[i] = planes.offsets[i];
    return planes.count;
}
