// The control device by device number alone, and a word section of device 0 that always carries 0: how the
// streaming groups switch their plain fixed-function devices on.
#pragma once

#include "pgc/program_control_init_sections.h"
#include "pgc/program_control_init_walker.h"
#include "psys/psys_kernel_bitmap.h"

#include <cstdint>

// -1 without a descriptor; else sets the device info (256 + device, 1) and appends the two sections.
int32_t ka_qmz_program_control_init_ctrl_device_add_sections_by_id(ka_qmz_program_control_init_process_desc *desc,
                                                                   uint32_t device);
uint32_t ka_qmz_program_control_init_ctrl_device_payload_size_by_id();
// The register id the control device of a device number carries.
uint32_t ka_qmz_program_control_init_ctrl_device_id_by_id(uint32_t device);
// Takes the next two sections of the cursor and writes the control record (address 0x119000, flags 1 and 0).
int32_t ka_qmz_program_control_init_ctrl_device_encode_by_id(ka_qmz_process_group *group,
                                                             ka_qmz_program_control_init_cursor *cursor,
                                                             uint8_t *fragment_block, uint32_t device,
                                                             uint32_t packed_size);

// -1 without a descriptor, 1 when the list has no room, else 0.
int32_t ka_qmz_program_control_init_word_section_add_default(ka_qmz_program_control_init_process_desc *desc);
uint32_t ka_qmz_program_control_init_word_section_payload_size_default();
// Takes the next section of the cursor and writes 0 there; 1 when none is left.
int32_t ka_qmz_program_control_init_word_section_encode_zero(ka_qmz_process_group *group,
                                                             ka_qmz_program_control_init_cursor *cursor,
                                                             uint8_t *fragment_block);

// 0, 1 or 2: which of the three kernels alone is enabled; 4 when none or more than one is.
uint32_t ka_qmz_program_control_init_pick_kernel(ka_qmz_kernel_bitmap bitmap, uint32_t first, uint32_t second,
                                                 uint32_t third);

// The modules: the control device sized by the fragment of `size_terminal`, and the zero word of device 0.
struct ka_qmz_program_control_init_ctrl_by_id_args
{
    uint8_t size_terminal;
    uint32_t device;
};
extern const ka_qmz_program_control_init_module ka_qmz_program_control_init_ctrl_by_id_module;
extern const ka_qmz_program_control_init_module ka_qmz_program_control_init_default_word_module;
