/*
 * Checks the builders that turn DMA requests and slot sizes into channel bytes. Each test hands a
 * builder small layouts, frames and port lists, lets it write into buffers prefilled with 0xCD,
 * and reads single words back at byte offsets. A channel is a run of 16-byte preamble groups
 * followed by a 32-byte descriptor that starts at 48 or 56 depending on the port, so the offsets
 * in the expectations follow from the port under test. The multi-channel builders return 0 and the
 * single-channel ones a byte count; a refusal is -1 with the buffers left as they were.
 */
#include "pgc/program_control_init_requests.h"
#include "pgc/program_control_init_slot_channels.h"

#include "psys/psys_bytes.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

using ka_qmz_bytes::load;

// A channel's bytes: preamble slots (group g at 16 g), then the descriptor.
struct written
{
    // The fill shows which words a builder left alone, as an untouched word reads back as
    // 0xCDCDCDCD. The longest channel tested here takes 56 + 32 = 88 bytes, so 40 bytes remain
    // behind it.
    std::vector<uint8_t> bytes = std::vector<uint8_t>(128, 0xCD);
    // The offset counts bytes, not words: the second word of group 1 is word(16 + 4), and a
    // descriptor that starts at 56 has its fourth word at word(56 + 12).
    uint32_t word(uint32_t offset) const
    {
        return load<uint32_t>(bytes.data(), offset);
    }
};

// The plane size is the product of the two arguments, so the three values can't disagree. A width
// of 4 words gives the unit of 128 that the request tests divide by, and 8 words give 256. A width
// of 0 builds the empty plane for the refusal test.
ka_qmz_program_control_init_plane_layout layout_of(uint32_t width_words, uint32_t lines)
{
    ka_qmz_program_control_init_plane_layout l;
    ka_qmz_program_control_init_plane_layout_init(&l, 5, 0, 3, width_words * lines, width_words, lines, 32, 2, 16, 32,
                                                  2, 16);
    return l;
}

// The empty braces leave the other fields zero, so a test that depends on another field has to set
// it itself.
ka_qmz_program_control_init_frame_desc frame_of(uint16_t width, uint16_t height)
{
    ka_qmz_program_control_init_frame_desc f{};
    f.fragment_width = width;
    f.fragment_height = height;
    return f;
}

TEST(RequestChannels, RequestWords)
{
    // 10 and 11 are the two regions of entry 5, 2 x 5 and 2 x 5 + 1. The channel tests below
    // expect the same numbering.
    ka_qmz_program_control_init_request r{2, 5, 5, 10, 11, 10, 11, 3, 1, 1};
    uint32_t words[3];
    ka_qmz_program_control_init_request_words(r, 13, words);
    // Entry 5 fills the top and bottom bytes with its regions between them, which makes
    // 0x050B0A05.
    EXPECT_EQ(words[0], 5u << 24 | 11u << 16 | 10u << 8 | 5u);
    EXPECT_EQ(words[1], 11u << 8 | 10u);
    EXPECT_EQ(words[2], 26u) << "count 1 leaves bits 24-30 at 0, mode 13 gives 26";
    ka_qmz_program_control_init_request_words(r, 9, words);
    EXPECT_EQ(words[2], 18u);
    // The count is stored less one, so 3 puts 2 in the top byte. A count of 1 leaves the field at
    // 0 and can't show its position.
    r.request_count = 3;
    ka_qmz_program_control_init_request_words(r, 9, words);
    EXPECT_EQ(words[2] >> 24, 2u);
    EXPECT_EQ(ka_qmz_program_control_init_request_region(3), 8) << "kind 3 uses kind 0's registers";
    EXPECT_EQ(ka_qmz_program_control_init_request_block(3), 0x191000u);
    EXPECT_EQ(ka_qmz_program_control_init_request_block(4), 0x3025000u);
    EXPECT_EQ(ka_qmz_program_control_init_request_region(1), 10);
}

