#include "sim/psys/sim_psys_manifests.h"

#include "sim/psys/sim_psys_fixed_groups.h"

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <vector>

namespace orvex::sim
{
namespace
{
ka_qmz_manifest_builder_terminal data_terminal(uint32_t type, uint32_t kernel, uint32_t format);

// What a group's program-control encoder adds to its description: further terminals, section capacities and
// control-init counts. Null while nothing is added.
using GroupExtension = void (*)(ka_qmz_manifest_description &description);

// Size of the one section a group's shape gives each of its cached and program terminals.
constexpr uint16_t kPlaceholderSize = 64;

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

// Group 188 runs four programs: three stream instances, each moving data terminal instance + 1 with the kernel
// of user-parameter key instance + 1, and a three-plane device on terminal 0 with the group's other kernels.
// Terminals 2 and 3 become the second and third stream terminals; the cached parameter terminals move behind the
// program-control-init terminal. Section capacities and control counts are what each program's module writes.
struct program_shape
{
    std::vector<uint32_t> kernels;
    uint16_t sections;
    uint16_t controls;
};

// Replaces the group's one program by the programs its program-control encoder walks, each with the section capacity
// and control count its module writes; every program reads and writes every terminal (program 0's list is added
// with the other groups').
void split_programs(ka_qmz_manifest_description &description, std::initializer_list<program_shape> programs)
{
    description.programs.clear();
    for (const program_shape &shape : programs)
    {
        ka_qmz_manifest_builder_program program;
        program.kernels = shape.kernels;
        program.control_init_entries = shape.sections;
        program.control_init_sections = shape.controls;
        description.programs.push_back(program);
    }
    for (size_t p = 1; p < description.programs.size(); ++p)
        for (size_t t = 0; t < description.terminals.size(); ++t)
            description.programs[p].terminal_dependencies.push_back(static_cast<uint8_t>(t));
}

// Group 188 runs four programs: three stream instances, each moving data terminal instance + 1 with the kernel
// of user-parameter key instance + 1, and a three-plane device on terminal 0 with the group's other kernels.
// Terminals 2 and 3 become the second and third stream terminals; the cached parameter terminals move behind the
// program-control-init terminal.
void extend_group_188(ka_qmz_manifest_description &description)
{
    const ka_qmz_manifest_builder_terminal cached_in = description.terminals[2];
    const ka_qmz_manifest_builder_terminal cached_out = description.terminals[3];
    description.terminals[0].kernels = {0};
    description.terminals[1].kernels = {1};
    description.terminals[2] = description.terminals[1];
    description.terminals[2].kernels = {2};
    description.terminals[3] = description.terminals[1];
    description.terminals[3].kernels = {3};
    description.terminals.push_back(cached_in);
    description.terminals.push_back(cached_out);
    split_programs(description, {{{1}, 17, 13}, {{2}, 19, 12}, {{3}, 13, 4}, {{0, 4, 5, 6, 7, 8}, 20, 4}});
}

// The statistics units of the groups that measure the frame; white balance and focus hand their grids back in
// spatial output terminals of their own (the second instances of the units, 93/94 and 46/47, have none).
// The phase-detection unit (kernel 95 of 187, 48 of 198) hands its cost grid back in a terminal of its own behind
// them, configured by kernel 81 (resp. 35).
const PsysStatisticsKernels kStatisticsKernels[] = {{187, 53, 54, 56, 95, 81}, {198, 17, 18, 20, 48, 35}};

// The phase-detection grid's section: 12 rows of six 64-byte planes.
constexpr uint32_t kPdafSectionSize = 12 * 384;

// Section capacities of the statistics grids: white balance 96 x 72 cells of 8 bytes and of 1 byte, focus 32 x 32
// cells of 8 bytes in both sections.
void add_statistics_terminals(uint32_t group, ka_qmz_manifest_description &description)
{
    for (const PsysStatisticsKernels &k : kStatisticsKernels)
    {
        const bool added = std::any_of(description.terminals.begin(), description.terminals.end(), [&](const auto &t) {
            return t.type == KA_QMZ_TERMINAL_TYPE_PARAM_SPATIAL_OUT && t.kernel_id == k.awb;
        });
        if (k.group != group || added)
            continue;
        for (const auto &[kernel, sections] : {std::pair{k.awb, std::vector<uint32_t>{768 * 72, 128 * 72}},
                                               {k.af, std::vector<uint32_t>{256 * 32, 256 * 32}}})
        {
            ka_qmz_manifest_builder_terminal spatial;
            spatial.type = KA_QMZ_TERMINAL_TYPE_PARAM_SPATIAL_OUT;
            spatial.kernel_id = static_cast<uint8_t>(kernel);
            spatial.wide_sections = sections;
            description.terminals.push_back(spatial);
        }
        ka_qmz_manifest_builder_terminal pdaf;
        pdaf.type = KA_QMZ_TERMINAL_TYPE_PARAM_SPATIAL_OUT;
        pdaf.kernel_id = static_cast<uint8_t>(k.pdaf);
        pdaf.wide_sections = {kPdafSectionSize};
        description.terminals.push_back(pdaf);
    }
}

// The lens-shading gain grid of groups 187 and 198 (their grid kernels 87 and 41; the correction's control and
// placement are kernel 44's, resp. 4's, sections): the largest grid of the sixteen-table layout, 64 lines of 1024
// bytes.
constexpr uint32_t kShadingGridKernel187 = 87, kShadingGridKernel198 = 41;
constexpr uint32_t kShadingGridBytes = 64 * 1024;
void add_shading_terminal(ka_qmz_manifest_description &description, uint32_t kernel)
{
    ka_qmz_manifest_builder_terminal grid;
    grid.type = KA_QMZ_TERMINAL_TYPE_PARAM_SPATIAL_IN;
    grid.kernel_id = static_cast<uint8_t>(kernel);
    grid.wide_sections = {kShadingGridBytes};
    description.terminals.push_back(grid);
}

// Group 187 feeds three statistics outputs back into the next frame: its kernels 34, 35 and 36 write their
// cached output at terminals 23 to 25 and read it back through program terminals 20 to 22 of the same sizes.
// Terminal 3 keeps the AE statistics' output and a section of a kernel the library does not place; terminals 5
// and 6 carry the white-balance and focus grids, terminal 7 the phase-detection grid, terminal 8 the lens-shading
// grid; terminal 12 is the RGB-IR unit's infrared image; terminals 9 to 11 and 13 to 19 hold a section of a kernel
// outside the group's programs and take no part.
void extend_group_187(ka_qmz_manifest_description &description)
{
    const uint8_t fed_back[] = {34, 35, 36};
    auto is_fed_back = [&](const ka_qmz_manifest_builder_section &section) {
        return std::find(std::begin(fed_back), std::end(fed_back), section.kernel_id) != std::end(fed_back);
    };
    std::vector<ka_qmz_manifest_builder_section> outputs;
    std::vector<ka_qmz_manifest_builder_section> kept = {{64, 38, 0, 0}};
    for (const ka_qmz_manifest_builder_section &section : description.terminals[3].sections)
        if (is_fed_back(section))
            outputs.push_back(section);
        else if (section.memory_size != kPlaceholderSize)
            kept.push_back(section); // the statistics output of the registered kernels stays here
    description.terminals[3].sections = kept;
    std::vector<ka_qmz_manifest_builder_section> &program = description.terminals[4].sections;
    program.erase(std::remove_if(program.begin(), program.end(), is_fed_back), program.end());
    // An output of a kernel outside the programs: the stage and the process group both leave it out, so the frame
    // terminal behind them (the infrared output) has the same place in both.
    ka_qmz_manifest_builder_terminal unused;
    unused.type = KA_QMZ_TERMINAL_TYPE_PARAM_CACHED_OUT;
    unused.sections = {{4, 120, 0, 0}};
    // The group has no program-control encoder, so no program-control-init terminal either.
    description.terminals.pop_back();
    // The statistics grids come next (terminals 5 to 7), then terminals that take no part up to 19.
    add_statistics_terminals(description.program_group_id, description);
    add_shading_terminal(description, kShadingGridKernel187);
    while (description.terminals.size() < 20)
        description.terminals.push_back(unused);
    description.terminals[kPsysIrTerminal] =
        data_terminal(KA_QMZ_TERMINAL_TYPE_DATA_OUT, kPsysIrKernel, kPsysFormatRaw10Grbg);
    PsysAddFedBackPairs(description, outputs);
}

// Group 189 as its encoders read it: the frame in (terminal 0), the main, display and post-processing outputs
// (1 to 3), each on a kernel of its own, so an output whose kernel is off takes no other terminal with it; the TNR
// reference frames (4 in, 6 out) and similarity maps (5 in, 7 out), on the TNR 6.0 kernel the parameters switch on
// beyond the kernels' own rules (12); then the parameter terminals and the program-control-init terminal. The main
// output rides on the output formatter (1); the display and post-processing outputs on kernels 5 and 6, which the
// parameter library never switches off (its display and post-processing scalers, 2 and 3, are off whenever their
// records ask no scaling, which would take an output the pipeline uses dark). A pipeline that does not use an
// output or the pairs disables their terminals, which takes their kernel out of the stage and the terminals with it.
// The group runs five programs: the TNR banks on the pairs (0), the stream instances of outputs 1 to 3 (1 to 3) and
// the record-configured device on the frame in (4) with the group's other kernels.
constexpr uint32_t kTnrPairKernel = 12;
constexpr uint32_t kPsysFormatYuv420Planar = 3;
constexpr uint32_t kDisplayKernel = 5;
constexpr uint32_t kPostprocKernel = 6;
void extend_group_189(ka_qmz_manifest_description &description)
{
    const ka_qmz_manifest_builder_terminal input = description.terminals[0];
    // The parameter terminals, then the program-control-init terminal.
    std::vector<ka_qmz_manifest_builder_terminal> parameters(description.terminals.begin() + 2,
                                                             description.terminals.end());
    std::vector<ka_qmz_manifest_builder_terminal> terminals = {input};
    terminals[0].format_bitmap = uint64_t{1} << kPsysFormatYuv420;
    for (uint32_t kernel : {1u, kDisplayKernel, kPostprocKernel})
        terminals.push_back(data_terminal(KA_QMZ_TERMINAL_TYPE_DATA_OUT, kernel, kPsysFormatYuv420));
    auto similarity = [](uint32_t type, uint8_t kernel) {
        ka_qmz_manifest_builder_terminal t;
        t.type = type;
        t.kernel_id = kernel;
        t.wide_sections = {64, 32};
        return t;
    };
    // A reference frame is NV12, or the 8-bit planar frame the pipe controller gives a reference terminal without a
    // format of its own (3).
    auto reference = [](uint32_t type) {
        ka_qmz_manifest_builder_terminal t = data_terminal(type, kTnrPairKernel, kPsysFormatYuv420);
        t.format_bitmap |= uint64_t{1} << kPsysFormatYuv420Planar;
        return t;
    };
    terminals.push_back(reference(KA_QMZ_TERMINAL_TYPE_DATA_IN));
    terminals.push_back(similarity(KA_QMZ_TERMINAL_TYPE_PARAM_SPATIAL_IN, kTnrPairKernel));
    terminals.push_back(reference(KA_QMZ_TERMINAL_TYPE_DATA_OUT));
    terminals.push_back(similarity(KA_QMZ_TERMINAL_TYPE_PARAM_SPATIAL_OUT, kTnrPairKernel));
    terminals.insert(terminals.end(), parameters.begin(), parameters.end());
    description.terminals = terminals;
    split_programs(description, {{{kTnrPairKernel}, 37, 27},
                                 {{1}, 17, 13},
                                 {{kDisplayKernel}, 19, 12},
                                 {{kPostprocKernel}, 13, 4},
                                 {{0, 2, 3, 4, 7, 8, 9, 10, 11, 13}, 31, 20}});
}

// Nor has group 198; its white-balance, focus and phase-detection grids follow its parameter terminals (5 to 7),
// then its lens-shading grid (8), as in group 187.
void extend_group_198(ka_qmz_manifest_description &description)
{
    description.terminals.pop_back();
    add_statistics_terminals(description.program_group_id, description);
    add_shading_terminal(description, kShadingGridKernel198);
}

// Group 196 as its encoders read it: the frame in (terminal 0), the main output (1) on the kernel that writes it
// (3) and the display and post-processing outputs (2, 3) on kernels of their own (5, 6), as group 189's; then the
// parameter terminals and the program-control-init terminal. It runs four programs: the stream instances of the
// three outputs and the record-configured device on the frame in with the group's other kernels. The still road
// uses the main output alone: the pipeline disables the other two, which takes their kernels and the programs of
// their stream instances out of the stage.
void extend_group_196(ka_qmz_manifest_description &description)
{
    std::vector<ka_qmz_manifest_builder_terminal> terminals(description.terminals.begin(),
                                                            description.terminals.begin() + 2);
    for (uint32_t kernel : {kDisplayKernel, kPostprocKernel})
        terminals.push_back(data_terminal(KA_QMZ_TERMINAL_TYPE_DATA_OUT, kernel, kPsysFormatYuv420));
    terminals.insert(terminals.end(), description.terminals.begin() + 2, description.terminals.end());
    description.terminals = terminals;
    split_programs(description, {{{3}, 17, 13}, {{kDisplayKernel}, 19, 12}, {{kPostprocKernel}, 13, 4},
                                 {{0, 1, 2, 4, 7, 8}, 47, 21}});
}

// Kernel indices are those of the groups' descriptors: the input feeder, the output writer and one kernel each
// for the parameter, statistics and program sections. Group 187 writes its frame with kernel 98, the one behind
// the vertical padder (99): the padder is off whenever it has nothing to pad, and a frame terminal on it went dark
// with it.
const GroupShape kShapes[] = {
    {187, 100, 40, 98, 3, 8, 16, extend_group_187}, {189, 14, 0, 1, 1, 2, 3, extend_group_189},
    {198, 51, 0, 35, 4, 10, 17, extend_group_198},  {196, 9, 0, 3, 1, 2, 3, extend_group_196},
    {188, 9, 1, 3, 2, 4, 5, extend_group_188},
};

// The sections the parameter-to-payload library fills for the groups' kernels, by kernel index, with the
// capacities of a frame whose kernels are all enabled. The device keeps its own copy; a test holds it against the
// library. Kernel 16 of group 187 keeps the 64-byte program section the group's shape gives it. The padders
// (187: 75 to 77, 198: 31 to 34) carry one enable word and one word per fragment.
struct P2pSections
{
    uint32_t group;
    uint32_t kernel;
    std::vector<uint16_t> param_in;
    std::vector<uint16_t> param_out;
    std::vector<uint16_t> program;
};

const P2pSections kP2pSections[] = {{182, 3, {852}, {}, {12}},
                                    {187, 4, {48}, {}, {4}},
                                    {187, 6, {4, 856}, {}, {}},
                                    {187, 8, {200}, {}, {8}},
                                    {187, 9, {4, 24}, {}, {}},
                                    {187, 11, {}, {}, {4}},
                                    {187, 15, {4}, {}, {}},
                                    {187, 18, {4, 56, 768}, {}, {}},
                                    {187, 32, {4, 36, 768}, {}, {}},
                                    {187, 34, {}, {6160}, {6160}},
                                    {187, 35, {}, {4800}, {4800}},
                                    {187, 36, {}, {3400}, {3400}},
                                    {187, 42, {4}, {}, {8}},
                                    {187, 86, {4}, {}, {8}},
                                    {198, 2, {4}, {}, {8}},
                                    {198, 9, {48}, {}, {4}},
                                    {198, 40, {4}, {}, {8}},
                                    {187, 75, {4}, {}, {4}},
                                    {187, 76, {4}, {}, {4}},
                                    {187, 77, {4}, {}, {4}},
                                    {198, 31, {4}, {}, {4}},
                                    {198, 32, {4}, {}, {4}},
                                    {198, 33, {4}, {}, {4}},
                                    {198, 34, {4}, {}, {4}},
                                    // The registered kernels of the groups, each section at its full size.
                                    {187, 3, {852}, {}, {12}},
                                    {187, 10, {3076, 4100, 52}, {}, {}},
                                    {187, 12, {4, 112, 52, 52}, {}, {12}},
                                    {187, 17, {36}, {}, {}},
                                    {187, 24, {4, 28, 384}, {}, {4, 16}},
                                    {187, 25, {384}, {}, {}},
                                    {187, 27, {4, 28, 328}, {}, {4, 16}},
                                    {187, 28, {384}, {}, {}},
                                    {187, 29, {36}, {}, {}},
                                    {187, 30, {56}, {}, {}},
                                    {187, 31, {56}, {}, {}},
                                    {187, 33, {}, {}, {12, 4}},
                                    {187, 40, {520}, {}, {}},
                                    {187, 41, {4, 32}, {}, {}},
                                    {187, 43, {8564}, {}, {}},
                                    {187, 44, {184}, {}, {8}},
                                    {187, 45, {880, 68, 140}, {}, {260, 8}},
                                    {187, 46, {4, 8}, {}, {4}},
                                    {187, 47, {4}, {}, {}},
                                    {187, 49, {32}, {}, {}},
                                    {187, 50, {12, 204, 1296, 1296, 1296, 1296}, {}, {4}},
                                    {187, 51, {28, 20, 12}, {}, {}},
                                    {187, 52, {8, 520}, {}, {16}},
                                    {187, 53, {48}, {}, {12}},
                                    {187, 54, {32}, {8192}, {12, 384}},
                                    {187, 56, {56, 96}, {}, {12}},
                                    {187, 57, {}, {}, {12, 4}},
                                    {187, 58, {}, {}, {12, 4}},
                                    {187, 59, {}, {}, {12, 4}},
                                    {187, 60, {}, {}, {16}},
                                    {187, 61, {56}, {}, {}},
                                    {187, 62, {56}, {}, {}},
                                    {187, 63, {56}, {}, {}},
                                    {187, 64, {56}, {}, {}},
                                    {187, 65, {56}, {}, {}},
                                    {187, 66, {56}, {}, {}},
                                    {187, 67, {56}, {}, {}},
                                    {187, 68, {}, {}, {12, 4}},
                                    {187, 69, {}, {}, {12, 4}},
                                    {187, 70, {4}, {}, {}},
                                    {187, 71, {4}, {}, {}},
                                    {187, 72, {}, {}, {12, 4}},
                                    {187, 73, {}, {}, {12, 4}},
                                    {187, 78, {32, 8, 36, 4, 376}, {}, {8, 512}},
                                    {187, 79, {4, 72, 212, 504, 72, 8, 4, 388}, {}, {32, 16, 8}},
                                    {187, 80, {28, 476, 712, 20}, {}, {8, 4}},
                                    {187, 93, {56, 96}, {}, {12}},
                                    {187, 94, {48}, {}, {12}},
                                    {189, 2, {20, 256}, {}, {92}},
                                    {189, 3, {20, 256}, {}, {92}},
                                    {189, 4, {2016, 36, 596, 440}, {}, {24, 8}},
                                    {189, 10, {2016, 36, 596, 440}, {}, {24, 8}},
                                    {189, 12, {2016, 36, 596, 440}, {}, {24, 8}},
                                    {198, 0, {520}, {}, {}},
                                    {198, 1, {4, 32}, {}, {}},
                                    {198, 3, {8564}, {}, {}},
                                    {198, 4, {184}, {}, {8}},
                                    {198, 5, {880, 68, 132}, {}, {260, 8}},
                                    {198, 6, {4, 8}, {}, {4}},
                                    {198, 7, {4}, {}, {}},
                                    {198, 8, {852}, {}, {12}},
                                    {198, 10, {32}, {}, {}},
                                    {198, 15, {8, 520}, {}, {16}},
                                    {198, 16, {8, 520}, {}, {16}},
                                    {198, 17, {48}, {}, {12}},
                                    {198, 18, {32}, {8192}, {12, 384}},
                                    {198, 20, {56, 96}, {}, {12}},
                                    {198, 21, {}, {}, {12, 4}},
                                    {198, 22, {}, {}, {12, 4}},
                                    {198, 23, {}, {}, {12, 4}},
                                    {198, 24, {}, {}, {12, 4}},
                                    {198, 25, {56}, {}, {}},
                                    {198, 26, {56}, {}, {}},
                                    {198, 27, {56}, {}, {}},
                                    {198, 28, {56}, {}, {}},
                                    {198, 29, {56}, {}, {}},
                                    {198, 46, {56, 96}, {}, {12}},
                                    {198, 47, {48}, {}, {12}},
                                    {196, 2, {20, 256}, {}, {92}},
                                    {196, 3, {20, 256}, {}, {92}},
                                    {188, 2, {20, 256}, {}, {92}},
                                    {188, 3, {20, 256}, {}, {92}},
                                    // The output formatter's format stage, the pixel formatter and the
                                    // phase-detection unit's configuration.
                                    {188, 1, {20, 20}, {}, {}},
                                    {189, 1, {20, 20}, {}, {}},
                                    {196, 1, {20, 20}, {}, {}},
                                    // GDC5: transforms, filter phases, the distortion table and the window.
                                    {189, 0, {684, 12, 12, 12, 4096, 1024, 148}, {}, {}},
                                    {196, 0, {684, 12, 12, 12, 4096, 1024, 148}, {}, {}},
                                    {187, 74, {4}, {}, {8}},
                                    {187, 81, {28, 4, 384}, {}, {}},
                                    {198, 30, {4}, {}, {8}},
                                    {198, 35, {28, 4, 384}, {}, {}},
                                    // The noise-reduction bands, the demosaic and 3A colour matrix of 187, the SIE
                                    // kernels and the 3A colour matrix of 198.
                                    {187, 19, {12, 60}, {}, {4, 16}},
                                    {187, 20, {24, 424}, {}, {4, 16}},
                                    {187, 21, {384}, {}, {}},
                                    {187, 22, {4, 28, 412}, {}, {4, 16}},
                                    {187, 23, {384}, {}, {}},
                                    {187, 26, {28, 28}, {}, {4}},
                                    {187, 48, {44}, {}, {}},
                                    {187, 55, {68}, {}, {}},
                                    {198, 11, {24}, {}, {}},
                                    {198, 12, {28, 20, 12}, {}, {}},
                                    {198, 13, {300}, {}, {}},
                                    {198, 14, {4, 32, 772, 12, 1032}, {}, {}},
                                    {198, 19, {68}, {}, {}}};

// The library's sections of one row under kernel index `kernel`, for the terminal's type.
void add_row_sections(const P2pSections &k, uint8_t kernel, ka_qmz_manifest_builder_terminal &terminal)
{
    const std::vector<uint16_t> &sizes = terminal.type == KA_QMZ_TERMINAL_TYPE_PARAM_CACHED_IN    ? k.param_in
                                         : terminal.type == KA_QMZ_TERMINAL_TYPE_PARAM_CACHED_OUT ? k.param_out
                                                                                                  : k.program;
    // The shape's one-section placeholder gives way to the library's sections of its kernel.
    if (!sizes.empty() && !terminal.sections.empty() && terminal.sections[0].kernel_id == kernel &&
        terminal.sections[0].memory_size == kPlaceholderSize)
        terminal.sections.erase(terminal.sections.begin());
    for (uint16_t size : sizes)
        terminal.sections.push_back({size, kernel, 0, 0});
}

void add_p2p_sections(uint32_t group, ka_qmz_manifest_builder_terminal &terminal)
{
    for (const P2pSections &k : kP2pSections)
        if (k.group == group)
            add_row_sections(k, static_cast<uint8_t>(k.kernel), terminal);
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
    terminal.sections = {{kPlaceholderSize, static_cast<uint8_t>(kernel), 0, 0}};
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
        // The fixed-function groups of the program-control encoders, in their program-control form.
        for (uint32_t id : {182u, 183u})
            out.push_back(id);
        return out;
    }();
    return ids;
}

void PsysAddProgram(ka_qmz_manifest_description &description, uint32_t kernel, uint16_t sections, uint16_t controls)
{
    ka_qmz_manifest_builder_program program;
    program.kernels = {kernel};
    // The record calls the section list "entries" and the control list "sections".
    program.control_init_entries = sections;
    program.control_init_sections = controls;
    for (size_t t = 0; t < description.terminals.size(); ++t)
        program.terminal_dependencies.push_back(static_cast<uint8_t>(t));
    description.programs.push_back(program);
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
            add_p2p_sections(shape.id, description.terminals[t]);
        ka_qmz_manifest_builder_terminal control;
        control.type = KA_QMZ_TERMINAL_TYPE_PROGRAM_CONTROL_INIT;
        description.terminals.push_back(control);
        if (shape.extend != nullptr)
            shape.extend(description);
        add_statistics_terminals(shape.id, description);
        // The one program reads and writes every terminal.
        for (size_t t = 0; t < description.terminals.size(); ++t)
            description.programs[0].terminal_dependencies.push_back(static_cast<uint8_t>(t));
    }
    return description.program_group_id != 0 ? description : PsysFixedGroupDescription(program_group_id);
}

