// The SIS path's white balance, scaler and crop words, the crop window per fragment, and VCSC 1's split of the
// colour-conversion record, with the checked sizes.
#include "p2p/ka_p2p.h"
#include "p2p/ka_p2p_kernel_ids.h"
#include "p2p/kernels/ka_p2p_sis.h"
#include "p2p_param_fixture.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

namespace
{

using window = std::array<uint16_t, 4>;

// Extracts the field of `width` bits that starts at bit `low`. The width must stay below 32, since
// shifting 1u by 32 is undefined; 13 is the widest used here.
uint32_t bits(uint32_t word, uint32_t low, uint32_t width)
{
    return (word >> low) & ((1u << width) - 1);
}

TEST(SisCrop, WindowsOfOneTwoAndThreeFragments)
{
    p2p_handle_ptr h;
    std::vector<uint8_t> work(KA_P2P_WORK_BUFFER_SIZE);
    p2p_param_buffer buffer({{9544, -1, 1, 4000, 3000}});
    // Word order in the record: enable, left, top, last column, last row. The encoded window is
    // ordered left, last column, top, last row, and counts from the fragment's own corner.
    const uint32_t crop[5] = {1, 8, 4, 3991, 2995};
    for (uint32_t i = 0; i < 5; ++i)
        buffer.set_u32(9544, 4 * i, crop[i]);
    const ka_p2p_param_buffer d = buffer.desc();
    ASSERT_EQ(ka_p2p_parse(h, &d, work.data()), ka_err_none);
    // For the right half at x = 2000, the left edge 8 lies before the fragment and becomes 0, and
    // the last column is 3991 - 2000 = 1991. For the middle fragment 3991 - 1300 = 2691 lies
    // beyond its width, so the last column is held at 1400 - 1 = 1399.
    const struct
    {
        ka_p2p_fragment_desc fragment;
        window expected;
    } cases[] = {
        {{4000, 3000, 0, 0}, {8, 3991, 4, 2995}},
        {{2000, 3000, 0, 0}, {8, 1999, 4, 2995}},
        {{2000, 3000, 2000, 0}, {0, 1991, 4, 2995}},
        {{1400, 3000, 1300, 0}, {0, 1399, 4, 2995}}, // a middle fragment keeps all its columns
        {{2000, 1500, 0, 1500}, {8, 1999, 0, 1495}}, // bottom half: no top crop
    };
    for (const auto &c : cases)
    {
        window w{};
        ASSERT_EQ(
            ka_p2p_program_encode_kernel(h, KA_P2P_ISYS_KERNEL_ID_SIS_CROP, 0, &c.fragment, w.data(), 8, nullptr, 0, 1),
            ka_err_none);
        EXPECT_EQ(w, c.expected) << c.fragment.width << " at " << c.fragment.x << "," << c.fragment.y;
    }
    uint16_t size[2] = {};
    ASSERT_EQ(
        ka_p2p_program_encode_kernel(h, KA_P2P_ISYS_KERNEL_ID_SIS_CROP, 1, &cases[1].fragment, size, 4, nullptr, 0, 1),
        ka_err_none);
    EXPECT_EQ(size[0], 2000);
    EXPECT_EQ(size[1], 3000);
    // A refused call must leave the output alone: 4 bytes is the wrong size for section 0, and
    // section 2 is not one the encoder knows.
    window untouched{1, 1, 1, 1};
    EXPECT_EQ(ka_p2p_program_encode_kernel(h, KA_P2P_ISYS_KERNEL_ID_SIS_CROP, 0, &cases[0].fragment, untouched.data(),
                                           4, nullptr, 0, 1),
              ka_err_not_found);
    EXPECT_EQ(ka_p2p_program_encode_kernel(h, KA_P2P_ISYS_KERNEL_ID_SIS_CROP, 2, &cases[0].fragment, untouched.data(),
                                           8, nullptr, 0, 1),
              ka_err_not_found);
    EXPECT_EQ(untouched, (window{1, 1, 1, 1}));
    // Bit 0 is clear and all others are set, so the result shows both that the encoder sets the
    // enable bit and that it keeps the other 31.
    uint32_t enable = 0xFFFFFFFEu;
    ASSERT_EQ(ka_p2p_param_in_encode_kernel(&h->params, KA_P2P_ISYS_KERNEL_ID_SIS_CROP, 0, &enable, 4), ka_err_none);
    EXPECT_EQ(enable, 0xFFFFFFFFu);

    // Without the stream crop's record the window stays as it was.
    p2p_handle_ptr bare;
    p2p_param_buffer none;
    const ka_p2p_param_buffer e = none.desc();
    ASSERT_EQ(ka_p2p_parse(bare, &e, work.data()), ka_err_none);
    // For the encoder an absent record is not an error, while the decoders in the next test refuse
    // to work without one.
    EXPECT_EQ(ka_p2p_program_encode_kernel(bare, KA_P2P_ISYS_KERNEL_ID_SIS_CROP, 0, &cases[0].fragment,
                                           untouched.data(), 8, nullptr, 0, 1),
              ka_err_none);
    EXPECT_EQ(untouched, (window{1, 1, 1, 1}));
}

// The crop's decoders read back what its encoders write: the enable bit, and a whole-frame fragment's window as
// the record's left, top, last column and last row; the fragment-size section restores nothing.
TEST(SisCrop, DecodersReadTheEncodedWordsBack)
{
    p2p_handle_ptr h;
    std::vector<uint8_t> work(KA_P2P_WORK_BUFFER_SIZE);
    p2p_param_buffer buffer({{9544, -1, 1, 4000, 3000}});
    const uint32_t crop[5] = {1, 8, 4, 3991, 2995};
    for (uint32_t i = 0; i < 5; ++i)
        buffer.set_u32(9544, 4 * i, crop[i]);
    const ka_p2p_param_buffer d = buffer.desc();
    ASSERT_EQ(ka_p2p_parse(h, &d, work.data()), ka_err_none);
    const ka_p2p_fragment_desc whole{4000, 3000, 0, 0};
    window w{};
    ASSERT_EQ(ka_p2p_program_encode_kernel(h, KA_P2P_ISYS_KERNEL_ID_SIS_CROP, 0, &whole, w.data(), 8, nullptr, 0, 1),
              ka_err_none);
    uint32_t enable = 0;
    ASSERT_EQ(ka_p2p_param_in_encode_kernel(&h->params, KA_P2P_ISYS_KERNEL_ID_SIS_CROP, 0, &enable, 4), ka_err_none);

    p2p_slot_records records;
    records.add(63, 0xEE);
    // The record's five words come back through two sections: param-in restores the enable word
    // and program section 0 the four edges. Both decoders must run before the record is compared.
    ASSERT_EQ(ka_p2p_sis_crop_param_in_decode(0, &enable, 4, &records.table), ka_err_none);
    ASSERT_EQ(ka_p2p_program_decode_kernel(KA_P2P_ISYS_KERNEL_ID_SIS_CROP, 0, w.data(), 8, &records.table),
              ka_err_none);
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_EQ(static_cast<uint32_t>(records.get(63, 4 * i)), crop[i]) << i;
    const std::vector<uint8_t> before = records.payloads.at(63);
    // Width in the low half, height in the high half. The decoder accepts this section but may not
    // change a byte of the record.
    const uint32_t size = 3000u << 16 | 4000u;
    EXPECT_EQ(ka_p2p_sis_crop_program_decode(1, &size, 4, &records.table), ka_err_none);
    EXPECT_EQ(records.payloads.at(63), before);

    // Decoding a cleared bit has to write 0 over the 1 restored above, not just skip the word.
    enable = 0;
    ASSERT_EQ(ka_p2p_param_in_decode_kernel(&records.table, KA_P2P_ISYS_KERNEL_ID_SIS_CROP, 0, &enable, 4),
              ka_err_none);
    EXPECT_EQ(records.get(63, 0), 0);

    // Sizes and sections the encoders refuse, and no record to restore.
    EXPECT_EQ(ka_p2p_sis_crop_param_in_decode(0, &enable, 8, &records.table), ka_err_not_found);
    EXPECT_EQ(ka_p2p_sis_crop_param_in_decode(1, &enable, 4, &records.table), ka_err_not_found);
    EXPECT_EQ(ka_p2p_sis_crop_program_decode(0, w.data(), 4, &records.table), ka_err_not_found);
    EXPECT_EQ(ka_p2p_sis_crop_program_decode(1, w.data(), 8, &records.table), ka_err_not_found);
    EXPECT_EQ(ka_p2p_sis_crop_program_decode(2, w.data(), 8, &records.table), ka_err_not_found);
    // Size and section are valid again in the two calls below, so the missing record alone causes
    // the argument error.
    records.remove(63);
    EXPECT_EQ(ka_p2p_sis_crop_param_in_decode(0, &enable, 4, &records.table), ka_err_argument);
    EXPECT_EQ(ka_p2p_sis_crop_program_decode(0, w.data(), 8, &records.table), ka_err_argument);
}

TEST(Sis, WhiteBalanceAndScalerWords)
{
    p2p_slot_records records;
    records.add(61);
    records.add(62);
    for (uint32_t i = 0; i < 8; ++i)
        records.set(61, 4 + 4 * i, 4096 + i);
    records.set(61, 36, 3);
    // The values 0 to 15 go into 3-bit fields spaced 4 bits apart, eight to a word. 8 to 15 lose
    // their top bit, so gains[6] repeats 0 to 7 just as gains[5] does.
    for (uint32_t k = 0; k < 16; ++k)
        records.set(61, 40 + 4 * k, k);
    records.set(62, 0, 1);
    records.set(62, 4, 9);
    uint32_t enable = 0;
    ASSERT_EQ(ka_p2p_param_in_encode_kernel(&records.table, KA_P2P_ISYS_KERNEL_ID_SIS_WB, 0, &enable, 4), ka_err_none);
    EXPECT_EQ(enable, 1u); // bypass word 0: enabled
    // 28 bytes: eight 16-bit gains fill the first four words, the fifth holds a 2-bit code, and
    // the last two hold the 3-bit fields.
    std::array<uint32_t, 7> gains{};
    ASSERT_EQ(ka_p2p_param_in_encode_kernel(&records.table, KA_P2P_ISYS_KERNEL_ID_SIS_WB, 1, gains.data(), 28),
              ka_err_none);
    uint16_t g[8];
    std::memcpy(g, gains.data(), 16);
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_EQ(g[i], 4096 + i);
    EXPECT_EQ(bits(gains[4], 0, 2), 3u);
    for (uint32_t k = 0; k < 8; ++k)
    {
        EXPECT_EQ(bits(gains[5], 4 * k, 3), k);
        EXPECT_EQ(bits(gains[6], 4 * k, 3), (8 + k) & 7);
    }
    uint32_t scaler = 0;
    ASSERT_EQ(ka_p2p_param_in_encode_kernel(&records.table, KA_P2P_ISYS_KERNEL_ID_SIS_1, 0, &scaler, 4), ka_err_none);
    EXPECT_EQ(scaler, 1u | 1u << 1); // code 9 cut to 1
    // 32 bytes instead of 28 are refused, yet the first word goes from 5 to 0. The crop encoder,
    // by contrast, leaves a refused output as it was.
    std::array<uint32_t, 8> refused{};
    refused.fill(5);
    EXPECT_EQ(ka_p2p_param_in_encode_kernel(&records.table, KA_P2P_ISYS_KERNEL_ID_SIS_WB, 1, refused.data(), 32),
              ka_err_not_found);
    EXPECT_EQ(refused[0], 0u);
}

TEST(Vcsc1, ControlWordCoefficientsAndFrameSize)
{
    p2p_slot_records records;
    records.add(65);
    records.set(65, 0, 1); // bypass, stored as it stands
    records.set(65, 4, 5);
    records.set(65, 68, -3);
    records.set(65, 72, 1023);
    // The twelve coefficients run from -6 to 5 and are packed two to a word, at bits 0 and 16:
    // number 6, value 0, lands in the low half of word 3, and number 11, value 5, in the high half
    // of word 5.
    for (uint32_t j = 0; j < 12; ++j)
        records.set(65, 8 + 4 * j, static_cast<int64_t>(j) - 6);
    records.set(65, 56, -2);
    records.set(65, 60, 300);
    records.set(65, 64, 32767);
    uint32_t control = 0;
    ASSERT_EQ(ka_p2p_param_in_encode_kernel(&records.table, KA_P2P_PSYS_KERNEL_ID_VCSC_1, 0, &control, 4), ka_err_none);
    EXPECT_EQ(bits(control, 0, 1), 1u);
    EXPECT_EQ(bits(control, 2, 3), 5u);
    // -3 in eleven bits is 2048 - 3 = 0x7FD.
    EXPECT_EQ(bits(control, 6, 11), 0x7FDu);
    EXPECT_EQ(bits(control, 17, 11), 1023u);
    std::array<uint32_t, 8> coefficients{};
    coefficients.fill(0xFFFFFFFFu);
    ASSERT_EQ(ka_p2p_param_in_encode_kernel(&records.table, KA_P2P_PSYS_KERNEL_ID_VCSC_1, 1, coefficients.data(), 32),
              ka_err_none);
    EXPECT_EQ(bits(coefficients[0], 0, 11), 0x7FAu); // -6
    EXPECT_EQ(bits(coefficients[3], 0, 11), 0u);     // V[8] = 0
    EXPECT_EQ(bits(coefficients[5], 16, 11), 5u);
    uint16_t tail[4];
    std::memcpy(tail, coefficients.data() + 6, 8);
    EXPECT_EQ(tail[0], 0xFFFE);
    EXPECT_EQ(tail[1], 300);
    EXPECT_EQ(tail[2], 32767);
    EXPECT_EQ(tail[3], 0xFFFF); // bytes 30-31 are not written

    p2p_handle_ptr h;
    // The handle takes the slot table directly, with no parse, so records has to live until the
    // encoding is done.
    h->params = records.table;
    // 8191 is the largest value thirteen bits can hold and passes unchanged; 8192 is one past it,
    // and its low thirteen bits are all 0. The gap at bits 13 to 15 keeps the ones it started
    // with.
    const ka_p2p_fragment_desc fragment{8191, 8192, 0, 0};
    uint32_t size = 0xFFFFFFFFu;
    ASSERT_EQ(ka_p2p_program_encode_kernel(h, KA_P2P_PSYS_KERNEL_ID_VCSC_1, 0, &fragment, &size, 4, nullptr, 0, 1),
              ka_err_none);
    EXPECT_EQ(bits(size, 0, 13), 8191u);
    EXPECT_EQ(bits(size, 16, 13), 0u); // 8192 cut to thirteen bits
    EXPECT_EQ(bits(size, 13, 3), 7u);
}

} // namespace
