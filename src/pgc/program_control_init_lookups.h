// What the device modules read of a process group while they lay out and encode: its terminals by terminal id
// (the terminal's index in the manifest, never its type) and their frame and fragment geometry.
#pragma once

#include "psys/psys_records.h"

#include <cstdint>

// The frame base the DMA geometry adds plane, column and line offsets to.
inline constexpr uint32_t KA_QMZ_PROGRAM_CONTROL_INIT_FRAME_BASE = 0xdeadbeef;
// The format answered for a terminal that is absent or not a data terminal.
inline constexpr uint32_t KA_QMZ_PROGRAM_CONTROL_INIT_NO_FORMAT = 68;
// Records a terminal descriptor holds; the encoders ask for one.
inline constexpr uint32_t KA_QMZ_PROGRAM_CONTROL_INIT_TERMINAL_DESC_RECORDS = 4;

// One data terminal and one fragment, as the DMA templates read them. A record whose frame base is 0 was not
// filled.
struct ka_qmz_program_control_init_frame_desc
{
    uint32_t frame_format;
    uint32_t plane_count;
    uint32_t plane_offsets[4];
    uint32_t stride;
    uint16_t fragment_width;
    uint16_t fragment_height;
    uint8_t format_bytes[3]; // frame attribute, bits per element, format flag
    uint32_t frame_base;
    uint32_t fragment_column;
    uint32_t fragment_line;
    uint32_t zero_word;
    uint32_t connection_type;
    uint8_t link_id;
    uint16_t line_value;
};

// One spatial parameter terminal and one fragment.
struct ka_qmz_program_control_init_terminal_desc
{
    uint32_t base;
    uint16_t dimensions[2];
    uint16_t fragment[4];
    uint32_t records[KA_QMZ_PROGRAM_CONTROL_INIT_TERMINAL_DESC_RECORDS][3];
};

struct ka_qmz_program_control_init_dims
{
    uint16_t width;
    uint16_t height;
};

ka_qmz_terminal *ka_qmz_program_control_init_find_terminal_by_id(ka_qmz_process_group *group, uint32_t id);
bool ka_qmz_program_control_init_has_terminal(ka_qmz_process_group *group, uint32_t id);
// The data terminal's frame format id; 68 when it is absent or not a data terminal.
uint32_t ka_qmz_program_control_init_get_terminal_format(ka_qmz_process_group *group, uint32_t id);
// The data terminal's frame width and height and 0; -1, out untouched, when absent or not a data terminal.
int32_t ka_qmz_program_control_init_get_terminal_dims(ka_qmz_program_control_init_dims *out,
                                                      ka_qmz_process_group *group, uint32_t id);
// 0, or -1 with the record untouched when the terminal is absent, not a data terminal or has no record for the
// fragment. Plane offsets 2 and 3 are left as they are.
int32_t ka_qmz_program_control_init_fill_frame_desc(ka_qmz_program_control_init_frame_desc *out,
                                                    ka_qmz_process_group *group, uint32_t terminal_id,
                                                    uint32_t fragment);
// 0, or -1 with the record untouched when no spatial parameter terminal has the id, or when its record for the
// fragment or its first n records lie outside it, or n exceeds what the record holds.
int32_t ka_qmz_program_control_init_fill_terminal_desc(ka_qmz_program_control_init_terminal_desc *out,
                                                       ka_qmz_process_group *group, uint32_t terminal_id, uint32_t n,
                                                       uint16_t fragment);

// Splits length into ceil(length / maximum) equal parts and gives the part length in 32-element units, rounded
// up; 0 when maximum or the part count is 0.
uint32_t ka_qmz_program_control_init_part_units(uint16_t length, uint32_t maximum);
