#include "stream_family.h"

#include "pgc/program_control_init_trailer.h"

using namespace pgc_test;

namespace
{

ka_qmz_program_control_init_plane_layout two_planes(uint32_t slots)
{
    ka_qmz_program_control_init_plane_layout layout{};
    layout.slot_count = slots;
    layout.planes[0] = {53, 0, 5, 128, 64, 2, 64, 128};
    layout.planes[1] = {53, 32768, 5, 32, 32, 1, 32, 32};
    return layout;
}

ka_qmz_program_control_init_trailer_args program18()
{
    ka_qmz_program_control_init_trailer_args a{};
    a.stream = {7, 7, {{4, 3, 2, 8}, {4, 2, 2, 8}}, 25, 5, {3, 4}, two_planes(3)};
    a.stream.flag_device = 0;
    a.stream.region_id = 21;
    a.stream.request_index = 6;
    a.control_entries[0] = 25;
    a.control_entries[1] = 26;
    return a;
}

std::vector<terminal_spec> terminals_with(uint32_t id, uint32_t format)
{
    std::vector<terminal_spec> terminals;
    for (uint32_t i = 0; i <= id; ++i)
        terminals.push_back(sized_terminal(i == id ? format : 3, 1024, 64, 4096));
    return terminals;
}

class Trailer : public StreamDevice
{
};

TEST_F(Trailer, SizesFormatsAndTheFlag)
{
    struct row
    {
        const char *name;
        ka_qmz_program_control_init_trailer_args args;
        uint32_t format;
        uint32_t sections, bytes, flag, first_size_word;
    };
    const auto p18 = program18(), p21 = ka_qmz_program_control_init_trailer_pg185_args(8, 1, 2);
    // The slot-size word is min(height, lines) x the even units x ratio: 2 x 32 x 3 / 4 or x 6 / 4.
    const row rows[] = {
        {"program 18, format 5", p18, 5, 15, 744, 1, 48},   {"program 18, format 50", p18, 50, 15, 744, 0, 96},
        {"program 18, format 64", p18, 64, 15, 744, 0, 96}, {"program 21, format 52", p21, 52, 16, 748, 0, 96},
        {"program 21, format 5", p21, 5, 16, 748, 1, 48},
    };
    for (const row &r : rows)
    {
        SCOPED_TRACE(r.name);
        group_fixture f(device_group(terminals_with(r.args.stream.terminal_id, r.format), 16, 2));
        const terminal_view view = lay_out(f, ka_qmz_program_control_init_trailer_module, &r.args);
        const process_view &p = view.processes[0];
        EXPECT_EQ(p.filled, r.sections);
        EXPECT_EQ(view.stride, r.bytes);
        EXPECT_EQ(ka_qmz_program_control_init_trailer_payload_size(r.args.stream.channels, r.args.stream.word_device),
                  r.bytes);
        EXPECT_EQ(sizes_of(p)[6], 32);
        EXPECT_EQ(sizes_of(p)[9], 8);
        EXPECT_EQ(p.sections[14].kind, 15);
        for (uint32_t i = 0; i < 2; ++i)
        {
            EXPECT_EQ(p.controls[i].index, r.args.control_entries[i]);
            EXPECT_EQ(p.controls[i].value, i);
        }
        const direct_run run = encode_direct(f, ka_qmz_program_control_init_trailer_module, &r.args);
        ASSERT_TRUE(confined(run, view));
        EXPECT_EQ(at(run, p, 14), r.flag);
        if (r.sections == 16)
        {
            EXPECT_EQ(at(run, p, 15), 0u);
        }
        // Block 1's first slot-size channel: word 3 names both its ports, the second channel none.
        const uint32_t p1 = r.args.stream.channels[0].first;
        EXPECT_EQ(at(run, p, 3, 12), (1u << (p1 + 1)) + (1u << p1));
        EXPECT_EQ(at(run, p, 5, 12), 0u);
        EXPECT_EQ(at(run, p, 2, 4) >> 16, r.first_size_word);

        std::vector<uint8_t> payload(view.stride, kCanary);
        ASSERT_EQ(ka_qmz_program_control_init_encode_fragments(f.group(), nullptr, payload.data()), 0);
        const process_view after = read_terminal(f.group()).processes[0];
        EXPECT_EQ(after.device_id, p1 == 0 ? 0x740 : 0x748);
        EXPECT_EQ(after.attribute, 2);
    }
    EXPECT_EQ(ka_qmz_program_control_init_trailer_pg185_payload_size(), 748u);
}

TEST_F(Trailer, ChromaSetStartsALumaPlaneLater)
{
    ka_qmz_program_control_init_frame_desc frame{};
    frame.frame_format = 50;
    frame.fragment_width = 1024;
    frame.fragment_height = 64;
    frame.stride = 4096;
    frame.frame_base = KA_QMZ_PROGRAM_CONTROL_INIT_FRAME_BASE;
    const auto args = program18();
    ka_qmz_program_control_init_dma_set sets[2] = {};
    ka_qmz_program_control_init_frame_desc first = frame;
    ASSERT_EQ(ka_qmz_program_control_init_trailer_sets(first, args.stream.layout, args.stream, sets), 0);
    EXPECT_EQ(first.frame_base - frame.frame_base, 262144u);
    EXPECT_EQ(sets[1].region_b[0] - sets[0].region_b[0], 262144u);
    // Channel word 6: the register addresses of ports 8 and 9, sixteen bytes apart.
    EXPECT_EQ(sets[1].transfer[6] - sets[0].transfer[6], 16u);
}

TEST_F(Trailer, Refusals)
{
    EXPECT_EQ(ka_qmz_program_control_init_trailer_add_sections(nullptr, program18()), 1);
    EXPECT_EQ(ka_qmz_program_control_init_trailer_pg185_add_sections(nullptr), 1);
    auto args = program18();
    group_fixture f(device_group(terminals_with(7, 5), 16, 2));
    const terminal_view view = lay_out(f, ka_qmz_program_control_init_trailer_module, &args);
    // A bank entry past device 2's limit is refused by the bank write: the encode says so instead of succeeding.
    args.stream.first_entry = 250;
    EXPECT_EQ(encode_direct(f, ka_qmz_program_control_init_trailer_module, &args).status, -1);
    args = program18();
    args.stream.terminal_id = 12;
    const direct_run run = encode_direct(f, ka_qmz_program_control_init_trailer_module, &args);
    EXPECT_NE(run.status, 0);
    EXPECT_TRUE(untouched(run, 0, view.stride));
    auto one = program18();
    one.stream.channels[1].count = 1;
    group_fixture g(device_group(terminals_with(7, 5), 16, 2));
    use(ka_qmz_program_control_init_trailer_module, &one);
    EXPECT_NE(ka_qmz_program_control_init_setup(g.group(), g.control_terminal()), 0);
}

} // namespace
