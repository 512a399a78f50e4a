// Terminals of a process group: the records through which one buffer enters or leaves the PSYS firmware.
#pragma once

#include "psys/psys_kernel_bitmap.h"
#include "psys/psys_records.h"

// Plane count and plane offsets (plane 0 at 0) of a frame of the type, height and stride.
uint32_t ka_qmz_frame_plane_layout(uint32_t frame_format_type, uint32_t height, uint32_t stride, uint32_t offsets[4]);
uint32_t ka_qmz_terminal_compute_size(const ka_qmz_terminal_manifest *manifest,
                                      const ka_qmz_program_group_param *block);
ka_qmz_terminal *ka_qmz_terminal_create(void *memory, const ka_qmz_terminal_manifest *manifest,
                                        const ka_qmz_terminal_param *param, ka_qmz_kernel_bitmap group_kernels);

uint32_t ka_qmz_terminal_get_type(const ka_qmz_terminal *terminal);
int32_t ka_qmz_terminal_set_type(ka_qmz_terminal *terminal, uint32_t type);
bool ka_qmz_terminal_is_data(const ka_qmz_terminal *terminal);
bool ka_qmz_terminal_is_input(const ka_qmz_terminal *terminal);
bool ka_qmz_terminal_is_cached_param(const ka_qmz_terminal *terminal);
bool ka_qmz_terminal_is_spatial_param(const ka_qmz_terminal *terminal);
bool ka_qmz_terminal_is_sliced_param(const ka_qmz_terminal *terminal);
bool ka_qmz_terminal_is_program(const ka_qmz_terminal *terminal);
bool ka_qmz_terminal_is_program_control_init(const ka_qmz_terminal *terminal);
uint16_t ka_qmz_terminal_get_size(const ka_qmz_terminal *terminal);
uint16_t ka_qmz_terminal_get_manifest_index(const ka_qmz_terminal *terminal);
int32_t ka_qmz_terminal_set_manifest_index(ka_qmz_terminal *terminal, uint16_t index);
uint8_t ka_qmz_terminal_get_id(const ka_qmz_terminal *terminal);
int32_t ka_qmz_terminal_set_parent(ka_qmz_terminal *terminal, const ka_qmz_process_group *group);
ka_qmz_process_group *ka_qmz_terminal_get_parent(const ka_qmz_terminal *terminal);
uint32_t ka_qmz_terminal_get_buffer(const ka_qmz_terminal *terminal);
int32_t ka_qmz_terminal_set_buffer(ka_qmz_terminal *terminal, uint32_t buffer);
int32_t ka_qmz_terminal_get_buffer_index(const ka_qmz_terminal *terminal);
int32_t ka_qmz_terminal_set_buffer_index(ka_qmz_terminal *terminal, uint32_t index);
uint32_t ka_qmz_terminal_get_word(const ka_qmz_terminal *terminal);
int32_t ka_qmz_terminal_set_word(ka_qmz_terminal *terminal, uint32_t value);

// Data terminals.
ka_qmz_frame *ka_qmz_data_terminal_get_frame(ka_qmz_terminal *terminal);
ka_qmz_frame_descriptor *ka_qmz_data_terminal_get_frame_descriptor(ka_qmz_terminal *terminal);
ka_qmz_fragment_descriptor *ka_qmz_data_terminal_get_fragment_descriptor(ka_qmz_terminal *terminal, uint32_t index);
// The fragment record {width, height, first column, first line, ...} of fragment f, under the name the
// program-control encoders read it by.
ka_qmz_fragment_descriptor *ka_qmz_data_terminal_get_fragment(ka_qmz_terminal *terminal, uint32_t fragment);
uint8_t ka_qmz_data_terminal_get_kernel_id(const ka_qmz_terminal *terminal);
int32_t ka_qmz_data_terminal_set_connection_type(ka_qmz_terminal *terminal, uint32_t type);
uint32_t ka_qmz_data_terminal_get_connection_type(const ka_qmz_terminal *terminal);
int32_t ka_qmz_data_terminal_set_link_id(ka_qmz_terminal *terminal, uint8_t id);
uint8_t ka_qmz_data_terminal_get_link_id(const ka_qmz_terminal *terminal);
int32_t ka_qmz_data_terminal_set_line_attribute(ka_qmz_terminal *terminal, uint16_t value);
uint16_t ka_qmz_data_terminal_get_line_attribute(const ka_qmz_terminal *terminal);
int32_t ka_qmz_data_terminal_get_frame_attribute(const ka_qmz_terminal *terminal, uint8_t *value);
int32_t ka_qmz_data_terminal_set_frame_attribute(ka_qmz_terminal *terminal, uint8_t value);
uint16_t ka_qmz_data_terminal_get_fragment_count(const ka_qmz_terminal *terminal);

