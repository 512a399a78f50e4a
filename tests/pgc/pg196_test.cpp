#include "pgc_fixture.h"
#include "pgc_terminal_reader.h"

#include "pgc/program_control_init_handlers.h"
#include "pgc/program_control_init_pg196.h"
#include "pgc/program_control_init_recdev.h"
#include "pgc/program_control_init_user_params.h"
#include "sim/psys/sim_psys_manifests.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace pgc_test;

namespace
{

// Terminal t belongs to program t: terminal 0 carries the record-configured device's frame, terminals 1 to 3 the stream
// instances'.
group_spec pg196_spec()
{
    group_spec group;
    group.id = 196;
    const program_spec programs[4] = {{17, 13}, {19, 12}, {13, 4}, {47, 21}};
    group.programs.clear();
    for (uint32_t t = 0; t < 4; ++t)
    {
        group.programs.push_back(programs[t]);
        terminal_spec term = data_terminal(t == 0 ? orvex::sim::kPsysFormatRaw10Grbg : orvex::sim::kPsysFormatYuv420,
                                           static_cast<uint8_t>(t));
        term.width = 1920;
        term.height = 1080;
        term.stride = 4096;
        term.bits = t == 0 ? 10 : 8;
        group.terminals.push_back(term);
    }
    return group;
}

// Key 0: the configuration record (56 bytes unless told otherwise); keys 1 to 3: 20 zero bytes each.
struct user_block
{
    explicit user_block(const uint32_t config[14], uint32_t config_size = 56, uint32_t empty_key = 99)
    {
        sizes[0] = config_size;
        for (uint32_t k = 1; k < 4; ++k)
            sizes[k] = k == empty_key ? 0 : 20;
        if (empty_key == 0)
            sizes[0] = 0;
        const ka_qmz_program_control_init_user_kernel_desc kernels[4] = {
            {0, 1, &sizes[0]}, {1, 1, &sizes[1]}, {2, 1, &sizes[2]}, {3, 1, &sizes[3]}};
        block.assign(ka_qmz_program_control_init_user_params_size_of(kernels, 4), 0);
        EXPECT_EQ(ka_qmz_program_control_init_user_params_build(block.data(), block.size(), kernels, 4, 1), 0);
        data.assign(ka_qmz_program_control_init_user_params_data_size(kernels, 4, 1) + 8, 0);
        EXPECT_EQ(ka_qmz_program_control_init_user_params_set_data(block.data(), data.data(), data.size()), 0);
        uint32_t size = 0;
        void *record = const_cast<void *>(ka_qmz_program_control_init_find_entry(block.data(), 0, 0, 0, &size));
        if (record != nullptr && size != 0)
            std::memcpy(record, config, size < 56 ? size : 56);
    }
    uint32_t sizes[4];
    std::vector<uint8_t> block, data;
};

const uint32_t kConfig[14] = {10, 8, 0, 0, 0, 2, 0, 0, 7, 5, 1920, 1088, 0, 0};

uint32_t word_at(const std::vector<uint8_t> &b, uint32_t offset)
{
    uint32_t w = 0;
    std::memcpy(&w, b.data() + offset, 4);
    return w;
}

class Pg196 : public testing::Test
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
            ka_qmz_program_control_init_pg196_encode_fragment(f.group(), u.block.data(), out.data(), 0));
    }
};

TEST_F(Pg196, StrideLayoutAndIds)
{
    group_fixture f(pg196_spec());
    ASSERT_EQ(setup(f), 0u);
    terminal_view view = read_terminal(f.group());
    EXPECT_EQ(view.stride, 6584u);
    EXPECT_TRUE(sections_tile_stride(view));
    EXPECT_EQ(ka_qmz_program_control_init_pg196_p3_channels_size(), 688u);
    const process_view &p3 = view.processes.back();
    EXPECT_EQ(p3.filled, 47);
    ASSERT_EQ(p3.controls.size(), 21u);
    const auto &last = p3.controls[20];
    EXPECT_EQ((std::vector<uint32_t>{last.kind, last.device, last.index, last.part, last.value, last.mask}),
              (std::vector<uint32_t>{5, 0, 7, 2, 0, 7}));

    user_block u(kConfig);
    std::vector<uint8_t> out(view.stride + 64, 0xA5);
    ASSERT_EQ(encode(f, u, out), 0);
    for (uint32_t i = view.stride; i < out.size(); ++i)
        ASSERT_EQ(out[i], 0xA5) << "byte " << i << " past the stride";
    view = read_terminal(f.group());
    const uint16_t ids[4] = {0x200, 0x201, 0x202, 768};
    const uint8_t attributes[4] = {1, 1, 1, 4};
    for (uint32_t p = 0; p < 4; ++p)
    {
        EXPECT_EQ(view.processes[p].device_id, ids[p]) << p;
        EXPECT_EQ(view.processes[p].attribute, attributes[p]) << p;
    }
    const process_view &encoded = view.processes.back();
    // Plane addresses: the first block's ports 1 to 3.
    EXPECT_EQ(word_at(out, section_offset(encoded, 2) + 24), 0x3350010u);
    EXPECT_EQ(word_at(out, section_offset(encoded, 6) + 24), 0x3350030u);
    // The plane-format header carries the whole frame.
    EXPECT_EQ(word_at(out, section_offset(encoded, 0)), 1920u);
}

