// The user-parameter block: per kernel key and section, one record per fragment in a separate data area. The
// parameter-to-payload side fills it; the encoders read it in place. The builder here lays out blocks for the
// tests, the benchmarks and the host.
#pragma once

#include <cstdint>

struct ka_qmz_program_control_init_user_params
{
    uint64_t data;
    uint32_t data_size;
    uint16_t kernel_table_offset; // from the block's start
    uint16_t kernel_count;
    uint16_t fragment_count;
    uint16_t fragment_stride;
    uint8_t reserved[4];
};
static_assert(sizeof(ka_qmz_program_control_init_user_params) == 24);

struct ka_qmz_program_control_init_user_kernel
{
    uint32_t key;
    uint16_t section_table_offset; // from this kernel entry
    uint16_t section_count;
};
static_assert(sizeof(ka_qmz_program_control_init_user_kernel) == 8);

struct ka_qmz_program_control_init_user_section
{
    uint32_t offset; // within one fragment's data
    uint32_t size;
};
static_assert(sizeof(ka_qmz_program_control_init_user_section) == 8);

// A kernel as the builder takes it.
struct ka_qmz_program_control_init_user_kernel_desc
{
    uint32_t key;
    uint16_t section_count;
    const uint32_t *section_sizes;
};

// 24 + 8 per kernel + 8 per section, from the block's own kernel table or from descriptions.
uint32_t ka_qmz_program_control_init_user_params_size(const ka_qmz_program_control_init_user_params *block);
uint32_t ka_qmz_program_control_init_user_params_size_of(const ka_qmz_program_control_init_user_kernel_desc *kernels,
                                                         uint32_t count);
// The sum of all section sizes rounded up to a multiple of 8 (the fragment stride), times the fragment count;
// 0 when the stride does not fit its 16 bits or the product its 32.
uint32_t ka_qmz_program_control_init_user_params_data_size(const ka_qmz_program_control_init_user_kernel_desc *kernels,
                                                           uint32_t count, uint16_t fragment_count);
// Lays out the header, the kernel table (at 24) and the section tables after it, each section at the running
// offset; no data area yet. 1 when the block is too small, a count does not fit the block's fields, or a
// kernel has sections without sizes.
int32_t ka_qmz_program_control_init_user_params_build(void *block, uint32_t block_size,
                                                      const ka_qmz_program_control_init_user_kernel_desc *kernels,
                                                      uint32_t count, uint16_t fragment_count);
// Sets the data area; 1 when it is smaller than fragment count x stride.
int32_t ka_qmz_program_control_init_user_params_set_data(void *block, void *data, uint32_t data_size);

// Kernel entry i, section entry i of a kernel entry; null past their counts.
const ka_qmz_program_control_init_user_kernel *ka_qmz_program_control_init_user_params_kernel(const void *block,
                                                                                              uint32_t i);
const ka_qmz_program_control_init_user_section *ka_qmz_program_control_init_user_params_section(
    const ka_qmz_program_control_init_user_kernel *kernel, uint32_t i);
// The record of kernel entry i (by position, not by key), section and fragment, with the bounds of the key
// lookup; null when any is out of range.
void *ka_qmz_program_control_init_user_params_record(const void *block, uint32_t kernel, uint32_t section,
                                                     uint32_t fragment, uint32_t *size);

// The (kernel key, section, fragment) record of a user-parameter block and its size; null, size untouched, when
// the block or its data area is missing, the fragment is not below the block's count, no kernel has the key (the
// first match wins), the section is not below the kernel's count, or the record leaves the data area. The key is
// matched as given.
const void *ka_qmz_program_control_init_find_entry(const void *block, uint32_t key, uint32_t section, uint32_t fragment,
                                                   uint32_t *size);
// The low 16 bits of the record's first two u32 (fragment width and height); 1, outputs untouched, when the
// record is missing, shorter than 8 bytes or either value is 0.
int32_t ka_qmz_program_control_init_get_fragment_dims(uint16_t *width, uint16_t *height, const void *block,
                                                      uint32_t key, uint32_t section, uint32_t fragment);
// The record's u32 fields 8, 9, 10, 11, 4, 5, 2, 3, 0 and 1, low 16 bits each, in that order. The key is not
// read. 1, outputs untouched, when the record is missing or shorter than the twelve fields read.
int32_t ka_qmz_program_control_init_copy_fragment_record(const void *record, uint32_t size, uint16_t out[10],
                                                         uint32_t key);
