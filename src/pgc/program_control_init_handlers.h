// The handler table of the fixed-function program groups: for each program-group id, the encoder that lays out
// and fills its program-control-init payload.
#pragma once

#include "psys/psys_program_control_init.h"

#include <cstdint>

inline constexpr uint32_t ka_qmz_program_control_init_handler_count = 9;

// Nine entries in id order, the last all zero.
extern const ka_qmz_program_control_init_handler
    ka_qmz_program_control_init_handlers[ka_qmz_program_control_init_handler_count];

// Hands the table to the PSYS host library's walkers; called once before the first process group is set up.
void ka_qmz_program_control_init_register_handlers();
