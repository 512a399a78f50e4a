// Process groups: the record through which the PSYS firmware runs one instance of a program group, built in
// caller memory from a manifest and a parameter block. All references inside are 16-bit offsets.
#pragma once

#include "psys/psys_kernel_bitmap.h"
#include "psys/psys_records.h"

// ---- Parameter block ------------------------------------------------------------------------------------------

uint64_t ka_qmz_program_group_param_get_size(uint8_t program_count, uint8_t terminal_count, uint16_t fragment_count);
int32_t ka_qmz_program_group_param_init(ka_qmz_program_group_param *block, uint8_t program_count,
                                        uint8_t terminal_count, uint16_t fragment_count,
                                        const uint32_t *frame_format_types);
int32_t ka_qmz_program_group_param_set_kernel_bitmap(ka_qmz_program_group_param *block, ka_qmz_kernel_bitmap bitmap);
int32_t ka_qmz_program_group_param_set_protocol_version(ka_qmz_program_group_param *block, uint8_t version);
int32_t ka_qmz_program_group_param_set_program_count(ka_qmz_program_group_param *block, uint8_t count);
ka_qmz_kernel_bitmap ka_qmz_program_group_param_get_kernel_bitmap(const ka_qmz_program_group_param *block);
uint8_t ka_qmz_program_group_param_get_fragment_count(const ka_qmz_program_group_param *block);
uint8_t ka_qmz_program_group_param_get_protocol_version(const ka_qmz_program_group_param *block);
uint8_t ka_qmz_program_group_param_get_program_count(const ka_qmz_program_group_param *block);
uint8_t ka_qmz_program_group_param_get_terminal_count(const ka_qmz_program_group_param *block);
uint32_t ka_qmz_program_group_param_get_block_size(const ka_qmz_program_group_param *block);
ka_qmz_program_param *ka_qmz_program_group_param_get_program_param(ka_qmz_program_group_param *block, uint32_t index);
const ka_qmz_program_param *ka_qmz_program_group_param_get_program_param(const ka_qmz_program_group_param *block,
                                                                         uint32_t index);
ka_qmz_terminal_param *ka_qmz_program_group_param_get_terminal_param(ka_qmz_program_group_param *block, uint32_t index);
const ka_qmz_terminal_param *ka_qmz_program_group_param_get_terminal_param(const ka_qmz_program_group_param *block,
                                                                           uint32_t index);
const ka_qmz_program_group_param *ka_qmz_terminal_param_get_parent(const ka_qmz_terminal_param *param);
uint32_t ka_qmz_terminal_param_get_frame_format_type(const ka_qmz_terminal_param *param);
int32_t ka_qmz_terminal_param_set_frame_format_type(ka_qmz_terminal_param *param, uint32_t type);
int32_t ka_qmz_terminal_param_set_frame_size(ka_qmz_terminal_param *param, uint16_t width, uint16_t height);
ka_qmz_kernel_bitmap ka_qmz_program_param_get_kernel_bitmap(const ka_qmz_program_param *param);
ka_qmz_kernel_bitmap ka_qmz_terminal_param_get_kernel_bitmap(const ka_qmz_terminal_param *param);

// ---- Sizing and creation ----------------------------------------------------------------------------------------

// Whether the program takes part for the kernel enable bitmap.
bool ka_qmz_program_is_enabled(const ka_qmz_program_manifest *program, ka_qmz_kernel_bitmap enabled);
// Whether the terminal manifest yields a terminal for the kernel enable bitmap.
bool ka_qmz_terminal_is_enabled(const ka_qmz_terminal_manifest *terminal, ka_qmz_kernel_bitmap enabled);
uint8_t ka_qmz_process_group_compute_process_count(const ka_qmz_program_group_manifest *manifest,
                                                   const ka_qmz_program_group_param *block);
uint8_t ka_qmz_process_group_compute_terminal_count(const ka_qmz_program_group_manifest *manifest,
                                                    const ka_qmz_program_group_param *block);
// 0 when the pair cannot form a process group.
uint32_t ka_qmz_process_group_compute_size(const ka_qmz_program_group_manifest *manifest,
                                           const ka_qmz_program_group_param *block);
// memory holds at least ka_qmz_process_group_compute_size bytes. Writes each enabled program's kernels into
// the caller's block.
ka_qmz_process_group *ka_qmz_process_group_create(void *memory, const ka_qmz_program_group_manifest *manifest,
                                                  ka_qmz_program_group_param *block);
ka_qmz_process_group *ka_qmz_process_group_destroy(ka_qmz_process_group *group);
bool ka_qmz_process_group_is_valid(const ka_qmz_process_group *group, const ka_qmz_program_group_manifest *manifest);
// Walks every process and terminal: 0, also when an entry cannot be reached; -1 only for a null group.
int32_t ka_qmz_process_group_print(const ka_qmz_process_group *group, void *context);

// ---- Process group accessors ----------------------------------------------------------------------------------

