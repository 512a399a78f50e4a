// Lays out program-group manifests from a compact description: the program-group id, the programs with their
// kernels and dependencies, and the terminals. Used where manifests are made rather than received (the
// simulated PSYS device, tests). Depends on nothing but the shared records and the standard library.
#pragma once

#include "psys/psys_records.h"

#include <cstdint>
#include <optional>
#include <vector>

struct ka_qmz_manifest_builder_section
{
    uint16_t memory_size = 0;
    uint8_t kernel_id = 0;
    uint8_t attribute_low = 0;
    uint8_t attribute_high = 0;
};

struct ka_qmz_manifest_builder_terminal
{
    uint32_t type = KA_QMZ_TERMINAL_TYPE_DATA_IN;
    // Data terminals: the terminal's kernels (exactly one in a valid manifest).
    std::vector<uint32_t> kernels;
    uint64_t format_bitmap = 0;
    ka_qmz_frame_size min_fragment_size{};
    ka_qmz_frame_size max_fragment_size{};
    // Spatial parameter terminals: the kernel whose grid it carries.
    uint8_t kernel_id = 0;
    // Cached parameter and program terminals.
    std::vector<ka_qmz_manifest_builder_section> sections;
    // Spatial and sliced parameter terminals: one word per section (the maximum slice size for sliced ones).
    std::vector<uint32_t> wide_sections;
    // Program terminals: the ranges of each kernel fragment descriptor.
    std::vector<ka_qmz_kernel_fragment_manifest_entry> kernel_fragments;
    uint8_t attribute = 0;
    uint8_t linked_id = 255;
};

struct ka_qmz_manifest_builder_program
{
    std::vector<uint32_t> kernels;
    uint8_t kind = 0;
    // 0 gives the program's index + 1, so programs stay distinguishable by id.
    uint8_t id = 0;
    uint8_t cell = KA_QMZ_CELL_NONE;
    uint8_t cell_type = KA_QMZ_CELL_TYPE_NONE;
    std::vector<uint8_t> program_dependencies;
    std::vector<uint8_t> terminal_dependencies;
    std::optional<ka_qmz_program_manifest_extension> extension;
    // Counts of this program's program-control-init payload entries and sections.
    uint16_t control_init_entries = 0;
    uint16_t control_init_sections = 0;
};

struct ka_qmz_manifest_description
{
    uint32_t program_group_id = 0;
    uint8_t attribute = 1;
    std::vector<ka_qmz_manifest_builder_program> programs;
    std::vector<ka_qmz_manifest_builder_terminal> terminals;
    std::vector<ka_qmz_routing_table_entry> routing_entries;
    std::vector<ka_qmz_routing_selection> routing_selections;
};

// The manifest's bytes (their first 40 are the ka_qmz_program_group_manifest header); empty when the
// description cannot be laid out (no programs, more than 32 terminals, a kernel index of 128 or more, too many
// routing entries, or entries too large for their size fields). The kernel bitmap of the group is the union of
// its programs' kernels.
std::vector<uint8_t> ka_qmz_manifest_build(const ka_qmz_manifest_description &description);
