#include "pgc/program_control_init_channels.h"

#include "psys/psys_bytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{

using ka_qmz_bytes::load;

TEST(Channels, PreambleSizesByKindAndPort)
{
    struct row
    {
        uint32_t kind, port, size;
    };
    for (const row &r :
         {row{0, 8, 56}, row{0, 9, 0}, row{0, 32, 48}, row{0, 40, 48}, row{0, 41, 0}, row{1, 20, 56}, row{1, 21, 0},
          row{1, 32, 48}, row{1, 52, 48}, row{1, 53, 0}, row{2, 15, 56}, row{2, 47, 48}, row{2, 48, 0}, row{7, 0, 0}})
        EXPECT_EQ(ka_qmz_program_control_init_channel_preamble_size(r.kind, r.port), r.size)
            << "kind " << r.kind << " port " << r.port;
    EXPECT_EQ(ka_qmz_program_control_init_get_device_port_count(1), 21);
    EXPECT_EQ(ka_qmz_program_control_init_channel_descriptor_size(), 32u);
    EXPECT_EQ(ka_qmz_program_control_init_channel_header_size(0, 8, 1), 28u);
    EXPECT_EQ(ka_qmz_program_control_init_channel_header_size(0, 9, 1), 12u);
    EXPECT_EQ(ka_qmz_program_control_init_channel_header_size(0, 8, 0), 12u);
    EXPECT_EQ(ka_qmz_program_control_init_channel_id(0, 0), 0x700);
    EXPECT_EQ(ka_qmz_program_control_init_channel_id(2, 35), ((28 | 2) << 6) | 35);
    EXPECT_EQ(ka_qmz_program_control_init_port_register(0, 35, 0), 0x3350230u);
    EXPECT_EQ(ka_qmz_program_control_init_port_register(2, 10, 0), 0x32130A0u);
}

TEST(Channels, RegionAddressesAndClasses)
{
    EXPECT_EQ(ka_qmz_program_control_init_map_region_address(0, {16, 16}), 0x3034d00u + 16);
    EXPECT_EQ(ka_qmz_program_control_init_map_region_address(0, {2, 16}), 0u);
    EXPECT_EQ(ka_qmz_program_control_init_map_region_address(0, {32, 0x3350230}), 0x3350230u);
    EXPECT_EQ(ka_qmz_program_control_init_map_region_address(0, {-1, 16}), 0u);
    EXPECT_EQ(ka_qmz_program_control_init_map_region_address(0, {37, 16}), 0u);
    EXPECT_EQ(ka_qmz_program_control_init_map_region_address(0, {36, 4}), 0x300e804u);
    EXPECT_EQ(ka_qmz_program_control_init_address_kind(24), 1u);
    EXPECT_EQ(ka_qmz_program_control_init_address_kind(36), 2u);
    EXPECT_EQ(ka_qmz_program_control_init_region_class(36), 0u);
    EXPECT_EQ(ka_qmz_program_control_init_region_class(7), 3u);
    EXPECT_EQ(ka_qmz_program_control_init_region_class(11), 5u);
    EXPECT_EQ(ka_qmz_program_control_init_region_class(17), 6u);
    EXPECT_EQ(ka_qmz_program_control_init_region_class(29), 2u);
    EXPECT_EQ(ka_qmz_program_control_init_region_class(33), 4u);
}

class EncodeChannel : public testing::Test
{
  protected:
    void SetUp() override
    {
        buffer.assign(128, 0xCD);
        channel.port = 3;
        channel.groups[0] = {24, 0x10, 2, {0xA1, 0xA2, 0xA3, 0xA4}};
        channel.groups[1] = {12, 0x20, 1, {0xB1}};
        channel.groups[2] = {8, 0x3000000, 3, {0xC1, 0xC2, 0xC3}};
        channel.fields.selector0 = 1;
        channel.fields.selector1 = 1;
        channel.fields.group_a_length = 1;
        channel.fields.group_c_length = 2;
        channel.fields.word4_bytes[0] = 2;
        channel.fields.word4_bytes[1] = 1;
        channel.fields.word3 = 0x38;
        channel.port_mode = 1;
        channel.value_byte = 0x5A;
        channel.output = buffer.data();
        context.value_word = 0x123;
        context.tail[0] = 0x119000;
        context.tail[1] = 0x1c00000;
    }
    uint32_t word(uint32_t offset) const
    {
        return load<uint32_t>(buffer.data(), offset);
    }

