// Values the default images must hold: quoted words, the relations between twins, and the records the kernels
// write themselves checked against the images they stand for.
#include "pal/fixed/ka_pal_output_setters.h"
#include "pal/ka_pal_payload_images.h"
#include "pal/ka_pal_registry.h"
#include "pal/kernels/ka_pal_af_awb_frstatistics_2_0.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{

// A kernel's default image over a zero-filled payload, as words.
std::vector<int32_t> Defaults(const char *kernel)
{
    // The result is used as a row index right after the check, so callers must pass a registered
    // name. The check is EXPECT and not ASSERT because gtest's fatal assertions return void and
    // cannot stand in a function that returns a value.
    const int32_t k = ka_pal_kernel_index(kernel);
    EXPECT_GE(k, 0) << kernel;
    const ka_pal_kernel_images &im = *ka_pal_get_kernel_images(static_cast<uint32_t>(k));
    // Bytes the setter does not write read as 0 here, so a 0 in the result can be a written zero
    // or an untouched word. Tests that must tell the two apart fill the payload with a pattern and
    // call the setter themselves.
    std::vector<int32_t> w(im.payload_size / 4, 0);
    ka_pal_set_output_defaults(static_cast<uint32_t>(k), w.data());
    return w;
}

TEST(DefaultImageValues, Plexa)
{
    GTEST_ASSERT_EQ(Defaults("plexa").size(), 65576u / 4);
    // The pattern takes the place of the zero fill of Defaults(), so the zeros found below are
    // known to have been written by the setter.
    std::vector<int32_t> w(65576 / 4, 0x5A5A5A5A);
    ka_pal_set_output_defaults_plexa(w.data());
    const std::vector<int32_t> head = {33000, 1, 1, 1, 1, 1, 128, 128, 4};
    EXPECT_EQ(std::vector<int32_t>(w.begin(), w.begin() + 9), head);
    // The bound i + 1 < size stops one word early. The payload has 65576 / 4 = 16394 words, the
    // loop covers words 9 to 16392, and word 16393 is left for the check after it.
    for (size_t i = 9; i + 1 < w.size(); ++i)
    {
        ASSERT_EQ(w[i], 0) << i;
    }
    EXPECT_EQ(w.back(), 0x5A5A5A5A); // 65572..65575 not written
}

TEST(DefaultImageValues, CompandSlopesMatchItsKnots)
{
    const std::vector<int32_t> w = Defaults("compand_1_0");
    EXPECT_EQ(w[0], 1);
    EXPECT_EQ(w[1], 1);
    // The curve lies in three runs behind two leading words: 13 knots at words 2 to 14, 12 outputs
    // at 15 to 26 and the slopes from 27 on. Moving one run shifts the bases of those behind it.
    const int32_t *knot = &w[2], *out = &w[15], *slope = &w[27];
    EXPECT_EQ(knot[12], 16777215);
    for (int k = 0; k <= 10; ++k)
    {
        // Slopes are fixed point with 14 fraction bits, so 16384 means a rise of 1 per input step.
        // The product is taken in 64 bits because a knot distance near 2^24 times such a slope
        // passes 2^31. The loop ends at k = 10 because out[11] is the last of the 12 outputs.
        EXPECT_EQ(int64_t{out[k + 1]} - out[k], int64_t{slope[k]} * (int64_t{knot[k + 1]} - knot[k]) / 16384) << k;
    }
    // The same curve and its inverse behind the ACM configuration words.
    const std::vector<int32_t> acm = Defaults("acm_1_1");
    // The 37 words are the 13 knots, 12 outputs and 12 slope words. They start at byte 1904 and
    // end at 1904 + 4 * 37 = 2052, which is where the inverse curve below begins.
    EXPECT_EQ(std::vector<int32_t>(acm.begin() + 1904 / 4, acm.begin() + 1904 / 4 + 37),
              std::vector<int32_t>(w.begin() + 2, w.begin() + 39));
    const std::vector<int32_t> decompand = Defaults("decompand_1_0");
    // Comparing whole vectors compares their lengths too. Bytes 2052 to 2200 are 37 words, so the
    // decompand payload must be 2 + 37 + 1 = 40 words long for this to hold.
    EXPECT_EQ(std::vector<int32_t>(acm.begin() + 2052 / 4, acm.begin() + 2200 / 4),
              std::vector<int32_t>(decompand.begin() + 2, decompand.end() - 1));
    EXPECT_EQ(acm[2196 / 4], 262144);
    EXPECT_EQ(acm[2200 / 4], 0);
}

