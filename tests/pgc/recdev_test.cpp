#include "pgc_fixture.h"

#include "pgc/program_control_init_recdev.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

using namespace pgc_test;

namespace
{

const uint32_t kIdentifiers[3] = {8, 9, 10};

struct config_case
{
    const char *name;
    std::vector<std::pair<uint32_t, uint32_t>> fields; // changes to the passing record
    uint32_t size;
    int32_t expected;
};

TEST(RecordConfiguredDevice, RecordChecks)
{
    const config_case cases[] = {
        {"passes", {}, 56, 0},
        {"f0 9 with f1 8", {{0, 9}}, 56, -1},
        {"f1 0 with f0 12", {{1, 0}, {0, 12}}, 56, 0},
        {"f1 equal to f0", {{1, 10}}, 56, 0},
        {"f1 8 with f0 12", {{0, 12}}, 56, 0},
        {"f1 9 with f0 10", {{1, 9}}, 56, -1},
        {"f0 13", {{0, 13}, {1, 0}}, 56, -1},
        {"f0 6", {{0, 6}, {1, 0}}, 56, -1},
        {"f5 3 with f2 1", {{5, 3}, {2, 1}}, 56, -1},
        {"f5 3 alone", {{5, 3}}, 56, 0},
        {"f5 2 with f2 and f3 2", {{2, 2}, {3, 2}}, 56, 0},
        {"f4 3", {{4, 3}}, 56, -1},
        {"f5 4", {{5, 4}}, 56, -1},
        {"f6 3", {{6, 3}}, 56, -1},
        {"f7 3", {{7, 3}}, 56, -1},
        {"f8 6", {{8, 6}}, 56, -1},
        {"f9 4", {{9, 4}}, 56, -1},
        {"f10 1900", {{10, 1900}}, 56, -1},
        {"f11 1080", {{11, 1080}}, 56, -1},
        {"52-byte record", {}, 52, -1},
    };
    for (const config_case &c : cases)
    {
        uint32_t record[14] = {10, 8, 0, 0, 0, 2, 0, 0, 7, 5, 1920, 1088, 0, 0};
        for (const auto &[field, value] : c.fields)
            record[field] = value;
        EXPECT_EQ(ka_qmz_program_control_init_validate_config(record, c.size), c.expected) << c.name;
    }
    EXPECT_EQ(ka_qmz_program_control_init_validate_config(nullptr, 56), -1);
}

TEST(RecordConfiguredDevice, PairTable)
{
    const uint16_t pairs[9] = {0, 256, 1, 257, 2, 258, 3, 259, 4};
    for (uint32_t k = 0; k < 9; ++k)
        EXPECT_EQ(ka_qmz_program_control_init_get_entry_pair(k), pairs[k]) << k;
    EXPECT_EQ(ka_qmz_program_control_init_get_entry_pair(9), 0);
}

class RecordConfiguredLayout : public testing::Test
{
  protected:
    explicit RecordConfiguredLayout(uint16_t capacity = 31, uint16_t controls = 20)
        : fixture_(group(capacity, controls))
    {
        desc = ka_qmz_program_control_init_get_process_desc(fixture_.control_terminal(), 0);
        ka_qmz_program_control_init_reset_sections(desc, 0);
    }
    static group_spec group(uint16_t capacity, uint16_t controls)
    {
        group_spec s;
        s.programs = {program_spec{capacity, controls}};
        return s;
    }
    ka_qmz_program_control_init_section_entry section(uint32_t i) const
    {
        return ka_qmz_program_control_init_read_section(ka_qmz_program_control_init_get_entry(desc, i));
    }
    ka_qmz_program_control_init_control_entry control(uint32_t i) const
    {
        return ka_qmz_program_control_init_read_control_entry(
            ka_qmz_program_control_init_process_get_control_entry(desc, i));
    }

