// Program-group manifests: the firmware's fixed description of a program group, its programs and terminals.
// Internal references are 16-bit offsets, so a manifest is position-independent. Every walk is bounded by the
// manifest's own size field; a caller holding the manifest in a buffer checks it with ka_qmz_manifest_fits.
#pragma once

#include "psys/psys_kernel_bitmap.h"
#include "psys/psys_records.h"

inline constexpr uint8_t KA_QMZ_PROGRAM_KIND_ORDINARY = 0;
inline constexpr uint8_t KA_QMZ_PROGRAM_KIND_SUPER_A = 1;
inline constexpr uint8_t KA_QMZ_PROGRAM_KIND_SUB_A = 2;
inline constexpr uint8_t KA_QMZ_PROGRAM_KIND_SUPER_B = 3;
inline constexpr uint8_t KA_QMZ_PROGRAM_KIND_SUB_B = 4;
inline constexpr uint8_t KA_QMZ_PROGRAM_KIND_SUPER_C = 5;
inline constexpr uint8_t KA_QMZ_PROGRAM_KIND_SUB_C = 6;

// ---- Program-group manifest --------------------------------------------------------------------------------

// True when the manifest's header and its whole size lie within buffer_size bytes.
bool ka_qmz_manifest_fits(const ka_qmz_program_group_manifest *manifest, size_t buffer_size);
bool ka_qmz_manifest_is_valid(const ka_qmz_program_group_manifest *manifest);
int32_t ka_qmz_manifest_get_id(const ka_qmz_program_group_manifest *manifest);
uint16_t ka_qmz_manifest_get_size(const ka_qmz_program_group_manifest *manifest);
uint8_t ka_qmz_manifest_get_program_count(const ka_qmz_program_group_manifest *manifest);
uint8_t ka_qmz_manifest_get_terminal_count(const ka_qmz_program_group_manifest *manifest);
ka_qmz_kernel_bitmap ka_qmz_manifest_get_kernel_bitmap(const ka_qmz_program_group_manifest *manifest);
uint8_t ka_qmz_manifest_get_attribute(const ka_qmz_program_group_manifest *manifest);
int32_t ka_qmz_manifest_set_attribute(ka_qmz_program_group_manifest *manifest, uint8_t value);
int32_t ka_qmz_manifest_set_id(ka_qmz_program_group_manifest *manifest, uint32_t id);
int32_t ka_qmz_manifest_set_kernel_bitmap(ka_qmz_program_group_manifest *manifest, ka_qmz_kernel_bitmap bitmap);
// Region A (232 bytes, opaque to the host) and region B (the routing table); null when it leaves the manifest.
const void *ka_qmz_manifest_get_region_a(const ka_qmz_program_group_manifest *manifest);
const ka_qmz_routing_table *ka_qmz_manifest_get_routing_table(const ka_qmz_program_group_manifest *manifest);
ka_qmz_routing_table *ka_qmz_manifest_get_routing_table(ka_qmz_program_group_manifest *manifest);
uint16_t ka_qmz_routing_table_get_value(const ka_qmz_routing_table *table);
uint16_t ka_qmz_routing_table_get_entry_count(const ka_qmz_routing_table *table);
uint16_t ka_qmz_routing_table_get_selection_count(const ka_qmz_routing_table *table);
const ka_qmz_routing_selection *ka_qmz_routing_table_get_selections(const ka_qmz_routing_table *table);
const uint8_t *ka_qmz_routing_table_get_trailer(const ka_qmz_routing_table *table);
uint32_t ka_qmz_routing_table_get_size();

const ka_qmz_program_manifest *ka_qmz_manifest_get_program_manifest(const ka_qmz_program_group_manifest *manifest,
                                                                    uint32_t index);
ka_qmz_program_manifest *ka_qmz_manifest_get_program_manifest(ka_qmz_program_group_manifest *manifest, uint32_t index);
const ka_qmz_terminal_manifest *ka_qmz_manifest_get_terminal_manifest(const ka_qmz_program_group_manifest *manifest,
                                                                      uint32_t index);
