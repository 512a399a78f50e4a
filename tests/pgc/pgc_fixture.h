// Process groups for the program-control encoder tests, made the way the program-group layer makes them: a
// manifest from the builder and ka_qmz_process_group_create. Terminal ids are the terminals' positions in the
// description; the program-control-init terminal is added after them.
#pragma once

#include "psys/psys_bytes.h"
#include "psys/psys_manifest.h"
#include "psys/psys_manifest_builder.h"
#include "psys/psys_process_group.h"
#include "psys/psys_program_control_init.h"
#include "psys/psys_terminal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace pgc_test
{

struct program_spec
{
    uint16_t capacity = 4;      // section entries reserved
    uint16_t control_count = 0; // control entries reserved
    bool enabled = true;        // taken into the group
};

struct terminal_spec
{
    uint32_t type = KA_QMZ_TERMINAL_TYPE_DATA_IN;
    uint8_t program = 0; // the program whose kernel the terminal carries
    // Data terminals.
    uint32_t format = 5;
    uint16_t width = 640;
    uint16_t height = 480;
    uint32_t stride = 640;
    uint8_t bits = 8;
    uint8_t attribute = 0;
    uint8_t format_flag = 0;
    // Spatial parameter terminals: one word per section record.
    std::vector<uint32_t> wide_sections;
};

inline terminal_spec data_terminal(uint32_t format, uint8_t program = 0)
{
    terminal_spec t;
    t.format = format;
    t.program = program;
    return t;
}

inline terminal_spec spatial_terminal(uint8_t program, std::vector<uint32_t> sections)
{
    terminal_spec t;
    t.type = KA_QMZ_TERMINAL_TYPE_PARAM_SPATIAL_IN;
    t.program = program;
    t.wide_sections = std::move(sections);
    return t;
}

struct group_spec
{
    uint32_t id = 250;
    std::vector<program_spec> programs{program_spec{}};
    std::vector<terminal_spec> terminals;
    uint16_t fragments = 1;
    // A group description to build instead of programs and terminals (the simulated device's own); terminals
    // then only give the frame settings of the description's terminals by index, programs which are enabled.
    std::optional<ka_qmz_manifest_description> description;
};

// Owns the manifest, the parameter block and the group memory. Data terminals' fragment records split the frame
// into equal columns, fragment f starting at column f x width / fragments.
class group_fixture
{
  public:
    explicit group_fixture(const group_spec &group) : spec_(group)
    {
        build();
    }

    ka_qmz_process_group *group() const
    {
        return group_;
    }
    ka_qmz_terminal *control_terminal() const
    {
        return ka_qmz_process_group_find_terminal(group_, KA_QMZ_TERMINAL_TYPE_PROGRAM_CONTROL_INIT);
    }
    ka_qmz_terminal *terminal(uint32_t id) const
    {
        return ka_qmz_process_group_get_terminal_by_manifest_index(group_, id);
    }
    ka_qmz_fragment_descriptor *fragment(uint32_t id, uint32_t f) const
    {
        return ka_qmz_data_terminal_get_fragment(terminal(id), f);
    }
    uint32_t control_terminal_id() const
    {
        return static_cast<uint32_t>(spec_.terminals.size());
    }

  private:
    void build()
    {
        ka_qmz_manifest_description d;
        if (spec_.description.has_value())
            d = *spec_.description;
        d.program_group_id = spec_.description.has_value() ? d.program_group_id : spec_.id;
        for (size_t p = 0; !spec_.description.has_value() && p < spec_.programs.size(); ++p)
        {
            ka_qmz_manifest_builder_program program;
            program.kernels = {static_cast<uint32_t>(p)};
            // The record calls the section list "entries" and the control list "sections".
            program.control_init_entries = spec_.programs[p].capacity;
            program.control_init_sections = spec_.programs[p].control_count;
            // Every program needs a dependency; all read the program-control-init terminal.
            program.terminal_dependencies = {static_cast<uint8_t>(spec_.terminals.size())};
            d.programs.push_back(program);
        }
        for (size_t i = 0; !spec_.description.has_value() && i < spec_.terminals.size(); ++i)
        {
            const terminal_spec &t = spec_.terminals[i];
            ka_qmz_manifest_builder_terminal m;
            m.type = t.type;
            if (t.type == KA_QMZ_TERMINAL_TYPE_DATA_IN || t.type == KA_QMZ_TERMINAL_TYPE_DATA_OUT)
            {
                m.kernels = {t.program};
                m.format_bitmap = ~0ull;
                m.min_fragment_size = {1, 1};
                m.max_fragment_size = {8192, 8192};
            }
            else
            {
                m.kernel_id = t.program;
                m.wide_sections = t.wide_sections;
            }
            d.terminals.push_back(m);
        }
        if (!spec_.description.has_value())
        {
            ka_qmz_manifest_builder_terminal control;
            control.type = KA_QMZ_TERMINAL_TYPE_PROGRAM_CONTROL_INIT;
            d.terminals.push_back(control);
        }
        manifest_ = ka_qmz_manifest_build(d);
        ASSERT_FALSE(manifest_.empty());
        const auto *manifest = reinterpret_cast<const ka_qmz_program_group_manifest *>(manifest_.data());

        const auto programs = static_cast<uint8_t>(d.programs.size());
        const auto terminals = static_cast<uint8_t>(d.terminals.size());
        std::vector<uint32_t> formats(terminals, 0);
        for (size_t i = 0; i < spec_.terminals.size() && i < formats.size(); ++i)
            formats[i] = spec_.terminals[i].format;
        block_.assign(ka_qmz_program_group_param_get_size(programs, terminals, spec_.fragments), 0);
        auto *block = reinterpret_cast<ka_qmz_program_group_param *>(block_.data());
        ASSERT_EQ(ka_qmz_program_group_param_init(block, programs, terminals, spec_.fragments, formats.data()), 0);
        ka_qmz_kernel_bitmap enabled{};
        for (size_t p = 0; p < d.programs.size(); ++p)
        {
            if (p < spec_.programs.size() && !spec_.programs[p].enabled)
                continue;
            if (!spec_.description.has_value())
                enabled = ka_qmz_kernel_bitmap_set(enabled, static_cast<uint32_t>(p));
            else
                for (uint32_t k : d.programs[p].kernels)
                    enabled = ka_qmz_kernel_bitmap_set(enabled, k);
        }
        ka_qmz_program_group_param_set_kernel_bitmap(block, enabled);
        for (size_t i = 0; i < spec_.terminals.size() && i < terminals; ++i)
        {
            const terminal_spec &t = spec_.terminals[i];
            ka_qmz_terminal_param *param =
                ka_qmz_program_group_param_get_terminal_param(block, static_cast<uint32_t>(i));
            ka_qmz_terminal_param_set_frame_size(param, t.width, t.height);
            KA_QMZ_STORE(uint32_t, param, ka_qmz_terminal_param, stride, t.stride);
            KA_QMZ_STORE(uint8_t, param, ka_qmz_terminal_param, bits_per_pixel, t.bits);
            KA_QMZ_STORE(uint8_t, param, ka_qmz_terminal_param, frame_attribute, t.attribute);
        }
        memory_.assign(ka_qmz_process_group_compute_size(manifest, block), 0);
        ASSERT_FALSE(memory_.empty());
        group_ = ka_qmz_process_group_create(memory_.data(), manifest, block);
        ASSERT_NE(group_, nullptr);

        for (size_t i = 0; i < spec_.terminals.size() && i < terminals; ++i)
        {
            const terminal_spec &t = spec_.terminals[i];
            ka_qmz_terminal *data = terminal(static_cast<uint32_t>(i));
            if (!ka_qmz_terminal_is_data(data))
                continue;
            KA_QMZ_STORE(uint8_t, data, ka_qmz_data_terminal, frame_descriptor.backend_attribute, t.format_flag);
            for (uint32_t f = 0; f < spec_.fragments; ++f)
            {
                ka_qmz_fragment_descriptor *record = fragment(static_cast<uint32_t>(i), f);
                ASSERT_NE(record, nullptr);
                ka_qmz_fragment_descriptor r = ka_qmz_bytes::load<ka_qmz_fragment_descriptor>(record, 0);
                r.width = static_cast<uint16_t>(t.width / spec_.fragments);
                r.height = t.height;
                r.x = static_cast<uint16_t>(f * t.width / spec_.fragments);
                r.y = 0;
                ka_qmz_bytes::store(record, 0, r);
            }
        }
    }

    group_spec spec_;
    std::vector<uint8_t> manifest_, block_, memory_;
    ka_qmz_process_group *group_ = nullptr;
};

// A group whose one process has the program index just past the group's table: skipped by all three handlers.
inline void expect_program_skipped(uint32_t group, uint8_t program)
{
    group_spec g;
    g.id = group;
    g.programs.assign(program + 1u, program_spec{1, 0, false});
    g.programs[program].enabled = true;
    g.terminals.assign(4, data_terminal(5, program));
    group_fixture f(g);
    const ka_qmz_program_control_init_handler *h = ka_qmz_program_control_init_find_handler(group);
    ASSERT_NE(h, nullptr);
    uint32_t total = 7, size = 7;
    EXPECT_EQ(h->init_sections(f.group(), f.control_terminal(), &total), 0u);
    EXPECT_EQ(total, 0u);
    EXPECT_EQ(h->get_size(f.group(), &size), 0u);
    EXPECT_EQ(size, 0u);
    uint8_t block[8] = {};
    EXPECT_EQ(h->encode_fragment(f.group(), nullptr, block, 0), 0u);
}

} // namespace pgc_test