TEST(DefaultImageValues, GammaCurvesAndGrids)
{
    const std::vector<int32_t> g = Defaults("gammatm_v3");
    EXPECT_EQ(g[120 / 4], 385);
    const int32_t *curve = &g[124 / 4];
    EXPECT_EQ(std::vector<int32_t>(curve, curve + 7), (std::vector<int32_t>{0, 207, 414, 620, 827, 1034, 1241}));
    EXPECT_EQ(curve[384], 32767);
    EXPECT_EQ(curve[385], 0);
    // Strictly rising over 385 entries: the last step compares entry 383 with entry 384, the 32767
    // checked above.
    for (int k = 0; k < 384; ++k)
    {
        ASSERT_LT(curve[k], curve[k + 1]) << k;
    }
    EXPECT_EQ(g[6316 / 4], 8192);
    // Byte 6316 is word 1579, and 1579 + 2048 = 3627 is the word just before byte 14512. The two
    // checks thus pin the first and the last word of a run of 2049.
    EXPECT_EQ(g[6316 / 4 + 2048], 8192);
    EXPECT_EQ(g[14512 / 4], 13);

    const std::vector<int32_t> glim = Defaults("glim_1_0");
    EXPECT_EQ(glim[100 / 4], 385);
    // The knot grid: steps of 16 to 2048, then of 32, 64, 128 and 256, 64 knots each.
    for (int k = 0; k < 384; ++k)
    {
        // Neighbouring segments agree where they meet: k = 128 gives 2048, k = 192 gives 4096, k =
        // 256 gives 8192 and k = 320 gives 16384 by either formula. The last knot, k = 383, is
        // 16384 + 256 * 63 = 32512.
        const int knot = k <= 128   ? 16 * k
                         : k <= 192 ? 2048 + 32 * (k - 128)
                         : k <= 256 ? 4096 + 64 * (k - 192)
                         : k <= 320 ? 8192 + 128 * (k - 256)
                                    : 16384 + 256 * (k - 320);
        ASSERT_EQ(glim[104 / 4 + k], knot) << k;
    }
    EXPECT_EQ(glim[104 / 4 + 383], 32512);
    // The count word says 385 but the grid fills 384 entries. The remaining one is 0 here, while
    // vyr_gammatm, which holds the same 384 knots, has 32767 in that place.
    EXPECT_EQ(glim[104 / 4 + 384], 0);
    EXPECT_EQ(glim[1644 / 4], 10);

    const std::vector<int32_t> gltm = Defaults("gltm_1_0");
    EXPECT_EQ(gltm[28 / 4], 8192);
    EXPECT_EQ(gltm[136 / 4], 385);
    const int32_t *table = &gltm[140 / 4];
    EXPECT_EQ(table[0], 46341);
    EXPECT_EQ(table[1], 46341);
    EXPECT_EQ(table[222], 256);
    // The table's 385 entries run from byte 140 to 140 + 4 * 385 = 1680. Entry 222 is the last
    // nonzero one, and the word checked after the loop is the first behind the table.
    for (int k = 223; k < 385; ++k)
    {
        ASSERT_EQ(table[k], 0) << k;
    }
    EXPECT_EQ(gltm[1680 / 4], 10);

    const std::vector<int32_t> vyr = Defaults("vyr_gammatm");
    EXPECT_EQ(vyr[84 / 4], 385);
    EXPECT_EQ(std::vector<int32_t>(vyr.begin() + 88 / 4, vyr.begin() + 88 / 4 + 384),
              std::vector<int32_t>(glim.begin() + 104 / 4, glim.begin() + 104 / 4 + 384));
    EXPECT_EQ(vyr[88 / 4 + 384], 32767);
    EXPECT_EQ(vyr[1644 / 4], 513);
}

struct Word
{
    const char *kernel;
    // In bytes from the start of the payload, and a multiple of 4, since the test divides it by 4
    // to get the word index.
    uint32_t offset;
    int32_t value;
};

