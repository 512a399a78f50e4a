/*
 * Tests three modules that lay out and encode the payload for a streamed terminal, with one, four
 * or three bank entries. The tests build a group whose last terminal is the streamed one, lay out
 * its sections, then encode and read words back by section number. The sections come in a fixed
 * order: two leading ones, block 1's channels at two each, four for the banks, block 2's channels,
 * then the optional flag and word sections. Layout and encoding read the same args through a
 * pointer, so these must outlive both steps and agree between them.
 */
#include "stream_family.h"

#include "pgc/program_control_init_bankstream.h"
#include "pgc/program_control_init_channels.h"

using namespace pgc_test;

namespace
{

ka_qmz_program_control_init_plane_layout program17_layout()
{
    ka_qmz_program_control_init_plane_layout layout{};
    layout.slot_count = 4;
    layout.planes[0] = {53, 36864, 5, 128, 64, 2, 64, 128};
    return layout;
}

ka_qmz_program_control_init_plane_layout three_plane_layout(uint32_t offset, uint32_t slots)
{
    ka_qmz_program_control_init_plane_layout layout{};
    ka_qmz_program_control_init_plane_layout_init(&layout, 5, offset, slots, 128, 64, 2, 32, 32, 1, 32, 32, 1);
    return layout;
}

// A word device of 5 stands for no word section, which is how the tests get the variant with 22
// sections.
ka_qmz_program_control_init_bankstream_args program17(uint32_t word_device = 0)
{
    return {6, 6, {{4, 3, 4, 0}, {4, 2, 4, 1}}, 21, word_device, {1, 5, 10, 11}, program17_layout()};
}

// Both blocks start at channel 8, which puts block 2 on port 40. Word device 5 leaves out the word
// section, so the flag section is the last one.
ka_qmz_program_control_init_bankstream_args program18()
{
    ka_qmz_program_control_init_bankstream_args a{7, 7,         {{4, 3, 3, 8}, {4, 2, 3, 8}}, 25,
                                                  5, {3, 4, 4}, three_plane_layout(0, 3)};
    a.flag_device = 0;
    a.region_id = 21;
    a.request_index = 6;
    return a;
}

// Unlike program18 this one has a word section, at device 1, so it has one section and four bytes
// more: 20 and 1000 against 19 and 996.
ka_qmz_program_control_init_bankstream_args program21()
{
    ka_qmz_program_control_init_bankstream_args a{8, 8,         {{4, 3, 3, 0}, {4, 2, 3, 1}}, 30,
                                                  1, {1, 2, 2}, three_plane_layout(36864, 4)};
    a.flag_device = 1;
    a.region_id = 20;
    a.request_index = 6;
    return a;
}

// Terminals 0 .. 8, the streamed one at `id` with the given format.
std::vector<terminal_spec> terminals_with(uint32_t id, uint32_t format)
{
    std::vector<terminal_spec> terminals;
    // The inclusive bound makes id + 1 terminals, so the streamed one is the last and its position
    // equals its id.
    for (uint32_t i = 0; i <= id; ++i)
        terminals.push_back(sized_terminal(i == id ? format : 5, 1024, 64, 2048));
    return terminals;
}

class BankStream : public StreamDevice
{
};

TEST_F(BankStream, SizesSectionsAndControls)
{
    struct row
    {
        const char *name;
        const ka_qmz_program_control_init_module *module;
        ka_qmz_program_control_init_bankstream_args args;
        uint32_t format;
        uint32_t sections, bytes, entries;
        uint32_t size_by_formula;
    };
    const auto p17 = program17(), p18 = program18(), p21 = program21();
    // The totals follow from the parts: program 17 has 2 + 8 + 4 + 8 sections plus the word, 23.
    // Three more bank entries at 84 bytes each take 996 to 1248, and dropping the word saves 4
    // bytes. The formula column is computed from the args without a layout, so two separate
    // calculations have to agree.
    const row rows[] = {
        {"format 43", &ka_qmz_program_control_init_singlebank_module, p17, 43, 23, 996, 1,
         ka_qmz_program_control_init_singlebank_payload_size(p17.channels, 1, 0)},
        {"format 44", &ka_qmz_program_control_init_quadbank_module, p17, 44, 23, 1248, 4,
         ka_qmz_program_control_init_quadbank_payload_size(p17.channels, 4, 0)},
        {"format 43 without word", &ka_qmz_program_control_init_singlebank_module, program17(5), 43, 22, 992, 1,
         ka_qmz_program_control_init_singlebank_payload_size(p17.channels, 1, 5)},
        {"program 18", &ka_qmz_program_control_init_tribank_module, p18, 3, 19, 996, 3,
         ka_qmz_program_control_init_tribank_payload_size(p18.channels, 5)},
        {"program 21", &ka_qmz_program_control_init_tribank_module, p21, 3, 20, 1000, 3,
         ka_qmz_program_control_init_tribank_payload_size(p21.channels, 1)},
    };
    for (const row &r : rows)
    {
        SCOPED_TRACE(r.name);
        group_fixture f(device_group(terminals_with(r.args.terminal_id, r.format), 24, 4));
        const terminal_view view = lay_out(f, *r.module, &r.args);
        const process_view &p = view.processes[0];
        EXPECT_EQ(p.filled, r.sections);
        EXPECT_EQ(view.stride, r.bytes);
        EXPECT_EQ(r.size_by_formula, r.bytes);
        EXPECT_EQ(p.sections[0].kind, 8);
        EXPECT_EQ(p.sections[0].device, r.args.stream_device);
        EXPECT_EQ(p.sections[0].size, 228);
        // The bank sections follow block 1's channels: with four channels at two sections each
        // this is section 10.
        const uint32_t bank = 2 + 2 * r.args.channels[0].count;
        EXPECT_EQ(p.sections[bank].kind, 6);
        EXPECT_EQ(p.sections[bank].device, 2);
        EXPECT_EQ(p.sections[bank].index, r.args.first_entry);
        EXPECT_EQ(p.sections[bank].part, 0);
        if (r.args.word_device != 5)
        {
            EXPECT_EQ(p.sections[r.sections - 1].kind, 17);
            EXPECT_EQ(p.sections[r.sections - 1].device, r.args.word_device);
        }
        // One control per bank entry: the index counts up from first_entry and the value is the
        // entry's position, so first_entry + 2 carries 2.
        for (uint32_t i = 0; i < r.entries; ++i)
        {
            EXPECT_EQ(p.controls[i].kind, 6);
            EXPECT_EQ(p.controls[i].device, 2);
            EXPECT_EQ(p.controls[i].index, r.args.first_entry + i);
            EXPECT_EQ(p.controls[i].part, 1);
            EXPECT_EQ(p.controls[i].value, i);
            EXPECT_EQ(p.controls[i].terminal_id, r.args.terminal_id);
        }

        const direct_run run = encode_direct(f, *r.module, &r.args);
        ASSERT_TRUE(confined(run, view));
        // Every channel's descriptor was written.
        for (uint32_t s = 2; s < bank; s += 2)
            EXPECT_FALSE(untouched(run, section_offset(p, s + 1), 32)) << "section " << s + 1;
        if (r.args.word_device != 5)
        {
            EXPECT_EQ(at(run, p, r.sections - 1), 0u);
        }

        std::vector<uint8_t> payload(view.stride, kCanary);
        ASSERT_EQ(ka_qmz_program_control_init_encode_fragments(f.group(), nullptr, payload.data()), 0);
        // Read again because the device id and the attribute are checked as they stand after the
        // encoding, not as the layout left them.
        const process_view after = read_terminal(f.group()).processes[0];
        EXPECT_EQ(after.device_id, ka_qmz_program_control_init_channel_block_id(r.args.channels[0]));
        EXPECT_EQ(after.attribute,
                  r.module == &ka_qmz_program_control_init_singlebank_module ? 1u : r.args.channels[0].count);
    }
}

TEST_F(BankStream, SingleEntryGivesTheOtherChannelsPlainRecords)
{
    const auto args = program17();
    group_fixture f(device_group(terminals_with(6, 43), 24, 4));
    const terminal_view view = lay_out(f, ka_qmz_program_control_init_singlebank_module, &args);
    const process_view &p = view.processes[0];
    const direct_run run = encode_direct(f, ka_qmz_program_control_init_singlebank_module, &args);
    ASSERT_TRUE(confined(run, view));
    // Block 1 on ports 0-3 (first range), block 2 on ports 33-36 (second range): channels 1-3 write 1 at region 31.
    for (uint32_t block = 0; block < 2; ++block)
    {
        // Block 2 starts at 14: two leading sections, eight for block 1's channels and four for
        // the banks.
        const uint32_t first = block == 0 ? 2 : 14;
        const uint32_t dma_kind = block == 0 ? 1 : 1;
        for (uint32_t j = 1; j < 4; ++j)
        {
            const uint32_t s = first + 2 * j;
            SCOPED_TRACE(s);
            EXPECT_EQ(at(run, p, s, 0), ka_qmz_program_control_init_map_region_address(dma_kind, {31, 0}));
            EXPECT_EQ(at(run, p, s, 4), 1u);
            EXPECT_EQ(at(run, p, s + 1, 12), 0u) << "word 3";
            EXPECT_EQ(at(run, p, s + 1, 16), 2u | 1u << 8) << "word 4";
        }
    }
}

TEST_F(BankStream, ThreePlaneRequestsShareTheFirstPortsMask)
{
    const auto args = program18();
    group_fixture f(device_group(terminals_with(7, 3), 24, 4));
    const terminal_view view = lay_out(f, ka_qmz_program_control_init_tribank_module, &args);
    const process_view &p = view.processes[0];
    const direct_run run = encode_direct(f, ka_qmz_program_control_init_tribank_module, &args);
    ASSERT_TRUE(confined(run, view));
    // Block 2's ports start at 32, so channel 8 is port 40, and the mask uses the port modulo 32,
    // which is bit 8. The three channels of block 2 share that bit, whereas block 1's mask 7 << 8
    // is 0x700, three ports in one word.
    const uint32_t port = ka_qmz_program_control_init_channel_block_port(2, 8);
    EXPECT_EQ(port, 40u);
    for (uint32_t j = 0; j < 3; ++j)
        EXPECT_EQ(at(run, p, 12 + 2 * j + 1, 12), 1u << (port % 32)) << j;
    // Block 1's first slot-size channel names ports 8, 9 and 10.
    EXPECT_EQ(at(run, p, 3, 12), 7u << 8);
    // The flag section: 0 for format 3.
    EXPECT_EQ(at(run, p, 18), 0u);
}

TEST_F(BankStream, Refusals)
{
    EXPECT_EQ(ka_qmz_program_control_init_singlebank_add_sections(nullptr, program17()), -1);
    EXPECT_EQ(ka_qmz_program_control_init_quadbank_add_sections(nullptr, program17()), -1);
    // A null descriptor gives -1 from the other two modules but 1 from this one, so a caller has
    // to test for non-zero, not for a negative value.
    EXPECT_EQ(ka_qmz_program_control_init_tribank_add_sections(nullptr, program18()), 1);
    // The four-phase device needs four channels in each block.
    {
        auto args = program17();
        args.channels[1].count = 3;
        group_fixture f(device_group(terminals_with(6, 44), 24, 4));
        use(ka_qmz_program_control_init_quadbank_module, &args);
        EXPECT_NE(ka_qmz_program_control_init_setup(f.group(), f.control_terminal()), 0);
    }
    // No frame for the terminal: nothing written.
    {
        auto args = program18();
        group_fixture f(device_group(terminals_with(7, 3), 24, 4));
        const terminal_view view = lay_out(f, ka_qmz_program_control_init_tribank_module, &args);
        // The encoder reads the args through the pointer, so changing them after the layout makes
        // the two disagree: the group has terminals 0 to 7 and the encoder is now asked for 20.
        args.terminal_id = 20;
        const direct_run run = encode_direct(f, ka_qmz_program_control_init_tribank_module, &args);
        EXPECT_NE(run.status, 0);
        EXPECT_TRUE(untouched(run, 0, view.stride));
    }
}

} // namespace
