#include "pgc/program_control_init_stream_format.h"

#include <iterator>

namespace
{

struct format_row
{
    uint32_t id;
    uint32_t kind;
    uint32_t packed;
};

constexpr format_row kFormats[] = {
    {3, 0, 0},  {4, 1, 0},  {5, 2, 0},   {7, 2, 1},   {8, 3, 0},  {11, 6, 0}, {12, 7, 0},  {14, 5, 0},  {24, 4, 0},
    {49, 9, 0}, {50, 8, 0}, {51, 11, 0}, {52, 10, 0}, {53, 9, 1}, {54, 8, 1}, {55, 11, 1}, {56, 10, 1},
};

constexpr uint32_t kLastKind = 11;

uint32_t bytes_per_element(uint32_t bit_depth)
{
    return (bit_depth + 7) / 8;
}

// Kinds 2, 3 and 8 to 11 halve the lines of plane 1 only.
bool halves_lines_only(uint32_t kind)
{
    return kind == 2 || kind == 3 || (kind >= 8 && kind <= kLastKind);
}

} // namespace

void ka_qmz_program_control_init_decode_format_kind(uint32_t frame_format, uint32_t *format_kind, uint32_t *packed_flag)
{
    *format_kind = 0;
    *packed_flag = 0;
    for (const format_row &row : kFormats)
    {
        if (row.id == frame_format)
        {
            *format_kind = row.kind;
            *packed_flag = row.packed;
            return;
        }
    }
}

uint32_t ka_qmz_program_control_init_plane_lines(uint32_t lines, uint32_t format_kind, uint32_t plane)
{
    const uint32_t p = plane != 0 ? 1 : 0;
    if (format_kind <= 1 || halves_lines_only(format_kind))
        return lines >> p;
    switch (format_kind)
    {
    case 4:
        return (lines >> 1) * 3;
    case 5:
    case 6:
    case 7:
        return lines;
    default:
        return 0;
    }
}

uint32_t ka_qmz_program_control_init_plane_elements(uint32_t elements, uint32_t format_kind, uint32_t plane)
{
    const uint32_t p = plane != 0 ? 1 : 0;
    if (format_kind <= 1)
        return elements >> p;
    if (halves_lines_only(format_kind) || format_kind == 4 || format_kind == 6 || format_kind == 7)
        return elements;
    if (format_kind == 5)
        return elements * 2;
    return 0;
}

uint32_t ka_qmz_program_control_init_block_lines(uint32_t format_kind, uint32_t plane)
{
    const uint32_t lines = (format_kind >= 5 && format_kind <= 7) ? 33 : 32;
    return ka_qmz_program_control_init_plane_lines(lines, format_kind, plane);
}

uint32_t ka_qmz_program_control_init_block_elements(uint32_t format_kind, uint32_t plane)
{
    return ka_qmz_program_control_init_plane_elements(128, format_kind, plane);
}

uint32_t ka_qmz_program_control_init_block_bytes(uint32_t format_kind, uint32_t bit_depth, uint32_t plane)
{
    return ka_qmz_program_control_init_block_lines(format_kind, plane) * bytes_per_element(bit_depth) *
           ka_qmz_program_control_init_block_elements(format_kind, plane);
}

uint32_t ka_qmz_program_control_init_copy_offset(uint32_t format_kind, uint32_t bit_depth, uint32_t plane,
                                                 uint32_t copy)
{
    const uint32_t block0 = ka_qmz_program_control_init_block_bytes(format_kind, bit_depth, 0);
    const uint32_t block1 = ka_qmz_program_control_init_block_bytes(format_kind, bit_depth, 1);
    switch (plane)
    {
    case 0:
        return copy * block0;
    case 1:
        return 2 * block0 + copy * block1;
    case 2:
        return 2 * block0 + (copy + 2) * block1;
    default:
        return 0;
    }
}

uint32_t ka_qmz_program_control_init_calc_line_stride(uint32_t format_kind, uint32_t packed_flag, uint32_t bit_depth,
                                                      uint32_t half, uint32_t instance)
{
    const uint32_t line = bytes_per_element(bit_depth) * 128;
    if (format_kind <= 1 || format_kind > kLastKind)
        return half != 0 ? line / 2 : line;
    if (halves_lines_only(format_kind))
    {
        if (packed_flag == 0)
            return line;
        const uint32_t packed = instance == 1 ? 256 : 512;
        return half != 0 ? packed / 2 : packed;
    }
    if (format_kind == 5)
        return half != 0 ? line / 2 : 2 * line;
    return line;
}

uint16_t ka_qmz_program_control_init_make_port_id(uint8_t value)
{
    return static_cast<uint16_t>(value | 0x200);
}

uint32_t ka_qmz_program_control_init_get_fixed_size_24576()
{
    return 24576;
}