// Six sets from entry 8 on are shared out two to a plane, so plane p has entries 8 + 2p and 9 +
// 2p. The first serves the whole units and the second the remainder, and one channel carries both
// requests in groups 0 and 1.
TEST(RequestChannels, ThreePlanesWithRemainders)
{
    written out[3];
    ka_qmz_program_control_init_channel channels[3] = {};
    // The builders write through output, so each channel needs a buffer of its own before the
    // call.
    for (uint32_t p = 0; p < 3; ++p)
        channels[p].output = out[p].bytes.data();
    const ka_qmz_program_control_init_plane_layout layout = layout_of(4, 32);
    // Width 300 over U0 = 128: two whole units and a remainder.
    ASSERT_EQ(ka_qmz_program_control_init_dma_three_request_channels(frame_of(300, 64), layout, {0, 1, 8, 6}, 0x119000,
                                                                     0x1c00000, 2, 0, {4, 1, 3, 0}, channels, 1, 0, 1,
                                                                     5),
              0);
    for (uint32_t p = 0; p < 3; ++p)
    {
        SCOPED_TRACE(p);
        const uint32_t i = 8 + 2 * p;
        // Request slots lie 64 bytes apart in the block, so the last argument, 5, adds 320.
        EXPECT_EQ(out[p].word(0), 0x188000u + 4096 + 64 * 5) << "bank kind 1's request block";
        EXPECT_EQ(out[p].word(4) >> 24, i) << "sets 8, 10, 12";
        EXPECT_EQ(out[p].word(16 + 4) >> 24, i + 1) << "the remainder uses the second set";
        EXPECT_EQ(out[p].word(16 + 4) & 0xFF, i + 1);
        // Region A of set i is 2i. For plane 0 the second group therefore names entry 9 but region
        // 16, the same region A as in the first group.
        EXPECT_EQ((out[p].word(16 + 4) >> 8) & 0xFF, 2 * i) << "and the first set's region A";
        EXPECT_EQ(out[p].word(48), 0x119000u);
        // 300 = 2 x 128 + 44: the two whole units are the length, and the 44 left over raise the
        // remainder flag.
        EXPECT_EQ(out[p].word(56 + 20) & 0xFFFF, 2u) << "length 2";
        EXPECT_EQ(out[p].word(56 + 24) & 0xFFFF, 1u) << "remainder flag 1";
        EXPECT_EQ(out[p].word(56 + 12), 1u) << "the shared mask: port 0's bit";
        // ceil(64 / 32) = 2 and ceil(300 / 128) = 3, so the low part holds 6 and the top byte 3.
        // Unlike the length, this count includes the partial unit.
        EXPECT_EQ(out[p].word(56 + 4), (2u * 3) | 3u << 24) << "value word ceil(64/32) x ceil(300/128), slot count";
    }

    // Width equal to U0: one unit, no remainder; without the shared mask each plane has its own bit.
    ASSERT_EQ(ka_qmz_program_control_init_dma_three_request_channels(frame_of(128, 64), layout, {0, 1, 8, 6}, 0, 0, 1,
                                                                     1, {4, 1, 3, 0}, channels, 1, 0, 0, 5),
              0);
    EXPECT_EQ(out[0].word(56 + 20) & 0xFFFF, 1u);
    EXPECT_EQ(out[0].word(56 + 24) & 0xFFFF, 0u);
    // Plane 2 is on port 2, so its own bit is 4, where the shared mask put 1 in the same word.
    EXPECT_EQ(out[2].word(56 + 12), 1u << 2);
    EXPECT_EQ(out[0].word(12), 18u) << "mode flag 1: mode 9";
}

