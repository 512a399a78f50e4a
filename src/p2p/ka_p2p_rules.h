// Internals of the availability and size rules shared by the library's modules.
#pragma once

#include "p2p/ka_p2p.h"

// u32 at a byte offset of a slot's payload; 0 when the slot is empty or the field lies outside the payload.
uint32_t ka_p2p_slot_u32(const ka_p2p_param_table *params, uint32_t slot, uint32_t offset);
// Exact payload size of a slot's records.
uint32_t ka_p2p_slot_size(uint32_t slot);
// Cells per row of a spatial-out grid (0 when the kernel has no such rule).
uint32_t ka_p2p_spatial_out_cells_per_row(const ka_p2p_handle *handle, ka_p2p_kernel_id id);
// Section sizes before they are narrowed to their u32 fields.
uint64_t ka_p2p_spatial_in_section_size64(const ka_p2p_handle *handle, ka_p2p_kernel_id id, uint32_t section);
uint64_t ka_p2p_spatial_out_section_size64(const ka_p2p_handle *handle, ka_p2p_kernel_id id, uint32_t section);
