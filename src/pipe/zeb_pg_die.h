// Program-group die: the per-stage bridge between one program group and the parameter-to-payload library. It
// owns the library handle and work buffer, knows the group's terminals with their kernels, section counts and
// payload sizes, and encodes each parameter terminal's payload kernel by kernel. Statuses are negated ka_err.
#pragma once

#include "p2p/ka_p2p.h"
#include "pipe/zeb_psys_die.h"
#include "psys/psys_records.h"

#include <platform/ks.h>

#include <cstddef>
#include <cstdint>
#include <string>

inline constexpr uint32_t ZEB_PG_DIE_KERNEL_ORDER_SIZE = 128;
inline constexpr uint8_t ZEB_PG_DIE_NO_PG_INIT = 40;

struct zeb_pg_die_kernel_order_entry
{
    uint8_t kernel_id; // 128 or more ends the list
    uint8_t section_count;
    uint32_t payload_size;
    uint8_t clear; // zero the kernel's payload area before encoding it
};

struct zeb_pg_die_terminal
{
    uint32_t type;
    uint32_t descriptor_size;
    uint32_t payload_size;
    uint32_t user_param_size;
    void *user_param;
    ka_qmz_kernel_bitmap kernel_bitmap;
    uint32_t section_count;
    zeb_pg_die_kernel_order_entry *kernel_order;
    ka_p2p_fragment_desc *fragments;
};

struct zeb_pg_die_buffer
{
    void *data;
    uint32_t size;
};

struct zeb_pg_die
{
    ka_p2p_handle *handle;
    void *work_buffer;
    uint32_t work_buffer_size;
    zeb_pg_die_buffer feedback_cache;
    uint32_t is_psys;
    uint32_t pg_id;
    uint32_t process_group_size;
    uint32_t terminal_count;
    zeb_pg_die_terminal terminals[ZEB_PG_DIE_MAX_TERMINALS];
    uint32_t section_counts[128][KA_P2P_N_SECTION_KINDS];
    uint32_t payload_sizes[128][KA_P2P_N_SECTION_KINDS];
    uint16_t fragment_count;
    ka_p2p_fragment_desc_table *kernel_fragments;
    ka_p2p_fragment_desc *fragments;
    ka_qmz_kernel_bitmap input_kernel_bitmap;
    ka_p2p_fragment_desc *input_frames;
    uint8_t input_frame_count;
    ka_p2p_fragment_desc *output_frames;
    uint8_t output_frame_count;
    ka_qmz_program_group_manifest *manifest;
    ka_qmz_program_group_param *param_block;
    uint8_t pg_init_terminal;
    uint8_t reserved[24];
    IKsControl *device; // the PSYS device the manifest is read from; not owned
};

// Creation: platform from the device model, parse of the first parameter buffer, fragments and requirements.
// Without caller fragments the stage's process group, when given, supplies the frames the cut reads.
zeb_pg_die *_zeb_pg_die_init(IKsControl *device, const ka_p2p_param_buffer *parameters, uint32_t stage_uid,
                             uint8_t fragment_count, const ka_p2p_fragment_desc *fragments,
                             const ka_qmz_kernel_bitmap *kernel_bitmap, const ka_qmz_routing_bitmap *routing_bitmap,
                             ka_qmz_process_group *process_group = nullptr);
zeb_pg_die *zeb_pg_die_init(IKsControl *device, const ka_p2p_param_buffer *parameters, uint32_t stage_uid,
                            uint8_t fragment_count, const ka_p2p_fragment_desc *fragments);
void zeb_pg_die_destroy(zeb_pg_die *die);

int32_t zeb_pg_die_set_parameters(zeb_pg_die *die, const ka_p2p_param_buffer *parameters);
int32_t zeb_pg_die_get_feedback_cache(zeb_pg_die *die, zeb_pg_die_buffer **cache);
// -32 for a missing record or a size other than the work buffer's.
int32_t zeb_pg_die_set_feedback_cache(zeb_pg_die *die, const zeb_pg_die_buffer *cache);

// The terminal records from the die's manifest: the process-group size, 0 on failure.
uint32_t zeb4_psys_pg_get_requirements(ka_p2p_handle *handle, zeb_pg_die *die);
// Runs of consecutive sections of one kernel; -16 when the sections form more runs than the list holds.
int32_t zeb_pg_die_build_kernel_order(const ka_qmz_terminal_manifest *terminal, zeb_pg_die_kernel_order_entry *list);

int32_t zeb4_psys_pg_create(zeb_pg_die *die, void *buffer, uint32_t size);
ka_qmz_terminal *zeb4_psys_pg_get_terminal_descriptor(zeb_pg_die *die, ka_qmz_process_group *group, uint32_t index);
int32_t zeb_pg_die_create_process_group(zeb_pg_die *die, const zeb_pg_die_buffer *buffer);

int32_t zeb_pg_die_encode_terminal_payload(zeb_pg_die *die, const zeb_pg_die_buffer *process_group, uint8_t index,
                                           const zeb_pg_die_buffer *payload, uint32_t buffer_address);
