// What the streaming groups 185 and 187 hand the same modules: fixed plane layouts, the dual-bank devices' layout
// sized by a frame's fragment width, their one-item lists and the control-device bank devices' plane tables.
#pragma once

#include "pgc/program_control_init_ctrlbank.h"
#include "pgc/program_control_init_devices.h"
#include "pgc/program_control_init_lookups.h"
#include "pgc/program_control_init_planes.h"
#include "pgc/program_control_init_walker.h"

#include <cstdint>

// Slot count and the first two planes; the other planes empty.
ka_qmz_program_control_init_plane_layout ka_qmz_program_control_init_stream_plane_layout(
    uint32_t slots, const ka_qmz_program_control_init_plane_entry &first,
    const ka_qmz_program_control_init_plane_entry &second = {53, 0, 0, 0, 0, 0, 0, 0});

// Memory kind 12 at Offset, three slots of 2 x u by u units of 2 lines, u the part units of the terminal's
// fragment width (at most Maximum).
template <uint32_t Terminal, uint32_t Maximum, uint32_t Offset>
int32_t ka_qmz_program_control_init_dualbank_units_layout(ka_qmz_program_control_init_plane_layout *out,
                                                          const ka_qmz_program_control_init_walk &walk)
{
    ka_qmz_program_control_init_frame_desc frame{};
    const int32_t filled = ka_qmz_program_control_init_walk_frame(&frame, walk, Terminal);
    if (filled != 0)
        return filled;
    const uint32_t u = ka_qmz_program_control_init_part_units(static_cast<uint16_t>(frame.fragment_width), Maximum);
    *out = ka_qmz_program_control_init_stream_plane_layout(3, {53, Offset, 12, 2 * u, u, 2, u, 2 * u});
    return 0;
}

inline constexpr uint32_t KA_QMZ_PROGRAM_CONTROL_INIT_SHORT_ITEMS[1] = {4};
inline constexpr uint32_t KA_QMZ_PROGRAM_CONTROL_INIT_FULL_ITEMS[1] = {2};

// The plane tables of the control-device bank devices 42, 43 and 44.
extern const ka_qmz_program_control_init_ctrlbank_planes ka_qmz_program_control_init_stream_planes_42;
extern const ka_qmz_program_control_init_ctrlbank_planes ka_qmz_program_control_init_stream_planes_43;
extern const ka_qmz_program_control_init_ctrlbank_planes ka_qmz_program_control_init_stream_planes_44;
