// The SIS path of the input system (100 white balance, 101 scaler, 102 crop) and VCSC 1 (106).
#pragma once

#include "p2p/ka_p2p.h"
#include "p2p/kernels/ka_p2p_kernels.h"

extern const ka_p2p_section_layout ka_p2p_sis_wb_sections[2];
extern const ka_p2p_section_layout ka_p2p_sis_1_sections[1];
extern const ka_p2p_section_layout ka_p2p_vcsc_1_sections[3];

// The window fragment `fragment` keeps of the crop record (frame from the record header): u16 first column, last
// column, first row, last row, in the fragment's coordinates.
void ka_p2p_sis_crop_calc_window(const ka_p2p_record_entry *record, const ka_p2p_fragment_desc &fragment,
                                 uint16_t window[4]);
// 16 unless section 0 of 4 bytes (param-in), section 0 of 8 or 1 of 4 (program); the program encoder writes
// nothing and returns 0 without the stream crop's record (uuid 9544).
ka_err ka_p2p_sis_crop_param_in_encode(const uint8_t *record, uint32_t section, void *destination, uint32_t size);
ka_err ka_p2p_sis_crop_program_encode(const ka_p2p_record_entry *record, uint32_t section,
                                      const ka_p2p_fragment_desc *fragment, void *destination, uint32_t size);
// The inverses, into the slot-63 record: the enable bit; the window of section 0 as the record's left, top, last
// column and last row (section 1, the fragment's size, restores nothing). 16 for any other section or size, 32
// without a source or a slot-63 record.
ka_err ka_p2p_sis_crop_param_in_decode(uint32_t section, const void *source, uint32_t size, ka_p2p_param_table *params);
ka_err ka_p2p_sis_crop_program_decode(uint32_t section, const void *source, uint32_t size, ka_p2p_param_table *params);
ka_err ka_p2p_sis_crop_param_in_encode_module(const ka_p2p_param_table *params, ka_p2p_kernel_id id, uint32_t section,
                                              void *destination, uint32_t size);
ka_err ka_p2p_sis_crop_program_encode_module(ka_p2p_handle *handle, ka_p2p_kernel_id id, uint32_t section,
                                             const ka_p2p_fragment_desc *fragments, uint32_t fragment_index,
                                             uint32_t fragment_count, void *destination, uint32_t size);
ka_err ka_p2p_sis_crop_param_in_decode_module(ka_p2p_param_table *params, ka_p2p_kernel_id id, uint32_t section,
                                              const void *source, uint32_t size);
ka_err ka_p2p_sis_crop_program_decode_module(ka_p2p_kernel_id id, uint32_t section, const void *source, uint32_t size,
                                             ka_p2p_param_table *params);
