#include "pgc_fixture.h"
#include "pgc_terminal_reader.h"

#include "pgc/program_control_init_handlers.h"
#include "pgc/program_control_init_pg188.h"
#include "pgc/program_control_init_user_params.h"
#include "sim/psys/sim_psys_manifests.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace pgc_test;

namespace
{

struct pg188_setup
{
    std::vector<bool> programs{true, true, true, true};
    uint8_t flag1 = 0, flag2 = 0;
    uint16_t fragments = 1;
};

group_spec pg188_spec(const pg188_setup &s)
{
    group_spec group;
    group.description = orvex::sim::PsysGroupDescription(188);
    group.fragments = s.fragments;
    for (uint32_t t = 0; t < 4; ++t)
    {
        terminal_spec term = data_terminal(t == 0 ? orvex::sim::kPsysFormatRaw10Grbg : orvex::sim::kPsysFormatYuv420);
        term.width = 1920;
        term.height = 1080;
        term.stride = 4096;
        term.bits = t == 0 ? 10 : 8;
        term.format_flag = t == 1 ? s.flag1 : t == 2 ? s.flag2 : 0;
        group.terminals.push_back(term);
    }
    group.programs.clear();
    for (bool on : s.programs)
        group.programs.push_back(program_spec{0, 0, on});
    return group;
}

// Records of keys 1 to 3, 20 bytes each (all zero: accepted by every instance); a key given size 0 is empty.
struct user_block
{
    explicit user_block(uint16_t fragments, uint32_t empty_key = 0)
    {
        for (uint32_t k = 0; k < 3; ++k)
            sizes[k] = k + 1 == empty_key ? 0 : 20;
        const ka_qmz_program_control_init_user_kernel_desc kernels[3] = {
            {1, 1, &sizes[0]}, {2, 1, &sizes[1]}, {3, 1, &sizes[2]}};
        block.assign(ka_qmz_program_control_init_user_params_size_of(kernels, 3), 0);
        EXPECT_EQ(ka_qmz_program_control_init_user_params_build(block.data(), block.size(), kernels, 3, fragments), 0);
        data.assign(ka_qmz_program_control_init_user_params_data_size(kernels, 3, fragments) + 8, 0);
        EXPECT_EQ(ka_qmz_program_control_init_user_params_set_data(block.data(), data.data(), data.size()), 0);
    }
    uint32_t sizes[3];
    std::vector<uint8_t> block, data;
};

uint32_t word_at(const std::vector<uint8_t> &b, uint32_t offset)
{
    uint32_t w = 0;
    std::memcpy(&w, b.data() + offset, 4);
    return w;
}

class Pg188 : public testing::Test
{
  protected:
    void SetUp() override
    {
        ka_qmz_program_control_init_register_handlers();
    }
    static uint32_t setup(const group_fixture &f)
    {
        return ka_qmz_program_control_init_setup(
            f.group(), ka_qmz_process_group_find_terminal(f.group(), KA_QMZ_TERMINAL_TYPE_PROGRAM_CONTROL_INIT));
    }
    static int32_t encode(const group_fixture &f, const user_block &u, std::vector<uint8_t> &out, uint16_t fragment)
    {
        return static_cast<int32_t>(
            ka_qmz_program_control_init_pg188_encode_fragment(f.group(), u.block.data(), out.data(), fragment));
    }
};

struct group_case
{
    const char *name;
    pg188_setup setup;
    uint32_t stride;
    std::vector<uint8_t> attributes;
    std::vector<uint16_t> device_ids;
};

TEST_F(Pg188, StrideAttributesAndDeviceIds)
{
    const group_case cases[] = {
        {"program 3 alone", {{false, false, false, true}}, 940, {1}, {0x700}},
        {"all, no flags", {}, 3984, {1, 1, 1, 1}, {0x200, 0x201, 0x202, 0x700}},
        {"terminal 2 flag", {{true, true, true, true}, 0, 1}, 4008, {1, 3, 1, 1}, {0x200, 0x201, 0x202, 0x700}},
        {"both flags", {{true, true, true, true}, 1, 1}, 4032, {3, 3, 1, 1}, {0x200, 0x201, 0x202, 0x700}},
    };
    for (const group_case &c : cases)
    {
        SCOPED_TRACE(c.name);
        group_fixture f(pg188_spec(c.setup));
        ASSERT_EQ(setup(f), 0u);
        terminal_view view = read_terminal(f.group());
        EXPECT_EQ(view.stride, c.stride);
        EXPECT_TRUE(sections_tile_stride(view));
        uint32_t size = 0;
        EXPECT_EQ(ka_qmz_program_control_init_pg188_get_size(f.group(), &size), 0u);
        EXPECT_EQ(size, c.stride);
        const process_view &last = view.processes.back();
        EXPECT_EQ(last.program_index, 3);
        EXPECT_EQ(last.device_id, 0x700) << "set while laying out";
        EXPECT_EQ(last.attribute, 1);
        EXPECT_EQ(last.filled, 20);
        user_block u(1);
        uint32_t rs = 0;
        EXPECT_NE(ka_qmz_program_control_init_find_entry(u.block.data(), 1, 0, 0, &rs), nullptr);
        EXPECT_EQ(rs, 20u);
        std::vector<uint8_t> out(view.stride, 0xA5);
        ASSERT_EQ(encode(f, u, out, 0), 0);
        view = read_terminal(f.group());
        ASSERT_EQ(view.processes.size(), c.attributes.size());
        for (size_t p = 0; p < view.processes.size(); ++p)
        {
            EXPECT_EQ(view.processes[p].attribute, c.attributes[p]) << p;
            EXPECT_EQ(view.processes[p].device_id, c.device_ids[p]) << p;
        }
    }
}

TEST_F(Pg188, SecondSingleBlockMasksThePresentStreams)
{
    pg188_setup s;
    s.programs = {true, false, true, true};
    group_fixture f(pg188_spec(s));
    ASSERT_EQ(setup(f), 0u);
    ASSERT_FALSE(ka_qmz_program_control_init_has_terminal(f.group(), 2));
    const terminal_view view = read_terminal(f.group());
    user_block u(1);
    std::vector<uint8_t> out(view.stride, 0);
    ASSERT_EQ(encode(f, u, out, 0), 0);
    const process_view &p3 = view.processes.back();
    // The last section is the second single block's descriptor.
    const uint32_t descriptor = section_offset(p3, 19);
    EXPECT_EQ(word_at(out, descriptor + 12), 0x50u);
}

TEST_F(Pg188, EmptyRecordEndsTheFragmentWithLaterProcessesCleared)
{
    group_fixture f(pg188_spec({}));
    ASSERT_EQ(setup(f), 0u);
    const terminal_view view = read_terminal(f.group());
    user_block u(1, 2);
    std::vector<uint8_t> out(view.stride, 0xA5);
    EXPECT_EQ(encode(f, u, out, 0), 0);
    const uint32_t program1 = view.processes[1].base_offset;
    EXPECT_NE(word_at(out, view.processes[0].base_offset + 8), 0xA5A5A5A5u) << "program 0 written";
    for (uint32_t i = program1; i < view.stride; ++i)
        ASSERT_EQ(out[i], 0) << "byte " << i << " of a process after the empty record";
}

TEST_F(Pg188, FragmentsKeepLayoutAndIds)
{
    pg188_setup s;
    s.fragments = 4;
    s.flag1 = 1;
    group_fixture f(pg188_spec(s));
    ASSERT_EQ(setup(f), 0u);
    const terminal_view first = read_terminal(f.group());
    user_block u(4);
    for (uint16_t fragment = 0; fragment < 4; ++fragment)
    {
        SCOPED_TRACE(fragment);
        std::vector<uint8_t> out(first.stride, 0);
        ASSERT_EQ(encode(f, u, out, fragment), 0);
        const terminal_view view = read_terminal(f.group());
        EXPECT_TRUE(sections_tile_stride(view));
        ASSERT_EQ(view.processes.size(), 4u);
        for (size_t p = 0; p < 4; ++p)
        {
            EXPECT_EQ(view.processes[p].base_offset, first.processes[p].base_offset);
            EXPECT_EQ(view.processes[p].filled, first.processes[p].filled);
            EXPECT_EQ(view.processes[p].device_id, p < 3 ? 0x200 + p : 0x700);
        }
    }
}

TEST_F(Pg188, TooSmallCapacityFailsSetUp)
{
    for (uint32_t program = 0; program < 4; ++program)
    {
        SCOPED_TRACE(program);
        group_spec group = pg188_spec({});
        // One section short of what the program writes without format flags.
        const uint16_t needed[4] = {11, 13, 13, 20};
        group.description->programs[program].control_init_entries = needed[program] - 1;
        group_fixture f(group);
        EXPECT_EQ(setup(f), 1u);
    }
}

TEST_F(Pg188, MissingTerminalZeroFailsEncoding)
{
    group_fixture f(pg188_spec({}));
    ASSERT_EQ(setup(f), 0u);
    user_block u(1);
    std::vector<uint8_t> out(read_terminal(f.group()).stride, 0);
    EXPECT_EQ(encode(f, u, out, 7), -1) << "terminal 0 has no record for fragment 7";
}

} // namespace
