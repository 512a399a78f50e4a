// Where the kernel modules join the core. A module that writes its own kernel record adds a line to the
// record-initialiser list; a module reached by kernel-id dispatch adds its functions to the module list. The
// core looks both up by kernel id and falls back to its own rules for an id that no module serves.
#pragma once

#include "p2p/ka_p2p.h"

// Called once per id of its range at handle creation, after the core's dependency uuids were written, so that
// the module may override them.
typedef void (*ka_p2p_kernel_record_init)(ka_p2p_kernel_id id, ka_p2p_kernel_desc *record);

struct ka_p2p_kernel_registration
{
    ka_p2p_kernel_id first;
    ka_p2p_kernel_id last;
    ka_p2p_kernel_record_init init;
};

// Ends with an entry without initialiser.
extern const ka_p2p_kernel_registration ka_p2p_kernel_registrations[];

// Functions of one kernel module, each null where the module has none.
struct ka_p2p_kernel_module
{
    ka_p2p_kernel_id first;
    ka_p2p_kernel_id last;
    ka_err (*param_in_encode)(const ka_p2p_param_table *params, ka_p2p_kernel_id id, uint32_t section,
                              void *destination, uint32_t size) = nullptr;
    ka_err (*param_in_decode)(ka_p2p_param_table *params, ka_p2p_kernel_id id, uint32_t section, const void *source,
                              uint32_t size) = nullptr;
    ka_err (*program_encode)(ka_p2p_handle *handle, ka_p2p_kernel_id id, uint32_t section,
                             const ka_p2p_fragment_desc *fragment, void *destination, uint32_t size, void *scratch,
                             uint32_t fragment_index) = nullptr;
    ka_err (*program_decode)(ka_p2p_kernel_id id, uint32_t section, const void *source, uint32_t size,
                             ka_p2p_param_table *params) = nullptr;
    ka_err (*spatial_in_encode)(const ka_p2p_param_table *params, ka_p2p_kernel_id id, void *work_buffer,
                                uint32_t section, void *destination, uint32_t size, uint32_t row_stride) = nullptr;
    ka_err (*spatial_in_decode)(ka_p2p_kernel_id id, uint32_t section, const void *source, uint32_t size,
                                uint32_t grid_width, uint32_t grid_height, uint32_t row_stride,
                                ka_p2p_param_table *params) = nullptr;
    ka_err (*spatial_out_decode)(ka_p2p_kernel_id id, uint32_t section, const void *source, uint32_t size,
                                 uint32_t row_stride, uint32_t grid_width, uint32_t grid_height,
                                 ka_p2p_decode_cache *cache, void *stats_context) = nullptr;
    // The DVS form, which also sees the fragments and the first frame-grid descriptor.
    ka_err (*spatial_out_decode_ex)(ka_p2p_kernel_id id, uint32_t section, const void *source, uint32_t size,
                                    uint32_t row_stride, uint32_t grid_width, uint32_t grid_height,
                                    uint32_t fragment_count, const ka_p2p_fragment_desc *fragments,
                                    const void *frame_grid, ka_p2p_decode_cache *cache, void *stats_context) = nullptr;
    ka_err (*frame_grid)(const ka_p2p_param_table *params, ka_p2p_kernel_id id, const ka_p2p_fragment_desc *fragments,
                         uint32_t fragment_count, void *frame_grid) = nullptr;
    ka_err (*fragment_param)(const ka_p2p_param_table *params, ka_p2p_kernel_id id, uint32_t fragment_index,
                             const ka_p2p_fragment_desc *fragment, uint32_t size, void *destination,
                             void *scratch) = nullptr;
    ka_err (*check_fragment_param)(ka_p2p_kernel_id id, const void *data) = nullptr;
    uint32_t (*param_in_section_size)(const ka_p2p_param_table *params, ka_p2p_kernel_id id,
                                      uint32_t section) = nullptr;
    uint32_t (*program_section_size)(const ka_p2p_param_table *params, const ka_p2p_fragment_desc *fragments,
                                     ka_p2p_kernel_id id, uint32_t section, void *scratch,
                                     uint32_t fragment_index) = nullptr;
    uint32_t (*param_out_section_size)(const ka_p2p_param_table *params, const ka_p2p_fragment_desc *fragments,
                                       ka_p2p_kernel_id id, uint32_t section, void *scratch,
                                       uint32_t fragment_index) = nullptr;
};

// Ends with an entry whose first id is negative.
extern const ka_p2p_kernel_module ka_p2p_kernel_modules[];

// The module serving a kernel id, or null.
const ka_p2p_kernel_module *ka_p2p_find_kernel_module(ka_p2p_kernel_id id);

// Scaler geometry that the scaler modules provide to the fragment calculators; null until a module fills it.
struct ka_p2p_scaler_geometry
{
    // Output width and height of one fragment through the input-system scaler (slot 14 / slot 41 record).
    void (*isa_acc_ctrl_calc_fragment_offsets)(const uint8_t *scaler, const ka_p2p_fragment_desc *in, uint16_t *width,
                                               uint16_t *height);
    void (*isa_acc_ctrl_v2_calc_fragment_offsets)(const uint8_t *scaler, const ka_p2p_fragment_desc *in,
                                                  uint16_t *width, uint16_t *height);
    // The two 928-byte output-scaler configurations (slots 25 and 26) of one fragment.
    void (*ofs_sc_calc_config)(const ka_p2p_param_table *params, uint32_t fragment_index, uint32_t fragment_count,
                               uint8_t *configuration);
};

extern const ka_p2p_scaler_geometry ka_p2p_scaler_geometry_ops;
