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

// The terminals whose frame format chooses a program's device, with the formats those devices take; the lowest
// is the form a frame takes by default. Every other data terminal carries 4:2:0 frames.
struct choosing_terminal
{
    uint8_t terminal;
    uint64_t formats;
};
constexpr uint64_t bit(uint32_t format)
{
    return uint64_t{1} << format;
}
constexpr uint64_t kPlanar = bit(3) | bit(5) | bit(50) | bit(52);
constexpr uint64_t kBanked = bit(43) | bit(44);
constexpr choosing_terminal kChoosing185[] = {{6, kBanked}, {7, kPlanar}, {8, kPlanar}};
constexpr choosing_terminal kChoosing187[] = {{7, kPlanar}, {8, kBanked}, {11, kPlanar}};

struct group_layout
{
    uint32_t id;
    const terminal_role *terminals;
    uint32_t terminal_count;
    const choosing_terminal *choosing;
    uint32_t choosing_count;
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
            // The kernel of the last program, which has no device of its own, carries the frames, so that a
            // frame is there for any set of programs that runs with it. The stream devices choose their form by
            // the frame's format.
            t.kernels = {kFrameProgram};
            t.format_bitmap = bit(5);
            for (uint32_t c = 0; c < g.choosing_count; ++c)
                if (g.choosing[c].terminal == i)
                    t.format_bitmap = g.choosing[c].formats;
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
        return describe({185, kTerminals185, std::size(kTerminals185), kChoosing185, std::size(kChoosing185), 25, 24, 4,
                         15});
    if (program_group_id == 187)
        return describe({187, kTerminals187, std::size(kTerminals187), kChoosing187, std::size(kChoosing187), 44, 43, 4,
                         14});
    return {};
}

std::vector<PsysUserRecord> PsysStreamGroupRecords(uint32_t program_group_id, uint32_t mode)
{
    const std::vector<uint32_t> bank = {640, 480, 0, 0, 0, 1, 0, 0, 1536, 120, 0, 4};
    const std::vector<uint32_t> stream = {640, 480, 0, 0, 0, 4, 0, 0, 1600, 0, 0, 196, mode};
    const std::vector<uint32_t> fragment = {64, 96, 0, 2, 0, 3, 0, 4, 10, 0, 0, 6};
    std::vector<PsysUserRecord> out;
    if (program_group_id == 185)
    {
        for (uint32_t key : {0u, 6u, 8u, 9u, 11u, 12u, 13u, 14u, 16u, 30u, 31u, 38u, 39u, 41u})
            out.push_back({key, bank, 48});
        out.push_back({4, stream, 56});
    }
    else if (program_group_id == 187)
    {
        for (uint32_t key : {3u, 40u, 46u, 48u, 49u, 51u, 52u, 53u, 54u, 56u, 70u, 71u, 78u, 79u, 81u})
            out.push_back({key, bank, 48});
        out.push_back({44, stream, 56});
        out.push_back({99, {2 | 2 << 8}, 4});
        out.push_back({16, {1}, 4});
        for (uint32_t key : {8u, 34u, 35u, 36u})
            out.push_back({key, fragment, 48});
    }
    return out;
}

} // namespace orvex::sim
