#include "psys_test_manifests.h"

#include "psys/psys_bytes.h"
#include "psys/psys_process_group.h"
#include "psys/psys_program_control_init.h"
#include "psys/psys_terminal.h"

#include <gtest/gtest.h>

using namespace psys_test;

namespace
{

// A stand-in encoder for program group 187: entry i of every process is 32 * (i + 1) bytes.
struct stand_in
{
    static inline uint32_t size_bias = 0;
    static inline uint32_t init_status = 0;
    static inline uint32_t failing_fragment = UINT32_MAX;
    static inline std::vector<std::pair<size_t, uint16_t>> calls;
    static inline const uint8_t *payload_base = nullptr;

    static uint32_t entries_size(ka_qmz_process_group *group)
    {
        ka_qmz_terminal *t = ka_qmz_process_group_find_terminal(group, KA_QMZ_TERMINAL_TYPE_PROGRAM_CONTROL_INIT);
        uint32_t total = 0;
        for (uint32_t k = 0; k < ka_qmz_process_group_get_process_count(group); ++k)
        {
            const int32_t index = ka_qmz_process_get_program_index(ka_qmz_process_group_get_process(group, k));
            const auto *desc = ka_qmz_program_control_init_get_process_desc(t, index);
            for (uint32_t i = 0; i < ka_qmz_program_control_init_process_get_entry_count(desc); ++i)
                total += 32 * (i + 1);
        }
        return total;
    }

    static uint32_t init_sections(ka_qmz_process_group *group, ka_qmz_terminal *terminal, uint32_t *total)
    {
        if (init_status != 0)
            return init_status;
        *total = 0;
        for (uint32_t k = 0; k < ka_qmz_process_group_get_process_count(group); ++k)
        {
            const int32_t index = ka_qmz_process_get_program_index(ka_qmz_process_group_get_process(group, k));
            auto *desc = ka_qmz_program_control_init_get_process_desc(terminal, index);
            ka_qmz_program_control_init_process_set_info(desc, static_cast<uint16_t>(0x100 + index), 2);
            for (uint32_t i = 0; i < ka_qmz_program_control_init_process_get_entry_count(desc); ++i)
            {
                ka_qmz_program_control_init_entry *entry = ka_qmz_program_control_init_get_entry(desc, i);
                entry->size = static_cast<uint16_t>(32 * (i + 1));
                entry->offset = static_cast<uint16_t>(*total);
                *total += entry->size;
            }
        }
        return 0;
    }

    static uint32_t get_size(ka_qmz_process_group *group, uint32_t *size)
    {
        *size = entries_size(group) + size_bias;
        return 0;
    }

    static uint32_t encode_fragment(ka_qmz_process_group *, const void *, void *payload, uint16_t fragment)
    {
        calls.emplace_back(static_cast<const uint8_t *>(payload) - payload_base, fragment);
        return fragment == failing_fragment ? 9 : 0;
    }
};

const ka_qmz_program_control_init_handler kTable[] = {
    {182, 0, nullptr, nullptr, nullptr},
    {187, 0, stand_in::init_sections, stand_in::encode_fragment, stand_in::get_size},
    {0, 0, nullptr, nullptr, nullptr},
};

class ProgramControlInit : public testing::Test
{
  protected:
    void SetUp() override
    {
        ka_qmz_program_control_init_set_handler_table(kTable, 3);
        stand_in::size_bias = 0;
        stand_in::init_status = 0;
        stand_in::failing_fragment = UINT32_MAX;
        stand_in::calls.clear();
    }
    void TearDown() override
    {
        ka_qmz_program_control_init_set_handler_table(nullptr, 0);
    }

    // full_group: programs' {entries, sections} are {2, 1}, {3, 2}, {1, 1}.
    void make(ka_qmz_kernel_bitmap enabled, uint16_t fragments, uint32_t id = 187)
    {
        ka_qmz_manifest_description d = full_group();
        d.program_group_id = id;
        manifest = ka_qmz_manifest_build(d);
        const uint32_t formats[7] = {};
        block.assign(40 + 24 * 3 + 32 * 7 + 24 * 3 * fragments, 0);
        auto *b = reinterpret_cast<ka_qmz_program_group_param *>(block.data());
        ka_qmz_program_group_param_init(b, 3, 7, fragments, formats);
        ka_qmz_program_group_param_set_kernel_bitmap(b, enabled);
        memory.assign(ka_qmz_process_group_compute_size(as_manifest(manifest), b), 0);
        group = ka_qmz_process_group_create(memory.data(), as_manifest(manifest), b);
        ASSERT_NE(group, nullptr);
        terminal = ka_qmz_process_group_find_terminal(group, KA_QMZ_TERMINAL_TYPE_PROGRAM_CONTROL_INIT);
        ASSERT_NE(terminal, nullptr);
    }

