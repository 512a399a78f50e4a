#include "stream_groups.h"

#include "pgc/program_control_init_pg185.h"

#include <tuple>

using namespace pgc_test;

namespace
{

constexpr uint32_t kTerminals = 18;

class Pg185 : public StreamGroups
{
  protected:
    static stream_setup with(std::vector<uint32_t> programs, std::map<uint32_t, uint32_t> formats = {})
    {
        stream_setup s;
        s.programs = std::move(programs);
        s.formats = {{6, 43}, {7, 3}, {8, 3}};
        for (const auto &[t, f] : formats)
            s.formats[t] = f;
        return s;
    }
};

// Payload bytes, sections and control entries of each program and terminal format, and its set-up status.
TEST_F(Pg185, EveryProgramAndFormat)
{
    struct row
    {
        uint32_t program;
        std::map<uint32_t, uint32_t> formats;
        int32_t setup;
        uint32_t bytes;
        uint32_t controls;
    };
    const row rows[] = {
        {0, {}, 0, 852, 3},         {1, {}, 0, 872, 7},          {2, {}, 0, 524, 2},         {3, {}, 0, 524, 2},
        {4, {}, 0, 20, 0},          {9, {}, 0, 20, 0},           {15, {}, 0, 20, 0},         {16, {}, 0, 272, 2},
        {17, {{6, 43}}, 0, 996, 1}, {17, {{6, 44}}, 0, 1248, 4}, {17, {{6, 3}}, -1, 0, 0},   {18, {{7, 3}}, 0, 996, 3},
        {18, {{7, 5}}, 0, 744, 2},  {18, {{7, 50}}, 0, 744, 2},  {18, {{7, 52}}, 0, 744, 2}, {18, {{7, 64}}, 0, 744, 2},
        {18, {{7, 4}}, -1, 0, 0},   {19, {}, 0, 292, 1},         {20, {}, 0, 292, 1},        {21, {{8, 3}}, 0, 1000, 3},
        {21, {{8, 64}}, 0, 748, 2}, {21, {{8, 43}}, -1, 0, 0},   {22, {}, 0, 296, 1},        {23, {}, 0, 272, 1},
        {24, {}, 0, 0, 0},
    };
    for (const row &r : rows)
    {
        SCOPED_TRACE(testing::Message() << "program " << r.program);
        group_fixture f(spec_of(with({r.program}, r.formats)));
        fill_spatial(f, kTerminals);
        EXPECT_EQ(setup(f), r.setup);
        EXPECT_EQ(size_of(f, 185), r.bytes) << "an unsupported format adds nothing";
        if (r.setup != 0)
            continue;
        const terminal_view view = read_terminal(f.group());
        ASSERT_EQ(view.processes.size(), r.program == 24 ? 1u : 2u) << "with program 24";
        const process_view &p = view.processes[0];
        EXPECT_EQ(view.stride, r.bytes);
        EXPECT_EQ(sum_of_sections(p), r.bytes);
        EXPECT_TRUE(sections_tile_stride(view));
        uint32_t controls = 0;
        for (const auto &c : p.controls)
            controls += c.kind != 0 ? 1 : 0;
        EXPECT_EQ(controls, r.controls);
        const user_records user(stream_records());
        EXPECT_EQ(encode(f, user), 0);
    }
}

TEST_F(Pg185, BaseOffsetsFollowTheProgramSizes)
{
    group_fixture f(spec_of(with({0, 1, 4})));
    ASSERT_EQ(setup(f), 0);
    const terminal_view view = read_terminal(f.group());
    EXPECT_EQ(view.stride, 852u + 872u + 20u);
    ASSERT_EQ(view.processes.size(), 4u);
    EXPECT_EQ(view.processes[1].base_offset, 852);
    EXPECT_EQ(view.processes[2].base_offset, 1724);
    const user_records user(stream_records());
    EXPECT_EQ(encode(f, user), 0);
}

TEST_F(Pg185, ControlDevicesTakeTheirSizeFromTheirRecord)
{
    struct row
    {
        uint32_t program, device, key, flags;
        bool info_at_layout;
    };
    const row rows[] = {
        {4, 20, 14, 1, false}, {5, 15, 9, 3, true},   {8, 12, 6, 3, true},   {9, 10, 0, 2, true},
        {10, 11, 4, 3, false}, {13, 17, 12, 1, true}, {14, 22, 38, 3, true},
    };
    for (const row &r : rows)
    {
        SCOPED_TRACE(testing::Message() << "program " << r.program);
        group_fixture f(spec_of(with({r.program})));
        ASSERT_EQ(setup(f), 0);
        EXPECT_EQ(read_terminal(f.group()).processes[0].device_id, r.info_at_layout ? 0x100 + r.device : 0);
        std::vector<uint8_t> out;
        ASSERT_EQ(encode(f, user_records(stream_records()), &out), 0);
        EXPECT_EQ(read_terminal(f.group()).processes[0].device_id, 0x100 + r.device);
        uint32_t word = 0;
        std::memcpy(&word, out.data(), 4);
        EXPECT_EQ(word & 3, r.flags);
        std::memcpy(&word, out.data() + 4, 4);
        EXPECT_EQ(word, 640u | 480u << 16);
        std::memcpy(&word, out.data() + 12, 4);
        EXPECT_EQ(word, (r.device * 64 + 4) << 20);

        EXPECT_EQ(encode(f, user_records(stream_records(185, 0, UINT32_MAX, r.key))), 1) << "missing record";
        EXPECT_EQ(encode(f, user_records(stream_records(185, 0, r.key))), 1) << "record shorter than its dims";
    }
}

// Program 4 only looks its size record up: a zero width sizes its control device 0. The other control-device
// programs refuse such a record with 1.
TEST_F(Pg185, ZeroWidthRecordSizesOnlyProgram4)
{
    struct row
    {
        uint32_t program, key;
        int32_t status;
    };
    const row rows[] = {{4, 14, 0}, {5, 9, 1}, {10, 4, 1}};
    for (const row &r : rows)
    {
        SCOPED_TRACE(testing::Message() << "program " << r.program);
        group_fixture f(spec_of(with({r.program})));
        ASSERT_EQ(setup(f), 0);
        std::vector<uint8_t> out;
        ASSERT_EQ(encode(f, user_records(stream_records_zero_width(185, r.key)), &out), r.status);
        if (r.status != 0)
            continue;
        uint32_t word = 0;
        std::memcpy(&word, out.data() + 4, 4);
        EXPECT_EQ(word, 480u << 16) << "width 0, the record's height";
        EXPECT_EQ(read_terminal(f.group()).processes[0].device_id, 0x100 + 20);
    }
}

TEST_F(Pg185, Program23ModeAtByte48)
{
    group_fixture f(spec_of(with({23})));
    fill_spatial(f, kTerminals);
    ASSERT_EQ(setup(f), 0);
    EXPECT_EQ(encode(f, user_records(stream_records(185, 2))), 0);
    EXPECT_EQ(encode(f, user_records(stream_records(185, 3))), 4);
}

TEST_F(Pg185, ProgramsPastTheTableAreSkipped)
{
    expect_program_skipped(185, 25);
}

// A process that fails set-up leaves the sections before it; set-up answers its status and a later set-up of a
// sound group starts afresh.
TEST_F(Pg185, FailedSetUpIsResetByTheNextOne)
{
    stream_setup bad = with({0, 17}, {{6, 3}});
    group_fixture f(spec_of(bad));
    EXPECT_EQ(setup(f), -1);
    // Programs 17, 18 and 21 look for their control-entry list before their format: 1 in any format.
    for (const auto &[program, terminal, format] :
         std::vector<std::tuple<uint32_t, uint32_t, uint32_t>>{{18, 7, 3}, {17, 6, 3}, {18, 7, 43}, {21, 8, 43}})
    {
        SCOPED_TRACE(testing::Message() << "program " << program << " format " << format);
        stream_setup missing = with({0, program}, {{terminal, format}});
        missing.no_controls_for = static_cast<int32_t>(program);
        group_fixture g(spec_of(missing));
        EXPECT_EQ(setup(g), 1);
    }
    group_fixture good(spec_of(with({0, 17})));
    ASSERT_EQ(setup(good), 0);
    EXPECT_EQ(read_terminal(good.group()).stride, 852u + 996u);
    EXPECT_EQ(encode(good, user_records(stream_records())), 0);
}

TEST_F(Pg185, WholeGroupSetsUpAndEncodes)
{
    group_fixture f(spec_of(with({})));
    fill_spatial(f, kTerminals);
    ASSERT_EQ(setup(f), 0);
    const terminal_view view = read_terminal(f.group());
    EXPECT_TRUE(sections_tile_stride(view));
    EXPECT_EQ(view.stride, size_of(f, 185));
    EXPECT_EQ(encode(f, user_records(stream_records())), 0);
}

} // namespace
