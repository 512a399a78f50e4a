#include "psys_test_manifests.h"

#include "psys/psys_bytes.h"
#include "psys/psys_terminal.h"

#include <gtest/gtest.h>

using namespace psys_test;

namespace
{

template <typename T> T field(const void *record, size_t offset)
{
    return ka_qmz_bytes::load<T>(record, offset);
}

TEST(Terminal, InPlaceInitialisation)
{
    std::vector<uint8_t> memory(512, 0);
    auto *t = reinterpret_cast<ka_qmz_terminal *>(memory.data());

    EXPECT_EQ(ka_qmz_param_terminal_init(t, 64, 56, true), 0);
    EXPECT_EQ(ka_qmz_terminal_get_type(t), KA_QMZ_TERMINAL_TYPE_PARAM_CACHED_IN);
    EXPECT_EQ(field<int16_t>(t, 8), -64);
    EXPECT_EQ(ka_qmz_terminal_get_size(t), 56);
    EXPECT_EQ(field<uint16_t>(t, 32), 40);
    EXPECT_EQ(ka_qmz_param_terminal_init(nullptr, 0, 56, true), -14);
    EXPECT_EQ(ka_qmz_param_terminal_init(t, 32769, 56, true), -22);
    EXPECT_EQ(ka_qmz_param_terminal_init(t, 32768, 56, false), 0);
    EXPECT_EQ(ka_qmz_param_terminal_init(t, 0, 16, false), -22) << "smaller than the kind's fixed part";

    EXPECT_EQ(ka_qmz_program_terminal_init(t, 8, 200, 2, 3, 1), 0);
    EXPECT_EQ(field<uint16_t>(t, 34), 40);
    EXPECT_EQ(field<uint16_t>(t, 32), (3 * 2 * 3 + 5 + 1) * 8);

    EXPECT_EQ(ka_qmz_spatial_param_terminal_init(t, 8, 120, false, 3, 77), 0);
    EXPECT_EQ(ka_qmz_terminal_get_type(t), KA_QMZ_TERMINAL_TYPE_PARAM_SPATIAL_OUT);
    EXPECT_EQ(field<uint32_t>(t, 40), 77u);
    EXPECT_EQ(field<uint16_t>(t, 46), 48);
    EXPECT_EQ(field<uint16_t>(t, 44), (3 + 6) * 8);

    // Slice tables back to back after the fragment table.
    const uint32_t slices[] = {2, 1, 3};
    const uint32_t size = ka_qmz_sliced_param_terminal_compute_size(2, slices, 3);
    EXPECT_EQ(size, 40u + 8 * (3 + 2 * 6));
    EXPECT_EQ(ka_qmz_sliced_param_terminal_init(t, 8, static_cast<uint16_t>(size), true, 2, slices, 3, 5), 0);
    EXPECT_EQ(field<uint32_t>(t, 32), 5u);
    EXPECT_EQ(field<uint16_t>(t, 36), 40);
    const uint16_t tables[] = {64, 96, 112};
    for (uint32_t f = 0; f < 3; ++f)
    {
        const ka_qmz_sliced_fragment_entry *e = ka_qmz_sliced_param_terminal_get_fragment_entry(t, f);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->slice_table_offset, tables[f]);
        EXPECT_EQ(e->slice_count, slices[f]);
    }
    ka_qmz_param_section *last = ka_qmz_sliced_param_terminal_get_slice_entry(t, 2, 2, 1, 2);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(reinterpret_cast<uint8_t *>(last) - memory.data(), 112 + (2 * 2 + 1) * 8);
    EXPECT_EQ(ka_qmz_sliced_param_terminal_get_slice_entry(t, 2, 3, 0, 2), nullptr);
    EXPECT_EQ(ka_qmz_sliced_param_terminal_init(t, 8, static_cast<uint16_t>(size - 8), true, 2, slices, 3, 5), -22)
        << "slice tables that leave the given size";
    EXPECT_TRUE(ka_qmz_terminal_is_sliced_param(t));
    EXPECT_EQ(ka_qmz_terminal_set_buffer(t, 1), -1) << "sliced terminals carry no buffer";
    EXPECT_EQ(ka_qmz_terminal_get_buffer_index(t), -1);
}