    uint32_t offset_in_terminal(const void *p) const
    {
        return static_cast<uint32_t>(static_cast<const uint8_t *>(p) - reinterpret_cast<const uint8_t *>(terminal));
    }

    std::vector<uint8_t> manifest, block, memory;
    ka_qmz_process_group *group = nullptr;
    ka_qmz_terminal *terminal = nullptr;
};

TEST_F(ProgramControlInit, LayoutOfTheDescriptorsAndLists)
{
    make(kernels({0, 1, 2, 3, 4}), 1);
    EXPECT_EQ(ka_qmz_terminal_get_size(terminal), 40 + 16 * 3 + 8 * (6 + 4));
    const ka_qmz_program_control_init_terminal header =
        ka_qmz_bytes::load<ka_qmz_program_control_init_terminal>(terminal, 0);
    EXPECT_EQ(header.process_desc_offset, 40);
    EXPECT_EQ(header.process_desc_count, 3);
    // Entry lists right after the three descriptors, section lists after all six entries.
    const uint32_t entries[] = {88, 104, 128}, sections[] = {136, 144, 160};
    for (uint32_t i = 0; i < 3; ++i)
    {
        auto *desc = ka_qmz_program_control_init_get_process_desc(terminal, i);
        ASSERT_NE(desc, nullptr);
        EXPECT_EQ(offset_in_terminal(desc), 40 + 16 * i);
        EXPECT_EQ(offset_in_terminal(ka_qmz_program_control_init_get_entry(desc, 0)), entries[i]) << i;
        EXPECT_EQ(offset_in_terminal(ka_qmz_program_control_init_process_get_section(desc, 0)), sections[i]) << i;
    }
    auto *desc1 = ka_qmz_program_control_init_get_process_desc(terminal, 1);
    EXPECT_EQ(ka_qmz_program_control_init_process_get_entry_count(desc1), 3);
    EXPECT_EQ(ka_qmz_program_control_init_process_get_section_count(desc1), 2);
    EXPECT_EQ(ka_qmz_program_control_init_get_entry(desc1, 3), nullptr);
    EXPECT_EQ(ka_qmz_program_control_init_process_get_section(desc1, 2), nullptr);
    EXPECT_EQ(ka_qmz_program_control_init_get_process_desc(terminal, 3), nullptr);
}

// A descriptor whose entry or section list would run past the terminal is not handed out: the entry and section
// getters index from the descriptor alone. The last list may end on the terminal's last byte.
TEST_F(ProgramControlInit, DescriptorsWhoseListsLeaveTheTerminalAreRefused)
{
    using D = ka_qmz_program_control_init_process_desc;
    make(kernels({0, 1, 2, 3, 4}), 1);
    auto *last = ka_qmz_program_control_init_get_process_desc(terminal, 2);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(offset_in_terminal(ka_qmz_program_control_init_process_get_section(last, 0)) + 8,
              ka_qmz_terminal_get_size(terminal));
    const uint16_t sections = KA_QMZ_LOAD(uint16_t, last, D, section_count);
    KA_QMZ_STORE(uint16_t, last, D, section_count, sections + 1);
    EXPECT_EQ(ka_qmz_program_control_init_get_process_desc(terminal, 2), nullptr) << "one section past the end";
    KA_QMZ_STORE(uint16_t, last, D, section_count, sections);
    KA_QMZ_STORE(uint16_t, last, D, entry_offset, 0xFFF0);
    EXPECT_EQ(ka_qmz_program_control_init_get_process_desc(terminal, 2), nullptr) << "entries far past the end";
    EXPECT_NE(ka_qmz_program_control_init_get_process_desc(terminal, 1), nullptr);
}

TEST_F(ProgramControlInit, ProgramsNotEnabledKeepEmptyDescriptors)
{
    // Program 1 (kernels 2, 3) is off: its descriptor is empty, program 2's list follows program 0's.
    make(kernels({0, 1, 4}), 1);
    EXPECT_EQ(ka_qmz_terminal_get_size(terminal), 40 + 16 * 3 + 8 * (3 + 2));
    auto *off = ka_qmz_program_control_init_get_process_desc(terminal, 1);
    EXPECT_EQ(ka_qmz_program_control_init_process_get_entry_count(off), 0);
    EXPECT_EQ(ka_qmz_program_control_init_get_entry(off, 0), nullptr);
    EXPECT_EQ(ka_qmz_bytes::load<uint64_t>(off, 0), 0u);
    auto *last = ka_qmz_program_control_init_get_process_desc(terminal, 2);
    EXPECT_EQ(offset_in_terminal(ka_qmz_program_control_init_get_entry(last, 0)), 88u + 16);
    EXPECT_EQ(offset_in_terminal(ka_qmz_program_control_init_process_get_section(last, 0)), 88u + 24 + 8);
    EXPECT_EQ(ka_qmz_process_get_program_index(ka_qmz_process_group_get_process(group, 1)), 2)
        << "the program index still addresses descriptor 2";
}

TEST_F(ProgramControlInit, SetupSizeAndEncodingWithAStandInHandler)
{
    make(kernels({0, 1, 2, 3, 4}), 3);
    ASSERT_EQ(ka_qmz_program_control_init_setup(group, terminal), 0);
    // Entries 32, 64 | 32, 64, 96 | 32.
    const uint32_t fragment_size = 320;
    EXPECT_EQ(
        ka_qmz_bytes::load<uint32_t>(terminal, offsetof(ka_qmz_program_control_init_terminal, fragment_payload_size)),
        fragment_size);
    auto *desc2 = ka_qmz_program_control_init_get_process_desc(terminal, 2);
    EXPECT_EQ(ka_qmz_program_control_init_process_get_info(desc2), 0x102);
    EXPECT_EQ(ka_qmz_program_control_init_process_get_info_byte(desc2), 2);

    uint32_t size = 0;
    EXPECT_EQ(ka_qmz_program_control_init_payload_size(group, &size), 0);
    EXPECT_EQ(size, 3 * fragment_size);

    std::vector<uint8_t> payload(size);
    stand_in::payload_base = payload.data();
    stand_in::failing_fragment = 1;
    EXPECT_EQ(ka_qmz_program_control_init_encode_fragments(group, nullptr, payload.data()), 9);
    const std::vector<std::pair<size_t, uint16_t>> expected = {{0, 0}, {320, 1}, {640, 2}};
    EXPECT_EQ(stand_in::calls, expected) << "every fragment is encoded, the first failure reported";
}

TEST_F(ProgramControlInit, SetupFailures)
{
    make(kernels({0, 1, 2, 3, 4}), 1);
    stand_in::size_bias = 4;
    EXPECT_EQ(ka_qmz_program_control_init_setup(group, terminal), 1);
    EXPECT_EQ(ka_qmz_bytes::load<uint32_t>(terminal, 32), 324u) << "the size is written before the check";
    stand_in::size_bias = 0;
    stand_in::init_status = 7;
    EXPECT_EQ(ka_qmz_program_control_init_setup(group, terminal), 7);
    EXPECT_EQ(ka_qmz_program_control_init_setup(nullptr, terminal), 1);
    EXPECT_EQ(ka_qmz_program_control_init_setup(group, nullptr), 1);
}

TEST_F(ProgramControlInit, GroupsWithoutAHandler)
{
    const uint8_t payload[8] = {};
    for (uint32_t id : {198u, 182u})
    {
        SCOPED_TRACE(id);
        make(kernels({0, 1, 2, 3, 4}), 2, id);
        uint32_t size = 99;
        EXPECT_EQ(ka_qmz_program_control_init_setup(group, terminal), 1);
        EXPECT_EQ(ka_qmz_program_control_init_payload_size(group, &size), 1);
        EXPECT_EQ(size, 99u);
        EXPECT_EQ(ka_qmz_program_control_init_encode_fragments(group, nullptr, const_cast<uint8_t *>(payload)), 1);
    }
    EXPECT_EQ(ka_qmz_program_control_init_find_handler(0), nullptr);
    EXPECT_NE(ka_qmz_program_control_init_find_handler(187), nullptr);
    ka_qmz_program_control_init_set_handler_table(kTable, 1);
    EXPECT_EQ(ka_qmz_program_control_init_find_handler(187), nullptr) << "the count bounds the search";
}

TEST_F(ProgramControlInit, EncodingNeedsFragmentsAndTheTerminal)
{
    make(kernels({0, 1, 2, 3, 4}), 0);
    uint8_t payload[8] = {};
    EXPECT_EQ(ka_qmz_program_control_init_encode_fragments(group, nullptr, payload), 1);
    EXPECT_TRUE(stand_in::calls.empty());
    EXPECT_EQ(ka_qmz_program_control_init_encode_fragments(nullptr, nullptr, payload), 1);
}

TEST(ProgramControlInitSize, ComputedFromTheManifest)
{
    std::vector<uint8_t> bytes = ka_qmz_manifest_build(full_group());
    const ka_qmz_program_group_manifest *m = as_manifest(bytes);
    const ka_qmz_terminal_manifest *t = ka_qmz_manifest_get_terminal_manifest(m, 6);
    EXPECT_EQ(ka_qmz_program_control_init_compute_size(t, m, kernels({0, 1, 2, 3, 4})), 40u + 48 + 80);
    EXPECT_EQ(ka_qmz_program_control_init_compute_size(t, m, kernels({4})), 40u + 48 + 16);
    EXPECT_EQ(ka_qmz_program_control_init_compute_size(t, nullptr, kernels({4})), 0u);
    EXPECT_EQ(ka_qmz_program_control_init_fill(nullptr, t, m, kernels({4})), -1);
}

} // namespace