TEST(DefaultImageValues, QuotedWords)
{
    // Offsets inside a table are written as the table's first byte plus 4 times the entry, so 24 +
    // 4 * 62 is byte 272, word 68. An offset written as N - 4 is the last word before byte N.
    // Several rows come in pairs, such as entries 113 and 114 of dpc_1_1, to pin where a table's
    // values stop.
    static const Word words[] = {
        {"b2i_ds_1_0_0", 24, 1023},
        {"b2i_ds_1_0_0", 28, 1007},
        {"b2i_ds_1_0_0", 24 + 4 * 62, 16},
        {"b2i_ds_1_0_0", 24 + 4 * 63, 0},
        {"b2i_ds_1_0_1", 540 + 4 * 62, 16},
        {"b2i_ds_1_0_0", 1056, 8191},
        {"cas_1_0", 1400, 4},
        {"dol_parser", 0, 86},
        {"dol_parser", 16, 2160},
        {"dpc_1_1", 1208 + 4 * 113, 86},
        {"dpc_1_1", 1208 + 4 * 114, 0},
        {"dpc_1_1", 5304, 1},
        {"dpc_1_1", 5304 + 4 * 113, 100},
        {"dpc_1_1", 5304 + 4 * 114, 0},
        {"dpc_1_1", 11920, 3120},
        {"dpc_1_3", 11920, 0},
        {"dpc_1_3", 12068, 1024},
        {"dpc_1_3", 12440, 1},
        {"gd_dpc_2_1", 256, 0},
        {"gd_dpc_2_1", 260, 128},
        {"gd_dpc_2_1", 264, 0},
        {"gd_dpc_2_1", 268, 30},
        {"gd_dpc_2_1", 3696, 1},
        {"linearization2_0_c", 516 + 4 * 59, -2185},
        {"linearization2_0_c", 516 + 4 * 60, -2183},
        {"linearization2_0_c", 516 + 4 * 64, 1},
        {"linearization2_0_c", 516 + 4 * 94, 16385},
        {"linearization2_0_c", 516 + 4 * 124, 32767},
        {"linearization2_0", 16964 - 4, 3},
        {"pixcomp_1_0", 76, 128},
        {"pixcomp_1_0", 80 + 4 * 3, 97},
        {"pixcomp_1_0", 80 + 4 * 127, 4095},
        {"tnr5_3", 2588 + 4 * 120, 127},
        {"tnr5_3", 4124 + 4 * 119, 3},
        {"tnr5_3", 4124 + 4 * 120, 0},
        {"tnr5_3", 5304, 6},
        {"tnr5_3_1", 5304, 4},
        {"vyr_norm_lin", 4 * 255, 128 * 255},
        {"vyr_norm_lin", 1024, 32767},
        {"vyr_norm_lin_c", 1028, 1},
        {"vyr_xnr4_m", 1068 + 8, 181},
        {"vyr_xnr4_mh", 1068 + 4 * 63, 32},
        {"vyr_xnr4_mh", 1580 + 4 * 24, 24},
        {"vyr_inputscalerv2", 3000, 1},
        {"vyr_dpc", 11524 + 12, 3120},
        {"hdr_sqrtcomp_3", 1548, 2147483647},
        {"rgb_ir_2_1", 0, 0},
        {"rgb_ir_2_1", 116 + 4 * 12, 2},
        {"rgb_ir_2_1", 3648, -4},
        {"rgb_ir_2_1", 3648 + 4 * 5, 4},
        {"rgb_ir_2_1", 4672, 10},
        {"rgb_ir_2_1", 4712, 100},
        {"rgb_ir_2_1", 5392 - 4, 103},
        {"rgb_ir_2_1", 6752 - 4, 93},
        {"rgb_ir_2_1_bbb", 116 + 4 * 4, 3},
        {"rgb_ir_2_1_bbb", 116 + 36 + 4, 2},
        {"rgb_ir_2_1_bbb", 3720, 100},
        {"dol_2_0", 176 + 4 * 12, 256},
        {"compression", 476 + 4 * 27, 20},
        {"vyr_pafstatistics", 44, -5},
    };
    for (const Word &w : words)
    {
        // The image is rendered afresh for each row, and a mismatch does not end the loop, so one
        // run reports all wrong words.
        EXPECT_EQ(Defaults(w.kernel)[w.offset / 4], w.value) << w.kernel << " at " << w.offset;
    }
}

// Twins: the byte ranges [first, last) where two images may differ; everywhere else they are equal.
struct Twins
{
    const char *a;
    const char *b;
    // Half-open byte ranges: {5304, 5308} is the single word 1326. The ka_pal_byte_range lists of
    // the image table instead include their last byte, so ranges cannot be carried over from one
    // form to the other unchanged.
    std::vector<std::pair<uint32_t, uint32_t>> differ;
};