    std::vector<uint8_t> buffer;
    ka_qmz_program_control_init_channel channel{};
    ka_qmz_program_control_init_channel_context context{};
};

TEST_F(EncodeChannel, PreambleSlotsTailAndDescriptor)
{
    ASSERT_EQ(ka_qmz_program_control_init_encode_channel(context, channel), 88);
    EXPECT_EQ(word(0), 0x3211500u + 0x10) << "group A";
    EXPECT_EQ(word(4), 0xA1u);
    EXPECT_EQ(word(8), 0xA2u);
    EXPECT_EQ(word(12), 0xCDCDCDCDu) << "words past the count are not written";
    EXPECT_EQ(word(16), 0xCDCDCDCDu) << "group B's length is 0: its slot is left";
    EXPECT_EQ(word(32), 0x3000000u) << "group C keeps its place";
    EXPECT_EQ(word(44), 0xC3u);
    EXPECT_EQ(word(48), 0x119000u);
    EXPECT_EQ(word(52), 0x1c00000u);
    const uint32_t d = 56;
    EXPECT_EQ(word(d + 0), 0x0101u);
    EXPECT_EQ(word(d + 4), 0x5A000123u);
    EXPECT_EQ(word(d + 12), 0x38u);
    EXPECT_EQ(word(d + 16), 0x0102u);
    EXPECT_EQ(word(d + 20), 1u | 1u << 24) << "region 24: class 0, address kind 1";
    EXPECT_EQ(word(d + 24), 0u) << "group B length 0: no class either";
    EXPECT_EQ(word(d + 28), 2u | 5u << 16) << "region 8: class 5";
    EXPECT_EQ(buffer[88], 0xCD);
}

TEST_F(EncodeChannel, SecondRangePortsHaveNoTailNorValue)
{
    channel.port = 40;
    ASSERT_EQ(ka_qmz_program_control_init_encode_channel(context, channel), 80);
    EXPECT_EQ(word(48 + 4), 0u) << "port mode 1 counts only below port 32";
    EXPECT_EQ(channel.fields.value_byte, 0);
    channel.port = 9; // no preamble for DMA kind 0
    std::fill(buffer.begin(), buffer.end(), 0xCD);
    ASSERT_EQ(ka_qmz_program_control_init_encode_channel(context, channel), 32);
    EXPECT_EQ(word(0), 0x0101u) << "the descriptor starts at the output";
}

TEST_F(EncodeChannel, GroupsOfFourWordsAreRefused)
{
    channel.groups[2].word_count = 4;
    const std::vector<uint8_t> before = buffer;
    EXPECT_EQ(ka_qmz_program_control_init_encode_channel(context, channel), -1);
    EXPECT_EQ(buffer, before);
    channel.groups[2].word_count = 3;
    channel.fields.group_c_length = 0;
    channel.groups[2].word_count = 9; // absent groups are not read
    EXPECT_EQ(ka_qmz_program_control_init_encode_channel(context, channel), 88);

    ka_qmz_program_control_init_channel list[2] = {channel, channel};
    std::vector<uint8_t> second(128, 0xCD);
    list[1].output = second.data();
    context.count1 = 1;
    context.count2 = 1;
    EXPECT_EQ(ka_qmz_program_control_init_encode_channels(context, list), 2);
    list[1].groups[0].word_count = 4;
    EXPECT_EQ(ka_qmz_program_control_init_encode_channels(context, list), -1);
    context.count1 = context.count2 = 0;
    EXPECT_EQ(ka_qmz_program_control_init_encode_channels(context, nullptr), 0);
}

} // namespace
