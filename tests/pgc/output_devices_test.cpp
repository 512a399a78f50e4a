#include "pgc_device_harness.h"

#include "pgc/program_control_init_blocks.h"
#include "pgc/program_control_init_devices.h"
#include "pgc/program_control_init_out2p.h"
#include "pgc/program_control_init_out3p.h"

#include <algorithm>

using namespace pgc_test;

namespace
{

using Layout = ka_qmz_program_control_init_plane_layout;

Layout output_layout()
{
    Layout layout{};
    ka_qmz_program_control_init_plane_layout_init(&layout, 5, 74752, 3, 128, 64, 2, 32, 32, 1, 32, 32, 1);
    return layout;
}

class OutputDevices : public DeviceModule
{
  protected:
    static terminal_spec output_terminal(uint32_t format, uint8_t attribute, uint8_t packing)
    {
        terminal_spec t = sized_terminal(format, 2048, 64, 4096);
        t.type = KA_QMZ_TERMINAL_TYPE_DATA_OUT;
        t.attribute = attribute;
        t.format_flag = packing;
        return t;
    }
};

TEST_F(OutputDevices, ThreePlaneLayoutAndEncoding)
{
    const Layout layout = output_layout();
    const ka_qmz_program_control_init_out3p_args args{0, &layout, {12, 13, 14}, 3};
    group_fixture f(device_group({output_terminal(3, 10, 1)}, 27, 15));
    const terminal_view view = lay_out(f, ka_qmz_program_control_init_out3p_module, &args);
    ASSERT_EQ(view.stride, 1028u);
    EXPECT_EQ(ka_qmz_program_control_init_out3p_payload_size(3), 1028u);
    const process_view &p = view.processes[0];
    ASSERT_EQ(p.filled, 27);
    EXPECT_EQ(p.sections[0].kind, 8);
    EXPECT_EQ(p.sections[0].size, 228);
    for (uint32_t j = 0; j < 3; ++j)
        for (uint8_t q = 0; q < 3; ++q)
        {
            const ka_qmz_program_control_init_section_entry &s = p.sections[2 + 3 * j + q];
            EXPECT_EQ(s.kind, 16);
            EXPECT_EQ(s.device, 1);
            EXPECT_EQ(s.index, 12 + j);
            EXPECT_EQ(s.part, q);
            EXPECT_EQ(s.size, 4);
        }
    EXPECT_EQ(p.sections[11].index, 13) << "channels of A from 13";
    EXPECT_EQ(p.sections[17].kind, 6);
    EXPECT_EQ(p.sections[17].size, 48);
    EXPECT_EQ(p.sections[21].device, 4);
    EXPECT_EQ(p.sections[21].index, 10);
    ASSERT_EQ(p.controls.size(), 15u);
    for (uint16_t k = 0; k < 3; ++k)
    {
        EXPECT_EQ(p.controls[k].kind, 6);
        EXPECT_EQ(p.controls[k].index, 34 + k);
        EXPECT_EQ(p.controls[k].value, k);
    }
    for (uint16_t j = 0; j < 3; ++j)
        for (uint8_t q = 0; q < 4; ++q)
        {
            const ka_qmz_program_control_init_control_entry &c = p.controls[3 + 4 * j + q];
            EXPECT_EQ(c.kind, 16);
            EXPECT_EQ(c.index, 12 + j);
            EXPECT_EQ(c.part, 3 + q);
            EXPECT_EQ(c.value, j);
            EXPECT_EQ(c.terminal_id, 0);
        }

    const direct_run run = encode_direct(f, ka_qmz_program_control_init_out3p_module, &args);
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(run.sections_taken, 27u);
    EXPECT_TRUE(nothing_past(run, 1028));
    const uint8_t *b = run.block.data();
    EXPECT_EQ(word(b, 0), 192u) << "the stream record of format 3";
    EXPECT_EQ(word(b, 232), 0x32132A0u) << "the pair names channel 10 of kind 4";
    const uint32_t plane_words[9] = {0x28030029, 0x00E10000, 4096,       0x1E030029, 0x00F10000,
                                     2048,       0x1E030029, 0x01010000, 2048};
    for (uint32_t i = 0; i < 9; ++i)
        EXPECT_EQ(word(b, 236 + 4 * i), plane_words[i]) << "plane word " << i;
    EXPECT_FALSE(untouched(run, section_offset(p, 11), 56 + 32)) << "channel 13";
    EXPECT_FALSE(untouched(run, section_offset(p, 17), 48)) << "bank part 0";
    EXPECT_FALSE(untouched(run, section_offset(p, 21), 48 + 32)) << "channel 10";
}

TEST_F(OutputDevices, PlaneWordsAndModeByFormatBytes)
{
    struct row
    {
        uint8_t attribute, packing;
        uint32_t word0, word1, chroma0;
        uint8_t info;
    };
    const row rows[] = {
        {10, 1, 0x28030029, 0x00E10000, 0x1E030029, 6},
        {12, 1, 0x28030029, 0x00E20000, 0x1E030029, 6},
        {8, 1, 0x1A030029, 0x00E00000, 0x14030029, 6},
        {10, 0, 0x28030029, 0x00E00000, 0x1E030029, 3},
    };
    const Layout layout = output_layout();
    const ka_qmz_program_control_init_out3p_args args{0, &layout, {12, 13, 14}, 3};
    for (const row &r : rows)
    {
        SCOPED_TRACE(testing::Message() << int(r.attribute) << " packing " << int(r.packing));
        group_fixture f(device_group({output_terminal(3, r.attribute, r.packing)}, 27, 15));
        use(ka_qmz_program_control_init_out3p_module, &args);
        ASSERT_EQ(ka_qmz_program_control_init_setup(f.group(), f.control_terminal()), 0);
        std::vector<uint8_t> payload(1028);
        ASSERT_EQ(ka_qmz_program_control_init_encode_fragments(f.group(), nullptr, payload.data()), 0);
        EXPECT_EQ(word(payload.data(), 236), r.word0);
        EXPECT_EQ(word(payload.data(), 240), r.word1);
        EXPECT_EQ(word(payload.data(), 248), r.chroma0);
        const process_view p = read_terminal(f.group()).processes[0];
        EXPECT_EQ(p.device_id, 0x78D);
        EXPECT_EQ(p.attribute, r.info) << "mode 3 with the packing flag, else 0, plus 3";
    }
}

TEST_F(OutputDevices, ThreePlaneRefusals)
{
    const uint32_t values[3] = {12, 13, 14};
    group_fixture f(device_group({output_terminal(3, 10, 1)}, 27, 15));
    ka_qmz_program_control_init_process_desc *desc = desc_of(f);
    ka_qmz_program_control_init_reset_sections(desc, 0);
    EXPECT_EQ(ka_qmz_program_control_init_out3p_add_sections(desc, values, 2), 1);
    EXPECT_EQ(ka_qmz_program_control_init_process_get_filled(desc), 2 + 6) << "stops after the plane words";

    const Layout layout = output_layout();
    const ka_qmz_program_control_init_out3p_args absent{4, &layout, {12, 13, 14}, 3};
    const ka_qmz_program_control_init_out3p_args args{0, &layout, {12, 13, 14}, 3};
    use(ka_qmz_program_control_init_out3p_module, &args);
    ASSERT_EQ(ka_qmz_program_control_init_setup(f.group(), f.control_terminal()), 0);
    const direct_run run = encode_direct(f, ka_qmz_program_control_init_out3p_module, &absent);
    EXPECT_EQ(run.status, -1);
    EXPECT_TRUE(untouched(run, 0, 1028 + 64));
}

TEST_F(OutputDevices, TwoPlaneFormats)
{
    std::vector<uint8_t> first_layout;
    for (uint32_t format : {5u, 50u, 52u, 64u})
    {
        SCOPED_TRACE(format);
        group_fixture f(device_group({output_terminal(format, 8, 0)}, 15, 2));
        const ka_qmz_program_control_init_out2p_args args{0, 12};
        const terminal_view view = lay_out(f, ka_qmz_program_control_init_out2p_module, &args);
        ASSERT_EQ(view.stride, 744u);
        const process_view &p = view.processes[0];
        ASSERT_EQ(p.filled, 15);
        EXPECT_EQ(p.sections[6].size, 32) << "bank part 0 for two entries";
        EXPECT_EQ(p.sections[14].kind, 15);
        EXPECT_EQ(p.sections[14].device, 2);
        EXPECT_EQ(p.device_id, 0x78D);
        EXPECT_EQ(p.attribute, 2);
        EXPECT_EQ(p.controls[1].index, 35);
        EXPECT_EQ(p.controls[1].value, 1);
        std::vector<uint8_t> entries;
        for (const auto &s : p.sections)
            entries.insert(entries.end(), {s.kind, s.device, s.index, s.part, uint8_t(s.size), uint8_t(s.size >> 8)});
        if (first_layout.empty())
            first_layout = entries;
        EXPECT_EQ(entries, first_layout) << "the same sections as format 5";

        const direct_run run = encode_direct(f, ka_qmz_program_control_init_out2p_module, &args);
        ASSERT_EQ(run.status, 0);
        EXPECT_EQ(run.sections_taken, 15u);
        EXPECT_TRUE(nothing_past(run, 744));
        EXPECT_EQ(word(run.block.data(), 740), format == 5 ? 1u : 0u) << "the value section";
        EXPECT_EQ(word(run.block.data(), 4 * 56), 1u) << "the stream record's two-plane flag";

        // The banks hold plane 0's set (factor 12, vertical divisor 1) and plane 1's (factor 0, divisor 2), both
        // with the 8-bit flag of format 5 only.
        ka_qmz_program_control_init_frame_desc frame{};
        ASSERT_EQ(ka_qmz_program_control_init_fill_frame_desc(&frame, f.group(), 0, 0), 0);
        const Layout layout = ka_qmz_program_control_init_out2p_layout();
        ka_qmz_program_control_init_plane_entry chroma{};
        ka_qmz_program_control_init_plane_layout_get_plane1(&chroma, layout, 1, 1);
        const uint8_t eight = format == 5 ? 1 : 0;
        ka_qmz_program_control_init_dma_set sets[2] = {};
        ASSERT_EQ(ka_qmz_program_control_init_dma_set_geometry(frame, layout.planes[0], {2, 34, 0, 1}, &sets[0], 3, 12,
                                                               0x32130D0, 0, 9, {eight, 1, 1, 1, 1}),
                  0);
        ASSERT_EQ(ka_qmz_program_control_init_dma_set_geometry(frame, chroma, {2, 35, 0, 1}, &sets[1], 3, 0, 0x32130E0,
                                                               0, 9, {eight, 1, 1, 1, 2}),
                  0);
        std::vector<uint8_t> reference(744, 0);
        ka_qmz_program_control_init_cursor cursor{}, bank{};
        ka_qmz_program_control_init_cursor_init(&cursor, desc_of(f));
        ka_qmz_program_control_init_cursor skipped{};
        ASSERT_EQ(ka_qmz_program_control_init_cursor_take(&skipped, &cursor, 6), 0);
        ASSERT_EQ(ka_qmz_program_control_init_cursor_take(&bank, &cursor, 4), 0);
        ASSERT_GT(ka_qmz_program_control_init_bank_block_encode(2, 34, 2, sets, bank, reference.data()), 0);
        const uint32_t from = section_offset(p, 6), to = section_offset(p, 10);
        EXPECT_TRUE(std::equal(reference.begin() + from, reference.begin() + to, run.block.begin() + from));
    }
    EXPECT_EQ(ka_qmz_program_control_init_out2p_payload_size(), 744u);
}

} // namespace