TEST(RequestChannels, SingleChannels)
{
    written w;
    const ka_qmz_program_control_init_plane_layout layout = layout_of(4, 32);
    // The 80 returned are 48 preamble bytes plus the 32 of the descriptor, so the descriptor's
    // words are read from 48 on here.
    ASSERT_EQ(ka_qmz_program_control_init_register_write_channel({4, 0, 1, 7}, 0x50, 0, 0, 1, 1, w.bytes.data()), 80);
    EXPECT_EQ(w.word(0), 0u);
    EXPECT_EQ(w.word(4), 0u) << "one word, value 0";
    EXPECT_EQ(w.word(48 + 12), 0x50u);
    EXPECT_EQ(w.word(48 + 20), 1u);

    // Bank 2, i = 5, one set, request index 3: port 33 of DMA kind 0 has a 48-byte preamble. Width 300 needs
    // the remainder request.
    ASSERT_EQ(ka_qmz_program_control_init_dma_bank2_request_channel(frame_of(300, 32), layout, {0, 2, 5, 1},
                                                                    {4, 0, 1, 1}, 0, 0, 1, 3, w.bytes.data(), 1),
              80);
    EXPECT_EQ(w.word(0), 0x181000u + 192);
    EXPECT_EQ(w.word(4), 5u << 24 | 11u << 16 | 10u << 8 | 5u);
    EXPECT_EQ(w.word(8), 11u << 8 | 10u);
    EXPECT_EQ(w.word(12), 18u);
    // With a single set the remainder has no entry of its own, so both groups carry the same
    // request.
    EXPECT_EQ(w.word(16 + 4), w.word(4)) << "group B repeats entry 5";
    ASSERT_EQ(ka_qmz_program_control_init_dma_bank2_request_channel(frame_of(300, 32), layout, {0, 2, 5, 2},
                                                                    {4, 0, 1, 1}, 0, 0, 1, 3, w.bytes.data(), 1),
              80);
    // With two sets the remainder moves to entry 6. Its region B is 2 x 6 + 1 = 13, while region A
    // stays at 10, which belongs to entry 5.
    EXPECT_EQ(w.word(16 + 4), 6u << 24 | 13u << 16 | 10u << 8 | 6u);
    EXPECT_EQ(w.word(16 + 8), 13u << 8 | 10u);

    // Direct: W' 300 over U' 128.
    ASSERT_EQ(ka_qmz_program_control_init_dma_direct_request_channel(
                  frame_of(300, 64), layout, {0, 1, 4, 2}, 0, 0, {4, 1, 1, 0}, 0, 0, 0, 0, 3, 4, w.bytes.data(), 1, 0),
              88);
    // The descriptor starts at 56 here, as the returned 88 = 56 + 32 tells, 8 bytes further on
    // than in the bank-2 channel.
    EXPECT_EQ(w.word(56 + 20) & 0xFFFF, 2u);
    EXPECT_EQ(w.word(56 + 24) & 0xFFFF, 1u);
    EXPECT_EQ(w.word(56 + 28) & 0xFF, 0u);
    EXPECT_EQ(w.word(56 + 8), 3u << 24) << "option flag 0 still carries ceil(W'/U')";
    EXPECT_EQ(w.word(12), 26u);
}

TEST(SlotChannels, PiecewiseSizes)
{
    ka_qmz_program_control_init_channel_context context{};
    context.count1 = 2;
    context.count2 = 2;
    context.value_word = 3;
    uint16_t record[10] = {};
    // The first group's size is record[1] plus record[7], 64 + 8 = 72; groups 1 and 2 get the
    // plain 64.
    record[1] = 64;
    record[5] = 1;
    record[7] = 8;
    record[9] = 200;
    written out[2];
    uint8_t *const outputs[2] = {out[0].bytes.data(), out[1].bytes.data()};
    // Ports 1 and 2 lie below 32, which puts the descriptor at 56. The same call with ports 33 and
    // 34 further down moves it to 48.
    const uint32_t low[2] = {1, 2};
    ASSERT_EQ(ka_qmz_program_control_init_piecewise_channels(context, 30, 7, low, 1, record, outputs), 0);
    EXPECT_EQ(out[0].word(4), 72u << 16 | 1);
    EXPECT_EQ(out[0].word(16 + 4), 64u << 16 | 1);
    EXPECT_EQ(out[0].word(32 + 4), 64u << 16 | 1);
    EXPECT_EQ(out[0].word(56 + 20) & 0xFFFF, 1u);
    EXPECT_EQ(out[0].word(56 + 24) & 0xFFFF, 1u);
    EXPECT_EQ(out[0].word(56 + 28) & 0xFF, 1u);
    EXPECT_EQ(out[0].word(56 + 4) >> 24, 7u) << "port mode 1 below port 32: the format value";

    const uint32_t high[2] = {33, 34};
    ASSERT_EQ(ka_qmz_program_control_init_piecewise_channels(context, 30, 7, high, 1, record, outputs), 0);
    // Of the two channels the first has an empty mask and the last carries both bits. The bit
    // number is the port less 32, so 33 and 34 give 2 | 4 = 6.
    EXPECT_EQ(out[0].word(48 + 12), 0u);
    EXPECT_EQ(out[1].word(48 + 12), (1u << 1) | (1u << 2)) << "only the last carries the ports' bits";
    EXPECT_EQ(out[1].word(48 + 4), 0u) << "port mode 0";
}

