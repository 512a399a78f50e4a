#include "psys/psys_process_group.h"
#include "psys/psys_resource_model.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

TEST(ResourceModel, CellTables)
{
    const std::pair<uint32_t, uint8_t> types[] = {{0, 0},  {1, 2},  {5, 3},  {6, 5},  {8, 5}, {12, 3},
                                                  {13, 4}, {26, 4}, {27, 6}, {28, 7}, {29, 8}};
    for (const auto &[cell, type] : types)
        EXPECT_EQ(ka_qmz_cell_get_type(cell), type) << cell;
    EXPECT_EQ(ka_qmz_cell_get_type_value(1), 4);
    EXPECT_EQ(ka_qmz_cell_get_type_value(0), 2);
    EXPECT_EQ(ka_qmz_cell_get_type_value(29), 0);

    // Cell 28 is of type 7: memory kind 0 in every slot while it holds memory types 1, 2 and none.
    for (uint32_t slot = 0; slot < 7; ++slot)
        EXPECT_EQ(ka_qmz_cell_get_memory_kind(28, slot), 0) << slot;
    EXPECT_EQ(ka_qmz_cell_get_memory_type(28, 0), 1);
    EXPECT_EQ(ka_qmz_cell_get_memory_type(28, 1), 2);
    EXPECT_EQ(ka_qmz_cell_get_memory_type(28, 2), KA_QMZ_MEMORY_TYPE_NONE);
    EXPECT_EQ(ka_qmz_cell_get_memory_type(2, 6), 9);
    EXPECT_EQ(ka_qmz_cell_get_memory_type(2, 7), KA_QMZ_MEMORY_TYPE_NONE);
    EXPECT_EQ(ka_qmz_cell_get_memory_type(30, 0), KA_QMZ_MEMORY_TYPE_NONE);
    EXPECT_EQ(ka_qmz_cell_type_get_memory_kind(1, 6), 6);
    EXPECT_EQ(ka_qmz_cell_type_get_memory_kind(0, 3), 3);
    EXPECT_EQ(ka_qmz_cell_type_get_memory_kind(8, 0), KA_QMZ_MEMORY_KIND_NONE);

    EXPECT_TRUE(ka_qmz_cell_has_memory_type(2, 8));
    EXPECT_FALSE(ka_qmz_cell_has_memory_type(3, 8));
    EXPECT_FALSE(ka_qmz_cell_has_memory_type(0, 10)) << "none never matches";
    EXPECT_TRUE(ka_qmz_cell_is_of_type(27, 6));
    EXPECT_FALSE(ka_qmz_cell_is_of_type(29, 8)) << "type 8 never matches";
    EXPECT_TRUE(ka_qmz_cell_slot_is_of_kind(0, 3, 3));
    EXPECT_FALSE(ka_qmz_cell_slot_is_of_kind(0, 0, 7)) << "kind 7 never matches";
}

TEST(ResourceModel, MemoryTypesAndFurtherValues)
{
    EXPECT_EQ(ka_qmz_memory_type_get_size(5), 16384);
    for (uint32_t id = 0; id < 10; ++id)
    {
        if (id != 5)
        {
            EXPECT_NE(ka_qmz_memory_type_get_size(id), 16384) << id;
        }
    }
    EXPECT_EQ(ka_qmz_memory_type_get_size(10), 0);
    EXPECT_EQ(ka_qmz_memory_type_get_kind(9), 6);
    EXPECT_EQ(ka_qmz_memory_type_get_kind(10), KA_QMZ_MEMORY_KIND_NONE);
    EXPECT_TRUE(ka_qmz_memory_type_is_of_kind(3, 2));
    EXPECT_FALSE(ka_qmz_memory_type_is_of_kind(10, 7));
    EXPECT_EQ(ka_qmz_external_memory_get_type(2), 3);
    EXPECT_EQ(ka_qmz_external_memory_get_type(3), KA_QMZ_MEMORY_TYPE_NONE);
    EXPECT_EQ(ka_qmz_channel_get_value(2), 43);
    EXPECT_EQ(ka_qmz_channel_get_value(5), 0);
}

TEST(ResourceModel, CellBitmapOperations)
{
    EXPECT_EQ(ka_qmz_cell_bit(28), 1u << 28);
    EXPECT_EQ(ka_qmz_cell_bit(29), 0u);
    EXPECT_EQ(ka_qmz_resource_bit(0), 1u << 29);
    EXPECT_EQ(ka_qmz_resource_bit(2), 1u << 31);
    EXPECT_EQ(ka_qmz_resource_bit(3), 0u);
    EXPECT_EQ(ka_qmz_cell_bitmap_add_new_bit(0x1, 4), 0x11u);
    EXPECT_EQ(ka_qmz_cell_bitmap_add_new_bit(0x1, 0), 0u);
    EXPECT_EQ(ka_qmz_cell_bitmap_add_new_bit(0x1, 32), 0u);
    EXPECT_FALSE(ka_qmz_cell_bitmap_is_set(0xFFFFFFFFu, 32));
    EXPECT_EQ(ka_qmz_cell_bitmap_union_if_disjoint(0x3, 0xC), 0xFu);
    EXPECT_EQ(ka_qmz_cell_bitmap_union_if_disjoint(0x3, 0x6), 0u);
    EXPECT_EQ(ka_qmz_cell_bitmap_and_not(0xF, 0x5), 0xAu);
    EXPECT_EQ(ka_qmz_cell_bitmap_popcount(0xF0F0u), 8u);
    EXPECT_EQ(ka_qmz_cell_bitmap_shifted_mask(4, 0), 0xFFFFFFFu << 4);
    EXPECT_EQ(ka_qmz_cell_bitmap_shifted_mask(0, 4), 0xFFFFFFFFu);
    EXPECT_EQ(ka_qmz_cell_bitmap_shifted_mask(32, 1), 0u);
    EXPECT_EQ(ka_qmz_cell_bitmap_or_shifted_mask(0x5, 32, 1), 0x5u);
}

TEST(ResourceModel, GroupResourcesAreAcquiredOnce)
{
    std::vector<uint8_t> memory(sizeof(ka_qmz_process_group), 0);
    auto *group = reinterpret_cast<ka_qmz_process_group *>(memory.data());
    EXPECT_EQ(ka_qmz_process_group_acquire_resource(group, 1), 0);
    EXPECT_EQ(ka_qmz_process_group_get_cell_bitmap(group), 1u << 30);
    EXPECT_EQ(ka_qmz_process_group_acquire_resource(group, 1), -1);
    EXPECT_EQ(ka_qmz_process_group_acquire_resource(group, 3), -1);
    EXPECT_EQ(ka_qmz_process_group_release_resource(group, 0), -1);
    EXPECT_EQ(ka_qmz_process_group_release_resource(group, 1), 0);
    EXPECT_EQ(ka_qmz_process_group_get_cell_bitmap(group), 0u);
    EXPECT_EQ(ka_qmz_process_group_acquire_resource(nullptr, 0), -1);
}

} // namespace