ka_qmz_terminal_manifest *ka_qmz_manifest_get_terminal_manifest(ka_qmz_program_group_manifest *manifest,
                                                                uint32_t index);
const ka_qmz_terminal_manifest *ka_qmz_manifest_get_data_terminal_manifest(
    const ka_qmz_program_group_manifest *manifest, uint32_t index);
const ka_qmz_terminal_manifest *ka_qmz_manifest_get_param_terminal_manifest(
    const ka_qmz_program_group_manifest *manifest, uint32_t index);
const ka_qmz_terminal_manifest *ka_qmz_manifest_get_spatial_param_terminal_manifest(
    const ka_qmz_program_group_manifest *manifest, uint32_t index);
const ka_qmz_terminal_manifest *ka_qmz_manifest_get_sliced_param_terminal_manifest(
    const ka_qmz_program_group_manifest *manifest, uint32_t index);
const ka_qmz_terminal_manifest *ka_qmz_manifest_get_program_terminal_manifest(
    const ka_qmz_program_group_manifest *manifest, uint32_t index);
// Walks every program and terminal manifest; prints nothing. -1 for a null manifest or a missing entry.
int32_t ka_qmz_manifest_print(const ka_qmz_program_group_manifest *manifest, void *context);

// ---- Program manifests ---------------------------------------------------------------------------------------

ka_qmz_kernel_bitmap ka_qmz_program_manifest_get_kernel_bitmap(const ka_qmz_program_manifest *program);
uint8_t ka_qmz_program_manifest_get_kind(const ka_qmz_program_manifest *program);
uint8_t ka_qmz_program_manifest_get_id(const ka_qmz_program_manifest *program);
uint8_t ka_qmz_program_manifest_get_size(const ka_qmz_program_manifest *program);
uint8_t ka_qmz_program_manifest_get_program_dependency_count(const ka_qmz_program_manifest *program);
uint8_t ka_qmz_program_manifest_get_terminal_dependency_count(const ka_qmz_program_manifest *program);
uint8_t ka_qmz_program_manifest_get_program_dependency(const ka_qmz_program_manifest *program, uint32_t index);
uint8_t ka_qmz_program_manifest_get_terminal_dependency(const ka_qmz_program_manifest *program, uint32_t index);
bool ka_qmz_program_manifest_is_super(const ka_qmz_program_manifest *program);
bool ka_qmz_program_manifest_is_sub(const ka_qmz_program_manifest *program);
bool ka_qmz_program_manifest_is_ordinary(const ka_qmz_program_manifest *program);
uint8_t ka_qmz_program_manifest_get_cell(const ka_qmz_program_manifest *program);
uint8_t ka_qmz_program_manifest_get_cell_type(const ka_qmz_program_manifest *program);
uint32_t ka_qmz_program_manifest_get_cell_bit(const ka_qmz_program_manifest *program);
bool ka_qmz_program_manifest_has_fixed_cell(const ka_qmz_program_manifest *program);
const ka_qmz_program_group_manifest *ka_qmz_program_manifest_get_parent(const ka_qmz_program_manifest *program);
bool ka_qmz_program_manifest_has_extension(const ka_qmz_program_manifest *program);
// True when the processes of this program need the resource extension.
bool ka_qmz_program_manifest_has_resource_extension(const ka_qmz_program_manifest *program);

int32_t ka_qmz_program_manifest_set_kernel_bitmap(ka_qmz_program_manifest *program, ka_qmz_kernel_bitmap bitmap);
int32_t ka_qmz_program_manifest_set_kind(ka_qmz_program_manifest *program, uint8_t kind);
int32_t ka_qmz_program_manifest_set_id(ka_qmz_program_manifest *program, uint8_t id);
int32_t ka_qmz_program_manifest_set_cell(ka_qmz_program_manifest *program, uint8_t cell);
int32_t ka_qmz_program_manifest_set_cell_type(ka_qmz_program_manifest *program, uint8_t cell_type);
int32_t ka_qmz_program_manifest_set_program_dependency(ka_qmz_program_manifest *program, uint32_t index, uint8_t value);
int32_t ka_qmz_program_manifest_set_terminal_dependency(ka_qmz_program_manifest *program, uint32_t index,
                                                        uint8_t value);

