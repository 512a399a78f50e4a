// The pixel formatter's crop windows per fragment, its control word, the SPA word and the padders beside it, with
// the refusals and the bits a destination keeps.
#include "p2p/ka_p2p.h"
#include "p2p/ka_p2p_kernel_ids.h"
#include "p2p/kernels/ka_p2p_pixelformatter.h"
#include "p2p_param_fixture.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

namespace
{

using window = std::array<uint16_t, 4>;

// The window is {left, top, width, height} and a fragment is {width, height, x, y}. A crop edge
// takes columns from the fragment that lies on it: the right edge drops 4000 - 8 - 3980 = 12, so
// the fragment at 2000 keeps 2000 - 12 = 1988. With the odd-left flag, a fragment that stops short
// of the right edge gives up four more columns: 2000 - 8 - 4 = 1988 at the left and 1400 - 4 =
// 1396 in the middle.
TEST(PixelFormatterWindow, FragmentsKeepTheirPartOfTheCrop)
{
    // Record {bypass, odd-left, left, top, width, height} on a 4000 x 3000 frame.
    const struct
    {
        // Six 32-bit words are required, because the copy in the loop below reads 24 bytes from
        // here whatever the vector's length.
        std::vector<uint32_t> record;
        ka_p2p_fragment_desc fragment;
        // Rows follow the same rule as columns. The bottom edge drops 3000 - 4 - 2990 = 6 rows, so
        // the 1500-row fragment that starts at row 1500 keeps 1494 and has top 0.
        window expected;
    } cases[] = {
        {{0, 1, 8, 4, 3980, 2990}, {2000, 3000, 0, 0}, {8, 4, 1988, 2990}},
        {{0, 1, 8, 4, 3980, 2990}, {2000, 3000, 2000, 0}, {0, 4, 1988, 2990}},
        {{0, 0, 8, 4, 3980, 2990}, {2000, 3000, 0, 0}, {8, 4, 1992, 2990}},
        {{0, 0, 8, 4, 3980, 2990}, {4000, 3000, 0, 0}, {8, 4, 3980, 2990}},    // the whole frame: the crop itself
        {{0, 1, 8, 4, 3980, 2990}, {1400, 3000, 1300, 0}, {0, 4, 1396, 2990}}, // an interior fragment
        {{0, 0, 8, 4, 3980, 2990}, {2000, 1500, 0, 1500}, {8, 0, 1992, 1494}}, // bottom row: no top crop
        {{0, 0, 8, 4, 3980, 2990}, {3999, 3000, 0, 0}, {8, 4, 3991, 2990}},    // one short of the frame's end
    };
    for (const auto &c : cases)
    {
        // The calculator takes the record as raw bytes with a length, so the words are first
        // copied into a byte vector.
        std::vector<uint8_t> r(24);
        std::memcpy(r.data(), c.record.data(), 24);
        window w{};
        ka_p2p_pixelformatter_calc_window({r.data(), 24}, 4000, 3000, c.fragment, w.data());
        EXPECT_EQ(w, c.expected) << c.fragment.width << " at " << c.fragment.x << "," << c.fragment.y;
    }
}

class PixelFormatter : public testing::Test
{
  protected:
    p2p_handle_ptr h;
    // Working memory for ka_p2p_parse. As a member it stays in place for the rest of the test
    // instead of ending with parse().
    std::vector<uint8_t> work = std::vector<uint8_t>(KA_P2P_WORK_BUFFER_SIZE);

