#include "pgc/program_control_init_pg182.h"

#include "pgc/program_control_init_fixed_groups.h"

namespace
{

constexpr ka_qmz_program_control_init_ctrl_device_args kCtrl[7] = {
    ka_qmz_program_control_init_fixed_ctrl(0, 0, 1), ka_qmz_program_control_init_fixed_ctrl(5, 1, 1),
    ka_qmz_program_control_init_fixed_ctrl(7, 1, 1), ka_qmz_program_control_init_fixed_ctrl(8, 1, 0),
    ka_qmz_program_control_init_fixed_ctrl(6, 1, 1), ka_qmz_program_control_init_fixed_ctrl(3, 1, 1),
    ka_qmz_program_control_init_fixed_ctrl(4, 1, 1)};

constexpr ka_qmz_program_control_init_format_test kInput3{ka_qmz_program_control_init_format_bit(3), 3, 0};
constexpr ka_qmz_program_control_init_format_test kInput47{ka_qmz_program_control_init_format_bit(47), 3, 0};
constexpr ka_qmz_program_control_init_format_test kOutput3{ka_qmz_program_control_init_format_bit(3), 4, 0};
constexpr ka_qmz_program_control_init_format_test kOutput5{ka_qmz_program_control_init_format_bit(5), 4, 0};

const ka_qmz_program_control_init_module &kCtrlModule = ka_qmz_program_control_init_ctrl_device_module;
const ka_qmz_program_control_init_module &kFull = ka_qmz_program_control_init_spt_full_module;
const ka_qmz_program_control_init_module &kShort = ka_qmz_program_control_init_spt_short_module;
const auto *kSpt = KA_QMZ_PROGRAM_CONTROL_INIT_FIXED_SPT;

// Programs 0 and 15 need their control-entry list before their terminal's format is tested.
const ka_qmz_program_control_init_group_row kRows[] = {
    {0, kInput3, &ka_qmz_program_control_init_in3p_module, &KA_QMZ_PROGRAM_CONTROL_INIT_FIXED_IN3P, true},
    {0, kInput47, &ka_qmz_program_control_init_in1p_module, &KA_QMZ_PROGRAM_CONTROL_INIT_FIXED_IN1P, true},
    {1, {}, &kCtrlModule, &kCtrl[0]},
    {2, {}, &kCtrlModule, &kCtrl[1]},
    {3, {}, &kCtrlModule, &kCtrl[2]},
    {4, {}, &kCtrlModule, &kCtrl[3]},
    {5, {}, &kCtrlModule, &kCtrl[4]},
    {6, {}, &ka_qmz_program_control_init_sp1_module, &KA_QMZ_PROGRAM_CONTROL_INIT_FIXED_SP1},
    {7, {}, &kFull, &kSpt[0]},
    {8, {}, &kShort, &kSpt[1]},
    {9, {}, &kFull, &kSpt[2]},
    {10, {}, &kShort, &kSpt[3]},
    {11, {}, &kFull, &kSpt[4]},
    {12, {}, &kShort, &kSpt[5]},
    {13, {}, &kCtrlModule, &kCtrl[5]},
    {14, {}, &kCtrlModule, &kCtrl[6]},
    {15, kOutput3, &ka_qmz_program_control_init_out3p_module, &ka_qmz_program_control_init_fixed_out3p, true},
    {15, kOutput5, &ka_qmz_program_control_init_out2p_module, &KA_QMZ_PROGRAM_CONTROL_INIT_FIXED_OUT2P, true},
};

} // namespace

const ka_qmz_program_control_init_group ka_qmz_program_control_init_pg182_group = {
    kRows, static_cast<uint16_t>(sizeof kRows / sizeof kRows[0]), false, nullptr};

const ka_qmz_program_control_init_plane_layout *ka_qmz_program_control_init_fixed_output_layout()
{
    static const ka_qmz_program_control_init_plane_layout layout = [] {
        ka_qmz_program_control_init_plane_layout l{};
        ka_qmz_program_control_init_plane_layout_init(&l, 5, 74752, 3, 128, 64, 2, 32, 32, 1, 32, 32, 1);
        return l;
    }();
    return &layout;
}

const ka_qmz_program_control_init_out3p_args ka_qmz_program_control_init_fixed_out3p{
    4, ka_qmz_program_control_init_fixed_output_layout(), {12, 13, 14}, 3};

uint32_t ka_qmz_program_control_init_pg182_init_sections(ka_qmz_process_group *group, ka_qmz_terminal *terminal,
                                                         uint32_t *total)
{
    return static_cast<uint32_t>(ka_qmz_program_control_init_group_init_sections(
        ka_qmz_program_control_init_pg182_group, group, terminal, total));
}

uint32_t ka_qmz_program_control_init_pg182_get_size(ka_qmz_process_group *group, uint32_t *size)
{
    return static_cast<uint32_t>(
        ka_qmz_program_control_init_group_get_size(ka_qmz_program_control_init_pg182_group, group, size));
}

uint32_t ka_qmz_program_control_init_pg182_encode_fragment(ka_qmz_process_group *group, const void *user_params,
                                                           void *fragment_block, uint16_t fragment)
{
    return static_cast<uint32_t>(ka_qmz_program_control_init_group_encode_fragment(
        ka_qmz_program_control_init_pg182_group, group, user_params, fragment_block, fragment));
}
