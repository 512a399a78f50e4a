#include "pgc_fixture.h"

#include "pgc/program_control_init_lookups.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace pgc_test;

namespace
{

// Terminals: 0 data in (format 3, 1920 x 1080), 1 data out (format 44), 2 spatial (two records), 3 control init.
group_spec three_terminals()
{
    group_spec s;
    s.programs = {program_spec{2, 0}, program_spec{2, 0}};
    s.fragments = 2;
    terminal_spec in = data_terminal(3, 0);
    in.width = 1920;
    in.height = 1080;
    in.stride = 2048;
    in.bits = 10;
    in.attribute = 6;
    in.format_flag = 1;
    terminal_spec out = data_terminal(44, 1);
    out.type = KA_QMZ_TERMINAL_TYPE_DATA_OUT;
    s.terminals = {in, out, spatial_terminal(1, {64, 32})};
    return s;
}

class Lookups : public testing::Test
{
  protected:
    Lookups() : fixture(three_terminals())
    {
        group = fixture.group();
    }
    group_fixture fixture;
    ka_qmz_process_group *group = nullptr;
};

TEST_F(Lookups, TerminalsAreFoundByIdNotByType)
{
    EXPECT_EQ(ka_qmz_program_control_init_find_terminal_by_id(group, 1), fixture.terminal(1));
    EXPECT_EQ(ka_qmz_program_control_init_find_terminal_by_id(group, 3), fixture.control_terminal());
    EXPECT_TRUE(ka_qmz_program_control_init_has_terminal(group, 2));
    EXPECT_EQ(ka_qmz_program_control_init_get_terminal_format(group, 0), 3u);
    EXPECT_EQ(ka_qmz_program_control_init_get_terminal_format(group, 1), 44u);
    EXPECT_EQ(ka_qmz_program_control_init_get_terminal_format(group, 2), 68u) << "a parameter terminal";
    ka_qmz_program_control_init_dims dims{};
    ASSERT_EQ(ka_qmz_program_control_init_get_terminal_dims(&dims, group, 0), 0);
    EXPECT_EQ(dims.width, 1920);
    EXPECT_EQ(dims.height, 1080);
}

TEST_F(Lookups, FrameDescriptorOfADataTerminal)
{
    ka_qmz_data_terminal_set_connection_type(fixture.terminal(0), 2);
    ka_qmz_data_terminal_set_link_id(fixture.terminal(0), 9);
    ka_qmz_data_terminal_set_line_attribute(fixture.terminal(0), 1088);
    ka_qmz_program_control_init_frame_desc frame{};
    frame.plane_offsets[2] = 77;
    frame.plane_offsets[3] = 88;
    ASSERT_EQ(ka_qmz_program_control_init_fill_frame_desc(&frame, group, 0, 1), 0);
    EXPECT_EQ(frame.frame_format, 3u);
    EXPECT_EQ(frame.plane_count, 3u);
    EXPECT_EQ(frame.plane_offsets[0], 0u);
    EXPECT_EQ(frame.plane_offsets[1], 2048u * 1080);
    EXPECT_EQ(frame.plane_offsets[2], 77u) << "planes 2 and 3 stay as the module set them";
    EXPECT_EQ(frame.plane_offsets[3], 88u);
    EXPECT_EQ(frame.stride, 2048u);
    EXPECT_EQ(frame.fragment_width, 960);
    EXPECT_EQ(frame.fragment_height, 1080);
    EXPECT_EQ(frame.format_bytes[0], 6);
    EXPECT_EQ(frame.format_bytes[1], 10);
    EXPECT_EQ(frame.format_bytes[2], 1);
    EXPECT_EQ(frame.frame_base, 0xdeadbeefu);
    EXPECT_EQ(frame.fragment_column, 960u);
    EXPECT_EQ(frame.fragment_line, 0u);
    EXPECT_EQ(frame.zero_word, 0u);
    EXPECT_EQ(frame.connection_type, 2u);
    EXPECT_EQ(frame.link_id, 9);
    EXPECT_EQ(frame.line_value, 1088);
}

TEST_F(Lookups, TerminalDescriptorOfASpatialTerminal)
{
    ka_qmz_terminal *spatial = fixture.terminal(2);
    KA_QMZ_STORE(uint16_t, spatial, ka_qmz_spatial_param_terminal, dimension_a, 30);
    KA_QMZ_STORE(uint16_t, spatial, ka_qmz_spatial_param_terminal, dimension_b, 17);
    void *entry = ka_qmz_process_group_get_terminal_entry(spatial, 1);
    ASSERT_NE(entry, nullptr);
    const uint16_t fragment[4] = {1, 2, 3, 4};
    std::memcpy(entry, fragment, sizeof(fragment));
    ka_qmz_spatial_section_entry *record = ka_qmz_process_group_get_terminal_info(spatial, 0);
    ASSERT_NE(record, nullptr);
    ka_qmz_bytes::store(record, 0, ka_qmz_spatial_section_entry{100, 200, 300, 400});

    ka_qmz_program_control_init_terminal_desc desc{};
    ASSERT_EQ(ka_qmz_program_control_init_fill_terminal_desc(&desc, group, 2, 1, 1), 0);
    EXPECT_EQ(desc.base, 0xdeadbeefu);
    EXPECT_EQ(desc.dimensions[0], 30);
    EXPECT_EQ(desc.dimensions[1], 17);
    EXPECT_EQ(desc.fragment[3], 4);
    EXPECT_EQ(desc.records[0][0], 100u);
    EXPECT_EQ(desc.records[0][2], 300u);
    EXPECT_EQ(desc.records[1][0], 0u) << "only n records are copied";
}

// Every lookup of a missing or unfit terminal fails without writing its output.
TEST_F(Lookups, FailuresLeaveTheirOutputs)
{
    ka_qmz_program_control_init_frame_desc frame{};
    frame.frame_base = 5;
    ka_qmz_program_control_init_terminal_desc desc{};
    desc.base = 5;
    ka_qmz_program_control_init_dims dims{7, 7};
    struct failing
    {
        const char *what;
        uint32_t id;
        uint32_t fragment;
    };
    for (const failing &f : {failing{"absent id", 9, 0}, failing{"no record for the fragment", 0, 2},
                             failing{"a parameter terminal", 2, 0}, failing{"the control terminal", 3, 0}})
    {
        SCOPED_TRACE(f.what);
        EXPECT_EQ(ka_qmz_program_control_init_fill_frame_desc(&frame, group, f.id, f.fragment), -1);
        EXPECT_EQ(frame.frame_base, 5u);
    }
    EXPECT_FALSE(ka_qmz_program_control_init_has_terminal(group, 9));
    EXPECT_EQ(ka_qmz_program_control_init_get_terminal_format(group, 9), 68u);
    EXPECT_EQ(ka_qmz_program_control_init_get_terminal_dims(&dims, group, 9), -1);
    EXPECT_EQ(ka_qmz_program_control_init_get_terminal_dims(&dims, group, 2), -1);
    EXPECT_EQ(dims.width, 7);
    EXPECT_EQ(ka_qmz_program_control_init_find_terminal_by_id(nullptr, 0), nullptr);

    struct spatial_case
    {
        const char *what;
        uint32_t id, n;
        uint16_t fragment;
    };
    for (const spatial_case &c : {spatial_case{"absent id", 9, 1, 0}, spatial_case{"a data terminal", 0, 1, 0},
                                  spatial_case{"fragment past the group's", 2, 1, 2},
                                  spatial_case{"more records than the terminal holds", 2, 3, 0},
                                  spatial_case{"more records than the descriptor holds", 2, 5, 0}})
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ka_qmz_program_control_init_fill_terminal_desc(&desc, group, c.id, c.n, c.fragment), -1);
        EXPECT_EQ(desc.base, 5u);
    }
}

TEST(PartUnits, SplitsIntoEqualPartsOf32Units)
{
    struct row
    {
        uint16_t length;
        uint32_t maximum, units;
    };
    for (const row &r : {row{1920, 512, 15}, row{512, 512, 16}, row{0, 512, 0}, row{1920, 0, 0}, row{2048, 2048, 64},
                         row{1, 512, 1}, row{65535, 0xFFFFFFFFu, 2048}})
        EXPECT_EQ(ka_qmz_program_control_init_part_units(r.length, r.maximum), r.units)
            << r.length << " / " << r.maximum;
}

} // namespace
