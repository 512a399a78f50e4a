#include "pgc_user_records.h"
#include "stream_family.h"

#include "pgc/program_control_init_dev_c.h"
#include "pgc/program_control_init_out3p.h"
#include "pgc/program_control_init_substream.h"

using namespace pgc_test;

namespace
{

using Layout = ka_qmz_program_control_init_plane_layout;
using Block = ka_qmz_program_control_init_channel_block;

const ka_qmz_program_control_init_bank_triple kTriples[3] = {
    {0, 2, {34, 35, 36}, 9}, {0, 2, {37, 38, 39}, 3}, {0, 2, {40, 41, 42}, 3}};
const Block kBlocks[4] = {{4, 5, 3, 13}, {4, 4, 3, 10}, {4, 5, 3, 0}, {4, 4, 3, 13}};
const ka_qmz_program_control_init_bank_block kBanks[3] = {{0, 2, 34, 9}, {0, 2, 37, 3}, {0, 2, 40, 3}};

Layout output_layout()
{
    Layout layout{};
    ka_qmz_program_control_init_plane_layout_init(&layout, 5, 74752, 3, 128, 64, 2, 32, 32, 1, 32, 32, 1);
    return layout;
}

class DeviceC : public StreamDevice
{
  protected:
    void SetUp() override
    {
        StreamDevice::SetUp();
        layout_ = output_layout();
        args_ = {0, 40, kTriples, kBlocks, kBanks, &layout_, {12, 13, 14}, 3};
    }
    static group_fixture output_group(uint16_t controls = 21, uint16_t height = 1080, uint8_t packing = 0)
    {
        terminal_spec t = sized_terminal(3, 2048, height, 4096);
        t.type = KA_QMZ_TERMINAL_TYPE_DATA_OUT;
        t.format_flag = packing;
        return group_fixture(device_group({t}, 39, controls));
    }
    static user_records pair(uint32_t p, uint32_t q)
    {
        return user_records({{40, {p | q << 8}, 4}});
    }
    Layout layout_{};
    ka_qmz_program_control_init_dev_c_args args_{};
};

TEST_F(DeviceC, LaysOutThirtyNineSections)
{
    group_fixture f = output_group();
    const terminal_view view = lay_out(f, ka_qmz_program_control_init_dev_c_module, &args_);
    const process_view &p = view.processes[0];
    EXPECT_EQ(view.stride, 2036u);
    EXPECT_EQ(ka_qmz_program_control_init_dev_c_get_size(kTriples, kBlocks, 3), 2036);
    ASSERT_EQ(p.filled, 39u);
    const std::vector<uint16_t> sizes = sizes_of(p);
    EXPECT_EQ(std::vector<uint16_t>(sizes.begin(), sizes.begin() + 3), (std::vector<uint16_t>{228, 8, 4}));
    EXPECT_EQ(std::vector<uint16_t>(sizes.begin() + 17, sizes.begin() + 21),
              (std::vector<uint16_t>{144, 288, 288, 36}));
    EXPECT_EQ(p.sections[2].kind, 16);
    EXPECT_EQ(p.sections[2].index, 12);
    EXPECT_EQ(p.sections[21].device, 5);
    EXPECT_EQ(p.sections[21].index, 0);
    EXPECT_EQ(p.sections[27].index, 10);
    EXPECT_EQ(p.sections[33].index, 13);
    EXPECT_EQ(p.controls[0].kind, 0) << "no control entries while laying out";
}

TEST_F(DeviceC, EncodesBandsAndWritesControlsPerFragment)
{
    group_fixture f = output_group(21, 1080, 1);
    const terminal_view view = lay_out(f, ka_qmz_program_control_init_dev_c_module, &args_);
    const process_view &p = view.processes[0];
    const user_records user = pair(2, 2);
    const direct_run run = encode_direct(f, ka_qmz_program_control_init_dev_c_module, &args_, 0, user.get());
    ASSERT_EQ(run.status, 0);
    ASSERT_TRUE(confined(run, view));

    // The stream sub-device sees the body's 1076 lines, the plane words the whole 1080.
    ka_qmz_program_control_init_frame_desc frame{};
    ASSERT_EQ(ka_qmz_program_control_init_fill_frame_desc(&frame, f.group(), 0, 0), 0);
    ka_qmz_program_control_init_frame_desc body = frame;
    body.fragment_height = 1076;
    std::vector<uint8_t> expected(view.stride, 0);
    ASSERT_EQ(ka_qmz_program_control_init_substream_encode(5, 0x32132A0, body, layout_, expected.data(),
                                                           [&] {
                                                               ka_qmz_program_control_init_cursor c{};
                                                               ka_qmz_program_control_init_cursor_init(&c, desc_of(f));
                                                               return c;
                                                           }()),
              0);
    EXPECT_EQ(std::memcmp(expected.data(), run.block.data(), 236), 0);
    std::vector<uint8_t> words(36, 0);
    const uint32_t values[3] = {12, 13, 14};
    ka_qmz_program_control_init_out3p_plane_words(frame, words.data(), values, 3);
    EXPECT_EQ(std::memcmp(words.data(), run.block.data() + section_offset(p, 2), 36), 0);

    std::vector<uint8_t> payload(view.stride, kCanary);
    ASSERT_EQ(ka_qmz_program_control_init_encode_fragments(f.group(), user.get(), payload.data()), 0);
    const process_view after = read_terminal(f.group()).processes[0];
    EXPECT_EQ(after.device_id, 0x78D);
    EXPECT_EQ(after.attribute, 6) << "packing flag 1";
    EXPECT_EQ(after.controls[0].index, 37);
    EXPECT_EQ(after.controls[20].index, 42);
}

TEST_F(DeviceC, ControlValuesFollowThePair)
{
    group_fixture f = output_group();
    ASSERT_EQ(ka_qmz_program_control_init_dev_c_control_entries(desc_of(f), &kTriples[0], &kTriples[1], &kTriples[2],
                                                                {4, 6}, args_.port_values, 3),
              0);
    const process_view p = read_terminal(f.group()).processes[0];
    const uint16_t values[3] = {0x1060, 0x1061, 0x1062};
    for (uint32_t k = 0; k < 3; ++k)
    {
        EXPECT_EQ(p.controls[k].value, k);
        EXPECT_EQ(p.controls[k].mask, 7);
        EXPECT_EQ(p.controls[3 + k].index, 34 + k);
        EXPECT_EQ(p.controls[3 + k].value, values[k]);
        EXPECT_EQ(p.controls[3 + k].mask, 23);
        EXPECT_EQ(p.controls[18 + k].value, values[k]);
        EXPECT_EQ(p.controls[18 + k].mask, 39);
    }
    EXPECT_EQ(p.controls[6].kind, 16);
    EXPECT_EQ(p.controls[6].index, 12);
    EXPECT_EQ(p.controls[6].part, 3);
    EXPECT_EQ(p.controls[17].index, 14);
    EXPECT_EQ(p.controls[17].part, 6);
    EXPECT_EQ(p.controls[17].value, 2);
    // A list too short for all 21 entries is refused.
    group_fixture small = output_group(20);
    EXPECT_EQ(ka_qmz_program_control_init_dev_c_control_entries(desc_of(small), &kTriples[0], &kTriples[1],
                                                                &kTriples[2], {4, 6}, args_.port_values, 3),
              1);
}

TEST_F(DeviceC, RefusalsWriteNothing)
{
    struct row
    {
        const char *name;
        uint32_t p, q;
        uint32_t body_entries;
        int32_t status;
    };
    const row rows[] = {
        {"p 3", 3, 2, 9, 1},
        {"p 0", 0, 2, 9, 1},
        {"p 64", 64, 2, 9, 1},
        {"q 63", 2, 63, 9, 1},
        {"ten body entries", 2, 2, 10, -1},
        {"bands cover the fragment", 40, 24, 9, -1},
    };
    for (const row &r : rows)
    {
        SCOPED_TRACE(r.name);
        group_fixture f = output_group(21, 64);
        const terminal_view view = lay_out(f, ka_qmz_program_control_init_dev_c_module, &args_);
        ka_qmz_program_control_init_bank_block banks[3] = {kBanks[0], kBanks[1], kBanks[2]};
        banks[0].count = r.body_entries;
        ka_qmz_program_control_init_dev_c_args args = args_;
        args.banks = banks;
        const user_records user = pair(r.p, r.q);
        const direct_run run = encode_direct(f, ka_qmz_program_control_init_dev_c_module, &args, 0, user.get());
        EXPECT_EQ(run.status, r.status);
        EXPECT_TRUE(untouched(run, 0, view.stride + 64));
    }
    // Without a control-entry list the set-up succeeds and the encoding fails.
    group_fixture f = output_group(0, 64);
    const terminal_view view = lay_out(f, ka_qmz_program_control_init_dev_c_module, &args_);
    const user_records user = pair(2, 2);
    std::vector<uint8_t> payload(view.stride, kCanary);
    EXPECT_EQ(ka_qmz_program_control_init_encode_fragments(f.group(), user.get(), payload.data()), 1);
}

TEST_F(DeviceC, BandSetOfFourLines)
{
    ka_qmz_program_control_init_frame_desc frame{};
    frame.fragment_width = 4096;
    frame.stride = 8192;
    frame.format_bytes[1] = 10;
    frame.format_bytes[2] = 1;
    frame.frame_base = 0x1000;
    ka_qmz_program_control_init_dma_set set{};
    ASSERT_EQ(ka_qmz_program_control_init_dma_band_set(frame, {2, 37, 0, 1}, &set, 12, 0, 0, 4, {0, 1, 1, 1, 1}), 0);
    const uint32_t a[9] = {0, 8192, 4095, 3, 0xC0, 1, 1, 0, 1};
    const uint32_t b[9] = {0x1000, 8192, 4095, 3, 0xC4, 1, 1, 0, 1};
    const uint32_t unit[4] = {4095, 3, 1, 1};
    EXPECT_EQ(std::memcmp(set.region_a, a, sizeof a), 0);
    EXPECT_EQ(std::memcmp(set.region_b, b, sizeof b), 0);
    EXPECT_EQ(std::memcmp(set.unit, unit, sizeof unit), 0);
    EXPECT_EQ(set.transfer[4], 0u) << "no packing at 10 bits";
    // Divisors of 0 are refused.
    EXPECT_EQ(ka_qmz_program_control_init_dma_band_set(frame, {2, 37, 0, 1}, &set, 12, 0, 0, 4, {0, 1, 1, 0, 1}), -1);
    EXPECT_EQ(ka_qmz_program_control_init_dma_band_set(frame, {2, 37, 0, 1}, &set, 12, 0, 0, 4, {0, 1, 1, 1, 0}), -1);
}

TEST_F(DeviceC, TopBandRequestChannels)
{
    ka_qmz_program_control_init_channel channels[3] = {};
    uint8_t out[3][96] = {};
    for (uint32_t k = 0; k < 3; ++k)
        channels[k].output = out[k];
    const uint32_t masks[3] = {1, 2, 4};
    ASSERT_GT(ka_qmz_program_control_init_dma_single_request_channels(kBanks[1], 0x119000, 0x35E00000, 1, kBlocks[2],
                                                                      channels, 1, masks, 1, 7, 0),
              0);
    EXPECT_EQ(channels[0].groups[0].words[0], 0x254B4A25u);
    EXPECT_EQ(channels[0].groups[0].words[1], 0x4B4Au);
    EXPECT_EQ(channels[0].groups[0].words[2], 0u);
    EXPECT_EQ(word(out[0], 0), 0x181000u + 64 * 7);
    EXPECT_EQ(channels[0].port, 0u);
    EXPECT_EQ(channels[2].fields.word3, 4u);
}

} // namespace
