// Program-control-init payload: the terminal that describes, per program, the payload entries and sections of
// the device configuration that fixed-function program groups need for every fragment, and the walkers that
// find a program group's encoder in the handler table and run it.
#pragma once

#include "psys/psys_kernel_bitmap.h"
#include "psys/psys_records.h"

// The encoder of one program group. Statuses are 0 on success.
typedef uint32_t (*ka_qmz_program_control_init_init_sections_fn)(ka_qmz_process_group *group, ka_qmz_terminal *terminal,
                                                                 uint32_t *total);
typedef uint32_t (*ka_qmz_program_control_init_encode_fragment_fn)(ka_qmz_process_group *group, const void *user_params,
                                                                   void *payload, uint16_t fragment);
typedef uint32_t (*ka_qmz_program_control_init_get_size_fn)(ka_qmz_process_group *group, uint32_t *size);

struct ka_qmz_program_control_init_handler
{
    uint32_t process_group_id;
    uint32_t reserved;
    ka_qmz_program_control_init_init_sections_fn init_sections;
    ka_qmz_program_control_init_encode_fragment_fn encode_fragment;
    ka_qmz_program_control_init_get_size_fn get_size;
};
static_assert(sizeof(ka_qmz_program_control_init_handler) == 32);

// The program-control encoders install their table once before the first process group is set up. The walkers
// search it in order; an entry of id 0 ends it, as does the count.
void ka_qmz_program_control_init_set_handler_table(const ka_qmz_program_control_init_handler *table, uint32_t count);
// The entry whose id equals the process group id and that has all three operations; null when none.
const ka_qmz_program_control_init_handler *ka_qmz_program_control_init_find_handler(uint32_t process_group_id);

int32_t ka_qmz_program_control_init_setup(ka_qmz_process_group *group, ka_qmz_terminal *terminal);
int32_t ka_qmz_program_control_init_payload_size(ka_qmz_process_group *group, uint32_t *size);
int32_t ka_qmz_program_control_init_encode_fragments(ka_qmz_process_group *group, const void *user_params,
                                                     void *payload);

ka_qmz_program_control_init_process_desc *ka_qmz_program_control_init_get_process_desc(ka_qmz_terminal *terminal,
                                                                                       uint32_t index);
ka_qmz_program_control_init_entry *ka_qmz_program_control_init_get_entry(ka_qmz_program_control_init_process_desc *desc,
                                                                         uint32_t index);
ka_qmz_program_control_init_section *ka_qmz_program_control_init_process_get_section(
    ka_qmz_program_control_init_process_desc *desc, uint32_t index);
uint16_t ka_qmz_program_control_init_process_get_section_count(const ka_qmz_program_control_init_process_desc *desc);
uint16_t ka_qmz_program_control_init_process_get_entry_count(const ka_qmz_program_control_init_process_desc *desc);
uint16_t ka_qmz_program_control_init_process_get_payload_offset(const ka_qmz_program_control_init_process_desc *desc);

// The same descriptor fields under the encoders' names: the record calls the section-entry list "entries" and the
// control-entry list "sections", the encoders call them section capacity and control entries.
uint16_t ka_qmz_program_control_init_process_get_capacity(const ka_qmz_program_control_init_process_desc *desc);
uint16_t ka_qmz_program_control_init_process_get_base_offset(const ka_qmz_program_control_init_process_desc *desc);
uint16_t ka_qmz_program_control_init_process_get_control_count(const ka_qmz_program_control_init_process_desc *desc);
ka_qmz_program_control_init_section *ka_qmz_program_control_init_process_get_control_entry(
    ka_qmz_program_control_init_process_desc *desc, uint32_t index);
void ka_qmz_program_control_init_process_set_info(ka_qmz_program_control_init_process_desc *desc, uint16_t info,
                                                  uint8_t info_byte);
uint16_t ka_qmz_program_control_init_process_get_info(const ka_qmz_program_control_init_process_desc *desc);
uint8_t ka_qmz_program_control_init_process_get_info_byte(const ka_qmz_program_control_init_process_desc *desc);

uint32_t ka_qmz_program_control_init_compute_size(const ka_qmz_terminal_manifest *terminal_manifest,
                                                  const ka_qmz_program_group_manifest *manifest,
                                                  ka_qmz_kernel_bitmap enabled);
int32_t ka_qmz_program_control_init_fill(ka_qmz_terminal *terminal, const ka_qmz_terminal_manifest *terminal_manifest,
                                         const ka_qmz_program_group_manifest *manifest, ka_qmz_kernel_bitmap enabled);