    group_fixture fixture_;
    ka_qmz_program_control_init_process_desc *desc = nullptr;
};

TEST_F(RecordConfiguredLayout, SectionListOfEveryGroup)
{
    ASSERT_NE(desc, nullptr);
    ASSERT_EQ(ka_qmz_program_control_init_init_process_sections(desc, 1, 5, 8, 3, 3, 3, kIdentifiers, 3), 0);
    EXPECT_EQ(ka_qmz_program_control_init_process_get_filled(desc), 31);
    const uint32_t size = ka_qmz_program_control_init_get_payload_part_size(1, 8, 3, 3, 3);
    EXPECT_EQ(size, 2852u);
    EXPECT_EQ(ka_qmz_program_control_init_process_sections_total(desc), size);

    struct expected_section
    {
        uint32_t at;
        uint8_t kind, device, index, part;
        uint16_t size;
    };
    const expected_section rows[] = {
        {0, 3, 0, 0, 0, 8},    {1, 3, 0, 0, 1, 48},  {2, 3, 0, 0, 2, 64},   {6, 3, 0, 0, 6, 64},
        {7, 4, 0, 0, 7, 88},   {8, 4, 0, 0, 8, 8},   {9, 4, 0, 0, 9, 176},  {11, 4, 0, 0, 11, 176},
        {12, 16, 0, 8, 0, 4},  {14, 16, 0, 8, 2, 4}, {20, 16, 0, 10, 2, 4}, {21, 6, 1, 5, 0, 128},
        {22, 6, 1, 5, 1, 256}, {24, 6, 1, 5, 3, 32}, {25, 6, 1, 2, 8, 12},  {26, 6, 3, 3, 4, 192},
        {29, 6, 3, 3, 7, 192}, {30, 6, 3, 0, 8, 12},
    };
    for (const expected_section &r : rows)
    {
        const auto e = section(r.at);
        EXPECT_EQ(e.kind, r.kind) << r.at;
        EXPECT_EQ(e.device, r.device) << r.at;
        EXPECT_EQ(e.index, r.index) << r.at;
        EXPECT_EQ(e.part, r.part) << r.at;
        EXPECT_EQ(e.size, r.size) << r.at;
        EXPECT_EQ(e.mask, 7) << r.at;
        EXPECT_EQ(e.terminal_id, 0) << r.at;
    }

    uint32_t sections = 0, controls = 0;
    ASSERT_EQ(ka_qmz_program_control_init_device_entry_counts(&sections, &controls, 1, 8, 3, 3), 0);
    EXPECT_EQ(sections, 31u);
    EXPECT_EQ(controls, 20u);
    EXPECT_EQ(ka_qmz_program_control_init_device_entry_counts(nullptr, &controls, 1, 8, 3, 3), -1);
    EXPECT_EQ(ka_qmz_program_control_init_get_fixed_size_7() + ka_qmz_program_control_init_get_fixed_size_5() +
                  ka_qmz_program_control_init_get_fixed_size_10(0, 0) + 9,
              31u);
}

TEST_F(RecordConfiguredLayout, SharedGroupsAndRecordIndexes)
{
    ASSERT_EQ(ka_qmz_program_control_init_add_plane_control_sections(desc, 2, 3), 0);
    ASSERT_EQ(ka_qmz_program_control_init_add_bank_device_sections(desc, 1, 1, 0, 5, 3, 0, 3), 0);
    EXPECT_EQ(ka_qmz_program_control_init_process_sections_total(desc),
              624u + ka_qmz_program_control_init_bank_device_size(1, 5) +
                  ka_qmz_program_control_init_bank_device_size(3, 3));
    EXPECT_EQ(section(0).device, 2);
    EXPECT_EQ(section(0).part, 3);
    EXPECT_EQ(section(4).part, 7);
    EXPECT_EQ(section(9).index, 3) << "mode 1 gives the first record index 3";
    EXPECT_EQ(section(14).index, 1);
    EXPECT_EQ(ka_qmz_program_control_init_add_plane_control_sections(nullptr, 0, 7), 1);
    EXPECT_EQ(ka_qmz_program_control_init_add_bank_device_sections(nullptr, 0, 1, 0, 8, 3, 0, 3), 1);
}

TEST_F(RecordConfiguredLayout, ControlEntriesOfGroup189)
{
    ASSERT_EQ(ka_qmz_program_control_init_device_control_entries(desc, 1, 5, 8, 0, kIdentifiers, 3), 0);
    const std::array<uint8_t, 7> expected[] = {{6, 1, 5, 0, 0, 7, 0}, {6, 1, 5, 1, 1, 7, 0}, {6, 1, 6, 0, 2, 7, 0}};
    for (uint32_t i = 0; i < 3; ++i)
    {
        const auto e = control(i);
        EXPECT_EQ((std::array<uint8_t, 7>{e.kind, e.device, e.index, e.part, static_cast<uint8_t>(e.value), e.mask,
                                          e.terminal_id}),
                  expected[i])
            << i;
    }
    for (uint32_t i = 3; i < 8; ++i)
    {
        const auto e = control(i);
        uint8_t bytes[8];
        std::memcpy(bytes, &e, 8);
        for (uint8_t b : bytes)
            EXPECT_EQ(b, 0) << i;
    }
    for (uint32_t i = 0; i < 12; ++i)
    {
        const auto e = control(8 + i);
        EXPECT_EQ(e.kind, 16);
        EXPECT_EQ(e.index, kIdentifiers[i / 4]);
        EXPECT_EQ(e.part, 3 + i % 4);
        EXPECT_EQ(e.value, i / 4);
        EXPECT_EQ(e.mask, 7);
    }
}

TEST_F(RecordConfiguredLayout, ShortFirstBankWritesNoZeroEntries)
{
    ASSERT_EQ(ka_qmz_program_control_init_device_control_entries(desc, 1, 0, 2, 4, kIdentifiers, 3), 0);
    EXPECT_EQ(control(2).kind, 6);
    EXPECT_EQ(control(2).terminal_id, 4);
    EXPECT_EQ(control(3).kind, 16);
    EXPECT_EQ(control(3).index, 8);
    EXPECT_EQ(control(3).part, 3);
}

class SmallManifest : public RecordConfiguredLayout
{
  protected:
    SmallManifest() : RecordConfiguredLayout(30, 19)
    {
    }
};

TEST_F(SmallManifest, RefusesTheLayout)
{
    EXPECT_EQ(ka_qmz_program_control_init_init_process_sections(desc, 1, 0, 8, 3, 0, 3, kIdentifiers, 3), 1);
    EXPECT_EQ(ka_qmz_program_control_init_device_control_entries(desc, 1, 0, 8, 0, kIdentifiers, 3), 1);
    EXPECT_EQ(ka_qmz_program_control_init_init_process_sections(nullptr, 1, 0, 8, 3, 0, 3, kIdentifiers, 3), 1);
    EXPECT_EQ(ka_qmz_program_control_init_device_control_entries(nullptr, 1, 0, 8, 0, kIdentifiers, 3), 1);
}

} // namespace
