#include "pgc_fixture.h"
#include "pgc_terminal_reader.h"

#include "pgc/program_control_init_devices.h"
#include "pgc/program_control_init_handlers.h"
#include "pgc/program_control_init_pg189.h"
#include "pgc/program_control_init_user_params.h"
#include "sim/psys/sim_psys_manifests.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace pgc_test;

namespace
{

// Terminal 0 carries program 4's frame, 1 to 3 the stream instances', 4 to 6 program 0's (6 with the format flag
// when asked).
group_spec pg189_spec(uint8_t flag6 = 0)
{
    group_spec group;
    group.id = 189;
    group.programs = {{37, 27}, {17, 13}, {19, 12}, {13, 4}, {31, 20}};
    const uint8_t owner[7] = {4, 1, 2, 3, 0, 0, 0};
    for (uint32_t t = 0; t < 7; ++t)
    {
        terminal_spec term = data_terminal(
            t == 0 || t == 4 ? orvex::sim::kPsysFormatRaw10Grbg : orvex::sim::kPsysFormatYuv420, owner[t]);
        term.width = 1920;
        term.height = 1080;
        term.stride = 4096;
        term.bits = t == 0 || t == 4 ? 10 : 8;
        term.format_flag = t == 6 ? flag6 : 0;
        group.terminals.push_back(term);
    }
    return group;
}

struct user_block
{
    explicit user_block(bool with_key0 = true)
    {
        sizes[0] = with_key0 ? 56 : 0;
        for (uint32_t k = 1; k < 4; ++k)
            sizes[k] = 20;
        const ka_qmz_program_control_init_user_kernel_desc kernels[4] = {
            {0, 1, &sizes[0]}, {1, 1, &sizes[1]}, {2, 1, &sizes[2]}, {3, 1, &sizes[3]}};
        block.assign(ka_qmz_program_control_init_user_params_size_of(kernels, 4), 0);
        EXPECT_EQ(ka_qmz_program_control_init_user_params_build(block.data(), block.size(), kernels, 4, 1), 0);
        data.assign(ka_qmz_program_control_init_user_params_data_size(kernels, 4, 1) + 8, 0);
        EXPECT_EQ(ka_qmz_program_control_init_user_params_set_data(block.data(), data.data(), data.size()), 0);
        const uint32_t config[14] = {10, 8, 0, 0, 0, 2, 0, 0, 7, 5, 1920, 1088, 0, 0};
        uint32_t size = 0;
        void *record = const_cast<void *>(ka_qmz_program_control_init_find_entry(block.data(), 0, 0, 0, &size));
        if (record != nullptr && size >= 56)
            std::memcpy(record, config, 56);
    }
    uint32_t sizes[4];
    std::vector<uint8_t> block, data;
};

uint32_t word_at(const std::vector<uint8_t> &b, uint32_t offset)
{
    uint32_t w = 0;
    std::memcpy(&w, b.data() + offset, 4);
    return w;
}

class Pg189 : public testing::Test
{
  protected:
    void SetUp() override
    {
        ka_qmz_program_control_init_register_handlers();
    }
    static uint32_t setup(const group_fixture &f)
    {
        return ka_qmz_program_control_init_setup(f.group(), f.control_terminal());
    }
    static int32_t encode(const group_fixture &f, const user_block &u, std::vector<uint8_t> &out)
    {
        return static_cast<int32_t>(
            ka_qmz_program_control_init_pg189_encode_fragment(f.group(), u.block.data(), out.data(), 0));
    }
};

TEST_F(Pg189, LayoutOfProgramsZeroToFour)
{
    group_fixture f(pg189_spec());
    ASSERT_EQ(setup(f), 0u);
    const terminal_view view = read_terminal(f.group());
    ASSERT_EQ(view.processes.size(), 5u);
    EXPECT_EQ(view.stride, 3008u + 2852u + 916u + 1064u + 1064u);
    EXPECT_TRUE(sections_tile_stride(view));
    const process_view &p0 = view.processes[0];
    EXPECT_EQ(p0.filled, 37);
    const uint8_t indexes[4] = {3, 3, 7, 7};
    const uint16_t sizes[4] = {48, 32, 48, 32};
    for (uint32_t i = 0; i < 4; ++i)
    {
        const auto &s = p0.sections[33 + i];
        EXPECT_EQ(s.kind, 7);
        EXPECT_EQ(s.device, 0);
        EXPECT_EQ(s.index, indexes[i]);
        EXPECT_EQ(s.part, i % 2);
        EXPECT_EQ(s.size, sizes[i]);
    }
    ASSERT_EQ(p0.controls.size(), 27u);
    const auto &c = p0.controls[26];
    EXPECT_EQ((std::vector<uint32_t>{c.kind, c.device, c.index, c.part, c.value, c.mask, c.terminal_id}),
              (std::vector<uint32_t>{5, 0, 7, 2, 0, 7, 0}));
    EXPECT_EQ(p0.controls[24].kind, 0);
    EXPECT_EQ(p0.controls[25].kind, 0);
    EXPECT_EQ(view.processes[4].filled, 31);
}

TEST_F(Pg189, EncodesEveryProgram)
{
    for (const uint8_t flag : {uint8_t{0}, uint8_t{1}})
    {
        SCOPED_TRACE(int{flag});
        group_fixture f(pg189_spec(flag));
        ASSERT_EQ(setup(f), 0u);
        terminal_view view = read_terminal(f.group());
        user_block u;
        std::vector<uint8_t> out(view.stride + 64, 0xA5);
        ASSERT_EQ(encode(f, u, out), 0);
        for (uint32_t i = view.stride; i < out.size(); ++i)
            ASSERT_EQ(out[i], 0xA5) << "byte " << i << " past the stride";
        view = read_terminal(f.group());
        EXPECT_EQ(view.processes[0].device_id, 1280);
        EXPECT_EQ(view.processes[0].attribute, flag != 0 ? 3 : 1);
        EXPECT_EQ(view.processes[1].device_id, 0x200);
        EXPECT_EQ(view.processes[4].device_id, 768);
        EXPECT_EQ(view.processes[4].attribute, 4);
        // Program 4's first plane-control record and program 0's port mask of all three streams.
        const uint32_t record = section_offset(view.processes[4], 9);
        const uint32_t expected[6] = {5, 5, 11, 10, 13, 10};
        for (uint32_t i = 0; i < 6; ++i)
            EXPECT_EQ(word_at(out, record + 4 * i), expected[i]) << i;
        EXPECT_EQ(word_at(out, section_offset(view.processes[4], 2) + 24), 0x3300004u);
        EXPECT_EQ(word_at(out, section_offset(view.processes[0], 36) + 12), 0x70u);
    }
}

TEST_F(Pg189, MissingKeyZeroLeavesProgramFourCleared)
{
    group_fixture f(pg189_spec());
    ASSERT_EQ(setup(f), 0u);
    const terminal_view view = read_terminal(f.group());
    std::vector<uint8_t> out(view.stride, 0xA5);
    EXPECT_EQ(encode(f, user_block(false), out), 0);
    for (uint32_t i = view.processes[4].base_offset; i < view.stride; ++i)
        ASSERT_EQ(out[i], 0) << "byte " << i;
}

TEST_F(Pg189, PortMaskFollowsTheStreamTerminals)
{
    group_fixture f(pg189_spec());
    ASSERT_EQ(setup(f), 0u);
    ka_qmz_program_control_init_cursor cursor{}, skip{};
    ka_qmz_program_control_init_cursor_init(&cursor,
                                            ka_qmz_program_control_init_get_process_desc(f.control_terminal(), 0));
    ASSERT_EQ(ka_qmz_program_control_init_cursor_take(&skip, &cursor, 33), 0);
    const terminal_view view = read_terminal(f.group());
    std::vector<uint8_t> block(view.stride, 0);
    ASSERT_EQ(ka_qmz_program_control_init_pg189_encode_port_channels(cursor, block.data(), false, true, false), 0);
    EXPECT_EQ(word_at(block, section_offset(view.processes[0], 36) + 12), 0x20u);
    ASSERT_EQ(ka_qmz_program_control_init_pg189_encode_port_channels(cursor, block.data(), false, false, false), 0);
    EXPECT_EQ(word_at(block, section_offset(view.processes[0], 36) + 12), 0u);
}

// The registers the group names by block: the control block at 0x3300000 (registers 0 to 8 of its table) and the
// plane-control block at 0x3280000 (24 registers 4 bytes apart).
TEST(Pg189Registers, ControlAndPlaneControlBlocks)
{
    const uint32_t offsets[9] = {0, 4, 8, 0xc, 0x10, 0x14, 0x24, 0x28, 0x2c};
    for (uint32_t k = 0; k < 9; ++k)
        EXPECT_EQ(ka_qmz_program_control_init_get_device_address(k), 0x3300000u + offsets[k]) << k;
    EXPECT_EQ(ka_qmz_program_control_init_get_device_address(9), 0u);
    const uint32_t fixed[5] = {
        ka_qmz_program_control_init_get_device_address_a(), ka_qmz_program_control_init_get_device_address_b(),
        ka_qmz_program_control_init_get_device_address_c(), ka_qmz_program_control_init_get_device_address_d(),
        ka_qmz_program_control_init_get_device_address_e()};
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_EQ(fixed[i], 0x3300004u + 4 * i) << i;
    EXPECT_EQ(ka_qmz_program_control_init_plane_control_register(15), 0x328003cu);
    EXPECT_EQ(ka_qmz_program_control_init_plane_control_register(23), 0x328005cu);
    EXPECT_EQ(ka_qmz_program_control_init_plane_control_register(24), 0u);
    EXPECT_EQ(ka_qmz_program_control_init_channel_device_address(0, 3), 0x3350230u) << "port 35";
}

// A program index past 4 has no module: sizing answers 1 with the sum written, laying out and encoding skip it.
TEST_F(Pg189, ProgramIndexFiveIsSkipped)
{
    group_spec spec = pg189_spec();
    spec.programs.push_back({4, 0});
    group_fixture f(spec);
    const uint32_t stride = 3008u + 2852u + 916u + 1064u + 1064u;
    uint32_t size = 0;
    EXPECT_EQ(ka_qmz_program_control_init_pg189_get_size(f.group(), &size), 1u);
    EXPECT_EQ(size, stride);
    uint32_t total = 0;
    ASSERT_EQ(ka_qmz_program_control_init_pg189_init_sections(f.group(), f.control_terminal(), &total), 0u);
    EXPECT_EQ(total, stride);
    ka_qmz_bytes::store<uint32_t>(f.control_terminal(),
                                  offsetof(ka_qmz_program_control_init_terminal, fragment_payload_size), total);
    std::vector<uint8_t> out(total, 0xA5);
    EXPECT_EQ(encode(f, user_block(), out), 0);
    EXPECT_EQ(read_terminal(f.group()).processes[0].device_id, 1280);
}

// The group checks the room its program-0 device leaves to it: a manifest whose program 0 lacks a section slot or
// the control entry the group writes itself is refused at setup.
TEST_F(Pg189, ProgramZeroWithoutRoomIsRefused)
{
    const struct
    {
        uint16_t sections, controls;
        bool accepted;
    } cases[] = {{37, 27, true}, {36, 27, false}, {37, 26, false}};
    for (const auto &c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.sections << " sections, " << c.controls << " controls");
        group_spec spec = pg189_spec();
        spec.programs[0] = {c.sections, c.controls};
        group_fixture f(spec);
        EXPECT_EQ(setup(f) == 0, c.accepted);
    }
}