TEST(SlotChannels, SlotSizeSets)
{
    written out[3];
    ka_qmz_program_control_init_channel channels[3] = {};
    for (uint32_t k = 0; k < 3; ++k)
        channels[k].output = out[k].bytes.data();
    // These values go into the descriptor's word at 12, one for each record. They all differ, so a
    // record that took its neighbour's value would show.
    const uint32_t word3[3] = {1, 2, 4};
    const ka_qmz_program_control_init_plane_layout layout = layout_of(8, 32);
    // The size word holds the height in its upper half and the width in the lower, here 40 and
    // 1000. With units of 256 the width is 3 whole units and 232 over, which gives length 3 and
    // remainder flag 1.
    ASSERT_EQ(ka_qmz_program_control_init_slot_size_channels(40u << 16 | 1000, layout, {4, 1, 2, 0}, word3, 1, 0, 0, 0,
                                                             channels, 2),
              0);
    EXPECT_EQ(out[0].word(4), 384u << 16 | 1);
    EXPECT_EQ(out[0].word(16 + 4), 320u << 16 | 1);
    EXPECT_EQ(out[0].word(56 + 20) & 0xFFFF, 3u);
    EXPECT_EQ(out[0].word(56 + 24) & 0xFFFF, 1u);
    EXPECT_EQ(out[1].word(4), 0xCDCDCDCDu) << "only record 0 writes the size";
    EXPECT_EQ(out[1].word(56 + 12), 2u);
    EXPECT_EQ(out[0].word(48), 0u);

    // The first call wrote group B of record 0. Without a fresh fill the check for untouched words
    // below would read those old bytes.
    for (auto &o : out)
        std::fill(o.bytes.begin(), o.bytes.end(), 0xCD);
    // The channels go back to zero so that nothing from the first call reaches the second, but the
    // output pointer has to survive because the builder writes through it.
    for (auto &c : channels)
    {
        uint8_t *keep = c.output;
        c = {};
        c.output = keep;
    }
    // 512 = 2 x 256 leaves nothing over, which is the case where the second size group has no use.
    ASSERT_EQ(ka_qmz_program_control_init_slot_size_channels(40u << 16 | 512, layout, {4, 1, 2, 0}, word3, 1, 0, 0, 0,
                                                             channels, 1),
              0);
    EXPECT_EQ(out[0].word(56 + 24) & 0xFFFF, 0u) << "no remainder";
    EXPECT_EQ(out[0].word(16), 0xCDCDCDCDu) << "group B carries no words";

    const ka_qmz_program_control_init_plane_layout narrow = layout_of(8, 16);
    // 160 is 5 words of 32, an odd count, so the rounding up to an even one shows in the size.
    ka_qmz_program_control_init_frame_desc frame = frame_of(160, 16);
    ASSERT_EQ(ka_qmz_program_control_init_scaled_slot_size_channels(frame, narrow, 3, 2, 0, 0, channels, {4, 1, 2, 0},
                                                                    word3, 30, 2, 0),
              0);
    EXPECT_EQ(out[0].word(4), 144u << 16 | 1) << "A' 5 taken to 6: 16 x 6 x 3 / 2";
    EXPECT_EQ(out[1].word(56 + 16), 1u) << "later records: word-4 bytes {1, 0, 0}";
}

