// The GDC5 geometric distortion kernel: its seven sections from chosen record words, the worked-out reciprocal
// widths and radius, the coefficient layouts by filter size, the refused sections and the fragment entries.
#include "p2p/ka_p2p.h"
#include "p2p/ka_p2p_kernel_ids.h"
#include "p2p/kernels/ka_p2p_encoders.h"
#include "p2p/kernels/ka_p2p_kernel_table.h"
#include "p2p_param_fixture.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

namespace
{

constexpr uint16_t kSlot = 107;
// Section sizes in bytes, indexed by section number. The encode helper and the descriptor test
// both read them, so a layout change has to be made here as well.
constexpr uint32_t kSizes[] = {684, 12, 12, 12, 4096, 1024, 148};

struct gdc5_frame
{
    p2p_slot_records records;
    gdc5_frame()
    {
        records.add(kSlot);
    }
    // Positions are given in 32-bit words here, while the fixture takes bytes; hence the factor 4.
    void set(uint32_t record_word, int64_t value)
    {
        records.set(kSlot, 4 * record_word, value);
    }
    // The fill lets a test choose between seeing cleared bits and seeing kept ones. The status
    // check is an EXPECT because an ASSERT cannot be used in a function that returns a value.
    std::vector<uint8_t> encode(uint32_t section, uint8_t fill = 0, ka_err expect = ka_err_none) const
    {
        std::vector<uint8_t> d(kSizes[section], fill);
        EXPECT_EQ(ka_p2p_gdc5_ops.param_in_encode(&records.table, section, d.data(), kSizes[section]), expect);
        return d;
    }
};

// The second argument counts words, not bytes, unlike the helpers of this name that take a byte
// offset.
uint32_t word_at(const std::vector<uint8_t> &bytes, uint32_t word)
{
    uint32_t v;
    std::memcpy(&v, bytes.data() + 4 * word, 4);
    return v;
}

TEST(P2pGdc5, ChosenValues)
{
    // Both record and payload positions are word numbers. The 16 regions take nine payload words
    // each, so region 15 starts 135 words after region 0. A boundary word holds 14 bits of
    // position and, from bit 16, 65,536 over the distance to the next boundary: 256 apart gives
    // 256, and 2 apart gives 32,768. Distances of 0 or less, and a distance of 1 whose quotient
    // needs a seventeenth bit, give 0.
    const struct
    {
        const char *name;
        uint32_t section;
        std::vector<std::pair<uint32_t, int64_t>> record;
        uint32_t word, expected;
    } cases[] = {
        {"partitions", 0, {{1, 9}}, 0, 1},
        {"m00_region_0_minus_1", 0, {{255572, -1}}, 1, 0x7FFFFF},
        {"m11_region_15", 0, {{255572 + 60 + 3, 0x123456}}, 5 + 135, 0x123456},
        {"m02_region_1_whole", 0, {{255668 + 3, -65536}}, 3 + 9, 0xFFFF0000u},
        {"m21_region_2", 0, {{255636 + 5, -1}}, 8 + 18, 0x3FFFFFF},
        {"m22_region_15", 0, {{255668 + 47, 65536}}, 9 + 135, 65536},
        {"boundary_reciprocal", 0, {{255716, 0}, {255717, 256}}, 145, 256u << 16},
        {"boundaries_equal", 0, {{255716, 40}, {255717, 40}}, 145, 40},
        {"boundaries_one_apart", 0, {{255716 + 3, 40}, {255716 + 4, 41}}, 148, 40},
        {"boundaries_two_apart", 0, {{255716 + 3, 40}, {255716 + 4, 42}}, 148, 40 | 32768u << 16},
        {"boundary_falls", 0, {{255716 + 5, 300}, {255716 + 6, 100}}, 150, 300},
        {"last_reciprocal_from_p15", 0, {{255716 + 14, 1000}, {255716 + 15, 1512}}, 159, 1000 | 128u << 16},
        {"boundary_14_bits", 0, {{255716 + 1, 0x4000 + 7}, {255716 + 2, 0x4000 + 7}}, 146, 7},
        {"region_count", 0, {{255732, 16}}, 160, 16},
        {"centre", 0, {{255990, -2}, {255991, 300}}, 168, 0x7FFE | 300u << 16},
        {"scale_ratio", 0, {{255992, 65536}}, 169, 65536},
        {"radius_2_24", 0, {{255989, 1 << 24}}, 170, 1024},
        {"radius_zero", 0, {{255989, 0}}, 170, 0},
        {"radius_negative", 0, {{255989, -(1 << 24)}}, 170, 0xFFC00},
        {"radius_one_cut_to_20_bits", 0, {{255989, 1}}, 170, 0},
        {"interpolation_type", 1, {{1539, 3}, {0, 6}, {2, 1}}, 0, 3},
        {"filter_size", 2, {{0, 6}}, 1, 6},
        {"luma_partition", 3, {{2, 7}}, 2, 3},
        {"taps_6_phase_0", 4, {{0, 6}, {3, 10}, {4, 11}, {7, 0x1ABC}, {8, 0xFFF}}, 0, 0xFFF | 0xABCu << 16},
        {"taps_6_phase_255_last_word", 4, {{0, 6}, {3 + 6 * 255, 5}, {3 + 6 * 255 + 1, 4}}, 4 * 255 + 2, 4 | 5u << 16},
        {"taps_4_phase_1", 4, {{0, 4}, {3 + 4 + 3, 9}, {3 + 4 + 2, 0x1008}}, 4, 9 | 8u << 16},
        {"taps_4_phase_255", 4, {{0, 4}, {3 + 4 * 255, 2}, {3 + 4 * 255 + 1, 1}}, 4 * 255 + 1, 1 | 2u << 16},
        {"distortion_whole", 5, {{255733 + 255, -3}}, 255, 0xFFFFFFFDu},
        {"modep", 6, {{255993, 15}}, 0, 7},
        {"scaling_22_signed", 6, {{255994 + 8, -1}}, 9, 0x3FFFFF},
        {"scaling_word_17_out_of_order", 6, {{256029, 0x1FFFFF}, {256010, 1}}, 17, 0xFFFFF},
        {"scaling_word_18", 6, {{256010, 0x7FFFF}}, 18, 0x7FFFF},
        {"scaling_31_bits", 6, {{256008, -1}}, 15, 0x7FFFFFFF},
        {"scaling_last", 6, {{256028, 0x1ABC}}, 36, 0xABC},
    };
    for (const auto &c : cases)
    {
        // The radius word is 2^34 over the record's value, cut to 20 bits: 2^24 gives 1,024, its
        // negative gives 0xFFC00, and 1 gives 2^34, of which no low bit remains. Coefficients are
        // 12 bits wide, four words a phase, with the last tap first: for six taps, word 0 holds
        // tap 5 below tap 4. Record word 256029 goes to payload word 17, which pushes 256010 and
        // its successors one word further.
        SCOPED_TRACE(c.name);
        gdc5_frame f;
        for (const auto &[word, value] : c.record)
            f.set(word, value);
        EXPECT_EQ(word_at(f.encode(c.section), c.word), c.expected);
    }
}

// Disabled fields and unnamed bits keep what the destination held; the constant words of section 0 are cleared.
TEST(P2pGdc5, MasksAndConstants)
{
    gdc5_frame f;
    // The record is all zeros, so a bit still set afterwards was left out by the encoder's masks.
    // Word 166 shows two 15-bit fields, word 1 a 23-bit one, and word 3 a whole-word value.
    const std::vector<uint8_t> zero = f.encode(0, 0xFF);
    EXPECT_EQ(word_at(zero, 145), 0x0000C000u) << "bits 14-15 kept, the reciprocal of 0 written";
    EXPECT_EQ(word_at(zero, 161), 0xFFF00000u);
    EXPECT_EQ(word_at(zero, 166), 0x80008000u);
    EXPECT_EQ(word_at(zero, 167), 0xFFFFE000u);
    EXPECT_EQ(word_at(zero, 1), 0xFF800000u);
    EXPECT_EQ(word_at(zero, 3), 0u);
}

TEST(P2pGdc5, FilterSectionsAlikeAndCoefficientTableBySize)
{
    gdc5_frame f;
    f.set(1539, 2);
    f.set(0, 4);
    f.set(2, 1);
    EXPECT_EQ(f.encode(1), f.encode(2));
    EXPECT_EQ(f.encode(2), f.encode(3));
    // Tap counts other than 4 and 6 have no coefficient layout. The call still succeeds, so the
    // untouched fill is the sole sign that nothing was produced.
    for (const uint32_t taps : {3u, 5u, 7u, 0u})
    {
        SCOPED_TRACE(taps);
        f.set(0, taps);
        const std::vector<uint8_t> d = f.encode(4, 0x5A);
        EXPECT_EQ(d, std::vector<uint8_t>(4096, 0x5A)) << "section 4 unwritten";
    }
    for (const uint32_t taps : {4u, 6u})
    {
        SCOPED_TRACE(taps);
        f.set(0, taps);
        const std::vector<uint8_t> d = f.encode(4, 0xFF);
        EXPECT_EQ(word_at(d, 3), 0u);
        // A phase has four words whatever its tap count. Four taps fill two of them and the rest
        // are zeroed whole; six taps fill three, whose 12-bit fields leave the upper four bits of
        // each half untouched. Word 1023 is the unused last word of phase 255.
        EXPECT_EQ(word_at(d, 2), taps == 4 ? 0u : 0xF000F000u);
        EXPECT_EQ(word_at(d, 1023), 0u);
    }
}

TEST(P2pGdc5, RefusedSectionsWriteNothing)
{
    gdc5_frame f;
    f.set(1, 3);
    // Sizes must match exactly, so 680 and 688 both fail around 684. Sections 7 and 99 do not
    // exist and fail even with a size that is valid elsewhere.
    const std::pair<uint32_t, uint32_t> cases[] = {{0, 680}, {0, 688}, {1, 16},  {4, 4092}, {5, 1028},
                                                   {6, 144}, {7, 148}, {7, 684}, {99, 12}};
    for (const auto &[section, size] : cases)
    {
        SCOPED_TRACE(testing::Message() << section << " " << size);
        std::vector<uint8_t> d(size, 0xCD);
        EXPECT_EQ(ka_p2p_gdc5_ops.param_in_encode(&f.records.table, section, d.data(), size), ka_err_not_found);
        EXPECT_EQ(d, std::vector<uint8_t>(size, 0xCD));
    }
    ka_p2p_param_table empty{};
    std::vector<uint8_t> d(684);
    EXPECT_NE(ka_p2p_gdc5_ops.param_in_encode(&empty, 0, d.data(), 684), ka_err_none);
    EXPECT_FALSE(ka_p2p_gdc5_ops.has_params(&empty, KA_P2P_ISYS_KERNEL_ID_GDC5));
    EXPECT_TRUE(ka_p2p_gdc5_ops.has_params(&f.records.table, KA_P2P_ISYS_KERNEL_ID_GDC5));
    EXPECT_TRUE(ka_p2p_gdc5_ops.is_enabled(&f.records.table));
}

// A handle whose record index and parameter table hold a gdc5 record with its header's frame width.
struct gdc5_handle
{
    // The handle stores addresses of the two buffers declared below it, so an object of this type
    // must not be copied or moved once constructed.
    p2p_handle_ptr h;
    std::array<uint8_t, 24> header{};
    std::vector<uint8_t> payload = std::vector<uint8_t>(ka_p2p_slot_payload_size(kSlot));
    explicit gdc5_handle(uint16_t frame_width)
    {
        const uint32_t uuid = 41165;
        std::memcpy(header.data(), &uuid, 4);
        // The frame width is a 16-bit value at byte 16 of the record header. The fragment function
        // needs it to tell how far the window reaches past the frame, so the slot pointer alone
        // would not be enough.
        std::memcpy(header.data() + 16, &frame_width, 2);
        h->records.entries[0] = {header.data(), payload.data()};
        h->records.count = 1;
        h->params.slots[kSlot] = payload.data();
    }
    void set(uint32_t record_word, int64_t value)
    {
        const auto v = static_cast<uint32_t>(value);
        std::memcpy(payload.data() + 4 * record_word, &v, 4);
    }
    std::array<uint32_t, 14> entry(uint32_t count, uint32_t index, ka_p2p_fragment_desc fragment,
                                   ka_err expect = ka_err_none)
    {
        std::array<uint32_t, 14> e{};
        // The non-zero fill makes an entry word that the function skips differ from an expected 0.
        e.fill(0xEEEEEEEE);
        EXPECT_EQ(ka_p2p_gdc5_fill_fragment_param(h, KA_P2P_ISYS_KERNEL_ID_GDC5, count, index, &fragment, 56, e.data()),
                  expect);
        return e;
    }
};

TEST(P2pGdc5, FragmentEntries)
{
    const struct
    {
        const char *name;
        uint32_t count, index;
        ka_p2p_fragment_desc fragment;
        uint32_t width, column;
    } cases[] = {
        // Window: top 64, left 256, bottom 1,024, right 3,900 over a 3,840-wide frame.
        {"single", 1, 0, {3840, 1080, 0, 0}, 3840 - 256 + 3900 - 3840, 2},
        {"first", 3, 0, {1280, 1080, 0, 0}, 1280 - 256, 2},
        {"middle_at_1920", 3, 1, {1280, 1080, 1920, 0}, 1280, 15},
        {"middle_at_1919", 3, 1, {1280, 1080, 1919, 0}, 1280, 14},
        {"last", 3, 2, {1280, 1080, 2560, 0}, 1280 + 3900 - 3840, 20},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        gdc5_handle g(3840);
        g.set(255564, 10);
        g.set(255565, 8);
        g.set(255567, 0b1110);
        g.set(255568, 64);
        g.set(255569, 256);
        g.set(255570, 1024);
        g.set(255571, 3900);
        g.set(0, 6);
        g.set(255566, 1);
        const auto e = g.entry(c.count, c.index, c.fragment);
        const std::array<uint32_t, 14> expected = {10, 8, 2, 3, 0, 1, 2, 0, 7, 5, c.width, 1024 - 64, c.column, 2};
        EXPECT_EQ(e, expected);
    }
}

TEST(P2pGdc5, FragmentModeCodes)
{
    const struct
    {
        int64_t operating, taps;
        uint32_t operating_code, taps_code;
    } cases[] = {{0, 4, 2, 1}, {1, 6, 1, 2}, {2, 5, 3, 0}, {3, 3, 2, 0}, {-1, 7, 2, 0}};
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.operating);
        gdc5_handle g(640);
        g.set(255566, c.operating);
        g.set(0, c.taps);
        const auto e = g.entry(2, 1, {320, 480, 320, 0});
        EXPECT_EQ(e[5], c.operating_code);
        EXPECT_EQ(e[6], c.taps_code);
    }
}