TEST(DefaultImageValues, TwinsDifferOnlyWhereTheyShould)
{
    // An empty list claims that the two images are equal word for word. For tnr5_3 and tnr5_3_1
    // the one permitted word is the 6 against 4 found in QuotedWords.
    static const Twins twins[] = {
        {"tnr5_3", "tnr5_3_1", {{5304, 5308}}}, {"ofa_2_dp", "ofa_2_mp", {{48, 52}}},
        {"ofa_2_dp", "ofa_2_ppp", {}},          {"b2i_sie_1_0", "b2i_sie_1_1", {{24, 64}, {172, 180}}},
        {"bnlm_3_0", "bnlm_3_1", {}},           {"linearization2_0", "linearization2_0_c", {}},
        {"vyr_blc", "vyr_blc_c", {}},
    };
    for (const Twins &t : twins)
    {
        const std::vector<int32_t> a = Defaults(t.a), b = Defaults(t.b);
        ASSERT_EQ(a.size(), b.size()) << t.a;
        bool differs = false;
        for (uint32_t i = 0; i < a.size(); ++i)
        {
            bool may = false;
            for (const auto &[first, last] : t.differ)
            {
                // Ranges are in bytes and i counts words, so the word's first byte, 4 * i, is what
                // gets tested. Range ends therefore have to lie on word boundaries.
                may |= 4 * i >= first && 4 * i < last;
            }
            differs |= a[i] != b[i];
            EXPECT_TRUE(may || a[i] == b[i]) << t.a << " " << t.b << " at " << 4 * i;
        }
        // Keeps the lists from going stale: a pair with ranges must really differ somewhere, and a
        // pair without any must not. One difference is enough for a pair, so a range that no
        // longer matters beside another that does is not noticed.
        EXPECT_EQ(differs, !t.differ.empty()) << t.a << " " << t.b;
    }
    // The input scalers differ in size and in v2's trailing word only.
    const std::vector<int32_t> v1 = Defaults("vyr_inputscaler"), v2 = Defaults("vyr_inputscalerv2");
    // This form of std::equal reads as many words from v2 as v1 has, so v2 must be the longer
    // image.
    EXPECT_TRUE(std::equal(v1.begin(), v1.end(), v2.begin()));
    // BNLM 3.3 holds the BNLM 3.1 words, those from 660 on 256 bytes earlier.
    const std::vector<int32_t> b31 = Defaults("bnlm_3_1"), b33 = Defaults("bnlm_3_3");
    EXPECT_TRUE(std::equal(b31.begin(), b31.begin() + 148 / 4, b33.begin()));
    // Bytes 660 and 404 are the 256 bytes apart. What lies between byte 148 and these two offsets
    // is not compared.
    EXPECT_TRUE(std::equal(b31.begin() + 660 / 4, b31.end(), b33.begin() + 404 / 4));
    // rgb_ir_2_1_bbb: 9-word kernel blocks, the words behind them 1,024 bytes lower up to the pair {10, 256} and
    // its tables 992 bytes lower behind the eight inserted words.
    const std::vector<int32_t> rgb = Defaults("rgb_ir_2_1"), bbb = Defaults("rgb_ir_2_1_bbb");
    EXPECT_TRUE(std::equal(rgb.begin(), rgb.begin() + 116 / 4, bbb.begin()));
    // The run is 4680 - 1716 = 2964 bytes long, so in the bbb image it ends at 692 + 2964 = 3656,
    // exactly where the eight inserted words start. Those take 32 bytes, which turns the distance
    // of 1,024 into 992 for the rest.
    EXPECT_TRUE(std::equal(rgb.begin() + 1716 / 4, rgb.begin() + 4680 / 4, bbb.begin() + 692 / 4));
    EXPECT_EQ(std::vector<int32_t>(bbb.begin() + 3656 / 4, bbb.begin() + 3688 / 4),
              (std::vector<int32_t>{0, 0, 0, 3, 1, 0, 0, 2047}));
    EXPECT_TRUE(std::equal(rgb.begin() + 4680 / 4, rgb.end(), bbb.begin() + 3688 / 4));
    // The DPC 2 layouts hold one core, 268 bytes apart.
    const std::vector<int32_t> d20 = Defaults("dpc_2_0"), gd = Defaults("gd_dpc_2_1");
    // Word 0 of dpc_2_0 is compared with word 67 of gd_dpc_2_1, for 726 words.
    EXPECT_TRUE(std::equal(d20.begin(), d20.begin() + 2904 / 4, gd.begin() + 268 / 4));
}

// Small images told by their shape: how many trailing bytes are not written and how many words are not 0.
struct Shape
{
    const char *kernel;
    // Counted in bytes from the payload's end, and compared with the figure in the image table
    // rather than measured on a payload.
    uint32_t not_written;
    int nonzero;
};