// Resource extension: channel words (index below 6), memory words (below 6), port words (below 5), memory type
// ids (below 6), four attribute arrays (array below 4, index below 4).
uint32_t ka_qmz_program_manifest_get_channel_word_a(const ka_qmz_program_manifest *program, uint32_t index);
uint32_t ka_qmz_program_manifest_get_channel_word_b(const ka_qmz_program_manifest *program, uint32_t index);
uint16_t ka_qmz_program_manifest_get_memory_word_a(const ka_qmz_program_manifest *program, uint32_t index);
uint16_t ka_qmz_program_manifest_get_memory_word_b(const ka_qmz_program_manifest *program, uint32_t index);
uint16_t ka_qmz_program_manifest_get_port_word_a(const ka_qmz_program_manifest *program, uint32_t index);
uint16_t ka_qmz_program_manifest_get_port_word_b(const ka_qmz_program_manifest *program, uint32_t index);
uint8_t ka_qmz_program_manifest_get_memory_type_id(const ka_qmz_program_manifest *program, uint32_t index);
uint8_t ka_qmz_program_manifest_get_attribute(const ka_qmz_program_manifest *program, uint32_t array, uint32_t index);
int32_t ka_qmz_program_manifest_set_channel_word_a(ka_qmz_program_manifest *program, uint32_t index, uint32_t value);
int32_t ka_qmz_program_manifest_set_channel_word_b(ka_qmz_program_manifest *program, uint32_t index, uint32_t value);
int32_t ka_qmz_program_manifest_set_memory_word_a(ka_qmz_program_manifest *program, uint32_t index, uint16_t value);
int32_t ka_qmz_program_manifest_set_memory_word_b(ka_qmz_program_manifest *program, uint32_t index, uint16_t value);
int32_t ka_qmz_program_manifest_set_port_word_a(ka_qmz_program_manifest *program, uint32_t index, uint16_t value);
int32_t ka_qmz_program_manifest_set_port_word_b(ka_qmz_program_manifest *program, uint32_t index, uint16_t value);
int32_t ka_qmz_program_manifest_set_memory_type_id(ka_qmz_program_manifest *program, uint32_t index, uint8_t value);
int32_t ka_qmz_program_manifest_set_attribute(ka_qmz_program_manifest *program, uint32_t array, uint32_t index,
                                              uint8_t value);

uint8_t ka_qmz_program_manifest_compute_size(bool extension, uint8_t program_dependency_count,
                                             uint8_t terminal_dependency_count);
int32_t ka_qmz_program_manifest_init(ka_qmz_program_manifest *program, bool extension, uint8_t program_dependency_count,
                                     uint8_t terminal_dependency_count);

// ---- Terminal manifests ----------------------------------------------------------------------------------------

