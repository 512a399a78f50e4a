#include "pgc_device_harness.h"

#include "pgc/program_control_init_substream.h"

#include <algorithm>

using namespace pgc_test;

namespace
{

using Layout = ka_qmz_program_control_init_plane_layout;
constexpr uint32_t kFill = KA_QMZ_PROGRAM_CONTROL_INIT_STREAM_FILLER;
constexpr uint32_t kAddress = 0x32132A0;

// Memory kind 5 at 74,752, three slots, planes (128, 64, 2), (32, 32, 1), (32, 32, 1): A0 = 0x7490.
Layout stream_layout()
{
    Layout layout{};
    ka_qmz_program_control_init_plane_layout_init(&layout, 5, 74752, 3, 128, 64, 2, 32, 32, 1, 32, 32, 1);
    return layout;
}

class Substream : public DeviceModule
{
  protected:
    struct result
    {
        int32_t status;
        std::vector<uint8_t> block;
        uint32_t w(uint32_t n) const
        {
            return word(block.data(), 4 * n);
        }
        bool pristine() const
        {
            return std::all_of(block.begin(), block.end(), [](uint8_t b) { return b == kCanary; });
        }
    };

    static result encode(uint32_t device, uint32_t format, uint16_t width = 4096, uint16_t height = 1080,
                         const Layout &layout = stream_layout())
    {
        result r{0, std::vector<uint8_t>(236 + 16, kCanary)};
        static ka_qmz_program_control_init_entry entries[2] = {};
        ka_qmz_program_control_init_frame_desc frame{};
        frame.frame_format = format;
        frame.fragment_width = width;
        frame.fragment_height = height;
        r.status = ka_qmz_program_control_init_substream_encode(device, kAddress, frame, layout, r.block.data(),
                                                                {entries, 0, 2});
        return r;
    }
};

TEST_F(Substream, GeometryByFormat)
{
    struct row
    {
        uint32_t format;
        uint32_t size_word, length_word;
        uint32_t slots; // used slots
        uint32_t slot[4][5];
        uint32_t w52, w53, w55, w56;
    };
    const row rows[] = {
        {3,
         192,
         6144,
         4,
         {{0x7490, 0x7610, 1, 1, 128},
          {0x74d0, 0x7610, 1, 1, 128},
          {0x7610, 0x7670, 1, 1, 32},
          {0x7670, 0x76d0, 1, 1, 32}},
         0,
         0,
         0,
         0},
        {5,
         96,
         3072,
         3,
         {{0x7490, 0x7550, 1, 1, 64}, {0x74b0, 0x7550, 1, 1, 64}, {0x7610, 0x7670, 1, 1, 32}},
         0,
         0,
         0,
         1},
        {50,
         192,
         6144,
         3,
         {{0x7490, 0x7610, 1, 1, 128}, {0x74d0, 0x7610, 1, 1, 128}, {0x7610, 0x76d0, 1, 1, 64}},
         0,
         0,
         0,
         1},
        {43,
         128,
         4096,
         4,
         {{0x7490, 0x7610, 4, 4, 128},
          {0x7491, 0x7610, 4, 4, 128},
          {0x7492, 0x7610, 4, 4, 128},
          {0x7493, 0x7610, 4, 4, 128}},
         0,
         0,
         1,
         0},
        {44,
         128,
         4096,
         4,
         {{0x7490, 0x74f0, 1, 1, 32},
          {0x74f0, 0x7550, 1, 1, 32},
          {0x7550, 0x75b0, 1, 1, 32},
          {0x75b0, 0x7610, 1, 1, 32}},
         1,
         4096,
         0,
         0},
        {47,
         96 * 2,
         6144,
         4,
         {{0x7490, 0x7610, 4, 2, 128},
          {0x7491, 0x7610, 4, 2, 128},
          {0x7492, 0x7610, 6, 6, 128},
          {0x7493, 0x7610, 6, 6, 128}},
         0,
         0,
         0,
         0},
    };
    for (const row &r : rows)
    {
        SCOPED_TRACE(r.format);
        for (uint32_t device : {5u, 7u, 8u})
        {
            const result out = encode(device, r.format);
            ASSERT_EQ(out.status, 0);
            EXPECT_EQ(out.w(0), r.size_word);
            EXPECT_EQ(out.w(1), r.length_word);
            EXPECT_EQ(out.w(2), 1080u);
            for (uint32_t k = 0; k < 6; ++k)
                for (uint32_t i = 0; i < 5; ++i)
                    EXPECT_EQ(out.w(7 + 5 * k + i), k < r.slots ? r.slot[k][i] : kFill)
                        << "slot " << k << " word " << i;
            for (uint32_t n : {3u, 4u, 5u, 6u, 37u, 49u, 51u})
                EXPECT_EQ(out.w(n), 0u) << "word " << n;
            EXPECT_EQ(out.w(50), 1u);
            EXPECT_EQ(out.w(54), 1u);
            EXPECT_EQ(out.w(52), r.w52);
            EXPECT_EQ(out.w(53), r.w53);
            EXPECT_EQ(out.w(55), r.w55);
            EXPECT_EQ(out.w(56), r.w56);
            EXPECT_EQ(out.w(57), 0u) << "the address pair";
            EXPECT_EQ(out.w(58), kAddress);
            EXPECT_EQ(out.block[236], kCanary);
        }
    }
}

TEST_F(Substream, WhatIsNotWritten)
{
    EXPECT_TRUE(encode(6, 3).pristine() && encode(6, 3).status == 0) << "device 6 takes only 43 and 44";
    EXPECT_TRUE(encode(6, 5).pristine() && encode(6, 5).status == 0);
    EXPECT_EQ(encode(6, 43).block, encode(5, 43).block);
    EXPECT_EQ(encode(6, 44).block, encode(5, 44).block);
    for (uint32_t device : {4u, 9u})
        EXPECT_TRUE(encode(device, 3).pristine() && encode(device, 3).status == 0) << device;
    EXPECT_TRUE(encode(5, 7).pristine() && encode(5, 7).status == 0);
    const result narrow = encode(5, 47, 16);
    EXPECT_EQ(narrow.status, 1) << "format 47 with a size word of 0";
    EXPECT_TRUE(narrow.pristine());
}

TEST_F(Substream, PlaneAddressesFromTheLayout)
{
    Layout layout = stream_layout();
    layout.planes[0].memory_kind = 4;
    const result local = encode(5, 43, 4096, 1080, layout);
    EXPECT_EQ(local.w(7), 0u) << "memory kind 4 is word 0";
    EXPECT_EQ(local.w(12), 1u);

    // Without chroma entries the views follow plane 0: (128 x 64 + 64 x 32) words on from its start, subsampled.
    Layout luma_only{};
    luma_only.slot_count = 3;
    luma_only.planes[0] = stream_layout().planes[0];
    const result derived = encode(5, 3, 4096, 1080, luma_only);
    ASSERT_EQ(derived.status, 0);
    EXPECT_EQ(derived.w(17), 0x7490u + 64 * 2) << "plane 1 view: one luma slot on, in 64-byte words";
    EXPECT_EQ(derived.w(22), 0x7490u + 64 * 2 + 32 * 1);
}

TEST_F(Substream, AMemoryKindPastTheBaseTableIsRefused)
{
    // A plane-2 entry of such a kind counts as absent for the views, so only planes 0 and 1 reach the table.
    for (uint32_t plane : {0u, 1u})
    {
        Layout layout = stream_layout();
        layout.planes[plane].memory_kind = 14;
        const result out = encode(5, 3, 4096, 1080, layout);
        EXPECT_EQ(out.status, -1) << "plane " << plane;
        EXPECT_TRUE(out.pristine());
    }
    Layout layout = stream_layout();
    layout.planes[0].memory_kind = 200;
    EXPECT_EQ(encode(5, 44, 4096, 1080, layout).status, -1);
}

TEST_F(Substream, AsAModuleAndUnsupportedFormatsReachTheFirmwareCleared)
{
    const Layout layout = stream_layout();
    const ka_qmz_program_control_init_substream_args args{0, 5, kAddress, &layout};
    for (uint32_t format : {3u, 7u})
    {
        SCOPED_TRACE(format);
        group_fixture f(device_group({sized_terminal(format, 4096, 1080)}, 2));
        const terminal_view view = lay_out(f, ka_qmz_program_control_init_substream_module, &args);
        ASSERT_EQ(view.stride, 236u);
        EXPECT_EQ(view.processes[0].sections[0].size, 228);
        EXPECT_EQ(view.processes[0].sections[1].size, 8);
        EXPECT_EQ(view.processes[0].sections[1].device, 5);
        std::vector<uint8_t> payload(236 + 8, kCanary);
        ASSERT_EQ(ka_qmz_program_control_init_encode_fragments(f.group(), nullptr, payload.data()), 0);
        if (format == 3)
            EXPECT_EQ(word(payload.data(), 0), 192u);
        else
            EXPECT_TRUE(std::all_of(payload.begin(), payload.begin() + 236, [](uint8_t b) { return b == 0; }))
                << "an unsupported format leaves no old bytes";
        EXPECT_TRUE(std::all_of(payload.begin() + 236, payload.end(), [](uint8_t b) { return b == kCanary; }));
    }
    EXPECT_EQ(ka_qmz_program_control_init_substream_payload_size(), 236u);
    EXPECT_EQ(ka_qmz_program_control_init_substream_section_size(2), UINT32_MAX);
}

} // namespace
