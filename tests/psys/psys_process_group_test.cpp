#include "psys_test_manifests.h"

#include "psys/psys_bytes.h"
#include "psys/psys_process_group.h"
#include "psys/psys_terminal.h"

#include <gtest/gtest.h>

#include <numeric>

using namespace psys_test;

namespace
{

uint32_t align8(uint32_t v)
{
    return (v + 7) & ~7u;
}

// A manifest, a parameter block for it and the memory of the group made from both.
struct group_fixture
{
    std::vector<uint8_t> manifest_bytes;
    std::vector<uint8_t> block_bytes;
    std::vector<uint8_t> memory;
    ka_qmz_process_group *group = nullptr;

    group_fixture(const ka_qmz_manifest_description &d, ka_qmz_kernel_bitmap enabled, uint16_t fragments,
                  std::vector<uint32_t> formats = {})
        : manifest_bytes(ka_qmz_manifest_build(d))
    {
        const uint8_t p = static_cast<uint8_t>(d.programs.size());
        const uint8_t t = static_cast<uint8_t>(d.terminals.size());
        formats.resize(t, 0);
        // The block's layout holds P program and T terminal entries whatever its size field says.
        block_bytes.assign(40 + 24 * p + 32 * t + 24 * p * fragments, 0);
        EXPECT_EQ(ka_qmz_program_group_param_init(block(), p, t, fragments, formats.data()), 0);
        ka_qmz_program_group_param_set_kernel_bitmap(block(), enabled);
    }

    const ka_qmz_program_group_manifest *manifest() const
    {
        return as_manifest(manifest_bytes);
    }

    ka_qmz_program_group_param *block()
    {
        return reinterpret_cast<ka_qmz_program_group_param *>(block_bytes.data());
    }

    ka_qmz_terminal_param *terminal_param(uint32_t i)
    {
        return ka_qmz_program_group_param_get_terminal_param(block(), i);
    }

    uint32_t size()
    {
        return ka_qmz_process_group_compute_size(manifest(), block());
    }

    ka_qmz_process_group *create()
    {
        memory.assign(size() + 64, 0xCD);
        group = ka_qmz_process_group_create(memory.data(), manifest(), block());
        return group;
    }