uint32_t ka_qmz_frame_get_state(const ka_qmz_frame *frame);
int32_t ka_qmz_frame_set_state(ka_qmz_frame *frame, uint32_t state);
uint32_t ka_qmz_frame_get_buffer(const ka_qmz_frame *frame);
int32_t ka_qmz_frame_set_buffer(ka_qmz_frame *frame, uint32_t buffer);
int32_t ka_qmz_frame_get_buffer_index(const ka_qmz_frame *frame);
int32_t ka_qmz_frame_set_buffer_index(ka_qmz_frame *frame, uint32_t index);
uint32_t ka_qmz_frame_get_word(const ka_qmz_frame *frame);
int32_t ka_qmz_frame_set_word(ka_qmz_frame *frame, uint32_t value);

// Sections and entries of the parameter, program and spatial kinds. Every getter returns null for an entry that
// would leave the terminal's own size.
ka_qmz_param_section *ka_qmz_param_terminal_get_section(ka_qmz_terminal *terminal, uint32_t index);
// Section s of fragment f of a cached parameter output terminal with n sections per fragment.
ka_qmz_param_section *ka_qmz_sliced_terminal_get_section(ka_qmz_terminal *terminal, uint32_t fragment, uint32_t section,
                                                         uint32_t count);
// Section s (below count) of a program terminal.
ka_qmz_param_section *ka_qmz_spatial_terminal_get_section(ka_qmz_terminal *terminal, uint32_t fragment,
                                                          uint32_t section, uint32_t count);
ka_qmz_kernel_fragment_descriptor *ka_qmz_terminal_get_fragment_desc(ka_qmz_terminal *terminal, uint32_t fragment,
                                                                     uint32_t entry, uint32_t count);
// Fragment entry i and section entry i of a spatial parameter terminal.
void *ka_qmz_process_group_get_terminal_entry(ka_qmz_terminal *terminal, uint32_t index);
ka_qmz_spatial_section_entry *ka_qmz_process_group_get_terminal_info(ka_qmz_terminal *terminal, uint32_t index);
ka_qmz_sliced_fragment_entry *ka_qmz_sliced_param_terminal_get_fragment_entry(ka_qmz_terminal *terminal,
                                                                              uint32_t fragment);
ka_qmz_param_section *ka_qmz_sliced_param_terminal_get_slice_entry(ka_qmz_terminal *terminal, uint32_t fragment,
                                                                   uint32_t slice, uint32_t section, uint32_t count);
int32_t ka_qmz_program_terminal_get_descriptor_offset(const ka_qmz_terminal *terminal, uint32_t a, uint32_t b,
                                                      uint32_t c, uint16_t *offset);
bool ka_qmz_terminal_matches_manifest(const ka_qmz_terminal *terminal, const ka_qmz_terminal_manifest *manifest);

// In-place initialisation for records laid out by their owner (the light process group): 0, -14 for a null
// terminal, -22 for an offset above 32768 or a size too small for the kind.
int32_t ka_qmz_param_terminal_init(ka_qmz_terminal *terminal, uint16_t offset, uint16_t size, bool is_input);
int32_t ka_qmz_program_terminal_init(ka_qmz_terminal *terminal, uint16_t offset, uint16_t size, uint16_t fragment_count,
                                     uint16_t kernel_fragment_count, uint16_t extra_count);
int32_t ka_qmz_spatial_param_terminal_init(ka_qmz_terminal *terminal, uint16_t offset, uint16_t size, bool is_input,
                                           uint16_t fragment_count, uint32_t kernel_id);
int32_t ka_qmz_sliced_param_terminal_init(ka_qmz_terminal *terminal, uint16_t offset, uint16_t size, bool is_input,
                                          uint16_t section_count, const uint32_t *slice_counts, uint16_t fragment_count,
                                          uint32_t value);

int32_t ka_qmz_process_group_light_init(ka_qmz_process_group_light *record, uint32_t size, uint16_t terminal_count);
uint32_t ka_qmz_process_group_light_compute_size(uint16_t terminal_count);
uint16_t *ka_qmz_process_group_light_get_terminal_offset(ka_qmz_process_group_light *record, uint32_t index);

uint32_t ka_qmz_param_terminal_compute_size(uint32_t section_count);
uint32_t ka_qmz_param_out_terminal_compute_size(uint32_t section_count, uint32_t fragment_count);
uint32_t ka_qmz_program_terminal_compute_size(uint32_t fragment_count, uint32_t section_count,
                                              uint32_t kernel_fragment_count, uint32_t extra_count);
uint32_t ka_qmz_spatial_param_terminal_compute_size(uint32_t section_count, uint32_t fragment_count);
uint32_t ka_qmz_sliced_param_terminal_compute_size(uint32_t section_count, const uint32_t *slice_counts,
                                                   uint32_t fragment_count);
// 72 + 4·n, 0 for n = 0.
uint32_t ka_qmz_terminal_list_compute_size(uint8_t count);