ka_qmz_process *ka_qmz_process_group_get_process(ka_qmz_process_group *group, uint32_t index);
const ka_qmz_process *ka_qmz_process_group_get_process(const ka_qmz_process_group *group, uint32_t index);
uint8_t ka_qmz_process_group_get_process_count(const ka_qmz_process_group *group);
ka_qmz_terminal *ka_qmz_process_group_get_terminal(ka_qmz_process_group *group, uint32_t index);
const ka_qmz_terminal *ka_qmz_process_group_get_terminal(const ka_qmz_process_group *group, uint32_t index);
uint8_t ka_qmz_process_group_get_terminal_count(const ka_qmz_process_group *group);
ka_qmz_terminal *ka_qmz_process_group_find_terminal(ka_qmz_process_group *group, uint32_t type);
ka_qmz_terminal *ka_qmz_process_group_get_terminal_by_manifest_index(ka_qmz_process_group *group, uint32_t index);
uint32_t ka_qmz_process_group_get_id(const ka_qmz_process_group *group);
uint32_t ka_qmz_process_group_get_state(const ka_qmz_process_group *group);
uint32_t ka_qmz_process_group_get_size(const ka_qmz_process_group *group);
uint8_t ka_qmz_process_group_get_protocol_version(const ka_qmz_process_group *group);
uint16_t ka_qmz_process_group_get_fragment_count(const ka_qmz_process_group *group);
int32_t ka_qmz_process_group_get_fragment_start(const ka_qmz_process_group *group, uint16_t *start);
uint16_t ka_qmz_process_group_get_fragment_limit(const ka_qmz_process_group *group);
ka_qmz_kernel_bitmap ka_qmz_process_group_get_kernel_bitmap(const ka_qmz_process_group *group);
ka_qmz_routing_bitmap ka_qmz_process_group_get_routing_bitmap(const ka_qmz_process_group *group);
uint32_t ka_qmz_process_group_get_cell_bitmap(const ka_qmz_process_group *group);
uint64_t ka_qmz_process_group_get_token(const ka_qmz_process_group *group);
uint64_t ka_qmz_process_group_get_handle(const ka_qmz_process_group *group);
// The readable words at 56, 60, 64, 68, 72, 76 and 80.
uint32_t ka_qmz_process_group_get_word(const ka_qmz_process_group *group, uint32_t offset);
int32_t ka_qmz_process_group_get_settable_word(const ka_qmz_process_group *group, uint32_t *value);
uint8_t ka_qmz_process_group_get_slot_span(const ka_qmz_process_group *group);
uint8_t ka_qmz_process_group_get_slot_base(const ka_qmz_process_group *group);
uint8_t ka_qmz_process_group_get_flag(const ka_qmz_process_group *group);

int32_t ka_qmz_process_group_set_fragment_start(ka_qmz_process_group *group, uint16_t start);
int32_t ka_qmz_process_group_set_fragment_limit(ka_qmz_process_group *group, uint16_t limit);
int32_t ka_qmz_process_group_set_token(ka_qmz_process_group *group, uint64_t token);
int32_t ka_qmz_process_group_set_handle(ka_qmz_process_group *group, uint64_t handle);
int32_t ka_qmz_process_group_set_routing_bitmap(ka_qmz_process_group *group, ka_qmz_routing_bitmap bitmap);
int32_t ka_qmz_process_group_set_slot_base(ka_qmz_process_group *group, uint8_t base);
int32_t ka_qmz_process_group_set_slot_span(ka_qmz_process_group *group, uint8_t span);
int32_t ka_qmz_process_group_set_flag(ka_qmz_process_group *group, uint8_t value);
int32_t ka_qmz_process_group_set_cell_bitmap(ka_qmz_process_group *group, uint32_t bitmap);
int32_t ka_qmz_process_group_set_settable_word(ka_qmz_process_group *group, uint32_t value);

// Applies one command (0-11) to the state word; -1 and no change when refused.
int32_t ka_qmz_process_group_apply_command(ka_qmz_process_group *group, uint32_t command);
// The readiness walk of command 1; with a buffer set it also takes each terminal's recorded buffer.
bool ka_qmz_process_group_terminals_ready(const ka_qmz_process_group *group, const ka_qmz_buffer_set *buffers);
// In state 2: stores the address (protocol 0) or the terminal index (protocol 1) into terminal index, and for
// a data terminal its frame state.
int32_t ka_qmz_process_group_attach_buffer(ka_qmz_process_group *group, uint32_t address, uint32_t frame_state,
                                           uint32_t terminal_index);
// In state 2: returns the terminal's buffer address and clears it (a data terminal's frame state goes to 0).
uint32_t ka_qmz_process_group_detach_buffer(ka_qmz_process_group *group, uint32_t terminal_index);

// ---- Buffer sets --------------------------------------------------------------------------------------------------