    size_t offset_of(const void *record) const
    {
        return static_cast<const uint8_t *>(record) - memory.data();
    }
};

// The sum of the header, both tables, the enabled terminals and the enabled processes.
uint32_t sum_of_parts(group_fixture &f)
{
    const ka_qmz_kernel_bitmap e = ka_qmz_program_group_param_get_kernel_bitmap(f.block());
    uint32_t terminals = 0, processes = 0, sizes = 0;
    for (uint32_t i = 0; i < ka_qmz_manifest_get_terminal_count(f.manifest()); ++i)
    {
        const ka_qmz_terminal_manifest *t = ka_qmz_manifest_get_terminal_manifest(f.manifest(), i);
        if (ka_qmz_terminal_is_enabled(t, e))
        {
            ++terminals;
            sizes += ka_qmz_terminal_compute_size(t, f.block());
        }
    }
    for (uint32_t i = 0; i < ka_qmz_manifest_get_program_count(f.manifest()); ++i)
    {
        const ka_qmz_program_manifest *p = ka_qmz_manifest_get_program_manifest(f.manifest(), i);
        if (ka_qmz_program_is_enabled(p, e))
        {
            ++processes;
            sizes += ka_qmz_process_compute_size(p);
        }
    }
    return 120 + align8(2 * terminals) + align8(2 * processes) + sizes;
}

struct size_case
{
    const char *name;
    ka_qmz_manifest_description description;
    ka_qmz_kernel_bitmap enabled;
    uint16_t fragments;
    uint32_t processes, terminals, size;
};

TEST(ProcessGroup, SizeIsTheSumOfItsParts)
{
    const size_case cases[] = {
        // 144 header and tables; data 2 x 176, cached 64 + 72, program 144, spatial 96, control-init 168;
        // three processes of 16.
        {"every kernel, two fragments", full_group(), kernels({0, 1, 2, 3, 4}), 2, 3, 7, 1088},
        {"every kernel, one fragment", full_group(), kernels({0, 1, 2, 3, 4}), 1, 3, 7, 0},
        {"first program only", full_group(), kernels({0, 1}), 3, 1, 4, 0},
        {"data only", data_only(), kernels({0, 1}), 4, 2, 2, 0},
    };
    for (auto c : cases)
    {
        SCOPED_TRACE(c.name);
        group_fixture f(c.description, c.enabled, c.fragments);
        EXPECT_EQ(ka_qmz_process_group_compute_process_count(f.manifest(), f.block()), c.processes);
        EXPECT_EQ(ka_qmz_process_group_compute_terminal_count(f.manifest(), f.block()), c.terminals);
        const uint32_t size = f.size();
        EXPECT_EQ(size, sum_of_parts(f));
        if (c.size != 0)
        {
            EXPECT_EQ(size, c.size);
        }

        // Created records tile the group exactly: terminals then processes, back to back to its end.
        ka_qmz_process_group *g = f.create();
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(ka_qmz_process_group_get_size(g), size);
        uint32_t cursor = 120 + align8(2 * c.terminals) + align8(2 * c.processes);
        for (uint32_t i = 0; i < c.terminals; ++i)
        {
            const ka_qmz_terminal *t = ka_qmz_process_group_get_terminal(g, i);
            ASSERT_NE(t, nullptr);
            EXPECT_EQ(f.offset_of(t), cursor);
            EXPECT_EQ(ka_qmz_terminal_get_parent(t), g);
            cursor += ka_qmz_terminal_get_size(t);
        }
        for (uint32_t i = 0; i < c.processes; ++i)
        {
            const ka_qmz_process *p = ka_qmz_process_group_get_process(g, i);
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(f.offset_of(p), cursor);
            EXPECT_EQ(ka_qmz_process_get_parent(p), g);
            cursor += ka_qmz_process_get_size(p);
        }
        EXPECT_EQ(cursor, size);
        EXPECT_TRUE(ka_qmz_process_group_is_valid(g, f.manifest()));
        EXPECT_EQ(ka_qmz_process_group_print(g, nullptr), 0);
    }
}

TEST(ProcessGroup, GroupsThatCannotBeFormedHaveSizeZero)
{
    // A kind-2 program with only some of its kernels enabled is counted but not enabled.
    ka_qmz_manifest_description partial;
    partial.program_group_id = 9;
    partial.programs = {program({0}, {}, {0}), program({1, 2}, {}, {1}, 2)};
    partial.terminals = {param_terminal(KA_QMZ_TERMINAL_TYPE_PARAM_CACHED_IN, {{8, 0, 0, 0}}),
                         data_terminal(KA_QMZ_TERMINAL_TYPE_DATA_IN, {1})};
    group_fixture kind2(partial, kernels({0, 1}), 1);
    EXPECT_EQ(ka_qmz_process_group_compute_process_count(kind2.manifest(), kind2.block()), 2);
    EXPECT_EQ(kind2.size(), 0u);
    EXPECT_EQ(kind2.create(), nullptr);

    ka_qmz_manifest_description never = partial;
    never.programs[1].kind = 6;
    group_fixture kind6(never, kernels({0, 1, 2}), 1);
    EXPECT_EQ(kind6.size(), 0u) << "kind 6 is counted but never enabled";

    EXPECT_EQ(group_fixture(full_group(), kernels({}), 1).size(), 0u) << "empty kernel bitmap";
    EXPECT_EQ(group_fixture(full_group(), kernels({0, 9}), 1).size(), 0u) << "kernel outside the manifest";
    group_fixture invalid(full_group(), kernels({0}), 1);
    invalid.manifest_bytes[30] = 0;
    EXPECT_EQ(invalid.size(), 0u);
    EXPECT_EQ(invalid.create(), nullptr);
    EXPECT_EQ(ka_qmz_process_group_create(nullptr, invalid.manifest(), invalid.block()), nullptr);
}

struct enable_case
{
    const char *name;
    ka_qmz_kernel_bitmap enabled;
    int32_t program_index; // of the one process, -1 when no group forms
};

TEST(ProcessGroup, SuperRunsForItsOwnKernelsAndSubForAll)
{
    ka_qmz_manifest_description d;
    d.program_group_id = 11;
    d.programs = {program({0}, {1}, {1}, 1), program({0, 1}, {}, {1}, 2)};
    d.terminals = {param_terminal(KA_QMZ_TERMINAL_TYPE_PARAM_CACHED_IN, {{16, 0, 0, 0}}),
                   data_terminal(KA_QMZ_TERMINAL_TYPE_DATA_IN, {0})};
    const enable_case cases[] = {
        {"only the super's kernel", kernels({0}), 0},
        {"all of the sub's kernels", kernels({0, 1}), 1},
        {"a kernel of the sub alone", kernels({1}), -1},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        group_fixture f(d, c.enabled, 1);
        ka_qmz_program_param *untouched = ka_qmz_program_group_param_get_program_param(f.block(), 1 - c.program_index);
        if (c.program_index >= 0)
        {
            ka_qmz_bytes::store(untouched, 0, kernels({7}));
        }
        ka_qmz_process_group *g = f.create();
        if (c.program_index < 0)
        {
            EXPECT_EQ(g, nullptr);
            continue;
        }
        ASSERT_NE(g, nullptr);
        ASSERT_EQ(ka_qmz_process_group_get_process_count(g), 1);
        EXPECT_EQ(ka_qmz_process_get_program_index(ka_qmz_process_group_get_process(g, 0)), c.program_index);
        // A program that is not enabled keeps whatever its entry of the caller's block held.
        EXPECT_TRUE(
            ka_qmz_kernel_bitmap_is_equal(ka_qmz_bytes::load<ka_qmz_kernel_bitmap>(untouched, 0), kernels({7})));
    }
}

TEST(ProcessGroup, RecordsThatWouldOutrunTheirBackOffsetsAreRefused)
{
    // 255 fragments of a cached output with many sections: its size no longer fits the 16-bit field.
    ka_qmz_manifest_description d = data_only();
    std::vector<ka_qmz_manifest_builder_section> sections(40, {8, 1, 0, 0});
    d.terminals.push_back(param_terminal(KA_QMZ_TERMINAL_TYPE_PARAM_CACHED_OUT, sections));
    group_fixture f(d, kernels({0, 1}), 255);
    EXPECT_EQ(f.size(), 0u);
    EXPECT_EQ(f.create(), nullptr);
}

TEST(ProcessGroup, CreationFillsHeaderDependenciesAndTheCallersBlock)
{
    group_fixture f(full_group(), kernels({0, 1, 2, 3, 4}), 2);
    ka_qmz_program_group_param_set_protocol_version(f.block(), 1);
    ka_qmz_process_group *g = f.create();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(ka_qmz_process_group_get_id(g), 187u);
    EXPECT_EQ(ka_qmz_process_group_get_state(g), 2u);
    EXPECT_EQ(ka_qmz_process_group_get_protocol_version(g), 1);
    EXPECT_EQ(ka_qmz_process_group_get_fragment_count(g), 2);
    EXPECT_EQ(ka_qmz_process_group_get_fragment_limit(g), 2);
    EXPECT_EQ(ka_qmz_process_group_get_process_count(g), 3);
    EXPECT_EQ(ka_qmz_process_group_get_terminal_count(g), 7);
    EXPECT_TRUE(ka_qmz_kernel_bitmap_is_equal(ka_qmz_process_group_get_kernel_bitmap(g), kernels({0, 1, 2, 3, 4})));
    EXPECT_EQ(ka_qmz_process_group_get_flag(g), 0);
    EXPECT_EQ(ka_qmz_process_group_get_word(g, 60), 0u);

    const ka_qmz_process *p1 = ka_qmz_process_group_get_process(g, 1);
    EXPECT_EQ(ka_qmz_process_get_program_index(p1), 1);
    EXPECT_EQ(ka_qmz_process_get_program_id(p1), 2);
    EXPECT_EQ(ka_qmz_process_get_state(p1), 2);
    EXPECT_EQ(ka_qmz_process_get_cell(p1), KA_QMZ_CELL_NONE);
    EXPECT_EQ(ka_qmz_process_get_program_dependency(p1, 0), 0);
    EXPECT_EQ(ka_qmz_process_get_terminal_dependency(p1, 0), 1);
    EXPECT_EQ(ka_qmz_process_get_terminal_dependency(p1, 1), 3);
    EXPECT_EQ(ka_qmz_process_get_terminal_dependency(p1, 2), 255);
    EXPECT_EQ(ka_qmz_process_group_get_process(g, 3), nullptr);

    const ka_qmz_program_param *param = ka_qmz_program_group_param_get_program_param(f.block(), 1);
    EXPECT_TRUE(ka_qmz_kernel_bitmap_is_equal(ka_qmz_program_param_get_kernel_bitmap(param), kernels({2, 3})));

    ka_qmz_terminal *control = ka_qmz_process_group_find_terminal(g, KA_QMZ_TERMINAL_TYPE_PROGRAM_CONTROL_INIT);
    EXPECT_EQ(control, ka_qmz_process_group_get_terminal(g, 6));
    EXPECT_EQ(ka_qmz_process_group_get_terminal_by_manifest_index(g, 4), ka_qmz_process_group_get_terminal(g, 4));
}

TEST(ProcessGroup, ManifestIndicesAndMissingDependencies)
{
    // Kernels 2-4 only: program 0 and the terminals of kernels 0 and 1 drop out.
    group_fixture f(full_group(), kernels({2, 3, 4}), 1);
    ka_qmz_process_group *g = f.create();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(ka_qmz_process_group_get_process_count(g), 2);
    const uint16_t indices[] = {1, 2, 3, 5, 6};
    ASSERT_EQ(ka_qmz_process_group_get_terminal_count(g), 5);
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_EQ(ka_qmz_terminal_get_manifest_index(ka_qmz_process_group_get_terminal(g, i)), indices[i]);
    // Program 1 depends on program 0, which has no process: the entry stays 0.
    const ka_qmz_process *p = ka_qmz_process_group_get_process(g, 0);
    EXPECT_EQ(ka_qmz_process_get_program_index(p), 1);
    EXPECT_EQ(ka_qmz_process_get_program_dependency(p, 0), 0);
    EXPECT_EQ(ka_qmz_process_get_terminal_dependency(p, 0), 0);
    EXPECT_EQ(ka_qmz_process_get_terminal_dependency(p, 1), 2);
    EXPECT_EQ(ka_qmz_process_group_get_terminal_by_manifest_index(g, 0), nullptr);
    EXPECT_EQ(ka_qmz_process_group_find_terminal(g, KA_QMZ_TERMINAL_TYPE_DATA_IN), nullptr);

    group_fixture data(data_only(), kernels({0, 1}), 1);
    EXPECT_EQ(ka_qmz_process_group_find_terminal(data.create(), KA_QMZ_TERMINAL_TYPE_PROGRAM_CONTROL_INIT), nullptr);
}

TEST(ProcessGroup, TerminalLayoutsQueriedBack)
{
    // Data in: format 44 (four quarter planes); data out: format 7 (second plane after 32-aligned lines).
    group_fixture f(full_group(), kernels({0, 1, 2, 3, 4}), 2, {44, 7});
    ka_qmz_terminal_param *in = f.terminal_param(0);
    ka_qmz_terminal_param_set_frame_size(in, 128, 100);
    ka_qmz_bytes::store<uint32_t>(in, offsetof(ka_qmz_terminal_param, stride), 64);
    ka_qmz_bytes::store<ka_qmz_terminal_param>(
        f.terminal_param(1), 0,
        ka_qmz_terminal_param{32, 7, ka_qmz_bytes::load<int32_t>(f.terminal_param(1), 8), 80, 33, 16, 4, 40, 20, 96, 6,
                              3, 10});
    ka_qmz_process_group *g = f.create();
    ASSERT_NE(g, nullptr);

    ka_qmz_terminal *data_in = ka_qmz_process_group_get_terminal(g, 0);
    EXPECT_EQ(ka_qmz_terminal_get_size(data_in), 144 + 2 * 16);
    EXPECT_EQ(ka_qmz_data_terminal_get_kernel_id(data_in), 0);
    const ka_qmz_frame_descriptor in_frame = *ka_qmz_data_terminal_get_frame_descriptor(data_in);
    EXPECT_EQ(in_frame.plane_count, 4u);
    EXPECT_EQ(in_frame.plane_offsets[1], 1600u);
    EXPECT_EQ(in_frame.plane_offsets[3], 4800u);
    EXPECT_EQ(in_frame.width, 128);
    EXPECT_EQ(ka_qmz_data_terminal_get_line_attribute(data_in), 100);

    ka_qmz_terminal *data_out = ka_qmz_process_group_get_terminal(g, 1);
    EXPECT_EQ(ka_qmz_data_terminal_get_kernel_id(data_out), 3);
    const ka_qmz_frame_descriptor out_frame = *ka_qmz_data_terminal_get_frame_descriptor(data_out);
    EXPECT_EQ(out_frame.plane_count, 2u);
    EXPECT_EQ(out_frame.plane_offsets[1], 64u * 96);
    EXPECT_EQ(out_frame.frame_attribute, 3);
    EXPECT_EQ(out_frame.bits_per_pixel, 10);
    const ka_qmz_fragment_descriptor fragment = *ka_qmz_data_terminal_get_fragment_descriptor(data_out, 0);
    EXPECT_EQ(fragment.width, 40);
    EXPECT_EQ(fragment.height, 20);
    EXPECT_EQ(fragment.x, 16);
    EXPECT_EQ(fragment.y, 4);
    EXPECT_EQ(fragment.line_offset, 6);
    EXPECT_NE(ka_qmz_data_terminal_get_fragment_descriptor(data_out, 1), nullptr);
    EXPECT_EQ(ka_qmz_data_terminal_get_fragment_descriptor(data_out, 2), nullptr);
    EXPECT_EQ(ka_qmz_frame_get_state(ka_qmz_data_terminal_get_frame(data_out)), 0u);
    EXPECT_EQ(ka_qmz_data_terminal_get_fragment_count(data_out), 2);

    ka_qmz_terminal *cached_in = ka_qmz_process_group_get_terminal(g, 2);
    const uint32_t offsets[] = {0, 100, 160}, sizes[] = {100, 60, 36};
    for (uint32_t s = 0; s < 3; ++s)
    {
        const ka_qmz_param_section section = *ka_qmz_param_terminal_get_section(cached_in, s);
        EXPECT_EQ(section.memory_offset, offsets[s]);
        EXPECT_EQ(section.memory_size, sizes[s]);
    }
    EXPECT_EQ(ka_qmz_param_terminal_get_section(cached_in, 3), nullptr);

    // A cached output is sized for every fragment; only fragment 0 is filled.
    ka_qmz_terminal *cached_out = ka_qmz_process_group_get_terminal(g, 3);
    EXPECT_EQ(ka_qmz_terminal_get_size(cached_out), 40 + 8 * 2 * 2);
    EXPECT_EQ(ka_qmz_sliced_terminal_get_section(cached_out, 0, 1, 2)->memory_offset, 512u);
    EXPECT_EQ(ka_qmz_sliced_terminal_get_section(cached_out, 1, 1, 2)->memory_size, 0u);
    EXPECT_EQ(ka_qmz_sliced_terminal_get_section(cached_out, 2, 0, 2), nullptr);

    ka_qmz_terminal *program = ka_qmz_process_group_get_terminal(g, 4);
    EXPECT_EQ(ka_qmz_terminal_get_size(program), 40 + 8 * (1 + 3 * 2 * 2));
    EXPECT_EQ(ka_qmz_spatial_terminal_get_section(program, 0, 0, 1)->memory_size, 64u);
    EXPECT_EQ(ka_qmz_spatial_terminal_get_section(program, 0, 1, 1), nullptr);
    EXPECT_EQ(ka_qmz_bytes::load<uint32_t>(program, offsetof(ka_qmz_program_terminal, payload_size)), 64u);
    ka_qmz_kernel_fragment_descriptor *d = ka_qmz_terminal_get_fragment_desc(program, 1, 1, 2);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(reinterpret_cast<uint8_t *>(d) - reinterpret_cast<uint8_t *>(program), 40 + 24 * 3);
    EXPECT_EQ(ka_qmz_terminal_get_fragment_desc(program, 0, 2, 2), nullptr);
    uint16_t offset = 0;
    EXPECT_EQ(ka_qmz_program_terminal_get_descriptor_offset(program, 1, 2, 1, &offset), 0);
    EXPECT_EQ(offset, 40 + 48 + 8);

    ka_qmz_terminal *spatial = ka_qmz_process_group_get_terminal(g, 5);
    EXPECT_EQ(ka_qmz_terminal_get_size(spatial), 48 + 16 * 2 + 8 * 2);
    EXPECT_EQ(ka_qmz_bytes::load<uint32_t>(spatial, offsetof(ka_qmz_spatial_param_terminal, kernel_id)), 4u);
    EXPECT_EQ(static_cast<uint8_t *>(ka_qmz_process_group_get_terminal_entry(spatial, 1)) -
                  reinterpret_cast<uint8_t *>(spatial),
              56);
    EXPECT_EQ(reinterpret_cast<uint8_t *>(ka_qmz_process_group_get_terminal_info(spatial, 1)) -
                  reinterpret_cast<uint8_t *>(spatial),
              64 + 16);
    EXPECT_EQ(ka_qmz_process_group_get_terminal_info(spatial, 2), nullptr);

    EXPECT_EQ(ka_qmz_terminal_get_buffer_index(ka_qmz_process_group_get_terminal(g, 6)), 0);
    EXPECT_TRUE(ka_qmz_terminal_matches_manifest(program, ka_qmz_manifest_get_terminal_manifest(f.manifest(), 4)));
    d->values[7] = static_cast<uint16_t>(-1);
    EXPECT_FALSE(ka_qmz_terminal_matches_manifest(program, ka_qmz_manifest_get_terminal_manifest(f.manifest(), 4)));
}

TEST(ProcessGroup, WithoutFragments)
{
    group_fixture f(data_only(), kernels({0, 1}), 0);
    EXPECT_EQ(ka_qmz_program_group_param_get_block_size(f.block()), 0u);
    EXPECT_EQ(ka_qmz_program_group_param_get_size(2, 2, 0), 0u);
    ka_qmz_process_group *g = f.create();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(ka_qmz_process_group_get_fragment_count(g), 0);
    EXPECT_EQ(ka_qmz_process_group_get_fragment_limit(g), 0);
    ka_qmz_terminal *t = ka_qmz_process_group_get_terminal(g, 0);
    EXPECT_EQ(ka_qmz_terminal_get_size(t), 144);
    EXPECT_EQ(ka_qmz_data_terminal_get_fragment_descriptor(t, 0), nullptr);
}

TEST(ProcessGroup, FragmentWindowSlotsAndTokens)
{
    group_fixture f(full_group(), kernels({0, 1}), 2);
    ka_qmz_process_group *g = f.create();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(ka_qmz_process_group_set_fragment_start(g, 3), -1);
    EXPECT_EQ(ka_qmz_process_group_set_fragment_start(g, 1), 0);
    EXPECT_EQ(ka_qmz_process_group_set_fragment_limit(g, 1), 0) << "not above the start: ignored";
    EXPECT_EQ(ka_qmz_process_group_get_fragment_limit(g), 2);
    EXPECT_EQ(ka_qmz_process_group_set_fragment_limit(g, 5), 0);
    EXPECT_EQ(ka_qmz_process_group_get_fragment_limit(g), 2);
    uint16_t start = 0;
    EXPECT_EQ(ka_qmz_process_group_get_fragment_start(g, &start), 0);
    EXPECT_EQ(start, 1);
    EXPECT_EQ(ka_qmz_process_group_get_fragment_start(g, nullptr), -1);

    EXPECT_EQ(ka_qmz_process_group_set_slot_base(g, 1), 0);
    EXPECT_EQ(ka_qmz_process_group_set_slot_span(g, 1), -1);
    EXPECT_EQ(ka_qmz_process_group_set_slot_span(g, 31), 0);
    EXPECT_EQ(ka_qmz_process_group_set_slot_span(g, 32), -1);
    EXPECT_EQ(ka_qmz_process_group_get_slot_span(g), 31);
    EXPECT_EQ(ka_qmz_process_group_get_slot_span(nullptr), 32);
    EXPECT_EQ(ka_qmz_process_group_set_token(g, 0), -1);
    EXPECT_EQ(ka_qmz_process_group_set_token(g, 0x1122334455667788ull), 0);
    EXPECT_EQ(ka_qmz_process_group_get_token(g), 0x1122334455667788ull);
    EXPECT_EQ(ka_qmz_process_group_set_handle(g, 0), -1);
    EXPECT_EQ(ka_qmz_process_group_set_flag(g, 7), 0);
    EXPECT_EQ(ka_qmz_process_group_get_flag(g), 0);
    EXPECT_EQ(ka_qmz_process_group_set_flag(g, 1), 0);
    EXPECT_EQ(ka_qmz_process_group_get_flag(g), 1);
    const ka_qmz_routing_bitmap routing{{1, 2, 3, 4, 5}};
    EXPECT_EQ(ka_qmz_process_group_set_routing_bitmap(g, routing), 0);
    EXPECT_EQ(ka_qmz_bytes::load<uint32_t>(g, 16 + 16), 5u);
    EXPECT_EQ(ka_qmz_process_group_get_state(nullptr), 8u);
    EXPECT_EQ(ka_qmz_process_group_get_protocol_version(nullptr), 2);
}

struct command_case
{
    uint32_t state, command;
    int32_t result;
    uint32_t next;
};

TEST(ProcessGroup, StateMachineByTable)
{
    group_fixture f(full_group(), kernels({0, 1, 2, 3, 4}), 1);
    ka_qmz_process_group *g = f.create();
    ASSERT_NE(g, nullptr);
    // Before any buffer is attached the data terminals are not ready.
    EXPECT_EQ(ka_qmz_process_group_apply_command(g, 1), -1);
    EXPECT_FALSE(ka_qmz_process_group_terminals_ready(g, nullptr));
    EXPECT_EQ(ka_qmz_process_group_attach_buffer(g, 0x1000, 4, 0), 0);
    EXPECT_EQ(ka_qmz_process_group_attach_buffer(g, 0x2000, 2, 1), 0);
    EXPECT_EQ(ka_qmz_terminal_get_buffer(ka_qmz_process_group_get_terminal(g, 1)), 0x2000u);
    EXPECT_TRUE(ka_qmz_process_group_terminals_ready(g, nullptr));

    const command_case cases[] = {
        {2, 0, 0, 2},  {2, 5, 0, 2},  {2, 1, 0, 3},   {2, 2, 0, 2},   {3, 2, -1, 3}, {3, 4, 0, 4},  {2, 4, -1, 2},
        {4, 6, 0, 5},  {4, 9, 0, 5},  {5, 6, -1, 5},  {5, 7, 0, 7},   {5, 8, 0, 4},  {4, 10, 0, 7}, {5, 10, 0, 7},
        {7, 11, 0, 3}, {4, 11, 0, 3}, {6, 11, -1, 6}, {3, 12, -1, 3}, {0, 0, -1, 0}, {8, 0, -1, 8}, {6, 0, 0, 6},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(testing::Message() << "state " << c.state << " command " << c.command);
        ka_qmz_bytes::store<uint32_t>(g, offsetof(ka_qmz_process_group, state), c.state);
        EXPECT_EQ(ka_qmz_process_group_apply_command(g, c.command), c.result);
        EXPECT_EQ(ka_qmz_process_group_get_state(g), c.next);
    }

    // The start check wants the input frame in state 4 and the output in state 2.
    ka_qmz_bytes::store<uint32_t>(g, offsetof(ka_qmz_process_group, state), 3);
    ka_qmz_frame_set_state(ka_qmz_data_terminal_get_frame(ka_qmz_process_group_get_terminal(g, 0)), 2);
    EXPECT_EQ(ka_qmz_process_group_apply_command(g, 4), -1);
    EXPECT_EQ(ka_qmz_process_group_apply_command(nullptr, 0), -1);
}

TEST(ProcessGroup, BuffersByProtocolVersion)
{
    group_fixture f(full_group(), kernels({0, 1}), 1);
    ka_qmz_program_group_param_set_protocol_version(f.block(), 1);
    ka_qmz_process_group *g = f.create();
    ASSERT_NE(g, nullptr);
    for (uint32_t i = 0; i < ka_qmz_process_group_get_terminal_count(g); ++i)
        EXPECT_EQ(ka_qmz_process_group_attach_buffer(g, 0xABC, 4, i), 0);
    EXPECT_EQ(ka_qmz_terminal_get_buffer_index(ka_qmz_process_group_get_terminal(g, 2)), 2);
    EXPECT_EQ(ka_qmz_terminal_get_buffer(ka_qmz_process_group_get_terminal(g, 2)), 0u);

    std::vector<uint8_t> set_memory(ka_qmz_buffer_set_compute_size(ka_qmz_process_group_get_terminal_count(g)), 0xEE);
    auto *set = reinterpret_cast<ka_qmz_buffer_set *>(set_memory.data());
    ka_qmz_process_group_set_settable_word(g, 77);
    ASSERT_EQ(ka_qmz_buffer_set_init(set, g, 3), 0);
    EXPECT_EQ(ka_qmz_buffer_set_get_word(set, 1), 77u);
    EXPECT_EQ(ka_qmz_buffer_set_get_attribute(set), 3);
    EXPECT_EQ(ka_qmz_buffer_set_set_buffer(set, 3, 0x5000), 0);
    EXPECT_EQ(ka_qmz_buffer_set_set_buffer(set, 4, 0x5000), -1);
    uint32_t buffer = 1;
    EXPECT_EQ(ka_qmz_buffer_set_get_buffer(set, 0, &buffer), 0);
    EXPECT_EQ(buffer, 0u);
    EXPECT_TRUE(ka_qmz_process_group_terminals_ready(g, set));

    // Detaching needs state 2, gives the address and clears it, and a data frame's state.
    group_fixture v0(full_group(), kernels({0, 1}), 1);
    ka_qmz_process_group *g0 = v0.create();
    ka_qmz_process_group_attach_buffer(g0, 0x7000, 4, 0);
    EXPECT_EQ(ka_qmz_process_group_detach_buffer(g0, 0), 0x7000u);
    EXPECT_EQ(ka_qmz_terminal_get_buffer(ka_qmz_process_group_get_terminal(g0, 0)), 0u);
    EXPECT_EQ(ka_qmz_frame_get_state(ka_qmz_data_terminal_get_frame(ka_qmz_process_group_get_terminal(g0, 0))), 0u);
    ka_qmz_bytes::store<uint32_t>(g0, offsetof(ka_qmz_process_group, state), 3);
    EXPECT_EQ(ka_qmz_process_group_attach_buffer(g0, 0x7000, 4, 0), -1);
}

TEST(ProcessGroup, FixedCellsAreAssignedOncePerGroup)
{
    ka_qmz_manifest_description d = full_group();
    d.programs[1].cell = 5;
    d.programs[2].cell = 5;
    group_fixture f(d, kernels({0, 1, 2, 3, 4}), 1);
    ka_qmz_process_group *g = f.create();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(ka_qmz_process_get_cell(ka_qmz_process_group_get_process(g, 1)), 5);
    EXPECT_EQ(ka_qmz_process_get_cell(ka_qmz_process_group_get_process(g, 2)), KA_QMZ_CELL_NONE)
        << "the cell was taken; creation still succeeds";
    EXPECT_EQ(ka_qmz_process_group_get_cell_bitmap(g), 1u << 5);
    EXPECT_FALSE(ka_qmz_process_group_is_valid(g, f.manifest())) << "a fixed cell that could not be kept";

    ka_qmz_process *p0 = ka_qmz_process_group_get_process(g, 0);
    EXPECT_EQ(ka_qmz_process_set_cell(p0, 5), -1);
    EXPECT_EQ(ka_qmz_process_set_cell(p0, 29), -1);
    EXPECT_EQ(ka_qmz_process_set_cell(p0, 7), 0);
    EXPECT_EQ(ka_qmz_process_set_cell(p0, 8), -1) << "already holds a cell";
    EXPECT_EQ(ka_qmz_process_clear_cell(p0), -1) << "group state 2";
    ka_qmz_bytes::store<uint32_t>(g, offsetof(ka_qmz_process_group, state), 3);
    EXPECT_EQ(ka_qmz_process_clear_cell(p0), 0);
    EXPECT_EQ(ka_qmz_process_group_get_cell_bitmap(g), 1u << 5);
    EXPECT_EQ(ka_qmz_process_set_cell_from_bitmap(p0, (1u << 9) | (1u << 11)), -1);
    EXPECT_EQ(ka_qmz_process_set_cell_from_bitmap(p0, 1u << 30), 0);
    EXPECT_EQ(ka_qmz_process_get_cell(p0), KA_QMZ_CELL_NONE);
    EXPECT_EQ(ka_qmz_process_set_cell_from_bitmap(p0, 1u << 9), 0);
    EXPECT_EQ(ka_qmz_process_get_cell(p0), 9);
}

TEST(ProcessGroup, ProcessResourceExtension)
{
    ka_qmz_manifest_description d = data_only();
    ka_qmz_program_manifest_extension extension{};
    extension.channel_words_a[0] = 1;
    d.programs[1].extension = extension;
    group_fixture f(d, kernels({0, 1}), 1);
    ka_qmz_process_group *g = f.create();
    ASSERT_NE(g, nullptr);
    ka_qmz_process *plain = ka_qmz_process_group_get_process(g, 0);
    ka_qmz_process *p = ka_qmz_process_group_get_process(g, 1);
    EXPECT_EQ(ka_qmz_process_get_size(plain), 16);
    EXPECT_EQ(ka_qmz_process_get_size(p), (88 + 1 + 1 + 3) & ~3);
    ASSERT_TRUE(ka_qmz_process_has_extension(p));
    EXPECT_EQ(ka_qmz_process_get_memory_slot(p, 0), 0xFFFF);
    EXPECT_EQ(ka_qmz_process_get_memory_type_id(p, 5), KA_QMZ_MEMORY_TYPE_NONE);
    EXPECT_EQ(ka_qmz_process_get_memory_type_id(p, 6), 0xFFFF);
    EXPECT_EQ(ka_qmz_process_get_port_word(p, 4), 0xFFFF);

    EXPECT_EQ(ka_qmz_process_set_channel_word_a(p, 0, 9), -1) << "group state 2";
    ka_qmz_bytes::store<uint32_t>(g, offsetof(ka_qmz_process_group, state), 3);
    EXPECT_EQ(ka_qmz_process_set_channel_word_a(p, 0, 9), 0);
    EXPECT_EQ(ka_qmz_process_get_channel_word_a(p, 0), 9u);
    EXPECT_EQ(ka_qmz_process_set_channel_word_b(p, 6, 9), -1);
    EXPECT_EQ(ka_qmz_process_set_channel_word_b(plain, 0, 9), -1) << "no extension takes only 0";
    EXPECT_EQ(ka_qmz_process_set_channel_word_b(plain, 0, 0), 0);
    EXPECT_EQ(ka_qmz_process_set_port_word(plain, 0, 1), -1);
    EXPECT_EQ(ka_qmz_process_clear_port_word(plain, 0), 0);
    EXPECT_EQ(ka_qmz_process_set_port_word(p, 2, 12), 0);
    EXPECT_EQ(ka_qmz_process_clear_port_word(p, 2), 0);
    EXPECT_EQ(ka_qmz_process_get_port_word(p, 2), 0xFFFF);

    // Memory slot by the memory type's kind: type 5 (kind 3) goes to slot 3, type 9 (kind 6) has no slot.
    EXPECT_EQ(ka_qmz_process_set_memory(p, 5, 0x40), 0);
    EXPECT_EQ(ka_qmz_process_get_memory_slot(p, 3), 0x40);
    EXPECT_EQ(ka_qmz_process_get_memory_type_id(p, 3), 5);
    EXPECT_EQ(ka_qmz_process_set_memory(p, 9, 1), -1);
    EXPECT_EQ(ka_qmz_process_set_memory(p, 10, 1), -1);
    EXPECT_EQ(ka_qmz_process_clear_memory(p, 3), 0);
    EXPECT_EQ(ka_qmz_process_get_memory_slot(p, 3), 0xFFFF);
    // A kind-3 type that the process's own cell holds is refused.
    EXPECT_EQ(ka_qmz_process_set_cell(p, 0), 0);
    EXPECT_EQ(ka_qmz_process_set_memory(p, 5, 1), -1);
    EXPECT_EQ(ka_qmz_process_set_memory(p, 1, 1), 0);

    EXPECT_EQ(ka_qmz_process_reset(p), 0);
    EXPECT_EQ(ka_qmz_process_get_memory_slot(p, 0), 0xFFFF);
    EXPECT_EQ(ka_qmz_process_get_cell(p), KA_QMZ_CELL_NONE);
    ka_qmz_bytes::store<uint32_t>(g, offsetof(ka_qmz_process_group, state), 5);
    EXPECT_EQ(ka_qmz_process_reset(p), -1);
}

TEST(ProcessGroup, CorruptOffsetTablesAreNotFollowed)
{
    group_fixture f(full_group(), kernels({0, 1, 2, 3, 4}), 1);
    ka_qmz_process_group *g = f.create();
    ASSERT_NE(g, nullptr);
    const uint32_t size = ka_qmz_process_group_get_size(g);
    const uint16_t table = ka_qmz_bytes::load<uint16_t>(g, offsetof(ka_qmz_process_group, terminal_table_offset));
    ka_qmz_bytes::store<uint16_t>(g, table + 2, static_cast<uint16_t>(size - 8));
    EXPECT_EQ(ka_qmz_process_group_get_terminal(g, 1), nullptr) << "a terminal that runs past the group";
    ka_qmz_bytes::store<uint16_t>(g, table + 2, 0xFFF0);
    EXPECT_EQ(ka_qmz_process_group_get_terminal(g, 1), nullptr);
    ka_qmz_bytes::store<uint16_t>(g, offsetof(ka_qmz_process_group, process_table_offset), 0xFFFE);
    EXPECT_EQ(ka_qmz_process_group_get_process(g, 0), nullptr);
}

struct print_case
{
    const char *name;
    size_t field;   // header field to overwrite, 0 for none
    uint16_t value; // its new u16 value
    int32_t result;
};

// The print walk reports nothing: a table entry it cannot reach stops it, and it still answers 0.
TEST(ProcessGroup, PrintWalkAnswersZero)
{
    const print_case cases[] = {
        {"intact group", 0, 0, 0},
        {"terminal table outside the group", offsetof(ka_qmz_process_group, terminal_table_offset), 0xFFF0, 0},
        {"process table outside the group", offsetof(ka_qmz_process_group, process_table_offset), 0xFFFE, 0},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        group_fixture f(full_group(), kernels({0, 1, 2, 3, 4}), 1);
        ka_qmz_process_group *g = f.create();
        ASSERT_NE(g, nullptr);
        if (c.field != 0)
            ka_qmz_bytes::store<uint16_t>(g, c.field, c.value);
        EXPECT_EQ(ka_qmz_process_group_print(g, nullptr), c.result);
    }
    EXPECT_EQ(ka_qmz_process_group_print(nullptr, nullptr), -1);
}

} // namespace
