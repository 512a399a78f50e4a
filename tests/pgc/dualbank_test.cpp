#include "stream_family.h"

#include "pgc/program_control_init_dualbank.h"

using namespace pgc_test;

namespace
{

const uint32_t kItem4[] = {4};
const uint32_t kItem2[] = {2};

ka_qmz_program_control_init_plane_layout layout_of(uint32_t offset, uint32_t units)
{
    ka_qmz_program_control_init_plane_layout layout{};
    layout.slot_count = 3;
    layout.planes[0] = {53, offset, 12, 2 * units, units, 2, units, 2 * units};
    return layout;
}

// Program 0 (short form) and program 1 (full form) of the streaming group.
ka_qmz_program_control_init_dualbank_args short_args()
{
    return {0,      1, {{0, 1, 13, 1}, {0, 4, 1, 1}}, {{4, 3, 1, 15}, {4, 2, 1, 15}}, 0, {0, 1}, 0, 1,
            kItem4, 1, layout_of(24576, 16)};
}
ka_qmz_program_control_init_dualbank_args full_args()
{
    return {0,
            1,
            {{0, 1, 12, 1}, {0, 4, 0, 1}},
            {{4, 3, 1, 4}, {4, 2, 1, 0}},
            1,
            {2, 3},
            0,
            0,
            kItem2,
            1,
            layout_of(0, 16)};
}

class Dualbank : public StreamDevice
{
};

TEST_F(Dualbank, ShortAndFullFormSections)
{
    struct row
    {
        const char *name;
        ka_qmz_program_control_init_dualbank_args args;
        std::vector<uint16_t> sizes;
        uint32_t controls;
    };
    const row rows[] = {
        {"short", short_args(), {16, 32, 32, 4, 64, 128, 128, 64, 56, 32, 56, 32, 48, 32, 48, 32, 8, 8, 16, 16}, 3},
        {"full",
         full_args(),
         {16, 32, 32, 4, 4, 4, 4, 64, 128, 128, 64, 56, 32, 56, 32, 48, 32, 48, 32, 8, 8, 16, 16, 8},
         7},
    };
    for (const row &r : rows)
    {
        SCOPED_TRACE(r.name);
        group_fixture f(device_group({sized_terminal(20, 1024, 64)}, 24, 7));
        const terminal_view view = lay_out(f, ka_qmz_program_control_init_dualbank_module, &r.args);
        const process_view &p = view.processes[0];
        EXPECT_EQ(sizes_of(p), r.sizes);
        EXPECT_EQ(view.stride, r.args.short_form != 0 ? 852u : 872u);
        EXPECT_EQ(ka_qmz_program_control_init_dualbank_payload_size(r.args.channels, 1,
                                                                    static_cast<int32_t>(r.args.short_form), 1),
                  view.stride);

        // Each channel block appears twice, once per mask, as separate entries naming the same target.
        const uint32_t block1 = r.args.short_form != 0 ? 8 : 11;
        for (uint32_t b = 0; b < 2; ++b)
            for (uint32_t part = 0; part < 2; ++part)
            {
                const auto &m3 = p.sections[block1 + 4 * b + part];
                const auto &m4 = p.sections[block1 + 4 * b + 2 + part];
                EXPECT_EQ(m3.mask, 3);
                EXPECT_EQ(m4.mask, 4);
                EXPECT_EQ(m3.kind, 7);
                EXPECT_EQ(m4.kind, m3.kind);
                EXPECT_EQ(m4.device, m3.device);
                EXPECT_EQ(m4.index, m3.index);
                EXPECT_EQ(m4.part, m3.part);
                EXPECT_EQ(m3.device, r.args.channels[b].kind);
                EXPECT_EQ(m3.index, r.args.channels[b].first);
            }
        EXPECT_EQ(p.sections[0].device, 1);
        EXPECT_EQ(p.sections[0].index, r.args.banks[0].first_entry);
        EXPECT_EQ(p.sections[block1 - 4].device, 4);
        EXPECT_EQ(p.sections[block1 - 4].part, 4);
        EXPECT_EQ(p.sections[block1 + 8].kind, 10);
        EXPECT_EQ(p.sections[block1 + 8].device, r.args.span_device);
        EXPECT_EQ(p.sections[block1 + 9].part, 1);
        EXPECT_EQ(p.sections[block1 + 10].device, r.args.line_devices[0]);
        EXPECT_EQ(p.sections[block1 + 11].device, r.args.line_devices[1]);

        // Controls: the first bank, block 1 under masks 2 and 4, then four per item.
        ASSERT_GE(p.controls.size(), r.controls);
        const auto &c0 = p.controls[0], &c1 = p.controls[1], &c2 = p.controls[2];
        EXPECT_EQ(c0.kind, 6);
        EXPECT_EQ(c0.device, 1);
        EXPECT_EQ(c0.index, r.args.banks[0].first_entry);
        EXPECT_EQ(c0.part, 1);
        EXPECT_EQ(c0.mask, 7);
        EXPECT_EQ(c1.kind, 7);
        EXPECT_EQ(c1.device, 3);
        EXPECT_EQ(c1.index, r.args.channels[0].first);
        EXPECT_EQ(c1.part, 0);
        EXPECT_EQ(c1.mask, 2);
        EXPECT_EQ(c2.part, 1);
        EXPECT_EQ(c2.mask, 4);
        if (r.args.short_form == 0)
        {
            for (uint32_t k = 0; k < 4; ++k)
            {
                EXPECT_EQ(p.controls[3 + k].kind, 16);
                EXPECT_EQ(p.controls[3 + k].index, 2);
                EXPECT_EQ(p.controls[3 + k].part, 3 + k);
                EXPECT_EQ(p.controls[3 + k].value, 0);
            }
            EXPECT_EQ(p.sections[4].kind, 16);
            EXPECT_EQ(p.sections[4].index, 2);
            EXPECT_EQ(p.sections[23].kind, 12);
        }
    }
}

TEST_F(Dualbank, EncodesRecordsAndChannels)
{
    auto term = sized_terminal(20, 1024, 64, 2048);
    term.attribute = 10;
    group_fixture f(device_group({term}, 24, 7));
    const auto args = full_args();
    const terminal_view view = lay_out(f, ka_qmz_program_control_init_dualbank_module, &args);
    const process_view &p = view.processes[0];
    const direct_run run = encode_direct(f, ka_qmz_program_control_init_dualbank_module, &args);
    ASSERT_TRUE(confined(run, view));
    // Item record for a 10-bit first format byte, with the stride.
    EXPECT_EQ(at(run, p, 4), 0x14030081u);
    EXPECT_EQ(at(run, p, 5), 0x110000u);
    EXPECT_EQ(at(run, p, 6), 2048u);
    // Span: the power of two above 2 x 1024; one line, so no growth.
    EXPECT_EQ(at(run, p, 19, 0), 4096u);
    EXPECT_EQ(at(run, p, 19, 4), 0u);
    EXPECT_EQ(at(run, p, 19, 8), 4096u);
    EXPECT_EQ(at(run, p, 19, 12), 4096u);
    // Line devices 2 (mode 0) and 3 (mode 1); 1024 is past 16 x 32, so padded to a multiple of 512.
    EXPECT_EQ(at(run, p, 21, 0), 4u | 16u);
    EXPECT_EQ(at(run, p, 22, 0), 8u | 16u);
    EXPECT_EQ(at(run, p, 21, 4), 1024u | 32u << 16);
    EXPECT_EQ(at(run, p, 21, 8), 1023u << 16);
    EXPECT_EQ(at(run, p, 21, 12), 31u << 16);
    EXPECT_EQ(at(run, p, 23, 0), 6u);
    EXPECT_EQ(at(run, p, 23, 4), 2u);
    // Every channel section got its descriptor.
    for (uint32_t s = 11; s < 19; ++s)
        EXPECT_FALSE(untouched(run, section_offset(p, s), p.sections[s].size)) << s;
    // Through the walker: the device id is block 1's channel id.
    std::vector<uint8_t> payload(view.stride, kCanary);
    ASSERT_EQ(ka_qmz_program_control_init_encode_fragments(f.group(), nullptr, payload.data()), 0);
    EXPECT_EQ(read_terminal(f.group()).processes[0].device_id,
              ka_qmz_program_control_init_channel_block_id(args.channels[0]));
}

TEST_F(Dualbank, WideFormatDoublesTheFactorAndGrowsTheSpan)
{
    group_fixture f(device_group({sized_terminal(62, 1024, 4, 5000)}, 24, 7));
    const auto args = short_args();
    const terminal_view view = lay_out(f, ka_qmz_program_control_init_dualbank_module, &args);
    const process_view &p = view.processes[0];
    const direct_run run = encode_direct(f, ka_qmz_program_control_init_dualbank_module, &args);
    ASSERT_TRUE(confined(run, view));
    // 4096 doubled until past 3 x 5000.
    EXPECT_EQ(at(run, p, 16), 16384u);
    EXPECT_EQ(at(run, p, 18, 0), 12u | 16u);
    EXPECT_EQ(at(run, p, 19, 0), 0u | 16u);
    EXPECT_EQ(at(run, p, 18, 4), 2048u | 2u << 16);
}

TEST_F(Dualbank, LocalSetOfTheSecondBank)
{
    ka_qmz_program_control_init_frame_desc frame{};
    frame.fragment_width = 1024;
    frame.fragment_height = 64;
    const ka_qmz_program_control_init_plane_entry plane{53, 24576, 12, 32, 16, 2, 16, 32};
    ka_qmz_program_control_init_dma_set set{};
    ka_qmz_program_control_init_dualbank_local_dma_set(frame, plane, 4096, 3, 0x1234, 1, 2, 0x30000, 128, &set);
    EXPECT_EQ(set.transfer[6], 0x1234u);
    // U = min(512, 1024) = 512; Q = 64; 1024 / 64 = 16 units.
    EXPECT_EQ(set.span_a[3], 15u);
    EXPECT_EQ(set.span_a[4], 2u);
    EXPECT_EQ(set.span_b[4], 0u);
    EXPECT_EQ(set.region_a[0], 24576u + ka_qmz_program_control_init_memory_base(12));
    EXPECT_EQ(set.region_a[1], 1024u);
    EXPECT_EQ(set.region_a[2], 1023u);
    EXPECT_EQ(set.region_a[3], 5u);
    EXPECT_EQ(set.region_b[0], 0x30000u);
    EXPECT_EQ(set.region_b[1], 4096u);
    EXPECT_EQ(set.region_b[2], 4095u);
    EXPECT_EQ(set.region_b[3], 63u);
    EXPECT_EQ(set.unit[0], 63u);
    EXPECT_EQ(set.unit[1], 1u);
}

TEST_F(Dualbank, SpanPowersOfTwo)
{
    struct row
    {
        uint32_t format, width, bits, span;
    };
    const row rows[] = {{20, 1024, 8, 4096},  {62, 1000, 8, 2048}, {61, 1000, 8, 1024},
                        {61, 1000, 10, 2048}, {5, 1024, 8, 1},     {23, 0, 8, 1}};
    for (const row &r : rows)
    {
        ka_qmz_program_control_init_frame_desc frame{};
        frame.frame_format = r.format;
        frame.fragment_width = static_cast<uint16_t>(r.width);
        frame.format_bytes[1] = static_cast<uint8_t>(r.bits);
        EXPECT_EQ(ka_qmz_program_control_init_stream_span_pow2(frame), r.span) << r.format << " " << r.width;
    }
}

TEST_F(Dualbank, Refusals)
{
    // No descriptor.
    EXPECT_EQ(ka_qmz_program_control_init_dualbank_add_sections(nullptr, short_args()), 1);
    // No frame for the terminal: the fill's status, nothing written.
    {
        group_fixture f(device_group({sized_terminal(20, 1024, 64)}, 24, 7));
        auto args = short_args();
        lay_out(f, ka_qmz_program_control_init_dualbank_module, &args);
        args.terminal_id = 5;
        const direct_run run = encode_direct(f, ka_qmz_program_control_init_dualbank_module, &args);
        EXPECT_NE(run.status, 0);
        EXPECT_TRUE(untouched(run, 0, 852));
    }
    // A line device without a mode ends the encode with 1.
    {
        group_fixture f(device_group({sized_terminal(20, 1024, 64)}, 24, 7));
        auto args = short_args();
        args.line_devices[1] = 7;
        lay_out(f, ka_qmz_program_control_init_dualbank_module, &args);
        EXPECT_EQ(encode_direct(f, ka_qmz_program_control_init_dualbank_module, &args).status, 1);
    }
    // Item ids missing for the items named.
    {
        group_fixture f(device_group({sized_terminal(20, 1024, 64)}, 24, 7));
        auto args = full_args();
        args.item_ids = nullptr;
        use(ka_qmz_program_control_init_dualbank_module, &args);
        EXPECT_NE(ka_qmz_program_control_init_setup(f.group(), f.control_terminal()), 0);
    }
}

} // namespace