    // An ASSERT needs a void function and leaves only the function it stands in, so a failed parse
    // is reported here while the calling test carries on with its next line.
    void parse(p2p_param_buffer &buffer)
    {
        const ka_p2p_param_buffer d = buffer.desc();
        ASSERT_EQ(ka_p2p_parse(h, &d, work.data()), ka_err_none);
    }
};

TEST_F(PixelFormatter, RegisteredInstancesReadTheirOwnRecords)
{
    const struct
    {
        ka_p2p_kernel_id id;
        uint32_t uuid;
    } instances[] = {{KA_P2P_ISA_KERNEL_ID_PIXELFORMATTER_A, 41023},
                     {KA_P2P_ISA_KERNEL_ID_PIXELFORMATTER_B, 54735},
                     {KA_P2P_ISA_KERNEL_ID_PIXELFORMATTER_C, 3081}};
    p2p_param_buffer buffer;
    for (const auto &i : instances)
        buffer.add({i.uuid, -1, 1, 4000, 3000});
    // Arguments are uuid, byte offset and value. The offsets follow the record order of the window
    // test: 0 bypass, 4 odd-left, 8 left, 12 top, 16 width, 20 height.
    buffer.set_u32(41023, 4, 1);
    buffer.set_u32(41023, 8, 8);
    buffer.set_u32(54735, 8, 16);
    buffer.set_u32(3081, 0, 1); // bypassed
    parse(buffer);
    const ka_p2p_fragment_desc fragments[2] = {{2000, 3000, 0, 0}, {2000, 3000, 2000, 0}};
    for (const auto &i : instances)
    {
        const ka_p2p_kernel_desc &k = h->kernels[i.id];
        EXPECT_EQ(k.param_in_count, 1);
        // One 32-bit control word for param-in, and an 8-byte program section that holds the four
        // 16-bit window values.
        EXPECT_EQ(k.param_in_sizes[0], 4);
        EXPECT_EQ(k.param_in_always[0], 1);
        EXPECT_EQ(k.program_count, 1);
        EXPECT_EQ(k.program_sizes[0], 8);
        EXPECT_EQ(k.program_always[0], 1);
        EXPECT_EQ(k.dependency_uuids[0], i.uuid);
        EXPECT_TRUE(ka_p2p_kernel_has_params(h, i.id));
        // The bypassed record still counts as present: has_params holds for all three instances,
        // while is_enabled fails for the one whose word 0 is 1.
        EXPECT_EQ(ka_p2p_kernel_is_enabled(h, i.id), i.uuid != 3081) << i.id;
        window w{};
        // The last two arguments are the fragment index and the fragment count; the whole fragment
        // array is passed and the encoder picks its entry by index.
        ASSERT_EQ(k.ops.program_encode_all(h, i.id, 0, fragments, w.data(), 8, 0, nullptr, 0, 2), ka_err_none);
        // The left crop tells the instances apart: 8 and 16 come from their own records, and 0 is
        // expected where no left was set. An instance reading another's record would fail here.
        EXPECT_EQ(w[0], i.uuid == 41023 ? 8 : i.uuid == 54735 ? 16 : 0) << i.id;
        // Another section or size: 16, untouched.
        window untouched{7, 7, 7, 7};
        EXPECT_EQ(k.ops.program_encode_all(h, i.id, 1, fragments, untouched.data(), 8, 0, nullptr, 0, 2),
                  ka_err_not_found);
        EXPECT_EQ(k.ops.program_encode_all(h, i.id, 0, fragments, untouched.data(), 7, 0, nullptr, 0, 2),
                  ka_err_not_found);
        EXPECT_EQ(untouched, (window{7, 7, 7, 7}));
    }
    // The control word over a destination of ones: bits 0-6 and 9-10 cleared, bit 7 set, bit 8 the odd-left flag.
    const struct
    {
        ka_p2p_kernel_id id;
        // The two words differ by 0x100, which is bit 8: the first record has 1 at offset 4 and
        // the second has nothing set there.
        uint32_t word;
    } words[] = {{KA_P2P_ISA_KERNEL_ID_PIXELFORMATTER_A, 0xFFFFF980u},
                 {KA_P2P_ISA_KERNEL_ID_PIXELFORMATTER_B, 0xFFFFF880u}};
    for (const auto &c : words)
    {
        uint32_t word = 0xFFFFFFFFu;
        ASSERT_EQ(h->kernels[c.id].ops.param_in_encode(&h->params, 0, &word, 4), ka_err_none);
        EXPECT_EQ(word, c.word) << c.id;
        EXPECT_EQ(h->kernels[c.id].ops.param_in_encode(&h->params, 0, &word, 8), ka_err_not_found);
        EXPECT_EQ(h->kernels[c.id].ops.param_in_encode(&h->params, 1, &word, 4), ka_err_not_found);
    }
}

TEST_F(PixelFormatter, MissingRecordRefusesTheRegisteredWindowButNotTheSwitchedOne)
{
    p2p_param_buffer buffer;
    parse(buffer);
    // The same window is passed to both calls below and compared once at the end, so it shows that
    // neither wrote to it, although one reports ka_err_not_found and the other ka_err_none.
    const ka_p2p_fragment_desc fragment{64, 64, 0, 0};
    window w{5, 5, 5, 5};
    EXPECT_EQ(h->kernels[KA_P2P_ISA_KERNEL_ID_PIXELFORMATTER_A].ops.program_encode_all(h, 247, 0, &fragment, w.data(),
                                                                                       8, 0, nullptr, 0, 1),
              ka_err_not_found);
    EXPECT_EQ(ka_p2p_program_encode_kernel(h, KA_P2P_PSYS_KERNEL_ID_PIXEL_FORMATTER, 0, &fragment, w.data(), 8, nullptr,
                                           0, 1),
              ka_err_none);
    EXPECT_EQ(w, (window{5, 5, 5, 5}));
    EXPECT_FALSE(ka_p2p_pixelformatter_kernel_has_params(&h->params, KA_P2P_ISA_KERNEL_ID_PIXELFORMATTER_B));
}

TEST_F(PixelFormatter, SwitchedFormatterWritesTheSameWindow)
{
    p2p_param_buffer buffer({{41023, -1, 1, 4000, 3000}});
    buffer.set_u32(41023, 4, 1);
    buffer.set_u32(41023, 8, 8);
    buffer.set_u32(41023, 12, 4);
    buffer.set_u32(41023, 16, 3980);
    buffer.set_u32(41023, 20, 2990);
    parse(buffer);
    // The two fragments meet at column 2000 and cover the frame, so one holds the left crop edge
    // and the other the right one.
    const ka_p2p_fragment_desc fragments[2] = {{2000, 3000, 0, 0}, {2000, 3000, 2000, 0}};
    const window expected[2] = {{8, 4, 1988, 2990}, {0, 4, 1988, 2990}};
    for (uint32_t f = 0; f < 2; ++f)
    {
        window a{}, b{};
        // This entry point is given the one fragment to encode, whereas the registered operation
        // below is given the array and selects by f. Both must come to the same window.
        ASSERT_EQ(ka_p2p_program_encode_kernel(h, KA_P2P_PSYS_KERNEL_ID_PIXEL_FORMATTER, 0, &fragments[f], a.data(), 8,
                                               nullptr, f, 2),
                  ka_err_none);
        ASSERT_EQ(h->kernels[KA_P2P_ISA_KERNEL_ID_PIXELFORMATTER_A].ops.program_encode_all(
                      h, KA_P2P_ISA_KERNEL_ID_PIXELFORMATTER_A, 0, fragments, b.data(), 8, 0, nullptr, f, 2),
                  ka_err_none);
        EXPECT_EQ(a, expected[f]) << f;
        EXPECT_EQ(b, expected[f]) << f;
    }
}

TEST(Spa, SwitchesAndShiftInOneWord)
{
    p2p_slot_records records;
    // Slots 87 to 92 belong to six consecutive kernel ids, and the loop below turns an id into its
    // slot by its distance from the first. A reordering of either the ids or the slots would break
    // that mapping.
    for (uint32_t slot = 87; slot <= 92; ++slot)
    {
        records.add(slot);
        records.set(slot, 16, 3);            // bit 4 from bit 0
        records.set(slot, 20, slot % 2);     // bit 0
        // The 8 added here lies outside the three bits and must be dropped: slot 87 stores 8 + 7 =
        // 15 and the word carries 7.
        records.set(slot, 24, 8 + slot % 8); // three bits
    }
    for (ka_p2p_kernel_id id = KA_P2P_ISL_PS_KERNEL_ID_SPA_BAYER_A; id <= KA_P2P_PSYS_KERNEL_ID_SPA_V2S; ++id)
    {
        const uint32_t slot = 87 + static_cast<uint32_t>(id - KA_P2P_ISL_PS_KERNEL_ID_SPA_BAYER_A);
        // The upper 24 bits start as ones, to show that the encoder keeps them.
        uint32_t word = 0xFFFFFF00u;
        ASSERT_EQ(ka_p2p_param_in_encode_kernel(&records.table, id, 0, &word, 4), ka_err_none) << id;
        // For slot 87 the low byte is 1 | 7 << 1 | 1 << 4 = 0x1F; for slot 88 it is 0x10.
        EXPECT_EQ(word, 0xFFFFFF00u | (slot % 2) | (slot % 8) << 1 | 1u << 4) << id;
        uint32_t other[2] = {0x55, 0x55};
        EXPECT_EQ(ka_p2p_param_in_encode_kernel(&records.table, id, 0, other, 8), ka_err_not_found);
        EXPECT_EQ(ka_p2p_param_in_encode_kernel(&records.table, id, 1, other, 4), ka_err_not_found);
    }
}

TEST_F(PixelFormatter, PaddersCarryTheirPaddingOnTheOuterFragments)
{
    p2p_param_buffer buffer({{19728, -1, 1, 3840, 2160}, {54484}});
    buffer.set_u32(19728, 0, 1);
    buffer.set_u32(19728, 4, 6);
    buffer.set_u32(19728, 8, 4);
    buffer.set_u32(19728, 16, 1);
    buffer.set_u32(54484, 0, 300);
    buffer.set_u32(54484, 4, 2);
    parse(buffer);
    // Neighbours overlap by 64 columns: the first ends at 1280 and the second starts at 1216, the
    // second ends at 2560 and the third starts at 2496. The third ends at 3840, the frame width.
    const ka_p2p_fragment_desc fragments[3] = {{1280, 2160, 0, 0}, {1344, 2160, 1216, 0}, {1344, 2160, 2496, 0}};
    // Left and right padding per fragment. The 6 goes to the first and the 4 to the last; the
    // middle one touches neither side of the frame and gets none.
    const uint8_t padding[3][2] = {{6, 0}, {0, 0}, {0, 4}};
    for (uint32_t f = 0; f < 3; ++f)
    {
        // Section 0 holds half the width in 16 bits, then the left and right padding as bytes.
        // Section 1 holds the full width and height, 16 bits each.
        uint8_t first[4] = {}, second[4] = {};
        ASSERT_EQ(ka_p2p_program_encode_kernel(h, KA_P2P_ISL_PS_KERNEL_PADDER_BAYER_A_V2, 0, &fragments[f], first, 4,
                                               nullptr, f, 3),
                  ka_err_none);
        ASSERT_EQ(ka_p2p_program_encode_kernel(h, KA_P2P_ISL_PS_KERNEL_PADDER_BAYER_A_V2, 1, &fragments[f], second, 4,
                                               nullptr, f, 3),
                  ka_err_none);
        uint16_t half, width, height;
        std::memcpy(&half, first, 2);
        std::memcpy(&width, second, 2);
        std::memcpy(&height, second + 2, 2);
        EXPECT_EQ(half, fragments[f].width / 2) << f;
        EXPECT_EQ(first[2], padding[f][0]) << f;
        EXPECT_EQ(first[3], padding[f][1]) << f;
        EXPECT_EQ(width, fragments[f].width) << f;
        EXPECT_EQ(height, 2160) << f;
    }
    uint32_t control = 0;
    ASSERT_EQ(ka_p2p_param_in_encode_kernel(&h->params, KA_P2P_ISL_PS_KERNEL_PADDER_BAYER_A_V2, 0, &control, 4),
              ka_err_none);
    // Bits 0 and 8, for a record whose words at offsets 0 and 16 are both 1.
    EXPECT_EQ(control, 0x101u);

    // Vertical padder: 300 rows store their low eight bits.
    uint8_t entry[2] = {};
    ASSERT_EQ(ka_p2p_fill_kernel_fragment_param(&h->params, KA_P2P_PSYS_KERNEL_ID_VERTICAL_PADDER, 0, &fragments[0], 2,
                                                entry, nullptr),
              ka_err_none);
    // 300 - 256 = 44.
    EXPECT_EQ(entry[0], 44);
    EXPECT_EQ(entry[1], 2);
    EXPECT_EQ(ka_p2p_fill_kernel_fragment_param(&h->params, KA_P2P_PSYS_KERNEL_ID_VERTICAL_PADDER, 0, &fragments[0], 1,
                                                entry, nullptr),
              ka_err_not_found);
    // No slot of this table holds a record. That is refused with ka_err_argument, unlike the wrong
    // size above, which gives ka_err_not_found.
    ka_p2p_param_table empty{};
    EXPECT_EQ(ka_p2p_fill_kernel_fragment_param(&empty, KA_P2P_PSYS_KERNEL_ID_VERTICAL_PADDER, 0, &fragments[0], 2,
                                                entry, nullptr),
              ka_err_argument);
}

} // namespace