uint32_t ka_qmz_terminal_manifest_get_type(const ka_qmz_terminal_manifest *terminal);
uint16_t ka_qmz_terminal_manifest_get_size(const ka_qmz_terminal_manifest *terminal);
// Stores the type and derives the flag word from it.
int32_t ka_qmz_terminal_manifest_set_type(ka_qmz_terminal_manifest *terminal, uint32_t type);
bool ka_qmz_terminal_manifest_is_data(const ka_qmz_terminal_manifest *terminal);
bool ka_qmz_terminal_manifest_is_cached_param(const ka_qmz_terminal_manifest *terminal);
bool ka_qmz_terminal_manifest_is_spatial_param(const ka_qmz_terminal_manifest *terminal);
bool ka_qmz_terminal_manifest_is_sliced_param(const ka_qmz_terminal_manifest *terminal);
bool ka_qmz_terminal_manifest_is_program(const ka_qmz_terminal_manifest *terminal);
bool ka_qmz_terminal_manifest_is_program_control_init(const ka_qmz_terminal_manifest *terminal);
uint8_t ka_qmz_terminal_manifest_get_id(const ka_qmz_terminal_manifest *terminal);
int32_t ka_qmz_terminal_manifest_set_id(ka_qmz_terminal_manifest *terminal, uint8_t id);
uint8_t ka_qmz_terminal_manifest_get_linked_id(const ka_qmz_terminal_manifest *terminal);
int32_t ka_qmz_terminal_manifest_set_linked_id(ka_qmz_terminal_manifest *terminal, uint8_t id);
uint8_t ka_qmz_terminal_manifest_get_attribute(const ka_qmz_terminal_manifest *terminal);
int32_t ka_qmz_terminal_manifest_set_attribute(ka_qmz_terminal_manifest *terminal, uint8_t value);
// Flag word: bit 0 frame-carrying (data and spatial), bit 1 output, bits 2-3 and 4-5 two small fields.
uint8_t ka_qmz_terminal_manifest_get_frame_flag(const ka_qmz_terminal_manifest *terminal);
uint8_t ka_qmz_terminal_manifest_get_output_flag(const ka_qmz_terminal_manifest *terminal);
uint8_t ka_qmz_terminal_manifest_get_class_field(const ka_qmz_terminal_manifest *terminal);
uint8_t ka_qmz_terminal_manifest_get_layout_field(const ka_qmz_terminal_manifest *terminal);
int32_t ka_qmz_terminal_manifest_set_frame_flag(ka_qmz_terminal_manifest *terminal, uint8_t value);
int32_t ka_qmz_terminal_manifest_set_output_flag(ka_qmz_terminal_manifest *terminal, uint8_t value);
int32_t ka_qmz_terminal_manifest_set_class_field(ka_qmz_terminal_manifest *terminal, uint8_t value);
int32_t ka_qmz_terminal_manifest_set_layout_field(ka_qmz_terminal_manifest *terminal, uint8_t value);
const ka_qmz_program_group_manifest *ka_qmz_terminal_manifest_get_parent(const ka_qmz_terminal_manifest *terminal);

ka_qmz_kernel_bitmap ka_qmz_data_terminal_manifest_get_kernel_bitmap(const ka_qmz_terminal_manifest *terminal);
int32_t ka_qmz_data_terminal_manifest_set_kernel_bitmap(ka_qmz_terminal_manifest *terminal,
                                                        ka_qmz_kernel_bitmap bitmap);
// Makes the kernel bitmap hold exactly the given kernel.
int32_t ka_qmz_data_terminal_manifest_set_kernel(ka_qmz_terminal_manifest *terminal, uint32_t kernel);
uint64_t ka_qmz_data_terminal_manifest_get_format_bitmap(const ka_qmz_terminal_manifest *terminal);
int32_t ka_qmz_data_terminal_manifest_set_format_bitmap(ka_qmz_terminal_manifest *terminal, uint64_t bitmap);
int32_t ka_qmz_data_terminal_manifest_get_min_fragment_size(const ka_qmz_terminal_manifest *terminal,
                                                            ka_qmz_frame_size *size);
int32_t ka_qmz_data_terminal_manifest_get_max_fragment_size(const ka_qmz_terminal_manifest *terminal,
                                                            ka_qmz_frame_size *size);
int32_t ka_qmz_data_terminal_manifest_set_min_fragment_size(ka_qmz_terminal_manifest *terminal, ka_qmz_frame_size size);
int32_t ka_qmz_data_terminal_manifest_set_max_fragment_size(ka_qmz_terminal_manifest *terminal, ka_qmz_frame_size size);
// The two further width/height pairs (pair 0 at 48, pair 1 at 52).
int32_t ka_qmz_data_terminal_manifest_get_size_pair(const ka_qmz_terminal_manifest *terminal, uint32_t pair,
                                                    ka_qmz_frame_size *size);
