#include "stream_groups.h"

#include "pgc/program_control_init_fixed_groups.h"
#include "pgc/program_control_init_pg187.h"

#include <tuple>

using namespace pgc_test;

namespace
{

constexpr uint32_t kTerminals = 28;

class Pg187 : public StreamGroups
{
  protected:
    static stream_setup with(std::vector<uint32_t> programs, std::map<uint32_t, uint32_t> formats = {})
    {
        stream_setup s;
        s.group = 187;
        s.programs = std::move(programs);
        s.formats = {{7, 3}, {8, 43}, {11, 3}};
        for (const auto &[t, f] : formats)
            s.formats[t] = f;
        return s;
    }
    static user_records records(uint32_t mode = 0)
    {
        return user_records(stream_records(187, mode));
    }
};

// Payload bytes, section counts and set-up status of each program and terminal format.
TEST_F(Pg187, EveryProgramAndFormat)
{
    struct row
    {
        uint32_t program;
        std::map<uint32_t, uint32_t> formats;
        int32_t setup;
        uint32_t bytes;
    };
    const row rows[] = {
        {0, {}, 0, 852},          {1, {}, 0, 872},          {2, {}, 0, 524},         {3, {}, 0, 524},
        {4, {}, 0, 20},           {5, {}, 0, 20},           {6, {}, 0, 24},          {7, {}, 0, 20},
        {11, {}, 0, 20},          {14, {}, 0, 20},          {15, {}, 0, 648},        {17, {}, 0, 20},
        {18, {}, 0, 272},         {19, {}, 0, 2036},        {20, {{7, 3}}, 0, 1028}, {20, {{7, 5}}, 0, 744},
        {20, {{7, 64}}, 0, 744},  {20, {{7, 43}}, -1, 0},   {21, {{8, 43}}, 0, 992}, {21, {{8, 44}}, 0, 1244},
        {21, {{8, 3}}, -1, 0},    {22, {}, 0, 292},         {23, {}, 0, 292},        {24, {{11, 3}}, 0, 1000},
        {24, {{11, 50}}, 0, 748}, {24, {{11, 52}}, 0, 748}, {24, {{11, 64}}, -1, 0}, {25, {}, 0, 296},
        {26, {}, 0, 272},         {27, {}, 0, 20},          {33, {}, 0, 20},         {34, {}, 0, 272},
        {35, {}, 0, 288},         {36, {}, 0, 124},         {41, {}, 0, 20},         {42, {}, 0, 20},
        {43, {}, 0, 0},
    };
    for (const row &r : rows)
    {
        SCOPED_TRACE(testing::Message() << "program " << r.program);
        group_fixture f(spec_of(with({r.program}, r.formats)));
        fill_spatial(f, kTerminals);
        EXPECT_EQ(setup(f), r.setup);
        EXPECT_EQ(size_of(f, 187), r.bytes) << "an unsupported format adds nothing";
        if (r.setup != 0)
            continue;
        const terminal_view view = read_terminal(f.group());
        EXPECT_EQ(view.stride, r.bytes);
        EXPECT_EQ(sum_of_sections(view.processes[0]), r.bytes);
        EXPECT_TRUE(sections_tile_stride(view));
        EXPECT_EQ(encode(f, records()), 0);
    }
}

TEST_F(Pg187, BaseOffsetsFollowTheProgramSizes)
{
    group_fixture f(spec_of(with({0, 1, 4})));
    ASSERT_EQ(setup(f), 0);
    const terminal_view view = read_terminal(f.group());
    EXPECT_EQ(view.stride, 852u + 872u + 20u);
    EXPECT_EQ(view.processes[1].base_offset, 852);
    EXPECT_EQ(view.processes[2].base_offset, 1724);
    EXPECT_EQ(encode(f, records()), 0);
}

// Program 14 writes control device 17 at its base; program 15 behind the index-15 stream device's 628 bytes.
TEST_F(Pg187, ControlDevice17OfPrograms14And15)
{
    for (const auto &[program, offset] : std::vector<std::pair<uint32_t, uint32_t>>{{14, 0}, {15, 628}})
    {
        SCOPED_TRACE(program);
        group_fixture f(spec_of(with({program})));
        ASSERT_EQ(setup(f), 0);
        std::vector<uint8_t> out;
        ASSERT_EQ(encode(f, records(), &out), 0);
        uint32_t word = 0;
        std::memcpy(&word, out.data() + offset + 4, 4);
        EXPECT_EQ(word, 640u | 480u << 16);
        std::memcpy(&word, out.data() + offset + 12, 4);
        EXPECT_EQ(word, (17u * 64 + 4) << 20);
        EXPECT_EQ(read_terminal(f.group()).processes[0].device_id, program == 14 ? 0x111 : 0x78B)
            << "program 15 is named by its stream device";
    }
}

TEST_F(Pg187, PackingFlagGivesMode3)
{
    for (uint32_t program : {19u, 20u})
        for (uint8_t packing : {0, 1})
        {
            SCOPED_TRACE(testing::Message() << "program " << program << " packing " << int(packing));
            stream_setup s = with({program});
            s.flags[7] = packing;
            group_fixture f(spec_of(s));
            ASSERT_EQ(setup(f), 0);
            ASSERT_EQ(encode(f, records()), 0);
            EXPECT_EQ(read_terminal(f.group()).processes[0].attribute, packing ? 6 : 3);
        }
}

// Programs 19 and 20 read terminal 7's packing flag; with it set both take mode 3 (attribute 6), program 20 alone
// with it clear mode 0 (attribute 3).
TEST_F(Pg187, Programs19And20ShareTheMode)
{
    for (uint8_t packing : {0, 1})
    {
        SCOPED_TRACE(testing::Message() << "packing " << int(packing));
        stream_setup s = with({19, 20});
        s.flags[7] = packing;
        group_fixture f(spec_of(s));
        ASSERT_EQ(setup(f), 0);
        ASSERT_EQ(encode(f, records()), 0);
        const terminal_view view = read_terminal(f.group());
        ASSERT_GE(view.processes.size(), 2u);
        EXPECT_EQ(view.processes[0].attribute, packing ? 6 : 3);
        EXPECT_EQ(view.processes[1].attribute, packing ? 6 : 3);
    }
}

// The mode is carried from process to process within one fragment: the three-plane output device sets it for any
// nonzero packing flag, device C only for a flag of 1, so with flag 2 a device C behind the output device keeps
// the output device's 3. Both devices are put under programs 19 and 20 in the other order for this.
TEST_F(Pg187, ModeIsCarriedToLaterProcesses)
{
    const ka_qmz_program_control_init_group &g187 = ka_qmz_program_control_init_pg187_group;
    ka_qmz_program_control_init_group_row rows[2] = {};
    for (uint16_t i = 0; i < g187.row_count; ++i)
    {
        const ka_qmz_program_control_init_group_row &row = g187.rows[i];
        if (row.program_index == 20 && row.test.mask == ka_qmz_program_control_init_format_bit(3))
            rows[0] = row;
        if (row.program_index == 19)
            rows[1] = row;
    }
    ASSERT_NE(rows[0].module, nullptr);
    ASSERT_NE(rows[1].module, nullptr);
    rows[0].program_index = 19;
    rows[1].program_index = 20;
    const ka_qmz_program_control_init_group swapped = {rows, 2, false, nullptr};

    for (const auto &[packing, device_c] : std::vector<std::pair<uint8_t, uint8_t>>{{0, 3}, {1, 6}, {2, 6}})
    {
        SCOPED_TRACE(testing::Message() << "packing " << int(packing));
        stream_setup s = with({19, 20});
        s.flags[7] = packing;
        group_fixture f(spec_of(s));
        uint32_t total = 0;
        ASSERT_EQ(ka_qmz_program_control_init_group_init_sections(swapped, f.group(), f.control_terminal(), &total), 0);
        KA_QMZ_STORE(uint32_t, f.control_terminal(), ka_qmz_program_control_init_terminal, fragment_payload_size,
                     total);
        const user_records user = records();
        std::vector<uint8_t> block(total, 0);
        ASSERT_EQ(ka_qmz_program_control_init_group_encode_fragment(swapped, f.group(), user.get(), block.data(), 0),
                  0);
        const terminal_view view = read_terminal(f.group());
        EXPECT_EQ(view.processes[0].attribute, packing != 0 ? 6 : 3);
        EXPECT_EQ(view.processes[1].attribute, device_c);
    }
}

TEST_F(Pg187, Program26ModeAtByte48)
{
    group_fixture f(spec_of(with({26})));
    fill_spatial(f, kTerminals);
    ASSERT_EQ(setup(f), 0);
    EXPECT_EQ(encode(f, records(2)), 0);
    EXPECT_EQ(encode(f, records(3)), 4);
}

TEST_F(Pg187, MissingOrShortSizeRecordsFailWithOne)
{
    for (const auto &[program, key] :
         std::vector<std::pair<uint32_t, uint32_t>>{{4, 54}, {7, 70}, {11, 44}, {15, 3}, {15, 52}, {27, 3}})
    {
        SCOPED_TRACE(testing::Message() << "program " << program << " key " << key);
        group_fixture f(spec_of(with({program})));
        ASSERT_EQ(setup(f), 0);
        EXPECT_EQ(encode(f, user_records(stream_records(187, 0, UINT32_MAX, key))), 1);
        EXPECT_EQ(encode(f, user_records(stream_records(187, 0, key))), 1);
    }
}

// Program 4 only looks its size record up: a zero width sizes its control device 0. The other control-device
// programs refuse such a record with 1.
TEST_F(Pg187, ZeroWidthRecordSizesOnlyProgram4)
{
    struct row
    {
        uint32_t program, key;
        int32_t status;
    };
    const row rows[] = {{4, 54, 0}, {5, 49, 1}, {11, 44, 1}};
    for (const row &r : rows)
    {
        SCOPED_TRACE(testing::Message() << "program " << r.program);
        group_fixture f(spec_of(with({r.program})));
        ASSERT_EQ(setup(f), 0);
        std::vector<uint8_t> out;
        ASSERT_EQ(encode(f, user_records(stream_records_zero_width(187, r.key)), &out), r.status);
        if (r.status != 0)
            continue;
        uint32_t word = 0;
        std::memcpy(&word, out.data() + 4, 4);
        EXPECT_EQ(word, 480u << 16) << "width 0, the record's height";
        EXPECT_EQ(read_terminal(f.group()).processes[0].device_id, 0x100 + 20);
    }
}

// Programs 0 and 1 size their local buffer from the frame of terminal 26 or 3: a frame that cannot be filled ends
// the fragment with the fill's status.
TEST_F(Pg187, UnfilledFrameOfTheDualBankDevicesEndsWithItsStatus)
{
    for (const auto &[program, terminal] : std::vector<std::pair<uint32_t, uint32_t>>{{0, 26}, {1, 3}})
    {
        SCOPED_TRACE(testing::Message() << "program " << program);
        group_fixture f(spec_of(with({program})));
        ASSERT_EQ(setup(f), 0);
        ASSERT_EQ(encode(f, records()), 0);
        ka_qmz_bytes::store<uint32_t>(f.terminal(terminal), 0, KA_QMZ_TERMINAL_TYPE_PARAM_SPATIAL_IN);
        EXPECT_EQ(encode(f, records()), -1);
    }
}

TEST_F(Pg187, ProgramsPastTheTableAreSkipped)
{
    expect_program_skipped(187, 44);
}

// Program 20 without its control-entry list fails with 1 even in a format it does not take (program 21 tests its
// format first); in an unsupported format with its list, with -1. A later set-up of a sound group starts afresh.
TEST_F(Pg187, FailedSetUpIsResetByTheNextOne)
{
    for (const auto &[program, terminal, format, status] :
         std::vector<std::tuple<uint32_t, uint32_t, uint32_t, int32_t>>{
             {20, 7, 43, 1}, {20, 7, 3, 1}, {21, 8, 3, -1}, {21, 8, 43, 1}})
    {
        SCOPED_TRACE(testing::Message() << "program " << program << " format " << format);
        stream_setup missing = with({0, program}, {{terminal, format}});
        missing.no_controls_for = static_cast<int32_t>(program);
        group_fixture f(spec_of(missing));
        EXPECT_EQ(setup(f), status);
    }
    group_fixture bad(spec_of(with({0, 20}, {{7, 43}})));
    EXPECT_EQ(setup(bad), -1);
    group_fixture good(spec_of(with({0, 20})));
    ASSERT_EQ(setup(good), 0);
    EXPECT_EQ(read_terminal(good.group()).stride, 852u + 1028u);
    EXPECT_EQ(encode(good, records()), 0);
}

TEST_F(Pg187, WholeGroupSetsUpAndEncodes)
{
    group_fixture f(spec_of(with({})));
    fill_spatial(f, kTerminals);
    ASSERT_EQ(setup(f), 0);
    const terminal_view view = read_terminal(f.group());
    EXPECT_TRUE(sections_tile_stride(view));
    EXPECT_EQ(view.stride, size_of(f, 187));
    EXPECT_EQ(encode(f, records()), 0);
}

} // namespace
