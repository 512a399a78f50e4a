// What part of each fragment's output the units behind the second input scaler keep: the YUV crop overlap (98),
// the accelerator control's output size (99) and the unscaled PIF window (161), with the library's fragments and
// with caller fragments, and the scaler that would divide by zero.
#include "p2p/ka_p2p.h"
#include "p2p/ka_p2p_fragments.h"
#include "p2p/ka_p2p_kernel_ids.h"
#include "p2p/kernels/ka_p2p_encoders.h"
#include "p2p_param_fixture.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

namespace
{

// Section uuids under which the tests add their parameters; the setters below address fields by
// byte offset within the section of the same uuid.
constexpr uint32_t kScaler = 10913, kYuvCrop = 9082, kBayerCrop = 34076;

class CropWindows : public testing::Test
{
  protected:
    p2p_handle_ptr h;
    // Parse takes no length for the work area, so it has to have the full KA_P2P_WORK_BUFFER_SIZE
    // bytes.
    std::vector<uint8_t> work = std::vector<uint8_t>(KA_P2P_WORK_BUFFER_SIZE);
    p2p_param_buffer buffer;

    // Scaler: no-scaling flag, ratio, input width, output height and width.
    void scaler(uint32_t unscaled, uint32_t num, uint32_t den, uint32_t in_width, uint32_t out_height,
                uint32_t out_width)
    {
        buffer.add({kScaler});
        buffer.set_u32(kScaler, 8, unscaled);
        buffer.set_u32(kScaler, 16, num);
        buffer.set_u32(kScaler, 24, den);
        buffer.set_u32(kScaler, 104, in_width);
        buffer.set_u32(kScaler, 112, out_height);
        buffer.set_u32(kScaler, 116, out_width);
    }
    // The five words go to byte offsets 0 to 16: enable, first column, first row, last column,
    // last row. The last ones are inclusive, so 8 to 3991 keeps 3984 columns.
    void crop(uint32_t uuid, uint16_t W, std::array<uint32_t, 5> words)
    {
        buffer.add({uuid, -1, 1, W, 3000});
        for (uint32_t i = 0; i < 5; ++i)
            buffer.set_u32(uuid, 4 * i, words[i]);
    }
    void parse(bool library_fragments)
    {
        // A failing ASSERT leaves this helper but not the calling test, so the flag below stays as
        // it was and the test runs on.
        const ka_p2p_param_buffer d = buffer.desc();
        ASSERT_EQ(ka_p2p_parse(h, &d, work.data()), ka_err_none);
        h->fragments_by_p2p = library_fragments;
    }
    // The encoder gets a pointer to fragment f itself, together with f and n, so the array passed
    // in must hold all n fragments.
    ka_err encode(ka_p2p_kernel_id id, const ka_p2p_fragment_desc *fragments, uint32_t f, uint32_t n, void *out,
                  uint32_t size, uint32_t section = 0)
    {
        return ka_p2p_program_encode_kernel(h, id, section, &fragments[f], out, size, nullptr, f, n);
    }
};

TEST_F(CropWindows, OverlapWordOfTheLibrarysFragments)
{
    scaler(1, 1, 1, 4000, 1500, 4000);
    parse(true);
    // Second fragment's start, overlap word.
    const struct
    {
        // With 2000 - x columns shared, the word is 192 for every started block of 64 after the
        // first: 128 shared gives 192, 129 gives 384, 64 or fewer give 0, 65 gives 192.
        uint16_t x;
        uint32_t word;
    } cases[] = {{1872, 192}, {1871, 384}, {1937, 0}, {1936, 0}, {1935, 192}};
    for (const auto &c : cases)
    {
        const ka_p2p_fragment_desc fragments[2] = {{2000, 1500, 0, 0}, {2000, 1500, c.x, 0}};
        // The non-zero prefill shows that the zeros expected below are really written.
        uint32_t words[2] = {7, 7};
        ASSERT_EQ(encode(KA_P2P_ISL_PS_KERNEL_ID_OUTPUT_CROP_YUV_V2, fragments, 1, 2, words, 8), ka_err_none);
        EXPECT_EQ(words[0], c.word) << c.x;
        EXPECT_EQ(words[1], 0u) << c.x;
        // The first fragment has no left neighbour, so its overlap is 0 whatever the second one's
        // start.
        ASSERT_EQ(encode(KA_P2P_ISL_PS_KERNEL_ID_OUTPUT_CROP_YUV_V2, fragments, 0, 2, words, 8), ka_err_none);
        EXPECT_EQ(words[0], 0u);
    }
    // Short of the two words: nothing written.
    const ka_p2p_fragment_desc fragments[2] = {{2000, 1500, 0, 0}, {2000, 1500, 1872, 0}};
    uint32_t words[2] = {7, 7};
    EXPECT_EQ(encode(KA_P2P_ISL_PS_KERNEL_ID_OUTPUT_CROP_YUV_V2, fragments, 1, 2, words, 7), ka_err_not_found);
    EXPECT_EQ(words[0], 7u);
}

TEST_F(CropWindows, ScaledOutputSizeOfCallerFragments)
{
    const struct
    {
        // At 5/7 the first fragment gives 2000 x 5 / 7 = 1428, already a multiple of 4. The second
        // starts at 1428 in the output and takes 2857 - 1428 = 1429, so the last width need not be
        // a multiple of 4.
        uint32_t unscaled, num, den, out_width;
        uint16_t width, x;
        uint16_t expected_width;
    } cases[] = {
        {0, 1, 2, 2000, 2100, 0, 1048},    // 1050 down to a multiple of 4
        {0, 1, 2, 2000, 2100, 1900, 1050}, // the rightmost takes the rest: 2000 - 950
        {1, 1, 2, 2000, 2100, 1900, 100},  // unscaled: 2000 - 1900
        {0, 3, 4, 3000, 2000, 0, 1500},    {0, 3, 4, 3000, 2000, 2000, 1500},
        {0, 5, 7, 2857, 2000, 0, 1428},    {0, 5, 7, 2857, 2000, 2000, 1429},
    };
    for (const auto &c : cases)
    {
        // A fresh buffer per case, so that a scaler section of the case before does not stay in
        // it.
        buffer = p2p_param_buffer();
        scaler(c.unscaled, c.num, c.den, 4000, 1125, c.out_width);
        parse(false);
        const ka_p2p_fragment_desc fragments[2] = {{c.width, 2250, 0, 0}, {c.width, 2250, c.x, 0}};
        // A start of 0 picks the first of two fragments, which is not the rightmost and so gets
        // the rounded width.
        const uint32_t f = c.x == 0 ? 0 : 1;
        uint16_t out[2] = {};
        ASSERT_EQ(encode(KA_P2P_ISL_PS_KERNEL_ID_ISA_ACC_CTRL_V2, fragments, f, 2, out, 4), ka_err_none);
        EXPECT_EQ(out[0], c.expected_width) << c.num << "/" << c.den << " at " << c.x;
        // The height is the scaler's output height, not the fragment's: 2250 rows at 3/4 would
        // give 1687.
        EXPECT_EQ(out[1], 1125) << c.num << "/" << c.den;
    }
}

TEST_F(CropWindows, ZeroDenominatorWritesNothing)
{
    scaler(0, 1, 0, 4000, 1125, 2000);
    crop(kYuvCrop, 2000, {1, 0, 0, 1999, 1124});
    parse(false);
    const ka_p2p_fragment_desc fragments[2] = {{2100, 2250, 0, 0}, {2100, 2250, 1900, 0}};
    uint32_t words[2] = {7, 7};
    // A zero denominator is refused before any byte is stored, so the prefill of 7 has to survive
    // both calls.
    EXPECT_EQ(encode(KA_P2P_ISL_PS_KERNEL_ID_ISA_ACC_CTRL_V2, fragments, 0, 2, words, 4), ka_err_not_found);
    EXPECT_EQ(encode(KA_P2P_ISL_PS_KERNEL_ID_OUTPUT_CROP_YUV_V2, fragments, 1, 2, words, 8), ka_err_not_found);
    EXPECT_EQ(words[0], 7u);
    EXPECT_EQ(words[1], 7u);
    // The fragment calculators keep such a fragment unscaled instead.
    const ka_p2p_fragment_desc scaled = ka_p2p_isa_scale_fragment_desc_v2(fragments[1], ka_p2p_slot_view(h, 41));
    // The start comes back as it went in; a ratio of 1/2 would have made it 950.
    EXPECT_EQ(scaled.x, 1900);
}

TEST_F(CropWindows, CropWindowsOfTheKeptColumns)
{
    scaler(1, 1, 1, 4000, 3000, 4000);
    // Both crops keep columns 8 to 3991 and rows 4 to 2995, which is 3984 x 2992.
    crop(kYuvCrop, 4000, {1, 8, 4, 3991, 2995});
    crop(kBayerCrop, 4000, {1, 8, 4, 3991, 2995});
    parse(false);
    const ka_p2p_fragment_desc whole[1] = {{4000, 3000, 0, 0}};
    uint16_t out[2] = {};
    ASSERT_EQ(encode(KA_P2P_PSYS_KERNEL_ID_PIFCONV_NONSCALED_OP_RES, whole, 0, 1, out, 4), ka_err_none);
    EXPECT_EQ(out[0], 3984);
    EXPECT_EQ(out[1], 2992);
    ASSERT_EQ(encode(KA_P2P_ISL_PS_KERNEL_ID_ISA_ACC_CTRL_V2, whole, 0, 1, out, 4), ka_err_none);
    EXPECT_EQ(out[0], 3984);
    // Two fragments: the first ends on a whole 64-column block, the last at the crop's last column.
    const ka_p2p_fragment_desc halves[2] = {{2048, 3000, 0, 0}, {2048, 3000, 1952, 0}};
    ASSERT_EQ(encode(KA_P2P_PSYS_KERNEL_ID_PIFCONV_NONSCALED_OP_RES, halves, 0, 2, out, 4), ka_err_none);
    // From column 8 the first fragment has 2048 - 8 = 2040 columns left, of which 31 whole blocks,
    // 1984 columns, are kept.
    EXPECT_EQ(out[0], 1984); // 8 .. 8 - 1 + 2040 / 64 x 64
    ASSERT_EQ(encode(KA_P2P_PSYS_KERNEL_ID_PIFCONV_NONSCALED_OP_RES, halves, 1, 2, out, 4), ka_err_none);
    // The expression comes to 2039 - (-8) + 1 = 2048.
    EXPECT_EQ(out[0], static_cast<uint16_t>((3991 - 4000 + 2048) - (0 + 1 - 4000 + 3991) + 1));
    // The PIF window is checked: section 0 of four bytes only.
    uint16_t untouched[4] = {9, 9, 9, 9};
    EXPECT_EQ(encode(KA_P2P_PSYS_KERNEL_ID_PIFCONV_NONSCALED_OP_RES, whole, 0, 1, untouched, 8), ka_err_not_found);
    EXPECT_EQ(encode(KA_P2P_PSYS_KERNEL_ID_PIFCONV_NONSCALED_OP_RES, whole, 0, 1, untouched, 4, 1), ka_err_not_found);
    EXPECT_EQ(untouched[0], 9);
    // The library's fragments are taken as they stand.
    h->fragments_by_p2p = true;
    ASSERT_EQ(encode(KA_P2P_PSYS_KERNEL_ID_PIFCONV_NONSCALED_OP_RES, halves, 1, 2, out, 4), ka_err_none);
    // The width equals that of the caller path above, so it is the height that tells the two
    // apart: 3000 here, against 2992 for the cropped whole frame.
    EXPECT_EQ(out[0], 2048);
    EXPECT_EQ(out[1], 3000);
}

TEST_F(CropWindows, PifWindowWithoutTheBayerCropWritesNothing)
{
    scaler(1, 1, 1, 4000, 3000, 4000);
    parse(false);
    const ka_p2p_fragment_desc whole[1] = {{4000, 3000, 0, 0}};
    uint16_t out[2] = {5, 5};
    // A missing crop section is no error: the call reports success and leaves the output as it
    // was, unlike the wrong size or section, which gives ka_err_not_found.
    EXPECT_EQ(encode(KA_P2P_PSYS_KERNEL_ID_PIFCONV_NONSCALED_OP_RES, whole, 0, 1, out, 4), ka_err_none);
    EXPECT_EQ(out[0], 5);
}

} // namespace
