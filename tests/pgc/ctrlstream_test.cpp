#include "stream_family.h"

#include "pgc/program_control_init_channels.h"
#include "pgc/program_control_init_ctrl_wrappers.h"
#include "pgc/program_control_init_ctrlstream.h"
#include "pgc/program_control_init_devices.h"
#include "pgc/program_control_init_dualbank.h"
#include "pgc/program_control_init_user_params.h"

#include <algorithm>

using namespace pgc_test;

namespace
{

ka_qmz_program_control_init_ctrlstream_args program23()
{
    return {0, 4, 0, {{4, 2, 1, 20}, {4, 3, 1, 20}}, {0, 0, 6, 1}};
}

// A user-parameter block with one 52-byte record: fields 0 to 11 and the mode at byte 48.
struct user_record
{
    std::vector<uint8_t> block, data;
    user_record(uint32_t key, const std::vector<uint32_t> &fields, uint32_t mode)
    {
        const uint32_t sizes[1] = {52};
        const ka_qmz_program_control_init_user_kernel_desc kernel[1] = {{key, 1, sizes}};
        block.resize(ka_qmz_program_control_init_user_params_size_of(kernel, 1));
        EXPECT_EQ(ka_qmz_program_control_init_user_params_build(block.data(), block.size(), kernel, 1, 1), 0);
        data.assign(56, 0);
        for (size_t i = 0; i < fields.size(); ++i)
            ka_qmz_bytes::store<uint32_t>(data.data(), 4 * i, fields[i]);
        ka_qmz_bytes::store<uint32_t>(data.data(), 48, mode);
        EXPECT_EQ(ka_qmz_program_control_init_user_params_set_data(block.data(), data.data(), 56), 0);
    }
};

// Copied as r0..r9 = fields 8, 9, 10, 11, 4, 5, 2, 3, 0, 1: r0 | r1 << 16 = 1600, r3 = 196, r5 = 4, r8 x r9 =
// 640 x 480, r7 = 0, r9 = 480.
std::vector<uint32_t> fields()
{
    return {640, 480, 0, 0, 0, 4, 0, 0, 1600, 0, 0, 196};
}

class CtrlStream : public StreamDevice
{
  protected:
    static group_fixture spatial_group()
    {
        group_fixture f(device_group({spatial_terminal(0, {64})}, 10, 1));
        ka_qmz_terminal *spatial = f.terminal(0);
        const uint16_t halves[4] = {16, 2, 0, 8};
        std::memcpy(ka_qmz_process_group_get_terminal_entry(spatial, 0), halves, sizeof halves);
        ka_qmz_bytes::store(ka_qmz_process_group_get_terminal_info(spatial, 0), 0,
                            ka_qmz_spatial_section_entry{100, 0, 640, 0});
        return f;
    }
};

TEST_F(CtrlStream, SectionsAndTheWorkedChannels)
{
    group_fixture f = spatial_group();
    const auto args = program23();
    const terminal_view view = lay_out(f, ka_qmz_program_control_init_ctrlstream_module, &args);
    const process_view &p = view.processes[0];
    EXPECT_EQ(p.filled, 10);
    EXPECT_EQ(view.stride, 272u);
    EXPECT_EQ(ka_qmz_program_control_init_ctrlstream_payload_size(0, args.channels, args.bank), 272u);
    EXPECT_EQ(sizes_of(p), (std::vector<uint16_t>{12, 8, 16, 32, 32, 4, 48, 32, 56, 32}));
    EXPECT_EQ(p.sections[0].device, 11);
    EXPECT_EQ(p.controls[0].kind, 6);
    EXPECT_EQ(p.controls[0].index, 6);
    EXPECT_EQ(p.controls[0].part, 1);

    const user_record user(4, fields(), 0);
    const direct_run run = encode_direct(f, ka_qmz_program_control_init_ctrlstream_module, &args, 0, user.block.data());
    ASSERT_TRUE(confined(run, view));
    // Control device 11: both flags, size r8 x r9.
    EXPECT_EQ(at(run, p, 0, 0), 3u);
    EXPECT_EQ(at(run, p, 0, 4), 640u | 480u << 16);
    // Mode 0: L = min(1600 / 2 x 4, 1024) = 1024, region B from the terminal's record.
    const uint32_t stream = 8;
    EXPECT_EQ(at(run, p, stream, 0), 0x191100u);
    EXPECT_EQ(at(run, p, stream, 4), 0x060D0C06u);
    EXPECT_EQ(at(run, p, stream, 8), 0x00000D0Cu);
    EXPECT_EQ(at(run, p, stream, 12), 0x0100001Au);
    EXPECT_EQ(at(run, p, stream, 16 + 12), 0x1Au) << "slot B's last word";
    EXPECT_EQ(at(run, p, stream, 48), 0x119000u);
    EXPECT_EQ(at(run, p, stream, 52), 0x51D00000u);
    EXPECT_EQ(at(run, p, stream + 1, 4), 195u | 2u << 24) << "value word and byte";
    EXPECT_EQ(at(run, p, stream + 1, 12), 0x100000u) << "word 3";
    EXPECT_EQ(at(run, p, stream + 1, 16), 3u | 1u << 8) << "word-4 bytes";
    EXPECT_EQ(at(run, p, stream + 1, 20) & 0xFFFF, 1u);
    EXPECT_EQ(at(run, p, stream + 1, 24) & 0xFFFF, 194u);
    EXPECT_EQ(ka_qmz_program_control_init_channel_block_register_id(args.channels[0]), 0xD1D00000u);

    std::vector<uint8_t> payload(view.stride, kCanary);
    ASSERT_EQ(ka_qmz_program_control_init_encode_fragments(f.group(), user.block.data(), payload.data()), 0);
    const process_view after = read_terminal(f.group()).processes[0];
    EXPECT_EQ(after.device_id, 0x754);
    EXPECT_EQ(after.attribute, 1);
}

TEST_F(CtrlStream, StreamChannelOfAHighEntryAndAHighPort)
{
    uint16_t record[10] = {0, 0, 0, 196};
    std::vector<uint8_t> out(88, kCanary);
    ASSERT_GT(ka_qmz_program_control_init_ctrlstream_stream_channel(record, {4, 3, 1, 20}, 0x119000, 0x51D00000,
                                                                    {0, 0, 200, 1}, out.data()),
              0);
    EXPECT_EQ(word(out.data(), 4), 0xFF9190C8u);
    // Block kind 2, channel 20: port 52, second range, no tail, no value.
    std::vector<uint8_t> high(80, kCanary);
    ASSERT_EQ(ka_qmz_program_control_init_ctrlstream_stream_channel(record, {4, 2, 1, 20}, 0x119000, 0, {0, 0, 6, 1},
                                                                    high.data()),
              80);
    EXPECT_EQ(word(high.data(), 48 + 4), 0u);
    EXPECT_EQ(word(high.data(), 48 + 12), 1u << 20);
}

TEST_F(CtrlStream, ModesAndRefusals)
{
    group_fixture f = spatial_group();
    const auto args = program23();
    const terminal_view view = lay_out(f, ka_qmz_program_control_init_ctrlstream_module, &args);
    const process_view &p = view.processes[0];
    // Mode 2 replaces the width by 1024 / 32 = 32: L = min(32 x 32, 1024) = 1024 as with mode 0.
    for (uint32_t mode : {0u, 1u, 2u})
    {
        const user_record user(4, fields(), mode);
        const direct_run run =
            encode_direct(f, ka_qmz_program_control_init_ctrlstream_module, &args, 0, user.block.data());
        ASSERT_TRUE(confined(run, view)) << mode;
        // Unit descriptor of the compact bank 3 entry holds L - 1 in its low half.
        EXPECT_EQ(at(run, p, 5) & 0xFFFF, 1023u) << mode;
    }
    for (uint32_t mode : {3u, 7u})
    {
        const user_record user(4, fields(), mode);
        const direct_run run =
            encode_direct(f, ka_qmz_program_control_init_ctrlstream_module, &args, 0, user.block.data());
        EXPECT_EQ(run.status, 1) << mode;
        EXPECT_TRUE(untouched(run, 0, view.stride));
    }
    uint16_t record[10] = {};
    EXPECT_EQ(ka_qmz_program_control_init_ctrlstream_encode(record, f.group(), {}, nullptr, args, -1, 0), 1);
    EXPECT_EQ(ka_qmz_program_control_init_ctrlstream_add_sections(nullptr, args), -1);
    // Two pieces a line are needed: r3 = 2 is refused after the banks, not passed on as success.
    auto few = fields();
    few[11] = 2;
    const user_record user(4, few, 0);
    EXPECT_EQ(encode_direct(f, ka_qmz_program_control_init_ctrlstream_module, &args, 0, user.block.data()).status, -1);
    auto missing = args;
    missing.terminal_id = 5;
    const user_record ok(4, fields(), 0);
    const direct_run run =
        encode_direct(f, ka_qmz_program_control_init_ctrlstream_module, &missing, 0, ok.block.data());
    EXPECT_EQ(run.status, -1);
    EXPECT_TRUE(untouched(run, 0, view.stride));
}

class CtrlWrappers : public StreamDevice
{
};

TEST_F(CtrlWrappers, DeviceThirteenByNumber)
{
    EXPECT_EQ(ka_qmz_program_control_init_ctrl_device_id_by_id(13), 0x34400000u);
    EXPECT_EQ(ka_qmz_program_control_init_ctrl_device_payload_size_by_id(), 20u);
    group_fixture f(device_group({sized_terminal(5, 640, 480)}, 2, 0, 2));
    const ka_qmz_program_control_init_ctrl_by_id_args args{0, 13};
    const terminal_view view = lay_out(f, ka_qmz_program_control_init_ctrl_by_id_module, &args);
    EXPECT_EQ(view.stride, 20u);
    EXPECT_EQ(view.processes[0].device_id, 0x100 + 13);
    EXPECT_EQ(view.processes[0].attribute, 1);
    const direct_run run = encode_direct(f, ka_qmz_program_control_init_ctrl_by_id_module, &args, 1);
    ASSERT_TRUE(confined(run, view));
    EXPECT_EQ(word(run.block.data(), 0), 5u) << "first flag and device 13's flag";
    EXPECT_EQ(word(run.block.data(), 4), 320u | 480u << 16);
    EXPECT_EQ(word(run.block.data(), 8), 0x11u);
    EXPECT_EQ(word(run.block.data(), 12), 0x34400000u);
    EXPECT_EQ(word(run.block.data(), 16), 0x119000u);

    ka_qmz_process_group *g = f.group();
    EXPECT_EQ(ka_qmz_program_control_init_ctrl_device_add_sections_by_id(nullptr, 13), -1);
    EXPECT_EQ(ka_qmz_program_control_init_word_section_add_default(nullptr), -1);
    EXPECT_EQ(ka_qmz_program_control_init_ctrl_device_encode_by_id(g, nullptr, nullptr, 13, 0), 1);
}

TEST_F(CtrlWrappers, DefaultWordIsZeroInEveryFragment)
{
    EXPECT_EQ(ka_qmz_program_control_init_word_section_payload_size_default(), 4u);
    group_fixture f(device_group({sized_terminal(5, 640, 480)}, 1, 0, 3));
    const terminal_view view = lay_out(f, ka_qmz_program_control_init_default_word_module, nullptr);
    EXPECT_EQ(view.stride, 4u);
    EXPECT_EQ(view.processes[0].sections[0].kind, 17);
    EXPECT_EQ(view.processes[0].sections[0].device, 0);
    std::vector<uint8_t> payload(12, kCanary);
    ASSERT_EQ(ka_qmz_program_control_init_encode_fragments(f.group(), nullptr, payload.data()), 0);
    EXPECT_TRUE(std::all_of(payload.begin(), payload.end(), [](uint8_t b) { return b == 0; }));
}

TEST_F(CtrlWrappers, PickTheOnlyEnabledKernel)
{
    ka_qmz_kernel_bitmap bitmap{};
    bitmap = ka_qmz_kernel_bitmap_set(bitmap, 70);
    EXPECT_EQ(ka_qmz_program_control_init_pick_kernel(bitmap, 3, 70, 90), 1u);
    EXPECT_EQ(ka_qmz_program_control_init_pick_kernel(bitmap, 3, 4, 5), 4u);
    bitmap = ka_qmz_kernel_bitmap_set(bitmap, 3);
    EXPECT_EQ(ka_qmz_program_control_init_pick_kernel(bitmap, 3, 70, 90), 4u);
}

} // namespace
