// The DPCM codec records and the grid-based optical-black words.
#include "graph/gqmz_rundesc.h"
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_kernels.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{

// The index counts 32-bit words, not bytes: word 33 is bytes 132 to 135. Copying avoids casting a
// byte pointer to a wider type. Nothing checks the range, so 4 * i + 4 must not exceed the buffer
// size.
uint32_t Word(const std::vector<uint8_t> &b, size_t i)
{
    uint32_t w;
    std::memcpy(&w, b.data() + 4 * i, 4);
    return w;
}

TEST(VyrDpcm, TableAndBypass)
{
    ka_pal_vyr_dpcm_decode_input dec{};
    ka_pal_vyr_dpcm_encode_input enc{};
    ka_isp_vyr_run_kernels rk{};
    struct
    {
        bool with_rk;
        int32_t enable, bypass;
        uint32_t expected;
    } const cases[] = {{false, 0, 0, 0}, {false, 0, 1, 1}, {true, 1, 0, 0}, {true, 1, 1, 1}, {true, 0, 0, 1}};
    // Without a run kernel, word 1 is the tuned bypass itself. With one, a zero enable forces it
    // to 1 even when the tuning asks for 0, as in the last row.
    for (const auto &c : cases)
    {
        // The two fills differ in every bit, so a byte that both kernels leave unwritten within
        // the compared 132 bytes (words 0 to 32) makes the memcmp fail.
        std::vector<uint8_t> a(136, 0xA5), b(136, 0x5A);
        rk.enable = c.enable;
        dec.bypass = enc.bypass = c.bypass;
        EXPECT_EQ(ka_pal_compute_vyr_dpcm_decode(c.with_rk ? &rk : nullptr, &dec, a.data()), 0);
        EXPECT_EQ(ka_pal_compute_vyr_dpcm_encode(c.with_rk ? &rk : nullptr, &enc, b.data()), 0);
        EXPECT_EQ(Word(a, 1), c.expected) << c.with_rk << c.enable << c.bypass;
        EXPECT_EQ(Word(a, 0), 10u);
        EXPECT_EQ(Word(a, 2), 0u);
        EXPECT_EQ(Word(a, 3), 96u);
        EXPECT_EQ(Word(a, 12), 344u);
        EXPECT_EQ(Word(a, 31), 64u);
        EXPECT_EQ(Word(a, 32), 2u);
        EXPECT_EQ(Word(a, 33), 0xA5A5A5A5u); // padding not written
        // Byte-identical but for the padding.
        EXPECT_EQ(std::memcmp(a.data(), b.data(), 132), 0);
    }
    EXPECT_EQ(ka_pal_compute_vyr_dpcm_decode(nullptr, nullptr, nullptr), 0);
}

TEST(VyrGridBaseOb, SixWordsGridUntouched)
{
    using Entry = int32_t (*)(const ka_isp_vyr_run_kernels *, const ka_pal_black_level_input *, void *);
    const Entry entries[] = {ka_pal_compute_vyr_gridbaseob, ka_pal_compute_vyr_gridbaseob_b,
                             ka_pal_compute_vyr_gridbaseob_c};
    ka_isp_vyr_run_kernels rk{};
    rk.enable = 0;
    for (Entry entry : entries)
    {
        // 262176 bytes are 65544 words: three at the front, 65538 grid words from 3 to 65540, and
        // three at the back. A new buffer for each entry keeps one variant's writes from passing
        // for another's.
        std::vector<uint8_t> record(262176, 0x77);
        EXPECT_EQ(entry(&rk, nullptr, record.data()), 0);
        EXPECT_EQ(Word(record, 0), 1u);
        EXPECT_EQ(Word(record, 1), 3u);
        EXPECT_EQ(Word(record, 2), 3u);
        EXPECT_EQ(Word(record, 3), 0x77777777u);
        EXPECT_EQ(Word(record, 65540), 0x77777777u);
        EXPECT_EQ(Word(record, 65541), 34u);
        EXPECT_EQ(Word(record, 65542), 26u);
        EXPECT_EQ(Word(record, 65543), 1u);
        EXPECT_EQ(entry(nullptr, nullptr, nullptr), 0);
    }
}

} // namespace

namespace
{

TEST(VyrCscYuv2Rgb, FixedConversion)
{
    std::vector<uint8_t> record(56, 0xA5);
    ASSERT_EQ(ka_pal_compute_vyr_csc_yuv2rgb(nullptr, nullptr, record.data()), 0);
    // Read as signed because the expected words -391 and -813 are negative. The kernel writes 13
    // words and the 14th is padding.
    std::vector<int32_t> words(14);
    std::memcpy(words.data(), record.data(), 56);
    EXPECT_EQ(std::vector<int32_t>(words.begin(), words.begin() + 13),
              (std::vector<int32_t>{10, 16, 128, 128, 1164, 0, 1596, 1164, -391, -813, 1164, 2017, 0}));
    EXPECT_EQ(static_cast<uint32_t>(words[13]), 0xA5A5A5A5u); // padding
    // A null record is an error here, while the decode and grid entries above return 0 for it.
    EXPECT_EQ(ka_pal_compute_vyr_csc_yuv2rgb(nullptr, nullptr, nullptr), -1);
}

} // namespace