int32_t ka_qmz_data_terminal_manifest_set_size_pair(ka_qmz_terminal_manifest *terminal, uint32_t pair,
                                                    ka_qmz_frame_size size);
uint8_t ka_qmz_data_terminal_manifest_get_frame_attribute(const ka_qmz_terminal_manifest *terminal);
int32_t ka_qmz_data_terminal_manifest_set_frame_attribute(ka_qmz_terminal_manifest *terminal, uint8_t value);
bool ka_qmz_data_terminal_manifest_get_flag(const ka_qmz_terminal_manifest *terminal);
int32_t ka_qmz_data_terminal_manifest_set_flag(ka_qmz_terminal_manifest *terminal, uint8_t value);

// Section counts and further fields of the parameter, program and program-control-init kinds.
uint16_t ka_qmz_param_terminal_manifest_get_section_count(const ka_qmz_terminal_manifest *terminal);
uint16_t ka_qmz_spatial_param_terminal_manifest_get_section_count(const ka_qmz_terminal_manifest *terminal);
uint8_t ka_qmz_spatial_param_terminal_manifest_get_kernel_id(const ka_qmz_terminal_manifest *terminal);
int32_t ka_qmz_spatial_param_terminal_manifest_set_kernel_id(ka_qmz_terminal_manifest *terminal, uint8_t kernel);
uint16_t ka_qmz_sliced_param_terminal_manifest_get_section_count(const ka_qmz_terminal_manifest *terminal);
uint8_t ka_qmz_sliced_param_terminal_manifest_get_attribute(const ka_qmz_terminal_manifest *terminal);
int32_t ka_qmz_sliced_param_terminal_manifest_set_attribute(ka_qmz_terminal_manifest *terminal, uint8_t value);
uint16_t ka_qmz_program_terminal_manifest_get_section_count(const ka_qmz_terminal_manifest *terminal);
uint16_t ka_qmz_program_terminal_manifest_get_kernel_fragment_count(const ka_qmz_terminal_manifest *terminal);
uint16_t ka_qmz_program_terminal_manifest_get_extra_count(const ka_qmz_terminal_manifest *terminal);
uint32_t ka_qmz_program_control_init_terminal_manifest_get_program_count(const ka_qmz_terminal_manifest *terminal);

// Section getters; null for a null manifest or a section that would leave the terminal manifest.
const ka_qmz_manifest_section *ka_qmz_param_terminal_manifest_get_section(const ka_qmz_terminal_manifest *terminal,
                                                                          uint32_t index);
ka_qmz_manifest_section *ka_qmz_param_terminal_manifest_get_section(ka_qmz_terminal_manifest *terminal, uint32_t index);
const ka_qmz_manifest_wide_section *ka_qmz_spatial_param_terminal_manifest_get_section(
    const ka_qmz_terminal_manifest *terminal, uint32_t index);
ka_qmz_manifest_wide_section *ka_qmz_spatial_param_terminal_manifest_get_section(ka_qmz_terminal_manifest *terminal,
                                                                                 uint32_t index);
const ka_qmz_manifest_wide_section *ka_qmz_sliced_param_terminal_manifest_get_section(
    const ka_qmz_terminal_manifest *terminal, uint32_t index);
ka_qmz_manifest_wide_section *ka_qmz_sliced_param_terminal_manifest_get_section(ka_qmz_terminal_manifest *terminal,
                                                                                uint32_t index);
const ka_qmz_manifest_section *ka_qmz_program_terminal_manifest_get_section(const ka_qmz_terminal_manifest *terminal,
                                                                            uint32_t index);
ka_qmz_manifest_section *ka_qmz_program_terminal_manifest_get_section(ka_qmz_terminal_manifest *terminal,
                                                                      uint32_t index);
