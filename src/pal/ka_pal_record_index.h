// Finds the payload of any uuid of a program-group buffer from the kernel list that laid it out, without
// reading the buffer: each record lies at the sum of the record sizes of the list entries before it.
#pragma once

#include "cipr/ka_binary_data.h"
#include "graph/gqmz_rundesc.h"

#include <cstdint>
#include <map>

struct ka_pal_record_index
{
    // The buffer region in which offsets count; empty until ka_pal_buffer_set succeeds.
    ka_binary_data view;
    // Record offset of every distinct uuid of the list, from the start of the view.
    std::map<int32_t, uint32_t> offsets;
};

// Builds the index in the caller's storage (at least sizeof(ka_pal_record_index) bytes, suitably aligned) from a
// kernel list or null, and returns it; null, with nothing left to destroy, when memory runs out. The first
// entry of a repeated uuid keeps its offset while the entries after it still move on by its record size; a list
// that repeats a uuid is logged once, since the last layout of that uuid, not the found one, is what its output
// pointer holds.
ka_pal_record_index *ka_pal_record_index_build(void *storage, const ka_isp_vyr_kernel_list *list);
// Releases the entries; the storage stays the caller's.
void ka_pal_record_index_destroy(ka_pal_record_index *index);
// 32 for a null descriptor, a null data pointer or a size of 0, with the view unchanged; else 0.
uint32_t ka_pal_buffer_set(ka_pal_record_index *index, const ka_binary_data *buffer);
// 0 with the payload address (24 bytes past the record's header) stored; 32 with nothing stored when there is no
// view, the uuid has no entry or no record, or its record would end past the view.
uint32_t ka_pal_record_find(const ka_pal_record_index *index, int32_t uuid, void **payload);
