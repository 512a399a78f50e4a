#include "pgc_fixture.h"
#include "pgc_terminal_reader.h"
#include "pgc_user_records.h"

#include "pgc/program_control_init_dev_c.h"
#include "pgc/program_control_init_handlers.h"
#include "pgc/program_control_init_pg182.h"
#include "pgc/program_control_init_pg183.h"
#include "sim/psys/sim_psys_manifests.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

using namespace pgc_test;

namespace
{

constexpr uint32_t kInput = 3, kOutput = 4;

struct fixed_setup
{
    uint32_t group = 182;
    std::vector<uint32_t> programs; // enabled program indexes; empty: all
    uint32_t input_format = 3, output_format = 3;
    uint8_t packing = 0;
    int32_t no_controls_for = -1; // a program whose descriptor gets no control-entry list
};

// Fragment records of keys 8 and 34 to 36 (a 64 x 96 fragment of 6 lines), the flag of key 16 and the band
// pair of key 40.
std::vector<user_record_spec> fixed_records(std::vector<uint32_t> skip = {}, uint32_t short_key = 0)
{
    const std::vector<uint32_t> fragment = {64, 96, 0, 2, 0, 3, 0, 4, 10, 0, 0, 6};
    std::vector<user_record_spec> out;
    for (const user_record_spec &r : std::vector<user_record_spec>{
             {8, fragment}, {16, {1}, 4}, {34, fragment}, {35, fragment}, {36, fragment}, {40, {2 | 2 << 8}, 4}})
        if (std::find(skip.begin(), skip.end(), r.key) == skip.end())
        {
            out.push_back(r);
            if (r.key == short_key)
                out.back().size = r.key == 40 ? 1 : 44;
        }
    return out;
}

class FixedGroups : public testing::Test
{
  protected:
    void SetUp() override
    {
        ka_qmz_program_control_init_register_handlers();
    }

    static group_spec spec_of(const fixed_setup &s)
    {
        group_spec g;
        g.description = orvex::sim::PsysGroupDescription(s.group);
        if (s.no_controls_for >= 0)
            g.description->programs[static_cast<size_t>(s.no_controls_for)].control_init_sections = 0;
        const size_t programs = g.description->programs.size();
        g.programs.assign(programs, program_spec{0, 0, s.programs.empty()});
        for (uint32_t p : s.programs)
            g.programs[p].enabled = true;
        g.terminals.resize(g.description->terminals.size());
        for (uint32_t t : {kInput, kOutput})
        {
            terminal_spec &term = g.terminals[t];
            term.format = t == kInput ? s.input_format : s.output_format;
            term.width = 2048;
            term.height = 1080;
            term.stride = 4096;
            term.bits = 10;
            term.format_flag = t == kOutput ? s.packing : 0;
        }
        return g;
    }

    // The spatial terminals' fragment and first section records.
    static void fill_spatial(const group_fixture &f)
    {
        for (uint32_t t = 5; t <= 8; ++t)
        {
            // A terminal of a disabled program's kernel is not in the group.
            ka_qmz_terminal *spatial = f.terminal(t);
            if (spatial == nullptr)
                continue;
            const uint16_t fragment[4] = {0, 0, 16, 8};
            std::memcpy(ka_qmz_process_group_get_terminal_entry(spatial, 0), fragment, sizeof fragment);
            ka_qmz_bytes::store(ka_qmz_process_group_get_terminal_info(spatial, 0), 0,
                                ka_qmz_spatial_section_entry{0, 0, 640, 0});
        }
    }

