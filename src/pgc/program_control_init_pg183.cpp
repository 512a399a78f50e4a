#include "pgc/program_control_init_pg183.h"

#include "pgc/program_control_init_dev_c.h"
#include "pgc/program_control_init_fixed_groups.h"
#include "pgc/program_control_init_in43.h"
#include "pgc/program_control_init_in44.h"

namespace
{

constexpr ka_qmz_program_control_init_ctrl_device_args kCtrl[9] = {
    ka_qmz_program_control_init_fixed_ctrl(0, 0, 1), ka_qmz_program_control_init_fixed_ctrl(1, 1, 1),
    ka_qmz_program_control_init_fixed_ctrl(2, 1, 1), ka_qmz_program_control_init_fixed_ctrl(5, 1, 1),
    ka_qmz_program_control_init_fixed_ctrl(7, 1, 1), ka_qmz_program_control_init_fixed_ctrl(8, 1, 0),
    ka_qmz_program_control_init_fixed_ctrl(6, 1, 1), ka_qmz_program_control_init_fixed_ctrl(3, 1, 1),
    ka_qmz_program_control_init_fixed_ctrl(4, 1, 1)};

constexpr ka_qmz_program_control_init_in43_args kIn43{3, 1};
constexpr ka_qmz_program_control_init_in44_args kIn44{3, {1, 2, 3, 4}};

// Program 17: program-control device C on output terminal 4, its bands from the record of key 40.
constexpr ka_qmz_program_control_init_bank_triple kTriples[3] = {
    {4, 2, {34, 35, 36}, 9}, {4, 2, {37, 38, 39}, 3}, {4, 2, {40, 41, 42}, 3}};
constexpr ka_qmz_program_control_init_channel_block kBlocks[4] = {
    {4, 5, 3, 13}, {4, 4, 3, 10}, {4, 5, 3, 0}, {4, 4, 3, 13}};
constexpr ka_qmz_program_control_init_bank_block kBanks[3] = {{0, 2, 34, 9}, {0, 2, 37, 3}, {0, 2, 40, 3}};

constexpr ka_qmz_program_control_init_format_test input(uint32_t format)
{
    return {ka_qmz_program_control_init_format_bit(format), 3, 0};
}
constexpr ka_qmz_program_control_init_format_test kOutput3{ka_qmz_program_control_init_format_bit(3), 4, 0};
// 5, 50, 52 and 64, counted from 3 so that 64 fits the mask.
constexpr ka_qmz_program_control_init_format_test kOutputTwoPlane{
    ka_qmz_program_control_init_format_bit(5, 3) | ka_qmz_program_control_init_format_bit(50, 3) |
        ka_qmz_program_control_init_format_bit(52, 3) | ka_qmz_program_control_init_format_bit(64, 3),
    4, 3};

const ka_qmz_program_control_init_module &kCtrlModule = ka_qmz_program_control_init_ctrl_device_module;
const ka_qmz_program_control_init_module &kFull = ka_qmz_program_control_init_spt_full_module;
const ka_qmz_program_control_init_module &kShort = ka_qmz_program_control_init_spt_short_module;
const auto *kSpt = KA_QMZ_PROGRAM_CONTROL_INIT_FIXED_SPT;

const ka_qmz_program_control_init_dev_c_args kDevC{
    4, 40, kTriples, kBlocks, kBanks, ka_qmz_program_control_init_fixed_output_layout(), {12, 13, 14}, 3};

// Program 0 tests its terminal's format before it needs its control-entry list; program 18 needs the list first.
const ka_qmz_program_control_init_group_row kRows[] = {
    {0, input(3), &ka_qmz_program_control_init_in3p_module, &KA_QMZ_PROGRAM_CONTROL_INIT_FIXED_IN3P},
    {0, input(43), &ka_qmz_program_control_init_in43_module, &kIn43},
    {0, input(44), &ka_qmz_program_control_init_in44_module, &kIn44},
    {0, input(47), &ka_qmz_program_control_init_in1p_module, &KA_QMZ_PROGRAM_CONTROL_INIT_FIXED_IN1P},
    {1, {}, &kCtrlModule, &kCtrl[0]},
    {2, {}, &kCtrlModule, &kCtrl[1]},
    {3, {}, &kCtrlModule, &kCtrl[2]},
    {4, {}, &kCtrlModule, &kCtrl[3]},
    {5, {}, &kCtrlModule, &kCtrl[4]},
    {6, {}, &kCtrlModule, &kCtrl[5]},
    {7, {}, &kCtrlModule, &kCtrl[6]},
    {8, {}, &ka_qmz_program_control_init_sp1_module, &KA_QMZ_PROGRAM_CONTROL_INIT_FIXED_SP1},
    {9, {}, &kFull, &kSpt[0]},
    {10, {}, &kShort, &kSpt[1]},
    {11, {}, &kFull, &kSpt[2]},
    {12, {}, &kShort, &kSpt[3]},
    {13, {}, &kFull, &kSpt[4]},
    {14, {}, &kShort, &kSpt[5]},
    {15, {}, &kCtrlModule, &kCtrl[7]},
    {16, {}, &kCtrlModule, &kCtrl[8]},
    {17, {}, &ka_qmz_program_control_init_dev_c_module, &kDevC},
    {18, kOutput3, &ka_qmz_program_control_init_out3p_module, &ka_qmz_program_control_init_fixed_out3p, true},
    {18, kOutputTwoPlane, &ka_qmz_program_control_init_out2p_module, &KA_QMZ_PROGRAM_CONTROL_INIT_FIXED_OUT2P, true},
};

} // namespace

const ka_qmz_program_control_init_group ka_qmz_program_control_init_pg183_group = {
    kRows, static_cast<uint16_t>(sizeof kRows / sizeof kRows[0]), false, nullptr};

uint32_t ka_qmz_program_control_init_pg183_init_sections(ka_qmz_process_group *group, ka_qmz_terminal *terminal,
                                                         uint32_t *total)
{
    return static_cast<uint32_t>(ka_qmz_program_control_init_group_init_sections(
        ka_qmz_program_control_init_pg183_group, group, terminal, total));
}

uint32_t ka_qmz_program_control_init_pg183_get_size(ka_qmz_process_group *group, uint32_t *size)
{
    return static_cast<uint32_t>(
        ka_qmz_program_control_init_group_get_size(ka_qmz_program_control_init_pg183_group, group, size));
}

uint32_t ka_qmz_program_control_init_pg183_encode_fragment(ka_qmz_process_group *group, const void *user_params,
                                                           void *fragment_block, uint16_t fragment)
{
    return static_cast<uint32_t>(ka_qmz_program_control_init_group_encode_fragment(
        ka_qmz_program_control_init_pg183_group, group, user_params, fragment_block, fragment));
}
