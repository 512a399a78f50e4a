#include "pgc/program_control_init_user_params.h"

#include "psys/psys_bytes.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

// Kernels 7 {48, 12}, 3 {20}; three fragments: stride align8(80) = 80.
class UserParams : public testing::Test
{
  protected:
    void SetUp() override
    {
        block.assign(ka_qmz_program_control_init_user_params_size_of(kernels, 2), 0xCC);
        ASSERT_EQ(block.size(), 24u + 16 + 24);
        ASSERT_EQ(ka_qmz_program_control_init_user_params_build(block.data(), block.size(), kernels, 2, 3), 0);
        data.assign(ka_qmz_program_control_init_user_params_data_size(kernels, 2, 3), 0);
        ASSERT_EQ(data.size(), 240u);
        ASSERT_EQ(ka_qmz_program_control_init_user_params_set_data(block.data(), data.data(), data.size()), 0);
    }

    const uint32_t sizes7[2] = {48, 12};
    const uint32_t sizes3[1] = {20};
    const ka_qmz_program_control_init_user_kernel_desc kernels[2] = {{7, 2, sizes7}, {3, 1, sizes3}};
    std::vector<uint8_t> block, data;
};

TEST_F(UserParams, BuilderLaysOutTheTables)
{
    const auto header = ka_qmz_bytes::load<ka_qmz_program_control_init_user_params>(block.data(), 0);
    EXPECT_EQ(header.kernel_table_offset, 24);
    EXPECT_EQ(header.kernel_count, 2);
    EXPECT_EQ(header.fragment_count, 3);
    EXPECT_EQ(header.fragment_stride, 80);
    EXPECT_EQ(header.data_size, 240u);
    EXPECT_EQ(ka_qmz_program_control_init_user_params_size(
                  reinterpret_cast<const ka_qmz_program_control_init_user_params *>(block.data())),
              64u);
    const auto *k1 = ka_qmz_program_control_init_user_params_kernel(block.data(), 1);
    ASSERT_NE(k1, nullptr);
    EXPECT_EQ(ka_qmz_bytes::load<uint32_t>(k1, 0), 3u);
    const auto *s = ka_qmz_program_control_init_user_params_section(k1, 0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(ka_qmz_bytes::load<uint32_t>(s, 0), 60u) << "sections take the running offset";
    EXPECT_EQ(ka_qmz_bytes::load<uint32_t>(s, 4), 20u);
    EXPECT_EQ(ka_qmz_program_control_init_user_params_kernel(block.data(), 2), nullptr);
    EXPECT_EQ(ka_qmz_program_control_init_user_params_section(k1, 1), nullptr);
}

TEST_F(UserParams, FindEntryByKeySectionAndFragment)
{
    uint32_t size = 0;
    const void *r = ka_qmz_program_control_init_find_entry(block.data(), 7, 1, 2, &size);
    EXPECT_EQ(r, data.data() + 2 * 80 + 48);
    EXPECT_EQ(size, 12u);
    EXPECT_EQ(ka_qmz_program_control_init_find_entry(block.data(), 3, 0, 0, &size), data.data() + 60);
    EXPECT_EQ(ka_qmz_program_control_init_user_params_record(block.data(), 1, 0, 1, &size), data.data() + 80 + 60);

    uint32_t *words = reinterpret_cast<uint32_t *>(data.data() + 80);
    words[0] = 0x10000 | 640;
    words[1] = 360;
    uint16_t w = 0, h = 0;
    EXPECT_EQ(ka_qmz_program_control_init_get_fragment_dims(&w, &h, block.data(), 7, 0, 1), 0);
    EXPECT_EQ(w, 640) << "low 16 bits";
    EXPECT_EQ(h, 360);
    w = h = 9;
    EXPECT_EQ(ka_qmz_program_control_init_get_fragment_dims(&w, &h, block.data(), 7, 0, 0), 1) << "zero width";
    EXPECT_EQ(w, 9);

    // Width and height are two words: a 4-byte record cannot hold them.
    const uint32_t short_sizes[1] = {4};
    const ka_qmz_program_control_init_user_kernel_desc narrow[1] = {{2, 1, short_sizes}};
    std::vector<uint8_t> b(ka_qmz_program_control_init_user_params_size_of(narrow, 1));
    std::vector<uint8_t> d(16, 0x11);
    ASSERT_EQ(ka_qmz_program_control_init_user_params_build(b.data(), b.size(), narrow, 1, 1), 0);
    ASSERT_EQ(ka_qmz_program_control_init_user_params_set_data(b.data(), d.data(), d.size()), 0);
    EXPECT_EQ(ka_qmz_program_control_init_get_fragment_dims(&w, &h, b.data(), 2, 0, 0), 1);
    EXPECT_EQ(w, 9);
}

TEST_F(UserParams, MissingRecordsAreNotFound)
{
    struct row
    {
        const char *what;
        uint32_t key, section, fragment;
    };
    for (const row &r : {row{"unknown key", 5, 0, 0}, row{"section past the kernel's", 3, 1, 0},
                         row{"fragment equal to the block's count", 7, 0, 3}})
    {
        SCOPED_TRACE(r.what);
        uint32_t size = 99;
        EXPECT_EQ(ka_qmz_program_control_init_find_entry(block.data(), r.key, r.section, r.fragment, &size), nullptr);
        EXPECT_EQ(size, 99u);
    }
    uint32_t size = 99;
    EXPECT_EQ(ka_qmz_program_control_init_find_entry(nullptr, 7, 0, 0, &size), nullptr);

    // A record the writer placed past its data area.
    auto *last = const_cast<ka_qmz_program_control_init_user_section *>(ka_qmz_program_control_init_user_params_section(
        ka_qmz_program_control_init_user_params_kernel(block.data(), 1), 0));
    ka_qmz_bytes::store<uint32_t>(last, 0, 75);
    EXPECT_NE(ka_qmz_program_control_init_find_entry(block.data(), 3, 0, 1, &size), nullptr);
    EXPECT_EQ(ka_qmz_program_control_init_find_entry(block.data(), 3, 0, 2, &size), nullptr);
    ka_qmz_bytes::store<uint32_t>(last, 4, 0xFFFFFFF0u);
    EXPECT_EQ(ka_qmz_program_control_init_find_entry(block.data(), 3, 0, 0, &size), nullptr);

    // No data area.
    auto header = ka_qmz_bytes::load<ka_qmz_program_control_init_user_params>(block.data(), 0);
    header.data = 0;
    ka_qmz_bytes::store(block.data(), 0, header);
    EXPECT_EQ(ka_qmz_program_control_init_find_entry(block.data(), 7, 0, 0, &size), nullptr);
}

TEST_F(UserParams, FirstKernelWithTheKeyWins)
{
    const uint32_t one[1] = {8};
    const ka_qmz_program_control_init_user_kernel_desc twice[2] = {{4, 1, one}, {4, 1, one}};
    std::vector<uint8_t> b(ka_qmz_program_control_init_user_params_size_of(twice, 2));
    std::vector<uint8_t> d(ka_qmz_program_control_init_user_params_data_size(twice, 2, 1));
    ASSERT_EQ(ka_qmz_program_control_init_user_params_build(b.data(), b.size(), twice, 2, 1), 0);
    ASSERT_EQ(ka_qmz_program_control_init_user_params_set_data(b.data(), d.data(), d.size()), 0);
    uint32_t size = 0;
    EXPECT_EQ(ka_qmz_program_control_init_find_entry(b.data(), 4, 0, 0, &size), d.data());
}

TEST_F(UserParams, BuilderRefusals)
{
    std::vector<uint8_t> small(40);
    EXPECT_EQ(ka_qmz_program_control_init_user_params_build(small.data(), small.size(), kernels, 2, 3), 1);
    const uint32_t huge[2] = {40000, 40000};
    const ka_qmz_program_control_init_user_kernel_desc wide[1] = {{1, 2, huge}};
    std::vector<uint8_t> b(64);
    EXPECT_EQ(ka_qmz_program_control_init_user_params_build(b.data(), b.size(), wide, 1, 1), 1)
        << "the fragment stride is 16 bits";
    EXPECT_EQ(ka_qmz_program_control_init_user_params_data_size(wide, 1, 1), 0u);
    const ka_qmz_program_control_init_user_kernel_desc no_sizes[1] = {{1, 2, nullptr}};
    EXPECT_EQ(ka_qmz_program_control_init_user_params_build(b.data(), b.size(), no_sizes, 1, 1), 1);
    EXPECT_EQ(ka_qmz_program_control_init_user_params_set_data(block.data(), data.data(), 239), 1);
}

TEST(FragmentRecord, CopiesTenFieldsInTheirOrder)
{
    uint32_t record[12];
    for (uint32_t i = 0; i < 12; ++i)
        record[i] = 0xABCD0000u | (i * 11);
    uint16_t out[10] = {};
    ASSERT_EQ(ka_qmz_program_control_init_copy_fragment_record(record, sizeof(record), out, 12345), 0);
    const uint16_t expected[10] = {88, 99, 110, 121, 44, 55, 22, 33, 0, 11};
    for (uint32_t i = 0; i < 10; ++i)
        EXPECT_EQ(out[i], expected[i]) << i;
    uint16_t kept[10] = {1};
    EXPECT_EQ(ka_qmz_program_control_init_copy_fragment_record(record, 44, kept, 0), 1) << "field 11 is past it";
    EXPECT_EQ(kept[0], 1);
    EXPECT_EQ(ka_qmz_program_control_init_copy_fragment_record(nullptr, 48, kept, 0), 1);
}

} // namespace
