// What groups 182 and 183 hand the same modules: the control devices' arguments, the spatial-parameter
// instances, the input and output devices' port values and the output layout.
#pragma once

#include "pgc/program_control_init_ctrl_device.h"
#include "pgc/program_control_init_in1p.h"
#include "pgc/program_control_init_in3p.h"
#include "pgc/program_control_init_out2p.h"
#include "pgc/program_control_init_out3p.h"
#include "pgc/program_control_init_sp1.h"
#include "pgc/program_control_init_spt.h"

#include <cstdint>

// Control device `device` sized by input terminal 3, with its register id.
constexpr ka_qmz_program_control_init_ctrl_device_args ka_qmz_program_control_init_fixed_ctrl(uint8_t device,
                                                                                              uint8_t first_flag,
                                                                                              uint8_t second_flag)
{
    return {3, device, first_flag, second_flag, 0x119000, (uint32_t{device} * 64 + 4) << 20};
}

inline constexpr uint64_t ka_qmz_program_control_init_format_bit(uint32_t format, uint32_t base = 0)
{
    return uint64_t{1} << (format - base);
}

// Memory kind 5 at 74,752, three slots: planes of 128 x 64 x 2, 32 x 32 x 1 and 32 x 32 x 1.
const ka_qmz_program_control_init_plane_layout *ka_qmz_program_control_init_fixed_output_layout();

inline constexpr ka_qmz_program_control_init_in3p_args KA_QMZ_PROGRAM_CONTROL_INIT_FIXED_IN3P{3, {1, 2, 3}};
inline constexpr ka_qmz_program_control_init_in1p_args KA_QMZ_PROGRAM_CONTROL_INIT_FIXED_IN1P{3, 1};
inline constexpr ka_qmz_program_control_init_out2p_args KA_QMZ_PROGRAM_CONTROL_INIT_FIXED_OUT2P{4, 12};
inline constexpr ka_qmz_program_control_init_sp1_args KA_QMZ_PROGRAM_CONTROL_INIT_FIXED_SP1{5};
// Instance i full, instance i short, for i = 0, 1, 2.
inline constexpr ka_qmz_program_control_init_spt_args KA_QMZ_PROGRAM_CONTROL_INIT_FIXED_SPT[6] = {
    {6, 0, 1}, {6, 0, 0}, {7, 1, 1}, {7, 1, 0}, {8, 2, 1}, {8, 2, 0}};
extern const ka_qmz_program_control_init_out3p_args ka_qmz_program_control_init_fixed_out3p;