struct terminal_case
{
    const char *name;
    uint32_t terminal; // made a spatial parameter terminal
    uint32_t setup;
    int32_t encode; // when set up
    bool written;
};

// Terminal 0 and the stream terminals 1 to 3 are needed; program 0's frames 4 and 6 are optional.
TEST_F(Pg189, TerminalsTheHandlersNeed)
{
    const terminal_case cases[] = {
        {"terminal 0", 0, 0, -1, false},
        {"stream terminal 2", 2, static_cast<uint32_t>(-1), 0, false},
        {"program 0's first frame", 4, 0, 0, true},
        {"program 0's second frame", 6, 0, 0, true},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        group_spec spec = pg189_spec();
        spec.terminals[c.terminal] = spatial_terminal(spec.terminals[c.terminal].program, {16});
        group_fixture f(spec);
        ASSERT_EQ(setup(f), c.setup);
        if (c.setup != 0)
            continue;
        const terminal_view view = read_terminal(f.group());
        EXPECT_EQ(view.stride, 3008u + 2852u + 916u + 1064u + 1064u);
        ASSERT_EQ(view.processes[0].controls.size(), 27u);
        const auto &last = view.processes[0].controls[26];
        EXPECT_EQ((std::vector<uint32_t>{last.kind, last.device, last.index, last.part, last.value, last.mask,
                                         last.terminal_id}),
                  (std::vector<uint32_t>{5, 0, 7, 2, 0, 7, 0}))
            << "entry 26 whatever terminals exist";
        std::vector<uint8_t> out(view.stride, 0xA5);
        EXPECT_EQ(encode(f, user_block(), out), c.encode);
        EXPECT_EQ(out[0] != 0xA5, c.written) << "the fragment block before any process";
        if (c.written)
        {
            EXPECT_EQ(read_terminal(f.group()).processes[0].attribute, 1);
        }
    }
}

} // namespace
