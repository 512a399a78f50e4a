#include "stream_family.h"

#include "pgc/program_control_init_channels.h"
#include "pgc/program_control_init_devices.h"
#include "pgc/program_control_init_twin.h"

#include <algorithm>

using namespace pgc_test;

namespace
{

ka_qmz_program_control_init_plane_layout layout_of(uint32_t offset, uint32_t words, uint32_t height)
{
    ka_qmz_program_control_init_plane_layout layout{};
    layout.slot_count = 2;
    layout.planes[0] = {53, offset, 6, words, 32, height, 32, words};
    return layout;
}

ka_qmz_program_control_init_twin_args first_twin()
{
    return {0, 0, {{4, 3, 1, 14}, {4, 2, 1, 14}}, 28, 0, 25, 7, layout_of(73728, 64, 2)};
}
ka_qmz_program_control_init_twin_args second_twin()
{
    return {0, 2, {{4, 3, 1, 14}, {4, 2, 1, 14}}, 33, 2, 36, 9, layout_of(90112, 32, 1)};
}

class Twin : public StreamDevice
{
};

TEST_F(Twin, SizesAndTheStreamChannel)
{
    struct row
    {
        const char *name;
        const ka_qmz_program_control_init_module *module;
        ka_qmz_program_control_init_twin_args args;
        uint32_t sections, bytes, size_by_formula;
        uint32_t group_a_length, value_word;
    };
    const auto t1 = first_twin(), t2 = second_twin();
    const row rows[] = {
        {"first", &ka_qmz_program_control_init_twin_module, t1, 9, 292,
         ka_qmz_program_control_init_twin_payload_size(t1.channels), 2, 1080},
        {"second", &ka_qmz_program_control_init_twin2_module, t2, 10, 296,
         ka_qmz_program_control_init_twin2_payload_size(t2.channels), 2, 2160},
    };
    for (const row &r : rows)
    {
        SCOPED_TRACE(r.name);
        group_fixture f(device_group({sized_terminal(5, 1920, 1080, 3840)}, 10, 1, 2));
        const terminal_view view = lay_out(f, *r.module, &r.args);
        const process_view &p = view.processes[0];
        EXPECT_EQ(p.filled, r.sections);
        EXPECT_EQ(view.stride, r.bytes);
        EXPECT_EQ(r.size_by_formula, r.bytes);
        EXPECT_EQ(sizes_of(p).front(), 40);
        EXPECT_EQ(p.sections[0].kind, 13);
        EXPECT_EQ(p.sections[0].device, r.args.window_device);
        EXPECT_EQ(p.controls[0].kind, 6);
        EXPECT_EQ(p.controls[0].device, 2);
        EXPECT_EQ(p.controls[0].index, r.args.first_entry);
        EXPECT_EQ(p.controls[0].part, 1);

        for (uint16_t fragment = 0; fragment < 2; ++fragment)
        {
            const direct_run run = encode_direct(f, *r.module, &r.args, fragment);
            ASSERT_TRUE(confined(run, view));
            // Fragments are 960 wide here; the worked frame is the full 1920, see below.
            EXPECT_EQ(at(run, p, 0, 24), ka_qmz_program_control_init_channel_device_address(2, 14))
                << "window channel address: port 46";
            // Stream channel of block 1: port 14 in the first range, tail {0x119000, register id}.
            EXPECT_EQ(at(run, p, 1, 0), ka_qmz_program_control_init_map_region_address(1, {r.args.region_id, 64}));
            EXPECT_EQ(at(run, p, 1, 48), 0x119000u);
            EXPECT_EQ(at(run, p, 1, 52), 0x39D00000u);
            EXPECT_EQ(at(run, p, 2, 12), 0x4000u) << "word 3";
            EXPECT_EQ(at(run, p, 2, 16), 2u | 1u << 8) << "word-4 bytes";
            EXPECT_EQ(at(run, p, 2, 4) >> 24, 2u) << "value byte";
            // Request channel of block 2 (port 46): word 3 bit 14.
            EXPECT_EQ(at(run, p, 8, 12), 0x4000u);
            if (r.sections == 10)
            {
                EXPECT_EQ(at(run, p, 9), 0u) << "the second twin's word";
            }
        }
        std::vector<uint8_t> payload(2 * view.stride, kCanary);
        ASSERT_EQ(ka_qmz_program_control_init_encode_fragments(f.group(), nullptr, payload.data()), 0);
        EXPECT_EQ(read_terminal(f.group()).processes[0].device_id, 0x74E);
    }
}

TEST_F(Twin, WorkedStreamChannels)
{
    struct row
    {
        ka_qmz_program_control_init_plane_layout layout;
        uint32_t a, b, length, value;
    };
    const row rows[] = {{layout_of(73728, 64, 2), 2, 2, 2, 1080}, {layout_of(90112, 32, 1), 1, 1, 2, 2160}};
    for (const row &r : rows)
    {
        std::vector<uint8_t> out(88, kCanary);
        ASSERT_EQ(ka_qmz_program_control_init_twin_channel(1920u | 1080u << 16, r.layout, 0x119000, 0x39D00000,
                                                           {4, 3, 1, 14}, 0x4000, 25, 1, out.data(), r.a, r.b),
                  88);
        EXPECT_EQ(word(out.data(), 56 + 20) & 0xFFFF, r.length);
        EXPECT_EQ(word(out.data(), 56 + 4) & 0xFFFFFF, r.value);
    }
}

TEST_F(Twin, Refusals)
{
    std::vector<uint8_t> out(88, kCanary);
    // Rows of 0 lines cannot be counted: refused, nothing written.
    for (uint32_t a : {0u, 2u})
        EXPECT_EQ(ka_qmz_program_control_init_twin_channel(1920u | 1080u << 16, layout_of(0, 64, 2), 0, 0,
                                                           {4, 3, 1, 14}, 0, 25, 1, out.data(), a, 0),
                  -1)
            << a;
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint8_t b) { return b == kCanary; }));
    // A unit of 0 elements (factor a of 0) or a plane of fewer lines than b gives a length or a value of 0, and
    // the channel is still written.
    struct zero_row
    {
        uint32_t a, b, height, length, value;
    };
    for (const zero_row &r : {zero_row{0, 4, 2, 0, 0}, zero_row{2, 4, 2, 2, 0}, zero_row{2, 2, 0, 2, 0}})
    {
        SCOPED_TRACE(testing::Message() << "a " << r.a << " b " << r.b << " height " << r.height);
        std::fill(out.begin(), out.end(), kCanary);
        ASSERT_EQ(ka_qmz_program_control_init_twin_channel(1920u | 1080u << 16, layout_of(0, 64, r.height), 0, 0,
                                                           {4, 3, 1, 14}, 0, 25, 1, out.data(), r.a, r.b),
                  88);
        EXPECT_EQ(word(out.data(), 56 + 20) & 0xFFFF, r.length);
        EXPECT_EQ(word(out.data(), 56 + 4) & 0xFFFFFF, r.value);
    }
    EXPECT_EQ(ka_qmz_program_control_init_twin_add_sections(nullptr, first_twin()), -1);
    EXPECT_EQ(ka_qmz_program_control_init_twin2_add_sections(nullptr, second_twin()), -1);

    group_fixture f(device_group({sized_terminal(5, 1920, 1080, 3840)}, 10, 1));
    auto args = first_twin();
    const terminal_view view = lay_out(f, ka_qmz_program_control_init_twin_module, &args);
    args.window_mode = 3;
    direct_run run = encode_direct(f, ka_qmz_program_control_init_twin_module, &args);
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(untouched(run, 0, view.stride));
    args = first_twin();
    args.terminal_id = 4;
    run = encode_direct(f, ka_qmz_program_control_init_twin_module, &args);
    EXPECT_NE(run.status, 0);
    EXPECT_TRUE(untouched(run, 0, view.stride));
}

} // namespace