const ka_qmz_kernel_fragment_manifest_entry *ka_qmz_program_terminal_manifest_get_kernel_fragment(
    const ka_qmz_terminal_manifest *terminal, uint32_t index);
ka_qmz_kernel_fragment_manifest_entry *ka_qmz_program_terminal_manifest_get_kernel_fragment(
    ka_qmz_terminal_manifest *terminal, uint32_t index);
const ka_qmz_program_control_init_manifest_entry *ka_qmz_program_control_init_terminal_manifest_get_entry(
    const ka_qmz_terminal_manifest *terminal, uint32_t index);
ka_qmz_program_control_init_manifest_entry *ka_qmz_program_control_init_terminal_manifest_get_entry(
    ka_qmz_terminal_manifest *terminal, uint32_t index);

uint16_t ka_qmz_manifest_section_get_memory_size(const ka_qmz_manifest_section *section);
uint8_t ka_qmz_manifest_section_get_kernel_id(const ka_qmz_manifest_section *section);
uint8_t ka_qmz_manifest_section_get_attribute_high(const ka_qmz_manifest_section *section);
uint8_t ka_qmz_manifest_section_get_attribute_low(const ka_qmz_manifest_section *section);
int32_t ka_qmz_manifest_section_set(ka_qmz_manifest_section *section, uint16_t memory_size, uint8_t kernel_id,
                                    uint8_t attribute_low, uint8_t attribute_high);

// Kind initialisers: 0, or -14 for a null terminal manifest.
int32_t ka_qmz_param_terminal_manifest_init(ka_qmz_terminal_manifest *terminal, uint16_t section_count);
int32_t ka_qmz_spatial_param_terminal_manifest_init(ka_qmz_terminal_manifest *terminal, uint16_t section_count);
int32_t ka_qmz_sliced_param_terminal_manifest_init(ka_qmz_terminal_manifest *terminal, uint16_t section_count);
int32_t ka_qmz_program_terminal_manifest_init(ka_qmz_terminal_manifest *terminal, uint16_t section_count,
                                              uint16_t kernel_fragment_count);
int32_t ka_qmz_program_control_init_terminal_manifest_init(ka_qmz_terminal_manifest *terminal, uint32_t program_count,
                                                           const uint16_t *entry_counts,
                                                           const uint16_t *section_counts);

// ---- Layout --------------------------------------------------------------------------------------------------

// Per-entry description of a manifest to lay out. Each per-kind list holds one value per terminal of that kind,
// in terminal order; a list may be null when no terminal of its kind is present.
struct ka_qmz_manifest_layout
{
    uint8_t program_count;
    uint8_t terminal_count;
    const uint8_t *extension_flags;            // per program
    const uint8_t *program_dependency_counts;  // per program
    const uint8_t *terminal_dependency_counts; // per program
    const uint32_t *terminal_types;            // per terminal
    const uint16_t *cached_in_section_counts;
    const uint16_t *cached_out_section_counts;
    const uint16_t *spatial_section_counts;
    const uint16_t *sliced_in_section_counts;
    const uint16_t *sliced_out_section_counts;
    const uint16_t *program_section_counts;
    const uint16_t *program_kernel_fragment_counts;
    uint8_t control_init_program_count;
    const uint16_t *control_init_entry_counts;   // per program
    const uint16_t *control_init_section_counts; // per program
};

// Bytes the layout needs; 0 when it cannot be laid out (missing lists, more than 32 terminals, entries too large
// for their size fields, or a whole larger than the 16-bit size field).
uint32_t ka_qmz_manifest_compute_size(const ka_qmz_manifest_layout *layout);
// Lays the manifest out in memory of ka_qmz_manifest_compute_size bytes; returns 616, or -1.
int32_t ka_qmz_manifest_init(ka_qmz_program_group_manifest *manifest, const ka_qmz_manifest_layout *layout);
