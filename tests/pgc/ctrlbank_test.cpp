#include "stream_family.h"

#include "pgc/program_control_init_channels.h"
#include "pgc/program_control_init_ctrlbank.h"
#include "pgc/program_control_init_devices.h"
#include "pgc/program_control_init_user_params.h"

using namespace pgc_test;

namespace
{

const ka_qmz_program_control_init_ctrlbank_plane kPlanes2[] = {{1536, 192, 1536, 8}, {192, 3264, 192, 1}};
const ka_qmz_program_control_init_ctrlbank_plane kPlanes16[] = {{4608, 512, 384, 24}};

ka_qmz_program_control_init_ctrlbank_args program2()
{
    return {0, 13, 2, 19, {0, 0, 2, 2}, {{4, 3, 2, 18}, {4, 2, 2, 18}}, 42, {1, 2, kPlanes2}, 2};
}
ka_qmz_program_control_init_ctrlbank_args program16()
{
    return {0, 41, 1, 24, {0, 0, 7, 1}, {{4, 3, 1, 5}, {4, 2, 1, 5}}, 44, {1, 1, kPlanes16}, 2};
}

// A user-parameter block with one 48-byte record (fields 0 to 11) for the key.
struct user_record
{
    std::vector<uint8_t> block, data;
    user_record(uint32_t key, const std::vector<uint32_t> &fields)
    {
        const uint32_t sizes[1] = {48};
        const ka_qmz_program_control_init_user_kernel_desc kernel[1] = {{key, 1, sizes}};
        block.resize(ka_qmz_program_control_init_user_params_size_of(kernel, 1));
        EXPECT_EQ(ka_qmz_program_control_init_user_params_build(block.data(), block.size(), kernel, 1, 1), 0);
        data.assign(48, 0);
        for (size_t i = 0; i < fields.size(); ++i)
            ka_qmz_bytes::store<uint32_t>(data.data(), 4 * i, fields[i]);
        EXPECT_EQ(ka_qmz_program_control_init_user_params_set_data(block.data(), data.data(), 48), 0);
    }
};

// f0 640, f1 480, f3 0, f5 1, f8 1536, f9 120, f11 4.
std::vector<uint32_t> fields(uint32_t f5 = 1)
{
    return {640, 480, 0, 0, 0, f5, 0, 0, 1536, 120, 0, 4};
}

class CtrlBank : public StreamDevice
{
  protected:
    static group_fixture spatial_group()
    {
        group_fixture f(device_group({spatial_terminal(0, {64, 32})}, 14, 2));
        ka_qmz_terminal *spatial = f.terminal(0);
        const uint16_t halves[4] = {16, 2, 0, 8};
        std::memcpy(ka_qmz_process_group_get_terminal_entry(spatial, 0), halves, sizeof halves);
        ka_qmz_bytes::store(ka_qmz_process_group_get_terminal_info(spatial, 0), 0,
                            ka_qmz_spatial_section_entry{100, 0, 640, 0});
        ka_qmz_bytes::store(ka_qmz_process_group_get_terminal_info(spatial, 1), 0,
                            ka_qmz_spatial_section_entry{5000, 0, 320, 0});
        return f;
    }
};

TEST_F(CtrlBank, SectionsSizesAndControls)
{
    struct row
    {
        const char *name;
        ka_qmz_program_control_init_ctrlbank_args args;
        uint32_t sections, bytes;
    };
    const row rows[] = {{"program 2", program2(), 14, 524}, {"program 16", program16(), 10, 272}};
    for (const row &r : rows)
    {
        SCOPED_TRACE(r.name);
        group_fixture f = spatial_group();
        const terminal_view view = lay_out(f, ka_qmz_program_control_init_ctrlbank_module, &r.args);
        const process_view &p = view.processes[0];
        EXPECT_EQ(p.filled, r.sections);
        EXPECT_EQ(view.stride, r.bytes);
        EXPECT_EQ(ka_qmz_program_control_init_ctrlbank_payload_size(r.args.bank, r.args.channels), r.bytes);
        EXPECT_EQ(p.sections[0].kind, 1);
        EXPECT_EQ(p.sections[0].device, r.args.control_device);
        EXPECT_EQ(p.sections[2].kind, 6);
        EXPECT_EQ(p.sections[2].device, 0);
        EXPECT_EQ(p.sections[2].index, r.args.bank.first_entry);
        for (uint32_t i = 0; i < 2; ++i)
        {
            EXPECT_EQ(p.controls[i].kind, 6);
            EXPECT_EQ(p.controls[i].device, 0);
            EXPECT_EQ(p.controls[i].index, r.args.bank.first_entry + i);
            EXPECT_EQ(p.controls[i].value, i);
        }
    }
}

TEST_F(CtrlBank, EncodesControlBanksAndChannels)
{
    group_fixture f = spatial_group();
    const auto args = program2();
    const terminal_view view = lay_out(f, ka_qmz_program_control_init_ctrlbank_module, &args);
    const process_view &p = view.processes[0];
    const user_record user(13, fields());
    const direct_run run = encode_direct(f, ka_qmz_program_control_init_ctrlbank_module, &args, 0, user.block.data());
    ASSERT_TRUE(confined(run, view));
    // Control device 19: first flag 1, size {f0, f1}, address of block 2's first port.
    EXPECT_EQ(at(run, p, 0, 0), 1u);
    EXPECT_EQ(at(run, p, 0, 4), 640u | 480u << 16);
    EXPECT_EQ(at(run, p, 1, 4), ka_qmz_program_control_init_channel_device_address(2, 18));
    // Block 2's bank channels: R = min(4, ceil(480 / 120)) requests of entries 2 and 3, flag 1 then 0.
    for (uint32_t j = 0; j < 2; ++j)
    {
        const uint32_t b = 2 + j, s = 10 + 2 * j;
        SCOPED_TRACE(j);
        EXPECT_EQ(at(run, p, s, 4), (b << 24) | ((2 * b + 1) << 16) | ((2 * b) << 8) | b);
        EXPECT_EQ(at(run, p, s, 12), 18u);
        EXPECT_EQ(at(run, p, s + 1, 0) >> 16 & 1, j == 0 ? 1u : 0u) << "flag";
        EXPECT_EQ(at(run, p, s + 1, 20) & 0xFFFF, 4u) << "group A length R";
    }

    std::vector<uint8_t> payload(view.stride, kCanary);
    ASSERT_EQ(ka_qmz_program_control_init_encode_fragments(f.group(), user.block.data(), payload.data()), 0);
    const process_view after = read_terminal(f.group()).processes[0];
    EXPECT_EQ(after.device_id, ka_qmz_program_control_init_channel_id(1, 18));
    EXPECT_EQ(after.attribute, 2);
}

TEST_F(CtrlBank, ControlDevice24ClearsTheFirstFlag)
{
    group_fixture f = spatial_group();
    const auto args = program16();
    const terminal_view view = lay_out(f, ka_qmz_program_control_init_ctrlbank_module, &args);
    const process_view &p = view.processes[0];
    const user_record user(41, fields());
    const direct_run run = encode_direct(f, ka_qmz_program_control_init_ctrlbank_module, &args, 0, user.block.data());
    ASSERT_TRUE(confined(run, view));
    EXPECT_EQ(at(run, p, 0, 0), 4u) << "device flag only";
}

TEST_F(CtrlBank, RequestCountsAndRefusals)
{
    struct row
    {
        std::vector<uint32_t> fields;
        uint32_t requests;
    };
    const row rows[] = {{fields(), 4},
                        {fields(0), 0},
                        {{640, 100, 0, 200, 0, 1, 0, 0, 0, 10, 0, 4}, 0},
                        {{640, 480, 0, 0, 0, 1, 0, 0, 0, 7, 0, 100}, 69},
                        // Two 16-bit factors whose product passes 2^31.
                        {{640, 65535, 0, 0, 0, 50000, 0, 0, 0, 50000, 0, 65535}, 1},
                        {{640, 65535, 0, 0, 0, 46341, 0, 0, 0, 46341, 0, 65535}, 1}};
    for (const row &r : rows)
    {
        uint16_t record[10] = {};
        const user_record user(1, r.fields);
        uint32_t size = 0;
        const void *entry = ka_qmz_program_control_init_find_entry(user.block.data(), 1, 0, 0, &size);
        ASSERT_EQ(ka_qmz_program_control_init_copy_fragment_record(entry, size, record, 1), 0);
        EXPECT_EQ(ka_qmz_program_control_init_ctrlbank_request_count(record), r.requests);
    }

    EXPECT_EQ(ka_qmz_program_control_init_ctrlbank_add_sections(nullptr, program2()), -1);
    group_fixture f = spatial_group();
    auto args = program2();
    lay_out(f, ka_qmz_program_control_init_ctrlbank_module, &args);
    // f9 x f5 = 0: no requests, and a piecewise line needs two pieces; refused after the banks, not written.
    {
        const user_record user(13, fields(0));
        const direct_run run =
            encode_direct(f, ka_qmz_program_control_init_ctrlbank_module, &args, 0, user.block.data());
        EXPECT_EQ(run.status, -1);
    }
    // No record for the key, no terminal.
    {
        const user_record user(99, fields());
        EXPECT_EQ(encode_direct(f, ka_qmz_program_control_init_ctrlbank_module, &args, 0, user.block.data()).status, 1);
        auto missing = args;
        missing.terminal_id = 9;
        const user_record ok(13, fields());
        EXPECT_NE(encode_direct(f, ka_qmz_program_control_init_ctrlbank_module, &missing, 0, ok.block.data()).status,
                  0);
    }
    // A device number without a memory window.
    {
        group_fixture g = spatial_group();
        auto bad = program2();
        bad.device_number = 40;
        use(ka_qmz_program_control_init_ctrlbank_module, &bad);
        EXPECT_NE(ka_qmz_program_control_init_setup(g.group(), g.control_terminal()), 0);
    }
}

} // namespace