// Each refusal returns -1 and leaves the canary-filled outputs as they were.
TEST(ChannelTemplateFaults, RefusalsWriteNothing)
{
    written out[4];
    ka_qmz_program_control_init_channel channels[4] = {};
    for (uint32_t k = 0; k < 4; ++k)
        channels[k].output = out[k].bytes.data();
    const uint32_t word3[4] = {};
    const ka_qmz_program_control_init_plane_layout layout = layout_of(8, 32);
    const ka_qmz_program_control_init_plane_layout empty = layout_of(0, 32);
    struct row
    {
        const char *what;
        int32_t status;
    };
    // The calls run in order while this array is initialised, all on the same buffers, so the byte
    // sweep at the end covers the rows together but can't tell which one wrote. In the three-plane
    // row the planes take entries 0, 1 and 2 of bank kind 4, and entry 2 is the one refused. The
    // limit therefore has to be checked for all planes before the first is written.
    const row rows[] = {
        {"slot-size set over a fragment narrower than 32",
         ka_qmz_program_control_init_slot_size_channels(40u << 16 | 31, layout, {4, 1, 2, 0}, word3, 1, 0, 0, 0,
                                                        channels, 1)},
        {"slot-size set over a plane of no width",
         ka_qmz_program_control_init_slot_size_channels(40u << 16 | 512, empty, {4, 1, 2, 0}, word3, 1, 0, 0, 0,
                                                        channels, 1)},
        {"slot-size set of four records", ka_qmz_program_control_init_slot_size_channels(
                                              40u << 16 | 512, layout, {4, 1, 2, 0}, word3, 1, 0, 0, 0, channels, 4)},
        {"scaled set with denominator 0",
         ka_qmz_program_control_init_scaled_slot_size_channels(frame_of(160, 16), layout, 3, 0, 0, 0, channels,
                                                               {4, 1, 2, 0}, word3, 30, 1, 0)},
        {"direct channel with factor 0",
         ka_qmz_program_control_init_dma_direct_request_channel(
             frame_of(300, 64), layout, {0, 1, 4, 2}, 0, 0, {4, 1, 1, 0}, 0, 0, 0, 0, 3, 4, out[0].bytes.data(), 0, 0)},
        {"direct channel on bank kind 4 at entry 2",
         ka_qmz_program_control_init_dma_direct_request_channel(
             frame_of(300, 64), layout, {0, 4, 2, 1}, 0, 0, {4, 1, 1, 0}, 0, 0, 0, 0, 3, 4, out[0].bytes.data(), 1, 0)},
        {"bank-2 channel past entry 127",
         ka_qmz_program_control_init_dma_bank2_request_channel(frame_of(100, 32), layout, {0, 2, 127, 2}, {4, 0, 1, 1},
                                                               0, 0, 1, 3, out[0].bytes.data(), 1)},
        {"request channels whose last plane is past the limit",
         ka_qmz_program_control_init_dma_three_request_channels(frame_of(300, 64), layout, {0, 4, 0, 1}, 0, 0, 1, 0,
                                                                {4, 1, 3, 0}, channels, 1, 0, 1, 5)},
        {"two request channels over a plane of no width",
         ka_qmz_program_control_init_dma_two_request_channels(frame_of(300, 64), empty, {0, 1, 0, 1}, 0, 0, 1, 0,
                                                              {4, 1, 3, 0}, channels, 1, 0, 5)},
    };
    for (const row &r : rows)
        EXPECT_EQ(r.status, -1) << r.what;
    ka_qmz_program_control_init_channel_context context{};
    context.count1 = 1;
    context.value_word = 1;
    uint16_t record[10] = {};
    uint8_t *const outputs[1] = {out[0].bytes.data()};
    const uint32_t ports[1] = {1};
    EXPECT_EQ(ka_qmz_program_control_init_piecewise_channels(context, 30, 7, ports, 1, record, outputs), -1)
        << "one piece: the middle count would wrap";
    // A refusal must not leave half a channel behind, so all 128 bytes of each buffer are
    // compared, not just the words a builder would fill.
    for (const written &o : out)
        for (uint8_t b : o.bytes)
            ASSERT_EQ(b, 0xCD);
}

} // namespace
