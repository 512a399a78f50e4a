// Manifests shared by the host-library tests.
#pragma once

#include "psys/psys_manifest.h"
#include "psys/psys_manifest_builder.h"

#include <vector>

namespace psys_test
{

// Both by-value list parameters here and in param_terminal are moved into the result, so a caller
// can pass a braced list and nothing is copied twice.
inline ka_qmz_manifest_builder_terminal data_terminal(uint32_t type, std::vector<uint32_t> kernels)
{
    ka_qmz_manifest_builder_terminal t;
    t.type = type;
    t.kernels = std::move(kernels);
    // One bit is set, number 5, so the bitmap is 32. The 1ull keeps the shift 64 bits wide.
    t.format_bitmap = 1ull << 5;
    t.min_fragment_size = {16, 8};
    t.max_fragment_size = {4096, 3072};
    return t;
}

inline ka_qmz_manifest_builder_terminal param_terminal(uint32_t type,
                                                       std::vector<ka_qmz_manifest_builder_section> sections)
{
    // Fills only the type and the sections, in the order given; kernels, formats and fragment
    // sizes are left to the builder's own struct.
    ka_qmz_manifest_builder_terminal t;
    t.type = type;
    t.sections = std::move(sections);
    return t;
}

inline ka_qmz_manifest_builder_program program(std::vector<uint32_t> kernels, std::vector<uint8_t> program_deps,
                                               std::vector<uint8_t> terminal_deps, uint8_t kind = 0)
{
    // The dependencies are positions in the description's own lists: program({1}, {0}, {1}) runs
    // kernel 1, comes after program 0 and uses terminal 1.
    ka_qmz_manifest_builder_program p;
    p.kernels = std::move(kernels);
    p.program_dependencies = std::move(program_deps);
    p.terminal_dependencies = std::move(terminal_deps);
    p.kind = kind;
    return p;
}

// Two data terminals and their two programs only: valid only when every terminal is used exactly once.
inline ka_qmz_manifest_description data_only()
{
    ka_qmz_manifest_description d;
    d.program_group_id = 198;
    d.programs = {program({0}, {}, {0}), program({1}, {0}, {1})};
    d.terminals = {data_terminal(KA_QMZ_TERMINAL_TYPE_DATA_IN, {0}), data_terminal(KA_QMZ_TERMINAL_TYPE_DATA_OUT, {1})};
    return d;
}

// A fixed-function group with every kind a process group holds.
//   programs: 0 {0,1} ordinary; 1 {2,3} ordinary, after 0; 2 {4} ordinary
//   terminals: 0 data in (k0), 1 data out (k3), 2 cached in, 3 cached out (k2, k4), 4 program (k1),
//              5 spatial in (k4), 6 program-control-init
inline ka_qmz_manifest_description full_group()
{
    ka_qmz_manifest_description d;
    d.program_group_id = 187;
    d.programs = {program({0, 1}, {}, {0, 2}), program({2, 3}, {0}, {1, 3}), program({4}, {1}, {5})};
    // program() takes no control-init counts, so they are set afterwards by index. Over the three
    // programs they add up to 2 + 3 + 1 = 6 entries and 1 + 2 + 1 = 4 sections.
    d.programs[0].control_init_entries = 2;
    d.programs[0].control_init_sections = 1;
    d.programs[1].control_init_entries = 3;
    d.programs[1].control_init_sections = 2;
    d.programs[2].control_init_entries = 1;
    d.programs[2].control_init_sections = 1;
    ka_qmz_manifest_builder_terminal program_terminal = param_terminal(KA_QMZ_TERMINAL_TYPE_PROGRAM, {{64, 1, 0, 0}});
    ka_qmz_kernel_fragment_manifest_entry ranges{};
    for (auto &r : ranges.ranges)
        r = {0, 0, 100, 100};
    program_terminal.kernel_fragments = {ranges, ranges};
    // Built by hand because it names its kernel in kernel_id and uses wide_sections, which neither
    // helper sets. Kernel 4 belongs to program 2, whose terminal dependency 5 is this terminal's
    // place below.
    ka_qmz_manifest_builder_terminal spatial;
    spatial.type = KA_QMZ_TERMINAL_TYPE_PARAM_SPATIAL_IN;
    spatial.kernel_id = 4;
    spatial.wide_sections = {128, 256};
    ka_qmz_manifest_builder_terminal control_init;
    control_init.type = KA_QMZ_TERMINAL_TYPE_PROGRAM_CONTROL_INIT;
    // The order is fixed by the programs' terminal dependencies {0, 2}, {1, 3} and {5}: inserting
    // a terminal shifts the later ones and those lists must follow. In a section the second number
    // is the kernel, so {512, 2, 0, 0} belongs to kernel 2.
    d.terminals = {data_terminal(KA_QMZ_TERMINAL_TYPE_DATA_IN, {0}),
                   data_terminal(KA_QMZ_TERMINAL_TYPE_DATA_OUT, {3}),
                   param_terminal(KA_QMZ_TERMINAL_TYPE_PARAM_CACHED_IN, {{100, 0, 1, 2}, {60, 1, 0, 0}, {36, 2, 0, 0}}),
                   param_terminal(KA_QMZ_TERMINAL_TYPE_PARAM_CACHED_OUT, {{512, 2, 0, 0}, {256, 4, 0, 0}}),
                   program_terminal,
                   spatial,
                   control_init};
    return d;
}

inline const ka_qmz_program_group_manifest *as_manifest(const std::vector<uint8_t> &bytes)
{
    // A view into the vector, not a copy: it dangles once the vector is resized or destroyed.
    return reinterpret_cast<const ka_qmz_program_group_manifest *>(bytes.data());
}

inline ka_qmz_program_group_manifest *as_manifest(std::vector<uint8_t> &bytes)
{
    // Chosen for a non-const vector; writes through the pointer change the vector's bytes, so a
    // test can alter a manifest in place.
    return reinterpret_cast<ka_qmz_program_group_manifest *>(bytes.data());
}

inline ka_qmz_kernel_bitmap kernels(std::initializer_list<uint32_t> list)
{
    // Starts from zero, so an empty list gives an empty bitmap. The setter returns the new bitmap,
    // which is why its result is assigned back.
    ka_qmz_kernel_bitmap b{};
    for (uint32_t k : list)
        b = ka_qmz_kernel_bitmap_set(b, k);
    return b;
}

} // namespace psys_test
