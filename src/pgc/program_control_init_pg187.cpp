#include "pgc/program_control_init_pg187.h"

#include "pgc/program_control_init_bankstream.h"
#include "pgc/program_control_init_ctrl_record.h"
#include "pgc/program_control_init_ctrl_wrappers.h"
#include "pgc/program_control_init_ctrlbank.h"
#include "pgc/program_control_init_ctrlstream.h"
#include "pgc/program_control_init_dev_c.h"
#include "pgc/program_control_init_devices.h"
#include "pgc/program_control_init_dualbank.h"
#include "pgc/program_control_init_fixed_groups.h"
#include "pgc/program_control_init_fmtstream.h"
#include "pgc/program_control_init_planes.h"
#include "pgc/program_control_init_stream_groups.h"
#include "pgc/program_control_init_trailer.h"
#include "pgc/program_control_init_twin.h"
#include "pgc/program_control_init_window.h"

namespace
{

using Layout = ka_qmz_program_control_init_plane_layout;
using Walk = ka_qmz_program_control_init_walk;
using Cursor = ka_qmz_program_control_init_cursor;
using CtrlArgs = ka_qmz_program_control_init_ctrl_record_args;

const ka_qmz_program_control_init_dualbank_args kProgram0{
    26,
    1,
    {{0, 1, 14, 1}, {0, 4, 1, 1}},
    {{4, 3, 1, 8}, {4, 2, 1, 8}},
    0,
    {0, 1},
    0,
    1,
    KA_QMZ_PROGRAM_CONTROL_INIT_SHORT_ITEMS,
    1,
    {},
    ka_qmz_program_control_init_dualbank_units_layout<26, 512, 24576>};
const ka_qmz_program_control_init_dualbank_args kProgram1{
    3,
    1,
    {{0, 1, 13, 1}, {0, 4, 0, 1}},
    {{4, 3, 1, 4}, {4, 2, 1, 0}},
    1,
    {2, 3},
    0,
    0,
    KA_QMZ_PROGRAM_CONTROL_INIT_FULL_ITEMS,
    1,
    {},
    ka_qmz_program_control_init_dualbank_units_layout<3, 2048, 0>};

const ka_qmz_program_control_init_ctrlbank_args kProgram2{
    14, 53, 2, 19, {0, 0, 2, 2}, {{4, 3, 2, 18}, {4, 2, 2, 18}}, 42, ka_qmz_program_control_init_stream_planes_42, 2};
const ka_qmz_program_control_init_ctrlbank_args kProgram3{
    13, 56, 2, 21, {0, 0, 4, 2}, {{4, 3, 2, 16}, {4, 2, 2, 16}}, 43, ka_qmz_program_control_init_stream_planes_43, 2};
const ka_qmz_program_control_init_ctrlbank_args kProgram18{
    15, 81, 1, 24, {0, 0, 7, 1}, {{4, 3, 1, 5}, {4, 2, 1, 5}}, 44, ka_qmz_program_control_init_stream_planes_44, 2};

// Programs 4, 5, 7 to 14, 16, 17, 27 to 33, 41 and 42.
// Program 4 only looks its record up.
constexpr CtrlArgs kCtrl4{20, 54, false, 1, 0, false, true};
constexpr CtrlArgs kCtrl5{15, 49, true, 1, 1, false};
constexpr CtrlArgs kCtrl7{13, 70, true, 0, 0, true};
constexpr CtrlArgs kCtrl8{14, 71, true, 0, 0, true};
constexpr CtrlArgs kCtrl9{12, 46, true, 1, 1, false};
constexpr CtrlArgs kCtrl10{10, 40, true, 0, 1, false};
constexpr CtrlArgs kCtrl11{11, 44, true, 1, 1, false};
constexpr CtrlArgs kCtrl12{16, 48, true, 1, 1, false};
constexpr CtrlArgs kCtrl13{18, 51, true, 1, 1, false};
constexpr CtrlArgs kCtrl14{17, 52, true, 1, 0, false};
constexpr CtrlArgs kCtrl16{22, 78, true, 1, 1, false};
constexpr CtrlArgs kCtrl17{23, 79, true, 1, 1, false};
// Programs 27 to 33, 41 and 42, all sized by the record of key 3.
constexpr CtrlArgs kSensorCtrl[9] = {{0, 3, true, 0, 1, false}, {1, 3, true, 1, 1, false}, {2, 3, true, 1, 1, false},
                                     {5, 3, true, 1, 1, false}, {7, 3, true, 1, 1, false}, {8, 3, true, 1, 0, false},
                                     {6, 3, true, 1, 1, false}, {3, 3, true, 1, 1, false}, {4, 3, true, 1, 1, false}};

// Program 6: control device 15, then a word section of device 0 that carries 0.
void word_rule(const ka_qmz_program_control_init_section_row &, const Walk &,
               ka_qmz_program_control_init_section_sink &sink)
{
    ka_qmz_program_control_init_emit_word_section(sink, 0);
}
int32_t word_step(Walk &walk, const Cursor &sub)
{
    Cursor cursor = sub;
    return ka_qmz_program_control_init_word_section_encode_zero(walk.group, &cursor, walk.fragment_block);
}
const ka_qmz_program_control_init_section_row kCtrlWordSections[] = {
    {1, 0, 0, 0, 0, 0, 0, ka_qmz_program_control_init_ctrl_record_rule}, {0, 0, 0, 0, 0, 0, 0, word_rule}};
const ka_qmz_program_control_init_encode_step kCtrlWordSteps[] = {{0, 1, ka_qmz_program_control_init_ctrl_record_step},
                                                                  {1, 1, word_step}};
const ka_qmz_program_control_init_module kCtrlWordModule = {kCtrlWordSections,
                                                            2,
                                                            nullptr,
                                                            0,
                                                            kCtrlWordSteps,
                                                            2,
                                                            ka_qmz_program_control_init_ctrl_record_prepare,
                                                            KA_QMZ_PROGRAM_CONTROL_INIT_INFO_NONE};

// Program 15: the index-15 stream device, then control device 17 on the sections behind it.
struct fmtstream_ctrl
{
    ka_qmz_program_control_init_fmtstream_args stream;
    CtrlArgs ctrl;
};
void stream_rule(const ka_qmz_program_control_init_section_row &row, const Walk &walk,
                 ka_qmz_program_control_init_section_sink &sink)
{
    Walk part = walk;
    part.args = &static_cast<const fmtstream_ctrl *>(walk.args)->stream;
    ka_qmz_program_control_init_fmtstream_rule(row, part, sink);
}
void ctrl_rule(const ka_qmz_program_control_init_section_row &row, const Walk &walk,
               ka_qmz_program_control_init_section_sink &sink)
{
    Walk part = walk;
    part.args = &static_cast<const fmtstream_ctrl *>(walk.args)->ctrl;
    ka_qmz_program_control_init_ctrl_record_rule(row, part, sink);
}
int32_t stream_step(Walk &walk, const Cursor &sub)
{
    Walk part = walk;
    part.args = &static_cast<const fmtstream_ctrl *>(walk.args)->stream;
    return ka_qmz_program_control_init_fmtstream_step(part, sub);
}
int32_t ctrl_step(Walk &walk, const Cursor &sub)
{
    Walk part = walk;
    part.args = &static_cast<const fmtstream_ctrl *>(walk.args)->ctrl;
    return ka_qmz_program_control_init_ctrl_record_step(part, sub);
}
int32_t stream_prepare(Walk &walk)
{
    if (walk.args == nullptr)
        return 1;
    Walk part = walk;
    part.args = &static_cast<const fmtstream_ctrl *>(walk.args)->ctrl;
    return ka_qmz_program_control_init_ctrl_record_prepare(part);
}
const ka_qmz_program_control_init_section_row kStreamCtrlSections[] = {{0, 0, 0, 0, 0, 0, 0, stream_rule},
                                                                       {1, 0, 0, 0, 0, 0, 0, ctrl_rule}};
const ka_qmz_program_control_init_encode_step kStreamCtrlSteps[] = {{0, 1, stream_step}, {1, 1, ctrl_step}};
const ka_qmz_program_control_init_module kStreamCtrlModule = {
    kStreamCtrlSections, 2, nullptr, 0, kStreamCtrlSteps, 2, stream_prepare, KA_QMZ_PROGRAM_CONTROL_INIT_INFO_NONE};

fmtstream_ctrl program15()
{
    fmtstream_ctrl p{{7,
                      0,
                      {{4, 5, 1, 11}, {4, 4, 1, 0}},
                      3,
                      21,
                      ka_qmz_program_control_init_stream_plane_layout(3, {53, 0, 11, 336, 112, 2, 0, 336})},
                     {17, 52, true, 1, 0, false}};
    return p;
}
const fmtstream_ctrl kProgram15 = program15();

// Program 19: device C on output terminal 7, its bands from the record of key 99.
constexpr ka_qmz_program_control_init_bank_triple kTriples[3] = {
    {7, 2, {34, 35, 36}, 9}, {7, 2, {37, 38, 39}, 3}, {7, 2, {40, 41, 42}, 3}};
constexpr ka_qmz_program_control_init_channel_block kDevCBlocks[4] = {
    {4, 5, 3, 13}, {4, 4, 3, 10}, {4, 5, 3, 0}, {4, 4, 3, 13}};
constexpr ka_qmz_program_control_init_bank_block kDevCBanks[3] = {{0, 2, 34, 9}, {0, 2, 37, 3}, {0, 2, 40, 3}};
const ka_qmz_program_control_init_dev_c_args kProgram19{
    7, 99, kTriples, kDevCBlocks, kDevCBanks, ka_qmz_program_control_init_fixed_output_layout(), {12, 13, 14}, 3};
const ka_qmz_program_control_init_out3p_args kProgram20In3{
    7, ka_qmz_program_control_init_fixed_output_layout(), {12, 13, 14}, 3};
constexpr ka_qmz_program_control_init_out2p_args kProgram20TwoPlane{7, 12};

const Layout kLayout21 = ka_qmz_program_control_init_stream_plane_layout(4, {53, 25600, 5, 128, 64, 2, 64, 128});
const ka_qmz_program_control_init_bankstream_args kProgram21In43{
    8, 6, {{4, 3, 4, 0}, {4, 2, 4, 1}}, 21, KA_QMZ_PROGRAM_CONTROL_INIT_NO_WORD_DEVICE, {1}, kLayout21};
const ka_qmz_program_control_init_bankstream_args kProgram21In44{
    8, 6, {{4, 3, 4, 0}, {4, 2, 4, 1}}, 21, KA_QMZ_PROGRAM_CONTROL_INIT_NO_WORD_DEVICE, {27, 28, 29, 30}, kLayout21};

const ka_qmz_program_control_init_twin_args kProgram22{
    9,
    0,
    {{4, 3, 1, 14}, {4, 2, 1, 14}},
    28,
    0,
    25,
    7,
    ka_qmz_program_control_init_stream_plane_layout(2, {53, 73728, 6, 64, 32, 2, 32, 64})};
const ka_qmz_program_control_init_twin_args kProgram23{
    10,
    1,
    {{4, 3, 1, 15}, {4, 2, 1, 15}},
    29,
    1,
    26,
    8,
    ka_qmz_program_control_init_stream_plane_layout(2, {53, 81920, 6, 64, 32, 2, 32, 64})};
const ka_qmz_program_control_init_twin_args kProgram25{
    12,
    2,
    {{4, 3, 1, 6}, {4, 2, 1, 6}},
    33,
    2,
    36,
    9,
    ka_qmz_program_control_init_stream_plane_layout(2, {53, 90112, 6, 32, 32, 1, 32, 32})};

ka_qmz_program_control_init_bankstream_args program24_in3()
{
    Layout layout{};
    ka_qmz_program_control_init_plane_layout_init(&layout, 5, 25600, 4, 128, 64, 2, 32, 32, 1, 32, 32, 1);
    ka_qmz_program_control_init_bankstream_args a{11, 8, {{4, 3, 3, 0}, {4, 2, 3, 1}}, 30, 1, {1, 2, 2}, layout};
    a.flag_device = 1;
    a.region_id = 20;
    a.request_index = 6;
    return a;
}
const ka_qmz_program_control_init_bankstream_args kProgram24In3 = program24_in3();
ka_qmz_program_control_init_trailer_args program24_trailer()
{
    ka_qmz_program_control_init_trailer_args a{};
    a.stream = {11,
                8,
                {{4, 3, 2, 0}, {4, 2, 2, 1}},
                30,
                1,
                {1, 2},
                ka_qmz_program_control_init_stream_plane_layout(4, {53, 25600, 5, 128, 64, 2, 64, 128},
                                                                {53, 58368, 5, 32, 32, 1, 32, 32})};
    a.stream.flag_device = 1;
    a.stream.region_id = 20;
    a.stream.request_index = 6;
    a.control_entries[0] = 30;
    a.control_entries[1] = 31;
    return a;
}
const ka_qmz_program_control_init_trailer_args kProgram24Trailer = program24_trailer();

ka_qmz_program_control_init_ctrlstream_args program26()
{
    ka_qmz_program_control_init_ctrlstream_args a{5, 44, 0, {{4, 2, 1, 20}, {4, 3, 1, 20}}, {0, 0, 6, 1}};
    a.mode_status = 4;
    return a;
}
const ka_qmz_program_control_init_ctrlstream_args kProgram26 = program26();

constexpr ka_qmz_program_control_init_sp1_args kProgram34{6};
// Instance i full, instance i short, for i = 0, 1, 2, on terminals 16 + i.
constexpr ka_qmz_program_control_init_spt_args kSpt[6] = {{16, 0, 1}, {16, 0, 0}, {17, 1, 1},
                                                          {17, 1, 0}, {18, 2, 1}, {18, 2, 0}};

constexpr ka_qmz_program_control_init_format_test on(uint8_t terminal, uint32_t format)
{
    return {ka_qmz_program_control_init_format_bit(format), terminal, 0};
}

const ka_qmz_program_control_init_module &kC = ka_qmz_program_control_init_ctrl_record_module;
const ka_qmz_program_control_init_module &kBank = ka_qmz_program_control_init_ctrlbank_module;

const ka_qmz_program_control_init_group_row kRows[] = {
    {0, {}, &ka_qmz_program_control_init_dualbank_module, &kProgram0},
    {1, {}, &ka_qmz_program_control_init_dualbank_module, &kProgram1},
    {2, {}, &kBank, &kProgram2},
    {3, {}, &kBank, &kProgram3},
    {4, {}, &kC, &kCtrl4},
    {5, {}, &kC, &kCtrl5},
    {6, {}, &kCtrlWordModule, &kCtrl5},
    {7, {}, &kC, &kCtrl7},
    {8, {}, &kC, &kCtrl8},
    {9, {}, &kC, &kCtrl9},
    {10, {}, &kC, &kCtrl10},
    {11, {}, &kC, &kCtrl11},
    {12, {}, &kC, &kCtrl12},
    {13, {}, &kC, &kCtrl13},
    {14, {}, &kC, &kCtrl14},
    {15, {}, &kStreamCtrlModule, &kProgram15},
    {16, {}, &kC, &kCtrl16},
    {17, {}, &kC, &kCtrl17},
    {18, {}, &kBank, &kProgram18},
    {19, {}, &ka_qmz_program_control_init_dev_c_module, &kProgram19},
    // Program 20 needs its control-entry list before its format is tested.
    {20, on(7, 3), &ka_qmz_program_control_init_out3p_module, &kProgram20In3, true},
    // 5, 50, 52 and 64, counted from 5.
    {20, {0x800A00000000001ull, 7, 5}, &ka_qmz_program_control_init_out2p_module, &kProgram20TwoPlane, true},
    {21, on(8, 43), &ka_qmz_program_control_init_singlebank_module, &kProgram21In43},
    {21, on(8, 44), &ka_qmz_program_control_init_quadbank_module, &kProgram21In44},
    {22, {}, &ka_qmz_program_control_init_twin_module, &kProgram22},
    {23, {}, &ka_qmz_program_control_init_twin_module, &kProgram23},
    {24, on(11, 3), &ka_qmz_program_control_init_tribank_module, &kProgram24In3},
    // 5, 50 and 52: this program has no form for 64.
    {24, {0x14000000000020ull, 11, 0}, &ka_qmz_program_control_init_trailer_module, &kProgram24Trailer},
    {25, {}, &ka_qmz_program_control_init_twin2_module, &kProgram25},
    {26, {}, &ka_qmz_program_control_init_ctrlstream_module, &kProgram26},
    {27, {}, &kC, &kSensorCtrl[0]},
    {28, {}, &kC, &kSensorCtrl[1]},
    {29, {}, &kC, &kSensorCtrl[2]},
    {30, {}, &kC, &kSensorCtrl[3]},
    {31, {}, &kC, &kSensorCtrl[4]},
    {32, {}, &kC, &kSensorCtrl[5]},
    {33, {}, &kC, &kSensorCtrl[6]},
    {34, {}, &ka_qmz_program_control_init_sp1_module, &kProgram34},
    {35, {}, &ka_qmz_program_control_init_spt_full_module, &kSpt[0]},
    {36, {}, &ka_qmz_program_control_init_spt_short_module, &kSpt[1]},
    {37, {}, &ka_qmz_program_control_init_spt_full_module, &kSpt[2]},
    {38, {}, &ka_qmz_program_control_init_spt_short_module, &kSpt[3]},
    {39, {}, &ka_qmz_program_control_init_spt_full_module, &kSpt[4]},
    {40, {}, &ka_qmz_program_control_init_spt_short_module, &kSpt[5]},
    {41, {}, &kC, &kSensorCtrl[7]},
    {42, {}, &kC, &kSensorCtrl[8]},
    {43},
};

} // namespace

const ka_qmz_program_control_init_group ka_qmz_program_control_init_pg187_group = {
    kRows, static_cast<uint16_t>(sizeof kRows / sizeof kRows[0]), false, nullptr};

uint32_t ka_qmz_program_control_init_pg187_init_sections(ka_qmz_process_group *group, ka_qmz_terminal *terminal,
                                                         uint32_t *total)
{
    return ka_qmz_program_control_init_group_handlers<ka_qmz_program_control_init_pg187_group>::init_sections(
        group, terminal, total);
}

uint32_t ka_qmz_program_control_init_pg187_get_size(ka_qmz_process_group *group, uint32_t *size)
{
    return ka_qmz_program_control_init_group_handlers<ka_qmz_program_control_init_pg187_group>::get_size(group, size);
}

uint32_t ka_qmz_program_control_init_pg187_encode_fragment(ka_qmz_process_group *group, const void *user_params,
                                                           void *fragment_block, uint16_t fragment)
{
    return ka_qmz_program_control_init_group_handlers<ka_qmz_program_control_init_pg187_group>::encode_fragment(
        group, user_params, fragment_block, fragment);
}
