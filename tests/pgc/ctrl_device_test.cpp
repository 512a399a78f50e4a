#include "pgc_device_harness.h"

#include "pgc/program_control_init_ctrl_device.h"

using namespace pgc_test;

namespace
{

class CtrlDevice : public DeviceModule
{
};

TEST_F(CtrlDevice, FlagsSelectAndSizeByDevice)
{
    struct row
    {
        uint8_t device, first, second;
        uint32_t word0, word8;
    };
    const row rows[] = {
        {13, 1, 1, 7, 0x11}, {14, 0, 0, 4, 0x11}, {17, 1, 0, 5, 0x11},
        {24, 0, 0, 4, 1},    {24, 1, 1, 7, 1},    {0, 0, 1, 2, 1},
    };
    for (const row &r : rows)
    {
        SCOPED_TRACE(int(r.device));
        group_fixture f(device_group({sized_terminal(5, 640, 480)}, 2));
        const ka_qmz_program_control_init_ctrl_device_args args{0, r.device, r.first, r.second, 0x119000, 0x40400000};
        const terminal_view view = lay_out(f, ka_qmz_program_control_init_ctrl_device_module, &args);
        ASSERT_EQ(view.stride, 20u);
        const process_view &p = view.processes[0];
        EXPECT_EQ(p.device_id, 0x100 + r.device);
        EXPECT_EQ(p.attribute, 1);
        for (uint8_t part = 0; part < 2; ++part)
        {
            EXPECT_EQ(p.sections[part].kind, 1);
            EXPECT_EQ(p.sections[part].device, r.device);
            EXPECT_EQ(p.sections[part].part, part);
            EXPECT_EQ(p.sections[part].mask, 7);
        }
        EXPECT_EQ(p.sections[0].size, 12);
        EXPECT_EQ(p.sections[1].size, 8);

        const direct_run run = encode_direct(f, ka_qmz_program_control_init_ctrl_device_module, &args);
        ASSERT_EQ(run.status, 0);
        EXPECT_EQ(run.sections_taken, 2u);
        EXPECT_TRUE(nothing_past(run, 20));
        const uint8_t *b = run.block.data();
        EXPECT_EQ(word(b, 0), r.word0);
        EXPECT_EQ(word(b, 4), 640u | 480u << 16);
        EXPECT_EQ(word(b, 8), r.word8);
        EXPECT_EQ(word(b, 12), 0x40400000u);
        EXPECT_EQ(word(b, 16), 0x119000u);
        for (uint32_t i = 0; i < 20; ++i)
            EXPECT_NE(b[i], kCanary) << "byte " << i << " left from before";
    }
}

TEST_F(CtrlDevice, OnlyTheLowestBitOfEachFlagCounts)
{
    std::vector<uint8_t> block(24, kCanary);
    ka_qmz_program_control_init_entry entries[2] = {};
    ka_qmz_program_control_init_cursor cursor{entries, 0, 0};
    ASSERT_EQ(ka_qmz_program_control_init_ctrl_device_encode(3, nullptr, cursor, 0x3218024, 0, block.data(), 0x00200040,
                                                             0xFE, 3),
              0);
    EXPECT_EQ(DeviceModule::word(block.data(), 0), 2u);
    EXPECT_EQ(DeviceModule::word(block.data(), 4), 0x00200040u);
    EXPECT_EQ(block[20], kCanary);
}

TEST_F(CtrlDevice, FixedSizes)
{
    EXPECT_EQ(ka_qmz_program_control_init_ctrl_device_payload_size(), 20u);
    EXPECT_EQ(ka_qmz_program_control_init_get_fixed_size_20(), 20u);
    EXPECT_EQ(ka_qmz_program_control_init_ctrl_device_section_count(), 2u);
    EXPECT_EQ(ka_qmz_program_control_init_ctrl_device_section_size(0), 12u);
    EXPECT_EQ(ka_qmz_program_control_init_ctrl_device_section_size(1), 8u);
    EXPECT_EQ(ka_qmz_program_control_init_ctrl_device_section_size(2), 0u);
    EXPECT_EQ(ka_qmz_program_control_init_ctrl_device_add_sections(1, nullptr), 1);
}

TEST_F(CtrlDevice, EveryFragmentRewritesAllTwentyBytes)
{
    terminal_spec t = sized_terminal(5, 640, 480);
    group_fixture f(device_group({t}, 2, 0, 2));
    const ka_qmz_program_control_init_ctrl_device_args args{0, 13, 1, 1, 0x119000, 0x40400000};
    use(ka_qmz_program_control_init_ctrl_device_module, &args);
    ASSERT_EQ(ka_qmz_program_control_init_setup(f.group(), f.control_terminal()), 0);
    std::vector<uint8_t> payload(40, kCanary);
    ASSERT_EQ(ka_qmz_program_control_init_encode_fragments(f.group(), nullptr, payload.data()), 0);
    for (uint32_t fragment = 0; fragment < 2; ++fragment)
    {
        EXPECT_EQ(word(payload.data() + 20 * fragment, 0), 7u);
        EXPECT_EQ(word(payload.data() + 20 * fragment, 4), 320u | 480u << 16) << "fragment " << fragment;
    }
}

} // namespace
