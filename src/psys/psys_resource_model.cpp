#include "psys/psys_resource_model.h"

#include "psys/psys_bytes.h"

#include <bit>

namespace
{

constexpr uint8_t kNone = KA_QMZ_MEMORY_TYPE_NONE;

constexpr uint8_t kCellType[KA_QMZ_N_CELLS] = {0, 2, 3, 3, 3, 3, 5, 5, 5, 3, 3, 3, 3, 4, 4,
                                               4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 6, 7};

constexpr uint16_t kCellTypeValue[KA_QMZ_N_CELL_TYPES] = {2, 2, 4, 0, 0, 0, 0, 0};

constexpr uint8_t kSlotKind[KA_QMZ_N_CELL_TYPES][KA_QMZ_N_MEMORY_SLOTS] = {
    {7, 7, 7, 3, 7, 7, 7}, {0, 1, 2, 3, 4, 5, 6}, {7, 7, 7, 7, 7, 7, 7}, {7, 7, 7, 7, 7, 7, 7},
    {7, 7, 7, 7, 7, 7, 7}, {7, 7, 7, 7, 7, 7, 7}, {7, 7, 7, 7, 7, 7, 7}, {0, 0, 0, 0, 0, 0, 0},
};

constexpr uint8_t kCell0[KA_QMZ_N_MEMORY_SLOTS] = {kNone, kNone, kNone, 5, kNone, kNone, kNone};
constexpr uint8_t kCell1[KA_QMZ_N_MEMORY_SLOTS] = {kNone, kNone, kNone, 6, kNone, kNone, kNone};
constexpr uint8_t kCell2[KA_QMZ_N_MEMORY_SLOTS] = {1, 2, 3, 8, 0, 4, 9};
constexpr uint8_t kThreeMemories[KA_QMZ_N_MEMORY_SLOTS] = {1, 2, 3, kNone, kNone, kNone, kNone};
constexpr uint8_t kTwoMemories[KA_QMZ_N_MEMORY_SLOTS] = {1, 2, kNone, kNone, kNone, kNone, kNone};

const uint8_t *cell_memories(uint32_t cell)
{
    if (cell == 0)
        return kCell0;
    if (cell == 1)
        return kCell1;
    if (cell == 2)
        return kCell2;
    if ((cell >= 3 && cell <= 6) || (cell >= 10 && cell <= 26))
        return kThreeMemories;
    if ((cell >= 7 && cell <= 9) || cell == 27 || cell == 28)
        return kTwoMemories;
    return nullptr;
}

struct memory_type
{
    uint8_t kind;
    uint16_t size;
};

constexpr memory_type kMemoryTypes[KA_QMZ_N_MEMORY_TYPES] = {
    {4, 2048}, {0, 2048}, {1, 2048}, {2, 1024}, {5, 2048}, {3, 16384}, {3, 4096}, {3, 4096}, {3, 4096}, {6, 1280},
};

constexpr uint8_t kExternalMemory[3] = {1, 2, 3};
constexpr uint16_t kChannelValues[5] = {30, 30, 43, 8, 2};

} // namespace

uint8_t ka_qmz_cell_get_type(uint32_t cell)
{
    return cell < KA_QMZ_N_CELLS ? kCellType[cell] : KA_QMZ_CELL_TYPE_NONE;
}

uint16_t ka_qmz_cell_get_type_value(uint32_t cell)
{
    const uint8_t type = ka_qmz_cell_get_type(cell);
    return type < KA_QMZ_N_CELL_TYPES ? kCellTypeValue[type] : 0;
}

uint8_t ka_qmz_cell_get_memory_type(uint32_t cell, uint32_t slot)
{
    const uint8_t *memories = cell_memories(cell);
    if (memories == nullptr || slot >= KA_QMZ_N_MEMORY_SLOTS)
        return KA_QMZ_MEMORY_TYPE_NONE;
    return memories[slot];
}

uint8_t ka_qmz_cell_type_get_memory_kind(uint32_t cell_type, uint32_t slot)
{
    if (cell_type >= KA_QMZ_N_CELL_TYPES || slot >= KA_QMZ_N_MEMORY_SLOTS)
        return KA_QMZ_MEMORY_KIND_NONE;
    return kSlotKind[cell_type][slot];
}

uint8_t ka_qmz_cell_get_memory_kind(uint32_t cell, uint32_t slot)
{
    return ka_qmz_cell_type_get_memory_kind(ka_qmz_cell_get_type(cell), slot);
}

bool ka_qmz_cell_has_memory_type(uint32_t cell, uint32_t memory_type)
{
    if (memory_type >= KA_QMZ_MEMORY_TYPE_NONE)
        return false;
    for (uint32_t slot = 0; slot < KA_QMZ_N_MEMORY_SLOTS; ++slot)
        if (ka_qmz_cell_get_memory_type(cell, slot) == memory_type)
            return true;
    return false;
}

bool ka_qmz_cell_is_of_type(uint32_t cell, uint32_t cell_type)
{
    return cell_type < KA_QMZ_CELL_TYPE_NONE && ka_qmz_cell_get_type(cell) == cell_type;
}

