#include "sim/psys/sim_psys_fixed_groups.h"

#include "sim/psys/sim_psys_manifests.h"
#include "sim/psys/sim_psys_stream_groups.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <vector>

namespace orvex::sim
{
namespace
{

struct program_shape
{
    uint16_t sections;
    uint16_t controls;
};

ka_qmz_manifest_builder_terminal section_terminal(uint32_t type)
{
    ka_qmz_manifest_builder_terminal terminal;
    terminal.type = type;
    terminal.sections = {{64, 0, 0, 0}};
    if (type == KA_QMZ_TERMINAL_TYPE_PROGRAM)
        terminal.kernel_fragments.resize(1);
    return terminal;
}

ka_qmz_manifest_builder_terminal data_terminal(uint32_t type, uint32_t kernel, std::initializer_list<uint32_t> formats)
{
    ka_qmz_manifest_builder_terminal terminal;
    terminal.type = type;
    terminal.kernels = {kernel};
    for (uint32_t f : formats)
        terminal.format_bitmap |= uint64_t{1} << f;
    terminal.min_fragment_size = {64, 2};
    terminal.max_fragment_size = {kPsysMaxFragmentWidth, kPsysMaxFragmentHeight};
    return terminal;
}

// Terminals 0 to 2 carry program 0's parameter and program sections; 3 and 4 are the frame's input and output
// in the formats the group's program-0 and output devices take, the first format the one a frame gets; 5 to 8
// are the spatial parameter terminals of the single and the three-instance spatial-parameter device, carried by
// the kernels of those programs; the program-control-init terminal is last. Every program reads every terminal.
// The frame in rides on `input_kernel`: a pipe takes a data terminal out of the group with its kernel.
ka_qmz_manifest_description describe(uint32_t id, const std::vector<program_shape> &programs, uint32_t input_kernel,
                                     std::initializer_list<uint32_t> input_formats,
                                     std::initializer_list<uint32_t> output_formats,
                                     std::initializer_list<uint8_t> spatial_kernels)
{
    ka_qmz_manifest_description d;
    d.program_group_id = id;
    d.terminals = {
        section_terminal(KA_QMZ_TERMINAL_TYPE_PARAM_CACHED_IN), section_terminal(KA_QMZ_TERMINAL_TYPE_PARAM_CACHED_OUT),
        section_terminal(KA_QMZ_TERMINAL_TYPE_PROGRAM),
        data_terminal(KA_QMZ_TERMINAL_TYPE_DATA_IN, input_kernel, input_formats),
        data_terminal(KA_QMZ_TERMINAL_TYPE_DATA_OUT, static_cast<uint32_t>(programs.size() - 1), output_formats)};
    for (uint8_t kernel : spatial_kernels)
    {
        ka_qmz_manifest_builder_terminal spatial;
        spatial.type = KA_QMZ_TERMINAL_TYPE_PARAM_SPATIAL_IN;
        spatial.kernel_id = kernel;
        spatial.wide_sections = {64, 32};
        d.terminals.push_back(spatial);
    }
    ka_qmz_manifest_builder_terminal control;
    control.type = KA_QMZ_TERMINAL_TYPE_PROGRAM_CONTROL_INIT;
    d.terminals.push_back(control);
    for (size_t p = 0; p < programs.size(); ++p)
        PsysAddProgram(d, static_cast<uint32_t>(p), programs[p].sections, programs[p].controls);
    return d;
}

// The library runs the groups' kernels at indices of their own; most are kernels group 187 runs as well, whose
// sections they take: {kernel index in the group, index of the same kernel in 187}. Kernel 3 of 182 has a row of
// its own; 16 keeps a program section of the placeholder's size, as it does in 187.
struct kernel_source
{
    uint8_t kernel;
    uint8_t kernel_187;
};
constexpr kernel_source kSources182[] = {{6, 6},   {8, 8},   {9, 9},   {10, 10}, {11, 11}, {12, 12}, {15, 15}, {18, 18},
                                         {19, 19}, {20, 20}, {21, 21}, {22, 22}, {23, 23}, {24, 24}, {25, 25}, {26, 26},
                                         {27, 27}, {28, 28}, {29, 30}, {30, 31}, {31, 32}, {32, 33}};
constexpr kernel_source kSources183[] = {{3, 3},   {4, 4},   {6, 6},   {8, 8},   {9, 9},   {10, 10}, {11, 11}, {12, 12},
                                         {15, 15}, {17, 17}, {18, 18}, {19, 19}, {20, 20}, {21, 21}, {22, 22}, {23, 23},
                                         {24, 24}, {25, 25}, {26, 26}, {27, 27}, {28, 28}, {29, 29}, {30, 30}, {31, 31},
                                         {32, 32}, {33, 33}, {34, 34}, {35, 35}, {36, 36}};
// Kernels of the library's descriptor of each group.
constexpr uint32_t kLibraryKernels182 = 39;
constexpr uint32_t kLibraryKernels183 = 41;
constexpr uint8_t kProgramPlaceholderKernel = 16;

// The library's sections in the section terminals 0 to 2, and its kernels beyond the programs' own in program 0,
// so that the manifest's kernels are the library's.
template <size_t N>
void add_library_kernels(ka_qmz_manifest_description &d, const kernel_source (&sources)[N], uint32_t library_kernels)
{
    for (size_t t = 0; t < 3; ++t)
    {
        ka_qmz_manifest_builder_terminal &terminal = d.terminals[t];
        if (d.program_group_id == 182)
            PsysAddKernelSections(182, 3, 3, terminal);
        for (const kernel_source &k : sources)
            PsysAddKernelSections(187, k.kernel_187, k.kernel, terminal);
        if (terminal.type == KA_QMZ_TERMINAL_TYPE_PROGRAM)
            terminal.sections.push_back({64, kProgramPlaceholderKernel, 0, 0});
    }
    for (uint32_t k = static_cast<uint32_t>(d.programs.size()); k < library_kernels; ++k)
        d.programs[0].kernels.push_back(k);
}

constexpr program_shape kControl{2, 0};
constexpr program_shape kSingleSpatial{10, 1};
constexpr program_shape kSpatialFull{12, 1};
constexpr program_shape kSpatialShort{6, 0};
constexpr program_shape kOutput{27, 15};

// The programs of both groups: the input device (program 0), `controls` control devices, the single and the three
// two-form spatial-parameter devices, two more control devices, the group's own devices and the output device.
std::vector<program_shape> fixed_programs(program_shape input, int controls, std::initializer_list<program_shape> own)
{
    std::vector<program_shape> programs{input};
    programs.insert(programs.end(), static_cast<size_t>(controls), kControl);
    programs.push_back(kSingleSpatial);
    for (int i = 0; i < 3; ++i)
        programs.insert(programs.end(), {kSpatialFull, kSpatialShort});
    programs.insert(programs.end(), {kControl, kControl});
    programs.insert(programs.end(), own);
    programs.push_back(kOutput);
    return programs;
}

// Group 183 shares its feedback cache with the next frame: its kernels 34, 35 and 36 write their cached output at
// terminals 12 to 14 and read it back through program terminals 9 to 11 of the same sizes, the pairs the pipe
// controller connects. Their sections leave the section terminals 1 and 2; the program-control-init terminal comes
// last, and every program reads every terminal.
constexpr uint8_t kFedBack183[] = {34, 35, 36};
// 183's frame comes in at the head of both its kernel chains (kernel 31), which the parameter library keeps on; its
// kernel 0 it switches off.
constexpr uint32_t kChainHead183 = 31;
void add_feedback_terminals(ka_qmz_manifest_description &d)
{
    const ka_qmz_manifest_builder_terminal control = d.terminals.back();
    d.terminals.pop_back();
    auto fed_back = [](const ka_qmz_manifest_builder_section &section) {
        return std::find(std::begin(kFedBack183), std::end(kFedBack183), section.kernel_id) != std::end(kFedBack183);
    };
    std::vector<ka_qmz_manifest_builder_section> outputs;
    std::copy_if(d.terminals[1].sections.begin(), d.terminals[1].sections.end(), std::back_inserter(outputs),
                 fed_back);
    for (size_t t : {size_t{1}, size_t{2}})
    {
        std::vector<ka_qmz_manifest_builder_section> &sections = d.terminals[t].sections;
        sections.erase(std::remove_if(sections.begin(), sections.end(), fed_back), sections.end());
    }
    PsysAddFedBackPairs(d, outputs);
    d.terminals.push_back(control);
    for (ka_qmz_manifest_builder_program &program : d.programs)
    {
        program.terminal_dependencies.clear();
        for (size_t t = 0; t < d.terminals.size(); ++t)
            program.terminal_dependencies.push_back(static_cast<uint8_t>(t));
    }
}

template <size_t N>
ka_qmz_manifest_description describe_fixed(uint32_t id, const std::vector<program_shape> &programs,
                                           uint32_t input_kernel, std::initializer_list<uint32_t> input_formats,
                                           std::initializer_list<uint32_t> output_formats,
                                           std::initializer_list<uint8_t> spatial_kernels,
                                           const kernel_source (&sources)[N], uint32_t library_kernels)
{
    ka_qmz_manifest_description d = describe(id, programs, input_kernel, input_formats, output_formats, spatial_kernels);
    add_library_kernels(d, sources, library_kernels);
    return d;
}

} // namespace

ka_qmz_manifest_description PsysFixedGroupDescription(uint32_t program_group_id)
{
    if (program_group_id == 182)
        return describe_fixed(182, fixed_programs({19, 3}, 5, {}), 0, {3, 47}, {3, 5}, {6, 7, 9, 11}, kSources182,
                              kLibraryKernels182);
    if (program_group_id == 183)
    {
        ka_qmz_manifest_description d =
            describe_fixed(183, fixed_programs({23, 4}, 7, {{39, 21}}), kChainHead183, {3, 43, 44, 47}, {3, 5, 50, 52},
                           {8, 9, 11, 13}, kSources183, kLibraryKernels183);
        add_feedback_terminals(d);
        return d;
    }
    return PsysStreamGroupDescription(program_group_id);
}

} // namespace orvex::sim