    static int32_t setup(const group_fixture &f)
    {
        return static_cast<int32_t>(ka_qmz_program_control_init_setup(f.group(), f.control_terminal()));
    }
    static uint32_t size_of(const group_fixture &f, uint32_t group)
    {
        uint32_t size = 0;
        EXPECT_EQ(ka_qmz_program_control_init_find_handler(group)->get_size(f.group(), &size), 0u);
        return size;
    }
    static int32_t encode(const group_fixture &f, const user_records &user)
    {
        uint32_t payload = 0;
        EXPECT_EQ(ka_qmz_program_control_init_payload_size(f.group(), &payload), 0);
        std::vector<uint8_t> out(payload + 64, 0xA5);
        const int32_t status =
            static_cast<int32_t>(ka_qmz_program_control_init_encode_fragments(f.group(), user.get(), out.data()));
        for (size_t i = payload; i < out.size(); ++i)
            if (out[i] != 0xA5)
            {
                ADD_FAILURE() << "byte " << i << " past the payload was written";
                break;
            }
        return status;
    }
};

TEST_F(FixedGroups, Program0ByInputFormat)
{
    struct row
    {
        uint32_t group, format;
        int32_t setup;
        uint32_t sections, bytes;
    };
    const row rows[] = {
        {182, 47, 0, 11, 472},  {182, 3, 0, 19, 976},  {182, 5, -1, 0, 0},   {183, 43, 0, 11, 472},
        {183, 44, 0, 23, 1228}, {183, 47, 0, 11, 472}, {183, 3, 0, 19, 976}, {183, 40, -1, 0, 0},
    };
    for (const row &r : rows)
    {
        SCOPED_TRACE(testing::Message() << "group " << r.group << " format " << r.format);
        fixed_setup s;
        s.group = r.group;
        s.programs = {0};
        s.input_format = r.format;
        group_fixture f(spec_of(s));
        EXPECT_EQ(setup(f), r.setup);
        EXPECT_EQ(size_of(f, r.group), r.bytes) << "an unsupported format adds nothing";
        if (r.setup != 0)
            continue;
        const process_view p = read_terminal(f.group()).processes[0];
        EXPECT_EQ(p.filled, r.sections);
        EXPECT_EQ(p.device_id, 0x783);
        const user_records user(fixed_records());
        EXPECT_EQ(encode(f, user), 0);
    }
}

TEST_F(FixedGroups, ControlDevicesAreSetUpWithTheirIdsAndFlags)
{
    struct row
    {
        uint32_t group, program, device, first_flag, second_flag;
    };
    const row rows[] = {
        {182, 1, 0, 0, 1}, {182, 4, 8, 1, 0}, {182, 2, 5, 1, 1},  {182, 14, 4, 1, 1},
        {183, 1, 0, 0, 1}, {183, 6, 8, 1, 0}, {183, 15, 3, 1, 1}, {183, 16, 4, 1, 1},
    };
    for (const row &r : rows)
    {
        SCOPED_TRACE(testing::Message() << "group " << r.group << " program " << r.program);
        fixed_setup s;
        s.group = r.group;
        s.programs = {r.program};
        group_fixture f(spec_of(s));
        ASSERT_EQ(setup(f), 0);
        // Written while setting up, before any encode.
        const process_view p = read_terminal(f.group()).processes[0];
        EXPECT_EQ(p.device_id, 0x100 + r.device);
        EXPECT_EQ(p.attribute, 1);
        EXPECT_EQ(p.sections[0].device, r.device);
        const user_records user(fixed_records());
        uint32_t size = 0;
        ASSERT_EQ(ka_qmz_program_control_init_payload_size(f.group(), &size), 0);
        std::vector<uint8_t> out(size, 0);
        ASSERT_EQ(ka_qmz_program_control_init_encode_fragments(f.group(), user.get(), out.data()), 0);
        uint32_t flags = 0;
        std::memcpy(&flags, out.data(), 4);
        EXPECT_EQ(flags & 3, r.first_flag | r.second_flag << 1);
        uint32_t device_id = 0;
        std::memcpy(&device_id, out.data() + 12, 4);
        EXPECT_EQ(device_id, (r.device * 64 + 4) << 20);
    }
}

TEST_F(FixedGroups, SpatialProgramsAndTheirControlEntries)
{
    struct row
    {
        uint32_t group, program;
        uint32_t bytes;
        bool controls;
        uint16_t device_id;
    };
    const row rows[] = {
        {182, 6, 272, true, 0x78A},   {182, 7, 288, true, 0x787},  {182, 8, 124, false, 0x787},
        {182, 10, 124, false, 0x788}, {182, 11, 288, true, 0x789}, {182, 12, 124, false, 0x789},
        {183, 8, 272, true, 0x78A},   {183, 13, 288, true, 0x789}, {183, 14, 124, false, 0x789},
    };
    for (const row &r : rows)
    {
        SCOPED_TRACE(testing::Message() << "group " << r.group << " program " << r.program);
        fixed_setup s;
        s.group = r.group;
        s.programs = {r.program};
        group_fixture f(spec_of(s));
        fill_spatial(f);
        ASSERT_EQ(setup(f), 0);
        EXPECT_EQ(size_of(f, r.group), r.bytes);
        const std::vector<ka_qmz_program_control_init_control_entry> controls =
            read_terminal(f.group()).processes[0].controls;
        EXPECT_EQ(!controls.empty() && controls[0].kind == 6, r.controls);
        const user_records user(fixed_records());
        EXPECT_EQ(encode(f, user), 0);
        EXPECT_EQ(read_terminal(f.group()).processes[0].device_id, r.device_id);
    }
}

TEST_F(FixedGroups, MissingOrShortRecordsFailWithOne)
{
    struct row
    {
        const char *name;
        uint32_t group, program;
        std::vector<uint32_t> skip;
        uint32_t short_key;
    };
    const row rows[] = {
        {"no key 8", 182, 6, {8}, 0},      {"short key 8", 182, 6, {}, 8},  {"no key 16", 182, 7, {16}, 0},
        {"short key 35", 182, 9, {}, 35},  {"no key 36", 182, 12, {36}, 0}, {"no key 40", 183, 17, {40}, 0},
        {"short key 40", 183, 17, {}, 40},
    };
    for (const row &r : rows)
    {
        SCOPED_TRACE(r.name);
        fixed_setup s;
        s.group = r.group;
        s.programs = {r.program};
        group_fixture f(spec_of(s));
        fill_spatial(f);
        ASSERT_EQ(setup(f), 0);
        const user_records user(fixed_records(r.skip, r.short_key));
        EXPECT_EQ(encode(f, user), 1);
    }
}

TEST_F(FixedGroups, OutputProgramsByOutputFormat)
{
    struct row
    {
        uint32_t group, program, format;
        uint8_t packing;
        int32_t setup;
        uint32_t bytes;
        uint8_t attribute;
    };
    const row rows[] = {
        {182, 15, 3, 1, 0, 1028, 6}, {182, 15, 3, 0, 0, 1028, 3}, {182, 15, 5, 0, 0, 744, 2},
        {182, 15, 50, 0, -1, 0, 0},  {183, 18, 50, 0, 0, 744, 2}, {183, 18, 52, 0, 0, 744, 2},
        {183, 18, 4, 0, -1, 0, 0},   {183, 18, 3, 1, 0, 1028, 6},
    };
    for (const row &r : rows)
    {
        SCOPED_TRACE(testing::Message() << "group " << r.group << " format " << r.format);
        fixed_setup s;
        s.group = r.group;
        s.programs = {r.program};
        s.output_format = r.format;
        s.packing = r.packing;
        group_fixture f(spec_of(s));
        EXPECT_EQ(setup(f), r.setup);
        EXPECT_EQ(size_of(f, r.group), r.bytes);
        if (r.setup != 0)
            continue;
        const user_records user(fixed_records());
        EXPECT_EQ(encode(f, user), 0);
        EXPECT_EQ(read_terminal(f.group()).processes[0].attribute, r.attribute);
    }
}

// A descriptor without a control-entry list: the input and output programs of 182 and the output program of 183
// fail with 1 before their format is tested; 183's input program tests its format first.
TEST_F(FixedGroups, MissingControlListBeforeOrAfterTheFormatTest)
{
    struct row
    {
        uint32_t group, program, input_format, output_format;
        int32_t setup;
    };
    const row rows[] = {
        {182, 0, 5, 3, 1},   {182, 0, 47, 3, 1}, {182, 15, 3, 50, 1}, {182, 15, 3, 5, 1},
        {183, 0, 40, 3, -1}, {183, 0, 47, 3, 1}, {183, 18, 3, 4, 1},  {183, 18, 3, 52, 1},
    };
    for (const row &r : rows)
    {
        SCOPED_TRACE(testing::Message() << "group " << r.group << " program " << r.program);
        fixed_setup s;
        s.group = r.group;
        s.programs = {r.program};
        s.input_format = r.input_format;
        s.output_format = r.output_format;
        s.no_controls_for = static_cast<int32_t>(r.program);
        group_fixture f(spec_of(s));
        EXPECT_EQ(setup(f), r.setup);
    }
}

TEST_F(FixedGroups, DeviceCWritesItsControlsWhileEncoding)
{
    fixed_setup s;
    s.group = 183;
    // Output terminal 4 belongs to program 18's kernel.
    s.programs = {17, 18};
    {
        group_fixture f(spec_of(s));
        ASSERT_EQ(setup(f), 0);
        EXPECT_EQ(size_of(f, 183), 2036u + 1028u);
        const process_view before = read_terminal(f.group()).processes[0];
        ASSERT_FALSE(before.controls.empty());
        EXPECT_EQ(before.controls[0].kind, 0) << "nothing while setting up";
        const user_records user(fixed_records());
        EXPECT_EQ(encode(f, user), 0);
        const process_view p = read_terminal(f.group()).processes[0];
        EXPECT_EQ(p.controls[0].index, 37);
        EXPECT_EQ(p.controls[3].value, ka_qmz_program_control_init_dev_c_band_value({2, 2}));
        EXPECT_EQ(p.controls[0].terminal_id, 4);
        EXPECT_EQ(p.device_id, 0x78D);
    }
    s.no_controls_for = 17;
    group_fixture f(spec_of(s));
    EXPECT_EQ(setup(f), 0) << "set-up does not need the list";
    const user_records user(fixed_records());
    EXPECT_EQ(encode(f, user), 1);
}

TEST_F(FixedGroups, WholeGroupsAndTheSkippedIndex)
{
    for (uint32_t group : {182u, 183u})
    {
        SCOPED_TRACE(group);
        fixed_setup s;
        s.group = group;
        group_fixture f(spec_of(s));
        fill_spatial(f);
        ASSERT_EQ(setup(f), 0);
        const terminal_view view = read_terminal(f.group());
        EXPECT_TRUE(sections_tile_stride(view));
        EXPECT_EQ(view.stride, group == 182 ? 3652u : 5728u);
        const user_records user(fixed_records());
        EXPECT_EQ(encode(f, user), 0);
    }
}

} // namespace

namespace
{

TEST_F(FixedGroups, ProgramsPastTheTableAreSkipped)
{
    for (uint32_t group : {182u, 183u})
    {
        SCOPED_TRACE(group);
        expect_program_skipped(group, group == 182 ? 16 : 19);
    }
}

} // namespace
