// Kernel bitmaps (128 bits: kernel k of a program group is bit k) and routing bitmaps (160 bits).
// Both are values: every operation works on copies unless it says otherwise.
#pragma once

#include "psys/psys_records.h"

ka_qmz_kernel_bitmap ka_qmz_kernel_bitmap_clear();
bool ka_qmz_kernel_bitmap_is_empty(ka_qmz_kernel_bitmap bitmap);
bool ka_qmz_kernel_bitmap_is_equal(ka_qmz_kernel_bitmap a, ka_qmz_kernel_bitmap b);
bool ka_qmz_kernel_bitmap_is_disjoint(ka_qmz_kernel_bitmap a, ka_qmz_kernel_bitmap b);
// True when every kernel of b is in a.
bool ka_qmz_kernel_bitmap_contains(ka_qmz_kernel_bitmap a, ka_qmz_kernel_bitmap b);
uint32_t ka_qmz_kernel_bitmap_is_set(ka_qmz_kernel_bitmap bitmap, uint32_t kernel);
bool ka_qmz_kernel_bitmap_is_single(ka_qmz_kernel_bitmap bitmap);
ka_qmz_kernel_bitmap ka_qmz_kernel_bitmap_create_single(uint32_t kernel);
ka_qmz_kernel_bitmap ka_qmz_kernel_bitmap_set(ka_qmz_kernel_bitmap bitmap, uint32_t kernel);
ka_qmz_kernel_bitmap ka_qmz_kernel_bitmap_unset(ka_qmz_kernel_bitmap bitmap, uint32_t kernel);
// The empty bitmap when the kernel is out of range or already set.
ka_qmz_kernel_bitmap ka_qmz_kernel_bitmap_set_unique(ka_qmz_kernel_bitmap bitmap, uint32_t kernel);
ka_qmz_kernel_bitmap ka_qmz_kernel_bitmap_union(ka_qmz_kernel_bitmap a, ka_qmz_kernel_bitmap b);
ka_qmz_kernel_bitmap ka_qmz_kernel_bitmap_intersection(ka_qmz_kernel_bitmap a, ka_qmz_kernel_bitmap b);
ka_qmz_kernel_bitmap ka_qmz_kernel_bitmap_complement(ka_qmz_kernel_bitmap a);
// Kernel k+1 moves to k.
ka_qmz_kernel_bitmap ka_qmz_kernel_bitmap_shift(ka_qmz_kernel_bitmap a);
ka_qmz_kernel_bitmap ka_qmz_kernel_bitmap_from_uint64(uint64_t value);
uint64_t ka_qmz_kernel_bitmap_to_uint64(ka_qmz_kernel_bitmap bitmap);
// Changes the given bitmap and returns it.
ka_qmz_kernel_bitmap ka_qmz_kernel_bitmap_set_word(ka_qmz_kernel_bitmap *bitmap, uint32_t index, uint32_t value);
int32_t ka_qmz_kernel_bitmap_print(ka_qmz_kernel_bitmap bitmap, void *context);
// Index of the only kernel of a single-kernel bitmap (-1 when it is not single).
int32_t ka_qmz_kernel_bitmap_single_index(ka_qmz_kernel_bitmap bitmap);

ka_qmz_routing_bitmap ka_qmz_routing_bitmap_clear();
bool ka_qmz_routing_bitmap_is_empty(ka_qmz_routing_bitmap bitmap);
bool ka_qmz_routing_bitmap_is_equal(ka_qmz_routing_bitmap a, ka_qmz_routing_bitmap b);
bool ka_qmz_routing_bitmap_is_disjoint(ka_qmz_routing_bitmap a, ka_qmz_routing_bitmap b);
bool ka_qmz_routing_bitmap_contains(ka_qmz_routing_bitmap a, ka_qmz_routing_bitmap b);
uint32_t ka_qmz_routing_bitmap_is_set(ka_qmz_routing_bitmap bitmap, uint32_t bit);
ka_qmz_routing_bitmap ka_qmz_routing_bitmap_create_single(uint32_t bit);
ka_qmz_routing_bitmap ka_qmz_routing_bitmap_set(ka_qmz_routing_bitmap bitmap, uint32_t bit);
ka_qmz_routing_bitmap ka_qmz_routing_bitmap_unset(ka_qmz_routing_bitmap bitmap, uint32_t bit);
ka_qmz_routing_bitmap ka_qmz_routing_bitmap_union(ka_qmz_routing_bitmap a, ka_qmz_routing_bitmap b);
ka_qmz_routing_bitmap ka_qmz_routing_bitmap_intersection(ka_qmz_routing_bitmap a, ka_qmz_routing_bitmap b);
ka_qmz_routing_bitmap ka_qmz_routing_bitmap_complement(ka_qmz_routing_bitmap a);
ka_qmz_routing_bitmap ka_qmz_routing_bitmap_from_uint64(uint64_t value);
uint64_t ka_qmz_routing_bitmap_to_uint64(ka_qmz_routing_bitmap bitmap);
ka_qmz_routing_bitmap ka_qmz_routing_bitmap_set_word(ka_qmz_routing_bitmap bitmap, uint32_t index, uint32_t value);
int32_t ka_qmz_routing_bitmap_print(ka_qmz_routing_bitmap bitmap, void *context);
// count bits (below 32) from the start bit, low bit first; bits past the end of the bitmap read as 0.
uint32_t ka_qmz_routing_bitmap_get_field(ka_qmz_routing_bitmap bitmap, uint32_t start, uint32_t count);
// One-hot field: 1, 2, 4, 8 give 0 to 3; anything else -1.
int32_t ka_qmz_routing_bitmap_decode_field(ka_qmz_routing_bitmap bitmap, ka_qmz_routing_field field);
ka_qmz_routing_bitmap ka_qmz_routing_bitmap_select(ka_qmz_routing_bitmap bitmap, const ka_qmz_routing_selection *table,
                                                   uint32_t count, uint8_t key_a, uint8_t key_b, uint32_t index);
// table is a manifest's routing table (region B).
bool ka_qmz_routing_bitmap_is_exact_cover(const ka_qmz_routing_table *table, ka_qmz_routing_bitmap bitmap);
void ka_qmz_routing_table_clear_counts(ka_qmz_routing_table *table);
