#include "pgc/program_control_init_pg185.h"

#include "pgc/program_control_init_bankstream.h"
#include "pgc/program_control_init_ctrl_record.h"
#include "pgc/program_control_init_ctrlbank.h"
#include "pgc/program_control_init_ctrlstream.h"
#include "pgc/program_control_init_devices.h"
#include "pgc/program_control_init_dualbank.h"
#include "pgc/program_control_init_fixed_groups.h"
#include "pgc/program_control_init_planes.h"
#include "pgc/program_control_init_stream_groups.h"
#include "pgc/program_control_init_trailer.h"
#include "pgc/program_control_init_twin.h"

namespace
{

using Layout = ka_qmz_program_control_init_plane_layout;

Layout three_planes(uint32_t offset, uint32_t slots)
{
    Layout layout{};
    ka_qmz_program_control_init_plane_layout_init(&layout, 5, offset, slots, 128, 64, 2, 32, 32, 1, 32, 32, 1);
    return layout;
}

const ka_qmz_program_control_init_dualbank_args kProgram0{
    16,
    1,
    {{0, 1, 13, 1}, {0, 4, 1, 1}},
    {{4, 3, 1, 15}, {4, 2, 1, 15}},
    0,
    {0, 1},
    0,
    1,
    KA_QMZ_PROGRAM_CONTROL_INIT_SHORT_ITEMS,
    1,
    {},
    ka_qmz_program_control_init_dualbank_units_layout<16, 512, 24576>};
const ka_qmz_program_control_init_dualbank_args kProgram1{
    3,
    1,
    {{0, 1, 12, 1}, {0, 4, 0, 1}},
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
    13, 13, 2, 19, {0, 0, 2, 2}, {{4, 3, 2, 18}, {4, 2, 2, 18}}, 42, ka_qmz_program_control_init_stream_planes_42, 2};
const ka_qmz_program_control_init_ctrlbank_args kProgram3{
    12, 16, 2, 21, {0, 0, 4, 2}, {{4, 3, 2, 16}, {4, 2, 2, 16}}, 43, ka_qmz_program_control_init_stream_planes_43, 2};
const ka_qmz_program_control_init_ctrlbank_args kProgram16{
    14, 41, 1, 24, {0, 0, 7, 1}, {{4, 3, 1, 5}, {4, 2, 1, 5}}, 44, ka_qmz_program_control_init_stream_planes_44, 2};

// Programs 4 to 15; program 4 only looks its record up.
constexpr ka_qmz_program_control_init_ctrl_record_args kCtrl[12] = {
    {20, 14, false, 1, 0, false, true}, {15, 9, true, 1, 1, false},  {13, 30, true, 0, 0, true},
    {14, 31, true, 0, 0, true},         {12, 6, true, 1, 1, false},  {10, 0, true, 0, 1, false},
    {11, 4, false, 1, 1, false},        {16, 8, true, 1, 1, false},  {18, 11, true, 1, 1, false},
    {17, 12, true, 1, 0, false},        {22, 38, true, 1, 1, false}, {23, 39, true, 1, 1, false}};

const Layout kLayout17 = ka_qmz_program_control_init_stream_plane_layout(4, {53, 36864, 5, 128, 64, 2, 64, 128});
const ka_qmz_program_control_init_bankstream_args kProgram17In43{6,   6,        {{4, 3, 4, 0}, {4, 2, 4, 1}}, 21, 0,
                                                                 {1}, kLayout17};
const ka_qmz_program_control_init_bankstream_args kProgram17In44{
    6, 6, {{4, 3, 4, 0}, {4, 2, 4, 1}}, 21, 0, {1, 5, 10, 11}, kLayout17};

ka_qmz_program_control_init_bankstream_args tribank(uint8_t terminal, uint32_t device,
                                                    ka_qmz_program_control_init_channel_block first,
                                                    ka_qmz_program_control_init_channel_block second, uint32_t entry,
                                                    uint32_t word_device, const uint32_t ports[3], const Layout &layout,
                                                    uint32_t flag_device, int32_t region)
{
    ka_qmz_program_control_init_bankstream_args a{
        terminal, device, {first, second}, entry, word_device, {ports[0], ports[1], ports[2]}, layout};
    a.flag_device = flag_device;
    a.region_id = region;
    a.request_index = 6;
    return a;
}
constexpr uint32_t kPorts18[3] = {3, 4, 4};
constexpr uint32_t kPorts21[3] = {1, 2, 2};
const ka_qmz_program_control_init_bankstream_args kProgram18In3 =
    tribank(7, 7, {4, 3, 3, 8}, {4, 2, 3, 8}, 25, KA_QMZ_PROGRAM_CONTROL_INIT_NO_WORD_DEVICE, kPorts18,
            three_planes(0, 3), 0, 21);
const ka_qmz_program_control_init_bankstream_args kProgram21In3 =
    tribank(8, 8, {4, 3, 3, 0}, {4, 2, 3, 1}, 30, 1, kPorts21, three_planes(36864, 4), 1, 20);

ka_qmz_program_control_init_trailer_args program18_trailer()
{
    ka_qmz_program_control_init_trailer_args a{};
    a.stream = {7,
                7,
                {{4, 3, 2, 8}, {4, 2, 2, 8}},
                25,
                KA_QMZ_PROGRAM_CONTROL_INIT_NO_WORD_DEVICE,
                {3, 4},
                ka_qmz_program_control_init_stream_plane_layout(3, {53, 0, 5, 128, 64, 2, 64, 128},
                                                                {53, 24576, 5, 32, 32, 1, 32, 32})};
    a.stream.flag_device = 0;
    a.stream.region_id = 21;
    a.stream.request_index = 6;
    a.control_entries[0] = 25;
    a.control_entries[1] = 26;
    return a;
}
const ka_qmz_program_control_init_trailer_args kProgram18Trailer = program18_trailer();
const ka_qmz_program_control_init_trailer_args kProgram21Trailer =
    ka_qmz_program_control_init_trailer_pg185_args(8, 1, 2);

const ka_qmz_program_control_init_twin_args kProgram19{
    10,
    0,
    {{4, 3, 1, 14}, {4, 2, 1, 14}},
    28,
    0,
    25,
    7,
    ka_qmz_program_control_init_stream_plane_layout(2, {53, 90112, 5, 64, 32, 2, 32, 64})};
const ka_qmz_program_control_init_twin_args kProgram20{
    11,
    1,
    {{4, 3, 1, 15}, {4, 2, 1, 15}},
    29,
    1,
    26,
    8,
    ka_qmz_program_control_init_stream_plane_layout(2, {53, 98304, 5, 64, 32, 2, 32, 64})};
const ka_qmz_program_control_init_twin_args kProgram22{
    9,
    2,
    {{4, 3, 1, 6}, {4, 2, 1, 6}},
    33,
    2,
    36,
    9,
    ka_qmz_program_control_init_stream_plane_layout(2, {53, 86016, 5, 32, 32, 1, 32, 32})};

ka_qmz_program_control_init_ctrlstream_args program23()
{
    ka_qmz_program_control_init_ctrlstream_args a{5, 4, 0, {{4, 2, 1, 20}, {4, 3, 1, 20}}, {0, 0, 6, 1}};
    a.mode_status = 4;
    return a;
}
const ka_qmz_program_control_init_ctrlstream_args kProgram23 = program23();

constexpr ka_qmz_program_control_init_format_test on(uint8_t terminal, uint32_t format)
{
    return {ka_qmz_program_control_init_format_bit(format), terminal, 0};
}
// 5, 50, 52 and 64, counted from 5.
constexpr ka_qmz_program_control_init_format_test two_plane(uint8_t terminal)
{
    return {0x800A00000000001ull, terminal, 5};
}

const ka_qmz_program_control_init_module &kCtrl_ = ka_qmz_program_control_init_ctrl_record_module;
const ka_qmz_program_control_init_module &kBank = ka_qmz_program_control_init_ctrlbank_module;

const ka_qmz_program_control_init_group_row kRows[] = {
    {0, {}, &ka_qmz_program_control_init_dualbank_module, &kProgram0},
    {1, {}, &ka_qmz_program_control_init_dualbank_module, &kProgram1},
    {2, {}, &kBank, &kProgram2},
    {3, {}, &kBank, &kProgram3},
    {4, {}, &kCtrl_, &kCtrl[0]},
    {5, {}, &kCtrl_, &kCtrl[1]},
    {6, {}, &kCtrl_, &kCtrl[2]},
    {7, {}, &kCtrl_, &kCtrl[3]},
    {8, {}, &kCtrl_, &kCtrl[4]},
    {9, {}, &kCtrl_, &kCtrl[5]},
    {10, {}, &kCtrl_, &kCtrl[6]},
    {11, {}, &kCtrl_, &kCtrl[7]},
    {12, {}, &kCtrl_, &kCtrl[8]},
    {13, {}, &kCtrl_, &kCtrl[9]},
    {14, {}, &kCtrl_, &kCtrl[10]},
    {15, {}, &kCtrl_, &kCtrl[11]},
    {16, {}, &kBank, &kProgram16},
    // Programs 17, 18 and 21 need their control-entry list before their format is tested.
    {17, on(6, 43), &ka_qmz_program_control_init_singlebank_module, &kProgram17In43, true},
    {17, on(6, 44), &ka_qmz_program_control_init_quadbank_module, &kProgram17In44, true},
    {18, on(7, 3), &ka_qmz_program_control_init_tribank_module, &kProgram18In3, true},
    {18, two_plane(7), &ka_qmz_program_control_init_trailer_module, &kProgram18Trailer, true},
    {19, {}, &ka_qmz_program_control_init_twin_module, &kProgram19},
    {20, {}, &ka_qmz_program_control_init_twin_module, &kProgram20},
    {21, on(8, 3), &ka_qmz_program_control_init_tribank_module, &kProgram21In3, true},
    {21, two_plane(8), &ka_qmz_program_control_init_trailer_module, &kProgram21Trailer, true},
    {22, {}, &ka_qmz_program_control_init_twin2_module, &kProgram22},
    {23, {}, &ka_qmz_program_control_init_ctrlstream_module, &kProgram23},
    {24},
};

// A fragment that input terminal 3 does not describe is refused before any process is written.
int32_t input_fragment(ka_qmz_process_group *group, const void *, uint16_t fragment)
{
    ka_qmz_program_control_init_frame_desc frame{};
    return ka_qmz_program_control_init_fill_frame_desc(&frame, group, 3, fragment);
}

} // namespace

const ka_qmz_program_control_init_group ka_qmz_program_control_init_pg185_group = {
    kRows, static_cast<uint16_t>(sizeof kRows / sizeof kRows[0]), false, input_fragment};

uint32_t ka_qmz_program_control_init_pg185_init_sections(ka_qmz_process_group *group, ka_qmz_terminal *terminal,
                                                         uint32_t *total)
{
    return ka_qmz_program_control_init_group_handlers<ka_qmz_program_control_init_pg185_group>::init_sections(
        group, terminal, total);
}

uint32_t ka_qmz_program_control_init_pg185_get_size(ka_qmz_process_group *group, uint32_t *size)
{
    return ka_qmz_program_control_init_group_handlers<ka_qmz_program_control_init_pg185_group>::get_size(group, size);
}

uint32_t ka_qmz_program_control_init_pg185_encode_fragment(ka_qmz_process_group *group, const void *user_params,
                                                           void *fragment_block, uint16_t fragment)
{
    return ka_qmz_program_control_init_group_handlers<ka_qmz_program_control_init_pg185_group>::encode_fragment(
        group, user_params, fragment_block, fragment);
}