TEST(DefaultImageValues, SmallImagesHaveTheirShape)
{
    // A row of 0 and 0, such as call_info, is an image written to its very end with zeros. A 4 in
    // the first column leaves the payload's last word untouched.
    static const Shape shapes[] = {
        {"vyr_convert16sto8u", 4, 0},
        {"vyr_cropstills", 4, 0},
        {"vyr_cropvideo", 4, 0},
        {"crop_sis", 4, 0},
        {"vyr_vcr", 4, 0},
        {"vyr_vcr2", 0, 1},
        {"vyr_vcsc", 4, 0},
        {"vyr_vcsc_video", 4, 0},
        {"decompression", 4, 0},
        {"call_info", 0, 0},
        {"debug_info", 0, 0},
        {"dma_cropper_ppp", 4, 0},
        {"vyr_acm", 4, 4},
        {"linearization2hdr", 4, 0},
        {"comp_spliter", 4, 1},
        {"vyr_rynr_splitter", 4, 1},
    };
    for (const Shape &shape : shapes)
    {
        const int32_t k = ka_pal_kernel_index(shape.kernel);
        ASSERT_GE(k, 0) << shape.kernel;
        const ka_pal_kernel_images &im = *ka_pal_get_kernel_images(static_cast<uint32_t>(k));
        ASSERT_NE(im.defaults, nullptr) << shape.kernel;
        EXPECT_EQ(im.defaults->not_written, shape.not_written) << shape.kernel;
        const std::vector<int32_t> w = Defaults(shape.kernel);
        // Defaults() starts from zeros, so words of the not-written tail count as zero words and
        // never add to the nonzero count.
        EXPECT_EQ(static_cast<int>(w.size() - std::count(w.begin(), w.end(), 0)), shape.nonzero) << shape.kernel;
    }
    EXPECT_EQ(Defaults("vyr_acm")[1896 / 4], 1);
    EXPECT_EQ(Defaults("vyr_vcr2")[0], 1);
    // DPC 1.3 extends DPC 1.1: the same words up to 11916, then its own tail.
    const std::vector<int32_t> d11 = Defaults("dpc_1_1"), d13 = Defaults("dpc_1_3");
    // Word 11920 / 4 = 2980 is the first left out. QuotedWords has it as 3120 in dpc_1_1 and 0 in
    // dpc_1_3.
    EXPECT_TRUE(std::equal(d11.begin(), d11.begin() + 11920 / 4, d13.begin()));
}

// The kernels' own records taken into the table, against the images they stand for.
TEST(DefaultImageValues, RecordsOfTheKernelsMatchTheirImages)
{
    std::vector<int32_t> ae = Defaults("aestatistics_2_1");
    for (int i = 0; i < 768; ++i)
    {
        ASSERT_EQ(ae[i], 1) << i;
    }
    EXPECT_EQ(std::vector<int32_t>(ae.begin() + 768, ae.begin() + 772), (std::vector<int32_t>{16, 16, 3, 3}));
    EXPECT_EQ(std::vector<int32_t>(ae.begin() + 776, ae.begin() + 779), (std::vector<int32_t>{127, 127, 1}));
    EXPECT_EQ(std::vector<int32_t>(ae.begin() + 795, ae.begin() + 803), std::vector<int32_t>(8, 7));
    // Equality with the 2.0 image carries the checks above over to it, and makes them comparable
    // with the 2.0 disabled setter tested next.
    EXPECT_EQ(ae, Defaults("aestatistics_2_0"));
    // With a pattern underneath, the zeros at words 0 and 795 are seen to be written, and word 803
    // is seen to be left alone.
    std::vector<int32_t> disabled(804, 0x5A5A5A5A);
    ka_pal_set_output_disabled_aestatistics_2_0(disabled.data());
    EXPECT_EQ(disabled[0], 0);
    EXPECT_EQ(disabled[768], 16);
    EXPECT_EQ(disabled[778], 1);
    EXPECT_EQ(disabled[795], 0);
    EXPECT_EQ(disabled[803], 0x5A5A5A5A);

    // The filter-response compute's fixed configuration shares the image's value and shift blocks; the rest of
    // it (filters, masks) is the compute's own and not part of the default image.
    const std::vector<int32_t> af = Defaults("af_awb_frstatistics_2_0");
    // The record is read as plain words, so both sides use the same byte offsets. The comparison
    // needs the compute's structure to keep these blocks at 72 to 136 and 152 to 184, as in the
    // payload.
    const auto *fixed = reinterpret_cast<const int32_t *>(&ka_pal_af_awb_frstatistics_2_0_fixed);
    EXPECT_TRUE(std::equal(af.begin() + 72 / 4, af.begin() + 136 / 4, fixed + 72 / 4));
    EXPECT_TRUE(std::equal(af.begin() + 152 / 4, af.begin() + 184 / 4, fixed + 152 / 4));
}

} // namespace
