#include "sim/psys/sim_psys_manifests.h"

#include <vector>

namespace orvex::sim
{
namespace
{
// What a group's program-control encoder adds to its description: further terminals, section capacities and
// control-init counts. Null while nothing is added.
using GroupExtension = void (*)(ka_qmz_manifest_description &description);

struct GroupShape
{
    uint32_t id;
    uint32_t kernel_count; // kernels of the group's parameter-to-payload descriptor
    uint32_t data_in_kernel;
    uint32_t data_out_kernel;
    uint32_t cached_in_kernel;
    uint32_t cached_out_kernel;
    uint32_t program_kernel;
    GroupExtension extend;
};

// Kernel indices are those of the groups' descriptors: the input feeder, the output writer and one kernel each
// for the parameter, statistics and program sections.
const GroupShape kShapes[] = {
    {187, 100, 40, 99, 3, 8, 16, nullptr}, {189, 14, 0, 4, 1, 2, 3, nullptr}, {198, 51, 0, 35, 4, 10, 17, nullptr},
    {196, 9, 0, 3, 1, 2, 3, nullptr},      {188, 9, 1, 3, 2, 4, 5, nullptr},
};

// The sections the parameter-to-payload library fills for the groups' kernels, by kernel index, with the
// capacities of a frame whose kernels are all enabled. The device keeps its own copy; a test holds it against the
// library. Kernel 16 of group 187 keeps the 64-byte program section the group's shape gives it.
struct P2pSections
{
    uint32_t group;
    uint32_t kernel;
    std::vector<uint16_t> param_in;
    std::vector<uint16_t> param_out;
    std::vector<uint16_t> program;
};

const P2pSections kP2pSections[] = {
    {187, 4, {48}, {}, {4}},       {187, 6, {4, 856}, {}, {}},    {187, 8, {200}, {}, {8}},
    {187, 9, {4, 24}, {}, {}},     {187, 11, {}, {}, {4}},        {187, 15, {4}, {}, {}},
    {187, 18, {4, 4, 4}, {}, {}},  {187, 32, {4, 4, 4}, {}, {}},  {187, 34, {}, {6160}, {6160}},
    {187, 35, {}, {4800}, {4800}}, {187, 36, {}, {3400}, {3400}}, {187, 42, {4}, {}, {8}},
    {187, 86, {4}, {}, {8}},       {198, 2, {4}, {}, {8}},        {198, 9, {48}, {}, {4}},
    {198, 40, {4}, {}, {8}},
};

void add_p2p_sections(uint32_t group, uint32_t type, ka_qmz_manifest_builder_terminal &terminal)
{
    for (const P2pSections &k : kP2pSections)
    {
        if (k.group != group)
            continue;
        const std::vector<uint16_t> &sizes = type == KA_QMZ_TERMINAL_TYPE_PARAM_CACHED_IN    ? k.param_in
                                             : type == KA_QMZ_TERMINAL_TYPE_PARAM_CACHED_OUT ? k.param_out
                                                                                             : k.program;
        for (uint16_t size : sizes)
            terminal.sections.push_back({size, static_cast<uint8_t>(k.kernel), 0, 0});
    }
}

ka_qmz_manifest_builder_terminal data_terminal(uint32_t type, uint32_t kernel, uint32_t format)
{
    ka_qmz_manifest_builder_terminal terminal;
    terminal.type = type;
    terminal.kernels = {kernel};
    terminal.format_bitmap = uint64_t{1} << format;
    terminal.min_fragment_size = {64, 2};
    terminal.max_fragment_size = {kPsysMaxFragmentWidth, kPsysMaxFragmentHeight};
    return terminal;
}

ka_qmz_manifest_builder_terminal section_terminal(uint32_t type, uint32_t kernel)
{
    ka_qmz_manifest_builder_terminal terminal;
    terminal.type = type;
    terminal.sections = {{64, static_cast<uint8_t>(kernel), 0, 0}};
    if (type == KA_QMZ_TERMINAL_TYPE_PROGRAM)
        terminal.kernel_fragments.resize(1);
    return terminal;
}
} // namespace

const std::vector<uint32_t> &PsysDescribedGroups()
{
    static const std::vector<uint32_t> ids = [] {
        std::vector<uint32_t> out;
        for (const GroupShape &shape : kShapes)
            out.push_back(shape.id);
        return out;
    }();
    return ids;
}

ka_qmz_manifest_description PsysGroupDescription(uint32_t program_group_id)
{
    ka_qmz_manifest_description description;
    for (const GroupShape &shape : kShapes)
    {
        if (shape.id != program_group_id)
            continue;
        description.program_group_id = shape.id;
        ka_qmz_manifest_builder_program program;
        for (uint32_t k = 0; k < shape.kernel_count; ++k)
            program.kernels.push_back(k);
        program.control_init_entries = 1;
        program.control_init_sections = 1;
        description.programs = {program};
        description.terminals = {
            data_terminal(KA_QMZ_TERMINAL_TYPE_DATA_IN, shape.data_in_kernel, kPsysFormatRaw10Grbg),
            data_terminal(KA_QMZ_TERMINAL_TYPE_DATA_OUT, shape.data_out_kernel, kPsysFormatYuv420),
            section_terminal(KA_QMZ_TERMINAL_TYPE_PARAM_CACHED_IN, shape.cached_in_kernel),
            section_terminal(KA_QMZ_TERMINAL_TYPE_PARAM_CACHED_OUT, shape.cached_out_kernel),
            section_terminal(KA_QMZ_TERMINAL_TYPE_PROGRAM, shape.program_kernel),
        };
        for (size_t t = 2; t < description.terminals.size(); ++t)
            add_p2p_sections(shape.id, description.terminals[t].type, description.terminals[t]);
        ka_qmz_manifest_builder_terminal control;
        control.type = KA_QMZ_TERMINAL_TYPE_PROGRAM_CONTROL_INIT;
        description.terminals.push_back(control);
        if (shape.extend != nullptr)
            shape.extend(description);
        // The one program reads and writes every terminal.
        for (size_t t = 0; t < description.terminals.size(); ++t)
            description.programs[0].terminal_dependencies.push_back(static_cast<uint8_t>(t));
    }
    return description;
}

std::vector<std::vector<uint8_t>> PsysBuildManifests()
{
    std::vector<std::vector<uint8_t>> manifests;
    for (uint32_t id : PsysDescribedGroups())
        manifests.push_back(ka_qmz_manifest_build(PsysGroupDescription(id)));
    return manifests;
}
} // namespace orvex::sim
