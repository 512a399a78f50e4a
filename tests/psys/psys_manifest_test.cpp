#include "psys_test_manifests.h"

#include "psys/psys_bytes.h"
#include "psys/psys_manifest.h"

#include <gtest/gtest.h>

#include <functional>

using namespace psys_test;

namespace
{

template <typename T> void poke(std::vector<uint8_t> &bytes, size_t offset, T value)
{
    ka_qmz_bytes::store<T>(bytes.data(), offset, value);
}

size_t offset_of(const std::vector<uint8_t> &bytes, const void *record)
{
    return static_cast<const uint8_t *>(record) - bytes.data();
}

TEST(Manifest, BuiltManifestIsValidAndWalksBack)
{
    std::vector<uint8_t> bytes = ka_qmz_manifest_build(full_group());
    ASSERT_FALSE(bytes.empty());
    const ka_qmz_program_group_manifest *m = as_manifest(bytes);
    EXPECT_TRUE(ka_qmz_manifest_fits(m, bytes.size()));
    EXPECT_TRUE(ka_qmz_manifest_is_valid(m));
    EXPECT_EQ(ka_qmz_manifest_get_id(m), 187);
    EXPECT_EQ(ka_qmz_manifest_get_size(m), bytes.size());
    EXPECT_EQ(ka_qmz_manifest_get_program_count(m), 3);
    EXPECT_EQ(ka_qmz_manifest_get_terminal_count(m), 7);
    EXPECT_TRUE(ka_qmz_kernel_bitmap_is_equal(ka_qmz_manifest_get_kernel_bitmap(m), kernels({0, 1, 2, 3, 4})));

    // Fixed layout: programs from 40, terminals after them, then the two regions.
    const ka_qmz_program_manifest *p0 = ka_qmz_manifest_get_program_manifest(m, 0);
    ASSERT_NE(p0, nullptr);
    EXPECT_EQ(offset_of(bytes, p0), 40u);
    EXPECT_EQ(ka_qmz_program_manifest_get_size(p0), (2 + 31) & ~3);
    EXPECT_EQ(ka_qmz_program_manifest_get_parent(p0), m);
    EXPECT_EQ(ka_qmz_program_manifest_get_id(ka_qmz_manifest_get_program_manifest(m, 2)), 3);
    EXPECT_EQ(ka_qmz_program_manifest_get_terminal_dependency(p0, 1), 2);
    EXPECT_EQ(ka_qmz_program_manifest_get_terminal_dependency(p0, 2), 255);
    EXPECT_EQ(ka_qmz_program_manifest_get_program_dependency(ka_qmz_manifest_get_program_manifest(m, 1), 0), 0);
    EXPECT_EQ(ka_qmz_manifest_get_program_manifest(m, 3), nullptr);

    const ka_qmz_terminal_manifest *t0 = ka_qmz_manifest_get_terminal_manifest(m, 0);
    ASSERT_NE(t0, nullptr);
    EXPECT_EQ(offset_of(bytes, t0), 40u + 32 + 32 + 32);
    EXPECT_EQ(ka_qmz_terminal_manifest_get_parent(t0), m);
    EXPECT_EQ(ka_qmz_manifest_get_terminal_manifest(m, 7), nullptr);
    const uint16_t sizes[] = {64, 64, 24 + 12, 24 + 8, 32 + 4 + 80, 40 + 16, 24 + 24};
    for (uint32_t i = 0; i < 7; ++i)
    {
        const ka_qmz_terminal_manifest *t = ka_qmz_manifest_get_terminal_manifest(m, i);
        EXPECT_EQ(ka_qmz_terminal_manifest_get_size(t), sizes[i]) << i;
        EXPECT_EQ(ka_qmz_terminal_manifest_get_id(t), i);
    }
    EXPECT_NE(ka_qmz_manifest_get_data_terminal_manifest(m, 1), nullptr);
    EXPECT_EQ(ka_qmz_manifest_get_data_terminal_manifest(m, 2), nullptr);
    EXPECT_NE(ka_qmz_manifest_get_param_terminal_manifest(m, 3), nullptr);
    EXPECT_NE(ka_qmz_manifest_get_program_terminal_manifest(m, 4), nullptr);
    EXPECT_NE(ka_qmz_manifest_get_spatial_param_terminal_manifest(m, 5), nullptr);
    EXPECT_EQ(ka_qmz_manifest_get_sliced_param_terminal_manifest(m, 5), nullptr);

    const uint32_t region_a = offset_of(bytes, ka_qmz_manifest_get_region_a(m));
    EXPECT_EQ(offset_of(bytes, ka_qmz_manifest_get_routing_table(m)), region_a + 232);
    EXPECT_EQ(bytes.size(), region_a + 848);
    EXPECT_EQ(ka_qmz_manifest_print(m, nullptr), 0);
}

TEST(Manifest, TerminalManifestFieldsQueriedBack)
{
    std::vector<uint8_t> bytes = ka_qmz_manifest_build(full_group());
    const ka_qmz_program_group_manifest *m = as_manifest(bytes);

    const ka_qmz_terminal_manifest *out = ka_qmz_manifest_get_terminal_manifest(m, 1);
    EXPECT_EQ(ka_qmz_terminal_manifest_get_frame_flag(out), 1);
    EXPECT_EQ(ka_qmz_terminal_manifest_get_output_flag(out), 1);
    EXPECT_EQ(ka_qmz_terminal_manifest_get_class_field(out), 2);
    EXPECT_EQ(ka_qmz_terminal_manifest_get_layout_field(out), 0);
    EXPECT_EQ(ka_qmz_data_terminal_manifest_get_format_bitmap(out), 1ull << 5);
    ka_qmz_frame_size size{};
    EXPECT_EQ(ka_qmz_data_terminal_manifest_get_max_fragment_size(out, &size), 0);
    EXPECT_EQ(size.width, 4096);
    EXPECT_EQ(size.height, 3072);

    const ka_qmz_terminal_manifest *cached = ka_qmz_manifest_get_terminal_manifest(m, 2);
    EXPECT_EQ(ka_qmz_param_terminal_manifest_get_section_count(cached), 3);
    const ka_qmz_manifest_section *s0 = ka_qmz_param_terminal_manifest_get_section(cached, 0);
    EXPECT_EQ(ka_qmz_manifest_section_get_memory_size(s0), 100);
    EXPECT_EQ(ka_qmz_manifest_section_get_attribute_low(s0), 1);
    EXPECT_EQ(ka_qmz_manifest_section_get_attribute_high(s0), 2);
    EXPECT_EQ(ka_qmz_manifest_section_get_kernel_id(ka_qmz_param_terminal_manifest_get_section(cached, 2)), 2);
    // A section past the terminal manifest's own size is not handed out.
    EXPECT_EQ(ka_qmz_param_terminal_manifest_get_section(cached, 3), nullptr);
    EXPECT_EQ(ka_qmz_terminal_manifest_get_class_field(cached), 1);
    EXPECT_EQ(ka_qmz_terminal_manifest_get_layout_field(cached), 2);

    const ka_qmz_terminal_manifest *program = ka_qmz_manifest_get_terminal_manifest(m, 4);
    EXPECT_EQ(ka_qmz_program_terminal_manifest_get_kernel_fragment_count(program), 2);
    EXPECT_EQ(offset_of(bytes, ka_qmz_program_terminal_manifest_get_kernel_fragment(program, 0)) -
                  offset_of(bytes, program),
              36u);
    const ka_qmz_terminal_manifest *spatial = ka_qmz_manifest_get_terminal_manifest(m, 5);
    EXPECT_EQ(ka_qmz_spatial_param_terminal_manifest_get_kernel_id(spatial), 4);
    EXPECT_EQ(ka_qmz_terminal_manifest_get_layout_field(spatial), 1);
    const ka_qmz_terminal_manifest *control = ka_qmz_manifest_get_terminal_manifest(m, 6);
    EXPECT_EQ(ka_qmz_program_control_init_terminal_manifest_get_program_count(control), 3);
    EXPECT_EQ(ka_qmz_program_control_init_terminal_manifest_get_entry(control, 1)->entry_count, 3);
    EXPECT_EQ(ka_qmz_terminal_manifest_get_class_field(control), 0);
}

TEST(Manifest, SettersKeepTheirRules)
{
    std::vector<uint8_t> bytes = ka_qmz_manifest_build(full_group());
    ka_qmz_program_group_manifest *m = as_manifest(bytes);
    ka_qmz_terminal_manifest *data = ka_qmz_manifest_get_terminal_manifest(m, 0);
    EXPECT_EQ(ka_qmz_terminal_manifest_set_linked_id(data, 3), -1) << "data terminals link to nothing";
    EXPECT_EQ(ka_qmz_terminal_manifest_set_linked_id(data, 255), 0);
    ka_qmz_terminal_manifest *cached = ka_qmz_manifest_get_terminal_manifest(m, 2);
    EXPECT_EQ(ka_qmz_terminal_manifest_set_linked_id(cached, 3), 0);
    EXPECT_EQ(ka_qmz_terminal_manifest_get_linked_id(cached), 3);
    EXPECT_EQ(ka_qmz_data_terminal_manifest_set_kernel(data, 128), -1);
    EXPECT_EQ(ka_qmz_data_terminal_manifest_set_kernel(data, 4), 0);
    EXPECT_TRUE(ka_qmz_kernel_bitmap_is_equal(ka_qmz_data_terminal_manifest_get_kernel_bitmap(data), kernels({4})));

    ka_qmz_program_manifest *p1 = ka_qmz_manifest_get_program_manifest(m, 1);
    EXPECT_EQ(ka_qmz_program_manifest_set_program_dependency(p1, 0, 3), -1) << "only 3 programs";
    EXPECT_EQ(ka_qmz_program_manifest_set_program_dependency(p1, 1, 0), -1) << "one dependency";
    EXPECT_EQ(ka_qmz_program_manifest_set_terminal_dependency(p1, 1, 6), 0);
    EXPECT_EQ(ka_qmz_program_manifest_set_terminal_dependency(p1, 1, 7), -1);
    // Without an extension only the values a missing extension stands for are accepted.
    EXPECT_EQ(ka_qmz_program_manifest_set_channel_word_a(p1, 0, 0), 0);
    EXPECT_EQ(ka_qmz_program_manifest_set_channel_word_a(p1, 0, 5), -1);
    EXPECT_EQ(ka_qmz_program_manifest_set_memory_word_b(p1, 0, 0xFFFF), 0);
    EXPECT_EQ(ka_qmz_program_manifest_set_port_word_b(p1, 0, 0), -1);
    EXPECT_EQ(ka_qmz_program_manifest_set_memory_type_id(p1, 0, 3), 0);
    EXPECT_EQ(ka_qmz_program_manifest_get_memory_type_id(p1, 0), 0);
    EXPECT_EQ(ka_qmz_program_manifest_get_attribute(p1, 0, 0), 255);
    EXPECT_FALSE(ka_qmz_program_manifest_has_resource_extension(p1));
    EXPECT_EQ(ka_qmz_program_manifest_get_kind(nullptr), KA_QMZ_PROGRAM_KIND_INVALID);
    EXPECT_EQ(ka_qmz_terminal_manifest_get_type(nullptr), KA_QMZ_N_TERMINAL_TYPES);
}

TEST(Manifest, ProgramManifestSizes)
{
    EXPECT_EQ(ka_qmz_program_manifest_compute_size(false, 3, 2), 36);
    EXPECT_EQ(ka_qmz_program_manifest_compute_size(true, 3, 2), 152);
    // The size is one byte: dependencies that cannot fit are refused rather than wrapped.
    EXPECT_EQ(ka_qmz_program_manifest_compute_size(true, 100, 20), 0);
}

TEST(Manifest, ExtensionMakesTheResourceTest)
{
    ka_qmz_manifest_description d = data_only();
    ka_qmz_program_manifest_extension extension{};
    extension.port_words_a[4] = 9;
    extension.attributes[3][1] = 6;
    d.programs[1].extension = extension;
    std::vector<uint8_t> bytes = ka_qmz_manifest_build(d);
    const ka_qmz_program_group_manifest *m = as_manifest(bytes);
    ASSERT_TRUE(ka_qmz_manifest_is_valid(m));
    const ka_qmz_program_manifest *p1 = ka_qmz_manifest_get_program_manifest(m, 1);
    EXPECT_EQ(ka_qmz_program_manifest_get_size(p1), 152 - 4);
    EXPECT_TRUE(ka_qmz_program_manifest_has_extension(p1));
    EXPECT_TRUE(ka_qmz_program_manifest_has_resource_extension(p1));
    EXPECT_EQ(ka_qmz_program_manifest_get_port_word_a(p1, 4), 9);
    EXPECT_EQ(ka_qmz_program_manifest_get_port_word_a(p1, 5), 0);
    EXPECT_EQ(ka_qmz_program_manifest_get_attribute(p1, 3, 1), 6);
    EXPECT_EQ(ka_qmz_program_manifest_get_attribute(p1, 3, 4), 255);
    EXPECT_FALSE(ka_qmz_program_manifest_has_resource_extension(ka_qmz_manifest_get_program_manifest(m, 0)));
}

struct invalid_case
{
    const char *name;
    std::function<void(ka_qmz_manifest_description &)> describe;
    std::function<void(std::vector<uint8_t> &)> corrupt;
};

TEST(Manifest, InvalidManifestsAreRefused)
{
    const auto none = [](std::vector<uint8_t> &) {};
    const auto keep = [](ka_qmz_manifest_description &) {};
    const auto program_offset = [](std::vector<uint8_t> &b, uint32_t i) {
        return offset_of(b, ka_qmz_manifest_get_program_manifest(as_manifest(b), i));
    };
    const auto terminal_offset = [](std::vector<uint8_t> &b, uint32_t i) {
        return offset_of(b, ka_qmz_manifest_get_terminal_manifest(as_manifest(b), i));
    };
    const invalid_case cases[] = {
        {"kernels outside the group bitmap", keep, [](std::vector<uint8_t> &b) { poke<uint32_t>(b, 0, 0x0F); }},
        {"data terminal with two kernels",
         [](ka_qmz_manifest_description &d) {
             d.terminals[0].kernels = {0, 1};
         },
         none},
        {"data terminal with a kernel no program has",
         [](ka_qmz_manifest_description &d) { d.terminals[0].kernels = {9}; }, none},
        {"sliced terminal",
         [](ka_qmz_manifest_description &d) {
             ka_qmz_manifest_builder_terminal sliced;
             sliced.type = KA_QMZ_TERMINAL_TYPE_PARAM_SLICED_IN;
             sliced.wide_sections = {64};
             d.terminals.push_back(sliced);
         },
         none},
        {"stream terminal", keep,
         [&](std::vector<uint8_t> &b) { poke<uint32_t>(b, terminal_offset(b, 2), KA_QMZ_TERMINAL_TYPE_PARAM_STREAM); }},
        {"state terminal", keep,
         [&](std::vector<uint8_t> &b) { poke<uint32_t>(b, terminal_offset(b, 3), KA_QMZ_TERMINAL_TYPE_STATE_OUT); }},
        {"spatial kernel outside the group", [](ka_qmz_manifest_description &d) { d.terminals[5].kernel_id = 9; },
         none},
        {"attribute byte zero", [](ka_qmz_manifest_description &d) { d.attribute = 0; }, none},
        {"program-group id zero", [](ka_qmz_manifest_description &d) { d.program_group_id = 0; }, none},
        {"program without dependencies",
         [](ka_qmz_manifest_description &d) { d.programs.push_back(program({4}, {}, {})); }, none},
        {"program dependency out of range",
         [](ka_qmz_manifest_description &d) { d.programs[1].program_dependencies = {3}; }, none},
        {"terminal dependency out of range",
         [](ka_qmz_manifest_description &d) {
             d.programs[0].terminal_dependencies = {0, 7};
         },
         none},
        {"kind 7", [](ka_qmz_manifest_description &d) { d.programs[2].kind = 7; }, none},
        {"manifest size cuts the last terminal", keep,
         [&](std::vector<uint8_t> &b) { poke<uint16_t>(b, 28, static_cast<uint16_t>(terminal_offset(b, 6) + 20)); }},
        {"terminal size leaves the manifest", keep,
         [&](std::vector<uint8_t> &b) { poke<uint16_t>(b, terminal_offset(b, 6) + 10, 0xF000); }},
        {"terminal size of zero", keep,
         [&](std::vector<uint8_t> &b) { poke<uint16_t>(b, terminal_offset(b, 3) + 10, 0); }},
        {"program size leaves the manifest", keep,
         [&](std::vector<uint8_t> &b) {
             // The last program grows over the terminals, and the manifest shrinks to end inside it.
             poke<uint8_t>(b, program_offset(b, 2) + 20, 252);
             poke<uint16_t>(b, 28, static_cast<uint16_t>(program_offset(b, 2) + 100));
         }},
        {"cached section count past the terminal manifest", keep,
         [&](std::vector<uint8_t> &b) { poke<uint16_t>(b, terminal_offset(b, 2) + 16, 40); }},
        {"program dependency list past the program manifest", keep,
         [&](std::vector<uint8_t> &b) { poke<uint8_t>(b, program_offset(b, 1) + 18, 32); }},
        {"control-init entries for more programs than there are", keep,
         [&](std::vector<uint8_t> &b) { poke<uint32_t>(b, terminal_offset(b, 6) + 16, 4); }},
        {"program manifest pointing back past the manifest start", keep,
         [&](std::vector<uint8_t> &b) { poke<int16_t>(b, program_offset(b, 2) + 16, 0x7000); }},
        {"terminal manifest pointing back past the manifest start", keep,
         [&](std::vector<uint8_t> &b) { poke<int16_t>(b, terminal_offset(b, 6) + 8, -8); }},
        {"routing table counts past its entries", keep,
         [&](std::vector<uint8_t> &b) {
             poke<uint16_t>(b, offset_of(b, ka_qmz_manifest_get_routing_table(as_manifest(b))) + 410, 18);
         }},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        ka_qmz_manifest_description d = full_group();
        c.describe(d);
        std::vector<uint8_t> bytes = ka_qmz_manifest_build(d);
        ASSERT_FALSE(bytes.empty());
        c.corrupt(bytes);
        EXPECT_FALSE(ka_qmz_manifest_is_valid(as_manifest(bytes)));
    }
    EXPECT_FALSE(ka_qmz_manifest_is_valid(nullptr));

    ka_qmz_manifest_description stream = full_group();
    stream.terminals.push_back(ka_qmz_manifest_builder_terminal{});
    stream.terminals.back().type = KA_QMZ_TERMINAL_TYPE_PARAM_STREAM;
    EXPECT_TRUE(ka_qmz_manifest_build(stream).empty()) << "no layout to build";
}

TEST(Manifest, WalkStopsAtTheManifestEnd)
{
    std::vector<uint8_t> bytes = ka_qmz_manifest_build(full_group());
    const size_t last = offset_of(bytes, ka_qmz_manifest_get_terminal_manifest(as_manifest(bytes), 6));
    poke<uint16_t>(bytes, last + 10, 0xF000);
    EXPECT_EQ(ka_qmz_manifest_get_terminal_manifest(as_manifest(bytes), 6), nullptr);
    EXPECT_NE(ka_qmz_manifest_get_terminal_manifest(as_manifest(bytes), 5), nullptr);
    EXPECT_EQ(ka_qmz_manifest_print(as_manifest(bytes), nullptr), -1);
    EXPECT_FALSE(ka_qmz_manifest_fits(as_manifest(bytes), bytes.size() - 1));
}

TEST(Manifest, DataOnlyManifestNeedsEveryTerminalUsedOnce)
{
    EXPECT_TRUE(ka_qmz_manifest_is_valid(as_manifest(ka_qmz_manifest_build(data_only()))));
    ka_qmz_manifest_description unused = data_only();
    unused.programs[1].terminal_dependencies = {0};
    EXPECT_FALSE(ka_qmz_manifest_is_valid(as_manifest(ka_qmz_manifest_build(unused))));
    ka_qmz_manifest_description twice = data_only();
    twice.programs[1].terminal_dependencies = {1, 1};
    EXPECT_FALSE(ka_qmz_manifest_is_valid(as_manifest(ka_qmz_manifest_build(twice))));
    // A terminal used only by a super program of kind 1 does not count.
    ka_qmz_manifest_description by_super = data_only();
    by_super.programs = {program({0}, {1}, {0}, 1), program({0, 1}, {}, {1}, 2)};
    EXPECT_FALSE(ka_qmz_manifest_is_valid(as_manifest(ka_qmz_manifest_build(by_super))));
}

struct kinds_case
{
    const char *name;
    std::vector<ka_qmz_manifest_builder_program> programs;
    bool valid;
};

TEST(Manifest, SuperAndSubProgramsByTable)
{
    // Terminal 0 is a cached input, so the used-terminal rule does not decide these cases.
    const kinds_case cases[] = {
        {"super 1 with its sub 2", {program({0}, {1}, {1}, 1), program({0, 1}, {}, {1}, 2)}, true},
        {"super 1 whose sub is kind 4", {program({0}, {1}, {1}, 1), program({0, 1}, {}, {1}, 4)}, false},
        {"super with two dependencies", {program({0}, {1, 1}, {1}, 1), program({0, 1}, {}, {1}, 2)}, false},
        {"sub equal to its super", {program({0, 1}, {1}, {1}, 1), program({0, 1}, {}, {1}, 2)}, false},
        {"super 1 with more terminal dependencies than its sub",
         {program({0}, {1}, {1, 0}, 1), program({0, 1}, {}, {1}, 2)},
         false},
        {"super 3 with terminal dependencies", {program({0}, {1}, {1}, 3), program({0, 1}, {}, {1}, 4)}, false},
        {"super 3 with its sub 4", {program({0}, {1}, {}, 3), program({0, 1}, {}, {1}, 4)}, true},
        {"ordinary program depending on a super",
         {program({0}, {1}, {1}, 1), program({0, 1}, {}, {1}, 2), program({1}, {0}, {1})},
         false},
        {"two subs with equal kernels",
         {program({0}, {1}, {1}, 1), program({0, 1}, {}, {1}, 2), program({0}, {3}, {1}, 5),
          program({0, 1}, {}, {1}, 6)},
         false},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        ka_qmz_manifest_description d;
        d.program_group_id = 5;
        d.programs = c.programs;
        d.terminals = {param_terminal(KA_QMZ_TERMINAL_TYPE_PARAM_CACHED_IN, {{16, 0, 0, 0}}),
                       data_terminal(KA_QMZ_TERMINAL_TYPE_DATA_IN, {1})};
        EXPECT_EQ(ka_qmz_manifest_is_valid(as_manifest(ka_qmz_manifest_build(d))), c.valid);
    }
}

TEST(Manifest, MoreTerminalsThanTheHostTablesAreRefused)
{
    ka_qmz_manifest_description d = data_only();
    for (uint32_t i = 0; i < 30; ++i)
        d.terminals.push_back(param_terminal(KA_QMZ_TERMINAL_TYPE_PARAM_CACHED_IN, {{8, 0, 0, 0}}));
    ASSERT_EQ(d.terminals.size(), 32u);
    std::vector<uint8_t> bytes = ka_qmz_manifest_build(d);
    ASSERT_FALSE(bytes.empty());
    EXPECT_TRUE(ka_qmz_manifest_is_valid(as_manifest(bytes)));

    d.terminals.push_back(param_terminal(KA_QMZ_TERMINAL_TYPE_PARAM_CACHED_IN, {{8, 0, 0, 0}}));
    EXPECT_TRUE(ka_qmz_manifest_build(d).empty());
    // A device manifest claiming a 33rd terminal is refused, not cut to 32.
    poke<uint8_t>(bytes, 33, 33);
    EXPECT_FALSE(ka_qmz_manifest_is_valid(as_manifest(bytes)));
}

TEST(Manifest, LayoutRefusesWhatItCannotRepresent)
{
    const uint8_t deps[] = {1};
    const uint32_t types[] = {KA_QMZ_TERMINAL_TYPE_PARAM_CACHED_IN};
    const uint16_t huge[] = {20000};
    ka_qmz_manifest_layout layout{};
    layout.program_count = 1;
    layout.terminal_count = 1;
    layout.program_dependency_counts = deps;
    layout.terminal_dependency_counts = deps;
    layout.terminal_types = types;
    EXPECT_EQ(ka_qmz_manifest_compute_size(&layout), 0u) << "cached-input list missing";
    layout.cached_in_section_counts = huge;
    EXPECT_EQ(ka_qmz_manifest_compute_size(&layout), 0u) << "larger than the 16-bit size field";
    const uint16_t small[] = {2};
    layout.cached_in_section_counts = small;
    EXPECT_EQ(ka_qmz_manifest_compute_size(&layout), 888u + 32 + 32);
    std::vector<uint8_t> bytes(ka_qmz_manifest_compute_size(&layout));
    EXPECT_EQ(ka_qmz_manifest_init(as_manifest(bytes), &layout), 616);
    EXPECT_EQ(ka_qmz_manifest_get_size(as_manifest(bytes)), bytes.size());
    EXPECT_EQ(ka_qmz_manifest_get_id(as_manifest(bytes)), 1);
    layout.program_dependency_counts = nullptr;
    EXPECT_EQ(ka_qmz_manifest_compute_size(&layout), 0u);
    EXPECT_EQ(ka_qmz_manifest_init(as_manifest(bytes), &layout), -1);
}

TEST(Manifest, LayoutRefusesEntriesTheirBackOffsetCannotReach)
{
    // A cached input of 8200 sections pushes the data terminal after it past 32768 bytes, where its 16-bit
    // back offset to the manifest start no longer fits.
    ka_qmz_manifest_description d;
    d.program_group_id = 7;
    d.programs = {program({0}, {}, {0, 1})};
    d.terminals = {param_terminal(KA_QMZ_TERMINAL_TYPE_PARAM_CACHED_IN,
                                  std::vector<ka_qmz_manifest_builder_section>(8200, {4, 0, 0, 0})),
                   data_terminal(KA_QMZ_TERMINAL_TYPE_DATA_OUT, {0})};
    EXPECT_TRUE(ka_qmz_manifest_build(d).empty());

    // Just below that limit the layout is built, and every entry reaches its manifest.
    d.terminals[0].sections.resize(8150);
    std::vector<uint8_t> bytes = ka_qmz_manifest_build(d);
    ASSERT_FALSE(bytes.empty());
    const ka_qmz_program_group_manifest *m = as_manifest(bytes);
    EXPECT_TRUE(ka_qmz_manifest_is_valid(m));
    EXPECT_EQ(ka_qmz_terminal_manifest_get_parent(ka_qmz_manifest_get_terminal_manifest(m, 1)), m);
}

TEST(Manifest, RoutingTableOfTheBuilder)
{
    ka_qmz_manifest_description d = data_only();
    d.routing_entries = {{{{0x3, 0, 0, 0, 0}}, 1}, {{{0xC, 0, 0, 0, 0}}, 1}};
    d.routing_selections = {{1, 2, 8, 4}};
    std::vector<uint8_t> bytes = ka_qmz_manifest_build(d);
    const ka_qmz_routing_table *table = ka_qmz_manifest_get_routing_table(as_manifest(bytes));
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(ka_qmz_routing_table_get_entry_count(table), 2);
    EXPECT_EQ(ka_qmz_routing_table_get_selection_count(table), 1);
    EXPECT_TRUE(ka_qmz_routing_bitmap_is_exact_cover(table, ka_qmz_routing_bitmap{{0xF, 0, 0, 0, 0}}));
    const ka_qmz_routing_bitmap selected =
        ka_qmz_routing_bitmap_select(ka_qmz_routing_bitmap_clear(), ka_qmz_routing_table_get_selections(table),
                                     ka_qmz_routing_table_get_selection_count(table), 1, 2, 3);
    EXPECT_EQ(selected.data[0], 1u << 11);
    EXPECT_EQ(ka_qmz_routing_table_get_size(), 616u);
}

} // namespace
