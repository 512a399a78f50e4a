#include "pgc_device_harness.h"

#include "pgc/program_control_init_fmt_sub.h"

using namespace pgc_test;

namespace
{

using Layout = ka_qmz_program_control_init_plane_layout;

class FmtSub : public DeviceModule
{
  protected:
    struct region
    {
        uint32_t enable, start, end, first, second, stride;
    };
    static region region_at(const std::vector<uint8_t> &block, uint32_t r)
    {
        region out{};
        std::memcpy(&out, block.data() + 28 + 24 * r, sizeof out);
        return out;
    }

    // Encodes straight into a canary-filled 240-byte block through a cursor over the three sections.
    static int32_t encode(uint32_t format, uint16_t width, uint16_t height, const Layout &layout,
                          std::vector<uint8_t> &block, uint32_t instance = 0)
    {
        block.assign(240, kCanary);
        static ka_qmz_program_control_init_entry entries[3] = {};
        const ka_qmz_program_control_init_cursor cursor{entries, 0, 3};
        ka_qmz_program_control_init_frame_desc frame{};
        frame.frame_format = format;
        frame.fragment_width = width;
        frame.fragment_height = height;
        return ka_qmz_program_control_init_fmt_sub_encode(instance, 0x3213030, frame, layout, block.data(), cursor);
    }
};

Layout single_plane(uint32_t kind, uint32_t offset, uint32_t words, uint32_t width, uint32_t height)
{
    Layout layout{};
    layout.slot_count = 2;
    layout.planes[0] = {53, offset, kind, words, width, height, width, words};
    return layout;
}

TEST_F(FmtSub, Format47RegionsUnitsAndRouting)
{
    std::vector<uint8_t> b;
    ASSERT_EQ(encode(47, 1024, 144, single_plane(11, 0, 432, 144, 2), b), 0);
    EXPECT_EQ(word(b.data(), 0), 0u) << "selector";
    EXPECT_EQ(word(b.data(), 4), ((32u * 2 * 3) >> 1) | 1u << 16) << "units min(144, 32) x min(2, 144) x 3 / 2";
    EXPECT_EQ(word(b.data(), 12), 0x3213030u);
    EXPECT_EQ(word(b.data(), 16), 1024u | 144u << 16);
    EXPECT_EQ(b[20] | b[21] << 8, 514);
    EXPECT_EQ(b[22], kCanary) << "bytes 22 and 23 are not the device's";
    EXPECT_EQ(word(b.data(), 24), 1u);
    const uint32_t length = 2 * 432 * 64 - 64;
    for (uint32_t r = 0; r < 4; ++r)
    {
        const region g = region_at(b, r);
        EXPECT_EQ(g.enable, 1u);
        EXPECT_EQ(g.start, 0x3200000 + 64 * r);
        EXPECT_EQ(g.end, 0x3200000 + 64 * r + length);
        EXPECT_EQ(g.first, r < 2 ? 256u : 384u);
        EXPECT_EQ(g.second, r < 2 ? 128u : 384u);
        EXPECT_EQ(g.stride, 27648u);
    }
    EXPECT_EQ(region_at(b, 4).enable, 0u);
    EXPECT_EQ(region_at(b, 5).enable, 0u);
    const uint32_t routing[6] = {0x2001, 0x2011, 0x1021, 0x2101, 0x2111, 0x1031};
    for (uint32_t i = 0; i < 6; ++i)
        EXPECT_EQ(word(b.data(), 172 + 4 * i), routing[i]);
    EXPECT_EQ(b[196], kCanary);
    EXPECT_EQ(b[219], kCanary);
    EXPECT_EQ(b[220], kCanary);
}

TEST_F(FmtSub, GeometryEdgeCases)
{
    std::vector<uint8_t> b;
    // Two low bits of the words per slot are cleared before the quarter stride.
    ASSERT_EQ(encode(44, 512, 16, single_plane(11, 0, 433, 16, 4), b), 0);
    EXPECT_EQ(region_at(b, 0).stride, 6912u);
    EXPECT_EQ(region_at(b, 1).start, 0x3200000u + 2 * 6912);
    EXPECT_EQ(region_at(b, 0).end, 0x3200000u + 2 * 6912 - 64);
    EXPECT_EQ(word(b.data(), 4), (16u * 4) | 1u << 16) << "format 44 units u x v";
    EXPECT_EQ(word(b.data(), 172), 0x1001u) << "mode 4 routing";
    EXPECT_EQ(word(b.data(), 180), 0u);

    ASSERT_EQ(encode(43, 31, 16, single_plane(11, 0, 64, 16, 4), b), 0);
    EXPECT_EQ(word(b.data(), 4), 1u << 16) << "a fragment under 32 pixels has no unit";
    EXPECT_EQ(region_at(b, 3).first, 256u);

    ASSERT_EQ(encode(43, 256, 16, single_plane(4, 0x4000, 64, 16, 4), b), 0);
    EXPECT_EQ(region_at(b, 0).start, 0u) << "memory kind 4 starts at 0 whatever the offset";
    EXPECT_EQ(region_at(b, 2).start, 128u);
}

TEST_F(FmtSub, Format3WithTheThreePlaneInputLayout)
{
    Layout layout{};
    ka_qmz_program_control_init_plane_layout_init(&layout, 11, 0, 2, 288, 144, 2, 72, 72, 1, 72, 72, 1);
    std::vector<uint8_t> b;
    ASSERT_EQ(encode(3, 4096, 2, layout, b), 0);
    EXPECT_EQ(region_at(b, 0).start, 0x3200000u);
    EXPECT_EQ(region_at(b, 1).start, 0x3200000u + 64 * 144);
    EXPECT_EQ(region_at(b, 2).start, 0x3209000u);
    EXPECT_EQ(region_at(b, 3).start, 0x320B400u);
    EXPECT_EQ(region_at(b, 2).stride, 72u * 64);
    EXPECT_EQ(region_at(b, 2).end, 0x3209000u + 2 * 72 * 64 - 64);
    EXPECT_EQ(region_at(b, 1).first, 64u);
}

TEST_F(FmtSub, OtherFormatsAndInstancesWriteNothing)
{
    std::vector<uint8_t> b;
    for (uint32_t format : {5u, 50u, 0u, 68u})
    {
        EXPECT_EQ(encode(format, 256, 16, single_plane(11, 0, 64, 16, 4), b), 1) << format;
        EXPECT_TRUE(std::all_of(b.begin(), b.end(), [](uint8_t v) { return v == kCanary; }));
    }
    EXPECT_EQ(encode(47, 256, 16, single_plane(11, 0, 64, 16, 4), b, 1), 1);
    EXPECT_TRUE(std::all_of(b.begin(), b.end(), [](uint8_t v) { return v == kCanary; }));
}

TEST_F(FmtSub, AsAModuleOnAFixtureGroup)
{
    const Layout layout = single_plane(11, 0, 432, 144, 2);
    const ka_qmz_program_control_init_fmt_sub_args args{0, 0, 0, 0x3213030, &layout};
    group_fixture f(device_group({sized_terminal(47, 1024, 144)}, 3));
    const terminal_view view = lay_out(f, ka_qmz_program_control_init_fmt_sub_module, &args);
    ASSERT_EQ(view.stride, 220u);
    const uint16_t sizes[3] = {24, 4, 192};
    for (uint8_t part = 0; part < 3; ++part)
    {
        EXPECT_EQ(view.processes[0].sections[part].kind, 9);
        EXPECT_EQ(view.processes[0].sections[part].part, part);
        EXPECT_EQ(view.processes[0].sections[part].size, sizes[part]);
    }
    const direct_run run = encode_direct(f, ka_qmz_program_control_init_fmt_sub_module, &args);
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(run.sections_taken, 3u);
    EXPECT_TRUE(nothing_past(run, 220));
    EXPECT_EQ(word(run.block.data(), 28 + 4), 0x3200000u);
    EXPECT_EQ(ka_qmz_program_control_init_fmt_sub_payload_size(), 220u);
    EXPECT_EQ(ka_qmz_program_control_init_fmt_sub_section_size(2), 192u);
    EXPECT_EQ(ka_qmz_program_control_init_fmt_sub_section_size(3), 0u);
}

} // namespace
