#include "stream_family.h"

#include "pgc/program_control_init_banks.h"
#include "pgc/program_control_init_devices.h"
#include "pgc/program_control_init_in43.h"
#include "pgc/program_control_init_in44.h"
#include "pgc/program_control_init_requests.h"
#include "pgc/program_control_init_slot_channels.h"

using namespace pgc_test;

namespace
{

using Channel = ka_qmz_program_control_init_channel;

constexpr ka_qmz_program_control_init_channel_block kSizeBlock{4, 4, 1, 2};
constexpr ka_qmz_program_control_init_channel_block kFourSizeBlock{4, 4, 4, 2};

uint32_t packed(uint32_t w, uint32_t h)
{
    return w | h << 16;
}

class RawInputDevices : public StreamDevice
{
  protected:
    // A channel of a second-range port: 48 preamble bytes, then the descriptor.
    static uint32_t descriptor_word(const uint8_t *channel, uint32_t w)
    {
        return word(channel, 48 + 4 * w);
    }
};

TEST_F(RawInputDevices, Format43LaysOutLikeTheSinglePlaneDevice)
{
    group_fixture f(device_group({sized_terminal(43, 4096, 1080, 8192)}, 11, 1));
    const ka_qmz_program_control_init_in43_args args{0, 1};
    const terminal_view view = lay_out(f, ka_qmz_program_control_init_in43_module, &args);
    const process_view &p = view.processes[0];
    EXPECT_EQ(view.stride, 472u);
    EXPECT_EQ(ka_qmz_program_control_init_in43_payload_size(), 472u);
    EXPECT_EQ(sizes_of(p), (std::vector<uint16_t>{24, 4, 192, 16, 32, 32, 4, 56, 32, 48, 32}));
    EXPECT_EQ(p.device_id, 0x783);
    EXPECT_EQ(p.controls[0].index, 17);

    const direct_run run = encode_direct(f, ka_qmz_program_control_init_in43_module, &args);
    ASSERT_EQ(run.status, 0);
    ASSERT_TRUE(confined(run, view));
    // Channel B: m 128, r 2; one slot run per line, no remainder.
    const uint8_t *b = run.block.data() + section_offset(p, 9);
    EXPECT_EQ(word(b, 4), 0x01000001u);
    EXPECT_EQ(descriptor_word(b, 5) & 0xFFFF, 1u);
    EXPECT_EQ(descriptor_word(b, 6) & 0xFFFF, 0u);
    EXPECT_EQ(descriptor_word(b, 3), 4u);
}

TEST_F(RawInputDevices, SingleChannelSetSplitsUnitsAndRemainder)
{
    struct row
    {
        const char *name;
        uint32_t w, h, plane_width;
        uint32_t main_word, a_length, b_word, b_length;
    };
    const row rows[] = {
        {"4096 x 1080", 4096, 1080, 144, 0x01000001, 1, 0, 0},
        {"1000 x 100", 1000, 100, 144, 0x003E0001, 1, 0x00000001, 1},
        {"plane of 20 words", 4096, 1080, 20, 0x00280001, 6, 0x00100001, 1},
    };
    for (const row &r : rows)
    {
        SCOPED_TRACE(r.name);
        ka_qmz_program_control_init_plane_layout layout = ka_qmz_program_control_init_raw_input_layout();
        layout.planes[0].width_words = r.plane_width;
        uint8_t out[80] = {};
        ASSERT_GT(ka_qmz_program_control_init_single_channel_set(packed(r.w, r.h), layout, kSizeBlock, 4, 0, 0x119000,
                                                                 0, out),
                  0);
        EXPECT_EQ(word(out, 4), r.main_word);
        EXPECT_EQ(descriptor_word(out, 5) & 0xFFFF, r.a_length);
        if (r.b_length != 0)
        {
            EXPECT_EQ(word(out, 20), r.b_word);
        }
        EXPECT_EQ(descriptor_word(out, 6) & 0xFFFF, r.b_length);
    }
    // Under one unit wide, or a plane of no width: refused, nothing written.
    ka_qmz_program_control_init_plane_layout layout = ka_qmz_program_control_init_raw_input_layout();
    uint8_t out[80] = {};
    EXPECT_EQ(ka_qmz_program_control_init_single_channel_set(packed(16, 100), layout, kSizeBlock, 4, 0, 0, 0, out), -1);
    layout.planes[0].width_words = 0;
    EXPECT_EQ(ka_qmz_program_control_init_single_channel_set(packed(4096, 100), layout, kSizeBlock, 4, 0, 0, 0, out),
              -1);
    for (uint8_t byte : out)
        EXPECT_EQ(byte, 0);
}

TEST_F(RawInputDevices, Format44LaysOutFourPhases)
{
    group_fixture f(device_group({sized_terminal(44, 4096, 1080, 8192)}, 23, 4));
    const ka_qmz_program_control_init_in44_args args{0, {1, 2, 3, 4}};
    const terminal_view view = lay_out(f, ka_qmz_program_control_init_in44_module, &args);
    const process_view &p = view.processes[0];
    EXPECT_EQ(view.stride, 1228u);
    EXPECT_EQ(ka_qmz_program_control_init_in44_payload_size(), 1228u);
    EXPECT_EQ(p.filled, 23u);
    const std::vector<uint16_t> sizes = sizes_of(p);
    EXPECT_EQ(std::vector<uint16_t>(sizes.begin() + 3, sizes.begin() + 9),
              (std::vector<uint16_t>{64, 128, 128, 16, 56, 32}));
    EXPECT_EQ(sizes[15], 48u);
    EXPECT_EQ(p.device_id, 0x783);
    for (uint32_t k = 0; k < 4; ++k)
    {
        EXPECT_EQ(p.controls[k].index, 17 + k);
        EXPECT_EQ(p.controls[k].value, k);
        EXPECT_EQ(p.controls[k].device, 1);
    }
    const direct_run run = encode_direct(f, ka_qmz_program_control_init_in44_module, &args);
    ASSERT_EQ(run.status, 0);
    ASSERT_TRUE(confined(run, view));
    // The size set's first record carries the mask of ports 34 to 37.
    EXPECT_EQ(descriptor_word(run.block.data() + section_offset(p, 15), 3), 60u);
}

TEST_F(RawInputDevices, FourChannelSetCounts)
{
    struct row
    {
        const char *name;
        uint32_t w, h;
        uint32_t a_lengths[4], b_lengths[4];
    };
    const row rows[] = {
        {"4096 x 1080", 4096, 1080, {1, 1, 1, 29}, {0, 0, 0, 0}},
        {"1000 x 100", 1000, 100, {1, 1, 1, 7}, {1, 1, 1, 0}},
    };
    for (const row &r : rows)
    {
        SCOPED_TRACE(r.name);
        const ka_qmz_program_control_init_plane_layout layout = ka_qmz_program_control_init_raw_input_layout();
        uint8_t out[4][80] = {};
        Channel channels[4] = {};
        for (uint32_t k = 0; k < 4; ++k)
            channels[k].output = out[k];
        const uint32_t mask[4] = {60, 0, 0, 0};
        ASSERT_EQ(ka_qmz_program_control_init_channel_set_four(packed(r.w, r.h), layout, kFourSizeBlock, mask, 0, 0, 0,
                                                               nullptr, channels, 4),
                  0);
        const uint32_t rest = r.w % 4096 != 0 ? 1 : 0;
        for (uint32_t k = 0; k < 4; ++k)
        {
            SCOPED_TRACE(k);
            EXPECT_EQ(channels[k].port, 34 + k);
            EXPECT_EQ(descriptor_word(out[k], 5) & 0xFFFF, r.a_lengths[k]);
            EXPECT_EQ(descriptor_word(out[k], 6) & 0xFFFF, r.b_lengths[k]);
            if (k > 0)
            {
                EXPECT_EQ(channels[k].groups[0].word_count, 0u);
                EXPECT_EQ(channels[k].groups[0].words[rest], channels[0].groups[0].words[0]);
            }
        }
        if (rest != 0)
        {
            EXPECT_EQ(word(out[0], 4), 0x003E0001u);
            EXPECT_EQ(word(out[0], 20), 1u) << "the remainder's units come to 0";
        }
        else
        {
            EXPECT_EQ(word(out[0], 4), 0x01000001u);
        }
    }
}

TEST_F(RawInputDevices, FourRequestChannelsNameSetsSeventeenToTwenty)
{
    ka_qmz_program_control_init_frame_desc frame{};
    frame.fragment_width = 4096;
    frame.fragment_height = 1080;
    const ka_qmz_program_control_init_plane_layout layout = ka_qmz_program_control_init_raw_input_layout();
    uint8_t out[4][96] = {};
    Channel channels[4] = {};
    for (uint32_t k = 0; k < 4; ++k)
        channels[k].output = out[k];
    ASSERT_EQ(ka_qmz_program_control_init_dma_four_request_channels(frame, layout, {0, 1, 17, 4}, 0x119000, 0xDE00000,
                                                                    1, 0, {4, 5, 4, 3}, channels, 1, 1, 1, 5),
              0);
    const uint32_t kind = ka_qmz_program_control_init_bank_kind(1);
    for (uint32_t k = 0; k < 4; ++k)
    {
        SCOPED_TRACE(k);
        const ka_qmz_program_control_init_bank_indexes e = ka_qmz_program_control_init_bank_entry_indexes(kind, 17 + k);
        EXPECT_EQ(channels[k].groups[0].words[0] & 0xFF, e.unit);
        EXPECT_EQ(channels[k].groups[0].words[1], e.span_b << 8 | e.span_a);
        EXPECT_EQ(channels[k].fields.word3, 1u << 3);
        EXPECT_EQ(channels[k].port, 3 + k);
    }
}

TEST_F(RawInputDevices, NarrowFragmentsAreRefusedBeforeAnyByte)
{
    struct row
    {
        const char *name;
        uint32_t format;
        const ka_qmz_program_control_init_module *module;
        const void *args;
        uint16_t capacity, controls;
    };
    const ka_qmz_program_control_init_in43_args a43{0, 1};
    const ka_qmz_program_control_init_in44_args a44{0, {1, 2, 3, 4}};
    const row rows[] = {{"format 43", 43, &ka_qmz_program_control_init_in43_module, &a43, 11, 1},
                        {"format 44", 44, &ka_qmz_program_control_init_in44_module, &a44, 23, 4}};
    for (const row &r : rows)
    {
        SCOPED_TRACE(r.name);
        group_fixture f(device_group({sized_terminal(r.format, 16, 64)}, r.capacity, r.controls));
        const terminal_view view = lay_out(f, *r.module, r.args);
        const direct_run run = encode_direct(f, *r.module, r.args);
        EXPECT_EQ(run.status, -1);
        EXPECT_TRUE(untouched(run, 0, view.stride + 64));
    }
}

} // namespace