int32_t zeb_pg_die_decode_terminal_payload_cached(zeb_pg_die *die, const zeb_pg_die_buffer *process_group,
                                                  uint8_t index, const zeb_pg_die_buffer *payload);

uint32_t zeb_pg_die_get_number_of_terminals(const zeb_pg_die *die);
uint32_t zeb_pg_die_sizeof_process_group(const zeb_pg_die *die);
uint32_t zeb_pg_die_sizeof_terminal_payload(const zeb_pg_die *die, uint8_t index);
uint8_t zeb_pg_die_get_pg_init_terminal_index(const zeb_pg_die *die);

struct ka_cipf_buffer;

// The program-control-init payload: by the host into the payload, or, for a payload address of all ones, by
// the trustlet into the driver's memory behind the parameter buffer's platform reference.
int32_t zeb4_psys_pg_init(zeb_pg_die *die, ka_qmz_process_group *group, uint32_t index, ka_qmz_terminal *terminal,
                          uint64_t payload_address, ka_cipf_buffer *parameter_buffer);
int32_t zeb_pg_die_encode_pg_control(zeb_pg_die *die, uint8_t index, const zeb_pg_die_buffer *process_group,
                                     const zeb_pg_die_buffer *payload, ka_cipf_buffer *parameter_buffer);

int32_t zeb_pg_die_decode_terminal_payload(zeb_pg_die *die, const zeb_pg_die_buffer *process_group, uint8_t index,
                                           const zeb_pg_die_buffer *payload, ka_p2p_decode_cache_output *cache);
int32_t zeb_pg_die_serialize_decode_cache(zeb_pg_die *die, ka_p2p_decode_cache_output *cache);
// The program-control-init terminal's size comes from the group's program-control encoder.
int32_t zeb_pg_die_get_terminal_payload_size(zeb_pg_die *die, ka_qmz_process_group *group, uint8_t index,
                                             uint32_t *size);
int32_t zeb_pg_die_get_terminal_by_uid(const zeb_pg_die *die, uint32_t kernel_id, uint32_t *index);
bool zeb_pg_die_is_input_terminal(const zeb_pg_die *die, uint8_t index);
bool zeb_pg_die_is_pg_init_terminal(const zeb_pg_die *die, uint8_t index);
int32_t zeb_pg_die_get_fragmentation(const zeb_pg_die *die, uint8_t *count, const ka_p2p_fragment_desc **fragments);
const ka_p2p_fragment_desc *zeb_pg_die_get_fragment_descriptors(const zeb_pg_die *die, uint32_t index);
// The die takes the array; index 0xFFFFFFFF sets the die's own array once (-512 when it is set already).
int32_t zeb_pg_die_set_fragment_descriptors(zeb_pg_die *die, uint32_t index, ka_p2p_fragment_desc *fragments);
int32_t zeb_psys_die_get_kernel_bitmap(const zeb_pg_die *die, ka_qmz_kernel_bitmap *bitmap);
// The die's kernel enable bitmap, running the requirements first when the die has no program-group parameters.
int32_t zeb_pg_die_get_kernel_bitmap(zeb_pg_die *die, ka_qmz_kernel_bitmap *bitmap);
// The index of the lowest set bit; -1 for an empty bitmap.
int32_t ka_qmz_kernel_bitmap_first_index(ka_qmz_kernel_bitmap bitmap);
// A new kernel enable bitmap: the parameter block and the process-group size follow it; the terminal records stay.
int32_t zeb_psys_die_set_kernel_bitmap(zeb_pg_die *die, ka_qmz_kernel_bitmap bitmap);
int32_t zeb_pg_die_set_kernel_bitmap(zeb_pg_die *die, uint64_t bitmap);
// The die's terminals and per-kernel sections in the log, then the process group when one is given.
int32_t zeb_pg_die_dump_info(const zeb_pg_die *die, const zeb_pg_die_buffer *process_group);

// Without a kernel fragment block the terminal's own descriptors; with one, the block's row of the single kernel
// in the bitmap (null for a bitmap of more or fewer kernels).
const ka_p2p_fragment_desc *_zeb_pg_die_get_terminal_fragment_desc(const zeb_pg_die *die, uint32_t index,
                                                                   ka_qmz_kernel_bitmap kernels);
// Only an ISYS die writes a dump file; a PSYS die answers 0.
int32_t zeb_pg_die_dump_hexfile(const zeb_pg_die *die, const zeb_pg_die_buffer *process_group,
                                const zeb_pg_die_buffer *payload, const char *prefix);

inline constexpr size_t ZEB_PG_DIE_SCRIPT_TEXT_SIZE = 840;
// One kernel sequence that keeps every list's order where the lists allow it; the sequence's length, with its
// " %i" text (at most 840 bytes) in text.
uint32_t zeb_pg_die_merge_kernel_order(const zeb_pg_die_kernel_order_entry *const *lists, uint32_t count,
                                       std::string &text);
// The group's script, in the log.
void zeb_pg_die_create_pg_file(const zeb_pg_die *die);