void PsysAddFedBackPairs(ka_qmz_manifest_description &description,
                         const std::vector<ka_qmz_manifest_builder_section> &outputs)
{
    for (const ka_qmz_manifest_builder_section &section : outputs)
    {
        ka_qmz_manifest_builder_terminal input;
        input.type = KA_QMZ_TERMINAL_TYPE_PROGRAM;
        input.sections = {section};
        input.kernel_fragments.resize(1);
        description.terminals.push_back(input);
    }
    for (const ka_qmz_manifest_builder_section &section : outputs)
    {
        ka_qmz_manifest_builder_terminal output;
        output.type = KA_QMZ_TERMINAL_TYPE_PARAM_CACHED_OUT;
        output.sections = {section};
        description.terminals.push_back(output);
    }
}

void PsysAddKernelSections(uint32_t source_group, uint32_t source_kernel, uint8_t kernel,
                           ka_qmz_manifest_builder_terminal &terminal)
{
    for (const P2pSections &k : kP2pSections)
        if (k.group == source_group && k.kernel == source_kernel)
            add_row_sections(k, kernel, terminal);
}

const PsysStatisticsKernels *PsysFindStatisticsKernels(uint32_t program_group_id)
{
    for (const PsysStatisticsKernels &k : kStatisticsKernels)
        if (k.group == program_group_id)
            return &k;
    return nullptr;
}

