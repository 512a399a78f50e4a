#include "psys/psys_manifest_builder.h"

#include "psys/psys_bytes.h"
#include "psys/psys_kernel_bitmap.h"
#include "psys/psys_manifest.h"

namespace
{

bool to_bitmap(const std::vector<uint32_t> &kernels, ka_qmz_kernel_bitmap *bitmap)
{
    *bitmap = ka_qmz_kernel_bitmap_clear();
    for (uint32_t k : kernels)
    {
        if (k >= KA_QMZ_KERNEL_BITMAP_BITS)
            return false;
        *bitmap = ka_qmz_kernel_bitmap_set(*bitmap, k);
    }
    return true;
}

bool fits_u16(size_t n)
{
    return n <= 0xFFFF;
}

} // namespace

std::vector<uint8_t> ka_qmz_manifest_build(const ka_qmz_manifest_description &d)
{
    const size_t programs = d.programs.size();
    const size_t terminals = d.terminals.size();
    if (programs == 0 || programs > 255 || terminals > KA_QMZ_MAX_TERMINALS ||
        d.routing_entries.size() > KA_QMZ_ROUTING_TABLE_MAX_ENTRIES ||
        d.routing_selections.size() > KA_QMZ_ROUTING_TABLE_MAX_SELECTIONS)
        return {};

    std::vector<uint8_t> extension_flags, program_deps, terminal_deps;
    std::vector<uint16_t> control_entries, control_sections;
    for (const auto &p : d.programs)
    {
        if (p.program_dependencies.size() > 255 || p.terminal_dependencies.size() > 255)
            return {};
        extension_flags.push_back(p.extension.has_value() ? 1 : 0);
        program_deps.push_back(static_cast<uint8_t>(p.program_dependencies.size()));
        terminal_deps.push_back(static_cast<uint8_t>(p.terminal_dependencies.size()));
        control_entries.push_back(p.control_init_entries);
        control_sections.push_back(p.control_init_sections);
    }
    std::vector<uint32_t> types;
    std::vector<uint16_t> cached_in, cached_out, spatial, sliced_in, sliced_out, program_sections, program_fragments;
    for (const auto &t : d.terminals)
    {
        // Stream and state terminals have no manifest layout of their own.
        if (t.type == KA_QMZ_TERMINAL_TYPE_PARAM_STREAM || t.type == KA_QMZ_TERMINAL_TYPE_STATE_IN ||
            t.type == KA_QMZ_TERMINAL_TYPE_STATE_OUT || t.type >= KA_QMZ_N_TERMINAL_TYPES)
            return {};
        types.push_back(t.type);
        if (!fits_u16(t.sections.size()) || !fits_u16(t.wide_sections.size()) || !fits_u16(t.kernel_fragments.size()))
            return {};
        const auto n = static_cast<uint16_t>(t.sections.size());
        const auto w = static_cast<uint16_t>(t.wide_sections.size());
        switch (t.type)
        {
        case KA_QMZ_TERMINAL_TYPE_PARAM_CACHED_IN:
            cached_in.push_back(n);
            break;
        case KA_QMZ_TERMINAL_TYPE_PARAM_CACHED_OUT:
            cached_out.push_back(n);
            break;
        case KA_QMZ_TERMINAL_TYPE_PARAM_SPATIAL_IN:
        case KA_QMZ_TERMINAL_TYPE_PARAM_SPATIAL_OUT:
            spatial.push_back(w);
            break;
        case KA_QMZ_TERMINAL_TYPE_PARAM_SLICED_IN:
            sliced_in.push_back(w);
            break;
        case KA_QMZ_TERMINAL_TYPE_PARAM_SLICED_OUT:
            sliced_out.push_back(w);
            break;
        case KA_QMZ_TERMINAL_TYPE_PROGRAM:
            program_sections.push_back(n);
            program_fragments.push_back(static_cast<uint16_t>(t.kernel_fragments.size()));
            break;
        default:
            break;
        }
    }

    ka_qmz_manifest_layout layout{};
    layout.program_count = static_cast<uint8_t>(programs);
    layout.terminal_count = static_cast<uint8_t>(terminals);
    layout.extension_flags = extension_flags.data();
    layout.program_dependency_counts = program_deps.data();
    layout.terminal_dependency_counts = terminal_deps.data();
    layout.terminal_types = types.data();
    layout.cached_in_section_counts = cached_in.data();
    layout.cached_out_section_counts = cached_out.data();
    layout.spatial_section_counts = spatial.data();
    layout.sliced_in_section_counts = sliced_in.data();
    layout.sliced_out_section_counts = sliced_out.data();
    layout.program_section_counts = program_sections.data();
    layout.program_kernel_fragment_counts = program_fragments.data();
    layout.control_init_program_count = static_cast<uint8_t>(programs);
    layout.control_init_entry_counts = control_entries.data();
    layout.control_init_section_counts = control_sections.data();

    const uint32_t size = ka_qmz_manifest_compute_size(&layout);
    if (size == 0)
        return {};
    std::vector<uint8_t> bytes(size, 0);
    auto *manifest = reinterpret_cast<ka_qmz_program_group_manifest *>(bytes.data());
    if (ka_qmz_manifest_init(manifest, &layout) < 0)
        return {};
    ka_qmz_manifest_set_id(manifest, d.program_group_id);
    ka_qmz_manifest_set_attribute(manifest, d.attribute);

    ka_qmz_kernel_bitmap all = ka_qmz_kernel_bitmap_clear();
    for (size_t i = 0; i < programs; ++i)
    {
        const auto &desc = d.programs[i];
        ka_qmz_program_manifest *p = ka_qmz_manifest_get_program_manifest(manifest, static_cast<uint32_t>(i));
        ka_qmz_kernel_bitmap kernels;
        if (p == nullptr || !to_bitmap(desc.kernels, &kernels))
            return {};
        all = ka_qmz_kernel_bitmap_union(all, kernels);
        ka_qmz_program_manifest_set_kernel_bitmap(p, kernels);
        ka_qmz_program_manifest_set_kind(p, desc.kind);
        ka_qmz_program_manifest_set_id(p, desc.id != 0 ? desc.id : static_cast<uint8_t>(i + 1));
        ka_qmz_program_manifest_set_cell(p, desc.cell);
        ka_qmz_program_manifest_set_cell_type(p, desc.cell_type);
        // Written directly: the setters check against the parent's counts, and the description may name
        // dependencies out of range on purpose (to be refused by validation).
        const auto *raw = reinterpret_cast<uint8_t *>(p);
        const uint8_t pd_offset = raw[offsetof(ka_qmz_program_manifest, program_dependency_offset)];
        const uint8_t td_offset = raw[offsetof(ka_qmz_program_manifest, terminal_dependency_offset)];
        for (size_t k = 0; k < desc.program_dependencies.size(); ++k)
            reinterpret_cast<uint8_t *>(p)[pd_offset + k] = desc.program_dependencies[k];
        for (size_t k = 0; k < desc.terminal_dependencies.size(); ++k)
            reinterpret_cast<uint8_t *>(p)[td_offset + k] = desc.terminal_dependencies[k];
        if (desc.extension.has_value())
            ka_qmz_bytes::store(p, sizeof(ka_qmz_program_manifest), *desc.extension);
    }
    ka_qmz_manifest_set_kernel_bitmap(manifest, all);

    for (size_t j = 0; j < terminals; ++j)
    {
        const auto &desc = d.terminals[j];
        ka_qmz_terminal_manifest *t = ka_qmz_manifest_get_terminal_manifest(manifest, static_cast<uint32_t>(j));
        if (t == nullptr)
            return {};
        ka_qmz_terminal_manifest_set_attribute(t, desc.attribute);
        ka_qmz_bytes::store<uint8_t>(t, offsetof(ka_qmz_terminal_manifest, linked_id), desc.linked_id);
        switch (desc.type)
        {
        case KA_QMZ_TERMINAL_TYPE_DATA_IN:
        case KA_QMZ_TERMINAL_TYPE_DATA_OUT: {
            ka_qmz_kernel_bitmap kernels;
            if (!to_bitmap(desc.kernels, &kernels))
                return {};
            ka_qmz_data_terminal_manifest_set_kernel_bitmap(t, kernels);
            ka_qmz_data_terminal_manifest_set_format_bitmap(t, desc.format_bitmap);
            ka_qmz_data_terminal_manifest_set_min_fragment_size(t, desc.min_fragment_size);
            ka_qmz_data_terminal_manifest_set_max_fragment_size(t, desc.max_fragment_size);
            break;
        }
        case KA_QMZ_TERMINAL_TYPE_PARAM_CACHED_IN:
        case KA_QMZ_TERMINAL_TYPE_PARAM_CACHED_OUT:
        case KA_QMZ_TERMINAL_TYPE_PROGRAM:
            for (size_t s = 0; s < desc.sections.size(); ++s)
            {
                const auto &sec = desc.sections[s];
                ka_qmz_manifest_section *out =
                    desc.type == KA_QMZ_TERMINAL_TYPE_PROGRAM
                        ? ka_qmz_program_terminal_manifest_get_section(t, static_cast<uint32_t>(s))
                        : ka_qmz_param_terminal_manifest_get_section(t, static_cast<uint32_t>(s));
                ka_qmz_manifest_section_set(out, sec.memory_size, sec.kernel_id, sec.attribute_low, sec.attribute_high);
            }
            for (size_t k = 0; k < desc.kernel_fragments.size(); ++k)
            {
                auto *out = ka_qmz_program_terminal_manifest_get_kernel_fragment(t, static_cast<uint32_t>(k));
                if (out == nullptr)
                    return {};
                ka_qmz_bytes::store(out, 0, desc.kernel_fragments[k]);
            }
            break;
        case KA_QMZ_TERMINAL_TYPE_PARAM_SPATIAL_IN:
        case KA_QMZ_TERMINAL_TYPE_PARAM_SPATIAL_OUT:
        case KA_QMZ_TERMINAL_TYPE_PARAM_SLICED_IN:
        case KA_QMZ_TERMINAL_TYPE_PARAM_SLICED_OUT: {
            const bool is_spatial = desc.type == KA_QMZ_TERMINAL_TYPE_PARAM_SPATIAL_IN ||
                                    desc.type == KA_QMZ_TERMINAL_TYPE_PARAM_SPATIAL_OUT;
            if (is_spatial)
                ka_qmz_spatial_param_terminal_manifest_set_kernel_id(t, desc.kernel_id);
            for (size_t s = 0; s < desc.wide_sections.size(); ++s)
            {
                auto *out = is_spatial ? ka_qmz_spatial_param_terminal_manifest_get_section(t, static_cast<uint32_t>(s))
                                       : ka_qmz_sliced_param_terminal_manifest_get_section(t, static_cast<uint32_t>(s));
                if (out == nullptr)
                    return {};
                ka_qmz_bytes::store(out, 0, ka_qmz_manifest_wide_section{desc.wide_sections[s], {}});
            }
            break;
        }
        default:
            break;
        }
    }

    ka_qmz_routing_table *routing = ka_qmz_manifest_get_routing_table(manifest);
    if (routing == nullptr)
        return {};
    for (size_t i = 0; i < d.routing_entries.size(); ++i)
        ka_qmz_bytes::store(routing, offsetof(ka_qmz_routing_table, entries) + i * sizeof(ka_qmz_routing_table_entry),
                            d.routing_entries[i]);
    for (size_t i = 0; i < d.routing_selections.size(); ++i)
        ka_qmz_bytes::store(routing, offsetof(ka_qmz_routing_table, selections) + i * sizeof(ka_qmz_routing_selection),
                            d.routing_selections[i]);
    ka_qmz_bytes::store<uint16_t>(routing, offsetof(ka_qmz_routing_table, entry_count),
                                  static_cast<uint16_t>(d.routing_entries.size()));
    ka_qmz_bytes::store<uint16_t>(routing, offsetof(ka_qmz_routing_table, selection_count),
                                  static_cast<uint16_t>(d.routing_selections.size()));
    return bytes;
}