uint32_t ka_qmz_buffer_set_compute_size(uint16_t terminal_count);
int32_t ka_qmz_buffer_set_init(ka_qmz_buffer_set *set, const ka_qmz_process_group *group, uint8_t attribute);
uint16_t ka_qmz_buffer_set_get_terminal_count(const ka_qmz_buffer_set *set);
int32_t ka_qmz_buffer_set_set_buffer(ka_qmz_buffer_set *set, uint32_t buffer_index, uint32_t buffer);
int32_t ka_qmz_buffer_set_get_buffer(const ka_qmz_buffer_set *set, uint32_t buffer_index, uint32_t *buffer);
int32_t ka_qmz_buffer_set_set_token(ka_qmz_buffer_set *set, uint64_t value);
uint64_t ka_qmz_buffer_set_get_token(const ka_qmz_buffer_set *set);
int32_t ka_qmz_buffer_set_set_kernel_bitmap(ka_qmz_buffer_set *set, uint32_t which, ka_qmz_kernel_bitmap bitmap);
ka_qmz_kernel_bitmap ka_qmz_buffer_set_get_kernel_bitmap(const ka_qmz_buffer_set *set, uint32_t which);
int32_t ka_qmz_buffer_set_set_routing_bitmap(ka_qmz_buffer_set *set, ka_qmz_routing_bitmap bitmap);
ka_qmz_routing_bitmap ka_qmz_buffer_set_get_routing_bitmap(const ka_qmz_buffer_set *set);
int32_t ka_qmz_buffer_set_set_word(ka_qmz_buffer_set *set, uint32_t which, uint32_t value);
uint32_t ka_qmz_buffer_set_get_word(const ka_qmz_buffer_set *set, uint32_t which);
uint8_t ka_qmz_buffer_set_get_attribute(const ka_qmz_buffer_set *set);

// ---- Processes -------------------------------------------------------------------------------------------------

ka_qmz_process *ka_qmz_process_create(void *memory, const ka_qmz_program_manifest *program,
                                      const ka_qmz_program_param *param, uint8_t program_index);
uint32_t ka_qmz_process_compute_size(const ka_qmz_program_manifest *program);
int32_t ka_qmz_process_get_program_index(const ka_qmz_process *process);
uint8_t ka_qmz_process_get_program_id(const ka_qmz_process *process);
uint8_t ka_qmz_process_get_size(const ka_qmz_process *process);
uint8_t ka_qmz_process_get_state(const ka_qmz_process *process);
int32_t ka_qmz_process_set_state(ka_qmz_process *process, uint8_t state);
uint8_t ka_qmz_process_get_cell(const ka_qmz_process *process);
uint32_t ka_qmz_process_get_cell_bit(const ka_qmz_process *process);
uint8_t ka_qmz_process_get_program_dependency_count(const ka_qmz_process *process);
uint8_t ka_qmz_process_get_terminal_dependency_count(const ka_qmz_process *process);
uint8_t ka_qmz_process_get_program_dependency(const ka_qmz_process *process, uint32_t index);
uint8_t ka_qmz_process_get_terminal_dependency(const ka_qmz_process *process, uint32_t index);
int32_t ka_qmz_process_set_program_dependency(ka_qmz_process *process, uint32_t index, uint8_t value);
int32_t ka_qmz_process_set_terminal_dependency(ka_qmz_process *process, uint32_t index, uint8_t value);
int32_t ka_qmz_process_set_parent(ka_qmz_process *process, const ka_qmz_process_group *group);
ka_qmz_process_group *ka_qmz_process_get_parent(const ka_qmz_process *process);
int32_t ka_qmz_process_set_cell(ka_qmz_process *process, uint8_t cell);
int32_t ka_qmz_process_clear_cell(ka_qmz_process *process);
int32_t ka_qmz_process_set_cell_from_bitmap(ka_qmz_process *process, uint32_t cells);
int32_t ka_qmz_process_reset(ka_qmz_process *process);

bool ka_qmz_process_has_extension(const ka_qmz_process *process);
ka_qmz_process_extension *ka_qmz_process_get_extension(ka_qmz_process *process);
uint32_t *ka_qmz_process_get_channel_words_b(ka_qmz_process *process);
uint32_t ka_qmz_process_get_channel_word_a(const ka_qmz_process *process, uint32_t index);
uint32_t ka_qmz_process_get_channel_word_b(const ka_qmz_process *process, uint32_t index);
uint16_t ka_qmz_process_get_memory_slot(const ka_qmz_process *process, uint32_t slot);
uint16_t ka_qmz_process_get_port_word(const ka_qmz_process *process, uint32_t index);
uint16_t ka_qmz_process_get_memory_type_id(const ka_qmz_process *process, uint32_t slot);
int32_t ka_qmz_process_set_channel_word_a(ka_qmz_process *process, uint32_t index, uint32_t value);
int32_t ka_qmz_process_set_channel_word_b(ka_qmz_process *process, uint32_t index, uint32_t value);
int32_t ka_qmz_process_set_port_word(ka_qmz_process *process, uint32_t index, uint16_t value);
int32_t ka_qmz_process_clear_port_word(ka_qmz_process *process, uint32_t index);
// The slot is the memory kind of the memory type.
int32_t ka_qmz_process_set_memory(ka_qmz_process *process, uint32_t memory_type, uint16_t value);
int32_t ka_qmz_process_clear_memory(ka_qmz_process *process, uint32_t slot);