namespace
{
// The descriptions of the groups the device reports, laid out once: the device looks sections and terminals up in
// them for every frame it runs. Any other id is described afresh into `spare`.
const ka_qmz_manifest_description &kept_description(uint32_t program_group_id, ka_qmz_manifest_description &spare)
{
    static const std::vector<ka_qmz_manifest_description> kept = [] {
        std::vector<ka_qmz_manifest_description> out;
        for (uint32_t id : PsysDescribedGroups())
            out.push_back(PsysGroupDescription(id));
        return out;
    }();
    for (const ka_qmz_manifest_description &description : kept)
        if (description.program_group_id == program_group_id)
            return description;
    spare = PsysGroupDescription(program_group_id);
    return spare;
}
} // namespace

PsysKernelSections PsysFindKernelSections(uint32_t program_group_id, uint32_t type, uint32_t kernel)
{
    ka_qmz_manifest_description spare;
    const ka_qmz_manifest_description &description = kept_description(program_group_id, spare);
    for (size_t t = 0; t < description.terminals.size(); ++t)
    {
        const ka_qmz_manifest_builder_terminal &terminal = description.terminals[t];
        if (terminal.type != type)
            continue;
        PsysKernelSections found;
        for (const ka_qmz_manifest_builder_section &section : terminal.sections)
        {
            const bool placed = type == KA_QMZ_TERMINAL_TYPE_PROGRAM || section.memory_size != kPlaceholderSize;
            if (section.kernel_id == kernel && found.terminal < 0)
            {
                found.terminal = static_cast<int32_t>(t);
                found.first = found.placed;
            }
            found.placed += placed ? 1 : 0;
        }
        if (found.terminal >= 0)
            return found;
    }
    return {};
}