bool ka_qmz_cell_slot_is_of_kind(uint32_t cell, uint32_t slot, uint32_t memory_kind)
{
    return memory_kind < KA_QMZ_MEMORY_KIND_NONE && ka_qmz_cell_get_memory_kind(cell, slot) == memory_kind;
}

uint8_t ka_qmz_memory_type_get_kind(uint32_t memory_type)
{
    return memory_type < KA_QMZ_N_MEMORY_TYPES ? kMemoryTypes[memory_type].kind : KA_QMZ_MEMORY_KIND_NONE;
}

uint16_t ka_qmz_memory_type_get_size(uint32_t memory_type)
{
    return memory_type < KA_QMZ_N_MEMORY_TYPES ? kMemoryTypes[memory_type].size : 0;
}

bool ka_qmz_memory_type_is_of_kind(uint32_t memory_type, uint32_t memory_kind)
{
    return memory_kind < KA_QMZ_MEMORY_KIND_NONE && ka_qmz_memory_type_get_kind(memory_type) == memory_kind;
}

uint8_t ka_qmz_external_memory_get_type(uint32_t index)
{
    return index < 3 ? kExternalMemory[index] : KA_QMZ_MEMORY_TYPE_NONE;
}

uint16_t ka_qmz_channel_get_value(uint32_t index)
{
    return index < 5 ? kChannelValues[index] : 0;
}

uint32_t ka_qmz_cell_bit(uint32_t cell)
{
    return cell < KA_QMZ_N_CELLS ? (1u << cell) : 0;
}

uint32_t ka_qmz_resource_bit(uint32_t resource)
{
    return resource < KA_QMZ_N_RESOURCES ? (1u << (KA_QMZ_N_CELLS + resource)) : 0;
}

uint32_t ka_qmz_cell_bitmap_bit(uint32_t n)
{
    return n < 32 ? (1u << n) : 0;
}

uint32_t ka_qmz_cell_bitmap_add_new_bit(uint32_t word, uint32_t n)
{
    const uint32_t bit = ka_qmz_cell_bitmap_bit(n);
    if (bit == 0 || (word & bit) != 0)
        return 0;
    return word | bit;
}

bool ka_qmz_cell_bitmap_is_set(uint32_t word, uint32_t n)
{
    return (word & ka_qmz_cell_bitmap_bit(n)) != 0;
}

bool ka_qmz_cell_bitmap_are_disjoint(uint32_t a, uint32_t b)
{
    return (a & b) == 0;
}

bool ka_qmz_cell_bitmap_intersect(uint32_t a, uint32_t b)
{
    return (a & b) != 0;
}

bool ka_qmz_cell_bitmap_is_empty(uint32_t a)
{
    return a == 0;
}

uint32_t ka_qmz_cell_bitmap_and(uint32_t a, uint32_t b)
{
    return a & b;
}

uint32_t ka_qmz_cell_bitmap_or(uint32_t a, uint32_t b)
{
    return a | b;
}

uint32_t ka_qmz_cell_bitmap_xor(uint32_t a, uint32_t b)
{
    return a ^ b;
}

uint32_t ka_qmz_cell_bitmap_and_not(uint32_t a, uint32_t b)
{
    return a & ~b;
}

uint32_t ka_qmz_cell_bitmap_union_if_disjoint(uint32_t a, uint32_t b)
{
    return (a & b) == 0 ? (a | b) : 0;
}

uint32_t ka_qmz_cell_bitmap_popcount(uint32_t a)
{
    return static_cast<uint32_t>(std::popcount(a));
}

uint32_t ka_qmz_cell_bitmap_shifted_mask(uint32_t position, uint32_t n)
{
    if (position >= 32)
        return 0;
    return (0xFFFFFFFFu >> ((4u - n) % 32u)) << position;
}

uint32_t ka_qmz_cell_bitmap_or_shifted_mask(uint32_t word, uint32_t position, uint32_t n)
{
    return word | ka_qmz_cell_bitmap_shifted_mask(position, n);
}

int32_t ka_qmz_process_group_acquire_resource(ka_qmz_process_group *group, uint32_t resource)
{
    const uint32_t bit = ka_qmz_resource_bit(resource);
    if (group == nullptr || bit == 0)
        return -1;
    const uint32_t cells = KA_QMZ_LOAD(uint32_t, group, ka_qmz_process_group, cell_bitmap);
    if ((cells & bit) != 0)
        return -1;
    KA_QMZ_STORE(uint32_t, group, ka_qmz_process_group, cell_bitmap, cells | bit);
    return 0;
}

int32_t ka_qmz_process_group_release_resource(ka_qmz_process_group *group, uint32_t resource)
{
    const uint32_t bit = ka_qmz_resource_bit(resource);
    if (group == nullptr || bit == 0)
        return -1;
    const uint32_t cells = KA_QMZ_LOAD(uint32_t, group, ka_qmz_process_group, cell_bitmap);
    if ((cells & bit) == 0)
        return -1;
    KA_QMZ_STORE(uint32_t, group, ka_qmz_process_group, cell_bitmap, cells & ~bit);
    return 0;
}
