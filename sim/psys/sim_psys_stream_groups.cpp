#include "sim/psys/sim_psys_stream_groups.h"

#include "sim/psys/sim_psys_manifests.h"

#include <cstdint>

namespace orvex::sim
{
namespace
{

constexpr uint32_t kPrograms185 = 25;
constexpr uint32_t kFrameProgram = 24;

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

// Section and control-entry capacities by program index: what each program's device lays out, with room.
uint16_t sections_of(uint32_t program)
{
    if (program >= 4 && program <= 15)
        return 2;
    return program == 24 ? 1 : 40;
}
uint16_t controls_of(uint32_t program)
{
    return (program >= 4 && program <= 15) || program == 24 ? 0 : 8;
}

ka_qmz_manifest_description describe_185()
{
    ka_qmz_manifest_description d;
    d.program_group_id = 185;
    for (const terminal_role &role : kTerminals185)
    {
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
    for (uint32_t p = 0; p < kPrograms185; ++p)
    {
        ka_qmz_manifest_builder_program program;
        program.kernels = {p};
        program.control_init_entries = sections_of(p);
        program.control_init_sections = controls_of(p);
        for (size_t t = 0; t < d.terminals.size(); ++t)
            program.terminal_dependencies.push_back(static_cast<uint8_t>(t));
        d.programs.push_back(program);
    }
    return d;
}

} // namespace

ka_qmz_manifest_description PsysStreamGroupDescription(uint32_t program_group_id)
{
    if (program_group_id == 185)
        return describe_185();
    return {};
}

} // namespace orvex::sim