namespace
{

// The record names the section list "entries" and the control list "sections"; the encoders' accessors read the
// same bytes under their own names.
TEST(ProgramControlInitAccessors, EncoderNamesReadTheDescriptorOffsets)
{
    alignas(8) uint8_t terminal[40 + 16 + 8 * 4] = {};
    auto *desc = reinterpret_cast<ka_qmz_program_control_init_process_desc *>(terminal + 40);
    ka_qmz_bytes::store<uint16_t>(desc, 0, 3);       // section capacity
    ka_qmz_bytes::store<uint16_t>(desc, 2, 16);      // section entry 0, from the descriptor
    ka_qmz_bytes::store<uint16_t>(desc, 4, 1);       // control-entry count
    ka_qmz_bytes::store<uint16_t>(desc, 6, 40);      // control entry 0
    ka_qmz_bytes::store<uint16_t>(desc, 14, 0x1234); // payload base offset
    const uint8_t *base = reinterpret_cast<const uint8_t *>(desc);
    EXPECT_EQ(ka_qmz_program_control_init_process_get_capacity(desc), 3);
    EXPECT_EQ(ka_qmz_program_control_init_process_get_control_count(desc), 1);
    EXPECT_EQ(ka_qmz_program_control_init_process_get_base_offset(desc), 0x1234);
    EXPECT_EQ(reinterpret_cast<const uint8_t *>(ka_qmz_program_control_init_get_entry(desc, 2)), base + 16 + 16);
    EXPECT_EQ(ka_qmz_program_control_init_get_entry(desc, 3), nullptr);
    EXPECT_EQ(reinterpret_cast<const uint8_t *>(ka_qmz_program_control_init_process_get_control_entry(desc, 0)),
              base + 40);
    EXPECT_EQ(ka_qmz_program_control_init_process_get_control_entry(desc, 1), nullptr);
    EXPECT_EQ(ka_qmz_program_control_init_process_get_capacity(nullptr), 0);
    EXPECT_EQ(ka_qmz_program_control_init_process_get_control_entry(nullptr, 0), nullptr);
}

TEST(ProgramControlInitAccessors, DataTerminalFragmentRecords)
{
    ka_qmz_manifest_description d = full_group();
    std::vector<uint8_t> manifest = ka_qmz_manifest_build(d);
    const uint32_t formats[7] = {};
    std::vector<uint8_t> block(ka_qmz_program_group_param_get_size(3, 7, 2), 0);
    auto *b = reinterpret_cast<ka_qmz_program_group_param *>(block.data());
    ka_qmz_program_group_param_init(b, 3, 7, 2, formats);
    ka_qmz_program_group_param_set_kernel_bitmap(b, kernels({0, 1, 2, 3, 4}));
    std::vector<uint8_t> memory(ka_qmz_process_group_compute_size(as_manifest(manifest), b), 0);
    ka_qmz_process_group *group = ka_qmz_process_group_create(memory.data(), as_manifest(manifest), b);
    ASSERT_NE(group, nullptr);
    ka_qmz_terminal *data = ka_qmz_process_group_find_terminal(group, KA_QMZ_TERMINAL_TYPE_DATA_IN);
    const auto *t = reinterpret_cast<const uint8_t *>(data);
    // Terminal start + the u16 at 136 + 16 x fragment, below the group's fragment count.
    const uint16_t records = ka_qmz_bytes::load<uint16_t>(data, 136);
    EXPECT_EQ(reinterpret_cast<const uint8_t *>(ka_qmz_data_terminal_get_fragment(data, 1)), t + records + 16);
    EXPECT_EQ(ka_qmz_data_terminal_get_fragment(data, 2), nullptr);
    EXPECT_EQ(ka_qmz_data_terminal_get_fragment(
                  ka_qmz_process_group_find_terminal(group, KA_QMZ_TERMINAL_TYPE_PROGRAM_CONTROL_INIT), 0),
              nullptr);
}

} // namespace
