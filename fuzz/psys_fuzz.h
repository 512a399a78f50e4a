// What the PSYS fuzz targets share: the manifests their seeds are made from, and walks that read every record a
// manifest or a process group holds through the library's own accessors, as the pipeline reads them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz_seeds.h"
#include "psys/psys_manifest.h"
#include "psys/psys_manifest_builder.h"
#include "psys/psys_process_group.h"
#include "psys/psys_program_control_init.h"
#include "psys/psys_terminal.h"
#include "tests/psys/psys_test_manifests.h"

namespace psys_fuzz
{

// The manifests the seeds start from: the smallest valid group and one with every kind a process group holds.
inline std::vector<std::vector<uint8_t>> SampleManifests()
{
    // Both are built anew on each call, so a caller may alter its copies.
    return {ka_qmz_manifest_build(psys_test::data_only()), ka_qmz_manifest_build(psys_test::full_group())};
}

using fuzz_seeds::WriteSeedsIfAsked;

// An encoder that lays out no section and encodes nothing, so that the walkers around it run on their own.
inline uint32_t QuietInitSections(ka_qmz_process_group *, ka_qmz_terminal *, uint32_t *total)
{
    *total = 0;
    return 0;
}
// Touches none of its arguments, so callers may pass a null parameter pointer, and the output
// buffer keeps its contents.
inline uint32_t QuietEncodeFragment(ka_qmz_process_group *, const void *, void *, uint16_t)
{
    return 0;
}
// Reports a size of zero, in agreement with the encoder above, which writes nothing.
inline uint32_t QuietGetSize(ka_qmz_process_group *, uint32_t *size)
{
    *size = 0;
    return 0;
}
// Only the group id varies; the three callbacks are the quiet ones. Being constexpr, it can fill a
// constant handler table at compile time.
constexpr ka_qmz_program_control_init_handler QuietHandler(uint32_t process_group_id)
{
    return {process_group_id, 0, QuietInitSections, QuietEncodeFragment, QuietGetSize};
}

// Keeps the values read, so the reads are not optimised away.
inline volatile uint64_t g_sink;

// Callers add several fields into one value and let the sum wrap. The total means nothing; what
// counts is that the fields were loaded.
inline void Read(uint64_t value)
{
    // Spelled out as a load, an add and a store, since compound assignment to a volatile is
    // deprecated in C++20.
    g_sink = g_sink + value;
}

// Reads the fields common to all terminal manifests, then follows the first kind that matches. A
// terminal of no listed kind gets only the common reads.
inline void WalkTerminalManifest(const ka_qmz_terminal_manifest *t)
{
    Read(ka_qmz_terminal_manifest_get_type(t) + ka_qmz_terminal_manifest_get_size(t) +
         ka_qmz_terminal_manifest_get_id(t) + ka_qmz_terminal_manifest_get_linked_id(t));
    if (ka_qmz_terminal_manifest_is_data(t))
    {
        // One structure serves all four size getters, so the width read below is whatever the last
        // of them left. The zero initialisation keeps it defined if none of them writes.
        ka_qmz_frame_size size{};
        ka_qmz_data_terminal_manifest_get_min_fragment_size(t, &size);
        ka_qmz_data_terminal_manifest_get_max_fragment_size(t, &size);
        ka_qmz_data_terminal_manifest_get_size_pair(t, 0, &size);
        ka_qmz_data_terminal_manifest_get_size_pair(t, 1, &size);
        Read(ka_qmz_data_terminal_manifest_get_format_bitmap(t) + size.width);
        Read(ka_qmz_kernel_bitmap_to_uint64(ka_qmz_data_terminal_manifest_get_kernel_bitmap(t)));
    }
    else if (ka_qmz_terminal_manifest_is_cached_param(t))
    {
        // The bound is deliberately inclusive, here and in the other counted loops: with 3
        // sections, indices 0 to 2 ask for real ones and 3 asks one past the end, where the
        // accessor has to do its own bounds check. A count of zero still makes one call. The null
        // test keeps a refused index from being read.
        for (uint32_t i = 0, n = ka_qmz_param_terminal_manifest_get_section_count(t); i <= n; ++i)
            if (const ka_qmz_manifest_section *s = ka_qmz_param_terminal_manifest_get_section(t, i))
                Read(ka_qmz_manifest_section_get_memory_size(s) + ka_qmz_manifest_section_get_kernel_id(s));
    }
    else if (ka_qmz_terminal_manifest_is_spatial_param(t))
    {
        // Only whether a section came back is recorded; its fields are not read here, so this
        // exercises the accessor's own address arithmetic and checks.
        for (uint32_t i = 0, n = ka_qmz_spatial_param_terminal_manifest_get_section_count(t); i <= n; ++i)
            Read(ka_qmz_spatial_param_terminal_manifest_get_section(t, i) != nullptr);
        Read(ka_qmz_spatial_param_terminal_manifest_get_kernel_id(t));
    }
    else if (ka_qmz_terminal_manifest_is_sliced_param(t))
    {
        for (uint32_t i = 0, n = ka_qmz_sliced_param_terminal_manifest_get_section_count(t); i <= n; ++i)
            Read(ka_qmz_sliced_param_terminal_manifest_get_section(t, i) != nullptr);
    }
    else if (ka_qmz_terminal_manifest_is_program(t))
    {
        // Sections and kernel fragments are two lists with separate counts, so each is walked to
        // one past its own end.
        for (uint32_t i = 0, n = ka_qmz_program_terminal_manifest_get_section_count(t); i <= n; ++i)
            if (const ka_qmz_manifest_section *s = ka_qmz_program_terminal_manifest_get_section(t, i))
                Read(ka_qmz_manifest_section_get_memory_size(s));
        for (uint32_t i = 0, n = ka_qmz_program_terminal_manifest_get_kernel_fragment_count(t); i <= n; ++i)
            Read(ka_qmz_program_terminal_manifest_get_kernel_fragment(t, i) != nullptr);
    }
    else if (ka_qmz_terminal_manifest_is_program_control_init(t))
    {
        // Entries are counted per program for this kind, not per section.
        for (uint32_t i = 0, n = ka_qmz_program_control_init_terminal_manifest_get_program_count(t); i <= n; ++i)
            Read(ka_qmz_program_control_init_terminal_manifest_get_entry(t, i) != nullptr);
    }
}

// Every record of a manifest that ka_qmz_manifest_is_valid accepted.
inline void WalkManifest(const ka_qmz_program_group_manifest *m)
{
    // The cast brings the id into unsigned arithmetic, where the sum wraps instead of overflowing.
    Read(static_cast<uint32_t>(ka_qmz_manifest_get_id(m)) + ka_qmz_manifest_get_size(m) +
         ka_qmz_manifest_get_attribute(m));
    Read(ka_qmz_kernel_bitmap_to_uint64(ka_qmz_manifest_get_kernel_bitmap(m)));
    // The routing table is optional: a null result skips its fields, and the walk goes on with the
    // programs.
    if (const ka_qmz_routing_table *r = ka_qmz_manifest_get_routing_table(m))
    {
        Read(ka_qmz_routing_table_get_value(r) + ka_qmz_routing_table_get_entry_count(r) +
             ka_qmz_routing_table_get_selection_count(r));
        Read(ka_qmz_routing_table_get_selections(r) != nullptr);
    }
    // The last index lies one past the count and may give null. A null program is skipped rather
    // than ending the loop, so a gap would not hide the programs after it.
    for (uint32_t i = 0, n = ka_qmz_manifest_get_program_count(m); i <= n; ++i)
    {
        const ka_qmz_program_manifest *p = ka_qmz_manifest_get_program_manifest(m, i);
        if (p == nullptr)
            continue;
        Read(ka_qmz_program_manifest_get_kind(p) + ka_qmz_program_manifest_get_id(p) +
             ka_qmz_program_manifest_get_size(p) + ka_qmz_program_manifest_get_cell(p) +
             ka_qmz_program_manifest_get_cell_type(p) + ka_qmz_program_manifest_has_extension(p));
        // Dependencies come back as values, not pointers, so there is no null to test: for the
        // index one past the count the accessor has to answer without reading beyond the list.
        for (uint32_t d = 0, c = ka_qmz_program_manifest_get_program_dependency_count(p); d <= c; ++d)
            Read(ka_qmz_program_manifest_get_program_dependency(p, d));
        for (uint32_t d = 0, c = ka_qmz_program_manifest_get_terminal_dependency_count(p); d <= c; ++d)
            Read(ka_qmz_program_manifest_get_terminal_dependency(p, d));
        // Four indices are asked for whether or not the program has an extension, so these
        // accessors must cope with its absence themselves. The process walk below differs: it asks
        // about the extension first.
        for (uint32_t w = 0; w < 4; ++w)
            Read(ka_qmz_program_manifest_get_channel_word_a(p, w) + ka_qmz_program_manifest_get_memory_word_a(p, w) +
                 ka_qmz_program_manifest_get_port_word_a(p, w) + ka_qmz_program_manifest_get_memory_type_id(p, w));
    }
    for (uint32_t i = 0, n = ka_qmz_manifest_get_terminal_count(m); i <= n; ++i)
        if (const ka_qmz_terminal_manifest *t = ka_qmz_manifest_get_terminal_manifest(m, i))
            WalkTerminalManifest(t);
}

// Every process and terminal of a process group, through the accessors, as far as each one's counts lead.
inline void WalkProcessGroup(ka_qmz_process_group *group)
{
    // Takes the group as non-const because the process and terminal accessors hand out mutable
    // pointers; the walk itself only reads.
    Read(ka_qmz_process_group_get_id(group) + ka_qmz_process_group_get_state(group) +
         ka_qmz_process_group_get_size(group) + ka_qmz_process_group_get_fragment_count(group) +
         ka_qmz_process_group_get_protocol_version(group) + ka_qmz_process_group_get_cell_bitmap(group));
    // Starts at zero so that the value added below is defined even if the getter fails without
    // writing; its status is not looked at.
    uint16_t start = 0;
    ka_qmz_process_group_get_fragment_start(group, &start);
    Read(start + ka_qmz_process_group_get_token(group) + ka_qmz_process_group_get_handle(group));
    // The count is read once, before the loop, and the loop goes one index past it as the manifest
    // walks do.
    for (uint32_t i = 0, n = ka_qmz_process_group_get_process_count(group); i <= n; ++i)
    {
        ka_qmz_process *p = ka_qmz_process_group_get_process(group, i);
        if (p == nullptr)
            continue;
        Read(static_cast<uint32_t>(ka_qmz_process_get_program_index(p)) + ka_qmz_process_get_program_id(p) +
             ka_qmz_process_get_size(p) + ka_qmz_process_get_state(p) + ka_qmz_process_get_cell(p));
        for (uint32_t d = 0, c = ka_qmz_process_get_program_dependency_count(p); d <= c; ++d)
            Read(ka_qmz_process_get_program_dependency(p, d));
        for (uint32_t d = 0, c = ka_qmz_process_get_terminal_dependency_count(p); d <= c; ++d)
            Read(ka_qmz_process_get_terminal_dependency(p, d));
        // The channel, memory slot and port words are read only from a process that reports an
        // extension.
        if (ka_qmz_process_has_extension(p))
            for (uint32_t w = 0; w < 4; ++w)
                Read(ka_qmz_process_get_channel_word_a(p, w) + ka_qmz_process_get_memory_slot(p, w) +
                     ka_qmz_process_get_port_word(p, w));
    }
    for (uint32_t i = 0, n = ka_qmz_process_group_get_terminal_count(group); i <= n; ++i)
    {
        ka_qmz_terminal *t = ka_qmz_process_group_get_terminal(group, i);
        if (t == nullptr)
            continue;
        Read(ka_qmz_terminal_get_type(t) + ka_qmz_terminal_get_size(t) + ka_qmz_terminal_get_manifest_index(t) +
             ka_qmz_terminal_get_id(t) + ka_qmz_terminal_get_buffer(t));
        // Data and program-control-init terminals have records of their own to follow. For other
        // kinds the common fields above are all that is read.
        if (ka_qmz_terminal_is_data(t))
        {
            Read(ka_qmz_data_terminal_get_frame(t) != nullptr);
            Read(ka_qmz_data_terminal_get_frame_descriptor(t) != nullptr);
            // Fragment descriptors are asked for up to one past the terminal's own fragment count,
            // not the group's.
            for (uint32_t f = 0, c = ka_qmz_data_terminal_get_fragment_count(t); f <= c; ++f)
                Read(ka_qmz_data_terminal_get_fragment_descriptor(t, f) != nullptr);
            Read(ka_qmz_data_terminal_get_kernel_id(t) + ka_qmz_data_terminal_get_link_id(t));
        }
        else if (ka_qmz_terminal_is_program_control_init(t))
        {
            // No descriptor count is consulted: the walk ends at the first null, and the cap of 64
            // bounds it if the accessor keeps returning descriptors.
            for (uint32_t d = 0; d < 64; ++d)
            {
                ka_qmz_program_control_init_process_desc *desc = ka_qmz_program_control_init_get_process_desc(t, d);
                if (desc == nullptr)
                    break;
                Read(ka_qmz_program_control_init_process_get_entry_count(desc) +
                     ka_qmz_program_control_init_process_get_section_count(desc) +
                     ka_qmz_program_control_init_process_get_payload_offset(desc));
            }
        }
    }
    // Looks the terminal up by type as well, a second route to a record that the loop above
    // reaches by index. A group without one gives null, which is recorded as zero.
    Read(ka_qmz_process_group_find_terminal(group, KA_QMZ_TERMINAL_TYPE_PROGRAM_CONTROL_INIT) != nullptr);
}

} // namespace psys_fuzz
