// The host's constant description of the PSYS processing cells, their memories, and cell bitmaps
// (bit c for cell c, bits 29-31 for the three further resources of a process group).
#pragma once

#include "psys/psys_records.h"

inline constexpr uint32_t KA_QMZ_N_CELLS = 29;
inline constexpr uint32_t KA_QMZ_N_CELL_TYPES = 8;
inline constexpr uint32_t KA_QMZ_N_MEMORY_TYPES = 10;
inline constexpr uint32_t KA_QMZ_N_RESOURCES = 3;

uint8_t ka_qmz_cell_get_type(uint32_t cell);
uint16_t ka_qmz_cell_get_type_value(uint32_t cell);
uint8_t ka_qmz_cell_get_memory_type(uint32_t cell, uint32_t slot);
uint8_t ka_qmz_cell_get_memory_kind(uint32_t cell, uint32_t slot);
uint8_t ka_qmz_cell_type_get_memory_kind(uint32_t cell_type, uint32_t slot);
bool ka_qmz_cell_has_memory_type(uint32_t cell, uint32_t memory_type);
bool ka_qmz_cell_is_of_type(uint32_t cell, uint32_t cell_type);
bool ka_qmz_cell_slot_is_of_kind(uint32_t cell, uint32_t slot, uint32_t memory_kind);
uint8_t ka_qmz_memory_type_get_kind(uint32_t memory_type);
uint16_t ka_qmz_memory_type_get_size(uint32_t memory_type);
bool ka_qmz_memory_type_is_of_kind(uint32_t memory_type, uint32_t memory_kind);
uint8_t ka_qmz_external_memory_get_type(uint32_t index);
uint16_t ka_qmz_channel_get_value(uint32_t index);

uint32_t ka_qmz_cell_bit(uint32_t cell);
uint32_t ka_qmz_resource_bit(uint32_t resource);

// Operations on 32-bit cell bitmaps.
uint32_t ka_qmz_cell_bitmap_bit(uint32_t n);
// 0 when bit n was already set or n is out of range.
uint32_t ka_qmz_cell_bitmap_add_new_bit(uint32_t word, uint32_t n);
bool ka_qmz_cell_bitmap_is_set(uint32_t word, uint32_t n);
bool ka_qmz_cell_bitmap_are_disjoint(uint32_t a, uint32_t b);
bool ka_qmz_cell_bitmap_intersect(uint32_t a, uint32_t b);
bool ka_qmz_cell_bitmap_is_empty(uint32_t a);
uint32_t ka_qmz_cell_bitmap_and(uint32_t a, uint32_t b);
uint32_t ka_qmz_cell_bitmap_or(uint32_t a, uint32_t b);
uint32_t ka_qmz_cell_bitmap_xor(uint32_t a, uint32_t b);
uint32_t ka_qmz_cell_bitmap_and_not(uint32_t a, uint32_t b);
// a OR b when they are disjoint, else 0.
uint32_t ka_qmz_cell_bitmap_union_if_disjoint(uint32_t a, uint32_t b);
uint32_t ka_qmz_cell_bitmap_popcount(uint32_t a);
uint32_t ka_qmz_cell_bitmap_shifted_mask(uint32_t position, uint32_t n);
uint32_t ka_qmz_cell_bitmap_or_shifted_mask(uint32_t word, uint32_t position, uint32_t n);

int32_t ka_qmz_process_group_acquire_resource(ka_qmz_process_group *group, uint32_t resource);
int32_t ka_qmz_process_group_release_resource(ka_qmz_process_group *group, uint32_t resource);