TEST(P2pGdc5, FragmentRefusals)
{
    gdc5_handle g(640);
    std::array<uint32_t, 14> e{};
    const ka_p2p_fragment_desc f{320, 480, 0, 0};
    // The entry must be exactly 56 bytes here: 48 and 57 are both refused. The zeroed array is
    // compared afterwards to show that a refusal writes nothing.
    EXPECT_EQ(ka_p2p_gdc5_fill_fragment_param(g.h, KA_P2P_ISYS_KERNEL_ID_GDC5, 2, 0, &f, 48, e.data()),
              ka_err_not_found);
    EXPECT_EQ(ka_p2p_gdc5_fill_fragment_param(g.h, KA_P2P_ISYS_KERNEL_ID_GDC5, 2, 0, &f, 57, e.data()),
              ka_err_not_found);
    EXPECT_EQ(e, (std::array<uint32_t, 14>{}));
    g.h->params.slots[kSlot] = nullptr;
    EXPECT_EQ(ka_p2p_gdc5_fill_fragment_param(g.h, KA_P2P_ISYS_KERNEL_ID_GDC5, 2, 0, &f, 56, e.data()),
              ka_err_argument);
    // The slot is restored first, so the missing record index is the one reason left for the next
    // refusal.
    g.h->params.slots[kSlot] = g.payload.data();
    g.h->records.count = 0;
    EXPECT_EQ(ka_p2p_gdc5_fill_fragment_param(g.h, KA_P2P_ISYS_KERNEL_ID_GDC5, 2, 0, &f, 56, e.data()),
              ka_err_argument);
    EXPECT_EQ(e, (std::array<uint32_t, 14>{}));
}

// The handle's record is the kernel's row: seven write-always sections, the 56-byte entry and its operation.
TEST(P2pGdc5, DescriptorRecord)
{
    p2p_handle_ptr h;
    const ka_p2p_kernel_desc &k = h->kernels[KA_P2P_ISYS_KERNEL_ID_GDC5];
    ASSERT_EQ(k.param_in_count, 7u);
    for (uint32_t s = 0; s < 7; ++s)
    {
        EXPECT_EQ(k.param_in_sizes[s], kSizes[s]);
        EXPECT_EQ(k.param_in_always[s], 1u);
    }
    EXPECT_EQ(k.fragment_param_size, 56u);
    // Comparing the address ties the handle's row to the very function the fragment tests call
    // directly.
    EXPECT_EQ(k.ops.fragment_param, &ka_p2p_gdc5_fill_fragment_param);
    EXPECT_EQ(k.program_count, 0u);
}

} // namespace