TEST(Terminal, SlicedTerminalAgainstItsManifest)
{
    ka_qmz_manifest_description d = data_only();
    ka_qmz_manifest_builder_terminal sliced;
    sliced.type = KA_QMZ_TERMINAL_TYPE_PARAM_SLICED_OUT;
    sliced.wide_sections = {100, 50};
    d.terminals.push_back(sliced);
    std::vector<uint8_t> bytes = ka_qmz_manifest_build(d);
    const ka_qmz_terminal_manifest *m = ka_qmz_manifest_get_terminal_manifest(as_manifest(bytes), 2);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(ka_qmz_sliced_param_terminal_manifest_get_section_count(m), 2);

    // A light group of one sliced terminal with two fragments of one slice each.
    const uint32_t slices[] = {1, 1};
    const uint32_t terminal_size = ka_qmz_sliced_param_terminal_compute_size(2, slices, 2);
    const uint32_t header = ka_qmz_process_group_light_compute_size(1);
    EXPECT_EQ(header, 16u);
    std::vector<uint8_t> memory(header + terminal_size, 0);
    auto *light = reinterpret_cast<ka_qmz_process_group_light *>(memory.data());
    ASSERT_EQ(ka_qmz_process_group_light_init(light, header + terminal_size, 1), 0);
    *ka_qmz_process_group_light_get_terminal_offset(light, 0) = static_cast<uint16_t>(header);
    EXPECT_EQ(ka_qmz_process_group_light_get_terminal_offset(light, 1), nullptr);
    EXPECT_EQ(ka_qmz_process_group_light_init(nullptr, 0, 0), 14);

    // Fragment counts come from a full group's header; a zeroed one stands in for it.
    std::vector<uint8_t> group_memory(sizeof(ka_qmz_process_group) + terminal_size, 0);
    ka_qmz_bytes::store<uint16_t>(group_memory.data(), offsetof(ka_qmz_process_group, fragment_count), 2);
    auto *t = reinterpret_cast<ka_qmz_terminal *>(group_memory.data() + sizeof(ka_qmz_process_group));
    ASSERT_EQ(ka_qmz_sliced_param_terminal_init(t, sizeof(ka_qmz_process_group), static_cast<uint16_t>(terminal_size),
                                                false, 2, slices, 2, 0),
              0);
    ka_qmz_sliced_param_terminal_get_slice_entry(t, 1, 0, 0, 2)->memory_size = 100;
    ka_qmz_sliced_param_terminal_get_slice_entry(t, 1, 0, 1, 2)->memory_size = 50;
    EXPECT_TRUE(ka_qmz_terminal_matches_manifest(t, m));
    ka_qmz_sliced_param_terminal_get_slice_entry(t, 1, 0, 1, 2)->memory_size = 51;
    EXPECT_FALSE(ka_qmz_terminal_matches_manifest(t, m));
}

TEST(Terminal, SizeFunctionsAndNullDefaults)
{
    EXPECT_EQ(ka_qmz_param_terminal_compute_size(3), 64u);
    EXPECT_EQ(ka_qmz_param_out_terminal_compute_size(3, 2), 88u);
    EXPECT_EQ(ka_qmz_program_terminal_compute_size(2, 1, 2, 0), 40u + 8 * 13);
    EXPECT_EQ(ka_qmz_spatial_param_terminal_compute_size(2, 3), 48u + 32 + 24);
    EXPECT_EQ(ka_qmz_terminal_list_compute_size(0), 0u);
    EXPECT_EQ(ka_qmz_terminal_list_compute_size(3), 84u);
    EXPECT_EQ(ka_qmz_terminal_get_type(nullptr), 13u);
    EXPECT_EQ(ka_qmz_terminal_get_manifest_index(nullptr), 0xFFFF);
    EXPECT_EQ(ka_qmz_frame_get_state(nullptr), 5u);
    EXPECT_EQ(ka_qmz_frame_get_word(nullptr), 2u);
    EXPECT_EQ(ka_qmz_frame_get_buffer_index(nullptr), -1);
    EXPECT_EQ(ka_qmz_data_terminal_get_connection_type(nullptr), 3u);
    EXPECT_FALSE(ka_qmz_terminal_matches_manifest(nullptr, nullptr));
    uint16_t offset = 7;
    EXPECT_EQ(ka_qmz_program_terminal_get_descriptor_offset(nullptr, 0, 0, 0, &offset), -14);
    EXPECT_EQ(offset, 0);
    EXPECT_EQ(ka_qmz_terminal_create(nullptr, nullptr, nullptr, ka_qmz_kernel_bitmap{}), nullptr);
}

TEST(Terminal, StreamAndStateTerminalsFailTheManifestCheck)
{
    std::vector<uint8_t> memory(64, 0);
    auto *t = reinterpret_cast<ka_qmz_terminal *>(memory.data());
    ka_qmz_terminal_manifest m{};
    for (uint32_t type :
         {KA_QMZ_TERMINAL_TYPE_PARAM_STREAM, KA_QMZ_TERMINAL_TYPE_STATE_IN, KA_QMZ_TERMINAL_TYPE_STATE_OUT})
    {
        ka_qmz_terminal_set_type(t, type);
        EXPECT_FALSE(ka_qmz_terminal_matches_manifest(t, &m)) << type;
        EXPECT_EQ(ka_qmz_terminal_get_buffer_index(t), -1);
    }
    ka_qmz_terminal_set_type(t, KA_QMZ_TERMINAL_TYPE_PARAM_CACHED_IN);
    EXPECT_TRUE(ka_qmz_terminal_matches_manifest(t, &m));
    EXPECT_TRUE(ka_qmz_terminal_is_input(t));
}

} // namespace
