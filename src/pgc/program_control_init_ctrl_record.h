// The control device of the streaming groups' plain fixed-function devices, sized by the fragment width and
// height of a user-parameter record rather than by a terminal.
#pragma once

#include "pgc/program_control_init_walker.h"

#include <cstdint>

struct ka_qmz_program_control_init_ctrl_record_args
{
    uint8_t device;
    uint32_t record_key; // section 0 of the fragment
    bool info_at_layout; // else the device info is set once the device is encoded
    uint8_t first_flag;
    uint8_t second_flag;
    bool by_id; // written through the by-number wrapper (its own flags and register id)
    // The record is only looked up, not checked for a zero width or height: such a device is sized 0.
    bool lookup_only = false;
};
extern const ka_qmz_program_control_init_module ka_qmz_program_control_init_ctrl_record_module;
// Width | height << 16 of the walk's fragment record of the key (section 0); 1 when it is missing, shorter than
// the two fields or either is 0, so that no device is sized 0.
int32_t ka_qmz_program_control_init_record_packed_size(const ka_qmz_program_control_init_walk &walk, uint32_t key,
                                                       uint32_t *packed);
// The module's prepare, row and step, for a program that puts the device behind or before another.
int32_t ka_qmz_program_control_init_ctrl_record_prepare(ka_qmz_program_control_init_walk &walk);
void ka_qmz_program_control_init_ctrl_record_rule(const ka_qmz_program_control_init_section_row &row,
                                                  const ka_qmz_program_control_init_walk &walk,
                                                  ka_qmz_program_control_init_section_sink &sink);
int32_t ka_qmz_program_control_init_ctrl_record_step(ka_qmz_program_control_init_walk &walk,
                                                     const ka_qmz_program_control_init_cursor &sub);