int32_t PsysFindSpatialTerminal(uint32_t program_group_id, uint32_t type, uint32_t kernel)
{
    ka_qmz_manifest_description spare;
    const ka_qmz_manifest_description &description = kept_description(program_group_id, spare);
    for (size_t t = 0; t < description.terminals.size(); ++t)
        if (description.terminals[t].type == type && description.terminals[t].kernel_id == kernel &&
            (type == KA_QMZ_TERMINAL_TYPE_PARAM_SPATIAL_IN || type == KA_QMZ_TERMINAL_TYPE_PARAM_SPATIAL_OUT))
            return static_cast<int32_t>(t);
    return -1;
}

std::vector<uint8_t> PsysBuildManifest(uint32_t program_group_id, uint16_t widest)
{
    ka_qmz_manifest_description description = PsysGroupDescription(program_group_id);
    if (description.program_group_id == 0)
        return {};
    for (ka_qmz_manifest_builder_terminal &t : description.terminals)
        if (t.type == KA_QMZ_TERMINAL_TYPE_DATA_IN || t.type == KA_QMZ_TERMINAL_TYPE_DATA_OUT)
            t.max_fragment_size.width = widest;
    return ka_qmz_manifest_build(description);
}

std::vector<std::vector<uint8_t>> PsysBuildManifests()
{
    std::vector<std::vector<uint8_t>> manifests;
    for (uint32_t id : PsysDescribedGroups())
        manifests.push_back(ka_qmz_manifest_build(PsysGroupDescription(id)));
    return manifests;
}
} // namespace orvex::sim