TEST_F(Pg196, FourthBlockMasksThePresentStreams)
{
    group_fixture f(pg196_spec());
    ASSERT_EQ(setup(f), 0u);
    const terminal_view view = read_terminal(f.group());
    ka_qmz_program_control_init_cursor cursor{}, device{};
    ka_qmz_program_control_init_cursor_init(&cursor,
                                            ka_qmz_program_control_init_get_process_desc(f.control_terminal(), 3));
    ASSERT_EQ(ka_qmz_program_control_init_cursor_take(&device, &cursor, 31), 0);
    std::vector<uint8_t> out(view.stride, 0);
    // Terminals 1 and 2 without 3.
    ASSERT_EQ(ka_qmz_program_control_init_pg196_p3_encode(cursor, out.data(), 1, 1, 0), 0);
    const process_view &p3 = view.processes.back();
    EXPECT_EQ(word_at(out, section_offset(p3, 46) + 12), 0x30u);
    EXPECT_EQ(word_at(out, section_offset(p3, 44) + 12), 0u) << "the third block masks nothing";
}

TEST_F(Pg196, RecordFailuresAndMissingRecords)
{
    group_fixture f(pg196_spec());
    ASSERT_EQ(setup(f), 0u);
    const terminal_view view = read_terminal(f.group());
    const uint32_t p3 = view.processes.back().base_offset;

    uint32_t bad[14];
    std::memcpy(bad, kConfig, sizeof(bad));
    bad[8] = 6;
    std::vector<uint8_t> out(view.stride, 0xA5);
    EXPECT_EQ(encode(f, user_block(bad), out), -1);
    for (uint32_t i = p3; i < view.stride; ++i)
        ASSERT_EQ(out[i], 0) << "program 3 byte " << i << " written by a refused record";

    out.assign(view.stride, 0xA5);
    EXPECT_EQ(encode(f, user_block(kConfig, 52), out), -1) << "a record shorter than 14 words";

    // A missing key-0 record ends the fragment with 0, program 3 left cleared.
    out.assign(view.stride, 0xA5);
    EXPECT_EQ(encode(f, user_block(kConfig, 56, 0), out), 0);
    for (uint32_t i = p3; i < view.stride; ++i)
        ASSERT_EQ(out[i], 0) << "byte " << i;

    // An empty stream record ends it before the later processes.
    out.assign(view.stride, 0xA5);
    EXPECT_EQ(encode(f, user_block(kConfig, 56, 2), out), 0);
    for (uint32_t i = view.processes[1].base_offset; i < view.stride; ++i)
        ASSERT_EQ(out[i], 0) << "byte " << i;
}

// A process whose program index the group has no module for is skipped; a missing key-0 record later ends the
// fragment with 1 then, and with 0 when every earlier index had its module.
TEST_F(Pg196, MissingKeyZeroRecordEndsWithTheStatusSoFar)
{
    group_fixture f(pg196_spec());
    ASSERT_EQ(setup(f), 0u);
    const terminal_view view = read_terminal(f.group());
    std::vector<uint8_t> out(view.stride, 0xA5);
    EXPECT_EQ(encode(f, user_block(kConfig, 56, 0), out), 0);

    ka_qmz_process *second = ka_qmz_process_group_get_process(f.group(), 1);
    ASSERT_NE(second, nullptr);
    KA_QMZ_STORE(uint8_t, second, ka_qmz_process, program_index, 7);
    out.assign(view.stride, 0xA5);
    EXPECT_EQ(encode(f, user_block(kConfig, 56, 0), out), 1);
}

TEST_F(Pg196, UnknownProgramFailsTheSize)
{
    group_spec s = pg196_spec();
    s.programs.push_back(program_spec{4, 0});
    group_fixture f(s);
    uint32_t size = 0;
    EXPECT_EQ(ka_qmz_program_control_init_pg196_get_size(f.group(), &size), 1u);
    EXPECT_EQ(size, 6584u);
}

} // namespace
