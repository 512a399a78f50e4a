#include "sim/psys/sim_psys_stream_groups.h"

#include "sim/psys/sim_psys_manifests.h"

#include <cstdint>
#include <iterator>

namespace orvex::sim
{
namespace
{

// Terminal ids of group 185: the section terminals 0 to 2, the frame's input 3, the spatial terminals of programs
// 23, 3, 2 and 16 (5, 12, 13, 14, carried by those programs' kernels), and the data terminals of the stream devices.
struct terminal_role
{
    uint32_t type;
    uint8_t program; // spatial terminals: the program whose kernel carries it
};
constexpr terminal_role kTerminals185[] = {
    {KA_QMZ_TERMINAL_TYPE_PARAM_CACHED_IN, 0},   {KA_QMZ_TERMINAL_TYPE_PARAM_CACHED_OUT, 0},
    {KA_QMZ_TERMINAL_TYPE_PROGRAM, 0},           {KA_QMZ_TERMINAL_TYPE_DATA_IN, 1},
    {KA_QMZ_TERMINAL_TYPE_DATA_OUT, 24},         {KA_QMZ_TERMINAL_TYPE_PARAM_SPATIAL_IN, 23},
    {KA_QMZ_TERMINAL_TYPE_DATA_IN, 17},          {KA_QMZ_TERMINAL_TYPE_DATA_OUT, 18},
    {KA_QMZ_TERMINAL_TYPE_DATA_OUT, 21},         {KA_QMZ_TERMINAL_TYPE_DATA_OUT, 22},
    {KA_QMZ_TERMINAL_TYPE_DATA_IN, 19},          {KA_QMZ_TERMINAL_TYPE_DATA_IN, 20},
    {KA_QMZ_TERMINAL_TYPE_PARAM_SPATIAL_IN, 3},  {KA_QMZ_TERMINAL_TYPE_PARAM_SPATIAL_IN, 2},
    {KA_QMZ_TERMINAL_TYPE_PARAM_SPATIAL_IN, 16}, {KA_QMZ_TERMINAL_TYPE_DATA_OUT, 24},
    {KA_QMZ_TERMINAL_TYPE_DATA_IN, 0},
};

// Group 187: the section terminals, the frame's input 3, the spatial terminals of programs 26, 34, 3, 2, 18 and
// the three spatial-parameter instances (5, 6, 13, 14, 15, 16 to 18), the data terminals of the stream and output
// devices, and program 0's frame as terminal 26.
constexpr terminal_role kTerminals187[] = {
    {KA_QMZ_TERMINAL_TYPE_PARAM_CACHED_IN, 0},   {KA_QMZ_TERMINAL_TYPE_PARAM_CACHED_OUT, 0},
    {KA_QMZ_TERMINAL_TYPE_PROGRAM, 0},           {KA_QMZ_TERMINAL_TYPE_DATA_IN, 1},
    {KA_QMZ_TERMINAL_TYPE_DATA_OUT, 43},         {KA_QMZ_TERMINAL_TYPE_PARAM_SPATIAL_IN, 26},
    {KA_QMZ_TERMINAL_TYPE_PARAM_SPATIAL_IN, 34}, {KA_QMZ_TERMINAL_TYPE_DATA_OUT, 20},
    {KA_QMZ_TERMINAL_TYPE_DATA_IN, 21},          {KA_QMZ_TERMINAL_TYPE_DATA_IN, 22},
    {KA_QMZ_TERMINAL_TYPE_DATA_IN, 23},          {KA_QMZ_TERMINAL_TYPE_DATA_OUT, 24},
    {KA_QMZ_TERMINAL_TYPE_DATA_OUT, 25},         {KA_QMZ_TERMINAL_TYPE_PARAM_SPATIAL_IN, 3},
    {KA_QMZ_TERMINAL_TYPE_PARAM_SPATIAL_IN, 2},  {KA_QMZ_TERMINAL_TYPE_PARAM_SPATIAL_IN, 18},
    {KA_QMZ_TERMINAL_TYPE_PARAM_SPATIAL_IN, 35}, {KA_QMZ_TERMINAL_TYPE_PARAM_SPATIAL_IN, 37},
    {KA_QMZ_TERMINAL_TYPE_PARAM_SPATIAL_IN, 39}, {KA_QMZ_TERMINAL_TYPE_DATA_OUT, 43},
    {KA_QMZ_TERMINAL_TYPE_DATA_OUT, 43},         {KA_QMZ_TERMINAL_TYPE_DATA_OUT, 43},
    {KA_QMZ_TERMINAL_TYPE_DATA_OUT, 43},         {KA_QMZ_TERMINAL_TYPE_DATA_OUT, 43},
    {KA_QMZ_TERMINAL_TYPE_DATA_OUT, 43},         {KA_QMZ_TERMINAL_TYPE_DATA_OUT, 43},
    {KA_QMZ_TERMINAL_TYPE_DATA_IN, 0},
};

struct group_layout
{
    uint32_t id;
    const terminal_role *terminals;
    uint32_t terminal_count;
    uint32_t programs;
    // The last program index has no device of its own; its kernel carries the frames, so that a frame is there
    // for any set of programs that runs with it.
    uint32_t frame_program;
    // Programs whose device is a control device alone (two sections, no control entries).
    uint32_t first_ctrl, last_ctrl;
};

// Section and control-entry capacities by program index: what each program's device lays out, with room.
uint16_t sections_of(const group_layout &g, uint32_t program)
{
    if (program == g.frame_program)
        return 1;
    return program >= g.first_ctrl && program <= g.last_ctrl ? 3 : 48;
}
uint16_t controls_of(const group_layout &g, uint32_t program)
{
    return program == g.frame_program || (program >= g.first_ctrl && program <= g.last_ctrl) ? 0 : 24;
}

ka_qmz_manifest_description describe(const group_layout &g)
{
    ka_qmz_manifest_description d;
    d.program_group_id = g.id;
    const uint32_t kFrameProgram = g.frame_program;
    for (uint32_t i = 0; i < g.terminal_count; ++i)
    {
        const terminal_role &role = g.terminals[i];
        ka_qmz_manifest_builder_terminal t;
        t.type = role.type;
        if (role.type == KA_QMZ_TERMINAL_TYPE_DATA_IN || role.type == KA_QMZ_TERMINAL_TYPE_DATA_OUT)
        {
            // The kernel of program 24, which has no device of its own, carries the frames, so that a frame is
            // there for any set of programs that runs with it. The stream devices choose their form by the
            // frame's format.
            t.kernels = {kFrameProgram};
            t.format_bitmap = ~0ull;
            t.min_fragment_size = {64, 2};
            t.max_fragment_size = {kPsysMaxFragmentWidth, kPsysMaxFragmentHeight};
        }
        else if (role.type == KA_QMZ_TERMINAL_TYPE_PARAM_SPATIAL_IN)
        {
            t.kernel_id = role.program;
            t.wide_sections = {64, 32};
        }
        else
        {
            t.sections = {{64, 0, 0, 0}};
            if (role.type == KA_QMZ_TERMINAL_TYPE_PROGRAM)
                t.kernel_fragments.resize(1);
        }
        d.terminals.push_back(t);
    }
    ka_qmz_manifest_builder_terminal control;
    control.type = KA_QMZ_TERMINAL_TYPE_PROGRAM_CONTROL_INIT;
    d.terminals.push_back(control);
    for (uint32_t p = 0; p < g.programs; ++p)
        PsysAddProgram(d, p, sections_of(g, p), controls_of(g, p));
    return d;
}

} // namespace

ka_qmz_manifest_description PsysStreamGroupDescription(uint32_t program_group_id)
{
    if (program_group_id == 185)
        return describe({185, kTerminals185, std::size(kTerminals185), 25, 24, 4, 15});
    if (program_group_id == 187)
        return describe({187, kTerminals187, std::size(kTerminals187), 44, 43, 4, 14});
    return {};
}

} // namespace orvex::sim
